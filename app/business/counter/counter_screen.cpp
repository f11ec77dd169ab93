/*
 * Runs a shop counter that shows a cart page or a sale page, depending on whether frame->sale
 * holds a sale. Button handlers change the basket, the input fields or frame and then call
 * refresh(), which rebuilds the pages from that state. Transfer and card sales are started on the
 * service and then watched, so the server's record is what turns them to Paid; cash and credit
 * sales are recorded directly, or wait in the queue when the server gives no answer. A queued sale
 * that was refused returns to the cart under its old clientSaleId. Coroutines hold a QPointer to
 * their widget and test it after an await, because the widget can be closed meanwhile. Today's
 * list is pushed into its sheet by the screen, the refused sheet reads from the screen, and the
 * customer book has its own subscription.
 */
#include "app/business/counter/counter_screen.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QMenu>
#include <QMouseEvent>
#include <QLocale>
#include <QRadioButton>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/common/page_header.h"
#include "app/business/business_inbox_service.h"
#include "app/business/counter/counter_item_picker.h"
#include "app/business/counter/counter_printer.h"
#include "app/business/counter/flutterwave_pos.h"
#include "app/wallet/receipt_share_sheet.h"
#include "app/wallet/wallet_payment_code.h"
#include "kit/json.h"
#include "app/chat/chat_service.h"
#include "app/shell/navigation/navigation_service.h"
#include "kit/errors.h"
#include "kit/platform.h"
#include "app/business/product_service.h"
#include "app/common/app_cloud.h"
#include "app/common/busy_button.h"
#include "app/common/errors/error_handler.h"
#include "app/shell/connectivity_service.h"
#include "app/app_scope.h"
#include "kit/ui/controls.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Plain text is forced because many of these strings are typed by people, such as product and
// customer names; a name holding "<b>" must show as written and not be read as markup. Pass wrap
// as false for text that has to stay on one line, such as a count or a total.
QLabel *counterText(const QString &text, int px, bool bold, QWidget *parent, bool wrap = true) {
  auto *label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(wrap);
  QFont f = label->font();
  f.setPixelSize(px);
  f.setBold(bold);
  label->setFont(f);
  return label;
}

// The column of a sale's outcome, headed by its large mark.
QVBoxLayout *counterOutcome(QWidget *view, const QString &icon, const QColor &colour) {
  // The layout installs itself on `view`, so the view passed in must not have a layout yet. The
  // caller adds its own rows below the mark through the returned column.
  auto *c = new QVBoxLayout(view);
  c->setContentsMargins(20, 24, 20, 12);
  c->setSpacing(10);
  auto *mark = new QLabel(view);
  kit::Icons::show(mark, icon, colour, 72);
  mark->setAlignment(Qt::AlignCenter);
  c->addWidget(mark);
  return c;
}

// Records a waiting sale; the answer for the sale `wanted` is kept in `out`.
kit::Task<void> recordQueued(CounterService service, QueuedSale queued, QString wanted,
                             std::shared_ptr<std::optional<CounterSale>> out) {
  // This is a free function taking everything by value, so the coroutine's own frame holds the
  // service, the sale and the shared slot for as long as the request runs, whatever happens to the
  // lambda that started it.
  auto recording = service.recordSale(queued.toRequest());
  const CounterSale taken = co_await recording;
  // A flush can send several waiting sales through the same sender. The id comparison makes sure
  // the slot is filled by the one the caller asked about and not by whichever was answered last.
  if (queued.clientSaleId == wanted) *out = taken;
}

// The failure's sentence without a leading "Exception: ".
QString counterFailure(const std::exception_ptr &error) {
  QString words = ErrorHandler::errorText(error);
  // The prefix is 11 characters long, counting the colon and the space, hence mid(11): "Exception:
  // No stock" becomes "No stock". A message without the prefix is returned unchanged.
  if (words.startsWith(u"Exception: "_s)) words = words.mid(11);
  return words;
}

// Empties a layout, rows laid out in nested layouts included.
void clearLayout(QLayout *layout) {
  // takeAt(0) removes the item from the layout without deleting it, so the loop ends when the
  // layout is empty and everything taken has to be deleted here.
  while (QLayoutItem *item = layout->takeAt(0)) {
    // The widget is deleted at once and not later through the event loop, so any pointer kept to
    // something inside the box is dead when this returns. rebuildSale() resets `countdown` for
    // this reason.
    if (QWidget *w = item->widget()) delete w;
    if (QLayout *inner = item->layout()) clearLayout(inner);
    // A nested layout is its own layout item, so this deletes the inner layout too, after the
    // recursion has emptied it. Spacers and stretches also go here.
    delete item;
  }
}

// The box must already have a layout, since the pointer is used unchecked. That is why containers
// are given an empty layout where they are created, before the first rebuild.
void clearBox(QWidget *box) { clearLayout(box->layout()); }

// A row of today's sales; a paid one prints its receipt again when tapped.
class CounterTodayRow : public QFrame {
 public:
  using QFrame::QFrame;
  // Left empty on rows that do nothing when tapped; setSales() fills it for paid sales.
  std::function<void()> onTap;

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override {
    QFrame::mouseReleaseEvent(event);
    // The position is relative to this row, so a press that is dragged off the row before the
    // release does not count as a tap.
    if (onTap && rect().contains(event->position().toPoint())) onTap();
  }
};

QString groupedAccount(const QString &number) {
  // Only ten-character numbers are grouped, as 3, 3 and 4: "0123456789" becomes "012 345 6789".
  // Any other length is returned as it came, so no digit is dropped or misplaced.
  if (number.size() != 10) return number;
  return number.left(3) + u" "_s + number.mid(3, 3) + u" "_s + number.mid(6);
}

// A dialog of fields and two actions; completes with the values when the second action is chosen.
class CounterFormDialog : public kit::DialogSurface {
 public:
  // The answer is a list with one string for each entry of `fields`, in the same order, so callers
  // read the values by index. Cancelling closes the route without a value, which callers detect by
  // the answer not being a list.
  CounterFormDialog(const QString &title, const QString &text, const QStringList &fields, const QString &cancel,
                    const QString &confirm, std::function<bool(const QStringList &)> accept)
      : accept(std::move(accept)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->addWidget(counterText(title, 18, true, this));
    if (!text.isEmpty()) column->addWidget(counterText(text, 14, false, this));
    for (const QString &label : fields) {
      auto *field = new QLineEdit(this);
      field->setPlaceholderText(label);
      field->setAccessibleName(label);
      // The match is on the visible label, so rewording "Amount" at the caller also takes the icon
      // away.
      if (label == u"Amount"_s) field->addAction(kit::Icons::icon(u"payments"_s, palette().color(QPalette::PlaceholderText), 16), QLineEdit::LeadingPosition);
      column->addWidget(field);
      inputs << field;
    }
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *no = new QPushButton(cancel, this);
    auto *yes = new QPushButton(confirm, this);
    yes->setDefault(true);
    row->addWidget(no);
    row->addWidget(yes);
    column->addLayout(row);
    connect(no, &QPushButton::clicked, this, [this] {
      if (kit::Route *route = kit::Route::of(this)) route->close();
    });
    connect(yes, &QPushButton::clicked, this, [this] {
      QStringList values;
      for (QLineEdit *f : inputs) values << f->text();
      // A refusal leaves the dialog open with what was typed still in it. An empty `accept` lets
      // any values through, and then the caller has to check them after the dialog has closed, as
      // bookCredit() does with the name.
      if (this->accept && !this->accept(values)) return;
      kit::List out;
      for (const QString &v : values) out.push_back(kit::Value(v));
      if (kit::Route *route = kit::Route::of(this)) route->close(kit::Value(out));
    });
    if (!inputs.isEmpty()) inputs.first()->setFocus();
  }
  QList<QLineEdit *> inputs;

 private:
  std::function<bool(const QStringList &)> accept;
};

// The counter's terminal is the card payment app's, through its bridge; a desktop has none, and the
// bridge says so.
class FlutterwaveCounterBridge : public CounterTerminalBridge {
 public:
  // Nobody waits for this report, so the task is detached under a name and the caller goes on at
  // once.
  void reportDetection() override { kit::detach(FlutterwavePos::reportDetection(), "CounterScreen.detection"); }
  kit::Task<bool> isAvailable() override { return FlutterwavePos::isAvailable(); }
  kit::Task<std::optional<CounterTerminal>> terminal() override {
    auto asking = FlutterwavePos::terminal();
    const std::optional<FlutterwaveTerminal> found = co_await asking;
    // No value means that no terminal was found. It is passed on as such, so the caller can tell
    // it apart from a terminal whose fields are blank.
    if (!found) co_return std::nullopt;
    co_return CounterTerminal{found->terminalId, found->serial, found->merchantId, found->merchantAddress};
  }
};

CounterTerminalBridge *counterTerminalBridge() {
  // One bridge serves every screen and lives until the program ends, so the plain pointer handed
  // out stays valid and no screen owns or deletes it.
  static FlutterwaveCounterBridge bridge;
  return &bridge;
}

// What the card row says while the terminal is not ready for card payments.
QString counterTerminalStatusText(const QString &status) {
  // An empty status means the check has not answered yet. The Try again button relies on this: it
  // clears the status to bring this sentence back.
  if (status.isEmpty()) return u"Checking this card terminal…"_s;
  if (status == u"pending"_s) return u"Card payments start once Talvik approves this terminal for your business."_s;
  if (status == u"unknown"_s) {
    QString text = u"Flutterwave's app did not say which terminal this is"_s;
    // The terminal app's own last error is quoted inside the sentence when there is one. The full
    // stop is added after it in both cases, so the sentence reads properly with or without the
    // quote.
    if (!FlutterwavePos::lastError.isEmpty()) text += u" (\""_s + FlutterwavePos::lastError + u"\")"_s;
    return text + u". Open the Flutterwave app, finish its setup, then try again."_s;
  }
  // Any other status is shown word for word, so a failure can be put in the status as a ready
  // sentence.
  return status;
}

}  // namespace

