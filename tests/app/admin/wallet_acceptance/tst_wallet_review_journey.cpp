// Ada funds her wallet and withdraws; the payout simulator leaves the withdrawal uncertain. Carol, at two
// consoles of her own, sees it held on the wallet monitor; one console refunds it with a reason, Ada's
// wallet shows the money back once, and the other console's refund is refused. The deposits screen's
// day is the ledger's.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>

#include "../../wallet/acceptance/wallet_peer.h"
#include "app/common/text/format_kobo.h"
#include "cloud/local/api/common/rail_switches.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/common/wallet_rails.h"
#include "cloud/local/api/wallet_support.h"
#include "kit/clock.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"
#include "support/wait.h"
#include "wallet_admin_peer.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;
namespace wallet = cloud::local::wallet;

// The name registered here is the one both consoles pass to PeerProcess below; the two have to
// match for the child to find its main function.
TALVIK_TEST_CHILD(walletAdmin, wallet_admin_acceptance::walletAdminMain)

namespace wallet_review_journey {

// Posts a form as a browser would and gives the HTTP status. Zero means no answer: either the wait
// ran out, or the reply ended without a status, whose empty attribute converts to 0. On the early
// return the reply is freed with the manager that owns it.
int postForm(const QString &url, const QUrlQuery &form) {
  QNetworkAccessManager network;
  QNetworkRequest request{QUrl(url)};
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
  QNetworkReply *reply = network.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
  if (!talvik::test::waitUntil([reply] { return reply->isFinished(); }, answerPatienceMs)) return 0;
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  reply->deleteLater();
  return status;
}

// Reads the whole collection straight from the store with the server's rights, so the access rules
// for people don't hide records from the checks.
std::vector<cloud::local::Document> all(CloudTestbed &bed, const QString &collection) {
  cloud::local::QuerySpec spec;
  spec.collectionPath = collection;
  return bed.cloud().store().query(spec, cloud::local::Caller::serverRights());
}

// A person without a wallet gives an empty map and not an error.
kit::Map walletOf(CloudTestbed &bed, const QString &uid) {
  const auto doc = bed.cloud().store().get(QStringLiteral("wallets/") + uid, cloud::local::Caller::serverRights());
  return doc ? doc->data : kit::Map{};
}

// What the ledger credited into wallets from outside today (West Africa Time).
qint64 ledgerDepositsToday(CloudTestbed &bed) {
  // West Africa Time is one hour ahead of UTC all year, so adding 3600 seconds before taking the
  // date is enough: 23:30 UTC on the 19th already belongs to the 20th. Entries below are shifted
  // the same way, or the two dates would disagree for that hour.
  const QString today = kit::Clock::nowUtc().addSecs(3600).date().toString(Qt::ISODate);
  qint64 sum = 0;
  for (const auto &entry : all(bed, QStringLiteral("ledgerEntries"))) {
    const QString kind = entry.data.value(QStringLiteral("kind")).asString();
    // Only these kinds bring money in from outside. Other entries, such as those of a withdrawal,
    // are passed over even where they touch a wallet.
    if (kind != "card_funding" && kind != "bank_transfer_funding" && kind != "bank_transfer") continue;
    const QDateTime at = QDateTime::fromString(entry.data.value(QStringLiteral("createdAt")).asString(), Qt::ISODateWithMs);
    // A createdAt that can't be parsed gives an invalid time and an empty date text, which never
    // equals today, so such an entry is left out of the sum.
    if (at.toUTC().addSecs(3600).date().toString(Qt::ISODate) != today) continue;
    // Only postings on wallet accounts are added. The other side of an entry sits on accounts with
    // other names, and counting it too would cancel the deposit out.
    for (const kit::Value &line : entry.data.value(QStringLiteral("postings")).asList())
      if (line.asMap().value(QStringLiteral("account")).asString().startsWith(QStringLiteral("wallet:")))
        sum += line.asMap().value(QStringLiteral("amountKobo")).asInt();
  }
  return sum;
}

}  // namespace wallet_review_journey

