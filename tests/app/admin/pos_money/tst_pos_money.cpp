// The card-terminal desk's money and access pages over a test bed cloud: the records the replies are
// read into, the Checks and Notifications tabs, the monthly report and who may run the desk.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>

#include "app/admin/admin_service.h"
#include "app/admin/pos/admin_pos_access_screen.h"
#include "app/admin/pos/admin_pos_checks_tab.h"
#include "app/admin/pos/admin_pos_events_tab.h"
#include "app/admin/pos/admin_pos_money_records.h"
#include "app/admin/pos/admin_pos_money_views.h"
#include "app/admin/pos/admin_pos_report_screen.h"
#include "app/common/files/generated_files.h"
#include "cloud/local/api/common/business_wallet.h"
#include "cloud/local/api/common/pos_terminals.h"
#include "cloud/local/store/server_transaction.h"
#include "kit/ui/motion.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;

namespace pos_money_tests {

using cloud::local::Caller;
using cloud::local::Write;

// Carol, a full administrator, signed in; Bola's shop has an approved terminal FW100.
struct Desk {
  // Members are built in the order they are declared, so f stands first: the initialisers of carol
  // and bola already use its test bed.
  talvik::test::AppScreenFixture f{{}, QSize(760, 1100)};
  QString carol = f.bed.signInAs(u"carol"_s);
  QString bola = f.bed.ensureAccount(u"bola"_s);
  AdminService service;
  int reloads = 0;

  // Both documents are written before a test opens a page, so Carol's rights and the shop's name
  // are there at the first read. A test that needs other rights overwrites them before it opens
  // its page.
  Desk() {
    put(u"users/"_s + carol, {{"isAdmin", true}, {"displayName", "Carol"}});
    put(u"businessProfiles/"_s + bola, {{"businessName", "Bola Stores"}});
  }
  // The write is made with server rights, so a test can seed documents whatever the signed-in
  // account may write itself.
  void put(const QString &path, const kit::Map &data) {
    f.bed.cloud().store().commit({Write::set(path, data, true)}, Caller::serverRights());
  }
  // A missing document reads as an empty map, so a check on one of its fields fails as a
  // comparison instead of dereferencing an empty result.
  kit::Map stored(const QString &path) {
    const auto d = f.bed.cloud().store().get(path, Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  // The callback captures this Desk and counts how often a tab asks for a reload. A tab that uses
  // the returned value must not outlive the Desk, since both the service pointer and the callback
  // point into it.
  AdminPosDesk desk() { return AdminPosDesk{&service, {}, [this] { ++reloads; }, true}; }
  // The defaults describe an approved, credited purchase of 500000 kobo on FW100, so a test names
  // just what differs. The RRN is derived from the key ("e1" gives "Re1"), which keeps events
  // apart unless a test sets its own.
  void event(const QString &key, const kit::Map &fields) {
    kit::Map e{{"key", key}, {"type", "PURCHASE"}, {"code", "00"}, {"amountKobo", qint64(500000)}, {"serial", "FW100"},
               {"terminalId", "TFW100"}, {"rrn", "R" + key}, {"stan", "000001"}, {"receivedAt", "2026-12-01T09:30:05Z"},
               {"provider", "flutterwave"}, {"state", "credited"}};
    // The caller's fields go in after the defaults and replace them: passing a state of "received"
    // overrides "credited".
    for (const auto &kv : fields) e.insert(kv.key, kv.value);
    put(u"posCardEvents/"_s + key, e);
  }
  // A dialog that is hidden but not yet deleted counts as closed here, so a test can wait for this
  // to become null right after a confirm or to become non-null after a click.
  QWidget *dialog(const QString &name) {
    QWidget *w = f.nav->findChild<QWidget *>(name);
    return w && w->isVisible() ? w : nullptr;
  }
  // QVERIFY2 returns from this helper alone when the button is missing: the failure is recorded
  // and the calling test runs on to its next line.
  void click(QWidget *root, const QString &name) {
    auto *b = root->findChild<QAbstractButton *>(name);
    QVERIFY2(b, qPrintable(name));
    QTest::mouseClick(b, Qt::LeftButton);
  }
};

}  // namespace pos_money_tests

using pos_money_tests::Desk;
namespace bw = cloud::local::business_wallet;

// Tests that need the cloud build their own Desk, so accounts, events and the reload count do not
// carry over from one test to the next.
class PosMoneyTest : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test runs this once before the first test, so the pages below are opened with motion
  // already off.
  void initTestCase() { kit::Motion::setEnabled(false); }

