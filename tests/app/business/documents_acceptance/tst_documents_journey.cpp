// A bakery and its customer, each at the app in a process of their own over one cloud folder: in
// their business chat the owner makes an invoice with VAT and sends it; the customer's card offers to
// pay it, she pays with her PIN, her receipt and its PDF say the payment succeeded, and both cards come
// to say "Paid"; paying the same invoice again is refused in words, and the money moved once.
#include <QTest>

#include "cloud/firestore/firestore.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/local_cloud.h"
#include "cloud/local/store/server_transaction.h"
#include "documents_peer.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;
using namespace Qt::StringLiterals;
namespace wallet = cloud::local::wallet;

TALVIK_TEST_CHILD(documentsPerson, documents_acceptance::documentsMain)

class DocumentsJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  void theCustomerPaysAnInvoiceFromTheChat() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, u"ada"_s, u"Ada Obi"_s, u"ada"_s);
    const QString bola = signedUpPerson(bed, u"bola"_s, u"Bola Ade"_s, u"bola_b"_s);
    kit::test::await(bed.admin().doc(u"businessProfiles/"_s + ada)
                         .set({{u"status"_s, u"verified"_s}, {u"businessName"_s, u"Ada Bakes"_s}, {u"ownerId"_s, ada},
                               {u"phoneNumber"_s, u"08031234567"_s}, {u"email"_s, u"hello@adabakes.ng"_s}}));
    // The business wallet is on, so invoices can be paid into it.
    kit::test::await(bed.admin().doc(u"businesses/"_s + ada).set({{u"ownerUid"_s, ada}, {u"consentedAt"_s, u"2026-09-10T08:00:00.000Z"_s}}));
    for (const QString &uid : {ada, bola})
      kit::test::await(bed.admin().doc(u"users/"_s + uid).set(kit::Map{{"emailVerified", true}}, cloud::SetOptions::mergeAll()));
    cloud::local::Store &store = bed.cloud().store();
    cloud::local::runServerTransaction(store, [&](cloud::local::ServerTransaction &tx) {
      wallet::Ledger(tx).post(u"funding"_s, wallet::newReference(),
                              {{wallet::walletAccount(bola), 5000000}, {wallet::systemAccount(wallet::cardClearing), -5000000}});
    });

    PeerProcess adaApp({bed.folder(), u"documentsPerson"_s, {}, {}, {}});
    PeerProcess bolaApp({bed.folder(), u"documentsPerson"_s, {}, {}, {}});
    QVERIFY(adaApp.start());
    QVERIFY(bolaApp.start());
    QCOMPARE(atHome(adaApp, u"ada"_s), u"ok "_s + ada);
    QCOMPARE(atHome(bolaApp, u"bola"_s), u"ok "_s + bola);

    // Bola writes to the bakery from its page; Ada answers in the business chat.
    QCOMPARE(told(bolaApp, u"chat business-page "_s + ada), u"ok page Ada Bakes"_s);
    QVERIFY(told(bolaApp, u"chat message-business"_s).startsWith(u"ok "_s));
    QVERIFY(told(bolaApp, u"chat send Can I order two cakes?"_s).startsWith(u"ok sent "_s));
    QCOMPARE(told(bolaApp, u"set-pin 2580"_s), u"ok pin set"_s);
    QCOMPARE(told(adaApp, u"chat inbox"_s), u"ok list"_s);
    QCOMPARE(told(adaApp, u"chat open-row Bola · Ada Bakes"_s), u"ok chat Bola · Ada Bakes"_s);
    QVERIFY(told(adaApp, u"chat sees Can I order two cakes?"_s).startsWith(u"ok sees "_s));

    // 2 × ₦12,500 with 7.5 % VAT: ₦26,875.
    const QString sent = told(adaApp, u"send-invoice Cake 2 12500 Bola Ade"_s);
    QVERIFY2(sent.startsWith(u"ok INV-"_s), qPrintable(sent));
    const QString number = sent.section(u' ', 1, 1);
    const QString docId = sent.section(u' ', 2, 2);
    QVERIFY2(sent.contains(u"Awaiting payment"_s) && sent.contains(u"₦26,875"_s) && sent.contains(u"For Bola Ade"_s) &&
                 sent.contains(u"Cancel"_s) && !sent.contains(u"Pay ₦"_s),
             qPrintable(sent));

    // Her receipt follows the payment as stored: successful, and its PDF vouches for it.
    QCOMPARE(told(bolaApp, u"pay-card "_s + number + u" 2580"_s), u"ok receipt Payment successful|successful"_s);
    const QString bolaPaid = told(bolaApp, u"card "_s + number + u" Paid"_s);
    const QString adaPaid = told(adaApp, u"card "_s + number + u" Paid"_s);
    QVERIFY2(bolaPaid.startsWith(u"ok "_s) && !bolaPaid.contains(u"Pay ₦"_s), qPrintable(bolaPaid));
    QVERIFY2(adaPaid.startsWith(u"ok "_s) && !adaPaid.contains(u"Cancel"_s), qPrintable(adaPaid));

    QCOMPARE(told(bolaApp, u"pay-again "_s + docId + u" "_s + ada + u" 2580"_s), u"ok refused This invoice is already paid."_s);

    // The stored total left Bola's wallet once.
    const auto bolaWallet = store.get(u"wallets/"_s + bola, cloud::local::Caller::serverRights());
    QCOMPARE(bolaWallet->data.value(u"balanceKobo"_s).asInt(), qint64(5000000 - 2687500));
    const wallet::LedgerAudit audit = wallet::auditLedger(store);
    QCOMPARE(audit.postingSumKobo, 0);
    QCOMPARE(audit.imbalanceKobo, 0);
    QCOMPARE(audit.negativeWallets, 0);

    QVERIFY(adaApp.finish());
    QVERIFY(bolaApp.finish());
  }
};

TALVIK_TEST(DocumentsJourneyTest)
#include "tst_documents_journey.moc"
