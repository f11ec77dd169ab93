// The conversation screen over a chat of 10,000 messages, and one message's way from an app process to
// another's open conversation. Run it in a release build:
//   QT_QPA_PLATFORM=offscreen chat_bench [sends] [--long-chat | --deliver | --media] [--messages=N]
// prints
//   open_10k_ms      from opening the conversation to its first painted frame with messages in it
//   rss_10k_mb       resident memory with it open
//   scroll_frame_ms  95th percentile of the list's paints while paging from the newest message to the
//                    oldest, older pages loading as the screen asks for them
//   older_page_ms    median time from the screen asking for an older page during that scroll until its
//                    rows are in the list and the UI thread is idle again
//   deliver_ms       median time from Ada's send to the row painted in Bola's open conversation, each in
//                    an app process of their own over one cloud folder (cloud_bench --deliver: the
//                    same through the cloud server)
//   picture_send_ms  the same for a 12-megapixel JPEG, from picking it to its row painted
//   rss_media_mb     resident memory after paging through a conversation of 200 pictures
// and a few figures that explain them. The messages are seeded with server rights beforehand, outside
// every figure.

#include <QAbstractItemModel>
#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QCoreApplication>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

#include "app/app_scope.h"
#include "app/people/user_model.h"
#include "app/chat/conversation/chat_message_list.h"
#include "app/chat/conversation/chat_screen.h"
#include "app/chat/chat_service.h"
#include "cloud/firestore/firestore.h"
#include "engine/platform_dispatcher.h"
#include "kit/clock.h"
#include "kit/task.h"
#include "kit/ui/navigator.h"
#include "support/app_screen.h"
#include "support/app_testbed.h"
#include "support/bench_report.h"
#include "support/chat_peer.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using talvik::test::AppTestbed;
using talvik::test::CloudTestbed;
using namespace talvik::bench;

