/*
 * Turns a bearer token into a Caller, keeping verified tokens in a table for reuse. callerOf()
 * answers at once, from the table or by full verification; check() makes a known token due for
 * another look wait in refusalOf(), which gathers uids until the queued lookAtAccounts() answers
 * them together. The table and the batch have no lock, so calls belong on the thread that runs
 * `turns`.
 */
#include "server/token_check.h"

#include <QMetaObject>

#include "cloud/auth/auth_error.h"
#include "cloud/firestore/firestore_error.h"
#include "kit/clock.h"

namespace cloud::server {

Caller TokenCheck::callerOf(const QString &idToken) {
  if (idToken.isEmpty()) return Caller::user(QString());
  const qint64 now = kit::Clock::nowMs();
  if (auto it = known.constFind(idToken); it != known.cend()) {
    if (now < it->expiresAtMs && now - it->checkedAtMs < recheckMs) return Caller::user(it->uid);
    known.erase(it);
  }
  const TokenClaims claims = accounts.verifyIdToken(idToken);
  if (claims.uid.isEmpty()) throw AuthError(QStringLiteral("invalid-user-token"));
  // Tokens of a second ago are all that is worth keeping.
  constexpr qsizetype most = 4096;
  if (known.size() >= most) known.clear();
  // Reached only by tokens that verified, so a bad one is verified again each time. Claims carry
  // seconds: 1700 is kept as 1700000 ms.
  known.insert(idToken, Known{claims.uid, claims.expiresAt * 1000, now});
  return Caller::user(claims.uid);
}

Caller TokenCheck::callerOf(const local::Request &request) {
  const QByteArray auth = request.header("authorization");
  if (auth.isEmpty()) return callerOf(QString());
  if (!auth.startsWith("Bearer ") || auth.size() <= 7) throw AuthError(QStringLiteral("invalid-user-token"));
  return callerOf(QString::fromLatin1(auth.mid(7).trimmed()));
}

kit::Task<Caller> TokenCheck::check(const local::Request &request) {
  const QByteArray auth = request.header("authorization");
  if (auth.isEmpty()) co_return callerOf(QString());
  if (!auth.startsWith("Bearer ") || auth.size() <= 7) throw AuthError(QStringLiteral("invalid-user-token"));
  const QString idToken = QString::fromLatin1(auth.mid(7).trimmed());
  const qint64 now = kit::Clock::nowMs();
  const auto it = known.constFind(idToken);
  // A token not known, or past its end, is verified whole; one looked at within the second, taken.
  if (it == known.cend() || now >= it->expiresAtMs || now - it->checkedAtMs < recheckMs) co_return callerOf(idToken);
  // Copied because other calls may change the table during the wait and leave the iterator
  // dangling.
  const QString uid = it->uid;
  auto asking = refusalOf(uid);
  const QString refusal = co_await asking;
  if (!refusal.isEmpty()) {
    known.remove(idToken);
    throw AuthError(refusal);
  }
  // Good from when it was asked, not from when the answer came.
  if (auto again = known.find(idToken); again != known.end()) again->checkedAtMs = now;
  co_return Caller::user(uid);
}

kit::Task<QString> TokenCheck::refusalOf(QString uid) {
  // A set, so two tokens of one account cost one lookup.
  due.insert(uid);
  if (!looking) {
    looking = std::make_shared<kit::Completer<QHash<QString, QString>>>();
    // Queued rather than called, so that other requests can add their uids before the read.
    QMetaObject::invokeMethod(&turns, [this] { lookAtAccounts(); }, Qt::QueuedConnection);
  }
  auto answer = looking->future();
  QHash<QString, QString> refused;
  try {
    refused = co_await answer;
  } catch (const kit::AbandonedError &) {
    throw FirestoreError(QStringLiteral("unavailable"), QStringLiteral("The server is closing"));
  }
  // A uid missing from the map gives an empty string, which means not refused.
  co_return refused.value(uid);
}

void TokenCheck::lookAtAccounts() {
  // Both are taken before the read and before any waiter resumes, so a later refusalOf() starts a
  // new batch instead of joining one already answered.
  const std::shared_ptr<kit::Completer<QHash<QString, QString>>> done = std::exchange(looking, nullptr);
  const QSet<QString> uids = std::exchange(due, {});
  QHash<QString, QString> refused;
  try {
    refused = accounts.refusedAccounts(QStringList(uids.cbegin(), uids.cend()));
  } catch (...) {
    // A failed read reaches every waiter of this batch as an exception, and no token's check time
    // moves forward.
    done->completeError(std::current_exception());
    return;
  }
  done->complete(std::move(refused));
}

}  // namespace cloud::server
