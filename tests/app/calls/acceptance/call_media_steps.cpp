// The peer's steps that look at a call's media through the real media room: what this side hears and
// sees of someone, the admin's mute from both ends, and the page's rejoin after the media server died.
#include <QAbstractButton>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <chrono>

#include "app/calls/call_screen.h"
#include "app/shell/navigation/navigation_service.h"
#include "call_peer.h"
#include "kit/media_room.h"
#include "support/acceptance_steps.h"
#include "support/app_screen.h"

using namespace std::chrono_literals;
using namespace talvik::test::acceptance;

namespace call_acceptance {

namespace {

// A rejoin waits for the server to come back, a failed first attempt and the next one on the page's
// schedule: more than one ordinary step.
constexpr int rejoinPatienceMs = 35000;

struct Watch {
  QWidget *window = nullptr;
  QStringList snacks;  // every snack bar text shown since the peer started, in order
  kit::Timer snackPoll;
  // The rejoin being watched: the page, the problems it showed and whether it let its room go.
  QPointer<CallScreen> page;
  QMetaObject::Connection pageChanged;
  QStringList problems;
  bool roomDropped = false;
  int mostAttempts = 0;
  QElapsedTimer sinceAnswer;  // from the last Accept of an incoming call
};

Watch &watch() {
  static Watch w;
  return w;
}

bool sawSnack(const QString &text) {
  const QStringList &seen = watch().snacks;
  return std::any_of(seen.begin(), seen.end(), [&](const QString &shown) { return shown.contains(text); });
}

CallScreen *callPage() { return shownIn<CallScreen>(watch().window); }

std::optional<kit::MediaParticipant> remoteOf(kit::MediaRoom *room, const QString &identity) {
  if (!room) return std::nullopt;
  for (const auto &p : room->remoteParticipants())
    if (p.identity == identity) return p;
  return std::nullopt;
}

QString nameOf(CallScreen *page, const QString &identity) {
  if (page)
    for (const auto &[uid, profile] : page->profiles())
      if (uid == identity && !profile.name.isEmpty()) return profile.name;
  return identity;
}

// One statistics sample of the page's room; none without a room, or when the room went meanwhile.
kit::Task<std::optional<kit::MediaRoomStats>> sampleOf(QPointer<CallScreen> page) {
  kit::MediaRoom *room = page ? page->room() : nullptr;
  if (!room) co_return std::nullopt;
  auto sampling = kit::withTimeout(room->statistics(), 3s);
  std::optional<kit::MediaRoomStats> out;
  try {
    kit::MediaRoomStats stats = co_await sampling;
    out = stats;
  } catch (const std::exception &) {
  }
  if (!page || page->room() != room) co_return std::nullopt;
  co_return out;
}

qint64 audioReceivedFrom(const kit::MediaRoomStats &stats, const QString &identity) {
  for (const auto &r : stats.remotes)
    if (r.identity == identity && r.audio) return r.audio->packetsReceived.value_or(0);
  return 0;
}

qint64 audioSent(const kit::MediaRoomStats &stats) { return stats.audioSender ? stats.audioSender->packetsSent.value_or(0) : 0; }

// Waits until a packet count that has been moving stands still over a whole second (a window is the
// only way to see that something no longer happens); false when it keeps moving.
kit::Task<bool> standsStill(QPointer<CallScreen> page, std::function<qint64(const kit::MediaRoomStats &)> count) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < stepPatienceMs) {
    auto first = sampleOf(page);
    const std::optional<kit::MediaRoomStats> before = co_await first;
    auto pause = kit::delay(1s);
    co_await pause;
    auto second = sampleOf(page);
    const std::optional<kit::MediaRoomStats> after = co_await second;
    if (before && after && count(*before) > 0 && count(*before) == count(*after)) co_return true;
  }
  co_return false;
}

