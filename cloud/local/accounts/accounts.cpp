#include "cloud/local/accounts/accounts.h"

#include <QRegularExpression>

#include <sodium.h>

#include "cloud/local/accounts/jwt.h"
#include "cloud/local/accounts/lite_statement.h"
#include "cloud/local/accounts/password_hash.h"
#include "cloud/local/api/json_body.h"

namespace cloud::local {
namespace {

const QString kIssuer = QStringLiteral("talvik-local");
const QString kCustomAudience = QStringLiteral("talvik-local:custom-token");

QString providersText(const QStringList &ids) { return ids.join(QLatin1Char(',')); }
QStringList providersFrom(const QString &text) { return text.split(QLatin1Char(','), Qt::SkipEmptyParts); }

qint64 toMs(const QDateTime &t) { return t.isValid() ? t.toMSecsSinceEpoch() : 0; }
QDateTime fromMs(qint64 ms) { return ms ? QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC) : QDateTime(); }

QString claimsText(const kit::Map &claims) { return QString::fromUtf8(encodeJson(claims)); }
kit::Map claimsFrom(const QString &text) {
  if (text.isEmpty()) return {};
  try {
    return decodeJson(text.toUtf8()).asMap();
  } catch (const std::exception &) {
    return {};
  }
}

QString sha256Hex(const QString &text) {
  const QByteArray in = text.toUtf8();
  unsigned char out[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(out, reinterpret_cast<const unsigned char *>(in.constData()), (unsigned long long)in.size());
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(out), sizeof out).toHex());
}

// Claims a token carries for itself; custom claims may not replace them.
bool isReservedClaim(const QString &key) {
  static const QStringList reserved{"iss", "aud", "sub", "iat", "exp", "auth_time", "email", "email_verified",
                                    "firebase", "uid", "nbf", "jti"};
  return reserved.contains(key);
}

const char *kUserColumns =
    "uid, email, email_verified, display_name, photo_url, phone_number, providers, created_at, last_sign_in_at, "
    "disabled, custom_claims";

UserRecord readUser(const LiteStatement &s) {
  UserRecord u;
  u.uid = s.text(0);
  u.email = s.text(1);
  u.emailVerified = s.integer(2) != 0;
  u.displayName = s.text(3);
  u.photoUrl = s.text(4);
  u.phoneNumber = s.text(5);
  u.providerIds = providersFrom(s.text(6));
  u.createdAt = fromMs(s.integer(7));
  u.lastSignInAt = fromMs(s.integer(8));
  u.disabled = s.integer(9) != 0;
  u.customClaims = claimsFrom(s.text(10));
  return u;
}

}  // namespace

Accounts::Accounts(sqlite3 *db) : Accounts(db, Options{}) {}

Accounts::~Accounts() = default;

Accounts::Accounts(sqlite3 *db, Options options)
    : db(db), statements(std::make_unique<LiteStatementCache>(db)), opts(options) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  if (!opts.opsLimit) opts.opsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
  if (!opts.memLimit) opts.memLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;
  createTables();
}

void Accounts::createTables() {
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
                         "CREATE INDEX IF NOT EXISTS accounts_failures_uid ON accounts_failures (uid, at);");
  {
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
  {
    // INSERT OR IGNORE keeps the first secret when two processes open a fresh file together.
    QByteArray fresh(32, Qt::Uninitialized);
    randombytes_buf(fresh.data(), size_t(fresh.size()));
    LiteStatement(db, "INSERT OR IGNORE INTO accounts_secret (id, secret) VALUES (1, ?)").bindBlob(1, fresh).exec();
    sodium_memzero(fresh.data(), size_t(fresh.size()));
  }
  LiteStatement s(db, "SELECT secret FROM accounts_secret WHERE id = 1");
  if (!s.step()) throw std::runtime_error("accounts: no signing secret");
  secret = s.blob(0);
}

void Accounts::setClock(std::function<QDateTime()> c) { clock = std::move(c); }

