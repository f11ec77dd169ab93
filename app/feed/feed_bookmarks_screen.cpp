/*
 * Shows the saved posts as cards, or a single notice in their place. Two live subscriptions keep
 * the saved and the liked ids, and render() picks the view from the current state: failed, nothing
 * saved, loading, all gone, or cards. When the saved ids differ from loadedIds, render() queues
 * load(), whose answer sets savedPosts or loadError and renders again. Most card actions go to the
 * feedcard helpers, while deleting a post and opening replies change this screen's own state.
 */
#include "app/feed/feed_bookmarks_screen.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/common/app_loading_states.h"
#include "app/feed/cards/feed_card_handlers.h"
#include "app/feed/feed_layout.h"
#include "app/feed/cards/feed_post_card.h"
#include "app/feed/cards/feed_report_sheet.h"
#include "app/feed/cards/feed_share_sheet.h"
#include "app/common/page_header.h"
#include "kit/ui/icons.h"

using namespace Qt::StringLiterals;

FeedBookmarksScreen::FeedBookmarksScreen(QHash<QString, PayableBusiness> verified, QWidget *parent)
    : QWidget(parent), businesses(std::move(verified)) {
  setObjectName(u"FeedBookmarksScreen"_s);
  header = new PageHeader(u"Saved posts"_s, this);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(header);
  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *inner = new QWidget(scroll);
  content = new QVBoxLayout(inner);
  const QMargins pad = FeedLayout::listPadding(false);
  content->setContentsMargins(8, pad.top(), 8, pad.bottom());
  content->setSpacing(8);
  // The stretch stays last, because notices and cards are inserted at indexes before it. It takes
  // the spare height and keeps them at the top.
  content->addStretch(1);
  scroll->setWidget(inner);
  layout->addWidget(scroll, 1);

  idsSub = feed.watchMyBookmarkedPostIds().listen(
      this,
      [this](const QSet<QString> &now) {
        ids = now;
        render();
      },
      [this](std::exception_ptr) {
        // A failed id stream ends in the empty view. The error view depends on loadError, which
        // only load() fills.
        ids.clear();
        render();
      });
  likedSub = feed.watchMyLikedPostIds().listen(
      this,
      [this](const QSet<QString> &now) {
        likedIds = now;
        render();
      },
      [](std::exception_ptr) {});
  // Gives the screen a view before the streams have answered. With ids and loadedIds both empty no
  // load is queued, and the "Nothing saved yet" notice shows.
  render();
}

QString FeedBookmarksScreen::title() const { return header->title(); }

void FeedBookmarksScreen::load(QSet<QString> wanted) {
  // Numbers this load so that a late answer can be told apart. If load 1 is still waiting when
  // load 2 starts, loads is 2, and answer 1 finds 1 != 2 and returns without touching the state.
  const int mine = ++loads;
  kit::detach(
      [](QPointer<FeedBookmarksScreen> self, QSet<QString> wanted, int mine) -> kit::Task<void> {
        try {
          const FeedService service;
          auto loading = service.loadBookmarkedPosts(QList<QString>(wanted.begin(), wanted.end()));
          QList<FeedPost> posts = co_await loading;
          if (!self || mine != self->loads) co_return;
          self->savedPosts = posts;
        } catch (...) {
          if (!self || mine != self->loads) co_return;
          self->loadError = std::current_exception();
        }
        self->render();
      }(this, std::move(wanted), mine),
      u"FeedBookmarksScreen.load"_s);
}

// Clears the cards and the old notice, then puts the new view on top. A null view with an empty
// title just clears, which render() uses before it builds cards. Removal goes through deleteLater
// because the call can come from inside a widget being removed, such as the retry button of the
// error view.
void FeedBookmarksScreen::showNotice(QWidget *view, const QString &title) {
  for (FeedPostCard *card : postCards) card->deleteLater();
  postCards.clear();
  if (noticeWidget) noticeWidget->deleteLater();
  noticeWidget = view;
  notice = title;
  if (view) content->insertWidget(0, view);
}

