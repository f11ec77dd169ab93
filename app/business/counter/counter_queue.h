#pragma once
// Cash and credit sales that the counter could not hand to the server yet, kept on this device per
// business and sent in order when asked. A sale the server refuses is parked with its reason, out of
// the way of the others, until the member fixes it (it goes back in line) or discards it. A sale goes
// to the server only under the sign-in of the member who made it: on a shared device the others wait
// for their own member.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

#include "app/business/counter/counter_records.h"
#include "kit/notifier.h"
#include "kit/task.h"
#include "kit/value.h"

namespace kit {
class Preferences;
}

struct QueuedSale {
  QString clientSaleId;
  QString businessId;
  QString payment = QStringLiteral("cash");  // "cash" or "credit"
  QList<CounterLine> lines;
  QDateTime soldAt;  // local time
  QString customerName;
  QString customerPhone;
  QString customerUid;
  QString note;
  QString actorUid;  // the member signed in when the sale was taken

  qint64 amountKobo() const { return CounterLine::totalOf(lines); }
  kit::Map toJson() const;
  // Throws kit::FormatError for a value of the wrong type.
  static QueuedSale fromJson(const kit::Map &map);
  // The body of the record call.
  kit::Map toRequest() const;
};

struct ParkedSale {
  QueuedSale sale;
  QString reason;  // the server's sentence
};

class CounterQueue : public kit::ChangeNotifier {
  Q_OBJECT
 public:
  // The process's queue, over the default preferences.
  static CounterQueue &instance();
  // A queue over other preferences (tests); `prefs` must outlive it.
  explicit CounterQueue(kit::Preferences &prefs, QObject *parent = nullptr);

  static QString keyOf(const QString &businessId) { return QStringLiteral("counter_queue_") + businessId; }
  static QString parkedKeyOf(const QString &businessId) { return QStringLiteral("counter_parked_") + businessId; }

  void load(const QString &businessId);
  void add(const QueuedSale &sale);
  void remove(const QString &businessId, const QString &clientSaleId);
  QList<QueuedSale> pending(const QString &businessId) const;

  // Refused sales of the business, oldest first.
  QList<ParkedSale> parked(const QString &businessId) const;
  // Drops a parked sale for good.
  void discard(const QString &businessId, const QString &clientSaleId);
  // Puts a parked sale, as the member corrected it, back at the end of the line.
  void requeue(const QueuedSale &fixed);

  using Sender = std::function<kit::Task<void>(QueuedSale)>;
  // Sends the business's sales that `asUid` made, in order, and returns how many went through. A
  // refused one is parked and the flush goes on; any other failure stops it with the rest still queued.
  // Sales of other members stay queued. Returns 0 at once while a flush of the business runs.
  kit::Task<int> flush(QString businessId, Sender sender, QString asUid);
  bool isFlushing(const QString &businessId) const { return flushing.contains(businessId); }

  // The sentence of the last refusal any flush met; none before the first.
  std::optional<QString> lastRefusal;

 private:
  kit::Preferences &prefs;
  void save(const QString &businessId);
  void ensureLoaded(const QString &businessId);
  QHash<QString, QList<QueuedSale>> queues;
  QHash<QString, QList<ParkedSale>> parkedSales;
  QSet<QString> loaded;
  QSet<QString> flushing;
};
