/*
 * Checks who may read and write group invites and join requests by running client calls against a
 * testbed and comparing the resulting error code with an expected text. Each test, and each data
 * row, builds its own Group, whose constructor signs people in and seeds chats and an invite with
 * server rights. Calls made in a person's name then go through that person's own Firestore, so the
 * rules judge them by caller. A refusal comes back as a plain string, which lets one test walk
 * through many attempts. Within a test the attempts share one store, so an accepted write changes
 * what the later lines meet.
 */
#include <QTest>

#include "cloud/firestore/firestore_error.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/test_main.h"
#include "support/wait.h"

using kit::test::await;
using talvik::test::CloudTestbed;

namespace invite_rule_tests {

using cloud::local::Caller;
using cloud::local::Write;

// Both texts are compared with what errorCodeOf returns, so a call that fails for another reason
// than permission matches neither and the test fails.
const QString refused = QStringLiteral("permission-denied");
const QString allowed = QStringLiteral("no error");

// The wait happens inside the callable, so an error raised by the task surfaces where errorCodeOf
// can turn it into text. The task is moved in and can be awaited once.
QString outcomeOf(kit::Task<void> t) {
  return talvik::test::errorCodeOf<cloud::FirestoreError>([&] { await(std::move(t)); });
}

// Ada runs "Family" (Bola is a member); its invite ABCD2345 is on. Dayo is outside; Sam is staff.
struct Group {
  // The uids have to be filled in before the puts, because the seeded documents embed them in
  // their paths, participants and admins.
  Group() {
    ada = bed.signInAs("ada");
    bola = bed.client("bola").uid();
    dayo = bed.client("dayo").uid();
    sam = bed.client("sam").uid();
    put("users/" + sam, {{"isAdmin", true}});
    put("chats/g1", {{"participants", kit::List{ada, bola}}, {"isGroup", true}, {"admins", kit::List{ada}},
                     {"groupName", "Family"}, {"inviteCode", "ABCD2345"}, {"inviteEnabled", true}});
    // Unlike g1, this group has a code but no invite document yet, which lets a test create
    // groupInvites/WXYZ6789 as its admin.
    put("chats/g2", {{"participants", kit::List{dayo}}, {"isGroup", true}, {"admins", kit::List{dayo}},
                     {"inviteCode", "WXYZ6789"}});
    put("groupInvites/ABCD2345", invite(ada));
  }
  // Entries of extra go in last, so they replace a default or add a key: {{"chatId", "g2"}} gives
  // an invite to g2 that still says "Family".
  kit::Map invite(const QString &by, const kit::Map &extra = {}) const {
    kit::Map m{{"chatId", "g1"}, {"groupName", "Family"}, {"groupNameHidden", false}, {"active", true},
               {"createdBy", by}, {"createdAt", "2026-12-01T10:00:00"}};
    for (const auto &e : extra) m.insert(e.key, e.value);
    return m;
  }
  kit::Map request(const QString &uid, const kit::Map &extra = {}) const {
    kit::Map m{{"chatId", "g1"}, {"inviteCode", "ABCD2345"}, {"userId", uid}, {"status", "pending"},
               {"createdAt", "2026-12-01T11:00:00"}, {"resolvedAt", ""}, {"resolvedBy", ""}};
    for (const auto &e : extra) m.insert(e.key, e.value);
    return m;
  }
  // Server rights let a test seed states that the rules refuse to clients, such as an invite
  // already marked as disabled.
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({Write::set(path, data)}, Caller::serverRights());
  }
  // Ada is the user signed in on the bed itself, so her name leads to the bed's own Firestore and
  // not to a named client.
  cloud::Firestore &as(const QString &name) { return name == "ada" ? bed.firestore() : bed.client(name).firestore(); }
  QString set(const QString &name, const QString &path, const kit::Map &data) {
    return outcomeOf(as(name).doc(path).set(data));
  }
  QString update(const QString &name, const QString &path, const kit::Map &fields) {
    return outcomeOf(as(name).doc(path).update(fields));
  }
  // Reading from the server makes the rules decide; a locally cached copy could answer without
  // asking them.
  QString get(const QString &name, const QString &path) {
    return talvik::test::errorCodeOf<cloud::FirestoreError>([&] { await(as(name).doc(path).get(cloud::Source::server)); });
  }

