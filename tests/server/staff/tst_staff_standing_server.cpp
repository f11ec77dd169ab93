// Staff whose own standing is restricted, rights over other staff, and a restricted person's session,
// edits and money as an outside client meets them over the network.
#include <QTest>

#include "kit/clock.h"
#include "staff_server.h"
#include "support/kit_metatypes.h"
#include "support/test_main.h"

using talvik::test::StaffServer;
using talvik::test::WireReply;
using namespace Qt::StringLiterals;

namespace {

// The same complete decision is refused with 403 in several tests and accepted with 200 when carol
// suspends sam, so a refusal there turns on who is calling or whom it concerns, not on the body.
const kit::Map suspendFor3Days{{"status", "suspended"}, {"reason", "Selling fake tickets"}, {"days", 3}};

// Takes the uid that person() returns or uid() looks up, not the short name by which call() picks
// the caller.
QString statusPath(const QString &uid) { return u"/api/admin/users/"_s + uid + u"/status"_s; }

}  // namespace

// Every test builds its own StaffServer, so people, standings and audits never carry over, not
// even between data rows. A slot ending in _data fills the rows and Qt Test runs its namesake once
// for each. The usual course is to seed people, change a standing, make the call, then check the
// stored document or the audits as well as the reply, since a refusal that still wrote something
// would pass on its status alone.
class StaffStandingServerTest : public QObject {
  Q_OBJECT

 private slots:
  void restrictedStaffDecideNothing_data() {
    // QFETCH finds the column by this name, so name and type must agree with the QFETCH line in
    // the test.
    QTest::addColumn<QString>("standing");
    QTest::newRow("suspended") << u"suspended"_s;
    QTest::newRow("banned") << u"banned"_s;
  }
  // Pam's token was issued while she was staff; her standing, read at each request, ends her rights.
  void restrictedStaffDecideNothing() {
    QFETCH(QString, standing);
    StaffServer s;
    s.person(u"carol"_s, {{"isAdmin", true}, {"isSuperAdmin", true}});
    const QString pam = s.person(u"pam"_s, {{"isAdmin", true}});
    const QString ada = s.person(u"ada"_s);
    s.put(u"chats/g1"_s, {{"isGroup", true}, {"participants", kit::List{ada}}, {"admins", kit::List{ada}}, {"groupName", "Readers"}});
    // Both calls succeed while pam is in good standing, so the refusals further down can only come
    // from the change of standing. She is neither participant nor admin of g1, which means her
    // read rests on her staff rights.
    QCOMPARE(s.get(u"pam"_s, u"/api/admin/users/search?q=ada"_s).status, 200);
    QCOMPARE(s.read(u"pam"_s, u"chats/g1"_s).status, 200);

    // No reason is passed here, so the text looked for in the refusals has to match the one
    // StaffServer supplies.
    s.standing(u"pam"_s, standing);
    const WireReply search = s.get(u"pam"_s, u"/api/admin/users/search?q=ada"_s);
    QCOMPARE(search.status, 403);
    QVERIFY2(search.json["message"].asString().contains(u"Testing the console"_s), kit::json::encode(search.json).constData());
    QCOMPARE(s.call(u"pam"_s, statusPath(ada), suspendFor3Days).status, 403);
    // Lifting her own restriction is tried apart from deciding over ada: if it went through, a
    // restricted administrator could restore herself and the check on the stored standing below
    // would find "active".
    QCOMPARE(s.call(u"pam"_s, statusPath(pam), {{"status", "active"}, {"reason", "Lifting my own"}}).status, 403);
    QCOMPARE(s.doc(u"users/"_s + pam).value(u"accountStatus"_s).asString(), standing);
    QCOMPARE(s.doc(u"users/"_s + ada).value(u"accountStatus"_s).asString(), QString());
    // The staff side of the document rules asks the same.
    QVERIFY(s.read(u"pam"_s, u"chats/g1"_s).status != 200);
    // Refused decisions leave no audit entry. The change made through standing() leaves none
    // either, or this would fail.
    QVERIFY(s.audits().empty());
  }

