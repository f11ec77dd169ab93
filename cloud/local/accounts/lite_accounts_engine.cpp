#include "cloud/local/accounts/account_rows.h"
#include "cloud/local/accounts/accounts_engine.h"
#include "cloud/local/accounts/lite_statement.h"

namespace cloud::local {
namespace {

UserRecord readLiteUser(const LiteStatement &s) {
  UserRecord u;
  u.uid = s.text(0);
  u.email = s.text(1);
  u.emailVerified = s.integer(2) != 0;
  u.displayName = s.text(3);
  u.photoUrl = s.text(4);
  u.phoneNumber = s.text(5);
  u.providerIds = account_rows::providersFrom(s.text(6));
  u.createdAt = account_rows::fromMs(s.integer(7));
  u.lastSignInAt = account_rows::fromMs(s.integer(8));
  u.disabled = s.integer(9) != 0;
  u.customClaims = account_rows::claimsFrom(s.text(10));
  return u;
}

class LiteAccountsEngine final : public AccountsEngine {
 public:
  explicit LiteAccountsEngine(sqlite3 *db) : db(db), statements(db) { createTables(); }

  QByteArray keepSecret(const QByteArray &fresh) override {
    // INSERT OR IGNORE keeps the first secret when two processes open a fresh file together.
    LiteStatement(db, "INSERT OR IGNORE INTO accounts_secret (id, secret) VALUES (1, ?)").bindBlob(1, fresh).exec();
    LiteStatement s(db, "SELECT secret FROM accounts_secret WHERE id = 1");
    if (!s.step()) throw std::runtime_error("accounts: no signing secret");
    return s.blob(0);
  }

  std::optional<UserRecord> userById(const QString &uid) override { return loadUser("uid = ?", uid); }
  QHash<QString, bool> disabledOf(const QStringList &uids) override {
    QHash<QString, bool> found;
    for (const QString &uid : uids)
      if (auto u = userById(uid)) found.insert(uid, u->disabled);
    return found;
  }
  std::optional<UserRecord> userByEmail(const QString &email) override { return loadUser("email = ?", email); }

  QString passwordHash(const QString &uid) override {
    LiteStatement s(db, "SELECT password_hash FROM accounts_users WHERE uid = ?");
    s.bind(1, uid);
    return s.step() ? s.text(0) : QString();
  }

  qint64 accountCount() override {
    LiteStatement s(db, "SELECT count(*) FROM accounts_users");
    return s.step() ? s.integer(0) : 0;
  }

  std::vector<qint64> createdSince(qint64 sinceMs) override {
    LiteStatement s(db, "SELECT created_at FROM accounts_users WHERE created_at >= ?");
    s.bind(1, sinceMs);
    std::vector<qint64> out;
    while (s.step()) out.push_back(s.integer(0));
    return out;
  }

  bool insertUser(const UserRecord &u, const QString &passwordHash) override {
    LiteStatement s(db,
                    "INSERT INTO accounts_users (uid, email, password_hash, email_verified, display_name, photo_url,"
                    " phone_number, providers, created_at, last_sign_in_at, disabled, custom_claims)"
                    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    s.bind(1, u.uid);
    if (u.email.isEmpty()) s.bindNull(2); else s.bind(2, u.email);
    if (passwordHash.isEmpty()) s.bindNull(3); else s.bind(3, passwordHash);
    s.bind(4, u.emailVerified).bind(5, u.displayName).bind(6, u.photoUrl).bind(7, u.phoneNumber);
    s.bind(8, account_rows::providersText(u.providerIds)).bind(9, account_rows::toMs(u.createdAt)).bind(10, account_rows::toMs(u.lastSignInAt));
    s.bind(11, u.disabled).bind(12, account_rows::claimsText(u.customClaims));
    try {
      s.exec();
    } catch (const std::runtime_error &) {
      // Another process's account took the id or the address since they were checked.
      const int code = sqlite3_extended_errcode(db);
      if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY) return false;
      throw;
    }
    return true;
  }

  void setLastSignIn(const QString &uid, qint64 ms) override {
    LiteStatement(db, "UPDATE accounts_users SET last_sign_in_at = ? WHERE uid = ?").bind(1, ms).bind(2, uid).exec();
  }

