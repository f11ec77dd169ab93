#pragma once
// In-memory recorder and players for tests: they do what the test set and record what they were asked.

#include <QFile>
#include <QHash>
#include <QList>
#include <QColor>
#include <QImage>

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

// What a fake video source is: its length, its picture's size and how it loads.
struct FakeVideoSource {
  qint64 lengthMs = 0;
  QSize size = QSize(720, 1280);
};

// A video player over a table of sources: a known URL loads, any other fails. Its frames are plain
// fills of the source's size, one colour per player, so tests can tell whose picture a view shows.
class FakeVideoPlayer : public VideoPlayer {
 public:
  FakeVideoPlayer(const QHash<QUrl, qint64> *lengths, const QHash<QUrl, QSize> *sizes, int serial)
      : lengths(lengths), sizes(sizes), colour(QColor::fromHsv((serial * 47) % 360, 160, 200)) {}
  ~FakeVideoPlayer() override {
    if (alive) *alive = false;
  }
  Task<void> initialize(QUrl url) override {
    attempts << url;
    if (!initializeError.isEmpty()) throw std::runtime_error(initializeError.toStdString());
    if (!lengths->contains(url)) throw std::runtime_error("Could not open the video.");
    length = lengths->value(url);
    natural = sizes->value(url, QSize(720, 1280));
    initialized = true;
    notifyChanged();
    co_return;
  }
  bool isInitialized() const override { return initialized; }
  QSize size() const override { return initialized ? natural : QSize(); }
  QImage frame() const override {
    if (!framed || natural.isEmpty()) return {};
    if (picture.size() != natural) {
      picture = QImage(natural, QImage::Format_RGB32);
      picture.fill(colour);
    }
    return picture;
  }
  QString errorText() const override { return error; }
  qint64 buffered() const override { return loadedTo; }
  bool isBuffering() const override { return buffering; }
  void setLooping(bool l) override { looping = l; notifyChanged(); }
  bool isLooping() const override { return looping; }
  void setVolume(double v) override { level = v; notifyChanged(); }
  double volume() const override { return level; }
  void setSpeed(double s) override { rate = s; notifyChanged(); }
  double speed() const override { return rate; }
  void play() override {
    ++plays;
    isPlaying = true;
    notifyChanged();
  }
  void pause() override {
    ++pauses;
    isPlaying = false;
    notifyChanged();
  }
  void seek(qint64 ms) override {
    seeks << ms;
    pos = ms;
    notifyChanged();
  }
  bool playing() const override { return isPlaying; }
  qint64 position() const override { return pos; }
  qint64 duration() const override { return length; }

  // Test controls.
  // The next picture arrives (the first one makes frame() give a picture).
  void showFrame() {
    framed = true;
    notifyFrame();
  }
  // The pictures from now on are of this colour.
  void setFrameColour(QColor c) {
    colour = c;
    picture = QImage();
  }
  // Playback moves on to `ms` as a playing video does.
  void advanceTo(qint64 ms) {
    pos = ms;
    notifyChanged();
  }
  void setBuffered(qint64 ms, bool waiting = false) {
    loadedTo = ms;
    buffering = waiting;
    notifyChanged();
  }
  void fail(const QString &text) {
    error = text;
    isPlaying = false;
    notifyChanged();
  }
  // Learns another size, as a stream does when its resolution changes.
  void resize(QSize s) {
    natural = s;
    notifyChanged();
  }

  const QHash<QUrl, qint64> *lengths;
  const QHash<QUrl, QSize> *sizes;
  QColor colour;
  QList<QUrl> attempts;
  QList<qint64> seeks;
  QString initializeError;
  bool initialized = false;
  bool looping = true;
  double level = 1.0;
  double rate = 1.0;
  bool isPlaying = false;
  bool framed = false;
  bool buffering = false;
  qint64 pos = 0;
  qint64 length = 0;
  qint64 loadedTo = 0;
  int plays = 0, pauses = 0;
  QSize natural;
  QString error;
  mutable QImage picture;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

class FakeVideoPlayback : public VideoPlaybackFacility {
 public:
  QHash<QUrl, qint64> sources;  // URL → length in ms
  QHash<QUrl, QSize> sizes;     // URL → picture size; 720 × 1280 when not given
  QList<FakeVideoPlayer *> players;
  QList<std::shared_ptr<bool>> lives;
  std::unique_ptr<VideoPlayer> createPlayer() override {
    auto p = std::make_unique<FakeVideoPlayer>(&sources, &sizes, int(players.size()));
    players << p.get();
    lives << p->alive;
    return p;
  }
  DisplayAwakeFacility *displayAwake() override { return &awake; }
  FakeDisplayAwake awake;
  bool isLive(int i) const { return *lives.at(i); }
  int livePlayers() const {
    int n = 0;
    for (const auto &l : lives) n += *l ? 1 : 0;
    return n;
  }
};

}  // namespace kit::fakes
