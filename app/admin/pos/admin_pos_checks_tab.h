#pragma once
// The desk's Checks tab: card sales whose outcome nobody knows, which staff settle after looking the
// RRN up in OlivePay's portal, and OlivePay settlements, whose pasted RRNs the server credits once.

#include <QList>
#include <QWidget>

#include "app/admin/pos/admin_pos_desk.h"
#include "app/admin/pos/admin_pos_money_records.h"
#include "kit/task.h"

class QPushButton;
class QToolButton;
namespace pos_money_views {
class Body;
}

class AdminPosChecksTab : public QWidget {
  Q_OBJECT
 public:
  AdminPosChecksTab(const AdminPosDesk &desk, QWidget *parent = nullptr);

  void load();
  // "loading", "error" or "list".
  QString state() const;
  bool isBusy() const { return busy; }
  QPushButton *settleButton() const { return settle; }
  int rowCount() const { return int(rows.size()); }
  QString rowText(int row) const;  // the row's title and subtitle lines, joined by "\n"
  QToolButton *paidButton(int row) const;
  QToolButton *closeButton(int row) const;

  static QString settlementSummary(const kit::Map &reply);

 private:
  struct Row {
    QWidget *card = nullptr;
    QToolButton *paid = nullptr;
    QToolButton *close = nullptr;
  };
  kit::Task<void> read(int asked);
  kit::Task<void> resolve(PosCheckView check, QString action);
  kit::Task<void> applySettlement();
  void showList(const QList<PosCheckView> &checks);
  void setBusy(bool on);

  AdminPosDesk desk;
  pos_money_views::Body *body;
  QPushButton *settle = nullptr;
  QList<Row> rows;
  bool busy = false;
  bool answered = false;
  int generation = 0;
};