  void recordsReadTheReplies() {
    // An empty reply is valid: the totals row still gets its "Total" caption, and the sums and the
    // terminal count are zero.
    const PosMonthlyReport none = PosMonthlyReport::fromMap({});
    QCOMPARE(none.totals.serial, u"Total"_s);
    QCOMPARE(none.totals.approvedKobo, 0);
    QCOMPARE(none.terminalCount, 0);
    // The reply mixes good and odd values: 12.9 kobo is cut to 12 rather than rounded to 13, and
    // the number 1 in the terminals list is skipped because it is not a map, which leaves two rows
    // out of three entries.
    const PosMonthlyReport rep = PosMonthlyReport::fromMap(
        {{"totals", kit::Map{{"serial", "X"}, {"olivePtoKobo", 300}, {"olivePtspKobo", 75}, {"terminals", 4}, {"approvedKobo", 12.9}}},
         {"terminals", kit::List{kit::Value(1), kit::Map{{"businessId", "b1"}}, kit::Map{{"businessName", ""}}}}});
    // The caption is fixed, so the serial "X" sent with the totals is ignored.
    QCOMPARE(rep.totals.serial, u"Total"_s);
    // The Olive share is the sum of two fields of the reply: 300 + 75 = 375.
    QCOMPARE(rep.totals.oliveShareKobo, 375);
    QCOMPARE(rep.totals.approvedKobo, 12);
    // The count comes from the "terminals" number inside the totals, 4, and not from the two rows
    // that were read.
    QCOMPARE(rep.terminalCount, 4);
    QCOMPARE(rep.rows.size(), 2);
    // A row without a businessName falls back to its businessId, "b1". A name that is present but
    // empty stays empty, as the next check shows.
    QCOMPARE(rep.rows[0].businessName, u"b1"_s);
    QCOMPARE(rep.rows[1].businessName, QString());
    // Reading is strict about types where a wrong one would change money or drop a whole list: the
    // text "12" is not taken as an amount, and a text in place of the terminals list throws rather
    // than reading as an empty list.
    QVERIFY_THROWS_EXCEPTION(kit::FormatError, PosEventView::fromMap({{"amountKobo", "12"}}));
    QVERIFY_THROWS_EXCEPTION(kit::FormatError, PosMonthlyReport::fromMap({{"terminals", "none"}}));

    // contact() takes the first filled field in the order email, username, phone. The username
    // gets an "@" in front, and with none of the three the result is empty.
    const auto person = [](const char *email, const char *user, const char *phone) {
      return PosAccessPerson::fromMap({{"email", email}, {"username", user}, {"phoneNumber", phone}}).contact();
    };
    QCOMPARE(person("a@b.c", "ada", "+234"), u"a@b.c"_s);
    QCOMPARE(person("", "ada", "+234"), u"@ada"_s);
    QCOMPARE(person("", "", "+234"), u"+234"_s);
    QCOMPARE(person("", "", ""), QString());

    // Approval needs both the type "PURCHASE" and the code "00", compared exactly: a code of "0"
    // or a type in lower case is not approved.
    QVERIFY(PosEventView::fromMap({{"type", "PURCHASE"}, {"code", "00"}}).approved());
    QVERIFY(!PosEventView::fromMap({{"type", "PURCHASE"}, {"code", "0"}}).approved());
    QVERIFY(!PosEventView::fromMap({{"type", "purchase"}, {"code", "00"}}).approved());
    const PosEventView e = PosEventView::fromMap({{"receivedAt", "2026-12-01T09:30:05Z"}});
    // The comparison is made in UTC, so it holds whatever time zone the machine runs in.
    QCOMPARE(e.receivedAt->toUTC(), QDateTime(QDate(2026, 12, 1), QTime(9, 30, 5), Qt::UTC));
    // A time that cannot be parsed leaves the optional empty and does not throw, unlike an amount
    // of the wrong type.
    QVERIFY(!PosEventView::fromMap({{"receivedAt", "soon"}}).receivedAt);
    // A check keeps its creation time as the text it was sent, while an event parses its time.
    QCOMPARE(PosCheckView::fromMap({{"createdAt", "2026-12-01T09:30:05Z"}}).createdAt, u"2026-12-01T09:30:05Z"_s);
  }

