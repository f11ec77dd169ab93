// Staff over group chats, called as the console calls the cloud: the members as the server knows them,
// one change at a time with its audit record, switching an invite off with an admin note, and the
// live reads the console's lists make. Bola is a member of Ada's group, not staff; Carol is staff.
#include <QTest>

#include "cloud/api_client.h"
#include "cloud/firestore/firestore_error.h"
#include "cloud/local/local_cloud.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using cloud::local::Caller;
using cloud::local::QuerySpec;
using cloud::local::Write;
using talvik::test::CloudTestbed;

namespace {

// Drives the staff group routes against a local cloud and then looks at the stored documents, so a
// test sees both the reply and what was really written. The fixture seeds one group chat and its
// invite with server rights. Requests go out through the signed-in client of a named person, and
// results are read back from the store past the access rules. Test bodies build their own fixture,
// so stored state and audit records never carry over from one test or data row to the next.
struct Oversight {
  Oversight() {
    ada = bed.client("ada").uid();
    bola = bed.client("bola").uid();
    dayo = bed.client("dayo").uid();
    carol = bed.client("carol").uid();
    put("users/" + carol, {{"isAdmin", true}});
    put("users/" + ada, {{"displayName", "Ada"}, {"username", "ada"}});
    put("users/" + bola, {{"displayName", "Bola"}, {"accountStatus", "suspended"}});
    put("chats/g1", {{"isGroup", true}, {"groupName", "Family"}, {"createdBy", ada},
                     {"participants", kit::List{ada, bola, dayo}}, {"admins", kit::List{ada}},
                     {"callAllowed", kit::List{bola}}, {"inviteCode", "ABCD2345"}, {"inviteEnabled", true},
                     {"lastMessageTime", "2026-12-19T09:00:00Z"}});
    put("groupInvites/ABCD2345", {{"chatId", "g1"}, {"groupName", "Family"}, {"groupNameHidden", false},
                                  {"active", true}, {"createdBy", ada}, {"createdAt", "2026-12-01T10:00:00Z"}});
  }
  // Merges the fields into the document instead of replacing it. The invite tests rely on this:
  // they put only two fields on g1 and still expect its name in the audit metadata.
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({Write::set(path, data, true)}, Caller::serverRights());
  }
  // A missing document comes back as an empty map, so its fields read as empty or false rather
  // than failing the test here.
  kit::Map doc(const QString &path) {
    const auto d = bed.cloud().store().get(path, Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  bool exists(const QString &path) { return bed.cloud().store().get(path, Caller::serverRights()).has_value(); }
  // Reads the whole collection with no order set, so callers should check the count or facts that
  // hold for all records, not positions.
  QList<kit::Map> audit() {
    QuerySpec q;
    q.collectionPath = "adminAudit";
    QList<kit::Map> out;
    for (const auto &d : bed.cloud().store().query(q, Caller::serverRights())) out << d.data;
    return out;
  }
  // The route is given as segments and joined by the client's own path builder. The call blocks
  // until the reply is in, so the store can be checked on the next line.
  cloud::ApiReply call(const QString &who, const QByteArray &method, const QStringList &segments, const kit::Value &body = {}) {
    return kit::test::await(bed.client(who).api().call(method, cloud::ApiClient::path(segments), body));
  }
  cloud::ApiReply change(const QString &who, const QString &group, kit::Map body) {
    return call(who, "POST", {"admin", "groups", group}, body);
  }
  cloud::ApiReply disable(const QString &who, const QString &group, const QString &note) {
    return call(who, "POST", {"admin", "groups", group, "invite", "disable"}, kit::Map{{"note", note}});
  }
  static QString message(const cloud::ApiReply &r) { return r.body.asMap().value("message").asString(); }
  // Keeps the stored order, so comparing the result with a list also checks the order of the
  // members.
  QStringList ids(const char *field) { return doc("chats/g1").value(QString::fromLatin1(field)).asStringList(); }

  CloudTestbed bed;
  QString ada, bola, dayo, carol;
};

// A time the server wrote now: UTC with its zone, within the last minute.
bool writtenNow(const QString &text) {
  // Both other checks are needed. Text without the Z would be parsed as local time, and secsTo
  // gives 0 for an invalid date, which would pass the range test by itself. The difference may run
  // either way, up to 59 whole seconds.
  const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
  return text.endsWith(u'Z') && at.isValid() && qAbs(at.secsTo(QDateTime::currentDateTimeUtc())) < 60;
}

}  // namespace

// Slots ending in _data fill the table for the slot of the same name, which then runs once per
// row.
class GroupOversightRoutesTest : public QObject {
  Q_OBJECT