void FeedBookmarksScreen::render() {
  if (ids != loadedIds) {
    // Recorded before the load is queued, so further renders with the same ids do not queue
    // another. The queued call reads loadedIds when it runs: after two quick changes both calls
    // load the newest set, and the counter drops the first answer.
    loadedIds = ids;
    if (!ids.isEmpty()) {
      // After this frame, so the list answered now is drawn first; the old list stays meanwhile.
      QMetaObject::invokeMethod(this, [this] { load(loadedIds); }, Qt::QueuedConnection);
    }
  }
  if (loadError) {
    // The notice's title doubles as the key of the view on screen. When it already matches, the
    // view is kept and not rebuilt.
    if (notice == u"Could not load your saved posts"_s) return;
    showNotice(AppErrorState::fromError(loadError, {.title = u"Could not load your saved posts"_s,
                                                    .onRetry = [this] {
                                                      // Both are cleared first so that render() gets past
                                                      // the error branch and shows the loading view. The
                                                      // load is started by hand because ids still equals
                                                      // loadedIds, and render() would queue none.
                                                      loadError = nullptr;
                                                      savedPosts.reset();
                                                      render();
                                                      load(loadedIds);
                                                    }}),
               u"Could not load your saved posts"_s);
    return;
  }
  auto empty = [this](const QString &title, const QString &message) {
    if (notice == title) return;
    AppEmptyStateOptions o;
    o.icon = kit::Icons::icon(u"bookmark_border"_s, FeedTones::current().muted, 40);
    o.title = title;
    o.message = message;
    showNotice(new AppEmptyState(std::move(o)), title);
  };
  if (ids.isEmpty()) {
    empty(u"Nothing saved yet"_s, u"Tap the bookmark on any post to keep it. Only you can see what you save."_s);
    return;
  }
  // No value means that no answer has come yet; an empty list is an answer with no posts left in
  // it.
  if (!savedPosts) {
    if (notice != u"Loading saved posts..."_s) showNotice(new AppLoadingState(u"Loading saved posts..."_s), u"Loading saved posts..."_s);
    return;
  }
  if (savedPosts->isEmpty()) {
    empty(u"Nothing left here"_s, u"The posts you saved have been taken down by the people who wrote them."_s);
    return;
  }
  // The same ids in the same order let the cards be updated in place, as after a like. Cards [a,
  // b] with posts [b] differ in size and are rebuilt. While a notice shows there are no cards, so
  // a filled list always replaces it.
  bool same = savedPosts->size() == postCards.size();
  for (int i = 0; same && i < savedPosts->size(); ++i) same = postCards[i]->inputs().post.id == (*savedPosts)[i].id;
  if (same) {
    for (int i = 0; i < savedPosts->size(); ++i) postCards[i]->setInputs(inputsFor((*savedPosts)[i]));
    return;
  }
  showNotice(nullptr, {});
  for (int i = 0; i < savedPosts->size(); ++i) {
    auto *card = new FeedPostCard(inputsFor((*savedPosts)[i]));
    connectCard(card);
    postCards << card;
    content->insertWidget(i, card);
  }
}

std::optional<PayableBusiness> FeedBookmarksScreen::businessOf(const FeedPost &p) const {
  if (p.businessId.isEmpty() || !businesses.contains(p.businessId)) return std::nullopt;
  return businesses.value(p.businessId);
}

QString FeedBookmarksScreen::nameFor(const FeedPost &p) const {
  // A plain repost goes by the name of the original's author, not of the person who reposted it.
  if (p.isPlainRepost()) return p.repostOfAuthorName;
  if (p.isBusinessPost()) {
    const auto b = businessOf(p);
    // The name from the verified table wins; the one stored in the post fills in when the business
    // is not in the table or has no name there.
    return b && !b->businessName.isEmpty() ? b->businessName : p.businessName;
  }
  return p.authorName;
}

FeedPostCardInputs FeedBookmarksScreen::inputsFor(const FeedPost &p) const {
  const QString me = AppCloud::currentUid();
  const auto business = businessOf(p);
  FeedPostCardInputs in;
  in.post = p;
  // Likes are looked up by engagementId(), not by the post's id. The like action below uses the
  // same key, so the two must change together.
  in.liked = likedIds.contains(p.engagementId());
  in.saved = true;
  in.isMine = !me.isEmpty() && p.authorId == me;
  in.businessVerified = business.has_value();
  in.businessName = business ? business->businessName : QString();
  for (auto it = businesses.cbegin(); it != businesses.cend(); ++it) in.verifiedBusinessIds.insert(it.key());
  in.repliesOpen = openReplies.contains(p.id);
  in.detail = false;
  in.canViewBusiness = p.isBusinessPost();
  in.canBuy = business.has_value();
  in.wide = FeedLayout::isWide(this);
  return in;
}

