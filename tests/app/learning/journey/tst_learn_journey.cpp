// Two people at the app in processes of their own over one cloud folder. Bola walks the "Selling on
// Talvik" track: each lesson read and its work checked against his own business, each module's quiz,
// then the exam. Ada opens his profile and sees the certificate; staff withdraw it through the route
// and it leaves her view. Ada applies to be a partner, and a second application from her number within
// the limit is refused in words.
#include <QTest>

#include "cloud/api_client.h"
#include "cloud/local/accounts/staff_grant.h"
#include "cloud/local/local_cloud.h"
#include "learn_peer.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"

using kit::test::await;
using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;
using namespace Qt::StringLiterals;

TALVIK_TEST_CHILD(learnPerson, learn_acceptance::learnMain)

class LearnJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  void bolaEarnsACertificateThatAdaSeesUntilItIsWithdrawn() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, u"ada"_s, u"Ada"_s, u"ada_obi"_s);
    const QString bola = signedUpPerson(bed, u"bola"_s, u"Bola"_s, u"bola_ade"_s);
    signedUpPerson(bed, u"staff"_s, u"Sam"_s, u"sam_ops"_s);
    cloud::local::grantStaff(bed.cloud().store(), bed.cloud().accounts(), CloudTestbed::emailOf(u"staff"_s), u"ops"_s);
    learn_acceptance::seedSellingShop(bed, bola, ada);

    PeerProcess bolaApp({bed.folder(), u"learnPerson"_s, {}, {}, {}});
    PeerProcess adaApp({bed.folder(), u"learnPerson"_s, {}, {}, {}});
    QVERIFY(bolaApp.start());
    QVERIFY(adaApp.start());
    QCOMPARE(atHome(bolaApp, u"bola"_s), u"ok "_s + bola);
    QCOMPARE(atHome(adaApp, u"ada"_s), u"ok "_s + ada);

    QCOMPARE(told(bolaApp, u"module selling|selling-shelf"_s), u"ok passed module"_s);
    QCOMPARE(told(bolaApp, u"module selling|selling-team"_s), u"ok passed module"_s);
    QCOMPARE(told(bolaApp, u"module selling|selling-money"_s), u"ok passed module"_s);
    const QString exam = told(bolaApp, u"exam selling|bola adeyemi"_s);
    QVERIFY2(exam.startsWith(u"ok passed TLV-S-"_s), qPrintable(exam));
    const QString number = exam.section(u' ', 2, 2);

    QCOMPARE(told(adaApp, u"certificates "_s + bola + u"|"_s + number), u"ok "_s + number);
    // Staff withdraw it through the route, as an outside client would call it.
    bed.signInAs(u"staff"_s);
    QCOMPARE(await(bed.api().post(u"/admin/learn/certificates/"_s + number, kit::Map{{"action", "revoke"}, {"reason", "Sat by someone else"}})).status, 200);
    QCOMPARE(told(adaApp, u"certificates "_s + bola + u"|"_s), u"ok none"_s);
    QCOMPARE(bed.cloud().store().get(u"certificates/"_s + number, cloud::local::Caller::serverRights())->data.value(u"name"_s).asString(),
             u"Bola Adeyemi"_s);

    QCOMPARE(told(adaApp, u"top"_s), u"ok home"_s);
    QCOMPARE(told(adaApp, u"partner 08031234567"_s), u"ok sent"_s);
    const QString again = told(adaApp, u"partner 0803 123 4567"_s);
    QVERIFY2(again.startsWith(u"ok refused "_s) && again.contains(u"Too many attempts. Try again in"_s), qPrintable(again));

    QVERIFY(bolaApp.finish());
    QVERIFY(adaApp.finish());
  }
};

TALVIK_TEST(LearnJourneyTest)
#include "tst_learn_journey.moc"