 private slots:
  void onlyStaffReachTheGroupRoutes() {
    Oversight o;
    // Bola is in the group and still is not staff.
    QCOMPARE(o.call("bola", "GET", {"admin", "groups", "g1", "members"}).status, 403);
    // The body is one that staff could send, with a real member and a good reason, so the 403 can
    // only come from who is calling.
    QCOMPARE(o.change("bola", "g1", {{"removeMember", o.dayo}, {"reason", "Spam links"}}).status, 403);
    QCOMPARE(o.disable("bola", "g1", "Spam links").status, 403);
    // A refused call must also leave no trace: three members as seeded, the invite still on and no
    // audit record.
    QCOMPARE(o.ids("participants").size(), 3);
    QVERIFY(o.doc("chats/g1").value("inviteEnabled").asBool());
    QVERIFY(o.audit().isEmpty());

    const cloud::ApiReply members = o.call("carol", "GET", {"admin", "groups", "g1", "members"});
    QCOMPARE(members.status, 200);
    const kit::Map reply = members.body.asMap();
    QCOMPARE(reply.value("groupName").asString(), u"Family"_s);
    QCOMPARE(reply.value("createdBy").asString(), o.ada);
    QVERIFY(reply.value("inviteEnabled").asBool());
    // The rows follow the order of the chat's participants: Ada, Bola, Dayo. The checks by
    // position below depend on it.
    const kit::List list = reply.value("members").asList();
    QCOMPARE(list.size(), 3);
    const kit::Map first = list.at(0).asMap(), second = list.at(1).asMap(), third = list.at(2).asMap();
    QCOMPARE(first.value("displayName").asString(), u"Ada"_s);
    QCOMPARE(first.value("username").asString(), u"ada"_s);
    QVERIFY(first.value("isAdmin").asBool());
    // Ada is an admin but is not in the callAllowed list, so the two flags must be worked out
    // separately.
    QVERIFY(!first.value("callAllowed").asBool());
    QVERIFY(second.value("callAllowed").asBool());
    QCOMPARE(second.value("accountStatus").asString(), u"suspended"_s);
    // The fixture stores no accountStatus for Dayo, and the reply must then say active instead of
    // leaving it blank.
    QCOMPARE(third.value("accountStatus").asString(), u"active"_s);

    // Only groups: a private chat's members are not the console's.
    o.put("chats/" + o.ada + "_" + o.bola, {{"participants", kit::List{o.ada, o.bola}}});
    QCOMPARE(o.call("carol", "GET", {"admin", "groups", o.ada + "_" + o.bola, "members"}).status, 404);
    // Name and reason are both valid here, so the 404 is about the chat and not about the body.
    QCOMPARE(o.change("carol", o.ada + "_" + o.bola, {{"groupName", "Ours"}, {"reason", "Testing this"}}).status, 404);
  }

