/*
 * Runs or finds the Janus process of a cloud folder and derives the tokens, ids and signatures
 * that go with it. A request enters through endpoint(), which lets one caller search or start
 * while later ones wait on the `starting` completer. findOrStart() either wins the lock on
 * janus.lock and runs startOwned(), or follows the ports another process wrote to state.json. An
 * exit of the child comes back through childEnded(), which schedules a restart, and watchOwner()
 * notices when the owning process has gone. The keys are loaded in the constructor, so tokens and
 * signatures can be made before a server runs.
 */
#include "cloud/local/media/janus_server.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>

#include <QCoro/QCoroNetworkReply>

#include <sodium.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "kit/clock.h"

using namespace std::chrono_literals;

namespace cloud::local {

namespace janus_files {

// `bytes` must be a multiple of 4, because the generator fills whole 32-bit words: 32 bytes are 8
// words and come out as 64 hex digits.
QString randomHex(int bytes) {
  QByteArray raw(bytes, Qt::Uninitialized);
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), bytes / 4);
  return QString::fromLatin1(raw.toHex());
}

// Writes `data` to `path` readable by the user only, unless the file exists already; false then.
bool createPrivateFile(const QString &path, const QByteArray &data) {
  // The process id in the name keeps two processes that create the same file at once from writing
  // into each other's temporary file.
  const QString temp = path + QStringLiteral(".%1.tmp").arg(QCoreApplication::applicationPid());
  const QByteArray tempName = QFile::encodeName(temp);
  // Mode 0600 applies from the moment the file is created, before any byte is in it, instead of
  // being set afterwards.
  const int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // A short write counts as a failure too, and then the file never gets its final name: whoever
  // reads `path` finds whole content or no file.
  const bool written = ::write(fd, data.constData(), size_t(data.size())) == data.size();
  ::fsync(fd);
  ::close(fd);
  // link() fails when another process made the file first: both then read the one that won.
  const bool linked = written && ::link(tempName.constData(), QFile::encodeName(path).constData()) == 0;
  ::unlink(tempName.constData());
  // False means a failure or a file that was there before. The callers do not tell these apart;
  // they read `path` back and judge by what it holds.
  return linked;
}

// A missing, unreadable or malformed file gives an empty object, so callers see all of these as
// "nothing stored".
QJsonObject readJson(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(f.readAll()).object();
}

// Where the janus package keeps its plug-ins and transports.
QString moduleRoot() {
  const QStringList candidates{QStringLiteral("/usr/lib/x86_64-linux-gnu/janus"), QStringLiteral("/usr/lib/aarch64-linux-gnu/janus"),
                               QStringLiteral("/usr/lib/janus"), QStringLiteral("/usr/local/lib/janus")};
  // The plug-in itself is looked for, not just the folder, so a leftover folder without VideoRoom
  // is passed over.
  for (const QString &root : candidates)
    if (QFileInfo::exists(root + QStringLiteral("/plugins/libjanus_videoroom.so"))) return root;
  // The empty result makes startOwned() throw before any configuration is written.
  return {};
}

// Tests by listening on the port. The probe closes on return, so the answer holds for that moment
// only. Port 0 is turned away first, because listening on it would succeed on some arbitrary port.
bool portFree(quint16 port) {
  if (port == 0) return false;
  QTcpServer probe;
  return probe.listen(QHostAddress::LocalHost, port);
}

// Port 0 lets the system choose. The port is released again on return and another program may take
// it before Janus does, which is one reason startOwned() makes several attempts.
quint16 freePort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  return probe.serverPort();
}

QString quoted(const QString &s) {
  QString out = s;
  // Backslashes go first: in the other order, the backslash put before a quote would itself be
  // doubled and the quote would end the string early.
  out.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
  return QLatin1Char('"') + out + QLatin1Char('"');
}

void writeText(const QString &path, const QString &text) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    // The rights are narrowed before the text goes in, since janus.jcfg carries the administration
    // and token secrets.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(text.toUtf8());
  }
}

