/*
 * Exercises the wallet API from end to end on a local cloud: transfers, PIN tokens, withdrawals,
 * card and bank funding, the limits of the test rails, and the rules for direct client access.
 * Wallets sets up two people and a Driver that calls the routes, and the helpers above the tests
 * read answers, stored documents and the outbox. Money tests compare balances in kobo and often
 * end with an audit of the whole ledger. Where time matters, a fake clock is moved forward and,
 * for payouts, the queued work is then run. The last part lets two processes send money over one
 * cloud folder and checks that the total is unchanged.
 */
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcessEnvironment>
#include <QTest>
#include <QUrlQuery>

#include "cloud/firestore/firestore_error.h"
#include "cloud/local/api/common/pos_terminals.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/common/wallet_rails.h"
#include "kit/clock.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/peer_process.h"
#include "support/test_main.h"
#include "support/wait.h"
#include "wallet_driver.h"

using kit::test::await;
using talvik::test::CloudTestbed;
using wallettest::Driver;
namespace wallet = cloud::local::wallet;

namespace {

int statusOf(const cloud::local::Response &r) { return r.status; }
// Empty when the answer has no JSON or no code, so a success or a refusal without a code does not
// match an expected one.
QString ledgerCodeOf(const cloud::local::Response &r) { return r.json ? r.json->asMap().value("code").asString() : QString(); }
// An answer without JSON becomes an empty map, so the lookups chained onto it give empty values
// and the comparison fails cleanly.
kit::Map bodyOf(const cloud::local::Response &r) { return r.json ? r.json->asMap() : kit::Map{}; }

// Reads with the server's rights, so documents that clients may not see can be checked too; a
// missing one is an empty map.
kit::Map docOf(CloudTestbed &bed, const QString &path) {
  const auto doc = bed.cloud().store().get(path, cloud::local::Caller::serverRights());
  return doc ? doc->data : kit::Map{};
}

// Counts ledger entries through the audit. Comparing the count before and after a call shows
// whether the call posted anything, even something that left the balances alone.
qint64 entriesOf(CloudTestbed &bed) { return wallet::auditLedger(bed.cloud().store()).entries; }

// Ada with ₦5,000 from the local bank, and Bola with nothing.
struct Wallets {
  // The order of declaration matters: drive and the two people are made from bed.cloud(), so bed
  // must be built before them.
  CloudTestbed bed;
  Driver drive{bed.cloud()};
  QString ada = wallettest::newPerson(bed.cloud(), QStringLiteral("Ada"));
  QString bola = wallettest::newPerson(bed.cloud(), QStringLiteral("Bola"));

  // Pass true for a test that moves the time with bed.clock(). A funding of 0 leaves Ada's wallet
  // empty, for tests that bring money in by another way; a failed funding ends the run with
  // qFatal.
  explicit Wallets(bool fakeClock = false, qint64 fundNaira = 5000) : bed(fakeClock) {
    if (fundNaira > 0) {
      const auto sent = drive.bankSend(drive.accountNumberOf(ada), fundNaira);
      if (sent.status != 200) qFatal("funding failed");
    }
  }
  // Three things must be zero: the sum of all postings, the difference the audit finds between
  // accounts and postings, and the number of wallets below zero. A balance check on two people
  // would miss a kobo that went astray elsewhere.
  void expectBooksBalance() {
    const wallet::LedgerAudit audit = wallet::auditLedger(bed.cloud().store());
    QCOMPARE(audit.postingSumKobo, 0);
    QCOMPARE(audit.imbalanceKobo, 0);
    QCOMPARE(audit.negativeWallets, 0);
  }
  // Goes through the whole outbox and lets later lines win, so a code from an earlier payment is
  // not picked up. It is empty when the file cannot be opened or holds no code.
  QString lastOutboxCode() {
    QFile outbox(bed.cloud().outboxPath());
    if (!outbox.open(QIODevice::ReadOnly)) return {};
    static const QRegularExpression code(QStringLiteral("card payment code is ([0-9]{6})"));
    QString found;
    for (const QByteArray &line : outbox.readAll().split('\n')) {
      const auto m = code.match(QString::fromUtf8(line));
      if (m.hasMatch()) found = m.captured(1);
    }
    return found;
  }
};

// A browser's form post: status and page.
std::pair<int, QString> postForm(const QString &url, const QUrlQuery &form) {
  // The manager is local to the call and must live until the reply has been read.
  QNetworkAccessManager network;
  QNetworkRequest request{QUrl(url)};
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
  QNetworkReply *reply = network.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
  // The reply arrives through the event loop, so it has to be waited for. If it does not finish in
  // time the status is 0, which is no HTTP status and matches none of the expected ones.
  if (!talvik::test::waitUntil([reply] { return reply->isFinished(); })) return {0, {}};
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QString page = QString::fromUtf8(reply->readAll());
  reply->deleteLater();
  return {status, page};
}

// Gives only the page text, without the status; it is empty when the reply did not finish in time.
QString getPage(const QString &url) {
  QNetworkAccessManager network;
  QNetworkReply *reply = network.get(QNetworkRequest{QUrl(url)});
  if (!talvik::test::waitUntil([reply] { return reply->isFinished(); })) return {};
  const QString page = QString::fromUtf8(reply->readAll());
  reply->deleteLater();
  return page;
}

}  // namespace