  void setPassword(const QString &uid, const QString &hash, const QStringList &providers) override {
    LiteStatement(db, "UPDATE accounts_users SET password_hash = ?, providers = ? WHERE uid = ?")
        .bind(1, hash)
        .bind(2, account_rows::providersText(providers))
        .bind(3, uid)
        .exec();
  }

  void setProfile(const UserRecord &u) override {
    LiteStatement(db,
                  "UPDATE accounts_users SET display_name = ?, photo_url = ?, phone_number = ?, email_verified = ?"
                  " WHERE uid = ?")
        .bind(1, u.displayName)
        .bind(2, u.photoUrl)
        .bind(3, u.phoneNumber)
        .bind(4, u.emailVerified)
        .bind(5, u.uid)
        .exec();
  }

  void setCustomClaims(const QString &uid, const kit::Map &claims) override {
    LiteStatement(db, "UPDATE accounts_users SET custom_claims = ? WHERE uid = ?").bind(1, account_rows::claimsText(claims)).bind(2, uid).exec();
  }

  void setProviders(const QString &uid, const QStringList &providers) override {
    LiteStatement(db, "UPDATE accounts_users SET providers = ? WHERE uid = ?").bind(1, account_rows::providersText(providers)).bind(2, uid).exec();
  }

  void setDisabled(const QString &uid, bool disabled) override {
    LiteStatement(db, "UPDATE accounts_users SET disabled = ? WHERE uid = ?").bind(1, disabled).bind(2, uid).exec();
  }

  void deleteUser(const QString &uid) override {
    LiteStatement(db, "DELETE FROM accounts_refresh_tokens WHERE uid = ?").bind(1, uid).exec();
    LiteStatement(db, "DELETE FROM accounts_failures WHERE uid = ?").bind(1, uid).exec();
    LiteStatement(db, "DELETE FROM accounts_users WHERE uid = ?").bind(1, uid).exec();
  }

  void insertRefreshToken(const QString &tokenHash, const QString &uid, const QString &provider, qint64 authTime,
                          qint64 nowMs) override {
    LiteStatement(db,
                  "INSERT INTO accounts_refresh_tokens (token_hash, uid, provider, auth_time, created_at, last_used_at)"
                  " VALUES (?, ?, ?, ?, ?, ?)")
        .bind(1, tokenHash)
        .bind(2, uid)
        .bind(3, provider)
        .bind(4, authTime)
        .bind(5, nowMs)
        .bind(6, nowMs)
        .exec();
  }

  std::optional<RefreshTokenRow> refreshToken(const QString &tokenHash) override {
    LiteStatement s(db,
                    "SELECT uid, provider, auth_time, coalesce(last_used_at, created_at, 0)"
                    " FROM accounts_refresh_tokens WHERE token_hash = ?");
    s.bind(1, tokenHash);
    if (!s.step()) return std::nullopt;
    return RefreshTokenRow{s.text(0), s.text(1), s.integer(2), s.integer(3)};
  }

  void touchRefreshToken(const QString &tokenHash, qint64 nowMs) override {
    LiteStatement(db, "UPDATE accounts_refresh_tokens SET last_used_at = ? WHERE token_hash = ?").bind(1, nowMs).bind(2, tokenHash).exec();
  }

  void deleteRefreshToken(const QString &tokenHash) override {
    LiteStatement(db, "DELETE FROM accounts_refresh_tokens WHERE token_hash = ?").bind(1, tokenHash).exec();
  }

  void deleteRefreshTokensExcept(const QString &uid, const QString &keepHash) override {
    LiteStatement(db, "DELETE FROM accounts_refresh_tokens WHERE uid = ? AND token_hash != ?")
        .bind(1, uid)
        .bind(2, keepHash)
        .exec();
  }

  bool takeFailureSlot(const QString &uid, qint64 nowMs, qint64 windowStartMs, int limit) override {
    // One statement that checks and inserts under the write lock: guesses sent together (from any
    // process) each take a place, and none is checked past the limit.
    LiteStatement(db,
                  "INSERT INTO accounts_failures (uid, at) SELECT ?1, ?2 "
                  "WHERE (SELECT COUNT(*) FROM accounts_failures WHERE uid = ?1 AND at > ?3) < ?4")
        .bind(1, uid)
        .bind(2, nowMs)
        .bind(3, windowStartMs)
        .bind(4, limit)
        .exec();
    const bool admitted = sqlite3_changes(db) > 0;
    LiteStatement(db, "DELETE FROM accounts_failures WHERE uid = ? AND at <= ?").bind(1, uid).bind(2, windowStartMs).exec();
    return admitted;
  }

