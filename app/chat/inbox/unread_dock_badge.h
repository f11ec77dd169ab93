#pragma once
// How many messages wait unread: the count pill, and the dock's Chats icon with the user's total.

#include <QWidget>

#include <functional>

#include "kit/stream.h"
#include "kit/task.h"

class QPainter;

class UnreadPill : public QWidget {
  Q_OBJECT
 public:
  UnreadPill(int count, bool compact, QWidget *parent = nullptr);
  void setCount(int count);
  int count() const { return shown; }
  static QString label(int count);  // "99+" above 99
  QSize sizeHint() const override;

  // The same pill for list rows that paint it themselves: its size without the glow, and the pill
  // drawn in `box` with the border in `surface`.
  static QSizeF pillSize(int count, bool compact, const QFont &base);
  static void paint(QPainter &painter, const QRectF &box, int count, bool compact, const QFont &base,
                    const QColor &surface);

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  int shown;
  bool compact;
};

// The platform's app icon badge: whether there is one, and setting its count. The desktop has none.
struct AppIconBadge {
  std::function<kit::Task<bool>()> isSupported;
  std::function<kit::Task<void>(int)> setCount;
};

class UnreadDockBadge : public QWidget {
  Q_OBJECT
 public:
  explicit UnreadDockBadge(QWidget *child, QWidget *parent = nullptr);
  int total() const { return count; }
  UnreadPill *pill() const { return badge; }

  // Where the total is mirrored; by default a facility that answers nothing, as on the desktop.
  static void setAppIconBadge(AppIconBadge badge);

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  void showCount(int total);
  void placePill();
  void mirrorToAppIcon(int total);
  QWidget *icon;
  UnreadPill *badge;
  kit::Subscription totals;
  int count = 0;
  int lastMirrored = -1;  // so that the first count, 0 included, is always mirrored
};
