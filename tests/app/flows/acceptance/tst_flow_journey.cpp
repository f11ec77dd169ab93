// Two people at the app in processes of their own over one cloud folder, with the desktop's own video
// player: Ada, who runs a verified business, posts a video with a title, a colour filter and a price
// from Flow's composer; Bola, in Flow, sees "Finishing up…" give way to the video's painted frames,
// loves it with a double tap, comments, replies to Ada's comment and reposts it. Ada's page then reads
// one view (her own watching counts for nothing) and names Bola in its reactor strip, as the cloud
// counted.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "../../../cloud/media/flow_clips.h"
#include "cloud/firestore/firestore.h"
#include "cloud/local/files/files.h"
#include "cloud/local/local_cloud.h"
#include "kit/clock.h"
#include "cloud/media/flow_filters.h"
#include "flow_peer.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"
#include "support/wait.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;
using namespace Qt::StringLiterals;

TALVIK_TEST_CHILD(flowPerson, flow_acceptance::flowMain)

namespace {

std::optional<cloud::DocumentSnapshot> videoOf(CloudTestbed &bed, const QString &owner) {
  const auto found = kit::test::await(bed.admin().collection(u"exploreVideos"_s).whereEqualTo(u"ownerId"_s, owner).get());
  for (const auto &d : found.docs())
    if (d.data().value(u"repostOfVideoId"_s).asString().isEmpty()) return d;
  return std::nullopt;
}

}  // namespace

class FlowJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  void adaPostsAndBolaWatchesLovesAndAnswers() {
    const QByteArray clip = flow_clips::clip(u"blue"_s, 360, 640, 12.0);
    if (clip.isEmpty()) QSKIP("ffmpeg could not make a clip here");
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, u"ada"_s, u"Ada"_s, u"ada"_s);
    const QString bola = signedUpPerson(bed, u"bola"_s, u"Bola"_s, u"bola_b"_s);
    kit::test::await(bed.admin().doc(u"businessProfiles/"_s + ada).set(
        {{u"status"_s, u"verified"_s}, {u"businessName"_s, u"Ada Bakes"_s}, {u"ownerId"_s, ada}}));
    kit::test::await(bed.admin().doc(u"businessMembers/"_s + ada + u"/roster/"_s + ada).set(
        {{u"uid"_s, ada}, {u"status"_s, u"active"_s}, {u"role"_s, u"owner"_s}, {u"businessId"_s, ada},
         {u"businessName"_s, u"Ada Bakes"_s}}));

    // An older video of Chidi's, already in Flow.
    const QString chidi = signedUpPerson(bed, u"chidi"_s, u"Chidi"_s, u"chidi"_s);
    const QString chidiPath = u"exploreVideos/"_s + chidi + u"/older.mp4"_s;
    bed.cloud().files().put(chidiPath, flow_clips::clip(u"green"_s, 360, 640, 2.0));
    kit::test::await(bed.admin().doc(u"exploreVideos/older"_s).set(
        {{u"ownerId"_s, chidi}, {u"ownerName"_s, u"Chidi"_s}, {u"mediaUrl"_s, bed.cloud().files().downloadUrl(chidiPath)},
         {u"mediaPath"_s, chidiPath}, {u"mediaContentType"_s, u"video/mp4"_s},
         {u"createdAt"_s, kit::isoLocal(kit::Clock::now().addSecs(-3600))}, {u"active"_s, true},
         {u"processingStatus"_s, u"ready"_s}, {u"viewCount"_s, 0}}));

    QTemporaryDir dir;
    const QString file = dir.filePath(u"bread.mp4"_s);
    {
      QFile f(file);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(clip);
    }
    const QString filter = cloud::flow::flowVideoFilters().value(2).id;
    QVERIFY(!filter.isEmpty() && filter != u"none"_s);

    PeerProcess adaApp({bed.folder(), u"flowPerson"_s, {}, {}, {}});
    PeerProcess bolaApp({bed.folder(), u"flowPerson"_s, {}, {}, {}});
    QVERIFY(adaApp.start());
    QCOMPARE(atHome(adaApp, u"ada"_s), u"ok "_s + ada);

    const QString posted = told(adaApp, u"post "_s + file + u"|Fresh bread|"_s + filter + u"|2500|Ada Bakes"_s);
    QCOMPARE(posted, u"ok posted"_s);
    QVERIFY(talvik::test::waitUntil([&] { return videoOf(bed, ada).has_value(); }, 60000));
    const cloud::DocumentSnapshot made = *videoOf(bed, ada);
    const QString id = made.id();
    QCOMPARE(made.data().value(u"title"_s).asString(), u"Fresh bread"_s);
    QCOMPARE(made.data().value(u"filter"_s).asString(), filter);
    QCOMPARE(made.data().value(u"businessId"_s).asString(), ada);
    QCOMPARE(made.data().value(u"priceKobo"_s).asInt(), qint64(250000));

    // Bola opens the app, and Flow, while the cloud is still finishing the video.
    QVERIFY(bolaApp.start());
    QCOMPARE(atHome(bolaApp, u"bola"_s), u"ok "_s + bola);
    const QString watched = told(bolaApp, u"watch "_s + id);
    QCOMPARE(watched, u"ok played after finishing"_s);
    const auto statusNow = [&] {
      return kit::test::await(bed.admin().doc(u"exploreVideos/"_s + id).get(cloud::Source::server)).data().value(u"processingStatus"_s).asString();
    };
    QVERIFY2(talvik::test::waitUntil([&] { return statusNow() == u"ready"_s; }, 20000), qPrintable(statusNow()));
    QCOMPARE(told(bolaApp, u"love"_s), u"ok loved"_s);

    // Ada watches her own video and says something under it; Bola comments and answers her.
    const QString own = told(adaApp, u"watch "_s + id);
    QVERIFY2(own.startsWith(u"ok played"_s), qPrintable(own));
    QVERIFY(told(adaApp, u"comment Fresh every morning"_s).startsWith(u"ok "_s));
    const QString commented = told(bolaApp, u"comment Looks so good"_s);
    QVERIFY2(commented.contains(u"Bola: Looks so good"_s), qPrintable(commented));
    const QString replied = told(bolaApp, u"reply Fresh every morning|Save me two loaves"_s);
    QVERIFY2(replied.contains(u"Ada: Fresh every morning /   Bola: Save me two loaves"_s), qPrintable(replied));
    const QString reposted = told(bolaApp, u"repost"_s);
    QVERIFY2(reposted.startsWith(u"ok Reposted, credited to "_s), qPrintable(reposted));

    // Bola goes on to Chidi's video and back, twice: one view of Ada's video, however often he returns.
    for (int round = 0; round < 2; ++round) {
      QCOMPARE(told(bolaApp, u"turn next"_s), u"ok at older"_s);
      QCOMPARE(told(bolaApp, u"turn back"_s), u"ok at "_s + id);
    }

    // What the cloud counted, and what Ada's page reads.
    QVERIFY(talvik::test::waitUntil([&] {
      const kit::Map v = kit::test::await(bed.admin().doc(u"exploreVideos/"_s + id).get(cloud::Source::server)).data();
      return v.value(u"viewCount"_s).asInt() == 1 && v.value(u"commentCount"_s).asInt() == 3 && v.value(u"repostCount"_s).asInt() == 1 &&
             v.value(u"reactionCounts"_s).asMap().value(u"love"_s).asInt() == 1;
    }));
    const QString counts = told(adaApp, u"counts "_s + id + u"|1"_s);
    QVERIFY2(counts.startsWith(u"ok views 1 | Bola "_s) && counts.endsWith(u"| comments 3 | reposts 1"_s), qPrintable(counts));
    QCOMPARE(kit::test::await(bed.admin().doc(u"exploreVideos/"_s + id).get(cloud::Source::server)).data().value(u"viewCount"_s).asInt(), 1);

    QVERIFY(adaApp.finish());
    QVERIFY(bolaApp.finish());
  }
};

TALVIK_TEST(FlowJourneyTest)
#include "tst_flow_journey.moc"
