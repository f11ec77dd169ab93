#pragma once
// The records the sales counter passes around: a sale as the server keeps it (or as the counter builds
// it for a sale that waits on this device), one cart or sale line, one open entry of the customer book,
// and the error of a sale the server refuses to record. The server writes every sale; these only read.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

#include "kit/value.h"

struct CounterLine {
  QString itemId;  // empty for an amount typed at the counter
  QString name = QStringLiteral("Item");
  qint64 priceKobo = 0;
  qint64 quantity = 1;

  // Throws kit::FormatError for a value of the wrong type.
  static CounterLine fromMap(const kit::Map &map);
  CounterLine withQuantity(qint64 newQuantity) const;
  qint64 valueKobo() const { return priceKobo * quantity; }
  // A product goes by its id (the server prices it); a typed amount by its name and price.
  kit::Map toRequest() const;
  // Every field, as the offline queue keeps a line.
  kit::Map toStored() const;
  bool operator==(const CounterLine &) const = default;

  // The map entries of a `lines` value, in order; other entries skipped. Throws for a value that is not a list.
  static QList<CounterLine> listOf(const kit::Value &lines);
  static qint64 totalOf(const QList<CounterLine> &lines);
};

struct CounterSale {
  QString saleId;
  QString businessName;
  QString actorName;
  QList<CounterLine> lines;
  qint64 amountKobo = 0;
  qint64 payableKobo = 0;
  QString accountNumber;
  QString bankName;
  QString accountName;
  QString staticAccountNumber;
  QString staticBankName;
  QString staticAccountName;
  QString backupAccountNumber;
  QString backupBankName;
  QString status;
  QString receiptNumber;
  std::optional<QDateTime> createdAt;  // local time
  std::optional<QDateTime> paidAt;
  std::optional<QDateTime> expiresAt;
  QString kind = QStringLiteral("sale");
  qint64 cashKobo = 0;
  qint64 serviceFeeKobo = 0;
  // What Talvik keeps of money paid into the business wallet and what the business gets, as the server
  // reckons them: expected while the sale waits, taken once it is paid. None for cash and credit.
  std::optional<qint64> merchantFeeKobo;
  std::optional<qint64> netKobo;
  QString paymentMethod = QStringLiteral("transfer");
  QString cardStatusCode;
  QString cardMessage;
  QString cardProvider;
  QString cardStatus;
  QString customerName;
  QString customerPhone;
  QString settledPaidBy;

  // Throws kit::FormatError for a value of the wrong type.
  static CounterSale fromMap(const QString &saleId, const kit::Map &map);

  bool isPaid() const { return status == QLatin1String("paid"); }
  bool isWaiting() const { return status == QLatin1String("awaiting_payment"); }
  bool isBooked() const { return status == QLatin1String("booked"); }
  bool isUncertain() const { return status == QLatin1String("uncertain"); }
  bool isCard() const { return paymentMethod == QLatin1String("card"); }
  bool isCredit() const { return paymentMethod == QLatin1String("credit"); }
  bool isCash() const { return paymentMethod == QLatin1String("cash"); }
  bool isCashOut() const { return kind == QLatin1String("cash_out"); }
  bool hasStaticAccount() const { return !staticAccountNumber.isEmpty(); }
  bool isOliveCard() const { return cardProvider == QLatin1String("olive"); }
  bool cardApproved() const;
  // "Talvik keeps ₦22.50 of this sale, so ₦1,477.50 reaches your business wallet." (while it waits) or
  // "Talvik kept ₦22.50 · ₦1,477.50 reached your business wallet" (paid); empty without a fee.
  QString merchantFeeLine() const;
  bool cardDeclined() const;
  // Kept on this device until the server takes it.
  bool isLocal() const { return saleId.startsWith(QLatin1String("local_")); }
  // How the sale was paid, as its shared receipt words it.
  QString methodLabel() const;
};

struct BookEntry {
  QString saleId;
  QString customerName;
  QString customerPhone;
  QString customerUid;
  qint64 amountKobo = 0;
  QList<CounterLine> lines;
  QString actorName;
  std::optional<QDateTime> createdAt;

  // Throws kit::FormatError for a value of the wrong type.
  static BookEntry fromMap(const QString &entryId, const kit::Map &map);
};

// The server refused to record a cash or credit sale (a 4xx answer): shown and parked, never queued
// again as it stands.
class QueueRefused : public std::runtime_error {
 public:
  explicit QueueRefused(const QString &message)
      : std::runtime_error(message.toStdString()), message(message.isEmpty() ? defaultMessage() : message) {}
  static QString defaultMessage() { return QStringLiteral("The server would not take this sale."); }
  QString message;
};
