/*
 * Watches the call-active flag and, when it falls from active to idle, runs a timed series of
 * requests asking the native side to route audio back to playback. The functions share one
 * process-wide state: attach supplies its messenger and native flag, and without them a restore
 * answers false before reaching the channel. A generation number in that state lets a newer series
 * or a reset end an older one at its next check.
 */
#include "app/calls/audio_routing_service.h"

#include <QObject>

#include <chrono>
#include <memory>

#include "app/calls/call_session_manager.h"
#include "app/common/media/media_focus_service.h"
#include "engine/method_channel.h"
#include "kit/clock.h"
#include "kit/completer.h"

using namespace std::chrono_literals;

namespace {

struct RoutingState {
  engine::BinaryMessenger *messenger = nullptr;
  bool native = false;
  bool listening = false;
  bool lastActive = false;
  int generation = 0;  // a newer restore sequence (or a reset) ends the older one
  std::unique_ptr<QObject> watcher;
};

RoutingState &routing() {
  static RoutingState s;
  return s;
}

// Seven tries over 21.3 seconds; a success from the third try on ends it.
kit::Task<void> restoreAfterCall(int generation) {
  static constexpr std::chrono::milliseconds waits[] = {400ms, 900ms, 2000ms, 3000ms, 4000ms, 5000ms, 6000ms};
  std::chrono::milliseconds waited{0};
  for (const auto wait : waits) {
    auto pause = kit::delay(wait);
    co_await pause;
    waited += wait;
    // A new call may have begun during the pause, and rerouting now would take the audio away from
    // it.
    if (routing().generation != generation || MediaFocusService::callActive().value()) co_return;
    auto asking = AudioRoutingService::restoreForPlayback(true);
    const bool restored = co_await asking;
    if (routing().generation != generation) co_return;
    // The total runs 400, 1300, 3300, 6300 ms and on, so a success at 1300 does not end the series
    // but one at 3300 does.
    if (restored && waited >= 3000ms) co_return;
  }
}

}  // namespace

void AudioRoutingService::attach(engine::BinaryMessenger *messenger, bool nativeRouting) {
  routing().messenger = messenger;
  routing().native = nativeRouting;
}

void AudioRoutingService::startListening() {
  auto &s = routing();
  if (s.listening) return;
  s.listening = true;
  // Seeded with the present value, so a call already running when listening starts is still
  // noticed when it ends.
  s.lastActive = MediaFocusService::callActive().value();
  s.watcher = std::make_unique<QObject>();
  QObject::connect(&MediaFocusService::callActive(), &kit::ChangeNotifier::changed, s.watcher.get(), [] {
    auto &st = routing();
    const bool active = MediaFocusService::callActive().value();
    if (st.lastActive && !active) kit::detach(restoreAfterCall(++st.generation), QStringLiteral("AudioRoutingService.restoreAfterCall"));
    st.lastActive = active;
  });
}

kit::Task<bool> AudioRoutingService::restoreForPlayback(bool afterCall) {
  auto &s = routing();
  if (!s.native || !s.messenger) co_return false;
  const bool active = MediaFocusService::callActive().value();
  if (!afterCall && active) co_return false;
  // A room or a connection attempt can exist while the flag is idle, so both are checked before
  // reporting that there is no call.
  const bool noCall = !active && !CallSessionManager::instance().hasRoomOrConnect();
  auto answered = std::make_shared<kit::Completer<bool>>();
  try {
    engine::MethodChannel channel(s.messenger, QString::fromLatin1(channelName));
    channel.invokeMethod(QStringLiteral("restoreForPlayback"), kit::Map{{"afterCall", afterCall}, {"noCall", noCall}},
                         [answered](const engine::MethodResponse &r) { answered->complete(r.isSuccess() && r.result.asBool()); });
  } catch (const std::exception &) {
    co_return false;
  }
  auto reply = answered->future();
  // Gives up the local reference before waiting, so the completer lives no longer than the reply
  // callback holding it.
  answered.reset();
  try {
    const bool restored = co_await reply;
    co_return restored;
  } catch (const std::exception &) {
    co_return false;
  }
}

void AudioRoutingService::reset() {
  auto &s = routing();
  // Counts up instead of returning to zero, so a series still sleeping finds a number other than
  // its own and ends.
  ++s.generation;
  s.watcher.reset();
  s.listening = false;
  s.lastActive = false;
  s.messenger = nullptr;
  s.native = false;
}
