/*
 * Prints sale receipts and product labels on whichever built-in printer the device has. kind()
 * settles the printer once, and printSale and printLabels branch on it. Two kinds go through
 * installed plugins and share the 32-character text layout made by center and row; the third sends
 * a list of print operations over a device channel and gets a reply map back. In CounterPrinter
 * failures travel as exceptions, while UrovoSlipPrinter reports channel errors as a result that
 * printSale turns into one.
 */
#include "app/business/counter/counter_printer.h"

#include <QFile>
#include <QUrl>

#include <algorithm>

#include "app/business/counter/device_channel.h"
#include "app/business/counter/flutterwave_pos.h"
#include "app/common/files/app_assets.h"
#include "app/common/invite_service.h"

using namespace Qt::StringLiterals;

namespace {

// The static is created on first use, so a plugin can be installed at any point in start-up. It is
// returned by reference because the install functions assign through it.
std::shared_ptr<SunmiPrinterPlugin> &installedSunmiPrinter() {
  static std::shared_ptr<SunmiPrinterPlugin> plugin;
  return plugin;
}

std::shared_ptr<PaxPrinterPlugin> &installedPaxPrinter() {
  static std::shared_ptr<PaxPrinterPlugin> plugin;
  return plugin;
}

// 32 characters is the line width that center and row also work to.
const QString counterPrinterRule(32, u'-');

QString counterPrinterTitle(const CounterSale &sale) {
  return sale.businessName.isEmpty() ? u"Talvik"_s : sale.businessName;
}

}  // namespace

CounterPrinter &CounterPrinter::instance() {
  static CounterPrinter printer;
  return printer;
}

void CounterPrinter::installSunmi(std::shared_ptr<SunmiPrinterPlugin> plugin) { installedSunmiPrinter() = std::move(plugin); }
void CounterPrinter::installPax(std::shared_ptr<PaxPrinterPlugin> plugin) { installedPaxPrinter() = std::move(plugin); }

kit::Task<CounterPrinterKind> CounterPrinter::kind() {
  // A device's printer is whatever its build installed; nothing installed, as on a desktop, is none.
  if (!kept) {
    // The first match wins and is kept, so a plugin has to be installed before the first call; one
    // added later is not noticed.
    if (installedSunmiPrinter())
      kept = CounterPrinterKind::sunmi;
    else if (installedPaxPrinter())
      kept = CounterPrinterKind::pax;
    else if (DeviceChannel::named(UrovoSlipPrinter::channelName))
      kept = CounterPrinterKind::urovo;
    else
      kept = CounterPrinterKind::none;
  }
  co_return *kept;
}

kit::Task<bool> CounterPrinter::isAvailable() {
  auto asking = kind();
  const CounterPrinterKind k = co_await asking;
  co_return k != CounterPrinterKind::none;
}

QString CounterPrinter::center(const QString &text) {
  // Text over 32 characters is cut. "RECEIPT" has 7, so it gets (32 - 7) / 2 = 12 spaces in front
  // and none behind.
  const QString cut = text.left(32);
  return QString((32 - cut.size()) / 2, u' ') + cut;
}

QString CounterPrinter::row(const QString &left, const QString &right) {
  // The right side stays whole and the left gives way: an 8-character amount leaves 23 for the
  // name, then one space, 32 in all. A long product name is therefore cut before its price.
  const qsizetype room = std::max<qsizetype>(0, 31 - right.size());
  return left.left(room).leftJustified(room, u' ') + u' ' + right;
}

