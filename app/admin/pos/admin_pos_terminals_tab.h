#pragma once
// The desk's terminals, narrowed by status and a search, and the three ways a device comes in: one
// device into stock, a pasted list, or a terminal registered (and approved) by hand.

#include <QWidget>

#include "app/admin/pos/admin_pos_desk.h"
#include "kit/task.h"

class QAbstractButton;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class AdminPosTerminalRow;

class AdminPosTerminalsTab : public QWidget {
  Q_OBJECT
 public:
  AdminPosTerminalsTab(AdminPosDesk desk, QWidget *parent = nullptr);

  // Lists the desk's overview again, keeping the search and the filter.
  void refresh();
  void setFilter(const QString &key);
  QString filter() const { return status; }
  QLineEdit *searchField() const { return search; }
  QList<AdminPosTerminalRow *> rows() const;
  QAbstractButton *actionChip(const QString &label) const;

 private:
  kit::Task<void> registerByHand();
  kit::Task<void> addToStock();
  kit::Task<void> importList();

  AdminPosDesk desk;
  QString status = QStringLiteral("all");
  QString searchText;
  QLineEdit *search;
  QList<QAbstractButton *> chips;
  QVBoxLayout *list;
};
