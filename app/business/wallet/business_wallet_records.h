#pragma once
// The records of a business's money: the wallet figures of businesses/{businessId}, the provisioned
// bank account, and the entries of the business ledger (businessTransactions). The backend writes all
// of them; these only read, tolerantly, so that a stored figure of the wrong kind never breaks a view.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "cloud/business/business_health.h"
#include "kit/value.h"

enum class OutflowMethod { bankWithdrawal, walletTransfer };
std::optional<OutflowMethod> outflowMethodFromCode(const QString &code);
QString outflowMethodCode(OutflowMethod method);

struct BusinessWallet {
  qint64 balanceKobo = 0;
  qint64 frozenKobo = 0;
  qint64 totalInflowsKobo = 0;
  qint64 totalOutflowsKobo = 0;
  std::optional<qint64> creditScore;
  std::optional<QDateTime> consentedAt;
  qint64 freezePercent = 0;
  qint64 riskPoolPercent = 0;
  bool hasCreditFacility = false;

  static BusinessWallet fromMap(const kit::Map &data);
  bool isOn() const { return consentedAt.has_value(); }
};

struct BusinessBankAccount {
  QString accountNumber;  // never empty
  QString bankName;
  QString accountName;
  QString backupAccountNumber;
  QString backupBankName;
};


struct SaleLine {
  QString name;
  qint64 quantity = 1;
  qint64 unitKobo = 0;
  qint64 lineKobo = 0;

  static QList<SaleLine> listFrom(const kit::Value &value);
  QString label() const;  // "2 x Bread"
};

struct BusinessLedgerEntry {
  QString id;
  QString businessId;
  bool isInflow = false;
  qint64 amountKobo = 0;
  qint64 frozenKobo = 0;
  std::optional<OutflowPurpose> purpose;
  std::optional<OutflowMethod> method;
  QString description;
  QString counterparty;
  QString narration;
  QDateTime createdAt;  // local time
  QString source;
  QString reference;
  QString paidBy;
  QList<SaleLine> lines;
  qint64 merchantFeeKobo = 0;  // what Talvik kept of money received into the business wallet

  static BusinessLedgerEntry fromMap(const QString &id, const kit::Map &data);
  bool isManual() const { return source == QLatin1String("manual"); }
  LedgerFigure figure() const { return {isInflow, amountKobo, purpose, createdAt, isManual()}; }
};

// What the health computations read of each entry, in the same order.
QList<LedgerFigure> ledgerFigures(const QList<BusinessLedgerEntry> &entries);

struct LedgerDayGroup {
  QString title;  // "Today", "Yesterday", "This week", "Older"
  QList<BusinessLedgerEntry> entries;
  qint64 inflowKobo() const;
  qint64 outflowKobo() const;
};

struct LedgerSummary {
  qint64 inKobo = 0;
  qint64 outKobo = 0;
};

// "₦1,234,567.89": naira with exactly two decimals and a comma between thousands.
QString businessMoney(qint64 kobo);
// A ten-character account number as "012 345 6789"; any other length unchanged.
QString groupedAccountNumber(const QString &number);
