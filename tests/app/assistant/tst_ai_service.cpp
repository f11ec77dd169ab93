// The assistant client as a person uses it against the local cloud, how it reads the backend's
// replies, its records, and the arithmetic of the token allowance.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/assistant/ai_message.h"
#include "app/assistant/ai_service.h"
#include "app/assistant/buy_tokens_sheet.h"
#include "app/assistant/kesu_usage_bar.h"
#include "app/assistant/token_purchase.h"
#include "app/common/errors/error_handler.h"
#include "app/wallet/pin/payment_pin_service.h"
#include "app/wallet/pin/payment_pin_step.h"
#include "kit/ui/controls.h"
#include "support/app_screen.h"
#include "kit/clock.h"
#include "support/app_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"
#include "../../cloud/wallet/wallet_driver.h"

using kit::test::await;
using talvik::test::ScriptedReply;
using namespace Qt::StringLiterals;

namespace ai_service_tests {

// The exception's kind and sentence, "none" when the task succeeds.
template <class T>
QString failureOf(kit::Task<T> task) {
  // The catch clauses are tried in order, so the two Kesu exceptions stand before std::exception.
  // With the general clause first, a Kesu exception derived from it would come out as "plain: "
  // and the tests could not tell an empty balance from any other refusal.
  try {
    // The result is thrown away, which lets one helper serve tasks of different types. The task
    // itself is moved, so the caller passes a temporary and cannot await it again.
    await(std::move(task));
  } catch (const KesuInsufficientBalanceException &e) {
    return u"balance: "_s + e.message;
  } catch (const KesuTypeError &) {
    return u"type error"_s;
  } catch (const std::exception &e) {
    return u"plain: "_s + QString::fromUtf8(e.what());
  }
  return u"none"_s;
}

// The signed-in starting point for the journeys. The id returned by the sign-in is kept in ada
// because the tests need it to address her token account document and her wallet.
struct Signed {
  talvik::test::AppTestbed bed;
  QString ada;
  Signed() {
    (void)PaymentPinService::pinTokenEntry();
    ada = bed.signInAs(u"ada"_s);
  }
  // A destructor's body runs before the members are destroyed, so work still queued finishes while
  // bed is alive. Left to run later, it could reach a test bed that is gone.
  ~Signed() { talvik::test::runQueuedWork(); }
};

// Signed in, the API pointed at a scripted server.
struct Scripted : Signed {
  // The base class is built before this initializer runs, so bed can be used here. The pointer is
  // borrowed from bed, and nothing here deletes it.
  talvik::test::ScriptedHttpServer *server = &bed.scripted();
  QStringList recorded;
  Scripted() {
    bed.api().setBaseUrl(server->baseUrl() + u"/api"_s);
    // The hook captures this and appends to recorded, so it must not outlive the fixture.
    ErrorHandler::setFrameworkErrorHook([this](const FrameworkErrorDetails &d) { recorded << d.context; });
  }
  // Clearing the hook comes before recorded is destroyed and before the base destructor runs the
  // queued work. An error reported by that late work therefore cannot write into a dead list.
  ~Scripted() { ErrorHandler::setFrameworkErrorHook({}); }
};

}  // namespace ai_service_tests


