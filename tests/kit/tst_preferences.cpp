/*
 * Runs the synchronous and asynchronous preference stores against real SQLite files, then checks
 * the profile name and path helpers. Most tests share one path in a temporary folder, and they
 * prove that a value reached the file by opening another store on it, since the first store
 * answers from its memory copy. Failures show in three places: the write's task gives false,
 * lastError is filled, and the error recorder adds to a list that init empties. The profile tests
 * work in the standard data location instead.
 */
#include "kit/preferences.h"
#include "support/test_main.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <stdexcept>
#include <sys/stat.h>

using kit::test::await;

namespace {
// A file that can't be opened gives an empty array, so a comparison with non-empty content also
// fails when the file is gone.
QByteArray readBytes(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// Gives the permission bits, or -1 when stat fails, which equals no expected mode.
int modeOf(const QString &path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return int(st.st_mode & 0777);
}

// The QFile closes on return, so the bytes are written out before the caller opens a store on the
// path. A failed QVERIFY leaves this helper, not the test that called it.
void writeBytes(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Another connection holding the file's lock until released: a write transaction, or with
// `shutOut` the exclusive locking mode, which keeps readers out as well.
class FileLock {
 public:
  FileLock(const QString &path, bool shutOut) {
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    if (shutOut) sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr);
    ok = sqlite3_exec(db, "BEGIN EXCLUSIVE; CREATE TABLE IF NOT EXISTS other (x)", nullptr, nullptr, nullptr) ==
         SQLITE_OK;
  }
  ~FileLock() { release(); }
  // Closing matters as much as the commit: in exclusive locking mode a connection keeps its locks
  // after the transaction ends. The null check makes the destructor's call harmless after a
  // release by hand.
  void release() {
    if (!db) return;
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    db = nullptr;
  }
  bool ok = false;

 private:
  sqlite3 *db = nullptr;
};
}  // namespace

class PreferencesTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  QStringList records;  // "context|message"
  QString path() const { return dir.filePath(QStringLiteral("preferences.sqlite")); }

 private slots:
  // Runs before every test and every data row, so each starts without the file and with no
  // records.
  void init() {
    QVERIFY(dir.isValid());
    QFile::remove(path());
    records.clear();
    kit::Preferences::setErrorRecorder(
        [this](const QString &context, const QString &message) { records << context + '|' + message; });
  }
  // The recorder captures this object, so it is taken out again before the object can go.
  void cleanup() { kit::Preferences::setErrorRecorder({}); }

  void typesSurviveReopen() {
    {
      // The inner scope ends this store, so the checks after it read what the file holds.
      auto p = kit::Preferences::open(path());
      QVERIFY(await(p->setString("name", "Ada")));
      QVERIFY(await(p->setInt("count", 100)));
      QVERIFY(await(p->setDouble("ratio", 100.0)));
      QVERIFY(await(p->setBool("dark", true)));
      QVERIFY(await(p->setStringList("recent", {"a", "b"})));
      // Mixes int, double, text and null inside containers to show that nested types survive the
      // file too.
      QVERIFY(await(p->set("nested", kit::Map{{"n", 1}, {"l", kit::List{1.5, "x", nullptr}}})));
      // Memory reads see the writes at once.
      QCOMPARE(p->getString("name"), QStringLiteral("Ada"));
    }
    auto p = kit::Preferences::open(path());
    // Keys come back in the order they were first written, not sorted.
    QCOMPARE(p->keys(), (QStringList{"name", "count", "ratio", "dark", "recent", "nested"}));
    QVERIFY(p->get("count").isInt());
    // 100.0 has no fraction, so a text form that dropped the ".0" would bring it back as an int.
    QVERIFY(p->get("ratio").isDouble());
    QCOMPARE(p->getInt("count"), 100);
    QCOMPARE(p->getDouble("ratio"), 100.0);
    QCOMPARE(p->getBool("dark"), true);
    QCOMPARE(p->getStringList("recent"), (QStringList{"a", "b"}));
    QVERIFY(p->get("recent").isList());
    const kit::Value nested = p->get("nested");
    QVERIFY(nested["n"].isInt());
    QVERIFY(nested["l"].at(0).isDouble());
    QCOMPARE(nested["l"].at(1).toString(), QStringLiteral("x"));
    QVERIFY(nested["l"].at(2).isNull());
    // A getter of another type gives its default; getDouble also reads an int.
    QCOMPARE(p->getInt("name", 7), 7);
    QCOMPARE(p->getString("count", "def"), QStringLiteral("def"));
    QCOMPARE(p->getDouble("count"), 100.0);
    QCOMPARE(p->getStringList("nested", {"d"}), QStringList{"d"});
    // Unlike getString with its default, this form tells a missing key from a stored text.
    QCOMPARE(p->string("missing"), std::nullopt);
    QCOMPARE(p->string("name"), std::optional<QString>("Ada"));
    QVERIFY(!p->containsKey("missing"));
    // Missing keys and reads of another type are ordinary results, not errors to record.
    QVERIFY(records.isEmpty());
  }

