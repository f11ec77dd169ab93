#pragma once
// The accounts of the local cloud: users with Argon2id password hashes, HS256 ID tokens, opaque refresh
// tokens and custom tokens. Everything lives in tables (prefix "accounts_") of the SQLite cloud file, or of
// a PostgreSQL database that several server nodes share; failures throw cloud::AuthError.

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "cloud/auth/auth_error.h"
#include "kit/task.h"
#include "kit/value.h"

struct sqlite3;

namespace cloud::local {

class AccountsEngine;
class Database;

struct UserRecord {
  QString uid;
  QString email;  // lower-case; empty for accounts without one (custom tokens)
  bool emailVerified = false;
  QString displayName;
  QString photoUrl;
  QString phoneNumber;
  QStringList providerIds;  // "password", "google.com", "custom"
  QDateTime createdAt;      // UTC
  QDateTime lastSignInAt;   // UTC; invalid until the first sign-in
  bool disabled = false;
  kit::Map customClaims;
};

struct SignInResult {
  UserRecord user;
  QString idToken;
  QString refreshToken;
  bool isNewUser = false;
};

// What a verified ID token says.
struct IdTokenClaims {
  QString uid;
  QString email;
  bool emailVerified = false;
  QString signInProvider;
  qint64 issuedAt = 0;  // seconds since the epoch
  qint64 expiresAt = 0;
  qint64 authTime = 0;
  kit::Map customClaims;
};

// Fields to change; an unset field stays as it is.
struct ProfileUpdate {
  std::optional<QString> displayName;
  std::optional<QString> photoUrl;
  std::optional<QString> phoneNumber;
  std::optional<bool> emailVerified;
};

// How a store's access rules read accounts on the store's own thread (see Store::setAccountReader): a
// maker, called there with that thread's connection to the cloud file, gives the reader. It answers
// for several accounts at once, in the order asked (one round trip on a server).
using AccountReader = std::function<std::vector<std::optional<UserRecord>>(const QStringList &uids)>;
using AccountReaderMaker = std::function<AccountReader(Database &db)>;

struct NewUser {
  QString email;     // optional
  QString password;  // optional; needs an e-mail
  QString displayName;
  QString photoUrl;
  QString phoneNumber;
  bool emailVerified = false;
  QString provider;  // defaults to "password" with a password, else "custom"
};

class Accounts {
 public:
  struct Options {
    // Argon2id cost; the defaults are libsodium's interactive limits. Tests pass lighter ones.
    unsigned long long opsLimit = 0;  // 0: crypto_pwhash_OPSLIMIT_INTERACTIVE
    size_t memLimit = 0;              // 0: crypto_pwhash_MEMLIMIT_INTERACTIVE
    int maxFailedSignIns = 10;        // password checks per account within failureWindowSecs, until one succeeds
    int failureWindowSecs = 15 * 60;
    int tokenLifetimeSecs = 3600;
    // A refresh token unused for this long stops working, as a revoked one does.
    qint64 refreshIdleSecs = 30LL * 24 * 3600;
  };

  // `db` stays owned by the caller and must outlive this object. Creates the tables on first use and
  // the token signing secret (32 random bytes) once per cloud file.
  explicit Accounts(sqlite3 *db);
  Accounts(sqlite3 *db, Options options);
  // On the tables of `engine` (see accounts_engine.h).
  Accounts(std::unique_ptr<AccountsEngine> engine, Options options);
  // On the PostgreSQL database at `address` ("postgresql://..."), on a connection of its own: the
  // accounts of every server node on that database, with one signing secret among them. Throws
  // FirestoreError "unavailable" when the database cannot be reached.
  static std::unique_ptr<Accounts> openDatabase(const QString &address);
  static std::unique_ptr<Accounts> openDatabase(const QString &address, Options options);
  ~Accounts();
  Accounts(const Accounts &) = delete;
  Accounts &operator=(const Accounts &) = delete;

  // The UTC clock that stamps tokens and sign-ins; tests replace it.
  void setClock(std::function<QDateTime()> clock);
  QDateTime now() const;

  SignInResult signUp(const QString &email, const QString &password);
  SignInResult signIn(const QString &email, const QString &password);
  // As signUp, signIn, createUser and updatePassword, with the Argon2id work on a worker thread: the
  // caller's event loop keeps running meanwhile. The database work stays on the caller's thread, and
  // what the hash was computed against is checked again once it is back. When this object is gone by
  // then, they fail with "network-request-failed".
  kit::Task<SignInResult> signUpAsync(QString email, QString password);
  kit::Task<SignInResult> signInAsync(QString email, QString password);
  kit::Task<UserRecord> createUserAsync(QString uid, NewUser user);
  kit::Task<void> updatePasswordAsync(QString uid, QString newPassword, QString keepRefreshToken = {});
  // Trades a refresh token for a fresh ID token (the refresh token stays the same) and restarts its
  // idle time. An unknown, revoked or idle-expired token fails with "invalid-user-token".
  SignInResult refresh(const QString &refreshToken);
  // Ends a refresh token's life (sign-out).
  void revokeRefreshToken(const QString &refreshToken);

