#include <QObject>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <memory>
#include <mutex>

#include "cloud/firestore/field_value.h"
#include "cloud/local/store/query.h"
#include "cloud/local/triggers/triggers.h"
#include "kit/clock.h"

namespace cloud::local::triggers {

namespace {

const QString messagePattern = QStringLiteral("chats/{chatId}/messages/{messageId}");

std::optional<kit::Timestamp> endOf(const kit::Map &message) {
  const kit::Value &end = message.value(QStringLiteral("expiresAt"));
  if (end.isNull()) return std::nullopt;
  return end.asTimestamp();
}

// Only a disappearing message has an end for the sweeper to hear of.
bool endsSomeTime(const kit::Map *, const kit::Map *after) { return after && after->contains(QStringLiteral("expiresAt")); }

// A message that had already ended when it was written waits for nobody; the sweep that removes the
// others takes them off the counters again.
bool countsAsUnread(const kit::Map &message, const kit::Timestamp &written) {
  const auto end = endOf(message);
  return !end || *end > written;
}

QStringList othersThan(const kit::Map &chat, const QString &sender) {
  QStringList out;
  for (const QString &p : chat.value(QStringLiteral("participants")).asStringList())
    if (!p.isEmpty() && p != sender && !out.contains(p)) out << p;
  return out;
}

QString chatPathOf(const QString &messagePath) { return messagePath.section(u'/', 0, 1); }

class ExpirySweeper;

// How a store on another thread reaches the sweeper: the pointer is cleared, under the lock, before the
// sweeper goes, and Qt drops what was posted to it once it has gone.
struct SweeperAddress {
  std::mutex lock;
  ExpirySweeper *sweeper = nullptr;
};

// Sweeps expired messages now and again: at the earliest end it knows of, and at least every minute for
// messages other processes wrote.
class ExpirySweeper : public QObject {
 public:
  ExpirySweeper(Store &store, TimedJobs *jobs) : QObject(&store), store(store), jobs(jobs) {
    address->sweeper = this;
    QObject::connect(&timer, &kit::Timer::timeout, this, [this] {
      later(this->store, QStringLiteral("expiry sweep"), [self = QPointer<ExpirySweeper>(this)](Store &) {
        if (self) self->sweep();
      });
    });
  }

  ~ExpirySweeper() override {
    std::lock_guard<std::mutex> hold(address->lock);
    address->sweeper = nullptr;
  }

  ExpiryNotice notice() const {
    return [address = address](const kit::Timestamp &end) {
      std::lock_guard<std::mutex> hold(address->lock);
      if (ExpirySweeper *s = address->sweeper)
        QMetaObject::invokeMethod(s, [s, end] { s->expect(end); }, Qt::QueuedConnection);
    };
  }

  void sweep() {
    timer.stop();
    // One node of a shared cloud sweeps; the others look again within the minute, to take over.
    if (jobs && !jobs->holds(QStringLiteral("message expiry"))) {
      rearm(fallbackMs);
      return;
    }
    try {
      deleteExpiredMessages(store);
    } catch (...) {
      rearm(fallbackMs);
      throw;
    }
    rearm(msUntil(nextEnd()));
  }

  // A new message that ends before the next planned sweep brings it forward.
  void expect(const kit::Timestamp &end) {
    const qint64 ms = msUntil(end);
    if (!timer.isActive() || kit::Clock::nowMs() + ms < dueMs) rearm(ms);
  }

 private:
  static constexpr qint64 fallbackMs = 60'000;

  static qint64 msUntil(const std::optional<kit::Timestamp> &end) {
    if (!end) return fallbackMs;
    return std::clamp<qint64>(end->toMillis() - kit::Clock::nowMs() + 1, 0, fallbackMs);
  }

  std::optional<kit::Timestamp> nextEnd() {
    QuerySpec spec;
    spec.allDescendants = true;
    spec.collectionId = QStringLiteral("messages");
    spec.filters.push_back(Filter::where(QStringLiteral("expiresAt"), FilterOp::Greater, kit::Clock::nowTimestamp()));
    spec.orderBy.push_back({QStringLiteral("expiresAt"), false});
    spec.limit = 1;
    const auto docs = store.query(spec, Caller::serverRights());
    if (docs.empty()) return std::nullopt;
    return endOf(docs.front().data);
  }

  void rearm(qint64 ms) {
    dueMs = kit::Clock::nowMs() + ms;
    timer.start(std::chrono::milliseconds(ms));
  }

