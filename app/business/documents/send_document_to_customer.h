#pragma once
// An invoice or quotation made outside a chat reaches its customer as the chat's document card, which
// they open, accept and pay there: the business picks the customer, the card goes into their chat and
// the chat opens on it.

#include <QString>
#include <QWidget>

#include "kit/task.h"
#include "kit/value.h"

// `documentRef` is what the invoice creator returns (its PDF already uploaded). Cancelling the pick
// leaves the document saved in the business's invoices.
kit::Task<void> sendDocumentToCustomer(QWidget *context, QString businessId, kit::Map documentRef);
