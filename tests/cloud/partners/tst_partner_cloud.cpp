// The partner programme on the cloud, as an outside client calls it: applications without sign-in and
// their limit, and a partner's figures counted from the referral links and the referred wallets.
#include <QTest>

#include "cloud/api_client.h"
#include "cloud/firestore/firestore_error.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/test_main.h"

using kit::test::await;
using talvik::test::CloudTestbed;

namespace partner_cloud_tests {

// Sends the form without a token, so an accepted application also shows that no sign-in is needed.
cloud::ApiReply apply(CloudTestbed &bed, const kit::Map &body) {
  cloud::ApiCallOptions anonymous;
  anonymous.withToken = false;
  return await(bed.api().post("/partners/apply", body, anonymous));
}

// A form that passes every check. The phone is the caller's to choose because repeats are limited
// by number; a test of a bad field overwrites one entry.
kit::Map application(const QString &phone) {
  return {{"name", "Chidi Okafor"}, {"phone", phone}, {"type", "lga"}, {"state", "Lagos"}, {"lga", "Ikeja"},
          {"email", "chidi@example.com"}, {"about", "I run the traders' association at Computer Village."}};
}

// Writes a completed row straight into the collection as admin. No money is moved and no wallet
// rule runs, so a test can choose any time for a row and write the rows in any order.
void walletRow(CloudTestbed &bed, const QString &id, const QString &uid, const QString &direction, const QString &type, qint64 kobo,
               const QString &at) {
  await(bed.admin().doc("walletTransactions/" + id).set({{"uid", uid}, {"direction", direction}, {"type", type}, {"status", "completed"},
                                                         {"amountKobo", kobo}, {"createdAt", at}}));
}

}  // namespace partner_cloud_tests

// Each test has its own testbed, so applications counted towards a limit in one do not use up the
// limit in another. Data is planted and inspected as admin, while the calls under test go through
// the API or a signed-in client.
class PartnerCloudTest : public QObject {
  Q_OBJECT
 private slots:
  void anApplicationIsKeptAndASecondOneWaits() {
    using namespace partner_cloud_tests;
    CloudTestbed bed;
    const cloud::ApiReply first = apply(bed, application("0803 123 4567"));
    QCOMPARE(first.status, 200);
    QCOMPARE(first.body.asMap().value("status"), kit::Value(true));
    const auto kept = await(bed.admin().collection("partnerApplications").get());
    QCOMPARE(int(kept.docs().size()), 1);
    const kit::Map stored = kept.docs().front().data();
    QCOMPARE(stored.value("lga").asString(), QStringLiteral("Ikeja"));
    QCOMPARE(stored.value("status").asString(), QStringLiteral("submitted"));
    // The same number again within the limit: refused with the wait, and nothing more is kept.
    const cloud::ApiReply again = apply(bed, application("08031234567"));
    // The first form wrote this number with spaces and the second without, so the limit has to
    // treat both spellings as one number.
    QCOMPARE(again.status, 429);
    QCOMPARE(again.body.asMap().value("status"), kit::Value(false));
    // The wait must be above zero and at most 600 seconds, which is ten minutes.
    const qint64 wait = again.body.asMap().value("retryAfterSeconds").asInt();
    QVERIFY(wait > 0 && wait <= 600);
    QCOMPARE(int(await(bed.admin().collection("partnerApplications").get()).docs().size()), 1);
    // Nobody reads the applications or the limits from the app; staff use the console.
    bed.signInAs("ada");
    // Ada is signed in, so the denial is not for want of an account. The read asks the server
    // directly, because the access rules are applied there and not in a local cache.
    const QString code = talvik::test::errorCodeOf<cloud::FirestoreError>(
        [&] { await(bed.firestore().collection("partnerApplications").get(cloud::Source::server)); });
    QCOMPARE(code, QStringLiteral("permission-denied"));
  }

  void oneAddressSendsAFewAnHour() {
    using namespace partner_cloud_tests;
    CloudTestbed bed;
    // Adding 10 keeps the ending at two digits, giving 08030000010 to 08030000014. The numbers all
    // differ, so the limit on a single number stays out of the way.
    for (int i = 0; i < 5; ++i) QCOMPARE(apply(bed, application(QStringLiteral("080300000%1").arg(i + 10))).status, 200);
    // The sixth form has a new number as well, so what refuses it is the limit on the sender.
    QCOMPARE(apply(bed, application("08039999999")).status, 429);
  }

