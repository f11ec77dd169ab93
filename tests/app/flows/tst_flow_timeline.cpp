// The Flow pager's list: stored videos and picture posts merged newest first in pages of 8, the new
// pass once both run out, one listing per origin within a pass.
#include <QTest>

#include "app/common/errors/error_handler.h"
#include "app/flows/flow_timeline.h"
#include "support/app_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace talvik::test;

namespace {

struct Stored {
  Stored() {
    ada = bed.ensureAccount(u"ada"_s);
    bed.signInAs(u"ada"_s);
    ErrorHandler::setFrameworkErrorHook([this](const FrameworkErrorDetails &d) { reported << d.context; });
  }
  ~Stored() { ErrorHandler::setFrameworkErrorHook({}); }

  void video(const QString &id, const QString &createdAt, const kit::Map &extra = {}) {
    kit::Map doc{{u"ownerId"_s, ada}, {u"mediaUrl"_s, u"https://media.test/"_s + id + u".mp4"_s},
                 {u"createdAt"_s, createdAt}, {u"active"_s, true}};
    for (const auto &e : extra) doc.insert(e.key, e.value);
    kit::test::await(bed.admin().doc(u"exploreVideos/"_s + id).set(doc));
  }
  void post(const QString &id, const QString &createdAt, bool pictures = true) {
    kit::List urls;
    if (pictures) urls.push_back(u"https://media.test/"_s + id + u".jpg"_s);
    kit::test::await(bed.admin().doc(u"feedPosts/"_s + id).set(
        {{u"authorId"_s, ada}, {u"text"_s, u"pics"_s}, {u"imageUrls"_s, urls}, {u"flowKind"_s, u"images"_s},
         {u"createdAt"_s, createdAt}, {u"active"_s, true}}));
  }
  // Video n of a day, local time without a zone as the app writes them.
  static QString localAt(int minute) { return u"2026-03-01T10:%1:00.000"_s.arg(minute, 2, 10, QLatin1Char('0')); }

  std::shared_ptr<FlowTimeline> timeline() {
    return FlowTimeline::create(
        [this](std::optional<cloud::DocumentSnapshot> after) {
          ++videoReads;
          return videos.fetchFeedPage(after);
        },
        [this](std::optional<cloud::DocumentSnapshot> after) -> kit::Task<FeedFlowPage> {
          ++postReads;
          if (postsFail) throw std::runtime_error("posts are away");
          auto reading = posts.fetchFlowImagePostsPage(after);
          co_return co_await reading;
        });
  }
  // One load as the screen runs it: nothing when the timeline is over.
  static bool load(FlowTimeline &t) {
    if (!t.beginLoad()) return false;
    auto next = t.nextMergedPage();
    t.append(kit::test::await(std::move(next)));
    return true;
  }
  static QStringList ids(const FlowTimeline &t) {
    QStringList out;
    for (const FlowItem &i : t.items()) out << i.id();
    return out;
  }

  AppTestbed bed;
  ExploreService videos;
  FeedService posts;
  QString ada;
  int videoReads = 0;
  int postReads = 0;
  bool postsFail = false;
  QStringList reported;
};

}  // namespace

