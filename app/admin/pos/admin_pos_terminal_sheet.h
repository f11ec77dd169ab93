#pragma once
// Everything the desk knows of one terminal, the actions on it and its card sales. It shows the
// terminal as it was when opened; a successful action reloads the desk and closes the sheet.

#include <QList>
#include <QWidget>

#include "app/admin/pos/admin_pos_desk.h"
#include "kit/task.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

class AdminPosTerminalSheet : public QWidget {
  Q_OBJECT
 public:
  AdminPosTerminalSheet(PosTerminalView terminal, AdminPosDesk desk, QWidget *parent = nullptr);

  // The action buttons in their order, by label.
  QList<QPushButton *> actionButtons() const { return buttons; }
  QPushButton *button(const QString &label) const;
  QStringList lineTexts() const;  // every text line of the sheet, top to bottom
  bool busy() const { return working; }

 private:
  kit::Task<void> act(QString action, QString businessId = {}, QString note = {}, QString terminalId = {});
  kit::Task<void> clicked(QString label);
  kit::Task<void> message();
  kit::Task<void> loadSales();
  void setBusy(bool on);
  QLabel *line(const QString &text, const QString &name, bool muted = true);

  PosTerminalView view;
  AdminPosDesk desk;
  QVBoxLayout *column;
  QVBoxLayout *salesColumn;
  QList<QPushButton *> buttons;
  QList<QLabel *> lines;
  bool working = false;
};
