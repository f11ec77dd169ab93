#pragma once
// "Money in and out": the newest 200 entries of the business's books, live, by day (Today, Yesterday,
// This week, Older), each with its amount, purpose and frozen part; a receipt for money in and the
// details sheet for money out; and two buttons that record by hand money that did not pass through
// the wallet (cash received or spent). Hand-recorded entries are marked as such by the server.

#include <QString>
#include <QWidget>

#include <optional>

#include "app/business/wallet/business_wallet_records.h"
#include "kit/stream.h"
#include "kit/task.h"
#include "kit/value.h"

class QScrollArea;
class QVBoxLayout;

// What the hand-entry sheet closes with.
struct ManualEntryAnswer {
  QString answer;  // "receipt" or "save"
  QString amountText;
  QString description;
  QString counterparty;
  QString paidBy;
  std::optional<OutflowPurpose> purpose;
  static std::optional<ManualEntryAnswer> fromValue(const kit::Value &value);
};

class ManualEntrySheet : public QWidget {
  Q_OBJECT
 public:
  explicit ManualEntrySheet(bool moneyIn, QWidget *parent = nullptr);
  static kit::Task<std::optional<ManualEntryAnswer>> show(QWidget *context, bool moneyIn);

 private:
  bool moneyIn;
  QString paidBy = QStringLiteral("cash");
  std::optional<OutflowPurpose> purpose;
};

class BusinessTransactionHistoryScreen : public QWidget {
  Q_OBJECT
 public:
  explicit BusinessTransactionHistoryScreen(QString businessId, QWidget *parent = nullptr);

  // "₦1,500.00"
  static QString money(qint64 kobo) { return businessMoney(kobo); }
  // The typed amount with its commas taken out; 0 when it is not a number.
  static double typedNaira(const QString &text);
  static QString rowTitle(const BusinessLedgerEntry &entry);

  kit::Task<void> addManual(bool moneyIn);

 private:
  void openQuery();
  void showEntries(const QList<BusinessLedgerEntry> &entries);
  void showMessage(const QString &icon, const QString &title, const QString &message, bool retry);
  void showSkeleton();
  QWidget *daySection(const LedgerDayGroup &group, QWidget *parent);
  QWidget *ledgerRow(const BusinessLedgerEntry &entry, QWidget *parent);
  void setBody(QWidget *body);

  const QString businessId;
  kit::Subscription subscription;
  QScrollArea *scroll = nullptr;
};