// The options may bring their own queue and terminal bridge; without them the shared queue and
// this platform's bridge are used. The widgets are created once here, and refresh() at the end
// gives them their first contents, so every widget it touches must exist by then.
CounterScreen::CounterScreen(QString businessId, QString businessName, bool seesAllSales,
                             CounterScreenState::Options options, QWidget *parent)
    : QWidget(parent), businessId(std::move(businessId)), businessName(std::move(businessName)), seesAllSales(seesAllSales),
      queue(options.queue ? *options.queue : CounterQueue::instance()) {
  setObjectName(u"counterScreen"_s);
  if (!options.terminal) options.terminal = counterTerminalBridge();
  // The members are read through `this->` because the parameters of the same names were moved from
  // in the initialiser list and no longer hold the id and the name. The same goes for the other
  // uses further down.
  frame = std::make_unique<CounterScreenState>(this, this->businessId, this->businessName, seesAllSales, options);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto *bar = new QHBoxLayout;
  bar->setContentsMargins(16, 8, 8, 8);
  bar->addWidget(new PageBackButton(this));
  bar->addWidget(counterText(frame->title(), 18, true, this, false), 1);
  auto *settings = new QToolButton(this);
  settings->setObjectName(u"counterSettings"_s);
  settings->setToolTip(u"Counter settings"_s);
  settings->setAccessibleName(u"Counter settings"_s);
  settings->setPopupMode(QToolButton::InstantPopup);
  settings->setIcon(kit::Icons::icon(u"settings"_s, palette().color(QPalette::WindowText), 22));
  auto *settingsMenu = new QMenu(settings);
  sharedAction = settingsMenu->addAction(u"Shared device: sign out when idle"_s);
  sharedAction->setData(u"shared"_s);
  sharedAction->setCheckable(true);
  // Qt flips a checkable action's tick by itself before this runs. The new value is therefore
  // taken from frame->shared and not from the action, and refresh() later sets the tick to match
  // frame.
  connect(sharedAction, &QAction::triggered, this, [this] { frame->setShared(!frame->shared); });
  settings->setMenu(settingsMenu);
  bar->addWidget(settings);
  auto *bookIcon = new QToolButton(this);
  bookIcon->setToolTip(u"Customer book"_s);
  bookIcon->setAccessibleName(u"Customer book"_s);
  bookIcon->setIcon(kit::Icons::icon(u"menu_book"_s, palette().color(QPalette::WindowText), 22));
  bar->addWidget(bookIcon);
  auto *todayBtn = new QToolButton(this);
  todayBtn->setToolTip(u"Today's sales"_s);
  todayBtn->setAccessibleName(u"Today's sales"_s);
  todayBtn->setIcon(kit::Icons::icon(u"receipt_long"_s, palette().color(QPalette::WindowText), 22));
  bar->addWidget(todayBtn);
  column->addLayout(bar);
  signedIn = new CounterSignedInBanner(this);
  column->addWidget(signedIn);
  // Any press at this device keeps a shared device signed in.
  qApp->installEventFilter(this);
  connect(todayBtn, &QToolButton::clicked, this, [this] { kit::detach(showToday(), "CounterScreen.today"); });
  connect(bookIcon, &QToolButton::clicked, this, [this] { kit::detach(showBook(), "CounterScreen.book"); });

  pages = new QStackedWidget(this);
  column->addWidget(pages, 1);

  // ---- the cart ----
  cartPage = new QWidget(pages);
  auto *cartColumn = new QVBoxLayout(cartPage);
  cartColumn->setContentsMargins(0, 0, 0, 12);
  auto *scroll = new QScrollArea(cartPage);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *list = new QWidget;
  auto *listColumn = new QVBoxLayout(list);
  listColumn->setContentsMargins(16, 4, 16, 8);
  listColumn->setSpacing(10);
  auto *stripCard = new QFrame(list);
  stripCard->setObjectName(u"counterTodayCard"_s);
  stripCard->setStyleSheet(u"QFrame#counterTodayCard { background: #E6F1FB; border-radius: 12px; } QLabel { color: #0B3D66; }"_s);
  auto *stripRow = new QHBoxLayout(stripCard);
  stripRow->setContentsMargins(12, 10, 12, 10);
  stripRow->setSpacing(8);
  auto *drop = new QLabel(stripCard);
  drop->setObjectName(u"counterTodayIcon"_s);
  // Falls back to a second icon name when the icon set in use has no "water_drop".
  drop->setPixmap(kit::Icons::pixmap(kit::Icons::has(u"water_drop"_s) ? u"water_drop"_s : u"opacity"_s, QColor(0x0B3D66), 20));
  stripRow->addWidget(drop);
  strip = counterText({}, 14, true, stripCard, false);
  strip->setObjectName(u"counterTodayStrip"_s);
  stripRow->addWidget(strip, 1);
  stripSum = counterText({}, 14, true, stripCard, false);
  stripSum->setObjectName(u"counterTodaySum"_s);
  stripRow->addWidget(stripSum);
  listColumn->addWidget(stripCard);

  banner = new QWidget(list);
  auto *bannerRow = new QHBoxLayout(banner);
  auto *cloudIcon = new QLabel(banner);
  kit::Icons::showThemed(cloudIcon, u"cloud_upload"_s, &kit::ColorScheme::primary, 22);
  bannerRow->addWidget(cloudIcon);
  auto *bannerTexts = new QVBoxLayout;
  bannerTitle = counterText({}, 14, true, banner);
  bannerText = counterText({}, 12, false, banner);
  bannerTexts->addWidget(bannerTitle);
  bannerTexts->addWidget(bannerText);
  bannerRow->addLayout(bannerTexts, 1);
  auto *sendNow = new QPushButton(u"Send now"_s, banner);
  bannerRow->addWidget(sendNow);
  // The same sending also happens without this button; pressing it just asks for it now. The
  // button's banner is visible only while frame->queued is above zero.
  connect(sendNow, &QPushButton::clicked, this, [this] { kit::detach(frame->flushQueue(), "CounterScreen.flush"); });
  listColumn->addWidget(banner);

  refusedBanner = new QWidget(list);
  refusedBanner->setObjectName(u"counterRefusedBanner"_s);
  auto *refusedRow = new QHBoxLayout(refusedBanner);
  auto *refusedIcon = new QLabel(refusedBanner);
  kit::Icons::showThemed(refusedIcon, u"error_outline"_s, &kit::ColorScheme::error, 22);
  refusedRow->addWidget(refusedIcon);
  auto *refusedTexts = new QVBoxLayout;
  refusedTitle = counterText({}, 14, true, refusedBanner);
  refusedText = counterText({}, 12, false, refusedBanner);
  refusedTexts->addWidget(refusedTitle);
  refusedTexts->addWidget(refusedText);
  refusedRow->addLayout(refusedTexts, 1);
  auto *review = new QPushButton(u"Review"_s, refusedBanner);
  refusedRow->addWidget(review);
  connect(review, &QPushButton::clicked, this, [this] { kit::detach(showRefused(), "CounterScreen.refused"); });
  listColumn->addWidget(refusedBanner);

  heldRow = new QWidget(list);
  auto *heldLayout = new QHBoxLayout(heldRow);
  heldLayout->setContentsMargins(0, 0, 0, 0);
  listColumn->addWidget(heldRow);

  mode = new kit::SegmentedButton({u"Sale"_s, u"Cash-out"_s}, list);
  mode->setObjectName(u"counterMode"_s);
  mode->setSelected(0);
  connect(mode, &kit::SegmentedButton::selectionChanged, this, [this] { setCashOut(mode->selected() == 1); });
  listColumn->addWidget(mode);

  cashOutForm = new QWidget(list);
  auto *cashColumn = new QVBoxLayout(cashOutForm);
  cashColumn->setContentsMargins(0, 0, 0, 0);
  // Both money fields are wired the same way: each edit runs refresh(), so the Charge button's
  // amount and its enabled state follow the typing. Clearing a field that held text also counts as
  // an edit.
  auto moneyField = [this](QWidget *parent, const QString &label) {
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(u"₦ "_s);
    field->setAccessibleName(label);
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(field, &QLineEdit::textChanged, this, [this] { refresh(); });
    return field;
  };
  cashColumn->addWidget(counterText(u"Cash to give"_s, 13, true, cashOutForm));
  cashInput = moneyField(cashOutForm, u"Cash to give"_s);
  cashColumn->addWidget(cashInput);
  cashColumn->addWidget(counterText(u"What you hand the customer once the transfer shows Paid."_s, 12, false, cashOutForm));
  cashColumn->addWidget(counterText(u"Your service fee (optional)"_s, 13, true, cashOutForm));
  feeInput = moneyField(cashOutForm, u"Your service fee (optional)"_s);
  cashColumn->addWidget(feeInput);
  cashColumn->addWidget(counterText(u"Added to what the customer transfers."_s, 12, false, cashOutForm));
  listColumn->addWidget(cashOutForm);

  saleBox = new QWidget(list);
  auto *saleColumn = new QVBoxLayout(saleBox);
  saleColumn->setContentsMargins(0, 0, 0, 0);
  saleColumn->setSpacing(8);
  // The line takes the product's name and price as they are at the tap. It goes through add(), the
  // same way a typed amount does, so the screen is refreshed in both cases.
  itemPicker = new CounterItemPicker(this->businessId, {}, {}, [this](const ProductItem &p) {
    CounterLine line;
    line.itemId = p.itemId;
    line.name = p.name;
    line.priceKobo = p.priceKobo;
    line.quantity = 1;
    add(line);
  }, saleBox);
  saleColumn->addWidget(itemPicker);
  auto *typed = new QPushButton(u"Add an amount"_s, saleBox);
  typed->setIcon(kit::Icons::icon(u"dialpad"_s, palette().color(QPalette::ButtonText), 18));
  connect(typed, &QPushButton::clicked, this, [this] { kit::detach(addTyped(), "CounterScreen.addTyped"); });
  saleColumn->addWidget(typed);
  fixingNote = counterText({}, 13, false, saleBox);
  fixingNote->setObjectName(u"counterFixingNote"_s);
  kit::setThemedColor(fixingNote, &kit::ColorScheme::tertiary);
  saleColumn->addWidget(fixingNote);
  hint = counterText(u"Tap menu items or add an amount to start a sale."_s, 14, false, saleBox);
  kit::setThemedColor(hint, &kit::ColorScheme::onSurfaceVariant);
  saleColumn->addWidget(hint);
  linesBox = new QWidget(saleBox);
  auto *linesColumn = new QVBoxLayout(linesBox);
  linesColumn->setContentsMargins(0, 0, 0, 0);
  saleColumn->addWidget(linesBox);
  listColumn->addWidget(saleBox);
  listColumn->addStretch(1);
  scroll->setWidget(list);
  cartColumn->addWidget(scroll, 1);

  chargeBtn = new BusyButton(u"Charge"_s, cartPage);
  chargeBtn->setObjectName(u"counterCharge"_s);
  chargeBtn->setMinimumHeight(48);
  connect(chargeBtn, &QPushButton::clicked, this, [this] { kit::detach(charge(), "CounterScreen.charge"); });
  auto *chargeRow = new QHBoxLayout;
  chargeRow->setContentsMargins(16, 0, 16, 0);
  chargeRow->addWidget(chargeBtn);
  cartColumn->addLayout(chargeRow);
  cardRow = new QWidget(cartPage);
  auto *cardColumn = new QVBoxLayout(cardRow);
  cardColumn->setContentsMargins(16, 0, 16, 0);
  cardBtn = new QPushButton(u"Card"_s, cardRow);
  cardBtn->setObjectName(u"counterCard"_s);
  cardBtn->setMinimumHeight(44);
  cardBtn->setIcon(kit::Icons::icon(u"credit_card"_s, Qt::white, 18));
  cardBtn->setStyleSheet(u"QPushButton { background: #1F9D55; color: white; border-radius: 10px; font-weight: 600; }"
                         u" QPushButton:disabled { background: #9CCFB0; }"_s);
  cardColumn->addWidget(cardBtn);
  cardStatusText = counterText({}, 13, false, cardRow);
  cardStatusText->setAlignment(Qt::AlignCenter);
  cardColumn->addWidget(cardStatusText);
  cardRetryBtn = new QPushButton(u"Try again"_s, cardRow);
  cardRetryBtn->setIcon(kit::Icons::icon(u"refresh"_s, palette().color(QPalette::ButtonText), 18));
  cardColumn->addWidget(cardRetryBtn, 0, Qt::AlignHCenter);
  connect(cardBtn, &QPushButton::clicked, this, [this] { kit::detach(chargeCard(), "CounterScreen.card"); });
  connect(cardRetryBtn, &QPushButton::clicked, this, [this] {
    // Clearing the status shows the "Checking" sentence again and, through refresh(), hides this
    // button until loadTerminal() has brought an answer. The refresh has to be called by hand, as
    // the field is changed directly.
    frame->terminalStatus.clear();
    refresh();
    kit::detach(frame->loadTerminal(), "CounterScreen.terminal");
  });
  cartColumn->addWidget(cardRow);
  recordRow = new QWidget(cartPage);
  auto *record = new QHBoxLayout(recordRow);
  record->setContentsMargins(16, 0, 16, 0);
  cashBtn = new QPushButton(u"Cash"_s, recordRow);
  cashBtn->setIcon(kit::Icons::icon(u"payments"_s, palette().color(QPalette::ButtonText), 18));
  bookBtn = new QPushButton(u"Book it"_s, recordRow);
  bookBtn->setIcon(kit::Icons::icon(u"menu_book"_s, palette().color(QPalette::ButtonText), 18));
  holdBtn = new QPushButton(u"Hold"_s, recordRow);
  holdBtn->setIcon(kit::Icons::icon(u"pause"_s, palette().color(QPalette::ButtonText), 18));
  for (QPushButton *b : {cashBtn, bookBtn, holdBtn}) record->addWidget(b, 1);
  connect(cashBtn, &QPushButton::clicked, this, [this] { kit::detach(recordCash(), "CounterScreen.cash"); });
  connect(bookBtn, &QPushButton::clicked, this, [this] { kit::detach(bookCredit(), "CounterScreen.book"); });
  connect(holdBtn, &QPushButton::clicked, this, [this] { holdSale(); });
  cartColumn->addWidget(recordRow);
  pages->addWidget(cartPage);

  salePage = new QWidget(pages);
  // The layout attaches itself to salePage, so the pointer is not kept. rebuildSale() needs it to
  // be there, as it clears and refills the page through salePage->layout().
  new QVBoxLayout(salePage);
  pages->addWidget(salePage);

  // ---- live reads ----
  ProductService products;
  // A menu that cannot be watched must not stop the counter from opening. The error is recorded
  // and the picker stays hidden, while typed amounts can still be sold.
  try {
    menuSub = products.watchAvailable(this->businessId).listen(this, [this](const QList<ProductItem> &items) {
      menu = items;
      // Products and categories arrive in separate streams and in no fixed order, so each handler
      // stores its own part and hands the picker both latest lists.
      itemPicker->setProducts(menu, categories);
      refresh();
    });
    categoriesSub = products.watchCategories(this->businessId).listen(this, [this](const QList<ProductCategory> &c) {
      categories = c;
      // No refresh is needed here: the cart page shows or hides the picker by the products alone,
      // so a change of categories matters only to the picker itself.
      itemPicker->setProducts(menu, categories);
    });
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, u"CounterScreen.menu"_s);
  }
  // `today` has no value until the first answer, which the sheet shows as a progress ring and the
  // strip as zero. If the stream fails after a list has arrived, that list stays on show.
  todaySub = frame->today().listen(
      this, [this](const QList<CounterSale> &sales) {
        today = sales;
        // An open sheet of today's sales follows the list as sales come in and change.
        if (todaySheet) todaySheet->setSales(today);
        refresh();
      },
      [this](std::exception_ptr) {
        // A list that cannot be read counts as no sales rather than a spinner for ever.
        if (today) return;
        today = QList<CounterSale>{};
        if (todaySheet) todaySheet->setSales(today);
        refresh();
      });
  // refresh() runs on each change that frame announces, so refresh() itself must not do anything
  // that makes frame announce another, or the two would call each other without end.
  connect(frame.get(), &kit::ChangeNotifier::changed, this, [this] { refresh(); });
  // Asks the server to look at the transfer again while the sale on show is waiting. When the sale
  // is gone, settled or a card sale, the timer stops itself at its next tick, so a path that
  // forgets to stop it does no harm for long.
  connect(&nudgeTimer, &kit::Timer::timeout, this, [this] {
    if (frame->sale && frame->sale->isWaiting() && !frame->sale->isCard()) {
      kit::detach(frame->service.nudge(frame->sale->saleId), "CounterScreen.nudge");
    } else {
      nudgeTimer.stop();
    }
  });
  // Only the countdown's text changes each second. Calling refresh() here would delete and rebuild
  // the whole sale page every second, along with any text the user has selected in it.
  connect(&tickTimer, &kit::Timer::timeout, this, [this] {
    if (frame->sale && frame->sale->isWaiting()) updateCountdown();
  });
  refresh();
}

