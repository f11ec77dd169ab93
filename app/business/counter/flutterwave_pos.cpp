/*
 * Sends requests to the terminal's payment app and digs usable values out of loosely shaped
 * replies. terminal() and payByCard() each invoke the channel, hand the reply to a reader
 * (readParameters or readTransaction) and pass a reply that lacks what they need to report(),
 * which logs it redacted and in parts. Values nested as JSON text are opened by json(), which the
 * readers and redact() share. The kept availability answer and lastError are static, so all
 * callers share them.
 */
#include "app/business/counter/flutterwave_pos.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "app/business/counter/device_channel.h"
#include "app/business/product_records.h"
#include "app/common/errors/client_error_log.h"
#include "kit/clock.h"
#include "kit/json.h"

using namespace Qt::StringLiterals;

QString FlutterwavePos::lastError;

namespace {

// Unset means the question has not been asked yet, which differs from a kept "no".
std::optional<bool> &flutterwaveKeptAvailability() {
  static std::optional<bool> kept;
  return kept;
}

// A reply value as text: none is empty; a map or a list has no text of its own.
QString flutterwaveText(const kit::Value &v) {
  if (v.isNull() || v.isMap() || v.isList()) return {};
  return v.asString();
}

// Lower-cases the key and keeps only a to z, so "terminalId", "Terminal_ID" and "TERMINAL-ID" all
// become "terminalid". Names looked up in the table must be written in this form.
QString flutterwaveFlatKey(const QString &key) {
  QString out;
  for (const QChar c : key.toLower())
    if (c >= u'a' && c <= u'z') out += c;
  return out;
}

// Collects the plain values at any depth into one table. Only values under a key are kept: a bare
// text or number, alone or in a list, adds nothing.
void flutterwaveFlatten(const kit::Value &v, QHash<QString, QString> &table) {
  if (v.isMap()) {
    const kit::Map &m = v.asMap();
    for (const QString &key : m.keys()) {
      const kit::Value &item = m.value(key);
      if (item.isMap() || item.isList()) {
        flutterwaveFlatten(item, table);
        continue;
      }
      if (item.isNull()) continue;
      const QString text = item.asString().trimmed();
      const QString flat = flutterwaveFlatKey(key);
      // The first non-empty value for a key stays, so whatever is flattened earlier takes
      // precedence.
      if (!text.isEmpty() && !table.contains(flat)) table.insert(flat, text);
    }
  } else if (v.isList()) {
    for (const kit::Value &item : v.asList()) flutterwaveFlatten(item, table);
  }
}

// The order of `keys` is the order of preference, wherever the values stood in the reply.
QString flutterwaveFirst(const QHash<QString, QString> &table, std::initializer_list<const char *> keys) {
  for (const char *k : keys) {
    const QString value = table.value(QString::fromLatin1(k));
    if (!value.isEmpty()) return value;
  }
  return {};
}

kit::Map flutterwaveReplyMap(const kit::Value &reply) { return reply.isMap() ? reply.asMap() : kit::Map{}; }

}  // namespace

std::optional<kit::Value> FlutterwavePos::json(const kit::Value &text) {
  const QString t = flutterwaveText(text).trimmed();
  // Only texts that look like an object or a list are decoded, so a plain "12345" stays a text and
  // does not turn into a number.
  if (!t.startsWith(u'{') && !t.startsWith(u'[')) return std::nullopt;
  try {
    return kit::json::decode(t);
  } catch (...) {
    // Broken JSON is treated like any other plain text; callers then fall back to the raw value.
    return std::nullopt;
  }
}

FlutterwaveCardResult FlutterwaveCardResult::parse(const kit::Value &text) {
  const QString t = flutterwaveText(text).trimmed();
  if (t.isEmpty()) return {};
  const std::optional<kit::Value> decoded = FlutterwavePos::json(t);
  if (decoded && decoded->isMap()) {
    const kit::Map &m = decoded->asMap();
    // The payload keeps the whole text, not just the two fields read from it, so the app's full
    // answer can be passed on.
    return {flutterwaveText(m.value(u"statusCode"_s)).trimmed(), flutterwaveText(m.value(u"message"_s)).trimmed(), t};
  }
  // Text that is not a JSON object still counts as an answer: it is kept as the payload, with no
  // status code or message.
  return {{}, {}, t};
}

