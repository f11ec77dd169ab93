/*
 * Draws the working parts of the workspace: wallet card, staff card, monthly figures, document
 * tools, saved operations, business switcher, invitations and the wallet QR preview. The live
 * widgets share one cycle: the constructor draws a first state, then subscribes to a service, and
 * a delivery or failure replaces the stored state and redraws from it. The accessors read back
 * what the last redraw left on screen, so that first draw has to come before they are used. What a
 * tap does is mostly handed in as a std::function, and an empty one dims, disables or leaves out
 * its control. Slow work runs in detached coroutines that must not rely on their widget still
 * existing.
 */
#include "app/business/workspace/workspace_operations_widgets.h"

#include <QComboBox>
#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>

#include "app/business/documents/kesu_business_invoice.h"
#include "app/business/team/team_snacks.h"
#include "app/business/wallet/business_ledger_service.h"
#include "app/common/app_cloud.h"
#include "app/common/business_card.h"
#include "app/shell/navigation/destinations.h"
#include "app/wallet/wallet_action.h"
#include "app/wallet/wallet_payment_code.h"
#include "kit/completer.h"
#include "kit/json.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace workspace {

namespace {

// Colours "Money in" and a profit or a zero result on the performance card; a loss takes the
// theme's error colour instead of workspaceRed.
const QColor workspaceGreen(0xFF1F9D55);
const QColor workspaceRed(0xFFDC2626);

// Rows of at most `perRow` widgets.
QWidget *wrappedRows(const QList<QWidget *> &items, int perRow, QWidget *parent) {
  // Position follows from the index alone: with perRow 4, item 5 goes to row 1, column 1. perRow
  // must be at least 1, because it is the divisor.
  auto *holder = new QWidget(parent);
  auto *grid = new QGridLayout(holder);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(8);
  for (int i = 0; i < items.size(); ++i) {
    // The items arrive without a parent. The holder takes them over here, so deleting the holder
    // later deletes them too.
    items[i]->setParent(holder);
    grid->addWidget(items[i], i / perRow, i % perRow);
  }
  return holder;
}

// Buttons in rows of at most `most`, as many to a row as their widest fits across: a long label such as
// "Letterhead & cards" keeps its width and moves to a row of its own kind instead of being cut.
class ReflowingRows : public QWidget {
 public:
  // The list is moved into cells, so the body works on cells and not on items. shownPerRow starts
  // at 0, which lets the first place() call get past its early return.
  ReflowingRows(QList<QWidget *> items, int most, QWidget *parent) : QWidget(parent), cells(std::move(items)), most(most) {
    grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    for (QWidget *w : cells) {
      w->setParent(this);
      w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // No width is known yet, so the fullest arrangement is laid out first and resizeEvent folds it
    // once the real width arrives.
    place(most);
    // Never asks for more than one cell across: the rows fold instead.
    setMinimumWidth(cellWidth());
  }

 protected:
  void resizeEvent(QResizeEvent *event) override {
    QWidget::resizeEvent(event);
    // n cells need n widths and n - 1 gaps, so one spacing is added to both sides of the division.
    // With a widest hint of 160 and spacing 8, a width of 496 gives 504 / 168 = 3 to a row, while
    // 495 gives 503 / 168 = 2. The clamp keeps one column on a very narrow widget and needs most
    // to be at least 1.
    place(std::clamp((width() + grid->spacing()) / (cellWidth() + grid->spacing()), 1, most));
  }

 private:
  int cellWidth() const {
    // Starts at 1 so that an empty list still gives a usable width and a divisor above zero in
    // resizeEvent.
    int widest = 1;
    for (const QWidget *w : cells) widest = std::max(widest, w->sizeHint().width());
    return widest;
  }
  // Lays the cells out again for a new count per row. An unchanged count returns at once, so a
  // resize that does not cross a fold leaves the grid alone. Emptying the grid deletes only the
  // layout items; the widgets stay children of this widget and are added again.
  void place(int perRow) {
    if (perRow == shownPerRow) return;
    shownPerRow = perRow;
    while (QLayoutItem *item = grid->takeAt(0)) delete item;
    for (int i = 0; i < cells.size(); ++i) grid->addWidget(cells[i], i / perRow, i % perRow);
    // Runs over all the columns the grid may have had, not just those in use: after going from 3
    // to 2 to a row, column 2 must lose its stretch or it would keep an empty third of the width.
    for (int c = 0; c < most; ++c) grid->setColumnStretch(c, c < perRow ? 1 : 0);
  }

  QList<QWidget *> cells;
  int most;
  int shownPerRow = 0;
  QGridLayout *grid;
};

// The sheet set here replaces one that businessText may have set, so the text is white whatever
// the theme; it is meant for the wallet card's coloured ground.
QLabel *whiteText(const QString &text, int px, bool bold, QWidget *parent, const QString &name = {}) {
  QLabel *l = businessText(text, px, bold, parent, name);
  l->setStyleSheet(u"color: white;"_s);
  return l;
}

}  // namespace

// ---- Action tiles ----

ActionTile::ActionTile(const QString &icon, const QString &label, std::function<void()> action, bool hi, QWidget *parent)
    : QWidget(parent), iconName(icon), text(label), act(std::move(action)), highlighted(hi) {
  // An empty action makes a tile that is still shown but inert: arrow cursor here, faded in
  // paintEvent and no reaction in mouseReleaseEvent.
  setObjectName(u"actionTile"_s);
  setFixedSize(96, 84);
  setAccessibleName(label);
  setCursor(act ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Acts on release and only inside the tile, so a press can be taken back by dragging off before
// letting go.
void ActionTile::mouseReleaseEvent(QMouseEvent *event) {
  if (act && rect().contains(event->position().toPoint())) act();
}

void ActionTile::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(act ? 1.0 : 0.45);
  QPainterPath shape;
  // Pulled in by one pixel on each side so that the smoothed edge is not clipped by the widget's
  // border.
  shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14, 14);
  // A highlighted tile is solid white with dark ink; the others are a thin white veil (alpha 46 of
  // 255) that lets the card's colour through, with white ink.
  p.fillPath(shape, highlighted ? QColor(Qt::white) : QColor(255, 255, 255, 46));
  const QColor ink = highlighted ? QColor(0xFF0B3D2A) : QColor(Qt::white);
  p.drawPixmap(QRect((width() - 24) / 2, 12, 24, 24), kit::Icons::pixmap(iconName, ink, 24));
  QFont f = font();
  f.setPixelSize(12);
  f.setBold(highlighted);
  p.setFont(f);
  p.setPen(ink);
  const QRect words(6, 42, width() - 12, height() - 46);
  // The label may wrap onto two lines, so it is cut at about twice the line width. For the 96
  // pixel tile the box is 84 wide and the limit 84 * 2 - 8 = 160; the 8 pixels held back allow for
  // the uneven end of the first line when it breaks between words.
  const QString shown = QFontMetrics(f).elidedText(text, Qt::ElideRight, words.width() * 2 - 8);
  p.drawText(words, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, shown);
}

// Returns null for an empty list, so that no heading stands over nothing; callers must check
// before adding the result to a layout.
QWidget *actionGroup(const QString &title, const QList<ActionTileSpec> &tiles, QWidget *parent) {
  if (tiles.isEmpty()) return nullptr;
  auto *group = new QWidget(parent);
  group->setObjectName(u"actionGroup"_s);
  auto *box = new QVBoxLayout(group);
  box->setContentsMargins(0, 6, 0, 0);
  box->addWidget(whiteText(title.toUpper(), 12, true, group));
  QList<QWidget *> made;
  // Made without a parent because wrappedRows gives them one.
  for (const ActionTileSpec &t : tiles) made << new ActionTile(t.icon, t.label, t.action, t.highlighted);
  box->addWidget(wrappedRows(made, 4, group), 0, Qt::AlignLeft);
  return group;
}

// ---- The business wallet card ----

BusinessWalletCard::BusinessWalletCard(KesuBusinessDrawerService drawerService, Inputs inputs, QWidget *parent)
    : QWidget(parent), service(std::move(drawerService)), in(std::move(inputs)) {
  setObjectName(u"workspaceWalletCard"_s);
  auto *inner = new QWidget;
  body = new QVBoxLayout(inner);
  body->setContentsMargins(0, 0, 0, 0);
  auto *box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(new BusinessCard(inner, 18, true, this));
  // Draws before listening, so that content exists for the accessors below, which use it without a
  // null check.
  render();
  drawer = service.watchDrawer().listen(
      this,
      [this](const KesuBusinessDrawer &d) {
        // The whole reading is replaced and the card rebuilt, which also renews the amount
        // captured by the Withdraw tile.
        reading = d;
        waiting = false;
        failed = false;
        render();
      },
      [this](std::exception_ptr) {
        // Forgets the last reading so that an old balance is not passed off as current. Without a
        // reading render falls back to the personal wording and a zero figure, and the error line
        // is what sets this apart from an empty wallet.
        reading.reset();
        waiting = false;
        failed = true;
        render();
      });
}

// Rebuilds the whole card content from reading, waiting, failed and the inputs. body and the card
// around it stay, and only content is thrown away, so pointers to its labels or tiles do not
// outlive a call.
void BusinessWalletCard::render() {
  delete content;
  content = new QWidget;
  auto *c = new QVBoxLayout(content);
  c->setContentsMargins(0, 0, 0, 0);
  c->setSpacing(6);
  // False while loading and after a failure as well as for a personal wallet, so the business-only
  // parts appear only once a reading confirms them.
  const bool business = reading && reading->isBusinessWallet;
  auto *head = new QHBoxLayout;
  auto *icon = new QLabel(content);
  kit::Icons::show(icon, u"account_balance_wallet"_s, Qt::white, 22);
  head->addWidget(icon);
  head->addWidget(whiteText(business ? u"Business wallet"_s : u"Your wallet"_s, 17, true, content, u"walletCardTitle"_s), 1);
  // Waits for the first answer, because until then a business wallet looks like a personal one and
  // the button would appear and vanish again.
  if (!waiting && !business && in.openWallet) {
    auto *open = new QPushButton(content);
    open->setObjectName(u"walletCardOpen"_s);
    open->setToolTip(u"Open wallet"_s);
    open->setAccessibleName(u"Open wallet"_s);
    open->setFlat(true);
    open->setIcon(kit::Icons::icon(u"open_in_new"_s, Qt::white, 20));
    connect(open, &QPushButton::clicked, this, [f = in.openWallet] { f(); });
    head->addWidget(open);
  }
  c->addLayout(head);
  const QString name = in.businessName.isEmpty() ? u"this business"_s : in.businessName;
  c->addWidget(whiteText(business ? u"Money "_s + name + u" has received"_s : u"Available to collect, send, or withdraw"_s, 13,
                         false, content));
  c->addWidget(whiteText(waiting ? u"Loading..."_s : formatNaira(reading ? reading->balanceKobo : 0), 30, true, content,
                         u"walletCardBalance"_s));
  if (failed) c->addWidget(whiteText(u"This balance could not be loaded."_s, 13, false, content, u"walletCardError"_s));
  // Shown only when something is held, to explain why the amount that can be withdrawn may differ
  // from the balance above.
  if (reading && reading->heldKobo > 0)
    c->addWidget(whiteText(formatNaira(reading->heldKobo) + u" held for payments in progress"_s, 13, false, content));
  c->addWidget(whiteText(business ? u"Separate from your personal wallet — not sales or profit."_s
                                  : u"Your real wallet balance — not sales or profit."_s,
                         12, false, content));
  // The backup account sits inside this condition: without a main account number neither is shown.
  if (business && !in.accountNumber.isEmpty()) {
    c->addWidget(whiteText(in.accountNumber + (in.bankName.isEmpty() ? QString() : u" · "_s + in.bankName), 14, true, content,
                           u"walletCardAccount"_s));
    if (!in.backupAccountNumber.isEmpty())
      c->addWidget(whiteText(u"or "_s + in.backupAccountNumber + u" · "_s +
                                 (in.backupBankName.isEmpty() ? u"Flutterwave MFB"_s : in.backupBankName),
                             13, false, content, u"walletCardBackup"_s));
  }
  // The tiles depend on the kind of wallet. Most inputs are passed on as they are, so a missing
  // one gives a dimmed tile; addMoney and withdraw are tested first and their tiles are left out
  // instead.
  QList<ActionTileSpec> selling;
  if (business) selling << ActionTileSpec{u"point_of_sale"_s, u"Sell at the counter"_s, in.counter, true};
  selling << ActionTileSpec{u"inventory_2"_s, u"My products"_s, in.products, true};
  selling << ActionTileSpec{u"request_quote"_s, u"Send a bill"_s, in.sendBill};
  if (business) selling << ActionTileSpec{u"credit_card"_s, u"Get a POS"_s, in.pos};
  selling << ActionTileSpec{u"local_taxi"_s, u"Talvik Ride"_s, in.rideHub};
  selling << ActionTileSpec{u"school"_s, u"Learn Talvik"_s, in.learn};
  if (QWidget *g = actionGroup(u"Selling"_s, selling, content)) c->addWidget(g);
  QList<ActionTileSpec> money;
  if (business) {
    money << ActionTileSpec{u"qr_code_2"_s, u"Collect"_s, in.collect};
    money << ActionTileSpec{u"north_east"_s, u"Send"_s, in.send};
    if (in.addMoney) money << ActionTileSpec{u"add_card"_s, u"Add money"_s, in.addMoney};
    if (in.withdraw) {
      const qint64 available = reading ? reading->availableKobo() : 0;
      // Stays empty when nothing is available, which dims the tile. Otherwise the amount is fixed
      // at this draw: with 250000 kobo available, a tap calls withdraw(250000).
      std::function<void()> go;
      if (available > 0) go = [f = in.withdraw, available] { f(available); };
      money << ActionTileSpec{u"account_balance"_s, u"Withdraw"_s, go};
    }
    money << ActionTileSpec{u"receipt_long"_s, u"Pay bills"_s, in.payBills};
  } else {
    // A personal wallet gets one tile that leads to the wallet page in place of the separate
    // business actions.
    money << ActionTileSpec{u"qr_code_2"_s, u"Collect or pay"_s, in.openWallet};
  }
  if (QWidget *g = actionGroup(u"Money"_s, money, content)) c->addWidget(g);
  // Added last, when the content is complete, to the layout that outlives the redraws.
  body->addWidget(content);
}

// Finds the label by its object name in the current content, so the name given in render and the
// one here must stay the same.
QString BusinessWalletCard::titleText() const {
  auto *l = content->findChild<QLabel *>(u"walletCardTitle"_s);
  return l ? l->text() : QString();
}

QString BusinessWalletCard::balanceText() const {
  auto *l = content->findChild<QLabel *>(u"walletCardBalance"_s);
  return l ? l->text() : QString();
}

QStringList BusinessWalletCard::tileLabels() const {
  QStringList out;
  for (ActionTile *t : content->findChildren<ActionTile *>()) out << t->label();
  return out;
}

// Returns null when no tile has that label, as with the business-only tiles on a personal wallet.
// The pointer is good only until the next render, which deletes the tiles.
ActionTile *BusinessWalletCard::tile(const QString &label) const {
  for (ActionTile *t : content->findChildren<ActionTile *>())
    if (t->label() == label) return t;
  return nullptr;
}

// Tiles paint their words themselves and hold no QLabel, so their names are missing here and come
// from tileLabels. Labels without text, such as icons, are skipped.
QString BusinessWalletCard::visibleText() const {
  QStringList out;
  for (QLabel *l : content->findChildren<QLabel *>())
    if (!l->text().isEmpty()) out << l->text();
  return out.join(u'\n');
}

// ---- The staff card ----

TeamMemberActions::TeamMemberActions(const QString &businessId, const QString &businessName, std::function<void()> invoice,
                                     std::function<void()> counter, std::function<void()> products, QWidget *parent)
    : QWidget(parent) {
  // The card for staff who collect for the business: three actions handed in by the caller, plus a
  // team page that it opens itself.
  setObjectName(u"workspaceStaffCard"_s);
  auto *inner = new QWidget;
  auto *row = new QHBoxLayout(inner);
  row->setContentsMargins(0, 0, 0, 0);
  auto *words = new QVBoxLayout;
  words->addWidget(businessText(u"Collect a payment"_s, 17, true, inner));
  words->addWidget(businessText(u"Raise an invoice with a QR code. The money goes straight to the business."_s, 13, false, inner));
  auto *team = new QPushButton(u"View team"_s, inner);
  team->setObjectName(u"staffViewTeam"_s);
  team->setFlat(true);
  connect(team, &QPushButton::clicked, this, [this, businessId, businessName] {
    Destinations::open(this, u"KesuBusinessContextScreen._openTeam"_s, destination::businessTeam,
                       destination::BusinessTeamPage{businessId, businessName});
  });
  words->addWidget(team, 0, Qt::AlignLeft);
  row->addLayout(words, 1);
  auto *buttons = new QVBoxLayout;
  // Captures by reference, which holds because it is called only inside this constructor. The
  // click handler outlives it and therefore copies f. An empty f leaves the button visible but
  // disabled.
  const auto add = [&](const QString &label, const QString &name, std::function<void()> f, bool filled) {
    auto *b = new QPushButton(label, inner);
    b->setObjectName(name);
    b->setDefault(filled);
    b->setEnabled(static_cast<bool>(f));
    connect(b, &QPushButton::clicked, this, [f] {
      if (f) f();
    });
    buttons->addWidget(b);
  };
  add(u"Invoice"_s, u"staffInvoice"_s, std::move(invoice), true);
  add(u"Products"_s, u"staffProducts"_s, std::move(products), false);
  add(u"Counter"_s, u"staffCounter"_s, std::move(counter), false);
  row->addLayout(buttons);
  auto *box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(new BusinessCard(inner, 18, false, this));
}

// ---- This month's performance ----

CashbookOverview::CashbookOverview(const QString &businessId, std::function<void()> cashbook, QWidget *parent) : QWidget(parent) {
  setObjectName(u"workspacePerformance"_s);
  auto *inner = new QWidget;
  auto *box = new QVBoxLayout(inner);
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(businessText(u"Performance this month"_s, 17, true, inner));
  auto *metrics = new QHBoxLayout;
  // Creates one column and hands its amount label back through the reference, which is how the
  // three members get set. The caption is handed back only for the result, because showEntries
  // switches it between "Profit" and "Loss".
  const auto metric = [&](const QString &label, QLabel *&amount, QLabel **name = nullptr) {
    auto *col = new QVBoxLayout;
    QLabel *l = businessText(label, 12, false, inner);
    l->setAlignment(Qt::AlignHCenter);
    col->addWidget(l);
    // Large enough that the green and red figures read on either theme.
    amount = businessText(formatNaira(0), 20, true, inner);
    amount->setWordWrap(false);
    amount->setAlignment(Qt::AlignHCenter);
    col->addWidget(amount);
    metrics->addLayout(col, 1);
    if (name) *name = l;
  };
  // The ledger's money in holds transfers and invoices' VAT as well as sales, and its money out holds
  // fees: named as the health and reports screens name the same figures, never "Sales".
  metric(u"Money in"_s, moneyIn);
  metric(u"Money out"_s, moneyOut);
  metric(u"Profit"_s, result, &resultName);
  moneyIn->setStyleSheet(u"color: %1;"_s.arg(workspaceGreen.name()));
  moneyOut->setStyleSheet(u"color: %1;"_s.arg(workspaceRed.name()));
  box->addLayout(metrics);
  auto *doors = new QHBoxLayout;
  doors->addStretch(1);
  // Calls f without testing it, unlike the staff card's buttons, so the cashbook callback passed
  // to this constructor must hold a function.
  const auto door = [&](const QString &label, const QString &name, std::function<void()> f) {
    auto *b = new QPushButton(label, inner);
    b->setObjectName(name);
    connect(b, &QPushButton::clicked, this, [f] { f(); });
    doors->addWidget(b);
  };
  // Named for the page it opens: "Cashbook" is the hand-kept book Kesu opens, another page.
  door(u"Money in and out"_s, u"workspaceCashbook"_s, std::move(cashbook));
  // The doubled ampersand shows as a single one on a button; a single one would be taken as a
  // shortcut mark.
  door(u"Profit && loss"_s, u"workspaceHealth"_s, [this, businessId] {
    Destinations::open(this, u"KesuBusinessContextScreen.books"_s, destination::businessHealth, destination::BusinessBooksPage{businessId});
  });
  door(u"Reports"_s, u"workspaceReports"_s, [this, businessId] {
    Destinations::open(this, u"KesuBusinessContextScreen.books"_s, destination::businessReports, destination::BusinessBooksPage{businessId});
  });
  doors->addStretch(1);
  box->addLayout(doors);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new BusinessCard(inner, 18, false, this));
  // Puts the figures, caption and colours of an empty ledger in place until the first delivery.
  showEntries({});
  BusinessLedgerService books;
  // The subscription is kept in ledger and lasts with the widget, while books is a local that ends
  // with the constructor.
  ledger = books.watch(businessId, 5000, std::chrono::hours(24 * 32))
               .listen(
                   this, [this](const QList<BusinessLedgerEntry> &entries) { showEntries(entries); },
                   [this](std::exception_ptr e) {
                     // An exception_ptr cannot be read directly, so it is thrown again inside a
                     // small function to get at its message; something not derived from
                     // std::exception is logged as "unknown".
                     qDebug().noquote() << "Cashbook overview failed:" << QString::fromStdString([&] {
                       try {
                         std::rethrow_exception(e);
                       } catch (const std::exception &x) {
                         return std::string(x.what());
                       } catch (...) {
                         return std::string("unknown");
                       }
                     }());
                     // Resets the figures, so that totals from before the failure do not stay on
                     // screen as if they were current.
                     showEntries({});
                   });
}

