// Audio playback on Qt Multimedia: one QMediaPlayer into the default sound output per player.
#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPointer>

#include <stdexcept>

#include "host/plugins/plugins.h"
#include "kit/completer.h"
#include "kit/media.h"

namespace host::plugins {
namespace {

kit::PlayerProcessing processingOf(QMediaPlayer::MediaStatus status) {
  switch (status) {
    case QMediaPlayer::LoadingMedia: return kit::PlayerProcessing::Loading;
    case QMediaPlayer::StalledMedia:
    case QMediaPlayer::BufferingMedia: return kit::PlayerProcessing::Buffering;
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferedMedia: return kit::PlayerProcessing::Ready;
    case QMediaPlayer::EndOfMedia: return kit::PlayerProcessing::Completed;
    default: return kit::PlayerProcessing::Idle;
  }
}

class QtAudioPlayer : public kit::AudioPlayer {
 public:
  QtAudioPlayer() {
    player.setAudioOutput(&output);
    QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &player, [this](QMediaPlayer::MediaStatus s) {
      if (s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia) loaded.complete();
      if (s == QMediaPlayer::InvalidMedia) loaded.completeError(std::runtime_error(failureText().toStdString()));
      reportState();
    });
    QObject::connect(&player, &QMediaPlayer::playbackStateChanged, &player, [this] { reportState(); });
    QObject::connect(&player, &QMediaPlayer::errorOccurred, &player, [this](QMediaPlayer::Error, const QString &) {
      loaded.completeError(std::runtime_error(failureText().toStdString()));
    });
    QObject::connect(&player, &QMediaPlayer::durationChanged, &player, [this](qint64) {
      if (onDuration) onDuration(duration());
    });
    QObject::connect(&player, &QMediaPlayer::positionChanged, &player, [this](qint64 ms) {
      if (onPosition) onPosition(ms);
    });
  }

  kit::Task<std::optional<qint64>> setSource(QUrl url) override {
    QPointer<QMediaPlayer> alive(&player);
    loaded = kit::Completer<>();
    auto ready = loaded.future();
    player.setSource(url);
    co_await ready;  // throws the player's error, or AbandonedError when the player went away
    if (!alive) co_return std::nullopt;
    co_return duration();
  }
  void play() override { player.play(); }
  void pause() override { player.pause(); }
  void seek(qint64 ms) override { player.setPosition(ms); }
  void setLooping(bool looping) override { player.setLoops(looping ? QMediaPlayer::Infinite : QMediaPlayer::Once); }
  void setVolume(double volume) override { output.setVolume(float(volume)); }
  bool playing() const override { return player.playbackState() == QMediaPlayer::PlayingState; }
  std::optional<qint64> duration() const override {
    return player.duration() > 0 ? std::optional<qint64>(player.duration()) : std::nullopt;
  }
  qint64 position() const override { return player.position(); }

 private:
  QString failureText() const {
    return player.errorString().isEmpty() ? QStringLiteral("The audio could not be played.") : player.errorString();
  }
  void reportState() {
    if (onState) onState(kit::PlayerState{playing(), processingOf(player.mediaStatus())});
  }

  QAudioOutput output;
  QMediaPlayer player;
  kit::Completer<> loaded;
};

class QtAudioPlayback : public kit::AudioPlaybackFacility {
 public:
  std::unique_ptr<kit::AudioPlayer> createPlayer() override { return std::make_unique<QtAudioPlayer>(); }
};
}  // namespace

void SetUpMediaBackend() {
  // Debian's FFmpeg backend needs nothing more; its GStreamer one needs plug-in packages a desktop may
  // lack, and crashes without them. A backend named in the environment is kept.
  if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

void RegisterAudioPlayback(engine::PluginRegistrar &registrar) {
  SetUpMediaBackend();
  registrar.facilities().platform().audioPlayback = std::make_shared<QtAudioPlayback>();
}

}  // namespace host::plugins
