/*
 * Shows staff the money credited over a window of 30, 90, 180 or 365 days. Choosing a window or
 * pressing the retry button calls reload(), which raises `generation`, shows the progress view and
 * starts load(). load() asks the service for the totals and hands them to figures(), which builds
 * a summary card and three period tables. The tab bar lives outside that page, so the chosen tab
 * outlasts a reload, and `tables` points to the stack it drives once the first figures are in. A
 * reply to an older generation is dropped.
 */
#include "app/admin/money/admin_deposits_screen.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/admin/admin_service.h"
#include "app/admin/people/admin_group_views.h"
#include "app/common/app_loading_states.h"
#include "app/common/text/format_kobo.h"
#include "app/shell/navigation/destinations.h"
#include "kit/completer.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace admin_deposits_view {

// A provider without money is left out, so a period paid through two providers gives two parts
// with one separator between them. With no money at all the result is empty, and the delegate then
// leaves that line of the row blank.
QString providerLine(const AdminDepositRow &r) {
  QStringList parts;
  if (r.flutterwave > 0) parts << u"FW "_s + formatKobo(r.flutterwave);
  if (r.seerbit > 0) parts << u"SB "_s + formatKobo(r.seerbit);
  if (r.paystack > 0) parts << u"PS "_s + formatKobo(r.paystack);
  if (r.unknownProcessor > 0) parts << u"?? "_s + formatKobo(r.unknownProcessor);
  return parts.join(u" · "_s);
}

// Transfer, card and other are written even at zero, so the line keeps the same shape from row to
// row. Unclassified money appears just when there is some, and the number of deposits closes the
// line in brackets.
QString arrivalLine(const AdminDepositRow &r) {
  QString line = u"transfer "_s + formatKobo(r.virtualAccount) + u" · card "_s + formatKobo(r.card) + u" · other "_s +
                 formatKobo(r.checkoutOther);
  if (r.unclassified > 0) line += u" · unclassified "_s + formatKobo(r.unclassified);
  return line + u"  ("_s + QString::number(r.count) + u")"_s;
}

QString countLine(const AdminDepositTotals &t) {
  QString line = QString::number(t.totals.count) + u" deposits · "_s + QString::number(t.recordsScanned) + u" records read"_s;
  if (t.recordsSkipped >= 1) line += u" · "_s + QString::number(t.recordsSkipped) + u" not completed"_s;
  return line;
}

}  // namespace admin_deposits_view

namespace admin_deposits_paint {

QFont sized(const QFont &base, int px, int weight = QFont::Normal) {
  QFont f = base;
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  return f;
}

// One period: its label and total on the first line, the providers and the ways of arrival under it.
class PeriodDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Reads the four texts periodTable() stored under Qt::UserRole, in the order period, total,
  // providers, arrivals. An item with fewer is left undrawn, since the fixed indexes below would
  // run past the list's end.
  void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const kit::ColorScheme &c = kit::theme().colors;
    const QRect r = option.rect.adjusted(16, 6, -16, -6);
    const QStringList lines = index.data(Qt::UserRole).toStringList();
    if (lines.size() < 4) return;
    // The view hands the same painter to one row after another, so the font and pen set here are
    // put back at the end.
    p->save();
    QFont label = sized(option.font, 14, QFont::DemiBold), amount = sized(option.font, 14, QFont::Bold),
          small = sized(option.font, 12);
    p->setFont(label);
    p->setPen(c.onSurface);
    // The first line is split into halves, the label on the left and the total on the right, so
    // neither can be drawn over the other's half.
    p->drawText(QRect(r.left(), r.top(), r.width() / 2, 20), Qt::AlignLeft | Qt::AlignVCenter, lines[0]);
    p->setFont(amount);
    p->setPen(c.primary);
    p->drawText(QRect(r.left() + r.width() / 2, r.top(), r.width() / 2, 20), Qt::AlignRight | Qt::AlignVCenter, lines[1]);
    p->setFont(small);
    p->setPen(c.onSurfaceVariant);
    p->drawText(QRect(r.left(), r.top() + 22, r.width(), 16), Qt::AlignLeft | Qt::AlignVCenter, lines[2]);
    p->drawText(QRect(r.left(), r.top() + 40, r.width(), 16), Qt::AlignLeft | Qt::AlignVCenter, lines[3]);
    p->setPen(QPen(c.outlineVariant, 1));
    p->drawLine(option.rect.left() + 16, option.rect.bottom(), option.rect.right() - 16, option.rect.bottom());
    p->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override {
    // The height must hold what paint() draws: 6 above, the last line ending at 40 + 16 = 56, and
    // 6 below make 68, which leaves 2 for the dividing line. A taller line there needs a larger
    // number here.
    return {option.rect.width(), 70};
  }
};

