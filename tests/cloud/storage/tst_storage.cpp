/*
 * Uploads, reads, lists the state of and removes cloud files through the storage client, against a
 * CloudTestbed that each test builds for itself. Most bytes come from one repeating formula, so
 * what is read back can be compared with a freshly computed array. Upload progress is observed by
 * listening to a task's snapshots. Where the order of reading and sending matters, CountingSource
 * supplies the bytes and WatchedFiles stands between the client and the cloud's backend to compare
 * the two positions. Tests that write to scratch folders must open them with storageScratch and
 * sign in first.
 */
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "cloud/backend/files_backend.h"
#include "cloud/local/files/file_uploads.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace cloud;
using kit::test::await;
using talvik::test::CloudTestbed;

namespace {

// The values repeat every 251 bytes, which does not divide the piece sizes used here: 64 KiB
// leaves a remainder of 25. A piece that is lost, doubled or put in the wrong place therefore
// changes the result.
QByteArray pattern(qint64 n) {
  QByteArray b(n, Qt::Uninitialized);
  for (qint64 i = 0; i < n; ++i) b[i] = char(i * 31 % 251);
  return b;
}

// The listener captures this, so a Progress has to stay where it was built while it is subscribed.
// The subscription is the last member and so is destroyed first, before the events it writes to.
struct Progress {
  std::vector<TaskSnapshot> events;
  bool ended = false;
  kit::Subscription sub;
  explicit Progress(const UploadTask &task) {
    // The first snapshot arrives during this call, which is why the subscription is made in the
    // body, when events is already constructed.
    sub = task.snapshotEvents().listen(
        nullptr, [this](const TaskSnapshot &s) { events.push_back(s); }, {}, [this] { ended = true; });
  }
};

// A source of `total` patterned bytes that counts how far it has been read.
class CountingSource : public QIODevice {
 public:
  explicit CountingSource(qint64 total) : total(total) { open(QIODevice::ReadOnly); }
  qint64 size() const override { return total; }
  bool isSequential() const override { return false; }
  // Serves as both the read position and the count that WatchedFiles looks at.
  qint64 readBytes = 0;

 protected:
  qint64 readData(char *data, qint64 max) override {
    // At the end of the source this is 0, as readBytes has reached total.
    const qint64 n = std::min(max, total - readBytes);
    // Indexing from readBytes makes the content equal to pattern(total), whatever sizes it is read
    // in.
    for (qint64 i = 0; i < n; ++i) data[i] = char((readBytes + i) * 31 % 251);
    readBytes += n;
    return n;
  }
  qint64 writeData(const char *, qint64) override { return -1; }

 private:
  qint64 total;
};

// The cloud's files, noting how far the source had been read ahead of what the cloud had taken.
class WatchedFiles : public FilesBackend {
 public:
  explicit WatchedFiles(std::shared_ptr<FilesBackend> inner) : inner(std::move(inner)) {}
  std::shared_ptr<FilesBackend> inner;
  // Borrowed: the upload owns the source, so this has to be cleared once the task is over. While
  // null, nothing is measured.
  const CountingSource *source = nullptr;
  qint64 mostReadAhead = 0;
  int wholePuts = 0;
  int pieces = 0;

  QString bucket() const override { return inner->bucket(); }
  // Counted apart from the pieces, so a test can tell an upload sent whole from one sent through a
  // session.
  kit::Task<FileInfo> put(QString path, QByteArray data, FileUpload upload) override {
    ++wholePuts;
    return inner->put(path, data, upload);
  }
  kit::Task<std::optional<FileInfo>> metadata(QString path, Caller caller) override { return inner->metadata(path, caller); }
  kit::Task<std::optional<QByteArray>> read(QString path, Caller caller) override { return inner->read(path, caller); }
  kit::Task<bool> remove(QString path, Caller caller) override { return inner->remove(path, caller); }
  kit::Task<QString> downloadUrl(QString path, Caller caller) override { return inner->downloadUrl(path, caller); }
  kit::Task<QString> beginUpload(QString path, qint64 total, FileUpload upload) override {
    return inner->beginUpload(path, total, upload);
  }
  kit::Task<qint64> appendUpload(QString session, qint64 offset, QByteArray piece, Caller caller) override {
    ++pieces;
    // Offset is where this piece starts, so the difference includes the piece itself. With 64 KiB
    // pieces the second call has offset 65536 and 131072 bytes read, which gives 65536; a source
    // read in full beforehand would give its whole size at offset 0.
    if (source) mostReadAhead = std::max(mostReadAhead, source->readBytes - offset);
    return inner->appendUpload(session, offset, piece, caller);
  }
  kit::Task<FileInfo> finishUpload(QString session, Caller caller) override { return inner->finishUpload(session, caller); }
  kit::Task<void> abortUpload(QString session, Caller caller) override { return inner->abortUpload(session, caller); }
};

// The folders these tests write in, open to every signed-in user.
void storageScratch(CloudTestbed &bed) {
  for (const char *root : {"chats", "uploads", "a"}) bed.cloud().files().rules().open(root);
}

}  // namespace

