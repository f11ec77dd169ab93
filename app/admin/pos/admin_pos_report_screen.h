#pragma once
// The month's report of the card-terminal fleet: approved card sales and their value, the card fees
// and their shares, what was settled, the fleet's counts and one line per terminal with card activity,
// all as the server added them up; and the month's CSV export for OlivePay.

#include <QDate>

#include "app/admin/console/admin_console_page.h"
#include "app/admin/pos/admin_pos_money_records.h"
#include "kit/task.h"

#include <memory>

class AdminService;
class QPushButton;
class QToolButton;
class QLabel;
namespace pos_money_views {
class Body;
}

class AdminPosReportScreen : public AdminConsolePage {
  Q_OBJECT
 public:
  explicit AdminPosReportScreen(std::shared_ptr<AdminService> service = {}, QWidget *parent = nullptr);

  // Moves the shown month by `months` (never past the current one) and reads its report.
  void go(int months);
  QString monthKey() const { return shown.toString(u"yyyy-MM"); }
  QString monthTitle() const;
  QString bodyState() const;  // "loading", "error" or "list"
  QToolButton *previousButton() const { return previous; }
  QToolButton *nextButton() const { return next; }
  QToolButton *exportButton() const { return exporter; }
  // The figure tile's value by its label ("Card sales", "Value", ...); empty when not shown.
  QString tileValue(const QString &label) const;
  // The terminal cards' texts, each its lines joined by "\n".
  QStringList terminalTexts() const;
  QString noteText() const;  // the amber line of held sales; empty when none

  static QString fileName(const QString &monthKey) { return QStringLiteral("talvik-pos-report-") + monthKey + QStringLiteral(".csv"); }

 private:
  kit::Task<void> read(int asked);
  kit::Task<void> exportMonth();
  void showReport(const PosMonthlyReport &report);

  std::shared_ptr<AdminService> service;
  QDate shown;
  QToolButton *previous;
  QToolButton *next;
  QToolButton *exporter;
  QLabel *title;
  pos_money_views::Body *body;
  bool answered = false;
  bool exporting = false;
  int generation = 0;
};
