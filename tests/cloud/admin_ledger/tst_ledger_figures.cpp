// The console's money figures after money moved by the real routes: fundings by bank and card, a
// transfer, a payout and the assistant's tokens, asked of the staff routes as the console asks them.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include "app/admin/money/admin_wallet_cards.h"
#include "app/admin/money/admin_wallet_records.h"
#include "cloud/api_client.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/api/common/wallet_rails.h"
#include "cloud/local/assistant/token_ledger.h"
#include "cloud/local/store/server_transaction.h"
#include "../wallet/wallet_driver.h"
#include "support/cloud_testbed.h"
#include "support/test_main.h"
#include "kit/json.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using talvik::test::CloudTestbed;
using wallettest::Driver;
namespace wallet = cloud::local::wallet;

namespace ledger_figure_tests {

// A reply without JSON reads as an empty map, so a missing body shows up as a failed comparison in
// the test instead of a dereference of nothing.
kit::Map bodyOf(const cloud::local::Response &r) { return r.json ? r.json->asMap() : kit::Map{}; }

// One world per test: each test that uses it builds its own, so no money carries over. The bed
// must stay the first member, because the driver and the three people are initialised from its
// cloud in declaration order.
struct Day {
  CloudTestbed bed{true};
  Driver drive{bed.cloud()};
  QString carol = wallettest::newPerson(bed.cloud(), u"Carol"_s);
  QString ada = wallettest::newPerson(bed.cloud(), u"Ada"_s);
  QString bola = wallettest::newPerson(bed.cloud(), u"Bola"_s);
  // Zero until moveMoney() fills them from the quote routes and the token price, so expectations
  // follow the server's own prices instead of fixed numbers.
  qint64 cardFee = 0, withdrawalFee = 0, tokensCost = 0;
  QString withdrawalId;

  // Carol must be an administrator before insights() is called, since it asks a staff route as
  // her. The flag is written straight into the store.
  Day() {
    cloud::local::runServerTransaction(bed.cloud().store(), [&](cloud::local::ServerTransaction &tx) {
      tx.set(u"users/"_s + carol, kit::Map{{"displayName", "Carol"}, {"isAdmin", true}});
    });
  }

  // qFatal ends the whole run, because a QCOMPARE here would only return from this helper and the
  // test would go on to compare figures for money that never moved.
  void must(const cloud::local::Response &r, const char *what) {
    if (r.status != 200) qFatal("%s: %d %s", what, r.status, r.json ? kit::json::encode(*r.json).constData() : "");
  }

