/*
 * Each rail action stacks a glyph, a spinning ring and a fraction ring, and shows one of them at a
 * time according to its busy flag and its optional progress. The setters only store their value
 * and call refresh, so the indicator, the label, the accessible name and the cursor change
 * together. The action and the buy button accept the mouse press themselves, which makes Qt send
 * them the matching release, and their callback runs on a left release inside the widget. The disc
 * and the pill are drawn by hand.
 */
#include "app/flows/pager/flow_side_rail.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/common/text/format_kobo.h"
#include "kit/ui/icons.h"
#include "kit/ui/progress_ring.h"

using namespace Qt::StringLiterals;

namespace {

const QColor railBlue(0xFF006D9C);

// A ring that stands at a known fraction.
class SideFractionRing : public QWidget {
 public:
  explicit SideFractionRing(QWidget *parent) : QWidget(parent) {
    setFixedSize(26, 26);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void setValue(double v) {
    // A fraction outside 0 to 1 is held at the nearer end, so the arc covers at most one full
    // turn.
    value = std::clamp(v, 0.0, 1.0);
    update();
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the pen, which is 3 wide and straddles the outline; without it the
    // ring would be cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    p.setPen(QPen(QColor(255, 255, 255, 60), 3));
    p.drawEllipse(box);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. The start of
    // 90 * 16 is therefore the top, and the negative span runs clockwise: 0.25 gives -1440, the
    // first quarter turn.
    p.drawArc(box, 90 * 16, -int(std::lround(value * 360 * 16)));
  }

 private:
  double value = 0;
};

}  // namespace

SideActionScrim::SideActionScrim(QWidget *child, QWidget *parent) : QWidget(parent), content(child) {
  // The extra 8 leaves 4 on each side of the disc. The shadow uses all of it at the bottom, as it
  // is moved down by 2 and grown by 2.
  setFixedSize(diameter + 8, diameter + 8);
  content->setParent(this);
}

void SideActionScrim::resizeEvent(QResizeEvent *) {
  // The child is placed only when the disc is resized, and the disc has a fixed size. A child must
  // therefore have its final size beforehand, as the 28 by 28 holder does, or it would stay off
  // centre.
  content->move((width() - content->width()) / 2, (height() - content->height()) / 2);
}

void SideActionScrim::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF disc((width() - diameter) / 2.0, (height() - diameter) / 2.0, diameter, diameter);
  // A soft shadow under the disc.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 50));
  p.drawEllipse(disc.translated(0, 2).adjusted(-2, -2, 2, 2));
  QRadialGradient fill(disc.center(), disc.width() / 2);
  fill.setColorAt(0, QColor(railBlue.red(), railBlue.green(), railBlue.blue(), 70));
  fill.setColorAt(1, QColor(0, 0, 0, 140));
  p.setBrush(fill);
  p.setPen(QPen(QColor(255, 255, 255, 40), 1));
  p.drawEllipse(disc);
}

SideAction::SideAction(const QString &icon, const QString &label, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), iconName(icon), text(label), tap(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
  auto *holder = new QWidget;
  holder->setFixedSize(28, 28);
  // The holder, the disc and the caption let the mouse through, so presses and releases land on
  // the action, which is where they are handled.
  holder->setAttribute(Qt::WA_TransparentForMouseEvents);
  glyph = new QLabel(holder);
  glyph->setFixedSize(28, 28);
  glyph->setAlignment(Qt::AlignCenter);
  spinner = new kit::ProgressRing(holder);
  spinner->setDiameter(24);
  spinner->setStrokeWidth(3);
  spinner->setColor(QColor(Qt::white));
  // Both rings are centred by hand in the holder of 28: this one is 24 wide and starts at 2, the
  // fraction ring is 26 wide and starts at 1.
  spinner->move(2, 2);
  ring = new SideFractionRing(holder);
  ring->move(1, 1);
  scrim = new SideActionScrim(holder, this);
  scrim->setAttribute(Qt::WA_TransparentForMouseEvents);
  caption = new QLabel(this);
  caption->setObjectName(u"sideActionLabel"_s);
  caption->setAlignment(Qt::AlignHCenter);
  // The label comes from the caller. As plain text, angle brackets in it are shown as written and
  // not read as markup.
  caption->setTextFormat(Qt::PlainText);
  caption->setStyleSheet(u"QLabel { color: white; font-size: 12px; font-weight: 600; }"_s);
  caption->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto *shadow = new QGraphicsDropShadowEffect(caption);
  shadow->setBlurRadius(6);
  shadow->setOffset(0, 1);
  shadow->setColor(QColor(0, 0, 0, 180));
  caption->setGraphicsEffect(shadow);
  auto *box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(2);
  box->addWidget(scrim, 0, Qt::AlignHCenter);
  box->addWidget(caption, 0, Qt::AlignHCenter);
  refresh();
}

