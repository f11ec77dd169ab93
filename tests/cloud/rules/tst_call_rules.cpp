/*
 * Checks which writes to call documents and ring notifications the cloud accepts from whom. Each
 * test builds a fresh Calls, seeds documents through put, which commits straight to the store with
 * server rights, then attempts writes through a named person's own Firestore and compares the
 * error code with ok or no. Seeding comes before the attempt it concerns, because the verdict
 * depends on the chats, user records and calls already stored. The table-driven tests build a new
 * bed for each row, so no row sees another's writes.
 */
#include <QTest>

#include "cloud/firestore/field_value.h"
#include "cloud/firestore/firestore_error.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/kit_metatypes.h"
#include "support/test_main.h"

using kit::test::await;
using talvik::test::CloudTestbed;

namespace call_rule_tests {

using cloud::local::Caller;
using cloud::local::Write;

// Compared as whole text, so a write that fails for some other reason matches neither and the test
// shows the code it got.
const QString no = QStringLiteral("permission-denied");
const QString ok = QStringLiteral("no error");

// The await sits inside the lambda, so a FirestoreError raised while waiting surfaces within
// errorCodeOf and comes back as its code.
QString outcome(kit::Task<void> t) {
  return talvik::test::errorCodeOf<cloud::FirestoreError>([&] { await(std::move(t)); });
}
// Drops what the add returns, so the task fits outcome, which takes a Task<void>. The collection
// and data are taken by value: the coroutine keeps its own copies while suspended and does not
// lean on the caller's temporaries.
kit::Task<void> adding(cloud::CollectionReference c, kit::Map data) {
  auto add = c.add(data);
  co_await add;
}

// Ada calls Bola in their chat p1; Carl shares the group g1 with them (Ada is its admin); Dayo is nobody's.
struct Calls {
  // The uids are read before the chats are stored, since the chats list people by uid.
  Calls() {
    ada = bed.signInAs("ada");
    bola = bed.client("bola").uid();
    carl = bed.client("carl").uid();
    dayo = bed.client("dayo").uid();
    put("chats/p1", {{"participants", kit::List{ada, bola}}, {"isGroup", false}});
    // No callAllowed list here, so Carl is a plain member. Tests that let him start a group call
    // store g1 again with one.
    put("chats/g1", {{"participants", kit::List{ada, bola, carl}}, {"isGroup", true}, {"admins", kit::List{ada}}});
  }
  // Server rights let a test store states a client is refused, such as a call that is answered
  // from its first write.
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({Write::set(path, data, true)}, Caller::serverRights());
  }
  cloud::Firestore &as(const QString &name) { return name == "ada" ? bed.firestore() : bed.client(name).firestore(); }
  // A name other than the first three resolves to Dayo, so a table row has to spell its person
  // exactly as here.
  QString uidOf(const QString &name) const {
    return name == "ada" ? ada : name == "bola" ? bola : name == "carl" ? carl : dayo;
  }
  // A voice call from Ada to Bola in p1, complete enough to be accepted as it stands. Tests copy
  // it and change what they are about, so a refusal can be traced to that change. The channel
  // follows the id: k1 gives talvik_k1.
  kit::Map direct(const QString &id, const QString &status = "started") const {
    return {{"callId", id},           {"channelId", "talvik_" + id}, {"chatId", "p1"},
            {"callerId", ada},        {"receiverId", bola},          {"participants", kit::List{ada, bola}},
            {"joinedParticipants", kit::List{ada}}, {"isVideo", false}, {"status", status},
            {"createdAt", "2026-01-15T10:00:00.000"}, {"expiresAt", "2026-01-15T10:01:00.000"}};
  }
  // The Firestore references handed out by as come from this bed, so they are not to be kept
  // longer than it.
  CloudTestbed bed;
  QString ada, bola, carl, dayo;
};

}  // namespace call_rule_tests

