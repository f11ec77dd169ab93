/*
 * Opens the call history page inside a navigation fixture and checks its rows, its redial button
 * and what opening an entry does. Call documents are put into the store in the shape that call()
 * builds, and the page turns them into tiles. A tile loads the other person's profile by itself,
 * so tests wait for otherLoaded() before they read a name or redial. Results are then read from
 * the fixture: the page on top, the number of pages or the call prompts.
 */
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include "app/shell/navigation/navigation_fixture.h"
#include "app/calls/call_history_screen.h"
#include "app/calls/call_screen.h"
#include "app/chat/conversation/chat_screen.h"
#include "app/common/app_loading_states.h"
#include "app/common/page_header.h"
#include "kit/clock.h"
#include "support/test_main.h"

class CallHistoryScreenTest : public QObject {
  Q_OBJECT

  std::unique_ptr<NavigationFixture> f;

  // The other person is Bob in every call built here, and outgoing decides which of the two is the
  // caller. A group call has no receiver, so that field is empty and groupName takes over as its
  // title.
  kit::Map call(const QString &status, const QString &createdAt, bool outgoing = true, bool group = false) {
    const QString me = f->uid();
    return {{"status", status},
            {"participants", kit::List{me, "bob"}},
            {"callerId", outgoing ? me : QString("bob")},
            {"receiverId", group ? QString() : outgoing ? QString("bob") : me},
            {"chatId", "chat1"},
            {"isVideo", false},
            {"isGroup", group},
            {"groupName", group ? "Family" : ""},
            {"createdAt", createdAt}};
  }
  // Needs at least one call in the store, since it waits for the first tile. It returns null if
  // the page did not open.
  CallHistoryScreen *open() {
    kit::detach(NavigationService::openCallHistory(), "test");
    talvik::test::runQueuedWork();
    auto *screen = f->top<CallHistoryScreen>();
    // QVERIFY leaves its function with a bare return, which a function returning a pointer cannot
    // have, so a lambda takes it. After a failure, open() therefore still goes on and returns the
    // screen.
    if (screen) [&] { QVERIFY(talvik::test::waitUntil([&] { return !screen->tiles().isEmpty(); })); }();
    return screen;
  }

 private slots:
  void init() {
    f = std::make_unique<NavigationFixture>();
    // The spaces around the name are deliberate: tiles must show "Bob Ade" without them.
    f->put("users/bob", {{"displayName", " Bob Ade "}});
  }
  void cleanup() { f.reset(); }

  // The screen is built directly, without the navigator. Signed out, it has no page header, just
  // the empty state.
  void signedOut() {
    f->bed->signOut();
    CallHistoryScreen screen;
    QVERIFY(!screen.findChild<PageHeader *>());
    auto *empty = screen.findChild<AppEmptyState *>();
    QVERIFY(empty);
    QCOMPARE(empty->title(), QString("Sign in to see calls"));
    QCOMPARE(empty->message(), QString("Your call activity is available when you are signed in."));
  }

  void rowsNewestFirst() {
    f->put("calls/a", call("ended", "2026-01-15T10:00:00.000"));
    f->put("calls/b", call("missed", "2026-01-16T09:30:00.000"));
    f->put("calls/c", call("answered", "2026-01-14T08:05:00.000", false, true));
    f->put("calls/d", call("weird", "2026-01-13T07:00:00.000", false));
    // The calls were put in as a, b, c, d, but their dates place them as b (16 January), a (15), c
    // (14) and d (13), which is the order of the tiles below.
    auto *screen = open();
    QVERIFY(screen);
    QCOMPARE(screen->title(), QString("Calls"));
    const auto tiles = screen->tiles();
    QCOMPARE(tiles.size(), 4);
    // The first two tiles need Bob's profile for their checks. The group tile takes its name from
    // the call document instead.
    QVERIFY(talvik::test::waitUntil([&] { return tiles[0]->otherLoaded() && tiles[1]->otherLoaded(); }));
    QCOMPARE(tiles[0]->title(), QString("Bob Ade"));
    QCOMPARE(tiles[0]->subtitle(), QString("Outgoing · Missed · Jan 16, 09:30"));
    QCOMPARE(tiles[0]->colour(), QColor(0xDC, 0x26, 0x26));
    QCOMPARE(tiles[1]->subtitle(), QString("Outgoing · Completed · Jan 15, 10:00"));
    QCOMPARE(tiles[1]->colour(), QColor(0x1F, 0x9D, 0x55));
    QCOMPARE(tiles[1]->redialButton()->toolTip(), QString("Start voice call"));
    QCOMPARE(tiles[2]->title(), QString("Family"));
    QCOMPARE(tiles[2]->subtitle(), QString("Group call · Active · Jan 14, 08:05"));
    QVERIFY(!tiles[2]->redialButton());
    QVERIFY(tiles[2]->findChild<QLabel *>("callChatIcon"));
    // A status the page does not know is shown as it is stored.
    QCOMPARE(tiles[3]->subtitle(), QString("Incoming · weird · Jan 13, 07:00"));

    // Opening a group entry leads to the group's chat, which carries the call's group name.
    tiles[2]->openEntry();
    talvik::test::runQueuedWork();
    auto *chat = f->top<ChatScreen>();
    QVERIFY(chat);
    QVERIFY(chat->isGroup());
    QCOMPARE(chat->otherUser().displayName, QString("Family"));
  }

