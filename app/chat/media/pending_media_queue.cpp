/*
 * Turns picked files into items, registers them by client id and uploads each batch through a few
 * workers that share one waiting list. A finished upload does not remove its item; that happens
 * when the stored message with the same client id arrives, or when the item is discarded. A failed
 * item stays registered with its bytes, which is what makes a retry possible. order and byClientId
 * describe the same set of ids and must change together, and pendingChanged is sent only after
 * both are up to date.
 */
#include "app/chat/media/pending_media_queue.h"

#include <QFile>

#include <algorithm>

#include "app/chat/chat_service.h"
#include "app/common/errors/error_handler.h"
#include "kit/clock.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace {
const QStringList &videoExtensions() {
  static const QStringList list{u"mp4"_s, u"mov"_s, u"m4v"_s, u"webm"_s, u"avi"_s, u"mkv"_s};
  return list;
}

// The item is taken by value, so this coroutine keeps its bytes alive while the send runs. Only a
// video passes its content type and extension on.
kit::Task<void> sendThroughChatService(PendingMediaQueue::Item item, UploadProgress onProgress) {
  const ChatService service;
  SendMediaOptions options;
  options.caption = item->caption;
  options.clientId = item->clientId;
  options.onProgress = std::move(onProgress);
  options.replyTo = item->replyTo;
  options.sendAsBusiness = item->sendAsBusiness;
  if (item->isVideo) {
    auto sending = service.sendVideoMessage(item->chatId, item->bytes, item->contentType, item->extension, options);
    co_await sending;
  } else {
    auto sending = service.sendImageMessage(item->chatId, item->bytes, options);
    co_await sending;
  }
}

// Prefers the client id, because the queue is keyed by it; a message with none, or an empty one,
// falls back to its own id.
QString messageKey(const MessageModel &m) { return m.clientId.value_or(QString()).isEmpty() ? m.id : *m.clientId; }
}  // namespace

// ---------------------------------------------------------------------------------------------------
// Picked files and items

PickedMediaFile PickedMediaFile::fromPath(const QString &path, const QString &mimeType) {
  QString normal = path;
  // Only the name is taken from the normalized text: "C:\a\b.jpg" gives "b.jpg", while path keeps
  // its original form.
  normal.replace(u'\\', u'/');
  return PickedMediaFile{path, std::nullopt, mimeType, normal.section(u'/', -1)};
}

PickedMediaFile PickedMediaFile::fromBytes(QByteArray bytes, const QString &name, const QString &mimeType) {
  return PickedMediaFile{QString(), std::move(bytes), mimeType, name};
}

QString PendingMedia::makeClientId(int position) {
  // Two batches read within one microsecond still get ids of their own.
  static qint64 last = 0;
  // The clock counts milliseconds, so ids made within one would collide: at millisecond 5 the
  // first call gives 5000, the next 5001. A clock set back also continues from the last value.
  qint64 micros = kit::Clock::now().toMSecsSinceEpoch() * 1000;
  if (micros <= last) micros = last + 1;
  last = micros;
  return u"c"_s + QString::number(micros) + u"_"_s + QString::number(position);
}

QString PendingMedia::mediaExtension(const PickedMediaFile &file) {
  const QString source = file.name.trimmed().isEmpty() ? file.path : file.name;
  const qsizetype dot = source.lastIndexOf(u'.');
  // "A.MOV" gives "mov", while "clip" and "clip." fall back to "mp4".
  if (dot < 0 || dot == source.size() - 1) return u"mp4"_s;
  return source.mid(dot + 1).toLower();
}

QString PendingMedia::mediaContentType(const PickedMediaFile &file) {
  const QString given = file.mimeType.trimmed();
  if (!given.isEmpty()) return given;
  const QString ext = mediaExtension(file);
  if (ext == u"mov"_s) return u"video/quicktime"_s;
  if (ext == u"webm"_s) return u"video/webm"_s;
  if (ext == u"m4v"_s) return u"video/x-m4v"_s;
  return u"video/mp4"_s;
}

bool PendingMedia::isVideoFile(const PickedMediaFile &file) {
  const QString mime = file.mimeType.toLower();
  if (mime.startsWith(u"video/"_s)) return true;
  return videoExtensions().contains(mediaExtension(file));
}

std::shared_ptr<PendingMedia> PendingMedia::fromFile(const PickedMediaFile &file, int position) {
  auto item = std::make_shared<PendingMedia>();
  // Bytes in memory win over the path, even when they are present but empty. The chat, caption and
  // reply are left for the caller to set.
  if (file.bytes) {
    item->bytes = *file.bytes;
  } else {
    QFile f(file.path);
    if (!f.open(QIODevice::ReadOnly)) throw kit::UserError(u"Could not read "_s + file.name + u"."_s);
    item->bytes = f.readAll();
    // readAll returns what it got even on an error, so a partly read file is noticed only through
    // this check.
    if (f.error() != QFileDevice::NoError) throw kit::UserError(u"Could not read "_s + file.name + u"."_s);
  }
  item->clientId = makeClientId(position);
  item->isVideo = isVideoFile(file);
  item->contentType = mediaContentType(file);
  item->extension = mediaExtension(file);
  item->createdAt = kit::Clock::now();
  return item;
}

