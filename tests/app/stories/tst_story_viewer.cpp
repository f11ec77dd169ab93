// The status viewer: person after person, timed advance on the kit clock, hold and sheets pause,
// the background, calls and covering pages suspend, and the bottom bar's reactions, replies and reposts.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/common/media/media_focus_service.h"
#include "app/common/media/reaction_picker.h"
#include "app/shell/screen_context_service.h"
#include "app/stories/stories_screen.h"
#include "app/stories/story_page_chips.h"
#include "app/stories/story_video.h"
#include "app/stories/story_viewer.h"
#include "kit/clock.h"
#include "kit/ui/page_view.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace talvik::test;

namespace {

// Runs the status viewer on a fake clock, so a test can stand one millisecond before a change and
// then step onto it. The fixture signs Ada in, lets her follow Bola and Chidi, and writes statuses
// straight to the store as admin. A test adds its statuses, opens the viewer, waits until the
// expected pages are there and only then reads the current status or moves the time. The viewer is
// held by a guarded pointer, which turns null when it closes itself; several tests wait for just
// that.
struct Viewer {
  // Ada signs in last, so the viewer runs as her, and follow() needs her id, so it comes after
  // that. The observer is added before the first push so that it is told of that page too.
  Viewer() : f({.fakeClock = true}) {
    bola = f.bed.ensureAccount(u"bola"_s);
    chidi = f.bed.ensureAccount(u"chidi"_s);
    ada = f.bed.signInAs(u"ada"_s);
    follow(bola);
    follow(chidi);
    f.nav->addObserver(&talvikRouteObserver());
    // The viewer opens over a page of the app, as it does from the inbox.
    pushPage(*f.nav, [] { return new QWidget; });
  }
  // The viewer goes first, while the navigator and the observer are still in place; the pointer is
  // null if it already closed. The reset keeps a call begun in one test from reaching the next, as
  // that state is not held by this object.
  ~Viewer() {
    if (screen) delete screen.data();
    f.nav->removeObserver(&talvikRouteObserver());
    MediaFocusService::reset();
  }
  // Writes both ends of the link: the person under Ada's following, and Ada under that person's
  // followers.
  void follow(const QString &uid) {
    kit::test::await(f.bed.admin().doc(u"users/%1/following/%2"_s.arg(ada, uid)).set(
        kit::Map{{u"uid"_s, uid}, {u"createdAt"_s, kit::isoLocal(kit::Clock::now())}}));
    kit::test::await(f.bed.admin().doc(u"users/%1/followers/%2"_s.arg(uid, ada)).set(
        kit::Map{{u"uid"_s, ada}, {u"createdAt"_s, kit::isoLocal(kit::Clock::now())}}));
  }
  // A status of `owner` posted `minutesAgo` minutes ago.
  void add(const QString &id, const QString &owner, const QString &name, int minutesAgo, const QString &text,
           const kit::Map &extra = {}) {
    // Times count back from the fake clock, not the real one. A status posted 30 minutes ago
    // expires 86400 seconds after posting, so it has 23.5 hours left.
    const QDateTime at = kit::Clock::now().addSecs(-60 * minutesAgo);
    kit::Map doc{{u"ownerId"_s, owner},
                 {u"ownerName"_s, name},
                 {u"ownerPhotoUrl"_s, u""_s},
                 {u"text"_s, text},
                 {u"mediaUrl"_s, u""_s},
                 {u"mediaPath"_s, u""_s},
                 {u"mediaContentType"_s, u""_s},
                 {u"backgroundColor"_s, u"#00405c"_s},
                 {u"backgroundColor2"_s, u"#007aae"_s},
                 {u"textAlign"_s, u"center"_s},
                 {u"fontStyle"_s, u"classic"_s},
                 {u"createdAt"_s, kit::isoLocal(at)},
                 {u"expiresAt"_s, kit::isoLocal(at.addSecs(86400))},
                 {u"viewCount"_s, 0},
                 {u"allowRepost"_s, true},
                 {u"repostCount"_s, 0},
                 {u"active"_s, true}};
    // Goes in after the defaults, so a test's own value wins, as with allowRepost set to false for
    // Chidi's status.
    for (const auto &e : extra) doc.insert(e.key, e.value);
    kit::test::await(f.bed.admin().doc(u"userStories/"_s + id).set(doc));
  }
  StoriesScreen *open(std::optional<QString> author, std::optional<QString> storyId = std::nullopt) {
    screen = f.open<StoriesScreen>([&] { return new StoriesScreen({}, 0, author, storyId); });
    return screen;
  }
  // The viewer on its first status, started.
  void waitViewing(int count) {
    // The count covers the pages of every person in the viewer, not just those of the first.
    // Queued work runs afterwards so that the first status has started before the clock is moved.
    QVERIFY(waitUntil([&] { return screen && screen->state() == StoriesScreen::State::viewing && screen->pages().size() == count; }));
    runQueuedWork();
  }
  // Gives an empty id when no status is current, but needs an open viewer: screen itself is not
  // checked.
  QString currentId() const { return screen->currentStory() ? screen->currentStory()->id : QString(); }
  void advance(int ms) {
    // Moving the clock can queue further work, so that is run before the caller looks at the
    // result.
    f.bed.clock()->advance(ms);
    runQueuedWork();
  }
  template <class T>
  T *inBar(const QString &name) {
    // Looks the widget up afresh by object name and gives null when the bar has none, which tests
    // use to show that a control is absent.
    return screen->bottomBar()->findChild<T *>(name);
  }

