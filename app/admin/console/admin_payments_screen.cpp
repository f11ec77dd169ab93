/*
 * Builds the admin payments page: balances held at providers, sweep proposals and history, sweep
 * settings, and the flow that moves a subaccount's money to the destination wallet. Page reads go
 * through start(), which marks a slot as waiting, draws its card, awaits the service and draws
 * again, while a generation number per slot discards overtaken outcomes. confirmAndSweep() checks
 * the balance, asks in a dialog, transfers, then reloads what a sweep can change. It takes its
 * destination from the config slot, which the settings card refreshes after a save. build() has to
 * run before the first read, because the render methods fill layouts it creates.
 */
#include "app/admin/console/admin_payments_screen.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/admin/admin_service.h"
#include "app/common/errors/error_handler.h"
#include "app/common/text/format_kobo.h"
#include "app/shell/navigation/destinations.h"
#include "kit/clock.h"
#include "kit/errors.h"
#include "kit/ui/controls.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bars.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace admin_payments {

// The light-page variants of amber and green are written out separately in coloured(), and amber's
// once more in figure(), so changing a value here means checking those as well. Red is shown
// unchanged on both themes.
const QColor red(0xDC, 0x26, 0x26);
const QColor amber(0xF5, 0x9E, 0x0B);
const QColor green(0x1F, 0x9D, 0x55);

QLabel *textLine(const QString &text, QWidget *parent = nullptr, bool muted = false, bool small = false) {
  auto *label = new QLabel(text, parent);
  label->setWordWrap(true);
  if (small) {
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() * 0.88);
    label->setFont(f);
  }
  if (muted) kit::setThemedColor(label, &kit::ColorScheme::onSurfaceVariant);
  return label;
}

// Text in a status colour; amber and green darken on a light page so they stay readable.
QLabel *coloured(const QString &text, const QColor &colour, bool bold = false) {
  auto *label = new QLabel(text);
  label->setWordWrap(true);
  const QString weight = bold ? u" font-weight: 700;"_s : QString();
  // The colour is chosen inside the callback because it depends on the theme handed in: amber
  // #f59e0b becomes #b45309 on a light page and stays as it is on a dark one. A colour other than
  // amber or green passes through untouched.
  kit::setThemedStyleSheet(label, [colour, weight](const kit::ThemeData &t) {
    QColor shown = colour;
    if (!t.isDark() && colour == amber) shown = QColor(0xB4, 0x53, 0x09);
    else if (!t.isDark() && colour == green) shown = QColor(0x15, 0x80, 0x3D);
    return u"color: %1;%2"_s.arg(shown.name(), weight);
  });
  return label;
}

QProgressBar *thinBar() {
  auto *bar = new QProgressBar;
  // Equal minimum and maximum put a QProgressBar into its busy mode, since these reads report no
  // progress to show.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedHeight(4);
  return bar;
}

// A failure's own sentence.
QWidget *errorLine(const QString &text) {
  auto *row = new QWidget;
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  auto *icon = new QLabel;
  kit::Icons::show(icon, u"error_outline"_s, red, 18);
  h->addWidget(icon, 0, Qt::AlignTop);
  h->addWidget(coloured(text, red), 1);
  return row;
}

// Reads the primary colour at the moment of the call and returns a fixed string, unlike
// coloured(), which hands over a function of the theme. It ends in a semicolon, so callers can
// append further declarations such as a font size.
QString primaryStyle(bool bold = true) {
  return u"color: %1;%2"_s.arg(kit::ThemeHost::instance()->theme().colors.primary.name(), bold ? u" font-weight: 700;"_s : QString());
}

// A rounded panel: the title, the muted subtitle, the content; `name` lets tests find it.
QWidget *card(const QString &name, const QString &title, const QString &subtitle, QWidget *content, const QString &trailingIcon = {}) {
  auto *frame = new QFrame;
  frame->setObjectName(name);
  frame->setAttribute(Qt::WA_StyledBackground);
  kit::setThemedStyleSheet(frame, [name](const kit::ThemeData &t) {
    // The id selector limits the border and background to this frame. Without it the rule would
    // cascade to the widgets inside the card and draw a box around each of them.
    return u"#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }"_s.arg(name, t.colors.surface.name(),
                                                                                       t.colors.outlineVariant.name());
  });
  auto *column = new QVBoxLayout(frame);
  column->setContentsMargins(16, 14, 16, 14);
  column->setSpacing(8);
  auto *top = new QHBoxLayout;
  auto *titles = new QVBoxLayout;
  titles->setSpacing(2);
  auto *heading = new QLabel(title);
  heading->setStyleSheet(u"font-weight: 700;"_s);
  titles->addWidget(heading);
  titles->addWidget(textLine(subtitle, nullptr, true, true));
  top->addLayout(titles, 1);
  if (!trailingIcon.isEmpty()) {
    auto *icon = new QLabel;
    kit::Icons::showThemed(icon, trailingIcon, &kit::ColorScheme::onSurfaceVariant, 20);
    top->addWidget(icon);
  }
  column->addLayout(top);
  column->addWidget(content);
  return frame;
}

// A figure: the label in capitals over the amount (or "—" while loading, "Unavailable" in amber).
QWidget *figure(const QString &label, std::optional<qint64> kobo, const QString &caption, bool emphasis, bool loading) {
  auto *box = new QWidget;
  auto *column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  column->addWidget(textLine(label.toUpper(), nullptr, true, true));
  // The theme's style sheet sets label fonts, so the figure's size is set the same way.
  const QString size = u" font-size: %1px; font-weight: 700;"_s.arg(emphasis ? 24 : 18);
  QLabel *value;
  if (kobo) {
    value = new QLabel(formatKobo(*kobo));
    value->setStyleSheet(primaryStyle(false) + size);
  } else if (loading) {
    value = new QLabel(u"—"_s);
    kit::setThemedColor(value, &kit::ColorScheme::onSurfaceVariant, size);
  } else {
    value = new QLabel(u"Unavailable"_s);
    kit::setThemedStyleSheet(value, [size](const kit::ThemeData &t) {
      return u"color: %1;"_s.arg(t.isDark() ? amber.name() : u"#b45309"_s) + size;
    });
  }
  column->addWidget(value);
  if (!caption.isEmpty()) column->addWidget(textLine(caption, nullptr, true, true));
  return box;
}

