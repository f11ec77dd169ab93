// The Flow video playing inside feed cards: which one plays, how long a player is kept, the cap on
// players, the view count, the data saver, calls, the hand-over to the Flow viewer, and the list's
// players over its painted cards.
#include <QTest>
#include <QVBoxLayout>

#include "app/flows/flow_video_viewer_screen.h"
#include "app/flows/explore_screen.h"
#include "app/feed/feed_screen.h"
#include "app/shell/connectivity_service.h"
#include "app/flows/flow_handoff.h"
#include "app/common/media/media_focus_service.h"
#include "app/common/media/video_start_timing.h"
#include "app/common/media/fitted_video.h"
#include "app/feed/cards/feed_inline_video.h"
#include "app/feed/feed_list.h"
#include "app/feed/cards/feed_post_card.h"
#include "app/feed/cards/feed_video_overlays.h"
#include <QScrollBar>
#include <QStackedWidget>

#include "kit/clock.h"
#include "kit/ui/navigator.h"
#include "kit/ui/page_view.h"
#include "kit/preferences.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace talvik::test;

namespace {

struct Inline {
  Inline() : f({.fakeClock = true}) {
    FeedAutoplay::reset();
    FeedInlineVideo::forgetRecords();
    FlowHandoff::clear();
    MediaFocusService::reset();
    owner = f.bed.ensureAccount(u"bola"_s);
    f.bed.signInAs(u"ada"_s);
    host = f.open<QWidget>([] { return new QWidget; });
  }
  ~Inline() {
    delete host.data();
    FeedAutoplay::reset();
    kit::test::await(kit::AsyncPreferences::instance().remove(ConnectivityService::dataSaverKey));
  }
  QUrl urlOf(const QString &id) const { return QUrl(u"https://media.test/"_s + id + u".mp4"_s); }
  // A stored, playable Flow video of bola's and a card's square showing it.
  FeedInlineVideo *video(const QString &id) {
    kit::test::await(f.bed.admin().doc(u"exploreVideos/"_s + id).set(
        {{u"ownerId"_s, owner}, {u"mediaUrl"_s, u" "_s + urlOf(id).toString() + u" "_s}, {u"createdAt"_s, u"2026-01-12T09:00:00.000"_s},
         {u"viewCount"_s, 0}, {u"active"_s, true}, {u"processingStatus"_s, u"ready"_s}}));
    f.bed.videoPlayback().sources.insert(urlOf(id), 9000);
    FeedPost post;
    post.id = u"post-"_s + id;
    post.videoId = id;
    post.videoDurationMs = 9000;
    auto *w = new FeedInlineVideo(post, host);
    w->setGeometry(0, 0, 200, 200);
    w->show();
    return w;
  }
  static kit::fakes::FakeVideoPlayer *fake(FeedInlineVideo *w) { return static_cast<kit::fakes::FakeVideoPlayer *>(w->player()); }
  static bool playing(FeedInlineVideo *w) { return w->isReady() && w->player()->playing(); }
  qint64 views(const QString &id) {
    return kit::test::await(f.bed.admin().doc(u"exploreVideos/"_s + id).get()).get(u"viewCount"_s).asInt();
  }
  void advance(int ms) { f.bed.clock()->advance(ms); }
  int made() const { return int(const_cast<Inline *>(this)->f.bed.videoPlayback().players.size()); }

