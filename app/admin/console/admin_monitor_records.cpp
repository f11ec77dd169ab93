/*
 * Turns stored documents and the messaging report's map into plain structs with fixed field types;
 * the readers keep no state between calls. Messages and payments are read with their full document
 * path, from which both their own id and the chat's id are cut, while audit entries, calls and
 * notifications come with a bare id. The admin_records helpers convert single fields, and
 * adminValueText gives the text of a value whose type isn't known beforehand, on which the audit
 * search and the message flags rest. The report reader builds its lists through the stat and
 * failure readers.
 */
#include "app/admin/console/admin_monitor_records.h"

#include <QStringList>

#include "app/admin/admin_records.h"
#include "kit/errors.h"
#include "kit/json.h"

using namespace Qt::StringLiterals;
using namespace admin_records;

// Works by recursion, so a list inside a list reads as one flat run: [1, [2, 3]] gives "1, 2, 3".
// A null item still takes its place, as in "1, , 3" for [1, null, 3]. Maps are written as JSON.
QString adminValueText(const kit::Value &v) {
  if (v.isNull()) return {};
  if (v.isList()) {
    QStringList parts;
    for (const kit::Value &item : v.toList()) parts << adminValueText(item);
    return parts.join(u", "_s);
  }
  if (v.isMap()) return QString::fromUtf8(kit::json::encode(v));
  if (v.isBool()) return v.toBool() ? u"true"_s : u"false"_s;
  if (v.isInt()) return QString::number(v.toInt());
  // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 reads "0.3", not
  // "0.30000000000000004". Whole numbers have already returned above and keep all their digits.
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
  return v.asString();
}

namespace {

// Tests the text, not the truth of the value: null, "" and an empty list count as absent, while 0
// and false read as "0" and "false" and count as present.
bool hasText(const kit::Map &m, const QString &key) { return !adminValueText(m.value(key)).isEmpty(); }

// "chats/{chatId}/messages/{id}": the chat's id; empty for a collection at the root.
QString chatIdOf(const QString &path) {
  const QStringList parts = path.split(u'/');
  // Counts from the end: "chats/c1/messages/m1" has four parts, so index 4 - 3 = 1 gives "c1".
  // "messages/m1" has only two and gives an empty id.
  return parts.size() >= 4 ? parts.at(parts.size() - 3) : QString();
}

QString lastSegment(const QString &path) { return path.section(u'/', -1); }

// Keeps "not measured" apart from a measured zero, which whole() alone would not show.
std::optional<qint64> optionalWhole(const kit::Map &m, const QString &key) {
  if (m.value(key).isNull()) return std::nullopt;
  return whole(m, key);
}

}  // namespace

AdminAuditRecord AdminAuditRecord::fromDoc(const QString &id, const kit::Map &d) {
  // The values fill the struct by position, and nearly all are strings, so reordering the fields
  // in the header would compile and silently swap them.
  return {id, admin_records::text(d, u"adminId"_s), admin_records::text(d, u"action"_s), admin_records::text(d, u"targetType"_s), admin_records::text(d, u"targetId"_s),
          admin_records::text(d, u"createdAt"_s), admin_records::text(d, u"summary"_s), mapOf(d, u"metadata"_s)};
}

// Takes the metadata's values but not its keys, and leaves createdAt out. The result is
// lower-cased, so a query must be lower-cased too before it is compared.
QString AdminAuditRecord::searchableText() const {
  QStringList values;
  for (const auto &e : metadata) values << adminValueText(e.value);
  return QStringList{id, adminId, action, targetType, targetId, summary, values.join(u' ')}.join(u' ').toLower();
}

AdminMessageRecord AdminMessageRecord::fromDoc(const QString &path, const kit::Map &d) {
  AdminMessageRecord r;
  r.id = lastSegment(path);
  r.chatId = chatIdOf(path);
  r.senderId = admin_records::text(d, u"senderId"_s);
  r.text = admin_records::text(d, u"text"_s);
  r.timestamp = admin_records::text(d, u"timestamp"_s);
  r.type = admin_records::text(d, u"type"_s, u"text"_s);
  r.status = admin_records::text(d, u"status"_s, u"sent"_s);
  r.mediaContentType = admin_records::text(d, u"mediaContentType"_s);
  r.mediaSize = whole(d, u"mediaSize"_s);
  // The counts are taken only when the field has the expected shape; a reactions field that is a
  // list, for instance, counts as 0 and doesn't reach sizeOf.
  r.reactionCount = d.value(u"reactions"_s).isMap() ? sizeOf(d, u"reactions"_s) : 0;
  r.starCount = d.value(u"starredBy"_s).isMap() ? sizeOf(d, u"starredBy"_s) : 0;
  r.pollOptionCount = d.value(u"pollOptions"_s).isList() ? sizeOf(d, u"pollOptions"_s) : 0;
  r.pollVoteCount = d.value(u"pollVotes"_s).isMap() ? sizeOf(d, u"pollVotes"_s) : 0;
  // The three flags come from whether the field has text, so a timestamp need not be parsable to
  // mark a message as edited or deleted.
  r.isReply = hasText(d, u"replyToMessageId"_s);
  r.isEdited = hasText(d, u"editedAt"_s);
  r.isDeleted = hasText(d, u"deletedAt"_s);
  r.data = d;
  return r;
}

