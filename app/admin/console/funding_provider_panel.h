#pragma once
// The dashboard's card of one money rail (card payments, or bank payouts): which outside provider is
// live, and a switch to the other one with a reason. The switch is the server's setting.

#include <QFrame>

#include <optional>

#include "app/admin/console/admin_provider_records.h"
#include "kit/task.h"

class AdminService;
class QLabel;
class QPushButton;
class QVBoxLayout;

class FundingProviderPanel : public QFrame {
  Q_OBJECT
 public:
  FundingProviderPanel(AdminService &service, bool payouts, QWidget *parent = nullptr);
  ~FundingProviderPanel() override;

  // "loading", "error" or "shown".
  QString state() const { return shownState; }
  QString liveText() const;
  QString sinceText() const;
  QPushButton *switchButton() const { return switchTo; }
  QPushButton *retryButton() const { return retry; }
  bool isBusy() const { return busy; }
  // Reads the rail again; the progress indicator shows until the answer.
  void reload();

 private:
  kit::Task<void> read(int generation);
  kit::Task<void> switchRail();
  void show();

  AdminService &service;
  bool payouts;
  QVBoxLayout *box;
  std::optional<AdminFundingProvider> record;
  QString shownState = QStringLiteral("loading");
  QLabel *live = nullptr;
  QLabel *since = nullptr;
  QPushButton *switchTo = nullptr;
  QPushButton *retry = nullptr;
  bool busy = false;
  int generation = 0;
};
