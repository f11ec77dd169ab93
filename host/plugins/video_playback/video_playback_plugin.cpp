// Video playback on Qt Multimedia: a QMediaPlayer whose frames arrive in a QVideoSink, so that the
// app's views paint them; its sound goes to the default output.
#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QMediaTimeRange>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <malloc.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "host/plugins/plugins.h"
#include "host/plugins/video_playback/screen_saver_inhibitor.h"
#include "kit/completer.h"
#include "kit/media.h"

using namespace Qt::StringLiterals;

namespace host::plugins {
namespace {

class QtVideoPlayer : public kit::VideoPlayer {
 public:
  QtVideoPlayer() {
    // Without a sound device the video plays silent: the back end's sound thread would write into an
    // output that is not there.
    if (!QMediaDevices::defaultAudioOutput().isNull()) player.setAudioOutput(&output);
    player.setVideoSink(&sink);
    QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &player, [this](QMediaPlayer::MediaStatus s) {
      const Notifying inside(this);
      endTold = s == QMediaPlayer::EndOfMedia;
      if (s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia) loaded.complete();
      if (s == QMediaPlayer::InvalidMedia) loaded.completeError(std::runtime_error(failureText().toStdString()));
      // The back end plays a source once whatever its loop count says: looping is done here.
      if (s == QMediaPlayer::EndOfMedia && looping) {
        seek(0);
        play();
      }
      notifyChanged();
    });
    QObject::connect(&player, &QMediaPlayer::errorOccurred, &player, [this](QMediaPlayer::Error, const QString &) {
      const Notifying inside(this);
      failure = failureText();
      loaded.completeError(std::runtime_error(failure.toStdString()));
      notifyChanged();
    });
    QObject::connect(&player, &QMediaPlayer::playbackStateChanged, &player, [this] { changedInside(); });
    QObject::connect(&player, &QMediaPlayer::bufferProgressChanged, &player, [this] { changedInside(); });
    QObject::connect(&player, &QMediaPlayer::positionChanged, &player, [this] { changedInside(); });
    QObject::connect(&player, &QMediaPlayer::durationChanged, &player, [this] { changedInside(); });
    QObject::connect(&player, &QMediaPlayer::playbackRateChanged, &player, [this] { changedInside(); });
    QObject::connect(&sink, &QVideoSink::videoSizeChanged, &sink, [this] { changedInside(); });
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, &sink, [this](const QVideoFrame &f) {
      latest = f;
      converted = false;
      notifyFrame();
    });
  }
  ~QtVideoPlayer() override {
    QObject::disconnect(&player, nullptr, nullptr, nullptr);
    QObject::disconnect(&sink, nullptr, nullptr, nullptr);
    player.stop();
  }

  kit::Task<void> initialize(QUrl url) override {
    loaded = kit::Completer<>();
    failure.clear();
    auto ready = loaded.future();
    player.setSource(url);
    co_await ready;
  }
  bool isInitialized() const override {
    const auto s = player.mediaStatus();
    return s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia || s == QMediaPlayer::BufferingMedia ||
           s == QMediaPlayer::StalledMedia || s == QMediaPlayer::EndOfMedia;
  }
  QSize size() const override { return sink.videoSize(); }
  QImage frame() const override {
    // Converted once per frame, however many views paint it.
    if (!converted) {
      image = latest.isValid() ? latest.toImage() : QImage();
      converted = true;
    }
    return image;
  }
  QString errorText() const override { return failure; }
  qint64 buffered() const override {
    const qint64 latestTime = player.bufferedTimeRange().latestTime();
    if (latestTime > 0) return latestTime;
    // A local file, or a stream the back end does not report ranges of, counts as loaded once ready.
    const auto s = player.mediaStatus();
    return s == QMediaPlayer::BufferedMedia || s == QMediaPlayer::EndOfMedia || player.source().isLocalFile()
               ? player.duration()
               : player.position();
  }
  bool isBuffering() const override {
    const auto s = player.mediaStatus();
    return s == QMediaPlayer::BufferingMedia || s == QMediaPlayer::StalledMedia;
  }
  void setLooping(bool on) override {
    looping = on;
    notifyChanged();
  }
  bool isLooping() const override { return looping; }
  void setVolume(double volume) override {
    output.setVolume(float(volume));
    notifyChanged();
  }
  double volume() const override { return output.volume(); }
  void setSpeed(double speed) override { player.setPlaybackRate(speed); }
  double speed() const override { return player.playbackRate(); }
  void play() override {
    if (later([this] { player.play(); })) wanted = true;
  }
  void pause() override {
    if (later([this] { player.pause(); })) wanted = false;
  }
  void seek(qint64 ms) override {
    if (later([this, ms] { player.setPosition(ms); })) wantedAt = ms;
  }
  bool playing() const override {
    if (wanted) return *wanted;
    // Stopped at the end before the back end has told of the end of the media: it still counts as
    // playing, as a request made now would be undone by what the back end does then.
    return player.playbackState() == QMediaPlayer::PlayingState || endingNow();
  }
  qint64 position() const override {
    if (wantedAt) return *wantedAt;
    // Stopped at its end the back end reports a frame or so before it, which would read as unfinished.
    return endTold ? player.duration() : player.position();
  }
  qint64 duration() const override { return player.duration(); }

