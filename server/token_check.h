#pragma once
// The caller a request's bearer token names. Verifying a token reads its account, and a busy client
// sends the same token many times a second: a good token is taken again without that read for up to a
// second (as a live connection's is), never past its expiry.

#include <QHash>
#include <QString>

#include "cloud/backend/accounts_backend.h"
#include "cloud/backend/caller.h"
#include "cloud/local/api/router.h"

namespace cloud::server {

class TokenCheck {
 public:
  explicit TokenCheck(const AccountsBackend &accounts) : accounts(accounts) {}
  static constexpr qint64 recheckMs = 1000;

  // A signed-out caller without a token; throws cloud::AuthError when one is given but is not good.
  Caller callerOf(const QString &idToken);
  // The same for the request's "Authorization: Bearer" header.
  Caller callerOf(const local::Request &request);

 private:
  struct Known {
    QString uid;
    qint64 expiresAtMs = 0;
    qint64 checkedAtMs = 0;
  };
  const AccountsBackend &accounts;
  QHash<QString, Known> known;
};

}  // namespace cloud::server
