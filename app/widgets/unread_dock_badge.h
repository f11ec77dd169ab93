#pragma once
// How many messages wait unread: the count pill, and the dock's Chats icon with the user's total.

#include <QWidget>

#include "kit/stream.h"

class UnreadPill : public QWidget {
  Q_OBJECT
 public:
  UnreadPill(int count, bool compact, QWidget *parent = nullptr);
  void setCount(int count);
  int count() const { return shown; }
  static QString label(int count);  // "99+" above 99
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QFont textFont() const;
  int shown;
  bool compact;
};

class UnreadDockBadge : public QWidget {
  Q_OBJECT
 public:
  explicit UnreadDockBadge(QWidget *child, QWidget *parent = nullptr);
  int total() const { return count; }
  UnreadPill *pill() const { return badge; }

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  void showCount(int total);
  void placePill();
  QWidget *icon;
  UnreadPill *badge;
  kit::Subscription totals;
  int count = 0;
};
