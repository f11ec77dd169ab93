/*
 * Paints the score ring, the daily money bars and the factor bar with QPainter. The ring and the
 * factor bar share one pattern: a setter picks a target fraction, healthAnimate moves `shown`
 * toward it, and each step repaints from `shown`, so the arc, its number and the bar's colour
 * follow the motion. The trend chart keeps only its days and works out its bars afresh at each
 * paint.
 */
#include "app/business/health/health_painters.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

#include "kit/ui/motion.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int ringGlowRoom = 10;

const kit::ColorScheme &healthColors() { return kit::ThemeHost::instance()->theme().colors; }

QColor healthAlpha(QColor c, double opacity) {
  c.setAlphaF(float(c.alphaF() * opacity));
  return c;
}

QVariantAnimation *healthMotion(QWidget *owner, int ms, std::function<void(double)> onValue) {
  auto *a = new QVariantAnimation(owner);
  a->setDuration(ms);
  a->setEasingCurve(QEasingCurve::OutCubic);
  QObject::connect(a, &QVariantAnimation::valueChanged, owner,
                   [onValue = std::move(onValue)](const QVariant &v) { onValue(v.toDouble()); });
  return a;
}

// Callers pass the value on screen as the start, so a target that arrives mid-run carries on from
// there without jumping back. The old run is stopped first so that it cannot write over the new
// value; with motion off, jump gets the target at once.
void healthAnimate(QVariantAnimation *a, double from, double to, const std::function<void(double)> &jump) {
  a->stop();
  if (!kit::Motion::enabled()) {
    jump(to);
    return;
  }
  a->setStartValue(from);
  a->setEndValue(to);
  a->start();
}

}  // namespace

QColor healthGradeColor(BusinessGrade g) {
  switch (g) {
    case BusinessGrade::a: return QColor(0xFF0FA958);
    case BusinessGrade::b: return QColor(0xFF8BC34A);
    case BusinessGrade::c: return QColor(0xFFF5B301);
    case BusinessGrade::d: return QColor(0xFFF57C00);
    case BusinessGrade::e: return QColor(0xFFE53935);
    case BusinessGrade::unrated: break;
  }
  return QColor(0xFF9E9E9E);
}

QColor healthTextColor(const QColor &colour) {
  const bool light = healthColors().surface.lightness() > 128;
  // darker(170) divides the colour's HSV value by 1.7, so 255 becomes 150.
  return light ? colour.darker(170) : colour;
}

// ---- Ring ----

HealthScoreRing::HealthScoreRing(QWidget *parent) : QWidget(parent) {
  setObjectName(u"healthScoreRing"_s);
  // 176 across, with room around it for the glow.
  setFixedSize(176 + 2 * ringGlowRoom, 176 + 2 * ringGlowRoom);
  motion = healthMotion(this, 900, [this](double v) {
    shown = v;
    update();
  });
}

// The weaker of the two counts decides: 4 entries over 15 days give min(0.4, 0.5) = 0.4, and
// nothing goes above 1.
double HealthScoreRing::historyProgress(const BusinessScore &s) {
  return std::min({double(s.entryCount) / 10.0, double(s.historyDays) / 30.0, 1.0});
}

void HealthScoreRing::setScore(const BusinessScore &s) {
  score = s.score;
  grade = s.grade();
  // With a score the ring fills to it, 72 giving 0.72; without one it shows how much history has
  // been gathered.
  goal = s.score ? *s.score / 100.0 : historyProgress(s);
  healthAnimate(motion, shown, goal, [this](double v) {
    shown = v;
    update();
  });
  // The grade or caption may change while the fraction stays the same, so a repaint is asked for
  // in any case.
  update();
}

QString HealthScoreRing::codeText() const { return score ? businessGradeCode(grade) : QString(); }
QString HealthScoreRing::numberText() const { return score ? QString::number(std::lround(shown * 100.0)) : u"—"_s; }
QString HealthScoreRing::captionText() const { return score ? u"out of 100"_s : u"no rating yet"_s; }

