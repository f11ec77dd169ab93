#pragma once
// The signed-in home: a horizontal pager of five pages (Feed, Flow, Business, Chats, You or Ride) with
// a floating dock. The dock hides on the Flow page until its handle peeks it for 4 seconds.

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "kit/clock.h"
#include "kit/notifier.h"

class QLabel;
class QVariantAnimation;
namespace kit {
class PageView;
}

using DockBadgeBuilder = std::function<QWidget *(QWidget *icon)>;

// One of the dock's five buttons.
class DockDestination : public QAbstractButton {
  Q_OBJECT
 public:
  DockDestination(QString iconName, QString label, QColor accent, QWidget *iconHolder, QWidget *parent = nullptr);
  void setSelected(bool on);
  bool isSelected() const { return selected; }
  void setLabel(const QString &label, const QString &iconName);
  QString label() const { return text(); }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {48, 64}; }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  void refresh();
  QString iconName;
  QColor accent;
  bool selected = false;
  QLabel *iconLabel = nullptr;
  QLabel *textLabel = nullptr;
  qreal tint = 0;  // 0..1, animated towards the selected state
  QVariantAnimation *tintAnimation = nullptr;
};

class TalvikActivityDock : public QWidget {
  Q_OBJECT
 public:
  TalvikActivityDock(int currentIndex, std::function<void(int)> onSelect, DockBadgeBuilder badgeBuilder,
                     QWidget *parent = nullptr);
  void setCurrentIndex(int index);
  DockDestination *destination(int index) const { return items.value(index); }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  void followRideTab();
  QList<DockDestination *> items;
};

// The small bar at the bottom edge that brings a hidden dock back.
class DockHandle : public QAbstractButton {
  Q_OBJECT
 public:
  explicit DockHandle(QWidget *parent = nullptr);
  QSize sizeHint() const override { return {180, 44}; }

 signals:
  void peekRequested();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  QPoint pressAt;
  qint64 pressMs = 0;
};

class HomeShellView : public QWidget {
  Q_OBJECT
 public:
  HomeShellView(QList<QWidget *> pages, kit::ValueNotifier<bool> *exploreVisible, DockBadgeBuilder badgeBuilder,
                QWidget *parent = nullptr);
  ~HomeShellView() override;

  // True while a home shell is mounted (openDestination selects tabs only then).
  static bool isShown();

  bool dockShown() const;
  bool dockPeeked() const { return peeked; }
  TalvikActivityDock *dock() const { return dockBar; }
  DockHandle *handle() const { return dockHandle; }
  kit::PageView *pager() const { return pages; }
  // Back: on any tab but the Feed it selects the Feed and keeps the shell; true when it may leave.
  bool allowsLeaving();

  static constexpr int dockMargin = 12;
  static constexpr int dockClearance = 96;
  static constexpr int peekMs = 4000;

 protected:
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;

 private:
  void onIndexChanged();
  void peekDock();
  void updateDock(bool animate);
  void placeDock();

  kit::PageView *pages = nullptr;
  QPointer<kit::ValueNotifier<bool>> exploreVisible;
  TalvikActivityDock *dockBar = nullptr;
  DockHandle *dockHandle = nullptr;
  kit::Timer peekTimer;
  bool peeked = false;
  qreal dockHide = 0;  // 0 shown .. 1 hidden
  QVariantAnimation *dockAnimation = nullptr;
  bool backHooked = false;
};
