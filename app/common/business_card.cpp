/*
 * Draws cards, tiles and a main button in a shared green look, and offers builder functions for
 * fields, texts, scrolling columns and ring buttons. Card and tile follow one recipe: a glow, then
 * a gradient surface with a thin edge over it, inside a margin kept for the glow. Only the card
 * caches its picture as a pixmap; tile and button paint afresh each time. The tile tracks press
 * and release itself, while the button relies on QAbstractButton and brings its state up to date
 * through refresh().
 */
#include "app/common/business_card.h"

#include <QLabel>

#include <QAction>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPushButton>
#include <QRadialGradient>
#include <QScrollArea>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/theme/business_colors.h"
#include "app/theme/color_mix.h"
#include "kit/ui/icons.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

const QColor businessGreenDeep(0xFF04443D);
constexpr int businessGlowRoom = 8;  // room around a card or tile for its glow

// A soft glow under a rounded box: a few widening rings, fainter outwards, a little lower than the box.
void paintBusinessGlow(QPainter &p, const QRectF &box, qreal radius, const QColor &glow, int spread) {
  p.setPen(Qt::NoPen);
  // Goes from the outermost ring inwards, and the rings overlap, so the glow thickens towards the
  // box. With a spread of 8 the outermost ring has one ninth of the glow's alpha divided by 2.5,
  // the innermost eight ninths of it.
  for (int i = spread; i >= 1; --i) {
    QColor c = glow;
    c.setAlphaF(glow.alphaF() * (1.0 - qreal(i) / (spread + 1)) / 2.5);
    p.setBrush(c);
    p.drawRoundedRect(box.adjusted(-i, -i + 2, i, i + 2), radius + i, radius + i);
  }
}

void paintBusinessSurface(QPainter &p, const QRectF &box, qreal radius, const BusinessSurface &s, bool diagonal) {
  QLinearGradient fill(box.topLeft(), diagonal ? box.bottomRight() : box.bottomLeft());
  fill.setColorAt(0, s.top);
  fill.setColorAt(1, s.bottom);
  p.setBrush(fill);
  p.setPen(QPen(s.edge, 1));
  p.drawRoundedRect(box, radius, radius);
}

}  // namespace

// A hero is green in both themes and only its edge follows light or dark. BusinessTile starts from
// the plain variant, so a change to those colours shows there too.
BusinessSurface BusinessCard::surfaceOf(const kit::ThemeData &theme, bool hero) {
  const bool dark = theme.isDark();
  if (hero) return {BusinessColors::green, businessGreenDeep, dark ? BusinessColors::edgeDark : BusinessColors::edgeLight,
                    BusinessColors::glowStrong};
  if (dark) return {QColor(0xFF14201D), QColor(0xFF0C1412), BusinessColors::edgeDark, BusinessColors::glowSoft};
  return {QColor(Qt::white), QColor(0xFFF3F7F5), BusinessColors::edgeLight, BusinessColors::glowSoft};
}

BusinessCard::BusinessCard(QWidget *child, int padding, bool isHero, QWidget *parent) : QWidget(parent), hero(isHero) {
  setObjectName(u"BusinessCard"_s);
  auto *inside = new QVBoxLayout(this);
  // Padding counts from the drawn edge, not the widget's: 16 becomes a margin of 24.
  const int m = padding + businessGlowRoom;
  inside->setContentsMargins(m, m, m, m);
  if (child) inside->addWidget(child);
  kit::followTheme(this, u"businessCard"_s, [this](const kit::ThemeData &) { update(); });
}

