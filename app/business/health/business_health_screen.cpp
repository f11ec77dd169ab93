/*
 * Shows a business's score, profit, daily trend and advice, worked out on the device from its
 * ledger. The constructor subscribes to the ledger; showEntries() turns each delivery into figures
 * and a score, and the first one also starts the wallet subscription. Both streams end in
 * render(), which builds a new page of cards from `figures`, `score` and `balance`. showState()
 * swaps the spinner, an error or the cards into `body`, so one state is shown at a time.
 */
#include "app/business/health/business_health_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <chrono>

#include "app/business/health/health_painters.h"
#include "app/business/wallet/business_ledger_service.h"
#include "app/business/wallet/business_wallet_service.h"
#include "app/common/app_loading_states.h"
#include "app/common/business_card.h"
#include "app/common/page_header.h"
#include "app/shell/navigation/destinations.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

const QColor healthGreen(0xFF1F9D55), healthRed(0xFFDC2626), healthBrand(0xFF075E54);

QLabel *healthLabel(const QString &text, int px, bool bold, QWidget *parent, const QString &name = {}) {
  QLabel *l = businessText(text, px, bold, parent);
  if (!name.isEmpty()) l->setObjectName(name);
  return l;
}

QLabel *healthMuted(const QString &text, int px, QWidget *parent, const QString &name = {}) {
  QLabel *l = healthLabel(text, px, false, parent, name);
  // Uses a palette role rather than a fixed colour, so the text follows the palette.
  l->setForegroundRole(QPalette::PlaceholderText);
  return l;
}

// Recolours the WindowText role, so it works on labels that draw with that role; a healthMuted()
// label draws with PlaceholderText and would not change.
void healthTint(QLabel *label, const QColor &colour) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  label->setPalette(p);
}

QLabel *healthIcon(const QString &name, const QColor &colour, int size, QWidget *parent) {
  auto *l = new QLabel(parent);
  l->setPixmap(kit::Icons::pixmap(name, colour, size));
  l->setFixedSize(size, size);
  return l;
}

// A card of the page: a plain business card around a column.
QWidget *healthCard(QWidget *parent, const QString &name, QVBoxLayout *&column) {
  auto *inner = new QWidget;
  // The column goes back to the caller through the reference. The card builders reach `inner`
  // again with column->parentWidget() and use it as the parent of what they add.
  column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto *card = new BusinessCard(inner, 20, false, parent);
  card->setObjectName(name);
  return card;
}

// A row of the profit card: the label in the secondary colour, the value at the right.
QLabel *healthMetric(QVBoxLayout *column, QWidget *parent, const QString &label, const QString &value,
                     const QString &name, std::optional<QColor> colour = {}, int px = 14, bool bold = false) {
  auto *row = new QHBoxLayout;
  QLabel *left = healthMuted(label, 14, parent);
  left->setWordWrap(false);
  row->addWidget(left, 1);
  QLabel *right = healthLabel(value, px, bold, parent, name);
  right->setWordWrap(false);
  right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont f = right->font();
  if (bold) f.setWeight(QFont::ExtraBold);
  right->setFont(f);
  // Bold values take the colour as given; others pass it through healthTextColor() first. Without
  // a colour the label keeps its normal one.
  if (colour) healthTint(right, bold ? *colour : healthTextColor(*colour));
  row->addWidget(right);
  column->addLayout(row);
  return right;
}

QFrame *healthDivider(QWidget *parent) {
  auto *line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  return line;
}

}  // namespace

