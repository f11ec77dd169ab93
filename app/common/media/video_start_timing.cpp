/*
 * Times a video's start by listening to its player rather than by being told of the first frame.
 * begin() stamps the start and enters the timing in a static table under the player's address;
 * check() then runs on each change of the player until playback has moved past zero, and writes
 * one record. The other two moments come from outside: initialized() is called on the timing
 * itself, while playRequested() has only the player and looks the timing up in the table.
 */
#include "app/common/media/video_start_timing.h"

#include <QHash>
#include <QUrl>

#include "app/common/errors/client_error_log.h"
#include "kit/clock.h"
#include "kit/media.h"

using namespace Qt::StringLiterals;

namespace {

// Players to their timing, neither keeping the other alive.
QHash<const kit::VideoPlayer *, std::weak_ptr<VideoStartTiming>> &timings() {
  static QHash<const kit::VideoPlayer *, std::weak_ptr<VideoStartTiming>> t;
  return t;
}

// Owns the timing on behalf of the player: as a child of the notifier it is deleted with it, and
// drops its share then.
class TimingHolder : public QObject {
 public:
  TimingHolder(std::shared_ptr<VideoStartTiming> timing, QObject *parent) : QObject(parent), kept(std::move(timing)) {}

 private:
  std::shared_ptr<VideoStartTiming> kept;
};

}  // namespace

std::shared_ptr<VideoStartTiming> VideoStartTiming::begin(kit::VideoPlayer *player, const QString &source,
                                                          const QString &surface, const QString &mediaUrl) {
  auto timing = std::make_shared<VideoStartTiming>();
  timing->source = source;
  timing->surface = surface;
  timing->host = QUrl(mediaUrl).host();
  timing->startedAt = kit::Clock::now();
  if (!player) return timing;
  // Sweeps out entries whose timing is gone, so the table does not grow with every player made. A
  // new player at the address of an old one simply replaces that entry.
  for (auto it = timings().begin(); it != timings().end();) it = it->expired() ? timings().erase(it) : std::next(it);
  timings().insert(player, timing);
  // Kept by a child of the player's change notifier: the timing goes when the player does.
  auto *holder = new TimingHolder(timing, &player->changes());
  // The holder is the context of the connection, so the raw timing pointer in the lambda is not
  // used after the holder has let go of the timing.
  timing->watch = QObject::connect(&player->changes(), &kit::ChangeNotifier::changed, holder,
                                   [t = timing.get(), player] { t->check(player); });
  return timing;
}

QDateTime VideoStartTiming::initialized() {
  if (!initializedAt) initializedAt = kit::Clock::now();
  return *initializedAt;
}

void VideoStartTiming::playRequested(kit::VideoPlayer *player) {
  // An unknown player yields an empty weak pointer, which locks to null, so the call does nothing.
  const std::shared_ptr<VideoStartTiming> timing = timings().value(player).lock();
  if (timing && !timing->playRequestedAt) timing->playRequestedAt = kit::Clock::now();
}

void VideoStartTiming::check(kit::VideoPlayer *player) {
  if (sent || !player->isInitialized() || !player->playing() || player->position() <= 0) return;
  sent = true;
  QObject::disconnect(watch);
  const QDateTime now = kit::Clock::now();
  const qint64 initMs = startedAt.msecsTo(initializedAt.value_or(now));
  const qint64 firstFrameMs = startedAt.msecsTo(now);
  // With the start at 0 ms, loading done at 800, play asked at 3000 and movement seen at 3200,
  // firstFrameMs is 3200, feltMs is 200 and preparedAhead is true. When play was not asked after
  // the start, feltMs falls back to firstFrameMs.
  const qint64 feltMs = playRequestedAt && *playRequestedAt > startedAt ? playRequestedAt->msecsTo(now) : firstFrameMs;
  const bool preparedAhead = playRequestedAt && initializedAt && *initializedAt < *playRequestedAt;
  ClientErrorLog::record(u"video_start_timing"_s, u"stats"_s,
                         {{"surface", surface},
                          {"source", source},
                          {"host", host},
                          {"initMs", initMs},
                          {"firstFrameMs", firstFrameMs},
                          {"feltMs", feltMs},
                          {"preparedAhead", preparedAhead}});
}
