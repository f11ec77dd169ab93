/*
 * Signs people up and in, issues and checks their tokens, and edits their accounts, on top of an
 * AccountsEngine that holds the rows in SQLite or PostgreSQL. A password sign-in runs beginSignIn,
 * a hash check and finishSignIn; it ends, like sign-up and custom-token sign-in, in
 * completeSignIn, which mints an ID token and a refresh token. One stored secret signs ID tokens
 * and custom tokens alike, and their audience tells them apart. The Async variants hash off the
 * thread, then test a weak pointer to `life` before they touch members again, and repeat the
 * checks that may have gone stale meanwhile.
 */
#include "cloud/local/accounts/accounts.h"

#include <QRegularExpression>

#include <sodium.h>

#include "cloud/local/accounts/account_rows.h"
#include "cloud/local/accounts/accounts_engine.h"
#include "cloud/local/accounts/jwt.h"
#include "cloud/local/accounts/password_hash.h"
#include "cloud/local/pg/pg_connection.h"

namespace cloud::local {
namespace {

const QString kIssuer = QStringLiteral("talvik-local");
// Custom tokens are signed with the same secret as ID tokens, so this separate audience is what
// stops one kind from being accepted as the other.
const QString kCustomAudience = QStringLiteral("talvik-local:custom-token");

// Refresh tokens are stored and looked up by this digest, so it must stay deterministic: the same
// token always gives the same 64 lowercase hex characters.
QString sha256Hex(const QString &text) {
  const QByteArray in = text.toUtf8();
  unsigned char out[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(out, reinterpret_cast<const unsigned char *>(in.constData()), (unsigned long long)in.size());
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(out), sizeof out).toHex());
}

// Claims a token carries for itself; custom claims may not replace them.
bool isReservedClaim(const QString &key) {
  // Used on both sides: mintIdToken drops custom claims with these names, and verifyIdToken uses
  // the list to tell a token's own claims from custom ones. The match is case-sensitive, and a
  // claim newly added to mintIdToken belongs here too, or it would come back as a custom claim.
  static const QStringList reserved{"iss", "aud", "sub", "iat", "exp", "auth_time", "email", "email_verified",
                                    "firebase", "uid", "nbf", "jti"};
  return reserved.contains(key);
}

}  // namespace

Accounts::Accounts(sqlite3 *db) : Accounts(db, Options{}) {}

// Defaulted here, where accounts_engine.h is included, because destroying a unique_ptr to the
// engine needs its complete type.
Accounts::~Accounts() = default;

Accounts::Accounts(sqlite3 *db, Options options) : Accounts(liteAccountsEngine(db), options) {}

// The other constructors end up here. libsodium must be initialised before loadSecret draws random
// bytes, and `store` must be set because loadSecret asks it for the secret. A limit of zero in the
// options means libsodium's interactive preset.
Accounts::Accounts(std::unique_ptr<AccountsEngine> engine, Options options) : store(std::move(engine)), opts(options) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  if (!opts.opsLimit) opts.opsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
  if (!opts.memLimit) opts.memLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;
  loadSecret();
}

std::unique_ptr<Accounts> Accounts::openDatabase(const QString &address) { return openDatabase(address, Options{}); }

std::unique_ptr<Accounts> Accounts::openDatabase(const QString &address, Options options) {
  return std::make_unique<Accounts>(pgAccountsEngine(pg::Connection::openStandalone(address)), options);
}

void Accounts::loadSecret() {
  // Made once per cloud file or database: every node signs and checks tokens with the stored one.
  QByteArray fresh(32, Qt::Uninitialized);
  // A candidate is drawn on every start, but the secret used is whatever keepSecret returns. The
  // local copy is wiped afterwards.
  randombytes_buf(fresh.data(), size_t(fresh.size()));
  secret = store->keepSecret(fresh);
  sodium_memzero(fresh.data(), size_t(fresh.size()));
}

// Replaces the time source for token lifetimes, failure windows and row timestamps; an empty
// function brings back the system clock. countSignInAttempt is unaffected, since its caller passes
// the time in.
void Accounts::setClock(std::function<QDateTime()> c) { clock = std::move(c); }

QDateTime Accounts::now() const { return clock ? clock().toUTC() : QDateTime::currentDateTimeUtc(); }

QString Accounts::normaliseEmail(const QString &email) { return email.trimmed().toLower(); }

