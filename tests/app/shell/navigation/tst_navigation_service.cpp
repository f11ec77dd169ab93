/*
 * Drives the static entries of NavigationService and checks which page each one puts on the
 * navigator, with what content, and when it opens none. Most tests store documents through a
 * NavigationFixture, call an entry, wait for its task or move the fake clock, then read the page
 * count, the top page and the recorded failures. The remaining one feeds maps straight to the bill
 * receipt conversion. Entries depend on a signed-in user and a root navigator, so the waiting
 * tests start without one or both and supply them later in a deliberate order.
 */
#include "app/people/user_model.h"
#include "app/admin/console/admin_dashboard_screen.h"
#include "app/admin/drive/admin_drive_screen.h"
#include "app/admin/pos/admin_pos_screen.h"
#include "app/calls/call_history_screen.h"
#include "app/chat/inbox/chat_list_screen.h"
#include "app/chat/conversation/chat_screen.h"
#include "app/rides/driver_mode_screen.h"
#include "app/flows/explore_screen.h"
#include "app/feed/post/feed_post_screen.h"
#include "app/business/kesu_business_context_screen.h"
#include "app/rides/ride_screen.h"
#include "app/stories/stories_screen.h"
#include "app/assistant/talvik_ai_screen.h"
#include "app/wallet/wallet_history_screen.h"
#include "app/wallet/wallet_payment_receipt_screen.h"
#include "app/common/app_cloud.h"
#include "kit/clock.h"
#include "navigation_fixture.h"
#include "support/kit_metatypes.h"
#include "support/test_main.h"

#include <QTest>

using namespace std::chrono_literals;

// The fixture's two flags say whether a user is signed in and whether a navigator is shown at the
// start; without arguments both hold. Qt Test runs a _data slot first and then its partner once
// per row, so each row starts with a fresh fixture and page counts begin at zero.
class NavigationServiceTest : public QObject {
  Q_OBJECT

 private slots:
  void chatAlreadyOnScreenIsNotOpenedAgain() {
    NavigationFixture f;
    f.put("chats/c1", {{"participants", kit::List{f.uid(), "bob"}}});
    // Built directly and not pushed, so it adds nothing to pages(). Its existence alone has to
    // mark c1 as the open chat, which is what openChatById must notice.
    ChatScreen showing("c1", UserModel::fromMap({}), false);
    auto open = NavigationService::openChatById("c1");
    QVERIFY(open.isReady());  // nothing was read: a read would still be pending here
    // Gives a push that was merely queued the chance to happen, so the zero below is not just a
    // count taken too early.
    talvik::test::runQueuedWork();
    QCOMPARE(f.pages(), 0);
  }

