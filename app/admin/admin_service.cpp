#include "app/admin/admin_service.h"

#include <chrono>

#include "app/business/health/business_portfolio.h"
#include "app/common/app_cloud.h"
#include "app/wallet/payment_service.h"
#include "app/wallet/payment_records.h"
#include "cloud/api_client.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

kit::Task<void> AdminService::requestPoolWithdrawal(QString accountId, QString accountNumber, QString bankCode,
                                                    double amount) {
  cloud::ApiClient *api = AppCloud::api();
  if (AppCloud::currentUid().isEmpty() || !api) throw kit::UserError(u"Sign in again."_s);
  const QString signature =
      QStringList{u"pool-withdraw"_s, accountId, bankCode, accountNumber, PaymentService::amountText(amount)}.join(u'|');
  const kit::Map body{{"accountId", accountId},
                      {"amount", amount},
                      {"accountNumber", accountNumber},
                      {"bankCode", bankCode},
                      {"idempotencyKey", PaymentService::idempotencyKeyFor(signature)}};
  cloud::ApiCallOptions options;
  options.timeout = std::chrono::seconds(30);
  cloud::ApiReply reply;
  try {
    auto sending = api->call("POST", u"/admin/pool/withdraw/request"_s, kit::Value(body), options);
    reply = co_await sending;
  } catch (const cloud::ApiError &e) {
    if (e.code() == "unauthenticated"_L1) throw kit::UserError(u"Sign in again."_s);
    throw;
  }
  const kit::Map answer = reply.body.isMap() ? reply.body.toMap() : kit::Map{};
  if (reply.status == 200 && payment_records::flagOf(answer.value(u"status"_s))) {
    PaymentService::forgetIdempotencyKey(signature);
    co_return;
  }
  const QString message = payment_records::textOf(answer.value(u"message"_s)).trimmed();
  throw kit::UserError(message.isEmpty() ? u"Could not start this withdrawal."_s : message);
}

kit::Task<BusinessPortfolio> AdminService::loadBusinessPortfolio() {
  cloud::ApiClient *api = AppCloud::api();
  if (AppCloud::currentUid().isEmpty() || !api) throw kit::UserError(u"Sign in again."_s);
  cloud::ApiCallOptions options;
  options.timeout = std::chrono::seconds(60);
  options.query = {{u"limit"_s, u"100"_s}};
  cloud::ApiReply reply;
  try {
    auto loading = api->call("GET", u"/admin/businesses/scores"_s, {}, options);
    reply = co_await loading;
  } catch (const cloud::ApiError &e) {
    if (e.code() == "unauthenticated"_L1) throw kit::UserError(u"Sign in again."_s);
    throw;
  }
  const kit::Map answer = reply.body.isMap() ? reply.body.toMap() : kit::Map{};
  if (reply.status == 200 && payment_records::flagOf(answer.value(u"status"_s)) && answer.value(u"portfolio"_s).isMap())
    co_return BusinessPortfolio::fromMap(answer.value(u"portfolio"_s).toMap());
  const QString message = payment_records::textOf(answer.value(u"message"_s)).trimmed();
  throw kit::UserError(message.isEmpty() ? u"The portfolio could not be loaded."_s : message);
}
