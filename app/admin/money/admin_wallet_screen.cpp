/*
 * Six tabs share one stacked holder, and showTab builds the chosen tab's view anew each time,
 * dropping the one before. Five tabs are live: a stream delivers a list of records, each record
 * becomes a card, and the cards go to a WalletCardList in the same order. The held bills tab reads
 * once and reads again on reload. A card's button comes back as a row number, which is looked up
 * in the records the tab kept, so cards and kept records must stay in step. Withdrawals and held
 * bills pass that record on to wallet_resolution; the names under ids arrive later, through a
 * CaptionReader.
 */
#include "app/admin/money/admin_wallet_screen.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#include "app/admin/admin_service.h"
#include "app/admin/console/admin_console_page.h"
#include "app/admin/money/admin_wallet_cards.h"
#include "app/admin/money/admin_wallet_records.h"
#include "app/admin/money/admin_wallet_resolution.h"
#include "app/common/app_loading_states.h"
#include "app/shell/navigation/destinations.h"
#include "kit/completer.h"
#include "kit/stream.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace wallet_screen_tabs {

using wallet_monitor::Card;

// Filled by position from a braced list in each tab function below, so the order of these fields
// must match the order of the strings there.
struct LiveTexts {
  QString icon, loading, errorTitle, emptyTitle, emptyText;
};

// Names the people a tab's cards show under their ids, once each.
class CaptionReader {
 public:
  // Asks only for ids this reader has not asked for before. With cards naming A, B, A the first
  // call asks for A and B; a later list naming B and C asks for C alone. The answer comes after
  // this returns, so the cards are first drawn without the new names.
  void ask(QObject *owner, WalletCardList *list, const QList<Card> &cards) {
    QStringList missing;
    for (const Card &c : cards)
      for (const wallet_monitor::Detail &d : c.details)
        if (!d.uid.isEmpty() && !asked.contains(d.uid)) {
          // Marked when asked, not when answered: a second list arriving while the first call is
          // still running does not ask for the same ids again.
          asked.insert(d.uid);
          missing << d.uid;
        }
    if (missing.isEmpty()) return;
    // The lambda captures nothing and takes everything as parameters. Parameters are copied into
    // the coroutine's frame, while captures would live in this temporary lambda, which is gone
    // once the statement ends and before the answer arrives.
    kit::detach(
        [](QPointer<QObject> alive, QPointer<WalletCardList> list, CaptionReader *self, QStringList ids) -> kit::Task<void> {
          auto reading = AdminService::peopleCaptions(ids);
          const QHash<QString, QString> found = co_await reading;
          // This has to come before any use of self, a plain pointer to a member of the owner: it
          // is valid only while the owner lives.
          if (!alive || !list) co_return;
          // Merged into the earlier names, and the list is then given the whole set, not just the
          // ids of this call.
          self->known.insert(found);
          list->setCaptions(self->known);
        }(QPointer<QObject>(owner), QPointer<WalletCardList>(list), this, missing),
        "AdminWalletScreen.captions");
  }

 private:
  QSet<QString> asked;
  wallet_monitor::Captions known;
};

