/*
 * Asks the wallet server whether a PIN is set and whether an entered one is right, and turns
 * failures into kit::UserError with text for the user. An accepted PIN leaves its token in this
 * object for pinToken().
 */
#include "app/services/payment_pin_service.h"

#include <QRegularExpression>

#include "app/services/app_cloud.h"
#include "cloud/api_client.h"
#include "kit/errors.h"

using namespace std::chrono_literals;

kit::Task<bool> PaymentPinService::hasPin() {
  cloud::ApiClient *api = AppCloud::api();
  if (!api) throw kit::UserError(couldNotCheck);
  cloud::ApiReply reply;
  try {
    cloud::ApiCallOptions options;
    options.timeout = 12s;
    auto call = api->get(QStringLiteral("/wallet/pin/status"), options);
    reply = co_await call;
  } catch (...) {
    throw kit::UserError(couldNotCheck);
  }
  // Other statuses throw, so that a server failure is not taken for "no PIN set".
  if (reply.status != 200) throw kit::UserError(couldNotCheck);
  co_return reply.body.asMap().value(QStringLiteral("hasPin")).optBool().value_or(false);
}

kit::Task<bool> PaymentPinService::verifyPin(QString pin) {
  static const QRegularExpression fourDigits(QStringLiteral("^[0-9]{4}$"));
  if (!fourDigits.match(pin).hasMatch()) throw kit::UserError(malformedPin);
  cloud::ApiClient *api = AppCloud::api();
  if (!api) throw kit::UserError(couldNotCheck);
  cloud::ApiReply reply;
  try {
    kit::Map body;
    body.insert(QStringLiteral("pin"), pin);
    cloud::ApiCallOptions options;
    options.timeout = 20s;
    auto call = api->post(QStringLiteral("/wallet/pin/verify"), kit::Value(body), options);
    reply = co_await call;
  } catch (...) {
    throw kit::UserError(couldNotCheck);
  }
  const kit::Map answer = reply.body.asMap();
  if (reply.status == 429) {
    const QString message = answer.value(QStringLiteral("message")).asString().trimmed();
    throw kit::UserError(message.isEmpty() ? throttled : message);
  }
  if (reply.status == 200) {
    const bool valid = answer.value(QStringLiteral("valid")).optBool().value_or(false);
    // A refused PIN leaves the token of an earlier success in place.
    if (valid) token = answer.value(QStringLiteral("pinToken")).asString();
    co_return valid;
  }
  // The code counts whatever the status, once 429 and 200 are dealt with: a 404 carrying
  // pin_not_set gives false, while a 500 without it throws.
  if (reply.status == 401 || answer.value(QStringLiteral("code")).asString() == QLatin1String("pin_not_set"))
    co_return false;
  throw kit::UserError(couldNotCheck);
}
