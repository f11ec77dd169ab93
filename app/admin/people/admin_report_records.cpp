#include "app/admin/people/admin_report_records.h"

#include "app/admin/admin_records.h"

using namespace Qt::StringLiterals;
using admin_records::text;

AdminReport AdminReport::fromDoc(const QString &documentId, const kit::Map &data) {
  AdminReport r;
  r.id = documentId;
  r.type = text(data, u"type"_s);
  r.chatId = text(data, u"chatId"_s);
  r.reporterId = text(data, u"reporterId"_s);
  r.reportedUserId = text(data, u"reportedUserId"_s);
  r.reason = text(data, u"reason"_s);
  r.details = text(data, u"details"_s);
  r.status = text(data, u"status"_s);
  r.createdAt = text(data, u"createdAt"_s);
  r.messageId = text(data, u"messageId"_s);
  r.messagePreview = text(data, u"messagePreview"_s);
  r.messageType = text(data, u"messageType"_s);
  r.postId = text(data, u"postId"_s);
  r.videoId = text(data, u"videoId"_s);
  r.resolution = text(data, u"resolution"_s);
  return r;
}

bool AdminReport::hasContent() const {
  if (type == "feed_post"_L1) return !postId.isEmpty();
  if (type == "explore_video"_L1) return !videoId.isEmpty();
  if (type == "message"_L1) return !chatId.isEmpty() && !messageId.isEmpty();
  return false;
}

AdminAccountDeletionRequest AdminAccountDeletionRequest::fromDoc(const QString &documentId, const kit::Map &data) {
  AdminAccountDeletionRequest r;
  const QString stored = text(data, u"uid"_s);
  r.uid = stored.trimmed().isEmpty() ? documentId : stored;
  r.email = text(data, u"email"_s);
  r.displayName = text(data, u"displayName"_s);
  r.reason = text(data, u"reason"_s);
  r.status = text(data, u"status"_s);
  r.requestedAt = text(data, u"requestedAt"_s);
  r.canceledAt = text(data, u"canceledAt"_s);
  r.reviewedAt = text(data, u"reviewedAt"_s);
  r.reviewNote = text(data, u"reviewNote"_s);
  return r;
}

QString AdminAccountDeletionRequest::searchableText() const {
  return QStringList{uid, email, displayName, reason, status}.join(u' ').toLower();
}
