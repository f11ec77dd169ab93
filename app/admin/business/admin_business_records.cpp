/*
 * Turns loosely typed maps into the records the console's business pages work with, and builds the
 * texts those pages search and show. Both parsers read their fields through the shared helpers
 * text, flag and whole, passing a default where one is wanted, such as "free" for a plan or 1 for
 * seats. The search texts come out lower-cased, so a caller must lower-case the query too.
 */
#include "app/admin/business/admin_business_records.h"

#include "app/admin/admin_dates.h"
#include "app/admin/admin_records.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;
using admin_records::flag;
using admin_records::text;
using admin_records::whole;

QString adminCapitalised(const QString &text) { return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1); }

AdminKesuBusinessProfile AdminKesuBusinessProfile::fromDoc(const QString &id, const kit::Map &d) {
  AdminKesuBusinessProfile p;
  p.id = id;
  p.businessName = text(d, u"businessName"_s);
  p.industry = text(d, u"industry"_s);
  p.description = text(d, u"description"_s);
  p.contactPhone = text(d, u"contactPhone"_s);
  p.contactEmail = text(d, u"contactEmail"_s);
  p.address = text(d, u"address"_s);
  p.website = text(d, u"website"_s);
  p.socialHandle = text(d, u"socialHandle"_s);
  p.paymentInstructions = text(d, u"paymentInstructions"_s);
  p.logoUrl = text(d, u"logoUrl"_s);
  p.updatedAt = text(d, u"updatedAt"_s);
  return p;
}

// Leaves out the description and the payment instructions, so a word found just there does not
// match.
QString AdminKesuBusinessProfile::searchableText() const {
  return QStringList{id, businessName, industry, contactPhone, contactEmail, address, website, socialHandle}.join(u' ').toLower();
}

AdminBusinessRow AdminBusinessRow::fromMap(const kit::Map &m) {
  AdminBusinessRow r;
  r.businessId = text(m, u"businessId"_s);
  r.name = text(m, u"name"_s);
  r.ownerName = text(m, u"ownerName"_s);
  r.ownerEmail = text(m, u"ownerEmail"_s);
  r.hasWorkspace = flag(m, u"hasWorkspace"_s);
  r.hasProfile = flag(m, u"hasProfile"_s);
  r.profileStatus = text(m, u"profileStatus"_s);
  r.kycStatus = text(m, u"kycStatus"_s);
  r.verified = flag(m, u"verified"_s);
  r.walletEnabled = flag(m, u"walletEnabled"_s);
  r.balanceKobo = whole(m, u"balanceKobo"_s);
  r.plan = text(m, u"plan"_s, u"free"_s);
  r.purchasedPlan = text(m, u"purchasedPlan"_s, u"free"_s);
  // A missing or unreadable time leaves planExpiresAt empty, and planText() then leaves out the
  // day.
  const QDateTime end = QDateTime::fromString(text(m, u"planExpiresAt"_s), Qt::ISODateWithMs);
  if (end.isValid()) r.planExpiresAt = end;
  r.planExpired = flag(m, u"planExpired"_s);
  r.seats = whole(m, u"seats"_s, 1);
  r.lastActivityAt = text(m, u"lastActivityAt"_s);
  r.category = text(m, u"category"_s);
  r.isBusiness = flag(m, u"isBusiness"_s, true);
  r.verificationStage = text(m, u"verificationStage"_s, u"none"_s);
  r.ownerBvnVerified = flag(m, u"ownerBvnVerified"_s);
  const kit::Value &same = m.value(u"sameNameAs"_s);
  // A null value means no shared names; anything else that is not a list throws, and the caller
  // gets no row.
  if (!same.isNull()) {
    if (!same.isList()) throw kit::FormatError(u"sameNameAs is not a list"_s);
    for (const kit::Value &v : same.toList()) {
      // text() reads by key from a map, so the bare list item is wrapped under a key of its own.
      kit::Map one{{"v", v}};
      r.sameNameAs << text(one, u"v"_s);
    }
  }
  return r;
}

QString AdminBusinessRow::searchText() const {
  return QStringList{name, ownerName, ownerEmail, businessId, category, plan, purchasedPlan}.join(u' ').toLower();
}

// Goes by the purchased plan, not the one in force: a lapsed gold plan whose plan is back to
// "free" still reads "Gold ended".
QString AdminBusinessRow::planText() const {
  if (purchasedPlan == u"free"_s) return u"Free"_s;
  QString out = adminCapitalised(purchasedPlan) + (planExpired ? u" ended"_s : u" until"_s);
  if (planExpiresAt) out += u' ' + planExpiresAt->toLocalTime().toString(admin_dates::dayMonth);
  return out;
}
