// The Flow screen over the test cloud and fake players: the merged pager, the players kept around the
// current page, views, the automatic advance, mute, and the pauses for pages above, calls, the tab and
// the application's state.
#include <QGuiApplication>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include "app/calls/audio_routing_service.h"
#include "app/common/media/media_focus_service.h"
#include "app/common/media/video_playback_focus.h"
#include "app/flows/explore_screen.h"
#include "app/flows/flow_handoff.h"
#include "app/flows/flow_reaction_views.h"
#include "app/flows/pager/explore_video_page.h"
#include "app/shell/connectivity_service.h"
#include "app/shell/home/home_tabs.h"
#include "app/shell/screen_context_service.h"
#include "kit/media_fakes.h"
#include "kit/ui/page_view.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace talvik::test;
using kit::fakes::FakeVideoPlayer;

namespace {

// Playback moves on to `ms`, as a playing video does.
void moveTo(FakeVideoPlayer *p, qint64 ms) {
  p->advanceTo(ms);
}

struct Flow {
  Flow() : f(CloudTestbedOptions{.fakeClock = true}) {
    ada = f.bed.ensureAccount(u"ada"_s);
    bola = f.bed.ensureAccount(u"bola"_s);
    f.bed.signInAs(u"ada"_s);
    f.nav->addObserver(&talvikRouteObserver());
  }
  ~Flow() {
    if (f.page) delete f.page.data();
    f.nav->removeObserver(&talvikRouteObserver());
    FlowHandoff::clear();
    MediaFocusService::reset();
    VideoPlaybackFocus::reset();
  }
  static QString at(int minute) { return u"2026-03-01T10:%1:00.000"_s.arg(minute, 2, 10, QLatin1Char('0')); }
  static QUrl url(const QString &id) { return QUrl(u"https://media.test/"_s + id + u".mp4"_s); }
  // Videos v0..v{n-1} by bola, v{n-1} newest, each playable for 9 s.
  void videos(int n) {
    for (int m = 0; m < n; ++m) video(u"v%1"_s.arg(m), m);
  }
  void video(const QString &id, int minute, const kit::Map &extra = {}) {
    kit::Map doc{{u"ownerId"_s, bola}, {u"ownerName"_s, u"Bola"_s}, {u"mediaUrl"_s, url(id).toString()},
                 {u"createdAt"_s, at(minute)}, {u"active"_s, true}, {u"viewCount"_s, 0}};
    for (const auto &e : extra) doc.insert(e.key, e.value);
    kit::test::await(f.bed.admin().doc(u"exploreVideos/"_s + id).set(doc));
    f.bed.videoPlayback().sources.insert(url(id), 9000);
  }
  void post(const QString &id, const QString &createdAtUtc) {
    kit::test::await(f.bed.admin().doc(u"feedPosts/"_s + id).set(
        {{u"authorId"_s, bola}, {u"authorName"_s, u"Bola"_s}, {u"text"_s, u"pics"_s},
         {u"imageUrls"_s, kit::List{u"https://media.test/"_s + id + u".jpg"_s}}, {u"flowKind"_s, u"images"_s},
         {u"createdAt"_s, createdAtUtc}, {u"active"_s, true}}));
  }
  ExploreScreen *open(ExploreScreenOptions o = {}) {
    screen = f.open<ExploreScreen>([o] { return new ExploreScreen(o); });
    settle();
    return screen;
  }
  void settle() {
    QVERIFY(waitUntil([this] { return !screen->isLoading(); }));
    runQueuedWork();
  }
  FakeVideoPlayer *player(const QString &id) const { return static_cast<FakeVideoPlayer *>(screen->playerOf(id)); }
  kit::PageView *pager() const { return screen->findChild<kit::PageView *>(u"flowPager"_s); }
  void turnTo(int index) {
    pager()->jumpToPage(index);
    runQueuedWork();
  }
  qint64 views(const QString &id) {
    runQueuedWork();
    return kit::test::await(f.bed.admin().doc(u"exploreVideos/"_s + id).get()).get(u"viewCount"_s).asInt();
  }
  void advance(int ms) {
    f.bed.clock()->advance(ms);
    runQueuedWork();
  }

  AppScreenFixture f;
  QString ada, bola;
  ExploreScreen *screen = nullptr;
};

}  // namespace

