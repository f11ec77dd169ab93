// Two people with wallets, each at the app in a process and profile of their own over one cloud folder:
// Ada sets her PIN, pays in by card on the checkout page and by bank transfer, withdraws to a bank and
// sends Bola money; Bola's wallet shows it at once. A retried send moves nothing twice, and the books
// balance after it all. A declined card brings the add-money page back from its wait, saying so.
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>

#include <optional>

#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/common/wallet_rails.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"
#include "support/wait.h"
#include "../../../cloud/wallet/wallet_driver.h"
#include "wallet_peer.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;
namespace wallet = cloud::local::wallet;

TALVIK_TEST_CHILD(walletPerson, wallet_acceptance::walletMain)

namespace {

// A browser's form post on a rail page: its status.
int postRailForm(const QString &url, const QUrlQuery &form) {
  QNetworkAccessManager network;
  QNetworkRequest request{QUrl(url)};
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
  QNetworkReply *reply = network.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
  if (!talvik::test::waitUntil([reply] { return reply->isFinished(); }, answerPatienceMs)) return 0;
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status == 0) qWarning("%s: %s", qPrintable(url), qPrintable(reply->errorString()));
  reply->deleteLater();
  return status;
}

qint64 balanceOf(CloudTestbed &bed, const QString &uid) {
  const auto doc = bed.cloud().store().get(QStringLiteral("wallets/") + uid, cloud::local::Caller::serverRights());
  return doc ? doc->data.value(QStringLiteral("balanceKobo")).asInt() : 0;
}

}  // namespace

class WalletJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  void adaPaysInWithdrawsAndPaysBola() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, "ada", "Ada", "ada");
    const QString bola = signedUpPerson(bed, "bola", "Bola", "bola_b");
    for (const QString &uid : {ada, bola})
      kit::test::await(bed.admin().doc("users/" + uid).set(kit::Map{{"emailVerified", true}}, cloud::SetOptions::mergeAll()));

    PeerProcess adaApp({bed.folder(), "walletPerson", {}, {}, {}});
    PeerProcess bolaApp({bed.folder(), "walletPerson", {}, {}, {}});
    QVERIFY(adaApp.start());
    QVERIFY(bolaApp.start());
    QCOMPARE(atHome(adaApp, "ada"), "ok " + ada);
    QCOMPARE(atHome(bolaApp, "bola"), "ok " + bola);
    QCOMPARE(told(adaApp, "wallet"), QStringLiteral("ok ₦0.00"));
    QCOMPARE(told(bolaApp, "wallet"), QStringLiteral("ok ₦0.00"));

    QCOMPARE(told(adaApp, "set-pin 2580"), QStringLiteral("ok pin set"));

    // ₦5,000 by card: the fee is the card's, the wallet gets the amount.
    const QString checkout = told(adaApp, "add-card 5000");
    QVERIFY2(checkout.startsWith("ok Pay ₦5,075.00 http://127.0.0.1:"), qPrintable(checkout));
    const QString page = checkout.section(' ', 3);
    QCOMPARE(postRailForm(page + "/pay", QUrlQuery{{"card", wallet::cardSucceeds}}), 200);
    QCOMPARE(told(adaApp, "credited"), QStringLiteral("ok Wallet credited|₦5,000.00 has been added to your Talvik wallet."));
    QCOMPARE(told(adaApp, "balance ₦5,000.00"), QStringLiteral("ok ₦5,000.00"));

    // ₦2,000 from the local bank to her account number, while the transfer panel watches.
    QCOMPARE(told(adaApp, "add-bank"), QStringLiteral("ok watching"));
    wallettest::Driver drive(bed.cloud());
    QCOMPARE(drive.bankSend(drive.accountNumberOf(ada), 2000).status, 200);
    QCOMPARE(told(adaApp, "credited"), QStringLiteral("ok Wallet credited|₦2,000.00 has been added to your Talvik wallet."));
    QCOMPARE(told(adaApp, "balance ₦7,000.00"), QStringLiteral("ok ₦7,000.00"));

    // ₦1,000 to a bank with the PIN: in progress, then paid out.
    const QString withdrawn = told(adaApp, "withdraw 1000 2580");
    QCOMPARE(withdrawn, QStringLiteral("ok receipt Processing"));
    QCOMPARE(told(adaApp, "receipt"), QStringLiteral("ok receipt Successful"));
    QCOMPARE(told(adaApp, "back"), QStringLiteral("ok wallet"));
    const qint64 afterWithdrawal = balanceOf(bed, ada);
    QVERIFY(afterWithdrawal < 600000);

    // ₦1,500 to Bola, whose open wallet shows it within a second.
    const QString sent = told(adaApp, "send " + bola + " 1500 2580");
    QVERIFY2(sent.startsWith("ok sent "), qPrintable(sent));
    QElapsedTimer seen;
    seen.start();
    QCOMPARE(told(bolaApp, "balance ₦1,500.00"), QStringLiteral("ok ₦1,500.00"));
    QVERIFY2(seen.elapsed() < 1000, qPrintable(QString::number(seen.elapsed())));

    // Its reply lost, the request is sent again with the same key: the first answer, nothing moved.
    const QString reference = sent.section(' ', 2, 2);
    const QString key = sent.section(' ', 3, 3);
    QVERIFY(!key.isEmpty());
    const auto retried = drive.transfer(ada, bola, 1500.0, key, {});
    QCOMPARE(retried.status, 200);
    QCOMPARE(retried.json->asMap().value("reference").asString(), reference);
    QCOMPARE(balanceOf(bed, bola), 150000);
    QCOMPARE(balanceOf(bed, ada), afterWithdrawal - 150000);

    // Every entry in Ada's history; the books balance.
    const QString history = told(adaApp, "history 4");
    QVERIFY2(history.startsWith("ok "), qPrintable(history));
    QStringList entries;
    for (const QString &row : history.mid(3).split(';'))
      entries << row.section(" | ", 0, 0) + " " + row.section(" | ", -1) + (row.contains("Successful") ? "" : " unsettled");
    QCOMPARE(entries, (QStringList{"Wallet transfer -₦1,500.00", "Bank withdrawal -₦1,000.00", "Money added +₦2,000.00",
                                   "Money added +₦5,000.00"}));
    const wallet::LedgerAudit audit = wallet::auditLedger(bed.cloud().store());
    QCOMPARE(audit.postingSumKobo, 0);
    QCOMPARE(audit.imbalanceKobo, 0);
    QCOMPARE(audit.negativeWallets, 0);

    QVERIFY(adaApp.finish());
    QVERIFY(bolaApp.finish());
  }

  // Neither app has a browser that takes the checkout page: each shows the address, the person pays
  // there, and each wallet is credited with its own payment and no error on the way.
  void cardTopUpWithoutBrowserCompletes() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, "ada", "Ada", "ada");
    const QString bola = signedUpPerson(bed, "bola", "Bola", "bola_b");
    for (const QString &uid : {ada, bola})
      kit::test::await(bed.admin().doc("users/" + uid).set(kit::Map{{"emailVerified", true}}, cloud::SetOptions::mergeAll()));
    PeerProcess adaApp({bed.folder(), "walletPerson", {}, {}, {}});
    PeerProcess bolaApp({bed.folder(), "walletPerson", {}, {}, {}});
    QVERIFY(adaApp.start());
    QVERIFY(bolaApp.start());
    QCOMPARE(atHome(adaApp, "ada"), "ok " + ada);
    QCOMPARE(atHome(bolaApp, "bola"), "ok " + bola);
    QCOMPARE(told(adaApp, "wallet"), QStringLiteral("ok ₦0.00"));
    QCOMPARE(told(bolaApp, "wallet"), QStringLiteral("ok ₦0.00"));
    QCOMPARE(told(adaApp, "no-browser"), QStringLiteral("ok no browser"));
    QCOMPARE(told(bolaApp, "no-browser"), QStringLiteral("ok no browser"));

    const QString adaCheckout = told(adaApp, "add-card 1500");
    QVERIFY2(adaCheckout.startsWith("ok Pay ₦1,522.50 http://127.0.0.1:"), qPrintable(adaCheckout));
    const QString bolaCheckout = told(bolaApp, "add-card 5000");
    QVERIFY2(bolaCheckout.startsWith("ok Pay ₦5,075.00 http://127.0.0.1:"), qPrintable(bolaCheckout));
    QCOMPARE(postRailForm(bolaCheckout.section(' ', 3) + "/pay", QUrlQuery{{"card", wallet::cardSucceeds}}), 200);
    QCOMPARE(postRailForm(adaCheckout.section(' ', 3) + "/pay", QUrlQuery{{"card", wallet::cardSucceeds}}), 200);
    QCOMPARE(told(adaApp, "credited"), QStringLiteral("ok Wallet credited|₦1,500.00 has been added to your Talvik wallet."));
    QCOMPARE(told(bolaApp, "credited"), QStringLiteral("ok Wallet credited|₦5,000.00 has been added to your Talvik wallet."));
    QCOMPARE(told(adaApp, "balance ₦1,500.00"), QStringLiteral("ok ₦1,500.00"));
    QCOMPARE(told(bolaApp, "balance ₦5,000.00"), QStringLiteral("ok ₦5,000.00"));
    QCOMPARE(balanceOf(bed, ada), 150000);
    QCOMPARE(balanceOf(bed, bola), 500000);

    QVERIFY(adaApp.finish());
    QVERIFY(bolaApp.finish());
  }

  void aDeclinedCardEndsTheWait() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, "ada", "Ada", "ada");
    kit::test::await(bed.admin().doc("users/" + ada).set(kit::Map{{"emailVerified", true}}, cloud::SetOptions::mergeAll()));
    PeerProcess adaApp({bed.folder(), "walletPerson", {}, {}, {}});
    QVERIFY(adaApp.start());
    QCOMPARE(atHome(adaApp, "ada"), "ok " + ada);
    QCOMPARE(told(adaApp, "wallet"), QStringLiteral("ok ₦0.00"));

    const QString checkout = told(adaApp, "add-card 1500");
    QVERIFY2(checkout.startsWith("ok Pay ₦1,522.50 http://127.0.0.1:"), qPrintable(checkout));
    const QString page = checkout.section(' ', 3);
    QCOMPARE(postRailForm(page + "/pay", QUrlQuery{{"card", wallet::cardDeclined}}), 402);
    // The screen follows the payment's failure, as the checkout page does.
    const QString said = told(adaApp, "not-added");
    QVERIFY2(said.contains("Your card payment did not go through. Nothing was added to your wallet."), qPrintable(said));
    QCOMPARE(postRailForm(page + "/pay", QUrlQuery{{"card", wallet::cardSucceeds}}), 409);
    QCOMPARE(balanceOf(bed, ada), 0);
    QVERIFY(adaApp.finish());
  }
};

TALVIK_TEST(WalletJourneyTest)
#include "tst_wallet_journey.moc"
