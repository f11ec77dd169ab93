/*
 * Builds the card of a shared location as positioned items, texts and tap areas, paints its
 * invented map, and drives the refresh of live cards. card() stacks its parts downward from the
 * thumbnail, and the map item carries a seed and a pulse flag, the inputs that paintMap() draws
 * from. The map depends on the coordinates through the seed, so a repaint gives the same picture.
 * The ticker runs on bookings: painted() must be called at each paint of a live card, or its
 * timers run dry and stop.
 */
#include "app/chat/bubbles/location_message_card.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QTextLayout>

#include <cmath>

#include "kit/clock.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

QFont locationCardFont(int pixels, int weight = 400) {
  QFont f = kit::theme().font(kit::theme().text.bodyMedium);
  f.setPixelSize(pixels);
  f.setWeight(QFont::Weight(weight));
  return f;
}

qreal locationTextHeight(const QString &text, const QFont &font, qreal width, int lines) {
  const QFontMetricsF metrics(font);
  // A single line takes the font's height whatever the text or width, so long text does not make
  // the row taller.
  if (lines <= 1) return std::ceil(metrics.height());
  QTextLayout layout(text, font);
  layout.beginLayout();
  qreal h = 0;
  int count = 0;
  // Lays out at most the allowed number of lines and adds their heights; text beyond that adds
  // nothing. Shorter text takes only the lines it needs.
  for (QTextLine l = layout.createLine(); l.isValid() && count < lines; l = layout.createLine(), ++count) {
    l.setLineWidth(width);
    h += l.height();
  }
  layout.endLayout();
  return std::ceil(h);
}

BubbleCardItem locationItem(BubbleCardItem::Kind kind, const QRectF &rect, const QColor &colour) {
  BubbleCardItem item;
  item.kind = kind;
  item.rect = rect;
  item.colour = colour;
  return item;
}

BubbleCardItem locationText(const QString &text, const QFont &font, const QColor &colour, qreal y, qreal left,
                            qreal width, int lines) {
  BubbleCardItem item = locationItem(BubbleCardItem::Kind::text, QRectF(left, y, width, 0), colour);
  item.text = text;
  item.font = font;
  item.lines = lines;
  // The rectangle starts with no height and gets the measured one here; card() uses it to place
  // the next line.
  item.rect.setHeight(locationTextHeight(text, font, width, lines));
  return item;
}

QColor withOpacity(QColor c, qreal alpha) {
  c.setAlphaF(alpha);
  return c;
}

}  // namespace

QString LocationMessageCard::liveStatusText(const SharedLocation &l) {
  const QDateTime now = kit::Clock::now();
  // This check comes first because the end time is dereferenced below, which is done only for a
  // share that is still active.
  if (!l.isLiveActive(now)) return l.stopped() ? u"Sharing stopped"_s : u"Live location ended"_s;
  const QString until = QLocale(QLocale::English, QLocale::UnitedStates).toString(l.liveUntil()->toLocalTime().time(), QLocale::ShortFormat);
  const qint64 seconds = l.updatedAt().secsTo(now);
  QString age;
  // Whole units are cut, not rounded: 150 seconds reads "2 min ago" and 7300 seconds "2 h ago". An
  // update time slightly ahead of this clock gives a negative number and reads "just now".
  if (seconds < 60) age = u"updated just now"_s;
  else if (seconds < 3600) age = u"updated %1 min ago"_s.arg(seconds / 60);
  else age = u"updated %1 h ago"_s.arg(seconds / 3600);
  return u"Live until "_s + until + u" · "_s + age;
}

// A live share shows only its name or nothing, never coordinates. Otherwise the address wins, then
// the name for a current position, and the coordinates are the last resort.
QString LocationMessageCard::subtitle(const SharedLocation &l) {
  if (l.isLive()) return l.name().isEmpty() ? QString() : u"Near "_s + l.name();
  if (!l.address().isEmpty()) return l.address();
  if (l.kind() == SharedLocation::Kind::current && !l.name().isEmpty()) return u"Near "_s + l.name();
  return l.coordinatesLabel();
}

QString LocationMessageCard::accessibleLabel(const SharedLocation &l) {
  const QString sub = subtitle(l);
  return l.title() + u". "_s + (sub.isEmpty() ? QString() : sub + u". "_s) + u"Opens the map."_s;
}

// Latitude 6.5 and longitude 3.4 give 6500 + 3400 = 9900. Rounding to thousandths of a degree lets
// tiny coordinate differences share a map.
int LocationMessageCard::mapSeed(const SharedLocation &l) { return int(std::lround(l.lat() * 1000 + l.lng() * 1000)); }

