// Changes to messages that exist: edits, recalls, forwards, reactions, stars, poll votes, read marks and
// payment outcomes, and the typing entry of the chat. Each user changes only their own map entries.

#include <QSet>

#include <cmath>

#include "app/chat/chat_service.h"
#include "app/rides/shared_location.h"
#include "app/chat/chat_service_internal.h"
#include "app/common/errors/error_handler.h"
#include "cloud/firestore/field_value.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;
namespace ci = chat_internal;

namespace {

// QString::size counts UTF-16 units, so an emoji outside the basic plane takes two and 500 of them
// fill the limit. The refusal in editMessage spells out 1000 itself, so change both together.
constexpr int editedTextLimit = 1000;
const QString recalledText = u"This message was deleted"_s;

// Edit, recall, star, read and typing times all come from here, which keeps them in one UTC text
// form.
QString changeTimeText() { return kit::isoUtc(kit::Clock::nowUtc()); }


}  // namespace

// Works in two stages: a failure up to the message write reaches the caller, while the chat list
// preview after it is best effort. The text is checked before the first read, so bad input costs
// no round trip.
kit::Task<void> ChatService::editMessage(QString chatId, QString messageId, QString text) const {
  const QString uid = ci::requireUid(u"Sign in again to edit this message."_s);
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) throw kit::UserError(u"A message cannot be empty. Delete it instead."_s);
  if (trimmed.size() > editedTextLimit) throw kit::UserError(u"An edited message can be at most 1000 characters."_s);
  const cloud::DocumentReference ref = ci::messageRef(chatId, messageId);
  auto read = ref.get();
  const cloud::DocumentSnapshot snap = co_await read;
  if (!snap.exists()) throw kit::UserError(u"That message no longer exists."_s);
  const kit::Map stored = snap.data();
  if (stored.value(u"senderId"_s).asString() != uid) throw kit::UserError(u"You can only edit your own messages."_s);
  // A message stored without a type counts as text and stays editable.
  const QString type = stored.value(u"type"_s).isNull() ? u"text"_s : stored.value(u"type"_s).asString();
  // deleteMessage leaves the type as it was, so a recalled text message still passes the type
  // test; only deletedAt stops an edit from putting words back into it.
  if (type != u"text"_s || !stored.value(u"deletedAt"_s).isNull())
    throw kit::UserError(u"Only text messages can be edited."_s);
  // Unchanged text ends here without setting editedAt: "  hi " sent over a stored "hi" writes
  // nothing.
  if (trimmed == stored.value(u"text"_s).asString()) co_return;
  auto write = ref.update({{u"text"_s, trimmed}, {u"editedAt"_s, changeTimeText()}});
  co_await write;

  // The chat list shows the edit when this is the chat's newest message.
  try {
    auto readChat = ci::chatRef(chatId).get();
    const cloud::DocumentSnapshot chat = co_await readChat;
    const QString chatTime = chat.data().value(u"lastMessageTime"_s).asString();
    const QString messageTime = stored.value(u"timestamp"_s).asString();
    // The empty test keeps a chat and a message that both lack a time from counting as a match.
    bool newest = !chatTime.isEmpty() && chatTime == messageTime;
    // Differing times do not prove that the message is old: forwardMessage reads the clock once
    // for the message and again for the chat. The query by serverTime then decides.
    if (!newest && chat.exists()) {
      auto latest = ci::chatRef(chatId)
                        .collection(u"messages"_s)
                        .orderBy(u"serverTime"_s, true)
                        .limit(1)
                        .get();
      const cloud::QuerySnapshot last = co_await latest;
      newest = !last.empty() && last.docs().front().id() == messageId;
    }
    if (newest) {
      // lastMessageTime is left alone, so an edit does not make the chat look newly active.
      auto preview = ci::chatRef(chatId).update({{u"lastMessage"_s, trimmed}});
      co_await preview;
    }
  } catch (...) {
    // The edit is already saved here; letting the error out would report a failed edit to the
    // caller.
    ErrorHandler::recordError(std::current_exception(), {}, u"ChatService.editMessage preview"_s);
  }
}

