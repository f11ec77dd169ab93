#pragma once
// The body of a location message in its bubble: a painted street-map thumbnail with a pin, the
// location's title and subtitle, and for a live location a status line and, on the sender's own
// active share, "Stop sharing". The bubble lays it out as a card and paints it with the row; the
// ticker keeps the live cards on screen current (their pulse, and their status every 30 seconds).

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QRectF>
#include <QSet>
#include <QString>

#include <optional>

#include "app/rides/shared_location.h"
#include "app/chat/bubbles/message_bubble_cards.h"

class QPainter;
namespace kit {
class Timer;
}

class LocationMessageCard {
 public:
  static constexpr qreal thumbnailHeight = 128;
  static inline const QColor liveGreen{0xFF1F9D55};
  static inline const QColor brandBlue{0xFF006D9C};
  static inline const QColor stopRed{0xFFDC2626};

  // "Live until 3:45 PM · updated 2 min ago", "Sharing stopped" or "Live location ended".
  static QString liveStatusText(const SharedLocation &location);
  static QString subtitle(const SharedLocation &location);
  // The card's spoken label: title, subtitle, "Opens the map.".
  static QString accessibleLabel(const SharedLocation &location);
  static int mapSeed(const SharedLocation &location);

  // The card `width` wide; `canStop`: the bubble offers the stop action (the viewer's own live share).
  static BubbleCard card(const SharedLocation &location, const QColor &titleColour, const QColor &subtitleColour,
                         bool canStop, qreal width);

  // The invented street map of a seed: land, blocks, roads, a river, and the live pulse when given.
  static void paintMap(QPainter &p, const QRectF &box, bool dark, int seed, std::optional<double> pulse,
                       qreal radius = 0);
  // Where the 1.8-second pulse stands now, 0 to 1.
  static double pulseValue();
};

// Keeps the painted live cards moving while they are on screen: each paint of an active card books it;
// a frame timer repaints while some card was painted since the last frame, and every 30 seconds the
// booked cards are measured again so their status line and age refresh.
class LocationCardTicker : public QObject {
  Q_OBJECT
 public:
  explicit LocationCardTicker(QObject *parent = nullptr);
  void painted(const QString &messageId);
  bool ticking() const;

 signals:
  void repaintNeeded(const QString &messageId);
  void rowChanged(const QString &messageId);

 private:
  kit::Timer *frames;
  kit::Timer *refresh;
  QSet<QString> sinceFrame;
  QSet<QString> sinceRefresh;
};
