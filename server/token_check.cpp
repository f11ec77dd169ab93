#include "server/token_check.h"

#include "cloud/auth/auth_error.h"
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
  known.insert(idToken, Known{claims.uid, claims.expiresAt * 1000, now});
  return Caller::user(claims.uid);
}

Caller TokenCheck::callerOf(const local::Request &request) {
  const QByteArray auth = request.header("authorization");
  if (auth.isEmpty()) return callerOf(QString());
  if (!auth.startsWith("Bearer ") || auth.size() <= 7) throw AuthError(QStringLiteral("invalid-user-token"));
  return callerOf(QString::fromLatin1(auth.mid(7).trimmed()));
}

}  // namespace cloud::server
