/*
 * Keeps the open conversation in shown and openId, the saved ones in list, and carries changes to
 * the device cache and the cloud. Loading takes the first source that has something: cloud, cache,
 * then the older single history; after that a listener feeds cloud changes through
 * applyConversations(). Messages added to the open conversation go into shown, are saved through
 * savedForm() into list, then cached and merged into the cloud document. Element 0 of shown is the
 * welcome message, which is never saved, so code that wants the conversation's own messages skips
 * it.
 */
#include "app/assistant/history/kesu_conversation_store.h"

#include <QRegularExpression>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>

#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/common/text/display_text.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/json.h"
#include "kit/preferences.h"

using namespace Qt::StringLiterals;

namespace conversation_store_detail {

// Counted from now at each call, 30 days or 2,592,000 seconds back, so messages drop out as time
// passes without any clean-up run.
QDateTime keptSince() { return kit::Clock::now().addSecs(-KesuConversationStore::keptSeconds); }

// Call this only inside a catch handler: it records the exception being handled, and outside one
// there is none.
void recordStoreFailure(const char *context) {
  ErrorHandler::recordError(std::current_exception(), {}, u"TalvikAiScreen."_s + QString::fromLatin1(context));
}

cloud::DocumentReference threadRef(const cloud::Firestore &db, const QString &uid, const QString &id) {
  return db.collection(u"aiConversations/"_s + uid + u"/threads"_s).doc(id);
}

// The conversation as the cloud holds it, ours merged in: a message only the other copy has is kept,
// so two apps saving the same conversation never drop each other's messages.
kit::Task<void> mergeInto(cloud::Transaction &t, cloud::DocumentReference ref, AiConversation ours) {
  auto reading = t.get(ref);
  const cloud::DocumentSnapshot stored = co_await reading;
  // Id and update time stay ours; only the title and the messages are replaced below. With no
  // stored document ours is written unchanged.
  AiConversation merged = ours;
  if (stored.exists()) {
    QList<AiMessage> theirs;
    try {
      theirs = AiConversation::fromJson(stored.data()).messages;
    } catch (const KesuTypeError &) {
      // A copy this version cannot read is replaced by ours rather than blocking every save.
    }
    QList<AiMessage> all = KesuConversationStore::mergeMessages(ours.messages, theirs, keptSince());
    // The title is taken before the cut: of 130 messages the first ten are dropped, yet the title
    // can still come from the first.
    merged.title = KesuConversationStore::titleFor(all);
    if (all.size() > KesuConversationStore::maxMessages) all = all.mid(all.size() - KesuConversationStore::maxMessages);
    merged.messages = all;
  }
  t.set(ref, merged.toJson());
}

// Callers start this detached, so it takes its arguments by value and records failures itself
// instead of throwing them at nobody.
kit::Task<void> writeConversation(cloud::Firestore *db, QString uid, AiConversation conversation) {
  try {
    if (!db) co_return;
    const cloud::DocumentReference ref = threadRef(*db, uid, conversation.id);
    // Reading and writing in one transaction keeps a save made by another app between the two from
    // being overwritten.
    auto merging = db->runTransaction([ref, conversation](cloud::Transaction &t) { return mergeInto(t, ref, conversation); });
    co_await merging;
  } catch (...) {
    recordStoreFailure("saveChatHistory");
  }
}

kit::Task<void> removeThread(cloud::Firestore *db, QString uid, QString id) {
  try {
    if (!db) co_return;
    auto removing = threadRef(*db, uid, id).remove();
    co_await removing;
  } catch (...) {
    recordStoreFailure("deleteConversation");
  }
}

QList<AiMessage> withWelcome(const QList<AiMessage> &messages) {
  QList<AiMessage> out{AiMessage::welcome()};
  out << messages;
  return out;
}

// The conversation that `messages` make once saved: those kept, the newest 120, titled from the first kept.
std::optional<AiConversation> savedForm(const QString &id, const QList<AiMessage> &messages) {
  const QDateTime cutoff = keptSince();
  QList<AiMessage> kept;
  for (const AiMessage &m : messages)
    if (!m.isWelcome() && m.createdAt() > cutoff) kept << m;
  // Nothing but the welcome message or expired messages gives no conversation, so an untouched
  // chat never reaches the list, the cache or the cloud.
  if (kept.isEmpty()) return std::nullopt;
  AiConversation c;
  c.id = id;
  c.title = KesuConversationStore::titleFor(kept);
  if (kept.size() > KesuConversationStore::maxMessages) kept = kept.mid(kept.size() - KesuConversationStore::maxMessages);
  c.messages = kept;
  c.updatedAt = kit::Clock::now();
  return c;
}

// Keeps one entry per id with the latest saved in front. Beyond 60 the entries at the end go, from
// this list only; their cloud documents are not removed here.
void putFirst(QList<AiConversation> &list, const AiConversation &c) {
  list.removeIf([&c](const AiConversation &other) { return other.id == c.id; });
  list.prepend(c);
  if (list.size() > KesuConversationStore::maxConversations) list.resize(KesuConversationStore::maxConversations);
}

}  // namespace conversation_store_detail