// Builds the view for one tab. With no rows it returns the empty placeholder instead of a list, so
// one tab can be empty while the others show periods.
QWidget *periodTable(const QList<AdminDepositRow> &rows, QWidget *parent) {
  if (rows.isEmpty())
    return new AppEmptyState({.icon = {u"receipt_long"_s, &kit::ColorScheme::primary, 30},
                              .title = u"No deposits in this window"_s,
                              .message = u"Nothing was credited in the period selected."_s},
                             parent);
  auto *list = new QListWidget(parent);
  list->setObjectName(u"depositPeriods"_s);
  list->setFrameShape(QFrame::NoFrame);
  list->setSelectionMode(QAbstractItemView::NoSelection);
  list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // A view does not take ownership of its delegate, so the list is made its parent and deletes it.
  list->setItemDelegate(new PeriodDelegate(list));
  list->setStyleSheet(u"QListWidget { background: transparent; }"_s);
  list->viewport()->setAutoFillBackground(false);
  for (const AdminDepositRow &row : rows) {
    // Constructing the item with the list as its parent also appends it, so the rows keep the
    // order of `rows`.
    auto *item = new QListWidgetItem(list);
    const QStringList lines{row.period, formatKobo(row.total), admin_deposits_view::providerLine(row),
                            admin_deposits_view::arrivalLine(row)};
    // The delegate draws from UserRole. DisplayRole carries the same four lines as plain text for
    // whatever reads the item without the delegate.
    item->setData(Qt::UserRole, lines);
    item->setData(Qt::DisplayRole, lines.join(u'\n'));
  }
  list->setContentsMargins(0, 0, 0, 24);
  return list;
}

QLabel *groupLabel(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text.toUpper(), parent);
  QFont f = sized(label->font(), 11, QFont::Bold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
  label->setFont(f);
  label->setStyleSheet(u"color: %1;"_s.arg(kit::theme().colors.onSurfaceVariant.name()));
  return label;
}

// A small label with an amount, in the primary colour or, when `highlighted`, in amber. The flag
// is also kept as a property, so the state can be read without looking at colours.
QLabel *chip(const QString &label, qint64 kobo, bool highlighted, QWidget *parent) {
  const QColor accent = highlighted ? QColor(0xF5, 0x9E, 0x0B) : kit::theme().colors.primary;
  auto *chip = new QLabel(parent);
  chip->setObjectName(u"depositChip"_s);
  chip->setProperty("highlighted", highlighted);
  chip->setTextFormat(Qt::RichText);
  // The text is rich text, so the label and amount are escaped before they go into the markup. The
  // four values go in through one arg() call, which fills the places together, so a "%1" inside a
  // value would not be filled again.
  chip->setText(u"<span style=\"color:%1; font-size:12px\">%2</span>&nbsp;&nbsp;<b style=\"color:%3\">%4</b>"_s.arg(
      kit::theme().colors.onSurfaceVariant.name(), label.toHtmlEscaped(), accent.name(), formatKobo(kobo).toHtmlEscaped()));
  QColor tint = accent;
  tint.setAlphaF(0.10);
  chip->setStyleSheet(u"#depositChip { background: rgba(%1,%2,%3,0.10); border: 1px solid %4; border-radius: 8px; padding: 6px 10px; }"_s
                          .arg(accent.red()).arg(accent.green()).arg(accent.blue()).arg(accent.name()));
  // The displayed text is markup, so the accessible name is set to the plain label and amount.
  chip->setAccessibleName(label + u' ' + formatKobo(kobo));
  return chip;
}

// The chips side by side, wrapping onto further lines when the card is narrow.
QWidget *chipRow(const QList<QLabel *> &chips, QWidget *parent) {
  auto *row = new QWidget(parent);
  row->setObjectName(u"depositChips"_s);
  auto *wrap = new admin_groups::WrapLayout(row, 8);
  wrap->setContentsMargins(0, 0, 0, 0);
  for (QLabel *c : chips) {
    // The chips were created with the card as their parent. They move to the row, which then
    // places them and deletes them with itself.
    c->setParent(row);
    wrap->addWidget(c);
  }
  return row;
}

}  // namespace admin_deposits_paint

