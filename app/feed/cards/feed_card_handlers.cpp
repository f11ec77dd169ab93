/*
 * Carries out card actions as detached tasks: the caller does not wait, and the outcome appears as
 * a snack bar, an error message or a pushed page. The coroutine lambdas take their values as
 * parameters, because those live in the coroutine frame, while the captures of a temporary lambda
 * would be gone after the first suspension. The host travels as a QPointer and is tested after a
 * wait, since the widget can be destroyed meanwhile. Some entry points only choose or prepare:
 * openAuthor picks a profile or the caller's business callback, and quote fills a request for
 * compose.
 */
#include "app/feed/cards/feed_card_handlers.h"

#include <QPointer>
#include <QWidget>

#include "app/business/business_directory_service.h"
#include "app/shell/navigation/destinations.h"
#include "app/common/errors/error_handler.h"
#include "app/feed/feed_service.h"
#include "app/shell/navigation/route_actions.h"
#include "app/feed/cards/feed_card_hooks.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bars.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace feedcard {

namespace {

// Does nothing without a host or without snack bars around it, so callers need not check for
// either.
void snack(QWidget *host, const QString &text) {
  if (!host) return;
  kit::SnackBars *bars = kit::SnackBars::of(host);
  if (!bars) return;
  kit::SnackBarData data;
  data.text = text;
  data.duration = 4s;
  bars->show(std::move(data));
}

}  // namespace

// Rethrowing is the way to look inside an exception_ptr; something that is not a std::exception
// leaves the text empty.
QString errorText(const std::exception_ptr &error) {
  QString text;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception &e) {
    text = QString::fromUtf8(e.what());
  } catch (...) {
  }
  // The marker is 11 characters long, so "Exception: offline" becomes "offline"; text without it
  // is returned unchanged.
  const qsizetype at = text.indexOf(u"Exception: "_s);
  if (at >= 0) text.remove(at, 11);
  return text;
}

void setLiked(QWidget *host, QString postId, bool liked) {
  kit::detach(
      [](QPointer<QWidget> alive, QString id, bool to) -> kit::Task<void> {
        try {
          const FeedService feed;
          // The service and the task are locals of the coroutine, so both outlive the wait.
          auto liking = feed.setLiked(id, to);
          co_await liking;
        } catch (...) {
          if (alive) ErrorHandler::show(alive, std::current_exception(), {.message = u"Could not update the like."_s});
        }
      }(host, std::move(postId), liked),
      u"FeedCard.like"_s);
}

void toggleSaved(QWidget *host, FeedPost post, bool savedNow, QString failure) {
  kit::detach(
      [](QPointer<QWidget> alive, FeedPost p, bool to, QString failed) -> kit::Task<void> {
        try {
          const FeedService feed;
          auto saving = feed.setBookmarked(p.engagementId(), to);
          co_await saving;
          // Say a repost r1 has the engagement id p1: an unsave clears p1 and then r1, while a
          // save writes p1 only. The second write waits for the first, so if clearing p1 fails, r1
          // is left as it was.
          if (!to && p.engagementId() != p.id) {
            auto own = feed.setBookmarked(p.id, false);
            co_await own;
          }
        } catch (...) {
          if (alive) ErrorHandler::show(alive, std::current_exception(), {.message = failed});
        }
      }(host, std::move(post), !savedNow, std::move(failure)),
      u"FeedCard.save"_s);
}

void repost(QWidget *host, FeedPost post, QString context) {
  kit::detach(
      [](QPointer<QWidget> alive, FeedPost p, QString where) -> kit::Task<void> {
        // Declared outside the try because its completion is awaited after the first catch is
        // passed.
        FeedWrite write;
        try {
          FeedService feed;
          auto reposting = feed.repost(p);
          write = co_await reposting;
        } catch (...) {
          if (alive) ErrorHandler::show(alive, std::current_exception(), {.message = u"Could not repost."_s});
          co_return;
        }
        if (!alive) co_return;
        snack(alive, u"Reposted to your followers."_s);
        // Fetched while the host is known to be alive and held by its own pointer, so a late
        // failure can still be shown after the card's widget is gone.
        QPointer<kit::SnackBars> bars = kit::SnackBars::of(alive);
        try {
          auto done = write.done();
          co_await done;
        } catch (...) {
          const std::exception_ptr e = std::current_exception();
          // Recorded before the bar is tested, so the failure is kept even when nothing is left to
          // show it on.
          ErrorHandler::recordError(e, {}, where);
          if (bars) {
            kit::SnackBarData data;
            data.text = u"Could not repost: "_s + errorText(e);
            data.duration = 4s;
            bars->show(std::move(data));
          }
        }
      }(host, std::move(post), std::move(context)),
      u"FeedCard.repost"_s);
}

