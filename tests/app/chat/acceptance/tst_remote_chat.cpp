// Two people chat on different "machines": each app in a process and profile of its own with no shared
// folder, both on a talvik-cloud server program. The server is then killed outright and started again:
// nothing acknowledged is lost, both apps find it again on their own, and a message written while it
// was down arrives once. On a cloud of two nodes over one PostgreSQL database, each person starts on a
// node of their own, and one node's death leaves the chat to the other.
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include "messenger_peer.h"
#include "../../../cloud/wallet/wallet_driver.h"
#include "support/pg_cluster.h"
#include "support/acceptance_steps.h"
#include "support/cloud_program.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"
#include "support/wait.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;

using talvik::test::CloudProgram;
using talvik::test::cloudProgramEnvironment;

class RemoteChatAcceptanceTest : public QObject {
  Q_OBJECT

 private slots:
  void twoMachinesChatThroughTheServer() {
    QTemporaryDir root;
    const QString folder = root.path() + QStringLiteral("/server");
    QString ada, bola;
    {
      // The people are made in the server's folder before it starts; nothing else shares it.
      CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, folder});
      ada = signedUpPerson(bed, "ada", "Ada", "ada");
      bola = signedUpPerson(bed, "bola", "Bola", "bola_b");
    }
    CloudProgram server;
    QVERIFY(server.start(folder, 0));
    const quint16 port = server.port();

    PeerProcess adaApp({QString(), "messenger", {}, {}, cloudProgramEnvironment(server.url)});
    PeerProcess bolaApp({QString(), "messenger", {}, {}, cloudProgramEnvironment(server.url)});
    QVERIFY(adaApp.start());
    QVERIFY(bolaApp.start());
    QCOMPARE(atHome(adaApp, "ada"), "ok " + ada);
    QCOMPARE(atHome(bolaApp, "bola"), "ok " + bola);

    // Ada finds Bola and says hello; Bola answers.
    QCOMPARE(told(adaApp, "inbox"), QStringLiteral("ok empty"));
    QCOMPARE(told(adaApp, "find-person bol Bola"), QStringLiteral("ok chat Bola"));
    const QString hello = told(adaApp, "send hello");
    QVERIFY2(hello.startsWith("ok sent "), qPrintable(hello));
    QCOMPARE(told(bolaApp, "inbox"), QStringLiteral("ok list"));
    QCOMPARE(told(bolaApp, "open-row Ada"), QStringLiteral("ok chat Ada"));
    QCOMPARE(told(bolaApp, "sees hello"), "ok sees " + idIn(hello) + " hello");
    const QString answer = told(bolaApp, "send hi Ada");
    QVERIFY2(answer.startsWith("ok sent "), qPrintable(answer));
    QCOMPARE(told(adaApp, "sees hi Ada"), "ok sees " + idIn(answer) + " hi Ada");

    // The server dies; Ada writes while it is gone. The message shows, waiting.
    server.kill();
    const QString away = told(adaApp, "send-unconfirmed while you were away");
    QVERIFY2(away.startsWith("ok pending "), qPrintable(away));

    // Back on the same port and folder: the apps find it on their own.
    CloudProgram again;
    QVERIFY(again.start(folder, port));
    QCOMPARE(told(adaApp, "stored while you were away"), QStringLiteral("ok stored"));
    QCOMPARE(told(bolaApp, "sees while you were away"), "ok sees " + idIn(away) + " while you were away");
    const QString after = told(bolaApp, "send back again");
    QVERIFY2(after.startsWith("ok sent "), qPrintable(after));
    QCOMPARE(told(adaApp, "sees back again"), "ok sees " + idIn(after) + " back again");

    // Every acknowledged message is there once, on both sides.
    for (PeerProcess *app : {&adaApp, &bolaApp})
      for (const char *text : {"hello", "hi Ada", "while you were away", "back again"})
        QCOMPARE(told(*app, QStringLiteral("count ") + text), QStringLiteral("ok 1"));

    QVERIFY(adaApp.finish());
    QVERIFY(bolaApp.finish());
  }

  // The cloud has two nodes and the apps are given both addresses. Node 1 is killed mid-chat and node 2
  // serves the same cloud at its own address: the chat goes on through it without a new sign-in, and
  // the message written in between arrives once.
  void chatGoesOnThroughTheNextNode() {
    QTemporaryDir root;
    const QString folder = root.path() + QStringLiteral("/server");
    QString ada, bola;
    {
      CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, folder});
      ada = signedUpPerson(bed, "ada", "Ada", "ada");
      bola = signedUpPerson(bed, "bola", "Bola", "bola_b");
    }
    quint16 port2 = 0;
    {
      QTcpServer probe;
      QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
      port2 = probe.serverPort();
    }
    CloudProgram node1;
    QVERIFY(node1.start(folder, 0));
    const QString nodes = node1.url + QStringLiteral(",http://127.0.0.1:%1").arg(port2);

    PeerProcess adaApp({QString(), "messenger", {}, {}, cloudProgramEnvironment(nodes)});
    PeerProcess bolaApp({QString(), "messenger", {}, {}, cloudProgramEnvironment(nodes)});
    QVERIFY(adaApp.start());
    QVERIFY(bolaApp.start());
    QCOMPARE(atHome(adaApp, "ada"), "ok " + ada);
    QCOMPARE(atHome(bolaApp, "bola"), "ok " + bola);
    QCOMPARE(told(adaApp, "inbox"), QStringLiteral("ok empty"));
    QCOMPARE(told(adaApp, "find-person bol Bola"), QStringLiteral("ok chat Bola"));
    const QString hello = told(adaApp, "send hello");
    QVERIFY2(hello.startsWith("ok sent "), qPrintable(hello));
    QCOMPARE(told(bolaApp, "inbox"), QStringLiteral("ok list"));
    QCOMPARE(told(bolaApp, "open-row Ada"), QStringLiteral("ok chat Ada"));
    QCOMPARE(told(bolaApp, "sees hello"), "ok sees " + idIn(hello) + " hello");

    node1.kill();
    const QString away = told(adaApp, "send-unconfirmed while node one was gone");
    QVERIFY2(away.startsWith("ok pending "), qPrintable(away));
    CloudProgram node2;
    QVERIFY(node2.start(folder, port2));
    QCOMPARE(told(adaApp, "stored while node one was gone"), QStringLiteral("ok stored"));
    QCOMPARE(told(bolaApp, "sees while node one was gone"), "ok sees " + idIn(away) + " while node one was gone");
    const QString answer = told(bolaApp, "send through node two");
    QVERIFY2(answer.startsWith("ok sent "), qPrintable(answer));
    QCOMPARE(told(adaApp, "sees through node two"), "ok sees " + idIn(answer) + " through node two");

    for (PeerProcess *app : {&adaApp, &bolaApp})
      for (const char *text : {"hello", "while node one was gone", "through node two"})
        QCOMPARE(told(*app, QStringLiteral("count ") + text), QStringLiteral("ok 1"));

    QVERIFY(adaApp.finish());
    QVERIFY(bolaApp.finish());
  }

  // Two nodes of one PostgreSQL cloud serve at once, each from a folder of its own: Ada's app starts on
  // node 1 and Bola's on node 2. They chat with text and a picture and Ada pays Bola from her wallet;
  // then node 1 is killed mid-chat and Ada's app goes on through node 2, nothing lost or doubled.
  void twoDatabaseNodesCarryOneChat() {
    QTemporaryDir root;
    const QString database = pg_cluster::freshDatabase();
    QVERIFY(!database.isEmpty());
    QString ada, bola;
    {
      CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, root.path() + QStringLiteral("/setup"), database});
      ada = signedUpPerson(bed, "ada", "Ada", "ada");
      bola = signedUpPerson(bed, "bola", "Bola", "bola_b");
      for (const QString &uid : {ada, bola})
        kit::test::await(bed.admin().doc("users/" + uid).set(kit::Map{{"emailVerified", true}}, cloud::SetOptions::mergeAll()));
      wallettest::Driver drive(bed.cloud());
      QCOMPARE(drive.bankSend(drive.accountNumberOf(ada), 2000).status, 200);
    }
    CloudProgram node1, node2;
    QVERIFY(node1.start(root.path() + QStringLiteral("/node1"), 0, database));
    QVERIFY(node2.start(root.path() + QStringLiteral("/node2"), 0, database));

    PeerProcess adaApp({QString(), "messenger", {}, {}, cloudProgramEnvironment(node1.url + u',' + node2.url)});
    PeerProcess bolaApp({QString(), "messenger", {}, {}, cloudProgramEnvironment(node2.url + u',' + node1.url)});
    QVERIFY(adaApp.start());
    QVERIFY(bolaApp.start());
    QCOMPARE(atHome(adaApp, "ada"), "ok " + ada);
    QCOMPARE(atHome(bolaApp, "bola"), "ok " + bola);

    QCOMPARE(told(adaApp, "inbox"), QStringLiteral("ok empty"));
    QCOMPARE(told(adaApp, "find-person bol Bola"), QStringLiteral("ok chat Bola"));
    const QString hello = told(adaApp, "send hello from node one");
    QVERIFY2(hello.startsWith("ok sent "), qPrintable(hello));
    QCOMPARE(told(bolaApp, "inbox"), QStringLiteral("ok list"));
    QCOMPARE(told(bolaApp, "open-row Ada"), QStringLiteral("ok chat Ada"));
    // Bola's painted row says what Ada wrote through the other node.
    QCOMPARE(told(bolaApp, "sees hello from node one"), "ok sees " + idIn(hello) + " hello from node one");
    const QString answer = told(bolaApp, "send hi from node two");
    QVERIFY2(answer.startsWith("ok sent "), qPrintable(answer));
    QCOMPARE(told(adaApp, "sees hi from node two"), "ok sees " + idIn(answer) + " hi from node two");

    // The picture is stored through node 1 and drawn from node 2.
    const QString picture = told(adaApp, "send-picture The market at dawn");
    QVERIFY2(picture.startsWith("ok sent "), qPrintable(picture));
    QCOMPARE(told(bolaApp, "sees-picture The market at dawn"), "ok sees " + idIn(picture) + " picture The market at dawn");

    const QString paid = told(adaApp, "send-money 500 2468");
    QVERIFY2(paid.startsWith("ok sent "), qPrintable(paid));
    QCOMPARE(told(bolaApp, "sees Wallet payment: ₦500.00"), "ok sees " + idIn(paid) + " Wallet payment: ₦500.00");

    node1.kill();
    const QString away = told(adaApp, "send-unconfirmed while node one was gone");
    QVERIFY2(away.startsWith("ok pending ") || away.startsWith("ok stored "), qPrintable(away));
    QCOMPARE(told(adaApp, "stored while node one was gone"), QStringLiteral("ok stored"));
    QCOMPARE(told(bolaApp, "sees while node one was gone"), "ok sees " + idIn(away) + " while node one was gone");
    const QString after = told(bolaApp, "send still here");
    QVERIFY2(after.startsWith("ok sent "), qPrintable(after));
    QCOMPARE(told(adaApp, "sees still here"), "ok sees " + idIn(after) + " still here");
    const QString last = told(adaApp, "send through node two");
    QVERIFY2(last.startsWith("ok sent "), qPrintable(last));
    QCOMPARE(told(bolaApp, "sees through node two"), "ok sees " + idIn(last) + " through node two");

    for (PeerProcess *app : {&adaApp, &bolaApp})
      for (const char *text : {"hello from node one", "hi from node two", "Wallet payment: ₦500.00", "while node one was gone",
                               "still here", "through node two"})
        QCOMPARE(told(*app, QStringLiteral("count ") + text), QStringLiteral("ok 1"));
    QVERIFY(adaApp.finish());
    QVERIFY(bolaApp.finish());

    // The money moved once, to the kobo.
    CloudTestbed ledger(talvik::test::CloudTestbedOptions{false, true, root.path() + QStringLiteral("/check"), database});
    wallettest::Driver wallets(ledger.cloud());
    QCOMPARE(wallets.balanceOf(bola), qint64(50000));
    QCOMPARE(wallets.balanceOf(ada), qint64(150000));
  }
};

TALVIK_TEST(RemoteChatAcceptanceTest)
#include "tst_remote_chat.moc"