// eventFilter() reads `frame`, which is destroyed together with the other members right after this
// body. The filter comes off the application first, so no event can reach it while the members are
// going away.
CounterScreen::~CounterScreen() {
  qApp->removeEventFilter(this);
  nudgeTimer.stop();
  tickTimer.stop();
}

bool CounterScreen::eventFilter(QObject *watched, QEvent *event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::KeyPress:
      // An application filter sees the events of every object, so the press must land on a widget
      // in this screen's own window to count as activity. One press may arrive more than once as
      // Qt offers it to parent widgets, so touch() has to tolerate repeated calls.
      if (auto *w = qobject_cast<QWidget *>(watched); w && w->window() == window()) frame->touch();
      break;
    default:
      break;
  }
  // The base class answers false, so the event goes on to its target: activity is noted here and
  // never swallowed.
  return QWidget::eventFilter(watched, event);
}

CounterSignedInBanner::CounterSignedInBanner(QWidget *parent) : QFrame(parent) {
  setObjectName(u"counterSignedIn"_s);
  // The tint is the theme's primary colour at low opacity, with 46 of 255 on a dark theme and 26
  // on a light one. It is computed from the theme passed in, and not stored, so that it follows
  // whichever theme is applied.
  kit::setThemedStyleSheet(this, [](const kit::ThemeData &t) {
    QColor tint = t.colors.primary;
    tint.setAlpha(t.isDark() ? 46 : 26);
    return u"#counterSignedIn { background: rgba(%1, %2, %3, %4); border: none; }"
           u" #counterSignedIn QLabel { background: transparent; }"_s
        .arg(tint.red()).arg(tint.green()).arg(tint.blue()).arg(tint.alpha());
  });
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(16, 6, 16, 6);
  row->setSpacing(8);
  auto *icon = new QLabel(this);
  kit::Icons::showThemed(icon, u"person"_s, &kit::ColorScheme::primary, 18);
  row->addWidget(icon);
  who = counterText({}, 13, false, this, false);
  who->setObjectName(u"counterSignedInText"_s);
  who->setMinimumWidth(0);
  // With the Ignored policy the label's text has no say in its width. Otherwise a long name would
  // widen the banner, and setting a shortened text would change the very width it was shortened
  // for.
  who->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(who, 1);
  sharedTag = counterText(u"Shared device"_s, 11, true, this, false);
  sharedTag->setObjectName(u"counterSharedTag"_s);
  kit::setThemedColor(sharedTag, &kit::ColorScheme::primary);
  row->addWidget(sharedTag);
}

void CounterSignedInBanner::setSignedIn(const QString &text, bool shared) {
  // The whole text is kept apart from the label, because the label may hold a shortened form. A
  // wider banner can then show more of it again at the next resize.
  full = text;
  sharedTag->setVisible(shared);
  elide();
}

void CounterSignedInBanner::resizeEvent(QResizeEvent *event) {
  QFrame::resizeEvent(event);
  elide();
}

void CounterSignedInBanner::elide() {
  // Falls back to the banner's width while the label has none, and never goes below 40 pixels. A
  // label of width 0 in a 320 pixel banner is elided to 320, and a label 25 wide to 40. The
  // tooltip carries the full text whatever was cut.
  const int room = who->width() > 0 ? who->width() : width();
  who->setText(QFontMetrics(who->font()).elidedText(full, Qt::ElideRight, std::max(room, 40)));
  who->setToolTip(full);
}

// Names what is on show as the kind of view plus the sale's id, so rebuildSale() can tell a new
// view from an update within the same one. A card sale "x1" goes from "card-x1" to "paid-x1", and
// that change starts the fade.
QString CounterScreen::viewKey() const {
  const std::optional<CounterSale> &s = frame->sale;
  if (!s) return u"cart"_s;
  // Paid is tested before card, so a paid card sale counts as paid. rebuildSale() picks its
  // builder in the same order; if one order changes and the other does not, the key no longer
  // names the page on show.
  if (s->isPaid()) return u"paid-"_s + s->saleId;
  if (s->isBooked()) return u"booked-"_s + s->saleId;
  if (s->isCard()) return u"card-"_s + s->saleId;
  return u"wait-"_s + s->saleId;
}

QStringList CounterScreen::shownTexts() const {
  QStringList out;
  QWidget *page = pages->currentWidget();
  // Visibility is tested relative to the page, so hidden rows are left out even when the screen
  // itself has not been shown in a window.
  for (QLabel *l : page->findChildren<QLabel *>())
    if (l->isVisibleTo(page) && !l->text().isEmpty()) out << l->text();
  return out;
}

QPushButton *CounterScreen::chargeButton() const { return chargeBtn; }

QString CounterScreen::todayStripText() const { return strip->text() + u"   "_s + stripSum->text(); }

// Set before the first await of an action and cleared after it. The handlers also test `busy`
// themselves, so a second call that arrives meanwhile returns without starting another sale.
void CounterScreen::setBusy(bool on) {
  busy = on;
  refresh();
}

// Brings the whole screen in line with the current state. It can be called at any time and as
// often as needed, since it derives everything anew; code that changes the basket, `busy` or
// frame->sale directly has to call it afterwards.
void CounterScreen::refresh() {
  sharedAction->setChecked(frame->shared);
  signedIn->setSignedIn(frame->signedInText(), frame->shared);
  // Today's paid sales.
  qint64 paidCount = 0, paidKobo = 0;
  // A list that has not been read yet counts as empty here, so the strip shows 0 sales and ₦0
  // until the first answer comes.
  for (const CounterSale &s : today.value_or(QList<CounterSale>{}))
    if (s.isPaid()) {
      ++paidCount;
      paidKobo += s.amountKobo;
    }
  // Rounds kobo to the nearest whole naira, halves upwards: 12,349 kobo gives 123 and 12,350 gives
  // 124. The rounding is done once on the sum, so small parts of single sales are not lost one by
  // one.
  const qint64 naira = (paidKobo + 50) / 100;
  strip->setText((seesAllSales ? u"Sales today: "_s : u"Your sales today: "_s) + QString::number(paidCount));
  stripSum->setText(u"₦"_s + QLocale(QLocale::English, QLocale::UnitedStates).toString(naira));
  // The queue.
  banner->setVisible(frame->queued > 0);
  bannerTitle->setText(frame->queued == 1 ? u"1 sale waiting to send"_s : u"%1 sales waiting to send"_s.arg(frame->queued));
  bannerText->setText(u"Sent on its own when the signal is back."_s);
  // Refused sales are out of the line: they wait for the member to fix or discard them.
  if (basket.isEmpty()) {
    // An emptied cart ends the correction; the refused sale stays parked, to be fixed or discarded.
    fixingSoldAt.reset();
    // Both correction fields are cleared together. The time alone would leave the note about
    // correcting on show, and the id alone would make the next sale pass for the refused one.
    fixingClientSaleId.clear();
  }
  // Read after the correction has been ended above, because refusedSales() leaves out the sale
  // being corrected. In the other order, the sale of an emptied cart would be missing from the
  // banner until the next refresh.
  const QList<ParkedSale> refused = refusedSales();
  refusedBanner->setVisible(!refused.isEmpty());
  if (!refused.isEmpty()) {
    refusedTitle->setText(refused.size() == 1 ? u"1 sale was not taken"_s : u"%1 sales were not taken"_s.arg(refused.size()));
    // One reason is shown, that of the last sale in the list. The sheet behind Review gives the
    // reason for each.
    refusedText->setText(refused.last().reason + u" Fix it in the cart or discard it."_s);
  }
  rebuildCart();
  rebuildSale();
}

// Rebuilds the held carts and the lines from nothing and updates the fixed buttons in place.
// Nothing may keep a pointer to a chip or a line row, as they are deleted at each call.
void CounterScreen::rebuildCart() {
  clearBox(heldRow);
  heldRow->setVisible(!basket.held().isEmpty());
  for (int i = 0; i < basket.held().size(); ++i) {
    const HeldCart &h = basket.held()[i];
    auto *chip = new kit::Chip(u"Held %1 · %2"_s.arg(h.clock, h.lines.size() == 1 ? u"1 line"_s : u"%1 lines"_s.arg(h.lines.size())), heldRow);
    chip->setShowCheckmark(false);
    chip->setIcon(kit::Icons::icon(u"pause"_s, palette().color(QPalette::WindowText), 16));
    // The chip remembers its position and not its cart. That holds because every change to the
    // basket in this class is followed by refresh(), which builds new chips with new positions.
    // The line rows below depend on the same rule for their two buttons.
    connect(chip, &QAbstractButton::clicked, this, [this, i] { restoreHeld(i); });
    heldRow->layout()->addWidget(chip);
  }
  // clearBox() took the previous stretch away with the chips, so it is added again each time to
  // keep the chips packed to the left. The cast relies on the constructor having given heldRow a
  // horizontal layout.
  static_cast<QHBoxLayout *>(heldRow->layout())->addStretch(1);
  cashOutForm->setVisible(cashOut);
  saleBox->setVisible(!cashOut);
  itemPicker->setVisible(!menu.isEmpty());
  hint->setVisible(basket.isEmpty());
  fixingNote->setVisible(fixingSoldAt.has_value());
  // The time shown is that of the refused sale, put into business time first, so it matches the
  // time listed in the refused sheet.
  if (fixingSoldAt)
    fixingNote->setText(u"Correcting a sale from %1. Change what was wrong, then take the payment again."_s.arg(
        QLocale(QLocale::English, QLocale::UnitedStates).toString(CounterService::businessTime(*fixingSoldAt), u"d MMM, HH:mm"_s)));
  clearBox(linesBox);
  for (int i = 0; i < basket.lines().size(); ++i) {
    const CounterLine &line = basket.lines()[i];
    auto *row = new QWidget(linesBox);
    auto *r = new QHBoxLayout(row);
    r->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->addWidget(counterText(line.name, 15, true, row));
    texts->addWidget(counterText(CounterCart::naira(line.priceKobo), 13, false, row));
    r->addLayout(texts, 1);
    auto *less = new QToolButton(row);
    less->setToolTip(u"One less"_s);
    less->setAccessibleName(u"One less"_s);
    less->setIcon(kit::Icons::icon(u"remove"_s, palette().color(QPalette::WindowText), 18));
    auto *count = counterText(QString::number(line.quantity), 15, true, row, false);
    auto *more = new QToolButton(row);
    more->setToolTip(u"One more"_s);
    more->setAccessibleName(u"One more"_s);
    more->setIcon(kit::Icons::icon(u"add"_s, palette().color(QPalette::WindowText), 18));
    r->addWidget(less);
    r->addWidget(count);
    r->addWidget(more);
    connect(less, &QToolButton::clicked, this, [this, i] { step(i, -1); });
    connect(more, &QToolButton::clicked, this, [this, i] { step(i, +1); });
    linesBox->layout()->addWidget(row);
  }
  const qint64 cashKobo = CounterCart::koboOf(cashInput->text());
  // The customer transfers the cash and the fee together: 500,000 kobo to hand over and a fee of
  // 10,000 make 510,000 on the button. A fee alone is not enough to charge, since canCharge looks
  // only at the cash.
  const qint64 cashOutTotal = cashKobo + CounterCart::koboOf(feeInput->text());
  const bool canCharge = cashOut ? cashKobo > 0 : !basket.isEmpty();
  // Cards are offered for sales only, so cash-out hides the card row even on a device with a
  // terminal.
  const bool terminal = frame->hasTerminal && !cashOut;
  // Three labels: the bare word when there is nothing to charge, "Transfer" when a card button
  // stands beside it and the two must be told apart, and "Charge" otherwise. When `terminal` is
  // true cashOut is false, so the basket's total is the right amount for that case.
  chargeBtn->setLabel(!canCharge ? u"Charge"_s
                      : terminal ? u"Transfer "_s + CounterCart::naira(basket.totalKobo())
                                 : u"Charge "_s + CounterCart::naira(cashOut ? cashOutTotal : basket.totalKobo()));
  chargeBtn->setBusy(busy);
  chargeBtn->setEnabled(canCharge && !busy);
  cardRow->setVisible(terminal);
  const bool ready = cardReady();
  cardBtn->setVisible(ready);
  cardBtn->setText(basket.isEmpty() ? u"Card"_s : u"Card "_s + CounterCart::naira(basket.totalKobo()));
  cardBtn->setEnabled(!basket.isEmpty() && !busy);
  cardStatusText->setVisible(!ready);
  cardStatusText->setText(counterTerminalStatusText(frame->terminalStatus));
  // Hidden while the check is still running, as there is nothing to repeat yet, and also for an
  // approved status. The row can show neither the card button nor this one, for example when the
  // status is approved but no terminal identity has arrived.
  cardRetryBtn->setVisible(!ready && !frame->terminalStatus.isEmpty() && frame->terminalStatus != u"approved"_s);
  recordRow->setVisible(!cashOut);
  cashBtn->setEnabled(!basket.isEmpty() && !busy);
  bookBtn->setEnabled(!basket.isEmpty() && !busy);
  holdBtn->setEnabled(!basket.isEmpty());
}

void CounterScreen::add(const CounterLine &line) {
  basket.add(line);
  refresh();
}

