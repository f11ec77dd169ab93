#pragma once
// The card-terminal desk: the overview the server computes, shared by the tabs, and read again after
// every change any of them makes. Full administrators and the desk's operators see the same desk; the
// console's tool menu shows only for full administrators.

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/admin/console/admin_console_page.h"
#include "app/admin/pos/admin_pos_desk.h"
#include "kit/stream.h"
#include "kit/task.h"

class QLabel;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;
class AdminPosApplicationsTab;
class AdminPosChecksTab;
class AdminPosEventsTab;
class AdminPosTerminalsTab;
class AdminPosTerminalRow;

class AdminPosOverviewTab : public QWidget {
  Q_OBJECT
 public:
  explicit AdminPosOverviewTab(AdminPosDesk desk, QWidget *parent = nullptr);
  void refresh();
  // The number and its colour of a count tile, by label.
  QLabel *tileNumber(const QString &label) const;
  QList<AdminPosTerminalRow *> rows() const;
  QString asOfText() const;

 private:
  AdminPosDesk desk;
  QVBoxLayout *column;
};

class AdminPosScreen : public AdminConsolePage {
  Q_OBJECT
 public:
  explicit AdminPosScreen(QWidget *parent = nullptr);
  // Tests hand in the service; the screen makes its own otherwise.
  explicit AdminPosScreen(std::shared_ptr<AdminService> service, QWidget *parent = nullptr);

  void reload();
  void showTab(int index);
  QTabBar *tabs() const { return tabBar; }
  QToolButton *refreshButton() const { return refresh; }
  bool toolMenuShown() const;
  bool accessShown() const;
  QToolButton *reportButton() const { return report; }
  QToolButton *accessButton() const { return access; }
  AdminPosEventsTab *eventsTab() const { return events; }
  AdminPosChecksTab *checksTab() const { return checks; }
  AdminPosOverviewTab *overviewTab() const { return overview; }
  AdminPosTerminalsTab *terminalsTab() const { return terminals; }
  AdminPosApplicationsTab *applicationsTab() const { return applications; }

 private:
  kit::Task<void> load();
  void build();
  void open(std::function<QWidget *()> page, const QString &name);

  std::shared_ptr<AdminService> admin;
  PosOverview current;
  bool loaded = false;
  int generation = 0;
  QToolButton *refresh;
  QToolButton *report;
  QToolButton *access;
  AdminToolMenu *toolMenu;
  QTabBar *tabBar;
  QStackedWidget *pages = nullptr;
  AdminPosOverviewTab *overview = nullptr;
  AdminPosTerminalsTab *terminals = nullptr;
  AdminPosApplicationsTab *applications = nullptr;
  AdminPosEventsTab *events = nullptr;
  AdminPosChecksTab *checks = nullptr;
  bool fullAdmin = false;
  kit::Subscription adminSub;
};
