// The notification requests of a new message: one notifications document per participant who should
// hear of it, written in one batch; the backend turns them into pushes.

#include "app/chat/chat_service.h"
#include "app/chat/chat_service_internal.h"
#include "cloud/firestore/field_value.h"
#include "kit/clock.h"
#include "kit/text.h"

using namespace Qt::StringLiterals;
namespace ci = chat_internal;

namespace {

constexpr int usersPerQuery = 30;

// Length is counted in graphemes, so a cut never splits an emoji or an accented letter: 140 pass
// unchanged, 141 become the first 140 plus three dots.
QString notificationBody(const QString &summary) {
  if (summary.isEmpty()) return u"New message"_s;
  if (kit::text::graphemeCount(summary) > 140) return kit::text::takeGraphemes(summary, 140) + u"..."_s;
  return summary;
}

}  // namespace

// Runs detached from the send, so its arguments are taken by value and live in the coroutine for
// as long as it needs them.
kit::Task<void> ChatService::createMessageNotifications(QString chatId, QString messageId, QString summary,
                                                        QString senderId) {
  // The database is looked up after every wait: the cloud may be gone by then (signed out, closed).
  auto readChat = ci::chatRef(chatId).get();
  const cloud::DocumentSnapshot chatSnap = co_await readChat;
  const kit::Map chat = chatSnap.data();
  QStringList candidates;
  for (const QString &p : chat.value(u"participants"_s).asStringList())
    if (p != senderId) candidates << p;
  // A chat that holds nobody but the sender ends here, before the sender and the users are read.
  if (candidates.isEmpty()) co_return;

  // The temporary ChatService is gone once this statement ends, while getUser may still be
  // waiting; this holds only as long as getUser uses no members of its object.
  auto readSender = ChatService().getUser(senderId);
  const std::optional<UserModel> sender = co_await readSender;
  const QString senderName =
      safeDisplayNameOrFallback(sender ? std::optional<QString>(sender->displayName) : std::nullopt, u"Someone"_s);

  QHash<QString, kit::Map> users;
  for (qsizetype from = 0; from < candidates.size(); from += usersPerQuery) {
    kit::List slice;
    for (const QString &uid : candidates.mid(from, usersPerQuery)) slice.push_back(uid);
    auto query = ci::chatDatabase().collection(u"users"_s).whereIn(cloud::FieldPath::documentId(), slice).get();
    const cloud::QuerySnapshot found = co_await query;
    for (const auto &doc : found.docs()) users.insert(doc.id(), doc.data());
  }

  const bool isGroup = chat.value(u"isGroup"_s).optBool() == true;
  // A direct chat is titled with the sender's name, a group with its own name or the fixed
  // fallback.
  QString title = senderName;
  if (isGroup) title = chat.value(u"groupName"_s).isNull() ? u"Talvik"_s : chat.value(u"groupName"_s).asString();
  const QString body = notificationBody(summary);
  const QString createdAt = kit::isoUtc(kit::Clock::nowUtc());
  cloud::Firestore &db = ci::chatDatabase();
  cloud::WriteBatch batch = db.batch();
  for (const QString &uid : candidates) {
    const auto user = users.constFind(uid);
    // A participant whose user document was not found gets no notification.
    if (user == users.constEnd()) continue;
    // Only a stored false turns notifications off; a missing setting counts as on. Muting works
    // the other way round: only a stored true for this chat silences it, and only in groups.
    if (user->value(u"notificationsEnabled"_s).optBool() == false) continue;
    if (isGroup && user->value(u"mutedGroupChats"_s)[chatId].optBool() == true) continue;
    batch.set(db.collection(u"notifications"_s).doc(),
              {{u"to"_s, uid}, {u"from"_s, senderId}, {u"chatId"_s, chatId}, {u"messageId"_s, messageId},
               {u"title"_s, title}, {u"body"_s, body}, {u"type"_s, u"chat_message"_s}, {u"createdAt"_s, createdAt},
               {u"sent"_s, false}});
  }
  auto commit = batch.commit();
  co_await commit;
}