  // Each row sits near an edge of a unit, and the test below runs once per row. The seconds are
  // counted back from now, so the negative row is a moment ten minutes ahead.
  void moneyAndTimesReadAsTheDeskWritesThem_data() {
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<QString>("text");
    QTest::newRow("59 s") << qint64(59) << u"just now"_s;
    QTest::newRow("future") << qint64(-600) << u"just now"_s;
    QTest::newRow("5 min") << qint64(300) << u"5 min ago"_s;
    // At exactly 3600 seconds the unit changes: the text is "1 h ago" and not "60 min ago".
    QTest::newRow("60 min") << qint64(3600) << u"1 h ago"_s;
    // 24 * 3600 - 60 is 86340 seconds, one minute short of a day. Whole hours are counted without
    // rounding up, which gives 23.
    QTest::newRow("23:59") << qint64(24 * 3600 - 60) << u"23 h ago"_s;
    QTest::newRow("6 d") << qint64(6 * 86400) << u"6 d ago"_s;
  }
  void moneyAndTimesReadAsTheDeskWritesThem() {
    QFETCH(qint64, secondsAgo);
    QFETCH(QString, text);
    // One reading of the clock serves as both the base of the past moment and the "now" passed in,
    // so the time the test itself takes cannot push a row over an edge.
    const QDateTime now = QDateTime::currentDateTime();
    QCOMPARE(pos_money_views::when(now.addSecs(-secondsAgo), now), text);
    QCOMPARE(pos_money_views::when(std::nullopt, now), u"never"_s);
    // From seven days back the text is no longer counted in "ago" units, so "6 d ago" is the last
    // of them.
    QVERIFY(!pos_money_views::when(now.addDays(-7), now).contains(u"ago"_s));
    // Amounts are in kobo, a hundredth of a naira: 150000 / 100 is 1,500.00. Amounts below one
    // naira keep a leading zero and two decimals, so 5 reads 0.05.
    QCOMPARE(pos_money_views::naira(150000), u"₦1,500.00"_s);
    QCOMPARE(pos_money_views::naira(5), u"₦0.05"_s);
    QCOMPARE(pos_money_views::naira(123456789), u"₦1,234,567.89"_s);
  }

  void aSettlementReplyIsCounted() {
    // A list missing from the reply counts as zero. The second line, naming the unmatched
    // references, is added just when there are some.
    QCOMPARE(AdminPosChecksTab::settlementSummary({{"settled", kit::List{kit::Value("1")}}}),
             u"1 credited · 0 already settled · 0 unmatched · 0 refused"_s);
    QCOMPARE(AdminPosChecksTab::settlementSummary({{"unmatched", kit::List{kit::Value("A"), kit::Value("B")}}}),
             u"0 credited · 0 already settled · 2 unmatched · 0 refused\nUnmatched: A, B"_s);
    // A refused value that is not a list throws instead of being counted as none.
    QVERIFY_THROWS_EXCEPTION(kit::FormatError, AdminPosChecksTab::settlementSummary({{"refused", "x"}}));
  }