QStringList CounterPrinter::receiptLines(const CounterSale &sale) {
  // The shop's name is not among these lines, because printSale prints it separately as a larger
  // title.
  QStringList lines;
  lines << center(sale.isCashOut() ? u"CASH-OUT RECEIPT"_s : u"RECEIPT"_s) << counterPrinterRule;
  for (const CounterLine &line : sale.lines)
    lines << row(QString::number(line.quantity) + u" x "_s + line.name, counterPrintedMoney(line.quantity * line.priceKobo));
  lines << counterPrinterRule;
  lines << row(sale.isCashOut() ? u"TRANSFERRED"_s : u"TOTAL"_s, counterPrintedMoney(sale.amountKobo));
  // A cash-out shows two sums, the amount transferred and the cash handed over; an ordinary sale
  // has only its total.
  if (sale.isCashOut()) lines << row(u"CASH GIVEN"_s, counterPrintedMoney(sale.cashKobo));
  lines << counterPaymentPhrase(sale) << counterPrintedTime(sale);
  if (!sale.receiptNumber.isEmpty()) lines << u"Receipt no. "_s + sale.receiptNumber;
  if (!sale.actorName.isEmpty()) lines << u"Served by "_s + sale.actorName;
  lines << counterPrinterRule << center(u"Thank you. Recorded on Talvik."_s);
  return lines;
}

kit::Task<void> CounterPrinter::paxSetUp(PaxPrinterPlugin &pax) {
  {
    auto step = pax.init();
    co_await step;
  }
  // Paper is checked after init and before any text is sent, so an empty printer stops the job
  // with nothing printed.
  auto reading = pax.outOfPaper();
  const bool empty = co_await reading;
  if (empty) throw CounterPrinterError(u"The printer is out of paper."_s);
  {
    auto step = pax.fonts(u"12x24"_s, u"16x16"_s);
    co_await step;
  }
  {
    auto step = pax.spacing(0, 12);
    co_await step;
  }
  {
    auto step = pax.grey(1);
    co_await step;
  }
}

kit::Task<void> CounterPrinter::paxFinish(PaxPrinterPlugin &pax) {
  {
    auto step = pax.step(120);
    co_await step;
  }
  auto starting = pax.start();
  const QString status = co_await starting;
  // An empty status passes as well as "Success"; any other is raised with the printer's own words.
  if (!status.isEmpty() && status != QLatin1String("Success")) throw CounterPrinterError(u"The printer said: "_s + status);
}

kit::Task<void> CounterPrinter::sunmiFinish(SunmiPrinterPlugin &sunmi, int feedLines) {
  {
    auto step = sunmi.feed(feedLines);
    co_await step;
  }
  // Only the cut may fail quietly. An error from the feed above still reaches the caller.
  try {
    auto step = sunmi.cut();
    co_await step;
  } catch (...) {
    // Not every device has a cutter.
  }
}

// The sale is taken by value, so the coroutine owns its copy and the caller's may go away while
// printing waits.
kit::Task<void> CounterPrinter::printSale(CounterSale sale) {
  auto asking = kind();
  const CounterPrinterKind k = co_await asking;
  const QString title = counterPrinterTitle(sale);
  const QStringList body = receiptLines(sale);
  switch (k) {
    case CounterPrinterKind::none:
      throw CounterPrinterStateError(u"No built-in printer on this device."_s);
    case CounterPrinterKind::sunmi: {
      // Holding a shared_ptr here keeps the plugin alive through every wait, even if another is
      // installed meanwhile.
      std::shared_ptr<SunmiPrinterPlugin> sunmi = installedSunmiPrinter();
      {
        auto step = sunmi->printText(title, 30, true, true);
        co_await step;
      }
      for (const QString &line : body) {
        auto step = sunmi->printText(line, 22, false, false);
        co_await step;
      }
      auto finishing = sunmiFinish(*sunmi, 3);
      co_await finishing;
      co_return;
    }
    case CounterPrinterKind::pax: {
      std::shared_ptr<PaxPrinterPlugin> pax = installedPaxPrinter();
      {
        auto step = paxSetUp(*pax);
        co_await step;
      }
      {
        auto step = pax->doubleHeight(true, true);
        co_await step;
      }
      {
        auto step = pax->printText(center(title) + u'\n');
        co_await step;
      }
      {
        // Switched off again before the body, which would otherwise print in the title's double
        // height.
        auto step = pax->doubleHeight(false, false);
        co_await step;
      }
      {
        auto step = pax->printText(body.join(u'\n') + u'\n');
        co_await step;
      }
      {
        auto step = paxFinish(*pax);
        co_await step;
      }
      co_return;
    }
    case CounterPrinterKind::urovo: {
      auto printing = UrovoSlipPrinter::instance().printSale(sale);
      const SlipPrintResult result = co_await printing;
      // This printer reports failure in its result, so it is raised here and callers handle one
      // kind of failure for every printer.
      if (!result.ok) throw CounterPrinterError(result.message);
      co_return;
    }
  }
}