void linkModule(const QString &from, const QString &to) {
  // A link that already points to the module stays. Anything else at that path has to go first,
  // because QFile::link does not replace an existing file.
  if (QFileInfo(to).symLinkTarget() == from) return;
  QFile::remove(to);
  QFile::link(from, to);
}

}  // namespace janus_files

MediaServerSecrets MediaServerSecrets::loadOrCreate(const QString &mediaFolder) {
  const QString path = mediaFolder + QStringLiteral("/secrets.json");
  QJsonObject stored = janus_files::readJson(path);
  // Also empty when the file exists but is malformed. createPrivateFile() then leaves it alone,
  // the second read is empty again and the check below throws, so stored secrets are never
  // silently replaced by new ones.
  if (stored.isEmpty()) {
    const QJsonObject fresh{{QStringLiteral("adminSecret"), janus_files::randomHex(32)},
                            {QStringLiteral("tokenSecret"), janus_files::randomHex(32)},
                            {QStringLiteral("roomAdminKey"), janus_files::randomHex(32)},
                            {QStringLiteral("roomSecretKey"), janus_files::randomHex(32)}};
    janus_files::createPrivateFile(path, QJsonDocument(fresh).toJson(QJsonDocument::Compact));
    // Read back instead of using `fresh`: when two processes get here together only one file wins,
    // and both must work with its values.
    stored = janus_files::readJson(path);
  }
  MediaServerSecrets s;
  s.adminSecret = stored.value(QStringLiteral("adminSecret")).toString();
  s.tokenSecret = stored.value(QStringLiteral("tokenSecret")).toString();
  s.roomAdminKey = stored.value(QStringLiteral("roomAdminKey")).toString();
  s.roomSecretKey = stored.value(QStringLiteral("roomSecretKey")).toString();
  // An HMAC with an empty key still computes, so a missing value has to stop the start here
  // instead of turning up later as tokens that do not match.
  if (s.tokenSecret.isEmpty() || s.roomAdminKey.isEmpty() || s.roomSecretKey.isEmpty() || s.adminSecret.isEmpty())
    throw std::runtime_error("The media server's secrets cannot be read");
  return s;
}

JanusServer::JanusServer(const QString &cloudFolder, QObject *parent)
    : QObject(parent), folder(cloudFolder + QStringLiteral("/media")) {
  QDir().mkpath(folder);
  // Closes the folder to other users, which also covers janus.log, whose own mode is not set in
  // this code.
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  keys = MediaServerSecrets::loadOrCreate(folder);
  // Has to come before the key functions below. It returns 1 when the library was initialised
  // earlier, hence the test for a negative value only.
  if (sodium_init() < 0) throw std::runtime_error("The media server's keys cannot be made");
  // The identity key: one per folder, so that every process signs claims the same apps accept.
  const QString keyPath = folder + QStringLiteral("/identity.key");
  QFile existing(keyPath);
  // The file holds only the seed, as hex: 32 bytes become 64 digits. It is made under the same
  // rule as the secrets, where the first process wins and everyone reads the result.
  if (!existing.exists()) {
    QByteArray seed(crypto_sign_SEEDBYTES, Qt::Uninitialized);
    randombytes_buf(seed.data(), size_t(seed.size()));
    janus_files::createPrivateFile(keyPath, seed.toHex());
  }
  QByteArray seed;
  if (existing.open(QIODevice::ReadOnly)) seed = QByteArray::fromHex(existing.readAll().trimmed());
  // Decoding skips characters that are not hex, so the length is what reveals a missing or damaged
  // file. Such a file is not replaced: a new key would no longer match the public key handed out
  // before.
  if (seed.size() != crypto_sign_SEEDBYTES) throw std::runtime_error("The media server's identity key cannot be read");
  signingKey.resize(crypto_sign_SECRETKEYBYTES);
  publicKey.resize(crypto_sign_PUBLICKEYBYTES);
  // Both halves follow from the seed, so the public key needs no file of its own.
  crypto_sign_seed_keypair(reinterpret_cast<unsigned char *>(publicKey.data()), reinterpret_cast<unsigned char *>(signingKey.data()),
                           reinterpret_cast<const unsigned char *>(seed.constData()));
  network = new QNetworkAccessManager(this);
  connect(&ownerWatch, &kit::Timer::timeout, this, [this] { watchOwner(); });
}