QByteArray pictureOf(QWidget *tile) {
  const QImage image = tile->grab().toImage();
  return QCryptographicHash::hash(QByteArrayView(image.constBits(), image.sizeInBytes()), QCryptographicHash::Sha1);
}

QWidget *tileOf(const QString &identity) {
  for (const QString &form : {QStringLiteral("featured-"), QStringLiteral("thumb-")})
    if (auto *tile = watch().window->findChild<QWidget *>(form + identity); tile && tile->isVisible()) return tile;
  return nullptr;
}

void followRejoin(CallScreen *page) {
  Watch &w = watch();
  QObject::disconnect(w.pageChanged);
  w.page = page;
  w.problems.clear();
  w.roomDropped = false;
  w.mostAttempts = 0;
  w.pageChanged = QObject::connect(page, &CallScreen::changed, page, [page] {
    Watch &w = watch();
    const auto &st = page->state();
    if (st.problemText && (w.problems.isEmpty() || w.problems.back() != *st.problemText)) w.problems << *st.problemText;
    if (!page->room()) w.roomDropped = true;
    w.mostAttempts = std::max(w.mostAttempts, st.reconnectAttempts);
  });
}

}  // namespace

void recordSnackTexts(QWidget *window) {
  Watch &w = watch();
  w.window = window;
  QObject::connect(&w.snackPoll, &kit::Timer::timeout, &w.snackPoll, [] {
    kit::Navigator *nav = NavigationService::rootNavigator();
    const QString text = nav ? talvik::test::snackText(*nav, QLatin1Char(' ')) : QString();
    Watch &w = watch();
    if (!text.isEmpty() && (w.snacks.isEmpty() || w.snacks.back() != text)) w.snacks << text;
  });
  w.snackPoll.start(30ms, true);
}

QStringList snacksSeen() { return watch().snacks; }

void noteAnswered() { watch().sinceAnswer.start(); }