kit::Task<void> CounterPrinter::printLabels(QList<ProductItem> products) {
  // Products without a SKU are skipped, since the SKU is what a label's code is made from. If none
  // is left, the call fails before the printer is even asked for.
  QList<ProductItem> coded;
  for (const ProductItem &p : products)
    if (!p.sku.isEmpty()) coded << p;
  if (coded.isEmpty()) throw CounterPrinterStateError(u"Nothing to label."_s);
  auto asking = kind();
  const CounterPrinterKind k = co_await asking;
  const auto priceText = [](const ProductItem &p) {
    return counterPrintedMoney(p.priceKobo) + (p.unit.isEmpty() ? QString() : u" / "_s + p.unit);
  };
  switch (k) {
    case CounterPrinterKind::none:
      throw CounterPrinterStateError(u"No built-in printer on this device."_s);
    case CounterPrinterKind::urovo:
      throw CounterPrinterStateError(u"Labels print from the PDF sheet on this terminal."_s);
    case CounterPrinterKind::sunmi: {
      std::shared_ptr<SunmiPrinterPlugin> sunmi = installedSunmiPrinter();
      for (const ProductItem &p : coded) {
        {
          auto step = sunmi->printText(p.name, 26, true, true);
          co_await step;
        }
        {
          auto step = sunmi->printText(priceText(p), 22, false, true);
          co_await step;
        }
        {
          // The SKU goes out as a barcode on this printer; the `pax` branch prints it as centred
          // text instead.
          auto step = sunmi->printBarcode128(p.sku, 2, 70, true);
          co_await step;
        }
        {
          auto step = sunmi->feed(2);
          co_await step;
        }
      }
      auto finishing = sunmiFinish(*sunmi, 2);
      co_await finishing;
      co_return;
    }
    case CounterPrinterKind::pax: {
      std::shared_ptr<PaxPrinterPlugin> pax = installedPaxPrinter();
      {
        auto step = paxSetUp(*pax);
        co_await step;
      }
      QStringList lines;
      // The empty string leaves a blank line between labels. All labels go out as one text, so
      // set-up and its paper check run once for the whole batch.
      for (const ProductItem &p : coded) lines << center(p.name) << center(priceText(p)) << center(p.sku) << QString();
      {
        auto step = pax->printText(lines.join(u'\n') + u'\n');
        co_await step;
      }
      {
        auto step = paxFinish(*pax);
        co_await step;
      }
      co_return;
    }
  }
}

UrovoSlipPrinter &UrovoSlipPrinter::instance() {
  static UrovoSlipPrinter printer;
  return printer;
}

