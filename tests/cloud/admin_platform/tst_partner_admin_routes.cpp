// The partner programme as staff run it, called as an outside client: staff only, the owner named by
// user id, one referral code per partner, each decision with its audit record, and the roster's figures
// counted by the server.
#include <QFile>
#include <QTest>

#include "cloud/local/accounts/accounts.h"
#include "console_fixture.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;
using admin_platform_tests::Console;

namespace partner_admin_tests {

// An application as the public page sends it; its id.
QString apply(Console &c, const QString &phone, const QString &state, const QString &lga, const QString &email = {}) {
  // The public form has no account behind it, so the call goes out without a token whoever the bed
  // is signed in as.
  cloud::ApiCallOptions anonymous;
  anonymous.withToken = false;
  kit::Map body{{"name", "Chidi Okafor"}, {"phone", phone}, {"type", "lga"}, {"state", state}, {"lga", lga}};
  if (!email.isEmpty()) body.insert(u"email"_s, email);
  // QCOMPARE leaves its function with a bare return, which a function returning QString can't
  // contain, so the check sits in a lambda called on the spot. A failure is still recorded, but
  // ends only the lambda.
  [&] { QCOMPARE(kit::test::await(c.bed.api().post(u"/partners/apply"_s, body, anonymous)).status, 200); }();
  // The id is looked up by phone instead of being read from the reply, so a test that applies more
  // than once must give each application its own number.
  const auto all = kit::test::await(c.bed.admin().collection(u"partnerApplications"_s).whereEqualTo(u"phone"_s, phone).get());
  return all.docs().front().id();
}

// A complete body for an area partner in Ikeja, Lagos. The code and the application id are left
// out altogether when empty, so the server meets a missing field and not a blank one.
kit::Map partnerBody(const QString &owner, const QString &code = {}, const QString &applicationId = {}) {
  kit::Map body{{"name", "Chidi Okafor"}, {"type", "lga"}, {"state", "Lagos"}, {"ownerUid", owner}, {"lga", "Ikeja"}};
  if (!code.isEmpty()) body.insert(u"referralCode"_s, code);
  if (!applicationId.isEmpty()) body.insert(u"applicationId"_s, applicationId);
  return body;
}

}  // namespace partner_admin_tests

