// The real position source of the host's plug-in. This machine has no location service: asking for the
// position ends in the app's own sentence for that, never in a hang or a raw error.

#include <QElapsedTimer>
#include <QTest>

#include <cmath>

#include "app/common/app_cloud.h"
#include "app/rides/location_share_service.h"
#include "engine/plugin_registrar.h"
#include "host/plugins/plugins.h"
#include "kit/geolocation.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;

class GeolocationFacilityTest : public QObject {
  Q_OBJECT
 private slots:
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
