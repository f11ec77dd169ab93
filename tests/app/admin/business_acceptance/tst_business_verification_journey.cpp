// Three people at the app in processes of their own over one cloud folder. Bola sends his shop for
// verification from its workspace; Carol, staff, approves it at gold in Business Oversight's
// verification panel; Bola's workspace shows the verified mark without being reopened. A second
// decision from another console is refused, Dayo (staff too) included, and Bola, who is not staff,
// is refused by the review route itself.
#include <QTest>

#include "cloud/local/accounts/staff_grant.h"
#include "cloud/local/local_cloud.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"
#include "verification_peer.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;
using namespace Qt::StringLiterals;

TALVIK_TEST_CHILD(verificationPerson, business_verification_acceptance::verificationMain)

class BusinessVerificationJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  void bolaIsVerifiedByCarolAndSeesItLive() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString bola = signedUpPerson(bed, u"bola"_s, u"Bola"_s, u"bola_ade"_s);
    const QString carol = signedUpPerson(bed, u"carol"_s, u"Carol"_s, u"carol_eze"_s);
    const QString dayo = signedUpPerson(bed, u"dayo"_s, u"Dayo"_s, u"dayo_oke"_s);
    for (const QString &who : {u"carol"_s, u"dayo"_s})
      QVERIFY(!cloud::local::grantStaff(bed.cloud().store(), bed.cloud().accounts(), CloudTestbed::emailOf(who), u"ops"_s).uid.isEmpty());

    PeerProcess bolaApp({bed.folder(), u"verificationPerson"_s, {}, {}, {}});
    PeerProcess carolApp({bed.folder(), u"verificationPerson"_s, {}, {}, {}});
    PeerProcess dayoApp({bed.folder(), u"verificationPerson"_s, {}, {}, {}});
    QVERIFY(bolaApp.start());
    QVERIFY(carolApp.start());
    QVERIFY(dayoApp.start());
    QCOMPARE(atHome(bolaApp, u"bola"_s), u"ok "_s + bola);
    QCOMPARE(atHome(carolApp, u"carol"_s), u"ok "_s + carol);
    QCOMPARE(atHome(dayoApp, u"dayo"_s), u"ok "_s + dayo);

    QCOMPARE(told(bolaApp, u"workspace"_s), u"ok workspace"_s);
    QCOMPARE(told(bolaApp, u"verify Bola Prints|4 Allen Avenue, Ikeja|08031234567|hello@bolaprints.ng|RC7654321|12345678-0001|12345678901"_s),
             u"ok in review"_s);

    QCOMPARE(told(carolApp, u"console"_s), u"ok 0 drafts | 1 in review | 0 verified"_s);
    QCOMPARE(told(carolApp, u"approve "_s + bola + u"|gold"_s), u"ok Verified GOLD | decided"_s);

    // Bola's open workspace turns verified by itself.
    QCOMPARE(told(bolaApp, u"badge"_s), u"ok Gold verified | Gold verified"_s);

    // A second decision, from another staff console, does not turn the outcome over.
    QCOMPARE(told(dayoApp, u"decide "_s + bola + u"|reject|"_s), u"ok refused This business is already verified."_s);
    // The owner, not staff, is refused by the route itself.
    QCOMPARE(told(bolaApp, u"decide "_s + bola + u"|approve|platinum"_s), u"ok refused Only Talvik staff can do this."_s);

    const auto profile = bed.cloud().store().get(u"businessProfiles/"_s + bola, cloud::local::Caller::serverRights());
    QVERIFY(profile);
    QCOMPARE(profile->data.value(u"verificationLevel"_s).asString(), u"gold"_s);
    const auto audit = bed.cloud().store().get(u"adminAudit/"_s + profile->data.value(u"kycAuditId"_s).asString(),
                                               cloud::local::Caller::serverRights());
    QVERIFY(audit);
    QCOMPARE(audit->data.value(u"adminId"_s).asString(), carol);
    QCOMPARE(audit->data.value(u"summary"_s).asString(), u"Documents match the registry"_s);

    QVERIFY(bolaApp.finish());
    QVERIFY(carolApp.finish());
    QVERIFY(dayoApp.finish());
  }
};

TALVIK_TEST(BusinessVerificationJourneyTest)
#include "tst_business_verification_journey.moc"
