#pragma once
// The records the wallet API replies with. Readers are tolerant: a missing value takes its default,
// "text" is the JSON value's text form, "integer" a JSON number truncated towards zero, a flag is true
// only for the boolean true. Amounts are whole kobo.

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>
#include <stdexcept>

#include "kit/value.h"

// A fee of rateBps hundredths of a percent of the amount, at least floorKobo, at most capKobo (0: no cap).
struct FeeRule {
  qint64 rateBps = 0;
  qint64 floorKobo = 0;
  qint64 capKobo = 0;

  // None for a value that is not an object; throws kit::FormatError for a field of the wrong kind.
  static std::optional<FeeRule> fromMap(const kit::Value &value);
  // Rounded up to a whole kobo in integer arithmetic; the cap wins over the floor.
  qint64 feeKoboFor(qint64 amountKobo) const;
};

struct WalletFeeSchedule {
  qint64 transferFeeKobo = 0;
  FeeRule merchantAcceptance;
  FeeRule businessSpend;
  QHash<QString, qint64> billFeesKobo;

  // Throws kit::FormatError when a value is of the wrong kind: the reply is then unusable.
  static WalletFeeSchedule fromMap(const kit::Map &map);
  qint64 billFeeKoboFor(const QString &category) const { return billFeesKobo.value(category, 0); }
};

struct WalletVirtualAccount {
  QString accountNumber;
  QString bankName;
  QString accountName;
  QString backupAccountNumber;
  QString backupBankName;

  bool hasBackup() const { return !backupAccountNumber.isEmpty(); }
  // The reply's top level, or the map the server keeps on the user document: a `backupAccount` map
  // gives the backup fields, flat `backupAccountNumber`/`backupBankName` keys do too.
  static WalletVirtualAccount fromMap(const kit::Map &map);
};

struct PaymentBank {
  QString name;
  QString code;
  static PaymentBank fromMap(const kit::Map &map);
};

struct PaymentResolvedAccount {
  QString accountName;
  bool verificationUnavailable = false;  // the bank's name check is down: the user may confirm by hand
  QString verificationMessage;
  static PaymentResolvedAccount fromMap(const kit::Map &map);
};

struct WithdrawalQuote {
  qint64 amountKobo = 0;
  qint64 providerFeeKobo = 0;
  qint64 platformFeeKobo = 0;
  qint64 totalFeeKobo = 0;
  qint64 totalChargeKobo = 0;
  bool sufficient = false;
  static WithdrawalQuote fromJson(const kit::Map &map);
};

// A one-off account that takes one transfer of an exact amount.
struct BankTransferFunding {
  QString reference;
  qint64 amountKobo = 0;
  qint64 payableKobo = 0;
  qint64 feeKobo = 0;
  QString accountNumber;
  QString bankName;
  QString accountName;
  std::optional<QDateTime> expiresAt;
  QString creditedTo = QStringLiteral("personal");
  static BankTransferFunding fromMap(const kit::Map &map);
};

struct CardFundingQuote {
  qint64 amountKobo = 0;  // what the wallet receives
  qint64 chargeKobo = 0;  // what the card is charged
  qint64 feeKobo = 0;
};

struct BillBiller {
  QString billerCode;
  QString name;
  static BillBiller fromMap(const kit::Map &map);
};

struct BillItem {
  QString itemCode;
  QString name;
  qint64 amountKobo = 0;  // 0: the user types the amount
  QString labelName = QStringLiteral("Customer ID");
  bool isResolvable = false;
  static BillItem fromMap(const kit::Map &map);
};

struct BillCustomerValidation {
  QString customerName;
  bool unverified = false;
  static BillCustomerValidation fromMap(const kit::Map &map);
};

class InsufficientWalletBalanceException : public std::runtime_error {
 public:
  explicit InsufficientWalletBalanceException(const QString &message)
      : std::runtime_error(message.toStdString()), message(message) {}
  QString message;
};

namespace payment_records {
// The integer of a JSON number, truncated towards zero; `def` for anything else.
qint64 integerOf(const kit::Value &value, qint64 def = 0);
// The JSON value's text form: numbers as their decimal text, empty when missing.
QString textOf(const kit::Value &value);
bool flagOf(const kit::Value &value);
}  // namespace payment_records
