#pragma once
// What others see of the signed-in user and which notices the account receives, and the people the user
// has blocked. Every switch shows the stored value of users/{uid}; every change goes through AuthService.

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "app/chat/chat_service.h"
#include "kit/task.h"
#include "kit/value.h"

class AuthService;
class LiveUserDocument;
class QAbstractItemModel;
class QCheckBox;
class QListView;
class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace privacy {
class SwitchRow;
class BlockedUsersModel;
class BlockedUserDelegate;
}  // namespace privacy

class PrivacySettingsScreen : public QWidget {
  Q_OBJECT
 public:
  explicit PrivacySettingsScreen(QWidget *parent = nullptr);
  ~PrivacySettingsScreen() override;

  // "signedOut", "loading", "error" or "ready".
  QString shownState() const { return state; }
  // The switch of a users/{uid} field ("privacyShowPhone", "notificationsEnabled", ...); null for others.
  QCheckBox *switchFor(const QString &field) const;
  // The blocked-user rows in their order, keyed by users/{id} (LiveListModel::KeyRole): the display
  // text, the accessible text and what the avatar shows (blockedFaceRole: "avatar", "placeholderAvatar",
  // "loading" or "error").
  QAbstractItemModel *blockedRows() const;
  static constexpr int blockedFaceRole = Qt::UserRole + 16;
  // Where a row's button (Unblock, Retry) sits in the list's viewport.
  QRect blockedActionRect(int row) const;
  QListView *blockedListView() const { return blockedList; }

 private:
  // The switch groups; each has its own busy flag.
  enum Group { presence, contact, notifications, updates, amounts, groupCount };

  void follow();
  void refresh();
  void syncBlocked(const QStringList &ids);
  void setBusy(Group group, bool on);
  void change(const QString &field, bool value);
  kit::Task<void> runWrite(Group group, std::function<kit::Task<void>(AuthService &)> write, QString success,
                           QString failure);
  void unblockUser(const QString &uid);

  QString uid;
  QString state;
  QStackedLayout *pages = nullptr;
  QStackedLayout *body = nullptr;
  QWidget *signedOutPage = nullptr;
  QWidget *loadingPage = nullptr;
  QWidget *errorPage = nullptr;
  LiveUserDocument *userDoc = nullptr;
  QHash<QString, privacy::SwitchRow *> switches;
  bool busy[groupCount] = {};
  QLabel *blockedSubtitle = nullptr;
  QWidget *noneBlocked = nullptr;
  ChatService chatService;
  QListView *blockedList = nullptr;
  privacy::BlockedUsersModel *blockedModel = nullptr;
  privacy::BlockedUserDelegate *blockedDelegate = nullptr;
};