  // Declared first, so it is built before the other members and destroyed after them.
  AppScreenFixture f;
  QString ada, bola, chidi;
  QPointer<StoriesScreen> screen;
};

QString chars(int n) { return QString(n, u'x'); }

}  // namespace

class StoryViewerTest : public QObject {
  Q_OBJECT
 private slots:
  void timesEachStatusAndClosesAfterTheLast() {
    Viewer v;
    v.add(u"b1"_s, v.bola, u"Bola"_s, 30, chars(80));
    // One character decides the time: 80 characters get 5 seconds, 81 get 7. Hence the steps of
    // 4999 + 1 and 6999 + 1 below.
    v.add(u"b2"_s, v.bola, u"Bola"_s, 20, chars(81));
    v.open(v.bola);
    v.waitViewing(2);
    QCOMPARE(v.currentId(), u"b1"_s);
    QCOMPARE(v.screen->progressBar()->count(), 2);
    v.advance(4999);
    QCOMPARE(v.currentId(), u"b1"_s);
    QVERIFY(v.screen->progress() > 0.99);
    v.advance(1);
    QCOMPARE(v.currentId(), u"b2"_s);
    QCOMPARE(v.screen->progressBar()->activeIndex(), 1);
    v.advance(6999);
    QVERIFY(v.screen);
    v.advance(1);  // the last status's time closes the viewer
    QVERIFY(waitUntil([&] { return !v.screen; }));
  }

  void holdStopsTheTimeWhereItIs() {
    Viewer v;
    v.add(u"b1"_s, v.bola, u"Bola"_s, 30, u"Hello"_s);
    v.add(u"b2"_s, v.bola, u"Bola"_s, 20, u"Again"_s);
    v.open(v.bola);
    v.waitViewing(2);
    v.advance(2000);
    QWidget *page = v.screen->pageAt(0);
    // The press counts as a hold only after holdMs, and the time runs on until then: 2000 ms plus
    // 500 ms is half of the 5 seconds.
    QTest::mousePress(page, Qt::LeftButton, {}, page->rect().center());
    v.advance(StoriesScreen::holdMs);  // held from 2.5 s on
    QVERIFY(v.screen->paused());
    v.advance(60000);
    QCOMPARE(v.currentId(), u"b1"_s);
    QCOMPARE(v.screen->progress(), 0.5);
    // Letting go after a hold must only resume; it must not act as a tap that changes the status.
    // The remaining 2500 ms then run out as 2499 + 1.
    QTest::mouseRelease(page, Qt::LeftButton, {}, page->rect().center());
    QVERIFY(!v.screen->paused());
    v.advance(2499);
    QCOMPARE(v.currentId(), u"b1"_s);
    v.advance(1);
    QCOMPARE(v.currentId(), u"b2"_s);
  }