  void chatHeader_data() {
    QTest::addColumn<kit::Map>("chat");
    QTest::addColumn<bool>("asCustomer");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("memberLine");
    QTest::addColumn<bool>("isGroup");
    // A name of spaces counts as no name, hence the title "Group". The member line counts the
    // participants, the signed-in user included: three ids give "3 members".
    QTest::newRow("unnamed group") << kit::Map{{"isGroup", true}, {"participants", kit::List{"ME", "bob", "cy"}},
                                               {"groupName", "   "}}
                                   << false << "Group" << "3 members" << true;
    QTest::newRow("named group") << kit::Map{{"isGroup", true}, {"participants", kit::List{"ME", "bob"}},
                                             {"groupName", " Family "}}
                                 << false << "Family" << "2 members" << true;
    // No document is stored for ghost, so there is no name to show and the title falls back to
    // "Chat"; the chat still opens.
    QTest::newRow("partner without a user document")
        << kit::Map{{"participants", kit::List{"ME", "ghost"}}} << false << "Chat" << "" << false;
    QTest::newRow("partner with a user document")
        << kit::Map{{"participants", kit::List{"ME", "bob"}}} << false << "Bob Ade" << "" << false;
    // The customer, cy, is not among the participants, so the name has to come from customerId. A
    // member sees customer first, then partner, joined by a middle dot.
    QTest::newRow("business chat seen by a member")
        << kit::Map{{"participants", kit::List{"ME", "bob"}}, {"kind", "business"}, {"customerId", "cy"}} << false
        << "Cy Customer · Bob Ade" << "" << false;
    // The customer sees just the partner's name, without their own in front of it.
    QTest::newRow("business chat seen by its customer")
        << kit::Map{{"participants", kit::List{"ME", "bob"}}, {"kind", "business"}, {"customerId", "ME"}} << false
        << "Bob Ade" << "" << false;
  }
  void chatHeader() {
    QFETCH(kit::Map, chat);
    QFETCH(QString, title);
    QFETCH(QString, memberLine);
    QFETCH(bool, isGroup);
    NavigationFixture f;
    // "ME" stands for the signed-in user, whose id the table cannot know.
    kit::List participants;
    // Other ids pass through unchanged. customerId needs the same swap separately below, because
    // it lies outside this list.
    for (const auto &p : chat["participants"].asList()) participants.push_back(p.asString() == "ME" ? f.uid() : p.asString());
    chat.insert("participants", participants);
    if (chat["customerId"].asString() == "ME") chat.insert("customerId", f.uid());
    f.put("chats/c1", chat);
    f.put("users/bob", {{"uid", "bob"}, {"displayName", "Bob Ade"}, {"email", "bob@test.talvik"}});
    // The spaces around the name are deliberate: the business row expects it trimmed.
    f.put("users/cy", {{"uid", "cy"}, {"displayName", "  Cy Customer "}});

    kit::test::await(NavigationService::openChatById("c1"));
    auto *screen = f.top<ChatScreen>();
    QVERIFY(screen);
    QCOMPARE(screen->chatId(), QString("c1"));
    QCOMPARE(screen->isGroup(), isGroup);
    QCOMPARE(screen->title(), title);
    QVERIFY(!screen->openedFromCall());
    QVERIFY(!screen->jumpToMessageId());
    // A group has no single partner, so otherUser() carries the chat instead: the chat id as uid
    // and the member line as email. The member line is compared only here; the empty one in the
    // other rows is not checked.
    if (isGroup) {
      QCOMPARE(screen->otherUser().uid, QString("c1"));
      QCOMPARE(screen->otherUser().email, memberLine);
      QCOMPARE(screen->subtitle(), memberLine);
    }
    // A pushed chat page also reports itself as the open chat, the state that stops a second
    // opening of the same chat.
    QCOMPARE(ChatScreen::openChatId(), std::optional<QString>("c1"));
  }

  // A chat that does not exist is an ordinary outcome: the entry finishes without a page and
  // without a recorded failure, unlike a store that cannot be reached.
  void missingChatOpensNothing() {
    NavigationFixture f;
    kit::test::await(NavigationService::openChatById("nope"));
    QCOMPARE(f.pages(), 0);
    QVERIFY(f.recorded.isEmpty());
  }

  void noSignInOpensNothingEvenIfSignedInDuringTheWait() {
    NavigationFixture f(false, false);
    // Called while nobody is signed in. The user and then the navigator arrive afterwards, with
    // time passing after each, so an entry that checked again later would open a page and fail the
    // test.
    auto open = NavigationService::openChats();
    f.bed->signInAs("ada");
    f.bed->clock()->advance(1s);
    f.showNavigator();
    f.bed->clock()->advance(1s);
    QVERIFY(open.isReady());
    QCOMPARE(f.pages(), 0);
  }

  void entryWaitingForTheNavigatorIsDroppedWhenTheUserChanges() {
    NavigationFixture f(true, false);
    auto open = NavigationService::openCallHistory();
    // Replaces the user who made the call while the entry is still waiting. A navigator alone must
    // not revive it, or one user's request would open in another user's session.
    f.bed->signInAs("bola");
    f.showNavigator();
    f.bed->clock()->advance(1s);
    QVERIFY(open.isReady());
    QCOMPARE(f.pages(), 0);
  }

