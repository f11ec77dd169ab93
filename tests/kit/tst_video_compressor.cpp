/*
 * Runs the real ffmpeg on clips it generates in a temporary directory, and checks the parser for
 * its progress output separately on fixed blocks. initTestCase makes the short clip that the
 * compression test reads; the cancelling test makes its own longer one. Both encodes report
 * through a callback, and the results are awaited with kit::test::await.
 */
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "kit/task.h"
#include "kit/video_compressor.h"
#include "support/test_main.h"
#include "support/wait.h"

namespace {

// A test pattern with a tone, made by ffmpeg itself.
bool makeClip(const QString &path, int seconds, const QString &size) {
  QProcess p;
  p.start("ffmpeg", {"-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
                     QString("testsrc=size=%1:rate=30:duration=%2").arg(size).arg(seconds), "-f", "lavfi", "-i",
                     QString("sine=frequency=440:duration=%1").arg(seconds), "-c:v", "mpeg4", "-q:v", "2", "-c:a",
                     "aac", "-shortest", path});
  // waitForFinished also returns false when the program could not be started, so a machine without
  // ffmpeg fails in initTestCase and the other tests do not run.
  return p.waitForFinished(120000) && p.exitCode() == 0;
}

}  // namespace

class VideoCompressorTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  QString clip;

 private slots:
  void initTestCase() {
    clip = dir.filePath("clip.avi");
    QVERIFY(makeClip(clip, 2, "320x240"));
  }

  void progressBlocks_data() {
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<double>("percent");
    // 1,000,000 us is 1000 ms, half of the 2000 ms duration.
    QTest::newRow("half") << QByteArray("frame=30\nout_time_us=1000000\nprogress=continue\n") << qint64(2000) << 50.0;
    // The time alone would give 95; the end marker raises it to 100.
    QTest::newRow("end") << QByteArray("out_time_us=1900000\nprogress=end\n") << qint64(2000) << 100.0;
    QTest::newRow("past the end") << QByteArray("out_time_us=9000000\nprogress=continue\n") << qint64(2000) << 100.0;
    // Without a duration there is no percentage. The -1 comes from value_or below, not from the
    // parser.
    QTest::newRow("unknown duration") << QByteArray("out_time_us=1000000\nprogress=continue\n") << qint64(0) << -1.0;
  }
  void progressBlocks() {
    QFETCH(QByteArray, block);
    QFETCH(qint64, duration);
    QFETCH(double, percent);
    const auto got = kit::FfmpegVideoCompressor::percentFromProgress(block, duration);
    QCOMPARE(got.value_or(-1.0), percent);
  }

  void compressesWithProgressAndReadsTheDuration() {
    kit::FfmpegVideoCompressor ffmpeg;
    const auto duration = kit::test::await(ffmpeg.durationMs(clip));
    // The container's duration need not be exactly 2000 ms, hence the tolerance.
    QVERIFY(duration && std::abs(*duration - 2000) < 100);
    QVERIFY(!kit::test::await(ffmpeg.durationMs(dir.filePath("missing.mp4"))));

    QList<double> percents;
    const QString out = dir.filePath("out.mp4");
    const bool ok = kit::test::await(ffmpeg.compress(clip, kit::VideoPreset::sd640x480, out,
                                                     [&](double p) { percents << p; }, nullptr), 120000);
    QVERIFY(ok);
    QVERIFY(QFile(out).size() > 0);
    QVERIFY(!percents.isEmpty());
    QCOMPARE(percents.last(), 100.0);
    QVERIFY(!kit::test::await(ffmpeg.thumbnail(out, 60)).isEmpty());
  }

  // Cancelling ends the program at once and leaves no output.
  void aCancelledCompressionEndsTheProgram() {
    const QString longClip = dir.filePath("long.avi");
    // Long and large, so that the encode is still running when the cancel comes.
    QVERIFY(makeClip(longClip, 40, "1280x720"));
    kit::FfmpegVideoCompressor ffmpeg;
    auto token = std::make_shared<kit::CancelToken>();
    const QString out = dir.filePath("cancelled.mp4");
    bool progressed = false;
    auto task = ffmpeg.compress(longClip, kit::VideoPreset::hd1280x720, out,
                                [&](double p) {
                                  // A value strictly between 0 and 100 shows that encoding has
                                  // begun and not yet finished.
                                  if (p > 0 && p < 100) progressed = true;
                                },
                                token);
    // The task must make progress while this loop turns, before anyone awaits it.
    QTRY_VERIFY_WITH_TIMEOUT(progressed, 60000);
    QElapsedTimer timer;
    timer.start();
    token->cancel();
    // Cancelling completes the task with false and does not throw.
    QVERIFY(!kit::test::await(std::move(task)));
    QVERIFY(timer.elapsed() < 5000);
    QVERIFY(!QFile::exists(out));
  }
};

TALVIK_TEST(VideoCompressorTest)
#include "tst_video_compressor.moc"