BubbleCard LocationMessageCard::card(const SharedLocation &l, const QColor &titleColour, const QColor &subtitleColour,
                                     bool canStop, qreal width) {
  BubbleCard card;
  card.kind = BubbleCard::Kind::location;
  card.fullWidth = true;
  const bool active = l.isLiveActive();
  // The thumbnail: the painted map, and the pin with a soft white glow, 18 pixels of room below it.
  BubbleCardItem map = locationItem(BubbleCardItem::Kind::map, QRectF(0, 0, width, thumbnailHeight), QColor());
  map.seed = mapSeed(l);
  map.pulse = active;
  map.radius = 12;
  map.stretch = true;
  card.items << map;
  const qreal pinSize = active ? 30 : 40;
  // The centre lies at (128 - 18) / 2 = 55, so a 40-pixel pin spans 35 to 75. The glow is 1.1
  // times the pin, and its radius of half that width makes it a circle.
  const QPointF pinCentre(width / 2, (thumbnailHeight - 18) / 2);
  BubbleCardItem glow = locationItem(BubbleCardItem::Kind::box,
                                     QRectF(pinCentre - QPointF(pinSize * 0.55, pinSize * 0.55), QSizeF(pinSize * 1.1, pinSize * 1.1)),
                                     withOpacity(Qt::white, 0.55));
  glow.radius = pinSize * 0.55;
  card.items << glow;
  BubbleCardItem pin = locationItem(BubbleCardItem::Kind::icon,
                                    QRectF(pinCentre - QPointF(pinSize / 2, pinSize / 2), QSizeF(pinSize, pinSize)),
                                    active ? liveGreen : brandBlue);
  pin.text = active ? u"my_location"_s : u"place"_s;
  card.items << pin;

  // From here y is the top of the next free row; each part that is present moves it on, so absent
  // parts leave no gap.
  qreal y = thumbnailHeight + 8;
  qreal left = 0;
  const QFont titleFont = locationCardFont(15, 700);
  const qreal titleHeight = std::ceil(QFontMetricsF(titleFont).height());
  if (l.isLive()) {
    BubbleCardItem dot = locationItem(BubbleCardItem::Kind::box, QRectF(0, y + (titleHeight - 9) / 2, 9, 9),
                                      active ? liveGreen : QColor(0xFF9E9E9E));
    dot.radius = 4.5;
    card.items << dot;
    // The title moves past the 9-pixel dot and a 6-pixel gap, and its width shrinks by the same
    // 15.
    left = 15;
  }
  card.items << locationText(l.title(), titleFont, titleColour, y, left, width - left, 1);
  card.texts << l.title();
  y += titleHeight + 2;
  const QString sub = subtitle(l);
  if (!sub.isEmpty()) {
    BubbleCardItem line = locationText(sub, locationCardFont(12), subtitleColour, y, 0, width, 2);
    card.items << line;
    card.texts << sub;
    y += line.rect.height() + 2;
  }
  if (l.isLive()) {
    const QString status = liveStatusText(l);
    BubbleCardItem line = locationText(status, locationCardFont(12, 600), active ? liveGreen : subtitleColour, y, 0, width, 1);
    card.items << line;
    card.texts << status;
    y += line.rect.height() + 2;
  }
  if (canStop && active) {
    y += 4;
    const QFont stopFont = locationCardFont(13, 600);
    const qreal textW = std::ceil(QFontMetricsF(stopFont).horizontalAdvance(u"Stop sharing"_s));
    BubbleCardItem icon = locationItem(BubbleCardItem::Kind::icon, QRectF(4, y + 5, 18, 18), stopRed);
    icon.text = u"stop_circle"_s;
    card.items << icon;
    BubbleCardItem label = locationText(u"Stop sharing"_s, stopFont, stopRed, y + 4, 26, textW + 2, 1);
    card.items << label;
    card.texts << u"Stop sharing"_s;
    // Entered before the card-wide area, which covers the same spot. The width of textW + 34 spans
    // the icon, the label from 26 on and some room to the right.
    card.taps << BubbleCardTap{QRectF(0, y, textW + 34, 28), MessageBubbleHit::Kind::locationStop, QString(), false};
    y += 28;
  }
  // The rest of the card opens the view.
  card.taps << BubbleCardTap{QRectF(0, 0, width, y), MessageBubbleHit::Kind::location, QString(), true};
  card.rect = QRectF(0, 0, width, y);
  return card;
}

double LocationMessageCard::pulseValue() {
  const qint64 ms = kit::Clock::now().toMSecsSinceEpoch();
  // The phase comes from the clock alone, so all cards pulse together and no state is kept. At 450
  // ms into a cycle it is 0.25. Adding 1800 before the second remainder keeps times before the
  // epoch from giving a negative phase.
  return double(((ms % 1800) + 1800) % 1800) / 1800.0;
}