// Recomputes the three figures from the full list it is given; nothing is added up between calls.
// The sign goes into the caption and colour and the amount is shown without it: 300000 kobo in and
// 450000 out gives -150000, shown as "Loss" with the amount for 150000. A difference of zero
// counts as profit.
void CashbookOverview::showEntries(const QList<BusinessLedgerEntry> &entries) {
  const LedgerSummary s = BusinessLedgerService::summarize(entries);
  const qint64 difference = s.inKobo - s.outKobo;
  moneyIn->setText(formatNaira(s.inKobo));
  moneyOut->setText(formatNaira(s.outKobo));
  resultName->setText(difference >= 0 ? u"Profit"_s : u"Loss"_s);
  result->setText(formatNaira(difference < 0 ? -difference : difference));
  // Read from the theme at every call, so a changed theme shows at the next delivery.
  const QColor loss = kit::ThemeHost::instance()->theme().colors.error;
  result->setStyleSheet(u"color: %1;"_s.arg((difference >= 0 ? workspaceGreen : loss).name()));
}

QString CashbookOverview::figure(const QString &label) const {
  if (label == u"Money in"_s) return moneyIn->text();
  if (label == u"Money out"_s) return moneyOut->text();
  // Any other label gives the result, so both "Profit" and "Loss" work, whichever caption is
  // showing.
  return result->text();
}

