/*
 * Reads the desk's main replies into typed records: the overview with its terminals, a terminal's
 * card sales and a stock import. PosOverview::fromMap() goes down through PosTerminalView to
 * PosTerminalHealth, so a format error thrown at the lowest level ends the reading of the whole
 * overview. Times go through localTime(), which answers none where a time cannot be read and does
 * not throw.
 */
#include "app/admin/pos/admin_pos_records.h"

#include "app/admin/admin_records.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;
using admin_records::flag;
using admin_records::mapOf;
using admin_records::maps;
using admin_records::text;
using admin_records::whole;

namespace pos_records {

// Three cases end as none: an empty text, one that does not parse, and one that parses to an
// invalid date and time.
std::optional<QDateTime> localTime(const kit::Map &m, const QString &key) {
  const QString raw = text(m, key);
  if (raw.isEmpty()) return std::nullopt;
  const auto at = kit::parseIso(raw);
  if (!at || !at->isValid()) return std::nullopt;
  return at->toLocalTime();
}

}  // namespace pos_records

PosTerminalHealth PosTerminalHealth::fromMap(const kit::Map &m) {
  PosTerminalHealth h;
  h.lastActivityAt = pos_records::localTime(m, u"lastActivityAt"_s);
  h.approvedWeek = whole(m, u"approvedWeek"_s);
  h.declinedWeek = whole(m, u"declinedWeek"_s);
  h.reversalsWeek = whole(m, u"reversalsWeek"_s);
  h.refusedWeek = whole(m, u"refusedWeek"_s);
  h.unassignedWeek = whole(m, u"unassignedWeek"_s);
  // Left unset on null, so that a terminal without a rate stays distinct from one whose rate is 0
  // percent.
  if (!m.value(u"approvalRate"_s).isNull()) h.approvalRate = whole(m, u"approvalRate"_s);
  const kit::Value flags = m.value(u"flags"_s);
  // A null value means no flags; a value that is neither null nor a list is refused, so that
  // warnings are not dropped silently.
  if (!flags.isNull() && !flags.isList()) throw kit::FormatError(u"flags is not a list"_s);
  // The reader works on a key of a map, so each list element is wrapped in a one-key map to be
  // read under the same rules as the other texts.
  if (flags.isList())
    for (const kit::Value &f : flags.toList()) h.flags << text(kit::Map{{"f", f}}, u"f"_s);
  return h;
}

PosTerminalView PosTerminalView::fromMap(const kit::Map &m) {
  PosTerminalView t;
  t.serial = text(m, u"serial"_s);
  t.terminalId = text(m, u"terminalId"_s);
  t.merchantId = text(m, u"merchantId"_s);
  t.merchantAddress = text(m, u"merchantAddress"_s);
  t.businessId = text(m, u"businessId"_s);
  t.businessName = text(m, u"businessName"_s);
  // The fallback "pending" makes both isApproved() and isStock() false.
  t.status = text(m, u"status"_s, u"pending"_s);
  t.appVersion = text(m, u"appVersion"_s);
  t.baseAppPresent = flag(m, u"baseAppPresent"_s);
  t.note = text(m, u"note"_s);
  t.lastHeartbeatAt = pos_records::localTime(m, u"lastHeartbeatAt"_s);
  t.health = PosTerminalHealth::fromMap(mapOf(m, u"health"_s));
  const kit::Map onboarding = mapOf(m, u"onboarding"_s);
  // The step is filled by position, label first and then done, so the order of the fields in
  // PosOnboardingStep matters.
  for (const kit::Map &step : maps(onboarding, u"steps"_s))
    t.onboardingSteps << PosOnboardingStep{text(step, u"label"_s), flag(step, u"done"_s)};
  // Here "done" is the server's number of finished steps, not counted from the list above; within
  // a step the same key is a yes or no.
  t.onboardingDone = whole(onboarding, u"done"_s);
  t.plan = text(m, u"plan"_s);
  t.depositKobo = whole(m, u"depositKobo"_s);
  t.monthlyFeeKobo = whole(m, u"monthlyFeeKobo"_s);
  t.deviceModel = text(m, u"deviceModel"_s);
  t.holderName = text(m, u"holderName"_s);
  t.holderPhone = text(m, u"holderPhone"_s);
  return t;
}

PosOverview PosOverview::fromMap(const kit::Map &m) {
  PosOverview o;
  const kit::Map counts = mapOf(m, u"counts"_s);
  // Takes over whatever keys the server sends. A key it leaves out reads as 0 through count().
  for (const QString &key : counts.keys()) o.counts.insert(key, whole(counts, key));
  for (const kit::Map &t : maps(m, u"terminals"_s)) o.terminals << PosTerminalView::fromMap(t);
  o.computedAt = pos_records::localTime(m, u"computedAt"_s);
  return o;
}

PosTerminalSale PosTerminalSale::fromMap(const kit::Map &m) {
  PosTerminalSale s;
  s.amountKobo = whole(m, u"amountKobo"_s);
  s.status = text(m, u"status"_s);
  // The code and the message come from the nested card result, while the sale's own status sits
  // beside it at the top level.
  const kit::Map result = mapOf(m, u"cardResult"_s);
  s.statusCode = text(result, u"statusCode"_s);
  s.message = text(result, u"message"_s);
  s.cardEventKey = text(m, u"cardEventKey"_s);
  s.actorName = text(m, u"actorName"_s);
  s.createdAt = pos_records::localTime(m, u"createdAt"_s);
  return s;
}

PosStockImport PosStockImport::fromMap(const kit::Map &m) {
  PosStockImport r;
  r.dryRun = flag(m, u"dryRun"_s);
  const kit::Map summary = mapOf(m, u"summary"_s);
  r.added = whole(summary, u"added"_s);
  r.updated = whole(summary, u"updated"_s);
  r.refused = whole(summary, u"refused"_s);
  // Filled by position with three texts, so swapping two fields of PosStockImportRow would still
  // compile and mix up the columns.
  for (const kit::Map &row : maps(m, u"results"_s))
    r.results << PosStockImportRow{text(row, u"serial"_s), text(row, u"outcome"_s), text(row, u"message"_s)};
  return r;
}