void HealthScoreRing::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const kit::ColorScheme &c = healthColors();
  const QRectF ring = QRectF(rect()).adjusted(ringGlowRoom + 7, ringGlowRoom + 7, -ringGlowRoom - 7, -ringGlowRoom - 7);
  p.setPen(QPen(healthAlpha(c.outlineVariant, 0.4), 14));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(ring);
  if (shown > 0) {
    const QColor first = score ? healthGradeColor(grade) : c.outlineVariant;
    const QColor second = score ? healthAlpha(healthGradeColor(grade), 0.55) : c.onSurfaceVariant;
    // Qt's conical gradient runs anticlockwise from its angle; 90° is twelve o'clock.
    QConicalGradient sweep(ring.center(), 90);
    sweep.setColorAt(0, first);
    // The arc runs clockwise from the top, through gradient positions 1 down to 1 - shown: at 0.25
    // it ends at 0.75, in the second colour. The floor of 0.0001 keeps a full ring's stop from
    // replacing the one at 0, which colours the round cap that sticks out before twelve o'clock.
    sweep.setColorAt(std::max(0.0001, 1.0 - shown), second);
    sweep.setColorAt(1, first);
    const auto drawArc = [&](qreal width, qreal opacity) {
      QPen pen(QBrush(sweep), width);
      pen.setCapStyle(Qt::RoundCap);
      p.setOpacity(opacity);
      p.setPen(pen);
      // Qt counts arcs in sixteenths of a degree, and a negative span is clockwise: 0.72 gives
      // 259.2 degrees, or -4147.
      p.drawArc(ring, 90 * 16, -int(std::lround(shown * 360.0 * 16)));
    };
    // The glow: the arc widened in faint layers beneath it, then the arc itself, sharp.
    for (const auto &[width, opacity] : {std::pair{32.0, 0.07}, std::pair{25.0, 0.11}, std::pair{19.0, 0.16}})
      drawArc(width, opacity);
    drawArc(14, 1.0);
    p.setOpacity(1.0);
  }
  // The middle: the grade code, the number and its caption.
  p.setPen(Qt::NoPen);
  QFont number = font();
  number.setPixelSize(40);
  number.setBold(true);
  QFont small = font();
  small.setPixelSize(12);
  const QRectF middle = rect();
  if (score) {
    QFont code = font();
    code.setPixelSize(16);
    code.setWeight(QFont::ExtraBold);
    code.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    p.setFont(code);
    p.setPen(healthGradeColor(grade));
    p.drawText(middle.adjusted(0, ringGlowRoom + 34, 0, 0), Qt::AlignHCenter | Qt::AlignTop, codeText());
  }
  p.setFont(number);
  p.setPen(c.onSurface);
  p.drawText(middle, Qt::AlignCenter, numberText());
  p.setFont(small);
  p.setPen(c.onSurfaceVariant);
  p.drawText(middle.adjusted(0, 0, 0, -ringGlowRoom - 40), Qt::AlignHCenter | Qt::AlignBottom, captionText());
}

// ---- Trend ----

HealthTrendChart::HealthTrendChart(QWidget *parent) : QWidget(parent) {
  setObjectName(u"healthTrendChart"_s);
  setFixedHeight(120);
  setMinimumWidth(120);
}

void HealthTrendChart::setDays(const QList<DailyNet> &d) {
  days = d;
  update();
}

QList<HealthTrendChart::Bar> HealthTrendChart::bars() const {
  QList<Bar> out;
  qint64 scale = 0;
  // Both directions share one scale, so a green and a red bar of equal height mean equal money.
  // With no money at all the list stays empty, which also avoids dividing by zero.
  for (const auto &d : days) scale = std::max({scale, d.moneyInKobo, d.moneyOutKobo});
  if (scale <= 0 || days.isEmpty()) return out;
  const double slot = double(width()) / days.size();
  const double barWidth = std::min(slot * 0.55, 10.0);
  const double mid = height() / 2.0, reach = height() / 2.0 - 4;
  for (int i = 0; i < days.size(); ++i) {
    const double x = slot * i + (slot - barWidth) / 2;
    if (days[i].moneyInKobo > 0) {
      // At a height of 120 the reach is 56, so a day at half the largest amount gets 28; tiny
      // amounts still get 2 pixels.
      const double h = std::max(2.0, double(days[i].moneyInKobo) / scale * reach);
      out << Bar{QRectF(x, mid - h, barWidth, h), true};
    }
    if (days[i].moneyOutKobo > 0) {
      const double h = std::max(2.0, double(days[i].moneyOutKobo) / scale * reach);
      out << Bar{QRectF(x, mid, barWidth, h), false};
    }
  }
  return out;
}

void HealthTrendChart::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(healthColors().outlineVariant, 1));
  p.drawLine(QPointF(0, height() / 2.0), QPointF(width(), height() / 2.0));
  p.setPen(Qt::NoPen);
  for (const Bar &b : bars()) {
    p.setBrush(b.moneyIn ? QColor(0xFF1F9D55) : QColor(0xFFDC2626));
    p.drawRoundedRect(b.rect, 3, 3);
  }
}

// ---- Factor bar ----

HealthFactorBar::HealthFactorBar(QWidget *parent) : QWidget(parent) {
  setFixedHeight(6);
  motion = healthMotion(this, 700, [this](double v) {
    shown = v;
    update();
  });
}

void HealthFactorBar::setPercent(std::optional<int> percent) {
  healthAnimate(motion, shown, percent ? *percent / 100.0 : 0.0, [this](double v) {
    shown = v;
    update();
  });
}

// Follows `shown`, so the colour shifts from red to green as the bar grows; 0.5 gives about (129,
// 125, 70).
QColor HealthFactorBar::fillColor() const {
  const QColor from(0xFFDC2626), to(0xFF25D366);
  const double t = std::clamp(shown, 0.0, 1.0);
  return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                          float(from.greenF() + (to.greenF() - from.greenF()) * t),
                          float(from.blueF() + (to.blueF() - from.blueF()) * t));
}

void HealthFactorBar::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(healthAlpha(healthColors().outlineVariant, 0.4));
  p.drawRoundedRect(QRectF(rect()), 4, 4);
  if (shown <= 0) return;
  p.setBrush(fillColor());
  p.drawRoundedRect(QRectF(0, 0, width() * std::clamp(shown, 0.0, 1.0), height()), 4, 4);
}
