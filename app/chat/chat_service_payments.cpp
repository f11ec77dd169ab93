/*
 * Collects the signed-in user's starred messages and payments from the chats that list the user as
 * a participant. Both public methods read the chat list first, then run one message query per
 * chat, merge the results and sort them newest first. The per-chat helpers filter and shape the
 * messages. Payments may be answered from the device's cache, with the server as the second
 * source, while starred messages take a single pass. Without a signed-in user or a database both
 * return an empty list.
 */
#include <algorithm>

#include "app/common/app_cloud.h"
#include "app/chat/chat_service.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace {

// The limit of 100 counts messages of all types and the type is checked afterwards: if 3 of the
// latest 100 are payments, the chat gives 3 items. The chat is taken by value because the task may
// outlive the caller's loop variable.
kit::Task<QList<PaymentHistoryItem>> paymentsIn(cloud::Firestore *db, ChatModel chat, cloud::Source source) {
  auto reading = db->collection(u"chats/"_s + chat.id + u"/messages"_s).orderBy(u"serverTime"_s, true).limit(100).get(source);
  const cloud::QuerySnapshot messages = co_await reading;
  QList<PaymentHistoryItem> items;
  for (const cloud::DocumentSnapshot &m : messages.docs()) {
    const kit::Map data = m.data();
    if (data.value(u"type"_s).asString() != u"payment"_s || !data.value(u"deletedAt"_s).isNull()) continue;
    items << PaymentHistoryItem{chat, MessageModel::fromMap(m.id(), data)};
  }
  co_return items;
}

kit::Task<QList<PaymentHistoryItem>> paymentHistoryFrom(cloud::Firestore *db, QString uid, cloud::Source source) {
  auto listing = db->collection(u"chats"_s).whereArrayContains(u"participants"_s, uid).get(source);
  const cloud::QuerySnapshot chats = co_await listing;
  // An unreadable chat fails the whole history (the screens show their failure state), before any
  // query starts; then every chat's query is started before any is awaited, so they run side by side.
  QList<ChatModel> models;
  for (const cloud::DocumentSnapshot &doc : chats.docs()) models << ChatModel::fromMap(doc.id(), doc.data());
  std::vector<kit::Task<QList<PaymentHistoryItem>>> reads;
  reads.reserve(size_t(models.size()));
  for (const ChatModel &chat : models) reads.push_back(paymentsIn(db, chat, source));
  QList<PaymentHistoryItem> items;
  for (auto &read : reads) {
    // A read that fails throws here and ends the whole history, so no partial list is returned.
    QList<PaymentHistoryItem> found = co_await read;
    items << found;
  }
  // Each chat's list is sorted only in itself, so the joined list needs its own sort; equal times
  // keep their chat order.
  std::stable_sort(items.begin(), items.end(), [](const PaymentHistoryItem &a, const PaymentHistoryItem &b) {
    return a.message.timestamp > b.message.timestamp;
  });
  co_return items;
}

kit::Task<QList<StarredMessageItem>> starredIn(cloud::Firestore *db, QString uid, cloud::DocumentSnapshot doc) {
  const ChatModel chat = ChatModel::fromMap(doc.id(), doc.data());
  // The dotted path reaches this user's own entry in the starredBy map: for uid "u1" it is
  // starredBy.u1. Filter and sort use the same field, so the limit cuts by star and not by message
  // time.
  const QString field = u"starredBy."_s + uid;
  auto reading = db->collection(u"chats/"_s + doc.id() + u"/messages"_s)
                     .whereGreaterThan(field, kit::Value(QString()))
                     .orderBy(field, true)
                     .limit(100)
                     .get();
  const cloud::QuerySnapshot messages = co_await reading;
  QList<StarredMessageItem> items;
  for (const cloud::DocumentSnapshot &m : messages.docs()) {
    const MessageModel message = MessageModel::fromMap(m.id(), m.data());
    if (message.deletedAt) continue;
    // A star time that cannot be parsed falls back to the message's own time, so the item still
    // has a place in the order.
    const auto at = kit::parseIso(message.starredBy.value(uid).asString());
    items << StarredMessageItem{chat, message, at ? at->toLocalTime() : message.timestamp};
  }
  co_return items;
}

}  // namespace

kit::Task<QList<StarredMessageItem>> ChatService::getStarredMessages() const {
  const QString uid = AppCloud::currentUid();
  cloud::Firestore *db = AppCloud::firestore();
  if (uid.isEmpty() || !db) co_return QList<StarredMessageItem>{};
  auto listing = db->collection(u"chats"_s).whereArrayContains(u"participants"_s, uid).get();
  const cloud::QuerySnapshot chats = co_await listing;
  // Every chat's query is started before any is awaited, so they run side by side.
  std::vector<kit::Task<QList<StarredMessageItem>>> reads;
  for (const cloud::DocumentSnapshot &doc : chats.docs()) reads.push_back(starredIn(db, uid, doc));
  QList<StarredMessageItem> all;
  for (auto &read : reads) {
    QList<StarredMessageItem> found = co_await read;
    all << found;
  }
  std::stable_sort(all.begin(), all.end(),
                   [](const StarredMessageItem &a, const StarredMessageItem &b) { return a.starredAt > b.starredAt; });
  // The cut comes after the merge and the sort: three chats with 100 stars each give 300 items, of
  // which the 100 latest remain, whichever chat they come from.
  if (all.size() > 100) all.resize(100);
  co_return all;
}

kit::Task<QList<PaymentHistoryItem>> ChatService::getPaymentHistory(bool serverOnly) const {
  const QString uid = AppCloud::currentUid();
  cloud::Firestore *db = AppCloud::firestore();
  if (uid.isEmpty() || !db) co_return QList<PaymentHistoryItem>{};
  // A cached history is returned as it is, without asking the server, so it may lag behind;
  // serverOnly skips this step. An empty cache result proves nothing and leads on to the server.
  if (!serverOnly) {
    try {
      auto cached = paymentHistoryFrom(db, uid, cloud::Source::cache);
      QList<PaymentHistoryItem> found = co_await cached;
      if (!found.isEmpty()) co_return found;
    } catch (...) {
      // The server answers instead.
    }
  }
  // This read stands outside the try, so a server failure reaches the caller.
  auto fresh = paymentHistoryFrom(db, uid, cloud::Source::server);
  QList<PaymentHistoryItem> found = co_await fresh;
  co_return found;
}
