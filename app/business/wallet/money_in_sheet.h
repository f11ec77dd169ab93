#pragma once
// "Get paid": everything a customer needs to pay the business wallet (the payment QR, the account
// number and its backup, a payment link), watching the business ledger live until a payment lands,
// then "Payment received" with the amount and the payer.

#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

#include "app/business/wallet/business_wallet_records.h"
#include "kit/stream.h"
#include "kit/task.h"

class QLabel;
class QVBoxLayout;
class QStackedWidget;

// Which entry of the live ledger is a payment that landed while the sheet is open. Every time is the
// server's: the first list delivered is what was there when the sheet opened, and only a payment
// written after the newest of those counts, whatever the device's clock says. A payment is money in
// from a customer (a transfer, a payment link, a wallet); entries the team records by hand are not.
class LandedPaymentWatch {
 public:
  // The entry to show for this delivery of the newest entries, newest first; none when nothing new
  // landed (or the newest landed one is the one shown already).
  std::optional<BusinessLedgerEntry> take(const QList<BusinessLedgerEntry> &entries);
  static bool isCustomerPayment(const BusinessLedgerEntry &entry);

 private:
  bool primed = false;
  std::optional<QDateTime> openedAt;  // the newest stored time when the sheet opened; none for an empty ledger
  QSet<QString> before;
  QString shownId;
};

class MoneyInSheet : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    QString accountNumber;
    QString backupAccountNumber;
    QString backupBankName;
    QString bankName;
    QString businessId;
    QString businessName;
    QString recipientUid;
    QString accountName{};
  };
  explicit MoneyInSheet(Inputs inputs, QWidget *parent = nullptr);

  static kit::Task<void> show(QWidget *context, QString accountNumber, QString backupAccountNumber,
                              QString backupBankName, QString bankName, QString businessId, QString businessName,
                              QString recipientUid, QString accountName = {});
  static QString qrPayload(const Inputs &in);

  std::optional<BusinessLedgerEntry> landedEntry() const { return landed; }
  bool watchFailed() const { return failed; }
  QString feeText() const;  // the merchant fee line; empty while none is shown

 private:
  void onEntries(const QList<BusinessLedgerEntry> &entries);
  void showLanded();
  QWidget *buildWaiting();
  void copy(const QString &number);
  void fillAccount();
  kit::Task<void> lookUpAccount();
  kit::Task<void> loadFee();

  Inputs in;
  LandedPaymentWatch watch;
  kit::Subscription subscription;
  std::optional<BusinessLedgerEntry> landed;
  bool failed = false;
  QStackedWidget *pages = nullptr;
  QWidget *landedPage = nullptr;
  QLabel *status = nullptr;
  QVBoxLayout *accountBox = nullptr;
  QLabel *feeLine = nullptr;
  bool lookingUp = false;
};
