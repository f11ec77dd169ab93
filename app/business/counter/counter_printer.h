#pragma once
// The counter's one front to a sales terminal's built-in receipt printer (Sunmi, PAX or Urovo): whether
// there is one, a sale's receipt and shelf labels on it. Sunmi and PAX printers are driven through their
// printer plug-ins, Urovo through the native printer service's channel. A desktop has none of them:
// the kind is none and every print says so, and the callers use their PDF paths.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

#include "app/business/counter/counter_records.h"
#include "app/business/product_records.h"
#include "kit/task.h"
#include "kit/value.h"

enum class CounterPrinterKind { none, sunmi, pax, urovo };

// A print that could not start because of what the device is or what it was given.
class CounterPrinterStateError : public std::runtime_error {
 public:
  explicit CounterPrinterStateError(const QString &message) : std::runtime_error(message.toStdString()), message(message) {}
  QString message;
};

// A print the printer itself refused.
class CounterPrinterError : public std::runtime_error {
 public:
  explicit CounterPrinterError(const QString &message) : std::runtime_error(message.toStdString()), message(message) {}
  QString message;
};

// The operations the counter uses of a Sunmi device's printer plug-in.
class SunmiPrinterPlugin {
 public:
  virtual ~SunmiPrinterPlugin() = default;
  virtual kit::Task<void> printText(QString text, int fontSize, bool bold, bool centred) = 0;
  virtual kit::Task<void> printBarcode128(QString code, int moduleSize, int height, bool textBelow) = 0;
  virtual kit::Task<void> feed(int lines) = 0;
  virtual kit::Task<void> cut() = 0;
};

// The operations the counter uses of a PAX device's printer plug-in.
class PaxPrinterPlugin {
 public:
  virtual ~PaxPrinterPlugin() = default;
  virtual kit::Task<void> init() = 0;
  virtual kit::Task<bool> outOfPaper() = 0;  // read from the printer's status
  virtual kit::Task<void> fonts(QString ascii, QString extended) = 0;  // "12x24", "16x16"
  virtual kit::Task<void> spacing(int word, int line) = 0;
  virtual kit::Task<void> grey(int level) = 0;
  virtual kit::Task<void> doubleHeight(bool ascii, bool local) = 0;
  virtual kit::Task<void> printText(QString text) = 0;
  virtual kit::Task<void> step(int dots) = 0;
  virtual kit::Task<QString> start() = 0;  // the status text
};

class CounterPrinter {
 public:
  static CounterPrinter &instance();

  kit::Task<CounterPrinterKind> kind();
  kit::Task<bool> isAvailable();
  static QStringList receiptLines(const CounterSale &sale);
  // Fails with CounterPrinterStateError or CounterPrinterError, carrying the sentence to show.
  kit::Task<void> printSale(CounterSale sale);
  kit::Task<void> printLabels(QList<ProductItem> products);

  static QString center(const QString &text);
  static QString row(const QString &left, const QString &right);

  // A terminal build installs the plug-in of its device at start-up; the desktop installs none.
  static void installSunmi(std::shared_ptr<SunmiPrinterPlugin> plugin);
  static void installPax(std::shared_ptr<PaxPrinterPlugin> plugin);
  // Forgets the kept kind, so that the next question decides again (tests).
  void forgetKind() { kept.reset(); }

 private:
  CounterPrinter() = default;
  kit::Task<void> paxSetUp(PaxPrinterPlugin &pax);
  kit::Task<void> paxFinish(PaxPrinterPlugin &pax);
  // Feeds the paper out and cuts it where the device has a cutter.
  kit::Task<void> sunmiFinish(SunmiPrinterPlugin &sunmi, int feedLines);
  std::optional<CounterPrinterKind> kept;
};

struct SlipPrintResult {
  bool ok = false;
  QString message;
};

class UrovoSlipPrinter {
 public:
  static inline const QString channelName = QStringLiteral("talvik/urovo_printer");
  static UrovoSlipPrinter &instance();

  kit::Task<SlipPrintResult> printSale(CounterSale sale);
  // The list of print operations of a sale's receipt, the header picture's bytes first.
  static kit::List operationsFor(const CounterSale &sale, const QByteArray &header, const QString &siteDomain);
  static QString paidBy(const CounterSale &sale);
  static SlipPrintResult resultOf(const kit::Value &reply);

 private:
  UrovoSlipPrinter() = default;
  QByteArray headerBytes();
  std::optional<QByteArray> header;
};
