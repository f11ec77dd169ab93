#pragma once
// Every business the server knows, one row each with its badges: filtered and searched on the device,
// opened in a details dialog, and given a plan by hand (no money moves; the server audits it).

#include <QWidget>
#include <memory>
#include <optional>

#include "app/admin/business/admin_business_records.h"
#include "app/admin/console/admin_console_page.h"
#include "kit/task.h"
#include "kit/value.h"

class AdminService;
class QLabel;
class QLineEdit;
class QProgressBar;
class QToolButton;
class QVBoxLayout;
namespace kit {
class Chip;
}

class AdminBusinessesScreen : public AdminConsolePage {
  Q_OBJECT
 public:
  enum class Filter { businesses, waiting, started, verified, paid, wallet, sameName, notSetUp, all };

  explicit AdminBusinessesScreen(QWidget *parent = nullptr);
  ~AdminBusinessesScreen() override;

  QList<AdminBusinessRow> filtered() const;
  void setFilter(Filter f);
  QStringList chipLabels() const;
  bool isLoading() const { return loading; }
  kit::Task<void> reloadNow() { return load(); }
  // The set-plan dialog for a row, then the call; what the snack bar said ("" when cancelled).
  kit::Task<QString> changePlan(AdminBusinessRow row);

 private:
  kit::Task<void> load();
  kit::Task<void> showDetails(AdminBusinessRow row);
  void render();
  QString chipLabel(Filter f) const;

  std::unique_ptr<AdminService> admin;
  std::optional<QList<AdminBusinessRow>> rows;
  kit::Map counts;
  QString errorText;
  std::exception_ptr firstFailure;
  bool loading = true;
  Filter filter = Filter::businesses;
  QToolButton *reloadButton;
  QProgressBar *bar;
  QLabel *errorLine;
  QLineEdit *search;
  QList<kit::Chip *> chips;
  QWidget *tiles;
  QVBoxLayout *tileColumn;
};