class FlowTimelineTest : public QObject {
  Q_OBJECT
 private slots:
  // Videos keep their writer's local time (TZ is Africa/Lagos, UTC+1); posts are UTC.
  void videoFirst_data() {
    QTest::addColumn<QString>("video");
    QTest::addColumn<QString>("post");
    QTest::addColumn<bool>("first");
    QTest::newRow("local 10:30 is 09:30Z, after the post") << u"2026-03-01T10:30:00.000"_s << u"2026-03-01T10:00:00.000Z"_s << false;
    QTest::newRow("local 11:30 is 10:30Z, before it") << u"2026-03-01T11:30:00.000"_s << u"2026-03-01T10:00:00.000Z"_s << true;
    QTest::newRow("the same instant: video") << u"2026-03-01T11:00:00.000"_s << u"2026-03-01T10:00:00.000Z"_s << true;
    QTest::newRow("post with an offset") << u"2026-03-01T11:00:00.000"_s << u"2026-03-01T12:30:00+02:00"_s << false;
    QTest::newRow("thread post in local time") << u"2026-03-01T11:00:00.000"_s << u"2026-03-01T11:00:00.001"_s << false;
    QTest::newRow("unreadable post goes last") << u"2026-03-01T11:00:00.000"_s << u"soon"_s << true;
    QTest::newRow("unreadable video goes last") << u""_s << u"2026-03-01T10:00:00.000Z"_s << false;
    QTest::newRow("both unreadable: video") << u"?"_s << u"?"_s << true;
  }
  void videoFirst() {
    QFETCH(QString, video);
    QFETCH(QString, post);
    QTEST(FlowTimeline::videoFirst(video, post), "first");
  }

  // 10 videos at local minutes 0..9 and posts at UTC between them: pages of 8 in instant order, each
  // source read only when its buffer has run out, posts without pictures left out.
  void mergesPagesNewestFirst() {
    Stored s;
    for (int m = 0; m < 10; ++m) s.video(u"v%1"_s.arg(m), Stored::localAt(m));
    // 09:03:30Z is local 10:03:30: between v3 and v4.
    s.post(u"p1"_s, u"2026-03-01T09:03:30.000Z"_s);
    s.post(u"p2"_s, u"2026-03-01T09:08:30.000Z"_s);
    s.post(u"bare"_s, u"2026-03-01T09:09:30.000Z"_s, false);
    auto t = s.timeline();
    QVERIFY(Stored::load(*t));
    QCOMPARE(Stored::ids(*t), (QStringList{u"v9"_s, u"p2"_s, u"v8"_s, u"v7"_s, u"v6"_s, u"v5"_s, u"v4"_s, u"p1"_s}));
    QCOMPARE(s.videoReads, 1);
    QCOMPARE(s.postReads, 1);
    QVERIFY(Stored::load(*t));
    QCOMPARE(Stored::ids(*t).mid(8), (QStringList{u"v3"_s, u"v2"_s, u"v1"_s, u"v0"_s}));
    QCOMPARE(s.videoReads, 2);  // the first video page was full
    QCOMPARE(s.postReads, 1);   // the post page was short: no second read
    QVERIFY(!t->hasMore());
  }

  // Both sources run out: with 5 items the pager ends; with 6 a new pass starts from the newest and
  // its pages carry the pass in their keys.
  void loopsOnlyFromSixItems_data() {
    QTest::addColumn<int>("videos");
    QTest::newRow("5") << 5;
    QTest::newRow("6") << 6;
  }
  void loopsOnlyFromSixItems() {
    QFETCH(int, videos);
    Stored s;
    for (int m = 0; m < videos; ++m) s.video(u"v%1"_s.arg(m), Stored::localAt(m));
    auto t = s.timeline();
    QVERIFY(Stored::load(*t));
    QCOMPARE(t->size(), videos);
    QCOMPARE(t->pageKey(0), u"v%1"_s.arg(videos - 1));
    if (videos < 6) {
      QVERIFY(!Stored::load(*t));
      QCOMPARE(t->loopLength(), 0);
      return;
    }
    QVERIFY(Stored::load(*t));
    QCOMPARE(t->loopLength(), 6);
    QCOMPARE(t->size(), 12);
    QCOMPARE(t->items()[6].id(), u"v5"_s);
    QCOMPARE(t->pageKey(0), u"v5@0"_s);
    QCOMPARE(t->pageKey(6), u"v5@1"_s);
    QCOMPARE(t->pageKey(11), u"v0@1"_s);
  }

