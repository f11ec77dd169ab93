// The card-terminal desk's calls for money and access: desk operators, the month's report and its
// export, uncertain card sales, OlivePay settlements and the card processor's notifications.
#include <chrono>

#include "app/admin/admin_records.h"
#include "app/admin/admin_service.h"
#include "app/admin/pos/admin_pos_money_records.h"
#include "app/common/app_cloud.h"
#include "cloud/api_client.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace admin_pos_money_service {

// Takes the segments after admin/pos as separate items, so ids are never pasted into a path by
// hand: {"operators", uid, "remove"} becomes admin, pos, operators, uid, remove before
// ApiClient::path joins them.
QString pos(const QStringList &rest) { return cloud::ApiClient::path(QStringList{u"admin"_s, u"pos"_s} + rest); }

// An export's bytes on HTTP 200; any other status fails with `sentence` and the status, unread.
kit::Task<QByteArray> exportBytes(QString path, QList<std::pair<QString, QString>> query, QString sentence) {
  cloud::ApiClient *api = AppCloud::api();
  // Checked before any request, so a signed-out user gets the same sentence as one whose session
  // the server rejects below.
  if (AppCloud::currentUid().isEmpty() || !api) throw kit::UserError(u"Sign in again."_s);
  cloud::ApiCallOptions options;
  options.timeout = std::chrono::seconds(60);
  options.query = std::move(query);
  cloud::ApiReply reply;
  try {
    auto asking = api->call("GET", path, {}, options);
    reply = co_await asking;
  } catch (const cloud::ApiError &e) {
    // Only this code is reworded; every other ApiError goes on to the caller unchanged.
    if (e.code() == "unauthenticated"_L1) throw kit::UserError(u"Sign in again."_s);
    throw;
  }
  // `sentence` must contain %1 for the status: with 503 the report export reads "Could not export
  // the report (503)."
  if (reply.status != 200) throw AdminServerMessage(sentence.arg(reply.status));
  co_return reply.raw;
}

}  // namespace admin_pos_money_service

using admin_pos_money_service::pos;

kit::Task<PosAccessList> AdminService::posOperators() {
  auto asking = adminGet(pos({u"operators"_s}), {}, u"Could not read who runs the POS desk."_s);
  const kit::Map reply = co_await asking;
  co_return PosAccessList::fromMap(reply);
}

// Posts to the same path as posGrantOperator; dryRun is what marks the request as a lookup, so it
// must stay in the body. The account found can be shown before access is granted.
kit::Task<PosAccessPerson> AdminService::posFindOperator(QString identifier) {
  const QString fallback = u"Could not find that account."_s;
  auto asking = adminPost(pos({u"operators"_s}), kit::Map{{"identifier", identifier}, {"dryRun", true}}, fallback);
  const kit::Map reply = co_await asking;
  const kit::Value &account = reply.value(u"account"_s);
  // A reply without an account map is treated as not found, with the same sentence as a failed
  // request, instead of parsing into a blank person.
  if (!account.isMap()) throw kit::UserError(fallback);
  co_return PosAccessPerson::fromMap(account.toMap());
}

// The real grant: the same path as the lookup, without dryRun and with a reason.
kit::Task<kit::Map> AdminService::posGrantOperator(QString identifier, QString reason) {
  auto sending = adminPost(pos({u"operators"_s}), kit::Map{{"identifier", identifier}, {"reason", reason}},
                           u"Could not give POS desk access."_s);
  co_return co_await sending;
}

// Removal names the person by uid in the path, whereas granting takes the identifier as typed.
kit::Task<kit::Map> AdminService::posRemoveOperator(QString uid, QString reason) {
  auto sending = adminPost(pos({u"operators"_s, uid, u"remove"_s}), kit::Map{{"reason", reason}}, u"Could not remove POS desk access."_s);
  co_return co_await sending;
}

// `month` is passed on as given, without a format check. posReportCsv reads the same path and
// differs by its format=csv parameter.
kit::Task<PosMonthlyReport> AdminService::posReport(QString month) {
  auto asking = adminGet(pos({u"report"_s}), {{u"month"_s, month}}, u"Could not build the report."_s);
  const kit::Map reply = co_await asking;
  co_return PosMonthlyReport::fromMap(reply);
}

// The checks arrive under "items", unlike the notifications in posEvents, which arrive under
// "events"; the order of the reply is kept.
kit::Task<QList<PosCheckView>> AdminService::posChecks() {
  auto asking = adminGet(pos({u"reconciliation"_s}), {}, u"Could not read the checks."_s);
  const kit::Map reply = co_await asking;
  QList<PosCheckView> out;
  for (const kit::Map &item : admin_records::maps(reply, u"items"_s)) out << PosCheckView::fromMap(item);
  co_return out;
}

// Both fields are always sent, so an empty note reaches the request as an empty string.
kit::Task<kit::Map> AdminService::posResolveCheck(QString id, QString action, QString note) {
  auto sending = adminPost(pos({u"reconciliation"_s, id}), kit::Map{{"action", action}, {"note", note}}, u"Could not resolve this check."_s);
  co_return co_await sending;
}

kit::Task<kit::Map> AdminService::posOliveSettle(QString rrns, QString note) {
  kit::Map body{{"rrns", rrns}};
  // Here an empty note is left out of the body altogether, unlike in posResolveCheck.
  if (!note.isEmpty()) body.insert(u"note"_s, note);
  auto sending = adminPost(pos({u"olive"_s, u"settle"_s}), body, u"Could not apply this settlement."_s);
  co_return co_await sending;
}

kit::Task<QList<PosEventView>> AdminService::posEvents(QString state) {
  auto asking = adminGet(pos({u"events"_s}), {{u"state"_s, state}, {u"serial"_s, QString()}}, u"Could not read the notifications."_s);
  const kit::Map reply = co_await asking;
  QList<PosEventView> out;
  for (const kit::Map &item : admin_records::maps(reply, u"events"_s)) out << PosEventView::fromMap(item);
  co_return out;
}

// `key` in the path identifies the notification, so the body has nothing to carry and is an empty
// map.
kit::Task<kit::Map> AdminService::posEventRetry(QString key) {
  auto sending = adminPost(pos({u"events"_s, key, u"retry"_s}), kit::Map{}, u"Could not retry this credit."_s);
  co_return co_await sending;
}

// The notification is named in the path and the business that receives the payment in the body;
// swapping the two arguments would still compile, as both are strings.
kit::Task<kit::Map> AdminService::posEventAttach(QString key, QString businessId) {
  auto sending = adminPost(pos({u"events"_s, key, u"attach"_s}), kit::Map{{"businessId", businessId}}, u"Could not attach this payment."_s);
  co_return co_await sending;
}

// Returns the raw bytes of the reply, unparsed, so the caller can save them as they are. Errors
// follow exportBytes, not the adminGet route that posReport uses.
kit::Task<QByteArray> AdminService::posReportCsv(QString month) {
  auto asking = admin_pos_money_service::exportBytes(pos({u"report"_s}), {{u"format"_s, u"csv"_s}, {u"month"_s, month}},
                                                     u"Could not export the report (%1)."_s);
  co_return co_await asking;
}

kit::Task<QByteArray> AdminService::posEventsCsv() {
  auto asking = admin_pos_money_service::exportBytes(pos({u"events.csv"_s}), {{u"state"_s, QString()}},
                                                     u"Could not export the notifications (%1)."_s);
  co_return co_await asking;
}
