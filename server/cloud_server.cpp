/*
 * Brings up one node of the cloud and takes it down again. start() checks the options, loads the
 * TLS material, opens the cloud, hangs the limiters, token check and wire routes on its router,
 * then listens and hands accepted descriptors to the I/O lanes. Requests come back from the lanes
 * through setup.answer into serveLogged, which dispatches them and logs refusals and server
 * errors. Many parts hold raw pointers or references to parts built earlier, so the order in
 * start() and in the destructor is part of the design.
 */
#include "server/cloud_server.h"

#include <QFile>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpServer>
#include <QThread>

#include <stdexcept>

#include "cloud/firestore/firestore_error.h"
#include "server/file_wire_routes.h"
#include "server/io_lane.h"
#include "server/listen_hub.h"
#include "server/server_log.h"
#include "server/sign_in_limiter.h"
#include "server/token_check.h"
#include "server/wire_routes.h"

namespace cloud::server {

namespace {

[[noreturn]] void startFailure(const QString &sentence) { throw std::runtime_error(sentence.toStdString()); }

QByteArray readPem(const QString &path, const char *what) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) startFailure(QStringLiteral("Cannot read the %1 %2").arg(QLatin1String(what), path));
  return f.readAll();
}

// The refusal class of a response, for the log; empty for answers that are not refusals.
QString refusalOf(int status) {
  switch (status) {
    case 400: return QStringLiteral("bad-request");
    case 401: return QStringLiteral("unauthenticated");
    case 403: return QStringLiteral("permission-denied");
    case 404: return QStringLiteral("not-found");
    case 405: return QStringLiteral("method-not-allowed");
    case 408: return QStringLiteral("request-timeout");
    case 413: return QStringLiteral("too-large");
    case 429: return QStringLiteral("rate-limited");
    default: return {};
  }
}

// The log is taken by value so that the coroutine's frame keeps it alive across the co_await. The
// router is only a reference and must outlive the dispatch.
kit::Task<local::Response> serveLogged(const local::Router &router, std::shared_ptr<ServerLog> log, local::Request request) {
  // Peer and route are copied out now because the request is moved into the dispatch below.
  const QString peer = request.peer;
  // The route without its query: query strings carry download tokens.
  const QString route = QString::fromLatin1(request.method) + u' ' + request.path.left(120);
  auto dispatching = router.dispatch(std::move(request));
  local::Response response = co_await dispatching;
  // The order of the branches matters: a 400 under /v1/auth/ is logged as a sign-in refusal before
  // the general bad-request class can claim it. A status such as 200 or 409 has an empty class and
  // reaches no log call.
  if (response.status >= 500) {
    log->error(QStringLiteral("%1 answered %2").arg(route).arg(response.status));
  } else if (response.status == 400 && route.contains(QLatin1String(" /v1/auth/"))) {
    log->refused(QStringLiteral("sign-in"), peer, route);
  } else if (const QString kind = refusalOf(response.status); !kind.isEmpty()) {
    // A missing document is an answer, not a refusal.
    if (!(response.status == 404 && route.contains(QLatin1String("/v1/documents/")))) log->refused(kind, peer, route);
  }
  co_return response;
}

// Accepts connections and hands their descriptors on: the sockets are made on the I/O threads.
class Acceptor : public QTcpServer {
 public:
  std::function<void(qintptr)> onIncoming;

 protected:
  void incomingConnection(qintptr descriptor) override { onIncoming(descriptor); }
};

}  // namespace

CloudServer::CloudServer(Options options, QObject *parent) : QObject(parent), opts(std::move(options)) {}

// A start() that threw part-way leaves some members empty, hence the null checks.
CloudServer::~CloudServer() {
  // Connections go before the parts they reach.
  if (listener) listener->close();
  // The lanes hold a raw pointer to the hub, so they stop before it is reset; the object itself
  // stays until the cloud is gone.
  if (lanes) lanes->stop();
  hub.reset();
  // Closing the cloud ends the requests still waiting on it, which then log and use the wire context:
  // it goes before them. Their answers are dropped with the lanes.
  local.reset();
  lanes.reset();
}

