/*
 * Turns a recorded English voice prompt into text with two outside programs. transcribe() turns
 * away what it cannot handle before touching the disk, writes the sound to a temporary folder, has
 * ffmpeg convert it to WAV and hands that to pocketsphinx. A failed step ends the coroutine with a
 * sentence for the person instead of an exception, so the later steps can count on the earlier
 * ones.
 */
#include "cloud/local/assistant/transcription.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "cloud/local/programs.h"

using namespace Qt::StringLiterals;

namespace cloud::local::assistant {

namespace {

constexpr int convertMs = 60000;
constexpr int hearMs = 180000;

const QString modelFolder = u"/usr/share/pocketsphinx/model/en-us"_s;

}  // namespace

// An empty code and "auto" pass as English. The prefixes include their separator, so "en-GB"
// passes but "enm", another language, does not.
bool Transcription::english(const QString &languageCode) {
  const QString code = languageCode.trimmed().toLower();
  return code.isEmpty() || code == u"auto"_s || code == u"en"_s || code == u"eng"_s || code.startsWith(u"en-"_s) ||
         code.startsWith(u"en_"_s);
}

// The results are ffmpeg demuxer names, which follow the container and not the codec: "audio/M4A"
// becomes "m4a" and gives "mov", the demuxer for the MP4 family. An unlisted format gives none.
std::optional<QString> Transcription::demuxerOf(const QString &format) {
  const QString f = format.trimmed().toLower().remove(u"audio/"_s);
  static const QList<std::pair<QStringList, QString>> known{
      {{u"wav"_s, u"wave"_s, u"x-wav"_s, u"pcm16bits"_s}, u"wav"_s},
      {{u"m4a"_s, u"aac"_s, u"aaclc"_s, u"mp4"_s, u"aaceld"_s, u"aache"_s}, u"mov"_s},
      {{u"mp3"_s, u"mpeg"_s}, u"mp3"_s},
      {{u"ogg"_s, u"opus"_s}, u"ogg"_s},
      {{u"webm"_s}, u"matroska"_s},
      {{u"flac"_s}, u"flac"_s},
  };
  for (const auto &[names, demuxer] : known)
    if (names.contains(f)) return demuxer;
  return std::nullopt;
}

kit::Task<Transcript> Transcription::transcribe(QByteArray audio, QString format, QString languageCode) {
  if (!english(languageCode))
    co_return Transcript{false, {}, u"Kesu can write down English voice prompts only. Speak in English, or type your prompt."_s};
  if (audio.isEmpty()) co_return Transcript{false, {}, u"That voice prompt has no sound in it."_s};
  if (audio.size() > maxAudioBytes) co_return Transcript{false, {}, u"That voice prompt is too long. Keep it under a few minutes."_s};
  const auto demuxer = demuxerOf(format);
  if (!demuxer) co_return Transcript{false, {}, u"Kesu cannot play voice prompts recorded as "_s + format.left(20) + u'.'};
  // The folder lives in the coroutine's frame, so it lasts across both waits and is removed with
  // its files at whichever co_return ends the work.
  QTemporaryDir dir(QDir::tempPath() + u"/talvik-voice-XXXXXX"_s);
  if (!dir.isValid()) co_return Transcript{false, {}, u"Kesu could not write down that voice prompt."_s};
  const QString source = dir.filePath(u"prompt.audio"_s);
  // ffmpeg writes this as 16 kHz mono 16-bit samples, the form the speech model works with. Its -t
  // 600 stops the file at ten minutes, about 19.2 MB (16,000 x 2 bytes x 600).
  const QString wav = dir.filePath(u"prompt.wav"_s);
  {
    // The inner block closes the file, and so flushes it, before ffmpeg opens it.
    QFile f(source);
    if (!f.open(QIODevice::WriteOnly) || f.write(audio) != audio.size())
      co_return Transcript{false, {}, u"Kesu could not write down that voice prompt."_s};
  }
  // The demuxer is named, so a "recording" that is really a playlist cannot make ffmpeg read other files.
  auto converting = runProgram(u"ffmpeg"_s,
                               {u"-nostdin"_s, u"-hide_banner"_s, u"-loglevel"_s, u"error"_s, u"-f"_s, *demuxer, u"-i"_s,
                                source, u"-vn"_s, u"-t"_s, u"600"_s, u"-af"_s, u"adelay=300,apad=pad_dur=0.5"_s,
                                u"-ar"_s, u"16000"_s, u"-ac"_s, u"1"_s, u"-c:a"_s, u"pcm_s16le"_s, u"-f"_s, u"wav"_s,
                                u"-y"_s, wav},
                               convertMs, 1024 * 1024);
  const ProgramResult converted = co_await converting;
  if (!converted.started) co_return Transcript{false, {}, u"Voice prompts cannot be written down on this cloud."_s};
  if (!converted.ok) co_return Transcript{false, {}, u"Kesu could not play that voice prompt."_s};
  QStringList arguments{u"-infile"_s, wav, u"-logfn"_s, u"/dev/null"_s};
  // Acoustic model, language model and dictionary are named together because they belong to one
  // set; without the folder the recogniser runs on its own defaults.
  if (QFile::exists(modelFolder + u"/en-us"_s))
    arguments << u"-hmm"_s << modelFolder + u"/en-us"_s << u"-lm"_s << modelFolder + u"/en-us.lm.bin"_s << u"-dict"_s
              << modelFolder + u"/cmudict-en-us.dict"_s;
  auto hearing = runProgram(u"pocketsphinx_continuous"_s, arguments, hearMs, 1024 * 1024);
  const ProgramResult heard = co_await hearing;
  if (!heard.started) co_return Transcript{false, {}, u"Voice prompts cannot be written down on this cloud."_s};
  if (!heard.ok) co_return Transcript{false, {}, u"Kesu could not write down that voice prompt."_s};
  QStringList lines;
  // Blank lines are dropped and the rest joined by spaces, so output without a word ends in the
  // refusal below and not in an empty prompt.
  for (const QString &line : QString::fromUtf8(heard.output).split(u'\n')) {
    const QString words = line.simplified();
    if (!words.isEmpty()) lines << words;
  }
  const QString text = lines.join(u' ');
  if (text.isEmpty()) co_return Transcript{false, {}, u"Kesu heard no words in that voice prompt. Try again a little closer."_s};
  co_return Transcript{true, text, {}};
}

}  // namespace cloud::local::assistant
