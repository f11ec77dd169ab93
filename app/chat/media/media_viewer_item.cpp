/*
 * Turns chat messages into entries for the media viewer, and runs a message's download with
 * feedback to the user. mediaViewerItems filters and reverses a message list and builds each entry
 * through fromMessage. mediaFileName gives viewer entries and downloads the same name for the same
 * message.
 */
#include "app/chat/media/media_viewer_item.h"

#include <QWidget>

#include "app/chat/media/media_downloader.h"
#include "app/common/errors/client_error_log.h"
#include "app/common/errors/error_handler.h"
#include "kit/completer.h"

using namespace Qt::StringLiterals;

MediaViewerItem MediaViewerItem::fromMessage(const QString &chatId, const MessageModel &message, bool video) {
  MediaViewerItem item;
  item.isVideo = video;
  item.storagePath = message.mediaPath.value_or(QString());
  item.url = message.mediaUrl.value_or(QString());
  item.previewBase64 = message.mediaPreviewBase64.value_or(QString());
  item.thumbUrl = message.mediaThumbUrl.value_or(QString());
  item.caption = message.caption;
  item.fileName = mediaFileName(message, video);
  item.chatId = chatId;
  item.messageId = message.id;
  return item;
}

QString mediaFileName(const MessageModel &message, bool video) {
  // The ending follows the video flag, not the stored file's type. A video with id abc becomes
  // talvik-video-abc.mp4.
  return u"talvik-"_s + (video ? u"video"_s : u"photo"_s) + u'-' + message.id + u'.' + (video ? u"mp4"_s : u"jpg"_s);
}

QList<MediaViewerItem> mediaViewerItems(const QString &chatId, const QList<MessageModel> &newestFirst) {
  QList<MediaViewerItem> items;
  // Read from the back, so a list m3, m2, m1 comes out as m1, m2, m3 and the viewer runs from
  // oldest to newest.
  for (auto it = newestFirst.crbegin(); it != newestFirst.crend(); ++it) {
    const MessageModel &m = *it;
    if (m.isRecalled() || (m.type != MessageType::image && m.type != MessageType::video)) continue;
    items << MediaViewerItem::fromMessage(chatId, m, m.type == MessageType::video);
  }
  return items;
}

// The message and chat id are taken by value because the coroutine can outlast its caller. The
// widget is only a pointer, so it is checked through alive after the wait.
kit::Task<void> downloadChatMedia(QWidget *context, QString chatId, MessageModel message, bool video) {
  kit::Alive alive(context);
  const QString where = u"MessageBubble.downloadChatMedia"_s;
  try {
    auto saving = MediaDownloader::downloadSharedMedia(chatId, mediaFileName(message, video), message.id);
    co_await saving;
    if (alive) ErrorHandler::saved(context, video ? u"Video saved."_s : u"Photo saved."_s);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    // Recorded even when the widget is gone; only the notice on screen needs it.
    ErrorHandler::recordError(error, {}, where);
    ClientErrorLog::record(where, error, {{u"isVideo"_s, video}});
    // The download's own sentence: the server's reason, a sign-in or connection hint.
    if (alive) ErrorHandler::show(context, error, {.message = ClientErrorLog::reason(error)});
  }
}
