#pragma once
// The switcher between the console's tools, in every console page's top bar: it replaces the page it
// sits on with the chosen tool's page, fresh.

#include <QString>
#include <QToolButton>
#include <any>

enum class AdminTool {
  dashboard,
  insights,
  reports,
  users,
  accountDeletion,
  businesses,
  business,
  businessPortfolio,
  kesuBusinesses,
  partners,
  wallet,
  pos,
  drive,
  learn,
  observability,
  broadcasts,
  groups,
  settings,
  audit,
};

QString toString(AdminTool tool);  // "AdminTool.dashboard"

class AdminToolMenu : public QToolButton {
  Q_OBJECT
 public:
  struct Entry {
    AdminTool tool;
    QString label;
    QString icon;  // the icon font's name
    QString destination;
    std::any arguments;
  };
  // All tools, in the menu's order.
  static const QList<Entry> &entries();

  explicit AdminToolMenu(AdminTool current, QWidget *parent = nullptr);
  AdminTool current() const { return tool; }
  // Replaces the page that holds `context` with `chosen`'s page; nothing when it is the current tool.
  void open(AdminTool chosen);

 private:
  AdminTool tool;
};