using namespace conversation_store_detail;

// The open chat has an id from the start, so its first message can be saved without waiting for a
// load.
KesuConversationStore::KesuConversationStore(cloud::Firestore *db, QObject *parent)
    : QObject(parent), db(db), shown{AiMessage::welcome()}, openId(newConversationId()) {}

// Looked up at each use and possibly null, which callers or the functions they pass it to must
// check.
cloud::Firestore *KesuConversationStore::database() const { return db ? db : AppCloud::firestore(); }

KesuConversationStore::~KesuConversationStore() = default;

std::optional<QList<AiMessage>> KesuConversationStore::messagesOf(const QString &id) const {
  if (id == openId) return shown.mid(1);
  for (const AiConversation &c : list)
    if (c.id == id) return c.messages;
  return std::nullopt;
}

QString KesuConversationStore::newConversationId() {
  const kit::Timestamp now = kit::Clock::nowTimestamp();
  // Microseconds: 1700000000 seconds and 123456789 nanoseconds give ai_1700000000123456. Two calls
  // within the same microsecond would give the same id.
  return u"ai_"_s + QString::number(now.seconds * 1'000'000LL + now.nanoseconds / 1000);
}

QString KesuConversationStore::titleFor(const QList<AiMessage> &messages) {
  if (messages.isEmpty()) return u"New chat"_s;
  // The first message the user wrote names the chat; when there is none, the first message of all
  // does.
  auto first = std::find_if(messages.begin(), messages.end(), [](const AiMessage &m) { return m.fromUser; });
  const AiMessage &chosen = first != messages.end() ? *first : messages.first();
  static const QRegularExpression runs(u"\\s+"_s);
  const QString text = chosen.text.trimmed().replace(runs, u" "_s);
  if (text.isEmpty()) return u"New chat"_s;
  // Up to 46 characters the text stays whole. A longer one is cut and trimmed again, so no space
  // stands before the dots.
  if (text.size() <= maxTitleChars) return text;
  return cutText(text, maxTitleChars).trimmed() + u"..."_s;
}

QList<AiMessage> KesuConversationStore::mergeMessages(const QList<AiMessage> &ours, const QList<AiMessage> &theirs,
                                                      const QDateTime &cutoff) {
  QList<AiMessage> all;
  QSet<QString> seen;
  // Ours is walked first, so when both sides hold a key our copy is the one kept. Ours at times 10
  // and 30 with theirs at 10 (same key) and 20 gives 10, 20, 30.
  for (const QList<AiMessage> *side : {&ours, &theirs})
    for (const AiMessage &m : *side) {
      if (m.isWelcome() || m.createdAt() <= cutoff) continue;
      const QString key = m.key();
      if (seen.contains(key)) continue;
      seen.insert(key);
      all << m;
    }
  // A stable sort leaves messages with equal times in the order they were gathered, ours before
  // theirs.
  std::stable_sort(all.begin(), all.end(),
                   [](const AiMessage &a, const AiMessage &b) { return a.createdAtMillis < b.createdAtMillis; });
  return all;
}

