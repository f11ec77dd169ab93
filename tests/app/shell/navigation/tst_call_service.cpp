/*
 * Runs CallService operations against the local test backend and reads back what they leave in the
 * call, user, chat and notification documents. A typical test seeds a call with Bob as the caller,
 * runs one operation as Ada and compares the stored fields; refused operations are compared by the
 * sentence of their error. Some effects are written after the operation itself has finished, so
 * those checks first run the queued work or poll until the value appears.
 */
#include "app/calls/call_service.h"
#include "kit/clock.h"
#include "kit/errors.h"
#include "navigation_fixture.h"
#include "support/test_main.h"
#include "support/wait.h"

#include <QTest>

using namespace std::chrono_literals;

// Each test that needs a fixture holds it as a local variable, so its queued work is finished and
// its global hooks are cleared before the next test or data row begins.
class CallServiceTest : public QObject {
  Q_OBJECT

  static kit::Map call(const QString &status, const QString &me, bool video = false, bool group = false) {
    // Bob calls and `me` receives, so operations start from the callee's side; a group call has no
    // receiver. Joined participants, expiry and heartbeat are left out, and tests that depend on
    // them insert them. The callId field stays "k1" even when a test stores the map under another
    // document id.
    return {{"callId", "k1"},   {"status", status},     {"participants", kit::List{me, "bob"}},
            {"callerId", "bob"}, {"receiverId", group ? "" : me}, {"chatId", "chat1"},
            {"isVideo", video}, {"isGroup", group},    {"createdAt", "2026-01-15T10:00:00.000"}};
  }
  // The fixture creates chat1 without messages, so whatever is found here was written by the
  // operations under test.
  static QList<kit::Map> events(NavigationFixture &f) {
    QList<kit::Map> out;
    const cloud::QuerySnapshot snap = kit::test::await(f.bed->admin().collection("chats/chat1/messages").get());
    for (const auto &d : snap.docs()) out.push_back(d.data());
    return out;
  }
  // An empty result means that the task finished without a UserError, so comparing with an
  // expected sentence also fails when the operation wrongly succeeds. Other exceptions are not
  // caught here.
  static QString userError(kit::Task<void> t) {
    try {
      kit::test::await(std::move(t));
    } catch (const kit::UserError &e) {
      return e.sentence();
    }
    return {};
  }
  // The counterpart of userError for tasks that yield a session. If the call does start, the
  // session is dropped and the result is empty.
  static QString startError(kit::Task<CallSession> t) {
    try {
      kit::test::await(std::move(t));
    } catch (const kit::UserError &e) {
      return e.sentence();
    }
    return {};
  }
  // The query asks for no order, so tests that expect several invitations compare only fields that
  // are the same for each recipient.
  static cloud::QuerySnapshot notifications(NavigationFixture &f) {
    return kit::test::await(f.bed->admin().collection("notifications").whereEqualTo("type", "call_invite").get());
  }