 private:
  // While the back end tells of a change it still works on it: a seek or a play asked of it then, as
  // a listener restarting a finished video does, is undone by what it does next (the video ends again
  // at once, and a listener that restarts it again spins the UI thread). Such requests wait, in order,
  // until the notification is over; meanwhile the player answers as if they were done.
  struct Notifying {
    explicit Notifying(QtVideoPlayer *p) : p(p) { ++p->notifying; }
    ~Notifying() { --p->notifying; }
    QtVideoPlayer *p;
  };
  void changedInside() {
    const Notifying inside(this);
    notifyChanged();
  }
  bool endingNow() const {
    return !endTold && player.playbackState() == QMediaPlayer::StoppedState && player.duration() > 0 &&
           player.position() >= player.duration();
  }
  // Runs `request` now, or after the notification under way; true when it was put off.
  bool later(std::function<void()> request) {
    if (notifying == 0 && waiting.empty()) {
      endTold = false;
      request();
      return false;
    }
    waiting.push_back(std::move(request));
    if (waiting.size() == 1)
      QMetaObject::invokeMethod(&player, [this] { runWaiting(); }, Qt::QueuedConnection);
    return true;
  }
  void runWaiting() {
    // Stopped at the end, the back end still has its end of the media to tell, and what it does then
    // would undo the requests: they wait for it.
    if (endingNow() && endWaits < 10) {
      ++endWaits;
      QTimer::singleShot(20, &player, [this] { runWaiting(); });
      return;
    }
    endWaits = 0;
    std::vector<std::function<void()>> now;
    now.swap(waiting);
    wanted.reset();
    wantedAt.reset();
    endTold = false;
    for (auto &request : now) request();
    notifyChanged();
  }

  QString failureText() const {
    return player.errorString().isEmpty() ? u"The video could not be played."_s : player.errorString();
  }

  QAudioOutput output;
  QVideoSink sink;
  QMediaPlayer player;
  kit::Completer<> loaded;
  QString failure;
  QVideoFrame latest;
  mutable QImage image;
  mutable bool converted = true;
  bool looping = false;
  int notifying = 0;
  int endWaits = 0;
  bool endTold = false;  // the back end's last word was the end of the media
  std::vector<std::function<void()>> waiting;
  std::optional<bool> wanted;      // the playing state a waiting request will give
  std::optional<qint64> wantedAt;  // the position a waiting seek will give
};

// A decoded picture converted for painting is about a megabyte and lives for one frame. The C library
// maps blocks that large straight from the system, so they go back when freed, but after the first
// such free it raises its threshold above them and serves later ones from its heaps, which the players
// of every Flow page turn left fragmented and resident (most of the pager's memory growth). Holding the
// threshold at its usual start keeps them mapped; it also keeps the heaps' trimming at its default.
void keepFrameMemoryReturnable() {
  constexpr int mappedFrom = 128 * 1024;
  static const bool held = mallopt(M_MMAP_THRESHOLD, mappedFrom) == 1;
  (void)held;
}

class QtVideoPlayback : public kit::VideoPlaybackFacility {
 public:
  std::unique_ptr<kit::VideoPlayer> createPlayer() override { return std::make_unique<QtVideoPlayer>(); }
  kit::DisplayAwakeFacility *displayAwake() override {
    if (!awake) awake = MakeScreenSaverInhibitor(QDBusConnection::sessionBus(), u"Talvik"_s);
    return awake.get();
  }

 private:
  std::unique_ptr<kit::DisplayAwakeFacility> awake;
};
}  // namespace

void RegisterVideoPlayback(engine::PluginRegistrar &registrar) {
  SetUpMediaBackend();
  keepFrameMemoryReturnable();
  registrar.facilities().platform().videoPlayback = std::make_shared<QtVideoPlayback>();
}

}  // namespace host::plugins
