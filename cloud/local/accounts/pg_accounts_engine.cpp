/*
 * Keeps accounts, refresh tokens, failed sign-ins and attempt counters in PostgreSQL, where
 * several nodes may work on the same tables at once. The engine owns one connection, creates its
 * tables in the constructor and then answers calls with parameterised statements. What must hold
 * between nodes is left to the database: unique keys settle racing inserts, an advisory lock
 * guards the failure count and an upsert guards the windowed counter. The two free functions at
 * the end read users over a connection the caller supplies, and share the row reader with the
 * engine.
 */
#include <QJsonArray>
#include <QJsonDocument>

#include "cloud/local/accounts/account_rows.h"
#include "cloud/local/accounts/accounts_engine.h"
#include "cloud/local/pg/pg_connection.h"

namespace cloud::local {
namespace {

// Advisory lock classes (two-key form) of the accounts: the schema, and each account's failed sign-ins.
constexpr int kAccountsSchemaLock = 0x7a110;
// Nodes exclude each other only while they use the same numbers, so changing one while older nodes
// still run would let both into the guarded step.
constexpr int kAccountsFailuresLock = 0x7a111;

// Runs at each start, so each statement must be harmless when its table or index is already there.
// For the same reason a column added to a CREATE TABLE here does not reach a database that already
// has the table; that takes an ALTER TABLE. The CHECK on accounts_secret limits it to a single
// row, which keepSecret relies on.
const char *const kAccountsPgSchema =
    "CREATE TABLE IF NOT EXISTS accounts_users ("
    " uid text PRIMARY KEY, email text UNIQUE, password_hash text,"
    " email_verified boolean NOT NULL DEFAULT false, display_name text, photo_url text,"
    " phone_number text, providers text, created_at bigint, last_sign_in_at bigint,"
    " disabled boolean NOT NULL DEFAULT false, custom_claims text);"
    "CREATE TABLE IF NOT EXISTS accounts_secret (id integer PRIMARY KEY CHECK (id = 1), secret bytea NOT NULL);"
    "CREATE TABLE IF NOT EXISTS accounts_refresh_tokens (token_hash text PRIMARY KEY, uid text NOT NULL,"
    " provider text, auth_time bigint, created_at bigint, last_used_at bigint);"
    "CREATE INDEX IF NOT EXISTS accounts_refresh_tokens_uid ON accounts_refresh_tokens (uid);"
    "CREATE TABLE IF NOT EXISTS accounts_failures (uid text NOT NULL, at bigint NOT NULL);"
    "CREATE INDEX IF NOT EXISTS accounts_failures_uid ON accounts_failures (uid, at);"
    "CREATE TABLE IF NOT EXISTS accounts_attempt_windows (counter_key text PRIMARY KEY,"
    " window_start bigint NOT NULL, attempts integer NOT NULL);";

// Reads columns by position, so the SELECT lists in userByEmail, pgUserById and pgUsersById must
// keep this order: uid first, custom_claims last as column 10. The password hash is deliberately
// not among them and has its own query. PostgreSQL writes a boolean as "t" or "f" in text form.
UserRecord readPgUser(const pg::Result &r, int row = 0) {
  UserRecord u;
  u.uid = r.text(row, 0);
  u.email = r.text(row, 1);
  u.emailVerified = r.text(row, 2) == QLatin1String("t");
  u.displayName = r.text(row, 3);
  u.photoUrl = r.text(row, 4);
  u.phoneNumber = r.text(row, 5);
  u.providerIds = account_rows::providersFrom(r.text(row, 6));
  u.createdAt = account_rows::fromMs(r.integer(row, 7));
  u.lastSignInAt = account_rows::fromMs(r.integer(row, 8));
  u.disabled = r.text(row, 9) == QLatin1String("t");
  u.customClaims = account_rows::claimsFrom(r.text(row, 10));
  return u;
}

// An empty value is stored as NULL. The email column is UNIQUE, which admits many NULLs but only
// one empty string, so without this a second account with no address would be refused.
pg::Param accountsTextOrNull(const QString &s) { return s.isEmpty() ? pg::Param(nullptr) : pg::Param(s); }

// Owns its connection. A single exec stands as its own statement; work that must succeed or fail
// as a whole goes through a transaction.
class PgAccountsEngine final : public AccountsEngine {
 public:
  explicit PgAccountsEngine(std::unique_ptr<pg::Connection> connection) : db(std::move(connection)) {
    // Nodes starting together on a fresh database would otherwise race to create the same tables,
    // which PostgreSQL reports as a duplicate key in its catalogue.
    lockedTransaction(kAccountsSchemaLock, 0, [this] { db->script(kAccountsPgSchema); });
  }