  // Ada: ₦5,000 by bank transfer and ₦2,000 by card, ₦1,000.50 sent to Bola, a ₦1,000 payout asked
  // for; Bola buys assistant tokens with what she was paid.
  void moveMoney() {
    must(drive.bankSend(drive.accountNumberOf(ada), 5000), "bank funding");
    // This only starts the card payment. The money arrives when the checkout call below pays
    // against the reference in this reply. Amounts are sent in naira, so 2000.0 becomes 200000
    // kobo in the figures.
    const auto started = drive.call(ada, "POST", u"/api/wallet/fund/initialize"_s,
                                    kit::Map{{"email", "ada@test.talvik"}, {"amount", 2000.0}});
    must(started, "card start");
    const kit::Map data = bodyOf(started).value(u"data"_s).asMap();
    // The checkout is called with no person as the caller; the reference alone ties the payment to
    // Ada's funding.
    must(drive.call({}, "POST", u"/rails/checkout/%1/pay"_s.arg(data.value(u"reference"_s).asString()),
                    kit::Map{{"card", wallet::cardSucceeds}}),
         "card payment");
    // The card fee is charged on top: Ada's wallet still gains the full 200000 kobo, which is why
    // the expected wallet balance does not subtract it.
    cardFee = bodyOf(drive.call(ada, "GET", u"/api/wallet/fund/quote?amount=2000.0"_s)).value(u"feeKobo"_s).asInt();
    must(drive.transfer(ada, bola, 1000.50, Driver::newKey(), drive.pinToken(ada)), "transfer");
    // This has to follow the transfer, because the ₦1,000.50 from Ada is all the money Bola has to
    // pay with.
    must(drive.call(bola, "POST", u"/api/ai/tokens/purchase"_s,
                    kit::Map{{"pinClient", "2"}, {"pinToken", drive.pinToken(bola)}, {"tokens", 10000},
                             {"idempotencyKey", Driver::newKey()}}),
         "tokens");
    tokensCost = cloud::local::assistant::tokenCostKobo(10000);
    const auto quote = drive.call(ada, "GET", u"/api/wallet/withdraw/quote?amount=1000.0"_s);
    // The quoted total includes the payout itself, so taking away its 100000 kobo leaves the fee.
    // A total of 102500, for instance, would mean a fee of 2500.
    withdrawalFee = bodyOf(quote).value(u"totalChargeKobo"_s).asInt() - 100000;
    const auto asked = drive.call(ada, "POST", u"/api/wallet/withdraw/request"_s,
                                  kit::Map{{"pinClient", "2"}, {"pinToken", drive.pinToken(ada)}, {"amount", 1000.0},
                                           {"bankCode", "058"}, {"accountNumber", "0123456789"}, {"accountName", "ADA OBI"},
                                           {"accountNameManuallyConfirmed", false}, {"idempotencyKey", Driver::newKey()}});
    must(asked, "withdrawal");
    withdrawalId = bodyOf(asked).value(u"receipt"_s).asMap().value(u"withdrawalId"_s).asString();
  }
  // Finishes the payout that moveMoney() leaves pending. The clock is moved first so that the
  // queued work run next finds the payout due, without any real waiting.
  void settlePayouts() {
    bed.clock()->advance(3500);
    talvik::test::runQueuedWork();
  }
  kit::Map insights(const QString &half) {
    const auto r = drive.call(carol, "GET", u"/api/admin/platform/insights?half="_s + half);
    must(r, "insights");
    return bodyOf(r).value(u"insights"_s).asMap();
  }
  // Reads the fee account's document directly, giving a second source to hold the route's figures
  // against. An account that does not exist yet counts as 0.
  qint64 feesPool() {
    const auto doc = bed.cloud().store().get(u"ledgerAccounts/fees"_s, cloud::local::Caller::serverRights());
    return doc ? doc->data.value(u"balanceKobo"_s).asInt() : 0;
  }
};

}  // namespace ledger_figure_tests

using ledger_figure_tests::bodyOf;
using ledger_figure_tests::Day;

class LedgerFiguresTest : public QObject {
  Q_OBJECT
 private slots:
  void moneyFiguresAreTheJournals() {
    Day d;
    d.moveMoney();
    // Without this guard, a fee or price of zero would let the sums below pass even if the server
    // left it out.
    QVERIFY(d.cardFee > 0 && d.withdrawalFee > 0 && d.tokensCost > 0);
    kit::Map m = d.insights(u"money"_s);
    // A payout that is asked for but not settled is pending at its bare amount, without the fee,
    // and is not yet outflow. The same two figures swap values after settlePayouts().
    QCOMPARE(m.value(u"pendingWithdrawalKobo"_s).asInt(), 100000);
    QCOMPARE(m.value(u"withdrawalOutflowKobo"_s).asInt(), 0);

    d.settlePayouts();
    m = d.insights(u"money"_s);
    // The fixed parts of the money flow are 500000 + 200000 + 100050 + 100000 = 900050 kobo, plus
    // both fees and the tokens. The transfer is absent from the wallet balance because it only
    // moves money from Ada to Bola.
    const QList<std::pair<const char *, qint64>> expected{
        {"bankFundingKobo", 500000},
        {"cardFundingKobo", 200000},
        {"fundingInflowKobo", 700000},
        {"internalTransferKobo", 100050},
        {"kesuSpendKobo", d.tokensCost},
        {"withdrawalOutflowKobo", 100000},
        {"pendingWithdrawalKobo", 0},
        {"withdrawalFeeKobo", d.withdrawalFee},
        {"cardFeeKobo", d.cardFee},
        {"paymentFeeKobo", 0},
        {"otherFeeKobo", 0},
        // Each movement once, what left its sources: the fees ride with the card payment and the payout.
        {"moneyFlowKobo", 500000 + 200000 + d.cardFee + 100050 + d.tokensCost + 100000 + d.withdrawalFee},
        // What is left in the wallets: the fundings less the payout, its fee and the tokens.
        {"walletBalanceKobo", 700000 - 100000 - d.withdrawalFee - d.tokensCost}};
    for (const auto &[key, kobo] : expected) QVERIFY2(m.value(QString::fromLatin1(key)).asInt() == kobo, key);
    // The fee pool is the sum of the fees split by kind.
    QCOMPARE(m.value(u"payoutFeeRevenueKobo"_s).asInt(), d.feesPool());
    // The pool holds both kinds of fee, so payoutFeeRevenueKobo, compared with it above, includes
    // the card fee as well as the payout fee.
    QCOMPARE(d.feesPool(), d.withdrawalFee + d.cardFee);
  }

