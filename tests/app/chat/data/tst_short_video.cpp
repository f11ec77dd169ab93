/*
 * Checks how a short video gets from a local file into the file store: sent as it is, re-encoded
 * first, or refused. A scripted compressor takes the place of the real one and plays out a planned
 * result for each attempt, here called a rung, while the bed supplies storage that the tests can
 * inspect. The tests then compare the attempts made, the progress labels shown and the files left
 * behind. Source files are created at their full size, because the decisions depend on size,
 * length and format.
 */
#include "chat_test_support.h"
#include "support/test_main.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "app/common/files/storage_service.h"
#include "cloud/local/files/file_uploads.h"
#include "cloud/storage/storage.h"
#include "kit/video_compressor.h"
#include "support/error_code.h"

using namespace Qt::StringLiterals;
using chat_test::ChatBed;
using chat_test::chatRefusalOf;

namespace {

constexpr qint64 mib = 1024 * 1024;

// A compressor that answers each preset as the test says: a file of that many bytes (sparse), an
// empty file, or a failure (-1).
class ScriptedCompressor : public kit::VideoCompressorFacility {
 public:
  // Left unset, it tells the service that the length is unknown.
  std::optional<qint64> duration;
  QList<qint64> rungBytes;  // per call, in order
  QStringList outputs;
  QList<kit::VideoPreset> presets;

  kit::Task<std::optional<qint64>> durationMs(QString) override { co_return duration; }
  kit::Task<bool> compress(QString, kit::VideoPreset preset, QString output, std::function<void(double)> onPercent,
                           std::shared_ptr<kit::CancelToken>) override {
    presets << preset;
    outputs << output;
    // The preset was added just above, so the first call reads entry 0. A call past the end of the
    // script gets -1 and fails.
    const qint64 bytes = rungBytes.value(presets.size() - 1, -1);
    // Fails before the output is opened, so this kind of failure leaves no file, unlike a size of
    // 0, which succeeds with an empty one.
    if (bytes < 0) co_return false;
    QFile f(output);
    f.open(QIODevice::WriteOnly);
    f.resize(bytes);
    // One report at the halfway mark, which gives the cancel test a moment to act while
    // compression is still going on.
    onPercent(50);
    co_return true;
  }
  kit::Task<QByteArray> thumbnail(QString, int) override { co_return QByteArray(); }
};

// A file that counts the bytes read from it into `read`, which outlives it.
class CountedFile : public QFile {
 public:
  // The counter is shared because the service owns and destroys the file, while the test reads the
  // count afterwards.
  CountedFile(const QString &path, std::shared_ptr<qint64> read) : QFile(path), read(std::move(read)) {}

 protected:
  qint64 readData(char *data, qint64 max) override {
    const qint64 n = QFile::readData(data, max);
    // readData returns -1 on an error, which must not lower the count.
    if (n > 0) *read += n;
    return n;
  }

 private:
  std::shared_ptr<qint64> read;
};

QString sourceOf(const QTemporaryDir &dir, const QString &name, qint64 bytes) {
  const QString path = dir.filePath(name);
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write("source");
  // Cuts or extends the file to the exact size asked for, so even a 250 MiB source needs no large
  // write.
  f.resize(bytes);
  return path;
}

}  // namespace

class ShortVideoTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ChatBed> f;
  std::shared_ptr<ScriptedCompressor> compressor;
  QTemporaryDir dir;
  QStringList labels;

  kit::Task<StoryImageUpload> upload(const QString &source, const QString &contentType, const QString &ext) {
    StorageService storage(&f->tb().storage());
    return storage.uploadExploreVideoFile(f->ada, source, contentType, ext,
                                          [this](const QString &label, std::optional<double>) {
                                            // Progress arrives many times under one label. Noting
                                            // just the changes leaves the sequence of stages,
                                            // which is what the tests compare.
                                            if (labels.isEmpty() || labels.last() != label) labels << label;
                                          });
  }

 private slots:
  void init() {
    compressor = std::make_shared<ScriptedCompressor>();
    // The compressor is a process-wide setting, so cleanup puts it back to null. A new one for
    // each test starts with no presets or outputs on record.
    kit::setVideoCompressor(compressor);
    f = std::make_unique<ChatBed>();
    labels.clear();
  }
  void cleanup() {
    f.reset();
    kit::setVideoCompressor(nullptr);
  }

  void budgets() {
    QCOMPARE(StorageService::compressBudgetSeconds(1 * mib), 300);
    QCOMPARE(StorageService::compressBudgetSeconds(100 * mib), 400);
    // 100 MiB gets 4 seconds per MiB. At that rate 2048 MiB would get 8192 seconds, so large files
    // are held to an hour, and 1 MiB still gets five minutes.
    QCOMPARE(StorageService::compressBudgetSeconds(2048 * mib), 3600);
  }

  void whichSourcesSkipTheEncoder_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("durationMs");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("skips");
    // 100 MiB over 200 seconds is half a MiB per second, which is lean enough. The dense row has
    // the same size in half the time, one MiB per second, and has to be encoded.
    QTest::newRow("lean mp4") << 100 * mib << qint64(200'000) << "mp4" << true;
    QTest::newRow("no extension counts as mp4") << 100 * mib << qint64(200'000) << "" << true;
    QTest::newRow("MP4 in capitals") << mib << qint64(10'000) << "MP4" << true;
    // Tiny and long enough to be lean, so it is the format alone that sends it to the encoder.
    QTest::newRow("small mov") << qint64(1000) << qint64(10'000) << "mov" << false;
    // Without a length the density cannot be worked out, so even 1000 bytes go to the encoder.
    QTest::newRow("unknown duration") << qint64(1000) << qint64(0) << "mp4" << false;
    QTest::newRow("dense mp4") << 100 * mib << qint64(100'000) << "mp4" << false;
    // Spread over 2000 seconds this is very lean, so the size alone rules it out.
    QTest::newRow("over 190 MiB") << 191 * mib << qint64(2'000'000) << "mp4" << false;
  }
  void whichSourcesSkipTheEncoder() {
    QFETCH(qint64, bytes);
    QFETCH(qint64, durationMs);
    QFETCH(QString, extension);
    QFETCH(bool, skips);
    QCOMPARE(StorageService::mayUploadUnchanged(bytes, durationMs, extension), skips);
  }

  // The video goes up as the file is read, never much more of it in memory than a piece or two,
  // however long it is; the bar moves with each piece.
  void theVideoIsReadAsItGoesUp() {
    // Ten minutes for about 5 MiB is lean, so the file skips the encoder and the reads counted are
    // those of the upload.
    compressor->duration = 600'000;
    // Twenty full pieces of 256 KiB and a last one of 123 bytes, so the uneven end is covered too.
    const qint64 total = 5 * mib + 123;
    const qint64 piece = 256 * 1024;
    const QString source = sourceOf(dir, "long.mp4", total);
    auto read = std::make_shared<qint64>(0);
    StorageService storage(&f->tb().storage());
    // Puts a counting file where the service would open the source. The lambda holds its own share
    // of the counter.
    storage.setFileOpener([read](const QString &path) -> std::unique_ptr<QIODevice> {
      auto file = std::make_unique<CountedFile>(path, read);
      if (!file->open(QIODevice::ReadOnly)) return nullptr;
      return file;
    });
    qint64 mostAhead = 0;
    int uploadingEvents = 0;
    const StoryImageUpload up = kit::test::await(storage.uploadExploreVideoFile(
        f->ada, source, u"video/mp4"_s, u"mp4"_s, [&](const QString &label, std::optional<double> fraction) {
          if (label != u"Uploading…"_s || !fraction) return;
          ++uploadingEvents;
          // Bytes read so far less bytes reported as sent: what has been taken from the file but
          // is still on its way. The peak is kept.
          mostAhead = std::max(mostAhead, *read - qint64(*fraction * double(total)));
        }));
    // Equal to the file's size, so the source is read through once and not a second time, for
    // example to measure it.
    QCOMPARE(*read, total);
    QVERIFY2(mostAhead <= 2 * piece, qPrintable(QString::number(mostAhead)));
    QVERIFY(uploadingEvents >= int(total / piece));
    QCOMPARE(f->tb().cloud().files().metadata(up.mediaPath)->size, total);
    QFile original(source);
    QVERIFY(original.open(QIODevice::ReadOnly));
    // Compares the content as well, since pieces stored in the wrong order would still give the
    // right size.
    QVERIFY(*f->tb().cloud().files().read(up.mediaPath) == original.readAll());
  }

  // Cancelled while it compresses or while it goes up, an upload stores nothing and leaves no file.
  void aCanceledUploadLeavesNothing_data() {
    QTest::addColumn<QString>("during");
    QTest::newRow("compressing") << u"Compressing video…"_s;
    QTest::newRow("uploading") << u"Uploading…"_s;
  }
  void aCanceledUploadLeavesNothing() {
    QFETCH(QString, during);
    compressor->duration = 10'000;
    // One good rung, so in the uploading row the file being sent is the compressed one, and it
    // also has to be cleaned up.
    compressor->rungBytes = {2 * mib};
    auto cancel = std::make_shared<kit::CancelToken>();
    StorageService storage(&f->tb().storage());
    auto uploading = storage.uploadExploreVideoFile(
        f->ada, sourceOf(dir, "clip.mov", 3 * mib), u"video/quicktime"_s, u"mov"_s,
        [&](const QString &label, std::optional<double> fraction) {
          // Waits until the stage is past 30 percent, so the cancel lands in the middle of the
          // work and not before it starts.
          if (label == during && fraction && *fraction > 0.3) cancel->cancel();
        },
        cancel);
    QCOMPARE(talvik::test::errorCodeOf<cloud::StorageError>([&] { kit::test::await(std::move(uploading)); }), u"canceled"_s);
    QCOMPARE(compressor->outputs.size(), 1);
    QVERIFY(!QFile::exists(compressor->outputs[0]));
    QVERIFY(f->tb().cloud().files().list(u"explore_media/"_s).empty());
    // An upload broken off midway must also close its session in the store, not just leave no
    // finished file.
    QCOMPARE(f->tb().cloud().files().uploads().openSessions(), 0);
  }

  void aLeanMp4GoesUpAsItIs() {
    compressor->duration = 10'000;
    const QString source = sourceOf(dir, "lean.mp4", 4000);
    const StoryImageUpload up = kit::test::await(upload(source, u"video/mp4"_s, u"mp4"_s));
    QVERIFY(compressor->presets.isEmpty());
    QVERIFY(up.mediaPath.startsWith(u"explore_media/%1/"_s.arg(f->ada)) && up.mediaPath.endsWith(u".mp4"_s));
    QCOMPARE(up.mediaSize, qint64(4000));
    QCOMPARE(f->tb().cloud().files().metadata(up.mediaPath)->size, qint64(4000));
    // The compressing label is missing, so a user is not told of a step that does not happen.
    QCOMPARE(labels, QStringList{u"Uploading…"_s});
    // The file sent was the user's own, so removing temporary files must not touch it.
    QVERIFY(QFile::exists(source));
  }

  void anotherFormatIsReencodedAndTheRungFileRemoved() {
    compressor->duration = 10'000;
    // The result is larger than the 1000 byte source and is still the one used, because the aim
    // here is the format and not the size.
    compressor->rungBytes = {3000};
    const StoryImageUpload up = kit::test::await(upload(sourceOf(dir, "clip.mov", 1000), u"video/quicktime"_s, u"mov"_s));
    QCOMPARE(compressor->presets, QList<kit::VideoPreset>{kit::VideoPreset::hd1280x720});
    // Type and extension follow the encoded file and not the source, which was a mov.
    QCOMPARE(up.mediaContentType, u"video/mp4"_s);
    QVERIFY(up.mediaPath.endsWith(u".mp4"_s));
    QCOMPARE(up.mediaSize, qint64(3000));
    QVERIFY(!QFile::exists(compressor->outputs[0]));
    QCOMPARE(labels, (QStringList{u"Compressing video…"_s, u"Uploading…"_s}));
  }

  // A failed or empty rung only makes that rung fail: a source that fits then goes up unchanged.
  void aFailedRungFallsBackToTheSource() {
    // The compressor reports success but leaves an empty file, which has to count as a failure.
    compressor->rungBytes = {0};
    const StoryImageUpload up = kit::test::await(upload(sourceOf(dir, "raw.mov", 2000), u"video/quicktime"_s, u"mov"_s));
    // The source is small enough to post, so no further rung is tried after the first one fails.
    QCOMPARE(compressor->presets.size(), 1);
    QVERIFY(!QFile::exists(compressor->outputs[0]));
    // The original goes up, so its own type and extension are kept.
    QCOMPARE(up.mediaContentType, u"video/quicktime"_s);
    QVERIFY(up.mediaPath.endsWith(u".mov"_s));
    QCOMPARE(up.mediaSize, qint64(2000));
  }

  // The file store takes a short video up to the size the folder allows, well past a chat file's.
  void aLargeSourceWhoseRungFailsGoesUpUnchanged() {
    compressor->rungBytes = {-1};
    const StoryImageUpload up = kit::test::await(upload(sourceOf(dir, "long.mov", 150 * mib), u"video/quicktime"_s, u"mov"_s));
    QCOMPARE(compressor->presets.size(), 1);
    QCOMPARE(up.mediaSize, 150 * mib);
    QCOMPARE(f->tb().cloud().files().metadata(up.mediaPath)->size, 150 * mib);
    // The store's limit and the service's limit have to agree; a lower one in the store would
    // refuse a file that the service had already accepted.
    QCOMPARE(f->tb().storage().maxUploadBytes(), StorageService::maxShortVideoBytes);
  }

  void aSourceTooLargeToPostIsRefused() {
    // 250 MiB cannot be posted as it is, so there is no falling back to the source and all three
    // rungs are tried.
    compressor->rungBytes = {-1, -1, -1};
    QCOMPARE(chatRefusalOf(upload(sourceOf(dir, "huge.mov", 250 * mib), u"video/quicktime"_s, u"mov"_s)),
             u"Could not compress this video and the original is too large to post. Try a shorter clip, or record at a lower quality."_s);
    QCOMPARE(compressor->presets.size(), 3);
    QCOMPARE(labels, (QStringList{u"Compressing video…"_s, u"Reducing quality to fit…"_s}));

    // The script is read by the number of presets so far. Without this reset the next call would
    // look up entry 3, find nothing and fail.
    compressor->presets.clear();
    compressor->outputs.clear();
    // Now the encoder works, but even the smallest result, 191 MiB, is over the limit. The message
    // therefore speaks of the size after compressing and not of a failure to compress.
    compressor->rungBytes = {200 * mib, 195 * mib, 191 * mib};
    QCOMPARE(chatRefusalOf(upload(sourceOf(dir, "huge2.mov", 250 * mib), u"video/quicktime"_s, u"mov"_s)),
             u"This video is still too large to post after compressing it. Try a shorter clip, or record at a lower quality."_s);
    // The rungs that were too large were real files on disk, so each has to be removed on the
    // refusal path as well.
    for (const QString &out : compressor->outputs) QVERIFY(!QFile::exists(out));
    QVERIFY(f->tb().cloud().files().list(u"explore_media/"_s).empty());
  }
};

TALVIK_TEST(ShortVideoTest)
#include "tst_short_video.moc"
