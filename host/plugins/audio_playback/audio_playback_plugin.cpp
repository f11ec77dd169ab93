// Audio playback on Qt Multimedia: one QMediaPlayer into the default sound output per player.
#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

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
    // The back end plays a source once whatever its loop count says: looping is done here, and the
    // back end is never asked to loop, so that no back end loops twice.
    player.setLoops(QMediaPlayer::Once);
    // Without a sound device nothing is heard: the back end's sound thread would write into an output
    // that is not there.
    if (!QMediaDevices::defaultAudioOutput().isNull()) player.setAudioOutput(&output);
    QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &player, [this](QMediaPlayer::MediaStatus s) {
      const Notifying inside(this);
      if (s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia) loaded.complete();
      if (s == QMediaPlayer::InvalidMedia) loaded.completeError(std::runtime_error(failureText().toStdString()));
      if (s == QMediaPlayer::EndOfMedia && looping && wanted.value_or(true)) {
        seek(0);
        play();
      }
      reportState();
    });
    QObject::connect(&player, &QMediaPlayer::playbackStateChanged, &player, [this] {
      const Notifying inside(this);
      reportState();
    });
    QObject::connect(&player, &QMediaPlayer::errorOccurred, &player, [this](QMediaPlayer::Error, const QString &) {
      const Notifying inside(this);
      loaded.completeError(std::runtime_error(failureText().toStdString()));
    });
    QObject::connect(&player, &QMediaPlayer::durationChanged, &player, [this](qint64) {
      const Notifying inside(this);
      if (onDuration) onDuration(duration());
    });
    QObject::connect(&player, &QMediaPlayer::positionChanged, &player, [this](qint64 ms) {
      const Notifying inside(this);
      if (onPosition) onPosition(ms);
    });
  }
  ~QtAudioPlayer() override {
    QObject::disconnect(&player, nullptr, nullptr, nullptr);
    player.stop();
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
  void play() override {
    if (later([this] { player.play(); })) wanted = true;
  }
  void pause() override {
    if (later([this] { player.pause(); })) wanted = false;
  }
  void seek(qint64 ms) override {
    if (later([this, ms] { player.setPosition(ms); })) wantedAt = ms;
  }
  void setLooping(bool on) override { looping = on; }
  void setVolume(double volume) override { output.setVolume(float(volume)); }
  bool playing() const override {
    if (wanted) return *wanted;
    return player.playbackState() == QMediaPlayer::PlayingState;
  }
  std::optional<qint64> duration() const override {
    return player.duration() > 0 ? std::optional<qint64>(player.duration()) : std::nullopt;
  }
  qint64 position() const override { return wantedAt ? *wantedAt : player.position(); }

 private:
  // While the back end tells of a change it still works on it: a seek or a play asked of it then (the
  // start of a ring tone's next pass at the end of the last) is undone by what it does next, and the
  // tone stops. Such requests wait, in order, until the notification is over; meanwhile the player
  // answers as if they were done.
  struct Notifying {
    explicit Notifying(QtAudioPlayer *p) : p(p) { ++p->notifying; }
    ~Notifying() { --p->notifying; }
    QtAudioPlayer *p;
  };
  // Runs `request` now, or after the notification under way; true when it was put off.
  bool later(std::function<void()> request) {
    if (notifying == 0 && waiting.empty()) {
      request();
      return false;
    }
    waiting.push_back(std::move(request));
    if (waiting.size() == 1) QMetaObject::invokeMethod(&player, [this] { runWaiting(); }, Qt::QueuedConnection);
    return true;
  }
  void runWaiting() {
    std::vector<std::function<void()>> now;
    now.swap(waiting);
    wanted.reset();
    wantedAt.reset();
    for (auto &request : now) request();
  }

  QString failureText() const {
    return player.errorString().isEmpty() ? QStringLiteral("The audio could not be played.") : player.errorString();
  }
  void reportState() {
    if (onState) onState(kit::PlayerState{playing(), processingOf(player.mediaStatus())});
  }

  QAudioOutput output;
  QMediaPlayer player;
  kit::Completer<> loaded;
  bool looping = false;
  int notifying = 0;
  std::vector<std::function<void()>> waiting;
  std::optional<bool> wanted;      // the playing state a waiting request will give
  std::optional<qint64> wantedAt;  // the position a waiting seek will give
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
