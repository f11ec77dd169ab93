/*
 * Checks the sign-in limiter against real account tables, with every test run once on SQLite and
 * once on PostgreSQL. LimiterTables stands for the shared database, and each call of its `open`
 * acts as one more node on it. Most tests send attempts through a SignInLimiter and compare the
 * outcome as a word, while the last one calls the counting step under it from two threads. The
 * counts live in the tables, so each test starts with new ones.
 */
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

#include <sodium.h>
#include <sqlite3.h>

#include <atomic>

#include "cloud/auth/auth_error.h"
#include "cloud/local/accounts/accounts.h"
#include "kit/clock.h"
#include "server/sign_in_limiter.h"
#include "support/pg_cluster.h"
#include "support/test_main.h"

using namespace cloud;
using namespace Qt::StringLiterals;

namespace {

// The accounts' tables of one engine, opened as often as a test has nodes.
struct LimiterTables {
  QTemporaryDir dir;
  QString address;  // PostgreSQL; empty for a SQLite file
  // Closed in the destructor body, before `dir` removes the file under them. An Accounts from
  // `open` must be gone by then; the tests hold them as locals, and `cleanup` runs later.
  std::vector<sqlite3 *> files;

  explicit LimiterTables(const QString &engine) {
    if (engine == QLatin1String("postgresql")) address = pg_cluster::freshDatabase();
  }
  ~LimiterTables() {
    for (sqlite3 *f : files) sqlite3_close(f);
  }
  // Each call makes a new connection to the same data. Only the PostgreSQL path may be called from
  // several threads, as it returns before `files` is touched.
  std::unique_ptr<local::Accounts> open() {
    local::Accounts::Options o;
    o.opsLimit = crypto_pwhash_OPSLIMIT_MIN;
    o.memLimit = crypto_pwhash_MEMLIMIT_MIN;
    if (!address.isEmpty()) return local::Accounts::openDatabase(address, o);
    sqlite3 *f = nullptr;
    sqlite3_open(dir.filePath(QStringLiteral("cloud.db")).toUtf8().constData(), &f);
    // Waits up to 5 seconds for a lock held by another connection instead of failing at once.
    sqlite3_busy_timeout(f, 5000);
    files.push_back(f);
    return std::make_unique<local::Accounts>(f, o);
  }
};

// Gives "ok" or the code of the AuthError; any other exception passes through and fails the test.
QString limitOutcome(server::SignInLimiter &limiter, const QString &account, const QString &address) {
  try {
    kit::test::await(limiter.attempt(account, address));
    return QStringLiteral("ok");
  } catch (const AuthError &e) {
    return e.code();
  }
}

}  // namespace

class SignInLimiterTest : public QObject {
  Q_OBJECT
  std::unique_ptr<LimiterTables> tables;

 private slots:
  // Global data: Qt Test repeats every test function for each of these rows.
  void initTestCase_data() {
    QTest::addColumn<QString>("engine");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgresql") << QStringLiteral("postgresql");
  }
  void init() {
    QFETCH_GLOBAL(QString, engine);
    tables = std::make_unique<LimiterTables>(engine);
    // `open` picks the engine by whether the address is empty, so without this check a missing
    // PostgreSQL would quietly test SQLite twice.
    QVERIFY(engine == QLatin1String("sqlite") || !tables->address.isEmpty());
  }
  void cleanup() { tables.reset(); }

  // Per account (in any spelling of its address) and per network address; a refused attempt still
  // counts for the address it came from.
  void attemptsAreLimitedPerAccountAndPerAddress() {
    auto accounts = tables->open();
    // 3 attempts per account, 5 per network address, in windows of 600 seconds.
    server::SignInLimiter limiter(*accounts, 3, 5, 600);
    for (int i = 0; i < 3; ++i) QCOMPARE(limitOutcome(limiter, i % 2 ? u" Ada@Example.com"_s : u"ada@example.com"_s, u"10.0.0.1"_s), u"ok"_s);
    QCOMPARE(limitOutcome(limiter, u"ADA@example.com"_s, u"10.0.0.1"_s), u"too-many-requests"_s);
    // Ada's three attempts and her refused fourth make 4 for 10.0.0.1. Bob's is the 5th and
    // passes; cyd's, the 6th, is refused though it is cyd's first.
    QCOMPARE(limitOutcome(limiter, u"bob@example.com"_s, u"10.0.0.1"_s), u"ok"_s);
    QCOMPARE(limitOutcome(limiter, u"cyd@example.com"_s, u"10.0.0.1"_s), u"too-many-requests"_s);
    QCOMPARE(limitOutcome(limiter, QString(), u"10.0.0.3"_s), u"ok"_s);
    // Without a network address only the account is counted: this is bob's second of 3.
    QCOMPARE(limitOutcome(limiter, u"bob@example.com"_s, QString()), u"ok"_s);
  }

