// The learning centre's staff page and the messaging report, against the cloud: the server's figures
// shown as sent, a refused read shown as an error with "Try again", the empty states, certificate
// decisions made through the dialog, and the report's window, credit and refusal wording.
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <deque>
#include <memory>

#include "app/admin/admin_service.h"
#include "app/admin/console/admin_messaging_screen.h"
#include "app/admin/console/admin_monitor_records.h"
#include "app/admin/learning/admin_learn_screen.h"
#include "app/common/app_loading_states.h"
#include "cloud/firestore/firestore.h"
#include "cloud/local/learning/learning_catalog.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/ui/motion.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using kit::test::await;
using talvik::test::waitUntil;

namespace admin_learning_screen_tests {

// Serves both as the document id under certificates/ and as the record's own number field, and the
// expected titles are built from it. The search text "TLV-S-2026" further down has to stay part of
// it.
const QString number = u"TLV-S-2026-000001"_s;

// Signs Carol in and creates Ada's account while the members are initialised, so makeStaff()
// already has Carol's uid when the constructor body runs. Console(false) leaves her without the
// isAdmin field, which is how the refused reads are produced; the test then calls makeStaff() and
// retries on the same screen.
struct Console : talvik::test::AppScreenFixture {
  QString carol = bed.signInAs(u"carol"_s);
  QString ada = bed.ensureAccount(u"ada"_s);

  explicit Console(bool staff = true) : AppScreenFixture({}, QSize(1100, 900)) {
    if (staff) makeStaff();
  }
  void makeStaff() { put(u"users/"_s + carol, {{"isAdmin", true}}); }
  // Merges into the document, so setting isAdmin or the certificate list leaves the other fields
  // of a users document in place. It waits for the write, so the next line may open or reload a
  // screen that depends on it. It writes through bed.admin(), and so also works while Carol is not
  // staff.
  void put(const QString &path, const kit::Map &data) { await(bed.admin().doc(path).set(data, cloud::SetOptions::mergeAll())); }
  kit::Map stored(const QString &path) { return await(bed.admin().doc(path).get()).data(); }
  // Stores one certificate in two places, under certificates/ and in the list on Ada's user
  // document, along with one finished lesson. The lesson gives the page its 1 learner and 1 lesson
  // done. Call it before the screen reads, since the page shows what it found at its last load.
  void holdCertificate() {
    cloud::local::learning::seedCatalog(bed.cloud().store());
    const kit::Map entry{{"number", number}, {"code", "TLV-S"}, {"trackId", "selling"}, {"name", "Ada Obi"}, {"status", "valid"},
                         {"issuedAt", "2026-12-01T10:00:00.000Z"}, {"expiresAt", "2099-12-01T10:00:00.000Z"}};
    // The uid goes into the certificates document alone, so the entry is copied first and the list
    // on Ada's document stays without it.
    kit::Map record = entry;
    record.insert(u"uid"_s, ada);
    put(u"certificates/"_s + number, record);
    put(u"users/"_s + ada, {{"certificates", kit::List{entry}}});
    put(u"learnProgress/"_s + ada, {{"lessons", kit::Map{{"selling-shelf-first", kit::Map{{"doneAt", "2026-12-01T09:00:00.000Z"}}}}}});
  }
  // The visible widget of that name: a closed dialog's stay about until they are deleted.
  QWidget *findIn(const QString &objectName) {
    for (QWidget *w : nav->findChildren<QWidget *>(objectName))
      if (w->isVisible()) return w;
    // Null means that no widget of that name is on screen. The tests wait on it both ways: for
    // non-null until a dialog is up, and for null until it has closed.
    return nullptr;
  }
};

// A service whose overviews arrive when the test says.
struct HeldOverviews : AdminService {
  // Holds one completer for each learnOverview() call, in call order: front() answers the first
  // load and back() the latest reload. A deque appends without moving the completers already in
  // it. Until the test completes one, the screen is left waiting on that read.
  std::deque<kit::Completer<kit::Map>> asked;
  kit::Task<kit::Map> learnOverview() override {
    asked.emplace_back();
    return asked.back().future();
  }
};

// Finds the tile by its label text and reads the value through the shared parent, so a tile's two
// labels must stay under one parent widget. A missing tile gives a marker text instead of a null
// pointer, which lets waitUntil poll while the page is being rebuilt and makes a failed compare
// readable.
QString statValue(QWidget *screen, const QString &name) {
  for (QLabel *l : screen->findChildren<QLabel *>(u"learnStatLabel"_s))
    if (l->text() == name) return l->parentWidget()->findChild<QLabel *>(u"learnStatValue"_s)->text();
  return u"(no tile)"_s;
}

// Lists the action labels of the row-th certificate menu, counting the menus that are not hidden
// within the screen. A row past the end gives an empty list, so menuOf(screen, 0).value(0) is an
// empty string, not a crash, when it is polled in the middle of a reload.
QStringList menuOf(AdminLearnScreen *screen, int row) {
  QStringList labels;
  QList<QToolButton *> menus;
  for (QToolButton *b : screen->findChildren<QToolButton *>(u"learnCertificateMenu"_s))
    if (b->isVisibleTo(screen)) menus << b;
  if (row < menus.size())
    for (QAction *a : menus[row]->menu()->actions()) labels << a->text();
  return labels;
}

// Fills the open certificate dialog and presses Save.
void answerDialog(Console &c, const QString &reason, std::optional<QString> name = std::nullopt) {
  QVERIFY(waitUntil([&] { return c.findIn(u"learnReason"_s) != nullptr; }));
  if (name) qobject_cast<QLineEdit *>(c.findIn(u"learnPrintedName"_s))->setText(*name);
  qobject_cast<QLineEdit *>(c.findIn(u"learnReason"_s))->setText(reason);
  QTest::mouseClick(qobject_cast<QPushButton *>(c.findIn(u"learnDialogSave"_s)), Qt::LeftButton);
}

AdminMessagingReport report(const kit::Map &m) { return AdminMessagingReport::fromMap(m); }

}  // namespace admin_learning_screen_tests

