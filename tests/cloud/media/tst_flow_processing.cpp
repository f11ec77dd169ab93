// The cloud's job that finishes posted Flow videos: checks, a fast-start copy with the filter baked in, a
// poster, leases that no client sees, and the end of a video that cannot be finished.
#include <QImage>
#include <QTest>

#include "cloud/firestore/firestore_error.h"
#include "cloud/local/media/flow_processing.h"
#include "cloud/local/store/server_transaction.h"
#include "flow_clips.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/pg_cluster.h"
#include "support/test_main.h"

using talvik::test::CloudTestbed;

namespace flow_processing_tests {

using cloud::local::Caller;
using cloud::local::FlowProcessing;
using cloud::local::Write;

struct Uploads {
  explicit Uploads(bool fakeClock = false) : bed(fakeClock) { ada = bed.signInAs("ada"); }
  explicit Uploads(talvik::test::CloudTestbedOptions options) : bed(std::move(options)) { ada = bed.signInAs("ada"); }

  // Ada's video `id` with `bytes` stored at `path` (in her folder unless given).
  void video(const QString &id, const QByteArray &bytes, const QString &filter = "none", QString path = {}) {
    if (path.isEmpty()) path = "explore_media/" + ada + "/" + id + ".mp4";
    bed.cloud().files().put(path, bytes, cloud::local::FileMetadata{"video/mp4", {}, {}});
    put("exploreVideos/" + id, {{"ownerId", ada}, {"mediaPath", path}, {"mediaUrl", bed.cloud().files().downloadUrl(path)},
                                {"mediaPreviewBase64", ""}, {"filter", filter}, {"title", ""},
                                {"processingStatus", "processing"}, {"createdAt", "2026-01-15T10:00:00.000"},
                                {"active", true}});
  }
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({Write::set(path, data, true)}, Caller::serverRights());
  }
  kit::Map stored(const QString &path) {
    const auto d = bed.cloud().store().get(path, Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  QByteArray fileAt(const QString &path) { return bed.cloud().files().read(path).value_or(QByteArray()); }
  bool next(FlowProcessing &job) { return kit::test::await(job.processNext(), 120000); }
  bool next() { return next(bed.cloud().flowProcessing()); }

  CloudTestbed bed;
  QString ada;
};

}  // namespace flow_processing_tests

using cloud::local::FlowProcessing;
using flow_processing_tests::Uploads;

class FlowProcessingTest : public QObject {
  Q_OBJECT
 private slots:
  void aVideoComesOutReadyWithItsFilterBakedIn() {
    Uploads u;
    const QByteArray red = flow_clips::clip("red", 160, 120);
    QVERIFY(!red.isEmpty());
    u.video("v1", red, "bw");
    // A repost made while it was processing shows what it will show.
    u.put("exploreVideos/v1_bola", {{"ownerId", "bola"}, {"repostOfVideoId", "v1"}, {"processingStatus", "ready"},
                                    {"mediaPath", u.stored("exploreVideos/v1").value("mediaPath")}, {"active", true}});
    const QString upload = u.stored("exploreVideos/v1").value("mediaPath").asString();

    QVERIFY(u.next());
    const kit::Map video = u.stored("exploreVideos/v1");
    QCOMPARE(video.value("processingStatus").asString(), QString("ready"));
    const QString path = video.value("mediaPath").asString();
    QCOMPARE(path, "explore_media/" + u.ada + "/v1_ready.mp4");
    QCOMPARE(video.value("mediaUrl").asString(), u.bed.cloud().files().downloadUrl(path));
    QCOMPARE(video.value("mediaContentType").asString(), QString("video/mp4"));
    const QByteArray finished = u.fileAt(path);
    QCOMPARE(video.value("mediaSize").asInt(), qint64(finished.size()));
    QVERIFY(flow_clips::startsFast(finished));
    // Red through black and white is a grey.
    const QColor pixel = flow_clips::pixelOf(finished, 80, 60);
    QVERIFY(pixel.isValid());
    QVERIFY2(std::abs(pixel.red() - pixel.green()) < 12 && std::abs(pixel.red() - pixel.blue()) < 12,
             qPrintable(pixel.name()));
    const QImage poster = QImage::fromData(QByteArray::fromBase64(video.value("mediaPreviewBase64").asString().toLatin1()));
    QCOMPARE(poster.size(), QSize(160, 120));
    // The upload has gone, the repost follows, and the lease is done with.
    QVERIFY(!u.bed.cloud().files().metadata(upload));
    QCOMPARE(u.stored("exploreVideos/v1_bola").value("mediaPath").asString(), path);
    QVERIFY(u.stored(FlowProcessing::leases + "/v1").isEmpty());
    QVERIFY(!u.next());  // nothing else waits
  }

  void aPlainVideoIsOnlyMadeToStartFastAndTheOldestGoesFirst() {
    Uploads u;
    const QByteArray green = flow_clips::clip("green", 96, 64);
    u.video("zfirst", green);
    u.video("asecond", green);
    QVERIFY(u.next());
    QCOMPARE(u.stored("exploreVideos/zfirst").value("processingStatus").asString(), QString("ready"));
    QCOMPARE(u.stored("exploreVideos/asecond").value("processingStatus").asString(), QString("processing"));
    const QByteArray finished = u.fileAt(u.stored("exploreVideos/zfirst").value("mediaPath").asString());
    QVERIFY(flow_clips::startsFast(finished));
    const QColor pixel = flow_clips::pixelOf(finished, 40, 30);
    QVERIFY2(pixel.green() > 100 && pixel.red() < 40, qPrintable(pixel.name()));
  }

