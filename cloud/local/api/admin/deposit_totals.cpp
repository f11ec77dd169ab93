#include "cloud/local/api/admin/deposit_totals.h"

#include <QDate>
#include <QHash>

#include <map>

using namespace Qt::StringLiterals;

namespace cloud::local::admin_deposits {

namespace deposit_rows {

struct Row {
  qint64 virtualAccount = 0, card = 0, checkoutOther = 0, unclassified = 0;
  qint64 flutterwave = 0, seerbit = 0, paystack = 0, unknownProcessor = 0;
  qint64 total = 0, count = 0;

  void add(qint64 amount, const QString &arrival, const QString &processor) {
    if (arrival == "virtual_account"_L1) virtualAccount += amount;
    else if (arrival == "card"_L1) card += amount;
    else if (arrival == "checkout_other"_L1) checkoutOther += amount;
    else unclassified += amount;
    if (processor == "flutterwave"_L1) flutterwave += amount;
    else if (processor == "seerbit"_L1) seerbit += amount;
    else if (processor == "paystack"_L1) paystack += amount;
    else unknownProcessor += amount;
    total += amount;
    ++count;
  }

  kit::Map toMap(const QString &period) const {
    return kit::Map{{"period", period},
                    {"virtual_account", virtualAccount},
                    {"card", card},
                    {"checkout_other", checkoutOther},
                    {"unclassified", unclassified},
                    {"flutterwave", flutterwave},
                    {"seerbit", seerbit},
                    {"paystack", paystack},
                    {"unknown_processor", unknownProcessor},
                    {"total", total},
                    {"count", count}};
  }
};

// How a funding row's money arrived: by card, by a transfer to the person's own account number, or by
// a transfer to a one-off account of a checkout.
QString arrivalOf(const kit::Map &row) {
  const QString channel = row.value(u"channel"_s).asString();
  if (channel == "card"_L1) return u"card"_s;
  if (channel == "bank_transfer"_L1)
    return row.value(u"fundingId"_s).asString().isEmpty() ? u"virtual_account"_s : u"checkout_other"_s;
  return {};
}

// Which provider processed it: the one the row names; a transfer to a person's own account number
// arrives through the provider of those accounts.
QString processorOf(const kit::Map &row, const QString &arrival) {
  const QString named = row.value(u"provider"_s).asString().toLower();
  if (named == "flutterwave"_L1 || named == "seerbit"_L1 || named == "paystack"_L1) return named;
  if (arrival == "virtual_account"_L1) return u"flutterwave"_s;
  return {};
}

int digits(const QString &s, int from, int n) {
  int v = 0;
  for (int i = from; i < from + n; ++i) {
    const int d = s.at(i).unicode() - u'0';
    if (d < 0 || d > 9) return -1;
    v = v * 10 + d;
  }
  return v;
}

// The West Africa day of a stored UTC time ("2026-12-19T23:30:00.000Z" is the 20th).
QDate watDayOf(const QString &iso) {
  if (iso.size() >= 20 && iso.endsWith(u'Z') && iso.at(10) == u'T') {
    const QDate utc(digits(iso, 0, 4), digits(iso, 5, 2), digits(iso, 8, 2));
    const int hour = digits(iso, 11, 2);
    if (utc.isValid() && hour >= 0) return hour >= 23 ? utc.addDays(1) : utc;
  }
  const QDateTime t = QDateTime::fromString(iso, Qt::ISODateWithMs);
  return t.isValid() ? t.toUTC().addSecs(3600).date() : QDate();
}

QString weekOf(const QDate &day) {
  int year = 0;
  const int week = day.weekNumber(&year);
  return u"%1-W%2"_s.arg(year).arg(week, 2, 10, QLatin1Char('0'));
}

kit::List newestFirst(const std::map<QString, Row> &rows) {
  kit::List out;
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) out.push_back(it->second.toMap(it->first));
  return out;
}

}  // namespace deposit_rows

kit::Map depositTotals(Store &store, int days, const QDateTime &nowUtc) {
  using namespace deposit_rows;
  const QDate today = nowUtc.toUTC().addSecs(3600).date();
  const QDate first = today.addDays(-(days - 1));
  // West Africa midnight of the first day, in the stored form of UTC times.
  const QString since = QDateTime(first, QTime(0, 0), Qt::UTC).addSecs(-3600).toString(Qt::ISODateWithMs);

  QuerySpec spec;
  spec.collectionPath = u"walletTransactions"_s;
  // One equality on the type, which the store's index answers without learning a pair of fields; the
  // window is checked on each row below.
  spec.filters.push_back(Filter::where(u"type"_s, FilterOp::Equal, u"funding"_s));
  const std::vector<Document> found = store.query(spec, Caller::serverRights());

  Row totals;
  std::map<QString, Row> daily, weekly, monthly;
  QHash<QString, QDate> dayOfPrefix;  // by the time's first 13 characters: date and hour
  qint64 skipped = 0;
  for (const Document &doc : found) {
    const kit::Map &row = doc.data;
    const QString at = row.value(u"createdAt"_s).asString();
    if (at < since || row.value(u"direction"_s).asString() != "credit"_L1) continue;
    if (row.value(u"status"_s).asString() != "completed"_L1) {
      ++skipped;
      continue;
    }
    const QString prefix = at.left(13);
    auto known = dayOfPrefix.constFind(prefix);
    const QDate day = known != dayOfPrefix.constEnd() && at.endsWith(u'Z') ? *known : watDayOf(at);
    if (known == dayOfPrefix.constEnd() && at.endsWith(u'Z')) dayOfPrefix.insert(prefix, day);
    if (!day.isValid() || day < first || day > today) continue;
    const qint64 amount = row.value(u"amountKobo"_s).asInt();
    const QString arrival = arrivalOf(row);
    const QString processor = processorOf(row, arrival);
    totals.add(amount, arrival, processor);
    daily[day.toString(Qt::ISODate)].add(amount, arrival, processor);
    weekly[weekOf(day)].add(amount, arrival, processor);
    monthly[day.toString(u"yyyy-MM"_s)].add(amount, arrival, processor);
  }
  return kit::Map{{"status", true},
                  {"windowDays", days},
                  {"totals", totals.toMap(u"last %1 days"_s.arg(days))},
                  {"daily", newestFirst(daily)},
                  {"weekly", newestFirst(weekly)},
                  {"monthly", newestFirst(monthly)},
                  {"recordsScanned", qint64(found.size())},
                  {"recordsSkipped", skipped}};
}

}  // namespace cloud::local::admin_deposits
