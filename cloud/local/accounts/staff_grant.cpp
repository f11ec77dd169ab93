#include "cloud/local/accounts/staff_grant.h"

#include <stdexcept>

#include "cloud/local/accounts/accounts.h"
#include "cloud/local/api/account_support.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/store/server_transaction.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

StaffGrant grantStaff(Store &store, Accounts &accounts, const QString &email, const QString &grantedBy) {
  const QString address = Accounts::normaliseEmail(email.trimmed());
  const auto account = address.isEmpty() ? std::nullopt : accounts.findByEmail(address);
  if (!account) throw std::runtime_error(("no account has the e-mail address " + email.trimmed()).toStdString());
  const QString uid = account->uid;
  const QString userPath = u"users/"_s + uid;
  return runServerTransaction(store, [&](ServerTransaction &tx) -> StaffGrant {
    const auto user = tx.get(userPath);
    // A profile made here would stand in for the one sign-up completes.
    if (!user) throw std::runtime_error(("the account " + address + " has not finished signing up").toStdString());
    if (user->value(u"isAdmin"_s).optBool() == std::optional<bool>(true)) return StaffGrant{uid, {}, true};
    const QString now = utcIsoNow();
    const QString auditId = wallet::randomId();
    tx.set(userPath, kit::Map{{"isAdmin", true}, {"staffGrantedAt", now}, {"staffGrantedBy", grantedBy}}, true);
    tx.set(u"adminAudit/"_s + auditId,
           kit::Map{{"adminId", grantedBy}, {"action", "staff_granted"}, {"targetType", "user"}, {"targetId", uid},
                    {"createdAt", now}, {"summary", u"Staff rights granted to "_s + address},
                    {"metadata", kit::Map{{"email", address}}}});
    return StaffGrant{uid, auditId, false};
  });
}

}  // namespace cloud::local