// Without a service given, the screen makes its own. The body's loading view must be set before
// reload() at the end, because reload() shows it at once.
AdminDepositsScreen::AdminDepositsScreen(std::shared_ptr<AdminService> given, QWidget *parent)
    : AdminConsolePage(u"Deposits"_s, std::nullopt, parent), service(given ? std::move(given) : std::make_shared<AdminService>()) {
  setObjectName(u"AdminDepositsScreen"_s);
  windowButton = new QToolButton(header());
  windowButton->setObjectName(u"depositsWindow"_s);
  windowButton->setToolTip(u"Window"_s);
  windowButton->setPopupMode(QToolButton::InstantPopup);
  windowButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
  auto *menu = new QMenu(windowButton);
  auto *windows = new QActionGroup(menu);
  windows->setExclusive(true);
  for (int choice : {30, 90, 180, 365}) {
    QAction *a = menu->addAction(u"Last %1 days"_s.arg(choice));
    a->setData(choice);
    a->setCheckable(true);
    // `days` starts at 90, so that entry is the one marked when the menu is first opened.
    a->setChecked(choice == days);
    windows->addAction(a);
    connect(a, &QAction::triggered, this, [this, choice] { chooseWindow(choice); });
  }
  windowButton->setMenu(menu);
  addBarAction(windowButton);
  tabs = new QTabBar(this);
  tabs->setObjectName(u"depositsTabs"_s);
  tabs->setExpanding(true);
  for (const QString &t : {u"Daily"_s, u"Weekly"_s, u"Monthly"_s}) tabs->addTab(t);
  addStrip(tabs);
  auto *progress = new QWidget;
  progress->setObjectName(u"depositsLoading"_s);
  auto *v = new QVBoxLayout(progress);
  v->addStretch(1);
  auto *ring = new kit::ProgressRing(progress);
  v->addWidget(ring, 0, Qt::AlignCenter);
  v->addStretch(1);
  states()->setLoading(progress);
  // Connected after the tabs were added, so adding them does not reach this handler. Before the
  // first figures arrive there is no stack to switch; figures() reads the tab bar instead when it
  // builds one.
  connect(tabs, &QTabBar::currentChanged, this, [this](int index) {
    if (tables) tables->setCurrentIndex(index);
  });
  windowButton->setText(windowLabel());
  reload();
}

QString AdminDepositsScreen::windowLabel() const { return QString::number(days) + u" days"_s; }
int AdminDepositsScreen::currentTab() const { return tabs->currentIndex(); }
QWidget *AdminDepositsScreen::bodyView() const { return states()->currentWidget(); }

void AdminDepositsScreen::chooseWindow(int chosen) {
  // `days` changes first, because both the button's text and the read started by reload() take the
  // window from it.
  days = chosen;
  // The menu marks the window in force.
  if (QMenu *menu = windowButton->menu())
    for (QAction *a : menu->actions()) a->setChecked(a->data().toInt() == chosen);
  windowButton->setText(windowLabel());
  reload();
}

void AdminDepositsScreen::reload() {
  // Raised before the read starts and passed along with it, so the newest read is the one whose
  // number matches. Two quick choices might start reads 2 and 3: when 2 answers, `generation` is 3
  // and its figures are dropped.
  ++generation;
  states()->showLoading();
  kit::detach(load(generation), "AdminDepositsScreen.load");
}

// The failure is held until after the check below, so that a late failure is dropped by the same
// rule as a late success and cannot replace a newer read's view.
kit::Task<void> AdminDepositsScreen::load(int asked) {
  kit::Alive alive(this);
  std::exception_ptr failure;
  AdminDepositTotals totals;
  try {
    auto reading = service->fetchDepositTotals(days);
    totals = co_await reading;
  } catch (...) {
    failure = std::current_exception();
  }
  // `alive` is tested first: `generation` is a member, and reading it after the screen was deleted
  // would touch freed memory.
  if (!alive || asked != generation) co_return;
  if (failure) {
    QString text;
    try {
      // Thrown again to reach its text. Something that is not a std::exception leaves `text`
      // empty, and the placeholder then shows its title and button without a detail.
      std::rethrow_exception(failure);
    } catch (const std::exception &e) {
      text = QString::fromUtf8(e.what());
    } catch (...) {
    }
    // The prefix is 11 characters long, so "Exception: timed out" is shown as "timed out".
    if (text.startsWith(u"Exception: "_s)) text = text.mid(11);
    // The failure shows in the empty placeholder's form, with its own error icon.
    states()->showError(new AppEmptyState({.icon = {u"error_outline"_s, &kit::ColorScheme::error, 30},
                                           .title = u"Could not load deposits"_s,
                                           .message = text,
                                           .actionLabel = u"Try again"_s,
                                           .onAction = [this] { reload(); }}));
    co_return;
  }
  QWidget *page = figures(totals);
  states()->setContent(page);
  states()->showContent();
  // Found by the object name that figures() gives the stack. If the two names differ, `tables`
  // becomes null and the tabs stop switching the tables.
  tables = page->findChild<QStackedWidget *>(u"depositsViews"_s);
}

