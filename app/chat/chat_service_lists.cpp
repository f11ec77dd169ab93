// Chat documents and the chat lists: opening a private chat, creating a group, the signed-in user's
// shared live list and the unread counters.

#include <QHash>

#include <algorithm>
#include <memory>
#include <optional>

#include "app/chat/chats_helpers.h"
#include "app/chat/chat_service.h"
#include "kit/clock.h"

namespace {

using ChatList = QList<ChatModel>;

// Serves the chat list from one live query per signed-in user: the query feeds a shared hub,
// getUserChats gives each caller a stream on it, and watchTotalUnread sums what that stream
// brings. The shared list is replaced when the user changes and dropped when the database does, so
// work that resumes after a wait must check that its list is still the current one. Opening a
// private chat and creating a group write the chat documents which that query then reports.
const QString chatsCollection = QStringLiteral("chats");

// The query sets no order, so results meant for display go through newestFirst.
cloud::Query chatsOf(cloud::Firestore &db, const QString &uid) {
  return db.collection(chatsCollection).whereArrayContains(QStringLiteral("participants"), uid);
}

// A malformed chat is left out and recorded; it never breaks the list.
ChatList parseChatsSafely(const cloud::QuerySnapshot &snapshot) {
  ChatList chats;
  chats.reserve(snapshot.size());
  for (const auto &doc : snapshot.docs()) {
    try {
      chats << ChatModel::fromMap(doc.id(), doc.data());
    } catch (...) {
      ErrorHandler::recordError(std::current_exception(), {}, QStringLiteral("ChatService: malformed chat ") + doc.id());
    }
  }
  return chats;
}

ChatList newestFirst(ChatList chats) {
  std::stable_sort(chats.begin(), chats.end(),
                   [](const ChatModel &a, const ChatModel &b) { return a.lastMessageTime > b.lastMessageTime; });
  return chats;
}

// The private chat of two people lives under an id made from the pair, so that two first contacts at
// the same moment meet in one document instead of making two chats.
QString privateChatIdOf(const QStringList &sortedPair) { return sortedPair.join(u'_'); }

// Business and ride chats can have the same two participants, so comparing people is not enough to
// recognise the private chat. A document without "isGroup" or "kind" passes as private.
bool isPlainPrivateChat(const kit::Map &doc) {
  if (doc["isGroup"].optBool() == true) return false;
  const QString kind = doc["kind"].asString();
  return kind != QLatin1String("business") && kind != QLatin1String("ride");
}

// The second list must already be sorted; the stored one is sorted here, so stored b, a matches a,
// b. A chat with a third participant does not match.
bool holdsPair(const kit::Map &doc, const QStringList &sortedPair) {
  QStringList participants = chats::idsOf(doc, QStringLiteral("participants"));
  std::sort(participants.begin(), participants.end());
  return participants == sortedPair;
}

// A copy on the device is used as it stands, without asking the server whether it is newer. An
// error of the server read reaches the caller, while a document that does not exist there gives
// none.
kit::Task<std::optional<kit::Map>> userDocumentPreferCache(cloud::Firestore &db, QString uid) {
  auto ref = db.collection(QStringLiteral("users")).doc(uid);
  try {
    auto cached = ref.get(cloud::Source::cache);
    cloud::DocumentSnapshot snap = co_await cached;
    if (snap.exists()) co_return snap.data();
  } catch (...) {
    // Not on the device: ask the server below.
  }
  auto reading = ref.get();
  cloud::DocumentSnapshot snap = co_await reading;
  if (!snap.exists()) co_return std::nullopt;
  co_return snap.data();
}

kit::Task<QString> createPrivateChatIn(cloud::Transaction &t, cloud::DocumentReference ref, kit::Map fresh,
                                       QStringList pair) {
  auto reading = t.get(ref);
  cloud::DocumentSnapshot snap = co_await reading;
  if (snap.exists()) {
    // The document already there is kept and its id returned, but only if it really is this pair's
    // private chat. Writing fresh over it would reset its last message and counters.
    if (!isPlainPrivateChat(snap.data()) || !holdsPair(snap.data(), pair))
      throw kit::UserError(QStringLiteral("Could not open this chat."));
    co_return ref.id();
  }
  t.set(ref, fresh);
  co_return ref.id();
}

// The signed-in user's one live chat list, shared by every listener of the process.
struct SharedChatList {
  QString uid;
  // The hub does not replay, because getUserChats hands a new listener the last list itself after
  // checking that it is still current.
  std::shared_ptr<kit::StreamController<ChatList>> hub =
      std::make_shared<kit::StreamController<ChatList>>(kit::StreamOptions{.broadcast = true, .replayLast = false});
  std::optional<ChatList> last;
  kit::Subscription live;
  // Set with the first listener, so later ones join the running query instead of starting another.
  bool started = false;

