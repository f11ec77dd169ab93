/*
 * Loads the portfolio of graded businesses and shows it as a ring chart, a clickable legend and a
 * tile per business. reload() starts load(), which renders the loading state, waits for the
 * service and renders again with the answer or the failure. render() builds the widgets anew from
 * the answer and keeps handles to those a selection touches. Choosing a grade goes through
 * selectGrade() and applySelection(), which alter these widgets in place without loading or
 * rebuilding. The selection is kept apart from the answer, so it outlives a recompute.
 */
#include "app/admin/business/admin_business_portfolio_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QPointer>
#include <QVariantAnimation>
#include <cmath>

#include "app/admin/admin_service.h"
#include "app/admin/business/admin_business_profiles_screen.h"
#include "app/common/app_loading_states.h"
#include "app/shell/navigation/destinations.h"
#include "kit/ui/icons.h"
#include "kit/ui/motion.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace portfolio_screen {

struct GradeLook {
  BusinessGrade grade;
  QString label, range;
  QColor colour;
};

// The order matters: ring and legend follow it, and the last entry is the fallback of lookOf().
// The ranges are display text; nothing here grades by them. QColor ignores the leading FF of these
// values and makes opaque colours.
const QList<GradeLook> &grades() {
  static const QList<GradeLook> list{{BusinessGrade::a, u"Excellent"_s, u"80-100"_s, QColor(0xFF0FA958)},
                                     {BusinessGrade::b, u"Good"_s, u"60-79"_s, QColor(0xFF8BC34A)},
                                     {BusinessGrade::c, u"Average"_s, u"40-59"_s, QColor(0xFFF5B301)},
                                     {BusinessGrade::d, u"Poor"_s, u"20-39"_s, QColor(0xFFF57C00)},
                                     {BusinessGrade::e, u"Failure"_s, u"0-19"_s, QColor(0xFFE53935)},
                                     {BusinessGrade::unrated, u"Unrated"_s, u"Not enough history"_s, QColor(0xFF9E9E9E)}};
  return list;
}

// A grade missing from the table gets the look of Unrated, so there is always an entry to refer
// to.
const GradeLook &lookOf(BusinessGrade g) {
  for (const GradeLook &l : grades())
    if (l.grade == g) return l;
  return grades().last();
}

// The value itself is not used; its initialiser registers the page for its destination during
// static initialisation.
[[maybe_unused]] const bool adminPortfolioDestination = Destinations::add(
    destination::adminBusinessPortfolio, [] { return new AdminBusinessPortfolioScreen(); });

// The ring of grades, drawn as arcs from 12 o'clock, clockwise; it grows in once when made.
class GradePie : public QWidget {
 public:
  GradePie(BusinessPortfolio portfolio, std::optional<BusinessGrade> selected, QWidget *parent)
      : QWidget(parent), portfolio(std::move(portfolio)), selected(selected) {
    setObjectName(u"portfolioPie"_s);
    setFixedSize(190, 190);
    if (!kit::Motion::enabled()) {
      progress = 1;
      return;
    }
    auto *growing = new QVariantAnimation(this);
    growing->setStartValue(0.0);
    growing->setEndValue(1.0);
    growing->setDuration(800);
    growing->setEasingCurve(QEasingCurve::OutCubic);
    connect(growing, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
      progress = v.toDouble();
      update();
    });
    // The animation deletes itself at its end; as a child of the ring it also goes if the ring
    // goes first.
    growing->start(QAbstractAnimation::DeleteWhenStopped);
  }
  void setSelected(std::optional<BusinessGrade> g) {
    selected = g;
    update();
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal n = qreal(portfolio.total());
    const qreal side = qMin(width(), height());
    if (n > 0) {
      // Half of the 34 wide pen lies outside the path, so an inset of 17 puts the ring's outer
      // edge on the widget's edge.
      const QRectF ring(17, 17, side - 34, side - 34);
      qreal start = -M_PI / 2;
      for (const GradeLook &g : grades()) {
        const qint64 count = portfolio.distribution.value(g.grade, 0);
        if (count <= 0) continue;
        // Scaling each slice by `progress` opens the whole ring like a fan: at 0.5, a grade with 5
        // of 20 businesses sweeps 45 degrees instead of 90, and the next slice starts where it
        // ends.
        const qreal sweep = qreal(count) / n * 2 * M_PI * progress;
        QColor c = g.colour;
        if (selected && *selected != g.grade) c.setAlphaF(0.25);
        drawArc(p, ring, start, sweep, c, selected == g.grade ? 40 : 34);
        // A thin line in the surface colour parts the slice from the one before. Its 42 pen is
        // wider than the selected slice's 40, so it cuts right through. Slices up to 0.03 radians
        // go without, since the line would hide much of them: 1 business of 250 sweeps about
        // 0.025.
        if (sweep > 0.03) drawArc(p, ring, start, 0.012, kit::theme().colors.surface, 42);
        start += sweep;
      }
    }
    p.setPen(kit::theme().colors.onSurface);
    QFont big = font();
    big.setPixelSize(28);
    big.setBold(true);
    p.setFont(big);
    p.drawText(QRectF(0, side / 2 - 28, side, 34), Qt::AlignCenter, QString::number(portfolio.total()));
    QFont small = font();
    small.setPixelSize(12);
    p.setFont(small);
    p.setPen(kit::theme().colors.onSurfaceVariant);
    p.drawText(QRectF(0, side / 2 + 6, side, 18), Qt::AlignCenter, u"businesses"_s);
  }

 private:
  // Takes radians that grow clockwise from 3 o'clock and negates them for Qt: a start of -pi/2
  // becomes 1440 (90 degrees, 12 o'clock) and a quarter sweep becomes -1440. The flat cap keeps an
  // arc from running over its neighbours.
  static void drawArc(QPainter &p, const QRectF &r, qreal startRad, qreal sweepRad, const QColor &c, qreal width) {
    QPen pen(c, width);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Qt counts angles anticlockwise from 3 o'clock in 1/16 degree.
    p.drawArc(r, int(std::lround(-startRad * 180 / M_PI * 16)), int(std::lround(-sweepRad * 180 / M_PI * 16)));
  }
  // The ring's own copy, so it does not depend on the screen's portfolio, which a reload replaces.
  BusinessPortfolio portfolio;
  std::optional<BusinessGrade> selected;
  qreal progress = 0;
};

