// Staff over staff, in three apps over one cloud folder: Carol, a super administrator, suspends Pam, an
// administrator whose console is open; Pam's app stops at once, and her token neither decides about
// anyone nor lifts her own suspension; reinstated, Pam cannot restrict Carol; Carol's withdrawal from a
// platform pool shows in the audit log and the recent activity under her name.
#include <QProcess>
#include <QTest>

#include "cloud/api_client.h"
#include "cloud/firestore/firestore.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"
#include "support/wait.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;
using namespace Qt::StringLiterals;

namespace {

bool granted(CloudTestbed &bed, const QString &login, bool super) {
  QStringList arguments{u"admin"_s, u"grant"_s};
  if (super) arguments << u"--super"_s;
  arguments << CloudTestbed::emailOf(login) << u"--folder"_s << bed.folder();
  QProcess grant;
  grant.start(QStringLiteral(TALVIK_CLOUD_PROGRAM), arguments);
  if (!grant.waitForFinished(60000) || grant.exitCode() != 0) {
    qWarning("%s", grant.readAllStandardError().constData());
    return false;
  }
  return true;
}

// A console route called with the person's own token from a client outside the app: the HTTP status.
int outsideDecision(CloudTestbed &bed, const QString &login, const QString &path, const kit::Map &body) {
  try {
    const cloud::ApiReply reply = kit::test::await(bed.client(login).api().post(path, kit::Value(body)));
    return reply.status;
  } catch (const cloud::ApiError &e) {
    return e.status();
  }
}

QString standingOf(CloudTestbed &bed, const QString &uid) {
  return kit::test::await(bed.admin().doc(u"users/"_s + uid).get()).data().value(u"accountStatus"_s).asString();
}

}  // namespace

class StaffJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  void aSuperAdministratorOverAnAdministrator() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString carol = signedUpPerson(bed, u"carol"_s, u"Carol"_s, u"carol_eze"_s);
    const QString pam = signedUpPerson(bed, u"pam"_s, u"Pam"_s, u"pam_obi"_s);
    const QString ada = signedUpPerson(bed, u"ada"_s, u"Ada"_s, u"ada_obi"_s);
    QVERIFY(granted(bed, u"carol"_s, true));
    QVERIFY(granted(bed, u"pam"_s, false));
    // Pam's token, held by a client of her own outside the app, from while she was in good standing.
    QCOMPARE(bed.client(u"pam"_s).uid(), pam);
    // Assistant revenue collected earlier: the pool Carol pays out from.
    kit::test::await(bed.admin().doc(u"ledgerAccounts/kesu_pool"_s).set(kit::Map{{"balanceKobo", 5'000'000}}));
    kit::test::await(bed.admin().doc(u"platformAccounts/kesuPool"_s).set(kit::Map{{"balanceKobo", 5'000'000}}));

    PeerProcess carolApp({bed.folder(), u"adminPerson"_s, {}, {}, {}});
    PeerProcess pamApp({bed.folder(), u"adminPerson"_s, {}, {}, {}});
    PeerProcess adaApp({bed.folder(), u"adminPerson"_s, {}, {}, {}});
    QVERIFY(carolApp.start());
    QVERIFY(pamApp.start());
    QVERIFY(adaApp.start());
    QCOMPARE(atHome(carolApp, u"carol"_s), u"ok "_s + carol);
    QCOMPARE(atHome(pamApp, u"pam"_s), u"ok "_s + pam);
    QCOMPARE(atHome(adaApp, u"ada"_s), u"ok "_s + ada);
    QCOMPARE(told(carolApp, u"wide"_s), u"ok wide"_s);
    QCOMPARE(told(pamApp, u"wide"_s), u"ok wide"_s);
    QCOMPARE(told(pamApp, u"reports"_s), u"ok adminReports"_s);

    const QString suspended = told(carolApp, u"restrict "_s + CloudTestbed::emailOf(u"pam"_s) + u"|suspend|0|Shared a customer's data"_s);
    QCOMPARE(suspended, u"ok Account suspended."_s);
    const QString stopped = told(pamApp, u"restricted"_s);
    QVERIFY2(stopped.startsWith(u"ok "_s) && stopped.contains(u"Shared a customer's data"_s), qPrintable(stopped));
    QCOMPARE(outsideDecision(bed, u"pam"_s, u"/admin/users/"_s + ada + u"/status"_s,
                             {{"status", "suspended"}, {"reason", "Spamming groups"}, {"days", 1}}),
             403);
    QCOMPARE(outsideDecision(bed, u"pam"_s, u"/admin/users/"_s + pam + u"/status"_s, {{"status", "active"}, {"reason", "Lifting my own"}}),
             403);
    QCOMPARE(standingOf(bed, pam), u"suspended"_s);
    QCOMPARE(standingOf(bed, ada), QString());

    QCOMPARE(told(carolApp, u"reinstate "_s + CloudTestbed::emailOf(u"pam"_s) + u"|Cleared after review"_s), u"ok reinstated"_s);
    QCOMPARE(told(pamApp, u"home"_s), u"ok "_s + pam);
    const QString refused = told(pamApp, u"restrict "_s + CloudTestbed::emailOf(u"carol"_s) + u"|suspend|1|Payback"_s);
    QVERIFY2(refused.contains(u"Could not change the status."_s), qPrintable(refused));
    QCOMPARE(standingOf(bed, carol), QString());
    QCOMPARE(outsideDecision(bed, u"pam"_s, u"/admin/users/"_s + carol + u"/status"_s, {{"status", "banned"}, {"reason", "Payback"}}), 403);
    QCOMPARE(standingOf(bed, carol), QString());

    QCOMPARE(told(carolApp, u"withdraw-pool Kesu Pool balance|1500|Access Bank|0123456789"_s), u"ok withdrawn"_s);
    const QString logged = told(carolApp, u"audit pool_withdrawal|Carol"_s);
    QVERIFY2(logged.startsWith(u"ok Pool withdrawal"_s), qPrintable(logged));
    // The first tile naming Carol, its title (the answer is its first line).
    const QString recent = told(carolApp, u"recent to Access Bank ****6789 - Target kesuPool - by Carol"_s);
    QCOMPARE(recent, u"ok Pool withdrawal"_s);

    QVERIFY(carolApp.finish());
    QVERIFY(pamApp.finish());
    QVERIFY(adaApp.finish());
  }
};

TALVIK_TEST(StaffJourneyTest)
#include "tst_staff_journey.moc"