// A recall keeps the document and overwrites its content. A signed-out caller gets a silent
// return, where editMessage throws.
kit::Task<void> ChatService::deleteMessage(QString chatId, QString messageId) const {
  const QString uid = ci::signedInUid();
  if (uid.isEmpty()) co_return;
  const cloud::DocumentReference ref = ci::messageRef(chatId, messageId);
  auto read = ref.get();
  const cloud::DocumentSnapshot snap = co_await read;
  if (!snap.exists()) throw kit::UserError(u"That message no longer exists."_s);
  // A repeated recall returns without error and keeps the first deletedAt and recalledBy.
  if (!snap.data().value(u"deletedAt"_s).isNull()) co_return;  // a recall is final
  const bool own = snap.data().value(u"senderId"_s).asString() == uid;
  if (!own) {
    // Someone else's message: only an admin of a group may recall it (the rules hold the same line).
    auto readChat = ci::chatRef(chatId).get();
    const cloud::DocumentSnapshot chat = co_await readChat;
    const kit::Map data = chat.data();
    // A missing isGroup is not true, so in such a chat only the sender can recall.
    if (data.value(u"isGroup"_s).optBool() != true || !data.value(u"admins"_s).asStringList().contains(uid))
      throw kit::UserError(u"Only the sender or a group admin can recall this message."_s);
  }
  // One update carries all of this, so no reader sees the replaced text beside the old reactions
  // or position. The empty maps drop the entries of all users at once.
  kit::Map change{{u"text"_s, recalledText},
                  {u"deletedAt"_s, changeTimeText()},
                  {u"reactions"_s, kit::Map{}},
                  {u"starredBy"_s, kit::Map{}},
                  {u"location"_s, cloud::FieldValue::deleteField()}};
  // recalledBy is written only when an admin recalls another user's message.
  if (!own) change.insert(u"recalledBy"_s, uid);
  auto write = ref.update(change);
  co_await write;
}

// chatId is the target chat. The message is written first, then the chat summary, then the
// notifications, so a failed message write leaves no preview of a message that was not saved.
kit::Task<void> ChatService::forwardMessage(QString chatId, MessageModel message) const {
  if (message.type == MessageType::payment || message.deletedAt)
    throw kit::UserError(u"This message cannot be forwarded."_s);
  const QString uid = ci::requireUid();
  auto check = ensureCanSendToChat(chatId);
  co_await check;
  auto choose = identityForChat(chatId, false);
  const SenderIdentity identity = co_await choose;

  // doc() without an argument picks a new id before anything is stored, so the copy can carry its
  // own id.
  const cloud::DocumentReference ref = ci::chatRef(chatId).collection(u"messages"_s).doc();
  MessageModel copy(ref.id(), uid, message.text, kit::Clock::now());
  applyIdentity(copy, identity);
  // Only the fields named here pass to the copy; reactions, stars, poll votes and payment data do
  // not. A new field that should travel must be added by hand.
  copy.type = message.type;
  copy.mediaUrl = message.mediaUrl;
  copy.mediaPath = message.mediaPath;
  copy.mediaContentType = message.mediaContentType;
  copy.mediaSize = message.mediaSize;
  copy.mediaPreviewBase64 = message.mediaPreviewBase64;
  copy.productRef = message.productRef;
  copy.documentRef = message.documentRef;
  copy.shareRef = message.shareRef;
  if (message.type == MessageType::poll) copy.pollOptions = message.pollOptions;
  // When fromMap yields nothing, the copy keeps the source text and gets no position.
  if (message.type == MessageType::location) {
    // A live location goes on as a still picture of its last position.
    if (const std::optional<SharedLocation> shared = SharedLocation::fromMap(message.location)) {
      const SharedLocation forwarded = shared->forwardedCopy();
      copy.location = forwarded.toMap();
      copy.text = forwarded.fallbackText();
    }
  }
  copy.forwarded = true;
  auto write = ref.set(copy.toMap());
  co_await write;

  const QString preview = replyPreviewText(message);
  auto summary = ci::chatRef(chatId).update({{u"lastMessage"_s, preview},
                                         {u"lastMessageTime"_s, kit::isoUtc(kit::Clock::nowUtc())},
                                         {u"lastMessageSenderId"_s, uid}});
  co_await summary;
  // Runs detached, so forwarding completes without waiting for the notifications.
  kit::detach(createMessageNotifications(chatId, copy.id, preview, uid), u"ChatService.forwardMessage"_s);
}

