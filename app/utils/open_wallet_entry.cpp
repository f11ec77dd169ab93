/*
 * Turns a raw ledger entry into the map a receipt needs and chooses how to show it.
 * openWalletEntry() finds the navigator, lets receiptOf() fill gaps in the entry, then asks
 * walletEntryHasReceipt() whether to push the receipt page or open a sheet. Both ways read the
 * same receipt map, so a change to its keys touches both.
 */
#include "app/utils/open_wallet_entry.h"

#include <QFormLayout>
#include <QLabel>
#include <QLocale>

#include "app/services/destinations.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"

namespace {

const QStringList &receiptTypes() {
  static const QStringList types{
      QStringLiteral("wallet_transfer"),       QStringLiteral("withdrawal"),
      QStringLiteral("bill_payment"),          QStringLiteral("invoice_payment"),
      QStringLiteral("wallet_group_transfer"), QStringLiteral("wallet_transfer_many"),
      QStringLiteral("business_plan"),         QStringLiteral("business_spend")};
  return types;
}

// A blank recipient name falls back to counterpartyName and a missing reference to the entry's id.
// A type of "wallet_transfer" becomes "Wallet transfer"; an empty type stays empty, and the check
// before type[0] keeps the index valid.
kit::Map receiptOf(const QString &entryId, const kit::Map &entry) {
  QString recipient = entry[QStringLiteral("recipientName")].asString().trimmed();
  if (recipient.isEmpty()) recipient = entry[QStringLiteral("counterpartyName")].asString().trimmed();
  QString reference = entry[QStringLiteral("reference")].asString();
  if (reference.isEmpty()) reference = entryId;
  QString type = entry[QStringLiteral("type")].asString();
  type.replace(QLatin1Char('_'), QLatin1Char(' '));
  if (!type.isEmpty()) type[0] = type[0].toUpper();
  return {{QStringLiteral("amountKobo"), qRound64(entry[QStringLiteral("amountKobo")].asDouble())},
          {QStringLiteral("paidAt"), entry[QStringLiteral("createdAt")].asString()},
          {QStringLiteral("recipientName"), recipient},
          {QStringLiteral("paymentType"), type},
          {QStringLiteral("reference"), reference},
          {QStringLiteral("rechargeToken"), entry[QStringLiteral("rechargeToken")].asString()}};
}

}  // namespace

// Credits have no receipt here even when their type is in the list.
bool walletEntryHasReceipt(const kit::Map &entry) {
  return entry[QStringLiteral("direction")].asString() == QLatin1String("debit") &&
         receiptTypes().contains(entry[QStringLiteral("type")].asString());
}

void openWalletEntry(QWidget *context, const QString &entryId, const kit::Map &entry) {
  kit::Navigator *nav = context ? kit::Navigator::of(context) : nullptr;
  if (!nav) return;
  const kit::Map receipt = receiptOf(entryId, entry);
  // The test reads the entry, since paymentType in the receipt has lost the underscores the type
  // list is matched on.
  if (walletEntryHasReceipt(entry)) {
    auto page = Destinations::routeOrRecord(QStringLiteral("openWalletEntry"), destination::paymentReceipt,
                                            destination::PaymentReceiptPage{receipt},
                                            QStringLiteral("WalletPaymentReceiptScreen"));
    // With a null page there is nothing to push; the function still returns, and no sheet opens in
    // its place.
    if (page) kit::detach(nav->push(std::move(page)), QStringLiteral("openWalletEntry"));
    return;
  }
  // The builder holds its own copy of the receipt, so it does not depend on this call's locals.
  kit::detach(kit::showSheet(nav, [receipt] {
                auto *details = new QWidget;
                details->setObjectName(QStringLiteral("walletEntryDetails"));
                auto *rows = new QFormLayout(details);
                const QLocale us(QLocale::English, QLocale::UnitedStates);
                // Kobo to naira: 1234567 reads ₦12,345.67, with US separators whatever the system
                // locale.
                rows->addRow(QStringLiteral("Amount"),
                             new QLabel(QStringLiteral("₦") + us.toString(double(receipt[QStringLiteral("amountKobo")].asInt()) / 100.0, 'f', 2)));
                for (const auto &[label, key] : {std::pair{"Type", "paymentType"}, std::pair{"With", "recipientName"},
                                                 std::pair{"Reference", "reference"}}) {
                  const QString value = receipt[key].asString();
                  if (!value.isEmpty()) rows->addRow(QString::fromLatin1(label), new QLabel(value));
                }
                return details;
              }),
              QStringLiteral("openWalletEntry"));
}