  void assistantTokensAreCountedFromItsCallsOrSaidToBeUnmeasured() {
    Day d;
    kit::Map u = d.insights(u"usage"_s);
    // Before the first question the server must say that nothing was measured, so that a zero is
    // not mistaken for a real count.
    QCOMPARE(u.value(u"kesuTokensMeasured"_s), kit::Value(false));
    d.must(d.drive.call(d.ada, "POST", u"/api/ai/chat"_s,
                        kit::Map{{"prompt", "How do I add a product?"}, {"location", kit::Map{}}, {"research", false}}),
           "ask");
    u = d.insights(u"usage"_s);
    QCOMPARE(u.value(u"kesuTokensMeasured"_s), kit::Value(true));
    QVERIFY(u.value(u"kesuInputTokens"_s).asInt() > 0);
    QCOMPARE(u.value(u"kesuTokens"_s).asInt(), u.value(u"kesuInputTokens"_s).asInt() + u.value(u"kesuOutputTokens"_s).asInt());
  }

  // The funnel on the rows the routes wrote: Ada funded (bank and card) and moved money; Bola was paid
  // and moved money by buying tokens, never funding.
  void activationCountsRealFundingsAndMoves() {
    Day d;
    d.moveMoney();
    d.settlePayouts();
    const auto r = d.drive.call(d.carol, "GET", u"/api/admin/activation"_s);
    d.must(r, "activation");
    const kit::Map reply = bodyOf(r);
    const kit::Map funnel = reply.value(u"funnel"_s).asMap();
    // Counts people, not payments: Ada funded twice, by bank and by card, and is still one.
    QCOMPARE(funnel.value(u"everFunded"_s).asInt(), 1);
    QCOMPARE(funnel.value(u"everMovedMoney"_s).asInt(), 2);
    QCOMPARE(reply.value(u"fundedButNeverMoved"_s).asInt(), 0);
    // This is Bola. Money received by transfer is not a funding, but buying tokens does count as
    // moving money.
    QCOMPARE(reply.value(u"movedWithoutEverFunding"_s).asInt(), 1);
  }