// Null entries are skipped, so a caller may pass an optional widget without testing it first.
QWidget *column(std::initializer_list<QWidget *> items) {
  auto *box = new QWidget;
  auto *v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(8);
  for (QWidget *w : items)
    if (w) v->addWidget(w);
  return box;
}

// Empties a slot and puts in the new card. takeAt() passes ownership of the layout item to the
// caller but does not destroy its widget, so both are released here.
void replace(QVBoxLayout *slot, QWidget *content) {
  while (QLayoutItem *item = slot->takeAt(0)) {
    // Deletion has to wait for the event loop, because a render can run from the click of a button
    // inside the card being replaced. "Load balances" does this: loadSubaccounts() draws at once,
    // while that button is still emitting its signal.
    if (QWidget *w = item->widget()) w->deleteLater();
    delete item;
  }
  slot->addWidget(content);
}

// Gathers the texts of all descendants, labels first and then buttons, so the result does not
// follow the order on screen. Empty labels are left out.
QString textsOf(const QWidget *w) {
  QStringList out;
  for (const QLabel *l : w->findChildren<QLabel *>())
    if (!l->text().isEmpty()) out << l->text();
  for (const QPushButton *b : w->findChildren<QPushButton *>()) out << b->text();
  return out.join(u'\n');
}

// The first ten characters of an ISO timestamp are its YYYY-MM-DD part. No time zone conversion
// takes place, so the day is the one written in the text.
QString dateOf(const QString &iso) { return iso.left(10); }

// A reply number made whole; absent (or not a number) gives `def`.
qint64 wholeOf(const kit::Map &m, const QString &key, qint64 def = 0) {
  // A fractional number is cut toward zero, not rounded: 1500.75 gives 1500. Callers choose a
  // default that suits the field, such as 0 for an amount and 1 for a count of transfers.
  const kit::Value &v = m.value(key);
  if (v.isInt()) return v.toInt();
  if (v.isDouble()) return qint64(v.toDouble());
  return def;
}

QString textOf(const kit::Map &m, const QString &key) {
  const kit::Value &v = m.value(key);
  return v.isNull() ? QString() : v.asString();
}

}  // namespace admin_payments

// Whole naira as typed (blank: the default), in kobo; none for text that is no amount the sweep takes.
std::optional<qint64> AdminSweepSettingsCard::koboOfTyped(const QString &text, qint64 defNaira) {
  // Spaces and commas are dropped first, so "1,500" is read as 1500 naira and gives 150000 kobo.
  // Text holding nothing else counts as blank: with a default of 500 it gives 50000 kobo.
  const QString typed = QString(text).remove(u' ').remove(u',');
  if (typed.isEmpty()) return defNaira * 100;
  bool ok = false;
  const double naira = typed.toDouble(&ok);
  if (!ok || !std::isfinite(naira) || naira < 0 || naira > double(maxLimitNaira)) return std::nullopt;
  // Rounding happens in naira, before the step to kobo, so the result is a whole number of naira:
  // 1500.5 becomes 1501 naira, or 150100 kobo.
  return qint64(std::llround(naira)) * 100;
}

namespace admin_payments {

// Content of the confirmation dialog. It sends nothing itself: both buttons only close the route
// with true or false, and confirmAndSweep() acts on that answer.
QWidget *sweepQuestion(qint64 amount, const QString &reference, const QString &destination) {
  auto *box = new QWidget;
  box->setObjectName(u"sweepDialog"_s);
  auto *v = new QVBoxLayout(box);
  v->setContentsMargins(24, 20, 24, 16);
  v->setSpacing(10);
  auto *heading = new QLabel(u"Move this money?"_s);
  QFont h = heading->font();
  h.setPointSizeF(h.pointSizeF() * 1.25);
  h.setBold(true);
  heading->setFont(h);
  v->addWidget(heading);
  auto *figureLabel = new QLabel(formatKobo(amount));
  figureLabel->setStyleSheet(primaryStyle(false) + u" font-size: 26px; font-weight: 700;"_s);
  v->addWidget(figureLabel);
  v->addWidget(textLine(u"From subaccount "_s + reference));
  v->addWidget(textLine(u"To wallet "_s + destination));
  v->addWidget(textLine(u"This transfers real money at Flutterwave. It cannot be undone from here."_s, nullptr, true, true));
  auto *actions = new QHBoxLayout;
  actions->addStretch(1);
  auto *cancel = new QPushButton(u"Cancel"_s);
  kit::setButtonVariant(cancel, kit::ButtonVariant::Text);
  auto *move = new QPushButton(u"Move "_s + formatKobo(amount));
  move->setObjectName(u"confirmSweep"_s);
  kit::setButtonVariant(move, kit::ButtonVariant::Filled);
  // Using `box` as the context object ties each connection to the dialog's lifetime, so the
  // captured pointer is not used after the dialog is gone.
  QObject::connect(cancel, &QPushButton::clicked, box, [box] {
    if (auto *route = kit::Route::of(box)) route->close(false);
  });
  QObject::connect(move, &QPushButton::clicked, box, [box] {
    if (auto *route = kit::Route::of(box)) route->close(true);
  });
  actions->addWidget(cancel);
  actions->addWidget(move);
  v->addLayout(actions);
  return box;
}

}  // namespace admin_payments

using namespace admin_payments;

// Turns the pool's timestamp into an age, using whole units rounded down. 5400 seconds are 90
// minutes, which passes the minutes branch and reads "Counted 1 hour ago."; 200000 seconds are 55
// hours and read "Counted 2 days ago." A timestamp ahead of `now` gives a negative age and falls
// under "moments ago". The live flag is tested before the age, so a live count never shows one.
QString poolAsOfLabel(const std::optional<AdminPsaPool> &pool, const QDateTime &now) {
  if (!pool || !pool->psaPoolAsOf) return u"The pool has not been counted yet."_s;
  if (pool->psaPoolLive) return u"Counted just now."_s;
  const qint64 seconds = pool->psaPoolAsOf->secsTo(now);
  const qint64 minutes = seconds / 60;
  if (minutes < 1) return u"Counted moments ago."_s;
  if (minutes < 60) return u"Counted %1 minutes ago."_s.arg(minutes);
  const qint64 hours = seconds / 3600;
  if (hours < 24) return hours == 1 ? u"Counted 1 hour ago."_s : u"Counted %1 hours ago."_s.arg(hours);
  const qint64 days = seconds / 86400;
  return days == 1 ? u"Counted 1 day ago."_s : u"Counted %1 days ago."_s.arg(days);
}

