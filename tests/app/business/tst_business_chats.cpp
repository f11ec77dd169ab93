// Business chats from the app: the inbox client against the server's route, "Message a customer", the
// page's messaging entry, and products shared into chats as cards that buy and open the business.
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/business/business_inbox_service.h"
#include "app/business/business_message_button.h"
#include "app/business/business_new_chat_screen.h"
#include "app/business/products/business_products_screen.h"
#include "app/business/products/product_message_card.h"
#include "app/business/products/product_share_sheet.h"
#include "app/chat/bubbles/message_bubble_cards.h"
#include "app/chat/inbox/start_chat_screen.h"
#include "app/chat/chat_service.h"
#include "app/chat/conversation/chat_screen.h"
#include "app/chat/conversation/composer_previews.h"
#include "app/chat/share/chat_picker_sheet.h"
#include "app/common/invite_service.h"
#include "app/feed/composer/feed_composer.h"
#include "kit/platform_fakes.h"
#include "app/shell/navigation/navigation_service.h"
#include "cloud/firestore/firestore.h"
#include "cloud/local/store/store.h"
#include "kit/errors.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;

namespace business_chat_tests {

// Ada's verified business; Bola and Bolu are people on Talvik, Carl is Ada's staff.
struct ChatsFixture : talvik::test::AppScreenFixture {
  // These are initialised before the constructor body runs, which needs the ids to build its
  // document paths.
  QString ada = bed.ensureAccount(u"ada"_s);
  QString bola = bed.ensureAccount(u"bola"_s);
  QString bolu = bed.ensureAccount(u"bolu"_s);
  QString carl = bed.ensureAccount(u"carl"_s);

  ChatsFixture() {
    put(u"businessProfiles/"_s + ada, {{"businessName", "Ada Foods"}, {"status", "verified"}});
    // Carl's membership stands in two places: his roster entry, with role and status, and the map
    // of active members on the business's own document. A test that changes one may have to change
    // the other.
    put(u"businessMembers/%1/roster/%2"_s.arg(ada, carl), {{"uid", carl}, {"role", "staff"}, {"status", "active"}});
    put(u"businessMembers/"_s + ada, {{"active", kit::Map{{carl, "staff"}}}});
    // Ada's own name matches the search as well: the screen must leave her out.
    put(u"users/"_s + ada, {{"displayName", "Bolade Ada"}, {"username", "ada"}});
    put(u"users/"_s + bola, {{"displayName", "Bola Ade"}, {"username", "bola"}});
    put(u"users/"_s + bolu, {{"displayName", "Bolu Ojo"}, {"username", "bolu"}});
    put(u"users/"_s + carl, {{"displayName", "Carl"}, {"username", "carl"}});
    // Lets work queued by these writes finish before a test opens its first screen.
    talvik::test::runQueuedWork();
    // Chats open on this navigator, as on the app's own.
    NavigationService::setRootNavigator(nav.get());
  }
  // Runs before the base class lets go of the navigator, so the global pointer is cleared while
  // its target still exists. Work still queued then runs without a root navigator.
  ~ChatsFixture() override {
    NavigationService::setRootNavigator(nullptr);
    talvik::test::runQueuedWork();
  }
  // Writes with the server's rights, past the rules that apply to people. Tests count on the write
  // merging into the document: one later adds only "businessName" to Carl's roster entry and still
  // expects him to be staff.
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({cloud::local::Write::set(path, data, true)}, cloud::local::Caller::serverRights());
  }
  // A missing document reads as an empty map, so a comparison on one of its fields fails with a
  // plain mismatch instead of touching an empty result.
  kit::Map stored(const QString &path) {
    const auto d = bed.cloud().store().get(path, cloud::local::Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  // Success comes back as the text "no failure", so a call that should have been refused shows up
  // as a readable mismatch.
  static QString failureOf(kit::Task<QString> t) {
    try {
      kit::test::await(std::move(t));
      return u"no failure"_s;
    } catch (const std::exception &e) {
      return QString::fromUtf8(e.what());
    }
  }
  template <class W>
  W *top() {
    // Opening a page takes time, so this waits until the current page's widget is a W. On timeout
    // the pointer is still null, which is why the wait's own result is dropped and callers check
    // the pointer.
    W *found = nullptr;
    (void)talvik::test::waitUntil(
        [&] { return nav->current() && (found = qobject_cast<W *>(nav->current()->widget())) != nullptr; });
    return found;
  }
};

// 650000 kobo is the ₦6,500.00 the text checks expect. By default there is no description and no
// photo, which keeps the shared text to its shortest form and leaves no image to fetch.
ProductItem rice(const QString &description = {}, const QString &image = {}) {
  ProductItem item;
  item.itemId = u"rice-5kg"_s;
  item.name = u"Rice 5kg"_s;
  item.priceKobo = 650000;
  item.description = description;
  item.imageUrl = image;
  return item;
}

}  // namespace business_chat_tests

using business_chat_tests::ChatsFixture;
using business_chat_tests::rice;

// Slots ending in "_data" fill the table for the slot of the same name, which then runs once per
// row. Tests that need the cloud or a navigator build their own ChatsFixture, so none depends on
// what another left behind.
class BusinessChatsTest : public QObject {
  Q_OBJECT
 private slots:
  // One business and one customer share a single chat, whoever asks for it. The id Bola gets first
  // is the one each later call must return.
  void bothSidesOpenTheSameChat() {
    ChatsFixture f;
    f.bed.signInAs(u"bola"_s);
    const QString chatId = kit::test::await(BusinessInboxService().openChat(f.ada));
    QCOMPARE(f.stored(u"chats/"_s + chatId).value("customerId").asString(), f.bola);
    // The customer asking names no customer: an empty id is not sent, so it is still Bola's chat.
    QCOMPARE(kit::test::await(BusinessInboxService().openChat(f.ada, QString())), chatId);
    // Staff have to name the customer. With Bola's id Carl reaches the same chat; with none he
    // would be the customer of the business he works for, which is refused below.
    f.bed.signInAs(u"carl"_s);
    QCOMPARE(kit::test::await(BusinessInboxService().openChat(f.ada, f.bola)), chatId);
    // Refusals come in the server's words.
    QCOMPARE(ChatsFixture::failureOf(BusinessInboxService().openChat(f.ada)), u"You cannot message your own business."_s);
    f.bed.signOut();
    QCOMPARE(ChatsFixture::failureOf(BusinessInboxService().openChat(f.ada)), u"Sign in again to continue."_s);
  }