namespace {

// This thread's processor time: steadier than the wall clock on a busy machine.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// ---- open, memory, scroll: one process, the cloud in a folder of its own ----

void benchLongChat(int count) {
  const double rssStart = rssMb();
  AppTestbed bed(talvik::test::CloudTestbedOptions{.fileBacked = true, .folder = {}});
  const QString ada = bed.signInAs(u"ada"_s);
  const QString bola = bed.ensureAccount(u"bola"_s);
  seedChat(bed, ada, bola);
  const qint64 seedStart = nowNs();
  seedMessages(bed, ada, bola, count);
  const double seedMs = msSince(seedStart);
  talvik::test::runQueuedWork();
  const double rssSeeded = rssMb();

  BenchWindow window;
  kit::Navigator &nav = window.nav;
  talvik::test::runQueuedWork();

  // A first conversation, opened and closed: fonts, icons and styles are loaded, as the inbox and
  // earlier chats leave them before the long one is opened.
  const QString warmChat = u"warm-up-chat"_s;
  seedChat(bed, ada, bola, warmChat);
  seedMessages(bed, ada, bola, 30, warmChat);
  std::optional<double> coldOpenMs;
  {
    ChatMessageListModel *warmModel = nullptr;
    const qint64 start = nowNs();
    pushChat(
        nav, bola, u"Bola"_s,
        [&](ChatScreen *made) {
          warmModel = made->messageModel();
          new PaintTimer(made->messageList()->viewport(), [&](double) {
            if (!coldOpenMs && hasMessageRow(warmModel)) coldOpenMs = msSince(start);
          });
        },
        warmChat);
    if (!talvik::test::waitUntil([&] { return coldOpenMs.has_value(); })) {
      std::fprintf(stderr, "chat_bench: the first conversation never painted its messages\n");
      std::exit(1);
    }
    talvik::test::runQueuedWork();
    nav.pop();
    (void)talvik::test::waitUntil([&] { return !ChatScreen::openChatId(); });
    talvik::test::runQueuedWork();
  }

  // Open: from the push to the end of the first paint that shows messages.
  std::optional<double> openMs;
  std::vector<double> frames;
  std::vector<double> framesAfterPage;  // the first paint after an older page came in
  bool pageCame = false;
  bool scrolling = false;
  ChatMessageListModel *model = nullptr;
  const qint64 openStart = nowNs();
  ChatScreen *screen = pushChat(nav, bola, u"Bola"_s, [&](ChatScreen *made) {
    model = made->messageModel();
    new PaintTimer(made->messageList()->viewport(), [&](double ms) {
      if (!openMs && hasMessageRow(model)) openMs = msSince(openStart);
      if (scrolling) frames.push_back(ms);
      if (scrolling && pageCame) framesAfterPage.push_back(ms);
      pageCame = false;
    });
  });
  if (!screen || !talvik::test::waitUntil([&] { return openMs.has_value(); })) {
    std::fprintf(stderr, "chat_bench: the conversation never painted its messages\n");
    std::exit(1);
  }
  talvik::test::runQueuedWork();
  const double rssOpen = rssMb();

  // Scroll: a page at a time from the newest end to the oldest, waiting at the top for the older page
  // the screen asks for.
  QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] { pageCame = true; });
  ChatMessageListView *list = screen->messageList();
  QScrollBar *bar = list->verticalScrollBar();
  scrolling = true;
  std::vector<double> plainSteps;  // a step that only scrolls
  std::vector<double> growSteps;   // a step during which an older page came in
  std::vector<double> olderPages;  // from the ask to the rows in place, the event loop idle
  qint64 askedAt = -1;  // none while no page is awaited
  int askedAtRows = 0;
  int steps = 0;
  const qint64 scrollStart = nowNs();
  const double scrollCpuStart = threadCpuMs();
  for (;;) {
    const int rowsBefore = model->rowCount();
    const int limitBefore = screen->messageLimit();
    const qint64 stepStart = nowNs();
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    ++steps;
    if (askedAt < 0 && screen->messageLimit() > limitBefore) {
      askedAt = stepStart;
      askedAtRows = rowsBefore;
    }
    talvik::test::runQueuedWork();
    const bool atTop = bar->value() == bar->minimum();
    if (atTop && screen->hasMoreMessages() && model->rowCount() == rowsBefore) {
      // At the top with older messages to come: the page the screen asked for lands.
      if (!talvik::test::waitUntil([&] { return model->rowCount() > rowsBefore || !screen->hasMoreMessages(); }, 30000)) {
        std::fprintf(stderr, "chat_bench: no older page came at %d rows\n", model->rowCount());
        break;
      }
      talvik::test::runQueuedWork();
    }
    if (askedAt >= 0 && (model->rowCount() > askedAtRows || !screen->hasMoreMessages())) {
      olderPages.push_back(msSince(askedAt));
      askedAt = -1;
    }
    (model->rowCount() > rowsBefore ? growSteps : plainSteps).push_back(msSince(stepStart));
    if (bar->value() == bar->minimum() && !screen->hasMoreMessages()) break;
  }
  scrolling = false;
  const double scrollMs = msSince(scrollStart);
  const double scrollCpuMs = threadCpuMs() - scrollCpuStart;
  int messages = 0;
  for (int r = 0; r < model->rowCount(); ++r)
    if (model->messageAt(r)) ++messages;

  std::printf("open_10k_ms: %.1f\n", *openMs);
  std::printf("rss_10k_mb: %.1f\n", rssOpen);
  std::printf("open_first_chat_cold_ms: %.1f\n", *coldOpenMs);
  std::printf("scroll_frame_ms: %.2f\n", percentile(frames, 0.95));
  std::printf("scroll_frame_median_ms: %.2f\n", percentile(frames, 0.5));
  std::printf("scroll_frame_max_ms: %.2f\n", percentile(frames, 1.0));
  std::printf("scroll_frames: %zu\n", frames.size());
  std::printf("older_page_ms: %.1f\n", percentile(olderPages, 0.5));
  std::printf("older_page_p95_ms: %.1f\n", percentile(olderPages, 0.95));
  std::printf("older_pages: %zu\n", olderPages.size());
  std::printf("scroll_frame_after_page_median_ms: %.2f\n", percentile(framesAfterPage, 0.5));
  std::printf("scroll_steps: %d\n", steps);
  std::printf("scroll_rows_reached: %d\n", messages);
  std::printf("scroll_total_ms: %.0f\n", scrollMs);
  std::printf("scroll_total_cpu_ms: %.0f\n", scrollCpuMs);
  std::vector<double> allSteps = plainSteps;
  allSteps.insert(allSteps.end(), growSteps.begin(), growSteps.end());
  // From the page step to the event loop idle again: what the person waits for, page loads included.
  std::printf("scroll_step_all_p95_ms: %.1f\n", percentile(allSteps, 0.95));
  std::printf("scroll_step_median_ms: %.1f\n", percentile(plainSteps, 0.5));
  std::printf("scroll_step_p95_ms: %.1f\n", percentile(plainSteps, 0.95));
  std::printf("scroll_step_with_page_median_ms: %.1f\n", percentile(growSteps, 0.5));
  std::printf("scroll_step_with_page_max_ms: %.1f\n", percentile(growSteps, 1.0));
  std::printf("rss_start_mb: %.1f\n", rssStart);
  std::printf("rss_seeded_mb: %.1f\n", rssSeeded);
  std::printf("rss_after_scroll_mb: %.1f\n", rssMb());
  std::printf("seed_10k_ms: %.0f\n", seedMs);
  std::fflush(stdout);

  nav.pop();
  (void)talvik::test::waitUntil([&] { return !ChatScreen::openChatId(); });
  talvik::test::runQueuedWork();
}

