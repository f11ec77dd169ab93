#pragma once
// Sign-in and sign-up attempts counted per account and per network address in fixed windows. The
// counters are rows of the accounts' tables, updated in one step each so that concurrent attempts all
// count, from one node or from several nodes on one database, and kept across restarts.

#include <QString>

#include "kit/task.h"

namespace cloud::local {
class Accounts;
}

namespace cloud::server {

class SignInLimiter {
 public:
  SignInLimiter(local::Accounts &accounts, int perAccount, int perAddress, int windowSecs);
  // Counts one attempt for each key given (an empty one is skipped); throws cloud::AuthError
  // "too-many-requests" when either is over its limit.
  kit::Task<void> attempt(QString account, QString address);

 private:
  local::Accounts &accounts;
  int perAccount, perAddress, windowSecs;
  bool count(const QString &key, int limit);
};

}  // namespace cloud::server
