/*
 * Runs the page of one call, from joining the media room to letting it go. The constructor starts
 * the join and listens to the call document; after that, room events and timers change the shared
 * state s, and rebuild shows it. A failed join or a lost room goes through scheduleReconnect,
 * reconnect and connectRoom until it succeeds or the attempts run out. The flag s.ended marks the
 * one passage to the end, so that hanging up, a removal, a move to another device and the closing
 * of the page do not each end the call again. Work that must outlive the page takes copies of its
 * values, and coroutines of the page check that it still exists after each wait.
 */
#include "app/calls/call_screen.h"

#include <QGuiApplication>
#include <QPointer>

#include <algorithm>

#include "app/calls/call_screen_hang_ups.h"
#include "app/calls/call_screen_view.h"
#include "app/common/app_cloud.h"
#include "app/calls/call_service.h"
#include "app/calls/call_session_manager.h"
#include "app/calls/call_telemetry.h"
#include "app/shell/navigation/destinations.h"
#include "app/common/errors/error_handler.h"
#include "app/common/media/media_focus_service.h"
#include "app/shell/navigation/route_actions.h"
#include "kit/errors.h"
#include "kit/media.h"
#include "kit/ui/navigator.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace call_page {

// Holds the id of the call whose page is open, or nothing. The constructor sets it, the destructor
// clears it, and navigation reads it through openCallId.
std::optional<QString> &openMarker() {
  static std::optional<QString> marker;
  return marker;
}

const QString interrupted = u"Connection interrupted. Talvik is reconnecting this call..."_s;

// Ends a one-to-one call with `reason`, or leaves a group call, within 3 seconds; then lets the media go.
// Runs after the page has gone, so it holds nothing of the page.
kit::Task<void> finishCall(QString callId, bool leaves, QString reason) {
  // The two steps have separate try blocks so that a write that fails or runs over its limit is
  // recorded and the media is still released.
  try {
    CallService calls;
    auto write = leaves ? calls.leaveGroupCall(callId) : calls.endCall(callId, reason);
    auto limited = kit::withTimeout(std::move(write), 3s);
    co_await limited;
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, u"CallScreen.endCall.finalizeCallState"_s);
  }
  try {
    auto leaving = CallSessionManager::instance().disconnect(callId, true);
    co_await leaving;
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, u"CallScreen.endCall.disconnectLiveKit"_s);
  }
}

}  // namespace call_page

using namespace call_page;

// The name falls back from displayName to email to a general label, with blank text counting as
// none, so a profile always has a name to show.
CallParticipantProfile CallParticipantProfile::fromMap(const kit::Map &user) {
  auto text = [&](const char *key) { return user.value(QString::fromLatin1(key)).asString().trimmed(); };
  QString name = text("displayName");
  if (name.isEmpty()) name = text("email");
  if (name.isEmpty()) name = u"Talvik user"_s;
  return {name, text("photoURL"), text("photoPreviewBase64")};
}

// The wait grows by two seconds with each attempt and stops at ten: 2, 4, 6, 8, 10, 10 and so on.
// Attempts count from 1.
std::chrono::seconds CallScreen::reconnectDelay(int attempt) { return std::chrono::seconds(std::min(2 * attempt, 10)); }

// Fractions of a second are cut off and a negative time counts as zero. For 3725 seconds, hours is
// 1, minutes is 62 - 60 = 2 and seconds is 3725 - 3720 = 5, shown as "1:02:05"; 65.9 seconds is
// "01:05".
QString CallScreen::formatDuration(std::chrono::milliseconds elapsed) {
  const qint64 total = std::max<qint64>(0, elapsed.count() / 1000);
  const qint64 hours = total / 3600, minutes = total / 60 - 60 * hours, seconds = total - 60 * (total / 60);
  const QString mmss = u"%1:%2"_s.arg(minutes, 2, 10, QChar(u'0')).arg(seconds, 2, 10, QChar(u'0'));
  return hours > 0 ? QString::number(hours) + u":"_s + mmss : mmss;
}

