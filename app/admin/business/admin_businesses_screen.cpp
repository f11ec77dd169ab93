/*
 * Shows the businesses the server computes as a list of tiles, narrowed by a search text and one
 * filter chip, with a details dialog and a dialog that sets a plan. load() fetches the rows and
 * the counts, keeps them as members and calls render(), which rebuilds the tiles from them; typing
 * or choosing a chip just renders again, without a request. A click on a tile runs showDetails(),
 * which may lead on to changePlan(), and that one loads again once the server has accepted the
 * change. The long calls are coroutines, so they test kit::Alive after a wait before they touch
 * the screen.
 */
#include "app/admin/business/admin_businesses_screen.h"

#include <QComboBox>
#include <QEvent>
#include <functional>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/admin/admin_service.h"
#include "app/admin/business/admin_business_profiles_screen.h"
#include "app/admin/people/admin_group_views.h"
#include "app/common/app_loading_states.h"
#include "app/common/errors/error_handler.h"
#include "app/shell/navigation/destinations.h"
#include "kit/ui/controls.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bars.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace businesses_screen {

using Filter = AdminBusinessesScreen::Filter;
// The chips are made in this order and render() pairs chip i with entry i, so the list must stay
// the same while a screen lives. A filter left out here gets no chip.
const QList<Filter> order{Filter::businesses, Filter::waiting, Filter::started, Filter::verified, Filter::paid,
                          Filter::wallet,     Filter::sameName, Filter::notSetUp, Filter::all};
// The keys sent to the server, shown capitalised in the dialog. "free" has to stay first, as it is
// the choice changePlan() falls back on.
const QStringList plans{u"free"_s, u"bronze"_s, u"silver"_s, u"gold"_s, u"platinum"_s};
const QColor planBlue{0xFF006D9C};
const QColor red{0xFFDC2626};

// Registered while the program's static objects are set up; nothing reads the constant, hence
// maybe_unused. The screen itself is made when the factory is called.
[[maybe_unused]] const bool adminBusinessesDestination =
    Destinations::add(destination::adminBusinesses, [] { return new AdminBusinessesScreen(); });

// The filters overlap: a verified business with a paid plan and a wallet passes all three of
// those. businesses and notSetUp are exact opposites, so together they cover the list.
bool passes(const AdminBusinessRow &r, Filter f) {
  switch (f) {
    case Filter::businesses: return r.isBusiness;
    case Filter::waiting: return r.verificationStage == u"waiting"_s;
    case Filter::started: return r.verificationStage == u"started"_s;
    case Filter::verified: return r.verified;
    case Filter::paid: return r.isPaid();
    case Filter::wallet: return r.walletEnabled;
    case Filter::sameName: return !r.sameNameAs.isEmpty();
    case Filter::notSetUp: return !r.isBusiness;
    case Filter::all: return true;
  }
  return true;
}

// The failure's text less its first "Exception: ".
QString errorTextOf(const std::exception_ptr &e) {
  QString text = ErrorHandler::errorText(e);
  // 11 is the length of "Exception: "; a text without it stays as it is.
  if (const qsizetype at = text.indexOf(QStringLiteral("Exception: ")); at >= 0) text.remove(at, 11);
  return text;
}

// 1 gives "1 seat"; 0 and 5 give "0 seats" and "5 seats".
QString seatsText(qint64 seats) { return u"%1 seat%2"_s.arg(seats).arg(seats == 1 ? QString() : u"s"_s); }

// A pill whose icon stands before its text, kept at the pill's left edge, centred in its height.
class IconPill : public QLabel {
 public:
  IconPill(const QString &text, QWidget *parent) : QLabel(text, parent) {}
  QLabel *glyph = nullptr;

 protected:
  // The glyph is a plain child outside any layout, so it has to be placed again whenever the
  // pill's size changes. In a pill 22 high, a glyph of 14 sits at (22 - 14) / 2 = 4 from the top.
  // A pill without an icon has a null glyph.
  void resizeEvent(QResizeEvent *event) override {
    QLabel::resizeEvent(event);
    if (glyph) glyph->move(8, (height() - glyph->height()) / 2);
  }
};

