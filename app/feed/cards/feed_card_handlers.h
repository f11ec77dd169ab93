#pragma once
// What the screens that list posts (the single post, saved posts, a profile's posts) do when a card's
// action fires: the writes through the feed service with their messages, and the pages they open.

#include <QString>

#include <functional>
#include <optional>

#include "app/business/payable_business.h"
#include "app/feed/feed_post.h"
#include "app/feed/cards/feed_card_hooks.h"
#include "kit/task.h"

class QWidget;

namespace feedcard {

// Likes or unlikes `postId`; "Could not update the like." on failure.
void setLiked(QWidget *host, QString postId, bool liked);
// Flips the save the card shows (`savedNow`) on the post's engagement id; an unsave of a plain repost
// also drops a save made on the repost itself. `failure` is the screen's sentence.
void toggleSaved(QWidget *host, FeedPost post, bool savedNow, QString failure);
// Reposts with "Reposted to your followers." once queued; a later failure is recorded under `context`
// and reported; an earlier one shows "Could not repost.".
void repost(QWidget *host, FeedPost post, QString context);
// The minimal post that stands for a repost's original until its live document arrives.
FeedPost originalOf(const FeedPost &repost);
// Pushes the single-post screen.
void openPost(QWidget *host, FeedPost post, std::optional<PayableBusiness> business = std::nullopt);
// The known business, else the directory's; nothing happens without one (or, with `sayWhenGone`, the
// snack bar "This business is no longer available on Talvik.").
void openBusiness(QWidget *host, QString businessId, std::optional<PayableBusiness> known, bool sayWhenGone);
// A plain repost opens its original's author; a business post the business; others the author.
void openAuthor(QWidget *host, const FeedPost &post, std::function<void()> openTheBusiness);
void openProfile(QWidget *host, QString uid);
// Opens the composer through its hook, without waiting for it.
void compose(QWidget *host, FeedComposeRequest request);
// Opens the composer's quote sheet (through the composer's hook).
void quote(QWidget *host, FeedPost post, QString authorName, bool verified);
// The business a quote of `post` names: a quoted business counts as verified by its id, never by its name.
QString quotedBusinessId(const FeedPost &post);
// The text of an error for "Could not repost: ", without its first "Exception: ".
QString errorText(const std::exception_ptr &error);

}  // namespace feedcard