void SideAction::setIcon(const QString &icon) {
  iconName = icon;
  refresh();
}

void SideAction::setLabel(const QString &label) {
  text = label;
  refresh();
}

void SideAction::setBusy(bool on, std::optional<double> fraction) {
  busy = on;
  // A fraction passed with busy off is dropped, so progress holds a value only while the action is
  // busy.
  progress = on ? fraction : std::nullopt;
  refresh();
}

QString SideAction::labelText() const { return caption->text(); }

// For example 0.125 becomes 12.5 and reads 13%.
QString SideAction::percent(double fraction) {
  // std::lround rounds halves away from zero.
  return QString::number(std::lround(fraction * 100)) + u'%';
}

// Derives all that is visible from the stored fields. Idle shows the glyph and the label, busy
// without a fraction shows the spinner and still the label, and busy at 0.25 shows the ring a
// quarter full with 25% in place of the label.
void SideAction::refresh() {
  glyph->setPixmap(kit::Icons::pixmap(iconName, Qt::white, 26));
  glyph->setVisible(!busy);
  spinner->setVisible(busy && !progress);
  ring->setVisible(busy && progress.has_value());
  // The header knows the ring only as a QWidget, because its class is local to this source file.
  // The cast holds as long as the constructor puts a SideFractionRing there.
  if (progress) static_cast<SideFractionRing *>(ring)->setValue(*progress);
  caption->setText(busy && progress ? percent(*progress) : text);
  setAccessibleName(caption->text());
  setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

// A press left unaccepted would go on to the parent, which would then receive the release in place
// of this action.
void SideAction::mousePressEvent(QMouseEvent *event) { event->accept(); }

void SideAction::mouseReleaseEvent(QMouseEvent *event) {
  // Dragging off the action before letting go cancels the tap, as on an ordinary button.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  event->accept();
  if (!busy && tap) tap();
}

BuyNowButton::BuyNowButton(qint64 priceKobo, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), price(priceKobo), tap(std::move(onTap)) {
  setObjectName(u"flowBuyNow"_s);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(u"Buy for "_s + formatKobo(price));
  // The size is measured once, with the font in force at construction. Nothing changes the price
  // afterwards, so the text keeps fitting.
  setFixedSize(sizeHint());
}

QString BuyNowButton::text() const { return u"Buy "_s + formatKobo(price); }

QSize BuyNowButton::sizeHint() const {
  QFont f = font();
  f.setWeight(QFont::Bold);
  // A text 80 wide gives 128: 12 of padding, the icon of 18, a gap of 6, the text and 12 again.
  // paintEvent starts the text at 36 and uses the same bold font, so the two must be changed
  // together.
  return {QFontMetrics(f).horizontalAdvance(text()) + 18 + 24 + 6, 36};
}

void BuyNowButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient fill(0, 0, width(), height());
  fill.setColorAt(0, QColor(0xFF00A6D6));
  fill.setColorAt(1, railBlue);
  QPainterPath pill;
  pill.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  p.fillPath(pill, fill);
  p.drawPixmap(12, (height() - 18) / 2, kit::Icons::pixmap(u"shopping_bag"_s, Qt::white, 18));
  QFont f = font();
  f.setWeight(QFont::Bold);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(36, 0, width() - 42, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

void BuyNowButton::mousePressEvent(QMouseEvent *event) { event->accept(); }

void BuyNowButton::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  event->accept();
  if (tap) tap();
}
