#include "cloud/local/local_accounts_backend.h"

namespace cloud::local {

namespace {
AccountRecord accountOf(const UserRecord &r) {
  return AccountRecord{r.uid,         r.email,       r.emailVerified, r.displayName, r.photoUrl,
                       r.phoneNumber, r.providerIds, r.createdAt,     r.lastSignInAt, r.disabled};
}
SignInReply replyOf(const SignInResult &r) { return SignInReply{accountOf(r.user), r.idToken, r.refreshToken, r.isNewUser}; }
}  // namespace

kit::Task<SignInReply> LocalAccountsBackend::signUp(QString email, QString password) {
  auto signingUp = accounts.signUpAsync(email, password);
  const SignInResult r = co_await signingUp;
  co_return replyOf(r);
}

kit::Task<SignInReply> LocalAccountsBackend::signIn(QString email, QString password) {
  auto signingIn = accounts.signInAsync(email, password);
  const SignInResult r = co_await signingIn;
  co_return replyOf(r);
}

SignInReply LocalAccountsBackend::signInWithCustomToken(const QString &token) {
  return replyOf(accounts.signInWithCustomToken(token));
}

SignInReply LocalAccountsBackend::refresh(const QString &refreshToken) { return replyOf(accounts.refresh(refreshToken)); }

void LocalAccountsBackend::revokeRefreshToken(const QString &refreshToken) { accounts.revokeRefreshToken(refreshToken); }

TokenClaims LocalAccountsBackend::verifyIdToken(const QString &idToken) const {
  const IdTokenClaims c = accounts.verifyIdToken(idToken);
  return TokenClaims{c.uid, c.expiresAt, c.authTime};
}

AccountRecord LocalAccountsBackend::updateProfile(const QString &uid, std::optional<QString> displayName,
                                                  std::optional<QString> photoUrl) {
  ProfileUpdate up;
  up.displayName = std::move(displayName);
  up.photoUrl = std::move(photoUrl);
  return accountOf(accounts.updateProfile(uid, up));
}

kit::Task<void> LocalAccountsBackend::updatePassword(QString uid, QString newPassword, QString keepRefreshToken) {
  auto changing = accounts.updatePasswordAsync(uid, newPassword, keepRefreshToken);
  co_await changing;
}

std::optional<AccountRecord> LocalAccountsBackend::getUser(const QString &uid) const {
  const auto r = accounts.getUser(uid);
  if (!r) return std::nullopt;
  return accountOf(*r);
}

}  // namespace cloud::local