QByteArray UrovoSlipPrinter::headerBytes() {
  // The file is read once. If it cannot be opened, an empty picture is kept and later receipts do
  // not try again.
  if (!header) {
    QFile file(AppAssets::path(u"brand/talvik-print.png"_s));
    header = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  return *header;
}

QString UrovoSlipPrinter::paidBy(const CounterSale &sale) {
  // Card sales are settled first, before the stored method is looked at. A method not listed below
  // prints as stored, and an empty one prints as "Transfer".
  if (sale.isCard() && sale.isOliveCard()) return u"Card"_s;
  const QString &m = sale.paymentMethod;
  if (m == QLatin1String("cash")) return u"Cash"_s;
  if (m == QLatin1String("transfer")) return u"Bank transfer"_s;
  if (m == QLatin1String("credit")) return u"On credit"_s;
  return m.isEmpty() ? u"Transfer"_s : m;
}

kit::List UrovoSlipPrinter::operationsFor(const CounterSale &sale, const QByteArray &headerPicture, const QString &siteDomain) {
  kit::List ops;
  // `bold` is added only when true, so plain text carries no such key at all.
  const auto text = [&ops](const QString &t, int size, bool bold) {
    kit::Map op{{u"type"_s, u"text"_s}, {u"text"_s, t}, {u"size"_s, size}};
    if (bold) op.insert(u"bold"_s, true);
    op.insert(u"align"_s, 1);
    ops.push_back(op);
  };
  const auto rowOp = [&ops](const QString &left, const QString &right, int size, bool bold) {
    kit::Map op{{u"type"_s, u"row"_s}, {u"left"_s, left}, {u"right"_s, right}, {u"size"_s, size}};
    if (bold) op.insert(u"bold"_s, true);
    ops.push_back(op);
  };
  const auto line = [&ops] { ops.push_back(kit::Map{{u"type"_s, u"line"_s}}); };
  ops.push_back(kit::Map{{u"type"_s, u"image"_s}, {u"bytes"_s, kit::Value::bytes(headerPicture)}, {u"width"_s, 384},
                         {u"height"_s, 110}, {u"align"_s, 1}});
  const QString name = sale.businessName.trimmed();
  text(name.isEmpty() ? u"Talvik"_s : name, 26, true);
  line();
  text(u"SALE RECEIPT"_s, 20, true);
  text(counterPrintedTime(sale), 18, false);
  line();
  // The count shows from two up: "2 x Soap", but plain "Soap" for one. The amount is always
  // quantity times unit price.
  for (const CounterLine &l : sale.lines)
    rowOp(l.quantity >= 2 ? QString::number(l.quantity) + u" x "_s + l.name : l.name,
          counterPrintedMoney(l.quantity * l.priceKobo), 20, false);
  if (sale.serviceFeeKobo > 0) rowOp(u"Service fee"_s, counterPrintedMoney(sale.serviceFeeKobo), 20, false);
  line();
  // The total is the amount stored on the sale, not a sum of the rows above.
  rowOp(u"TOTAL"_s, counterPrintedMoney(sale.amountKobo), 24, true);
  rowOp(u"Paid by"_s, paidBy(sale), 20, false);
  if (!sale.receiptNumber.isEmpty()) rowOp(u"Receipt no."_s, sale.receiptNumber, 18, false);
  if (!sale.actorName.trimmed().isEmpty()) rowOp(u"Served by"_s, sale.actorName.trimmed(), 18, false);
  if (!sale.customerName.trimmed().isEmpty()) rowOp(u"Customer"_s, sale.customerName.trimmed(), 18, false);
  line();
  text(u"Thank you for your purchase"_s, 18, false);
  text(u"Powered by Talvik - "_s + siteDomain, 16, false);
  ops.push_back(kit::Map{{u"type"_s, u"feed"_s}, {u"lines"_s, 4}});
  return ops;
}

SlipPrintResult UrovoSlipPrinter::resultOf(const kit::Value &reply) {
  if (reply.isNull()) return {false, u"The printer gave no answer."_s};
  // A reply that is not a map is read as an empty one, so it counts as failed with no message.
  // `ok` must be a real boolean: 1 or "true" does not pass.
  const kit::Map r = reply.isMap() ? reply.asMap() : kit::Map{};
  const kit::Value &ok = r.value(u"ok"_s);
  const kit::Value &message = r.value(u"message"_s);
  return {ok.isBool() && ok.asBool(), message.isNull() ? QString() : message.asString()};
}

kit::Task<SlipPrintResult> UrovoSlipPrinter::printSale(CounterSale sale) {
  const kit::List ops = operationsFor(sale, headerBytes(), QUrl(InviteService::webSite()).host());
  DeviceChannel *channel = DeviceChannel::named(channelName);
  // The channel can be absent by name here, or turn out to be missing when it is called; both give
  // the same message.
  if (!channel) co_return SlipPrintResult{false, u"No printer on this device."_s};
  try {
    auto calling = channel->invoke(u"print"_s, kit::Map{{u"ops"_s, ops}});
    const kit::Value reply = co_await calling;
    co_return resultOf(reply);
  } catch (const DeviceChannelError &e) {
    // An error without a message falls back to its code, so the caller gets what the channel
    // supplied.
    co_return SlipPrintResult{false, e.message.isEmpty() ? e.code : e.message};
  } catch (const DeviceChannelMissing &) {
    co_return SlipPrintResult{false, u"No printer on this device."_s};
  }
}
