#pragma once
// Asked before every payment out of the business wallet: what the money is for, with an optional
// note. The answer becomes the payment's purpose and narration, which the books classify spending by.

#include <QString>
#include <QWidget>

#include <optional>

#include "app/business/wallet/business_wallet_records.h"
#include "kit/task.h"

class QLabel;
class QLineEdit;
class QPushButton;

struct MoneyOutRequest {
  OutflowPurpose purpose = OutflowPurpose::businessExpense;
  QString narration;  // white space runs made single spaces, trimmed; may be empty
  // The note as it is sent.
  static QString narrationOf(const QString &note) { return note.simplified(); }
};

class MoneyOutSheet : public QWidget {
  Q_OBJECT
 public:
  // `feeKobo`: the fee the server charges on this payment, stated on the sheet.
  MoneyOutSheet(qint64 availableKobo, qint64 feeKobo, QWidget *parent = nullptr);

  // None when the sheet is dismissed.
  static kit::Task<std::optional<MoneyOutRequest>> show(QWidget *context, qint64 availableKobo, qint64 feeKobo);
  // "Sent Talvik to Talvik, instantly, with a ₦10.00 charge." (no charge when the fee is 0)
  static QString travelLine(qint64 feeKobo);

  bool canContinue() const;
  std::optional<OutflowPurpose> chosen() const { return purpose; }

 private:
  void choose(OutflowPurpose p);
  void refresh();

  std::optional<OutflowPurpose> purpose;
  QList<std::pair<OutflowPurpose, QPushButton *>> rows;
  QLabel *noteLabel = nullptr;
  QLineEdit *note = nullptr;
  QPushButton *next = nullptr;
};
