/*
 * Runs CallService operations against a test backend and checks the stored result: the call
 * document, the chat's messages, the user document or the notifications. Most tests seed a
 * document under calls/, await one operation, then read the data back through the fixture. Each
 * test, and each data row, builds its own NavigationFixture, so no stored call carries over from
 * one to the next.
 */
#include "app/services/call_service.h"
#include "kit/errors.h"
#include "navigation_fixture.h"
#include "support/test_main.h"

#include <QTest>

// Qt Test runs the private slots. A slot whose name ends in _data only supplies rows to the slot
// with the same name without that ending.
class CallServiceTest : public QObject {
  Q_OBJECT

  static kit::Map call(const QString &status, const QString &me, bool video = false, bool group = false) {
    // The caller is bob, so the signed-in user passed as me is the one being called. The chatId
    // has to stay chat1, because the two helpers below read that chat's messages.
    return {{"status", status},        {"participants", kit::List{me, "bob"}}, {"callerId", "bob"},
            {"chatId", "chat1"},       {"isVideo", video},                     {"isGroup", group}};
  }
  // Counts every message in chat1, so a test relying on it must not put other messages there.
  static int callEvents(NavigationFixture &f) {
    return kit::test::await(f.bed->admin().collection("chats/chat1/messages").get()).size();
  }
  static QString firstEventText(NavigationFixture &f) {
    auto snap = kit::test::await(f.bed->admin().collection("chats/chat1/messages").get());
    return snap.empty() ? QString() : snap.docs().front().data()["text"].asString();
  }