kit::Task<bool> FlutterwavePos::isAvailable() {
  std::optional<bool> &kept = flutterwaveKeptAvailability();
  // Present only where a terminal build has installed the payment app's channel.
  if (!kept) kept = DeviceChannel::named(channelName) != nullptr;
  co_return *kept;
}

void FlutterwavePos::forgetAvailability() { flutterwaveKeptAvailability().reset(); }

kit::Task<void> FlutterwavePos::reportDetection() { co_return; }

kit::Task<std::optional<FlutterwaveTerminal>> FlutterwavePos::terminal() {
  lastError.clear();
  auto asking = isAvailable();
  const bool available = co_await asking;
  // Looked up again because the kept answer may be older than the removal of the channel.
  DeviceChannel *channel = DeviceChannel::named(channelName);
  if (!available || !channel) co_return std::nullopt;
  auto calling = channel->invoke(u"parameters"_s, kit::Map{{u"merchantName"_s, u"Talvik"_s}});
  const kit::Value reply = co_await calling;
  std::optional<FlutterwaveTerminal> result = readParameters(reply);
  // A result with a terminal id but no serial is logged and still returned.
  if (!result || result->serial.isEmpty()) report(u"FlutterwavePos.parameters"_s, reply);
  co_return result;
}

std::optional<FlutterwaveTerminal> FlutterwavePos::readParameters(const kit::Value &reply) {
  const kit::Map r = flutterwaveReplyMap(reply);
  // Order matters, because the table keeps the first value it meets: the payload comes first, then
  // each extra opened as JSON, then the extras map itself.
  kit::List candidates;
  const QString payload = flutterwaveText(r.value(u"payload"_s));
  if (!payload.isEmpty()) candidates.push_back(json(payload).value_or(kit::Value(payload)));
  const kit::Value &extras = r.value(u"extras"_s);
  if (extras.isMap()) {
    const kit::Map &m = extras.asMap();
    for (const QString &key : m.keys()) {
      const kit::Value &value = m.value(key);
      candidates.push_back(json(flutterwaveText(value)).value_or(value));
    }
    // The plain extras count only through this entry: pushed one by one above, they had lost their
    // keys.
    candidates.push_back(extras);
  }
  QHash<QString, QString> table;
  for (const kit::Value &candidate : candidates) flutterwaveFlatten(candidate, table);
  const QString serial = flutterwaveFirst(table, {"terminalserial", "serialnumber", "serialno", "serial", "deviceserial", "sn"});
  const QString terminalId = flutterwaveFirst(table, {"terminalid", "tid"});
  // One of the two is enough for an identity. Only when both are missing is the app's own message
  // kept for the caller to show.
  if (serial.isEmpty() && terminalId.isEmpty()) {
    lastError = flutterwaveFirst(table, {"message", "responsemessage", "error", "errormessage"});
    return std::nullopt;
  }
  return FlutterwaveTerminal{terminalId, serial, flutterwaveFirst(table, {"merchantid", "mid"}),
                             flutterwaveFirst(table, {"merchantaddress", "address"})};
}

// 150050 splits into 1500 and 50, and 5 gives "0.05". For -50 the whole part is 0 and would lose
// its sign, so the minus is added by hand to give "-0.50"; -150 already has it in the whole part
// and gives "-1.50".
QString FlutterwavePos::amountText(qint64 kobo) {
  const qint64 whole = kobo / 100, part = std::abs(kobo % 100);
  return (kobo < 0 && whole == 0 ? u"-"_s : QString()) + QString::number(whole) + u'.' +
         QStringLiteral("%1").arg(part, 2, 10, QLatin1Char('0'));
}

