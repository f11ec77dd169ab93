// A feed card's ways into Flow: its pictures open the Flow pager on them, and the action row of a post
// with a Flow video sets the viewer's reaction on the video and opens the video's comments, which
// another account then sees.
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include "app/common/busy_button.h"
#include "app/feed/cards/feed_image_viewer.h"
#include "app/feed/cards/feed_inline_video.h"
#include "app/feed/cards/feed_post_card.h"
#include "app/feed/cards/feed_video_actions.h"
#include "app/flows/explore_screen.h"
#include "app/flows/flow_comments_sheet.h"
#include "app/flows/flow_handoff.h"
#include "app/flows/pager/explore_post_page.h"
#include "kit/ui/navigator.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace talvik::test;

namespace {

struct CardFlow {
  CardFlow() {
    FeedAutoplay::reset();
    FeedInlineVideo::forgetRecords();
    FlowHandoff::clear();
    bola = f.bed.ensureAccount(u"bola"_s);
    ada = f.bed.signInAs(u"ada"_s);
  }
  ~CardFlow() {
    if (f.page) delete f.page.data();
    FeedAutoplay::reset();
  }
  // Bola's Flow video `id`, stored as the cloud keeps it.
  void storeVideo(const QString &id) {
    kit::test::await(f.bed.admin().doc(u"exploreVideos/"_s + id).set(
        {{u"ownerId"_s, bola}, {u"ownerName"_s, u"Bola"_s}, {u"mediaUrl"_s, u"https://media.test/"_s + id + u".mp4"_s},
         {u"createdAt"_s, u"2026-03-01T10:00:00.000"_s}, {u"active"_s, true}, {u"processingStatus"_s, u"ready"_s},
         {u"viewCount"_s, 0}, {u"commentCount"_s, 0}}));
  }
  static FeedPost post(const QString &id) {
    FeedPost p;
    p.id = id;
    p.authorId = u"bola-uid"_s;
    p.authorName = u"Bola"_s;
    p.text = u"Look"_s;
    p.createdAt = u"2026-03-01T09:00:00.000Z"_s;
    return p;
  }
  static FeedPost videoPost(const QString &videoId) {
    FeedPost p = post(u"post-"_s + videoId);
    p.videoId = videoId;
    p.videoDurationMs = 9000;
    return p;
  }
  // A card on a page of its own; it does not play its video, so only its action row is in play.
  FeedPostCard *open(FeedPost shown) {
    FeedPostCardInputs in;
    in.post = std::move(shown);
    card = f.open<FeedPostCard>([in] {
      auto *c = new FeedPostCard(in);
      c->setHostsVideo(false);
      return c;
    });
    card->resize(480, card->heightForWidth(480));
    return card;
  }
  void tap(FeedCardHit::Kind kind, int index = -1) { card->clickAt(card->laidOut().partRect(kind, index).center()); }
  bool shownLiked() const { return card->laidOut().inputs().liked; }
  kit::Map videoSeenBy(const QString &name, const QString &id) {
    return kit::test::await(f.bed.client(name).firestore().doc(u"exploreVideos/"_s + id).get()).data();
  }

  AppScreenFixture f;
  QString ada, bola;
  FeedPostCard *card = nullptr;
};

}  // namespace

class FeedCardFlowTest : public QObject {
  Q_OBJECT
 private slots:
  // The post's own pictures open the pager on that post at the tapped picture, fading in; a quote's
  // pictures are its original's and open in the picture viewer instead.
  void picturesOpenInFlow() {
    CardFlow t;
    FeedPost pics = CardFlow::post(u"pics"_s);
    pics.imageUrls = {u"https://media.test/a.jpg"_s, u"https://media.test/b.jpg"_s};
    pics.imageAspects = {1.0, 1.0};
    t.open(pics);
    QCOMPARE(t.card->laidOut().pictureRects().size(), 2);
    t.tap(FeedCardHit::Kind::picture, 1);
    ExploreScreen *pager = nullptr;
    TRY_VERIFY((pager = t.f.nav->findChild<ExploreScreen *>()));
    QCOMPARE(kit::Route::of(pager)->name(), u"flow"_s);
    QCOMPARE(pager->itemId(0), u"pics"_s);  // shown at once, before any load
    QCOMPARE(pager->currentIndex(), 0);
    auto *page = qobject_cast<ExplorePostPage *>(pager->pageWidget(0));
    QVERIFY(page);
    QCOMPARE(page->pictureIndex(), 1);
    QVERIFY(pager->findChild<QWidget *>(u"flowFeedPill"_s));
    TRY_VERIFY(!pager->isLoading());
    QCOMPARE(pager->itemId(0), u"pics"_s);
    kit::Route::of(pager)->close();
    TRY_VERIFY(!t.f.nav->findChild<ExploreScreen *>());

    FeedPost quote = CardFlow::post(u"quote"_s);
    quote.repostOfPostId = u"src"_s;
    quote.repostOfAuthorName = u"Ada"_s;
    quote.quote = u"See this"_s;
    quote.imageUrls = pics.imageUrls;
    quote.imageAspects = pics.imageAspects;
    t.card->setInputs({.post = quote});
    t.card->resize(480, t.card->heightForWidth(480));
    QCOMPARE(t.card->laidOut().pictureRects().size(), 2);
    t.tap(FeedCardHit::Kind::picture, 0);
    TRY_VERIFY(t.f.nav->findChild<FeedImageViewer *>());
    QVERIFY(!t.f.nav->findChild<ExploreScreen *>());
  }

