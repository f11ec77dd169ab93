// Flow: the pager's page turns over real players, and the merged timeline over many documents. Run it
// in a release build:
//   QT_QPA_PLATFORM=offscreen flow_bench [--clips=N] [--turns=N] [--timed=N] [--videos=N] [--posts=N] [--pages=N]
// prints
//   page_turn_ms      95th percentile, over the first 200 turns, of the time from a page turn of the
//                     Flow pager (`ExploreScreen`) to the first painted video frame of the new page, the
//                     neighbour's player loaded beforehand as the pager's prefetch leaves it
//   page_turn_median_ms
//   players_max       the most video players alive at any moment over 500 turns
//   rss_growth_mb     resident memory (VmRSS) after the 500 turns less before them
//   rss_growth_trimmed_mb  the same with the allocator's free pages handed back (malloc_trim) at both ends
//   merged_page_ms    median time of one merged page of 8 (each source read when its buffer runs out)
//                     over 10,000 Flow videos and 10,000 picture posts, interleaved in time
//   merged_page_p95_ms
//   goal[...]: met | missed, one line per goal
// The pager plays real MP4 files made by ffmpeg through the desktop's video player (Qt Multimedia);
// documents are seeded with server rights beforehand, outside every figure.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPaintEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/feed/feed_service.h"
#include "app/flows/explore_screen.h"
#include "app/flows/explore_service.h"
#include "app/flows/flow_timeline.h"
#include "app/flows/pager/explore_video_page.h"
#include "app/common/media/fitted_video.h"
#include "cloud/firestore/firestore.h"
#include "engine/plugin_registrar.h"
#include "engine/platform_dispatcher.h"
#include "host/plugins/plugins.h"
#include "kit/clock.h"
#include "kit/media.h"
#include "kit/task.h"
#include "kit/ui/motion.h"
#include "kit/ui/page_view.h"
#include "support/app_screen.h"
#include "support/app_testbed.h"
#include "support/bench_report.h"
#include "support/chat_peer.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using talvik::bench::goal;
using talvik::bench::msSince;
using talvik::bench::nowNs;
using talvik::bench::percentile;
using talvik::bench::rssMb;
using talvik::test::AppTestbed;

namespace {

// The desktop's player, counted: every player any part of the app holds is one of these.
struct PlayerCount {
  int alive = 0;
  int most = 0;
};

class CountedPlayer : public kit::VideoPlayer {
 public:
  CountedPlayer(std::unique_ptr<kit::VideoPlayer> real, PlayerCount &count) : inner(std::move(real)), tally(count) {
    tally.most = std::max(tally.most, ++tally.alive);
    QObject::connect(&inner->changes(), &kit::ChangeNotifier::changed, &relay, [this] { notifyChanged(); });
    QObject::connect(&inner->frames(), &kit::ChangeNotifier::changed, &relay, [this] { notifyFrame(); });
  }
  ~CountedPlayer() override { --tally.alive; }
  kit::Task<void> initialize(QUrl url) override { return inner->initialize(std::move(url)); }
  bool isInitialized() const override { return inner->isInitialized(); }
  QSize size() const override { return inner->size(); }
  QImage frame() const override { return inner->frame(); }
  QString errorText() const override { return inner->errorText(); }
  qint64 buffered() const override { return inner->buffered(); }
  bool isBuffering() const override { return inner->isBuffering(); }
  void setLooping(bool looping) override { inner->setLooping(looping); }
  bool isLooping() const override { return inner->isLooping(); }
  void setVolume(double volume) override { inner->setVolume(volume); }
  double volume() const override { return inner->volume(); }
  void setSpeed(double speed) override { inner->setSpeed(speed); }
  double speed() const override { return inner->speed(); }
  void play() override { inner->play(); }
  void pause() override { inner->pause(); }
  void seek(qint64 ms) override { inner->seek(ms); }
  bool playing() const override { return inner->playing(); }
  qint64 position() const override { return inner->position(); }
  qint64 duration() const override { return inner->duration(); }

