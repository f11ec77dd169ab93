#include "server/sign_in_limiter.h"

#include <QCryptographicHash>

#include "cloud/auth/auth_error.h"
#include "cloud/local/accounts/accounts.h"
#include "cloud/local/api/account_support.h"
#include "kit/clock.h"

namespace cloud::server {

SignInLimiter::SignInLimiter(local::Accounts &a, int account, int address, int window)
    : accounts(a), perAccount(account), perAddress(address), windowSecs(window) {}

namespace {

// The sign-in address of a phone account is counted under its number's one form: the number's local
// form in it names the same person.
QString accountKey(const QString &account) {
  const QString email = account.trimmed().toLower();
  if (!local::Accounts::isPhoneSignInEmail(email) || !email.startsWith(QLatin1String("phone-"))) return email;
  const QString number = local::normalisePhone(email.mid(6, email.indexOf(QLatin1Char('@')) - 6));
  return number.isEmpty() ? email : local::Accounts::phoneSignInEmail(number);
}

}  // namespace

kit::Task<void> SignInLimiter::attempt(QString account, QString address) {
  bool allowed = true;
  if (!address.isEmpty()) allowed = count(QStringLiteral("address:") + address, perAddress);
  if (allowed && !account.isEmpty()) allowed = count(QStringLiteral("account:") + accountKey(account), perAccount);
  if (!allowed)
    throw AuthError(QStringLiteral("too-many-requests"), QStringLiteral("Too many sign-in attempts; try again later"));
  co_return;
}

// True while the key is within its limit. The key is hashed: the stored counters carry no addresses.
bool SignInLimiter::count(const QString &key, int limit) {
  const QString hashed = QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex());
  return accounts.countSignInAttempt(hashed, limit, windowSecs, kit::Clock::nowUtc().toSecsSinceEpoch());
}

}  // namespace cloud::server