// ---- deliver: two app processes on one cloud folder ----

void benchDeliver(int sends) {
  QTemporaryDir folder;
  QString ada, bola;
  {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{.fakeClock = false, .fileBacked = true, .folder = folder.path()});
    ada = bed.ensureAccount(u"ada"_s);
    bola = bed.ensureAccount(u"bola"_s);
    seedChat(bed, ada, bola);
    seedMessages(bed, ada, bola, 200);
  }
  auto peers = startPeers(folder.path(), {}, ada, bola);
  const std::vector<double> times = timeDeliveries(
      *peers.ada, *peers.bola, sends, [](int i) { return QStringLiteral("send %1").arg(i); },
      [](int i) { return QString::number(i); }, 20000);
  peers.ada->finish();
  peers.bola->finish();
  printDeliveries(times);
}

// ---- media: a picked picture from one process to the other, and a conversation of pictures ----

// A photo-like picture: a gradient with shapes and fine stripes, so that it encodes to a camera's
// size rather than to nothing.
QByteArray benchPhotoJpeg(int width, int height, int quality) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient sky(0, 0, width, height);
  sky.setColorAt(0, QColor(40, 90, 200));
  sky.setColorAt(1, QColor(250, 190, 80));
  p.fillRect(image.rect(), sky);
  for (int x = 0; x < width; x += 7) p.fillRect(x, 0, 2, height, QColor(255, 255, 255, 40 + (x * 13) % 60));
  p.setBrush(QColor(20, 130, 60));
  p.drawEllipse(QRect(width / 5, height / 2, width / 2, height / 3));
  p.end();
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", quality);
  return out;
}

// picture_send_ms: from Ada picking a 12-megapixel JPEG to its row painted in Bola's open conversation.
void benchPictureSend(int sends) {
  QTemporaryDir folder;
  QString ada, bola;
  {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{.fakeClock = false, .fileBacked = true, .folder = folder.path()});
    ada = bed.ensureAccount(u"ada"_s);
    bola = bed.ensureAccount(u"bola"_s);
    seedChat(bed, ada, bola);
    seedMessages(bed, ada, bola, 50);
  }
  const QString picture = folder.filePath(u"camera.jpg"_s);
  {
    QFile out(picture);
    if (!out.open(QIODevice::WriteOnly) || out.write(benchPhotoJpeg(4000, 3000, 92)) <= 0) std::exit(1);
  }
  auto peers = startPeers(folder.path(), {}, ada, bola);
  const std::vector<double> times = timeDeliveries(
      *peers.ada, *peers.bola, sends, [&](int i) { return QStringLiteral("picture p%1 %2").arg(i).arg(picture); },
      [](int i) { return QStringLiteral("p%1").arg(i); }, 30000);
  peers.ada->finish();
  peers.bola->finish();
  std::printf("picture_send_ms: %.1f\n", percentile(times, 0.5));
  std::printf("picture_send_max_ms: %.1f\n", percentile(times, 1.0));
  std::printf("picture_source_kb: %.0f\n", double(QFileInfo(picture).size()) / 1024.0);
  std::printf("picture_send_count: %zu\n", times.size());
  std::fflush(stdout);
}