  // Plays a chain of changes on one group and checks the store and the audit count after each of
  // them.
  void eachChangeIsStoredWithOneAuditRecord() {
    Oversight o;
    struct Step {
      kit::Map change;
      // Names the step when a check fails. An empty action marks the step that the server must
      // refuse.
      QString action;
      // Run after the reply. The lambdas hold the fixture by reference, so they read the store as
      // it is at that moment.
      std::function<bool()> stored;
    };
    // The order matters, as each step starts from what the last one left. Dayo becomes an admin
    // before Ada loses the role, because a group's last admin cannot be removed. Likewise Bola's
    // call right is gone before Bola leaves, so the last step expects just Dayo in callAllowed.
    const std::vector<Step> steps{
        {{{"addAdmin", o.dayo}}, "group_admin_added", [&] { return o.ids("admins") == QStringList{o.ada, o.dayo}; }},
        {{{"removeAdmin", o.ada}}, "group_admin_removed", [&] { return o.ids("admins") == QStringList{o.dayo}; }},
        {{{"allowCalls", o.dayo}}, "group_calls_allowed", [&] { return o.ids("callAllowed") == QStringList{o.bola, o.dayo}; }},
        {{{"disallowCalls", o.bola}}, "group_calls_stopped", [&] { return o.ids("callAllowed") == QStringList{o.dayo}; }},
        {{{"removeMember", o.dayo}, {"addAdmin", "ignored"}}, {}, [&] { return o.ids("participants").size() == 3; }},
        {{{"groupName", "  Family & Friends  "}}, "group_renamed",
         [&] {
           // The name is stored trimmed, and the invite's own copy must change with it, or people
           // opening the invite would see the old name.
           return o.doc("chats/g1").value("groupName").asString() == u"Family & Friends"_s &&
                  o.doc("groupInvites/ABCD2345").value("groupName").asString() == u"Family & Friends"_s;
         }},
        {{{"inviteEnabled", false}}, "group_invite_turned_off",
         [&] { return !o.doc("chats/g1").value("inviteEnabled").asBool() && !o.doc("groupInvites/ABCD2345").value("active").asBool(); }},
        {{{"inviteEnabled", true}}, "group_invite_enabled",
         [&] { return o.doc("chats/g1").value("inviteEnabled").asBool() && o.doc("groupInvites/ABCD2345").value("active").asBool(); }},
        {{{"removeMember", o.bola}}, "group_member_removed",
         [&] { return o.ids("participants") == QStringList{o.ada, o.dayo} && o.ids("callAllowed") == QStringList{o.dayo}; }},
    };
    // Nine steps with one refused among them end at eight records.
    int records = 0;
    for (const Step &step : steps) {
      kit::Map body = step.change;
      // The reason is added here so that the table holds only the change itself. The refused step
      // carries it too, so its 400 is not for a missing reason.
      body.insert("reason", "Asked by the members");
      const cloud::ApiReply reply = o.change("carol", "g1", body);
      if (step.action.isEmpty()) {  // two changes at once are refused, and nothing is written
        QCOMPARE(reply.status, 400);
      } else {
        QVERIFY2(reply.status == 200, qPrintable(step.action + ": " + Oversight::message(reply)));
        ++records;
      }
      QVERIFY2(step.stored(), qPrintable(step.action));
      // Compared after every step, so a change that wrote two records, or a refused one that wrote
      // any, fails at that step.
      QCOMPARE(o.audit().size(), records);
    }
    for (const kit::Map &record : o.audit()) {
      QCOMPARE(record.value("adminId").asString(), o.carol);
      QCOMPARE(record.value("targetType").asString(), u"group"_s);
      QCOMPARE(record.value("targetId").asString(), u"g1"_s);
      QCOMPARE(record.value("summary").asString(), u"Asked by the members"_s);
      QVERIFY2(writtenNow(record.value("createdAt").asString()), qPrintable(record.value("createdAt").asString()));
    }
    // The chat itself also names the staff member who last changed it.
    QCOMPARE(o.doc("chats/g1").value("moderatedBy").asString(), o.carol);
  }

  // The rows hold "ADA" where Ada's id belongs, since no testbed exists yet when the table is
  // built. The test swaps in the real id.
  void changesTheServerRefuses_data() {
    QTest::addColumn<kit::Map>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("no reason") << kit::Map{{"groupName", "New"}} << 400 << u"Say why, in a few words."_s;
    // Trimmed before it is measured: " ok " counts as two characters, which is too short.
    QTest::newRow("short reason") << kit::Map{{"groupName", "New"}, {"reason", " ok "}} << 400 << u"Say why, in a few words."_s;
    // One character over the limit of 240.
    QTest::newRow("long reason") << kit::Map{{"groupName", "New"}, {"reason", QString(241, u'x')}} << 400
                                 << u"Admin note must be 240 characters or less."_s;
    QTest::newRow("blank name") << kit::Map{{"groupName", "   "}, {"reason", "Clean up"}} << 400 << u"A name is needed."_s;
    QTest::newRow("not a member") << kit::Map{{"addAdmin", "someone"}, {"reason", "Clean up"}} << 404
                                  << u"This person is not a member of the group."_s;
    // Ada is the only entry in the group's admins, so taking the role away would leave none.
    QTest::newRow("the last admin") << kit::Map{{"removeAdmin", "ADA"}, {"reason", "Clean up"}} << 409
                                    << u"A group must have at least one admin. Make another member an admin first."_s;
    // The same rule reached another way: removing the member would remove the last admin too, and
    // the sentence differs to fit.
    QTest::newRow("the only admin leaves") << kit::Map{{"removeMember", "ADA"}, {"reason", "Clean up"}} << 409
                                           << u"This member is the group's only admin. Make another member an admin first."_s;
    // A field of the chat document is not a change by that name, so a caller cannot overwrite the
    // member list directly.
    QTest::newRow("unknown change") << kit::Map{{"participants", kit::List{}}, {"reason", "Clean up"}} << 400
                                    << u"That is not a change the console can make to a group."_s;
    // A reason alone makes zero changes, and gets the sentence that asks for exactly one.
    QTest::newRow("no change") << kit::Map{{"reason", "Clean up"}} << 400 << u"Send one change to the group at a time."_s;
  }
  void changesTheServerRefuses() {
    QFETCH(kit::Map, body);
    QFETCH(int, status);
    QFETCH(QString, sentence);
    Oversight o;
    kit::Map sent;
    // Only values equal to the placeholder are replaced; the keys and the other values go out as
    // the row has them.
    for (const auto &e : body) sent.insert(e.key, e.value == kit::Value("ADA") ? kit::Value(o.ada) : e.value);
    const kit::Map before = o.doc("chats/g1");
    const cloud::ApiReply reply = o.change("carol", "g1", sent);
    QCOMPARE(reply.status, status);
    QCOMPARE(Oversight::message(reply), sentence);
    // The whole document is compared, so a refusal that still touched some other field, such as
    // moderatedBy, would show.
    QVERIFY(o.doc("chats/g1") == before);
    QVERIFY(o.audit().isEmpty());
  }

