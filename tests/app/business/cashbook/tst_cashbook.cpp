// The cash book: records read and written through the service, the month page a person works in, and
// the entry sheet's amounts.
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include "app/assistant/kesu_welcome_panel.h"
#include "app/assistant/talvik_ai_screen.h"
#include "app/business/cashbook/kesu_bookkeeping_service.h"
#include "app/business/cashbook/kesu_cashbook_screen.h"
#include "cloud/firestore/field_value.h"
#include "kit/clock.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using kit::test::await;

namespace cashbook_tests {

// Gives local time, and noon when no hour is passed, so a test that cares about the day alone
// stays away from both midnights. The tests convert it with toUTC() before handing it to a
// FakeClock.
QDateTime at(int y, int m, int d, int h = 12, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

// Turns the outcome of a call into text for QCOMPARE: the message of a std::exception, or "no
// error" when nothing was thrown, so a missing failure shows up as a plain mismatch.
QString thrown(const std::function<void()> &f) {
  try {
    f();
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  }
  return u"no error"_s;
}

// A record written as the backend would, straight into the person's book.
void stored(talvik::test::AppTestbed &bed, const QString &uid, const QString &type, qint64 kobo, const QDateTime &when,
            const QString &note = {}, const QString &category = {}) {
  // Writing with the admin client skips the service, so the text and amount are stored as given
  // and the book may belong to someone who is not signed in. The await puts the record in place
  // before the test goes on.
  await(bed.admin().collection(u"aiBusinessBooks/%1/entries"_s.arg(uid)).add(
      kit::Map{{u"type"_s, type}, {u"amountKobo"_s, kobo}, {u"category"_s, category}, {u"note"_s, note},
               {u"occurredAt"_s, kit::Timestamp::fromDateTime(when)}, {u"createdAt"_s, cloud::FieldValue::serverTimestamp()}}));
}

// Signs Ada in on construction but leaves the screen closed until open(), so a test can first put
// records, profiles or rosters in the cloud under uid. Until open() has run, screen is null.
struct OpenCashbook : talvik::test::AppScreenFixture {
  QString uid;
  KesuCashbookScreen *screen = nullptr;
  explicit OpenCashbook(talvik::test::CloudTestbedOptions options = {}) : AppScreenFixture(options) {
    uid = bed.signInAs(u"ada"_s);
  }
  void open() {
    screen = AppScreenFixture::open<KesuCashbookScreen>();
    QVERIFY(talvik::test::waitUntil([this] { return screen->state() == KesuCashbookScreen::State::shown; }));
  }
  // Looks the sheet up afresh on each call, because sheets come and go under the navigator; the
  // result is null when there is none.
  KesuCashEntrySheet *sheet() const { return nav->findChild<KesuCashEntrySheet *>(); }
  // Money in or out through the sheet, as a person types it.
  void record(bool in, const QString &amount, const QString &category, const QString &note) {
    recordIn(nav.get(), screen, in, amount, category, note);
  }
  // Static, with the navigator and screen passed in, so a test that reached the cash book by
  // another route can use it without an OpenCashbook. It returns right after the click on save
  // without waiting for a result, since a refused amount leaves the sheet open and a good one
  // shows up later in the list.
  static void recordIn(QWidget *nav, KesuCashbookScreen *screen, bool in, const QString &amount, const QString &category,
                       const QString &note) {
    (in ? screen->moneyInButton() : screen->moneyOutButton())->click();
    KesuCashEntrySheet *sheet = nullptr;
    // The sheet may exist before it can be used, so the wait asks for a visible one before any key
    // is sent to its fields.
    QVERIFY(talvik::test::waitUntil([&] {
      sheet = nav->findChild<KesuCashEntrySheet *>();
      return sheet && sheet->isVisible();
    }));
    QTest::keyClicks(sheet->amountField(), amount);
    QTest::keyClicks(sheet->categoryField(), category);
    QTest::keyClicks(sheet->noteField(), note);
    sheet->saveButton()->click();
  }
};

}  // namespace cashbook_tests

using cashbook_tests::at;
using cashbook_tests::OpenCashbook;

class CashbookTest : public QObject {
  Q_OBJECT