// Qt Test runs the private slots one by one, and a failed QCOMPARE or QVERIFY leaves only the slot
// it stands in.
class StorageTest : public QObject {
  Q_OBJECT
 private slots:
  void references() {
    CloudTestbed bed;
    // The leading slash is dropped, so the path compares equal to one written without it.
    const auto ref = bed.storage().ref("/chats/c1/photo.jpg");
    QCOMPARE(ref.fullPath(), QString("chats/c1/photo.jpg"));
    QCOMPARE(ref.name(), QString("photo.jpg"));
    QCOMPARE(ref.parent()->fullPath(), QString("chats/c1"));
    QCOMPARE(ref.parent()->child("other/x.png").fullPath(), QString("chats/c1/other/x.png"));
    QCOMPARE(ref.root().fullPath(), QString());
    // The root has an empty path and no parent, whereas a top-level name such as "top" does have
    // one: the root.
    QVERIFY(!ref.root().parent());
    QCOMPARE(bed.storage().ref("top").parent()->fullPath(), QString());
  }

  void roundTrip() {
    CloudTestbed bed;
    storageScratch(bed);
    bed.signInAs("ada");
    const auto ref = bed.storage().ref("chats/c1/photo.jpg");
    const QByteArray bytes = pattern(5000);
    const auto meta = await(ref.putData(bytes, SettableMetadata{"image/jpeg", "max-age=60", kit::Map{{"by", "ada"}}}).result());
    QCOMPARE(meta.size, qint64(5000));
    QCOMPARE(meta.fullPath, ref.fullPath());
    QCOMPARE(meta.contentType, QString("image/jpeg"));

    QCOMPARE(await(ref.getData(5000)), bytes);
    // The limit given to getData is inclusive: 5000 lets the 5000 bytes through and 4999 refuses
    // them.
    QCOMPARE(talvik::test::errorCodeOf<StorageError>([&] { await(ref.getData(4999)); }), QString("download-size-exceeded"));
    const auto read = await(ref.getMetadata());
    QCOMPARE(read.cacheControl, QString("max-age=60"));
    QCOMPARE(read.customMetadata.value("by").asString(), QString("ada"));
    QVERIFY(!read.md5Hash.isEmpty());
    const QString url = await(ref.getDownloadURL());
    // The address resolves to the port this bed's cloud is listening on.
    QCOMPARE(bed.cloud().files().resolveUrl(QUrl(url)).port(), int(bed.cloud().port()));

    // From here on each call on the reference reports the missing object, a second remove
    // included.
    await(ref.remove());
    QCOMPARE(talvik::test::errorCodeOf<StorageError>([&] { await(ref.getData(5000)); }), QString("object-not-found"));
    QCOMPARE(talvik::test::errorCodeOf<StorageError>([&] { await(ref.getMetadata()); }), QString("object-not-found"));
    QCOMPARE(talvik::test::errorCodeOf<StorageError>([&] { await(ref.getDownloadURL()); }), QString("object-not-found"));
    QCOMPARE(talvik::test::errorCodeOf<StorageError>([&] { await(ref.remove()); }), QString("object-not-found"));

    // A cloud file that fails underneath is a service that stays out of reach.
    bed.cloud().database().exec("DROP TABLE files_objects");
    // The dropped table leaves this bed's files unusable, so this check has to stay last.
    QCOMPARE(talvik::test::errorCodeOf<StorageError>([&] { await(ref.putData("x").result()); }), QString("retry-limit-exceeded"));
  }

  void progressInChunks() {
    CloudTestbed bed;
    storageScratch(bed);
    bed.signInAs("ada");
    // The second option is the piece size: 1,000,000 bytes make 15 pieces of 65,536 and a last one
    // of 16,960.
    Storage storage(bed.cloud().filesBackend(), bed.auth().uidProvider(), Storage::Options{1024 * 1024, 64 * 1024});
    QTemporaryDir dir;
    const QString local = dir.filePath("big.bin");
    const QByteArray bytes = pattern(1000 * 1000);
    QFile f(local);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();

    auto task = storage.ref("uploads/big.bin").putFile(local, SettableMetadata{"application/octet-stream", {}, {}});
    Progress progress(task);
    QCOMPARE(progress.events.size(), size_t(1));  // the start, before any chunk
    const auto meta = await(task.result());
    QCOMPARE(meta.size, qint64(bytes.size()));
    QVERIFY(progress.ended);
    const auto &ev = progress.events;
    QCOMPARE(ev.front(), (TaskSnapshot{0, bytes.size(), TaskState::running}));
    QCOMPARE(ev.back(), (TaskSnapshot{bytes.size(), bytes.size(), TaskState::success}));
    // The last piece brings no running snapshot of its own; its bytes are first reported together
    // with success.
    QCOMPARE(int(ev.size()), 1 + 16);  // 15 running chunks of 64 KiB, then the last one with success
    // Strictly greater, so a snapshot repeated with the same count fails as well.
    for (size_t i = 1; i < ev.size(); ++i) QVERIFY(ev[i].bytesTransferred > ev[i - 1].bytesTransferred);
    QCOMPARE(await(storage.ref("uploads/big.bin").getData(bytes.size())), bytes);
    QVERIFY(!task.cancel());  // finished
  }

