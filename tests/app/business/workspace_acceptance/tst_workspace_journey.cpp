// Two people at the app in processes of their own over one cloud folder. Ada fills in her business's
// details and logo; Bola, her manager, finds the business in his switcher and sees its name, logo and
// wallet card; each has the assistant write a document, and the workspace's log shows who asked for
// which.
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "../../../cloud/wallet/wallet_driver.h"
#include "cloud/local/local_cloud.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"
#include "support/wait.h"
#include "workspace_peer.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;
using namespace Qt::StringLiterals;

TALVIK_TEST_CHILD(workspacePerson, workspace_acceptance::workspaceMain)

class WorkspaceJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  void adaSetsUpAndBolaWorksInHerBusiness() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, u"ada"_s, u"Ada"_s, u"ada_obi"_s);
    const QString bola = signedUpPerson(bed, u"bola"_s, u"Bola"_s, u"bola_ade"_s);
    wallettest::Driver drive(bed.cloud());
    bed.cloud().store().commit({cloud::local::Write::set(u"businessPlans/"_s + ada, {{"plan", "gold"}, {"seats", 5}}, true)},
                               cloud::local::Caller::serverRights());
    QTemporaryDir dir;
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(QColor(0x0F, 0x7A, 0x46));
    QVERIFY(picture.save(dir.filePath(u"Logo.PNG"_s), "PNG"));

    PeerProcess adaApp({bed.folder(), u"workspacePerson"_s, {}, {}, {}});
    PeerProcess bolaApp({bed.folder(), u"workspacePerson"_s, {}, {}, {}});
    QVERIFY(adaApp.start());
    QVERIFY(bolaApp.start());
    QCOMPARE(atHome(adaApp, u"ada"_s), u"ok "_s + ada);
    QCOMPARE(atHome(bolaApp, u"bola"_s), u"ok "_s + bola);

    QCOMPARE(told(adaApp, u"workspace"_s), u"ok Business"_s);
    QCOMPARE(told(adaApp, u"details Ada Foods|Catering|08031234567|shop@adafoods.ng|12 Broad Street, Lagos"_s), u"ok Ada Foods"_s);
    QCOMPARE(told(adaApp, u"logo "_s + dir.filePath(u"Logo.PNG"_s)), u"ok logo"_s);
    const auto details = bed.cloud().store().get(u"aiBusinessProfiles/"_s + ada, cloud::local::Caller::serverRights());
    QVERIFY(details);
    QCOMPARE(details->data.value(u"address"_s).asString(), u"12 Broad Street, Lagos"_s);
    QVERIFY(bed.cloud().files().metadata(u"ai-business-logos/%1/logo.png"_s.arg(ada)).has_value());

    // Ada asks Bola to help as a manager; he accepts, as the team routes take it.
    QCOMPARE(drive.call(ada, "POST", u"/api/business/team/invite"_s, kit::Map{{"uid", bola}, {"role", "manager"}}).status, 200);
    QCOMPARE(drive.call(bola, "POST", u"/api/business/team/respond"_s, kit::Map{{"businessId", ada}, {"accept", true}}).status, 200);

    QCOMPARE(told(adaApp, u"wrote Invoice|20 trays of jollof rice for Chidi"_s), u"ok logged"_s);
    QCOMPARE(told(bolaApp, u"workspace"_s), u"ok Business"_s);
    QCOMPARE(told(bolaApp, u"switch Ada Foods"_s), u"ok My business > Switch business | Ada Foods | Business wallet"_s);
    QCOMPARE(told(bolaApp, u"wrote Quotation|Small chops for 50 guests"_s), u"ok logged"_s);
    QCOMPARE(told(adaApp, u"operations 2"_s), u"ok 20 trays of jollof rice for Chidi by Ada | Small chops for 50 guests by Bola"_s);
    QCOMPARE(told(bolaApp, u"operations 2"_s), u"ok 20 trays of jollof rice for Chidi by Ada | Small chops for 50 guests by Bola"_s);

    QVERIFY(adaApp.finish());
    QVERIFY(bolaApp.finish());
  }
};

TALVIK_TEST(WorkspaceJourneyTest)
#include "tst_workspace_journey.moc"
