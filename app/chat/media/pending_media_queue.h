#pragma once
// Picked pictures and videos on their way to becoming chat messages, for the whole process. The queue
// owns every upload: a conversation screen only queues items and observes them, so uploads go on after
// the screen that started them has closed, and Retry or Remove on any screen acts on the queue.
// Touched only on the UI thread.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "app/chat/message_model.h"
#include "app/common/files/storage_service.h"
#include "kit/notifier.h"
#include "kit/task.h"

// A file as a picker or the clipboard hands it over: a path (may be empty), optional bytes in memory, an
// optional MIME type and a name.
struct PickedMediaFile {
  QString path;
  std::optional<QByteArray> bytes;
  QString mimeType;
  QString name;

  // The name is the last segment of the path.
  static PickedMediaFile fromPath(const QString &path, const QString &mimeType = {});
  static PickedMediaFile fromBytes(QByteArray bytes, const QString &name, const QString &mimeType);
};

// One picked picture or video. `progress` and `failed` are observed by its tile.
struct PendingMedia {
  QString clientId;  // also the message document's clientId
  QByteArray bytes;
  bool isVideo = false;
  QString contentType;  // sent with a video upload
  QString extension;    // lower case, without the dot
  QDateTime createdAt;
  QString chatId;
  QString caption;                      // the first item of a batch only
  std::optional<MessageModel> replyTo;  // the first item of a batch only
  bool sendAsBusiness = false;
  kit::ValueNotifier<double> progress{0.0};
  kit::ValueNotifier<bool> failed{false};
  QHash<quint64, QImage> thumbnails;  // the views' decoded pictures, by size

  // "c" + microseconds since the epoch + "_" + the position in the batch.
  static QString makeClientId(int position);
  // Whether a file counts as a video, its extension and the content type of its upload.
  static bool isVideoFile(const PickedMediaFile &file);
  static QString mediaExtension(const PickedMediaFile &file);
  static QString mediaContentType(const PickedMediaFile &file);
  // Reads the file (its bytes, else its path) into a new item. Throws when the file cannot be read.
  static std::shared_ptr<PendingMedia> fromFile(const PickedMediaFile &file, int position);
};

class PendingMediaQueue : public QObject {
  Q_OBJECT
 public:
  static constexpr int maxParallelUploads = 3;
  using Item = std::shared_ptr<PendingMedia>;
  // One upload attempt: uploads the file and writes its message; throws on failure.
  using Uploader = std::function<kit::Task<void>(Item item, UploadProgress onProgress)>;

  static PendingMediaQueue &instance();

  // pendingMediaByClientId: every confirmed item not yet seen as a stored message and not removed.
  Item pendingMediaByClientId(const QString &clientId) const;
  bool isPending(const QString &clientId) const { return byClientId.contains(clientId); }
  // The chat's items, oldest first.
  QList<Item> pendingForChat(const QString &chatId) const;
  int size() const { return int(order.size()); }

  // viewerMediaByChat: the chat's stored picture and video messages as the list shows them, newest first.
  QList<MessageModel> viewerMediaByChat(const QString &chatId) const { return viewerMedia.value(chatId); }
  // From the messages the conversation shows (newest first): keeps the pictures and videos that are not
  // still pending as the chat's viewer media.
  void setShownMessages(const QString &chatId, const QList<MessageModel> &shown);
  // Stored messages have arrived: their items leave the queue.
  void forgetArrived(const QList<MessageModel> &stored);

  // Registers the items (already given their chat) and uploads them, at most three at a time in the
  // order given. Completes when every upload of the batch has ended; never throws.
  kit::Task<void> queueBatch(QList<Item> items);
  // One attempt for the item; never throws.
  kit::Task<void> uploadPending(Item item);
  // A fresh attempt beside any running ones, when the entry still exists.
  void retryPending(const QString &clientId);
  void discardPending(const QString &clientId);

  // Tests replace the chat service's send; an empty uploader restores it.
  void setUploader(Uploader uploader) { customUploader = std::move(uploader); }
  void clearForTests();

 signals:
  // Items of the chat came or went.
  void pendingChanged(const QString &chatId);

 private:
  PendingMediaQueue() = default;
  kit::Task<void> worker(std::shared_ptr<QList<Item>> waiting);
  void remove(const QStringList &clientIds);

  QList<QString> order;  // insertion order of the client ids
  QHash<QString, Item> byClientId;
  QHash<QString, QList<MessageModel>> viewerMedia;
  Uploader customUploader;
};