void BusinessCard::paintEvent(QPaintEvent *) {
  // The card's look follows only its size and the theme, and filling its glow's dozen rounded shapes
  // costs the same for a repaint of a few pixels (something turning over the card) as for the whole:
  // drawn once per look into a picture that every repaint copies from.
  const BusinessSurface s = surfaceOf(kit::theme(), hero);
  const qreal dpr = devicePixelRatioF();
  // Cards of equal size, pixel ratio and colours share one picture. `hero` is in the key because
  // it also changes the gradient's direction, the glow's spread and the sheen. Whatever else comes
  // to affect the drawing has to go in as well, or a stale picture would be shown.
  const QString key = u"BusinessCard:%1x%2@%3:%4:%5:%6:%7:%8"_s.arg(width())
                          .arg(height())
                          .arg(dpr)
                          .arg(s.top.rgba())
                          .arg(s.bottom.rgba())
                          .arg(s.edge.rgba())
                          .arg(s.glow.rgba())
                          .arg(hero);
  QPixmap look;
  if (!QPixmapCache::find(key, &look)) {
    // Sized in device pixels: a card of 300 by 100 at a ratio of 2 gets 600 by 200. The ratio set
    // next lets the code below draw in widget coordinates.
    look = QPixmap((QSizeF(size()) * dpr).toSize());
    look.setDevicePixelRatio(dpr);
    look.fill(Qt::transparent);
    QPainter p(&look);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(businessGlowRoom, businessGlowRoom, -businessGlowRoom, -businessGlowRoom);
    paintBusinessGlow(p, box, radius, s.glow, hero ? businessGlowRoom : businessGlowRoom / 2);
    // The tight dark shadow right under the edge.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 30));
    p.drawRoundedRect(box.translated(0, 1.5), radius, radius);
    paintBusinessSurface(p, box, radius, s, hero);
    if (hero) {
      // A white sheen from the top-left corner, fading out over the card.
      QPainterPath clip;
      // The sheen is filled as a plain rectangle, so without the clip it would show outside the
      // rounded corners.
      clip.addRoundedRect(box, radius, radius);
      p.setClipPath(clip);
      // The radius is the longer side, so on a wide card the white runs out just at the top-right
      // corner.
      QRadialGradient sheen(box.topLeft(), std::max(box.width(), box.height()));
      sheen.setColorAt(0, colorWithAlpha(Qt::white, 0.18));
      sheen.setColorAt(1, colorWithAlpha(Qt::white, 0.0));
      p.setPen(Qt::NoPen);
      p.setBrush(sheen);
      p.drawRect(box);
    }
    p.end();
    QPixmapCache::insert(key, look);
  }
  QPainter(this).drawPixmap(0, 0, look);
}

BusinessTile::BusinessTile(QWidget *child, std::function<void()> onTap, int width, int padding, QWidget *parent)
    : QWidget(parent), tap(std::move(onTap)) {
  setObjectName(u"BusinessTile"_s);
  // `width` is the drawn box; half the glow room, 4 a side, comes on top, so 160 makes a widget of
  // 168.
  setFixedWidth(width + 2 * businessGlowRoom / 2);
  auto *inside = new QVBoxLayout(this);
  const int m = padding + businessGlowRoom / 2;
  inside->setContentsMargins(m, m, m, m);
  if (child) inside->addWidget(child);
  if (tap) setCursor(Qt::PointingHandCursor);
  kit::followTheme(this, u"businessTile"_s, [this](const kit::ThemeData &) { update(); });
}

void BusinessTile::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int room = businessGlowRoom / 2;
  const QRectF box = QRectF(rect()).adjusted(room, room, -room, -room);
  BusinessSurface s = BusinessCard::surfaceOf(kit::theme(), false);
  s.edge = colorWithAlpha(s.edge, s.edge.alphaF() * 0.6);  // fainter than a card's
  paintBusinessGlow(p, box, radius, colorWithAlpha(BusinessColors::green, 0.08), room);
  paintBusinessSurface(p, box, radius, s, false);
  if (pressed) {
    p.setPen(Qt::NoPen);
    p.setBrush(colorWithAlpha(BusinessColors::green, 0.12));
    p.drawRoundedRect(box, radius, radius);
  }
}

void BusinessTile::mousePressEvent(QMouseEvent *event) {
  // A press the tile has no use for goes to QWidget, which ignores it, so that a parent can have
  // it. An accepted press makes Qt send the release here too.
  if (!tap || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed = true;
  update();
}

void BusinessTile::mouseReleaseEvent(QMouseEvent *event) {
  if (!tap || !pressed) return QWidget::mouseReleaseEvent(event);
  pressed = false;
  update();
  // Releasing outside cancels the tap. The action runs last, when the pressed state is already
  // cleared, and nothing of the tile is touched after it.
  if (rect().contains(event->position().toPoint())) tap();
}

BusinessPrimaryButton::BusinessPrimaryButton(QString label, QString icon, std::function<void()> onPressed, bool isBusy,
                                             QWidget *parent)
    : QAbstractButton(parent), iconKey(std::move(icon)), action(std::move(onPressed)), busy(isBusy),
      spinner(new kit::ProgressRing(this)) {
  setObjectName(u"BusinessPrimaryButton"_s);
  setText(label);
  setCursor(Qt::PointingHandCursor);
  spinner->setDiameter(16);
  spinner->setStrokeWidth(2);
  spinner->setColor(kit::ThemeColor(Qt::white));
  // Connected once; `action` is read at click time, so setOnPressed() only has to swap it.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (isActive()) action();
  });
  refresh();
}

void BusinessPrimaryButton::setBusy(bool b) {
  busy = b;
  refresh();
}

void BusinessPrimaryButton::setOnPressed(std::function<void()> onPressed) {
  action = std::move(onPressed);
  refresh();
}

// Brings the enabled state and the spinner in line with the members; whatever changes `busy` or
// `action` must call it.
void BusinessPrimaryButton::refresh() {
  setEnabled(isActive());
  spinner->setVisible(busy);
  update();
}

