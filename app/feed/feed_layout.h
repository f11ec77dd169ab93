#pragma once
// The layout and colour rules every feed view shares: when a window counts as wide, how a feed list is
// padded, the feed's own colours for the theme in force, and the frame around every card of the feed.

#include <QColor>
#include <QMargins>
#include <QPainterPath>
#include <QWidget>

#include <functional>

#include "kit/ui/theme_color.h"

class QPainter;
class QPushButton;
class QVariantAnimation;

struct FeedTones {
  QColor text;
  QColor muted;
  QColor action;
  QColor accent;
  QColor hairline;
  QColor hover;
  bool isDark = false;

  static FeedTones of(bool dark);
  static FeedTones current();  // the theme in force
  // One of these tones under whichever theme is in force, for the themed sheets and palettes.
  static kit::ThemeColor tone(QColor FeedTones::*role) {
    return kit::ThemeColor([role](const kit::ThemeData &t) { return of(t.isDark()).*role; });
  }
};

class FeedLayout {
 public:
  FeedLayout() = delete;
  static constexpr int wideWidth = 840;
  static constexpr int railsWidth = 1180;
  static bool isWide(int windowWidth) { return windowWidth >= wideWidth; }
  static bool hasRails(int windowWidth) { return windowWidth >= railsWidth; }
  // The width of the window `widget` sits in.
  static int windowWidth(const QWidget *widget);
  static bool isWide(const QWidget *widget) { return isWide(windowWidth(widget)); }
  static bool hasRails(const QWidget *widget) { return hasRails(windowWidth(widget)); }
  static QMargins listPadding(bool home) { return {0, 8, 0, home ? 128 : 96}; }
  static QColor hairline(bool dark) { return FeedTones::of(dark).hairline; }
  static QColor ground(bool dark) { return dark ? QColor(0xFF05090C) : QColor(0xFFEAF6FB); }
  // The quiet pill of reply fields and small links: the surface, a faint accent border, `radius` corners.
  static void paintQuiet(QPainter &painter, const QRectF &box, bool dark, qreal radius = 999);
  // A round send button: the accent with a white `icon` when it can send, the hairline with a muted one
  // when it cannot; both follow a theme switch.
  static void styleSendButton(QPushButton *button, bool on, const QString &icon, int radius, int iconSize);
  // Text in one of the feed's tones, then `rest` of the style sheet; follows a theme switch.
  static void setToneColor(QWidget *widget, QColor FeedTones::*role, const QString &rest = {});
};

// The frame's look, for list rows that paint their cards.
struct FeedCardFrameLook {
  static QPainterPath shape(const QRectF &box, bool wide);
  static void paint(QPainter &painter, const QRectF &box, bool wide, bool hovered, bool dark);
};

// A framed feed card: flat with square corners on a narrow window, rounded (10) with a hairline border on
// a wide one, tinted while the pointer is over it. With a tap action the whole card is one tap target.
class FeedCardFrame : public QWidget {
  Q_OBJECT
 public:
  explicit FeedCardFrame(QWidget *child, std::function<void()> onTap = {}, QMargins padding = {},
                         QWidget *parent = nullptr);
  bool hovered() const { return hover; }
  bool tappable() const { return bool(tap); }
  QWidget *child() const { return content; }
  // The fill shown now (animated towards the hover tint over 160 ms).
  QColor fill() const;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  void setHovered(bool on);

  QWidget *content;
  std::function<void()> tap;
  bool hover = false;
  bool pressed = false;
  qreal tint = 0;  // 0: the surface, 1: the hover tint over it
  QVariantAnimation *fade = nullptr;
};
