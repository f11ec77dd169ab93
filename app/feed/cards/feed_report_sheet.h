#pragma once
// The three entry points of a post's menu and action row that every place showing posts calls the same
// way: report it with a reason, open its share sheet (feed_share_sheet.h), and buy its item.

#include <QWidget>

#include <optional>

#include "app/feed/feed_post.h"
#include "app/feed/feed_service.h"
#include "kit/task.h"

// The sheet's body: a title, a note and one row per reason; a row closes the sheet with its index.
class FeedReportSheet : public QWidget {
  Q_OBJECT
 public:
  explicit FeedReportSheet(QWidget *parent = nullptr);
};

// Asks for a reason and sends the report; completes when done or dismissed.
kit::Task<void> showFeedReportSheet(QWidget *context, FeedPost post);

// What a for-sale post sells: its first line (markers and all), trimmed, or "this"; its product, or
// "post:" and the post's id.
QString feedItemNameOf(const FeedPost &post);
QString feedItemIdOf(const FeedPost &post);

// Buys the item of a for-sale post; nothing for any other post. Completes when the purchase flow ends.
kit::Task<void> buyFromFeedPost(QWidget *context, QString businessName, FeedPost post);