  void cancelMidway() {
    CloudTestbed bed;
    storageScratch(bed);
    bed.signInAs("ada");
    Storage storage(bed.cloud().filesBackend(), bed.auth().uidProvider(), Storage::Options{1024 * 1024, 16 * 1024});
    auto task = storage.ref("uploads/c.bin").putData(pattern(512 * 1024));
    std::vector<TaskSnapshot> events;
    auto sub = task.snapshotEvents().listen(nullptr, [&](const TaskSnapshot &s) {
      // Recorded before cancelling, so that a canceled snapshot delivered from within cancel()
      // would still come after this one.
      events.push_back(s);
      // The canceled snapshot carries the same 49,152 bytes, so without the check on the state it
      // would call cancel() again from its own event.
      if (s.bytesTransferred >= 3 * 16 * 1024 && s.state == TaskState::running) task.cancel();
    });
    QCOMPARE(talvik::test::errorCodeOf<StorageError>([&] { await(task.result()); }), QString("canceled"));
    QCOMPARE(events.back().state, TaskState::canceled);
    // The count stops at the third of 32 pieces: nothing more is reported as sent after the
    // cancel.
    QCOMPARE(events.back().bytesTransferred, qint64(3 * 16 * 1024));
    QCOMPARE(talvik::test::errorCodeOf<StorageError>([&] { await(storage.ref("uploads/c.bin").getMetadata()); }), QString("object-not-found"));
  }

  // However large the source, it is read no further than the piece being sent, and the object is
  // only there once the last piece is in.
  void aLargeSourceIsReadOnePieceAtATime() {
    CloudTestbed bed;
    storageScratch(bed);
    bed.signInAs("ada");
    auto files = std::make_shared<WatchedFiles>(bed.cloud().filesBackend());
    Storage storage(files, bed.auth().uidProvider(), Storage::Options{64 * 1024 * 1024, 64 * 1024});
    auto source = std::make_unique<CountingSource>(3 * 1024 * 1024 + 5);
    // Taken before the move below, which hands the source to the upload.
    files->source = source.get();
    auto task = storage.ref("uploads/long.bin").putStream(std::move(source), 3 * 1024 * 1024 + 5);
    bool seenBeforeTheEnd = false;
    auto sub = task.snapshotEvents().listen(nullptr, [&](const TaskSnapshot &s) {
      // Asks the cloud directly while pieces are still arriving. The start is left out by the byte
      // count and the finished upload by the state.
      if (s.state == TaskState::running && s.bytesTransferred > 0 && bed.cloud().files().metadata("uploads/long.bin"))
        seenBeforeTheEnd = true;
    });
    const auto meta = await(task.result());
    files->source = nullptr;
    QCOMPARE(meta.size, qint64(3 * 1024 * 1024 + 5));
    QCOMPARE(files->wholePuts, 0);
    // 3 MiB is 48 pieces of 64 KiB, and the 5 bytes over need a 49th.
    QCOMPARE(files->pieces, 49);
    QVERIFY2(files->mostReadAhead <= 64 * 1024, qPrintable(QString::number(files->mostReadAhead)));
    QVERIFY(!seenBeforeTheEnd);
    QCOMPARE(await(storage.ref("uploads/long.bin").getData(meta.size)), pattern(meta.size));
    QCOMPARE(bed.cloud().files().uploads().openSessions(), 0);
  }

  // A large upload stopped halfway leaves no object and no session behind.
  void aCanceledUploadInPiecesLeavesNothing() {
    CloudTestbed bed;
    storageScratch(bed);
    bed.signInAs("ada");
    Storage storage(bed.cloud().filesBackend(), bed.auth().uidProvider(), Storage::Options{1024 * 1024, 16 * 1024});
    // There are 16 pieces of 16 KiB, and the listener stops the upload at the eighth, when 131,072
    // bytes are in.
    auto task = storage.ref("uploads/half.bin").putStream(std::make_unique<CountingSource>(256 * 1024), 256 * 1024);
    auto sub = task.snapshotEvents().listen(nullptr, [&](const TaskSnapshot &s) {
      if (s.bytesTransferred >= 128 * 1024 && s.state == TaskState::running) task.cancel();
    });
    QCOMPARE(talvik::test::errorCodeOf<StorageError>([&] { await(task.result()); }), QString("canceled"));
    // Waits instead of comparing once, as the session may be closed after the result has already
    // failed.
    TRY_COMPARE(bed.cloud().files().uploads().openSessions(), 0);
    QVERIFY(!bed.cloud().files().metadata("uploads/half.bin"));
  }