JanusServer::~JanusServer() {
  // The order matters. Disconnecting keeps the exit of the killed child from reaching
  // childEnded(), and the lock is let go last, after waiting up to two seconds for the child, so
  // that the next owner does not start while the old server may still hold the ports.
  stopping = true;
  ownerWatch.stop();
  if (child) {
    child->disconnect(this);
    child->kill();
    child->waitForFinished(2000);
    child.reset();
  }
  if (lockFd >= 0) ::close(lockFd);
}

QString JanusServer::programPath() {
  const QString found = QStandardPaths::findExecutable(QStringLiteral("janus"));
  if (!found.isEmpty()) return found;
  return QFileInfo::exists(QStringLiteral("/usr/bin/janus")) ? QStringLiteral("/usr/bin/janus") : QString();
}

// A library beside the program goes before the path set at build time. An empty result is no
// error: launch() then starts Janus without the preload.
QString JanusServer::loopbackPreloadPath() {
  const QString name = QStringLiteral("libtalvik_loopback_ifaddrs.so");
  const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
  if (QFileInfo::exists(beside)) return beside;
#ifdef TALVIK_LOOPBACK_PRELOAD
  if (QFileInfo::exists(QStringLiteral(TALVIK_LOOPBACK_PRELOAD))) return QStringLiteral(TALVIK_LOOPBACK_PRELOAD);
#endif
  return {};
}

qint64 JanusServer::processId() const { return child ? child->processId() : 0; }

// Never waits, and does nothing when the lock is already held. The lock belongs to the open
// descriptor, so it ends with the destructor or with the process, however that dies. O_CLOEXEC is
// essential: a copy inherited by Janus could keep the folder locked after its owner has gone.
bool JanusServer::tryLock() {
  if (lockFd >= 0) return true;
  const QByteArray path = QFile::encodeName(folder + QStringLiteral("/janus.lock"));
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  lockFd = fd;
  return true;
}

std::optional<MediaServerEndpoint> JanusServer::readState() const {
  const QJsonObject s = janus_files::readJson(folder + QStringLiteral("/state.json"));
  MediaServerEndpoint e;
  e.clientPort = quint16(s.value(QStringLiteral("clientPort")).toInt());
  e.apiPort = quint16(s.value(QStringLiteral("apiPort")).toInt());
  // Missing fields read as 0. Ports that are present are still only a hint, as their server may be
  // dead: callers ask answers() or check that the ports are free.
  if (e.clientPort == 0 || e.apiPort == 0) return std::nullopt;
  return e;
}

void JanusServer::writeState(const MediaServerEndpoint &e) const {
  const QJsonObject s{{QStringLiteral("clientPort"), e.clientPort}, {QStringLiteral("apiPort"), e.apiPort},
                      {QStringLiteral("owner"), QCoreApplication::applicationPid()}};
  const QString path = folder + QStringLiteral("/state.json");
  // Renaming swaps the file in one step, so a process polling it sees the old state or the new
  // one, never half of it. Only the lock's holder writes it, so one temporary name is enough.
  const QString temp = path + QStringLiteral(".tmp");
  janus_files::writeText(temp, QString::fromUtf8(QJsonDocument(s).toJson(QJsonDocument::Compact)));
  ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData());
}