BusinessHealthScreen::BusinessHealthScreen(QString id, QWidget *parent) : QWidget(parent), businessId(std::move(id)) {
  setObjectName(u"BusinessHealthScreen"_s);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *header = new PageHeader(u"Business health"_s, this);
  header->setObjectName(u"healthTitle"_s);
  layout->addWidget(header);
  body = new QStackedWidget(this);
  layout->addWidget(body, 1);
  // The spinner goes up before the subscription, so whatever the ledger delivers replaces it.
  auto *spinner = new AppLoadingState(QString(), body);
  spinner->setObjectName(u"healthLoading"_s);
  showState(spinner);
  try {
    // Asks for at most 5000 entries over 7948800 seconds, which is 92 days of 86400 seconds.
    ledger = BusinessLedgerService()
                 .watch(businessId, 5000, std::chrono::seconds(7948800))
                 .listen(
                     this, [this](const QList<BusinessLedgerEntry> &entries) { showEntries(entries); },
                     [this](std::exception_ptr) {
                       auto *message = new QWidget(body);
                       message->setObjectName(u"healthLoadError"_s);
                       auto *col = new QVBoxLayout(message);
                       col->addStretch();
                       col->addWidget(healthIcon(u"cloud_off"_s, QColor(0xFF9E9E9E), 40, message), 0, Qt::AlignHCenter);
                       QLabel *t = healthLabel(u"Could not load your records"_s, 16, true, message, u"healthErrorTitle"_s);
                       t->setAlignment(Qt::AlignHCenter);
                       col->addWidget(t);
                       QLabel *l = healthMuted(u"Check your connection and try again."_s, 14, message);
                       l->setAlignment(Qt::AlignHCenter);
                       col->addWidget(l);
                       col->addStretch();
                       // With figures already loaded, a later balance would make render() put
                       // cards over this message, so the wallet subscription is let go before the
                       // message is shown.
                       wallet = {};
                       showState(message);
                     },
                     {});
  } catch (...) {
    // Reached when watch() or listen() throws at once instead of reporting through the error
    // callback.
    showState(new AppErrorState(u"Could not load your records"_s, u"Check your connection and try again."_s, {}, body));
  }
}

// The sign is taken off before formatting and put in front of the currency sign, so -150000 kobo
// reads as "-₦" and then the digits of 150000 kobo.
QString BusinessHealthScreen::naira(qint64 kobo) {
  const QString digits = BusinessReportService::money(kobo < 0 ? -kobo : kobo);
  return (kobo < 0 ? u"-₦"_s : u"₦"_s) + digits;
}

// The margin is in thousandths, so 125 means 12.5 percent. No value means there were no sales to
// divide by, which is not the same as a margin of zero.
QString BusinessHealthScreen::marginText(const std::optional<qint64> &perMille) {
  return perMille ? BusinessReportService::margin(*perMille) + u'%' : u"No sales yet"_s;
}

// Says what is still missing towards 10 entries and 30 days of history. With 9 entries over 12
// days it gives "Needs 1 more entry and 18 more days"; a part already reached is left out, and
// with both reached it says "Almost there".
QString BusinessHealthScreen::buildingLine(const BusinessScore &s) {
  QStringList parts;
  if (s.entryCount < 10) {
    const qint64 n = 10 - s.entryCount;
    parts << QString::number(n) + u" more "_s + (n == 1 ? u"entry"_s : u"entries"_s);
  }
  if (s.historyDays < 30) {
    const qint64 n = 30 - s.historyDays;
    parts << QString::number(n) + u" more "_s + (n == 1 ? u"day"_s : u"days"_s);
  }
  return parts.isEmpty() ? u"Almost there"_s : u"Needs "_s + parts.join(u" and "_s);
}

void BusinessHealthScreen::showEntries(const QList<BusinessLedgerEntry> &entries) {
  // Must be read before `figures` is assigned below, or the wallet would never be subscribed to.
  const bool first = !figures.has_value();
  figures = ledgerFigures(entries);
  score = BusinessCreditScoreService::evaluate(*figures);
  if (first) {
    // Subscribed once, after `figures` is set, so a balance callback finds something to draw. A
    // wallet error counts as a balance of 0 and the cards still appear.
    wallet = BusinessWalletService().watch(businessId).listen(
        this, [this](const BusinessWallet &w) { showBalance(w.balanceKobo); }, [this](std::exception_ptr) { showBalance(0); },
        {});
  }
  // Draws at once with the balance known so far; showBalance() draws again when the wallet
  // answers.
  render();
}