  void nobodyDecidesTheirOwnStanding() {
    StaffServer s;
    const QString carol = s.person(u"carol"_s, {{"isAdmin", true}, {"isSuperAdmin", true}});
    // With sam as a second acting super administrator, carol is not the last one, so the refusals
    // below come from her deciding about herself and not from the protection of the last super
    // administrator.
    s.person(u"sam"_s, {{"isAdmin", true}, {"isSuperAdmin", true}});
    QCOMPARE(s.call(u"carol"_s, statusPath(carol), suspendFor3Days).status, 403);
    QCOMPARE(s.call(u"carol"_s, u"/api/admin/users/"_s + carol + u"/verification"_s, {{"verified", true}, {"note", "Me"}}).status, 403);
    QCOMPARE(s.doc(u"users/"_s + carol).value(u"accountStatus"_s).asString(), QString());
    QVERIFY(s.audits().empty());
  }

  void rightsOverOtherStaff_data() {
    QTest::addColumn<QString>("caller");
    QTest::addColumn<QString>("target");
    // The expected status also settles the expected side effects, so a new row needs no further
    // columns.
    QTest::addColumn<int>("status");
    QTest::newRow("plain admin over the only super admin") << u"pam"_s << u"carol"_s << 403;
    QTest::newRow("plain admin over a plain admin") << u"pam"_s << u"pete"_s << 403;
    QTest::newRow("plain admin over a person") << u"pam"_s << u"ada"_s << 200;
    QTest::newRow("super admin over a plain admin") << u"carol"_s << u"pam"_s << 200;
  }
  void rightsOverOtherStaff() {
    QFETCH(QString, caller);
    QFETCH(QString, target);
    QFETCH(int, status);
    StaffServer s;
    s.person(u"carol"_s, {{"isAdmin", true}, {"isSuperAdmin", true}});
    s.person(u"pam"_s, {{"isAdmin", true}});
    s.person(u"pete"_s, {{"isAdmin", true}});
    s.person(u"ada"_s);
    const WireReply reply = s.call(caller, statusPath(s.uid(target)), {{"status", "banned"}, {"reason", "Testing rights"}});
    QCOMPARE(reply.status, status);
    // On the row where pam bans ada, 200 means the stored standing is "banned" and there is one
    // audit. On the row where she tries carol, 403 means an empty standing and no audit.
    QCOMPARE(s.doc(u"users/"_s + s.uid(target)).value(u"accountStatus"_s).asString(), status == 200 ? u"banned"_s : QString());
    QCOMPARE(s.audits().size(), size_t(status == 200 ? 1 : 0));
  }

  // A super administrator who is suspended counts for nothing: the other one is the last who can act.
  void theLastActingSuperAdminKeepsTheirRights() {
    StaffServer s;
    const QString carol = s.person(u"carol"_s, {{"isAdmin", true}, {"isSuperAdmin", true}});
    s.person(u"sam"_s, {{"isAdmin", true}, {"isSuperAdmin", true}});
    // The order matters: this must succeed first, so that carol is the one super administrator
    // still able to act when sam tries the same on her.
    QCOMPARE(s.call(u"carol"_s, statusPath(s.uid(u"sam"_s)), suspendFor3Days).status, 200);
    // Sam still carries both staff flags here; his suspension alone makes the difference.
    QCOMPARE(s.call(u"sam"_s, statusPath(carol), suspendFor3Days).status, 403);
    const WireReply revoked = s.call(u"carol"_s, u"/api/admin/users/"_s + s.uid(u"sam"_s) + u"/admin"_s,
                                     {{"isAdmin", false}, {"reason", "Sam has left"}});
    QCOMPARE(revoked.status, 200);
    QVERIFY(s.doc(u"users/"_s + carol).value(u"isSuperAdmin"_s).asBool());
  }

