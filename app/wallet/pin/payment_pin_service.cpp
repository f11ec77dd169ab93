/*
 * Talks to the server about the PIN and keeps the token that a successful check or change earns.
 * hasPin() and verifyPin() turn failures into messages fit for the user, while setPin() lets
 * transport errors through. Tokens go into one process-wide slot through hold(), and
 * pinTokenEntry() empties it for the next payment request. The slot is static, so separate service
 * objects share it. After a change, setPin() also removes outdated copies of the PIN data.
 */
#include "app/wallet/pin/payment_pin_service.h"

#include <QDebug>
#include <QRegularExpression>

#include <utility>

#include "app/common/app_cloud.h"
#include "app/accounts/biometric_vault.h"
#include "cloud/api_client.h"
#include "cloud/firestore/field_value.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/errors.h"

using namespace std::chrono_literals;

namespace {
// One slot for the whole process: whichever check ran last earned the token the next payment carries.
// It belongs to the person who earned it, so another person signed in later never spends it.
struct HeldToken {
  QString uid;
  QString token;
};
// Returns a reference to a function-local static, created on first use, so callers can assign,
// reset or exchange the slot in place.
std::optional<HeldToken> &heldToken() {
  static std::optional<HeldToken> token;
  return token;
}

// An empty token or a missing user clears the slot instead of leaving an older token in it.
void hold(const QString &token) {
  const QString uid = AppCloud::currentUid();
  if (uid.isEmpty() || token.isEmpty()) heldToken().reset();
  else heldToken() = HeldToken{uid, token};
}

// A body that is not a map reads as an empty one, so callers can look up keys without checking its
// type first.
kit::Map replyMap(const cloud::ApiReply &reply) { return reply.body.isMap() ? reply.body.asMap() : kit::Map{}; }
}  // namespace

// Runs before a request is built, so malformed input costs no round trip. The expression is static
// and compiled once.
void PaymentPinService::validate(const QString &pin) {
  static const QRegularExpression fourDigits(QStringLiteral("^[0-9]{4}$"));
  if (!fourDigits.match(pin).hasMatch()) throw kit::UserError(malformedPin);
}

kit::Task<bool> PaymentPinService::hasPin() {
  cloud::ApiClient *api = AppCloud::api();
  if (!api) throw kit::UserError(couldNotCheck);
  cloud::ApiReply reply;
  try {
    cloud::ApiCallOptions options;
    options.timeout = 12s;
    auto call = api->get(QStringLiteral("/wallet/pin/status"), options);
    reply = co_await call;
  } catch (const std::exception &e) {
    // The technical cause goes to the log only; the user sees the general sentence.
    qDebug().noquote() << "PIN status check failed:" << e.what();
    throw kit::UserError(couldNotCheck);
  } catch (...) {
    throw kit::UserError(couldNotCheck);
  }
  const kit::Map answer = replyMap(reply);
  // HTTP 200 alone is not enough. {status: true, hasPin: false} returns false, while {status:
  // false} throws, so "no PIN" is never confused with "no answer".
  if (reply.status != 200 || !answer.value(QStringLiteral("status")).optBool().value_or(false))
    throw kit::UserError(couldNotCheck);
  co_return answer.value(QStringLiteral("hasPin")).optBool().value_or(false);
}

kit::Task<bool> PaymentPinService::verifyPin(QString pin) {
  validate(pin);
  cloud::ApiClient *api = AppCloud::api();
  if (!api) throw kit::UserError(couldNotCheck);
  cloud::ApiReply reply;
  try {
    cloud::ApiCallOptions options;
    options.timeout = 20s;
    auto call = api->post(QStringLiteral("/wallet/pin/verify"), kit::Value(kit::Map{{"pin", pin}}), options);
    reply = co_await call;
  } catch (const std::exception &e) {
    qDebug().noquote() << "Server PIN verify unavailable:" << e.what();
    throw kit::UserError(couldNotCheck);
  } catch (...) {
    throw kit::UserError(couldNotCheck);
  }
  const kit::Map answer = replyMap(reply);
  // Tested ahead of the general failure check, which would otherwise replace the lock-out message
  // with the connection one.
  if (reply.status == 429) {
    const QString message = answer.value(QStringLiteral("message")).asString().trimmed();
    throw kit::UserError(message.isEmpty() ? throttled : message);
  }
  if (reply.status != 200 || !answer.value(QStringLiteral("status")).optBool().value_or(false))
    throw kit::UserError(couldNotCheck);
  // A wrong PIN returns before hold(), so it does not disturb a token earned earlier.
  if (!answer.value(QStringLiteral("verified")).optBool().value_or(false)) co_return false;
  const QString token = answer.value(QStringLiteral("pinToken")).asString();
  hold(token);
  co_return true;
}

kit::Task<void> PaymentPinService::setPin(QString pin, std::optional<QString> currentPin) {
  validate(pin);
  cloud::ApiClient *api = AppCloud::api();
  if (!api) throw kit::UserError(couldNotSave);
  kit::Map body{{"pin", pin}};
  // Left out for a first PIN and after a confirmed reset, where the caller passes no old one.
  if (currentPin && !currentPin->isEmpty()) body.insert(QStringLiteral("currentPin"), *currentPin);
  cloud::ApiCallOptions options;
  options.timeout = 20s;
  auto call = api->post(QStringLiteral("/wallet/pin/set"), kit::Value(body), options);
  const cloud::ApiReply reply = co_await call;
  const kit::Map answer = replyMap(reply);
  if (reply.status != 200 || !answer.value(QStringLiteral("status")).optBool().value_or(false)) {
    const QString message = answer.value(QStringLiteral("message")).asString().trimmed();
    throw kit::UserError(message.isEmpty() ? couldNotSave : message);
  }
  const QString token = answer.value(QStringLiteral("pinToken")).asString();
  // Unlike in verifyPin(), a reply with an empty token leaves the slot alone.
  if (!token.isEmpty()) hold(token);

  // The PIN kept behind device unlock is stale now, and the old profile copy goes for good.
  const QString uid = AppCloud::currentUid();
  // The server has accepted the PIN by now. The clean-up below swallows its errors, because a
  // throw would tell the user that a saved PIN had failed.
  if (uid.isEmpty()) co_return;
  try {
    BiometricVault vault;
    auto forgetting = vault.forgetPin(uid);
    co_await forgetting;
  } catch (...) {
  }
  if (cloud::Firestore *db = AppCloud::firestore()) {
    try {
      kit::Map cleanUp{{"paymentPinHash", cloud::FieldValue::deleteField()},
                       {"paymentPinSalt", cloud::FieldValue::deleteField()},
                       {"paymentPinUpdatedAt", kit::isoUtc(kit::Clock::nowUtc())}};
      // Merging touches just the three named fields; a plain set() would replace the whole user
      // document.
      auto writing = db->collection(QStringLiteral("users")).doc(uid).set(cleanUp, cloud::SetOptions::mergeAll());
      co_await writing;
    } catch (...) {
    }
  }
}

kit::Map PaymentPinService::pinTokenEntry() {
  kit::Map entry{{"pinClient", "2"}};
  // The slot is emptied before the owner is compared. If A earned the token and B is now signed
  // in, B gets an entry without it and the token is gone for A as well.
  const std::optional<HeldToken> held = std::exchange(heldToken(), std::nullopt);
  if (held && held->uid == AppCloud::currentUid()) entry.insert(QStringLiteral("pinToken"), held->token);
  return entry;
}

void PaymentPinService::forgetToken() { heldToken().reset(); }
