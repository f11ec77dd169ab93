#pragma once
// What the console reads of a user's report and of an account deletion request. Read only: staff
// decisions go through the server.

#include <QString>

#include "kit/value.h"

struct AdminReport {
  QString id;
  QString type;  // "message", "user", "feed_post", "explore_video"
  QString chatId;
  QString reporterId;
  QString reportedUserId;
  QString reason;
  QString details;
  QString status;  // "open", "resolved", "dismissed" as stored; empty when absent
  QString createdAt;
  QString messageId;
  QString messagePreview;
  QString messageType;
  QString postId;
  QString videoId;
  QString resolution;  // the closing note

  static AdminReport fromDoc(const QString &documentId, const kit::Map &data);
  // Whether the reported content can be opened (and so taken down).
  bool hasContent() const;
  bool operator==(const AdminReport &) const = default;
};

struct AdminAccountDeletionRequest {
  QString uid;  // the stored uid unless blank, else the document id (requests are kept under the user id)
  QString email;
  QString displayName;
  QString reason;
  QString status;  // "open", "reviewed", "canceled" as stored; empty when absent
  QString requestedAt;
  QString canceledAt;
  QString reviewedAt;
  QString reviewNote;

  static AdminAccountDeletionRequest fromDoc(const QString &documentId, const kit::Map &data);
  QString searchableText() const;
  bool operator==(const AdminAccountDeletionRequest &) const = default;
};
