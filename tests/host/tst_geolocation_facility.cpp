// The real position source of the host's plug-in. This machine has no location service: asking for the
// position ends in the app's own sentence for that, never in a hang or a raw error. On a private bus of
// our own, in a process of its own: a bus without the location service refuses at once, and a service
// that never finds a position times out without taking the app down.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstdio>

#include "app/common/app_cloud.h"
#include "app/rides/location_share_service.h"
#include "engine/plugin_registrar.h"
#include "host/plugins/plugins.h"
#include "kit/geolocation.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;

namespace geolocation_facility_tests {

// The desktop location service's two objects as its clients see them, answering at once and never
// finding a position: the client starts and its location stays "/".
class FakeLocationManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.GeoClue2.Manager")
  Q_PROPERTY(uint AvailableAccuracyLevel READ accuracyLevel)
 public:
  uint accuracyLevel() const { return 8; }
 public slots:
  QDBusObjectPath GetClient() { return QDBusObjectPath(u"/org/freedesktop/GeoClue2/Client/1"_s); }
};

class FakeLocationClient : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.GeoClue2.Client")
  Q_PROPERTY(QDBusObjectPath Location READ location)
  Q_PROPERTY(QString DesktopId READ desktopId WRITE setDesktopId)
  Q_PROPERTY(uint DistanceThreshold READ threshold WRITE setThreshold)
  Q_PROPERTY(uint TimeThreshold READ threshold WRITE setThreshold)
  Q_PROPERTY(uint RequestedAccuracyLevel READ threshold WRITE setThreshold)
  Q_PROPERTY(bool Active READ active)
 public:
  QDBusObjectPath location() const { return QDBusObjectPath(u"/"_s); }
  QString desktopId() const { return id; }
  void setDesktopId(const QString &value) { id = value; }
  uint threshold() const { return 0; }
  void setThreshold(uint) {}
  bool active() const { return started; }
 public slots:
  void Start() { started = true; }
  void Stop() { started = false; }
 signals:
  void LocationUpdated(const QDBusObjectPath &oldLocation, const QDBusObjectPath &newLocation);

 private:
  QString id;
  bool started = false;
};

// The service, on the system bus the environment names, until the parent ends it.
int fakeLocationServiceMain() {
  QDBusConnection bus = QDBusConnection::systemBus();
  FakeLocationManager manager;
  FakeLocationClient client;
  const auto exported = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties | QDBusConnection::ExportAllSignals;
  if (!bus.registerObject(u"/org/freedesktop/GeoClue2/Manager"_s, &manager, exported) ||
      !bus.registerObject(u"/org/freedesktop/GeoClue2/Client/1"_s, &client, exported) ||
      !bus.registerService(u"org.freedesktop.GeoClue2"_s))
    return 3;
  std::printf("ready\n");
  std::fflush(stdout);
  QTimer::singleShot(60000, qApp, [] { QCoreApplication::exit(0); });
  return QCoreApplication::exec();
}

// Asks for the position as the app does and prints what came back: through the location sharing
// service ("service"), or from the facility with a time limit in milliseconds. Then the event loop runs
// on a while, as the app's does, so that a source left with a running timer shows here.
int askPositionMain() {
  engine::FacilityRegistry registry;
  engine::PluginRegistrar registrar(u"position"_s, nullptr, &registry, nullptr);
  host::plugins::RegisterGeolocation(registrar);
  AppCloud::usePlatform(&registry.platform());
  const QString how = qEnvironmentVariable("TALVIK_POSITION_ASK");
  QElapsedTimer took;
  took.start();
  QString answer;
  if (how == u"service"_s) {
    LocationShareService service;
    try {
      kit::test::await(service.currentPosition(), 40000);
      answer = u"a position"_s;
    } catch (const LocationShareException &e) {
      answer = e.message();
    }
  } else {
    try {
      kit::test::await(registry.platform().geolocation->currentPosition(true, std::chrono::milliseconds(how.toInt())), 40000);
      answer = u"a position"_s;
    } catch (const kit::GeolocationError &e) {
      answer = e.code();
    }
  }
  std::printf("%s\n%lld\n", qPrintable(answer), qint64(took.elapsed()));
  std::fflush(stdout);
  QTest::qWait(1500);
  AppCloud::usePlatform(nullptr);
  return 0;
}

}  // namespace geolocation_facility_tests

TALVIK_TEST_CHILD(fakeLocationService, geolocation_facility_tests::fakeLocationServiceMain)
TALVIK_TEST_CHILD(askPosition, geolocation_facility_tests::askPositionMain)

class GeolocationFacilityTest : public QObject {
  Q_OBJECT

  QProcess bus;
  QString busAddress;