QDateTime Accounts::now() const { return clock ? clock().toUTC() : QDateTime::currentDateTimeUtc(); }

QString Accounts::normaliseEmail(const QString &email) { return email.trimmed().toLower(); }

bool Accounts::isValidEmail(const QString &email) {
  static const QRegularExpression re(QStringLiteral(R"(^[^\s@]+@[^\s@.]+(\.[^\s@.]+)+$)"));
  return email.size() <= 254 && re.match(email).hasMatch();
}

QString Accounts::newUid() {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QString uid;
  uid.reserve(28);
  for (int i = 0; i < 28; ++i) uid.append(QLatin1Char(alphabet[randombytes_uniform(62)]));
  return uid;
}

QString Accounts::hashPassword(const QString &password) const {
  return password::hash(password.toUtf8(), opts.opsLimit, opts.memLimit);
}

std::optional<UserRecord> Accounts::loadUser(const char *where, const QString &arg) const {
  const QByteArray sql = QByteArray("SELECT ") + kUserColumns + " FROM accounts_users WHERE " + where;
  LiteStatement s(db, *statements, sql.constData());
  s.bind(1, arg);
  if (!s.step()) return std::nullopt;
  return readUser(s);
}


std::optional<UserRecord> Accounts::getUser(const QString &uid) const { return loadUser("uid = ?", uid); }

std::optional<UserRecord> Accounts::getUser(Database &db, const QString &uid) {
  // Kept prepared on the connection: access rules ask it for every message.
  static const QByteArray sql = QByteArray("SELECT ") + kUserColumns + " FROM accounts_users WHERE uid = ?";
  LiteStatement s(db, sql.constData());
  s.bind(1, uid);
  if (!s.step()) return std::nullopt;
  return readUser(s);
}

std::optional<UserRecord> Accounts::findByEmail(const QString &email) const {
  const QString e = normaliseEmail(email);
  if (e.isEmpty()) return std::nullopt;
  return loadUser("email = ?", e);
}

QString Accounts::phoneAccountDomain() { return QStringLiteral(TALVIK_PHONE_ACCOUNT_DOMAIN); }

QString Accounts::phoneSignInEmail(const QString &phone) {
  QString digits;
  for (const QChar c : phone)
    if (c.isDigit()) digits += c;
  return QStringLiteral("phone-") + digits + QLatin1Char('@') + phoneAccountDomain();
}

bool Accounts::isPhoneSignInEmail(const QString &email) {
  return normaliseEmail(email).endsWith(QLatin1Char('@') + phoneAccountDomain());
}

std::optional<UserRecord> Accounts::findByPhoneSignIn(const QString &phone) const {
  static const QRegularExpression international(QStringLiteral("^\\+[1-9]\\d{7,14}$"));
  if (!international.match(phone).hasMatch()) return std::nullopt;
  return findByEmail(phoneSignInEmail(phone));
}

UserRecord Accounts::requireUser(const QString &uid) const {
  auto u = getUser(uid);
  if (!u) throw AuthError(QStringLiteral("user-not-found"), QStringLiteral("There is no account with this id."));
  return *u;
}

QString Accounts::passwordHashOf(const QString &uid) const {
  LiteStatement s(db, "SELECT password_hash FROM accounts_users WHERE uid = ?");
  s.bind(1, uid);
  return s.step() ? s.text(0) : QString();
}

