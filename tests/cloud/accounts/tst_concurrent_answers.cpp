// Two answerers at once on one cloud file: wrong PINs and wrong codes guessed side by side must each
// count towards the lock-out. The PIN case runs two real API servers in two child processes.

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <barrier>
#include <cstdio>
#include <thread>

#include <unistd.h>

#include "cloud/api_client.h"
#include "cloud/local/api/account_support.h"
#include "cloud/local/local_cloud.h"
#include "support/test_main.h"
#include "tests/server/server_client.h"

using namespace cloud;

namespace {

kit::Task<QString> fixedToken(QString token) { co_return token; }

// A child: serves the API of the cloud folder in TALVIK_TEST_CLOUD_DIR, prints its base URL and runs
// until its standard input closes.
int apiServerChild() {
  try {
    auto cloud = local::LocalCloud::openFolder(qEnvironmentVariable("TALVIK_TEST_CLOUD_DIR"));
    std::printf("%s\n", qPrintable(cloud->apiBaseUrl()));
    std::fflush(stdout);
    QEventLoop loop;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &loop, [&] {
      char buffer[64];
      if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) loop.quit();
    });
    loop.exec();
    return 0;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "api server child: %s\n", e.what());
    return 1;
  }
}

struct ServerProcess {
  QProcess process;
  QString baseUrl;
  ~ServerProcess() {
    process.closeWriteChannel();
    if (!process.waitForFinished(10000)) process.kill();
  }
  bool start(const QString &folder) {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TALVIK_TEST_CHILD"), QStringLiteral("apiServer"));
    env.insert(QStringLiteral("TALVIK_TEST_CLOUD_DIR"), folder);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), QStringList());
    if (!process.waitForStarted(10000)) return false;
    while (!process.canReadLine())
      if (!process.waitForReadyRead(30000)) return false;
    baseUrl = QString::fromUtf8(process.readLine()).trimmed();
    return baseUrl.startsWith(QStringLiteral("http://127.0.0.1:"));
  }
};

}  // namespace

TALVIK_TEST_CHILD(apiServer, apiServerChild)

class ConcurrentAnswersTest : public QObject {
  Q_OBJECT
 private slots:
  void wrongPinsAnsweredByTwoProcessesAtOnceBothCount() {
    QTemporaryDir dir;
    local::LocalCloud::Options options;
    options.serveApi = false;
    auto cloud = local::LocalCloud::openFolder(dir.path(), options);
    const auto ada = cloud->accounts().signUp(QStringLiteral("ada@test.talvik"), QStringLiteral("pw-ada-test"));

    ServerProcess one, two;
    QVERIFY(one.start(dir.path()));
    QVERIFY(two.start(dir.path()));
    ApiClient first(one.baseUrl), second(two.baseUrl);
    const QString token = ada.idToken;
    for (ApiClient *c : {&first, &second}) c->setTokenProvider([token] { return fixedToken(token); });
    QCOMPARE(kit::test::await(first.post(QStringLiteral("/wallet/pin/set"), kit::Map{{"pin", "1234"}})).status, 200);

    // Each check hashes for a good fraction of a second: both processes read the record before either
    // writes it back.
    auto guessOne = first.post(QStringLiteral("/wallet/pin/verify"), kit::Map{{"pin", "0000"}});
    auto guessTwo = second.post(QStringLiteral("/wallet/pin/verify"), kit::Map{{"pin", "9999"}});
    const ApiReply a = kit::test::await(std::move(guessOne));
    const ApiReply b = kit::test::await(std::move(guessTwo));
    QCOMPARE(a.status, 200);
    QCOMPARE(b.status, 200);
    QCOMPARE(a.body["verified"].toBool(), false);
    QCOMPARE(b.body["verified"].toBool(), false);
    QCOMPARE(b.body["hasPin"].toBool(), true);
    const auto record = cloud->store().get(QStringLiteral("paymentPins/") + ada.user.uid, local::Caller::serverRights());
    QVERIFY(record);
    QCOMPARE(record->data.value(QStringLiteral("wrongAttempts")).asInt(), 2);
  }

