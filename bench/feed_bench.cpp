// The feed screen over many posts. Run it in a release build:
//   QT_QPA_PLATFORM=offscreen feed_bench [--posts=N] [--cards=N] [--videoEvery=N]
// prints
//   feed_first_page_ms  from pushing the feed over 10,000 posts to its first painted page of cards
//   scroll_frame_ms     95th percentile of the list's paints while scrolling through 500 cards with
//                       pictures, older pages loading as the screen asks for them
// and a few figures that explain them. Posts are seeded with server rights beforehand, outside every
// figure; the pictures come from a local HTTP server. With --videoEvery=N every Nth card of the scroll
// carries a Flow video, which plays over its card through the fake video player.

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "app/app_scope.h"
#include "app/feed/feed_screen.h"
#include "app/feed/feed_list.h"
#include "cloud/firestore/firestore.h"
#include "engine/platform_dispatcher.h"
#include "kit/clock.h"
#include "kit/ui/navigator.h"
#include "support/chat_peer.h"
#include "support/app_screen.h"
#include "support/app_testbed.h"
#include "support/scripted_http_server.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using talvik::test::AppTestbed;
using talvik::bench::msSince;
using talvik::bench::nowNs;
using talvik::bench::PaintTimer;
using talvik::bench::percentile;

namespace {

const QSize feedWindow(1000, 800);

QByteArray feedJpeg(int seed) {
  QImage image(800, 600, QImage::Format_RGB32);
  QPainter p(&image);
  p.fillRect(image.rect(), QColor::fromHsv((seed * 37) % 360, 160, 220));
  p.setPen(Qt::white);
  p.drawEllipse(QRect(100 + seed * 10, 100, 300, 300));
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 80);
  return bytes;
}