void Accounts::insertUser(const UserRecord &u, const QString &passwordHash) {
  LiteStatement s(db,
                  "INSERT INTO accounts_users (uid, email, password_hash, email_verified, display_name, photo_url,"
                  " phone_number, providers, created_at, last_sign_in_at, disabled, custom_claims)"
                  " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  s.bind(1, u.uid);
  if (u.email.isEmpty()) s.bindNull(2); else s.bind(2, u.email);
  if (passwordHash.isEmpty()) s.bindNull(3); else s.bind(3, passwordHash);
  s.bind(4, u.emailVerified).bind(5, u.displayName).bind(6, u.photoUrl).bind(7, u.phoneNumber);
  s.bind(8, providersText(u.providerIds)).bind(9, toMs(u.createdAt)).bind(10, toMs(u.lastSignInAt));
  s.bind(11, u.disabled).bind(12, claimsText(u.customClaims));
  s.exec();
}

void Accounts::checkFree(const UserRecord &u) const {
  if (getUser(u.uid)) throw AuthError(QStringLiteral("uid-already-exists"), QStringLiteral("This user id is taken."));
  if (!u.email.isEmpty() && findByEmail(u.email))
    throw AuthError(QStringLiteral("email-already-in-use"), QStringLiteral("The e-mail address is already in use."));
}

UserRecord Accounts::prepareUser(const QString &uid, const NewUser &n) const {
  if (uid.isEmpty() || uid.size() > 128)
    throw AuthError(QStringLiteral("invalid-uid"), QStringLiteral("A user id has 1 to 128 characters."));
  UserRecord u;
  u.uid = uid;
  u.email = normaliseEmail(n.email);
  if (getUser(uid)) throw AuthError(QStringLiteral("uid-already-exists"), QStringLiteral("This user id is taken."));
  if (!u.email.isEmpty() && !isValidEmail(u.email))
    throw AuthError(QStringLiteral("invalid-email"), QStringLiteral("The e-mail address is badly formatted."));
  checkFree(u);
  if (!n.password.isEmpty()) {
    if (u.email.isEmpty()) throw AuthError(QStringLiteral("invalid-email"), QStringLiteral("A password needs an e-mail address."));
    if (n.password.size() < 6)
      throw AuthError(QStringLiteral("weak-password"), QStringLiteral("The password must be 6 characters long or more."));
  }
  u.emailVerified = n.emailVerified;
  u.displayName = n.displayName;
  u.photoUrl = n.photoUrl;
  u.phoneNumber = n.phoneNumber;
  u.providerIds = {n.provider.isEmpty() ? (n.password.isEmpty() ? QStringLiteral("custom") : QStringLiteral("password"))
                                        : n.provider};
  return u;
}

UserRecord Accounts::createUser(const QString &uid, const NewUser &n) {
  UserRecord u = prepareUser(uid, n);
  const QString hash = n.password.isEmpty() ? QString() : hashPassword(n.password);
  u.createdAt = now();
  insertUser(u, hash);
  return u;
}

kit::Task<UserRecord> Accounts::createUserAsync(QString uid, NewUser n) {
  UserRecord u = prepareUser(uid, n);
  QString hash;
  if (!n.password.isEmpty()) {
    const std::weak_ptr<bool> alive = life;
    auto hashing = password::hashOffThread(n.password, opts.opsLimit, opts.memLimit);
    hash = co_await hashing;
    if (alive.expired())
      throw AuthError(QStringLiteral("network-request-failed"), QStringLiteral("The accounts have been closed."));
    // The id or the address may have been taken while the hash ran.
    checkFree(u);
  }
  u.createdAt = now();
  insertUser(u, hash);
  co_return u;
}

QString Accounts::checkSignUp(const QString &email, const QString &password) const {
  const QString e = normaliseEmail(email);
  if (!isValidEmail(e)) throw AuthError(QStringLiteral("invalid-email"), QStringLiteral("The e-mail address is badly formatted."));
  if (findByEmail(e))
    throw AuthError(QStringLiteral("email-already-in-use"), QStringLiteral("The e-mail address is already in use."));
  if (password.size() < 6)
    throw AuthError(QStringLiteral("weak-password"), QStringLiteral("The password must be 6 characters long or more."));
  return e;
}

SignInResult Accounts::signUp(const QString &email, const QString &password) {
  NewUser n;
  n.email = checkSignUp(email, password);
  n.password = password;
  UserRecord u = createUser(newUid(), n);
  return completeSignIn(std::move(u), QStringLiteral("password"), true);
}

kit::Task<SignInResult> Accounts::signUpAsync(QString email, QString password) {
  NewUser n;
  n.email = checkSignUp(email, password);
  n.password = password;
  const std::weak_ptr<bool> alive = life;
  auto creating = createUserAsync(newUid(), n);
  UserRecord u = co_await creating;
  if (alive.expired())
    throw AuthError(QStringLiteral("network-request-failed"), QStringLiteral("The accounts have been closed."));
  co_return completeSignIn(std::move(u), QStringLiteral("password"), true);
}

bool Accounts::countAttempt(const QString &uid) {
  // Counted before the password is hashed, in one statement that checks and inserts under the write
  // lock: guesses sent together (from any process) each take a place, and none is checked past the limit.
  const qint64 t = toMs(now());
  const qint64 windowStart = t - qint64(opts.failureWindowSecs) * 1000;
  LiteStatement(db,
                "INSERT INTO accounts_failures (uid, at) SELECT ?1, ?2 "
                "WHERE (SELECT COUNT(*) FROM accounts_failures WHERE uid = ?1 AND at > ?3) < ?4")
      .bind(1, uid)
      .bind(2, t)
      .bind(3, windowStart)
      .bind(4, opts.maxFailedSignIns)
      .exec();
  const bool admitted = sqlite3_changes(db) > 0;
  LiteStatement(db, "DELETE FROM accounts_failures WHERE uid = ? AND at <= ?").bind(1, uid).bind(2, windowStart).exec();
  return admitted;
}

void Accounts::clearFailures(const QString &uid) {
  LiteStatement(db, "DELETE FROM accounts_failures WHERE uid = ?").bind(1, uid).exec();
}

Accounts::PasswordCheck Accounts::beginSignIn(const QString &email) {
  const QString e = normaliseEmail(email);
  if (!isValidEmail(e)) throw AuthError(QStringLiteral("invalid-email"), QStringLiteral("The e-mail address is badly formatted."));
  auto u = findByEmail(e);
  if (!u) throw AuthError(QStringLiteral("user-not-found"), QStringLiteral("There is no account with this e-mail address."));
  if (u->disabled) throw AuthError(QStringLiteral("user-disabled"), QStringLiteral("This account has been disabled."));
  if (!countAttempt(u->uid))
    throw AuthError(QStringLiteral("too-many-requests"), QStringLiteral("Too many failed attempts. Try again later."));
  QString hash = passwordHashOf(u->uid);
  return PasswordCheck{std::move(*u), std::move(hash)};
}

SignInResult Accounts::finishSignIn(PasswordCheck check, bool matches) {
  if (!matches) {
    throw AuthError(QStringLiteral("wrong-password"), QStringLiteral("The password is wrong."));
  }
  clearFailures(check.user.uid);
  return completeSignIn(std::move(check.user), QStringLiteral("password"), false);
}

SignInResult Accounts::signIn(const QString &email, const QString &password) {
  PasswordCheck check = beginSignIn(email);
  const bool matches = password::verify(check.hash, password.toUtf8());
  return finishSignIn(std::move(check), matches);
}

kit::Task<SignInResult> Accounts::signInAsync(QString email, QString password) {
  PasswordCheck check = beginSignIn(email);
  const std::weak_ptr<bool> alive = life;
  auto verifying = password::verifyOffThread(check.hash, password);
  bool matches = co_await verifying;
  if (alive.expired())
    throw AuthError(QStringLiteral("network-request-failed"), QStringLiteral("The accounts have been closed."));
  // The account as it is now: disabled, removed or given a new password while the check ran.
  auto current = getUser(check.user.uid);
  if (!current) throw AuthError(QStringLiteral("user-not-found"), QStringLiteral("There is no account with this e-mail address."));
  if (current->disabled) throw AuthError(QStringLiteral("user-disabled"), QStringLiteral("This account has been disabled."));
  if (passwordHashOf(current->uid) != check.hash) matches = false;
  check.user = std::move(*current);
  co_return finishSignIn(std::move(check), matches);
}

SignInResult Accounts::completeSignIn(UserRecord user, const QString &provider, bool isNewUser) {
  const QDateTime t = now();
  LiteStatement(db, "UPDATE accounts_users SET last_sign_in_at = ? WHERE uid = ?").bind(1, toMs(t)).bind(2, user.uid).exec();
  user.lastSignInAt = QDateTime::fromMSecsSinceEpoch(toMs(t), Qt::UTC);
  SignInResult r;
  const qint64 authTime = t.toSecsSinceEpoch();
  r.idToken = mintIdToken(user, provider, authTime);
  r.refreshToken = newRefreshToken(user.uid, provider, authTime);
  r.user = std::move(user);
  r.isNewUser = isNewUser;
  return r;
}

QString Accounts::mintIdToken(const UserRecord &user, const QString &provider, qint64 authTime) const {
  const qint64 iat = now().toSecsSinceEpoch();
  kit::Map p{{"iss", kIssuer},
             {"aud", kIssuer},
             {"sub", user.uid},
             {"iat", iat},
             {"exp", iat + opts.tokenLifetimeSecs},
             {"auth_time", authTime}};
  if (!user.email.isEmpty()) p.insert("email", user.email);
  p.insert("email_verified", user.emailVerified);
  p.insert("firebase", kit::Map{{"sign_in_provider", provider}});
  for (const auto &e : user.customClaims)
    if (!isReservedClaim(e.key)) p.insert(e.key, e.value);
  return jwt::sign(p, secret);
}

QString Accounts::newRefreshToken(const QString &uid, const QString &provider, qint64 authTime) {
  QByteArray raw(32, Qt::Uninitialized);
  randombytes_buf(raw.data(), size_t(raw.size()));
  const QString token = QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
  LiteStatement(db,
                "INSERT INTO accounts_refresh_tokens (token_hash, uid, provider, auth_time, created_at, last_used_at)"
                " VALUES (?, ?, ?, ?, ?, ?)")
      .bind(1, sha256Hex(token))
      .bind(2, uid)
      .bind(3, provider)
      .bind(4, authTime)
      .bind(5, toMs(now()))
      .bind(6, toMs(now()))
      .exec();
  return token;
}

SignInResult Accounts::refresh(const QString &refreshToken) {
  const AuthError expired(QStringLiteral("invalid-user-token"), QStringLiteral("The sign-in has expired. Sign in again."));
  const QString hash = sha256Hex(refreshToken);
  LiteStatement s(db,
                  "SELECT uid, provider, auth_time, coalesce(last_used_at, created_at, 0)"
                  " FROM accounts_refresh_tokens WHERE token_hash = ?");
  s.bind(1, hash);
  if (refreshToken.isEmpty() || !s.step()) throw expired;
  const QString uid = s.text(0);
  const QString provider = s.text(1);
  const qint64 authTime = s.integer(2);
  const qint64 nowMs = toMs(now());
  if (nowMs - s.integer(3) > opts.refreshIdleSecs * 1000) {
    LiteStatement(db, "DELETE FROM accounts_refresh_tokens WHERE token_hash = ?").bind(1, hash).exec();
    throw expired;
  }
  LiteStatement(db, "UPDATE accounts_refresh_tokens SET last_used_at = ? WHERE token_hash = ?").bind(1, nowMs).bind(2, hash).exec();
  auto u = getUser(uid);
  if (!u) throw AuthError(QStringLiteral("user-not-found"), QStringLiteral("There is no account with this id."));
  if (u->disabled) throw AuthError(QStringLiteral("user-disabled"), QStringLiteral("This account has been disabled."));
  SignInResult r;
  r.idToken = mintIdToken(*u, provider, authTime);
  r.refreshToken = refreshToken;
  r.user = std::move(*u);
  return r;
}

void Accounts::revokeRefreshToken(const QString &refreshToken) {
  LiteStatement(db, "DELETE FROM accounts_refresh_tokens WHERE token_hash = ?").bind(1, sha256Hex(refreshToken)).exec();
}

IdTokenClaims Accounts::verifyIdToken(const QString &token) const {
  const auto payload = jwt::verify(token, secret);
  if (!payload || (*payload)["aud"].asString() != kIssuer || (*payload)["iss"].asString() != kIssuer ||
      (*payload)["sub"].asString().isEmpty())
    throw AuthError(QStringLiteral("invalid-user-token"), QStringLiteral("The ID token is not valid."));
  const kit::Map &p = *payload;
  if (p["exp"].asInt() <= now().toSecsSinceEpoch())
    throw AuthError(QStringLiteral("user-token-expired"), QStringLiteral("The ID token has expired."));
  const QString uid = p["sub"].asString();
  auto u = getUser(uid);
  if (!u) throw AuthError(QStringLiteral("user-not-found"), QStringLiteral("There is no account with this id."));
  if (u->disabled) throw AuthError(QStringLiteral("user-disabled"), QStringLiteral("This account has been disabled."));
  IdTokenClaims c;
  c.uid = uid;
  c.email = p["email"].asString();
  c.emailVerified = p["email_verified"].asBool();
  c.signInProvider = p["firebase"]["sign_in_provider"].asString();
  c.issuedAt = p["iat"].asInt();
  c.expiresAt = p["exp"].asInt();
  c.authTime = p["auth_time"].asInt();
  for (const auto &e : p)
    if (!isReservedClaim(e.key)) c.customClaims.insert(e.key, e.value);
  return c;
}

QString Accounts::mintCustomToken(const QString &uid, const kit::Map &claims) {
  if (uid.isEmpty() || uid.size() > 128)
    throw AuthError(QStringLiteral("invalid-uid"), QStringLiteral("A user id has 1 to 128 characters."));
  const qint64 iat = now().toSecsSinceEpoch();
  kit::Map p{{"iss", kIssuer}, {"aud", kCustomAudience}, {"uid", uid}, {"iat", iat}, {"exp", iat + 3600}};
  if (!claims.isEmpty()) p.insert("claims", claims);
  return jwt::sign(p, secret);
}

SignInResult Accounts::signInWithCustomToken(const QString &token) {
  const auto payload = jwt::verify(token, secret);
  if (!payload || (*payload)["aud"].asString() != kCustomAudience || (*payload)["uid"].asString().isEmpty())
    throw AuthError(QStringLiteral("invalid-custom-token"), QStringLiteral("The custom token is not valid."));
  const kit::Map &p = *payload;
  if (p["exp"].asInt() <= now().toSecsSinceEpoch())
    throw AuthError(QStringLiteral("invalid-custom-token"), QStringLiteral("The custom token has expired."));
  const QString uid = p["uid"].asString();
  bool isNew = false;
  auto u = getUser(uid);
  if (!u) {
    NewUser n;
    n.provider = QStringLiteral("custom");
    u = createUser(uid, n);
    isNew = true;
  }
  if (u->disabled) throw AuthError(QStringLiteral("user-disabled"), QStringLiteral("This account has been disabled."));
  if (p.contains("claims")) {
    setCustomClaims(uid, p["claims"].asMap());
    u->customClaims = p["claims"].asMap();
  }
  return completeSignIn(std::move(*u), QStringLiteral("custom"), isNew);
}

UserRecord Accounts::checkPasswordChange(const QString &uid, const QString &newPassword) const {
  UserRecord u = requireUser(uid);
  if (newPassword.size() < 6)
    throw AuthError(QStringLiteral("weak-password"), QStringLiteral("The password must be 6 characters long or more."));
  if (u.email.isEmpty()) throw AuthError(QStringLiteral("invalid-email"), QStringLiteral("A password needs an e-mail address."));
  return u;
}

void Accounts::storePassword(UserRecord u, const QString &hash, const QString &keepRefreshToken) {
  if (!u.providerIds.contains(QLatin1String("password"))) u.providerIds.append(QStringLiteral("password"));
  LiteStatement(db, "UPDATE accounts_users SET password_hash = ?, providers = ? WHERE uid = ?")
      .bind(1, hash)
      .bind(2, providersText(u.providerIds))
      .bind(3, u.uid)
      .exec();
  clearFailures(u.uid);
  // Whoever knew the old password may hold a session; only the one that made the change stays.
  LiteStatement(db, "DELETE FROM accounts_refresh_tokens WHERE uid = ? AND token_hash != ?")
      .bind(1, u.uid)
      .bind(2, keepRefreshToken.isEmpty() ? QString() : sha256Hex(keepRefreshToken))
      .exec();
}

void Accounts::updatePassword(const QString &uid, const QString &newPassword, const QString &keepRefreshToken) {
  UserRecord u = checkPasswordChange(uid, newPassword);
  storePassword(std::move(u), hashPassword(newPassword), keepRefreshToken);
}

kit::Task<void> Accounts::updatePasswordAsync(QString uid, QString newPassword, QString keepRefreshToken) {
  checkPasswordChange(uid, newPassword);
  const std::weak_ptr<bool> alive = life;
  auto hashing = password::hashOffThread(newPassword, opts.opsLimit, opts.memLimit);
  const QString hash = co_await hashing;
  if (alive.expired())
    throw AuthError(QStringLiteral("network-request-failed"), QStringLiteral("The accounts have been closed."));
  storePassword(requireUser(uid), hash, keepRefreshToken);
}

UserRecord Accounts::updateProfile(const QString &uid, const ProfileUpdate &up) {
  UserRecord u = requireUser(uid);
  if (up.displayName) u.displayName = *up.displayName;
  if (up.photoUrl) u.photoUrl = *up.photoUrl;
  if (up.phoneNumber) u.phoneNumber = *up.phoneNumber;
  if (up.emailVerified) u.emailVerified = *up.emailVerified;
  LiteStatement(db,
                "UPDATE accounts_users SET display_name = ?, photo_url = ?, phone_number = ?, email_verified = ?"
                " WHERE uid = ?")
      .bind(1, u.displayName)
      .bind(2, u.photoUrl)
      .bind(3, u.phoneNumber)
      .bind(4, u.emailVerified)
      .bind(5, uid)
      .exec();
  return u;
}

void Accounts::setCustomClaims(const QString &uid, const kit::Map &claims) {
  requireUser(uid);
  LiteStatement(db, "UPDATE accounts_users SET custom_claims = ? WHERE uid = ?").bind(1, claimsText(claims)).bind(2, uid).exec();
}

void Accounts::addProvider(const QString &uid, const QString &provider) {
  UserRecord u = requireUser(uid);
  if (provider.isEmpty() || u.providerIds.contains(provider)) return;
  u.providerIds.append(provider);
  LiteStatement(db, "UPDATE accounts_users SET providers = ? WHERE uid = ?").bind(1, providersText(u.providerIds)).bind(2, uid).exec();
}

void Accounts::setDisabled(const QString &uid, bool disabled) {
  requireUser(uid);
  LiteStatement(db, "UPDATE accounts_users SET disabled = ? WHERE uid = ?").bind(1, disabled).bind(2, uid).exec();
}

void Accounts::deleteUser(const QString &uid) {
  requireUser(uid);
  LiteStatement(db, "DELETE FROM accounts_refresh_tokens WHERE uid = ?").bind(1, uid).exec();
  LiteStatement(db, "DELETE FROM accounts_failures WHERE uid = ?").bind(1, uid).exec();
  LiteStatement(db, "DELETE FROM accounts_users WHERE uid = ?").bind(1, uid).exec();
}

}  // namespace cloud::local