QString CashbookOverview::resultLabel() const { return resultName->text(); }

// ---- The tools row ----

QWidget *workspaceTools(const WorkspaceToolActions &a, QWidget *parent) {
  struct Tool {
    QString icon, label, name;
    QColor colour;
    std::function<void()> action;
  };
  // The order here is the order on screen. The object names identify the buttons independently of
  // their labels, one of which carries a doubled ampersand to show one.
  const QList<Tool> tools{
      {u"menu_book"_s, u"Bookkeeping"_s, u"toolBookkeeping"_s, QColor(0xFF0F7A46), a.bookkeeping},
      {u"link"_s, u"Payment link"_s, u"toolPaymentLink"_s, QColor(0xFF006D9C), a.paymentLink},
      {u"receipt"_s, u"Invoice"_s, u"toolInvoice"_s, QColor(0xFF1F3A5F), a.invoice},
      {u"request_quote"_s, u"Quotation"_s, u"toolQuotation"_s, QColor(0xFF0E7C7B), a.quotation},
      {u"description"_s, u"Proposal"_s, u"toolProposal"_s, QColor(0xFF6B3FA0), a.proposal},
      {u"badge"_s, u"Letterhead && cards"_s, u"toolLetterhead"_s, QColor(0xFFB7791F), a.letterhead},
      {u"mail"_s, u"Letter"_s, u"toolLetter"_s, QColor(0xFF8A1C2B), a.letter},
      {u"sticky_note_2"_s, u"Memo"_s, u"toolMemo"_s, QColor(0xFF2D2D2D), a.memo},
      {u"image"_s, u"Create image"_s, u"toolCreateImage"_s, QColor(0xFFDB2777), a.createImage},
  };
  QList<QWidget *> buttons;
  for (const Tool &t : tools) {
    // A tool without an action is left out, so the rows close up; the wallet tiles, by contrast,
    // stay and are dimmed.
    if (!t.action) continue;
    // Has no parent until ReflowingRows below takes it over.
    auto *b = new QPushButton(t.label);
    b->setObjectName(t.name);
    b->setMinimumWidth(150);
    b->setIcon(kit::Icons::icon(t.icon, t.colour, 18));
    QObject::connect(b, &QPushButton::clicked, b, [f = t.action] {
      if (f) f();
    });
    buttons << b;
  }
  QWidget *rows = new ReflowingRows(buttons, 3, parent);
  rows->setObjectName(u"workspaceTools"_s);
  return rows;
}