 private slots:
  void recordsReadTolerantly_data() {
    QTest::addColumn<kit::Map>("data");
    QTest::addColumn<bool>("expense");
    QTest::addColumn<qint64>("kobo");
    QTest::addColumn<QString>("category");
    QTest::newRow("an expense") << kit::Map{{"type", "expense"}, {"amountKobo", 5000}, {"category", "Stock"}} << true
                                << qint64(5000) << u"Stock"_s;
    // The match on the type is exact: "Expense" is not "expense", so the record falls to the
    // income side like a record with no type.
    QTest::newRow("expense in other letters is money in") << kit::Map{{"type", "Expense"}, {"amountKobo", 1}} << false
                                                          << qint64(1) << QString();
    // 1999.9 kobo reads as 1999, not 2000, and the number 42 becomes the text "42" instead of
    // being dropped.
    QTest::newRow("no type, a fraction of a kobo cut off, a number as category")
        << kit::Map{{"amountKobo", 1999.9}, {"category", 42}} << false << qint64(1999) << u"42"_s;
    QTest::newRow("nothing stored") << kit::Map{} << false << qint64(0) << QString();
  }
  void recordsReadTolerantly() {
    QFETCH(kit::Map, data);
    QFETCH(bool, expense);
    QFETCH(qint64, kobo);
    QFETCH(QString, category);
    const KesuCashEntry e = KesuCashEntry::fromDoc(u"e1"_s, data);
    QCOMPARE(e.type == KesuCashEntryType::expense, expense);
    QCOMPARE(e.amountKobo, kobo);
    QCOMPARE(e.category, category);
    // None of the rows stores a time, so this holds that a record without one still gets a valid
    // date.
    QVERIFY(e.occurredAt.isValid());
  }

  void aRecordsTimeComesFromATimestampOrItsText() {
    const QDateTime when = at(2026, 3, 5, 9, 30);
    QCOMPARE(KesuCashEntry::fromDoc(u"a"_s, {{"occurredAt", kit::Timestamp::fromDateTime(when)}}).occurredAt, when);
    // The text names no zone, so it has to be read as local time to equal the local 09:30 above.
    QCOMPARE(KesuCashEntry::fromDoc(u"b"_s, {{"occurredAt", "2026-03-05T09:30:00"}}).occurredAt, when);
    // With the clock pinned, the fallback for unreadable text can be compared exactly with the
    // present moment.
    kit::FakeClock clock(at(2026, 7, 1).toUTC());
    QCOMPARE(KesuCashEntry::fromDoc(u"c"_s, {{"occurredAt", "last Tuesday"}}).occurredAt, kit::Clock::now());
  }

  void aMonthRunsFromItsFirstMidnightToTheNext_data() {
    QTest::addColumn<QDateTime>("day");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    // The window's end is the first midnight of the next month, not the last instant of this one.
    // A day that already is the first midnight is its own start and does not slip back into
    // February.
    QTest::newRow("first instant of March") << at(2026, 3, 1, 0, 0) << at(2026, 3, 1, 0, 0) << at(2026, 4, 1, 0, 0);
    QTest::newRow("last minute of March") << at(2026, 3, 31, 23, 59) << at(2026, 3, 1, 0, 0) << at(2026, 4, 1, 0, 0);
    // December has to carry into the next year: the end is 1 January 2027, not a thirteenth month.
    QTest::newRow("mid December") << at(2026, 12, 15) << at(2026, 12, 1, 0, 0) << at(2027, 1, 1, 0, 0);
  }
  void aMonthRunsFromItsFirstMidnightToTheNext() {
    QFETCH(QDateTime, day);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    const auto window = KesuBookkeepingService::monthWindow(day);
    QCOMPARE(window.first, start);
    QCOMPARE(window.second, end);
  }

