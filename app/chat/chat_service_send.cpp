// Sending a text, payment or reference message, and what every send shares: the check that a chat may
// receive it, the previews, and the chat's last-message summary.

#include <cmath>
#include <memory>

#include "app/chat/chat_service.h"
#include "app/rides/shared_location.h"
#include "app/chat/chat_service_internal.h"
#include "app/common/text/display_text.h"
#include "app/wallet/wallet_payment_code.h"
#include "cloud/auth/auth.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/text.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
namespace ci = chat_internal;

namespace {

// A slow write stays queued by the database client and completes later; the send does not wait longer.
constexpr auto sendWriteWait = 12s;

// Lets the message write be awaited twice: by the send (with a time-out) and by the late notifications.
kit::Task<void> settleInto(kit::Task<void> write, std::shared_ptr<kit::Completer<void>> outcome) {
  // Either way the outcome ends up in the completer, errors included, so whoever awaits its future
  // sees the failure and this task itself does not throw.
  try {
    co_await std::move(write);
    outcome->complete();
  } catch (...) {
    outcome->completeError(std::current_exception());
  }
}

// True when the write came in time; a time-out is not a failure.
kit::Task<bool> waitAtMost(kit::Task<void> write) {
  // Only the time-out becomes false; any other error of the write passes through to the caller,
  // which sendMessage needs to recognise a refused identity.
  auto limited = kit::withTimeout(std::move(write), std::chrono::milliseconds(sendWriteWait));
  try {
    co_await limited;
  } catch (const kit::TimeoutError &) {
    co_return false;
  }
  co_return true;
}

}  // namespace

// Used when the send stopped waiting before its write finished. Notifications go out only once the
// completer reports success, so a write that fails in the end notifies nobody.
kit::Task<void> ChatService::notifyOnceWritten(std::shared_ptr<kit::Completer<void>> written, QString chatId,
                                               QString messageId, QString summary, QString senderId) {
  // The sender has long had the answer: whatever fails now is dropped.
  try {
    auto landed = written->future();
    co_await landed;
    auto notify = createMessageNotifications(chatId, messageId, summary, senderId);
    co_await notify;
  } catch (...) {
  }
}

// Overwrites all six sender fields each time, so a second attempt in sendMessage keeps nothing of
// the refused identity.
void ChatService::applyIdentity(MessageModel &message, const SenderIdentity &identity) {
  message.senderIdentityType = identity.identityType;
  message.senderDisplayName = identity.businessName;
  message.senderBusinessId = identity.businessId;
  message.senderBusinessVerified = identity.verified;
  message.senderStaffName = identity.staffName;
  message.senderSignature = identity.signature;
}

QString chat_internal::accountDisplayName(const QString &fallback) {
  cloud::Auth *auth = AppCloud::auth();
  // Without an auth service or a signed-in user there is no name to pass on, and the fallback is
  // offered instead.
  const auto user = auth ? auth->currentUser() : std::nullopt;
  return safeDisplayNameOrFallback(user ? std::optional<QString>(user->displayName) : std::nullopt, fallback);
}

QString chat_internal::locationPreviewText(const std::optional<kit::Map> &location) {
  const std::optional<SharedLocation> shared = SharedLocation::fromMap(location);
  return shared ? shared->previewText() : u"Location"_s;
}

// Answers from the cache when the document is there, which saves a round trip but may return an
// older state than the server's. A cache miss, whether thrown or returned as a non-existing
// snapshot, leads to the normal read.
kit::Task<cloud::DocumentSnapshot> ChatService::getFast(cloud::DocumentReference ref) {
  try {
    auto cached = ref.get(cloud::Source::cache);
    cloud::DocumentSnapshot snap = co_await cached;
    if (snap.exists()) co_return snap;
  } catch (...) {
    // Not in the cache: the server answers below.
  }
  auto read = ref.get();
  cloud::DocumentSnapshot fresh = co_await read;
  co_return fresh;
}

