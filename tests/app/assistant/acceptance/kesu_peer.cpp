/*
 * Plays one person at the app: each command line becomes taps, typing and waits on the real
 * screens, and the reply is one line with fields separated by "|". kesuMain puts fake file dialogs
 * and a fake microphone into the platform and hands the dispatcher to servePeer; the dispatcher
 * offers a line to the common steps first, then picks a coroutine by its verb. The steps share the
 * window, the two fakes and the collected thinking lines through person(). Most steps need the
 * Kesu screen opened by "kesu" first, "open" needs the drawer that "history" leaves open, and
 * "credited" needs the wallet page.
 */
#include "kesu_peer.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "app/assistant/ai_bubble.h"
#include "app/assistant/buy_tokens_sheet.h"
#include "app/assistant/history/kesu_conversation_store.h"
#include "app/assistant/history/kesu_history_sidebar.h"
#include "app/assistant/kesu_composer.h"
#include "app/assistant/kesu_order_card.h"
#include "app/assistant/kesu_usage_bar.h"
#include "app/assistant/talvik_ai_screen.h"
#include "app/assistant/voice/kesu_voice_prompt.h"
#include "app/shell/gates/authenticated_home.h"
#include "app/shell/navigation/talvik_destinations.h"
#include "app/wallet/wallet_home_cards.h"
#include "app/wallet/wallet_screen.h"
#include "kit/media_fakes.h"
#include "kit/platform_fakes.h"
#include "kit/ui/navigator.h"
#include "support/acceptance_steps.h"
#include "support/app_screen.h"
#include "support/payment_pin_answer.h"
#include "support/peer_process.h"

using namespace Qt::StringLiterals;
using namespace talvik::test::acceptance;

