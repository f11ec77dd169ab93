/*
 * Turns stored documents into report and account deletion records, and answers two questions about
 * them: whether a report points at content, and what text a search should look through. Fields are
 * read by name through one text helper, and dates are kept as text too.
 */
#include "app/admin/people/admin_report_records.h"

#include "app/admin/admin_records.h"

using namespace Qt::StringLiterals;

AdminReport AdminReport::fromDoc(const QString &documentId, const kit::Map &data) {
  AdminReport r;
  // The id comes from the document's own name, not from a field in its data.
  r.id = documentId;
  r.type = admin_records::text(data, u"type"_s);
  r.chatId = admin_records::text(data, u"chatId"_s);
  r.reporterId = admin_records::text(data, u"reporterId"_s);
  r.reportedUserId = admin_records::text(data, u"reportedUserId"_s);
  r.reason = admin_records::text(data, u"reason"_s);
  r.details = admin_records::text(data, u"details"_s);
  r.status = admin_records::text(data, u"status"_s);
  r.createdAt = admin_records::text(data, u"createdAt"_s);
  r.messageId = admin_records::text(data, u"messageId"_s);
  r.messagePreview = admin_records::text(data, u"messagePreview"_s);
  r.messageType = admin_records::text(data, u"messageType"_s);
  r.postId = admin_records::text(data, u"postId"_s);
  r.videoId = admin_records::text(data, u"videoId"_s);
  r.resolution = admin_records::text(data, u"resolution"_s);
  return r;
}

// Each type needs its own ids. A "message" report with a messageId but an empty chatId gives
// false, since both are needed to find the message; a type not named here gives false as well.
bool AdminReport::hasContent() const {
  if (type == "feed_post"_L1) return !postId.isEmpty();
  if (type == "explore_video"_L1) return !videoId.isEmpty();
  if (type == "message"_L1) return !chatId.isEmpty() && !messageId.isEmpty();
  return false;
}

AdminAccountDeletionRequest AdminAccountDeletionRequest::fromDoc(const QString &documentId, const kit::Map &data) {
  AdminAccountDeletionRequest r;
  const QString stored = admin_records::text(data, u"uid"_s);
  // A blank stored uid falls back to the document id. The trim is only for the test: a stored
  // value with text in it is kept exactly as it is.
  r.uid = stored.trimmed().isEmpty() ? documentId : stored;
  r.email = admin_records::text(data, u"email"_s);
  r.displayName = admin_records::text(data, u"displayName"_s);
  r.reason = admin_records::text(data, u"reason"_s);
  r.status = admin_records::text(data, u"status"_s);
  r.requestedAt = admin_records::text(data, u"requestedAt"_s);
  r.canceledAt = admin_records::text(data, u"canceledAt"_s);
  r.reviewedAt = admin_records::text(data, u"reviewedAt"_s);
  r.reviewNote = admin_records::text(data, u"reviewNote"_s);
  return r;
}

// The result is lower case, so a search term must be lower-cased before comparing.
QString AdminAccountDeletionRequest::searchableText() const {
  return QStringList{uid, email, displayName, reason, status}.join(u' ').toLower();
}