class ExploreScreenTest : public QObject {
  Q_OBJECT
 private slots:
  // The newest first, merged with the posts by instant; the current video plays.
  void opensOnTheNewest() {
    Flow t;
    t.videos(3);
    t.post(u"p1"_s, u"2026-03-01T09:01:30.000Z"_s);  // local 10:01:30, between v1 and v2
    t.open();
    QCOMPARE(t.screen->itemCount(), 4);
    QCOMPARE((QStringList{t.screen->itemId(0), t.screen->itemId(1), t.screen->itemId(2), t.screen->itemId(3)}),
             (QStringList{u"v2"_s, u"p1"_s, u"v1"_s, u"v0"_s}));
    QVERIFY(t.player(u"v2"_s)->playing());
    QCOMPARE(t.player(u"v2"_s)->volume(), 1.0);
    QVERIFY(!t.player(u"v1"_s)->playing());
    // The page fills the screen and the buttons sit on it, whenever the view got its size.
    QCOMPARE(t.screen->pageWidget(0)->size(), t.screen->size());
    QVERIFY(t.screen->rect().contains(t.screen->findChild<QToolButton *>(u"flowClose"_s)->geometry()));
  }

  // The counters the cloud moves show on the page in view as they change.
  void theCurrentPageFollowsItsCounters() {
    Flow t;
    t.videos(2);
    t.open();
    QCOMPARE(t.screen->itemId(0), u"v1"_s);
    auto viewed = [&t](const QString &id, const QString &viewer) {
      kit::test::await(t.f.bed.admin().doc(u"exploreVideos/"_s + id + u"/views/"_s + viewer)
                           .set({{u"viewerId"_s, viewer}, {u"viewedAt"_s, Flow::at(30)}}));
      t.advance(200);
    };
    // Ada's own view of the page shown first counts with the others'.
    viewed(u"v1"_s, u"chidi"_s);
    viewed(u"v1"_s, u"dayo"_s);
    auto *page = qobject_cast<ExploreVideoPage *>(t.screen->pageWidget(0));
    QVERIFY(page);
    QTRY_COMPARE(page->record().viewCount, qint64(3));
    QCOMPARE(page->findChild<FlowViewCount *>()->shownCount(), qint64(3));
    // Turned away, the page left behind is no longer followed.
    t.turnTo(1);
    viewed(u"v1"_s, u"efe"_s);
    QCOMPARE(t.views(u"v1"_s), qint64(4));
    auto *behind = qobject_cast<ExploreVideoPage *>(t.screen->pageWidget(0));
    QVERIFY(behind);
    QCOMPARE(behind->record().viewCount, qint64(3));
  }