  void removeClearAndNullPersist() {
    auto p = kit::Preferences::open(path());
    for (const char *k : {"a", "b", "c"}) QVERIFY(await(p->setInt(k, 1)));
    QVERIFY(await(p->remove("a")));
    // The null write succeeds and counts as a removal, so only "c" is left in the file.
    QVERIFY(await(p->set("b", kit::Value())));  // null removes
    QCOMPARE(kit::Preferences::open(path())->keys(), QStringList{"c"});
    QVERIFY(await(p->clear()));
    QVERIFY(p->keys().isEmpty());
    QVERIFY(kit::Preferences::open(path())->keys().isEmpty());
    // A sentinel is refused and leaves the key alone.
    QVERIFY(await(p->setInt("d", 4)));
    QVERIFY(!await(p->set("d", kit::Sentinel{kit::Sentinel::Kind::ServerTimestamp, {}})));
    QCOMPARE(p->getInt("d"), 4);
    // The refused write is recorded once; the removals and the clear before it record nothing.
    QCOMPARE(records.size(), 1);
  }

  void writesAreUpsertsAndReloadReadsTheFile() {
    // Two stores over one file (two processes of one profile): neither may overwrite the other's keys
    // with its own memory copy.
    auto first = kit::Preferences::open(path());
    auto second = kit::Preferences::open(path());
    QVERIFY(await(first->setString("a", "1")));
    QVERIFY(await(second->setString("b", "2")));
    QVERIFY(await(first->setString("c", "3")));
    // The second store's own write did not refresh its memory: it knows "b" but not "a" until it
    // reloads.
    QVERIFY(!second->containsKey("a"));
    QVERIFY(await(second->reload()));
    QCOMPARE(second->keys(), (QStringList{"a", "b", "c"}));
    QCOMPARE(kit::Preferences::open(path())->keys(), (QStringList{"a", "b", "c"}));
  }

  // Both stores use one file and the same key "k", and neither may see, list or clear the other's
  // entries.
  void legacyAndAsyncKeySpacesAreApart() {
    auto legacy = kit::Preferences::open(path());
    auto async = kit::AsyncPreferences::open(path());
    QVERIFY(await(legacy->setString("k", "legacy")));
    QVERIFY(await(async->setString("k", "async")));
    QVERIFY(await(async->setInt("n", 5)));
    QVERIFY(await(async->setDouble("d", 2.0)));
    QVERIFY(await(async->setBool("b", false)));
    QVERIFY(await(async->setStringList("l", {"x"})));
    QCOMPARE(legacy->getString("k"), QStringLiteral("legacy"));
    QCOMPARE(await(async->getString("k")), std::optional<QString>("async"));
    QCOMPARE(await(async->getKeys()), (QStringList{"k", "n", "d", "b", "l"}));
    QCOMPARE(legacy->keys(), QStringList{"k"});

    // Typed reads of the async store, from a fresh instance (no memory copy to hide behind).
    async = kit::AsyncPreferences::open(path());
    QCOMPARE(await(async->getInt("n")), std::optional<qint64>(5));
    QVERIFY(await(async->get("d")).isDouble());
    QCOMPARE(await(async->getBool("b")), std::optional<bool>(false));
    QCOMPARE(await(async->getStringList("l")), std::optional<QStringList>(QStringList{"x"}));
    // "k" holds text, so reading it as an int gives nullopt rather than a converted value.
    QCOMPARE(await(async->getInt("k")), std::nullopt);
    QVERIFY(await(async->containsKey("n")));
    QVERIFY(!await(async->containsKey("missing")));

    QVERIFY(await(async->remove("n")));
    QVERIFY(!await(async->containsKey("n")));
    QVERIFY(await(async->clear()));
    QVERIFY(await(async->getKeys()).isEmpty());
    // The reload makes the next check read the file; the memory copy would give "legacy" even if
    // the async clear had wiped it.
    QVERIFY(await(legacy->reload()));
    QCOMPARE(legacy->getString("k"), QStringLiteral("legacy"));
    QVERIFY(records.isEmpty());
  }