// Each test makes its own cloud, so they can run alone and in any order.
class WalletRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  // Follows one payment through its first send, a retry and a misuse of its key, then looks at the
  // rows it left behind.
  void transferMovesMoneyOnce() {
    Wallets w;
    QCOMPARE(w.drive.balanceOf(w.ada), 500000);
    // One key is used for all three calls. It is what lets the server tell a retry from a new
    // payment.
    const QString key = Driver::newKey();
    const auto sent = w.drive.transfer(w.ada, w.bola, 1500.0, key, w.drive.pinToken(w.ada));
    QCOMPARE(statusOf(sent), 200);
    const QString reference = bodyOf(sent).value("reference").asString();
    QVERIFY(!reference.isEmpty());
    QCOMPARE(w.drive.balanceOf(w.ada), 350000);
    QCOMPARE(w.drive.balanceOf(w.bola), 150000);

    // The lost reply's retry: the first answer again, nothing moved (no PIN needed for a replay).
    const auto again = w.drive.transfer(w.ada, w.bola, 1500, key, {});
    // The first call sent 1500.0 and this one the integer 1500. They count as the same payment, so
    // the comparison is not about how the number was written.
    QCOMPARE(statusOf(again), 200);
    QCOMPARE(bodyOf(again).value("reference").asString(), reference);
    QCOMPARE(w.drive.balanceOf(w.ada), 350000);
    // The same key for another payment is refused.
    const auto other = w.drive.transfer(w.ada, w.bola, 1600, key, w.drive.pinToken(w.ada));
    // ₦1,600 under the key of a ₦1,500 payment gets 409; it is neither paid nor answered with the
    // earlier result.
    QCOMPARE(statusOf(other), 409);
    QCOMPARE(w.drive.balanceOf(w.bola), 150000);

    // Each side sees its own row, with the balance after it.
    cloud::local::QuerySpec rows;
    rows.collectionPath = QStringLiteral("walletTransactions");
    // Both rows carry the same reference, which is how the two sides of a transfer are found
    // together.
    rows.filters.push_back(cloud::Filter::where("reference", cloud::FilterOp::Equal, reference));
    const auto found = w.bed.cloud().store().query(rows, cloud::local::Caller::serverRights());
    // Exactly two rows, one for each side; the replay and the refused payment added none.
    QCOMPARE(found.size(), size_t(2));
    for (const auto &row : found) {
      const bool mine = row.data.value("uid").asString() == w.ada;
      QCOMPARE(row.data.value("direction").asString(), QString(mine ? "debit" : "credit"));
      QCOMPARE(row.data.value("amountKobo").asInt(), 150000);
      // Ada has 500000 - 150000 = 350000 left, and Bola goes from 0 to 150000.
      QCOMPARE(row.data.value("balanceAfterKobo").asInt(), mine ? 350000 : 150000);
    }
    w.expectBooksBalance();
  }

  // `change` names what the test does differently from a good payment, and is empty when only the
  // amount is wrong. An empty `code` means that no code is checked for that row.
  void refusals_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<kit::Value>("amount");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::newRow("zero") << "" << kit::Value(0) << 400 << "INVALID_AMOUNT";
    QTest::newRow("negative") << "" << kit::Value(-5.0) << 400 << "INVALID_AMOUNT";
    // ₦1.005 is 100.5 kobo, which is not a whole number.
    QTest::newRow("three decimals") << "" << kit::Value(1.005) << 400 << "INVALID_AMOUNT";
    // In binary floating point this is 0.30000000000000004. It is refused and not rounded to 30
    // kobo, so an app has to send a clean decimal.
    QTest::newRow("float sum") << "" << kit::Value(0.1 + 0.2) << 400 << "INVALID_AMOUNT";
    QTest::newRow("text") << "" << kit::Value("100") << 400 << "INVALID_AMOUNT";
    // Far beyond what a 64-bit count of kobo can hold, so it has to be caught before it is
    // converted.
    QTest::newRow("huge") << "" << kit::Value(1e300) << 400 << "INVALID_AMOUNT";
    // 500001 kobo against a balance of 500000: a single kobo too much is enough.
    QTest::newRow("more than the balance") << "" << kit::Value(5000.01) << 402 << "INSUFFICIENT_BALANCE";
    QTest::newRow("no PIN token") << "no pin" << kit::Value(10) << 403 << "PIN_REQUIRED";
    QTest::newRow("made-up PIN token") << "fake pin" << kit::Value(10) << 403 << "PIN_REQUIRED";
    QTest::newRow("another person's PIN token") << "bola's pin" << kit::Value(10) << 403 << "PIN_REQUIRED";
    QTest::newRow("spent PIN token") << "spent pin" << kit::Value(10) << 403 << "PIN_REQUIRED";
    QTest::newRow("no idempotency key") << "no key" << kit::Value(10) << 400 << "";
    QTest::newRow("to oneself") << "self" << kit::Value(10) << 400 << "";
    QTest::newRow("to nobody") << "nobody" << kit::Value(10) << 404 << "";
  }
  void refusals() {
    QFETCH(QString, change);
    QFETCH(kit::Value, amount);
    QFETCH(int, status);
    QFETCH(QString, code);
    Wallets w;
    // Counted before anything else is posted; the final comparison relies on that.
    const qint64 entries = entriesOf(w.bed);
    // Starts from a good token, so rows that change nothing about the PIN are refused for their
    // own reason.
    QString pin = w.drive.pinToken(w.ada);
    if (change == "no pin") pin.clear();
    if (change == "fake pin") pin = QString(64, u'a');
    if (change == "bola's pin") pin = w.drive.pinToken(w.bola);
    // Really pays ₦1 with the token to use it up. This posts one entry, which the count at the end
    // allows for.
    if (change == "spent pin") QCOMPARE(statusOf(w.drive.transfer(w.ada, w.bola, 1, Driver::newKey(), pin)), 200);
    const QString to = change == "self" ? w.ada : change == "nobody" ? QStringLiteral("nobody") : w.bola;
    // Read only now, because the "spent pin" row has already taken ₦1 from Ada.
    const qint64 before = w.drive.balanceOf(w.ada);
    const auto refused = w.drive.transfer(w.ada, to, amount, change == "no key" ? QString() : Driver::newKey(), pin);
    QCOMPARE(statusOf(refused), status);
    // A refusal has a false status and a message in its body as well as the HTTP status, whatever
    // the reason.
    QCOMPARE(bodyOf(refused).value("status").asBool(), false);
    if (!code.isEmpty()) QCOMPARE(ledgerCodeOf(refused), code);
    QVERIFY(!bodyOf(refused).value("message").asString().isEmpty());
    QCOMPARE(w.drive.balanceOf(w.ada), before);
    // The refused call itself posts nothing; the one extra entry belongs to the ₦1 payment made
    // above.
    QCOMPARE(entriesOf(w.bed), entries + (change == "spent pin" ? 1 : 0));
    w.expectBooksBalance();
  }

  // Needs the fake clock to make a token grow old without waiting.
  void pinTokensAreShortLivedAndSingleUse() {
    Wallets w(true);
    // The token of a refused payment is spent all the same.
    const QString pin = w.drive.pinToken(w.ada);
    // The token is good here, so the lack of money is what is reported: ₦9,000 against ₦5,000. The
    // next call, for an affordable ₦10, shows that the token went with it.
    QCOMPARE(ledgerCodeOf(w.drive.transfer(w.ada, w.bola, 9000, Driver::newKey(), pin)), QString("INSUFFICIENT_BALANCE"));
    QCOMPARE(ledgerCodeOf(w.drive.transfer(w.ada, w.bola, 10, Driver::newKey(), pin)), QString("PIN_REQUIRED"));
    // A token older than five minutes is refused, and spent.
    const QString old = w.drive.pinToken(w.ada);
    // One second past the lifetime, so the check does not hang on the exact boundary.
    w.bed.clock()->advance(wallet::tokenLifetimeMs + 1000);
    // The code changes between the two calls: the first finds the token too old and uses it up,
    // and the second no longer finds it at all.
    QCOMPARE(ledgerCodeOf(w.drive.transfer(w.ada, w.bola, 10, Driver::newKey(), old)), QString("PIN_TOKEN_EXPIRED"));
    QCOMPARE(ledgerCodeOf(w.drive.transfer(w.ada, w.bola, 10, Driver::newKey(), old)), QString("PIN_REQUIRED"));
    QCOMPARE(w.drive.balanceOf(w.ada), 500000);

    // The token the PIN routes hand out is the one payments take.
    const auto set = w.drive.call(w.ada, "POST", QStringLiteral("/api/wallet/pin/set"), kit::Map{{"pin", "2468"}});
    QCOMPARE(statusOf(set), 200);
    // Setting a PIN gives a token in its answer, and that one is taken by the transfer route
    // without asking for the PIN again.
    const QString earned = bodyOf(set).value("pinToken").asString();
    QCOMPARE(statusOf(w.drive.transfer(w.ada, w.bola, 10, Driver::newKey(), earned)), 200);
    w.expectBooksBalance();
  }

  // The amount is the total and not the sum per person. ₦100.01 is 10001 kobo, which does not
  // divide by two: Bola, listed first, gets 5001 and Cy 5000.
  void transferToMany() {
    Wallets w;
    const QString cy = wallettest::newPerson(w.bed.cloud(), QStringLiteral("Cy"));
    const kit::Map body{{"pinClient", "2"}, {"pinToken", w.drive.pinToken(w.ada)},
                        {"recipientUids", kit::List{w.bola, cy}}, {"amount", 100.01},
                        {"idempotencyKey", Driver::newKey()}};
    QCOMPARE(statusOf(w.drive.call(w.ada, "POST", QStringLiteral("/api/wallet/transfer-many"), body)), 200);
    // The sum is checked as well as Bola's part, so no kobo is lost or made in the division, and
    // Ada pays exactly 10001.
    QCOMPARE(w.drive.balanceOf(w.bola) + w.drive.balanceOf(cy), 10001);
    QCOMPARE(w.drive.balanceOf(w.bola), 5001);
    QCOMPARE(w.drive.balanceOf(w.ada), 500000 - 10001);
    w.expectBooksBalance();
  }

  // The balances are in kobo and show the outcome of each row. A payout of ₦1,000 costs 100000
  // plus a fee of 1000; a failed one gives back everything, fee included; one under review has not
  // left the balance yet.
  void withdrawalsSettleOnThePayoutRail_data() {
    QTest::addColumn<QString>("accountNumber");
    QTest::addColumn<double>("naira");
    QTest::addColumn<QString>("status");
    QTest::addColumn<qint64>("balanceAfter");
    QTest::newRow("paid out") << "0123456789" << 1000.0 << "completed" << qint64(500000 - 100000 - 1000);
    QTest::newRow("invalid account") << wallet::invalidAccountNumber << 1000.0 << "failed" << qint64(500000);
    // The account number is the one that works in the first row, so the failure comes from the
    // amount. Ada is given ₦505,000 for this row, or she could not ask for so much.
    QTest::newRow("above the limit") << "0123456789" << 500000.5 << "failed" << qint64(50500000);
    QTest::newRow("manual review") << wallet::reviewAccountNumber << 1000.0 << "under_review" << qint64(500000);
  }
  // One run through the life of a withdrawal: quote, request, money held, settlement by the payout
  // rail.
  void withdrawalsSettleOnThePayoutRail() {
    QFETCH(QString, accountNumber);
    QFETCH(double, naira);
    QFETCH(QString, status);
    QFETCH(qint64, balanceAfter);
    // Starts unfunded because the sum depends on the row, and with a fake clock because settlement
    // comes some time after the request.
    Wallets w(true, 0);
    QCOMPARE(statusOf(w.drive.bankSend(w.drive.accountNumberOf(w.ada), naira > 5000 ? 505000 : 5000)), 200);
    const qint64 funded = w.drive.balanceOf(w.ada);
    // One decimal is needed to carry the 0.5 of the largest amount into the query.
    const auto quote = w.drive.call(w.ada, "GET", QStringLiteral("/api/wallet/withdraw/quote?amount=") + QString::number(naira, 'f', 1));
    QCOMPARE(statusOf(quote), 200);
    QVERIFY(bodyOf(quote).value("sufficient").asBool());
    // The amount plus the fee. The receipt must show the same charge and the wallet must hold the
    // same sum.
    const qint64 charge = bodyOf(quote).value("totalChargeKobo").asInt();
    const kit::Map body{{"pinClient", "2"}, {"pinToken", w.drive.pinToken(w.ada)}, {"amount", naira},
                        {"bankCode", "058"}, {"accountNumber", accountNumber}, {"accountName", "ADA OBI"},
                        {"accountNameManuallyConfirmed", false}, {"idempotencyKey", Driver::newKey()}};
    const auto asked = w.drive.call(w.ada, "POST", QStringLiteral("/api/wallet/withdraw/request"), body);
    QCOMPARE(statusOf(asked), 200);
    const kit::Map receipt = bodyOf(asked).value("receipt").asMap();
    // The request is accepted before the bank has said anything, so even the rows that will fail
    // begin as processing.
    QCOMPARE(receipt.value("status").asString(), QString("processing"));
    QCOMPARE(receipt.value("totalChargeKobo").asInt(), charge);
    const QString id = receipt.value("withdrawalId").asString();
    // Held, not taken, until the bank settles: it can be neither spent nor withdrawn twice.
    QCOMPARE(w.drive.balanceOf(w.ada), funded);
    QCOMPARE(w.drive.heldOf(w.ada), charge);
    // Asks for one kobo more than is free. With 500000 funded and 101000 held, 399000 is free, so
    // this tries 399001 kobo, or ₦3,990.01.
    QCOMPARE(ledgerCodeOf(w.drive.transfer(w.ada, w.bola, double(funded - charge + 1) / 100, Driver::newKey(),
                                     w.drive.pinToken(w.ada))),
             QString("INSUFFICIENT_BALANCE"));
    w.expectBooksBalance();

    // Moving the clock makes the settlement due, and running the queued work lets it happen. Both
    // are needed before the document is read.
    w.bed.clock()->advance(3500);
    talvik::test::runQueuedWork();
    const kit::Map settled = docOf(w.bed, QStringLiteral("walletWithdrawals/") + id);
    QCOMPARE(settled.value("status").asString(), status);
    QCOMPARE(w.drive.balanceOf(w.ada), balanceAfter);
    // Completed and failed withdrawals let go of the hold; one under review keeps it, so the money
    // cannot be spent while the question is open.
    QCOMPARE(w.drive.heldOf(w.ada), status == "under_review" ? charge : 0);
    // A failed payout keeps the rail's message with the withdrawal, so there is something to tell
    // the owner.
    if (status == "failed") QVERIFY(!settled.value("lastProviderPayload")["message"].asString().isEmpty());
    w.expectBooksBalance();
  }

  // Goes through the checkout page as a browser would, by form posts: first a declined card, then
  // one that asks for a code.
  void cardCheckout() {
    Wallets w(false, 0);
    // The provider is a setting in the store, so it is written before the first checkout is
    // started.
    await(w.bed.admin().doc("walletSettings/rails").set(kit::Map{{"cardProvider", "flutterwave"}}));
    talvik::test::runQueuedWork();
    const auto quote = w.drive.call(w.ada, "GET", QStringLiteral("/api/wallet/fund/quote?amount=5000.0"));
    // For ₦5,000 the card is charged 507500 kobo: the 500000 that reach the wallet and a fee of
    // 7500.
    QCOMPARE(bodyOf(quote).value("chargeKobo").asInt(), 500000 + 7500);
    // Each call opens a new checkout with its own reference, so the declined attempt and the paid
    // one do not mix.
    auto start = [&] {
      const auto r = w.drive.call(w.ada, "POST", QStringLiteral("/api/wallet/fund/initialize"),
                                  kit::Map{{"email", "ada@test.talvik"}, {"amount", 5000.0}});
      if (r.status != 200) qFatal("could not start a card funding");
      return bodyOf(r);
    };
    const kit::Map declined = start();
    QCOMPARE(declined.value("provider").asString(), QString("flutterwave"));
    QCOMPARE(declined.value("data")["access_code"].asString(), QString());
    const QString page = declined.value("data")["authorization_url"].asString();
    QVERIFY(page.startsWith("http://127.0.0.1:"));
    // The local stand-in page is Talvik's own: it names no card provider.
    const QString shown = getPage(page);
    QVERIFY2(shown.contains("Talvik test checkout"), qPrintable(shown));
    QVERIFY(!shown.contains("flutterwave", Qt::CaseInsensitive) && !shown.contains("Provider"));
    const QString first = declined.value("data")["reference"].asString();
    // The decline is shown to the payer as 402, and asking the wallet API about the reference then
    // gives "failed".
    QCOMPARE(postForm(page + "/pay", QUrlQuery{{"card", wallet::cardDeclined}}).first, 402);
    const auto verifyDeclined = w.drive.call(w.ada, "GET", QStringLiteral("/api/wallet/fund/verify?reference=") + first);
    QCOMPARE(bodyOf(verifyDeclined).value("data")["status"].asString(), QString("failed"));

    // The card that asks for a one-time code, sent to the outbox.
    const kit::Map second = start();
    const QString url = second.value("data")["authorization_url"].asString();
    const QString reference = second.value("data")["reference"].asString();
    // A 200 here only means that the page went on to ask for the code; the wallet is still empty
    // until the right code is posted.
    const auto [asked, askPage] = postForm(url + "/pay", QUrlQuery{{"card", wallet::cardAsksCode}});
    QCOMPARE(asked, 200);
    QVERIFY(askPage.contains("One-time code"));
    const QString code = w.lastOutboxCode();
    QCOMPARE(code.size(), 6);
    // Picks a wrong code that cannot happen to be the right one. The wrong try does not close the
    // checkout: the right code is accepted afterwards.
    QCOMPARE(postForm(url + "/otp", QUrlQuery{{"code", code == "000000" ? "111111" : "000000"}}).first, 400);
    QCOMPARE(w.drive.balanceOf(w.ada), 0);
    QCOMPARE(postForm(url + "/otp", QUrlQuery{{"code", code}}).first, 200);
    QCOMPARE(w.drive.balanceOf(w.ada), 500000);  // the fee is the card's, not the wallet's
    const auto verified = w.drive.call(w.ada, "GET", QStringLiteral("/api/wallet/fund/verify?reference=") + reference);
    QCOMPARE(bodyOf(verified).value("data")["status"].asString(), QString("success"));
    // A second payment on the same reference credits nothing; nobody else can read its state.
    QCOMPARE(postForm(url + "/pay", QUrlQuery{{"card", wallet::cardSucceeds}}).first, 409);
    QCOMPARE(w.drive.balanceOf(w.ada), 500000);
    // For Bola the reference looks like an unknown one, even though the payment exists.
    QCOMPARE(statusOf(w.drive.call(w.bola, "GET", QStringLiteral("/api/wallet/fund/verify?reference=") + reference)), 404);
    // One fee of 7500 kobo: the declined card and the refused second payment left nothing here.
    QCOMPARE(docOf(w.bed, QStringLiteral("ledgerAccounts/fees")).value("balanceKobo").asInt(), 7500);
    w.expectBooksBalance();
  }

  // Money from the stand-in bank and checkout: none where they are not served; elsewhere within a
  // daily amount per wallet, each credit told to the log.
  void testRailsStayWithinTheirDailyLimit() {
    // Declared first, so it outlives the cloud that is built further down; later it is moved to
    // the next day.
    kit::FakeClock clock;
    QStringList logged;
    cloud::local::LocalCloudOptions options;
    options.serveApi = false;
    // ₦1,000 a day for each wallet.
    options.testRails.dailyKoboPerAccount = 100000;
    // Keeps the lines by reference. The list is declared before the cloud, so it is still there
    // for as long as the cloud may log.
    options.testRails.log = [&](const QString &line) { logged << line; };
    auto cloud = cloud::local::LocalCloud::openInMemory(options);
    Driver drive(*cloud);
    const QString ada = wallettest::newPerson(*cloud, QStringLiteral("Ada"));
    const QString bola = wallettest::newPerson(*cloud, QStringLiteral("Bola"));
    const QString number = drive.accountNumberOf(ada);
    QCOMPARE(statusOf(drive.bankSend(number, 600)), 200);
    // 60000 + 60000 kobo would pass the limit of 100000. The refused sum does not count, so the
    // ₦400 after it still fits and fills the day exactly.
    QCOMPARE(statusOf(drive.bankSend(number, 600)), 429);
    QCOMPARE(statusOf(drive.bankSend(number, 400)), 200);
    QCOMPARE(statusOf(drive.bankSend(drive.accountNumberOf(bola), 1000)), 200);  // each wallet its own
    QCOMPARE(drive.balanceOf(ada), 100000);
    // A card payment beyond it takes nothing and fails.
    const auto started = drive.call(ada, "POST", QStringLiteral("/api/wallet/fund/initialize"),
                                    kit::Map{{"email", "ada@test.talvik"}, {"amount", 50.0}});
    const QString reference = bodyOf(started).value("data")["reference"].asString();
    // Nobody is signed in at the checkout; the reference in the path tells which funding is being
    // paid.
    QCOMPARE(statusOf(drive.call({}, "POST", QStringLiteral("/rails/checkout/%1/pay").arg(reference),
                                 kit::Map{{"card", wallet::cardSucceeds}})),
             429);
    // Bank and card share the limit. It is already used up, so even ₦50 by card is turned down and
    // the funding ends as failed.
    QCOMPARE(bodyOf(drive.call(ada, "GET", QStringLiteral("/api/wallet/fund/verify?reference=") + reference))
                 .value("data")["status"].asString(),
             QString("failed"));
    QCOMPARE(drive.balanceOf(ada), 100000);
    // The next business day starts again.
    clock.advance(std::chrono::hours(24));
    QCOMPARE(statusOf(drive.bankSend(number, 600)), 200);
    // Four credits: ₦600, ₦400, Bola's ₦1,000 and the ₦600 of the next day. The two refused
    // payments were not logged.
    QCOMPARE(logged.size(), 4);
    QVERIFY2(logged.first().contains(QStringLiteral("bank credited 60000 kobo to ") + ada), qPrintable(logged.first()));

    // A second cloud with the rails switched off. The account number is still issued, but the bank
    // route answers 404 and no money comes in.
    cloud::local::LocalCloudOptions closed;
    closed.serveApi = false;
    closed.testRails.served = false;
    auto server = cloud::local::LocalCloud::openInMemory(closed);
    Driver other(*server);
    const QString carl = wallettest::newPerson(*server, QStringLiteral("Carl"));
    QCOMPARE(statusOf(other.bankSend(other.accountNumberOf(carl), 1000)), 404);
    QCOMPARE(other.balanceOf(carl), 0);
  }

  // Every rail that makes money for a business counts against its wallet's one daily limit and is
  // logged: the bank into its standing account, the payment link, a counter sale's one-time account and
  // the counter's card processor.
  void everyTestRailCountsAgainstTheOneDailyLimit() {
    // As in the test before, the clock and the list of log lines come before the cloud that uses
    // them.
    kit::FakeClock clock;
    QStringList logged;
    cloud::local::LocalCloudOptions options;
    options.serveApi = false;
    options.testRails.dailyKoboPerAccount = 100000;
    options.testRails.log = [&](const QString &line) { logged << line; };
    auto cloud = cloud::local::LocalCloud::openInMemory(options);
    Driver drive(*cloud);
    const QString ada = wallettest::newPerson(*cloud, QStringLiteral("Ada"));
    // Sets up the business directly in the store, with the server's rights, in place of going
    // through its registration.
    const auto put = [&](const QString &path, const kit::Map &data) {
      cloud->store().commit({cloud::Write::set(path, data, true)}, cloud::local::Caller::serverRights());
    };
    // The business has Ada's uid as its id, so the same id is used in the profile, the menu, the
    // account and the sales.
    put("businessProfiles/" + ada, {{"businessName", "Ada Foods"}, {"status", "verified"}});
    put("businessProfiles/" + ada + "/menu/rice", {{"name", "Rice"}, {"priceKobo", qint64(30000)}, {"available", true}});
    put("businesses/" + ada, {{"ownerUid", ada}, {"consentedAt", kit::isoUtc(kit::Clock::nowUtc())},
                              {"virtualAccount", kit::Map{{"accountNumber", "9012345678"}}}});
    // Ties the account number to the business, so that a bank payment to 9012345678 reaches the
    // business wallet and not Ada's own.
    put("walletAccounts/9012345678", {{"kind", "business"}, {"businessId", ada}});
    // Opens the link to obtain a checkout, then pays it by card, and returns the status of the
    // payment. Each call is a checkout of its own.
    const auto payLink = [&](int naira) {
      const QString checkout = bodyOf(drive.call({}, "GET", QStringLiteral("/pay/%1?amount=%2").arg(ada).arg(naira), kit::Map{}))
                                   .value("checkout").asString();
      return statusOf(drive.call({}, "POST", "/pay/" + ada + "/card",
                                 kit::Map{{"checkout", checkout}, {"card", wallet::cardSucceeds}, {"payerName", "Bola"}}));
    };
    // Starts a sale of one portion of rice, 30000 kobo, and sends those ₦300 to the account made
    // for that sale.
    const auto oneTimeAccount = [&] {
      const auto started = drive.call(ada, "POST", QStringLiteral("/api/counter/sales"),
                                      kit::Map{{"businessId", ada}, {"lines", kit::List{kit::Map{{"itemId", "rice"}, {"quantity", 1}}}}});
      return statusOf(drive.bankSend(bodyOf(started).value("sale")["account"]["accountNumber"].asString(), 300));
    };
    // The terminal is approved and belongs to the same business, which the card sale below names
    // by its id.
    put("posTerminals/" + cloud::local::pos_terminals::terminalKey("FW1"),
        {{"serial", "FW1"}, {"businessId", ada}, {"status", "approved"}, {"provider", "flutterwave"}});
    // A card sale already waiting for its payment, so that the card processor's approval can be
    // called on it directly.
    put("counterSales/card1", {{"businessId", ada}, {"paymentMethod", "card"}, {"status", "awaiting_payment"}, {"kind", "sale"},
                               {"amountKobo", qint64(30000)}, {"payableKobo", qint64(30000)},
                               {"card", kit::Map{{"terminalId", "FW1"}, {"attempt", 1}, {"rrn", "100000000001"}, {"stan", "000001"}}},
                               {"lines", kit::List{kit::Map{{"itemId", "rice"}, {"name", "Rice"}, {"quantity", 1}}}}});

    // Three rails bring ₦300 each, 90000 kobo of the 100000. A fourth ₦300 from the card processor
    // would make 120000 and is refused.
    QCOMPARE(statusOf(drive.bankSend("9012345678", 300)), 200);
    QCOMPARE(payLink(300), 200);
    QCOMPARE(oneTimeAccount(), 200);
    QCOMPARE(statusOf(drive.call({}, "POST", QStringLiteral("/rails/card/card1/approve"), kit::Map{})), 429);
    // The refusal leaves the sale open, which is why it can be approved on the next day.
    QCOMPARE(cloud->store().get("counterSales/card1", cloud::local::Caller::serverRights())->data.value("status").asString(),
             QString("awaiting_payment"));
    // ₦100 is left of the day. ₦101 is too much and ₦100 fits exactly, so the refused attempts
    // have used up nothing.
    QCOMPARE(payLink(101), 429);
    QCOMPARE(payLink(100), 200);
    QCOMPARE(oneTimeAccount(), 429);
    // Only the credits are logged: bank, payment link, one-time account and the last ₦100 by link.
    // All of them name the business wallet, whichever rail they came by.
    QCOMPARE(logged.size(), 4);
    for (const QString &line : logged) QVERIFY2(line.contains(" kobo to business_" + ada + " (reference "), qPrintable(line));
    QVERIFY2(logged[1].startsWith("test rail payment link credited 30000 kobo"), qPrintable(logged[1]));

    clock.advance(std::chrono::hours(24));
    // The very sale that was refused the day before, now with a fresh limit.
    QCOMPARE(statusOf(drive.call({}, "POST", QStringLiteral("/rails/card/card1/approve"), kit::Map{})), 200);
    QVERIFY2(logged.last().startsWith("test rail card processor credited 30000 kobo"), qPrintable(logged.last()));
    QCOMPARE(wallet::auditLedger(cloud->store()).imbalanceKobo, 0);
  }

  // Takes one funding account through a wrong amount, the right one and a second payment, then
  // lets another run out of time.
  void oneOffTransferFunding() {
    Wallets w(true, 0);
    const auto started = w.drive.call(w.ada, "POST", QStringLiteral("/api/wallet/fund/transfer/start"), kit::Map{{"amount", 2000}});
    QCOMPARE(statusOf(started), 200);
    const kit::Map data = bodyOf(started).value("data").asMap();
    const QString number = data.value("accountNumber").asString();
    const QString reference = data.value("reference").asString();
    QCOMPARE(data.value("payableKobo").asInt(), 200000);
    // The answer goes to the app, and the owner's uid is no part of it.
    QVERIFY(!data.contains("uid"));
    const QString check = QStringLiteral("/api/wallet/fund/transfer/") + reference;
    QCOMPARE(bodyOf(w.drive.call(w.ada, "GET", check)).value("data")["state"].asString(), QString("pending"));
    // One kobo short is refused, and the account stays open: the right amount is accepted right
    // after.
    QCOMPARE(statusOf(w.drive.bankSend(number, 1999.99)), 400);
    QCOMPARE(statusOf(w.drive.bankSend(number, 2000)), 200);
    QCOMPARE(bodyOf(w.drive.call(w.ada, "GET", check)).value("data")["state"].asString(), QString("completed"));
    // The account was for one payment. The second ₦2,000 is turned away and the balance stays at
    // 200000.
    QCOMPARE(statusOf(w.drive.bankSend(number, 2000)), 409);
    QCOMPARE(w.drive.balanceOf(w.ada), 200000);
    QCOMPARE(statusOf(w.drive.call(w.bola, "GET", check)), 404);

    const auto late = w.drive.call(w.ada, "POST", QStringLiteral("/api/wallet/fund/transfer/start"), kit::Map{{"amount", 100}});
    // 31 minutes is past the life of the account, so the bank gets 410 and the status turns to
    // expired without any payment having come.
    w.bed.clock()->advance(31 * 60 * 1000);
    const QString lateNumber = bodyOf(late).value("data")["accountNumber"].asString();
    QCOMPARE(statusOf(w.drive.bankSend(lateNumber, 100)), 410);
    QCOMPARE(bodyOf(w.drive.call(w.ada, "GET", QStringLiteral("/api/wallet/fund/transfer/") +
                                                   bodyOf(late).value("data")["reference"].asString()))
                 .value("data")["state"].asString(),
             QString("expired"));
    QCOMPARE(w.drive.balanceOf(w.ada), 200000);
    w.expectBooksBalance();
  }

  // Checks what surrounds a wallet: its account number, the name the bank shows for it, the list
  // of banks and the fees.
  void accountsBanksAndFees() {
    Wallets w(false, 0);
    const QString number = w.drive.accountNumberOf(w.ada);
    QCOMPARE(number.size(), 10);
    QCOMPARE(w.drive.accountNumberOf(w.ada), number);  // issued once
    // The number is also kept on the person's user document, and the two must agree.
    QCOMPARE(docOf(w.bed, QStringLiteral("users/") + w.ada).value("flutterwavePsaAccount")["accountNumber"].asString(), number);
    // Bola asks about Ada's number, as somebody about to send money would, and gets the account
    // name to compare.
    const auto resolved = w.drive.call(w.bola, "POST", QStringLiteral("/api/wallet/resolve-account"),
                                       kit::Map{{"bankCode", wallet::localBankCode}, {"accountNumber", number}});
    QCOMPARE(bodyOf(resolved).value("data")["accountName"].asString(), QString("Talvik / Ada"));
    // The number is good but the bank code is not, so it is refused and no name is given.
    QCOMPARE(statusOf(w.drive.call(w.bola, "POST", QStringLiteral("/api/wallet/resolve-account"),
                                   kit::Map{{"bankCode", "000"}, {"accountNumber", number}})),
             400);
    QVERIFY(!bodyOf(w.drive.call(w.ada, "GET", QStringLiteral("/api/wallet/banks"))).value("data").asList().empty());
    QCOMPARE(bodyOf(w.drive.call(w.ada, "GET", QStringLiteral("/api/wallet/fees"))).value("transferFeeKobo").asInt(), 0);
    // Even the fee table needs a signed-in person.
    QCOMPARE(statusOf(w.drive.call({}, "GET", QStringLiteral("/api/wallet/fees"))), 401);
  }

  // Uses a testbed with a signed-in client, since this is about what the app may do to the
  // documents directly and not about the API routes.
  void clientsOnlyReadTheirOwn() {
    CloudTestbed bed;
    const QString ada = bed.signInAs(QStringLiteral("ada"));
    const QString bola = bed.ensureAccount(QStringLiteral("bola"));
    // Both wallets are created with the server's rights, so the refusals below concern documents
    // that exist.
    for (const QString &path : {QStringLiteral("wallets/") + ada, QStringLiteral("wallets/") + bola})
      bed.cloud().store().commit({cloud::local::Write::set(path, kit::Map{{"balanceKobo", 100}})},
                                 cloud::local::Caller::serverRights());
    // Waits for the task and gives the code of its refusal. The task is moved in, as it is used up
    // by the waiting.
    auto attempt = [](kit::Task<void> t) {
      return talvik::test::errorCodeOf<cloud::FirestoreError>([&] { await(std::move(t)); });
    };
    const QString denied = QStringLiteral("permission-denied");
    QCOMPARE(attempt(bed.firestore().doc("wallets/" + ada).set(kit::Map{{"balanceKobo", 1000000}})), denied);
    QCOMPARE(attempt(bed.firestore().collection("walletTransactions").doc("x").set(kit::Map{{"uid", ada}})), denied);
    QCOMPARE(attempt(bed.firestore().doc("ledgerEntries/x").set(kit::Map{{"kind", "gift"}})), denied);
    QCOMPARE(attempt(bed.firestore().doc("walletIdempotency/x").set(kit::Map{{"uid", ada}})), denied);
    // A negative fee would pay people for sending, and the settings are not writable for clients
    // in any case.
    QCOMPARE(attempt(bed.firestore().doc("walletSettings/rails").set(kit::Map{{"transferFeeKobo", -100}})), denied);
    // Asked of the server, so the answer is the rule's and not one from the client's cache.
    QCOMPARE(talvik::test::errorCodeOf<cloud::FirestoreError>(
                 [&] { await(bed.firestore().doc("wallets/" + bola).get(cloud::Source::server)); }),
             denied);
    // Ada may read her own wallet, and it still holds 100: the refused write of 1000000 did not
    // get through.
    QCOMPARE(await(bed.firestore().doc("wallets/" + ada).get(cloud::Source::server)).data().value("balanceKobo").asInt(), 100);
  }
};

