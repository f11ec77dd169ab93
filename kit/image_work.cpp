/*
 * Decodes, scales and re-encodes pictures as JPEG through plain synchronous functions, which the
 * default facility runs on Qt's thread pool and the fake runs in place. Callers reach either one
 * through imageWork(), which looks up the installed facility on each call and falls back to the
 * pooled one.
 */
#include "kit/image_work.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <stdexcept>
#include <utility>

namespace kit {

namespace {

QByteArray encodeJpeg(const QImage &image, int quality) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  // RGB888 has no alpha channel, which JPEG cannot store either.
  image.convertToFormat(QImage::Format_RGB888).save(&buffer, "JPEG", quality);
  return out;
}

// The other side follows in proportion: 4000x3000 with side 1600 gives 1600x1200. It also
// enlarges, so callers that must not do so compare sizes first.
QImage scaledToLongest(const QImage &image, int side, Qt::TransformationMode mode) {
  if (image.width() >= image.height())
    return image.scaledToWidth(side, mode);
  return image.scaledToHeight(side, mode);
}

std::shared_ptr<ImageWorkFacility> &installed() {
  static std::shared_ptr<ImageWorkFacility> facility;
  return facility;
}

class PooledImageWork : public ImageWorkFacility {
 public:
  Task<PreparedImage> prepare(QByteArray bytes, int maxMain, int mainQuality, int previewSide,
                              int previewQuality) override {
    // Captures by value, so the worker has its own handle on the bytes even if the coroutine frame
    // goes away first.
    QFuture<PreparedImage> work = QtConcurrent::run([=] {
      return image_work::prepareNow(bytes, maxMain, mainQuality, previewSide, previewQuality);
    });
    auto waiting = qCoro(work).waitForFinished();
    PreparedImage out = co_await waiting;
    co_return out;
  }
  Task<QByteArray> compress(QByteArray bytes, int maxDimension, int quality) override {
    QFuture<QByteArray> work =
        QtConcurrent::run([=] { return image_work::compressNow(bytes, maxDimension, quality); });
    auto waiting = qCoro(work).waitForFinished();
    QByteArray out = co_await waiting;
    co_return out;
  }
};

}  // namespace

PreparedImage image_work::prepareNow(const QByteArray &bytes, int maxMain, int mainQuality, int previewSide,
                                     int previewQuality) {
  const QImage image = QImage::fromData(bytes);
  // Width 0 tells the caller that the bytes did not decode and are handed back as they came.
  if (image.isNull()) return PreparedImage{bytes, 0, 0, {}};
  const QImage main = std::max(image.width(), image.height()) > maxMain
                          ? scaledToLongest(image, maxMain, Qt::SmoothTransformation)
                          : image;
  // Made from the already reduced picture, which leaves fewer pixels to scale. There is no size
  // test, so a small picture is enlarged to `previewSide`.
  const QImage preview = scaledToLongest(main, previewSide, Qt::SmoothTransformation);
  return PreparedImage{encodeJpeg(main, mainQuality), main.width(), main.height(), encodeJpeg(preview, previewQuality)};
}

QByteArray image_work::compressNow(const QByteArray &bytes, int maxDimension, int quality) {
  // The picture upright as its orientation tag says, since the new file carries no tags.
  QByteArray source = bytes;
  QBuffer buffer(&source);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  const QImage image = reader.read();
  if (image.isNull()) return bytes;
  const QImage scaled = std::max(image.width(), image.height()) > maxDimension
                            ? scaledToLongest(image, maxDimension, Qt::SmoothTransformation)
                            : image;
  return encodeJpeg(scaled, quality);
}

ImageWorkFacility &imageWork() {
  static PooledImageWork pooled;
  auto &facility = installed();
  return facility ? *facility : pooled;
}

// The previous facility is destroyed here if nothing else owns it, so a reference taken earlier
// from imageWork() must not be kept across this call.
void setImageWork(std::shared_ptr<ImageWorkFacility> facility) { installed() = std::move(facility); }

Task<PreparedImage> FakeImageWork::prepare(QByteArray bytes, int maxMain, int mainQuality, int previewSide,
                                           int previewQuality) {
  ++prepareCalls;
  // exchange clears the flag as it reads it, so one call fails and the next works. The failed call
  // has already been counted.
  if (std::exchange(failNext, false)) throw std::runtime_error("image work failed");
  co_return image_work::prepareNow(bytes, maxMain, mainQuality, previewSide, previewQuality);
}

Task<QByteArray> FakeImageWork::compress(QByteArray bytes, int maxDimension, int quality) {
  ++compressCalls;
  if (std::exchange(failNext, false)) throw std::runtime_error("image work failed");
  co_return image_work::compressNow(bytes, maxDimension, quality);
}

}  // namespace kit
