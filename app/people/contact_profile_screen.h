#pragma once
// Another person's profile: their photo inside the status ring, name and verified marks, presence,
// follow counts, Message, Shop, Audio and Video, the follow control with its bell, and what their
// privacy settings let others see. A closed or suspended account shows a notice instead.

#include <QList>
#include <QWidget>

#include <optional>

#include "app/business/payable_business.h"
#include "app/people/user_model.h"
#include "app/people/follow_service.h"
#include "app/stories/status_tray.h"
#include "kit/stream.h"

class FlowVideoTileGrid;
class QLabel;
class QPushButton;
class QVBoxLayout;
class StatusAvatar;

// Message, Shop (with a verified business), Audio and Video; one action at a time.
class ProfileActionsRow : public QWidget {
  Q_OBJECT
 public:
  ProfileActionsRow(UserModel person, QString chatId, QWidget *parent = nullptr);
  bool isBusy() const { return busy; }
  QPushButton *action(const QString &label) const;
  void setPerson(const UserModel &person) { user = person; }

  void openChat();
  void startCall(bool video);

 private:
  void setBusy(bool on);

  UserModel user;
  QString chatId;
  bool busy = false;
  std::optional<PayableBusiness> business;
  QList<QPushButton *> buttons;
  QPushButton *shop = nullptr;
};

// "Follow" / "Following" and, while following, the bell.
class ProfileFollowControl : public QWidget {
  Q_OBJECT
 public:
  explicit ProfileFollowControl(QString uid, QWidget *parent = nullptr);
  QPushButton *pill() const { return follow; }
  QPushButton *bell() const { return notifyButton; }
  bool isBusy() const { return busy; }

 private:
  void run(std::function<kit::Task<void>()> action, QString failure);
  void render();

  QString uid;
  FollowService service;
  FollowState state;
  bool busy = false;
  kit::Subscription live;
  QPushButton *follow;
  QPushButton *notifyButton;
};

class ContactProfileScreen : public QWidget {
  Q_OBJECT
 public:
  explicit ContactProfileScreen(UserModel user, QString chatId = {}, QWidget *parent = nullptr);
  const UserModel &user() const { return person; }

  // "Online", "Last seen today at 09:07", "Last seen yesterday", "Last seen 3/3/2024"; "" when hidden.
  static QString presenceLabel(const UserModel &user, const QDateTime &now);
  // The index a tap on the ring opens the viewer at: the first status not viewed, else 0.
  static int startIndex(const QList<StoryRecord> &statuses);

  QString shownName() const;
  QLabel *presence() const { return presenceText; }
  QWidget *restrictedNotice() const { return restricted; }
  ProfileActionsRow *actionsRow() const { return actions; }
  ProfileFollowControl *followControl() const { return followBox; }
  FlowVideoTileGrid *videoGrid() const { return videos; }
  const QList<StoryRecord> &statuses() const { return stories; }
  QStringList infoLabels() const;
  void tapPhoto();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void render();

  UserModel person;
  QString chatId;
  QList<StoryRecord> stories;
  kit::Subscription userSub;
  kit::Subscription storiesSub;

  QVBoxLayout *column;
  QWidget *body = nullptr;
  StatusAvatar *ring = nullptr;
  QLabel *presenceText = nullptr;
  QWidget *restricted = nullptr;
  ProfileActionsRow *actions = nullptr;
  ProfileFollowControl *followBox = nullptr;
  QWidget *businesses = nullptr;  // the person's businesses, made once
  QWidget *certificates = nullptr;  // the certificates the person holds, right after the businesses
  QList<QLabel *> infoTitles;
  FlowVideoTileGrid *videos = nullptr;
};