// Creates a service of its own; the other constructor accepts one from outside. Both end up on the
// same path.
AdminPaymentsScreen::AdminPaymentsScreen(QWidget *parent) : AdminPaymentsScreen(std::make_shared<AdminService>(), parent) {}

AdminPaymentsScreen::AdminPaymentsScreen(std::shared_ptr<AdminService> service, QWidget *parent)
    : AdminConsolePage(u"Payments"_s, std::nullopt, parent), admin(std::move(service)) {
  setObjectName(u"AdminPaymentsScreen"_s);
  // The order matters: reloadAll() draws cards straight away, into slots and a settings card that
  // build() has to have created.
  build();
  reloadAll();
}

AdminPaymentsScreen::~AdminPaymentsScreen() = default;

void AdminPaymentsScreen::build() {
  auto *refresh = new QToolButton(header());
  refresh->setObjectName(u"paymentsRefresh"_s);
  refresh->setToolTip(u"Refresh"_s);
  refresh->setAccessibleName(u"Refresh"_s);
  kit::Icons::showThemed(refresh, kit::ThemedIcon(u"refresh"_s, &kit::ColorScheme::onSurface, 22));
  connect(refresh, &QToolButton::clicked, this, [this] { reloadAll(); });
  addBarAction(refresh);
  // Each card shows its own reads' states; the page itself is always its column.
  QVBoxLayout *v = states()->useColumn(760, {16, 16, 16, 24}, 12);
  // Each slot is an empty layout with a fixed place in the page. Cards therefore keep their order
  // whichever read finishes first, and replace() can swap one card without touching its
  // neighbours.
  heldSlot = new QVBoxLayout;
  othersSlot = new QVBoxLayout;
  proposalsSlot = new QVBoxLayout;
  subaccountsSlot = new QVBoxLayout;
  historySlot = new QVBoxLayout;
  v->addLayout(heldSlot);
  v->addLayout(othersSlot);
  // Money in: the deposits page, when this build has it.
  auto *open = new QPushButton(u"Open deposits"_s);
  kit::setButtonVariant(open, kit::ButtonVariant::Outlined);
  kit::Icons::showThemed(open, kit::ThemedIcon(u"south_west"_s, &kit::ColorScheme::primary, 18));
  // Asked once, while the page is being built. A destination added later would not enable the
  // button on an open page.
  open->setEnabled(Destinations::has(u"adminDeposits"_s));
  connect(open, &QPushButton::clicked, this, [this] { Destinations::open(this, u"AdminPaymentsScreen.deposits"_s, u"adminDeposits"_s); });
  auto *openRow = new QWidget;
  auto *openH = new QHBoxLayout(openRow);
  openH->setContentsMargins(0, 0, 0, 0);
  openH->addWidget(open);
  openH->addStretch(1);
  v->addWidget(card(u"moneyInCard"_s, u"Money in"_s, u"Deposits by provider and by how they arrived"_s, openRow, u"chevron_right"_s));
  v->addLayout(proposalsSlot);
  // Unlike the other cards, this one is created once and never replaced, because it holds text the
  // admin may be typing. It works on the same service object as the screen.
  settings = new AdminSweepSettingsCard(*admin, [this](const AdminSweepConfig &saved) {
    // The sweep flow uses the saved settings at once.
    config.value = saved;
    // These lines put the slot in the state a finished read leaves behind. Raising the generation
    // also discards a settings read still under way, which could otherwise overwrite the newly
    // saved values with older ones.
    config.failure.reset();
    config.waiting = false;
    ++config.generation;
    renderSettings();
  });
  v->addWidget(card(u"settingsCard"_s, u"Sweep settings"_s, u"Runs hourly, one sweep per subaccount per day"_s, settings));
  v->addLayout(subaccountsSlot);
  v->addLayout(historySlot);
}

// Runs one read for one slot and draws its card twice: on starting and on finishing. The old value
// and failure stay in place while waiting, so a refresh does not blank the card. On finishing both
// are overwritten and exactly one is set, which the render methods rely on when they dereference
// the value after ruling out a failure.
template <class T>
void AdminPaymentsScreen::start(AdminPending<T> &slot, std::function<kit::Task<T>()> read, std::function<void()> render) {
  slot.waiting = true;
  slot.started = true;
  // Remembers which request this is. If a second read raises the counter from 3 to 4, the outcome
  // of read 3 finds 4 in the slot and is dropped, even when it arrives last.
  const int asked = ++slot.generation;
  render();
  AdminPending<T> *where = &slot;
  // The lambda captures nothing and takes its data as parameters, because a coroutine copies
  // parameters into its own frame. Captures would live in the temporary lambda object, which is
  // gone by the time the coroutine resumes.
  kit::detach([](AdminPaymentsScreen *self, AdminPending<T> *where, int asked, std::function<kit::Task<T>()> read,
                 std::function<void()> render) -> kit::Task<void> {
    // Guards against the page closing during the await. `where` points into the page, so it may be
    // followed only after this check has passed.
    kit::Alive alive(self);
    std::optional<T> value;
    std::optional<QString> failure;
    try {
      // read() is called inside the try block, so an exception thrown while the request is being
      // set up ends as the slot's failure too.
      auto reading = read();
      value = co_await reading;
    } catch (const std::exception &e) {
      failure = QString::fromUtf8(e.what());
    }
    // A replaced read's late outcome is dropped.
    if (!alive || where->generation != asked) co_return;
    where->waiting = false;
    where->value = value;
    where->failure = failure;
    render();
  }(this, where, asked, std::move(read), std::move(render)), u"AdminPaymentsScreen.read"_s);
}

// The reads run independently: one that fails shows its sentence in its own card and leaves the
// others alone. The type is spelled out in each call because a lambda does not let the compiler
// deduce T through std::function.
void AdminPaymentsScreen::reloadAll() {
  AdminService *s = admin.get();
  start<AdminPsaPool>(merchant, [s] { return s->fetchMerchantFloat(); }, [this] { renderHeld(); });
  start<AdminPsaPool>(pool, [s] { return s->fetchPsaPool(); }, [this] { renderHeld(); });
  start<QList<AdminProviderBalance>>(others, [s] { return s->fetchOtherProviderBalances(); }, [this] { renderOthers(); });
  start<AdminSweepConfig>(config, [s] { return s->fetchSweepConfig(); }, [this] { renderSettings(); });
  reloadSweepState();
  dropListing();
}