kit::Task<void> ChatService::setReaction(QString chatId, QString messageId, std::optional<QString> emoji) const {
  const QString uid = ci::signedInUid();
  if (uid.isEmpty()) co_return;
  // No value, an empty string and blanks all end up as an empty choice, which removes the
  // reaction.
  const QString chosen = emoji.value_or(QString()).trimmed();
  // The dotted path touches one key of the map, so reactions set by others at the same moment
  // survive. A user has one key, so a second emoji replaces the first.
  auto write = ci::messageRef(chatId, messageId)
                   .update({{u"reactions."_s + uid, chosen.isEmpty() ? cloud::FieldValue::deleteField() : chosen}});
  co_await write;
}

kit::Task<void> ChatService::setStarred(QString chatId, QString messageId, bool starred) const {
  const QString uid = ci::signedInUid();
  if (uid.isEmpty()) co_return;
  // The stored value is the time of starring; starring again renews it.
  auto write = ci::messageRef(chatId, messageId)
                   .update({{u"starredBy."_s + uid, starred ? kit::Value(changeTimeText()) : cloud::FieldValue::deleteField()}});
  co_await write;
}

// The vote is the option's text under the user's id, so each user holds one vote and a new one
// replaces it. The checks use the message passed in and need no read.
kit::Task<void> ChatService::setPollVote(QString chatId, MessageModel message, QString option) const {
  const QString uid = ci::signedInUid();
  if (uid.isEmpty()) co_return;
  if (message.type != MessageType::poll || message.deletedAt) throw kit::UserError(u"This poll is not available."_s);
  if (!message.pollOptions.contains(option)) throw kit::UserError(u"Choose one of the poll options."_s);
  auto write = ci::messageRef(chatId, message.id).update({{u"pollVotes."_s + uid, option}});
  co_await write;
}

kit::Task<void> ChatService::markMessagesRead(QString chatId, QStringList ids) const {
  const QString uid = ci::signedInUid();
  if (uid.isEmpty()) co_return;
  QStringList distinct;
  QSet<QString> seen;
  // Drops empty and repeated ids but keeps the order: a, "", b, a becomes a, b.
  for (const QString &id : ids) {
    if (id.isEmpty() || seen.contains(id)) continue;
    seen.insert(id);
    distinct << id;
  }
  if (distinct.isEmpty()) co_return;
  const QString at = changeTimeText();
  // The batch commits as a unit, with one time for all messages: either every id is marked or none
  // is.
  cloud::WriteBatch batch = ci::chatDatabase().batch();
  // status and readAt are shared, so a later reader overwrites readAt; readBy keeps a time for
  // each reader.
  for (const QString &id : distinct)
    batch.update(ci::messageRef(chatId, id), {{u"status"_s, u"read"_s}, {u"readAt"_s, at}, {u"readBy."_s + uid, at}});
  auto commit = batch.commit();
  co_await commit;
}

// Despite the name it records whichever status is passed, failure included.
kit::Task<void> ChatService::markPaymentRequestFulfilled(QString chatId, MessageModel message, QString reference,
                                                         PaymentStatus status, QString failureReason) const {
  // The id is not used; the call is there to stop a signed-out user.
  ci::requireUid();
  if (message.type != MessageType::payment ||
      (message.paymentKind != PaymentKind::request && message.paymentKind != PaymentKind::split))
    throw kit::UserError(u"This message is not a payment request."_s);
  // The reason is written for every status, so a success after a failed try replaces the old
  // reason with a null string.
  auto write = ci::messageRef(chatId, message.id)
                   .update({{u"paymentStatus"_s, nameOf(status)},
                            {u"paymentReference"_s, reference},
                            {u"paymentFailureReason"_s, status == PaymentStatus::failed ? failureReason : QString()}});
  co_await write;
}

kit::Task<void> ChatService::setTyping(QString chatId, bool typing) const {
  const QString uid = ci::signedInUid();
  if (uid.isEmpty()) co_return;
  // Both paths end inside the user's own entry, so two people typing at once do not overwrite each
  // other.
  auto write = ci::chatRef(chatId).update(
      {{u"typing.%1.isTyping"_s.arg(uid), typing}, {u"typing.%1.updatedAt"_s.arg(uid), changeTimeText()}});
  co_await write;
}