  void badFieldsAreRefusedInWords_data() {
    // Each row names one field, the bad value to put in it and the exact sentence the person
    // should read.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    // Two spaces, not an empty string: a name of blanks counts as missing.
    QTest::newRow("no name") << "name" << "  " << "Write your full name.";
    QTest::newRow("phone of letters") << "phone" << "call me" << "Write a phone number we can call.";
    QTest::newRow("unknown type") << "type" << "country" << "Choose a local government or a whole state.";
    QTest::newRow("no state") << "state" << "" << "Choose your state.";
    // The form's type is "lga", so the area is required here.
    QTest::newRow("no lga") << "lga" << "" << "Choose your local government area.";
    QTest::newRow("odd email") << "email" << "chidi at home" << "That email address does not look right.";
  }
  void badFieldsAreRefusedInWords() {
    using namespace partner_cloud_tests;
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, message);
    CloudTestbed bed;
    kit::Map body = application("08031112222");
    // Replaces the good value of that field and leaves the others valid, so the message can only
    // be about this one.
    body.insert(key, value);
    const cloud::ApiReply reply = apply(bed, body);
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.body.asMap().value("message").asString(), message);
    // A refused form does not use up the number's turn.
    QCOMPARE(apply(bed, application("08031112222")).status, 200);
  }

  // Three people used Ada's code: one funded and then spent, one only funded, one spent before funding
  // from outside. Only the first counts; the figures come from the server alone.
  void aPartnersFiguresAreCountedByTheServer() {
    using namespace partner_cloud_tests;
    CloudTestbed bed;
    const QString ada = bed.ensureAccount("ada");
    const QString bola = bed.ensureAccount("bola"), chidi = bed.ensureAccount("chidi"), dayo = bed.ensureAccount("dayo");
    // The totals planted here, 99999999 kobo and 500 people, are deliberately far from what the
    // referrals and wallet rows add up to. If either came back, the reply would be repeating the
    // document and not counting.
    await(bed.admin().doc("partners/p1").set({{"ownerUid", ada}, {"status", "active"}, {"type", "lga"}, {"state", "Lagos"},
                                               {"lga", "Ikeja"}, {"referralCode", "ADA123"}, {"referralLink", "https://talvik.app/r/ADA123"},
                                               {"totalEarnedKobo", 99999999}, {"referredCount", 500}}));
    // The document id is the referred person's uid, so each person has one referral.
    for (const QString &uid : {bola, chidi, dayo})
      await(bed.admin().doc("partnerReferrals/" + uid).set({{"uid", uid}, {"partnerId", "p1"}, {"referralCode", "ADA123"}}));
    // Bola funds at 10:00 and pays a bill at 11:00, the order of events that counts as an
    // activation.
    walletRow(bed, "b1", bola, "credit", "funding", 50000, "2026-12-01T10:00:00Z");
    walletRow(bed, "b2", bola, "debit", "bill_payment", 10000, "2026-12-01T11:00:00Z");
    walletRow(bed, "c1", chidi, "credit", "funding", 80000, "2026-12-01T10:00:00Z");
    // Dayo's rows are not written in time order. By createdAt he receives a transfer at 08:00,
    // spends at 09:00 and funds at 10:00. Money from another wallet is not funding, and his only
    // spending comes before he funds, so he does not count yet.
    walletRow(bed, "d1", dayo, "debit", "transfer", 20000, "2026-12-01T09:00:00Z");
    walletRow(bed, "d2", dayo, "credit", "transfer_in", 90000, "2026-12-01T08:00:00Z");
    walletRow(bed, "d3", dayo, "credit", "funding", 50000, "2026-12-01T10:00:00Z");

    cloud::ApiCallOptions anonymous;
    anonymous.withToken = false;
    // Without a token the figures are refused outright, unlike the application form.
    QCOMPARE(await(bed.api().get("/partners/me", anonymous)).status, 401);
    bed.signInAs("bola");
    // Bola was referred by a partner but is not one herself: she gets a normal answer that says so
    // and has no partner entry.
    const kit::Map none = await(bed.api().get("/partners/me")).body.asMap();
    QCOMPARE(none.value("isPartner"), kit::Value(false));
    QVERIFY(!none.contains("partner"));
    bed.signInAs("ada");
    const kit::Map reply = await(bed.api().get("/partners/me")).body.asMap();
    QCOMPARE(reply.value("isPartner"), kit::Value(true));
    const kit::Map p = reply.value("partner").asMap();
    // All three referrals count as referred, but only Bola as activated.
    QCOMPARE(p.value("referredCount").asInt(), 3);
    QCOMPARE(p.value("activationCount").asInt(), 1);
    // What the server worked out from one activation, in place of the planted total.
    QCOMPARE(p.value("totalEarnedKobo").asInt(), 5000);
    QCOMPARE(p.value("referralCode").asString(), QStringLiteral("ADA123"));
    QCOMPARE(p.value("tier").asInt(), 1);
    // Dayo then uses the wallet after funding: he counts too.
    walletRow(bed, "d4", dayo, "debit", "airtime", 10000, "2026-12-02T10:00:00Z");
    // Ada is still signed in. No referral was added, only the wallet row dated after Dayo's
    // funding, and the next request already shows Bola and Dayo as two activations.
    QCOMPARE(await(bed.api().get("/partners/me")).body.asMap().value("partner").asMap().value("activationCount").asInt(), 2);
  }
};

TALVIK_TEST(PartnerCloudTest)
#include "tst_partner_cloud.moc"