// The two lists a sweep can change, kept apart from reloadAll() so that confirmAndSweep() can
// refresh them without reading the settings and the other providers again.
void AdminPaymentsScreen::reloadSweepState() {
  AdminService *s = admin.get();
  start<QList<AdminSweepProposal>>(proposals, [s] { return s->fetchSweepProposals(); }, [this] { renderProposals(); });
  start<QList<AdminSweepRecord>>(history, [s] { return s->fetchSweepHistory(); }, [this] { renderHistory(); });
}

// Draws one card from two slots, so either read finishing redraws the whole of it. The total and
// the pool come from the pool slot, the float from the merchant slot, and one can be known while
// the other is still loading.
void AdminPaymentsScreen::renderHeld() {
  // Pending means there is nothing to show yet. During a refresh with an earlier value or failure
  // in hand this is false, and the card goes on showing that.
  const bool poolPending = pool.waiting && !pool.value && !pool.failure;
  const std::optional<AdminPsaPool> p = pool.value;
  QList<QWidget *> items;
  items << figure(u"Total held"_s, p ? p->totalHeldKobo : std::nullopt, {}, true, poolPending);
  auto *pair = new QWidget;
  auto *h = new QHBoxLayout(pair);
  h->setContentsMargins(0, 0, 0, 0);
  const bool merchantPending = merchant.waiting && !merchant.value && !merchant.failure;
  const QString merchantCaption = merchant.value && merchant.value->balanceError ? u"Flutterwave did not answer"_s : u"Can pay anyone"_s;
  h->addWidget(figure(u"Merchant float"_s, merchant.value ? merchant.value->balanceKobo : std::nullopt, merchantCaption, false,
                      merchantPending), 1);
  QString poolCaption = poolPending ? u"Reading the last count"_s
                        : !p || p->psaSubaccounts == 0 ? u"Not counted"_s
                                                       : u"%1 subaccounts"_s.arg(p->psaSubaccounts);
  h->addWidget(figure(u"Subaccount pool"_s, p ? p->psaPoolKobo : std::nullopt, poolCaption, false, poolPending), 1);
  items << pair;
  auto *status = new QWidget;
  auto *sh = new QHBoxLayout(status);
  sh->setContentsMargins(0, 0, 0, 0);
  auto *recount = new QPushButton;
  kit::setButtonVariant(recount, kit::ButtonVariant::Outlined);
  // The button is created afresh on every draw. While a count is running it is disabled and gets
  // no click handler; the draw that follows the count connects a new one.
  if (recounting) {
    sh->addWidget(textLine(u"Counting every subaccount at Flutterwave. This takes a couple of minutes - one call per account."_s), 1);
    recount->setText(u"Counting"_s);
    recount->setEnabled(false);
    kit::ButtonRing::of(recount, 18, &kit::ColorScheme::primary)->setBusy(true);
  } else {
    sh->addWidget(textLine(poolAsOfLabel(p, QDateTime::currentDateTimeUtc())), 1);
    recount->setText(u"Recount"_s);
    kit::Icons::showThemed(recount, kit::ThemedIcon(u"refresh"_s, &kit::ColorScheme::primary, 18));
    connect(recount, &QPushButton::clicked, this, [this] { kit::detach(recountPool(), u"AdminPaymentsScreen._recountPool"_s); });
  }
  sh->addWidget(recount);
  items << status;
  if (recounting) items << thinBar();
  if (pool.failure) items << errorLine(*pool.failure);
  if (p && p->psaPoolError) items << errorLine(*p->psaPoolError);
  // The total is the sum of both counters: 3 failed and 97 read gives "3 of 100 balances could not
  // be read".
  if (p && p->psaBalancesFailed > 0)
    items << coloured(u"%1 of %2 balances could not be read - the pool figure is short by whatever they hold."_s.arg(p->psaBalancesFailed)
                          .arg(p->psaBalancesFailed + p->psaBalancesRead),
                      amber);
  items << textLine(u"Transfers into a Talvik account number land in that user's payout subaccount, not the merchant float, and can "
                    "only pay that user. Sweeping moves them where they can pay anyone."_s,
                    nullptr, true, true);
  auto *body = new QWidget;
  auto *v = new QVBoxLayout(body);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(10);
  for (QWidget *w : items) v->addWidget(w);
  replace(heldSlot, card(u"heldCard"_s, u"Held at Flutterwave"_s, u"Merchant float and the payout subaccount pool"_s, body));
}

kit::Task<void> AdminPaymentsScreen::recountPool() {
  // Only one recount runs at a time. The flag is set before the first suspension, so a second
  // click handled during the wait ends here.
  if (recounting) co_return;
  kit::Alive alive(this);
  recounting = true;
  renderHeld();
  std::optional<AdminPsaPool> counted;
  std::optional<QString> failure;
  try {
    // Same call as the ordinary pool read, but with the second flag set. The plain read in
    // reloadAll() leaves both flags at their defaults.
    auto counting = admin->fetchPsaPool(false, true);
    counted = co_await counting;
  } catch (const std::exception &e) {
    failure = QString::fromUtf8(e.what());
  }
  if (!alive) co_return;
  ++pool.generation;  // replaces any read still pending
  // Has to be cleared by hand: a read made obsolete by the new generation returns without touching
  // the slot, and the flag would otherwise stay set.
  pool.waiting = false;
  pool.value = counted;
  pool.failure = failure;
  recounting = false;
  renderHeld();
}

