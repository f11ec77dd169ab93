#pragma once
// In-memory recorder and players for tests: they do what the test set and record what they were asked.

#include <QFile>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <stdexcept>

#include "kit/media.h"

namespace kit::fakes {

// What the next recorder does; shared by every recorder the facility makes.
struct FakeRecorderScript {
  bool permission = true;
  bool aacSupported = true;
  QString startError;                 // thrown by start() when not empty
  bool recordingAfterStart = true;    // what isRecording() answers after start()
  QByteArray bytes = QByteArray("fake-audio");  // written to the file at stop()
  bool writeNothing = false;          // stop() gives no path
  QString stopPathOverride;           // stop() gives this path instead (the file is written there)
  QString cancelError;                // thrown by cancel() when not empty
};

class FakeAudioRecorder : public AudioRecorder {
 public:
  explicit FakeAudioRecorder(const FakeRecorderScript *script) : script(script) {}
  bool hasPermission() override { return script->permission; }
  bool isEncoderSupported(AudioEncoder e) override { return e == AudioEncoder::Wav || script->aacSupported; }
  void start(const AudioRecordConfig &c, const QString &p) override {
    ++starts;
    if (!script->startError.isEmpty()) throw std::runtime_error(script->startError.toStdString());
    config = c;
    path = p;
    recording = script->recordingAfterStart;
  }
  bool isRecording() override { return recording; }
  Task<std::optional<QString>> stop() override {
    ++stops;
    const bool was = recording;
    recording = false;
    if (!was || script->writeNothing) co_return std::nullopt;
    const QString target = script->stopPathOverride.isEmpty() ? path : script->stopPathOverride;
    QFile f(target);
    if (f.open(QIODevice::WriteOnly)) f.write(script->bytes);
    co_return target;
  }
  Task<void> cancel() override {
    ++cancels;
    recording = false;
    if (!script->cancelError.isEmpty()) throw std::runtime_error(script->cancelError.toStdString());
    if (!path.isEmpty()) QFile::remove(path);
    co_return;
  }

  const FakeRecorderScript *script;
  AudioRecordConfig config;
  QString path;
  bool recording = false;
  int starts = 0, stops = 0, cancels = 0;
};

class FakeAudioRecording : public AudioRecordingFacility {
 public:
  FakeRecorderScript script;
  FakeAudioRecorder *last = nullptr;  // the newest recorder made; valid while its owner keeps it
  int made = 0;
  std::unique_ptr<AudioRecorder> createRecorder() override {
    auto r = std::make_unique<FakeAudioRecorder>(&script);
    last = r.get();
    ++made;
    return r;
  }
};

// A player over a table of sources: a known URL loads with its length (none: unknown), any other fails.
class FakeAudioPlayer : public AudioPlayer {
 public:
  explicit FakeAudioPlayer(const QHash<QUrl, std::optional<qint64>> *sources) : sources(sources) {}
  ~FakeAudioPlayer() override { if (alive) *alive = false; }
  Task<std::optional<qint64>> setSource(QUrl url) override {
    attempts << url;
    if (!sources->contains(url)) throw std::runtime_error("Could not open the audio source.");
    source = url;
    length = sources->value(url);
    pos = 0;
    isPlaying = false;
    if (onDuration) onDuration(length);
    report(PlayerProcessing::Ready);
    co_return length;
  }
  void play() override {
    if (!playError.isEmpty()) throw std::runtime_error(playError.toStdString());
    isPlaying = true;
    report(PlayerProcessing::Ready);
  }
  void pause() override {
    isPlaying = false;
    report(PlayerProcessing::Ready);
  }
  void seek(qint64 ms) override {
    seeks << ms;
    setPosition(ms);
  }
  void setLooping(bool l) override { looping = l; }
  void setVolume(double v) override { volume = v; }
  bool playing() const override { return isPlaying; }
  std::optional<qint64> duration() const override { return length; }
  qint64 position() const override { return pos; }

  // Test controls.
  void setPosition(qint64 ms) {
    pos = ms;
    if (onPosition) onPosition(ms);
  }
  // Plays to the end: the platform reports "completed" while still flagged as playing.
  void finish() {
    setPosition(length.value_or(0));
    report(PlayerProcessing::Completed);
  }
  void report(PlayerProcessing processing) {
    if (onState) onState(PlayerState{isPlaying, processing});
  }

  const QHash<QUrl, std::optional<qint64>> *sources;
  QList<QUrl> attempts;
  QList<qint64> seeks;
  QUrl source;
  std::optional<qint64> length;
  qint64 pos = 0;
  bool isPlaying = false;
  bool looping = false;
  double volume = 1.0;
  QString playError;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

class FakeAudioPlayback : public AudioPlaybackFacility {
 public:
  QHash<QUrl, std::optional<qint64>> sources;
  QList<FakeAudioPlayer *> players;  // every player made, in order; check liveOf() before touching one
  QList<std::shared_ptr<bool>> lives;
  std::unique_ptr<AudioPlayer> createPlayer() override {
    auto p = std::make_unique<FakeAudioPlayer>(&sources);
    players << p.get();
    lives << p->alive;
    return p;
  }
  int livePlayers() const {
    int n = 0;
    for (const auto &l : lives) n += *l ? 1 : 0;
    return n;
  }
  bool isLive(int i) const { return *lives.at(i); }
};

class FakeVideoPlayer : public VideoPlayer {
 public:
  FakeVideoPlayer(const QHash<QUrl, qint64> *sources, QWidget *parent) : sources(sources), widget(new QWidget(parent)) {}
  ~FakeVideoPlayer() override {
    if (alive) *alive = false;
    delete widget.data();
  }
  QWidget *view() override { return widget; }
  Task<void> initialize(QUrl url) override {
    attempts << url;
    if (!sources->contains(url)) throw std::runtime_error("Could not open the video.");
    length = sources->value(url);
    initialized = true;
    changed();
    co_return;
  }
  bool isInitialized() const override { return initialized; }
  void setLooping(bool l) override { looping = l; }
  void setVolume(double v) override { volume = v; }
  void play() override { isPlaying = true; changed(); }
  void pause() override { isPlaying = false; changed(); }
  void seek(qint64 ms) override { pos = ms; changed(); }
  bool playing() const override { return isPlaying; }
  qint64 position() const override { return pos; }
  qint64 duration() const override { return length; }
  void changed() { if (onChanged) onChanged(); }

  const QHash<QUrl, qint64> *sources;
  QPointer<QWidget> widget;
  QList<QUrl> attempts;
  bool initialized = false;
  bool looping = true;
  double volume = 1.0;
  bool isPlaying = false;
  qint64 pos = 0;
  qint64 length = 0;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

class FakeVideoPlayback : public VideoPlaybackFacility {
 public:
  QHash<QUrl, qint64> sources;  // URL → length in ms
  QList<FakeVideoPlayer *> players;
  QList<std::shared_ptr<bool>> lives;
  std::unique_ptr<VideoPlayer> createPlayer(QWidget *parent) override {
    auto p = std::make_unique<FakeVideoPlayer>(&sources, parent);
    players << p.get();
    lives << p->alive;
    return p;
  }
  bool isLive(int i) const { return *lives.at(i); }
};

}  // namespace kit::fakes
