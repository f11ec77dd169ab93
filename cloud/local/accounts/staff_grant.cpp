/*
 * Grants and removes staff and super administrator rights, held as two flags on the user's
 * profile. An e-mail address is resolved to an account first; then one server transaction reads
 * the profile, decides whether anything changes, records the decision and writes the flags. Grants
 * and revocations both end in writeStaffRights, which refuses to remove the last super
 * administrator and returns an empty audit id when there was nothing to do.
 */
#include "cloud/local/accounts/staff_grant.h"

#include <stdexcept>

#include "cloud/local/accounts/accounts.h"
#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/account_status.h"
#include "cloud/local/api/common/admin_access.h"
#include "cloud/local/store/server_transaction.h"
#include "kit/clock.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace {

// A missing field or a value that is not a boolean counts as false.
bool flag(const kit::Map &user, const char *key) { return user.value(QString::fromLatin1(key)).optBool() == std::optional<bool>(true); }

// The target decides the name, except that super to staff is recorded as super_admin_revoked,
// while none to staff is staff_granted.
QString actionOf(StaffRights from, StaffRights to) {
  if (to == StaffRights::super) return u"super_admin_granted"_s;
  if (to == StaffRights::staff) return from == StaffRights::super ? u"super_admin_revoked"_s : u"staff_granted"_s;
  return u"staff_revoked"_s;
}

struct Account {
  QString uid;
  QString address;
};

// Throws when the address normalises to nothing or no account has it. The message repeats what was
// typed, not the normalised form.
Account accountOf(Accounts &accounts, const QString &email) {
  const QString address = Accounts::normaliseEmail(email.trimmed());
  const auto account = address.isEmpty() ? std::nullopt : accounts.findByEmail(address);
  if (!account) throw std::runtime_error(("no account has the e-mail address " + email.trimmed()).toStdString());
  return Account{account->uid, address};
}

// The profile is read inside the transaction and handed on, so the rights compared are those the
// commit is based on.
StaffGrant change(Store &store, const Account &account, StaffRights rights, const QString &by, const QString &summary) {
  const QString userPath = u"users/"_s + account.uid;
  return runServerTransaction(store, [&](ServerTransaction &tx) -> StaffGrant {
    const auto user = tx.get(userPath);
    // A profile made here would stand in for the one sign-up completes.
    if (!user) throw std::runtime_error(("the account " + account.address + " has not finished signing up").toStdString());
    const QString auditId = writeStaffRights(tx, store, account.uid, *user, rights, by, summary, admin::decisionTime(),
                                             kit::Map{{"email", account.address}});
    return StaffGrant{account.uid, auditId, auditId.isEmpty()};
  });
}

}  // namespace

// isSuperAdmin counts only together with isAdmin; on its own it gives no rights.
StaffRights staffRightsOf(const kit::Map &user) {
  if (!flag(user, "isAdmin")) return StaffRights::none;
  return flag(user, "isSuperAdmin") ? StaffRights::super : StaffRights::staff;
}

bool anotherSuperAdmin(ServerTransaction &tx, Store &store, const QString &uid) {
  QuerySpec spec;
  spec.collectionPath = u"users"_s;
  spec.filters.push_back(Filter::where(u"isSuperAdmin"_s, FilterOp::Equal, true));
  // The query only finds candidates. Each is read again through `tx` and judged on that copy, so
  // someone demoted or restricted since the query does not count.
  for (const Document &doc : store.query(spec, Caller::serverRights())) {
    if (doc.id() == uid) continue;
    const std::optional<kit::Map> other = tx.get(doc.path);
    if (other && staffRightsOf(*other) == StaffRights::super && !admin::restrictionOf(*other, kit::Clock::nowUtc())) return true;
  }
  return false;
}

// The caller must pass `user` as read in this same `tx`; the comparison and the last-administrator
// check both rest on it.
QString writeStaffRights(ServerTransaction &tx, Store &store, const QString &uid, const kit::Map &user, StaffRights rights,
                         const QString &by, const QString &summary, const QString &at, const kit::Map &metadata) {
  // For example, none to none with a stray isSuperAdmin passes the test below and is written as
  // staff_revoked, with previousIsSuperAdmin false because the stray flag gave no rights.
  const StaffRights was = staffRightsOf(user);
  // A stray isSuperAdmin without isAdmin is cleared along with a revocation.
  if (was == rights && (rights != StaffRights::none || !flag(user, "isSuperAdmin"))) return {};
  if (was == StaffRights::super && rights != StaffRights::super && !anotherSuperAdmin(tx, store, uid))
    throw kit::UserError(u"This is the last super administrator. Make someone else a super administrator first."_s);
  kit::Map meta{{"previousIsAdmin", was != StaffRights::none}, {"previousIsSuperAdmin", was == StaffRights::super},
                {"newIsAdmin", rights != StaffRights::none}, {"newIsSuperAdmin", rights == StaffRights::super}};
  for (const auto &e : metadata) meta.insert(e.key, e.value);
  // Recorded first because the profile stores the record's id in adminRightsAuditId, tying the
  // present flags to the decision behind them.
  const QString auditId = admin::recordDecision(tx, by, admin::Decision{actionOf(was, rights), u"user"_s, uid, summary, meta}, at);
  kit::Map fields{{"isAdmin", rights != StaffRights::none}, {"isSuperAdmin", rights == StaffRights::super},
                  {"adminRightsAuditId", auditId}};
  if (rights == StaffRights::none) {
    fields.insert(u"staffRevokedAt"_s, at);
    fields.insert(u"staffRevokedBy"_s, by);
  } else {
    fields.insert(u"staffGrantedAt"_s, at);
    fields.insert(u"staffGrantedBy"_s, by);
  }
  tx.set(u"users/"_s + uid, fields, true);
  return auditId;
}

StaffGrant grantStaff(Store &store, Accounts &accounts, const QString &email, const QString &grantedBy, bool super) {
  const Account account = accountOf(accounts, email);
  const QString userPath = u"users/"_s + account.uid;
  // Granting plain staff rights to a super administrator keeps what they hold.
  const std::optional<kit::Map> user = readDocument(store, userPath);
  // Without this return, change would lower them to staff and record super_admin_revoked.
  if (!super && user && staffRightsOf(*user) == StaffRights::super) return StaffGrant{account.uid, {}, true};
  return change(store, account, super ? StaffRights::super : StaffRights::staff, grantedBy,
                (super ? u"Super administrator rights granted to "_s : u"Staff rights granted to "_s) + account.address);
}

StaffGrant revokeStaff(Store &store, Accounts &accounts, const QString &email, const QString &revokedBy) {
  const Account account = accountOf(accounts, email);
  return change(store, account, StaffRights::none, revokedBy, u"Staff rights removed from "_s + account.address);
}

}  // namespace cloud::local