class AiServiceJourneyTest : public QObject {
  Q_OBJECT
 private slots:
  // Ask, read the cited answer and its usage, and see the allowance go down by exactly that.
  void askingAHelpQuestion() {
    ai_service_tests::Signed s;
    const AiService kesu;
    // The usage is optional, and it comes back empty when nobody is signed in. The check on the
    // next line has to come before the values are read through the arrow further down.
    const std::optional<KesuUsage> before = await(kesu.fetchUsage());
    QVERIFY(before);
    const TalvikAiResponse answer = await(kesu.ask(u"How do I send money?"_s));
    QVERIFY2(answer.answer.contains(u"Source: Talvik help, \u201cSending money\u201d"_s), qPrintable(answer.answer));
    QCOMPARE(answer.sources, QStringList{u"Talvik help: Sending money"_s});
    // The total counts the question as well as the answer, so it must be strictly larger than the
    // output count.
    QVERIFY(answer.totalTokens > answer.outputTokens && answer.outputTokens > 0);
    const std::optional<KesuUsage> after = await(kesu.fetchUsage());
    QVERIFY(after);
    QCOMPARE(after->freeOutputRemaining, before->freeOutputRemaining - answer.outputTokens);
    // The input share is not sent on its own; it is the total less the output. An answer with 40
    // tokens in total and 30 of output takes 30 from the free output and 10 from the free input.
    QCOMPARE(after->freeInputRemaining, before->freeInputRemaining - (answer.totalTokens - answer.outputTokens));
    // The reply carries the allowance left after it was charged, so it must agree with a fresh
    // fetch.
    QCOMPARE(answer.freeOutputRemaining, after->freeOutputRemaining);

    const TalvikAiResponse invoice =
        await(kesu.ask(u"Create an invoice for Bola Stores for 3 bags of rice at 25,000, due 30 December"_s));
    // The invoice is markdown with a level-1 title first. The row below checks the sum as well as
    // the layout: 3 bags at NGN 25,000.00 make NGN 75,000.00.
    QVERIFY2(invoice.answer.startsWith(u"# Invoice"_s), qPrintable(invoice.answer));
    QVERIFY(invoice.answer.contains(u"| bags of rice | 3 | NGN 25,000.00 | NGN 75,000.00 |"_s));
    QVERIFY(invoice.answer.contains(u"**Due date:** 30 December"_s));

    const TalvikAiResponse unknown = await(kesu.ask(u"What will the weather be in Lagos tomorrow?"_s));
    QVERIFY2(unknown.answer.contains(u"cannot answer that"_s), qPrintable(unknown.answer));
    // A question outside Kesu's knowledge still arrives as a normal answer marked by its source.
    // It does not throw, so callers must not expect an exception here.
    QCOMPARE(unknown.source, u"refusal"_s);
  }

  // An answer the allowance cannot pay for arrives as the balance exception, with the server's words.
  void anAnswerOverTheBalanceIsRefused() {
    ai_service_tests::Signed s;
    // The account is written for the current month with both free allowances at 0 and 2 purchased
    // tokens left. Two tokens are more than nothing, so the refusal shows that the cost is weighed
    // against the balance, not merely that the balance is checked for zero.
    await(s.bed.admin().doc(u"aiTokenAccounts/"_s + s.ada).set(
        {{"period", kit::Clock::nowUtc().toString(u"yyyy-MM"_s)}, {"freeInputRemaining", 0}, {"freeOutputRemaining", 0},
         {"purchasedTokensRemaining", 2}, {"hasPurchasedTokens", true}}));
    const QString failure = ai_service_tests::failureOf(AiService().ask(u"How do I add a product?"_s));
    QVERIFY2(failure.startsWith(u"balance: You have used this month's free Kesu tokens"_s), qPrintable(failure));
    // A refused answer costs nothing: the 2 purchased tokens are still there.
    QCOMPARE(await(AiService().fetchUsage())->purchasedTokensRemaining, 2);
  }

