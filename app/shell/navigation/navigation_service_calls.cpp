// The call entries of NavigationService: opening an incoming call once, and calling back.

#include "app/calls/call_session.h"
#include "app/common/app_cloud.h"
#include "app/calls/call_service.h"
#include "app/shell/navigation/destinations.h"
#include "app/common/errors/error_handler.h"
#include "app/shell/navigation/navigation_service.h"
#include "app/calls/telecom_service.h"
#include "app/calls/incoming_call_prompt.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/errors.h"
#include "kit/ui/navigator.h"

using namespace std::chrono_literals;

namespace {

constexpr auto promptLimit = 60s;

// The stopper is built on first call, so setCallRingStopper works however early it runs. Until one
// is set it is an empty function, which stopRinging takes as nothing to stop.
NavigationService::CallRingStopper &ringStopper() {
  static NavigationService::CallRingStopper stopper;
  return stopper;
}

const QString kCallStarted = QStringLiteral("started");
const QString kCallAnswered = QStringLiteral("answered");


// Runs detached, so the call screen never waits for the answer to be written. A failure is
// recorded here and leaves the screen open.
kit::Task<void> answerInBackground(QString callId) {
  try {
    auto answer = CallService().answerCall(callId);
    co_await answer;
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, QStringLiteral("NavigationService.answerCall"));
  }
}

kit::Task<void> stopRinging(QString callId) {
  try {
    // Works on a copy held until the await ends, so replacing the stopper meanwhile cannot destroy
    // the function that is still running. Errors stay in here: a ring that fails to stop must not
    // keep the call from opening.
    if (auto stop = ringStopper()) {
      auto ring = stop(callId);
      co_await ring;
    }
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, QStringLiteral("NavigationService.openCallInvite"));
  }
}

// What the users/{uid} document says a person is called in a call.
kit::Task<kit::Map> userData(QString uid) {
  // With no uid or no database the map is empty, and nameFrom then falls through to its fixed last
  // name, so callers need no check of their own.
  if (uid.isEmpty()) co_return kit::Map{};
  auto *db = AppCloud::firestore();
  if (!db) co_return kit::Map{};
  auto read = db->collection(QStringLiteral("users")).doc(uid).get();
  cloud::DocumentSnapshot snap = co_await read;
  co_return snap.data();
}

// Takes the first of display name and email that is not blank. A display name of only spaces is
// trimmed to empty and so gives way to the email.
QString nameFrom(const kit::Map &user) {
  QString name = user[QStringLiteral("displayName")].asString().trimmed();
  if (name.isEmpty()) name = user[QStringLiteral("email")].asString().trimmed();
  if (name.isEmpty()) name = QStringLiteral("Talvik user");
  return name;
}

}  // namespace

void NavigationService::setCallRingStopper(CallRingStopper stopper) { ringStopper() = std::move(stopper); }

// Takes the session by reference, so the caller must keep it alive until the task has been
// awaited, as openCallInvite does with its local one. A group call needs no read.
kit::Task<QString> NavigationService::callDisplayName(const CallSession &session) {
  if (session.isGroup) co_return session.groupName.isEmpty() ? QStringLiteral("Group call") : session.groupName;
  auto read = userData(session.callerId);
  kit::Map user = co_await read;
  co_return nameFrom(user);
}

kit::Task<NavigationService::CallerProfile> NavigationService::callerProfile(QString uid) {
  auto read = userData(uid);
  kit::Map user = co_await read;
  CallerProfile profile{nameFrom(user), user[QStringLiteral("photoURL")].asString().trimmed(),
                        user[QStringLiteral("photoPreviewBase64")].asString().trimmed()};
  co_return profile;
}

void NavigationService::pushCallScreen(kit::Navigator *navigator, const CallSession &session, const QString &title,
                                       bool outgoing) {
  auto page = Destinations::route(destination::call,
                                  destination::CallPage{session.callId, session.chatId, title, session.isVideo,
                                                        session.isGroup, session.pendingKeySetup, outgoing},
                                  QStringLiteral("CallScreen"));
  // Detached because the caller must not wait for the page to close: openCallInvite has to finish
  // and release its call id while the call screen is still up.
  kit::detach(navigator->push(std::move(page)), QStringLiteral("NavigationService.openCallInvite"));
}