// Builds a complete new page from one reply. The window line uses the reply's own `windowDays`,
// not the screen's `days`, so it states the period the server counted.
QWidget *AdminDepositsScreen::figures(const AdminDepositTotals &t) {
  using namespace admin_deposits_paint;
  auto *page = new QWidget(states());
  page->setObjectName(u"depositsFigures"_s);
  auto *column = new QVBoxLayout(page);
  column->setContentsMargins(16, 12, 16, 0);
  column->setSpacing(10);
  auto *card = new QFrame(page);
  card->setObjectName(u"depositsSummary"_s);
  card->setStyleSheet(u"#depositsSummary { border: 1px solid %1; border-radius: 14px; }"_s.arg(kit::theme().colors.outlineVariant.name()));
  card->setMaximumWidth(920);
  auto *v = new QVBoxLayout(card);
  v->setContentsMargins(16, 14, 16, 14);
  v->setSpacing(8);
  auto *window = new QLabel(u"Total in, last %1 days"_s.arg(t.windowDays), card);
  window->setObjectName(u"depositsWindowLine"_s);
  window->setFont(sized(window->font(), 12));
  window->setStyleSheet(u"color: %1;"_s.arg(kit::theme().colors.onSurfaceVariant.name()));
  v->addWidget(window);
  auto *total = new QLabel(formatKobo(t.totals.total), card);
  total->setObjectName(u"depositsTotal"_s);
  total->setFont(sized(total->font(), 30, QFont::Bold));
  total->setStyleSheet(u"color: %1;"_s.arg(kit::theme().colors.primary.name()));
  v->addWidget(total);
  v->addWidget(groupLabel(u"By provider"_s, card));
  QList<QLabel *> providers{chip(u"Flutterwave"_s, t.totals.flutterwave, false, card), chip(u"SeerBit"_s, t.totals.seerbit, false, card),
                            chip(u"Paystack"_s, t.totals.paystack, false, card)};
  // The named providers stay visible at zero. Unattributed money gets a highlighted chip just when
  // there is some; the arrivals below follow the same pattern with unclassified money.
  if (t.totals.unknownProcessor > 0) providers << chip(u"Unattributed"_s, t.totals.unknownProcessor, true, card);
  v->addWidget(chipRow(providers, card));
  v->addWidget(groupLabel(u"By how it arrived"_s, card));
  QList<QLabel *> arrivals{chip(u"Account transfer"_s, t.totals.virtualAccount, false, card), chip(u"Card"_s, t.totals.card, false, card),
                           chip(u"Other checkout"_s, t.totals.checkoutOther, false, card)};
  if (t.totals.unclassified > 0) arrivals << chip(u"Unclassified"_s, t.totals.unclassified, true, card);
  v->addWidget(chipRow(arrivals, card));
  auto *count = new QLabel(admin_deposits_view::countLine(t), card);
  count->setObjectName(u"depositsCount"_s);
  count->setFont(sized(count->font(), 12));
  count->setStyleSheet(u"color: %1;"_s.arg(kit::theme().colors.onSurfaceVariant.name()));
  v->addWidget(count);
  auto *cardRow = new QHBoxLayout;
  // The side stretches centre the card once it reaches its maximum width of 920. Below that the
  // factor of 100 against 1 and 1 gives it nearly the whole line.
  cardRow->addStretch(1);
  cardRow->addWidget(card, 100);
  cardRow->addStretch(1);
  column->addLayout(cardRow);
  auto *views = new QStackedWidget(page);
  views->addWidget(periodTable(t.daily, views));
  views->addWidget(periodTable(t.weekly, views));
  views->addWidget(periodTable(t.monthly, views));
  // The new stack starts at the tab that is selected now, so a change of window keeps staff on,
  // say, Weekly.
  views->setCurrentIndex(tabs->currentIndex());
  column->addWidget(views, 1);
  views->setObjectName(u"depositsViews"_s);
  return page;
}

namespace {
// Initialising this constant registers the screen while the program starts. Nothing reads the
// value, hence the attribute.
[[maybe_unused]] const bool adminDepositsScreenDestination =
    Destinations::add(destination::adminDeposits, [] { return new AdminDepositsScreen(); });
}  // namespace
