// Ada turns on her group's invite link and posts it to the feed; Bola, at the app in a process and
// profile of his own over the same cloud folder, taps the link in her post: the app asks whether to ask
// to join the group by its name, without sending him to the browser, and his request waits for the
// group's admins.
#include <QTest>

#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"
#include "support/wait.h"
#include "feed_peer.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;

TALVIK_TEST_CHILD(invitePoster, feed_acceptance::feedMain)

class InvitePostTest : public QObject {
  Q_OBJECT

 private slots:
  void anInviteInAPostOpensTheJoinQuestion() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, "ada", "Ada", "ada");
    const QString bola = signedUpPerson(bed, "bola", "Bola", "bola_b");

    PeerProcess adaApp({bed.folder(), "invitePoster", {}, {}, {}});
    PeerProcess bolaApp({bed.folder(), "invitePoster", {}, {}, {}});
    QVERIFY(adaApp.start());
    QVERIFY(bolaApp.start());
    QCOMPARE(atHome(adaApp, "ada"), "ok " + ada);
    QCOMPARE(atHome(bolaApp, "bola"), "ok " + bola);

    const QString made = told(adaApp, "group-invite Bakers Guild");
    QVERIFY2(made.startsWith("ok group "), qPrintable(made));
    const QString chatId = made.section(' ', 2, 2);
    const QString link = made.section(' ', 3, 3);
    QVERIFY2(link.contains("/join/"), qPrintable(link));

    const QString text = "Bakers, come in: " + link;
    bolaApp.send("watch " + text);
    const QString posted = told(adaApp, "post " + text);
    QVERIFY2(posted.startsWith("ok posted "), qPrintable(posted));
    const std::optional<QString> seen = bolaApp.waitForLine("", answerPatienceMs);
    QVERIFY2(seen && seen->startsWith("ok sees " + idIn(posted)), qPrintable(seen.value_or("no answer")));

    QCOMPARE(told(bolaApp, "tap-link " + idIn(posted) + "|" + link), QStringLiteral("ok tapped"));
    QCOMPARE(told(bolaApp, "asked"), QStringLiteral("ok asks Join Bakers Guild?"));
    QCOMPARE(told(bolaApp, "button Ask to join"), QStringLiteral("ok tapped Ask to join"));
    QVERIFY(talvik::test::waitUntil([&] {
      const auto d = bed.cloud().store().get("groupJoinRequests/" + chatId + "_" + bola,
                                             cloud::local::Caller::serverRights());
      return d && d->data.value("status").asString() == QStringLiteral("pending");
    }));

    QVERIFY(adaApp.finish());
    QVERIFY(bolaApp.finish());
  }
};

TALVIK_TEST(InvitePostTest)
#include "tst_invite_post.moc"
