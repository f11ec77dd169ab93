/*
 * Builds the home pages behind the app lock and carries incoming calls from the database to the
 * screen. The listener filters call documents and starts showIncomingCall(), which looks for
 * another active call, finds the caller's name and hands over to showIncomingPrompt(); that waits
 * for an answer, the time limit or the end of the call elsewhere. These coroutines can resume
 * after the home has stopped or been deleted, so they test a QPointer and the working flag after
 * awaits. stopWork() clears that flag first and then closes the open prompts, so a waiting flow
 * can tell this from a user's answer.
 */
#include "app/shell/gates/authenticated_home.h"

#include <QGuiApplication>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/calls/call_session.h"
#include "app/common/app_foreground.h"
#include "app/shell/gates/account_gate.h"
#include "app/shell/gates/app_lock_gate.h"
#include "app/calls/call_screen.h"
#include "app/chat/share/share_target_screen.h"
#include "app/chat/inbox/chat_list_screen.h"
#include "app/flows/explore_screen.h"
#include "app/feed/feed_screen.h"
#include "app/shell/home/home_overflow_menu.h"
#include "app/shell/home/home_shell_view.h"
#include "app/shell/home/home_tabs.h"
#include "app/business/kesu_business_context_screen.h"
#include "app/accounts/settings/profile_screen.h"
#include "app/rides/ride_screen.h"
#include "app/common/app_cloud.h"
#include "app/calls/call_service.h"
#include "app/common/errors/error_handler.h"
#include "app/calls/call_session_manager.h"
#include "app/common/media/media_focus_service.h"
#include "app/shell/navigation/navigation_service.h"
#include "app/shell/notifications/notification_service.h"
#include "app/calls/telecom_service.h"
#include "app/common/media/video_playback_focus.h"
#include "app/calls/incoming_call_prompt.h"
#include "app/chat/inbox/unread_dock_badge.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/media_room.h"
#include "kit/preferences.h"
#include "kit/ui/navigator.h"

namespace {

// The fifth page: the rider screen while the ride tab is on, else the user's profile.
class FifthTab : public QWidget {
 public:
  FifthTab() {
    stack = new QStackedLayout(this);
    // Called once by hand, since the connection below reports only later changes.
    follow();
    connect(&HomeTabs::lastIsRide(), &kit::ChangeNotifier::changed, this, [this] { follow(); });
  }

 private:
  void follow() {
    const bool ride = HomeTabs::lastIsRide().value();
    // A reference to the member pointer, so the page built below is stored in it. Each page is
    // built when first needed and then kept, so switching tabs back finds it as it was left.
    QWidget *&page = ride ? rideTab : youTab;
    if (!page) {
      page = ride ? static_cast<QWidget *>(new RideScreen(RideScreen::Form::tab))
                  : static_cast<QWidget *>(new ProfileScreen(ProfileView::profile, ProfileScreen::Form::tab));
      page->setObjectName(ride ? QStringLiteral("rideTab") : QStringLiteral("youTab"));
      stack->addWidget(page);
    }
    stack->setCurrentWidget(page);
  }
  QStackedLayout *stack;
  QWidget *rideTab = nullptr;
  QWidget *youTab = nullptr;
};

QString trimmedText(const kit::Map &data, const char *key) { return data.value(QString::fromLatin1(key)).asString().trimmed(); }

}  // namespace

AuthenticatedHome::AuthenticatedHome(QString uid, QWidget *parent)
    : QWidget(parent), userId(std::move(uid)), calls(std::make_unique<CallService>()) {
  // A call counts as live while its call screen is open or its room is connected.
  MediaFocusService::setLiveCallTest([](const QString &callId) {
    // The test captures nothing, so it does not depend on this home and stays valid after the home
    // is deleted.
    return CallScreen::openCallId() == callId || CallSessionManager::instance().isConnectedFor(callId);
  });
  auto *box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  auto *feed = new FeedScreen(FeedScreen::Form::home);
  feed->setTopBarAction(new HomeOverflowMenu);
  QList<QWidget *> pages{feed, new ExploreScreen(&exploreShown),
                         new KesuBusinessContextScreen(std::nullopt, KesuBusinessContextScreen::Form::tab),
                         new ChatListScreen(ChatListScreen::Form::tab), new FifthTab};
  homeShell = new HomeShellView(pages, &exploreShown, [](QWidget *icon) { return new UnreadDockBadge(icon); });
  lockGate = new AppLockGate(userId, homeShell);
  box->addWidget(lockGate);
  new ShareTargetOpener(homeShell);

  listenForIncomingCalls();
  kit::detach(requestCallPermissionsOnce(), "AuthenticatedHome._requestCallPermissionsOnce");
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState state) {
    // Another window taking the focus leaves the video playing: only leaving the foreground pauses it.
    if (!AppForeground::in(state)) {
      VideoPlaybackFocus::suspend();
    } else if (state == Qt::ApplicationActive) {
      NotificationService::instance().retryTokenRegistrationIfNeeded();
    }
  });
}

