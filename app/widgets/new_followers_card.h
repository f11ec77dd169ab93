#pragma once
// The new-followers card at the top of the activity screen. It tells its owner whether it has
// something to show; the followers-seen time lives in NotificationCenterService.

#include <QWidget>

#include <functional>

class NewFollowersCard : public QWidget {
  Q_OBJECT
 public:
  explicit NewFollowersCard(std::function<void(bool hasContent)> onContentChanged, QWidget *parent = nullptr);

 private:
  std::function<void(bool)> onContentChanged;
};