// A live list: its loading, error and empty states, and its cards in the query's order.
template <class R>
class LiveTab : public QWidget {
 public:
  // The states view and the card list are built before listening, since received and fail use
  // both. watch is called once, here.
  LiveTab(const LiveTexts &texts, std::function<kit::Stream<QList<R>>()> watch, std::function<Card(const R &)> card,
          QWidget *parent)
      : QWidget(parent), texts(texts), card(std::move(card)) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 8, 0, 0);
    body = new AdminConsoleStates(this);
    outer->addWidget(body);
    body->setLoadingText(texts.loading);
    body->setEmpty({.icon = {texts.icon, &kit::ColorScheme::primary, 30}, .title = texts.emptyTitle, .message = texts.emptyText});
    list = new WalletCardList(body);
    list->setObjectName(u"walletRecords"_s);
    body->setContent(list);
    try {
      subscription = watch().listen(this, [this](const QList<R> &next) { received(next); },
                                    [this](std::exception_ptr e) { fail(e); });
    } catch (...) {
      // A throw while the stream is being opened ends in the same error view as an error the
      // stream reports later.
      fail(std::current_exception());
    }
  }
  WalletCardList *cardList() const { return list; }
  const QList<R> &shown() const { return records; }

 private:
  // Each delivery replaces the whole list, and card i is made from record i. On an empty delivery
  // the list keeps its old cards behind the empty state, but records is already empty, so a row
  // number from them finds nothing.
  void received(const QList<R> &next) {
    records = next;
    if (records.isEmpty()) {
      body->showEmpty();
      return;
    }
    QList<Card> cards;
    for (const R &r : records) cards << card(r);
    // Must come before setCards, which is given the cards by move.
    captions.ask(this, list, cards);
    list->setCards(std::move(cards));
    body->showContent();
  }
  void fail(std::exception_ptr error) { body->showError(error, texts.errorTitle); }

  LiveTexts texts;
  std::function<Card(const R &)> card;
  AdminConsoleStates *body;
  WalletCardList *list;
  QList<R> records;
  CaptionReader captions;
  // Declared last, so it is destroyed first, while the records, captions and card function its
  // callbacks use still exist.
  kit::Subscription subscription;
};

QWidget *fundingsTab(QWidget *parent) {
  return new LiveTab<AdminWalletFundingRecord>(
      {u"add_card"_s, u"Loading wallet fundings..."_s, u"Could not load wallet fundings"_s, u"No wallet fundings yet"_s,
       u"Paystack wallet funding attempts will appear here."_s},
      [] { return AdminService::watchWalletFundings(); }, wallet_monitor::fundingCard, parent);
}

QWidget *ledgerTab(QWidget *parent) {
  return new LiveTab<AdminWalletLedgerRecord>(
      {u"receipt_long"_s, u"Loading wallet ledger..."_s, u"Could not load wallet ledger"_s, u"No ledger entries yet"_s,
       u"Wallet credits, debits, and refunds will appear here."_s},
      [] { return AdminService::watchWalletLedger(); }, wallet_monitor::ledgerCard, parent);
}

QWidget *withdrawalsTab(QWidget *parent, std::shared_ptr<AdminService> service) {
  auto *tab = new LiveTab<AdminWalletWithdrawalRecord>(
      {u"account_balance"_s, u"Loading withdrawals..."_s, u"Could not load withdrawals"_s, u"No withdrawal requests yet"_s,
       u"Paystack transfer requests will appear here."_s},
      [] { return AdminService::watchWalletWithdrawals(); }, wallet_monitor::withdrawalCard, parent);
  // The list follows its live query after a decision: the card loses its button once the stored
  // record is no longer flagged.
  QObject::connect(tab->cardList(), &WalletCardList::actionPressed, tab, [tab, service](int row) {
    // The records may have been replaced since the card was drawn, so the row is checked against
    // the current ones.
    if (row < 0 || row >= tab->shown().size()) return;
    // The record is passed by value: a delivery that arrives while the dialog is open cannot
    // change what is being decided.
    kit::detach(wallet_resolution::resolveWithdrawal(tab, service, tab->cardList(), tab->shown().at(row)),
                "AdminWalletScreen.resolveWithdrawal");
  });
  return tab;
}

QWidget *paystackTab(QWidget *parent) {
  return new LiveTab<AdminPaystackWebhookEventRecord>(
      {u"webhook"_s, u"Loading webhook events..."_s, u"Could not load webhook events"_s, u"No webhook events yet"_s,
       u"Paystack delivery attempts will appear after Paystack calls Talvik."_s},
      [] { return AdminService::watchPaystackWebhookEvents(); }, wallet_monitor::paystackCard, parent);
}

QWidget *seerbitTab(QWidget *parent) {
  return new LiveTab<AdminSeerbitWebhookEventRecord>(
      {u"webhook"_s, u"Loading webhook events..."_s, u"Could not load webhook events"_s, u"No webhook events yet"_s,
       u"SeerBit delivery attempts (payout and funding) will appear after SeerBit calls Talvik."_s},
      [] { return AdminService::watchSeerbitWebhookEvents(); }, wallet_monitor::seerbitCard, parent);
}