bool Accounts::isValidEmail(const QString &email) {
  static const QRegularExpression re(QStringLiteral(R"(^[^\s@]+@[^\s@.]+(\.[^\s@.]+)+$)"));
  return email.size() <= 254 && re.match(email).hasMatch();
}

// 28 draws from 62 characters give about 166 bits of randomness. randombytes_uniform avoids the
// bias a plain modulo would bring, and its 62 must equal the alphabet's length without the
// terminating null.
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

std::optional<UserRecord> Accounts::getUser(const QString &uid) const { return store->userById(uid); }


// Returns a maker of readers that look up many users at once. An empty address means that accounts
// sit in the SQLite database handed to the maker; any other address is opened as a PostgreSQL
// connection of the reader's own.
AccountReaderMaker Accounts::readerOf(const QString &address) {
  if (address.isEmpty())
    return [](Database &db) -> AccountReader {
      // The reader keeps a reference to `db`, which must therefore outlive it. The result has one
      // entry per uid, in the order asked, with nullopt for an account that isn't there.
      return [&db](const QStringList &uids) {
        std::vector<std::optional<UserRecord>> out;
        for (const QString &uid : uids) out.push_back(liteUserById(db, uid));
        return out;
      };
    };
  return [address](Database &) -> AccountReader {
    // The connection sits behind a shared pointer so that copies of the reader use the same one.
    // It is opened on the first call, not when the reader is made.
    auto connection = std::make_shared<std::unique_ptr<pg::Connection>>();
    return [address, connection](const QStringList &uids) -> std::vector<std::optional<UserRecord>> {
      // At most two rounds. A connection lost in the first is dropped and reopened by the second;
      // a loss in the second, or any other pg::Error from the query, goes to the caller. Opening
      // happens outside the try, so a server that can't be reached fails at once.
      for (int attempt = 1;; ++attempt) {
        if (!*connection) {
          *connection = pg::Connection::open(address);
          // Its one statement is planned once, through the table's key, however few people it held then.
          (*connection)->exec("SET plan_cache_mode = force_generic_plan");
          (*connection)->exec("SET enable_seqscan = off");
        }
        try {
          return pgUsersById(**connection, uids);
        } catch (const pg::Error &e) {
          // A restarted server or a dropped connection: once more on a new one.
          if (!e.connectionLost() || attempt > 1) throw;
          connection->reset();
        }
      }
    };
  };
}

std::optional<UserRecord> Accounts::findByEmail(const QString &email) const {
  const QString e = normaliseEmail(email);
  // Accounts may have no address at all, so an empty one must not be looked up as if it named
  // somebody.
  if (e.isEmpty()) return std::nullopt;
  return store->userByEmail(e);
}

QString Accounts::phoneAccountDomain() { return QStringLiteral(TALVIK_PHONE_ACCOUNT_DOMAIN); }

// Maps a phone number to the made-up address its account is stored under, keeping just the digits:
// "+1 555 0100" becomes "phone-15550100@" followed by the domain. Changing this format would cut
// existing phone accounts off from their numbers.
QString Accounts::phoneSignInEmail(const QString &phone) {
  QString digits;
  for (const QChar c : phone)
    if (c.isDigit()) digits += c;
  return QStringLiteral("phone-") + digits + QLatin1Char('@') + phoneAccountDomain();
}

bool Accounts::isPhoneSignInEmail(const QString &email) {
  // The @ is part of the suffix, so an address at a subdomain of the phone domain doesn't count.
  return normaliseEmail(email).endsWith(QLatin1Char('@') + phoneAccountDomain());
}

std::optional<UserRecord> Accounts::findByPhoneSignIn(const QString &phone) const {
  // A plus sign, then 8 to 15 digits of which the first isn't 0. Spaces and dashes are refused
  // here, although phoneSignInEmail would drop them.
  static const QRegularExpression international(QStringLiteral("^\\+[1-9]\\d{7,14}$"));
  if (!international.match(phone).hasMatch()) return std::nullopt;
  return findByEmail(phoneSignInEmail(phone));
}

UserRecord Accounts::requireUser(const QString &uid) const {
  auto u = getUser(uid);
  if (!u) throw AuthError(QStringLiteral("user-not-found"), QStringLiteral("There is no account with this id."));
  return *u;
}

QString Accounts::passwordHashOf(const QString &uid) const { return store->passwordHash(uid); }

qint64 Accounts::accountCount() const { return store->accountCount(); }

