/*
 * Converts chat messages between stored maps and MessageModel, and answers questions about
 * payments, expiry, receipts and layout from the fields. fromMap() reads through small helpers:
 * the strict ones throw on a wrong type, the loose ones take any value as text, and the map ones
 * treat a wrong type as absent. toMap() writes the message back, leaving out optional fields that
 * are unset. Enums travel as names, and times are read either as store timestamps or as ISO text.
 */
#include "app/chat/message_model.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "cloud/firestore/field_value.h"
#include "kit/clock.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace {

// A name's position is its enum value, because the lookups below cast between the two. Reordering
// an array, or adding a name out of step with its enum, would change the meaning of messages
// already stored.
constexpr std::array messageTypeNames{u"text", u"payment", u"image", u"video", u"audio",
                                      u"poll", u"document", u"receipt", u"location"};
constexpr std::array messageStatusNames{u"sent", u"delivered", u"read"};
constexpr std::array paymentStatusNames{u"pending", u"completed", u"failed"};
constexpr std::array paymentKindNames{u"transfer", u"request", u"split"};

// An unknown name falls back to the first entry instead of failing, so a message type this build
// does not know is read as text, and an unknown status as sent.
template <class E, std::size_t N>
E enumFromName(const std::array<const char16_t *, N> &names, const QString &name) {
  for (std::size_t i = 0; i < N; ++i)
    if (name == QStringView(names[i])) return E(i);
  return E(0);
}

// The index is not checked, so each enum value needs an entry in its array.
template <std::size_t N>
QString enumName(const std::array<const char16_t *, N> &names, int index) {
  return QString::fromUtf16(names[std::size_t(index)]);
}

[[noreturn]] void unreadable(const QString &key) {
  throw kit::FormatError(u"Message key %1 holds a value of the wrong type"_s.arg(key));
}

// A stored null counts as not set, the same rule the strict readers follow.
bool present(const kit::Map &map, const QString &key) { return !map.value(key).isNull(); }

// Keys that must hold text when set.
std::optional<QString> strictText(const kit::Map &map, const QString &key) {
  const kit::Value &v = map.value(key);
  if (v.isNull()) return std::nullopt;
  // The exception leaves fromMap() as well, so one wrongly typed strict key makes the whole
  // message unreadable rather than half filled.
  if (!v.isString()) unreadable(key);
  return v.toString();
}

// Keys that take any value as text.
QString looseText(const kit::Map &map, const QString &key) { return map.value(key).asString(); }

std::optional<QString> looseOptionalText(const kit::Map &map, const QString &key) {
  if (!present(map, key)) return std::nullopt;
  return map.value(key).asString();
}

std::optional<double> strictReal(const kit::Map &map, const QString &key) {
  const kit::Value &v = map.value(key);
  if (v.isNull()) return std::nullopt;
  if (!v.isNumber()) unreadable(key);
  return v.toDouble();
}

// Whole numbers; a fraction is dropped.
std::optional<qint64> strictInteger(const kit::Map &map, const QString &key) {
  const kit::Value &v = map.value(key);
  if (v.isNull()) return std::nullopt;
  if (v.isInt()) return v.toInt();
  // The limit sits just under the largest qint64, about 9.22e18, since casting a double beyond the
  // range is undefined. NaN and infinity are refused too, while 1920.7 passes and becomes 1920.
  if (!v.isDouble() || !std::isfinite(v.toDouble()) || std::fabs(v.toDouble()) > 9.2e18) unreadable(key);
  return qint64(std::trunc(v.toDouble()));
}

std::optional<kit::Map> mapOrNone(const kit::Map &map, const QString &key) {
  const kit::Value &v = map.value(key);
  // Unlike the strict readers, a value of another type is treated as absent and does not throw.
  if (!v.isMap()) return std::nullopt;
  return v.toMap();
}

kit::Map textMap(const kit::Map &map, const QString &key) {
  kit::Map out;
  const kit::Value &v = map.value(key);
  if (!v.isMap()) return out;
  // Values are turned into text one by one, so a non-text entry does not make the message
  // unreadable.
  for (const auto &entry : v.toMap()) out.insert(entry.key, entry.value.asString());
  return out;
}

