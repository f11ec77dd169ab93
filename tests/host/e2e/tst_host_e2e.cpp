// The built program on a real X server: Xvfb without a window manager, so the window keeps exactly the
// geometry the host asks for and the work area is the whole screen.
#include "host/geometry.h"
#include "host/win32_window.h"
#include "support/test_main.h"
#include "x11_probe.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <signal.h>

namespace {

// Bounds the wait for a window and also the waits for a program to exit.
constexpr int kStartTimeoutMs = 15000;

// A copy of the program beside a data/ folder holding the test application module, as installed.
struct Installation {
  QTemporaryDir dir;
  QString program;

  // The program is taken from the folder above the test's own, the module from beside the test.
  // The data folder is made first because QFile::copy creates no folders. The whole copy goes away
  // with the QTemporaryDir.
  bool create(QString *error) {
    const QString built = QCoreApplication::applicationDirPath();
    program = dir.path() + "/Talvik";
    if (!QDir().mkpath(dir.path() + "/data") || !QFile::copy(built + "/../Talvik", program) ||
        !QFile::copy(built + "/test_app.so", dir.path() + "/data/app.so")) {
      *error = "cannot lay out the program in " + dir.path();
      return false;
    }
    return true;
  }
};

}  // namespace

// One X server and one installed copy serve every scenario; each scenario launches its own
// processes with its own home folder.
class HostEndToEndTest : public QObject {
  Q_OBJECT
  QProcess xvfb;
  QString displayName;
  // Set while the server is up; hostWindows() and the checks use it without testing for null.
  std::unique_ptr<e2e::XConnection> x;
  Installation installation;

