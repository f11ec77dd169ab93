/*
 * Drives a running app from text commands and returns one reply string for each. The answer
 * function splits a line into words, offers it to the shared steps, then tries its own verbs,
 * which click, type or call into the widgets on screen. After acting, most verbs poll the screen
 * until the expected result shows and reply with a failure if it does not come. The helpers keep
 * no state between commands: each looks up the open chat again, so the chat verbs work on
 * whichever conversation an earlier command left open.
 */
#include "chat_money_peer.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <optional>

#include "app/screens/authenticated_home.h"
#include "app/screens/chat/chat_message_list.h"
#include "app/screens/chat/chat_screen.h"
#include "app/screens/chat/forward_sheet.h"
#include "app/screens/chat/payment_sheets.h"
#include "app/screens/starred_messages_screen.h"
#include "app/services/app_cloud.h"
#include "app/services/navigation_service.h"
#include "app/utils/require_payment_pin.h"
#include "cloud/auth/auth.h"
#include "kit/platform.h"
#include "kit/platform_fakes.h"
#include "kit/preferences.h"
#include "kit/secure_store.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "support/acceptance_steps.h"
#include "support/app_screen.h"
#include "support/peer_process.h"

using namespace Qt::StringLiterals;
using namespace talvik::test::acceptance;