// ---- The saved operations ----

QList<KesuBusinessOperation> OperationsHistory::ofKinds(const QList<KesuBusinessOperation> &records, const QSet<QString> &kinds) {
  // Types are lowered before the lookup but kinds are not, so kinds must hold lower-case names:
  // "invoice" matches a record of type "Invoice", while "Invoice" in the set would match nothing.
  QList<KesuBusinessOperation> out;
  for (const auto &r : records)
    if (kinds.contains(r.type.toLower())) out << r;
  return out;
}

// Expects a query that is already trimmed and lowered, as the search field's handler leaves it,
// because only the record's side is lowered here. An empty query keeps every record; otherwise a
// hit in either the type or the request is enough.
QList<KesuBusinessOperation> OperationsHistory::matching(const QList<KesuBusinessOperation> &records, const QString &query) {
  if (query.isEmpty()) return records;
  QList<KesuBusinessOperation> out;
  for (const auto &r : records)
    if (r.type.toLower().contains(query) || r.request.toLower().contains(query)) out << r;
  return out;
}

OperationsHistory::OperationsHistory(KesuBusinessOperationsService ops, std::function<void(const KesuBusinessOperation &)> onPick,
                                     QSet<QString> k, const QString &title, QWidget *parent)
    : QWidget(parent), service(std::move(ops)), pick(std::move(onPick)), kinds(std::move(k)) {
  setObjectName(u"operationsHistory"_s);
  body = new QVBoxLayout(this);
  body->setContentsMargins(0, 0, 0, 0);
  body->addWidget(businessText(title, 15, true, this));
  search = new QLineEdit(this);
  search->setObjectName(u"operationsSearch"_s);
  auto *clear = new QAction(kit::Icons::icon(u"close"_s, QColor(0xFF41484D), 18), u"Clear"_s, search);
  businessFieldDecoration(search, u"Search by type or content"_s, clear);
  connect(clear, &QAction::triggered, search, &QLineEdit::clear);
  connect(search, &QLineEdit::textChanged, this, [this, clear](const QString &text) {
    // Stored in the form matching() expects: "  INV " becomes "inv". A field holding only blanks
    // therefore counts as no search, and the clear button stays hidden.
    query = text.trimmed().toLower();
    clear->setVisible(!query.isEmpty());
    render();
  });
  // Nothing has been typed yet, so textChanged has not run and the button has to be hidden by
  // hand.
  clear->setVisible(false);
  body->addWidget(search);
  empty = businessText({}, 13, false, this, u"operationsEmpty"_s);
  body->addWidget(empty);
  // The records are still empty here, so this shows the hint for an empty list until the first
  // delivery.
  render();
  watch = service.watchRecords().listen(
      this,
      [this](const QList<KesuBusinessOperation> &list) {
        records = list;
        failed = false;
        render();
      },
      [this](std::exception_ptr) {
        // The records are kept but not shown, since render puts the failure first; the next
        // delivery clears the flag and brings the tiles back.
        failed = true;
        render();
      });
}

