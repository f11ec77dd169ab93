#pragma once
// The embedded cloud's accounts as the sign-in client's backend. Every call is answered at once.

#include <functional>

#include "cloud/backend/accounts_backend.h"
#include "cloud/local/accounts/accounts.h"

namespace cloud::local {

class LocalAccountsBackend : public AccountsBackend {
 public:
  explicit LocalAccountsBackend(Accounts &accounts) : accounts(accounts) {}

  // Asked once a sign-in has succeeded, with the account's uid; it throws (AuthError) to refuse the
  // sign-in, whose tokens then go unused.
  using SignInCheck = std::function<void(const QString &uid)>;
  void setSignInCheck(SignInCheck check) { signInCheck = std::move(check); }
  // Asked before a refresh issues a new ID token, with the account's uid; it throws (AuthError) to
  // refuse it.
  void setRefreshCheck(SignInCheck check) { refreshCheck = std::move(check); }

  kit::Task<SignInReply> signUp(QString email, QString password) override;
  kit::Task<SignInReply> signIn(QString email, QString password) override;
  kit::Task<SignInReply> signInWithCustomToken(QString token) override;
  SignInReply refresh(const QString &refreshToken) override;
  kit::Task<void> revokeRefreshToken(QString refreshToken) override;
  TokenClaims verifyIdToken(const QString &idToken) const override;
  QHash<QString, QString> refusedAccounts(const QStringList &uids) const override { return accounts.refusedAmong(uids); }
  kit::Task<AccountRecord> updateProfile(QString uid, std::optional<QString> displayName,
                                         std::optional<QString> photoUrl) override;
  kit::Task<void> updatePassword(QString uid, QString newPassword, QString keepRefreshToken) override;
  kit::Task<std::optional<AccountRecord>> getUser(QString uid) override;

 private:
  SignInReply admitted(const SignInResult &result) const;

  Accounts &accounts;
  SignInCheck signInCheck;
  SignInCheck refreshCheck;
};

}  // namespace cloud::local