void JanusServer::writeConfig(const MediaServerEndpoint &e) const {
  using janus_files::quoted;
  const QString root = janus_files::moduleRoot();
  QDir().mkpath(folder + QStringLiteral("/plugins"));
  QDir().mkpath(folder + QStringLiteral("/transports"));
  // Stays empty. The configuration names it as the folder for event handlers and loggers, so Janus
  // finds none to load.
  QDir().mkpath(folder + QStringLiteral("/none"));
  // The server loads what lies in these folders, so linking single modules keeps other installed
  // plug-ins and transports out.
  janus_files::linkModule(root + QStringLiteral("/plugins/libjanus_videoroom.so"), folder + QStringLiteral("/plugins/libjanus_videoroom.so"));
  janus_files::linkModule(root + QStringLiteral("/transports/libjanus_websockets.so"),
                          folder + QStringLiteral("/transports/libjanus_websockets.so"));
  janus_files::linkModule(root + QStringLiteral("/transports/libjanus_http.so"), folder + QStringLiteral("/transports/libjanus_http.so"));

  // Only loopback: the apps of this machine are the only peers.
  janus_files::writeText(folder + QStringLiteral("/janus.jcfg"), QStringLiteral(R"(general: {
  configs_folder = %1
  plugins_folder = %2
  transports_folder = %3
  events_folder = %4
  loggers_folder = %4
  debug_level = 3
  debug_timestamps = true
  admin_secret = %5
  token_auth = true
  token_auth_secret = %6
  session_timeout = 60
  reclaim_session_timeout = 10
  server_name = "talvik-media"
}
certificates: {
}
media: {
  rtp_port_range = "20000-60000"
}
nat: {
  ice_enforce_list = "lo"
  ignore_mdns = true
}
plugins: {
}
transports: {
}
events: {
  broadcast = false
}
loggers: {
}
)")
                                                               .arg(quoted(folder), quoted(folder + QStringLiteral("/plugins")),
                                                                    quoted(folder + QStringLiteral("/transports")),
                                                                    quoted(folder + QStringLiteral("/none")), quoted(keys.adminSecret),
                                                                    quoted(keys.tokenSecret)));
  janus_files::writeText(folder + QStringLiteral("/janus.transport.websockets.jcfg"), QStringLiteral(R"(general: {
  json = "plain"
  ws = true
  ws_port = %1
  ws_ip = "127.0.0.1"
  ws_acl = "127."
  wss = false
}
admin: {
  admin_ws = false
  admin_wss = false
}
)")
                                                                                       .arg(e.clientPort));
  // The port and base_path must agree with MediaServerEndpoint::apiUrl(), which the requests of
  // answers() and post() are built on.
  janus_files::writeText(folder + QStringLiteral("/janus.transport.http.jcfg"), QStringLiteral(R"(general: {
  json = "plain"
  base_path = "/janus"
  http = true
  port = %1
  ip = "127.0.0.1"
  acl = "127."
  https = false
}
admin: {
  admin_http = false
  admin_https = false
}
)")
                                                                                 .arg(e.apiPort));
  // string_ids is needed because publisherId() returns text and not a number. With admin_key set,
  // a room can be created only by a request that carries the same key.
  janus_files::writeText(folder + QStringLiteral("/janus.plugin.videoroom.jcfg"), QStringLiteral(R"(general: {
  admin_key = %1
  string_ids = true
}
)")
                                                                                   .arg(quoted(keys.roomAdminKey)));
}

kit::Task<bool> JanusServer::answers(MediaServerEndpoint e) {
  QNetworkRequest request(QUrl(e.apiUrl() + QStringLiteral("/info")));
  // Kept short because the callers poll: a port that accepts but stays silent costs one round 1.5
  // seconds.
  request.setTransferTimeout(1500);
  QNetworkReply *reply = network->get(request);
  // Deleted through the event loop, since the coroutine may resume from inside one of the reply's
  // own signals.
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owned(reply, [](QNetworkReply *r) { r->deleteLater(); });
  auto finishing = qCoro(reply).waitForFinished();
  co_await finishing;
  if (reply->error() != QNetworkReply::NoError) co_return false;
  const QJsonObject info = QJsonDocument::fromJson(reply->readAll()).object();
  // Another program may have taken the port and answer HTTP there, so only Janus's own kind of
  // reply counts.
  co_return info.value(QStringLiteral("janus")).toString() == QLatin1String("server_info");
}

