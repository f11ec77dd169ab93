#pragma once
// Beside an account number: payers' banks show the payment partner's registered name as the holder of
// business numbers, and this says the money still reaches the right wallet. Shown only when the
// account-holder name the bank gives is the partner's.

#include <QString>
#include <QWidget>

class QLabel;

namespace transfer_name {

// The registered company name payers' banks show, and a word of it that marks its account names.
inline const QString partnerDisplayName = QStringLiteral("TLB Payments Limited");
inline const QString partnerKey = QStringLiteral("tlb payments");

}  // namespace transfer_name

// "Your bank will show this account as … The money reaches {name or the Talvik wallet}."
QString transferNameNoticeText(const QString &name);
// The account details as plain text to share, always ending with the notice sentence.
QString shareableAccountDetails(const QString &accountNumber, const QString &bankName, const QString &businessName);

class TransferNameNotice : public QWidget {
  Q_OBJECT
 public:
  TransferNameNotice(const QString &name, bool onDark, const QString &accountName, QWidget *parent = nullptr);
  // The account-holder name, trimmed, is not empty and holds the partner key in any case.
  static bool explains(const QString &accountName);
  QString text() const;  // the paragraph as plain text; empty when nothing shows

 private:
  QLabel *paragraph = nullptr;
};

class TransferNameNoticeBlock : public QWidget {
  Q_OBJECT
 public:
  TransferNameNoticeBlock(const QString &name, bool onDark, const QString &accountName, QWidget *parent = nullptr);
  bool shows() const { return notice != nullptr; }
  QString text() const;

 private:
  TransferNameNotice *notice = nullptr;
};
