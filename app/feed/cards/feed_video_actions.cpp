/*
 * The like and comment actions share one row of state per post id: whether the viewer's reaction
 * was asked, what the like shows, whether a write is running, and the video record once found.
 * Both actions load that record first. The coroutines can outlast this object or the widget they
 * were given, so after a wait they check a QPointer before using either.
 */
#include "app/feed/cards/feed_video_actions.h"

#include <QPointer>
#include <QWidget>

#include "app/common/errors/error_handler.h"
#include "app/feed/cards/feed_card_hooks.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace {
const QString videoGone = u"This video is no longer on Flow."_s;
}  // namespace

FeedVideoActions::FeedVideoActions(QObject *parent) : QObject(parent) {}

bool FeedVideoActions::liked(const FeedPost &post) {
  Row &row = rows[post.id];
  if (!row.asked && post.hasVideo()) {
    // Set before the question goes out, so repeated calls ask once. A failed question is not
    // repeated either, as the flag stays set.
    row.asked = true;
    kit::detach(askReaction(post.id, post.videoId), u"FeedVideoActions.myReaction"_s);
  }
  return row.liked;
}

bool FeedVideoActions::isBusy(const QString &postId) const {
  const auto it = rows.constFind(postId);
  return it != rows.cend() && it->busy;
}

kit::Task<void> FeedVideoActions::askReaction(QString postId, QString videoId) {
  QPointer<FeedVideoActions> alive(this);
  std::optional<QString> mine;
  try {
    auto asking = service.myReactionType(videoId);
    mine = co_await asking;
  } catch (...) {
    co_return;  // the row stays as not liked
  }
  if (!alive) co_return;
  Row &row = rows[postId];
  // A tap made meanwhile is what the row shows.
  if (row.busy) co_return;
  // Any reaction type counts as liked, not only loveReaction.
  const bool now = mine.has_value();
  if (row.liked == now) co_return;
  row.liked = now;
  emit changed(postId);
}

kit::Task<std::optional<ExploreVideoRecord>> FeedVideoActions::loadVideo(QString postId, QString videoId) {
  if (const auto it = rows.constFind(postId); it != rows.cend() && it->record) co_return it->record;
  QPointer<FeedVideoActions> alive(this);
  auto reading = service.watchVideoDoc(videoId).first();
  std::optional<ExploreVideoRecord> record = co_await reading;
  // The record is stored only if this object still exists; the caller gets it either way.
  if (alive && record) rows[postId].record = record;
  co_return record;
}

kit::Task<void> FeedVideoActions::toggleLike(FeedPost post, QWidget *context) {
  if (!post.hasVideo()) co_return;
  Row &row = rows[post.id];
  if (row.busy) co_return;
  // `wanted` also serves to undo the flip: from not liked it is true, the row shows liked at once,
  // and a failure sets it back to !wanted, which is false.
  const bool wanted = !row.liked;
  row.liked = wanted;
  row.busy = true;
  emit changed(post.id);
  QPointer<FeedVideoActions> alive(this);
  QPointer<QWidget> shown(context);
  std::exception_ptr failure;
  try {
    auto loading = loadVideo(post.id, post.videoId);
    const std::optional<ExploreVideoRecord> record = co_await loading;
    if (!record) throw kit::UserError(videoGone);
    const std::optional<QString> type = wanted ? std::optional<QString>(loveReaction) : std::nullopt;
    auto setting = service.setReaction(*record, type);
    co_await setting;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  // Looked up anew because other posts may have been added during the wait, and a QHash insert can
  // move its entries and leave `row` dangling.
  Row &after = rows[post.id];
  if (failure) {
    after.liked = !wanted;
    if (shown) ErrorHandler::show(shown, failure, {.message = u"Could not save your reaction."_s});
  }
  after.busy = false;
  emit changed(post.id);
}

kit::Task<void> FeedVideoActions::openComments(FeedPost post, QWidget *context) {
  if (!post.hasVideo()) co_return;
  QPointer<QWidget> shown(context);
  std::optional<ExploreVideoRecord> record;
  try {
    auto loading = loadVideo(post.id, post.videoId);
    record = co_await loading;
  } catch (...) {
    // A failed load ends as an empty record and so gives the same message as a missing video.
    record.reset();
  }
  if (!shown) co_return;
  if (!record) {
    ErrorHandler::show(shown, std::make_exception_ptr(kit::UserError(videoGone)));
    co_return;
  }
  if (!FeedCardHooks::videoComments()) co_return;
  auto opening = FeedCardHooks::videoComments()(shown, *record);
  co_await opening;
}