  void theServiceWritesReadsAndTotalsTheMonth() {
    talvik::test::AppScreenFixture f;
    const KesuBookkeepingService books;
    // Nobody signed in: the amount is checked first, the rest asks for a sign-in.
    QCOMPARE(cashbook_tests::thrown([&] { await(books.addEntry(KesuCashEntryType::income, 0, {}, {}, at(2026, 3, 1))); }),
             u"Enter an amount greater than zero."_s);
    // Without a sign-in, watchEntries throws from the call itself, before anything listens, while
    // mostRecentEntryMonth is checked here through its awaited task.
    QCOMPARE(cashbook_tests::thrown([&] { (void)books.watchEntries(at(2026, 3, 1)); }), u"Sign in again to use your cashbook."_s);
    QCOMPARE(cashbook_tests::thrown([&] { (void)await(books.mostRecentEntryMonth()); }), u"Sign in again to use your cashbook."_s);

    const QString uid = f.bed.signInAs(u"ada"_s);
    // An empty book gives no month at all rather than the current one. The books object made
    // before the sign-in now works, so the person is not fixed when the service is constructed.
    QCOMPARE(await(books.mostRecentEntryMonth()), std::optional<QDateTime>());
    // The four records sit on the edges that matter: March's first midnight and its last minute
    // belong to March, the last minute of February does not, and July holds the newest record of
    // all. One kobo is the smallest whole amount above zero, and the spaces around the texts are
    // there to be trimmed.
    await(books.addEntry(KesuCashEntryType::income, 1, u"  Cash sale "_s, u" Rice "_s, at(2026, 3, 1, 0, 0)));
    await(books.addEntry(KesuCashEntryType::expense, 250000, u"Transport"_s, {}, at(2026, 3, 31, 23, 59)));
    await(books.addEntry(KesuCashEntryType::income, 900000, {}, {}, at(2026, 2, 28, 23, 59)));
    await(books.addEntry(KesuCashEntryType::income, 7000, {}, {}, at(2026, 7, 10, 15, 0)));
    // The amount of 1 kobo occurs once among the four records, so it finds the first one without
    // knowing its id.
    const auto stored = await(f.bed.admin().collection(u"aiBusinessBooks/%1/entries"_s.arg(uid)).whereEqualTo(u"amountKobo"_s, 1).get());
    const kit::Map first = stored.docs().front().data();
    QCOMPARE(first.value(u"category"_s).toString(), u"Cash sale"_s);
    QCOMPARE(first.value(u"note"_s).toString(), u"Rice"_s);
    QVERIFY(first.value(u"createdAt"_s).isTimestamp());

    QList<KesuCashEntry> march;
    // Any day of the month selects it, here the 15th. Each delivery replaces the whole list, so
    // march follows the live query through the removal below.
    auto sub = books.watchEntries(at(2026, 3, 15)).listen(f.nav.get(), [&](const QList<KesuCashEntry> &l) { march = l; });
    QVERIFY(talvik::test::waitUntil([&] { return march.size() == 2; }));
    QCOMPARE(march.at(0).amountKobo, 250000);  // newest first
    QCOMPARE(march.at(1).note, u"Rice"_s);
    // The totals keep income and expense apart in whole kobo, 1 in and 250000 out, and an empty
    // list gives a result of zero.
    const KesuProfitLossSummary sum = KesuBookkeepingService::summarize(march);
    QCOMPARE(sum.moneyInKobo, 1);
    QCOMPARE(sum.moneyOutKobo, 250000);
    QCOMPARE(KesuBookkeepingService::summarize({}).resultKobo(), 0);
    // The answer is the first midnight of the month, not the record's own time: 10 July 15:00
    // becomes 1 July 00:00.
    QCOMPARE(await(books.mostRecentEntryMonth()), std::optional<QDateTime>(at(2026, 7, 1, 0, 0)));
    // A removal leaves the live month at once.
    await(books.deleteEntry(march.at(0).id));
    QVERIFY(talvik::test::waitUntil([&] { return march.size() == 1; }));
  }

  void nairaRoundsToWholeNaira_data() {
    QTest::addColumn<qint64>("kobo");
    QTest::addColumn<QString>("text");
    // 150050 kobo is ₦1,500.50, and the half goes up to ₦1,501. The kobo are lost in the text
    // alone, so sums have to be made before formatting.
    QTest::newRow("half rounds up") << qint64(150050) << u"₦1,501"_s;
    QTest::newRow("just under fifty") << qint64(4999) << u"₦50"_s;
    QTest::newRow("zero") << qint64(0) << u"₦0"_s;
    QTest::newRow("millions") << qint64(123456789) << u"₦1,234,568"_s;
  }
  void nairaRoundsToWholeNaira() {
    QFETCH(qint64, kobo);
    QFETCH(QString, text);
    QCOMPARE(KesuCashbookScreen::naira(kobo), text);
  }

