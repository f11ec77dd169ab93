#pragma once
// Audio recording and audio and video playback as the app sees them. The host's plug-ins make them with
// Qt Multimedia; tests use kit/media_fakes.h. No Qt Multimedia header comes in through here.

#include <QImage>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

#include "kit/display_awake.h"
#include "kit/notifier.h"
#include "kit/task.h"

namespace kit {

enum class AudioEncoder { AacLc, Wav };

struct AudioRecordConfig {
  AudioEncoder encoder = AudioEncoder::AacLc;
  int bitRate = 64000;
  int sampleRate = 44100;
  int channels = 1;
  bool autoGain = false;
  bool echoCancel = false;
  bool noiseSuppress = false;
  bool pauseOnInterruption = true;
};

// One microphone recording at a time into a file.
class AudioRecorder {
 public:
  virtual ~AudioRecorder() = default;
  virtual bool hasPermission() = 0;
  virtual bool isEncoderSupported(AudioEncoder encoder) = 0;
  // Starts writing to `path`; throws the platform's own error (its text names a missing device).
  virtual void start(const AudioRecordConfig &config, const QString &path) = 0;
  virtual bool isRecording() = 0;
  // Ends the recording once its file is complete: the file's path, none when nothing was written.
  virtual Task<std::optional<QString>> stop() = 0;
  // Ends the recording and removes its file.
  virtual Task<void> cancel() = 0;
};

class AudioRecordingFacility {
 public:
  virtual ~AudioRecordingFacility() = default;
  virtual std::unique_ptr<AudioRecorder> createRecorder() = 0;
};

enum class PlayerProcessing { Idle, Loading, Buffering, Ready, Completed };

struct PlayerState {
  bool playing = false;
  PlayerProcessing processing = PlayerProcessing::Idle;
  bool operator==(const PlayerState &) const = default;
};

// Plays one audio source. The listeners are called on the UI thread; the owner sets them once.
class AudioPlayer {
 public:
  virtual ~AudioPlayer() = default;
  // Loads the source; completes with its length in milliseconds (none when it cannot be told) and
  // throws when the source cannot be played.
  virtual Task<std::optional<qint64>> setSource(QUrl url) = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void seek(qint64 positionMs) = 0;
  // Plays the source over and over until paused (ring tones).
  virtual void setLooping(bool looping) = 0;
  virtual void setVolume(double volume) = 0;  // 0 to 1
  virtual bool playing() const = 0;
  virtual std::optional<qint64> duration() const = 0;
  virtual qint64 position() const = 0;

  std::function<void(const PlayerState &)> onState;
  std::function<void(std::optional<qint64> durationMs)> onDuration;
  std::function<void(qint64 positionMs)> onPosition;
};

class AudioPlaybackFacility {
 public:
  virtual ~AudioPlaybackFacility() = default;
  virtual std::unique_ptr<AudioPlayer> createPlayer() = 0;
};

// Plays one network video or local file. It draws into no widget of its own: views paint its current
// frame, so several views may show one player (a sharp copy over a blurred one, a card and the page it
// opens). Listeners connect to `changes` and `frames` with a context object of their own, so any number
// may listen and each goes when its context does.
class VideoPlayer {
 public:
  virtual ~VideoPlayer() = default;
  // Loads the video; throws when it cannot be played.
  virtual Task<void> initialize(QUrl url) = 0;
  virtual bool isInitialized() const = 0;
  // The video's own size in pixels; empty until the player has learnt it.
  virtual QSize size() const = 0;
  // The picture to show now; null before the first frame.
  virtual QImage frame() const = 0;
  // Why playback failed after loading (a broken stream, a lost network); empty while all is well.
  virtual QString errorText() const = 0;
  // How far the video is loaded, in milliseconds from its start.
  virtual qint64 buffered() const = 0;
  // Waiting for data before it can go on.
  virtual bool isBuffering() const = 0;
  virtual void setLooping(bool looping) = 0;
  virtual bool isLooping() const = 0;
  virtual void setVolume(double volume) = 0;  // 0 to 1
  virtual double volume() const = 0;
  virtual void setSpeed(double speed) = 0;  // 1 is normal
  virtual double speed() const = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void seek(qint64 positionMs) = 0;
  virtual bool playing() const = 0;
  virtual qint64 position() const = 0;
  virtual qint64 duration() const = 0;

  // Every change of anything above but the picture.
  ChangeNotifier &changes() { return changeSignal; }
  // Every new picture.
  ChangeNotifier &frames() { return frameSignal; }

 protected:
  void notifyChanged() { changeSignal.notifyListeners(); }
  void notifyFrame() { frameSignal.notifyListeners(); }

 private:
  ChangeNotifier changeSignal;
  ChangeNotifier frameSignal;
};

class VideoPlaybackFacility {
 public:
  virtual ~VideoPlaybackFacility() = default;
  virtual std::unique_ptr<VideoPlayer> createPlayer() = 0;
  // What keeps the display awake while a video plays; none where the desktop offers no way.
  virtual DisplayAwakeFacility *displayAwake() { return nullptr; }
};

}  // namespace kit
