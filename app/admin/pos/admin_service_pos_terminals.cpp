/*
 * Sends the desk's terminal, stock and application requests and parses the replies into records.
 * Each method builds a path and, for changes, a body, then awaits adminGet or adminPost with the
 * sentence to use on failure. Optional fields pass through putText and putAmount, which leave
 * unset values out. Reads return typed records, while most changes hand back the server's map as
 * it came.
 */
#include "app/admin/admin_service.h"

#include "app/admin/admin_records.h"
#include "app/admin/pos/admin_pos_records.h"
#include "cloud/api_client.h"

using namespace Qt::StringLiterals;

namespace pos_terminal_service {

// An empty value adds no key, so posTerminalAction with only a note sends just "action" and
// "note". It follows that a field written this way cannot be blanked by passing an empty string.
void putText(kit::Map &body, const char *key, const QString &value) {
  if (!value.isEmpty()) body.insert(QString::fromLatin1(key), value);
}

// Zero and negative amounts add no key, so an explicit 0 cannot be sent. An amount that
// typedNairaAsKobo could not read is 0 and is left out in the same way.
void putAmount(kit::Map &body, const char *key, qint64 kobo) {
  if (kobo > 0) body.insert(QString::fromLatin1(key), kobo);
}

}  // namespace pos_terminal_service

using pos_terminal_service::putAmount;
using pos_terminal_service::putText;

kit::Task<PosOverview> AdminService::posOverview() {
  auto loading = adminGet(u"/admin/pos/overview"_s, {}, u"Could not read the terminals."_s);
  const kit::Map reply = co_await loading;
  co_return PosOverview::fromMap(reply);
}

// Only `action` is always in the body; the serial travels in the path. The three optional
// arguments are all strings, so their order at the call matters.
kit::Task<kit::Map> AdminService::posTerminalAction(QString serial, QString action, QString businessId, QString terminalId,
                                                    QString note) {
  kit::Map body{{"action", action}};
  putText(body, "businessId", businessId);
  putText(body, "terminalId", terminalId);
  putText(body, "note", note);
  auto posting = adminPost(cloud::ApiClient::path({u"admin"_s, u"pos"_s, u"terminals"_s, serial}), body,
                           u"Could not change this terminal."_s);
  co_return co_await posting;
}

// `serial` is sent even when empty, and `costKobo` is in kobo, not naira.
kit::Task<kit::Map> AdminService::posAddStock(QString serial, QString model, qint64 costKobo, QString provider,
                                              QString terminalId) {
  kit::Map body{{"serial", serial}};
  putText(body, "model", model);
  putAmount(body, "costKobo", costKobo);
  putText(body, "provider", provider);
  putText(body, "terminalId", terminalId);
  auto posting = adminPost(u"/admin/pos/stock"_s, body, u"Could not add this device to stock."_s);
  co_return co_await posting;
}

kit::Task<QList<PosTerminalSale>> AdminService::posTerminalSales(QString serial) {
  auto loading = adminGet(cloud::ApiClient::path({u"admin"_s, u"pos"_s, u"terminals"_s, serial, u"sales"_s}), {},
                          u"Could not read the sales."_s);
  const kit::Map reply = co_await loading;
  QList<PosTerminalSale> sales;
  for (const kit::Map &m : admin_records::maps(reply, u"sales"_s)) sales << PosTerminalSale::fromMap(m);
  co_return sales;
}

// `text` skips putText, so an empty message is still posted; callers check it first if that
// matters.
kit::Task<kit::Map> AdminService::posMessage(QString serial, QString text) {
  auto posting = adminPost(cloud::ApiClient::path({u"admin"_s, u"pos"_s, u"terminals"_s, serial, u"message"_s}),
                           kit::Map{{"text", text}}, u"Could not send the message."_s);
  co_return co_await posting;
}

kit::Task<QList<PosApplication>> AdminService::posApplications() {
  auto loading = adminGet(u"/admin/pos/applications"_s, {{u"status"_s, QString()}}, u"Could not read the applications."_s);
  const kit::Map reply = co_await loading;
  QList<PosApplication> out;
  // PosApplication::fromMap takes the id as a separate argument, so it is read from the same map
  // and passed beside it.
  for (const kit::Map &m : admin_records::maps(reply, u"applications"_s))
    out << PosApplication::fromMap(admin_records::text(m, u"id"_s), m);
  co_return out;
}

// One call serves every action on an application: the caller fills in what the action needs, and
// whatever is left empty or zero stays out of the body.
kit::Task<kit::Map> AdminService::posApplicationAction(QString id, QString action, QString note, QString serial, QString model,
                                                       qint64 depositKobo, qint64 monthlyFeeKobo) {
  kit::Map body{{"action", action}};
  putText(body, "note", note);
  putText(body, "serial", serial);
  putText(body, "model", model);
  putAmount(body, "depositKobo", depositKobo);
  putAmount(body, "monthlyFeeKobo", monthlyFeeKobo);
  auto posting = adminPost(cloud::ApiClient::path({u"admin"_s, u"pos"_s, u"applications"_s, id}), body,
                           u"Could not change this application."_s);
  co_return co_await posting;
}

kit::Task<PosStockImport> AdminService::posImportStock(QString text, QString provider, QString model, bool dryRun) {
  kit::Map body{{"text", text}};
  putText(body, "provider", provider);
  putText(body, "model", model);
  // Inserted directly so that false is sent explicitly too. A trial run and a real import share
  // this request and the same result type, so only this flag tells them apart.
  body.insert(u"dryRun"_s, dryRun);
  auto posting = adminPost(u"/admin/pos/stock/import"_s, body, u"Could not import the devices."_s);
  const kit::Map reply = co_await posting;
  co_return PosStockImport::fromMap(reply);
}
