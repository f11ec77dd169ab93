#pragma once
// Plays one stored audio file (a voice note or an audio attachment) by URL, with its playing flag,
// length and position as values and streams. A note played to its end rewinds and stops by itself.
// Each view makes its own and disposes of it with itself.

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include "kit/stream.h"
#include "kit/task.h"

namespace kit {
class AudioPlayer;
class AudioPlaybackFacility;
}  // namespace kit

class ChatAudioPlayerImpl : public QObject {
 public:
  // `facility`: the platform's player; none means the app's platform (AppCloud::platform()).
  explicit ChatAudioPlayerImpl(kit::AudioPlaybackFacility *facility = nullptr, QObject *parent = nullptr);
  ~ChatAudioPlayerImpl() override;

  // Fails with "Missing audio URL." for a blank URL, else with the platform's error.
  kit::Task<void> setSource(QString url);
  void play();
  void pause();
  void seek(qint64 positionMs);

  bool playing() const;
  std::optional<qint64> duration() const;

  kit::Stream<bool> playingStream() const { return playingEvents.stream(); }
  kit::Stream<qint64> durationStream() const { return durationEvents.stream(); }  // unknown as 0
  kit::Stream<qint64> positionStream() const { return positionEvents.stream(); }

  void dispose();

 private:
  kit::AudioPlayer *ready();

  std::unique_ptr<kit::AudioPlayer> player;
  kit::StreamController<bool> playingEvents{{.broadcast = true}};
  kit::StreamController<qint64> durationEvents{{.broadcast = true}};
  kit::StreamController<qint64> positionEvents{{.broadcast = true}};
  bool lastPlaying = false;
};