void CounterScreen::step(int index, int delta) {
  // The basket applies the change of +1 or -1 and decides what becomes of the line. The refresh
  // must follow, because the positions held by the row buttons may have shifted.
  basket.step(index, delta);
  refresh();
}

void CounterScreen::holdSale() {
  // The time is passed in for the held cart, whose chip shows a clock time. Taking it from
  // kit::Clock keeps it on the same clock as the rest of the screen.
  basket.hold(kit::Clock::now());
  refresh();
}

void CounterScreen::restoreHeld(int index) {
  basket.restore(index, kit::Clock::now());
  refresh();
}

void CounterScreen::setCashOut(bool on) {
  cashOut = on;
  // Called both by the switch itself and by fixRefused(). Setting the selection only when it
  // differs keeps the switch's signal from calling back here for a change that is already made.
  if (mode->selected() != (on ? 1 : 0)) mode->setSelected(on ? 1 : 0);
  refresh();
}

kit::Task<void> CounterScreen::addTyped() {
  QPointer<CounterScreen> alive(this);
  auto asking = kit::showDialog(this, [] {
    // The amount is checked inside the dialog, so "Add" does nothing until it comes to more than
    // zero and the user can correct it on the spot.
    auto *dialog = new CounterFormDialog(u"Add an amount"_s, {}, {u"Amount"_s, u"What for (optional)"_s}, u"Cancel"_s,
                                         u"Add"_s, [](const QStringList &v) { return CounterCart::koboOf(v.value(0)) > 0; });
    dialog->setObjectName(u"counterTypedDialog"_s);
    return dialog;
  });
  const kit::Value answer = co_await asking;
  // The screen may be gone by the time the dialog closes, and a cancelled dialog gives no list.
  // Both end here before any member is touched.
  if (!alive || !answer.isList()) co_return;
  const kit::List values = answer.asList();
  if (values.size() < 2) co_return;
  CounterLine line;
  const QString what = values[1].asString().trimmed();
  // The description is optional, so a blank one becomes "Sale"; the line then still has a name on
  // the cart, the receipt and today's list.
  line.name = what.isEmpty() ? u"Sale"_s : what;
  line.priceKobo = CounterCart::koboOf(values[0].asString());
  line.quantity = 1;
  add(line);
}

kit::Task<void> CounterScreen::charge() {
  const qint64 cashKobo = CounterCart::koboOf(cashInput->text());
  // Tested before anything is started, with the input that fits the mode: the cash field for a
  // cash-out and the basket for a sale. The button is disabled in the same cases, but its state is
  // only as fresh as the last refresh.
  if (busy || (cashOut ? cashKobo <= 0 : basket.isEmpty())) co_return;
  QPointer<CounterScreen> alive(this);
  setBusy(true);
  try {
    CounterSale started;
    if (cashOut) {
      auto starting = frame->service.startCashOut(businessId, cashKobo, CounterCart::koboOf(feeInput->text()));
      started = co_await starting;
    } else {
      // A copy that lives in this coroutine for the whole request, so edits made to the basket
      // while the server answers do not touch the lines being sent.
      const QList<CounterLine> lines = basket.lines();
      auto starting = frame->service.startSale(businessId, lines);
      started = co_await starting;
    }
    // The basket is left as it is until newSale() clears it. If starting fails, the cart page
    // therefore still shows the lines, and the user can simply charge again.
    if (alive) follow(started);
  } catch (...) {
    if (alive) ErrorHandler::show(alive, std::current_exception(), {.message = counterFailure(std::current_exception())});
  }
  if (alive) setBusy(false);
}

kit::Task<void> CounterScreen::recordCash() {
  if (basket.isEmpty() || busy) co_return;
  QPointer<CounterScreen> alive(this);
  auto asking = kit::showConfirm(this, u"Paid %1 in cash?"_s.arg(CounterCart::naira(basket.totalKobo())),
                                 u"Count the cash first. The sale is recorded as paid and the goods come off the shelf."_s,
                                 u"Paid in cash"_s, u"Not yet"_s);
  const bool yes = co_await asking;
  if (!yes || !alive) co_return;
  QueuedSale sale;
  // A correction goes out under the refused sale's own id, by which submitRecorded() recognises it
  // and the queue puts it back in place. Any other sale gets a new id here, before the first
  // attempt, and keeps it if it has to wait in the queue.
  sale.clientSaleId = fixingClientSaleId.isEmpty() ? CounterCart::newClientSaleId() : fixingClientSaleId;
  sale.businessId = businessId;
  sale.payment = u"cash"_s;
  sale.lines = basket.lines();
  sale.soldAt = recordedTime();
  // Stamped now, as the sale may be sent much later, when someone else is signed in on this
  // device. refusedSales() uses it to show members only their own refused sales.
  sale.actorUid = AppCloud::currentUid();
  auto submitting = submitRecorded(sale);
  co_await submitting;
}

kit::Task<void> CounterScreen::bookCredit() {
  if (basket.isEmpty() || busy) co_return;
  QPointer<CounterScreen> alive(this);
  const QString amount = CounterCart::naira(basket.totalKobo());
  // `amount` is captured by value and the dialog gets no accept check, so a blank name comes back
  // to this method and is refused below. The cart is kept in that case and the user can book
  // again.
  auto asking = kit::showDialog(this, [amount] {
    auto *dialog = new CounterFormDialog(u"Book it"_s, amount + u" goes in the customer book until they pay. The goods come off the shelf now."_s,
                                         {u"Customer's name"_s, u"Phone (optional)"_s}, u"Cancel"_s, u"Book"_s, {});
    dialog->setObjectName(u"counterBookDialog"_s);
    return dialog;
  });
  const kit::Value answer = co_await asking;
  if (!alive || !answer.isList()) co_return;
  const kit::List values = answer.asList();
  if (values.size() < 2) co_return;
  const QString name = values[0].asString().trimmed();
  const QString phone = values[1].asString().trimmed();
  if (name.isEmpty()) {
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(u"customerName"_s)),
                       {.message = u"Whose book is this? Add the customer's name."_s});
    co_return;
  }
  QueuedSale sale;
  sale.clientSaleId = fixingClientSaleId.isEmpty() ? CounterCart::newClientSaleId() : fixingClientSaleId;
  sale.businessId = businessId;
  sale.payment = u"credit"_s;
  sale.lines = basket.lines();
  sale.soldAt = recordedTime();
  sale.customerName = name;
  sale.customerPhone = phone;
  sale.actorUid = AppCloud::currentUid();
  auto submitting = submitRecorded(sale);
  co_await submitting;
}

// Takes a finished cash or credit sale down one of three paths: a correction goes to
// submitFixed(), an online sale is recorded directly, and one that gets no answer is queued and
// shown as a local sale. Only an outright refusal shows an error and keeps the cart.
kit::Task<void> CounterScreen::submitRecorded(QueuedSale sale) {
  QPointer<CounterScreen> alive(this);
  setBusy(true);
  ConnectivityService *net = nullptr;
  if (AppScope *scope = AppScope::of(this)) net = &scope->connectivity();
  // Without an AppScope there is no connectivity service to ask, and the device counts as online.
  // A wrong guess costs one failed attempt, after which the sale is queued like any other.
  const bool online = net == nullptr || net->isOnline();
  // Corrections are handled first and even when offline, because the refused sale still sits in
  // the queue's parked list and has to be replaced there. Recording it directly would leave the
  // refused copy behind.
  if (!fixingClientSaleId.isEmpty() && sale.clientSaleId == fixingClientSaleId) {
    auto resending = submitFixed(sale, online);
    co_await resending;
    co_return;
  }
  if (online) {
    try {
      auto recording = frame->service.recordSale(sale.toRequest());
      const CounterSale recorded = co_await recording;
      if (alive) {
        showRecorded(recorded);
        setBusy(false);
      }
      co_return;
    } catch (const QueueRefused &refused) {
      // A refusal is a decision by the server, so the sale must not be queued: sending it again
      // unchanged would meet the same answer. The handler stands before the catch-all, which would
      // otherwise treat the refusal as a lost connection.
      const QString words = refused.message;
      if (alive) {
        ErrorHandler::show(alive, std::make_exception_ptr(kit::UserError(words)), {.message = words});
        setBusy(false);
      }
      co_return;
    } catch (...) {
      // No answer or a server failure: the sale waits on this device.
    }
  }
  // Reached when the device is offline or the attempt above failed without a refusal. The sale
  // waits under the same clientSaleId that the failed attempt carried, so both speak of one sale.
  queue.add(sale);
  if (alive) {
    showRecorded(localSale(sale));
    setBusy(false);
  }
}

kit::Task<void> CounterScreen::submitFixed(QueuedSale sale, bool online) {
  QPointer<CounterScreen> alive(this);
  // The corrected sale takes the refused one's place in the line, so it is on this device until the
  // server has it; the line is then sent as any waiting sales are.
  queue.requeue(sale);
  // The correction is over as soon as the sale is back in the line. If it is refused once more,
  // these two fields are set again below.
  fixingClientSaleId.clear();
  fixingSoldAt.reset();
  // Shared ownership lets the sender fill the slot from its own tasks while this method waits, and
  // keeps the slot alive for any task that outlasts this call. It stays empty if the wanted sale
  // was never taken.
  auto recorded = std::make_shared<std::optional<CounterSale>>();
  if (online) {
    const CounterService service = frame->service;
    const QString id = sale.clientSaleId;
    // The lambda captures copies and not `this`, so the queue can go on sending the rest of the
    // line after the screen has been closed.
    CounterQueue::Sender send = [service, recorded, id](QueuedSale queued) { return recordQueued(service, queued, id, recorded); };
    try {
      // Sends the waiting sales of this business and not just the corrected one, hence the id
      // given to recordQueued(). Other sales may be taken or refused in the same run.
      auto flushing = queue.flush(businessId, send, AppCloud::currentUid());
      co_await flushing;
    } catch (...) {
      // Whatever was not sent waits in the line.
    }
  }
  if (!alive) co_return;
  setBusy(false);
  // From here there are three outcomes: an answer in the slot means it was taken, a parked entry
  // under its id means it was refused again, and neither means it is still waiting in the line.
  if (*recorded) {
    showRecorded(**recorded);
    co_return;
  }
  const QList<ParkedSale> parked = queue.parked(businessId);
  const auto again = std::find_if(parked.begin(), parked.end(), [&](const ParkedSale &p) { return p.sale.clientSaleId == sale.clientSaleId; });
  if (again != parked.end()) {
    // Refused once more: the cart stays as corrected, for another change.
    fixingClientSaleId = sale.clientSaleId;
    fixingSoldAt = sale.soldAt;
    refresh();
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(again->reason)), {.message = again->reason});
    co_return;
  }
  // Offline or unanswered: the sale is shown from its local copy, just as a first-time sale would
  // be, and the line keeps it until it can be sent.
  showRecorded(localSale(sale));
}

CounterSale CounterScreen::localSale(const QueuedSale &sale) const {
  CounterSale s;
  // The server has given no id yet, so one is made from the client's: "abc" becomes "local_abc".
  // The views are built from a CounterSale, and this lets them show a queued sale without a path
  // of their own.
  s.saleId = u"local_"_s + sale.clientSaleId;
  s.businessName = businessName;
  s.lines = sale.lines;
  s.amountKobo = sale.amountKobo();
  // No transfer is involved, so what the customer pays equals the sale's amount and no fee is
  // shown.
  s.payableKobo = s.amountKobo;
  const bool cash = sale.payment == u"cash"_s;
  s.status = cash ? u"paid"_s : u"booked"_s;
  s.createdAt = sale.soldAt;
  if (cash) s.paidAt = sale.soldAt;
  s.paymentMethod = sale.payment;
  s.customerName = sale.customerName;
  s.customerPhone = sale.customerPhone;
  return s;
}

// Ends the watch as well as both timers. It has to run before frame->sale is replaced or emptied
// for good, or a late update from the old sale would put that sale back on the screen.
void CounterScreen::stopFollowing() {
  saleSub = kit::Subscription();
  nudgeTimer.stop();
  tickTimer.stop();
}

// Puts an already decided cash or credit sale on show. There is nothing left to watch, so any
// earlier watch ends first. Emptying the basket also ends a correction through refresh(), and a
// booked sale prints nothing by itself.
void CounterScreen::showRecorded(const CounterSale &sale) {
  stopFollowing();
  autoPrinted = false;
  frame->sale = sale;
  basket.clear();
  refresh();
  if (sale.isPaid()) onPaid(sale);
}

// Shows a started sale and lets the server's record drive it from there. The old subscription goes
// before frame->sale changes, so an update for the previous sale cannot overwrite the new one.
void CounterScreen::follow(const CounterSale &sale) {
  saleSub = kit::Subscription();
  autoPrinted = false;
  frame->sale = sale;
  refresh();
  saleSub = frame->service.watchSale(sale.saleId).listen(
      this,
      [this](const std::optional<CounterSale> &value) {
        // An update without a sale is skipped, so the last known state stays on show and the
        // screen does not fall back to the cart in the middle of a payment.
        if (!value) return;
        // Worked out before frame->sale is overwritten, because it compares the old state with the
        // new. Later updates of a sale that is already paid give false, so onPaid() runs on the
        // change to Paid and not at each update.
        const bool turnedPaid = value->isPaid() && !(frame->sale && frame->sale->isPaid());
        frame->sale = value;
        refresh();
        if (turnedPaid) onPaid(*value);
      },
      [](std::exception_ptr) {});
  nudgeTimer.start(6s, true);
  tickTimer.start(1s, true);
}