  void clearFailures(const QString &uid) override {
    LiteStatement(db, "DELETE FROM accounts_failures WHERE uid = ?").bind(1, uid).exec();
  }

  bool countWindowedAttempt(const QString &key, qint64 nowSecs, int windowSecs, int limit) override {
    LiteStatement(db,
                  "INSERT INTO accounts_attempt_windows (counter_key, window_start, attempts) VALUES (?1, ?2, 1)"
                  " ON CONFLICT (counter_key) DO UPDATE SET"
                  " attempts = CASE WHEN ?2 - window_start >= ?3 THEN 1 ELSE attempts + 1 END,"
                  " window_start = CASE WHEN ?2 - window_start >= ?3 THEN ?2 ELSE window_start END"
                  " WHERE ?2 - window_start >= ?3 OR attempts < ?4")
        .bind(1, key)
        .bind(2, nowSecs)
        .bind(3, windowSecs)
        .bind(4, limit)
        .exec();
    return sqlite3_changes(db) > 0;
  }

 private:
  sqlite3 *db;
  LiteStatementCache statements;

  std::optional<UserRecord> loadUser(const char *where, const QString &arg) {
    const QByteArray sql = QByteArray("SELECT ") + account_rows::userColumns + " FROM accounts_users WHERE " + where;
    LiteStatement s(db, statements, sql.constData());
    s.bind(1, arg);
    if (!s.step()) return std::nullopt;
    return readLiteUser(s);
  }

  void createTables() {
    LiteStatement::execute(db,
                           "CREATE TABLE IF NOT EXISTS accounts_users ("
                           " uid TEXT PRIMARY KEY, email TEXT UNIQUE, password_hash TEXT,"
                           " email_verified INTEGER NOT NULL DEFAULT 0, display_name TEXT, photo_url TEXT,"
                           " phone_number TEXT, providers TEXT, created_at INTEGER, last_sign_in_at INTEGER,"
                           " disabled INTEGER NOT NULL DEFAULT 0, custom_claims TEXT);"
                           "CREATE TABLE IF NOT EXISTS accounts_secret (id INTEGER PRIMARY KEY CHECK (id = 1),"
                           " secret BLOB NOT NULL);"
                           "CREATE TABLE IF NOT EXISTS accounts_refresh_tokens (token_hash TEXT PRIMARY KEY,"
                           " uid TEXT NOT NULL, provider TEXT, auth_time INTEGER, created_at INTEGER,"
                           " last_used_at INTEGER);"
                           "CREATE TABLE IF NOT EXISTS accounts_failures (uid TEXT NOT NULL, at INTEGER NOT NULL);"
                           "CREATE INDEX IF NOT EXISTS accounts_failures_uid ON accounts_failures (uid, at);"
                           "CREATE TABLE IF NOT EXISTS accounts_attempt_windows (counter_key TEXT PRIMARY KEY,"
                           " window_start INTEGER NOT NULL, attempts INTEGER NOT NULL);");
    // Files made before refresh tokens expired lack the column; another process may add it first.
    bool hasLastUsed = false;
    LiteStatement columns(db, "PRAGMA table_info(accounts_refresh_tokens)");
    while (columns.step())
      if (columns.text(1) == QLatin1String("last_used_at")) hasLastUsed = true;
    if (!hasLastUsed) {
      try {
        LiteStatement::execute(db, "ALTER TABLE accounts_refresh_tokens ADD COLUMN last_used_at INTEGER");
      } catch (const std::runtime_error &) {
        LiteStatement again(db, "SELECT last_used_at FROM accounts_refresh_tokens LIMIT 0");
      }
    }
  }
};

}  // namespace

std::unique_ptr<AccountsEngine> liteAccountsEngine(sqlite3 *db) { return std::make_unique<LiteAccountsEngine>(db); }

std::optional<UserRecord> liteUserById(Database &db, const QString &uid) {
  // Kept prepared on the connection: access rules ask it for every message.
  static const QByteArray sql = QByteArray("SELECT ") + account_rows::userColumns + " FROM accounts_users WHERE uid = ?";
  LiteStatement s(db, sql.constData());
  s.bind(1, uid);
  if (!s.step()) return std::nullopt;
  return readLiteUser(s);
}

}  // namespace cloud::local
