#pragma once
// The gateway to the stored Flow videos: posting one, the pages of the Flow list, a video's live record,
// the live lists of a person's or a business's videos, views counted once per viewer, each viewer's
// reaction, comments, titles, reposts, reports, and taking a video down.
// A refusal is a kit::UserError whose sentence the user reads. The counters (views, comments, reactions,
// reposts) are the cloud's: it counts the records written here, and nothing here moves a count.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "app/flows/explore_video_record.h"
#include "cloud/firestore/firestore.h"
#include "kit/stream.h"
#include "kit/task.h"

namespace kit {
class CancelToken;
}

// What a new Flow video is made of.
struct ExploreVideoDraft {
  QString filePath;
  QString contentType;
  QString extension;
  bool allowRepost = true;
  QString businessId;  // empty: posted as oneself
  QString businessName;
  QString menuItemId;
  qint64 priceKobo = 0;
  QString filter = QStringLiteral("none");
  QString title;
  QString titleColor;
  double titleY = 0.06;
};

// What the Flow screen's report sheet hands back when its submit button is pressed.
struct ExploreReportSubmission {
  QString reason = QStringLiteral("spam");
  QString details;  // as typed; the service trims it
};

class ExploreService {
 public:
  ExploreService() = default;
  // A status text and a fraction (none: not known) of a video on its way up.
  using Progress = std::function<void(const QString &status, std::optional<double> fraction)>;

  // Stores the file (compressed when it has to be) and adds its exploreVideos document, waiting for
  // processing; the new video's id.
  kit::Task<QString> createExploreVideo(ExploreVideoDraft draft, Progress onProgress,
                                        std::shared_ptr<kit::CancelToken> cancel = {}) const;
  // The name to publish for a business: its profile's name when it has one, else `businessName`
  // trimmed. Never fails.
  kit::Task<QString> verifiedBusinessName(QString businessId, QString businessName) const;
  // Active videos, newest createdAt first, eight after `cursor`. A document no reader can parse is left
  // out of the page (and recorded), so one bad document never stops the list.
  kit::Task<ExploreFeedPage> fetchFeedPage(std::optional<cloud::DocumentSnapshot> cursor = std::nullopt) const;
  // The video's record, none while its document does not exist.
  kit::Stream<std::optional<ExploreVideoRecord>> watchVideoDoc(const QString &videoId) const;
  // The id of the newest active video, live; none while there is no video.
  kit::Stream<std::optional<QString>> watchNewestVideoId() const;

  // The user's active videos (their reposts included), newest createdAt first.
  kit::Stream<QList<ExploreVideoRecord>> watchUserExploreVideos(const QString &uid) const;
  // The business's active videos, newest first; one empty list for an empty id.
  kit::Stream<QList<ExploreVideoRecord>> watchBusinessExploreVideos(const QString &businessId) const;

  // Counts the signed-in viewer once per video; the owner counts nothing, and a repost's views go to
  // the video it reposts.
  kit::Task<void> markViewed(ExploreVideoRecord record) const;
  // The signed-in user's reaction type id on the video, or none.
  kit::Task<std::optional<QString>> myReactionType(QString videoId) const;
  // Sets the signed-in user's reaction; the current type again, or none, takes it away.
  kit::Task<void> setReaction(ExploreVideoRecord record, std::optional<QString> typeId) const;
  // Up to three people who reacted, the latest first, without those whose profile is gone. Never fails.
  kit::Task<QList<FlowReactor>> recentReactors(QString videoId) const;
  // Up to 200 people who reacted, the latest first; one whose profile is gone shows as "Talvik user".
  kit::Task<QList<FlowReactor>> loadReactors(QString videoId) const;

  // The newest 200 comments, newest first.
  kit::Stream<QList<FlowComment>> watchComments(const QString &videoId) const;
  // A blank text writes nothing. A reply names the comment it answers and that comment's author.
  kit::Task<void> addComment(ExploreVideoRecord record, QString text, QString replyToAuthorName = {},
                             QString replyToCommentId = {}) const;
  kit::Task<void> deleteComment(QString videoId, QString commentId) const;

  // The owner's title (at most 100 characters, one of the five colours), drawn into a picture stored
  // beside the video for its downloads; an empty title clears it.
  kit::Task<void> setVideoTitle(ExploreVideoRecord record, QString titleColor, QString title) const;
  // The signed-in user's one repost of the video (of its source, when it is itself a repost), stored at
  // the id "{source}_{uid}" in one transaction, so a second repost is refused however it is sent.
  kit::Task<void> repostVideo(ExploreVideoRecord record) const;
  // A report for the staff, naming the video's stored owner.
  kit::Task<void> reportExploreVideo(ExploreVideoRecord record, QString reason, QString details) const;
  // Takes the video out of every list; its document and files stay.
  kit::Task<void> deleteExploreVideo(QString videoId) const;

  // The five title colours, in the order the editor offers them.
  static const QStringList &titleColors();
  static constexpr int maxTitleLength = 100;
};