  void publish(ChatList chats) {
    // The copy must be taken before the move below, which leaves chats without its contents.
    last = chats;
    hub->add(std::move(chats));
  }
};

// Holds the current list or null. Comparing a list with this pointer tells whether it has been
// replaced or reset since.
std::shared_ptr<SharedChatList> &sharedChatList() {
  static std::shared_ptr<SharedChatList> current;
  return current;
}

// Cache first, so that a device that has the chats shows them before the server answers; then live.
kit::Task<void> followUserChats(std::weak_ptr<SharedChatList> weak, cloud::Query query) {
  try {
    auto cached = query.get(cloud::Source::cache);
    cloud::QuerySnapshot snap = co_await cached;
    // An empty cache may just mean that the device has not loaded the chats yet, so it is not
    // published as "no chats"; the server's answer settles that.
    if (!snap.empty()) {
      if (auto s = weak.lock()) s->publish(newestFirst(parseChatsSafely(snap)));
    }
  } catch (...) {
    // Nothing on the device yet.
  }
  auto s = weak.lock();
  // During the cache read another user may have signed in or the state may have been reset.
  // Without this check a retired list would start a live query that its replacement has already
  // tried to cancel.
  if (!s || sharedChatList() != s) co_return;
  // The list owns this subscription, so the handlers hold the list weakly; a strong pointer would
  // form a cycle and neither would be released.
  s->live = query.snapshots().listen(
      nullptr,
      [weak](const cloud::QuerySnapshot &snap) {
        if (auto list = weak.lock()) list->publish(newestFirst(parseChatsSafely(snap)));
      },
      [weak](std::exception_ptr error) {
        if (auto list = weak.lock()) list->hub->addError(error);
      },
      [weak] {
        if (auto list = weak.lock()) list->hub->close();
      });
}

std::shared_ptr<SharedChatList> sharedChatListFor(const QString &uid, cloud::Firestore &db) {
  auto &current = sharedChatList();
  // A closed hub cannot deliver again, so a list whose query has ended is replaced even for the
  // same user.
  if (current && current->uid == uid && !current->hub->isClosed()) return current;
  if (current) {
    // Another user signed in (or the list ended): the old query goes, and its last list with it.
    current->live.cancel();
    // Closing tells the listeners of the old list that nothing more will come; they have to ask
    // again to see the new user's chats.
    current->hub->close();
  }
  auto made = std::make_shared<SharedChatList>();
  made->uid = uid;
  std::weak_ptr<SharedChatList> weak = made;
  const cloud::Query query = chatsOf(db, uid);
  // The query starts with the first listener, not when the list is made. The callback lives in the
  // hub, which the list owns, so it too must not hold the list strongly.
  made->hub->setOnListen([weak, query] {
    auto s = weak.lock();
    if (!s || s->started) return;
    s->started = true;  // from now on the query stays live, also while nobody listens
    kit::detach(followUserChats(weak, query), QStringLiteral("ChatService.getUserChats"));
  });
  current = made;
  return made;
}

}  // namespace

