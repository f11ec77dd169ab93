/*
 * Turns stored maps into wallet and ledger records, and formats amounts and account numbers for
 * display. Each fromMap() reads field by field and falls back to a default when a value is missing
 * or of the wrong kind, so one bad field does not lose the record. SaleLine::listFrom() does the
 * same for the lines inside a ledger entry. Amounts are whole kobo throughout, and businessMoney()
 * splits them into naira and kobo only for display.
 */
#include "app/business/wallet/business_wallet_records.h"

#include <cmath>

#include "kit/clock.h"

using namespace Qt::StringLiterals;

// The inverse of outflowMethodCode(); the strings must match in both. An unknown or empty code
// gives no method instead of a guess.
std::optional<OutflowMethod> outflowMethodFromCode(const QString &code) {
  if (code == u"bank_withdrawal"_s) return OutflowMethod::bankWithdrawal;
  if (code == u"wallet_transfer"_s) return OutflowMethod::walletTransfer;
  return std::nullopt;
}

QString outflowMethodCode(OutflowMethod method) {
  return method == OutflowMethod::bankWithdrawal ? u"bank_withdrawal"_s : u"wallet_transfer"_s;
}

namespace {

// Accepts both forms a time may be stored in, ISO text or a timestamp. A timestamp is cut to
// milliseconds: 1 s and 500000000 ns give 1500 ms. BusinessWallet::isOn() depends on this result,
// so any other kind reads as no consent.
std::optional<QDateTime> consentTimeOf(const kit::Value &v) {
  if (v.isNull()) return std::nullopt;
  if (v.isString()) return kit::parseIso(v.toString());
  if (v.isTimestamp()) {
    const kit::Timestamp &t = v.toTimestamp();
    return QDateTime::fromMSecsSinceEpoch(t.seconds * 1000 + t.nanoseconds / 1000000, Qt::UTC);
  }
  return std::nullopt;
}

QString ledgerText(const kit::Map &data, const char *key) {
  const kit::Value &v = data.value(QString::fromLatin1(key));
  return v.isNull() ? QString() : v.asString();
}

}  // namespace

BusinessWallet BusinessWallet::fromMap(const kit::Map &d) {
  BusinessWallet w;
  w.balanceKobo = businessNumber(d.value(u"balanceKobo"_s));
  w.frozenKobo = businessNumber(d.value(u"frozenKobo"_s));
  w.totalInflowsKobo = businessNumber(d.value(u"totalInflowsKobo"_s));
  w.totalOutflowsKobo = businessNumber(d.value(u"totalOutflowsKobo"_s));
  const kit::Value &score = d.value(u"creditScore"_s);
  // Stays empty when nothing is stored, which keeps "no score" apart from a score of 0.
  if (!score.isNull()) w.creditScore = businessNumber(score);
  w.consentedAt = consentTimeOf(d.value(u"consentedAt"_s));
  w.freezePercent = businessNumber(d.value(u"freezePercent"_s));
  w.riskPoolPercent = businessNumber(d.value(u"riskPoolPercent"_s));
  const kit::Value &facility = d.value(u"hasCreditFacility"_s);
  w.hasCreditFacility = facility.isBool() && facility.toBool();
  return w;
}

QList<LedgerFigure> ledgerFigures(const QList<BusinessLedgerEntry> &entries) {
  QList<LedgerFigure> out;
  out.reserve(entries.size());
  for (const auto &e : entries) out << e.figure();
  return out;
}

QList<SaleLine> SaleLine::listFrom(const kit::Value &value) {
  QList<SaleLine> out;
  if (!value.isList()) return out;
  // Cuts fractions towards zero, 2.9 to 2 and -2.9 to -2. The bound of 9.0e18 lies below the
  // largest qint64, about 9.22e18, as converting a larger double would be undefined; such values,
  // NaN and other kinds give `def`.
  const auto truncated = [](const kit::Value &v, qint64 def) {
    if (v.isInt()) return v.toInt();
    if (v.isDouble() && std::isfinite(v.toDouble()) && std::fabs(v.toDouble()) < 9.0e18) return qint64(std::trunc(v.toDouble()));
    return def;
  };
  for (const kit::Value &element : value.toList()) {
    if (!element.isMap()) continue;
    const kit::Map &m = element.toMap();
    SaleLine line;
    const qint64 storedQuantity = truncated(m.value(u"quantity"_s), 1);
    line.quantity = storedQuantity >= 1 ? storedQuantity : 1;
    // `priceKobo` stands in only when `unitKobo` is null or missing, so a stored unit price of 0
    // is kept.
    const kit::Value &unit = m.value(u"unitKobo"_s).isNull() ? m.value(u"priceKobo"_s) : m.value(u"unitKobo"_s);
    line.unitKobo = truncated(unit, 0);
    const kit::Value &name = m.value(u"name"_s);
    line.name = name.isNull() || name.asString().trimmed().isEmpty() ? u"Item"_s : name.asString();
    const kit::Value &total = m.value(u"lineKobo"_s);
    // A stored total wins over the product. Without one, 3 items at 50000 kobo give 150000.
    line.lineKobo = total.isNull() ? storedQuantity * line.unitKobo : truncated(total, 0);
    out << line;
  }
  return out;
}

