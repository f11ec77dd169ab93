#pragma once
// Writing down a spoken prompt with pocketsphinx's English model: the audio (any format ffmpeg reads
// of a few named ones) becomes 16 kHz mono WAV first. Other languages are refused in words.

#include <QByteArray>
#include <QString>

#include <optional>

#include "kit/task.h"

namespace cloud::local::assistant {

struct Transcript {
  bool ok = false;
  QString text;     // the words heard, when ok
  QString refusal;  // the sentence of why not, otherwise
};

class Transcription {
 public:
  static constexpr qint64 maxAudioBytes = 12LL * 1024 * 1024;

  // Whether `languageCode` ("auto", "en", "en-NG", ...) is one this cloud can write down.
  static bool english(const QString &languageCode);
  // The demuxer ffmpeg is told to use for the recorder's `format` ("wav", "m4a", "aac", ...); none for
  // a format not taken.
  static std::optional<QString> demuxerOf(const QString &format);

  static kit::Task<Transcript> transcribe(QByteArray audio, QString format, QString languageCode);
};

}  // namespace cloud::local::assistant