  void callsCoveringPagesAndThePickerStopTheTime() {
    Viewer v;
    v.add(u"b1"_s, v.bola, u"Bola"_s, 30, u"Hello"_s);
    v.add(u"b2"_s, v.bola, u"Bola"_s, 20, u"Again"_s);
    v.open(v.bola);
    v.waitViewing(2);
    v.advance(1000);
    MediaFocusService::beginCall(u"call-1"_s);
    QVERIFY(v.screen->suspended());
    v.advance(30000);
    // One second of five had passed before the call, so progress stays at 0.2 through the 30
    // seconds of it. The next free second makes it 0.4.
    QCOMPARE(v.screen->progress(), 0.2);
    MediaFocusService::endCall(u"call-1"_s);
    QVERIFY(!v.screen->suspended());
    v.advance(1000);
    QCOMPARE(v.screen->progress(), 0.4);
    // A page pushed over the viewer suspends it until it is closed again.
    auto covering = pushPage(*v.f.nav, [] { return new QWidget; });
    runQueuedWork();
    QVERIFY(v.screen->suspended());
    v.advance(10000);
    QCOMPARE(v.currentId(), u"b1"_s);
    v.f.nav->pop();
    runQueuedWork();
    QVERIFY(!v.screen->suspended());
    // The reaction picker pauses; choosing from it resumes.
    v.screen->togglePicker();
    QVERIFY(v.screen->paused() && v.screen->reactionPicker());
    v.advance(10000);
    QCOMPARE(v.screen->progress(), 0.4);
    v.screen->reactionPicker()->cells(false).at(1)->click();
    QVERIFY(!v.screen->pickerOpen());
    QVERIFY(!v.screen->paused());
    // 2000 of the 5000 ms were used before the page and the picker stopped the time, so exactly
    // 3000 are left.
    v.advance(3000);
    QCOMPARE(v.currentId(), u"b2"_s);
  }

  void opensAtTheStatusOrPersonAsked() {
    Viewer v;
    v.add(u"b1"_s, v.bola, u"Bola"_s, 30, u"one"_s);
    v.add(u"b2"_s, v.bola, u"Bola"_s, 20, u"two"_s);
    v.add(u"c1"_s, v.chidi, u"Chidi"_s, 5, u"three"_s);
    // A notification for Bola's second status: Bola comes first, on that status.
    v.open(v.bola, u"b2"_s);
    v.waitViewing(3);
    QCOMPARE(v.currentId(), u"b2"_s);
    // Opening at b2 does not drop b1: it stays as the page before. The bar counts Bola's two
    // statuses only, though the viewer holds three pages.
    QCOMPARE(v.screen->pages().at(0).id, u"b1"_s);
    QCOMPARE(v.screen->progressBar()->count(), 2);
    QCOMPARE(v.screen->progressBar()->activeIndex(), 1);
    v.f.nav->pop();
    // Someone with no visible statuses: the first page of the whole list (the newest person first).
    v.open(u"nobody"_s);
    v.waitViewing(3);
    QCOMPARE(v.screen->index(), 0);
    // Chidi posted 5 minutes ago and Bola's latest is 20 minutes old, so Chidi leads the list.
    QCOMPARE(v.currentId(), u"c1"_s);
  }

  void aNewViewKeepsTheStatusAndItsTime() {
    Viewer v;
    v.add(u"a1"_s, v.ada, u"Ada"_s, 30, u"mine"_s);
    v.add(u"a2"_s, v.ada, u"Ada"_s, 20, u"mine too"_s);
    v.open(v.ada);
    v.waitViewing(2);
    v.screen->pager()->jumpToPage(1);
    runQueuedWork();
    QCOMPARE(v.currentId(), u"a2"_s);
    v.advance(2000);
    // Bola watches it: the cloud counts the view from his record.
    kit::test::await(v.f.bed.admin().doc(u"userStories/a2/views/"_s + v.bola).set(
        kit::Map{{u"viewerId"_s, v.bola}, {u"viewedAt"_s, kit::isoLocal(kit::Clock::now())}}));
    // The count arrives in real time while the fake clock stands still, so progress must still be
    // 2000 / 5000 = 0.4 afterwards. The widget is looked up on each try, as it may not be there
    // yet.
    QVERIFY(waitUntil([&] { return v.inBar<StoryViewCount>(u"storyViewCount"_s) &&
                                   v.inBar<StoryViewCount>(u"storyViewCount"_s)->shownText() == u"1 view"_s; }));
    QCOMPARE(v.currentId(), u"a2"_s);
    QCOMPARE(v.screen->progress(), 0.4);
    // The owner's own status: the audience chip is tappable, there is no reply and no repost.
    QVERIFY(v.inBar<StoryViewCount>(u"storyViewCount"_s)->tappable());
    QVERIFY(!v.inBar<StoryReplyButton>(u"storyReply"_s));
    QVERIFY(!v.screen->pageAt(1)->repostButton());
    QVERIFY(v.screen->pageAt(1)->menuButton());
  }

