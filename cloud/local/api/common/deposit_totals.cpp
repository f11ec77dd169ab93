#include "cloud/local/api/common/deposit_totals.h"

#include <QDate>
#include <QHash>
#include <QUuid>

#include <map>
#include <optional>

#include "cloud/local/api/account_support.h"
#include "cloud/wallet_status.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace cloud::local::admin_deposits {

namespace deposit_rows {

struct Row {
  qint64 virtualAccount = 0, card = 0, checkoutOther = 0, unclassified = 0;
  qint64 flutterwave = 0, seerbit = 0, paystack = 0, unknownProcessor = 0;
  qint64 total = 0, count = 0;
  qint64 skipped = 0;  // funding credits not completed: read, not counted

  void add(const Row &o) {
    virtualAccount += o.virtualAccount;
    card += o.card;
    checkoutOther += o.checkoutOther;
    unclassified += o.unclassified;
    flutterwave += o.flutterwave;
    seerbit += o.seerbit;
    paystack += o.paystack;
    unknownProcessor += o.unknownProcessor;
    total += o.total;
    count += o.count;
    skipped += o.skipped;
  }

  // A day's stored totals.
  static Row fromMap(const kit::Map &m) {
    Row r;
    r.virtualAccount = m.value(u"virtual_account"_s).asInt();
    r.card = m.value(u"card"_s).asInt();
    r.checkoutOther = m.value(u"checkout_other"_s).asInt();
    r.unclassified = m.value(u"unclassified"_s).asInt();
    r.flutterwave = m.value(u"flutterwave"_s).asInt();
    r.seerbit = m.value(u"seerbit"_s).asInt();
    r.paystack = m.value(u"paystack"_s).asInt();
    r.unknownProcessor = m.value(u"unknown_processor"_s).asInt();
    r.total = m.value(u"total"_s).asInt();
    r.count = m.value(u"count"_s).asInt();
    r.skipped = m.value(u"skipped"_s).asInt();
    return r;
  }
  kit::Map toStored(const QString &day) const {
    kit::Map m = toMap(day);
    m.remove(u"period"_s);
    m.insert(u"day"_s, day);
    m.insert(u"skipped"_s, skipped);
    return m;
  }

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

// A funding credit as it counts in its day: completed, by how it arrived and who processed it; or
// read and left out. None for a row that is not a funding credit or has no readable day.
struct Counted {
  QDate day;
  Row row;
};
std::optional<Counted> countedOf(const kit::Map &row, QHash<QString, QDate> *dayOfPrefix = nullptr) {
  if (row.value(u"type"_s).asString() != "funding"_L1 || row.value(u"direction"_s).asString() != "credit"_L1) return std::nullopt;
  const QString at = row.value(u"createdAt"_s).asString();
  QDate day;
  if (dayOfPrefix && at.endsWith(u'Z')) {
    const QString prefix = at.left(13);
    auto known = dayOfPrefix->constFind(prefix);
    day = known != dayOfPrefix->constEnd() ? *known : watDayOf(at);
    if (known == dayOfPrefix->constEnd()) dayOfPrefix->insert(prefix, day);
  } else {
    day = watDayOf(at);
  }
  if (!day.isValid()) return std::nullopt;
  Counted c{day, {}};
  if (!cloud::wallet_status::isCompleted(row.value(u"status"_s))) {
    c.row.skipped = 1;
    return c;
  }
  const QString arrival = arrivalOf(row);
  c.row.add(row.value(u"amountKobo"_s).asInt(), arrival, processorOf(row, arrival));
  return c;
}

struct Window {
  QDate today, first;
};
Window windowOf(int days, const QDateTime &nowUtc) {
  const QDate today = nowUtc.toUTC().addSecs(3600).date();
  return {today, today.addDays(-(days - 1))};
}

kit::Map answerOf(int days, const std::map<QDate, Row> &byDay) {
  Row totals;
  std::map<QString, Row> daily, weekly, monthly;
  for (const auto &[day, row] : byDay) {
    totals.add(row);
    if (row.count == 0) continue;  // a day of only unfinished fundings lists no period
    daily[day.toString(Qt::ISODate)].add(row);
    weekly[weekOf(day)].add(row);
    monthly[day.toString(u"yyyy-MM"_s)].add(row);
  }
  return kit::Map{{"status", true},
                  {"windowDays", days},
                  {"totals", totals.toMap(u"last %1 days"_s.arg(days))},
                  {"daily", newestFirst(daily)},
                  {"weekly", newestFirst(weekly)},
                  {"monthly", newestFirst(monthly)},
                  {"recordsScanned", totals.count + totals.skipped},
                  {"recordsSkipped", totals.skipped}};
}

const QString daysCollection = u"depositDays"_s;
const QString statePath = u"depositDays/_state"_s;
QString dayPath(const QDate &day) { return daysCollection + u'/' + day.toString(Qt::ISODate); }

// Every funding row, by day; with `uncountedOnly`, only those not yet in the kept totals.
std::map<QDate, Row> sumRows(Store &store, bool uncountedOnly) {
  QuerySpec spec;
  spec.collectionPath = u"walletTransactions"_s;
  // One equality on the type, which the store's index answers without learning a pair of fields.
  spec.filters.push_back(Filter::where(u"type"_s, FilterOp::Equal, u"funding"_s));
  std::map<QDate, Row> byDay;
  QHash<QString, QDate> dayOfPrefix;  // by the time's first 13 characters: date and hour
  for (const Document &doc : store.query(spec, Caller::serverRights())) {
    if (uncountedOnly && !doc.data.value(u"depositDay"_s).asString().isEmpty()) continue;
    if (const auto c = countedOf(doc.data, &dayOfPrefix)) byDay[c->day].add(c->row);
  }
  return byDay;
}

// A "counting" run that has not finished within this long was left by a node that stopped.
constexpr qint64 staleRunMs = 15 * 60 * 1000;

}  // namespace deposit_rows

kit::Map depositTotalsFromLedger(Store &store, int days, const QDateTime &nowUtc) {
  using namespace deposit_rows;
  const Window w = windowOf(days, nowUtc);
  std::map<QDate, Row> byDay = sumRows(store, false);
  std::map<QDate, Row> inWindow(byDay.lower_bound(w.first), byDay.upper_bound(w.today));
  return answerOf(days, inWindow);
}

kit::Map depositTotals(Store &store, int days, const QDateTime &nowUtc) {
  using namespace deposit_rows;
  const auto state = readDocument(store, statePath);
  if (!state || state->value(u"state"_s).asString() != "built"_L1) return depositTotalsFromLedger(store, days, nowUtc);
  const Window w = windowOf(days, nowUtc);
  // One small document a day: every one is read, the window picked here.
  QuerySpec spec;
  spec.collectionPath = daysCollection;
  std::map<QDate, Row> byDay;
  for (const Document &doc : store.query(spec, Caller::serverRights())) {
    const QDate day = QDate::fromString(doc.data.value(u"day"_s).asString(), Qt::ISODate);
    if (day.isValid() && day >= w.first && day <= w.today) byDay[day].add(Row::fromMap(doc.data));
  }
  return answerOf(days, byDay);
}

void countFunding(ServerTransaction &tx, kit::Map &row, QHash<QString, kit::Map> &days) {
  using namespace deposit_rows;
  const std::optional<Counted> c = countedOf(row);
  if (!c) return;
  // Read in every transaction that records a funding, so one that began before the totals were kept
  // starts again once they are, and counts its row.
  if (!days.contains(QString())) {
    const auto state = tx.get(statePath);
    days.insert(QString(), kit::Map{{"kept", state.has_value()}});
  }
  if (!days.value(QString()).value(u"kept"_s).asBool()) return;
  const QString path = dayPath(c->day);
  if (!days.contains(path)) days.insert(path, tx.get(path).value_or(kit::Map{}));
  Row sum = Row::fromMap(days.value(path));
  sum.add(c->row);
  const kit::Map stored = sum.toStored(c->day.toString(Qt::ISODate));
  days.insert(path, stored);
  tx.set(path, stored);
  row.insert(u"depositDay"_s, c->day.toString(Qt::ISODate));
}

bool rebuildDepositDays(Store &store) {
  using namespace deposit_rows;
  const QString run = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // From this commit on, each funding is counted as it is written and named on its row.
  const bool mine = runServerTransaction(store, [&](ServerTransaction &tx) {
    const auto state = tx.get(statePath);
    if (state) {
      const QString s = state->value(u"state"_s).asString();
      if (s == "built"_L1) return false;
      if (kit::Clock::nowMs() - state->value(u"startedAtMs"_s).asInt() < staleRunMs) return false;  // another node is at it
    }
    tx.set(statePath, kit::Map{{"state", "counting"}, {"run", run}, {"startedAtMs", kit::Clock::nowMs()}});
    return true;
  });
  if (!mine) {
    const auto state = readDocument(store, statePath);
    return state && state->value(u"state"_s).asString() == "built"_L1;
  }
  // The rows written before: none is added to after that commit, so one reading of them holds.
  const std::map<QDate, Row> earlier = sumRows(store, true);
  return runServerTransaction(store, [&](ServerTransaction &tx) {
    const auto state = tx.get(statePath);
    if (!state || state->value(u"run"_s).asString() != run) return false;  // taken over meanwhile
    for (const auto &[day, row] : earlier) {
      const QString path = dayPath(day);
      Row sum = Row::fromMap(tx.get(path).value_or(kit::Map{}));
      sum.add(row);
      tx.set(path, sum.toStored(day.toString(Qt::ISODate)));
    }
    tx.set(statePath, kit::Map{{"state", "built"}, {"run", run}, {"builtAt", utcIsoNow()}});
    return true;
  });
}

}  // namespace cloud::local::admin_deposits
