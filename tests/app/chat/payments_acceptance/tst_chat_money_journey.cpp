// The family group from its making to a starred message, each person at the app in a process and
// profile of their own over one cloud folder: Ada creates "Family" with Bola and Chidi from the start
// screen; Dayo pastes the invite link and Ada approves him; Ada pins an announcement and sends a poll
// whose votes show live in every app; Bola forwards Ada's message to Chidi; Ada asks Bola for ₦500 in
// their chat and Bola pays it with his PIN: both see it paid and the ledger holds the transfer; a
// starred message is listed on the starred page.
#include <QTest>

#include "cloud/local/api/wallet_ledger.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"
#include "support/wait.h"
#include "../../../cloud/wallet/wallet_driver.h"
#include "chat_money_peer.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;
namespace wallet = cloud::local::wallet;

TALVIK_TEST_CHILD(chatMoneyPerson, chat_money_acceptance::chatMoneyMain)

namespace {

// The ledger's transfers that paid a request in `chatId`: "from>to amount".
QStringList requestPayments(CloudTestbed &bed, const QString &chatId) {
  cloud::QuerySpec spec;
  spec.collectionPath = QStringLiteral("ledgerEntries");
  QStringList out;
  for (const auto &doc : bed.cloud().store().query(spec, cloud::local::Caller::serverRights())) {
    if (doc.data.value("chatId").asString() != chatId) continue;
    qint64 credited = 0;
    for (const kit::Value &line : doc.data.value("postings").asList())
      if (line["amountKobo"].asInt() > 0 && line["account"].asString().startsWith("wallet:")) credited += line["amountKobo"].asInt();
    out << doc.data.value("from").asString() + ">" + doc.data.value("to").asString() + " " + QString::number(credited);
  }
  return out;
}

// The group Ada made: the one chat named "Family".
QString familyChatId(CloudTestbed &bed) {
  const auto found = kit::test::await(bed.admin().collection("chats").whereEqualTo("groupName", "Family").get());
  return found.docs().size() == 1 ? found.docs().front().id() : QString();
}

QStringList sortedIds(QStringList ids) {
  ids.sort();
  return ids;
}

QStringList participantsOf(CloudTestbed &bed, const QString &chatId) {
  return sortedIds(kit::test::await(bed.admin().doc("chats/" + chatId).get()).data().value("participants").asStringList());
}

}  // namespace

class ChatMoneyJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  void theFamilyGroupFromItsMakingToAStar() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, "ada", "Ada", "ada");
    const QString bola = signedUpPerson(bed, "bola", "Bola", "bola_b");
    const QString chidi = signedUpPerson(bed, "chidi", "Chidi", "chidi_c");
    const QString dayo = signedUpPerson(bed, "dayo", "Dayo", "dayo_d");
    for (const QString &uid : {ada, bola, chidi})
      kit::test::await(bed.admin().doc("users/" + uid).set(kit::Map{{"emailVerified", true}}, cloud::SetOptions::mergeAll()));
    const QString now = kit::isoUtc(kit::Clock::nowUtc());
    kit::test::await(bed.admin().doc("chats/adabola").set(
        {{"participants", kit::List{ada, bola}}, {"isGroup", false}, {"admins", kit::List{}}, {"createdBy", ada},
         {"lastMessageTime", now}}));
    kit::test::await(bed.admin().doc("chats/bolachidi").set(
        {{"participants", kit::List{bola, chidi}}, {"isGroup", false}, {"admins", kit::List{}}, {"createdBy", bola},
         {"lastMessageTime", now}}));
    wallettest::Driver drive(bed.cloud());
    QCOMPARE(drive.bankSend(drive.accountNumberOf(bola), 2000).status, 200);

    PeerProcess adaApp({bed.folder(), "chatMoneyPerson", {}, {}, {}});
    PeerProcess bolaApp({bed.folder(), "chatMoneyPerson", {}, {}, {}});
    PeerProcess chidiApp({bed.folder(), "chatMoneyPerson", {}, {}, {}});
    PeerProcess dayoApp({bed.folder(), "chatMoneyPerson", {}, {}, {}});
    const QList<std::tuple<PeerProcess *, QString, QString>> people{
        {&adaApp, "ada", ada}, {&bolaApp, "bola", bola}, {&chidiApp, "chidi", chidi}, {&dayoApp, "dayo", dayo}};
    for (const auto &[app, login, uid] : people) QVERIFY(app->start());
    for (const auto &[app, login, uid] : people) QCOMPARE(atHome(*app, login), "ok " + uid);

    // Ada makes the group from the start screen and switches its invite link on.
    QCOMPARE(told(adaApp, "inbox"), QString("ok list"));
    QCOMPARE(told(adaApp, "start-chat"), QString("ok start"));
    QCOMPARE(told(adaApp, "create-group Family Bol Bola Chi Chidi"), QString("ok chat Family"));
    QCOMPARE(told(adaApp, "info"), QString("ok Members (3)"));
    const QString link = told(adaApp, "enable-invite");
    QVERIFY2(link.startsWith("ok https://") && link.contains("/join/"), qPrintable(link));

    // Dayo pastes the link into the start screen: he asks, and is not in yet.
    QCOMPARE(told(dayoApp, "inbox"), QString("ok empty"));
    QCOMPARE(told(dayoApp, "start-chat"), QString("ok start"));
    QCOMPARE(told(dayoApp, "join Here is our group: " + link.mid(3)), QString("ok requested"));
    QCOMPARE(told(dayoApp, "leave-start"), QString("ok inbox"));
    const QString family = familyChatId(bed);
    QCOMPARE(participantsOf(bed, family), sortedIds({ada, bola, chidi}));

    // Ada opens the page again to see the request, and lets him in; the group shows in his inbox.
    QCOMPARE(told(adaApp, "close-info"), QString("ok chat"));
    QCOMPARE(told(adaApp, "info"), QString("ok Members (3)"));
    QCOMPARE(told(adaApp, "approve Dayo"), QString("ok Members (4)"));
    QCOMPARE(told(adaApp, "close-info"), QString("ok chat"));
    QCOMPARE(participantsOf(bed, family), sortedIds({ada, bola, chidi, dayo}));
    QCOMPARE(told(dayoApp, "open-row Family"), QString("ok chat Family"));

    // Ada pins an announcement; the others see it over their messages.
    QCOMPARE(told(adaApp, "say Family-dinner-on-Sunday"), QString("ok Family-dinner-on-Sunday"));
    QCOMPARE(told(adaApp, "pin Family-dinner-on-Sunday"), QString("ok pinned"));
    QCOMPARE(told(adaApp, "announcement Family-dinner-on-Sunday"), QString("ok Family-dinner-on-Sunday"));
    QCOMPARE(told(dayoApp, "announcement Family-dinner-on-Sunday"), QString("ok Family-dinner-on-Sunday"));
    QVERIFY(dayoApp.finish());
    for (PeerProcess *app : {&bolaApp, &chidiApp}) {
      QCOMPARE(told(*app, "open " + family), QString("ok Family"));
      QCOMPARE(told(*app, "announcement Family-dinner-on-Sunday"), QString("ok Family-dinner-on-Sunday"));
    }

    // A poll whose votes show live in every app.
    QCOMPARE(told(adaApp, "poll Lunch? Rice Beans"), QString("ok Lunch?"));
    QCOMPARE(told(bolaApp, "sees Lunch?"), QString("ok Lunch?"));
    QCOMPARE(told(chidiApp, "sees Lunch?"), QString("ok Lunch?"));
    QCOMPARE(told(bolaApp, "vote Lunch? Rice"), QString("ok voted"));
    QCOMPARE(told(adaApp, "tally Lunch? Rice 100%;Beans 0%"), QString("ok Rice 100%;Beans 0%"));
    QCOMPARE(told(chidiApp, "vote Lunch? Beans"), QString("ok voted"));
    QCOMPARE(told(adaApp, "tally Lunch? Rice 50%;Beans 50%"), QString("ok Rice 50%;Beans 50%"));
    QCOMPARE(told(bolaApp, "tally Lunch? ✓ Rice 50%;Beans 50%"), QString("ok ✓ Rice 50%;Beans 50%"));

    // Bola forwards Ada's message to Chidi, whose chat with him shows the copy.
    QCOMPARE(told(adaApp, "say Dinner-at-eight"), QString("ok Dinner-at-eight"));
    QCOMPARE(told(bolaApp, "sees Dinner-at-eight"), QString("ok Dinner-at-eight"));
    QCOMPARE(told(bolaApp, "forward Dinner-at-eight Chidi"), QString("ok forwarded"));
    QCOMPARE(told(chidiApp, "open bolachidi"), QString("ok Bola"));
    QCOMPARE(told(chidiApp, "sees Dinner-at-eight"), QString("ok Dinner-at-eight"));

    // Ada asks Bola for ₦500; Bola pays it with his PIN; both see it paid.
    QCOMPARE(told(adaApp, "open adabola"), QString("ok Bola"));
    QCOMPARE(told(bolaApp, "open adabola"), QString("ok Ada"));
    QCOMPARE(told(adaApp, "request 500 2580"), QString("ok Payment request: ₦500.00"));
    QCOMPARE(told(bolaApp, "pay 500 1357"), QString("ok Pay ₦500.00"));
    QCOMPARE(told(bolaApp, "paid 500"), QString("ok paid"));
    QCOMPARE(told(adaApp, "paid 500"), QString("ok paid"));
    QCOMPARE(drive.balanceOf(ada), 50000);
    QCOMPARE(drive.balanceOf(bola), 150000);
    QCOMPARE(requestPayments(bed, "adabola"), QStringList{bola + ">" + ada + " 50000"});
    QCOMPARE(wallet::auditLedger(bed.cloud().store()).imbalanceKobo, 0);

    // A star, listed on the starred page.
    QCOMPARE(told(adaApp, "say Remember-the-keys"), QString("ok Remember-the-keys"));
    QCOMPARE(told(adaApp, "star Remember-the-keys"), QString("ok starred"));
    QCOMPARE(told(adaApp, "starred"), QString("ok Remember-the-keys"));

    for (PeerProcess *app : {&adaApp, &bolaApp, &chidiApp}) QVERIFY(app->finish());
  }
};

TALVIK_TEST(ChatMoneyJourneyTest)
#include "tst_chat_money_journey.moc"
