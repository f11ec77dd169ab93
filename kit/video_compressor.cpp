/*
 * Runs ffprobe and ffmpeg as child processes from coroutines, so the calling thread's event loop
 * goes on while they work. A compression first probes the duration, then turns ffmpeg's progress
 * reports into percentages of it; without a duration it still encodes, but reports nothing. The
 * token passed to a compression holds a callback that kills the running process, and the
 * compression clears it at the end. Callers reach the compressor through videoCompressor(), which
 * prefers an installed facility over the built-in one.
 */
#include "kit/video_compressor.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

#include <qcoro/qcoroprocess.h>

namespace kit {

namespace {

// Kept inside a function so that it exists whenever it is first used, even during static
// initialisation.
std::shared_ptr<VideoCompressorFacility> &installedCompressor() {
  static std::shared_ptr<VideoCompressorFacility> facility;
  return facility;
}

// The box is capped at the source's own size, so small videos are not enlarged, and the aspect
// ratio is kept. At hd1280x720 a 1080x1920 portrait gets the box 1080x720 and becomes 405x720,
// which evenSides then trims to 404x720.
QString scaleFilter(VideoPreset preset) {
  switch (preset) {
    case VideoPreset::hd1280x720: return QStringLiteral("scale='min(1280,iw)':'min(720,ih)':force_original_aspect_ratio=decrease");
    case VideoPreset::sd960x540: return QStringLiteral("scale='min(960,iw)':'min(540,ih)':force_original_aspect_ratio=decrease");
    case VideoPreset::sd640x480: break;
  }
  return QStringLiteral("scale='min(640,iw)':'min(480,ih)':force_original_aspect_ratio=decrease");
}

// Even sides, as the H.264 encoder needs.
const QString evenSides = QStringLiteral(",scale=trunc(iw/2)*2:trunc(ih/2)*2");

}  // namespace

// The reference is not an owner: replacing the installed facility can destroy the object it refers
// to, so do not keep it across setVideoCompressor().
VideoCompressorFacility &videoCompressor() {
  static FfmpegVideoCompressor ffmpeg;
  auto &facility = installedCompressor();
  return facility ? *facility : ffmpeg;
}

void setVideoCompressor(std::shared_ptr<VideoCompressorFacility> facility) { installedCompressor() = std::move(facility); }

std::optional<double> FfmpegVideoCompressor::percentFromProgress(const QByteArray &block, qint64 durationMs) {
  if (durationMs <= 0) return std::nullopt;
  std::optional<double> out;
  for (const QByteArray &line : block.split('\n')) {
    const QByteArray l = line.trimmed();
    // ffmpeg gives microseconds under both names, despite the "ms". With a duration of 20000 ms,
    // 5000000 is 5000 ms and gives 25. Text that is not a number, or a negative time, leaves the
    // earlier result in place.
    if (l.startsWith("out_time_us=") || l.startsWith("out_time_ms=")) {
      bool ok = false;
      const qint64 us = l.mid(l.indexOf('=') + 1).toLongLong(&ok);
      if (ok && us >= 0) out = std::clamp(double(us) / 1000.0 / double(durationMs) * 100.0, 0.0, 100.0);
    } else if (l == "progress=end") {
      out = 100.0;
    }
  }
  return out;
}

// Anything short of a clean exit with a positive number gives none. On a timeout the return
// destroys the QProcess, which kills the program. An output of 1.5 becomes 1500 ms.
Task<std::optional<qint64>> FfmpegVideoCompressor::durationMs(QString path) {
  auto process = std::make_unique<QProcess>();
  process->start(ffprobe, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                           QStringLiteral("format=duration"), QStringLiteral("-of"),
                           QStringLiteral("default=noprint_wrappers=1:nokey=1"), path});
  auto wrapped = qCoro(process.get());
  auto starting = wrapped.waitForStarted(10000);
  const bool started = co_await starting;
  if (!started) co_return std::nullopt;
  auto ending = wrapped.waitForFinished(60000);
  const bool ended = co_await ending;
  if (!ended || process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0) co_return std::nullopt;
  bool ok = false;
  const double seconds = process->readAllStandardOutput().trimmed().toDouble(&ok);
  if (!ok || seconds <= 0) co_return std::nullopt;
  co_return qint64(std::llround(seconds * 1000.0));
}

