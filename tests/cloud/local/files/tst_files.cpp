/*
 * Drives a `Files` object through its public calls and compares the results, with failures reduced
 * to their code strings by `fileCodeOf`. `FilesTest` runs once per engine row: `init` gives each
 * run an empty SQLite database and forgets the last PostgreSQL one, and `openFiles` picks between
 * them. `FilesNodesTest` takes no engine row; it opens two `Files` on one PostgreSQL database and
 * moves work between them. Besides the public calls, the tests look at what is physically left, as
 * files in the folder or rows in `files_chunks`, since leftover bytes would not show in a read.
 */
#include "cloud/local/files/files.h"
#include "cloud/local/files/file_uploads.h"
#include "cloud/local/files/files_engine.h"
#include "cloud/local/pg/pg_connection.h"
#include "kit/clock.h"
#include "support/test_main.h"
#include "tests/cloud/local/store/store_engines.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <thread>

#include <sqlite3.h>

using namespace cloud::local;

namespace {
QString fileCodeOf(const std::function<void()> &f) {
  try {
    f();
  } catch (const cloud::StorageError &e) {
    return e.code();
  }
  return QStringLiteral("<none>");
}
}  // namespace

// Qt Test runs `init` and `cleanup` around each test function and data row. The `Files` made over
// `db` are locals of the test functions, so they are gone before `cleanup` closes the handle; one
// kept as a member would outlive it.
class FilesTest : public QObject {
  Q_OBJECT
  sqlite3 *db = nullptr;
  QTemporaryDir root;
  QString address;  // the running test's database, on PostgreSQL

  // The files of the running engine: over `db` for SQLite (bytes under `folder`, or in its table
  // without one); over the test's database for PostgreSQL, where each call is another node on it.
  std::unique_ptr<Files> openFiles(const QString &folder) {
    // An empty `folder` is what selects the form that keeps bytes in the SQLite table.
    if (!store_engines::onPostgres()) return std::make_unique<Files>(db, folder);
    // The first call in a test creates the database and later calls join it. `folder` has no
    // effect on this branch.
    if (address.isEmpty()) address = pg_cluster::freshDatabase();
    return std::make_unique<Files>(pgFilesEngine(pg::Connection::open(address)));
  }
  // Counts over a connection of its own, so it sees committed rows and not work still inside
  // another connection's transaction. It needs a PostgreSQL row and an earlier `openFiles` in the
  // same test, because `address` is empty until then.
  qint64 chunkRows() { return pg::Connection::open(address)->exec("SELECT count(*) FROM files_chunks").integer(0, 0); }

 private slots:
  // These global rows are what `onPostgres()` fetches, so the tests of this class depend on them.
  void initTestCase_data() { store_engines::rows(); }
  void init() {
    // Each ":memory:" handle is a separate, empty database, so nothing is carried from one run to
    // the next. It is opened on PostgreSQL rows too, where `openFiles` leaves it alone.
    sqlite3_open(":memory:", &db);
    address.clear();
  }
  void cleanup() { sqlite3_close(db); }

