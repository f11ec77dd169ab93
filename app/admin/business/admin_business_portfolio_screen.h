#pragma once
// The graded business portfolio: a ring chart of the grades with its legend, and one card per
// business, narrowed to one grade from the legend. The grading is the server's.

#include <QList>
#include <QPointer>

#include <memory>
#include <optional>

#include "app/admin/console/admin_console_page.h"
#include "app/business/health/business_portfolio.h"
#include "kit/task.h"

class AdminService;
class QLabel;
class QVBoxLayout;

class AdminBusinessPortfolioScreen : public AdminConsolePage {
  Q_OBJECT
 public:
  explicit AdminBusinessPortfolioScreen(QWidget *parent = nullptr);
  ~AdminBusinessPortfolioScreen() override;

  std::optional<BusinessGrade> selectedGrade() const { return selected; }
  void selectGrade(BusinessGrade grade);  // the selected one again clears it
  void reload();
  bool loading() const { return pending; }

 private:
  kit::Task<void> load();
  void render();
  void applySelection();

  std::unique_ptr<AdminService> admin;
  std::optional<BusinessPortfolio> portfolio;
  std::exception_ptr failure;
  std::optional<BusinessGrade> selected;
  bool pending = false;
  int generation = 0;
  QPointer<QWidget> pie;
  QList<std::pair<BusinessGrade, QPointer<QLabel>>> legendTexts;
  QList<std::pair<BusinessGrade, QPointer<QWidget>>> tiles;
  QPointer<QWidget> showingRow;
  QPointer<QLabel> showingLine;
};