  void anInviteSwitchedOnWithoutACodeGetsOne() {
    Oversight o;
    // This group starts with neither inviteCode nor inviteEnabled, so switching the invite on has
    // to make a code and an invite document as well.
    o.put("chats/g2", {{"isGroup", true}, {"groupName", "Quiet"}, {"participants", kit::List{o.dayo}},
                       {"admins", kit::List{o.dayo}}, {"lastMessageTime", "2026-12-19T08:00:00Z"}});
    QCOMPARE(o.change("carol", "g2", {{"inviteEnabled", true}, {"reason", "Owner asked"}}).status, 200);
    const kit::Map chat = o.doc("chats/g2");
    const QString code = chat.value("inviteCode").asString();
    // Eight characters from A to Z and 2 to 9, as in ABCD2345. The digits 0 and 1 are not allowed.
    QVERIFY(QRegularExpression(u"^[A-Z2-9]{8}$"_s).match(code).hasMatch());
    QVERIFY(chat.value("inviteEnabled").asBool());
    // The invite document is named by the code and points back to the chat, so both must be
    // written for the code to lead anywhere.
    const kit::Map invite = o.doc("groupInvites/" + code);
    QCOMPARE(invite.value("chatId").asString(), u"g2"_s);
    QCOMPARE(invite.value("groupName").asString(), u"Quiet"_s);
    QVERIFY(invite.value("active").asBool());
  }

  // Either the flag or a kept code is enough to disable. Only a group with neither is refused,
  // with 409.
  void disablingAnInviteFollowsTheStoredGroup_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("status");
    QTest::newRow("enabled with a code") << true << u"ABCD2345"_s << 200;
    QTest::newRow("off but a code kept") << false << u"ABCD2345"_s << 200;
    QTest::newRow("enabled without a code") << true << QString() << 200;
    QTest::newRow("neither") << false << QString() << 409;
  }
  void disablingAnInviteFollowsTheStoredGroup() {
    QFETCH(bool, enabled);
    QFETCH(QString, code);
    QFETCH(int, status);
    Oversight o;
    // Changes the chat only. The invite document stays stored and active in every row, which lets
    // the test see whether it was touched.
    o.put("chats/g1", {{"inviteEnabled", enabled}, {"inviteCode", code}});
    const kit::Map inviteBefore = o.doc("groupInvites/ABCD2345");
    const cloud::ApiReply reply = o.disable("carol", "g1", "  Spam links shared  ");
    QCOMPARE(reply.status, status);
    const kit::Map chat = o.doc("chats/g1");
    if (status != 200) {
      QCOMPARE(Oversight::message(reply), u"This group does not have an active invite to disable."_s);
      QVERIFY(o.audit().isEmpty());
      QVERIFY(!chat.contains("inviteDisabledBy"));
      return;
    }
    const QList<kit::Map> audit = o.audit();
    QCOMPARE(audit.size(), 1);
    const kit::Map record = audit.front();
    QCOMPARE(record.value("action").asString(), u"group_invite_disabled"_s);
    QCOMPARE(record.value("adminId").asString(), o.carol);
    QCOMPARE(record.value("summary").asString(), u"Spam links shared"_s);
    // The metadata keeps the values from before the change, as the flag on the chat is false
    // afterwards whatever it was.
    QVERIFY(record.value("metadata").asMap() ==
            (kit::Map{{"groupName", "Family"}, {"inviteCode", code}, {"previousInviteEnabled", enabled}}));
    // Taken once from the audit record and compared with the chat and the invite below: all three
    // must carry the same time.
    const QString at = record.value("createdAt").asString();
    QVERIFY2(writtenNow(at), qPrintable(at));
    QVERIFY(!chat.value("inviteEnabled").asBool());
    QCOMPARE(chat.value("inviteDisabledBy").asString(), o.carol);
    QCOMPARE(chat.value("inviteDisabledAt").asString(), at);
    QVERIFY(!chat.value("inviteDisabledAuditId").asString().isEmpty());
    const kit::Map invite = o.doc("groupInvites/ABCD2345");
    if (code.isEmpty()) {
      QVERIFY(invite == inviteBefore);  // the chat names no invite: none is touched
    } else {
      QVERIFY(!invite.value("active").asBool());
      QCOMPARE(invite.value("disabledBy").asString(), o.carol);
      QCOMPARE(invite.value("disabledAt").asString(), at);
      // Chat and invite must name the same audit record, so either one leads to the note behind
      // the change.
      QCOMPARE(invite.value("disabledAuditId").asString(), chat.value("inviteDisabledAuditId").asString());
    }
  }