  // Combined with the engine rows this gives four runs, of which the test bodies skip one:
  // PostgreSQL with "in memory".
  void storesBytesAndMetadata_data() {
    QTest::addColumn<bool>("onDisk");
    QTest::newRow("folder") << true;
    QTest::newRow("in memory") << false;
  }
  void storesBytesAndMetadata() {
    QFETCH(bool, onDisk);
    if (store_engines::onPostgres() && !onDisk) QSKIP("The database has one form");
    QTemporaryDir dir;
    const auto owned = openFiles(onDisk ? dir.path() : QString());
    Files &files = *owned;
    FileMetadata meta;
    meta.contentType = QStringLiteral("text/plain");
    meta.cacheControl = QStringLiteral("public, max-age=300");
    meta.customMetadata = kit::Map{{"owner", "u1"}};
    // The leading slash is not part of the stored path, so "/chats/abc/note.txt" and
    // "chats/abc/note.txt" name the same object. The later calls use the form without it.
    const FileObject o = files.put(QStringLiteral("/chats/abc/note.txt"), "hello", meta);
    QCOMPARE(o.path, QStringLiteral("chats/abc/note.txt"));
    QCOMPARE(o.name, QStringLiteral("note.txt"));
    QCOMPARE(o.size, qint64(5));
    // The hash is expected in Base64, not hex: 16 bytes of MD5 become 24 characters, the last two
    // being padding.
    QCOMPARE(o.md5Hash, QStringLiteral("XUFAKrxLKna5cZ2REBfFkg=="));
    QCOMPARE(o.customMetadata["owner"].asString(), QStringLiteral("u1"));
    QCOMPARE(o.downloadTokens.size(), 1);
    QCOMPARE(*files.read(QStringLiteral("chats/abc/note.txt")), QByteArray("hello"));

    // Replacing keeps the creation time and the token; the bytes and size change.
    const FileObject again = files.put(QStringLiteral("chats/abc/note.txt"), "hello again", meta);
    QCOMPARE(again.createdAt, o.createdAt);
    QCOMPARE(again.downloadTokens, o.downloadTokens);
    QCOMPARE(again.size, qint64(11));

    // "chats/abd/x" shares "chats/ab" with the listed prefix but not "chats/abc/", so it must stay
    // out of the list. "chats/abc/sub/y" must be in it, as listing goes below the first level.
    files.put(QStringLiteral("chats/abd/x"), "x");
    files.put(QStringLiteral("chats/abc/sub/y"), "y");
    QStringList listed;
    for (const auto &f : files.list(QStringLiteral("chats/abc/"))) listed << f.path;
    QCOMPARE(listed, (QStringList{"chats/abc/note.txt", "chats/abc/sub/y"}));
    // "sub/y" was stored without metadata, which gives it the general binary type.
    QCOMPARE(files.list(QStringLiteral("chats/abc/"))[1].contentType, QStringLiteral("application/octet-stream"));

    // The result tells whether there was an object to remove, so the second call answers false
    // instead of throwing. `read` likewise gives an empty result for a missing path, while
    // `downloadUrl` throws.
    QVERIFY(files.remove(QStringLiteral("chats/abc/note.txt")));
    QVERIFY(!files.remove(QStringLiteral("chats/abc/note.txt")));
    QVERIFY(!files.read(QStringLiteral("chats/abc/note.txt")));
    QCOMPARE(fileCodeOf([&] { files.downloadUrl(QStringLiteral("chats/abc/note.txt")); }), QStringLiteral("object-not-found"));
    // Three paths were stored and one removed, which leaves two files. The replaced "hello" must
    // not have left a third.
    if (onDisk && !store_engines::onPostgres()) QCOMPARE(QDir(dir.filePath("files")).entryList(QDir::Files).size(), 2);
  }

