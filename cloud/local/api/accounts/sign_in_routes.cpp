#include <QRegularExpression>

#include "cloud/local/api/common/account_status.h"
#include "cloud/firestore/firestore_error.h"
#include "cloud/local/accounts/accounts.h"
#include "cloud/local/api/account_support.h"
#include "cloud/local/api/routes.h"

namespace cloud::local {

namespace {
const QString kNoMatch = QStringLiteral("That username and password do not match.");

kit::Task<Response> usernameLogin(ApiContext *context, Request r) {
  Store *store = context->store;
  Accounts *accounts = context->accounts;
  QString name = bodyText(r, "username").trimmed();
  if (name.startsWith(QLatin1Char('@'))) name.remove(0, 1);
  name = name.toLower();
  const QString password = bodyText(r, "password").trimmed();
  const auto claim = name.isEmpty() ? std::nullopt : readDocument(*store, QStringLiteral("usernames/") + name);
  const auto user = claim ? accounts->getUser((*claim)["uid"].asString()) : std::nullopt;
  if (context->signInAttempts) {
    // Under the same count as a sign-in with the account's address, and every try from the caller's.
    std::optional<Response> limited;
    try {
      auto counting = context->signInAttempts(user ? user->email : QStringLiteral("@") + name, r.peer);
      co_await counting;
    } catch (const AuthError &e) {
      limited = Response::error(429, QString::fromUtf8(e.what()));
    } catch (const FirestoreError &e) {
      // The count could not be taken for the attempts racing it: refused like one past the limit.
      if (e.code() != QLatin1String("failed-precondition") && e.code() != QLatin1String("aborted")) throw;
      limited = Response::error(429, QStringLiteral("Too many sign-in attempts; try again later"));
    }
    if (limited) co_return *limited;
  }
  // The same answer for an unknown name and a wrong password: the reply does not tell which names exist.
  if (!user || user->email.isEmpty() || password.isEmpty()) co_return Response::error(401, kNoMatch);
  const QString uid = user->uid;
  std::optional<Response> denial;
  try {
    auto checking = accounts->signInAsync(user->email, password);
    const SignInResult checked = co_await checking;
    accounts->revokeRefreshToken(checked.refreshToken);
  } catch (const AuthError &e) {
    const QString code = e.code();
    if (code == QLatin1String("too-many-requests") || code == QLatin1String("user-disabled"))
      denial = Response::error(code == QLatin1String("user-disabled") ? 403 : 429, QString::fromUtf8(e.what()));
    else if (code == QLatin1String("network-request-failed"))
      denial = Response::error(503, QString::fromUtf8(e.what()));
    else
      denial = Response::error(401, kNoMatch);
  }
  if (denial) co_return *denial;
  // Told only once the password matched, so that the reply says nothing of an account to a stranger.
  if (std::optional<Response> restricted = admin::refuseIfRestricted(*store, uid)) co_return *restricted;
  co_return Response::ofJson(kit::Map{{"customToken", accounts->mintCustomToken(uid)}});
}

}  // namespace

void registerSignInRoutes(Router &router, ApiContext &context) {
  Store *store = context.store;
  Accounts *accounts = context.accounts;

  ApiContext *shared = &context;  // read at each call: the network server gives its limiter after this
  router.add("POST", QStringLiteral("/api/auth/username-login"), Access::Public,
             [shared](Request r) { return usernameLogin(shared, std::move(r)); });

  router.add("POST", QStringLiteral("/api/auth/sync-provider-verification"), Access::SignedIn,
             [store, accounts](const Request &r) {
               const auto user = accounts->getUser(r.uid);
               if (!user) return Response::error(404, QStringLiteral("No such account."));
               // Google and Apple have checked the address; a password account's address is proven by a code.
               const bool providerVerified = user->providerIds.contains(QLatin1String("google.com")) ||
                                             user->providerIds.contains(QLatin1String("apple.com"));
               if (providerVerified && !user->email.isEmpty()) {
                 if (!user->emailVerified) {
                   ProfileUpdate up;
                   up.emailVerified = true;
                   accounts->updateProfile(r.uid, up);
                 }
                 mergeDocument(*store, QStringLiteral("users/") + r.uid,
                               kit::Map{{"emailVerified", true}, {"emailVerifiedAddress", user->email}});
               }
               return Response::ofJson(kit::Map{{"status", true}, {"emailVerified", providerVerified || user->emailVerified}});
             });

  router.add("POST", QStringLiteral("/api/auth/record-signup-geo"), Access::SignedIn, [store](const Request &r) {
    const QString path = QStringLiteral("users/") + r.uid;
    const auto doc = readDocument(*store, path);
    const QString source = doc ? (*doc)["signupCountrySource"].asString() : QString();
    const QString locale = bodyText(r, "localeCountryCode").trimmed().toUpper();
    static const QRegularExpression twoLetters(QStringLiteral("^[A-Z]{2}$"));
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