  // The first two calls are refused and write nothing, so the invite is still on for the accepted
  // one.
  void disablingNeedsANoteOfAtMost240Characters() {
    Oversight o;
    QCOMPARE(Oversight::message(o.disable("carol", "g1", "   ")), u"Add an admin note for disabling the invite."_s);
    QCOMPARE(Oversight::message(o.disable("carol", "g1", QString(241, u'n'))), u"Admin note must be 240 characters or less."_s);
    QVERIFY(o.audit().isEmpty());
    // Exactly 240 passes, so the limit includes its last character. This comes after the empty
    // audit check because it writes a record.
    QCOMPARE(o.disable("carol", "g1", QString(240, u'n')).status, 200);
    QCOMPARE(o.disable("carol", "missing", "A note").status, 404);
  }

  void staffReadGroupsAndJoinRequestsButNoPrivateChats() {
    Oversight o;
    // Given a later time than g1, so the private chat would turn up in the list below if the
    // isGroup filter did not hold.
    o.put("chats/" + o.ada + "_" + o.bola, {{"participants", kit::List{o.ada, o.bola}}, {"lastMessageTime", "2026-12-19T10:00:00Z"}});
    o.put("chats/g1/messages/m1", {{"senderId", o.ada}, {"text", "hello"}});
    o.put("groupJoinRequests/g1_X", {{"chatId", "g1"}, {"userId", "X"}, {"status", "pending"}, {"createdAt", "2026-12-19T09:30:00Z"}});
    cloud::Firestore &carol = o.bed.client("carol").firestore();
    // Asks the server and not a local copy, so the access rules are really applied to the query.
    const cloud::QuerySnapshot groups = kit::test::await(
        carol.collection("chats").whereEqualTo("isGroup", true).orderBy("lastMessageTime", true).limit(150).get(cloud::Source::server));
    QCOMPARE(groups.size(), 1);
    QCOMPARE(groups.docs().front().id(), u"g1"_s);
    const cloud::QuerySnapshot requests =
        kit::test::await(carol.collection("groupJoinRequests").orderBy("createdAt", true).limit(150).get(cloud::Source::server));
    QCOMPARE(requests.size(), 1);
    // Takes any task, because get and update return different types, and gives back the error code
    // it fails with.
    const auto code = [](auto task) {
      return talvik::test::errorCodeOf<cloud::FirestoreError>([&] { kit::test::await(std::move(task)); });
    };
    QCOMPARE(code(carol.doc("chats/" + o.ada + "_" + o.bola).get(cloud::Source::server)), u"permission-denied"_s);
    // The message was stored above, so the refusal is about access. Staff see the group but not
    // what is said in it.
    QCOMPARE(code(carol.doc("chats/g1/messages/m1").get(cloud::Source::server)), u"permission-denied"_s);
    // Even staff cannot write the chat from a client. A change has to go through the route, which
    // asks for a reason and leaves an audit record.
    QCOMPARE(code(carol.doc("chats/g1").update({{"groupName", "Staff"}})), u"permission-denied"_s);
    // Not staff: the group's documents stay their members'.
    QCOMPARE(code(o.bed.client("dayo").firestore().collection("groupJoinRequests").get(cloud::Source::server)),
             u"permission-denied"_s);
  }
};

// The class with Q_OBJECT lives in this .cpp file, so the generated moc code has to be included
// after it.
TALVIK_TEST(GroupOversightRoutesTest)
#include "tst_group_oversight_routes.moc"
