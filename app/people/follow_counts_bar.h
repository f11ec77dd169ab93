#pragma once
// The follower and following counts under a profile's name; each count opens the lists.

#include <QWidget>

#include "app/people/follow_service.h"

class QPushButton;
class QLabel;

class FollowCountsBar : public QWidget {
  Q_OBJECT
 public:
  FollowCountsBar(QString uid, QString displayName, QWidget *parent = nullptr);
  void setUser(const QString &uid, const QString &displayName);

  // 999, 1.5K, 12K, 2.5M.
  static QString compact(qint64 n);
  bool loaded() const { return answered; }
  QPushButton *followersButton() const { return followersCount; }
  QPushButton *followingButton() const { return followingCount; }

 private:
  void reload();
  kit::Task<void> load(int generation);
  kit::Task<void> openList(bool followingTab);

  QString uid;
  QString name;
  FollowService follows;
  QPushButton *followersCount;
  QPushButton *followingCount;
  QLabel *dot;
  int generation = 0;
  bool answered = false;
};
