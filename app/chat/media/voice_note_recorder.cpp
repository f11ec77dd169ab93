/*
 * Drives the platform's audio recorder through one voice note at a time. start() creates the
 * recorder on first use, picks a format and waits until recording is seen to run; stop() then
 * reads the finished file into memory and labels it with the format remembered from start().
 * cancel() and dispose() forget that format, and dispose() also drops the recorder, so a later
 * start() makes a new one.
 */
#include "app/chat/media/voice_note_recorder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <stdexcept>

#include "app/common/app_cloud.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/errors.h"
#include "kit/media.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The facility is kept as a plain pointer, not owned, so it must outlive this object.
VoiceNoteRecorderImpl::VoiceNoteRecorderImpl(kit::AudioRecordingFacility *facility, QObject *parent)
    : QObject(parent), facility(facility ? facility : AppCloud::platform().audioRecording.get()) {}

VoiceNoteRecorderImpl::~VoiceNoteRecorderImpl() = default;

VoiceNoteRecorderImpl::Format VoiceNoteRecorderImpl::aacLc() { return {kit::AudioEncoder::AacLc, u"m4a"_s, u"audio/mp4"_s}; }
VoiceNoteRecorderImpl::Format VoiceNoteRecorderImpl::wav() { return {kit::AudioEncoder::Wav, u"wav"_s, u"audio/wav"_s}; }

kit::Task<void> VoiceNoteRecorderImpl::start(bool preferSpeechRecognition) {
  kit::Alive alive(this);
  // A desktop without any sound input has no recorder to make.
  if (!recorder && facility) recorder = facility->createRecorder();
  if (!recorder) throw std::runtime_error("No audio input device was found.");
  if (!recorder->hasPermission()) throw kit::UserError(u"Microphone permission is required."_s);
  // Speech recognition gets WAV; otherwise AAC-LC is preferred, with WAV where the device cannot
  // encode it.
  const Format chosen =
      preferSpeechRecognition ? wav() : recorder->isEncoderSupported(kit::AudioEncoder::AacLc) ? aacLc() : wav();
  kit::AudioRecordConfig config;
  config.encoder = chosen.encoder;
  const QString path = QDir::tempPath() + u"/voice-note-"_s +
                       QString::number(kit::Clock::now().toMSecsSinceEpoch()) + u"."_s + chosen.extension;
  recorder->start(config, path);
  auto settle = kit::delay(250ms);
  co_await settle;
  // The owner may have destroyed this object or called dispose() during the wait; start() then
  // ends quietly, without an error.
  if (!alive || !recorder) co_return;
  if (!recorder->isRecording()) throw kit::UserError(u"The microphone recorder did not start."_s);
  // Remembered only once recording is confirmed, so a failed start sets no format.
  format = chosen;
}

std::pair<QString, QString> VoiceNoteRecorderImpl::formatOfPath(const QString &path) {
  const qsizetype dot = path.lastIndexOf(u'.');
  // A path without a dot, or ending in one, counts as m4a; "note.WAV" gives wav and audio/wav.
  const QString extension = dot < 0 || dot == path.size() - 1 ? u"m4a"_s : path.mid(dot + 1).toLower();
  return {extension, extension == u"wav"_s ? u"audio/wav"_s : u"audio/mp4"_s};
}

kit::Task<VoiceNoteRecording> VoiceNoteRecorderImpl::stop() {
  kit::Alive alive(this);
  // Taken and cleared before the wait, so the format is used up even when stopping fails.
  const std::optional<Format> remembered = format;
  format.reset();
  std::optional<QString> path;
  if (recorder) {
    auto stopping = recorder->stop();
    path = co_await stopping;
  }
  // Playback routing needs no restoring on the desktop: recording does not change it.
  if (!path || path->trimmed().isEmpty()) throw kit::UserError(u"No voice note was recorded."_s);
  QFile file(*path);
  QByteArray bytes;
  // A file that cannot be opened leaves the bytes empty and is reported like an empty recording.
  if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
  if (bytes.isEmpty()) throw kit::UserError(u"The voice note is empty."_s);
  VoiceNoteRecording recording;
  recording.bytes = bytes;
  if (remembered) {
    recording.extension = remembered->extension;
    recording.contentType = remembered->contentType;
  } else {
    std::tie(recording.extension, recording.contentType) = formatOfPath(*path);
  }
  co_return recording;
}

kit::Task<void> VoiceNoteRecorderImpl::cancel() {
  format.reset();
  if (!recorder) co_return;
  auto cancelling = recorder->cancel();
  co_await cancelling;
}

void VoiceNoteRecorderImpl::dispose() {
  format.reset();
  recorder.reset();
}
