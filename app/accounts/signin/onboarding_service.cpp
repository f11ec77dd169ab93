/*
 * Sends the sign-up steps to the backend as signed calls and turns the replies into small result
 * structs. Every request passes through signedCall, which fetches the token first. The code,
 * contact and completion calls throw a UserError when the status is not 200, while the user-name
 * calls catch what goes wrong and return a plain negative result. Refusal texts come from
 * messageFromErrorBody. The class keeps no state between calls.
 */
#include "app/accounts/signin/onboarding_service.h"

#include <cmath>

#include "app/accounts/account_api.h"
#include "app/common/errors/error_handler.h"
#include "cloud/api_client.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace {

// A call with the signed-in user's token; without one it fails before anything is sent.
kit::Task<cloud::ApiReply> signedCall(QByteArray method, QString path, kit::Value body, int timeoutSecs,
                                      QList<std::pair<QString, QString>> query = {}) {
  // The parameters are taken by value on purpose: callers store the task and await it in a later
  // statement, when temporaries from the call expression are already gone. The copies live in the
  // coroutine frame until the reply is in.
  auto getting = AccountApi::idToken();
  const QString token = co_await getting;
  if (token.isEmpty()) throw kit::UserError(QStringLiteral("Sign in again to continue."));
  cloud::ApiCallOptions options;
  options.timeout = std::chrono::seconds(timeoutSecs);
  options.query = query;
  auto calling = AccountApi::api().call(method, path, body, options);
  cloud::ApiReply reply = co_await calling;
  co_return reply;
}

// Call this only inside a catch block; elsewhere std::current_exception() is null and there is
// nothing to record.
void recordOnboardingError(const QString &context) { ErrorHandler::recordError(std::current_exception(), QString(), context); }

QStringList textList(const kit::Value &value) {
  QStringList out;
  for (const kit::Value &v : value.asList()) out << v.asString();
  return out;
}

}  // namespace

// Picks the sentence in a fixed order. An unreadable body or a blank message gives the fallback,
// even if a waiting time is present. Otherwise a wait of at least one whole second replaces the
// message, and without one the message itself is returned.
QString OnboardingService::messageFromErrorBody(const QByteArray &body, const QString &fallback) {
  kit::Map reply;
  try {
    reply = AccountApi::objectOf(body);
  } catch (...) {
    return fallback;
  }
  const QString message = reply.value(QStringLiteral("message")).asString().trimmed();
  if (message.isEmpty()) return fallback;
  const kit::Value &retry = reply.value(QStringLiteral("retryAfterSeconds"));
  // Fractions are cut off, not rounded: 1.9 gives "1 second", 90 gives "90 seconds", and 0.5
  // becomes 0, so the reply's own message is used.
  const qint64 seconds = retry.isNumber() ? qint64(std::trunc(retry.toDouble())) : 0;
  if (seconds < 1) return message;
  return QStringLiteral("Too many attempts. Try again in %1 %2.")
      .arg(seconds)
      .arg(seconds == 1 ? QStringLiteral("second") : QStringLiteral("seconds"));
}

QStringList OnboardingService::suggestionsFromErrorBody(const QByteArray &body) {
  return textList(AccountApi::objectOrEmpty(body).value(QStringLiteral("suggestions")));
}

kit::Task<OtpSendResult> OnboardingService::sendOtp(QString channel, QString purpose) {
  kit::Map request{{"channel", channel}};
  // Left out of the request when empty, so an ordinary code request carries only the channel.
  if (!purpose.isEmpty()) request.insert(u"purpose"_s, purpose);
  auto calling = signedCall("POST", QStringLiteral("/onboarding/otp/send"), request, 20);
  const cloud::ApiReply reply = co_await calling;
  // Only 200 counts as success; another 2xx status would be reported as a refusal too.
  if (reply.status != 200) {
    throw kit::UserError(messageFromErrorBody(reply.raw, QStringLiteral("Could not send the verification code. Please try again.")));
  }
  const kit::Map body = AccountApi::objectOf(reply.raw);
  const kit::Value &sentOn = body.value(QStringLiteral("channel"));
  const kit::Value &dev = body.value(QStringLiteral("devMode"));
  // The backend may name a different channel from the one asked for, so its answer wins and the
  // requested one fills in for null. devMode needs a real boolean true; a number or text leaves it
  // false.
  co_return OtpSendResult{sentOn.isNull() ? channel : sentOn.asString(),
                          body.value(QStringLiteral("destinationHint")).asString(), dev.isBool() && dev.toBool()};
}

kit::Task<void> OnboardingService::requestContactChange(QString field, QString value) {
  // field becomes the JSON key itself, so the caller's string decides which contact is changed.
  auto calling = signedCall("POST", u"/onboarding/contact"_s, kit::Map{{field, value}}, 20);
  const cloud::ApiReply reply = co_await calling;
  if (reply.status != 200)
    throw kit::UserError(messageFromErrorBody(reply.raw, u"Could not save that contact. Please try again."_s));
}

