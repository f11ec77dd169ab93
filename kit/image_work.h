#pragma once
// Decoding, scaling and JPEG encoding of pictures, off the UI thread: plain bytes and integers in and
// out, so nothing of the caller is touched by a worker. The default facility runs on Qt's thread pool;
// tests install a fake to count or hold the work.

#include <QByteArray>

#include <memory>

#include "kit/task.h"

namespace kit {

// A chat picture made ready for upload: the main JPEG, its size, and a small JPEG preview.
struct PreparedImage {
  QByteArray bytes;
  int width = 0;
  int height = 0;
  QByteArray previewBytes;  // empty when the bytes are no picture
};

class ImageWorkFacility {
 public:
  virtual ~ImageWorkFacility() = default;
  // Decodes; scales the longer side down to `maxMain` (linear) and encodes JPEG at `mainQuality`; scales
  // the same picture so its longer side is `previewSide` (also up) and encodes it at `previewQuality`.
  // Bytes that do not decode come back unchanged with width and height 0 and no preview.
  virtual Task<PreparedImage> prepare(QByteArray bytes, int maxMain, int mainQuality, int previewSide,
                                      int previewQuality) = 0;
  // Decodes; scales the longer side down to `maxDimension` (never up); encodes JPEG at `quality`. Bytes
  // that do not decode come back unchanged.
  virtual Task<QByteArray> compress(QByteArray bytes, int maxDimension, int quality) = 0;
};

// The synchronous computations the workers run; also for callers already off the UI thread.
namespace image_work {
PreparedImage prepareNow(const QByteArray &bytes, int maxMain, int mainQuality, int previewSide, int previewQuality);
QByteArray compressNow(const QByteArray &bytes, int maxDimension, int quality);
}  // namespace image_work

// The facility in use: the thread-pool one unless one was installed. Installing none restores it.
ImageWorkFacility &imageWork();
void setImageWork(std::shared_ptr<ImageWorkFacility> facility);

// Runs the same computations on the calling thread, counting calls; can fail on demand.
class FakeImageWork : public ImageWorkFacility {
 public:
  Task<PreparedImage> prepare(QByteArray bytes, int maxMain, int mainQuality, int previewSide,
                              int previewQuality) override;
  Task<QByteArray> compress(QByteArray bytes, int maxDimension, int quality) override;
  int prepareCalls = 0;
  int compressCalls = 0;
  bool failNext = false;  // the next call throws std::runtime_error
};

}  // namespace kit