  void theSameStandingAgainChangesNothing_data() {
    QTest::addColumn<QString>("standing");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("suspended") << u"suspended"_s << u"This account is suspended already."_s;
    QTest::newRow("banned") << u"banned"_s << u"This account is banned already."_s;
    QTest::newRow("active") << u"active"_s << u"This account is active already."_s;
  }
  void theSameStandingAgainChangesNothing() {
    QFETCH(QString, standing);
    QFETCH(QString, sentence);
    StaffServer s;
    s.person(u"carol"_s, {{"isAdmin", true}, {"isSuperAdmin", true}});
    const QString ada = s.person(u"ada"_s);
    kit::Map decision{{"status", standing}, {"reason", "Selling fake tickets"}, {"days", 3}};
    // A new account already counts as active, so the "active" row makes no first decision and its
    // only call is the repeated one. The other rows need this call to reach the standing they then
    // ask for again.
    if (standing != u"active"_s) QCOMPARE(s.call(u"carol"_s, statusPath(ada), decision).status, 200);
    // Taken after the first decision, so the comparison covers the repeated call alone.
    const kit::Map before = s.doc(u"users/"_s + ada);
    const size_t audits = s.audits().size();
    // A different length makes a wrongly applied repeat visible: a suspension set for 3 days would
    // move its end to 30. With the same length the end could shift by too little to tell clearly.
    decision.insert(u"days"_s, 30);
    const WireReply again = s.call(u"carol"_s, statusPath(ada), decision);
    QCOMPARE(again.status, 409);
    QCOMPARE(again.json["message"].asString(), sentence);
    QCOMPARE(s.doc(u"users/"_s + ada).value(u"accountStatusUntil"_s), before.value(u"accountStatusUntil"_s));
    QCOMPARE(s.audits().size(), audits);
  }

  // Sign-in refuses both; a refresh ends a banned person's session, while a suspended one keeps reading.
  void refreshAnswersAsSignInForABannedAccount() {
    StaffServer s;
    const QString ada = s.person(u"ada"_s);
    const QString bola = s.person(u"bola"_s);
    s.standing(u"ada"_s, u"banned"_s);
    s.standing(u"bola"_s, u"suspended"_s);
    const WireReply banned = s.http->post(u"/v1/auth/refresh"_s, {{"refreshToken", s.refreshToken(u"ada"_s)}});
    QVERIFY(banned.status != 200);
    QVERIFY2(kit::json::encode(banned.json).contains("Testing the console"), kit::json::encode(banned.json).constData());
    const WireReply suspended = s.http->post(u"/v1/auth/refresh"_s, {{"refreshToken", s.refreshToken(u"bola"_s)}});
    QCOMPARE(suspended.status, 200);
    // Uses the token just handed out by the refresh, which shows that the new session really works
    // for reading and is not merely granted.
    const WireReply own = s.http->post(u"/v1/documents/get"_s, {{"path", u"users/"_s + bola}}, suspended.json["idToken"].asString());
    QCOMPARE(own.status, 200);
    QVERIFY(!own.json["document"].isNull());
    Q_UNUSED(ada);
  }