// A rounded pill in `colour` (neutral: the theme's outline and muted text), with an optional icon.
QWidget *badge(const QString &text, const QString &icon, std::optional<QColor> colour, QWidget *parent) {
  auto *pill = new IconPill(text, parent);
  pill->setObjectName(u"businessBadge"_s);
  const bool withIcon = !icon.isEmpty();
  kit::setThemedStyleSheet(pill, [colour, withIcon](const kit::ThemeData &t) {
    // The text stands on a 12 % tint of its own colour, so the plain colour could be too faint to
    // read; legibleOnTint() shifts it first.
    const QColor fg = colour ? admin_business::legibleOnTint(*colour) : t.colors.onSurfaceVariant;
    QColor bg = colour ? *colour : t.colors.outline;
    bg.setAlphaF(0.12);
    return u"QLabel#businessBadge{color:%1;background:rgba(%2,%3,%4,0.12);border-radius:10px;padding:2px 8px 2px %5px;font-size:12px;font-weight:700;}"_s
        .arg(fg.name())
        .arg(bg.red())
        .arg(bg.green())
        .arg(bg.blue())
        .arg(withIcon ? 26 : 8);
  });
  if (withIcon) {
    pill->glyph = new QLabel(pill);
    pill->glyph->setObjectName(u"businessBadgeIcon"_s);
    pill->glyph->setFixedSize(14, 14);
    pill->glyph->setAccessibleName(icon);
    if (colour) {
      const QColor tone = admin_business::legibleOnTint(*colour);
      kit::Icons::show(pill->glyph, icon, tone, 14);
    } else {
      kit::Icons::showThemed(pill->glyph, icon, &kit::ColorScheme::onSurfaceVariant, 14);
    }
  }
  return pill;
}

// A card that opens something when clicked, as a whole.
class Clicks : public QObject {
 public:
  // The target becomes the parent, so the filter is deleted with its tile and nobody needs to keep
  // the pointer.
  Clicks(QWidget *target, std::function<void()> onClick) : QObject(target), onClick(std::move(onClick)) { target->installEventFilter(this); }

 protected:
  bool eventFilter(QObject *, QEvent *event) override {
    // Acts on the release of the left button. The labels inside a tile do not take mouse events
    // themselves, so a click on one travels up to the tile and arrives here as well.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
      onClick();
      return true;
    }
    return false;
  }

 private:
  std::function<void()> onClick;
};

}  // namespace businesses_screen

namespace bss = businesses_screen;

