// Staff act on an open report through the server: the content taken down, the author warned or
// suspended, and the report closed as resolved, all with their audit records in one commit.
#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/account_status.h"
#include "cloud/local/api/common/admin_access.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/store/server_transaction.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace report_action_routes {

// A value that gives no string reads as empty text here, so the checks below need just isEmpty()
// to cover a missing id as well as a blank one.
QString field(const kit::Map &m, const char *key) { return m.value(QString::fromLatin1(key)).optString().value_or(QString()); }

// The document the report is about, when it names one.
QString contentPathOf(const kit::Map &report) {
  // A message sits under its chat and needs both ids: chatId c1 and messageId m1 give
  // chats/c1/messages/m1. Other report types, or a type without its id, give an empty path, which
  // takeDown answers with false.
  const QString type = field(report, "type");
  if (type == QLatin1String("feed_post") && !field(report, "postId").isEmpty()) return u"feedPosts/"_s + field(report, "postId");
  if (type == QLatin1String("explore_video") && !field(report, "videoId").isEmpty())
    return u"exploreVideos/"_s + field(report, "videoId");
  if (type == QLatin1String("message") && !field(report, "chatId").isEmpty() && !field(report, "messageId").isEmpty())
    return u"chats/"_s + field(report, "chatId") + u"/messages/"_s + field(report, "messageId");
  return {};
}

// Takes the reported content down for everyone: a post or video stops showing, a message reads as
// deleted, as a recall leaves it. False when there is nothing there to take down.
bool takeDown(ServerTransaction &tx, const QString &path, const QString &adminId, const QString &at) {
  // Both an empty path and a document that is gone return before a write, so the caller can still
  // refuse with nothing changed.
  if (path.isEmpty() || carriesPathCharacters(path.section(u'/', -1)) || !tx.get(path)) return false;
  if (path.startsWith(u"chats/"_s)) {
    // The message document stays in the chat with its text replaced. recalledBy holds the staff
    // member's id, and removedByStaffAt tells this case from a sender's own recall.
    tx.set(path, kit::Map{{"text", "This message was deleted"}, {"deletedAt", at}, {"reactions", kit::Map{}},
                          {"starredBy", kit::Map{}}, {"recalledBy", adminId}, {"removedByStaffAt", at}},
           true);
  } else {
    tx.set(path, kit::Map{{"active", false}, {"removedBy", adminId}, {"removedAt", at}}, true);
  }
  return true;
}

// The label completes the sentence "was reported for ..." in the warning. An unknown or blank
// reason falls to the general phrase, so that sentence still reads whole.
QString reasonLabel(const QString &reason) {
  if (reason == QLatin1String("spam")) return u"spam"_s;
  if (reason == QLatin1String("harassment")) return u"harassment"_s;
  if (reason == QLatin1String("scam_or_fraud")) return u"scam or fraud"_s;
  if (reason == QLatin1String("inappropriate_content")) return u"inappropriate content"_s;
  return u"breaking the community rules"_s;
}