QString CallScreen::friendlyJoinError(const QString &errorText) {
  QString text = errorText;
  const int at = text.indexOf(u"Exception: "_s);
  // Eleven is the length of "Exception: ", so only the marker itself is cut out.
  if (at >= 0) text.remove(at, 11);
  text = text.trimmed();
  const QString lower = text.toLower();
  const auto any = [&](std::initializer_list<const char *> words) {
    return std::any_of(words.begin(), words.end(), [&](const char *w) { return lower.contains(QLatin1String(w)); });
  };
  // The groups are tried in order and the first match wins, so their order is part of the result:
  // "token request timed out" is reported as a weak network, and "server returned 403" as a
  // permission problem and not a server one.
  if (any({"timed out", "timeout"})) return u"The network is too weak to connect right now. Please try again."_s;
  if (any({"token", "unauthorized", "permission", "401", "403"}))
    return u"Could not get permission to join this call. Leave the call and join again."_s;
  if (any({"camera", "microphone"}))
    return u"Could not start your camera or microphone. Check device permissions and try again."_s;
  if (any({"server", "500"})) return u"The call server could not prepare this call. Please try again shortly."_s;
  if (text.isEmpty()) return u"Could not join this call. Please try again."_s;
  // Text that matches no group is wrapped in an exception because the general error handler
  // chooses its message from one.
  return ErrorHandler::getMessage(std::make_exception_ptr(std::runtime_error(text.toStdString())));
}

std::optional<QString> CallScreen::openCallId() { return openMarker(); }

CallScreen::CallScreen(QString callId, QString chatId, QString title, bool isVideo, bool isGroup,
                       std::optional<kit::Map> pendingKeySetup, bool outgoing, QWidget *parent)
    : QWidget(parent),
      call(std::move(callId)),
      chat(std::move(chatId)),
      heading(std::move(title)),
      video(isVideo),
      group(isGroup),
      outgoing(outgoing),
      keySetup(std::move(pendingKeySetup)),
      me(AppCloud::currentUid()) {
  setObjectName(u"CallScreen"_s);
  if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      if (state == Qt::ApplicationActive) applicationResumed();
    });
  }
  // Set before the join starts, so that the call already counts as open while it is still
  // connecting.
  openMarker() = call;
  // The registered action can be called after the page has gone; the guarded pointer then makes it
  // do nothing.
  CallScreenHangUps::instance().registerHangUp(call, this, [guard = QPointer<CallScreen>(this)]() -> kit::Task<void> {
    if (guard) guard->systemHangUp();
    co_return;
  });
  MediaFocusService::beginCall(call);
  s.videoMode = video;
  s.groupCall = group;
  kit::detach(loadModerationRole(), u"CallScreen._loadModerationRole"_s);
  // A video call starts with the speaker on and a voice call with it off.
  s.speakerOn = s.videoMode;
  setSpeakerEnabled(s.speakerOn);

  connect(&durationTimer, &kit::Timer::timeout, this, [this] { updateCallDuration(); });
  connect(&reconnectTimer, &kit::Timer::timeout, this, [this] { kit::detach(reconnect(), u"CallScreen.reconnect"_s); });
  // The timer may fire after the join has finished or failed, so it changes the wording only while
  // a join is still running.
  connect(&slowConnectTimer, &kit::Timer::timeout, this, [this] {
    if (!s.connecting) return;
    s.slowConnect = true;
    rebuild();
  });
  connect(&controlsTimer, &kit::Timer::timeout, this, [this] { setControlsVisible(false); });

  layout = new CallScreenView(this);

  // The page is passed as an argument and not captured: the lambda is a temporary that is gone
  // after this statement, while arguments live in the coroutine until it ends.
  auto first = [](QPointer<CallScreen> page) -> kit::Task<void> {
    auto joining = page->connectRoom(false);
    const bool joined = co_await joining;
    // Starts the retry cycle only if the first join really failed, so neither a closed page, an
    // ended call nor a room obtained meanwhile sets off another attempt.
    if (page && !joined && !page->s.ended && !page->mediaRoom) page->scheduleReconnect();
  }(this);
  kit::detach(std::move(first), u"CallScreen.connect"_s);

  // The join does not depend on this watch: an error here, thrown at once or delivered later, is
  // recorded and the call goes on. A document that does not exist is passed on as no value.
  try {
    callWatch = CallService().watchCall(call).listen(
        this,
        [this](const cloud::DocumentSnapshot &snap) {
          onCallDocument(snap.exists() ? std::optional<kit::Map>(snap.data()) : std::nullopt);
        },
        [](std::exception_ptr error) { ErrorHandler::recordError(error, {}, u"CallScreen.watchCall"_s); });
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, u"CallScreen.watchCall"_s);
  }
}

