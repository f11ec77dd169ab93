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

bool reportCreateAllowed(Store &store, const AccessRequest &r) {
  const kit::Map &report = *r.after;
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

// Staff close a report with their review.
bool reviewAllowed(const AccessRequest &r) {
  static const QSet<QString> reviewKeys{"status", "reviewedBy", "reviewedAt", "resolution", "auditId"};
  if (!(changedKeys(*r.before, *r.after) - reviewKeys).isEmpty()) return false;
  const QString status = field(*r.after, "status");
  return (status == QLatin1String("resolved") || status == QLatin1String("dismissed")) &&
         field(*r.after, "reviewedBy") == r.uid;
}

}  // namespace report_rules

void registerReportRules(AccessRules &rules, Store &store) {
  // The store owns the rules, so it outlives them.
  rules.allow(QStringLiteral("reports/{reportId}"), [&store](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    switch (r.operation) {
      case Operation::Create: return report_rules::reportCreateAllowed(store, r);
      case Operation::Get:
      case Operation::List: return chat_access::isStaff(store, r.uid);
      case Operation::Update: return report_rules::reviewAllowed(r) && chat_access::isStaff(store, r.uid);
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