// ---- two processes sending at once over one cloud folder ----

namespace {

// 402 is an expected outcome here, as the amounts are random, so it is kept apart from `failed`,
// which counts every other status and must stay at zero.
struct Tally {
  int sent = 0;
  int refused = 0;
  int failed = 0;
};

// `rounds` transfers from each of `senders` to random others, amounts that sometimes exceed the balance.
Tally sendAround(cloud::local::LocalCloud &cloud, const QStringList &senders, const QStringList &everyone, int rounds) {
  // Runs in both processes, each with its own cloud object and Driver over the same folder.
  Driver drive(cloud);
  Tally tally;
  auto *random = QRandomGenerator::global();
  for (int round = 0; round < rounds; ++round) {
    for (const QString &from : senders) {
      // Draws until the recipient is somebody else, so `everyone` must hold at least one other
      // person or this would not end.
      QString to = from;
      while (to == from) to = everyone.at(random->bounded(everyone.size()));
      // Whole kobo from 1 to 59999, divided by 100: ₦0.01 to ₦599.99. Against wallets that start
      // with ₦1,000, some payments will find too little.
      const double naira = double(random->bounded(1, 60000)) / 100.0;
      // A new key and a new PIN token for each, so no payment is taken for a replay or refused
      // over its PIN.
      const auto r = drive.transfer(from, to, naira, Driver::newKey(), drive.pinToken(from));
      if (r.status == 200) ++tally.sent;
      else if (r.status == 402) ++tally.refused;
      else ++tally.failed;
    }
  }
  return tally;
}

// The main function of the second process. It opens the folder the parent names in the environment
// and answers commands until it is told to stop.
int ledgerPeer() {
  auto cloud = cloud::local::LocalCloud::openFolder(qEnvironmentVariable("TALVIK_CLOUD_DIR"));
  talvik::test::PeerCommands commands([&](QString line) -> kit::Task<QString> {
    // "send <rounds> <sender,...> <everyone,...>"
    const QStringList words = line.split(u' ');
    // Any other command gets an error line, which does not begin with the "sent " the parent waits
    // for.
    if (words.value(0) != QLatin1String("send")) co_return QStringLiteral("error unknown");
    const Tally t = sendAround(*cloud, words.value(2).split(u','), words.value(3).split(u','), words.value(1).toInt());
    // Sent, refused and failed, in this order; the parent picks them out by position.
    co_return QStringLiteral("sent %1 %2 %3").arg(t.sent).arg(t.refused).arg(t.failed);
  });
  return commands.exec();
}

}  // namespace