// The names may arrive after the records, so the tiles are drawn again to add the author to their
// time lines.
void OperationsHistory::setNames(const QHash<QString, QString> &byUid) {
  names = byUid;
  render();
}

void OperationsHistory::render() {
  delete tiles;
  // Cleared at once because the returns below leave without new tiles, and both the next delete
  // and the accessors depend on the pointer.
  tiles = nullptr;
  const QList<KesuBusinessOperation> ofKind = ofKinds(records, kinds);
  // Chooses between three states. A failure or a list without records of these kinds hides the
  // search, as there is nothing to look through. A search without hits keeps the field visible so
  // that the user can change it. Otherwise the tiles are shown.
  if (failed || ofKind.isEmpty()) {
    search->hide();
    empty->setText(failed ? u"Could not load saved operations."_s
                          : u"Completed invoices and quotations will remain here for review and PDF export."_s);
    empty->show();
    return;
  }
  search->show();
  const QList<KesuBusinessOperation> shown = matching(ofKind, query);
  if (shown.isEmpty()) {
    empty->setText(u"No records match that search."_s);
    empty->show();
    return;
  }
  empty->hide();
  empty->clear();
  QList<QWidget *> made;
  static const QRegularExpression blanks(u"\\s+"_s);
  for (const KesuBusinessOperation &op : shown) {
    auto *inner = new QWidget;
    auto *box = new QVBoxLayout(inner);
    box->setContentsMargins(0, 0, 0, 0);
    auto *head = new QHBoxLayout;
    auto *badge = new QLabel(inner);
    kit::Icons::showThemed(badge, op.type == u"Invoice"_s ? u"receipt"_s : u"request_quote"_s, &kit::ColorScheme::primary, 18);
    badge->setObjectName(op.type == u"Invoice"_s ? u"operationInvoiceBadge"_s : u"operationQuoteBadge"_s);
    head->addWidget(badge);
    head->addWidget(businessText(op.type, 14, true, inner), 1);
    auto *remove = new QPushButton(inner);
    remove->setObjectName(u"operationRemove"_s);
    remove->setToolTip(u"Remove record"_s);
    remove->setAccessibleName(u"Remove record"_s);
    remove->setFlat(true);
    remove->setIcon(kit::Icons::icon(u"delete_outline"_s, QColor(0xFFBA1A1A), 18));
    // The lambda captures nothing and receives the service and id as parameters, which are copied
    // into the coroutine. Captures would live in the temporary lambda, which is gone before the
    // deletion finishes. Taking this as a parameter would tie the work to a widget that may be
    // closed meanwhile.
    connect(remove, &QPushButton::clicked, this, [this, id = op.id] {
      kit::detach(
          [](KesuBusinessOperationsService s, QString recordId) -> kit::Task<void> {
            try {
              auto removing = s.deleteRecord(recordId);
              co_await removing;
            } catch (...) {
              // The live list keeps the record; nothing to say.
            }
          }(service, id),
          "OperationsHistory.remove");
    });
    head->addWidget(remove);
    box->addLayout(head);
    // Line breaks and runs of blanks become single spaces, so that the limited height below is
    // filled with words.
    QLabel *request = businessText(op.request.simplified(), 13, false, inner, u"operationRequest"_s);
    // Limits the request to two lines: with a line spacing of 16 the label may be 34 pixels high.
    request->setMaximumHeight(request->fontMetrics().lineSpacing() * 2 + 2);
    box->addWidget(request);
    QString when = operationTimeLabel(op.createdAt);
    // An id that is not in names gives an empty string, and the line then shows the time alone.
    const QString by = names.value(op.createdBy);
    if (!by.isEmpty()) when += u" · by "_s + by;
    box->addWidget(businessText(when, 12, false, inner, u"operationWhen"_s));
    std::function<void()> open;
    // Captures a copy of the record, since shown is local to this render. Without a pick callback
    // open stays empty.
    if (pick) open = [this, op] { pick(op); };
    made << new BusinessTile(inner, open);
  }
  tiles = wrappedRows(made, 2, this);
  body->addWidget(tiles);
}