// The first load and the listener share this query, so both see the same selection in the same
// order.
cloud::Query KesuConversationStore::conversationQuery(const cloud::Firestore &db, const QString &uid) {
  return db.collection(u"aiConversations/"_s + uid + u"/threads"_s).orderBy(u"updatedAt"_s, true).limit(maxConversations);
}

QList<AiConversation> KesuConversationStore::conversationsFromSnapshot(const cloud::QuerySnapshot &snapshot) {
  const QDateTime cutoff = keptSince();
  QList<AiConversation> out;
  for (const cloud::DocumentSnapshot &doc : snapshot.docs()) {
    kit::Map data = doc.data();
    // The id comes from the document's own name, which is what threadRef() uses to find it again.
    data.insert(u"id"_s, doc.id());
    AiConversation c = AiConversation::fromJson(data);
    if (!c.messages.isEmpty() && c.updatedAt > cutoff) out << c;
  }
  return out;
}

kit::Task<QList<AiConversation>> KesuConversationStore::loadConversations(QString uid) {
  auto reading = cache.read(uid);
  const std::optional<QString> stored = co_await reading;
  QList<AiConversation> out;
  // Nothing cached is no failure: the empty list sends loadChatHistory() on to the older history.
  if (!stored || stored->isEmpty()) co_return out;
  const kit::Value decoded = kit::json::decode(stored->toUtf8());
  if (!decoded.isList()) throw KesuTypeError(u"the cached conversations are not a list"_s);
  for (const kit::Value &v : decoded.toList()) {
    // A single entry of the wrong kind is skipped, while a cache that is no list at all throws
    // above and is recorded by loadChatHistory(), which also sorts out expired conversations.
    if (!v.isMap()) continue;
    AiConversation c = AiConversation::fromJson(v.toMap());
    if (!c.messages.isEmpty()) out << c;
  }
  co_return out;
}

// The older format is one flat list of messages without conversations. Those newer than the cutoff
// become a single conversation with a new id.
kit::Task<QList<AiConversation>> KesuConversationStore::migrateLegacyHistory(QDateTime cutoff) {
  auto reading = kit::AsyncPreferences::instance().getString(legacyKey);
  const std::optional<QString> stored = co_await reading;
  QList<AiConversation> out;
  if (!stored || stored->isEmpty()) co_return out;
  const kit::Value decoded = kit::json::decode(stored->toUtf8());
  if (!decoded.isList()) throw KesuTypeError(u"the older history is not a list"_s);
  QList<AiMessage> kept;
  for (const kit::Value &v : decoded.toList()) {
    if (!v.isMap()) continue;
    AiMessage m = AiMessage::fromJson(v.toMap());
    if (m.createdAt() > cutoff) kept << m;
  }
  if (kept.isEmpty()) co_return out;
  AiConversation c;
  c.id = newConversationId();
  c.title = titleFor(kept);
  c.messages = kept;
  // Dated by its last message rather than by now, so moving it over does not make an old chat look
  // fresh.
  c.updatedAt = kept.last().createdAt();
  out << c;
  co_return out;
}

