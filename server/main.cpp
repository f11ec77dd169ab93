// talvik-cloud: serves one cloud folder to app processes on other machines.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHostAddress>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "cloud/local/accounts/staff_grant.h"
#include "cloud/local/api/account_support.h"
#include "cloud/local/local_cloud.h"
#include "kit/platform.h"
#include "server/cloud_server.h"

namespace {
int signalPipe[2] = {-1, -1};
void onSignal(int) {
  const char c = 1;
  [[maybe_unused]] const ssize_t n = ::write(signalPipe[0], &c, 1);
}
// talvik-cloud admin grant [--super] EMAIL | admin revoke EMAIL [--folder PATH | --database URL]: gives
// a person staff rights (with --super, those of a super administrator too) or takes them all, in a
// cloud folder (by default the embedded cloud's, where the app keeps it) or a PostgreSQL cloud. The app
// and servers may have the cloud open meanwhile; each change is one commit like any other.
int runAdmin(QCoreApplication &app) {
  const char *usage = "talvik-cloud: usage: talvik-cloud admin grant [--super] EMAIL | talvik-cloud admin revoke EMAIL "
                      "[--folder PATH | --database URL]\n";
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Staff accounts: talvik-cloud admin grant [--super] EMAIL | admin revoke EMAIL"));
  parser.addHelpOption();
  const QCommandLineOption folder(QStringLiteral("folder"), QStringLiteral("The cloud folder (the embedded cloud's by default)."),
                                  QStringLiteral("path"));
  const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("A PostgreSQL cloud (postgresql://...)."),
                                    QStringLiteral("address"));
  const QCommandLineOption super(QStringLiteral("super"), QStringLiteral("Grant the rights of a super administrator too."));
  parser.addOptions({folder, database, super});
  parser.addPositionalArgument(QStringLiteral("admin"), QStringLiteral("admin"));
  parser.addPositionalArgument(QStringLiteral("grant|revoke"), QStringLiteral("grant or revoke"));
  parser.addPositionalArgument(QStringLiteral("email"), QStringLiteral("The e-mail address of the person's account."));
  parser.process(app);
  const QStringList words = parser.positionalArguments();
  const bool grant = words.size() == 3 && words.at(1) == QLatin1String("grant");
  const bool revoke = words.size() == 3 && words.at(1) == QLatin1String("revoke");
  if ((!grant && !revoke) || (revoke && parser.isSet(super))) {
    std::fprintf(stderr, "%s", usage);
    return 2;
  }
  const QString path = parser.isSet(folder) ? parser.value(folder) : kit::defaultCloudFolder();
  cloud::local::LocalCloud::Options options;
  options.serveApi = false;
  options.mediaServer = false;
  options.database = parser.value(database);
  // A mistyped folder must not become a new, empty cloud.
  if (options.database.isEmpty() && !QFile::exists(QDir(path).filePath(QStringLiteral("cloud.db")))) {
    std::fprintf(stderr, "talvik-cloud: no cloud in %s\n", qPrintable(path));
    return 1;
  }
  try {
    auto cloud = cloud::local::LocalCloud::openFolder(path, options);
    const QString by = QStringLiteral("talvik-cloud admin");
    if (grant) {
      const bool asSuper = parser.isSet(super);
      const auto change = cloud::local::grantStaff(cloud->store(), cloud->accounts(), words.at(2), by, asSuper);
      const char *what = asSuper ? "a super administrator" : "staff";
      if (change.alreadyStaff)
        std::printf("%s is %s already\n", qPrintable(change.uid), what);
      else
        std::printf("%s is %s now (audit %s)\n", qPrintable(change.uid), what, qPrintable(change.auditId));
    } else {
      const auto change = cloud::local::revokeStaff(cloud->store(), cloud->accounts(), words.at(2), by);
      if (change.alreadyStaff)
        std::printf("%s is not staff\n", qPrintable(change.uid));
      else
        std::printf("%s is no longer staff (audit %s)\n", qPrintable(change.uid), qPrintable(change.auditId));
    }
    std::fflush(stdout);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "talvik-cloud: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  // A GUI application without a screen: the assistant's PDF export paints its pages with fonts, which
  // needs one. The offscreen platform opens no display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt's own event loop rather than GLib's on every thread: GLib writes to a thread's waker at every
  // event posted to it, even to a thread that is awake, a system call for each of the main thread's
  // many posts; Qt's writes once until the thread has looked.
  if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
  QGuiApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("talvik-cloud"));
  // Codes go to the folder's outbox.log only: standard error is the server's log.
  cloud::local::setOutboxEcho(false);
  if (argc > 1 && std::strcmp(argv[1], "admin") == 0) return runAdmin(app);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Serves one Talvik cloud folder over the network."));
  parser.addHelpOption();
  const QCommandLineOption folder(QStringLiteral("folder"), QStringLiteral("The cloud folder to serve."), QStringLiteral("path"));
  const QCommandLineOption address(QStringLiteral("address"), QStringLiteral("The address to listen on (127.0.0.1)."),
                                   QStringLiteral("ip"), QStringLiteral("127.0.0.1"));
  const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("The port (0: a free one, printed at start)."),
                                QStringLiteral("n"), QStringLiteral("0"));
  const QCommandLineOption cert(QStringLiteral("cert"), QStringLiteral("TLS certificate chain (PEM)."), QStringLiteral("file"));
  const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("TLS private key (PEM)."), QStringLiteral("file"));
  const QCommandLineOption ioThreads(
      QStringLiteral("io-threads"),
      QStringLiteral("Threads that serve the connections (default %1: half the cores, 1 to 4).").arg(cloud::server::CloudServer::defaultIoThreads()),
      QStringLiteral("n"));
  const QCommandLineOption testRails(
      QStringLiteral("test-rails"),
      QStringLiteral("Serve the stand-in card checkout and bank under /rails, which put test money into wallets "
                     "(logged, limited per wallet and day). Off by default."));
  const QCommandLineOption testRailLimit(QStringLiteral("test-rail-limit"),
                                         QStringLiteral("With --test-rails: naira one wallet may receive a day (1000000)."),
                                         QStringLiteral("naira"));
  const QCommandLineOption database(
      QStringLiteral("database"),
      QStringLiteral("A PostgreSQL database (postgresql://...) holding the documents, accounts and files, shared by "
                     "every node serving it. --folder then keeps only this node's own things: the call media server's "
                     "secrets and log, and the outbox of the messages this node sent to people."),
      QStringLiteral("address"));
  const QCommandLineOption triggerLease(
      QStringLiteral("trigger-lease"),
      QStringLiteral("With --database: seconds a node has to run the triggers of its commits before another node "
                     "runs them (30)."),
      QStringLiteral("s"));
  const QCommandLineOption storeWriters(
      QStringLiteral("store-writers"),
      QStringLiteral("With --database: connections through which this node commits side by side (%1, 1 to 16); "
                     "fewer while other nodes share the database, eight among them all.")
          .arg(cloud::server::CloudServerOptions::defaultStoreWriters),
      QStringLiteral("n"));
  parser.addOptions({folder, database, address, port, cert, key, ioThreads, testRails, testRailLimit, triggerLease, storeWriters});
  parser.process(app);

  cloud::server::CloudServer::Options options;
  options.folder = parser.value(folder);
  options.database = parser.value(database);
  if (!options.address.setAddress(parser.value(address))) {
    std::fprintf(stderr, "talvik-cloud: not an IP address: %s\n", qPrintable(parser.value(address)));
    return 2;
  }
  bool ok = false;
  const uint n = parser.value(port).toUInt(&ok);
  if (!ok || n > 65535) {
    std::fprintf(stderr, "talvik-cloud: not a port: %s\n", qPrintable(parser.value(port)));
    return 2;
  }
  options.port = quint16(n);
  if (parser.isSet(ioThreads)) {
    const int threads = parser.value(ioThreads).toInt(&ok);
    if (!ok || threads < 1) {
      std::fprintf(stderr, "talvik-cloud: not a number of threads: %s\n", qPrintable(parser.value(ioThreads)));
      return 2;
    }
    options.ioThreads = threads;
  }
  if (parser.isSet(triggerLease)) {
    const double seconds = parser.value(triggerLease).toDouble(&ok);
    if (!ok || seconds < 0.1 || seconds > 3600) {
      std::fprintf(stderr, "talvik-cloud: not a lease in seconds: %s\n", qPrintable(parser.value(triggerLease)));
      return 2;
    }
    options.triggerLeaseMs = int(seconds * 1000);
  }
  if (parser.isSet(storeWriters)) {
    const int writers = parser.value(storeWriters).toInt(&ok);
    if (!ok || writers < 1 || writers > 16) {
      std::fprintf(stderr, "talvik-cloud: not a number of connections (1 to 16): %s\n", qPrintable(parser.value(storeWriters)));
      return 2;
    }
    options.storeWriters = writers;
  }
  options.testRails = parser.isSet(testRails);
  if (parser.isSet(testRailLimit)) {
    const qint64 naira = parser.value(testRailLimit).toLongLong(&ok);
    if (!ok || naira < 1 || naira > 1'000'000'000) {
      std::fprintf(stderr, "talvik-cloud: not an amount of naira: %s\n", qPrintable(parser.value(testRailLimit)));
      return 2;
    }
    options.testRailDailyKobo = naira * 100;
  }
  options.certPath = parser.value(cert);
  options.keyPath = parser.value(key);

  cloud::server::CloudServer server(options);
  try {
    server.start();
  } catch (const std::exception &e) {
    std::fprintf(stderr, "talvik-cloud: %s\n", e.what());
    return 1;
  }
  // The chosen port, for whoever started the server with port 0.
  std::printf("listening %s\n", qPrintable(server.baseUrl()));
  std::fflush(stdout);
  // A signal handler may only write a byte; the event loop does the rest, so the store closes cleanly.
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
    auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
  }
  return app.exec();
}