 private:
  std::unique_ptr<kit::VideoPlayer> inner;
  PlayerCount &tally;
  QObject relay;
};

class CountedPlayback : public kit::VideoPlaybackFacility {
 public:
  CountedPlayback(std::shared_ptr<kit::VideoPlaybackFacility> real, PlayerCount &count) : inner(std::move(real)), tally(count) {}
  std::unique_ptr<kit::VideoPlayer> createPlayer() override {
    return std::make_unique<CountedPlayer>(inner->createPlayer(), tally);
  }

 private:
  std::shared_ptr<kit::VideoPlaybackFacility> inner;
  PlayerCount &tally;
};

// `count` clips of a moving test picture, 360 × 640, 20 seconds: longer than a turn, so that no clip
// ends and advances the pager by itself. Without sound: Qt Multimedia's FFmpeg back end crashes in
// its audio thread on a machine with no audio device.
QStringList makeClips(const QString &folder, int count) {
  QStringList paths;
  for (int i = 0; i < count; ++i) {
    const QString out = QDir(folder).filePath(u"clip%1.mp4"_s.arg(i));
    QProcess p;
    p.start(u"ffmpeg"_s, {u"-nostdin"_s, u"-y"_s, u"-loglevel"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                          u"testsrc=size=360x640:rate=25:duration=20,hue=h=%1"_s.arg(i * 37), u"-c:v"_s, u"libx264"_s, u"-preset"_s, u"veryfast"_s, u"-pix_fmt"_s, u"yuv420p"_s,
                          u"-movflags"_s, u"+faststart"_s, out});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) return {};
    paths << out;
  }
  return paths;
}

QString videoId(int i) { return u"pv%1"_s.arg(i, 4, 10, QLatin1Char('0')); }

void seedPagerVideos(AppTestbed &bed, const QString &owner, const QStringList &clips) {
  const QDateTime newest = kit::Clock::now().addSecs(-60);
  auto batch = bed.admin().batch();
  for (int i = 0; i < clips.size(); ++i)
    batch.set(bed.admin().doc(u"exploreVideos/"_s + videoId(i)),
              {{u"ownerId"_s, owner}, {u"ownerName"_s, u"Ada"_s},
               {u"mediaUrl"_s, QUrl::fromLocalFile(clips[i]).toString()}, {u"mediaContentType"_s, u"video/mp4"_s},
               {u"title"_s, u"Clip %1"_s.arg(i)}, {u"titleY"_s, 0.3},
               {u"createdAt"_s, kit::isoLocal(newest.addSecs(-60 * i))}, {u"active"_s, true},
               {u"processingStatus"_s, u"ready"_s}, {u"viewCount"_s, 0}});
  kit::test::await(batch.commit());
}

void removePagerVideos(AppTestbed &bed, int count) {
  auto batch = bed.admin().batch();
  for (int i = 0; i < count; ++i) batch.remove(bed.admin().doc(u"exploreVideos/"_s + videoId(i)));
  kit::test::await(batch.commit());
}

// Sees every paint of the current page's video that has a frame to draw.
class FramePaints : public QObject {
 public:
  QPointer<FittedVideo> watched;
  bool painted = false;

 protected:
  bool eventFilter(QObject *object, QEvent *event) override {
    if (event->type() == QEvent::Paint && object == watched.data() && watched->layout() != FittedVideo::Layout::none &&
        !watched->controller()->frame().isNull())
      painted = true;
    return false;
  }
};

FittedVideo *videoOfPage(ExploreScreen *screen, int index) {
  auto *page = qobject_cast<ExploreVideoPage *>(screen->pageWidget(index));
  return page ? page->findChild<FittedVideo *>(u"flowVideo"_s) : nullptr;
}

struct TurnFigures {
  std::vector<double> times;
  int lost = 0;  // turns whose frame never came
  int unprefetched = 0;  // turns whose next player had not loaded in 20 s
  int playersMost = 0;
  double rssBefore = 0;
  double rssAfter = 0;
  double rssPeak = 0;
  double rssTrimmedBefore = 0;  // with the allocator's free pages handed back first
  double rssTrimmedAfter = 0;
};

