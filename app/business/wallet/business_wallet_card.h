#pragma once
// The card at the head of the business wallet: the business and its bank, the payment QR, the last
// payment received and the account number with copy and share.

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

class BusinessWalletCard : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    QString businessName;
    QString businessId;  // the payment recipient
    QString accountNumber;
    QString bankName;
    QString accountName;
    std::optional<qint64> lastPaymentKobo;
    std::optional<QDateTime> lastPaymentAt;
    bool settingUp = false;
  };
  explicit BusinessWalletCard(Inputs inputs, QWidget *parent = nullptr);

  static QString money(qint64 kobo);
  // "just now", "5 min ago", "3 hr ago", "2 days ago"; empty without a time.
  static QString whenLabel(const std::optional<QDateTime> &at, const QDateTime &now);
  // The payment QR payload: type, recipientUid, accountNumber (when known), businessName.
  static QString qrPayload(const QString &businessId, const QString &accountNumber, const QString &businessName);

  void copyAccountNumber();
  void shareAccountDetails();

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  Inputs in;
};

// The wrapping text of the business wallet's sheets: `pointSize` points, bold or not, named `name`
// when one is given.
QLabel *walletSheetLabel(const QString &text, int pointSize, bool bold, QWidget *parent, const QString &name = {});
