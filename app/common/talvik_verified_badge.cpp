/*
 * Draws the verified seal from vector shapes scaled to one side length, and builds the clickable
 * pill and the explainer sheet around it. The pill holds a small seal and a label as child
 * widgets, paints only its own glass background, and shortens the label whenever its width
 * changes. A click starts showVerifiedExplainer, which settles the body text first and then gives
 * kit::showSheet a builder for the content, with a larger seal on top.
 */
#include "app/common/talvik_verified_badge.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "kit/ui/dialogs.h"
#include "kit/ui/theme.h"
#include "kit/ui/theme_color.h"

#include <cmath>

namespace {
const QColor kLightBrandBlue(0x00, 0xA6, 0xD6);
const QColor kBrandBlue(0x00, 0x6D, 0x9C);
const QColor kNavy(0x11, 0x42, 0x71);
}  // namespace

TalvikVerifiedSeal::TalvikVerifiedSeal(int size, QWidget *parent) : QWidget(parent), sealSize(size) {
  setFixedSize(size, size);
  setAccessibleName(QStringLiteral("Verified"));
}

// Steps 15 degrees per corner, so 24 corners close the circle. With r = 12 the points lie at 12
// and the notches at 10.32; corner 0 is straight up and corner 6 is at the far right.
QPolygonF TalvikVerifiedSeal::starCorners(QPointF centre, double r) {
  QPolygonF corners;
  for (int i = 0; i < 24; ++i) {
    const double radius = i % 2 == 0 ? r : 0.86 * r;
    const double angle = i * 15.0 * M_PI / 180.0;
    // Clockwise from straight up, with y growing downwards.
    corners << QPointF(centre.x() + radius * std::sin(angle), centre.y() - radius * std::cos(angle));
  }
  return corners;
}

// Works on a painter it doesn't own, so the pen, brush and hints it changes are put back by save
// and restore. Only the box's width is measured, hence the need for a square. The star touches all
// four sides, and its shadow reaches 0.08 s below the box.
void TalvikVerifiedSeal::paint(QPainter &p, const QRectF &box) {
  const double s = box.width();
  const double r = s / 2;
  const QPointF c = box.center();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath star;
  star.addPolygon(starCorners(c, r));
  star.closeSubpath();

  // A soft drop shadow for an elevation of 0.08 s: translucent layers stacked below the star.
  QColor shadow = kBrandBlue;
  const double elevation = 0.08 * s;
  // The three layers move down by the full elevation, two thirds and one third of it: 1.92, 1.28
  // and 0.64 for a side of 24. Where all three overlap, their alphas of 1/6 add up to about 0.42,
  // fading out at the lower rim.
  for (int layer = 3; layer >= 1; --layer) {
    shadow.setAlphaF(0.5 / 3);
    p.fillPath(star.translated(0, elevation * layer / 3.0), shadow);
  }

  QLinearGradient fill(box.topLeft(), box.bottomRight());
  fill.setColorAt(0, kLightBrandBlue);
  fill.setColorAt(0.55, kBrandBlue);
  fill.setColorAt(1, kNavy);
  p.fillPath(star, fill);

  QColor ringColor = Qt::white;
  ringColor.setAlphaF(0.35);
  // The lower bound keeps the ring visible on small seals: a side of 24 gives 1.08, while sides
  // below about 18 stay at 0.8.
  QPen ring(ringColor, std::max(0.8, 0.045 * s));
  p.setPen(ring);
  p.setBrush(Qt::NoBrush);
  // The notches lie 0.86 r from the centre, so 0.82 of that keeps the ring inside the star all the
  // way round.
  const double ringRadius = 0.82 * 0.86 * r;
  p.drawEllipse(c, ringRadius, ringRadius);

  QPen check(Qt::white, std::max(1.4, 0.11 * s), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(check);
  // Offsets from the centre with y growing downwards: the short stroke goes down to the middle
  // point, the long one up to the right. At a side of 24 they are (-4.8, 0.24), (-1.2, 3.6) and
  // (5.28, -3.36).
  const QPointF points[] = {c + QPointF(-0.2 * s, 0.01 * s), c + QPointF(-0.05 * s, 0.15 * s),
                            c + QPointF(0.22 * s, -0.14 * s)};
  p.drawPolyline(points, 3);
  p.restore();
}

void TalvikVerifiedSeal::paintEvent(QPaintEvent *) {
  QPainter p(this);
  paint(p, QRectF(0, 0, sealSize, sealSize));
}

TalvikVerifiedRibbon::TalvikVerifiedRibbon(bool identityConfirmed, const QString &displayName, QWidget *parent)
    : QAbstractButton(parent), identity(identityConfirmed), name(displayName) {
  setCursor(Qt::PointingHandCursor);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(8, 5, 14, 5);
  row->setSpacing(8);
  auto *seal = new TalvikVerifiedSeal(24, this);
  // The seal and the label let mouse events through, so a press on either one counts as a press on
  // the pill.
  seal->setAttribute(Qt::WA_TransparentForMouseEvents);
  text = new QLabel(this);
  text->setAttribute(Qt::WA_TransparentForMouseEvents);
  QFont font = text->font();
  font.setPixelSize(14);
  font.setWeight(QFont::ExtraBold);
  text->setFont(font);
  kit::setThemedPalette(text, QPalette::WindowText,
                        [](const kit::ThemeData &t) { return t.isDark() ? kLightBrandBlue : kBrandBlue; });
  row->addWidget(seal);
  row->addWidget(text, 1);
  // This sets the button's own text, which paintEvent doesn't draw; the visible words are those
  // elide() puts into the child label, so `text` must exist by then.
  setText(label());
  setAccessibleName(label());
  elide();
  connect(this, &QAbstractButton::clicked, this, [this] {
    // The slot can't await the task, so it is handed to kit::detach.
    kit::detach(showVerifiedExplainer(this, identity, name), QStringLiteral("TalvikVerifiedRibbon.explain"));
  });
}

QString TalvikVerifiedRibbon::label() const {
  return identity ? QStringLiteral("Verified \u00B7 Identity confirmed") : QStringLiteral("Verified");
}

QSize TalvikVerifiedRibbon::sizeHint() const {
  const QFontMetrics metrics(text->font());
  // Left margin, seal, gap, text, right margin and 2 spare pixels; the height is the seal's 24
  // plus 5 above and below. It measures label() rather than the words shown, so a shortened label
  // doesn't shrink the hint.
  return {8 + 24 + 8 + metrics.horizontalAdvance(label()) + 14 + 2, 34};
}

void TalvikVerifiedRibbon::resizeEvent(QResizeEvent *event) {
  QAbstractButton::resizeEvent(event);
  elide();
}

void TalvikVerifiedRibbon::elide() {
  // One line, cut with an ellipsis when the pill is narrower than the text.
  const int room = std::max(0, width() - 8 - 24 - 8 - 14);
  // A pill without width keeps the full label. Cutting starts from label() each time, so the whole
  // text returns when the pill widens.
  text->setText(width() > 0 && room < QFontMetrics(text->font()).horizontalAdvance(label())
                    ? QFontMetrics(text->font()).elidedText(label(), Qt::ElideRight, room)
                    : label());
}

void TalvikVerifiedRibbon::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool dark = kit::theme().isDark();
  // Frosted glass: a translucent pale fill and a fine light edge.
  QColor glass = dark ? QColor(255, 255, 255, 26) : QColor(255, 255, 255, 184);
  QColor edge = dark ? QColor(255, 255, 255, 40) : QColor(0, 0x6D, 0x9C, 46);
  // Half a pixel inwards on each side keeps the 1-pixel edge inside the widget. A height of 34
  // leaves 33, so the corner radius of 16.5 makes the ends half circles.
  const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(edge, 1));
  p.setBrush(glass);
  p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
}