  // All twenty writes and the read are started before the first await. The read must give 19, the
  // last of 0 to 19; an earlier number would mean it overtook a write.
  void asyncCallsRunInOrder() {
    auto async = kit::AsyncPreferences::open(path());
    std::vector<kit::Task<bool>> writes;
    for (int i = 0; i < 20; ++i) writes.push_back(async->setInt("n", i));
    kit::Task<std::optional<qint64>> read = async->getInt("n");
    for (auto &w : writes) QVERIFY(await(std::move(w)));
    QCOMPARE(await(std::move(read)), std::optional<qint64>(19));
  }

  void corruptFileGivesDefaultsAndIsKept_data() {
    QTest::addColumn<QByteArray>("content");
    // The explicit length keeps the bytes after the embedded zero, where a plain C string would
    // end.
    QTest::newRow("garbage") << QByteArray("\x01\x02\xff\xfe garbage bytes \x00\x13", 22);
    QTest::newRow("text file") << QByteArray(4096, 'x');
    QByteArray header("SQLite format 3");
    // The zero completes SQLite's 16-byte signature, so this row passes the signature check and
    // fails on the header fields after it.
    header.append('\0');
    header.append(QByteArray(200, '\xee'));
    QTest::newRow("broken header") << header;
  }
  // A file that isn't a readable database must not stop the app: reads give defaults, writes
  // report false, and the file stays byte for byte as it was.
  void corruptFileGivesDefaultsAndIsKept() {
    QFETCH(QByteArray, content);
    writeBytes(path(), content);
    auto p = kit::Preferences::open(path());
    QCOMPARE(p->getString("name", "def"), QStringLiteral("def"));
    QVERIFY(p->keys().isEmpty());
    QVERIFY(!p->lastError().isEmpty());
    QVERIFY(!records.isEmpty());
    QVERIFY(records.first().startsWith("Preferences.open|"));

    // False means the value did not reach the file, not that it was dropped.
    QVERIFY(!await(p->setString("name", "x")));
    QCOMPARE(p->getString("name"), QStringLiteral("x"));  // the memory copy still serves the app
    QVERIFY(!await(p->reload()));

    auto async = kit::AsyncPreferences::open(path());
    QCOMPARE(await(async->getString("name")), std::nullopt);
    QVERIFY(!await(async->setString("name", "x")));
    QVERIFY(await(async->getKeys()).isEmpty());
    QVERIFY(!async->lastError().isEmpty());
    // The prefix shows which of the two stores an error came from, although both recorders' lines
    // land in one list.
    QVERIFY(records.last().startsWith("AsyncPreferences."));

    QCOMPARE(readBytes(path()), content);
  }

