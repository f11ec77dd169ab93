// The owner of Ada Foods and her manager, each at the app in a process of their own over one cloud
// folder: the owner turns the business wallet on, records cash taken by hand, pays the manager with
// her PIN and gets a receipt, then finds the payment in the history with its details; the manager's
// process sees the money arrive, and his own payment over his daily allowance is refused in words.
// The books balance to the kobo.
#include <QTest>

#include "../../../cloud/wallet/wallet_driver.h"
#include "cloud/firestore/firestore.h"
#include "cloud/local/api/wallet_ledger.h"
#include "moneyout_peer.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;
using namespace Qt::StringLiterals;
namespace wallet = cloud::local::wallet;

TALVIK_TEST_CHILD(moneyOutPerson, moneyout_acceptance::moneyOutMain)

class MoneyOutJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  void theOwnerPaysHerManagerAndTheBooksShowIt() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, u"ada"_s, u"Ada Obi"_s, u"ada"_s);
    const QString bola = signedUpPerson(bed, u"bola"_s, u"Bola Ade"_s, u"bola_b"_s);
    signedUpPerson(bed, u"carl"_s, u"Carl Eze"_s, u"carl_e"_s);
    kit::test::await(bed.admin().doc(u"businessProfiles/"_s + ada).set({{u"status"_s, u"verified"_s}, {u"businessName"_s, u"Ada Foods"_s}}));
    // Bola manages the shop with a daily allowance of ₦1,000.
    kit::test::await(bed.admin().doc(u"businessMembers/"_s + ada + u"/roster/"_s + bola)
                         .set({{u"uid"_s, bola}, {u"role"_s, u"manager"_s}, {u"status"_s, u"active"_s}, {u"dailyLimitKobo"_s, 100000}}));
    for (const QString &uid : {ada, bola})
      kit::test::await(bed.admin().doc(u"users/"_s + uid).set(kit::Map{{"emailVerified", true}}, cloud::SetOptions::mergeAll()));

    PeerProcess adaApp({bed.folder(), u"moneyOutPerson"_s, {}, {}, {}});
    PeerProcess bolaApp({bed.folder(), u"moneyOutPerson"_s, {}, {}, {}});
    QVERIFY(adaApp.start());
    QVERIFY(bolaApp.start());
    QCOMPARE(atHome(adaApp, u"ada"_s), u"ok "_s + ada);
    QCOMPARE(atHome(bolaApp, u"bola"_s), u"ok "_s + bola);

    const QString number = told(adaApp, u"turn-on"_s).section(u' ', 1);
    QVERIFY2(wallet::isAccountNumber(number), qPrintable(number));
    // A customer's bank pays ₦20,000 into the business's number (₦19,700 after the merchant fee).
    wallettest::Driver drive(bed.cloud());
    QCOMPARE(drive.bankSend(number, 20000, u"Kemi Stores"_s).status, 200);

    QCOMPARE(told(adaApp, u"record-cash 1,500.50 Walk-in"_s), u"ok +₦1,500.50 Walk-in"_s);

    QCOMPARE(told(bolaApp, u"watch-wallet"_s), u"ok watching"_s);
    QCOMPARE(told(adaApp, u"set-pin 2580"_s), u"ok pin set"_s);
    QCOMPARE(told(adaApp, u"money-out "_s + ada + u" Bola 5000 supplier 2580"_s),
             u"ok Bola 500000 fee 1000 | Fee ₦10.00 · Total ₦5,010.00 from the business wallet"
             u" | Sent Talvik to Talvik, instantly, with a ₦10.00 charge."_s);
    QCOMPARE(told(bolaApp, u"wallet-shows 500000"_s), u"ok 500000"_s);

    QCOMPARE(told(adaApp, u"outflow Payment to Bola"_s),
             u"ok Paying a supplier | Paid to: Bola | Sent by: Ada · Owner | Talvik fee: ₦10.00"
             u" | Total taken from wallet: ₦5,010.00"_s);

    QCOMPARE(told(bolaApp, u"set-pin 1357"_s), u"ok pin set"_s);
    QCOMPARE(told(bolaApp, u"money-out "_s + ada + u" Carl 2000 supplier 1357"_s),
             u"ok refused That is over your remaining daily limit of ₦1,000.00. | ₦1,000.00 left of your daily limit"_s);

    const auto figures = bed.cloud().store().get(u"businesses/"_s + ada, cloud::local::Caller::serverRights());
    QCOMPARE(figures->data.value(u"balanceKobo"_s).asInt(), 2000000 - 30000 - 501000);
    const wallet::LedgerAudit audit = wallet::auditLedger(bed.cloud().store());
    QCOMPARE(audit.postingSumKobo, 0);
    QCOMPARE(audit.imbalanceKobo, 0);
    QCOMPARE(audit.negativeWallets, 0);

    QVERIFY(adaApp.finish());
    QVERIFY(bolaApp.finish());
  }
};

TALVIK_TEST(MoneyOutJourneyTest)
#include "tst_money_out_journey.moc"