// Integer halving, then the bounds: 1 core gives 0, raised to 1; 6 give 3; 16 give 8, cut to 4.
int CloudServer::defaultIoThreads() { return std::clamp(QThread::idealThreadCount() / 2, 1, 4); }

void CloudServer::start() {
  if (opts.folder.isEmpty()) startFailure(QStringLiteral("No cloud folder given"));
  if (!opts.database.isEmpty() && !opts.database.startsWith(QLatin1String("postgresql://")) &&
      !opts.database.startsWith(QLatin1String("postgres://")))
    startFailure(QStringLiteral("The database must be a postgresql:// address"));
  // Either path alone turns TLS on, so a forgotten second one is refused by the next check instead
  // of falling back to plain HTTP.
  tls = !opts.certPath.isEmpty() || !opts.keyPath.isEmpty();
  if (tls && (opts.certPath.isEmpty() || opts.keyPath.isEmpty()))
    startFailure(QStringLiteral("TLS needs both a certificate and a key"));
  // Tokens and passwords would cross the network in the clear.
  if (!tls && !opts.address.isLoopback())
    startFailure(QStringLiteral("Plain HTTP is served only on a loopback address; give --cert and --key to serve %1")
                     .arg(opts.address.toString()));

  std::optional<QSslConfiguration> tlsConfig;
  if (tls) {
    const QList<QSslCertificate> chain = QSslCertificate::fromData(readPem(opts.certPath, "certificate"), QSsl::Pem);
    if (chain.isEmpty()) startFailure(QStringLiteral("No certificate in %1").arg(opts.certPath));
    const QByteArray keyPem = readPem(opts.keyPath, "key");
    // QSslKey has to be told the algorithm, so RSA is tried first and EC when that gives a null
    // key. A key that is neither stays null and stops the start.
    QSslKey key(keyPem, QSsl::Rsa, QSsl::Pem);
    if (key.isNull()) key = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
    if (key.isNull()) startFailure(QStringLiteral("No usable private key in %1").arg(opts.keyPath));
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificateChain(chain);
    config.setPrivateKey(key);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    config.setProtocol(QSsl::TlsV1_2OrLater);
    tlsConfig = config;
  }
  auto server = std::make_unique<Acceptor>();

  // Made before the cloud is opened, because the test rails' callback below captures a copy of the
  // pointer.
  log = std::make_shared<ServerLog>();
  local::LocalCloudOptions cloudOptions;
  cloudOptions.accounts = opts.accounts;
  cloudOptions.serveApi = false;
  cloudOptions.database = opts.database;
  cloudOptions.triggerLeaseMs = opts.triggerLeaseMs;
  cloudOptions.storeWriters = opts.storeWriters;
  cloudOptions.testRails.served = opts.testRails;
  // A cap of 0 or less becomes 1 kobo; the start-up line at the end prints this adjusted figure,
  // not the option.
  cloudOptions.testRails.dailyKoboPerAccount = std::max<qint64>(opts.testRailDailyKobo, 1);
  cloudOptions.testRails.log = [lg = log](const QString &line) { lg->notice(line); };
  // Callers of start() are promised a std::runtime_error, so a FirestoreError is turned into one
  // here.
  try {
    local = local::LocalCloud::openFolder(opts.folder, cloudOptions);
  } catch (const FirestoreError &e) {
    startFailure(e.message());
  }
  limiter = std::make_unique<SignInLimiter>(local->accounts(), opts.attemptsPerAccount, opts.attemptsPerAddress,
                                            opts.attemptWindowSecs);
  // This hook and the call check below keep raw pointers to the limiters. The destructor resets
  // the cloud while both limiters still exist, so neither pointer dangles during a late request.
  local->setSignInLimit([l = limiter.get()](QString account, QString address) { return l->attempt(account, address); });
  calls = std::make_unique<CallLimiter>(local->accounts(), opts.assistantCalls);
  local->router().setCallCheck([c = calls.get()](const QByteArray &method, const QString &pattern, const local::Request &r) {
    return c->check(method, pattern, r.uid);
  });
  // The context is filled by position, so a change in the order of WireContext's fields must be
  // repeated in the braces below.
  static_assert(std::is_aggregate_v<WireContext>);
  tokens = std::make_unique<TokenCheck>(local->accountsBackend());
  wire = std::make_unique<WireContext>(WireContext{local->documentBackend(), &local->accountsBackend(), limiter.get(), tokens.get()});
  registerWireRoutes(local->router(), *wire);
  registerCommitRecordRules(local->store().rules());
  // The job reaches the store by raw pointer and the log by shared pointer. An hour in which
  // nothing was removed logs nothing.
  local->timedJobs().add(QStringLiteral("old commit ids"), std::chrono::hours(1), [store = &local->store(), lg = log] {
    if (const int n = sweepCommitRecords(*store, kit::Clock::nowUtc())) lg->notice(QStringLiteral("removed %1 old commit ids").arg(n));
  });
  registerFileWireRoutes(local->router(), *tokens, local->filesBackend());

  const local::Router &router = local->router();
  // The handshake timeout is used twice: here for the live-query authentication and again in the
  // lane setup below.
  ListenLimits limits;
  limits.maxBacklog = opts.maxSocketBacklog;
  limits.authTimeoutMs = opts.handshakeTimeoutMs;
  hub = std::make_unique<ListenHub>(local->documentBackend(), local->accountsBackend(), *log, limits);
  IoLane::Setup setup;
  setup.main = this;
  // The router belongs to the cloud and is captured by reference, which is why the lanes are
  // stopped before the cloud is reset.
  setup.answer = [&router, lg = log](local::Request r) { return serveLogged(router, lg, std::move(r)); };
  setup.hub = hub.get();
  setup.log = log.get();
  setup.http.requestTimeoutMs = opts.requestTimeoutMs;
  setup.http.idleTimeoutMs = opts.idleTimeoutMs;
  setup.limits = limits;
  setup.handshakeTimeoutMs = opts.handshakeTimeoutMs;
  setup.tls = tlsConfig;

  // Thousands of apps come at once when a node starts or another node goes away: the kernel keeps
  // their connections waiting rather than turning them away.
  server->setListenBacklogSize(4096);
  if (!server->listen(opts.address, opts.port))
    startFailure(QStringLiteral("Cannot listen on %1 port %2: %3").arg(opts.address.toString()).arg(opts.port).arg(server->errorString()));
  // Built only once listening has succeeded, so a port in use throws before there are any lanes to
  // stop.
  lanes = std::make_unique<IoLanes>(opts.ioThreads > 0 ? opts.ioThreads : defaultIoThreads(), setup);
  // Must be set before control returns to the event loop, which reports new connections: Acceptor
  // calls it without checking that it is filled.
  server->onIncoming = [this](qintptr descriptor) { lanes->take(descriptor); };
  // port() reads listener, so this move comes before the calls to port() and baseUrl() below. With
  // opts.port 0 they then give the port the system chose.
  listener = std::move(server);
  local->files().setServerPort(port());
  log->started(QStringLiteral("serving %1 on %2").arg(opts.folder, baseUrl()));
  if (opts.testRails)
    log->started(QStringLiteral("test rails at %1/rails, at most %2 kobo a day per wallet")
                     .arg(baseUrl())
                     .arg(cloudOptions.testRails.dailyKoboPerAccount));
}

// 0 as long as start() has not got as far as listening.
quint16 CloudServer::port() const { return listener ? listener->serverPort() : 0; }

QString CloudServer::baseUrl() const {
  QString host = opts.address.toString();
  if (opts.address.protocol() == QAbstractSocket::IPv6Protocol) host = u'[' + host + u']';
  return QStringLiteral("%1://%2:%3").arg(tls ? QStringLiteral("https") : QStringLiteral("http"), host).arg(port());
}

int CloudServer::liveConnections() const { return hub ? hub->sessions() : 0; }

}  // namespace cloud::server