 private slots:
  void declineKeepsFinalStates_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("after");
    // Only a ringing call, stored as "started", may change. The other rows expect the status they
    // began with.
    QTest::newRow("ringing") << "started" << "declined";
    QTest::newRow("answered") << "answered" << "answered";
    QTest::newRow("ended") << "ended" << "ended";
    QTest::newRow("missed") << "missed" << "missed";
    QTest::newRow("declined") << "declined" << "declined";
  }
  void declineKeepsFinalStates() {
    QFETCH(QString, status);
    QFETCH(QString, after);
    NavigationFixture f(true, false);
    f.put("calls/k1", call(status, f.uid()));
    kit::test::await(CallService().declineCall("k1"));
    const kit::Map doc = f.get("calls/k1");
    QCOMPARE(doc["status"].asString(), after);
    const bool written = status == "started";
    // The seeded call has no declinedBy or endedAt. Even the row that is already "declined" must
    // therefore leave both unset and add no message.
    QCOMPARE(doc["declinedBy"].asString(), written ? f.uid() : QString());
    QCOMPARE(!doc["endedAt"].isNull(), written);
    QCOMPARE(callEvents(f), written ? 1 : 0);
    if (written) QCOMPARE(firstEventText(f), QString("Voice call declined"));
  }

  void missedKeepsFinalStates_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("after");
    QTest::newRow("ringing") << "started" << "missed";
    QTest::newRow("answered") << "answered" << "answered";
    QTest::newRow("ended") << "ended" << "ended";
    QTest::newRow("declined") << "declined" << "declined";
  }
  void missedKeepsFinalStates() {
    QFETCH(QString, status);
    QFETCH(QString, after);
    NavigationFixture f(true, false);
    // The call is seeded as video here, which is why the chat text below differs in kind as well
    // as outcome.
    f.put("calls/k1", call(status, f.uid(), true));
    kit::test::await(CallService().markMissedCall("k1"));
    QCOMPARE(f.get("calls/k1")["status"].asString(), after);
    QCOMPARE(callEvents(f), status == "started" ? 1 : 0);
    if (status == "started") QCOMPARE(firstEventText(f), QString("Missed video call"));
  }

  void missedTwiceWritesOnce() {
    NavigationFixture f(true, false);
    f.put("calls/k1", call("started", f.uid()));
    kit::test::await(CallService().markMissedCall("k1"));
    const QString missedAt = f.get("calls/k1")["missedAt"].asString();
    // Moves the clock so that a second write would store a different missedAt. With the clock
    // unmoved, a rewrite could give the same time and pass unnoticed.
    f.bed->clock()->advance(5000);
    kit::test::await(CallService().markMissedCall("k1"));
    QCOMPARE(f.get("calls/k1")["missedAt"].asString(), missedAt);
    QCOMPARE(callEvents(f), 1);
  }

  void answerOneToOneAndGroup() {
    NavigationFixture f(true, false);
    f.put("calls/k1", call("started", f.uid()));
    kit::test::await(CallService().answerCall("k1"));
    kit::Map doc = f.get("calls/k1");
    QCOMPARE(doc["status"].asString(), QString("answered"));
    QCOMPARE(doc["answeredBy"].asString(), f.uid());
    QVERIFY(doc["joinedParticipants"].asStringList().contains(f.uid()));
    QCOMPARE(f.get("users/" + f.uid())["activeCallId"].asString(), QString("k1"));

    f.put("calls/g1", call("started", f.uid(), false, true));
    // The user is still in k1, so joining g1 is refused. The same request succeeds below once k1
    // has ended.
    QVERIFY_THROWS_EXCEPTION(kit::UserError, kit::test::await(CallService().answerCall("g1")));
    kit::test::await(CallService().endCall("k1"));
    QCOMPARE(f.get("calls/k1")["status"].asString(), QString("ended"));
    kit::test::await(CallService().answerCall("g1"));
    doc = f.get("calls/g1");
    QCOMPARE(doc["status"].asString(), QString("started"));  // a group call stays open for the others
    QVERIFY(doc["joinedParticipants"].asStringList().contains(f.uid()));
    QVERIFY(!doc["lastAnsweredAt"].isNull());

    f.put("calls/e1", call("ended", f.uid()));
    // Answering a call that is already over neither throws nor reopens it, even though the user
    // has just joined g1.
    kit::test::await(CallService().answerCall("e1"));
    QCOMPARE(f.get("calls/e1")["status"].asString(), QString("ended"));
  }

  void activeCallForUser() {
    NavigationFixture f(true, false);
    CallService calls;
    // An empty user id yields no call instead of an error.
    QCOMPARE(kit::test::await(calls.activeCallIdForUser("")), std::nullopt);
    kit::Map ended = call("answered", f.uid());
    // The status still says "answered", but a set endedAt is enough to make the call inactive.
    ended.insert("endedAt", "2026-01-15T08:00:00.000Z");
    f.put("calls/a-ended", ended);
    f.put("calls/b-group-not-joined", call("started", f.uid(), false, true));
    f.put("calls/b-ringing-invite", call("started", f.uid()));  // invited, not yet in it
    QCOMPARE(kit::test::await(calls.activeCallIdForUser(f.uid())), std::nullopt);
    // An answered one-to-one call counts through its participants alone; no joinedParticipants is
    // seeded.
    f.put("calls/c-live", call("answered", f.uid()));
    QCOMPARE(kit::test::await(calls.activeCallIdForUser(f.uid())), std::optional<QString>("c-live"));
    // The second argument names a call to leave out. With c-live excluded, none of the other
    // seeded calls qualifies, so the result is empty.
    QCOMPARE(kit::test::await(calls.activeCallIdForUser(f.uid(), "c-live")), std::nullopt);
  }

  void startDirectCall() {
    NavigationFixture f(true, false);
    CallService calls;
    const CallSession session = kit::test::await(calls.startDirectCall("chat1", false, "bob"));
    QVERIFY(!session.callId.isEmpty());
    QCOMPARE(session.chatId, QString("chat1"));
    QCOMPARE(session.callerId, f.uid());
    const kit::Map doc = f.get("calls/" + session.callId);
    QCOMPARE(doc["status"].asString(), QString("started"));
    // The caller comes first in the list, then the person called.
    QCOMPARE(doc["participants"].asStringList(), (QStringList{f.uid(), "bob"}));
    // Only the addressee may read a notification request.
    auto invites = kit::test::await(
        f.bed->admin().collection("notifications").whereEqualTo("type", "call_invite").get());
    QCOMPARE(invites.size(), 1);
    QCOMPARE(invites.docs().front().data()["to"].asString(), QString("bob"));
    QCOMPARE(invites.docs().front().data()["callId"].asString(), session.callId);

    // Now in that call: a second one is refused.
    try {
      // Chat and addressee both differ from the first call, so the refusal rests on the caller
      // being busy. The first call is still only "started": a caller counts as in it at once,
      // unlike the invited user in activeCallForUser.
      kit::test::await(calls.startDirectCall("chat2", false, "cy"));
      QFAIL("a second call started");
    } catch (const kit::UserError &e) {
      QCOMPARE(e.sentence(), QString("End your current call before starting another one."));
    }
  }

  void crossedCall() {
    NavigationFixture f(true, false);
    // Here bob is already ringing the user in chat1. Calling bob back must raise the exception
    // carrying the id of that waiting call.
    f.put("calls/incoming", call("started", f.uid()));
    try {
      kit::test::await(CallService().startDirectCall("chat1", false, "bob"));
      QFAIL("no crossing noticed");
    } catch (const CallCrossedException &e) {
      QCOMPARE(e.callId(), QString("incoming"));
    }
  }
};

TALVIK_TEST(CallServiceTest)
#include "tst_call_service.moc"
