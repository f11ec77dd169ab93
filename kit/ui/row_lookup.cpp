/*
 * Answers per-key questions from a hash at once and fetches what it lacks in the background. The
 * first ask() for a key stores a loading entry and puts the key in pending; flush() runs on a
 * later turn, cuts pending into batches and listens to one stream for each. The callbacks write
 * the entries and emit answered, after which asking again gives the result.
 */
#include "kit/ui/row_lookup.h"

#include <QMetaObject>

namespace kit::ui {

// At least 1, since flush() advances by maxBatch and a step of 0 would never end.
RowLookup::RowLookup(Source source, int maxBatch, QObject *parent)
    : QObject(parent), source(std::move(source)), maxBatch(std::max(1, maxBatch)) {}

RowLookup::~RowLookup() = default;

// The returned reference points into the hash and holds only until an entry is next added or
// removed.
RowLookup::Entry &RowLookup::ask(const QString &key) {
  auto it = entries.find(key);
  if (it != entries.end()) return *it;
  it = entries.insert(key, Entry{});
  pending << key;
  if (!scheduled) {
    scheduled = true;
    // Rows painted in the same turn ask one after another: answer them together on the next turn.
    QMetaObject::invokeMethod(this, [this] { flush(); }, Qt::QueuedConnection);
  }
  return *it;
}

RowLookup::State RowLookup::state(const QString &key) { return ask(key).state; }

std::optional<kit::Map> RowLookup::value(const QString &key) {
  const Entry &e = ask(key);
  return e.state == State::ready ? e.value : std::nullopt;
}

void RowLookup::retry(const QString &key) {
  entries.remove(key);
  ask(key);
  emit answered({key});
}

void RowLookup::flush() {
  scheduled = false;
  const QStringList keys = std::exchange(pending, {});
  // With maxBatch 30, 65 keys go out as 30, 30 and 5.
  for (qsizetype from = 0; from < keys.size(); from += maxBatch) {
    const QStringList batch = keys.mid(from, maxBatch);
    const int id = ++started;
    auto stream = source(batch);
    batches[id] = stream.listen(
        this,
        [this, batch](const Answers &answers) {
          QStringList arrived;
          for (const QString &key : batch) {
            auto it = entries.find(key);
            if (it == entries.end()) continue;  // retried meanwhile: a later batch answers it
            const auto found = answers.constFind(key);
            // A key the source leaves out counts as ready with no value, so each answer has to
            // cover the whole batch, not just what changed.
            const std::optional<kit::Map> value = found == answers.cend() ? std::nullopt : *found;
            if (it->state == State::ready && it->value == value) continue;
            it->state = State::ready;
            it->value = value;
            arrived << key;
          }
          if (!arrived.isEmpty()) emit answered(arrived);
        },
        [this, batch, id](std::exception_ptr) {
          QStringList failed;
          for (const QString &key : batch) {
            auto it = entries.find(key);
            if (it == entries.end()) continue;
            // Keys that were ready fail with the batch too and lose their values. ask() doesn't
            // fetch them again; retry() does.
            it->state = State::failed;
            it->value.reset();
            failed << key;
          }
          // Not from inside its own callback: the subscription ends once the stream has errored.
          QMetaObject::invokeMethod(this, [this, id] { batches.erase(id); }, Qt::QueuedConnection);
          if (!failed.isEmpty()) emit answered(failed);
        });
  }
}

}  // namespace kit::ui