void JanusServer::launch(const MediaServerEndpoint &e) {
  child = std::make_unique<QProcess>();
  child->setProgram(programPath());
  child->setArguments({QStringLiteral("-C"), folder + QStringLiteral("/janus.jcfg"), QStringLiteral("-F"), folder});
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  const QString preload = loopbackPreloadPath();
  if (!preload.isEmpty()) env.insert(QStringLiteral("LD_PRELOAD"), preload);
  child->setProcessEnvironment(env);
  child->setProcessChannelMode(QProcess::MergedChannels);
  child->setStandardOutputFile(folder + QStringLiteral("/janus.log"));
  child->setStandardInputFile(QProcess::nullDevice());
  // The server must not outlive the process that owns it.
  child->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
  connect(child.get(), &QProcess::finished, this, [this] { childEnded(); });
  // QProcess sends no finished() for a program that never started, so that case needs its own way
  // in. A crash does send finished() and is filtered out here, or it would be handled twice.
  connect(child.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) childEnded();
  });
  lastStartMs = QDateTime::currentMSecsSinceEpoch();
  // Set before the server answers. endpoint() does not hand it out while `starting` is set, and
  // childEnded() takes the ports for a restart from it.
  running = e;
  child->start();
}

kit::Task<MediaServerEndpoint> JanusServer::startOwned() {
  if (programPath().isEmpty() || janus_files::moduleRoot().isEmpty())
    throw std::runtime_error("The media server is not installed on this machine");
  // The ports of the server before: apps that hold its address keep reaching it.
  MediaServerEndpoint e;
  if (const auto before = readState()) {
    // Both or neither: if one of the old ports is taken, `e` stays at 0 and both are chosen
    // afresh.
    if (janus_files::portFree(before->clientPort) && janus_files::portFree(before->apiPort)) e = *before;
  }
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (e.clientPort == 0) e.clientPort = janus_files::freePort();
    if (e.apiPort == 0 || e.apiPort == e.clientPort) e.apiPort = janus_files::freePort();
    writeConfig(e);
    launch(e);
    // The child may be replaced or deleted during the waits below; this pointer then turns null
    // and the loop ends instead of touching a dead object.
    QPointer<QProcess> proc = child.get();
    // With pauses of 50 ms, 200 rounds give the server at least ten seconds. A process that exits,
    // for instance because a port was taken, ends the loop at once.
    for (int i = 0; i < 200 && proc && proc->state() != QProcess::NotRunning; ++i) {
      auto ok = answers(e);
      if (co_await ok) {
        writeState(e);
        // `starting` is still set here, so a callback that asks for endpoint() is queued behind
        // this start and gets its result.
        if (onStarted) onStarted();
        Q_EMIT started();
        co_return e;
      }
      auto pause = kit::delay(50ms);
      co_await pause;
    }
    // It did not come up on those ports: stop it and try others.
    if (child && child.get() == proc) {
      // Without this, the kill would be reported to childEnded() as if the server had died by
      // itself.
      child->disconnect(this);
      child->kill();
      child->waitForFinished(1000);
      child.reset();
    }
    running.reset();
    // Zero ports make the next attempt draw new ones, so the ports of the earlier server are tried
    // once only.
    e = {};
  }
  throw std::runtime_error("The media server did not start");
}

kit::Task<MediaServerEndpoint> JanusServer::findOrStart() {
  // At least 15 seconds in all. That covers an owner that holds the lock but has not written its
  // state yet, and, since the lock is tried in every round, one that dies meanwhile.
  for (int i = 0; i < 150; ++i) {
    if (tryLock()) {
      ownerWatch.stop();
      auto starting = startOwned();
      co_return co_await starting;
    }
    if (const auto state = readState()) {
      auto ok = answers(*state);
      if (co_await ok) {
        running = state;
        // From here on this process depends on a server it does not run, so it has to watch for
        // the owner's end.
        if (!ownerWatch.isActive()) ownerWatch.start(1s, true);
        co_return *state;
      }
    }
    auto pause = kit::delay(100ms);
    co_await pause;
  }
  throw std::runtime_error("The media server is not available");
}