AdminBusinessesScreen::AdminBusinessesScreen(QWidget *parent)
    : AdminConsolePage(u"Businesses"_s, AdminTool::businesses, parent), admin(std::make_unique<AdminService>()) {
  setObjectName(u"AdminBusinessesScreen"_s);
  reloadButton = new QToolButton(header());
  reloadButton->setObjectName(u"businessesReload"_s);
  reloadButton->setToolTip(u"Reload"_s);
  kit::Icons::showThemed(reloadButton, kit::ThemedIcon(u"refresh"_s, &kit::ColorScheme::primary, 22));
  connect(reloadButton, &QToolButton::clicked, this, [this] { kit::detach(load(), "AdminBusinessesScreen._load"); });
  addBarAction(reloadButton);
  states()->setLoadingText(u"Loading every business..."_s);
  QVBoxLayout *column = states()->useColumn(1100, {16, 16, 16, 16}, 10);
  QWidget *content = states()->column();
  bar = new QProgressBar(content);
  // A range of 0 to 0 makes Qt show a moving busy bar, since the share already loaded is unknown.
  bar->setRange(0, 0);
  bar->setMaximumHeight(3);
  bar->setTextVisible(false);
  column->addWidget(bar);
  errorLine = new QLabel(content);
  errorLine->setObjectName(u"businessesError"_s);
  errorLine->setWordWrap(true);
  kit::setThemedColor(errorLine, &kit::ColorScheme::error);
  column->addWidget(errorLine);
  search = new QLineEdit(content);
  search->setObjectName(u"businessesSearch"_s);
  search->setPlaceholderText(u"Search by business, owner, email or id"_s);
  search->setClearButtonEnabled(true);
  auto *lens = search->addAction(QIcon(), QLineEdit::LeadingPosition);
  kit::Icons::showThemed(lens, kit::ThemedIcon(u"search"_s, &kit::ColorScheme::onSurfaceVariant, 20));
  connect(search, &QLineEdit::textChanged, this, [this] { render(); });
  column->addWidget(search);
  auto *chipRow = new QWidget(content);
  auto *wrap = new admin_groups::WrapLayout(chipRow, 8);
  for (Filter f : bss::order) {
    auto *chip = new kit::Chip({}, chipRow);
    // The name carries the filter's enum value, not the chip's place in the row.
    chip->setObjectName(u"businessesFilter:%1"_s.arg(int(f)));
    chip->setCheckable(true);
    chip->setShowCheckmark(false);
    // A click on a checkable button flips it, even the one already chosen. setFilter() renders,
    // and that writes the selection of all the chips again, so the chosen one stays marked.
    connect(chip, &QAbstractButton::clicked, this, [this, f] { setFilter(f); });
    wrap->addWidget(chip);
    chips << chip;
  }
  column->addWidget(chipRow);
  auto *note = new QLabel(
      u"One row per business. A business has a profile, a business wallet or a paid plan. \"Not set up\" is someone who only "
      "opened Kesu or the Business tab. \"Started, not sent\" filled the verification form but did not send it, usually "
      "because the owner had not confirmed their BVN."_s,
      content);
  note->setWordWrap(true);
  kit::setThemedColor(note, &kit::ColorScheme::onSurfaceVariant, u"font-size:12px;"_s);
  column->addWidget(note);
  tiles = new QWidget(content);
  tileColumn = new QVBoxLayout(tiles);
  tileColumn->setContentsMargins(0, 0, 0, 0);
  column->addWidget(tiles);
  // Has to come last: load() calls render(), which works on the widgets made above.
  kit::detach(load(), "AdminBusinessesScreen._load");
}

AdminBusinessesScreen::~AdminBusinessesScreen() = default;

// The numbers are the server's counts for the whole list, so neither the search nor the chosen
// filter changes them. A count that is missing or not a number reads 0. "Wallet on" carries no
// number, and "Everything" takes the size of the loaded list.
QString AdminBusinessesScreen::chipLabel(Filter f) const {
  const auto count = [this](const char *key) {
    const kit::Value &v = counts.value(QString::fromLatin1(key));
    return v.isNumber() ? qint64(v.toDouble()) : qint64(0);
  };
  switch (f) {
    case Filter::businesses: return u"Businesses (%1)"_s.arg(count("businesses"));
    case Filter::waiting: return u"Waiting for review (%1)"_s.arg(count("waiting"));
    case Filter::started: return u"Started, not sent (%1)"_s.arg(count("started"));
    case Filter::verified: return u"Verified (%1)"_s.arg(count("verified"));
    case Filter::paid: return u"Paid plan (%1)"_s.arg(count("paid"));
    case Filter::wallet: return u"Wallet on"_s;
    case Filter::sameName: return u"Same name, two accounts (%1)"_s.arg(count("sameName"));
    case Filter::notSetUp: return u"Not set up (%1)"_s.arg(count("notSetUp"));
    case Filter::all: return u"Everything (%1)"_s.arg(rows ? rows->size() : 0);
  }
  return {};
}

QStringList AdminBusinessesScreen::chipLabels() const {
  QStringList out;
  for (Filter f : bss::order) out << chipLabel(f);
  return out;
}

void AdminBusinessesScreen::setFilter(Filter f) {
  filter = f;
  render();
}

// A row must match both the search text and the chosen chip, and the rows keep the server's order.
// The query is trimmed and lower-cased because searchText() is lower-case; a blank one matches
// every row. Before the first successful load the result is empty.
QList<AdminBusinessRow> AdminBusinessesScreen::filtered() const {
  QList<AdminBusinessRow> out;
  if (!rows) return out;
  const QString q = search->text().trimmed().toLower();
  for (const AdminBusinessRow &r : *rows)
    if ((q.isEmpty() || r.searchText().contains(q)) && bss::passes(r, filter)) out << r;
  return out;
}