// The name is the one the test below gives to PeerProcess, so the two have to be changed together.
TALVIK_TEST_CHILD(ledger_peer, ledgerPeer)

class WalletTwoProcessTest : public QObject {
  Q_OBJECT
 private slots:
  // Both processes debit and credit wallets of the same twelve people at the same time; an update
  // lost between them would show up in the audit.
  void sendingAtOnceLosesNoKobo() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    Driver drive(bed.cloud());
    QStringList people;
    for (int i = 0; i < 12; ++i) people << wallettest::newPerson(bed.cloud(), QStringLiteral("P%1").arg(i));
    // Twelve fundings of 100000 kobo: 1200000 in all and twelve ledger entries, the two figures
    // the end of the test counts from.
    for (const QString &uid : people) QCOMPARE(statusOf(drive.bankSend(drive.accountNumberOf(uid), 1000)), 200);

    talvik::test::PeerProcess peer({bed.folder(), QStringLiteral("ledger_peer"), {}, {}, {}});
    QVERIFY(peer.start());
    // Each person is sent from by one process only, but either process may pay anyone, so a wallet
    // can be credited by one while the other debits it.
    const QStringList mine = people.mid(0, 6), theirs = people.mid(6);
    // The peer gets its work before this process starts on its own 90 transfers, so that the two
    // overlap.
    peer.send(QStringLiteral("send 15 %1 %2").arg(theirs.join(u','), people.join(u',')));
    const Tally here = sendAround(bed.cloud(), mine, people, 15);
    // Waits up to two minutes; the peer writes its line only after its 15 rounds for six senders
    // are done.
    const auto there = peer.waitForLine(QStringLiteral("sent "), 120000);
    QVERIFY(there);
    const QStringList counts = there->split(u' ');
    QVERIFY(peer.finish());
    // Brings in what the peer has committed to the folder, so that the audit covers the transfers
    // of both.
    bed.cloud().store().pollNow();

