/*
 * Runs the payment client against two servers: a scripted one whose answers a test sets line by
 * line, and the testbed's local cloud with its own wallet routes. The first class needs neither,
 * since it only parses records and formats text. Payment keys, the bank list and the held PIN
 * token outlive a PaymentService object, so tests clear them before they begin and otherwise share
 * nothing. Most checks look at three things together: the result or failure sentence, the request
 * the server received, and the contexts handed to the error hook. Amounts go in as naira and come
 * back as kobo, so 1500 in a call shows up as 150000 in a balance.
 */
#include <QTest>

#include "app/common/app_cloud.h"
#include "app/accounts/auth_service.h"
#include "app/common/errors/error_handler.h"
#include "app/wallet/pin/payment_pin_service.h"
#include "app/wallet/payment_service.h"
#include "kit/clock.h"
#include "kit/json.h"
#include "kit/preferences.h"
#include "kit/secure_store.h"
#include "support/app_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using kit::test::await;
using talvik::test::ScriptedReply;

namespace {

// The text goes out as written, so a test decides how a number is spelled (2500.9, "ten") and can
// send an answer that a typed map would not produce.
ScriptedReply json(const char *text, int status = 200) {
  return ScriptedReply::ofBytes(QByteArray(text), "application/json", status);
}

// Turns a failing call into its message so that a test can compare the whole sentence. A call that
// succeeds gives "no error", which makes such a comparison fail instead of passing unnoticed. Only
// failures derived from std::exception are caught.
template <typename T>
QString paymentFailureOf(kit::Task<T> task) {
  try {
    await(std::move(task));
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  }
  return QStringLiteral("no error");
}

// Signed-in fixture for tests with scripted answers. The error hook captures `this` and `server`
// points into `cloud`, so a bed has to stay where it was built and must not be copied or moved.
struct WalletBed {
  talvik::test::AppTestbed cloud;
  QStringList recorded;
  talvik::test::ScriptedHttpServer *server = nullptr;

  explicit WalletBed(bool fakeClock = false) : cloud(fakeClock) {
    // State from an earlier test would change the requests seen here: a kept key would be reused
    // and a kept bank list would save a request. Reading the PIN entry on the next line uses up a
    // token that is still held.
    PaymentService::resetSharedStateForTests();
    (void)PaymentPinService::pinTokenEntry();
    // Only the context string is kept, so tests can tell which failures were reported and which
    // were treated as ordinary outcomes.
    ErrorHandler::setFrameworkErrorHook([this](const FrameworkErrorDetails &d) { recorded << d.context; });
    cloud.signInAs(QStringLiteral("ada"));
    server = &cloud.scripted();
    // The client adds its own paths to this base, which is why scripted paths start with /api.
    cloud.api().setBaseUrl(server->baseUrl() + QStringLiteral("/api"));
  }
  // The order matters. The hook goes first because it writes to `recorded`; then queued work runs
  // while `cloud` still exists, as members are destroyed after this body; the reset comes last and
  // clears what that work left in the shared state.
  ~WalletBed() {
    ErrorHandler::setFrameworkErrorHook({});
    talvik::test::runQueuedWork();
    PaymentService::resetSharedStateForTests();
  }
  // Counts by path alone, whatever the HTTP method; each comparison adds 0 or 1.
  int requestsTo(const QString &path) const {
    int n = 0;
    for (const auto &r : server->requests()) n += r.path == path;
    return n;
  }
  // Map keys keep the order in which they were written, so comparing keys() with a list checks the
  // order of the fields as well as their presence.
  kit::Map lastBody() const { return server->last().json().asMap(); }
  // A good PIN check on the (scripted) server leaves `token` held for the next payment.
  void holdToken(const char *token) {
    server->replyOnce("POST", "/api/wallet/pin/verify",
                      ScriptedReply::ofJson(kit::Map{{"status", true}, {"verified", true}, {"pinToken", token}}));
    // QVERIFY returns only from this helper. If the check fails the test is marked as failed, but
    // the caller still runs on without a token.
    QVERIFY(await(PaymentPinService().verifyPin(QStringLiteral("1234"))));
  }
};

}  // namespace

// Parsing and arithmetic only: no server, no sign-in and no shared state, so these tests need no
// bed.
class PaymentRecordsTest : public QObject {
  Q_OBJECT
 private slots:
  // The rate is in basis points, so 150 is 1.5%, and the other columns are in kobo. QFETCH finds
  // columns by name, so the names here and in feeRule() have to match.
  void feeRule_data() {
    QTest::addColumn<qint64>("rate");
    QTest::addColumn<qint64>("floor");
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<qint64>("fee");
    // 1.5% of 10000 is 150, which the floor lifts to 1000. The LL suffixes are needed because
    // QTest checks each value's type against its qint64 column at run time.
    QTest::newRow("floor") << 150LL << 1000LL << 200000LL << 10000LL << 1000LL;
    QTest::newRow("rate") << 150LL << 1000LL << 200000LL << 100000LL << 1500LL;
    // 1.5% of 20000000 is 300000, cut to the cap of 200000. The next row has the same amount with
    // a cap of 0, which means no cap, and keeps the full 300000.
    QTest::newRow("cap") << 150LL << 1000LL << 200000LL << 20000000LL << 200000LL;
    QTest::newRow("no cap") << 150LL << 1000LL << 0LL << 20000000LL << 300000LL;
    // Nothing paid means no fee: the floor of 1000 does not apply to an amount of zero.
    QTest::newRow("zero amount") << 150LL << 1000LL << 0LL << 0LL << 0LL;
    // The cap is applied after the floor: the rate gives 0, the floor lifts it to 5000 and the cap
    // brings it down to 3000.
    QTest::newRow("cap below floor") << 0LL << 5000LL << 3000LL << 1LL << 3000LL;
    // 1.5% of 101 is 1.515, and part of a kobo is charged as a whole one.
    QTest::newRow("rounds up") << 150LL << 0LL << 0LL << 101LL << 2LL;
    // 1.5% of 3 kobo is 0.045: up to a whole kobo, not lost to floating point.
    QTest::newRow("tiny") << 150LL << 0LL << 0LL << 3LL << 1LL;
    // One basis point of 900000000000000 is exactly 90000000000, so a large amount must neither
    // overflow nor pick up a stray kobo from the rounding up.
    QTest::newRow("exact, large") << 1LL << 0LL << 0LL << 900000000000000LL << 90000000000LL;
  }
  void feeRule() {
    QFETCH(qint64, rate);
    QFETCH(qint64, floor);
    QFETCH(qint64, cap);
    QFETCH(qint64, amount);
    QFETCH(qint64, fee);
    const FeeRule rule{rate, floor, cap};
    QCOMPARE(rule.feeKoboFor(amount), fee);
  }