  CloudTestbed bed;
  QString ada, bola, dayo, sam;
};

}  // namespace invite_rule_tests

using invite_rule_tests::Group;
using invite_rule_tests::allowed;
using invite_rule_tests::refused;

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot it is named after. The Q_OBJECT class sits in a source file, so its moc output is included
// below it.
class GroupInviteRulesTest : public QObject {
  Q_OBJECT
 private slots:
  void invitesAreReadByCodeAndWrittenByTheGroupsAdmins() {
    Group g;
    QCOMPARE(g.get("dayo", "groupInvites/ABCD2345"), allowed);
    QCOMPARE(g.get("dayo", "groupInvites/ZZZZ2222"), allowed);  // a missing code reads as missing
    // Fetching a known code and listing the collection are separate permissions: Dayo may do the
    // first, but must not be able to enumerate codes.
    const QString listing = talvik::test::errorCodeOf<cloud::FirestoreError>(
        [&] { await(g.as("dayo").collection("groupInvites").get(cloud::Source::server)); });
    QCOMPARE(listing, refused);

    QCOMPARE(g.set("bola", "groupInvites/ABCD2345", g.invite(g.bola)), refused);  // a member, not an admin
    QCOMPARE(g.update("bola", "groupInvites/ABCD2345", {{"active", false}}), refused);
    // Dayo is an admin of g2, the group named in the new data, yet the stored invite belongs to
    // g1, so that right does not carry over.
    QCOMPARE(g.set("dayo", "groupInvites/ABCD2345", g.invite(g.dayo, {{"chatId", "g2"}})), refused);  // a code is one group's
    QCOMPARE(g.set("ada", "groupInvites/QQQQ2222", g.invite(g.ada)), refused);  // not the code the chat holds
    QCOMPARE(g.set("ada", "groupInvites/ABCD2345", g.invite(g.ada, {{"groupNameHidden", true}})), refused);  // name left in
    QCOMPARE(g.set("ada", "groupInvites/ABCD2345", g.invite(g.ada, {{"extra", 1}})), refused);
    QCOMPARE(g.set("ada", "groupInvites/ABCD2345", g.invite(g.bola)), refused);  // in someone else's name
    QCOMPARE(g.update("ada", "groupInvites/ABCD2345", {{"active", false}}), allowed);
    // Accepted because chats/g2 holds this very code and Dayo is its admin. The staff attempts
    // below need the document this creates.
    QCOMPARE(g.set("dayo", "groupInvites/WXYZ6789", g.invite(g.dayo, {{"chatId", "g2"}})), allowed);
    // Staff switch invites off through the console's route, which records the decision; never by hand.
    QCOMPARE(g.update("sam", "groupInvites/WXYZ6789", {{"groupName", "Spam"}}), refused);
    QCOMPARE(g.update("sam", "groupInvites/WXYZ6789", {{"active", false}}), refused);
    // What the console's route noted stays as written while the group's admins go on using the invite.
    g.put("groupInvites/WXYZ6789", g.invite(g.dayo, {{"chatId", "g2"}, {"active", false}, {"disabledBy", g.sam},
                                                     {"disabledAt", "2026-12-19T10:00:00Z"}, {"disabledAuditId", "a1"}}));
    QCOMPARE(g.update("dayo", "groupInvites/WXYZ6789", {{"active", true}}), allowed);
    QCOMPARE(g.update("dayo", "groupInvites/WXYZ6789", {{"disabledBy", g.dayo}}), refused);
    QCOMPARE(g.update("dayo", "groupInvites/WXYZ6789", {{"disabledAuditId", cloud::FieldValue::deleteField()}}), allowed);
  }