  // Buying tokens with the PIN: the wallet pays once, even when the purchase is sent again.
  void buyingTokensIsChargedOnce() {
    ai_service_tests::Signed s;
    wallettest::Driver drive(s.bed.cloud());
    // The bank transfer is given in naira while balanceOf answers in kobo, so 1000 sent becomes
    // the 100,000 expected below.
    QCOMPARE(drive.bankSend(drive.accountNumberOf(s.ada), 1000).status, 200);
    await(PaymentPinService().setPin(u"1234"_s));
    token_purchase::PurchaseKey key;
    const AiService kesu;
    // No verifyPin comes before this purchase: having just set the PIN is enough confirmation for
    // the first charge. At this rate a token costs one kobo, so 50,000 tokens take 50,000 kobo.
    QCOMPARE(await(kesu.purchaseTokens(50'000, key.keyFor(50'000))), 50'000);
    QCOMPARE(drive.balanceOf(s.ada), 100'000 - 50'000);
    // The answer was lost, say: the same purchase again, no PIN token left, the same key.
    QCOMPARE(await(kesu.purchaseTokens(50'000, key.keyFor(50'000))), 50'000);
    // The repeated call reported 50,000 tokens again, yet the balance did not move. The repeated
    // key is what ties both calls to one purchase; a fresh key would ask for a new payment.
    QCOMPARE(drive.balanceOf(s.ada), 50'000);
    // The tokens are credited once too: 50,000, not 100,000.
    QCOMPARE(await(kesu.fetchUsage())->purchasedTokensRemaining, 50'000);
    // A new amount is a new purchase: it needs the PIN again, and the wallet cannot pay a million tokens.
    QCOMPARE(ai_service_tests::failureOf(kesu.purchaseTokens(60'000, key.keyFor(60'000))),
             u"plain: Confirm this payment with your payment PIN."_s);
    // The PIN is proved first so that the next refusal is about money. Without this line the
    // purchase would stop at the PIN sentence and the "balance: " check would fail.
    QVERIFY(await(PaymentPinService().verifyPin(u"1234"_s)));
    QVERIFY(ai_service_tests::failureOf(kesu.purchaseTokens(1'000'000, key.keyFor(1'000'000))).startsWith(u"balance: "_s));
    // A million tokens cost far more than the 50,000 kobo left, and the refused purchase takes no
    // part of it.
    QCOMPARE(drive.balanceOf(s.ada), 50'000);
  }

  // The two calls differ when nobody is signed in: ask throws a sentence for the user, while
  // fetchUsage returns an empty optional. Code that shows the usage has to handle the empty case
  // instead of catching.
  void signedOutCallsAskToSignIn() {
    talvik::test::AppTestbed bed;
    QCOMPARE(ai_service_tests::failureOf(AiService().ask(u"hello"_s)), u"plain: Sign in again to use Kesu."_s);
    QVERIFY(!await(AiService().fetchUsage()));
  }
};

class AiServiceRepliesTest : public QObject {
  Q_OBJECT
 private slots:
  // The keys are compared as a list, so their order is checked as well as their presence. An
  // unknown location is still sent, as an empty map, while documents, history and screenContext
  // are left out until they hold something.
  void aPromptAloneSendsOnlyWhatIsAlwaysThere() {
    const kit::Map body = AiService::askBody(u"hi"_s, {});
    QCOMPARE(body.keys(), (QStringList{"prompt", "location", "research", "clientCaps"}));
    QCOMPARE(body.value("location").asMap(), kit::Map{});
    QCOMPARE(body.value("research").optBool(), std::optional<bool>(false));
    QCOMPARE(body.value("clientCaps").asList(), kit::List{"images"});
    TalvikAiAskOptions all;
    all.history = kit::List{kit::Map{{"role", "user"}, {"text", "a"}}};
    all.documents = {TalvikAiDocument{u"a.txt"_s, u"text/plain"_s, u"YQ=="_s, 1}};
    all.screenContextId = u"kesu"_s;
    // With the options filled, documents and history fall between location and research, and
    // screenContext comes last.
    QCOMPARE(AiService::askBody(u"hi"_s, all).keys(),
             (QStringList{"prompt", "location", "documents", "history", "research", "clientCaps", "screenContext"}));
  }

  // Text is trimmed and a coordinate is sent as text with seven decimals, so 6.5 becomes
  // "6.5000000". The longitude was not set and has no key. A state made of spaces counts as
  // unknown, which leaves the map empty.
  void locationSendsOnlyWhatIsKnown() {
    TalvikAiLocation here;
    here.city = u"  Ikeja "_s;
    here.latitude = 6.5;
    QCOMPARE(here.toJson(), (kit::Map{{"city", "Ikeja"}, {"latitude", "6.5000000"}}));
    TalvikAiLocation blank;
    blank.state = u"   "_s;
    QCOMPARE(blank.toJson(), kit::Map{});
  }

  // A 200 is not enough for success: a false status in the body still fails with its message.
  // Where the body has no message the general sentence stands in, for the plain failure and for
  // the balance exception alike.
  void refusalsBecomeTheirSentences_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("failure");
    QTest::newRow("status false") << 200 << QByteArray("{\"status\":false,\"message\":\"Kesu is resting.\"}")
                                  << "plain: Kesu is resting.";
    QTest::newRow("500, empty") << 500 << QByteArray() << "plain: Kesu could not answer right now.";
    // The exception type is chosen apart from the sentence: this reply has a code but no message,
    // so it is a balance failure with the general words.
    QTest::newRow("balance, no message") << 402 << QByteArray("{\"status\":false,\"code\":\"AI_INSUFFICIENT_BALANCE\"}")
                                         << "balance: Kesu could not answer right now.";
    // A reply that claims success can still fail while it is read. Order totals must be numbers,
    // so the text "500" ends in a type error instead of being converted.
    QTest::newRow("order total as text")
        << 200 << QByteArray("{\"status\":true,\"orders\":[{\"orderId\":\"o1\",\"totalKobo\":\"500\"}]}") << "type error";
  }
  void refusalsBecomeTheirSentences() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, failure);
    ai_service_tests::Scripted s;
    s.server->reply("POST", u"/api/ai/chat"_s, ScriptedReply::ofBytes(body, "application/json", status));
    QCOMPARE(ai_service_tests::failureOf(AiService().ask(u"hi"_s)), failure);
    // Each refusal also reaches the error hook under this context, besides being thrown to the
    // caller.
    QVERIFY(s.recorded.contains(u"AiService.ask"_s));
  }

  // Bad values are dropped or replaced one by one, and the rest of the reply is kept. The
  // exception is a wrongly typed order total, which the refusal rows above show as a type error.
  void answersAreReadTolerantly() {
    const TalvikAiResponse r = TalvikAiResponse::fromJson(kit::json::decode("{"
        "      \"answer\": \"ok\", \"usage\": {\"totalTokens\": 12.0, \"outputTokens\": \"15\"},"
        "      \"sources\": [3, \"\", \"https://a.example\"],"
        "      \"orders\": [{\"orderId\": \"\", \"totalKobo\": 100}, {\"orderId\": \"o2\", \"totalKobo\": 0},"
        "                 {\"orderId\": \"o3\", \"totalKobo\": 250.9, \"items\": [{\"name\": \"rice\", \"price\": 25.0}]}],"
        "      \"documents\": [{\"url\": \"http://plain.example/a.pdf\"}, {\"url\": \"https://files.example/b.pdf\", \"title\": \"B\"}]"
        "    }").asMap());
    // A count written as 12.0 is read as 0, while the text "15" is read as 15.
    QCOMPARE(r.totalTokens, 0);
    QCOMPARE(r.outputTokens, 15);
    // The number 3 becomes the text "3", and the empty source is dropped.
    QCOMPARE(r.sources, (QStringList{"3", "https://a.example"}));
    // One order of three remains: the first has no id and the second a total of 0. In the third
    // the total 250.9 is cut to 250, not rounded to 251, and the item without a quantity counts as
    // 1.
    QCOMPARE(r.orders.size(), 1);
    QCOMPARE(r.orders[0].totalKobo, 250);
    QCOMPARE(r.orders[0].items[0].quantity, 1);
    // The document with an http address is dropped and the https one kept. It names no file, so it
    // gets a default name.
    QCOMPARE(r.documents.size(), 1);
    QCOMPARE(r.documents[0].filename, u"document.pdf"_s);
    QCOMPARE(TalvikAiResponse::fromJson(kit::Map{{"usage", kit::List{1}}}).freeInputTotal, 0);
  }

  // A maximum of 0 and a missing minimum both fall back to the defaults. Whole numbers sent as
  // text are accepted, so "3" gives 3, but "9.5" is no whole number and gives 0.
  void usageFallsBackToItsBounds() {
    const KesuUsage u = KesuUsage::fromJson({{"maxTokenPurchase", 0}, {"tokenRateKobo", "3"}, {"freeInputTotal", "9.5"}});
    QCOMPARE(u.minTokenPurchase, 10'000);
    QCOMPARE(u.maxTokenPurchase, 5'000'000);
    QCOMPARE(u.tokenRateKobo, 3);
    QCOMPARE(u.freeInputTotal, 0);
    // Replacing the four free-token counts leaves the other values alone, here the rate.
    QCOMPARE(u.copyWithFreeTokens(1, 2, 3, 4).tokenRateKobo, 3);
  }

  // The profile switch: a 200 is success whatever it says; anything else is refused in words.
  void interestProfileCalls() {
    ai_service_tests::Scripted s;
    s.server->replyOnce("POST", u"/api/ai/profile/clear"_s, ScriptedReply::ofJson(kit::Map{{"status", false}}));
    QCOMPARE(ai_service_tests::failureOf(AiService().clearInterestProfile(false)), u"none"_s);
    // The request must carry the caller's choice, since nothing in the reply would reveal that it
    // was lost.
    QCOMPARE(s.server->last().json().asMap(), (kit::Map{{"learnAgain", false}}));
    s.server->replyOnce("POST", u"/api/ai/profile/clear"_s, ScriptedReply::ofJson(kit::Map{}, 500));
    QCOMPARE(ai_service_tests::failureOf(AiService().clearInterestProfile(true)), u"plain: Could not change what Kesu has noticed."_s);
    s.server->replyOnce("GET", u"/api/ai/profile"_s, ScriptedReply::ofJson(kit::Map{{"status", true}, {"optOut", true}, {"topics", "x"}}));
    // The reply says optOut is true beside a topics value that is plain text, and the profile read
    // from it must still report false.
    QCOMPARE(await(AiService().fetchInterestProfile()).optOut, false);
  }
};