  // Lenient about shape but strict about the transfer fee: missing or misshapen sections read as
  // zero, while a fee given as text is refused.
  void feeSchedule() {
    const WalletFeeSchedule s = WalletFeeSchedule::fromMap(
        kit::json::decode("{\"transferFeeKobo\":2500.9,\"schedule\":5,\"billFeesKobo\":{\"tv\":100}}").asMap());
    // The fraction is cut off, not rounded: 2500.9 becomes 2500. A "schedule" that is the number 5
    // counts as absent, so its rates are 0.
    QCOMPARE(s.transferFeeKobo, 2500);
    QCOMPARE(s.merchantAcceptance.rateBps, 0);
    QCOMPARE(s.billFeeKoboFor("tv"), 100);
    QCOMPARE(s.billFeeKoboFor("data"), 0);
    const WalletFeeSchedule r = WalletFeeSchedule::fromMap(kit::json::decode(
        "{\"schedule\":{\"merchantAcceptance\":{\"rateBps\":-5,\"floorKobo\":10},\"businessSpend\":\"x\"}}").asMap());
    // A negative rate becomes 0, but the floor beside it is kept, so one bad field does not
    // discard the whole rule.
    QCOMPARE(r.merchantAcceptance.rateBps, 0);
    QCOMPARE(r.merchantAcceptance.floorKobo, 10);
    QCOMPARE(r.businessSpend.floorKobo, 0);
    // This exception is what fetchWalletFees() has to absorb when the server sends such a fee;
    // feesNeverFail() covers that side.
    QVERIFY_THROWS_EXCEPTION(kit::FormatError,
                             WalletFeeSchedule::fromMap(kit::json::decode("{\"transferFeeKobo\":\"10\"}").asMap()));
  }

  // Checks the defaults and conversions of the smaller records, mainly what they do with blank,
  // missing or wrongly typed fields.
  void readers() {
    const BankTransferFunding f = BankTransferFunding::fromMap(
        kit::json::decode("{\"amountKobo\":5000,\"expiresAt\":\" 2025-03-01 14:05:00 \"}").asMap());
    // With no separate payable amount in the answer, amountKobo stands in for it, and a missing
    // creditedTo reads as "personal".
    QCOMPARE(f.payableKobo, 5000);
    QCOMPARE(f.creditedTo, QString("personal"));
    QVERIFY(f.expiresAt);
    // The spaces around the date are trimmed, and a time without a zone is taken as local time,
    // which is what this QDateTime constructor uses.
    QCOMPARE(*f.expiresAt, QDateTime(QDate(2025, 3, 1), QTime(14, 5)));
    // A date that cannot be read leaves expiresAt empty rather than failing the record, so callers
    // have to test it before use.
    QVERIFY(!BankTransferFunding::fromMap(kit::json::decode("{\"expiresAt\":\"soon\"}").asMap()).expiresAt);

    QCOMPARE(BillItem::fromMap(kit::json::decode("{\"labelName\":\"  \"}").asMap()).labelName, QString("Customer ID"));
    QCOMPARE(BillItem::fromMap(kit::json::decode("{\"labelName\":\"Meter number\"}").asMap()).labelName,
             QString("Meter number"));
    const WalletVirtualAccount a = WalletVirtualAccount::fromMap(kit::json::decode(
        "{\"accountNumber\":1234567890,\"backupAccount\":{\"accountNumber\":\"\",\"bankName\":\"B\"}}").asMap());
    // A number is accepted and turned into text. The backup counts only if it has an account
    // number; a bank name alone is not enough.
    QCOMPARE(a.accountNumber, QString("1234567890"));
    QVERIFY(!a.hasBackup());
    const WithdrawalQuote q = WithdrawalQuote::fromJson(kit::json::decode("{\"totalChargeKobo\":10.9,\"sufficient\":1}").asMap());
    QCOMPARE(q.totalChargeKobo, 10);
    // The number 1 is not taken for true, so an answer of the wrong type reads as not enough
    // money.
    QVERIFY(!q.sufficient);
  }

