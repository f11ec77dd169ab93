// Live chat and user documents from the process-wide caches, and the one-time user reads the messaging
// features share.

#include <QSet>

#include "app/chat/chats_helpers.h"
#include "app/chat/live_stream_cache.h"
#include "app/chat/chat_service.h"

namespace {

// Upper bounds handed to the two caches below; the chat cache and the user cache are sized and
// filled apart from each other.
constexpr int chatStreamCapacity = 64;
constexpr int userStreamCapacity = 256;
constexpr int usersPerRun = 30;

// The cache is a function-local static, built on first use and shared by each ChatService object
// in the process, so it does not depend on the order in which other files' globals are set up.
LiveStreamCache<cloud::DocumentSnapshot> &chatStreamCache() {
  static LiveStreamCache<cloud::DocumentSnapshot> cache(chatStreamCapacity);
  return cache;
}

LiveStreamCache<std::optional<UserModel>> &userStreamCache() {
  static LiveStreamCache<std::optional<UserModel>> cache(userStreamCapacity);
  return cache;
}

// An id that names no single document would make no listener worth caching.
bool isDocumentId(const QString &id) { return !id.isEmpty() && !id.contains(u'/'); }

cloud::FirestoreError notADocument(const QString &id) {
  return cloud::FirestoreError(QStringLiteral("invalid-argument"), QStringLiteral("Not a document id: ") + id);
}

// The uid comes from the document's id and goes into the map before parsing, so the model's uid
// matches the id under which getUsers files it.
UserModel userFromSnapshot(const cloud::DocumentSnapshot &doc) {
  kit::Map data = doc.data();
  data.insert(QStringLiteral("uid"), doc.id());
  return UserModel::fromMap(data);
}

}  // namespace

// A malformed id gets an error stream before the database or the cache is touched. For a good id,
// followDatabase must stay ahead of the cache request, the same order watchUser keeps.
kit::Stream<cloud::DocumentSnapshot> ChatService::watchChat(const QString &chatId) const {
  if (!isDocumentId(chatId)) return kit::Stream<cloud::DocumentSnapshot>::error(notADocument(chatId));
  chats::followDatabase();
  // The id is captured by value because the closure may run after the caller's string is gone.
  return chatStreamCache().request(chatId, [chatId] {
    return chats::database().collection(QStringLiteral("chats")).doc(chatId).snapshots();
  });
}

// An empty uid means nobody and yields one empty value, while a uid with a slash yields an error.
kit::Stream<std::optional<UserModel>> ChatService::watchUser(const QString &uid) const {
  if (uid.isEmpty()) return kit::Stream<std::optional<UserModel>>::value(std::nullopt);
  if (!isDocumentId(uid)) return kit::Stream<std::optional<UserModel>>::error(notADocument(uid));
  chats::followDatabase();
  return userStreamCache().request(uid, [uid] {
    return chats::database().collection(QStringLiteral("users")).doc(uid).snapshots().map(
        [](const cloud::DocumentSnapshot &doc) {
          // A user without a document arrives as an empty optional, so watchers get a value and
          // not a failure.
          if (!doc.exists()) return std::optional<UserModel>();
          return std::optional<UserModel>(userFromSnapshot(doc));
        });
  });
}

kit::Task<std::optional<UserModel>> ChatService::getUser(QString uid) const {
  auto reading = chats::database().collection(QStringLiteral("users")).doc(uid).get();
  const cloud::DocumentSnapshot snap = co_await reading;
  if (!snap.exists()) co_return std::nullopt;
  co_return userFromSnapshot(snap);
}

// The result holds only the users that were found: an id without a document is simply absent, and
// the hash keeps no order.
kit::Task<QHash<QString, UserModel>> ChatService::getUsers(QStringList uids) const {
  QStringList distinct;
  QSet<QString> seen;
  // Blank and repeated ids are dropped and the first occurrence keeps its place: "a", "", "b", "a"
  // becomes "a", "b".
  for (const QString &uid : uids) {
    if (uid.isEmpty() || seen.contains(uid)) continue;
    seen.insert(uid);
    distinct << uid;
  }
  QHash<QString, UserModel> users;
  if (distinct.isEmpty()) co_return users;
  cloud::Firestore &db = chats::database();
  // One run after the other: a chat of hundreds of members never floods the database.
  for (qsizetype from = 0; from < distinct.size(); from += usersPerRun) {
    kit::List run;
    // mid stops at the end of the list, so 65 ids are read in runs of 30, 30 and 5.
    for (const QString &uid : distinct.mid(from, usersPerRun)) run.push_back(kit::Value(uid));
    auto reading = db.collection(QStringLiteral("users")).whereIn(cloud::FieldPath::documentId(), run).get();
    const cloud::QuerySnapshot snap = co_await reading;
    for (const auto &doc : snap.docs()) users.insert(doc.id(), userFromSnapshot(doc));
  }
  co_return users;
}

kit::Task<QList<UserModel>> ChatService::getGroupMembers(QString chatId) const {
  auto reading = chats::database().collection(QStringLiteral("chats")).doc(chatId).get();
  const cloud::DocumentSnapshot snap = co_await reading;
  const QStringList participants = chats::idsOf(snap.data(), QStringLiteral("participants"));
  auto loading = getUsers(participants);
  const QHash<QString, UserModel> users = co_await loading;
  QList<UserModel> members;
  // Walking participants and not the hash gives members in the chat's own order; ids without a
  // user are left out.
  for (const QString &uid : participants) {
    const auto it = users.constFind(uid);
    if (it != users.constEnd()) members << *it;
  }
  co_return members;
}

void chats::resetLiveCaches() {
  chatStreamCache().clear();
  userStreamCache().clear();
}