QString verifiedExplainerBody(bool identityConfirmed, const QString &displayName) {
  const QString trimmed = displayName.trimmed();
  const QString who = trimmed.isEmpty() ? QStringLiteral("This account") : trimmed;
  if (identityConfirmed)
    return who + QStringLiteral(" confirmed their identity with NIBSS through their BVN, and the name on it matches this "
                                "account. Talvik never shows or keeps the BVN itself.");
  return who + QStringLiteral(" was reviewed and verified by the Talvik team.");
}

kit::Task<void> showVerifiedExplainer(QWidget *context, bool identityConfirmed, QString displayName) {
  const QString body = verifiedExplainerBody(identityConfirmed, displayName);
  // The body is captured by value, so the builder doesn't depend on this coroutine's locals.
  auto builder = [body]() -> QWidget * {
    const kit::ThemeData &theme = kit::theme();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("verifiedExplainer"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 8, 24, 28);
    column->setSpacing(12);
    column->addWidget(new TalvikVerifiedSeal(64, content), 0, Qt::AlignHCenter);
    // The colour is passed as a member of the colour scheme, not as a fixed value, so
    // setThemedPalette gets the role to look up.
    auto addText = [&](const QString &text, const QFont &font, QColor kit::ColorScheme::*color) {
      auto *label = new QLabel(text, content);
      label->setAlignment(Qt::AlignCenter);
      label->setWordWrap(true);
      label->setFont(font);
      kit::setThemedPalette(label, QPalette::WindowText, color);
      column->addWidget(label);
    };
    addText(QStringLiteral("Verified on Talvik"), theme.font(theme.text.titleLarge), &kit::ColorScheme::onSurface);
    addText(body, theme.font(theme.text.bodyMedium), &kit::ColorScheme::onSurface);
    addText(QStringLiteral("The seal is earned, never sold."), theme.font(theme.text.bodySmall), &kit::ColorScheme::onSurfaceVariant);
    return content;
  };
  kit::SheetOptions options;
  options.showDragHandle = true;
  options.name = QStringLiteral("verifiedExplainer");
  auto shown = kit::showSheet(context, builder, options);
  co_await shown;
}