  QByteArray keepSecret(const QByteArray &fresh) override {
    // The first node's secret wins; a racing insert waits for it and then leaves it alone.
    db->exec("INSERT INTO accounts_secret (id, secret) VALUES (1, $1) ON CONFLICT (id) DO NOTHING", {pg::Param::bytes(fresh)});
    // Read back instead of returning `fresh`, because the insert does nothing when a row exists.
    // Each node thus ends up with the same stored bytes, whichever one wrote them.
    const pg::Result r = db->exec("SELECT secret FROM accounts_secret WHERE id = 1");
    if (!r.rows()) throw std::runtime_error("accounts: no signing secret");
    return r.bytes(0, 0);
  }

  std::optional<UserRecord> userById(const QString &uid) override { return pgUserById(*db, uid); }
  // Ids with no account are absent from the result, so a caller can tell "not disabled" from "not
  // found".
  QHash<QString, bool> disabledOf(const QStringList &uids) override {
    // The ids go as one JSON array parameter, however many there are.
    QJsonArray list;
    for (const QString &uid : uids) list.append(uid);
    const pg::Result r = db->exec("SELECT uid, disabled FROM accounts_users"
                                  " WHERE uid IN (SELECT jsonb_array_elements_text($1::jsonb))",
                                  {QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))});
    QHash<QString, bool> found;
    for (int i = 0; i < r.rows(); ++i) found.insert(r.text(i, 0), r.text(i, 1) == QLatin1String("t"));
    return found;
  }
  std::optional<UserRecord> userByEmail(const QString &email) override {
    return loadUser("SELECT uid, email, email_verified, display_name, photo_url, phone_number, providers, created_at,"
                    " last_sign_in_at, disabled, custom_claims FROM accounts_users WHERE email = $1",
                    email);
  }

  qint64 accountCount() override {
    const pg::Result r = db->exec("SELECT count(*) FROM accounts_users");
    return r.rows() ? r.integer(0, 0) : 0;
  }

  // The times come in no particular order, and accounts with a NULL created_at are left out
  // because the comparison is not true for them.
  std::vector<qint64> createdSince(qint64 sinceMs) override {
    const pg::Result r = db->exec("SELECT created_at FROM accounts_users WHERE created_at >= $1::bigint", {QString::number(sinceMs)});
    std::vector<qint64> out;
    for (int i = 0; i < r.rows(); ++i) out.push_back(r.integer(i, 0));
    return out;
  }

  // No such account gives an empty string, which password::verify answers with false.
  QString passwordHash(const QString &uid) override {
    const pg::Result r = db->exec("SELECT password_hash FROM accounts_users WHERE uid = $1", {uid});
    return r.rows() ? r.text(0, 0) : QString();
  }

  // False means the id or the address is taken, and nothing was inserted. The unique constraints
  // decide this, so it holds even when a check made just before found both free.
  bool insertUser(const UserRecord &u, const QString &passwordHash) override {
    try {
      db->exec("INSERT INTO accounts_users (uid, email, password_hash, email_verified, display_name, photo_url,"
               " phone_number, providers, created_at, last_sign_in_at, disabled, custom_claims)"
               " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)",
               {u.uid, accountsTextOrNull(u.email), accountsTextOrNull(passwordHash), u.emailVerified, u.displayName, u.photoUrl,
                u.phoneNumber, account_rows::providersText(u.providerIds), account_rows::toMs(u.createdAt), account_rows::toMs(u.lastSignInAt), u.disabled,
                account_rows::claimsText(u.customClaims)});
    } catch (const pg::Error &e) {
      // Another node's account took the id or the address since they were checked.
      if (e.uniqueViolation()) return false;
      // Other database errors are not a matter of a taken name and go on to the caller.
      throw;
    }
    return true;
  }

  void setLastSignIn(const QString &uid, qint64 ms) override {
    db->exec("UPDATE accounts_users SET last_sign_in_at = $1 WHERE uid = $2", {ms, uid});
  }

