// Statuses: the visible list and the viewer's page turns. Run it in a release build:
//   QT_QPA_PLATFORM=offscreen stories_bench [--people=N] [--statuses=N] [--lists=N] [--turns=N]
// prints
//   first_list_ms       median time from asking for the visible statuses to the first list, with 200
//                       active statuses among 500 people the reader follows (the cloud judges each one)
//   first_list_p95_ms
//   advance_frame_ms    95th percentile of one frame while a page turns: the drag step, the pages'
//                       layout and the viewer's whole paint
//   advance_frame_median_ms
// Documents are seeded with server rights beforehand, outside every figure.

#include <QCoreApplication>
#include <QMouseEvent>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/app_scope.h"
#include "app/stories/stories_screen.h"
#include "app/stories/story_service.h"
#include "engine/platform_dispatcher.h"
#include "kit/clock.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/page_view.h"
#include "support/app_screen.h"
#include "support/app_testbed.h"
#include "support/chat_peer.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using talvik::bench::msSince;
using talvik::bench::nowNs;
using talvik::bench::percentile;
using talvik::test::AppTestbed;

namespace {

// `people` people the reader follows; the first `statuses` of them have one text status each, a minute
// apart, the newest a minute ago.
void seed(AppTestbed &bed, const QString &reader, int people, int statuses) {
  const QDateTime newest = kit::Clock::now().addSecs(-60);
  constexpr int perBatch = 250;
  for (int from = 0; from < people; from += perBatch) {
    auto batch = bed.admin().batch();
    for (int i = from; i < std::min(people, from + perBatch); ++i) {
      const QString owner = u"p%1"_s.arg(i, 4, 10, QLatin1Char('0'));
      batch.set(bed.admin().doc(u"users/%1/following/%2"_s.arg(reader, owner)),
                {{u"uid"_s, owner}, {u"createdAt"_s, kit::isoLocal(newest)}});
      if (i >= statuses) continue;
      const QDateTime at = newest.addSecs(-60 * i);
      batch.set(bed.admin().doc(u"userStories/s%1"_s.arg(i, 4, 10, QLatin1Char('0'))),
                {{u"ownerId"_s, owner},
                 {u"ownerName"_s, u"Person %1"_s.arg(i)},
                 {u"text"_s, u"A status of a few words, number %1, long enough to wrap on the page."_s.arg(i)},
                 {u"backgroundColor"_s, u"#00405c"_s},
                 {u"backgroundColor2"_s, u"#007aae"_s},
                 {u"textAlign"_s, u"center"_s},
                 {u"fontStyle"_s, u"classic"_s},
                 {u"createdAt"_s, kit::isoLocal(at)},
                 {u"expiresAt"_s, kit::isoLocal(at.addSecs(86400))},
                 {u"viewCount"_s, 0},
                 {u"allowRepost"_s, true},
                 {u"repostCount"_s, 0},
                 {u"active"_s, true}});
    }
    kit::test::await(batch.commit());
  }
}

std::vector<double> firstLists(int runs) {
  std::vector<double> times;
  const StoryService service;
  for (int i = 0; i < runs; ++i) {
    bool arrived = false;
    qsizetype count = 0;
    const qint64 start = nowNs();
    double ms = 0;
    QObject owner;
    kit::Subscription live = service.watchActiveStories().listen(&owner, [&](const QList<StoryRecord> &list) {
      if (arrived) return;
      arrived = true;
      ms = msSince(start);
      count = list.size();
    });
    if (!talvik::test::waitUntil([&] { return arrived; }, 30000)) {
      std::fprintf(stderr, "stories_bench: the visible statuses never arrived\n");
      std::exit(1);
    }
    if (i == 0) std::printf("first_list_statuses: %lld\n", qint64(count));
    times.push_back(ms);
  }
  return times;
}

void send(QWidget *to, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(at), QPointF(to->mapToGlobal(at)), Qt::LeftButton, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(to, &e);
}

// Drags the pager a page on, a step a frame, `turns` times; each frame is the step and a full paint.
std::vector<double> turnFrames(kit::Navigator &nav, StoriesScreen *screen, int turns) {
  std::vector<double> frames;
  constexpr int steps = 24;
  for (int t = 0; t < turns; ++t) {
    kit::PageView *pager = screen->pager();
    const int w = pager->width();
    const int y = pager->height() / 2;
    const int startX = w - 20;
    send(pager, QEvent::MouseButtonPress, {startX, y}, Qt::LeftButton);
    for (int s = 1; s <= steps; ++s) {
      const qint64 start = nowNs();
      send(pager, QEvent::MouseMove, {startX - (w * 3 / 4) * s / steps, y}, Qt::LeftButton);
      nav.repaint();
      frames.push_back(msSince(start));
    }
    send(pager, QEvent::MouseButtonRelease, {startX - w * 3 / 4, y}, Qt::NoButton);
    pager->jumpToPage(pager->currentPage());  // the release's settling animation, done at once
    talvik::test::runQueuedWork();
  }
  return frames;
}

}  // namespace

int main(int argc, char **argv) {
  talvik::bench::useOwnProfile();
  engine::PlatformDispatcher app(argc, argv);
  int people = 500;
  int statuses = 200;
  int lists = 20;
  int turns = 20;
  for (const QString &arg : app.arguments().mid(1)) {
    if (arg.startsWith(u"--people="_s)) people = std::max(1, arg.mid(9).toInt());
    else if (arg.startsWith(u"--statuses="_s)) statuses = std::max(1, arg.mid(11).toInt());
    else if (arg.startsWith(u"--lists="_s)) lists = std::max(1, arg.mid(8).toInt());
    else if (arg.startsWith(u"--turns="_s)) turns = std::max(1, arg.mid(8).toInt());
  }
  statuses = std::min(statuses, people);
  AppTestbed bed;
  const QString reader = bed.signInAs(u"ada"_s);
  const qint64 seedStart = nowNs();
  seed(bed, reader, people, statuses);
  std::printf("seed_ms: %.0f\n", msSince(seedStart));

  const std::vector<double> lists_ = firstLists(lists);
  std::printf("first_list_ms: %.1f\n", percentile(lists_, 0.5));
  std::printf("first_list_p95_ms: %.1f\n", percentile(lists_, 0.95));

  kit::Motion::setEnabled(false);
  kit::Navigator nav;
  AppScope scope;
  nav.resize(420, 860);
  kit::Navigator::setRoot(&nav);
  scope.attach(&nav);
  nav.show();
  StoriesScreen *screen = nullptr;
  talvik::test::pushPage(nav, [&] {
    screen = new StoriesScreen({}, 0);
    return screen;
  });
  if (!talvik::test::waitUntil(
          [&] { return screen && screen->state() == StoriesScreen::State::viewing && screen->pager(); }, 30000)) {
    std::fprintf(stderr, "stories_bench: the viewer never showed its statuses\n");
    return 1;
  }
  talvik::test::runQueuedWork();
  turnFrames(nav, screen, 2);  // fonts, styles and the first pages' pictures
  const std::vector<double> frames = turnFrames(nav, screen, turns);
  std::printf("advance_frames: %zu\n", frames.size());
  std::printf("advance_frame_ms: %.2f\n", percentile(frames, 0.95));
  std::printf("advance_frame_median_ms: %.2f\n", percentile(frames, 0.5));
  return 0;
}
