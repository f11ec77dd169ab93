/*
 * Decides whether an account is barred from acting, and checks and records the staff decisions
 * that change this. The pure restrictionOf turns a users document and an instant into a sentence
 * or nothing; the route and rule guards build on it. For a change, statusRequestOf reads the body,
 * refuseStandingChange checks it against the documents in the transaction, and writeAccountStatus
 * then stores it with its audit record. The written accountStatus fields are the ones
 * restrictionOf reads back, so the two must stay in step.
 */
#include "cloud/local/api/common/account_status.h"

#include <QLocale>

#include <cmath>

#include "cloud/firestore/firestore_error.h"
#include "cloud/local/accounts/staff_grant.h"
#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/admin_access.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/store/server_transaction.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace cloud::local::admin {

namespace {

// A blank reason adds nothing; " spam " turns "Closed." into "Closed. Reason: spam".
QString withReason(QString sentence, const QString &reason) {
  if (!reason.trimmed().isEmpty()) sentence += u" Reason: "_s + reason.trimmed();
  return sentence;
}

}  // namespace

// Takes the time as an argument, so one instant serves the whole decision. A ban is checked first
// and ignores any end; a status other than banned or suspended restricts nothing.
std::optional<QString> restrictionOf(const kit::Map &user, const QDateTime &now) {
  const QString status = user.value(u"accountStatus"_s).optString().value_or(QString());
  const QString reason = user.value(u"accountStatusReason"_s).optString().value_or(QString());
  if (status == QLatin1String("banned")) return withReason(u"Your Talvik account has been closed."_s, reason);
  if (status != QLatin1String("suspended")) return std::nullopt;
  const QString untilText = user.value(u"accountStatusUntil"_s).optString().value_or(QString()).trimmed();
  if (untilText.isEmpty()) return withReason(u"Your Talvik account is suspended until Talvik lifts it."_s, reason);
  const std::optional<QDateTime> until = kit::parseIsoInstant(untilText);
  // An end that cannot be read as an instant does not end the suspension.
  if (!until) return withReason(u"Your Talvik account is suspended."_s, reason);
  // At the end instant itself the account may act again. The document still says "suspended", so
  // the status field alone does not tell whether someone is restricted.
  if (*until <= now) return std::nullopt;
  // The C locale keeps the month name in English whatever the server's locale, and the time is
  // turned to UTC to fit the suffix.
  const QString end = QLocale::c().toString(until->toUTC(), u"d MMM yyyy, HH:mm"_s) + u" UTC"_s;
  return withReason(u"Your Talvik account is suspended until "_s + end + u"."_s, reason);
}

QString decisionTime() { return kit::isoUtc(kit::Clock::nowUtc()); }

// An empty uid or a missing users document gives no restriction, so this does not show that an
// account exists.
std::optional<QString> restrictionOf(Store &store, const QString &uid) {
  if (uid.isEmpty()) return std::nullopt;
  const std::optional<kit::Map> user = readDocument(store, u"users/"_s + uid);
  if (!user) return std::nullopt;
  return restrictionOf(*user, kit::Clock::nowUtc());
}

std::optional<Response> refuseIfRestricted(Store &store, const QString &uid) {
  const std::optional<QString> why = restrictionOf(store, uid);
  if (!why) return std::nullopt;
  return wallet::refusal(403, *why, u"ACCOUNT_RESTRICTED"_s);
}

void denyIfRestricted(Store &store, const QString &uid) {
  if (const std::optional<QString> why = restrictionOf(store, uid)) throw FirestoreError(u"permission-denied"_s, *why);
}

// The caller trims first; a reason of spaces would otherwise pass the minimum. The 240 in the
// sentence is typed out and has to change together with noteLimit.
std::optional<Response> refuseReason(const QString &trimmed) {
  if (trimmed.size() < 3) return wallet::refusal(400, u"Say why, in a few words."_s, u"REASON_REQUIRED"_s);
  if (trimmed.size() > noteLimit) return wallet::refusal(400, u"Admin note must be 240 characters or less."_s, u"NOTE_TOO_LONG"_s);
  return std::nullopt;
}

std::optional<qint64> suspensionDaysOf(const kit::Value &days) {
  if (days.isNull()) return 0;
  if (days.isDouble()) {
    const double d = days.asDouble();
    // Written as a negated range so that NaN, which fails each comparison, is refused too. 7.0
    // gives 7, while 2.5 differs from its floor and gives nothing.
    if (!(d >= 0 && d <= double(longestSuspensionDays)) || d != std::floor(d)) return std::nullopt;
    return qint64(d);
  }
  if (!days.isInt() || days.asInt() < 0 || days.asInt() > longestSuspensionDays) return std::nullopt;
  return days.asInt();
}

Response refuseDays() {
  return wallet::refusal(400, u"A suspension is a whole number of days, from 0 (until reinstated) to %1."_s.arg(longestSuspensionDays),
                         u"INVALID_DAYS"_s);
}