class AiRecordsTest : public QObject {
  Q_OBJECT
 private slots:
  // The message goes through encoded text and back, not just through a map, so anything the
  // encoding cannot carry shows up. The time has 123 milliseconds on purpose: a format that stops
  // at seconds would lose them.
  void aMessageSurvivesItsJson() {
    AiMessage m;
    m.text = u"**Hi**"_s;
    m.source = u"ai"_s;
    m.createdAtMillis = QDateTime(QDate(2026, 12, 17), QTime(10, 30, 15, 123)).toMSecsSinceEpoch();
    m.totalTokens = 40;
    m.outputTokens = 30;
    m.needsTopUp = true;
    m.sources = {u"https://a.example"_s};
    m.orders = {KesuOrder{u"o1"_s, u"b1"_s, u"Ada Foods"_s, {KesuOrderItem{u"Rice"_s, 2, u"NGN 5"_s, u"NGN 10"_s}}, u"NGN 10"_s, 1000, u"n"_s}};
    m.documents = {KesuDocument{u"Invoice"_s, u"pdf"_s, u"https://f.example/i.pdf"_s, u"i.pdf"_s}};
    const kit::Map json = m.toJson();
    // A field added to the JSON changes this count. It is a reminder to fill that field above, so
    // that the round trip covers it.
    QCOMPARE(json.keys().size(), 14);
    const AiMessage back = AiMessage::fromJson(kit::json::decode(kit::json::encode(json)).asMap());
    QCOMPARE(back.toJson(), json);
    // Comparing the two maps would miss a loss that toJson causes on both sides, so the time and
    // the orders are also compared as values.
    QCOMPARE(back.createdAtMillis, m.createdAtMillis);
    QCOMPARE(back.orders, m.orders);
  }