void AdminPaymentsScreen::renderOthers() {
  auto *body = new QWidget;
  auto *v = new QVBoxLayout(body);
  v->setContentsMargins(0, 0, 0, 0);
  // An earlier list stays visible during a refresh. The bar appears only when there is no list,
  // which includes a retry after a failure.
  if (others.waiting && !others.value) {
    v->addWidget(thinBar());
  } else {
    // An error can belong to one provider or to the whole read. The first replaces that provider's
    // amount in its row; the second leaves the list empty and adds one line below.
    for (const AdminProviderBalance &line : others.value.value_or(QList<AdminProviderBalance>{})) {
      auto *row = new QHBoxLayout;
      row->addWidget(new QLabel(line.name), 1);
      QLabel *right;
      if (line.error) {
        right = coloured(*line.error, red);
      } else {
        right = new QLabel(formatKobo(line.balanceKobo.value_or(0)));
        right->setStyleSheet(primaryStyle());
      }
      right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      row->addWidget(right, 1);
      v->addLayout(row);
    }
    if (others.failure) v->addWidget(errorLine(*others.failure));
  }
  auto *rule = new QFrame;
  rule->setFrameShape(QFrame::HLine);
  v->addWidget(rule);
  auto *collections = new QHBoxLayout;
  collections->addWidget(new QLabel(u"SeerBit collections"_s), 1);
  collections->addWidget(coloured(u"Not readable yet"_s, amber));
  v->addLayout(collections);
  v->addWidget(textLine(u"Collections is a separate SeerBit product from the payout pocket above - different host, different "
                        "credentials - and it is where money funded through SeerBit checkout lands. Talvik has no balance reader "
                        "for it; that needs SeerBit's settlement API details."_s,
                        nullptr, true, true));
  v->addWidget(textLine(u"Neither of these can be swept into the Flutterwave float. They are separate providers, so money leaves "
                        "them only as a payout to a bank account, on their own settlement cycle."_s,
                        nullptr, true, true));
  replace(othersSlot, card(u"othersCard"_s, u"Other providers"_s, u"Balances left at rails Talvik no longer sends payments to"_s, body));
}

// Tests in order: nothing yet, failed, empty, filled. The last two dereference the value, which
// holds because a slot that is neither waiting for its first outcome nor failed has one.
void AdminPaymentsScreen::renderProposals() {
  QWidget *body;
  if (proposals.waiting && !proposals.value && !proposals.failure) body = thinBar();
  else if (proposals.failure) body = errorLine(*proposals.failure);
  else if (proposals.value->isEmpty()) body = textLine(u"Nothing waiting."_s, nullptr, true);
  else {
    body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    for (const AdminSweepProposal &p : *proposals.value) {
      auto *row = new QHBoxLayout;
      auto *lines = new QVBoxLayout;
      auto *amount = new QLabel(formatKobo(p.availableKobo));
      amount->setStyleSheet(primaryStyle());
      lines->addWidget(amount);
      lines->addWidget(textLine(p.subaccountReference + (p.proposedAt ? u" · "_s + dateOf(*p.proposedAt) : QString()), nullptr, true, true));
      row->addLayout(lines, 1);
      auto *review = new QPushButton(u"Review"_s);
      kit::setButtonVariant(review, kit::ButtonVariant::Elevated);
      // A copy, because `p` refers into the slot's list, and a reload replaces that list while the
      // button may still be waiting for its click.
      const QString reference = p.subaccountReference;
      connect(review, &QPushButton::clicked, this,
              [this, reference] { kit::detach(confirmAndSweep(reference), u"AdminPaymentsScreen._confirmAndSweep"_s); });
      row->addWidget(review);
      v->addLayout(row);
    }
  }
  replace(proposalsSlot, card(u"proposalsCard"_s, u"Waiting for approval"_s, u"Above the auto-max, so the scheduler left them alone"_s, body));
}

void AdminPaymentsScreen::dropListing() {
  // A listing read still under way is dropped with it.
  const int generation = listing.generation + 1;
  // Resets the card to its "Load balances" state but carries the generation on. If a read with
  // number 1 is running, the slot moves to 2 and the late answer is dropped. Starting again from 0
  // would give the next read number 1 too, and the old answer would pass for the new one.
  listing = {};
  listing.generation = generation;
  renderSubaccounts();
}

void AdminPaymentsScreen::loadSubaccounts() {
  AdminService *s = admin.get();
  // The only read here that asks with the first flag set; its reply is used for the per-account
  // balances. It waits for a click and is not part of reloadAll().
  start<AdminPsaPool>(listing, [s] { return s->fetchPsaPool(true, false); }, [this] { renderSubaccounts(); });
}

void AdminPaymentsScreen::renderSubaccounts() {
  QWidget *body;
  // `started` separates "never asked" from "finished", since both have `waiting` off. Testing it
  // first keeps the last branch from dereferencing a value that was never read.
  if (!listing.started) {
    auto *load = new QPushButton(u"Load balances"_s);
    kit::setButtonVariant(load, kit::ButtonVariant::Outlined);
    kit::Icons::showThemed(load, kit::ThemedIcon(u"download"_s, &kit::ColorScheme::primary, 18));
    connect(load, &QPushButton::clicked, this, [this] { loadSubaccounts(); });
    body = column({load});
  } else if (listing.waiting) {
    body = column({thinBar(), textLine(u"Reading every subaccount. This takes a minute or two."_s, nullptr, true)});
  } else if (listing.failure) {
    body = errorLine(*listing.failure);
  } else {
    QList<AdminPsaSubaccount> holding;
    for (const AdminPsaSubaccount &s : listing.value->psaBalances)
      if (s.availableKobo > 0) holding << s;
    // A stable sort keeps accounts with equal balances in the order of the reply, so rows do not
    // swap places between draws.
    std::stable_sort(holding.begin(), holding.end(), [](const auto &a, const auto &b) { return a.availableKobo > b.availableKobo; });
    if (holding.isEmpty()) {
      body = textLine(u"Every subaccount is empty."_s, nullptr, true);
    } else {
      body = new QWidget;
      auto *v = new QVBoxLayout(body);
      v->setContentsMargins(0, 0, 0, 0);
      // Whatever is not listed counts as empty: 120 accounts of which 45 hold money read "45
      // holding money · 75 empty". With no empty account the second part is left out.
      const qsizetype empty = listing.value->psaBalances.size() - holding.size();
      v->addWidget(textLine(u"%1 holding money"_s.arg(holding.size()) + (empty >= 1 ? u" · %1 empty"_s.arg(empty) : QString()), nullptr, true));
      for (const AdminPsaSubaccount &s : holding) {
        auto *row = new QHBoxLayout;
        auto *lines = new QVBoxLayout;
        auto *amount = new QLabel(formatKobo(s.availableKobo));
        amount->setStyleSheet(primaryStyle());
        lines->addWidget(amount);
        lines->addWidget(textLine(s.reference, nullptr, true, true));
        row->addLayout(lines, 1);
        auto *sweep = new QPushButton(u"Sweep"_s);
        kit::setButtonVariant(sweep, kit::ButtonVariant::Text);
        const QString reference = s.reference;
        connect(sweep, &QPushButton::clicked, this,
                [this, reference] { kit::detach(confirmAndSweep(reference), u"AdminPaymentsScreen._confirmAndSweep"_s); });
        row->addWidget(sweep);
        v->addLayout(row);
      }
    }
  }
  replace(subaccountsSlot, card(u"subaccountsCard"_s, u"Subaccount balances"_s, u"From the last count, largest first - loaded on request"_s, body));
}

