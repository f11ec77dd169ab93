#pragma once
// Staff's view over group chats and their join requests, live: search and filters over the loaded
// groups, and one group at a time in the detail pane, beside the list or under it.

#include <QList>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

#include "app/admin/console/admin_console_page.h"
#include "app/admin/people/admin_group_records.h"
#include "kit/stream.h"

class AdminService;
class GroupDetail;
class QBoxLayout;
class QLabel;
class QLineEdit;

namespace kit {
class Chip;
}
namespace admin_groups {
class RowList;
}

class AdminGroupsScreen : public AdminConsolePage {
  Q_OBJECT
 public:
  // The filter chips' values, in their order.
  static const QStringList &filters();

  explicit AdminGroupsScreen(QString initialFilter = QStringLiteral("all"), QWidget *parent = nullptr);
  ~AdminGroupsScreen() override;

  QString filter() const { return selectedFilter; }
  // The groups the list shows, in its order.
  QList<AdminGroupRecord> listedGroups() const;
  // The group the detail shows; none while nothing is listed.
  std::optional<AdminGroupRecord> shownGroup() const;
  GroupDetail *detail() const { return detailPane; }
  void setFilter(const QString &value);
  void pickGroup(const QString &groupId);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  enum class Requests { loading, loaded, failed };
  void render();
  void renderContent();
  void applyWidth();
  bool passes(const AdminGroupRecord &group) const;
  qint64 pendingFor(const QString &groupId) const;

  std::unique_ptr<AdminService> admin;
  kit::Subscription groupsSub;
  kit::Subscription requestsSub;
  std::optional<QList<AdminGroupRecord>> groups;
  std::exception_ptr groupsError;
  QList<AdminGroupJoinRequestRecord> requests;
  Requests requestState = Requests::loading;
  QString query;
  QString selectedFilter;
  QString selectedGroupId;

  QWidget *content;
  QLabel *countsLine;
  QLineEdit *search;
  QLabel *searchCount;
  QList<kit::Chip *> chips;
  QWidget *layoutArea;
  QBoxLayout *split;
  admin_groups::RowList *list;
  QWidget *listBox;
  GroupDetail *detailPane;
  QWidget *noMatch;
};