// tiles is null in the failed, empty and no-match states, and the list is then empty.
QStringList OperationsHistory::shownRequests() const {
  QStringList out;
  if (tiles)
    for (QLabel *l : tiles->findChildren<QLabel *>(u"operationRequest"_s)) out << l->text();
  return out;
}

// isHidden tells whether the label itself was hidden, so the answer is right even when the window
// around it is not on screen.
QString OperationsHistory::emptyText() const { return empty->isHidden() ? QString() : empty->text(); }

QStringList OperationsHistory::authorLines() const {
  QStringList out;
  if (tiles)
    for (QLabel *l : tiles->findChildren<QLabel *>(u"operationWhen"_s)) out << l->text();
  return out;
}

// ---- The business switcher ----

BusinessSwitcher::BusinessSwitcher(const QString &businessId, std::function<void(const QString &)> choose, QWidget *parent)
    : QWidget(parent), shown(businessId), onChoose(std::move(choose)) {
  setObjectName(u"workspaceSwitcher"_s);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  button = new QPushButton(this);
  button->setObjectName(u"workspaceSwitcherButton"_s);
  row->addWidget(button);
  row->addStretch(1);
  connect(button, &QPushButton::clicked, this, [this] {
    // Built anew at each click from the current labels. The position in the menu is what is handed
    // to choose(), so labels and ids must stay in step.
    QMenu menu(this);
    for (int i = 0; i < labels.size(); ++i) menu.addAction(labels[i], this, [this, i] { this->choose(i); });
    menu.exec(button->mapToGlobal(QPoint(0, button->height())));
  });
  // The cached memberships are drawn first so that the switcher need not wait for the stream. A
  // failure later draws an empty list, which hides it.
  render(service.cachedActiveMemberships());
  memberships = service.watchActiveMemberships().listen(
      this, [this](const QList<BusinessMember> &list) { render(list); }, [this](std::exception_ptr) { render({}); });
}