// Cleans up for every way of closing the page. Timers and subscriptions are stopped first so that
// nothing calls into a half-destroyed page.
CallScreen::~CallScreen() {
  CallScreenHangUps::instance().unregisterHangUp(call, this);
  MediaFocusService::endCall(call);
  // Cleared only if it still names this call, because a page opened for another call may already
  // have put its own id there.
  if (openMarker() == call) openMarker().reset();
  callWatch.cancel();
  durationTimer.stop();
  remoteWatchdog.reset();
  reconnectTimer.stop();
  statsTimer.reset();
  slowConnectTimer.stop();
  controlsTimer.stop();
  ringback.reset();
  disconnectRoom();
  telemetry().stopHeartbeat();
  // Reached with s.ended false only when the page goes without endCall or leaveForOtherDevice, for
  // example when its parent is deleted. The call is then ended, or the group left, from here;
  // otherwise that has been dealt with already.
  if (!s.ended) {
    s.ended = true;
    record(u"ended"_s, u"screen_closed"_s);
    const bool leaves = s.groupCall;
    // The coroutine takes the id and the flag by value, since it goes on after this object is
    // destroyed.
    auto leaving = [](QString callId, bool leaves) -> kit::Task<void> {
      try {
        CallService calls;
        auto write = leaves ? calls.leaveGroupCall(callId) : calls.endCall(callId, u"screen_closed"_s);
        co_await write;
      } catch (...) {
        ErrorHandler::recordError(std::current_exception(), {}, u"CallScreen.dispose"_s);
      }
    }(call, leaves);
    kit::detach(std::move(leaving), u"CallScreen.dispose"_s);
  }
}

void CallScreen::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Back does not leave a call by accident: it asks first.
  if (auto *route = kit::Route::of(this)) {
    // The handler must answer at once, so it refuses the pop and starts the question separately.
    // Once the call has ended, or the page is gone, the pop goes through without asking.
    route->setWillPop([guard = QPointer<CallScreen>(this)] {
      if (!guard || guard->s.ended) return true;
      kit::detach(guard->confirmLeaveCall(), u"CallScreen._confirmLeaveCall"_s);
      return false;
    });
  }
}

// ---- derived values ----

CallProfiles CallScreen::visibleProfiles() const {
  // Someone who left is hidden, unless the room lists them again: with a and b known, b departed
  // and b back among the remote participants, both are shown. Without a room, everyone marked as
  // departed is left out.
  if (s.departed.isEmpty()) return people;
  QSet<QString> inRoom;
  if (mediaRoom)
    for (const auto &p : mediaRoom->remoteParticipants()) inRoom.insert(p.identity);
  CallProfiles out;
  for (const auto &entry : people)
    if (!s.departed.contains(entry.first) || inRoom.contains(entry.first)) out << entry;
  return out;
}

QString CallScreen::profileName(const QString &uid) const {
  for (const auto &entry : people)
    if (entry.first == uid) return entry.second.name;
  return {};
}

// True only on the caller's side of a one-to-one call that is not yet answered; the person being
// called and group calls never see it.
bool CallScreen::ringing() const { return !s.groupCall && s.callStatus == u"started"_s && s.callerId == me; }
bool CallScreen::remotePresent() const { return mediaRoom && !mediaRoom->remoteParticipants().isEmpty(); }
// A group call counts as running as soon as it has a start time, even with nobody else there. A
// one-to-one call also needs the other person in the room.
bool CallScreen::connectedView() const { return s.callStartedAt && (s.groupCall || remotePresent()); }

QString CallScreen::statusText() const {
  // The checks go from the strongest state to the weakest. Ringing comes before connecting, so a
  // caller whose own media is still joining sees "Ringing...".
  if (connectedView()) return {};
  if (ringing()) return u"Ringing..."_s;
  if (s.problemText) return u"Reconnecting..."_s;
  if (s.connecting) return s.slowConnect ? u"Weak network, still connecting..."_s : u"Connecting..."_s;
  if (s.connected) {
    // After an answer, a one-to-one call without the other person in the room is not yet called
    // connected; the wording below then depends on whether they have been marked as missing.
    if (s.groupCall || s.callStatus != u"answered"_s || remotePresent()) return u"Connected"_s;
    return s.remoteMissing ? u"Still connecting them..."_s : u"Waiting for them to join..."_s;
  }
  return {};
}