kit::Task<OtpStatusResult> OnboardingService::fetchOtpStatus() {
  auto calling = signedCall("GET", QStringLiteral("/onboarding/otp/status"), {}, 15);
  const cloud::ApiReply reply = co_await calling;
  if (reply.status != 200) {
    throw kit::UserError(messageFromErrorBody(reply.raw, QStringLiteral("Could not check verification status.")));
  }
  const kit::Map body = AccountApi::objectOf(reply.raw);
  OtpStatusResult result;
  const kit::Value &channels = body.value(QStringLiteral("enabledChannels"));
  // Read before the pending check, so the channels are filled in whether or not a code is waiting.
  // Without a list, e-mail is assumed; an empty list stays empty.
  result.enabledChannels = channels.isList() ? textList(channels) : QStringList{QStringLiteral("email")};
  const kit::Value &pending = body.value(QStringLiteral("pending"));
  // With no pending code, the channel, hint and cooldown keep their defaults, whatever the reply
  // holds for them.
  if (pending.isBool() && pending.toBool()) {
    result.pending = true;
    result.channel = body.value(QStringLiteral("channel")).asString();
    result.destinationHint = body.value(QStringLiteral("destinationHint")).asString();
    const kit::Value &cooldown = body.value(QStringLiteral("remainingCooldownSeconds"));
    // Whole seconds only: 42.7 becomes 42, and a value that is not a number becomes 0.
    result.remainingCooldownSeconds = cooldown.isNumber() ? int(std::trunc(cooldown.toDouble())) : 0;
  }
  co_return result;
}

kit::Task<void> OnboardingService::verifyOtp(QString code) {
  auto calling = signedCall("POST", QStringLiteral("/onboarding/otp/verify"), kit::Map{{"code", code}}, 20);
  const cloud::ApiReply reply = co_await calling;
  // Success is simply the absence of an exception; the reply body is not read.
  if (reply.status != 200) {
    throw kit::UserError(messageFromErrorBody(reply.raw, QStringLiteral("Could not verify that code. Please try again.")));
  }
}

kit::Task<bool> OnboardingService::checkUsernameAvailable(QString username) {
  // Declared outside the try: g++ 12 destroys a local initialised by a failing co_await.
  cloud::ApiReply reply;
  try {
    auto calling = signedCall("GET", QStringLiteral("/username/check"), {}, 15, {{QStringLiteral("username"), username}});
    reply = co_await calling;
    // A refusal by status returns quietly, while an exception is also recorded below. The caller
    // sees false for both, and for a name that is taken, and cannot tell them apart.
    if (reply.status != 200) co_return false;
    const kit::Value available = AccountApi::objectOf(reply.raw).value(QStringLiteral("available"));
    co_return available.isBool() && available.toBool();
  } catch (...) {
    recordOnboardingError(QStringLiteral("OnboardingService.checkUsernameAvailable"));
    co_return false;
  }
}

kit::Task<QStringList> OnboardingService::suggestUsernames(QString desired) {
  // Declared outside the try: g++ 12 destroys a local initialised by a failing co_await.
  cloud::ApiReply reply;
  try {
    auto calling = signedCall("GET", QStringLiteral("/username/suggest"), {}, 15, {{QStringLiteral("desired"), desired}});
    reply = co_await calling;
    // An empty list stands for a refusal or a failure as well as for having no suggestions.
    if (reply.status != 200) co_return QStringList();
    co_return textList(AccountApi::objectOf(reply.raw).value(QStringLiteral("suggestions")));
  } catch (...) {
    recordOnboardingError(QStringLiteral("OnboardingService.suggestUsernames"));
    co_return QStringList();
  }
}

kit::Task<UsernameReservationResult> OnboardingService::reserveUsername(QString username) {
  // Declared outside the try: g++ 12 destroys a local initialised by a failing co_await.
  cloud::ApiReply reply;
  try {
    auto calling = signedCall("POST", QStringLiteral("/username/check-and-reserve"), kit::Map{{"username", username}}, 20);
    reply = co_await calling;
    // 409 means the name is taken and is handled before the general check, because only this
    // answer has its suggestions read and passed on.
    if (reply.status == 409) {
      co_return UsernameReservationResult{false, std::nullopt,
                                          messageFromErrorBody(reply.raw, QStringLiteral("That username is already taken.")),
                                          suggestionsFromErrorBody(reply.raw)};
    }
    if (reply.status != 200) {
      co_return UsernameReservationResult{
          false, std::nullopt,
          messageFromErrorBody(reply.raw, QStringLiteral("Could not reserve that username. Please try again.")), {}};
    }
    const kit::Value name = AccountApi::objectOf(reply.raw).value(QStringLiteral("username"));
    // The reservation holds even when the reply gives no name, so test reserved and not username.
    // When a name is present, it is the backend's form of it, which may differ from the text sent.
    co_return UsernameReservationResult{true, name.isNull() ? std::nullopt : std::optional<QString>(name.asString()),
                                        std::nullopt, {}};
  } catch (...) {
    recordOnboardingError(QStringLiteral("OnboardingService.reserveUsername"));
    co_return UsernameReservationResult{false, std::nullopt,
                                        QStringLiteral("Could not reserve that username. Check your connection."), {}};
  }
}

kit::Task<void> OnboardingService::completeOnboarding(bool termsAccepted) {
  // The flag is sent as given; false is not stopped here, so the decision rests with the backend.
  auto calling = signedCall("POST", QStringLiteral("/onboarding/complete"), kit::Map{{"termsAccepted", termsAccepted}}, 20);
  const cloud::ApiReply reply = co_await calling;
  if (reply.status != 200) {
    throw kit::UserError(messageFromErrorBody(reply.raw, QStringLiteral("Could not finish setting up your account.")));
  }
}