// These overloads test whether the optional is set, not what it holds: an empty text or a zero
// that was set is still written.
void putWhenSet(kit::Map &out, const QString &key, const std::optional<QString> &v) {
  if (v) out.insert(key, *v);
}
void putWhenSet(kit::Map &out, const QString &key, const std::optional<qint64> &v) {
  if (v) out.insert(key, *v);
}
void putWhenSet(kit::Map &out, const QString &key, const std::optional<double> &v) {
  if (v) out.insert(key, *v);
}
void putWhenSet(kit::Map &out, const QString &key, const std::optional<kit::Map> &v) {
  if (v) out.insert(key, *v);
}

}  // namespace

QString nameOf(MessageType value) { return enumName(messageTypeNames, int(value)); }
QString nameOf(MessageStatus value) { return enumName(messageStatusNames, int(value)); }
QString nameOf(PaymentStatus value) { return enumName(paymentStatusNames, int(value)); }
QString nameOf(PaymentKind value) { return enumName(paymentKindNames, int(value)); }

MessageType messageTypeFromName(const QString &name) { return enumFromName<MessageType>(messageTypeNames, name); }
MessageStatus messageStatusFromName(const QString &name) {
  return enumFromName<MessageStatus>(messageStatusNames, name);
}
PaymentStatus paymentStatusFromName(const QString &name) {
  return enumFromName<PaymentStatus>(paymentStatusNames, name);
}
PaymentKind paymentKindFromName(const QString &name) { return enumFromName<PaymentKind>(paymentKindNames, name); }

QDebug operator<<(QDebug d, MessageType value) { return d.noquote() << ("MessageType." + nameOf(value)); }
QDebug operator<<(QDebug d, MessageStatus value) { return d.noquote() << ("MessageStatus." + nameOf(value)); }
QDebug operator<<(QDebug d, PaymentStatus value) { return d.noquote() << ("PaymentStatus." + nameOf(value)); }
QDebug operator<<(QDebug d, PaymentKind value) { return d.noquote() << ("PaymentKind." + nameOf(value)); }

// Text that is not a valid ISO time yields the current time, never an invalid one. Callers with an
// optional time must therefore test for the key first, or a message without editedAt would look
// edited just now.
QDateTime messageTimeFrom(const kit::Value &value) {
  if (value.isTimestamp()) return value.toTimestamp().toDateTime();
  const auto parsed = kit::parseIso(value.asString());
  return parsed ? parsed->toLocalTime() : kit::Clock::now();
}