void LocationMessageCard::paintMap(QPainter &p, const QRectF &box, bool dark, int seed, std::optional<double> pulse,
                                   qreal radius) {
  p.save();
  if (radius > 0) {
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    p.setClipPath(clip, Qt::IntersectClip);
  }
  p.translate(box.topLeft());
  const qreal W = box.width();
  const qreal H = box.height();
  p.fillRect(QRectF(0, 0, W, H), dark ? QColor(0xFF0D2A44) : QColor(0xFFE3F2F9));
  // The seed fixes the whole sequence of draws, so the order of the r() calls is part of the
  // picture: adding, dropping or moving one changes everything painted after it.
  QRandomGenerator random{quint32(seed)};
  const auto r = [&random] { return random.generateDouble(); };
  p.setPen(Qt::NoPen);
  p.setBrush(dark ? QColor(0xFF123857) : QColor(0xFFD2EAF5));
  for (int i = 0; i < 9; ++i) {
    // Separate statements fix the order of the draws; as arguments of one call their order would
    // be unspecified.
    const qreal w = 30 + r() * 50;
    const qreal h = 18 + r() * 30;
    const qreal left = r() * W;
    const qreal top = r() * H;
    p.drawRoundedRect(QRectF(left, top, w, h), 4, 4);
  }
  const QColor road = withOpacity(Qt::white, dark ? 0.10 : 0.95);
  // The slope lies between -0.175 and 0.175. At 0.1 and a width of 240 the first set of roads ends
  // 24 pixels lower, while the crossing set shifts left by a tenth of the height, which keeps the
  // two about at right angles.
  const qreal s = (r() - 0.5) * 0.35;
  p.setPen(QPen(road, 5, Qt::SolidLine, Qt::RoundCap));
  for (int i = 0; i < 3; ++i) {
    const qreal y = (0.2 + 0.3 * i) * H + r() * 10;
    p.drawLine(QPointF(-10, y), QPointF(W + 10, y + W * s));
  }
  p.setPen(QPen(road, 3.5, Qt::SolidLine, Qt::RoundCap));
  for (int i = 0; i < 4; ++i) {
    const qreal x = (0.12 + 0.27 * i) * W + r() * 12;
    p.drawLine(QPointF(x, -10), QPointF(x - s * H, H + 10));
  }
  const qreal r1 = r();
  const qreal r2 = r();
  const qreal r3 = r();
  QPainterPath river(QPointF(-10, (0.7 + 0.2 * r1) * H));
  river.cubicTo(QPointF(0.3 * W, (0.4 + 0.3 * r2) * H), QPointF(0.6 * W, 1.05 * H), QPointF(W + 10, (0.55 + 0.2 * r3) * H));
  p.setPen(QPen(withOpacity(QColor(0xFF00A6D6), dark ? 0.35 : 0.40), 14, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawPath(river);
  if (pulse) {
    const double v = *pulse;
    p.setPen(Qt::NoPen);
    // The ring grows and fades together: at 0.5 its radius is 27 and its opacity 0.15, and at the
    // end of the cycle it has vanished, which hides the jump back to the start.
    p.setBrush(withOpacity(liveGreen, 0.3 * (1 - v)));
    p.drawEllipse(QPointF(W / 2, H / 2 - 3), 10 + 34 * v, 10 + 34 * v);
  }
  p.restore();
}

// ---------------------------------------------------------------------------------------------------

LocationCardTicker::LocationCardTicker(QObject *parent)
    : QObject(parent), frames(new kit::Timer(this)), refresh(new kit::Timer(this)) {
  // A tick with no bookings means no live card was painted since the last one, so the timer stops
  // until painted() starts it again.
  connect(frames, &kit::Timer::timeout, this, [this] {
    if (sinceFrame.isEmpty()) {
      frames->stop();
      return;
    }
    // The set is emptied before the signals go out, so a card painted in response is booked for
    // the next tick and does not alter the set being walked.
    const QSet<QString> ids = std::exchange(sinceFrame, {});
    for (const QString &id : ids) emit repaintNeeded(id);
  });
  connect(refresh, &kit::Timer::timeout, this, [this] {
    if (sinceRefresh.isEmpty()) {
      refresh->stop();
      return;
    }
    const QSet<QString> ids = std::exchange(sinceRefresh, {});
    for (const QString &id : ids) emit rowChanged(id);
  });
}

// Closes the loop: a frame tick asks for a repaint, and that paint books the card again. A card
// that scrolls away is not painted, so it drops out without being unregistered.
void LocationCardTicker::painted(const QString &messageId) {
  sinceFrame.insert(messageId);
  sinceRefresh.insert(messageId);
  if (!frames->isActive()) frames->start(50ms, true);
  if (!refresh->isActive()) refresh->start(30s, true);
}

// Follows the slow timer, so it can remain true for a while after the last paint: one tick empties
// the set and the next one stops the timer.
bool LocationCardTicker::ticking() const { return refresh->isActive(); }
