// Reports of a message or a person, made from a chat the reporter belongs to; staff review them later.

#include <QCryptographicHash>

#include "app/chat/chats_helpers.h"
#include "app/chat/chat_service.h"
#include "app/common/text/display_text.h"
#include "kit/clock.h"

namespace {

// Turns what the report dialog sends into one of the five stored codes: " Scam or fraud " is
// trimmed, lower-cased and joined with underscores into "scam_or_fraud".
QString normalizeReportReason(const QString &reason) {
  static const QStringList codes{QStringLiteral("spam"), QStringLiteral("harassment"), QStringLiteral("scam_or_fraud"),
                                 QStringLiteral("inappropriate_content"), QStringLiteral("other")};
  // The dialog's labels ("Scam or fraud") are accepted as well as the codes.
  const QString code = reason.trimmed().toLower().replace(u' ', u'_');
  // An empty or unknown reason matches no code and is refused here, so a report is written only
  // with a listed code.
  if (!codes.contains(code)) chats::refuse(QStringLiteral("Choose a report reason."));
  return code;
}

// Lets a report go on only when the chat document exists and lists this user among its
// participants. The strings are taken by value because the coroutine still needs them after it
// suspends on the read.
kit::Task<void> ensureChatParticipant(QString chatId, QString uid) {
  bool member = false;
  try {
    auto reading = chats::database().collection(QStringLiteral("chats")).doc(chatId).get();
    const cloud::DocumentSnapshot snap = co_await reading;
    member = snap.exists() && chats::idsOf(snap.data(), QStringLiteral("participants")).contains(uid);
  } catch (const cloud::FirestoreError &e) {
    // A denied read leaves member false, so an outsider gets the same refusal as for a chat that
    // does not exist. Other database errors go on to the caller.
    if (!chats::isPermissionDenied(e)) throw;
  }
  if (!member) chats::refuse(QStringLiteral("You can only report from your own chats."));
}

// Stores a report under an id the database generates, so two reports of the same person become two
// documents. reportMessage writes its own document instead, because it needs a fixed id.
kit::Task<void> createReport(kit::Map fields) {
  const QString uid = chat_internal::requireUid();
  // Reporter, status and time are filled in here, so callers pass only what describes the report.
  fields.insert(QStringLiteral("reporterId"), uid);
  fields.insert(QStringLiteral("status"), QStringLiteral("open"));
  // UTC, as the other reports: staff's queue is ordered by this text.
  fields.insert(QStringLiteral("createdAt"), kit::isoUtc(kit::Clock::nowUtc()));
  auto adding = chats::database().collection(QStringLiteral("reports")).add(fields);
  co_await adding;
}

// The id the server keeps one reporter's report of one message under.
QString messageReportId(const QString &reporterId, const QString &chatId, const QString &messageId) {
  // The slash keeps the pair unambiguous, since Firestore ids cannot contain one: chat "ab" with
  // message "c" gives "ab/c", chat "a" with "bc" gives "a/bc". hasReportedMessage and
  // reportMessage must both build the id here, or an earlier report would not be found.
  const QByteArray key = (chatId + u'/' + messageId).toUtf8();
  return QStringLiteral("msg_") + reporterId + u'_' +
         QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32));
}

const QString alreadyReported = QStringLiteral("You have already reported this message. Talvik's team will review it.");

QString reportPreviewText(const MessageModel &message) {
  // A plain text arrives already shortened by replyPreviewText, but document and poll previews
  // carry the full message text, so the limit of 240 matters mostly for those. Cutting at 237
  // leaves room for the three dots.
  const QString preview = ChatService::replyPreviewText(message).trimmed();
  return preview.size() > 240 ? cutText(preview, 237, QStringLiteral("...")) : preview;
}

}  // namespace

// Refuses in order of cost: the own-message check needs no read, then come membership, the reason
// and the earlier report. The document's fixed id is what keeps one report per reporter and
// message, even when two sends overlap.
kit::Task<void> ChatService::reportMessage(QString chatId, QString details, MessageModel message, QString reason) const {
  const QString uid = chat_internal::requireUid();
  if (message.senderId == uid) chats::refuse(QStringLiteral("You cannot report your own message."));
  auto checking = ensureChatParticipant(chatId, uid);
  co_await checking;
  const QString code = normalizeReportReason(reason);
  // This read gives the usual answer for a repeat. It cannot see a report written between here and
  // the set below, which is why a denied write is handled too.
  auto asking = hasReportedMessage(chatId, message.id);
  const bool earlier = co_await asking;
  if (earlier) chats::refuse(alreadyReported);
  const cloud::DocumentReference ref =
      chats::database().collection(QStringLiteral("reports")).doc(messageReportId(uid, chatId, message.id));
  kit::Map fields{{"type", "message"},
                  {"chatId", chatId},
                  {"messageId", message.id},
                  {"messageSenderId", message.senderId},
                  {"reportedUserId", message.senderId},
                  {"reason", code},
                  {"details", details.trimmed()},
                  {"messagePreview", reportPreviewText(message)},
                  {"messageType", nameOf(message.type)},
                  {"reporterId", uid},
                  {"status", "open"},
                  {"createdAt", kit::isoUtc(kit::Clock::nowUtc())}};
  // The flag carries the denied write out of the handler, so both ways of finding an earlier
  // report end in the same sentence.
  bool refused = false;
  try {
    auto writing = ref.set(fields);
    co_await writing;
  } catch (const cloud::FirestoreError &e) {
    // A report made a moment ago from elsewhere: the server refuses to change it.
    if (!chats::isPermissionDenied(e)) throw;
    refused = true;
  }
  if (refused) chats::refuse(alreadyReported);
}

// Only the document's existence counts, whatever its status. It is looked up under the signed-in
// user's id, so other people's reports of the message make no difference.
kit::Task<bool> ChatService::hasReportedMessage(QString chatId, QString messageId) const {
  const QString uid = chat_internal::requireUid();
  auto reading = chats::database().collection(QStringLiteral("reports")).doc(messageReportId(uid, chatId, messageId)).get();
  const cloud::DocumentSnapshot snap = co_await reading;
  co_return snap.exists();
}

// Runs the same checks as reportMessage but does not look for an earlier report; createReport adds
// the reporter, status and time.
kit::Task<void> ChatService::reportUser(QString chatId, QString details, QString reason, QString reportedUserId) const {
  const QString uid = chat_internal::requireUid();
  if (reportedUserId == uid) chats::refuse(QStringLiteral("You cannot report yourself."));
  auto checking = ensureChatParticipant(chatId, uid);
  co_await checking;
  const QString code = normalizeReportReason(reason);
  auto creating = createReport({{"type", "user"},
                                {"chatId", chatId},
                                {"reportedUserId", reportedUserId},
                                {"reason", code},
                                {"details", details.trimmed()}});
  co_await creating;
}
