#pragma once
// The dashboard's section on where the platform's money stands: the live balances at the two payout
// providers, each from its own polling stream held while the section is shown, then the server's count
// of the platform's money and usage (its two pools with a way to withdraw from them, the money that
// moved, call time, the assistant's use) and this month's cloud and assistant spend against budget.

#include <QColor>
#include <QFrame>
#include <QWidget>

#include <exception>
#include <memory>
#include <optional>

#include "app/admin/console/admin_provider_records.h"
#include "app/admin/platform/admin_platform_records.h"
#include "kit/stream.h"
#include "kit/value.h"

class AdminService;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace admin_money_section {
// "₦12,500.00": the section always shows both kobo digits.
QString naira(qint64 kobo);
// "0m" below a second, "59m", "1h 0m", "25h 1m".
QString durationHms(qint64 seconds);
// "$1,234.50"; "—" when there is no amount.
QString usd(std::optional<double> amount);
}  // namespace admin_money_section

// One provider's balance: hidden when the provider is not set up; green with the amount when read,
// muted "..." while checking, amber "Unavailable" with the check's words otherwise.
class ProviderBalanceCard : public QFrame {
  Q_OBJECT
 public:
  ProviderBalanceCard(QString title, QString liveCaption, bool withUnsettled, QWidget *parent = nullptr);
  void setValue(const AdminProviderBalanceValue &value);
  QString amountText() const;
  QString unsettledText() const;  // empty when the line is not shown
  QString captionText() const;

 private:
  QString title, liveCaption;
  bool withUnsettled;
  QLabel *badge, *amount, *unsettled, *caption;
};

// A platform pool with its balance and a "Withdraw" that opens the pool withdrawal dialog.
class PoolBalanceCard : public QFrame {
  Q_OBJECT
 public:
  PoolBalanceCard(QString title, QString accountId, QString icon, AdminService *service, QWidget *parent = nullptr);
  void setBalance(qint64 kobo);
  QPushButton *withdrawButton() const { return withdraw; }
  QString amountText() const;

 private:
  QString title, accountId;
  AdminService *service;
  qint64 balance = 0;
  QLabel *amount;
  QPushButton *withdraw;
};

// One figure: a round badge with the icon in the row's colour over a light tint of it, the label, and
// the value in bold at the end.
class InsightRow : public QFrame {
  Q_OBJECT
 public:
  InsightRow(QString icon, QString label, QString value, QColor colour, QWidget *parent = nullptr);
  QString label() const { return name; }
  QString value() const { return shown; }
  QColor colour() const { return tint; }

 private:
  QString name, shown;
  QColor tint;
};

// This month's assistant and cloud spend, each following its estimate document live; a document that
// is missing or cannot be read shows as not measured.
class CloudCostRows : public QWidget {
  Q_OBJECT
 public:
  explicit CloudCostRows(QWidget *parent = nullptr);
  InsightRow *assistantRow() const { return assistant; }
  InsightRow *cloudRow() const { return cloud; }

  // The rows as they read for the two documents' data (none: no snapshot, missing, or unreadable).
  static InsightRow *assistantRowOf(const std::optional<kit::Map> &kesuBudget, QWidget *parent = nullptr);
  static InsightRow *cloudRowOf(const std::optional<kit::Map> &cloudCosts, QWidget *parent = nullptr);

 private:
  void render();
  std::optional<kit::Map> kesuData, cloudData;
  InsightRow *assistant = nullptr, *cloud = nullptr;
  QVBoxLayout *column;
  kit::Subscription kesuStream, cloudStream;
};

class AdminMoneySection : public QWidget {
  Q_OBJECT
 public:
  AdminMoneySection(std::shared_ptr<AdminService> service, QWidget *parent = nullptr);
  // The dashboard's count of chats; none while it is being counted.
  void setChats(std::optional<qint64> chats);

  ProviderBalanceCard *seerbitCard() const { return seerbit; }
  ProviderBalanceCard *flutterwaveCard() const { return flutterwave; }
  // The pools are part of the usage block: none until its first figures.
  PoolBalanceCard *kesuPoolCard() const { return kesuPool; }
  PoolBalanceCard *feeRevenueCard() const { return feeRevenue; }
  // "loading", "error" or "shown".
  QString usageState() const;
  InsightRow *insightRow(const QString &label) const;  // null when not shown
  CloudCostRows *costRows() const { return costs; }
  QString truncatedNote() const;                       // empty when not shown

 private:
  void renderUsage();
  std::shared_ptr<AdminService> admin;
  ProviderBalanceCard *seerbit, *flutterwave;
  QWidget *usageBlock;
  QVBoxLayout *usageColumn;
  PoolBalanceCard *kesuPool = nullptr, *feeRevenue = nullptr;
  CloudCostRows *costs = nullptr;
  QLabel *note = nullptr;
  std::optional<AdminPlatformUsageInsights> usage;
  std::exception_ptr usageFailure;
  std::optional<qint64> chatCount;
  kit::Subscription seerbitStream, flutterwaveStream, usageStream;
};
