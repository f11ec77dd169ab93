// Staff decisions over the network: each goes through its audited route, once; a decision that changes
// nothing is refused and writes nothing; nobody decides about their own money or business.
#include <QTest>

#include "staff_server.h"
#include "support/kit_metatypes.h"
#include "support/test_main.h"

using talvik::test::StaffServer;
using talvik::test::WireReply;
using namespace Qt::StringLiterals;

namespace {

// Carol, a super administrator; Pam, an administrator; Ada, who is neither.
void staffAndAda(StaffServer &s) {
  // The flags go into the profile at users/{uid}, written with server rights after the sign-up.
  // The names given here are the keys for s.uid() and s.call() later.
  s.person(u"carol"_s, {{"isAdmin", true}, {"isSuperAdmin", true}});
  s.person(u"pam"_s, {{"isAdmin", true}});
  s.person(u"ada"_s);
}

}  // namespace

// Each test starts a StaffServer of its own on a new temporary folder, so exact counts of audit
// records hold. The uids exist only after sign-up inside the test body, so the data rows carry
// placeholders such as {ada} and the test functions put the real uids in.
class StaffDecisionsServerTest : public QObject {
  Q_OBJECT

 private slots:
  void aPoolWithdrawalIsAudited() {
    StaffServer s;
    staffAndAda(s);
    // Funds the pool well above the withdrawal: 5,000,000 kobo against 1,250,000. The stored
    // document is called kesu_pool, while the request and the audit record say kesuPool.
    s.put(u"ledgerAccounts/kesu_pool"_s, {{"balanceKobo", 5'000'000}});
    const WireReply sent = s.call(u"carol"_s, u"/api/admin/pool/withdraw/request"_s,
                                  {{"accountId", "kesuPool"}, {"amount", 12500}, {"bankCode", "044"}, {"accountNumber", "0123456789"},
                                   {"idempotencyKey", "pool-withdrawal-0001"}});
    QCOMPARE(sent.status, 200);
    const auto audits = s.audits(u"pool_withdrawal"_s);
    QCOMPARE(audits.size(), size_t(1));
    const kit::Map &a = audits.front().data;
    QCOMPARE(a.value(u"adminId"_s).asString(), s.uid(u"carol"_s));
    QCOMPARE(a.value(u"targetId"_s).asString(), u"kesuPool"_s);
    const kit::Map meta = a.value(u"metadata"_s).asMap();
    // The request gives the amount in naira and the record keeps kobo, 100 to the naira: 12500
    // becomes 1,250,000.
    QCOMPARE(meta.value(u"amountKobo"_s).asInt(), qint64(1'250'000));
    // The request holds only the bank's code, so the name has to come from the server.
    QCOMPARE(meta.value(u"bankName"_s).asString(), u"Access Bank"_s);
    // Only the tail of 0123456789 may reach the audit record, enough to recognise the account.
    QCOMPARE(meta.value(u"accountLastFour"_s).asString(), u"6789"_s);
    QCOMPARE(meta.value(u"reference"_s).asString(), sent.json["reference"].asString());
    // The full account number stays on the withdrawal alone.
    QVERIFY(!kit::json::encode(kit::Value(a)).contains("0123456789"));
    // A retry under the same key is the first answer, with no second record.
    QCOMPARE(s.call(u"carol"_s, u"/api/admin/pool/withdraw/request"_s,
                    {{"accountId", "kesuPool"}, {"amount", 12500}, {"bankCode", "044"}, {"accountNumber", "0123456789"},
                     {"idempotencyKey", "pool-withdrawal-0001"}})
                 .json["reference"],
             sent.json["reference"]);
    QCOMPARE(s.audits(u"pool_withdrawal"_s).size(), size_t(1));
  }

