// Keeping the display awake through the desktop's screen saver interface, on a private session bus
// with a stand-in screen saver, and on a bus where no screen saver answers.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSet>
#include <QTest>

#include "host/plugins/video_playback/screen_saver_inhibitor.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;

namespace {

// A session bus of its own for one test.
struct PrivateBus {
  PrivateBus() {
    daemon.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
    if (!daemon.waitForStarted(10'000) || !daemon.waitForReadyRead(10'000)) return;
    address = QString::fromUtf8(daemon.readLine()).trimmed();
  }
  ~PrivateBus() {
    for (const QString &name : names) QDBusConnection::disconnectFromBus(name);
    daemon.kill();
    daemon.waitForFinished(5'000);
  }
  QDBusConnection connect(const QString &name) {
    names << name;
    return QDBusConnection::connectToBus(address, name);
  }
  QProcess daemon;
  QString address;
  QStringList names;
};

}  // namespace

// What the desktop's screen saver is asked, as it sees it.
class FakeScreenSaver : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
 public:
  QStringList calls;
  QSet<uint> held;
  uint next = 40;
 public slots:
  uint Inhibit(const QString &application, const QString &reason) {
    calls << u"Inhibit %1: %2"_s.arg(application, reason);
    held.insert(++next);
    return next;
  }
  void UnInhibit(uint cookie) {
    calls << u"UnInhibit"_s;
    held.remove(cookie);
  }
};

class ScreenSaverInhibitorTest : public QObject {
  Q_OBJECT
 private slots:
  void holdsAndLetsGoOfTheScreenSaver() {
    PrivateBus bus;
    if (bus.address.isEmpty()) QSKIP("no dbus-daemon here");
    FakeScreenSaver saver;
    QDBusConnection desktop = bus.connect(u"desktop"_s);
    QVERIFY(desktop.registerService(u"org.freedesktop.ScreenSaver"_s));
    QVERIFY(desktop.registerObject(u"/org/freedesktop/ScreenSaver"_s, &saver, QDBusConnection::ExportAllSlots));
    auto awake = host::plugins::MakeScreenSaverInhibitor(bus.connect(u"app"_s), u"Talvik"_s);

    awake->setAwake(true, u"Playing a video"_s);
    awake->setAwake(true, u"Playing a video"_s);  // held once
    QVERIFY(awake->isAwake());
    TRY_COMPARE(saver.held.size(), 1);
    QCOMPARE(saver.calls, QStringList{u"Inhibit Talvik: Playing a video"_s});
    awake->setAwake(false, {});
    TRY_VERIFY(saver.held.isEmpty());
    QVERIFY(!awake->isAwake());

    // Let go again before the desktop answered: the hold is given back once its cookie comes.
    awake->setAwake(true, u"Playing a video"_s);
    awake->setAwake(false, {});
    TRY_COMPARE(saver.calls.size(), 4);
    QVERIFY(saver.held.isEmpty());

    // Gone while held: nothing stays held.
    awake->setAwake(true, u"Playing a video"_s);
    TRY_COMPARE(saver.held.size(), 1);
    awake.reset();
    TRY_VERIFY(saver.held.isEmpty());
  }

  void withoutAScreenSaverNothingHappens() {
    PrivateBus bus;
    if (bus.address.isEmpty()) QSKIP("no dbus-daemon here");
    auto awake = host::plugins::MakeScreenSaverInhibitor(bus.connect(u"app"_s), u"Talvik"_s);
    awake->setAwake(true, u"Playing a video"_s);
    QTest::qWait(200);  // the refusal arrives and is taken quietly
    QVERIFY(awake->isAwake());
    awake->setAwake(false, {});
    QVERIFY(!awake->isAwake());
  }
};

TALVIK_TEST(ScreenSaverInhibitorTest)
#include "tst_screen_saver_inhibitor.moc"