kit::Task<void> KesuConversationStore::loadChatHistory() {
  // The store can be destroyed during each wait, so this is checked after every co_await before a
  // member is used.
  kit::Alive alive(this);
  try {
    const QDateTime cutoff = keptSince();
    const QString uid = AppCloud::currentUid();
    // Signed out, docs is null: only the device's copy is loaded, with no upload and no listener.
    cloud::Firestore *docs = uid.isEmpty() ? nullptr : database();
    // Signed in, the cloud copy comes first: when it holds conversations it wins as a whole, and the
    // cache need not be read at all.
    if (docs) {
      auto fetching = conversationQuery(*docs, uid).get();
      const cloud::QuerySnapshot snapshot = co_await fetching;
      if (!alive) co_return;
      const QList<AiConversation> remote = conversationsFromSnapshot(snapshot);
      if (!remote.isEmpty()) {
        applyConversations(remote, true);
        listenToConversations(uid);
        co_return;
      }
    }
    auto readingCache = loadConversations(uid);
    QList<AiConversation> local = co_await readingCache;
    if (!alive) co_return;
    if (local.isEmpty()) {
      auto migrating = migrateLegacyHistory(cutoff);
      local = co_await migrating;
      if (!alive) co_return;
    }
    local.removeIf([&cutoff](const AiConversation &c) { return c.updatedAt <= cutoff; });
    std::stable_sort(local.begin(), local.end(),
                     [](const AiConversation &a, const AiConversation &b) { return a.updatedAt > b.updatedAt; });
    applyConversations(local, true);
    if (!docs) co_return;
    // The cloud had no conversations to show, so the device's are sent up. Each write merges, so a
    // document that appeared meanwhile keeps its messages.
    for (const AiConversation &c : local) kit::detach(writeConversation(docs, uid, c), "KesuConversationStore.upload");
    listenToConversations(uid);
  } catch (...) {
    recordStoreFailure("loadChatHistory");
  }
}

void KesuConversationStore::listenToConversations(const QString &uid) {
  // Drops the previous listener first, so loading again does not leave two of them applying
  // snapshots.
  listener.remove();
  cloud::Firestore *docs = database();
  if (!docs) return;
  listener = conversationQuery(*docs, uid).addSnapshotListener(
      [this](const cloud::QuerySnapshot &snapshot) {
        try {
          // Passing false means a live update refreshes the list but never moves the user from a
          // new chat into another conversation.
          applyConversations(conversationsFromSnapshot(snapshot), false);
        } catch (...) {
          recordStoreFailure("listenToConversations");
        }
      },
      [](const cloud::FirestoreError &error) {
        ErrorHandler::recordError(std::make_exception_ptr(error), {}, u"TalvikAiScreen.listenToConversations"_s);
      });
}

void KesuConversationStore::applyConversations(const QList<AiConversation> &conversations, bool selectFirst) {
  const AiConversation *target = nullptr;
  for (const AiConversation &c : conversations)
    if (c.id == openId) {
      target = &c;
      break;
    }
  // On a first load the open id is newly made and matches nothing, so the first conversation given
  // is opened. When the open one is in the list, it stays open.
  if (!target && selectFirst && !conversations.isEmpty()) target = &conversations.first();
  const bool hasTarget = target != nullptr;
  // While an answer is awaited, the messages on screen and the open id are left alone; the list
  // below is still replaced.
  if (hasTarget && !awaitingAnswer) {
    // A snapshot of the open conversation can be older than what it shows (an answer added since the
    // save it reflects): both are merged, so a message on screen is never taken away by a late copy.
    const QList<AiMessage> messages =
        target->id == openId ? mergeMessages(target->messages, shown.mid(1), kit::Clock::now().addSecs(-keptSeconds))
                             : target->messages;
    openId = target->id;
    shown = withWelcome(messages);
  }
  list = conversations;
  // Emitted once messages, open id and list are all in place, so a slot never reads a half-applied
  // state.
  emit changed();
  kit::detach(persistConversations(), "KesuConversationStore.persist");
  if (hasTarget) emit scrollToBottomRequested();
}

kit::Task<void> KesuConversationStore::persistConversations() {
  kit::Alive alive(this);
  // Numbers this save. If a second starts while the first encodes, the counter reads 2, the first
  // still holds 1 and stops before writing, so an older list cannot land on top of a newer one.
  const quint64 mine = ++persistGeneration;
  // Read before the wait, so the list is written under the account that was signed in when it was
  // copied, even if that changes during the encoding.
  const QString uid = AppCloud::currentUid();
  // Thousands of messages take a while to encode: a worker does it, from a copy of the list as it is now.
  QFuture<QString> encoding = QtConcurrent::run([conversations = list] {
    kit::List all;
    for (const AiConversation &c : conversations) all.push_back(c.toJson());
    return QString::fromUtf8(kit::json::encode(all));
  });
  // This suspends the coroutine instead of blocking the thread; once it resumes the result is
  // ready to take.
  co_await qCoro(encoding).waitForFinished();
  // A newer list started encoding meanwhile: it is the one to keep.
  if (!alive || mine != persistGeneration) co_return;
  auto writing = cache.write(uid, encoding.result());
  co_await writing;
}

