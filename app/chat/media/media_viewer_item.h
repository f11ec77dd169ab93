#pragma once
// The pictures and videos of a conversation as the media viewer pages through them, and saving one of
// them into the downloads folder.

#include <QList>
#include <QString>

#include "app/chat/message_model.h"
#include "kit/task.h"

class QWidget;

struct MediaViewerItem {
  bool isVideo = false;
  QString storagePath;
  QString url;
  QString previewBase64;
  QString thumbUrl;
  QString caption;
  QString fileName;
  QString chatId;
  QString messageId;

  static MediaViewerItem fromMessage(const QString &chatId, const MessageModel &message, bool video);
};

// "talvik-photo-<id>.jpg" or "talvik-video-<id>.mp4", whatever the stored content type.
QString mediaFileName(const MessageModel &message, bool video);

// One item per picture or video message of the loaded list (given newest first, as the list holds it),
// oldest first; recalled messages have nothing left to show and are left out.
QList<MediaViewerItem> mediaViewerItems(const QString &chatId, const QList<MessageModel> &newestFirst);

// Saves the message's picture or video into the downloads folder and tells the user; never throws.
kit::Task<void> downloadChatMedia(QWidget *context, QString chatId, MessageModel message, bool video);