  // A raw client's 40 guesses at a user name's password, sent at once to the API server: each takes one
  // of the account's attempts before its hash is checked, so 10 are checked and the right password,
  // sent last, is refused with the rest; the account stays locked after.
  void passwordGuessesSentTogetherAllCount() {
    QTemporaryDir dir;
    local::LocalCloud::Options options;
    options.mediaServer = false;
    // A hash slow enough that every guess is in before the first is checked.
    options.accounts.opsLimit = 3;
    options.accounts.memLimit = 16 * 1024 * 1024;
    auto cloud = local::LocalCloud::openFolder(dir.path(), options);
    const QString uid = cloud->accounts().signUp(QStringLiteral("ada@test.talvik"), QStringLiteral("pw-ada-test")).user.uid;
    cloud->store().commit({local::Write::set(QStringLiteral("usernames/ada"), kit::Map{{"uid", uid}})},
                          local::Caller::serverRights());
    std::vector<kit::Map> guesses;
    for (int i = 0; i < 39; ++i) guesses.push_back(kit::Map{{"username", "ada"}, {"password", QStringLiteral("wrong %1").arg(i)}});
    guesses.push_back(kit::Map{{"username", "ada"}, {"password", "pw-ada-test"}});
    const auto replies = talvik::test::postTogether(cloud->port(), QStringLiteral("/api/auth/username-login"), guesses);
    int checked = 0, refused = 0;
    for (const auto &r : replies) {
      if (r.status == 401 || r.status == 200) ++checked;
      if (r.status == 429) ++refused;
    }
    QCOMPARE(checked, 10);
    QCOMPARE(refused, 30);
    QCOMPARE(replies.back().status, 429);
    const auto alone = talvik::test::postTogether(cloud->port(), QStringLiteral("/api/auth/username-login"),
                                                  {kit::Map{{"username", "ada"}, {"password", "pw-ada-test"}}});
    QCOMPARE(alone.front().status, 429);
  }

  void wrongCodesCheckedOnTwoConnectionsAtOnceAllCount() {
    QTemporaryDir dir;
    auto first = local::Database::openFolder(dir.path());
    const QString uri = first->uri();
    {
      local::Store store(*first);
      local::OneTimeCodes codes(store, QStringLiteral("testCodes"));
      local::OneTimeCodes::Pending what;
      what.channel = QStringLiteral("email");
      for (int round = 0; round < 40; ++round) codes.issue(QStringLiteral("k%1").arg(round), what);
    }
    // Two answerers per round, released together; each guesses wrong once ("abc" matches no code).
    constexpr int rounds = 40;
    std::barrier start(2);
    std::atomic<int> failures{0};
    auto answerer = [&] {
      auto db = local::Database::openUri(uri);
      local::Store store(*db);
      local::OneTimeCodes codes(store, QStringLiteral("testCodes"));
      for (int round = 0; round < rounds; ++round) {
        start.arrive_and_wait();
        try {
          codes.check(QStringLiteral("k%1").arg(round), QStringLiteral("abc"));
        } catch (const std::exception &) {
          ++failures;
        }
      }
    };
    std::thread one(answerer), two(answerer);
    one.join();
    two.join();
    local::Store store(*first);
    int lost = 0;
    for (int round = 0; round < rounds; ++round) {
      const auto doc = store.get(QStringLiteral("testCodes/k%1").arg(round), local::Caller::serverRights());
      if (doc->data.value(QStringLiteral("attempts")).asInt() != 2) ++lost;
    }
    QCOMPARE(failures.load(), 0);
    QCOMPARE(lost, 0);
  }
};

TALVIK_TEST(ConcurrentAnswersTest)
#include "tst_concurrent_answers.moc"