QString SaleLine::label() const { return QString::number(quantity) + u" x "_s + name; }

BusinessLedgerEntry BusinessLedgerEntry::fromMap(const QString &id, const kit::Map &d) {
  BusinessLedgerEntry e;
  e.id = id;
  e.businessId = ledgerText(d, "businessId");
  const kit::Value &marked = d.value(u"isInflow"_s);
  // Either mark is enough to make an entry an inflow. It is settled first because the purpose is
  // read only for outflows and the merchant fee only for inflows.
  e.isInflow = ledgerText(d, "direction") == u"credit"_s || (marked.isBool() && marked.toBool());
  e.amountKobo = businessNumber(d.value(u"amountKobo"_s));
  e.frozenKobo = businessNumber(d.value(u"frozenKobo"_s));
  if (!e.isInflow && !d.value(u"purpose"_s).isNull()) e.purpose = outflowPurposeFromCode(ledgerText(d, "purpose"));
  e.method = outflowMethodFromCode(ledgerText(d, "method"));
  e.description = ledgerText(d, "description");
  e.counterparty = ledgerText(d, "counterparty");
  e.narration = ledgerText(d, "narration").trimmed();
  const kit::Value &created = d.value(u"createdAt"_s);
  std::optional<QDateTime> at;
  if (created.isString()) at = kit::parseIso(created.toString());
  else if (created.isTimestamp()) at = consentTimeOf(created);
  // An entry without a readable time counts as created now, so createdAt is valid for code that
  // sorts or groups by it.
  e.createdAt = at && at->isValid() ? at->toLocalTime() : kit::Clock::now();
  e.source = ledgerText(d, "source");
  e.reference = ledgerText(d, "reference");
  e.paidBy = ledgerText(d, "paidBy");
  e.lines = SaleLine::listFrom(d.value(u"lines"_s));
  // Never negative, so a stored fee of -200 reads as 0.
  if (e.isInflow) e.merchantFeeKobo = std::max<qint64>(0, businessNumber(d.value(u"merchantFeeKobo"_s)));
  return e;
}

// With outflowKobo() this splits the group by isInflow, so each entry counts in exactly one of the
// two sums.
qint64 LedgerDayGroup::inflowKobo() const {
  qint64 sum = 0;
  for (const auto &e : entries)
    if (e.isInflow) sum += e.amountKobo;
  return sum;
}

qint64 LedgerDayGroup::outflowKobo() const {
  qint64 sum = 0;
  for (const auto &e : entries)
    if (!e.isInflow) sum += e.amountKobo;
  return sum;
}

QString businessMoney(qint64 kobo) {
  const bool negative = kobo < 0;
  // Adding 1 before negating keeps the smallest qint64 from overflowing. For -5 that is 4 + 1 = 5,
  // shown as -₦0.05.
  const quint64 magnitude = negative ? quint64(-(kobo + 1)) + 1 : quint64(kobo);
  QString whole = QString::number(magnitude / 100);
  // Commas go in from the right, so earlier insertions do not shift later positions. "1234567"
  // gets one at 4, then one at 1, and becomes "1,234,567"; three digits or fewer get none.
  for (qsizetype i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, u',');
  return (negative ? u"-₦"_s : u"₦"_s) + whole + u'.' + QString::number(magnitude % 100).rightJustified(2, u'0');
}

QString groupedAccountNumber(const QString &number) {
  if (number.size() != 10) return number;
  return number.left(3) + u' ' + number.mid(3, 3) + u' ' + number.mid(6);
}
