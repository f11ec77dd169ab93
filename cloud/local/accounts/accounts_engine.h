#pragma once
// Where the accounts keep their rows: the users, the token signing secret, the refresh tokens and the
// counts of sign-in attempts. One engine keeps them in the SQLite cloud file, another in a PostgreSQL
// database that several server nodes share; what must hold across nodes (one account per address, one
// secret, attempts counted together) is held by the database itself.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

#include "cloud/local/accounts/accounts.h"

struct sqlite3;

namespace cloud::local {

class Database;
namespace pg {
class Connection;
}

struct RefreshTokenRow {
  QString uid;
  QString provider;
  qint64 authTime = 0;    // seconds since the epoch
  qint64 lastUsedMs = 0;  // the later of its creation and its last use
};

class AccountsEngine {
 public:
  virtual ~AccountsEngine() = default;

  // Stores `fresh` as the token signing secret unless there is one already; returns the stored one.
  virtual QByteArray keepSecret(const QByteArray &fresh) = 0;

  virtual std::optional<UserRecord> userById(const QString &uid) = 0;
  // Of these accounts, those that exist, each with whether it is disabled, in one read.
  virtual QHash<QString, bool> disabledOf(const QStringList &uids) = 0;
  // `email` is normalised and not empty.
  virtual std::optional<UserRecord> userByEmail(const QString &email) = 0;
  virtual QString passwordHash(const QString &uid) = 0;
  // How many accounts there are, and the creation times (ms) of those created at or after `sinceMs`.
  virtual qint64 accountCount() = 0;
  virtual std::vector<qint64> createdSince(qint64 sinceMs) = 0;
  // False, with nothing stored, when the id or the e-mail address is taken (by a racing writer too).
  virtual bool insertUser(const UserRecord &user, const QString &passwordHash) = 0;
  virtual void setLastSignIn(const QString &uid, qint64 ms) = 0;
  virtual void setPassword(const QString &uid, const QString &hash, const QStringList &providers) = 0;
  // Display name, photo, phone number and whether the address is verified.
  virtual void setProfile(const UserRecord &user) = 0;
  virtual void setCustomClaims(const QString &uid, const kit::Map &claims) = 0;
  virtual void setProviders(const QString &uid, const QStringList &providers) = 0;
  virtual void setDisabled(const QString &uid, bool disabled) = 0;
  // With its refresh tokens and its failed sign-ins.
  virtual void deleteUser(const QString &uid) = 0;

  virtual void insertRefreshToken(const QString &tokenHash, const QString &uid, const QString &provider,
                                  qint64 authTime, qint64 nowMs) = 0;
  virtual std::optional<RefreshTokenRow> refreshToken(const QString &tokenHash) = 0;
  virtual void touchRefreshToken(const QString &tokenHash, qint64 nowMs) = 0;
  virtual void deleteRefreshToken(const QString &tokenHash) = 0;
  // Every token of the account but `keepHash` (none kept when it is empty).
  virtual void deleteRefreshTokensExcept(const QString &uid, const QString &keepHash) = 0;

  // Takes one of the account's `limit` password checks after `windowStartMs`, at `nowMs`, as one step
  // that every writer sees: false, with nothing taken, when none is left. Older ones are forgotten.
  virtual bool takeFailureSlot(const QString &uid, qint64 nowMs, qint64 windowStartMs, int limit) = 0;
  virtual void clearFailures(const QString &uid) = 0;

  // Counts an attempt under `key` in fixed windows of `windowSecs` that start with the first attempt:
  // false, counting nothing, when `limit` attempts were made in the current window.
  virtual bool countWindowedAttempt(const QString &key, qint64 nowSecs, int windowSecs, int limit) = 0;
};

// The accounts' tables (prefix "accounts_") in a SQLite cloud file; `db` must outlive the engine.
std::unique_ptr<AccountsEngine> liteAccountsEngine(sqlite3 *db);
// An account read through another connection to a SQLite cloud file (another thread's).
std::optional<UserRecord> liteUserById(Database &db, const QString &uid);
// The same tables in a PostgreSQL database, through a connection the engine owns.
std::unique_ptr<AccountsEngine> pgAccountsEngine(std::unique_ptr<pg::Connection> connection);
// An account read through a connection to such a database, for a caller that holds no engine.
std::optional<UserRecord> pgUserById(pg::Connection &connection, const QString &uid);
std::vector<std::optional<UserRecord>> pgUsersById(pg::Connection &connection, const QStringList &uids);

}  // namespace cloud::local