AuthenticatedHome::~AuthenticatedHome() { stopWork(); }

bool AuthenticatedHome::event(QEvent *e) {
  // The event arrives while the widget still exists, so listeners and prompts end before deletion
  // does its part.
  if (e->type() == AccountGate::retiredEvent()) {
    stopWork();
    return true;
  }
  return QWidget::event(e);
}

void AuthenticatedHome::stopWork() {
  // Both the retired event and the destructor lead here; the second arrival finds nothing left to
  // do.
  if (!working) return;
  working = false;
  incomingCalls.cancel();
  // Each prompt's own flow sees that the home stopped: it releases the call's media and writes nothing.
  const auto prompts = openPrompts.values();
  // The prompts are copied out and the hash emptied before any is closed, so nothing that runs on
  // a close can alter the hash during the loop.
  openPrompts.clear();
  for (const auto &prompt : prompts)
    if (prompt) prompt->close(false);
}

void AuthenticatedHome::setUid(const QString &uid) {
  if (uid == userId || !working) return;
  userId = uid;
  incomingCalls = {};
  // Ids seen for the former user must not count for the new one, who may be a party to the same
  // call.
  seenCallIds.clear();
  listenForIncomingCalls();
  lockGate->setUid(uid);
}

bool AuthenticatedHome::isIncomingCallStatusActive(const kit::Map &data) {
  const QString status = data.value(QStringLiteral("status")).asString();
  if (status == QLatin1String("started")) return true;
  // isBool() comes first, so a missing or wrongly typed isGroup reads as a one-to-one call. Status
  // "answered" with isGroup true gives true; "answered" without isGroup gives false.
  return data.value(QStringLiteral("isGroup")).isBool() && data.value(QStringLiteral("isGroup")).asBool() &&
         status == QLatin1String("answered");
}

void AuthenticatedHome::listenForIncomingCalls() {
  if (!working || userId.isEmpty() || !AppCloud::firestore()) return;
  // From here on this user can call and be called: the media engine's first-use work is done now, in
  // the background, rather than when a call is joined.
  if (const auto &media = AppCloud::platform().mediaRoom) media->warmUp();
  incomingCalls = calls->incomingCalls(userId).listen(
      this,
      [this](const cloud::QuerySnapshot &snapshot) {
        for (const auto &change : snapshot.docChanges()) {
          // A document that leaves the query needs no action here, because an open prompt watches
          // its own call document.
          if (change.type == cloud::DocumentChange::Type::removed) continue;
          if (!change.doc.exists()) continue;
          const kit::Map data = change.doc.data();
          if (!isIncomingCallStatusActive(data)) continue;
          CallSession session = CallSession::fromMap(data, change.doc.id());
          // The last test keeps the user's own outgoing calls from ringing on this side.
          if (session.callId.isEmpty() || session.callerId.isEmpty() || session.callerId == userId) continue;
          // A changed document is reported again, for example when a group call goes from
          // "started" to "answered". Remembering the id keeps a call that was already handled from
          // ringing a second time.
          if (seenCallIds.contains(session.callId)) continue;
          seenCallIds.insert(session.callId);
          MediaFocusService::beginRinging(session.callId);
          kit::detach(showIncomingCall(session), "AuthenticatedHome._showIncomingCall");
        }
      },
      [](std::exception_ptr error) { ErrorHandler::recordError(error, {}, QStringLiteral("Incoming call listener")); },
      nullptr);
}

kit::Task<AuthenticatedHome::CallerProfile> AuthenticatedHome::callerProfile(QString callerId) {
  // The name falls back in steps: a displayName of only spaces trims to empty, so the email is
  // tried, and if that is empty too this text stays. A missing document or database also returns
  // this default.
  CallerProfile profile{QStringLiteral("Talvik user"), {}, {}};
  auto *db = AppCloud::firestore();
  if (!db || callerId.isEmpty()) co_return profile;
  auto reading = db->doc(QStringLiteral("users/") + callerId).get();
  const cloud::DocumentSnapshot snap = co_await reading;
  if (!snap.exists()) co_return profile;
  const kit::Map data = snap.data();
  QString name = trimmedText(data, "displayName");
  if (name.isEmpty()) name = trimmedText(data, "email");
  if (!name.isEmpty()) profile.name = name;
  profile.photoUrl = trimmedText(data, "photoURL");
  profile.preview = trimmedText(data, "photoPreviewBase64");
  co_return profile;
}