Task<bool> FfmpegVideoCompressor::compress(QString source, VideoPreset preset, QString output,
                                           std::function<void(double)> onPercent,
                                           std::shared_ptr<CancelToken> cancel) {
  // Nothing has started yet, so a file already at the output path stays untouched in this case.
  if (cancel && cancel->isCancelled()) co_return false;
  auto measuring = durationMs(source);
  const std::optional<qint64> duration = co_await measuring;
  auto process = std::make_shared<QProcess>();
  process->setProcessChannelMode(QProcess::SeparateChannels);
  // ffmpeg's log goes to the null device, as it would otherwise pile up unread in the process
  // object's buffer.
  process->setStandardErrorFile(QProcess::nullDevice());
  QByteArray pending;
  // Output arrives in arbitrary pieces, so text collects in pending until a whole report is there.
  // The handler refers to this coroutine's local buffer and holds a share of the process that owns
  // the connection; the disconnect below ends both.
  QObject::connect(process.get(), &QProcess::readyReadStandardOutput, process.get(), [&pending, process, duration, onPercent] {
    pending += process->readAllStandardOutput();
    // Each report ends with a "progress=" line.
    qsizetype end;
    while ((end = pending.indexOf("progress=")) >= 0) {
      const qsizetype lineEnd = pending.indexOf('\n', end);
      // The last line is still incomplete; keep the text and wait for more, or "progress=end"
      // might be cut short.
      if (lineEnd < 0) break;
      const auto percent = percentFromProgress(pending.left(lineEnd), duration.value_or(0));
      pending.remove(0, lineEnd + 1);
      if (percent && onPercent) onPercent(*percent);
    }
  });
  if (cancel) {
    // A weak pointer keeps the token from holding the process alive. The token has one callback
    // slot, so it can serve one compression at a time.
    std::weak_ptr<QProcess> weak = process;
    cancel->onCancel = [weak] {
      if (auto p = weak.lock(); p && p->state() != QProcess::NotRunning) p->kill();
    };
  }
  // Progress goes to standard output, which the handler above reads. The format is named outright,
  // so the output's file extension does not matter, and faststart puts the index at the front so
  // that playback can begin before the whole file has loaded.
  process->start(ffmpeg, {QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-i"), source,
                          QStringLiteral("-vf"), scaleFilter(preset) + evenSides, QStringLiteral("-c:v"),
                          QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
                          QStringLiteral("-crf"), QStringLiteral("28"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                          QStringLiteral("-b:a"), QStringLiteral("128k"), QStringLiteral("-movflags"),
                          QStringLiteral("+faststart"), QStringLiteral("-progress"), QStringLiteral("pipe:1"),
                          QStringLiteral("-nostats"), QStringLiteral("-f"), QStringLiteral("mp4"), output});
  auto wrapped = qCoro(process.get());
  auto starting = wrapped.waitForStarted(10000);
  const bool started = co_await starting;
  bool ok = false;
  if (started) {
    // No time limit, since an encode may take arbitrarily long. The token is checked again
    // afterwards, so a cancel that comes just as ffmpeg succeeds still counts.
    auto ending = wrapped.waitForFinished(-1);
    const bool ended = co_await ending;
    ok = ended && process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0 &&
         !(cancel && cancel->isCancelled());
  }
  // Breaks the cycle between the process and the handler holding it; without this the process
  // object would never be freed.
  QObject::disconnect(process.get(), nullptr, nullptr, nullptr);
  if (cancel) cancel->onCancel = nullptr;
  // This also runs when ffmpeg could not be started, so a file that was already at the output path
  // is lost on failure.
  if (!ok) QFile::remove(output);
  co_return ok;
}

// Quality maps linearly onto ffmpeg's inverted scale with integer division: 100 gives 31 - 29 = 2,
// 75 gives 31 - 21 = 10, and 1 gives 31. The temporary directory is deleted on return, so the
// image is handed back as bytes.
Task<QByteArray> FfmpegVideoCompressor::thumbnail(QString path, int quality) {
  QTemporaryDir dir;
  if (!dir.isValid()) co_return QByteArray();
  const QString out = dir.filePath(QStringLiteral("thumb.jpg"));
  // ffmpeg's JPEG scale: 2 (best) to 31; the quality runs 100 (best) to 1.
  const int q = std::clamp(31 - (std::clamp(quality, 1, 100) * 29) / 100, 2, 31);
  auto process = std::make_unique<QProcess>();
  process->setStandardErrorFile(QProcess::nullDevice());
  process->start(ffmpeg, {QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-i"), path,
                          QStringLiteral("-vf"), QStringLiteral("thumbnail"), QStringLiteral("-frames:v"),
                          QStringLiteral("1"), QStringLiteral("-q:v"), QString::number(q), out});
  auto wrapped = qCoro(process.get());
  auto starting = wrapped.waitForStarted(10000);
  const bool started = co_await starting;
  if (!started) co_return QByteArray();
  auto ending = wrapped.waitForFinished(120000);
  const bool ended = co_await ending;
  if (!ended || process->exitCode() != 0) co_return QByteArray();
  QFile file(out);
  if (!file.open(QIODevice::ReadOnly)) co_return QByteArray();
  co_return file.readAll();
}

}  // namespace kit