// Fills labels and ids as parallel lists with the user's own business first, under the user's own
// id. With uid u1 and memberships u1, b2 (active) and b3 (not active), ids becomes u1, b2: the own
// one is not repeated and the inactive one is dropped.
void BusinessSwitcher::render(const QList<BusinessMember> &list) {
  const QString uid = AppCloud::currentUid();
  labels.clear();
  ids.clear();
  labels << u"My business"_s;
  ids << uid;
  for (const BusinessMember &m : list) {
    if (m.businessId == uid || m.status != BusinessMemberStatus::active) continue;
    const QString name = m.businessName.trimmed();
    labels << (name.isEmpty() ? u"A business I help run"_s : name);
    ids << m.businessId;
  }
  // Without a signed-in user, or with just the own business, there is nothing to switch to. The
  // button text is not updated here, so the accessors check isHidden first.
  if (uid.isEmpty() || ids.size() == 1) {
    hide();
    return;
  }
  button->setText(shown == uid ? u"My business"_s : u"Switch business"_s);
  button->setIcon(kit::Icons::icon(u"arrow_drop_down"_s, kit::ThemeHost::instance()->theme().colors.primary, 20));
  show();
}

QString BusinessSwitcher::buttonText() const { return isHidden() ? QString() : button->text(); }
QStringList BusinessSwitcher::menuLabels() const { return isHidden() ? QStringList{} : labels; }

// Ignores an index outside the list and the business already shown. shown is not changed here;
// moving to the chosen business is left to the callback.
void BusinessSwitcher::choose(int index) {
  if (index < 0 || index >= ids.size() || ids[index] == shown) return;
  if (onChoose) onChoose(ids[index]);
}

// ---- The invitation banner ----

PendingInviteBanner::PendingInviteBanner(QWidget *parent) : QWidget(parent) {
  setObjectName(u"workspaceInviteBanner"_s);
  body = new QVBoxLayout(this);
  body->setContentsMargins(0, 0, 0, 0);
  // Starts from the cached invitations, so that a known one appears before the stream answers.
  invites = service.cachedPendingInvites();
  render();
  pending = service.watchPendingInvites().listen(
      this,
      [this](const QList<BusinessMember> &list) {
        invites = list;
        render();
      },
      [this](std::exception_ptr) {
        invites.clear();
        render();
      });
}

