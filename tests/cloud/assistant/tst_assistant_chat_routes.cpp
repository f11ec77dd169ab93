// The assistant's routes called as an outside client calls them: answers and what they cost, the
// monthly allowance, and token purchases paid from the wallet.
#include <QTest>
#include <QTimeZone>

#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/assistant/local_assistant.h"
#include "cloud/local/assistant/reading_jobs_text.h"
#include "cloud/local/assistant/token_ledger.h"
#include "cloud/local/triggers/planner.h"
#include "kit/clock.h"
#include "support/cloud_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"
#include "../wallet/wallet_driver.h"

using talvik::test::CloudTestbed;
using namespace Qt::StringLiterals;
using wallettest::Driver;
namespace assistant = cloud::local::assistant;
namespace wallet = cloud::local::wallet;

namespace assistant_route_tests {

// A reply without JSON reads as an empty map, so a missing field shows up as a failed comparison.
kit::Map replyOf(const cloud::local::Response &r) { return r.json ? r.json->asMap() : kit::Map{}; }

// Ada with ₦500 in her wallet, on the fake clock.
struct Kesu {
  // Members are built in this order: the driver needs the cloud, Ada's account is made in it, and
  // only then does the constructor pay money in.
  CloudTestbed bed{true};
  Driver drive{bed.cloud()};
  QString ada = wallettest::newPerson(bed.cloud(), QStringLiteral("Ada"));

  Kesu() {
    // The amount is in naira while balances are read in kobo, so 500 here is the 50'000 that later
    // tests start from. A failed payment ends the run, because their figures rest on it.
    if (drive.bankSend(drive.accountNumberOf(ada), 500).status != 200) qFatal("funding failed");
  }
  // An empty person means Ada, so this helper cannot make a signed-out call; tests that need one
  // go to drive.call() directly.
  cloud::local::Response ask(const QString &prompt, const QString &who = {}) {
    return drive.call(who.isEmpty() ? ada : who, "POST", QStringLiteral("/api/ai/chat"),
                      kit::Map{{"prompt", prompt}, {"location", kit::Map{}}, {"research", false}, {"clientCaps", kit::List{"images"}}});
  }
  // Reads the allowance through the route, so the checks see the figures a client is shown and not
  // the stored record.
  kit::Map usage(const QString &who = {}) {
    return replyOf(drive.call(who.isEmpty() ? ada : who, "GET", QStringLiteral("/api/ai/usage"))).value("usage").asMap();
  }
  // Builds a purchase by Ada. An empty key or PIN token leaves the field out instead of sending it
  // empty. The tokens are a kit::Value, so a test can also send a fraction or text.
  cloud::local::Response buy(const kit::Value &tokens, const QString &key, const QString &pinToken, kit::Map extra = {}) {
    kit::Map body{{"pinClient", "2"}};
    if (!pinToken.isEmpty()) body.insert(QStringLiteral("pinToken"), pinToken);
    body.insert(QStringLiteral("tokens"), tokens);
    if (!key.isEmpty()) body.insert(QStringLiteral("idempotencyKey"), key);
    // Added last, so a test can slip in fields the server must ignore, such as a price of its own.
    for (const auto &e : extra) body.insert(e.key, e.value);
    return drive.call(ada, "POST", QStringLiteral("/api/ai/tokens/purchase"), body);
  }
  // Writes a record straight into the store, past the routes, to set up what a test needs to find
  // there.
  void serverSet(const QString &path, const kit::Map &data) {
    cloud::local::runServerTransaction(bed.cloud().store(), [&](cloud::local::ServerTransaction &tx) { tx.set(path, data); });
  }
  // The number of entries in the wallet ledger. Comparing it before and after shows whether a
  // repeated purchase was booked twice.
  qint64 entries() { return wallet::auditLedger(bed.cloud().store()).entries; }
};

}  // namespace assistant_route_tests


class AssistantChatRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  // A help question is answered from its article, names it, and costs exactly what the usage says.
  void helpAnswerCitesItsArticleAndIsBilled() {
    assistant_route_tests::Kesu k;
    // Read before the question, since the cost is checked as the difference between two readings.
    const kit::Map before = k.usage();
    const auto r = k.ask(QStringLiteral("How do I send money?"));
    QCOMPARE(r.status, 200);
    const kit::Map body = assistant_route_tests::replyOf(r);
    QCOMPARE(body.value("status").optBool(), std::optional<bool>(true));
    QCOMPARE(body.value("source").asString(), QString("help"));
    QVERIFY2(body.value("answer").asString().contains(QStringLiteral("Source: Talvik help, \u201cSending money\u201d")),
             qPrintable(body.value("answer").asString()));
    QCOMPARE(body.value("sources").asList(), kit::List{"Talvik help: Sending money"});
    const kit::Map used = body.value("usage").asMap();
    // Input is the prompt text alone; the other fields of the request add nothing.
    QCOMPARE(used.value("inputTokens").asInt(), assistant::countTokens(QStringLiteral("How do I send money?")));
    // The whole answer is counted, the line that names its source included.
    QCOMPARE(used.value("outputTokens").asInt(), assistant::countTokens(body.value("answer").asString()));
    QCOMPARE(used.value("totalTokens").asInt(), used.value("inputTokens").asInt() + used.value("outputTokens").asInt());
    const kit::Map after = k.usage();
    QCOMPARE(after.value("freeInputRemaining").asInt(),
             before.value("freeInputRemaining").asInt() - used.value("inputTokens").asInt());
    QCOMPARE(after.value("freeOutputRemaining").asInt(),
             before.value("freeOutputRemaining").asInt() - used.value("outputTokens").asInt());
    // The usage sent with the answer already has this answer taken off, so a client can show it
    // without asking again.
    QCOMPARE(after.value("freeOutputRemaining").asInt(), used.value("freeOutputRemaining").asInt());
  }

  // What it cannot know is refused in words (and still costs what it wrote); a person's own records
  // are read from the backend, never from the request.
  void unknownQuestionsAreRefusedAndOwnRecordsAnswered() {
    assistant_route_tests::Kesu k;
    const kit::Map refused = assistant_route_tests::replyOf(k.ask(QStringLiteral("Who will win the football league next season?")));
    QCOMPARE(refused.value("status").optBool(), std::optional<bool>(true));
    QCOMPARE(refused.value("source").asString(), QString("refusal"));
    QVERIFY(refused.value("answer").asString().contains(QStringLiteral("cannot answer that")));
    QVERIFY(refused.value("usage").asMap().value("outputTokens").asInt() > 0);

    const QString balance = assistant_route_tests::replyOf(k.ask(QStringLiteral("What is my wallet balance?"))).value("answer").asString();
    // The prompt holds no figure, so 500.00 can only come from the wallet the fixture paid into.
    QVERIFY2(balance.contains(QStringLiteral("NGN 500.00")), qPrintable(balance));

    k.serverSet(QStringLiteral("businessProfiles/") + k.ada, {{"businessName", "Ada Foods"}, {"status", "verified"}});
    k.serverSet(QStringLiteral("businessProfiles/%1/menu/rice").arg(k.ada), {{"name", "Jollof rice"}, {"priceKobo", 250000}});
    const QString products = assistant_route_tests::replyOf(k.ask(QStringLiteral("Show my products"))).value("answer").asString();
    // 250000 kobo are shown as NGN 2,500.00. The stored item has just a name and a price, so the
    // "yes" in the last column is not read from it.
    QVERIFY2(products.contains(QStringLiteral("| Jollof rice | NGN 2,500.00 | yes |")), qPrintable(products));
  }

  // "How much did we sell today?" is answered from the business's own counter sales of this West Africa
  // day, as the day's close counts them: paid sales by how they were paid, credit still owed apart;
  // another business's takings are not told.
  void todaysSalesAreReadFromTheCounter() {
    assistant_route_tests::Kesu k;
    // Asked before Ada has a business profile. The same kind of question gets another sentence
    // below, once the profile exists but nothing has been sold.
    const QString none = assistant_route_tests::replyOf(k.ask(QStringLiteral("How much did I sell today?"))).value("answer").asString();
    QVERIFY2(none.contains(QStringLiteral("no business")), qPrintable(none));
    k.serverSet(QStringLiteral("businessProfiles/") + k.ada, {{"businessName", "Ada Foods"}, {"status", "verified"}});
    // The app's clock also decides which day is today for the answer, so the sales are dated from
    // it and not from the machine's time.
    const QDateTime now = kit::Clock::nowUtc();
    int n = 0;
    const auto sale = [&](const QString &business, const char *status, const char *method, qint64 kobo, const QDateTime &at) {
      // The counter gives each sale its own document, s1, s2 and so on; under one id a later sale
      // would replace an earlier one.
      k.serverSet(QStringLiteral("counterSales/s%1").arg(++n),
                  {{"businessId", business}, {"status", status}, {"paymentMethod", method}, {"amountKobo", kobo},
                   {"createdAt", at.toString(Qt::ISODateWithMs)}});
    };
    const QString none2 = assistant_route_tests::replyOf(k.ask(QStringLiteral("How much did Ada Foods sell today?"))).value("answer").asString();
    QVERIFY2(none2.contains(QStringLiteral("no paid sales at the counter today")), qPrintable(none2));
    // The two paid sales make 500000 + 750000 = 1250000 kobo, shown as NGN 12,500.00. The booked
    // credit of 200000 is told apart as NGN 2,000.00. The cancelled sale, yesterday's and the
    // other business's must change no figure. Their amounts all differ, so a wrong total points to
    // the sale that slipped in.
    sale(k.ada, "paid", "cash", 500000, now);
    sale(k.ada, "paid", "transfer", 750000, now);
    sale(k.ada, "booked", "credit", 200000, now);
    sale(k.ada, "cancelled", "transfer", 990000, now);
    sale(k.ada, "paid", "cash", 880000, now.addDays(-1));
    sale(QStringLiteral("someoneElse"), "paid", "cash", 770000, now);
    const kit::Map told = assistant_route_tests::replyOf(k.ask(QStringLiteral("How much did Ada Foods sell today?")));
    const QString answer = told.value("answer").asString();
    QCOMPARE(told.value("source").asString(), QStringLiteral("account"));
    for (const char *shown : {"**Ada Foods** sold **NGN 12,500.00** at the counter today, in 2 paid sales.", "NGN 5,000.00 in cash",
                              "NGN 7,500.00 by transfer", "Sold on credit and still owed: NGN 2,000.00 (1 sale)."})
      QVERIFY2(answer.contains(QString::fromUtf8(shown)), qPrintable(answer));
    QCOMPARE(told.value("sources").asList(), kit::List{"Counter sales of Ada Foods"});
    // With no business named, "we" means the asker's own.
    const QString mine = assistant_route_tests::replyOf(k.ask(QStringLiteral("What did we sell today?"))).value("answer").asString();
    QVERIFY2(mine.contains(QStringLiteral("NGN 12,500.00")), qPrintable(mine));
    const QString other = assistant_route_tests::replyOf(k.ask(QStringLiteral("How much did Bola Stores sell today?"))).value("answer").asString();
    // Not a single NGN may appear: the refusal must not show Ada's own total in place of the one
    // asked for.
    QVERIFY2(other.contains(QStringLiteral("only tell you the sales of your own business")) && !other.contains(QStringLiteral("NGN")),
             qPrintable(other));
  }

  // A question in a language Kesu does not answer in is told so in one plain sentence; English that
  // carries a Nigerian name is still answered.
  void otherLanguagesAreToldKesuAnswersInEnglish_data() {
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<bool>("refused");
    // Yoruba comes once without its marks and once with them, so telling it from English cannot
    // rest on accented letters alone.
    QTest::newRow("Yoruba, plain letters") << QStringLiteral("Bawo ni, elo ni owo mi?") << true;
    QTest::newRow("Yoruba, with its marks") << QStringLiteral("Ẹ jọ̀ọ́, ṣé mo lè rí owó mi?") << true;
    QTest::newRow("Hausa") << QStringLiteral("Sannu, nawa ne kudi na?") << true;
    QTest::newRow("Igbo") << QStringLiteral("Kedu ego ole ka m nwere?") << true;
    QTest::newRow("French") << QStringLiteral("Combien d'argent est dans mon portefeuille ?") << true;
    // Adlam letters lie outside the 16-bit range, so each one takes two QChars, and code that
    // looks at single QChars sees only halves.
    QTest::newRow("Adlam") << QStringLiteral("𞤀𞤣𞤤𞤢𞤥 𞤆𞤵𞤤𞤢𞤪") << true;
    // The counterpart to the rows above: one Nigerian name must not turn an English question into
    // a refused one.
    QTest::newRow("English with a Nigerian name") << QStringLiteral("How do I send money to Mama Nkechi?") << false;
  }
  void otherLanguagesAreToldKesuAnswersInEnglish() {
    QFETCH(QString, prompt);
    QFETCH(bool, refused);
    assistant_route_tests::Kesu k;
    const kit::Map body = assistant_route_tests::replyOf(k.ask(prompt));
    const QString answer = body.value("answer").asString();
    // Compared with the flag in both directions, so a refusal of the English row fails just as a
    // missing refusal of the others does.
    QCOMPARE(answer.startsWith(QStringLiteral("I can only answer in English")), refused);
    if (!refused) QCOMPARE(body.value("source").asString(), QStringLiteral("help"));
  }

  // The planner answer is read from the person's own open tasks, earliest first, with late ones
  // marked: done tasks and other people's tasks stay out of it.
  void plannerQuestionsReadTheOpenTasks() {
    assistant_route_tests::Kesu k;
    // With no tasks the answer is this one sentence, without a table.
    QCOMPARE(assistant_route_tests::replyOf(k.ask(QStringLiteral("What is on my planner?"))).value("answer").asString(),
             QStringLiteral("You have no open tasks in your planner."));
    const QDateTime now = k.bed.clock()->now();
    const QString tasks = QStringLiteral("users/%1/tasks/").arg(k.ada);
    // This due time is stored as text and the next one as a timestamp. The answer has to read both
    // forms and sort them together.
    k.serverSet(tasks + QStringLiteral("later"), {{"title", "Restock rice"}, {"state", "open"}, {"dueAt", kit::isoLocal(now.addDays(2))}});
    k.serverSet(tasks + QStringLiteral("late"),
                {{"title", "Pay shop rent"}, {"state", "open"}, {"dueAt", kit::Value(kit::Timestamp::fromDateTime(now.addSecs(-3600)))}});
    // Three days past due, this task would head the list and raise the overdue count if done tasks
    // were not left out.
    k.serverSet(tasks + QStringLiteral("done"), {{"title", "Old errand"}, {"state", "done"}, {"dueAt", kit::isoLocal(now.addDays(-3))}});
    const QString bola = wallettest::newPerson(k.bed.cloud(), QStringLiteral("Bola"));
    // Open and due now, so only the fact that it lies under Bola's account keeps it out of Ada's
    // answer.
    k.serverSet(QStringLiteral("users/%1/tasks/his").arg(bola), {{"title", "Bola's secret"}, {"state", "open"}, {"dueAt", kit::isoLocal(now)}});

    const kit::Map reply = assistant_route_tests::replyOf(k.ask(QStringLiteral("What are my tasks?")));
    const QString md = reply.value("answer").asString();
    QCOMPARE(reply.value("source").asString(), QString("account"));
    QCOMPARE(reply.value("sources").asList(), kit::List{"Your Talvik planner"});
    QVERIFY2(md.startsWith(QStringLiteral("You have 2 open tasks in your planner, 1 overdue:")), qPrintable(md));
    // Keeps the lines that contain "| ". The heading is then rows[0], and the tasks start at
    // rows[1] with the earliest due.
    const QStringList rows = md.split(u'\n').filter(QStringLiteral("| "));
    QCOMPARE(rows.size(), 3);  // heading and two tasks
    // Due 3600 seconds before now, so it is late and comes first although it was stored second.
    QVERIFY2(rows[1].startsWith(QStringLiteral("| Pay shop rent | ")) && rows[1].endsWith(QStringLiteral("| **overdue** |")), qPrintable(rows[1]));
    QVERIFY2(rows[2].startsWith(QStringLiteral("| Restock rice | ")) && rows[2].endsWith(QStringLiteral("| open |")), qPrintable(rows[2]));
    // The date is expected in local time and with an English month name, whatever language the
    // machine is set to.
    QVERIFY2(rows[2].contains(QLocale(QLocale::English).toString(now.addDays(2).toLocalTime(), QStringLiteral("d MMM yyyy"))), qPrintable(rows[2]));
    QVERIFY(!md.contains(QStringLiteral("Old errand")) && !md.contains(QStringLiteral("secret")));
  }

  // Asking Kesu to remember something puts the task in the person's planner, where the planner's job
  // plans its reminder; without a time Kesu asks for one and adds nothing.
  void askingKesuToRememberAddsAPlannerTask() {
    // Uses the testbed's own signed-in client in place of the fixture, so the task is asked for
    // and read back through the app's API and Firestore objects.
    CloudTestbed bed(true);
    // A Tuesday, so "Thursday" below is the 24th. The time is given as local and turned into UTC
    // for the clock. It is set before signing in, so that the sign-in falls at the test's time.
    bed.clock()->setNow(QDateTime(QDate(2026, 12, 22), QTime(10, 0)).toUTC());
    const QString ada = bed.signInAs(QStringLiteral("ada"));
    auto ask = [&](const QString &prompt) {
      return kit::test::await(bed.api().post(QStringLiteral("/ai/chat"), kit::Map{{"prompt", prompt}, {"research", false}})).body.asMap();
    };
    // Reads from the server and not from a local cache, because the task is written by the
    // backend.
    auto tasks = [&] {
      return kit::test::await(bed.firestore().collection(QStringLiteral("users/%1/tasks").arg(ada)).get(cloud::Source::server)).docs();
    };
    const kit::Map unsure = ask(QStringLiteral("Remind me to pay the shop rent"));
    QCOMPARE(unsure.value("answer").asString(),
             QStringLiteral("When should I remind you? Tell me a day and a time, for example \u201cRemind me to pay the shop rent on Thursday at 9\u201d."));
    // Asking back must leave nothing behind, not even a task without a time.
    QVERIFY(tasks().empty());

    const kit::Map added = ask(QStringLiteral("Remind me to call the bank on Thursday at 9, it is important"));
    QCOMPARE(added.value("source").asString(), QStringLiteral("planner"));
    // "It is important" is not part of the title; it shows up below as the priority and the
    // follow-up. A bare 9 on a later day is read as the morning.
    QVERIFY2(added.value("answer").asString().startsWith(
                 QStringLiteral("Added to your planner: **Call the bank**, due Thursday 24 December 2026 at 9:00 AM.")),
             qPrintable(added.value("answer").asString()));
    const auto written = tasks();
    QCOMPARE(int(written.size()), 1);
    const kit::Map t = written.front().data();
    // The document repeats its own id as a field, and the two must agree.
    QCOMPARE(t.value("taskId").asString(), written.front().id());
    QCOMPARE(t.value("title").asString(), QStringLiteral("Call the bank"));
    QCOMPARE(t.value("dueAt").toTimestamp().toDateTime(), QDateTime(QDate(2026, 12, 24), QTime(9, 0)));
    QCOMPARE(t.value("state").asString(), QStringLiteral("open"));
    QCOMPARE(t.value("priority").asString(), QStringLiteral("strategic"));
    QCOMPARE(t.value("followUp").asString(), QStringLiteral("strong"));
    // Marks the task for the planner's job: at this point no reminder has been worked out.
    QCOMPARE(t.value("needsSchedule").optBool(), std::optional<bool>(true));
    QCOMPARE(t.value("createdVia").asString(), QStringLiteral("kesu"));
    // The planner's job plans it like any task of the planner: first the evening before.
    cloud::local::planner::runTick(bed.cloud().store(), bed.clock()->now());
    // Fetched again because t is a copy taken before the job ran.
    const kit::Map planned = kit::test::await(bed.firestore().doc(written.front().reference().path()).get(cloud::Source::server)).data();
    QCOMPARE(planned.value("nextStep").asString(), QStringLiteral("headsUp"));
    // The task is due on the 24th at 9:00, so the first reminder falls on the 23rd at 19:00.
    QCOMPARE(planned.value("remindAt").toTimestamp().toDateTime(), QDateTime(QDate(2026, 12, 23), QTime(19, 0)));
  }

  // An answer the allowance cannot pay for is refused with the balance code, and nothing is taken.
  void answerOverTheAllowanceIsRefused() {
    assistant_route_tests::Kesu k;
    // The 100 input tokens cover the question, but 3 output tokens cannot cover an answer, and
    // there are no bought tokens to fall back on. The period must be the current one, as a new
    // month would bring the full allowance back.
    k.serverSet(QStringLiteral("aiTokenAccounts/") + k.ada,
                {{"period", assistant::allowancePeriod()}, {"freeInputRemaining", 100}, {"freeOutputRemaining", 3},
                 {"purchasedTokensRemaining", 0}, {"hasPurchasedTokens", false}});
    const auto r = k.ask(QStringLiteral("How do I pay a bill?"));
    QCOMPARE(r.status, 402);
    QCOMPARE(assistant_route_tests::replyOf(r).value("code").asString(), QString("AI_INSUFFICIENT_BALANCE"));
    // The input side could have been paid, yet it is not taken either: a question is charged in
    // full or not at all.
    QCOMPARE(k.usage().value("freeInputRemaining").asInt(), 100);
    QCOMPARE(k.usage().value("freeOutputRemaining").asInt(), 3);
  }

  // The free allowance belongs to a month of the server's clock; bought tokens outlast it.
  void freeTokensStartAgainEachMonth() {
    assistant_route_tests::Kesu k;
    // Both free amounts are used up and 7 bought tokens are left, too few for an answer. This
    // shows the renewal and the bought tokens apart from each other.
    k.serverSet(QStringLiteral("aiTokenAccounts/") + k.ada,
                {{"period", assistant::allowancePeriod()}, {"freeInputRemaining", 0}, {"freeOutputRemaining", 0},
                 {"purchasedTokensRemaining", 7}, {"hasPurchasedTokens", true}});
    QCOMPARE(k.usage().value("freeOutputRemaining").asInt(), 0);
    // The 7 bought tokens do not pay for part of an answer; they are still all there after the
    // month has turned.
    QCOMPARE(k.ask(QStringLiteral("How do I post a status?")).status, 402);
    const QDate today = k.bed.clock()->now().date();
    // Built from the first of the month, a date that every month has. From 31 January, for
    // example, it gives 1 February at 00:01 UTC, just past the turn.
    k.bed.clock()->setNow(QDateTime(QDate(today.year(), today.month(), 1).addMonths(1), QTime(0, 1), Qt::UTC));
    Driver later(k.bed.cloud());  // a token of the new month
    const kit::Map fresh =
        assistant_route_tests::replyOf(later.call(k.ada, "GET", QStringLiteral("/api/ai/usage"))).value("usage").asMap();
    // The full allowance is back on the first reading, with no job run in between.
    QCOMPARE(fresh.value("freeOutputRemaining").asInt(), assistant::tokenTerms.freeOutputTotal);
    QCOMPARE(fresh.value("purchasedTokensRemaining").asInt(), 7);
    // The very question refused with 402 above is answered once the month has turned.
    QCOMPARE(later.call(k.ada, "POST", QStringLiteral("/api/ai/chat"), kit::Map{{"prompt", "How do I post a status?"}}).status, 200);
  }

  // The server prices the purchase: a forged price is not read, and a retry under the same key is the
  // first purchase again, charged once.
  void purchaseIsPricedByTheServerAndChargedOnce() {
    assistant_route_tests::Kesu k;
    const QString key = Driver::newKey();
    // Counted after the fixture's payment into the wallet, so the difference later comes from
    // purchases alone.
    const qint64 entries = k.entries();
    // The forged fields offer 1 kobo. Were they read, the cost below would not be 20'000.
    const auto first = k.buy(qint64(12'345), key, k.drive.pinToken(k.ada), {{"costKobo", 1}, {"price", 1}});
    QCOMPARE(first.status, 200);
    QCOMPARE(assistant_route_tests::replyOf(first).value("costKobo").asInt(), 20'000);  // rounded up to ₦200
    QCOMPARE(assistant_route_tests::replyOf(first).value("purchasedTokensRemaining").asInt(), 12'345);
    // 50'000 kobo less 20'000 leaves 30'000, and the retry must not move that figure.
    QCOMPARE(k.drive.balanceOf(k.ada), 50'000 - 20'000);
    // The retry carries no fresh PIN token: the key's replay needs none.
    const auto retry = k.buy(qint64(12'345), key, {});
    QCOMPARE(retry.status, 200);
    QCOMPARE(assistant_route_tests::replyOf(retry).value("replayed").optBool(), std::optional<bool>(true));
    QCOMPARE(k.drive.balanceOf(k.ada), 30'000);
    // Two calls, one new ledger entry.
    QCOMPARE(k.entries(), entries + 1);
    // The tokens are credited once as well; a second credit would show 24'690.
    QCOMPARE(k.usage().value("purchasedTokensRemaining").asInt(), 12'345);
    QCOMPARE(k.usage().value("hasPurchasedTokens").optBool(), std::optional<bool>(true));
    // The same key for another amount is another request: refused.
    QCOMPARE(k.buy(qint64(50'000), key, k.drive.pinToken(k.ada)).status, 409);
    // Checks the books after a purchase, a replay and a refusal: what leaves the wallet must
    // arrive in another account.
    const wallet::LedgerAudit audit = wallet::auditLedger(k.bed.cloud().store());
    QCOMPARE(audit.imbalanceKobo, 0);
  }

  void purchasesTheServerRefuses_data() {
    // A kit::Value keeps the type that is sent, so a whole number, a fraction and text can share
    // one column.
    QTest::addColumn<kit::Value>("tokens");
    QTest::addColumn<QString>("pin");  // "own", "other" (Bola's token), "none"
    QTest::addColumn<bool>("withKey");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    // Both limits are tried one token outside the range.
    QTest::newRow("below the minimum") << kit::Value(qint64(9'999)) << "own" << true << 400 << "INVALID_AMOUNT";
    QTest::newRow("above the maximum") << kit::Value(qint64(5'000'001)) << "own" << true << 400 << "INVALID_AMOUNT";
    QTest::newRow("a fraction") << kit::Value(10'000.5) << "own" << true << 400 << "INVALID_AMOUNT";
    // The digits would make a fair amount, but text is not converted into a number.
    QTest::newRow("as text") << kit::Value("10000") << "own" << true << 400 << "INVALID_AMOUNT";
    // This refusal carries no code. The expected value is the empty string because a missing field
    // reads as one.
    QTest::newRow("no key") << kit::Value(qint64(10'000)) << "own" << false << 400 << "";
    QTest::newRow("no PIN") << kit::Value(qint64(10'000)) << "none" << true << 403 << "PIN_REQUIRED";
    QTest::newRow("another person's PIN token") << kit::Value(qint64(10'000)) << "other" << true << 403 << "PIN_REQUIRED";
    // The amount, key and PIN token are all in order here, so the NGN 500 in the wallet is the
    // only thing left to refuse it.
    QTest::newRow("more than the wallet holds") << kit::Value(qint64(600'000)) << "own" << true << 402
                                                << "AI_INSUFFICIENT_BALANCE";
  }
  void purchasesTheServerRefuses() {
    QFETCH(kit::Value, tokens);
    QFETCH(QString, pin);
    QFETCH(bool, withKey);
    QFETCH(int, status);
    QFETCH(QString, code);
    assistant_route_tests::Kesu k;
    const QString bola = wallettest::newPerson(k.bed.cloud(), QStringLiteral("Bola"));
    // Bola's token is a real one, issued to another person. It shows that the server checks whose
    // PIN it was and not merely that a token came.
    const QString token = pin == "own" ? k.drive.pinToken(k.ada) : pin == "other" ? k.drive.pinToken(bola) : QString();
    const auto r = k.buy(tokens, withKey ? Driver::newKey() : QString(), token);
    QCOMPARE(r.status, status);
    QCOMPARE(assistant_route_tests::replyOf(r).value("code").asString(), code);
    // Holds for each row: whatever the reason for the refusal, no money leaves the wallet and no
    // tokens arrive.
    QCOMPARE(k.drive.balanceOf(k.ada), 50'000);
    QCOMPARE(k.usage().value("purchasedTokensRemaining").asInt(), 0);
  }

  // One person's calls never read or spend another's allowance; signed-out calls are refused.
  void allowancesArePerPersonAndNeedSignIn() {
    assistant_route_tests::Kesu k;
    const QString bola = wallettest::newPerson(k.bed.cloud(), QStringLiteral("Bola"));
    QCOMPARE(k.ask(QStringLiteral("How do I add a product?"), bola).status, 200);
    // Bola has just asked a question, and Ada's allowance is still at its full amount. The next
    // check shows that the cost did land on Bola.
    QCOMPARE(k.usage().value("freeInputRemaining").asInt(), assistant::tokenTerms.freeInputTotal);
    QVERIFY(k.usage(bola).value("freeInputRemaining").asInt() < assistant::tokenTerms.freeInputTotal);
    // The same small body goes to all three routes, though it makes no valid purchase. Getting 401
    // and not 400 shows that the sign-in is checked before the body.
    for (const char *path : {"/api/ai/chat", "/api/ai/tokens/purchase", "/api/ai/profile/clear"})
      QCOMPARE(k.drive.call({}, "POST", QString::fromLatin1(path), kit::Map{{"prompt", "hi"}}).status, 401);
    QCOMPARE(k.drive.call({}, "GET", QStringLiteral("/api/ai/usage")).status, 401);
  }

  // The profile learns the help topics asked about until it is told to forget and stop.
  void interestProfileLearnsAndForgets() {
    assistant_route_tests::Kesu k;
    k.ask(QStringLiteral("How do I verify my business?"));
    kit::Map profile = assistant_route_tests::replyOf(k.drive.call(k.ada, "GET", QStringLiteral("/api/ai/profile")));
    // What is kept is the title of the help article, not the words of the question.
    QCOMPARE(profile.value("topics").asList(), kit::List{"Verifying your business"});
    QCOMPARE(profile.value("optOut").optBool(), std::optional<bool>(false));
    // With learnAgain false the call does two things: it empties the profile and stops further
    // learning.
    QCOMPARE(k.drive.call(k.ada, "POST", QStringLiteral("/api/ai/profile/clear"), kit::Map{{"learnAgain", false}}).status, 200);
    // A help question that would have added a topic if learning were still on.
    k.ask(QStringLiteral("How do I send money?"));
    profile = assistant_route_tests::replyOf(k.drive.call(k.ada, "GET", QStringLiteral("/api/ai/profile")));
    QCOMPARE(profile.value("optOut").optBool(), std::optional<bool>(true));
    // Empty for two reasons at once: the first topic was forgotten and the second was not learned.
    QVERIFY(profile.value("topics").asList().empty());
  }
};

// The drafting intents, read from the prompt and filled into their templates.
class AssistantDraftingTest : public QObject {
  Q_OBJECT
 private slots:
  void fieldsAreReadFromThePrompt_data() {
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("items");
    QTest::addColumn<QString>("due");
    // Prices are read with a thousands comma and with a currency in front, and the "and" between
    // two goods separates the lines.
    QTest::newRow("invoice in a sentence")
        << "Create an invoice for Bola Stores for 3 bags of rice at 25,000 and 2 cartons of oil at NGN 12000, due 30 December"
        << "invoice" << "Bola Stores" << 2 << "30 December";
    // The same fields given as labels, one to a line. For a quotation the "valid until" date fills
    // the due field.
    QTest::newRow("labelled lines") << "Draft a quotation\nclient: Chidi Motors\nitems: 4 tyres at 45000\nvalid until: Friday"
                                    << "quotation" << "Chidi Motors" << 1 << "Friday";
    QTest::newRow("a reminder") << "Remind me to pay the shop rent on Monday" << "reminder" << "" << 0 << "Monday";
    QTest::newRow("a letter") << "Write a letter to Mrs Okafor about the delayed delivery" << "letter" << "Mrs Okafor" << 0 << "";
    // An empty kind means the prompt is no draft. The word invoice alone must not make it one, or
    // help questions would be answered with a blank form.
    QTest::newRow("a question about invoices is no draft") << "How do I pay an invoice?" << "" << "" << 0 << "";
  }
  void fieldsAreReadFromThePrompt() {
    QFETCH(QString, prompt);
    QFETCH(QString, kind);
    QFETCH(QString, to);
    QFETCH(int, items);
    QFETCH(QString, due);
    const assistant::DraftFields f = assistant::parseDraft(prompt);
    QCOMPARE(f.kind, kind);
    // Without a kind the other fields carry no promise, so they are not compared.
    if (kind.isEmpty()) return;
    QCOMPARE(f.to, to);
    QCOMPARE(f.items.size(), items);
    QCOMPARE(f.due, due);
  }

  // "Remind me to ..." is read as a task: its title, the time it names (a day, a time, both, or a span
  // from now), and whether it was called important. Now is Tuesday 22 December 2026, 10:00.
  void aReminderIsReadAsATask_data() {
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("due");  // local, "yyyy-MM-dd HH:mm"; "past" for a time gone; empty: none named
    QTest::addColumn<bool>("strategic");
    QTest::newRow("a weekday and a time, important") << "Remind me to call the bank on Thursday at 9, it is important"
                                                     << "Call the bank" << "2026-12-24 09:00" << true;
    QTest::newRow("without on") << "remind me to call the bank Thursday at 9" << "Call the bank" << "2026-12-24 09:00" << false;
    // A day without a time gets 09:00; the rows for 5 March and for Friday follow the same rule.
    QTest::newRow("tomorrow means 09:00") << "Remind me about the shop rent tomorrow" << "The shop rent" << "2026-12-23 09:00" << false;
    // A bare hour today is taken as the next one to come. At 10:00, 3 in the morning has passed,
    // so it means 15:00.
    QTest::newRow("an afternoon hour") << "Remind me to restock rice at 3" << "Restock rice" << "2026-12-22 15:00" << false;
    // 8:30am leaves no choice of half-day and has passed at 10:00, so the reminder moves on one
    // day.
    QTest::newRow("a time gone today comes tomorrow") << "Remind me to call Chidi at 8:30am" << "Call Chidi" << "2026-12-23 08:30" << false;
    // Now is itself a Tuesday. Since 22:30 is still ahead, the weekday means today and not a week
    // later. The dot in 10.30 is read like a colon.
    QTest::newRow("today's weekday, later") << "Remind me to lock up on Tuesday at 10.30pm" << "Lock up" << "2026-12-22 22:30" << false;
    // Counted from now: 10:00 and two hours make 12:00.
    QTest::newRow("a span") << "remind me to pay Bola in 2 hours" << "Pay Bola" << "2026-12-22 12:00" << false;
    // 5 March 2026 lies behind the given day, so the next one is in 2027.
    QTest::newRow("a date gone this year") << "Remind me to renew the licence on 5 March" << "Renew the licence" << "2027-03-05 09:00" << false;
    QTest::newRow("tonight") << "Remind me to send the invoice tonight" << "Send the invoice" << "2026-12-22 20:00" << false;
    // "Today" is named outright, so unlike the 8:30am row it may not slide to tomorrow. The
    // request is reported as past.
    QTest::newRow("today, too late") << "Remind me to open the shop today at 9am" << "Open the shop" << "past" << false;
    QTest::newRow("no time") << "Remind me to pay the shop rent" << "Pay the shop rent" << "" << false;
    // A reminder with a time and no task is still recognised; its empty title tells the caller
    // what is missing.
    QTest::newRow("no task") << "Remind me on Friday" << "" << "2026-12-25 09:00" << false;
  }
  void aReminderIsReadAsATask() {
    QFETCH(QString, prompt);
    QFETCH(QString, title);
    QFETCH(QString, due);
    QFETCH(bool, strategic);
    // The current time is handed in, so the results do not depend on the day the test runs.
    const QDateTime now(QDate(2026, 12, 22), QTime(10, 0));
    const std::optional<assistant::ReminderRequest> r = assistant::reminderOf(prompt, now);
    // Every row is a reminder request, even one that lacks a task or a time, and r is dereferenced
    // below.
    QVERIFY(r);
    QCOMPARE(r->title, title);
    QCOMPARE(r->pastTime, due == QLatin1String("past"));
    // dueAt is empty both when no time was named and when the time has gone by; pastTime is what
    // tells the two apart.
    QCOMPARE(r->dueAt ? r->dueAt->toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString(), due == QLatin1String("past") ? QString() : due);
    QCOMPARE(r->strategic, strategic);
    // The word reminder alone is not a request: a question about reminders and a letter that is
    // one must both be left to the other intents.
    QVERIFY(!assistant::reminderOf(QStringLiteral("How do I set a reminder?"), now));
    QVERIFY(!assistant::reminderOf(QStringLiteral("Write a reminder letter to Bola about the payment"), now));
  }

  // The invoice's lines and total are computed in kobo; what the prompt left out is named.
  void invoiceTemplateIsFilled() {
    // The prompt names neither the sender nor a due date. The first is filled from the person's
    // context, the second is listed as missing.
    const assistant::DraftFields f = assistant::parseDraft(
        QStringLiteral("Make an invoice for Bola Stores: 3 bags of rice at 25,000.50 and 2 cartons of oil at 12000"));
    assistant::PersonContext me;
    me.businessName = QStringLiteral("Ada Foods");
    // The document's date is an argument, so the text can be checked against a fixed day.
    const QString md = assistant::LocalAssistant::draft(f, me, QDate(2026, 12, 17));
    QVERIFY2(md.startsWith(QStringLiteral("# Invoice")), qPrintable(md));
    QVERIFY(md.contains(QStringLiteral("**From:** Ada Foods")));
    QVERIFY(md.contains(QStringLiteral("**Bill to:** Bola Stores")));
    // 3 times 25,000.50 is 75,001.50. With 2 times 12,000 added, the total below is 99,001.50.
    QVERIFY(md.contains(QStringLiteral("| bags of rice | 3 | NGN 25,000.50 | NGN 75,001.50 |")));
    QVERIFY(md.contains(QStringLiteral("| **Total** |  |  | **NGN 99,001.50** |")));
    QVERIFY(md.contains(QStringLiteral("_Fill in: due date._")));
    QVERIFY(md.contains(QStringLiteral("**Date:** 17 December 2026")));
  }

  // A summary's points are whole sentences: lines a PDF wrapped are joined again, and a sentence too
  // long for a point is passed over, never cut.
  void keyPointsAreWholeSentences() {
    // One sentence of several lines with a full stop only at its end, so it can be taken whole or
    // left out, but not split into shorter ones.
    const QString longOne = u"Costs rose because the price of imported cloth went up sharply after the naira fell against the "
                            "dollar, and the shop paid more for transport, rent, power, staff wages, packaging, bank charges, "
                            "marketing on social media, repairs to the sewing machines and the generator's diesel, all of "
                            "which came to more than the shop had planned for in its budget at the start of the year when "
                            "the prices of cloth and diesel were still low and stable."_s;
    // The line breaks fall inside sentences, as after "led by", while the heading stands apart and
    // has no full stop.
    const QString text = u"Fabric Friends report 2026\n\nSales grew by twelve percent in the third quarter, led by\n"
                         "fabric and tailoring orders from Lagos customers.\nThe shop opened a second branch in Yaba during\n"
                         "October, which added forty new customers in its first month.\n"_s + longOne +
                         u"\nThe shop plans to add tailoring classes next year.\n"_s;
    const QStringList points = assistant::keyPoints(text, u"sales and customers"_s, 5);
    QVERIFY2(points.contains(u"Sales grew by twelve percent in the third quarter, led by fabric and tailoring orders from Lagos customers."_s),
             qPrintable(points.join(u"\n"_s)));
    QVERIFY(points.contains(u"The shop opened a second branch in Yaba during October, which added forty new customers in its first month."_s));
    for (const QString &p : points) {
      // A point must begin with a capital and end as a sentence does. The heading would fail this,
      // as it ends in 2026.
      QVERIFY2(p.front().isUpper() && QStringLiteral(".!?").contains(p.back()), qPrintable(p));
      // An ellipsis would betray a shortened sentence, and the opening words would betray the long
      // one.
      QVERIFY2(!p.contains(u"…"_s) && !p.startsWith(u"Costs rose"_s), qPrintable(p));
    }
  }

  // The business writer's prompt: its details, the request, then how to write it. The request alone
  // fills the document, VAT as asked; no line of the instructions ever lands in it.
  void theWritersRequestFillsTheInvoiceAndNothingElse_data() {
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("due");
    QTest::addColumn<int>("items");
    QTest::addColumn<QStringList>("rows");
    // 2 times 45,000 and 1 times 120,000 make 210,000. VAT of 7.5% on that is 15,750, which gives
    // 225,750.
    QTest::newRow("VAT added") << u"Invoice Bola Stores for 2 office chairs at 45,000 each and 1 standing desk at 120,000. Add 7.5% VAT."_s
                               << u""_s << 2
                               << QStringList{u"| office chairs | 2 | NGN 45,000.00 | NGN 90,000.00 |"_s,
                                              u"| standing desk | 1 | NGN 120,000.00 | NGN 120,000.00 |"_s,
                                              u"| Subtotal |  |  | NGN 210,000.00 |"_s, u"| VAT (7.5%) |  |  | NGN 15,750.00 |"_s,
                                              u"| **Total** |  |  | **NGN 225,750.00** |"_s};
    // VAT follows the due day here, so the day must end at the comma. 4 times 45,000 is 180,000,
    // with 13,500 VAT it is 193,500.
    QTest::newRow("VAT written after, with a due day")
        << u"for Chidi Motors: 4 tyres at 45000, due Friday, VAT 7.5%"_s << u"Friday"_s << 1
        << QStringList{u"| tyres | 4 | NGN 45,000.00 | NGN 180,000.00 |"_s, u"| VAT (7.5%) |  |  | NGN 13,500.00 |"_s,
                       u"| **Total** |  |  | **NGN 193,500.00** |"_s};
    // The total equals the single line, which shows that no tax was added unasked.
    QTest::newRow("no VAT asked") << u"Bola Stores, 3 bags of rice at 25,000"_s << u""_s << 1
                                  << QStringList{u"| bags of rice | 3 | NGN 25,000.00 | NGN 75,000.00 |"_s,
                                                 u"| **Total** |  |  | **NGN 75,000.00** |"_s};
  }
  void theWritersRequestFillsTheInvoiceAndNothingElse() {
    QFETCH(QString, request);
    QFETCH(QString, due);
    QFETCH(int, items);
    QFETCH(QStringList, rows);
    // The description is a trap: "5 kinds of fabric at 2,000 a yard" reads just like an invoice
    // line. Two labels are left empty, and the closing instructions speak of prices, tax and
    // dates, words a careless reading could take for fields.
    const QString prompt = QStringList{
        u"Create a professional Invoice for this business."_s, u"Business name: Fabric Friends"_s,
        u"Industry: Retail"_s, u"Description: We sell 5 kinds of fabric at 2,000 a yard"_s, u"Phone: 0803 123 4567"_s,
        u"Email: hello@fabric.ng"_s, u"Address: 12 Allen Avenue, Ikeja"_s, u"Website: "_s, u"Payment instructions: "_s, QString(),
        u"Customer request: "_s + request, QString(),
        u"Return a polished, ready-to-send Invoice at top-tier professional-services quality. Use the correct "
        "conventions for this document type, a clear decision-oriented hierarchy, concise evidence-led writing, and "
        "tables only where they improve understanding. Do not invent prices, tax, evidence, dates, customer details, "
        "or legal conclusions."_s}.join(u'\n');
    const assistant::DraftFields f = assistant::parseDraft(prompt);
    QCOMPARE(f.kind, u"invoice"_s);
    QCOMPARE(f.from, u"Fabric Friends"_s);
    QCOMPARE(f.due, due);
    // The count fails if the description or an instruction was taken for an item.
    QCOMPARE(f.items.size(), items);
    // The person's context is empty, so the sender's name can only have come from the prompt's own
    // details.
    const QString md = assistant::LocalAssistant::draft(f, {}, QDate(2026, 12, 17));
    for (const QString &row : rows) QVERIFY2(md.contains(row), qPrintable(row + u"\n---\n"_s + md));
    // Phrases from the instructions, and one from the description, looked for without regard to
    // case. None may turn up anywhere in the finished text.
    for (const char *instruction : {"top-tier", "conventions", "Return a polished", "Do not invent", "hierarchy", "kinds of fabric"})
      QVERIFY2(!md.contains(QLatin1String(instruction), Qt::CaseInsensitive), qPrintable(md));
    QVERIFY(md.contains(u"**From:** Fabric Friends"_s));
  }
};

TALVIK_TEST(AssistantChatRoutesTest)
TALVIK_TEST(AssistantDraftingTest)
#include "tst_assistant_chat_routes.moc"
