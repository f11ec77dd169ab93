/*
 * Paints a name, a rounded badge and an optional line of text below them, all measured from one
 * font size. The measuring methods work in natural, unshrunk units, and the size hint, the height
 * for a width and the painting all start from them. Painting then applies a single scale to the
 * whole drawing, so its parts keep their proportions in a narrow widget. A measure changed in the
 * sizing methods must change in the painting too, since the painting works out the badge and the
 * text line again.
 */
#include "app/assistant/kesu_lockup.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {
const QColor lockupIndigo(0xFF5B5FEF);
}  // namespace

KesuLockup::KesuLockup(double size, bool showLanguages, Qt::Alignment align, QWidget *parent)
    : QWidget(parent), n(size), languages(showLanguages), centred(showLanguages && (align & Qt::AlignHCenter)) {
  // The text is painted, not held in labels, so assistive tools get it from here.
  setAccessibleName(languages ? u"Kesu SI. "_s + languagesLine() : u"Kesu SI"_s);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Without this flag a layout would not ask heightForWidth(), and a shrunken lockup would keep
  // its full height.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

QString KesuLockup::languagesLine() { return u"Speaks English, Hausa, Igbo, Yoruba and Fulfulde"_s; }

QFont KesuLockup::nameFont() const {
  // setPixelSize() rejects sizes below 1, hence the floor; letter spacing follows the unrounded
  // size.
  QFont f = font();
  f.setPixelSize(std::max(1, int(std::lround(n))));
  f.setWeight(QFont::ExtraBold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, -0.03 * n);
  return f;
}

QFont KesuLockup::badgeFont() const {
  const double m = 0.78 * n;
  QFont f = font();
  f.setPixelSize(std::max(1, int(std::lround(0.6 * m))));
  f.setWeight(QFont::ExtraBold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.03 * m);
  return f;
}

QFont KesuLockup::languagesFont() const {
  QFont f = font();
  f.setPixelSize(std::max(1, int(std::lround(0.42 * n))));
  f.setWeight(QFont::DemiBold);
  return f;
}

QSizeF KesuLockup::naturalRow() const {
  const double m = 0.78 * n;
  const double nameWidth = QFontMetricsF(nameFont()).horizontalAdvance(name());
  const double badgeWidth = QFontMetricsF(badgeFont()).horizontalAdvance(u"SI"_s) + 2 * 0.38 * m;
  // With n = 40 the badge is 31.2 high, padded by about 11.9 on each side and set 12.8 after the
  // name.
  return {nameWidth + 0.32 * n + badgeWidth, std::max(n, m)};
}

QSizeF KesuLockup::naturalSize() const {
  QSizeF row = naturalRow();
  if (!languages) return row;
  const double lineWidth = QFontMetricsF(languagesFont()).horizontalAdvance(languagesLine());
  // The language line adds 0.3n of gap and 0.525n of height: n = 40 gives 40 + 12 + 21 = 73.
  return {std::max(row.width(), lineWidth), row.height() + 0.3 * n + 1.25 * 0.42 * n};
}

double KesuLockup::scaleFor(double width) const {
  const double natural = naturalSize().width();
  if (natural <= 0 || width >= natural) return 1;
  // A natural width of 300 in 150 gives 0.5; the floor keeps the scale above zero at width 0.
  return std::max(0.05, width / natural);
}

double KesuLockup::scale() const { return scaleFor(width()); }

QSize KesuLockup::sizeHint() const {
  const QSizeF s = naturalSize();
  return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

int KesuLockup::heightForWidth(int width) const { return int(std::ceil(naturalSize().height() * scaleFor(width))); }

void KesuLockup::changeEvent(QEvent *event) {
  // A new font changes the text widths, so the layout must ask for the size again.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) updateGeometry();
  QWidget::changeEvent(event);
}

void KesuLockup::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QSizeF natural = naturalSize();
  const double k = scale();
  const QColor colour = palette().color(QPalette::WindowText);
  const double drawnWidth = natural.width() * k;
  const double left = centred ? (width() - drawnWidth) / 2 : 0;
  // Without the language line the row sits at the centre left of its box.
  const double top = languages ? 0 : std::max(0.0, (height() - natural.height() * k) / 2);
  // Moved before scaling, because left and top are in widget pixels; everything after is in
  // natural units.
  p.translate(left, top);
  p.scale(k, k);

  const QSizeF row = naturalRow();
  const double rowLeft = centred ? (natural.width() - row.width()) / 2 : 0;
  const double m = 0.78 * n;
  const QFont nf = nameFont();
  const QFontMetricsF nm(nf);
  const double nameWidth = nm.horizontalAdvance(name());
  p.setFont(nf);
  p.setPen(colour);
  p.drawText(QRectF(rowLeft, 0, nameWidth + 2, row.height()), Qt::AlignLeft | Qt::AlignVCenter, name());
  const double badgeWidth = QFontMetricsF(badgeFont()).horizontalAdvance(u"SI"_s) + 2 * 0.38 * m;
  const QRectF badge(rowLeft + nameWidth + 0.32 * n, (row.height() - m) / 2, badgeWidth, m);
  p.setPen(Qt::NoPen);
  p.setBrush(lockupIndigo);
  p.drawRoundedRect(badge, 0.3 * m, 0.3 * m);
  p.setFont(badgeFont());
  p.setPen(Qt::white);
  p.drawText(badge, Qt::AlignCenter, u"SI"_s);
  if (!languages) return;
  QColor faded = colour;
  // Multiplies the text colour's own alpha, so 0.5 becomes 0.41.
  faded.setAlphaF(float(colour.alphaF() * 0.82));
  p.setFont(languagesFont());
  p.setPen(faded);
  const QRectF line(0, row.height() + 0.3 * n, natural.width(), 1.25 * 0.42 * n);
  p.drawText(line, (centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter, languagesLine());
}