  void theReactionLoadsAndAFailedOneIsPutBack() {
    Viewer v;
    v.add(u"b1"_s, v.bola, u"Bola"_s, 30, u"one"_s);
    kit::test::await(v.f.bed.admin().doc(u"userStories/b1/reactions/"_s + v.ada).set(
        kit::Map{{u"type"_s, u"love"_s}, {u"updatedAt"_s, kit::isoLocal(kit::Clock::now())}}));
    v.open(v.bola);
    v.waitViewing(1);
    QVERIFY(waitUntil([&] { return v.screen->myReaction() == std::optional<QString>(u"love"_s); }));
    QCOMPARE(v.inBar<StoryReactionButton>(u"storyReact"_s)->accessibleName(), u"Reacted Love. Tap to change."_s);
    // The status goes away underneath: the new reaction cannot be stored and the button goes back.
    kit::test::await(v.f.bed.admin().doc(u"userStories/b1"_s).remove());
    // Taken as a copy, so the call below has its record whatever the viewer does with the page
    // once the status is gone.
    const StoryRecord story = *v.screen->currentStory();
    kit::test::await(v.screen->react(story, u"like"_s));
    // Back to the earlier "love", neither the refused "like" nor no reaction at all.
    QCOMPARE(v.screen->myReaction(), std::optional<QString>(u"love"_s));
  }

