/*
 * Follows a notification request from its document in the cloud to the toast, the call ring and
 * the screen a click opens. NotificationFixture signs Ada in and starts the service; write() then
 * stores requests as other people would and runs the queue so that the listener sees them. The
 * service is one shared instance, so each test has to dispose it, or its listener and ring would
 * carry over into the next. Times come from the fake clock, which lets a test date a request
 * before or after the start to the millisecond.
 */
#include "app/admin/console/admin_dashboard_screen.h"
#include "app/chat/conversation/chat_screen.h"
#include "app/common/app_cloud.h"
#include "app/shell/navigation/navigation_service.h"
#include "app/shell/notifications/notification_service.h"
#include "cloud/firestore/firestore.h"
#include "fake_window_host.h"
#include "kit/clock.h"
#include "kit/json.h"
#include "kit/ui/navigator.h"
#include "support/app_testbed.h"
#include "support/test_main.h"

#include <QTest>
#include "support/wait.h"

using talvik::test::AppTestbed;
using talvik::test::FakeWindowHost;

namespace {

// A signed-in user with the service listening, the fake clock and the host's window channel.
struct NotificationFixture {
  AppTestbed tb{true};
  FakeWindowHost host;
  QString ada;
  NotificationService &service = NotificationService::instance();

  NotificationFixture() {
    // Sign in before starting: a service started while signed out hears nothing until it is
    // disposed and started again.
    ada = tb.signInAs("ada");
    service.initialize();
  }
  // Runs before the members are destroyed, so the service stops listening while the testbed and
  // the host still exist.
  ~NotificationFixture() { service.dispose(); }

  // Notification requests are written by other people and by the backend.
  void write(std::vector<kit::Map> requests) {
    // A single batch makes the requests reach the listener together. Tests that need them to
    // arrive one after the other call write() twice.
    auto batch = tb.admin().batch();
    for (auto &r : requests) {
      // Defaults fill only what the test left out, so a test can still address someone else or
      // back-date a request.
      if (!r.contains("to")) r.insert("to", ada);
      if (!r.contains("createdAt")) r.insert("createdAt", kit::isoLocal(kit::Clock::now()));
      batch.set(tb.admin().collection("notifications").doc(), r);
    }
    kit::test::await(batch.commit());
    talvik::test::runQueuedWork();
  }
  void setCall(const QString &id, kit::Map data) {
    // Ada is made a participant unless the test names others.
    if (!data.contains("participants")) data.insert("participants", kit::List{tb.uidOf("ada"), "bo"});
    kit::test::await(tb.admin().doc("calls/" + id).set(data));
    talvik::test::runQueuedWork();
  }
  QStringList bodies() const {
    QStringList out;
    for (const auto &t : const_cast<AppTestbed &>(tb).toasts().shown) out << t.body;
    return out;
  }
};

}  // namespace

class NotificationServiceTest : public QObject {
  Q_OBJECT
 private slots:
  // What is there at sign-in: only the newest document counts, and it is shown unless its time says it
  // was written before the listener started.
  void backlogShowsOnlyAnUndatedNewest_data() {
    QTest::addColumn<QString>("newestCreatedAt");  // "old": a readable time before the start
    QTest::addColumn<QStringList>("shownAtStart");
    QTest::newRow("dated before the start") << "old" << QStringList();
    QTest::newRow("unreadable time") << "soon" << QStringList({"Newest"});
  }
  void backlogShowsOnlyAnUndatedNewest() {
    QFETCH(QString, newestCreatedAt);
    QFETCH(QStringList, shownAtStart);
    AppTestbed tb(true);
    const QString ada = tb.signInAs("ada");
    const QString before = kit::isoLocal(kit::Clock::now());
    // Puts the start 1000 ms after the old request. The newest is then dated 1 ms before the
    // start, or given the unreadable time "soon".
    tb.clock()->advance(1000);
    kit::test::await(tb.admin().collection("notifications").doc().set(
        {{"to", ada}, {"title", "Old"}, {"body", "Before sign-in"}, {"createdAt", before}}));
    kit::test::await(tb.admin().collection("notifications").doc().set(
        {{"to", ada}, {"title", "Odd"}, {"body", "Newest"},
         {"createdAt", newestCreatedAt == "old" ? kit::isoLocal(kit::Clock::now().addMSecs(-1)) : newestCreatedAt}}));
    auto &service = NotificationService::instance();
    service.initialize();
    service.initialize();  // a second start changes nothing
    talvik::test::runQueuedWork();
    QStringList shown;
    for (const auto &t : tb.toasts().shown) shown << t.body;
    QCOMPARE(shown, shownAtStart);
    // The clock has not been advanced since initialize, so this request carries the start time
    // itself and is still shown: only earlier times are skipped.
    kit::test::await(tb.admin().collection("notifications").doc().set(
        {{"to", ada}, {"body", "After sign-in"}, {"createdAt", kit::isoLocal(kit::Clock::now())}}));
    talvik::test::runQueuedWork();
    QCOMPARE(tb.toasts().shown.size(), shownAtStart.size() + 1);
    QCOMPARE(tb.toasts().shown.last().body, QString("After sign-in"));
    service.dispose();
  }