kit::Task<MediaServerEndpoint> JanusServer::endpoint() {
  if (running) {
    // The owner sees its child's state directly and needs no request. A process without the lock
    // has no child to look at, so it asks the server each time.
    if (isOwner() && child && child->state() == QProcess::Running && !starting) co_return *running;
    if (!isOwner()) {
      auto ok = answers(*running);
      if (co_await ok) co_return *running;
      running.reset();
    }
  }
  // Looked at only after the wait above, during which another caller may have begun a search;
  // starting a second one would replace its completer.
  if (starting) {
    auto waiting = starting->future();
    co_return co_await waiting;
  }
  auto gate = std::make_shared<kit::Completer<MediaServerEndpoint>>(kit::ResumeFrom::eventLoop);
  starting = gate;
  try {
    auto finding = findOrStart();
    const MediaServerEndpoint e = co_await finding;
    // Removed before it completes, so that callers from now on use `running`. The comparison
    // leaves a newer completer alone.
    if (starting == gate) starting.reset();
    gate->complete(e);
    co_return e;
  } catch (...) {
    if (starting == gate) starting.reset();
    // Those waiting get the same error. Nothing is remembered of it, so the next call tries again.
    gate->completeError(std::current_exception());
    throw;
  }
}

void JanusServer::childEnded() {
  if (stopping || !child) return;
  // Copied before the reset, because the restart needs the ports.
  const MediaServerEndpoint e = running.value_or(MediaServerEndpoint{});
  running.reset();
  if (starting) return;  // a start in progress handles its own failure
  const qint64 lived = QDateTime::currentMSecsSinceEpoch() - lastStartMs;
  // Counts deaths within five seconds of the launch. The first five in a row are each followed by
  // a restart, the sixth makes the count 6 and stops that; one longer life sets it back to 0.
  quickDeaths = lived < 5000 ? quickDeaths + 1 : 0;
  if (quickDeaths > 5) return;  // it keeps dying: the next request tries again
  // This runs inside a signal of the process object, which therefore must not be deleted on the
  // spot.
  child.release()->deleteLater();
  // Restarted on the same ports, so that the apps' reconnects find it. The restart counts as started from
  // now on: a request meanwhile waits for it instead of launching a second server over the first.
  auto gate = std::make_shared<kit::Completer<MediaServerEndpoint>>(kit::ResumeFrom::eventLoop);
  starting = gate;
  writeState(e);
  // The lambda captures nothing and takes its values as parameters: those live in the coroutine,
  // while captures would vanish with the lambda when this method returns.
  auto restart = [](JanusServer *self, std::shared_ptr<kit::Completer<MediaServerEndpoint>> g) -> kit::Task<void> {
    QPointer<JanusServer> alive(self);
    try {
      auto settle = kit::delay(200ms);
      co_await settle;
      // The object may have been destroyed during the pause, so `alive` is tested before `self` is
      // used.
      if (!alive || self->stopping) throw std::runtime_error("The media server is stopping");
      auto s = self->startOwned();
      const MediaServerEndpoint out = co_await s;
      if (alive && self->starting == g) self->starting.reset();
      g->complete(out);
    } catch (...) {
      if (alive && self->starting == g) self->starting.reset();
      g->completeError(std::current_exception());
    }
  };
  kit::detach(restart(this, gate), QStringLiteral("JanusServer.restart"));
}

void JanusServer::watchOwner() {
  if (isOwner() || starting || stopping) return;
  // Getting the lock is the proof that the owner has gone; while it lives, this fails and the
  // watch goes on.
  if (!tryLock()) return;
  // The process that ran the server has gone, and its server with it: this one takes over.
  ownerWatch.stop();
  running.reset();
  // With the lock in hand, findOrStart() goes straight to startOwned(), which picks up the old
  // ports from state.json.
  auto taking = endpoint();
  kit::detach(std::move(taking), QStringLiteral("JanusServer.takeOver"));
}

