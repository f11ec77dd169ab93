#pragma once
// Who runs a business, as the server keeps it. A business is identified by its owner's uid; everyone
// else on its team has businessMembers/{businessId}/roster/{uid}, and the team's summary
// businessMembers/{businessId} (server-only) holds the active members, which seat checks read inside
// the same transaction that changes the roster, so two acceptances racing for the last seat cannot
// both win.
//
// The routes of other business features ask roleIn() (inside their own transaction) or roleOf() (from
// a rule) and decide from the answer: the owner and managers manage, staff only record.

#include <QString>

#include <optional>

#include "cloud/local/store/server_transaction.h"
#include "cloud/local/store/store.h"
#include "kit/value.h"

namespace cloud::local::business {

enum class TeamRole { Owner, Manager, Staff };

// "owner", "manager", "staff"
QString roleName(TeamRole role);
// Of a stored role text: "owner" and "manager" (any case), everything else staff, the fewest rights.
TeamRole roleFromName(const QString &name);

// An id the caller sends that becomes one path segment: 1 to 128 characters of letters, digits, "_"
// and "-". Anything else (a "/", "..", blanks, control characters) is refused before any read.
bool isWellFormedId(const QString &id);

// The role `uid` holds in `businessId`: Owner when they are the same id; the role of an active roster
// entry; none for invited, removed or absent entries and for malformed ids. Reads join `tx`, so a
// change of the roster while the caller's transaction runs makes it run again.
std::optional<TeamRole> roleIn(ServerTransaction &tx, const QString &businessId, const QString &uid);
// The same with server rights outside a transaction, for access rules.
std::optional<TeamRole> roleOf(Store &store, const QString &businessId, const QString &uid);

// A profile that staff are reviewing or have verified: what they check stays as they saw it.
bool underReview(const kit::Map &profile);

// Owner or manager: may manage the business's products, prices and team-visible figures.
inline bool manages(const std::optional<TeamRole> &role) { return role && *role != TeamRole::Staff; }

inline QString rosterPath(const QString &businessId, const QString &uid) {
  return QStringLiteral("businessMembers/%1/roster/%2").arg(businessId, uid);
}
inline QString teamSummaryPath(const QString &businessId) { return QStringLiteral("businessMembers/") + businessId; }
inline QString planPath(const QString &businessId) { return QStringLiteral("businessPlans/") + businessId; }
// The part of a business profile that its team and the platform's staff read: the registration number,
// the contacts sent for verification, the documents and the reviewers' note.
inline QString privateProfilePath(const QString &businessId) {
  return QStringLiteral("businessProfiles/%1/private/verification").arg(businessId);
}

// The seats a plan document gives now: its whole `seats` while it has not ended, at least 1; 1 for
// no document, an ended plan or a text in `seats`.
int seatsOfPlan(const std::optional<kit::Map> &plan, qint64 nowMs);

}  // namespace cloud::local::business
