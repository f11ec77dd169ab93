#pragma once
// The title block of the conversation's top bar: the other person's or the group's avatar, name and
// verified mark, and a line under it with presence, "Busy on call", the member count or "typing...".

#include <QDateTime>
#include <QWidget>

#include <optional>

#include "app/people/user_model.h"
#include "app/chat/chat_service.h"
#include "kit/clock.h"
#include "kit/stream.h"

class QLabel;
class QToolButton;
class TypingSubtitle;
class UserAvatar;

// The presence line of a person, as of `now`.
QString presenceText(const UserModel &user, const QDateTime &now = kit::Clock::now());
// The member line of a group's stand-in model.
QString groupMemberLine(const UserModel &group);

class ChatAppBarTitle : public QWidget {
  Q_OBJECT
 public:
  ChatAppBarTitle(QString chatId, UserModel user, bool isGroup, QString viewerUid, ChatService *chatService,
                  QWidget *parent = nullptr);
  ~ChatAppBarTitle() override;

  QString title() const;
  QString subtitle() const;  // what the line under the name shows now
  bool showsVerified() const;
  // The verified-business mark of a one-to-one chat with a verified business; it opens the business's
  // profile card. Null in a group.
  QToolButton *businessMark() const { return business; }
  const UserModel &shownUser() const { return user; }

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  void refresh();

  QString chatId;
  UserModel user;
  bool group;
  QString viewer;
  kit::Subscription userSubscription;
  kit::Subscription chatSubscription;
  kit::Timer *staleTyping = nullptr;

  UserAvatar *avatar = nullptr;
  QLabel *name = nullptr;
  QLabel *verified = nullptr;
  QToolButton *business = nullptr;
  TypingSubtitle *line = nullptr;
};