QString CallScreen::bodyMessage() const {
  if (ringing()) return u"Ringing "_s + heading + u"..."_s;
  if (s.problemText) return u"Talvik could not join this call: "_s + *s.problemText;
  if (s.connecting) return u"Connecting to Talvik..."_s;
  if (s.connected) return u"Connected"_s;
  return u"Preparing secure media session."_s;
}

// Takes in the local side as well as the others, so one's own bad line shows too. Unknown
// qualities are skipped, and the result is empty without a room or when nothing is known yet.
std::optional<kit::MediaConnectionQuality> CallScreen::worstConnectionQuality() const {
  if (!mediaRoom) return std::nullopt;
  std::optional<kit::MediaConnectionQuality> worst;
  auto consider = [&](kit::MediaConnectionQuality q) {
    if (q == kit::MediaConnectionQuality::unknown) return;
    if (!worst || int(q) < int(*worst)) worst = q;  // the enum runs worst first
  };
  consider(mediaRoom->localParticipant().quality);
  for (const auto &p : mediaRoom->remoteParticipants()) consider(p.quality);
  return worst;
}

bool CallScreen::ringbackPlaying() const { return ringback && ringback->playing(); }

void CallScreen::rebuild() {
  if (layout) layout->refresh();
  emit changed();
}

// Created at first use and then kept, so all events of this page go to the same trail.
CallTelemetry &CallScreen::telemetry() {
  if (!trail) trail = std::make_unique<CallTelemetry>(call);
  return *trail;
}

// The write is detached: a slow or failing telemetry record does not hold up the call.
void CallScreen::record(const QString &type, const QString &reason, std::optional<int> attempt, const QString &quality) {
  kit::detach(telemetry().record(type, reason, attempt, quality), u"CallScreen.telemetry"_s);
}

// ---- media ----