// `count` posts by a few authors, newest first a minute ago, a few minutes apart; every `pictureEvery`th
// with one or two pictures from `pictureBase` (none when it is empty); every `videoEvery`th (none at 0)
// with a playable Flow video.
void seedPosts(AppTestbed &bed, const QString &author, int count, const QString &pictureBase, int pictureEvery,
               int videoEvery = 0) {
  static const QStringList words = {u"fresh"_s, u"bread"_s, u"market"_s, u"today"_s, u"Lagos"_s, u"delivery"_s,
                                    u"open"_s,  u"shop"_s,  u"new"_s,    u"stock"_s, u"call"_s,  u"price"_s};
  const QDateTime newest = kit::Clock::nowUtc().addSecs(-60);
  constexpr int perBatch = 500;
  for (int from = 0; from < count; from += perBatch) {
    auto batch = bed.admin().batch();
    for (int i = from; i < std::min(count, from + perBatch); ++i) {
      QStringList text;
      const int length = i % 9 == 0 ? 80 : 8 + (i * 7) % 30;
      for (int w = 0; w < length; ++w) text << words.at((i + w * 5) % words.size());
      kit::Map doc{{"authorId", author},
                   {"authorName", u"Ada"_s},
                   {"authorPhotoUrl", u""_s},
                   {"text", text.join(u' ')},
                   {"createdAt", kit::isoUtc(newest.addSecs(-170 * qint64(i)))},
                   {"likeCount", qint64(i % 50)},
                   {"commentCount", qint64(i % 7)},
                   {"repostCount", qint64(i % 3)},
                   {"active", true}};
      if (!pictureBase.isEmpty() && i % pictureEvery == 0) {
        kit::List urls{pictureBase + QStringLiteral("/p%1.jpg").arg(i % 10)};
        kit::List aspects{800.0 / 600.0};
        if (i % 2 == 0) {
          urls.push_back(pictureBase + QStringLiteral("/p%1.jpg").arg((i + 3) % 10));
          aspects.push_back(800.0 / 600.0);
        }
        doc.insert(u"imageUrls"_s, urls);
        doc.insert(u"imageAspects"_s, aspects);
      }
      if (videoEvery > 0 && i % videoEvery == 0) {
        const QString video = QStringLiteral("v%1").arg(i);
        const QString media = QStringLiteral("https://media.test/%1.mp4").arg(video);
        doc.insert(u"videoId"_s, video);
        doc.insert(u"videoDurationMs"_s, qint64(15'000));
        batch.set(bed.admin().doc(u"exploreVideos/"_s + video),
                  {{"ownerId", author}, {"mediaUrl", media}, {"active", true}, {"createdAt", u"2026-01-01T10:00:00.000"_s}});
        bed.videoPlayback().sources.insert(QUrl(media), 15'000);
      }
      batch.set(bed.admin().doc(QStringLiteral("feedPosts/p%1").arg(i, 6, 10, QLatin1Char('0'))), doc);
    }
    kit::test::await(batch.commit());
  }
}

bool feedHasCards(FeedScreen *screen) {
  return screen && screen->states()->currentWidget() == screen->list() && !screen->model()->posts().isEmpty();
}

FeedScreen *pushFeed(kit::Navigator &nav, const std::function<void(FeedScreen *)> &made) {
  FeedScreen *screen = nullptr;
  talvik::test::pushPage(nav, [&] {
    screen = new FeedScreen(FeedScreen::Form::page);
    made(screen);
    return screen;
  });
  nav.show();
  return screen;
}

struct FeedBed {
  AppTestbed bed{talvik::test::CloudTestbedOptions{.fileBacked = true, .folder = {}}};
  kit::Navigator nav;
  AppScope scope;
  QString ada;
  FeedBed() {
    ada = bed.signInAs(u"ada"_s);
    nav.resize(feedWindow);
    kit::Navigator::setRoot(&nav);
    scope.attach(&nav);
    nav.show();
    talvik::test::runQueuedWork();
  }
};

void benchFirstPage(int posts) {
  FeedBed f;
  const qint64 seedStart = nowNs();
  seedPosts(f.bed, f.ada, posts, {}, 1);
  const double seedMs = msSince(seedStart);
  talvik::test::runQueuedWork();
  // A first feed, opened and closed, loads fonts, icons and styles as the app's start leaves them.
  {
    FeedScreen *warm = pushFeed(f.nav, [](FeedScreen *) {});
    (void)talvik::test::waitUntil([&] { return feedHasCards(warm); }, 30000);
    talvik::test::runQueuedWork();
    f.nav.pop();
    talvik::test::runQueuedWork();
  }
  std::optional<double> firstMs;
  const qint64 start = nowNs();
  FeedScreen *screen = pushFeed(f.nav, [&](FeedScreen *made) {
    new PaintTimer(made->list()->viewport(), [&, made](double) {
      if (!firstMs && feedHasCards(made)) firstMs = msSince(start);
    });
  });
  if (!screen || !talvik::test::waitUntil([&] { return firstMs.has_value(); }, 30000)) {
    std::fprintf(stderr, "feed_bench: the feed never painted its cards\n");
    std::exit(1);
  }
  std::printf("feed_first_page_ms: %.1f\n", *firstMs);
  std::printf("feed_posts_seeded: %d\n", posts);
  std::printf("feed_seed_ms: %.0f\n", seedMs);
  std::printf("feed_first_page_cards: %lld\n", qint64(screen->model()->posts().size()));
}

void benchScroll(int cards, int videoEvery) {
  FeedBed f;
  talvik::test::ScriptedHttpServer pictures;
  for (int i = 0; i < 10; ++i)
    pictures.reply("GET", QStringLiteral("/p%1.jpg").arg(i), talvik::test::ScriptedReply::ofBytes(feedJpeg(i), "image/jpeg"));
  seedPosts(f.bed, f.ada, cards, pictures.baseUrl(), 1, videoEvery);
  talvik::test::runQueuedWork();
  std::vector<double> frames;
  bool scrolling = false;
  FeedScreen *screen = pushFeed(f.nav, [&](FeedScreen *made) {
    new PaintTimer(made->list()->viewport(), [&](double ms) {
      if (scrolling) frames.push_back(ms);
    });
  });
  if (!talvik::test::waitUntil([&] { return feedHasCards(screen); }, 30000)) {
    std::fprintf(stderr, "feed_bench: the feed never showed its cards\n");
    std::exit(1);
  }
  talvik::test::runQueuedWork();
  QScrollBar *bar = screen->list()->verticalScrollBar();
  scrolling = true;
  int steps = 0;
  int stalls = 0;
  const qint64 start = nowNs();
  for (;;) {
    const int before = bar->value();
    const int shownBefore = int(screen->model()->posts().size());
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    ++steps;
    talvik::test::runQueuedWork();
    if (bar->value() == before) {
      // At the end: the next page the screen asked for lands, or the feed is all shown.
      const bool grew = talvik::test::waitUntil(
          [&] { return int(screen->model()->posts().size()) > shownBefore; }, 5000);
      talvik::test::runQueuedWork();
      if (!grew && ++stalls > 1) break;
    }
  }
  scrolling = false;
  std::printf("scroll_frame_ms: %.2f\n", percentile(frames, 0.95));
  std::printf("scroll_frame_median_ms: %.2f\n", percentile(frames, 0.5));
  std::printf("scroll_frame_max_ms: %.2f\n", percentile(frames, 1.0));
  std::printf("scroll_frames: %zu\n", frames.size());
  std::printf("scroll_steps: %d\n", steps);
  std::printf("scroll_cards_reached: %lld\n", qint64(screen->model()->posts().size()));
  std::printf("scroll_total_ms: %.0f\n", msSince(start));
  if (videoEvery > 0) std::printf("scroll_video_players_made: %lld\n", qint64(f.bed.videoPlayback().players.size()));
}

}  // namespace

int main(int argc, char **argv) {
  talvik::bench::useOwnProfile();
  engine::PlatformDispatcher app(argc, argv);
  int posts = 10000;
  int cards = 500;
  int videoEvery = 0;
  for (const QString &arg : app.arguments().mid(1)) {
    if (arg.startsWith(u"--posts="_s)) posts = std::max(1, arg.mid(8).toInt());
    else if (arg.startsWith(u"--cards="_s)) cards = std::max(1, arg.mid(8).toInt());
    else if (arg.startsWith(u"--videoEvery="_s)) videoEvery = std::max(0, arg.mid(13).toInt());
  }
  benchFirstPage(posts);
  benchScroll(cards, videoEvery);
  return 0;
}