  void aReplyIsAnnouncedOnceStored() {
    Viewer v;
    v.add(u"b1"_s, v.bola, u" Bola "_s, 30, u"My day"_s);
    v.open(v.bola);
    v.waitViewing(1);
    auto *reply = v.inBar<StoryReplyButton>(u"storyReply"_s);
    QVERIFY(reply);
    reply->click();
    // The reply sheet is told apart from the viewer by its page not being opaque. The status has
    // to be paused while the sheet is up.
    QVERIFY(waitUntil([&] { return v.screen->paused() && v.f.nav->current() && !v.f.nav->current()->opaque(); }));
    auto *field = v.f.nav->current()->widget()->findChild<QPlainTextEdit *>();
    QVERIFY(field);
    QTest::keyClicks(field, u"  Lovely  "_s);
    // The page is closed with its result directly, so this value, not the typed text, is what gets
    // sent and looked for below.
    v.f.nav->current()->close(kit::Value(u"Lovely"_s));
    QVERIFY(waitUntil([&] { return v.f.snackText().contains(u"Reply sent to Bola."_s); }));
    QVERIFY(!v.screen->paused());
    const auto chats = kit::test::await(v.f.bed.admin().collection(u"chats"_s).get());
    // There was no chat before; the first reply creates it.
    QCOMPARE(chats.size(), 1);
    const auto messages = kit::test::await(v.f.bed.admin().collection(u"chats/%1/messages"_s.arg(chats.docs().at(0).id())).get());
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.docs().at(0).get(u"text"_s).asString(), u"Lovely"_s);
    // The reply points at the status by its id with "story:" in front, in the field that names the
    // message replied to.
    QCOMPARE(messages.docs().at(0).get(u"replyToMessageId"_s).asString(), u"story:b1"_s);
  }

  void aReplyThatCannotBeSentSaysSo() {
    Viewer v;
    v.add(u"b1"_s, v.bola, u"Bola"_s, 30, u"My day"_s);
    // Bola has blocked Ada: no private chat can be opened.
    kit::test::await(v.f.bed.admin().doc(u"users/"_s + v.bola).set(kit::Map{{u"blockedUserIds"_s, kit::List{v.ada}}}, cloud::SetOptions::mergeAll()));
    v.open(v.bola);
    v.waitViewing(1);
    const StoryRecord story = *v.screen->currentStory();
    // Started without waiting, because the reply ends only after its sheet is closed, and this
    // test closes it further down.
    kit::detach(v.screen->replyToStory(story), u"test"_s);
    QVERIFY(waitUntil([&] { return v.f.nav->current() && !v.f.nav->current()->opaque(); }));
    v.f.nav->current()->close(kit::Value(u"Hi"_s));
    QVERIFY(waitUntil([&] { return v.f.snackText().contains(u"That reply to Bola did not send."_s); }));
    QVERIFY(!v.f.snackText().contains(u"Reply sent"_s));
  }

  void repostCreditsTheOwner() {
    Viewer v;
    v.add(u"b1"_s, v.bola, u"Bola"_s, 30, u"Share me"_s);
    v.add(u"c1"_s, v.chidi, u"Chidi"_s, 10, u"Keep me"_s, kit::Map{{u"allowRepost"_s, false}});
    v.open(v.bola);
    v.waitViewing(2);
    QToolButton *repost = v.screen->pageAt(0)->repostButton();
    QVERIFY(repost);
    QVERIFY(!v.screen->pageAt(0)->menuButton());  // not Ada's to delete
    repost->click();
    QVERIFY(waitUntil([&] { return v.f.snackText().contains(u"Reposted, credited to Bola."_s); }));
    // Ada has posted nothing herself, so the one status found under her id is the repost.
    const auto mine = kit::test::await(
        v.f.bed.admin().collection(u"userStories"_s).whereEqualTo(u"ownerId"_s, v.ada).get());
    QCOMPARE(mine.size(), 1);
    QCOMPARE(mine.docs().at(0).get(u"repostOfStoryId"_s).asString(), u"b1"_s);
    // Bola was asked for and comes first, which puts Chidi's status on the second page even though
    // it is newer.
    QVERIFY(!v.screen->pageAt(1)->repostButton());  // Chidi does not allow it
  }

  void deletingOnesOwnStatusClosesTheViewer() {
    Viewer v;
    v.add(u"a1"_s, v.ada, u"Ada"_s, 30, u"mine"_s);
    v.open(v.ada);
    v.waitViewing(1);
    v.screen->pageAt(0)->chooseDelete();
    QVERIFY(waitUntil([&] { return !v.screen; }));
    // The viewer may close before the change is stored, so the document is read again until active
    // is no longer true.
    TRY_VERIFY(!kit::test::await(v.f.bed.admin().doc(u"userStories/a1"_s).get()).get(u"active"_s).asBool());
  }

  void nothingToShowOffersToPost() {
    Viewer v;
    v.open(std::nullopt);
    // With no author asked for and no statuses stored, the viewer must settle on its empty state.
    QVERIFY(waitUntil([&] { return v.screen->state() == StoriesScreen::State::empty; }));
    auto *post = buttonWithText(v.screen, u"Post status"_s);
    QVERIFY(post);
    QVERIFY(post->isVisible());
    post->click();
    QVERIFY(waitUntil([&] { return v.f.nav->current() && v.f.nav->current()->widget() &&
                                   v.f.nav->current()->widget()->objectName() == u"StoryComposerScreen"_s; }));
  }

  void aVideoThatCannotLoadMovesOn() {
    Viewer v;
    v.add(u"b1"_s, v.bola, u"Bola"_s, 30, {},
          kit::Map{{u"mediaContentType"_s, u"video/mp4"_s}, {u"mediaUrl"_s, u"https://media.test/missing.mp4"_s}});
    v.add(u"b2"_s, v.bola, u"Bola"_s, 20, u"after"_s);
    v.open(v.bola);
    v.waitViewing(2);
    // The failure comes in real time, with the fake clock not yet moved. The broken video still
    // keeps its place for 5 seconds, 4999 + 1, before the next status.
    QVERIFY(waitUntil([&] { return v.screen->pageAt(0)->video() && v.screen->pageAt(0)->video()->failed(); }));
    v.advance(4999);
    QCOMPARE(v.currentId(), u"b1"_s);
    v.advance(1);
    QCOMPARE(v.currentId(), u"b2"_s);
  }
};

TALVIK_TEST(StoryViewerTest)
#include "tst_story_viewer.moc"