  QProcessEnvironment onPrivateBus(const QString &child) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, busAddress);
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, busAddress);
    env.insert(u"TALVIK_TEST_CHILD"_s, child);
    env.remove(u"TALVIK_NMEA_REPLAY"_s);
    // Under Qt Test, Qt Positioning loads only the plug-ins marked testable: the child runs as the app.
    env.remove(u"QT_QTESTLIB_RUNNING"_s);
    return env;
  }

  struct Asked {
    QString answer;
    qint64 ms = 0;
    QString log;  // its standard error, for a failure's message
  };
  // The asking process's answer and how long it took; fails the test when it did not end by itself.
  Asked ask(const QString &how) {
    QProcess child;
    QProcessEnvironment env = onPrivateBus(u"askPosition"_s);
    env.insert(u"TALVIK_POSITION_ASK"_s, how);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(60000)) child.kill();
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(child.readAllStandardError());
    [&] {
      QVERIFY2(child.exitStatus() == QProcess::NormalExit, qPrintable(u"the asking process crashed: "_s + err.right(2000)));
      QVERIFY2(child.exitCode() == 0, qPrintable(err.right(2000)));
    }();
    const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    return {lines.value(0), lines.value(1).toLongLong(), err.right(2000)};
  }

 private slots:
  void initTestCase() {
    const QString daemon = QStandardPaths::findExecutable(u"dbus-daemon"_s);
    if (daemon.isEmpty()) QSKIP("no dbus-daemon here (scripts/setup installs it)");
    bus.start(daemon, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
    QVERIFY(bus.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return bus.canReadLine(); }, 10000));
    busAddress = QString::fromLocal8Bit(bus.readLine()).trimmed();
    QVERIFY(!busAddress.isEmpty());
  }

  void cleanupTestCase() {
    if (bus.state() == QProcess::NotRunning) return;
    bus.terminate();
    bus.waitForFinished(5000);
  }

  // A bus the location service is not on: the app's sentence for a device without location, at once.
  void aBusWithoutTheLocationServiceRefusesAtOnce() {
    const auto [answer, ms, log] = ask(u"service"_s);
    QVERIFY2(answer == u"Talvik could not find your location on this device."_s, qPrintable(answer + u"\n"_s + log));
    QVERIFY2(ms < 5000, qPrintable(QString::number(ms)));
  }

  // A location service that is there but never finds a position: the source's own request timer ends
  // the wait, and the process lives on past it.
  void aServiceThatFindsNothingTimesOut() {
    QProcess service;
    service.setProcessEnvironment(onPrivateBus(u"fakeLocationService"_s));
    service.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(service.waitForStarted());
    const auto stop = qScopeGuard([&] {
      service.kill();
      service.waitForFinished(5000);
    });
    QVERIFY(QTest::qWaitFor([&] { return service.canReadLine(); }, 15000));
    QCOMPARE(QString::fromLocal8Bit(service.readLine()).trimmed(), u"ready"_s);
    const auto [answer, ms, log] = ask(u"1500"_s);
    QVERIFY2(answer == u"timeout"_s, qPrintable(answer + u"\n"_s + log));
    QVERIFY2(ms >= 1400 && ms < 10000, qPrintable(QString::number(ms)));
  }

  void aDesktopWithoutALocationServiceSaysSo() {
    engine::FacilityRegistry registry;
    engine::PluginRegistrar registrar(u"position"_s, nullptr, &registry, nullptr);
    host::plugins::RegisterGeolocation(registrar);
    QVERIFY(registry.platform().geolocation);
    AppCloud::usePlatform(&registry.platform());
    LocationShareService service;
    QElapsedTimer took;
    took.start();
    QString sentence;
    try {
      const DevicePosition p = kit::test::await(service.currentPosition(), 40000);
      qInfo("a position source answered: %f, %f", p.latitude, p.longitude);
    } catch (const LocationShareException &e) {
      sentence = e.message();
    }
    AppCloud::usePlatform(nullptr);
    if (sentence.isEmpty()) return;  // a machine with a location service
    const QStringList known{u"Turn on location on your phone, then try again."_s,
                            u"Talvik needs your permission to share your location."_s,
                            u"Location is turned off for Talvik. Allow it in your phone settings, then try again."_s,
                            u"Finding your location took too long. Move to an open spot and try again."_s,
                            u"Talvik could not find your location on this device."_s,
                            u"Talvik could not find your location. Try again in a moment."_s};
    QVERIFY2(known.contains(sentence), qPrintable(sentence));
    qInfo("%s (after %lld ms)", qPrintable(sentence), took.elapsed());
    QVERIFY(took.elapsed() < 25000);
  }

  // A recorded drive out of Jabi, played back by Qt Positioning's NMEA source at the log's own pace in
  // place of the device: the fixes come a second apart with the recorded course and speed, through the
  // stream's 10 m filter as the driver screen asks for them.
  void aRecordedDrivePlaysBackAsTheDevicesPosition() {
    const QString log = QFINDTESTDATA("data/abuja_drive.nmea");
    QVERIFY(!log.isEmpty());
    qputenv("TALVIK_NMEA_REPLAY", log.toUtf8());
    engine::FacilityRegistry registry;
    engine::PluginRegistrar registrar(u"position"_s, nullptr, &registry, nullptr);
    host::plugins::RegisterGeolocation(registrar);
    QList<kit::GeoFix> fixes;
    {
      kit::Subscription watching = registry.platform().geolocation->positionStream(true, 10).listen(
          this, [&fixes](const kit::GeoFix &fix) { fixes << fix; }, [](const std::exception_ptr &) {});
      QTRY_VERIFY_WITH_TIMEOUT(fixes.size() >= 4, 15000);
    }
    qunsetenv("TALVIK_NMEA_REPLAY");
    QCOMPARE(fixes.first().latitude, 9.072);
    QCOMPARE(fixes.first().longitude, 7.424);
    QVERIFY(std::abs(fixes.first().speed - 12.0) < 0.1);
    QCOMPARE(fixes.first().heading, 90.0);
    for (int i = 1; i < fixes.size(); ++i) {
      QVERIFY(fixes[i].longitude > fixes[i - 1].longitude);  // heading east along the lake
      QCOMPARE(fixes[i - 1].timestamp.msecsTo(fixes[i].timestamp), 1000);
      QVERIFY(kit::geoDistanceMetres(fixes[i - 1].latitude, fixes[i - 1].longitude, fixes[i].latitude, fixes[i].longitude) >= 10);
    }
  }
};

TALVIK_TEST(GeolocationFacilityTest)
#include "tst_geolocation_facility.moc"