namespace crt = call_rule_tests;

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name without that ending, which then runs once per row.
class CallRulesTest : public QObject {
  Q_OBJECT
 private slots:
  // Opens with a call that is accepted, then departs from it. The attempts use fresh ids, so they
  // are judged as new calls and not as changes to k1.
  void startingACall() {
    crt::Calls f;
    QCOMPARE(crt::outcome(f.as("ada").doc("calls/k1").set(f.direct("k1"))), crt::ok);
    kit::Map asOther = f.direct("k2");
    asOther.insert("callerId", f.bola);
    QCOMPARE(crt::outcome(f.as("ada").doc("calls/k2").set(asOther)), crt::no);
    // Receiver and participants move to Dayo together, so the call still agrees with itself; what
    // no longer fits is chatId p1, whose participants are Ada and Bola.
    kit::Map stranger = f.direct("k3");
    stranger.insert("receiverId", f.dayo);
    stranger.insert("participants", kit::List{f.ada, f.dayo});
    QCOMPARE(crt::outcome(f.as("ada").doc("calls/k3").set(stranger)), crt::no);  // no chat shared with Dayo
    // A call begins as started. Answered is reached by a later write from the callee, as in the
    // first row of movingACallOn.
    kit::Map answered = f.direct("k4", "answered");
    QCOMPARE(crt::outcome(f.as("ada").doc("calls/k4").set(answered)), crt::no);

    // Stored after k1 was accepted: k5 differs from k1 just in its id and channel, so the block is
    // what turns ok into no.
    f.put("users/" + f.bola, {{"blockedUserIds", kit::List{f.ada}}});
    QCOMPARE(crt::outcome(f.as("ada").doc("calls/k5").set(f.direct("k5"))), crt::no);

    // A group call has no single callee, hence the empty receiverId. Caller and joined list both
    // come from `by`, so the document is consistent whoever starts it, and the starter's standing
    // in the chat decides.
    const auto group = [&](const QString &id, const QString &by) {
      return kit::Map{{"callId", id},         {"channelId", "talvik_" + id}, {"chatId", "g1"},
                      {"callerId", f.uidOf(by)}, {"receiverId", ""},       {"isGroup", true},
                      {"participants", kit::List{f.ada, f.bola, f.carl}},
                      {"joinedParticipants", kit::List{f.uidOf(by)}}, {"status", "started"}};
    };
    // Bola's block of Ada is still in force, yet this call listing both is accepted: the block
    // that refused the direct call does not stop a group one. The call's id g1 merely equals the
    // chat's; they are separate documents.
    QCOMPARE(crt::outcome(f.as("ada").doc("calls/g1").set(group("g1", "ada"))), crt::ok);
    QCOMPARE(crt::outcome(f.as("carl").doc("calls/g2").set(group("g2", "carl"))), crt::no);  // not an admin
    // Carl is still no admin, but callAllowed now names him, and the call refused as g2 is
    // accepted as g3.
    f.put("chats/g1", {{"participants", kit::List{f.ada, f.bola, f.carl}}, {"isGroup", true},
                       {"admins", kit::List{f.ada}}, {"callAllowed", kit::List{f.carl}}});
    QCOMPARE(crt::outcome(f.as("carl").doc("calls/g3").set(group("g3", "carl"))), crt::ok);
  }

