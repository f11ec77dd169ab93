/*
 * Turns a receipt map into a page with a large amount and a form of labelled details beneath it.
 * The constructor reads the map once to build the labels, and the widget keeps the map for
 * receipt(). A factory registered at static initialization passes the destination's receipt to the
 * constructor.
 */
#include "app/screens/wallet_payment_receipt_screen.h"

#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include "app/services/destinations.h"
#include "app/widgets/page_header.h"
#include "kit/clock.h"

namespace {
// Divides by 100 and prints two decimals with a fixed US English locale, so the device's locale
// has no effect: 123456 becomes ₦1,234.56.
QString naira(qint64 kobo) {
  return QStringLiteral("₦") + QLocale(QLocale::English, QLocale::UnitedStates).toString(double(kobo) / 100.0, 'f', 2);
}
}  // namespace

WalletPaymentReceiptScreen::WalletPaymentReceiptScreen(kit::Map receipt, QWidget *parent)
    : QWidget(parent), data(std::move(receipt)) {
  setObjectName(QStringLiteral("WalletPaymentReceiptScreen"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new PageHeader(QStringLiteral("Receipt"), this));

  // Reads from data because the receipt parameter has already been moved from.
  auto *amount = new QLabel(naira(data[QStringLiteral("amountKobo")].asInt()), this);
  amount->setObjectName(QStringLiteral("receiptAmount"));
  // font() yields a copy, so the changes take effect through setFont() below.
  QFont f = amount->font();
  f.setPointSizeF(f.pointSizeF() * 1.8);
  f.setBold(true);
  amount->setFont(f);
  amount->setAlignment(Qt::AlignHCenter);
  layout->addWidget(amount);

  auto *rows = new QFormLayout;
  rows->setContentsMargins(16, 8, 16, 8);
  auto addRow = [&](const QString &label, const QString &value, const char *name) {
    // An empty value adds no row, so a receipt without a token shows no Token label.
    if (value.isEmpty()) return;
    auto *v = new QLabel(value, this);
    v->setObjectName(QString::fromLatin1(name));
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    rows->addRow(label, v);
  };
  addRow(QStringLiteral("Paid to"), data[QStringLiteral("recipientName")].asString(), "receiptRecipient");
  addRow(QStringLiteral("Type"), data[QStringLiteral("paymentType")].asString(), "receiptType");
  const auto paidAt = kit::parseIso(data[QStringLiteral("paidAt")].asString());
  // A date that does not parse leaves the row out.
  if (paidAt) {
    addRow(QStringLiteral("Date"),
           QLocale(QLocale::English, QLocale::UnitedStates).toString(paidAt->toLocalTime(), QStringLiteral("MMM d, yyyy h:mm AP")),
           "receiptDate");
  }
  addRow(QStringLiteral("Reference"), data[QStringLiteral("reference")].asString(), "receiptReference");
  addRow(QStringLiteral("Token"), data[QStringLiteral("rechargeToken")].asString(), "receiptToken");
  layout->addLayout(rows);
  layout->addStretch(1);
}

namespace {
[[maybe_unused]] const bool paymentReceiptScreenDestination = Destinations::add<destination::PaymentReceiptPage>(
    destination::paymentReceipt, [](const destination::PaymentReceiptPage &p) { return new WalletPaymentReceiptScreen(p.receipt); });
}  // namespace
