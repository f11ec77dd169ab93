// The owner of Ada Foods and a customer, each at the app in a process of their own over one cloud folder.
// The owner turns the wallet on and keeps the reports open; the customer pays the business from its page,
// and the server's alert of that first money in shows on the owner's screen. The owner then reads the
// business's health, makes the month's report (read back from its PDF) and has it read aloud by a test
// speech engine that writes down what it was given.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "../../../cloud/wallet/wallet_driver.h"
#include "../wallet_acceptance/bizwallet_peer.h"
#include "health_peer.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;
using namespace Qt::StringLiterals;

TALVIK_TEST_CHILD(healthOwner, health_acceptance::healthMain)

class HealthJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  void theOwnerReadsTheBusinessHealthAfterACustomerPays() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, u"ada"_s, u"Ada"_s, u"ada"_s);
    const QString bola = signedUpPerson(bed, u"bola"_s, u"Bola"_s, u"bola_b"_s);
    kit::test::await(bed.admin().doc(u"businessProfiles/"_s + ada).set({{u"status"_s, u"verified"_s}, {u"businessName"_s, u"Ada Foods"_s}}));
    kit::test::await(bed.admin().doc(u"users/"_s + bola).set(kit::Map{{"emailVerified", true}}, cloud::SetOptions::mergeAll()));
    wallettest::Driver drive(bed.cloud());
    QCOMPARE(drive.bankSend(drive.accountNumberOf(bola), 20000).status, 200);

    QTemporaryDir speech;
    const QString spoken = speech.filePath(u"spoken.txt"_s);
    QProcessEnvironment voice;
    voice.insert(u"QT_PLUGIN_PATH"_s, QStringLiteral(TALVIK_TEST_PLUGIN_DIR));
    voice.insert(u"TALVIK_SPEECH_ENGINE"_s, u"talvik-test"_s);
    voice.insert(u"TALVIK_TEST_SPEECH_LOG"_s, spoken);
    PeerProcess adaApp({bed.folder(), u"healthOwner"_s, {}, {}, voice});
    PeerProcess bolaApp({bed.folder(), u"bizWalletPerson"_s, {}, {}, {}});
    QVERIFY(adaApp.start());
    QVERIFY(bolaApp.start());
    QCOMPARE(atHome(adaApp, u"ada"_s), u"ok "_s + ada);
    QCOMPARE(atHome(bolaApp, u"bola"_s), u"ok "_s + bola);

    QVERIFY(told(adaApp, u"turn-on"_s).startsWith(u"ok "_s));
    QCOMPARE(told(adaApp, u"reports"_s), u"ok Last 7 days"_s);
    QCOMPARE(told(bolaApp, u"set-pin 2580"_s), u"ok pin set"_s);
    QVERIFY(told(bolaApp, u"pay-business "_s + ada + u" 5000 2580"_s).startsWith(u"ok Ada Foods 500000"_s));
    QCOMPARE(told(adaApp, u"alert Your first money in"_s),
             u"ok Your first money in | ₦5,000.00 came in. Every sale you record builds your rating."_s);

    QCOMPARE(told(adaApp, u"month"_s), u"ok Last 30 days ₦5,000.00"_s);
    const QString made = told(adaApp, u"pdf"_s);
    QVERIFY2(made.startsWith(u"ok "_s) && made.endsWith(u"talvik-monthly-report.pdf"_s), qPrintable(made));
    QProcess text;
    text.start(u"pdftotext"_s, {made.mid(3), u"-"_s});
    QVERIFY(text.waitForFinished(20000));
    const QString read = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(read.contains(u"Monthly business report"_s, Qt::CaseInsensitive) && read.contains(u"5,000.00"_s) && read.contains(u"75.00"_s),
             qPrintable(read));

    QCOMPARE(told(adaApp, u"read"_s), u"ok read"_s);
    QFile log(spoken);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY2(QString::fromUtf8(log.readAll())
                 .startsWith(u"Here is your month. You took in 5,000.00 naira, and spent 75.00 naira. That is a profit of "
                             u"4,925.00 naira."_s),
             qPrintable(spoken));

    QCOMPARE(told(adaApp, u"back"_s), u"ok back"_s);
    QCOMPARE(told(adaApp, u"health"_s), u"ok Unrated | Profit ₦4,925.00 | ₦5,000.00"_s);
  }
};

TALVIK_TEST(HealthJourneyTest)
#include "tst_health_journey.moc"