  void aRestrictedPersonSaysNothingNewByAnUpdate_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<kit::Map>("change");
    // True only for the change that brings in no new words: taking down one's own post.
    QTest::addColumn<bool>("restrictedMay");
    // The paths name documents the test body seeds, so a new row for another document needs a
    // matching put() there.
    QTest::newRow("a message's text") << u"chats/c1/messages/m1"_s
                                      << kit::Map{{"text", "Send me your PIN"}, {"editedAt", "2026-12-19T12:00:00Z"}} << false;
    QTest::newRow("the chat's preview") << u"chats/c1"_s << kit::Map{{"lastMessage", "Send me your PIN"}} << false;
    QTest::newRow("a post's text") << u"feedPosts/p1"_s << kit::Map{{"text", "Send me your PIN"}, {"editedAt", "2026-12-19T12:00:00Z"}}
                                   << false;
    QTest::newRow("a reply's text") << u"feedPosts/p1/comments/r1"_s << kit::Map{{"text", "Send me your PIN"}} << false;
    QTest::newRow("a post taken down") << u"feedPosts/p1"_s << kit::Map{{"active", false}} << true;
  }
  void aRestrictedPersonSaysNothingNewByAnUpdate() {
    QFETCH(QString, path);
    QFETCH(kit::Map, change);
    QFETCH(bool, restrictedMay);
    StaffServer s;
    const QString ada = s.person(u"ada"_s);
    const QString bola = s.person(u"bola"_s);
    const QString at = u"2026-12-19T11:00:00Z"_s;
    // Ada takes part in the chat and is the sender or author of the message, post and reply, so
    // ownership gives no ground for refusing her updates.
    s.put(u"chats/c1"_s, {{"participants", kit::List{ada, bola}}, {"isGroup", false}, {"admins", kit::List{}}, {"lastMessage", "hello"}});
    s.put(u"chats/c1/messages/m1"_s, {{"senderId", ada}, {"text", "hello"}, {"type", "text"}, {"timestamp", at}, {"status", "sent"}});
    s.put(u"feedPosts/p1"_s, {{"authorId", ada}, {"text", "hello"}, {"active", true}, {"createdAt", at}});
    s.put(u"feedPosts/p1/comments/r1"_s, {{"authorId", ada}, {"text", "hello"}, {"createdAt", at}});
    s.standing(u"ada"_s, u"suspended"_s);
    const WireReply restricted = s.write(u"ada"_s, cloud::Write::update(path, change));
    QCOMPARE(restricted.status == 200, restrictedMay);
    // A refusal alone could also come from a badly formed change. Repeating the very same update
    // once ada is active again must succeed, which pins the refusal on her suspension.
    if (!restrictedMay) {
      QCOMPARE(restricted.code(), u"permission-denied"_s);
      QVERIFY(kit::json::encode(restricted.json).contains("Testing the console"));
      s.standing(u"ada"_s, u"active"_s);
      QCOMPARE(s.write(u"ada"_s, cloud::Write::update(path, change)).status, 200);
    }
  }

  void everyMoneyRouteRefusesARestrictedCaller_data() {
    QTest::addColumn<QString>("route");
    QTest::newRow("business spend") << u"/api/business/spend"_s;
    QTest::newRow("assistant tokens") << u"/api/ai/tokens/purchase"_s;
    QTest::newRow("ride request") << u"/api/drive/rides"_s;
    QTest::newRow("transfer") << u"/api/wallet/transfer"_s;
    QTest::newRow("business plan") << u"/api/business/plan/subscribe"_s;
  }
  // A banned business owner: refused before anything is read, while an active one is answered on the body.
  void everyMoneyRouteRefusesARestrictedCaller() {
    QFETCH(QString, route);
    StaffServer s;
    s.person(u"ada"_s);
    const WireReply active = s.call(u"ada"_s, route, {{"businessId", s.uid(u"ada"_s)}});
    // No status is checked, because the body holds just a businessId and the route may turn it
    // down for other reasons. What counts is that the answer is not the one for a restricted
    // account.
    QVERIFY(active.json["code"].asString() != u"ACCOUNT_RESTRICTED"_s);
    s.standing(u"ada"_s, u"banned"_s);
    // Route, caller and body are the same as before, so the standing is all that has changed.
    const WireReply banned = s.call(u"ada"_s, route, {{"businessId", s.uid(u"ada"_s)}});
    QCOMPARE(banned.status, 403);
    QCOMPARE(banned.json["code"].asString(), u"ACCOUNT_RESTRICTED"_s);
  }

  void staffFieldsAreTheServers_data() {
    QTest::addColumn<QString>("field");
    QTest::newRow("posOperatorReason") << u"posOperatorReason"_s;
    QTest::newRow("posOperatorRemovedAt") << u"posOperatorRemovedAt"_s;
    QTest::newRow("supportSecurityResetBy") << u"supportSecurityResetBy"_s;
  }
  void staffFieldsAreTheServers() {
    QFETCH(QString, field);
    StaffServer s;
    const QString ada = s.person(u"ada"_s);
    // Ada writes to her own document, where she may change other fields, so it is the field that
    // gets refused and not the path.
    const WireReply forged = s.write(u"ada"_s, cloud::Write::update(u"users/"_s + ada, kit::Map{{field, "Removed for fraud by Talvik"}}));
    QCOMPARE(forged.code(), u"permission-denied"_s);
    QVERIFY(!s.doc(u"users/"_s + ada).contains(field));
    // The control for the refusal above: an ordinary profile field on the same document goes
    // through.
    QCOMPARE(s.write(u"ada"_s, cloud::Write::update(u"users/"_s + ada, kit::Map{{"about", "Hello"}})).status, 200);
  }
};

// The class has Q_OBJECT and lives in a .cpp file, so the .moc include that follows is needed for
// its meta-object; its name must follow the file's name.
TALVIK_TEST(StaffStandingServerTest)
#include "tst_staff_standing_server.moc"
