#pragma once
// The sign-in client, over a cloud's accounts (an AccountsBackend). The signed-in user (uid and refresh
// token, never the password) is kept in the profile's secure store and restored at construction.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "cloud/auth/auth_error.h"
#include "kit/stream.h"
#include "kit/task.h"

namespace kit {
class SecureStore;
}

namespace cloud {

class AccountsBackend;

struct User {
  QString uid;
  QString email;
  bool emailVerified = false;
  QString displayName;
  QString photoUrl;
  QString phoneNumber;
  QStringList providerIds;
  QDateTime creationTime;    // UTC
  QDateTime lastSignInTime;  // UTC
  bool operator==(const User &) const = default;
};

struct AdditionalUserInfo {
  bool isNewUser = false;
};

struct UserCredential {
  User user;
  AdditionalUserInfo additionalUserInfo;
};

// Errors are cloud::AuthError: "invalid-email", "user-not-found", "wrong-password",
// "email-already-in-use", "weak-password", "user-disabled", "too-many-requests", "requires-recent-login",
// "network-request-failed" (the cloud file cannot be used), "no-current-user", "user-mismatch",
// "invalid-custom-token", "invalid-user-token". Sign-in and sign-up run the password hash on the calling
// thread: the accounts share the cloud file's connection.
class Auth {
 public:
  static inline const QString sessionKey = QStringLiteral("cloud.auth.session");
  static constexpr qint64 recentLoginSecs = 5 * 60;  // updatePassword needs a sign-in this recent
  static constexpr qint64 refreshMarginSecs = 5 * 60;  // getIdToken refreshes a token closer to expiry

  // Both stay the caller's and must outlive this object.
  Auth(AccountsBackend &accounts, kit::SecureStore &secureStore);
  ~Auth();
  Auth(const Auth &) = delete;
  Auth &operator=(const Auth &) = delete;

  // Completes once the saved session has been restored (or found missing or stale).
  kit::Task<void> ready() const;

  // Every listener first gets the current state (once restored), then each sign-in and sign-out.
  kit::Stream<std::optional<User>> authStateChanges() const;
  std::optional<User> currentUser() const;

  kit::Task<UserCredential> signInWithEmailAndPassword(QString email, QString password);
  kit::Task<UserCredential> createUserWithEmailAndPassword(QString email, QString password);
  kit::Task<UserCredential> signInWithCustomToken(QString token);
  // An unset field stays as it is.
  kit::Task<void> updateProfile(std::optional<QString> displayName, std::optional<QString> photoUrl = std::nullopt);
  kit::Task<void> updatePassword(QString newPassword);
  kit::Task<UserCredential> reauthenticateWithCredential(QString email, QString password);
  // Reads the account again; a deleted or disabled account signs out.
  kit::Task<void> reload();
  kit::Task<QString> getIdToken(bool forceRefresh = false);
  kit::Task<void> signOut();

  // The uid whose ID token verifies now (refreshed when expired); empty when signed out, disabled or
  // no longer valid. This is what store and file access see.
  QString verifiedUid() const;
  // The same, for Firestore::setCurrentUid and Storage; signed out once this object is gone.
  std::function<QString()> uidProvider() const;
  // For ApiClient::setTokenProvider: the current ID token; throws cloud::ApiError "unauthenticated"
  // when signed out.
  std::function<kit::Task<QString>()> idTokenProvider() const;

  struct State;

 private:
  std::shared_ptr<State> d;
};

}  // namespace cloud