  // The sentence comes from "message", trimmed, with a number turned into text. A blank message, a
  // body that is not JSON and a JSON list all give the caller's fallback.
  void errorSentences_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("message") << QByteArray("{\"message\":\" No funds \"}") << "No funds";
    QTest::newRow("blank") << QByteArray("{\"message\":\"  \"}") << "fallback";
    QTest::newRow("not json") << QByteArray("<html>") << "fallback";
    QTest::newRow("number") << QByteArray("{\"message\":404}") << "404";
    QTest::newRow("list") << QByteArray("[1]") << "fallback";
  }
  void errorSentences() {
    QFETCH(QByteArray, body);
    QFETCH(QString, sentence);
    QCOMPARE(PaymentService::messageFromErrorBody(body, "fallback"), sentence);
  }

  // Whole amounts keep their ".0". This text goes into query strings and into the string a payment
  // key is looked up by, so a different format would also change which payments count as the same.
  void amountTexts() {
    QCOMPARE(PaymentService::amountText(1500), QString("1500.0"));
    QCOMPARE(PaymentService::amountText(2500.5), QString("2500.5"));
    QCOMPARE(PaymentService::amountText(0.1), QString("0.1"));
  }
};

class PaymentServiceTest : public QObject {
  Q_OBJECT
 private slots:
  // Fees are only shown for information here, so each failure yields a schedule of zeros instead
  // of an exception.
  void feesNeverFail() {
    WalletBed bed;
    PaymentService payments;
    bed.server->reply("GET", "/api/wallet/fees", json("{\"message\":\"down\"}", 500));
    QCOMPARE(await(payments.fetchWalletFees()).transferFeeKobo, 0);
    // A server error is an expected outcome and is not reported, whereas the 200 with an unusable
    // fee below is reported under the method's name.
    QVERIFY(bed.recorded.isEmpty());
    bed.server->reply("GET", "/api/wallet/fees", json("{\"transferFeeKobo\":\"ten\"}"));
    QCOMPARE(await(payments.fetchWalletFees()).transferFeeKobo, 0);
    QCOMPARE(bed.recorded, QStringList{"PaymentService.fetchWalletFees"});
    bed.server->reply("GET", "/api/wallet/fees", json("{\"transferFeeKobo\":2500}"));
    QCOMPARE(await(payments.fetchWalletFees()).transferFeeKobo, 2500);
    QVERIFY(bed.server->last().header("authorization").startsWith("Bearer "));
  }

  // The sign-in check comes before any request, as the empty request list at the end shows.
  // checkTransferFunding() differs from the rest: it answers "pending" and does not throw.
  void signedOutSendsNothing() {
    WalletBed bed;
    bed.cloud.signOut();
    PaymentService payments;
    QCOMPARE(paymentFailureOf(payments.transferWalletFunds("u2", 10)), PaymentService::signInAgain);
    QCOMPARE(paymentFailureOf(payments.fetchWithdrawalBanks()), PaymentService::signInAgain);
    QCOMPARE(paymentFailureOf(payments.getWithdrawalQuote({}, 10)), QString("Sign in again to check the withdrawal cost."));
    QCOMPARE(await(payments.checkTransferFunding("r1")), QString("pending"));
    QVERIFY(bed.server->requests().empty());
  }

  // Follows one payment's key through its life: made on the first try, kept after a failure,
  // dropped after a success, and separate for each distinct set of fields.
  void transferBodyAndKeys() {
    WalletBed bed;
    PaymentService payments;
    bed.holdToken("tok-1");
    bed.server->replyOnce("POST", "/api/wallet/transfer", json("{\"message\":\"Busy\"}", 503));
    QCOMPARE(paymentFailureOf(payments.transferWalletFunds("u2", 1500, {}, "  ", {})), QString("Busy"));
    const kit::Map first = bed.lastBody();
    // The blank note and the empty business and order ids are left out of the body altogether, not
    // sent as empty strings.
    QCOMPARE(first.keys(), (QStringList{"pinClient", "pinToken", "recipientUid", "amount", "idempotencyKey"}));
    QCOMPARE(first.value("pinToken").asString(), QString("tok-1"));
    // The amount stays a floating-point number even when whole, and is written as 1500.0 on the
    // wire.
    QVERIFY(first.value("amount").isDouble());
    QCOMPARE(bed.server->last().body.contains("\"amount\":1500.0"), true);
    const QString key = first.value("idempotencyKey").asString();
    QCOMPARE(key.size(), 32);
    QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(key).hasMatch());
    QCOMPARE(bed.recorded, QStringList{"PaymentService.transferWalletFunds"});

    // The retry reuses the key (and the spent token is gone); a success drops it.
    bed.server->replyOnce("POST", "/api/wallet/transfer", json("{\"reference\":\"TX1\"}"));
    // This call leaves out the arguments that the first one passed as blank or empty. Both still
    // find the same key, so blanks are dropped before the payment is identified.
    QCOMPARE(await(payments.transferWalletFunds("u2", 1500)).value("reference").asString(), QString("TX1"));
    QCOMPARE(bed.lastBody().value("idempotencyKey").asString(), key);
    QVERIFY(!bed.lastBody().contains("pinToken"));
    bed.server->replyOnce("POST", "/api/wallet/transfer", json("{}"));
    await(payments.transferWalletFunds("u2", 1500));
    const QString fresh = bed.lastBody().value("idempotencyKey").asString();
    // Paying the same person the same amount again after a success is a new payment, so it must
    // not carry the old key, or the server would take it for a repeat.
    QVERIFY(fresh != key);

