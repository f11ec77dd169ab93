/*
 * Registers three POST routes: one trades a username and password for a custom token, one copies a
 * provider's email verification into the account, and one records a sign-up country. The login
 * goes from usernames/{name} to a uid, from the uid to the account's email, and checks the
 * password against that email. The other two act on the uid carried by the signed-in request and
 * merge their fields into users/{uid}.
 */
#include <QRegularExpression>

#include "cloud/local/accounts/accounts.h"
#include "cloud/local/api/account_support.h"
#include "cloud/local/api/routes.h"

namespace cloud::local {

namespace {
const QString kNoMatch = QStringLiteral("That username and password do not match.");

// Taken by value, the request lives in the coroutine frame and outlasts the caller's copy across
// the co_await.
kit::Task<Response> usernameLogin(Store *store, Accounts *accounts, Request r) {
  QString name = bodyText(r, "username").trimmed();
  // One leading @ is dropped and case is folded, so " @Ada " looks up usernames/ada. The keys
  // under usernames/ must therefore be lower case to be found.
  if (name.startsWith(QLatin1Char('@'))) name.remove(0, 1);
  name = name.toLower();
  const QString password = bodyText(r, "password").trimmed();
  const auto claim = name.isEmpty() ? std::nullopt : readDocument(*store, QStringLiteral("usernames/") + name);
  const auto user = claim ? accounts->getUser((*claim)["uid"].asString()) : std::nullopt;
  // The same answer for an unknown name and a wrong password: the reply does not tell which names exist.
  if (!user || user->email.isEmpty() || password.isEmpty()) co_return Response::error(401, kNoMatch);
  const QString uid = user->uid;
  // Still empty after the try block means the password was accepted.
  std::optional<Response> denial;
  try {
    auto checking = accounts->signInAsync(user->email, password);
    const SignInResult checked = co_await checking;
    // The sign-in serves only to check the password. The caller gets a custom token instead, so
    // the refresh token it produced is revoked at once.
    accounts->revokeRefreshToken(checked.refreshToken);
  } catch (const AuthError &e) {
    // Disabled accounts (403), throttling (429) and network trouble (503) keep their own message;
    // the remaining codes become the same 401 as an unknown name.
    const QString code = e.code();
    if (code == QLatin1String("too-many-requests") || code == QLatin1String("user-disabled"))
      denial = Response::error(code == QLatin1String("user-disabled") ? 403 : 429, QString::fromUtf8(e.what()));
    else if (code == QLatin1String("network-request-failed"))
      denial = Response::error(503, QString::fromUtf8(e.what()));
    else
      denial = Response::error(401, kNoMatch);
  }
  if (denial) co_return *denial;
  co_return Response::ofJson(kit::Map{{"customToken", accounts->mintCustomToken(uid)}});
}

}  // namespace

void registerSignInRoutes(Router &router, ApiContext &context) {
  Store *store = context.store;
  Accounts *accounts = context.accounts;

  router.add("POST", QStringLiteral("/api/auth/username-login"), Access::Public,
             [store, accounts](Request r) { return usernameLogin(store, accounts, std::move(r)); });

  router.add("POST", QStringLiteral("/api/auth/sync-provider-verification"), Access::SignedIn,
             [store, accounts](const Request &r) {
               const auto user = accounts->getUser(r.uid);
               if (!user) return Response::error(404, QStringLiteral("No such account."));
               // Google and Apple have checked the address; a password account's address is proven by a code.
               const bool providerVerified = user->providerIds.contains(QLatin1String("google.com")) ||
                                             user->providerIds.contains(QLatin1String("apple.com"));
               if (providerVerified && !user->email.isEmpty()) {
                 // Only the account update depends on this test. The merge below runs either way,
                 // so users/{uid} catches up even when the account was verified earlier.
                 if (!user->emailVerified) {
                   ProfileUpdate up;
                   up.emailVerified = true;
                   accounts->updateProfile(r.uid, up);
                 }
                 mergeDocument(*store, QStringLiteral("users/") + r.uid,
                               kit::Map{{"emailVerified", true}, {"emailVerifiedAddress", user->email}});
               }
               // `user` was read before the update and still holds the old flag, hence the "or"
               // with providerVerified.
               return Response::ofJson(kit::Map{{"status", true}, {"emailVerified", providerVerified || user->emailVerified}});
             });

  router.add("POST", QStringLiteral("/api/auth/record-signup-geo"), Access::SignedIn, [store](const Request &r) {
    const QString path = QStringLiteral("users/") + r.uid;
    const auto doc = readDocument(*store, path);
    const QString source = doc ? (*doc)["signupCountrySource"].asString() : QString();
    const QString locale = bodyText(r, "localeCountryCode").trimmed().toUpper();
    static const QRegularExpression twoLetters(QStringLiteral("^[A-Z]{2}$"));
    // The time is written even when no country is accepted: "gb" becomes "GB" and passes the
    // pattern, while "GBR" or an empty code leaves this field alone in the merge.
    kit::Map fields{{"signupGeoRecordedAt", utcIsoNow()}};
    // A country from the phone number is better evidence than the device locale and is kept.
    if (source != QLatin1String("phone") && twoLetters.match(locale).hasMatch()) {
      fields.insert(QStringLiteral("signupCountryCode"), locale);
      const QString name = countryNameOf(locale);
      if (!name.isEmpty()) fields.insert(QStringLiteral("signupCountry"), name);
      fields.insert(QStringLiteral("signupCountrySource"), QStringLiteral("locale"));
    }
    mergeDocument(*store, path, fields);
    return Response::ofJson(kit::Map{{"status", true}});
  });
}

}  // namespace cloud::local