  // A signed token that lets `uid` sign in, valid for one hour; `claims` become the user's custom claims.
  QString mintCustomToken(const QString &uid, const kit::Map &claims = {});
  // Creates the account on first use (isNewUser true).
  SignInResult signInWithCustomToken(const QString &token);

  // Checks signature, expiry, and that the account exists and is enabled.
  IdTokenClaims verifyIdToken(const QString &token) const;
  // For tokens that passed verifyIdToken and have not expired: the accounts among `uids` that now refuse
  // them, with the code verifyIdToken would give ("user-not-found", "user-disabled"), in one read.
  QHash<QString, QString> refusedAmong(const QStringList &uids) const;

  UserRecord createUser(const QString &uid, const NewUser &user);
  // Also ends every refresh token of the account except `keepRefreshToken` (the session that made
  // the change; empty for a reset, which ends them all).
  void updatePassword(const QString &uid, const QString &newPassword, const QString &keepRefreshToken = {});
  UserRecord updateProfile(const QString &uid, const ProfileUpdate &update);
  void setCustomClaims(const QString &uid, const kit::Map &claims);
  // Lists `provider` ("google.com") among the account's sign-in providers; no change when it is there.
  void addProvider(const QString &uid, const QString &provider);
  // A disabled account's ID tokens stop working at once, and it cannot sign in.
  void setDisabled(const QString &uid, bool disabled);
  // Removes the account with its refresh tokens: its ID tokens stop working and its e-mail address is
  // free for a new account.
  void deleteUser(const QString &uid);
  std::optional<UserRecord> getUser(const QString &uid) const;
  // Readers of the accounts in the PostgreSQL database at `address`, each on a connection of its own
  // opened on first use (on the reader's thread); an empty address reads the cloud file's tables.
  static AccountReaderMaker readerOf(const QString &address);
  std::optional<UserRecord> findByEmail(const QString &email) const;
  // The account whose sign-in identity is the phone number (international form, "+" and digits):
  // the one signing in with the number's synthetic address under `phoneAccountDomain()`.
  std::optional<UserRecord> findByPhoneSignIn(const QString &phone) const;
  // "phone-<digits>@<domain>", and whether an address has that form.
  static QString phoneSignInEmail(const QString &phone);
  static bool isPhoneSignInEmail(const QString &email);
  static QString phoneAccountDomain();

  // The network server's count of sign-in attempts under `key` (an account or an address), in fixed
  // windows of `windowSecs` seconds from the window's first attempt: false, counting nothing, once
  // `limit` were made in the current one. Counted in the tables, so every node shares the count.
  bool countSignInAttempt(const QString &key, int limit, int windowSecs, qint64 nowSecs);

  // How many accounts exist, and the creation times (UTC ms) of those created at or after `sinceMs`.
  qint64 accountCount() const;
  std::vector<qint64> createdSince(qint64 sinceMs) const;
  // For tests and diagnostics: the stored password hash of an account (empty without one).
  QString passwordHashOf(const QString &uid) const;

  static QString normaliseEmail(const QString &email);
  static bool isValidEmail(const QString &normalisedEmail);
  static QString newUid();

 private:
  std::unique_ptr<AccountsEngine> store;
  Options opts;
  std::function<QDateTime()> clock;
  QByteArray secret;
  std::shared_ptr<bool> life = std::make_shared<bool>(true);  // awaited hashes see whether it went

  // A sign-in past the checks that need no hash: the account and the hash to check against.
  struct PasswordCheck {
    UserRecord user;
    QString hash;
  };

  void loadSecret();
  QString hashPassword(const QString &password) const;
  QString checkSignUp(const QString &email, const QString &password) const;
  UserRecord prepareUser(const QString &uid, const NewUser &user) const;
  void checkFree(const UserRecord &user) const;
  PasswordCheck beginSignIn(const QString &email);
  SignInResult finishSignIn(PasswordCheck check, bool matches);
  UserRecord checkPasswordChange(const QString &uid, const QString &newPassword) const;
  void storePassword(UserRecord user, const QString &hash, const QString &keepRefreshToken);
  QString mintIdToken(const UserRecord &user, const QString &provider, qint64 authTime) const;
  QString newRefreshToken(const QString &uid, const QString &provider, qint64 authTime);
  SignInResult completeSignIn(UserRecord user, const QString &provider, bool isNewUser);
  UserRecord requireUser(const QString &uid) const;
  void insertUser(const UserRecord &user, const QString &passwordHash);
  // Takes one of the account's sign-in attempts in the failure window; false when none is left. A
  // good password gives them all back.
  bool countAttempt(const QString &uid);
  void clearFailures(const QString &uid);
};

}  // namespace cloud::local