QSize BusinessPrimaryButton::sizeHint() const {
  QFont f = font();
  f.setBold(true);
  // 18 for the mark, 8 for the gap and 40 to spare, so a label 100 wide asks for 166. It is
  // measured in bold because paintEvent() draws it in bold.
  return {QFontMetrics(f).horizontalAdvance(text()) + 18 + 8 + 40, 48};
}

void BusinessPrimaryButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(drawnOpacity());
  const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
  if (isActive()) paintBusinessGlow(p, box, 16, BusinessColors::glowStrong, 3);
  QLinearGradient fill(box.topLeft(), box.bottomRight());
  fill.setColorAt(0, BusinessColors::green);
  fill.setColorAt(1, businessGreenDeep);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(box, 16, 16);
  if (isDown() && isActive()) {
    p.setBrush(colorWithAlpha(Qt::white, 0.12));
    p.drawRoundedRect(box, 16, 16);
  }
  QFont f = font();
  f.setBold(true);
  p.setFont(f);
  const int mark = 18, gap = 8;
  const int textWidth = QFontMetrics(f).horizontalAdvance(text());
  // Centres mark, gap and label as one group. The mark's place is counted even when nothing fills
  // it, so the label does not move when the spinner comes or goes.
  const int left = int(box.center().x()) - (mark + gap + textWidth) / 2;
  const QRect markAt(left, int(box.center().y()) - mark / 2, mark, mark);
  if (busy) {
    // The spinner is 16 wide in a mark of 18, hence the offset of 1. It is placed while painting
    // because its position depends on the label's width and the button's size.
    spinner->move(markAt.topLeft() + QPoint(1, 1));
  } else if (!iconKey.isEmpty()) {
    p.drawPixmap(markAt, kit::Icons::icon(iconKey, Qt::white, mark).pixmap(mark, mark));
  }
  p.setPen(Qt::white);
  p.drawText(QRect(left + mark + gap, int(box.top()), textWidth + 2, int(box.height())), Qt::AlignVCenter | Qt::AlignLeft,
             text());
}

void businessFieldDecoration(QLineEdit *field, const QString &hint, QAction *trailing) {
  field->setPlaceholderText(hint);
  field->addAction(kit::Icons::icon(u"search"_s, kit::theme().colors.onSurfaceVariant, 18), QLineEdit::LeadingPosition);
  if (trailing) field->addAction(trailing, QLineEdit::TrailingPosition);
  kit::setThemedStyleSheet(field, [](const kit::ThemeData &t) {
    // HexArgb below keeps the alpha of this fill; the plain name() leaves it out, and the 5 % tint
    // would turn solid.
    const QColor fill = t.isDark() ? colorWithAlpha(Qt::white, 0.05) : colorWithAlpha(BusinessColors::green, 0.05);
    return u"QLineEdit { background: %1; border: none; border-radius: 16px; padding: 8px 10px; }"
           u" QLineEdit:focus { border: 1.5px solid %2; }"_s
        .arg(fill.name(QColor::HexArgb), BusinessColors::green.name());
  });
}

QLabel *businessText(const QString &text, int px, bool bold, QWidget *parent, const QString &objectName) {
  auto *label = new QLabel(text, parent);
  if (!objectName.isEmpty()) label->setObjectName(objectName);
  // Shows markup in the text as typed instead of rendering it.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  QFont f = label->font();
  f.setPixelSize(px);
  f.setBold(bold);
  label->setFont(f);
  return label;
}

// Content goes into the returned `column`, and `scroll` is the widget to place. The holder grows
// with the view up to 640, after which the outer stretches keep it centred.
BusinessColumn businessScrollColumn(QWidget *parent, int spacing) {
  auto *scroll = new QScrollArea(parent);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *body = new QWidget(scroll);
  auto *outer = new QHBoxLayout(body);
  auto *holder = new QWidget(body);
  holder->setMaximumWidth(640);
  auto *column = new QVBoxLayout(holder);
  column->setContentsMargins(16, 16, 16, 24);
  column->setSpacing(spacing);
  outer->addStretch(1);
  outer->addWidget(holder, 100);
  outer->addStretch(1);
  scroll->setWidget(body);
  return {scroll, holder, column};
}

// Hands the ring back through `ring`: it starts hidden, belongs to the button and is valid no
// longer than the button.
QPushButton *businessRingButton(const QString &objectName, kit::ProgressRing *&ring, QWidget *parent) {
  auto *button = new QPushButton(parent);
  button->setObjectName(objectName);
  kit::setButtonVariant(button, kit::ButtonVariant::Filled);
  button->setMinimumHeight(48);
  auto *inside = new QHBoxLayout(button);
  inside->setContentsMargins(0, 0, 0, 0);
  ring = new kit::ProgressRing(button);
  ring->setDiameter(18);
  ring->setColor(kit::ThemeColor(QColor(Qt::white)));
  ring->hide();
  inside->addWidget(ring, 0, Qt::AlignCenter);
  return button;
}