  // Own data and runtime folders per scenario, so the instance lock and the crash log are the scenario's.
  QProcessEnvironment environment(const QTemporaryDir &home) const {
    // Starts from the real environment so the program still finds its libraries, then replaces
    // what would tie it to the user's session.
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", displayName);
    env.insert("QT_QPA_PLATFORM", "xcb");
    // These could change the scale, and with it the expected geometry, or lead the program to the
    // user's own display or session bus.
    for (const char *name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING",
                             "QT_FONT_DPI", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
      env.remove(name);
    for (const char *sub : {"data", "runtime", "config", "cloud"}) QDir().mkpath(home.path() + "/" + sub);
    // The XDG rules ask for a runtime folder that only its owner can enter.
    QFile::setPermissions(home.path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert("XDG_DATA_HOME", home.path() + "/data");
    env.insert("XDG_RUNTIME_DIR", home.path() + "/runtime");
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("TALVIK_CLOUD_DIR", home.path() + "/cloud");
    env.insert("TALVIK_SECURE_STORE", "file");
    return env;
  }

  // The program's standard error shows up in the test output; its standard output is dropped.
  // Destroying a QProcess kills a program still running, so a failed check leaves none behind.
  // Declare home before the process, so that the process ends before its folders are removed.
  std::unique_ptr<QProcess> launch(const QTemporaryDir &home) const {
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(environment(home));
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->setStandardOutputFile(QProcess::nullDevice());
    p->start(installation.program, {});
    return p;
  }

  // Keeps only mapped windows of the host's class, so hidden helper windows of the toolkit do not
  // count.
  std::vector<e2e::TopLevelWindow> hostWindows() const {
    std::vector<e2e::TopLevelWindow> out;
    for (const auto &w : x->topLevelWindows())
      if (w.className == host::HostWindowClassName && w.viewable) out.push_back(w);
    return out;
  }

  // The program's window once it is on screen (the host shows it at the app's first frame).
  std::optional<e2e::TopLevelWindow> waitForWindow(QProcess &p) const {
    QElapsedTimer timer;
    timer.start();
    // Gives up early when the program exits. Exactly one window is accepted, and qWait keeps the
    // event loop turning so that p.state() stays current.
    while (timer.elapsed() < kStartTimeoutMs && p.state() != QProcess::NotRunning) {
      const auto found = hostWindows();
      if (found.size() == 1) return found.front();
      QTest::qWait(50);
    }
    return std::nullopt;
  }

  // Tries up to 20 display numbers, skipping those with a lock file or socket. The process id
  // spreads out the starting points of parallel runs: id 1234 starts at 40 + 34, display :74.
  bool startXvfb(QString *why) {
    // A display number nobody holds; a race with another server shows as Xvfb exiting at once.
    for (int n = 40 + int(QCoreApplication::applicationPid() % 200), tries = 0; tries < 20; ++n, ++tries) {
      if (QFile::exists(QString("/tmp/.X%1-lock").arg(n)) || QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n)))
        continue;
      displayName = QString(":%1").arg(n);
      xvfb.setProcessChannelMode(QProcess::MergedChannels);
      xvfb.start("Xvfb", {displayName, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
      if (!xvfb.waitForStarted(5000)) {
        *why = "Xvfb cannot start: " + xvfb.errorString();
        return false;
      }
      QElapsedTimer timer;
      timer.start();
      // A started process does not accept connections yet, so connecting is retried until it
      // works, the server exits or ten seconds pass.
      while (timer.elapsed() < 10000 && xvfb.state() == QProcess::Running) {
        x = std::make_unique<e2e::XConnection>(displayName.toStdString());
        if (x->isOpen()) return true;
        x.reset();
        QTest::qWait(50);
      }
      // A server that runs but never answers will hardly do better on another number, so this ends
      // the search. One that exited lets the loop try the next number.
      if (xvfb.state() == QProcess::Running) {
        xvfb.kill();
        xvfb.waitForFinished(2000);
        *why = "Xvfb did not accept connections on " + displayName;
        return false;
      }
      *why = "Xvfb exited: " + QString::fromLocal8Bit(xvfb.readAll()).trimmed();
    }
    return false;
  }

 private slots:
  void initTestCase() {
    QString why;
    // A skip here skips the whole class, so a machine without a working Xvfb does not count as a
    // failure; a program that cannot be laid out does.
    if (!startXvfb(&why)) QSKIP(qPrintable(why));
    QVERIFY2(installation.create(&why), qPrintable(why));
  }

  // The connection is closed before its server goes. The state check covers a server that never
  // started, and kill() follows if the polite request gets no result in three seconds.
  void cleanupTestCase() {
    x.reset();
    if (xvfb.state() != QProcess::NotRunning) {
      xvfb.terminate();
      if (!xvfb.waitForFinished(3000)) xvfb.kill();
      xvfb.waitForFinished(2000);
    }
  }

  // Both launches share one home, and so one instance lock; that is what makes the second find the
  // first.
  void opensOnceAndClosesOnRequest() {
    QTemporaryDir home;
    auto first = launch(home);
    const auto window = waitForWindow(*first);
    QVERIFY2(window, "the window did not appear");
    QCOMPARE(window->instanceName, std::string(host::HostWindowClassName));
    QCOMPARE(window->netWmName, std::string("Talvik"));
    QCOMPARE(window->wmName, std::string("Talvik"));

    // Xvfb sets no Xft.dpi, so Qt reports 96 DPI: a scale of 1.
    const host::InitialGeometry expected =
        host::ComputeInitialGeometry({0, 0, x->screenWidth(), x->screenHeight()}, host::ScaleForDpi(96));
    QCOMPARE((QRect(window->x, window->y, window->width, window->height)),
             QRect(expected.x, expected.y, expected.width, expected.height));

    // A second launch hands over to the running window and leaves.
    auto second = launch(home);
    QVERIFY(second->waitForFinished(kStartTimeoutMs));
    // A normal exit with code 0 tells a handover from a crash, and the window count shows that no
    // second window was opened.
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(first->state(), QProcess::Running);
    QCOMPARE(hostWindows().size(), std::size_t(1));

    // Sends the close request a window manager would send for its close button, as none is running
    // here. The program must then end by itself with code 0.
    QVERIFY(x->sendDeleteWindow(window->id));
    QVERIFY(first->waitForFinished(kStartTimeoutMs));
    QCOMPARE(first->exitStatus(), QProcess::NormalExit);
    QCOMPARE(first->exitCode(), 0);
    QVERIFY(hostWindows().empty());
  }

  void fatalSignalLeavesACrashRecord() {
    QTemporaryDir home;
    auto p = launch(home);
    // Waits for the window so that the signal hits a program that is up, not one still starting.
    QVERIFY2(waitForWindow(*p), "the window did not appear");
    QVERIFY(::kill(pid_t(p->processId()), SIGSEGV) == 0);
    QVERIFY(p->waitForFinished(kStartTimeoutMs));
    // Writing the record must not swallow the signal: the process still has to die from it, which
    // Qt reports as CrashExit.
    QCOMPARE(p->exitStatus(), QProcess::CrashExit);
    // The home's data folder is the program's XDG_DATA_HOME, so this log can only come from this
    // scenario.
    QFile log(home.path() + "/data/Talvik/crash.log");
    QVERIFY2(log.open(QIODevice::ReadOnly), "no crash log");
    const QString text = QString::fromUtf8(log.readAll());
    QVERIFY2(text.contains("--- Talvik crash ") && text.contains("code 0xc0000005 at "), qPrintable(text));
  }
};

TALVIK_TEST(HostEndToEndTest)
#include "tst_host_e2e.moc"
