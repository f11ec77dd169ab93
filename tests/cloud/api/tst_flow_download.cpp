// /exploreDownload: a listed video's file for a signed-in person, its title drawn in by ffmpeg, with a
// bound on how many are drawn at once.
#include <QTest>

#include "../media/flow_clips.h"
#include "cloud/local/api/http_types.h"
#include "cloud/local/local_cloud.h"
#include "support/cloud_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using talvik::test::CloudTestbed;

namespace flow_download_tests {

using cloud::local::Caller;
using cloud::local::Request;
using cloud::local::Response;
using cloud::local::Write;

// Two accounts and two listed videos of Ada's that share one red clip. The accounts and the clip
// must exist before video() runs, because it reads both.
struct Videos {
  Videos() {
    ada = bed.ensureAccount("ada");
    bola = bed.ensureAccount("bola");
    red = flow_clips::clip("red", 160, 120);
    video("plain", {{"title", ""}});
    video("titled", {{"title", "Fresh bread today"}, {"titleColor", "#FFC107"}, {"titleY", 0.5}});
  }
  // The owner argument picks only the folder the file lies in; ownerId in the document is Ada's
  // either way. That is how a test gets a video of hers that names Bola's file.
  void video(const QString &id, const kit::Map &extra, const QString &owner = {}) {
    const QString who = owner.isEmpty() ? ada : owner;
    const QString path = "explore_media/" + who + "/" + id + ".mp4";
    bed.cloud().files().put(path, red, cloud::local::FileMetadata{"video/mp4", {}, {}});
    kit::Map doc{{"ownerId", ada}, {"mediaPath", path}, {"processingStatus", "ready"}, {"active", true}};
    // Extras go in after the defaults, so {"active", false} replaces the true set above.
    for (const auto &e : extra) doc.insert(e.key, e.value);
    bed.cloud().store().commit({Write::set("exploreVideos/" + id, doc, true)}, Caller::serverRights());
  }
  QString tokenOf(const QString &uid) {
    return bed.cloud().accounts().signInWithCustomToken(bed.cloud().accounts().mintCustomToken(uid)).idToken;
  }
  // Hands a request built by hand to the router, with no socket between. An empty uid leaves the
  // authorization header out, which makes the caller signed out.
  kit::Task<Response> ask(const QString &videoId, const QString &uid) {
    Request r;
    r.method = "GET";
    r.path = "/exploreDownload";
    r.rawPath = r.path.toUtf8();
    r.query.append({"videoId", videoId});
    if (!uid.isEmpty()) r.headers.append({"authorization", "Bearer " + tokenOf(uid).toLatin1()});
    r.peer = "127.0.0.1";
    return bed.cloud().router().dispatch(r);
  }
  // The long limit leaves room for a title to be drawn.
  Response get(const QString &videoId, const QString &uid) { return kit::test::await(ask(videoId, uid), 120000); }
  // A body comes either in memory or as a stream. The stream is wound back first, so the whole of
  // it is read wherever its position stood.
  static QByteArray bodyOf(const Response &r) {
    if (!r.stream) return r.body;
    r.stream->seek(0);
    return r.stream->readAll();
  }
  static QString messageOf(const Response &r) { return r.json ? r.json->asMap().value("message").asString() : QString(); }

  CloudTestbed bed;
  QString ada, bola;
  QByteArray red;
};

}  // namespace flow_download_tests

using cloud::local::Response;
using flow_download_tests::Videos;

class FlowDownloadTest : public QObject {
  Q_OBJECT
 private slots:
  void anUntitledVideoComesAsStored() {
    Videos v;
    const Response r = v.get("plain", v.bola);
    QCOMPARE(r.status, 200);
    // Byte for byte the stored clip: an empty title counts as none, so nothing is encoded again.
    // Bola asks for Ada's video, so being signed in is enough.
    QCOMPARE(Videos::bodyOf(r), v.red);
    QCOMPARE(r.contentType, QByteArray("video/mp4"));
    QCOMPARE(v.get("plain", {}).status, 401);  // signed in only
  }

  void aTitleIsDrawnIntoTheFile() {
    Videos v;
    const Response r = v.get("titled", v.bola);
    QCOMPARE(r.status, 200);
    const QByteArray titled = Videos::bodyOf(r);
    QVERIFY(flow_clips::startsFast(titled));
    // Under the title's dark box the red is darker; far from it the picture is as it was.
    const QColor underTitle = flow_clips::pixelOf(titled, 3, 62);
    // The picture is 160 by 120 and titleY 0.5 puts the title near row 60. The point (3, 62) is
    // therefore at its left edge, and (150, 110) is down in the far corner.
    const QColor away = flow_clips::pixelOf(titled, 150, 110);
    // An invalid QColor has red 0 and would pass the darkness check by itself, so validity is
    // asked first. The bounds are loose because lossy video shifts colours a little.
    QVERIFY2(underTitle.isValid() && underTitle.red() < 200, qPrintable(underTitle.name()));
    QVERIFY2(away.red() > 200 && away.green() < 60, qPrintable(away.name()));
  }

  // Only the video still processing gets 409, as asking again later can help there. The other
  // cases share 404, so the status does not tell them apart.
  void onlyAListedFinishedVideoOfItsOwner_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("status");
    QTest::newRow("taken down") << "deleted" << 404;
    QTest::newRow("still processing") << "processing" << 409;
    QTest::newRow("someone else's file") << "elsewhere" << 404;
    QTest::newRow("no such video") << "none" << 404;
    QTest::newRow("a path for an id") << "path" << 404;
  }
  void onlyAListedFinishedVideoOfItsOwner() {
    QFETCH(QString, setup);
    Videos v;
    // In the "none" case nothing is stored under this id.
    QString id = "x";
    if (setup == "deleted") v.video(id, {{"active", false}});
    if (setup == "processing") v.video(id, {{"processingStatus", "processing"}});
    if (setup == "elsewhere") v.video(id, {}, v.bola);  // Ada's video naming Bola's file
    if (setup == "path") id = "../plain";
    const Response r = v.get(id, v.bola);
    QTEST(r.status, "status");
    if (setup == "processing") QCOMPARE(Videos::messageOf(r), QString("This video is still being prepared. Try again in a minute."));
  }

  void aFewAreDrawnAtOnceAndTheRestRefusedInWords() {
    Videos v;
    // Both calls are started and not awaited, so they hold their places while the third is asked;
    // two at once is the bound this test relies on.
    kit::Task<Response> first = v.ask("titled", v.bola);
    kit::Task<Response> second = v.ask("titled", v.ada);
    // Awaited before the other two: the refusal must come while they are still being drawn, not
    // after a wait in line.
    const Response third = kit::test::await(v.ask("titled", v.bola));
    QCOMPARE(third.status, 503);
    QCOMPARE(Videos::messageOf(third), QString("Talvik is preparing too many videos right now. Try again in a minute."));
    QCOMPARE(kit::test::await(std::move(first), 120000).status, 200);
    QCOMPARE(kit::test::await(std::move(second), 120000).status, 200);
    QCOMPARE(v.get("titled", v.bola).status, 200);  // free again
  }
};

TALVIK_TEST(FlowDownloadTest)
#include "tst_flow_download.moc"
