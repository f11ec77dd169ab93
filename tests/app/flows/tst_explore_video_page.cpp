// The Flow video page alone, over a fake player: what it draws for the screen's state, the tap rule
// with the hiding rail, the side rail's actions and the first-reaction flight.
#include <QLabel>
#include <QTest>

#include "app/flows/pager/explore_video_page.h"
#include "app/flows/pager/flow_side_rail.h"
#include "kit/media_fakes.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/tiny_image.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace talvik::test;

namespace {

// A record of v1 with just the fields the page needs; entries in `extra` are inserted last and so
// win over these.
ExploreVideoRecord video(const kit::Map &extra = {}) {
  kit::Map data{{u"ownerId"_s, u"bola"_s}, {u"ownerName"_s, u"Bola"_s}, {u"mediaUrl"_s, u"https://media.test/v1.mp4"_s},
                {u"createdAt"_s, u"2026-03-01T10:00:00.000"_s}};
  for (const auto &e : extra) data.insert(e.key, e.value);
  return ExploreVideoRecord::fromData(u"v1"_s, data);
}

// Opens one page on a fake clock and notes each action it raises by name in `raised`. The
// callbacks capture `this`, so a Page must stay where it was built and not be copied or moved.
struct Page {
  explicit Page(const ExploreVideoRecord &record = video()) : f(CloudTestbedOptions{.fakeClock = true}) {
    // Tells the fake playback that this address exists and lasts 9000 ms. It must match the
    // address loadedPlayer() initialises and the record's mediaUrl.
    f.bed.videoPlayback().sources.insert(QUrl(u"https://media.test/v1.mp4"_s), 9000);
    ExploreVideoPageActions actions;
    actions.onRetry = [this] { raised << u"retry"_s; };
    actions.onRepost = [this] { raised << u"repost"_s; };
    actions.onReact = [this] { raised << u"react"_s; };
    actions.onComment = [this] { raised << u"comment"_s; };
    actions.onDoubleTap = [this] { raised << u"double"_s; };
    actions.onBuy = [this] { raised << u"buy"_s; };
    actions.onMore = [this] { raised << u"more"_s; };
    page = f.open<ExploreVideoPage>([&] { return new ExploreVideoPage(record, actions); });
  }
  // A loaded player, handed to the page as the screen does.
  kit::fakes::FakeVideoPlayer *loadedPlayer() {
    // The page gets a bare pointer, so `owned` has to keep the player alive. A second call would
    // replace the first player.
    owned = f.bed.videoPlayback().createPlayer();
    auto *p = static_cast<kit::fakes::FakeVideoPlayer *>(owned.get());
    auto init = p->initialize(QUrl(u"https://media.test/v1.mp4"_s));
    kit::test::await(std::move(init));
    return p;
  }
  // Replaces the whole state, so fields that are not named go back to their defaults: set({}) also
  // clears busy, the reaction and the player.
  void set(ExploreVideoPageState s) { page->setState(s); }
  SideAction *action(const QString &name) { return page->findChild<SideAction *>(name); }

  AppScreenFixture f;
  ExploreVideoPage *page = nullptr;
  std::unique_ptr<kit::VideoPlayer> owned;
  QStringList raised;
};

}  // namespace

class ExploreVideoPageTest : public QObject {
  Q_OBJECT
 private slots:
  void titlePlacement_data() {
    QTest::addColumn<double>("titleY");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("processing");
    QTest::addColumn<int>("top");
    // 0.04 × 900 = 36, which is inside the limits and used as it is.
    QTest::newRow("plain") << 0.04 << 900 << false << 36;
    // The same title would start at 36, but the badge shown while processing pushes it down to 52.
    QTest::newRow("below the badge") << 0.04 << 900 << true << 52;
    // 0.72 × 100 would be 72. The result of 52 keeps 48 free below the title's top.
    QTest::newRow("clear of the bottom") << 0.72 << 100 << false << 52;
    // Keeping 48 free would leave a top of 2 here, so the upper limit wins and the title stays at
    // 12. With the badge, as in the next row, the same rule gives 52.
    QTest::newRow("too short for both") << 0.5 << 50 << false << 12;
    QTest::newRow("too short with the badge") << 0.5 << 90 << true << 52;
  }
  void titlePlacement() {
    QFETCH(double, titleY);
    QFETCH(int, height);
    QFETCH(bool, processing);
    QTEST(ExploreVideoPage::titleTopFor(titleY, height, processing), "top");
  }