// Turns the pager a page on `turns` times; before each turn the next page's player has loaded (the
// prefetch a person watching for a moment leaves), and each turn is timed to the new page's first
// painted frame.
TurnFigures turnPages(ExploreScreen *screen, PlayerCount &players, int turns, int warmUp) {
  TurnFigures out;
  FramePaints paints;
  qApp->installEventFilter(&paints);
  auto *pager = screen->findChild<kit::PageView *>(u"flowPager"_s);
  for (int t = 0; t < warmUp + turns; ++t) {
    if (t == warmUp) {
      players.most = players.alive;
      malloc_trim(0);
      out.rssTrimmedBefore = out.rssBefore = rssMb();
    }
    const int next = screen->currentIndex() + 1;
    const bool prefetched = talvik::test::waitUntil([&] {
      if (next >= screen->itemCount()) return false;
      kit::VideoPlayer *p = screen->playerOf(screen->itemId(next));
      return p && p->isInitialized();
    }, 20000);
    if (!prefetched) ++out.unprefetched;
    paints.watched = videoOfPage(screen, next);
    paints.painted = false;
    const qint64 start = nowNs();
    pager->jumpToPage(next);
    const bool shown = talvik::test::waitUntil([&] {
      if (!paints.watched) paints.watched = videoOfPage(screen, next);
      return paints.painted;
    }, 10000);
    const double ms = msSince(start);
    if (t < warmUp) continue;
    if (shown)
      out.times.push_back(ms);
    else
      ++out.lost;
    out.rssPeak = std::max(out.rssPeak, rssMb());
  }
  qApp->removeEventFilter(&paints);
  out.playersMost = players.most;
  out.rssAfter = rssMb();
  malloc_trim(0);
  out.rssTrimmedAfter = rssMb();
  return out;
}

// Videos carry local time without a zone, posts UTC; both a minute apart, shifted half a minute.
void seed(AppTestbed &bed, const QString &owner, int videos, int posts) {
  const QDateTime newest = kit::Clock::now().addSecs(-60);
  constexpr int perBatch = 500;
  for (int from = 0; from < std::max(videos, posts); from += perBatch) {
    auto batch = bed.admin().batch();
    for (int i = from; i < from + perBatch; ++i) {
      if (i < videos)
        batch.set(bed.admin().doc(u"exploreVideos/v%1"_s.arg(i, 6, 10, QLatin1Char('0'))),
                  {{u"ownerId"_s, owner}, {u"ownerName"_s, u"Ada"_s}, {u"mediaUrl"_s, u"https://media.test/v.mp4"_s},
                   {u"createdAt"_s, kit::isoLocal(newest.addSecs(-60 * i))}, {u"active"_s, true},
                   {u"processingStatus"_s, u"ready"_s}, {u"viewCount"_s, 0}});
      if (i < posts)
        batch.set(bed.admin().doc(u"feedPosts/p%1"_s.arg(i, 6, 10, QLatin1Char('0'))),
                  {{u"authorId"_s, owner}, {u"authorName"_s, u"Ada"_s}, {u"text"_s, u"pictures"_s},
                   {u"imageUrls"_s, kit::List{u"https://media.test/p.jpg"_s}}, {u"flowKind"_s, u"images"_s},
                   {u"createdAt"_s, kit::isoUtc(newest.toUTC().addSecs(-60 * i - 30))}, {u"active"_s, true}});
    }
    auto committing = batch.commit();
    kit::test::await(std::move(committing));
  }
}

}  // namespace

