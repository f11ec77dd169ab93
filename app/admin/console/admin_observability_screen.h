#pragma once
// The activity monitor: the newest messages, payment messages, calls and push requests of the whole
// platform, live, one tab each, searched and filtered on the device. Opening a tab that shows other
// people's messages is recorded by the server in the audit trail.

#include <QWidget>

class PageHeader;
class QStackedWidget;
class QTabBar;

enum class AdminObservabilityInitialTab { messages, payments, calls, notifications };

// "messages", "payments", "calls", "notifications"; anything else opens on payments.
AdminObservabilityInitialTab observabilityTabNamed(const QString &name);

class AdminObservabilityScreen : public QWidget {
  Q_OBJECT
 public:
  explicit AdminObservabilityScreen(AdminObservabilityInitialTab initial = AdminObservabilityInitialTab::payments,
                                    QWidget *parent = nullptr);
  QString title() const;
  int currentTab() const;
  void showTab(int index);
  // The displayed tab's view (made afresh each time a tab is shown).
  QWidget *tabView() const { return current; }

 private:
  PageHeader *header;
  QTabBar *tabs;
  QStackedWidget *holder;
  QWidget *current = nullptr;
};