std::vector<qint64> Accounts::createdSince(qint64 sinceMs) const { return store->createdSince(sinceMs); }

// The store's insert has the last word on uniqueness, and false means a clash. checkFree then
// normally throws the precise error; if the clashing account has vanished again by that time, the
// final throw still reports a failure, so a return from here means the row was written.
void Accounts::insertUser(const UserRecord &u, const QString &passwordHash) {
  if (store->insertUser(u, passwordHash)) return;
  // Taken since it was checked, by another process or node: said as the check would have said it.
  checkFree(u);
  throw AuthError(QStringLiteral("email-already-in-use"), QStringLiteral("The e-mail address is already in use."));
}

void Accounts::checkFree(const UserRecord &u) const {
  if (getUser(u.uid)) throw AuthError(QStringLiteral("uid-already-exists"), QStringLiteral("This user id is taken."));
  if (!u.email.isEmpty() && findByEmail(u.email))
    throw AuthError(QStringLiteral("email-already-in-use"), QStringLiteral("The e-mail address is already in use."));
}

// Validates a new account and builds its record without writing anything. `createdAt` is left
// unset for the callers, which fill it in just before insertUser.
UserRecord Accounts::prepareUser(const QString &uid, const NewUser &n) const {
  if (uid.isEmpty() || uid.size() > 128)
    throw AuthError(QStringLiteral("invalid-uid"), QStringLiteral("A user id has 1 to 128 characters."));
  UserRecord u;
  u.uid = uid;
  u.email = normaliseEmail(n.email);
  // Asked ahead of the address checks, so a taken id is reported even when the address is
  // malformed too; checkFree then covers the address.
  if (getUser(uid)) throw AuthError(QStringLiteral("uid-already-exists"), QStringLiteral("This user id is taken."));
  if (!u.email.isEmpty() && !isValidEmail(u.email))
    throw AuthError(QStringLiteral("invalid-email"), QStringLiteral("The e-mail address is badly formatted."));
  checkFree(u);
  if (!n.password.isEmpty()) {
    if (u.email.isEmpty()) throw AuthError(QStringLiteral("invalid-email"), QStringLiteral("A password needs an e-mail address."));
    // QString counts UTF-16 units, so a character outside the basic plane, such as most emoji,
    // counts as two.
    if (n.password.size() < 6)
      throw AuthError(QStringLiteral("weak-password"), QStringLiteral("The password must be 6 characters long or more."));
  }
  u.emailVerified = n.emailVerified;
  u.displayName = n.displayName;
  u.photoUrl = n.photoUrl;
  u.phoneNumber = n.phoneNumber;
  // A provider named by the caller wins. Otherwise an account with a password gets "password", and
  // one without gets "custom".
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
    // The Accounts object may be destroyed while the coroutine is suspended. `alive` lives in the
    // coroutine frame, so it can be tested without touching `this`; no member may be used between
    // the co_await and that test.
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

// Returns the normalised address, ready to be stored. signUp and signUpAsync call it first, so bad
// input fails before an id is drawn or a password hashed.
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
  // createUserAsync makes its own test, but this coroutine resumes separately and is about to use
  // members again in completeSignIn.
  if (alive.expired())
    throw AuthError(QStringLiteral("network-request-failed"), QStringLiteral("The accounts have been closed."));
  co_return completeSignIn(std::move(u), QStringLiteral("password"), true);
}

// Takes one place among the attempts allowed per window, and returns false when none is left. The
// window slides with the clock: with failureWindowSecs at 900 and t at 1,000,000 ms, it starts at
// 100,000 ms. The qint64 cast keeps the multiplication in 64 bits.
bool Accounts::countAttempt(const QString &uid) {
  // Counted before the password is hashed, as one step of the tables: guesses sent together (from any
  // process or node) each take a place, and none is checked past the limit.
  const qint64 t = account_rows::toMs(now());
  return store->takeFailureSlot(uid, t, t - qint64(opts.failureWindowSecs) * 1000, opts.maxFailedSignIns);
}

void Accounts::clearFailures(const QString &uid) { store->clearFailures(uid); }

bool Accounts::countSignInAttempt(const QString &key, int limit, int windowSecs, qint64 nowSecs) {
  return store->countWindowedAttempt(key, nowSecs, windowSecs, limit);
}

