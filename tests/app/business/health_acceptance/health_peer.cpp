/*
 * Answers one command line at a time by acting on the app's real widgets and replying with what
 * they show. Each line goes first to the steps shared with other peers and, if none of them
 * answers, to the verbs here. Most verbs start an action, wait until its result is on screen and
 * then reply ok with the visible text, or fail with a reason. The window is shared through one
 * static slot whose address is handed to the peer's server. The alert, month, pdf and read steps
 * do not open the reports screen themselves, so it has to be open before them.
 */
#include "health_peer.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/business/health/business_health_screen.h"
#include "app/business/health/kesu_reports_screen.h"
#include "app/business/wallet/business_wallet_service.h"
#include "app/common/app_cloud.h"
#include "app/common/files/generated_files.h"
#include "app/shell/navigation/destinations.h"
#include "kit/ui/controls.h"
#include "kit/ui/navigator.h"
#include "support/acceptance_steps.h"
#include "support/peer_process.h"

using namespace Qt::StringLiterals;
using namespace talvik::test::acceptance;

namespace health_acceptance {

namespace {

// Returns a reference, so healthMain can pass the slot's address on and later commands see the
// window stored there. It is null until then.
QWidget *&healthWindow() {
  static QWidget *window = nullptr;
  return window;
}

// Passes over hidden labels of the same name and returns an empty string if none is visible. The
// widget passed in must not be null, so callers establish that the screen is there first.
QString healthLabelText(QWidget *in, const QString &name) {
  for (auto *label : in->findChildren<QLabel *>(name))
    if (label->isVisible()) return label->text();
  return {};
}

// Opens the books of whoever is signed in, so a person has to be signed in and the window up
// before a command uses it.
void healthOpen(const QString &where) {
  Destinations::open(healthWindow()->findChild<kit::Navigator *>(), u"test"_s, where,
                     destination::BusinessBooksPage{AppCloud::currentUid()});
}

// The line is taken by value because the coroutine suspends many times and its frame needs its own
// copy. Splitting drops empty parts, so a blank line has an empty verb.
kit::Task<QString> healthAnswer(QString line) {
  const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
  const QString verb = words.value(0);
  auto common = commonStep(words);
  // A value means a shared step has handled the line; an empty optional lets it go on to the verbs
  // below.
  if (const std::optional<QString> said = co_await common) co_return *said;

  if (verb == u"turn-on"_s) {  // the owner consents and gets the business's account number
    const QString me = AppCloud::currentUid();
    BusinessWalletService wallets;
    // A refused consent becomes a fail reply carrying the error's words, so the test sees the
    // reason. The account number is asked for once the wallet is on.
    try {
      auto consenting = wallets.enableBusinessWallet(me, me);
      co_await consenting;
    } catch (const std::exception &e) {
      co_return fail(QString::fromUtf8(e.what()));
    }
    auto asking = wallets.provisionAccountNumber(me);
    const std::optional<BusinessBankAccount> account = co_await asking;
    co_return account ? ok(account->accountNumber) : fail(u"no account number"_s);
  }
  if (verb == u"reports"_s) {  // "Reports" from the workspace: the week's report
    healthOpen(destination::businessReports);
    // The screen opens before its report has loaded, so both are awaited; the heading is read
    // after that.
    auto shown = until([] { return onScreen<KesuReportsScreen>() && onScreen<KesuReportsScreen>()->report(); });
    const bool shownDone = co_await shown;
    if (!shownDone) co_return fail(u"no report"_s);
    co_return ok(healthLabelText(onScreen<KesuReportsScreen>(), u"reportHeading"_s));
  }
  if (verb == u"alert"_s) {  // alert <title...>: the alert shows on the open reports screen
    // The title may hold several words, which are joined again with single spaces.
    const QString title = words.mid(1).join(u' ');
    // Waits for an alert to arrive on a screen that is already open. The first visible title has
    // to match, so the same alert further down the card does not count.
    auto shown = until([title] {
      KesuReportsScreen *s = onScreen<KesuReportsScreen>();
      return s && s->findChild<ReportAlertsCard *>() && s->findChild<ReportAlertsCard *>()->isVisible() &&
             healthLabelText(s, u"reportAlertTitle"_s) == title;
    });
    const bool shownDone = co_await shown;
    // Looked up again after the wait, since the screen may never have been there; the failure then
    // says which it was, another title or no screen.
    KesuReportsScreen *s = onScreen<KesuReportsScreen>();
    if (!shownDone) co_return fail(s ? u"shows "_s + healthLabelText(s, u"reportAlertTitle"_s) : u"no reports screen"_s);
    co_return ok(healthLabelText(s, u"reportAlertTitle"_s) + u" | "_s + healthLabelText(s, u"reportAlertBody"_s));
  }
  if (verb == u"month"_s) {  // the period switch on "Last 30 days": its money in
    KesuReportsScreen *s = onScreen<KesuReportsScreen>();
    if (!s) co_return fail(u"no reports screen"_s);
    // The click lands in the middle of segment 1, the month, as segments count from 0. A click
    // without a position would hit the middle of the whole control.
    QTest::mouseClick(s->findChild<kit::SegmentedButton *>(u"reportsPeriod"_s), Qt::LeftButton, {},
                      s->findChild<kit::SegmentedButton *>(u"reportsPeriod"_s)->segmentRect(1).center());
    auto switched = until([] {
      KesuReportsScreen *shown = onScreen<KesuReportsScreen>();
      // The period and the heading are both awaited, so the figures are not read while the labels
      // still show the week.
      return shown->period() == ReportPeriod::month && healthLabelText(shown, u"reportHeading"_s) == u"Last 30 days"_s;
    });
    const bool switchedDone = co_await switched;
    if (!switchedDone) co_return fail(u"still on the week"_s);
    co_return ok(healthLabelText(s, u"reportHeading"_s) + u" "_s + healthLabelText(s, u"reportMoneyIn"_s));
  }
  if (verb == u"pdf"_s) {  // "PDF": the path of the file it made
    KesuReportsScreen *s = onScreen<KesuReportsScreen>();
    if (!s) co_return fail(u"no reports screen"_s);
    const QDir exports(talvikExportFolder());
    // Names present before the tap are remembered, so a report left by an earlier step is not
    // taken for the new one.
    const QStringList before = exports.entryList({u"talvik-*-report*.pdf"_s}, QDir::Files);
    auto tapped = tap(s->findChild<QPushButton *>(u"reportPdf"_s));
    const bool tappedDone = co_await tapped;
    if (!tappedDone) co_return fail(u"no PDF button"_s);
    QString made;
    auto built = until([&] {
      for (const QString &name : QDir(talvikExportFolder()).entryList({u"talvik-*-report*.pdf"_s}, QDir::Files))
        if (!before.contains(name)) made = QDir(talvikExportFolder()).filePath(name);
      // A file's name can appear while it is still being written, so the step also waits until the
      // screen is no longer busy.
      return !made.isEmpty() && !onScreen<KesuReportsScreen>()->isBusy();
    });
    const bool builtDone = co_await built;
    if (!builtDone) co_return fail(u"no PDF; "_s + snacks());
    co_return ok(made);
  }
  if (verb == u"read"_s) {  // "Read it to me" until the reading ends
    KesuReportsScreen *s = onScreen<KesuReportsScreen>();
    if (!s) co_return fail(u"no reports screen"_s);
    auto tapped = tap(s->findChild<QPushButton *>(u"reportRead"_s));
    const bool tappedDone = co_await tapped;
    // Speaking is checked before the wait for its end; otherwise a reading that never began would
    // pass as one that had finished.
    if (!tappedDone || !onScreen<KesuReportsScreen>()->isSpeaking()) co_return fail(u"not reading; "_s + snacks());
    auto ended = until([] { return !onScreen<KesuReportsScreen>()->isSpeaking(); });
    const bool endedDone = co_await ended;
    co_return endedDone ? ok(u"read"_s) : fail(u"still reading"_s);
  }
  if (verb == u"health"_s) {  // "Profit & loss": band | profit or loss and its figure | money in
    healthOpen(destination::businessHealth);
    auto shown = until([] {
      BusinessHealthScreen *h = onScreen<BusinessHealthScreen>();
      // Band and money in must both have text, which shows that the records have loaded and not
      // just that the screen is open.
      return h && !healthLabelText(h, u"healthBand"_s).isEmpty() && !healthLabelText(h, u"healthMoneyIn"_s).isEmpty();
    });
    const bool shownDone = co_await shown;
    BusinessHealthScreen *h = onScreen<BusinessHealthScreen>();
    if (!shownDone) co_return fail(u"no health"_s);
    // The word beside the figure, such as Profit, is kept in the widget's label property and the
    // amount in its text. With ₦5,000.00 in and ₦75.00 spent the reply reads "Unrated | Profit
    // ₦4,925.00 | ₦5,000.00".
    QLabel *net = h->findChild<QLabel *>(u"healthNet"_s);
    co_return ok(healthLabelText(h, u"healthBand"_s) + u" | "_s + net->property("label").toString() + u' ' + net->text() +
                 u" | "_s + healthLabelText(h, u"healthMoneyIn"_s));
  }
  if (verb == u"back"_s) {
    healthWindow()->findChild<kit::Navigator *>()->pop();
    co_return ok(u"back"_s);
  }
  // Blank lines end here too, so every command gets a reply and the test is not left waiting for
  // one.
  co_return fail(u"unknown command "_s + verb);
}

}  // namespace

int healthMain() { return servePeer(peerPlatform(), healthAnswer, &healthWindow()); }

}  // namespace health_acceptance