kit::Task<void> AuthenticatedHome::showIncomingCall(CallSession session) {
  QPointer<AuthenticatedHome> self(this);
  auto busyCheck = calls->activeCallIdForUser(userId, session.callId);
  const std::optional<QString> otherCall = co_await busyCheck;
  // The home stopped or went during the lookup. No prompt exists yet whose flow could release the
  // call's media, so it is done here.
  if (!self || !working) {
    MediaFocusService::endCall(session.callId);
    co_return;
  }
  if (otherCall) {
    // A group call is left ringing for the others; only a one-to-one call is declined for the caller.
    if (!session.isGroup) {
      try {
        auto declining = calls->declineCall(session.callId);
        co_await declining;
      } catch (...) {
        ErrorHandler::recordError(std::current_exception(), {}, QStringLiteral("AuthenticatedHome.declineCall"));
      }
    }
    auto stopping = stopIncomingCallAlert(session.callId);
    co_await stopping;
    co_return;
  }
  CallerProfile profile;
  // A name carried by the call document saves reading the caller's user document; the preview
  // picture is then left empty.
  if (!session.callerName.isEmpty()) {
    profile = {session.callerName, session.callerPhotoUrl, {}};
  } else {
    auto reading = callerProfile(session.callerId);
    profile = co_await reading;
  }
  if (!self || !working) {
    MediaFocusService::endCall(session.callId);
    co_return;
  }
  // A group call with an empty groupName is titled "Group call". The profile still describes the
  // caller, so the prompt gets both.
  const QString title = session.isGroup
                            ? (session.groupName.isEmpty() ? QStringLiteral("Group call") : session.groupName)
                            : profile.name;
  auto prompting = showIncomingPrompt(profile, title, session);
  co_await prompting;
}

