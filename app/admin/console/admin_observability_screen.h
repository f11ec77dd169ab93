#pragma once
// The activity monitor: the newest messages, payment messages, calls and push requests of the whole
// platform, live, one tab each, searched and filtered on the device. Opening a tab that shows other
// people's messages is recorded by the server in the audit trail.

#include "app/admin/console/admin_console_page.h"

class QStackedWidget;
class QTabBar;

enum class AdminObservabilityInitialTab { messages, payments, calls, notifications };

// "messages", "payments", "calls", "notifications"; anything else opens on payments.
AdminObservabilityInitialTab observabilityTabNamed(const QString &name);

class AdminObservabilityScreen : public AdminConsolePage {
  Q_OBJECT
 public:
  explicit AdminObservabilityScreen(AdminObservabilityInitialTab initial = AdminObservabilityInitialTab::payments,
                                    QWidget *parent = nullptr);
  int currentTab() const;
  void showTab(int index);
  // The displayed tab's view (made afresh each time a tab is shown).
  QWidget *tabView() const { return current; }

 private:
  QTabBar *tabs;
  QStackedWidget *holder;
  QWidget *current = nullptr;
};
