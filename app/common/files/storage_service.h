#pragma once
// The app's access to the file store: every storage path, object metadata, how pictures are
// re-encoded (off the UI thread, through kit::imageWork()) and how large videos may be.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "kit/image_work.h"
#include "kit/task.h"

class QIODevice;

namespace cloud {
class Storage;
class StorageReference;
class UploadTask;
}
namespace kit {
class CancelToken;
}

struct AvatarUpload {
  QString downloadUrl;
  QString storagePath;
  QString previewBase64;
};

struct WallUpload {
  QString url;
  QString path;
};

// What a chat upload gives the message that records it.
struct ChatImageUpload {
  QString url;
  QString path;
  QString contentType;
  qint64 size = 0;
  int width = 0;
  int height = 0;
  std::optional<QString> thumbUrl;
  std::optional<QString> thumbPath;
  std::optional<qint64> durationMs;
};

using PreparedChatImage = kit::PreparedImage;

// What a status picture or video and a short video leave for their documents.
struct StoryImageUpload {
  QString mediaUrl;
  QString mediaPath;
  QString mediaPreviewBase64;
  QString mediaContentType;
  qint64 mediaSize = 0;
};

// Progress of an upload from 0 to 1, on the UI thread. Given a context, it calls nothing once the
// context is gone, so an upload may outlive whoever watches it.
class UploadProgress {
 public:
  UploadProgress() = default;
  UploadProgress(std::function<void(double)> fn) : fn(std::move(fn)) {}  // NOLINT: a plain callback converts
  UploadProgress(QObject *context, std::function<void(double)> fn)
      : context(context), guarded(true), fn(std::move(fn)) {}
  void operator()(double fraction) const {
    if (fn && (!guarded || context)) fn(fraction);
  }
  explicit operator bool() const { return bool(fn); }

 private:
  QPointer<QObject> context;
  bool guarded = false;
  std::function<void(double)> fn;
};

class StorageService {
 public:
  static constexpr qint64 maxChatVideoBytes = 57'671'680;  // 55 MiB

  // `storage` is the shared file-store handle (AppCloud::storage()); it may be null when there is none.
  explicit StorageService(cloud::Storage *storage);

  // How a local file to upload is opened for reading (a QFile unless set); null when it cannot be.
  using FileOpener = std::function<std::unique_ptr<QIODevice>(const QString &path)>;
  void setFileOpener(FileOpener opener);

  // The object's bytes, or none. Fails with the store's error (cloud::StorageError: a missing object,
  // one larger than `maxBytes`, no access).
  kit::Task<std::optional<QByteArray>> downloadBytes(QString path, qint64 maxBytes);
  kit::Task<QString> downloadUrl(QString path);
  // The picture as a JPEG of at most 1024 pixels a side (bytes that are no picture go up unchanged), at
  // avatars/{uid}/{epochMillis}.jpg, with a small inline preview. A failed upload is thrown.
  kit::Task<AvatarUpload> uploadAvatarBytes(QString uid, QByteArray bytes);

  // A profile or group wall at {prefix}/{id}/{ms}.jpg ("profile_walls" with the user's id, "group_media"
  // with the chat's), re-encoded to at most 1280 px a side.
  kit::Task<WallUpload> uploadWallBytes(QByteArray bytes, QString prefix, QString id);
  // One picture of a feed post at feed_media/{uid}/{ms}_{index}.jpg. Re-encoded to at most 1600 px
  // unless the composer already resized it and it is small enough; progress ends with 1.
  static constexpr qint64 maxUnchangedFeedBytes = 1'228'800;
  // Whether a picture may hold tags (Exif, XMP, text chunks), which re-encoding leaves behind.
  static bool mayCarryMetadata(const QByteArray &bytes);
  kit::Task<ChatImageUpload> uploadFeedImageBytes(QString uid, QByteArray bytes, int index = 0,
                                                  bool alreadyResized = false, UploadProgress onProgress = {});
  // Status media at story_media/{uid}/: a picture re-encoded to at most 1920 px with a small preview;
  // a video as recorded, refused over 55 MiB. `onStatus` hears "Compressing video…", then "Uploading…".
  kit::Task<StoryImageUpload> uploadStoryImageBytes(QString uid, QByteArray bytes);
  kit::Task<StoryImageUpload> uploadStoryVideoBytes(QString uid, QByteArray bytes, QString contentType,
                                                    QString extension,
                                                    std::function<void(const QString &label)> onStatus = {});

  // ---- Chat media ----

