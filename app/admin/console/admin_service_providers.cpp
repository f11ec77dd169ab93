// The money held at the payment providers, the switch of the live providers, and subaccount sweeps:
// every figure is the server's, read from its ledger of the providers.
#include <chrono>
#include <memory>

#include "app/admin/admin_service.h"
#include "app/admin/console/admin_provider_records.h"
#include "app/common/app_cloud.h"
#include "app/common/text/display_text.h"
#include "cloud/api_client.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/errors.h"
#include "kit/json.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace admin_providers {

using BalanceState = kit::detail::StreamState<AdminProviderBalanceValue>;

struct Provider {
  QString name;      // "Flutterwave", "SeerBit"
  QString path;      // after the API base
  QString fallback;  // the reply's words when it has none
  bool hasLedger = false;
};

// One balance stream's polling: an attempt at once and one every 45 seconds while it is listened to.
// Attempts may overlap; each result becomes the last value as it arrives.
struct BalancePoll {
  Provider provider;
  std::weak_ptr<BalanceState> out;
  std::unique_ptr<kit::Timer> timer;
  AdminProviderBalanceValue last;
  bool notConfigured = false;
  bool stopped = false;
};

kit::Task<AdminProviderBalanceValue> readBalance(Provider provider) {
  cloud::ApiClient *api = AppCloud::api();
  if (AppCloud::currentUid().isEmpty() || !api) throw kit::UserError(u"Sign in again."_s);
  cloud::ApiCallOptions options;
  options.timeout = 70s;
  cloud::ApiReply reply;
  try {
    auto asking = api->call("GET", provider.path, {}, options);
    reply = co_await asking;
  } catch (const cloud::ApiError &e) {
    if (e.code() == "unauthenticated"_L1) throw kit::UserError(u"Sign in again."_s);
    throw;
  }
  kit::Map body;
  if (const QByteArray text = reply.raw.trimmed(); !text.isEmpty()) {
    const kit::Value decoded = kit::json::decode(text);
    if (!decoded.isMap()) throw kit::FormatError(u"The server's reply is not a JSON object."_s);
    body = decoded.toMap();
  }
  if (reply.status == 503) co_return AdminProviderBalanceValue::notConfigured();
  const kit::Value &ok = body.value(u"status"_s);
  if (reply.status == 200 && ok.isBool() && ok.toBool()) {
    AdminProviderBalanceValue v;
    v.configured = v.available = true;
    v.balanceKobo = admin_provider_records::maybeWhole(body, u"balanceKobo"_s);
    if (provider.hasLedger) v.ledgerBalanceKobo = admin_provider_records::maybeWhole(body, u"ledgerBalanceKobo"_s);
    v.asOf = admin_provider_records::maybeText(body, u"asOf"_s);
    co_return v;
  }
  const auto message = admin_provider_records::maybeText(body, u"message"_s);
  co_return AdminProviderBalanceValue::withMessage(message.value_or(provider.fallback));
}

QString failureText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return u"Unknown error"_s;
  }
}

void deliver(BalancePoll &poll, const AdminProviderBalanceValue &value) {
  poll.last = value;
  poll.notConfigured = !value.configured;
  if (auto out = poll.out.lock()) out->emitData(value);
}

kit::Task<void> attempt(std::shared_ptr<BalancePoll> poll) {
  if (poll->stopped) co_return;
  // The attempt's overall limit: past it the value says the provider did not answer, and the late
  // answer is dropped.
  auto settled = std::make_shared<bool>(false);
  kit::Timer::singleShot(75s, nullptr, [settled, w = std::weak_ptr<BalancePoll>(poll)] {
    auto p = w.lock();
    if (!p || *settled || p->stopped) return;
    *settled = true;
    deliver(*p, AdminProviderBalanceValue::withMessage(
                    p->provider.name + u" did not respond. The provider may be down - check before relying on payouts through it."_s));
  });
  std::optional<AdminProviderBalanceValue> value;
  std::exception_ptr failure;
  try {
    auto reading = readBalance(poll->provider);
    value = co_await reading;
  } catch (...) {
    failure = std::current_exception();
  }
  if (*settled || poll->stopped) co_return;
  *settled = true;
  if (value) {
    deliver(*poll, *value);
    co_return;
  }
  auto out = poll->out.lock();
  if (!out) co_return;
  if (poll->notConfigured) out->emitData(poll->last);
  else out->emitData(AdminProviderBalanceValue::withMessage(u"Could not reach "_s + poll->provider.name + u": "_s +
                                                            AdminService::shortError(failureText(failure))));
  out->emitError(failure);
}

