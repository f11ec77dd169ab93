#pragma once
// What one page of the status viewer draws of a status: its words, its picture or video, its colours
// and its author, with the kind of status already decided.

#include <QDateTime>
#include <QString>

struct StoryPageContent {
  QString id;
  QString ownerId;
  QString ownerName;
  QString text;
  QString mediaUrl;
  QString mediaPath;
  QString mediaPreviewBase64;
  QString backgroundColor = QStringLiteral("#075E54");
  QString backgroundColor2;
  QString textAlign = QStringLiteral("center");
  QString fontStyle = QStringLiteral("classic");
  QString repostOfOwnerName;
  QDateTime createdDate;
  bool isImage = false;
  bool isVideo = false;
  bool hasMedia = false;
  bool isRepost = false;
};