void CounterScreen::onPaid(const CounterSale &sale) {
  nudgeTimer.stop();
  // The terminal app prints its own slip for a card payment; anything else prints once by itself, on a
  // built-in printer only.
  if (autoPrinted || sale.isCard()) return;
  QPointer<CounterScreen> alive(this);
  // The sale and the pointer are handed over as parameters and not as captures. The lambda object
  // is gone after this statement, and its captures with it, while parameters are kept in the
  // coroutine's own frame until it ends.
  kit::detach([](QPointer<CounterScreen> alive, CounterSale sale) -> kit::Task<void> {
    auto asking = CounterPrinter::instance().isAvailable();
    const bool present = co_await asking;
    // autoPrinted is tested again because another call may have got here while the printer was
    // being looked for. Setting it before printing means a failed print is not repeated by itself;
    // the message points to the button instead.
    if (!present || !alive || alive->autoPrinted) co_return;
    alive->autoPrinted = true;
    try {
      auto printing = CounterPrinter::instance().printSale(sale);
      co_await printing;
    } catch (...) {
      if (alive)
        ErrorHandler::show(alive, std::current_exception(),
                           {.message = u"The printer did not print. Check the paper, then tap Print receipt."_s});
    }
  }(alive, sale), "CounterScreen.autoPrint");
}

bool CounterScreen::cardReady() const {
  // All three are needed: a terminal in the device, the approval, and the identity whose serial
  // chargeCard() sends to the server.
  return frame->hasTerminal && frame->terminalStatus == u"approved"_s && frame->terminalIdentity.has_value();
}

kit::Task<void> CounterScreen::chargeCard() {
  // The serial is checked here as well, since cardReady() asks only for an identity and not for
  // what is in it. Without a serial the method returns before any sale is started.
  if (cashOut || basket.isEmpty() || busy || !frame->terminalIdentity || frame->terminalIdentity->serial.isEmpty()) co_return;
  QPointer<CounterScreen> alive(this);
  setBusy(true);
  try {
    const QList<CounterLine> lines = basket.lines();
    auto starting = frame->service.startCardSale(businessId, lines, frame->terminalIdentity->serial);
    const CounterSale started = co_await starting;
    if (alive) {
      // Watching starts before the terminal opens, so a change the server records while the
      // customer is still at the machine reaches the screen. `busy` stays on until takeCard() has
      // returned.
      follow(started);
      auto taking = takeCard(started);
      co_await taking;
    }
  } catch (...) {
    if (alive) ErrorHandler::show(alive, std::current_exception(), {.message = counterFailure(std::current_exception())});
  }
  if (alive) setBusy(false);
}

kit::Task<void> CounterScreen::takeCard(CounterSale sale) {
  // The terminal app is never opened twice at once; the server alone decides what it took.
  if (cardBusy) co_return;
  if (sale.isOliveCard()) {
    auto taking = takeCardOlive({}, {});
    co_await taking;
    co_return;
  }
  QPointer<CounterScreen> alive(this);
  // Kept apart from `busy`, because buildCard() uses it to choose its words and to hide the retry
  // and cancel buttons while the terminal app is open. The refresh makes that visible before the
  // wait begins.
  cardBusy = true;
  refresh();
  try {
    auto paying = FlutterwavePos::payByCard(sale.amountKobo);
    const FlutterwaveCardResult result = co_await paying;
    // An empty payload means the terminal gave nothing to report, so the server is told nothing.
    // After a report, too, frame->sale is left alone here: the new state arrives through the watch
    // set up by follow().
    if (!result.payload.isEmpty()) {
      auto reporting = frame->service.reportCardResult(sale.saleId, result.statusCode, result.message, result.payload);
      co_await reporting;
    }
  } catch (...) {
    if (alive)
      ErrorHandler::show(alive, std::current_exception(), {.message = u"The card machine did not open. Try again."_s});
  }
  if (!alive) co_return;
  // Reached after success and failure alike, as the catch above does not return. If it were
  // skipped, the card view would stay on "Follow the card machine" with no way to retry or cancel.
  cardBusy = false;
  refresh();
}

kit::Task<void> CounterScreen::takeCardOlive(QString stan, QString rrn) {
  // An Olive terminal's own app is not on this desktop: the sale stays in the Card view until the
  // server's record of it changes, as every card outcome reaches the counter.
  Q_UNUSED(stan);
  Q_UNUSED(rrn);
  co_return;
}

kit::Task<void> CounterScreen::retryOlive(CounterSale sale) {
  // Allows one retry at a time. Each retry asks the server for a new attempt, so a double tap
  // would otherwise ask for two.
  if (oliveRetrying) co_return;
  QPointer<CounterScreen> alive(this);
  oliveRetrying = true;
  try {
    auto retrying = frame->service.retryCardSale(sale.saleId);
    const CardRetry attempt = co_await retrying;
    if (alive) {
      auto taking = takeCardOlive(attempt.stan, attempt.rrn);
      co_await taking;
    }
  } catch (...) {
    if (alive) ErrorHandler::show(alive, std::current_exception(), {.message = counterFailure(std::current_exception())});
  }
  if (alive) oliveRetrying = false;
}

kit::Task<void> CounterScreen::cardAgain(CounterSale sale) {
  // A declined Olive sale needs a new attempt from the server before the card can be taken again.
  // In all other cases the sale already started can go straight back to takeCard().
  if (sale.isOliveCard() && sale.cardDeclined()) {
    auto retrying = retryOlive(sale);
    co_await retrying;
  } else {
    auto taking = takeCard(sale);
    co_await taking;
  }
}

QString CounterScreen::staticAccountPayload(const CounterSale &sale, const QString &businessId) {
  const kit::Map payload{{"type", wallet_code::payloadType},
                         {"recipientUid", businessId},
                         {"businessId", businessId},
                         {"accountNumber", sale.staticAccountNumber},
                         {"businessName", sale.businessName},
                         {"amount", kit::Value(double(sale.amountKobo) / 100.0)}};
  return kit::json::encodeToString(kit::Value(payload));
}

QString CounterScreen::cancelWarning(const CounterSale &sale) {
  // A card sale has no account that closes, so it gets its own sentence. The advice to keep
  // waiting is in both texts, since money may already be on its way when the user presses Cancel.
  if (sale.isCard())
    return u"A card payment for it is no longer taken after this. If the card machine has already approved it, keep waiting instead."_s;
  QString words = u"Its one-time account closes at once: a transfer sent to it after this is refused and stays with the "
                  u"customer's bank, and the sale is not paid. If the customer has already sent the money, keep waiting instead."_s;
  if (sale.hasStaticAccount())
    words += u" A transfer to the business account still reaches you, as money in, not as this sale."_s;
  return words;
}

QString CounterScreen::receiptFileName(const CounterSale &sale) {
  // Uses the receipt number when there is one and the first eight characters of the sale's id
  // otherwise: "12345678-90ab" gives "receipt_12345678.pdf". receiptDataOf() picks the printed
  // number by the same rule, so file and receipt agree.
  return u"receipt_"_s + (sale.receiptNumber.isEmpty() ? sale.saleId.left(8) : sale.receiptNumber) + u".pdf"_s;
}

BusinessReceiptData CounterScreen::receiptDataOf(const CounterSale &sale, const BusinessIdentity &identity) {
  BusinessReceiptData d;
  d.businessName = identity.name;
  d.verified = identity.verified;
  d.logo = identity.logo;
  d.amountKobo = sale.amountKobo;
  d.method = sale.methodLabel();
  d.description = lineSummary(sale.lines);
  d.receiptNumber = sale.receiptNumber.isEmpty() ? sale.saleId.left(8) : sale.receiptNumber;
  // The time of payment when it is known, else the present moment, put into local time for the
  // reader. A booked sale without a paidAt therefore carries the time its slip was made.
  d.date = (sale.paidAt ? *sale.paidAt : kit::Clock::now()).toLocalTime();
  // Cash and credit sales are entered by the member at the counter, with no bank or card payment
  // behind them, and the receipt data says so.
  d.manual = sale.isCash() || sale.isCredit();
  // The last value is the line's total, in kobo like the price: 3 pieces at 25,000 give 75,000.
  for (const CounterLine &l : sale.lines) d.lines.append({l.name, l.quantity, l.priceKobo, l.quantity * l.priceKobo});
  return d;
}

// Tries the card terminal's printer, then a built-in printer, then a PDF in the share sheet. The
// first way that does not throw ends the method, so one receipt comes out; a failed way is passed
// over without a message because the next one follows.
kit::Task<void> CounterScreen::print(CounterSale sale) {
  QPointer<CounterScreen> alive(this);
  if (frame->hasTerminal) {
    try {
      auto printing = FlutterwavePos::printReceipt(sale);
      co_await printing;
      co_return;
    } catch (...) {
      // The next way is tried.
    }
    // The failed attempt may have taken a while, so the screen is checked again before the next
    // way is tried. The later steps use its members and open a sheet on it.
    if (!alive) co_return;
  }
  {
    auto asking = CounterPrinter::instance().isAvailable();
    const bool present = co_await asking;
    if (!alive) co_return;
    if (present) {
      try {
        auto printing = CounterPrinter::instance().printSale(sale);
        co_await printing;
        co_return;
      } catch (...) {
        // The receipt sheet is the last way.
      }
      if (!alive) co_return;
    }
  }
  auto loading = loadBusinessIdentity(businessId, businessName);
  const BusinessIdentity identity = co_await loading;
  if (!alive) co_return;
  const BusinessReceiptData data = receiptDataOf(sale, identity);
  // `data` is captured by value because the PDF is built only when the sheet asks for a page
  // format, possibly more than once, by which time this method's other values may have changed.
  auto showing = ReceiptShareSheet::show(
      alive, [data](ReceiptPageFormat format) { return buildBusinessReceiptPdf(data, format); }, receiptFileName(sale),
      identity.name + u": "_s + CounterCart::naira(sale.amountKobo) + u" received"_s);
  co_await showing;
}

kit::Task<void> CounterScreen::cancelSale() {
  if (!frame->sale) co_return;
  QPointer<CounterScreen> alive(this);
  // The id is copied before the question is asked: while the dialog is open, an update can replace
  // frame->sale, and the reference would no longer be the sale the user was asked about.
  const QString saleId = frame->sale->saleId;
  auto asking = kit::showConfirm(this, u"Cancel this sale?"_s,
                                 cancelWarning(*frame->sale),
                                 u"Cancel sale"_s, u"Keep waiting"_s);
  const bool yes = co_await asking;
  if (!yes || !alive) co_return;
  try {
    auto cancelling = frame->service.cancel(saleId);
    co_await cancelling;
  } catch (...) {
    // A cancel the server did not confirm: say so and keep following the sale, whose money may still come.
    if (alive)
      ErrorHandler::show(alive, std::current_exception(),
                         {.message = u"Could not cancel this sale. It is still open: keep waiting or try again."_s});
    co_return;
  }
  // The screen goes back to an empty cart only after the server has accepted the cancellation.
  // Until then the sale stays on show and is still being watched.
  if (alive) newSale();
}

// Starts afresh after a finished or cancelled sale. The chosen mode is kept, so someone doing
// cash-outs stays on that form. Held carts are not mentioned here; only the current lines are
// cleared.
void CounterScreen::newSale() {
  fixingSoldAt.reset();
  fixingClientSaleId.clear();
  stopFollowing();
  // Clearing a filled field fires textChanged and with it a refresh while frame->sale is still
  // set. That interim rebuild does no harm, and the refresh at the end shows the final state.
  cashInput->clear();
  feeInput->clear();
  frame->sale.reset();
  basket.clear();
  refresh();
}

void CounterScreen::updateCountdown() {
  // There is no label to write to on views other than the transfer page, or when the sale has no
  // expiry time.
  if (!countdown || !frame->sale || !frame->sale->expiresAt) return;
  const qint64 left = kit::Clock::now().secsTo(*frame->sale->expiresAt);
  // Exactly zero seconds left still counts as working; the expired sentence starts one second
  // later. With 125 seconds left the other branch reads "2 min 5 s".
  if (left < 0) {
    countdown->setText(u"This account number has expired. If the customer has not paid, cancel and charge again."_s);
  } else {
    countdown->setText(u"This account works for %1 min %2 s more, for this amount only."_s.arg(left / 60).arg(left % 60));
  }
}

void CounterScreen::rebuildSale() {
  const QString key = viewKey();
  // Each change of view fades the new one in; a sale's own updates within a view do not.
  const bool changed = key != shownViewKey;
  // Stored on each pass, the cart included, so going from a sale to the cart and on to another
  // sale is seen as a change each time.
  shownViewKey = key;
  if (!frame->sale) {
    pages->setCurrentWidget(cartPage);
    saleKey.clear();
    if (changed) kit::Motion::fadeIn(cartPage, 220);
    return;
  }
  clearBox(salePage);
  // clearBox() has just deleted the label this pointed to. Without the reset, the next tick would
  // write to a deleted widget; buildWaiting() sets it again if its page has a countdown.
  countdown = nullptr;
  // A reference into frame->sale, good only until the sale is replaced. The builders must
  // therefore copy whatever their button handlers will need later.
  const CounterSale &s = *frame->sale;
  QWidget *view = s.isPaid() ? buildPaid(s) : s.isBooked() ? buildBooked(s) : s.isCard() ? buildCard(s) : buildWaiting(s);
  // The builders return views without a parent; adding one to this layout gives it to salePage,
  // which then owns it until the next clearBox().
  salePage->layout()->addWidget(view);
  saleKey = key;
  pages->setCurrentWidget(salePage);
  if (changed) kit::Motion::fadeIn(salePage, 220);
  // The label is created empty, so it is filled at once here. Otherwise it would stay blank until
  // the next tick, at each rebuild.
  updateCountdown();
}