AdminPaymentRecord AdminPaymentRecord::fromDoc(const QString &path, const kit::Map &d) {
  AdminPaymentRecord r;
  r.id = lastSegment(path);
  r.chatId = chatIdOf(path);
  r.senderId = admin_records::text(d, u"senderId"_s);
  r.text = admin_records::text(d, u"text"_s);
  r.timestamp = admin_records::text(d, u"timestamp"_s);
  r.amount = real(d, u"amount"_s);
  // The fallback is one of the payment tab's filter values, so a payment read with it is found
  // under "Pending".
  r.paymentStatus = admin_records::text(d, u"paymentStatus"_s, u"pending"_s);
  r.paymentKind = admin_records::text(d, u"paymentKind"_s, u"transfer"_s);
  r.paymentTotalAmount = real(d, u"paymentTotalAmount"_s);
  r.paymentSplitCount = whole(d, u"paymentSplitCount"_s);
  r.paymentReference = admin_records::text(d, u"paymentReference"_s);
  r.data = d;
  return r;
}

AdminCallRecord AdminCallRecord::fromDoc(const QString &id, const kit::Map &d) {
  AdminCallRecord r;
  const QString stored = admin_records::text(d, u"callId"_s);
  // A blank stored id gives way to the document's id. Trimming serves the test only: " a " is kept
  // with its spaces.
  r.callId = stored.trimmed().isEmpty() ? id : stored;
  r.chatId = admin_records::text(d, u"chatId"_s);
  r.callerId = admin_records::text(d, u"callerId"_s);
  r.receiverId = admin_records::text(d, u"receiverId"_s);
  r.channelId = admin_records::text(d, u"channelId"_s);
  r.status = admin_records::text(d, u"status"_s);
  r.createdAt = admin_records::text(d, u"createdAt"_s);
  r.answeredAt = admin_records::text(d, u"answeredAt"_s);
  r.endedAt = admin_records::text(d, u"endedAt"_s);
  r.missedAt = admin_records::text(d, u"missedAt"_s);
  r.isVideo = flag(d, u"isVideo"_s);
  r.isGroup = flag(d, u"isGroup"_s);
  r.groupName = admin_records::text(d, u"groupName"_s);
  r.participantCount = d.value(u"participants"_s).isList() ? sizeOf(d, u"participants"_s) : 0;
  r.data = d;
  return r;
}

AdminNotificationRecord AdminNotificationRecord::fromDoc(const QString &id, const kit::Map &d) {
  AdminNotificationRecord r;
  r.id = id;
  r.type = admin_records::text(d, u"type"_s);
  r.title = admin_records::text(d, u"title"_s);
  r.body = admin_records::text(d, u"body"_s);
  r.to = admin_records::text(d, u"to"_s);
  r.from = admin_records::text(d, u"from"_s);
  r.chatId = admin_records::text(d, u"chatId"_s);
  r.callId = admin_records::text(d, u"callId"_s);
  r.channelId = admin_records::text(d, u"channelId"_s);
  r.createdAt = admin_records::text(d, u"createdAt"_s);
  r.sent = flag(d, u"sent"_s);
  r.isVideo = flag(d, u"isVideo"_s);
  r.isGroup = flag(d, u"isGroup"_s);
  r.data = d;
  return r;
}

AdminMessagingStat AdminMessagingStat::fromMap(const kit::Map &m) {
  return {admin_records::text(m, u"key"_s), whole(m, u"sent"_s), whole(m, u"failed"_s), real(m, u"failureRate"_s),
          optionalWhole(m, u"averageLatencyMs"_s)};
}

AdminMessagingFailure AdminMessagingFailure::fromMap(const kit::Map &m) {
  AdminMessagingFailure f;
  f.provider = admin_records::text(m, u"provider"_s);
  f.channel = admin_records::text(m, u"channel"_s);
  f.purpose = admin_records::text(m, u"purpose"_s);
  f.recipientMasked = admin_records::text(m, u"recipientMasked"_s);
  f.httpStatus = optionalWhole(m, u"httpStatus"_s);
  f.error = admin_records::text(m, u"error"_s);
  f.senderId = admin_records::text(m, u"senderId"_s);
  // Stays unset for a null value, so a failure without a time differs from one whose time is an
  // empty text.
  if (!m.value(u"createdAt"_s).isNull()) f.createdAt = admin_records::text(m, u"createdAt"_s);
  return f;
}

// Everything is read in one pass, so an exception from any part leaves the caller with no report
// at all, not a partial one.
AdminMessagingReport AdminMessagingReport::fromMap(const kit::Map &m) {
  AdminMessagingReport r;
  r.windowDays = whole(m, u"windowDays"_s, 30);
  r.recordsRead = whole(m, u"recordsRead"_s);
  r.truncated = flag(m, u"truncated"_s);
  for (const kit::Map &s : maps(m, u"byProvider"_s)) r.byProvider << AdminMessagingStat::fromMap(s);
  for (const kit::Map &s : maps(m, u"byChannel"_s)) r.byChannel << AdminMessagingStat::fromMap(s);
  for (const kit::Map &s : maps(m, u"daily"_s)) r.daily << AdminMessagingStat::fromMap(s);
  for (const kit::Map &f : maps(m, u"failures"_s)) r.failures << AdminMessagingFailure::fromMap(f);
  const kit::Value &balance = m.value(u"termiiBalance"_s);
  if (!balance.isNull()) {
    // Null means no balance was given and leaves the default currency; any other value that isn't
    // a map is refused. A map with a null amount still sets the currency while the balance stays
    // unset.
    if (!balance.isMap()) throw kit::FormatError(u"termiiBalance is not a map"_s);
    const kit::Map b = balance.toMap();
    if (!b.value(u"balance"_s).isNull()) r.termiiBalance = real(b, u"balance"_s);
    r.termiiCurrency = admin_records::text(b, u"currency"_s, u"NGN"_s);
  }
  if (!m.value(u"termiiBalanceError"_s).isNull()) r.termiiBalanceError = admin_records::text(m, u"termiiBalanceError"_s);
  return r;
}