void BusinessHealthScreen::showBalance(qint64 balanceKobo) {
  balance = balanceKobo;
  render();
}

void BusinessHealthScreen::showState(QWidget *state) {
  // removeWidget() takes a page out of the stack without deleting it, so the old page is deleted
  // here. deleteLater() waits for the event loop, so a page is not destroyed in the middle of its
  // own event.
  while (body->count() > 0) {
    QWidget *old = body->widget(0);
    body->removeWidget(old);
    old->deleteLater();
  }
  body->addWidget(state);
  body->setCurrentWidget(state);
}

void BusinessHealthScreen::render() {
  // Without ledger figures there is nothing to evaluate, so a balance alone does not replace the
  // spinner.
  if (!figures) return;
  // Profitability is worked out again on every draw because it depends on the balance, while the
  // score depends on the ledger figures alone.
  const ProfitabilityReport profit = BusinessProfitabilityService::evaluate(*figures, balance);
  auto *scroll = new QScrollArea(body);
  scroll->setObjectName(u"healthCards"_s);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *page = new QWidget(scroll);
  auto *column = new QVBoxLayout(page);
  column->setContentsMargins(16, 16, 16, 32);
  column->setSpacing(16);
  // The cards are created with the screen as parent; adding them to this layout hands them to
  // `page`, so they are deleted with the scroll area at the next showState(). No pointer to a card
  // may be kept beyond that.
  column->addWidget(scoreCard(score));
  column->addWidget(profitCard(profit));
  bool moved = false;
  // The trend chart is left out unless at least one day has money in or out.
  for (const auto &d : profit.days) moved = moved || d.moneyInKobo > 0 || d.moneyOutKobo > 0;
  if (moved) column->addWidget(trendCard(profit));
  column->addWidget(factorCard(score));
  column->addWidget(adviceCard(score));
  column->addWidget(disclaimer());
  column->addStretch();
  scroll->setWidget(page);
  showState(scroll);
}

QWidget *BusinessHealthScreen::scoreCard(const BusinessScore &s) {
  QVBoxLayout *column = nullptr;
  QWidget *card = healthCard(this, u"healthScoreCard"_s, column);
  QWidget *inner = column->parentWidget();
  auto *ring = new HealthScoreRing(inner);
  column->addWidget(ring, 0, Qt::AlignHCenter);
  ring->setScore(s);
  QLabel *band = healthLabel(s.band(), 18, true, inner, u"healthBand"_s);
  band->setAlignment(Qt::AlignHCenter);
  column->addWidget(band);
  QLabel *summary = healthMuted(s.plainSummary(), 14, inner, u"healthSummary"_s);
  summary->setAlignment(Qt::AlignHCenter);
  column->addWidget(summary);
  // No score yet means too little history, so the card explains what is missing.
  if (!s.score) {
    auto *box = new QWidget(inner);
    box->setObjectName(u"healthBuilding"_s);
    QColor fill = healthBrand;
    fill.setAlphaF(0.07f);
    box->setAttribute(Qt::WA_StyledBackground);
    // The #healthBuilding selector keeps the fill off the labels inside the box. HexArgb keeps the
    // 7 percent opacity; the default form of name() drops the alpha and would give a solid box.
    box->setStyleSheet(u"#healthBuilding{background:%1;border-radius:16px;}"_s.arg(fill.name(QColor::HexArgb)));
    auto *b = new QVBoxLayout(box);
    b->setContentsMargins(14, 14, 14, 14);
    b->addWidget(healthLabel(buildingLine(s), 14, true, box, u"healthBuildingLine"_s));
    b->addWidget(healthLabel(
        u"Talvik waits until there is enough history to be fair. A score from a few days of records would not mean anything."_s,
        12, false, box));
    column->addWidget(box);
  }
  return card;
}