// The id comes from the caller, as the map does not carry it. Strict keys can throw
// kit::FormatError, so callers must be ready for a message that cannot be read.
MessageModel MessageModel::fromMap(const QString &id, const kit::Map &map) {
  MessageModel m;
  m.id = id;
  m.senderId = strictText(map, u"senderId"_s).value_or(QString());
  // The default applies only when the key is absent or null; an empty text that was stored stays
  // empty.
  m.senderIdentityType = present(map, u"senderIdentityType"_s) ? looseText(map, u"senderIdentityType"_s) : u"user"_s;
  m.senderDisplayName = looseText(map, u"senderDisplayName"_s);
  m.senderBusinessId = looseText(map, u"senderBusinessId"_s);
  // An unset optional does not equal true, so a missing flag reads as not verified.
  m.senderBusinessVerified = map.value(u"senderBusinessVerified"_s).optBool() == true;
  m.senderStaffName = looseText(map, u"senderStaffName"_s);
  m.senderSignature = mapOrNone(map, u"senderSignature"_s);
  m.text = strictText(map, u"text"_s).value_or(QString());
  // The server's time wins over the sender's clock. While serverTime is absent or null, the
  // sender's timestamp is used, and with neither the message gets the current time.
  m.timestamp = messageTimeFrom(present(map, u"serverTime"_s) ? map.value(u"serverTime"_s) : map.value(u"timestamp"_s));
  m.type = messageTypeFromName(map.value(u"type"_s).asString());
  m.status = messageStatusFromName(map.value(u"status"_s).asString());
  m.amount = strictReal(map, u"amount"_s);
  // The presence test keeps an ordinary message without a payment status; without it the name
  // lookup would fall back to pending. paymentKind and replyToType are guarded for the same
  // reason.
  if (present(map, u"paymentStatus"_s)) m.paymentStatus = paymentStatusFromName(map.value(u"paymentStatus"_s).asString());
  m.paymentFailureReason = looseText(map, u"paymentFailureReason"_s);
  if (present(map, u"paymentKind"_s)) m.paymentKind = paymentKindFromName(map.value(u"paymentKind"_s).asString());
  m.paymentTotalAmount = strictReal(map, u"paymentTotalAmount"_s);
  m.paymentSplitCount = strictInteger(map, u"paymentSplitCount"_s);
  m.paymentReference = strictText(map, u"paymentReference"_s);
  m.paymentNote = strictText(map, u"paymentNote"_s);
  m.paymentSharesKobo = mapOrNone(map, u"paymentSharesKobo"_s);
  m.paymentPaidBy = mapOrNone(map, u"paymentPaidBy"_s);
  m.paymentFailures = mapOrNone(map, u"paymentFailures"_s);
  m.productRef = mapOrNone(map, u"productRef"_s);
  m.documentRef = mapOrNone(map, u"documentRef"_s);
  m.shareRef = mapOrNone(map, u"shareRef"_s);
  m.linkPreview = mapOrNone(map, u"linkPreview"_s);
  m.receiptReference = looseOptionalText(map, u"receiptReference"_s);
  m.receiptText = looseOptionalText(map, u"receiptText"_s);
  m.receiptToken = looseOptionalText(map, u"receiptToken"_s);
  m.location = mapOrNone(map, u"location"_s);
  m.mediaUrl = strictText(map, u"mediaUrl"_s);
  m.mediaPath = strictText(map, u"mediaPath"_s);
  m.mediaContentType = strictText(map, u"mediaContentType"_s);
  m.mediaSize = strictInteger(map, u"mediaSize"_s);
  m.mediaPreviewBase64 = strictText(map, u"mediaPreviewBase64"_s);
  m.mediaWidth = strictInteger(map, u"mediaWidth"_s);
  m.mediaHeight = strictInteger(map, u"mediaHeight"_s);
  m.mediaDurationMs = strictInteger(map, u"mediaDurationMs"_s);
  m.mediaThumbUrl = looseOptionalText(map, u"mediaThumbUrl"_s);
  m.mediaThumbPath = looseOptionalText(map, u"mediaThumbPath"_s);
  m.caption = looseText(map, u"caption"_s);
  m.clientId = looseOptionalText(map, u"clientId"_s);
  m.reactions = textMap(map, u"reactions"_s);
  m.starredBy = textMap(map, u"starredBy"_s);
  m.replyToMessageId = strictText(map, u"replyToMessageId"_s);
  m.replyToSenderId = strictText(map, u"replyToSenderId"_s);
  m.replyToText = strictText(map, u"replyToText"_s);
  if (present(map, u"replyToType"_s)) m.replyToType = messageTypeFromName(map.value(u"replyToType"_s).asString());
  const kit::Value &options = map.value(u"pollOptions"_s);
  // Anything but a list leaves the poll without options, and list entries that are not text are
  // converted.
  if (options.isList())
    for (const kit::Value &option : options.toList()) m.pollOptions << option.asString();
  m.pollVotes = textMap(map, u"pollVotes"_s);
  if (present(map, u"editedAt"_s)) m.editedAt = messageTimeFrom(map.value(u"editedAt"_s));
  if (present(map, u"deletedAt"_s)) m.deletedAt = messageTimeFrom(map.value(u"deletedAt"_s));
  m.forwarded = map.value(u"forwarded"_s).optBool() == true;
  if (present(map, u"expiresAt"_s)) m.expiresAt = messageTimeFrom(map.value(u"expiresAt"_s));
  return m;
}

