/*
 * Joins the media room of one call at a time and keeps the connected room for the rest of the app.
 * connect shares or starts a join; run carries it through permission, token, room and microphone,
 * and stores the room only if the join was not cancelled. Before that, prefetchToken may have
 * fetched a token and prepared a warm room, which run uses up. disconnect leaves a connected room,
 * or marks a join still under way as cancelled, and run then cleans up when it next checks the
 * mark. Progress goes to preferences and telemetry without being waited for.
 */
#include "app/calls/call_session_manager.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>

#include <chrono>

#include "app/common/app_cloud.h"
#include "app/calls/call_telemetry.h"
#include "app/common/errors/error_handler.h"
#include "kit/platform.h"
#include "kit/preferences.h"

using namespace std::chrono_literals;

namespace call_connect {

QString lifecycleName() {
  // A process without a GUI application object has no window state to ask for, so it reports
  // "unknown".
  if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return QStringLiteral("unknown");
  switch (QGuiApplication::applicationState()) {
    case Qt::ApplicationActive: return QStringLiteral("resumed");
    case Qt::ApplicationInactive: return QStringLiteral("inactive");
    case Qt::ApplicationHidden: return QStringLiteral("hidden");
    case Qt::ApplicationSuspended: return QStringLiteral("paused");
  }
  return QStringLiteral("unknown");
}

// Telemetry of one connect step, written without waiting.
void event(const QString &callId, const QString &type, const QString &reason, int attempt, qint64 ms, std::optional<int> warm = {}) {
  auto *telemetry = new CallTelemetry(callId);
  kit::Map metrics{{"ms", ms}};
  if (warm) metrics.insert(QStringLiteral("warm"), *warm);
  // The lambda captures nothing because its closure is gone once event returns, while the
  // coroutine may still be running. Everything it needs travels as parameters, and the unique_ptr
  // inside keeps the telemetry object alive until the record is written.
  auto write = [](CallTelemetry *t, QString type, QString reason, int attempt, kit::Map metrics) -> kit::Task<void> {
    std::unique_ptr<CallTelemetry> owned(t);
    auto recording = t->record(type, reason, attempt, {}, CallTelemetry::networkLabel(), metrics);
    co_await recording;
  };
  kit::detach(write(telemetry, type, reason, attempt, metrics), QStringLiteral("CallSessionManager.telemetry"));
}

QString cut150(const QString &text) { return text.size() > 150 ? text.left(150) : text; }

QString textOf(const std::exception_ptr &e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception &error) {
    return QString::fromUtf8(error.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

// Errors a second attempt cannot mend.
bool worthRetry(const QString &text) {
  const QString lower = text.toLower();
  for (const char *word : {"401", "403", "unauthorized", "forbidden", "token", "permission", "microphone", "not allowed"})
    if (lower.contains(QLatin1String(word))) return false;
  return true;
}

}  // namespace call_connect

kit::Task<void> ensureCallMediaReady() {
  const auto &permissions = AppCloud::platform().permissions;
  if (!permissions) co_return;  // nothing to ask on this desktop
  const kit::PermissionStatus status = permissions->request(kit::Permission::Microphone);
  if (status == kit::PermissionStatus::Granted) co_return;
  // The exception carries true only when the denial is permanent, so a caller can tell it from a
  // refusal that may be asked again.
  throw CallPermissionDeniedException(status == kit::PermissionStatus::PermanentlyDenied);
}

CallSessionManager &CallSessionManager::instance() {
  // The manager is created on first use and never deleted, so its destructor never runs at exit.
  // The timer is connected inside the initialiser and therefore only once.
  static CallSessionManager *manager = [] {
    auto *m = new CallSessionManager;
    QObject::connect(&m->warmTimer, &kit::Timer::timeout, m, [m] { m->discardWarmRoom(); });
    return m;
  }();
  return *manager;
}

// Warm rooms and rooms made during a join both take these options, so which one a join uses does
// not change its media settings.
kit::MediaRoomOptions CallSessionManager::roomOptions() {
  kit::MediaRoomOptions o;
  o.camera = {1280, 720, 30, 1'700'000, {}, true};
  o.audio.echoCancellation = o.audio.noiseSuppression = o.audio.autoGainControl = true;
  o.audio.maxBitrate = 24'000;
  o.audio.dtx = true;
  o.videoCodec = QStringLiteral("vp8");
  return o;
}

kit::MediaRoomFacility *CallSessionManager::facility() const { return AppCloud::platform().mediaRoom.get(); }

// Each call overwrites the same three keys, so they hold just the latest step, its UTC time and
// the application state at that moment.
void CallSessionManager::stage(const QString &name) {
  auto &prefs = kit::Preferences::instance();
  kit::detach(prefs.setString(stageKey, name), QStringLiteral("CallSessionManager.stage"));
  kit::detach(prefs.setString(stageAtKey, kit::isoUtc(kit::Clock::nowUtc())), QStringLiteral("CallSessionManager.stage"));
  kit::detach(prefs.setString(lifecycleKey, call_connect::lifecycleName()), QStringLiteral("CallSessionManager.stage"));
}

// The pointer is borrowed: the manager owns the room and destroys it in disconnect, so do not keep
// the pointer across one.
kit::MediaRoom *CallSessionManager::roomFor(const QString &callId) const {
  return !callId.isEmpty() && connectedCallId == callId ? connected.get() : nullptr;
}

bool CallSessionManager::isConnectedFor(const QString &callId) const { return roomFor(callId) != nullptr; }

// Gives the room, or null when the join failed or was cancelled. A second connect for a call that
// is already joining waits for the first and gets the same room; the key of the connect that
// started the join is the one that is kept.
kit::Task<kit::MediaRoom *> CallSessionManager::connect(QString callId, std::optional<QByteArray> initialRoomKey) {
  if (callId.isEmpty()) co_return nullptr;
  for (;;) {
    if (auto *room = roomFor(callId)) co_return room;
    if (!pending || pending->callId != callId) break;
    // A join already cancelled is winding down: this connect starts afresh once it has ended.
    std::shared_ptr<Join> join = pending;
    // Read before the wait on purpose. A join cancelled earlier makes this caller loop and start
    // anew; one cancelled during the wait also cancels this caller, who gets null.
    const bool rejoin = join->cancelled;
    auto waiting = join->done.future();
    kit::MediaRoom *room = co_await waiting;
    if (!rejoin) co_return room;
  }
  auto join = std::make_shared<Join>();
  join->callId = callId;
  // Published before run is started, so that later connects find this join and disconnect can
  // cancel it.
  pending = join;
  auto running = run(join, initialRoomKey);
  kit::MediaRoom *room = co_await running;
  join->done.complete(room);
  co_return room;
}

// Takes ownership of a room nobody wants any more and leaves it in the background. With null it
// only records the stage.
void CallSessionManager::abandon(std::unique_ptr<kit::MediaRoom> room) {
  stage(QStringLiteral("cancelled_while_connecting"));
  if (!room) return;
  auto drop = [](std::unique_ptr<kit::MediaRoom> r) -> kit::Task<void> {
    try {
      auto leaving = r->disconnect();
      co_await leaving;
    } catch (const std::exception &) {
    }
  };
  kit::detach(drop(std::move(room)), QStringLiteral("CallSessionManager.abandon"));
}

// Errors inside the try block end as a null result, so connect can always complete the join's
// waiters. Cancellation is only a flag, so it has to be checked again after the waits.
kit::Task<kit::MediaRoom *> CallSessionManager::run(std::shared_ptr<Join> join, std::optional<QByteArray> roomKey) {
  const QString callId = join->callId;
  stage(QStringLiteral("start"));
  QElapsedTimer watch;
  watch.start();
  QString step = QStringLiteral("permissions_token");
  int attempt = 1;
  kit::Timer slow;
  // step and attempt are captured by reference, so the slow report names whatever the join is busy
  // with when the timer fires.
  QObject::connect(&slow, &kit::Timer::timeout, &slow, [&] {
    call_connect::event(callId, QStringLiteral("connect_slow"), step, attempt, watch.elapsed());
  });
  slow.start(12s);
  kit::MediaRoom *result = nullptr;
  try {
    if (connected && connectedCallId != callId) {
      auto teardown = std::make_shared<kit::Completer<void>>(kit::ResumeFrom::eventLoop);
      auto tearing = [](CallSessionManager *self, QString other, std::shared_ptr<kit::Completer<void>> done) -> kit::Task<void> {
        auto leaving = self->disconnect(other, true);
        co_await leaving;
        done->complete();
      };
      kit::detach(tearing(this, connectedCallId, teardown), QStringLiteral("CallSessionManager.teardown"));
      try {
        // Leaving the previous call may hold up this join for 2 s at most; after that the teardown
        // carries on detached. disconnect empties the connected fields before it waits, so they
        // are free for the new room.
        auto waiting = kit::withTimeout(teardown->future(), 2s);
        co_await waiting;
      } catch (const kit::TimeoutError &) {
        stage(QStringLiteral("previous_teardown_slow"));
      }
    }

    std::optional<LiveKitJoinConfig> config;
    // A rejoin soon after a successful connect uses the same token again, but the microphone
    // permission is still asked for.
    if (lastJoin && lastJoin->callId == callId && lastJoin->at.secsTo(kit::Clock::now()) <= reuseSeconds) {
      config = lastJoin->config;
      auto asking = ensureCallMediaReady();
      co_await asking;
      stage(QStringLiteral("token_reused"));
    } else {
      auto taking = takePrefetched(callId);
      config = co_await taking;
      if (config) {
        auto asking = ensureCallMediaReady();
        co_await asking;
        stage(QStringLiteral("permissions_ok"));
        stage(QStringLiteral("token_prefetched"));
        // The prefetched token was requested with the flag true; this second request passes false
        // and runs beside the join, so it does not delay it.
        kit::detach(confirmAnswer(callId), QStringLiteral("CallSessionManager.confirmAnswer"));
      } else {
        // The permission is asked while the token is fetched; both must succeed.
        auto fetching = tokens.createJoinConfig(callId);
        auto asking = ensureCallMediaReady();
        co_await asking;
        config = co_await fetching;
        stage(QStringLiteral("permissions_ok"));
        stage(QStringLiteral("token_ok"));
      }
    }

    step = QStringLiteral("room_setup");
    // No end-to-end options are built here: a given key leaves the room without them.
    const std::optional<bool> endToEnd = roomKey ? std::optional<bool>(false) : std::nullopt;
    // No room has been taken or created yet, so a cancel here has nothing to leave.
    if (join->cancelled) {
      abandon(nullptr);
    } else {
      step = QStringLiteral("connect");
      auto *media = facility();
      if (!media) throw std::runtime_error("No media room on this device");
      std::unique_ptr<kit::MediaRoom> room;
      bool warm = false;
      bool gaveUp = false;
      for (;;) {
        // Only the first attempt may use the warm room; a retry builds a new one. Stopping the
        // timer matters because ownership has moved here.
        if (attempt == 1 && warmRoom && warmCallId == callId) {
          room = std::move(warmRoom);
          warmCallId.clear();
          warmTimer.stop();
          warm = true;
        } else {
          room = media->createRoom(roomOptions());
          warm = false;
        }
        // The failure is kept and handled after the catch block, because C++ does not allow
        // co_await inside a handler and the retry has to pause.
        std::exception_ptr failure;
        try {
          auto joining = room->connect(config->url, config->token);
          co_await joining;
        } catch (...) {
          failure = std::current_exception();
        }
        if (!failure) break;
        room.reset();
        const QString text = call_connect::textOf(failure);
        // One retry at most: a failure on attempt 2, a cancelled join or a hopeless error goes to
        // the outer handler. A timeout on attempt 1 waits 800 ms and tries again.
        if (attempt != 1 || join->cancelled || !call_connect::worthRetry(text)) std::rethrow_exception(failure);
        call_connect::event(callId, QStringLiteral("connect_retry"), call_connect::cut150(text), attempt, watch.elapsed());
        auto pause = kit::delay(800ms);
        co_await pause;
        if (join->cancelled) {
          abandon(nullptr);
          gaveUp = true;
          break;
        }
        attempt = 2;
      }
      if (!gaveUp) {
        const QString region = room->serverRegion();
        call_connect::event(callId, QStringLiteral("connect_ok"), region.isEmpty() ? QStringLiteral("unknown") : region, attempt,
                            watch.elapsed(), warm ? 1 : 0);
        stage(QStringLiteral("room_connected"));
        // Remembered even if the join turns out to be cancelled, so a quick rejoin can skip the
        // token request.
        lastJoin = LastJoin{callId, *config, kit::Clock::now()};
        if (join->cancelled) {
          abandon(std::move(room));
        } else {
          // A member a group admin holds muted joins without the microphone; the page tells them why.
          auto mic = room->setMicrophoneEnabled(room->localParticipant().canPublish);
          try {
            co_await mic;
            stage(QStringLiteral("mic_published"));
          } catch (const kit::MediaRoomError &e) {
            // A microphone that will not start leaves the call joined, hearing the others; the page says so.
            if (!QString::fromUtf8(e.what()).startsWith(QStringLiteral("microphone:"))) throw;
            stage(QStringLiteral("mic_unavailable"));
          }
          // The microphone start was another wait in which disconnect may have cancelled. Nothing
          // suspends between this check and storing the room.
          if (join->cancelled) {
            abandon(std::move(room));
          } else {
            // The platform's audio session hook does nothing on the desktop.
            stage(QStringLiteral("audio_session_active"));
            connected = std::move(room);
            connectedCallId = callId;
            connectedKey = roomKey;
            connectedEndToEnd = endToEnd;
            stage(QStringLiteral("done"));
            result = connected.get();
          }
        }
      }
    }
  } catch (...) {
    const auto error = std::current_exception();
    const QString text = call_connect::textOf(error);
    // The stage keeps the full error text, while telemetry gets the step and at most 150
    // characters, such as "connect: timed out".
    stage(QStringLiteral("failed: ") + text);
    call_connect::event(callId, QStringLiteral("connect_failed"), step + QStringLiteral(": ") + call_connect::cut150(text), attempt,
                        watch.elapsed());
    ErrorHandler::recordError(error, {}, QStringLiteral("CallSessionManager.connect"));
    result = nullptr;
  }
  slow.stop();
  // A connect for another call may have replaced pending meanwhile; its join must not be cleared
  // by this one.
  if (pending == join) pending.reset();
  co_return result;
}

kit::Task<void> CallSessionManager::disconnect(QString callId, bool cancelPending) {
  if (callId.isEmpty()) co_return;
  if (warmRoom && warmCallId == callId) discardWarmRoom();
  // A join under way has no stored room to close, so it is only marked. Without cancelPending it
  // keeps running.
  if (cancelPending && pending && pending->callId == callId && connectedCallId != callId) {
    pending->cancelled = true;
    co_return;
  }
  if (connected && connectedCallId == callId) {
    // The room is moved out and the fields cleared before waiting, so roomFor stops returning it
    // at once. It is destroyed at the end of this block even if leaving fails.
    std::unique_ptr<kit::MediaRoom> room = std::move(connected);
    connectedCallId.clear();
    connectedKey.reset();
    connectedEndToEnd.reset();
    try {
      auto leaving = room->disconnect();
      co_await leaving;
    } catch (const std::exception &) {
    }
  }
}

kit::Task<void> CallSessionManager::prefetchToken(QString callId) {
  if (callId.isEmpty()) co_return;
  // The same call is not fetched twice: a caller waits for the running request, or returns at once
  // when a token is already held. Another call's id takes over the single slot.
  if (prefetchCallId == callId && (prefetched || prefetchInFlight)) {
    if (prefetchInFlight) {
      auto waiting = prefetchInFlight->future();
      co_await waiting;
    }
    co_return;
  }
  prefetched.reset();
  prefetchCallId = callId;
  prefetchedAt = {};
  auto flight = std::make_shared<kit::Completer<void>>(kit::ResumeFrom::eventLoop);
  prefetchInFlight = flight;
  try {
    auto fetching = tokens.createJoinConfig(callId, true);
    const LiveKitJoinConfig config = co_await fetching;
    // If another call took the slot during the request, this late answer is dropped.
    if (prefetchCallId == callId) {
      prefetched = config;
      prefetchedAt = kit::Clock::now();
      prepareWarmRoom(callId, config);
    }
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, QStringLiteral("CallSessionManager.prefetchToken"));
  }
  // Comparing the flight as well covers prefetches for A, B and A again: the first A must not
  // clear the second one's flight.
  if (prefetchCallId == callId && prefetchInFlight == flight) prefetchInFlight.reset();
  // Completed after a failure too, so waiters never hang; they simply find no token.
  flight->complete();
}

kit::Task<std::optional<LiveKitJoinConfig>> CallSessionManager::takePrefetched(QString callId) {
  if (prefetchCallId != callId) co_return std::nullopt;
  if (prefetchInFlight) {
    try {
      // Waits up to 4 s for a running prefetch. On a timeout no token is found below, and run
      // requests its own.
      auto waiting = kit::withTimeout(prefetchInFlight->future(), 4s);
      co_await waiting;
    } catch (const std::exception &) {
    }
  }
  // The slot is checked again because it may have changed hands during the wait.
  if (prefetchCallId != callId || !prefetched || !prefetchedAt.isValid()) co_return std::nullopt;
  if (prefetchedAt.secsTo(kit::Clock::now()) > reuseSeconds) {
    prefetched.reset();
    co_return std::nullopt;
  }
  // A prefetched token is handed out once; a second take finds the slot empty.
  std::optional<LiveKitJoinConfig> out = prefetched;
  prefetched.reset();
  prefetchCallId.clear();
  co_return out;
}

kit::Task<void> CallSessionManager::confirmAnswer(QString callId) {
  bool busy = false;
  try {
    auto confirming = tokens.createJoinConfig(callId, false);
    co_await confirming;
    stage(QStringLiteral("answer_confirmed"));
  } catch (const std::exception &e) {
    ErrorHandler::recordError(std::current_exception(), {}, QStringLiteral("CallSessionManager.confirmAnswer"));
    // Only this refusal ends the call; other failures are recorded and the join goes on. The flag
    // carries the decision out of the handler, where co_await is not allowed.
    busy = QString::fromUtf8(e.what()).contains(QLatin1String("End your current call"));
  }
  if (busy) {
    // Passing true covers both cases: a join still connecting is cancelled, a finished one is
    // left.
    auto leaving = disconnect(callId, true);
    co_await leaving;
  }
}

void CallSessionManager::prepareWarmRoom(const QString &callId, const LiveKitJoinConfig &config) {
  discardWarmRoom();
  auto *media = facility();
  if (!media) return;
  warmRoom = media->createRoom(roomOptions());
  warmCallId = callId;
  // A warm room that no join picks up in time is dropped by this timer.
  warmTimer.start(std::chrono::seconds(warmRoomSeconds));
  warmRoom->prepareConnection(config.url, config.token);
}

// Harmless when no warm room is held, so callers need not check first.
void CallSessionManager::discardWarmRoom() {
  warmTimer.stop();
  warmCallId.clear();
  warmRoom.reset();
}

// Drops the rooms without waiting for an orderly disconnect.
void CallSessionManager::resetForTests() {
  discardWarmRoom();
  connected.reset();
  connectedCallId.clear();
  connectedKey.reset();
  connectedEndToEnd.reset();
  pending.reset();
  lastJoin.reset();
  prefetched.reset();
  prefetchCallId.clear();
  prefetchInFlight.reset();
}