kit::Stream<AdminProviderBalanceValue> watchBalance(Provider provider) {
  auto out = std::make_shared<BalanceState>();
  out->broadcast = false;
  auto poll = std::make_shared<BalancePoll>();
  poll->provider = provider;
  poll->last = AdminProviderBalanceValue::checking(provider.name);
  poll->out = out;
  std::weak_ptr<BalanceState> weak = out;
  out->onListen = [weak, poll] {
    auto o = weak.lock();
    if (!o) return;
    o->emitData(poll->last);
    poll->timer = std::make_unique<kit::Timer>();
    QObject::connect(poll->timer.get(), &kit::Timer::timeout, [w = std::weak_ptr<BalancePoll>(poll)] {
      if (auto p = w.lock()) kit::detach(attempt(p), u"AdminService.watchBalance"_s);
    });
    poll->timer->start(45s, true);
    o->teardown = [poll] {
      poll->stopped = true;
      if (poll->timer) poll->timer->stop();
    };
    kit::detach(attempt(poll), u"AdminService.watchBalance"_s);
  };
  out->onCancel = [weak] {
    auto o = weak.lock();
    if (!o) return;
    if (auto td = std::move(o->teardown)) td();
  };
  return kit::Stream<AdminProviderBalanceValue>(out);
}

kit::Map dataOf(const kit::Map &reply) {
  const kit::Value &data = reply.value(u"data"_s);
  return data.isMap() ? data.toMap() : kit::Map{};
}

kit::Task<AdminFundingProvider> rail(QByteArray method, QString path, kit::Value body, std::chrono::milliseconds timeout,
                                     QString fallback) {
  auto asking = AdminService::adminCall(method, path, body, {}, timeout, fallback);
  const kit::Map reply = co_await asking;
  co_return AdminFundingProvider::fromMap(dataOf(reply));
}

kit::Task<AdminProviderBalance> otherBalance(QString name, QString path) {
  AdminProviderBalance line{name, std::nullopt, std::nullopt};
  try {
    auto asking = AdminService::adminCall("GET", path, {}, {}, 30s, u"Could not read the balance."_s);
    const kit::Map reply = co_await asking;
    line.balanceKobo = admin_provider_records::maybeWhole(reply, u"balanceKobo"_s);
  } catch (const std::exception &e) {
    QString text = QString::fromUtf8(e.what());
    if (const qsizetype at = text.indexOf(u"Exception: "_s); at >= 0) text.remove(at, 11);
    line.error = text;
    line.balanceKobo.reset();
  }
  co_return line;
}

}  // namespace admin_providers

QString AdminService::shortError(const QString &failure) {
  QString text = failure;
  if (const qsizetype at = text.indexOf(u"Exception: "_s); at >= 0) text.remove(at, 11);
  text = text.trimmed();
  if (text.contains(u"timeout"_s, Qt::CaseInsensitive)) return u"it timed out."_s;
  if (text.size() > 120) return cutText(text, 117) + u"..."_s;
  return text.endsWith(u'.') ? text : text + u'.';
}

kit::Stream<AdminProviderBalanceValue> AdminService::watchFlutterwaveBalance() {
  return admin_providers::watchBalance(
      {u"Flutterwave"_s, u"/admin/flutterwave/balance"_s, u"Could not fetch the Flutterwave balance right now."_s, true});
}