    // Every field is part of the payment: another order or note is another payment with its own key.
    bed.server->reply("POST", "/api/wallet/transfer", json("{}", 500));
    (void)paymentFailureOf(payments.transferWalletFunds("u2", 1500, "biz", "rent", "order-1"));
    const kit::Map full = bed.lastBody();
    QCOMPARE(full.keys(), (QStringList{"pinClient", "recipientUid", "amount", "businessId", "narration", "orderId",
                                       "idempotencyKey"}));
    const QString orderOne = full.value("idempotencyKey").asString();
    (void)paymentFailureOf(payments.transferWalletFunds("u2", 1500, "biz", "rent", "order-2"));
    QVERIFY(bed.lastBody().value("idempotencyKey").asString() != orderOne);
    (void)paymentFailureOf(payments.transferWalletFunds("u2", 1500, "biz", "rent", "order-1"));
    // Going back to order-1 finds its key although order-2 was tried in between: keys are held per
    // payment, not just for the latest one.
    QCOMPARE(bed.lastBody().value("idempotencyKey").asString(), orderOne);
    // A 200 that is not a JSON object is a failure, not a payment.
    bed.server->replyOnce("POST", "/api/wallet/transfer", ScriptedReply::ofBytes("", "application/json"));
    QVERIFY(paymentFailureOf(payments.transferWalletFunds("u9", 1)) != QString("no error"));
  }

  // A transfer whose answer is late is asked about again with the very same request, so the server
  // answers what it did rather than paying a second time; a request payment names its message.
  void aLateTransferIsAskedAboutNotPaidAgain() {
    // The fake clock lets the test pass the client's waiting time without really waiting.
    WalletBed bed(true);
    PaymentService payments;
    bed.holdToken("tok-late");
    ScriptedReply late = json("{\"reference\":\"TX7\"}");
    late.delay = std::chrono::milliseconds(3000);
    bed.server->replyOnce("POST", "/api/wallet/transfer", late);
    bed.server->replyOnce("POST", "/api/wallet/transfer", json("{\"reference\":\"TX7\"}"));
    std::optional<QString> reference;
    // The coroutine reaches its captures through this lambda object, so the lambda is a named
    // local that must outlive the coroutine; the wait for `reference` below ensures that.
    auto paying = [&]() -> kit::Task<void> {
      auto t = payments.transferWalletFunds("u2", 500, {}, {}, {}, {QStringLiteral("c1"), QStringLiteral("m1")});
      reference = (co_await t).value("reference").asString();
    };
    kit::detach(paying(), "test.paying");
    // The clock may move only once the first request has arrived; otherwise the time could pass
    // before the client has begun waiting for an answer.
    QVERIFY(talvik::test::waitUntil([&] { return bed.requestsTo("/api/wallet/transfer") == 1; }));
    bed.cloud.clock()->advance(25 * 1000);
    QVERIFY(talvik::test::waitUntil([&] { return reference.has_value(); }));
    QCOMPARE(*reference, QString("TX7"));
    const auto &requests = bed.server->requests();
    // Besides the count itself, this guards the size() - 2 index below, since QCOMPARE leaves the
    // test if it fails.
    QCOMPARE(bed.requestsTo("/api/wallet/transfer"), 2);
    const kit::Map first = requests[requests.size() - 2].json().asMap();
    // The whole body is repeated, with its key and PIN token. That differs from a retry by the
    // user, which keeps the key but has no token left.
    QCOMPARE(requests.back().json().asMap(), first);
    QCOMPARE(first.value("pinToken").asString(), QString("tok-late"));
    QCOMPARE(first.value("chatId").asString(), QString("c1"));
    QCOMPARE(first.value("messageId").asString(), QString("m1"));
  }

  // Age counts from when the key was made: the lookup at 179 seconds does not renew it, and at 181
  // seconds a new one is given.
  void keysExpireAfterThreeMinutes() {
    WalletBed bed(true);
    const QString key = PaymentService::idempotencyKeyFor("transfer|x");
    bed.cloud.clock()->advance(179 * 1000);
    QCOMPARE(PaymentService::idempotencyKeyFor("transfer|x"), key);
    bed.cloud.clock()->advance(2 * 1000);
    QVERIFY(PaymentService::idempotencyKeyFor("transfer|x") != key);
  }

  void transferToMany() {
    WalletBed bed;
    PaymentService payments;
    bed.server->reply("POST", "/api/wallet/transfer-many", json("{}", 500));
    (void)paymentFailureOf(payments.transferWalletFundsToMany({"u3", "u1"}, 3000));
    const kit::Map body = bed.lastBody();
    // The body keeps the caller's order, but the key is looked up with the ids sorted (u1,u3), so
    // the same people in another order are the same payment. The lookup below finds the key
    // because the failed call kept it.
    QCOMPARE(body.value("recipientUids").asStringList(), (QStringList{"u3", "u1"}));
    QCOMPARE(body.value("idempotencyKey").asString(), PaymentService::idempotencyKeyFor("transfer-many|u1,u3|3000.0"));
  }

  void withdrawal() {
    WalletBed bed;
    PaymentService payments;
    bed.server->replyOnce("GET", "/api/wallet/withdraw/quote", json("{\"totalChargeKobo\":101000,\"sufficient\":true}"));
    const WithdrawalQuote quote = await(payments.getWithdrawalQuote({}, 1000));
    QCOMPARE(quote.totalChargeKobo, 101000);
    QCOMPARE(bed.server->last().queryValue("amount"), QString("1000.0"));
    // Without a business the parameter is missing, not empty: isNull() would be false for an empty
    // value.
    QVERIFY(bed.server->last().queryValue("businessId").isNull());

    bed.server->reply("POST", "/api/wallet/withdraw/request", json("{\"receipt\":{\"reference\":\"W1\"}}"));
    const kit::Map reply = await(payments.requestWalletWithdrawal("Ada Obi", false, "0123456789", "058", {}, 1000, " rent "));
    QCOMPARE(reply.value("receipt")["reference"].asString(), QString("W1"));
    // No token was held, so pinToken is absent. The manual confirmation flag is sent even when
    // false, and the note arrives trimmed.
    QCOMPARE(bed.lastBody().keys(), (QStringList{"pinClient", "amount", "bankCode", "accountNumber", "accountName",
                                                 "accountNameManuallyConfirmed", "narration", "idempotencyKey"}));
    QCOMPARE(bed.lastBody().value("narration").asString(), QString("rent"));

    bed.server->reply("POST", "/api/wallet/resolve-account", json("{\"data\":{\"verificationUnavailable\":true}}"));
    // An answer without a name is accepted only when the server says that checking is unavailable;
    // the same answer with false is a failure.
    QVERIFY(await(payments.resolveWithdrawalAccount("0123456789", "058")).verificationUnavailable);
    bed.server->reply("POST", "/api/wallet/resolve-account", json("{\"data\":{\"verificationUnavailable\":false}}"));
    QCOMPARE(paymentFailureOf(payments.resolveWithdrawalAccount("0123456789", "058")), QString("Could not verify that account name."));
  }

  void bankListIsSortedAndKeptADay() {
    WalletBed bed(true);
    PaymentService payments;
    // Six entries, three usable: the one without a name, the one without a code and the bare
    // number 7 are dropped.
    bed.server->reply("GET", "/api/wallet/banks",
                      json("{\"data\":[{\"name\":\"zeta\",\"code\":\"9\"},{\"name\":\"Access\",\"code\":\"1\"},"
                           "{\"name\":\"\",\"code\":\"2\"},{\"name\":\"Kuda\",\"code\":\"\"},{\"name\":\"Opay\",\"code\":\"3\"},7]}"));
    const QList<PaymentBank> banks = await(payments.fetchWithdrawalBanks());
    QStringList names;
    for (const auto &b : banks) names << b.name;
    QCOMPARE(names, (QStringList{"Access", "Opay", "zeta"}));
    bed.cloud.clock()->advance(23 * 3600 * 1000LL);
    // A new PaymentService gets the list with no second request, so the list is shared between
    // instances. At 23 hours it is still used; at 25 hours it is fetched again.
    QCOMPARE(await(PaymentService().fetchWithdrawalBanks()).size(), 3);
    QCOMPARE(bed.requestsTo("/api/wallet/banks"), 1);
    bed.cloud.clock()->advance(2 * 3600 * 1000LL);
    (void)await(payments.fetchWithdrawalBanks());
    QCOMPARE(bed.requestsTo("/api/wallet/banks"), 2);
  }

  void virtualAccountOncePerInstance() {
    WalletBed bed;
    bed.server->reply("GET", "/api/wallet/virtual-account", json("{\"accountNumber\":\"9900112233\",\"bankName\":\"Wema\"}"));
    bed.server->reply("POST", "/api/wallet/psa/refresh", json("{}"));
    PaymentService one;
    QCOMPARE(await(one.fetchVirtualAccount()).accountNumber, QString("9900112233"));
    (void)await(one.fetchVirtualAccount());
    (void)await(PaymentService().fetchVirtualAccount());
    // Two calls on one instance make one request and the temporary instance makes another, so this
    // result is kept per object, unlike the bank list.
    QCOMPARE(bed.requestsTo("/api/wallet/virtual-account"), 2);
    // The refresh is sent on all three calls, even the one answered from memory. The fetch does
    // not wait for it, hence the retrying comparison.
    TRY_COMPARE(bed.requestsTo("/api/wallet/psa/refresh"), 3);
  }

  void fundingCalls() {
    WalletBed bed;
    PaymentService payments;
    bed.server->reply("GET", "/api/wallet/fund/quote", json("{\"status\":false,\"message\":\" Too small\"}"));
    // A 200 with status false is a failure. Its message is passed on untrimmed, unlike one read by
    // messageFromErrorBody().
    QCOMPARE(paymentFailureOf(payments.quoteCardFunding(50)), QString(" Too small"));
    bed.server->reply("GET", "/api/wallet/fund/quote",
                      json("{\"status\":true,\"amountKobo\":500000,\"chargeKobo\":507500,\"feeKobo\":7500}"));
    const CardFundingQuote q = await(payments.quoteCardFunding(5000));
    // 5000 naira is 500000 kobo, and the 7500 fee on top makes 507500. The request carries naira
    // while the answer is in kobo.
    QCOMPARE(q.chargeKobo, 507500);
    QCOMPARE(bed.server->last().queryValue("amount"), QString("5000.0"));

    bed.server->reply("POST", "/api/wallet/fund/initialize",
                      json("{\"provider\":\"paystack\",\"data\":{\"reference\":\"F1\",\"authorization_url\":\"http://x\"}}"));
    QCOMPARE(await(payments.initializeWalletFunding("ada@x", {}, 5000)).value("provider").asString(), QString("paystack"));
    QCOMPARE(bed.lastBody().keys(), (QStringList{"email", "amount", "preferInlineCheckout", "platform"}));

    bed.server->reply("POST", "/api/wallet/fund/transfer/start", json("{\"data\":{\"reference\":\"T1\",\"amountKobo\":200000}}"));
    QCOMPARE(await(payments.startTransferFunding({}, 2000)).payableKobo, 200000);
    bed.server->reply("GET", "/api/wallet/fund/transfer/T1", json("{\"data\":{\"state\":\"credited\"}}"));
    QCOMPARE(await(payments.checkTransferFunding("T1")), QString("credited"));
    bed.server->reply("GET", "/api/wallet/fund/transfer/T2", json("{}", 500));
    // A failed check says nothing about whether the money arrived, so it reads as "pending" and
    // the caller can ask again.
    QCOMPARE(await(payments.checkTransferFunding("T2")), QString("pending"));

    bed.server->reply("POST", "/api/business/invoices/inv 1/pay", ScriptedReply::ofBytes("", "application/json"));
    QCOMPARE(paymentFailureOf(payments.payBusinessInvoice("inv 1", "m1")), QString("Could not pay this invoice."));
    // The script matches the decoded path; the raw path shows that the client encodes the space in
    // the id.
    QCOMPARE(bed.server->last().rawPath, QByteArray("/api/business/invoices/inv%201/pay"));
  }

  // A held token belongs to one sign-in, so neither another account nor the same account signing
  // in again may spend it.
  void pinTokenStaysWithItsSession() {
    WalletBed bed;
    bed.holdToken("tok-a");
    bed.cloud.signInAs(QStringLiteral("bola"));  // someone else on this device
    QVERIFY(!PaymentPinService::pinTokenEntry().contains("pinToken"));

    bed.cloud.signInAs(QStringLiteral("ada"));
    bed.holdToken("tok-b");
    bed.cloud.platform().secureStore = std::make_shared<kit::MemorySecureStore>();
    {
      // The inner block ends this AuthService before the next sign-in, so it plays no part in what
      // follows.
      AuthService auth;
      talvik::test::runQueuedWork();
      await(auth.signOut());
    }
    bed.cloud.signInAs(QStringLiteral("ada"));
    QVERIFY(!PaymentPinService::pinTokenEntry().contains("pinToken"));
  }

  void unreachableServer() {
    WalletBed bed;
    bed.cloud.api().setBaseUrl(QStringLiteral("http://127.0.0.1:1/api"));
    PaymentService payments;
    QCOMPARE(await(payments.checkTransferFunding("T1")), QString("pending"));
    QCOMPARE(await(payments.fetchWalletFees()).transferFeeKobo, 0);  // tried twice, recorded once
    // Compared before verifyPayment() runs, so it covers the two calls above: the fee failure is
    // reported, the funding check is not.
    QCOMPARE(bed.recorded, QStringList{"PaymentService.fetchWalletFees"});
    QCOMPARE(paymentFailureOf(payments.verifyPayment("R1")),
             QString("Payment backend unavailable. Start the payment server or check BACKEND_BASE_URL."));
  }
};