QWidget *BusinessHealthScreen::profitCard(const ProfitabilityReport &r) {
  QVBoxLayout *column = nullptr;
  QWidget *card = healthCard(this, u"healthProfitCard"_s, column);
  QWidget *inner = column->parentWidget();
  column->addWidget(healthLabel(u"Last 30 days"_s, 16, true, inner));
  // With no movement in either direction the card stops here, before the rows for margin, runway
  // and projection.
  if (r.moneyInKobo < 1 && r.moneyOutKobo < 1) {
    column->addWidget(healthMuted(u"Nothing recorded in the last 30 days."_s, 14, inner, u"healthProfitEmpty"_s));
    return card;
  }
  const bool profit = r.netKobo > 0;
  // The word carries the direction, so the amount is shown without a minus: a net of -250000 kobo
  // appears as "Loss" with the plain sum.
  QLabel *net = healthMetric(column, inner, profit ? u"Profit"_s : u"Loss"_s, naira(r.netKobo < 0 ? -r.netKobo : r.netKobo),
                             u"healthNet"_s, profit ? healthGreen : healthRed, 24, true);
  // The value label also carries the word as a property, so it can be read from the widget named
  // healthNet.
  net->setProperty("label", profit ? u"Profit"_s : u"Loss"_s);
  column->addWidget(healthDivider(inner));
  healthMetric(column, inner, u"Money in"_s, naira(r.moneyInKobo), u"healthMoneyIn"_s);
  healthMetric(column, inner, u"Money out"_s, naira(r.moneyOutKobo), u"healthMoneyOut"_s);
  healthMetric(column, inner, u"Profit margin"_s, marginText(r.marginPerMille), u"healthMargin"_s);
  // The row appears only when the report gives a runway. 29 days is shown in red, 30 in the normal
  // text colour.
  if (r.runwayDays)
    healthMetric(column, inner, u"Cash lasts about"_s, QString::number(*r.runwayDays) + u" days"_s, u"healthRunway"_s,
                 *r.runwayDays < 30 ? std::optional<QColor>(healthRed) : std::nullopt);
  column->addWidget(healthDivider(inner));
  // Unlike the net above, the projection keeps its minus sign, because its label does not say
  // whether it is a gain or a loss.
  healthMetric(column, inner, u"Next 30 days"_s, naira(r.projectedNetKobo), u"healthProjection"_s,
               r.projectedNetKobo < 0 ? healthRed : healthGreen);
  auto *note = new QHBoxLayout;
  note->addWidget(healthIcon(u"insights"_s, QColor(0xFF9E9E9E), 16, inner));
  note->addWidget(healthMuted(forecastConfidenceLabel(r.confidence) + u" - based on what you have recorded so far."_s, 12,
                              inner, u"healthConfidence"_s),
                  1);
  column->addLayout(note);
  return card;
}

QWidget *BusinessHealthScreen::trendCard(const ProfitabilityReport &r) {
  QVBoxLayout *column = nullptr;
  QWidget *card = healthCard(this, u"healthTrendCard"_s, column);
  QWidget *inner = column->parentWidget();
  column->addWidget(healthLabel(u"Day by day"_s, 16, true, inner));
  column->addWidget(healthMuted(u"Green above the line is money in, red below is money out."_s, 12, inner));
  auto *chart = new HealthTrendChart(inner);
  chart->setDays(r.days);
  column->addWidget(chart);
  return card;
}