  void heartAndProgressCurves() {
    QCOMPARE(ExploreVideoPage::heartScale(0), 0.0);
    // The heart grows past its full size to 1.2 and then settles back to 1.0.
    QCOMPARE(ExploreVideoPage::heartScale(0.35), 1.2);
    QCOMPARE(ExploreVideoPage::heartScale(1.0), 1.0);
    QCOMPARE(ExploreVideoPage::heartOpacity(0.7), 1.0);
    // Fading runs from 0.7 to 1.0, so 0.85 is halfway. The result is not exact in floating point,
    // hence the tolerance.
    QVERIFY(qAbs(ExploreVideoPage::heartOpacity(0.85) - 0.5) < 1e-9);
    QCOMPARE(ExploreVideoPage::heartOpacity(1.0), 0.0);
    // A length of zero means it is not known yet; the answer is 0 instead of a division by zero. A
    // position past the end, as in 9500 of 9000, is held at 1.
    QCOMPARE(ExploreVideoPage::progressOf(500, 0), 0.0);
    QCOMPARE(ExploreVideoPage::progressOf(4500, 9000), 0.5);
    QCOMPARE(ExploreVideoPage::progressOf(9500, 9000), 1.0);
  }

  // The media layer for what the screen knows.
  void mediaLayer_data() {
    QTest::addColumn<bool>("preview");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<bool>("blocked");
    QTest::addColumn<int>("media");
    using M = ExploreVideoPage::Media;
    // These rows fix the order of precedence: a loaded video comes first, then the blocked state,
    // then the preview, and the spinner or error mark appear when there is none of these.
    QTest::newRow("preview while loading, even failed") << true << false << true << false << int(M::previewOnly);
    QTest::newRow("no preview: spinner") << false << false << false << false << int(M::spinner);
    QTest::newRow("no preview, failed: error mark") << false << false << true << false << int(M::errorMark);
    QTest::newRow("blocked: play button") << true << false << false << true << int(M::retryButton);
    QTest::newRow("blocked but loaded: the video") << false << true << false << true << int(M::video);
  }
  void mediaLayer() {
    QTest::failOnWarning(QRegularExpression(u"QPainter"_s));  // a resting rail paints without nested effects
    QFETCH(bool, preview);
    QFETCH(bool, loaded);
    QFETCH(bool, failed);
    QFETCH(bool, blocked);
    kit::Map extra;
    if (preview) extra.insert(u"mediaPreviewBase64"_s, tinyImageBase64({9, 16}, Qt::red));
    Page t(video(extra));
    ExploreVideoPageState s;
    s.failed = failed;
    s.blocked = blocked;
    kit::fakes::FakeVideoPlayer *player = loaded ? t.loadedPlayer() : nullptr;
    // A null controller is how the screen says that no video is loaded yet.
    s.controller = player;
    t.set(s);
    QTEST(int(t.page->media()), "media");
    // A tap while blocked retries and toggles nothing.
    t.page->tap();
    // In the blocked row with a loaded player the tap must raise the retry and leave the player
    // paused.
    if (blocked) {
      QCOMPARE(t.raised, QStringList{u"retry"_s});
      if (player) QVERIFY(!player->playing());
    }
  }

  // A tap plays or pauses; with the rail hidden, one near the right edge only brings the rail back.
  void tapRuleWithHiddenRail() {
    Page t;
    kit::fakes::FakeVideoPlayer *player = t.loadedPlayer();
    t.set({.controller = player});
    t.page->tap();
    QVERIFY(player->playing());
    QVERIFY(t.page->railVisible());
    // Moves the fake clock far enough after the tap for the rail to hide while the video plays.
    t.f.bed.clock()->advance(3300);
    QVERIFY(!t.page->railVisible());
    const int w = t.page->window()->width();
    // tapDown passes on where the finger landed, and tap() then decides by it. Four fifths of the
    // width counts as near the right edge.
    t.page->tapDown(0.8 * w);
    t.page->tap();
    // The first tap was spent on bringing the rail back. The same tap again, now with the rail
    // visible, pauses the video.
    QVERIFY(player->playing());
    QVERIFY(t.page->railVisible());
    t.page->tapDown(0.8 * w);
    t.page->tap();
    QVERIFY(!player->playing());
    // The progress line follows the player.
    player->advanceTo(4500);
    // 4500 of the 9000 ms registered for this address.
    QCOMPARE(t.page->progressValue(), 0.5);
  }