  // At most 2048 px a side, JPEG 85, with a 128 px JPEG 55 preview; bytes that are no picture stay as
  // they are with size 0 and a preview of those same bytes.
  static kit::Task<PreparedChatImage> prepareChatImage(QByteArray bytes);
  // At most `maxDimension` a side (never enlarged), always JPEG; bytes that are no picture unchanged.
  static kit::Task<QByteArray> compressImageBytes(QByteArray bytes, int maxDimension = 1024, int quality = 82);

  kit::Task<ChatImageUpload> uploadPreparedChatImage(QString chatId, QString uid, PreparedChatImage prepared,
                                                     UploadProgress onProgress = {});
  // Sent as picked; over 55 MiB fails before anything goes up. Transient failures are tried again twice.
  kit::Task<ChatImageUpload> uploadChatVideoBytes(QString chatId, QString uid, QByteArray bytes, QString contentType,
                                                  QString extension, UploadProgress onProgress = {});
  kit::Task<ChatImageUpload> uploadChatAudioBytes(QString chatId, QString uid, QByteArray bytes, QString contentType,
                                                  QString extension);
  kit::Task<ChatImageUpload> uploadChatDocumentBytes(QString chatId, QString uid, QByteArray bytes,
                                                     QString contentType, QString extension, QString fileName);

  // ---- Short videos (storage_service_video.cpp) ----

  static constexpr qint64 maxShortVideoBytes = 199'229'440;  // 190 MiB
  // A short video at explore_media/{uid}/{ms}.{ext}: uploaded as it is when it is a lean MP4, else
  // re-encoded down three presets until it fits. `onProgress` gets a label and a fraction (none: not
  // known). The file is read a piece at a time as it goes up. Every call that reaches its end leaves
  // a "flow_upload_timing" record; cancelling `cancel` stops it ("canceled") and leaves nothing stored.
  kit::Task<StoryImageUpload> uploadExploreVideoFile(
      QString uid, QString sourcePath, QString contentType, QString extension,
      std::function<void(const QString &label, std::optional<double> fraction)> onProgress,
      std::shared_ptr<kit::CancelToken> cancel = {});
  // Seconds one preset may take: 4 per MiB of the source, 300 to 3600.
  static int compressBudgetSeconds(qint64 sourceBytes);
  // Whether a short video goes up without re-encoding.
  static bool mayUploadUnchanged(qint64 sourceBytes, qint64 durationMs, const QString &cleanedExtension);

  // Whether an upload failure may pass when tried again (a dropped connection, a time-out).
  static bool isTransientUploadError(const QString &errorText);
  // Runs `attempt` up to three times, 2 s and then 5 s apart, while it fails in a way that may pass.
  static kit::Task<QString> withUploadRetries(std::function<kit::Task<QString>()> attempt);
  // A-Z, a-z, 0-9 only; `fallback` when nothing is left.
  static QString cleanExtension(const QString &extension, const QString &fallback);
  // The stored name of a chat document: safe characters only, ending in "." and the extension.
  static QString documentStorageName(const QString &fileName, const QString &extension);

 private:
  cloud::Storage *store;

  cloud::StorageReference refOf(const QString &path) const;
  // Base64 of a 320 px JPEG of the picture; empty for bytes that are no picture.
  static kit::Task<QString> previewBase64Of(QByteArray bytes);
  // Uploads and returns the download URL; progress as the task reports it.
  // Reports `task`'s progress until it ends, then the stored file's download address.
  static kit::Task<QString> finishUpload(cloud::StorageReference ref, cloud::UploadTask task, UploadProgress onProgress);
  static kit::Task<QString> putOnce(cloud::StorageReference ref, QByteArray bytes, QString contentType,
                                    QString cacheControl, UploadProgress onProgress);
  static kit::Task<QString> putWithRetries(cloud::StorageReference ref, QByteArray bytes, QString contentType,
                                           UploadProgress onProgress);
  // A local file in pieces with the one-year cache header; transient failures start it again twice.
  static kit::Task<QString> putFileOnce(cloud::StorageReference ref, FileOpener open, QString localPath,
                                        QString contentType, UploadProgress onProgress,
                                        std::shared_ptr<kit::CancelToken> cancel);
  static kit::Task<QString> putFileWithRetries(cloud::StorageReference ref, FileOpener open, QString localPath,
                                               QString contentType, UploadProgress onProgress,
                                               std::shared_ptr<kit::CancelToken> cancel);
  // One preset; the output file, or none when it failed, ran out of time or wrote nothing.
  static kit::Task<std::optional<QString>> compressAtPath(QString source, std::function<void(double)> onFraction,
                                                          int rung, int budgetSeconds,
                                                          std::shared_ptr<kit::CancelToken> cancel = {});
  FileOpener openFile;
};
