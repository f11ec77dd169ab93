/*
 * Sends the two password reset requests, one for a code and one that trades the code for a new
 * password. Both go through openPost() and turn a status other than 200 into a UserError with the
 * server's message or a fixed sentence. Failures are recorded and then rethrown, so the caller
 * still has to handle them.
 */
#include "app/accounts/signin/password_reset_service.h"

#include "app/accounts/account_api.h"
#include "app/common/errors/error_handler.h"
#include "cloud/api_client.h"
#include "kit/errors.h"

namespace {

// The user is signed out at this point, so the request carries no token. It gives up after 20
// seconds.
kit::Task<cloud::ApiReply> openPost(QString path, kit::Map body) {
  cloud::ApiCallOptions options;
  options.withToken = false;
  options.timeout = std::chrono::seconds(20);
  auto posting = AccountApi::api().post(path, body, options);
  cloud::ApiReply reply = co_await posting;
  co_return reply;
}

}  // namespace

// A missing, empty or blank message gives the fallback, so the user does not see an empty error.
QString PasswordResetService::messageFromErrorBody(const QByteArray &body, const QString &fallback) {
  const QString message = AccountApi::objectOrEmpty(body).value(QStringLiteral("message")).asString().trimmed();
  return message.isEmpty() ? fallback : message;
}

kit::Task<PasswordResetSendResult> PasswordResetService::sendCode(QString identifier, std::optional<QString> channel) {
  try {
    kit::Map body{{"identifier", identifier}};
    // The key is left out entirely when the caller names no channel.
    if (channel) body.insert(QStringLiteral("channel"), *channel);
    auto posting = openPost(QStringLiteral("/auth/password-reset/send"), body);
    const cloud::ApiReply reply = co_await posting;
    if (reply.status != 200) {
      throw kit::UserError(messageFromErrorBody(reply.raw, QStringLiteral("Could not send a reset code. Please try again.")));
    }
    const kit::Map answer = AccountApi::objectOf(reply.raw);
    const kit::Value &dev = answer.value(QStringLiteral("devMode"));
    const kit::Value &generic = answer.value(QStringLiteral("genericMessage"));
    // devMode counts only as a real boolean true; a string "true" gives false. A null
    // genericMessage becomes nullopt, which tells the screen to write its own description.
    co_return PasswordResetSendResult{answer.value(QStringLiteral("channel")).asString(),
                                      answer.value(QStringLiteral("destinationHint")).asString(),
                                      dev.isBool() && dev.toBool(),
                                      generic.isNull() ? std::nullopt : std::optional<QString>(generic.asString())};
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), QString(), QStringLiteral("PasswordResetService.sendCode"));
    throw;
  }
}

kit::Task<void> PasswordResetService::verifyAndReset(QString code, QString identifier, QString newPassword) {
  try {
    auto posting = openPost(QStringLiteral("/auth/password-reset/verify"),
                            kit::Map{{"identifier", identifier}, {"code", code}, {"newPassword", newPassword}});
    const cloud::ApiReply reply = co_await posting;
    if (reply.status != 200) {
      throw kit::UserError(messageFromErrorBody(reply.raw, QStringLiteral("Could not reset your password. Please try again.")));
    }
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), QString(), QStringLiteral("PasswordResetService.verifyAndReset"));
    throw;
  }
}
