// A group call among three people, each at the app in a process of their own over one cloud folder: Ada
// starts it from the family group, Bola and Dayo answer their prompts, every page shows the three of
// them, and Bola, busy with it, cannot start a second call.
#include <QTest>

#include "call_peer.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;

class GroupCallAcceptanceTest : public QObject {
  Q_OBJECT

 private slots:
  void familyGroupCall() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const auto [ada, bola, dayo] = call_acceptance::familyGroup(bed);
    kit::test::await(bed.admin().doc("chats/bd").set({{"participants", kit::List{bola, dayo}}, {"isGroup", false}}));

    PeerProcess adaApp({bed.folder(), "caller", {}, {}, {}});
    PeerProcess bolaApp({bed.folder(), "caller", {}, {}, {}});
    PeerProcess dayoApp({bed.folder(), "caller", {}, {}, {}});
    for (PeerProcess *peer : {&adaApp, &bolaApp, &dayoApp}) QVERIFY(peer->start());
    for (PeerProcess *peer : {&adaApp, &bolaApp, &dayoApp})
      QCOMPARE(peer->waitForLine("ready", answerPatienceMs), std::optional<QString>("ready"));
    QCOMPARE(told(adaApp, "signin " + CloudTestbed::emailOf("ada") + " " + CloudTestbed::passwordOf("ada")), "ok " + ada);
    QCOMPARE(told(bolaApp, "signin " + CloudTestbed::emailOf("bola") + " " + CloudTestbed::passwordOf("bola")), "ok " + bola);
    QCOMPARE(told(dayoApp, "signin " + CloudTestbed::emailOf("dayo") + " " + CloudTestbed::passwordOf("dayo")), "ok " + dayo);

    QCOMPARE(told(adaApp, "open-chat fam"), QStringLiteral("ok chat Family"));
    QVERIFY(told(adaApp, "call").startsWith("ok calling"));
    QCOMPARE(told(bolaApp, "rings"), QStringLiteral("ok rings Family"));
    QVERIFY(told(bolaApp, "accept").startsWith("ok in call"));
    QCOMPARE(told(dayoApp, "rings"), QStringLiteral("ok rings Family"));
    QVERIFY(told(dayoApp, "accept").startsWith("ok in call"));
    QCOMPARE(told(adaApp, "group"), QStringLiteral("ok Group call: Bola,Dayo,You"));
    QCOMPARE(told(bolaApp, "group"), QStringLiteral("ok Group call: Ada,Dayo,You"));
    QCOMPARE(told(dayoApp, "group"), QStringLiteral("ok Group call: Ada,Bola,You"));

    // Bola is in the group call: a direct call to Dayo is refused.
    QCOMPARE(told(bolaApp, "open-chat bd"), QStringLiteral("ok chat Dayo"));
    QCOMPARE(told(bolaApp, "call-refused"),
             QStringLiteral("ok refused Talvik could not finish that End your current call before starting another one."));

    for (PeerProcess *peer : {&adaApp, &bolaApp, &dayoApp}) QVERIFY(peer->finish());
  }
};

TALVIK_TEST(GroupCallAcceptanceTest)
#include "tst_group_call.moc"