// Input is checked before the transaction opens. Inside it, each refusal comes before the first
// write, so a refused action leaves the report open and the content and author as they were.
Response act(Store &store, const Request &r) {
  const QString reportId = r.param(u"reportId"_s);
  const QString action = bodyText(r, "action").trimmed();
  static const QStringList actions{u"remove_content"_s, u"warn"_s, u"suspend"_s};
  if (!actions.contains(action)) return wallet::refusal(400, u"Choose remove content, warn or suspend."_s, u"INVALID_ACTION"_s);
  const QString note = bodyText(r, "note").trimmed();
  // The note is more than an internal remark: on a warning it is added to the text the author
  // receives.
  if (auto refused = admin::refuseReason(note)) return *refused;
  // Days stay 0 for a warning or a removal, and the audit record then shows 0. A days value sent
  // with those actions is not looked at.
  qint64 days = 0;
  if (action == QLatin1String("suspend")) {
    const std::optional<qint64> asked = admin::suspensionDaysOf(r.json["days"]);
    if (!asked) return admin::refuseDays();
    days = *asked;
  }
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const QString reportPath = u"reports/"_s + reportId;
    const std::optional<kit::Map> report = tx.get(reportPath);
    if (!report) return wallet::refusal(404, u"We could not find that report."_s, u"NOT_FOUND"_s);
    // Read inside the transaction, so when two staff members act on one report the second gets a
    // 409 and the author is not warned twice.
    if (field(*report, "status") != QLatin1String("open"))
      return wallet::refusal(409, u"This report is closed already."_s, u"REPORT_CLOSED"_s);
    const QString author = field(*report, "reportedUserId");
    std::optional<kit::Map> user;
    // Removing content needs no account, so user stays empty for that action. The later uses of
    // *user all sit in the warn and suspend branches, which have passed this check.
    if (action != QLatin1String("remove_content")) {
      if (!author.isEmpty() && !carriesPathCharacters(author)) user = tx.get(u"users/"_s + author);
      if (!user) return wallet::refusal(400, u"This report names no account to act on."_s, u"NO_AUTHOR"_s);
    }
    if (action == QLatin1String("suspend"))
      if (auto refused = admin::refuseStandingChange(tx, store, r.uid, author, *user, admin::StatusChange{u"suspended"_s, note, days}))
        return *refused;
    const QString at = admin::decisionTime();
    // A warning leaves the content up. A suspension tries to remove it but goes ahead without it:
    // a report with no content path still suspends, with contentRemoved false in the reply.
    const bool removed = action != QLatin1String("warn") && takeDown(tx, contentPathOf(*report), r.uid, at);
    if (action == QLatin1String("remove_content") && !removed)
      return wallet::refusal(400, u"This report has no content left to remove."_s, u"NO_CONTENT"_s);
    if (action == QLatin1String("warn")) {
      // A missing counter reads as 0, so the first warning stores 1.
      const qint64 warnings = user->value(u"moderationWarnings"_s).asInt() + 1;
      tx.set(u"users/"_s + author, kit::Map{{"moderationWarnings", warnings}, {"moderationWarnedAt", at}, {"moderationWarnedBy", r.uid}},
             true);
      // The random id gives each warning its own notification, so a second one does not overwrite
      // the first.
      tx.set(u"notifications/moderation_"_s + wallet::randomId(),
             kit::Map{{"from", "talvik"},
                      {"to", author},
                      {"title", "A warning from Talvik"},
                      {"body", u"Something you shared was reported for "_s + reasonLabel(field(*report, "reason")) + u". "_s + note},
                      {"type", "moderation"},
                      {"createdAt", at},
                      {"sent", false}});
    }
    if (action == QLatin1String("suspend"))
      admin::writeAccountStatus(tx, r.uid, author, *user, admin::StatusChange{u"suspended"_s, note, days}, at,
                                kit::Map{{"reportId", reportId}});
    // Recorded ahead of the report update, which stores the returned audit id as its link to the
    // decision.
    const QString auditId = admin::recordDecision(
        tx, r.uid,
        admin::Decision{u"report_resolved"_s, u"report"_s, reportId, note,
                        kit::Map{{"reportType", field(*report, "type")}, {"chatId", field(*report, "chatId")},
                                 {"reportedUserId", author}, {"reportAction", action}, {"contentRemoved", removed}, {"days", days}}},
        at);
    tx.set(reportPath,
           kit::Map{{"status", "resolved"}, {"reviewedBy", r.uid}, {"reviewedAt", at}, {"resolution", note}, {"auditId", auditId},
                    {"action", action}},
           true);
    return Response::ofJson(kit::Map{{"status", true}, {"auditId", auditId}, {"contentRemoved", removed}});
  });
}

}  // namespace report_action_routes

void registerReportActionAdminRoutes(Router &router, ApiContext &context) {
  // The handler keeps a copy of the store pointer, not the context, so the store must outlive the
  // router.
  Store *store = context.store;
  router.add("POST", u"/api/admin/reports/{reportId}/action"_s, Access::Staff,
             [store](const Request &r) { return report_action_routes::act(*store, r); });
}

}  // namespace cloud::local
