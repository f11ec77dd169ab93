// A business document in a chat: what its card says for each state and which buttons each side gets,
// the message text it is sent with, and the painted card's buttons.
#include <QTest>

#include "app/chat/bubbles/document_message_card.h"
#include "app/chat/bubbles/message_bubble.h"
#include "app/chat/bubbles/message_bubble_cards.h"
#include "app/chat/conversation/chat_screen.h"
#include "app/chat/chat_service.h"
#include "cloud/firestore/firestore.h"
#include "support/app_screen.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;

namespace document_card_tests {

// Builds a full document reference as a message stores it. Amounts are whole kobo, a hundredth of
// a naira, so 150050 is ₦1,500.50 in the texts below.
kit::Map invoiceRef(const QString &status, const QString &kind = u"invoice"_s) {
  return kit::Map{{"merchantUid", "biz1"}, {"docId", "d1"}, {"kind", kind}, {"number", "INV-2026-ABC123"},
                  {"title", "Cakes"}, {"customerName", "Kemi"}, {"totalKobo", 150050}, {"status", status}};
}

// Keeps the order of the actions, so comparing the result checks the order of the buttons as well
// as which ones are there.
QStringList keysOf(const QList<DocumentCardAction> &actions) {
  QStringList keys;
  for (const DocumentCardAction &a : actions) keys << a.key;
  return keys;
}

// Ada's business chat with her customer Bola, opened by `who`.
struct BusinessChatDesk : talvik::test::AppScreenFixture {
  // Member initialisers run before the constructor's body, so both accounts exist by the time
  // `who` signs in and their ids go into the chat document.
  QString ada = bed.ensureAccount(u"ada"_s);
  QString bola = bed.ensureAccount(u"bola"_s);
  explicit BusinessChatDesk(const QString &who) {
    // ChatService keeps state shared across instances. It is dropped before the sign-in and again
    // in the destructor, so no case sees chats cached by another one.
    ChatService::resetSharedState();
    bed.signInAs(who);
    scope();
    // The chat is written with admin rights and awaited, so it exists before a screen opens it.
    // `businessId` makes Ada the business side and `customerId` makes Bola the customer; both have
    // to be participants.
    kit::test::await(bed.admin().doc(u"chats/biz1"_s).set(kit::Map{
        {"kind", "business"}, {"businessId", ada}, {"customerId", bola}, {"isGroup", true},
        {"participants", kit::List{kit::Value(ada), kit::Value(bola)}}, {"groupName", "Bola · Ada Bakes"}}));
  }
  ~BusinessChatDesk() override { ChatService::resetSharedState(); }
};
}  // namespace document_card_tests

using namespace document_card_tests;

// The first tests work on plain values read from a map, one opens a whole chat screen against the
// fixture's data, and the last looks at the painted card's texts and tap areas.
class DocumentCardTest : public QObject {
  Q_OBJECT