kit::Stream<AdminProviderBalanceValue> AdminService::watchSeerbitPocketBalance() {
  return admin_providers::watchBalance(
      {u"SeerBit"_s, u"/admin/seerbit/pocket-balance"_s, u"Could not fetch the SeerBit pocket balance right now."_s, false});
}

kit::Task<AdminFundingProvider> AdminService::fetchFundingProvider() {
  return admin_providers::rail("GET", u"/admin/funding/provider"_s, {}, 20s, u"Could not read the funding provider."_s);
}

kit::Task<AdminFundingProvider> AdminService::fetchPayoutProvider() {
  return admin_providers::rail("GET", u"/admin/payouts/provider"_s, {}, 20s, u"Could not read the payout provider."_s);
}

kit::Task<AdminFundingProvider> AdminService::setFundingProvider(QString provider, QString reason) {
  return admin_providers::rail("POST", u"/admin/funding/provider"_s, kit::Map{{"provider", provider}, {"reason", reason}}, 30s,
                               u"Could not switch the funding provider."_s);
}

kit::Task<AdminFundingProvider> AdminService::setPayoutProvider(QString provider, QString reason) {
  return admin_providers::rail("POST", u"/admin/payouts/provider"_s, kit::Map{{"provider", provider}, {"reason", reason}}, 30s,
                               u"Could not switch the payout provider."_s);
}

kit::Task<QList<AdminProviderBalance>> AdminService::fetchOtherProviderBalances() {
  // Tasks start as they are made: both reads are under way before either is awaited.
  auto paystack = admin_providers::otherBalance(u"Paystack"_s, u"/admin/paystack/balance"_s);
  auto seerbit = admin_providers::otherBalance(u"SeerBit payout pocket"_s, u"/admin/seerbit/pocket-balance"_s);
  QList<AdminProviderBalance> lines;
  lines.append(co_await paystack);
  lines.append(co_await seerbit);
  co_return lines;
}

kit::Task<AdminPsaPool> AdminService::fetchMerchantFloat() {
  const QString fallback = u"Could not read the Flutterwave balance."_s;
  cloud::ApiClient *api = AppCloud::api();
  if (AppCloud::currentUid().isEmpty() || !api) throw kit::UserError(u"Sign in again."_s);
  cloud::ApiCallOptions options;
  options.timeout = 30s;
  cloud::ApiReply reply;
  try {
    auto asking = api->call("GET", u"/admin/flutterwave/balance"_s, {}, options);
    reply = co_await asking;
  } catch (const cloud::ApiError &e) {
    if (e.code() == "unauthenticated"_L1) throw kit::UserError(u"Sign in again."_s);
    throw;
  }
  if (reply.status == 502) {
    // The server could not reach Flutterwave: a record that says so, not a failure.
    QString message = fallback;
    try {
      const kit::Value decoded = kit::json::decode(reply.raw.trimmed());
      if (decoded.isMap() && decoded.toMap().value(u"message"_s).isString()) message = decoded.toMap().value(u"message"_s).toString();
    } catch (const std::exception &) {
    }
    co_return AdminPsaPool::fromMap(kit::Map{{"balanceError", message}});
  }
  co_return AdminPsaPool::fromMap(decodeAdmin(reply.status, reply.raw, fallback));
}

kit::Task<AdminPsaPool> AdminService::fetchPsaPool(bool detail, bool fresh) {
  QList<std::pair<QString, QString>> query{{detail ? u"detail"_s : u"pool"_s, u"true"_s}};
  if (fresh) query.append({u"fresh"_s, u"true"_s});
  auto asking = adminCall("GET", u"/admin/flutterwave/balance"_s, {}, query, fresh ? 175s : 30s,
                          u"Could not read the Flutterwave balances."_s);
  const kit::Map reply = co_await asking;
  co_return AdminPsaPool::fromMap(reply);
}