namespace {

// The merchant fee the server reckons for this sale, under what the customer pays.
void addMerchantFee(QVBoxLayout *column, const CounterSale &s, QWidget *view) {
  const QString line = s.merchantFeeLine();
  if (line.isEmpty()) return;
  QLabel *fee = counterText(line, 12, false, view);
  fee->setObjectName(u"counterMerchantFee"_s);
  column->addWidget(fee);
}

}  // namespace

QWidget *CounterScreen::buildWaiting(const CounterSale &s) {
  auto *view = new QWidget;
  auto *c = new QVBoxLayout(view);
  c->setContentsMargins(20, 12, 20, 12);
  c->setSpacing(10);
  // What the customer pays beyond the sale: 505,000 payable for a sale of 500,000 kobo is a
  // transfer fee of 5,000, or ₦50. Zero hides the fee wording.
  const auto fee = s.payableKobo - s.amountKobo;
  if (s.isCashOut()) {
    auto *notice = counterText(u"Give "_s + CounterCart::naira(s.cashKobo) +
                                   u" cash only when this screen shows Paid. Never on a text alert or a screenshot."_s,
                               14, true, view);
    notice->setStyleSheet(u"background: #FEF3C7; padding: 8px; border-radius: 8px;"_s);
    c->addWidget(notice);
  }
  c->addWidget(counterText(u"Ask the customer to transfer"_s, 15, false, view));
  // The large figure has to match the account the customer is shown first. A transfer to the
  // business account is free of the fee, so it shows the plain amount; with just the one-time
  // account it is the payable amount, fee included.
  c->addWidget(counterText(CounterCart::naira(s.hasStaticAccount() ? s.amountKobo : s.payableKobo), 32, true, view));
  if (!s.hasStaticAccount() && fee > 0)
    c->addWidget(counterText(u"Sale "_s + CounterCart::naira(s.amountKobo) + u" + "_s + CounterCart::naira(fee) + u" transfer fee"_s, 13, false, view));
  if (s.hasStaticAccount()) {
    auto *card = new QFrame(view);
    card->setObjectName(u"counterStaticAccount"_s);
    kit::setThemedStyleSheet(card, [](const kit::ThemeData &t) {
      return u"#counterStaticAccount { background: %1; border: 1px solid %2; border-radius: 14px; }"
             u" #counterStaticAccount QLabel { color: %3; background: transparent; border: none; }"_s
          .arg(t.colors.primaryContainer.name(), t.colors.outlineVariant.name(), t.colors.onPrimaryContainer.name());
    });
    auto *cc = new QVBoxLayout(card);
    cc->setContentsMargins(14, 12, 14, 12);
    auto *head = new QHBoxLayout;
    auto *seal = new QLabel(card);
    kit::Icons::showThemed(seal, u"verified"_s, &kit::ColorScheme::primary, 18);
    head->addWidget(seal);
    head->addWidget(counterText(u"Business account · best, no fee"_s, 13, true, card), 1);
    cc->addLayout(head);
    auto *beside = new QHBoxLayout;
    beside->setSpacing(12);
    auto *facts = new QVBoxLayout;
    facts->addWidget(counterText(s.staticBankName, 13, false, card));
    auto *number = counterText(groupedAccount(s.staticAccountNumber), 24, true, card);
    number->setTextInteractionFlags(Qt::TextSelectableByMouse);
    facts->addWidget(number);
    facts->addWidget(counterText(s.staticAccountName, 13, false, card));
    if (!s.backupAccountNumber.isEmpty())
      facts->addWidget(counterText(u"or "_s + groupedAccount(s.backupAccountNumber) + u" · "_s + s.backupBankName, 12, false, card));
    auto *copy = new QPushButton(u"Copy"_s, card);
    // The number is copied as stored, without the spaces that groupedAccount() adds for reading,
    // so "012 345 6789" on the card is pasted as "0123456789". It is held by value because `s`
    // does not outlive the next update.
    const QString stored = s.staticAccountNumber;
    connect(copy, &QPushButton::clicked, this, [this, stored] {
      if (const auto &clipboard = AppCloud::platform().clipboard) clipboard->setText(stored);
      ErrorHandler::success(this, u"Account number copied"_s);
    });
    facts->addWidget(copy, 0, Qt::AlignLeft);
    beside->addLayout(facts, 1);
    auto *qr = new QrCodeView(staticAccountPayload(s, businessId), 116, card);
    qr->setObjectName(u"counterStaticAccountQr"_s);
    qr->setFixedSize(116, 116);
    beside->addWidget(qr, 0, Qt::AlignTop);
    cc->addLayout(beside);
    cc->addWidget(counterText(u"Scan with Talvik to pay "_s + CounterCart::naira(s.amountKobo) + u", or transfer from any bank app."_s, 12, false, card));
    c->addWidget(card);
    // The one-time number is second choice here, so its higher price is spelled out in this line
    // and not in the large figure above.
    QString oneTime = u"Or a one-time number for this sale only"_s;
    if (fee > 0)
      oneTime += u" ("_s + CounterCart::naira(s.payableKobo) + u", includes a "_s + CounterCart::naira(fee) + u" transfer fee)"_s;
    c->addWidget(counterText(oneTime, 13, false, view));
  }
  auto *panel = new QWidget(view);
  panel->setObjectName(u"counterOneTimeAccount"_s);
  panel->setStyleSheet(u"#counterOneTimeAccount { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #0B5CAD, stop:1 #1E88E5); border-radius: 16px; } QLabel { color: white; }"_s);
  auto *pc = new QVBoxLayout(panel);
  pc->setContentsMargins(16, 14, 16, 14);
  pc->addWidget(counterText(s.bankName, 13, false, panel));
  auto *account = counterText(s.accountNumber, 28, true, panel, false);
  account->setObjectName(u"counterAccountNumber"_s);
  account->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont af = account->font();
  af.setLetterSpacing(QFont::AbsoluteSpacing, 3);
  account->setFont(af);
  pc->addWidget(account);
  pc->addWidget(counterText(s.accountName, 13, false, panel));
  auto *copy = new QPushButton(u"Copy"_s, panel);
  const QString number = s.accountNumber;
  connect(copy, &QPushButton::clicked, this, [this, number] {
    if (const auto &clipboard = AppCloud::platform().clipboard) clipboard->setText(number);
    ErrorHandler::success(this, u"Account number copied"_s);
  });
  pc->addWidget(copy);
  c->addWidget(panel);
  // Decided once when the page is built: an expired account gets no waiting ring, and its
  // countdown is set in bold. A sale without an expiry time never counts as expired.
  const bool expired = s.expiresAt && kit::Clock::now().secsTo(*s.expiresAt) < 0;
  if (!expired) {
    auto *waiting = new QHBoxLayout;
    auto *ring = new kit::ProgressRing(view);
    ring->setDiameter(18);
    waiting->addWidget(ring);
    waiting->addWidget(counterText(u"Waiting for the transfer. This closes by itself when the money arrives."_s, 13, false, view), 1);
    c->addLayout(waiting);
  }
  addMerchantFee(c, s, view);
  if (s.expiresAt) {
    // Made without text; rebuildSale() fills it once the view is in place and the tick timer keeps
    // it up to date.
    countdown = counterText({}, 13, expired, view);
    countdown->setObjectName(u"counterCountdown"_s);
    c->addWidget(countdown);
  }
  c->addWidget(cancelSaleButton(view));
  c->addStretch(1);
  return view;
}

QPushButton *CounterScreen::cancelSaleButton(QWidget *view) {
  auto *cancel = new QPushButton(u"Cancel sale"_s, view);
  cancel->setObjectName(u"counterCancelSale"_s);
  // The handler carries no sale with it. cancelSale() reads the current one from frame when it is
  // pressed and returns if there is none.
  connect(cancel, &QPushButton::clicked, this, [this] { kit::detach(cancelSale(), "CounterScreen.cancel"); });
  return cancel;
}

QWidget *CounterScreen::buildCard(const CounterSale &s) {
  auto *view = new QWidget;
  auto *c = new QVBoxLayout(view);
  c->setContentsMargins(20, 12, 20, 12);
  QString title, text;
  // The order of these cases matters. Uncertain comes first, so its warning not to charge again
  // wins even while the terminal is busy; busy comes before approved and declined, so an older
  // result is not shown while the card is being tried again.
  if (s.isUncertain()) {
    title = u"Payment being checked"_s;
    text = u"The card machine did not confirm this payment. Do not charge the card again - Talvik is checking whether the customer was charged and will mark this sale Paid or not. You can carry on serving."_s;
  } else if (cardBusy) {
    title = u"Follow the card machine"_s;
    text = u"The customer taps or inserts their card and enters their PIN."_s;
  } else if (s.cardApproved()) {
    title = u"Approved - confirming"_s;
    text = u"The card machine approved it. This turns to Paid as soon as Flutterwave confirms the payment to Talvik."_s;
  } else if (s.cardDeclined()) {
    title = u"Not approved"_s;
    text = s.cardMessage.isEmpty() ? u"The card was not charged. Try again, or take a transfer."_s : s.cardMessage;
  } else {
    title = u"Card payment not finished"_s;
    text = u"Try the card again, or cancel."_s;
  }
  auto *mark = new QLabel(view);
  // The amber mark is for a refusal that still stands. The two extra conditions repeat the order
  // of the cases above, so the mark never says declined while the words say something else.
  if (s.cardDeclined() && !s.isUncertain() && !cardBusy)
    kit::Icons::show(mark, u"credit_card_off"_s, QColor(0xF59E0B), 56);
  else
    kit::Icons::showThemed(mark, u"credit_card"_s, &kit::ColorScheme::primary, 56);
  mark->setAlignment(Qt::AlignCenter);
  c->addWidget(mark);
  c->addWidget(counterText(CounterCart::naira(s.amountKobo), 32, true, view));
  c->addWidget(counterText(title, 18, true, view));
  c->addWidget(counterText(text, 14, false, view));
  addMerchantFee(c, s, view);
  if (s.isUncertain()) {
    // An uncertain payment offers neither a retry nor a cancel, as the customer may already have
    // been charged. The one way on is back to the counter, and the server settles the sale in its
    // own time.
    auto *back = new QPushButton(u"Back to the counter"_s, view);
    back->setIcon(kit::Icons::icon(u"arrow_back"_s, palette().color(QPalette::ButtonText), 18));
    connect(back, &QPushButton::clicked, this, [this] {
      frame->sale.reset();
      refresh();
    });
    c->addWidget(back);
  } else if (cardBusy || s.cardApproved()) {
    auto *ring = new kit::ProgressRing(view);
    ring->setDiameter(24);
    c->addWidget(ring, 0, Qt::AlignHCenter);
  } else {
    auto *again = new QPushButton(u"Try the card again"_s, view);
    again->setObjectName(u"counterCardAgain"_s);
    again->setMinimumHeight(44);
    again->setStyleSheet(u"QPushButton { background: #1F9D55; color: white; border-radius: 10px; font-weight: 600; }"_s);
    // A copy for the handler, since `s` refers to frame->sale and that can be replaced before the
    // button is pressed.
    const CounterSale sale = s;
    connect(again, &QPushButton::clicked, this, [this, sale] { kit::detach(cardAgain(sale), "CounterScreen.cardAgain"); });
    c->addWidget(again);
  }
  // Also shown for an approved sale that waits for its confirmation, which is why cancelWarning()
  // tells the user to keep waiting if the machine has approved the card.
  if (!cardBusy && !s.isUncertain()) {
    c->addWidget(cancelSaleButton(view));
  }
  c->addStretch(1);
  return view;
}

QWidget *CounterScreen::buildPaid(const CounterSale &s) {
  auto *view = new QWidget;
  QVBoxLayout *c = counterOutcome(view, u"check_circle"_s, QColor(0x1F9D55));
  // A paid cash-out is the moment to hand over money, so the cash to give stands above the amount
  // received. The two differ by the service fee.
  if (s.isCashOut()) {
    auto *give = counterText(u"Give "_s + CounterCart::naira(s.cashKobo) + u" cash now"_s, 26, true, view);
    give->setStyleSheet(u"color: #1F9D55;"_s);
    c->addWidget(give);
  }
  c->addWidget(counterText(s.isCash() ? u"Paid in cash"_s : u"Paid"_s, 22, true, view));
  if (s.isLocal()) c->addWidget(counterText(u"Kept on this phone; sent when the network is back."_s, 13, false, view));
  c->addWidget(counterText(CounterCart::naira(s.amountKobo), 28, true, view));
  if (!s.receiptNumber.isEmpty()) c->addWidget(counterText(u"Receipt no. "_s + s.receiptNumber, 13, false, view));
  addMerchantFee(c, s, view);
  auto *printing = new QPushButton(u"Print receipt"_s, view);
  printing->setObjectName(u"counterPrint"_s);
  // Capturing `s` by value copies the whole sale and not the reference, so the receipt printed
  // later is for the sale this page was built from.
  connect(printing, &QPushButton::clicked, this, [this, s] { kit::detach(print(s), "CounterScreen.print"); });
  c->addWidget(printing);
  auto *again = new QPushButton(u"New sale"_s, view);
  again->setObjectName(u"counterNewSale"_s);
  connect(again, &QPushButton::clicked, this, [this] { newSale(); });
  c->addWidget(again);
  c->addStretch(1);
  return view;
}