  void repliesAreReadAsTheServerGaveThem_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // One column serves both results: the chat id when the reply is accepted, the error's words
    // when it is not.
    QTest::addColumn<QString>("outcome");
    QTest::newRow("a chat") << 200 << QByteArray(R"({"status":true,"chatId":"c1"})") << u"c1"_s;
    QTest::newRow("accepted without a chat") << 200 << QByteArray(R"({"status":true})") << u"Could not open this chat."_s;
    QTest::newRow("a refusal with words") << 403 << QByteArray(R"({"status":false,"message":"Not for you."})") << u"Not for you."_s;
    QTest::newRow("a body that is not JSON") << 200 << QByteArray("<html>ok</html>") << u"Could not open this chat."_s;
    QTest::newRow("a broken object") << 200 << QByteArray("{\"status\":tr") << u"Could not open this chat."_s;
    // The text "true" is not the boolean true, so the reply is refused even though it carries a
    // chat id.
    QTest::newRow("status as text") << 200 << QByteArray(R"({"status":"true","chatId":"c1"})") << u"Could not open this chat."_s;
    // Without a message from the server the general wording is used, just as for a reply that
    // cannot be parsed.
    QTest::newRow("a server error") << 500 << QByteArray("{}") << u"Could not open this chat."_s;
  }
  void repliesAreReadAsTheServerGaveThem() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QString outcome;
    try {
      // Works on a status and a body alone, so no cloud is needed. Only kit::UserError is caught:
      // another kind of exception would fail the test instead of passing as an outcome.
      outcome = BusinessInboxService::chatIdOf(status, body);
    } catch (const kit::UserError &e) {
      outcome = QString::fromUtf8(e.what());
    }
    QTEST(outcome, "outcome");
  }

  // The chat list's "Start chat" offers each business the person speaks for; someone only invited, or
  // on no team, is offered none. The chat itself is opened by the server's decision.
  void theTeamStartsACustomerChatFromTheChatList_data() {
    QTest::addColumn<QString>("who");
    QTest::addColumn<QStringList>("cards");
    QTest::newRow("staff") << "carl" << QStringList{u"Ada Foods"_s};
    QTest::newRow("the owner") << "ada" << QStringList{u"Ada Foods"_s};
    QTest::newRow("only invited") << "bolu" << QStringList{};
    QTest::newRow("a customer") << "bola" << QStringList{};
  }
  void theTeamStartsACustomerChatFromTheChatList() {
    QFETCH(QString, who);
    QFETCH(QStringList, cards);
    ChatsFixture f;
    // As the server writes roster entries: with the business's name.
    f.put(u"businessMembers/%1/roster/%2"_s.arg(f.ada, f.carl), {{"businessName", "Ada Foods"}});
    // Bolu is only on the roster, as "invited", and not in the map of active members. An
    // invitation not yet accepted must not bring up a card.
    f.put(u"businessMembers/%1/roster/%2"_s.arg(f.ada, f.bolu),
          {{"uid", f.bolu}, {"role", "manager"}, {"status", "invited"}, {"businessName", "Ada Foods"}});
    f.bed.signInAs(who);
    // A plain page at the bottom of the stack, so that the route counts below can tell a replaced
    // page from one pushed on top.
    f.open<QWidget>([] { return new QWidget; });  // the inbox
    auto pushed = talvik::test::pushPage(*f.nav, [] { return new StartChatScreen(false); });
    auto *start = f.top<StartChatScreen>();
    QVERIFY(start);
    // Delivers pending show events first, since a card's visibility is not settled until then.
    // Asking isVisibleTo(start) leaves out whether the windows around the start screen are shown.
    const auto shownCards = [&] {
      talvik::test::deliverPostedShows();
      QStringList out;
      for (QLabel *l : start->findChildren<QLabel *>(u"customerChatBusiness"_s))
        if (l->isVisibleTo(start)) out << l->text();
      return out;
    };
    // Waiting for an empty list would succeed at once and prove nothing. The queue is run and 100
    // ms are allowed instead, so that a card wrongly offered has time to appear.
    if (cards.isEmpty()) {
      talvik::test::runQueuedWork();
      QTest::qWait(100);
      QCOMPARE(shownCards(), QStringList{});
      return;
    }
    QTRY_COMPARE(shownCards(), cards);
    QPushButton *message = talvik::test::visibleButton(start, u"messageACustomer"_s);
    QVERIFY(message);
    message->click();
    auto *picker = f.top<BusinessNewChatScreen>();
    QVERIFY(picker);
    // The inbox and the picker make two. Three would mean that the start screen was still
    // underneath.
    QCOMPARE(int(f.nav->routes().size()), 2);  // in the start screen's place
    picker->findChild<QLineEdit *>(u"customerSearch"_s)->setText(u"Bola Ade"_s);
    QPushButton *row = nullptr;
    // The row appears only after the search has answered, so the lookup is repeated until the
    // button is there.
    QTRY_VERIFY((row = talvik::test::visibleButton(picker, u"customerRow:"_s + f.bola)));
    row->click();
    auto *chat = f.top<ChatScreen>();
    QVERIFY(chat);
    QCOMPARE(int(f.nav->routes().size()), 2);  // back from the chat is the inbox
    const kit::Map stored = f.stored(u"chats/"_s + chat->chatId());
    QCOMPARE(stored.value("customerId").asString(), f.bola);
    QCOMPARE(stored.value("businessId").asString(), f.ada);
    // The person who opened the chat has to be among its participants, whether staff or owner.
    QVERIFY(stored.value("participants").asStringList().contains(f.bed.uidOf(who)));
  }

  void aMemberFindsACustomerAndLandsInTheirChat() {
    ChatsFixture f;
    f.bed.signInAs(u"carl"_s);
    f.open<QWidget>([] { return new QWidget; });  // the business page it was opened from
    auto pushed = talvik::test::pushPage(*f.nav, [&] { return new BusinessNewChatScreen(f.ada, u"Ada Foods"_s); });
    auto *screen = f.top<BusinessNewChatScreen>();
    QVERIFY(screen);
    auto *field = screen->findChild<QLineEdit *>(u"customerSearch"_s);
    QCOMPARE(screen->findChild<QLabel *>(u"customerNote"_s)->text(),
             u"They will hear from Ada Foods, with your name on each reply. Your whole team sees the chat."_s);
    // One letter searches nothing and says nothing.
    QTest::keyClicks(field, u"B"_s);
    QVERIFY(!screen->isSearching());
    QCOMPARE(screen->noMatchLine(), QString());
    // The field now reads "Bol", which fits Bola Ade and Bolu Ojo but also the owner's "Bolade
    // Ada". The search must count as running right after the keys, before events are processed,
    // and then come to an end.
    QTest::keyClicks(field, u"ol"_s);
    QVERIFY(screen->isSearching());
    QTRY_VERIFY(!screen->isSearching());
    // The owner's own account never shows among customers.
    QCOMPARE(screen->shownIds().contains(f.ada), false);
    // Both customers must be there, which shows that the search did return matches and that the
    // owner's absence is not just an empty list.
    QVERIFY(screen->shownIds().contains(f.bola) && screen->shownIds().contains(f.bolu));
    // No person in the fixture has these letters in a name, so the line about nobody matching must
    // show and quote the search text.
    field->setText(u"zzq"_s);
    QTRY_COMPARE(screen->noMatchLine(), u"Nobody on Talvik matches \"zzq\"."_s);
    // The full name drops Bolu, who matched the shorter text, and leaves a single row to click.
    field->setText(u"Bola Ade"_s);
    QTRY_COMPARE(screen->shownIds(), QStringList{f.bola});

    QPushButton *row = nullptr;
    QTRY_VERIFY((row = talvik::test::visibleButton(screen, u"customerRow:"_s + f.bola)));
    row->click();
    auto *chat = f.top<ChatScreen>();
    QVERIFY(chat);
    // The chat took the search's place: back from it goes where the search began.
    QCOMPARE(int(f.nav->routes().size()), 2);
    // Replacing the search page also completes it, so whoever was waiting for its result is
    // released.
    QVERIFY(pushed->result.has_value());
    const kit::Map stored = f.stored(u"chats/"_s + chat->chatId());
    QCOMPARE(stored.value("customerId").asString(), f.bola);
    QCOMPARE(stored.value("businessId").asString(), f.ada);
  }

  // An unverified business hears what it may do before it searches: only its own customers, and the
  // server refuses a stranger as the note said. Verified, the note goes.
  void anUnverifiedBusinessIsToldFirst() {
    ChatsFixture f;
    // Overrides the verified profile from the fixture before the screen opens, so the screen
    // starts out with an unverified business.
    f.put(u"businessProfiles/"_s + f.ada, {{"businessName", "Ada Foods"}, {"status", "draft"}});
    f.bed.signInAs(u"ada"_s);
    auto pushed = talvik::test::pushPage(*f.nav, [&] { return new BusinessNewChatScreen(f.ada, u"Ada Foods"_s); });
    auto *screen = f.top<BusinessNewChatScreen>();
    QVERIFY(screen);
    QTRY_COMPARE(screen->unverifiedLine(), BusinessNewChatScreen::unverifiedText);
    // No chat between Ada and Bola exists yet, so Bola is a new customer to this business and the
    // server refuses.
    QCOMPARE(ChatsFixture::failureOf(BusinessInboxService().openChat(f.ada, f.bola)),
             u"Your business can message new customers once Talvik has verified it."_s);
    // The screen stays open across this write. Its note has to follow the profile and go away
    // without a reopening.
    f.put(u"businessProfiles/"_s + f.ada, {{"status", "verified"}});
    QTRY_COMPARE(screen->unverifiedLine(), QString());
  }

  // The owner in a private chat with a customer finds "Business document" too: it says where invoices
  // with VAT are sent from and opens that business chat.
  void aPrivateChatShowsTheOwnerWhereDocumentsGo() {
    ChatsFixture f;
    f.bed.signInAs(u"ada"_s);
    // An ordinary chat between two people, written directly. Nothing in this document names the
    // business, so the screen has to work out that Ada owns one.
    f.put(u"chats/p1"_s, {{"participants", kit::List{f.ada, f.bola}}, {"isGroup", false}});
    const QString bolaId = f.bola;
    auto *screen = f.open<ChatScreen>([bolaId] {
      return new ChatScreen(u"p1"_s, UserModel::fromMap({{"uid", bolaId}, {"displayName", "Bola Ade"}}), false);
    });
    QVERIFY(!screen->attachmentOptions().contains(u"Business document"_s));  // not sent from here
    // The task is kept and awaited at the end of the test, so that the sheet's coroutine has
    // finished before the fixture is taken down.
    auto sheet = screen->showAttachmentSheet();
    // Looked up afresh on each call, because the sheet's options appear some time after it was
    // asked for. The option is visible here although attachmentOptions() leaves it out.
    const auto option = [&f]() -> QAbstractButton * {
      for (AttachmentOption *o : f.nav->findChildren<AttachmentOption *>())
        if (o->isVisible() && o->label() == u"Business document"_s) return o;
      return nullptr;
    };
    QTRY_VERIFY(option() != nullptr);
    option()->click();
    QPushButton *open = nullptr;
    QTRY_VERIFY((open = talvik::test::buttonWithText(f.nav.get(), u"Open business chat"_s)) != nullptr);
    bool told = false;
    for (QLabel *l : f.nav->findChildren<QLabel *>())
      told = told || (l->isVisible() && l->text() == ChatScreen::businessDocumentsWhereText(u"Ada Foods"_s, u"Bola Ade"_s));
    QVERIFY(told);
    open->click();
    ChatScreen *business = nullptr;
    // The private chat is a ChatScreen too, so the cast alone would succeed before anything had
    // opened. The comparison with `screen` makes the wait hold out for the new page.
    QTRY_VERIFY((business = qobject_cast<ChatScreen *>(f.nav->current()->widget())) != nullptr && business != screen);
    QCOMPARE(f.stored(u"chats/"_s + business->chatId()).value("customerId").asString(), f.bola);
    // In the business chat the option is a real one. It may come a little after the page does,
    // hence the retry.
    QTRY_VERIFY(business->attachmentOptions().contains(u"Business document"_s));
    kit::test::await(std::move(sheet));
  }

  void thePageOffersMessagingByMembership() {
    ChatsFixture f;
    const PayableBusiness business{f.ada, u"Ada Foods"_s, {}, {}, {}};
    f.bed.signInAs(u"carl"_s);
    {
      // The block destroys Carl's button before Bola signs in, so it cannot react to the change of
      // person. Its wording settles only once his membership is known, hence the retry.
      BusinessMessageButton member(business);
      QTRY_COMPARE(member.text(), u"Message a customer"_s);
    }
    f.bed.signInAs(u"bola"_s);
    auto *visitor = f.open<BusinessMessageButton>([&] { return new BusinessMessageButton(business); });
    // Read without waiting: a visitor's wording must be there from the start.
    QCOMPARE(visitor->text(), u"Message"_s);
    visitor->click();
    // Must hold right after the click, before the chat page has opened.
    QVERIFY(visitor->isMessaging());
    auto *chat = f.top<ChatScreen>();
    QVERIFY(chat);
    QCOMPARE(f.stored(u"chats/"_s + chat->chatId()).value("kind").asString(), u"business"_s);
  }

  void productReferencesReadTolerantly_data() {
    QTest::addColumn<kit::Map>("ref");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("price");
    QTest::addColumn<bool>("canBuy");
    // Each later row copies this map and changes one field, so a different result can only come
    // from that field.
    const kit::Map full{{"businessId", "b1"}, {"businessName", "Ada Foods"}, {"itemId", "i1"}, {"name", "Rice"}, {"priceKobo", 650000}, {"imageUrl", ""}};
    QTest::newRow("whole") << full << u"Rice"_s << qint64(650000) << true;
    kit::Map decimal = full;
    decimal.insert("priceKobo", 650000.75);
    QTest::newRow("a decimal price buys its whole part") << decimal << u"Rice"_s << qint64(650000) << true;
    kit::Map nameless = full;
    nameless.remove("name");
    QTest::newRow("no name") << nameless << u"Product"_s << qint64(650000) << true;
    // A product with a price of 0 keeps its name and can still be drawn, but it cannot be bought.
    kit::Map free = full;
    free.insert("priceKobo", 0);
    QTest::newRow("no price") << free << u"Rice"_s << qint64(0) << false;
    kit::Map noItem = full;
    noItem.remove("itemId");
    QTest::newRow("no item") << noItem << u"Rice"_s << qint64(650000) << false;
    // The id is blanked here and not removed, so an empty one has to count the same as a missing
    // one.
    kit::Map noBusiness = full;
    noBusiness.insert("businessId", "");
    QTest::newRow("no business") << noBusiness << u"Rice"_s << qint64(650000) << false;
  }
  void productReferencesReadTolerantly() {
    QFETCH(kit::Map, ref);
    const ProductMessageCard card = ProductMessageCard::read(ref);
    QTEST(card.name, "name");
    QTEST(card.priceKobo, "price");
    QTEST(card.canBuy(), "canBuy");
    // What the bubble draws: "Buy now" only for what can be bought; a tap elsewhere opens the business.
    const BubbleCard drawn = BubbleCards::productCard(ref, 400);
    // 400 is offered as width, yet the card must keep itself to 300 or less.
    QVERIFY(drawn.rect.width() <= 300);
    QCOMPARE(drawn.texts.contains(u"Buy now"_s), card.canBuy());
    QVERIFY(drawn.texts.contains(card.price()));
    // Seeing the words "Buy now" does not prove that they can be tapped. The centre of each tap
    // area goes through the same hit test as a real tap, and a buy hit may turn up only when the
    // card can be bought.
    bool buys = false;
    for (const BubbleCardTap &tap : drawn.taps) {
      const MessageBubbleHit hit = BubbleCards::hitTest(drawn, tap.rect.center());
      buys = buys || hit.kind == MessageBubbleHit::Kind::productBuy;
    }
    QCOMPARE(buys, card.canBuy());
    // A point near the left edge at half height, away from the buy button, opens the business for
    // each row, including those that cannot be bought.
    QCOMPARE(BubbleCards::hitTest(drawn, QPointF(20, drawn.rect.height() / 2)).kind, MessageBubbleHit::Kind::productOpen);
  }

  void sharedTextsAreBuiltFromTheProduct() {
    // Prices are held in kobo, so 650000 is shown as ₦6,500.00. A description adds a second line
    // to the post, as the next check shows.
    QCOMPARE(ProductShareSheet::postText(u"Ada Foods"_s, rice()), u"Rice 5kg - ₦6,500.00 at Ada Foods"_s);
    QCOMPARE(ProductShareSheet::postText(u"Ada Foods"_s, rice(u"Long grain"_s)), u"Rice 5kg - ₦6,500.00 at Ada Foods\nLong grain"_s);
    QCOMPARE(ProductShareSheet::chatText(u"Ada Foods"_s, rice()),
             u"Rice 5kg - ₦6,500.00\nAda Foods on Talvik. Tap Buy now to pay with your wallet."_s);
    // The ids go into the link percent-encoded. The "/" in "ada shop/1" becomes %2F, so it stays
    // one path segment, and the "?" in "rice?5kg" becomes %3F, so the item does not break the
    // query.
    const QString link = ProductShareSheet::payLink(u"https://talvik.app"_s, u"ada shop/1"_s, u"rice?5kg"_s);
    QCOMPARE(link, u"https://talvik.app/pay/ada%20shop%2F1?item=rice%3F5kg"_s);
    QCOMPARE(ProductShareSheet::payLinkMessage(link, u"Ada Foods"_s, rice()),
             u"Rice 5kg - ₦6,500.00 at Ada Foods\nPay here: "_s + link);
    QCOMPARE(ProductShareSheet::payLinkLine(u"https://talvik.app"_s, rice()),
             u"talvik.app/pay/… with ₦6,500.00 and the name filled in. Copied and shared."_s);
    // Without a photo the card's reference carries an empty address.
    const kit::Map ref = ProductMessageCard::refOf(u"b1"_s, u"Ada Foods"_s, rice());
    // The keys are compared in order as well as by name, so adding or moving a field in refOf
    // changes this result.
    QCOMPARE(ref.keys(), (QStringList{"businessId", "businessName", "itemId", "name", "priceKobo", "imageUrl"}));
    QCOMPARE(ref.value("imageUrl").asString(), QString());
  }

  // The shelf's "Share" opens the sheet for that product; a hidden product is not shared.
  void theShelfSharesWhatIsOnOffer() {
    ChatsFixture f;
    f.bed.signInAs(u"ada"_s);
    // Without an "available" field the product counts as on offer; only the explicit false on the
    // second one hides it from sharing.
    f.put(u"businessProfiles/%1/menu/p1"_s.arg(f.ada), {{"name", "Rice 5kg"}, {"priceKobo", qint64(650000)}});
    f.put(u"businessProfiles/%1/menu/p2"_s.arg(f.ada), {{"name", "Old beans"}, {"priceKobo", qint64(120000)}, {"available", false}});
    auto *shelf = f.open<BusinessProductsScreen>([&] { return new BusinessProductsScreen(PayableBusiness{f.ada, u"Ada Foods"_s, {}, {}, {}}); });
    // The owner's shelf lists both, the hidden product included, so the test can try to share
    // each.
    QTRY_COMPARE(shelf->visibleProducts().size(), 2);
    QListView *list = shelf->listView();
    const auto shareOf = [&](const QString &name) {
      for (int r = 0; r < list->model()->rowCount(); ++r) {
        const QModelIndex index = list->model()->index(r, 0);
        if (index.data(Qt::DisplayRole).toString().contains(name)) {
          // The row has no button widget that could be clicked, so "Share" is reached by position:
          // 40 pixels in from the row's right edge, at mid height. A change to the row's layout
          // has to be matched here.
          const QRect row = list->visualRect(index);
          QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 40, row.center().y()));
          return true;
        }
      }
      return false;
    };
    // True only says that the row was found and clicked. Whether anything was shared is decided by
    // looking for the sheet.
    QVERIFY(shareOf(u"Old beans"_s));
    talvik::test::runQueuedWork();
    QVERIFY(!f.nav->findChild<ProductShareSheet *>());
    // The same click on a product that is on offer does open the sheet, which shows that the
    // position was right and that the first product was really held back.
    QVERIFY(shareOf(u"Rice 5kg"_s));
    ProductShareSheet *sheet = nullptr;
    QTRY_VERIFY((sheet = f.nav->findChild<ProductShareSheet *>()));
    QCOMPARE(sheet->findChild<QLabel *>(u"productShareName"_s)->text(), u"Rice 5kg"_s);
  }

  // "Post to the feed" hands the composer the post text (no photo to fetch); the pay link is copied and
  // handed to the share facility.
  void aPostAndAPayLinkStartFromTheProduct() {
    ChatsFixture f;
    f.bed.signInAs(u"ada"_s);
    // Put in place before the sheet is shown, so that the later share is recorded here and can be
    // read back.
    auto share = std::make_shared<kit::fakes::FakeShare>();
    f.bed.platform().share = share;
    auto *host = f.open<QWidget>([] { return new QWidget; });
    // The task goes on as long as the sheet does, so it is detached and the test goes on to work
    // the sheet itself.
    kit::detach(ProductShareSheet::show(host, f.ada, u"Ada Foods"_s, rice(u"Long grain"_s)), "test");
    ProductShareSheet *sheet = nullptr;
    QTRY_VERIFY((sheet = f.nav->findChild<ProductShareSheet *>()));
    sheet->entry(u"Post to the feed"_s)->click();
    FeedComposer *composer = nullptr;
    QTRY_VERIFY((composer = f.nav->findChild<FeedComposer *>()) && composer->isVisible());
    QCOMPARE(composer->partField(0)->toPlainText(), u"Rice 5kg - ₦6,500.00 at Ada Foods\nLong grain"_s);
    // The sheet may still exist for a moment after closing, so either gone or hidden will do.
    QVERIFY(!f.nav->findChild<ProductShareSheet *>() || !f.nav->findChild<ProductShareSheet *>()->isVisible());
    // The composer has to be gone before the second half, which opens a new sheet over the same
    // host page.
    f.nav->pop();
    QTRY_VERIFY(!f.nav->findChild<FeedComposer *>());

    kit::detach(ProductShareSheet::show(host, f.ada, u"Ada Foods"_s, rice()), "test");
    QTRY_VERIFY((sheet = f.nav->findChild<ProductShareSheet *>()));
    sheet->entry(u"Pay link for this item"_s)->click();
    // Built from the same site address as the app uses, so the check does not depend on which site
    // that is.
    const QString link = ProductShareSheet::payLink(InviteService::webSite(), f.ada, u"rice-5kg"_s);
    QTRY_COMPARE(share->shared.size(), 1);
    QCOMPARE(share->shared.front().request.text, ProductShareSheet::payLinkMessage(link, u"Ada Foods"_s, rice()));
    QCOMPARE(f.bed.platform().clipboard->text(), link);
  }

  void aProductGoesIntoAChatAsACard() {
    ChatsFixture f;
    f.bed.signInAs(u"ada"_s);
    // Created beforehand, so the picker has exactly one chat to offer and its id is known for the
    // choice below.
    const QString chatId = kit::test::await(ChatService().getOrCreateChat(f.bola));
    auto *host = f.open<QWidget>([] { return new QWidget; });
    kit::detach(ProductShareSheet::show(host, f.ada, u"Ada Foods"_s, rice()), "test");
    ProductShareSheet *sheet = nullptr;
    QTRY_VERIFY((sheet = f.nav->findChild<ProductShareSheet *>()));
    QCOMPARE(sheet->findChild<QLabel *>(u"productShareSubtitle"_s)->text(), u"₦6,500.00 · Ada Foods"_s);
    // Choosing no chat sends nothing and leaves the sheet as it was.
    sheet->entry(u"Send to a chat or group"_s)->click();
    ChatPickerSheet *picker = nullptr;
    QTRY_VERIFY((picker = f.nav->findChild<ChatPickerSheet *>()) && picker->rowTitles() == QStringList{u"Bola Ade"_s});
    // Dismisses the picker without a choice. The share sheet must stay and be ready again, since
    // the same pointer is used for the second attempt.
    QTest::keyClick(picker, Qt::Key_Escape);
    QTRY_VERIFY(!f.nav->findChild<ChatPickerSheet *>());
    QVERIFY(!sheet->isBusy());

    sheet->entry(u"Send to a chat or group"_s)->click();
    // The first picker has been destroyed, so the pointer is fetched again, and the rows must be
    // there before one can be chosen.
    QTRY_VERIFY((picker = f.nav->findChild<ChatPickerSheet *>()) && !picker->rowTitles().isEmpty());
    picker->choose(chatId);
    picker->sendButton()->click();
    QTRY_COMPARE(f.snackText(), u"Sent to Bola Ade."_s);
    // Unlike the cancelled attempt, a completed one closes the share sheet.
    QTRY_VERIFY(!f.nav->findChild<ProductShareSheet *>());
    // Exactly one message also shows that the cancelled attempt wrote nothing to the chat.
    const auto messages = kit::test::await(f.bed.admin().collection(u"chats/"_s + chatId + u"/messages"_s).get()).docs();
    QCOMPARE(int(messages.size()), 1);
    QCOMPARE(messages.front().get(u"text"_s).asString(), ProductShareSheet::chatText(u"Ada Foods"_s, rice()));
    // Read back with the reader that productReferencesReadTolerantly tests, so the reference is
    // followed from the product through the stored message to a card.
    const ProductMessageCard card = ProductMessageCard::read(messages.front().get(u"productRef"_s).asMap());
    QCOMPARE(card.businessId, f.ada);
    QCOMPARE(card.itemId, u"rice-5kg"_s);
    QCOMPARE(card.priceKobo, qint64(650000));
    QVERIFY(card.canBuy());  // the sender's own card buys as well
  }
};

// Q_OBJECT in a .cpp file needs the generated .moc included after the class, so the include below
// has to stay and keep this file's name.
TALVIK_TEST(BusinessChatsTest)
#include "tst_business_chats.moc"