  // The feed's list over 12 posts, the newest with video "v", once that post's square shows.
  FeedScreen *feedWithVideo() {
    video(u"v"_s)->deleteLater();  // stores the video
    auto batch = f.bed.admin().batch();
    for (int i = 0; i < 12; ++i) {
      kit::Map doc{{u"authorId"_s, owner}, {u"authorName"_s, u"Bola"_s}, {u"text"_s, u"post %1"_s.arg(i)},
                   {u"createdAt"_s, u"2026-01-01T10:%1:00Z"_s.arg(59 - i, 2, 10, QLatin1Char('0'))},
                   {u"active"_s, true}, {u"likeCount"_s, qint64(0)}};
      if (i == 0) {
        doc.insert(u"videoId"_s, u"v"_s);
        doc.insert(u"videoDurationMs"_s, qint64(65'000));
      }
      batch.set(f.bed.admin().doc(u"feedPosts/p%1"_s.arg(i, 2, 10, QLatin1Char('0'))), doc);
    }
    kit::test::await(batch.commit());
    auto *screen = f.open<FeedScreen>([] { return new FeedScreen(FeedScreen::Form::page); });
    if (!waitUntil([&] { return screen->states()->currentWidget() == screen->list() && screen->videoOverlays()->overlayFor(u"p00"_s); }))
      return nullptr;
    return screen;
  }

  AppScreenFixture f;
  QString owner;
  QPointer<QWidget> host;
};

}  // namespace

class FeedInlineVideoTest : public QObject {
  Q_OBJECT
 private slots:
  void theMostVisiblePlaysMutedAndHandsOver() {
    Inline t;
    FeedInlineVideo *a = t.video(u"a"_s), *b = t.video(u"b"_s);
    a->setVisibleFraction(0.8);
    b->setVisibleFraction(0.6);
    TRY_VERIFY(Inline::playing(a));
    TRY_VERIFY(b->isReady());  // loaded while seen, paused while not the winner
    QVERIFY(!b->player()->playing());
    QCOMPARE(Inline::fake(a)->volume(), 0.0);
    QVERIFY(Inline::fake(a)->looping);
    QCOMPARE(Inline::fake(a)->attempts, QList<QUrl>{t.urlOf(u"a"_s)});  // the stored address, trimmed
    a->setVisibleFraction(0.5);
    b->setVisibleFraction(0.7);
    QVERIFY(Inline::playing(b));
    QVERIFY(!a->player()->playing());
    QCOMPARE(t.made(), 2);
  }

  void aSquareScrolledAwayKeepsItsPlayerForAWhile() {
    Inline t;
    FeedInlineVideo *a = t.video(u"a"_s);
    a->setVisibleFraction(0.8);
    TRY_VERIFY(Inline::playing(a));
    kit::VideoPlayer *first = a->player();
    a->setVisibleFraction(0.04);
    QVERIFY(!first->playing());
    t.advance(1400);
    QCOMPARE(a->player(), first);
    a->setVisibleFraction(0.8);  // back in time: plays on, nothing loads again
    QVERIFY(Inline::playing(a));
    QCOMPARE(a->player(), first);
    a->setVisibleFraction(0);
    t.advance(1500);
    QVERIFY(!a->player());
    QVERIFY(!a->isReady());
    QVERIFY(!t.f.bed.videoPlayback().isLive(0));
    QCOMPARE(FeedInlineVideo::preparedCount(), 0);
  }

  void aFourthPlayerEvictsTheLeastVisible() {
    Inline t;
    FeedInlineVideo *a = t.video(u"a"_s), *b = t.video(u"b"_s), *c = t.video(u"c"_s), *d = t.video(u"d"_s);
    a->setVisibleFraction(0.9);
    b->setVisibleFraction(0.3);
    c->setVisibleFraction(0.2);
    TRY_VERIFY(a->isReady() && b->isReady() && c->isReady());
    d->setVisibleFraction(0.4);
    TRY_VERIFY(d->isReady());
    QVERIFY(!c->player());
    QVERIFY(a->player() && b->player());
    QVERIFY(Inline::playing(a));  // the winner is never the one to go
    QCOMPARE(FeedInlineVideo::preparedCount(), 3);
  }

  void aViewCountsAfterTwoSecondsOfPlayOnlyOnce() {
    Inline t;
    FeedInlineVideo *a = t.video(u"a"_s);
    a->setVisibleFraction(0.8);
    TRY_VERIFY(Inline::playing(a));
    t.advance(1900);
    a->setVisibleFraction(0.3);  // no longer the winner: the count waits for the next play
    t.advance(1000);
    QCoreApplication::processEvents();
    QCOMPARE(t.views(u"a"_s), qint64(0));
    QVERIFY(!a->hasCountedView());
    a->setVisibleFraction(0.8);
    t.advance(2000);
    TRY_COMPARE(t.views(u"a"_s), qint64(1));
    QVERIFY(a->hasCountedView());
    a->setVisibleFraction(0.3);
    a->setVisibleFraction(0.8);
    t.advance(2500);
    QCoreApplication::processEvents();
    QCOMPARE(t.views(u"a"_s), qint64(1));
  }

  void withTheDataSaverNothingLoadsAndATapStillOpensFlow() {
    Inline t;
    kit::test::await(kit::AsyncPreferences::instance().setString(ConnectivityService::dataSaverKey, u"never"_s));
    TRY_COMPARE(t.f.scope().connectivity().dataSaverMode(), DataSaverMode::never);
    FeedInlineVideo *a = t.video(u"a"_s);
    a->setVisibleFraction(0.9);
    QCoreApplication::processEvents();
    t.advance(200);
    QVERIFY(!a->allowed());
    QVERIFY(!a->player());
    QCOMPARE(t.made(), 0);
    QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(100, 100));
    TRY_VERIFY(t.f.nav->findChild<FlowVideoViewerScreen *>() || t.f.nav->findChild<ExploreScreen *>());
  }