  // An uncertain sale is marked paid only with a note; a settlement reports its counts.
  void theChecksTabResolvesASaleAndAppliesASettlement() {
    Desk d;
    // The uncertain status is what puts the sale on the list. Its business name is empty, so the
    // row's title falls back to the business id, and 250000 kobo reads as ₦2,500.00.
    d.put(u"counterSales/saleA"_s, {{"businessId", d.bola}, {"businessName", ""}, {"paymentMethod", "card"}, {"status", "uncertain"},
                                    {"kind", "sale"}, {"amountKobo", qint64(250000)}, {"payableKobo", qint64(250000)},
                                    {"createdAt", "2026-12-01T10:00:00.000Z"},
                                    {"card", kit::Map{{"terminalId", "FW100"}, {"rrn", "777777777771"}, {"stan", "000777"}}},
                                    {"cardResult", kit::Map{{"status", "timeout"}, {"message", ""}}}});
    auto *tab = d.f.open<AdminPosChecksTab>([&d] { return new AdminPosChecksTab(d.desk()); });
    TRY_COMPARE(tab->state(), u"list"_s);
    QCOMPARE(tab->rowCount(), 1);
    const QStringList lines = tab->rowText(0).split(u'\n');
    QCOMPARE(lines[0], d.bola + u" · ₦2,500.00"_s);
    QCOMPARE(lines[1], u"timeout "_s);  // no message: nothing after the code
    // The third line is matched up to its last separator; what follows it is left unchecked.
    QVERIFY(lines[2].startsWith(u"RRN 777777777771 · STAN 000777 · TID FW100 · "_s));

    // A blank note sends nothing.
    QTest::mouseClick(tab->paidButton(0), Qt::LeftButton);
    // Dialogs are waited for rather than read straight after the click. The same lookup is then
    // repeated for each step, because it gives null as soon as the dialog is hidden.
    TRY_VERIFY(d.dialog(u"posResolveDialog"_s));
    QCOMPARE(d.dialog(u"posResolveDialog"_s)->findChild<QLineEdit *>(u"posResolveNote"_s)->maxLength(), 300);
    d.dialog(u"posResolveDialog"_s)->findChild<QLineEdit *>(u"posResolveNote"_s)->setText(u"   "_s);
    d.click(d.dialog(u"posResolveDialog"_s), u"posResolveConfirm"_s);
    TRY_VERIFY(!d.dialog(u"posResolveDialog"_s));
    // A check that nothing happened needs time for something to happen. The wait lets the event
    // loop run, so a call sent by mistake could still reach the store before it is read.
    QTest::qWait(50);
    QCOMPARE(d.stored(u"counterSales/saleA"_s).value("status").asString(), u"uncertain"_s);
    QCOMPARE(d.reloads, 0);

    QTest::mouseClick(tab->paidButton(0), Qt::LeftButton);
    TRY_VERIFY(d.dialog(u"posResolveDialog"_s));
    d.dialog(u"posResolveDialog"_s)->findChild<QLineEdit *>(u"posResolveNote"_s)->setText(u"Portal: approved 00"_s);
    d.click(d.dialog(u"posResolveDialog"_s), u"posResolveConfirm"_s);
    TRY_VERIFY(d.f.snackText().contains(u"Sale marked paid; settlement pending."_s));
    // The store is read after the message has appeared, which is the sign that the server has
    // answered.
    QCOMPARE(d.stored(u"counterSales/saleA"_s).value("status").asString(), u"paid"_s);
    // The row goes when the list has been read again, which may come after the message, so this is
    // waited for.
    TRY_COMPARE(tab->rowCount(), 0);
    // The blank attempt above left the count at 0, so this 1 belongs to the successful one.
    QCOMPARE(d.reloads, 1);
    QVERIFY(tab->findChild<QWidget *>(u"posChecksNone"_s));

    // The document id is made from the serial by the cloud's own terminalKey, so the terminal is
    // found where the cloud looks for it.
    d.put(u"posTerminals/"_s + cloud::local::pos_terminals::terminalKey(u"OL200"_s),
          {{"serial", "OL200"}, {"businessId", d.bola}, {"status", "approved"}, {"provider", "olive"}});
    // The event waits in the state "received" and carries the first of the two references pasted
    // below, so the settlement has one match to credit.
    d.event(u"ev1"_s, {{"provider", "olive"}, {"state", "received"}, {"businessId", d.bola}, {"rrn", "261026000012"}, {"serial", "OL200"}});
    // Messages of the sale are dropped first, so the checks below read what the settlement itself
    // reported.
    d.f.clearSnacks();
    QTest::mouseClick(tab->settleButton(), Qt::LeftButton);
    TRY_VERIFY(d.dialog(u"posSettleDialog"_s));
    // References are read one per line. The second matches no event, and the closing line break
    // does not count as a third, hence 1 credited and 1 unmatched.
    d.dialog(u"posSettleDialog"_s)->findChild<QPlainTextEdit *>(u"posSettleRrns"_s)->setPlainText(u"261026000012\n261026000099\n"_s);
    d.click(d.dialog(u"posSettleDialog"_s), u"posSettleConfirm"_s);
    TRY_VERIFY(d.f.snackText().contains(u"1 credited · 0 already settled · 1 unmatched · 0 refused"_s));
    QVERIFY(d.f.snackText().contains(u"Unmatched: 261026000099"_s));
    QCOMPARE(d.reloads, 2);
    QCOMPARE(d.stored(u"posCardEvents/ev1"_s).value("state").asString(), u"credited"_s);
  }

