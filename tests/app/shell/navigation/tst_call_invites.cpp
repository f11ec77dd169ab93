/*
 * Follows an incoming-call invitation through NavigationService from a stored call document to a
 * prompt, a call screen or nothing. A test writes a call, asks for it by id, runs the queued work
 * and then looks at the prompts, the pages and the stored status. The task of an invitation that
 * shows a prompt becomes ready only after the prompt closes, so those tests keep the task instead
 * of awaiting it. Changes made by the other side go through a separate Firestore object and reach
 * the prompt as remote writes.
 */
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/calls/call_screen.h"
#include "app/calls/call_service.h"
#include "kit/clock.h"
#include "kit/ui/overlay.h"
#include "navigation_fixture.h"
#include "support/test_main.h"

using namespace std::chrono_literals;

class CallInviteTest : public QObject {
  Q_OBJECT

  std::unique_ptr<NavigationFixture> f;

  // Bob is the caller and the only one joined, so Ada is being rung. A group call has no receiver
  // but has a name. Writing an existing id replaces the whole document, which lets a test make a
  // declined call ring again.
  void putCall(const QString &id, const QString &status, bool group = false) {
    f->put("calls/" + id, {{"status", status},
                           {"participants", kit::List{f->uid(), "bob", "cy"}},
                           {"joinedParticipants", kit::List{"bob"}},
                           {"callerId", "bob"},
                           {"receiverId", group ? "" : f->uid()},
                           {"expiresAt", kit::isoLocal(kit::Clock::now().addSecs(60))},
                           {"chatId", "chat1"},
                           {"isVideo", false},
                           {"isGroup", group},
                           {"groupName", group ? "Family" : ""}});
  }
  // The caller's side changes the call from its own device.
  void changeStatus(const QString &id, const QString &to) { f->putElsewhere("calls/" + id, {{"status", to}}, true); }
  QString status(const QString &id) { return f->callStatus(id); }
  QList<QWidget *> prompts() { return f->callPrompts(); }
  // A failing QVERIFY returns from this helper only: the failure is recorded, but the calling test
  // runs on.
  void press(const char *button) {
    QVERIFY(!prompts().isEmpty());
    auto *b = prompts().front()->findChild<QPushButton *>(button);
    QVERIFY(b);
    b->click();
  }
  // Runs the queued work (reads, listeners, resumed waits), then moves the fake clock on by `ms` and runs
  // what that set off.
  void elapse(std::chrono::milliseconds ms) {
    // Needed before the clock moves: a wait that a queued step has yet to begin would otherwise
    // count from the later time.
    talvik::test::runQueuedWork();
    f->bed->clock()->advance(ms);
    talvik::test::runQueuedWork();
  }

 private slots:
  void init() {
    f = std::make_unique<NavigationFixture>();
    // The spaces around the name are deliberate. Titles are later compared with "Bob Ade", so they
    // must be trimmed on the way.
    f->put("users/bob", {{"displayName", " Bob Ade "}, {"photoURL", " https://x/b.jpg "}});
  }
  // The old fixture must go before init() builds the next. Its destructor clears the global root
  // navigator and error hook, and would clear the new fixture's if it ran second.
  void cleanup() { f.reset(); }

  void twoAsksForOneCallShowOnePrompt() {
    putCall("k1", "started");
    auto first = NavigationService::openCallInvite("k1");
    auto second = NavigationService::openCallInvite("k1");
    // Ready before any queued work has run, so the id is claimed as soon as the first ask is made.
    QVERIFY(second.isReady());
    talvik::test::runQueuedWork();
    QCOMPARE(prompts().size(), 1);
    QCOMPARE(prompts().front()->findChild<QLabel *>("promptTitle")->text(), QString("Bob Ade"));
    press("promptDecline");
    talvik::test::runQueuedWork();
    QVERIFY(first.isReady());
    QCOMPARE(status("k1"), QString("declined"));
    QVERIFY(prompts().isEmpty());
    // Finished: the id is free for a later attempt.
    putCall("k1", "started");
    auto again = NavigationService::openCallInvite("k1");
    talvik::test::runQueuedWork();
    QCOMPARE(prompts().size(), 1);
  }

  void busyUserDeclinesDirectCallsOnly() {
    // An answered call with Ada among its participants makes her busy, even though only Bob is
    // listed as joined. The direct call is then declined for her, while the group call is left
    // ringing for its other members.
    putCall("live", "answered");
    putCall("k1", "started");
    putCall("g1", "started", true);
    kit::test::await(NavigationService::openCallInvite("k1"));
    kit::test::await(NavigationService::openCallInvite("g1"));
    QVERIFY(prompts().isEmpty());
    QCOMPARE(status("k1"), QString("declined"));
    QCOMPARE(status("g1"), QString("started"));
  }

  void unansweredPromptMarksMissedAfter60Seconds() {
    putCall("k1", "started");
    auto open = NavigationService::openCallInvite("k1");
    talvik::test::runQueuedWork();
    QCOMPARE(prompts().size(), 1);
    // 59 + 1 seconds reach the limit exactly: the prompt must still be there one second before it
    // and be gone on it.
    elapse(59s);
    QCOMPARE(prompts().size(), 1);
    elapse(1s);
    QVERIFY(prompts().isEmpty());
    QVERIFY(open.isReady());
    QCOMPARE(status("k1"), QString("missed"));
  }