QWidget *CounterScreen::buildBooked(const CounterSale &s) {
  auto *view = new QWidget;
  QVBoxLayout *c = counterOutcome(view, u"menu_book"_s, QColor(0xF59E0B));
  c->addWidget(counterText(u"Booked"_s, 22, true, view));
  c->addWidget(counterText(CounterCart::naira(s.amountKobo), 28, true, view));
  // The phone number is optional, and its separator is added only together with it, so the line
  // never ends in a loose dot.
  c->addWidget(counterText(u"For "_s + s.customerName + (s.customerPhone.isEmpty() ? QString() : u" · "_s + s.customerPhone), 14, false, view));
  // A booked sale that is still on this device says so, because until it is sent it is not yet in
  // the book that the server keeps.
  c->addWidget(counterText(s.isLocal() ? u"Kept on this phone; sent when the network is back. Settle it from the customer book when they pay."_s
                                       : u"Settle it from the customer book when they pay."_s,
                           13, false, view));
  auto *slip = new QPushButton(u"Print the slip"_s, view);
  slip->setObjectName(u"counterPrint"_s);
  connect(slip, &QPushButton::clicked, this, [this, s] { kit::detach(print(s), "CounterScreen.print"); });
  c->addWidget(slip);
  auto *again = new QPushButton(u"New sale"_s, view);
  again->setObjectName(u"counterNewSale"_s);
  connect(again, &QPushButton::clicked, this, [this] { newSale(); });
  c->addWidget(again);
  c->addStretch(1);
  return view;
}

// ---- today's sales ----

QString CounterScreen::statusLabel(const QString &status) {
  if (status == u"paid"_s) return u"Paid"_s;
  if (status == u"awaiting_payment"_s) return u"Waiting"_s;
  if (status == u"booked"_s) return u"Booked"_s;
  if (status == u"cancelled"_s) return u"Cancelled"_s;
  // A status without a label here is shown as the server sent it, so a new one is visible in the
  // list and not blank.
  return status;
}

QString CounterScreen::todayRowSubtitle(const CounterSale &sale, bool seesAll) {
  QStringList parts;
  if (sale.createdAt) parts << CounterService::businessTime(*sale.createdAt).toString(u"HH:mm"_s);
  // The member's name is useful only to someone who sees everyone's sales; for others each row is
  // their own.
  if (seesAll && !sale.actorName.isEmpty()) parts << sale.actorName;
  QStringList names;
  // At most three names keep the row short. A sale at 14:05 of rice, beans, oil and salt reads
  // "14:05 · Rice, Beans, Oil", with nothing to mark the fourth. The template argument is needed
  // because size() is a qsizetype and 3 an int.
  for (int i = 0; i < std::min<qsizetype>(3, sale.lines.size()); ++i) names << sale.lines[i].name;
  if (!names.isEmpty()) parts << names.join(u", "_s);
  return parts.join(u" · "_s);
}

kit::Task<void> CounterScreen::showToday() {
  QPointer<CounterScreen> screen(this);
  auto showing = kit::showSheet(this, [screen]() -> QWidget * {
    auto *sheet = new CounterTodaySheet(screen);
    if (screen) {
      // Remembering the sheet lets the handlers of the today stream push new lists into it while
      // it is open. The list known so far goes in at once, so it does not open on a ring when the
      // sales are already here.
      screen->todaySheet = sheet;
      sheet->setSales(screen->today);
    }
    return sheet;
  }, kit::SheetOptions{.heightFraction = 0.8});
  co_await showing;
}

// Holds just an empty body; setSales() fills it. The screen is kept as a QPointer, so the sheet
// and its row handlers can tell when the screen has gone.
CounterTodaySheet::CounterTodaySheet(QPointer<CounterScreen> screen, QWidget *parent)
    : QWidget(parent), screen(std::move(screen)) {
  setObjectName(u"counterTodaySheet"_s);
  auto *c = new QVBoxLayout(this);
  c->setContentsMargins(20, 8, 20, 16);
  body = new QWidget(this);
  auto *rows = new QVBoxLayout(body);
  rows->setContentsMargins(0, 0, 0, 0);
  c->addWidget(body);
  c->addStretch(1);
}

QStringList CounterTodaySheet::shownTexts() const {
  QStringList out;
  for (QLabel *l : body->findChildren<QLabel *>())
    if (!l->text().isEmpty()) out << l->text();
  return out;
}

// Tells three states apart: no value is a list still loading and shows a ring, an empty list says
// there are no sales, and the rest gets a row each. The body is rebuilt at each call, so rows must
// not be held on to.
void CounterTodaySheet::setSales(const std::optional<QList<CounterSale>> &sales) {
  clearBox(body);
  auto *c = static_cast<QVBoxLayout *>(body->layout());
  if (!sales) {
    c->addWidget(new kit::ProgressRing(body), 0, Qt::AlignCenter);
    return;
  }
  if (sales->isEmpty()) {
    c->addWidget(counterText(u"No sales yet today."_s, 14, false, body));
    return;
  }
  // Without the screen the answer is false, which leaves the members' names off the rows.
  const bool seesAll = screen && screen->seesAllSales;
  for (const CounterSale &s : *sales) {
    // A paid sale's row prints its receipt again when tapped; the others do nothing.
    auto *rowBox = new CounterTodayRow(body);
    rowBox->setObjectName(u"counterTodayRow"_s);
    rowBox->setProperty("saleId", s.saleId);
    if (s.isPaid()) {
      rowBox->setCursor(Qt::PointingHandCursor);
      // The sale is copied into the handler, as `sales` belongs to the caller and is not there any
      // more when the row is tapped. Leaving onTap empty is what makes the other rows do nothing.
      rowBox->onTap = [target = screen, s] {
        if (target) kit::detach(target->print(s), "CounterScreen.todayPrint");
      };
    }
    auto *row = new QHBoxLayout(rowBox);
    row->setContentsMargins(0, 6, 0, 6);
    auto *texts = new QVBoxLayout;
    texts->addWidget(counterText(CounterCart::naira(s.amountKobo), 15, true, rowBox));
    const QString sub = CounterScreen::todayRowSubtitle(s, seesAll);
    if (!sub.isEmpty()) texts->addWidget(counterText(sub, 12, false, rowBox));
    row->addLayout(texts, 1);
    // Green for paid, amber for money still to come, whether awaited or booked, and grey for all
    // else, which covers cancelled sales and statuses unknown here.
    const QColor tone = s.status == u"paid"_s ? QColor(0x1F9D55)
                        : (s.status == u"awaiting_payment"_s || s.status == u"booked"_s) ? QColor(0xF59E0B)
                                                                                          : QColor(0x6B7280);
    auto *chip = counterText(CounterScreen::statusLabel(s.status), 11, true, rowBox, false);
    // On a light page the full amber or green on its own pale tint is too faint to read: a deeper shade.
    kit::setThemedStyleSheet(chip, [tone](const kit::ThemeData &t) {
      // darker(190) divides the colour's brightness by 1.9, so the amber's 245 falls to about 129.
      // The tint behind it keeps the original tone, so both themes show the same colour family.
      const QColor ink = t.isDark() ? tone : tone.darker(190);
      return u"color: %1; background: rgba(%2, %3, %4, 31); border-radius: 10px; padding: 3px 8px;"_s
          .arg(ink.name()).arg(tone.red()).arg(tone.green()).arg(tone.blue());
    });
    row->addWidget(chip);
    c->addWidget(rowBox);
  }
}

// ---- refused sales ----

QDateTime CounterScreen::recordedTime() const {
  // One reading of the clock serves the checks and the result alike, so the time returned cannot
  // be earlier than the one compared against.
  const QDateTime now = kit::Clock::now();
  // The server takes a sale up to 30 days old and none from the future; keep a day's margin.
  if (fixingSoldAt && *fixingSoldAt <= now && fixingSoldAt->daysTo(now) < 29) return *fixingSoldAt;
  // The answer for an ordinary sale, and for a correction whose time lies in the future or too far
  // back. daysTo() counts calendar days: a sale of 1 March corrected on 29 March is 28 days old
  // and keeps its time, while on 30 March it is 29 and gets the present time.
  return now;
}

// Lists what the signed-in member still has to deal with. On a shared device the others' refused
// sales are left out, and so is the sale now being corrected, as it is already in the cart and
// must not be picked a second time.
QList<ParkedSale> CounterScreen::refusedSales() const {
  const QString uid = AppCloud::currentUid();
  QList<ParkedSale> mine;
  for (const ParkedSale &p : queue.parked(businessId))
    if (p.sale.actorUid == uid && p.sale.clientSaleId != fixingClientSaleId) mine << p;
  return mine;
}

kit::Task<void> CounterScreen::showRefused() {
  QPointer<CounterScreen> screen(this);
  auto showing = kit::showSheet(this, [screen]() -> QWidget * { return new CounterRefusedSheet(screen); },
                                kit::SheetOptions{.heightFraction = 0.8});
  co_await showing;
}

void CounterScreen::fixRefused(const ParkedSale &parked) {
  // Leaves any sale on show first. newSale() empties the cart and the correction fields, so it has
  // to come before both are filled below.
  if (frame->sale) newSale();
  // This also calls refresh(), which drops the correction fields when the cart is empty. They are
  // therefore set further down, once the refused lines are in the basket.
  setCashOut(false);
  // Lines already in the cart are put on hold and not mixed with the refused sale's. They come
  // back through their chip in the held row.
  if (!basket.isEmpty()) basket.hold(kit::Clock::now());
  for (const CounterLine &line : parked.sale.lines) basket.add(line);
  fixingSoldAt = parked.sale.soldAt;
  // Parked until the corrected sale is taken: a cart emptied meanwhile loses nothing.
  fixingClientSaleId = parked.sale.clientSaleId;
  refresh();
}

kit::Task<void> CounterScreen::discardRefused(ParkedSale parked) {
  QPointer<CounterScreen> alive(this);
  auto asking = kit::showConfirm(this, u"Discard this sale?"_s,
                                 CounterCart::naira(parked.sale.amountKobo()) +
                                     u" was never recorded: it stays out of your books and the goods stay on the shelf count."_s,
                                 u"Discard"_s, u"Keep it"_s);
  const bool yes = co_await asking;
  if (!yes || !alive) co_return;
  // Nothing is removed until the member has confirmed, and then it goes by business and
  // clientSaleId, so it does not matter if the list has changed while the question was open.
  queue.discard(businessId, parked.sale.clientSaleId);
}

CounterRefusedSheet::CounterRefusedSheet(QPointer<CounterScreen> screen, QWidget *parent)
    : QWidget(parent), screen(std::move(screen)) {
  setObjectName(u"counterRefusedSheet"_s);
  auto *c = new QVBoxLayout(this);
  c->setContentsMargins(20, 8, 20, 16);
  c->addWidget(counterText(u"Sales not taken"_s, 18, true, this));
  auto *intro = counterText(u"These sales waited on this device, then Talvik refused them. They are in none of your "
                            u"figures until you fix them."_s,
                            13, false, this);
  kit::setThemedColor(intro, &kit::ColorScheme::onSurfaceVariant);
  c->addWidget(intro);
  body = new QWidget(this);
  auto *rows = new QVBoxLayout(body);
  rows->setContentsMargins(0, 8, 0, 0);
  rows->setSpacing(12);
  c->addWidget(body);
  c->addStretch(1);
  // Queued: a change can come from one of this sheet's own buttons, which the rebuild deletes.
  if (this->screen)
    connect(&this->screen->state(), &kit::ChangeNotifier::changed, this, [this] { rebuild(); }, Qt::QueuedConnection);
  // The first fill is done directly, since the connection above answers only to later changes.
  rebuild();
}

