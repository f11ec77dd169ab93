#pragma once
// The details of one payment out of the business wallet: what it was for and who was paid, who sent it
// and how, the fee, the total and the balance after, the date and the reference; the reference can be
// copied and the details shared as text. A payment made from the wallet also has the server's record
// of the movement (businessWalletTransactions), read once when the sheet opens.

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

#include "app/business/wallet/business_wallet_records.h"
#include "kit/task.h"
#include "kit/value.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

struct OutflowDetailRow {
  QString label;
  QString value;
};

class BusinessOutflowDetails {
 public:
  // The wallet record's id for the entry's reference: "business_spend_{base}_debit"; none otherwise.
  static std::optional<QString> walletDocId(const QString &reference);
  static bool isFee(const BusinessLedgerEntry &entry) { return entry.reference.endsWith(QLatin1String("_fee")); }
  static QString title(const BusinessLedgerEntry &entry);
  // `record`: the wallet record's data when it was read.
  static QList<OutflowDetailRow> rows(const BusinessLedgerEntry &entry, const std::optional<kit::Map> &record,
                                      const QString &senderName);
  static QString shareText(const BusinessLedgerEntry &entry, const QList<OutflowDetailRow> &rows);
};

class OutflowDetailsSheet : public QWidget {
  Q_OBJECT
 public:
  explicit OutflowDetailsSheet(BusinessLedgerEntry entry, QWidget *parent = nullptr);
  bool isLoading() const { return loading; }

 private:
  kit::Task<void> load();
  void showRows();

  BusinessLedgerEntry entry;
  std::optional<kit::Map> record;
  QString senderName;
  bool loading = true;
  QVBoxLayout *rowsColumn = nullptr;
  QLabel *spinner = nullptr;
  QPushButton *copy = nullptr;
  QPushButton *share = nullptr;
};

// Opens the sheet for an outflow entry; completes when it closes.
kit::Task<void> showBusinessOutflowDetails(QWidget *context, BusinessLedgerEntry entry);