    QCOMPARE(here.failed, 0);
    // The line splits into the word "sent" and three numbers, so index 1 is the sent count and
    // index 3 the failed one.
    QCOMPARE(counts.value(3).toInt(), 0);
    // Without payments on both sides the audit below would prove nothing about working at once.
    QVERIFY(here.sent > 0 && counts.value(1).toInt() > 0);
    const wallet::LedgerAudit audit = wallet::auditLedger(bed.cloud().store());
    QCOMPARE(audit.postingSumKobo, 0);
    QCOMPARE(audit.imbalanceKobo, 0);
    QCOMPARE(audit.negativeWallets, 0);
    // Transfers only move money, so the wallets together still hold the twelve fundings, whatever
    // the random amounts were.
    QCOMPARE(audit.walletTotalKobo, qint64(12) * 100000);
    // One entry for each funding and each transfer that was answered with 200. A lost or doubled
    // one would change the count even if the sums still agreed.
    QCOMPARE(audit.entries, qint64(12 + here.sent + counts.value(1).toInt()));
  }
};

// Both classes use Q_OBJECT in this .cpp file, so the single moc include has to come after the two
// of them.
TALVIK_TEST(WalletRoutesTest)
TALVIK_TEST(WalletTwoProcessTest)
#include "tst_wallet_ledger.moc"
