// Video playback on Qt Multimedia: a QMediaPlayer whose frames arrive in a QVideoSink, so that the
// app's views paint them; its sound goes to the default output.
#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QMediaTimeRange>
#include <QVideoFrame>
#include <QVideoSink>

#include <malloc.h>

#include <stdexcept>

#include "host/plugins/plugins.h"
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
      if (s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia) loaded.complete();
      if (s == QMediaPlayer::InvalidMedia) loaded.completeError(std::runtime_error(failureText().toStdString()));
      notifyChanged();
    });
    QObject::connect(&player, &QMediaPlayer::errorOccurred, &player, [this](QMediaPlayer::Error, const QString &) {
      failure = failureText();
      loaded.completeError(std::runtime_error(failure.toStdString()));
      notifyChanged();
    });
    QObject::connect(&player, &QMediaPlayer::playbackStateChanged, &player, [this] { notifyChanged(); });
    QObject::connect(&player, &QMediaPlayer::positionChanged, &player, [this] { notifyChanged(); });
    QObject::connect(&player, &QMediaPlayer::durationChanged, &player, [this] { notifyChanged(); });
    QObject::connect(&player, &QMediaPlayer::bufferProgressChanged, &player, [this] { notifyChanged(); });
    QObject::connect(&player, &QMediaPlayer::playbackRateChanged, &player, [this] { notifyChanged(); });
    QObject::connect(&sink, &QVideoSink::videoSizeChanged, &sink, [this] { notifyChanged(); });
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
  void setLooping(bool looping) override {
    player.setLoops(looping ? QMediaPlayer::Infinite : 1);
    notifyChanged();
  }
  bool isLooping() const override { return player.loops() == QMediaPlayer::Infinite; }
  void setVolume(double volume) override {
    output.setVolume(float(volume));
    notifyChanged();
  }
  double volume() const override { return output.volume(); }
  void setSpeed(double speed) override { player.setPlaybackRate(speed); }
  double speed() const override { return player.playbackRate(); }
  void play() override { player.play(); }
  void pause() override { player.pause(); }
  void seek(qint64 ms) override { player.setPosition(ms); }
  bool playing() const override { return player.playbackState() == QMediaPlayer::PlayingState; }
  qint64 position() const override { return player.position(); }
  qint64 duration() const override { return player.duration(); }

 private:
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
};
}  // namespace

void RegisterVideoPlayback(engine::PluginRegistrar &registrar) {
  SetUpMediaBackend();
  keepFrameMemoryReturnable();
  registrar.facilities().platform().videoPlayback = std::make_shared<QtVideoPlayback>();
}

}  // namespace host::plugins
