// Audio recording on Qt Multimedia: the default sound input into an AAC (MPEG-4 audio) or WAV file.
// Qt offers no switches for gain control, echo cancellation or noise suppression, so the input's own
// settings apply; a desktop has no audio interruptions to pause on.
#include <QAudioDevice>
#include <QAudioInput>
#include <QFile>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QPointer>

#include <stdexcept>

#include "host/plugins/plugins.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/media.h"

namespace host::plugins {
namespace {
using namespace std::chrono_literals;

class QtAudioRecorder : public kit::AudioRecorder {
 public:
  QtAudioRecorder() {
    session.setRecorder(&recorder);
    QObject::connect(&recorder, &QMediaRecorder::recorderStateChanged, &recorder, [this](QMediaRecorder::RecorderState s) {
      if (s == QMediaRecorder::StoppedState) stopped.complete();
    });
    QObject::connect(&recorder, &QMediaRecorder::errorOccurred, &recorder, [this](QMediaRecorder::Error, const QString &text) {
      lastError = text;
      stopped.complete();
    });
  }

  // A desktop asks no permission for its sound inputs.
  bool hasPermission() override { return true; }

  bool isEncoderSupported(kit::AudioEncoder encoder) override {
    QMediaFormat format(encoder == kit::AudioEncoder::AacLc ? QMediaFormat::Mpeg4Audio : QMediaFormat::Wave);
    const auto codecs = format.supportedAudioCodecs(QMediaFormat::Encode);
    return codecs.contains(encoder == kit::AudioEncoder::AacLc ? QMediaFormat::AudioCodec::AAC : QMediaFormat::AudioCodec::Wave);
  }

  void start(const kit::AudioRecordConfig &config, const QString &path) override {
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) throw std::runtime_error("No audio input device was found.");
    input = std::make_unique<QAudioInput>(device);
    session.setAudioInput(input.get());
    const bool aac = config.encoder == kit::AudioEncoder::AacLc;
    QMediaFormat format(aac ? QMediaFormat::Mpeg4Audio : QMediaFormat::Wave);
    format.setAudioCodec(aac ? QMediaFormat::AudioCodec::AAC : QMediaFormat::AudioCodec::Wave);
    recorder.setMediaFormat(format);
    recorder.setEncodingMode(QMediaRecorder::AverageBitRateEncoding);
    recorder.setAudioBitRate(config.bitRate);
    recorder.setAudioSampleRate(config.sampleRate);
    recorder.setAudioChannelCount(config.channels);
    recorder.setOutputLocation(QUrl::fromLocalFile(path));
    target = path;
    lastError.clear();
    stopped = kit::Completer<>();
    recorder.record();
    if (recorder.error() != QMediaRecorder::NoError) throw std::runtime_error(recorder.errorString().toStdString());
  }

  bool isRecording() override { return recorder.recorderState() == QMediaRecorder::RecordingState; }

  kit::Task<std::optional<QString>> stop() override {
    auto *self = &recorder;
    QPointer<QMediaRecorder> alive(self);
    const QString fallback = target;
    if (recorder.recorderState() != QMediaRecorder::StoppedState) {
      auto finished = stopped.future();
      recorder.stop();
      // The file is complete once the recorder says it stopped.
      auto bounded = kit::withTimeout(std::move(finished), 5s);
      try {
        co_await bounded;
      } catch (...) {
      }
    }
    if (!alive) co_return std::nullopt;
    QString path = recorder.actualLocation().toLocalFile();
    if (path.isEmpty()) path = fallback;
    if (path.isEmpty() || !QFile::exists(path)) co_return std::nullopt;
    co_return path;
  }

  kit::Task<void> cancel() override {
    auto stopping = stop();
    std::optional<QString> path = co_await stopping;
    if (path) QFile::remove(*path);
  }

 private:
  QMediaCaptureSession session;
  QMediaRecorder recorder;
  std::unique_ptr<QAudioInput> input;
  kit::Completer<> stopped;
  QString target;
  QString lastError;
};

class QtAudioRecording : public kit::AudioRecordingFacility {
 public:
  std::unique_ptr<kit::AudioRecorder> createRecorder() override { return std::make_unique<QtAudioRecorder>(); }
};
}  // namespace

void RegisterAudioRecording(engine::PluginRegistrar &registrar) {
  SetUpMediaBackend();
  registrar.facilities().platform().audioRecording = std::make_shared<QtAudioRecording>();
}

}  // namespace host::plugins
