#include "cloud/local/api/common/business_roster.h"
#include "cloud/local/rules/all_rules.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace business_document_rules {

inline constexpr qint64 maxDocumentKobo = 1'000'000'000'000;  // ten billion naira
inline constexpr qsizetype maxDocumentText = 500;
inline constexpr size_t maxDocumentLines = 100;

bool documentText(const kit::Value &v, bool mayBeEmpty = true) {
  return v.isString() && v.toString().size() <= maxDocumentText && (mayBeEmpty || !v.toString().trimmed().isEmpty());
}

bool documentWhole(const kit::Value &v, qint64 low, qint64 high) { return v.isInt() && v.toInt() >= low && v.toInt() <= high; }

// The server's time of this write: the store stamps commits with the system clock, whatever clock a
// test runs the app on.
bool serverTimeNow(const kit::Value &v) {
  if (!v.isTimestamp()) return false;
  const qint64 ms = v.toTimestamp().toDateTimeUtc().toMSecsSinceEpoch();
  return std::abs(ms - QDateTime::currentMSecsSinceEpoch()) <= 2 * 60 * 1000;
}

// A new document as the workspace writes it: these keys only, "open", no payment yet, the server's
// time, a number made of the kind's prefix and the id, and an amount that is exactly what its lines
// and tax come to, so a forged total never reaches a customer's Pay button.
bool newDocumentShape(const AccessRequest &r) {
  const kit::Map &d = *r.after;
  static const QSet<QString> keys{"number", "kind", "customerName", "description", "lineItems", "taxTenthPercent",
                                  "amountKobo", "status", "paymentReference", "createdAt"};
  for (const auto &field : d)
    if (!keys.contains(field.key)) return false;
  if (d.value(u"status"_s).optString() != u"open"_s || d.value(u"paymentReference"_s).optString() != QString()) return false;
  if (!serverTimeNow(d.value(u"createdAt"_s))) return false;
  if (!documentText(d.value(u"customerName"_s), false) || !documentText(d.value(u"description"_s))) return false;
  const bool lined = d.contains(u"lineItems"_s);
  QString kind = u"invoice"_s;
  if (d.contains(u"kind"_s)) {
    kind = d.value(u"kind"_s).optString().value_or(QString());
    if (kind != u"invoice"_s && kind != u"quotation"_s && kind != u"proposal"_s && kind != u"letter"_s) return false;
  }
  static const QHash<QString, QString> prefixes{{"invoice", "INV"}, {"quotation", "QUO"}, {"proposal", "PRO"}, {"letter", "LET"}};
  static const QRegularExpression numbered(u"^([A-Z]{3})-\\d{4}-([A-Z0-9]{6})$"_s);
  const auto match = numbered.match(d.value(u"number"_s).optString().value_or(QString()));
  if (!match.hasMatch() || match.captured(1) != prefixes.value(kind) ||
      match.captured(2) != r.params.value(u"documentId"_s).left(6).toUpper())
    return false;
  const kit::Value &amount = d.value(u"amountKobo"_s);
  if (!documentWhole(amount, 1, maxDocumentKobo)) return false;
  if (!lined) return !d.contains(u"kind"_s) && !d.contains(u"taxTenthPercent"_s);
  const kit::Value &tax = d.value(u"taxTenthPercent"_s);
  if (!documentWhole(tax, 0, 1000) || !d.value(u"description"_s).toString().isEmpty()) return false;
  const kit::Value &lines = d.value(u"lineItems"_s);
  if (!lines.isList() || lines.toList().empty() || lines.toList().size() > maxDocumentLines) return false;
  qint64 subtotal = 0;
  for (const kit::Value &line : lines.toList()) {
    if (!line.isMap() || line.toMap().size() != 3) return false;
    const kit::Map &l = line.toMap();
    const kit::Value &q = l.value(u"quantity"_s), &p = l.value(u"unitPriceKobo"_s);
    if (!documentText(l.value(u"description"_s), false) || !documentWhole(q, 1, 1'000'000) || !documentWhole(p, 1, maxDocumentKobo))
      return false;
    subtotal += q.toInt() * p.toInt();
    if (subtotal > maxDocumentKobo) return false;
  }
  return amount.toInt() == subtotal + subtotal * tax.toInt() / 1000;
}

}  // namespace business_document_rules

void registerBusinessDocumentRules(AccessRules &rules, Store &store) {
  // The business's team reads and creates its documents; every later change (payment, conversion,
  // cancellation, links) is the server's, and the parent document is the server's alone.
  rules.allow(u"aiBusinessInvoices/{merchantId}/invoices/{documentId}"_s, [&store](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    const QString merchantId = r.params.value(u"merchantId"_s);
    if (!business::isWellFormedId(merchantId) || !business::roleOf(store, merchantId, r.uid)) return false;
    if (isRead(r.operation)) return true;
    return r.operation == Operation::Create && r.after && business_document_rules::newDocumentShape(r);
  });
  rules.serverOnly(u"aiBusinessInvoices/{merchantId}"_s);
  rules.serverOnly(u"businessDocumentLinks/{publicId}"_s);
}

}  // namespace cloud::local
