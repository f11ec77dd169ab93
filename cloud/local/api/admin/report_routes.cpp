// Staff closing a report and reviewing an account deletion request: each decision is checked against the
// stored record (never the console's copy of it) and committed together with its audit record.

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/admin_access.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/store/server_transaction.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace report_admin_routes {

using wallet::refusal;

QString textOf(const kit::Map &m, const QString &key) { return m.value(key).asString(); }

// Closes the report without touching the content or the author. It shares the "open" check with
// the action route, so whichever commits first decides the report and the other gets a 409.
Response resolveReport(Store &store, const Request &r) {
  const QString reportId = r.param(u"reportId"_s);
  const QString outcome = bodyText(r, "outcome").trimmed();
  // The outcome is stored as the report's status and also joined into the audit action,
  // "dismissed" giving "report_dismissed". This check keeps other text out of both.
  if (outcome != "resolved"_L1 && outcome != "dismissed"_L1)
    return refusal(400, u"Choose a valid report outcome."_s, u"INVALID_OUTCOME"_s);
  // The note is optional here, but never longer than any other admin note.
  const admin::Note note = admin::noteOf(r, "note");
  // A refused note is answered here, before the report is read, so it hides a 404 or 409 the same
  // request would have met.
  if (note.refused) return *note.refused;

  const QString path = u"reports/"_s + reportId;
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const std::optional<kit::Map> report = tx.get(path);
    if (!report) return refusal(404, u"We could not find that report."_s, u"NOT_FOUND"_s);
    if (textOf(*report, u"status"_s) != "open"_L1)
      return refusal(409, u"This report is already closed."_s, u"REPORT_CLOSED"_s);
    const QString at = utcIsoNow();
    // The audit record comes first because the report update below needs its id.
    const QString auditId = admin::recordDecision(
        tx, r.uid,
        admin::Decision{u"report_"_s + outcome, u"report"_s, reportId, note.text,
                        kit::Map{{"reportType", textOf(*report, u"type"_s)},
                                 {"chatId", textOf(*report, u"chatId"_s)},
                                 {"reportedUserId", textOf(*report, u"reportedUserId"_s)}}},
        at);
    tx.set(path,
           kit::Map{{"status", outcome}, {"reviewedBy", r.uid}, {"reviewedAt", at}, {"resolution", note.text},
                    {"auditId", auditId}},
           true);
    return Response::ofJson(kit::Map{{"status", true}, {"auditId", auditId}});
  });
}

// Marks the request as reviewed and deletes nothing. The request document is keyed by the user id,
// so an account has one request at a time.
Response reviewDeletionRequest(Store &store, const Request &r) {
  const QString uid = r.param(u"uid"_s);
  const QString path = u"accountDeletionRequests/"_s + uid;
  // The note is judged here but its refusal is held back until the request has been read. Staff
  // thus learn that a request is missing or closed before being asked for a note.
  const admin::Note note = admin::noteOf(r, "note", u"Add an admin note for the deletion request review."_s);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const std::optional<kit::Map> request = tx.get(path);
    if (!request) return refusal(404, u"We could not find that deletion request."_s, u"NOT_FOUND"_s);
    const QString status = textOf(*request, u"status"_s);
    if (status != "open"_L1)
      return refusal(409, u"Only open deletion requests can be reviewed."_s, u"REQUEST_NOT_OPEN"_s);
    if (note.refused) return *note.refused;
    const QString at = utcIsoNow();
    // The e-mail address and request time are copied into the audit record, so they can be read
    // there without the request document. previousStatus is "open" whenever this line is reached.
    const QString auditId = admin::recordDecision(
        tx, r.uid,
        admin::Decision{u"account_deletion_reviewed"_s, u"accountDeletionRequest"_s, uid, note.text,
                        kit::Map{{"previousStatus", status},
                                 {"requestEmail", textOf(*request, u"email"_s)},
                                 {"requestedAt", textOf(*request, u"requestedAt"_s)}}},
        at);
    // Leaving "open" is what blocks a second review: a repeat of the same call stops at the status
    // check with a 409.
    tx.set(path,
           kit::Map{{"status", "reviewed"}, {"reviewedBy", r.uid}, {"reviewedAt", at}, {"reviewNote", note.text},
                    {"auditId", auditId}, {"updatedAt", at}},
           true);
    return Response::ofJson(kit::Map{{"status", true}, {"auditId", auditId}});
  });
}

}  // namespace report_admin_routes

void registerReportAdminRoutes(Router &router, ApiContext &context) {
  // Both handlers hold the plain store pointer by value, so it has to stay valid as long as the
  // router serves requests.
  Store *store = context.store;
  router.add("POST", u"/api/admin/reports/{reportId}/resolve"_s, Access::Staff,
             [store](const Request &r) { return report_admin_routes::resolveReport(*store, r); });
  router.add("POST", u"/api/admin/account-deletion-requests/{uid}/review"_s, Access::Staff,
             [store](const Request &r) { return report_admin_routes::reviewDeletionRequest(*store, r); });
}

}  // namespace cloud::local
