// Ada calls Bola, each at the app in a process and profile of their own over one cloud folder: Bola's
// prompt rings, Bola answers, both calls count their time, Ada ends, and the call is left in the chat
// and in both histories.
#include <QTest>

#include "call_peer.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;

// The name registered here is the string "caller" that each PeerProcess below is given, so the two
// must stay the same.
TALVIK_TEST_CHILD(caller, call_acceptance::callerMain)

class DirectCallAcceptanceTest : public QObject {
  Q_OBJECT

 private slots:
  void adaCallsBola() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = call_acceptance::signedUpCaller(bed, "ada", "Ada", "ada");
    const QString bola = call_acceptance::signedUpCaller(bed, "bola", "Bola", "bola_b");
    // The chat carries no name of its own, so the "Bola" that Ada's app later shows has to come
    // from the other participant. It is written before either app starts, under the id that
    // "open-chat ab" uses.
    kit::test::await(bed.admin().doc("chats/ab").set({{"participants", kit::List{ada, bola}}, {"isGroup", false}}));

    PeerProcess adaApp({bed.folder(), "caller", {}, {}, {}});
    PeerProcess bolaApp({bed.folder(), "caller", {}, {}, {}});
    QVERIFY(adaApp.start());
    QVERIFY(bolaApp.start());
    // Both apps must report ready before the first sign-in line is sent.
    QCOMPARE(adaApp.waitForLine("ready", answerPatienceMs), std::optional<QString>("ready"));
    QCOMPARE(bolaApp.waitForLine("ready", answerPatienceMs), std::optional<QString>("ready"));
    // The answer ends in the uid from signedUpCaller, so a sign-in to a different account fails
    // here.
    QCOMPARE(told(adaApp, "signin " + CloudTestbed::emailOf("ada") + " " + CloudTestbed::passwordOf("ada")), "ok " + ada);
    QCOMPARE(told(bolaApp, "signin " + CloudTestbed::emailOf("bola") + " " + CloudTestbed::passwordOf("bola")), "ok " + bola);

    QCOMPARE(told(adaApp, "open-chat ab"), QStringLiteral("ok chat Bola"));
    QCOMPARE(told(adaApp, "call"), QStringLiteral("ok calling Bola"));
    // Bola's prompt has to ring before "accept" has anything to answer.
    QCOMPARE(told(bolaApp, "rings"), QStringLiteral("ok rings Ada"));
    QCOMPARE(told(bolaApp, "accept"), QStringLiteral("ok in call Ada"));
    QCOMPARE(told(adaApp, "timer"), QStringLiteral("ok timer runs"));
    QCOMPARE(told(bolaApp, "timer"), QStringLiteral("ok timer runs"));
    QCOMPARE(told(adaApp, "end"), QStringLiteral("ok ended"));
    // Bola is never told to end: his call page must close because Ada ended hers.
    QCOMPARE(told(bolaApp, "closed"), QStringLiteral("ok closed"));
    QCOMPARE(told(adaApp, "sees Voice call ended"), QStringLiteral("ok sees Voice call ended"));
    // One call gives two entries, each naming the other person: outgoing for Ada, incoming for
    // Bola.
    QCOMPARE(told(adaApp, "history"), QStringLiteral("ok Bola | Outgoing · Completed"));
    QCOMPARE(told(bolaApp, "history"), QStringLiteral("ok Ada | Incoming · Completed"));

    QVERIFY(adaApp.finish());
    QVERIFY(bolaApp.finish());
  }
};

TALVIK_TEST(DirectCallAcceptanceTest)
#include "tst_direct_call.moc"