kit::Task<bool> CallScreen::connectRoom(bool reconnecting) {
  // Keeps two joins from running at once. A second request gets the present state back and changes
  // nothing, which is why reconnect must clear mediaRoom before it calls this.
  if (s.connecting || mediaRoom) co_return s.connected;
  QPointer<CallScreen> alive(this);
  s.connecting = true;
  s.slowConnect = false;
  s.problemText = reconnecting ? std::optional<QString>(u"Talvik is reconnecting this call..."_s) : std::nullopt;
  slowConnectTimer.start(6s);
  rebuild();
  bool joined = false;
  // The subscription stays local until the join has fully succeeded. Events can arrive before
  // mediaRoom is set, so the handlers check that pointer themselves.
  kit::Subscription events;
  try {
    // Calls start without a media key; one held from an earlier join is kept for reconnects.
    auto joining = CallSessionManager::instance().connect(call, roomKey);
    kit::MediaRoom *joinedRoom = co_await joining;
    if (!alive) co_return false;
    // Throwing here sends a null room down the same path as any other failed join.
    if (!joinedRoom) throw std::runtime_error("Talvik could not join this call.");
    auto &sessions = CallSessionManager::instance();
    // The key is kept for the next connect, so a reconnect asks for the session with the same one.
    roomKey = sessions.roomKey();
    // Only a definite false turns the mark off; an empty answer leaves it as it was.
    if (sessions.endToEnd() == std::optional<bool>(false)) s.endToEnd = false;
    events = joinedRoom->events().listen(this, [this](const kit::MediaRoomEvent &e) { onRoomEvent(e); },
                                         [](std::exception_ptr) {});
    // A computer without a microphone takes part all the same: its room sends silence, or nothing
    // when even that cannot start, and this screen says so.
    s.noMicrophone = false;
    if (const auto &facility = AppCloud::platform().mediaRoom) {
      try {
        s.noMicrophone = facility->devices(kit::MediaDeviceKind::audioInput).isEmpty();
      } catch (const kit::MediaRoomError &) {
        // The list could not be read: nothing is claimed about the microphone.
      }
    }
    // A member an admin holds muted joins with the microphone off (the room refuses it).
    auto mic = joinedRoom->setMicrophoneEnabled(!s.micMuted && joinedRoom->localParticipant().canPublish);
    try {
      co_await mic;
    } catch (const kit::MediaRoomError &e) {
      // An error whose text starts with "microphone:" is survivable and the person joins without
      // one. Any other room error is thrown on and fails the whole join.
      if (!QString::fromUtf8(e.what()).startsWith(u"microphone:"_s)) throw;
      if (!alive) co_return false;
      ErrorHandler::recordError(std::current_exception(), {}, u"CallScreen.microphone"_s);
      s.noMicrophone = true;
    }
    if (!alive) co_return false;
    setSpeakerEnabled(s.speakerOn);
    if (s.videoMode) {
      // The caller of a one-to-one video call joins with the camera off until the call is
      // answered, and the flag remembers that it is still to be turned on. Group calls and the
      // answering side start it now, unless the user has turned it off.
      if (outgoing && !s.groupCall && s.callStatus != u"answered"_s) {
        s.cameraAwaitingAnswer = true;
      } else if (!s.cameraOff) {
        auto options = preferredCameraOptions();
        const kit::CameraCaptureOptions capture = co_await options;
        if (!alive) co_return false;
        auto camera = joinedRoom->setCameraEnabled(true, capture);
        co_await camera;
        if (!alive) co_return false;
      }
    }
    // Set only after the last wait of the join, so a non-null mediaRoom means that the microphone
    // and camera steps are done as well.
    mediaRoom = joinedRoom;
    roomEvents = std::move(events);
    s.connected = true;
    s.problemText.reset();
    s.reconnectAttempts = 0;
    showControlsAndScheduleHide();
    // The room may have been connected before the subscription began, and then no event would
    // follow. If it is not connected yet, the connected event calls markConnected later.
    if (mediaRoom->state() == kit::MediaConnectionState::connected) markConnected();
    joined = true;
  } catch (const std::exception &e) {
    if (!alive) co_return false;
    // Cancelled before the state is reported, so a room that was only half joined no longer
    // changes the page.
    events.cancel();
    s.connected = false;
    s.problemText = reconnecting ? u"Talvik is still trying to reconnect this call."_s
                                 : friendlyJoinError(QString::fromUtf8(e.what()));
  }
  slowConnectTimer.stop();
  // Must be false before the caller goes on, because scheduleReconnect does nothing while a join
  // is running. Both the success and the failure path pass through here.
  s.connecting = false;
  rebuild();
  co_return joined;
}

void CallScreen::markConnected() {
  // This method runs after every reconnect and can run twice for one join, from connectRoom and
  // from the event. The flag keeps the connected record and the device list to once per page.
  if (!connectedReported) {
    connectedReported = true;
    record(u"connected"_s);
    recordAudioDevices(u"devices"_s);
  }
  telemetry().startHeartbeat();
  if (remotePresent()) remoteJoined();
  startStatsSampling();
  s.connected = true;
  s.problemText.reset();
  s.reconnectAttempts = 0;
  showControlsAndScheduleHide();
  rebuild();
}

void CallScreen::onPermissionsMaybeChanged() {
  if (!mediaRoom) return;
  const bool canPublish = mediaRoom->localParticipant().canPublish;
  const bool wasMuted = s.mutedByAdmin;
  // mutedByAdmin remembers the opposite of the last known permission. With publishing allowed and
  // no mute known, nothing has changed and no message is shown, though the room reports many other
  // changes through the same event.
  if (canPublish == !wasMuted) return;  // an event about something else
  s.mutedByAdmin = !canPublish;
  if (!canPublish) {
    // Marks the microphone as muted so that a later join does not open it. Getting the permission
    // back clears only mutedByAdmin: the user stays muted until they turn the microphone on
    // themselves.
    s.micMuted = true;
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(u"A group admin muted you."_s)),
                       {.message = u"A group admin muted you."_s});
  } else {
    ErrorHandler::success(this, u"A group admin allowed your microphone again."_s);
  }
}

