#pragma once
// Records one voice note from the microphone into a temporary file and hands back the finished file
// with its extension and content type. Each screen that records makes its own.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include "kit/task.h"

namespace kit {
class AudioRecorder;
class AudioRecordingFacility;
enum class AudioEncoder;
}  // namespace kit

struct VoiceNoteRecording {
  QByteArray bytes;
  QString extension;
  QString contentType;
};

class VoiceNoteRecorderImpl : public QObject {
 public:
  // `facility`: the platform's recorder; none means the app's platform (AppCloud::platform()).
  explicit VoiceNoteRecorderImpl(kit::AudioRecordingFacility *facility = nullptr, QObject *parent = nullptr);
  ~VoiceNoteRecorderImpl() override;

  // Fails with the sentence the user reads, or with the platform's own error.
  kit::Task<void> start(bool preferSpeechRecognition = false);
  kit::Task<VoiceNoteRecording> stop();
  kit::Task<void> cancel();
  void dispose();

  // The extension and content type of a recording known only by its path.
  static std::pair<QString, QString> formatOfPath(const QString &path);

 private:
  struct Format {
    kit::AudioEncoder encoder;
    QString extension;
    QString contentType;
  };
  static Format aacLc();
  static Format wav();

  kit::AudioRecordingFacility *facility;
  std::unique_ptr<kit::AudioRecorder> recorder;
  std::optional<Format> format;
};
