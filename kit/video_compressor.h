#pragma once
// Video re-encoding, media information and thumbnails through the `ffmpeg` and `ffprobe` programs:
// progress is read from ffmpeg's -progress output, a cancel ends the process. Tests install a fake.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "kit/task.h"

namespace kit {

enum class VideoPreset { hd1280x720, sd960x540, sd640x480 };

// Ends a compression early; a cancelled compression completes with false and leaves no output file.
class CancelToken {
 public:
  void cancel() {
    cancelled = true;
    if (onCancel) onCancel();
  }
  bool isCancelled() const { return cancelled; }
  std::function<void()> onCancel;  // set by the running compression

 private:
  bool cancelled = false;
};

class VideoCompressorFacility {
 public:
  virtual ~VideoCompressorFacility() = default;
  // The file's duration; none when it cannot be read.
  virtual Task<std::optional<qint64>> durationMs(QString path) = 0;
  // Re-encodes `source` into `output` (MP4) at the preset; `onPercent` gets 0 to 100. True when the
  // output was written; false when the program failed or was cancelled (the output is then removed).
  virtual Task<bool> compress(QString source, VideoPreset preset, QString output,
                              std::function<void(double)> onPercent, std::shared_ptr<CancelToken> cancel) = 0;
  // A JPEG frame of the file (the compressor's choice of frame); empty when none can be had.
  virtual Task<QByteArray> thumbnail(QString path, int quality) = 0;
};

// The ffmpeg one unless a facility was installed; installing none restores it.
VideoCompressorFacility &videoCompressor();
void setVideoCompressor(std::shared_ptr<VideoCompressorFacility> facility);

class FfmpegVideoCompressor : public VideoCompressorFacility {
 public:
  explicit FfmpegVideoCompressor(QString ffmpeg = QStringLiteral("ffmpeg"), QString ffprobe = QStringLiteral("ffprobe"))
      : ffmpeg(std::move(ffmpeg)), ffprobe(std::move(ffprobe)) {}
  Task<std::optional<qint64>> durationMs(QString path) override;
  Task<bool> compress(QString source, VideoPreset preset, QString output, std::function<void(double)> onPercent,
                      std::shared_ptr<CancelToken> cancel) override;
  Task<QByteArray> thumbnail(QString path, int quality) override;

  // The percentage that one block of -progress output reports, given the duration; none without one.
  static std::optional<double> percentFromProgress(const QByteArray &block, qint64 durationMs);

 private:
  QString ffmpeg;
  QString ffprobe;
};

}  // namespace kit