// Reads the refused sales from the screen each time and keeps no list of its own, so a sale that
// was fixed or discarded elsewhere disappears at the next change. Without a screen the sheet says
// there is nothing left.
void CounterRefusedSheet::rebuild() {
  clearBox(body);
  auto *c = static_cast<QVBoxLayout *>(body->layout());
  const QList<ParkedSale> refused = screen ? screen->refusedSales() : QList<ParkedSale>{};
  if (refused.isEmpty()) {
    c->addWidget(counterText(u"Nothing left to fix."_s, 14, false, body));
    return;
  }
  for (const ParkedSale &p : refused) {
    auto *row = new QWidget(body);
    // The sale's id is set on the row and on both buttons; buttonOf() finds a button by this id
    // together with its label.
    row->setProperty("clientSaleId", p.sale.clientSaleId);
    auto *rc = new QVBoxLayout(row);
    rc->setContentsMargins(0, 0, 0, 0);
    rc->setSpacing(4);
    rc->addWidget(counterText(CounterCart::naira(p.sale.amountKobo()), 15, true, row));
    QStringList parts;
    parts << (p.sale.payment == u"credit"_s ? u"On credit for "_s + p.sale.customerName : u"Cash"_s);
    // A sale without a valid time is listed without one, so no empty date stands between the dots.
    if (p.sale.soldAt.isValid())
      parts << QLocale(QLocale::English, QLocale::UnitedStates).toString(CounterService::businessTime(p.sale.soldAt), u"d MMM, HH:mm"_s);
    parts << CounterScreen::lineSummary(p.sale.lines);
    auto *what = counterText(parts.join(u" · "_s), 12, false, row);
    kit::setThemedColor(what, &kit::ColorScheme::onSurfaceVariant);
    rc->addWidget(what);
    auto *why = counterText(p.reason, 13, false, row);
    kit::setThemedColor(why, &kit::ColorScheme::error);
    rc->addWidget(why);
    auto *actions = new QHBoxLayout;
    auto *fix = new QPushButton(u"Fix in the cart"_s, row);
    fix->setProperty("clientSaleId", p.sale.clientSaleId);
    auto *drop = new QPushButton(u"Discard"_s, row);
    drop->setProperty("clientSaleId", p.sale.clientSaleId);
    actions->addWidget(fix);
    actions->addWidget(drop);
    actions->addStretch(1);
    rc->addLayout(actions);
    // The refused sale is copied into the handlers because `refused` is a local list that ends
    // with this method.
    connect(fix, &QPushButton::clicked, this, [this, p] {
      // fixRefused() changes the screen beneath this sheet, so the sheet checks that it still
      // exists before it closes its own route. It closes so that the corrected cart is in view.
      QPointer<CounterRefusedSheet> self(this);
      if (screen) screen->fixRefused(p);
      if (self)
        if (kit::Route *route = kit::Route::of(self)) route->close();
    });
    connect(drop, &QPushButton::clicked, this, [this, p] {
      // The sheet stays open here, as there may be more sales to deal with, and the question is
      // asked by the screen on top of it.
      if (screen) kit::detach(screen->discardRefused(p), "CounterScreen.discard");
    });
    c->addWidget(row);
  }
}

QStringList CounterRefusedSheet::shownTexts() const {
  QStringList out;
  for (QLabel *l : findChildren<QLabel *>())
    if (!l->text().isEmpty()) out << l->text();
  return out;
}

QPushButton *CounterRefusedSheet::buttonOf(const QString &clientSaleId, const QString &label) const {
  // The label is matched as shown on the button, so both the id and the exact wording must fit. No
  // match gives a null pointer.
  for (QPushButton *b : body->findChildren<QPushButton *>())
    if (b->property("clientSaleId").toString() == clientSaleId && b->text() == label) return b;
  return nullptr;
}

// ---- the customer book ----

QString CounterScreen::lineSummary(const QList<CounterLine> &lines) {
  QStringList parts;
  // Joins the lines in cart order, for example "2 x Rice, 1 x Water". Receipts, reminders, the
  // refused sheet and the customer book share this form.
  for (const CounterLine &l : lines) parts << QString::number(l.quantity) + u" x "_s + l.name;
  return parts.join(u", "_s);
}

QString CounterScreen::reminderText(const BookEntry &entry, const QString &businessName) {
  // The date brings its own leading " on ", so an entry without a date leaves no gap in the
  // sentence.
  const QString datePart = entry.createdAt ? u" on "_s + QLocale(QLocale::English, QLocale::UnitedStates).toString(*entry.createdAt, u"d MMM"_s) : QString();
  // All five values go into one arg() call, which replaces the markers in a single pass. With
  // chained calls, a customer or item name containing "%1" could be taken for a marker.
  return u"Hello %1, a reminder from %2: %3 for %4 booked%5 is still open. Thank you."_s.arg(
      entry.customerName, businessName, CounterCart::naira(entry.amountKobo), lineSummary(entry.lines), datePart);
}

kit::Task<void> CounterScreen::showBook() {
  QPointer<CounterScreen> alive(this);
  auto showing = kit::showSheet(this, [this, alive]() -> QWidget * {
    // The sheet gets its own copy of what it needs and a callback that tests the screen first. The
    // success message belongs to the screen, which may be gone when the settling is answered.
    return new CounterBookSheet(businessId, businessName, frame->service, [alive](const CounterSale &) {
      if (alive) ErrorHandler::success(alive, u"Settled. Receipt ready."_s);
    });
  }, kit::SheetOptions{.heightFraction = 0.85});
  co_await showing;
}

CounterBookSheet::CounterBookSheet(QString businessId, QString businessName, const CounterService &service,
                                   std::function<void(const CounterSale &)> onSettled, QWidget *parent)
    : QWidget(parent), businessId(std::move(businessId)), businessName(std::move(businessName)), service(service),
      onSettled(std::move(onSettled)) {
  setObjectName(u"counterBookSheet"_s);
  auto *c = new QVBoxLayout(this);
  c->setContentsMargins(20, 8, 20, 16);
  body = new QWidget(this);
  new QVBoxLayout(body);
  c->addWidget(body, 1);
  // `open` has no value until the first answer, and that is what shows the ring. A failed read
  // becomes an empty book, so the ring does not turn for ever.
  sub = this->service.watchOpenBook(this->businessId).listen(
      this, [this](const QList<BookEntry> &entries) {
        open = entries;
        rebuild();
      },
      [this](std::exception_ptr) {
        open = QList<BookEntry>{};
        rebuild();
      });
  // Draws the sheet once before any answer has arrived, so it opens with the ring instead of an
  // empty body.
  rebuild();
}

QStringList CounterBookSheet::shownTexts() const {
  QStringList out;
  for (QLabel *l : body->findChildren<QLabel *>())
    if (!l->text().isEmpty()) out << l->text();
  return out;
}

QPushButton *CounterBookSheet::buttonOf(const QString &saleId, const QString &label) const {
  for (QPushButton *b : body->findChildren<QPushButton *>())
    if (b->property("saleId").toString() == saleId && b->text() == label) return b;
  return nullptr;
}

void CounterBookSheet::rebuild() {
  clearBox(body);
  auto *c = static_cast<QVBoxLayout *>(body->layout());
  if (!open) {
    c->addWidget(new kit::ProgressRing(body), 0, Qt::AlignCenter);
    return;
  }
  c->addWidget(counterText(u"Customer book"_s, 18, true, body));
  if (open->isEmpty()) {
    c->addWidget(counterText(u"Nothing is owed. \"Book it\" on a sale puts it here until the customer pays."_s, 14, false, body));
    c->addStretch(1);
    return;
  }
  qint64 sum = 0;
  // The heading's total covers the open entries and is added up in kobo, so it is rounded at most
  // once, when shown: 150,000 and 75,000 make 225,000, under "2 open".
  for (const BookEntry &e : *open) sum += e.amountKobo;
  c->addWidget(counterText(u"%1 open · %2"_s.arg(open->size()).arg(CounterCart::naira(sum)), 13, false, body));
  for (const BookEntry &e : *open) {
    auto *head = new QHBoxLayout;
    head->addWidget(counterText(e.customerName, 15, true, body), 1);
    head->addWidget(counterText(CounterCart::naira(e.amountKobo), 15, true, body, false));
    c->addLayout(head);
    QStringList parts;
    if (e.createdAt) parts << QLocale(QLocale::English, QLocale::UnitedStates).toString(*e.createdAt, u"d MMM, HH:mm"_s);
    if (!e.customerPhone.isEmpty()) parts << e.customerPhone;
    parts << CounterScreen::lineSummary(e.lines);
    // Tells who booked the sale, when the server gave a name.
    if (!e.actorName.isEmpty()) parts << u"by "_s + e.actorName;
    c->addWidget(counterText(parts.join(u" · "_s), 12, false, body));
    auto *actions = new QHBoxLayout;
    auto *settleBtn = new QPushButton(u"Settled"_s, body);
    settleBtn->setIcon(kit::Icons::icon(u"check"_s, palette().color(QPalette::ButtonText), 16));
    auto *remindBtn = new QPushButton(u"Remind"_s, body);
    remindBtn->setIcon(kit::Icons::icon(u"notifications"_s, palette().color(QPalette::ButtonText), 16));
    for (QPushButton *b : {settleBtn, remindBtn}) {
      b->setProperty("saleId", e.saleId);
      // While an entry is being settled, both its buttons are off and those of the other entries
      // stay usable. The state comes from `settling` and not from the button, because an update of
      // the book can rebuild the rows at any moment.
      b->setEnabled(settling != e.saleId);
      actions->addWidget(b);
    }
    actions->addStretch(1);
    c->addLayout(actions);
    connect(settleBtn, &QPushButton::clicked, this, [this, e] { kit::detach(settle(e), "CounterBookSheet.settle"); });
    connect(remindBtn, &QPushButton::clicked, this, [this, e] { kit::detach(remind(e), "CounterBookSheet.remind"); });
  }
  c->addStretch(1);
}

kit::Task<void> CounterBookSheet::settle(BookEntry entry) {
  QPointer<CounterBookSheet> alive(this);
  const QString title = entry.customerName + u" paid "_s + CounterCart::naira(entry.amountKobo) + u"?"_s;
  auto asking = kit::showDialog(this, [title] {
    auto *dialog = new kit::DialogSurface;
    dialog->setObjectName(u"counterSettleDialog"_s);
    auto *c = new QVBoxLayout(dialog);
    c->setContentsMargins(24, 20, 24, 16);
    c->addWidget(counterText(title, 18, true, dialog));
    c->addWidget(counterText(u"How did the money come?"_s, 14, false, dialog));
    const QList<std::pair<QString, QString>> ways{{u"cash"_s, u"Cash"_s},
                                                  {u"talvik_account"_s, u"Transfer to our Talvik account"_s},
                                                  {u"bank_transfer"_s, u"Transfer to another bank account"_s},
                                                  {u"pos_card"_s, u"Card on our machine"_s}};
    // Must match the radio button that is checked at the start. The toggled signal is connected
    // after setChecked(), so the first choice never reaches the handler; pressing Settled without
    // touching anything sends this value.
    auto chosen = std::make_shared<QString>(u"cash"_s);
    auto *group = new QButtonGroup(dialog);
    for (const auto &[value, label] : ways) {
      auto *radio = new QRadioButton(label, dialog);
      radio->setChecked(value == u"cash"_s);
      group->addButton(radio);
      // toggled also fires for the button being switched off, so only the one switched on may
      // write its value. The order of the two signals then does not matter.
      connect(radio, &QRadioButton::toggled, dialog, [chosen, value](bool on) { if (on) *chosen = value; });
      c->addWidget(radio);
    }
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *no = new QPushButton(u"Not yet"_s, dialog);
    auto *yes = new QPushButton(u"Settled"_s, dialog);
    row->addWidget(no);
    row->addWidget(yes);
    c->addLayout(row);
    QObject::connect(no, &QPushButton::clicked, dialog, [dialog] { if (kit::Route *r = kit::Route::of(dialog)) r->close(); });
    QObject::connect(yes, &QPushButton::clicked, dialog, [dialog, chosen] {
      if (kit::Route *r = kit::Route::of(dialog)) r->close(kit::Value(*chosen));
    });
    return dialog;
  });
  const kit::Value answer = co_await asking;
  // "Not yet" closes the dialog without a value, so anything but a string means there is nothing
  // to settle.
  if (!alive || !answer.isString()) co_return;
  const QString paidBy = answer.asString();
  // Marks the entry and redraws before the request goes out, so its buttons are off while the
  // server works and it cannot be settled twice from here.
  settling = entry.saleId;
  rebuild();
  try {
    auto settlingTask = service.settle(entry.saleId, paidBy);
    const CounterSale settled = co_await settlingTask;
    // The entry is not taken out of `open` here. It leaves the list when the watched book sends
    // its next state, so the sheet shows what the server holds.
    if (alive && onSettled) onSettled(settled);
  } catch (...) {
    if (alive) ErrorHandler::show(alive, std::current_exception(), {.message = u"Could not settle it."_s});
  }
  if (!alive) co_return;
  // Runs after a failure as well, which gives the entry its buttons back for another try.
  settling.clear();
  rebuild();
}

// Prefers the business chat, for customers known by a uid, and otherwise hands the same text to
// the platform's share sheet. An empty chat id or an error on the chat way also leads to the share
// sheet, so the reminder can still be sent by hand.
kit::Task<void> CounterBookSheet::remind(BookEntry entry) {
  QPointer<CounterBookSheet> alive(this);
  const QString text = CounterScreen::reminderText(entry, businessName);
  if (!entry.customerUid.isEmpty()) {
    try {
      BusinessInboxService inbox;
      auto opening = inbox.openChat(businessId, entry.customerUid);
      const QString chatId = co_await opening;
      if (!chatId.isEmpty()) {
        ChatService chats;
        auto sending = chats.sendMessage(chatId, text);
        co_await sending;
        // The message has been sent by now. If the sheet was closed meanwhile, the chat is not
        // opened over whatever the user has moved on to.
        if (!alive) co_return;
        ErrorHandler::success(alive, u"Reminder sent in the business chat."_s);
        kit::detach(NavigationService::openChatById(chatId), "CounterBookSheet.openChat");
        co_return;
      }
    } catch (...) {
      // The share sheet below takes over.
    }
  }
  if (!alive) co_return;
  const auto &sheet = AppCloud::platform().share;
  // A platform without a share sheet has no second way, so the reminder ends here.
  if (!sheet) co_return;
  try {
    kit::ShareRequest request;
    request.text = text;
    sheet->share(request);
  } catch (...) {
    ErrorHandler::show(alive, std::current_exception());
  }
}
