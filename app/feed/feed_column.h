#pragma once
// The centred column that holds a feed view: the whole width on a narrow window, a 640 column on a wide
// one, and from 1180 the side rails beside it (232 left, 272 right, 12 gaps, at most 1168 in all), on
// the feed's ground colour. The rails: shortcuts into the app on the left; people to follow and the other
// home sections on the right.

#include <QWidget>

#include <functional>
#include <optional>

#include "app/people/discover_service.h"
#include "app/people/follow_service.h"
#include "kit/stream.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

class FeedColumn : public QWidget {
  Q_OBJECT
 public:
  static constexpr int columnWidth = 640;
  static constexpr int leftWidth = 232;
  static constexpr int rightWidth = 272;
  static constexpr int gap = 12;

  FeedColumn(QWidget *child, QWidget *left = nullptr, QWidget *right = nullptr, QWidget *parent = nullptr);
  QWidget *child() const { return centre; }
  QWidget *leftRail() const { return leftRailView; }
  QWidget *rightRail() const { return rightRailView; }
  // Where the three parts go at `width` (empty rectangles for parts not shown).
  struct Placement {
    QRect left, centre, right;
  };
  Placement placementFor(int width, int height) const;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool event(QEvent *event) override;

 private:
  void place();
  QWidget *centre;
  QWidget *leftRailView;
  QWidget *rightRailView;
};

// A rail card: a bold title with an optional "See all" link at its right, the content below.
class FeedRailCard : public QWidget {
  Q_OBJECT
 public:
  FeedRailCard(const QString &title, QWidget *content, const QString &actionLabel = {}, std::function<void()> onAction = {},
               QWidget *parent = nullptr);
  QPushButton *actionButton() const { return action; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QPushButton *action = nullptr;
};

// One row of a rail: an accent icon, a title over a muted subtitle and a chevron; one tap target.
class FeedRailLink : public QWidget {
  Q_OBJECT
 public:
  FeedRailLink(const QString &icon, const QString &title, const QString &subtitle, std::function<void()> onTap,
               QWidget *parent = nullptr);
  QString title() const { return heading; }
  // Lines the subtitle takes at this width: one when it fits, else two, so it is never cut.
  int subtitleLines(int width) const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  QString icon;
  QString heading;
  QString sub;
  std::function<void()> tap;
  bool hover = false;
};

class FeedLeftRail : public QWidget {
  Q_OBJECT
 public:
  explicit FeedLeftRail(QWidget *parent = nullptr);
};

// Follow or unfollow one person; the label follows the live follow state, never the tap.
class FeedFollowPill : public QPushButton {
  Q_OBJECT
 public:
  explicit FeedFollowPill(QString uid, QWidget *parent = nullptr);
  bool busy() const { return running; }
  bool following() const { return state.following; }

 private:
  void toggle();
  QString uid;
  FollowService service;
  FollowState state;
  bool running = false;
  kit::Subscription live;
};

class FeedWhoToFollow : public QWidget {
  Q_OBJECT
 public:
  explicit FeedWhoToFollow(QWidget *parent = nullptr);
  // The people shown, in order.
  QStringList shownUids() const { return uids; }
  void show(const QList<SuggestedUser> &people);

 private:
  QVBoxLayout *rows;
  QLabel *none;
  QStringList uids;
  kit::Subscription live;
};

class FeedRightRail : public QWidget {
  Q_OBJECT
 public:
  explicit FeedRightRail(QWidget *parent = nullptr);
};