  void storedMessagesAreReadByTheirRules() {
    // The fake clock holds time still. An unreadable createdAt takes the current time, and with a
    // running clock the exact comparison below could miss by a millisecond.
    kit::FakeClock clock;
    const AiMessage unstamped = AiMessage::fromJson({{"text", "a"}, {"createdAt", "yesterday"}});
    QCOMPARE(unstamped.createdAtMillis, clock.nowMs());
    // withCreatedAt fills in a missing time and does not replace one: the message stamped from the
    // clock keeps its time, while a blank message takes the 5.
    const AiMessage stamped = unstamped.withCreatedAt(QDateTime::fromMSecsSinceEpoch(5));
    QCOMPARE(stamped.createdAtMillis, unstamped.createdAtMillis);
    QCOMPARE(AiMessage().withCreatedAt(QDateTime::fromMSecsSinceEpoch(5)).createdAtMillis, 5);
    const AiMessage filtered = AiMessage::fromJson({{"documents", kit::List{kit::Map{{"url", "ftp://x"}}}}});
    QVERIFY(filtered.documents.isEmpty());
    // Stored messages are stricter than replies: a count held as text throws here, whereas a reply
    // may send outputTokens as "15". Orders that are not a list throw as well.
    QVERIFY_THROWS_EXCEPTION(KesuTypeError, AiMessage::fromJson({{"totalTokens", "12"}}));
    QVERIFY_THROWS_EXCEPTION(KesuTypeError, AiMessage::fromJson({{"orders", "none"}}));

    // A conversation whose messages are not a list still opens, empty and with the default title,
    // so one damaged record does not throw.
    const AiConversation bare = AiConversation::fromJson({{"id", "c1"}, {"messages", "oops"}});
    QCOMPARE(bare.title, u"New chat"_s);
    QVERIFY(bare.messages.isEmpty());
  }