  void callerHangingUpClosesThePrompt_data() {
    QTest::addColumn<QString>("newStatus");
    QTest::addColumn<int>("events");  // call-event messages this side writes
    QTest::newRow("ended by the caller") << "ended" << 0;
    QTest::newRow("missed elsewhere") << "missed" << 0;
  }
  void callerHangingUpClosesThePrompt() {
    QFETCH(QString, newStatus);
    QFETCH(int, events);
    putCall("k1", "started");
    auto open = NavigationService::openCallInvite("k1");
    talvik::test::runQueuedWork();
    QCOMPARE(prompts().size(), 1);
    // The caller's side has already set the final status, so closing the prompt must write neither
    // a decline nor the chat line that goes with one.
    changeStatus("k1", newStatus);
    talvik::test::runQueuedWork();
    QVERIFY(prompts().isEmpty());
    QVERIFY(open.isReady());
    QCOMPARE(status("k1"), newStatus);  // never turned into "declined"
    QCOMPARE(kit::test::await(f->bed->admin().collection("chats/chat1/messages").get()).size(), events);
  }

  void groupPromptStaysWhileTheCallGoesOn() {
    putCall("g1", "started", true);
    auto open = NavigationService::openCallInvite("g1");
    talvik::test::runQueuedWork();
    QCOMPARE(prompts().size(), 1);
    QCOMPARE(prompts().front()->findChild<QLabel *>("promptTitle")->text(), QString("Family"));
    // For a group, "answered" only means that somebody joined. Ada can still join, so her prompt
    // stays until the call ends.
    changeStatus("g1", "answered");
    talvik::test::runQueuedWork();
    QCOMPARE(prompts().size(), 1);
    changeStatus("g1", "ended");
    talvik::test::runQueuedWork();
    QVERIFY(prompts().isEmpty());
    QCOMPARE(status("g1"), QString("ended"));
  }

  void acceptingOpensTheCallScreen() {
    putCall("k1", "started");
    auto open = NavigationService::openCallInvite("k1");
    talvik::test::runQueuedWork();
    press("promptAccept");
    talvik::test::runQueuedWork();
    auto *screen = f->top<CallScreen>();
    QVERIFY(screen);
    QCOMPARE(screen->callId(), QString("k1"));
    QCOMPARE(screen->chatId(), QString("chat1"));
    QCOMPARE(screen->title(), QString("Bob Ade"));
    QVERIFY(!screen->isOutgoing());
    QCOMPARE(status("k1"), QString("answered"));
    // The call now on screen is not opened a second time.
    auto again = NavigationService::openCallInvite("k1");
    QVERIFY(again.isReady());
  }

  void answeredCallOpensWithoutAPrompt() {
    putCall("k1", "answered");
    // Can be awaited because no prompt holds the task open: an answered call that includes Ada
    // goes straight to its screen.
    kit::test::await(NavigationService::openCallInvite("k1"));
    QVERIFY(prompts().isEmpty());
    QVERIFY(f->top<CallScreen>());
  }

  void invitationsThatNoLongerApplyOpenNothing() {
    // Three ways to be out of date: a call that has ended, one that Ada takes no part in, and an
    // id with no document. Each task must finish without an error.
    putCall("over", "ended");
    f->put("calls/other", {{"status", "started"}, {"participants", kit::List{"bob", "cy"}}});
    kit::test::await(NavigationService::openCallInvite("over"));
    kit::test::await(NavigationService::openCallInvite("other"));
    kit::test::await(NavigationService::openCallInvite("missing"));
    QVERIFY(prompts().isEmpty());
    QCOMPARE(f->pages(), 0);
  }

  void ringIsStoppedForTheOpenedCall() {
    QStringList stopped;
    NavigationService::setCallRingStopper([&stopped](QString id) -> kit::Task<void> {
      stopped << id;
      co_return;
    });
    // With nobody signed in and no document for k9, the stopper can only be reached if it runs
    // before those checks.
    f->bed->signOut();
    kit::test::await(NavigationService::openCallInvite("k9"));
    // The stopper refers to the local list, so it is removed before a failing comparison could
    // leave the test.
    NavigationService::setCallRingStopper({});
    QCOMPARE(stopped, QStringList{"k9"});  // even without a signed-in user
  }

  void callbackStartsAVoiceCall() {
    kit::test::await(NavigationService::openCallback("chat1", "bob"));
    auto *screen = f->top<CallScreen>();
    QVERIFY(screen);
    QVERIFY(screen->isOutgoing());
    QVERIFY(!screen->isVideo());
    QCOMPARE(screen->title(), QString("Bob Ade"));
    QCOMPARE(status(screen->callId()), QString("started"));
    // Already in a call: no second one.
    kit::test::await(NavigationService::openCallback("chat1", "cy"));
    QCOMPARE(f->pages(), 1);
  }

  void callbackWhileTheOtherIsCallingOpensTheirCall() {
    // Bob's call is still ringing when Ada calls him back. She gets its prompt, and the single
    // document counted below shows that no second call was created.
    putCall("theirs", "started");
    auto open = NavigationService::openCallback("chat1", "bob");
    talvik::test::runQueuedWork();
    QCOMPARE(prompts().size(), 1);
    auto calls = kit::test::await(f->bed->firestore().collection("calls").get());
    QCOMPARE(calls.size(), 1);
  }
};

TALVIK_TEST(CallInviteTest)
#include "tst_call_invites.moc"