kit::Task<void> NavigationService::openCallInvite(QString callId) {
  // Two checks cover the whole life of a call: openingCallIds turns away a repeat while the first
  // request is loading or prompting, and openKey turns it away once the call screen is open.
  if (callId.isEmpty() || Destinations::openKey(destination::call) == callId || openingCallIds.contains(callId)) co_return;
  openingCallIds.insert(callId);
  // Frees the id on every way out, whether an early co_return, an exception or the normal end. An
  // id left in the set would block that call from being opened again.
  struct Release {
    QString id;
    ~Release() { NavigationService::openingCallIds.remove(id); }
  } release{callId};

  try {
    // The ring and the alert are stopped before any check, so a tap silences the device even when
    // the call turns out to be over or nobody is signed in.
    auto ring = stopRinging(callId);
    auto alert = TelecomService::stopIncomingCallAlert();
    co_await ring;
    co_await alert;

    const QString uid = AppCloud::currentUid();
    if (uid.isEmpty()) co_return;
    auto *db = AppCloud::firestore();
    if (!db) co_return;
    auto read = db->collection(QStringLiteral("calls")).doc(callId).get();
    cloud::DocumentSnapshot snap = co_await read;
    if (!snap.exists()) co_return;
    const kit::Map data = snap.data();
    const QString status = data[QStringLiteral("status")].asString();
    // A request can arrive late. A call with any other status, or one that does not list this user
    // as a participant, opens nothing.
    if (status != kCallStarted && status != kCallAnswered) co_return;
    if (!data[QStringLiteral("participants")].asStringList().contains(uid)) co_return;

    const CallSession session = CallSession::fromMap(data, snap.id());
    auto native = TelecomService::setCallActive(callId);
    const bool nativeTook = co_await native;
    // "answered" settles only a one-to-one call. In a group it may mean that another member
    // joined, so this user still gets the prompt unless setCallActive returned true.
    const bool answeredOneToOne = status == kCallAnswered && !session.isGroup;

    if (nativeTook || answeredOneToOne) {
      // A one-to-one call that is already answered is not answered a second time. For example,
      // "started" with nativeTook true is answered here, while "answered" one-to-one goes straight
      // to the screen.
      if (!answeredOneToOne) kit::detach(answerInBackground(callId), QStringLiteral("NavigationService.answerCall"));
      auto active = TelecomService::setCallActive(callId);
      co_await active;
      auto name = callDisplayName(session);
      const QString title = co_await name;
      auto take = takeNavigator();
      kit::Navigator *nav = co_await take;
      if (!nav) co_return;
      pushCallScreen(nav, session, title, false);
      co_return;
    }

    auto busy = CallService().activeCallIdForUser(uid, callId);
    std::optional<QString> otherCall = co_await busy;
    if (otherCall) {
      // Other members of a group call may still join it; only a direct invitation is turned down.
      if (!session.isGroup) {
        auto decline = CallService().declineCall(callId);
        co_await decline;
      }
      co_return;
    }
    // The title and the caller are loaded separately because they differ for a group: the title is
    // the group name, the caller is the person who rang.
    auto name = callDisplayName(session);
    const QString title = co_await name;
    auto profile = callerProfile(session.callerId);
    CallerProfile caller = co_await profile;
    auto take = takeNavigator();
    kit::Navigator *nav = co_await take;
    if (!nav) co_return;
    auto prompt = runCallPrompt(nav, callId, session, title, caller);
    co_await prompt;
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, QStringLiteral("NavigationService.openCallInvite"));
  }
}