// The client against the local cloud's own wallet routes: what one sends, the other takes.
class PaymentServiceOnTheCloudTest : public QObject {
  Q_OBJECT
 private slots:
  // One long story in which the steps depend on each other: the balance left by one step is the
  // starting point of the next.
  void moneyMovesThroughTheRoutes() {
    talvik::test::AppTestbed bed;
    PaymentService::resetSharedStateForTests();
    (void)PaymentPinService::pinTokenEntry();
    // Bola only needs an account to receive money. Ada signs in afterwards and is the one who pays
    // throughout.
    const QString bola = bed.ensureAccount(QStringLiteral("bola"));
    const QString ada = bed.signInAs(QStringLiteral("ada"));
    // Reads the wallet record with admin rights, so the check does not rely on the client being
    // tested.
    auto balance = [&](const QString &uid) {
      return await(bed.admin().doc(QStringLiteral("wallets/") + uid).get()).data().value("balanceKobo").asInt();
    };
    PaymentService payments;
    const WalletVirtualAccount account = await(payments.fetchVirtualAccount());
    QCOMPARE(account.accountNumber.size(), 10);
    QVERIFY(account.hasBackup());
    // Plays the sending bank: a separate client at the server's root, without a user token, pays
    // 5000 naira into Ada's account number, giving 500000 kobo.
    cloud::ApiClient bank(QStringLiteral("http://127.0.0.1:%1").arg(bed.cloud().port()));
    cloud::ApiCallOptions open;
    open.withToken = false;
    const auto sent = await(bank.post(QStringLiteral("/rails/bank/send"),
                                      kit::Map{{"accountNumber", account.accountNumber}, {"amount", 5000}}, open));
    QCOMPARE(sent.status, 200);
    QCOMPARE(balance(ada), 500000);

    // Without the PIN nothing moves, in the server's words.
    QCOMPARE(paymentFailureOf(payments.transferWalletFunds(bola, 1500)), QString("Confirm this payment with your payment PIN."));
    PaymentPinService pins;
    await(pins.setPin(QStringLiteral("1234")));
    // A wrong PIN is an answer of false, not an exception.
    QVERIFY(!await(pins.verifyPin(QStringLiteral("0000"))));
    QVERIFY(await(pins.verifyPin(QStringLiteral("1234"))));
    const kit::Map reply = await(payments.transferWalletFunds(bola, 1500, {}, QStringLiteral("lunch")));
    QVERIFY(!reply.value("reference").asString().isEmpty());
    // 1500 naira is 150000 kobo: 500000 - 150000 = 350000 for Ada and 150000 for Bola, with no fee
    // taken.
    QCOMPARE(balance(ada), 350000);
    QCOMPARE(balance(bola), 150000);
    // The last transfer used up its token, so the PIN is checked again; without that the refusal
    // would be about the PIN and not the balance.
    QVERIFY(await(pins.verifyPin(QStringLiteral("1234"))));
    QCOMPARE(paymentFailureOf(payments.transferWalletFunds(bola, 100000)), QString("Your wallet balance is not enough for this payment."));

    // A withdrawal: priced, then accepted with a receipt to follow.
    QVERIFY(!await(payments.fetchWithdrawalBanks()).isEmpty());
    QVERIFY(!await(payments.resolveWithdrawalAccount(QStringLiteral("0123456789"), QStringLiteral("058"))).accountName.isEmpty());
    const WithdrawalQuote quote = await(payments.getWithdrawalQuote({}, 1000));
    QVERIFY(quote.sufficient);
    // 1000 naira is 100000 kobo, and the fee is added on top rather than taken out of the amount.
    QCOMPARE(quote.totalChargeKobo, 100000 + quote.totalFeeKobo);
    QVERIFY(await(pins.verifyPin(QStringLiteral("1234"))));
    const kit::Map withdrawal = await(payments.requestWalletWithdrawal(
        QStringLiteral("ACCOUNT HOLDER 6789"), false, QStringLiteral("0123456789"), QStringLiteral("058"), {}, 1000, {}));
    QCOMPARE(withdrawal.value("receipt")["status"].asString(), QString("processing"));
    // While the withdrawal is processing the balance stays at 350000; the full charge, fee
    // included, is set aside in heldKobo.
    QCOMPARE(balance(ada), 350000);
    QCOMPARE(await(bed.admin().doc(QStringLiteral("wallets/") + ada).get()).data().value("heldKobo").asInt(),
             quote.totalChargeKobo);

    // Funding: the card checkout page and a one-off account.
    const kit::Map card = await(payments.initializeWalletFunding(QStringLiteral("ada@test.talvik"), {}, 2500.5));
    QCOMPARE(card.value("provider").asString(), QString("paystack"));
    QVERIFY(!card.value("data")["access_code"].asString().isEmpty());
    QCOMPARE(await(payments.quoteCardFunding(2500.5)).amountKobo, 250050);
    const BankTransferFunding funding = await(payments.startTransferFunding({}, 2000));
    QCOMPARE(funding.payableKobo, 200000);
    // The first half guards the dereference, since expiresAt may be empty.
    QVERIFY(funding.expiresAt && *funding.expiresAt > kit::Clock::now());
    QCOMPARE(await(payments.checkTransferFunding(funding.reference)), QString("pending"));
    QCOMPARE(await(payments.fetchWalletFees()).transferFeeKobo, 0);
    // Lets work that the calls left queued, such as the account refresh, run while the testbed
    // still exists.
    talvik::test::runQueuedWork();
  }
};