  // Uids exist only once a row's Group is built, so the rows carry the placeholders DAYO and BOLA,
  // which the test body replaces.
  void aRequestIsTheRequestersOwnAndMadeWithAnActiveInvite_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<kit::Map>("fields");
    QTest::addColumn<bool>("inviteOff");
    QTest::addColumn<QString>("expected");
    QTest::newRow("own pending") << "g1_DAYO" << kit::Map{} << false << allowed;
    QTest::newRow("for someone else") << "g1_BOLA" << kit::Map{} << false << refused;
    QTest::newRow("approved by oneself") << "g1_DAYO" << kit::Map{{"status", "approved"}} << false << refused;
    QTest::newRow("already resolved") << "g1_DAYO" << kit::Map{{"resolvedBy", "DAYO"}} << false << refused;
    QTest::newRow("another group's code") << "g1_DAYO" << kit::Map{{"inviteCode", "WXYZ6789"}} << false << refused;
    QTest::newRow("invite switched off") << "g1_DAYO" << kit::Map{} << true << refused;
    // The data still says g1 while the document id says g2, so this row fails on the mismatch
    // between the two.
    QTest::newRow("id of another group") << "g2_DAYO" << kit::Map{} << false << refused;
  }
  void aRequestIsTheRequestersOwnAndMadeWithAnActiveInvite() {
    QFETCH(QString, path);
    QFETCH(kit::Map, fields);
    QFETCH(bool, inviteOff);
    QFETCH(QString, expected);
    Group g;
    // The chat keeps inviteEnabled true, so the refusal has to come from the invite document's own
    // active flag.
    if (inviteOff) g.put("groupInvites/ABCD2345", g.invite(g.ada, {{"active", false}}));
    kit::Map data = g.request(g.dayo);
    for (const auto &e : fields) data.insert(e.key, e.value.asString() == "DAYO" ? kit::Value(g.dayo) : e.value);
    // Both replacements work on path in place: "g1_DAYO" becomes "g1_" followed by Dayo's uid.
    path.replace("DAYO", g.dayo).replace("BOLA", g.bola);
    QCOMPARE(g.set("dayo", "groupJoinRequests/" + path, data), expected);
  }

  void onlyTheGroupsAdminsAnswerAWaitingRequestOnce() {
    Group g;
    const QString path = "groupJoinRequests/g1_" + g.dayo;
    // Whether Dayo asked is theirs and the admins' to know, before the request exists as after.
    for (const bool exists : {false, true}) {
      // The first pass reads a path with no document behind it, so the answer must follow from the
      // caller and the id alone; the second pass expects the same three results with data present.
      if (exists) g.put(path, g.request(g.dayo));
      QCOMPARE(g.get("bola", path), refused);
      QCOMPARE(g.get("dayo", path), allowed);
      QCOMPARE(g.get("ada", path), allowed);
    }
    const kit::Map approve{{"status", "approved"}, {"resolvedAt", "2026-12-01T12:00:00"}, {"resolvedBy", g.ada}};
    QCOMPARE(g.update("bola", path, {{"status", "approved"}, {"resolvedAt", "x"}, {"resolvedBy", g.bola}}), refused);
    // Ada has the right to answer, but the answer must name her as the one who resolved it. The
    // next attempt names her correctly and fails for also changing userId.
    QCOMPARE(g.update("ada", path, {{"status", "approved"}, {"resolvedAt", "x"}, {"resolvedBy", g.bola}}), refused);
    QCOMPARE(g.update("ada", path, {{"status", "approved"}, {"resolvedAt", "x"}, {"resolvedBy", g.ada}, {"userId", g.bola}}), refused);
    // From here on the status is "approved" and no longer "pending", which is why the following
    // decline is refused to the same admin.
    QCOMPARE(g.update("ada", path, approve), allowed);
    QCOMPARE(g.update("ada", path, {{"status", "declined"}}), refused);  // answered already
    // Asking again makes it wait once more.
    QCOMPARE(g.set("dayo", path, g.request(g.dayo)), allowed);
  }
};

TALVIK_TEST(GroupInviteRulesTest)
#include "tst_group_invite_rules.moc"
