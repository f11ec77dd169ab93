/*
 * Exercises Accounts end to end on SQLite and PostgreSQL: sign-up, sign-in, ID, refresh and custom
 * tokens, throttling, profiles and deletion. Before each run init builds a new AccountsBed with
 * empty tables, opens an Accounts on it and replaces its clock with one that reads clockNow, so a
 * test passes time by assigning that field instead of waiting. Refusals are compared as code
 * strings through accountCodeOf, and scalar reads the tables behind Accounts' back to check what
 * was stored. On SQLite the Accounts works on a handle the bed owns, so it has to be destroyed
 * before the bed.
 */
#include "cloud/local/accounts/accounts.h"
#include "cloud/local/accounts/jwt.h"
#include "cloud/local/api/json_body.h"
#include "cloud/local/pg/pg_connection.h"
#include "support/pg_cluster.h"
#include "support/test_main.h"

#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>
#include <sqlite3.h>

using namespace cloud::local;
using cloud::AuthError;

namespace {

// Owns one raw SQLite handle and closes it on destruction, so it is kept as a local or behind a
// unique_ptr and not copied.
struct Db {
  sqlite3 *handle = nullptr;
  explicit Db(const QString &file = QStringLiteral(":memory:")) {
    sqlite3_open(file.toUtf8().constData(), &handle);
  }
  // SQLite refuses to close a connection that still has unfinalized statements, so whoever
  // prepared one on this handle must finalize it first.
  ~Db() { sqlite3_close(handle); }
};

// Password hashing is slow by design and nearly every test hashes several times. The libsodium
// minimum costs keep the run short while the stored hashes remain real Argon2id.
Accounts::Options lightOptions() {
  Accounts::Options o;
  o.opsLimit = crypto_pwhash_OPSLIMIT_MIN;
  o.memLimit = crypto_pwhash_MEMLIMIT_MIN;
  return o;
}

QString accountCodeOf(const std::function<void()> &f) {
  try {
    f();
  } catch (const AuthError &e) {
    return e.code();
  }
  return QStringLiteral("<none>");
}

// A token whose payload part is replaced, keeping the original signature.
QString withPayload(const QString &token, const kit::Map &payload) {
  // A JWT is header.payload.signature, so index 1 is the payload; the token passed in must really
  // have those parts.
  QStringList parts = token.split('.');
  // JWT parts use the URL-safe alphabet without "=" padding. Matching it keeps the forged token
  // well formed, so that a refusal comes from the signature and not from the encoding.
  parts[1] = QString::fromLatin1(encodeJson(payload).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
  return parts.join('.');
}

// Reads the claims without checking the signature, so a test can look at what was written into the
// token independently of verifyIdToken.
kit::Map payloadOf(const QString &token) {
  const QByteArray part = token.split('.').value(1).toLatin1();
  return decodeJson(QByteArray::fromBase64(part, QByteArray::Base64UrlEncoding)).asMap();
}

// The tables of one engine for one test: a SQLite cloud file, or a fresh PostgreSQL database.
struct AccountsBed {
  // "postgresql" selects the cluster; any other value gives a SQLite file.
  QString engine;
  // Declared before lite so that it is destroyed after it: the database file is closed before its
  // directory is removed.
  QTemporaryDir dir;
  std::unique_ptr<Db> lite;
  // Stays empty on SQLite, where open() passes the handle instead.
  QString address;
  // A connection of the bed's own for scalar(), apart from what openDatabase() sets up from the
  // address. It therefore sees only what Accounts has committed.
  std::unique_ptr<pg::Connection> peek;

  explicit AccountsBed(QString which) : engine(std::move(which)) {
    if (engine == QLatin1String("postgresql")) {
      address = pg_cluster::freshDatabase();
      // With no address peek stays null, ready() returns false and init stops the test there.
      if (!address.isEmpty()) peek = pg::Connection::open(address);
    } else {
      lite = std::make_unique<Db>(dir.filePath(QStringLiteral("cloud.db")));
    }
  }
  // One of the two pointers is set, depending on the engine. lite is set whenever SQLite is
  // chosen, so false can only mean that PostgreSQL gave no database.
  bool ready() const { return lite || peek; }

  // Another Accounts on the same tables, as a restart or another process would make.
  std::unique_ptr<Accounts> open(const Accounts::Options &o = lightOptions()) {
    // The handle still belongs to lite, so the returned object must not outlive this bed. Neither
    // branch sets a clock; the caller does that.
    if (lite) return std::make_unique<Accounts>(lite->handle, o);
    return Accounts::openDatabase(address, o);
  }

  // The first column of the first row of `sql` (placeholders "?"), read straight from the tables.
  qint64 scalar(const QString &sql, const QString &arg = {}) {
    // The query may hold at most one "?", because a single argument is bound. It should also yield
    // a row even when nothing matches, as SELECT COUNT(*) does, since neither branch checks for an
    // empty result.
    if (peek) {
      QString pgSql = sql;
      pgSql.replace(QLatin1Char('?'), QStringLiteral("$1"));
      const QByteArray raw = pgSql.toUtf8();
      // The argument is sent only if the query has a placeholder, as PostgreSQL rejects a
      // parameter count that differs from the statement's.
      const pg::Result r = sql.contains(QLatin1Char('?')) ? peek->exec(raw.constData(), {arg}) : peek->exec(raw.constData());
      return r.integer(0, 0);
    }
    sqlite3_stmt *st = nullptr;
    const QByteArray raw = sql.toUtf8();
    sqlite3_prepare_v2(lite->handle, raw.constData(), -1, &st, nullptr);
    const QByteArray a = arg.toUtf8();
    // SQLite numbers parameters from 1. SQLITE_TRANSIENT makes it take its own copy of the bytes.
    if (sql.contains(QLatin1Char('?'))) sqlite3_bind_text(st, 1, a.constData(), int(a.size()), SQLITE_TRANSIENT);
    sqlite3_step(st);
    const qint64 out = sqlite3_column_int64(st, 0);
    // Left unfinalized, the statement would keep the Db destructor from closing the file.
    sqlite3_finalize(st);
    return out;
  }
};

}  // namespace

// Every case runs on each engine.
class AccountsTest : public QObject {
  Q_OBJECT
  std::unique_ptr<AccountsBed> bed;
  // Declared after bed, so even plain member destruction would end it first.
  std::unique_ptr<Accounts> accounts;
  // The clock lambda reads this on each call, so assigning it takes effect at once, backwards as
  // well as forwards.
  QDateTime clockNow;