  // The decision on a request for the check mark is the verification route's, never a client write.
  void noClientWritesAVerificationDecision() {
    StaffServer s;
    staffAndAda(s);
    const QString ada = s.uid(u"ada"_s);
    const QString path = u"verificationRequests/"_s + ada;
    // The request is stored under the applicant's uid. put() writes with server rights, so it can
    // create a record here that the client write below may not change.
    s.put(path, {{"uid", ada}, {"status", "pending"}, {"submittedAt", "2026-12-19T10:00:00Z"}});
    // Sent with carol's token on purpose: even a super administrator is held to the rules for
    // client writes when using the document protocol.
    const WireReply direct = s.write(u"carol"_s, cloud::Write::update(path, kit::Map{{"status", "approved"},
                                                                                     {"decidedAt", "2026-12-19T11:00:00Z"},
                                                                                     {"decidedBy", s.uid(u"carol"_s)},
                                                                                     {"decisionNote", "Looks fine"}}));
    QCOMPARE(direct.code(), u"permission-denied"_s);
    // The refused write must also leave the stored request as it was, or the decision below would
    // not start from a pending one.
    QCOMPARE(s.doc(path).value(u"status"_s).asString(), u"pending"_s);

    const QString route = u"/api/admin/users/"_s + ada + u"/verification"_s;
    // One call has to change three places together: the request's status, the userVerified flag on
    // the profile and the audit log.
    QCOMPARE(s.call(u"carol"_s, route, {{"verified", true}, {"note", "Documents checked"}}).status, 200);
    QCOMPARE(s.doc(path).value(u"status"_s).asString(), u"approved"_s);
    QVERIFY(s.doc(u"users/"_s + ada).value(u"userVerified"_s).asBool());
    // The body does not say who decides, so the server has to take that from the token of the
    // caller.
    QCOMPARE(s.doc(path).value(u"decidedBy"_s).asString(), s.uid(u"carol"_s));
    QCOMPARE(s.audits(u"user_verified"_s).size(), size_t(1));
  }

  void aDecisionThatChangesNothingIsRefused_data() {
    QTest::addColumn<QString>("setUp");  // the route called once first, when the state needs it
    QTest::addColumn<kit::Map>("setUpBody");
    QTest::addColumn<QString>("route");
    QTest::addColumn<kit::Map>("body");
    const QString group = u"/api/admin/groups/g1"_s;
    // Nobody is verified after sign-up, so the first call makes the change and the same call again
    // is the one that must be refused.
    QTest::newRow("verify the verified") << u"/api/admin/users/{ada}/verification"_s << kit::Map{{"verified", true}, {"note", "Checked"}}
                                         << u"/api/admin/users/{ada}/verification"_s << kit::Map{{"verified", true}, {"note", "Checked"}};
    // No set-up is needed, since a person who has just signed up has nothing for the reset to turn
    // off.
    QTest::newRow("security reset with nothing on") << QString() << kit::Map{} << u"/api/admin/users/{ada}/security-reset"_s
                                                    << kit::Map{{"note", "Locked out"}};
    // The group rows lean on the chat that the test body writes: ada is in both admins and
    // callAllowed, bola is in neither, and the invite is off. A change to that chat can make a row
    // ask for a real change.
    QTest::newRow("a group admin already") << QString() << kit::Map{} << group << kit::Map{{"addAdmin", "{ada}"}, {"reason", "Runs it"}};
    QTest::newRow("a call right already held") << QString() << kit::Map{} << group
                                               << kit::Map{{"allowCalls", "{ada}"}, {"reason", "Hosts calls"}};
    QTest::newRow("calls stopped already") << QString() << kit::Map{} << group
                                           << kit::Map{{"disallowCalls", "{bola}"}, {"reason", "Too loud"}};
    QTest::newRow("the invite off already") << QString() << kit::Map{} << u"/api/admin/groups/g1/invite/disable"_s
                                            << kit::Map{{"note", "Spam joins"}};
    // The invite can be switched off through the group route as well as through its own disable
    // route, and both have to notice that it is off already.
    QTest::newRow("the invite switched off again") << QString() << kit::Map{} << group
                                                   << kit::Map{{"inviteEnabled", false}, {"reason", "Spam joins"}};
    // The set-up call picks the provider, so choosing the same one again changes nothing.
    QTest::newRow("the live payout provider") << u"/api/admin/payouts/provider"_s
                                              << kit::Map{{"provider", "flutterwave"}, {"reason", "Cheaper"}}
                                              << u"/api/admin/payouts/provider"_s
                                              << kit::Map{{"provider", "flutterwave"}, {"reason", "Cheaper"}};
  }
  void aDecisionThatChangesNothingIsRefused() {
    QFETCH(QString, setUp);
    QFETCH(kit::Map, setUpBody);
    QFETCH(QString, route);
    QFETCH(kit::Map, body);
    StaffServer s;
    staffAndAda(s);
    const QString ada = s.uid(u"ada"_s), bola = s.person(u"bola"_s);
    s.put(u"chats/g1"_s, {{"isGroup", true}, {"participants", kit::List{ada, bola}}, {"admins", kit::List{ada}},
                          {"callAllowed", kit::List{ada}}, {"groupName", "Readers"}, {"inviteEnabled", false}, {"inviteCode", "ABCD2345"}});
    // The invite's own record agrees with inviteEnabled in the chat, so both places say that it is
    // off.
    s.put(u"groupInvites/ABCD2345"_s, {{"chatId", "g1"}, {"active", false}});
    // Takes its text by value because replace() edits in place. Text without a placeholder comes
    // back as it was.
    const auto named = [&](QString text) { return text.replace(u"{ada}"_s, ada).replace(u"{bola}"_s, bola); };
    // Fills in placeholders in the top-level strings of `body` only. setUpBody is sent as it
    // stands, so a row must not put {ada} or {bola} there.
    for (auto &e : body)
      if (e.value.isString()) e.value = named(e.value.asString());
    // The set-up has to succeed, or the 409 below could not be put down to the repeated decision.
    if (!setUp.isEmpty()) QCOMPARE(s.call(u"carol"_s, named(setUp), setUpBody).status, 200);
    // Counted after the set-up call, which can add records of its own, so the test compares with
    // this moment and not with an empty log. The copies of the profile and the chat are taken here
    // for the same reason.
    const size_t audits = s.audits().size();
    const kit::Map user = s.doc(u"users/"_s + ada), chat = s.doc(u"chats/g1"_s);
    const WireReply again = s.call(u"carol"_s, named(route), body);
    // The refusal is a conflict with the present state, and it must carry a message for the person
    // who made the decision.
    QCOMPARE(again.status, 409);
    QVERIFY(!again.json["message"].asString().isEmpty());
    QCOMPARE(s.audits().size(), audits);
    QCOMPARE(s.doc(u"users/"_s + ada), user);
    QCOMPARE(s.doc(u"chats/g1"_s), chat);
  }

