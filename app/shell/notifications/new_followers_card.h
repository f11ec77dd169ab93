#pragma once
// The new-followers card at the top of the activity screen: the newest followers, how many are new
// since the user last looked, and "Follow back". It tells its owner whether it has something to show;
// the followers-seen time lives in NotificationCenterService.

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/people/follow_service.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

class NewFollowersCard : public QWidget {
  Q_OBJECT
 public:
  explicit NewFollowersCard(std::function<void(bool hasContent)> onContentChanged, QWidget *parent = nullptr);

  // " · just now", " · 5m ago", " · 3h ago", " · 2d ago", or nothing from 30 days on.
  static QString ageOf(const std::optional<QString> &createdAt, const QDateTime &now);
  QString heading() const;
  int newCount() const { return fresh; }
  QList<QWidget *> rows() const;
  void reload();

 private:
  kit::Task<void> load();
  void render();
  kit::Task<void> openAll();

  std::function<void(bool)> onContentChanged;
  FollowService follows;
  QList<FollowEntry> entries;
  int fresh = 0;
  bool loaded = false;
  QLabel *title;
  QHBoxLayout *header;
  QPushButton *seeAll = nullptr;
  QVBoxLayout *rowsBox;
};