  void burstOfRequestsIsShownInFull() {
    NotificationFixture f;
    f.tb.clock()->advance(1000);
    // Dated 999 ms after the start and the second one 1000 ms after it, so neither is old. The gap
    // of 1 ms fixes the expected order, and both are shown although the backlog at sign-in shows
    // one at most.
    f.write({{{"title", "Bo"}, {"body", "First"}, {"createdAt", kit::isoLocal(kit::Clock::now().addMSecs(-1))}},
             {{"title", "Cy"}, {"body", "Second"}}});
    QCOMPARE(f.bodies(), QStringList({"First", "Second"}));
    QCOMPARE(f.tb.toasts().shown[1].title, QString("Cy"));
  }

  void requestIsShownOnceAndDefaultsApply() {
    NotificationFixture f;
    // Neither title nor body is given, so the app's name and the general text take their places.
    f.write({{{"type", "new_follower"}, {"from", "u2"}, {"sent", false}}});
    QCOMPARE(f.tb.toasts().shown.size(), 1);
    QCOMPARE(f.tb.toasts().shown[0].title, QString("Talvik"));
    QCOMPARE(f.tb.toasts().shown[0].body, QString("New message"));
    // The backend marks it sent: the same document again is no new request.
    auto docs = kit::test::await(f.tb.admin().collection("notifications").get());
    kit::test::await(docs.docs()[0].reference().update({{"sent", true}}));
    talvik::test::runQueuedWork();
    QCOMPARE(f.tb.toasts().shown.size(), 1);
  }

  void oldAndForeignRequestsAreSkipped() {
    NotificationFixture f;
    // Arrives while the service listens but is dated 60 seconds before its start, so its own time
    // decides and not its arrival. A time that cannot be read proves nothing and the request is
    // shown.
    f.write({{{"body", "Back-dated"}, {"createdAt", kit::isoLocal(kit::Clock::now().addSecs(-60))}},
             {{"body", "For someone else"}, {"to", "someone-else"}},
             {{"body", "Odd time"}, {"createdAt", "not a time"}}});
    QCOMPARE(f.bodies(), QStringList({"Odd time"}));
  }

  void longBodyIsCut() {
    NotificationFixture f;
    // A character outside the basic plane, which QString stores as two units.
    const QString pair = QString::fromUcs4(U"\U0001E900");
    f.write({{{"body", QString(250, 'a')}}});
    // The limit of 200 units falls between the two halves of the pair: 199 letters and the first
    // half. The cut must drop the character whole, which leaves 199 letters before the dots.
    f.write({{{"body", QString(199, 'b') + pair + "tail"}}});
    QCOMPARE(f.bodies().value(0), QString(200, 'a') + "...");
    QCOMPARE(f.bodies().value(1), QString(199, 'b') + "...");
  }

  void disposeStopsListeningAndRestartSkipsWhatCameMeanwhile() {
    NotificationFixture f;
    f.service.dispose();
    QVERIFY(!f.service.isInitialized());
    f.write({{{"body", "While away"}}});
    QVERIFY(f.tb.toasts().shown.isEmpty());
    // "While away" is dated 10 ms before the restart and so counts as old when the service starts
    // again. "Back again" is dated 10 ms after it.
    f.tb.clock()->advance(10);  // dated before the restart
    f.service.initialize();
    f.tb.clock()->advance(10);
    f.write({{{"body", "Back again"}}});
    QCOMPARE(f.bodies(), QStringList({"Back again"}));
  }

  void signedOutStartListensToNothing() {
    AppTestbed tb(true);
    auto &service = NotificationService::instance();
    service.initialize();
    // The service counts as started even with nobody signed in, which is why the second initialize
    // below does nothing.
    QVERIFY(service.isInitialized());
    const QString ada = tb.signInAs("ada");
    service.initialize();  // still the earlier start: nothing until dispose and initialize
    kit::test::await(tb.admin().collection("notifications").doc().set(
        {{"to", ada}, {"body", "Unheard"}, {"createdAt", kit::isoLocal(kit::Clock::now())}}));
    talvik::test::runQueuedWork();
    QVERIFY(tb.toasts().shown.isEmpty());
    service.dispose();
  }