 private slots:
  // Global data: Qt Test repeats each test function for each row here and multiplies it with the
  // function's own rows. The nine rows of signUpAndSignInErrors thus make 18 runs.
  void initTestCase_data() {
    QTest::addColumn<QString>("engine");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgresql") << QStringLiteral("postgresql");
  }
  void init() {
    QFETCH_GLOBAL(QString, engine);
    bed = std::make_unique<AccountsBed>(engine);
    // A failed check in init makes Qt Test skip the test function, so no test runs with a null
    // accounts.
    QVERIFY(bed->ready());
    accounts = bed->open();
    // A fixed whole second in UTC, so times that pass through seconds since the epoch still
    // compare equal.
    clockNow = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    accounts->setClock([this] { return clockNow; });
  }
  void cleanup() {
    // Accounts first: on SQLite it holds the handle that resetting the bed closes.
    accounts.reset();
    bed.reset();
  }

  void signUpCreatesNormalisedAccount() {
    const SignInResult r = accounts->signUp(QStringLiteral("  Ada@Example.COM "), QStringLiteral("secret1"));
    QVERIFY(r.isNewUser);
    QCOMPARE(r.user.uid.size(), 28);
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{28}$")).match(r.user.uid).hasMatch());
    QCOMPARE(r.user.email, QStringLiteral("ada@example.com"));
    QCOMPARE(r.user.providerIds, QStringList{QStringLiteral("password")});
    // Exact equality works because the clock stands still during the call.
    QCOMPARE(r.user.createdAt, clockNow);
    QCOMPARE(r.user.lastSignInAt, clockNow);
    QVERIFY(!r.idToken.isEmpty());
    QVERIFY(!r.refreshToken.isEmpty());
    // The lookup is normalised too, so an address in another case finds the same account.
    QCOMPARE(accounts->findByEmail(QStringLiteral("ADA@example.com"))->uid, r.user.uid);

    const QString hash = accounts->passwordHashOf(r.user.uid);
    QVERIFY(hash.startsWith(QStringLiteral("$argon2id$")));
    QVERIFY(!hash.contains(QStringLiteral("secret1")));
    // The stored form is the hash only, wherever one looks in the tables.
    QCOMPARE(bed->scalar(QStringLiteral("SELECT COUNT(*) FROM accounts_users WHERE password_hash LIKE '%secret1%'"
                                        " OR custom_claims LIKE '%secret1%'")),
             0);
  }

