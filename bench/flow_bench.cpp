// The Flow timeline over many documents. Run it in a release build:
//   QT_QPA_PLATFORM=offscreen flow_bench [--videos=N] [--posts=N] [--pages=N]
// prints
//   merged_page_ms    median time of one merged page of 8 (each source read when its buffer runs out)
//                     over 10,000 Flow videos and 10,000 picture posts, interleaved in time
//   merged_page_p95_ms
// Documents are seeded with server rights beforehand, outside every figure.

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/feed/feed_service.h"
#include "app/flows/explore_service.h"
#include "app/flows/flow_timeline.h"
#include "cloud/firestore/firestore.h"
#include "engine/platform_dispatcher.h"
#include "kit/clock.h"
#include "support/app_testbed.h"
#include "support/chat_peer.h"
#include "kit/task.h"

using namespace Qt::StringLiterals;
using talvik::bench::msSince;
using talvik::bench::nowNs;
using talvik::bench::percentile;
using talvik::test::AppTestbed;

namespace {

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
  int videos = 10000;
  int posts = 10000;
  int pages = 200;
  for (const QString &arg : app.arguments().mid(1)) {
    if (arg.startsWith(u"--videos="_s)) videos = std::max(0, arg.mid(9).toInt());
    else if (arg.startsWith(u"--posts="_s)) posts = std::max(0, arg.mid(8).toInt());
    else if (arg.startsWith(u"--pages="_s)) pages = std::max(1, arg.mid(8).toInt());
  }
  AppTestbed bed;
  const QString ada = bed.ensureAccount(u"ada"_s);
  bed.signInAs(u"ada"_s);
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
  std::printf("merged_pages: %zu\n", times.size());
  std::printf("merged_page_ms: %.2f\n", percentile(times, 0.5));
  std::printf("merged_page_p95_ms: %.2f\n", percentile(times, 0.95));
  return 0;
}