void AdminPaymentsScreen::renderHistory() {
  QWidget *body;
  if (history.waiting && !history.value && !history.failure) body = thinBar();
  else if (history.failure) body = errorLine(*history.failure);
  else if (history.value->isEmpty()) body = textLine(u"No sweep has ever run."_s, nullptr, true);
  else {
    body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    for (const AdminSweepRecord &r : *history.value) {
      auto *top = new QHBoxLayout;
      auto *reference = new QLabel;
      reference->setText(reference->fontMetrics().elidedText(r.subaccountReference, Qt::ElideRight, 360));
      top->addWidget(reference, 1);
      auto *amount = new QLabel(formatKobo(r.amountKobo));
      amount->setStyleSheet(primaryStyle());
      top->addWidget(amount);
      v->addLayout(top);
      // Only the exact text "scheduled" marks a run by the scheduler. Any other requester is shown
      // as manual.
      QString line = r.requestedBy == u"scheduled"_s ? u"Scheduled"_s : u"Manual"_s;
      if (r.createdAt) line += u" · "_s + dateOf(*r.createdAt);
      if (r.providerStatus) line += u" · "_s + *r.providerStatus;
      v->addWidget(textLine(line, nullptr, true, true));
    }
  }
  replace(historySlot, card(u"historyCard"_s, u"Recent sweeps"_s, u"Manual and scheduled"_s, body));
}

// Passes the slot's state to the lasting card instead of building a new one, so text typed there
// survives a refresh.
void AdminPaymentsScreen::renderSettings() { settings->showPending(config.waiting, config.value, config.failure); }

void AdminPaymentsScreen::snack(const QString &text, bool error) {
  // Recorded before the snack bar host is looked up, so the last message can still be read when
  // the page has no host to show it.
  snackText = text;
  snackError = error;
  kit::SnackBars *bars = kit::SnackBars::of(this);
  if (!bars) return;
  kit::SnackBarData data;
  data.text = text;
  data.duration = error ? std::chrono::milliseconds(6000) : std::chrono::milliseconds(3000);
  if (error) {
    data.background = red;
    data.foreground = Qt::white;
  }
  bars->show(data);
}

// Runs one sweep from click to result. `reference` is taken by value, so it lives in the
// coroutine's frame after the button that supplied it has been replaced. Each await is followed by
// a check that the page still exists before members are used again.
kit::Task<void> AdminPaymentsScreen::confirmAndSweep(QString reference) {
  kit::Alive alive(this);
  // The settings as loaded or last saved, never what the card holds unsaved.
  while (config.waiting && alive) {
    // Checks again every 100 ms until the settings read settles. A click made while the page is
    // still loading is therefore held, not refused.
    auto waiting = kit::delay(std::chrono::milliseconds(100));
    co_await waiting;
  }
  // A failed settings read leaves the slot without a value, so the flow ends here. The failure
  // itself is shown in the settings card.
  if (!alive || !config.value) co_return;
  // Fixed for the rest of the flow. The wallet that is checked, shown in the dialog and finally
  // sent to stays the same, even if other settings are saved while the dialog is open.
  const QString destination = config.value->destinationBarterId;
  if (destination.isEmpty()) {
    snack(u"Set a destination in Sweep settings first. It is never guessed."_s, true);
    co_return;
  }
  snack(u"Checking the balance at Flutterwave..."_s, false);
  kit::Map check;
  try {
    // The last argument is false here and true only after the admin has agreed. This first reply
    // is read for the amount that would move, and for a reason when there is none.
    auto checking = admin->sweepSubaccount(reference, destination, false);
    check = co_await checking;
  } catch (const std::exception &e) {
    if (alive) snack(QString::fromUtf8(e.what()), true);
    co_return;
  }
  if (!alive) co_return;
  const qint64 would = wholeOf(check, u"wouldMoveKobo"_s);
  // A reply without the amount counts as 0 and stops here too, so the dialog never asks about
  // moving nothing.
  if (would <= 0) {
    const QString reason = textOf(check, u"reason"_s);
    snack(reason.isEmpty() ? u"Nothing to sweep."_s : reason, false);
    co_return;
  }
  kit::DialogOptions options;
  options.name = u"sweepSubaccount"_s;
  auto asking = kit::showDialog(this, [=] { return sweepQuestion(would, reference, destination); }, options);
  const kit::Value answer = co_await asking;
  // Only a boolean true counts as consent. Cancel, or a dialog closed with any other result, ends
  // the flow without a transfer.
  if (!alive || !(answer.isBool() && answer.toBool())) co_return;
  kit::Map done;
  try {
    // The amount agreed to in the dialog is not part of this request. What really moved is read
    // from the reply below, so the message can show a different figure.
    auto sweeping = admin->sweepSubaccount(reference, destination, true);
    done = co_await sweeping;
  } catch (const std::exception &e) {
    if (alive) snack(QString::fromUtf8(e.what()), true);
    co_return;
  }
  if (!alive) co_return;
  const bool moved = done.value(u"moved"_s).isBool() && done.value(u"moved"_s).toBool();
  const QString status = done.value(u"providerStatus"_s).isNull() ? u"queued"_s : textOf(done, u"providerStatus"_s);
  const QString failure = textOf(done, u"failure"_s);
  // This case has to come before the general `moved` branch. A reply can have `moved` set and
  // still carry the provider status FAILED, and would then be announced as sent.
  if (moved && status == u"FAILED"_s) {
    snack(u"Flutterwave refused the transfer - nothing moved. "_s + textOf(done, u"providerMessage"_s), true);
  } else if (moved) {
    // A reply without a chunk count is taken as one transfer. A count of 3 adds " in 3 transfers";
    // a count of 1 adds nothing.
    const qint64 chunks = wholeOf(done, u"chunks"_s, 1);
    // A sweep can move part of the money and then stop. The message then gives the amount sent
    // together with the failure, and is shown as an error.
    snack(u"Sent "_s + formatKobo(wholeOf(done, u"movedKobo"_s)) + (chunks >= 2 ? u" in %1 transfers"_s.arg(chunks) : QString()) +
              u" · "_s + status + (failure.isEmpty() ? QString() : u" · stopped early: "_s + failure),
          !failure.isEmpty());
  } else if (!failure.isEmpty()) {
    snack(u"Nothing moved: "_s + failure, true);
  } else {
    const QString reason = textOf(done, u"reason"_s);
    snack(reason.isEmpty() ? u"Nothing moved."_s : reason, false);
  }
  // Reached whenever the transfer request was answered, including when nothing moved. The loaded
  // balance list is dropped, not read again, because reading it takes a minute or two; the admin
  // can load it on request.
  reloadSweepState();
  AdminService *s = admin.get();
  start<AdminPsaPool>(merchant, [s] { return s->fetchMerchantFloat(); }, [this] { renderHeld(); });
  start<AdminPsaPool>(pool, [s] { return s->fetchPsaPool(); }, [this] { renderHeld(); });
  dropListing();
}