// Used for the first load, the reload button and the refresh after a plan change. Failures are
// caught here and shown on the screen, so a caller that awaits it does not see them as exceptions.
kit::Task<void> AdminBusinessesScreen::load() {
  kit::Alive alive(this);
  loading = true;
  errorText.clear();
  render();
  try {
    auto fetching = admin->fetchBusinessesOverview();
    const kit::Map reply = co_await fetching;
    // Parsed into a local list first: if one row throws, the rows on screen stay as they were.
    QList<AdminBusinessRow> parsed;
    const kit::Value data = reply.value(u"data"_s);
    // A null data counts as an empty list, another type is an error; items in the list that are
    // not maps are skipped.
    if (!data.isNull() && !data.isList()) throw kit::FormatError(u"data is not a list"_s);
    for (const kit::Value &item : data.toList())
      if (item.isMap()) parsed << AdminBusinessRow::fromMap(item.toMap());
    const kit::Value c = reply.value(u"counts"_s);
    if (!c.isNull() && !c.isMap()) throw kit::FormatError(u"counts is not an object"_s);
    // The screen may have been closed during the request, and from here on members are written.
    // Rows and counts are replaced together, so the chips and the tiles speak of the same reply.
    if (!alive) co_return;
    rows = parsed;
    counts = c.isMap() ? c.toMap() : kit::Map{};
  } catch (...) {
    if (!alive) co_return;
    errorText = bss::errorTextOf(std::current_exception());
    // Without rows there is no list to put the error line above, so the exception is kept for the
    // full-page error. Once a list has loaded, a failed reload leaves it standing under the error
    // line.
    if (!rows) firstFailure = std::current_exception();
  }
  if (!alive) co_return;
  loading = false;
  render();
}

