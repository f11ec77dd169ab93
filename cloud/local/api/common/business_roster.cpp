/*
 * Answers which role a user holds in a business, how many seats its plan gives and whether its
 * profile is under review. The two role lookups differ in how they read the roster, inside a
 * transaction or straight from the store, and share roleOfEntry so that both judge an entry alike.
 * Doubtful stored values fall to the smaller right: an unknown role becomes staff, and a plan with
 * unusable seats gives one.
 */
#include "cloud/local/api/common/business_roster.h"

#include <QDateTime>
#include <QRegularExpression>

namespace cloud::local::business {

QString roleName(TeamRole role) {
  switch (role) {
    case TeamRole::Owner: return QStringLiteral("owner");
    case TeamRole::Manager: return QStringLiteral("manager");
    case TeamRole::Staff: break;
  }
  return QStringLiteral("staff");
}

// Case is ignored but blanks are not trimmed, so " manager" reads as staff.
TeamRole roleFromName(const QString &name) {
  const QString n = name.toLower();
  if (n == QLatin1String("owner")) return TeamRole::Owner;
  if (n == QLatin1String("manager")) return TeamRole::Manager;
  return TeamRole::Staff;
}

bool isWellFormedId(const QString &id) {
  static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
  return shape.match(id).hasMatch();
}

namespace {

std::optional<TeamRole> roleOfEntry(const std::optional<kit::Map> &entry) {
  if (!entry || entry->value(QStringLiteral("status")).asString().toLower() != QLatin1String("active")) return std::nullopt;
  const TeamRole role = roleFromName(entry->value(QStringLiteral("role")).asString());
  // Only the business's own id owns it; an entry saying "owner" for someone else is read as staff.
  return role == TeamRole::Owner ? TeamRole::Staff : role;
}

}  // namespace

// The shape test comes first because rosterPath joins both ids into a document path. The owner is
// recognised by equal ids alone, without a read, so the answer Owner does not prove that the
// business exists; a caller that needs that must check it, as shelf::open does.
std::optional<TeamRole> roleIn(ServerTransaction &tx, const QString &businessId, const QString &uid) {
  if (!isWellFormedId(businessId) || !isWellFormedId(uid)) return std::nullopt;
  if (uid == businessId) return TeamRole::Owner;
  return roleOfEntry(tx.get(rosterPath(businessId, uid)));
}

std::optional<TeamRole> roleOf(Store &store, const QString &businessId, const QString &uid) {
  if (!isWellFormedId(businessId) || !isWellFormedId(uid)) return std::nullopt;
  if (uid == businessId) return TeamRole::Owner;
  const auto doc = store.get(rosterPath(businessId, uid), Caller::serverRights());
  return roleOfEntry(doc ? std::optional<kit::Map>(doc->data) : std::nullopt);
}

// A plan whose `expiresAt` equals `nowMs` has already ended, and one without `expiresAt` has no
// end.
int seatsOfPlan(const std::optional<kit::Map> &plan, qint64 nowMs) {
  if (!plan) return 1;
  const kit::Value seats = plan->value(QStringLiteral("seats"));
  if (!seats.isNumber()) return 1;
  const kit::Value end = plan->value(QStringLiteral("expiresAt"));
  if (end.isString()) {
    const QDateTime t = QDateTime::fromString(end.asString(), Qt::ISODateWithMs);
    if (t.isValid() && t.toMSecsSinceEpoch() <= nowMs) return 1;
  }
  const double n = seats.asDouble();
  // Written as a negation so that NaN, which fails every comparison, also gives 1.
  if (!(n >= 1)) return 1;
  // The cap is applied before the cast, so a huge number cannot overflow the int. The cast drops a
  // fraction: 3.9 gives 3 seats.
  return n > 10000 ? 10000 : int(n);
}

// The match is exact, including case. Either field is enough: a `status` of "verified" holds the
// profile even when `kycStatus` says something else.
bool underReview(const kit::Map &profile) {
  const QString kyc = profile.value(QStringLiteral("kycStatus")).asString();
  return kyc == QLatin1String("pending") || kyc == QLatin1String("approved") || kyc == QLatin1String("verified") ||
         profile.value(QStringLiteral("status")).asString() == QLatin1String("verified");
}

}  // namespace cloud::local::business