kit::Task<void> AuthenticatedHome::showIncomingPrompt(CallerProfile profile, QString title, CallSession session) {
  const QString callId = session.callId;
  // setUid() clears seenCallIds but leaves open prompts standing, so this second set is what
  // prevents two prompts for one call.
  if (!working || promptCallIds.contains(callId)) co_return;
  promptCallIds.insert(callId);
  QPointer<AuthenticatedHome> self(this);
  // Shared, because the timer, the watch and the timeout coroutine hold these flags too, and that
  // coroutine may still run when this one has ended. The handle sits behind a second pointer
  // because it is assigned only after the callbacks have captured it.
  auto active = std::make_shared<bool>(true);
  auto timedOut = std::make_shared<bool>(false);
  auto endedRemotely = std::make_shared<bool>(false);
  auto prompt = std::make_shared<std::shared_ptr<IncomingCallPromptHandle>>();
  CallService *service = calls.get();

  kit::Timer limit;
  QObject::connect(&limit, &kit::Timer::timeout, this, [self, active, timedOut, prompt, session, service] {
    if (!*active) return;
    *timedOut = true;
    // What the coroutine needs is passed as parameters, which are copied into its frame. Captures
    // would live in the temporary closure and be gone after its first suspension.
    kit::detach(
        [](QPointer<AuthenticatedHome> self, CallSession session, CallService *service,
           std::shared_ptr<bool> active, std::shared_ptr<std::shared_ptr<IncomingCallPromptHandle>> prompt) -> kit::Task<void> {
          // Only a one-to-one call is recorded as missed; for a group call just this user's
          // ringing ends.
          if (!session.isGroup) {
            auto missing = service->markMissedCall(session.callId);
            co_await missing;
          }
          if (!self) co_return;
          auto stopping = self->stopIncomingCallAlert(session.callId);
          co_await stopping;
          // The flag is read again after the awaits, since the user may have answered in the
          // meantime.
          if (self && *active && *prompt) (*prompt)->close(false);
        }(self, session, service, active, prompt),
        "AuthenticatedHome._showIncomingPrompt.timeout");
  });
  limit.start(std::chrono::seconds(promptSeconds));

  kit::Subscription watch = calls->watchCall(callId).listen(
      this,
      [self, active, endedRemotely, prompt, callId](const cloud::DocumentSnapshot &snap) {
        if (!*active || !snap.exists() || !self) return;
        // A one-to-one call that turns "answered" while the prompt is open, as when it is taken on
        // another device, is inactive by this test and closes the prompt. The user's own answer
        // does not come this way, because *active is already false by then.
        if (isIncomingCallStatusActive(snap.data())) return;
        *endedRemotely = true;
        kit::detach(self->stopIncomingCallAlert(callId), "AuthenticatedHome.stopIncomingCallAlert");
        if (*prompt) (*prompt)->close(false);
      },
      nullptr, nullptr);

  const QPointer<kit::Navigator> root = NavigationService::rootNavigator();
  if (!root) {
    *active = false;
    co_return;
  }
  *prompt = showIncomingCallPrompt(profile.name, profile.preview, profile.photoUrl, root, title, session.isGroup,
                                   session.isVideo);
  // Registered so that stopWork() can close the prompt while this coroutine waits for the result.
  openPrompts.insert(callId, *prompt);
  // Closed meanwhile by the watch or the time limit.
  if (*endedRemotely || *timedOut) (*prompt)->close(false);
  auto answering = (*prompt)->result();
  const std::optional<bool> answer = co_await answering;
  *active = false;
  // With *active already false, a late timer or watch callback returns at once and cannot overrule
  // the answer.
  limit.stop();
  watch = {};
  // Closed because the home stopped or went (a gate closed, the user signed out): not the user's answer.
  // The home may be deleted before this resumes, so the release does not depend on it.
  if (!self || !working) {
    if (self) {
      openPrompts.remove(callId);
      promptCallIds.remove(callId);
    }
    MediaFocusService::endCall(callId);
    // The function is static, so it can be started with self already null.
    kit::detach(stopIncomingCallAlert(callId), "AuthenticatedHome.stopIncomingCallAlert");
    co_return;
  }
  openPrompts.remove(callId);
  promptCallIds.remove(callId);
  auto stopping = stopIncomingCallAlert(callId);
  co_await stopping;
  if (!self) {
    MediaFocusService::endCall(callId);
    co_return;
  }
  // A prompt that ends without any answer counts as a no.
  if (answer.value_or(false)) {
    // Detached, so the call screen need not wait for the answer to be written.
    kit::detach(
        [](CallService *service, QString callId) -> kit::Task<void> {
          try {
            auto answeringCall = service->answerCall(callId);
            co_await answeringCall;
          } catch (...) {
            // The call screen shows what happens next.
          }
        }(calls.get(), callId),
        "AuthenticatedHome.answerCall");
    auto activating = TelecomService::setCallActive(callId);
    co_await activating;
    if (!self) {
      MediaFocusService::endCall(callId);
      co_return;
    }
    if (auto *nav = kit::Navigator::of(this)) {
      // session and title are captured by value, because the route may build its page after this
      // coroutine has finished.
      auto route = std::make_unique<kit::PageRoute>([session, title] {
        return new CallScreen(session.callId, session.chatId, title, session.isVideo, session.isGroup, std::nullopt, false);
      });
      kit::detach(nav->push(std::move(route)), "AuthenticatedHome.callScreen");
    }
    // Leaves without endCall(): the call goes on in the call screen and still needs its media.
    co_return;
  }
  // A group call is never declined: the user simply does not join.
  if (!*timedOut && !*endedRemotely && !session.isGroup) {
    try {
      auto declining = calls->declineCall(callId);
      co_await declining;
    } catch (...) {
      // The caller's side times the call out; the media is released here all the same.
      ErrorHandler::recordError(std::current_exception(), {}, QStringLiteral("AuthenticatedHome.declineCall"));
    }
  }
  MediaFocusService::endCall(callId);
}

kit::Task<void> AuthenticatedHome::stopIncomingCallAlert(QString callId) {
  auto ring = NotificationService::instance().stopCallRing(callId);
  auto alert = TelecomService::stopIncomingCallAlert();
  co_await ring;
  co_await alert;
}

kit::Task<void> AuthenticatedHome::requestCallPermissionsOnce() {
  auto &prefs = kit::Preferences::instance();
  if (prefs.getBool(permissionKey, false)) co_return;
  try {
    if (auto permissions = AppCloud::platform().permissions) {
      for (const auto p : {kit::Permission::Notifications, kit::Permission::Microphone, kit::Permission::Camera})
        permissions->request(p);
    }
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, QStringLiteral("AuthenticatedHome._requestCallPermissionsOnce"));
  }
  // Outside the try block, so a request that threw, or a platform without a permission service,
  // also counts as asked and the questions do not return at the next launch.
  auto storing = prefs.setBool(permissionKey, true);
  co_await storing;
}