void PendingInviteBanner::render() {
  // Taking an item out of a layout does not delete its widget, so both are deleted here; otherwise
  // the old cards would stay as children under the new ones.
  while (QLayoutItem *item = body->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  setVisible(!invites.isEmpty());
  for (int i = 0; i < invites.size(); ++i) {
    auto *inner = new QWidget;
    auto *box = new QVBoxLayout(inner);
    box->setContentsMargins(0, 0, 0, 0);
    auto *line = new QHBoxLayout;
    auto *icon = new QLabel(inner);
    kit::Icons::showThemed(icon, u"group"_s, &kit::ColorScheme::primary, 20);
    line->addWidget(icon);
    line->addWidget(businessText(u"You have been invited to help run a business as "_s +
                                     businessRoleName(invites[i].role).toLower() + u"."_s,
                                 14, false, inner, u"inviteText"_s),
                    1);
    box->addLayout(line);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *decline = new QPushButton(u"Decline"_s, inner);
    decline->setObjectName(u"inviteDecline"_s);
    auto *join = new QPushButton(u"Join business"_s, inner);
    join->setObjectName(u"inviteJoin"_s);
    // The list may be delivered again while an answer is under way, and the fresh buttons must
    // then start disabled too.
    for (QPushButton *b : {decline, join}) b->setEnabled(!busy);
    // The index stays right because invites is replaced only together with a render, which makes
    // new buttons for the new list.
    connect(decline, &QPushButton::clicked, this, [this, i] { respond(i, false); });
    connect(join, &QPushButton::clicked, this, [this, i] { respond(i, true); });
    buttons->addWidget(decline);
    buttons->addWidget(join);
    box->addLayout(buttons);
    body->addWidget(new BusinessCard(inner, 14, false, this));
  }
}

QStringList PendingInviteBanner::cardTexts() const {
  QStringList out;
  for (QLabel *l : findChildren<QLabel *>(u"inviteText"_s)) out << l->text();
  return out;
}

// Lets one answer through at a time for the whole banner. busy is set and the buttons are disabled
// before the task starts, so a second click on this or another invitation is ignored.
void PendingInviteBanner::respond(int index, bool accept) {
  if (busy || index < 0 || index >= invites.size()) return;
  busy = true;
  for (QPushButton *b : findChildren<QPushButton *>()) b->setEnabled(false);
  kit::detach(respondSteps(invites[index], accept), "PendingInviteBanner._respond");
}

// Takes the invitation by value, because a delivery during the wait may replace the list it came
// from.
kit::Task<void> PendingInviteBanner::respondSteps(BusinessMember invitation, bool accept) {
  kit::Alive alive(this);
  try {
    auto answering = service.respondToInvite(invitation.businessId, accept);
    co_await answering;
    // The banner may be destroyed while the answer is on its way; after the wait no member may be
    // touched before this check.
    if (!alive) co_return;
    showTeamSnack(this, accept ? u"You can now help run this business."_s : u"Invitation declined."_s);
  } catch (...) {
    if (!alive) co_return;
    showTeamSnack(this, teamFailureText(std::current_exception()));
  }
  // Reached after both success and failure, so the banner is freed for another answer either way.
  if (!alive) co_return;
  busy = false;
  // Looks the buttons up again, since a delivery during the wait may have replaced the ones that
  // respond() disabled.
  for (QPushButton *b : findChildren<QPushButton *>()) b->setEnabled(true);
}

// ---- The wallet payment payload ----

std::optional<QString> walletQrPayload(const QString &businessId, const QString &accountNumber, const QString &businessName) {
  // No payload can be made without an id to pay to, and BusinessWalletQrPreview hides itself when
  // it gets none.
  if (businessId.isEmpty()) return std::nullopt;
  // The same id fills both the recipient and the business field. An account number is written only
  // if there is one, whereas businessName is always present, even when it is blank after trimming.
  kit::Map m{{"type", "talvik_wallet_payment"}, {"recipientUid", businessId}, {"businessId", businessId}};
  if (!accountNumber.isEmpty()) m.insert(u"accountNumber"_s, accountNumber);
  m.insert(u"businessName"_s, businessName.trimmed());
  return kit::json::encodeToString(kit::Value(m));
}

BusinessWalletQrPreview::BusinessWalletQrPreview(std::optional<QString> payload, QWidget *parent)
    : QWidget(parent), carried(std::move(payload)) {
  setObjectName(u"walletQrPreview"_s);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  // carried is dereferenced further down, so an absent payload must leave here; the widget then
  // stays hidden with an empty layout.
  if (!carried) {
    hide();
    return;
  }
  auto *panel = new QFrame(this);
  panel->setObjectName(u"walletQrPanel"_s);
  // The selector names the panel, which keeps the border from spreading to the labels and frames
  // inside it. The square below does the same for its background.
  panel->setStyleSheet(u"#walletQrPanel { border: 1px solid palette(mid); border-radius: 12px; }"_s);
  auto *inside = new QHBoxLayout(panel);
  inside->setContentsMargins(10, 10, 10, 10);
  inside->setSpacing(12);
  auto *square = new QFrame(panel);
  square->setObjectName(u"walletQrSquare"_s);
  // White in every theme, because a QR code needs a light ground and margin around its dark
  // modules to be read.
  square->setStyleSheet(u"#walletQrSquare { background: white; border-radius: 8px; }"_s);
  auto *squareLayout = new QVBoxLayout(square);
  squareLayout->setContentsMargins(4, 4, 4, 4);
  squareLayout->addWidget(new QrCodeView(*carried, 72, square));
  inside->addWidget(square, 0, Qt::AlignTop);
  auto *words = new QVBoxLayout;
  words->setSpacing(4);
  // The colours are written into the style sheets once, so a later change of theme does not reach
  // these labels.
  const kit::ColorScheme &c = kit::ThemeHost::instance()->theme().colors;
  auto *title = new QLabel(u"Scan to Pay with Talvik Wallet"_s, panel);
  title->setObjectName(u"walletQrTitle"_s);
  title->setStyleSheet(u"font-weight: bold; font-size: 14px; color: %1;"_s.arg(c.onSurface.name()));
  words->addWidget(title);
  auto *line = new QLabel(u"Included in the PDF. Scan from Wallet > Scan to pay, then confirm the amount."_s, panel);
  line->setObjectName(u"walletQrText"_s);
  line->setWordWrap(true);
  line->setStyleSheet(u"font-size: 12px; color: %1;"_s.arg(c.onSurfaceVariant.name()));
  words->addWidget(line);
  words->addStretch(1);
  inside->addLayout(words, 1);
  row->addWidget(panel);
}

// Shows the dialog and, if the user agrees, opens the page for adding money. The message is taken
// by value because the coroutine outlives the caller's expression, and context must be valid at
// the call but may go away during the wait.
kit::Task<void> showTopUpDialog(QWidget *context, QString message) {
  QPointer<QWidget> alive(context);
  std::function<QWidget *()> build = [message]() -> QWidget * {
    auto *dialog = new kit::AlertDialog(u"Top up your wallet to continue"_s, message,
                                        {kit::DialogAction{u"Not now"_s, kit::Value(false)},
                                         kit::DialogAction{u"Top Up Wallet"_s, kit::Value(true), kit::DialogAction::Role::Primary}});
    dialog->setObjectName(u"topUpDialog"_s);
    // Relies on the top-up action being the last in the list above; a new action after it would
    // get this name and icon instead.
    QPushButton *topUp = dialog->buttons().last();
    topUp->setObjectName(u"topUpWallet"_s);
    kit::Icons::showThemed(topUp, kit::ThemedIcon(u"account_balance_wallet"_s, &kit::ColorScheme::onPrimary, 18));
    return dialog;
  };
  kit::DialogOptions options;
  options.surface = false;
  auto asking = kit::showDialog(context, std::move(build), std::move(options));
  const kit::Value chosen = co_await asking;
  // Closing the dialog without a button may leave a value that is not a bool, which counts as "Not
  // now". The page is not opened either if context was destroyed while the dialog was up.
  if (!alive || !chosen.isBool() || !chosen.toBool()) co_return;
  // Detached so that this task ends once the page is on its way, without waiting for the user to
  // come back from it.
  kit::detach(Destinations::push(alive, u"KesuBusinessContextScreen._showTopUpDialog"_s, destination::walletAction, WalletAction::addMoney),
              u"KesuBusinessContextScreen._showTopUpDialog"_s);
}

}  // namespace workspace
