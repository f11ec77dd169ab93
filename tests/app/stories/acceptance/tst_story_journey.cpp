// Three people over one cloud folder, two of them at the app in processes of their own: Ada posts a
// text status and a photo status; the ring of Ada's item in Bola's strip turns to unseen within a
// second; Bola watches them move on by their timers, holds one still, reacts and replies; the reply
// reaches Ada's chat with Bola quoting the status, and Ada's audience sheet shows one viewer who
// reacted. Chidi, who neither follows Ada nor shares a chat with her, cannot read the status through
// the cloud's interface; a day later it is gone for everyone.
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "cloud/firestore/firestore.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"
#include "support/wait.h"
#include "story_peer.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;

TALVIK_TEST_CHILD(storyPerson, story_acceptance::storyMain)

namespace {

constexpr qint64 seenWithinMs = 1000;

// Ada's statuses as the cloud holds them, oldest first.
std::vector<cloud::DocumentSnapshot> statusesOf(CloudTestbed &bed, const QString &owner) {
  const auto found = kit::test::await(bed.admin().collection("userStories").whereEqualTo("ownerId", owner).get());
  std::vector<cloud::DocumentSnapshot> out = found.docs();
  std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) {
    return a.data().value("createdAt").asString() < b.data().value("createdAt").asString();
  });
  return out;
}

// What a person's own client is let read of the statuses.
QStringList readableBy(CloudTestbed &bed, const QString &name) {
  QStringList ids;
  try {
    const auto found = kit::test::await(bed.client(name).firestore().collection("userStories").get());
    for (const auto &d : found.docs()) ids << d.id();
  } catch (const std::exception &) {
  }
  return ids;
}

bool canRead(CloudTestbed &bed, const QString &name, const QString &path) {
  try {
    return kit::test::await(bed.client(name).firestore().doc(path).get(cloud::Source::server)).exists();
  } catch (const std::exception &) {
    return false;
  }
}

}  // namespace

class StoryJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  void aDayOfStatusesBetweenTwoPeople() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, "ada", "Ada", "ada");
    const QString bola = signedUpPerson(bed, "bola", "Bola", "bola_b");
    signedUpPerson(bed, "chidi", "Chidi", "chidi");
    kit::test::await(bed.admin().doc("users/" + bola + "/following/" + ada).set(kit::Map{{"uid", ada}}));
    kit::test::await(bed.admin().doc("users/" + ada + "/followers/" + bola).set(kit::Map{{"uid", bola}}));

    QTemporaryDir pictures;
    QImage market(360, 640, QImage::Format_RGB32);
    market.fill(QColor(0x2E, 0x7D, 0x32));
    const QString picture = pictures.filePath("market.png");
    QVERIFY(market.save(picture));

    PeerProcess adaApp({bed.folder(), "storyPerson", {}, {}, {}});
    PeerProcess bolaApp({bed.folder(), "storyPerson", {}, {}, {}});
    QVERIFY(adaApp.start());
    QVERIFY(bolaApp.start());
    QCOMPARE(atHome(adaApp, "ada"), "ok " + ada);
    QCOMPARE(atHome(bolaApp, "bola"), "ok " + bola);

    // Bola's strip is open when Ada's first status goes out.
    bolaApp.send("ring " + ada + "|unseen");
    const QString posted = told(adaApp, "post-text Fresh bread at the stall till noon");
    QVERIFY2(posted.startsWith("ok posted "), qPrintable(posted));
    const std::optional<QString> ring = bolaApp.waitForLine("", answerPatienceMs);
    QVERIFY2(ring && ring->startsWith("ok ring "), qPrintable(ring.value_or("no answer")));
    const qint64 lag = ring->section(' ', 2, 2).toLongLong() - posted.section(' ', 2, 2).toLongLong();
    qInfo("Bola's ring turned %lld ms after the post went out", lag);
    QVERIFY2(lag <= seenWithinMs, qPrintable(QString::number(lag) + " ms"));
    const QString photo = told(adaApp, "post-photo " + picture + "|The stall this morning");
    QVERIFY2(photo.startsWith("ok posted "), qPrintable(photo));
    QVERIFY(talvik::test::waitUntil([&] { return statusesOf(bed, ada).size() == 2; }));
    const std::vector<cloud::DocumentSnapshot> stored = statusesOf(bed, ada);
    const QString textId = stored[0].id();
    const QString photoId = stored[1].id();
    QVERIFY(!stored[1].data().value("mediaUrl").asString().isEmpty());
    // The server set the end: a day after it took the status.
    const auto created = kit::parseIso(stored[0].data().value("createdAt").asString());
    const auto expires = kit::parseIso(stored[0].data().value("expiresAt").asString());
    QVERIFY(created && expires);
    QCOMPARE(created->secsTo(*expires), 86400);

    // Bola watches: the text status, held still a while, loved and answered, then the photo by itself.
    QCOMPARE(told(bolaApp, "watch " + ada + "|2"), "ok viewing 2 " + textId);
    QCOMPARE(told(bolaApp, "hold 1500"), QStringLiteral("ok held"));
    QCOMPARE(told(bolaApp, "react love"), QStringLiteral("ok reacted love"));
    QCOMPARE(told(bolaApp, "reply Keep two loaves for me"), QStringLiteral("ok Reply sent to Ada."));
    const QString atPhoto = told(bolaApp, "current " + photoId);
    QVERIFY2(atPhoto.startsWith("ok at " + photoId), qPrintable(atPhoto));

    // Ada's chat with Bola holds the reply, quoting the status.
    QVERIFY(talvik::test::waitUntil([&] {
      const auto messages = kit::test::await(bed.admin().collectionGroup("messages").whereEqualTo("senderId", bola).get());
      for (const auto &m : messages.docs())
        if (m.data().value("text").asString() == QStringLiteral("Keep two loaves for me") &&
            m.data().value("replyToMessageId").asString() == "story:" + textId &&
            m.data().value("replyToText").asString() == QStringLiteral("Fresh bread at the stall till noon"))
          return true;
      return false;
    }));
    QVERIFY(talvik::test::waitUntil([&] {
      const kit::Map text = kit::test::await(bed.admin().doc("userStories/" + textId).get()).data();
      const kit::Map pic = kit::test::await(bed.admin().doc("userStories/" + photoId).get()).data();
      return text.value("viewCount").asInt() == 1 && text.value("reactionCounts").asMap().value("love").asInt() == 1 &&
             pic.value("viewCount").asInt() == 1;
    }));
    const QString seenBy = told(adaApp, "audience");
    QVERIFY2(seenBy.startsWith("ok ") && seenBy.endsWith("| Bola:Love"), qPrintable(seenBy));

    // Chidi follows nobody and shares no chat with Ada.
    QVERIFY(!canRead(bed, "chidi", "userStories/" + textId));
    QVERIFY(!readableBy(bed, "chidi").contains(textId));
    QVERIFY(readableBy(bed, "bola").contains(textId));

    QVERIFY(adaApp.finish());
    QVERIFY(bolaApp.finish());

    // A day and a minute later.
    kit::FakeClock later(QDateTime::currentDateTimeUtc().addSecs(86400 + 60));
    QVERIFY(readableBy(bed, "bola").isEmpty());
    QVERIFY(!readableBy(bed, "ada").contains(textId));
    QVERIFY(!canRead(bed, "bola", "userStories/" + photoId));
  }
};

TALVIK_TEST(StoryJourneyTest)
#include "tst_story_journey.moc"