// Brings the whole screen in line with rows, loading, errorText, filter and the search text, so
// whoever changes one of them calls this after. Until a first list exists it shows the loading or
// the error page; later loads show as the thin bar over the old list.
void AdminBusinessesScreen::render() {
  // Keeps the button from starting a second load while one is under way.
  reloadButton->setEnabled(!loading);
  if (!rows) {
    if (loading) states()->showLoading();
    else states()->showError(firstFailure, u"Could not load businesses"_s);
    return;
  }
  states()->showContent();
  bar->setVisible(loading);
  errorLine->setVisible(!errorText.isEmpty());
  errorLine->setText(errorText);
  for (int i = 0; i < chips.size(); ++i) {
    chips[i]->setText(chipLabel(bss::order.at(i)));
    chips[i]->setSelected(bss::order.at(i) == filter);
  }
  // Deleting a layout item does not delete its widget, so both go. The widgets must be gone before
  // the new tiles are added, or old and new would stand together.
  while (QLayoutItem *item = tileColumn->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const QList<AdminBusinessRow> shown = filtered();
  if (shown.isEmpty()) {
    // Goes into the same column as the tiles, so the next render clears it away with them. It also
    // shows when the server sent no rows at all.
    tileColumn->addWidget(new AppEmptyState(
        {kit::ThemedIcon(u"store"_s, &kit::ColorScheme::primary), u"No businesses match"_s, u"Try fewer letters or another filter."_s}, tiles));
    return;
  }
  for (const AdminBusinessRow &r : shown) {
    auto *tile = new QFrame(tiles);
    tile->setObjectName(u"businessTile"_s);
    tile->setFrameShape(QFrame::StyledPanel);
    tile->setCursor(Qt::PointingHandCursor);
    tile->setProperty("businessId", r.businessId);
    auto *tv = new QVBoxLayout(tile);
    auto *first = new QHBoxLayout;
    // A nameless business is told apart by the first 8 characters of its id.
    auto *name = new QLabel(r.name.isEmpty() ? u"(no name) "_s + r.businessId.left(8) : r.name, tile);
    name->setObjectName(u"businessTileName"_s);
    name->setStyleSheet(u"font-weight:700;"_s);
    first->addWidget(name);
    if (r.verified) {
      auto *mark = new QLabel(tile);
      mark->setObjectName(u"businessTileVerified"_s);
      kit::Icons::showThemed(mark, u"verified"_s, &kit::ColorScheme::primary, 16);
      first->addWidget(mark);
    }
    // The text follows the purchased plan, the colour the plan in force. Gold still running is
    // blue; gold that ended, with plan back to "free", reads "Gold ended" in red; a business that
    // never paid gets a neutral "Free".
    first->addWidget(bss::badge(r.planText(), u"workspace_premium"_s,
                                r.isPaid() ? std::optional(bss::planBlue) : r.planExpired ? std::optional(bss::red) : std::nullopt, tile));
    first->addStretch(1);
    tv->addLayout(first);
    auto *owner = new QLabel(r.ownerName + (r.ownerEmail.isEmpty() ? QString() : u" · "_s + r.ownerEmail), tile);
    kit::setThemedColor(owner, &kit::ColorScheme::onSurfaceVariant, u"font-size:12px;"_s);
    tv->addWidget(owner);
    auto *badgeRow = new QWidget(tile);
    auto *wrap = new admin_groups::WrapLayout(badgeRow, 6);
    const auto add = [&](const QString &text, const QString &icon, std::optional<QColor> c) { wrap->addWidget(bss::badge(text, icon, c, badgeRow)); };
    // The stage is one text, so at most one of these three badges appears; "none" gives none of
    // them.
    if (r.verificationStage == u"waiting"_s) add(u"Waiting for review"_s, u"hourglass_top"_s, admin_groups::amber);
    if (r.verificationStage == u"started"_s) add(u"Started, not sent"_s, u"edit_note"_s, std::nullopt);
    if (r.verificationStage == u"rejected"_s) add(u"Declined"_s, u"block"_s, bss::red);
    // Left out for a verified business, and for one without a profile.
    if (r.hasProfile && !r.verified)
      add(r.ownerBvnVerified ? u"Owner BVN confirmed"_s : u"Owner BVN not confirmed"_s, u"fingerprint"_s,
          r.ownerBvnVerified ? admin_groups::green : admin_groups::amber);
    if (const qsizetype n = r.sameNameAs.size(); n != 0)
      add(u"Same name on %1 other account%2"_s.arg(n).arg(n == 1 ? QString() : u"s"_s), u"content_copy"_s, admin_groups::amber);
    if (!r.isBusiness) add(u"Not set up"_s, u"hourglass_empty"_s, std::nullopt);
    if (r.hasWorkspace) add(u"Kesu workspace"_s, u"smart_toy"_s, std::nullopt);
    // Kobo are hundredths of a naira, and the tile rounds to whole naira: 123456 kobo is 1234.56
    // and shows as ₦1235. The details dialog gives the same balance with two decimals.
    if (r.walletEnabled) add(u"Wallet ₦"_s + QString::number(std::llround(double(r.balanceKobo) / 100.0)), u"wallet"_s, std::nullopt);
    if (!r.category.isEmpty()) add(r.category, {}, std::nullopt);
    tv->addWidget(badgeRow);
    // The row is captured by copy, because the list it comes from ends with this call while the
    // tile lives on.
    new bss::Clicks(tile, [this, r] { kit::detach(showDetails(r), "AdminBusinessesScreen._showDetails"); });
    tileColumn->addWidget(tile);
  }
}

// Shows one business and then acts on the button pressed: the dialog closes with a short text
// naming the choice, and the code after the wait branches on it. The row is taken by value, so a
// reload during the wait cannot pull it away.
kit::Task<void> AdminBusinessesScreen::showDetails(AdminBusinessRow r) {
  kit::Alive alive(this);
  auto asking = kit::showDialog(this, [r]() -> QWidget * {
    auto *box = new QWidget;
    box->setObjectName(u"businessDetailsDialog"_s);
    auto *v = new QVBoxLayout(box);
    auto *title = new QLabel((r.name.isEmpty() ? u"(no name)"_s : r.name) + (r.verified ? u" ✓"_s : QString()), box);
    title->setStyleSheet(u"font-size:18px;font-weight:700;"_s);
    v->addWidget(title);
    const auto line = [&](const QString &label, const QString &value) {
      // The label is rich text, so the values are escaped: a business called "A <b> C" shows just
      // so and is not read as markup.
      auto *l = new QLabel(u"<b>%1:</b> %2"_s.arg(label.toHtmlEscaped(), value.toHtmlEscaped()), box);
      l->setWordWrap(true);
      v->addWidget(l);
    };
    line(u"Owner"_s, (r.ownerName + u" "_s + r.ownerEmail).trimmed());
    line(u"Business id"_s, r.businessId);
    line(u"Kesu workspace"_s, r.hasWorkspace ? u"Yes"_s : u"No"_s);
    // A profile without a status still counts as one and reads "Yes".
    line(u"Profile"_s, r.hasProfile ? (r.profileStatus.isEmpty() ? u"Yes"_s : r.profileStatus) : u"None"_s);
    if (!r.kycStatus.isEmpty()) line(u"KYC"_s, r.kycStatus);
    line(u"Wallet"_s, r.walletEnabled ? u"On, ₦"_s + QString::number(double(r.balanceKobo) / 100.0, 'f', 2) : u"Not switched on"_s);
    line(u"Plan"_s, r.planText() + u", "_s + bss::seatsText(r.seats));
    // The first ten characters of an ISO time are its date.
    if (!r.lastActivityAt.isEmpty()) line(u"Last activity"_s, r.lastActivityAt.left(10));
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    // The second text of a pair is the dialog's result and must match the comparisons after the
    // wait; one without a match there would close the dialog and do nothing.
    for (const auto &[label, value] : {std::pair{u"Kesu Operations"_s, u"kesu"_s}, std::pair{u"Business Oversight"_s, u"oversight"_s},
                                       std::pair{u"Change plan"_s, u"plan"_s}}) {
      auto *b = new QPushButton(label, box);
      b->setObjectName(u"businessDetails:"_s + value);
      kit::setButtonVariant(b, value == u"plan"_s ? kit::ButtonVariant::Filled : kit::ButtonVariant::Text);
      QObject::connect(b, &QPushButton::clicked, box, [box, value] {
        if (kit::Navigator *nav = kit::Navigator::of(box)) nav->pop(value);
      });
      row->addWidget(b);
    }
    v->addLayout(row);
    return box;
  });
  const kit::Value chosen = co_await asking;
  // Closing the dialog without a choice gives no text, and then nothing happens.
  if (!alive || !chosen.isString()) co_return;
  if (chosen.asString() == u"plan"_s) {
    auto changing = changePlan(r);
    co_await changing;
  } else if (chosen.asString() == u"oversight"_s) {
    kit::detach(kit::Navigator::of(this)->push<kit::Value>(
                    std::make_unique<kit::PageRoute>([] { return new AdminBusinessProfilesScreen(u"all"_s); })),
                "AdminBusinessesScreen.oversight");
  } else if (chosen.asString() == u"kesu"_s) {
    Destinations::open(this, u"AdminBusinessesScreen"_s, destination::adminKesuBusinesses);
  }
}

// Asks for a plan, a number of days and a reason, has the server set the plan, and returns the
// message shown in the snack bar, whether of success or failure. The text is empty when the dialog
// is cancelled or the screen goes away before the server's answer is handled.
kit::Task<QString> AdminBusinessesScreen::changePlan(AdminBusinessRow r) {
  kit::Alive alive(this);
  auto asking = kit::showDialog(this, [r]() -> QWidget * {
    auto *box = new QWidget;
    box->setObjectName(u"setPlanDialog"_s);
    auto *v = new QVBoxLayout(box);
    auto *title = new QLabel(u"Plan for "_s + (r.name.isEmpty() ? r.businessId : r.name), box);
    title->setStyleSheet(u"font-size:18px;font-weight:700;"_s);
    v->addWidget(title);
    auto *now = new QLabel(u"Now: "_s + r.planText() + u", "_s + bss::seatsText(r.seats), box);
    now->setStyleSheet(u"font-size:12px;"_s);
    v->addWidget(now);
    v->addWidget(new QLabel(u"Plan"_s, box));
    auto *plan = new QComboBox(box);
    plan->setObjectName(u"setPlanPlan"_s);
    for (const QString &p : bss::plans) plan->addItem(adminCapitalised(p), p);
    // indexOf() gives -1 for a plan not in the list, and max() turns that into 0, "Free"; "silver"
    // gives 2.
    plan->setCurrentIndex(std::max(0, int(bss::plans.indexOf(r.purchasedPlan))));
    v->addWidget(plan);
    v->addWidget(new QLabel(u"For how many days, from today"_s, box));
    auto *days = new QLineEdit(u"30"_s, box);
    days->setObjectName(u"setPlanDays"_s);
    v->addWidget(days);
    auto *help = new QLabel(u"A paid plan runs from today for this long. Free has no end."_s, box);
    help->setStyleSheet(u"font-size:12px;"_s);
    v->addWidget(help);
    // Set once by hand, since the connection below reacts just to later changes. A disabled field
    // keeps its text, so the days are sent along for "Free" as well.
    days->setEnabled(plan->currentData().toString() != u"free"_s);
    QObject::connect(plan, &QComboBox::currentIndexChanged, days, [plan, days] { days->setEnabled(plan->currentData().toString() != u"free"_s); });
    v->addWidget(new QLabel(u"Why (goes in the audit log)"_s, box));
    auto *note = new QLineEdit(box);
    note->setObjectName(u"setPlanNote"_s);
    note->setMaxLength(240);
    v->addWidget(note);
    auto *warn = new QLabel(u"No money moves: this sets the plan directly. A business that should pay renews from its own Team page."_s, box);
    warn->setWordWrap(true);
    warn->setStyleSheet(u"font-size:12px;"_s);
    v->addWidget(warn);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *cancel = new QPushButton(u"Cancel"_s, box);
    cancel->setObjectName(u"setPlanCancel"_s);
    kit::setButtonVariant(cancel, kit::ButtonVariant::Text);
    auto *confirm = new QPushButton(u"Set plan"_s, box);
    confirm->setObjectName(u"setPlanConfirm"_s);
    kit::setButtonVariant(confirm, kit::ButtonVariant::Filled);
    row->addWidget(cancel);
    row->addWidget(confirm);
    v->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, box, [box] {
      if (kit::Navigator *nav = kit::Navigator::of(box)) nav->pop();
    });
    // The fields are read before the dialog closes, as they belong to the box. The days travel as
    // typed and are turned into a number after the wait.
    QObject::connect(confirm, &QPushButton::clicked, box, [box, plan, days, note] {
      if (kit::Navigator *nav = kit::Navigator::of(box))
        nav->pop(kit::Map{{"plan", plan->currentData().toString()}, {"days", days->text()}, {"note", note->text()}});
    });
    return box;
  });
  const kit::Value answer = co_await asking;
  // A cancel brings no map, so it ends here before anything is sent.
  if (!alive || !answer.isMap()) co_return QString();
  const kit::Map a = answer.asMap();
  bool ok = false;
  int days = a.value(u"days"_s).asString().trimmed().toInt(&ok);
  // Text that is no whole number falls back to 30, the dialog's own starting value: " 7 " gives 7,
  // while "", "abc" and "2.5" give 30.
  if (!ok) days = 30;
  const QString plan = a.value(u"plan"_s).asString();
  QString said;
  try {
    auto setting = admin->setBusinessPlan(r.businessId, days, a.value(u"note"_s).asString().trimmed(), plan);
    const kit::Map reply = co_await setting;
    if (!alive) co_return QString();
    const QString expires = reply.value(u"data"_s).asMap().value(u"expiresAt"_s).asString();
    // The end day comes from the server's reply, not from the days typed. Without one the message
    // is short, as in "Shop: Free."
    said = r.name + u": "_s + adminCapitalised(plan) + (expires.isEmpty() ? QString() : u" until "_s + expires.left(10)) + u"."_s;
    if (kit::SnackBars *bars = kit::SnackBars::of(this)) bars->show(kit::SnackBarData{.text = said});
    // The tiles and counts are the server's to compute, so they are fetched again, not patched
    // here. A failure of this load lands in the error line and leaves the success message as it
    // is.
    auto reloading = load();
    co_await reloading;
  } catch (...) {
    // The snack bars are looked up from this screen, so it must still exist.
    if (!alive) co_return QString();
    said = bss::errorTextOf(std::current_exception());
    if (kit::SnackBars *bars = kit::SnackBars::of(this)) bars->show(kit::SnackBarData{.text = said});
  }
  co_return said;
}