// Builds a row for each factor with its label, weight, value and bar. A factor without a percent
// shows a dash and a hint instead of 0, so missing data does not look like a bad result.
QWidget *BusinessHealthScreen::factorCard(const BusinessScore &s) {
  QVBoxLayout *column = nullptr;
  QWidget *card = healthCard(this, u"healthFactorCard"_s, column);
  QWidget *inner = column->parentWidget();
  column->setSpacing(12);
  column->addWidget(healthLabel(u"What the score looks at"_s, 16, true, inner));
  for (const ScoreFactorResult &f : s.factors) {
    auto *row = new QWidget(inner);
    // The factor's name is part of the object name, so a single row can be found among the others.
    row->setObjectName(u"healthFactor:"_s + scoreFactorName(f.factor));
    auto *r = new QVBoxLayout(row);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(4);
    auto *line = new QHBoxLayout;
    QLabel *label = healthLabel(scoreFactorLabel(f.factor), 14, false, row);
    QFont lf = label->font();
    lf.setWeight(QFont::DemiBold);
    label->setFont(lf);
    line->addWidget(label);
    line->addWidget(healthMuted(QString::number(scoreFactorWeight(f.factor)) + u'%', 12, row));
    line->addStretch();
    const auto percent = f.percent();
    QLabel *value = healthLabel(percent ? QString::number(*percent) : u"—"_s, 14, true, row, u"healthFactorValue"_s);
    QFont vf = value->font();
    vf.setWeight(QFont::ExtraBold);
    value->setFont(vf);
    if (!percent) value->setForegroundRole(QPalette::PlaceholderText);
    // A fixed width keeps the right-aligned values in one column, whether they have one digit or
    // three.
    value->setFixedWidth(42);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(value);
    r->addLayout(line);
    auto *bar = new HealthFactorBar(row);
    // The bar gets the optional itself, so it can tell no data from 0 percent.
    bar->setPercent(percent);
    r->addWidget(bar);
    if (!percent) r->addWidget(healthMuted(scoreFactorHint(f.factor), 12, row, u"healthFactorHint"_s));
    column->addWidget(row);
  }
  return card;
}

QWidget *BusinessHealthScreen::adviceCard(const BusinessScore &s) {
  QVBoxLayout *column = nullptr;
  QWidget *card = healthCard(this, u"healthAdviceCard"_s, column);
  QWidget *inner = column->parentWidget();
  column->setSpacing(10);
  auto *head = new QHBoxLayout;
  auto *badge = new QLabel(inner);
  badge->setFixedSize(28, 28);
  badge->setAlignment(Qt::AlignCenter);
  badge->setPixmap(kit::Icons::pixmap(u"auto_awesome"_s, Qt::white, 16));
  // The radius is half of the 28 pixel side, which makes the badge a circle.
  badge->setStyleSheet(u"background:#075E54;border-radius:14px;"_s);
  head->addWidget(badge);
  head->addWidget(healthLabel(u"What Kesu suggests"_s, 16, true, inner), 1);
  column->addLayout(head);
  // Lines appear in the order the score gives them; with no advice only the heading is left.
  for (const QString &line : s.advice) {
    auto *row = new QHBoxLayout;
    row->addWidget(healthIcon(u"check_circle"_s, healthBrand, 18, inner), 0, Qt::AlignTop);
    row->addWidget(healthLabel(line, 14, false, inner, u"healthAdvice"_s), 1);
    column->addLayout(row);
  }
  return card;
}

QWidget *BusinessHealthScreen::disclaimer() {
  auto *w = new QWidget(this);
  w->setObjectName(u"healthDisclaimer"_s);
  auto *row = new QHBoxLayout(w);
  row->setContentsMargins(4, 0, 4, 0);
  // Aligned to the top, so the icon stays beside the first line when the text wraps.
  row->addWidget(healthIcon(u"info_outline"_s, QColor(0xFF9E9E9E), 16, w), 0, Qt::AlignTop);
  row->addWidget(healthMuted(u"This score is a guide from your own records. It is not a loan decision, and Talvik checks "
                             u"your full history before offering credit."_s,
                             12, w),
                 1);
  return w;
}

namespace {
// Runs while the program's static objects are initialised and registers how to build this screen
// for its destination. The variable exists only for that side effect, hence maybe_unused.
[[maybe_unused]] const bool businessHealthDestination = Destinations::add<destination::BusinessBooksPage>(
    destination::businessHealth, [](const destination::BusinessBooksPage &p) { return new BusinessHealthScreen(p.businessId); });
}  // namespace