  void nobodyDecidesAboutTheirOwnMoney_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<kit::Map>("held");
    QTest::addColumn<QString>("route");
    // Both kinds of record start out waiting for a manual review, so that what is left to refuse
    // on is whose money it is.
    const kit::Map review{{"status", "under_review"}, {"needsManualReview", true}, {"amountKobo", 500000}, {"feeKobo", 5000}};
    kit::Map own = review, business = review;
    own.insert(u"uid"_s, u"{pam}"_s);
    business.insert(u"uid"_s, u"{ada}"_s);
    // A business goes by the uid of its owner, which is why uid and businessId are both ada here.
    business.insert(u"businessId"_s, u"{ada}"_s);
    QTest::newRow("own withdrawal") << u"walletWithdrawals/w1"_s << own << u"/api/admin/wallet/withdrawals/w1/resolve"_s;
    QTest::newRow("withdrawal of a business Pam manages") << u"walletWithdrawals/w1"_s << business
                                                          << u"/api/admin/wallet/withdrawals/w1/resolve"_s;
    QTest::newRow("own bill") << u"billPayments/b1"_s << own << u"/api/admin/bills/b1/resolve"_s;
  }
  void nobodyDecidesAboutTheirOwnMoney() {
    QFETCH(QString, path);
    QFETCH(kit::Map, held);
    QFETCH(QString, route);
    StaffServer s;
    staffAndAda(s);
    const QString ada = s.uid(u"ada"_s), pam = s.uid(u"pam"_s);
    // Makes pam an active manager of ada's business. It is written for every row, but only the
    // business row depends on it, since the other records name pam directly.
    s.put(u"businessMembers/"_s + ada + u"/roster/"_s + pam, {{"role", "manager"}, {"status", "active"}});
    for (auto &e : held)
      if (e.value.isString()) e.value = e.value.asString().replace(u"{pam}"_s, pam).replace(u"{ada}"_s, ada);
    s.put(path, held);
    const WireReply refused = s.call(u"pam"_s, route, {{"outcome", "confirmed_paid"}, {"note", "It went out"}});
    QCOMPARE(refused.status, 403);
    // The code is checked along with the status, so a 403 given for some other reason would not
    // pass.
    QCOMPARE(refused.json["code"].asString(), u"OWN_MONEY"_s);
    QCOMPARE(s.doc(path).value(u"status"_s).asString(), u"under_review"_s);
    // audits() without an action returns every record, so this covers any kind of trace the
    // refused attempt could leave.
    QVERIFY(s.audits().empty());
  }

  void nobodyDecidesAboutABusinessTheyManage_data() {
    QTest::addColumn<QString>("route");
    QTest::addColumn<kit::Map>("body");
    QTest::newRow("verification") << u"/api/admin/business/verification/review"_s
                                  << kit::Map{{"businessId", "{ada}"}, {"approve", true}, {"level", "bronze"}, {"note", "Checked"}};
    // This route has the business in its path, while the other two take it in the body. The test
    // therefore fills in the placeholder in both.
    QTest::newRow("profile review") << u"/api/admin/business/profiles/{ada}/review"_s << kit::Map{{"outcome", "verified"}, {"note", "Fine"}};
    QTest::newRow("plan") << u"/api/admin/business/plan"_s << kit::Map{{"businessId", "{ada}"}, {"plan", "gold"}, {"days", 30}};
  }
  void nobodyDecidesAboutABusinessTheyManage() {
    QFETCH(QString, route);
    QFETCH(kit::Map, body);
    StaffServer s;
    staffAndAda(s);
    const QString ada = s.uid(u"ada"_s), pam = s.uid(u"pam"_s);
    // The profile is waiting for review with its check pending, so that carol's decision at the
    // end has something to decide.
    s.put(u"businessProfiles/"_s + ada, {{"businessName", "Ada's Kitchen"}, {"status", "in_review"}, {"kycStatus", "pending"}});
    s.put(u"businessMembers/"_s + ada + u"/roster/"_s + pam, {{"role", "manager"}, {"status", "active"}});
    for (auto &e : body)
      if (e.value.isString()) e.value = e.value.asString().replace(u"{ada}"_s, ada);
    // Works on a copy of the route, so the fetched one keeps its placeholder for carol's call.
    const WireReply refused = s.call(u"pam"_s, QString(route).replace(u"{ada}"_s, ada), body);
    QCOMPARE(refused.status, 403);
    QCOMPARE(refused.json["code"].asString(), u"OWN_BUSINESS"_s);
    // Has to stand before carol's call, because an accepted decision may write a record.
    QVERIFY(s.audits().empty());
    // Staff outside its team decide it.
    QCOMPARE(s.call(u"carol"_s, QString(route).replace(u"{ada}"_s, ada), body).status, 200);
  }

  // The console offers "Approve again" on a declined operator, as on a paused one.
  void aDeclinedOperatorIsApprovedAgain() {
    StaffServer s;
    staffAndAda(s);
    const QString ada = s.uid(u"ada"_s);
    s.put(u"driveOperators/"_s + ada, {{"status", "declined"}, {"businessName", "Ada Rides"}});
    // Uses the "reinstate" action straight from "declined", and the empty note is accepted.
    const WireReply again = s.call(u"carol"_s, u"/api/admin/drive/operators/"_s + ada, {{"action", "reinstate"}, {"note", ""}});
    QCOMPARE(again.status, 200);
    QCOMPARE(s.doc(u"driveOperators/"_s + ada).value(u"status"_s).asString(), u"approved"_s);
    const auto audits = s.audits(u"drive_operator_reinstate"_s);
    QCOMPARE(audits.size(), size_t(1));
    // The record keeps the status from before the decision, which can no longer be read from the
    // operator once it says "approved".
    QCOMPARE(audits.front().data.value(u"metadata"_s)[u"from"_s].asString(), u"declined"_s);
    // The operator is approved by now, so the same request changes nothing and meets a conflict.
    QCOMPARE(s.call(u"carol"_s, u"/api/admin/drive/operators/"_s + ada, {{"action", "reinstate"}, {"note", ""}}).status, 409);
  }

  void anAccountHoldingMoneyIsNotDeleted_data() {
    QTest::addColumn<QString>("wallet");
    QTest::newRow("personal wallet") << u"wallets/{ada}"_s;
    // Business money lies in a collection of its own under the same uid, so the deletion has to
    // look in both places.
    QTest::newRow("business wallet") << u"businesses/{ada}"_s;
  }
  void anAccountHoldingMoneyIsNotDeleted() {
    QFETCH(QString, wallet);
    StaffServer s;
    staffAndAda(s);
    const QString ada = s.uid(u"ada"_s);
    // QFETCH gives the test its own copy of the path, so it can be edited in place.
    wallet.replace(u"{ada}"_s, ada);
    // 250000 kobo is 2,500 naira.
    s.put(wallet, {{"balanceKobo", 250000}});
    const QString route = u"/api/admin/users/"_s + ada + u"/delete"_s;
    const WireReply refused = s.call(u"carol"_s, route, {{"reason", "Asked by email"}});
    QCOMPARE(refused.status, 409);
    QCOMPARE(refused.json["code"].asString(), u"WALLET_NOT_EMPTY"_s);
    // The profile must still be there, which shows that the balance is checked before the profile
    // is removed.
    QVERIFY(s.exists(u"users/"_s + ada));
    // Only the balance changes between the two calls, from 250000 to 0, so the accepted second
    // request shows that the money alone stood in the way.
    s.put(wallet, {{"balanceKobo", 0}});
    QCOMPARE(s.call(u"carol"_s, route, {{"reason", "Asked by email"}}).status, 200);
    QVERIFY(!s.exists(u"users/"_s + ada));
  }
};

TALVIK_TEST(StaffDecisionsServerTest)
#include "tst_staff_decisions_server.moc"