// The ids and the name come from the repostOf fields, while the text, pictures and creation time
// are those the repost carries. Index 0 of a count of 1 makes it a single post, not part of a
// thread.
FeedPost originalOf(const FeedPost &repost) {
  FeedPost o;
  o.id = repost.repostOfPostId;
  o.authorId = repost.repostOfAuthorId;
  o.authorName = repost.repostOfAuthorName;
  o.text = repost.text;
  o.imageUrls = repost.imageUrls;
  o.imagePaths = repost.imagePaths;
  o.createdAt = repost.createdAt;
  o.threadIndex = 0;
  o.threadCount = 1;
  return o;
}

void openPost(QWidget *host, FeedPost post, std::optional<PayableBusiness> business) {
  kit::Navigator *nav = host ? kit::Navigator::of(host) : nullptr;
  if (!nav) return;
  auto page = Destinations::routeOrRecord(u"FeedCard.open"_s, destination::feedPost,
                                          destination::FeedPostPage{std::move(post), std::move(business)},
                                          u"FeedPostScreen"_s);
  // A null page means no route was made, and then nothing is pushed.
  if (page) kit::detach(nav->push(std::move(page)), u"FeedCard.open"_s);
}

void openBusiness(QWidget *host, QString businessId, std::optional<PayableBusiness> known, bool sayWhenGone) {
  kit::detach(
      [](QPointer<QWidget> alive, QString id, std::optional<PayableBusiness> given, bool say) -> kit::Task<void> {
        // A business handed in skips the directory read, and with it the wait and the load error.
        std::optional<PayableBusiness> business = std::move(given);
        if (!business) {
          try {
            const BusinessDirectoryService directory;
            auto loading = directory.load(id);
            business = co_await loading;
          } catch (...) {
            if (alive && say) ErrorHandler::show(alive, std::current_exception(), {.message = u"Could not open this business."_s});
            co_return;
          }
        }
        if (!alive) co_return;
        // The directory answered but had no such business; a read that failed has already ended in
        // the catch above.
        if (!business) {
          if (say) snack(alive, u"This business is no longer available on Talvik."_s);
          co_return;
        }
        kit::Navigator *nav = kit::Navigator::of(alive);
        // Asking has() first lets a missing destination end quietly, before routeOrRecord is
        // called.
        if (!nav || !Destinations::has(destination::businessPage)) co_return;
        auto page = Destinations::routeOrRecord(u"FeedCard.business"_s, destination::businessPage, *business, u"BusinessPageScreen"_s);
        if (!page) co_return;
        auto shown = nav->push(std::move(page));
        co_await shown;
      }(host, std::move(businessId), std::move(known), sayWhenGone),
      u"FeedCard.business"_s);
}

void openProfile(QWidget *host, QString uid) { kit::detach(openUserProfile(host, std::move(uid)), u"FeedCard.profile"_s); }

// The order matters: a plain repost is tested first, so it leads to the original's author even if
// it also counts as a business post. A business post without a callback falls through to the
// author's profile.
void openAuthor(QWidget *host, const FeedPost &post, std::function<void()> openTheBusiness) {
  if (post.isPlainRepost()) return openProfile(host, post.repostOfAuthorId);
  if (post.isBusinessPost() && openTheBusiness) return openTheBusiness();
  openProfile(host, post.authorId);
}

void compose(QWidget *host, FeedComposeRequest request) {
  // Calling an empty std::function throws, so an unset hook ends here.
  if (!FeedCardHooks::compose() || !host) return;
  kit::detach(
      [](QPointer<QWidget> alive, FeedComposeRequest request) -> kit::Task<void> {
        if (!alive) co_return;
        auto composing = FeedCardHooks::compose()(alive, std::move(request));
        co_await composing;
      }(host, std::move(request)),
      u"FeedCard.compose"_s);
}

void quote(QWidget *host, FeedPost post, QString authorName, bool verified) {
  FeedComposeRequest request;
  request.quoting = std::move(post);
  request.quotingAuthorName = std::move(authorName);
  request.quotingVerified = verified;
  compose(host, std::move(request));
}

QString quotedBusinessId(const FeedPost &post) { return post.isPlainRepost() ? post.repostOfBusinessId : post.businessId; }

}  // namespace feedcard
