/*
 * Reads objects from the file store and uploads avatar pictures to it. An avatar is decoded once
 * and encoded twice, as the stored JPEG and as a small base64 preview. Both methods throw when
 * there is no store, and the store's own errors pass through to the caller.
 */
#include "app/services/storage_service.h"

#include <QBuffer>
#include <QImage>

#include "cloud/storage/storage.h"
#include "kit/clock.h"

namespace {

QByteArray jpegOf(const QImage &image, int longestSide, int quality) {
  // Pictures only shrink: 4000 by 3000 with a longest side of 1024 becomes 1024 by 768, while 800
  // by 600 keeps its size.
  const QImage scaled = std::max(image.width(), image.height()) > longestSide
                            ? image.scaled(longestSide, longestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                            : image;
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  scaled.convertToFormat(QImage::Format_RGB888).save(&buffer, "JPEG", quality);
  return out;
}

cloud::StorageError noStore() {
  return cloud::StorageError(QStringLiteral("unknown"), QStringLiteral("The file store is not available."));
}

}  // namespace

StorageService::StorageService(cloud::Storage *storage) : store(storage) {}

kit::Task<std::optional<QByteArray>> StorageService::downloadBytes(QString path, qint64 maxBytes) {
  if (!store) throw noStore();
  auto reading = store->ref(path).getData(maxBytes);
  QByteArray bytes = co_await reading;
  co_return std::optional<QByteArray>(std::move(bytes));
}

kit::Task<AvatarUpload> StorageService::uploadAvatarBytes(QString uid, QByteArray bytes) {
  if (!store) throw noStore();
  const QImage image = QImage::fromData(bytes);
  AvatarUpload upload;
  QByteArray body = bytes;
  // Bytes that do not decode leave previewBase64 empty.
  if (!image.isNull()) {
    body = jpegOf(image, 1024, 82);
    upload.previewBase64 = QString::fromLatin1(jpegOf(image, 320, 65).toBase64());
  }
  upload.storagePath = QStringLiteral("avatars/%1/%2.jpg").arg(uid).arg(kit::Clock::nowMs());
  const cloud::StorageReference ref = store->ref(upload.storagePath);
  cloud::SettableMetadata metadata;
  metadata.contentType = QStringLiteral("image/jpeg");
  cloud::UploadTask task = ref.putData(body, metadata);
  auto finishing = task.result();
  // The download address can be asked for only once the object is stored.
  co_await finishing;
  auto asking = ref.getDownloadURL();
  upload.downloadUrl = co_await asking;
  co_return upload;
}