using namespace wallet_review_journey;

class WalletReviewJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  void aHeldWithdrawalIsRefundedOnceFromTwoConsoles() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, "ada", "Ada", "ada");
    const QString carol = signedUpPerson(bed, "carol", "Carol", "carol_staff");
    // Both flags are stored before any app starts, so each process finds Ada verified and Carol
    // staff from its first read.
    kit::test::await(bed.admin().doc("users/" + ada).set(kit::Map{{"emailVerified", true}}, cloud::SetOptions::mergeAll()));
    kit::test::await(bed.admin().doc("users/" + carol).set(kit::Map{{"isAdmin", true}}, cloud::SetOptions::mergeAll()));

    // Three processes over one testbed folder. Carol's two consoles share an account but not their
    // screens, which lets each keep its own dialog open on the same withdrawal.
    PeerProcess adaApp({bed.folder(), "walletPerson", {}, {}, {}});
    PeerProcess carolConsole({bed.folder(), "walletAdmin", {}, {}, {}});
    PeerProcess carolOtherConsole({bed.folder(), "walletAdmin", {}, {}, {}});
    QVERIFY(adaApp.start());
    QVERIFY(carolConsole.start());
    QVERIFY(carolOtherConsole.start());
    QCOMPARE(atHome(adaApp, "ada"), "ok " + ada);
    QCOMPARE(atHome(carolConsole, "carol"), "ok " + carol);
    QCOMPARE(atHome(carolOtherConsole, "carol"), "ok " + carol);

    // ₦5,000 by card on the checkout page.
    QCOMPARE(told(adaApp, "wallet"), QStringLiteral("ok ₦0.00"));
    QCOMPARE(told(adaApp, "set-pin 2580"), QStringLiteral("ok pin set"));
    const QString checkout = told(adaApp, "add-card 5000");
    QVERIFY2(checkout.startsWith("ok Pay "), qPrintable(checkout));
    // The answer has three words before the page's address: ok, Pay and the amount. section(' ',
    // 3) takes everything from the fourth on.
    const QString page = checkout.section(' ', 3);
    QCOMPARE(postForm(page + "/pay", QUrlQuery{{"card", wallet::cardSucceeds}}), 200);
    QCOMPARE(told(adaApp, "credited"), QStringLiteral("ok Wallet credited|₦5,000.00 has been added to your Talvik wallet."));
    QCOMPARE(told(adaApp, "balance ₦5,000.00"), QStringLiteral("ok ₦5,000.00"));

    // The payout simulator is told to leave the next withdrawals uncertain, as a browser would.
    const QString rails = page.section("/rails/", 0, 0);
    QCOMPARE(postForm(rails + "/rails/payouts/switch", QUrlQuery{{"next", "uncertain"}}), 200);
    QCOMPARE(told(adaApp, "withdraw 1000 2580"), QStringLiteral("ok receipt Processing"));
    QCOMPARE(told(adaApp, "back"), QStringLiteral("ok wallet"));
    QString withdrawalId;
    qint64 charge = 0;
    // The receipt only said Processing, so the store is polled until the withdrawal turns
    // under_review. The id and the charge found here drive the steps that follow.
    QVERIFY(talvik::test::waitUntil([&] {
      for (const auto &w : all(bed, "walletWithdrawals"))
        if (w.data.value("status").asString() == "under_review") {
          withdrawalId = w.id();
          charge = w.data.value("totalChargeKobo").asInt();
        }
      return !withdrawalId.isEmpty();
    }, answerPatienceMs));
    // The hold covers the whole charge, fee included, so the text is built from the stored
    // totalChargeKobo and not from the 1000 she asked for.
    const QString heldText = wallet::nairaText(charge) + " held for a withdrawal";
    QCOMPARE(told(adaApp, "held " + heldText), "ok " + heldText);

    // Both consoles see it held, with why; each opens its decision.
    QCOMPARE(told(carolConsole, "monitor"), QStringLiteral("ok Wallet Monitor"));
    QCOMPARE(told(carolOtherConsole, "monitor"), QStringLiteral("ok Wallet Monitor"));
    const QString held = told(carolConsole, "held " + withdrawalId);
    QCOMPARE(held, "ok Needs review | Withdrawal - NGN 1,000.00 | " + wallet::payoutUncertainReason);
    QCOMPARE(told(carolOtherConsole, "held " + withdrawalId), held);
    // Both dialogs have to be open before either refund is confirmed. Opened afterwards, the
    // second console's card would already be settled and offer no decision, and the late refund
    // could not be tried.
    QCOMPARE(told(carolOtherConsole, "open-resolve " + withdrawalId), QStringLiteral("ok dialog"));
    QCOMPARE(told(carolConsole, "open-resolve " + withdrawalId), QStringLiteral("ok dialog"));

    // One refund: Ada's hold goes, her balance is whole, once.
    const QString refunded = told(carolConsole, "confirm-refund Checked with the bank, nothing went out");
    QVERIFY2(refunded.startsWith("ok ") && refunded.contains("Wallet refunded."), qPrintable(refunded));
    QCOMPARE(told(adaApp, "held none"), QStringLiteral("ok none"));
    QCOMPARE(told(adaApp, "balance ₦5,000.00"), QStringLiteral("ok ₦5,000.00"));
    QCOMPARE(told(carolConsole, "status " + withdrawalId), QStringLiteral("ok Refunded"));

    // The other console's refund comes too late: refused in the server's words, nothing moves.
    const QString second = told(carolOtherConsole, "confirm-refund Customer called about it");
    // The answer still begins with ok because the peer reports whatever the console says; the
    // refusal is in the words, not in a failed step.
    QVERIFY2(second.startsWith("ok ") && second.contains("already refunded"), qPrintable(second));
    const kit::Map after = walletOf(bed, ada);
    // 500000 kobo is the ₦5,000 she paid in: the withdrawal took nothing in the end, and the
    // refused refund added nothing.
    QCOMPARE(after.value("balanceKobo").asInt(), 500000);
    QCOMPARE(after.value("heldKobo").asInt(), 0);
    int decisions = 0;
    // The single record must carry Carol's id and the first console's reason. A second one, left
    // by the refused attempt, would break both the summary check and the count.
    for (const auto &a : all(bed, "adminAudit"))
      if (a.data.value("targetId").asString() == withdrawalId) {
        ++decisions;
        QCOMPARE(a.data.value("adminId").asString(), carol);
        QCOMPARE(a.data.value("summary").asString(), QString("Checked with the bank, nothing went out"));
      }
    QCOMPARE(decisions, 1);
    // Goes over the whole ledger and not just Ada's wallet, so a refund that balanced her figures
    // but left the books uneven would still show.
    const wallet::LedgerAudit audit = wallet::auditLedger(bed.cloud().store());
    QCOMPARE(audit.imbalanceKobo, 0);
    QCOMPARE(audit.negativeWallets, 0);

    // The deposits screen's day is what the ledger credited today.
    const qint64 today = ledgerDepositsToday(bed);
    // The returned hold is not a deposit, so the day's figure is the one card payment. Fixing it
    // at 500000 also keeps the next comparison from passing with zero on both sides.
    QCOMPARE(today, 500000);
    const QString deposits = told(carolConsole, "deposits");
    const QString shown = formatKobo(today);
    // The total and the newest day's figure are the same sum, since the testbed's deposits all
    // fall on one day. The date is worked out in West Africa Time, as in ledgerDepositsToday.
    QCOMPARE(deposits, "ok " + shown + " | " + kit::Clock::nowUtc().addSecs(3600).date().toString(Qt::ISODate) + " " + shown);

    QVERIFY(adaApp.finish());
    QVERIFY(carolConsole.finish());
    QVERIFY(carolOtherConsole.finish());
  }
};

TALVIK_TEST(WalletReviewJourneyTest)
#include "tst_wallet_review_journey.moc"
