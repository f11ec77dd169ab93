// Two people, each at the app in a process and profile of their own over one cloud folder: Ada writes a
// two-part thread with a camera's picture, a mention of Bola and a link; Bola sees it on Everyone within
// a second, sees the picture painted on the post, gets the mention notice and finds the link's card in
// the thread; Bola likes and replies, and Ada sees the count and the reply under her card; both like the
// second part at once and it counts two; Bola reposts and quotes the thread; Ada's request to be paid to
// an account number carries the caution on Bola's feed; Ada deletes the thread and Bola's open page says
// it is gone.
#include <QDateTime>
#include <QImage>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/scripted_http_server.h"
#include "support/test_main.h"
#include "support/wait.h"
#include "feed_peer.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using talvik::test::ScriptedHttpServer;
using talvik::test::ScriptedReply;
using namespace talvik::test::acceptance;

TALVIK_TEST_CHILD(feedPerson, feed_acceptance::feedMain)

namespace {

// How long after Ada's post went out it may take to show in Bola's feed.
constexpr qint64 seenWithinMs = 1000;

kit::Map storedPost(CloudTestbed &bed, const QString &id) {
  const auto d = bed.cloud().store().get("feedPosts/" + id, cloud::local::Caller::serverRights());
  return d ? d->data : kit::Map{};
}

// The post ids of a thread, in order.
QStringList threadParts(CloudTestbed &bed, const QString &threadId) {
  const auto found = kit::test::await(bed.admin().collection("feedPosts").whereEqualTo("threadId", threadId).get());
  QMap<qint64, QString> byIndex;
  for (const auto &d : found.docs()) byIndex.insert(d.data().value("threadIndex").asInt(), d.id());
  return byIndex.values();
}

}  // namespace

class FeedJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  void aThreadFromItsPostingToItsRemoval() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, "ada", "Ada", "ada");
    const QString bola = signedUpPerson(bed, "bola", "Bola", "bola_b");

    ScriptedHttpServer site;
    site.reply("GET", "/bread",
               ScriptedReply::ofBytes("<html><head><title>Bread</title>"
                                      "<meta property=\"og:title\" content=\"Mama Bakery's morning loaves\">"
                                      "<meta property=\"og:description\" content=\"Baked at five, sold by eight.\">"
                                      "</head><body></body></html>",
                                      "text/html; charset=utf-8"));
    QTemporaryDir pictures;
    // A camera's picture: larger than a post shows, and with tags, so the upload draws it anew (off the UI
    // thread, with the composer waiting) before it goes up.
    QImage loaf(2400, 1500, QImage::Format_RGB32);
    loaf.fill(QColor(0xC8, 0x8A, 0x3C));
    loaf.setText("Description", "Morning loaves");
    loaf.setText("Software", "Camera 2.1");
    const QString picture = pictures.filePath("loaf.png");
    QVERIFY(loaf.save(picture));

    PeerProcess adaApp({bed.folder(), "feedPerson", {}, {}, {}});
    PeerProcess bolaApp({bed.folder(), "feedPerson", {}, {}, {}});
    QVERIFY(adaApp.start());
    QVERIFY(bolaApp.start());
    QCOMPARE(atHome(adaApp, "ada"), "ok " + ada);
    QCOMPARE(atHome(bolaApp, "bola"), "ok " + bola);

    // Bola is reading the feed when Ada's thread goes out.
    const QString first = "Fresh loaves this morning, @bola_b come early";
    const QString second = "The menu is here: " + site.baseUrl() + "/bread";
    bolaApp.send("watch " + first);
    const QString posted = told(adaApp, "thread " + picture + "|" + first + "|" + second);
    QVERIFY2(posted.startsWith("ok posted "), qPrintable(posted));
    const QString root = idIn(posted);
    const std::optional<QString> seen = bolaApp.waitForLine("", answerPatienceMs);
    QVERIFY2(seen && seen->startsWith("ok sees " + root), qPrintable(seen.value_or("no answer")));
    const qint64 lag = seen->section(' ', 3, 3).toLongLong() - posted.section(' ', 3, 3).toLongLong();
    qInfo("Bola saw the thread %lld ms after it went out", lag);
    QVERIFY2(lag <= seenWithinMs, qPrintable(QString::number(lag) + " ms"));

    // The apps show writes before the store has them: what is stored is waited for.
    QVERIFY(talvik::test::waitUntil([&] { return threadParts(bed, root).size() == 2; }));
    const QStringList parts = threadParts(bed, root);
    QCOMPARE(parts.first(), root);
    QCOMPARE(int(storedPost(bed, root).value("imageUrls").asList().size()), 1);
    QCOMPARE(told(bolaApp, "toast Ada mentioned you in a post."), QStringLiteral("ok Ada mentioned you in a post."));
    QCOMPARE(told(bolaApp, "open " + root), QStringLiteral("ok open 2"));
    QCOMPARE(told(bolaApp, "picture 0|c88a3c"), QStringLiteral("ok picture #c88a3c"));
    QCOMPARE(told(bolaApp, "preview Mama Bakery's morning loaves"), QStringLiteral("ok Mama Bakery's morning loaves"));

    QCOMPARE(told(bolaApp, "like 0"), QStringLiteral("ok liked"));
    QCOMPARE(told(bolaApp, "reply Saving two for me"), QStringLiteral("ok replied"));
    QCOMPARE(told(adaApp, "inline " + root + "|1|Saving two for me"), QStringLiteral("ok inline 1 Saving two for me"));

    // Two likes from two windows at the same moment.
    QCOMPARE(told(adaApp, "open " + root), QStringLiteral("ok open 2"));
    adaApp.send("like 1");
    bolaApp.send("like 1");
    QCOMPARE(adaApp.waitForLine("", answerPatienceMs).value_or("no answer"), QStringLiteral("ok liked"));
    QCOMPARE(bolaApp.waitForLine("", answerPatienceMs).value_or("no answer"), QStringLiteral("ok liked"));
    QCOMPARE(told(adaApp, "count 1|2"), QStringLiteral("ok count 2"));
    QCOMPARE(told(bolaApp, "count 1|2"), QStringLiteral("ok count 2"));
    QVERIFY(talvik::test::waitUntil([&] { return storedPost(bed, parts[1]).value("likeCount").asInt() == 2; }));

    const QString reposted = told(bolaApp, "repost 0");
    QVERIFY2(reposted.startsWith("ok reposted "), qPrintable(reposted));
    const QString quoted = told(bolaApp, "quote 0|Best bread on the street");
    QVERIFY2(quoted.startsWith("ok quoted "), qPrintable(quoted));
    QVERIFY(talvik::test::waitUntil(
        [&] { return storedPost(bed, idIn(quoted)).value("quote").asString() == QStringLiteral("Best bread on the street"); }));
    QVERIFY(talvik::test::waitUntil([&] { return storedPost(bed, root).value("repostCount").asInt() == 2; }));

    // A request to be paid outside the app.
    QCOMPARE(told(adaApp, "back"), QStringLiteral("ok home"));
    const QString ask = told(adaApp, "post Send me 5000 to 0123456789 GTBank and I deliver today");
    QVERIFY2(ask.startsWith("ok posted ") && ask.endsWith(" with the notice"), qPrintable(ask));
    QCOMPARE(told(bolaApp, "back"), QStringLiteral("ok home"));
    QCOMPARE(told(bolaApp, "caution " + idIn(ask)), QStringLiteral("ok caution"));

    // Ada takes the thread down while Bola has it open.
    QCOMPARE(told(bolaApp, "open " + root), QStringLiteral("ok open 2"));
    QCOMPARE(told(adaApp, "delete " + root), QStringLiteral("ok deleted"));
    QCOMPARE(told(bolaApp, "removed"), QStringLiteral("ok This post is no longer available"));
    QVERIFY(talvik::test::waitUntil([&] {
      return !storedPost(bed, parts[0]).value("active").asBool() && !storedPost(bed, parts[1]).value("active").asBool();
    }));

    QVERIFY(adaApp.finish());
    QVERIFY(bolaApp.finish());
  }
};

TALVIK_TEST(FeedJourneyTest)
#include "tst_feed_journey.moc"
