/*
 * Measures pictures by decoding them on a worker thread and dividing width by height; a list is
 * measured one picture at a time, in order.
 */
#include "app/common/media/image_aspect.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace {

std::optional<double> decodeAspect(const QByteArray &bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
  QImageReader reader(&buffer);
  // Automatic transformation stays off, so the sides are those stored, before any turn the
  // picture's metadata asks for.
  const QImage frame = reader.read();
  if (frame.isNull()) return std::nullopt;
  const int w = frame.width();
  const int h = frame.height();
  if (w <= 0 || h <= 0) return std::nullopt;
  return double(w) / double(h);
}

}  // namespace

kit::Task<std::optional<double>> imageAspectOf(QByteArray bytes) {
  // Decoding a large picture takes a while: keep it off the UI thread.
  QFuture<std::optional<double>> decoding = QtConcurrent::run([bytes] {
    try {
      return decodeAspect(bytes);
    } catch (...) {
      // An exception becomes "no ratio" here, so callers have one kind of failure to handle.
      return std::optional<double>();
    }
  });
  co_await qCoro(decoding).waitForFinished();
  co_return decoding.result();
}

kit::Task<QList<double>> imageAspectsOf(QList<QByteArray> pictures) {
  QList<double> ratios;
  ratios.reserve(pictures.size());
  for (const QByteArray &bytes : pictures) {
    auto measuring = imageAspectOf(bytes);
    const std::optional<double> ratio = co_await measuring;
    // Ratios already found are dropped, so a non-empty result has one entry per picture.
    if (!ratio) co_return QList<double>();
    // 1920x1080 gives 1.7778.
    ratios << QString::number(*ratio, 'f', 4).toDouble();
  }
  co_return ratios;
}
