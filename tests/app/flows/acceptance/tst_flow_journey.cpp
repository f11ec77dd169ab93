// Two people at the app in processes of their own over one cloud folder, with the desktop's own video
// player: Ada, who runs a verified business, posts a video with a title, a colour filter and a price
// from Flow's composer; Bola, in Flow, sees "Finishing up…" give way to the video's painted frames,
// loves it with a double tap, comments, replies to Ada's comment, reposts it and saves a copy that
// carries the title. He buys it with his PIN: the ledger moves ₦2,500 once, his receipt names Ada's
// business, and Ada's wallet shows the money. From the feed, the card of Ada's video opens the pager on
// that video, on the card's own player, and paging on goes through Flow in time order (a picture post,
// then an older video). Ada's page then reads one view (her own watching counts for nothing, and so do
// Bola's returns and his feed card) and names Bola in its reactor strip, as the cloud counted.
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "../../../cloud/media/flow_clips.h"
#include "cloud/firestore/firestore.h"
#include "cloud/local/api/wallet_ledger.h"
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
#include "../../../cloud/wallet/wallet_driver.h"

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

// What `who` reads of their own wallet and ledger rows, as the app would, under the rules.
qint64 ownBalance(CloudTestbed &bed, const QString &who, const QString &uid) {
  const auto doc = kit::test::await(bed.client(who).firestore().doc(u"wallets/"_s + uid).get(cloud::Source::server));
  return doc.data().value(u"balanceKobo"_s).asInt();
}

QList<kit::Map> ownRowsOfOrder(CloudTestbed &bed, const QString &who, const QString &uid) {
  QList<kit::Map> rows;
  const auto found = kit::test::await(
      bed.client(who).firestore().collection(u"walletTransactions"_s).whereEqualTo(u"uid"_s, uid).get(cloud::Source::server));
  for (const auto &d : found.docs())
    if (!d.data().value(u"orderId"_s).asString().isEmpty()) rows << d.data();
  return rows;
}

