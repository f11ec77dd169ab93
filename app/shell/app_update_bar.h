#pragma once
// The update notices of the root stack: a full-window cover that cannot be passed when the installed
// build is below the minimum, and a small dismissible pill at the top when a newer build exists.
// Returning to the foreground re-checks (at most every 6 hours).

#include "app/common/window_layer.h"

class QLabel;
class QPushButton;
class QToolButton;

class AppUpdateBar : public WindowLayer {
  Q_OBJECT
 public:
  explicit AppUpdateBar(QWidget *parent = nullptr);

  void relayout() override;

  // Null while not showing.
  QWidget *cover() const { return coverView->isVisible() ? coverView : nullptr; }
  QWidget *pill() const { return pillView->isVisible() ? pillView : nullptr; }
  QLabel *coverMessage() const { return message; }
  QPushButton *updateNowButton() const { return updateNow; }
  QPushButton *updateButton() const { return update; }
  QToolButton *laterButton() const { return later; }

 private:
  void follow();

  QWidget *coverView;
  QWidget *pillView;
  QLabel *message;
  QPushButton *updateNow;
  QPushButton *update;
  QToolButton *later;
};