// The text is the expiry time, the realm and the plug-in, followed by a colon and the signature.
// At second 1700000000 with 120 seconds it begins "1700000120,janus,janus.plugin.videoroom:".
// Janus checks it with token_auth_secret, so both must come from the same secrets.
QString JanusServer::coreToken(qint64 seconds) const {
  const QString data = QString::number(QDateTime::currentSecsSinceEpoch() + seconds) + QStringLiteral(",janus,janus.plugin.videoroom");
  const QByteArray sig = QMessageAuthenticationCode::hash(data.toUtf8(), keys.tokenSecret.toUtf8(), QCryptographicHash::Sha1);
  return data + QLatin1Char(':') + QString::fromLatin1(sig.toBase64());
}

QString JanusServer::roomToken(const QString &room, const QString &identity) const {
  // Derived, so that every process of the folder, and a restarted server's recreated room, agree on it.
  return QString::fromLatin1(QMessageAuthenticationCode::hash(QByteArrayLiteral("room-access:") + room.toUtf8() + '\n' + identity.toUtf8(),
                                                              keys.roomSecretKey.toUtf8(), QCryptographicHash::Sha256)
                                 .toHex());
}

// The prefix differs from the one in roomToken(), so the id, which others in the room get to see,
// reveals nothing of the token that lets its owner in. 24 hex digits keep 96 bits of the hash;
// with the "p" the id has 25 characters.
QString JanusServer::publisherId(const QString &room, const QString &identity) const {
  const QByteArray mac = QMessageAuthenticationCode::hash(QByteArrayLiteral("publisher:") + room.toUtf8() + '\n' + identity.toUtf8(),
                                                          keys.roomSecretKey.toUtf8(), QCryptographicHash::Sha256);
  return QStringLiteral("p") + QString::fromLatin1(mac.toHex().left(24));
}

// A detached signature: the 64 bytes do not contain the text, so whoever checks it needs exactly
// the same bytes of `text`.
QString JanusServer::sign(const QByteArray &text) const {
  QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
  crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr, reinterpret_cast<const unsigned char *>(text.constData()),
                       quint64(text.size()), reinterpret_cast<const unsigned char *>(signingKey.constData()));
  return QString::fromLatin1(signature.toBase64());
}

QString JanusServer::verifyKey() const { return QString::fromLatin1(publicKey.toBase64()); }

QString JanusServer::roomSecret(const QString &room) const {
  return QString::fromLatin1(
      QMessageAuthenticationCode::hash(room.toUtf8(), keys.roomSecretKey.toUtf8(), QCryptographicHash::Sha256).toHex());
}

kit::Task<QJsonObject> JanusServer::post(QString path, QJsonObject body) {
  auto finding = endpoint();
  const MediaServerEndpoint e = co_await finding;
  // Values the caller set are kept. The added token lasts 120 seconds, well beyond the 8 seconds
  // this request may take.
  if (!body.contains(QStringLiteral("transaction"))) body.insert(QStringLiteral("transaction"), janus_files::randomHex(8));
  if (!body.contains(QStringLiteral("token"))) body.insert(QStringLiteral("token"), coreToken(120));
  QNetworkRequest request(QUrl(e.apiUrl() + path));
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  request.setTransferTimeout(8000);
  QNetworkReply *reply = network->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owned(reply, [](QNetworkReply *r) { r->deleteLater(); });
  auto finishing = qCoro(reply).waitForFinished();
  co_await finishing;
  // An HTTP error status is still an answer and its body is passed on; only a failure without any
  // status means that nobody replied.
  if (reply->error() != QNetworkReply::NoError && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 0)
    throw std::runtime_error(("The media server does not answer: " + reply->errorString()).toStdString());
  // A body that is not JSON becomes an empty object, which lacks the "success" callers look for
  // and so counts as a refusal.
  const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
  co_return answer;
}

}  // namespace cloud::local
