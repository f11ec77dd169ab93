// Ada at the app in a process of her own over a shared cloud folder buys electricity with her PIN and
// reads the token on the receipt; the same purchase again is flagged as already bought; one above her
// balance is refused; the bill payments page lists what she bought. Bola's app runs beside hers.
#include <QTest>

#include <optional>

#include "cloud/local/api/wallet_ledger.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"
#include "../../../cloud/wallet/wallet_driver.h"
#include "bills_peer.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;

TALVIK_TEST_CHILD(billsPerson, bills_acceptance::billsMain)

class BillsJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  void adaBuysElectricity() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, "ada", "Ada", "ada");
    const QString bola = signedUpPerson(bed, "bola", "Bola", "bola_b");
    wallettest::Driver drive(bed.cloud());
    QCOMPARE(drive.bankSend(drive.accountNumberOf(ada), 2500).status, 200);

    PeerProcess adaApp({bed.folder(), "billsPerson", {}, {}, {}});
    PeerProcess bolaApp({bed.folder(), "billsPerson", {}, {}, {}});
    QVERIFY(adaApp.start());
    QVERIFY(bolaApp.start());
    QCOMPARE(atHome(adaApp, "ada"), "ok " + ada);
    QCOMPARE(atHome(bolaApp, "bola"), "ok " + bola);
    QCOMPARE(told(adaApp, "set-pin 2580"), QStringLiteral("ok pin set"));

    // ₦1,000 of electricity for her meter: the receipt carries the 20-digit token.
    const QString bought = told(adaApp, "buy ELEC-IKEJA 45012345678 1000 2580");
    QVERIFY2(QRegularExpression("^ok receipt [0-9]{20}$").match(bought).hasMatch(), qPrintable(bought));
    QCOMPARE(told(adaApp, "close"), QStringLiteral("ok home"));

    // The same again: she is told she already bought it, with its token, before anything is charged.
    const QString again = told(adaApp, "buy ELEC-IKEJA 45012345678 1000 2580");
    QVERIFY2(again.contains("You already bought this"), qPrintable(again));
    QVERIFY2(again.contains("and it succeeded."), qPrintable(again));
    QVERIFY2(again.contains(bought.section(' ', 2)), qPrintable(again));
    QCOMPARE(drive.balanceOf(ada), 150000);
    const QString second = told(adaApp, "press Buy again");
    QVERIFY2(QRegularExpression("^ok receipt [0-9]{20}$").match(second).hasMatch(), qPrintable(second));
    QCOMPARE(drive.balanceOf(ada), 50000);
    QCOMPARE(told(adaApp, "close"), QStringLiteral("ok home"));

    // More than she holds: refused in the server's words, nothing charged.
    const QString tooMuch = told(adaApp, "buy ELEC-EKO 45087654321 1000 2580");
    QVERIFY2(tooMuch.contains("Wallet balance too low|Your wallet balance is not enough for this payment."), qPrintable(tooMuch));
    QCOMPARE(told(adaApp, "press Cancel"), QStringLiteral("ok form"));
    QCOMPARE(drive.balanceOf(ada), 50000);
    QCOMPARE(told(adaApp, "close"), QStringLiteral("ok home"));

    const QString history = told(adaApp, "history 2");
    QVERIFY2(history.startsWith("ok "), qPrintable(history));
    QCOMPARE(history.mid(3).split(';'),
             (QStringList{"Ikeja Electric · 45012345678, ₦1,000.00", "Ikeja Electric · 45012345678, ₦1,000.00"}));
    const cloud::local::wallet::LedgerAudit audit = cloud::local::wallet::auditLedger(bed.cloud().store());
    QCOMPARE(audit.postingSumKobo, 0);
    QCOMPARE(audit.imbalanceKobo, 0);

    QVERIFY(adaApp.finish());
    QVERIFY(bolaApp.finish());
  }
};

TALVIK_TEST(BillsJourneyTest)
#include "tst_bills_journey.moc"