  // A window lasts from its first attempt; the next one starts afresh.
  void aNewWindowStartsAfresh() {
    kit::FakeClock clock(QDateTime(QDate(2025, 3, 1), QTime(8, 0), Qt::UTC));
    auto accounts = tables->open();
    server::SignInLimiter limiter(*accounts, 2, 100, 600);
    QCOMPARE(limitOutcome(limiter, u"ada@example.com"_s, {}), u"ok"_s);
    // At 599 seconds the first window is still open, so this is its second attempt and the next is
    // refused.
    clock.setNow(clock.now().addSecs(599));
    QCOMPARE(limitOutcome(limiter, u"ada@example.com"_s, {}), u"ok"_s);
    QCOMPARE(limitOutcome(limiter, u"ada@example.com"_s, {}), u"too-many-requests"_s);
    // Now 600 seconds have passed since the first attempt, and both attempts are free again. Were
    // the window measured from the latest attempt, this one would be refused.
    clock.setNow(clock.now().addSecs(1));
    QCOMPARE(limitOutcome(limiter, u"ada@example.com"_s, {}), u"ok"_s);
    QCOMPARE(limitOutcome(limiter, u"ada@example.com"_s, {}), u"ok"_s);
    QCOMPARE(limitOutcome(limiter, u"ada@example.com"_s, {}), u"too-many-requests"_s);
  }

  // Limiters of two nodes (or a restarted one) on the same tables share one count.
  void nodesOnTheSameTablesShareTheCount() {
    auto a = tables->open();
    auto b = tables->open();
    server::SignInLimiter onA(*a, 4, 100, 600), onB(*b, 4, 100, 600);
    // The nodes take turns, two attempts each, so neither would reach 4 on a count of its own.
    for (int i = 0; i < 4; ++i) QCOMPARE(limitOutcome(i % 2 ? onB : onA, u"ada@example.com"_s, {}), u"ok"_s);
    QCOMPARE(limitOutcome(onA, u"ada@example.com"_s, {}), u"too-many-requests"_s);
    QCOMPARE(limitOutcome(onB, u"ada@example.com"_s, {}), u"too-many-requests"_s);
    // The new Accounts and limiter have seen no attempts themselves, so the refusal can only come
    // from the tables.
    a.reset();
    auto restarted = tables->open();
    server::SignInLimiter again(*restarted, 4, 100, 600);
    QCOMPARE(limitOutcome(again, u"ada@example.com"_s, {}), u"too-many-requests"_s);
  }

  // Attempts made at the same moment on two nodes: exactly the limit get through.
  void attemptsAtOnceOnTwoNodesStopAtTheLimit() {
    if (tables->address.isEmpty()) QSKIP("one SQLite file serves one process at a time here");
    std::atomic<int> allowed{0};
    std::atomic<int> ready{0};
    QList<QFuture<void>> running;
    for (int node = 0; node < 2; ++node)
      running << QtConcurrent::run([&] {
        auto accounts = tables->open();
        // Opening a connection takes uneven time, so both threads wait here until the other is
        // ready and then count together.
        ++ready;
        while (ready.load() < 2) QThread::yieldCurrentThread();
        // 50 attempts in all compete for 10 places. The fixed time puts them all in one window.
        for (int i = 0; i < 25; ++i)
          if (accounts->countSignInAttempt(u"address:10.0.0.9"_s, 10, 600, 1'700'000'000)) ++allowed;
      });
    for (auto &f : running) f.waitForFinished();
    // More than 10 would mean that both nodes had read the same count before either wrote it back.
    QCOMPARE(allowed.load(), 10);
  }
};

TALVIK_TEST(SignInLimiterTest)
#include "tst_sign_in_limiter.moc"
