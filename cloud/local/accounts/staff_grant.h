#pragma once
// Staff accounts: there is no built-in staff password. Whoever runs the cloud names a person by the
// e-mail address of their account, and every change of rights is recorded in adminAudit in the same
// commit. A super administrator alone changes rights in the console; the last one cannot be removed.

#include <QString>

#include "kit/value.h"

namespace cloud::local {

class Accounts;
class ServerTransaction;
class Store;

enum class StaffRights { none, staff, super };

StaffRights staffRightsOf(const kit::Map &user);
// Whether someone other than `uid` is a super administrator whose standing lets them act. Each one is
// read through `tx`, so a concurrent change of theirs makes the commit run again on fresh reads.
bool anotherSuperAdmin(ServerTransaction &tx, Store &store, const QString &uid);

struct StaffGrant {
  QString uid;
  QString auditId;       // empty when the person held those rights already (nothing written)
  bool alreadyStaff = false;  // nothing changed
};

// Gives the account with `email` staff rights (users/{uid}.isAdmin), with `super` also those of a super
// administrator (isSuperAdmin). `grantedBy` names who asked, for the audit record. Throws
// std::runtime_error with a sentence when there is no such account or the account has no profile yet.
StaffGrant grantStaff(Store &store, Accounts &accounts, const QString &email, const QString &grantedBy, bool super = false);
// Takes every staff right from the account with `email`. Throws as grantStaff does, and kit::UserError
// when the account is the last super administrator.
StaffGrant revokeStaff(Store &store, Accounts &accounts, const QString &email, const QString &revokedBy);

// Within `tx`: writes `rights` onto users/{uid} (`user` as read in `tx`) with its audit record at `at`;
// returns the record's id, empty when the person holds those rights already. Throws kit::UserError when
// the change would leave the cloud without a super administrator.
QString writeStaffRights(ServerTransaction &tx, Store &store, const QString &uid, const kit::Map &user, StaffRights rights,
                         const QString &by, const QString &summary, const QString &at, const kit::Map &metadata = {});

}  // namespace cloud::local
