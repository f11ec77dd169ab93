#pragma once
// The caller a request's bearer token names. Verifying a token reads its account, and a busy client
// sends the same token many times a second: a good token is taken again without that read for up to a
// second (as a live connection's is), never past its expiry. Then its account is looked at again, for
// every token due in one turn of the loop at once.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

#include "cloud/backend/accounts_backend.h"
#include "cloud/backend/caller.h"
#include "cloud/local/api/router.h"
#include "kit/completer.h"

namespace cloud::server {

class TokenCheck {
 public:
  explicit TokenCheck(const AccountsBackend &accounts) : accounts(accounts) {}
  static constexpr qint64 recheckMs = 1000;

  // A signed-out caller without a token; throws cloud::AuthError when one is given but is not good.
  Caller callerOf(const QString &idToken);
  // The same for the request's "Authorization: Bearer" header.
  Caller callerOf(const local::Request &request);
  // The same, where a good token due a look at its account waits for the one read of the accounts of
  // every token due in this turn of the loop. Errors as callerOf(), and those of that read.
  kit::Task<Caller> check(const local::Request &request);

 private:
  struct Known {
    QString uid;
    qint64 expiresAtMs = 0;
    qint64 checkedAtMs = 0;
  };
  // Why `uid`'s account refuses its tokens now (empty: it does not), from the turn's read.
  kit::Task<QString> refusalOf(QString uid);
  void lookAtAccounts();
  const AccountsBackend &accounts;
  QHash<QString, Known> known;
  QObject turns;  // where the turn's read runs
  QSet<QString> due;
  std::shared_ptr<kit::Completer<QHash<QString, QString>>> looking;
};

}  // namespace cloud::server