class BillCallsTest : public QObject {
  Q_OBJECT
 private slots:
  void listsAndTheirFailures() {
    WalletBed bed;
    PaymentService payments;
    bed.server->reply("GET", "/api/wallet/bills/billers",
                      json("{\"billers\":[{\"billerCode\":\"B1\",\"name\":\"One\"},7,{\"billerCode\":\"B2\"}]}"));
    const QList<BillBiller> billers = await(payments.fetchBillBillers("tv"));
    // The number 7 is skipped, but the biller without a name is kept, so a missing name does not
    // remove an entry.
    QCOMPARE(billers.size(), 2);
    QCOMPARE(billers[0].name, QString("One"));
    QCOMPARE(bed.server->last().queryValue("category"), QString("tv"));
    bed.server->reply("GET", "/api/wallet/bills/items", json("{}"));
    // An answer with no item list is an empty list, not a failure; only the error status below
    // makes the call fail.
    QVERIFY(await(payments.fetchBillItems("B1")).isEmpty());
    bed.server->reply("GET", "/api/wallet/bills/items", json("{\"message\":\" \"}", 500));
    QCOMPARE(paymentFailureOf(payments.fetchBillItems("B1")), QString("Could not load plans for this biller. Please try again."));
    bed.server->reply("POST", "/api/wallet/bills/validate", json("{\"message\":\"No such meter\"}", 404));
    QCOMPARE(paymentFailureOf(payments.validateBillCustomer("123", "I1")), QString("No such meter"));
    QCOMPARE(bed.lastBody().keys(), (QStringList{"itemCode", "customerId"}));
    QCOMPARE(bed.recorded, (QStringList{"PaymentService.fetchBillItems", "PaymentService.validateBillCustomer"}));
  }