// This is not an exact mirror of fromMap(): paymentPaidBy, paymentFailures, linkPreview and the
// receipt fields are read there but not written here, and neither are the id and the pending flag.
// serverTime is written as a marker that the server replaces with its own time, so each write of
// this map stamps it anew.
kit::Map MessageModel::toMap() const {
  kit::Map out{
      {u"senderId"_s, senderId},
      {u"senderIdentityType"_s, senderIdentityType},
      {u"senderDisplayName"_s, senderDisplayName},
      {u"senderBusinessId"_s, senderBusinessId},
      {u"senderBusinessVerified"_s, senderBusinessVerified},
      {u"text"_s, text},
      {u"timestamp"_s, kit::isoUtc(timestamp)},
      {u"serverTime"_s, cloud::FieldValue::serverTimestamp()},
      {u"type"_s, nameOf(type)},
      {u"status"_s, nameOf(status)},
      {u"reactions"_s, reactions},
      {u"starredBy"_s, starredBy},
  };
  // Plain texts, lists and maps have no unset state, so being empty stands for it and the key is
  // left out.
  if (!senderStaffName.isEmpty()) out.insert(u"senderStaffName"_s, senderStaffName);
  if (senderSignature && !senderSignature->isEmpty()) out.insert(u"senderSignature"_s, *senderSignature);
  if (!paymentFailureReason.isEmpty()) out.insert(u"paymentFailureReason"_s, paymentFailureReason);
  if (!caption.isEmpty()) out.insert(u"caption"_s, caption);
  if (!pollOptions.isEmpty()) out.insert(u"pollOptions"_s, pollOptions);
  if (!pollVotes.isEmpty()) out.insert(u"pollVotes"_s, pollVotes);
  // Written as a store timestamp, which counts microseconds: 1500 ms becomes 1500000. The edit and
  // delete times below go out as ISO text instead, and messageTimeFrom() reads both forms.
  if (expiresAt) out.insert(u"expiresAt"_s, kit::Timestamp::fromMicros(expiresAt->toMSecsSinceEpoch() * 1000));
  putWhenSet(out, u"amount"_s, amount);
  if (paymentStatus) out.insert(u"paymentStatus"_s, nameOf(*paymentStatus));
  if (paymentKind) out.insert(u"paymentKind"_s, nameOf(*paymentKind));
  putWhenSet(out, u"paymentTotalAmount"_s, paymentTotalAmount);
  putWhenSet(out, u"paymentSplitCount"_s, paymentSplitCount);
  putWhenSet(out, u"paymentReference"_s, paymentReference);
  putWhenSet(out, u"paymentNote"_s, paymentNote);
  putWhenSet(out, u"paymentSharesKobo"_s, paymentSharesKobo);
  putWhenSet(out, u"productRef"_s, productRef);
  putWhenSet(out, u"documentRef"_s, documentRef);
  putWhenSet(out, u"shareRef"_s, shareRef);
  putWhenSet(out, u"location"_s, location);
  putWhenSet(out, u"mediaUrl"_s, mediaUrl);
  putWhenSet(out, u"mediaPath"_s, mediaPath);
  putWhenSet(out, u"mediaContentType"_s, mediaContentType);
  putWhenSet(out, u"mediaSize"_s, mediaSize);
  putWhenSet(out, u"mediaPreviewBase64"_s, mediaPreviewBase64);
  putWhenSet(out, u"mediaWidth"_s, mediaWidth);
  putWhenSet(out, u"mediaHeight"_s, mediaHeight);
  putWhenSet(out, u"mediaDurationMs"_s, mediaDurationMs);
  putWhenSet(out, u"mediaThumbUrl"_s, mediaThumbUrl);
  putWhenSet(out, u"mediaThumbPath"_s, mediaThumbPath);
  putWhenSet(out, u"clientId"_s, clientId);
  putWhenSet(out, u"replyToMessageId"_s, replyToMessageId);
  putWhenSet(out, u"replyToSenderId"_s, replyToSenderId);
  putWhenSet(out, u"replyToText"_s, replyToText);
  if (replyToType) out.insert(u"replyToType"_s, nameOf(*replyToType));
  if (editedAt) out.insert(u"editedAt"_s, kit::isoUtc(*editedAt));
  if (deletedAt) out.insert(u"deletedAt"_s, kit::isoUtc(*deletedAt));
  // Written only when true; fromMap() reads the missing key as false.
  if (forwarded) out.insert(u"forwarded"_s, true);
  // A value given as null (a caller's map entry, say) is not written at all.
  for (const QString &key : out.keys())
    if (out.value(key).isNull()) out.remove(key);
  return out;
}