  void statusLabels() {
    QCOMPARE(CallHistoryTile::statusLabel("started"), QString("Active"));
    QCOMPARE(CallHistoryTile::statusLabel("declined"), QString("Declined"));
    QCOMPARE(CallHistoryTile::statusLabel(""), QString("Call"));
    // An unreadable time gives the start of 1970 in local time, not an invalid date.
    QCOMPARE(CallHistoryTile::createdAt({{"createdAt", "not a time"}}), QDateTime(QDate(1970, 1, 1), QTime(0, 0)));
  }

  void redialOpensTheCallPageUntilItCloses() {
    f->put("calls/a", call("ended", "2026-01-15T10:00:00.000"));
    auto *screen = open();
    CallHistoryTile *tile = screen->tiles().front();
    QVERIFY(talvik::test::waitUntil([&] { return tile->otherLoaded(); }));
    tile->redialButton()->click();
    talvik::test::runQueuedWork();
    auto *page = f->top<CallScreen>();
    QVERIFY(page);
    QVERIFY(page->isOutgoing());
    QCOMPARE(page->title(), QString("Bob Ade"));
    // The redial lasts as long as the call page it opened. Until that page closes the button stays
    // disabled, so a second click cannot place another call.
    QVERIFY(tile->isRedialing());
    QVERIFY(!tile->redialButton()->isEnabled());
    f->navigator->pop();
    QVERIFY(talvik::test::waitUntil([&] { return !tile->isRedialing(); }));
  }

  void redialFailures() {
    kit::Map noChat = call("ended", "2026-01-15T10:00:00.000");
    noChat.remove("chatId");
    f->put("calls/a", noChat);
    auto *screen = open();
    CallHistoryTile *tile = screen->tiles().front();
    QVERIFY(talvik::test::waitUntil([&] { return tile->otherLoaded(); }));
    // Without a chatId no call can be placed: the redial ends, and the collection still holds just
    // calls/a.
    kit::test::await(tile->redialCall());
    QVERIFY(!tile->isRedialing());
    QCOMPARE(kit::test::await(f->bed->admin().collection("calls").get()).size(), 1);

    // Bob is ringing Ada right now: his call opens instead.
    kit::Map ringing = call("started", kit::isoLocal(kit::Clock::now()), false);
    // An expiry 50 seconds ahead keeps the ringing call current; createdAt alone would not say how
    // long it may ring.
    ringing.insert("expiresAt", kit::isoLocal(kit::Clock::now().addSecs(50)));
    f->put("calls/ring", ringing);
    f->put("calls/a", call("ended", "2026-01-15T10:00:00.000"));
    talvik::test::runQueuedWork();
    // The call ringing now is newer and sorts first, so the last tile is calls/a, which has its
    // chatId back.
    CallHistoryTile *again = screen->tiles().back();
    QVERIFY(talvik::test::waitUntil([&] { return again->otherLoaded(); }));
    kit::test::await(again->redialCall());
    QVERIFY(talvik::test::waitUntil([&] { return f->callPrompts().size() == 1; }));
  }

  void goneContactOpensNothing() {
    kit::Map c = call("ended", "2026-01-15T10:00:00.000");
    // No profile exists for this uid. Loading still finishes, and the title falls back to the
    // direction of the call.
    c.insert("receiverId", "nobody");
    f->put("calls/a", c);
    auto *screen = open();
    CallHistoryTile *tile = screen->tiles().front();
    QVERIFY(talvik::test::waitUntil([&] { return tile->otherLoaded(); }));
    QCOMPARE(tile->title(), QString("Outgoing call"));
    tile->openEntry();
    talvik::test::runQueuedWork();
    QCOMPARE(f->pages(), 1);
  }
};

TALVIK_TEST(CallHistoryScreenTest)
#include "tst_call_history_screen.moc"