 private slots:
  void statesAndButtons_data() {
    QTest::addColumn<kit::Map>("ref");
    // Which side is looking: true for the business that issued the document, false for its
    // customer.
    QTest::addColumn<bool>("merchant");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("buttons");
    // The customer's buttons act on the document, while the business's buttons for the same state
    // pass it on or withdraw it. Once it is paid, the customer has none left and the business
    // keeps only the sharing ones.
    QTest::newRow("customer, open invoice") << invoiceRef(u"open"_s) << false << u"Awaiting payment"_s
                                            << QStringList{u"pay"_s, u"review"_s, u"decline"_s};
    QTest::newRow("customer, paid invoice") << invoiceRef(u"paid"_s) << false << u"Paid"_s << QStringList{};
    QTest::newRow("business, open invoice") << invoiceRef(u"open"_s) << true << u"Awaiting payment"_s
                                            << QStringList{u"share"_s, u"copyLink"_s, u"cancel"_s};
    QTest::newRow("business, paid invoice") << invoiceRef(u"paid"_s) << true << u"Paid"_s << QStringList{u"share"_s, u"copyLink"_s};
    // A quotation offers "accept" where an invoice offers "pay". Having asked for a review does
    // not take any of the customer's choices away.
    QTest::newRow("customer, quotation under review") << invoiceRef(u"review_requested"_s, u"quotation"_s) << false
                                                      << u"Review requested"_s
                                                      << QStringList{u"accept"_s, u"review"_s, u"decline"_s};
    QTest::newRow("customer, declined quotation") << invoiceRef(u"rejected"_s, u"quotation"_s) << false << u"Declined"_s
                                                  << QStringList{};
    // The same "open" status reads "Sent" on a letter, because there is nothing to pay or accept.
    QTest::newRow("customer, letter") << invoiceRef(u"open"_s, u"letter"_s) << false << u"Sent"_s << QStringList{};
    QTest::newRow("business, converted quotation") << invoiceRef(u"converted"_s, u"quotation"_s) << true
                                                   << u"Converted to an invoice"_s << QStringList{u"share"_s, u"copyLink"_s};
    QTest::newRow("void reads cancelled") << invoiceRef(u"void"_s) << true << u"Cancelled"_s
                                          << QStringList{u"share"_s, u"copyLink"_s, u"cancel"_s};
    kit::Map linked = invoiceRef(u"open"_s);
    // With a public id and a PDF the customer gets "open" and "save" as well, after the buttons
    // that answer the document.
    linked.insert(u"publicId"_s, u"pub1"_s);
    linked.insert(u"hasPdf"_s, true);
    QTest::newRow("customer, with its PDF") << linked << false << u"Awaiting payment"_s
                                            << QStringList{u"pay"_s, u"review"_s, u"decline"_s, u"open"_s, u"save"_s};
    // Neither kind nor status is given, so the defaults apply: the text is an open invoice's.
    // There is no total either, and "pay" is not offered, while "review" and "decline" are.
    kit::Map bare{{"docId", "d2"}};
    QTest::newRow("a bare reference is an open invoice") << bare << false << u"Awaiting payment"_s << QStringList{u"review"_s, u"decline"_s};
  }
  void statesAndButtons() {
    QFETCH(kit::Map, ref);
    QFETCH(bool, merchant);
    QFETCH(QString, status);
    QFETCH(QStringList, buttons);
    // The card is built only from the map, and the viewer's side is passed to actions(), so one
    // card serves both sides.
    const DocumentMessageCard card = DocumentMessageCard::read(ref);
    QCOMPARE(card.statusText(), status);
    QCOMPARE(keysOf(card.actions(merchant)), buttons);
  }

  void textsOfTheCardAndTheMessage() {
    const DocumentMessageCard card = DocumentMessageCard::read(invoiceRef(u"open"_s));
    // The first action of an open invoice is the payment, and its label carries the amount: 150050
    // kobo become ₦1,500.50.
    QCOMPARE(card.actions(false).front().label, u"Pay ₦1,500.50"_s);
    // Whole naira are written without decimals: 150000 kobo is ₦1,500, while 123456789 keeps its
    // .89.
    QCOMPARE(DocumentMessageCard::naira(150000), u"₦1,500"_s);
    QCOMPARE(DocumentMessageCard::naira(123456789), u"₦1,234,567.89"_s);
    QCOMPARE(card.shareText(u"http://x/d/p"_s), u"Invoice INV-2026-ABC123 · ₦1,500.50\nhttp://x/d/p"_s);
    // A fractional total is cut to its whole kobo.
    QCOMPARE(DocumentMessageCard::read(kit::Map{{"totalKobo", 1999.9}}).totalKobo, qint64(1999));
    // The message text writes the amount without thousands separators, unlike the card: 1500050
    // kobo is ₦15000.50 here.
    QCOMPARE(ChatScreen::businessDocumentText(u"Quotation"_s, kit::Map{{"number", "QUO-2026-7F3K2A"}, {"totalKobo", 1500050}}),
             u"Quotation QUO-2026-7F3K2A · ₦15000.50"_s);
    // An empty title adds nothing, not even a separator, so the line ends with the amount.
    QCOMPARE(ChatScreen::businessDocumentText(u"Invoice"_s, kit::Map{{"number", "INV-1"}, {"totalKobo", 150000}, {"title", ""}}),
             u"Invoice INV-1 · ₦1500"_s);
    // With no total in the reference, the title takes the place of the amount.
    QCOMPARE(ChatScreen::businessDocumentText(u"Letter"_s, kit::Map{{"number", "LET-1"}, {"title", "Welcome"}}),
             u"Letter LET-1 · Welcome"_s);
  }