QByteArray pictureBytes() {
  QImage picture(64, 64, QImage::Format_RGB32);
  picture.fill(QColor(0xFFD97706));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "JPG");
  return bytes;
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
    kit::test::await(bed.admin().doc(u"users/"_s + bola).set(kit::Map{{u"emailVerified"_s, true}}, cloud::SetOptions::mergeAll()));
    // Bola has ₦5,000 in his wallet, paid in by bank transfer.
    wallettest::Driver money(bed.cloud());
    QCOMPARE(money.bankSend(money.accountNumberOf(bola), 5000).status, 200);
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
    // The cloud's processing takes its own time on a loaded machine.
    const QString watched = bolaApp.ask(u"watch "_s + id, {}, 200000).value_or(u"no answer to watch"_s);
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

    // Bola keeps a copy: the title is drawn into it, over the processed picture.
    // Drawing the title in takes an ffmpeg run of its own.
    const QString saved = bolaApp.ask(u"save"_s, {}, 90000).value_or(u"no answer to save"_s);
    QVERIFY2(saved.startsWith(u"ok saved "_s),
             qPrintable(saved + u" (Bola's app "_s + QString::number(int(bolaApp.process().state())) + u")"_s));
    QFile copy(saved.mid(9));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    const QByteArray kept = copy.readAll();
    const kit::Map ready = kit::test::await(bed.admin().doc(u"exploreVideos/"_s + id).get(cloud::Source::server)).data();
    const std::optional<QByteArray> stored = bed.cloud().files().read(ready.value(u"mediaPath"_s).asString());
    QVERIFY(stored && !stored->isEmpty() && !kept.isEmpty());
    QVERIFY(kept != *stored);
    bool titled = false;
    // Near the top left, where the title's darkened box starts.
    for (int y = 32; y <= 64 && !titled; y += 8) {
      const QColor plain = flow_clips::pixelOf(*stored, 40, y), drawn = flow_clips::pixelOf(kept, 40, y);
      titled = plain.isValid() && drawn.isValid() &&
               std::abs(plain.red() - drawn.red()) + std::abs(plain.green() - drawn.green()) + std::abs(plain.blue() - drawn.blue()) > 60;
    }
    QVERIFY2(titled, "the saved video's top shows no title");

    // Bola goes on to Chidi's video and back, twice: one view of Ada's video, however often he returns.
    for (int round = 0; round < 2; ++round) {
      QCOMPARE(told(bolaApp, u"turn next"_s), u"ok at older"_s);
      QCOMPARE(told(bolaApp, u"turn back"_s), u"ok at "_s + id);
    }

    // Bola buys the video with his first PIN; the receipt names Ada's business.
    const QString bought = bolaApp.ask(u"buy 2580"_s, {}, 60000).value_or(u"no answer to buy"_s);
    QCOMPARE(bought, u"ok Pay ₦2,500.00 | Successful | ₦2,500.00 | Paid to: Ada Bakes | Payment type: Business payment | "
                     u"Narration: Order: Fresh bread"_s);
    // The ledger moved once, as each of them reads their own wallet.
    QCOMPARE(ownBalance(bed, u"bola"_s, bola), qint64(250000));
    QCOMPARE(ownBalance(bed, u"ada"_s, ada), qint64(250000));
    const QList<kit::Map> paid = ownRowsOfOrder(bed, u"bola"_s, bola), got = ownRowsOfOrder(bed, u"ada"_s, ada);
    QCOMPARE(paid.size(), 1);
    QCOMPARE(got.size(), 1);
    QCOMPARE(paid.front().value(u"amountKobo"_s).asInt(), qint64(250000));
    QCOMPARE(got.front().value(u"orderId"_s).asString(), paid.front().value(u"orderId"_s).asString());
    const kit::Map order = bed.cloud().store().get(u"orders/"_s + paid.front().value(u"orderId"_s).asString(),
                                                   cloud::local::Caller::serverRights())->data;
    QCOMPARE(order.value(u"status"_s).asString(), u"paid"_s);
    QCOMPARE(order.value(u"itemId"_s).asString(), u"flow:"_s + id);
    QCOMPARE(cloud::local::wallet::auditLedger(bed.cloud().store()).imbalanceKobo, qint64(0));

    // Chidi posts pictures, half an hour ago in UTC: between Ada's video and his older one.
    const QString picturePath = u"feed_media/"_s + chidi + u"/market.jpg"_s;
    bed.cloud().files().put(picturePath, pictureBytes());
    kit::test::await(bed.admin().doc(u"feedPosts/market"_s).set(
        {{u"authorId"_s, chidi}, {u"authorName"_s, u"Chidi"_s}, {u"text"_s, u"Market day"_s},
         {u"imageUrls"_s, kit::List{bed.cloud().files().downloadUrl(picturePath)}}, {u"flowKind"_s, u"images"_s},
         {u"createdAt"_s, kit::isoUtc(kit::Clock::nowUtc().addSecs(-1800))}, {u"active"_s, true},
         {u"likeCount"_s, 0}, {u"commentCount"_s, 0}, {u"repostCount"_s, 0}}));

    // From the feed: the card of Ada's video opens the pager on it, and paging goes on through Flow.
    const QString fromFeed = bolaApp.ask(u"feed "_s + id, {}, 90000).value_or(u"no answer to feed"_s);
    QCOMPARE(fromFeed, u"ok at "_s + id + u" on the card's player"_s);
    QCOMPARE(told(bolaApp, u"page next"_s), u"ok at market"_s);
    QCOMPARE(told(bolaApp, u"page next"_s), u"ok at older"_s);
    QCOMPARE(told(bolaApp, u"back-to-feed "_s + id), u"ok feed"_s);

    // What the cloud counted, and what Ada's page reads.
    QVERIFY(talvik::test::waitUntil([&] {
      const kit::Map v = kit::test::await(bed.admin().doc(u"exploreVideos/"_s + id).get(cloud::Source::server)).data();
      return v.value(u"viewCount"_s).asInt() == 1 && v.value(u"commentCount"_s).asInt() == 3 && v.value(u"repostCount"_s).asInt() == 1 &&
             v.value(u"reactionCounts"_s).asMap().value(u"love"_s).asInt() == 1;
    }));
    const QString counts = told(adaApp, u"counts "_s + id + u"|1"_s);
    QVERIFY2(counts.startsWith(u"ok views 1 | Bola "_s) && counts.endsWith(u"| comments 3 | reposts 1"_s), qPrintable(counts));
    QCOMPARE(kit::test::await(bed.admin().doc(u"exploreVideos/"_s + id).get(cloud::Source::server)).data().value(u"viewCount"_s).asInt(), 1);

    // Ada's wallet shows the payment.
    const QString adaWallet = told(adaApp, u"wallet ₦2,500.00"_s);
    QVERIFY2(adaWallet.startsWith(u"ok ₦2,500.00 | Money received | Successful"_s) && adaWallet.endsWith(u"| +₦2,500.00"_s),
             qPrintable(adaWallet));

    QVERIFY(adaApp.finish());
    QVERIFY(bolaApp.finish());
  }
};

TALVIK_TEST(FlowJourneyTest)
#include "tst_flow_journey.moc"
