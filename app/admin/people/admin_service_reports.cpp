// Reports and account deletion requests: live lists read through the staff-only rules, decisions made
// by the server.

#include <optional>

#include "app/admin/admin_service.h"
#include "app/admin/people/admin_report_records.h"
#include "app/common/app_cloud.h"
#include "cloud/api_client.h"
#include "cloud/firestore/firestore.h"

using namespace Qt::StringLiterals;

namespace admin_report_calls {

// Shared by the reports and the deletion requests; each list is capped on its own.
constexpr qint64 liveListLimit = 200;

// The live lists need the signed-in user's database client.
template <class T>
std::optional<kit::Stream<T>> withoutDatabase() {
  // An empty optional means the client is there and the caller can go on. Otherwise the caller
  // returns the error stream, so its listener gets the failure through the usual error callback.
  if (AppCloud::firestore()) return std::nullopt;
  return kit::Stream<T>::error(kit::UserError(u"Sign in again."_s));
}

// Stops a decision before any request is made when nobody is signed in. The callers here use it
// for that check and ignore the uid.
QString signedInOrRefuse() {
  const QString uid = AppCloud::currentUid();
  if (uid.isEmpty()) throw kit::UserError(u"Not signed in"_s);
  return uid;
}

}  // namespace admin_report_calls

// Each snapshot is converted into a whole new list. Firestore skips documents without the ordering
// field, so a report with no createdAt is not listed.
kit::Stream<QList<AdminReport>> AdminService::watchReports() {
  if (auto none = admin_report_calls::withoutDatabase<QList<AdminReport>>()) return *none;
  // Ordered by the server, so the limit keeps the newest reports.
  return AppCloud::firestore()
      ->collection(u"reports"_s)
      .orderBy(u"createdAt"_s, true)
      .limit(admin_report_calls::liveListLimit)
      .snapshots()
      .map([](const cloud::QuerySnapshot &snap) {
        QList<AdminReport> out;
        out.reserve(qsizetype(snap.docs().size()));
        for (const cloud::DocumentSnapshot &doc : snap.docs()) out << AdminReport::fromDoc(doc.id(), doc.data());
        return out;
      });
}

// Works like watchReports(), ordered by the time of the request, newest first. The document id
// goes to fromDoc() as well, which needs it when the stored uid is blank.
kit::Stream<QList<AdminAccountDeletionRequest>> AdminService::watchAccountDeletionRequests() {
  if (auto none = admin_report_calls::withoutDatabase<QList<AdminAccountDeletionRequest>>()) return *none;
  return AppCloud::firestore()
      ->collection(u"accountDeletionRequests"_s)
      .orderBy(u"requestedAt"_s, true)
      .limit(admin_report_calls::liveListLimit)
      .snapshots()
      .map([](const cloud::QuerySnapshot &snap) {
        QList<AdminAccountDeletionRequest> out;
        out.reserve(qsizetype(snap.docs().size()));
        for (const cloud::DocumentSnapshot &doc : snap.docs())
          out << AdminAccountDeletionRequest::fromDoc(doc.id(), doc.data());
        return out;
      });
}

// Days count only for a suspension; the reports screen passes 0 with the other actions. Both
// action and note are sent as given.
kit::Task<void> AdminService::actOnReport(AdminReport report, QString action, int days, QString note) {
  const QString path = cloud::ApiClient::path({u"admin"_s, u"reports"_s, report.id, u"action"_s});
  auto sending = adminPost(path, kit::Map{{"action", action}, {"note", note}, {"days", days}},
                           u"Could not act on this report."_s);
  co_await sending;
}

// The outcome is checked here because it arrives as free text: "resolved" and "dismissed" pass,
// and "open", for example, is refused. An empty note is allowed.
kit::Task<void> AdminService::resolveReport(AdminReport report, QString note, QString outcome) {
  admin_report_calls::signedInOrRefuse();
  if (outcome != "resolved"_L1 && outcome != "dismissed"_L1) throw kit::UserError(u"Choose a valid report outcome."_s);
  const QString path = cloud::ApiClient::path({u"admin"_s, u"reports"_s, report.id, u"resolve"_s});
  auto sending = adminPost(path, kit::Map{{"outcome", outcome}, {"note", note.trimmed()}}, u"Could not update report."_s);
  co_await sending;
}

// Unlike resolveReport(), this needs a note, of 1 to 240 characters after trimming. The status
// tested is the one in the caller's copy, which may be older than the stored request.
kit::Task<void> AdminService::reviewAccountDeletionRequest(AdminAccountDeletionRequest request, QString note) {
  admin_report_calls::signedInOrRefuse();
  if (request.status != "open"_L1) throw kit::UserError(u"Only open deletion requests can be reviewed."_s);
  const QString trimmed = note.trimmed();
  if (trimmed.isEmpty()) throw kit::UserError(u"Add an admin note for the deletion request review."_s);
  if (trimmed.size() > 240) throw kit::UserError(u"Admin note must be 240 characters or less."_s);
  // The request is addressed by uid, since deletion requests are kept under the user's id.
  const QString path = cloud::ApiClient::path({u"admin"_s, u"account-deletion-requests"_s, request.uid, u"review"_s});
  auto sending = adminPost(path, kit::Map{{"note", trimmed}}, u"Could not review deletion request."_s);
  co_await sending;
}