  void theSheetReadsNairaAmounts_data() {
    QTest::addColumn<QString>("typed");
    // The -1 stands for an empty optional, through value_or below; it cannot be mistaken for an
    // accepted amount, because zero and negative amounts are refused.
    QTest::addColumn<qint64>("kobo");  // -1: refused
    QTest::newRow("with a thousands comma") << u"1,500.50"_s << qint64(150050);
    // 0.125 naira is 12.5 kobo, which becomes 13. Typed amounts round to the nearest kobo, unlike
    // stored fractions, which fromDoc cuts off.
    QTest::newRow("an eighth of a naira rounds away from zero") << u"0.125"_s << qint64(13);
    QTest::newRow("spaces around") << u"  20 "_s << qint64(2000);
    QTest::newRow("zero") << u"0"_s << qint64(-1);
    QTest::newRow("negative") << u"-5"_s << qint64(-1);
    QTest::newRow("letters") << u"five"_s << qint64(-1);
    QTest::newRow("nothing") << QString() << qint64(-1);
    // Qt's own number parsing takes "inf" as a valid double, so being readable as a number is not
    // enough for an amount.
    QTest::newRow("infinite") << u"inf"_s << qint64(-1);
  }
  void theSheetReadsNairaAmounts() {
    QFETCH(QString, typed);
    QFETCH(qint64, kobo);
    QCOMPARE(KesuCashEntrySheet::amountKoboOf(typed).value_or(-1), kobo);
  }