namespace {
// A pasted payment code previews as what it is, never as its JSON.
bool isPaymentCodeText(const QString &text) {
  const QString t = text.trimmed();
  // The brace test comes first, so ordinary text is never handed to the two payload parsers.
  return t.startsWith(u'{') && (wallet_code::parseInvoicePayload(t) || wallet_code::parsePayload(t));
}
}  // namespace

// Builds the chat list's summary line. It counts graphemes, so an emoji made of several code
// points is not split: 140 stay as they are, 141 become the first 140 plus three dots.
QString ChatService::lastMessagePreview(const QString &text) {
  if (isPaymentCodeText(text)) return u"Payment code"_s;
  if (kit::text::graphemeCount(text) <= 140) return text;
  return kit::text::takeGraphemes(text, 140) + u"..."_s;
}

// Shared by quoted replies and by reports. Media get a fixed label, documents and polls a label
// plus their full text, and only text and receipt messages reach the shortening at the end.
QString ChatService::replyPreviewText(const MessageModel &message) {
  switch (message.type) {
    case MessageType::image: return u"Photo"_s;
    case MessageType::video: return u"Video"_s;
    case MessageType::audio: return u"Voice note"_s;
    case MessageType::document: return u"Document: "_s + message.text;
    case MessageType::poll: return u"Poll: "_s + message.text;
    case MessageType::location: return ci::locationPreviewText(message.location);
    case MessageType::payment:
      if (message.paymentKind == PaymentKind::split) return u"Split bill"_s;
      if (message.paymentKind == PaymentKind::request) return u"Payment request"_s;
      return u"Payment"_s;
    case MessageType::text:
    case MessageType::receipt: break;
  }
  const QString trimmed = message.text.trimmed();
  if (isPaymentCodeText(trimmed)) return u"Payment code"_s;
  // Here the length is in UTF-16 units, unlike lastMessagePreview: 120 pass unchanged, while 121
  // are cut at 117 to make room for the dots.
  return trimmed.size() > 120 ? cutText(trimmed, 117, u"..."_s) : trimmed;
}

// Returns quietly when sending is allowed and throws a UserError with the reason otherwise. Its
// reads go through getFast, so a block made very recently on another device may not be seen yet.
kit::Task<void> ChatService::ensureCanSendToChat(QString chatId) const {
  const QString uid = ci::requireUid();
  auto readChat = getFast(ci::chatRef(chatId));
  const cloud::DocumentSnapshot chat = co_await readChat;
  if (!chat.exists()) throw kit::UserError(u"Chat not found."_s);
  const kit::Map data = chat.data();
  // Block lists apply to private chats only; a group passes as soon as it is known to exist.
  if (data.value(u"isGroup"_s).optBool() == true) co_return;
  QString other;
  // The first participant who is not the user is taken as the other side. A list holding only the
  // user leaves it empty and the chat counts as unavailable.
  for (const QString &p : data.value(u"participants"_s).asStringList()) {
    if (p != uid) {
      other = p;
      break;
    }
  }
  if (other.isEmpty()) throw kit::UserError(u"Private chat is unavailable."_s);
  // Both directions are checked, the user's own list first, because the two cases need different
  // sentences.
  auto readOwn = getFast(ci::chatDatabase().collection(u"users"_s).doc(uid));
  const cloud::DocumentSnapshot own = co_await readOwn;
  if (own.data().value(u"blockedUserIds"_s).asStringList().contains(other))
    throw kit::UserError(u"Unblock this user before starting a chat."_s);
  auto readOther = getFast(ci::chatDatabase().collection(u"users"_s).doc(other));
  const cloud::DocumentSnapshot them = co_await readOther;
  if (them.data().value(u"blockedUserIds"_s).asStringList().contains(uid))
    throw kit::UserError(u"This user is not available for private chat."_s);
}

