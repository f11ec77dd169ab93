/*
 * Exercises ConnectivityService against a fake connectivity facility and a real preferences file
 * in a temporary directory. The service's constructor takes only the store, so init registers the
 * platform struct with AppCloud before a test builds a service, and cleanup unregisters it. Tests
 * change the fake's kinds, either before construction or through setKinds, and compare the
 * service's flags, its stored mode and the number of change signals. Because the service reads its
 * mode in the background at start, tests that depend on that mode call awaitStartupRead before
 * they go on.
 */
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/common/app_cloud.h"
#include "app/shell/connectivity_service.h"
#include "kit/platform_fakes.h"
#include "kit/preferences.h"
#include "support/test_main.h"
#include "support/wait.h"

using kit::test::await;

// Lets the enum be a test data column: addColumn and QFETCH look the type up in Qt's metatype
// system.
Q_DECLARE_METATYPE(DataSaverMode)

class ConnectivityServiceTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  QString path() const { return dir.filePath(QStringLiteral("preferences.sqlite")); }
  kit::Platform platform;
  std::shared_ptr<kit::fakes::FakeConnectivity> connectivity;
  std::unique_ptr<kit::AsyncPreferences> store;

  // The detached start-up read has run once a later call on the same store has.
  void awaitStartupRead() {
    // The key and the answer do not matter; the call is made for its place in the store's order,
    // behind the service's own read.
    await(store->containsKey(QStringLiteral("x")));
    // The read being done is not enough: what it queued for this thread must also run before the
    // service shows the stored mode.
    talvik::test::runQueuedWork();
  }

 private slots:
  void init() {
    QFile::remove(path());
    store = kit::AsyncPreferences::open(path());
    connectivity = std::make_shared<kit::fakes::FakeConnectivity>();
    // Starts from an empty struct, because one test takes the facility out of it.
    platform = {};
    platform.connectivity = connectivity;
    AppCloud::usePlatform(&platform);
  }
  void cleanup() {
    AppCloud::usePlatform(nullptr);
    store.reset();
  }

  void connectionKindsSetTheFlags_data() {
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("wifi");
    QTest::newRow("none") << QStringList{"none"} << false << false;
    QTest::newRow("mobile and wifi") << QStringList{"mobile", "wifi"} << true << true;
    QTest::newRow("ethernet") << QStringList{"ethernet"} << true << true;
    QTest::newRow("mobile only") << QStringList{"mobile"} << true << false;
    QTest::newRow("vpn only") << QStringList{"vpn"} << true << false;
  }
  void connectionKindsSetTheFlags() {
    QFETCH(QStringList, kinds);
    QFETCH(bool, online);
    QFETCH(bool, wifi);
    // At start, from the first check.
    connectivity->kinds = kinds;
    {
      ConnectivityService service(store.get());
      QCOMPARE(service.isOnline(), online);
      QCOMPARE(service.isOnWifi(), wifi);
    }
    // Later, from a change the platform reports.
    connectivity->kinds = {"wifi"};
    // This service starts on wifi with both flags true, so each row below is a move away from that
    // state or back to the same flags.
    ConnectivityService service(store.get());
    QSignalSpy changed(&service, &kit::ChangeNotifier::changed);
    connectivity->setKinds(kinds);
    QCOMPARE(service.isOnline(), online);
    QCOMPARE(service.isOnWifi(), wifi);
    // A signal is due only if a flag differs from the wifi start. Ethernet gives true and true
    // again, so 0 signals; mobile only turns the wifi flag off, so 1.
    QCOMPARE(changed.size(), online && wifi ? 0 : 1);
  }

  void onlyChangesNotify() {
    ConnectivityService service(store.get());
    awaitStartupRead();
    // The spy is attached after the start-up read, so that nothing from loading the mode is
    // counted.
    QSignalSpy changed(&service, &kit::ChangeNotifier::changed);
    connectivity->setKinds({"none"});
    connectivity->setKinds({"none"});  // the same list again
    QCOMPARE(changed.size(), 1);
    connectivity->setKinds({"mobile"});
    connectivity->setKinds({"mobile", "vpn"});  // another list, the same flags
    // One signal for going offline and one for coming back on mobile. Adding vpn changes the list
    // but neither flag, so the count stays at 2.
    QCOMPARE(changed.size(), 2);
    QVERIFY(service.isOnline());
    QVERIFY(!service.isOnWifi());

    service.dispose();
    // After dispose the platform's report must have no effect: no third signal, and the flag keeps
    // its last value, online.
    connectivity->setKinds({"none"});
    QCOMPARE(changed.size(), 2);
    QVERIFY(service.isOnline());
  }

  void withoutAFacilityStaysOnline() {
    // Has to happen before the service is built. The fixture keeps its own pointer to the fake,
    // and the next init fills the struct again.
    platform.connectivity.reset();
    ConnectivityService service(store.get());
    await(service.checkConnection());
    QVERIFY(service.isOnline());
    QVERIFY(service.isOnWifi());
  }

  void storedDataSaverMode_data() {
    QTest::addColumn<QString>("stored");  // empty: absent
    QTest::addColumn<DataSaverMode>("mode");
    QTest::newRow("absent") << "" << DataSaverMode::wifiOnly;
    QTest::newRow("wifiOnly") << "wifiOnly" << DataSaverMode::wifiOnly;
    QTest::newRow("always") << "always" << DataSaverMode::always;
    QTest::newRow("never") << "never" << DataSaverMode::never;
    // Mode names are matched with their case, so "Never" is unknown text and falls back to the
    // default instead of turning loading off.
    QTest::newRow("other text") << "Never" << DataSaverMode::wifiOnly;
  }
  void storedDataSaverMode() {
    QFETCH(QString, stored);
    QFETCH(DataSaverMode, mode);
    // Written before the service exists, since the service reads the key when it starts.
    if (!stored.isEmpty()) QVERIFY(await(store->setString(ConnectivityService::dataSaverKey, stored)));
    int changes = 0;
    ConnectivityService service(store.get());
    connect(&service, &kit::ChangeNotifier::changed, this, [&changes] { ++changes; });
    awaitStartupRead();
    QCOMPARE(service.dataSaverMode(), mode);
    // The read may have finished within the constructor, so only a later change would be heard here;
    // what must hold is that a default value never announces a change.
    if (mode == DataSaverMode::wifiOnly) QCOMPARE(changes, 0);
  }

  void settingTheDataSaverMode() {
    ConnectivityService service(store.get());
    awaitStartupRead();
    QSignalSpy changed(&service, &kit::ChangeNotifier::changed);
    // Unchanged: nothing happens, not even a write.
    QVERIFY(await(store->setString(ConnectivityService::dataSaverKey, "elsewhere")));
    // The mode is already wifiOnly, as nothing was stored at start. Had this call written anyway,
    // the row would now read "wifiOnly" and the comparison with "elsewhere" would fail.
    await(service.setDataSaverMode(DataSaverMode::wifiOnly));
    QCOMPARE(changed.size(), 0);
    QCOMPARE(await(store->getString(ConnectivityService::dataSaverKey)), std::optional<QString>("elsewhere"));

    await(service.setDataSaverMode(DataSaverMode::never));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(service.dataSaverMode(), DataSaverMode::never);
    QCOMPARE(await(store->getString(ConnectivityService::dataSaverKey)), std::optional<QString>("never"));
  }

  void aBrokenStoreLeavesTheModeInMemory() {
    // The store is closed first, so that the file is not replaced under an open connection.
    store.reset();
    QFile f(path());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // 4096 bytes of x lack the header SQLite expects, so the file cannot be used as a database.
    f.write(QByteArray(4096, 'x'));
    f.close();
    store = kit::AsyncPreferences::open(path());
    ConnectivityService service(store.get());
    awaitStartupRead();
    QCOMPARE(service.dataSaverMode(), DataSaverMode::wifiOnly);
    // The wait must end without an exception even though the mode cannot be saved; the new mode
    // then holds in memory.
    await(service.setDataSaverMode(DataSaverMode::always));
    QCOMPARE(service.dataSaverMode(), DataSaverMode::always);
  }

  void mediaLoadRules_data() {
    QTest::addColumn<DataSaverMode>("mode");
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<bool>("loads");
    QTest::newRow("wifiOnly on wifi") << DataSaverMode::wifiOnly << QStringList{"wifi"} << true;
    QTest::newRow("wifiOnly on mobile") << DataSaverMode::wifiOnly << QStringList{"mobile"} << false;
    QTest::newRow("always on mobile") << DataSaverMode::always << QStringList{"mobile"} << true;
    QTest::newRow("never on wifi") << DataSaverMode::never << QStringList{"wifi"} << false;
  }
  void mediaLoadRules() {
    QFETCH(DataSaverMode, mode);
    QFETCH(QStringList, kinds);
    QFETCH(bool, loads);
    connectivity->kinds = kinds;
    ConnectivityService service(store.get());
    awaitStartupRead();
    // The mode is set only after the start-up read has finished, so a late read cannot replace it.
    // For the wifiOnly rows this asks for the mode already in force.
    await(service.setDataSaverMode(mode));
    QCOMPARE(service.autoLoadsMedia(), loads);
  }
};

TALVIK_TEST(ConnectivityServiceTest)
#include "tst_connectivity_service.moc"
