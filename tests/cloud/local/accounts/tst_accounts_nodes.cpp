#include <QTest>
#include <QThreadPool>
#include <QtConcurrent>

#include <sodium.h>
#include <sqlite3.h>

#include <QTemporaryDir>

#include <atomic>

#include "cloud/local/accounts/accounts.h"
#include "cloud/local/pg/pg_connection.h"
#include "support/pg_cluster.h"
#include "support/test_main.h"

using namespace cloud::local;
using cloud::AuthError;

namespace {

Accounts::Options nodeOptions() {
  Accounts::Options o;
  o.opsLimit = crypto_pwhash_OPSLIMIT_MIN;
  o.memLimit = crypto_pwhash_MEMLIMIT_MIN;
  return o;
}

// What one call ended in: "ok", an account error's code, or "internal" for anything else.
QString outcomeOf(const std::function<void()> &f) {
  try {
    f();
    return QStringLiteral("ok");
  } catch (const AuthError &e) {
    return e.code();
  } catch (const std::exception &) {
    return QStringLiteral("internal");
  }
}

// Accounts on the SQLite file at `path`, on a connection of its own, as another process has it.
struct FileNode {
  sqlite3 *db = nullptr;
  std::unique_ptr<Accounts> accounts;
  explicit FileNode(const QString &path) {
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_busy_timeout(db, 10000);
    accounts = std::make_unique<Accounts>(db, nodeOptions());
  }
  ~FileNode() {
    accounts.reset();
    sqlite3_close(db);
  }
};

// Runs `node(i)` for each of `nodes` threads at once, each with Accounts of its own on `address` (a
// PostgreSQL address, or a SQLite file's path).
template <class F>
void onNodes(const QString &address, int nodes, F node) {
  std::atomic<int> waiting{nodes};
  QThreadPool pool;
  pool.setMaxThreadCount(nodes);
  QList<QFuture<void>> running;
  for (int i = 0; i < nodes; ++i)
    running << QtConcurrent::run(&pool, [&, i] {
      std::unique_ptr<FileNode> file;
      std::unique_ptr<Accounts> pgNode;
      if (address.startsWith(QLatin1String("postgres"))) pgNode = Accounts::openDatabase(address, nodeOptions());
      else file = std::make_unique<FileNode>(address);
      --waiting;
      while (waiting.load() > 0) QThread::yieldCurrentThread();
      node(i, pgNode ? *pgNode : *file->accounts);
    });
  for (auto &f : running) f.waitForFinished();
}

}  // namespace

// Server nodes on one PostgreSQL database: two Accounts objects on two connections to it.
class AccountsNodesTest : public QObject {
  Q_OBJECT

 private slots:
  // Both nodes sign up the same addresses at the same moment: each address ends with one account, and
  // the node that lost hears the address is taken, never an internal error.
  void racingSignUpsMakeOneAccountEach_data() {
    QTest::addColumn<bool>("postgres");
    QTest::newRow("sqlite file, two processes") << false;
    QTest::newRow("postgresql, two nodes") << true;
  }
  void racingSignUpsMakeOneAccountEach() {
    QFETCH(bool, postgres);
    QTemporaryDir dir;
    const QString address = postgres ? pg_cluster::freshDatabase() : dir.filePath(QStringLiteral("cloud.db"));
    QVERIFY(!address.isEmpty());
    if (!postgres) FileNode made(address);
    constexpr int addresses = 30;
    QStringList outcomes[2];
    onNodes(address, 2, [&](int node, Accounts &accounts) {
      for (int i = 0; i < addresses; ++i)
        outcomes[node] << outcomeOf([&] { accounts.signUp(QStringLiteral("user%1@example.com").arg(i), QStringLiteral("password1")); });
    });
    for (int i = 0; i < addresses; ++i) {
      QStringList both{outcomes[0].value(i), outcomes[1].value(i)};
      both.sort();
      QCOMPARE(both, (QStringList{QStringLiteral("email-already-in-use"), QStringLiteral("ok")}));
    }
    for (int i = 0; i < addresses; ++i) {
      const QString email = QStringLiteral("user%1@example.com").arg(i);
      if (postgres) QVERIFY(Accounts::openDatabase(address, nodeOptions())->findByEmail(email));
      else QVERIFY(FileNode(address).accounts->findByEmail(email));
    }
  }