  // The hash and the provider list change in one statement, so no reader sees a new password
  // beside the old list.
  void setPassword(const QString &uid, const QString &hash, const QStringList &providers) override {
    db->exec("UPDATE accounts_users SET password_hash = $1, providers = $2 WHERE uid = $3", {hash, account_rows::providersText(providers), uid});
  }

  void setProfile(const UserRecord &u) override {
    db->exec("UPDATE accounts_users SET display_name = $1, photo_url = $2, phone_number = $3, email_verified = $4"
             " WHERE uid = $5",
             {u.displayName, u.photoUrl, u.phoneNumber, u.emailVerified, u.uid});
  }

  void setCustomClaims(const QString &uid, const kit::Map &claims) override {
    db->exec("UPDATE accounts_users SET custom_claims = $1 WHERE uid = $2", {account_rows::claimsText(claims), uid});
  }

  void setProviders(const QString &uid, const QStringList &providers) override {
    db->exec("UPDATE accounts_users SET providers = $1 WHERE uid = $2", {account_rows::providersText(providers), uid});
  }

  void setDisabled(const QString &uid, bool disabled) override {
    db->exec("UPDATE accounts_users SET disabled = $1 WHERE uid = $2", {disabled, uid});
  }

  void deleteUser(const QString &uid) override {
    // One transaction, so a failure part way leaves the account whole. The schema has no foreign
    // keys: tokens and failures go only because they are deleted here, and a new table keyed by
    // uid needs its own line.
    db->transaction([&] {
      db->exec("DELETE FROM accounts_refresh_tokens WHERE uid = $1", {uid});
      db->exec("DELETE FROM accounts_failures WHERE uid = $1", {uid});
      db->exec("DELETE FROM accounts_users WHERE uid = $1", {uid});
    });
  }

  void insertRefreshToken(const QString &tokenHash, const QString &uid, const QString &provider, qint64 authTime,
                          qint64 nowMs) override {
    // $5 fills both created_at and last_used_at, so a new token counts as used at the moment it
    // was made.
    db->exec("INSERT INTO accounts_refresh_tokens (token_hash, uid, provider, auth_time, created_at, last_used_at)"
             " VALUES ($1, $2, $3, $4, $5, $5)",
             {tokenHash, uid, provider, authTime, nowMs});
  }

  std::optional<RefreshTokenRow> refreshToken(const QString &tokenHash) override {
    // The fourth column falls back from last use to creation and then to 0, so a row lacking both
    // times reads as very old instead of as NULL.
    const pg::Result r = db->exec("SELECT uid, provider, auth_time, coalesce(last_used_at, created_at, 0)"
                                  " FROM accounts_refresh_tokens WHERE token_hash = $1",
                                  {tokenHash});
    if (!r.rows()) return std::nullopt;
    return RefreshTokenRow{r.text(0, 0), r.text(0, 1), r.integer(0, 2), r.integer(0, 3)};
  }

  void touchRefreshToken(const QString &tokenHash, qint64 nowMs) override {
    db->exec("UPDATE accounts_refresh_tokens SET last_used_at = $1 WHERE token_hash = $2", {nowMs, tokenHash});
  }

  void deleteRefreshToken(const QString &tokenHash) override {
    db->exec("DELETE FROM accounts_refresh_tokens WHERE token_hash = $1", {tokenHash});
  }

  // A `keepHash` that matches none of the account's tokens removes them all.
  void deleteRefreshTokensExcept(const QString &uid, const QString &keepHash) override {
    db->exec("DELETE FROM accounts_refresh_tokens WHERE uid = $1 AND token_hash <> $2", {uid, keepHash});
  }

  bool takeFailureSlot(const QString &uid, qint64 nowMs, qint64 windowStartMs, int limit) override {
    // The account's lock makes the count and the insert one step for every node; each statement after
    // it sees what the nodes before committed.
    return lockedTransaction(kAccountsFailuresLock, uid, [&] {
      // Counts and inserts in one statement. With a limit of 5, four failures later than
      // `windowStartMs` let a fifth row in and give true; with five there the WHERE is false, no
      // row is added and the answer is false. A refused attempt therefore does not prolong the
      // block.
      const pg::Result taken = db->exec("INSERT INTO accounts_failures (uid, at) SELECT $1, $2::bigint"
                                        " WHERE (SELECT count(*) FROM accounts_failures WHERE uid = $1 AND at > $3::bigint)"
                                        " < $4::bigint",
                                        {uid, nowMs, windowStartMs, limit});
      // Prunes the rows the count above no longer looks at: it takes `at` greater than the window
      // start, this takes the rest. It runs after a refusal too, which keeps the table small for a
      // busy account.
      db->exec("DELETE FROM accounts_failures WHERE uid = $1 AND at <= $2::bigint", {uid, windowStartMs});
      return taken.affected() > 0;
    });
  }