  // Players live only around the current page: one behind and two ahead, or only the next one while
  // saving data.
  void playersAroundTheCurrentPage_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<QStringList>("players");  // on page 2 of v7..v0
    QTest::newRow("wifiOnly on Wi-Fi") << u"wifiOnly"_s << QStringList{u"wifi"_s}
                                       << QStringList{u"v3"_s, u"v4"_s, u"v5"_s, u"v6"_s};
    QTest::newRow("wifiOnly on mobile") << u"wifiOnly"_s << QStringList{u"mobile"_s} << QStringList{u"v4"_s, u"v5"_s};
    QTest::newRow("never") << u"never"_s << QStringList{u"ethernet"_s} << QStringList{u"v4"_s, u"v5"_s};
    QTest::newRow("always on mobile") << u"always"_s << QStringList{u"mobile"_s}
                                      << QStringList{u"v3"_s, u"v4"_s, u"v5"_s, u"v6"_s};
  }
  void playersAroundTheCurrentPage() {
    QFETCH(QString, mode);
    QFETCH(QStringList, kinds);
    Flow t;
    t.f.bed.connectivity().setKinds(kinds);
    ConnectivityService &connectivity = t.f.scope().connectivity();
    runQueuedWork();  // the stored choice is read first: it must not overwrite this row's
    auto setting = connectivity.setDataSaverMode(ConnectivityService::parseDataSaverMode(mode));
    kit::test::await(std::move(setting));
    t.videos(8);
    t.open();
    t.turnTo(2);
    QTEST(t.screen->playerIds(), "players");
    QVERIFY(t.player(u"v5"_s)->playing());
    int live = 0;
    for (int i = 0; i < t.f.bed.videoPlayback().players.size(); ++i) live += t.f.bed.videoPlayback().isLive(i) ? 1 : 0;
    QCOMPARE(live, t.screen->playerIds().size());
  }

  // Paging on, the players left behind go before the new ones come: never more than the window.
  void neverMorePlayersThanTheWindow() {
    struct Counting : kit::fakes::FakeVideoPlayback {
      int most = 0;
      std::unique_ptr<kit::VideoPlayer> createPlayer() override {
        most = std::max(most, livePlayers() + 1);
        return FakeVideoPlayback::createPlayer();
      }
    };
    Flow t;
    t.videos(8);
    auto counting = std::make_shared<Counting>();
    counting->sources = t.f.bed.videoPlayback().sources;
    t.f.bed.platform().videoPlayback = counting;
    t.open();
    for (int i = 1; i <= 5; ++i) t.turnTo(i);
    QCOMPARE(t.screen->playerIds().size(), 4);
    QCOMPARE(counting->most, 4);
  }

  // The page shown first counts its view when the screen opens, as a page turned to does; the cloud
  // counts one view per viewer, however often they come back.
  void viewsOnPageChanges() {
    Flow t;
    t.videos(3);
    t.open();
    QTRY_COMPARE(t.views(u"v2"_s), 1);
    QCOMPARE(t.views(u"v1"_s), 0);
    t.turnTo(1);
    QTRY_COMPARE(t.views(u"v1"_s), 1);
    t.turnTo(0);
    t.advance(500);
    QCOMPARE(t.views(u"v2"_s), 1);
  }

  // Another window taking the focus leaves the video playing; the application hidden pauses it.
  void onlyLeavingTheForegroundPauses() {
    Flow t;
    t.videos(2);
    t.open();
    FakeVideoPlayer *player = t.player(u"v1"_s);
    QVERIFY(player->playing());
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    runQueuedWork();
    QCOMPARE(t.player(u"v1"_s), player);
    QVERIFY(player->playing());
    emit qApp->applicationStateChanged(Qt::ApplicationHidden);
    QVERIFY(!player->playing());
  }

  // A video that ends turns to the next page once; back on it, it stops at its end. The last video
  // starts over.
  void advancesOnceAtTheEnd() {
    Flow t;
    t.videos(2);
    t.open();
    FakeVideoPlayer *first = t.player(u"v1"_s);
    first->pause();
    moveTo(first, 9000);
    runQueuedWork();
    QCOMPARE(t.screen->currentIndex(), 1);
    FakeVideoPlayer *last = t.player(u"v0"_s);
    QVERIFY(last->playing());
    last->pause();
    moveTo(last, 9000);
    QCOMPARE(t.screen->currentIndex(), 1);
    QCOMPARE(last->position(), 0);
    QVERIFY(last->playing());
    t.turnTo(0);
    first = t.player(u"v1"_s);
    first->pause();
    moveTo(first, 9000);
    QCOMPARE(t.screen->currentIndex(), 0);
  }

  // Muting silences the playing video at once, and the next page starts muted.
  void muteCarriesToTheNextPage() {
    Flow t;
    t.videos(2);
    t.open();
    auto *mute = t.screen->findChild<QToolButton *>(u"flowMute"_s);
    QCOMPARE(mute->toolTip(), u"Mute"_s);
    QTest::mouseClick(mute, Qt::LeftButton);
    QCOMPARE(mute->toolTip(), u"Unmute"_s);
    QCOMPARE(t.player(u"v1"_s)->volume(), 0.0);
    t.turnTo(1);
    QCOMPARE(t.player(u"v0"_s)->volume(), 0.0);
    QVERIFY(t.player(u"v0"_s)->playing());
  }

  // A page pushed above pauses the video; closing it plays again.
  void pausesUnderAPushedPage() {
    Flow t;
    t.videos(2);
    t.open();
    QVERIFY(t.player(u"v1"_s)->playing());
    pushPage(*t.f.nav, [] { return new QWidget; });
    runQueuedWork();
    QVERIFY(!t.player(u"v1"_s)->playing());
    QVERIFY(!t.screen->isActive());
    t.f.nav->pop();
    runQueuedWork();
    QVERIFY(t.player(u"v1"_s)->playing());
  }

  // During a call no player exists; once it ends the current video starts again by itself.
  void callsReleaseThePlayers() {
    Flow t;
    t.videos(3);
    t.open();
    MediaFocusService::beginCall(u"c1"_s);
    runQueuedWork();
    QVERIFY(t.screen->playerIds().isEmpty());
    t.turnTo(1);
    QVERIFY(t.screen->playerIds().isEmpty());
    MediaFocusService::endCall(u"c1"_s);
    t.advance(600 + 1000 + 1600 + 2400);
    QVERIFY(t.player(u"v1"_s));
    QVERIFY(t.player(u"v1"_s)->playing());
  }

  // The app leaving the foreground pauses; back, the video has a new player at its position, paused;
  // a page turn plays regardless.
  void applicationStateRebuildsThePlayer() {
    Flow t;
    t.videos(2);
    t.open();
    FakeVideoPlayer *before = t.player(u"v1"_s);
    const qsizetype made = t.f.bed.videoPlayback().players.size();
    moveTo(before, 4000);
    emit qApp->applicationStateChanged(Qt::ApplicationHidden);
    VideoPlaybackFocus::suspend();
    QVERIFY(!before->playing());
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    runQueuedWork();
    FakeVideoPlayer *after = t.player(u"v1"_s);
    QCOMPARE(t.f.bed.videoPlayback().players.size(), made + 1);
    QCOMPARE(t.f.bed.videoPlayback().players.last(), after);
    QCOMPARE(after->position(), 4000);
    QVERIFY(!after->playing());
    t.turnTo(1);
    QVERIFY(t.player(u"v0"_s)->playing());
  }

  // The wheel turns one page per 420 ms and ignores tiny deltas.
  void wheelPaging() {
    Flow t;
    t.videos(4);
    t.open();
    auto wheel = [&](QPoint pixels) {
      QWheelEvent e(QPointF(10, 10), QPointF(10, 10), pixels, pixels, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(t.pager(), &e);
      runQueuedWork();
    };
    wheel({0, -1});
    QCOMPARE(t.screen->currentIndex(), 0);
    wheel({0, -60});
    QTRY_COMPARE(t.screen->currentIndex(), 1);
    t.advance(300);
    wheel({0, -60});
    QCOMPARE(t.screen->currentIndex(), 1);
    t.advance(200);
    wheel({0, 60});
    QTRY_COMPARE(t.screen->currentIndex(), 0);
  }

  // Opened on a video beyond the first page: it is read, put first, and not listed again in this pass.
  void jumpsToARequestedVideo() {
    Flow t;
    t.videos(10);
    t.open({.initialVideoId = u"v0"_s});
    QTRY_COMPARE(t.screen->itemId(0), u"v0"_s);
    QCOMPARE(t.screen->currentIndex(), 0);
    QCOMPARE(t.screen->itemCount(), 9);
    t.turnTo(8);
    t.settle();
    QStringList ids;
    for (int i = 0; i < t.screen->itemCount(); ++i) ids << t.screen->itemId(i);
    QCOMPARE(ids.count(u"v0"_s), 1);
    QCOMPARE(ids.size(), 10);
  }

  // A requested video that is gone shows the newest, without a word.
  void aGoneVideoOpensTheNewest() {
    Flow t;
    t.videos(2);
    t.video(u"old"_s, 0, {{u"active"_s, false}});
    t.open({.initialVideoId = u"old"_s});
    runQueuedWork();
    QCOMPARE(t.screen->itemId(0), u"v1"_s);
    QCOMPARE(t.f.snackText(), QString());
  }

  // Opened from a feed card: the card's warmed player plays at once; closing hands it back paused.
  void takesAndHandsBackTheFeedPlayer() {
    // Painting the pages inside the fade-in's opacity effect must not begin a painter twice.
    QTest::failOnWarning(QRegularExpression(u"QPainter"_s));
    Flow t;
    t.videos(2);
    std::unique_ptr<kit::VideoPlayer> warm = t.f.bed.videoPlayback().createPlayer();
    auto *raw = static_cast<FakeVideoPlayer *>(warm.get());
    auto init = raw->initialize(Flow::url(u"v0"_s));
    kit::test::await(std::move(init));
    moveTo(raw, 2500);
    FlowHandoff::put(u"v0"_s, std::move(warm));
    const auto record = ExploreVideoRecord::fromData(u"v0"_s, {{u"ownerId"_s, t.bola}, {u"mediaUrl"_s, Flow::url(u"v0"_s).toString()},
                                                              {u"createdAt"_s, Flow::at(0)}});
    t.open({.initialVideoId = u"v0"_s, .initialVideo = record, .fromFeed = true});
    QCOMPARE(t.player(u"v0"_s), raw);
    QVERIFY(raw->playing());
    QCOMPARE(raw->attempts.size(), 1);
    t.f.nav->pop();
    runQueuedWork();
    QVERIFY(FlowHandoff::holds(u"v0"_s));
    QVERIFY(!raw->playing());
    QCOMPARE(raw->position(), 2500);
  }

  // A video that finishes processing in the window gets its item replaced and a new player.
  void processedVideoIsPlayedAnew() {
    Flow t;
    t.videos(1);
    t.video(u"fresh"_s, 5, {{u"processingStatus"_s, u"processing"_s}});
    t.open();
    QVERIFY(t.player(u"fresh"_s));
    const qsizetype made = t.f.bed.videoPlayback().players.size();
    kit::test::await(t.f.bed.admin().doc(u"exploreVideos/fresh"_s).update({{u"processingStatus"_s, u"ready"_s}}));
    QTRY_COMPARE(t.f.bed.videoPlayback().players.size(), made + 1);
    QCOMPARE(t.f.bed.videoPlayback().players.last(), t.player(u"fresh"_s));
    QCOMPARE(qobject_cast<ExploreVideoPage *>(t.screen->pageWidget(0))->record().processingStatus, u"ready"_s);
  }

  // Nothing stored: the empty view with its way to post.
  void emptyTimeline() {
    Flow t;
    t.open();
    QVERIFY(t.screen->findChild<QWidget *>(u"flowEmptyView"_s)->isVisible());
    QVERIFY(buttonWithText(t.screen, u"Post a video"_s));
    // Someone posts meanwhile: the video shows without anything pressed.
    t.video(u"v0"_s, 0);
    QVERIFY(waitUntil([&] { return t.screen->itemCount() == 1 && t.player(u"v0"_s); }));
    QVERIFY(!t.screen->findChild<QWidget *>(u"flowEmptyView"_s)->isVisible());
  }

  // A tab whose short list ran out lists what was posted while it was hidden, once it shows again.
  void aShownTabListsWhatCameMeanwhile() {
    Flow t;
    t.videos(2);
    kit::ValueNotifier<bool> shown(true);
    auto screen = std::make_unique<ExploreScreen>(&shown);
    t.screen = screen.get();
    screen->resize(400, 800);
    screen->show();
    t.settle();
    QCOMPARE(screen->itemCount(), 2);
    shown.setValue(false);
    t.video(u"v2"_s, 2);
    shown.setValue(true);
    t.settle();
    QVERIFY(waitUntil([&] { return screen->itemCount() == 3; }));
    QCOMPARE(screen->itemId(0), u"v2"_s);
    QCOMPARE(screen->currentIndex(), 0);
    QVERIFY(waitUntil([&] { return t.player(u"v2"_s) && t.player(u"v2"_s)->playing(); }));
  }

  // The display stays awake while the current video plays, and only then.
  void keepsTheDisplayAwakeWhileAVideoPlays() {
    Flow t;
    t.videos(2);
    const kit::fakes::FakeDisplayAwake &display = t.f.bed.videoPlayback().awake;
    t.open();
    QVERIFY(t.player(u"v1"_s)->playing());
    QVERIFY(display.awake);
    QVERIFY(!display.reason.isEmpty());
    t.player(u"v1"_s)->pause();
    QVERIFY(!display.awake);
    t.player(u"v1"_s)->play();
    QVERIFY(display.awake);
    pushPage(*t.f.nav, [] { return new QWidget; });
    runQueuedWork();
    QVERIFY(!display.awake);
    t.f.nav->pop();
    runQueuedWork();
    QVERIFY(display.awake);
    delete t.f.page.data();
    QVERIFY(!display.awake);
  }

  // The tab form has nothing to pop: its close button shows the feed; a hidden tab pauses.
  void tabFormClosesToTheFeed() {
    Flow t;
    t.videos(2);
    kit::ValueNotifier<bool> shown(true);
    HomeTabs::select(1);
    auto screen = std::make_unique<ExploreScreen>(&shown);
    t.screen = screen.get();
    screen->resize(400, 800);
    screen->show();
    t.settle();
    QVERIFY(t.player(u"v1"_s)->playing());
    shown.setValue(false);
    QVERIFY(!t.player(u"v1"_s)->playing());
    shown.setValue(true);
    QVERIFY(t.player(u"v1"_s)->playing());
    QTest::mouseClick(screen->findChild<QToolButton *>(u"flowClose"_s), Qt::LeftButton);
    QCOMPARE(HomeTabs::index().value(), 0);
  }
};

TALVIK_TEST(ExploreScreenTest)
#include "tst_explore_screen.moc"