// Stops at the first thing wrong, in the order status, reason, days. `refused` must be looked at
// before `change`, which is only partly filled when it is set.
StatusRequest statusRequestOf(const Request &request, const char *reasonKey) {
  StatusRequest out;
  out.change.status = request.json["status"].optString().value_or(QString()).trimmed();
  static const QStringList statuses{u"active"_s, u"suspended"_s, u"banned"_s};
  if (!statuses.contains(out.change.status)) {
    out.refused = wallet::refusal(400, u"Choose active, suspended or banned."_s, u"INVALID_STATUS"_s);
    return out;
  }
  out.change.reason = request.json[reasonKey].optString().value_or(QString()).trimmed();
  // The assignment is meant: it stores the refusal and tests it at once. A reason is required for
  // each status, reinstating included.
  if ((out.refused = refuseReason(out.change.reason))) return out;
  // Days are read only for a suspension; for the other two a `days` in the body is ignored and
  // stays 0.
  if (out.change.status != QLatin1String("suspended")) return out;
  const std::optional<qint64> days = suspensionDaysOf(request.json["days"]);
  if (!days) {
    out.refused = refuseDays();
    return out;
  }
  out.change.days = *days;
  return out;
}

// Changes nothing itself. It has to run in the same transaction as the write that follows, so that
// the standing and rights it judged are the ones being replaced.
std::optional<Response> refuseStandingChange(ServerTransaction &tx, Store &store, const QString &adminId, const QString &uid,
                                             const kit::Map &user, const StatusChange &change) {
  if (uid == adminId)
    return wallet::refusal(403, u"You cannot change your own account's standing. Ask another administrator."_s, u"OWN_ACCOUNT"_s);
  const StaffRights target = staffRightsOf(user);
  if (target != StaffRights::none) {
    // The caller's rights are read in `tx` rather than taken from the request; a missing document
    // counts as having none.
    const kit::Map caller = tx.get(u"users/"_s + adminId).value_or(kit::Map{});
    if (staffRightsOf(caller) != StaffRights::super)
      return wallet::refusal(403, u"Only a super administrator can change another administrator's standing."_s, u"FORBIDDEN"_s);
  }
  // Asked only when a super administrator is about to be restricted; reinstating one cannot leave
  // the system without any.
  if (change.status != QLatin1String("active") && target == StaffRights::super && !anotherSuperAdmin(tx, store, uid))
    return wallet::refusal(409, u"This is the last super administrator. Make someone else a super administrator first."_s,
                           u"LAST_SUPER_ADMIN"_s);
  // A suspension whose end has passed no longer holds: the account may be suspended again.
  QString standing = user.value(u"accountStatus"_s).optString().value_or(u"active"_s);
  // "expired" matches none of the three statuses, so both a new suspension and a move to "active"
  // pass the check below. An end that cannot be read still restricts, and so stays "suspended".
  if (standing == QLatin1String("suspended") && !restrictionOf(user, kit::Clock::nowUtc())) standing = u"expired"_s;
  // An empty status means the same as an absent one, so reinstating such an account is refused as
  // no change.
  if (standing.isEmpty()) standing = u"active"_s;
  if (standing == change.status) {
    const QString sentence = standing == QLatin1String("active")      ? u"This account is active already."_s
                             : standing == QLatin1String("suspended") ? u"This account is suspended already."_s
                                                                       : u"This account is banned already."_s;
    return wallet::refusal(409, sentence, u"NO_CHANGE"_s);
  }
  return std::nullopt;
}

QString writeAccountStatus(ServerTransaction &tx, const QString &adminId, const QString &uid, const kit::Map &user,
                           const StatusChange &change, const QString &at, const kit::Map &context) {
  // Stays empty for a ban, a reinstatement and a suspension of 0 days; restrictionOf reads an
  // empty end on a suspended account as open-ended.
  QString until;
  if (change.status == QLatin1String("suspended") && change.days > 0) {
    const std::optional<QDateTime> from = kit::parseIsoInstant(at);
    // Counted from the decision's own time so that the end agrees with accountStatusAt: 7 days
    // from 10:00 UTC on the 1st ends at 10:00 UTC on the 8th. The clock is used only if `at`
    // cannot be read.
    until = kit::isoUtc((from ? *from : kit::Clock::nowUtc()).addDays(change.days));
  }
  const QString previous = user.value(u"accountStatus"_s).optString().value_or(u"active"_s);
  const QString action = change.status == QLatin1String("active")      ? u"user_reinstated"_s
                         : change.status == QLatin1String("suspended") ? u"user_suspended"_s
                                                                        : u"user_banned"_s;
  kit::Map metadata{{"previousStatus", previous}, {"newStatus", change.status}, {"days", change.days}, {"until", until}};
  for (const auto &e : context) metadata.insert(e.key, e.value);
  // Recorded first because its id goes onto the users document. Both are written in `tx`, so
  // neither is stored without the other.
  const QString auditId = recordDecision(tx, adminId, Decision{action, u"user"_s, uid, change.reason, metadata}, at);
  // Merged, so the rest of the profile stays. All six fields are written each time, and an empty
  // accountStatusUntil thereby clears the end of an earlier suspension.
  tx.set(u"users/"_s + uid,
         kit::Map{{"accountStatus", change.status},
                  {"accountStatusReason", change.reason},
                  {"accountStatusUntil", until},
                  {"accountStatusBy", adminId},
                  {"accountStatusAt", at},
                  {"accountStatusAuditId", auditId}},
         true);
  return auditId;
}

}  // namespace cloud::local::admin
