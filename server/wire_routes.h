#pragma once
// The HTTP routes of the backend interfaces: documents (get, query, count, commit) and accounts
// (sign-up, sign-in, refresh, sign-out, profile). Bodies are JSON in the typed form of wire_codec.h;
// failures are {"error": {"code", "message"}} with the backend's error code.

#include <QDateTime>
#include <QString>

#include <memory>

#include "cloud/backend/accounts_backend.h"
#include "cloud/backend/caller.h"
#include "cloud/backend/document_backend.h"
#include "cloud/local/api/router.h"
#include "cloud/local/store/rules.h"
#include "cloud/local/store/store.h"

namespace cloud::server {

class SignInLimiter;
class TokenCheck;

struct WireContext {
  std::shared_ptr<DocumentBackend> documents;
  AccountsBackend *accounts = nullptr;
  SignInLimiter *limiter = nullptr;
  TokenCheck *tokens = nullptr;
};

void registerWireRoutes(local::Router &router, WireContext &context);
// Lets the commit route record the ids of the commits it applies, in the caller's own commit.
void registerCommitRecordRules(local::AccessRules &rules);
// How long a commit's id is kept: a client sends a commit again with the same id for at most this
// long after its first try (PROTOCOL.md), and a record older than that can go.
inline constexpr qint64 commitRecordKeepSecs = 24 * 3600;
// Removes the records of commit ids made more than commitRecordKeepSecs before `now` (and those that
// claim a time further ahead of it than that), in commits of at most 500; returns how many went.
int sweepCommitRecords(local::Store &store, const QDateTime &now);

local::Response wireError(int status, const QString &code, const QString &message);
// The HTTP status of a backend error code.
int statusOfCode(const QString &code);

}  // namespace cloud::server