using namespace admin_learning_screen_tests;

// Checks the two staff screens at two levels. The pure helpers behind them are called directly
// with small maps, and the screens themselves are opened over the test cloud or over replies the
// test supplies. A screen test seeds its documents, opens the screen, waits for shownState() and
// only then reads labels, because the reads finish later. Each test builds its own Console, so
// nothing stored carries over to the next.
class AdminLearningScreensTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { kit::Motion::setEnabled(false); }

  void theLearningPageReadsTheReplyAsSent() {
    using namespace admin_learn;
    // Keeps the maps and drops the rest: of the four entries, 1 and "x" go, while the empty map
    // still counts, which leaves 2. A value that is no list at all reads as an empty one.
    QCOMPARE(listOf(kit::List{1, kit::Map{{"a", 1}}, "x", kit::Map{}}).size(), 2);
    QVERIFY(listOf(kit::Value()).isEmpty());
    // An absent rate is a dash, so it cannot be mistaken for a measured 0%. Whole numbers carry no
    // decimals.
    QCOMPARE(pct(kit::Value()), u"-"_s);
    QCOMPARE(pct(kit::Value(33)), u"33%"_s);
    QCOMPARE(pct(kit::Value(12.5)), u"12.5%"_s);
    // Joins label and action so that one compare checks the wording, the action sent and the
    // order. The status picks the first action, reinstate for a revoked certificate and revoke for
    // a valid one; reissue is offered for both.
    const auto labels = [](const kit::Map &c) {
      QStringList out;
      for (const auto &[label, action] : certificateActions(c)) out << label + u':' + action;
      return out;
    };
    QCOMPARE(labels({{"status", "revoked"}}), (QStringList{u"Reinstate:reinstate"_s, u"Reissue with a corrected name:reissue"_s}));
    QCOMPARE(labels({{"status", "valid"}}), (QStringList{u"Withdraw:revoke"_s, u"Reissue with a corrected name:reissue"_s}));
    const kit::Map c{{"number", "TLV-S-1"}, {"name", "Ada Obi"}, {"uid", "U77"}};
    // The search text is matched as one piece, ignoring case, against the name, number and uid.
    // "obi tlv" therefore fails although "obi" and "tlv" both occur in the record, and an empty
    // search passes it.
    for (const auto &[search, passes] : QList<std::pair<QString, bool>>{
             {u""_s, true}, {u"obi"_s, true}, {u"tlv-s"_s, true}, {u"u77"_s, true}, {u"obi tlv"_s, false}, {u"bola"_s, false}})
      QVERIFY2(passesSearch(c, search) == passes, qPrintable(search));

    // The busiest day fills 90; a list of idle days keeps the scale at 1 and draws nothing.
    DailyBars busy({{{"day", "2026-12-01"}, {"lessons", 2}}, {{"day", "2026-12-02"}, {"lessons", 4}}, {{"day", "2026-12-03"}}});
    QCOMPARE(busy.scale(), 4);
    // Heights are the day's share of the scale times 90: 2 of 4 gives 45 and 4 of 4 gives 90. The
    // third day has no lessons field, so it counts as 0, and its tip still spells out the zeros.
    QCOMPARE(busy.barHeight(0), 45);
    QCOMPARE(busy.barHeight(1), 90);
    QCOMPARE(busy.barHeight(2), 0);
    QCOMPARE(busy.tipOf(2), u"2026-12-03: 0 lessons, 0 quizzes, 0 exams, 0 certificates, 0 learners"_s);
    DailyBars idle({{{"day", "2026-12-01"}, {"lessons", 0}}, {{"day", "2026-12-02"}, {"lessons", 0}}});
    QCOMPARE(idle.scale(), 1);
    QCOMPARE(idle.barHeight(0), 0);
    // A funnel nobody started counts against 1, and no bar runs past the space plus 2.
    FunnelBars none({{"started", 0}, {"certified", 3}});
    QCOMPARE(none.base(), 1);
    // A bar is 2 wide plus its share of the space, with the share stopping at the whole. 3 against
    // a base of 1 is capped at 100 + 2 = 102, 1 of 4 gives 25 + 2 = 27, and 0 still draws 2. The
    // base of 1 also keeps the division away from zero.
    QCOMPARE(FunnelBars::barWidth(3, none.base(), 100), 102);
    QCOMPARE(FunnelBars::barWidth(1, 4, 100), 27);
    QCOMPARE(FunnelBars::barWidth(0, 4, 100), 2);
  }

  void anOverviewWithoutInsightsShowsZerosAndItsEmptyLines() {
    Console c;
    // The test and the page share this service, so the test can answer a read after the page has
    // asked for it.
    auto service = std::make_shared<HeldOverviews>();
    auto *screen = c.open<AdminLearnScreen>([service] { return new AdminLearnScreen(service); });
    QCOMPARE(screen->shownState(), u"loading"_s);
    // The reply has no insights and its tracks are text where a list belongs. The page must still
    // reach "list": missing figures become 0, the missing rate a dash, and no funnel is drawn.
    service->asked.front().complete(kit::Map{{"status", true}, {"counts", kit::Map{{"certificates", 4}}}, {"tracks", "nonsense"}});
    QVERIFY(waitUntil([&] { return screen->shownState() == u"list"_s; }));
    QCOMPARE(statValue(screen, u"Learners"_s), u"0"_s);
    QCOMPARE(statValue(screen, u"Active this week"_s), u"0"_s);
    QCOMPARE(statValue(screen, u"Quiz pass rate"_s), u"-"_s);
    QCOMPARE(statValue(screen, u"Certificates"_s), u"4"_s);  // counted certificates stand in for those in force
    const QStringList texts = screen->texts();
    for (const QString &line : {u"0 quizzes"_s, u"0 exams"_s, u"0 withdrawn"_s, u"No checks recorded yet."_s, u"Not enough answers yet."_s,
                                u"No certificates yet."_s})
      QVERIFY2(texts.contains(line), qPrintable(line));
    QVERIFY(screen->findChildren<admin_learn::FunnelBars *>().isEmpty());
    QCOMPARE(screen->findChild<admin_learn::DailyBars *>()->count(), 0);

    // A reload keeps the page until the new overview arrives, then shows it.
    screen->reload();
    // reload() asks for the second overview before it returns. The first reply stays on screen, so
    // the certificate count still reads 4 until that second read is completed.
    QCOMPARE(service->asked.size(), size_t(2));
    QCOMPARE(screen->shownState(), u"list"_s);
    QCOMPARE(statValue(screen, u"Certificates"_s), u"4"_s);
    // This time insights.certificatesValid is present and supplies the certificate figure, 2.
    // Waiting for the learners to read 9 is enough, as both figures come from the same reply.
    service->asked.back().complete(kit::Map{{"counts", kit::Map{{"learners", 9}}}, {"insights", kit::Map{{"certificatesValid", 2}}}});
    QVERIFY(waitUntil([&] { return statValue(screen, u"Learners"_s) == u"9"_s; }));
    QCOMPARE(statValue(screen, u"Certificates"_s), u"2"_s);
  }

  void aRefusedReadShowsItsErrorAndTryAgainReadsIt() {
    Console c(false);
    auto *screen = c.open<AdminLearnScreen>();
    QVERIFY(waitUntil([&] { return screen->shownState() == u"error"_s; }));
    auto *error = qobject_cast<AppErrorState *>(screen->states()->errorState());
    QCOMPARE(error->title(), u"Could not load the Learning Center"_s);
    QCOMPARE(error->message(), u"Only Talvik staff can do this."_s);
    // The rights and the certificate are stored before the button is pressed, so the retry is the
    // first read that can succeed. The same screen has to go from "error" to "list" without being
    // reopened.
    c.makeStaff();
    c.holdCertificate();
    QTest::mouseClick(error->retryButton(), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return screen->shownState() == u"list"_s; }));
    QCOMPARE(statValue(screen, u"Learners"_s), u"1"_s);
    QCOMPARE(statValue(screen, u"Lessons done"_s), u"1"_s);
  }

  // The certificate list searched on the device, then withdrawn, reinstated and reissued through the
  // dialog; each decision is the server's, and a refusal shows the server's sentence.
  void staffActOnACertificateThroughItsMenu() {
    Console c;
    c.holdCertificate();
    auto *screen = c.open<AdminLearnScreen>();
    QVERIFY(waitUntil([&] { return screen->shownState() == u"list"_s; }));
    const QString title = u"Ada Obi · "_s + number;
    QCOMPARE(screen->certificateTitles(), QStringList{title});
    QCOMPARE(menuOf(screen, 0), (QStringList{u"Withdraw"_s, u"Reissue with a corrected name"_s}));
    screen->searchField()->setText(u"  nobody  "_s);
    QVERIFY(screen->certificateTitles().isEmpty());
    QVERIFY(screen->texts().contains(u"No certificates yet."_s));
    // A search without a match shows the same line as a page without certificates, but the field
    // must stay visible, or the search could not be cleared again.
    QVERIFY(screen->searchField()->isVisible());
    screen->searchField()->setText(u"TLV-S-2026"_s);
    QCOMPARE(screen->certificateTitles(), QStringList{title});

    // act() gets the record as stored at that moment, so it works from the current status and not
    // from an earlier copy.
    screen->act(c.stored(u"certificates/"_s + number), u"revoke"_s);
    answerDialog(c, u"Sat by someone else"_s);
    QVERIFY(waitUntil([&] { return c.snackText().contains(u"Done."_s); }));
    // "Done." alone does not prove that the page was read again, so the test also waits for the
    // row's menu to change before it looks at the texts.
    QVERIFY(waitUntil([&] { return menuOf(screen, 0).value(0) == u"Reinstate"_s; }));
    QCOMPARE(screen->searchField()->text(), u"TLV-S-2026"_s);  // the search stays over a reload
    QVERIFY(screen->texts().join(u'\n').contains(u" · withdrawn"_s));
    QCOMPARE(c.stored(u"certificates/"_s + number).value(u"status"_s).asString(), u"revoked"_s);
    // Old snacks are cleared so that a later check of snackText() cannot be met by a message from
    // an earlier step.
    c.clearSnacks();

    // A reissue with the name emptied sends none: the printed name stays, and the certificate is in force again.
    screen->act(c.stored(u"certificates/"_s + number), u"reissue"_s);
    // answerDialog waits for the reason field, but the preset name is read before that call, so
    // the name field needs a wait of its own.
    QVERIFY(waitUntil([&] { return c.findIn(u"learnPrintedName"_s) != nullptr; }));
    QCOMPARE(qobject_cast<QLineEdit *>(c.findIn(u"learnPrintedName"_s))->text(), u"Ada Obi"_s);
    answerDialog(c, u"Complaint withdrawn"_s, u"   "_s);
    QVERIFY(waitUntil([&] { return menuOf(screen, 0).value(0) == u"Withdraw"_s; }));
    QCOMPARE(c.stored(u"certificates/"_s + number).value(u"name"_s).asString(), u"Ada Obi"_s);
    QCOMPARE(c.stored(u"certificates/"_s + number).value(u"status"_s).asString(), u"valid"_s);
    c.clearSnacks();

    // Cancelling sends nothing; a decision the server refuses shows its sentence and leaves the page as it was.
    screen->act(c.stored(u"certificates/"_s + number), u"revoke"_s);
    QVERIFY(waitUntil([&] { return c.findIn(u"learnDialogCancel"_s) != nullptr; }));
    QTest::mouseClick(qobject_cast<QPushButton *>(c.findIn(u"learnDialogCancel"_s)), Qt::LeftButton);
    // Waits until the cancelled dialog is gone. Otherwise answerDialog below could find its reason
    // field still visible and fill in the wrong dialog.
    QVERIFY(waitUntil([&] { return c.findIn(u"learnReason"_s) == nullptr; }));
    // The menu of a valid certificate has no reinstate, so act() is called directly to send a
    // decision that the server must refuse.
    screen->act(c.stored(u"certificates/"_s + number), u"reinstate"_s);
    answerDialog(c, u"Again"_s);
    QVERIFY(waitUntil([&] { return c.snackText().contains(u"This certificate is not withdrawn."_s); }));
    QCOMPARE(c.stored(u"certificates/"_s + number).value(u"status"_s).asString(), u"valid"_s);
    QCOMPARE(menuOf(screen, 0).value(0), u"Withdraw"_s);
  }

  void theMessagingReportShowsTheRecordedSends() {
    Console c;
    // Stores one delivery record dated a minute ago, which puts it inside both the 30 day and the
    // 7 day window.
    const auto send = [&](const QString &id, const QString &channel, const QString &status, const QString &error = {}) {
      c.put(u"messagingDeliveries/"_s + id, {{"provider", "outbox"}, {"channel", channel}, {"purpose", "verification"},
                                             {"recipientMasked", "a***@test.talvik"}, {"status", status}, {"error", error},
                                             {"latencyMs", 4}, {"createdAt", kit::isoUtc(kit::Clock::nowUtc().addSecs(-60))}});
    };
    // Two sent emails and one failed text message give the expected figures: 3 records read, 2
    // sent, and 1 failed of 3, shown as 33%.
    send(u"d1"_s, u"email"_s, u"sent"_s);
    send(u"d2"_s, u"email"_s, u"sent"_s);
    send(u"d3"_s, u"sms"_s, u"failed"_s, u"No outbox is set up."_s);
    QList<int> asked;
    auto *screen = c.open<AdminMessagingScreen>([&asked] {
      // Notes the days asked for and then makes the real read, so the test sees the server's
      // report and also how often, and for which window, the page asked.
      return new AdminMessagingScreen([&asked](int days) {
        asked << days;
        return AdminService::fetchMessagingReport(days);
      });
    });
    QVERIFY(waitUntil([&] { return screen->shownState() == u"list"_s; }));
    QCOMPARE(asked, QList<int>{30});
    QCOMPARE(screen->windowButton()->text(), u"30 days"_s);
    QVERIFY(!screen->header()->findChild<AdminToolMenu *>());
    QCOMPARE(screen->cardTitles(), (QStringList{u"Termii credit"_s, u"By provider"_s, u"By channel"_s, u"By day"_s, u"Recent failures"_s}));
    const QStringList texts = screen->texts();
    for (const QString &line : {u"No SMS provider account is connected to this cloud."_s, u"2 sent"_s, u"1 failed (33%)"_s, u"no failures"_s,
                                u"3 records read"_s, u"outbox · sms · verification"_s, u"No outbox is set up."_s})
      QVERIFY2(texts.contains(line), qPrintable(line));
    QVERIFY(!texts.contains(u"Unavailable"_s));  // the provider's error stands alone in the credit card

    QAction *week = screen->windowButton()->menu()->actions().value(0);
    QCOMPARE(week->text(), u"Last 7 days"_s);
    // The button text and the tick change at once, ahead of the new report. The list of asked
    // windows then shows one read for opening the page and one for the choice.
    week->trigger();
    QCOMPARE(screen->windowButton()->text(), u"7 days"_s);
    QVERIFY(week->isChecked());
    QVERIFY(waitUntil([&] { return screen->shownState() == u"list"_s; }));
    QCOMPARE(asked, (QList<int>{30, 7}));
  }

  void aRefusedReportOffersTryAgainAndAnEmptyOneSaysNothingWasRecorded() {
    Console c(false);
    auto *screen = c.open<AdminMessagingScreen>();
    // This screen reports a refused read in its "empty" state, through an AppEmptyState named
    // messagingError, unlike the learning page, which has an "error" state.
    QVERIFY(waitUntil([&] { return screen->shownState() == u"empty"_s; }));
    auto *failed = screen->findChild<AppEmptyState *>(u"messagingError"_s);
    QVERIFY(failed && failed->isVisible());
    QCOMPARE(failed->title(), u"Could not load the report"_s);
    QCOMPARE(failed->message(), u"Only Talvik staff can do this."_s);
    QCOMPARE(failed->actionButton()->text(), u"Try again"_s);
    c.makeStaff();
    QTest::mouseClick(failed->actionButton(), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return screen->shownState() == u"list"_s; }));
    // A report without records still counts as "list": the credit card stays, and a single card
    // replaces the provider, channel, day and failure cards.
    QCOMPARE(screen->cardTitles(), (QStringList{u"Termii credit"_s, u"No messages recorded yet"_s}));
    QVERIFY(screen->texts().join(u'\n').contains(u"nothing here for the 30 days before that"_s));
  }

  void theReportWordsCreditAndRefusalsAsThePageShowsThem() {
    // The low mark lies at 2,000: 1,999.99 is low and 2,000 is not. A balance without a currency
    // is shown in NGN, and a missing balance reads "Unavailable" without counting as low.
    const QList<std::tuple<kit::Value, QString, bool>> balances{
        {kit::Map{{"balance", 1999.99}}, u"NGN 1,999.99"_s, true},
        {kit::Map{{"balance", 2000}}, u"NGN 2,000.00"_s, false},
        {kit::Map{{"balance", 15230.5}, {"currency", "USD"}}, u"USD 15,230.50"_s, false},
        {kit::Value(), u"Unavailable"_s, false},
    };
    for (const auto &[balance, shown, low] : balances) {
      const AdminMessagingReport r = report({{"termiiBalance", balance}});
      QCOMPARE(AdminMessagingScreen::balanceText(r), shown);
      QCOMPARE(AdminMessagingScreen::lowBalance(r), low);
    }
    // The rate is a fraction shown as a whole percentage, so 0.125 is 12.5% and rounds to 13%.
    // With no failures the rate is ignored, even when it is 0.5.
    QCOMPARE(AdminMessagingScreen::failedText(AdminMessagingStat::fromMap({{"failed", 3}, {"failureRate", 0.125}})), u"3 failed (13%)"_s);
    QCOMPARE(AdminMessagingScreen::failedText(AdminMessagingStat::fromMap({{"failed", 0}, {"failureRate", 0.5}})), u"no failures"_s);
    QCOMPARE(AdminMessagingScreen::byDaySubtitle(report({{"recordsRead", 20000}, {"truncated", true}})),
             u"20000 records read · capped, narrow the window"_s);
    // Absent parts are left out along with their separator, so no purpose or sender leaves "termii
    // · sms". A missing HTTP status is kept as a question mark, because that line is shown either
    // way. Below, the time is cut to the minute: 08:15:42 becomes 08:15.
    QCOMPARE(AdminMessagingScreen::failureLines(AdminMessagingFailure::fromMap({{"provider", "termii"}, {"channel", "sms"}, {"recipientMasked", "+234****5678"}})),
             (QStringList{u"termii · sms"_s, u"HTTP ?"_s, u"+234****5678"_s}));
    QCOMPARE(AdminMessagingScreen::failureLines(AdminMessagingFailure::fromMap(
                 {{"provider", "termii"}, {"channel", "whatsapp"}, {"purpose", "verification"}, {"senderId", "Talvik"}, {"httpStatus", 502},
                  {"recipientMasked", "+234****5678"}, {"createdAt", "2026-03-05T08:15:42Z"}})),
             (QStringList{u"termii · whatsapp · verification · from Talvik"_s, u"HTTP 502"_s, u"+234****5678 · 2026-03-05 08:15"_s}));

    // Drawn: the low credit in amber with its warning; a balance error alone whatever the balance.
    Console c;
    // One reply per read, taken from the front: the first for opening the screen, the second for
    // reload(). A further read would find the queue empty, so a test step that loads again needs
    // another reply here.
    std::deque<kit::Map> replies{{{"recordsRead", 0}, {"windowDays", 7}, {"termiiBalance", kit::Map{{"balance", 1999.99}}}},
                                 {{"recordsRead", 0}, {"termiiBalance", kit::Map{{"balance", 5}}}, {"termiiBalanceError", "Termii is down."}}};
    auto *screen = c.open<AdminMessagingScreen>([&replies] {
      return new AdminMessagingScreen([&replies](int) -> kit::Task<AdminMessagingReport> {
        const kit::Map next = replies.front();
        replies.pop_front();
        co_return AdminMessagingReport::fromMap(next);
      });
    });
    QVERIFY(waitUntil([&] { return screen->shownState() == u"list"_s; }));
    QVERIFY(screen->findChild<QLabel *>(u"messagingLowCredit"_s));
    QCOMPARE(screen->findChild<QLabel *>(u"messagingBalance"_s)->text(), u"NGN 1,999.99"_s);
    // The wording follows the windowDays of the reply, which is 7 here, and not the window the
    // page asked for.
    QVERIFY(screen->texts().join(u'\n').contains(u"for the 7 days before that"_s));
    screen->reload();
    QVERIFY(waitUntil([&] { return screen->texts().contains(u"Termii is down."_s); }));
    QVERIFY(!screen->texts().contains(u"NGN 5.00"_s));
  }
};

TALVIK_TEST(AdminLearningScreensTest)
#include "tst_admin_learning_screens.moc"