// Goes from cheap to binding: the arguments, then blocks in both directions, then a search for an
// existing chat, then creation in a transaction. Blocks come before the search, so a block also
// keeps an existing chat from being opened through here.
kit::Task<QString> ChatService::getOrCreateChat(QString otherUid) const {
  const QString uid = chat_internal::requireUid();
  if (otherUid.isEmpty()) chats::refuse(QStringLiteral("Choose a valid user."));
  if (otherUid == uid) chats::refuse(QStringLiteral("You cannot chat with yourself."));
  cloud::Firestore &db = chats::database();

  std::optional<kit::Map> mine, theirs;
  try {
    auto readingMine = userDocumentPreferCache(db, uid);
    mine = co_await readingMine;
    auto readingTheirs = userDocumentPreferCache(db, otherUid);
    theirs = co_await readingTheirs;
  } catch (const cloud::FirestoreError &) {
    chats::failPlainly(QStringLiteral("ChatService.getOrCreateChat block check"));
  }
  // A user document that does not exist counts as having no blocks.
  if (mine && (*mine)["blockedUserIds"].asStringList().contains(otherUid))
    chats::refuse(QStringLiteral("Unblock this user before starting a chat."));
  if (theirs && (*theirs)["blockedUserIds"].asStringList().contains(uid))
    chats::refuse(QStringLiteral("This user is not available for private chat."));

  QStringList pair{uid, otherUid};
  // Sorting makes both people arrive at the same id: whether "zed" or "amy" starts, the chat is
  // "amy_zed". holdsPair relies on this order too.
  std::sort(pair.begin(), pair.end());

  std::optional<QString> found;
  try {
    // The pair's chat may be stored under an id other than the one made from the pair. The
    // transaction looks at that one id alone, so this search is what prevents a second chat.
    auto looking = chatsOf(db, uid).get();
    const cloud::QuerySnapshot snap = co_await looking;
    for (const auto &doc : snap.docs()) {
      const kit::Map data = doc.data();
      if (isPlainPrivateChat(data) && holdsPair(data, pair)) {
        found = doc.id();
        break;
      }
    }
  } catch (const cloud::FirestoreError &) {
    chats::failPlainly(QStringLiteral("ChatService.getOrCreateChat lookup"));
  }
  if (found) co_return *found;

  const kit::Map fresh{{"participants", kit::Value(pair)},
                       {"lastMessage", ""},
                       {"lastMessageTime", kit::isoUtc(kit::Clock::nowUtc())},
                       {"lastMessageSenderId", ""},
                       {"unreadCount", 0},
                       {"isGroup", false},
                       {"groupName", ""},
                       {"groupDescription", ""},
                       {"groupImage", ""},
                       {"createdBy", uid},
                       {"admins", kit::List{}}};
  const cloud::DocumentReference ref = db.collection(chatsCollection).doc(privateChatIdOf(pair));
  QString id;
  try {
    // If the other person creates the chat between the search and this point, the transaction
    // finds the document and returns its id. The lambda copies its values, because the transaction
    // may run more than once.
    auto creating = db.runTransaction(
        [ref, fresh, pair](cloud::Transaction &t) { return createPrivateChatIn(t, ref, fresh, pair); });
    id = co_await creating;
  } catch (const cloud::FirestoreError &) {
    chats::failPlainly(QStringLiteral("ChatService.getOrCreateChat create"));
  }
  co_return id;
}

kit::Task<QString> ChatService::createGroupChat(QString groupName, QStringList memberIds) const {
  const QString uid = chat_internal::requireUid();
  cloud::Firestore &db = chats::database();
  // Each person once: a repeated id would count one member twice.
  const QStringList participants = chats::sortedUniqueIds(QStringList{uid} + memberIds);
  // The creator is the sole admin at first. The empty invite code makes createOrEnableGroupInvite
  // draw one when it is first needed.
  const kit::Map group{{"participants", kit::Value(participants)},
                       {"lastMessage", "Group created"},
                       {"lastMessageTime", kit::isoUtc(kit::Clock::nowUtc())},
                       {"lastMessageSenderId", uid},
                       {"unreadCount", 0},
                       {"isGroup", true},
                       {"groupName", groupName},
                       {"groupDescription", ""},
                       {"groupImage", ""},
                       {"inviteCode", ""},
                       {"inviteCreatedAt", ""},
                       {"createdBy", uid},
                       {"admins", kit::List{kit::Value(uid)}},
                       {"inviteEnabled", false},
                       {"pinnedAnnouncementText", ""},
                       {"pinnedAnnouncementMessageId", ""},
                       {"pinnedAnnouncementSenderId", ""},
                       {"pinnedAnnouncementPinnedBy", ""},
                       {"pinnedAnnouncementPinnedAt", ""}};
  auto adding = db.collection(chatsCollection).add(group);
  const cloud::DocumentReference chat = co_await adding;
  // Written after the chat, whose new id its path needs. "timestamp" comes from the device's
  // clock, "serverTime" is filled in by the server.
  const kit::Map first{{"senderId", uid},
                       {"text", QStringLiteral("Group \"%1\" created").arg(groupName)},
                       {"timestamp", kit::isoUtc(kit::Clock::nowUtc())},
                       {"serverTime", cloud::FieldValue::serverTimestamp()},
                       {"type", "text"},
                       {"status", "sent"}};
  auto writing = chat.collection(QStringLiteral("messages")).add(first);
  co_await writing;
  co_return chat.id();
}