kit::Task<AdminSweepConfig> AdminService::fetchSweepConfig() {
  auto asking = adminCall("GET", u"/admin/flutterwave/sweep/config"_s, {}, {}, 20s, u"Could not read the sweep settings."_s);
  const kit::Map reply = co_await asking;
  co_return AdminSweepConfig::fromMap(admin_providers::dataOf(reply));
}

kit::Task<AdminSweepConfig> AdminService::saveSweepConfig(bool enabled, QString destinationBarterId, qint64 floorKobo,
                                                          qint64 autoMaxKobo) {
  const kit::Map body{{"enabled", enabled}, {"destinationBarterId", destinationBarterId}, {"floorKobo", floorKobo},
                      {"autoMaxKobo", autoMaxKobo}};
  auto asking = adminCall("POST", u"/admin/flutterwave/sweep/config"_s, body, {}, 20s, u"Could not save the sweep settings."_s);
  const kit::Map reply = co_await asking;
  co_return AdminSweepConfig::fromMap(admin_providers::dataOf(reply));
}

kit::Task<std::optional<QString>> AdminService::validateSweepDestination(QString accountNumber) {
  auto asking = adminCall("POST", u"/admin/flutterwave/sweep/validate-destination"_s, kit::Map{{"accountNumber", accountNumber}},
                          {}, 30s, u"Could not validate that destination."_s);
  const kit::Map reply = co_await asking;
  const kit::Value &resolved = reply.value(u"resolved"_s);
  if (!(resolved.isBool() && resolved.toBool())) {
    const auto message = admin_provider_records::maybeText(reply, u"message"_s);
    throw AdminServerMessage(message.value_or(u"Flutterwave could not resolve that destination."_s));
  }
  co_return admin_provider_records::maybeText(admin_providers::dataOf(reply), u"accountName"_s);
}

kit::Task<kit::Map> AdminService::sweepSubaccount(QString subaccountReference, QString destinationBarterId, bool confirm) {
  const kit::Map body{{"subaccountReference", subaccountReference}, {"destinationBarterId", destinationBarterId}, {"confirm", confirm}};
  auto asking = adminCall("POST", u"/admin/flutterwave/subaccount/sweep"_s, body, {}, 60s, u"Could not sweep that subaccount."_s);
  const kit::Map reply = co_await asking;
  co_return admin_providers::dataOf(reply);
}

kit::Task<void> AdminService::refreshSweepStatuses() {
  try {
    auto asking = adminCall("POST", u"/admin/flutterwave/sweeps/refresh"_s, {}, {}, 45s, QString());
    co_await asking;
  } catch (const std::exception &) {
    // The history is read as stored when the statuses cannot be brought up to date.
  }
}

kit::Task<QList<AdminSweepRecord>> AdminService::fetchSweepHistory() {
  auto refreshing = refreshSweepStatuses();
  co_await refreshing;
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) throw kit::UserError(u"Sign in again."_s);
  auto reading = db->collection(u"flutterwaveSweeps"_s).orderBy(u"createdAt"_s, true).limit(30).get();
  const cloud::QuerySnapshot snap = co_await reading;
  QList<AdminSweepRecord> out;
  for (const auto &doc : snap.docs()) out.append(AdminSweepRecord::fromMap(doc.data()));
  co_return out;
}

kit::Task<QList<AdminSweepProposal>> AdminService::fetchSweepProposals() {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) throw kit::UserError(u"Sign in again."_s);
  auto reading = db->collection(u"flutterwaveSweepProposals"_s).orderBy(u"proposedAt"_s, true).limit(50).get();
  const cloud::QuerySnapshot snap = co_await reading;
  QList<AdminSweepProposal> out;
  for (const auto &doc : snap.docs()) {
    AdminSweepProposal p = AdminSweepProposal::fromMap(doc.data());
    if (p.status == QLatin1String("awaiting_admin")) out.append(p);
  }
  co_return out;
}
