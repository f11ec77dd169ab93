/*
 * Paints a picture mark and a name beside it as one unit that shrinks to fit. naturalSize() works
 * out the full size from the mark height, the picture's proportions and the font; sizeHint() asks
 * for it, and paintEvent() draws in those units under a scale. If the picture cannot be loaded, a
 * bubble drawn in code takes its place.
 */
#include "app/common/brand_lockup.h"

#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "engine/project.h"
#include "kit/ui/theme.h"

namespace {

constexpr double kGap = 9.6;
constexpr double kNameSize = 22.2;

// Loaded on the first call and kept for the process. A failed load is kept too, as a null image,
// which both naturalSize() and paintEvent() test for.
const QImage &brandPicture() {
  static const QImage picture(engine::Project::resolve(QStringLiteral("data/assets/brand/talvik-bubble.png")));
  return picture;
}

// The mark drawn when the picture is not installed: the brand bubble in the lit brand blues.
void paintBubble(QPainter &p, const QRectF &box) {
  const double s = box.height();
  QPainterPath bubble;
  bubble.addRoundedRect(QRectF(box.left(), box.top(), s, s * 0.82), s * 0.3, s * 0.3);
  QPainterPath tail;
  tail.moveTo(box.left() + s * 0.22, box.top() + s * 0.7);
  tail.lineTo(box.left() + s * 0.12, box.top() + s);
  tail.lineTo(box.left() + s * 0.5, box.top() + s * 0.78);
  tail.closeSubpath();
  QLinearGradient fill(box.topLeft(), box.bottomRight());
  fill.setColorAt(0, QColor(0xFF00A6D6));
  fill.setColorAt(1, QColor(0xFF006D9C));
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawPath(bubble.united(tail));
}

}  // namespace

BrandLockup::BrandLockup(QWidget *parent) : BrandLockup(30, parent) {}

BrandLockup::BrandLockup(double markHeight, QWidget *parent) : QWidget(parent), mark(markHeight) {
  setAccessibleName(name());
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString BrandLockup::name() const { return QStringLiteral("Talvik"); }

QFont BrandLockup::nameFont() const {
  QFont font = kit::theme().font(kit::theme().text.titleLarge);
  font.setPointSizeF(kNameSize);
  font.setWeight(QFont::ExtraBold);
  font.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
  return font;
}

QSizeF BrandLockup::naturalSize() const {
  const QImage &picture = brandPicture();
  // The drawn bubble counts as square. A picture keeps its proportions, so one twice as wide as
  // high gets a width of 60 at a mark height of 30.
  const double markWidth = picture.isNull() ? mark : mark * picture.width() / std::max(1, picture.height());
  const QFontMetricsF metrics(nameFont());
  return {markWidth + kGap + metrics.horizontalAdvance(name()), std::max(mark, metrics.height())};
}

// toSize() rounds to the nearest, so 100.4 would become 100 and force a slight scaling; the extra
// 1 keeps the hint above the natural size.
QSize BrandLockup::sizeHint() const { return naturalSize().toSize() + QSize(1, 1); }

void BrandLockup::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QSizeF natural = naturalSize();
  // Scaled down as a whole to fit, kept at the left.
  const double scale = std::min({1.0, width() / natural.width(), height() / natural.height()});
  // Comes before the scale, so the offset is in widget pixels and centres the height as scaled.
  p.translate(0, (height() - natural.height() * scale) / 2);
  p.scale(scale, scale);
  const QImage &picture = brandPicture();
  const double markTop = (natural.height() - mark) / 2;
  double markWidth = mark;
  if (picture.isNull()) {
    paintBubble(p, QRectF(0, markTop, mark, mark));
  } else {
    // Must match the width used in naturalSize(), or the name's rectangle no longer fits the text.
    markWidth = mark * picture.width() / std::max(1, picture.height());
    p.drawImage(QRectF(0, markTop, markWidth, mark), picture);
  }
  p.setFont(nameFont());
  // The surrounding text colour: the palette's, which the theme sets to its text-on-surface colour.
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(QRectF(markWidth + kGap, 0, natural.width() - markWidth - kGap, natural.height()),
             Qt::AlignLeft | Qt::AlignVCenter, name());
}