  Store &store;
  TimedJobs *jobs;
  kit::Timer timer;
  qint64 dueMs = 0;
  std::shared_ptr<SweeperAddress> address = std::make_shared<SweeperAddress>();
};

}  // namespace

// In the message's own commit: the chat's summary that the sender writes beside it and the counts
// change in one write of the chat, and nobody sees the message without its count.
void registerUnreadCounters(Store &store) {
  store.onCommitting(Store::TriggerKind::Create, messagePattern, [](const TriggerEvent &e, const Store::CommitRead &read) {
    std::vector<Write> out;
    const kit::Map &message = *e.after;
    if (!countsAsUnread(message, e.commitTime)) return out;
    const QString chatPath = QStringLiteral("chats/") + e.params.value(QStringLiteral("chatId"));
    const std::optional<kit::Map> chat = read(chatPath);
    if (!chat) return out;
    kit::Map fields;
    for (const QString &uid : othersThan(*chat, message.value(QStringLiteral("senderId")).asString()))
      fields.insert(QStringLiteral("unreadCounts.") + uid, FieldValue::increment(1));
    if (!fields.isEmpty()) out.push_back(Write::update(chatPath, fields));
    return out;
  });
}

int deleteExpiredMessages(Store &store) {
  QuerySpec spec;
  spec.allDescendants = true;
  spec.collectionId = QStringLiteral("messages");
  spec.filters.push_back(Filter::where(QStringLiteral("expiresAt"), FilterOp::LessOrEqual, kit::Clock::nowTimestamp()));
  std::vector<Document> expired;
  for (Document &d : store.query(spec, Caller::serverRights()))
    if (matchPattern(messagePattern, d.path)) expired.push_back(std::move(d));
  if (expired.empty()) return 0;

  std::vector<Write> writes;
  for (const Document &d : expired) writes.push_back(Write::remove(d.path));
  store.commit(writes, Caller::serverRights());

  // A message that ended unread no longer waits for anyone: take it off their counters.
  QHash<QString, QHash<QString, qint64>> unreadDrops;
  for (const Document &d : expired) {
    if (!countsAsUnread(d.data, d.createTime)) continue;
    const kit::Map readBy = d.data.value(QStringLiteral("readBy")).asMap();
    const QString chatPath = chatPathOf(d.path);
    const auto chat = store.get(chatPath, Caller::serverRights());
    if (!chat) continue;
    for (const QString &uid : othersThan(chat->data, d.data.value(QStringLiteral("senderId")).asString()))
      if (!readBy.contains(uid)) unreadDrops[chatPath][uid] += 1;
  }
  for (auto it = unreadDrops.cbegin(); it != unreadDrops.cend(); ++it) {
    const auto chat = store.get(it.key(), Caller::serverRights());
    if (!chat) continue;
    const kit::Map counts = chat->data.value(QStringLiteral("unreadCounts")).asMap();
    kit::Map fields;
    for (auto drop = it.value().cbegin(); drop != it.value().cend(); ++drop) {
      const qint64 now = counts.value(drop.key()).asInt();
      const qint64 by = std::min(now, drop.value());
      if (by > 0) fields.insert(QStringLiteral("unreadCounts.") + drop.key(), FieldValue::increment(-by));
    }
    if (fields.isEmpty()) continue;
    Write w = Write::update(it.key(), fields);
    w.precondition.updateTime = chat->updateTime;  // a counter reset meanwhile wins
    try {
      store.commit({w}, Caller::serverRights());
    } catch (const std::exception &) {
    }
  }
  return int(expired.size());
}

ExpiryNotice registerMessageExpiry(Store &store, TimedJobs *jobs) {
  QPointer<ExpirySweeper> sweeper = new ExpirySweeper(store, jobs);
  react(store, On::Create, messagePattern, QStringLiteral("expiresAt"), endsSomeTime, [sweeper](const TriggerEvent &e) {
    const auto end = endOf(*e.after);
    if (end && sweeper) sweeper->expect(*end);
  });
  later(store, QStringLiteral("expiry sweep"), [sweeper](Store &) {
    if (sweeper) sweeper->sweep();
  });
  return sweeper->notice();
}

void forwardMessageEnds(Store &store, ExpiryNotice notice) {
  react(store, On::Create, messagePattern, QStringLiteral("expiresAt"), endsSomeTime, [notice](const TriggerEvent &e) {
    if (const auto end = endOf(*e.after)) notice(*end);
  });
}

}  // namespace cloud::local::triggers