int main(int argc, char **argv) {
  talvik::bench::useOwnProfile();
  engine::PlatformDispatcher app(argc, argv);
  int clipCount = 12;
  int turns = 500;
  int timed = 200;
  int videos = 10000;
  int posts = 10000;
  int pages = 200;
  for (const QString &arg : app.arguments().mid(1)) {
    if (arg.startsWith(u"--clips="_s)) clipCount = std::max(4, arg.mid(8).toInt());
    else if (arg.startsWith(u"--turns="_s)) turns = std::max(1, arg.mid(8).toInt());
    else if (arg.startsWith(u"--timed="_s)) timed = std::max(1, arg.mid(8).toInt());
    else if (arg.startsWith(u"--videos="_s)) videos = std::max(0, arg.mid(9).toInt());
    else if (arg.startsWith(u"--posts="_s)) posts = std::max(0, arg.mid(8).toInt());
    else if (arg.startsWith(u"--pages="_s)) pages = std::max(1, arg.mid(8).toInt());
  }
  AppTestbed bed;
  const QString ada = bed.ensureAccount(u"ada"_s);
  bed.signInAs(u"ada"_s);

  // The pager, over real players.
  QTemporaryDir clipFolder;
  const QStringList clips = makeClips(clipFolder.path(), clipCount);
  if (clips.isEmpty()) {
    std::fprintf(stderr, "flow_bench: ffmpeg could not make the clips\n");
    return 1;
  }
  engine::FacilityRegistry media;
  {
    engine::PluginRegistrar registrar(u"media"_s, nullptr, &media, nullptr);
    host::plugins::RegisterVideoPlayback(registrar);
  }
  PlayerCount players;
  bed.platform().videoPlayback = std::make_shared<CountedPlayback>(media.platform().videoPlayback, players);
  seedPagerVideos(bed, ada, clips);
  {
    kit::Motion::setEnabled(false);
    talvik::bench::BenchWindow window;
    window.nav.resize(420, 860);
    ExploreScreen *screen = nullptr;
    talvik::test::pushPage(window.nav, [&] {
      screen = new ExploreScreen(ExploreScreenOptions{});
      return screen;
    });
    if (!talvik::test::waitUntil([&] { return screen && screen->itemCount() > 1 && videoOfPage(screen, 0); }, 30000)) {
      std::fprintf(stderr, "flow_bench: the pager never showed its videos\n");
      return 1;
    }
    const TurnFigures figures = turnPages(screen, players, turns, 5);
    std::vector<double> first(figures.times.begin(),
                              figures.times.begin() + std::min<std::ptrdiff_t>(timed, std::ssize(figures.times)));
    const double turnP95 = percentile(first, 0.95);
    const double growth = figures.rssAfter - figures.rssBefore;
    std::printf("page_turns: %zu (without a frame: %d, next player not loaded: %d)\n", figures.times.size(),
                figures.lost, figures.unprefetched);
    std::printf("page_turn_ms: %.1f\n", turnP95);
    std::printf("page_turn_median_ms: %.1f\n", percentile(first, 0.5));
    std::printf("page_turn_all_p95_ms: %.1f\n", percentile(figures.times, 0.95));
    std::printf("players_max: %d\n", figures.playersMost);
    std::printf("rss_before_mb: %.1f\n", figures.rssBefore);
    std::printf("rss_peak_mb: %.1f\n", figures.rssPeak);
    std::printf("rss_growth_mb: %.1f\n", growth);
    std::printf("rss_growth_trimmed_mb: %.1f\n", figures.rssTrimmedAfter - figures.rssTrimmedBefore);
    goal("page_turn_ms < 300", figures.lost == 0 && !first.empty() && turnP95 < 300);
    goal("players_max <= 4", figures.playersMost <= 4);
    goal("rss_growth_mb < 50", growth < 50);
    window.nav.popToFirst();
    talvik::test::runQueuedWork();
  }
  removePagerVideos(bed, int(clips.size()));

  // The merged timeline.
  const qint64 seedStart = nowNs();
  seed(bed, ada, videos, posts);
  std::printf("seed_ms: %.0f\n", msSince(seedStart));

  const ExploreService videoSource;
  const FeedService postSource;
  auto timeline = FlowTimeline::create(
      [&](std::optional<cloud::DocumentSnapshot> after) { return videoSource.fetchFeedPage(after); },
      [&](std::optional<cloud::DocumentSnapshot> after) { return postSource.fetchFlowImagePostsPage(after); });
  std::vector<double> times;
  for (int i = 0; i < pages && timeline->beginLoad(); ++i) {
    const qint64 start = nowNs();
    auto next = timeline->nextMergedPage();
    const QList<FlowItem> page = kit::test::await(std::move(next));
    timeline->append(page);
    times.push_back(msSince(start));
  }
  const double merged = percentile(times, 0.5);
  std::printf("merged_pages: %zu\n", times.size());
  std::printf("merged_page_ms: %.2f\n", merged);
  std::printf("merged_page_p95_ms: %.2f\n", percentile(times, 0.95));
  goal("merged_page_ms < 150", merged < 150);
  return 0;
}
