#pragma once
// The businesses' requests for a terminal: listed by status, opened in a sheet, approved, declined
// with a note the business reads, or given a device, preferably one from the desk's stock.

#include <QList>
#include <QWidget>
#include <optional>

#include "app/admin/pos/admin_pos_desk.h"
#include "kit/task.h"

class QAbstractButton;
class QPushButton;
class QVBoxLayout;
class AdminConsoleStates;

class AdminPosApplicationSheet : public QWidget {
  Q_OBJECT
 public:
  AdminPosApplicationSheet(PosApplication application, QList<PosTerminalView> stock, AdminPosDesk desk,
                           std::function<void()> changed, QWidget *parent = nullptr);
  QList<QPushButton *> actionButtons() const { return buttons; }
  QStringList lineTexts() const;

 private:
  kit::Task<void> act(QString action, QString note = {}, QString serial = {}, QString model = {}, qint64 depositKobo = 0,
                      qint64 monthlyFeeKobo = 0);
  kit::Task<void> decline();
  kit::Task<void> issue();

  PosApplication app;
  QList<PosTerminalView> stock;
  AdminPosDesk desk;
  std::function<void()> changed;
  QList<QPushButton *> buttons;
};

class AdminPosApplicationsTab : public QWidget {
  Q_OBJECT
 public:
  AdminPosApplicationsTab(AdminPosDesk desk, QWidget *parent = nullptr);

  // The stock devices follow a reload of the desk without a new read of the applications.
  void refresh();
  void reload();
  void setFilter(const QString &key);
  // The rows' first lines (business name or id), in order.
  QStringList rowTitles() const;
  void openRow(int index);
  AdminConsoleStates *states() const { return body; }

 private:
  kit::Task<void> load();
  QList<PosTerminalView> stockDevices() const;

  AdminPosDesk desk;
  QString filter = QStringLiteral("open");
  QList<QAbstractButton *> chips;
  AdminConsoleStates *body;
  QVBoxLayout *list = nullptr;
  std::optional<QList<PosApplication>> apps;
  QList<PosApplication> shown;
  int generation = 0;
};