  // Nodes starting together on a fresh database make one secret between them: a token that one
  // issues, the other accepts.
  void nodesStartingTogetherShareOneSecret() {
    for (int round = 0; round < 3; ++round) {
      const QString address = pg_cluster::freshDatabase();
      QVERIFY(!address.isEmpty());
      QString tokens[2];
      onNodes(address, 2, [&](int node, Accounts &accounts) {
        tokens[node] = accounts.signUp(QStringLiteral("node%1@example.com").arg(node), QStringLiteral("password1")).idToken;
      });
      auto a = Accounts::openDatabase(address, nodeOptions());
      auto b = Accounts::openDatabase(address, nodeOptions());
      QCOMPARE(b->verifyIdToken(tokens[0]).email, QStringLiteral("node0@example.com"));
      QCOMPARE(a->verifyIdToken(tokens[1]).email, QStringLiteral("node1@example.com"));
      QCOMPARE(pg::Connection::open(address)->exec("SELECT count(*) FROM accounts_secret").integer(0, 0), qint64(1));
    }
  }

  // Sessions and account changes made on one node hold on the other.
  void oneNodesChangesHoldOnTheOther() {
    const QString address = pg_cluster::freshDatabase();
    auto a = Accounts::openDatabase(address, nodeOptions());
    auto b = Accounts::openDatabase(address, nodeOptions());
    const auto r = a->signUp(QStringLiteral("kim@example.com"), QStringLiteral("password1"));
    QCOMPARE(b->refresh(r.refreshToken).user.uid, r.user.uid);
    QCOMPARE(b->signIn(QStringLiteral("kim@example.com"), QStringLiteral("password1")).user.uid, r.user.uid);
    a->setDisabled(r.user.uid, true);
    QCOMPARE(outcomeOf([&] { b->verifyIdToken(r.idToken); }), QStringLiteral("user-disabled"));
    a->setDisabled(r.user.uid, false);
    b->revokeRefreshToken(r.refreshToken);
    QCOMPARE(outcomeOf([&] { a->refresh(r.refreshToken); }), QStringLiteral("invalid-user-token"));
  }

  // Guesses at one password spread over two nodes count together: after ten in all, both refuse.
  void guessesSpreadOverNodesLockOutTogether() {
    const QString address = pg_cluster::freshDatabase();
    auto a = Accounts::openDatabase(address, nodeOptions());
    auto b = Accounts::openDatabase(address, nodeOptions());
    a->signUp(QStringLiteral("tom@example.com"), QStringLiteral("password1"));
    for (int i = 0; i < 10; ++i) {
      Accounts &node = i % 2 ? *b : *a;
      QCOMPARE(outcomeOf([&] { node.signIn(QStringLiteral("tom@example.com"), QStringLiteral("nope")); }), QStringLiteral("wrong-password"));
    }
    for (Accounts *node : {a.get(), b.get()})
      QCOMPARE(outcomeOf([&] { node->signIn(QStringLiteral("tom@example.com"), QStringLiteral("password1")); }),
               QStringLiteral("too-many-requests"));
  }

  // Guesses sent to several nodes at once: each is counted before its hash, so no more than the limit
  // are checked in all.
  void guessesSentToNodesAtOnceAllCount() {
    const QString address = pg_cluster::freshDatabase();
    constexpr int nodes = 8, each = 6;
    Accounts::openDatabase(address, nodeOptions())->signUp(QStringLiteral("tom@example.com"), QStringLiteral("password1"));
    std::atomic<int> checked{0}, refused{0}, other{0};
    onNodes(address, nodes, [&](int, Accounts &accounts) {
      for (int i = 0; i < each; ++i) {
        const QString got = outcomeOf([&] { accounts.signIn(QStringLiteral("tom@example.com"), QStringLiteral("nope")); });
        if (got == QLatin1String("wrong-password")) ++checked;
        else if (got == QLatin1String("too-many-requests")) ++refused;
        else ++other;
      }
    });
    QCOMPARE(other.load(), 0);
    QCOMPARE(checked.load(), 10);
    QCOMPARE(refused.load(), nodes * each - 10);
  }
};

TALVIK_TEST(AccountsNodesTest)
#include "tst_accounts_nodes.moc"
