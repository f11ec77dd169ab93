// A family group made and run by its people, each at the app in a process and profile of their own
// over one cloud folder: Ada creates "Family" with Bola and Chidi, Dayo asks to join with the invite
// link Ada shares, Ada lets him in and pins an announcement that the others see.
#include <QTest>

#include <optional>

#include "family_peer.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;

TALVIK_TEST_CHILD(family, groups_acceptance::familyMain)

class FamilyGroupAcceptanceTest : public QObject {
  Q_OBJECT

 private slots:
  void aFamilyGroupWithAJoinRequest() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, "ada", "Ada", "ada");
    const QString bola = signedUpPerson(bed, "bola", "Bola", "bola_b");
    signedUpPerson(bed, "chidi", "Chidi", "chidi_c");
    const QString dayo = signedUpPerson(bed, "dayo", "Dayo", "dayo_d");

    PeerProcess adaApp({bed.folder(), "family", {}, {}, {}});
    PeerProcess bolaApp({bed.folder(), "family", {}, {}, {}});
    PeerProcess dayoApp({bed.folder(), "family", {}, {}, {}});
    for (PeerProcess *app : {&adaApp, &bolaApp, &dayoApp}) {
      QVERIFY(app->start());
      QCOMPARE(app->waitForLine("ready", answerPatienceMs), std::optional<QString>("ready"));
    }
    QCOMPARE(told(adaApp, "signin " + CloudTestbed::emailOf("ada") + " " + CloudTestbed::passwordOf("ada")), "ok " + ada);
    QCOMPARE(told(bolaApp, "signin " + CloudTestbed::emailOf("bola") + " " + CloudTestbed::passwordOf("bola")), "ok " + bola);
    QCOMPARE(told(dayoApp, "signin " + CloudTestbed::emailOf("dayo") + " " + CloudTestbed::passwordOf("dayo")), "ok " + dayo);

    // Ada makes the group from the start screen and switches its invite link on.
    QCOMPARE(told(adaApp, "inbox"), QStringLiteral("ok empty"));
    QCOMPARE(told(adaApp, "start-chat"), QStringLiteral("ok start"));
    QCOMPARE(told(adaApp, "create-group Family Bol Bola Chi Chidi"), QStringLiteral("ok chat Family"));
    QCOMPARE(told(adaApp, "info"), QStringLiteral("ok Members (3)"));
    const QString link = told(adaApp, "enable-invite");
    QVERIFY2(link.startsWith("ok https://") && link.contains("/join/"), qPrintable(link));

    // Dayo pastes the link; nobody joins by the link alone.
    QCOMPARE(told(dayoApp, "inbox"), QStringLiteral("ok empty"));
    QCOMPARE(told(dayoApp, "start-chat"), QStringLiteral("ok start"));
    QCOMPARE(told(dayoApp, "join Here is our group: " + link.mid(3)), QStringLiteral("ok requested"));
    QCOMPARE(told(dayoApp, "leave-start"), QStringLiteral("ok inbox"));

    // Ada opens the page again to see the request, and lets him in.
    QCOMPARE(told(adaApp, "close-info"), QStringLiteral("ok chat"));
    QCOMPARE(told(adaApp, "info"), QStringLiteral("ok Members (3)"));
    QCOMPARE(told(adaApp, "approve Dayo"), QStringLiteral("ok Members (4)"));
    QCOMPARE(told(adaApp, "close-info"), QStringLiteral("ok chat"));

    // Ada pins an announcement; Bola and Dayo see it over their messages.
    const QString sent = told(adaApp, "send Family dinner on Sunday at 6");
    QVERIFY2(sent.startsWith("ok sent "), qPrintable(sent));
    QCOMPARE(told(adaApp, "pin " + idIn(sent)), QStringLiteral("ok pinned"));
    QCOMPARE(told(adaApp, "announcement Family dinner on Sunday at 6"), QStringLiteral("ok Family dinner on Sunday at 6"));
    QCOMPARE(told(bolaApp, "inbox"), QStringLiteral("ok list"));
    QCOMPARE(told(bolaApp, "open-row Family"), QStringLiteral("ok chat Family"));
    QCOMPARE(told(bolaApp, "announcement Family dinner"), QStringLiteral("ok Family dinner on Sunday at 6"));
    QCOMPARE(told(dayoApp, "open-row Family"), QStringLiteral("ok chat Family"));
    QCOMPARE(told(dayoApp, "announcement Family dinner"), QStringLiteral("ok Family dinner on Sunday at 6"));

    QVERIFY(adaApp.finish());
    QVERIFY(bolaApp.finish());
    QVERIFY(dayoApp.finish());
  }
};

TALVIK_TEST(FamilyGroupAcceptanceTest)
#include "tst_family_group.moc"