// The message itself is never changed; the caller gets a copy that differs at most in the flag.
MessageModel MessageModel::withPendingWrite(bool pending) const {
  if (isPendingWrite == pending) return *this;
  MessageModel copy = *this;
  copy.isPendingWrite = pending;
  return copy;
}

// Gives what this user still has to pay, in kobo. Nothing is owed on other message types, by the
// sender, or by someone already listed in paymentPaidBy, whatever value is stored under their id.
std::optional<qint64> MessageModel::owedKoboBy(const QString &uid) const {
  if (type != MessageType::payment || uid.isEmpty() || uid == senderId) return std::nullopt;
  if (paymentPaidBy && paymentPaidBy->contains(uid)) return std::nullopt;
  // A payment without a kind counts as a transfer, for which the check further down returns
  // nothing owed.
  const PaymentKind kind = paymentKind.value_or(PaymentKind::transfer);
  if (kind == PaymentKind::request) {
    // Written as a negated comparison so that NaN is refused along with zero and negative amounts.
    if (!amount || !(*amount > 0)) return std::nullopt;
    // Rounding matters because decimal amounts are inexact in binary: 19.99 times 100 comes out
    // just under 1999, and plain truncation would ask for 1998.
    return std::llround(*amount * 100);
  }
  if (kind != PaymentKind::split || !paymentSharesKobo) return std::nullopt;
  const kit::Value &share = paymentSharesKobo->value(uid);
  // A share must be stored as a whole number above zero. A missing entry, a text or a fraction
  // means nothing is owed, not an error.
  if (!share.isInt() || share.toInt() <= 0) return std::nullopt;
  return share.toInt();
}

// The result can be set yet empty, when a payment failed without a stored reason, so callers
// should test the optional and not the text. Someone who has paid gets no failure, even if an
// earlier attempt is still recorded.
std::optional<QString> MessageModel::paymentFailureFor(const QString &uid) const {
  if (uid.isEmpty() || (paymentPaidBy && paymentPaidBy->contains(uid))) return std::nullopt;
  // The user's own entry comes before the message's overall outcome, and it is the only source of
  // a failure for a split, where one payer's trouble must not be shown to the others.
  if (paymentFailures && paymentFailures->contains(uid)) return paymentFailures->value(uid).asString().trimmed();
  // A request has one payer: the message's own outcome is theirs.
  if (paymentKind != PaymentKind::split && paymentStatus == PaymentStatus::failed) return paymentFailureReason.trimmed();
  return std::nullopt;
}

// The exact moment of expiry already counts as expired, and a message without expiresAt never
// expires.
bool MessageModel::isExpired() const { return expiresAt && *expiresAt <= kit::Clock::now(); }

bool MessageModel::isReceipt() const {
  // A message of another type also counts once it carries a receipt reference that is not empty.
  return type == MessageType::receipt || (receiptReference && !receiptReference->isEmpty());
}

std::optional<double> MessageModel::mediaAspectRatio() const {
  const qint64 w = mediaWidth.value_or(0);
  const qint64 h = mediaHeight.value_or(0);
  // Missing, zero and negative sizes give no ratio, which also rules out dividing by zero.
  if (w < 1 || h < 1) return std::nullopt;
  // The limits keep extreme pictures to a usable shape: 4000x1000 would be 4 and becomes 1.9,
  // 1000x4000 would be 0.25 and becomes 0.55, while 1500x1000 stays at 1.5.
  return std::clamp(double(w) / double(h), 0.55, 1.9);
}

bool MessageModel::isBusinessSender() const {
  // All three conditions must hold: an unverified business, or one whose display name is only
  // spaces, is not treated as a business sender.
  return senderIdentityType == u"business"_s && senderBusinessVerified && !senderDisplayName.trimmed().isEmpty();
}
