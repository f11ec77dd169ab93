// The card-terminal desk's report of a month: each terminal's sales as the processor reported them, the
// counter's card sales, and what was credited and what it cost, from the ledger's own entries.

#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/admin/pos_money_internal.h"
#include "cloud/local/api/router.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/store/store.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace pos_money {

using wallet::refusal;

// ---- staff: the month's report ----

// A month of West Africa time, as the UTC instants it spans.
struct Month {
  // The range is half-open: fromMs is the month's first instant and toMs the first instant of the
  // next month, so a record falling exactly on the boundary counts in one month only.
  qint64 fromMs = 0, toMs = 0;
  // A text that does not parse as a date is in no month, so a record without a usable date drops
  // out of the report instead of stopping it.
  bool holds(const QString &iso) const {
    const auto at = kit::parseIso(iso);
    if (!at) return false;
    const qint64 ms = at->toMSecsSinceEpoch();
    return ms >= fromMs && ms < toMs;
  }
};

// The pattern fixes the shape and QDate then checks the month number: "2024-13" passes the first
// test and fails the second. Either failure gives nullopt, which report answers with a 400.
std::optional<Month> monthOf(const QString &key) {
  static const QRegularExpression shape(u"^\\d{4}-\\d{2}$"_s);
  if (!shape.match(key).hasMatch()) return std::nullopt;
  const QDate first = QDate::fromString(key + u"-01"_s, u"yyyy-MM-dd"_s);
  if (!first.isValid()) return std::nullopt;
  // The offset is 3600 seconds, one hour ahead of UTC, with no daylight saving. The month 2024-03
  // therefore runs from 2024-02-29 23:00 UTC up to 2024-03-31 23:00 UTC.
  const QTimeZone wat(3600);
  return Month{QDateTime(first, QTime(0, 0), wat).toMSecsSinceEpoch(), QDateTime(first.addMonths(1), QTime(0, 0), wat).toMSecsSinceEpoch()};
}

struct Row {
  QString serial, terminalId, businessId, status;
  bool fleet = false;  // a terminal of the desk, not only a serial the processor named
  // Counts and kobo sums all start at zero because buildReport adds to them from several sources,
  // in whichever order the records come.
  qint64 approvedCount = 0, approvedKobo = 0, declinedCount = 0, uncertainCount = 0, settledKobo = 0, mscKobo = 0;
  qint64 pto = 0, ptsp = 0, orvane = 0;
};

// Of each card fee: OlivePay 37.5% (its PTO 30%, its PTSP 7.5%) and Orvane 12.5%, in whole kobo.
void share(Row &row) {
  // Integer division drops the fraction of each share separately. A fee of 1001 kobo gives 300, 75
  // and 125, where the exact figures are 300.3, 75.075 and 125.125.
  row.pto = row.mscKobo * 300 / 1000;
  row.ptsp = row.mscKobo * 75 / 1000;
  row.orvane = row.mscKobo * 125 / 1000;
}

// The rows hold fleet terminals first and then other serials in the order they were met. The three
// counters cover the fleet alone, not the extra serials.
struct Report {
  QList<Row> rows;
  Row totals;
  qint64 terminals = 0, deployed = 0, active = 0;
};