// The chart and its legend side by side while the card is wider than 560, one above the other below.
class ChartRowFollower : public QObject {
 public:
  // The card is both parent and event source, so the follower lives as long as it does. The first
  // follow() sets the layout without waiting for a resize.
  ChartRowFollower(QWidget *card, QBoxLayout *row) : QObject(card), card(card), row(row) {
    card->installEventFilter(this);
    follow();
  }

 protected:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Resize) follow();
    return false;
  }

 private:
  void follow() {
    const bool wide = card->width() > 560;
    const auto direction = wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (row->direction() != direction) row->setDirection(direction);
    row->setSpacing(wide ? 24 : 16);
  }
  QWidget *card;
  QBoxLayout *row;
};

QLabel *label(const QString &text, const QString &style, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setStyleSheet(style);
  return l;
}

// "{share}%" of {count} over {n}, rounded half away from zero; empty without businesses.
QString share(qint64 count, qint64 n) {
  if (n == 0) return {};
  // Each share is rounded by itself, so the column need not add up to 100: three grades with 1 of
  // 3 each show 33, together 99.
  return u"  %1%"_s.arg(std::lround(double(count) * 100.0 / double(n)));
}

}  // namespace portfolio_screen

namespace pfs = portfolio_screen;

AdminBusinessPortfolioScreen::AdminBusinessPortfolioScreen(QWidget *parent)
    : AdminConsolePage(u"Business portfolio"_s, AdminTool::businessPortfolio, parent), admin(std::make_unique<AdminService>()) {
  setObjectName(u"AdminBusinessPortfolioScreen"_s);
  auto *recompute = new QToolButton(header());
  recompute->setObjectName(u"portfolioRecompute"_s);
  recompute->setToolTip(u"Recompute"_s);
  kit::Icons::showThemed(recompute, kit::ThemedIcon(u"refresh"_s, &kit::ColorScheme::primary, 22));
  connect(recompute, &QToolButton::clicked, this, &AdminBusinessPortfolioScreen::reload);
  addBarAction(recompute);
  states()->setLoadingText(u"Scoring every business from its ledger..."_s);
  states()->setEmpty({kit::ThemedIcon(u"storefront"_s, &kit::ColorScheme::primary), u"No businesses yet"_s,
                      u"Businesses appear here once they enable a wallet."_s});
  // Comes last, because loading renders the loading state, whose text is set above.
  reload();
}

// Defaulted here, where AdminService is a complete type, as the unique_ptr needs that to delete
// the service.
AdminBusinessPortfolioScreen::~AdminBusinessPortfolioScreen() = default;

void AdminBusinessPortfolioScreen::reload() { kit::detach(load(), "AdminBusinessPortfolioScreen._reload"); }

kit::Task<void> AdminBusinessPortfolioScreen::load() {
  kit::Alive alive(this);
  // Numbers this load, so that a late answer can be told apart: if recompute is clicked during
  // load 1, load 2 raises `generation`, and the answer to 1 is dropped below while `pending` stays
  // true for 2.
  const int mine = ++generation;
  pending = true;
  render();
  std::optional<BusinessPortfolio> loaded;
  std::exception_ptr error;
  try {
    auto loading = admin->loadBusinessPortfolio();
    loaded = co_await loading;
  } catch (...) {
    error = std::current_exception();
  }
  // `alive` is tested first: the screen may be gone after the wait, and then `generation` must not
  // be read.
  if (!alive || mine != generation) co_return;
  pending = false;
  // Both are overwritten, so at most one is set: a failed recompute drops the earlier portfolio,
  // and a good one clears the earlier failure.
  portfolio = loaded;
  failure = error;
  render();
}