// Each test builds its own Console, and the exact counts of partners and audit records depend on
// that. Carol makes the staff calls; Bola stands for a signed-in user who is not staff.
class PartnerAdminRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  void onlyStaffReachTheRoutes() {
    Console c;
    // The partner and the application named in the paths below exist, so a refusal can't be put
    // down to a missing record.
    c.put(u"partners/p1"_s, {{"name", "Ada"}, {"ownerUid", c.ada}, {"referralCode", "ADA1"}});
    c.put(u"partnerApplications/a1"_s, {{"name", "Chidi"}, {"status", "submitted"}});
    const QList<std::pair<QByteArray, QString>> routes{{"GET", u"/admin/partners"_s},
                                                       {"GET", u"/admin/partners/applications"_s},
                                                       {"POST", u"/admin/partners"_s},
                                                       {"POST", u"/admin/partners/applications/a1/decline"_s},
                                                       {"POST", u"/admin/partners/p1/resend-welcome"_s}};
    for (const auto &[method, path] : routes) {
      // The same body goes to each route. It is complete enough to create a partner, so a 403 on
      // that POST comes from who is calling and not from the fields.
      const cloud::ApiReply reply = c.call(u"bola"_s, method, path, partner_admin_tests::partnerBody(c.bola));
      QCOMPARE(reply.status, 403);
      // Ada is the name on the stored partner; a refusal must not carry roster data along with its
      // status.
      QVERIFY(!reply.raw.contains("Ada"));
    }
    // Nothing was changed by the refused calls.
    QCOMPARE(c.doc(u"partnerApplications/a1"_s).value(u"status"_s).asString(), u"submitted"_s);
    // The one partner is the p1 put there above; a second would mean that the refused POST had
    // still created its record.
    QCOMPARE(kit::test::await(c.bed.admin().collection(u"partners"_s).get()).size(), 1);
  }

  // An application becomes a partner owned by the account chosen by its user id; the code is kept in
  // one form and belongs to that partner alone.
  void aPartnerIsCreatedForAnAccountByItsUserId() {
    using namespace partner_admin_tests;
    Console c;
    const QString application = apply(c, u"08031234567"_s, u"Lagos"_s, u"Ikeja"_s);
    // The code is sent with spaces around it, in lower case and with a hyphen. It must come back
    // trimmed, in capitals and without the hyphen: " ada-2025 " becomes ADA2025.
    const kit::Map reply = c.ok(u"carol"_s, "POST", u"/admin/partners"_s, partnerBody(c.ada, u" ada-2025 "_s, application));
    const kit::Map partner = reply.value(u"partner"_s).asMap();
    QCOMPARE(partner.value(u"referralCode"_s).asString(), u"ADA2025"_s);
    QCOMPARE(partner.value(u"welcomeEmailStatus"_s).asString(), u"not_sent"_s);
    // The body names no tier, so a new partner starts at 1.
    QCOMPARE(partner.value(u"tier"_s).asInt(), 1);
    const QString id = partner.value(u"partnerId"_s).asString();
    QCOMPARE(c.doc(u"partners/"_s + id).value(u"ownerUid"_s).asString(), c.ada);
    const kit::Map decided = c.doc(u"partnerApplications/"_s + application);
    // Creating the partner also settles the application it came from: it is marked approved and
    // points to the new partner, which is what refuses its reuse further down.
    QCOMPARE(decided.value(u"status"_s).asString(), u"approved"_s);
    QCOMPARE(decided.value(u"partnerId"_s).asString(), id);
    const QList<kit::Map> audit = c.audit(u"partner_created"_s);
    QCOMPARE(audit.size(), 1);
    QCOMPARE(audit[0].value(u"adminId"_s).asString(), c.carol);
    // The audit record's target is the new partner, not the application that was approved with it.
    QCOMPARE(audit[0].value(u"targetId"_s).asString(), id);
    QVERIFY(audit[0].value(u"createdAt"_s).asString().endsWith(u'Z'));
    // The owner's referral now works as a code people type.
    c.bed.signInAs(u"bola"_s);
    // Bola types the code in lower case and without the hyphen, and the claim still finds ADA2025,
    // so a typed code is brought to the same form as a stored one.
    QCOMPARE(kit::test::await(c.bed.api().post(u"/partners/referral/claim"_s, kit::Map{{"code", "ada2025"}})).status, 200);

    struct Refusal {
      const char *name;
      kit::Map body;
      int status;
    };
    // This code has a reservation but no partner record carrying it. It is sent as held1 below, so
    // the clash shows only after the code is put in capitals.
    c.put(u"partnerCodes/HELD1"_s, {{"partnerId", "elsewhere"}});
    // The opposite case: a partner record carries the code, but no reservation is written for it.
    // A new code therefore has to be checked against both collections.
    c.put(u"partners/legacy"_s, {{"name", "Old"}, {"ownerUid", "someone"}, {"referralCode", "OLDCODE"}});
    // Each row breaks one rule. Bola owns no partner, so the rows that use her fail on the code,
    // the application or the missing area; the repeated owner is sent without a code, so that only
    // Ada's existing partnership can refuse it.
    const QList<Refusal> refusals{
        {"the same code again", partnerBody(c.bola, u"ADA-2025"_s), 409},
        {"a code held by a reservation", partnerBody(c.bola, u"held1"_s), 409},
        {"a code of an earlier partner", partnerBody(c.bola, u"OLDCODE"_s), 409},
        {"the same owner again", partnerBody(c.ada), 409},
        {"an owner named by name", partnerBody(u"Ada Obi"_s), 404},
        {"the decided application", partnerBody(c.bola, {}, application), 409},
        {"a code too short", partnerBody(c.bola, u"AB"_s), 400},
        {"no area for an area partner", kit::Map{{"name", "X"}, {"type", "lga"}, {"state", "Lagos"}, {"ownerUid", c.bola}}, 400},
    };
    for (const Refusal &r : refusals) {
      const cloud::ApiReply refused = c.call(u"carol"_s, "POST", u"/admin/partners"_s, r.body);
      QVERIFY2(refused.status == r.status, r.name);
      QVERIFY2(!refused.body.asMap().value(u"message"_s).asString().isEmpty(), r.name);
    }
    // Two partners are Ada's new one and the legacy record written above. None of the eight
    // refusals added a partner or an audit record.
    QCOMPARE(kit::test::await(c.bed.admin().collection(u"partners"_s).get()).size(), 2);
    QCOMPARE(c.audit(u"partner_created"_s).size(), 1);
  }

  void aBlankCodeIsGeneratedAndAStatePartnerKeepsNoArea() {
    Console c;
    // An area is sent on purpose with a state partner; the reply must come back without it.
    kit::Map body{{"name", "Bola Ade"}, {"type", "state"}, {"state", "Oyo"}, {"lga", "Ibadan North"}, {"ownerUid", c.bola}};
    const kit::Map partner = c.ok(u"carol"_s, "POST", u"/admin/partners"_s, body).value(u"partner"_s).asMap();
    const QString code = partner.value(u"referralCode"_s).asString();
    // The generated code opens with the first six letters of the name in capitals, the space
    // dropped, and four more characters follow: "Bola Ade" gives BOLAAD and a length of 10.
    QVERIFY2(code.startsWith(u"BOLAAD"_s) && code.size() == 10, qPrintable(code));
    QCOMPARE(partner.value(u"lga"_s).asString(), QString());
    QCOMPARE(partner.value(u"referralLink"_s).asString(), u"https://talvik.app/join?ref="_s + code);
    // A generated code is reserved in partnerCodes just as a chosen one is, so a later partner
    // can't be given it.
    QVERIFY(kit::test::await(c.bed.admin().doc(u"partnerCodes/"_s + code).get()).exists());
  }

  // The roster's figures are the server's, whatever a partner record says about itself.
  void theRosterIsCountedByTheServer() {
    Console c;
    // The record claims 900 activations and 99999999 kobo earned. Neither figure may reach the
    // roster, which has to work from the referrals and wallet entries below.
    c.put(u"partners/p1"_s, {{"name", "Ada"}, {"ownerUid", c.ada}, {"status", "active"}, {"type", "lga"}, {"state", "Lagos"},
                             {"lga", "Ikeja"}, {"referralCode", "ADA1"}, {"activationCount", 900}, {"totalEarnedKobo", 99999999}});
    // Bola is tied to p1 by this referral, and her wallet shows a completed funding and a
    // completed purchase. Together they make the single activation expected below.
    c.put(u"partnerReferrals/"_s + c.bola, {{"uid", c.bola}, {"partnerId", "p1"}});
    c.put(u"walletTransactions/f1"_s, {{"uid", c.bola}, {"direction", "credit"}, {"type", "funding"}, {"status", "completed"},
                                       {"amountKobo", 60000}, {"createdAt", "2026-12-01T10:00:00Z"}});
    c.put(u"walletTransactions/s1"_s, {{"uid", c.bola}, {"direction", "debit"}, {"type", "airtime"}, {"status", "completed"},
                                       {"amountKobo", 20000}, {"createdAt", "2026-12-01T11:00:00Z"}});
    // Ada's commission credit of 5000 kobo is the source of the partner's earnings and of the
    // total paid; Bola's own funding and spending must not be added to either.
    c.put(u"walletTransactions/k1"_s, {{"uid", c.ada}, {"direction", "credit"}, {"type", "partner_commission"}, {"status", "completed"},
                                       {"amountKobo", 5000}, {"createdAt", "2026-12-02T11:00:00Z"}});
    const kit::Map off = c.ok(u"carol"_s, "GET", u"/admin/partners"_s, {}, {{u"limit"_s, u"200"_s}});
    // With no programme settings written by this test yet, the roster reports the programme as off
    // and a bounty of 5000 kobo.
    QCOMPARE(off.value(u"programEnabled"_s), kit::Value(false));
    QCOMPARE(off.value(u"bountyKobo"_s).asInt(), 5000);
    const kit::Map p = off.value(u"partners"_s).asList().at(0).asMap();
    QCOMPARE(p.value(u"activationCount"_s).asInt(), 1);
    QCOMPARE(p.value(u"totalEarnedKobo"_s).asInt(), 5000);
    // The stored partner has no welcome status at all, and that reads as not sent.
    QCOMPARE(p.value(u"welcomeEmailStatus"_s).asString(), u"not_sent"_s);
    QCOMPARE(off.value(u"totals"_s).asMap().value(u"activations"_s).asInt(), 1);
    QCOMPARE(off.value(u"totals"_s).asMap().value(u"paidKobo"_s).asInt(), 5000);
    c.put(u"platformConfig/partnerProgram"_s, {{"enabled", true}, {"bountyKobo", 7500}});
    // The settings are read anew for each request: the same running server reports the new switch
    // and bounty at once.
    const kit::Map on = c.ok(u"carol"_s, "GET", u"/admin/partners"_s);
    QCOMPARE(on.value(u"programEnabled"_s), kit::Value(true));
    QCOMPARE(on.value(u"bountyKobo"_s).asInt(), 7500);
  }

  void pendingApplicationsCountTheirRivalsAndADeclineIsFinal() {
    using namespace partner_admin_tests;
    Console c;
    const QString first = apply(c, u"08030000001"_s, u"Lagos"_s, u"Ikeja"_s, u"chidi@example.com"_s);
    // The same area as the first application, written with a leading space and in other letter
    // case. Rivals are matched on the cleaned text, so these two must still meet.
    const QString rival = apply(c, u"08030000002"_s, u" lagos"_s, u"IKEJA"_s);
    const QString alone = apply(c, u"08030000003"_s, u"Lagos"_s, u"Surulere"_s);
    kit::List list = c.ok(u"carol"_s, "GET", u"/admin/partners/applications"_s, {}, {{u"status"_s, u"pending"_s}})
                         .value(u"applications"_s).asList();
    QCOMPARE(list.size(), 3);
    QHash<QString, qint64> rivals;
    // Keyed by application id, so the checks don't depend on the order of the list.
    for (const kit::Value &a : list) rivals[a.asMap().value(u"applicationId"_s).asString()] = a.asMap().value(u"competingApplications"_s).asInt();
    // An application isn't its own rival: two ask for Ikeja, so each counts 1, while the one for
    // Surulere counts 0.
    QCOMPARE(rivals.value(first), 1);
    QCOMPARE(rivals.value(rival), 1);
    QCOMPARE(rivals.value(alone), 0);

    // An empty reason is accepted for a decline.
    c.ok(u"carol"_s, "POST", u"/admin/partners/applications/"_s + rival + u"/decline"_s, kit::Map{{"reason", ""}});
    const QList<kit::Map> audit = c.audit(u"partner_application_declined"_s);
    QCOMPARE(audit.size(), 1);
    QCOMPARE(audit[0].value(u"targetId"_s).asString(), rival);
    QCOMPARE(c.doc(u"partnerApplications/"_s + rival).value(u"decidedBy"_s).asString(), c.carol);
    // From another console, or a retry: refused, and no second record.
    QCOMPARE(c.call(u"carol"_s, "POST", u"/admin/partners/applications/"_s + rival + u"/decline"_s, kit::Map{}).status, 409);
    QCOMPARE(c.audit(u"partner_application_declined"_s).size(), 1);
    // Without a status filter the declined application is gone from the list, and the first one,
    // which had one rival, now has none.
    list = c.ok(u"carol"_s, "GET", u"/admin/partners/applications"_s).value(u"applications"_s).asList();
    QCOMPARE(list.size(), 2);
    for (const kit::Value &a : list) QCOMPARE(a.asMap().value(u"competingApplications"_s).asInt(), 0);
  }

  void theWelcomeGoesToTheOwnersAddressWithTheCodeAndLink() {
    Console c;
    const kit::Map partner = c.ok(u"carol"_s, "POST", u"/admin/partners"_s, partner_admin_tests::partnerBody(c.ada, u"ADA77"_s))
                                 .value(u"partner"_s).asMap();
    const QString id = partner.value(u"partnerId"_s).asString();
    const kit::Map reply = c.ok(u"carol"_s, "POST", u"/admin/partners/"_s + id + u"/resend-welcome"_s, kit::Map{});
    QCOMPARE(reply.value(u"to"_s).asString(), u"ada@test.talvik"_s);
    // The testbed's mail ends up in a file, so the message can be read back and searched for its
    // address, code and link.
    QFile outbox(c.bed.cloud().outboxPath());
    QVERIFY(outbox.open(QIODevice::ReadOnly));
    const QString sent = QString::fromUtf8(outbox.readAll());
    QVERIFY(sent.contains(u"ada@test.talvik"_s));
    QVERIFY(sent.contains(u"ADA77"_s));
    QVERIFY(sent.contains(u"https://talvik.app/join?ref=ADA77"_s));
    QCOMPARE(c.doc(u"partners/"_s + id).value(u"welcomeEmailStatus"_s).asString(), u"sent"_s);
    QCOMPARE(c.audit(u"partner_welcome_sent"_s).size(), 1);
    // An owner who signed up by phone has no address to send to.
    c.put(u"users/"_s + c.ada, {{"email", u"phone-2348011112222@"_s + cloud::local::Accounts::phoneAccountDomain()}}, true);
    // The earlier send left the status at sent. It is set back so that the last check can show
    // that the refused resend didn't mark the partner as written to.
    c.put(u"partners/"_s + id, {{"welcomeEmailStatus", "not_sent"}}, true);
    QCOMPARE(c.call(u"carol"_s, "POST", u"/admin/partners/"_s + id + u"/resend-welcome"_s, kit::Map{}).status, 409);
    QCOMPARE(c.doc(u"partners/"_s + id).value(u"welcomeEmailStatus"_s).asString(), u"not_sent"_s);
  }
};

TALVIK_TEST(PartnerAdminRoutesTest)
#include "tst_partner_admin_routes.moc"
