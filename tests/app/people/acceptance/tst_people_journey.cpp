// Two people, each at the app in a process and profile of their own over one cloud folder: Bola finds
// Ada on Discover and follows her, Ada is told and follows back, and both counts read 1; Ada changes
// her photo and Bola's list shows the new one; from her settings Ada reaches account security and
// turns on the app lock.
#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"
#include "support/wait.h"
#include "people_peer.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;

TALVIK_TEST_CHILD(peoplePerson, people_acceptance::peopleMain)

class PeopleJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  void bolaFollowsAdaAndSeesHerNewPhoto() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, "ada", "Ada", "ada");
    const QString bola = signedUpPerson(bed, "bola", "Bola", "bola_b");
    // Ada posted this week, so the backend suggests her; she has a payment PIN.
    kit::test::await(bed.admin().collection("feedPosts").doc().set({{"authorId", ada}, {"text", "Hello Talvik"}, {"active", true}}));
    QVERIFY(talvik::test::waitUntil([&] {
      const auto d = bed.cloud().store().get("discover/activeUsers", cloud::local::Caller::serverRights());
      return d && !d->data["users"].asList().empty();
    }));
    const auto pin = kit::test::await(bed.client("ada").api().post("/wallet/pin/set", kit::Map{{"pin", "2580"}}));
    QCOMPARE(pin.status, 200);

    PeerProcess adaApp({bed.folder(), "peoplePerson", {}, {}, {}});
    PeerProcess bolaApp({bed.folder(), "peoplePerson", {}, {}, {}});
    QVERIFY(adaApp.start());
    QVERIFY(bolaApp.start());
    QCOMPARE(atHome(adaApp, "ada"), "ok " + ada);
    QCOMPARE(atHome(bolaApp, "bola"), "ok " + bola);

    QCOMPARE(told(bolaApp, "follow Ada"), QStringLiteral("ok following"));
    QCOMPARE(told(adaApp, "toast Bola started following you."), QStringLiteral("ok Bola started following you."));
    QCOMPARE(told(adaApp, "follow-back Bola"), QStringLiteral("ok 1 new follower"));
    QCOMPARE(told(adaApp, "counts 1 follower|1 following"), QStringLiteral("ok 1 follower|1 following"));
    QCOMPARE(told(bolaApp, "counts 1 follower|1 following"), QStringLiteral("ok 1 follower|1 following"));
    // One notice each way, however the follows went.
    QCOMPARE(kit::test::await(bed.admin().collection("notifications").whereEqualTo("type", "new_follower").count()), qint64(2));

    QTemporaryDir pictures;
    QImage face(64, 64, QImage::Format_RGB32);
    face.fill(QColor(0x33, 0x99, 0x66));
    const QString path = pictures.filePath("ada.png");
    QVERIFY(face.save(path));
    const QString photo = told(adaApp, "edit-photo " + path);
    QVERIFY2(photo.startsWith("ok ") && photo.contains("avatars"), qPrintable(photo));
    QCOMPARE(told(bolaApp, "list-photo " + ada), photo);

    QCOMPARE(told(adaApp, "app-lock"), QStringLiteral("ok app lock on"));
    QVERIFY(talvik::test::waitUntil([&] {
      const auto d = bed.cloud().store().get("users/" + ada, cloud::local::Caller::serverRights());
      return d && d->data["appLockEnabled"].asBool();
    }));

    QVERIFY(adaApp.finish());
    QVERIFY(bolaApp.finish());
  }
};

TALVIK_TEST(PeopleJourneyTest)
#include "tst_people_journey.moc"
