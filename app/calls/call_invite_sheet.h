#pragma once
// The sheet of the call page's "Add people": search the app's users, pick several, and hand them back.
// It writes nothing itself.

#include <QSet>
#include <QWidget>

#include <optional>

#include "app/people/user_model.h"
#include "kit/clock.h"
#include "kit/task.h"

class ChatService;
class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;

class CallInviteSheet : public QWidget {
  Q_OBJECT
 public:
  // `inCall`: the people already in the call, never offered.
  CallInviteSheet(const ChatService *chats, QSet<QString> inCall, QWidget *parent = nullptr);

  // Opens the sheet over `context`; the picked people in picking order, or none when it was closed.
  static kit::Task<std::optional<QList<UserModel>>> pick(QWidget *context, const ChatService *chats, QSet<QString> inCall);

  void onSearchChanged(const QString &text);
  void toggleUser(const UserModel &user);
  const QList<UserModel> &selected() const { return picked; }
  const QList<UserModel> &results() const { return found; }
  bool searching() const { return busy; }
  QString hint() const;
  QPushButton *inviteButton() const { return invite; }

 private:
  kit::Task<void> search(QString query);
  QList<UserModel> offered(const QList<UserModel> &users) const;
  void redraw();

  const ChatService *chats;
  QSet<QString> inCall;
  QList<UserModel> picked;
  QList<UserModel> found;
  QString query;
  bool busy = false;
  kit::Timer debounce;
  QLineEdit *field;
  QAction *spinner;
  QHBoxLayout *chips;
  QWidget *chipRow;
  QVBoxLayout *rows;
  QLabel *emptyHint;
  QPushButton *invite;
};
