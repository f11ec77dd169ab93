// A customer and a business owner, each at the app in a process of their own over one cloud folder:
// Bola opens Ada Foods' page and messages the business; Ada answers from the business's chat and Bola
// sees the answer arrive under the business's name; Ada shares a product into the chat and Bola's tap on
// its card opens the business.
#include <QTest>

#include "../../chat/acceptance/messenger_peer.h"
#include "cloud/firestore/firestore.h"
#include "cloud/local/api/business/business_chats.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"
#include "support/wait.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;
using namespace Qt::StringLiterals;

class BusinessChatJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  void aCustomerMessagesTheBusinessAndTheOwnerAnswers() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, u"ada"_s, u"Ada"_s, u"ada"_s);
    const QString bola = signedUpPerson(bed, u"bola"_s, u"Bola"_s, u"bola_b"_s);
    kit::test::await(bed.admin().doc(u"businessProfiles/"_s + ada).set({{u"status"_s, u"verified"_s}, {u"businessName"_s, u"Ada Foods"_s}}));
    kit::test::await(bed.admin().doc(u"businessProfiles/%1/menu/rice"_s.arg(ada)).set(
        {{u"name"_s, u"Rice 5kg"_s}, {u"priceKobo"_s, qint64(650000)}, {u"available"_s, true}}));

    // "messenger" is the chat acceptance tests' peer, which also takes the business steps.
    PeerProcess bolaApp({bed.folder(), u"messenger"_s, {}, {}, {}});
    PeerProcess adaApp({bed.folder(), u"messenger"_s, {}, {}, {}});
    QVERIFY(bolaApp.start());
    QVERIFY(adaApp.start());
    QCOMPARE(atHome(bolaApp, u"bola"_s), u"ok "_s + bola);
    QCOMPARE(atHome(adaApp, u"ada"_s), u"ok "_s + ada);

    // Bola writes to the business from its page, not to Ada's own chat.
    QCOMPARE(told(bolaApp, u"business-page "_s + ada), u"ok page Ada Foods"_s);
    QCOMPARE(told(bolaApp, u"message-business"_s), u"ok Message chat Ada Foods"_s);
    const QString asked = told(bolaApp, u"send Do you have rice?"_s);
    QVERIFY2(asked.startsWith(u"ok sent "_s), qPrintable(asked));
    const QString chatId = cloud::local::business_chats::chatIdFor(ada, bola);
    const kit::Map chat = kit::test::await(bed.admin().doc(u"chats/"_s + chatId).get()).data();
    QCOMPARE(chat.value(u"kind"_s).asString(), u"business"_s);
    QCOMPARE(chat.value(u"customerId"_s).asString(), bola);

    // Ada answers from the business's chat in her inbox, which names the customer and the business.
    QCOMPARE(told(adaApp, u"inbox"_s), u"ok list"_s);
    QCOMPARE(told(adaApp, u"open-row Bola · Ada Foods"_s), u"ok chat Bola · Ada Foods"_s);
    QVERIFY2(told(adaApp, u"sees Do you have rice?"_s).startsWith(u"ok sees "_s), "Ada does not see the question");
    const QString answered = told(adaApp, u"send Yes, 6500 a bag"_s);
    QVERIFY2(answered.startsWith(u"ok sent "_s), qPrintable(answered));

    // Bola sees it arrive while the chat is open, from the business with Ada's name on it.
    const QString seen = told(bolaApp, u"sees Yes, 6500 a bag"_s);
    QVERIFY2(seen.startsWith(u"ok sees "_s + idIn(answered)), qPrintable(seen));
    const kit::Map reply = kit::test::await(bed.admin().doc(u"chats/%1/messages/%2"_s.arg(chatId, idIn(answered))).get()).data();
    QCOMPARE(reply.value(u"senderIdentityType"_s).asString(), u"business"_s);
    QCOMPARE(reply.value(u"senderDisplayName"_s).asString(), u"Ada Foods"_s);
    QCOMPARE(reply.value(u"senderStaffName"_s).asString(), u"Ada"_s);

    // A product shared into the chat comes as a card that opens the business.
    QCOMPARE(told(adaApp, u"share-product rice "_s + chatId), u"ok shared"_s);
    QCOMPARE(told(bolaApp, u"open-product Rice 5kg"_s), u"ok page Ada Foods buys"_s);
  }
};

TALVIK_TEST(BusinessChatJourneyTest)
#include "tst_business_chat_journey.moc"
