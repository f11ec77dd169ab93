// The file store client over a backend other than the embedded cloud, whose answers come later.
#include <QTest>

#include "cloud/backend/files_backend.h"
#include "cloud/storage/storage.h"
#include "kit/completer.h"
#include "support/error_code.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace cloud;
using kit::test::await;

namespace {

// Keeps objects in memory and holds back the answer to an upload until the test completes
// `heldPut`. The other calls answer at once from the maps, so a test decides exactly when a
// transfer ends.
class HeldFiles : public FilesBackend {
 public:
  QHash<QString, std::pair<FileInfo, QByteArray>> objects;
  std::shared_ptr<kit::Completer<void>> heldPut;  // set while an upload waits for its answer
  bool failing = false;

  QString bucket() const override { return QStringLiteral("elsewhere"); }

  kit::Task<FileInfo> put(QString path, QByteArray data, FileUpload upload) override {
    // The completer is published before the coroutine suspends, so a test that sees `heldPut` set
    // knows an upload has reached this point. A later upload replaces it, which leaves just the
    // newest one to release from here.
    heldPut = std::make_shared<kit::Completer<void>>();
    auto answered = heldPut->future();
    // Storing comes after the wait: until the completer is completed, a read or metadata call for
    // a new path still finds nothing.
    co_await answered;
    // The name is the part after the last slash, so "chats/c1/photo.jpg" is stored with the name
    // "photo.jpg".
    FileInfo info{path, path.section(u'/', -1), upload.contentType, data.size(), upload.cacheControl,
                  upload.customMetadata, QString(), {}, {}};
    objects.insert(path, {info, data});
    co_return info;
  }
  kit::Task<std::optional<FileInfo>> metadata(QString path, Caller) override {
    // A plain runtime error, not a `StorageError`, so the client has to choose the code itself. A
    // missing object is not a failure here and comes back as nullopt.
    if (failing) throw std::runtime_error("connection reset");
    if (!objects.contains(path)) co_return std::nullopt;
    co_return objects.value(path).first;
  }
  kit::Task<std::optional<QByteArray>> read(QString path, Caller) override {
    if (!objects.contains(path)) co_return std::nullopt;
    co_return objects.value(path).second;
  }
  // False means there was nothing at the path, which is how a second removal is told from the
  // first.
  kit::Task<bool> remove(QString path, Caller) override { co_return objects.remove(path) > 0; }
  kit::Task<QString> downloadUrl(QString path, Caller) override {
    // Unlike `metadata` and `read`, a missing object is thrown here, because the return type has
    // no empty value.
    if (!objects.contains(path)) throw StorageError(QStringLiteral("object-not-found"), path);
    co_return QStringLiteral("talvik-storage://elsewhere/o/") + path;
  }
  // Pieces are gathered whole: this backend is about answers that come later, not memory.
  QHash<QString, std::pair<QString, QByteArray>> sessions;
  QHash<QString, FileUpload> sessionUploads;
  kit::Task<QString> beginUpload(QString path, qint64, FileUpload upload) override {
    const QString id = QString::number(sessions.size() + 1);
    sessions.insert(id, {path, {}});
    sessionUploads.insert(id, upload);
    co_return id;
  }
  kit::Task<qint64> appendUpload(QString session, qint64, QByteArray piece, Caller) override {
    sessions[session].second += piece;
    // The answer is the total gathered so far, not the size of this piece: pieces of 600 and 400
    // bytes answer 600 and then 1000.
    co_return sessions[session].second.size();
  }
  kit::Task<FileInfo> finishUpload(QString session, Caller) override {
    // `take` ends the session as it reads it. The gathered bytes then go through `put`, so an
    // upload in pieces is held for the same completer as a whole one.
    const auto [path, data] = sessions.take(session);
    auto storing = put(path, data, sessionUploads.take(session));
    FileInfo info = co_await storing;
    co_return info;
  }
  kit::Task<void> abortUpload(QString session, Caller) override {
    sessions.remove(session);
    co_return;
  }
};

}  // namespace

class FilesBackendTest : public QObject {
  Q_OBJECT
 private slots:
  void uploadsAndReadsGoThroughTheBackend() {
    auto files = std::make_shared<HeldFiles>();
    Storage storage(files, [] { return QStringLiteral("ada"); });
    const auto ref = storage.ref("chats/c1/photo.jpg");
    QCOMPARE(ref.bucket(), QStringLiteral("elsewhere"));

    UploadTask upload = ref.putData(QByteArray(1000, 'x'), SettableMetadata{"image/jpeg", {}, {}});
    // Waiting for the completer comes first: before it exists there is nothing to complete, and
    // the snapshot could be taken too early.
    TRY_VERIFY(files->heldPut != nullptr);
    // Every byte is sent, but the upload runs until the backend has answered.
    QCOMPARE(upload.snapshot().bytesTransferred, qint64(1000));
    QCOMPARE(upload.snapshot().state, TaskState::running);
    files->heldPut->complete();
    const FullMetadata meta = await(upload.result());
    QCOMPARE(upload.snapshot().state, TaskState::success);
    QCOMPARE(meta.bucket, QStringLiteral("elsewhere"));
    QCOMPARE(meta.contentType, QStringLiteral("image/jpeg"));

    QCOMPARE(await(ref.getData(1000)), QByteArray(1000, 'x'));
    QCOMPARE(await(ref.getDownloadURL()), QStringLiteral("talvik-storage://elsewhere/o/chats/c1/photo.jpg"));
    await(ref.remove());
    // The object is already gone, so the backend answers false and the client has to turn that
    // into an error code. The next check gets the same code from an exception instead.
    QCOMPARE(talvik::test::errorCodeOf<StorageError>([&] { await(ref.remove()); }), QStringLiteral("object-not-found"));
    QCOMPARE(talvik::test::errorCodeOf<StorageError>([&] { await(ref.getDownloadURL()); }), QStringLiteral("object-not-found"));
    // A backend that cannot be reached is one the client has given up retrying.
    files->failing = true;
    QCOMPARE(talvik::test::errorCodeOf<StorageError>([&] { await(ref.getMetadata()); }), QStringLiteral("retry-limit-exceeded"));
  }
};

TALVIK_TEST(FilesBackendTest)
#include "tst_files_backend.moc"
