// The background Flow uploader: a video posted from the feed's composer becomes a Flow video and a
// feed post that carries it, one upload at a time, and the poster address the post names serves.
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "app/feed/feed_post.h"
#include "app/flows/explore_upload_manager.h"
#include "cloud/api_client.h"
#include "kit/clock.h"
#include "kit/video_compressor.h"
#include "support/app_testbed.h"
#include "support/test_main.h"
#include "support/tiny_image.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace talvik::test;

namespace {

// Knows every clip's length and gives a frame as its poster; never needs to encode.
class KnownClips : public kit::VideoCompressorFacility {
 public:
  // The same length as request() gives, so the two sources of the duration cannot disagree in a
  // test.
  kit::Task<std::optional<qint64>> durationMs(QString) override { co_return qint64(12'000); }
  kit::Task<bool> compress(QString, kit::VideoPreset, QString, std::function<void(double)>,
                           std::shared_ptr<kit::CancelToken>) override {
    co_return false;
  }
  // The 64 × 36 size comes back at the end of the first test, where the poster served by the cloud
  // is measured.
  kit::Task<QByteArray> thumbnail(QString, int) override {
    co_return QByteArray::fromBase64(tinyImageBase64({64, 36}, Qt::green).toLatin1());
  }
};

// The upload manager and the video compressor are shared by the whole program, so this fixture
// puts its fake in place on construction and has to undo both on destruction. Otherwise a test
// would start with the state the last one left.
struct Uploads {
  Uploads() : bed(true) {
    kit::setVideoCompressor(std::make_shared<KnownClips>());
    uid = bed.ensureAccount(u"ada"_s);
    // Merging sets the display name and keeps whatever other fields the profile already has.
    kit::test::await(bed.admin().doc(u"users/"_s + uid).set({{u"displayName"_s, u"Ada"_s}}, cloud::SetOptions::mergeAll()));
    bed.signInAs(u"ada"_s);
    clip = dir.filePath(u"clip.mp4"_s);
    QFile f(clip);
    f.open(QIODevice::WriteOnly);
    // The bytes are no real video, which is enough because KnownClips answers for the clip without
    // opening it. The file closes at the end of the constructor, so its content is on disk before
    // an upload reads it.
    f.write(QByteArray(4096, 'v'));
  }
  // This body runs before the members are destroyed, so the manager is cleared while the testbed
  // and its clock still exist.
  ~Uploads() {
    ExploreUploadManager::instance().dismiss();
    kit::setVideoCompressor(nullptr);
  }
  // Business and price are left unset, which is why the stored video must not contain those
  // fields. No text means that no feed post is wanted.
  ExploreUploadRequest request(std::optional<QString> text) const {
    ExploreUploadRequest r;
    r.video.filePath = clip;
    r.video.contentType = u"video/mp4"_s;
    r.video.extension = u"mp4"_s;
    r.durationMs = 12'000;
    r.feedText = std::move(text);
    return r;
  }
  std::vector<cloud::DocumentSnapshot> all(const QString &collection) {
    return kit::test::await(bed.admin().collection(collection).get()).docs();
  }

  AppTestbed bed;
  QTemporaryDir dir;
  QString uid, clip;
};

}  // namespace

class ExploreUploadTest : public QObject {
  Q_OBJECT
 private slots:
  void aVideoWithTextBecomesAFlowVideoAndAFeedPost() {
    Uploads t;
    auto &uploads = ExploreUploadManager::instance();
    QStringList statuses;
    // Context object for the connection below. The manager outlives the test, so the connection
    // must end with this scope; being declared after `statuses`, the object goes first, before the
    // list the lambda writes to.
    QObject watching;
    connect(&uploads, &kit::ChangeNotifier::changed, &watching, [&] {
      // The manager also notifies for changes other than the status, such as progress, so a status
      // equal to the last one is not added again.
      if (statuses.isEmpty() || statuses.last() != uploads.status()) statuses << uploads.status();
    });
    // The task is kept instead of awaited, so the test can look at the manager and make a second
    // request while the first is still running.
    kit::Task<void> running = uploads.startUpload(t.request(u"Fresh bread today"_s));
    QVERIFY(uploads.busy());
    kit::test::await(uploads.startUpload(t.request(u"A second one"_s)));  // dropped while busy
    kit::test::await(std::move(running));
    QVERIFY(!uploads.busy());
    QCOMPARE(uploads.status(), u"Posted to Flow and the feed"_s);
    QCOMPARE(uploads.progress(), std::optional<double>(1.0));
    QVERIFY(!uploads.error());
    QCOMPARE(statuses.first(), u"Starting…"_s);
    QVERIFY(statuses.contains(u"Uploading…"_s));
    QVERIFY(statuses.contains(u"Posting to the feed…"_s));

    const auto videos = t.all(u"exploreVideos"_s);
    QCOMPARE(int(videos.size()), 1);
    const kit::Map video = videos.front().data();
    QCOMPARE(video.value(u"ownerId"_s).asString(), t.uid);
    QCOMPARE(video.value(u"ownerName"_s).asString(), u"Ada"_s);
    // The upload counts as done once the video is stored; it does not wait for the cloud's
    // processing to finish.
    QCOMPARE(video.value(u"processingStatus"_s).asString(), u"processing"_s);
    QVERIFY(video.value(u"mediaPath"_s).asString().startsWith(u"explore_media/"_s + t.uid + u"/"_s));
    QVERIFY(!video.value(u"mediaUrl"_s).asString().isEmpty());
    QVERIFY(!video.contains(u"businessId"_s) && !video.contains(u"priceKobo"_s));

    const auto posts = t.all(u"feedPosts"_s);
    QCOMPARE(int(posts.size()), 1);  // the second request made nothing
    const FeedPost post = FeedPost::fromData(posts.front().id(), posts.front().data());
    const QString id = videos.front().id();
    QCOMPARE(post.text, u"Fresh bread today"_s);
    QCOMPARE(post.authorId, t.uid);
    // The post refers to the Flow video by its id, and the poster address is built from the same
    // id.
    QCOMPARE(post.videoId, id);
    QCOMPARE(post.videoDurationMs, qint64(12'000));
    QCOMPARE(post.videoPosterUrl, t.bed.api().baseUrl() + u"/flow/"_s + id + u"/poster"_s);

    // The poster address serves the video's stored frame to signed-in readers only.
    const cloud::ApiReply anonymous = kit::test::await(t.bed.api().getBytes(post.videoPosterUrl));
    QCOMPARE(anonymous.status, 401);
    cloud::ApiDownloadOptions signedIn;
    signedIn.withToken = true;
    const cloud::ApiReply poster = kit::test::await(t.bed.api().getBytes(post.videoPosterUrl, signedIn));
    QCOMPARE(poster.status, 200);
    QCOMPARE(poster.header("content-type"), QByteArray("image/jpeg"));
    QCOMPARE(QImage::fromData(poster.raw).size(), QSize(64, 36));
    bool missing = false;
    // The client may report the missing poster as a reply with status 404 or by throwing. Either
    // is accepted.
    try {
      const cloud::ApiReply none = kit::test::await(t.bed.api().getBytes(t.bed.api().baseUrl() + u"/flow/nope/poster"_s, signedIn));
      missing = none.status == 404;
    } catch (const std::exception &) {
      missing = true;
    }
    QVERIFY(missing);

    // Shown a while, then cleared.
    t.bed.clock()->advance(ExploreUploadManager::doneShownMs - 1);
    QVERIFY(uploads.visible());
    // Checks the exact limit on the fake clock: one millisecond before doneShownMs the result is
    // still visible, and this last one hides it.
    t.bed.clock()->advance(1);
    QVERIFY(!uploads.visible());
  }

  void aFailureIsShownLongerAndKeepsNothingBusy() {
    Uploads t;
    auto &uploads = ExploreUploadManager::instance();
    ExploreUploadRequest r = t.request(std::nullopt);
    // Without a file path the request fails before anything is uploaded. The call still ends
    // normally, with the failure shown through error().
    r.video.filePath.clear();
    kit::test::await(uploads.startUpload(r));
    QVERIFY(!uploads.busy());
    QCOMPARE(uploads.error(), std::optional<QString>(u"No video selected."_s));
    QVERIFY(uploads.status().isEmpty());
    t.bed.clock()->advance(ExploreUploadManager::doneShownMs);
    QVERIFY(uploads.visible());
    // The clock has already moved by doneShownMs, so just the difference is added and the total is
    // exactly failedShownMs.
    t.bed.clock()->advance(ExploreUploadManager::failedShownMs - ExploreUploadManager::doneShownMs);
    QVERIFY(!uploads.visible());
    // Without a feed text only the Flow video is made.
    kit::test::await(uploads.startUpload(t.request(std::nullopt)));
    QCOMPARE(uploads.status(), u"Posted to Flow"_s);
    QCOMPARE(int(t.all(u"exploreVideos"_s).size()), 1);
    QCOMPARE(int(t.all(u"feedPosts"_s).size()), 0);
  }

  // Cancelled while the video goes up: nothing is posted, nothing is stored, and no error is shown.
  void aCancelledUploadPostsNothing() {
    Uploads t;
    {
      // The inner scope closes the file, so all 2 MiB are on disk before the upload opens it. The
      // larger clip gives the upload a middle in which the cancel can fall.
      QFile f(t.clip);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(QByteArray(2 * 1024 * 1024, 'v'));
    }
    auto &uploads = ExploreUploadManager::instance();
    QObject watching;
    connect(&uploads, &kit::ChangeNotifier::changed, &watching, [&] {
      // Cancels from inside the manager's own notification, once more than a fifth has gone up.
      // Progress can be absent, hence value_or(0).
      if (uploads.status() == u"Uploading…"_s && uploads.progress().value_or(0) > 0.2) uploads.cancel();
    });
    // A cancelled upload ends its task normally. If it threw, await would fail the test here.
    kit::test::await(uploads.startUpload(t.request(u"Never posted"_s)));
    QVERIFY(!uploads.busy());
    QVERIFY(!uploads.error());
    QCOMPARE(int(t.all(u"exploreVideos"_s).size()), 0);
    QCOMPARE(int(t.all(u"feedPosts"_s).size()), 0);
    // Looks at the stored files too, since a part-finished upload could leave one behind without
    // any document naming it.
    QVERIFY(t.bed.cloud().files().list(u"explore_media/"_s).empty());
    uploads.cancel();  // nothing runs: nothing happens
  }
};

TALVIK_TEST(ExploreUploadTest)
#include "tst_explore_upload.moc"