  void waitsForTheNavigatorAtMost45Seconds() {
    NavigationFixture f(true, false);
    auto early = NavigationService::openCallHistory();
    f.bed->clock()->advance(44s);
    QVERIFY(!early.isReady());
    f.showNavigator();
    // The navigator appears at 44 s, inside the limit, and a tenth of a second must be enough for
    // the waiting entry to notice it and push.
    f.bed->clock()->advance(100ms);
    QVERIFY(early.isReady());
    QVERIFY(f.top<CallHistoryScreen>());

    // Cleared before the reset below, so the service holds no pointer to a navigator that is gone.
    // The second entry then waits with none, as the first did.
    NavigationService::setRootNavigator(nullptr);
    f.navigator.reset();
    auto late = NavigationService::openCallHistory();
    f.bed->clock()->advance(45s);
    QVERIFY(late.isReady());
    // Shown only after the 45 s have run out: the late entry has already finished and must not
    // push onto the new navigator.
    f.showNavigator();
    talvik::test::runQueuedWork();
    QCOMPARE(f.pages(), 0);
  }

  void simpleEntries_data() {
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("page");
    // The position in this list is the row's entry number and must match the order of the calls in
    // simpleEntries. ExploreScreen comes twice because openFlow and openFlowVideo share that page.
    const char *pages[] = {"ExploreScreen",      "ExploreScreen",          "StoriesScreen",     "TalvikAiScreen",
                           "WalletHistoryScreen", "KesuBusinessContextScreen", "ChatListScreen", "CallHistoryScreen",
                           "RideScreen",         "DriverModeScreen",       "AdminDashboardScreen", "AdminPosScreen",
                           "AdminDriveScreen",   "NotificationsScreen"};
    for (int i = 0; i < int(std::size(pages)); ++i) QTest::newRow(qPrintable(QString::number(i))) << i << pages[i];
  }
  void simpleEntries() {
    QFETCH(int, entry);
    QFETCH(QString, page);
    NavigationFixture f;
    // A braced list is evaluated left to right, so pages are pushed in index order. All the
    // entries run for each row, and nothing is awaited: with a user and a navigator present, the
    // pages must be there as soon as the calls return.
    kit::Task<void> tasks[] = {
        NavigationService::openFlow(),           NavigationService::openFlowVideo("v9"),
        NavigationService::openStories("au", ""), NavigationService::openKesu(true),
        NavigationService::openTransactionHistory(), NavigationService::openBusiness("biz1"),
        NavigationService::openChats(),          NavigationService::openCallHistory(),
        NavigationService::openRide(),           NavigationService::openDriverMode(),
        NavigationService::openAdminDashboard(), NavigationService::openAdminPos(),
        NavigationService::openAdminDrive(),     NavigationService::openNotifications()};
    Q_UNUSED(tasks)
    // Every entry pushed one page, in call order; the one of this row sits at its index.
    QCOMPARE(f.pages(), 14);
    // The count above has already proved that this index exists.
    QWidget *shown = f.navigator->routes().at(entry)->widget();
    QCOMPARE(shown->objectName(), page);
    // The casts pick the checks that fit this row's page; for other page types they give null and
    // the block is skipped. Row 0 opens without a video, row 1 with "v9".
    if (auto *explore = qobject_cast<ExploreScreen *>(shown)) {
      QVERIFY(!explore->isTabForm());
      QCOMPARE(explore->initialVideoId(), entry == 1 ? std::optional<QString>("v9") : std::nullopt);
    }
    if (auto *stories = qobject_cast<StoriesScreen *>(shown)) {
      QVERIFY(stories->givenStories().isEmpty());
      QCOMPARE(stories->initialIndex(), 0);
      QCOMPARE(stories->authorId(), std::optional<QString>("au"));
      QVERIFY(!stories->storyId());  // an empty story id counts as none
    }
    if (auto *ai = qobject_cast<TalvikAiScreen *>(shown)) QVERIFY(ai->mustBuyTokens());
    if (auto *biz = qobject_cast<KesuBusinessContextScreen *>(shown))
      QCOMPARE(biz->businessId(), std::optional<QString>("biz1"));
    if (auto *chats = qobject_cast<ChatListScreen *>(shown)) QVERIFY(!chats->groupsOnly());
    if (auto *ride = qobject_cast<RideScreen *>(shown)) QCOMPARE(ride->form(), RideScreen::Form::standalone);
  }