// The time is set here whatever the message carried, while an id it already has is kept. The
// screen is told before saving starts, so the message shows without waiting for storage.
void KesuConversationStore::addMessage(const AiMessage &message) {
  AiMessage stamped = message.withCreatedAt(kit::Clock::now());
  if (stamped.id.isEmpty()) stamped.id = AiMessage::newId();
  shown << stamped;
  emit changed();
  kit::detach(saveChatHistory(), "KesuConversationStore.save");
}

void KesuConversationStore::addMessageTo(const QString &conversationId, const AiMessage &message) {
  if (conversationId == openId) {
    addMessage(message);
    return;
  }
  AiMessage stamped = message.withCreatedAt(kit::Clock::now());
  if (stamped.id.isEmpty()) stamped.id = AiMessage::newId();
  // Stays empty when the list does not know the conversation; it is then saved with this message
  // alone, and the cloud merge brings back those stored there.
  QList<AiMessage> messages;
  for (const AiConversation &c : std::as_const(list))
    if (c.id == conversationId) messages = c.messages;
  messages << stamped;
  const std::optional<AiConversation> saved = savedForm(conversationId, messages);
  if (!saved) return;
  putFirst(list, *saved);
  emit changed();
  kit::detach(persistConversations(), "KesuConversationStore.persist");
  const QString uid = AppCloud::currentUid();
  if (!uid.isEmpty()) kit::detach(writeConversation(database(), uid, *saved), "KesuConversationStore.write");
}

kit::Task<void> KesuConversationStore::saveChatHistory() {
  kit::Alive alive(this);
  try {
    // The limit of 120 applies to this copy only; the open conversation keeps its longer list on
    // screen.
    const std::optional<AiConversation> saved = savedForm(openId, shown);
    if (!saved) co_return;
    putFirst(list, *saved);
    auto persisting = persistConversations();
    co_await persisting;
    if (!alive) co_return;
    const QString uid = AppCloud::currentUid();
    if (!uid.isEmpty()) kit::detach(writeConversation(database(), uid, *saved), "KesuConversationStore.write");
  } catch (...) {
    recordStoreFailure("saveChatHistory");
  }
}

// Emits nothing: callers announce the change once their own state is complete.
void KesuConversationStore::resetToWelcome(const QString &id) {
  openId = id;
  shown = {AiMessage::welcome()};
}

void KesuConversationStore::openConversation(const AiConversation &conversation) {
  // Choosing the conversation already open only closes the drawer and scrolls down. Its messages
  // are not reloaded from the argument, which may be older than what is shown.
  if (conversation.id != openId) {
    openId = conversation.id;
    shown = withWelcome(conversation.messages);
    emit composerResetRequested();
    emit changed();
  }
  emit drawerCloseRequested();
  emit scrollToBottomRequested();
}

void KesuConversationStore::startNewChat() {
  // Only the welcome message on screen and no answer awaited means this already is a new chat, so
  // its id is kept.
  if (shown.size() <= 1 && !awaitingAnswer) return;
  resetToWelcome(newConversationId());
  emit composerResetRequested();
  emit changed();
  emit drawerCloseRequested();
}

// The list and the screen change first, then the cache is written, and the cloud removal starts
// last.
kit::Task<void> KesuConversationStore::deleteConversation(QString id) {
  kit::Alive alive(this);
  list.removeIf([&id](const AiConversation &c) { return c.id == id; });
  // The open chat gets a new id, so a message sent next starts another conversation instead of
  // saving the deleted one again.
  if (id == openId) resetToWelcome(newConversationId());
  emit changed();
  auto persisting = persistConversations();
  co_await persisting;
  if (!alive) co_return;
  const QString uid = AppCloud::currentUid();
  if (!uid.isEmpty()) kit::detach(removeThread(database(), uid, id), "KesuConversationStore.remove");
}