  // A person records a sale and some spending and reads the month in plain words.
  void aPersonRecordsMoneyInAndOut() {
    // The clock is set before the screen opens, because the month shown and the "Mar 10" on the
    // records both come from it.
    kit::FakeClock clock(at(2026, 3, 10).toUTC());
    OpenCashbook c;
    c.open();
    QCOMPARE(c.screen->monthTitle(), u"March 2026"_s);
    QCOMPARE(c.screen->emptyText(), u"No records yet"_s);
    QCOMPARE(c.screen->resultLine(), u"You made ₦0 this month."_s);

    // A bad amount keeps the sheet open and says why.
    c.record(true, u"abc"_s, u"Cash sale"_s, {});
    QVERIFY(talvik::test::waitUntil([&] { return c.snackText().contains(u"Enter the amount in naira."_s); }));
    QVERIFY(c.sheet() && c.sheet()->isVisible());
    // setText replaces the "abc" still in the field, where typing would add to it. The category
    // typed earlier is left alone and must survive the refusal, since it becomes the record's
    // title below.
    c.sheet()->amountField()->setText(u"1,500.50"_s);
    c.sheet()->saveButton()->click();
    QVERIFY(talvik::test::waitUntil([&] { return c.screen->entryTitles() == QStringList{u"Cash sale"_s}; }));
    // With no note the category serves as the title, and it appears again in the subtitle before
    // the date.
    QCOMPARE(c.screen->entrySubtitles(), QStringList{u"Cash sale • Mar 10"_s});
    QCOMPARE(c.screen->totalsLine(), u"Recorded here: ₦1,501 in  •  ₦0 out"_s);

    clock.advance(60'000);  // the newer record first
    c.record(false, u"3500.50"_s, {}, {});
    QVERIFY(talvik::test::waitUntil([&] { return c.screen->entryTitles().size() == 2; }));
    QCOMPARE(c.screen->entryTitles().first(), QString());  // no note, no category: an empty title
    QCOMPARE(c.screen->entrySubtitles().first(), u"General • Mar 10"_s);
    // 1,500.50 in less 3,500.50 out is -2,000.00, shown as a positive sum with the words carrying
    // the sign.
    QCOMPARE(c.screen->resultLine(), u"You spent ₦2,000 more than you earned."_s);
    const kit::Map out = await(c.bed.admin().collection(u"aiBusinessBooks/%1/entries"_s.arg(c.uid))
                                   .whereEqualTo(u"type"_s, u"expense"_s).get()).docs().front().data();
    // The screen rounds to whole naira but the cloud keeps the exact kobo: 3500.50 typed is stored
    // as 350050.
    QCOMPARE(out.value(u"amountKobo"_s), kit::Value(qint64(350050)));

    // The bin removes a record without asking.
    QTest::mouseClick(c.screen->removeButtons().first(), Qt::LeftButton);
    QVERIFY(talvik::test::waitUntil([&] { return c.screen->entryTitles() == QStringList{u"Cash sale"_s}; }));
  }

  // A member of Ada's shop, with no business of his own, opens the cash book from the assistant: it is
  // the shop's, with her record, and his lands beside it.
  void aMemberKeepsTheBusinesssBook() {
    kit::FakeClock clock(at(2026, 3, 10).toUTC());
    talvik::test::AppScreenFixture f;
    // Ada gets an account without being signed in; Chidi is the one using the app, so the book's
    // owner and its user differ.
    const QString ada = f.bed.ensureAccount(u"ada"_s);
    const QString chidi = f.bed.signInAs(u"chidi"_s);
    f.bed.api().setBaseUrl(f.bed.scripted().baseUrl() + u"/api"_s);
    // The roster entry lies under the owner's id with the member's id as its document name. This
    // active entry is what ties Chidi to Ada's book.
    await(f.bed.admin().doc(u"businessMembers/%1/roster/%2"_s.arg(ada, chidi)).set({{"uid", chidi}, {"role", "staff"}, {"status", "active"}}));
    cashbook_tests::stored(f.bed, ada, u"income"_s, 500000, at(2026, 3, 9), u"Fabric sold"_s);
    auto *kesu = f.open<TalvikAiScreen>([] { return new TalvikAiScreen; });
    talvik::test::runQueuedWork();
    qobject_cast<KesuWelcomePanel *>(kesu->welcomePanel())->action(u"Cashbook"_s)->click();
    KesuCashbookScreen *book = nullptr;
    QVERIFY(talvik::test::waitUntil([&] {
      book = f.nav->findChild<KesuCashbookScreen *>();
      // The title is part of the wait because Chidi's own book is empty: seeing "Fabric sold"
      // shows that Ada's was opened.
      return book && book->entryTitles() == QStringList{u"Fabric sold"_s};
    }));
    OpenCashbook::recordIn(f.nav.get(), book, false, u"200"_s, u"Transport"_s, u"Delivery"_s);
    QVERIFY(talvik::test::waitUntil([&] { return book->entryTitles().size() == 2; }));
    // Both books are read, so a record written to the wrong one, or to both, would fail here.
    QCOMPARE(int(await(f.bed.admin().collection(u"aiBusinessBooks/%1/entries"_s.arg(ada)).get()).docs().size()), 2);
    QVERIFY(await(f.bed.admin().collection(u"aiBusinessBooks/%1/entries"_s.arg(chidi)).get()).docs().empty());
  }

  // Someone who keeps a business of their own keeps its book, even while helping run another.
  void anOwnerWhoHelpsElsewhereKeepsTheirOwnBook() {
    kit::FakeClock clock(at(2026, 3, 10).toUTC());
    OpenCashbook c;
    const QString bola = c.bed.ensureAccount(u"bola"_s);
    await(c.bed.admin().doc(u"businessMembers/%1/roster/%2"_s.arg(bola, c.uid)).set({{"uid", c.uid}, {"role", "manager"}, {"status", "active"}}));
    // The business profile sets this case apart from Chidi's, who has a roster entry but no
    // profile. With both in place, the person's own book wins.
    await(c.bed.admin().doc(u"aiBusinessProfiles/"_s + c.uid).set({{"businessName", "Ada Fabrics"}}));
    // Each book gets a record with its own note, so the title on the screen tells which of the two
    // was read.
    cashbook_tests::stored(c.bed, c.uid, u"income"_s, 500000, at(2026, 3, 9), u"Own sale"_s);
    cashbook_tests::stored(c.bed, bola, u"income"_s, 100000, at(2026, 3, 9), u"Bola's sale"_s);
    c.open();
    QVERIFY(talvik::test::waitUntil([&] { return c.screen->entryTitles() == QStringList{u"Own sale"_s}; }));
  }

  void aPickedDayStartsAtMidnight() {
    KesuCashEntrySheet sheet(KesuCashEntryType::expense);
    sheet.setChosenDay(QDate(2026, 2, 3));
    // The time of day is dropped on purpose for a picked day, so the date is compared with 00:00
    // and not with the helper's default noon.
    QCOMPARE(sheet.chosenDate(), at(2026, 2, 3, 0, 0));
    QCOMPARE(sheet.dateButton()->text(), u"Date: Feb 3, 2026"_s);
  }

  // With records only in January, an empty March points back to January.
  void anEmptyMonthPointsToTheNewestRecord() {
    kit::FakeClock clock(at(2026, 3, 10).toUTC());
    OpenCashbook c;
    cashbook_tests::stored(c.bed, c.uid, u"income"_s, 500000, at(2026, 1, 20), u"Fabric sold"_s);
    c.open();
    // The button is awaited and not checked at once, because open() returns when the month is
    // shown and the newest record may still be looked up.
    QVERIFY(talvik::test::waitUntil([&] { return c.screen->olderHistoryButton() != nullptr; }));
    QCOMPARE(c.screen->emptyText(), u"Nothing recorded this month. Your most recent record is in January 2026."_s);
    QCOMPARE(c.screen->olderHistoryButton()->text(), u"View January 2026"_s);
    // Another empty month shows the notice again without asking anew.
    c.screen->changeMonth(-1);
    // Title and button are awaited together, since the button from March alone could satisfy the
    // wait before February is shown.
    QVERIFY(talvik::test::waitUntil([&] { return c.screen->monthTitle() == u"February 2026"_s && c.screen->olderHistoryButton(); }));
    c.screen->olderHistoryButton()->click();
    QVERIFY(talvik::test::waitUntil([&] { return c.screen->entryTitles() == QStringList{u"Fabric sold"_s}; }));
    QCOMPARE(c.screen->monthTitle(), u"January 2026"_s);
    QCOMPARE(c.screen->totalsLine(), u"Recorded here: ₦5,000 in  •  ₦0 out"_s);
  }

  void theMonthBarStepsOverTheYear() {
    // An hour before the local new year, the month must follow local time: west of UTC this same
    // instant is already January 2027 in UTC.
    kit::FakeClock clock(at(2026, 12, 31, 23, 0).toUTC());
    OpenCashbook c;
    c.open();
    QCOMPARE(c.screen->monthTitle(), u"December 2026"_s);
    c.screen->findChild<QToolButton *>(u"cashbookNext"_s)->click();
    QVERIFY(talvik::test::waitUntil([&] { return c.screen->monthTitle() == u"January 2027"_s; }));
    c.screen->findChild<QToolButton *>(u"cashbookPrevious"_s)->click();
    QVERIFY(talvik::test::waitUntil([&] { return c.screen->monthTitle() == u"December 2026"_s; }));
    // With no records in any month, the text stays the plain one and points to no older month.
    QCOMPARE(c.screen->emptyText(), u"No records yet"_s);
  }

  // The assistant opens the cash book from its welcome panel and from its tools menu.
  void theAssistantOpensTheCashbook() {
    talvik::test::AppScreenFixture f;
    f.bed.signInAs(u"ada"_s);
    // The assistant's API calls go to the testbed's scripted server, so the address is set before
    // the screen opens.
    f.bed.api().setBaseUrl(f.bed.scripted().baseUrl() + u"/api"_s);
    auto *kesu = f.open<TalvikAiScreen>([] { return new TalvikAiScreen; });
    talvik::test::runQueuedWork();
    auto *panel = qobject_cast<KesuWelcomePanel *>(kesu->welcomePanel());
    QVERIFY(panel && panel->action(u"Cashbook"_s));
    panel->action(u"Cashbook"_s)->click();
    QVERIFY(talvik::test::waitUntil([&] { return f.nav->findChild<KesuCashbookScreen *>() != nullptr; }));
    QCOMPARE(f.snackText(), QString());
    kit::test::await(f.nav->maybePop());
    // The first cash book must be gone before the menu is tried, or the last wait would find the
    // old screen and pass without the menu doing anything.
    QVERIFY(talvik::test::waitUntil([&] { return f.nav->findChild<KesuCashbookScreen *>() == nullptr; }));
    QMenu *menu = kesu->findChild<QToolButton *>(u"kesuMoreTools"_s)->menu();
    // The entry is found by its data and not its label, so the wording may change. If no entry
    // matches, nothing is triggered and the wait below fails.
    for (QAction *a : menu->actions())
      if (a->data().toString() == u"cashbook"_s) a->trigger();
    QVERIFY(talvik::test::waitUntil([&] { return f.nav->findChild<KesuCashbookScreen *>() != nullptr; }));
  }
};

TALVIK_TEST(CashbookTest)
#include "tst_cashbook.moc"