// A malformed document throws here, whereas the lists leave it out: there is no other chat to show
// in its place.
kit::Task<std::optional<ChatModel>> ChatService::getChat(QString chatId) const {
  auto reading = chats::database().collection(chatsCollection).doc(chatId).get();
  const cloud::DocumentSnapshot snap = co_await reading;
  if (!snap.exists()) co_return std::nullopt;
  co_return ChatModel::fromMap(snap.id(), snap.data());
}

kit::Stream<QList<ChatModel>> ChatService::getUserChats() const {
  // Must run before the shared list is looked up, or a list fed by a previous database could be
  // returned.
  chats::followDatabase();
  const QString uid = chat_internal::signedInUid();
  cloud::Firestore *db = AppCloud::firestore();
  // With nobody signed in the caller still gets a stream, holding one empty list.
  if (uid.isEmpty() || !db) return kit::Stream<ChatList>::value({});
  std::shared_ptr<SharedChatList> shared = sharedChatListFor(uid, *db);
  // Each call gets its own stream: the last list first (never another user's), then what follows.
  return kit::detail::derive<ChatList>(shared->hub->stream(), [shared](std::weak_ptr<kit::detail::StreamState<ChatList>> out) {
    // A list that was replaced or reset before this listener arrived is not shown. If nothing was
    // published yet, the listener waits for the first result.
    if (shared->last && sharedChatList() == shared) {
      if (auto o = out.lock()) o->emitData(*shared->last);
    }
    return kit::detail::SourceHandlers<ChatList>{
        [out](const ChatList &chats) {
          if (auto o = out.lock()) o->emitData(chats);
        },
        [out](std::exception_ptr e) { kit::detail::forwardError(out, e); }, [out] { kit::detail::forwardDone(out); },
        {}};
  });
}

// Runs a query of its own and neither reads nor updates the shared list.
kit::Task<QList<ChatModel>> ChatService::getUserChatsOnce() const {
  const QString uid = chat_internal::signedInUid();
  if (uid.isEmpty()) co_return ChatList{};
  auto reading = chatsOf(chats::database(), uid).get();
  const cloud::QuerySnapshot snap = co_await reading;
  co_return newestFirst(parseChatsSafely(snap));
}

// The uid is fixed at the call, matching the user whose list the stream carries. Chats with 2, 0
// and 5 unread messages give 7, and an empty list gives 0.
kit::Stream<int> ChatService::watchTotalUnread() const {
  const QString uid = chat_internal::signedInUid();
  return getUserChats().map([uid](const ChatList &list) {
    int total = 0;
    for (const auto &chat : list) total += chat.unreadFor(uid);
    return total;
  });
}

kit::Task<void> ChatService::clearUnread(QString chatId) const {
  const QString uid = chat_internal::signedInUid();
  if (uid.isEmpty()) co_return;
  try {
    // The dotted key addresses one entry inside the map: for user a, counters a: 3, b: 1 become a:
    // 0, b: 1. Writing "unreadCounts" as a whole would wipe the other members' counters.
    auto updating = chats::database().collection(chatsCollection).doc(chatId).update({{"unreadCounts." + uid, 0}});
    co_await updating;
  } catch (...) {
    // A missing chat or a failed write leaves the counter; the next open clears it.
  }
}

void chats::followDatabase() {
  static std::weak_ptr<cloud::DocumentBackend> followed;
  // Used for comparison and not dereferenced, as the backend may be gone. The weak pointer beside
  // it tells a live backend from a new one that received the same address.
  static const cloud::DocumentBackend *followedAddress = nullptr;
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) return;
  const std::shared_ptr<cloud::DocumentBackend> current = db->backend();
  // While shared state exists it holds its backend, so a live backend at the same address is the same one.
  if (current.get() == followedAddress && !followed.expired()) return;
  // The first call has nothing to reset and just records the backend; later calls get here when
  // the backend was replaced or has expired.
  if (followedAddress) ChatService::resetSharedState();
  followed = current;
  followedAddress = current.get();
}

void ChatService::resetSharedState() {
  if (auto &list = sharedChatList()) {
    // Cancelling comes first so that the query stops before its hub closes. Clearing the pointer
    // then makes a followUserChats that is still waiting give up, and the next getUserChats builds
    // a new list.
    list->live.cancel();
    list->hub->close();
    list.reset();
  }
  chats::resetLiveCaches();
  chats::resetUserDirectory();
}