  // The business's side of a business chat may send documents; its customer may not.
  void onlyTheBusinessSideSendsDocuments_data() {
    QTest::addColumn<QString>("who");
    QTest::addColumn<bool>("offered");
    QTest::newRow("the owner") << u"ada"_s << true;
    QTest::newRow("the customer") << u"bola"_s << false;
  }
  void onlyTheBusinessSideSendsDocuments() {
    QFETCH(QString, who);
    QFETCH(bool, offered);
    BusinessChatDesk d(who);
    ChatScreen *screen = d.open<ChatScreen>([] {
      // The screen is opened the same way for both people; only the signed-in account differs, so
      // the result depends on who is the chat's business.
      return new ChatScreen(u"biz1"_s, UserModel::fromMap({{"uid", "biz1"}, {"displayName", "Bola · Ada Bakes"}}), true);
    });
    // The chat's business is known once its document has been read: a business chat has no group options.
    QTRY_VERIFY_WITH_TIMEOUT(screen->findChild<QWidget *>(u"chatOptions"_s) && !screen->findChild<QWidget *>(u"chatOptions"_s)->isVisibleTo(screen), 15000);
    // Only the owner's case waits for the permission, which may arrive a little later. For the
    // customer the expected value is also the starting value, so it is the wait for the chat
    // document above that gives the check below its meaning.
    if (offered) QTRY_VERIFY_WITH_TIMEOUT(screen->canSendBusinessDocument(), 15000);
    QCOMPARE(screen->canSendBusinessDocument(), offered);
    // The attachment menu has to agree with the permission, so a customer never sees an entry that
    // would lead nowhere.
    QCOMPARE(screen->attachmentOptions().contains(u"Business document"_s), offered);
    // The screen is closed while the fixture is still alive, before its destructor resets the
    // shared chat state.
    d.nav->pop();
  }

  // The painted card: its texts, one tap per button naming its action, a spinner and no taps while busy.
  void thePaintedCardOffersTheViewersButtons() {
    // The two flags are the viewer's side and whether an action is running; the last argument is
    // the width the card is laid out for.
    const BubbleCard customer = BubbleCards::businessDocumentCard(invoiceRef(u"open"_s), false, false, 320);
    for (const QString &t : {u"INV-2026-ABC123"_s, u"Awaiting payment"_s, u"Cakes"_s, u"For Kemi"_s, u"₦1,500.50"_s, u"Pay ₦1,500.50"_s})
      QVERIFY2(customer.texts.contains(t), qPrintable(customer.texts.join(u" | "_s)));
    QStringList taps;
    for (const BubbleCardTap &tap : customer.taps) {
      QCOMPARE(tap.kind, MessageBubbleHit::Kind::documentAction);
      // A tap area outside the card's rectangle would claim clicks that belong to something else
      // in the row.
      QVERIFY(customer.rect.contains(tap.rect));
      taps << tap.value;
    }
    // The values are the action keys in the order statesAndButtons expects for this viewer, so the
    // painted buttons and the card's actions agree.
    QCOMPARE(taps, (QStringList{u"pay"_s, u"review"_s, u"decline"_s}));
    const BubbleCard busy = BubbleCards::businessDocumentCard(invoiceRef(u"open"_s), false, true, 320);
    // While an action is running there is no tap area at all, so a second click cannot start it
    // again.
    QVERIFY(busy.taps.isEmpty());
    const BubbleCard paid = BubbleCards::businessDocumentCard(invoiceRef(u"paid"_s), false, false, 320);
    QVERIFY(paid.texts.contains(u"Paid"_s));
    QVERIFY(!paid.texts.contains(u"Pay ₦1,500.50"_s));
  }
};

TALVIK_TEST(DocumentCardTest)
#include "tst_document_card.moc"
