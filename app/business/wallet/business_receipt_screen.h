#pragma once
// The receipt of one payment a business received, opened by name with the entry of its books: the page
// reads the entry once, and shows the receipt with its actions (send into a chat, print on a page or a
// slip, share the PDF). Money out has no receipt, and an entry the member may not read says so.

#include <QString>
#include <QWidget>

#include "app/business/counter/business_receipt.h"
#include "app/business/wallet/business_wallet_records.h"
#include "kit/task.h"

class QLabel;
class QVBoxLayout;

class BusinessReceiptScreen : public QWidget {
  Q_OBJECT
 public:
  BusinessReceiptScreen(QString businessId, QString entryId, QString fallbackName, QWidget *parent = nullptr);

  // The receipt's entry as the books give it.
  static ReceiptLedgerEntry receiptEntryOf(const BusinessLedgerEntry &entry);
  QStringList shownTexts() const;
  bool ready() const { return loaded; }

 private:
  kit::Task<void> load();
  void showReceipt(const BusinessReceiptData &data, qint64 merchantFeeKobo);
  void showProblem(const QString &words);

  const QString businessId;
  const QString entryId;
  const QString fallbackName;
  bool loaded = false;
  QWidget *body = nullptr;
  QVBoxLayout *column = nullptr;
};