// Checks the chat, picks the sender identity, writes the message, updates the chat's summary and
// then starts notifications. The message comes back even when the write is still queued after the
// time-out, so a returned message is not proof that the server has it.
kit::Task<MessageModel> ChatService::sendMessage(QString chatId, QString text, SendMessageOptions options) const {
  const QString uid = ci::requireUid();
  auto check = ensureCanSendToChat(chatId);
  co_await check;
  auto choose = identityForChat(chatId, options.sendAsBusiness);
  SenderIdentity identity = co_await choose;

  // The id is made on the device before anything is written. A second attempt therefore sets the
  // same document and cannot leave a duplicate.
  const cloud::DocumentReference ref = ci::chatRef(chatId).collection(u"messages"_s).doc();
  const QDateTime now = kit::Clock::now();
  MessageModel message(ref.id(), uid, text, now);
  message.type = options.type;
  message.status = MessageStatus::sent;
  message.amount = options.amount;
  // Payment details are copied only for payment messages, and one given without a status starts as
  // pending.
  if (options.type == MessageType::payment) {
    message.paymentStatus = options.paymentStatus.value_or(PaymentStatus::pending);
    message.paymentKind = options.paymentKind;
    message.paymentTotalAmount = options.paymentTotalAmount;
    message.paymentSplitCount = options.paymentSplitCount;
    message.paymentReference = options.paymentReference;
    message.paymentNote = options.paymentNote;
    message.paymentSharesKobo = options.paymentSharesKobo;
  }
  message.productRef = options.productRef;
  message.documentRef = options.documentRef;
  message.shareRef = options.shareRef;
  // The quote is stored as a copy of the preview, so the reply can be shown without loading the
  // original message.
  if (options.replyTo) {
    message.replyToMessageId = options.replyTo->id;
    message.replyToSenderId = options.replyTo->senderId;
    message.replyToText = replyPreviewText(*options.replyTo);
    message.replyToType = options.replyTo->type;
  }
  // Counted from the same instant as the message's timestamp: a count of 60000 milliseconds
  // expires exactly one minute after it.
  if (options.disappearAfter) message.expiresAt = now.addMSecs(options.disappearAfter->count());

  std::shared_ptr<kit::Completer<void>> written;
  bool writtenInTime = false;
  // Runs at most twice. A write that lands or times out leaves through the break, and only a
  // denied business identity on the first attempt comes round again.
  for (int attempt = 0;; ++attempt) {
    applyIdentity(message, identity);
    // Each attempt needs a completer of its own, because the previous one already holds the
    // refused write's error.
    written = std::make_shared<kit::Completer<void>>();
    settleInto(ref.set(message.toMap()), written);
    auto waitWrite = waitAtMost(written->future());
    bool staleIdentity = false;
    try {
      writtenInTime = co_await waitWrite;
    } catch (const cloud::FirestoreError &e) {
      // A business identity kept from an earlier send no longer matches the business (renamed, or the
      // writer left its team): the server refuses it, so ask again once.
      if (attempt > 0 || identity.identityType != u"business"_s || e.code() != u"permission-denied"_s) throw;
      // Only noted here, since C++ does not allow co_await inside a catch handler; the new
      // identity is fetched after it.
      staleIdentity = true;
    }
    if (!staleIdentity) break;
    // Must come before the new lookup, which could otherwise return the same remembered identity
    // and have the second write refused too.
    forgetBusinessIdentity(uid, identity.businessId);
    auto again = identityForChat(chatId, options.sendAsBusiness);
    identity = co_await again;
  }

  // Written after the message, so a refused message does not become the chat's last one. This wait
  // is limited as well, and a time-out here is ignored.
  auto summary = ci::chatRef(chatId).update({{u"lastMessage"_s, lastMessagePreview(text)},
                                         {u"lastMessageTime"_s, kit::isoUtc(kit::Clock::nowUtc())},
                                         {u"lastMessageSenderId"_s, uid}});
  auto waitSummary = waitAtMost(std::move(summary));
  co_await waitSummary;

  // A confirmed write can notify at once, detached so the sender does not wait for it. Otherwise
  // notifyOnceWritten takes a share of the completer and waits for the queued write.
  if (writtenInTime) {
    kit::detach(createMessageNotifications(chatId, message.id, text, uid), u"ChatService.sendMessage"_s);
  } else {
    notifyOnceWritten(written, chatId, message.id, text, uid);
  }
  co_return message;
}