namespace kesu_acceptance {

namespace {

// Long enough for a reading job that another cloud has to take up first.
constexpr int readingPatienceMs = 120000;

// What outlives a single step. The platform holds the same two fakes, so a step loads the next
// file choice or recording here before it taps the control that uses it.
struct KesuPerson {
  QWidget *window = nullptr;
  std::shared_ptr<kit::fakes::FakeFileDialogs> files;
  std::shared_ptr<kit::fakes::FakeAudioRecording> microphone;
  // Only read() empties this list. landed() reports it and leaves it as it was, so in a restarted
  // app it holds what came in since the screen was opened.
  QStringList lines;  // the thinking lines seen since the last step that read them
};

// Built on first use. The two fakes are null until kesuMain() sets them, so no step may run before
// that.
KesuPerson &person() {
  static KesuPerson p;
  return p;
}

// Looked up afresh on each call and null when the screen is not showing, which is why the wait
// conditions test it again every time they run.
TalvikAiScreen *kesu() { return onScreen<TalvikAiScreen>(); }

// Answers travel as one line.
QString oneLine(QString text) { return text.replace(u'\n', u' ').replace(u'\r', u' '); }

// The free meters as they read: "input / total left|output / total left".
QString meters() {
  // Each meter's text becomes one field, so two meters add two fields to a reply. ask() compares
  // whole strings to see whether either meter moved.
  TalvikAiScreen *s = kesu();
  QWidget *bar = s ? s->usageBar() : nullptr;
  if (!bar) return u"no meters"_s;
  QStringList texts;
  for (KesuUsageMeter *m : bar->findChildren<KesuUsageMeter *>()) texts << m->countText();
  return texts.join(u'|');
}

// Empty when the screen, the bar or the label is missing. buy() relies on that and waits for it to
// become non-empty.
QString purchasedLine() {
  TalvikAiScreen *s = kesu();
  QWidget *bar = s ? s->usageBar() : nullptr;
  auto *label = bar ? bar->findChild<QLabel *>(u"purchasedLeft"_s) : nullptr;
  return label ? label->text() : QString();
}

// Searches from the newest bubble back past the person's own messages; null when there is no
// answer yet. Exporting and paying act on this bubble too, so they concern the chat that is open.
AiBubble *lastAnswer() {
  TalvikAiScreen *s = kesu();
  if (!s) return nullptr;
  const QList<AiBubble *> all = s->bubbles();
  // The index is signed, so an empty list starts at -1 and the loop does not run.
  for (qsizetype i = all.size() - 1; i >= 0; --i)
    if (!all[i]->message().fromUser) return all[i];
  return nullptr;
}

// The home's Kesu button opens the screen; done once the allowance shows.
kit::Task<QString> openKesu() {
  // With the screen already open there is nothing to tap on the home, and the step goes straight
  // to waiting for the allowance.
  if (!kesu()) {
    auto found = until([] { return named<QToolButton>(person().window, u"kesuButton"_s) != nullptr; });
    if (!co_await found) co_return fail(u"no Kesu button on the home"_s);
    auto tapping = tapNamed<QToolButton>(person().window, u"kesuButton"_s);
    if (!co_await tapping) co_return fail(u"cannot tap the Kesu button"_s);
  }
  auto shown = until([] { return kesu() && kesu()->usage().has_value() && kesu()->usageBar(); });
  if (!co_await shown) co_return fail(u"no Kesu screen with its allowance"_s);
  TalvikAiScreen *s = kesu();
  // The screen is the connection's context, so the connection ends with it, while the lines go to
  // person() and stay. Only immediate repeats are dropped: "a, a, b, a" is kept as "a, b, a".
  QObject::connect(s, &TalvikAiScreen::thinkingChanged, s, [](const QString &line) {
    QStringList &lines = person().lines;
    if (!line.isEmpty() && (lines.isEmpty() || lines.last() != line)) lines << line;
  });
  // A status set before the connection was made would not be signalled again. This picks up the
  // line of a job already running when the app is reopened.
  if (s->thinkingStatus()) person().lines << *s->thinkingStatus();
  co_return ok(s->conversationId() + u'|' + meters());
}

// Types with key events into the focused field, adding to any text already there. True means only
// that the send button was tapped; each caller waits for its own outcome.
kit::Task<bool> typeAndSend(QString text) {
  TalvikAiScreen *s = kesu();
  if (!s) co_return false;
  QPlainTextEdit *field = s->composer()->promptField();
  field->setFocus();
  QTest::keyClicks(field, text);
  auto tapping = tap(s->composer()->sendButton());
  co_return co_await tapping;
}

// ask <text>: typed and sent; "ok <usage line>|<meters before>|<meters after>|<answer>".
kit::Task<QString> ask(QString text) {
  TalvikAiScreen *s = kesu();
  if (!s) co_return fail(u"Kesu is not open"_s);
  // The meters and the message count are taken before sending, as the base that the waits below
  // compare with.
  const QString before = meters();
  const qsizetype count = s->messages().size();
  auto sending = typeAndSend(text);
  if (!co_await sending) co_return fail(u"cannot send"_s);
  // One question and one answer make two more messages: from 1 message the wait ends at 3 or more.
  // sending() must be over as well, so that the count alone does not end the wait.
  auto answered = until([count] { return kesu() && !kesu()->sending() && kesu()->messages().size() >= count + 2; }, 60000);
  if (!co_await answered) co_return fail(u"no answer"_s);
  // The result of this wait is not checked. Meters that stay put for five seconds are no failure
  // here; the reply then carries equal readings and the caller judges them.
  auto moved = until([before] { return meters() != before; }, 5000);
  co_await moved;
  // A bubble added to the list shows from the next turn of the event loop.
  auto bubbleShown = until([] { return lastAnswer() && lastAnswer()->isVisible(); }, 5000);
  co_await bubbleShown;
  AiBubble *answer = lastAnswer();
  if (!answer) co_return fail(u"no answer bubble"_s);
  // The placeholder keeps the field in its position when the answer has no visible usage line.
  const QString usage = answer->usageLine() && answer->usageLine()->isVisible() ? answer->usageLine()->text() : u"no usage line"_s;
  // With two meters the fields are 0 for the usage line, 1 and 2 for input and output before, 3
  // and 4 for the same after, and 5 for the answer. The answer goes last because its own text may
  // contain "|".
  co_return ok(usage + u'|' + before + u'|' + meters() + u'|' + oneLine(answer->message().text));
}

// newchat: the app bar's new chat; "ok <id>".
kit::Task<QString> newChat() {
  TalvikAiScreen *s = kesu();
  auto *button = named<QToolButton>(s, u"kesuNewChat"_s);
  const QString was = s ? s->conversationId() : QString();
  auto tapping = tap(button);
  if (!co_await tapping) co_return fail(u"no new chat button"_s);
  // The id has to change, so a chat that was already short does not pass for the new one.
  auto fresh = until([was] { return kesu() && kesu()->conversationId() != was && kesu()->messages().size() <= 1; });
  if (!co_await fresh) co_return fail(u"no new chat"_s);
  co_return ok(kesu()->conversationId());
}

// read <prompt>|<file>|<file>...: attached from the file picker and sent; answers once the job says it
// is reading, "ok <conversation id>|<lines so far>".
kit::Task<QString> read(QStringList args) {
  TalvikAiScreen *s = kesu();
  if (!s) co_return fail(u"Kesu is not open"_s);
  // Takes the prompt off the front, leaving only paths: five parts become a prompt and four files.
  // The size is read after this, so it counts files alone. Splitting a string yields at least one
  // part, so there is one to take.
  const QString prompt = args.takeFirst();
  // Must be set before the attach button is tapped, since the fake picker answers from it.
  person().files->nextOpen = args;
  auto attaching = tap(s->composer()->attachAction());
  if (!co_await attaching) co_return fail(u"no attach button"_s);
  const qsizetype wanted = args.size();
  auto attached = until([wanted] { return kesu() && kesu()->composer()->chips().size() == wanted; });
  if (!co_await attached) co_return fail(u"the files were not attached"_s);
  // Noted before sending, because the reply names the chat that asked and landed() is later given
  // this id.
  const QString asking = s->conversationId();
  // Without this, a line left from an earlier job could satisfy the wait for "Kesu is reading" at
  // once.
  person().lines.clear();
  auto sending = typeAndSend(prompt);
  if (!co_await sending) co_return fail(u"cannot send"_s);
  // Looks through all the lines and not just the last, since the status may have moved on between
  // two checks. The step then answers without waiting for the job's result, which lets the caller
  // close the app while the job is under way.
  auto reading = until([] {
    for (const QString &l : person().lines)
      if (l.startsWith(u"Kesu is reading"_s)) return true;
    return false;
  }, 60000);
  if (!co_await reading) co_return fail(u"the job never said it was reading: "_s + person().lines.join(u" / "_s));
  co_return ok(asking + u'|' + person().lines.join(u" / "_s));
}

// landed <conversation id>: the reading answer in that conversation; "ok <open id>|<lines>|<answer>".
kit::Task<QString> landed(QString asking) {
  // Reads the conversation by its id and not the bubbles on screen, so the answer is found even
  // while another chat is open. There is no value while the screen is absent, the messages are
  // unavailable or empty, or the last one is still the person's.
  const auto answerIn = [asking]() -> std::optional<AiMessage> {
    TalvikAiScreen *s = kesu();
    if (!s) return std::nullopt;
    const std::optional<QList<AiMessage>> messages = s->conversations().messagesOf(asking);
    if (!messages || messages->isEmpty() || messages->last().fromUser) return std::nullopt;
    return messages->last();
  };
  // answerIn() comes first for a reason: it has a value only when the screen exists, so kesu() can
  // then be dereferenced.
  auto arrived = until([answerIn] { return answerIn().has_value() && !kesu()->sending(); }, readingPatienceMs);
  if (!co_await arrived) co_return fail(u"no answer in "_s + asking + u": "_s + person().lines.join(u" / "_s));
  const AiMessage answer = *answerIn();
  // A failed job also leaves a last message that is not the person's, so it ends the wait and is
  // told apart here.
  if (answer.failed) co_return fail(u"the job failed: "_s + oneLine(answer.text));
  // The first field is the chat open now, not the one that asked. The caller can see from it that
  // the arriving answer did not switch the screen.
  co_return ok(kesu()->conversationId() + u'|' + person().lines.join(u" / "_s) + u'|' + oneLine(answer.text));
}

// export <pdf|word|slides> <path>: the last answer's export menu; "ok <snack>".
kit::Task<QString> exportLast(QString kind, QString path) {
  AiBubble *answer = lastAnswer();
  if (!answer || !answer->exportMenu()) co_return fail(u"no answer to export"_s);
  QAction *entry = nullptr;
  // Matched by the action's data and not its visible label, so the words in the menu may change
  // freely.
  for (QAction *a : answer->exportMenu()->actions())
    if (a->data().toString() == kind) entry = a;
  if (!entry || !entry->isVisible()) co_return fail(u"no export entry "_s + kind);
  person().files->nextSave = path;
  // The bubble may be destroyed while the coroutine is suspended. The guarded pointer then turns
  // null, the condition stays false and the step ends in a fail.
  QPointer<AiBubble> bubble(answer);
  entry->trigger();
  auto done = until([bubble] { return bubble && !bubble->busy() && !snacks().isEmpty(); }, 60000);
  if (!co_await done) co_return fail(u"the export did not end: "_s + snacks());
  co_return ok(snacks());
}

// set-pin <pin>: the first payment PIN, through the PIN gate.
kit::Task<QString> setPin(QString pin) {
  auto setting = setFirstPin(person().window, pin);
  co_return co_await setting;
}

// buy <tokens> <pin>: the usage bar's "Buy tokens", a custom amount, the charge (tapped twice) with
// the PIN.
kit::Task<QString> buy(QString tokens, QString pin) {
  TalvikAiScreen *s = kesu();
  auto *open = s && s->usageBar() ? s->usageBar()->findChild<QPushButton *>(u"buyTokens"_s) : nullptr;
  auto opening = tap(open);
  if (!co_await opening) co_return fail(u"no Buy tokens button"_s);
  auto sheetShown = until([] { return onScreen<BuyTokensSheet>() != nullptr; });
  if (!co_await sheetShown) co_return fail(u"no buy sheet"_s);
  BuyTokensSheet *sheet = onScreen<BuyTokensSheet>();
  auto *custom = sheet->findChild<QLineEdit *>(u"customAmount"_s);
  custom->setFocus();
  // Typing then replaces any amount already in the field.
  custom->selectAll();
  QTest::keyClicks(custom, tokens);
  auto *charge = sheet->findChild<QPushButton *>(u"chargeButton"_s);
  // Read after the amount is typed, so it shows that amount's price, and before the tap, since the
  // sheet is gone once the purchase succeeds.
  const QString label = charge->text();
  auto charging = tap(charge);
  if (!co_await charging) co_return fail(u"cannot charge"_s);
  // An impatient second tap, before the PIN shows.
  QTest::mouseClick(charge, Qt::LeftButton);
  auto pinned = answerPin(pin);
  const QString pinAnswer = co_await pinned;
  if (!pinAnswer.startsWith(u"ok"_s)) co_return pinAnswer;
  // The condition never holds, so this is a plain pause of 1.5 seconds that keeps the event loop
  // turning. It gives a second PIN dialog, caused by the second tap, time to appear before the
  // check below.
  auto settled = until([] { return false; }, 1500);
  co_await settled;
  if (onScreen<PaymentPinDialog>()) co_return fail(u"a second PIN dialog"_s);
  // Success needs all three: the sheet closed, the snack about the added tokens, and the purchased
  // line on the usage bar, which the reply reads next.
  auto added = until([] { return onScreen<BuyTokensSheet>() == nullptr && snacks().contains(u"Added "_s) && !purchasedLine().isEmpty(); });
  if (!co_await added) co_return fail(u"no purchase: "_s + snacks());
  co_return ok(label + u'|' + snacks() + u'|' + purchasedLine());
}

// pay <prompt>|<pin>: asked for an order, its card paid with the PIN, the receipt closed; "ok <card>".
kit::Task<QString> pay(QString prompt, QString pin) {
  // Goes through ask(), so the order card is looked for only after the answer's bubble has had
  // time to show. A failed ask is passed on unchanged.
  auto asking = ask(prompt);
  const QString asked = co_await asking;
  if (!asked.startsWith(u"ok"_s)) co_return asked;
  AiBubble *answer = lastAnswer();
  QPointer<KesuOrderCard> card = answer ? answer->findChild<KesuOrderCard *>() : nullptr;
  if (!card) co_return fail(u"no order card: "_s + oneLine(answer ? answer->message().text : QString()));
  // Kept before paying, because the button's text changes afterwards and is read again for the
  // last field. Two loaves at 150000 kobo give "2 x Bread|Pay ₦ 3,000.00 with Talvik Wallet",
  // followed by "Paid".
  const QString lines = card->lineTexts().join(u", "_s) + u'|' + card->payButton()->text();
  auto tapping = tap(card->payButton());
  if (!co_await tapping) co_return fail(u"cannot tap pay"_s);
  auto pinned = answerPin(pin);
  const QString pinAnswer = co_await pinned;
  if (!pinAnswer.startsWith(u"ok"_s)) co_return pinAnswer;
  auto paid = until([card] { return card && card->paid(); });
  if (!co_await paid) co_return fail(u"not paid: "_s + snacks());
  auto receipt = until([] { return person().window->findChild<QWidget *>(u"WalletPaymentReceiptScreen"_s) != nullptr; });
  // A receipt that does not appear is not a failure. When it does, it is popped to uncover Kesu,
  // which the next wait requires.
  if (co_await receipt)
    if (kit::Navigator *nav = kit::Navigator::of(person().window->findChild<QWidget *>(u"WalletPaymentReceiptScreen"_s))) nav->pop();
  auto back = until([card] { return kesu() && card && !card->busy(); });
  if (!co_await back) co_return fail(u"not back at Kesu"_s);
  co_return ok(lines + u'|' + card->payButton()->text());
}

// say <words>: espeak-ng speaks them into the microphone; the voice button is pressed, then pressed
// again; "ok <sent text>|<answer>".
kit::Task<QString> say(QString words) {
  QProcess espeak;
  espeak.start(u"espeak-ng"_s, {u"--stdout"_s, words});
  // Blocks until the speech is complete, so the whole recording is in the fake microphone before
  // the voice button is pressed.
  if (!espeak.waitForFinished(30000) || espeak.exitCode() != 0) co_return fail(u"espeak-ng did not speak"_s);
  person().microphone->script.bytes = espeak.readAllStandardOutput();
  TalvikAiScreen *s = kesu();
  auto *control = s ? s->findChild<KesuVoicePromptControl *>() : nullptr;
  if (!control) co_return fail(u"no voice button"_s);
  const qsizetype count = s->messages().size();
  auto pressing = tap(control->button());
  if (!co_await pressing) co_return fail(u"cannot press the voice button"_s);
  // The same button starts and stops. Waiting until recording has really begun makes the second
  // press a stop.
  auto listening = until([] { return kesu() && kesu()->voicePrompt().recording(); });
  if (!co_await listening) co_return fail(u"not listening"_s);
  auto stopping = tap(control->button());
  if (!co_await stopping) co_return fail(u"cannot stop recording"_s);
  // Between the end of transcribing and the start of sending both flags may be false. The message
  // count keeps that moment from passing as the end.
  auto answered = until([count] {
    return kesu() && !kesu()->voicePrompt().transcribing() && !kesu()->sending() && kesu()->messages().size() >= count + 2;
  }, 90000);
  if (!co_await answered) co_return fail(u"nothing sent: "_s + snacks());
  const QList<AiMessage> &all = kesu()->messages();
  // The last two messages are the spoken words and their answer: of 5 messages, indexes 3 and 4.
  // The wait above ensures that at least two exist.
  co_return ok(oneLine(all[all.size() - 2].text) + u'|' + oneLine(all.last().text));
}

// The conversations the drawer lists, in its order.
QList<AiConversation> listedIn(KesuHistorySidebar *side) {
  // A missing drawer or a model of another type gives an empty list, so callers can use this
  // directly as a wait condition.
  auto *model = side ? qobject_cast<KesuHistoryModel *>(side->list()->model()) : nullptr;
  return model ? model->conversations() : QList<AiConversation>{};
}

// history: the chat history drawer's titles; "ok <title>|<title>...".
kit::Task<QString> history() {
  TalvikAiScreen *s = kesu();
  if (!s) co_return fail(u"Kesu is not open"_s);
  // The button is tapped only when the drawer is not already showing.
  if (!onScreen<KesuHistorySidebar>()) {
    auto opening = tap(s->historyButton());
    if (!co_await opening) co_return fail(u"no history button"_s);
  }
  // An empty list counts as not loaded yet, so a person without any conversations gets a fail once
  // the wait runs out.
  auto listed = until([] { return !listedIn(onScreen<KesuHistorySidebar>()).isEmpty(); });
  if (!co_await listed) co_return fail(u"no conversations listed"_s);
  QStringList titles;
  for (const AiConversation &c : listedIn(onScreen<KesuHistorySidebar>())) titles << c.title;
  co_return ok(titles.join(u'|'));
}

// open <title>: the row of the history drawer whose title starts so; "ok <id>|<message>|<message>...".
kit::Task<QString> openConversation(QString title) {
  KesuHistorySidebar *side = onScreen<KesuHistorySidebar>();
  if (!side) co_return fail(u"the history is not open"_s);
  // A copy, so the row found and the titles reported come from the same state of the list.
  const QList<AiConversation> listed = listedIn(side);
  int row = -1;
  // The search does not stop at the first match: when several titles start with the text, the last
  // one listed is opened.
  for (int i = 0; i < listed.size(); ++i)
    if (listed[i].title.startsWith(title)) row = i;
  if (row < 0) {
    QStringList titles;
    for (const AiConversation &c : listed) titles << c.title;
    co_return fail(u"no conversation "_s + title + u" among "_s + titles.join(u" / "_s));
  }
  // The id is taken before the click and identifies the chat in the wait, whatever happens to the
  // row numbers afterwards.
  const QString id = listed[row].id;
  // Brings the row into view first, because its rectangle is used next to place a click in the
  // viewport, where an item view receives its mouse events.
  side->list()->scrollTo(side->list()->model()->index(row, 0));
  QTest::mouseClick(side->list()->viewport(), Qt::LeftButton, {}, side->rowRect(row).center() - QPoint(40, 0));
  auto opened = until([id] { return kesu() && kesu()->conversationId() == id && !onScreen<KesuHistorySidebar>() && !kesu()->bubbles().isEmpty(); });
  if (!co_await opened) co_return fail(u"the conversation did not open"_s);
  QStringList texts{id};
  for (AiBubble *b : kesu()->bubbles()) texts << oneLine(b->message().text);
  co_return ok(texts.join(u'|'));
}

WalletScreen *walletScreen() { return onScreen<WalletScreen>(); }

// wallet: the wallet page from the home, with the amounts shown.
kit::Task<QString> openWallet() {
  AuthenticatedHome *home = onScreen<AuthenticatedHome>();
  if (!home) co_return fail(u"no home"_s);
  // The navigation runs on its own and its result is not awaited; the wait for the balance decides
  // whether the page opened.
  kit::detach(openDestination(home, u"/wallet"_s), "kesuAcceptance.openWallet");
  auto shown = until([] { return walletScreen() && walletScreen()->balanceCard()->balanceText().contains(u"₦"_s); });
  if (!co_await shown) co_return fail(u"the wallet did not show"_s);
  auto *toggle = walletScreen()->balanceCard()->findChild<QPushButton *>(u"balanceToggle"_s);
  // Clicked only while it offers to show the balance, since the same toggle would otherwise hide
  // an amount already visible.
  if (toggle && toggle->accessibleName() == u"Show balance"_s) QTest::mouseClick(toggle, Qt::LeftButton);
  auto unmasked = until([] { return !walletScreen()->balanceCard()->balanceText().contains(u"•"_s); });
  if (!co_await unmasked) co_return fail(u"the balance stays hidden"_s);
  co_return ok(walletScreen()->balanceCard()->balanceText());
}

// credited <text>: the wallet's live ledger comes to list a row with that text; "ok <row>|<balance>".
kit::Task<QString> credited(QString text) {
  // Searches the rows shown at the moment of the call, so each check of the wait sees ledger
  // changes. An empty string stands for no match or no wallet page.
  const auto row = [text]() -> QString {
    WalletScreen *w = walletScreen();
    if (!w) return {};
    for (const QString &r : w->ledgerCard()->rowTexts())
      if (r.contains(text)) return r;
    return {};
  };
  auto listed = until([row] { return !row().isEmpty(); });
  if (!co_await listed) co_return fail(u"no ledger row with "_s + text + u": "_s + (walletScreen() ? walletScreen()->ledgerCard()->rowTexts().join(u" / "_s) : QString()));
  co_return ok(oneLine(row()) + u'|' + walletScreen()->balanceCard()->balanceText());
}

kit::Task<QString> answer(QString line) {
  // Before every step a window taller than the screen is cut to the screen's height; its width is
  // kept.
  if (QWidget *w = person().window; w && w->screen() && w->height() > w->screen()->geometry().height())
    w->resize(w->width(), w->screen()->geometry().height());
  // "buy 10000|2580" gives the verb "buy", the rest "10000|2580" and two arguments. Steps that
  // take free text, such as ask and say, get the unsplit rest, so a "|" in it survives.
  const QString verb = line.section(u' ', 0, 0);
  const QString rest = line.section(u' ', 1);
  const QStringList args = rest.split(u'|');
  auto common = commonStep(line.split(u' '));
  // A common step that recognises the line settles it, so a verb below with the same name would
  // never be reached.
  if (const std::optional<QString> said = co_await common) co_return *said;
  if (verb == u"kesu"_s) {
    auto step = openKesu();
    co_return co_await step;
  }
  if (verb == u"ask"_s) {
    auto step = ask(rest);
    co_return co_await step;
  }
  if (verb == u"newchat"_s) {
    auto step = newChat();
    co_return co_await step;
  }
  if (verb == u"read"_s) {
    auto step = read(args);
    co_return co_await step;
  }
  if (verb == u"landed"_s) {
    auto step = landed(rest);
    co_return co_await step;
  }
  if (verb == u"export"_s) {
    // value() gives an empty string for a missing argument where indexing would be out of range,
    // so a short command reaches the step and fails there.
    auto step = exportLast(args.value(0), args.value(1));
    co_return co_await step;
  }
  if (verb == u"set-pin"_s) {
    auto step = setPin(rest);
    co_return co_await step;
  }
  if (verb == u"buy"_s) {
    auto step = buy(args.value(0), args.value(1));
    co_return co_await step;
  }
  if (verb == u"pay"_s) {
    auto step = pay(args.value(0), args.value(1));
    co_return co_await step;
  }
  if (verb == u"say"_s) {
    auto step = say(rest);
    co_return co_await step;
  }
  if (verb == u"history"_s) {
    auto step = history();
    co_return co_await step;
  }
  if (verb == u"open"_s) {
    auto step = openConversation(rest);
    co_return co_await step;
  }
  if (verb == u"wallet"_s) {
    auto step = openWallet();
    co_return co_await step;
  }
  if (verb == u"credited"_s) {
    auto step = credited(rest);
    co_return co_await step;
  }
  co_return fail(u"unknown step "_s + verb);
}

}  // namespace

// The fakes go into the platform before servePeer() receives it, and person() keeps its own share
// of each so the steps can load them. The window is passed by address because no step here sets
// it.
int kesuMain() {
  KesuPerson &p = person();
  kit::Platform platform = peerPlatform();
  p.files = std::make_shared<kit::fakes::FakeFileDialogs>();
  platform.fileDialogs = p.files;
  // No microphone here: the recorder writes what espeak-ng spoke.
  p.microphone = std::make_shared<kit::fakes::FakeAudioRecording>();
  platform.audioRecording = p.microphone;
  return servePeer(platform, answer, &p.window);
}

}  // namespace kesu_acceptance