  void theChecksTabShowsAFailedRead() {
    Desk d;
    // The right is taken away before the tab is opened, so its first read is already refused and
    // it ends in the error state instead of an empty list.
    d.put(u"users/"_s + d.carol, {{"isAdmin", false}});
    auto *tab = d.f.open<AdminPosChecksTab>([&d] { return new AdminPosChecksTab(d.desk()); });
    TRY_COMPARE(tab->state(), u"error"_s);
  }

  // Rows show the amount, type and code, the details and the state's pill; the sheet offers what the
  // state allows; attaching credits the business and reads the list again.
  void theEventsTabFiltersOpensAndAttaches() {
    Desk d;
    // Rows come newest first by receivedAt, whatever order they were stored in: e2 (10:30) is row
    // 0, e1 row 1, e3 row 2 and e4 (07:30) row 3. The row numbers used below rest on these times.
    d.event(u"e1"_s, {{"state", "credited"}, {"receivedAt", "2026-12-01T09:30:05Z"}});
    d.event(u"e2"_s, {{"state", "unassigned_terminal"}, {"serial", ""}, {"terminalId", "TX9"}, {"amountKobo", qint64(800000)},
                      {"receivedAt", "2026-12-01T10:30:05Z"}});
    d.event(u"e3"_s, {{"state", "mystery"}, {"receivedAt", "2026-12-01T08:30:05Z"}});
    d.event(u"e4"_s, {{"state", "unassigned_terminal"}, {"code", "05"}, {"receivedAt", "2026-12-01T07:30:05Z"}});
    auto *tab = d.f.open<AdminPosEventsTab>([&d] { return new AdminPosEventsTab(d.desk()); });
    TRY_COMPARE(tab->state(), u"list"_s);
    QCOMPARE(tab->rowCount(), 4);
    QVERIFY(tab->rowText(0).startsWith(u"₦8,000.00 · PURCHASE 00\n"_s));
    // An empty serial is drawn as a dash, while the terminal id is still shown.
    QVERIFY(tab->rowText(0).contains(u"serial — · TID TX9"_s));
    QVERIFY(tab->rowText(0).endsWith(u"\nUnassigned terminal"_s));
    // A state the tab has no label for is shown by its raw word, so such an event stays visible on
    // the list.
    QVERIFY(tab->rowText(2).endsWith(u"\nmystery"_s));

    tab->choose(u"credited"_s);
    TRY_COMPARE(tab->rowCount(), 1);
    QCOMPARE(tab->filterBar()->tabText(tab->filterBar()->currentIndex()), u"Credited"_s);
    // The first tab stands for no filter. The filter changes with the click itself, while the rows
    // follow after a new read, so the count alone is waited for.
    QTest::mouseClick(tab->filterBar(), Qt::LeftButton, {}, tab->filterBar()->tabRect(0).center());
    QCOMPARE(tab->filter(), QString());
    TRY_COMPARE(tab->rowCount(), 4);

    // A declined purchase from an unassigned terminal offers nothing.
    tab->open(3);
    TRY_VERIFY(d.f.nav->findChild<AdminPosEventSheet *>());
    auto *sheet = d.f.nav->findChild<AdminPosEventSheet *>();
    // Event e4 has the state that would allow attaching, but its code is "05". No money was
    // approved, so there is nothing to credit and the button is not even created.
    QVERIFY(!sheet->attachButton());
    QVERIFY(!sheet->retryButton());
    d.f.nav->pop();
    // The old sheet must be gone before the next one opens, or findChild could return the closed
    // sheet and the checks below would read e4 instead of e2.
    TRY_VERIFY(!d.f.nav->findChild<AdminPosEventSheet *>());

    tab->open(0);
    TRY_VERIFY(d.f.nav->findChild<AdminPosEventSheet *>());
    sheet = d.f.nav->findChild<AdminPosEventSheet *>();
    QVERIFY(sheet->rows().contains(u"Amount: ₦8,000.00"_s));
    QVERIFY(sheet->rows().contains(u"State: Unassigned terminal"_s));
    QVERIFY(!sheet->rows().join(u'|').contains(u"Funding"_s));
    QVERIFY(sheet->attachButton());
    QTest::mouseClick(sheet->attachButton(), Qt::LeftButton);
    TRY_VERIFY(d.dialog(u"posAttachDialog"_s));
    // The blanks around the id are trimmed before sending. The balance checked below sits under
    // the bare id, so an untrimmed one would fail.
    d.dialog(u"posAttachDialog"_s)->findChild<QLineEdit *>(u"posAttachBusiness"_s)->setText(u"  "_s + d.bola + u" "_s);
    d.click(d.dialog(u"posAttachDialog"_s), u"posAttachConfirm"_s);
    TRY_VERIFY(d.f.snackText().contains(u"Attached and credited."_s));
    QCOMPARE(d.stored(u"posCardEvents/e2"_s).value("state").asString(), u"attached"_s);
    // The shop is credited the amount less the merchant fee. The fee comes from the cloud's own
    // function, so the test does not repeat its rate.
    QCOMPARE(d.stored(u"businesses/"_s + d.bola).value("balanceKobo").asInt(), 800000 - bw::merchantFeeKobo(800000));
    TRY_VERIFY(!d.f.nav->findChild<AdminPosEventSheet *>());
    QCOMPARE(d.reloads, 1);
    // The row changes its pill without a new page being opened: attaching makes the tab read its
    // list again.
    TRY_VERIFY(tab->rowText(0).endsWith(u"\nAttached by admin"_s));
  }