  // One bill tried four times: refused, answered with nothing, accepted, then bought again. The
  // first three share a key and the fourth gets its own.
  void purchaseBodyAndKey() {
    WalletBed bed;
    PaymentService payments;
    bed.holdToken("tok-9");
    bed.server->replyOnce("POST", "/api/wallet/bills/purchase", json("{\"status\":false,\"message\":\" Vendor down\"}"));
    QCOMPARE(paymentFailureOf(payments.purchaseBill("B1", "   ", "  biz-1 ", "tv", "0123", 1500.5, "I1")), QString(" Vendor down"));
    const kit::Map first = bed.lastBody();
    // The blank biller name is left out, and the business id is trimmed before it is sent.
    QCOMPARE(first.keys(), (QStringList{"pinClient", "pinToken", "category", "billerCode", "itemCode", "customerId",
                                        "amount", "businessId", "idempotencyKey"}));
    QCOMPARE(first.value("businessId").asString(), QString("biz-1"));
    QVERIFY(bed.server->last().body.contains("\"amount\":1500.5"));
    QCOMPARE(bed.recorded, QStringList{"PaymentService.purchaseBill"});

    // Refused but kept: the retry carries the same key; accepted: the key goes.
    bed.server->replyOnce("POST", "/api/wallet/bills/purchase", ScriptedReply::ofBytes("", "application/json", 200));
    QCOMPARE(paymentFailureOf(payments.purchaseBill("B1", "Name", "biz-1", "tv", "0123", 1500.5, "I1")),
             QString("Could not start this bill payment right now."));
    // The name has changed from blank to "Name" and the business id has lost its spaces, yet the
    // key is the same: the name is not part of what identifies the bill, and the id is compared
    // trimmed.
    QCOMPARE(bed.lastBody().value("idempotencyKey"), first.value("idempotencyKey"));
    QCOMPARE(bed.lastBody().value("billerName").asString(), QString("Name"));
    bed.server->replyOnce("POST", "/api/wallet/bills/purchase", json("{\"status\":true,\"paymentId\":\"p1\"}"));
    QCOMPARE(await(payments.purchaseBill("B1", "Name", "biz-1", "tv", "0123", 1500.5, "I1")), QString("p1"));
    QCOMPARE(bed.lastBody().value("idempotencyKey"), first.value("idempotencyKey"));
    bed.server->replyOnce("POST", "/api/wallet/bills/purchase", json("{\"status\":true,\"paymentId\":\"p2\"}"));
    QCOMPARE(await(payments.purchaseBill("B1", "Name", "biz-1", "tv", "0123", 1500.5, "I1")), QString("p2"));
    QVERIFY(bed.lastBody().value("idempotencyKey") != first.value("idempotencyKey"));
  }