  void pathsCannotEscapeTheFolder() {
    QTemporaryDir dir;
    // The cloud folder sits one level inside the temporary one, so a file that climbed just out of
    // it would still be found by the search below.
    const QString cloudDir = dir.filePath(QStringLiteral("cloud"));
    const auto owned = openFiles(cloudDir);
    Files &files = *owned;
    const QStringList nasty{"../../escape.txt", "a/../../../b", "..", "/etc/passwd", "x\\..\\..\\y", "ü/%2e%2e/z"};
    for (const QString &p : nasty) {
      // Each object holds its own path as its bytes, and the path must read back under exactly the
      // spelling it was stored with, dots and backslashes included.
      files.put(p, p.toUtf8());
      QCOMPARE(*files.read(p), p.toUtf8());
    }
    // Nothing but hash-named files inside <cloud>/files, and nothing outside it (nothing at all on
    // PostgreSQL, checked below).
    QStringList everywhere;
    QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) everywhere << it.next();
    // Six paths must give six files: fewer would mean that two paths share a file, more that
    // something else was left behind.
    QCOMPARE(everywhere.size(), store_engines::onPostgres() ? 0 : nasty.size());
    for (const QString &f : everywhere) {
      QVERIFY2(f.startsWith(cloudDir + QStringLiteral("/files/")), qPrintable(f));
      QVERIFY(QRegularExpression(QStringLiteral("/[0-9a-f]{64}$")).match(f).hasMatch());
    }
    // These are refused rather than tidied up: an empty path, one of nothing but slashes, one with
    // a line break, and one of 1025 characters.
    QCOMPARE(fileCodeOf([&] { files.put(QString(), "x"); }), QStringLiteral("invalid-argument"));
    QCOMPARE(fileCodeOf([&] { files.put(QStringLiteral("///"), "x"); }), QStringLiteral("invalid-argument"));
    QCOMPARE(fileCodeOf([&] { files.put(QStringLiteral("a\nb"), "x"); }), QStringLiteral("invalid-argument"));
    QCOMPARE(fileCodeOf([&] { files.put(QString(1025, 'a'), "x"); }), QStringLiteral("invalid-argument"));
  }

  void downloadUrlsCarryAWorkingToken() {
    const auto owned = openFiles(QString());
    Files &files = *owned;
    files.setServerPort(4321);
    files.put(QStringLiteral("avatars/u1/1700000000000.jpg"), "img");
    const QString url = files.downloadUrl(QStringLiteral("avatars/u1/1700000000000.jpg"));
    // Stored without a server: each reader's own cloud serves it.
    QVERIFY2(url.startsWith(QStringLiteral("talvik-storage://talvik-local/o/avatars%2Fu1%2F1700000000000.jpg?alt=media&token=")),
             qPrintable(url));
    // Takes what follows the last '=', so "alt=media&token=abc" gives "abc". This relies on the
    // token being the last item of the query and having no '=' in it.
    const QString token = QUrl(url).query().section('=', -1);
    QCOMPARE(files.resolveUrl(QUrl(url)).toString(QUrl::FullyEncoded),
             QStringLiteral("http://127.0.0.1:4321/v0/b/talvik-local/o/avatars%2Fu1%2F1700000000000.jpg?alt=media&token=") + token);
    QVERIFY(token.size() >= 32);
    QVERIFY(files.checkToken(QStringLiteral("avatars/u1/1700000000000.jpg"), token));
    // A token of the right length with its last character replaced must fail, and so must an empty
    // one.
    QVERIFY(!files.checkToken(QStringLiteral("avatars/u1/1700000000000.jpg"), token.left(token.size() - 1) + 'x'));
    QVERIFY(!files.checkToken(QStringLiteral("avatars/u1/1700000000000.jpg"), QString()));
    // Tokens belong to one object.
    files.put(QStringLiteral("avatars/u2/1.jpg"), "other");
    QVERIFY(!files.checkToken(QStringLiteral("avatars/u2/1.jpg"), token));
  }

  // The first two rows are rewritten to this process's port, for example 39001 to 4321, with path
  // and token untouched. The last three must come back exactly as given: another host, a loopback
  // address outside the file route, and a location that names no object.
  void downloadAddressesResolveAgainstThisCloud_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("resolved");
    QTest::newRow("location") << "talvik-storage://talvik-local/o/a%2Fb%20c.jpg?alt=media&token=t1"
                              << "http://127.0.0.1:4321/v0/b/talvik-local/o/a%2Fb%20c.jpg?alt=media&token=t1";
    // Written before locations existed: the writing process's port, long gone.
    QTest::newRow("older loopback form") << "http://127.0.0.1:39001/v0/b/talvik-local/o/a%2Fb.jpg?alt=media&token=t2"
                                         << "http://127.0.0.1:4321/v0/b/talvik-local/o/a%2Fb.jpg?alt=media&token=t2";
    QTest::newRow("web address") << "https://example.org/v0/b/talvik-local/o/a.jpg?token=t3"
                                 << "https://example.org/v0/b/talvik-local/o/a.jpg?token=t3";
    QTest::newRow("loopback, not a file") << "http://127.0.0.1:39001/api/x" << "http://127.0.0.1:39001/api/x";
    QTest::newRow("location without a path") << "talvik-storage://talvik-local/?token=t4"
                                             << "talvik-storage://talvik-local/?token=t4";
  }
  // Nothing is stored here, so resolving has to work from the address alone, without looking the
  // object up.
  void downloadAddressesResolveAgainstThisCloud() {
    QFETCH(QString, stored);
    QFETCH(QString, resolved);
    const auto owned = openFiles(QString());
    Files &files = *owned;
    files.setServerPort(4321);
    // The fully encoded form keeps %2F and %20 visible, so a path decoded on the way would fail
    // the comparison.
    QCOMPARE(files.resolveUrl(QUrl(stored)).toString(QUrl::FullyEncoded), resolved);
  }

  void piecesBecomeTheObjectOnlyWhenComplete_data() { storesBytesAndMetadata_data(); }
  // The object appears whole at the finish, replacing an older one in one step (its token kept),
  // and an upload that never finishes changes nothing and leaves no part behind.
  void piecesBecomeTheObjectOnlyWhenComplete() {
    QFETCH(bool, onDisk);
    if (store_engines::onPostgres() && !onDisk) QSKIP("The database has one form");
    QTemporaryDir dir;
    const auto owned = openFiles(onDisk ? dir.path() : QString());
    Files &files = *owned;
    const auto ada = cloud::Caller::user(QStringLiteral("ada"));
    // Stored first so that the finish below is a replacement; its token is compared with the new
    // object's.
    const FileObject old = files.put(QStringLiteral("v/clip.mp4"), "old bytes");
    FileMetadata meta;
    meta.contentType = QStringLiteral("video/mp4");
    // The full size, 10 bytes, is declared at the start, and later pieces and the finish are
    // checked against it.
    const QString id = files.uploads().begin(QStringLiteral("/v/clip.mp4"), 10, meta, ada);
    // `append` takes the offset of the piece and returns the total received so far, which is the
    // offset the next piece must have.
    QCOMPARE(files.uploads().append(id, 0, "01234", ada), qint64(5));
    // Three refusals at 5 of 10 bytes: offset 0 is already taken, six bytes at offset 5 would make
    // 11, and a finish would come too early. None of them ends the session or moves its count, as
    // the append at offset 5 below still succeeds and reaches 10.
    QCOMPARE(fileCodeOf([&] { files.uploads().append(id, 0, "01234", ada); }), QStringLiteral("invalid-argument"));
    QCOMPARE(fileCodeOf([&] { files.uploads().append(id, 5, "567890", ada); }), QStringLiteral("invalid-argument"));
    QCOMPARE(fileCodeOf([&] { files.uploads().finish(id, ada); }), QStringLiteral("invalid-argument"));
    QCOMPARE(*files.read(QStringLiteral("v/clip.mp4")), QByteArray("old bytes"));
    QCOMPARE(files.uploads().append(id, 5, "56789", ada), qint64(10));
    const FileObject stored = files.uploads().finish(id, ada);
    QCOMPARE(*files.read(QStringLiteral("v/clip.mp4")), QByteArray("0123456789"));
    QCOMPARE(stored.contentType, QStringLiteral("video/mp4"));
    // The hash of an object sent in pieces equals that of the same bytes stored in one call. This
    // `put` also adds the "v/same" row counted at the end.
    QCOMPARE(stored.md5Hash, files.put(QStringLiteral("v/same"), "0123456789").md5Hash);
    QCOMPARE(stored.downloadTokens, old.downloadTokens);
    // The finish closed the session, so the id is unknown now; the code is that of a missing
    // object, not of a wrong offset.
    QCOMPARE(fileCodeOf([&] { files.uploads().append(id, 10, "x", ada); }), QStringLiteral("object-not-found"));

    const QString dropped = files.uploads().begin(QStringLiteral("v/never.mp4"), 4, meta, ada);
    files.uploads().append(dropped, 0, "ab", ada);
    files.uploads().abort(dropped, ada);
    QVERIFY(!files.metadata(QStringLiteral("v/never.mp4")));
    QCOMPARE(files.uploads().openSessions(), 0);
    // The upload's two pieces and "v/same": nothing of the replaced or the aborted bytes is left.
    if (store_engines::onPostgres()) QCOMPARE(chunkRows(), 3);
    else if (onDisk) QVERIFY(QDir(files.partFolder()).entryList(QDir::Files).isEmpty());
  }

  // A session nobody touches for an hour goes with its part; so do parts an ended process left.
  void abandonedUploadsAreSwept() {
    QTemporaryDir dir;
    kit::FakeClock clock(QDateTime::currentDateTimeUtc());
    const auto ada = cloud::Caller::user(QStringLiteral("ada"));
    {
      // The inner block destroys this `Files` before `reopened` is made on the same folder,
      // standing in for a process that has ended.
      const auto owned = openFiles(dir.path());
      Files &files = *owned;
      const QString id = files.uploads().begin(QStringLiteral("v/a.mp4"), 4, {}, ada);
      files.uploads().append(id, 0, "ab", ada);
      if (!store_engines::onPostgres()) QCOMPARE(QDir(files.partFolder()).entryList(QDir::Files).size(), 1);
      // The hour counts from the last piece, not from the beginning: this append comes after 59
      // minutes, and the sweep 61 minutes after the append.
      clock.setNow(kit::Clock::nowUtc().addSecs(59 * 60));
      files.uploads().append(id, 2, "c", ada);  // still in use
      clock.setNow(kit::Clock::nowUtc().addSecs(61 * 60));
      files.uploads().sweep();
      QCOMPARE(files.uploads().openSessions(), 0);
      // On PostgreSQL the pieces of an unfinished upload are already rows in `files_chunks`, so
      // the sweep has to delete them there as it deletes the part file on disk.
      if (store_engines::onPostgres()) QCOMPARE(chunkRows(), 0);
      else QVERIFY(QDir(files.partFolder()).entryList(QDir::Files).isEmpty());
      QCOMPARE(fileCodeOf([&] { files.uploads().append(id, 3, "d", ada); }), QStringLiteral("object-not-found"));
      QVERIFY(!files.metadata(QStringLiteral("v/a.mp4")));
    }
    if (store_engines::onPostgres()) return;  // the rest is of part files
    // Spelled out by hand because no `Files` is open at this point to ask for `partFolder()`.
    const QString parts = QDir(dir.filePath("files")).filePath("uploads");
    auto leave = [&](const QString &name, qint64 ageSecs) {
      QFile f(QDir(parts).filePath(name));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("left");
      f.close();
      // `setFileTime` needs an open file. The data was written and closed first, so no later flush
      // can set the modification time back to now. The age counts from the system time, not from
      // the fake clock.
      QVERIFY(f.open(QIODevice::ReadOnly));
      f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-ageSecs), QFileDevice::FileModificationTime);
    };
    leave("talvik-upload-old.part", 2 * 3600);
    leave("talvik-upload-recent.part", 60);  // another process may still write it
    // Opening is enough to clear old parts; no `sweep()` is called. The two-hour-old part goes and
    // the one of 60 seconds stays.
    Files reopened(db, dir.path());
    QCOMPARE(QDir(parts).entryList(QDir::Files), QStringList{"talvik-upload-recent.part"});
  }

  // Sessions are their owner's: to anyone else one is as unknown as a made-up id.
  void sessionsBelongToWhoBeganThem() {
    const auto owned = openFiles(QString());
    Files &files = *owned;
    const auto ada = cloud::Caller::user(QStringLiteral("ada"));
    const auto bola = cloud::Caller::user(QStringLiteral("bola"));
    const QString id = files.uploads().begin(QStringLiteral("v/b.mp4"), 2, {}, ada);
    // Even a correct offset does not help another caller, and the answer does not reveal that the
    // session exists. Server rights are no exception, as the third refusal shows.
    QCOMPARE(fileCodeOf([&] { files.uploads().append(id, 0, "x", bola); }), QStringLiteral("object-not-found"));
    QCOMPARE(fileCodeOf([&] { files.uploads().abort(id, bola); }), QStringLiteral("object-not-found"));
    QCOMPARE(fileCodeOf([&] { files.uploads().append(id, 0, "x", cloud::Caller::serverRights()); }), QStringLiteral("object-not-found"));
    // Offset 0 is still the right one, so the refused appends added nothing and the refused
    // `abort` did not close the session.
    QCOMPARE(files.uploads().append(id, 0, "xy", ada), qint64(2));
    QCOMPARE(fileCodeOf([&] { files.uploads().finish(id, bola); }), QStringLiteral("object-not-found"));
    QCOMPARE(files.uploads().finish(id, ada).size, qint64(2));
    // All of these name the same path: the limit counts open sessions, not distinct objects. The
    // call after the last permitted one is refused.
    for (int i = 0; i < FileUploads::maxOpenPerCaller; ++i) files.uploads().begin(QStringLiteral("v/c.mp4"), 1, {}, bola);
    QCOMPARE(fileCodeOf([&] { files.uploads().begin(QStringLiteral("v/c.mp4"), 1, {}, bola); }),
             QStringLiteral("resource-exhausted"));
    files.uploads().begin(QStringLiteral("v/c.mp4"), 1, {}, ada);  // one caller's count is not another's
  }
};

