#pragma once
// Opens one wallet ledger entry: the receipt of a payment that has one, else a sheet with its details.

#include <QString>

#include "kit/value.h"

class QWidget;

// The ledger types whose debits have a receipt screen.
bool walletEntryHasReceipt(const kit::Map &entry);
void openWalletEntry(QWidget *context, const QString &entryId, const kit::Map &entry);