// Takes the name without its suffix: "held" finds the card named "heldCard". An unknown name gives
// an empty string.
QString AdminPaymentsScreen::cardText(const QString &name) const {
  const QWidget *w = findChild<QWidget *>(name + u"Card"_s);
  return w ? textsOf(w) : QString();
}

// The label has to match exactly. Where several rows carry the same button, such as "Review", the
// first one found is returned.
QPushButton *AdminPaymentsScreen::buttonOf(const QString &name, const QString &label) const {
  const QWidget *w = findChild<QWidget *>(name + u"Card"_s);
  if (!w) return nullptr;
  for (QPushButton *b : w->findChildren<QPushButton *>())
    if (b->text() == label) return b;
  return nullptr;
}

// ---- sweep settings ----

AdminSweepSettingsCard::AdminSweepSettingsCard(AdminService &serviceIn, std::function<void(const AdminSweepConfig &)> saved, QWidget *parent)
    : QWidget(parent), service(serviceIn), onSaved(std::move(saved)) {
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  progress = thinBar();
  v->addWidget(progress);
  // Within this class `errorLine` is the member holding the message text, and it hides the free
  // function of that name. This row is therefore put together by hand.
  failureLine = new QWidget;
  auto *fh = new QHBoxLayout(failureLine);
  fh->setContentsMargins(0, 0, 0, 0);
  failureText = coloured(QString(), red);
  fh->addWidget(failureText);
  v->addWidget(failureLine);
  content = new QWidget;
  auto *c = new QVBoxLayout(content);
  c->setContentsMargins(0, 0, 0, 0);
  c->setSpacing(8);
  c->addWidget(textLine(u"Destination wallet (barter id / MID)"_s, nullptr, false, true));
  auto *destRow = new QHBoxLayout;
  destination = new QLineEdit;
  destination->setObjectName(u"sweepDestination"_s);
  destination->setAccessibleName(u"Destination wallet (barter id / MID)"_s);
  destRow->addWidget(destination, 1);
  checkBtn = new QPushButton;
  checkBtn->setObjectName(u"checkDestination"_s);
  checkBtn->setToolTip(u"Check this resolves"_s);
  checkBtn->setAccessibleName(u"Check this resolves"_s);
  kit::Icons::showThemed(checkBtn, kit::ThemedIcon(u"verified"_s, &kit::ColorScheme::primary, 18));
  kit::setButtonVariant(checkBtn, kit::ButtonVariant::Text);
  connect(checkBtn, &QPushButton::clicked, this, [this] { kit::detach(validateDestination(), u"SweepSettings._validate"_s); });
  destRow->addWidget(checkBtn);
  c->addLayout(destRow);
  c->addWidget(textLine(u"From the Flutterwave dashboard. Never guessed."_s, nullptr, true, true));
  resolved = coloured(QString(), green);
  c->addWidget(resolved);
  error = coloured(QString(), red);
  c->addWidget(error);
  auto *limits = new QHBoxLayout;
  // One validator serves both limit fields and belongs to the card. It lets a field stay empty,
  // which save() turns into the default limit.
  auto *digits = new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), this);
  // Creates one labelled limit field and assigns it through the reference to the member pointer,
  // so `floor` and `autoMax` are set only once these calls have run.
  auto limitField = [&](const QString &label, const QString &help, QLineEdit *&field, const QString &name) {
    auto *box = new QVBoxLayout;
    box->addWidget(textLine(label, nullptr, false, true));
    field = new QLineEdit;
    field->setObjectName(name);
    field->setAccessibleName(label);
    field->setValidator(digits);
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    box->addWidget(field);
    box->addWidget(textLine(help, nullptr, true, true));
    limits->addLayout(box, 1);
  };
  limitField(u"Floor (₦)"_s, u"Below this, leave it"_s, floor, u"sweepFloor"_s);
  limitField(u"Auto-max (₦)"_s, u"Above this, ask first"_s, autoMax, u"sweepAutoMax"_s);
  c->addLayout(limits);
  automatic = new QCheckBox(u"Sweep automatically"_s);
  automatic->setObjectName(u"sweepAutomatically"_s);
  c->addWidget(automatic);
  switchNote = textLine(QString(), nullptr, true, true);
  c->addWidget(switchNote);
  // The note below the switch depends on its state. The signal fires for setChecked() as well, so
  // adopting loaded settings updates the note too.
  connect(automatic, &QCheckBox::toggled, this, [this] { refresh(); });
  auto *saveRow = new QHBoxLayout;
  saveRow->addStretch(1);
  saveBtn = new QPushButton(u"Save settings"_s);
  kit::setButtonVariant(saveBtn, kit::ButtonVariant::Filled);
  connect(saveBtn, &QPushButton::clicked, this, [this] { kit::detach(save(), u"SweepSettings._save"_s); });
  saveRow->addWidget(saveBtn);
  c->addLayout(saveRow);
  lastChanged = textLine(QString(), nullptr, true, true);
  c->addWidget(lastChanged);
  v->addWidget(content);
  // textEdited is emitted for typing only, not for setText(), so filling in the loaded destination
  // does not trigger it. An edit clears the last check's result, which belonged to the previous
  // id.
  connect(destination, &QLineEdit::textEdited, this, [this] {
    resolvedName.reset();
    errorLine.reset();
    refresh();
  });
  // Comes last because it ends in refresh(), which uses nearly all the widgets created above.
  showPending(true, std::nullopt, std::nullopt);
}