  // A copy of the welcome is still the welcome, but one rebuilt from its own JSON is not, although
  // its content is the same. Comparing texts would therefore be the wrong way to recognise it.
  void theWelcomeIsKnownByIdentity() {
    const AiMessage copy = AiMessage::welcome();
    QVERIFY(copy.isWelcome());
    QVERIFY(!AiMessage::fromJson(AiMessage::welcome().toJson()).isWelcome());
    QVERIFY(copy.text.startsWith(u"Ask me anything."_s));
  }
};

class TokenPurchaseTest : public QObject {
  Q_OBJECT
 private slots:
  // The two formats differ in these rows from a million up, where the meter stays in thousands.
  // For 1,250 the value 1.25 lies exactly halfway and must give 1.3k; rounding halves to even
  // would give 1.2k.
  void counts_data() {
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("meter");
    QTest::newRow("millions") << qint64(1'000'000) << "1M" << "1000k";
    QTest::newRow("a million and a half") << qint64(1'500'000) << "1.5M" << "1500k";
    QTest::newRow("thousands") << qint64(10'000) << "10k" << "10k";
    QTest::newRow("a fraction") << qint64(12'500) << "12.5k" << "12.5k";
    QTest::newRow("halfway rounds up") << qint64(1'250) << "1.3k" << "1.3k";
    QTest::newRow("plain") << qint64(999) << "999" << "999";
  }
  void counts() {
    QFETCH(qint64, n);
    QFETCH(QString, count);
    QFETCH(QString, meter);
    QCOMPARE(token_purchase::formatTokenCount(n), count);
    QCOMPARE(token_purchase::formatMeterCount(n), meter);
  }

  void sheetArithmetic() {
    using namespace token_purchase;
    QCOMPARE(costText(costKobo(10'000, 1)), u"NGN 100"_s);
    // The price is rounded up to the next 10,000 kobo: 12,345 tokens at 1 kobo make 12,345 kobo,
    // which becomes 20,000, or NGN 200.
    QCOMPARE(costKobo(12'345, 1), 20'000);
    QCOMPARE(costText(costKobo(0, 1)), u"NGN 0"_s);
    // The starting amount is held at both ends: 5,000 is raised to 10,000 and 250,000 is lowered
    // to 100,000.
    QCOMPARE(startTokens(5'000), 10'000);
    QCOMPARE(startTokens(250'000), 100'000);
    // A preset above the maximum becomes the maximum.
    QCOMPARE(presetTokens(1'000'000, 10'000, 500'000), 500'000);
    // Spaces and thousands commas are ignored in a typed amount. Text that is no number gives an
    // empty optional, which callers can tell apart from a typed 0.
    QCOMPARE(customTokens(u" 12,345 "_s), std::optional<qint64>(12'345));
    QCOMPARE(customTokens(u"abc"_s), std::optional<qint64>());
    // The warning begins below 15 percent: 14 of 100 warns and 15 of 100 does not.
    QVERIFY(meterShare(14, 100).warning);
    QVERIFY(!meterShare(15, 100).warning);
    // A total of 0 must give a share of 0 instead of dividing by zero.
    QCOMPARE(meterShare(0, 0).fraction, 0.0);
    QCOMPARE(meterShare(0, 0).used, 0);
    // The key stays the same while the amount does, so a repeated purchase can be recognised.
    // Another amount gets another key, or it would be taken for the earlier purchase.
    PurchaseKey key;
    const QString first = key.keyFor(10'000);
    QCOMPARE(key.keyFor(10'000), first);
    QVERIFY(key.keyFor(50'000) != first);
  }
};


namespace ai_service_tests {

// Ada with ₦500 and a payment PIN that the gate proves as a typed one would.
struct SheetFixture : talvik::test::AppScreenFixture {
  QString ada = bed.signInAs(u"ada"_s);
  wallettest::Driver drive{bed.cloud()};
  SheetFixture() {
    (void)PaymentPinService::pinTokenEntry();
    // A failed QVERIFY would by default just leave this constructor, and the test would go on with
    // an empty wallet. qFatal stops the run at the real cause.
    if (drive.bankSend(drive.accountNumberOf(ada), 500).status != 200) qFatal("funding failed");
    await(PaymentPinService().setPin(u"1234"_s));
    (void)PaymentPinService::pinTokenEntry();
    payment_pin_step::setGate([](QWidget *) -> kit::Task<bool> {
      // The service lives in the coroutine's own frame, so it is still there when the verification
      // resumes after the wait.
      PaymentPinService pins;
      auto verifying = pins.verifyPin(u"1234"_s);
      co_return co_await verifying;
    });
  }
  // The gate is shared by whatever asks for a PIN, so it is reset here; otherwise a later test
  // would have its PIN proved without asking.
  ~SheetFixture() override { payment_pin_step::setGate({}); }
  std::shared_ptr<talvik::test::PushedPage> page;
  BuyTokensSheet *openSheet(qint64 minimum = 10'000, qint64 maximum = 5'000'000) {
    // The bounds are captured by value, so the builder does not depend on this call's parameters
    // still existing.
    page = talvik::test::pushPage(*nav, [=] { return new BuyTokensSheet(1, minimum, maximum); });
    nav->show();
    return qobject_cast<BuyTokensSheet *>(page->screen.data());
  }
  static QString chargeText(BuyTokensSheet *s) { return s->findChild<QPushButton *>(u"chargeButton"_s)->text(); }
  // Selecting the old text first makes the typing replace it. Real key events are sent, so the
  // field behaves as it does under a person's hands, including signals that setText would not
  // raise.
  static void type(BuyTokensSheet *s, const QString &text) {
    auto *field = s->findChild<QLineEdit *>(u"customAmount"_s);
    field->selectAll();
    QTest::keyClicks(field, text);
  }
  // Reads the labels of the topmost route, so a message is found when it stands in front. With no
  // route left the text is empty.
  QString screenTexts() {
    QStringList texts;
    if (!nav->routes().isEmpty())
      for (QLabel *l : nav->routes().last()->widget()->findChildren<QLabel *>()) texts << l->text();
    return texts.join(u'|');
  }
};

}  // namespace ai_service_tests

class BuyTokensSheetTest : public QObject {
  Q_OBJECT
 private slots:
  void amountsAndTheirPrice() {
    ai_service_tests::SheetFixture f;
    BuyTokensSheet *sheet = f.openSheet(10'000, 500'000);
    QVERIFY(sheet);
    QCOMPARE(sheet->tokens(), 10'000);
    QCOMPARE(f.chargeText(sheet), u"Charge Wallet - NGN 100"_s);
    f.type(sheet, u"12,345"_s);
    QCOMPARE(sheet->tokens(), 12'345);
    QCOMPARE(f.chargeText(sheet), u"Charge Wallet - NGN 200"_s);
    f.type(sheet, u"5000"_s);
    // 5,000 lies below this sheet's minimum of 10,000. The amount is not raised silently; the
    // button is disabled instead.
    QVERIFY(!sheet->findChild<QPushButton *>(u"chargeButton"_s)->isEnabled());
    sheet->setTokens(1'000'000);  // beyond the maximum: the maximum, no chip selected
    QCOMPARE(sheet->tokens(), 500'000);
    for (kit::Chip *chip : sheet->findChildren<kit::Chip *>()) QCOMPARE(chip->isSelected(), chip->text() == u"500k"_s);
  }

  void chargingClosesWithTheTokensBought() {
    ai_service_tests::SheetFixture f;
    BuyTokensSheet *sheet = f.openSheet();
    sheet->setTokens(50'000);
    sheet->findChild<QPushButton *>(u"chargeButton"_s)->click();
    // The click returns before the PIN and the payment are done, so the result is polled while the
    // event loop runs.
    TRY_VERIFY(f.page->result.has_value());
    QCOMPARE(f.page->result->asInt(), 50'000);
    // The fixture funded NGN 500, which is 50,000 kobo, and this purchase uses all of it.
    QCOMPARE(f.drive.balanceOf(f.ada), 50'000 - 50'000);
  }

  void aShortWalletOffersATopUp() {
    ai_service_tests::SheetFixture f;
    BuyTokensSheet *sheet = f.openSheet();
    sheet->setTokens(1'000'000);
    sheet->findChild<QPushButton *>(u"chargeButton"_s)->click();
    TRY_VERIFY(f.screenTexts().contains(u"Wallet balance too low"_s));
    QVERIFY(f.screenTexts().contains(u"Your wallet balance is not enough"_s));
    // No result means the sheet has not closed as bought, and the balance below shows that nothing
    // was taken.
    QVERIFY(!f.page->result.has_value());
    QCOMPARE(f.drive.balanceOf(f.ada), 50'000);
  }
};

class KesuUsageBarTest : public QObject {
  Q_OBJECT
 private slots:
  void theBarShowsTheAllowance() {
    KesuUsage usage;
    usage.freeInputRemaining = 7'000;
    usage.freeInputTotal = 50'000;
    usage.freeOutputRemaining = 7'500;
    usage.freeOutputTotal = 50'000;
    usage.purchasedTokensRemaining = 12'500;
    usage.hasPurchasedTokens = true;
    int buys = 0;
    KesuUsageBar bar(usage, [&buys] { ++buys; });
    QCOMPARE(bar.findChild<QLabel *>(u"usageBadge"_s)->text(), u"PAID"_s);
    QCOMPARE(bar.findChild<QLabel *>(u"replyLimit"_s)->text(), u"Up to 32.8k tokens per reply"_s);
    QCOMPARE(bar.findChild<QLabel *>(u"purchasedLeft"_s)->text(), u"12.5k purchased tokens left"_s);
    // The meters are told apart by their order: input first, with 7,000 of 50,000, then output,
    // with 7,500 of 50,000. The two stand on either side of the warning limit.
    const QList<KesuUsageMeter *> meters = bar.findChildren<KesuUsageMeter *>();
    QCOMPARE(meters.size(), 2);
    QCOMPARE(meters[0]->countText(), u"7k / 50k left"_s);
    QVERIFY(meters[0]->warning());   // 14% left
    QVERIFY(!meters[1]->warning());  // 15% left
    bar.findChild<QPushButton *>(u"buyTokens"_s)->click();
    QCOMPARE(buys, 1);
    const KesuUsageMeter empty(u"Free input tokens"_s, 0, 0);
    QCOMPARE(empty.countText(), u"0 / 0 left"_s);
    QCOMPARE(empty.share(), 0.0);
    KesuUsageBar fresh(KesuUsage{}, {});
    QCOMPARE(fresh.findChild<QLabel *>(u"usageBadge"_s)->text(), u"FREE"_s);
    // The label exists even when nothing was purchased, and its text is empty. Leaving the label
    // out would break this lookup.
    QVERIFY(fresh.findChild<QLabel *>(u"purchasedLeft"_s)->text().isEmpty());
  }
};

// The test classes are declared in this source file with Q_OBJECT, so the generated moc code has
// to be included after them at the end.
TALVIK_TEST(AiServiceJourneyTest)
TALVIK_TEST(AiServiceRepliesTest)
TALVIK_TEST(AiRecordsTest)
TALVIK_TEST(TokenPurchaseTest)
TALVIK_TEST(BuyTokensSheetTest)
TALVIK_TEST(KesuUsageBarTest)
#include "tst_ai_service.moc"
