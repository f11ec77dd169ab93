#pragma once
// The desk's Notifications tab: what the card processor reported about each terminal transaction and
// what the server made of it, filtered by that outcome, exported as a CSV file, and the detail sheet
// that retries a refused credit or attaches an unassigned terminal's payment to a business.

#include <QList>
#include <QWidget>

#include "app/admin/pos/admin_pos_desk.h"
#include "app/admin/pos/admin_pos_money_records.h"
#include "kit/task.h"

class QPushButton;
class QTabBar;
namespace pos_money_views {
class Body;
}

class AdminPosEventsTab : public QWidget {
  Q_OBJECT
 public:
  AdminPosEventsTab(const AdminPosDesk &desk, QWidget *parent = nullptr);

  // Reads the list again with the current filter.
  void load();
  // Chooses a filter chip by its state key ("" for all) and reads the list.
  void choose(const QString &state);
  QString filter() const { return chosen; }
  QString state() const;  // "loading", "error", "empty" or "list"
  int rowCount() const { return int(rowWidgets.size()); }
  QString rowText(int row) const;  // title, subtitle and pill, joined by "\n"
  void open(int row);
  QTabBar *filterBar() const { return filters; }
  QPushButton *exportButton() const { return exporter; }
  bool isExporting() const { return exporting; }

  // The label and colour of a state ("Credited", green, ...); the state itself and grey when unknown.
  static QString stateLabel(const QString &state);
  static QString fileName(const QDate &today);

 private:
  kit::Task<void> read(int asked);
  kit::Task<void> exportAll();
  kit::Task<void> openSheet(PosEventView event);

  AdminPosDesk desk;
  QString chosen;
  QTabBar *filters;
  QPushButton *exporter;
  pos_money_views::Body *body;
  QList<QWidget *> rowWidgets;
  QList<PosEventView> shown;
  bool answered = false;
  bool exporting = false;
  int generation = 0;
};

// The sheet of one notification.
class AdminPosEventSheet : public QWidget {
  Q_OBJECT
 public:
  AdminPosEventSheet(const PosEventView &event, AdminService *service, std::function<void()> changed, QWidget *parent = nullptr);
  QPushButton *attachButton() const { return attach; }
  QPushButton *retryButton() const { return retry; }
  // The shown rows as "Label: value", in order.
  QStringList rows() const { return shownRows; }

 private:
  kit::Task<void> doRetry();
  kit::Task<void> doAttach();
  void setBusy(bool on);

  PosEventView event;
  AdminService *service;
  std::function<void()> changed;
  QPushButton *attach = nullptr;
  QPushButton *retry = nullptr;
  QStringList shownRows;
  bool busy = false;
};