  // The same over HTTP, as the apps call it: Ada pays by card at the checkout page and sends Bola money;
  // Carol's activation panel reads both from the server's figures.
  void activationCountsAdasCardFundingAndTransferOverHttp() {
    CloudTestbed bed;
    // These are account ids, used in document paths and as the transfer's recipient. The api
    // helper below takes the plain names instead.
    const QString carol = bed.ensureAccount(u"carol"_s), ada = bed.ensureAccount(u"ada"_s), bola = bed.ensureAccount(u"bola"_s);
    // The merge keeps whatever the account's document already holds and adds only the flag.
    kit::test::await(bed.admin().doc(u"users/"_s + carol).set(kit::Map{{"isAdmin", true}}, cloud::SetOptions::mergeAll()));
    const auto api = [&](const QString &who, const QByteArray &method, const QString &path, const kit::Value &body = {}) {
      return kit::test::await(bed.client(who).api().call(method, path, body));
    };
    const auto funnelOf = [&] {
      const cloud::ApiReply r = api(u"carol"_s, "GET", u"/admin/activation"_s);
      // QCOMPARE returns without a value when it fails, which a lambda returning a map cannot do,
      // so it sits in an inner void lambda. A failure is still recorded, but funnelOf carries on
      // and returns the body.
      [&] { QCOMPARE(r.status, 200); }();
      return r.body.asMap();
    };
    // The baseline: the 1 read at the end can then only come from Ada's card payment.
    QCOMPARE(funnelOf().value(u"funnel"_s).asMap().value(u"everFunded"_s).asInt(), 0);

    const cloud::ApiReply started = api(u"ada"_s, "POST", u"/wallet/fund/initialize"_s, kit::Map{{"email", "ada@test.talvik"}, {"amount", 2000.0}});
    QCOMPARE(started.status, 200);
    const QString page = started.body.asMap().value(u"data"_s).asMap().value(u"authorization_url"_s).asString();
    QNetworkAccessManager network;
    QNetworkRequest paying{QUrl(page + u"/pay"_s)};
    paying.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply *paid = network.post(paying, kit::json::encode(kit::Map{{"card", wallet::cardSucceeds}}));
    // The post is asynchronous. Reading the status before the reply finishes would give 0 instead
    // of 200.
    QVERIFY(talvik::test::waitUntil([paid] { return paid->isFinished(); }));
    QCOMPARE(paid->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    paid->deleteLater();
    // The wallet monitor's Fundings card reads the funding the checkout settled as successful.
    const QString reference = started.body.asMap().value(u"data"_s).asMap().value(u"reference"_s).asString();
    const auto funding = bed.cloud().store().get(u"walletFundings/"_s + reference, cloud::local::Caller::serverRights());
    QVERIFY(funding);
    // The stored document goes through the console's own parser and label, so a status the console
    // cannot read would fail here even though the payment itself worked.
    const AdminWalletFundingRecord record = AdminWalletFundingRecord::fromDoc(reference, funding->data);
    QCOMPARE(wallet_monitor::paymentStateLabel(record.status), u"Successful"_s);
    QVERIFY(!record.completedAt.isEmpty());

    const QString pin = cloud::local::runServerTransaction(bed.cloud().store(), [&](cloud::local::ServerTransaction &tx) {
      return wallet::issuePinToken(tx, ada);  // what a good PIN check hands Ada
    });
    const cloud::ApiReply sent = api(u"ada"_s, "POST", u"/wallet/transfer"_s,
                                     kit::Map{{"pinClient", "2"}, {"pinToken", pin}, {"recipientUid", bola}, {"amount", 500.0},
                                              {"idempotencyKey", Driver::newKey()}});
    QCOMPARE(sent.status, 200);

    const kit::Map reply = funnelOf();
    const kit::Map funnel = reply.value(u"funnel"_s).asMap();
    QCOMPARE(funnel.value(u"everFunded"_s).asInt(), 1);
    // Only Ada counts. Bola received ₦500 but sent nothing.
    QCOMPARE(funnel.value(u"everMovedMoney"_s).asInt(), 1);
    QCOMPARE(reply.value(u"fundedButNeverMoved"_s).asInt(), 0);
    // And the money figures count the card's funding and the transfer.
    const cloud::ApiReply money = api(u"carol"_s, "GET", u"/admin/platform/insights"_s);
    const kit::Map m = money.body.asMap().value(u"insights"_s).asMap();
    QCOMPARE(m.value(u"cardFundingKobo"_s).asInt(), 200000);
    QCOMPARE(m.value(u"internalTransferKobo"_s).asInt(), 50000);
  }
};

// The moc file is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
TALVIK_TEST(LedgerFiguresTest)
#include "tst_ledger_figures.moc"
