#pragma once
// Small videos made with ffmpeg for the tests of the cloud's Flow work, and a look at their frames.

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace flow_clips {

// An MP4 of one plain colour with a tone, `seconds` long; empty when ffmpeg fails.
inline QByteArray clip(const QString &color, int width, int height, double seconds = 1.0) {
  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("clip.mp4"));
  QProcess p;
  p.start(QStringLiteral("ffmpeg"),
          {"-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
           QStringLiteral("color=c=%1:s=%2x%3:r=10:d=%4").arg(color).arg(width).arg(height).arg(seconds), "-f", "lavfi",
           "-i", QStringLiteral("sine=frequency=440:sample_rate=22050:d=%1").arg(seconds), "-c:v", "libx264",
           "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", out});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
  QFile f(out);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The colour at (x, y) of the video's first frame; invalid when it cannot be read.
inline QColor pixelOf(const QByteArray &video, int x, int y) {
  QTemporaryDir dir;
  const QString in = dir.filePath(QStringLiteral("in.mp4"));
  {
    QFile f(in);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(video);
  }
  QProcess p;
  p.start(QStringLiteral("ffmpeg"), {"-nostdin", "-loglevel", "error", "-i", in, "-frames:v", "1", "-f", "rawvideo",
                                     "-pix_fmt", "rgb24", "-"});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
  const QByteArray raw = p.readAllStandardOutput();
  QProcess size;
  size.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width",
                                         "-of", "default=noprint_wrappers=1:nokey=1", in});
  if (!size.waitForFinished(30000)) return {};
  const int width = size.readAllStandardOutput().trimmed().toInt();
  const qsizetype at = (qsizetype(y) * width + x) * 3;
  if (width <= 0 || at + 2 >= raw.size()) return {};
  return QColor(quint8(raw[at]), quint8(raw[at + 1]), quint8(raw[at + 2]));
}

// Whether the MP4's index comes before its media, so that it plays while it arrives.
inline bool startsFast(const QByteArray &video) {
  const qsizetype moov = video.indexOf("moov"), mdat = video.indexOf("mdat");
  return moov >= 0 && mdat >= 0 && moov < mdat;
}

}  // namespace flow_clips
