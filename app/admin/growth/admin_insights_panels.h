#pragma once
// The panels of the growth page, each drawn from what the server counted.

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "app/admin/growth/admin_insights_blocks.h"
#include "kit/stream.h"

class AdminService;
class QLabel;
class QPushButton;
struct AdminChatPulse;
struct AdminDashboardUserInsights;
struct AdminKesuOperationsOverview;
struct AdminSignupFunnel;

namespace admin_insights {

// "40%"; "-" when the base is below 1.
QString shareText(qint64 count, qint64 base);

// "Before sign-up": the installs that opened the app signed out and the steps they reached.
InsightsPanel *signupFunnelPanel(const AdminSignupFunnel &funnel, int period, QWidget *parent = nullptr);
// Web analytics still has to be set up.
InsightsPanel *analyticsSetupCard(QWidget *parent = nullptr);
InsightsPanel *chatPulsePanel(const AdminChatPulse &pulse, QWidget *parent = nullptr);
InsightsPanel *signupGeographyPanel(const AdminDashboardUserInsights &insights, QWidget *parent = nullptr);

// A pool's balance in naira with "Withdraw", which opens the withdrawal dialog and calls `changed` when
// a withdrawal was requested.
class PoolBalanceRow : public QWidget {
  Q_OBJECT
 public:
  PoolBalanceRow(const QString &label, const QString &accountId, qint64 balanceKobo, AdminService *admin,
                 std::function<void()> changed, QWidget *parent = nullptr);
  QString label() const { return name; }
  QString balanceText() const;
  QPushButton *withdrawButton() const { return withdraw; }

 private:
  QString name;
  QString account;
  qint64 balance;
  AdminService *admin;
  std::function<void()> changed;
  QLabel *amount;
  QPushButton *withdraw;
};

InsightsPanel *kesuOperationsPanel(const AdminKesuOperationsOverview &overview, AdminService *admin,
                                   std::function<void()> changed, QWidget *parent = nullptr);

// Sign-ups and their countries, refreshed by the server's figures every 30 seconds while shown.
class SignupGeographySlot : public PanelSlot {
  Q_OBJECT
 public:
  SignupGeographySlot(AdminService *admin, QWidget *parent = nullptr);

 private:
  kit::Subscription subscription;
};

}  // namespace admin_insights
