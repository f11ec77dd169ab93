// The team of a business as the server keeps it: who may invite, change and remove, seats at the
// invitation and at the answer, and the role other business routes read.
#include <QTest>

#include "kit/json.h"

#include "cloud/local/api/common/business_roster.h"
#include "kit/clock.h"
#include "support/test_main.h"
#include "support/wait.h"
#include "team_bed.h"

using teamtest::TeamBed;
namespace business = cloud::local::business;

// Each slot builds its own TeamBed, so rosters and plans do not carry over. Where a member is only
// a precondition, the entry is put straight into the store, which needs no plan or free seat; the
// invitation and seat tests go through the routes instead.
class BusinessTeamRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  // A person is found by the number typed in either form, through their public card only; nobody hidden
  // from search, and nobody for someone outside the team.
  void aPersonIsFoundByTheirVerifiedPhone_data() {
    // The three forms that match all stand for +2348031234567: spaces are ignored, a leading 0
    // stands for 234, and the plus may be missing. The other two rows lack the last digit or
    // change it, so a match on part of the number would fail here.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("found");
    QTest::newRow("local form") << "0803 123 4567" << true;
    QTest::newRow("international form") << "+234 803 123 4567" << true;
    QTest::newRow("without the plus") << "2348031234567" << true;
    QTest::newRow("a number cut short") << "0803123456" << false;
    QTest::newRow("another number") << "08031234568" << false;
  }
  void aPersonIsFoundByTheirVerifiedPhone() {
    QFETCH(QString, typed);
    QFETCH(bool, found);
    TeamBed t;
    t.put("users/" + t.bola, {{"phoneVerified", true}, {"phoneVerifiedNumber", "+2348031234567"}});
    // Work queued by the profile write is run to its end before the search, so the result does not
    // depend on timing.
    talvik::test::runQueuedWork();
    const auto r = t.post(t.ada, "/api/business/team/find-by-phone", {{"phone", typed}});
    QCOMPARE(r.status, 200);
    const kit::Value person = TeamBed::body(r).value("data").asMap().value("person");
    // Finding nobody is not an error: the answer is still 200, only without a person in it.
    QCOMPARE(person.isMap(), found);
    if (!found) return;
    QCOMPARE(person.asMap().value("uid").asString(), t.bola);
    QCOMPARE(person.asMap().value("displayName").asString(), QStringLiteral("Bola O."));
    // These ten digits are common to the local and the international form, so the check catches
    // the number leaking in either one, in whatever field it might appear.
    QVERIFY(!kit::json::encode(person).contains("8031234567"));
  }
  void aPhoneSearchKeepsTheHiddenAndTheOutsidersOut() {
    TeamBed t;
    t.put("users/" + t.bola, {{"phoneVerified", true}, {"phoneVerifiedNumber", "+2348031234567"}});
    // Carl's number is verified like Bola's; the discoverable flag is the one setting that keeps
    // him out of the result.
    t.put("users/" + t.carl, {{"phoneVerified", true}, {"phoneVerifiedNumber", "+2348035550101"}, {"privacyDiscoverable", false}});
    talvik::test::runQueuedWork();
    // Dayo names Ada's business without being on its roster, so the search is refused as a whole.
    // Below, the same caller succeeds once an active staff entry exists.
    QCOMPARE(t.post(t.dayo, "/api/business/team/find-by-phone", {{"businessId", t.ada}, {"phone", "08031234567"}}).status, 403);
    const auto hidden = t.post(t.ada, "/api/business/team/find-by-phone", {{"phone", "08035550101"}});
    // A hidden person comes back as null in a normal answer, and the searcher is not told that
    // someone was left out.
    QVERIFY(TeamBed::body(hidden).value("data").asMap().value("person").isNull());
    // A member of the team looks for a customer to write to.
    t.put("businessMembers/" + t.ada + "/roster/" + t.dayo, {{"uid", t.dayo}, {"role", "staff"}, {"status", "active"}});
    const auto byStaff = t.post(t.dayo, "/api/business/team/find-by-phone", {{"businessId", t.ada}, {"phone", "+2348031234567"}});
    QCOMPARE(TeamBed::body(byStaff).value("data").asMap().value("person").asMap().value("uid").asString(), t.bola);
  }

  void anInvitationBecomesAMemberWhenAccepted() {
    TeamBed t;
    // Three seats cover Ada and Bola and leave one free, which the later invitation to Carl needs.
    t.giveSeats(3);
    QCOMPARE(t.invite(t.bola, "manager").status, 200);
    const kit::Map entry = t.stored("businessMembers/" + t.ada + "/roster/" + t.bola);
    QCOMPARE(entry.value("status").asString(), QStringLiteral("invited"));
    // The entry carries the names of the business, the inviter and the invitee, taken from their
    // profiles, so an invitation can be shown from this one document.
    QCOMPARE(entry.value("businessName").asString(), QStringLiteral("Ada Foods"));
    QCOMPARE(entry.value("invitedByName").asString(), QStringLiteral("Ada O."));
    QCOMPARE(entry.value("displayName").asString(), QStringLiteral("Bola O."));
    QCOMPARE(t.statusOf(t.ada), QStringLiteral("active"));  // the owner's own entry
    // Invited is not yet a member: no role for the other business routes.
    const auto roleNow = [&](const QString &uid) { return business::roleOf(t.bed.cloud().store(), t.ada, uid); };
    // The stored role is already manager at this point; it is the status that withholds it.
    QVERIFY(!roleNow(t.bola));

    // Only the invitee answers for themselves.
    QCOMPARE(t.respond(t.carl, true).status, 404);
    const auto accepted = t.respond(t.bola, true);
    QCOMPARE(accepted.status, 200);
    QCOMPARE(t.statusOf(t.bola), QStringLiteral("active"));
    QCOMPARE(roleNow(t.bola), std::optional(business::TeamRole::Manager));
    QCOMPARE(roleNow(t.ada), std::optional(business::TeamRole::Owner));
    // Only an open invitation can be answered, so a second yes finds nothing and gets 404, the
    // same as someone who was not invited.
    QCOMPARE(t.respond(t.bola, true).status, 404);  // answered already

    // The public page lists who runs the business, owner first.
    const kit::List members = t.stored("businessProfiles/" + t.ada + "/public/team").value("members").asList();
    // Ada and Bola only. The order is checked as well, because the owner has to come first.
    QCOMPARE(members.size(), size_t(2));
    QCOMPARE(members[0].asMap().value("uid").asString(), t.ada);
    QCOMPARE(members[1].asMap().value("role").asString(), QStringLiteral("manager"));

    // A declined invitation is closed and takes no seat.
    QCOMPARE(t.invite(t.carl, "staff").status, 200);
    QCOMPARE(t.respond(t.carl, false).status, 200);
    // Declining does not delete the entry; it stays on the roster with the same status that a
    // removed member has.
    QCOMPARE(t.statusOf(t.carl), QStringLiteral("removed"));
  }

  void invitationsTheServerRefuses_data() {
    QTest::addColumn<QString>("case_");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("owner role") << "owner" << 400 << "A business has one owner.";
    QTest::newRow("unknown role") << "admin" << 400 << "Choose a role: manager or staff.";
    QTest::newRow("a manager naming the business") << "as manager" << 403 << "Only the business owner can invite people.";
    QTest::newRow("someone without a business") << "no business" << 409 << "Set up your business before you invite people.";
    QTest::newRow("a path for an id") << "path" << 400 << "We could not find that person.";
    QTest::newRow("nobody with that id") << "nobody" << 404 << "We could not find that person.";
    QTest::newRow("oneself") << "self" << 400 << "You already own this business.";
    QTest::newRow("a member already") << "member" << 409 << "This person is already on your team.";
  }
  void invitationsTheServerRefuses() {
    QFETCH(QString, case_);
    TeamBed t;
    // With five seats there is room for Carl, so no row can be refused for want of a seat instead
    // of the reason it names.
    t.giveSeats(5);
    // Bola's entry serves two rows: as a manager who tries to invite, and as a person who is
    // already on the team.
    t.put("businessMembers/" + t.ada + "/roster/" + t.bola, {{"uid", t.bola}, {"role", "manager"}, {"status", "active"}});
    cloud::local::Response r;
    // For these two rows the case name is itself the role sent in the request.
    if (case_ == "owner" || case_ == "admin") r = t.invite(t.carl, case_);
    if (case_ == "as manager")
      r = t.post(t.bola, "/api/business/team/invite", {{"businessId", t.ada}, {"uid", t.carl}, {"role", "staff"}});
    // Dayo has a profile but no business page, and the request names no business, so the route has
    // nothing to invite into.
    if (case_ == "no business") r = t.invite(t.carl, "staff", t.dayo);
    if (case_ == "path") r = t.invite("../" + t.carl, "staff");
    if (case_ == "nobody") r = t.invite("noSuchPerson", "staff");
    if (case_ == "self") r = t.invite(t.ada, "staff");
    if (case_ == "member") r = t.invite(t.bola, "staff");
    QTEST(r.status, "status");
    QTEST(TeamBed::message(r), "message");
    // Carl is the invitee or the target of a malformed id in several rows, and a refusal must
    // leave no entry behind for him.
    QVERIFY(!t.exists("businessMembers/" + t.ada + "/roster/" + t.carl));
    QCOMPARE(t.post({}, "/api/business/team/invite", {{"uid", t.carl}, {"role", "staff"}}).status, 401);
  }

  // Seats are checked when the owner invites and again when the invitee accepts.
  void seatsAtTheInvitationAndAtTheAnswer() {
    TeamBed t;
    // The free plan: the owner's seat only.
    auto r = t.invite(t.bola, "staff");
    // No plan has been stored yet, and Ada fills the single seat herself. The code lets a client
    // tell this 409 from others, such as the one for a person already on the team.
    QCOMPARE(r.status, 409);
    QCOMPARE(TeamBed::body(r).value("code").asString(), QStringLiteral("NO_SEAT"));
    // An ended plan is the free plan again.
    t.giveSeats(5, kit::isoUtc(kit::Clock::nowUtc().addDays(-1)));
    // The stored plan still says five seats, but its end was yesterday, so the seats no longer
    // count.
    QCOMPARE(t.invite(t.bola, "staff").status, 409);

    // Two seats: Ada holds one, which leaves one for the team.
    t.giveSeats(2, kit::isoUtc(kit::Clock::nowUtc().addDays(30)));
    QCOMPARE(t.invite(t.bola, "staff").status, 200);
    QCOMPARE(t.invite(t.carl, "manager").status, 200);  // invitations hold no seat
    // Bola takes the second seat, so 2 of 2 are now in use and Carl's answer below has to fail,
    // although his invitation was accepted by the route when a seat was free.
    QCOMPARE(t.respond(t.bola, true).status, 200);
    r = t.respond(t.carl, true);
    QCOMPARE(r.status, 409);
    QCOMPARE(TeamBed::body(r).value("code").asString(), QStringLiteral("NO_SEAT"));
    // The refused answer must not use up the invitation, as the last line of this test accepts it
    // again.
    QCOMPARE(t.statusOf(t.carl), QStringLiteral("invited"));  // can still join once a seat is free
    // With every seat taken, a new invitation is refused at once.
    QCOMPARE(t.invite(t.dayo, "staff").status, 409);

    // A member leaving frees the seat.
    QCOMPARE(t.post(t.bola, "/api/business/team/remove", {{"businessId", t.ada}, {"uid", t.bola}}).status, 200);
    // Bola's leaving brings the count back to 1 of 2, so the same answer that got 409 above now
    // succeeds.
    QCOMPARE(t.respond(t.carl, true).status, 200);
  }

  void rolesAndWithdrawRights() {
    TeamBed t;
    t.giveSeats(5);
    t.put("businessMembers/" + t.ada + "/roster/" + t.bola, {{"uid", t.bola}, {"role", "staff"}, {"status", "active"}});
    const QString bolaPath = "businessMembers/" + t.ada + "/roster/" + t.bola;
    // Sends the change as Ada unless another caller is named.
    const auto change = [&](const kit::Map &body, const QString &who = {}) {
      return t.post(who.isEmpty() ? t.ada : who, "/api/business/team/role", body);
    };
    // A staff member never holds the withdraw right, whatever the request says.
    QCOMPARE(change({{"uid", t.bola}, {"role", "staff"}, {"canWithdraw", true}}).status, 200);
    // The request is answered with 200 and the flag is dropped, so a caller has to read the stored
    // entry to know which rights were given.
    QCOMPARE(t.stored(bolaPath).value("canWithdraw").asBool(), false);
    QCOMPARE(change({{"uid", t.bola}, {"role", "manager"}, {"canWithdraw", true}, {"dailyLimitKobo", qint64(5000000)}}).status, 200);
    QCOMPARE(t.stored(bolaPath).value("canWithdraw").asBool(), true);
    // 5,000,000 kobo is ₦50,000 a day.
    QCOMPARE(t.stored(bolaPath).value("dailyLimitKobo").asInt(), 5000000);
    // Only the manager's right comes from the owner; a return to staff takes it away.
    QCOMPARE(change({{"uid", t.bola}, {"role", "staff"}}).status, 200);
    // The request did not mention canWithdraw at all, so the right is cleared by the role change
    // itself.
    QCOMPARE(t.stored(bolaPath).value("canWithdraw").asBool(), false);

    // Ownership cannot be handed over as a role.
    QCOMPARE(change({{"uid", t.bola}, {"role", "owner"}}).status, 400);
    // A limit is a whole number of kobo; a fraction is refused and not rounded.
    QCOMPARE(change({{"uid", t.bola}, {"role", "manager"}, {"dailyLimitKobo", 12.5}}).status, 400);
    // The text "true" is not taken for a boolean, so a badly typed request cannot grant the right.
    QCOMPARE(change({{"uid", t.bola}, {"role", "manager"}, {"canWithdraw", "true"}}).status, 400);
    QCOMPARE(change({{"uid", t.carl}, {"role", "manager"}}).status, 404);  // not on the team
    // A member's calls change their own (empty) business, never the one they help run.
    QCOMPARE(change({{"uid", t.bola}, {"role", "manager"}}, t.bola).status, 400);
    // Here Bola names Ada's business outright and is told that it is not hers to change.
    QCOMPARE(change({{"uid", t.carl}, {"role", "manager"}, {"businessId", t.ada}}, t.bola).status, 403);
    // After all the refused changes the role is still the one from the last successful call.
    QCOMPARE(t.stored(bolaPath).value("role").asString(), QStringLiteral("staff"));
  }

  void whoMayRemoveWhom() {
    TeamBed t;
    // Both are managers, so the first refusal below shows that even the higher of the two roles
    // gives no power over a colleague.
    for (const QString &uid : {t.bola, t.carl})
      t.put("businessMembers/" + t.ada + "/roster/" + uid, {{"uid", uid}, {"role", "manager"}, {"status", "active"}});
    const auto remove = [&](const QString &who, const QString &uid, const QString &business) {
      return t.post(who, "/api/business/team/remove", {{"businessId", business}, {"uid", uid}}).status;
    };
    QCOMPARE(remove(t.bola, t.carl, t.ada), 403);  // a manager removes nobody else
    QCOMPARE(remove(t.ada, t.ada, t.ada), 400);    // the owner cannot leave
    // A slash in an id would add a segment to the document path built from it.
    QCOMPARE(remove(t.ada, t.bola, "a/b"), 400);   // malformed ids are refused
    // Dayo has no entry at all, while the 404 further down is for someone whose entry is already
    // closed.
    QCOMPARE(remove(t.ada, t.dayo, t.ada), 404);
    QCOMPARE(remove(t.ada, t.bola, t.ada), 200);
    QCOMPARE(t.statusOf(t.bola), QStringLiteral("removed"));
    // The same call that was refused between colleagues is allowed when the caller and the person
    // removed are the same.
    QCOMPARE(remove(t.carl, t.carl, t.ada), 200);  // leaving
    QCOMPARE(remove(t.carl, t.carl, t.ada), 404);
    QVERIFY(!business::roleOf(t.bed.cloud().store(), t.ada, t.carl));
  }

  // The roster is the server's: members read their own entry, the team reads the team, nobody writes.
  void theRosterIsReadByTheTeamAndWrittenByNobody() {
    TeamBed t;
    t.put("businessMembers/" + t.ada + "/roster/" + t.bola, {{"uid", t.bola}, {"role", "staff"}, {"status", "active"}});
    // Carl is only invited, which places him between the team and an outsider: he may read his own
    // entry but no one else's.
    t.put("businessMembers/" + t.ada + "/roster/" + t.carl, {{"uid", t.carl}, {"role", "staff"}, {"status", "invited"}});
    t.giveSeats(3);
    const QString roster = "businessMembers/" + t.ada + "/roster";
    // The bed's default client is Ada's, as she is the account signed in.
    auto &ada = t.bed.firestore();
    auto &bola = t.bed.client("bola").firestore();
    auto &carl = t.bed.client("carl").firestore();
    auto &dayo = t.bed.client("dayo").firestore();
    QCOMPARE(t.attempt(ada.collection(roster).get()), QStringLiteral("no error"));
    QCOMPARE(t.attempt(bola.collection(roster).get()), QStringLiteral("no error"));
    QCOMPARE(t.attempt(carl.doc(roster + "/" + t.carl).get()), QStringLiteral("no error"));
    QCOMPARE(t.attempt(carl.doc(roster + "/" + t.bola).get()), QStringLiteral("permission-denied"));
    // The list is not refused but comes back empty, so the test has to look at its size; attempt
    // would report "no error" here.
    QCOMPARE(kit::test::await(dayo.collection(roster).get()).size(), 0);  // an outsider's list holds nothing
    // Bola and Carl, the invited one included. Ada has no entry of her own because the roster was
    // put in place directly and not through an invitation.
    QCOMPARE(kit::test::await(bola.collection(roster).get()).size(), 2);
    QCOMPARE(t.attempt(bola.doc("businessPlans/" + t.ada).get()), QStringLiteral("no error"));
    QCOMPARE(t.attempt(dayo.doc("businessPlans/" + t.ada).get()), QStringLiteral("permission-denied"));
    // Even the owner may not read the document above the roster; access is given to the entries
    // beneath it.
    QCOMPARE(t.attempt(ada.doc("businessMembers/" + t.ada).get()), QStringLiteral("permission-denied"));
    // If this were allowed, an owner could add members past the seat check.
    QCOMPARE(t.attempt(ada.doc(roster + "/" + t.dayo).set({{"uid", t.dayo}, {"role", "manager"}, {"status", "active"}})),
             QStringLiteral("permission-denied"));
    // An invitee could otherwise accept by writing the status, again without a seat being checked.
    // The merge touches that one field, so it is refused even as the smallest change.
    QCOMPARE(t.attempt(carl.doc(roster + "/" + t.carl).set({{"status", "active"}}, cloud::SetOptions::mergeAll())),
             QStringLiteral("permission-denied"));
    QCOMPARE(t.attempt(ada.doc("businessPlans/" + t.ada).set({{"seats", 99}})), QStringLiteral("permission-denied"));
  }

  // What other business routes ask: the role of a uid, never more than the entry says.
  void theRoleARouteReads_data() {
    QTest::addColumn<kit::Map>("entry");
    // The enum travels as an int, because -1 can then stand for no role.
    QTest::addColumn<int>("role");  // -1: none
    QTest::newRow("active manager") << kit::Map{{"role", "manager"}, {"status", "active"}} << int(business::TeamRole::Manager);
    // Role and status are both matched without regard to case.
    QTest::newRow("status in capitals") << kit::Map{{"role", "Manager"}, {"status", "ACTIVE"}} << int(business::TeamRole::Manager);
    QTest::newRow("invited manager") << kit::Map{{"role", "manager"}, {"status", "invited"}} << -1;
    QTest::newRow("removed") << kit::Map{{"role", "staff"}, {"status", "removed"}} << -1;
    // A missing status counts as not active, so an incomplete entry gives no rights.
    QTest::newRow("no status") << kit::Map{{"role", "manager"}} << -1;
    // A roster entry cannot make an owner. This claim and the unknown role below both fall back to
    // staff, the lower role, so a bad value does not raise anyone's rights.
    QTest::newRow("an entry claiming owner") << kit::Map{{"role", "owner"}, {"status", "active"}} << int(business::TeamRole::Staff);
    QTest::newRow("unknown role") << kit::Map{{"role", "boss"}, {"status", "active"}} << int(business::TeamRole::Staff);
  }
  void theRoleARouteReads() {
    QFETCH(kit::Map, entry);
    QFETCH(int, role);
    TeamBed t;
    // The entries carry no uid field; the person is known from the document's path alone.
    t.put("businessMembers/" + t.ada + "/roster/" + t.bola, entry);
    // The role is read once inside a transaction and once directly from the store, and both must
    // agree, or a route's answer would depend on which of the two it uses.
    const auto read = cloud::local::runServerTransaction(t.bed.cloud().store(), [&](cloud::local::ServerTransaction &tx) {
      return business::roleIn(tx, t.ada, t.bola);
    });
    QCOMPARE(read ? int(*read) : -1, role);
    QCOMPARE(business::roleOf(t.bed.cloud().store(), t.ada, t.bola) == read, true);
    // A business id with a slash in it yields no role, even though Bola may hold one in the
    // business whose id it begins with.
    QVERIFY(!business::roleOf(t.bed.cloud().store(), t.ada + "/x", t.bola));
  }
};

TALVIK_TEST(BusinessTeamRoutesTest)
#include "tst_business_team_routes.moc"