  void insufficientBalanceIsItsOwnFailure_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("with message") << QByteArray("{\"code\":\"INSUFFICIENT_BALANCE\",\"message\":\"Too low\"}") << "Too low";
    QTest::newRow("without") << QByteArray("{\"code\":\"INSUFFICIENT_BALANCE\"}") << "Could not start this bill payment right now.";
  }
  // Catches the exact type instead of using paymentFailureOf(), because callers can tell this case
  // apart only by its type. It is not reported to the error hook either.
  void insufficientBalanceIsItsOwnFailure() {
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    WalletBed bed;
    PaymentService payments;
    bed.server->reply("POST", "/api/wallet/bills/purchase", ScriptedReply::ofBytes(body, "application/json", 402));
    try {
      await(payments.purchaseBill("B1", "N", {}, "airtime", "080", 100, "I1"));
      QFAIL("no failure");
    } catch (const InsufficientWalletBalanceException &e) {
      QCOMPARE(e.message, message);
    }
    QVERIFY(bed.recorded.isEmpty());
  }

  void recentIdenticalBill() {
    talvik::test::AppTestbed bed(true);
    const QString ada = bed.signInAs(QStringLiteral("ada"));
    // Writes a bill record dated back from the fake clock, so ages in minutes are exact however
    // slowly the test runs.
    auto put = [&](const QString &id, int minutesAgo, const char *status, qint64 kobo, const char *biller = "B1") {
      const QString at = kit::isoUtc(kit::Clock::nowUtc().addSecs(-60 * minutesAgo));
      await(bed.admin().doc(QStringLiteral("billPayments/") + id)
                .set(kit::Map{{"uid", ada}, {"createdAt", at}, {"billerCode", biller}, {"customerId", "45012345678"},
                              {"amountKobo", kobo}, {"status", status}}));
    };
    PaymentService payments;
    auto found = [&](double naira) {
      const auto record = await(payments.findRecentIdenticalBill("B1", "45012345678", naira));
      return record ? record->value("id").asString() : QStringLiteral("none");
    };
    // At 31 minutes an otherwise equal bill is too old; the one at 29 minutes below is found.
    put("old", 31, "completed", 250050);
    QCOMPARE(found(2500.5), QString("none"));
    put("older-match", 29, "processing", 250050);
    put("failed", 2, "failed", 250050);
    put("other-biller", 1, "completed", 250050, "B2");
    // The two newer records are passed over, one because it failed and the other because of its
    // biller. The amount has to match to the kobo: 2500.5 is 250050, so asking for 2500 finds
    // nothing.
    QCOMPARE(found(2500.5), QString("older-match"));
    QCOMPARE(found(2500), QString("none"));
    // Only the 20 newest are read.
    for (int i = 0; i < 20; ++i) put(QStringLiteral("n%1").arg(i), 0, "completed", 100, "B3");
    // The 20 unrelated bills dated now push the 29-minute match out of what is read, so it is
    // missed although it is still recent enough.
    QCOMPARE(found(2500.5), QString("none"));
  }

  // Signed out, the stream gives one empty list and ends, so a screen has something to show.
  // Signed in, it stays open and sends a new list as records change.
  void historyIsLiveAndEmptyWhenSignedOut() {
    talvik::test::AppTestbed bed;
    QList<QList<kit::Map>> seen;
    bool done = false;
    PaymentService payments;
    auto signedOut = payments.watchBillHistory().listen(nullptr, [&](const QList<kit::Map> &l) { seen << l; }, {},
                                                        [&] { done = true; });
    TRY_VERIFY(done);
    QCOMPARE(seen.size(), 1);
    QVERIFY(seen[0].isEmpty());

    const QString ada = bed.signInAs(QStringLiteral("ada"));
    seen.clear();
    // Listening starts before the records are written, so they have to arrive as updates.
    auto live = payments.watchBillHistory().listen(nullptr, [&](const QList<kit::Map> &l) { seen << l; });
    await(bed.admin().doc(QStringLiteral("billPayments/p1"))
              .set(kit::Map{{"uid", ada}, {"createdAt", "2026-01-01T10:00:00.000Z"}, {"amountKobo", 100}}));
    await(bed.admin().doc(QStringLiteral("billPayments/p2"))
              .set(kit::Map{{"uid", "someone-else"}, {"createdAt", "2026-01-01T11:00:00.000Z"}}));
    // Only the latest list counts, as earlier ones may be empty. The size stays at 1 because the
    // second record belongs to someone else, and the emptiness test has to come first to guard
    // last().
    TRY_VERIFY(!seen.isEmpty() && seen.last().size() == 1);
    QCOMPARE(seen.last()[0].value("id").asString(), QString("p1"));
  }
};

// The classes use Q_OBJECT inside a .cpp file, so the generated .moc has to be included here,
// after their definitions, for the test slots to be found.
TALVIK_TEST(PaymentRecordsTest)
TALVIK_TEST(PaymentServiceTest)
TALVIK_TEST(PaymentServiceOnTheCloudTest)
TALVIK_TEST(BillCallsTest)
#include "tst_payment_service.moc"
