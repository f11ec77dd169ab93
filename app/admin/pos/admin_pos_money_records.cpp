/*
 * Turns the decoded maps of the administration API into typed records for the desk's report,
 * access, checks and notification pages. Field reads go through the shared admin_records readers,
 * and timeOf() adds the one conversion to local time. The list records build their entries by
 * handing each nested map to the entry type's own fromMap(), so the report's totals and its
 * terminal rows are read by the same code.
 */
#include "app/admin/pos/admin_pos_money_records.h"

#include "app/admin/admin_records.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace pos_money_records {

using admin_records::flag;
using admin_records::maps;
using admin_records::text;
using admin_records::whole;

// Gives none both for an empty text and for one that kit::parseIso cannot read, so a malformed
// time does not stop the rest of the record from being read.
std::optional<QDateTime> timeOf(const kit::Map &m, const QString &key) {
  const QString t = text(m, key);
  if (t.isEmpty()) return std::nullopt;
  const auto at = kit::parseIso(t);
  if (!at) return std::nullopt;
  return at->toLocalTime();
}

}  // namespace pos_money_records

using namespace pos_money_records;

// With no e-mail and the user name "ada" this gives "@ada".
QString PosAccessPerson::contact() const {
  if (!email.isEmpty()) return email;
  if (!username.isEmpty()) return u'@' + username;
  return phoneNumber;
}

PosAccessPerson PosAccessPerson::fromMap(const kit::Map &m) {
  PosAccessPerson p;
  p.uid = text(m, u"uid"_s);
  p.displayName = text(m, u"displayName"_s);
  p.email = text(m, u"email"_s);
  p.phoneNumber = text(m, u"phoneNumber"_s);
  p.username = text(m, u"username"_s);
  p.isAdmin = flag(m, u"isAdmin"_s);
  p.posOperator = flag(m, u"posOperator"_s);
  p.posOperatorGrantedAt = timeOf(m, u"posOperatorGrantedAt"_s);
  p.posOperatorGrantedByName = text(m, u"posOperatorGrantedByName"_s);
  p.posOperatorReason = text(m, u"posOperatorReason"_s);
  return p;
}

PosAccessList PosAccessList::fromMap(const kit::Map &m) {
  PosAccessList l;
  for (const kit::Map &p : maps(m, u"operators"_s)) l.operators << PosAccessPerson::fromMap(p);
  for (const kit::Map &p : maps(m, u"admins"_s)) l.admins << PosAccessPerson::fromMap(p);
  return l;
}

PosReportRow PosReportRow::fromMap(const kit::Map &m) {
  PosReportRow r;
  r.serial = text(m, u"serial"_s);
  r.terminalId = text(m, u"terminalId"_s);
  r.businessName = text(m, u"businessName"_s);
  // When the id is empty too, the name stays empty and the report page falls back to the serial.
  if (r.businessName.isEmpty()) r.businessName = text(m, u"businessId"_s);
  r.approvedCount = whole(m, u"approvedCount"_s);
  r.approvedKobo = whole(m, u"approvedKobo"_s);
  r.declinedCount = whole(m, u"declinedCount"_s);
  r.uncertainCount = whole(m, u"uncertainCount"_s);
  r.settledKobo = whole(m, u"settledKobo"_s);
  r.mscKobo = whole(m, u"mscKobo"_s);
  // The reply carries the two shares apart and they are added here: 300 and 75 kobo become 375.
  r.oliveShareKobo = whole(m, u"olivePtoKobo"_s) + whole(m, u"olivePtspKobo"_s);
  r.orvaneKobo = whole(m, u"orvaneKobo"_s);
  return r;
}

PosMonthlyReport PosMonthlyReport::fromMap(const kit::Map &m) {
  PosMonthlyReport rep;
  const kit::Value &t = m.value(u"totals"_s);
  // A null value reads as an empty month, while a value of another type fails the whole report.
  if (!t.isNull() && !t.isMap()) throw kit::FormatError(u"totals is not an object"_s);
  const kit::Map totals = t.isMap() ? t.toMap() : kit::Map{};
  rep.totals = PosReportRow::fromMap(totals);
  // Must come after PosReportRow::fromMap(), which replaces the whole row, serial included.
  rep.totals.serial = u"Total"_s;
  // Inside the totals "terminals" is a number; at the top level of the reply the same key holds
  // the list of rows.
  rep.terminalCount = whole(totals, u"terminals"_s);
  rep.deployed = whole(totals, u"deployed"_s);
  rep.active = whole(totals, u"active"_s);
  for (const kit::Map &row : maps(m, u"terminals"_s)) rep.rows << PosReportRow::fromMap(row);
  return rep;
}

PosCheckView PosCheckView::fromMap(const kit::Map &m) {
  PosCheckView c;
  c.id = text(m, u"id"_s);
  c.businessId = text(m, u"businessId"_s);
  c.businessName = text(m, u"businessName"_s);
  c.terminalId = text(m, u"terminalId"_s);
  c.stan = text(m, u"stan"_s);
  c.rrn = text(m, u"rrn"_s);
  c.amountKobo = whole(m, u"amountKobo"_s);
  c.result = text(m, u"result"_s);
  c.responseCode = text(m, u"responseCode"_s);
  c.message = text(m, u"message"_s);
  // Kept as text, so it is neither parsed nor moved to local time, unlike an event's receivedAt.
  c.createdAt = text(m, u"createdAt"_s);
  return c;
}

PosEventView PosEventView::fromMap(const kit::Map &m) {
  PosEventView e;
  e.key = text(m, u"key"_s);
  e.type = text(m, u"type"_s);
  // Read as text because approved() compares it with "00"; as a number the leading zero would be
  // lost.
  e.code = text(m, u"code"_s);
  e.responseMessage = text(m, u"responseMessage"_s);
  e.amountKobo = whole(m, u"amountKobo"_s);
  e.serial = text(m, u"serial"_s);
  e.terminalId = text(m, u"terminalId"_s);
  e.rrn = text(m, u"rrn"_s);
  e.stan = text(m, u"stan"_s);
  e.cardScheme = text(m, u"cardScheme"_s);
  e.pan = text(m, u"pan"_s);
  e.state = text(m, u"state"_s);
  e.businessId = text(m, u"businessId"_s);
  e.fundingReference = text(m, u"fundingReference"_s);
  e.counterSaleId = text(m, u"counterSaleId"_s);
  e.receivedAt = timeOf(m, u"receivedAt"_s);
  return e;
}