  // A row gives the status stored beforehand, the writer, the change and the verdict. The change
  // must be a key of the table in movingACallOn: QHash::value answers an unknown key with an empty
  // map, and the row would then test an empty write.
  void movingACallOn_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("change");  // a JSON-free shorthand, read below
    QTest::addColumn<QString>("expected");
    QTest::newRow("callee answers") << "started" << "bola" << "answer" << crt::ok;
    QTest::newRow("caller cannot answer") << "started" << "ada" << "answer" << crt::no;
    QTest::newRow("callee declines ringing") << "started" << "bola" << "decline" << crt::ok;
    // The same write by the same person as in the row above; the stored status alone makes the
    // difference.
    QTest::newRow("declined never overwrites answered") << "answered" << "bola" << "decline" << crt::no;
    QTest::newRow("missed after answer") << "answered" << "bola" << "miss" << crt::no;
    QTest::newRow("caller ends ringing") << "started" << "ada" << "end" << crt::ok;
    QTest::newRow("either ends answered") << "answered" << "bola" << "end" << crt::ok;
    QTest::newRow("ended stays ended") << "ended" << "bola" << "answer" << crt::no;
    QTest::newRow("declined stays declined") << "declined" << "ada" << "end" << crt::no;
    QTest::newRow("missed stays missed") << "missed" << "bola" << "reopen" << crt::no;
    QTest::newRow("outsider ends") << "answered" << "dayo" << "end" << crt::no;
    QTest::newRow("end signed as another") << "answered" << "bola" << "endAsAda" << crt::no;
    QTest::newRow("joins someone else") << "answered" << "bola" << "joinCarl" << crt::no;
    // A heartbeat under the writer's own uid is accepted after the end, when an answer or an
    // invite is refused.
    QTest::newRow("own heartbeat late") << "ended" << "bola" << "heartbeat" << crt::ok;
    QTest::newRow("another's heartbeat") << "answered" << "bola" << "heartbeatAda" << crt::no;
    QTest::newRow("invite into a call") << "answered" << "bola" << "invite" << crt::ok;
    QTest::newRow("invite into an ended call") << "ended" << "bola" << "invite" << crt::no;
    // Even the caller may not shrink the list of participants, though the invite row lets a callee
    // extend it.
    QTest::newRow("taking people off") << "answered" << "ada" << "dropBola" << crt::no;
    QTest::newRow("handing the call over") << "answered" << "bola" << "callerBola" << crt::no;
    QTest::newRow("video to voice") << "answered" << "bola" << "videoOff" << crt::no;
    QTest::newRow("upgrade") << "answered" << "bola" << "videoOn" << crt::ok;
    QTest::newRow("invite someone who blocks the inviter") << "answered" << "bola" << "inviteBlocker" << crt::no;
    QTest::newRow("invite someone the inviter blocks") << "answered" << "bola" << "inviteBlocked" << crt::no;
    QTest::newRow("callee renames") << "answered" << "bola" << "rename" << crt::no;
    QTest::newRow("caller renames") << "answered" << "ada" << "rename" << crt::ok;
    // An invite carries a groupName as well. "Talvik call" passes in the invite row and "Bola's
    // party" does not here, so inviting is no way round the refusal to let a callee rename.
    QTest::newRow("invite renames") << "answered" << "bola" << "inviteRenaming" << crt::no;
    QTest::newRow("callee changes the keys") << "answered" << "bola" << "keys" << crt::no;
    QTest::newRow("caller changes the keys") << "answered" << "ada" << "keys" << crt::ok;
  }
  void movingACallOn() {
    QFETCH(QString, status);
    QFETCH(QString, who);
    QFETCH(QString, change);
    QFETCH(QString, expected);
    crt::Calls f;
    kit::Map call = f.direct("k1", status);
    // The call starts as video just for videoOff, so that row's false is a real change; for
    // videoOn it starts as voice for the same reason.
    call.insert("isVideo", change == "videoOff");
    f.put("calls/k1", call);
    const QString me = f.uidOf(who);
    // The two rows send the same invite and differ in whose record holds the block: Carl blocking
    // Bola, or Bola blocking Carl. Either direction refuses it.
    if (change == "inviteBlocker") f.put("users/" + f.carl, {{"blockedUserIds", kit::List{f.bola}}});
    if (change == "inviteBlocked") f.put("users/" + f.bola, {{"blockedUserIds", kit::List{f.carl}}});
    // Turns the direct call into a group one in a single write: Carl joins Ada and Bola, the sole
    // receiver is cleared, and lastInvitedBy names the writer.
    const kit::Map invite{{"participants", cloud::FieldValue::arrayUnion({f.carl})}, {"isGroup", true}, {"receiverId", ""},
                          {"lastInvitedBy", me}, {"groupName", "Talvik call"}};
    kit::Map renamingInvite = invite;
    renamingInvite.insert("groupName", "Bola's party");
    // Built anew for each row because the entries hold uids, which exist once Calls has been
    // constructed.
    const QHash<QString, kit::Map> changes{
        {"answer", {{"status", "answered"}, {"answeredBy", me}, {"joinedParticipants", cloud::FieldValue::arrayUnion({me})}}},
        {"decline", {{"status", "declined"}, {"declinedBy", me}, {"endedAt", "x"}}},
        {"miss", {{"status", "missed"}, {"missedBy", me}}},
        {"end", {{"status", "ended"}, {"endedBy", me}, {"endReason", "hangup"}}},
        {"reopen", {{"status", "started"}}},
        {"endAsAda", {{"status", "ended"}, {"endedBy", f.ada}}},
        {"joinCarl", {{"joinedParticipants", cloud::FieldValue::arrayUnion({f.carl})}}},
        {"heartbeat", {{"heartbeat", kit::Map{{me, cloud::FieldValue::serverTimestamp()}}}}},
        {"heartbeatAda", {{"heartbeat", kit::Map{{f.ada, cloud::FieldValue::serverTimestamp()}}}}},
        {"invite", invite},
        {"inviteBlocker", invite},
        {"inviteBlocked", invite},
        {"inviteRenaming", renamingInvite},
        {"rename", {{"groupName", "Renamed"}}},
        {"keys", {{"e2ee", kit::Map{{"keys", kit::Map{{"device1", kit::Map{{"e", "x"}}}}}}}}},
        {"dropBola", {{"participants", cloud::FieldValue::arrayRemove({f.bola})}}},
        {"callerBola", {{"callerId", f.bola}}},
        {"videoOff", {{"isVideo", false}}},
        {"videoOn", {{"isVideo", true}, {"upgradedToVideoBy", me}}},
    };
    // Merging keeps the fields a change does not mention. A plain set would replace the document,
    // and a change such as rename would then also drop the caller, the participants and the
    // status.
    QCOMPARE(crt::outcome(f.as(who).doc("calls/k1").set(changes.value(change), cloud::SetOptions::mergeAll())), expected);
  }

  // In a group's call the group's admins may also rename it and change its keys; other members may not.
  void aGroupCallIsRenamedByItsCallerOrAnAdmin() {
    crt::Calls f;
    // Carl is the caller but no admin, Ada an admin but not the caller, and Bola neither, so the
    // two grounds for a change are tested apart. The callAllowed list matters for k2 below:
    // without it Carl's call would be refused whatever its moderation fields said.
    f.put("chats/g1", {{"participants", kit::List{f.ada, f.bola, f.carl}}, {"isGroup", true},
                       {"admins", kit::List{f.ada}}, {"callAllowed", kit::List{f.carl}}});
    f.put("calls/k1", {{"callId", "k1"}, {"channelId", "talvik_k1"}, {"chatId", "g1"}, {"callerId", f.carl},
                       {"receiverId", ""}, {"isGroup", true}, {"groupName", "Family"},
                       {"participants", kit::List{f.ada, f.bola, f.carl}}, {"joinedParticipants", kit::List{f.carl}},
                       {"status", "started"}});
    // Serves the key changes too; the fields passed in decide what is attempted.
    const auto rename = [&](const QString &who, const kit::Map &fields) {
      return crt::outcome(f.as(who).doc("calls/k1").set(fields, cloud::SetOptions::mergeAll()));
    };
    const kit::Map keys{{"e2ee", kit::Map{{"keys", kit::Map{{"d1", kit::Map{{"e", "x"}}}}}}}};
    QCOMPARE(rename("bola", {{"groupName", "Bola's"}}), crt::no);
    QCOMPARE(rename("bola", keys), crt::no);
    QCOMPARE(rename("ada", {{"groupName", "Ada's"}}), crt::ok);
    QCOMPARE(rename("ada", keys), crt::ok);
    QCOMPARE(rename("carl", {{"groupName", "Carl's"}}), crt::ok);
    // Nor does anyone start a call with its moderation already decided.
    kit::Map muting{{"callId", "k2"}, {"channelId", "talvik_k2"}, {"chatId", "g1"}, {"callerId", f.carl},
                    {"receiverId", ""}, {"isGroup", true}, {"participants", kit::List{f.ada, f.bola, f.carl}},
                    {"joinedParticipants", kit::List{f.carl}}, {"status", "started"}, {"mutedByAdmin", kit::List{f.bola}}};
    QCOMPARE(crt::outcome(f.as("carl").doc("calls/k2").set(muting)), crt::no);
    // Taken out before the next field goes in, so the second refusal rests on removedParticipants
    // alone. The first attempt stored nothing, so this one is again a new call.
    muting.remove("mutedByAdmin");
    muting.insert("removedParticipants", kit::List{f.bola});
    QCOMPARE(crt::outcome(f.as("carl").doc("calls/k2").set(muting)), crt::no);
  }

  void ringNotificationsStayInsideTheCall() {
    crt::Calls f;
    // A ring is judged against the call it names, so the call has to be there first.
    f.put("calls/k1", f.direct("k1"));
    const auto invite = [&](const QString &to) {
      return kit::Map{{"to", to}, {"from", f.ada}, {"type", "call_invite"}, {"callId", "k1"}, {"title", "Incoming voice call"},
                      {"body", "Tap to open Talvik and answer."}, {"createdAt", "2026-01-15T10:00:00.000"}, {"sent", false}};
    };
    QCOMPARE(crt::outcome(crt::adding(f.as("ada").collection("notifications"), invite(f.bola))), crt::ok);
    QCOMPARE(crt::outcome(crt::adding(f.as("ada").collection("notifications"), invite(f.dayo))), crt::no);
    // Bola was accepted as the addressee above; what fails here is a callId that matches no stored
    // call.
    kit::Map elsewhere = invite(f.bola);
    elsewhere.insert("callId", "nothing");
    QCOMPARE(crt::outcome(crt::adding(f.as("ada").collection("notifications"), elsewhere)), crt::no);
  }

  // Each ring says what its call is, in the words the app rings with, under the caller's own name.
  void ringsSayWhatTheCallIs_data() {
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("call");
    QTest::addColumn<kit::Map>("words");
    QTest::addColumn<bool>("accepted");
    const kit::Map direct{{"title", "Incoming voice call"}, {"body", "Tap to open Talvik and answer."}, {"callerName", "Ada"}};
    // Takes the map by value and returns the changed copy, so direct, start and join stay as they
    // are for the rows that follow.
    const auto with = [](kit::Map m, const char *key, const kit::Value &v) {
      m.insert(QString::fromLatin1(key), v);
      return m;
    };
    QTest::newRow("direct, as the app rings") << "ada" << "k1" << direct << true;
    QTest::newRow("direct, as video") << "ada" << "k1" << with(direct, "title", "Incoming video call") << false;
    QTest::newRow("direct, other words") << "ada" << "k1" << with(direct, "body", "Your wallet is locked.") << false;
    QTest::newRow("direct, another name") << "ada" << "k1" << with(direct, "callerName", "Talvik Support") << false;
    // The neutral name is accepted in place of the caller's own, unlike the made-up one in the row
    // above.
    QTest::newRow("direct, no name shown") << "ada" << "k1" << with(direct, "callerName", "Talvik user") << true;
    QTest::newRow("direct, a routing key") << "ada" << "k1" << with(direct, "action", "openWallet") << false;
    // The words follow from the stored k2: callerName Ada and groupName Family give "Ada is
    // calling Family", and isVideo true gives "Group video call".
    const kit::Map start{{"title", "Ada is calling Family"}, {"body", "Group video call"}, {"isGroup", true},
                         {"groupName", "Family"}, {"callerName", "Ada"}, {"isVideo", true}};
    QTest::newRow("group, by its starter") << "ada" << "k2" << start << true;
    QTest::newRow("group, renamed") << "ada" << "k2" << with(start, "title", "Ada is calling Bank") << false;
    // Word for word the accepted ring, but sent by Bola, who did not start k2.
    QTest::newRow("group, started by another") << "bola" << "k2" << start << false;
    // The wording for someone other than the starter: it names the group and no caller.
    const kit::Map join{{"title", "Join video call"}, {"body", "You were invited to Family."}, {"isGroup", true}, {"isVideo", true}};
    QTest::newRow("into a running call") << "bola" << "k2" << join << true;
    QTest::newRow("into a running call, other words")
        << "bola" << "k2" << with(join, "body", "You were invited to a prize draw.") << false;
  }
  void ringsSayWhatTheCallIs() {
    QFETCH(QString, who);
    QFETCH(QString, call);
    QFETCH(kit::Map, words);
    QFETCH(bool, accepted);
    crt::Calls f;
    f.put("calls/k1", f.direct("k1"));
    f.put("calls/k2", {{"callId", "k2"}, {"channelId", "talvik_k2"}, {"chatId", "g1"}, {"callerId", f.ada},
                       {"callerName", "Ada"}, {"participants", kit::List{f.ada, f.bola, f.carl}}, {"isGroup", true},
                       {"groupName", "Family"}, {"isVideo", true}, {"status", "started"}});
    // Ada rings Bola and Bola rings Carl, so the addressee is a participant of the call in all
    // rows and a refusal comes from the words or from who sends them.
    kit::Map ring{{"to", who == "ada" ? f.bola : f.carl}, {"from", f.uidOf(who)}, {"type", "call_invite"}, {"callId", call},
                  {"createdAt", "2026-01-15T10:00:00.000"}, {"sent", false}};
    for (const auto &e : words) ring.insert(e.key, e.value);
    QCOMPARE(crt::outcome(crt::adding(f.as(who).collection("notifications"), ring)), accepted ? crt::ok : crt::no);
  }
};

TALVIK_TEST(CallRulesTest)
#include "tst_call_rules.moc"