// The held bills: one read, kept while the tab is shown, replaced by a reload.
class BillsTab : public QWidget {
 public:
  BillsTab(std::shared_ptr<AdminService> service, QWidget *parent) : QWidget(parent), service(std::move(service)) {
    setObjectName(u"heldBillsTab"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 8, 0, 0);
    body = new AdminConsoleStates(this);
    outer->addWidget(body);
    body->setLoadingText(u"Loading held bill payments..."_s);
    body->setEmpty({.icon = {u"receipt_long"_s, &kit::ColorScheme::primary, 30}, .title = u"Nothing held"_s,
                    .message = u"Bill payments waiting on a human decision appear here."_s});
    reload();
  }

  // Each call takes a new number and its read carries it. If read 1 is still running when a
  // decision triggers reload 2, the answer to 1 is dropped, whether it is a queue or a failure,
  // and only 2 is drawn.
  void reload() {
    ++generation;
    body->showLoading();
    kit::detach(read(generation), "AdminWalletScreen.heldBills");
  }

 private:
  kit::Task<void> read(int asked) {
    kit::Alive alive(this);
    std::exception_ptr failure;
    AdminBillReviewQueue queue;
    try {
      auto reading = service->fetchBillsNeedingReview();
      queue = co_await reading;
    } catch (...) {
      failure = std::current_exception();
    }
    // The failure is kept until here so that both outcomes pass this check first. alive is tested
    // before generation because generation belongs to the tab, which may be gone.
    if (!alive || asked != generation) co_return;
    if (failure) {
      body->showError(failure, u"Could not load bill payments"_s, [this] { reload(); });
      co_return;
    }
    if (queue.items.isEmpty()) {
      body->showEmpty();
      co_return;
    }
    body->setContent(page(queue));
    body->showContent();
  }

  // Builds the header and card list for one answer and stores its items in bills, which the button
  // handler reads by row.
  QWidget *page(const AdminBillReviewQueue &queue) {
    auto *page = new QWidget(body);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 4, 16, 0);
    column->setSpacing(8);
    auto *box = new QFrame(page);
    box->setObjectName(u"heldBillsHeader"_s);
    box->setStyleSheet(u"#heldBillsHeader { background: rgba(245,158,11,0.10); border: 1px solid rgba(245,158,11,0.6); "
                       "border-radius: 12px; }"_s);
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(16, 12, 16, 12);
    // The total is the queue's own figure, not a sum over the items below.
    auto *held = new QLabel(wallet_monitor::money(queue.heldKobo) + u" held"_s, box);
    held->setObjectName(u"heldBillsTotal"_s);
    QFont big = held->font();
    big.setPixelSize(24);
    big.setWeight(QFont::ExtraBold);
    held->setFont(big);
    boxColumn->addWidget(held);
    const qsizetype n = queue.items.size();
    auto *line = new QLabel(u"Across %1 bill %2 waiting on a decision. The money has left no wallet - it returns to the "
                            "customer on a refund."_s.arg(n).arg(n == 1 ? u"payment"_s : u"payments"_s),
                            box);
    line->setObjectName(u"heldBillsLine"_s);
    line->setWordWrap(true);
    QFont small = line->font();
    small.setPixelSize(12);
    line->setFont(small);
    boxColumn->addWidget(line);
    // The stretches 1, 100 and 1 give the box nearly the full width of a narrow window, about 500
    // of 510 pixels. Once it reaches its limit of 920 the rest is split evenly on both sides,
    // which centres it.
    auto *boxRow = new QHBoxLayout;
    boxRow->addStretch(1);
    boxRow->addWidget(box, 100);
    boxRow->addStretch(1);
    box->setMaximumWidth(920);
    column->addLayout(boxRow);
    auto *list = new WalletCardList(page);
    list->setObjectName(u"walletRecords"_s);
    QList<Card> cards;
    for (const AdminBillReview &bill : queue.items) cards << wallet_monitor::billCard(bill);
    captions.ask(this, list, cards);
    list->setCards(std::move(cards));
    column->addWidget(list, 1);
    bills = queue.items;
    // Tied to the page, so the connection ends with it; the list it captures is the page's child.
    QObject::connect(list, &WalletCardList::actionPressed, page, [this, list](int row) {
      if (row < 0 || row >= bills.size()) return;
      // Switching tabs deletes this tab, possibly before the call ends, so the reload afterwards
      // goes through a guarded pointer.
      QPointer<BillsTab> self(this);
      kit::detach(wallet_resolution::resolveBill(this, service, list, bills.at(row),
                                                 [self] {
                                                   if (self) self->reload();
                                                 }),
                  "AdminWalletScreen.resolveBill");
    });
    return page;
  }

  std::shared_ptr<AdminService> service;
  AdminConsoleStates *body;
  QList<AdminBillReview> bills;
  CaptionReader captions;
  int generation = 0;
};

}  // namespace wallet_screen_tabs

