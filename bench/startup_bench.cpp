// Cold start of the real program under Xvfb with a fresh profile each run: the time from starting the
// process to the first painted frame of the first screen, as the app reports it.
//   startup_bench [runs]      prints first_frame_ms: <median>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Tries up to 20 display numbers, starting between 300 and 499 by process id, so that benches run
// side by side seldom begin at the same one: id 12345 gives 300 + 145 = 445. On success display
// names the running server's screen.
bool startXvfb(QProcess &xvfb, QString &display) {
  for (int n = 300 + int(QCoreApplication::applicationPid() % 200), tries = 0; tries < 20; ++n, ++tries) {
    // A lock file or a socket marks the number as taken; skipping it still uses up one of the 20
    // tries.
    if (QFile::exists(QString("/tmp/.X%1-lock").arg(n)) || QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n))) continue;
    display = QString(":%1").arg(n);
    xvfb.start("Xvfb", {display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
    if (!xvfb.waitForStarted(5000)) return false;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000 && xvfb.state() == QProcess::Running) {
      // The socket appears once the server takes connections, so it is the sign of readiness. If
      // Xvfb exits before that, the wait ends early and the next number is tried.
      if (QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n))) {
        QThread::msleep(200);
        return true;
      }
      QThread::msleep(20);
    }
  }
  return false;
}

// One cold start; -1 when no frame came within 20 s.
qint64 oneRun(const QString &program, const QString &display) {
  // Removed with all its contents when the function returns, so no run sees settings or data from
  // the one before.
  QTemporaryDir home;
  for (const char *sub : {"data", "runtime", "config", "cloud", "cache"}) QDir().mkpath(home.path() + "/" + sub);
  // The XDG runtime directory has to be accessible to its owner alone.
  QFile::setPermissions(home.path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString marker = home.path() + "/first-frame";
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", display);
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("HOME", home.path());
  env.insert("XDG_DATA_HOME", home.path() + "/data");
  env.insert("XDG_RUNTIME_DIR", home.path() + "/runtime");
  env.insert("XDG_CONFIG_HOME", home.path() + "/config");
  env.insert("XDG_CACHE_HOME", home.path() + "/cache");
  env.insert("TALVIK_CLOUD_DIR", home.path() + "/cloud");
  env.insert("TALVIK_SECURE_STORE", "file");
  env.insert("TALVIK_FIRST_FRAME_FILE", marker);
  // Keeps the caller's session bus address from reaching the app, as the rest of the environment
  // is inherited.
  env.remove("DBUS_SESSION_BUS_ADDRESS");
  QProcess app;
  app.setProcessEnvironment(env);
  app.setProcessChannelMode(QProcess::ForwardedChannels);
  // Wall-clock time, since it is compared with a time written by another process; the elapsed
  // timer below only limits the wait.
  const qint64 started = QDateTime::currentMSecsSinceEpoch();
  app.start(program, {});
  qint64 result = -1;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 20000 && app.state() != QProcess::NotRunning) {
    QFile f(marker);
    if (f.open(QIODevice::ReadOnly)) {
      const QByteArray line = f.readLine().trimmed();
      // The file can exist before its line is written, so an empty read means polling again. The
      // line holds milliseconds since the epoch: started at 1000 and marked 1450 gives 450.
      if (!line.isEmpty()) {
        result = line.toLongLong() - started;
        break;
      }
    }
    // The polling interval does not add to the result, which comes from the time in the file and
    // not from when it was noticed.
    QThread::msleep(5);
  }
  app.terminate();
  if (!app.waitForFinished(5000)) app.kill();
  app.waitForFinished(2000);
  return result;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication qapp(argc, argv);
  // Seven runs without an argument; text that is not a number reads as 0 and is raised to 1.
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
  const QString program = QDir(QCoreApplication::applicationDirPath()).filePath("../Talvik");
  QProcess xvfb;
  QString display;
  if (!startXvfb(xvfb, display)) {
    std::fprintf(stderr, "startup_bench: Xvfb cannot start\n");
    return 2;
  }
  oneRun(program, display);  // warms the file cache, as a second start of the day would
  std::vector<qint64> times;
  for (int i = 0; i < runs; ++i) {
    const qint64 ms = oneRun(program, display);
    if (ms < 0) {
      std::fprintf(stderr, "startup_bench: no first frame in run %d\n", i + 1);
      // A failed run is left out of the figures and not repeated, so the median may rest on fewer
      // runs than asked for.
      continue;
    }
    times.push_back(ms);
  }
  xvfb.terminate();
  xvfb.waitForFinished(3000);
  if (times.empty()) return 1;
  std::sort(times.begin(), times.end());
  // With an even count this is the upper of the two middle values: of 6 runs, the fourth smallest.
  std::printf("first_frame_ms: %lld\n", static_cast<long long>(times[times.size() / 2]));
  std::printf("first_frame_min_ms: %lld\n", static_cast<long long>(times.front()));
  return 0;
}