void FeedBookmarksScreen::connectCard(FeedPostCard *card) {
  FeedCardActions *hooks = card->actions();
  connect(hooks, &FeedCardActions::open, this, [this](const FeedPost &p) { feedcard::openPost(this, p, businessOf(p)); });
  connect(hooks, &FeedCardActions::authorTap, this, [this](const FeedPost &p) {
    feedcard::openAuthor(this, p, [this, p] { feedcard::openBusiness(this, p.businessId, businessOf(p), false); });
  });
  connect(hooks, &FeedCardActions::reposterTap, this, [this](const FeedPost &p) { feedcard::openProfile(this, p.authorId); });
  connect(hooks, &FeedCardActions::openOriginal, this,
          [this](const FeedPost &p) { feedcard::openPost(this, feedcard::originalOf(p)); });
  connect(hooks, &FeedCardActions::viewBusiness, this,
          [this](const FeedPost &p) { feedcard::openBusiness(this, p.businessId, businessOf(p), false); });
  connect(hooks, &FeedCardActions::like, this, [this](const FeedPost &p) {
    // Asks for the opposite of what likedIds holds now. That set changes only when the like stream
    // answers.
    feedcard::setLiked(this, p.engagementId(), !likedIds.contains(p.engagementId()));
  });
  connect(hooks, &FeedCardActions::toggleSave, this,
          [this](const FeedPost &p) { feedcard::toggleSaved(this, p, true, u"Could not remove it."_s); });
  connect(hooks, &FeedCardActions::repost, this, [this](const FeedPost &p) { feedcard::repost(this, p, u"Feed repost"_s); });
  connect(hooks, &FeedCardActions::quote, this, [this](const FeedPost &p) {
    const QString businessId = feedcard::quotedBusinessId(p);
    feedcard::quote(this, p, nameFor(p), !businessId.isEmpty() && businesses.contains(businessId));
  });
  connect(hooks, &FeedCardActions::share, this, [this](const FeedPost &p) {
    kit::detach(showFeedShareSheet(this, nameFor(p), p), u"FeedBookmarksScreen.share"_s);
  });
  connect(hooks, &FeedCardActions::report, this,
          [this](const FeedPost &p) { kit::detach(showFeedReportSheet(this, p), u"FeedBookmarksScreen.report"_s); });
  connect(hooks, &FeedCardActions::remove, this, [this](const FeedPost &p) {
    kit::detach(
        [](QPointer<FeedBookmarksScreen> self, QString id) -> kit::Task<void> {
          try {
            FeedService service;
            auto deleting = service.deletePost(id);
            co_await deleting;
          } catch (...) {
            if (self) ErrorHandler::show(self, std::current_exception(), {.message = u"Could not delete the post."_s});
            co_return;
          }
          if (!self) co_return;
          // Back to the loading view, then a direct load: the deletion need not have changed the
          // saved ids yet, and render() alone would then start nothing.
          self->savedPosts.reset();
          self->render();
          self->load(self->loadedIds);
        }(this, p.id),
        u"FeedBookmarksScreen.delete"_s);
  });
  connect(hooks, &FeedCardActions::buy, this, [this](const FeedPost &p) {
    // Does nothing for a business outside the verified table, the same condition that sets canBuy.
    if (const auto b = businessOf(p)) kit::detach(buyFromFeedPost(this, b->businessName, p), u"FeedBookmarksScreen.buy"_s);
  });
  connect(hooks, &FeedCardActions::toggleReplies, this, [this](const FeedPost &p) {
    // remove() returns false when the id was not there, and only then is it inserted. The first
    // tap opens the replies, the second closes them.
    if (!openReplies.remove(p.id)) openReplies.insert(p.id);
    render();
  });
}
