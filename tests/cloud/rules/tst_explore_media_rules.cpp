// A Flow video shows its poster's own upload: the file lies in the poster's folder and the address is
// that file's, and a repost shows its source's file and no other.
#include <QTest>

#include "cloud/firestore/firestore_error.h"
#include "cloud/storage/storage_error.h"
#include "cloud/storage/storage_location.h"
#include "kit/clock.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/test_main.h"

using kit::test::await;
using talvik::test::CloudTestbed;
using talvik::test::errorCodeOf;

namespace explore_media_rule_tests {

// Path and address are separate arguments so that a test can make them disagree. The rest is a
// fresh upload with its counters at zero.
kit::Map video(const QString &owner, const QString &path, const QString &url) {
  return {{"ownerId", owner},         {"ownerName", "Ada"},     {"mediaUrl", url},
          {"mediaPath", path},        {"filter", "none"},       {"title", ""},
          {"processingStatus", "processing"}, {"createdAt", kit::isoUtc(kit::Clock::nowUtc())},
          {"viewCount", 0},           {"commentCount", 0},      {"allowRepost", true},
          {"repostCount", 0},         {"active", true}};
}

// The address of a path in the bucket these tests use, with a fixed token.
QString at(const QString &path) { return cloud::storageLocation("talvik-local", path, "t0k3n"); }

}  // namespace explore_media_rule_tests

