#pragma once
// Per-row lookups for long lists (a sender's name and photo, a blocked person's profile): every key
// asked within one event-loop turn goes out as one batch, answers are kept, and `answered` names the
// keys that arrived so the rows showing them repaint.

#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

#include "kit/stream.h"
#include "kit/value.h"

namespace kit::ui {

class RowLookup : public QObject {
  Q_OBJECT
 public:
  // nullopt: the key is known to have nothing (a deleted profile).
  using Answers = QHash<QString, std::optional<kit::Map>>;
  // Answers for a batch of keys; a live source keeps answering as the values change.
  using Source = std::function<kit::Stream<Answers>(const QStringList &keys)>;
  enum class State { loading, ready, failed };

  explicit RowLookup(Source source, int maxBatch = 30, QObject *parent = nullptr);
  ~RowLookup() override;

  // What is known of key; an unknown key joins this turn's batch.
  State state(const QString &key);
  // The answer of a ready key (nullopt also when it is not ready).
  std::optional<kit::Map> value(const QString &key);
  // Forgets a failed (or any) key and asks again.
  void retry(const QString &key);

  int batchesStarted() const { return started; }

 signals:
  void answered(const QStringList &keys);

 private:
  struct Entry {
    State state = State::loading;
    std::optional<kit::Map> value;
  };
  Entry &ask(const QString &key);
  void flush();

  Source source;
  int maxBatch;
  QHash<QString, Entry> entries;
  QStringList pending;
  bool scheduled = false;
  int started = 0;
  std::map<int, kit::Subscription> batches;
};

}  // namespace kit::ui