  void theEventsExportHoldsEveryStateUnderTodaysName() {
    Desk d;
    d.event(u"e1"_s, {{"state", "credited"}});
    d.event(u"e2"_s, {{"state", "not_credited"}, {"code", "51"}});
    auto *tab = d.f.open<AdminPosEventsTab>([&d] { return new AdminPosEventsTab(d.desk()); });
    // The list is narrowed to one row first, so finding the other event's state in the exported
    // file proves that the export does not follow the filter.
    tab->choose(u"credited"_s);
    TRY_COMPARE(tab->rowCount(), 1);
    const QString name = AdminPosEventsTab::fileName(QDate::currentDate());
    // A file of the same name may be left from an earlier run on the same day. Removing it makes
    // sure that the one read below was written by this click.
    QFile::remove(talvikExportFolder() + u'/' + name);
    QTest::mouseClick(tab->exportButton(), Qt::LeftButton);
    // The file is opened after the export has ended, since before that it may be absent or half
    // written.
    TRY_VERIFY(!tab->isExporting());
    QFile file(talvikExportFolder() + u'/' + name);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QByteArray csv = file.readAll();
    QVERIFY(csv.contains("not_credited"));
    QVERIFY(csv.contains("credited"));
    QCOMPARE(AdminPosEventsTab::fileName(QDate(2025, 3, 7)), u"talvik-pos-events-20250307.csv"_s);
  }