void AdminBusinessPortfolioScreen::selectGrade(BusinessGrade grade) {
  if (selected == grade) selected.reset();
  else selected = grade;
  applySelection();
}

// A chosen grade changes what the page marks and lists; the page itself, and the ring's growth, stay.
void AdminBusinessPortfolioScreen::applySelection() {
  // render() stores a GradePie in `pie`, which the static cast relies on. The null test covers a
  // call made while there is no ring.
  if (auto *ring = static_cast<pfs::GradePie *>(pie.data())) ring->setSelected(selected);
  for (const auto &[grade, text] : legendTexts) {
    if (!text) continue;
    QFont f = text->font();
    f.setBold(selected == grade);
    text->setFont(f);
  }
  if (showingRow) showingRow->setVisible(selected.has_value());
  if (showingLine && selected)
    showingLine->setText(u"Showing %1 - %2"_s.arg(businessGradeCode(*selected), pfs::lookOf(*selected).label));
  // Tiles are hidden, not removed, so lifting the selection brings them back in their order
  // without a new load.
  for (const auto &[grade, tile] : tiles)
    if (tile) tile->setVisible(!selected || grade == *selected);
}

void AdminBusinessPortfolioScreen::render() {
  // The order of the tests matters: while a load is pending, the portfolio or failure of the last
  // one may still be set and must not be shown. The last branch can rely on a portfolio with
  // businesses, so `n` is not zero there.
  if (pending) {
    states()->showLoading();
  } else if (failure) {
    states()->showError(failure, u"Could not load the portfolio"_s);
  } else if (!portfolio || portfolio->total() == 0) {
    states()->showEmpty();
  } else {
    const BusinessPortfolio &pf = *portfolio;
    QVBoxLayout *column = states()->useColumn(QWIDGETSIZE_MAX, {16, 16, 16, 16}, 0);
    QWidget *inner = states()->column();

    auto *card = new QFrame(inner);
    card->setObjectName(u"portfolioRatingCard"_s);
    card->setFrameShape(QFrame::StyledPanel);
    auto *cv = new QVBoxLayout(card);
    cv->setContentsMargins(20, 20, 20, 20);
    cv->addWidget(pfs::label(u"Business health rating"_s, u"font-weight:700;font-size:16px;"_s, card));
    const qint64 n = pf.total();
    auto *summary = new QLabel(pf.averageScore ? u"%1 of %2 rated - average %3"_s.arg(pf.scored).arg(n).arg(*pf.averageScore)
                                               : u"%1 businesses, none rated yet"_s.arg(n),
                               card);
    summary->setObjectName(u"portfolioSummary"_s);
    kit::setThemedColor(summary, &kit::ColorScheme::onSurfaceVariant);
    cv->addWidget(summary);
    cv->addSpacing(16);
    // The page is made once per answer; a chosen grade only changes what it marks (applySelection).
    legendTexts.clear();
    // As with the labels above, the last build's tiles must be forgotten before new ones are
    // appended, or applySelection() would work through both.
    tiles.clear();
    auto *chartRow = new QBoxLayout(QBoxLayout::LeftToRight);
    auto *ring = new pfs::GradePie(pf, selected, card);
    pie = ring;
    chartRow->addWidget(ring, 0, Qt::AlignCenter);
    auto *legend = new QVBoxLayout;
    for (const pfs::GradeLook &g : pfs::grades()) {
      const qint64 count = pf.distribution.value(g.grade, 0);
      auto *row = new QPushButton(card);
      row->setObjectName(u"portfolioGrade:"_s + businessGradeCode(g.grade));
      row->setFlat(true);
      // A grade without businesses cannot be chosen, as it would leave the list empty.
      row->setEnabled(count != 0);
      auto *h = new QHBoxLayout(row);
      h->setContentsMargins(6, 4, 6, 4);
      auto *swatch = new QLabel(row);
      swatch->setFixedSize(14, 14);
      swatch->setStyleSheet(u"background:%1;border-radius:4px;"_s.arg(g.colour.name()));
      h->addWidget(swatch);
      h->addSpacing(10);
      auto *letter = new QLabel(businessGradeCode(g.grade), row);
      kit::setThemedColor(letter, &kit::ColorScheme::onSurface, u"font-weight:900;"_s);
      letter->setFixedWidth(18);
      h->addWidget(letter);
      auto *text = new QLabel(g.label + u"  ("_s + g.range + u")"_s, row);
      text->setObjectName(u"portfolioGradeText"_s);
      if (count == 0) kit::setThemedColor(text, &kit::ColorScheme::onSurfaceVariant);
      else kit::setThemedColor(text, &kit::ColorScheme::onSurface);
      legendTexts.append({g.grade, text});
      h->addWidget(text, 1);
      auto *number = new QLabel(QString::number(count), row);
      kit::setThemedColor(number, &kit::ColorScheme::onSurface, u"font-weight:700;"_s);
      h->addWidget(number);
      auto *pct = new QLabel(pfs::share(count, n), row);
      pct->setFixedWidth(52);
      pct->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      kit::setThemedColor(pct, &kit::ColorScheme::onSurfaceVariant);
      h->addWidget(pct);
      row->setFixedHeight(30);
      row->setStyleSheet(u"QPushButton{text-align:left;border-radius:10px;}"_s);
      const BusinessGrade grade = g.grade;
      connect(row, &QPushButton::clicked, this, [this, grade] { selectGrade(grade); });
      legend->addWidget(row);
    }
    chartRow->addLayout(legend, 1);
    cv->addLayout(chartRow);
    // Made once chartRow is in the card's layout; the card owns it, so no pointer is kept.
    new pfs::ChartRowFollower(card, chartRow);
    column->addWidget(card);
    column->addSpacing(16);

    {
      auto *bar = new QWidget(inner);
      bar->setObjectName(u"portfolioShowingRow"_s);
      auto *showing = new QHBoxLayout(bar);
      showing->setContentsMargins(0, 0, 0, 0);
      auto *line = new QLabel(bar);
      line->setObjectName(u"portfolioShowing"_s);
      showing->addWidget(line, 1);
      auto *all = new QPushButton(u"Show all"_s, bar);
      all->setObjectName(u"portfolioShowAll"_s);
      kit::setButtonVariant(all, kit::ButtonVariant::Text);
      // Also the way out when a recompute leaves the selected grade without businesses, as that
      // grade's legend row is then disabled.
      connect(all, &QPushButton::clicked, this, [this] {
        selected.reset();
        applySelection();
      });
      showing->addWidget(all);
      column->addWidget(bar);
      showingRow = bar;
      showingLine = line;
    }
    for (const PortfolioBusiness &b : pf.businesses) {
      const pfs::GradeLook &look = pfs::lookOf(b.grade);
      auto *tile = new QFrame(inner);
      tile->setObjectName(u"portfolioBusiness"_s);
      tile->setFrameShape(QFrame::StyledPanel);
      auto *h = new QHBoxLayout(tile);
      auto *badge = new QLabel(businessGradeCode(b.grade), tile);
      badge->setFixedSize(46, 46);
      badge->setAlignment(Qt::AlignCenter);
      QColor fill = look.colour;
      fill.setAlphaF(0.15);
      badge->setStyleSheet(u"background:rgba(%1,%2,%3,%4);border-radius:14px;color:%5;font-size:22px;font-weight:900;"_s.arg(fill.red())
                               .arg(fill.green())
                               .arg(fill.blue())
                               .arg(fill.alphaF())
                               .arg(admin_business::legibleOnTint(look.colour).name()));
      h->addWidget(badge);
      auto *texts = new QVBoxLayout;
      auto *name = pfs::label(b.displayName(), u"font-weight:700;"_s, tile);
      name->setObjectName(u"portfolioBusinessName"_s);
      texts->addWidget(name);
      const QString tail = u"%1 entries over %2 days"_s.arg(b.entries).arg(b.days);
      // A grade b business with a score reads "Good - score 64 - 120 entries over 45 days";
      // without a score that part drops out, as in "Unrated - 3 entries over 2 days".
      auto *sub = new QLabel(b.score ? u"%1 - score %2 - %3"_s.arg(look.label).arg(*b.score).arg(tail) : look.label + u" - "_s + tail, tile);
      sub->setObjectName(u"portfolioBusinessLine"_s);
      kit::setThemedColor(sub, &kit::ColorScheme::onSurfaceVariant);
      texts->addWidget(sub);
      h->addLayout(texts, 1);
      if (b.hasCreditFacility) {
        auto *bank = new QLabel(tile);
        bank->setToolTip(u"Has a credit facility"_s);
        kit::Icons::showThemed(bank, u"account_balance"_s, &kit::ColorScheme::primary, 18);
        h->addWidget(bank);
      }
      tile->setContentsMargins(0, 0, 0, 0);
      column->addWidget(tile);
      tiles.append({b.grade, tile});
    }
    column->setSpacing(8);
    // Marks the new widgets with a selection made before the reload, or hides the "Showing" row
    // when there is none. It needs the ring, labels and tiles built above, and runs before
    // showContent() so that the page does not first appear unfiltered.
    applySelection();
    states()->showContent();
  }
}
