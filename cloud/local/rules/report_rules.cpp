#include <QCryptographicHash>
#include <QSet>

#include "cloud/local/rules/all_rules.h"
#include "cloud/local/rules/chat_access.h"

namespace cloud::local {

namespace report_rules {

using namespace chat_access;

QString field(const kit::Map &m, const char *key) { return m.value(QString::fromLatin1(key)).asString(); }

// The five reasons the report sheets offer, which staff sort reports by.
bool knownReason(const kit::Map &report) {
  static const QSet<QString> reasons{"spam", "harassment", "scam_or_fraud", "inappropriate_content", "other"};
  const kit::Value &reason = report.value(QStringLiteral("reason"));
  return reason.isString() && reasons.contains(reason.toString());
}

bool chatReportHolds(Store &store, const kit::Map &report, const QString &uid) {
  if (!knownReason(report)) return false;
  const QString chatId = field(report, "chatId");
  if (!isMember(store, chatId, uid)) return false;
  if (field(report, "type") == QLatin1String("user")) return true;
  // A message report names the message's real sender.
  const QString messageId = field(report, "messageId");
  if (messageId.isEmpty() || messageId.contains(u'/')) return false;
  const auto message = serverRead(store, QStringLiteral("chats/%1/messages/%2").arg(chatId, messageId));
  if (!message) return false;
  const QString sender = field(*message, "senderId");
  return field(report, "messageSenderId") == sender && field(report, "reportedUserId") == sender;
}

// A message report lives under an id made of its reporter and the message, so one person reports one
// message once: a second report is a write to that same document, which nobody may change.
QString messageReportId(const QString &reporterId, const QString &chatId, const QString &messageId) {
  const QByteArray key = (chatId + u'/' + messageId).toUtf8();
  return QStringLiteral("msg_") + reporterId + u'_' +
         QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32));
}

QString reportIdOf(const AccessRequest &r) { return r.path.section(u'/', -1); }

bool reportCreateAllowed(Store &store, const AccessRequest &r) {
  const kit::Map &report = *r.after;
  if (field(report, "type") == QLatin1String("message") &&
      reportIdOf(r) != messageReportId(r.uid, field(report, "chatId"), field(report, "messageId")))
    return false;
  if (field(report, "reporterId") != r.uid || field(report, "status") != QLatin1String("open")) return false;
  for (const char *review : {"reviewedBy", "reviewedAt", "resolution", "auditId"})
    if (report.contains(QString::fromLatin1(review))) return false;
  const QString reported = field(report, "reportedUserId");
  if (reported.isEmpty() || reported == r.uid) return false;
  const QString type = field(report, "type");
  if (type == QLatin1String("message") || type == QLatin1String("user")) return chatReportHolds(store, report, r.uid);
  if (type == QLatin1String("feed_post")) {
    // A post report names the post's real author.
    const QString postId = field(report, "postId");
    if (postId.isEmpty() || postId.contains(u'/')) return false;
    const auto post = serverRead(store, QStringLiteral("feedPosts/") + postId);
    return post && field(*post, "authorId") == reported;
  }
  if (type == QLatin1String("explore_video")) {
    // A Flow video report names the video's real owner.
    const QString videoId = field(report, "videoId");
    if (videoId.isEmpty() || videoId.contains(u'/') || !knownReason(report)) return false;
    const auto video = serverRead(store, QStringLiteral("exploreVideos/") + videoId);
    return video && field(*video, "ownerId") == reported;
  }
  return false;
}

}  // namespace report_rules

void registerReportRules(AccessRules &rules, Store &store) {
  // The store owns the rules, so it outlives them.
  rules.allow(QStringLiteral("reports/{reportId}"), [&store](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    switch (r.operation) {
      case Operation::Create: return report_rules::reportCreateAllowed(store, r);
      // A reporter may look up their own message reports (to hear that one is already made), by id only.
      case Operation::Get:
        return report_rules::reportIdOf(r).startsWith(QStringLiteral("msg_") + r.uid + u'_') || chat_access::isStaff(store, r.uid);
      case Operation::List: return chat_access::isStaff(store, r.uid);
      // Verdicts are the server's (the console's close route), never a client's write.
      case Operation::Update:
      case Operation::Delete: return false;
    }
    return false;
  });
}

void registerSearchCardRules(AccessRules &rules) {
  // Cards hold only what everyone signed in may see; the backend writes them.
  rules.allow(QStringLiteral("userSearch/{uid}"), [](const AccessRequest &r) { return !r.uid.isEmpty() && isRead(r.operation); });
}

}  // namespace cloud::local
