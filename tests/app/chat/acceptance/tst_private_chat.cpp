// Two people chat privately, each at the app in a process and profile of their own over one cloud
// folder, through the screens as people use them: finding each other, sending, the notification and
// the dock's count, read ticks, typing, a reaction, a reply, an edit, a recall, the message search and
// a block.
#include <QTest>

#include <optional>

#include "messenger_peer.h"
#include "cloud/firestore/firestore.h"
#include "support/cloud_testbed.h"
#include "support/acceptance_steps.h"
#include "support/peer_process.h"
#include "support/test_main.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;

TALVIK_TEST_CHILD(messenger, messaging_acceptance::messengerMain)

namespace {


}  // namespace

class PrivateChatAcceptanceTest : public QObject {
  Q_OBJECT

 private slots:
  void twoPeopleChat() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, "ada", "Ada", "ada");
    const QString bola = signedUpPerson(bed, "bola", "Bola", "bola_b");

    PeerProcess adaApp({bed.folder(), "messenger", {}, {}, {}});
    PeerProcess bolaApp({bed.folder(), "messenger", {}, {}, {}});
    QVERIFY(adaApp.start());
    QVERIFY(bolaApp.start());
    QCOMPARE(adaApp.waitForLine("ready", answerPatienceMs), std::optional<QString>("ready"));
    QCOMPARE(bolaApp.waitForLine("ready", answerPatienceMs), std::optional<QString>("ready"));
    QCOMPARE(told(adaApp, "signin " + CloudTestbed::emailOf("ada") + " " + CloudTestbed::passwordOf("ada")), "ok " + ada);
    QCOMPARE(told(bolaApp, "signin " + CloudTestbed::emailOf("bola") + " " + CloudTestbed::passwordOf("bola")), "ok " + bola);
    QCOMPARE(told(adaApp, "home"), "ok " + ada);
    QCOMPARE(told(bolaApp, "home"), "ok " + bola);
    QCOMPARE(told(bolaApp, "dock 0"), QStringLiteral("ok total 0 pill hidden icon 0"));

    // Ada finds Bola and says hello.
    QCOMPARE(told(adaApp, "inbox"), QStringLiteral("ok empty"));
    QCOMPARE(told(adaApp, "find-person bol Bola"), QStringLiteral("ok chat Bola"));
    const QString hello = told(adaApp, "send hello");
    QVERIFY2(hello.startsWith("ok sent "), qPrintable(hello));
    const QString helloId = idIn(hello);

    // Bola hears of it on the desktop and on the dock, and reads it in the conversation.
    QCOMPARE(told(bolaApp, "toast hello"), QStringLiteral("ok Ada|hello"));
    QCOMPARE(told(bolaApp, "dock 1"), QStringLiteral("ok total 1 pill 1 icon 1"));
    QCOMPARE(told(bolaApp, "inbox"), QStringLiteral("ok list"));
    QCOMPARE(told(bolaApp, "open-row Ada"), QStringLiteral("ok chat Ada"));
    QCOMPARE(told(bolaApp, "sees hello"), "ok sees " + helloId + " hello");
    QCOMPARE(told(bolaApp, "dock 0"), QStringLiteral("ok total 0 pill hidden icon 0"));
    QCOMPARE(told(adaApp, "ticks " + helloId), QStringLiteral("ok read"));

    // Bola types; Ada sees it in the header.
    QCOMPARE(told(bolaApp, "type Thanks"), QStringLiteral("ok typing"));
    QCOMPARE(told(adaApp, "subtitle typing..."), QStringLiteral("ok typing..."));

    // Bola reacts and replies.
    QCOMPARE(told(bolaApp, "react " + helloId + " 👍"), QStringLiteral("ok reacted 👍"));
    const QString reply = told(bolaApp, "reply Thanks Ada, see you at noon");
    QVERIFY2(reply.startsWith("ok sent "), qPrintable(reply));
    const QString replyId = idIn(reply);
    QCOMPARE(told(adaApp, "sees Thanks Ada, see you at noon"), "ok sees " + replyId + " Thanks Ada, see you at noon");
    QCOMPARE(told(adaApp, "reaction " + helloId + " 👍"), QStringLiteral("ok reaction 👍"));

    // Ada edits her message; Bola sees it marked. Then she recalls it.
    QCOMPARE(told(adaApp, "edit " + helloId + " hello there"), QStringLiteral("ok edited"));
    QCOMPARE(told(bolaApp, "edited " + helloId + " hello there"), QStringLiteral("ok hello there | edited"));
    QCOMPARE(told(adaApp, "recall " + helloId), QStringLiteral("ok recalled"));
    QCOMPARE(told(bolaApp, "recalled " + helloId), QStringLiteral("ok This message was deleted"));

    // Ada finds Bola's reply by its text, and the conversation opens at it, lit.
    QCOMPARE(told(adaApp, "back"), QStringLiteral("ok inbox"));
    QCOMPARE(told(adaApp, "search-message " + replyId + " noon"), QStringLiteral("ok lit Bola"));

    // Bola blocks Ada: Ada's composer gives way to the notice.
    QCOMPARE(told(bolaApp, "block"), QStringLiteral("ok You blocked this user."));
    QCOMPARE(told(adaApp, "notice"), QStringLiteral("ok Messages cannot be sent to this user."));

    QVERIFY(adaApp.finish());
    QVERIFY(bolaApp.finish());
  }
};

TALVIK_TEST(PrivateChatAcceptanceTest)
#include "tst_private_chat.moc"