  void theReportShowsTheMonthTheServerAddedUp() {
    Desk d;
    // The events are stamped with the present moment, so they fall in the month the report opens
    // on.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    d.put(u"platformSecrets/posProcessor"_s, {{"values", kit::Map{{"webhookSecret", "s"}}}});
    d.put(u"posTerminals/"_s + cloud::local::pos_terminals::terminalKey(u"FW100"_s),
          {{"serial", "FW100"}, {"terminalId", "TFW100"}, {"businessId", d.bola}, {"status", "approved"}, {"provider", "flutterwave"}});
    // The second terminal is in stock and has no business: it counts among the 2 terminals but not
    // among the deployed, and gets no row of its own.
    d.put(u"posTerminals/"_s + cloud::local::pos_terminals::terminalKey(u"ST1"_s), {{"serial", "ST1"}, {"status", "stock"}});
    d.event(u"e1"_s, {{"receivedAt", now.toString(Qt::ISODateWithMs)}, {"amountKobo", qint64(300000)}});
    // The declined event keeps the default 500000 kobo, yet the value tile shows ₦3,000.00: a
    // refused payment adds to the declined count and not to the sales.
    d.event(u"e2"_s, {{"receivedAt", now.toString(Qt::ISODateWithMs)}, {"code", "05"}, {"state", "not_credited"}});
    auto *page = d.f.open<AdminPosReportScreen>();
    TRY_COMPARE(page->bodyState(), u"list"_s);
    QVERIFY(!page->nextButton()->isEnabled());
    QCOMPARE(page->tileValue(u"Card sales"_s), u"1"_s);
    QCOMPARE(page->tileValue(u"Value"_s), u"₦3,000.00"_s);
    QCOMPARE(page->tileValue(u"Terminals"_s), u"2"_s);
    QCOMPARE(page->tileValue(u"Deployed"_s), u"1"_s);
    QCOMPARE(page->tileValue(u"Took a card"_s), u"1"_s);
    QCOMPARE(page->noteText(), QString());
    const QStringList terminals = page->terminalTexts();
    QCOMPARE(terminals.size(), 1);  // the stock device had no card activity
    // The fee is left out of the comparison, which ends just before its amount.
    QVERIFY(terminals[0].startsWith(u"Bola Stores\nFW100 · TID TFW100\n1 sale(s) · fee "_s));
    QVERIFY(terminals[0].contains(u"\n1 declined · 0 held\n"_s));

    const QString title = page->monthTitle();
    // The current month is the last one offered, so stepping forward does nothing, in line with
    // the disabled button above.
    page->go(1);
    QCOMPARE(page->monthTitle(), title);
    page->go(-1);
    QVERIFY(page->monthTitle() != title);
    QVERIFY(page->nextButton()->isEnabled());
    TRY_VERIFY(page->findChild<QWidget *>(u"posReportNone"_s));
    // Together with the step above this goes 13 months back, one more than the year compared with.
    // Keys of the form yyyy-MM sort as text in the order of time: from 2026-12 the page reaches
    // 2025-11, which is less than 2025-12.
    for (int i = 0; i < 12; ++i) page->go(-1);
    QVERIFY(page->monthKey() < QDate::currentDate().addYears(-1).toString(u"yyyy-MM"_s));
    QCOMPARE(AdminPosReportScreen::fileName(u"2025-03"_s), u"talvik-pos-report-2025-03.csv"_s);
  }