kit::Task<FlutterwaveCardResult> FlutterwavePos::payByCard(qint64 amountKobo) {
  DeviceChannel *channel = DeviceChannel::named(channelName);
  // A missing channel is an error here, whereas terminal() answers none.
  if (!channel) throw DeviceChannelMissing(channelName);
  auto calling = channel->invoke(u"pay"_s, kit::Map{{u"amount"_s, amountText(amountKobo)}, {u"shouldPrint"_s, true}});
  const kit::Value reply = co_await calling;
  const FlutterwaveCardResult result = readTransaction(reply);
  // An answer without a payload or a status code is logged but still returned, so the caller must
  // expect empty fields.
  if (result.payload.isEmpty() || result.statusCode.isEmpty()) report(u"FlutterwavePos.transaction"_s, reply);
  co_return result;
}

FlutterwaveCardResult FlutterwavePos::readTransaction(const kit::Value &reply) {
  const kit::Map r = flutterwaveReplyMap(reply);
  const FlutterwaveCardResult first = FlutterwaveCardResult::parse(r.value(u"payload"_s));
  // Any text in the payload settles it, even one without a status code; the extras are read only
  // when it is empty.
  if (!first.payload.isEmpty()) return first;
  const kit::Value &extras = r.value(u"extras"_s);
  if (extras.isMap()) {
    const kit::Map &m = extras.asMap();
    for (const QString &key : m.keys()) {
      const QString text = flutterwaveText(m.value(key));
      const std::optional<kit::Value> decoded = json(text);
      if (!decoded || !decoded->isMap()) continue;
      const FlutterwaveCardResult parsed = FlutterwaveCardResult::parse(text);
      // An extra is accepted only if it is a JSON object with a status code, as the extras may
      // hold unrelated objects too. If none fits, the empty first result is returned.
      if (!parsed.statusCode.isEmpty()) return parsed;
    }
  }
  return first;
}

kit::Task<void> FlutterwavePos::printReceipt(CounterSale sale) {
  DeviceChannel *channel = DeviceChannel::named(channelName);
  if (!channel) throw DeviceChannelMissing(channelName);
  auto calling = channel->invoke(u"print"_s, kit::Map{{u"receipt"_s, kit::json::encodeToString(receiptFor(sale))}});
  co_await calling;
}

QString counterPrintedMoney(qint64 kobo) { return ProductItem::formatNaira(kobo).replace(u"₦"_s, u"N"_s); }

QString counterPrintedTime(const CounterSale &sale) {
  const QDateTime at = sale.paidAt ? *sale.paidAt : sale.createdAt ? *sale.createdAt : kit::Clock::now();
  return QLocale::c().toString(at.toLocalTime(), u"d MMM yyyy, HH:mm"_s);
}

// The status matters only for credit. Every method not named here, an empty one included, reads as
// a bank transfer, so a new payment method needs its own line.
QString counterPaymentPhrase(const CounterSale &sale) {
  if (sale.paymentMethod == QLatin1String("cash")) return u"Paid in cash"_s;
  if (sale.paymentMethod == QLatin1String("credit"))
    return sale.status == QLatin1String("paid") ? u"Booked sale, now paid"_s : u"Booked - to be paid"_s;
  if (sale.paymentMethod == QLatin1String("card")) return u"Paid by card"_s;
  return u"Paid by bank transfer"_s;
}

kit::Map FlutterwavePos::receiptFor(const CounterSale &sale) {
  kit::List fields;
  // Adds one printed row; a null body makes a row that has only its header text.
  const auto field = [&fields](const QString &header, const kit::Value &body, const char *alignment, int size, bool bold) {
    fields.push_back(kit::Map{{u"header"_s, header}, {u"body"_s, body}, {u"alignment"_s, QString::fromLatin1(alignment)},
                              {u"textSize"_s, size}, {u"bold"_s, bold}, {u"isMultiLine"_s, false}});
  };
  field(sale.businessName.isEmpty() ? u"Talvik"_s : sale.businessName, nullptr, "CENTER", 30, true);
  field(sale.isCashOut() ? u"CASH-OUT RECEIPT"_s : u"RECEIPT"_s, nullptr, "CENTER", 24, false);
  // Each row shows the line's total, not the unit price: 3 pieces at 50000 kobo print as 150000
  // kobo, which is N1,500.00.
  for (const CounterLine &line : sale.lines)
    field(QString::number(line.quantity) + u" x "_s + line.name, counterPrintedMoney(line.quantity * line.priceKobo), "LEFT",
          24, false);
  // Taken from the sale itself, not added up from the rows above.
  field(sale.isCashOut() ? u"TRANSFERRED"_s : u"TOTAL"_s, counterPrintedMoney(sale.amountKobo), "LEFT", 24, true);
  field(counterPaymentPhrase(sale), nullptr, "LEFT", 24, false);
  field(counterPrintedTime(sale), nullptr, "LEFT", 24, false);
  if (!sale.receiptNumber.isEmpty()) field(u"Receipt no."_s, sale.receiptNumber, "LEFT", 24, false);
  if (!sale.actorName.isEmpty()) field(u"Served by"_s, sale.actorName, "LEFT", 24, false);
  field(u"Thank you. Recorded on Talvik."_s, nullptr, "CENTER", 24, false);
  return kit::Map{{u"textFields"_s, fields}, {u"logo"_s, u""_s}, {u"withBarCode"_s, false}};
}