  void clearFailures(const QString &uid) override { db->exec("DELETE FROM accounts_failures WHERE uid = $1", {uid}); }

  // True when the attempt was counted, false when the window is full. With 60 seconds and a limit
  // of 3, attempts at 100, 110 and 120 count 1, 2 and 3. At 130 neither half of the WHERE holds,
  // so no row is affected and the window stays as it was. At 160 the difference reaches 60, so the
  // count restarts at 1 with 160 as the new start. Both CASE expressions see the row as it was
  // before the update. The first attempt on a key is inserted without looking at the limit.
  bool countWindowedAttempt(const QString &key, qint64 nowSecs, int windowSecs, int limit) override {
    // One upsert: a racing node's attempt on the same key waits for the row and then counts on top.
    const pg::Result r = db->exec(
        "INSERT INTO accounts_attempt_windows AS w (counter_key, window_start, attempts) VALUES ($1, $2::bigint, 1)"
        " ON CONFLICT (counter_key) DO UPDATE SET"
        " attempts = CASE WHEN $2::bigint - w.window_start >= $3::bigint THEN 1 ELSE w.attempts + 1 END,"
        " window_start = CASE WHEN $2::bigint - w.window_start >= $3::bigint THEN $2::bigint ELSE w.window_start END"
        " WHERE $2::bigint - w.window_start >= $3::bigint OR w.attempts < $4::bigint",
        {key, nowSecs, windowSecs, limit});
    return r.affected() > 0;
  }

 private:
  std::unique_ptr<pg::Connection> db;

  // `sql` must select the columns readPgUser expects and take exactly one parameter.
  std::optional<UserRecord> loadUser(const char *sql, const QString &arg) {
    const pg::Result r = db->exec(sql, {arg});
    if (!r.rows()) return std::nullopt;
    return readPgUser(r);
  }

  // Runs `body` in a read-committed transaction holding the advisory lock (`lockClass`, hash of `key`).
  template <class Key, class F>
  auto lockedTransaction(int lockClass, const Key &key, F &&body) -> decltype(body()) {
    return db->lockedTransaction(lockClass, key, std::forward<F>(body));
  }
};

}  // namespace

std::unique_ptr<AccountsEngine> pgAccountsEngine(std::unique_ptr<pg::Connection> connection) {
  return std::make_unique<PgAccountsEngine>(std::move(connection));
}

std::optional<UserRecord> pgUserById(pg::Connection &connection, const QString &uid) {
  const pg::Result r = connection.exec("SELECT uid, email, email_verified, display_name, photo_url, phone_number, providers,"
                                       " created_at, last_sign_in_at, disabled, custom_claims FROM accounts_users WHERE uid = $1",
                                       {uid});
  if (!r.rows()) return std::nullopt;
  return readPgUser(r);
}

// The result has one entry for each id, in the order asked; an id without an account stays
// nullopt, and a repeated id gets the same user each time.
std::vector<std::optional<UserRecord>> pgUsersById(pg::Connection &connection, const QStringList &uids) {
  std::vector<std::optional<UserRecord>> out(size_t(uids.size()));
  if (uids.isEmpty()) return out;
  // Prepared once per connection: the store's readers ask this for every batch.
  std::vector<pg::Result> results = connection.pipeline(
      {{"SELECT uid, email, email_verified, display_name, photo_url, phone_number, providers,"
        " created_at, last_sign_in_at, disabled, custom_claims FROM accounts_users WHERE uid = ANY($1::text[])",
        {pg::Param::texts(uids)},
        "talvik_users_by_id"}});
  const pg::Result &r = results.front();
  // ANY returns rows in no promised order, so they are matched to the ids by uid, not by position.
  QHash<QString, int> rowOf;
  for (int i = 0; i < r.rows(); ++i) rowOf.insert(r.text(i, 0), i);
  for (qsizetype i = 0; i < uids.size(); ++i)
    if (const auto it = rowOf.constFind(uids[i]); it != rowOf.cend()) out[size_t(i)] = readPgUser(r, *it);
  return out;
}

}  // namespace cloud::local