// Nodes on one database: what one stores, every other reads, with the same tokens; an upload begun on
// one takes its next pieces on any, each piece once however many nodes it is sent to.
class FilesNodesTest : public QObject {
  Q_OBJECT

 private slots:
  void anyNodeServesAnyFile() {
    const QString address = pg_cluster::freshDatabase();
    QVERIFY(!address.isEmpty());
    Files one(pgFilesEngine(pg::Connection::open(address)));
    Files two(pgFilesEngine(pg::Connection::open(address)));
    auto pg = pg::Connection::open(address);
    // Counted over a third connection, so the number is what the nodes have committed, across all
    // objects.
    const auto chunks = [&] { return pg->exec("SELECT count(*) FROM files_chunks").integer(0, 0); };

    // Larger than a row of bytes holds: it is stored in pieces and read back whole.
    QByteArray big(5 * 1024 * 1024 / 2, Qt::Uninitialized);
    // Varied bytes, so that rows lost or joined in the wrong order would change the content.
    for (qsizetype i = 0; i < big.size(); ++i) big[i] = char((i * 7919) >> 5);
    FileMetadata meta;
    meta.contentType = QStringLiteral("image/png");
    const FileObject stored = one.put(QStringLiteral("chats/c1/ada/p.png"), big, meta);
    // 2.5 MiB is 2,621,440 bytes; in rows of at most 1 MiB that makes two full rows and a half
    // one.
    QCOMPARE(chunks(), 3);
    QCOMPARE(*two.read(QStringLiteral("chats/c1/ada/p.png")), big);
    QCOMPARE(two.metadata(QStringLiteral("chats/c1/ada/p.png"))->md5Hash, stored.md5Hash);
    // The token is stored with the object, so the address made by one node carries a token the
    // other accepts, and both nodes give the same address.
    const QString token = QUrl(one.downloadUrl(QStringLiteral("chats/c1/ada/p.png"))).query().section('=', -1);
    QVERIFY(two.checkToken(QStringLiteral("chats/c1/ada/p.png"), token));
    QCOMPARE(two.downloadUrl(QStringLiteral("chats/c1/ada/p.png")), one.downloadUrl(QStringLiteral("chats/c1/ada/p.png")));
    std::unique_ptr<QIODevice> device = two.openRead(QStringLiteral("chats/c1/ada/p.png"));
    QVERIFY(device);
    QCOMPARE(device->readAll(), big);

    // Replaced on the other node: the new bytes everywhere, the token kept, the old pieces gone.
    two.put(QStringLiteral("chats/c1/ada/p.png"), "small", meta);
    QCOMPARE(*one.read(QStringLiteral("chats/c1/ada/p.png")), QByteArray("small"));
    QVERIFY(one.checkToken(QStringLiteral("chats/c1/ada/p.png"), token));
    QCOMPARE(chunks(), 1);

    const auto ada = cloud::Caller::user(QStringLiteral("ada"));
    const auto bola = cloud::Caller::user(QStringLiteral("bola"));
    const QString id = one.uploads().begin(QStringLiteral("v/clip.mp4"), 6, meta, ada);
    // The id came from the other node: the session and its offset are in the shared database, not
    // in the memory of the node that began it.
    QCOMPARE(two.uploads().append(id, 0, "abc", ada), qint64(3));
    // The same piece again, to the first node (an answer lost on the way): not taken twice.
    QCOMPARE(fileCodeOf([&] { one.uploads().append(id, 0, "abc", ada); }), QStringLiteral("invalid-argument"));
    QCOMPARE(fileCodeOf([&] { one.uploads().append(id, 3, "def", bola); }), QStringLiteral("object-not-found"));
    // Still 3, so neither the repeated piece nor the one from the wrong caller was counted.
    QCOMPARE(two.uploads().session(id, ada).received, qint64(3));
    QCOMPARE(one.uploads().append(id, 3, "def", ada), qint64(6));
    QCOMPARE(two.uploads().finish(id, ada).size, qint64(6));
    // A finish on one node closes the session for both, so an object cannot be finished twice.
    QCOMPARE(fileCodeOf([&] { one.uploads().finish(id, ada); }), QStringLiteral("object-not-found"));
    QCOMPARE(*one.read(QStringLiteral("v/clip.mp4")), QByteArray("abcdef"));
    QCOMPARE(one.uploads().openSessions(), 0);

    QVERIFY(one.remove(QStringLiteral("v/clip.mp4")));
    QVERIFY(!two.read(QStringLiteral("v/clip.mp4")));
    QVERIFY(!two.remove(QStringLiteral("v/clip.mp4")));
    // The row left is "small" under "chats/c1/ada/p.png"; both rows of the clip went with it.
    QCOMPARE(chunks(), 1);
  }