  // The like of a video post is the viewer's "love" on the Flow video, kept by the cloud where another
  // account sees it; a second tap takes it away.
  void theLoveReactionReachesTheVideo() {
    CardFlow t;
    t.storeVideo(u"v"_s);
    t.open(CardFlow::videoPost(u"v"_s));
    runQueuedWork();
    QVERIFY(!t.shownLiked());
    t.tap(FeedCardHit::Kind::like);
    QVERIFY(t.shownLiked());  // at once
    QVERIFY(t.card->actions()->videoActions()->isBusy(u"post-v"_s));
    t.tap(FeedCardHit::Kind::like);  // while saving: ignored
    TRY_VERIFY(!t.card->actions()->videoActions()->isBusy(u"post-v"_s));
    QVERIFY(t.shownLiked());
    const QString reaction = u"exploreVideos/v/reactions/"_s + t.ada;
    QCOMPARE(kit::test::await(t.f.bed.admin().doc(reaction).get()).get(u"type"_s).asString(), u"love"_s);
    TRY_COMPARE(t.videoSeenBy(u"bola"_s, u"v"_s).value(u"reactionCounts"_s).asMap().value(u"love"_s).asInt(), qint64(1));
    // No feed like was written for it.
    QVERIFY(!kit::test::await(t.f.bed.admin().doc(u"feedPosts/post-v/likes/"_s + t.ada).get()).exists());

    t.tap(FeedCardHit::Kind::like);
    QVERIFY(!t.shownLiked());
    TRY_VERIFY(!t.card->actions()->videoActions()->isBusy(u"post-v"_s));
    QVERIFY(!kit::test::await(t.f.bed.admin().doc(reaction).get()).exists());
    TRY_COMPARE(t.videoSeenBy(u"bola"_s, u"v"_s).value(u"reactionCounts"_s).asMap().value(u"love"_s).asInt(), qint64(0));
  }

  // A viewer who already reacted, with any type, sees the row liked once the answer is in.
  void anEarlierReactionShowsAsLiked() {
    CardFlow t;
    t.storeVideo(u"v"_s);
    kit::test::await(t.f.bed.admin().doc(u"exploreVideos/v/reactions/"_s + t.ada).set({{u"type"_s, u"fire"_s}}));
    t.open(CardFlow::videoPost(u"v"_s));
    TRY_VERIFY(t.shownLiked());
  }

  // A video that is gone: the like flips back with the fixed sentence, the reply says the video is gone.
  void aGoneVideoSaysSo() {
    CardFlow t;
    t.open(CardFlow::videoPost(u"gone"_s));
    t.tap(FeedCardHit::Kind::like);
    QVERIFY(t.shownLiked());
    TRY_VERIFY(t.f.snackText().contains(u"Could not save your reaction."_s));
    QVERIFY(!t.shownLiked());
    t.f.clearSnacks();
    t.tap(FeedCardHit::Kind::reply);
    TRY_VERIFY(t.f.snackText().contains(u"This video is no longer on Flow."_s));
    QVERIFY(!t.f.nav->findChild<FlowCommentsSheet *>());
  }

  // The reply of a video post opens the video's comments; a comment sent there is the video's, and
  // another account reads it.
  void commentsOpenOnTheVideo() {
    CardFlow t;
    t.storeVideo(u"v"_s);
    t.open(CardFlow::videoPost(u"v"_s));
    t.tap(FeedCardHit::Kind::reply);
    FlowCommentsSheet *sheet = nullptr;
    TRY_VERIFY((sheet = t.f.nav->findChild<FlowCommentsSheet *>()));
    sheet->input()->setPlainText(u"Lovely light"_s);
    sheet->sendButton()->click();
    TRY_COMPARE(sheet->rows().size(), 1);
    TRY_VERIFY(!sheet->isSending());
    const auto comments =
        kit::test::await(t.f.bed.client(u"bola"_s).firestore().collection(u"exploreVideos/v/comments"_s).get());
    QCOMPARE(comments.size(), 1);
    QCOMPARE(comments.docs()[0].get(u"text"_s).asString(), u"Lovely light"_s);
    QCOMPARE(comments.docs()[0].get(u"authorId"_s).asString(), t.ada);
    TRY_COMPARE(t.videoSeenBy(u"bola"_s, u"v"_s).value(u"commentCount"_s).asInt(), qint64(1));
    // The feed post got no reply of its own.
    QVERIFY(kit::test::await(t.f.bed.admin().collection(u"feedPosts/post-v/comments"_s).get()).empty());
  }
};

TALVIK_TEST(FeedCardFlowTest)
#include "tst_feed_card_flow.moc"