  void sizeLimit() {
    CloudTestbed bed;
    storageScratch(bed);
    bed.signInAs("ada");
    bed.storage().setMaxUploadBytes(1000);
    // One byte over the limit; the upload of exactly 1000 bytes at the end shows that the limit
    // itself is allowed.
    auto tooBig = bed.storage().ref("a/big").putData(pattern(1001));
    try {
      await(tooBig.result());
      QFAIL("over the limit");
    } catch (const StorageError &e) {
      QCOMPARE(e.code(), QString("invalid-argument"));
      QVERIFY2(QString::fromUtf8(e.what()).contains("limited"), e.what());
    }
    // The failure is kept in the task's own snapshot too, not only thrown from result().
    QCOMPARE(tooBig.snapshot().state, TaskState::error);
    QCOMPARE(await(bed.storage().ref("a/fits").putData(pattern(1000)).result()).size, qint64(1000));
  }

  void unauthorizedWhenSignedOut() {
    CloudTestbed bed;
    storageScratch(bed);
    bed.signInAs("ada");
    const auto ref = bed.storage().ref("a/file.txt");
    // The object has to exist before signing out, so that the refusals below cannot be mistaken
    // for a missing file.
    await(ref.putData("hello").result());
    bed.signOut();
    QCOMPARE(talvik::test::errorCodeOf<StorageError>([&] { await(ref.putData("x").result()); }), QString("unauthorized"));
    QCOMPARE(talvik::test::errorCodeOf<StorageError>([&] { await(ref.getData(100)); }), QString("unauthorized"));
    QCOMPARE(talvik::test::errorCodeOf<StorageError>([&] { await(ref.getDownloadURL()); }), QString("unauthorized"));
    QCOMPARE(talvik::test::errorCodeOf<StorageError>([&] { await(ref.remove()); }), QString("unauthorized"));
    // A disabled account is as signed out.
    storageScratch(bed);
    const QString uid = bed.signInAs("ada");
    // The client stays signed in here; it is the account's state in the cloud that turns the call
    // away.
    bed.cloud().accounts().setDisabled(uid, true);
    QCOMPARE(talvik::test::errorCodeOf<StorageError>([&] { await(ref.getMetadata()); }), QString("unauthorized"));
  }

  // A picture's address lives in documents (a profile's photoURL) long after the process that uploaded
  // it has ended; every reader gets it from its own cloud, with the token still checked.
  void storedUrlOutlivesTheWritingProcess() {
    // Declared before both testbeds, so the folder is removed only after they have closed.
    QTemporaryDir folder;
    QString url;
    {
      // The block ends this cloud before the reader opens the same folder, so the reader can only
      // know what was stored there.
      CloudTestbed writer(talvik::test::CloudTestbedOptions{false, true, folder.path()});
      writer.signInAs("ada");
      // No scratch folder is opened in this test: Ada writes under her own uid, by the rules the
      // cloud starts with.
      const auto ref = writer.storage().ref("avatars/" + writer.uidOf("ada") + "/1.jpg");
      await(ref.putData("ada's face", SettableMetadata{"image/jpeg", {}, {}}).result());
      url = await(ref.getDownloadURL());
      await(writer.firestore().doc("users/" + writer.uidOf("ada")).set(kit::Map{{"photoURL", url}}, SetOptions::mergeAll()));
    }
    CloudTestbed reader(talvik::test::CloudTestbedOptions{false, true, folder.path()});
    reader.signInAs("bola");
    const QString stored =
        await(reader.firestore().doc("users/" + reader.ensureAccount("ada")).get()).data().value("photoURL").asString();
    QCOMPARE(stored, url);
    const auto reply = await(reader.api().getBytes(stored));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.raw, QByteArray("ada's face"));
    // The address was made by the writer's cloud, yet it resolves to the port of the reader's.
    QCOMPARE(reader.cloud().files().resolveUrl(QUrl(stored)).port(), int(reader.cloud().port()));

    QString forged = stored;
    // Replaces just the token's value, up to the next parameter, so the refusal is about the token
    // and not the path.
    forged.replace(QRegularExpression("token=[^&]+"), "token=forged");
    QCOMPARE(await(reader.api().getBytes(forged)).status, 403);
  }
};

TALVIK_TEST(StorageTest)
#include "tst_storage.moc"