  // A large object is read a row at a time from one snapshot, on whichever thread reads it: replaced
  // and then removed by another node halfway through, it still comes out whole as it was opened. A
  // piece sent larger than a row is stored in rows too.
  void aLargeObjectStreamsFromOneSnapshot() {
    const QString address = pg_cluster::freshDatabase();
    QVERIFY(!address.isEmpty());
    Files one(pgFilesEngine(pg::Connection::open(address)));
    Files two(pgFilesEngine(pg::Connection::open(address)));
    auto pg = pg::Connection::open(address);
    const auto ada = cloud::Caller::user(QStringLiteral("ada"));
    QByteArray big(5 * 1024 * 1024 / 2 + 1000, Qt::Uninitialized);
    for (qsizetype i = 0; i < big.size(); ++i) big[i] = char((i * 131 + i / 7919) % 251);
    const QString id = one.uploads().begin(QStringLiteral("v/big.mp4"), big.size(), {}, ada);
    // The first piece is 2,097,162 bytes, which splits into 1 MiB, 1 MiB and 10 bytes. The second
    // is the remaining 525,278 bytes and fits one row.
    one.uploads().append(id, 0, big.left(2 * 1024 * 1024 + 10), ada);
    one.uploads().append(id, 2 * 1024 * 1024 + 10, big.mid(2 * 1024 * 1024 + 10), ada);
    one.uploads().finish(id, ada);
    // Three rows from the first piece and one from the second. Finishing does not pack them again:
    // 2,622,440 bytes would otherwise fit in three.
    QCOMPARE(pg->exec("SELECT count(*) FROM files_chunks").integer(0, 0), 4);
    QCOMPARE(pg->exec("SELECT max(length(data)) FROM files_chunks").integer(0, 0), 1024 * 1024);

    std::unique_ptr<QIODevice> device = one.openRead(QStringLiteral("v/big.mp4"));
    QVERIFY(device);
    QCOMPARE(device->size(), big.size());
    // Only the first 64 KiB are read before the object is replaced and removed, so the rest has to
    // come from the state the device was opened on.
    QByteArray got = device->read(64 * 1024);
    two.put(QStringLiteral("v/big.mp4"), "replaced");
    QVERIFY(two.remove(QStringLiteral("v/big.mp4")));
    // The rows are really gone for other connections, while the open device must still deliver
    // them.
    QCOMPARE(pg->exec("SELECT count(*) FROM files_chunks").integer(0, 0), 0);
    // The main thread touches neither `device` nor `got` until the join, so the two need no lock.
    // An empty read ends the loop.
    std::thread reader([&] {
      for (QByteArray piece = device->read(64 * 1024); !piece.isEmpty(); piece = device->read(64 * 1024)) got += piece;
    });
    reader.join();
    QVERIFY(device->atEnd());
    QCOMPARE(got.size(), big.size());
    QVERIFY(got == big);
    // The old state belongs to the device opened earlier; a new open sees the removal and gives
    // null.
    QVERIFY(!one.openRead(QStringLiteral("v/big.mp4")));
  }

  // Sessions begun at once through several nodes count together against the caller's limit.
  void openSessionsCountAcrossNodes() {
    const QString address = pg_cluster::freshDatabase();
    QVERIFY(!address.isEmpty());
    Files one(pgFilesEngine(pg::Connection::open(address)));
    Files two(pgFilesEngine(pg::Connection::open(address)));
    const auto ada = cloud::Caller::user(QStringLiteral("ada"));
    // Alternates between the nodes, starting with `two`, so each begins about half of the
    // sessions. A count kept per node would still have room, and the two refusals below would not
    // come.
    for (int i = 0; i < FileUploads::maxOpenPerCaller; ++i) (i % 2 ? one : two).uploads().begin(QStringLiteral("v/c.mp4"), 1, {}, ada);
    QCOMPARE(fileCodeOf([&] { one.uploads().begin(QStringLiteral("v/c.mp4"), 1, {}, ada); }), QStringLiteral("resource-exhausted"));
    QCOMPARE(fileCodeOf([&] { two.uploads().begin(QStringLiteral("v/c.mp4"), 1, {}, ada); }), QStringLiteral("resource-exhausted"));
  }
};

TALVIK_TEST(FilesTest)
TALVIK_TEST(FilesNodesTest)
#include "tst_files.moc"