// rss_media_mb: resident memory after paging through a conversation of 200 pictures, newest to oldest,
// each a stored chat picture as the app sends them (2048 px at most, with its small inline preview).
void benchMediaScroll(int pictures) {
  AppTestbed bed(talvik::test::CloudTestbedOptions{.fileBacked = true, .folder = {}});
  const QString ada = bed.signInAs(u"ada"_s);
  const QString bola = bed.ensureAccount(u"bola"_s);
  const QString chatId = u"bench-pictures"_s;
  seedChat(bed, ada, bola, chatId);
  const QByteArray photo = benchPhotoJpeg(2048, 1536, 85);
  const QByteArray preview = benchPhotoJpeg(128, 96, 55);
  const QDateTime newest = kit::Clock::now().addSecs(-60);
  auto batch = bed.admin().batch();
  for (int i = 0; i < pictures; ++i) {
    const bool byAda = i % 3 == 0;
    const QString path = QStringLiteral("chat_media/%1/%2/%3.jpg").arg(chatId, byAda ? ada : bola).arg(i);
    bed.cloud().files().put(path, photo, {u"image/jpeg"_s, u"public, max-age=31536000, immutable"_s, {}});
    const QDateTime at = newest.addSecs(-90 * qint64(pictures - 1 - i));
    batch.set(bed.admin().doc(QStringLiteral("chats/%1/messages/p%2").arg(chatId).arg(i, 4, 10, QLatin1Char('0'))),
              {{"senderId", byAda ? ada : bola},
               {"senderDisplayName", byAda ? "Ada" : "Bola"},
               {"text", "Photo"},
               {"caption", i % 4 == 0 ? QStringLiteral("picture %1").arg(i) : QString()},
               {"type", "image"},
               {"mediaUrl", bed.cloud().files().downloadUrl(path)},
               {"mediaPath", path},
               {"mediaContentType", "image/jpeg"},
               {"mediaSize", qint64(photo.size())},
               {"mediaWidth", 2048},
               {"mediaHeight", 1536},
               {"mediaPreviewBase64", QString::fromLatin1(preview.toBase64())},
               {"timestamp", kit::isoLocal(at)},
               {"serverTime", kit::Timestamp::fromDateTime(at)},
               {"status", "read"}});
  }
  kit::test::await(batch.commit());
  talvik::test::runQueuedWork();

  BenchWindow window;
  kit::Navigator &nav = window.nav;
  ChatScreen *screen = pushChat(nav, bola, u"Bola"_s, [](ChatScreen *) {}, chatId);
  ChatMessageListModel *model = screen->messageModel();
  if (!talvik::test::waitUntil([&] { return hasMessageRow(model); })) {
    std::fprintf(stderr, "chat_bench: the picture conversation never showed its messages\n");
    std::exit(1);
  }
  talvik::test::runQueuedWork();
  const double rssOpen = rssMb();
  QScrollBar *bar = screen->messageList()->verticalScrollBar();
  const qint64 start = nowNs();
  for (int steps = 0; steps < 2000; ++steps) {
    const int rowsBefore = model->rowCount();
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    // Whatever the rows fetch and decode for the pictures now on screen lands before the next step.
    (void)talvik::test::waitUntil([] { return false; }, 40);
    talvik::test::runQueuedWork();
    if (bar->value() == bar->minimum() && screen->hasMoreMessages() && model->rowCount() == rowsBefore)
      (void)talvik::test::waitUntil([&] { return model->rowCount() > rowsBefore || !screen->hasMoreMessages(); }, 30000);
    if (bar->value() == bar->minimum() && !screen->hasMoreMessages()) break;
  }
  int shown = 0;
  for (int r = 0; r < model->rowCount(); ++r)
    if (model->messageAt(r)) ++shown;
  std::printf("rss_media_mb: %.1f\n", rssMb());
  std::printf("rss_media_open_mb: %.1f\n", rssOpen);
  std::printf("media_scroll_ms: %.0f\n", msSince(start));
  std::printf("media_rows_reached: %d\n", shown);
  std::fflush(stdout);
  nav.pop();
  (void)talvik::test::waitUntil([&] { return !ChatScreen::openChatId(); });
  talvik::test::runQueuedWork();
}

}  // namespace

int main(int argc, char **argv) {
  if (isPeer(argc, argv)) {
    engine::PlatformDispatcher app(argc, argv);
    return peerMain(app.arguments());
  }
  useOwnProfile();
  engine::PlatformDispatcher app(argc, argv);
  const QStringList args = app.arguments();
  int sends = 20;
  int messages = 10000;  // fewer only to profile a smaller case; the figures' names assume 10,000
  bool longChat = true;
  bool deliver = true;
  bool media = true;
  for (const QString &arg : args.mid(1)) {
    if (arg == u"--long-chat"_s) deliver = media = false;
    else if (arg == u"--deliver"_s) longChat = media = false;
    else if (arg == u"--media"_s) longChat = deliver = false;
    else if (arg.startsWith(u"--messages="_s)) messages = std::max(1, arg.mid(11).toInt());
    else if (arg.toInt() > 0) sends = arg.toInt();
  }
  if (longChat) benchLongChat(messages);
  if (deliver) benchDeliver(sends);
  if (media) {
    benchPictureSend(5);
    benchMediaScroll(200);
  }
  return 0;
}