// First half of a password sign-in, up to the point where the hash is needed. An unknown or
// disabled account is turned away before an attempt is counted. The hash goes along in the result
// so that signInAsync can later tell whether it has been replaced.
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
  // The place taken by countAttempt is left as it is after a wrong password; a right one clears
  // the user's count below, so earlier typing errors don't add up across successful sign-ins.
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
  // A hash that differs from the one checked means the password was changed during the wait, so
  // even a match with the old one ends as "wrong-password".
  if (passwordHashOf(current->uid) != check.hash) matches = false;
  // The fresh record replaces the earlier one, so the ID token carries the claims, address and
  // verified flag as they stand now.
  check.user = std::move(*current);
  co_return finishSignIn(std::move(check), matches);
}

SignInResult Accounts::completeSignIn(UserRecord user, const QString &provider, bool isNewUser) {
  const QDateTime t = now();
  store->setLastSignIn(user.uid, account_rows::toMs(t));
  user.lastSignInAt = QDateTime::fromMSecsSinceEpoch(account_rows::toMs(t), Qt::UTC);
  SignInResult r;
  // The same moment goes into the ID token and the refresh token's row, which is how later
  // refreshes still know when the person really signed in.
  const qint64 authTime = t.toSecsSinceEpoch();
  r.idToken = mintIdToken(user, provider, authTime);
  r.refreshToken = newRefreshToken(user.uid, provider, authTime);
  // Moved last, because the lines above still read `user`.
  r.user = std::move(user);
  r.isNewUser = isNewUser;
  return r;
}

// `iat` is the time of minting and `auth_time` that of the sign-in: after a sign-in at 1000 and a
// refresh at 4600, the new token says iat 4600 and auth_time 1000. `email` is left out for an
// account without an address, while `email_verified` is always present.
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

// 32 random bytes become 43 URL-friendly characters. The store gets just the digest, so the token
// itself can't be read back later and has to reach the client through this return value.
QString Accounts::newRefreshToken(const QString &uid, const QString &provider, qint64 authTime) {
  QByteArray raw(32, Qt::Uninitialized);
  randombytes_buf(raw.data(), size_t(raw.size()));
  const QString token = QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
  store->insertRefreshToken(sha256Hex(token), uid, provider, authTime, account_rows::toMs(now()));
  return token;
}

SignInResult Accounts::refresh(const QString &refreshToken) {
  const AuthError expired(QStringLiteral("invalid-user-token"), QStringLiteral("The sign-in has expired. Sign in again."));
  const QString hash = sha256Hex(refreshToken);
  // An empty token skips the store and is answered like an unknown one.
  const std::optional<RefreshTokenRow> row = refreshToken.isEmpty() ? std::nullopt : store->refreshToken(hash);
  if (!row) throw expired;
  const QString uid = row->uid;
  const QString provider = row->provider;
  const qint64 authTime = row->authTime;
  const qint64 nowMs = account_rows::toMs(now());
  // The limit is on idle time, not on age, because each use moves lastUsedMs forward. With
  // refreshIdleSecs at 60, a token last used 60,000 ms ago still works, and at 60,001 ms it is
  // deleted and refused.
  if (nowMs - row->lastUsedMs > opts.refreshIdleSecs * 1000) {
    store->deleteRefreshToken(hash);
    throw expired;
  }
  store->touchRefreshToken(hash, nowMs);
  auto u = getUser(uid);
  if (!u) throw AuthError(QStringLiteral("user-not-found"), QStringLiteral("There is no account with this id."));
  if (u->disabled) throw AuthError(QStringLiteral("user-disabled"), QStringLiteral("This account has been disabled."));
  SignInResult r;
  r.idToken = mintIdToken(*u, provider, authTime);
  // The client keeps the same refresh token; a refresh renews the ID token alone and doesn't count
  // as a new sign-in in the user's row.
  r.refreshToken = refreshToken;
  r.user = std::move(*u);
  return r;
}

void Accounts::revokeRefreshToken(const QString &refreshToken) {
  store->deleteRefreshToken(sha256Hex(refreshToken));
}