kit::Value FlutterwavePos::redact(const kit::Value &value, const QString &key) {
  // Matches anywhere in the key and in any case, so it hides too much rather than too little:
  // "shipping" contains "pin" and is hidden as well.
  static const QRegularExpression sensitive(
      u"key|pin|tmk|tsk|tpk|ipek|ksn|secret|token|password|session|pan|track|cvv|icc|emv|expiry|cardholder"_s,
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression hexOnly(u"^[0-9A-Fa-f]{24,}$"_s);
  static const QRegularExpression cardDigits(u"\\d{13,19}"_s);
  static const QRegularExpression spacesAndHyphens(u"[\\s-]"_s);
  const kit::Value hidden(u"<hidden>"_s);
  // Tested before the value's type, so a map or list under such a key is hidden whole.
  if (sensitive.match(key).hasMatch()) return hidden;
  if (value.isMap()) {
    kit::Map out;
    const kit::Map &m = value.asMap();
    for (const QString &k : m.keys()) out.insert(k, redact(m.value(k), k));
    return out;
  }
  if (value.isList()) {
    kit::List out;
    // List items have no key of their own and are judged by their content.
    for (const kit::Value &item : value.asList()) out.push_back(redact(item, {}));
    return out;
  }
  const QString text = value.isNull() ? QString() : value.asString();
  // JSON held in a text is opened, so that the keys inside it are tested too; the result then
  // holds the decoded structure in place of the text.
  if (const std::optional<kit::Value> decoded = json(text)) return redact(*decoded, {});
  // Spaces and hyphens are removed first, so a 16-digit number written in groups of four is still
  // found. Hex text must fill the whole value and have at least 24 characters.
  if (hexOnly.match(text).hasMatch() || cardDigits.match(QString(text).remove(spacesAndHyphens)).hasMatch()) return hidden;
  return value;
}

QStringList FlutterwavePos::reportParts(const kit::Value &reply) {
  const kit::Value whole = reply.isNull() ? kit::Value(kit::Map{{u"reply"_s, nullptr}}) : reply;
  // Redacted before it is cut; a number split between two parts could no longer be recognised.
  const QString text = kit::json::encodeToString(redact(whole));
  constexpr qsizetype partLength = 580;
  // Rounds up: 1200 characters give (1200 + 579) / 580 = 3 parts, of 580, 580 and 40. Beyond 6
  // parts, or 3480 characters, the rest is dropped.
  const qsizetype count = std::clamp<qsizetype>((text.size() + partLength - 1) / partLength, 1, 6);
  QStringList parts;
  for (qsizetype i = 0; i < count; ++i) parts << text.mid(i * partLength, partLength);
  return parts;
}

void FlutterwavePos::report(const QString &context, const kit::Value &reply) {
  const QStringList parts = reportParts(reply);
  // Parts are numbered from 1 and carry the total, so the log's reader can join them in order and
  // notice a missing one.
  for (qsizetype i = 0; i < parts.size(); ++i)
    ClientErrorLog::record(context, parts[i], kit::Map{{u"part"_s, qint64(i + 1)}, {u"of"_s, qint64(parts.size())}});
}