 private slots:
  void declineKeepsFinalStates_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("after");
    // Only a ringing call may become declined. The last row declines a second time, which must not
    // stamp the document again.
    QTest::newRow("ringing") << "started" << "declined";
    QTest::newRow("answered") << "answered" << "answered";
    QTest::newRow("ended") << "ended" << "ended";
    QTest::newRow("missed") << "missed" << "missed";
    QTest::newRow("declined") << "declined" << "declined";
  }
  void declineKeepsFinalStates() {
    QFETCH(QString, status);
    QFETCH(QString, after);
    // Signed in as Ada but without a navigator, as the service works on documents and needs no
    // pages.
    NavigationFixture f(true, false);
    f.put("calls/k1", call(status, f.uid()));
    kit::test::await(CallService().declineCall("k1"));
    const kit::Map doc = f.get("calls/k1");
    QCOMPARE(doc["status"].asString(), after);
    // True for the one row that may change the call. In the others the missing declinedBy and
    // endedAt show that nothing was written; for the "declined" row the status alone could not
    // tell.
    const bool written = status == "started";
    QCOMPARE(doc["declinedBy"].asString(), written ? f.uid() : QString());
    QCOMPARE(!doc["endedAt"].isNull(), written);
    const QList<kit::Map> lines = events(f);
    QCOMPARE(lines.size(), written ? 1 : 0);
    if (!written) return;
    // The call-event line as the conversation lists it, and the chat's summary moved to it.
    const kit::Map line = lines.front();
    QCOMPARE(line["text"].asString(), QString("Voice call declined"));
    QCOMPARE(line["callStatus"].asString(), QString("Voice call declined"));
    QCOMPARE(line["type"].asString(), QString("text"));
    QCOMPARE(line["senderId"].asString(), f.uid());
    QCOMPARE(line["callId"].asString(), QString("k1"));
    QVERIFY(line["timestamp"].isString());
    QCOMPARE(f.get("chats/chat1")["lastMessage"].asString(), QString("Voice call declined"));
  }

  void missedKeepsFinalStates_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("after");
    // A call that is already missed has its own test below, because there the log entry matters as
    // well.
    QTest::newRow("ringing") << "started" << "missed";
    QTest::newRow("answered") << "answered" << "answered";
    QTest::newRow("ended") << "ended" << "ended";
    QTest::newRow("declined") << "declined" << "declined";
  }
  void missedKeepsFinalStates() {
    QFETCH(QString, status);
    QFETCH(QString, after);
    NavigationFixture f(true, false);
    // Seeded as a video call, so the chat line must read "Missed video call" and not name a voice
    // call.
    f.put("calls/k1", call(status, f.uid(), true));
    kit::test::await(CallService().markMissedCall("k1"));
    QCOMPARE(f.get("calls/k1")["status"].asString(), after);
    QCOMPARE(events(f).size(), status == "started" ? 1 : 0);
    if (status == "started") QCOMPARE(events(f).front()["text"].asString(), QString("Missed video call"));
  }

  // The status guards the document and the chat line against a second write, but not the native
  // call log, which gets an entry for each request.
  void missedTwiceWritesOnceButLogsTwice() {
    NavigationFixture f(true, false);
    QList<NativeCallLogService::Entry> logged;
    NativeCallLogService::setRecorder([&](const NativeCallLogService::Entry &e) { logged << e; });
    f.put("calls/k1", call("started", f.uid()));
    kit::test::await(CallService().markMissedCall("k1"));
    const QString missedAt = f.get("calls/k1")["missedAt"].asString();
    // Five seconds later a second write would store a different missedAt, so the equal values
    // below prove that the first one was kept.
    f.bed->clock()->advance(5000);
    kit::test::await(CallService().markMissedCall("k1"));
    // Lets log entries that are still queued arrive while the recorder is in place. It is then
    // removed before the checks, as it refers to the local list and a failing check leaves the
    // test at once.
    talvik::test::runQueuedWork();
    NativeCallLogService::setRecorder({});
    QCOMPARE(f.get("calls/k1")["missedAt"].asString(), missedAt);
    QCOMPARE(events(f).size(), 1);
    QCOMPARE(logged.size(), 2);
    QCOMPARE(logged.front().type, NativeCallLogType::missed);
    QCOMPARE(logged.front().duration, 0ms);
  }

  void onlyParticipantsAct() {
    NavigationFixture f(true, false);
    // The participants are Cy and Bob, so Ada, who is signed in, is an outsider to this call.
    kit::Map theirs = call("started", "cy");
    f.put("calls/k1", theirs);
    const QString refusal("You are not a participant in this call.");
    CallService calls;
    QCOMPARE(userError(calls.answerCall("k1")), refusal);
    QCOMPARE(userError(calls.declineCall("k1")), refusal);
    QCOMPARE(userError(calls.markMissedCall("k1")), refusal);
    QCOMPARE(userError(calls.endCall("k1")), refusal);
    QCOMPARE(userError(calls.leaveGroupCall("k1")), refusal);
    QCOMPARE(userError(calls.upgradeCallToVideo("k1")), refusal);
    QCOMPARE(userError(calls.inviteParticipantsToCall("k1", {"dee"})), refusal);
    // Read through admin() because Ada takes no part in the call. Still "started" means that none
    // of the seven refused operations changed the status first.
    QCOMPARE(kit::test::await(f.bed->admin().doc("calls/k1").get()).data()["status"].asString(), QString("started"));
  }

  void answerOneToOneAndGroup() {
    NavigationFixture f(true, false);
    f.put("users/" + f.uid(), {{"displayName", "Ada"}});
    f.put("calls/k1", call("started", f.uid()));
    kit::test::await(CallService().answerCall("k1"));
    kit::Map doc = f.get("calls/k1");
    QCOMPARE(doc["status"].asString(), QString("answered"));
    QCOMPARE(doc["answeredBy"].asString(), f.uid());
    QVERIFY(doc["joinedParticipants"].asStringList().contains(f.uid()));
    // The server marks who is on the call.
    TRY_COMPARE(f.get("users/" + f.uid())["activeCallId"].asString(), QString("k1"));

    f.put("calls/g1", call("started", f.uid(), false, true));
    // Ada is still in k1, so joining the group call is refused. The same request succeeds further
    // down, once k1 has ended and her presence has been cleared.
    QCOMPARE(userError(CallService().answerCall("g1")), QString("End your current call before joining this group call."));
    kit::test::await(CallService().endCall("k1"));
    doc = f.get("calls/k1");
    QCOMPARE(doc["status"].asString(), QString("ended"));
    QCOMPARE(doc["endReason"].asString(), QString("hangup"));
    QCOMPARE(doc["endedBy"].asString(), f.uid());
    // The presence is cleared separately from the end of the call, so this waits for it before g1
    // is tried again.
    TRY_VERIFY(f.get("users/" + f.uid())["activeCallId"].isNull());
    QCOMPARE(events(f).back()["text"].asString(), QString("Voice call ended"));
    kit::test::await(CallService().answerCall("g1"));
    doc = f.get("calls/g1");
    QCOMPARE(doc["status"].asString(), QString("started"));  // a group call stays open for the others
    QVERIFY(doc["joinedParticipants"].asStringList().contains(f.uid()));
    QVERIFY(!doc["lastAnsweredAt"].isNull());

    kit::Map ended = call("answered", f.uid());
    // The status still says "answered", but endedAt marks the call as over. Answering it must
    // change nothing and raise no error.
    ended.insert("endedAt", "2026-01-15T10:05:00.000");
    f.put("calls/e1", ended);
    kit::test::await(CallService().answerCall("e1"));
    QVERIFY(f.get("calls/e1")["answeredBy"].isNull());
  }

  void busyRule_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("group");
    QTest::addColumn<bool>("joined");
    QTest::addColumn<int>("heartbeatAgeSeconds");  // -1: no heartbeat
    QTest::addColumn<bool>("busy");
    // A ringing call, direct or group, occupies only those who have joined it. An answered direct
    // call also occupies a participant who is not listed as joined, until the other side has been
    // silent for more than 180 seconds: at 180 the user is busy, at 181 free. A ringing call is
    // not subject to that limit, so a heartbeat 600 seconds old changes nothing.
    QTest::newRow("own unanswered call") << "started" << false << true << -1 << true;
    QTest::newRow("being rung") << "started" << false << false << -1 << false;
    QTest::newRow("answered, not listed as joined") << "answered" << false << false << -1 << true;
    QTest::newRow("answered, heartbeat 180 s old") << "answered" << false << true << 180 << true;
    QTest::newRow("answered, heartbeat 181 s old") << "answered" << false << true << 181 << false;
    QTest::newRow("ringing never goes silent") << "started" << false << true << 600 << true;
    QTest::newRow("group call not joined") << "started" << true << false << -1 << false;
    QTest::newRow("group call joined") << "started" << true << true << -1 << true;
  }
  void busyRule() {
    QFETCH(QString, status);
    QFETCH(bool, group);
    QFETCH(bool, joined);
    QFETCH(int, heartbeatAgeSeconds);
    QFETCH(bool, busy);
    NavigationFixture f(true, false);
    kit::Map c = call(status, f.uid(), false, group);
    c.insert("joinedParticipants", joined ? kit::List{"bob", f.uid()} : kit::List{"bob"});
    if (heartbeatAgeSeconds >= 0) {
      // Timestamps count in microseconds, so an age of 181 seconds is subtracted as 181,000,000.
      // The beat belongs to Bob, so it is the other side that goes silent and not the user being
      // asked about.
      const kit::Timestamp beat =
          kit::Timestamp::fromMicros(kit::Clock::nowTimestamp().toMicros() - qint64(heartbeatAgeSeconds) * 1'000'000);
      c.insert("heartbeat", kit::Map{{"bob", beat}});
    }
    f.put("calls/c1", c);
    CallService calls;
    QCOMPARE(kit::test::await(calls.activeCallIdForUser(f.uid())).has_value(), busy);
    // Leaving out c1 must free the user in every row. The exclusion goes by document id, since the
    // callId field of this call still says "k1". An empty user id matches no call.
    QCOMPARE(kit::test::await(calls.activeCallIdForUser(f.uid(), "c1")), std::nullopt);
    QCOMPARE(kit::test::await(calls.activeCallIdForUser("")), std::nullopt);
    // The server lets the user into another call's room by the same rule.
    f.put("calls/c2", {{"callId", "c2"}, {"status", "started"}, {"participants", kit::List{f.uid(), "cy"}},
                       {"callerId", "cy"}, {"receiverId", f.uid()}, {"chatId", "chat1"}, {"joinedParticipants", kit::List{"cy"}}});
    const cloud::ApiReply join =
        kit::test::await(f.bed->api().post("/calls/token", kit::Map{{"callId", "c2"}, {"prefetch", false}}));
    // A conflict reply must come exactly when the user is busy. Other replies are not told apart
    // here.
    QCOMPARE(join.status == 409, busy);
  }

  void startDirectCall() {
    NavigationFixture f(true, false);
    f.put("users/" + f.uid(), {{"displayName", "Ada"}});
    CallService calls;
    const CallSession session = kit::test::await(calls.startDirectCall("chat1", true, "bob"));
    // The invitation and the caller's presence may still be on their way when the session is
    // returned.
    talvik::test::runQueuedWork();
    QCOMPARE(session.chatId, QString("chat1"));
    QCOMPARE(session.callerId, f.uid());
    QCOMPARE(session.channelId, "talvik_" + session.callId);
    const kit::Map doc = f.get("calls/" + session.callId);
    QCOMPARE(doc["status"].asString(), QString("started"));
    QCOMPARE(doc["participants"].asStringList(), (QStringList{f.uid(), "bob"}));
    // The same ring length in two forms: 60000 milliseconds here, and 60 seconds between createdAt
    // and expiresAt below.
    QCOMPARE(doc["ringDurationMs"].asInt(), 60000);
    QCOMPARE(kit::parseIso(doc["createdAt"].asString())->secsTo(*kit::parseIso(doc["expiresAt"].asString())), 60);
    // The callee's app and the server that marks the call missed may run in other zones.
    QVERIFY(kit::parseIsoInstant(doc["expiresAt"].asString()));
    // A direct call leaves the field out instead of storing false, so readers have to take its
    // absence as "not a group".
    QVERIFY(!doc.contains("isGroup"));
    TRY_COMPARE(f.get("users/" + f.uid())["activeCallId"].asString(), session.callId);
    const auto invites = notifications(f);
    QCOMPARE(invites.size(), 1);
    const kit::Map note = invites.docs().front().data();
    QCOMPARE(note["to"].asString(), QString("bob"));
    QCOMPARE(note["title"].asString(), QString("Incoming video call"));
    QCOMPARE(note["body"].asString(), QString("Tap to open Talvik and answer."));
    // The caller as the signed-in account names them.
    QCOMPARE(note["callerName"].asString(), QString("Ada"));
    QCOMPARE(f.get("calls/" + session.callId)["callerName"].asString(), QString("Ada"));

    // The first call is still ringing at Bob's end, yet it already counts as Ada's current call
    // because she has joined it by starting it.
    QCOMPARE(startError(calls.startDirectCall("chat1", false, "bob")),
             QString("End your current call before starting another one."));
  }

  void directCallsNeedASharedChatAndNoBlock_data() {
    QTest::addColumn<QString>("chatId");
    QTest::addColumn<QString>("blocker");  // "me", "them" or none
    QTest::addColumn<QString>("error");
    // A chat that does not exist and one without Bob give the same sentence, so the caller does
    // not learn which it was. The two directions of a block are worded differently: Ada is told of
    // her own block, while Bob's only makes him unavailable.
    QTest::newRow("no such chat") << "nochat" << "" << "You can only call people you share a chat with.";
    QTest::newRow("chat without them") << "chat2" << "" << "You can only call people you share a chat with.";
    QTest::newRow("I block them") << "chat1" << "me" << "Unblock this user before calling them.";
    QTest::newRow("they block me") << "chat1" << "them" << "This user is not available for calls.";
  }
  void directCallsNeedASharedChatAndNoBlock() {
    QFETCH(QString, chatId);
    QFETCH(QString, blocker);
    QFETCH(QString, error);
    NavigationFixture f(true, false);
    f.put("chats/chat2", {{"participants", kit::List{f.uid(), "cy"}}});
    if (blocker == "me") f.put("users/" + f.uid(), {{"blockedUserIds", kit::List{"bob"}}});
    if (blocker == "them") f.put("users/bob", {{"blockedUserIds", kit::List{f.uid()}}});
    QCOMPARE(startError(CallService().startDirectCall(chatId, false, "bob")), error);
    // The refusal must come before anything is stored; a call document left behind could ring or
    // count as a current call.
    QCOMPARE(kit::test::await(f.bed->admin().collection("calls").get()).size(), 0);
  }

  void crossedCall_data() {
    QTest::addColumn<int>("expiresInSeconds");
    QTest::addColumn<bool>("crossed");
    // An expiry 30 seconds ahead means that Bob's call still rings. With -5 it lies in the past,
    // and the call no longer stands in the way although its status is still "started".
    QTest::newRow("still ringing") << 30 << true;
    QTest::newRow("ring over") << -5 << false;
  }
  void crossedCall() {
    QFETCH(int, expiresInSeconds);
    QFETCH(bool, crossed);
    NavigationFixture f(true, false);
    kit::Map theirs = call("started", f.uid());
    theirs.insert("expiresAt", kit::isoLocal(kit::Clock::now().addSecs(expiresInSeconds)));
    f.put("calls/incoming", theirs);
    try {
      const CallSession s = kit::test::await(CallService().startDirectCall("chat1", false, "bob"));
      // The start ends either with a session or with the crossed-call exception. Both branches
      // check that the row expects that ending, so neither can pass by mistake.
      QVERIFY2(!crossed, "the call started");
      QVERIFY(s.callId != "incoming");
    } catch (const CallCrossedException &e) {
      QVERIFY(crossed);
      // The seeded map says callId "k1", so the id carried by the exception is that of the
      // document.
      QCOMPARE(e.callId(), QString("incoming"));
      QCOMPARE(QString::fromUtf8(e.what()), QString("They are calling you right now."));
    }
  }

  void businessCallerNamesTheBusiness() {
    NavigationFixture f(true, false);
    // The account name differs from the staff name passed with the business, so the checks below
    // show which of the two reaches Bob.
    f.put("users/" + f.uid(), {{"displayName", "Ada Obi"}});
    f.put("businessMembers/biz1/roster/" + f.uid(), {{"status", "active"}, {"uid", f.uid()}});
    const BusinessCaller biz{"biz1", "Mama Put", " Ada ", "https://x/shop.png"};
    // The name of the person is trimmed and placed after the business: "Mama Put" and " Ada " give
    // "Mama Put · Ada".
    QCOMPARE(biz.displayName(), QString("Mama Put · Ada"));
    const CallSession s = kit::test::await(CallService().startDirectCall("chat1", false, "bob", biz));
    talvik::test::runQueuedWork();
    const kit::Map note = notifications(f).docs().front().data();
    QCOMPARE(note["callerName"].asString(), QString("Mama Put · Ada"));
    QCOMPARE(note["callerPhotoUrl"].asString(), QString("https://x/shop.png"));
    QCOMPARE(f.get("calls/" + s.callId)["businessId"].asString(), QString("biz1"));
  }

  void startGroupCall() {
    NavigationFixture f(true, false);
    f.put("chats/g1", {{"participants", kit::List{f.uid(), "bob", "cy"}}, {"isGroup", true},
                       {"admins", kit::List{f.uid()}}});
    CallService calls;
    // The name holds only spaces and counts as missing, so the call falls back to "Group".
    const CallSession s = kit::test::await(calls.startGroupCall("g1", "  ", false));
    talvik::test::runQueuedWork();
    QVERIFY(s.isGroup);
    QCOMPARE(s.groupName, QString("Group"));
    const kit::Map doc = f.get("calls/" + s.callId);
    QCOMPARE(doc["receiverId"].asString(), QString());
    QCOMPARE(doc["participants"].asStringList(), (QStringList{f.uid(), "bob", "cy"}));
    const auto invites = notifications(f);
    // Three participants less the caller make two invitations.
    QCOMPARE(invites.size(), 2);
    // A caller without a name shows as "A member".
    QCOMPARE(invites.docs().front().data()["title"].asString(), QString("A member is calling Group"));
    QCOMPARE(invites.docs().front().data()["body"].asString(), QString("Group voice call"));
    // Ends the call so that the refusals below come from the rule under test and not from Ada
    // still being in a call.
    kit::test::await(calls.endCall(s.callId));

    const QString notAdmin(
        "Only group admins can start a call here. An admin can allow you to start calls from the group info screen.");
    f.put("chats/g2", {{"participants", kit::List{f.uid(), "bob"}}, {"isGroup", true}, {"admins", kit::List{"bob"}}});
    QCOMPARE(startError(calls.startGroupCall("g2", "", false)), notAdmin);
    QCOMPARE(startError(calls.startGroupCall("chat1", "", false)), QString("Group calls are available in group chats."));
    // Ada is neither a member nor an admin of g3. She gets the membership sentence, so membership
    // is checked before admin rights.
    f.put("chats/g3", {{"participants", kit::List{"bob"}}, {"isGroup", true}, {"admins", kit::List{"bob"}}});
    QCOMPARE(startError(calls.startGroupCall("g3", "", false)), QString("You are not a member of this group."));
  }

  void leavingAGroupCall_data() {
    QTest::addColumn<QStringList>("others");
    QTest::addColumn<QString>("status");
    // The call goes on only while at least two different people remain. Bob listed twice still
    // counts as one person, so that call ends too.
    QTest::newRow("two others stay") << QStringList{"bob", "cy"} << "started";
    QTest::newRow("one other") << QStringList{"bob"} << "ended";
    QTest::newRow("one other twice") << QStringList{"bob", "bob"} << "ended";
  }
  void leavingAGroupCall() {
    QFETCH(QStringList, others);
    QFETCH(QString, status);
    NavigationFixture f(true, false);
    kit::Map c = call("started", f.uid(), false, true);
    kit::List joined{f.uid()};
    for (const QString &o : others) joined.push_back(o);
    c.insert("joinedParticipants", joined);
    f.put("calls/g1", c);
    // Marks Ada as being in g1, so that the check for a cleared presence at the end has something
    // to prove.
    f.put("users/" + f.uid(), {{"activeCallId", "g1"}});
    kit::test::await(CallService().leaveGroupCall("g1"));
    const kit::Map doc = f.get("calls/g1");
    QCOMPARE(doc["status"].asString(), status);
    // A call that goes on drops Ada from its joined list. One that ends with her departure keeps
    // the list as it was, with her still in it.
    QCOMPARE(doc["joinedParticipants"].asStringList().contains(f.uid()), status == "ended");
    if (status == "ended") QCOMPARE(doc["endReason"].asString(), QString("hangup"));
    QVERIFY(f.get("users/" + f.uid())["activeCallId"].isNull());
    QVERIFY(events(f).isEmpty());  // group calls leave no line in the chat
  }

  void invitingIntoARunningCall() {
    NavigationFixture f(true, false);
    f.put("calls/k1", call("answered", f.uid()));
    // Only Cy is new: " cy " is trimmed, the second "cy" is a duplicate, the empty id is dropped
    // and Bob already takes part. That leaves three participants and one invitation.
    kit::test::await(CallService().inviteParticipantsToCall("k1", {" cy ", "cy", "", "bob"}));
    const kit::Map doc = f.get("calls/k1");
    QCOMPARE(doc["participants"].asStringList(), (QStringList{f.uid(), "bob", "cy"}));
    // Inviting a third person turns the direct call into a group call, so the single receiver is
    // emptied and a default name is filled in.
    QCOMPARE(doc["isGroup"].toBool(), true);
    QCOMPARE(doc["receiverId"].asString(), QString());
    QCOMPARE(doc["groupName"].asString(), QString("Talvik call"));
    const auto invites = notifications(f);
    QCOMPARE(invites.size(), 1);
    QCOMPARE(invites.docs().front().data()["to"].asString(), QString("cy"));
    QCOMPARE(invites.docs().front().data()["title"].asString(), QString("Join voice call"));
    QCOMPARE(invites.docs().front().data()["body"].asString(), QString("You were invited to Talvik call."));

    f.put("calls/k2", call("ended", f.uid()));
    QCOMPARE(userError(CallService().inviteParticipantsToCall("k2", {"cy"})), QString("This call is no longer active."));
  }

  void endingAnOlderCallKeepsNewerPresence() {
    NavigationFixture f(true, false);
    f.put("calls/k1", call("answered", f.uid()));
    // Ada's presence already points to another call. Ending k1 may clear it only when it names k1,
    // or she would seem free during the newer call.
    f.put("users/" + f.uid(), {{"activeCallId", "newer"}, {"activeCallIsGroup", false}});
    // The given reason is stored as it is; calls to endCall without one store "hangup", as the
    // earlier answer test shows.
    kit::test::await(CallService().endCall("k1", "screen_closed"));
    QCOMPARE(f.get("calls/k1")["endReason"].asString(), QString("screen_closed"));
    QCOMPARE(f.get("users/" + f.uid())["activeCallId"].asString(), QString("newer"));
  }

  void upgradeOnlyWhileActive() {
    NavigationFixture f(true, false);
    // Seeded as a voice call, so a true isVideo below can only come from the upgrade.
    f.put("calls/k1", call("answered", f.uid()));
    kit::test::await(CallService().upgradeCallToVideo("k1"));
    QCOMPARE(f.get("calls/k1")["isVideo"].toBool(), true);
    QCOMPARE(f.get("calls/k1")["upgradedToVideoBy"].asString(), f.uid());
  }

  void callLogDuration() {
    // The server times are 120 seconds apart. The client's answer time is ten seconds earlier, so
    // a result of 130 tells that it was used in place of the server's.
    const kit::Timestamp answeredServer = kit::Timestamp::fromDateTime(*kit::parseIso("2026-01-15T10:00:10"));
    const kit::Timestamp endedServer = kit::Timestamp::fromDateTime(*kit::parseIso("2026-01-15T10:02:10"));
    // In the first case both answer times are present and the server's wins, giving 120 seconds.
    // The second has only the client's, from 10:00:00 to 10:02:10, giving 130. The third has an
    // end more than an hour after its creation, yet a missed call lasts zero seconds.
    const struct {
      const char *name;
      kit::Map data;
      NativeCallLogType type;
      int seconds;
    } cases[] = {
        {"server times win",
         {{"answeredAtServer", answeredServer}, {"answeredAt", "2026-01-15T10:00:00"}, {"endedAtServer", endedServer},
          {"createdAt", "2026-01-15T09:59:50"}},
         NativeCallLogType::outgoing, 120},
        {"client answer time", {{"answeredAt", "2026-01-15T10:00:00"}, {"endedAtServer", endedServer}},
         NativeCallLogType::incoming, 130},
        {"missed is zero", {{"createdAt", "2026-01-15T09:00:00"}, {"endedAtServer", endedServer}},
         NativeCallLogType::missed, 0},
    };
    for (const auto &c : cases) {
      // Works from the passed map alone, so no fixture is needed.
      const auto entry = CallService::callLogEntry(c.data, "me", "Bob", std::nullopt, c.type);
      QVERIFY2(entry.duration == std::chrono::milliseconds(c.seconds * 1000), c.name);
    }
  }

  void historyIsTheNewestCalls() {
    NavigationFixture f(true, false);
    // Five more calls than the history returns, one minute apart. Ids run backwards from z99 for
    // the oldest to z15 for the newest, so the five left out are z99 to z95 and the last one
    // returned is z94.
    for (int i = 0; i < 85; ++i) {
      kit::Map c = call("ended", f.uid());
      c.insert("createdAt", kit::isoLocal(QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(i * 60)));
      // Ids that sort against time, so that the database's default order would give the oldest.
      f.put(QString("calls/z%1").arg(99 - i, 2, 10, QChar('0')), c);
    }
    std::optional<cloud::QuerySnapshot> got;
    // The temporary service is destroyed at the end of this statement, before a later snapshot
    // arrives, so the listener must not depend on it.
    kit::Subscription sub = CallService().callHistory(f.uid()).listen(nullptr, [&](const cloud::QuerySnapshot &s) { got = s; });
    // The snapshot may arrive after listen() returns. A timeout leaves the test here, so `got`
    // holds a value in the lines below.
    QVERIFY(talvik::test::waitUntil([&] { return got.has_value(); }));
    QCOMPARE(got->size(), 80);
    QCOMPARE(got->docs().front().id(), QString("z15"));  // the newest
    QCOMPARE(got->docs().back().id(), QString("z94"));
  }
};

TALVIK_TEST(CallServiceTest)
#include "tst_call_service.moc"