  // A repost and its source in one pass: the one met first is listed; a new pass lists it again.
  void oneListingPerOrigin() {
    Stored s;
    s.video(u"src"_s, Stored::localAt(1));
    s.video(u"src_bola"_s, Stored::localAt(2), {{u"repostOfVideoId"_s, u"src"_s}});
    for (int m = 3; m < 7; ++m) s.video(u"v%1"_s.arg(m), Stored::localAt(m));
    auto t = s.timeline();
    QVERIFY(Stored::load(*t));
    QCOMPARE(Stored::ids(*t), (QStringList{u"v6"_s, u"v5"_s, u"v4"_s, u"v3"_s, u"src_bola"_s}));
    // 5 listed: the timeline is over, though 6 documents were read.
    QVERIFY(!Stored::load(*t));
  }

  // The post source fails: videos alone, the failure recorded and not retried in this pass.
  void failingPostsLeaveVideos() {
    Stored s;
    for (int m = 0; m < 9; ++m) s.video(u"v%1"_s.arg(m), Stored::localAt(m));
    s.post(u"p1"_s, u"2026-03-01T09:05:30.000Z"_s);
    s.postsFail = true;
    auto t = s.timeline();
    QVERIFY(Stored::load(*t));
    QCOMPARE(t->size(), 8);
    QCOMPARE(t->items()[0].id(), u"v8"_s);
    QCOMPARE(s.reported, QStringList{u"ExploreScreen.imagePosts"_s});
    s.postsFail = false;
    QVERIFY(Stored::load(*t));
    QCOMPARE(Stored::ids(*t).mid(8), QStringList{u"v0"_s});
    QCOMPARE(s.postReads, 1);
  }

  // A failed video read ends the load: the next one reads the same page again.
  void failedVideoReadIsRetried() {
    Stored s;
    for (int m = 0; m < 3; ++m) s.video(u"v%1"_s.arg(m), Stored::localAt(m));
    bool fail = true;
    auto t = FlowTimeline::create(
        [&](std::optional<cloud::DocumentSnapshot> after) -> kit::Task<ExploreFeedPage> {
          if (fail) throw std::runtime_error("offline");
          auto reading = s.videos.fetchFeedPage(after);
          co_return co_await reading;
        },
        [](std::optional<cloud::DocumentSnapshot>) -> kit::Task<FeedFlowPage> { co_return FeedFlowPage{}; });
    QVERIFY(t->beginLoad());
    auto first = t->nextMergedPage();
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, kit::test::await(std::move(first)));
    fail = false;
    QVERIFY(Stored::load(*t));
    QCOMPARE(Stored::ids(*t), (QStringList{u"v2"_s, u"v1"_s, u"v0"_s}));
  }

  // A seed, then the first page: the seed is not listed twice, and a video put in front keeps its
  // place in this pass.
  void seedAndFrontInsertAreNotRepeated() {
    Stored s;
    for (int m = 0; m < 4; ++m) s.video(u"v%1"_s.arg(m), Stored::localAt(m));
    auto t = s.timeline();
    t->seed(FlowItem(ExploreVideoRecord::fromData(u"v2"_s, {{u"createdAt"_s, Stored::localAt(2)}})));
    QVERIFY(t->atStart());
    t->insertFront(FlowItem(ExploreVideoRecord::fromData(u"v0"_s, {{u"createdAt"_s, Stored::localAt(0)}})));
    QVERIFY(Stored::load(*t));
    QCOMPARE(Stored::ids(*t), (QStringList{u"v0"_s, u"v2"_s, u"v3"_s, u"v1"_s}));
    QCOMPARE(t->replaceVideo(ExploreVideoRecord::fromData(u"v1"_s, {{u"title"_s, u"done"_s}})), 3);
    QCOMPARE(t->items()[3].video()->title, u"done"_s);
    QCOMPARE(t->replaceVideo(ExploreVideoRecord::fromData(u"gone"_s, {})), -1);
  }
};

TALVIK_TEST(FlowTimelineTest)
#include "tst_flow_timeline.moc"
