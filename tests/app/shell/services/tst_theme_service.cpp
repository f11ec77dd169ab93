/*
 * Covers how ThemeService reads, saves and applies the theme mode. The service works with two
 * stores, an asynchronous one and a legacy one, which here are opened on the same SQLite file.
 * Tests write values, corrupt the file or lock it from another connection, then check the loaded
 * mode, the change signals and what a fresh handle reads back. Stores have to be closed before the
 * file is overwritten or locked, and reopened before stores() is called again.
 */
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include "app/shell/theme_service.h"
#include "app/theme/talvik_theme.h"
#include "kit/preferences.h"
#include "support/kit_metatypes.h"
#include "support/test_main.h"

using kit::ThemeMode;
using kit::test::await;

Q_DECLARE_METATYPE(kit::ThemeMode)

namespace {
// Another connection holding the file in exclusive mode: neither store can read or write it meanwhile.
class ExclusiveLock {
 public:
  // Needs the file free: while another connection holds a lock on it the transaction fails and ok
  // stays false, so tests check ok before relying on the lock.
  explicit ExclusiveLock(const QString &path) {
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    // In this mode SQLite keeps its file locks between transactions until the connection lets go
    // of them.
    sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr);
    // BEGIN EXCLUSIVE takes the lock at once instead of at the first write, and the transaction is
    // left open on purpose.
    ok = sqlite3_exec(db, "BEGIN EXCLUSIVE; CREATE TABLE IF NOT EXISTS other (x)", nullptr, nullptr, nullptr) ==
         SQLITE_OK;
  }
  ~ExclusiveLock() {
    // Ends the open transaction; closing the connection then releases the file.
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  bool ok = false;

 private:
  sqlite3 *db = nullptr;
};
}  // namespace

class ThemeServiceTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  QString path() const { return dir.filePath(QStringLiteral("preferences.sqlite")); }
  std::unique_ptr<kit::AsyncPreferences> async;
  std::unique_ptr<kit::Preferences> legacy;
  // Hands out plain pointers that the fixture still owns. A result taken before async or legacy is
  // reset would dangle, so tests call this after reopening them.
  ThemeService::Stores stores() const { return {async.get(), legacy.get()}; }

 private slots:
  void init() {
    QFile::remove(path());
    async = kit::AsyncPreferences::open(path());
    legacy = kit::Preferences::open(path());
  }
  void cleanup() {
    async.reset();
    legacy.reset();
  }

  void storedValuesParse_data() {
    QTest::addColumn<kit::Value>("stored");
    QTest::addColumn<ThemeMode>("mode");
    QTest::newRow("light") << kit::Value("light") << ThemeMode::Light;
    QTest::newRow("dark") << kit::Value("dark") << ThemeMode::Dark;
    QTest::newRow("dark in double quotes") << kit::Value("\"dark\"") << ThemeMode::Dark;
    QTest::newRow("enum text") << kit::Value("ThemeMode.dark") << ThemeMode::Dark;
    // Everything at once: the blanks outside, the quotes and then the enum prefix have to go
    // before "light" is left.
    QTest::newRow("quoted enum text, padded") << kit::Value("  \"ThemeMode.light\" ") << ThemeMode::Light;
    // Names are compared with their case, so "Dark" is unknown and gives System.
    QTest::newRow("capital letter") << kit::Value("Dark") << ThemeMode::System;
    QTest::newRow("system") << kit::Value("system") << ThemeMode::System;
    // One character is both the first and the last here. Removing a pair of quotes must not count
    // it twice.
    QTest::newRow("lone quote") << kit::Value("\"") << ThemeMode::System;
    QTest::newRow("empty quotes") << kit::Value("\"\"") << ThemeMode::System;
    QTest::newRow("blank") << kit::Value("  ") << ThemeMode::System;
    // A value of another type is treated like unknown text, not as an error or as an index into
    // the modes.
    QTest::newRow("not text") << kit::Value(qint64(1)) << ThemeMode::System;
    QTest::newRow("absent") << kit::Value() << ThemeMode::System;
  }
  void storedValuesParse() {
    QFETCH(kit::Value, stored);
    QFETCH(ThemeMode, mode);
    QCOMPARE(ThemeService::parseMode(stored), mode);
  }

  // The legacy value is written by another handle on the file, so only a fresh read from disk finds it.
  void loadSavedModeTriesTheAsyncStoreFirst_data() {
    QTest::addColumn<QString>("asyncValue");  // empty: absent
    QTest::addColumn<QString>("legacyValue");
    QTest::addColumn<ThemeMode>("mode");
    QTest::newRow("nothing stored") << "" << "" << ThemeMode::System;
    QTest::newRow("only the legacy store") << "" << "dark" << ThemeMode::Dark;
    QTest::newRow("async wins") << "light" << "dark" << ThemeMode::Light;
    // The legacy store is consulted only when the async store has no value. "banana" is a value,
    // so the search ends there and it parses to System, although the legacy store says dark.
    QTest::newRow("async wins even unknown") << "banana" << "dark" << ThemeMode::System;
    QTest::newRow("async quoted") << "\"dark\"" << "" << ThemeMode::Dark;
  }
  void loadSavedModeTriesTheAsyncStoreFirst() {
    QFETCH(QString, asyncValue);
    QFETCH(QString, legacyValue);
    QFETCH(ThemeMode, mode);
    QCOMPARE(legacy->getString(ThemeService::key), QString());  // the memory copy, read before the write
    if (!asyncValue.isEmpty()) QVERIFY(await(async->setString(ThemeService::key, asyncValue)));
    if (!legacyValue.isEmpty()) {
      auto other = kit::Preferences::open(path());
      // The fixture's legacy object does not take part in this write, so its memory copy still
      // says the key is absent.
      QVERIFY(await(other->setString(ThemeService::key, legacyValue)));
    }
    QCOMPARE(await(ThemeService::loadSavedMode(stores())), mode);
  }

  void unreadableStoresGiveSystem_data() {
    QTest::addColumn<bool>("corrupt");
    QTest::newRow("corrupt file") << true;
    QTest::newRow("locked file") << false;
  }
  void unreadableStoresGiveSystem() {
    QFETCH(bool, corrupt);
    // With "dark" saved first, a System result in the locked case comes from the failed read and
    // not from an empty store.
    QVERIFY(await(legacy->setString(ThemeService::key, "dark")));
    // Declared outside the branches so that the lock is still held while the mode is loaded below;
    // it is released when the test returns.
    std::unique_ptr<ExclusiveLock> lock;
    if (corrupt) {
      async.reset();
      legacy.reset();
      QFile f(path());
      QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(QByteArray(4096, 'x'));
      f.close();
      async = kit::AsyncPreferences::open(path());
      legacy = kit::Preferences::open(path());
    } else {
      // The fixture's own connections must go first, or they could keep the lock from being taken.
      async.reset();
      legacy.reset();
      lock = std::make_unique<ExclusiveLock>(path());
      QVERIFY(lock->ok);
      // Opened while the file is already locked, so opening itself must also get by without access
      // to the data.
      async = kit::AsyncPreferences::open(path());
      legacy = kit::Preferences::open(path());
    }
    QCOMPARE(await(ThemeService::loadSavedMode(stores())), ThemeMode::System);
  }

  void setModeNotifiesOnChangeAndStoresEveryTime() {
    ThemeService service(ThemeMode::System, stores());
    QSignalSpy changed(&service, &kit::ChangeNotifier::changed);
    await(service.setMode(ThemeMode::Dark));
    QCOMPARE(service.mode(), ThemeMode::Dark);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(await(async->getString(ThemeService::key)), std::optional<QString>("dark"));
    // Read through a new handle, which proves that the value reached the file and not just the
    // memory copy of legacy.
    QCOMPARE(kit::Preferences::open(path())->getString(ThemeService::key), QStringLiteral("dark"));

    // The same mode again: no notification, but both stores are written again.
    QVERIFY(await(async->remove(ThemeService::key)));
    // Clears the saved values behind the service's back; its mode in memory is still Dark, so the
    // next call is no change for it.
    QVERIFY(await(legacy->remove(ThemeService::key)));
    await(service.setMode(ThemeMode::Dark));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(await(async->getString(ThemeService::key)), std::optional<QString>("dark"));
    QCOMPARE(kit::Preferences::open(path())->getString(ThemeService::key), QStringLiteral("dark"));
    QCOMPARE(await(ThemeService::loadSavedMode(stores())), ThemeMode::Dark);
  }

  void aFailedLegacySaveReachesTheCallerWithTheModeApplied() {
    async.reset();
    legacy.reset();
    // Declared before the service, so it outlives it and is held through the failing save.
    ExclusiveLock lock(path());
    QVERIFY(lock.ok);
    async = kit::AsyncPreferences::open(path());
    legacy = kit::Preferences::open(path());
    ThemeService service(ThemeMode::Light, stores());
    QSignalSpy changed(&service, &kit::ChangeNotifier::changed);
    // The failure comes out of the awaited call. The checks after it show that the mode was
    // changed and announced all the same, so a caller that catches this must not assume the old
    // mode.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(service.setMode(ThemeMode::Dark)));
    QCOMPARE(service.mode(), ThemeMode::Dark);
    QCOMPARE(changed.size(), 1);
  }

  void effectiveThemeFollowsModeAndDesktop_data() {
    QTest::addColumn<ThemeMode>("mode");
    QTest::addColumn<bool>("desktopDark");
    QTest::addColumn<bool>("dark");
    QTest::newRow("light on a dark desktop") << ThemeMode::Light << true << false;
    QTest::newRow("dark on a light desktop") << ThemeMode::Dark << false << true;
    QTest::newRow("system, light desktop") << ThemeMode::System << false << false;
    QTest::newRow("system, dark desktop") << ThemeMode::System << true << true;
  }
  void effectiveThemeFollowsModeAndDesktop() {
    QFETCH(ThemeMode, mode);
    QFETCH(bool, desktopDark);
    QFETCH(bool, dark);
    ThemeService service(mode, stores());
    QSignalSpy changed(&service, &kit::ChangeNotifier::changed);
    // Stands in for the desktop reporting its colour scheme; the spy is already attached, so a
    // resulting signal is counted.
    service.setSystemDark(desktopDark);
    QCOMPARE(service.isDark(), dark);
    QCOMPARE(service.effectiveTheme().isDark(), dark);
    // Compares an actual colour as well, since a theme could report the right isDark flag with the
    // wrong palette.
    QCOMPARE(service.effectiveTheme().colors.primary, dark ? TalvikTheme::dark().colors.primary
                                                           : TalvikTheme::light().colors.primary);
    // A desktop change is news only to a service that follows the desktop.
    QCOMPARE(changed.size(), mode == ThemeMode::System && desktopDark ? 1 : 0);
  }
};

TALVIK_TEST(ThemeServiceTest)
#include "tst_theme_service.moc"
