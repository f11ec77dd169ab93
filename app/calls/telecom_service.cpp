/*
 * Turns calls arriving on a native method channel into app events: call actions and VoIP tokens go
 * out on two streams, and a callback request opens a chat through the navigation service. The
 * handler, the streams and initialize() share one process-wide state object. Native calls can
 * arrive only after initialize() has been given a messenger. The outgoing operations do no work
 * and finish with a constant, and reset() lets initialize() run again.
 */
#include "app/calls/telecom_service.h"

#include "app/shell/navigation/navigation_service.h"
#include "engine/method_channel.h"

namespace {

struct TelecomState {
  bool initialized = false;
  engine::BinaryMessenger *messenger = nullptr;
  std::unique_ptr<engine::MethodChannel> channel;
  kit::StreamController<TelecomCallEvent> events;
  kit::StreamController<QString> voipTokens;
};

// Never destroyed: its channel unregisters from the messenger, which is gone by the time statics end.
TelecomState &telecom() {
  static auto *s = new TelecomState;
  return *s;
}

void handleNativeCall(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result) {
  // Arguments that are not a map count as an empty one, so a malformed call finds no keys.
  const kit::Map args = call.arguments.isMap() ? call.arguments.asMap() : kit::Map{};
  if (call.method == QLatin1String("voipTokenUpdated")) {
    const QString token = args.value(QStringLiteral("token")).asString();
    if (!token.isEmpty()) telecom().voipTokens.add(token);
  } else if (call.method == QLatin1String("telecomEvent")) {
    const QString action = args.value(QStringLiteral("action")).asString();
    const QString callId = args.value(QStringLiteral("callId")).asString();
    if (action == QLatin1String("callback")) {
      const QString chatId = args.value(QStringLiteral("chatId")).asString();
      const QString other = args.value(QStringLiteral("otherUserId")).asString();
      // The pending launch target is consumed as well as the live request; here it is an empty
      // one. Both tasks are detached because this handler is not a coroutine and cannot await
      // them.
      auto pending = TelecomService::consumeInitialCallbackTarget();
      kit::detach(std::move(pending), QStringLiteral("TelecomService.consumeInitialCallbackTarget"));
      if (!chatId.isEmpty() && !other.isEmpty())
        kit::detach(NavigationService::openCallback(chatId, other), QStringLiteral("TelecomService.callback"));
    } else if (!action.isEmpty() && !callId.isEmpty()) {
      telecom().events.add(TelecomCallEvent{action, callId});
    }
  }
  // Answered once on every path, including unknown methods and events dropped for an empty action
  // or id.
  result->success();
}

}  // namespace

kit::Task<void> TelecomService::initialize(engine::BinaryMessenger *messenger) {
  auto &s = telecom();
  if (s.initialized) co_return;
  // Set before the await below, so a second call made while the first is suspended also returns
  // early.
  s.initialized = true;
  s.messenger = messenger;
  // Without a messenger no channel exists, yet the state still counts as initialized and the
  // streams can be listened to.
  if (messenger) {
    s.channel = std::make_unique<engine::MethodChannel>(messenger, QString::fromLatin1(channelName));
    s.channel->setMethodCallHandler(handleNativeCall);
  }
  auto registering = registerPhoneAccount();
  co_await registering;
}

kit::Stream<TelecomCallEvent> TelecomService::events() { return telecom().events.stream(); }
kit::Stream<QString> TelecomService::voipTokens() { return telecom().voipTokens.stream(); }

kit::Task<bool> TelecomService::showIncomingCall(QString, QString, QString, bool) { co_return false; }
kit::Task<bool> TelecomService::setCallActive(QString) { co_return false; }
kit::Task<void> TelecomService::stopIncomingCallAlert() { co_return; }
kit::Task<void> TelecomService::endCall(QString) { co_return; }
kit::Task<void> TelecomService::reportOutgoingConnected(QString) { co_return; }
kit::Task<void> TelecomService::setAudioSessionActive(bool) { co_return; }
kit::Task<QString> TelecomService::fetchActiveAnsweredCallId() { co_return QString(); }
kit::Task<TelecomCallbackTarget> TelecomService::consumeInitialCallbackTarget() { co_return TelecomCallbackTarget{}; }
kit::Task<std::optional<QString>> TelecomService::diagnostics() { co_return std::nullopt; }
kit::Task<bool> TelecomService::registerPhoneAccount() { co_return false; }
kit::Task<bool> TelecomService::openPhoneAccountSettings() { return registerPhoneAccount(); }
kit::Task<bool> TelecomService::requestIgnoreBatteryOptimizations() { co_return false; }
kit::Task<bool> TelecomService::openFullScreenIntentSettings() { co_return false; }

// Drops the channel and its handler but keeps both stream controllers, so streams handed out
// earlier still belong to the state the next initialize() feeds.
void TelecomService::reset() {
  auto &s = telecom();
  s.channel.reset();
  s.messenger = nullptr;
  s.initialized = false;
}

kit::Task<bool> CallForegroundService::start() { co_return true; }
kit::Task<void> CallForegroundService::stop() { co_return; }