  void signUpAndSignInErrors_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("code");
    QTest::newRow("sign-up taken (other case)") << "up" << "BOB@example.com" << "another1" << "email-already-in-use";
    QTest::newRow("sign-up no at") << "up" << "bob.example.com" << "another1" << "invalid-email";
    QTest::newRow("sign-up no domain dot") << "up" << "bob@example" << "another1" << "invalid-email";
    QTest::newRow("sign-up empty") << "up" << "" << "another1" << "invalid-email";
    QTest::newRow("sign-up weak") << "up" << "new@example.com" << "12345" << "weak-password";
    QTest::newRow("sign-in unknown") << "in" << "nobody@example.com" << "whatever" << "user-not-found";
    QTest::newRow("sign-in wrong") << "in" << "bob@example.com" << "wrong-one" << "wrong-password";
    QTest::newRow("sign-in malformed") << "in" << "bob@" << "password1" << "invalid-email";
    QTest::newRow("sign-in ok") << "in" << "Bob@Example.com" << "password1" << "<none>";
  }
  void signUpAndSignInErrors() {
    QFETCH(QString, operation);
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, code);
    // Bob has to be created again for each row, because init starts each one with empty tables.
    accounts->signUp(QStringLiteral("bob@example.com"), QStringLiteral("password1"));
    QCOMPARE(accountCodeOf([&] {
               if (operation == QLatin1String("up"))
                 accounts->signUp(email, password);
               else
                 accounts->signIn(email, password);
             }),
             code);
  }

  void disabledAccountCannotSignInAndItsTokensStop() {
    const auto r = accounts->signUp(QStringLiteral("eve@example.com"), QStringLiteral("password1"));
    // Shows that the token is good beforehand, so the refusals below can only come from the
    // disabled flag.
    QCOMPARE(accounts->verifyIdToken(r.idToken).uid, r.user.uid);
    accounts->setDisabled(r.user.uid, true);
    // The signature and lifetime are unchanged, so verification must look up the current state of
    // the account and not rely on the token alone.
    QCOMPARE(accountCodeOf([&] { accounts->verifyIdToken(r.idToken); }), QStringLiteral("user-disabled"));
    QCOMPARE(accountCodeOf([&] { accounts->signIn(QStringLiteral("eve@example.com"), QStringLiteral("password1")); }),
             QStringLiteral("user-disabled"));
    QCOMPARE(accountCodeOf([&] { accounts->refresh(r.refreshToken); }), QStringLiteral("user-disabled"));
    accounts->setDisabled(r.user.uid, false);
    // The same old token works again: disabling blocks it while the flag is set but does not
    // invalidate it.
    QCOMPARE(accounts->verifyIdToken(r.idToken).uid, r.user.uid);
  }

  void repeatedFailuresAreThrottledPerAccountAndExpire() {
    accounts->signUp(QStringLiteral("tom@example.com"), QStringLiteral("password1"));
    accounts->signUp(QStringLiteral("ann@example.com"), QStringLiteral("password1"));
    // All ten failures must still report wrong-password; the limit shows from the eleventh attempt
    // on.
    for (int i = 0; i < 10; ++i)
      QCOMPARE(accountCodeOf([&] { accounts->signIn(QStringLiteral("tom@example.com"), QStringLiteral("nope")); }),
               QStringLiteral("wrong-password"));
    // Even the right password is refused now; another account is not affected.
    QCOMPARE(accountCodeOf([&] { accounts->signIn(QStringLiteral("tom@example.com"), QStringLiteral("password1")); }),
             QStringLiteral("too-many-requests"));
    QCOMPARE(accountCodeOf([&] { accounts->signIn(QStringLiteral("ann@example.com"), QStringLiteral("password1")); }),
             QStringLiteral("<none>"));
    // 901 seconds, one past a quarter of an hour: the failures were at 10:00:00 and it is now
    // 10:15:01.
    clockNow = clockNow.addSecs(15 * 60 + 1);
    QCOMPARE(accountCodeOf([&] { accounts->signIn(QStringLiteral("tom@example.com"), QStringLiteral("password1")); }),
             QStringLiteral("<none>"));
  }

  void idTokenClaimsAndVerification() {
    const auto r = accounts->signUp(QStringLiteral("kim@example.com"), QStringLiteral("password1"));
    // Claims set now do not reach the token already issued by signUp, hence the new sign-in below.
    // The "exp" entry tries to override a standard claim.
    accounts->setCustomClaims(r.user.uid, kit::Map{{"admin", true}, {"exp", 1}});
    const auto fresh = accounts->signIn(QStringLiteral("kim@example.com"), QStringLiteral("password1"));
    const kit::Map p = payloadOf(fresh.idToken);
    QCOMPARE(p["iss"].asString(), QStringLiteral("talvik-local"));
    QCOMPARE(p["aud"].asString(), QStringLiteral("talvik-local"));
    QCOMPARE(p["sub"].asString(), r.user.uid);
    // The custom "exp" of 1 would make this difference hugely negative; 3600 shows that the
    // standard value won.
    QCOMPARE(p["exp"].asInt() - p["iat"].asInt(), qint64(3600));
    QCOMPARE(p["firebase"]["sign_in_provider"].asString(), QStringLiteral("password"));
    QCOMPARE(p["email"].asString(), QStringLiteral("kim@example.com"));
    QCOMPARE(p["admin"].asBool(), true);
    const IdTokenClaims c = accounts->verifyIdToken(fresh.idToken);
    QCOMPARE(c.uid, r.user.uid);
    QCOMPARE(c.customClaims["admin"].asBool(), true);
    QVERIFY(!c.customClaims.contains("exp"));  // a custom claim cannot stretch the lifetime

    // Expired.
    clockNow = clockNow.addSecs(3600);
    // The token was issued at 10:00:00 and it is now exactly 11:00:00, so the moment of expiry
    // itself already counts as expired.
    QCOMPARE(accountCodeOf([&] { accounts->verifyIdToken(fresh.idToken); }), QStringLiteral("user-token-expired"));
    // Back inside the lifetime, otherwise the refusals below could be due to age.
    clockNow = clockNow.addSecs(-3600);

    // Tampered payload (another uid), garbage, and a token signed with another secret.
    kit::Map forged = p;
    forged["sub"] = QStringLiteral("someoneElse");
    QCOMPARE(accountCodeOf([&] { accounts->verifyIdToken(withPayload(fresh.idToken, forged)); }), QStringLiteral("invalid-user-token"));
    QCOMPARE(accountCodeOf([&] { accounts->verifyIdToken(QStringLiteral("a.b.c")); }), QStringLiteral("invalid-user-token"));
    QCOMPARE(accountCodeOf([&] { accounts->verifyIdToken(QString()); }), QStringLiteral("invalid-user-token"));
    // The claims are the genuine ones and only the key differs, so this isolates the signature
    // check.
    QCOMPARE(accountCodeOf([&] { accounts->verifyIdToken(jwt::sign(p, QByteArray(32, 'x'))); }), QStringLiteral("invalid-user-token"));
    // A custom token is not an ID token.
    QCOMPARE(accountCodeOf([&] { accounts->verifyIdToken(accounts->mintCustomToken(r.user.uid)); }), QStringLiteral("invalid-user-token"));
  }

  void refreshMintsNewIdTokensUntilRevoked() {
    const auto r = accounts->signUp(QStringLiteral("lee@example.com"), QStringLiteral("password1"));
    // Two hours outlast the one-hour ID token but not the refresh token.
    clockNow = clockNow.addSecs(2 * 3600);
    QCOMPARE(accountCodeOf([&] { accounts->verifyIdToken(r.idToken); }), QStringLiteral("user-token-expired"));
    const auto refreshed = accounts->refresh(r.refreshToken);
    QCOMPARE(accounts->verifyIdToken(refreshed.idToken).uid, r.user.uid);
    // auth_time stays the sign-in's, not the refresh's.
    QCOMPARE(accounts->verifyIdToken(refreshed.idToken).authTime, clockNow.addSecs(-2 * 3600).toSecsSinceEpoch());
    QCOMPARE(accountCodeOf([&] { accounts->refresh(QStringLiteral("made-up")); }), QStringLiteral("invalid-user-token"));
    accounts->revokeRefreshToken(r.refreshToken);
    QCOMPARE(accountCodeOf([&] { accounts->refresh(r.refreshToken); }), QStringLiteral("invalid-user-token"));
    // Only a hash of the token is kept.
    const auto again = accounts->signIn(QStringLiteral("lee@example.com"), QStringLiteral("password1"));
    // Searches the hash column for the raw token: a match would mean it had been stored as is.
    QCOMPARE(bed->scalar(QStringLiteral("SELECT COUNT(*) FROM accounts_refresh_tokens WHERE token_hash = ?"), again.refreshToken), 0);
    // Sign-up and the second sign-in each issued a token, yet one row remains: revoking deleted
    // its row and refreshing left no extra one.
    QCOMPARE(bed->scalar(QStringLiteral("SELECT COUNT(*) FROM accounts_refresh_tokens")), 1);
  }

  void refreshTokenExpiresAfterThirtyIdleDays() {
    const auto r = accounts->signUp(QStringLiteral("lee@example.com"), QStringLiteral("password1"));
    // Each use restarts the idle time: a token used every 20 days keeps working.
    for (int i = 0; i < 3; ++i) {
      // The uses fall on days 20, 40 and 60, well past 30 days from sign-up but never more than 20
      // from the previous use.
      clockNow = clockNow.addDays(20);
      QCOMPARE(accounts->refresh(r.refreshToken).user.uid, r.user.uid);
    }
    // One second past the limit, counted from the last refresh and not from sign-up.
    clockNow = clockNow.addDays(30).addSecs(1);
    QCOMPARE(accountCodeOf([&] { accounts->refresh(r.refreshToken); }), QStringLiteral("invalid-user-token"));
    // It stays dead once expired, as a revoked one does.
    clockNow = clockNow.addSecs(-2);
    // The idle time is now 30 days less one second, which would be allowed. The refusal shows that
    // the failed attempt ended the token for good.
    QCOMPARE(accountCodeOf([&] { accounts->refresh(r.refreshToken); }), QStringLiteral("invalid-user-token"));
  }

  void passwordChangeEndsTheOtherSessions() {
    const auto first = accounts->signUp(QStringLiteral("lee@example.com"), QStringLiteral("password1"));
    const auto second = accounts->signIn(QStringLiteral("lee@example.com"), QStringLiteral("password1"));
    const auto third = accounts->signIn(QStringLiteral("lee@example.com"), QStringLiteral("password1"));
    const auto other = accounts->signUp(QStringLiteral("kim@example.com"), QStringLiteral("password1"));
    // The last argument names the session to keep. Using the second one, not the first or the
    // newest, shows that the choice follows the argument.
    accounts->updatePassword(first.user.uid, QStringLiteral("password2"), second.refreshToken);
    QCOMPARE(accountCodeOf([&] { accounts->refresh(first.refreshToken); }), QStringLiteral("invalid-user-token"));
    QCOMPARE(accountCodeOf([&] { accounts->refresh(third.refreshToken); }), QStringLiteral("invalid-user-token"));
    QCOMPARE(accounts->refresh(second.refreshToken).user.uid, first.user.uid);
    // Another account's sessions must survive, so the clean-up has to be limited to the uid.
    QCOMPARE(accounts->refresh(other.refreshToken).user.uid, other.user.uid);
    // A reset names no session to keep.
    accounts->updatePassword(first.user.uid, QStringLiteral("password3"));
    QCOMPARE(accountCodeOf([&] { accounts->refresh(second.refreshToken); }), QStringLiteral("invalid-user-token"));
  }

  void tokensOfAnOlderFileGainTheIdleColumn() {
    if (!bed->lite) QSKIP("a migration of SQLite files");
    // A separate file is needed, because init has already opened an Accounts on the bed's own one.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("cloud.db"));
    {
      // The inner scope closes this handle, so the old table is on disk before Accounts opens the
      // file afresh.
      Db d(file);
      sqlite3_exec(d.handle,
                   "CREATE TABLE accounts_refresh_tokens (token_hash TEXT PRIMARY KEY, uid TEXT NOT NULL,"
                   " provider TEXT, auth_time INTEGER, created_at INTEGER)",
                   nullptr, nullptr, nullptr);
    }
    Db d(file);
    // Accounts has to bring the existing table up to date, or the sign-up below could not record
    // when its token was last used. It is declared after d and so is destroyed before the handle
    // closes.
    Accounts a(d.handle, lightOptions());
    a.setClock([this] { return clockNow; });
    const auto r = a.signUp(QStringLiteral("zed@example.com"), QStringLiteral("password1"));
    // One day over the 30-day idle limit, which proves that the added column is really used.
    clockNow = clockNow.addDays(31);
    QCOMPARE(accountCodeOf([&] { a.refresh(r.refreshToken); }), QStringLiteral("invalid-user-token"));
  }

  void phoneSignInIdentity() {
    NewUser n;
    // The number becomes an address without its plus sign: "+2348012345678" gives
    // "phone-2348012345678@" followed by the phone account domain.
    n.email = Accounts::phoneSignInEmail(QStringLiteral("+2348012345678"));
    n.password = QStringLiteral("password1");
    const UserRecord phone = accounts->createUser(QStringLiteral("phone-user"), n);
    QCOMPARE(phone.email, QStringLiteral("phone-2348012345678@") + Accounts::phoneAccountDomain());
    QVERIFY(Accounts::isPhoneSignInEmail(phone.email));
    // The right local part is not enough; the domain decides too, so an ordinary mailbox of that
    // shape is not taken for a phone account.
    QVERIFY(!Accounts::isPhoneSignInEmail(QStringLiteral("phone-2348012345678@gmail.com")));
    QCOMPARE(accounts->findByPhoneSignIn(QStringLiteral("+2348012345678"))->uid, phone.uid);
    QVERIFY(!accounts->findByPhoneSignIn(QStringLiteral("+2348012345679")));
    QVERIFY(!accounts->findByPhoneSignIn(QStringLiteral("2348012345678")));  // not international form
  }

  void customTokenCreatesAccountOnFirstUse() {
    // No account "driver-42" exists yet; minting does not need one, and the first sign-in creates
    // it.
    const QString token = accounts->mintCustomToken(QStringLiteral("driver-42"), kit::Map{{"role", "driver"}});
    const auto first = accounts->signInWithCustomToken(token);
    QVERIFY(first.isNewUser);
    QCOMPARE(first.user.uid, QStringLiteral("driver-42"));
    QCOMPARE(first.user.providerIds, QStringList{QStringLiteral("custom")});
    const IdTokenClaims c = accounts->verifyIdToken(first.idToken);
    QCOMPARE(c.signInProvider, QStringLiteral("custom"));
    // The claim was given to the custom token and must be carried over into the ID token.
    QCOMPARE(c.customClaims["role"].asString(), QStringLiteral("driver"));
    const auto second = accounts->signInWithCustomToken(accounts->mintCustomToken(QStringLiteral("driver-42")));
    QVERIFY(!second.isNewUser);

    // The counterpart of the check in idTokenClaimsAndVerification: the two kinds of token are not
    // interchangeable in either direction.
    QCOMPARE(accountCodeOf([&] { accounts->signInWithCustomToken(first.idToken); }), QStringLiteral("invalid-custom-token"));
    QCOMPARE(accountCodeOf([&] { accounts->signInWithCustomToken(QStringLiteral("junk")); }), QStringLiteral("invalid-custom-token"));
    // Just over an hour after minting, the token that signed in above is refused.
    clockNow = clockNow.addSecs(3601);
    QCOMPARE(accountCodeOf([&] { accounts->signInWithCustomToken(token); }), QStringLiteral("invalid-custom-token"));
  }

  void createUserProfileAndPassword() {
    NewUser n;
    n.email = QStringLiteral("Pat@Example.com");
    n.displayName = QStringLiteral("Pat");
    const UserRecord u = accounts->createUser(QStringLiteral("pat"), n);
    // Created without a password, the account counts as "custom" until updatePassword gives it
    // one.
    QCOMPARE(u.providerIds, QStringList{QStringLiteral("custom")});
    // The empty NewUser has no address that could clash, so the error must come from the uid.
    QCOMPARE(accountCodeOf([&] { accounts->createUser(QStringLiteral("pat"), NewUser{}); }), QStringLiteral("uid-already-exists"));
    QCOMPARE(accountCodeOf([&] { accounts->updatePassword(QStringLiteral("pat"), QStringLiteral("123")); }), QStringLiteral("weak-password"));
    accounts->updatePassword(QStringLiteral("pat"), QStringLiteral("brand-new"));
    QCOMPARE(accounts->signIn(QStringLiteral("pat@example.com"), QStringLiteral("brand-new")).user.uid, QStringLiteral("pat"));

    // Only the two fields set here may change; displayName is left unset and must keep its value.
    ProfileUpdate up;
    up.photoUrl = QStringLiteral("http://x/p.jpg");
    up.phoneNumber = QStringLiteral("+2348000000000");
    accounts->updateProfile(QStringLiteral("pat"), up);
    const UserRecord after = *accounts->getUser(QStringLiteral("pat"));
    QCOMPARE(after.displayName, QStringLiteral("Pat"));  // untouched
    QCOMPARE(after.photoUrl, QStringLiteral("http://x/p.jpg"));
    QCOMPARE(after.phoneNumber, QStringLiteral("+2348000000000"));
    // Setting a password earlier also added the password provider.
    QVERIFY(after.providerIds.contains(QStringLiteral("password")));
    // An unknown uid is an error; the update does not create an account.
    QCOMPARE(accountCodeOf([&] { accounts->updateProfile(QStringLiteral("ghost"), up); }), QStringLiteral("user-not-found"));
  }

  void deletedAccountFreesItsAddressAndEndsItsSessions() {
    const auto r = accounts->signUp(QStringLiteral("max@example.com"), QStringLiteral("password1"));
    // One failure is made on purpose to leave a row in accounts_failures. Without it the count of
    // 0 further down would prove nothing.
    QCOMPARE(accountCodeOf([&] { accounts->signIn(QStringLiteral("max@example.com"), QStringLiteral("nope1234")); }),
             QStringLiteral("wrong-password"));
    accounts->deleteUser(r.user.uid);
    QVERIFY(!accounts->getUser(r.user.uid));
    // The token is still properly signed and unexpired, so this code comes from looking up the
    // account.
    QCOMPARE(accountCodeOf([&] { accounts->verifyIdToken(r.idToken); }), QStringLiteral("user-not-found"));
    QCOMPARE(accountCodeOf([&] { accounts->refresh(r.refreshToken); }), QStringLiteral("invalid-user-token"));
    QCOMPARE(bed->scalar(QStringLiteral("SELECT COUNT(*) FROM accounts_failures WHERE uid = ?"), r.user.uid), 0);
    const auto again = accounts->signUp(QStringLiteral("max@example.com"), QStringLiteral("password2"));
    // The address can be used again but the uid is new, so whatever still refers to the old uid
    // does not pass to the new owner.
    QVERIFY(again.user.uid != r.user.uid);
  }

  void secretPersistsAcrossOpensOfTheSameTables() {
    const QString token = accounts->signUp(QStringLiteral("zed@example.com"), QStringLiteral("password1")).idToken;
    accounts.reset();
    const auto reopened = bed->open();
    // The clock belongs to the instance. Without this the new one would not follow clockNow, and
    // the token's times are based on that.
    reopened->setClock([this] { return clockNow; });
    // Verification succeeds only if the reopened instance signs with the same secret, so it must
    // have been loaded from the tables.
    QVERIFY(!reopened->verifyIdToken(token).uid.isEmpty());
    // The second open must reuse the row; a second secret would put tokens already issued at risk.
    QCOMPARE(bed->scalar(QStringLiteral("SELECT COUNT(*) FROM accounts_secret")), 1);
  }
};

// The class with Q_OBJECT lives in a .cpp file, so its generated moc code has to be included
// below.
TALVIK_TEST(AccountsTest)
#include "tst_accounts.moc"
