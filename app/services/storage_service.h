#pragma once
// The app's access to the file store.

#include <QByteArray>
#include <QString>

#include <optional>

#include "kit/task.h"

namespace cloud {
class Storage;
}

struct AvatarUpload {
  QString downloadUrl;
  QString storagePath;
  QString previewBase64;
};

class StorageService {
 public:
  // `storage` is the shared file-store handle (AppCloud::storage()); it may be null when there is none.
  explicit StorageService(cloud::Storage *storage);

  // The object's bytes, or none. Fails with the store's error (cloud::StorageError: a missing object,
  // one larger than `maxBytes`, no access).
  kit::Task<std::optional<QByteArray>> downloadBytes(QString path, qint64 maxBytes);
  // The picture as a JPEG of at most 1024 pixels a side (bytes that are no picture go up unchanged), at
  // avatars/{uid}/{epochMillis}.jpg, with a small inline preview. A failed upload is thrown.
  kit::Task<AvatarUpload> uploadAvatarBytes(QString uid, QByteArray bytes);

 private:
  cloud::Storage *store;
};