void CallScreen::onRoomEvent(const kit::MediaRoomEvent &event) {
  using Kind = kit::MediaRoomEventKind;
  switch (event.kind) {
    case Kind::connected: markConnected(); break;
    // The room is retrying by itself here, so the page only shows the trouble and starts no timer.
    // It takes over with its own attempts at the disconnected event.
    case Kind::reconnecting:
      record(u"reconnecting"_s);
      if (s.ended) break;
      s.connected = false;
      // A text that is already there is kept, since it may say more, such as the number of the
      // attempt.
      if (!s.problemText) s.problemText = interrupted;
      rebuild();
      break;
    case Kind::reconnected:
      record(u"reconnected"_s);
      s.connected = true;
      s.problemText.reset();
      s.reconnectAttempts = 0;
      showControlsAndScheduleHide();
      rebuild();
      break;
    case Kind::disconnected: {
      if (s.ended) break;
      const QString reasonText = kit::mediaDisconnectReasonText(event.reason);
      record(u"disconnected"_s, reasonText, s.reconnectAttempts);
      const QString reason = reasonText.toLower();
      // Three reasons mean that rejoining would be wrong: being removed ends the call for this
      // user, the same identity joining elsewhere leaves it without ending it, and a deleted room
      // means the call is over. Every other reason is treated as a lost connection.
      if (reason.contains(u"participantremoved"_s)) {
        endCall(u"removed_by_admin"_s);
      } else if (reason.contains(u"duplicateidentity"_s)) {
        leaveForOtherDevice();
      } else if (reason.contains(u"roomdeleted"_s)) {
        endCall(u"remote_ended"_s);
      } else {
        s.connected = false;
        s.problemText = interrupted;
        rebuild();
        scheduleReconnect();
      }
      break;
    }
    case Kind::participantConnected:
      // The name is remembered by identity here, while the participant is in the room's list. A
      // blank name is not stored and so does not replace one already known.
      if (mediaRoom)
        for (const auto &p : mediaRoom->remoteParticipants())
          if (p.identity == event.identity && !p.name.trimmed().isEmpty()) roomNames.insert(p.identity, p.name.trimmed());
      remoteJoined();
      s.departed.remove(event.identity);
      announceParticipantChange(event.identity, true);
      rebuild();
      break;
    case Kind::participantDisconnected:
      // The person stays in people and is only marked, so that a return needs nothing but the
      // removal of the mark.
      s.departed.insert(event.identity);
      rebuild();
      announceParticipantChange(event.identity, false);
      break;
    case Kind::participantChanged:
      onPermissionsMaybeChanged();
      rebuild();
      break;
    case Kind::connectionQualityChanged:
      // Only one's own line is recorded, and only when it is poor or lost; the view is refreshed
      // for every change, whoever it concerns.
      if (mediaRoom && event.identity == mediaRoom->localParticipant().identity &&
          (event.quality == kit::MediaConnectionQuality::poor || event.quality == kit::MediaConnectionQuality::lost))
        record(u"quality"_s, {}, {}, kit::mediaConnectionQualityName(event.quality));
      rebuild();
      break;
    // Levels come several times a second while anyone talks and change only who is lit as speaking.
    case Kind::audioLevels:
      // Refreshes only the speaker marks. A full rebuild at this rate would redo the whole page
      // several times a second.
      if (layout) layout->refreshSpeakers();
      break;
  }
}

void CallScreen::scheduleReconnect(bool immediate) {
  // At most one attempt is waiting or running. Later requests are ignored while it is, so several
  // failures close together use up only one attempt.
  if (s.ended || s.connecting || reconnectTimer.isActive()) return;
  if (s.reconnectAttempts < maxReconnects) {
    const int attempt = ++s.reconnectAttempts;
    // The 24 in this text is written out, apart from maxReconnects, so a change of the limit has
    // to be made in both places.
    s.problemText = attempt == 1 ? interrupted : u"Talvik is reconnecting this call. Attempt %1 of 24..."_s.arg(attempt);
    // The third attempt, for example, waits six seconds. An immediate one skips the wait but still
    // counts towards the limit; the count returns to zero once the room is connected.
    reconnectTimer.start(immediate ? 0ms : std::chrono::milliseconds(reconnectDelay(attempt)));
    rebuild();
    return;
  }
  s.problemText = u"Talvik could not reconnect this call. Ending the call."_s;
  rebuild();
  record(u"gave_up"_s, {}, maxReconnects);
  // With the attempts used up the call is ended for real, so that the other side is not left
  // waiting for a page that has stopped trying.
  endCall(u"reconnect_failed"_s);
}