  void aCallDropsEveryPlayerAndTheWinnerComesBackAfter() {
    Inline t;
    FeedInlineVideo *a = t.video(u"a"_s), *b = t.video(u"b"_s);
    a->setVisibleFraction(0.8);
    b->setVisibleFraction(0.3);
    TRY_VERIFY(Inline::playing(a) && b->isReady());
    MediaFocusService::beginCall(u"call-1"_s);
    QVERIFY(!a->player() && !b->player());
    a->setVisibleFraction(0.85);
    QVERIFY(!a->player());  // nothing loads during the call
    MediaFocusService::endCall(u"call-1"_s);
    TRY_VERIFY(Inline::playing(a));
    QVERIFY(!b->player());
  }

  // A tap opens the Flow pager on this video, fading in, with the same player going on; closing the
  // pager on that video gives the paused player back to the square.
  void aTapHandsThePlayerToTheFlowPagerAndTakesItBack() {
    Inline t;
    FeedInlineVideo *a = t.video(u"a"_s);
    a->setVisibleFraction(0.8);
    TRY_VERIFY(Inline::playing(a));
    kit::VideoPlayer *player = a->player();
    Inline::fake(a)->advanceTo(1200);
    QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(50, 50));
    ExploreScreen *pager = nullptr;
    TRY_VERIFY((pager = t.f.nav->findChild<ExploreScreen *>()));
    QCOMPARE(kit::Route::of(pager)->name(), u"flow"_s);  // the fade route
    QVERIFY(pager->findChild<QWidget *>(u"flowFeedPill"_s));
    TRY_COMPARE(pager->playerOf(u"a"_s), player);  // goes on without loading again
    QCOMPARE(pager->itemId(pager->currentIndex()), u"a"_s);
    QVERIFY(player->playing());
    QCOMPARE(static_cast<kit::fakes::FakeVideoPlayer *>(player)->attempts.size(), 1);
    QVERIFY(a->isOpeningFlow() && !a->player());
    kit::detach(a->openInFlow(), u"test"_s);  // already opening: nothing
    QCoreApplication::processEvents();
    QCOMPARE(int(t.f.nav->findChildren<ExploreScreen *>().size()), 1);
    kit::Route::of(pager)->close();
    TRY_COMPARE(a->player(), player);  // taken back as the pager closes, not parked to expire
    QVERIFY(!FlowHandoff::holds(u"a"_s));
    QVERIFY(!a->isOpeningFlow());
    TRY_VERIFY(Inline::playing(a));
    QCOMPARE(player->position(), qint64(1200));
    QCOMPARE(t.made(), 1);
  }

