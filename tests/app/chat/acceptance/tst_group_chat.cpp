// Two members of a new group, each at the app in a process and profile of their own over one cloud
// folder: the other member reads the sender's name over her messages, and the poll's author watches the
// votes come in while the conversation is open.
#include <QTest>

#include <optional>

#include "messenger_peer.h"
#include "cloud/local/accounts/accounts.h"
#include "cloud/local/local_cloud.h"
#include "support/cloud_testbed.h"
#include "support/acceptance_steps.h"
#include "support/peer_process.h"
#include "support/test_main.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;

TALVIK_TEST_CHILD(groupmessenger, messaging_acceptance::messengerMain)

class GroupChatAcceptanceTest : public QObject {
  Q_OBJECT

 private slots:
  void membersReadNamesAndVotesArriveLive() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, "ada", "Ada", "ada");
    const QString bola = signedUpPerson(bed, "bola", "Bola", "bola_b");
    // As after a sign-up in the app: the name lives in the profile, the account has none.
    cloud::local::ProfileUpdate unnamed;
    unnamed.displayName = QString();
    bed.cloud().accounts().updateProfile(ada, unnamed);

    PeerProcess adaApp({bed.folder(), "groupmessenger", {}, {}, {}});
    PeerProcess bolaApp({bed.folder(), "groupmessenger", {}, {}, {}});
    QVERIFY(adaApp.start());
    QVERIFY(bolaApp.start());
    QCOMPARE(atHome(adaApp, "ada"), "ok " + ada);
    QCOMPARE(atHome(bolaApp, "bola"), "ok " + bola);

    // Ada makes the group; Bola reads her name over its first notice.
    QVERIFY(told(adaApp, "group Family " + bola).startsWith("ok "));
    QCOMPARE(told(adaApp, "inbox"), QStringLiteral("ok list"));
    QCOMPARE(told(adaApp, "open-row Family"), QStringLiteral("ok chat Family"));
    // Bola's inbox may show before the group's notice reaches it: the row is waited for.
    QVERIFY(told(bolaApp, "inbox").startsWith("ok "));
    QCOMPARE(told(bolaApp, "open-row Family"), QStringLiteral("ok chat Family"));
    QCOMPARE(told(bolaApp, "sender Group \"Family\" created"), QStringLiteral("ok Ada"));

    // They write; each of Ada's runs is headed with her name.
    QVERIFY(told(bolaApp, "send hi Ada").startsWith("ok sent "));
    QCOMPARE(told(adaApp, "sees hi Ada").left(8), QStringLiteral("ok sees "));
    QVERIFY(told(adaApp, "send hello all").startsWith("ok sent "));
    QCOMPARE(told(bolaApp, "sender hello all"), QStringLiteral("ok Ada"));

    // Ada asks; Bola answers; Ada sees the answer in the open conversation.
    QCOMPARE(told(adaApp, "poll Lunch?|Rice|Beans"), QStringLiteral("ok poll"));
    QCOMPARE(told(adaApp, "poll-shows Lunch?|Rice 0%"), QStringLiteral("ok Rice 0%|Beans 0%"));
    QCOMPARE(told(bolaApp, "vote Lunch?|Beans"), QStringLiteral("ok voted Beans"));
    QCOMPARE(told(adaApp, "poll-shows Lunch?|Beans 100%"), QStringLiteral("ok Rice 0%|Beans 100%"));
    QCOMPARE(told(adaApp, "vote Lunch?|Rice"), QStringLiteral("ok voted Rice"));
    QCOMPARE(told(bolaApp, "poll-shows Lunch?|✓ Beans 50%"), QStringLiteral("ok Rice 50%|✓ Beans 50%"));

    QVERIFY(adaApp.finish());
    QVERIFY(bolaApp.finish());
  }
};

TALVIK_TEST(GroupChatAcceptanceTest)
#include "tst_group_chat.moc"
