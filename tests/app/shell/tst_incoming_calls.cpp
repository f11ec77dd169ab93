/*
 * Checks how AuthenticatedHome answers call documents that name the signed-in user. init() pushes
 * a fresh home onto the fixture's navigator; tests then write a call as the caller's device would,
 * run the queued work and look at the prompts, the call's stored status and the media focus.
 * Timeouts run on the testbed's fake clock through elapse(). The last test builds homes directly
 * to check the permission requests.
 */
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/shell/navigation/navigation_fixture.h"
#include "app/shell/gates/authenticated_home.h"
#include "app/calls/call_screen.h"
#include "app/common/media/media_focus_service.h"
#include "kit/preferences.h"
#include "kit/ui/motion.h"
#include "kit/ui/overlay.h"
#include "support/test_main.h"

using namespace std::chrono_literals;

// The signed-in home rings calls addressed to the user with the in-app prompt.
class IncomingCallsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<NavigationFixture> f;

  // The participants are the user and "bob" whoever the caller is, so a test can vary the caller
  // alone. With an empty callerName the prompt has to find the name in the caller's user document.
  void putCall(const QString &id, const QString &status, const QString &caller = "bob", bool group = false,
               const QString &callerName = {}) {
    // Written by the caller's device.
    f->putElsewhere("calls/" + id, {{"status", status},
                           {"participants", kit::List{f->uid(), "bob"}},
                           {"callerId", caller},
                           {"callerName", callerName},
                           {"chatId", "chat1"},
                           {"isVideo", false},
                           {"isGroup", group}});
  }
  // The caller's side changes the call from its own device.
  void changeStatus(const QString &id, const QString &to) { f->putElsewhere("calls/" + id, {{"status", to}}, true); }
  QString status(const QString &id) { return f->callStatus(id); }
  QList<QWidget *> prompts() { return f->callPrompts(); }
  // Gives an empty string when no prompt is up, so a comparison fails instead of following a null
  // pointer.
  QString promptTitle() { return prompts().value(0) ? prompts().front()->findChild<QLabel *>("promptTitle")->text() : QString(); }
  // Runs the queued work, then moves the fake clock on by `ms` and runs what that set off.
  void elapse(std::chrono::milliseconds ms) {
    // The first run lets a call just written raise its prompt and start its timer. Were the clock
    // moved before that, the timer would start late and miss the elapsed time.
    talvik::test::runQueuedWork();
    f->bed->clock()->advance(ms);
    talvik::test::runQueuedWork();
  }

 private slots:
  void initTestCase() { kit::Motion::setEnabled(false); }
  void init() {
    // Media focus is static, so a call still holding it from an earlier test would affect this
    // one.
    MediaFocusService::reset();
    f = std::make_unique<NavigationFixture>();
    // Stored before the home opens. The blanks around the name are deliberate: prompt and call
    // screen must show "Bob Ade" trimmed.
    f->put("users/bob", {{"displayName", " Bob Ade "}});
    const QString uid = f->uid();
    // The uid is captured by value, because the builder may run after this function's locals are
    // gone.
    kit::detach(f->navigator->push(std::make_unique<kit::PageRoute>([uid] { return new AuthenticatedHome(uid); })), "test");
    talvik::test::runQueuedWork();
  }
  void cleanup() { f.reset(); }

  void ringsOnceAndDeclineWritesDeclined() {
    putCall("k1", "started");
    talvik::test::runQueuedWork();
    QCOMPARE(prompts().size(), 1);
    QCOMPARE(promptTitle(), QString("Bob Ade"));
    prompts().front()->findChild<QPushButton *>("promptDecline")->click();
    talvik::test::runQueuedWork();
    QVERIFY(prompts().isEmpty());
    QCOMPARE(status("k1"), QString("declined"));
    // A later change of the same call does not ring it again.
    changeStatus("k1", "started");
    // The status is "started" again, just as when the call first rang, so it is the call's id that
    // must keep it silent.
    talvik::test::runQueuedWork();
    QVERIFY(prompts().isEmpty());
  }

  void busyUserDeclinesDirectCallsAndLeavesGroupCallsRinging() {
    // The user is listed as joined in an answered call, which is what makes them busy. The queue
    // is run before the new calls are written, so the home knows of this one by then.
    f->put("calls/live", {{"status", "answered"},
                          {"participants", kit::List{f->uid(), "cy"}},
                          {"joinedParticipants", kit::List{f->uid(), "cy"}},
                          {"callerId", "cy"},
                          {"chatId", "chat2"}});
    talvik::test::runQueuedWork();
    putCall("g1", "started", "bob", true);
    putCall("k1", "started");
    TRY_COMPARE(status("k1"), QString("declined"));
    // Run once more after the decline has landed, so a prompt raised late by either call would be
    // caught.
    talvik::test::runQueuedWork();
    QVERIFY(prompts().isEmpty());
    // The group call rings on for its other members: nothing is written for it.
    QCOMPARE(status("g1"), QString("started"));
    QVERIFY(!f->get("calls/g1").contains("declinedBy"));
  }

  void failingDeclineStillReleasesTheMedia() {
    putCall("k1", "started");
    talvik::test::runQueuedWork();
    QCOMPARE(prompts().size(), 1);
    // The ringing call holds the media focus under its own id, which gives the later check
    // something to see released.
    QVERIFY(MediaFocusService::holds("k1"));
    // Offline, the decline cannot reach the call document.
    kit::test::await(f->bed->firestore().disableNetwork());
    // The prompt must close and the focus be released although the write fails. The failure itself
    // is recorded under "AuthenticatedHome.declineCall".
    prompts().front()->findChild<QPushButton *>("promptDecline")->click();
    talvik::test::runQueuedWork();
    QVERIFY(prompts().isEmpty());
    QVERIFY(!MediaFocusService::holds("k1"));
    QVERIFY(f->recorded.contains("AuthenticatedHome.declineCall"));
    kit::test::await(f->bed->firestore().enableNetwork());
  }

  void unansweredCallIsMissedAfterAMinute() {
    putCall("k1", "started");
    talvik::test::runQueuedWork();
    QCOMPARE(prompts().size(), 1);
    // At 59 s the prompt must still be up. One more second makes 60, which closes it and writes
    // "missed".
    elapse(59s);
    QCOMPARE(prompts().size(), 1);
    elapse(1s);
    QVERIFY(prompts().isEmpty());
    QCOMPARE(status("k1"), QString("missed"));
  }

  void callerHangingUpClosesThePromptWithoutAWrite() {
    putCall("k1", "started");
    talvik::test::runQueuedWork();
    QCOMPARE(prompts().size(), 1);
    changeStatus("k1", "ended");
    talvik::test::runQueuedWork();
    QVERIFY(prompts().isEmpty());
    // Still the caller's "ended": closing the prompt from the other side must not write "declined"
    // or "missed" over it.
    QCOMPARE(status("k1"), QString("ended"));
  }

  void namesAndCallsThatNeverRing() {
    // Two calls that are "started" and list the user must stay silent: one has the user as its
    // caller, the other an empty caller id.
    putCall("own", "started", f->uid());  // started by the user
    putCall("anon", "started", "");       // no caller
    talvik::test::runQueuedWork();
    QVERIFY(prompts().isEmpty());
    // There is no users/zed document, so the title can only come from the name carried by the
    // call.
    putCall("named", "started", "zed", false, "Zed From The Call");  // no user document needed
    talvik::test::runQueuedWork();
    QCOMPARE(promptTitle(), QString("Zed From The Call"));
  }

  void acceptingOpensTheCallScreen() {
    putCall("k1", "started");
    talvik::test::runQueuedWork();
    prompts().front()->findChild<QPushButton *>("promptAccept")->click();
    talvik::test::runQueuedWork();
    auto *screen = f->top<CallScreen>();
    // Stops here when another page is on top, since the checks below use the pointer.
    QVERIFY(screen);
    QCOMPARE(screen->callId(), QString("k1"));
    QCOMPARE(screen->title(), QString("Bob Ade"));
    QVERIFY(!screen->isOutgoing());
  }

  void callPermissionsAreAskedOncePerDevice() {
    // The home opened by init() may have asked already, so both the stored flag and the recorded
    // requests are cleared before counting.
    kit::test::await(kit::Preferences::instance().remove(AuthenticatedHome::permissionKey));
    f->bed->permissions().requested.clear();
    AuthenticatedHome first(f->uid());
    talvik::test::runQueuedWork();
    QCOMPARE(f->bed->permissions().requested,
             (QList<kit::Permission>{kit::Permission::Notifications, kit::Permission::Microphone, kit::Permission::Camera}));
    QVERIFY(kit::Preferences::instance().getBool(AuthenticatedHome::permissionKey));
    AuthenticatedHome second(f->uid());
    talvik::test::runQueuedWork();
    // Still the three requests of the first home: the second finds the flag in the preferences and
    // asks for nothing.
    QCOMPARE(f->bed->permissions().requested.size(), 3);
  }
};

TALVIK_TEST(IncomingCallsTest)
#include "tst_incoming_calls.moc"