// Four passes fill the same rows: the fleet, the processor's events, the counter's card sales and
// the ledger entries. The fleet has to come first, since later passes only fill in what it left
// empty.
Report buildReport(Store &store, const Month &month) {
  QMap<QString, Row> bySerial;  // upper-case serial
  QList<QString> order;
  // Finds the row of a serial or creates it. Case is ignored for matching, so "ab1" and "AB1"
  // share a row that shows the spelling met first; order remembers the sequence the map itself
  // would lose.
  const auto rowOf = [&](const QString &serial) -> Row & {
    const QString k = serial.toUpper();
    if (!bySerial.contains(k)) {
      order << k;
      bySerial[k].serial = serial;
    }
    return bySerial[k];
  };
  QuerySpec terminals;
  terminals.collectionPath = u"posTerminals"_s;
  std::vector<Document> fleet = queryOf(store, terminals);
  std::sort(fleet.begin(), fleet.end(), [](const Document &a, const Document &b) {
    return textOf(a.data, u"serial"_s) < textOf(b.data, u"serial"_s);
  });
  Report out;
  for (const Document &t : fleet) {
    const QString serial = textOf(t.data, u"serial"_s);
    // Without a serial nothing can be matched to the terminal, so it gets no row and is left out
    // of the terminal count too.
    if (serial.isEmpty()) continue;
    Row &row = rowOf(serial);
    row.terminalId = textOf(t.data, u"terminalId"_s);
    row.businessId = textOf(t.data, u"businessId"_s);
    row.status = textOf(t.data, u"status"_s);
    row.fleet = true;
    ++out.terminals;
    // Deployed means assigned to a business and neither in stock nor revoked, whether or not it
    // sold anything this month.
    if (!row.businessId.isEmpty() && row.status != "stock"_L1 && row.status != "revoked"_L1) ++out.deployed;
  }
  // Sales as the processor reported them; an approved one of a counter sale counts with that sale.
  QuerySpec q;
  q.collectionPath = u"posCardEvents"_s;
  q.filters.push_back(Filter::where(u"type"_s, FilterOp::Equal, u"PURCHASE"_s));
  for (const Document &d : queryOf(store, q)) {
    if (!month.holds(textOf(d.data, u"receivedAt"_s))) continue;
    // The counterSales pass below counts this payment, so counting it here would double it. A
    // declined attempt at a counter sale has no such second record and still counts here.
    if (approvedPurchase(d.data) && !textOf(d.data, u"counterSaleId"_s).isEmpty()) continue;
    Row &row = rowOf(textOf(d.data, u"serial"_s));
    // Only a gap is filled, so the terminal id in the fleet's own record wins over the one in the
    // event.
    if (row.terminalId.isEmpty()) row.terminalId = textOf(d.data, u"terminalId"_s);
    // A serial outside the fleet is named by the business its sales were attached to.
    if (!row.fleet && row.businessId.isEmpty()) row.businessId = textOf(d.data, u"businessId"_s);
    if (approvedPurchase(d.data)) {
      ++row.approvedCount;
      row.approvedKobo += d.data.value(u"amountKobo"_s).asInt();
    } else {
      ++row.declinedCount;
    }
  }
  // Card sales at the counter, paid (in the month they were paid, whoever found them paid) and held.
  QuerySpec sales;
  sales.collectionPath = u"counterSales"_s;
  sales.filters.push_back(Filter::where(u"paymentMethod"_s, FilterOp::Equal, u"card"_s));
  for (const Document &d : queryOf(store, sales)) {
    const QString status = textOf(d.data, u"status"_s);
    // The sale's card.terminalId serves as the row's serial here, so it has to equal the fleet's
    // serial, apart from case, to land in the same row.
    const QString serial = textOf(d.data.value(u"card"_s).asMap(), u"terminalId"_s);
    if (serial.isEmpty()) continue;
    // An uncertain sale counts by its creation and a paid one by its payment. A sale made in March
    // and found paid in April leaves March's uncertain count and joins April's approved sales.
    if (status == "uncertain"_L1 && month.holds(textOf(d.data, u"createdAt"_s))) ++rowOf(serial).uncertainCount;
    if (status == "paid"_L1 && month.holds(textOf(d.data, u"paidAt"_s))) {
      Row &row = rowOf(serial);
      ++row.approvedCount;
      row.approvedKobo += grossOfSale(d.data);
    }
  }
  // What was credited and what it cost: the ledger's own entries of the month.
  QHash<QString, QString> serialOfSale;
  for (const QString &kind : {creditKind, u"counter_card"_s}) {
    QuerySpec entries;
    entries.collectionPath = u"ledgerEntries"_s;
    entries.filters.push_back(Filter::where(u"kind"_s, FilterOp::Equal, kind));
    for (const Document &e : queryOf(store, entries)) {
      if (!month.holds(textOf(e.data, u"createdAt"_s))) continue;
      // The entry's own serial is preferred; an entry without one is traced through its sale to
      // the terminal that took the card.
      QString serial = textOf(e.data, u"serial"_s);
      if (serial.isEmpty()) {
        const QString saleId = textOf(e.data, u"saleId"_s);
        if (!serialOfSale.contains(saleId)) {
          // The id becomes part of a document path, so one with path characters is never looked
          // up. A missing sale is cached as an empty serial, which saves reading it again for the
          // next entry.
          const auto sale = saleId.isEmpty() || carriesPathCharacters(saleId) ? std::nullopt : readDocument(store, salesPath + saleId);
          serialOfSale.insert(saleId, sale ? textOf(sale->value(u"card"_s).asMap(), u"terminalId"_s) : QString());
        }
        serial = serialOfSale.value(saleId);
      }
      // Entries that cannot be traced share one row, so their money still reaches the totals.
      if (serial.isEmpty()) serial = u"(unknown)"_s;
      Row &row = rowOf(serial);
      for (const kit::Value &p : e.data.value(u"postings"_s).asList()) {
        const kit::Map posting = p.asMap();
        const qint64 amount = posting.value(u"amountKobo"_s).asInt();
        // Only the negative postings make up the settled sum, with the sign turned. Postings of
        // -10000, 9850 and 150, the last on the fees account, add 10000 to settledKobo and 150 to
        // mscKobo.
        if (amount < 0) row.settledKobo += -amount;
        if (posting.value(u"account"_s).asString() == wallet::systemAccount(wallet::fees)) row.mscKobo += amount;
      }
    }
  }
  for (const QString &k : order) {
    Row row = bySerial.value(k);
    // The shares are worked out only now, when mscKobo has its final value.
    share(row);
    if (row.fleet && row.approvedCount > 0) ++out.active;
    // Each number is summed through a member pointer, so a new numeric field must be listed here
    // to reach the totals. The shares are added as rounded per row: two fees of 10 kobo give a
    // ptsp total of 0, though one fee of 20 would give 1.
    for (qint64 Row::*field : {&Row::approvedCount, &Row::approvedKobo, &Row::declinedCount, &Row::uncertainCount, &Row::settledKobo,
                        &Row::mscKobo, &Row::pto, &Row::ptsp, &Row::orvane})
      out.totals.*field += row.*field;
    out.rows << row;
  }
  return out;
}

