/*
 * Holds both ends of a line protocol between a test and a second process. The parent starts the
 * program with an environment that points into a temporary profile, writes lines to its input and
 * picks the marked lines out of its output. The child watches its input with a socket notifier,
 * runs the handler as a coroutine for each line and prints the marked answer. Closing the input is
 * the signal to end: finish() closes it, readInput() sees the end of the file and leaves the event
 * loop with code 0.
 */
#include "support/peer_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <cstdio>
#include <unistd.h>


namespace talvik::test {

namespace {
// Marks the peer's answers among whatever else the program prints.
const QString answerMark = QStringLiteral("@peer ");
}  // namespace

PeerProcess::PeerProcess(Options o) : options(std::move(o)) {}

PeerProcess::~PeerProcess() {
  if (proc.state() != QProcess::NotRunning) {
    // Done in the destructor's body, while the members still exist: the profile folder the peer
    // works in is removed only afterwards.
    proc.kill();
    proc.waitForFinished(5000);
  }
}

bool PeerProcess::start(int timeoutMs) {
  const QString root = profile.path();
  auto env = QProcessEnvironment::systemEnvironment();
  for (const char *sub : {"home", "data", "config", "cache", "state", "runtime"}) QDir().mkpath(root + "/" + sub);
  // The XDG specification wants the runtime folder open to its owner only, and Qt checks its
  // permissions.
  QFile::setPermissions(root + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  env.insert("HOME", root + "/home");
  env.insert("XDG_DATA_HOME", root + "/data");
  env.insert("XDG_CONFIG_HOME", root + "/config");
  env.insert("XDG_CACHE_HOME", root + "/cache");
  env.insert("XDG_STATE_HOME", root + "/state");
  env.insert("XDG_RUNTIME_DIR", root + "/runtime");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("TALVIK_SECURE_STORE", "file");
  env.insert("TALVIK_CLOUD_DIR", options.cloudFolder);
  // Keeps the peer from inheriting the session bus of whoever runs the tests.
  env.remove("DBUS_SESSION_BUS_ADDRESS");
  QString program = options.program;
  if (program.isEmpty()) {
    program = QCoreApplication::applicationFilePath();
    env.insert("TALVIK_TEST_CHILD", options.child);
  } else {
    // The variable may be inherited when this process is itself a test child.
    env.remove("TALVIK_TEST_CHILD");
  }
  // Inserted last, so a test can override any of the settings above.
  for (const QString &key : options.extra.keys()) env.insert(key, options.extra.value(key));
  proc.setProcessEnvironment(env);
  // Errors go straight to the test's own error output; standard output stays a pipe, because the
  // answers are read from it.
  proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  proc.start(program, options.arguments);
  return proc.waitForStarted(timeoutMs);
}

void PeerProcess::send(const QString &line) {
  proc.write(line.toUtf8() + '\n');
  proc.waitForBytesWritten(1000);
}

std::optional<QString> PeerProcess::waitForLine(const QString &prefix, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    // `pending` outlives the call, so half a line, or answers after the one returned, are kept for
    // the next call. Lines skipped on the way are dropped for good.
    pending += proc.readAllStandardOutput();
    for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
      const QString line = QString::fromUtf8(pending.left(end));
      pending.remove(0, end + 1);
      // With prefix "ok", the line "@peer ok pin" gives "ok pin": the mark is cut off, the prefix
      // stays.
      if (line.startsWith(answerMark + prefix)) return line.mid(answerMark.size());
    }
    if (proc.state() == QProcess::NotRunning || timer.elapsed() > timeoutMs) return std::nullopt;
    proc.waitForReadyRead(50);
    // Keeps this process's own timers and sockets running during the wait, which the peer may
    // depend on.
    QCoreApplication::processEvents();
  }
}

std::optional<QString> PeerProcess::ask(const QString &line, const QString &prefix, int timeoutMs) {
  send(line);
  return waitForLine(prefix, timeoutMs);
}

bool PeerProcess::finish(int timeoutMs) {
  if (proc.state() != QProcess::NotRunning) {
    proc.closeWriteChannel();
    // On a time-out the peer is left running; the destructor kills it.
    if (!proc.waitForFinished(timeoutMs)) return false;
  }
  return proc.exitStatus() == QProcess::NormalExit && proc.exitCode() == 0;
}

// ---- PeerCommands ----

PeerCommands::PeerCommands(Handler h) : handler(std::move(h)), notifier(STDIN_FILENO, QSocketNotifier::Read) {
  QObject::connect(&notifier, &QSocketNotifier::activated, [this] { readInput(); });
}

PeerCommands::~PeerCommands() = default;

int PeerCommands::exec() { return QCoreApplication::exec(); }

void PeerCommands::quit(int code) { QCoreApplication::exit(code); }

void PeerCommands::reply(const QString &line) {
  std::fprintf(stdout, "%s%s\n", answerMark.toUtf8().constData(), line.toUtf8().constData());
  // Standard output to a pipe is fully buffered, so without the flush the parent would wait for an
  // answer still held here.
  std::fflush(stdout);
}

void PeerCommands::readInput() {
  char chunk[4096];
  // Reads the descriptor directly, as the notifier knows nothing of bytes held in a stdio buffer.
  // One read may bring part of a line or several lines; `buffer` keeps the unfinished rest.
  const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
  if (n <= 0) {
    // A closed pipe stays readable, so the notifier would otherwise fire again and again.
    notifier.setEnabled(false);
    quit(0);  // the test closed the input: done
    return;
  }
  buffer.append(chunk, n);
  for (qsizetype end = buffer.indexOf('\n'); end >= 0; end = buffer.indexOf('\n')) {
    const QString line = QString::fromUtf8(buffer.left(end)).trimmed();
    buffer.remove(0, end + 1);
    if (line.isEmpty()) continue;
    // Handler and line are passed as parameters because a coroutine keeps copies of those in its
    // frame, while captures would vanish with the temporary lambda.
    kit::detach(
        [](Handler handler, QString line) -> kit::Task<void> {
          QString answer;
          try {
            auto answering = handler(line);
            answer = co_await answering;
          } catch (const std::exception &e) {
            answer = QStringLiteral("error ") + QString::fromUtf8(e.what());
          }
          reply(answer);
        }(handler, line),
        "peer.command");
  }
}

}  // namespace talvik::test