IdTokenClaims Accounts::verifyIdToken(const QString &token) const {
  const auto payload = jwt::verify(token, secret);
  if (!payload || (*payload)["aud"].asString() != kIssuer || (*payload)["iss"].asString() != kIssuer ||
      (*payload)["sub"].asString().isEmpty())
    throw AuthError(QStringLiteral("invalid-user-token"), QStringLiteral("The ID token is not valid."));
  const kit::Map &p = *payload;
  // A token is already expired in the second named by `exp`: with exp 5000, it is last accepted at
  // 4999.
  if (p["exp"].asInt() <= now().toSecsSinceEpoch())
    throw AuthError(QStringLiteral("user-token-expired"), QStringLiteral("The ID token has expired."));
  const QString uid = p["sub"].asString();
  // The signature alone isn't enough: the account is read on every check, so disabling or deleting
  // it also stops ID tokens that haven't expired yet.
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

// Maps each refused uid to its error code; a uid missing from the result is in good standing. One
// store call serves the whole list. Asked for a, b and c where the store knows a as enabled and b
// as disabled, it returns b as "user-disabled" and c as "user-not-found".
QHash<QString, QString> Accounts::refusedAmong(const QStringList &uids) const {
  QHash<QString, QString> refused;
  if (uids.isEmpty()) return refused;
  const QHash<QString, bool> found = store->disabledOf(uids);
  for (const QString &uid : uids) {
    auto it = found.constFind(uid);
    if (it == found.cend()) refused.insert(uid, QStringLiteral("user-not-found"));
    else if (*it) refused.insert(uid, QStringLiteral("user-disabled"));
  }
  return refused;
}

// The account needn't exist yet, since signInWithCustomToken creates it on first use. The length
// rule matches prepareUser's, so an id accepted here won't be refused for its length there. The
// token lasts an hour, and its claims are nested under one key, where they can't collide with the
// token's own.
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
  // Claims in the token are stored on the account and also copied into the local record, because
  // completeSignIn mints the ID token from that record. mintCustomToken omits empty claims, so
  // such a token leaves the stored ones as they are.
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

// Writes the hash together with the provider list taken from `u`, so `u` should be freshly read,
// or a provider added meanwhile would be lost. Clearing the failures lets someone who was locked
// out sign in with the new password straight away.
void Accounts::storePassword(UserRecord u, const QString &hash, const QString &keepRefreshToken) {
  if (!u.providerIds.contains(QLatin1String("password"))) u.providerIds.append(QStringLiteral("password"));
  store->setPassword(u.uid, hash, u.providerIds);
  clearFailures(u.uid);
  // Whoever knew the old password may hold a session; only the one that made the change stays.
  store->deleteRefreshTokensExcept(u.uid, keepRefreshToken.isEmpty() ? QString() : sha256Hex(keepRefreshToken));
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
  // The user is read again rather than kept from before the wait, which picks up provider changes
  // and throws "user-not-found" if the account was deleted in between.
  storePassword(requireUser(uid), hash, keepRefreshToken);
}

// An unset field keeps its stored value, while one set to an empty string overwrites it. The
// e-mail address can't be changed through here.
UserRecord Accounts::updateProfile(const QString &uid, const ProfileUpdate &up) {
  UserRecord u = requireUser(uid);
  if (up.displayName) u.displayName = *up.displayName;
  if (up.photoUrl) u.photoUrl = *up.photoUrl;
  if (up.phoneNumber) u.phoneNumber = *up.phoneNumber;
  if (up.emailVerified) u.emailVerified = *up.emailVerified;
  store->setProfile(u);
  return u;
}

void Accounts::setCustomClaims(const QString &uid, const kit::Map &claims) {
  // Called for its exception: an unknown uid fails with "user-not-found" before the store is
  // written. setDisabled and deleteUser do the same. ID tokens already issued keep their old
  // claims, and the next one minted has the new.
  requireUser(uid);
  store->setCustomClaims(uid, claims);
}

void Accounts::addProvider(const QString &uid, const QString &provider) {
  UserRecord u = requireUser(uid);
  // Adding a provider twice, or an empty name, is a quiet no-op, but an unknown user has already
  // thrown above.
  if (provider.isEmpty() || u.providerIds.contains(provider)) return;
  u.providerIds.append(provider);
  store->setProviders(uid, u.providerIds);
}

// Disabling leaves the tokens in place; verifyIdToken and refresh refuse them because they read
// the flag each time. Enabling the account again makes those that haven't expired usable once
// more.
void Accounts::setDisabled(const QString &uid, bool disabled) {
  requireUser(uid);
  store->setDisabled(uid, disabled);
}

void Accounts::deleteUser(const QString &uid) {
  requireUser(uid);
  store->deleteUser(uid);
}

}  // namespace cloud::local
