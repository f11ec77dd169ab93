// A person's Flow videos: the live list the profiles show, the tile grid, and the viewer it opens.
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/flows/explore_video_record.h"
#include "app/flows/flow_reaction_views.h"
#include "app/flows/flow_video_viewer_screen.h"
#include "app/flows/pager/explore_video_page.h"
#include "app/flows/pager/flow_side_rail.h"
#include "app/flows/explore_service.h"
#include "app/flows/flow_author_bar.h"
#include "app/flows/flow_comments_sheet.h"
#include "app/flows/flow_video_tile_grid.h"
#include "app/common/media/reaction_picker.h"
#include "kit/ui/page_view.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/tiny_image.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace talvik::test;

namespace {

struct GridVideos {
  GridVideos() {
    ada = f.bed.ensureAccount(u"ada"_s);
    bola = f.bed.ensureAccount(u"bola"_s);
  }
  // A stored video of `owner`; `extra` overrides the defaults.
  void add(const QString &id, const QString &owner, const QString &createdAt, const kit::Map &extra = {}) {
    kit::Map doc{{u"ownerId"_s, owner},           {u"ownerName"_s, u"Owner"_s},
                 {u"mediaUrl"_s, u"https://media.test/"_s + id + u".mp4"_s},
                 {u"processingStatus"_s, u"ready"_s}, {u"createdAt"_s, createdAt},
                 {u"viewCount"_s, 0},                 {u"commentCount"_s, 0},
                 {u"active"_s, true}};
    for (const auto &e : extra) doc.insert(e.key, e.value);
    kit::test::await(f.bed.admin().doc(u"exploreVideos/"_s + id).set(doc));
  }
  void playable(const QString &id) { f.bed.videoPlayback().sources.insert(QUrl(u"https://media.test/"_s + id + u".mp4"_s), 9000); }
  // The grid at the top of a page, as a profile places it.
  FlowVideoTileGrid *openGrid() {
    FlowVideoTileGrid *grid = nullptr;
    f.open<QWidget>([&] {
      auto *holder = new QWidget;
      auto *box = new QVBoxLayout(holder);
      grid = new FlowVideoTileGrid(ada);
      box->addWidget(grid);
      box->addStretch(1);
      return holder;
    });
    return grid;
  }
  qint64 views(const QString &id) {
    return kit::test::await(f.bed.admin().doc(u"exploreVideos/"_s + id).get()).get(u"viewCount"_s).asInt();
  }
  QStringList ids(const QList<ExploreVideoRecord> &list) {
    QStringList out;
    for (const ExploreVideoRecord &r : list) out << r.videoId;
    return out;
  }
  AppScreenFixture f;
  QString ada, bola;
};

}  // namespace

class FlowVideoGridTest : public QObject {
  Q_OBJECT
 private slots:
  void compactViews_data() {
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("text");
    for (auto [n, text] : std::initializer_list<std::pair<qint64, const char *>>{
             {0, "0"}, {999, "999"}, {1000, "1.0K"}, {1234, "1.2K"}, {9999, "10.0K"}, {12345, "12K"},
             {999999, "1000K"}, {2500000, "2.5M"}, {45000000, "45M"}})
      QTest::newRow(text) << n << QString::fromLatin1(text);
  }
  void compactViews() {
    QFETCH(qint64, n);
    QTEST(FlowVideoTileGrid::compactViews(n), "text");
  }