// Shows exactly one of three things: the bar before the first outcome, the failure, or the form.
// With settings in hand the form stays visible during a refresh.
void AdminSweepSettingsCard::showPending(bool waiting, const std::optional<AdminSweepConfig> &settings, const std::optional<QString> &failure) {
  const bool before = waiting && !settings && !failure;
  progress->setVisible(before);
  failureLine->setVisible(!before && failure.has_value());
  if (failure) failureText->setText(*failure);
  content->setVisible(!before && !failure && settings.has_value());
  if (!before && settings && !failure) adopt(*settings);
  refresh();
}

void AdminSweepSettingsCard::adopt(const AdminSweepConfig &settings) {
  // Settings are copied into the fields only the first time. Later reads return here, so
  // refreshing the page does not overwrite what the admin has typed and not yet saved.
  if (adopted) return;
  adopted = settings;
  destination->setText(settings.destinationBarterId);
  // The fields show whole naira, with halves rounded up: 50000 kobo appears as 500 and 50050 kobo
  // as 501.
  floor->setText(QString::number(std::llround(double(settings.floorKobo) / 100)));
  autoMax->setText(QString::number(std::llround(double(settings.autoMaxKobo) / 100)));
  automatic->setChecked(settings.enabled);
}

// Brings the messages, buttons and notes in line with the state members. It never writes to the
// input fields, so it can run at any moment, and it has to run after each change to that state.
void AdminSweepSettingsCard::refresh() {
  resolved->setVisible(resolvedName.has_value());
  resolved->setText(resolvedName ? u"✓ Resolves to "_s + *resolvedName : QString());
  error->setVisible(errorLine.has_value());
  error->setText(errorLine.value_or(QString()));
  switchNote->setText(automatic->isChecked() ? u"Moves balances between the floor and the auto-max, unattended, every hour."_s
                                             : u"Off. Nothing moves unless you approve it here."_s);
  saveBtn->setText(saving ? u"Saving..."_s : u"Save settings"_s);
  saveBtn->setEnabled(!saving);
  checkBtn->setEnabled(!validating);
  kit::ButtonRing::of(checkBtn, 18, &kit::ColorScheme::primary)->setBusy(validating);
  lastChanged->setVisible(adopted && adopted->updatedAt);
  if (adopted && adopted->updatedAt) lastChanged->setText(u"Last changed "_s + adopted->updatedAt->left(10));
}

QString AdminSweepSettingsCard::resolvedText() const { return resolvedName ? resolved->text() : QString(); }
QString AdminSweepSettingsCard::errorText() const { return errorLine.value_or(QString()); }

// Looks up the typed destination without saving it. A blank id or a check already running makes it
// return before any message is cleared.
kit::Task<void> AdminSweepSettingsCard::validateDestination() {
  const QString id = destination->text().trimmed();
  if (id.isEmpty() || validating) co_return;
  kit::Alive alive(this);
  validating = true;
  resolvedName.reset();
  errorLine.reset();
  refresh();
  try {
    auto checking = service.validateSweepDestination(id);
    const std::optional<QString> name = co_await checking;
    // When the card is gone the coroutine leaves at once, without resetting `validating`, because
    // the members no longer exist. The handler below follows the same rule.
    if (!alive) co_return;
    resolvedName = name;
  } catch (const std::exception &e) {
    if (!alive) co_return;
    errorLine = QString::fromUtf8(e.what()) + u"\nDo not enable the sweep until this resolves."_s;
  }
  // Both outcomes come through here. Were the flag left set after an error, the check button would
  // stay disabled.
  validating = false;
  refresh();
}

// Validates in steps, each of which sets its message and returns before anything is sent:
// destination, readable limits, minimum floor, order of the limits. Only then is the card marked
// as saving and the request made.
kit::Task<void> AdminSweepSettingsCard::save() {
  if (saving) co_return;
  const QString id = destination->text().trimmed();
  if (automatic->isChecked() && id.isEmpty()) {
    errorLine = u"A destination is required before the sweep can be enabled."_s;
    refresh();
    co_return;
  }
  // Blank fields take these defaults, given in naira: 500 becomes 50000 kobo and 50000 becomes
  // 5000000 kobo.
  const std::optional<qint64> floorKobo = koboOfTyped(floor->text(), 500);
  const std::optional<qint64> autoMaxKobo = koboOfTyped(autoMax->text(), 50000);
  if (!floorKobo || !autoMaxKobo) {
    errorLine = u"Enter limits between ₦0 and ₦1,000,000,000."_s;
    refresh();
    co_return;
  }
  // Compared in kobo, so 100 is ₦1. A floor of 0 is refused with the switch on but accepted with
  // it off.
  if (automatic->isChecked() && *floorKobo < 100) {
    errorLine = u"With the sweep on, keep a floor of at least ₦1."_s;
    refresh();
    co_return;
  }
  // Equal limits are accepted; only a maximum below the floor is refused.
  if (*autoMaxKobo < *floorKobo) {
    errorLine = u"The automatic maximum cannot be below the floor."_s;
    refresh();
    co_return;
  }
  kit::Alive alive(this);
  saving = true;
  refresh();
  try {
    auto saving_ = service.saveSweepConfig(automatic->isChecked(), id, *floorKobo, *autoMaxKobo);
    const AdminSweepConfig saved = co_await saving_;
    if (!alive) co_return;
    // Set before the callback, which leads back into showPending() and refresh(). Those then find
    // the new change time, and adopt() leaves the fields as they are.
    adopted = saved;
    if (onSaved) onSaved(saved);
    // Worded from the settings the service returned, not from the checkbox, which may have been
    // switched again during the wait.
    snackText = saved.enabled ? u"Sweep is on. It runs hourly."_s : u"Saved. The sweep stays off."_s;
    if (kit::SnackBars *bars = kit::SnackBars::of(this)) bars->show({.text = snackText});
  } catch (...) {
    if (!alive) co_return;
    // The fields keep what was typed, so the admin can try again. Control then falls through to
    // the lines that release the save button.
    ErrorHandler::show(this, std::current_exception(),
                       ShowOptions{.message = u"Could not save the sweep setting"_s, .trustedMessage = ErrorHandler::errorText(std::current_exception())});
  }
  saving = false;
  refresh();
}

namespace admin_payments {
// The initializer runs at program start and registers the page under its name. The page itself is
// built when the function is called, so no service is created before then.
[[maybe_unused]] const bool registered = Destinations::add(u"adminPayments"_s, [] { return new AdminPaymentsScreen(); });
}  // namespace admin_payments
