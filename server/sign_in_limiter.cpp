#include "server/sign_in_limiter.h"

#include <QCryptographicHash>

#include "cloud/auth/auth_error.h"
#include "cloud/firestore/firestore_error.h"
#include "kit/clock.h"

namespace cloud::server {

SignInLimiter::SignInLimiter(std::shared_ptr<DocumentBackend> d, int account, int address, int window)
    : documents(std::move(d)), perAccount(account), perAddress(address), windowSecs(window) {}

kit::Task<void> SignInLimiter::attempt(QString account, QString address) {
  bool allowed = true;
  if (!address.isEmpty()) {
    auto byAddress = count(QStringLiteral("address:") + address, perAddress);
    allowed = co_await byAddress;
  }
  if (allowed && !account.isEmpty()) {
    auto byAccount = count(QStringLiteral("account:") + account.trimmed().toLower(), perAccount);
    allowed = co_await byAccount;
  }
  if (!allowed)
    throw AuthError(QStringLiteral("too-many-requests"), QStringLiteral("Too many sign-in attempts; try again later"));
}

// True while the key is within its limit. The key is hashed: the document ids carry no addresses.
kit::Task<bool> SignInLimiter::count(QString key, int limit) {
  const QString path = collection() + u'/' +
                       QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex());
  const Caller server = Caller::serverRights();
  for (int tries = 0;; ++tries) {
    auto reading = documents->get(path, server);
    const std::optional<Document> doc = co_await reading;
    const qint64 now = kit::Clock::nowUtc().toSecsSinceEpoch();
    qint64 windowStart = doc ? doc->data["windowStart"].asInt() : 0;
    qint64 attempts = doc ? doc->data["attempts"].asInt() : 0;
    if (now - windowStart >= windowSecs) {
      windowStart = now;
      attempts = 0;
    }
    if (attempts >= limit) co_return false;
    Write w = Write::set(path, kit::Map{{"windowStart", windowStart}, {"attempts", attempts + 1}});
    Precondition pre;
    if (doc)
      pre.updateTime = doc->updateTime;
    else
      pre.exists = false;
    std::vector<Write> writes{Write::verify(path, pre), std::move(w)};
    try {
      auto committing = documents->commit(std::move(writes), server);
      co_await committing;
      co_return true;
    } catch (const FirestoreError &e) {
      const bool conflict = e.code() == u"failed-precondition" || e.code() == u"already-exists";
      if (!conflict || tries >= 8) throw;
    }
  }
}

}  // namespace cloud::server
