/*
 * Checks what ErrorHandler puts on screen: the texts in a snack bar, how long it stays, and what
 * happens to bars already waiting. The tests hand the handler a widget inside a kit::Navigator and
 * read the result from that navigator's SnackBars. Time is moved by a fake clock, so durations of
 * up to twelve seconds are tested without waiting.
 */
#include "app/common/errors/error_handler.h"
#include "kit/clock.h"
#include "kit/errors.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bars.h"
#include "support/test_main.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

class ErrorSnackBarsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<kit::FakeClock> clock;
  std::unique_ptr<kit::Navigator> navigator;
  // Owned by the navigator as its child. The QPointer turns null when the widget is deleted, which
  // one test relies on.
  QPointer<QWidget> screen;

  kit::SnackBars *bars() { return navigator->snackBars(); }
  // The non-empty label texts of the bar on show, title before message; an empty list when there
  // is no bar.
  QStringList shownTexts() {
    QStringList texts;
    if (QWidget *bar = bars()->currentWidget())
      for (QLabel *label : bar->findChildren<QLabel *>())
        if (!label->text().isEmpty()) texts << label->text();
    return texts;
  }
  QPushButton *actionButton() {
    QWidget *bar = bars()->currentWidget();
    return bar ? bar->findChild<QPushButton *>() : nullptr;
  }

 private slots:
  void init() {
    // Created before the navigator and destroyed after it, so the fake time is in place for the
    // navigator's whole life.
    clock = std::make_unique<kit::FakeClock>();
    navigator = std::make_unique<kit::Navigator>();
    navigator->resize(800, 600);
    navigator->show();
    // The parent link is what ties this widget to the navigator whose bars the tests inspect.
    screen = new QWidget(navigator.get());
  }
  void cleanup() {
    navigator.reset();
    clock.reset();
  }

  void showsTheDescriptionForFourSeconds() {
    ErrorHandler::show(screen, std::make_exception_ptr(kit::UserError("End your current call first.")));
    QCOMPARE(shownTexts(), (QStringList{"Talvik could not finish that", "End your current call first."}));
    QVERIFY(!actionButton());  // no action without a callback
    // Checked at 3.9 and 4.1 seconds, on both sides of the limit, so the test does not hang on the
    // exact moment.
    clock->advance(3900ms);
    QVERIFY(bars()->currentWidget());
    clock->advance(200ms);
    QVERIFY(!bars()->currentWidget());
  }

  void trustedMessageShowsAsItStandsForTwelveSeconds() {
    ErrorHandler::show(screen, std::make_exception_ptr(std::runtime_error("FirebaseException: internal")),
                       {.message = "  Could not update privacy. ", .trustedMessage = "  Try again in a minute.  "});
    // Both sentences are trimmed but otherwise unchanged: the caller's becomes the title and the
    // trusted one the message. The exception's text appears in neither.
    QCOMPARE(shownTexts(), (QStringList{"Could not update privacy.", "Try again in a minute."}));
    clock->advance(11s);
    QVERIFY(bars()->currentWidget());
    // 11 seconds have passed and 2 more make 13, beyond the limit of twelve.
    clock->advance(2s);
    QVERIFY(!bars()->currentWidget());
  }

  void actionCallsBackAndReplacesEarlierBars() {
    ErrorHandler::success(screen, "Saved.");
    ErrorHandler::success(screen, "Saved again.");
    int retried = 0;
    // There is no exception here, so the caller's sentence is the message under the default title.
    // One success bar is showing and one is waiting at this point; both must give way.
    ErrorHandler::show(screen, {}, {.message = "Could not send.", .onAction = [&] { ++retried; }});
    QCOMPARE(bars()->queued(), 0);  // the pending success bar was dropped
    QCOMPARE(shownTexts(), (QStringList{"Talvik could not finish that", "Could not send."}));
    QPushButton *action = actionButton();
    QVERIFY(action);
    QCOMPARE(action->text(), QStringLiteral("Try again"));
    action->click();
    QCOMPARE(retried, 1);

    ErrorHandler::show(screen, {}, {.message = "Could not send.", .actionLabel = "Resend", .onAction = [] {}});
    QCOMPARE(actionButton()->text(), QStringLiteral("Resend"));
  }

  void successQueuesBehindOthersForTwoSeconds() {
    ErrorHandler::success(screen, "Profile updated.");
    ErrorHandler::success(screen, "Photo updated.");
    QCOMPARE(shownTexts(), (QStringList{"Profile updated."}));
    QCOMPARE(bars()->queued(), 1);
    // Just past the two seconds of the first bar, so the second has moved up and started its own
    // time.
    clock->advance(2100ms);
    QCOMPARE(shownTexts(), (QStringList{"Photo updated."}));
  }

  void nothingForAViewThatIsGone() {
    // From here on screen is null, so both calls below receive no view.
    delete screen.data();
    ErrorHandler::show(screen, std::make_exception_ptr(kit::UserError("Gone.")));
    ErrorHandler::success(screen, "Gone.");
    QVERIFY(!bars()->currentWidget());
    QCOMPARE(bars()->queued(), 0);
  }

  void errorPanelShowsItsSentences() {
    // The panel has no parent, so the test owns it. The error text "layout failed" must not appear
    // among its labels.
    std::unique_ptr<QWidget> panel(ErrorHandler::buildErrorWidget({.error = "layout failed", .stack = "",
                                                                   .library = "widgets", .context = "", .informationCollector = {}}));
    QStringList texts;
    for (QLabel *label : panel->findChildren<QLabel *>())
      if (!label->text().isEmpty()) texts << label->text();
    QCOMPARE(texts, (QStringList{"Something did not load correctly", "Please go back and try again."}));
  }
};

TALVIK_TEST(ErrorSnackBarsTest)
#include "tst_error_snack_bars.moc"
