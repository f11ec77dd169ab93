#include <QRegularExpression>
#include <QSet>

#include "cloud/local/accounts/accounts.h"
#include "cloud/local/api/common/admin_access.h"
#include "cloud/local/rules/all_rules.h"
#include "cloud/local/store/store.h"

namespace cloud::local {

namespace {

constexpr int maxDisplayNameLength = 50;

// Fields the backend keeps on users/{uid}: sign-up state, verification, standing, staff flags. A client
// write may not set, change or remove them.
const QSet<QString> &serverFields() {
  static const QSet<QString> fields{
      "username", "usernameLower", "signupCompletedAt", "termsAcceptedAt", "emailVerified", "emailVerifiedAddress",
      "phoneVerified", "phoneVerifiedNumber", "verifiedAt", "bvnVerified", "accountStatus", "accountStatusUntil",
      "accountStatusReason", "moderationWarnings", "isAdmin", "posOperator", "posOperatorGrantedAt",
      "posOperatorGrantedByName", "activeIdentity", "flutterwavePsaAccount", "nameSearchPrefixes", "supportUpdatedAt",
      "supportUpdatedBy", "userVerified", "userVerifiedAt", "userVerifiedBy", "userVerificationAuditId",
      "supportSecurityResetAt", "supportSecurityResetBy", "supportSecurityResetAuditId", "signupGeoRecordedAt",
      "staffGrantedAt", "staffGrantedBy", "businessLinks", "certificates", "isSuperAdmin", "staffRevokedAt",
      "staffRevokedBy", "adminRightsAuditId", "accountStatusBy", "accountStatusAt", "accountStatusAuditId",
      "moderationWarnedAt", "moderationWarnedBy", "posOperatorReason", "posOperatorRemovedAt", "activeCallId",
      "activeCallIsGroup", "activeCallUpdatedAt", "activeCallExpiresAt"};
  return fields;
}

// PIN hashes are checked by the server alone; the old copies on the profile may only be removed.
const QSet<QString> &pinFields() {
  static const QSet<QString> fields{"paymentPinHash", "paymentPinSalt"};
  return fields;
}

QSet<QString> changedFields(const std::optional<kit::Map> &before, const std::optional<kit::Map> &after) {
  QSet<QString> out;
  const kit::Map empty;
  const kit::Map &b = before ? *before : empty;
  const kit::Map &a = after ? *after : empty;
  for (const auto &e : a)
    if (!b.contains(e.key) || !(b.value(e.key) == e.value)) out.insert(e.key);
  for (const auto &e : b)
    if (!a.contains(e.key)) out.insert(e.key);
  return out;
}

bool isOwner(const AccessRequest &r) { return !r.uid.isEmpty() && r.uid == r.params.value(QStringLiteral("uid")); }

// What a client may write into `email` and `phoneNumber`: only what the backend knows of the account
// itself, its own sign-in address or number, which is what a sign-in writes; or an empty text where
// there was none. Any other contact reaches the profile only through a code sent to it (the onboarding
// routes), so that nobody holding a session can point the account's codes at themselves.
bool ownContactWrite(const AccessRequest &r, Store &store, bool withAccounts, const QString &field) {
  if (!r.after || !r.after->contains(field)) return false;
  const kit::Value &written = (*r.after)[field];
  if (!written.isString()) return false;
  const QString value = written.toString();
  if (value.isEmpty()) return !r.before || (*r.before)[field].asString().isEmpty();
  if (!withAccounts) return false;
  // Through the store's reader: the rule runs inside its commit, on its thread.
  const auto account = store.account(r.uid);
  if (!account) return false;
  if (field == QLatin1String("email"))
    return !Accounts::isPhoneSignInEmail(account->email) && Accounts::normaliseEmail(value) == account->email;
  static const QRegularExpression international(QStringLiteral("^\\+[1-9]\\d{7,14}$"));
  return value == account->phoneNumber ||
         (international.match(value).hasMatch() && Accounts::phoneSignInEmail(value) == account->email);
}

// The times others and the console are shown of a person, and that lists and counts of active people
// go by, are the backend's present moment as the writer sees it. `createdAt` is written once. A sign-in's
// time is written just after the sign-in reached the backend; presence may wait offline as any write.
bool profileTimeHolds(const AccessRequest &r, const QString &field) {
  constexpr auto justNow = std::chrono::minutes(5);
  const bool written = r.after && r.after->contains(field);
  const kit::Value time = written ? (*r.after)[field] : kit::Value();
  if (field == QLatin1String("createdAt"))
    return !(r.before && r.before->contains(field)) && written && writtenAsNow(time, justNow);
  if (field == QLatin1String("lastSignInAt")) return written && writtenAsNow(time, justNow);
  if (field == QLatin1String("lastSeen")) return written && writtenAsNow(time);
  return true;
}

bool ownUserWrite(const AccessRequest &r, Store &store, bool withAccounts) {
  if (!isOwner(r)) return false;
  if (r.operation == Operation::Delete) return false;  // the account's document outlives the app's writes
  if (r.after && r.after->contains(QStringLiteral("uid")) && (*r.after)["uid"].asString() != r.uid) return false;
  for (const QString &f : changedFields(r.before, r.after)) {
    if (serverFields().contains(f)) return false;
    if (!profileTimeHolds(r, f)) return false;
    // The name others see is kept short; the app trims and checks it before writing.
    if (f == QLatin1String("displayName") && r.after && r.after->contains(f)) {
      const kit::Value &name = (*r.after)[f];
      if (!name.isString() || name.toString().size() > maxDisplayNameLength) return false;
    }
    if (pinFields().contains(f) && r.after && r.after->contains(f)) return false;
    if ((f == QLatin1String("email") || f == QLatin1String("phoneNumber")) && !ownContactWrite(r, store, withAccounts, f))
      return false;
  }
  return true;
}

// What staff decided about a person and why: theirs and staff's to read, nobody else's.
const QStringList &moderationFields() {
  static const QStringList fields{"accountStatusReason", "accountStatusBy", "accountStatusAt", "accountStatusAuditId",
                                  "moderationWarnings", "moderationWarnedAt", "moderationWarnedBy"};
  return fields;
}

const QStringList &contactFields() {
  static const QStringList fields{"email", "emailVerifiedAddress", "phoneNumber", "phoneVerifiedNumber"};
  return fields;
}

bool callerIsAdmin(const AccessRequest &r, Store &store) { return admin::isAdmin(store, r.uid); }

bool pendingRequestOf(const AccessRequest &r) {
  if (!r.after) return false;
  const kit::Map &a = *r.after;
  if (a["uid"].asString() != r.uid || a["status"].asString() != QLatin1String("pending")) return false;
  for (const char *decision : {"decidedAt", "decidedBy", "decisionNote"})
    if (a.contains(QString::fromLatin1(decision))) return false;
  return true;
}

// Whether every document the filters admit is one they name: by document id, or as the holder of one
// user name (user names are unique).
bool namesItsPeople(const std::vector<Filter> &filters, std::optional<qint64> limit) {
  for (const Filter &f : filters) {
    if (f.kind == Filter::Kind::And && namesItsPeople(f.children, limit)) return true;
    if (f.kind != Filter::Kind::Field || f.op != FilterOp::Equal) {
      if (f.kind == Filter::Kind::Field && f.op == FilterOp::In && f.field == documentIdField()) return true;
      continue;
    }
    if (f.field == documentIdField()) return true;
    if (f.field == QLatin1String("usernameLower") && limit && *limit <= 1) return true;
  }
  return false;
}

}  // namespace

void registerAccountRules(AccessRules &rules, Store &store, bool withAccounts) {
  // A profile is read by anyone who names it; the collection is handed out whole to staff alone.
  rules.gateQueries(QStringLiteral("users"), [&store](const QuerySpec &q, const QString &uid) {
    if (uid.isEmpty()) return false;
    if (namesItsPeople(q.filters, q.limit)) return true;
    const auto caller = store.get(QStringLiteral("users/") + uid, Caller::serverRights());
    return caller && caller->data["isAdmin"].optBool() == std::optional<bool>(true);
  });

  rules.allow(QStringLiteral("users/{uid}"), [&store, withAccounts](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    if (isRead(r.operation)) return true;  // profiles are read by every signed-in person
    return ownUserWrite(r, store, withAccounts);
  });

  // Contact details are the owner's (and staff's); others see them only where the owner shows them.
  rules.hideFields(QStringLiteral("users/{uid}"), contactFields(), [&store](const AccessRequest &r) {
    if (isOwner(r) || !r.before) return QStringList();
    const kit::Map &d = *r.before;
    QStringList hidden;
    if (d["privacyShowEmail"].optBool() != std::optional<bool>(true))
      hidden << QStringLiteral("email") << QStringLiteral("emailVerifiedAddress");
    if (d["privacyShowPhone"].optBool() != std::optional<bool>(true))
      hidden << QStringLiteral("phoneNumber") << QStringLiteral("phoneVerifiedNumber");
    if (!hidden.isEmpty() && callerIsAdmin(r, store)) hidden.clear();
    return hidden;
  });

  rules.hideFields(QStringLiteral("users/{uid}"), moderationFields(), [&store](const AccessRequest &r) {
    if (isOwner(r) || !r.before) return QStringList();
    QStringList present;
    for (const QString &f : moderationFields())
      if (r.before->contains(f)) present << f;
    if (present.isEmpty() || callerIsAdmin(r, store)) return QStringList();
    return present;
  });

  rules.allow(QStringLiteral("users/{uid}/private/{doc}"), [](const AccessRequest &r) {
    return isOwner(r) && r.operation != Operation::Delete;
  });

  // Saved payees are the owner's alone; every save writes the whole entry.
  rules.allow(QStringLiteral("users/{uid}/beneficiaries/{id}"), [](const AccessRequest &r) {
    if (!isOwner(r)) return false;
    if (isRead(r.operation) || r.operation == Operation::Delete) return true;
    const QString kind = r.after ? (*r.after)["kind"].asString() : QString();
    return kind == QLatin1String("transfer") || kind == QLatin1String("bill");
  });

  // Device keys are public so that others can wrap call and chat keys for each device; only the owner
  // publishes them.
  rules.allow(QStringLiteral("users/{uid}/devices/{deviceId}"), [](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    return isRead(r.operation) || isOwner(r);
  });

  // The store owns the rules, so it outlives them.
  rules.allow(QStringLiteral("verificationRequests/{uid}"), [&store](const AccessRequest &r) {
    // Staff read the queue; a decision is theirs only through the console's verification route, which
    // writes it with the mark and its audit record.
    if (!isOwner(r)) return isRead(r.operation) && callerIsAdmin(r, store);
    switch (r.operation) {
      case Operation::Get:
      case Operation::List:
      case Operation::Delete: return true;
      case Operation::Create:
      case Operation::Update: return pendingRequestOf(r);  // the decision is the reviewers'
    }
    return false;
  });

  // Staff read the queue; their review is written by the server.
  rules.allow(QStringLiteral("accountDeletionRequests/{uid}"), [&store](const AccessRequest &r) {
    if (!isOwner(r)) return isRead(r.operation) && callerIsAdmin(r, store);
    if (isRead(r.operation)) return true;
    // The holder may only cancel a request the backend made.
    if (r.operation != Operation::Update || !r.after) return false;
    if ((*r.after)["status"].asString() != QLatin1String("canceled")) return false;
    static const QSet<QString> allowed{"status", "canceledAt", "updatedAt"};
    for (const QString &f : changedFields(r.before, r.after))
      if (!allowed.contains(f)) return false;
    return true;
  });

  // Server-only records: reservations, codes, payment PINs, contacts waiting for their code, sign-in
  // grants, partners and their referral bindings, funnel counts.
  for (const char *pattern :
       {"usernames/{name}", "onboardingCodes/{uid}", "paymentPins/{uid}", "passwordResetCodes/{uid}", "contactChanges/{uid}",
        "desktopGoogleGrants/{id}", "desktopSignInStates/{state}", "desktopSignInCodes/{state}", "passwordResetLimits/{id}", "partners/{partnerId}",
        "partnerReferrals/{uid}", "funnelEvents/{id}", "funnelDaily/{date}", "funnelLimits/{key}"})
    rules.serverOnly(QString::fromLatin1(pattern));
}

}  // namespace cloud::local
