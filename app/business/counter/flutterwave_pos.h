#pragma once
// The card terminal bridge: asks the terminal's card payment app for the terminal's identity, to take
// a card payment and to print a receipt, over one device channel. The app's replies are irregular
// (keys in any case and form, values nested in JSON texts), so they are read tolerantly, and a reply
// that cannot be used goes to the client error log with every sensitive value hidden. The bridge never
// decides a payment: the counter forwards what the app said, and the server decides.
//
// A desktop has no terminal app: isAvailable() answers false and nothing is asked.

#include <QString>
#include <QStringList>

#include <optional>

#include "app/business/counter/counter_records.h"
#include "kit/task.h"
#include "kit/value.h"

struct FlutterwaveTerminal {
  QString terminalId;
  QString serial;
  QString merchantId;
  QString merchantAddress;
};

struct FlutterwaveCardResult {
  QString statusCode;
  QString message;
  QString payload;

  bool isEmpty() const { return statusCode.isEmpty() && message.isEmpty() && payload.isEmpty(); }
  static FlutterwaveCardResult parse(const kit::Value &text);
};

class FlutterwavePos {
 public:
  FlutterwavePos() = delete;

  static inline const QString channelName = QStringLiteral("com.talvik.app/flutterwave_pos");

  // The message of the last "parameters" reply that held no identity; emptied by each terminal() call.
  static QString lastError;

  static kit::Task<bool> isAvailable();
  static kit::Task<void> reportDetection();
  static kit::Task<std::optional<FlutterwaveTerminal>> terminal();
  static std::optional<FlutterwaveTerminal> readParameters(const kit::Value &reply);
  static kit::Task<FlutterwaveCardResult> payByCard(qint64 amountKobo);
  static FlutterwaveCardResult readTransaction(const kit::Value &reply);
  static kit::Task<void> printReceipt(CounterSale sale);
  static kit::Map receiptFor(const CounterSale &sale);

  // "1500.50" for 150050 kobo.
  static QString amountText(qint64 kobo);
  // A reply with every sensitive key's value, card number and long hex text replaced by "<hidden>".
  static kit::Value redact(const kit::Value &value, const QString &key = {});
  // The redacted reply's JSON text in parts of 580 characters, at most 6.
  static QStringList reportParts(const kit::Value &reply);
  // The decoded value of a text that starts with "{" or "[", or none.
  static std::optional<kit::Value> json(const kit::Value &text);

  // Forgets the kept availability answer, so that the next question decides again (tests).
  static void forgetAvailability();

 private:
  static void report(const QString &context, const kit::Value &reply);
};

// The payment phrase shared by every printed counter receipt.
QString counterPaymentPhrase(const CounterSale &sale);
// "5 Mar 2025, 14:07" of the sale's paid time, else its creation, else now; local time.
QString counterPrintedTime(const CounterSale &sale);
// "N1,500.00"
QString counterPrintedMoney(qint64 kobo);