QString businessNameOf(Store &store, const QString &businessId, QHash<QString, QString> &cache) {
  if (businessId.isEmpty() || carriesPathCharacters(businessId)) return {};
  // An empty name is cached as well, so a business without a profile is read once per report.
  if (!cache.contains(businessId))
    cache.insert(businessId, textOf(readDocument(store, u"businessProfiles/"_s + businessId).value_or(kit::Map{}), u"businessName"_s).trimmed());
  return cache.value(businessId);
}

// Serves both the rows and the totals of the JSON answer. The status is not part of it; only the
// CSV carries that column.
kit::Map rowView(const Row &row) {
  return kit::Map{{"serial", row.serial},         {"terminalId", row.terminalId},       {"businessId", row.businessId},
                  {"approvedCount", row.approvedCount}, {"approvedKobo", row.approvedKobo}, {"declinedCount", row.declinedCount},
                  {"uncertainCount", row.uncertainCount}, {"settledKobo", row.settledKobo}, {"mscKobo", row.mscKobo},
                  {"olivePtoKobo", row.pto},      {"olivePtspKobo", row.ptsp},          {"orvaneKobo", row.orvane}};
}

Response report(Store &store, const Request &r) {
  const QString key = r.queryValue(u"month"_s).trimmed();
  const auto month = monthOf(key);
  if (!month) return refusal(400, u"Choose a month as yyyy-MM."_s);
  const Report rep = buildReport(store, *month);
  QHash<QString, QString> names;
  if (r.queryValue(u"format"_s) == "csv"_L1) {
    QString out = u"month,serial,terminalId,businessId,businessName,status,approvedCount,approvedNaira,declinedCount,uncertainCount,"
                  "settledNaira,mscNaira,olivePtoNaira,olivePtspNaira,orvaneNaira\n"_s;
    // The values must follow the header's column order. The month goes in without cell() because
    // monthOf let through only digits and a dash.
    const auto line = [&](const Row &row, const QString &name) {
      out += QStringList{key, cell(row.serial), cell(row.terminalId), cell(row.businessId), cell(name), cell(row.status),
                         QString::number(row.approvedCount), nairaCell(row.approvedKobo), QString::number(row.declinedCount),
                         QString::number(row.uncertainCount), nairaCell(row.settledKobo), nairaCell(row.mscKobo), nairaCell(row.pto),
                         nairaCell(row.ptsp), nairaCell(row.orvane)}
                 .join(u',');
      out += u'\n';
    };
    for (const Row &row : rep.rows) line(row, businessNameOf(store, row.businessId, names));
    Row total = rep.totals;
    total.serial = u"Total"_s;
    line(total, {});
    Response reply = Response::ofBytes(out.toUtf8(), "text/csv; charset=utf-8");
    reply.headers.append(std::pair<QByteArray, QByteArray>("content-disposition", "attachment; filename=\"talvik-pos-report-" + key.toLatin1() + ".csv\""));
    return reply;
  }
  kit::List rows;
  for (const Row &row : rep.rows) {
    kit::Map v = rowView(row);
    v.insert(u"businessName"_s, businessNameOf(store, row.businessId, names));
    rows.push_back(v);
  }
  kit::Map totals = rowView(rep.totals);
  // The sums belong to no single terminal, so the identifying fields, empty in the totals row, are
  // taken out before the fleet counters go in.
  totals.remove(u"serial"_s);
  totals.remove(u"terminalId"_s);
  totals.remove(u"businessId"_s);
  totals.insert(u"terminals"_s, rep.terminals);
  totals.insert(u"deployed"_s, rep.deployed);
  totals.insert(u"active"_s, rep.active);
  return Response::ofJson(ok({{"month", key}, {"totals", totals}, {"terminals", rows}}));
}

}  // namespace pos_money

}  // namespace cloud::local
