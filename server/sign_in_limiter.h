#pragma once
// Sign-in and sign-up attempts counted per account and per network address in fixed windows. The
// counters are documents of a collection that only the server reaches, updated under a precondition
// so that concurrent attempts all count, and kept across restarts.

#include <QString>

#include <memory>

#include "cloud/backend/document_backend.h"
#include "kit/task.h"

namespace cloud::server {

class SignInLimiter {
 public:
  static QString collection() { return QStringLiteral("serverSignInLimits"); }

  SignInLimiter(std::shared_ptr<DocumentBackend> documents, int perAccount, int perAddress, int windowSecs);
  // Counts one attempt for each key given (an empty one is skipped); throws cloud::AuthError
  // "too-many-requests" when either is over its limit.
  kit::Task<void> attempt(QString account, QString address);

 private:
  std::shared_ptr<DocumentBackend> documents;
  int perAccount, perAddress, windowSecs;
  kit::Task<bool> count(QString key, int limit);
};

}  // namespace cloud::server
