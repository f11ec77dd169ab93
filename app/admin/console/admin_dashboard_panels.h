#pragma once
// The dashboard's panels that load their own reports: profiles and sign-ups, devices and platforms,
// activation and the assistant's consumption.

#include <QFrame>
#include <QString>

#include <memory>
#include <optional>

#include "app/admin/console/admin_console_views.h"
#include "app/admin/console/admin_dashboard_records.h"
#include "kit/stream.h"
#include "kit/task.h"

class AdminMoneySection;
class AdminService;
class QLabel;
class QVBoxLayout;
namespace kit {
class SegmentedButton;
}

// The compact form of a count: 999, 1.2K, 3.4M.
QString compactCount(qint64 n);
// A share as the platform rows show it: one decimal below 10 %, none from there.
QString shareText(double share);

class AdminSignupsPanel : public admin_console::AdminPanel {
  Q_OBJECT
 public:
  AdminSignupsPanel(std::shared_ptr<AdminService> admin, QWidget *parent = nullptr);
  // The dashboard's counts this panel shows (profiles, verified contacts, Google Ads sign-ups); none
  // while they are being counted.
  void setFigures(const std::optional<AdminDashboardMetrics> &figures);
  // Where the platform money and usage section goes, under the sign-ups.
  QVBoxLayout *moneySectionSlot = nullptr;
  AdminMoneySection *moneySection() const { return money; }

 private:
  void render();
  std::shared_ptr<AdminService> admin;
  kit::Subscription insightsSubscription;
  QVBoxLayout *host;
  AdminMoneySection *money;
  std::optional<AdminDashboardMetrics> counts;
  std::optional<AdminDashboardUserInsights> latest;
  std::exception_ptr failure;
};

class AdminPlatformPanel : public admin_console::AdminPanel {
  Q_OBJECT
 public:
  AdminPlatformPanel(std::shared_ptr<AdminService> admin, QWidget *parent = nullptr);
  void reload();

 private:
  kit::Task<void> load();
  std::shared_ptr<AdminService> admin;
  int generation = 0;
};

class AdminActivationPanel : public admin_console::AdminPanel {
  Q_OBJECT
 public:
  AdminActivationPanel(std::shared_ptr<AdminService> admin, QWidget *parent = nullptr);
  void reload();

 private:
  kit::Task<void> load();
  std::shared_ptr<AdminService> admin;
  int generation = 0;
};

class AdminAiConsumptionPanel : public QFrame {
  Q_OBJECT
 public:
  AdminAiConsumptionPanel(std::shared_ptr<AdminService> admin, QWidget *parent = nullptr);
  void reload(int days);
  int days() const { return window; }

 private:
  kit::Task<void> load();
  std::shared_ptr<AdminService> admin;
  kit::SegmentedButton *choice;
  QVBoxLayout *bodyLayout;
  int window = 30;
  int generation = 0;
};