  void tapPayload_data() {
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("chatId");
    QTest::addColumn<QString>("payload");
    // When no values are left after the nulls are dropped, the payload is the chat id itself and
    // not JSON.
    QTest::newRow("no data: the bare chat id") << "{}" << "c1" << "c1";
    QTest::newRow("only nulls") << "{\"x\":null}" << "c1" << "c1";
    // 500 and true turn into text, x disappears and "c9" is added at the end. The payloads are
    // compared as text, so the order of the keys matters too.
    QTest::newRow("values as text, chat id added")
        << "{\"type\":\"wallet_transfer\",\"amount\":500,\"ok\":true,\"x\":null}" << "c9"
        << "{\"type\":\"wallet_transfer\",\"amount\":\"500\",\"ok\":\"true\",\"chatId\":\"c9\"}";
    // A chatId already in the data wins over the one passed in.
    QTest::newRow("own chat id kept") << "{\"chatId\":\"c2\"}" << "other" << "{\"chatId\":\"c2\"}";
  }
  void tapPayload() {
    QFETCH(QString, data);
    QFETCH(QString, chatId);
    QFETCH(QString, payload);
    QCOMPARE(NotificationService::tapPayload(kit::json::decode(data).toMap(), chatId), payload);
  }

  void callInviteFlashesToastsAndRings() {
    NotificationFixture f;
    // The call document has to be there before the invite, since a ring whose document is missing
    // ends at once.
    f.setCall("call1", {{"status", "started"}, {"isGroup", false}});
    // An empty body is replaced by the call's own text and not by the "New message" used for other
    // types.
    f.write({{{"type", "call_invite"}, {"callId", "call1"}, {"chatId", "c1"}, {"title", "Bo"}, {"body", ""}}});
    // The invite flashes the window without bringing it forward; focus comes only with a click.
    QCOMPARE(f.host.calls(), QStringList({"flash"}));
    QCOMPARE(f.bodies(), QStringList({"Incoming Talvik call"}));
    QCOMPARE(f.service.ringingCallId(), QString("call1"));
    f.tb.clock()->advance(5000);
    QCOMPARE(f.service.ringingCallId(), QString("call1"));
    // In a one-to-one call "answered" ends the ring, long before the time limit.
    f.setCall("call1", {{"status", "answered"}, {"isGroup", false}});
    QCOMPARE(f.service.ringingCallId(), QString());
  }

  void ringEndsAtTheFirstCheckAfterAMinute_data() {
    QTest::addColumn<bool>("group");
    QTest::newRow("one-to-one, still started") << false;
    QTest::newRow("group, answered by others") << true;
  }
  void ringEndsAtTheFirstCheckAfterAMinute() {
    QFETCH(bool, group);
    NotificationFixture f;
    // In a group, an answer from others must leave the ring going, so both rows last until the
    // time limit.
    f.setCall("call2", {{"status", group ? "answered" : "started"}, {"isGroup", group}});
    f.write({{{"type", "call_invite"}, {"callId", "call2"}}});
    QCOMPARE(f.service.ringingCallId(), QString("call2"));
    // 57500 + 2499 = 59999 ms and it still rings; the last millisecond makes 60000 and ends it.
    f.tb.clock()->advance(57500);
    QCOMPARE(f.service.ringingCallId(), QString("call2"));
    f.tb.clock()->advance(2499);
    QCOMPARE(f.service.ringingCallId(), QString("call2"));
    f.tb.clock()->advance(1);
    QCOMPARE(f.service.ringingCallId(), QString());
  }

  void missingCallDocumentEndsTheRing() {
    NotificationFixture f;
    // No calls/gone exists. By the time write() has run the queue the ring is over, so it cannot
    // go on for a call nobody can join.
    f.write({{{"type", "call_invite"}, {"callId", "gone"}}});
    QCOMPARE(f.service.ringingCallId(), QString());
    f.setCall("call3", {{"status", "started"}});
    f.write({{{"type", "call_invite"}, {"callId", "call3"}}});
    QCOMPARE(f.service.ringingCallId(), QString("call3"));
    // Removing the document during the ring must end it just as a missing one does.
    kit::test::await(f.tb.admin().doc("calls/call3").remove());
    talvik::test::runQueuedWork();
    QCOMPARE(f.service.ringingCallId(), QString());
  }

