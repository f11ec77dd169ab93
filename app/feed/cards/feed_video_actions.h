#pragma once
// The action row of a post that carries a Flow video acts on the video itself: its like is the viewer's
// "love" reaction on the Flow video and its reply opens the video's comments. The liked flag is the
// row's own: it asks the viewer's reaction once per post, flips at once on a tap and flips back when
// the write fails.

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

#include "app/feed/feed_post.h"
#include "app/flows/explore_service.h"
#include "app/flows/explore_video_record.h"
#include "kit/task.h"

class QWidget;

class FeedVideoActions : public QObject {
  Q_OBJECT
 public:
  static inline const QString loveReaction = QStringLiteral("love");

  explicit FeedVideoActions(QObject *parent = nullptr);

  // Whether the row of `post` shows as liked; the first question for a post asks for the viewer's
  // reaction, and the answer arrives through changed().
  bool liked(const FeedPost &post);
  bool isBusy(const QString &postId) const;
  // Sets or clears the "love" reaction; a second tap while one is being saved is ignored.
  kit::Task<void> toggleLike(FeedPost post, QWidget *context);
  // Opens the Flow comments sheet of the post's video.
  kit::Task<void> openComments(FeedPost post, QWidget *context);

 signals:
  // The row of `postId` looks different.
  void changed(const QString &postId);

 private:
  struct Row {
    bool asked = false;
    bool liked = false;
    bool busy = false;
    std::optional<ExploreVideoRecord> record;  // kept once found; a missing one is asked again
  };
  kit::Task<void> askReaction(QString postId, QString videoId);
  kit::Task<std::optional<ExploreVideoRecord>> loadVideo(QString postId, QString videoId);

  ExploreService service;
  QHash<QString, Row> rows;  // by post id
};