  void recordsReadTheStoredFormat() {
    const ExploreVideoRecord plain = ExploreVideoRecord::fromData(u"v"_s, {});
    QCOMPARE(plain.processingStatus, u"ready"_s);
    QVERIFY(plain.active && !plain.allowRepost);
    QCOMPARE(plain.titleY, 0.06);
    const ExploreVideoRecord r = ExploreVideoRecord::fromData(
        u"v"_s, {{u"titleY"_s, 0.9}, {u"reactionCounts"_s, kit::Map{{u"like"_s, 2}, {u"love"_s, 0}, {u"sad"_s, kit::Value()}}},
                 {u"priceKobo"_s, 5000}, {u"viewCount"_s, 12.7}, {u"mediaPreviewBase64"_s, u"%%not base64"_s}});
    QCOMPARE(r.titleY, 0.72);
    QCOMPARE(r.totalReactions(), qint64(2));
    QCOMPARE(r.viewCount, qint64(12));
    QVERIFY(!r.isForSale());  // a price without a business
    QVERIFY(!r.thumbnailBytes().has_value());
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, ExploreVideoRecord::fromData(u"v"_s, {{u"commentCount"_s, u"3"_s}}));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, ExploreVideoRecord::fromData(u"v"_s, {{u"reactionCounts"_s, 3}}));
    QCOMPARE(parseHexColor(u"#00A6D6"_s), std::optional<QColor>(QColor(0xFF00A6D6)));
    QCOMPARE(parseHexColor(u"80FFFFFF"_s)->alpha(), 0x80);
    QVERIFY(!parseHexColor(u"zz"_s) && !parseHexColor(u"  "_s));
  }

  void theOwnersActiveVideosNewestFirst() {
    GridVideos v;
    v.add(u"old"_s, v.ada, u"2026-01-10T09:00:00.000"_s);
    v.add(u"new"_s, v.ada, u"2026-01-12T09:00:00.000"_s);
    v.add(u"mid"_s, v.ada, u"2026-01-11T09:00:00.000"_s, {{u"processingStatus"_s, u"processing"_s}});
    v.add(u"gone"_s, v.ada, u"2026-01-13T09:00:00.000"_s, {{u"active"_s, false}});
    v.add(u"other"_s, v.bola, u"2026-01-14T09:00:00.000"_s);
    v.f.bed.signInAs(u"bola"_s);
    const ExploreService service;
    std::optional<QList<ExploreVideoRecord>> seen;
    kit::Subscription sub = service.watchUserExploreVideos(v.ada).listen(
        this, [&](const QList<ExploreVideoRecord> &list) { seen = list; });
    TRY_VERIFY(seen.has_value());
    QCOMPARE(v.ids(*seen), (QStringList{u"new"_s, u"mid"_s, u"old"_s}));
    // A later post shows at the top of the live list.
    v.add(u"newest"_s, v.ada, u"2026-01-15T09:00:00.000"_s);
    TRY_COMPARE(v.ids(*seen).value(0), u"newest"_s);

    std::optional<QList<ExploreVideoRecord>> none;
    kit::Subscription empty = service.watchBusinessExploreVideos(QString()).listen(
        this, [&](const QList<ExploreVideoRecord> &list) { none = list; });
    TRY_VERIFY(none.has_value());
    QVERIFY(none->isEmpty());
  }

  void theGridHeaderTilesAndTap() {
    GridVideos v;
    v.add(u"a"_s, v.ada, u"2026-01-12T09:00:00.000"_s,
          {{u"viewCount"_s, 1234}, {u"priceKobo"_s, 250000}, {u"mediaPreviewBase64"_s, tinyImageBase64({9, 16})}});
    v.add(u"b"_s, v.ada, u"2026-01-11T09:00:00.000"_s, {{u"title"_s, u"  Jollof day  "_s}});
    v.add(u"c"_s, v.ada, u"2026-01-10T09:00:00.000"_s, {{u"viewCount"_s, 5}, {u"processingStatus"_s, u"processing"_s}});
    v.add(u"d"_s, v.ada, u"2026-01-09T09:00:00.000"_s);
    v.f.bed.signInAs(u"bola"_s);
    FlowVideoTileGrid *grid = v.openGrid();
    TRY_COMPARE(grid->videos().size(), 4);
    QCOMPARE(grid->summary(), u"4 · 1.2K views"_s);
    QCOMPARE(grid->findChild<QLabel *>(u"flowVideoSummary"_s)->text(), grid->summary());

    const FlowVideoTileFace sold = FlowVideoTileGrid::faceOf(grid->videos()[0]);
    QCOMPARE(sold.views, u"1.2K"_s);
    QCOMPARE(sold.price, u"₦2,500"_s);
    QVERIFY(sold.hasPreview);
    const FlowVideoTileFace plain = FlowVideoTileGrid::faceOf(grid->videos()[1]);
    QVERIFY(plain.views.isEmpty() && plain.price.isEmpty() && !plain.hasPreview);
    QCOMPARE(plain.missingTitle, u"Jollof day"_s);
    QVERIFY(FlowVideoTileGrid::faceOf(grid->videos()[3]).missingTitle.isEmpty());  // the camera icon

    // Three portrait columns 2 px apart; the fourth tile starts a second row.
    QWidget *tiles = grid->tilesView();
    const QRect first = grid->tileRect(0), second = grid->tileRect(1), fourth = grid->tileRect(3);
    QVERIFY(qAbs(first.width() * 16.0 / 9.0 - first.height()) <= 1.0);
    QVERIFY(qAbs(second.left() - first.right() - 1 - 2) <= 1);
    QCOMPARE(fourth.left(), 0);
    QCOMPARE(fourth.top(), first.bottom() + 1 + 2);
    TRY_COMPARE(tiles->height(), fourth.bottom() + 1);

    QTest::mouseClick(tiles, Qt::LeftButton, {}, grid->tileRect(2).center());
    FlowVideoViewerScreen *viewer = nullptr;
    TRY_VERIFY((viewer = v.f.nav->findChild<FlowVideoViewerScreen *>()));
    QCOMPARE(viewer->currentIndex(), 2);
    QCOMPARE(viewer->currentRecord().videoId, u"c"_s);
    QCOMPARE(viewer->pager()->count(), 4);
    QCOMPARE(viewer->pager()->currentPage(), 2);
  }

  void noVideosDrawNothing() {
    GridVideos v;
    v.f.bed.signInAs(u"bola"_s);
    FlowVideoTileGrid *grid = v.openGrid();
    QCoreApplication::processEvents();
    QVERIFY(grid->summary().isEmpty());
    QVERIFY(!grid->tilesView()->isVisible());
    QCOMPARE(grid->sizeHint().height(), 0);
  }

  void theViewerPlaysCountsAndPages() {
    GridVideos v;
    v.add(u"a"_s, v.ada, u"2026-01-12T09:00:00.000"_s,
          {{u"title"_s, u"  Fresh bread "_s + QString(u"and more bread "_s).repeated(30)}, {u"titleColor"_s, u"#FFC107"_s}});
    v.add(u"b"_s, v.ada, u"2026-01-11T09:00:00.000"_s,
          {{u"reactionCounts"_s, kit::Map{{u"love"_s, 3}}}, {u"ownerName"_s, u"Ada B"_s}});
    v.add(u"c"_s, v.ada, u"2026-01-10T09:00:00.000"_s);  // its player fails
    v.playable(u"a"_s);
    v.playable(u"b"_s);
    const QString carl = v.f.bed.ensureAccount(u"carl"_s), dayo = v.f.bed.ensureAccount(u"dayo"_s);
    for (const QString &uid : {v.bola, carl, dayo})
      kit::test::await(v.f.bed.admin().doc(u"exploreVideos/b/reactions/"_s + uid).set({{u"type"_s, u"love"_s}}));
    v.f.bed.signInAs(u"bola"_s);
    const QList<ExploreVideoRecord> list = kit::test::await(ExploreService().watchUserExploreVideos(v.ada).first());
    auto *viewer = v.f.open<FlowVideoViewerScreen>([&] { return new FlowVideoViewerScreen(list, 0); });
    auto &players = v.f.bed.videoPlayback().players;
    TRY_VERIFY(viewer->currentController() && viewer->currentController()->playing());
    TRY_COMPARE(v.views(u"a"_s), qint64(1));
    QVERIFY(!viewer->deleteButton()->isVisible());  // not the owner
    QVERIFY(!viewer->myReaction());
    QCOMPARE(viewer->commentCountText(), u"Comment"_s);
    QCOMPARE(viewer->authorBar()->author().ownerId, v.ada);
    QVERIFY(viewer->authorBar()->isVisible());
    // The title in its colour, cut to three lines.
    auto *title = viewer->pager()->page(0)->findChild<QLabel *>(u"flowViewerTitle"_s);
    QVERIFY(title->text().startsWith(u"Fresh bread and more"_s));
    QVERIFY(title->text().count(u'\n') <= 2 && title->text().endsWith(u"…"_s));
    QVERIFY(title->styleSheet().contains(u"#ffffc107"_s));
    QVERIFY(!viewer->pager()->page(1)->findChild<QLabel *>(u"flowViewerTitle"_s));

    viewer->toggleMute();
    QCOMPARE(viewer->soundButton()->toolTip(), u"Unmute"_s);
    viewer->pager()->jumpToPage(1);
    TRY_COMPARE(viewer->currentIndex(), 1);
    TRY_COMPARE(viewer->myReaction(), std::optional<QString>(u"love"_s));
    QCOMPARE(viewer->reactionCountText(), FlowReactionSideAction(u"love"_s).label());
    QCOMPARE(viewer->authorBar()->author().ownerName, u"Ada B"_s);  // the bar follows the page
    // The comments open over the video, which plays on beneath the sheet.
    QTest::mouseClick(viewer->commentsButton(), Qt::LeftButton);
    TRY_VERIFY(v.f.nav->findChild<FlowCommentsSheet *>());
    QVERIFY(viewer->currentController()->playing());
    v.f.nav->pop();
    TRY_VERIFY(!v.f.nav->findChild<FlowCommentsSheet *>());
    TRY_COMPARE(v.views(u"b"_s), qint64(1));
    QCOMPARE(players.size(), 2);
    QVERIFY(!v.f.bed.videoPlayback().isLive(0));  // the first page's player went with its page
    QVERIFY(v.f.bed.videoPlayback().isLive(1));
    QCOMPARE(players[1]->volume(), 0.0);             // still muted

    // A player that cannot load still counts the view; the second look counts nothing.
    viewer->pager()->jumpToPage(2);
    TRY_COMPARE(v.views(u"c"_s), qint64(1));
    QVERIFY(!viewer->currentController());
    viewer->pager()->jumpToPage(0);
    TRY_VERIFY(viewer->currentController() && viewer->currentController()->isInitialized());
    QCOMPARE(v.views(u"a"_s), qint64(1));
    int live = 0;
    for (int i = 0; i < players.size(); ++i) live += v.f.bed.videoPlayback().isLive(i) ? 1 : 0;
    QCOMPARE(live, 1);

    // A tap pauses and plays again.
    QTest::mouseClick(viewer->pager(), Qt::LeftButton, {}, viewer->pager()->rect().center());
    QVERIFY(!viewer->currentController()->playing());
    QTest::mouseClick(viewer->pager(), Qt::LeftButton, {}, viewer->pager()->rect().center());
    QVERIFY(viewer->currentController()->playing());
  }

  // The viewer's rail puts each action where the Flow screen's page has it, whoever is looking and
  // whether or not that page shows a Repost.
  void theViewerRailMatchesTheFlowPage() {
    GridVideos v;
    v.add(u"a"_s, v.ada, u"2026-01-12T09:00:00.000"_s, {{u"allowRepost"_s, true}});
    v.f.bed.signInAs(u"ada"_s);
    const QList<ExploreVideoRecord> mine = kit::test::await(ExploreService().watchUserExploreVideos(v.ada).first());
    auto *viewer = v.f.open<FlowVideoViewerScreen>([&] { return new FlowVideoViewerScreen(mine, 0); });
    const auto placeIn = [](QWidget *screen, const char *name) {
      auto *w = screen->findChild<QWidget *>(QString::fromLatin1(name));
      return w ? QRect(w->mapTo(screen->window(), QPoint(0, 0)), w->size()) : QRect();
    };
    for (const bool owner : {true, false}) {
      ExploreVideoPageActions none;
      ExploreVideoPageState state;
      state.isOwner = owner;  // the owner of a video nobody reposted has no Repost
      auto *page = v.f.open<ExploreVideoPage>([&] { return new ExploreVideoPage(mine.first(), none); });
      page->setState(state);
      page->resize(viewer->size());
      QCoreApplication::processEvents();
      QCOMPARE(placeIn(viewer, "flowViewerComments"), placeIn(page, "flowComment"));
      QCOMPARE(placeIn(viewer, "flowViewerReact"), placeIn(page, "flowReact"));
      QCOMPARE(placeIn(viewer, "flowViewerDelete"), placeIn(page, "flowMore"));
      v.f.nav->pop();
      TRY_VERIFY(!v.f.nav->findChild<ExploreVideoPage *>());
    }
  }

  void theOwnerCountsNoViewAndMayDelete() {
    GridVideos v;
    v.add(u"a"_s, v.ada, u"2026-01-12T09:00:00.000"_s);
    v.add(u"r"_s, v.bola, u"2026-01-13T09:00:00.000"_s,
          {{u"repostOfVideoId"_s, u"a"_s}, {u"repostOfOwnerId"_s, v.ada}, {u"repostOfOwnerName"_s, u"Ada"_s}});
    v.playable(u"a"_s);
    v.playable(u"r"_s);
    v.f.bed.signInAs(u"ada"_s);
    const QList<ExploreVideoRecord> mine = kit::test::await(ExploreService().watchUserExploreVideos(v.ada).first());
    auto *viewer = v.f.open<FlowVideoViewerScreen>([&] { return new FlowVideoViewerScreen(mine, 0); });
    TRY_VERIFY(viewer->currentController() && viewer->currentController()->playing());
    QVERIFY(viewer->deleteButton()->isVisible());
    QCoreApplication::processEvents();
    QCOMPARE(v.views(u"a"_s), qint64(0));
    // Bola's repost of Ada's video, opened by Ada: her own video's view is not counted either.
    const QList<ExploreVideoRecord> reposts = kit::test::await(ExploreService().watchUserExploreVideos(v.bola).first());
    auto *second = v.f.open<FlowVideoViewerScreen>([&] { return new FlowVideoViewerScreen(reposts, 0); });
    TRY_VERIFY(second->currentController() && second->currentController()->playing());
    QVERIFY(!second->deleteButton()->isVisible());
    QCoreApplication::processEvents();
    QCOMPARE(v.views(u"a"_s) + v.views(u"r"_s), qint64(0));
    // The viewer beneath was covered by the second one, and paused.
    QVERIFY(!viewer->currentController()->playing());
  }

  void theViewerReactsAndTheOwnerTakesItDown() {
    GridVideos v;
    v.add(u"a"_s, v.ada, u"2026-01-12T09:00:00.000"_s);
    v.playable(u"a"_s);
    v.f.bed.signInAs(u"ada"_s);
    const QList<ExploreVideoRecord> mine = kit::test::await(ExploreService().watchUserExploreVideos(v.ada).first());
    auto *viewer = v.f.open<FlowVideoViewerScreen>([&] { return new FlowVideoViewerScreen(mine, 0); });
    TRY_VERIFY(viewer->currentController() && viewer->currentController()->playing());
    const auto stored = [&] { return kit::test::await(v.f.bed.admin().doc(u"exploreVideos/a"_s).get()); };

    viewer->reactionButton()->click();
    ReactionCell *love = nullptr;
    const auto findLove = [&] {
      for (ReactionCell *cell : v.f.nav->findChildren<ReactionCell *>())
        if (cell->isVisible() && cell->reaction().id == u"love"_s) return cell;
      return static_cast<ReactionCell *>(nullptr);
    };
    TRY_VERIFY((love = findLove()));
    love->click();
    TRY_COMPARE(viewer->myReaction(), std::optional<QString>(u"love"_s));
    TRY_COMPARE(stored().get(u"reactionCounts.love"_s).asInt(), qint64(1));

    QTest::mouseClick(viewer->deleteButton(), Qt::LeftButton);
    QPushButton *confirm = nullptr;
    TRY_VERIFY((confirm = buttonWithText(v.f.nav.get(), u"Delete"_s)));
    confirm->click();
    TRY_VERIFY(stored().get(u"active"_s).optBool() == false);
    QCOMPARE(stored().get(u"deletedBy"_s).asString(), v.ada);
    TRY_VERIFY(!v.f.nav->findChild<FlowVideoViewerScreen *>());
  }

  void aRepostsViewCountsOnItsSource() {
    GridVideos v;
    const QString carl = v.f.bed.ensureAccount(u"carl"_s);
    v.add(u"a"_s, v.ada, u"2026-01-12T09:00:00.000"_s);
    v.add(u"r"_s, v.bola, u"2026-01-13T09:00:00.000"_s, {{u"repostOfVideoId"_s, u"a"_s}, {u"repostOfOwnerId"_s, v.ada}});
    v.playable(u"r"_s);
    v.f.bed.signInAs(u"carl"_s);
    const QList<ExploreVideoRecord> reposts = kit::test::await(ExploreService().watchUserExploreVideos(v.bola).first());
    v.f.open<FlowVideoViewerScreen>([&] { return new FlowVideoViewerScreen(reposts, 0); });
    TRY_COMPARE(v.views(u"a"_s), qint64(1));
    QCOMPARE(v.views(u"r"_s), qint64(0));
    QVERIFY(kit::test::await(v.f.bed.admin().doc(u"exploreVideos/a/views/"_s + carl).get()).exists());
  }

  void reactingTogglesAndMovesTotals() {
    GridVideos v;
    v.add(u"a"_s, v.ada, u"2026-01-12T09:00:00.000"_s);
    v.f.bed.signInAs(u"bola"_s);
    const ExploreService service;
    const ExploreVideoRecord record = kit::test::await(service.watchUserExploreVideos(v.ada).first()).at(0);
    const auto counts = [&] {
      return kit::test::await(v.f.bed.admin().doc(u"exploreVideos/a"_s).get()).get(u"reactionCounts"_s).asMap();
    };
    kit::test::await(service.setReaction(record, u"like"_s));
    kit::test::await(service.setReaction(record, u"sad"_s));
    TRY_COMPARE(counts().value(u"sad"_s).asInt(), qint64(1));
    QCOMPARE(counts().value(u"like"_s).asInt(), qint64(0));
    QCOMPARE(kit::test::await(service.myReactionType(u"a"_s)), std::optional<QString>(u"sad"_s));
    kit::test::await(service.setReaction(record, u"sad"_s));  // the same again takes it away
    TRY_COMPARE(counts().value(u"sad"_s).asInt(), qint64(0));
    QVERIFY(!kit::test::await(service.myReactionType(u"a"_s)));
  }
};

TALVIK_TEST(FlowVideoGridTest)
#include "tst_flow_video_grid.moc"