AdminWalletScreen::AdminWalletScreen(std::shared_ptr<AdminService> given, QWidget *parent)
    : AdminConsolePage(u"Wallet Monitor"_s, AdminTool::wallet, parent),
      service(given ? std::move(given) : std::make_shared<AdminService>()) {
  setObjectName(u"AdminWalletScreen"_s);
  tabs = new QTabBar(this);
  tabs->setObjectName(u"walletTabs"_s);
  tabs->setUsesScrollButtons(true);
  tabs->setExpanding(false);
  const QColor ink = palette().color(QPalette::WindowText);
  const QList<std::pair<QString, QString>> named{{u"add_card"_s, u"Fundings"_s},
                                                 {u"receipt_long"_s, u"Ledger"_s},
                                                 {u"account_balance"_s, u"Withdrawals"_s},
                                                 {u"pending_actions"_s, u"Held bills"_s},
                                                 {u"webhook"_s, u"Paystack Webhooks"_s},
                                                 {u"webhook"_s, u"SeerBit Webhooks"_s}};
  // The order of these labels is the order of the cases in showTab; a tab added or moved here
  // needs the same change there.
  for (const auto &[icon, label] : named) tabs->addTab(kit::Icons::icon(icon, ink, 18), label);
  addStrip(tabs);
  // Each tab shows its own loading, failure and empty states.
  holder = new QStackedWidget(this);
  states()->setContent(holder);
  states()->showContent();
  showTab(0);
  // Connected only now because adding the first tab already emits currentChanged, which would run
  // showTab before holder exists. For the same reason the first view is built by the direct call
  // above.
  connect(tabs, &QTabBar::currentChanged, this, [this](int index) { showTab(index); });
}

int AdminWalletScreen::currentTab() const { return tabs->currentIndex(); }

// With tab 0 current, showTab(3) only moves the bar; the signal calls back with 3, the indexes now
// agree, and the view is built once. Calling it with the current index rebuilds that tab. An index
// the bar does not have is ignored by setCurrentIndex, so the shown tab stays.
void AdminWalletScreen::showTab(int index) {
  using namespace wallet_screen_tabs;
  if (tabs->currentIndex() != index) {
    tabs->setCurrentIndex(index);  // comes back here through currentChanged
    return;
  }
  // A tab is made afresh each time it is shown: its subscription or read starts over.
  if (current) {
    holder->removeWidget(current);
    // Removing a widget from the stack does not delete it. Deletion waits for the event loop, so a
    // handler of the old tab that is still running can finish.
    current->deleteLater();
  }
  switch (std::clamp(index, 0, 5)) {
    case 0: current = fundingsTab(holder); break;
    case 1: current = ledgerTab(holder); break;
    case 2: current = withdrawalsTab(holder, service); break;
    case 3: current = new BillsTab(service, holder); break;
    case 4: current = paystackTab(holder); break;
    default: current = seerbitTab(holder); break;
  }
  holder->addWidget(current);
  holder->setCurrentWidget(current);
}

namespace {
// Runs while the program's globals are initialised, which registers the screen without any other
// code naming it. Made this way, the screen creates its own AdminService.
[[maybe_unused]] const bool adminWalletScreenDestination =
    Destinations::add(destination::adminWallet, [] { return new AdminWalletScreen(); });
}  // namespace