  // Nodes on PostgreSQL keep the files in the database: the job reads and writes them there.
  void onPostgreSqlTheFilesComeFromTheSharedStore() {
    const QString database = pg_cluster::freshDatabase();
    QVERIFY(!database.isEmpty());
    Uploads u(talvik::test::CloudTestbedOptions{.database = database});
    u.video("v", flow_clips::clip("red", 64, 48), "warm");
    QVERIFY(u.next());
    const kit::Map video = u.stored("exploreVideos/v");
    QCOMPARE(video.value("processingStatus").asString(), QString("ready"));
    QVERIFY(flow_clips::startsFast(u.fileAt(video.value("mediaPath").asString())));
  }

  void whatCannotBeFinishedEndsFailed_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("not a video") << "broken";
    QTest::newRow("another person's file") << "elsewhere";
    QTest::newRow("a path that climbs out") << "climbing";
    QTest::newRow("no file") << "missing";
  }
  void whatCannotBeFinishedEndsFailed() {
    QFETCH(QString, kind);
    Uploads u;
    const QString bola = u.bed.client("bola").uid();
    const QByteArray clip = flow_clips::clip("blue", 64, 48);
    if (kind == "broken") u.video("v", "this is not a video");
    if (kind == "elsewhere") u.video("v", clip, "none", "explore_media/" + bola + "/v.mp4");
    if (kind == "climbing") u.video("v", clip, "none", "explore_media/" + u.ada + "/../" + bola + "/v.mp4");
    if (kind == "missing") {
      u.video("v", clip);
      u.bed.cloud().files().remove(u.stored("exploreVideos/v").value("mediaPath").asString());
    }
    QVERIFY(u.next());
    QCOMPARE(u.stored("exploreVideos/v").value("processingStatus").asString(), QString("failed"));
    const kit::Map lease = u.stored(FlowProcessing::leases + "/v");
    QCOMPARE(lease.value("status").asString(), QString("failed"));
    QCOMPARE(lease.value("attempts").asInt(), qint64(1));  // no second try for what cannot change
    if (kind == "elsewhere") QVERIFY(u.bed.cloud().files().metadata("explore_media/" + bola + "/v.mp4"));
  }

  // ffmpeg failing each time: two more tries after a pause, then the video ends failed.
  void threeFailedAttemptsEndIt() {
    Uploads u(true);
    cloud::local::FlowProcessingOptions options;
    options.programs.ffmpeg = "false";
    FlowProcessing job(u.bed.cloud().store(), u.bed.cloud().files(), options);
    u.video("v", flow_clips::clip("red", 64, 48));
    for (int attempt = 1; attempt <= 3; ++attempt) {
      QVERIFY(u.next(job));
      QCOMPARE(u.stored(FlowProcessing::leases + "/v").value("attempts").asInt(), qint64(attempt));
      QCOMPARE(u.stored("exploreVideos/v").value("processingStatus").asString(),
               QString(attempt < 3 ? "processing" : "failed"));
      QVERIFY(!u.next(job));  // waiting out its pause
      u.bed.clock()->advance(int(options.retryAfter.count()));
    }
    QVERIFY(!u.next(job));
  }

  // A lease another node holds keeps this one off the video until it runs out; it is counted as an attempt.
  void aHeldLeaseKeepsOthersOff() {
    Uploads u(true);
    u.video("v", flow_clips::clip("red", 64, 48));
    u.put(FlowProcessing::leases + "/v", {{"attempts", qint64(3)}, {"leasedUntil", kit::Clock::nowMs() + 60000}});
    QVERIFY(!u.next());
    QCOMPARE(u.stored("exploreVideos/v").value("processingStatus").asString(), QString("processing"));
    u.bed.clock()->advance(60001);
    // Its third attempt never came back.
    QVERIFY(!u.next());
    QCOMPARE(u.stored("exploreVideos/v").value("processingStatus").asString(), QString("failed"));
  }

  void oneVideoAtATimeAndLeasesAreNoClientsBusiness() {
    Uploads u;
    const QByteArray clip = flow_clips::clip("red", 64, 48);
    u.video("a", clip);
    u.video("b", clip);
    auto &job = u.bed.cloud().flowProcessing();
    kit::Task<bool> first = job.processNext();
    QVERIFY(job.busy());
    QVERIFY(!kit::test::await(job.processNext()));
    QVERIFY(kit::test::await(std::move(first), 120000));
    QVERIFY(!job.busy());
    const auto code = talvik::test::errorCodeOf<cloud::FirestoreError>(
        [&] { kit::test::await(u.bed.firestore().doc(FlowProcessing::leases + "/b").get(cloud::Source::server)); });
    QCOMPARE(code, QString("permission-denied"));
    const auto write = talvik::test::errorCodeOf<cloud::FirestoreError>(
        [&] { kit::test::await(u.bed.firestore().doc(FlowProcessing::leases + "/b").set({{"leasedUntil", qint64(0)}})); });
    QCOMPARE(write, QString("permission-denied"));
    const auto read = talvik::test::errorCodeOf<cloud::FirestoreError>(
        [&] { kit::test::await(u.bed.firestore().collection(FlowProcessing::leases).get()); });
    QCOMPARE(read, QString("permission-denied"));
  }
};

TALVIK_TEST(FlowProcessingTest)
#include "tst_flow_processing.moc"