  void feedPostWithItsBusiness() {
    NavigationFixture f;
    f.put("feedPosts/p1", {{"authorId", "bob"}, {"text", "Fresh bread"}, {"businessId", "b1"}, {"active", true}});
    f.put("businessProfiles/b1", {{"status", "verified"}, {"businessName", " Mama Bakery "}});
    f.put("feedPosts/p2", {{"authorId", "bob"}, {"text", "Hi"}, {"businessId", "b2"}, {"active", true}});
    f.put("businessProfiles/b2", {{"status", "pending"}, {"businessName", "Unverified"}});

    kit::test::await(NavigationService::openFeedPost("p1"));
    auto *withBusiness = f.top<FeedPostScreen>();
    QVERIFY(withBusiness);
    QCOMPARE(withBusiness->post().text, QString("Fresh bread"));
    QVERIFY(withBusiness->business());
    QCOMPARE(withBusiness->business()->businessName, QString("Mama Bakery"));

    // The profile of b2 is pending, not verified, so the post opens but its business is left out.
    kit::test::await(NavigationService::openFeedPost("p2"));
    QVERIFY(f.top<FeedPostScreen>() && !f.top<FeedPostScreen>()->business());

    // No such post is stored, so the count stays at the two pages already opened.
    kit::test::await(NavigationService::openFeedPost("deleted"));
    QCOMPARE(f.pages(), 2);
  }

  void walletTransactionFallsBackToTheHistory() {
    NavigationFixture f;
    kit::test::await(NavigationService::openWalletTransaction(""));
    QVERIFY(f.top<WalletHistoryScreen>());
    // An unknown reference leads to the history just as an empty one does, and pushes a second
    // history page instead of reusing the one on top.
    kit::test::await(NavigationService::openWalletTransaction("unknown-ref"));
    QCOMPARE(f.pages(), 2);
    QVERIFY(f.top<WalletHistoryScreen>());

    // The document id and the reference differ on purpose: the entry is given "REF-1", so it has
    // to find t1 by its reference field.
    f.put("walletTransactions/t1", {{"uid", f.uid()}, {"reference", "REF-1"}, {"direction", "debit"},
                                    {"type", "wallet_transfer"}, {"amountKobo", qint64(150000)},
                                    {"recipientName", "Bob Ade"}});
    kit::test::await(NavigationService::openWalletTransaction("REF-1"));
    auto *receipt = f.top<WalletPaymentReceiptScreen>();
    QVERIFY(receipt);
    QCOMPARE(receipt->receipt()["reference"].asString(), QString("REF-1"));
    QCOMPARE(receipt->receipt()["amountKobo"].asInt(), 150000);
  }