  // Who sees Repost, what it reads and whether a tap does anything.
  void repostAction_data() {
    QTest::addColumn<bool>("owner");
    QTest::addColumn<bool>("allow");
    QTest::addColumn<int>("reposts");
    QTest::addColumn<QString>("label");  // empty: not shown
    QTest::addColumn<bool>("raises");
    QTest::newRow("owner, no reposts") << true << true << 0 << QString() << false;
    // The owner sees the count even with reposts turned off, but a click on it raises nothing.
    QTest::newRow("owner with reposts") << true << false << 3 << u"3"_s << false;
    // With a count of zero the label is the word instead of the number.
    QTest::newRow("viewer, reposts allowed") << false << true << 0 << u"Repost"_s << true;
    QTest::newRow("viewer, not allowed") << false << false << 5 << QString() << false;
  }
  void repostAction() {
    QFETCH(bool, owner);
    QFETCH(bool, allow);
    QFETCH(int, reposts);
    QFETCH(QString, label);
    Page t(video({{u"allowRepost"_s, allow}, {u"repostCount"_s, reposts}}));
    t.set({.isOwner = owner});
    SideAction *repost = t.action(u"flowRepost"_s);
    QCOMPARE(repost->isVisible(), !label.isEmpty());
    // A hidden action has no label or click to check, so the row ends here.
    if (label.isEmpty()) return;
    QCOMPARE(repost->labelText(), label);
    QTest::mouseClick(repost, Qt::LeftButton);
    QFETCH(bool, raises);
    QCOMPARE(t.raised.contains(u"repost"_s), raises);
  }

  // Counts in full digits, the busy More action, the buy button only with a business.
  void railAndInfo() {
    // The price alone is set, without a business, so there must be no buy button.
    Page t(video({{u"commentCount"_s, 1234}, {u"priceKobo"_s, 250000}}));
    QCOMPARE(t.action(u"flowComment"_s)->labelText(), u"1234"_s);
    QVERIFY(!t.page->findChild<BuyNowButton *>());
    t.set({.busy = true, .progress = 0.456});
    // 0.456 is shown as a rounded percentage, 46%. While busy the label gives the progress and the
    // click on More is ignored.
    QCOMPARE(t.action(u"flowMore"_s)->labelText(), u"46%"_s);
    QTest::mouseClick(t.action(u"flowMore"_s), Qt::LeftButton);
    QVERIFY(t.raised.isEmpty());
    t.set({});
    QTest::mouseClick(t.action(u"flowMore"_s), Qt::LeftButton);
    QCOMPARE(t.raised, QStringList{u"more"_s});

    Page sale(video({{u"priceKobo"_s, 250000}, {u"businessId"_s, u"b1"_s}, {u"businessName"_s, u"Bola Foods"_s}}));
    auto *buy = sale.page->findChild<BuyNowButton *>();
    QVERIFY(buy && buy->isVisible());
    // The price is stored in kobo, a hundredth of a naira: 250000 becomes ₦2,500.
    QCOMPARE(buy->text(), u"Buy ₦2,500"_s);
    QCOMPARE(buy->accessibleName(), u"Buy for ₦2,500"_s);
    QTest::mouseClick(buy, Qt::LeftButton);
    QCOMPARE(sale.raised, QStringList{u"buy"_s});
    // The first page is still open beside the second one and must not have changed.
    QCOMPARE(t.action(u"flowComment"_s)->labelText(), u"1234"_s);
    Page none;
    QCOMPARE(none.action(u"flowComment"_s)->labelText(), u"Comment"_s);
  }

  // The first reaction flies once; a change of reaction does not. A double tap stores the heart.
  void reactionFlightAndHeart() {
    Page t;
    t.set({.myReaction = u"love"_s});
    QCOMPARE(t.page->flights(), 1);
    t.set({.myReaction = u"wow"_s});
    QCOMPARE(t.page->flights(), 1);
    // Taking the reaction away resets the rule, so the next one counts as a first reaction again
    // and the number of flights goes to 2.
    t.set({});
    t.set({.myReaction = u"love"_s});
    QCOMPARE(t.page->flights(), 2);
    // The page shows the heart where the finger was and raises the action.
    t.page->doubleTap(QPointF(100, 200));
    QCOMPARE(t.page->heartAt(), std::optional<QPointF>(QPointF(100, 200)));
    QVERIFY(t.raised.contains(u"double"_s));
  }
};

TALVIK_TEST(ExploreVideoPageTest)
#include "tst_explore_video_page.moc"
