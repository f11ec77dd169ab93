/*
 * Asks the backend for what a call's media room needs and sends moderation actions to it. A join
 * request goes to the dedicated token address first and, if that route is missing, times out or
 * cannot be reached, once more to the ordinary API base. The reply must pass several checks before
 * it becomes a LiveKitJoinConfig. Refusals reach the caller as UserError, with the server's own
 * message when it sent one.
 */
#include "app/calls/livekit_service.h"

#include <chrono>

#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "cloud/api_client.h"
#include "cloud/auth/auth.h"
#include "kit/errors.h"

using namespace std::chrono_literals;

namespace livekit_calls {

QString messageOr(const kit::Value &body, const QString &fallback) {
  const QString m = body.isMap() ? body[QStringLiteral("message")].asString().trimmed() : QString();
  return m.isEmpty() ? fallback : m;
}

// Answers the fallback path may stand in for: no such route, no answer in time, no connection.
bool worthFallback(const std::exception_ptr &e) {
  try {
    // Rethrowing is the way to learn the type behind an exception_ptr; the exception does not
    // leave this function.
    std::rethrow_exception(e);
  } catch (const kit::TimeoutError &) {
    return true;
  } catch (const cloud::ApiError &error) {
    return error.code() == QLatin1String("network");
  } catch (...) {
    return false;
  }
}

kit::Task<cloud::ApiReply> postTo(QString base, QString path, kit::Map body, std::chrono::milliseconds limit) {
  // The client lives in this coroutine's frame, so it stays valid until the reply has arrived.
  cloud::ApiClient client(base);
  client.setTokenProvider(AppCloud::auth()->idTokenProvider());
  cloud::ApiCallOptions options;
  options.timeout = limit;
  auto sending = client.post(path, kit::Value(std::move(body)), options);
  cloud::ApiReply reply = co_await sending;
  co_return reply;
}

}  // namespace livekit_calls

QString LiveKitService::dedicatedTokenUrl(const QString &apiBase) {
  // A base of "host/api" gives "host/callsToken/calls/token", while "host/v1" gives
  // "host/v1/calls/token".
  if (apiBase.endsWith(QLatin1String("/api"))) return apiBase.chopped(4) + QStringLiteral("/callsToken/calls/token");
  return apiBase + QStringLiteral("/calls/token");
}

kit::Task<LiveKitJoinConfig> LiveKitService::createJoinConfig(QString callId, bool prefetch) {
  try {
    if (AppCloud::currentUid().isEmpty() || !AppCloud::auth() || !AppCloud::api()) throw kit::UserError(QStringLiteral("Not signed in"));
    kit::Map body{{"callId", callId}, {"prefetch", prefetch}};
    // The desktop has no push or VoIP token: the answering device names only its platform.
    if (!prefetch) body.insert(QStringLiteral("answeringDevice"), kit::Map{{"fcm", ""}, {"voip", ""}, {"platform", "windows"}});
    const QString apiBase = AppCloud::api()->baseUrl();
    cloud::ApiReply reply;
    bool fallback = false;
    try {
      const QString dedicated = dedicatedTokenUrl(apiBase);
      // Splits the address back into the base and path that postTo expects. Both forms of
      // dedicatedTokenUrl end in this path, so it is found.
      const qsizetype cut = dedicated.lastIndexOf(QLatin1String("/calls/token"));
      auto first = livekit_calls::postTo(dedicated.left(cut), QStringLiteral("/calls/token"), body, 12s);
      reply = co_await first;
      // A 404 comes back as a reply, not an exception. Other statuses, such as 403, are the
      // server's answer and are not tried again.
      fallback = reply.status == 404;
    } catch (...) {
      if (!livekit_calls::worthFallback(std::current_exception())) throw;
      fallback = true;
    }
    // The second attempt stands outside the handler because co_await is not allowed in a catch
    // block. Together the two limits allow about 32 seconds.
    if (fallback) {
      auto second = livekit_calls::postTo(apiBase, QStringLiteral("/calls/token"), body, 20s);
      reply = co_await second;
    }
    if (reply.status != 200) throw kit::UserError(livekit_calls::messageOr(reply.body, cannotConnect));
    if (!reply.body.isMap()) throw kit::UserError(cannotConnect);
    if (!reply.body[QStringLiteral("status")].asBool()) throw kit::UserError(livekit_calls::messageOr(reply.body, cannotConnect));
    const kit::Value &urlValue = reply.body[QStringLiteral("url")];
    // Only an absent or null url takes the default; an empty one is refused below. The room name
    // is required too, though the config does not carry it.
    const QString url = urlValue.isNull() ? defaultServerUrl : urlValue.asString();
    const QString token = reply.body[QStringLiteral("token")].asString();
    const QString room = reply.body[QStringLiteral("room")].asString();
    if (url.isEmpty() || token.isEmpty() || room.isEmpty()) throw kit::UserError(cannotConnect);
    co_return LiveKitJoinConfig{url, token};
  } catch (const kit::TimeoutError &) {
    // A timeout of the first attempt does not get here, as it leads to the second.
    ErrorHandler::recordError(std::current_exception(), {}, QStringLiteral("LiveKitService.createJoinConfig"));
    throw kit::UserError(tooSlow);
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, QStringLiteral("LiveKitService.createJoinConfig"));
    throw;
  }
}

kit::Task<void> LiveKitService::moderateParticipant(QString action, QString callId, QString targetUid) {
  if (AppCloud::currentUid().isEmpty() || !AppCloud::api()) throw kit::UserError(QStringLiteral("Not signed in"));
  auto sending = livekit_calls::postTo(AppCloud::api()->baseUrl(), QStringLiteral("/calls/moderate"),
                                       kit::Map{{"callId", callId}, {"targetUid", targetUid}, {"action", action}}, 20s);
  const cloud::ApiReply reply = co_await sending;
  const QByteArray raw = reply.raw.trimmed();
  // A body that is not a JSON object, such as an HTML error page, is treated as an empty map,
  // which leads to the general message below.
  const kit::Value body = raw.startsWith('{') && reply.body.isMap() ? reply.body : kit::Value(kit::Map{});
  // Success needs both HTTP 200 and a true status in the body.
  if (reply.status == 200 && body[QStringLiteral("status")].asBool()) co_return;
  throw kit::UserError(livekit_calls::messageOr(body, cannotModerate));
}