// ---------------------------------------------------------------------------------------------------
// The queue

PendingMediaQueue &PendingMediaQueue::instance() {
  static PendingMediaQueue *queue = new PendingMediaQueue;  // lives until the process ends
  return *queue;
}

PendingMediaQueue::Item PendingMediaQueue::pendingMediaByClientId(const QString &clientId) const {
  // Gives a null pointer for an unknown id.
  return byClientId.value(clientId);
}

QList<PendingMediaQueue::Item> PendingMediaQueue::pendingForChat(const QString &chatId) const {
  QList<Item> out;
  for (const QString &id : order)
    if (const Item &item = byClientId[id]; item->chatId == chatId) out << item;
  // Stable, so items created at the same moment keep the order in which they were queued.
  std::stable_sort(out.begin(), out.end(), [](const Item &a, const Item &b) { return a->createdAt < b->createdAt; });
  return out;
}

void PendingMediaQueue::setShownMessages(const QString &chatId, const QList<MessageModel> &shown) {
  QList<MessageModel> media;
  for (const MessageModel &m : shown)
    if ((m.type == MessageType::image || m.type == MessageType::video) && !isPending(messageKey(m))) media << m;
  viewerMedia.insert(chatId, media);
}

void PendingMediaQueue::forgetArrived(const QList<MessageModel> &stored) {
  if (order.isEmpty()) return;
  QStringList arrived;
  for (const MessageModel &m : stored)
    if (m.clientId && byClientId.contains(*m.clientId)) arrived << *m.clientId;
  remove(arrived);
}

void PendingMediaQueue::remove(const QStringList &clientIds) {
  QSet<QString> chats;
  for (const QString &id : clientIds) {
    // take() gives null for an unknown id or one listed twice, and such ids are skipped. Chats are
    // collected in a set, so each gets one signal after the last removal.
    const Item item = byClientId.take(id);
    if (!item) continue;
    order.removeOne(id);
    chats.insert(item->chatId);
  }
  for (const QString &chat : chats) emit pendingChanged(chat);
}

kit::Task<void> PendingMediaQueue::queueBatch(QList<Item> items) {
  QSet<QString> chats;
  for (const Item &item : items) {
    // An id queued again keeps its place in order, but its item is replaced.
    if (!byClientId.contains(item->clientId)) order << item->clientId;
    byClientId.insert(item->clientId, item);
    chats.insert(item->chatId);
  }
  for (const QString &chat : chats) emit pendingChanged(chat);
  // The workers share one queue and take from its front: a slow item does not hold back the others.
  auto waiting = std::make_shared<QList<Item>>(items);
  std::vector<kit::Task<void>> workers;
  // Two items start two workers, ten start three.
  const int count = std::min<int>(maxParallelUploads, int(items.size()));
  workers.reserve(count);
  for (int i = 0; i < count; ++i) workers.push_back(worker(waiting));
  for (kit::Task<void> &w : workers) co_await w;
}

kit::Task<void> PendingMediaQueue::worker(std::shared_ptr<QList<Item>> waiting) {
  // There is no wait between this test and takeFirst, so on the single UI thread two workers
  // cannot take the same item.
  while (!waiting->isEmpty()) {
    const Item item = waiting->takeFirst();
    // Removed before its turn: it is not sent.
    if (byClientId.value(item->clientId) != item) continue;
    auto attempt = uploadPending(item);
    co_await attempt;
  }
}

kit::Task<void> PendingMediaQueue::uploadPending(Item item) {
  // A retry starts from a clean tile: the earlier failure and progress are cleared first.
  item->failed.setValue(false);
  item->progress.setValue(0.0);
  try {
    // The item itself is the context: progress reaches it for as long as anyone holds it.
    UploadProgress onProgress([item](double fraction) { item->progress.setValue(fraction); });
    // A copy held by this coroutine, so replacing the uploader does not disturb a running attempt.
    Uploader upload = customUploader ? customUploader : Uploader(sendThroughChatService);
    auto sending = upload(item, std::move(onProgress));
    co_await sending;
    item->progress.setValue(1.0);
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), QString(), u"ChatScreen.uploadPending"_s);
    // The error ends here, so one failed item does not stop its worker from taking the next.
    item->failed.setValue(true);
  }
}

void PendingMediaQueue::retryPending(const QString &clientId) {
  if (const Item item = byClientId.value(clientId)) kit::detach(uploadPending(item), u"ChatScreen._retryPending"_s);
}

// An attempt already running holds its own pointer to the item, so the item outlives its entry
// until that ends.
void PendingMediaQueue::discardPending(const QString &clientId) { remove({clientId}); }

void PendingMediaQueue::clearForTests() {
  order.clear();
  byClientId.clear();
  viewerMedia.clear();
  customUploader = nullptr;
}
