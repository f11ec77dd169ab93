#pragma once
// Staff accounts: there is no built-in staff password. Whoever runs the cloud names a person by the
// e-mail address of their account, and the grant is recorded in adminAudit in the same commit.

#include <QString>

namespace cloud::local {

class Accounts;
class Store;

struct StaffGrant {
  QString uid;
  QString auditId;       // empty when the person was staff already (nothing written)
  bool alreadyStaff = false;
};

// Makes the account with `email` staff (users/{uid}.isAdmin). `grantedBy` names who asked, for the
// audit record. Throws std::runtime_error with a sentence when there is no such account or the account
// has no profile yet.
StaffGrant grantStaff(Store &store, Accounts &accounts, const QString &email, const QString &grantedBy);

}  // namespace cloud::local