class ExploreMediaRulesTest : public QObject {
  Q_OBJECT
 private slots:
  // The uids are not known when the rows are made, so {me} and {other} stand in for them and
  // {at:path} for the address of that path; the test fills them in.
  void aVideoShowsItsPostersOwnUpload_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    const QString mine = "explore_media/{me}/1.mp4";
    QTest::newRow("own folder, its address") << mine << "{at:" + mine + "}" << true;
    // Another host and another token, but the same bucket and the same path with its slashes
    // written as %2F: it still names the poster's file and is accepted.
    QTest::newRow("a loopback address of it") << mine << "http://127.0.0.1:9/v0/b/talvik-local/o/explore_media%2F{me}%2F1.mp4?alt=media&token=x" << true;
    QTest::newRow("another person's folder") << "explore_media/{other}/1.mp4" << "{at:explore_media/{other}/1.mp4}" << false;
    // Begins with the poster's own folder, so a check of the prefix alone would let it through;
    // the ".." leads into the other person's.
    QTest::newRow("climbing out") << "explore_media/{me}/../{other}/1.mp4" << "{at:explore_media/{me}/../{other}/1.mp4}" << false;
    QTest::newRow("a chat's file") << "chat_media/c/{me}/1.mp4" << "{at:chat_media/c/{me}/1.mp4}" << false;
    // The path is in order here and just the address points elsewhere, so the two have to be
    // checked against each other.
    QTest::newRow("an address of another file") << mine << "{at:chat_media/c/{other}/secret.mp4}" << false;
    QTest::newRow("an outside address") << mine << "https://elsewhere.test/v.mp4" << false;
    QTest::newRow("no file") << "" << "" << false;
  }
  void aVideoShowsItsPostersOwnUpload() {
    using namespace explore_media_rule_tests;
    QFETCH(QString, path);
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    CloudTestbed bed;
    const QString me = bed.signInAs("ada"), other = bed.ensureAccount("bola");
    // Takes its text by value because QString::replace changes the string in place.
    const auto fill = [&](QString s) { return s.replace("{me}", me).replace("{other}", other); };
    path = fill(path);
    url = fill(url);
    // Drops the four characters of "{at:" and the closing brace: "{at:abc}" has 8 characters, so
    // mid(4, 3) leaves "abc". The uids are filled in first, so at receives the finished path.
    if (url.startsWith("{at:")) url = at(url.mid(4, url.size() - 5));
    const QString code = errorCodeOf<cloud::FirestoreError>(
        [&] { await(bed.firestore().doc("exploreVideos/v1").set(video(me, path, url))); });
    QCOMPARE(code, QString(allowed ? "no error" : "permission-denied"));
  }

  void aRepostShowsItsSourcesFile() {
    using namespace explore_media_rule_tests;
    CloudTestbed bed;
    const QString ada = bed.ensureAccount("ada"), bola = bed.signInAs("bola");
    const QString source = "explore_media/" + ada + "/1_ready.mp4";
    kit::Map original = video(ada, source, at(source));
    original.insert("processingStatus", "ready");
    await(bed.admin().doc("exploreVideos/v").set(original));
    // Bola is the owner of a document whose file lies in Ada's folder, which a plain video may not
    // do; repostOfVideoId and the source's matching file make it acceptable.
    kit::Map repost = video(bola, source, at(source));
    repost.insert("ownerName", "Bola");
    repost.insert("repostOfOwnerName", "Ada");
    repost.insert("processingStatus", "ready");
    repost.insert("allowRepost", false);
    repost.insert("repostOfVideoId", "v");
    repost.insert("repostOfOwnerId", ada);
    // Path and address move together into Bola's own folder, a pair that suits a plain video of
    // his. As a repost it is refused, since the file is not the source's.
    kit::Map swapped = repost;
    const QString mine = "explore_media/" + bola + "/2.mp4";
    swapped.insert("mediaPath", mine);
    swapped.insert("mediaUrl", at(mine));
    const auto attempt = [&](const kit::Map &doc) {
      return errorCodeOf<cloud::FirestoreError>([&] { await(bed.firestore().doc("exploreVideos/v_" + bola).set(doc)); });
    };
    // Tried before the good repost: a refusal stores nothing, so the shared id is still free for
    // the next line.
    QCOMPARE(attempt(swapped), QString("permission-denied"));
    QCOMPARE(attempt(repost), QString("no error"));
  }

  // Once processed, a video's file is the one the cloud checked and made: its owner neither replaces
  // nor removes it, nor writes under the names the processing gives its copies. Uploads stay hers.
  void aProcessedFileStaysAsTheCloudMadeIt() {
    using namespace explore_media_rule_tests;
    CloudTestbed bed;
    const QString ada = bed.signInAs("ada");
    const QString ready = "explore_media/" + ada + "/1_ready.mp4", waiting = "explore_media/" + ada + "/2.mp4";
    const QString failed = "explore_media/" + ada + "/3.mp4";
    // Put straight into the file store, which takes the _ready name that a client's upload is
    // refused below. The content "video" is 5 bytes long.
    for (const QString &path : {ready, waiting, failed})
      bed.cloud().files().put(path, "video", {QStringLiteral("video/mp4"), {}, {}});
    kit::Map processed = video(ada, ready, at(ready)), pending = video(ada, waiting, at(waiting));
    kit::Map broken = video(ada, failed, at(failed));
    processed.insert("processingStatus", "ready");
    broken.insert("processingStatus", "failed");
    await(bed.admin().doc("exploreVideos/v1").set(processed));
    await(bed.admin().doc("exploreVideos/v2").set(pending));
    await(bed.admin().doc("exploreVideos/v3").set(broken));
    // Uploads 13 bytes, a different length from the stored 5, so an overwrite would show in the
    // size checked below.
    const auto put = [&](const QString &path) {
      auto ref = bed.storage().ref(path);
      return errorCodeOf<cloud::StorageError>(
          [&] { await(ref.putData("not the video", cloud::SettableMetadata{"video/mp4", {}, {}}).result()); });
    };
    const auto remove = [&](const QString &path) {
      auto ref = bed.storage().ref(path);
      return errorCodeOf<cloud::StorageError>([&] { await(ref.remove()); });
    };
    QCOMPARE(put(ready), QString("unauthorized"));
    QCOMPARE(remove(ready), QString("unauthorized"));
    // A failed video's file is closed to its owner as well, not just one that is ready.
    QCOMPARE(put(failed), QString("unauthorized"));
    // Neither a file nor a video exists under this name; the _ready ending is enough to refuse it.
    QCOMPARE(put("explore_media/" + ada + "/9_ready.mp4"), QString("unauthorized"));
    // Still the 5 bytes put there at the start, so the refused upload and removal left the file
    // untouched.
    QCOMPARE(bed.cloud().files().metadata(ready)->size, qint64(5));
    // The video for this file is still processing, so its owner may replace the upload.
    QCOMPARE(put(waiting), QString("no error"));
    QCOMPARE(put("explore_media/" + ada + "/4.mp4"), QString("no error"));
  }
};

TALVIK_TEST(ExploreMediaRulesTest)
#include "tst_explore_media_rules.moc"
