// Video playback on Qt Multimedia: a QMediaPlayer drawing into a QVideoWidget, its sound to the default
// output.
#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPointer>
#include <QVideoWidget>

#include <stdexcept>

#include "host/plugins/plugins.h"
#include "kit/completer.h"
#include "kit/media.h"

namespace host::plugins {
namespace {

class QtVideoPlayer : public kit::VideoPlayer {
 public:
  explicit QtVideoPlayer(QWidget *parent) : widget(new QVideoWidget(parent)) {
    player.setAudioOutput(&output);
    player.setVideoOutput(widget.data());
    QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &player, [this](QMediaPlayer::MediaStatus s) {
      if (s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia) loaded.complete();
      if (s == QMediaPlayer::InvalidMedia) loaded.completeError(std::runtime_error(failureText().toStdString()));
    });
    QObject::connect(&player, &QMediaPlayer::errorOccurred, &player, [this](QMediaPlayer::Error, const QString &) {
      loaded.completeError(std::runtime_error(failureText().toStdString()));
    });
    QObject::connect(&player, &QMediaPlayer::playbackStateChanged, &player, [this] { changed(); });
    QObject::connect(&player, &QMediaPlayer::positionChanged, &player, [this] { changed(); });
    QObject::connect(&player, &QMediaPlayer::durationChanged, &player, [this] { changed(); });
  }
  ~QtVideoPlayer() override {
    player.stop();
    delete widget.data();
  }

  QWidget *view() override { return widget; }
  kit::Task<void> initialize(QUrl url) override {
    loaded = kit::Completer<>();
    auto ready = loaded.future();
    player.setSource(url);
    co_await ready;
  }
  bool isInitialized() const override {
    const auto s = player.mediaStatus();
    return s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia || s == QMediaPlayer::BufferingMedia ||
           s == QMediaPlayer::EndOfMedia;
  }
  void setLooping(bool looping) override { player.setLoops(looping ? QMediaPlayer::Infinite : 1); }
  void setVolume(double volume) override { output.setVolume(float(volume)); }
  void play() override { player.play(); }
  void pause() override { player.pause(); }
  void seek(qint64 ms) override { player.setPosition(ms); }
  bool playing() const override { return player.playbackState() == QMediaPlayer::PlayingState; }
  qint64 position() const override { return player.position(); }
  qint64 duration() const override { return player.duration(); }

 private:
  QString failureText() const {
    return player.errorString().isEmpty() ? QStringLiteral("The video could not be played.") : player.errorString();
  }
  void changed() {
    if (onChanged) onChanged();
  }

  QPointer<QVideoWidget> widget;
  QAudioOutput output;
  QMediaPlayer player;
  kit::Completer<> loaded;
};

class QtVideoPlayback : public kit::VideoPlaybackFacility {
 public:
  std::unique_ptr<kit::VideoPlayer> createPlayer(QWidget *parent) override { return std::make_unique<QtVideoPlayer>(parent); }
};
}  // namespace

void RegisterVideoPlayback(engine::PluginRegistrar &registrar) {
  SetUpMediaBackend();
  registrar.facilities().platform().videoPlayback = std::make_shared<QtVideoPlayback>();
}

}  // namespace host::plugins
