#pragma once
// Staff find a person's account and open it: the newest accounts live, every account searched by the
// server by name, e-mail, phone or uid, and the chosen account's detail beside the list (or as a page
// of its own on a narrow window).


#include <exception>
#include <memory>
#include <optional>

#include "app/admin/console/admin_console_page.h"
#include "app/admin/people/admin_users_records.h"
#include "kit/clock.h"
#include "kit/stream.h"
#include "kit/task.h"

class AdminService;
class AdminUserDetail;
class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QToolButton;
class QVBoxLayout;
class AdminUserListModel;

class AdminUsersScreen : public AdminConsolePage {
  Q_OBJECT
 public:
  // Without a service the screen makes its own.
  explicit AdminUsersScreen(std::shared_ptr<AdminService> admin = {}, QWidget *parent = nullptr);
  ~AdminUsersScreen() override;

  QLineEdit *searchField() const { return search; }
  QString caption() const;
  QListView *userList() const { return list; }
  QStringList listedUids() const;
  // The detail beside the list; null on a narrow window or with nothing to show.
  AdminUserDetail *detail() const;
  bool isSearching() const { return searching; }
  // The title of the loading, error or empty state in place of the list; empty while the list shows.
  QString stateTitle() const;

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  void onQueryChanged(const QString &text);
  kit::Task<void> runSearch(QString query);
  void render();
  void select(const AdminUserProfile &profile);
  std::optional<AdminUserProfile> selectedUser(const QList<AdminUserProfile> &visible) const;
  bool wide() const;

  std::shared_ptr<AdminService> admin;
  kit::Subscription users;
  bool liveArrived = false;
  std::exception_ptr liveError;
  QList<AdminUserProfile> live;
  QString query;
  QString selectedUid;
  std::optional<QList<AdminUserProfile>> results;
  std::exception_ptr searchError;
  bool searching = false;
  kit::Timer debounce;
  QString pendingQuery;
  QString inlineState;

  QLineEdit *search;
  QToolButton *clear;
  QLabel *captionLabel;
  QProgressBar *progress;
  QWidget *stateSlot;
  QWidget *usersLayout;
  QListView *list;
  AdminUserListModel *model;
  QWidget *detailSlot;
  AdminUserDetail *detailCard = nullptr;
};
