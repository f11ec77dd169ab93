/*
 * Puts the local accounts behind the backend's interface, turning their results into its reply
 * records. Password and custom-token sign-ins pass through one optional check before the reply is
 * handed out, and refreshes have a check of their own. The slower password operations are awaited;
 * the rest run directly inside their coroutines.
 */
#include "cloud/local/local_accounts_backend.h"

namespace cloud::local {

namespace {
// Filled by position, so the order must follow the declaration of AccountRecord.
AccountRecord accountOf(const UserRecord &r) {
  return AccountRecord{r.uid,         r.email,       r.emailVerified, r.displayName, r.photoUrl,
                       r.phoneNumber, r.providerIds, r.createdAt,     r.lastSignInAt, r.disabled};
}
SignInReply replyOf(const SignInResult &r) { return SignInReply{accountOf(r.user), r.idToken, r.refreshToken, r.isNewUser}; }
}  // namespace

// The tokens already exist when the check runs, so a refusal has to take back the refresh token
// before the check's own exception goes on to the caller.
SignInReply LocalAccountsBackend::admitted(const SignInResult &result) const {
  if (signInCheck) {
    try {
      signInCheck(result.user.uid);
    } catch (...) {
      accounts.revokeRefreshToken(result.refreshToken);
      throw;
    }
  }
  return replyOf(result);
}

// Answers without signInCheck, unlike the two sign-ins below.
kit::Task<SignInReply> LocalAccountsBackend::signUp(QString email, QString password) {
  auto signingUp = accounts.signUpAsync(email, password);
  const SignInResult r = co_await signingUp;
  co_return replyOf(r);
}

// The arguments are taken by value because the coroutine may outlive the caller's strings while it
// is suspended.
kit::Task<SignInReply> LocalAccountsBackend::signIn(QString email, QString password) {
  auto signingIn = accounts.signInAsync(email, password);
  const SignInResult r = co_await signingIn;
  co_return admitted(r);
}

kit::Task<SignInReply> LocalAccountsBackend::signInWithCustomToken(QString token) {
  const SignInResult r = accounts.signInWithCustomToken(token);
  co_return admitted(r);
}

// The uid is known only from the refreshed result, so the check follows it; if it throws, the
// caller gets no reply.
SignInReply LocalAccountsBackend::refresh(const QString &refreshToken) {
  const SignInResult r = accounts.refresh(refreshToken);
  if (refreshCheck) refreshCheck(r.user.uid);
  return replyOf(r);
}

kit::Task<void> LocalAccountsBackend::revokeRefreshToken(QString refreshToken) {
  accounts.revokeRefreshToken(refreshToken);
  co_return;
}

TokenClaims LocalAccountsBackend::verifyIdToken(const QString &idToken) const {
  const IdTokenClaims c = accounts.verifyIdToken(idToken);
  return TokenClaims{c.uid, c.expiresAt, c.authTime};
}

kit::Task<AccountRecord> LocalAccountsBackend::updateProfile(QString uid, std::optional<QString> displayName,
                                                             std::optional<QString> photoUrl) {
  ProfileUpdate up;
  up.displayName = std::move(displayName);
  up.photoUrl = std::move(photoUrl);
  co_return accountOf(accounts.updateProfile(uid, up));
}

kit::Task<void> LocalAccountsBackend::updatePassword(QString uid, QString newPassword, QString keepRefreshToken) {
  auto changing = accounts.updatePasswordAsync(uid, newPassword, keepRefreshToken);
  co_await changing;
}

kit::Task<std::optional<AccountRecord>> LocalAccountsBackend::getUser(QString uid) {
  const auto r = accounts.getUser(uid);
  if (!r) co_return std::nullopt;
  co_return accountOf(*r);
}

}  // namespace cloud::local