  // Closed on another video, the pager keeps nothing for the square, which loads afresh.
  void closedOnAnotherVideoTheSquareLoadsAgain() {
    Inline t;
    FeedInlineVideo *a = t.video(u"a"_s);
    t.video(u"b"_s)->hide();  // a newer video in Flow as well
    a->setVisibleFraction(0.8);
    TRY_VERIFY(Inline::playing(a));
    QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(50, 50));
    ExploreScreen *pager = nullptr;
    TRY_VERIFY((pager = t.f.nav->findChild<ExploreScreen *>()));
    TRY_VERIFY(pager->itemCount() == 2 && !pager->isLoading());
    auto *pages = pager->findChild<kit::PageView *>(u"flowPager"_s);
    const int other = pager->itemId(0) == u"a"_s ? 1 : 0;
    pages->jumpToPage(other);
    TRY_COMPARE(pager->currentIndex(), other);
    const int before = t.made();
    kit::Route::of(pager)->close();
    TRY_VERIFY(Inline::playing(a));
    QCOMPARE(t.made(), before + 1);
    QVERIFY(!FlowHandoff::holds(u"a"_s) && !FlowHandoff::holds(u"b"_s));
  }

  void aCardOnItsOwnPlaysWhatItShows() {
    Inline t;
    FeedInlineVideo *elsewhere = t.video(u"a"_s);
    elsewhere->setVisibleFraction(0.6);
    FeedPost post;
    post.id = u"post-a"_s;
    post.authorId = t.owner;
    post.authorName = u"Bola"_s;
    post.createdAt = u"2026-01-12T09:00:00.000"_s;
    post.videoId = u"a"_s;
    FeedPostCardInputs in;
    in.post = post;
    auto *card = new FeedPostCard(in, t.host);
    auto *box = new QVBoxLayout(t.host);
    box->addWidget(card);
    box->addStretch(1);
    card->show();
    TRY_VERIFY(card->inlineVideo());
    FeedInlineVideo *square = card->inlineVideo();
    QCOMPARE(square->geometry(), card->laidOut().partRect(FeedCardHit::Kind::video).toAlignedRect());
    t.advance(FeedInlineVideo::measureEveryMs);
    TRY_VERIFY(square->isReady());
    TRY_VERIFY(Inline::playing(square));
    // The same post's square elsewhere going away leaves this one playing.
    delete elsewhere;
    QCoreApplication::processEvents();
    QVERIFY(square->isWinner());
    QVERIFY(Inline::playing(square));
    // Another page over it: the card is no longer seen and stops.
    auto covering = pushPage(*t.f.nav, [] { return new QWidget; });
    TRY_VERIFY(!square->player()->playing());
    QCOMPARE(square->visibleFraction(), 0.0);
  }

  void startTimingIsTakenAtTheFirstFrameOnly() {
    Inline t;
    std::unique_ptr<kit::VideoPlayer> player = t.f.bed.videoPlayback().createPlayer();
    auto *fake = static_cast<kit::fakes::FakeVideoPlayer *>(player.get());
    t.f.bed.videoPlayback().sources.insert(t.urlOf(u"x"_s), 1000);
    const auto timing = VideoStartTiming::begin(player.get(), u"mp4"_s, u"feed"_s, t.urlOf(u"x"_s).toString());
    kit::test::await(player->initialize(t.urlOf(u"x"_s)));
    const QDateTime loaded = timing->initialized();
    t.advance(50);
    QCOMPARE(timing->initialized(), loaded);  // the first moment stays
    VideoStartTiming::playRequested(player.get());
    player->play();
    player->pause();  // paused before its first frame: nothing yet
    QVERIFY(!timing->reported());
    player->play();
    fake->seek(30);
    QVERIFY(timing->reported());
  }

  void theFeedListPlaysOverItsPaintedCard() {
    Inline t;
    FeedScreen *screen = t.feedWithVideo();
    QVERIFY(screen);
    FeedInlineVideo *square = nullptr;
    TRY_VERIFY((square = screen->videoOverlays()->overlayFor(u"p00"_s)));
    // Over the square the card painted, inside the list's viewport.
    FeedListView *list = screen->list();
    const QModelIndex row = screen->model()->index(screen->model()->rowOfPost(u"p00"_s));
    const QRect card = list->visualRect(row);
    const auto layout = screen->delegate()->layoutFor(*screen->model()->postAt(row.row()), card.width());
    QCOMPARE(square->parentWidget(), list->viewport());
    QCOMPARE(square->geometry(), layout->partRect(FeedCardHit::Kind::video).translated(card.topLeft()).toAlignedRect());
    TRY_VERIFY(Inline::playing(square));
    kit::VideoPlayer *player = square->player();
    QCOMPARE(square->findChild<VideoPicture *>()->player(), player);
    // Scrolled out of sight it stops, then lets its player go.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    TRY_COMPARE(square->visibleFraction(), 0.0);
    QVERIFY(!player->playing());
    t.advance(FeedInlineVideo::dropAfterMs);
    TRY_VERIFY(!screen->videoOverlays()->overlayFor(u"p00"_s));
    list->verticalScrollBar()->setValue(0);
    TRY_VERIFY((square = screen->videoOverlays()->overlayFor(u"p00"_s)) && Inline::playing(square));
  }

  // A click on the square over a listed card is the square's alone: the card beneath must not open a
  // second pager, which would load the video again while the handed player waited unseen.
  void aClickOnTheListsSquareOpensOnePagerOnItsPlayer() {
    Inline t;
    FeedScreen *screen = t.feedWithVideo();
    QVERIFY(screen);
    FeedInlineVideo *square = screen->videoOverlays()->overlayFor(u"p00"_s);
    TRY_VERIFY(Inline::playing(square));
    kit::VideoPlayer *player = square->player();
    QTest::mouseClick(square, Qt::LeftButton, {}, square->rect().center());
    TRY_VERIFY(t.f.nav->findChild<ExploreScreen *>());
    t.advance(300);
    QCoreApplication::processEvents();
    const QList<ExploreScreen *> pagers = t.f.nav->findChildren<ExploreScreen *>();
    QCOMPARE(int(pagers.size()), 1);
    TRY_COMPARE(pagers.front()->playerOf(u"v"_s), player);
    QCOMPARE(t.made(), 1);
  }
};

TALVIK_TEST(FeedInlineVideoTest)
#include "tst_feed_inline_video.moc"
