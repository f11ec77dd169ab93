// The wallet ledger under load: transfers between 100 funded wallets from two processes at once on one
// cloud folder, each through the transfer route as the app calls it (ID token, single-use PIN token,
// idempotency key, exact amount), then the books: the sum of every posting, and every balance against
// its postings.
//
//   transfers_per_s: accepted transfers of both processes per second of the longer run
//   imbalance_kobo:  auditLedger's total difference (0: the books agree)
//   money_created_kobo: wallet totals after the run less what the bank sent in (0: nothing made or lost)

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>


#include <cstdio>
#include <iostream>
#include <string>

#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/local_cloud.h"
#include "kit/json.h"
#include "kit/task.h"

using namespace cloud::local;

namespace {

// Must stay even for equal halves: each process sends from 50 wallets, so 12 rounds make 600
// attempts per process and 1,200 together.
constexpr int walletCount = 100;
constexpr int roundsPerProcess = 12;  // each process: rounds × 50 senders
// In kobo, 100 to the naira, each wallet starts with 10,000,000.
constexpr qint64 fundingNaira = 100000;

// Hands the request straight to the router in this process, with no network between. The path also
// serves as the raw path, so it must need no percent-encoding. An empty token leaves out the
// authorization header.
Response call(LocalCloud &cloud, const QString &idToken, const QByteArray &method, const QString &path,
              const kit::Value &body) {
  Request r;
  r.method = method;
  r.path = path;
  r.rawPath = path.toUtf8();
  if (!idToken.isEmpty()) r.headers.append(std::pair<QByteArray, QByteArray>("authorization", "Bearer " + idToken.toLatin1()));
  r.headers.append(std::pair<QByteArray, QByteArray>("content-type", "application/json"));
  r.body = kit::json::encode(body);
  return kit::test::await(cloud.router().dispatch(r), 60000);
}

// Signs in through a freshly minted custom token, so the bench users need no password.
QString idTokenOf(LocalCloud &cloud, const QString &uid) {
  return cloud.accounts().signInWithCustomToken(cloud.accounts().mintCustomToken(uid)).idToken;
}

// 16 random bytes give 32 hex digits. A fresh key for each transfer keeps it from being taken for
// a repeat of an earlier one.
QString newKey() {
  QByteArray raw(16, '\0');
  QRandomGenerator::system()->generate(raw.begin(), raw.end());
  return QString::fromLatin1(raw.toHex());
}

// sent counts status 200, refused 402 and failed everything else.
struct Run {
  int sent = 0;
  int refused = 0;
  int failed = 0;
  qint64 ms = 0;
};

// Transfers from `senders` to random wallets of `everyone`; PIN tokens are granted a round at a time.
Run sendAround(LocalCloud &cloud, const QStringList &senders, const QStringList &everyone) {
  // Signing in happens before the clock starts and is not part of ms.
  QHash<QString, QString> tokens;
  for (const QString &uid : senders) tokens.insert(uid, idTokenOf(cloud, uid));
  auto *random = QRandomGenerator::global();
  Run run;
  QElapsedTimer clock;
  clock.start();
  for (int round = 0; round < roundsPerProcess; ++round) {
    // One transaction issues a token for every sender, inside the timed span. A token pays for one
    // transfer, so each sender sends once a round.
    const QHash<QString, QString> pins = runServerTransaction(cloud.store(), [&](ServerTransaction &tx) {
      QHash<QString, QString> granted;
      for (const QString &uid : senders) granted.insert(uid, wallet::issuePinToken(tx, uid));
      return granted;
    });
    for (const QString &from : senders) {
      // Draws again until the recipient is someone else, which needs at least two wallets to end.
      QString to = from;
      while (to == from) to = everyone.at(random->bounded(everyone.size()));
      // The draw is 100 to 499,999 kobo, so 12345 becomes 123.45 naira. Twelve of the largest
      // amounts come to 59,999.88 naira, below the 100,000 a wallet starts with.
      const kit::Map body{{"pinClient", "2"},
                          {"pinToken", pins.value(from)},
                          {"recipientUid", to},
                          {"amount", double(random->bounded(100, 500000)) / 100.0},
                          {"idempotencyKey", newKey()}};
      const Response r = call(cloud, tokens.value(from), "POST", QStringLiteral("/api/wallet/transfer"), body);
      if (r.status == 200) ++run.sent;
      else if (r.status == 402) ++run.refused;
      else ++run.failed;
    }
  }
  run.ms = clock.elapsed();
  return run;
}

// Sorted so that both processes, reading the same wallets, cut the list at the same place and no
// wallet sends from both.
QStringList everyoneIn(LocalCloud &cloud) {
  QuerySpec wallets;
  wallets.collectionPath = QStringLiteral("wallets");
  QStringList uids;
  for (const Document &doc : cloud.store().query(wallets, Caller::serverRights())) uids << doc.id();
  uids.sort();
  return uids;
}

// The second process: waits for "go", sends from the second half, answers "done sent refused failed ms".
int runChild(const QString &folder) {
  auto cloud = LocalCloud::openFolder(folder);
  const QStringList everyone = everyoneIn(*cloud);
  const QStringList mine = everyone.mid(walletCount / 2);
  // endl flushes; the parent is waiting for this line and would not see it in a buffer.
  std::cout << "ready" << std::endl;
  std::string line;
  // Blocks until the parent gives the word. Closed input or any other line ends the child with 1.
  if (!std::getline(std::cin, line) || line != "go") return 1;
  const Run run = sendAround(*cloud, mine, everyone);
  std::cout << "done " << run.sent << ' ' << run.refused << ' ' << run.failed << ' ' << run.ms << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  // Checked first, so the child opens the parent's folder and does not create and fund one of its
  // own.
  if (argc == 3 && std::string(argv[1]) == "--child") return runChild(QString::fromLocal8Bit(argv[2]));

  QTemporaryDir folder;
  // Any non-empty WALLET_BENCH_KEEP leaves the folder on disk, and its path is printed below.
  folder.setAutoRemove(qEnvironmentVariableIsEmpty("WALLET_BENCH_KEEP"));
  auto cloud = LocalCloud::openFolder(folder.path());
  if (!folder.autoRemove()) std::printf("folder: %s\n", qPrintable(folder.path()));
  // Funds each wallet by the route outside money takes: a user, their virtual account number, then
  // a bank transfer to that number. The bank call carries no ID token.
  for (int i = 0; i < walletCount; ++i) {
    NewUser user;
    user.displayName = QStringLiteral("Person %1").arg(i);
    const QString uid = cloud->accounts().createUser(Accounts::newUid(), user).uid;
    const QString token = idTokenOf(*cloud, uid);
    const Response account = call(*cloud, token, "GET", QStringLiteral("/api/wallet/virtual-account"), {});
    const QString number = account.json->asMap().value("accountNumber").asString();
    const Response sent = call(*cloud, {}, "POST", QStringLiteral("/rails/bank/send"),
                               kit::Map{{"accountNumber", number}, {"amount", fundingNaira}, {"senderName", "Bench"}});
    if (sent.status != 200) {
      std::fprintf(stderr, "funding failed\n");
      return 1;
    }
  }
  // Read once funding is complete, so the list has every wallet; the child starts later and reads
  // the same ones.
  const QStringList everyone = everyoneIn(*cloud);

  // The same 50 senders without a competing process, as a figure to compare with. The books are
  // not audited here.
  if (argc == 2 && std::string(argv[1]) == "--one-process") {
    const Run solo = sendAround(*cloud, everyone.mid(0, walletCount / 2), everyone);
    std::printf("one_process_transfers_per_s: %.1f\n", solo.ms > 0 ? solo.sent * 1000.0 / double(solo.ms) : 0.0);
    return 0;
  }
  QProcess child;
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), folder.path()});
  // "ready" comes after the child has opened the cloud and listed the wallets, so its start-up
  // stays out of the measured time.
  if (!child.waitForStarted() || !child.waitForReadyRead(60000) || !child.readLine().startsWith("ready")) {
    std::fprintf(stderr, "the second process did not start\n");
    return 1;
  }
  QElapsedTimer wall;
  wall.start();
  child.write("go\n");
  // No event loop runs during sendAround, so the line is pushed out now; otherwise the child could
  // still be waiting while this process sends.
  child.waitForBytesWritten();
  const Run here = sendAround(*cloud, everyone.mid(0, walletCount / 2), everyone);
  if (!child.waitForFinished(600000)) return 1;
  // Runs from "go" until both are finished, so the slower process sets the rate.
  const qint64 ms = wall.elapsed();
  // The "ready" line is already consumed. "done 598 2 0 4000" gives sent at 1, refused at 2,
  // failed at 3 and ms at 4.
  const QList<QByteArray> there = child.readAllStandardOutput().trimmed().split(' ');
  if (there.value(0) != "done") return 1;
  cloud->store().pollNow();

  const int sent = here.sent + there.value(1).toInt();
  const int failed = here.failed + there.value(3).toInt();
  // By now the child has ended and this process has stopped sending, so no transfer of the bench
  // changes the books during the audit.
  const wallet::LedgerAudit audit = wallet::auditLedger(cloud->store());
  std::printf("wallets: %d\n", walletCount);
  std::printf("transfers: %d\n", sent);
  std::printf("refused_insufficient: %d\n", here.refused + there.value(2).toInt());
  std::printf("failed: %d\n", failed);
  std::printf("process_ms: %lld %lld\n", static_cast<long long>(here.ms), there.value(4).toLongLong());
  std::printf("transfers_per_s: %.1f\n", ms > 0 ? sent * 1000.0 / double(ms) : 0.0);
  std::printf("imbalance_kobo: %lld\n", static_cast<long long>(audit.imbalanceKobo));
  // The bank sent in 100 × 100,000 × 100 = 1,000,000,000 kobo; a positive result is money made, a
  // negative one money lost.
  std::printf("money_created_kobo: %lld\n",
              static_cast<long long>(audit.walletTotalKobo - qint64(walletCount) * fundingNaira * 100));
  std::printf("negative_wallets: %lld\n", static_cast<long long>(audit.negativeWallets));
  // 2 means that a transfer failed or the books disagree, 1 that the run could not be carried out.
  // Refused transfers do not change the code.
  return failed == 0 && audit.imbalanceKobo == 0 ? 0 : 2;
}
