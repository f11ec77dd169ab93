/*
 * Reads user profiles and the signed-in user's chat list from Firestore, once or as live streams.
 * Each stream maps a raw snapshot to models, and the unread total is computed on top of the chat
 * list stream. The document id is put into profile data as `uid`, replacing any stored value.
 */
#include "app/services/chat/chat_service.h"

#include <algorithm>

#include "app/services/app_cloud.h"
#include "app/services/error_handler.h"
#include "cloud/firestore/firestore.h"
#include "kit/errors.h"

// None means that the account does not exist; an unavailable Firestore throws, so the two cases
// stay apart.
kit::Task<std::optional<UserModel>> ChatService::getUser(QString uid) const {
  auto *db = AppCloud::firestore();
  if (!db) throw kit::UserError(QStringLiteral("Could not load this account right now."));
  auto read = db->collection(QStringLiteral("users")).doc(uid).get();
  cloud::DocumentSnapshot snap = co_await read;
  if (!snap.exists()) co_return std::nullopt;
  kit::Map data = snap.data();
  data.insert(QStringLiteral("uid"), snap.id());
  co_return UserModel::fromMap(data);
}

kit::Stream<QList<ChatModel>> ChatService::getUserChats() const {
  const QString uid = AppCloud::currentUid();
  cloud::Firestore *db = AppCloud::firestore();
  // Signed out, the stream gives one empty list instead of an error.
  if (uid.isEmpty() || !db) return kit::Stream<QList<ChatModel>>::value({});
  return db->collection(QStringLiteral("chats"))
      .whereArrayContains(QStringLiteral("participants"), uid)
      .snapshots()
      .map([](const cloud::QuerySnapshot &snapshot) {
        QList<ChatModel> chats;
        for (const auto &doc : snapshot.docs()) {
          // Caught per document: one chat that cannot be parsed is recorded and left out while the
          // others still appear.
          try {
            chats << ChatModel::fromMap(doc.id(), doc.data());
          } catch (...) {
            ErrorHandler::recordError(std::current_exception(), {},
                                      QStringLiteral("ChatService: malformed chat ") + doc.id());
          }
        }
        // The query asks for no order, so the newest chats are brought to the front here; equal
        // times keep their snapshot order.
        std::stable_sort(chats.begin(), chats.end(), [](const ChatModel &a, const ChatModel &b) {
          return a.lastMessageTime > b.lastMessageTime;
        });
        return chats;
      });
}

kit::Stream<std::optional<UserModel>> ChatService::watchUser(const QString &uid) const {
  cloud::Firestore *db = AppCloud::firestore();
  // Gives the same answer as a missing profile, so listeners cannot tell the two apart.
  if (uid.isEmpty() || !db) return kit::Stream<std::optional<UserModel>>::value(std::nullopt);
  return db->doc(QStringLiteral("users/") + uid).snapshots().map([](const cloud::DocumentSnapshot &doc) {
    if (!doc.exists()) return std::optional<UserModel>();
    kit::Map data = doc.data();
    data.insert(QStringLiteral("uid"), doc.id());
    return std::optional<UserModel>(UserModel::fromMap(data));
  });
}

kit::Stream<QHash<QString, std::optional<kit::Map>>> ChatService::watchUsers(const QStringList &uids) const {
  using Answers = QHash<QString, std::optional<kit::Map>>;
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) return kit::Stream<Answers>::error(kit::UserError(QStringLiteral("Could not load this account right now.")));
  kit::List ids;
  for (const QString &uid : uids)
    if (!uid.isEmpty()) ids.push_back(kit::Value(uid));
  // A query with an empty id list is avoided; the answer is then an empty hash, without entries
  // for blank ids.
  if (ids.empty()) return kit::Stream<Answers>::value({});
  return db->collection(QStringLiteral("users"))
      .whereIn(QStringLiteral("__name__"), ids)
      .snapshots()
      .map([uids](const cloud::QuerySnapshot &snapshot) {
        Answers answers;
        // Each requested id starts as none, and found documents overwrite it. Asking for a and b
        // when only a exists gives data for a and none for b.
        for (const QString &uid : uids) answers.insert(uid, std::nullopt);
        for (const auto &doc : snapshot.docs()) {
          kit::Map data = doc.data();
          data.insert(QStringLiteral("uid"), doc.id());
          answers.insert(doc.id(), data);
        }
        return answers;
      });
}

kit::Stream<int> ChatService::watchTotalUnread() const {
  // The user is fixed when the stream is made; after a change of account a new stream is needed.
  const QString uid = AppCloud::currentUid();
  return getUserChats().map([uid](const QList<ChatModel> &chats) {
    int total = 0;
    for (const auto &chat : chats) total += chat.unreadFor(uid);
    return total;
  });
}
