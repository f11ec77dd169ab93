/*
 * Starts a BVN verification over the app's API and asks later how it went. Both service methods
 * build a small body, send it through the shared `post` helper, let `acceptedOrThrow` judge the
 * reply and turn the accepted body into a typed result. The session id that `start` returns is
 * what `check` takes.
 */
#include "app/services/bvn_verification_service.h"

#include "app/services/app_cloud.h"
#include "cloud/api_client.h"
#include "kit/errors.h"

namespace {

const QString couldNotStart = QStringLiteral("Could not start BVN verification.");
const QString couldNotCheck = QStringLiteral("Could not check your verification.");

// Success is a status below 400 with `status` true; otherwise the reply's own sentence when it has one.
kit::Map acceptedOrThrow(const cloud::ApiReply &reply, const QString &fallback) {
  const kit::Map body = reply.body.asMap();
  // A 200 reply is still a refusal when `status` is false or absent: a false one with the message
  // "Name mismatch" throws that sentence, and one with a blank message throws the fallback.
  if (reply.status > 0 && reply.status < 400 && body.value(QStringLiteral("status")).optBool() == std::optional<bool>(true))
    return body;
  const QString message = body.value(QStringLiteral("message")).asString().trimmed();
  throw kit::UserError(message.isEmpty() ? fallback : message);
}

// Leaves the status of a returned reply unjudged, so callers must pass it on to acceptedOrThrow.
// Only ApiError is turned into the fallback sentence; other exceptions pass through.
kit::Task<cloud::ApiReply> post(QString path, kit::Map body, int timeoutMs, QString fallback) {
  cloud::ApiClient *api = AppCloud::api();
  if (!api) throw kit::UserError(fallback);
  cloud::ApiCallOptions options;
  options.timeout = std::chrono::milliseconds(timeoutMs);
  try {
    auto call = api->post(path, kit::Value(body), options);
    co_return co_await call;
  } catch (const cloud::ApiError &) {
    throw kit::UserError(fallback);
  }
}

}  // namespace

BvnCheck BvnCheck::fromReply(const kit::Map &reply) {
  BvnCheck check;
  const QString state = reply.value(QStringLiteral("state")).asString();
  // An unknown or absent state matches no branch and leaves the default that BvnCheck declares.
  if (state == QLatin1String("verified"))
    check.state = BvnVerificationState::verified;
  else if (state == QLatin1String("review"))
    check.state = BvnVerificationState::review;
  else if (state == QLatin1String("failed"))
    check.state = BvnVerificationState::failed;
  check.message = reply.value(QStringLiteral("message")).asString();
  return check;
}

BvnStart BvnStart::fromReply(const kit::Map &reply) {
  BvnStart start;
  start.sessionId = reply.value(QStringLiteral("sessionId")).asString();
  start.url = reply.value(QStringLiteral("url")).asString();
  // Only a boolean true counts; an absent value reads as not yet verified.
  start.alreadyVerified = reply.value(QStringLiteral("alreadyVerified")).optBool() == std::optional<bool>(true);
  return start;
}

kit::Task<BvnStart> BvnVerificationService::start(QString bvn, QString firstName, QString lastName) {
  if (AppCloud::currentUid().isEmpty()) throw kit::UserError(QStringLiteral("Sign in again to verify."));
  kit::Map body;
  body.insert(QStringLiteral("bvn"), bvn);
  body.insert(QStringLiteral("firstName"), firstName);
  body.insert(QStringLiteral("lastName"), lastName);
  // The same fallback goes to both steps, so a failed request and a refusal without a message read
  // alike.
  auto call = post(QStringLiteral("/kyc/bvn/start"), body, startTimeoutMs, couldNotStart);
  const cloud::ApiReply reply = co_await call;
  co_return BvnStart::fromReply(acceptedOrThrow(reply, couldNotStart));
}

kit::Task<BvnCheck> BvnVerificationService::check(QString sessionId) {
  kit::Map body;
  body.insert(QStringLiteral("sessionId"), sessionId);
  auto call = post(QStringLiteral("/kyc/bvn/check"), body, checkTimeoutMs, couldNotCheck);
  const cloud::ApiReply reply = co_await call;
  co_return BvnCheck::fromReply(acceptedOrThrow(reply, couldNotCheck));
}
