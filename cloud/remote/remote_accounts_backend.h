#pragma once
// Accounts of a talvik-cloud server over HTTP. ID tokens are read locally for their uid and expiry (the
// server checks them on every request); refreshes go over the wire, so only as tasks. Failures are
// cloud::AuthError with the server's codes, "network-request-failed" when it cannot be reached.

#include <memory>

#include "cloud/backend/accounts_backend.h"
#include "cloud/remote/remote_connection.h"

namespace cloud::remote {

class RemoteAccountsBackend : public AccountsBackend {
 public:
  explicit RemoteAccountsBackend(std::shared_ptr<RemoteConnection> connection) : connection(std::move(connection)) {}

  kit::Task<SignInReply> signUp(QString email, QString password) override;
  kit::Task<SignInReply> signIn(QString email, QString password) override;
  kit::Task<SignInReply> signInWithCustomToken(QString token) override;
  SignInReply refresh(const QString &refreshToken) override;  // always "network-request-failed"
  bool refreshesAtOnce() const override { return false; }
  kit::Task<SignInReply> refreshLater(QString refreshToken) override;
  kit::Task<void> revokeRefreshToken(QString refreshToken) override;
  TokenClaims verifyIdToken(const QString &idToken) const override;
  kit::Task<AccountRecord> updateProfile(QString uid, std::optional<QString> displayName,
                                        std::optional<QString> photoUrl) override;
  kit::Task<void> updatePassword(QString uid, QString newPassword, QString keepRefreshToken) override;
  kit::Task<std::optional<AccountRecord>> getUser(QString uid) override;

 private:
  std::shared_ptr<RemoteConnection> connection;
  kit::Task<kit::Value> call(QString route, kit::Map body, QString token);
  kit::Task<QString> tokenOf(const QString &uid);
  kit::Task<SignInReply> signInCall(QString route, kit::Map body);
};

}  // namespace cloud::remote