  void secondInviteReplacesTheRing() {
    NotificationFixture f;
    f.setCall("a", {{"status", "started"}});
    f.setCall("b", {{"status", "started"}});
    f.write({{{"type", "call_invite"}, {"callId", "a"}}});
    f.write({{{"type", "call_invite"}, {"callId", "b"}}});
    QCOMPARE(f.service.ringingCallId(), QString("b"));
    // The first call's document no longer reaches the ring.
    f.setCall("a", {{"status", "ended"}});
    QCOMPARE(f.service.ringingCallId(), QString("b"));
    // Stopping goes by call id, so a late stop for "a" leaves the ring of "b" alone.
    kit::test::await(f.service.stopCallRing("a"));
    QCOMPARE(f.service.ringingCallId(), QString("b"));
    kit::test::await(f.service.stopCallRing("b"));
    QCOMPARE(f.service.ringingCallId(), QString());
  }

  void clickingTheCallToastStopsItsRing() {
    NotificationFixture f;
    f.setCall("c", {{"status", "started"}});
    f.write({{{"type", "call_invite"}, {"callId", "c"}}});
    QCOMPARE(f.service.ringingCallId(), QString("c"));
    f.tb.toasts().activate(f.tb.toasts().shown.last().payload);
    QCOMPARE(f.service.ringingCallId(), QString());
    // The flash came with the invite, the focus with the click. The click ends the ring without
    // any change to the call document.
    QCOMPARE(f.host.calls(), QStringList({"flash", "focus"}));
  }

  void signingOutStopsTheRing() {
    NotificationFixture f;
    f.setCall("d", {{"status", "started"}});
    f.write({{{"type", "call_invite"}, {"callId", "d"}}});
    // Disposing ends the ring. The fixture's destructor disposes once more, so a second call has
    // to be harmless.
    f.service.dispose();
    QCOMPARE(f.service.ringingCallId(), QString());
  }
};

class NotificationClickTest : public QObject {
  Q_OBJECT

  struct Shown : NotificationFixture {
    // A member of the derived struct, so it is destroyed before the testbed and the host of the
    // base.
    kit::Navigator navigator;
    Shown() {
      navigator.resize(800, 600);
      navigator.show();
      // The click handler is given no widget, so it needs a root navigator to open its screen on.
      NavigationService::setRootNavigator(&navigator);
    }
    // Withdraws the pointer while the navigator still exists; left in place, it would outlive the
    // test.
    ~Shown() { NavigationService::setRootNavigator(nullptr); }
    void clickLast() {
      tb.toasts().activate(tb.toasts().shown.last().payload);
      // Opening the screen takes queued work, so the navigator is ready to be checked only after
      // this.
      talvik::test::runQueuedWork();
    }
    template <class T>
    T *top() {
      // Null both when no route is open and when the current page is of another type, so a QVERIFY
      // on it checks the type as well.
      return navigator.current() ? qobject_cast<T *>(navigator.current()->widget()) : nullptr;
    }
  };

 private slots:
  void chatNotificationOpensItsChat() {
    Shown f;
    kit::test::await(f.tb.admin().doc("chats/c1").set({{"participants", kit::List{f.ada, "bob"}}}));
    f.write({{{"type", "chat_message"}, {"chatId", "c1"}, {"messageId", "m1"}, {"body", "Hi"}}});
    f.clickLast();
    // A chat message does not flash the window as a call invite does; the one call comes from the
    // click.
    QCOMPARE(f.host.calls(), QStringList({"focus"}));
    QVERIFY(f.top<ChatScreen>());
    QCOMPARE(f.top<ChatScreen>()->chatId(), QString("c1"));
  }

  void adminDestinationsNeedAStaffAccount() {
    Shown f;
    f.write({{{"type", "admin_report"}}});
    f.clickLast();
    // No user document exists yet, and that counts as not being staff.
    QVERIFY(!f.top<AdminDashboardScreen>());
    // A user document that says so in some other way is not staff.
    kit::test::await(f.tb.admin().doc("users/" + f.ada).set({{"isAdmin", "true"}}));
    f.write({{{"type", "cloud_budget"}}});
    f.clickLast();
    QVERIFY(!f.top<AdminDashboardScreen>());
    // Only the boolean true counts as staff. The request is then written anew, because the action
    // of a toast runs for its first click only.
    kit::test::await(f.tb.admin().doc("users/" + f.ada).set({{"isAdmin", true}}));
    f.write({{{"type", "admin_report"}}});
    f.clickLast();
    QVERIFY(f.top<AdminDashboardScreen>());
  }
};

TALVIK_TEST(NotificationServiceTest)
TALVIK_TEST(NotificationClickTest)
#include "tst_notification_service.moc"