  void theAccessPageGivesAndTakesTheDesk() {
    Desk d;
    const QString eve = d.f.bed.ensureAccount(u"eve"_s);
    d.put(u"users/"_s + eve, {{"displayName", "Eve"}, {"email", "eve@example.com"}});
    auto *page = d.f.open<AdminPosAccessScreen>();
    TRY_COMPARE(page->bodyState(), u"list"_s);
    // Eve has an account but no right to the desk, so she is in neither section yet; Carol is the
    // one full admin.
    QCOMPARE(page->sectionTitles(), (QStringList{u"POS operators · 0"_s, u"Full admins · 1"_s}));
    QVERIFY(page->personTexts().last().startsWith(u"Carol\n"_s));
    QVERIFY(page->personTexts().last().endsWith(u"\nAdmin"_s));

    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    TRY_VERIFY(d.f.nav->findChild<AdminPosAddPersonSheet *>());
    auto *sheet = d.f.nav->findChild<AdminPosAddPersonSheet *>();
    QVERIFY(!sheet->grantShown());
    // Carol is searched for by her user id and Eve, further down, by email: the one field takes
    // both.
    QTest::keyClicks(sheet->searchField(), d.carol);
    QTest::mouseClick(sheet->findButton(), Qt::LeftButton);
    TRY_COMPARE(sheet->noticeText(), u"This person is a full admin. The POS desk is already open to them."_s);
    QVERIFY(!sheet->grantShown());
    // Any edit drops the previous result at once, without a new search. Otherwise the grant button
    // could act on a person who no longer matches the text in the field.
    QTest::keyClicks(sheet->searchField(), u"x"_s);
    QCOMPARE(sheet->noticeText(), QString());
    QCOMPARE(sheet->foundText(), QString());
    // keyClicks adds to what the field already holds, so it has to be emptied before the next
    // search is typed.
    sheet->searchField()->clear();
    QTest::keyClicks(sheet->searchField(), u"eve@example.com"_s);
    QTest::mouseClick(sheet->findButton(), Qt::LeftButton);
    TRY_VERIFY(sheet->grantShown());
    QVERIFY(sheet->foundText().endsWith(u'\n' + eve));
    QCOMPARE(sheet->grantButton()->text(), u"Give Eve the POS desk"_s);
    // Two letters are too short for a reason. The refusal leaves the stored flag unset, which is
    // checked before a fuller reason is given.
    sheet->reasonField()->setText(u"ok"_s);
    QTest::mouseClick(sheet->grantButton(), Qt::LeftButton);
    TRY_COMPARE(sheet->noticeText(), u"Say why, in a few words. It goes on the audit log."_s);
    QVERIFY(!d.stored(u"users/"_s + eve).value("posOperator").asBool());
    sheet->reasonField()->setText(u"Runs OlivePay terminals"_s);
    QTest::mouseClick(sheet->grantButton(), Qt::LeftButton);
    TRY_VERIFY(d.f.snackText().contains(u"They can now open the POS desk from their profile."_s));
    QVERIFY(d.stored(u"users/"_s + eve).value("posOperator").asBool());
    // value(0) gives an empty string when the list is empty, so the check can be retried while the
    // page is still reading its sections again.
    TRY_COMPARE(page->sectionTitles().value(0), u"POS operators · 1"_s);
    // Operators are listed before full admins, so the first text is now Eve's. Its lines are name,
    // contact, grant details and the quoted reason.
    const QStringList eveLines = page->personTexts().first().split(u'\n');
    QCOMPARE(eveLines.value(0), u"Eve"_s);
    QCOMPARE(eveLines.value(1), u"eve@example.com"_s);
    // The date in the middle is the day of the run, so the words around it are compared instead.
    QVERIFY(eveLines.value(2).startsWith(u"Added "_s) && eveLines.value(2).endsWith(u" by Carol"_s));
    QCOMPARE(eveLines.value(3), u"\"Runs OlivePay terminals\""_s);

    QTest::mouseClick(page->removeButton(0), Qt::LeftButton);
    TRY_VERIFY(d.dialog(u"posRemoveDialog"_s));
    // The reason the server requires is asked for before anything is sent.
    d.dialog(u"posRemoveDialog"_s)->findChild<QLineEdit *>(u"posRemoveReason"_s)->setText(u"   "_s);
    d.click(d.dialog(u"posRemoveDialog"_s), u"posRemoveConfirm"_s);
    // Unlike the note dialog of the Checks tab, this one stays open on a blank reason and shows
    // its error, so the same dialog can be confirmed again.
    QVERIFY(d.dialog(u"posRemoveDialog"_s));
    QVERIFY(!d.dialog(u"posRemoveDialog"_s)->findChild<QLabel *>(u"posRemoveReasonError"_s)->isHidden());
    QVERIFY(d.stored(u"users/"_s + eve).value("posOperator").asBool());
    d.dialog(u"posRemoveDialog"_s)->findChild<QLineEdit *>(u"posRemoveReason"_s)->setText(u"Moved to support"_s);
    d.click(d.dialog(u"posRemoveDialog"_s), u"posRemoveConfirm"_s);
    TRY_VERIFY(d.f.snackText().contains(u"POS desk access removed."_s));
    QVERIFY(!d.stored(u"users/"_s + eve).value("posOperator").asBool());
    TRY_COMPARE(page->sectionTitles().value(0), u"POS operators · 0"_s);
  }

  void detailLinesOfAPerson() {
    PosAccessPerson p;
    // The line is put together from the parts that are known: nothing, the name alone, or the date
    // and the name. A missing date leaves no gap in it.
    QCOMPARE(pos_access_view::grantDetail(p), QString());
    p.posOperatorGrantedByName = u"Carol"_s;
    QCOMPARE(pos_access_view::grantDetail(p), u"by Carol"_s);
    p.posOperatorGrantedAt = QDateTime(QDate(2025, 2, 3), QTime(10, 0));
    QCOMPARE(pos_access_view::grantDetail(p), u"Added 3 Feb 2025 by Carol"_s);
    // A person without any name or contact still gets one line, the general "Talvik user".
    QCOMPARE(pos_access_view::personLines(PosAccessPerson{}, {}, {}), QStringList{u"Talvik user"_s});
  }
};

// The class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included
// here, after the class, for its slots to be known to Qt Test.
TALVIK_TEST(PosMoneyTest)
#include "tst_pos_money.moc"