kit::Task<void> NavigationService::runCallPrompt(kit::Navigator *navigator, QString callId, CallSession session,
                                                 QString title, CallerProfile caller) {
  // The timer, the call watch and this coroutine share this state through a shared_ptr, so a late
  // callback never touches a finished coroutine's locals. The two flags record why the prompt
  // closed, which decides what is written afterwards.
  struct PromptState {
    bool timedOut = false;
    bool endedElsewhere = false;
    bool promptOpen = true;
    QString endStatus;
    std::shared_ptr<IncomingCallPromptHandle> handle;
  };
  auto state = std::make_shared<PromptState>();
  // The prompt can stay up for a minute, and the navigator may be destroyed in that time. It is
  // checked again before the call screen is pushed.
  QPointer<kit::Navigator> nav(navigator);
  const bool isGroup = session.isGroup;

  kit::Timer limit;
  QObject::connect(&limit, &kit::Timer::timeout, [state] {
    if (!state->promptOpen) return;
    state->timedOut = true;
    if (state->handle) state->handle->close(false);
  });
  limit.start(promptLimit);

  auto onCall = [state, isGroup](const cloud::DocumentSnapshot &snap) {
    const QString status = snap.exists() ? snap.data()[QStringLiteral("status")].asString() : QString();
    // A one-to-one call stops ringing as soon as it is "answered", for instance on another device,
    // while a group call keeps ringing for those who have not joined. A deleted document counts as
    // ended, with an empty status.
    const bool rings = snap.exists() && (isGroup ? (status == kCallStarted || status == kCallAnswered) : status == kCallStarted);
    if (!state->promptOpen || rings) return;
    state->endedElsewhere = true;
    state->endStatus = status;
    if (state->handle) state->handle->close(false);
  };
  // Errors of the watch are ignored: the user's choice or the time limit still ends the prompt.
  kit::Subscription watch = CallService().watchCall(callId).listen(nullptr, onCall, [](std::exception_ptr) {});

  state->handle = showIncomingCallPrompt(caller.name, caller.photoPreview, caller.photoUrl, nav, title, isGroup,
                                         session.isVideo);
  // The call may have stopped ringing before the prompt existed.
  if ((state->endedElsewhere || state->timedOut) && state->handle) state->handle->close(false);
  auto result = state->handle->result();
  const std::optional<bool> answer = co_await result;

  // Cleared before the awaits below, so that a late timeout or the status change caused by our own
  // answer or decline cannot alter the flags that are read next.
  state->promptOpen = false;
  limit.stop();
  watch.cancel();

  if (answer == true) {
    kit::detach(answerInBackground(callId), QStringLiteral("NavigationService.answerCall"));
    auto active = TelecomService::setCallActive(callId);
    co_await active;
    if (nav) pushCallScreen(nav, session, title, false);
    co_return;
  }
  // One member's refusal or timeout must not end the call for the others, so nothing is written
  // for a group.
  if (isGroup) co_return;
  CallService calls;
  if (state->endedElsewhere) {
    // Of the calls that ended elsewhere, only a "missed" one is marked. One answered on another
    // device closes the prompt with "answered" and is left as it is.
    if (state->endStatus == QLatin1String("missed")) {
      auto missed = calls.markMissedCall(callId);
      co_await missed;
    }
  } else if (state->timedOut) {
    auto missed = calls.markMissedCall(callId);
    co_await missed;
  } else {
    auto decline = calls.declineCall(callId);
    co_await decline;
  }
}

kit::Task<void> NavigationService::openCallback(QString chatId, QString otherUserId) {
  const QString uid = AppCloud::currentUid();
  if (chatId.isEmpty() || otherUserId.isEmpty() || uid.isEmpty()) co_return;
  // Carries the id out of the handler, because C++ does not allow co_await inside a catch block.
  QString crossedCallId;
  try {
    CallService calls;
    // The profile is read before the call is started, so a failed read is recorded without having
    // rung anybody.
    auto profile = callerProfile(otherUserId);
    CallerProfile other = co_await profile;
    auto start = calls.startDirectCall(chatId, false, otherUserId);
    CallSession session = co_await start;
    auto take = takeNavigator();
    kit::Navigator *nav = co_await take;
    if (!nav) co_return;
    session.isGroup = false;
    pushCallScreen(nav, session, other.name, true);
  } catch (const CallCrossedException &crossed) {
    crossedCallId = crossed.callId();
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, QStringLiteral("NavigationService.openCallback"));
  }
  // Both people called each other at once. The call named by the exception is opened like any
  // other invitation, with the same checks.
  if (!crossedCallId.isEmpty()) {
    auto invite = openCallInvite(crossedCallId);
    co_await invite;
  }
}
