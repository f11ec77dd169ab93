/*
 * Starts a BVN confirmation and asks for its outcome through two backend calls of the same shape.
 * Each first requires a signed-in user, then sends its fields through post, lets acceptedOrThrow
 * separate success from refusal, and turns the accepted body into a result. Failures that carry a
 * sentence for the user leave as kit::UserError, and nothing is kept between calls.
 */
#include "app/accounts/verification/bvn_verification_service.h"

#include "app/common/app_cloud.h"
#include "app/wallet/payment_records.h"
#include "cloud/api_client.h"
#include "kit/errors.h"
#include "kit/json.h"

namespace {

const QString couldNotStart = QStringLiteral("Could not start BVN verification.");
const QString couldNotCheck = QStringLiteral("Could not check your verification.");
const QString signInToVerify = QStringLiteral("Sign in again to verify.");

// Both calls need the signed-in user's token, before anything is sent.
void requireSignedIn() {
  if (AppCloud::currentUid().isEmpty() || !AppCloud::api()) throw kit::UserError(signInToVerify);
}

// A body that begins with "{" is read as an object whatever its content type (one that is not JSON fails
// with the decoder's error); anything else, an HTML error page included, is an empty object.
kit::Map bodyOf(const cloud::ApiReply &reply) {
  // Trimmed first, so white space ahead of the brace does not turn an object into an empty one.
  const QByteArray raw = reply.raw.trimmed();
  if (!raw.startsWith('{')) return {};
  return kit::json::decode(raw).asMap();
}

// Success is a status below 400 with `status` true; otherwise the reply's own sentence when it has one.
kit::Map acceptedOrThrow(const cloud::ApiReply &reply, const QString &fallback) {
  // Both signs are needed: a 200 reply with `status` false still throws, using its message. A 502
  // with an HTML page has an empty body and so throws the fallback.
  const kit::Map body = bodyOf(reply);
  if (reply.status > 0 && reply.status < 400 && body.value(QStringLiteral("status")).optBool() == std::optional<bool>(true))
    return body;
  const QString message = payment_records::textOf(body.value(QStringLiteral("message")));
  throw kit::UserError(message.trimmed().isEmpty() ? fallback : message);
}

// Sends one call and replaces an ApiError with a sentence for the user: a lost sign-in asks for a
// new one, other codes give the fallback. Only ApiError is caught, so a time-out passes through
// unchanged.
kit::Task<cloud::ApiReply> post(QString path, kit::Map body, int timeoutMs, QString fallback) {
  cloud::ApiClient *api = AppCloud::api();
  if (!api) throw kit::UserError(fallback);
  cloud::ApiCallOptions options;
  options.timeout = std::chrono::milliseconds(timeoutMs);
  try {
    auto call = api->post(path, kit::Value(body), options);
    co_return co_await call;
  } catch (const cloud::ApiError &e) {
    if (e.code() == QLatin1String("unauthenticated")) throw kit::UserError(signInToVerify);
    throw kit::UserError(fallback);
  }
}

}  // namespace

// An unknown or missing state keeps the default, pending, so an unexpected answer is not taken for
// a final one.
BvnCheck BvnCheck::fromReply(const kit::Map &reply) {
  BvnCheck check;
  const QString state = payment_records::textOf(reply.value(QStringLiteral("state")));
  if (state == QLatin1String("verified"))
    check.state = BvnVerificationState::verified;
  else if (state == QLatin1String("review"))
    check.state = BvnVerificationState::review;
  else if (state == QLatin1String("failed"))
    check.state = BvnVerificationState::failed;
  check.message = payment_records::textOf(reply.value(QStringLiteral("message")));
  return check;
}

BvnStart BvnStart::fromReply(const kit::Map &reply) {
  BvnStart start;
  start.sessionId = payment_records::textOf(reply.value(QStringLiteral("sessionId")));
  start.url = payment_records::textOf(reply.value(QStringLiteral("url")));
  // Only an explicit true counts; without it the caller goes on with the session and page address.
  start.alreadyVerified = reply.value(QStringLiteral("alreadyVerified")).optBool() == std::optional<bool>(true);
  return start;
}

kit::Task<BvnStart> BvnVerificationService::start(QString bvn, QString firstName, QString lastName) {
  requireSignedIn();
  kit::Map body;
  body.insert(QStringLiteral("bvn"), bvn);
  body.insert(QStringLiteral("firstName"), firstName);
  body.insert(QStringLiteral("lastName"), lastName);
  // Starting gets 45 seconds and checking 30, each with its own fallback sentence.
  auto call = post(QStringLiteral("/kyc/bvn/start"), body, startTimeoutMs, couldNotStart);
  const cloud::ApiReply reply = co_await call;
  co_return BvnStart::fromReply(acceptedOrThrow(reply, couldNotStart));
}

kit::Task<BvnCheck> BvnVerificationService::check(QString sessionId) {
  requireSignedIn();
  kit::Map body;
  body.insert(QStringLiteral("sessionId"), sessionId);
  auto call = post(QStringLiteral("/kyc/bvn/check"), body, checkTimeoutMs, couldNotCheck);
  const cloud::ApiReply reply = co_await call;
  co_return BvnCheck::fromReply(acceptedOrThrow(reply, couldNotCheck));
}
