#pragma once
// Opens one wallet ledger entry: the receipt of a payment that has one, else a sheet with its details.

#include <QString>
#include <QWidget>

#include "kit/task.h"
#include "kit/value.h"

// The ledger types whose debits have a receipt screen.
bool walletEntryHasReceipt(const kit::Map &entry);
// "Wallet transfer", "Money added", ...; an unknown type in words with a capital first letter.
QString walletEntryTypeLabel(const QString &type);
// The receipt map of a debit entry; a withdrawal's destination is read from its withdrawal record.
kit::Task<kit::Map> walletEntryReceipt(QString entryId, kit::Map entry);
// Completes when the opened receipt or sheet has closed.
kit::Task<void> openWalletEntry(QWidget *context, QString entryId, kit::Map entry);

// The details sheet of an entry without a receipt.
class WalletEntrySheet : public QWidget {
  Q_OBJECT
 public:
  WalletEntrySheet(const QString &entryId, const kit::Map &entry, QWidget *parent = nullptr);
  QString headline() const { return title; }
  QString amountText() const { return amount; }
  QList<QPair<QString, QString>> rows() const { return details; }
  QString reference() const { return ref; }
  // One line each: the headline, the amount, every row, then "Talvik wallet".
  QString shareText() const;

 private:
  QString title;
  QString amount;
  QString ref;
  QList<QPair<QString, QString>> details;
};
