/*
 * Puts the memory, file and keychain secret stores through one shared round trip, then tests what
 * is particular to each. The file store gets the most attention: sealing, file modes, and a
 * damaged store or key, where reading reports an error and the next write sets the damaged file
 * aside. Errors reach the tests as exceptions or through lastError and a recorder that fills a
 * shared list. The last tests cover the choice of default store and depend on whether the session
 * has a Secret Service.
 */
#include "kit/preferences.h"
#include "kit/secure_store.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <stdexcept>
#include <sys/stat.h>

using kit::test::await;

namespace {
// The two non-ASCII characters take two and three bytes in UTF-8, so a lossy conversion would
// show.
const QString kSecret = QStringLiteral("s3cret-\u00e9\u20ac-value");

int fileModeOf(const QString &path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return int(st.st_mode & 0777);
}

QByteArray readFileBytes(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFileBytes(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// The end of the name varies, so copies are found by wildcard.
QStringList corruptCopies(const QString &dir, const QString &base) {
  return QDir(dir).entryList({base + ".corrupt-*"}, QDir::Files);
}

using Tamper = std::function<void(const QString &dir)>;
}  // namespace
// Lets a Tamper be a test data column and be fetched again with QFETCH.
Q_DECLARE_METATYPE(Tamper)

class SecureStoreTest : public QObject {
  Q_OBJECT

  QStringList records;

  // The contract every implementation keeps.
  void roundTrip(kit::SecureStore &store) {
    QCOMPARE(await(store.read("missing")), std::nullopt);
    QVERIFY(!await(store.containsKey("missing")));
    await(store.write("token", kSecret));
    // An empty value is a stored value: it must read back as empty text, not as nullopt, and its
    // key must be listed.
    await(store.write("empty", ""));
    // The slash and the space would cause trouble in a store that used keys as file names.
    await(store.write("a/b c", "x"));
    QCOMPARE(await(store.read("token")), std::optional<QString>(kSecret));
    QCOMPARE(await(store.read("empty")), std::optional<QString>(""));
    QVERIFY(await(store.containsKey("empty")));
    // Keys come sorted here, unlike in the preferences: "token" was written first and is listed
    // last.
    QCOMPARE(await(store.keys()), (QStringList{"a/b c", "empty", "token"}));
    await(store.write("token", "second"));
    QCOMPARE(await(store.read("token")), std::optional<QString>("second"));
    await(store.remove("empty"));
    // Removing an absent key is not an error.
    await(store.remove("never there"));
    QCOMPARE(await(store.keys()), (QStringList{"a/b c", "token"}));
    // Leaves the store empty, which the keychain test relies on when it writes one more key
    // afterwards.
    await(store.removeAll());
    QVERIFY(await(store.keys()).isEmpty());
    QCOMPARE(await(store.read("token")), std::nullopt);
  }

 private slots:
  void init() {
    records.clear();
    kit::SecureStore::setErrorRecorder(
        [this](const QString &context, const QString &message) { records << context + '|' + message; });
  }
  // Unsets the variable here too, so a test that fails halfway can't leave its choice of store to
  // the next one.
  void cleanup() {
    kit::SecureStore::setErrorRecorder({});
    qunsetenv("TALVIK_SECURE_STORE");
  }

  void memoryStoreRoundTripAndFailure() {
    kit::MemorySecureStore store;
    roundTrip(store);
    // While a failure text is set, reading, writing, listing and clearing all throw; an empty text
    // makes the store work again.
    store.setFailure("backend down");
    QVERIFY_THROWS_EXCEPTION(kit::SecureStoreError, await(store.read("a")));
    QVERIFY_THROWS_EXCEPTION(kit::SecureStoreError, await(store.write("a", "b")));
    QVERIFY_THROWS_EXCEPTION(kit::SecureStoreError, await(store.keys()));
    QVERIFY_THROWS_EXCEPTION(kit::SecureStoreError, await(store.removeAll()));
    store.setFailure({});
    await(store.write("a", "b"));
    QCOMPARE(store.contents().value("a"), QStringLiteral("b"));
  }

  void fileStoreRoundTrip() {
    QTemporaryDir tmp;
    kit::FileSecureStore store(tmp.filePath("profile"));
    roundTrip(store);
    QVERIFY(records.isEmpty());
  }

  void fileStorePersistsEncryptedWithFreshNonces() {
    QTemporaryDir tmp;
    const QString dir = tmp.filePath("p");
    {
      // The first store ends with this scope, so the second must find the key file and open the
      // sealed file from disk.
      kit::FileSecureStore store(dir);
      await(store.write("signIn.refreshToken", kSecret));
    }
    kit::FileSecureStore store(dir);
    QCOMPARE(await(store.read("signIn.refreshToken")), std::optional<QString>(kSecret));
    const QByteArray sealed = readFileBytes(store.storePath());
    QVERIFY(!sealed.contains(kSecret.toUtf8()));
    // Key names are hidden along with the values.
    QVERIFY(!sealed.contains("signIn.refreshToken"));
    QCOMPARE(readFileBytes(store.keyPath()).size(), 32);

    // The same map written again is sealed under another nonce.
    await(store.write("signIn.refreshToken", "other"));
    // Writing "other" in between makes this a real change. The map is then the same as at first,
    // so equal sizes with different bytes point to the nonce.
    await(store.write("signIn.refreshToken", kSecret));
    const QByteArray again = readFileBytes(store.storePath());
    QCOMPARE(again.size(), sealed.size());
    QVERIFY(again != sealed);
    QVERIFY(records.isEmpty());
  }

  void fileStoreModes() {
    QTemporaryDir tmp;
    const QString dir = tmp.filePath("nested/profile");
    kit::FileSecureStore store(dir);
    // The constructor creates both missing folder levels, before anything is written.
    QCOMPARE(fileModeOf(dir), 0700);
    await(store.write("k", "v"));
    QCOMPARE(fileModeOf(store.keyPath()), 0600);
    QCOMPARE(fileModeOf(store.storePath()), 0600);
    // A store file someone widened is written back user-only.
    ::chmod(QFile::encodeName(store.storePath()).constData(), 0644);
    await(store.write("k", "w"));
    QCOMPARE(fileModeOf(store.storePath()), 0600);
    // The folder is tightened too.
    ::chmod(QFile::encodeName(dir).constData(), 0755);
    // The folder's mode is corrected on opening, the store file's on the next write.
    kit::FileSecureStore reopened(dir);
    QCOMPARE(fileModeOf(dir), 0700);
  }

  void unreadableStoreIsKeptAside_data() {
    QTest::addColumn<Tamper>("tamper");
    // True only where a key file exists but can't be used. A missing key leaves nothing to keep,
    // and a wrong key of the right length looks valid.
    QTest::addColumn<bool>("keyKeptAside");
    QTest::newRow("flipped byte") << Tamper([](const QString &dir) {
      QByteArray b = readFileBytes(dir + "/secure.store");
      // Flips a single bit near the end; the store must be refused as a whole, not opened with
      // altered content.
      b[b.size() - 3] = char(b[b.size() - 3] ^ 0x20);
      writeFileBytes(dir + "/secure.store", b);
    }) << false;
    QTest::newRow("truncated") << Tamper([](const QString &dir) {
      writeFileBytes(dir + "/secure.store", readFileBytes(dir + "/secure.store").left(20));
    }) << false;
    QTest::newRow("plain text") << Tamper([](const QString &dir) {
      writeFileBytes(dir + "/secure.store", "{\"token\":\"x\"}");
    }) << false;
    QTest::newRow("another key") << Tamper([](const QString &dir) {
      // Has the right length, so the key passes by itself and the mismatch shows only when the
      // store is opened.
      writeFileBytes(dir + "/secure.key", QByteArray(32, 'k'));
    }) << false;
    QTest::newRow("missing key") << Tamper([](const QString &dir) { QFile::remove(dir + "/secure.key"); }) << false;
    QTest::newRow("short key") << Tamper([](const QString &dir) { writeFileBytes(dir + "/secure.key", "short"); })
                               << true;
  }
  // Damages a good store, then follows it through two steps: reading gives an empty store and an
  // error but changes nothing, and the first write moves the damaged file aside and starts afresh.
  void unreadableStoreIsKeptAside() {
    QFETCH(Tamper, tamper);
    QFETCH(bool, keyKeptAside);
    QTemporaryDir tmp;
    const QString dir = tmp.filePath("p");
    {
      kit::FileSecureStore store(dir);
      await(store.write("token", kSecret));
    }
    tamper(dir);
    // Taken after the damage, since these are the bytes that must survive.
    const QByteArray damaged = readFileBytes(dir + "/secure.store");

    kit::FileSecureStore store(dir);
    QCOMPARE(await(store.read("token")), std::nullopt);
    QVERIFY(await(store.keys()).isEmpty());
    QVERIFY(!store.lastError().isEmpty());
    QVERIFY(!records.isEmpty());
    QVERIFY(records.first().startsWith("FileSecureStore.read|"));
    QCOMPARE(readFileBytes(dir + "/secure.store"), damaged);  // reading never changes it

    // This write is what sets the old file aside; exactly one copy may appear, with the damaged
    // bytes intact.
    await(store.write("fresh", "v"));
    const QStringList aside = corruptCopies(dir, "secure.store");
    QCOMPARE(aside.size(), 1);
    QCOMPARE(readFileBytes(dir + "/" + aside.first()), damaged);
    QCOMPARE(corruptCopies(dir, "secure.key").size(), keyKeptAside ? 1 : 0);
    QCOMPARE(await(store.read("fresh")), std::optional<QString>("v"));
    QCOMPARE(await(store.keys()), QStringList{"fresh"});
    QCOMPARE(fileModeOf(store.keyPath()), 0600);
    // Error texts may end up in logs, so they must not carry the stored value.
    for (const QString &r : records) QVERIFY2(!r.contains(kSecret), qPrintable(r));
  }

  // With the variable set to "file" the file store is chosen on any machine; without it the
  // keychain is taken when available and the file store otherwise.
  void defaultStoreChoice() {
    qputenv("TALVIK_SECURE_STORE", "file");
    auto store = kit::SecureStore::createDefault("work");
    auto *file = dynamic_cast<kit::FileSecureStore *>(store.get());
    QVERIFY(file);
    QCOMPARE(file->directory(), kit::profileDirectory("work"));
    await(store->write("k", "v"));
    QCOMPARE(fileModeOf(file->storePath()), 0600);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, kit::SecureStore::createDefault("../escape"));
    // This runs on machines with and without a Secret Service, so the name has to be refused
    // before the service matters.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, kit::KeychainSecureStore("a/b"));

    qunsetenv("TALVIK_SECURE_STORE");
    auto chosen = kit::SecureStore::createDefault();
    if (kit::KeychainSecureStore::isAvailable())
      QVERIFY(dynamic_cast<kit::KeychainSecureStore *>(chosen.get()));
    else
      QVERIFY(dynamic_cast<kit::FileSecureStore *>(chosen.get()));
  }

  void keychainStoreWithoutSecretServiceFails() {
    // This test and the next exclude each other: on a given machine one of them is skipped.
    if (kit::KeychainSecureStore::isAvailable()) QSKIP("a Secret Service is on the session bus");
    kit::KeychainSecureStore store("nobus");
    QVERIFY_THROWS_EXCEPTION(kit::SecureStoreError, await(store.read("k"), 10000));
    QVERIFY_THROWS_EXCEPTION(kit::SecureStoreError, await(store.write("k", kSecret), 10000));
    QVERIFY_THROWS_EXCEPTION(kit::SecureStoreError, await(store.keys(), 10000));
  }

  void keychainStoreRoundTrip() {
    if (!kit::KeychainSecureStore::isAvailable()) QSKIP("no Secret Service on the session bus");
    // A random name keeps the test away from the user's real items and from leftovers of an
    // interrupted run, and its characters fit the profile name rule.
    const QString profile = QStringLiteral("test_%1").arg(QRandomGenerator::global()->generate());
    {
      kit::KeychainSecureStore store(profile);
      roundTrip(store);
      await(store.write("kept", "1"));
    }
    // The key list is itself an item, so a new instance sees the keys.
    kit::KeychainSecureStore store(profile);
    QCOMPARE(await(store.keys()), QStringList{"kept"});
    // Clears the items from the user's real keychain; the fresh instance below confirms they are
    // gone from the service, not just from this object.
    await(store.removeAll());
    QVERIFY(await(kit::KeychainSecureStore(profile).keys()).isEmpty());
  }
};

TALVIK_TEST(SecureStoreTest)
#include "tst_secure_store.moc"
