/*
 * Plays a person on a business's public page and its owner on the shelf, one text line at a time,
 * through the app's screens. The dispatcher offers a line to the common steps, then runs the
 * coroutine for its verb, which acts, waits for the outcome and answers with what the screen
 * shows. Steps build on the page that earlier ones left open: "find" and "open" need the
 * directory, "follow", "menu" and "buy" need a business page. The "stock" step goes straight to
 * the product service instead.
 */
#include "storefront_peer.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include "app/business/business_directory_screen.h"
#include "app/business/business_page_screen.h"
#include "app/business/product_service.h"
#include "app/business/products/business_menu_section.h"
#include "app/business/products/business_products_screen.h"
#include "app/shell/navigation/destinations.h"
#include "app/wallet/wallet_history_screen.h"
#include "app/wallet/wallet_payment_receipt_screen.h"
#include "support/acceptance_steps.h"
#include "support/payment_pin_answer.h"

using namespace Qt::StringLiterals;
using namespace talvik::test::acceptance;

namespace storefront_acceptance {

namespace {

// The navigator of whatever the person looks at: the home, or a page pushed over it.
kit::Navigator *storefrontNavigator() {
  // The first screen in the list that is showing and has a navigator wins, with the home tried
  // before the pages. Screens not showing are null and are skipped.
  for (QWidget *shown : std::initializer_list<QWidget *>{onScreen<AuthenticatedHome>(), onScreen<WalletPaymentReceiptScreen>(),
                                                          onScreen<BusinessPageScreen>(), onScreen<BusinessDirectoryScreen>(),
                                                          onScreen<BusinessProductsScreen>(), onScreen<WalletHistoryScreen>()})
    if (shown)
      if (kit::Navigator *nav = kit::Navigator::of(shown)) return nav;
  return nullptr;
}

// Rethrows the stored exception to get its type back, so one place turns failures into a "fail"
// line. It needs a real exception: rethrowing a null pointer is undefined, so call it from a catch
// block with current_exception().
QString storefrontFailure(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception &e) {
    return fail(QString::fromUtf8(e.what()));
  } catch (...) {
    return fail(u"unknown failure"_s);
  }
}

// directory: the directory page, from the home; answers its rows once listed, joined by ";".
kit::Task<QString> openDirectory() {
  kit::Navigator *nav = storefrontNavigator();
  if (!nav) co_return fail(u"no home"_s);
  auto page = Destinations::routeOrRecord(u"storefrontAcceptance.directory"_s, destination::businessDirectory);
  if (!page) co_return fail(u"no directory"_s);
  // Detached, so the step goes on to watch the page load instead of awaiting the push.
  kit::detach(nav->push(std::move(page)), "storefrontAcceptance.directory");
  // Any state other than "loading" ends the wait, so an error or an empty directory is reported at
  // once, with its own text, rather than after the wait has run out.
  auto listed = until([] { return onScreen<BusinessDirectoryScreen>() && onScreen<BusinessDirectoryScreen>()->state() != u"loading"_s; });
  const bool listedDone = co_await listed;
  if (!listedDone) co_return fail(u"the directory did not load"_s);
  BusinessDirectoryScreen *screen = onScreen<BusinessDirectoryScreen>();
  if (screen->state() != u"list"_s) co_return fail(screen->state() + u" "_s + screen->stateText());
  co_return ok(screen->rowTexts().join(u';'));
}

// find <text>: typed into the directory's search; answers the rows.
kit::Task<QString> findBusiness(QString text) {
  BusinessDirectoryScreen *screen = onScreen<BusinessDirectoryScreen>();
  if (!screen) co_return fail(u"no directory"_s);
  screen->searchField()->setFocus();
  // The keys add to whatever the field already holds. The rows are read right after the last key,
  // so this step relies on the list being filtered as the text is typed.
  QTest::keyClicks(screen->searchField(), text);
  co_return ok(screen->rowTexts().join(u';'));
}

// open <name>: a tap on the business's row; answers the page's title.
kit::Task<QString> openBusiness(QString name) {
  BusinessDirectoryScreen *screen = onScreen<BusinessDirectoryScreen>();
  if (!screen) co_return fail(u"no directory"_s);
  // The name must equal the whole row text, and its position in the texts is used as the model
  // row, so both must keep the same order.
  const int row = int(screen->rowTexts().indexOf(name));
  if (row < 0) co_return fail(u"no row "_s + name);
  QListView *list = screen->listView();
  // visualRect answers in viewport coordinates, which is why the click goes to the viewport and
  // not to the list.
  const QRect at = list->visualRect(list->model()->index(row, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at.center());
  auto opened = until([] { return onScreen<BusinessPageScreen>() != nullptr; });
  const bool openedDone = co_await opened;
  if (!openedDone) co_return fail(u"no business page"_s);
  co_return ok(u"page "_s + onScreen<BusinessPageScreen>()->title());
}

// follow: the page's follow button; answers the page's line once it counts the follow.
kit::Task<QString> followBusiness() {
  BusinessPageScreen *page = onScreen<BusinessPageScreen>();
  if (!page) co_return fail(u"no business page"_s);
  auto tapping = tap(page->followButton());
  const bool tapped = co_await tapping;
  if (!tapped) co_return fail(u"cannot tap Follow"_s);
  // Both the button and the count must have changed. The line has to end in "1 follower", so the
  // step suits a business nobody followed before.
  auto counted = until([page] { return page->followButton()->text() == u"Following"_s && page->statusLine().endsWith(u"1 follower"_s); });
  const bool countedDone = co_await counted;
  if (!countedDone) co_return fail(page->followButton()->text() + u" / "_s + page->statusLine());
  co_return ok(page->statusLine());
}

// Looked up anew on each call, so a wait can start before the business page or its menu is there;
// null until then.
BusinessMenuSection *storefrontMenu() {
  BusinessPageScreen *page = onScreen<BusinessPageScreen>();
  return page ? page->menuSection() : nullptr;
}

// menu <row>: waits until the page's products and prices show that row; answers the rows.
kit::Task<QString> menuShows(QString row) {
  // The text must match a whole row. On failure the rows that did show are answered, which tells a
  // wrong price from a missing menu.
  auto shown = until([row] { return storefrontMenu() && storefrontMenu()->rowTexts().contains(row); });
  const bool shownDone = co_await shown;
  if (!shownDone) co_return fail(storefrontMenu() ? storefrontMenu()->rowTexts().join(u';') : u"no menu"_s);
  co_return ok(storefrontMenu()->rowTexts().join(u';'));
}

// buy <product name>|<pin>: "Buy" on the product's row, "Pay" in the question, the PIN; answers the
// receipt's status word and amount.
kit::Task<QString> buy(QString name, QString pin) {
  BusinessMenuSection *menu = storefrontMenu();
  if (!menu) co_return fail(u"no menu"_s);
  int row = -1;
  // The separator is part of the match, so "Rice" does not pick the row "Rice flour · ...". If
  // several rows match, the last one is taken.
  for (int i = 0; i < menu->rowTexts().size(); ++i)
    if (menu->rowTexts().at(i).startsWith(name + u" · "_s)) row = i;
  if (row < 0) co_return fail(u"no product "_s + name);
  QListView *list = menu->listView();
  // Tried once more when the first attempt fails; the cast marks the second result as dropped on
  // purpose.
  if (!bringIntoView(list)) (void)bringIntoView(list);
  // The click below lands 48 pixels in from the row's right edge, at half its height: a row whose
  // right edge is at 399 is clicked at x 351. A change to the pill's size or margin has to be
  // followed there.
  const QRect at = list->visualRect(list->model()->index(row, 0));
  // The pill at the row's end.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(at.right() - 16 - 32, at.center().y()));
  QPushButton *pay = nullptr;
  // The question may be a window of its own, so all visible top-level windows are searched. The
  // button is matched by its start because the amount follows. Capturing pay by reference works
  // since the wait is awaited here, while this coroutine's frame is alive.
  auto asked = until([&pay] {
    for (QWidget *top : QApplication::topLevelWidgets())
      if (top->isVisible())
        for (auto *b : top->findChildren<QPushButton *>())
          if (b->isVisible() && b->text().startsWith(u"Pay ₦"_s)) pay = b;
    return pay != nullptr;
  });
  const bool askedDone = co_await asked;
  if (!askedDone) co_return fail(u"no question to pay"_s);
  QTest::mouseClick(pay, Qt::LeftButton);
  auto pinning = answerPin(pin);
  const QString pinned = co_await pinning;
  // A failed PIN step is passed on word for word, so the answer names the point where it stopped.
  if (!pinned.startsWith(u"ok"_s)) co_return pinned;
  auto receipt = until([] { return onScreen<WalletPaymentReceiptScreen>() != nullptr; });
  const bool receiptDone = co_await receipt;
  if (!receiptDone) co_return fail(u"no receipt"_s);
  WalletPaymentReceiptScreen *shown = onScreen<WalletPaymentReceiptScreen>();
  co_return ok(u"receipt "_s + shown->receiptTexts().statusWord() + u" "_s + shown->amountText());
}

// stock <itemId> <units>: the owner corrects the product's shelf figure by that many units.
kit::Task<QString> changeStock(QString itemId, qint64 units) {
  try {
    auto adjusting = ProductService().adjustStock(AppCloud::currentUid(), itemId, units, u"adjust"_s, u"counted again"_s);
    const qint64 now = co_await adjusting;
    co_return ok(u"shelf "_s + QString::number(now));
  } catch (...) {
    co_return storefrontFailure(std::current_exception());
  }
}

// shelf <row start>: the owner's page, then "Shelf: products and prices"; waits for a row that starts so.
kit::Task<QString> shelfShows(QString start) {
  kit::Navigator *nav = storefrontNavigator();
  if (!nav) co_return fail(u"no home"_s);
  // The page is pushed just when it is not already showing, and the shelf below likewise, so the
  // step can be repeated without stacking pages.
  if (!onScreen<BusinessPageScreen>()) {
    // The signed-in user's own id serves as the business id, which is what makes this the owner's
    // view.
    const QString me = AppCloud::currentUid();
    auto page = Destinations::routeOrRecord(u"storefrontAcceptance.page"_s, destination::businessPage,
                                            PayableBusiness{me, u"Ada Fabrics"_s});
    if (!page) co_return fail(u"no business page"_s);
    kit::detach(nav->push(std::move(page)), "storefrontAcceptance.page");
  }
  // The page can be up before its shelf button is, so the wait is for the button.
  auto manager = until([] { return onScreen<BusinessPageScreen>() && onScreen<BusinessPageScreen>()->shelfButton()->isVisible(); });
  const bool managerDone = co_await manager;
  if (!managerDone) co_return fail(u"no shelf entry"_s);
  if (!onScreen<BusinessProductsScreen>()) {
    auto tapping = tap(onScreen<BusinessPageScreen>()->shelfButton());
    const bool tapped = co_await tapping;
    if (!tapped) co_return fail(u"cannot tap the shelf"_s);
  }
  // Finds the shelf again on each call, as the screen may not exist yet when the wait starts. An
  // empty string stands for no shelf and for no such row alike.
  const auto rowOf = [start]() -> QString {
    BusinessProductsScreen *shelf = onScreen<BusinessProductsScreen>();
    if (!shelf) return {};
    const QListView *list = shelf->listView();
    for (int i = 0; i < list->model()->rowCount(); ++i) {
      const QString text = list->model()->data(list->model()->index(i, 0), Qt::DisplayRole).toString();
      if (text.startsWith(start)) return text;
    }
    return {};
  };
  // The row text shows that the product has arrived; the answer is then built from the product
  // itself, whose stock label is asked for directly.
  auto shown = until([rowOf] { return !rowOf().isEmpty(); });
  const bool shownDone = co_await shown;
  if (!shownDone) co_return fail(u"no shelf row "_s + start);
  // The stock label of the product, as the shelf shows it.
  for (const ProductItem &item : onScreen<BusinessProductsScreen>()->visibleProducts())
    if (item.name.startsWith(start)) co_return ok(item.name + u" "_s + item.stockLabel());
  co_return fail(u"no product "_s + start);
}

// history <text>: the wallet's history until a row holds the text; answers that row.
kit::Task<QString> historyShows(QString text) {
  kit::Navigator *nav = storefrontNavigator();
  if (!nav) co_return fail(u"no home"_s);
  auto page = Destinations::routeOrRecord(u"storefrontAcceptance.history"_s, destination::walletHistory);
  if (!page) co_return fail(u"no history"_s);
  // Pushes a history page on each call, even over one that is already showing, so a "back" step
  // belongs between two of these.
  kit::detach(nav->push(std::move(page)), "storefrontAcceptance.history");
  // Matches the text anywhere in the row, unlike the shelf's search by row start, and reads the
  // model afresh, so rows that load later are found too.
  const auto rowWith = [text]() -> QString {
    WalletHistoryScreen *screen = onScreen<WalletHistoryScreen>();
    if (!screen) return {};
    const QAbstractItemModel *m = screen->list()->model();
    for (int i = 0; i < m->rowCount(); ++i) {
      const QString row = m->data(m->index(i, 0), Qt::DisplayRole).toString();
      if (row.contains(text)) return row;
    }
    return {};
  };
  auto shown = until([rowWith] { return !rowWith().isEmpty(); });
  const bool shownDone = co_await shown;
  if (!shownDone) co_return fail(u"no history row with "_s + text);
  co_return ok(rowWith());
}

// What follows the first space is kept whole, so "find" and "open" take names with spaces. "buy"
// splits it at the bar and "stock" at the next space: "stock item7 -3" gives the id "item7" and -3
// units. Units that are not a number become 0.
kit::Task<QString> answer(QString line) {
  const QString verb = line.section(u' ', 0, 0);
  const QString rest = line.section(u' ', 1);
  auto common = commonStep(line.split(u' '));
  if (const std::optional<QString> said = co_await common) co_return *said;
  if (verb == u"set-pin"_s) {
    // Needs the home on screen, so it belongs before the steps that push pages.
    auto setting = setFirstPin(onScreen<AuthenticatedHome>(), rest);
    co_return co_await setting;
  }
  if (verb == u"directory"_s) {
    auto step = openDirectory();
    co_return co_await step;
  }
  if (verb == u"find"_s) {
    auto step = findBusiness(rest);
    co_return co_await step;
  }
  if (verb == u"open"_s) {
    auto step = openBusiness(rest);
    co_return co_await step;
  }
  if (verb == u"follow"_s) {
    auto step = followBusiness();
    co_return co_await step;
  }
  if (verb == u"menu"_s) {
    auto step = menuShows(rest);
    co_return co_await step;
  }
  if (verb == u"buy"_s) {
    auto step = buy(rest.section(u'|', 0, 0), rest.section(u'|', 1, 1));
    co_return co_await step;
  }
  if (verb == u"stock"_s) {
    auto step = changeStock(rest.section(u' ', 0, 0), rest.section(u' ', 1, 1).toLongLong());
    co_return co_await step;
  }
  if (verb == u"shelf"_s) {
    auto step = shelfShows(rest);
    co_return co_await step;
  }
  if (verb == u"back"_s) {  // back: the page under the top one
    kit::Navigator *nav = storefrontNavigator();
    // The bottom page of a navigator cannot be popped, so going back from it is answered as a
    // failure.
    if (!nav || !nav->canPop()) co_return fail(u"nothing to go back from"_s);
    nav->pop();
    co_return ok(u"back"_s);
  }
  if (verb == u"history"_s) {
    auto step = historyShows(rest);
    co_return co_await step;
  }
  co_return fail(u"unknown step "_s + verb);
}

}  // namespace

kit::Task<QString> storefrontStep(QString line) { return answer(std::move(line)); }

// Serves with the peer platform as it comes; these steps pick, save and print no files, so no
// further fakes are set.
int storefrontMain() { return servePeer(peerPlatform(), answer); }

}  // namespace storefront_acceptance
