#pragma once
// What the sign-in client needs of a cloud's accounts. Calls are tasks, as a network backend sends them
// over the wire and password hashes are slow. The ID token check is answered at once, because the uid
// that every store access names is asked for synchronously. The embedded cloud also refreshes an expired
// token at once; a network backend refreshes only as a task, and the sign-in client then refreshes
// ahead of expiry. Failures are cloud::AuthError with the codes cloud::Auth documents.

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

#include "kit/task.h"

namespace cloud {

struct AccountRecord {
  QString uid;
  QString email;
  bool emailVerified = false;
  QString displayName;
  QString photoUrl;
  QString phoneNumber;
  QStringList providerIds;
  QDateTime createdAt;     // UTC
  QDateTime lastSignInAt;  // UTC
  bool disabled = false;
};

struct SignInReply {
  AccountRecord user;
  QString idToken;
  QString refreshToken;
  bool isNewUser = false;
};

// What a checked ID token says.
struct TokenClaims {
  QString uid;
  qint64 expiresAt = 0;  // seconds since the epoch
  qint64 authTime = 0;
};

class AccountsBackend {
 public:
  virtual ~AccountsBackend() = default;

  virtual kit::Task<SignInReply> signUp(QString email, QString password) = 0;
  virtual kit::Task<SignInReply> signIn(QString email, QString password) = 0;
  virtual kit::Task<SignInReply> signInWithCustomToken(QString token) = 0;
  // A fresh ID token for a refresh token ("invalid-user-token" once it is revoked or idle too long).
  // Only where refreshesAtOnce(); refreshLater() works everywhere.
  virtual SignInReply refresh(const QString &refreshToken) = 0;
  virtual bool refreshesAtOnce() const { return true; }
  virtual kit::Task<SignInReply> refreshLater(QString refreshToken);
  virtual kit::Task<void> revokeRefreshToken(QString refreshToken) = 0;
  // Checks signature, expiry ("user-token-expired") and that the account exists and is enabled.
  virtual TokenClaims verifyIdToken(const QString &idToken) const = 0;
  // For tokens verifyIdToken passed, unexpired: the accounts among `uids` that now refuse them, each with
  // verifyIdToken's code, in one read. Only a backend next to the accounts answers it.
  virtual QHash<QString, QString> refusedAccounts(const QStringList &uids) const;
  // An unset field stays as it is.
  virtual kit::Task<AccountRecord> updateProfile(QString uid, std::optional<QString> displayName,
                                                std::optional<QString> photoUrl) = 0;
  // Ends every other session of the account.
  virtual kit::Task<void> updatePassword(QString uid, QString newPassword, QString keepRefreshToken) = 0;
  virtual kit::Task<std::optional<AccountRecord>> getUser(QString uid) = 0;
};

}  // namespace cloud