namespace chat_money_acceptance {

namespace {

// The conversation on top: the one open now, not one covered by it.
ChatScreen *chatScreen() {
  for (QWidget *top : QApplication::topLevelWidgets())
    for (ChatScreen *screen : top->findChildren<ChatScreen *>())
      if (screen->chatId() == ChatScreen::openChatId()) return screen;
  return nullptr;
}

// The row of the open chat's newest message whose text is `text`; -1 when none.
int rowWithText(const QString &text) {
  ChatScreen *screen = chatScreen();
  // With no chat open the answer is -1, the same as for a missing message, so a polling condition
  // can call this before the screen exists.
  if (!screen) return -1;
  ChatMessageListModel *model = screen->messageModel();
  // Goes from the last row upwards, so if rows 3 and 7 both read "hi" the answer is 7.
  for (int r = model->rowCount() - 1; r >= 0; --r)
    if (const MessageModel *m = model->messageAt(r); m && m->text == text) return r;
  return -1;
}

// Measures the row where it lies at this moment. A scroll or a new message moves the rectangles,
// so callers measure again instead of keeping them. The row must come from rowWithText and be 0 or
// more, with a chat open.
MessageBubbleParts partsOf(int row) {
  ChatScreen *screen = chatScreen();
  const QModelIndex index = screen->messageModel()->index(row, 0);
  return screen->messageDelegate()->parts(index, screen->messageList()->visualRect(index));
}

// Brings the row into view and clicks the part `where` picks, as the user would.
void clickInList(int row, const std::function<QRect(const MessageBubbleParts &)> &where) {
  ChatScreen *screen = chatScreen();
  // Scrolling has to come before measuring, because the click goes to a point in the viewport and
  // visualRect depends on the scroll position. The events are processed in between so that partsOf
  // sees the settled layout.
  screen->messageList()->scrollTo(screen->messageModel()->index(row, 0));
  QApplication::processEvents();
  QTest::mouseClick(screen->messageList()->viewport(), Qt::LeftButton, {}, where(partsOf(row)).center());
}

// Answers the PIN dialog (a first PIN twice), then declines the device unlock offer.
kit::Task<QString> answerPin(QString pin) {
  auto asked = until([] { return onScreen<PaymentPinDialog>() != nullptr; });
  const bool askedDone = co_await asked;
  if (!askedDone) co_return fail(u"no PIN dialog"_s);
  PaymentPinDialog *dialog = onScreen<PaymentPinDialog>();
  // findChild gives null for a field the dialog lacks, so the same loop serves the form with one
  // field and the form with two.
  for (const QString &name : {u"pinField"_s, u"confirmField"_s})
    if (auto *field = dialog->findChild<QLineEdit *>(name)) {
      field->setFocus();
      QTest::keyClicks(field, pin);
    }
  QTest::mouseClick(dialog->findChild<QPushButton *>(u"pinSubmit"_s), Qt::LeftButton);
  // This condition acts as well as tests. On the check that finds the PIN dialog gone, and with no
  // PayRequestSheet up, it presses a "Not now" button if one is on screen. That same check also
  // ends the wait.
  auto closed = until([] {
    if (onScreen<PaymentPinDialog>() == nullptr && !onScreen<PayRequestSheet>())
      if (QPushButton *notNow = buttonOnScreen(u"Not now"_s)) QTest::mouseClick(notNow, Qt::LeftButton);
    return onScreen<PaymentPinDialog>() == nullptr;
  });
  const bool closedDone = co_await closed;
  if (!closedDone) co_return fail(u"the PIN dialog stayed"_s);
  co_return ok(u"pin"_s);
}

// The text is taken by value so that the coroutine owns it while it is suspended. Callers pass
// temporaries such as a joined word list, and a reference to one would dangle by the time the wait
// resumes.
kit::Task<QString> waitForRow(QString text) {
  auto shown = until([text] { return rowWithText(text) >= 0; });
  const bool shownDone = co_await shown;
  if (!shownDone) co_return fail(u"no message "_s + text);
  co_return ok(text);
}

kit::Task<QString> answer(QString line) {
  // A text argument is a single word unless the verb joins the rest itself: "say hello there"
  // sends "hello", while "sees hello there" looks for "hello there". words.value() gives an empty
  // string for a missing argument instead of going out of range.
  const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const QString verb = words.value(0);

  auto common = commonStep(words);
  // A value here is the finished reply. An empty optional means that the line is not a shared
  // step, so a verb known to commonStep does not reach the branches below.
  if (const std::optional<QString> said = co_await common) co_return *said;
  if (verb == u"open"_s) {  // open <chatId>: the conversation, at its newest messages
    const QString chatId = words.value(1);
    kit::detach(NavigationService::openChatById(chatId), "chatMoneyAcceptance.open");
    // The opening task is detached, so success is read from the screen: the right chat must be on
    // top and its list must have left "loading". Any other list state ends the wait too.
    auto shown = until([chatId] { return chatScreen() && chatScreen()->chatId() == chatId && chatScreen()->listState() != u"loading"_s; });
    const bool shownDone = co_await shown;
    if (!shownDone) co_return fail(u"the chat did not open"_s);
    co_return ok(chatScreen()->title());
  }
  if (verb == u"say"_s) {  // say <text>
    ChatScreen *screen = chatScreen();
    screen->composerField()->setPlainText(words.value(1));
    auto sending = screen->sendCurrentComposerText();
    co_await sending;
    // The end of the send is not taken as the result. The reply waits until a row with this text
    // is in the list.
    auto row = waitForRow(words.value(1));
    co_return co_await row;
  }
  if (verb == u"poll"_s) {  // poll <question> <option> <option>
    // "poll Lunch? rice beans" asks "Lunch?" with the options rice and beans. The question also
    // serves as the message text, which is how the row is found here and in vote and tally.
    auto sending = chatScreen()->sendPoll(words.value(1), words.mid(2), nullptr);
    co_await sending;
    auto row = waitForRow(words.value(1));
    co_return co_await row;
  }
  if (verb == u"vote"_s) {  // vote <question> <option>: a tap on that answer's tile
    const int row = rowWithText(words.value(1));
    if (row < 0) co_return fail(u"no poll"_s);
    // These parts are used just for the number of tiles. The click takes its rectangle from a
    // second measurement, made after the row has been scrolled into view.
    const MessageBubbleParts parts = partsOf(row);
    // Tiles are in the order of the model's options, so the option's index is also its tile's
    // index: with rice and beans, "beans" gives 1 and the second tile is clicked. An unknown
    // option gives -1 and is refused below.
    const int at = chatScreen()->messageModel()->messageAt(row)->pollOptions.indexOf(words.value(2));
    if (at < 0 || at >= parts.pollTiles.size()) co_return fail(u"no such answer"_s);
    clickInList(row, [at](const MessageBubbleParts &p) { return p.pollTiles.at(at); });
    co_return ok(u"voted"_s);
  }
  if (verb == u"tally"_s) {  // tally <question> <label;label>: until the tiles read so
    const QString question = words.value(1);
    // Labels may hold spaces, so the remaining words are joined again. The tile labels are joined
    // with semicolons and compared as a whole, so their number and order must match too.
    const QString expected = words.mid(2).join(u' ');
    auto shown = until([question, expected] {
      const int row = rowWithText(question);
      return row >= 0 && partsOf(row).pollLabels.join(u';') == expected;
    });
    const bool shownDone = co_await shown;
    // The row is looked up again because the list may have changed during the wait. On failure the
    // reply carries the labels as they read now, which shows how far the tally got.
    const int row = rowWithText(question);
    if (!shownDone) co_return fail(row < 0 ? u"no poll"_s : partsOf(row).pollLabels.join(u';'));
    co_return ok(expected);
  }
  if (verb == u"forward"_s) {  // forward <text> <chat title>
    const int row = rowWithText(words.value(1));
    if (row < 0) co_return fail(u"no message"_s);
    chatScreen()->startForward(*chatScreen()->messageModel()->messageAt(row));
    const QString title = words.mid(2).join(u' ');
    // The sheet can be up before its targets are listed, so the wait is for the title itself and
    // not just for the sheet.
    auto listed = until([title] {
      auto *sheet = onScreen<ForwardMessageSheet>();
      return sheet && sheet->bodyLines().contains(title);
    });
    const bool listedDone = co_await listed;
    if (!listedDone) co_return fail(u"no target "_s + title);
    ForwardMessageSheet *sheet = onScreen<ForwardMessageSheet>();
    sheet->toggleRow(title);
    // Confirming has to wait until the toggled row counts as a target.
    auto chosen = until([] { return onScreen<ForwardMessageSheet>() && !onScreen<ForwardMessageSheet>()->targets().isEmpty(); });
    co_await chosen;
    // Two confirmations are needed: the first moves the sheet on to its review, the second sends.
    // The sheet is looked up afresh before each one, and its leaving the screen is what counts as
    // success.
    auto reviewing = onScreen<ForwardMessageSheet>()->confirm();
    co_await reviewing;
    auto sending = onScreen<ForwardMessageSheet>()->confirm();
    co_await sending;
    auto opened = until([] { return !onScreen<ForwardMessageSheet>(); });
    const bool openedDone = co_await opened;
    if (!openedDone) co_return fail(u"the sheet stayed"_s);
    co_return ok(u"forwarded"_s);
  }
  if (verb == u"sees"_s) {  // sees <text>: in the open chat
    auto row = waitForRow(words.mid(1).join(u' '));
    co_return co_await row;
  }
  if (verb == u"request"_s) {  // request <naira> <pin>: through the payment sheet
    QToolButton *money = chatScreen()->findChild<QToolButton *>(u"payments"_s);
    if (!money) co_return fail(u"no payments button"_s);
    QTest::mouseClick(money, Qt::LeftButton);
    auto shown = until([] { return onScreen<PaymentSheet>() != nullptr; });
    const bool shownDone = co_await shown;
    if (!shownDone) co_return fail(u"no payment sheet"_s);
    onScreen<PaymentSheet>()->amountField()->setText(words.value(1));
    QTest::mouseClick(onScreen<PaymentSheet>()->button(u"Request Money"_s), Qt::LeftButton);
    auto pinning = answerPin(words.value(2));
    const QString pinned = co_await pinning;
    // A failed PIN step is passed on as it is, so the reply names the step that went wrong.
    if (!pinned.startsWith(u"ok"_s)) co_return pinned;
    // The amount goes in as typed with ".00" after it: "request 500 1234" waits for "Payment
    // request: ₦500.00". It must therefore be whole naira, written without separators.
    auto row = waitForRow(u"Payment request: ₦%1.00"_s.arg(words.value(1)));
    co_return co_await row;
  }
  if (verb == u"pay"_s) {  // pay <naira> <pin>: the pay button under that request
    const QString text = u"Payment request: ₦%1.00"_s.arg(words.value(1));
    // The request's row can be there before its pay button, so both are awaited. An empty
    // rectangle means that no button is laid out.
    auto shown = until([text] { const int r = rowWithText(text); return r >= 0 && !partsOf(r).payButton.isEmpty(); });
    const bool shownDone = co_await shown;
    if (!shownDone) co_return fail(u"no pay button"_s);
    const int row = rowWithText(text);
    // The label is read before the click, while the button is known to be there, and becomes the
    // reply once the PIN has been accepted.
    const QString label = partsOf(row).payLabel;
    clickInList(row, [](const MessageBubbleParts &p) { return p.payButton; });
    auto confirming = until([] { return onScreen<PayRequestSheet>() != nullptr; });
    const bool confirmingDone = co_await confirming;
    if (!confirmingDone) co_return fail(u"no confirmation"_s);
    QTest::mouseClick(onScreen<PayRequestSheet>()->mainButton(), Qt::LeftButton);
    auto pinning = answerPin(words.value(2));
    const QString pinned = co_await pinning;
    if (!pinned.startsWith(u"ok"_s)) co_return pinned;
    co_return ok(label);
  }
  if (verb == u"paid"_s) {  // paid <naira>: the request shows paid
    const QString text = u"Payment request: ₦%1.00"_s.arg(words.value(1));
    // Payment arrives as a change to the row that is already listed, so the condition measures the
    // row again on every check.
    auto shown = until([text] { const int r = rowWithText(text); return r >= 0 && partsOf(r).lines.contains(u"Paid"_s); });
    const bool shownDone = co_await shown;
    if (!shownDone) co_return fail(u"not shown paid"_s);
    co_return ok(u"paid"_s);
  }
  if (verb == u"star"_s) {  // star <text>
    const int row = rowWithText(words.value(1));
    if (row < 0) co_return fail(u"no message"_s);
    // Copied, because messageAt returns a pointer into the model, which may change while the
    // starring is awaited.
    const MessageModel m = *chatScreen()->messageModel()->messageAt(row);
    auto starring = chatScreen()->callbacksFor(m).onStar(true);
    co_await starring;
    co_return ok(u"starred"_s);
  }
  if (verb == u"starred"_s) {  // starred: the starred page's previews
    kit::Navigator *nav = kit::Navigator::of(chatScreen());
    kit::detach(nav->push(std::make_unique<kit::PageRoute>([] { return new StarredMessagesScreen; })), "chatMoneyAcceptance.starred");
    // The push is detached and the page's own state is awaited. Just "list" counts, so a page that
    // stays in another state ends in the failure below.
    auto listed = until([] { return onScreen<StarredMessagesScreen>() && onScreen<StarredMessagesScreen>()->state() == u"list"_s; });
    const bool listedDone = co_await listed;
    if (!listedDone) co_return fail(u"no starred list"_s);
    QStringList previews;
    for (StarredMessageTile *t : onScreen<StarredMessagesScreen>()->tiles()) previews << t->preview();
    co_return ok(previews.join(u';'));
  }
  co_return fail(u"unknown command "_s + verb);
}

}  // namespace

int chatMoneyMain() { return servePeer(peerPlatform(), answer); }

}  // namespace chat_money_acceptance
