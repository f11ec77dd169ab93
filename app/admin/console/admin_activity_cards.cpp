/*
 * Turns message, payment, call and notification records into AdminCardSpec values. Each card
 * function picks an icon, a colour and a title from the record, then lists rows of label, value
 * and caption, reading what the typed fields lack from the record's data map. Names aren't looked
 * up here: peopleOf gives the ids a card can caption, and the caller passes the names back as
 * Captions. The formatting helpers return empty text when there is nothing to show.
 */
#include "app/admin/console/admin_activity_cards.h"

#include <QLocale>
#include <QStringList>

#include "app/admin/admin_dates.h"
#include "kit/clock.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;
using admin_look::titleCase;

namespace admin_activity {

namespace {

// Reads a field as text whatever its stored kind, so dates, ids and names share one path. The
// callers below take an empty result to mean that the field isn't set.
QString raw(const kit::Map &d, const char *key) { return adminValueText(d.value(QString::fromLatin1(key))); }

// nullopt stands for no time, and the callers pass it on as a missing end of a span or as text to
// leave alone.
std::optional<QDateTime> timeOf(const QString &text) {
  if (text.isEmpty()) return std::nullopt;
  return kit::parseIso(text);
}

// The first of the keys whose value reads as a time.
std::optional<QDateTime> firstTime(const kit::Map &d, std::initializer_list<const char *> keys) {
  // The order of the keys is their priority. A value that is absent or can't be read as a time
  // doesn't end the search; the next key is tried.
  for (const char *key : keys)
    if (auto t = timeOf(raw(d, key))) return t;
  return std::nullopt;
}

// Both ends are needed. If the end lies before the start, secsTo is negative and span turns it
// into empty text, so clocks that disagree show no duration.
QString between(const std::optional<QDateTime> &from, const std::optional<QDateTime> &to) {
  if (!from || !to) return {};
  return span(from->secsTo(*to));
}

// Takes a list or a map and counts its entries, so a field keyed by user id works as well as a
// plain list of ids. Zero, and a value of any other kind, gives empty text and not "0".
QString countOf(const kit::Value &v) {
  const qsizetype n = v.isList() ? v.toList().size() : v.isMap() ? v.toMap().size() : 0;
  return n > 0 ? QString::number(n) : QString();
}

QString yesNo(bool on) { return on ? u"Yes"_s : u"No"_s; }

// The id is shown as stored. The caption is looked up by that same untrimmed id, and QHash::value
// gives empty text for one not in the map.
AdminDetailItem person(const QString &label, const QString &uid, const Captions &captions) {
  return {label, uid, uid.trimmed().isEmpty() ? QString() : captions.value(uid)};
}

}  // namespace

// Text that can't be read as a time is returned as it is, so the card still shows what was stored.
// The locale is fixed so that month names don't follow the device's language.
QString formatDate(const QString &text) {
  const auto t = timeOf(text);
  if (!t) return text;
  return QLocale(QLocale::English, QLocale::UnitedStates).toString(t->toLocalTime(), admin_dates::monthDayYearClockSeconds);
}

// For 3725 seconds h is 1, the remaining 125 seconds give m as 2, and sec is 5, so the text is "1h
// 2m 5s". Units below the largest are kept even at zero: 60 gives "1m 0s".
QString span(qint64 s) {
  if (s < 0) return {};
  const qint64 h = s / 3600, m = (s % 3600) / 60, sec = s % 60;
  if (s < 60) return u"%1s"_s.arg(sec);
  if (s < 3600) return u"%1m %2s"_s.arg(m).arg(sec);
  return u"%1h %2m %3s"_s.arg(h).arg(m).arg(sec);
}

// Ringing ends at the first key that holds a time, in the order given, not at the earliest time. A
// call created at 10:00:00, answered at 10:00:08 and ended at 10:05:08 rang for 8s. Since endedAt
// comes last, it counts just for a call with none of the other three.
QString ringTime(const kit::Map &d) {
  return between(timeOf(raw(d, "createdAt")), firstTime(d, {"answeredAt", "declinedAt", "missedAt", "endedAt"}));
}

// Server times are preferred, and each end falls back to the plain field by itself. A call that
// was not answered has no start, so the result is empty.
QString callDuration(const kit::Map &d) {
  return between(firstTime(d, {"answeredAtServer", "answeredAt"}), firstTime(d, {"endedAtServer", "endedAt"}));
}

// Joins the parts that are present: a name of "Market" with lat 6.5 and lng 3.25, and no kind,
// gives "Market · 6.50000, 3.25000".
QString locationSummary(const kit::Value &v) {
  if (!v.isMap()) return {};
  const kit::Map m = v.toMap();
  QStringList parts;
  if (const QString kind = titleCase(raw(m, "kind")); !kind.isEmpty()) parts << kind;
  if (const QString name = raw(m, "name"); !name.isEmpty()) parts << name;
  const kit::Value &lat = m.value(u"lat"_s), &lng = m.value(u"lng"_s);
  // Half a coordinate pair is no use on a map, so both must be numbers or neither is shown.
  if (lat.isNumber() && lng.isNumber())
    parts << QString::number(lat.toDouble(), 'f', 5) + u", "_s + QString::number(lng.toDouble(), 'f', 5);
  return parts.join(u" · "_s);
}

// Counts come first, then error, then message, and last the whole map as text, so an unfamiliar
// response still shows something. One count is enough, and the other then reads as 0: a
// successCount of 2 alone gives "2 delivered to devices, 0 failed".
QString fcmSummary(const kit::Value &v) {
  if (!v.isMap()) return {};
  const kit::Map m = v.toMap();
  const kit::Value &ok = m.value(u"successCount"_s), &bad = m.value(u"failureCount"_s);
  if (ok.isNumber() || bad.isNumber())
    return u"%1 delivered to devices, %2 failed"_s.arg(ok.isNumber() ? ok.asInt() : 0).arg(bad.isNumber() ? bad.asInt() : 0);
  if (!m.value(u"error"_s).isNull()) return u"Failed: "_s + raw(m, "error");
  if (!m.value(u"message"_s).isNull()) return u"Failed: "_s + raw(m, "message");
  return adminValueText(v);
}

// The fixed locale keeps the comma grouping and the decimal point on every device. No currency is
// included, so the payment card puts NGN in front itself.
QString money(double naira) {
  return QLocale(QLocale::English, QLocale::UnitedStates).toString(naira, 'f', 2);
}

// These lists have to match the ids that the card functions hand to person(); an id left out here
// may end up without a caption. They can hold empty or repeated entries, for example when the
// caller is also the one who ended the call.
QStringList peopleOf(const AdminMessageRecord &r) { return {r.senderId, raw(r.data, "recalledBy")}; }
QStringList peopleOf(const AdminPaymentRecord &r) { return {r.senderId}; }
QStringList peopleOf(const AdminCallRecord &r) {
  return {raw(r.data, "endedBy"), raw(r.data, "answeredBy"), r.callerId, r.receiverId};
}
QStringList peopleOf(const AdminNotificationRecord &r) { return {r.to, r.from}; }

AdminCardSpec messageCard(const AdminMessageRecord &r, const Captions &captions) {
  const kit::ColorScheme &c = kit::theme().colors;
  const QString &t = r.type;
  // Types other than these three share the primary colour. The theme is read on each call, so a
  // card built after a theme change takes the new colours.
  const QColor colour = t == "image"_L1 ? admin_look::blue : t == "payment"_L1 ? admin_look::green : t == "poll"_L1 ? c.secondary : c.primary;
  // The icon and title tables are built once, as nothing in them depends on the theme. A type
  // missing from them falls back to the chat bubble and "Text message", so a new type needs an
  // entry in both.
  static const QHash<QString, QString> icons{{u"image"_s, u"image"_s}, {u"video"_s, u"videocam"_s}, {u"audio"_s, u"mic"_s},
                                             {u"document"_s, u"description"_s}, {u"receipt"_s, u"receipt"_s},
                                             {u"location"_s, u"place"_s}, {u"poll"_s, u"poll"_s}, {u"payment"_s, u"payments"_s}};
  static const QHash<QString, QString> titles{{u"image"_s, u"Photo"_s}, {u"video"_s, u"Video"_s},
                                              {u"audio"_s, u"Voice note or audio"_s}, {u"document"_s, u"Document"_s},
                                              {u"poll"_s, u"Poll"_s}, {u"payment"_s, u"Payment message"_s},
                                              {u"receipt"_s, u"Receipt"_s}, {u"location"_s, u"Location"_s}};
  const QString callStatus = raw(r.data, "callStatus");
  AdminCardSpec card;
  card.icon = icons.value(t, u"chat_bubble"_s);
  card.color = colour;
  // A call status outranks the message type in the title, while the icon still follows the type: a
  // plain text message with a callStatus is titled "Call event" beside a chat bubble.
  card.title = !callStatus.isEmpty() ? u"Call event"_s : titles.value(t, u"Text message"_s);
  card.time = formatDate(r.timestamp);
  card.status = {titleCase(t), colour};
  card.text = r.text;
  QString sentAs = u"Person"_s;
  // The verified wording needs senderBusinessVerified to read as true; a missing or false value
  // gives plain "Business".
  if (raw(r.data, "senderIdentityType") == "business"_L1)
    sentAs = r.data.value(u"senderBusinessVerified"_s).optBool() == std::optional<bool>(true) ? u"Business (verified)"_s : u"Business"_s;
  // Stars, poll options and poll votes turn to empty text at zero, while the reaction count is
  // written out even when it is 0.
  card.details = {{u"Sender"_s, raw(r.data, "senderDisplayName"), {}},
                  {u"Sent as"_s, sentAs, {}},
                  {u"Sent (phone clock)"_s, formatDate(raw(r.data, "timestamp")), {}},
                  {u"Sent (server)"_s, formatDate(raw(r.data, "serverTime")), {}},
                  {u"Read at"_s, formatDate(raw(r.data, "readAt")), {}},
                  {u"Read by"_s, countOf(r.data.value(u"readBy"_s)), {}},
                  {u"Call"_s, titleCase(callStatus), {}},
                  {u"Forwarded"_s, yesNo(r.data.value(u"forwarded"_s).optBool() == std::optional<bool>(true)), {}},
                  {u"Location"_s, locationSummary(r.data.value(u"location"_s)), {}},
                  {u"Chat ID"_s, r.chatId, {}},
                  {u"Message ID"_s, r.id, {}},
                  person(u"Sender ID"_s, r.senderId, captions),
                  {u"Status"_s, titleCase(r.status), {}},
                  {u"Media type"_s, r.mediaContentType, {}},
                  {u"Media size"_s, r.mediaSize >= 1 ? QString::number(r.mediaSize) + u" bytes"_s : QString(), {}},
                  {u"Reactions"_s, QString::number(r.reactionCount), {}},
                  {u"Stars"_s, r.starCount ? QString::number(r.starCount) : QString(), {}},
                  {u"Poll options"_s, r.pollOptionCount ? QString::number(r.pollOptionCount) : QString(), {}},
                  {u"Poll votes"_s, r.pollVoteCount ? QString::number(r.pollVoteCount) : QString(), {}},
                  {u"Reply"_s, yesNo(r.isReply), {}},
                  {u"Edited"_s, yesNo(r.isEdited), {}},
                  {u"Deleted"_s, yesNo(r.isDeleted), {}}};
  // Added just for a recalled message, so other cards don't have this row at all.
  if (const QString recalledBy = raw(r.data, "recalledBy"); !recalledBy.isEmpty())
    card.details << person(u"Recalled by admin"_s, recalledBy, captions);
  return card;
}

AdminCardSpec paymentCard(const AdminPaymentRecord &r, const Captions &captions) {
  // Amber takes in every status besides completed and failed, including an empty one.
  const QColor colour = r.paymentStatus == "completed"_L1 ? admin_look::green
                        : r.paymentStatus == "failed"_L1  ? admin_look::red
                                                          : admin_look::amber;
  // A kind other than request or split is titled as a transfer.
  const QString kind = r.paymentKind == "request"_L1 ? u"Payment request"_s
                       : r.paymentKind == "split"_L1 ? u"Split bill"_s
                                                     : u"Payment transfer"_s;
  AdminCardSpec card;
  card.icon = u"payments"_s;
  card.color = colour;
  // A split of 4500 reads "Split bill - NGN 4,500.00".
  card.title = kind + u" - NGN "_s + money(r.amount);
  card.time = formatDate(r.timestamp);
  card.status = {titleCase(r.paymentStatus), colour};
  card.text = r.text;
  // The total needs to be above zero and the split count at least 1; otherwise their values are
  // empty, so a simple transfer doesn't claim a total of 0.00.
  card.details = {{u"Sender"_s, raw(r.data, "senderDisplayName"), {}},
                  {u"Failure reason"_s, raw(r.data, "paymentFailureReason"), {}},
                  {u"Sent (server)"_s, formatDate(raw(r.data, "serverTime")), {}},
                  {u"Chat ID"_s, r.chatId, {}},
                  {u"Message ID"_s, r.id, {}},
                  person(u"Sender ID"_s, r.senderId, captions),
                  {u"Reference"_s, r.paymentReference, {}},
                  {u"Total amount"_s, r.paymentTotalAmount > 0 ? u"NGN "_s + money(r.paymentTotalAmount) : QString(), {}},
                  {u"Split count"_s, r.paymentSplitCount >= 1 ? QString::number(r.paymentSplitCount) : QString(), {}}};
  return card;
}

AdminCardSpec callCard(const AdminCallRecord &r, const Captions &captions) {
  const QString &s = r.status;
  // Green marks a call that was answered or started and blue one that has ended. Everything else,
  // such as missed or declined, is amber.
  const QColor colour = (s == "answered"_L1 || s == "started"_L1) ? admin_look::green
                        : s == "ended"_L1                         ? admin_look::blue
                                                                  : admin_look::amber;
  AdminCardSpec card;
  card.icon = r.isVideo ? u"videocam"_s : u"call"_s;
  card.color = colour;
  card.title = (r.isGroup ? u"Group "_s : u"Direct "_s) + (r.isVideo ? u"video call"_s : u"voice call"_s);
  card.time = formatDate(r.createdAt);
  card.status = {titleCase(s), colour};
  const kit::Map &d = r.data;
  // The answered and ended rows use the typed fields, while talk time is worked out from the data
  // map with server times first, so it can differ slightly from the gap between the two rows.
  // "Encrypted" depends on e2ee being present, not on its content.
  card.details = {{u"Caller"_s, raw(d, "callerName"), {}},
                  {u"Started"_s, formatDate(r.createdAt), {}},
                  {u"Answered at"_s, formatDate(r.answeredAt), {}},
                  {u"Ended at"_s, formatDate(r.endedAt), {}},
                  {u"Talk time"_s, callDuration(d), {}},
                  {u"Rang for"_s, ringTime(d), {}},
                  {u"End reason"_s, titleCase(raw(d, "endReason")), {}},
                  person(u"Ended by"_s, raw(d, "endedBy"), captions),
                  person(u"Answered by"_s, raw(d, "answeredBy"), captions),
                  {u"Missed at"_s, formatDate(r.missedAt), {}},
                  {u"Declined at"_s, formatDate(raw(d, "declinedAt")), {}},
                  {u"Missed reason"_s, titleCase(raw(d, "missedReason")), {}},
                  {u"Joined"_s, countOf(d.value(u"joinedParticipants"_s)), {}},
                  {u"Encrypted"_s, yesNo(!d.value(u"e2ee"_s).isNull()), {}},
                  {u"Call ID"_s, r.callId, {}},
                  {u"Channel ID"_s, r.channelId, {}},
                  {u"Chat ID"_s, r.chatId, {}},
                  person(u"Caller ID"_s, r.callerId, captions),
                  person(u"Receiver ID"_s, r.receiverId, captions),
                  {u"Group name"_s, r.groupName, {}},
                  {u"Participants"_s, QString::number(r.participantCount), {}}};
  return card;
}

AdminCardSpec notificationCard(const AdminNotificationRecord &r, const Captions &captions) {
  const QColor colour = r.sent ? admin_look::green : admin_look::amber;
  AdminCardSpec card;
  card.icon = u"notifications_active"_s;
  card.color = colour;
  // A notification without a title is named after its type, so the card doesn't start blank.
  card.title = r.title.isEmpty() ? titleCase(r.type) : r.title;
  card.time = formatDate(r.createdAt);
  card.status = {r.sent ? u"Sent"_s : u"Pending"_s, colour};
  card.text = r.body;
  // The status pill comes from the record's sent flag and the phone delivery row from the stored
  // push response. They are read separately, so a card can say "Sent" and still report devices
  // that failed.
  card.details = {{u"Delivered at"_s, formatDate(raw(r.data, "sentAt")), {}},
                  {u"Phone delivery"_s, fcmSummary(r.data.value(u"fcmResponse"_s)), {}},
                  {u"Message ID"_s, raw(r.data, "messageId"), {}},
                  {u"Notification ID"_s, r.id, {}},
                  {u"Type"_s, r.type, {}},
                  person(u"To"_s, r.to, captions),
                  person(u"From"_s, r.from, captions),
                  {u"Chat ID"_s, r.chatId, {}},
                  {u"Call ID"_s, r.callId, {}},
                  {u"Channel ID"_s, r.channelId, {}},
                  {u"Video"_s, yesNo(r.isVideo), {}},
                  {u"Group"_s, yesNo(r.isGroup), {}}};
  return card;
}

}  // namespace admin_activity
