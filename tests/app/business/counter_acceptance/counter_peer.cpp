/*
 * Works a real counter screen from one-line text commands, as one peer process of an acceptance
 * test. Each line reaches counterAnswer, which offers it to the common steps, the wallet steps and
 * the messenger's verbs before counterStep handles it as a counter command. A counter step brings
 * the counter to the top, acts on its widgets or methods, waits with until for the screen to show
 * the outcome, and answers ok or fail with a short text. The "counter" command has to come first,
 * because the other counter verbs need an open CounterScreen. Steps that sell end on an empty cart
 * view, ready for the next command.
 */
#include "counter_peer.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

#include <algorithm>

#include "../../chat/acceptance/messenger_peer.h"
#include "../wallet_acceptance/bizwallet_peer.h"
#include "app/business/counter/counter_item_picker.h"
#include "app/business/counter/counter_screen.h"
#include "app/common/app_cloud.h"
#include "app/shell/gates/authenticated_home.h"
#include "kit/ui/navigator.h"
#include "support/acceptance_steps.h"
#include "support/peer_process.h"

using namespace Qt::StringLiterals;
using namespace talvik::test::acceptance;

namespace counter_acceptance {

namespace {

// Null while no counter is on screen, so the conditions given to until test it before use.
CounterScreen *counter() { return onScreen<CounterScreen>(); }

// The words after the verb, split at "|".
QStringList counterArgs(const QString &line) { return line.section(u' ', 1).split(u'|'); }

// Fills the fields of the dialog whose button `action` shows, in order, and presses it.
kit::Task<bool> counterAnswers(QStringList values, QString action) {
  // The parameters and this capture are copies, because the coroutine is suspended here and runs
  // on after the caller's temporaries are gone.
  auto shown = until([action] { return buttonOnScreen(action) != nullptr; });
  const bool shownDone = co_await shown;
  if (!shownDone) co_return false;
  QPushButton *act = buttonOnScreen(action);
  // Fields are taken from the button's own parent, in child order. Values beyond the last field
  // are ignored, fields beyond the last value keep their text, and an empty list just presses the
  // button.
  const QList<QLineEdit *> fields = act->parentWidget()->findChildren<QLineEdit *>();
  for (int i = 0; i < values.size() && i < fields.size(); ++i) fields[i]->setText(values[i]);
  QTest::mouseClick(act, Qt::LeftButton);
  co_return true;
}

// Closes what shows over the counter (sheets, a chat it opened) until the counter is on top again.
void backToCounter() {
  // Searched for in the whole app window, as the counter may be covered at this point.
  CounterScreen *screen = peerAppWindow() ? peerAppWindow()->findChild<CounterScreen *>() : nullptr;
  if (!screen) return;
  // A route holds the counter when its widget is the screen itself or one that contains it.
  const auto holdsCounter = [screen](kit::Route *r) {
    return r->widget() && (r->widget() == screen || r->widget()->isAncestorOf(screen));
  };
  // Sheets and pages may lie on the root navigator or on the one around the counter, so both are
  // gone through. If they are the same, the second pass finds the counter already on top.
  for (kit::Navigator *nav : {kit::Navigator::root(), kit::Navigator::of(screen)}) {
    if (!nav) continue;
    const QList<kit::Route *> routes = nav->routes();
    // Asked first, since popUntil would have no route to stop at in a navigator that does not hold
    // the counter.
    if (std::any_of(routes.cbegin(), routes.cend(), holdsCounter)) nav->popUntil(holdsCounter);
  }
}

// "New sale" under a paid or booked sale: the cart again.
kit::Task<bool> counterNewSale() {
  auto shown = until([] { return buttonOnScreen(u"New sale"_s) != nullptr; });
  const bool shownDone = co_await shown;
  if (!shownDone) co_return false;
  QTest::mouseClick(buttonOnScreen(u"New sale"_s), Qt::LeftButton);
  // The click alone is not enough: the next command relies on the cart view being back.
  auto cart = until([] { return counter() && counter()->viewKey() == u"cart"_s; });
  co_return co_await cart;
}

// Carries out one counter command. words gives the verb and simple arguments; line is kept whole
// because business, product and customer names may contain spaces.
kit::Task<QString> counterStep(QStringList words, QString line) {
  const QString verb = words.value(0);
  if (verb == u"counter"_s) {  // counter <business name>: the counter of one's own business
    const QString me = AppCloud::currentUid();
    const QString name = line.section(u' ', 1);
    AuthenticatedHome *home = onScreen<AuthenticatedHome>();
    kit::Navigator *nav = home ? kit::Navigator::of(home) : nullptr;
    if (!nav) co_return fail(u"no home"_s);
    // Not awaited, as the page stays open after this step. The step is ready when the picker shows
    // its first products.
    kit::detach(nav->push(std::make_unique<kit::PageRoute>([me, name] { return new CounterScreen(me, name, true); })),
                "counterPeer.open");
    auto ready = until([] { return counter() && !counter()->picker()->shownItems().isEmpty(); });
    const bool readyDone = co_await ready;
    if (!readyDone) co_return fail(u"no products at the counter"_s);
    co_return ok(counter()->state().title());
  }
  // The command before may have left the book, a dialog or a chat open over the counter.
  backToCounter();
  auto onTop = until([] { return counter() != nullptr; });
  const bool onTopDone = co_await onTop;
  CounterScreen *screen = counter();
  if (!onTopDone || !screen) co_return fail(u"no counter"_s);
  if (verb == u"pick"_s) {  // pick <product name>: its tile
    const QString name = line.section(u' ', 1);
    const QList<ProductItem> items = screen->picker()->shownItems();
    // Relies on the grid's rows being in the order of shownItems. Of two products with one name
    // the first is picked.
    for (int i = 0; i < items.size(); ++i)
      if (items[i].name == name) {
        QListView *grid = screen->picker()->grid();
        // Sends the grid's signal instead of a mouse click, so the tile need not be scrolled into
        // view.
        emit grid->clicked(grid->model()->index(i, 0));
        // The total is read straight after the signal, so the cart has to be updated within it.
        co_return ok(u"cart "_s + CounterCart::naira(screen->cart().totalKobo()));
      }
    co_return fail(u"no tile "_s + name);
  }
  if (verb == u"charge"_s) {  // by transfer: the one-time account and the amount it waits for
    auto tapped = tap(screen->chargeButton());
    const bool tappedDone = co_await tapped;
    if (!tappedDone) co_return fail(u"cannot tap Charge"_s);
    // The waiting view alone does not do: the answer needs the account number, so both are waited
    // for.
    auto waiting = until([] { return counter() && counter()->viewKey().startsWith(u"wait-"_s) && counter()->state().sale &&
                                     !counter()->state().sale->accountNumber.isEmpty(); });
    const bool waitingDone = co_await waiting;
    if (!waitingDone) co_return fail(u"no account; "_s + snacks());
    // A reference into the state, used up before any further co_await could let the sale be
    // replaced.
    const CounterSale &sale = *counter()->state().sale;
    co_return ok(sale.accountNumber + u' ' + CounterCart::naira(sale.payableKobo));
  }
  if (verb == u"business-account"_s) {  // the business account card beside a waiting sale: "<number>|<head>"
    auto shown = until([] {
      QWidget *card = counter() ? counter()->findChild<QWidget *>(u"counterStaticAccount"_s) : nullptr;
      return card && card->isVisible();
    });
    const bool shownDone = co_await shown;
    if (!shownDone) co_return fail(u"no business account beside the sale"_s);
    // The card's labels are told apart by their text: ten digits once spaces are removed make the
    // number, so "012 345 6789" gives "0123456789", and a label starting with "Business account"
    // is the head. A part that is not found stays empty in the answer.
    const QList<QLabel *> labels = counter()->findChild<QWidget *>(u"counterStaticAccount"_s)->findChildren<QLabel *>();
    QString number, head;
    static const QRegularExpression tenDigits(u"^\\d{10}$"_s);
    for (QLabel *l : labels) {
      const QString packed = QString(l->text()).remove(u' ');
      if (tenDigits.match(packed).hasMatch() && number.isEmpty()) number = packed;
      if (l->text().startsWith(u"Business account"_s)) head = l->text();
    }
    co_return ok(number + u'|' + head);
  }
  if (verb == u"kept"_s) {  // the followed sale shows Paid: its line on what Talvik kept
    auto paid = until([] { return counter() && counter()->viewKey().startsWith(u"paid-"_s) && counter()->shownTexts().contains(u"Paid"_s); });
    const bool paidDone = co_await paid;
    if (!paidDone) co_return fail(u"shows "_s + (counter() ? counter()->viewKey() : u"nothing"_s));
    QLabel *fee = counter()->findChild<QLabel *>(u"counterMerchantFee"_s);
    // A missing fee label is no failure here; the words tell the caller, who decides.
    co_return ok(fee ? fee->text() : u"no fee line"_s);
  }
  if (verb == u"paid"_s) {  // the followed sale turns Paid: how long after the server's credit it showed
    auto paid = until([] { return counter() && counter()->viewKey().startsWith(u"paid-"_s) && counter()->shownTexts().contains(u"Paid"_s); });
    const bool paidDone = co_await paid;
    // Taken before anything else is done, so the later clicks do not count towards the delay.
    const qint64 seenMs = QDateTime::currentMSecsSinceEpoch();
    if (!paidDone) co_return fail(u"shows "_s + (counter() ? counter()->viewKey() : u"nothing"_s));
    // Copied now, because counterNewSale below leaves this sale.
    const std::optional<QDateTime> paidAt = counter()->state().sale->paidAt;
    if (!paidAt) co_return fail(u"paid without a time"_s);
    // This process's clock less the sale's paidAt, so the two clocks have to agree. Paid at
    // 10:00:00.000 and seen at 10:00:01.250 answers "paid 1250".
    const qint64 afterMs = seenMs - paidAt->toMSecsSinceEpoch();
    auto again = counterNewSale();
    const bool againDone = co_await again;
    if (!againDone) co_return fail(u"no new sale"_s);
    co_return ok(u"paid "_s + QString::number(afterMs));
  }
  if (verb == u"cash"_s) {  // cash [<naira>]: the cart (and a typed amount) paid in cash; how many sales wait to be sent
    // words includes the verb, so more than one means that an amount was given.
    if (words.size() > 1) {
      // The call asks through a dialog that the next line answers; awaiting it here would leave
      // nobody to fill the dialog in.
      kit::detach(screen->addTyped(), "counterPeer.typed");
      auto typed = counterAnswers({words.value(1)}, u"Add"_s);
      const bool typedDone = co_await typed;
      if (!typedDone) co_return fail(u"the amount did not go in"_s);
    }
    auto inCart = until([] { return counter() && !counter()->cart().isEmpty(); });
    const bool inCartDone = co_await inCart;
    if (!inCartDone) co_return fail(u"nothing in the cart"_s);
    kit::detach(screen->recordCash(), "counterPeer.cash");
    // No fields to fill, only the button to press.
    auto confirm = counterAnswers({}, u"Paid in cash"_s);
    const bool confirmDone = co_await confirm;
    if (!confirmDone) co_return fail(u"no cash confirmation"_s);
    // The server may take a while to fail: the time-out of a call whose server is away.
    auto recorded = until([] { return counter() && counter()->viewKey().startsWith(u"paid-"_s); }, answerPatienceMs - 5000);
    const bool recordedDone = co_await recorded;
    if (!recordedDone) co_return fail(u"not recorded; "_s + snacks());
    // The view key tells where the sale went: "paid-local_..." is a sale kept in the queue, any
    // other "paid-..." one the server took. Read before the new sale changes the key.
    const QString kept = counter()->viewKey().startsWith(u"paid-local_"_s) ? u"kept"_s : u"sent"_s;
    auto again = counterNewSale();
    const bool againDone = co_await again;
    if (!againDone) co_return fail(u"no new sale"_s);
    co_return ok(kept + u' ' + QString::number(counter()->state().queued));
  }
  if (verb == u"waiting"_s) {  // the queue empties on its own: what the banner said last
    // An empty queue is not enough while a sending is still running, as the closing message comes
    // with its end.
    auto sent = until([] { return counter() && counter()->state().queued == 0 && !counter()->state().flushing; }, answerPatienceMs - 5000);
    const bool sentDone = co_await sent;
    if (!sentDone) co_return fail(QString::number(counter()->state().queued) + u" still waiting"_s);
    // The message may come a little after the queue empties. The outcome of this wait is ignored:
    // the step succeeds anyway and answers with whatever the snack bar said.
    auto said = until([] { return snacks().contains(u"sent."_s); }, 5000);
    co_await said;
    co_return ok(u"none "_s + snacks());
  }
  if (verb == u"book"_s) {  // book <customer>|<phone>: the cart on credit; the booked sale's id
    kit::detach(screen->bookCredit(), "counterPeer.book");
    // "book Bisi|123" puts "Bisi" in the first field and "123" in the second.
    auto booking = counterAnswers(counterArgs(line), u"Book"_s);
    const bool bookingDone = co_await booking;
    if (!bookingDone) co_return fail(u"no booking dialog"_s);
    auto booked = until([] { return counter() && counter()->viewKey().startsWith(u"booked-"_s); });
    const bool bookedDone = co_await booked;
    if (!bookedDone) co_return fail(u"not booked; "_s + snacks());
    // Copied while the booked sale is still the current one; the settle and remind commands take
    // this id.
    const QString saleId = counter()->state().sale->saleId;
    auto again = counterNewSale();
    const bool againDone = co_await again;
    if (!againDone) co_return fail(u"no new sale"_s);
    co_return ok(u"booked "_s + saleId);
  }
  if (verb == u"remind"_s || verb == u"settle"_s) {  // remind <saleId> | settle <saleId>|<way>: from the book
    const QStringList args = counterArgs(line);
    const QString saleId = args.value(0);
    kit::detach(screen->showBook(), "counterPeer.book");
    const QString label = verb == u"remind"_s ? u"Remind"_s : u"Settled"_s;
    // The row may not have loaded yet and its button may be disabled for a time; a click before
    // then would do nothing.
    auto listed = until([saleId, label] {
      auto *book = onScreen<CounterBookSheet>();
      return book && book->buttonOf(saleId, label) && book->buttonOf(saleId, label)->isEnabled();
    });
    const bool listedDone = co_await listed;
    if (!listedDone) co_return fail(u"not in the book"_s);
    QTest::mouseClick(onScreen<CounterBookSheet>()->buttonOf(saleId, label), Qt::LeftButton);
    if (verb == u"settle"_s) {
      const QString way = args.value(1);
      QRadioButton *choice = nullptr;
      // The question may be a window of its own, so all top-level widgets are searched for a
      // visible choice with exactly this text. choice is set through the reference, which stays
      // valid because the coroutine keeps its locals while it waits.
      auto asked = until([way, &choice] {
        for (QWidget *top : QApplication::topLevelWidgets())
          for (QRadioButton *r : top->findChildren<QRadioButton *>())
            if (r->isVisible() && r->text() == way) choice = r;
        return choice != nullptr;
      });
      const bool askedDone = co_await asked;
      if (!askedDone) co_return fail(u"no way "_s + way);
      QTest::mouseClick(choice, Qt::LeftButton);
      QPushButton *yes = nullptr;
      // Searched for beside the choice only, as the rows of the book have buttons reading
      // "Settled" too.
      for (QPushButton *b : choice->parentWidget()->findChildren<QPushButton *>())
        if (b->text() == u"Settled"_s && b->isVisible()) yes = b;
      if (!yes) co_return fail(u"no Settled in the dialog"_s);
      QTest::mouseClick(yes, Qt::LeftButton);
    }
    const QString said = verb == u"remind"_s ? u"Reminder sent in the business chat."_s : u"Settled. Receipt ready."_s;
    // Success is judged by what the user is told, and the same words are the answer.
    auto done = until([said] { return snacks().contains(said); });
    const bool doneDone = co_await done;
    if (!doneDone) co_return fail(u"says "_s + snacks());
    // Closes the book and whatever the action opened, so that the next command starts at the
    // counter.
    backToCounter();
    co_return ok(said);
  }
  if (verb == u"today"_s) {  // the today strip
    auto shown = until([] { return counter() && !counter()->todayStripText().isEmpty(); });
    // The wait's outcome is not looked at: a strip that stays empty answers ok with no text.
    co_await shown;
    co_return ok(counter()->todayStripText());
  }
  co_return fail(u"unknown command "_s + verb);
}

// The first handler with an answer wins. The common and wallet steps give an empty optional for a
// verb that is not theirs, so a verb they know never reaches the counter.
kit::Task<QString> counterAnswer(QString line) {
  const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
  auto common = commonStep(words);
  if (const std::optional<QString> said = co_await common) co_return *said;
  auto wallet = bizwallet_acceptance::bizWalletStep(words);
  if (const std::optional<QString> said = co_await wallet) co_return *said;
  // The messenger's answer is returned as it stands, with no way to say "not mine", so its verbs
  // are listed here and no others are passed to it.
  static const QStringList chatVerbs{u"inbox"_s, u"open-row"_s, u"sees"_s, u"back"_s};
  if (chatVerbs.contains(words.value(0))) {
    auto chat = messaging_acceptance::messengerStep(line);
    co_return co_await chat;
  }
  auto counting = counterStep(words, line);
  co_return co_await counting;
}

}  // namespace

int counterMain() {
  kit::Platform platform = peerPlatform();
  // Has to be done before servePeer, which gets the same platform and from then on handles the
  // commands.
  messaging_acceptance::prepareMessengerSteps(platform);
  return servePeer(platform, counterAnswer);
}

}  // namespace counter_acceptance