kit::Task<std::optional<QString>> realMediaStep(QString line) {
  const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const QString verb = words.value(0);
  const QString who = words.value(1);

  if (verb == QLatin1String("hears")) {  // hears <uid>: their audio arrives here and has a level
    QElapsedTimer timer;
    timer.start();
    qint64 packets = 0;
    double level = 0;
    while (timer.elapsed() < stepPatienceMs) {
      QPointer<CallScreen> page = callPage();
      auto sampling = sampleOf(page);
      const std::optional<kit::MediaRoomStats> stats = co_await sampling;
      if (stats && page) {
        packets = audioReceivedFrom(*stats, who);
        const auto them = remoteOf(page->room(), who);
        level = them ? them->audioLevel : 0;
        if (packets > 20 && level > 0.01) co_return ok(QStringLiteral("hears ") + nameOf(page, who));
      }
      auto pause = kit::delay(100ms);
      co_await pause;
    }
    CallScreen *page = callPage();
    const auto them = remoteOf(page ? page->room() : nullptr, who);
    co_return fail(QStringLiteral("hears nothing: %1 packets, level %2, %3")
                       .arg(packets)
                       .arg(level)
                       .arg(!them ? QStringLiteral("not in the room")
                                  : QStringLiteral("published %1 muted %2").arg(them->audioPublished).arg(them->audioMuted)));
  }

  if (verb == QLatin1String("hears-silence")) {  // hears-silence <uid>: their audio arrives, without a sound in it
    qint64 packets = 0;
    double level = 0;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < stepPatienceMs) {
      QPointer<CallScreen> page = callPage();
      auto sampling = sampleOf(page);
      const std::optional<kit::MediaRoomStats> stats = co_await sampling;
      if (stats && page) {
        packets = audioReceivedFrom(*stats, who);
        const auto them = remoteOf(page->room(), who);
        level = them ? std::max(level, them->audioLevel) : level;
        if (packets > 50) co_return level < 0.01 ? ok(QStringLiteral("silence from ") + nameOf(page, who))
                                                 : fail(QStringLiteral("a sound of level %1").arg(level));
      }
      auto pause = kit::delay(100ms);
      co_await pause;
    }
    co_return fail(QStringLiteral("nothing of them arrives: %1 packets").arg(packets));
  }

  if (verb == QLatin1String("no-microphone")) {  // what the call page says of this computer's microphone
    auto said = until([] {
      CallScreen *page = callPage();
      auto *badge = page ? page->findChild<QLabel *>(QStringLiteral("noMicrophone")) : nullptr;
      return badge && badge->isVisible();
    });
    const bool saidDone = co_await said;
    CallScreen *page = callPage();
    if (!saidDone) co_return fail(QStringLiteral("nothing said; ") + (page ? page->bodyMessage() : QStringLiteral("no call page")));
    co_return ok(page->findChild<QLabel *>(QStringLiteral("noMicrophone"))->text());
  }

  if (verb == QLatin1String("first-audio")) {  // first-audio <uid>: how long after Accept their first audio came
    if (!watch().sinceAnswer.isValid()) co_return fail(QStringLiteral("no call answered"));
    while (watch().sinceAnswer.elapsed() < stepPatienceMs) {
      auto sampling = sampleOf(QPointer<CallScreen>(callPage()));
      const std::optional<kit::MediaRoomStats> stats = co_await sampling;
      // The moment of the sample that first counts their audio, at most a sample's time late.
      const qint64 at = watch().sinceAnswer.elapsed();
      if (stats && audioReceivedFrom(*stats, who) > 0) co_return ok(QStringLiteral("first audio after %1 ms").arg(at));
      auto pause = kit::delay(10ms);
      co_await pause;
    }
    co_return fail(QStringLiteral("no audio of them arrived"));
  }

  if (verb == QLatin1String("camera-on")) {  // the page's video button, in a voice call
    CallScreen *page = callPage();
    auto *button = page ? page->findChild<QToolButton *>(QStringLiteral("callVideo")) : nullptr;
    if (!button) co_return fail(QStringLiteral("no video button"));
    QTest::mouseClick(button, Qt::LeftButton);
    auto on = until([] {
      CallScreen *p = callPage();
      return p && p->room() && p->room()->cameraEnabled() && p->state().videoMode;
    });
    const bool onDone = co_await on;
    if (!onDone) co_return fail(QStringLiteral("the camera stayed off"));
    co_return ok(QStringLiteral("camera on"));
  }

  if (verb == QLatin1String("sees-video")) {  // sees-video <uid>: their tile shows moving pictures
    QByteArray last;
    int changes = 0;
    auto moving = until([&] {
      CallScreen *page = callPage();
      QWidget *tile = tileOf(who);
      if (!page || !page->room() || !tile || page->room()->videoFramesReceived(who) <= 5) return false;
      const QByteArray now = pictureOf(tile);
      if (!last.isEmpty() && now != last) ++changes;
      last = now;
      return changes >= 3;
    });
    const bool movingDone = co_await moving;
    CallScreen *page = callPage();
    if (!movingDone)
      co_return fail(QStringLiteral("no moving video: %1 frames, %2 tile, %3 changes")
                         .arg(page && page->room() ? page->room()->videoFramesReceived(who) : -1)
                         .arg(tileOf(who) ? QStringLiteral("a") : QStringLiteral("no"))
                         .arg(changes));
    co_return ok(QStringLiteral("sees video of ") + nameOf(page, who));
  }

  if (verb == QLatin1String("mute")) {  // mute <uid>: as a group admin, from the people sheet
    CallScreen *page = callPage();
    auto *manage = page ? page->findChild<QToolButton *>(QStringLiteral("managePeople")) : nullptr;
    auto shown = until([manage] { return manage && manage->isVisible(); });
    const bool shownDone = co_await shown;
    if (!shownDone) co_return fail(QStringLiteral("no people button"));
    QTest::mouseClick(manage, Qt::LeftButton);
    QWidget *row = nullptr;
    auto listed = until([&] {
      for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *r = top->findChild<QWidget *>(QStringLiteral("moderationRow:") + who); r && r->isVisible()) row = r;
      return row != nullptr;
    });
    const bool listedDone = co_await listed;
    if (!listedDone) co_return fail(QStringLiteral("not on the people sheet"));
    auto *mic = row->findChild<QToolButton *>(QStringLiteral("moderateMic"));
    auto tapping = tap(mic);
    const bool tapped = co_await tapping;
    if (!tapped) co_return fail(QStringLiteral("no mute button"));
    const QString done = nameOf(page, who) + QStringLiteral(" is muted.");
    auto told = until([done] { return sawSnack(done); });
    const bool toldDone = co_await told;
    if (!toldDone) co_return fail(QStringLiteral("told ") + watch().snacks.join(QStringLiteral(" | ")));
    co_return ok(done);
  }

  if (verb == QLatin1String("muted-by-admin")) {  // this side is told and sends no audio any more
    const QString text = QStringLiteral("A group admin muted you.");
    auto told = until([text] {
      CallScreen *page = callPage();
      return page && page->state().mutedByAdmin && sawSnack(text);
    });
    const bool toldDone = co_await told;
    if (!toldDone) co_return fail(QStringLiteral("told ") + watch().snacks.join(QStringLiteral(" | ")));
    auto quiet = standsStill(QPointer<CallScreen>(callPage()), audioSent);
    const bool quietDone = co_await quiet;
    if (!quietDone) co_return fail(QStringLiteral("still sends audio"));
    co_return ok(text + QStringLiteral(" Nothing is sent."));
  }

  if (verb == QLatin1String("silent")) {  // silent <uid>: muted by an admin, nothing of them arrives
    auto marked = until([who] {
      CallScreen *page = callPage();
      const auto them = remoteOf(page ? page->room() : nullptr, who);
      return them && them->audioMuted;
    });
    const bool markedDone = co_await marked;
    if (!markedDone) co_return fail(QStringLiteral("not shown as muted"));
    // Counted from 1 once this side receives their track at all: a member who joined muted never sent
    // a packet, and that is silent too.
    const auto received = [who](const kit::MediaRoomStats &s) -> qint64 {
      for (const auto &r : s.remotes)
        if (r.identity == who && r.audio) return 1 + r.audio->packetsReceived.value_or(0);
      return 0;
    };
    auto quiet = standsStill(QPointer<CallScreen>(callPage()), received);
    const bool quietDone = co_await quiet;
    if (!quietDone) co_return fail(QStringLiteral("their audio still arrives"));
    co_return ok(QStringLiteral("silent ") + nameOf(callPage(), who));
  }

  if (verb == QLatin1String("follow-rejoin")) {  // from now on, note what the page shows while it rejoins
    CallScreen *page = callPage();
    if (!page || !page->room() || !page->state().connected) co_return fail(QStringLiteral("not in a connected call"));
    followRejoin(page);
    co_return ok(QStringLiteral("following"));
  }

  if (verb == QLatin1String("rejoined")) {  // the page let its room go and joined again on its schedule
    auto back = until(
        [] {
          const Watch &w = watch();
          return w.page && w.roomDropped && w.page->room() && w.page->state().connected && !w.page->state().problemText &&
                 w.page->room()->state() == kit::MediaConnectionState::connected;
        },
        rejoinPatienceMs);
    const bool backDone = co_await back;
    const Watch &w = watch();
    if (!w.page) co_return fail(QStringLiteral("the call page closed"));
    if (!backDone) co_return fail(QStringLiteral("not back: ") + w.problems.join(QStringLiteral(" | ")));
    if (w.mostAttempts < 1) co_return fail(QStringLiteral("rejoined outside the reconnect schedule"));
    co_return ok(QStringLiteral("rejoined after ") + w.problems.value(0));
  }

  co_return std::nullopt;
}

}  // namespace call_acceptance
