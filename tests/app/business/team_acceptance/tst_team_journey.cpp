// Three people at the app in processes of their own over one cloud folder. Ada sends her shop for
// verification from its workspace, buys the Gold team plan from her wallet with her new PIN and invites
// Bola as a manager; Bola's bell counts the invitation and he joins from its card; Carl, made staff by
// the cloud's own grant, approves the shop at gold; Ada's workspace shows the gold badge without being
// reopened, and Bola sees the team. The wallet paid for the plan once.
#include <QTest>

#include "../../../cloud/wallet/wallet_driver.h"
#include "cloud/local/accounts/staff_grant.h"
#include "cloud/local/local_cloud.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"
#include "support/wait.h"
#include "team_peer.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;
using namespace Qt::StringLiterals;

TALVIK_TEST_CHILD(teamPerson, team_acceptance::teamMain)

class TeamJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  void adaBuildsHerTeamAndStaffApprove() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, u"ada"_s, u"Ada"_s, u"ada_obi"_s);
    const QString bola = signedUpPerson(bed, u"bola"_s, u"Bola"_s, u"bola_ade"_s);
    const QString carl = signedUpPerson(bed, u"carl"_s, u"Carl"_s, u"carl_eze"_s);
    const auto grant = cloud::local::grantStaff(bed.cloud().store(), bed.cloud().accounts(), CloudTestbed::emailOf(u"carl"_s), u"ops"_s);
    QCOMPARE(grant.uid, carl);
    wallettest::Driver drive(bed.cloud());
    QCOMPARE(drive.bankSend(drive.accountNumberOf(ada), 30000).status, 200);
    const qint64 before = drive.balanceOf(ada);

    PeerProcess adaApp({bed.folder(), u"teamPerson"_s, {}, {}, {}});
    PeerProcess bolaApp({bed.folder(), u"teamPerson"_s, {}, {}, {}});
    PeerProcess carlApp({bed.folder(), u"teamPerson"_s, {}, {}, {}});
    QVERIFY(adaApp.start());
    QVERIFY(bolaApp.start());
    QCOMPARE(atHome(adaApp, u"ada"_s), u"ok "_s + ada);
    QCOMPARE(atHome(bolaApp, u"bola"_s), u"ok "_s + bola);

    QCOMPARE(told(adaApp, u"workspace"_s), u"ok workspace"_s);
    QCOMPARE(told(adaApp, u"verify Ada Foods|12 Broad Street, Lagos|08031234567|shop@adafoods.ng|RC1234567|12345678-0001|12345678901"_s),
             u"ok in review"_s);
    QCOMPARE(told(adaApp, u"team"_s), u"ok 1 of 1 seat used"_s);
    QCOMPARE(told(adaApp, u"plan gold|2580"_s), u"ok 1 of 10 seats used"_s);
    const QString invited = told(adaApp, u"invite bola_ade|manager"_s);
    QCOMPARE(invited, u"ok Invitation sent to Bola. They join once they accept."_s);

    const QString joined = told(bolaApp, u"bell"_s);
    QCOMPARE(joined, u"ok badge 1 | Ada invited you to help run this business as manager."_s);

    QVERIFY(carlApp.start());
    QCOMPARE(atHome(carlApp, u"carl"_s), u"ok "_s + carl);
    QCOMPARE(told(carlApp, u"review "_s + ada + u"|gold"_s), u"ok approved gold"_s);

    QCOMPARE(told(adaApp, u"back"_s), u"ok back"_s);
    QCOMPARE(told(adaApp, u"badge"_s), u"ok Gold verified | Gold verified"_s);
    QCOMPARE(told(bolaApp, u"seeteam "_s + ada), u"ok Ada Owner, Bola Manager | may leave"_s);

    // One debit for the plan, at the server's price, and the seats it gave.
    QCOMPARE(drive.balanceOf(ada), before - 1'000'000);
    cloud::local::QuerySpec rows;
    rows.collectionPath = u"walletTransactions"_s;
    rows.filters.push_back(cloud::Filter::where(u"uid"_s, cloud::FilterOp::Equal, ada));
    int planRows = 0;
    for (const auto &row : bed.cloud().store().query(rows, cloud::local::Caller::serverRights()))
      if (row.data.value(u"type"_s).asString() == u"business_plan"_s) ++planRows;
    QCOMPARE(planRows, 1);
    const auto planDoc = bed.cloud().store().get(u"businessPlans/"_s + ada, cloud::local::Caller::serverRights());
    QVERIFY(planDoc);
    QCOMPARE(planDoc->data.value(u"seats"_s).asInt(), qint64(10));

    QVERIFY(adaApp.finish());
    QVERIFY(bolaApp.finish());
    QVERIFY(carlApp.finish());
  }
};

TALVIK_TEST(TeamJourneyTest)
#include "tst_team_journey.moc"