  void lockedFileThenLaterWritesKeepEarlierKeys_data() {
    QTest::addColumn<bool>("shutOut");
    QTest::newRow("readers shut out") << true;
    QTest::newRow("another writer") << false;
  }
  // Opens both stores while another connection holds the file, lets their writes fail, then
  // releases the lock and checks that the next write succeeds without losing keys. With readers
  // shut out, `p` starts without "a", so writing back its memory copy alone would drop that key.
  void lockedFileThenLaterWritesKeepEarlierKeys() {
    QFETCH(bool, shutOut);
    {
      // Seeds one key in each key space and lets both stores go before the lock is taken.
      auto p = kit::Preferences::open(path());
      QVERIFY(await(p->setInt("a", 1)));
      QVERIFY(await(kit::AsyncPreferences::open(path())->setInt("x", 9)));
    }
    FileLock lock(path(), shutOut);
    QVERIFY(lock.ok);

    auto p = kit::Preferences::open(path());
    auto async = kit::AsyncPreferences::open(path());
    if (shutOut) {
      // The default 7 differs from the stored 1, so the result shows whether the load worked.
      QCOMPARE(p->getInt("a", 7), 7);
      QVERIFY(!p->lastError().isEmpty());
      QCOMPARE(await(async->getInt("x")), std::nullopt);
    } else {
      // A writer never keeps readers waiting.
      QCOMPARE(p->getInt("a", 7), 1);
      QCOMPARE(await(async->getInt("x")), std::optional<qint64>(9));
    }
    QVERIFY(!await(p->setString("b", "while locked")));
    QVERIFY(!await(async->setInt("y", 1)));
    QVERIFY(!p->lastError().isEmpty());
    QVERIFY(!async->lastError().isEmpty());
    QVERIFY(!records.isEmpty());

    // The destructor would release only at the end of the test, too late for the writes below.
    lock.release();
    QVERIFY(await(p->setString("c", "after")));
    // A late load fills in the file's keys; the write made while locked went out with this one.
    QCOMPARE(p->getInt("a"), 1);
    auto reopened = kit::Preferences::open(path());
    QCOMPARE(reopened->keys(), (QStringList{"a", "b", "c"}));
    QCOMPARE(reopened->getString("b"), QStringLiteral("while locked"));
    // The same key failed while locked; the async store opened under the lock works again without
    // being reopened.
    QVERIFY(await(async->setInt("y", 2)));
    QCOMPARE(await(async->getKeys()), (QStringList{"x", "y"}));
  }

  void profileNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("default") << "default" << true;
    QTest::newRow("mixed") << "Work_2-b" << true;
    // Sixty-four characters is the longest name accepted; the 65-character row below is the first
    // refused for length.
    QTest::newRow("64 chars") << QString(64, 'a') << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("65 chars") << QString(65, 'a') << false;
    QTest::newRow("parent") << ".." << false;
    QTest::newRow("escape") << "../other" << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("space") << "a b" << false;
    QTest::newRow("dot") << "a.b" << false;
    QTest::newRow("non-ascii") << QStringLiteral("caf\u00e9") << false;
    // A pattern ending in $ could let this through, since $ also matches before a final newline.
    QTest::newRow("newline") << "a\n" << false;
  }
  void profileNames() {
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(kit::isValidProfileName(name), valid);
    if (!valid) {
      // Both path helpers check the name themselves, so a caller that skipped isValidProfileName
      // still can't reach a folder outside the profiles one.
      QVERIFY_THROWS_EXCEPTION(std::invalid_argument, kit::profileDirectory(name));
      QVERIFY_THROWS_EXCEPTION(std::invalid_argument, kit::preferencesFilePath(name));
      return;
    }
    const QString dirPath = kit::profileDirectory(name);
    QCOMPARE(dirPath, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                          "/Talvik/profiles/" + name);
    // profileDirectory creates the folder as well as naming it, open to the user alone.
    QVERIFY(QFileInfo(dirPath).isDir());
    QCOMPARE(modeOf(dirPath), 0700);
    QCOMPARE(kit::preferencesFilePath(name), dirPath + "/preferences.sqlite");
  }

  void defaultInstanceLivesInTheDefaultProfile() {
    // This store lives in the default profile, not in `dir`, so init does not delete its file.
    kit::Preferences &p = kit::Preferences::instance();
    QCOMPARE(p.filePath(), kit::preferencesFilePath());
    QVERIFY(await(p.setString("onboardingComplete", "yes")));
    QCOMPARE(kit::Preferences::open(kit::preferencesFilePath())->getString("onboardingComplete"),
             QStringLiteral("yes"));
    QCOMPARE(modeOf(p.filePath()), 0600);
    // Both default instances share one file and rely on the separate key spaces.
    QCOMPARE(kit::AsyncPreferences::instance().filePath(), p.filePath());
  }
};

TALVIK_TEST(PreferencesTest)
#include "tst_preferences.moc"