// A single step of the retry cycle: drop the old room, join again, and on failure ask for the next
// attempt. The limit lies in scheduleReconnect, which is what ends the cycle.
kit::Task<void> CallScreen::reconnect() {
  if (s.ended) co_return;
  QPointer<CallScreen> alive(this);
  resetRoomForReconnect();
  auto joining = connectRoom(true);
  const bool joined = co_await joining;
  if (alive && !joined && !s.ended) scheduleReconnect();
}

void CallScreen::resetRoomForReconnect() {
  // Events are cut off before the session is disconnected; otherwise the old room's own
  // disconnected event would be taken for a new failure. The room is only forgotten here, not
  // deleted.
  roomEvents.cancel();
  mediaRoom = nullptr;
  s.connected = false;
  kit::detach(CallSessionManager::instance().disconnect(call, false), u"CallScreen.resetRoom"_s);
}

void CallScreen::disconnectRoom() {
  reconnectTimer.stop();
  roomEvents.cancel();
  mediaRoom = nullptr;
  s.connected = false;
  // Passes true where the reset for a reconnect passes false: this is the final release, used when
  // the page goes away.
  kit::detach(CallSessionManager::instance().disconnect(call, true), u"CallScreen.disconnectLiveKit"_s);
}

// Someone else is in the room, so the watch for a missing partner is dropped and the call's
// duration is brought up to date from the last call data.
void CallScreen::remoteJoined() {
  remoteWatchdog.reset();
  if (s.remoteMissing) s.remoteMissing = false;
  setSpeakerEnabled(s.speakerOn);
  kit::Timer::singleShot(1500ms, this, [this] { setSpeakerEnabled(s.speakerOn); });
  syncCallDuration(callData);
}

void CallScreen::setSpeakerEnabled(bool enabled) {
  // The desktop has no loudspeaker switch: the output is picked in the devices sheet.
  Q_UNUSED(enabled)
}

void CallScreen::applicationResumed() {
  if (s.ended || s.connected) return;
  // The room is already repairing its own connection, and a new join from here would throw that
  // away.
  if (mediaRoom && mediaRoom->state() == kit::MediaConnectionState::reconnecting) return;
  scheduleReconnect(true);
}

// ---- ending ----

void CallScreen::endCall(const QString &reason) {
  if (s.ended) return;
  // Set before the route is closed: the destructor then does not end the call a second time, and
  // the back handler lets the page go without a question.
  s.ended = true;
  telemetry().stopHeartbeat();
  record(u"ended"_s, reason);
  // The id and the group flag are copied before the route closes, because the page may not outlive
  // that. The slower work then runs in finishCall, so the user does not wait for it.
  const QString id = call;
  const bool leaves = s.groupCall;
  closeRouteOf(this);
  kit::detach(finishCall(id, leaves, reason), u"CallScreen.endCall"_s);
}

void CallScreen::systemHangUp() { endCall(u"hangup_system"_s); }

// The same user goes on with the call on another device, so neither endCall nor leaveGroupCall is
// written: that would end the call or take them out of the group there too. Only the media held
// here is released.
void CallScreen::leaveForOtherDevice() {
  if (s.ended) return;
  s.ended = true;
  telemetry().stopHeartbeat();
  record(u"moved_to_other_device"_s);
  const QString id = call;
  closeRouteOf(this);
  auto leaving = [](QString callId) -> kit::Task<void> {
    try {
      auto releasing = CallSessionManager::instance().disconnect(callId, true);
      co_await releasing;
    } catch (...) {
      ErrorHandler::recordError(std::current_exception(), {}, u"CallScreen.leaveForOtherDevice"_s);
    }
  }(id);
  kit::detach(std::move(leaving), u"CallScreen.leaveForOtherDevice"_s);
}

namespace {
// The initialiser registers the page before main runs; the variable itself is never read. The
// second function tells navigation which call is open now.
[[maybe_unused]] const bool callScreenDestination = Destinations::add<destination::CallPage>(
    destination::call, [](const destination::CallPage &p) {
      return new CallScreen(p.callId, p.chatId, p.title, p.isVideo, p.isGroup, p.pendingKeySetup, p.outgoing);
    },
    [] { return CallScreen::openCallId(); });
}  // namespace