  void billReceipt_data() {
    QTest::addColumn<kit::Map>("bill");
    QTest::addColumn<kit::Map>("receipt");
    // completedAt wins over the earlier createdAt. Biller and customer are trimmed and joined into
    // "IKEDC · 4501", and the amount 250000.0 becomes the integer 250000.
    QTest::newRow("completed bill")
        << kit::Map{{"completedAt", "2026-01-12T10:00:00.000Z"}, {"createdAt", "2026-01-11T10:00:00.000Z"},
                    {"billerName", " IKEDC "}, {"customerId", " 4501 "}, {"category", "Electricity"},
                    {"amountKobo", 250000.0}, {"reference", "R1"}, {"rechargeToken", "1234-5678"}, {"status", "completed"}}
        << kit::Map{{"amountKobo", qint64(250000)}, {"paidAt", "2026-01-12T10:00:00.000Z"},
                    {"recipientName", "IKEDC · 4501"}, {"paymentType", "Electricity payment"},
                    {"reference", "R1"}, {"rechargeToken", "1234-5678"}, {"status", "completed"}};
    // "soon" is not a time, so createdAt is used. With neither biller nor customer the recipient
    // is plain "Bill"; a missing amount becomes 0 and missing texts become empty.
    QTest::newRow("only created, no category")
        << kit::Map{{"completedAt", "soon"}, {"createdAt", "2026-01-11T10:00:00.000Z"}, {"billerName", ""}}
        << kit::Map{{"amountKobo", qint64(0)}, {"paidAt", "2026-01-11T10:00:00.000Z"}, {"recipientName", "Bill"},
                    {"paymentType", "Bill payment"}, {"reference", ""}, {"rechargeToken", ""}, {"status", ""}};
    // Without any usable time paidAt is the fake clock's current time, written in UTC. A customer
    // without a biller still shows, after "Bill".
    QTest::newRow("no time at all")
        << kit::Map{{"customerId", "0801"}}
        << kit::Map{{"amountKobo", qint64(0)}, {"paidAt", "2026-01-15T09:00:00.000Z"}, {"recipientName", "Bill · 0801"},
                    {"paymentType", "Bill payment"}, {"reference", ""}, {"rechargeToken", ""}, {"status", ""}};
  }
  void billReceipt() {
    QFETCH(kit::Map, bill);
    QFETCH(kit::Map, receipt);
    kit::FakeClock clock;  // 2026-01-15T09:00:00Z, 10:00 in Lagos
    const kit::Map built = NavigationService::billReceipt(bill);
    // The loop below visits only the expected keys, so an extra key in the built receipt would
    // pass unnoticed without this comparison.
    QCOMPARE(built.keys(), receipt.keys());
    for (const QString &key : receipt.keys()) QCOMPARE(built[key].debugString(), receipt[key].debugString());
  }

  void billReceiptOpensTheReceiptOrTheHistory() {
    NavigationFixture f;
    f.put("billPayments/bp1", {{"uid", f.uid()}, {"billerName", "DSTV"}, {"category", "Cable"}, {"amountKobo", qint64(990000)}});
    kit::test::await(NavigationService::openBillReceipt("bp1"));
    auto *receipt = f.top<WalletPaymentReceiptScreen>();
    QVERIFY(receipt);
    QCOMPARE(receipt->receipt()["paymentType"].asString(), QString("Cable payment"));
    // A record that does not say it settled is no proof of payment.
    QCOMPARE(receipt->state(), ReceiptState::processing);
    // A missing bill and an empty id each push the history, which with the receipt makes three
    // pages.
    kit::test::await(NavigationService::openBillReceipt("missing"));
    QVERIFY(f.top<WalletHistoryScreen>());
    kit::test::await(NavigationService::openBillReceipt(""));
    QCOMPARE(f.pages(), 3);
  }

  void failuresAreRecordedUnderTheEntry() {
    NavigationFixture f;
    // Signed in, but the document store is gone.
    AppCloud::use({nullptr, &f.bed->auth(), &f.bed->storage(), &f.bed->api()});
    // Both awaits return normally: the failure ends inside the entry, which records it under its
    // own name and opens no page.
    kit::test::await(NavigationService::openChatById("c1"));
    kit::test::await(NavigationService::openFeedPost("p1"));
    QCOMPARE(f.recorded, (QStringList{"NavigationService.openChatById", "NavigationService.openFeedPost"}));
    QCOMPARE(f.pages(), 0);
  }
};

TALVIK_TEST(NavigationServiceTest)
#include "tst_navigation_service.moc"
