/*
 * Keeps one author's posts, the viewer's liked and saved ids and the verified businesses in
 * members, and draws cards from them. Four independent sources fill these members, in whatever
 * order they answer, and each ends in render(). That method shows one notice or the cards, and
 * updates existing cards in place when the posts are the same ones in the same order. Card actions
 * go out through feedcard helpers, sheets or services; of those wired here, just the replies
 * toggle changes the list's own state directly.
 */
#include "app/feed/profile_posts_list.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "app/common/app_cloud.h"
#include "app/business/business_directory_service.h"
#include "app/common/errors/error_handler.h"
#include "app/feed/feed_service.h"
#include "app/common/app_loading_states.h"
#include "app/feed/cards/feed_card_handlers.h"
#include "app/feed/feed_layout.h"
#include "app/feed/cards/feed_post_card.h"
#include "app/feed/cards/feed_report_sheet.h"
#include "app/feed/cards/feed_share_sheet.h"
#include "kit/ui/theme.h"
#include "kit/ui/theme_color.h"

using namespace Qt::StringLiterals;

ProfilePostsList::ProfilePostsList(QString authorId, QWidget *parent) : QWidget(parent), author(std::move(authorId)) {
  setObjectName(u"ProfilePostsList"_s);
  box = new QVBoxLayout(this);
  const QMargins pad = FeedLayout::listPadding(false);
  box->setContentsMargins(0, pad.top(), 0, pad.bottom());
  box->setSpacing(8);

  // The guarded pointer is passed as a parameter, not captured: a coroutine keeps its parameters
  // in its own frame, while captures would go with the temporary lambda. The widget may be
  // destroyed during the wait, hence the test before it is touched.
  kit::detach(
      [](QPointer<ProfilePostsList> self) -> kit::Task<void> {
        try {
          const BusinessDirectoryService directory;
          auto loading = directory.loadVerifiedBusinesses();
          const QList<PayableBusiness> all = co_await loading;
          if (!self) co_return;
          for (const PayableBusiness &b : all) self->businesses.insert(b.id, b);
          self->render();
        } catch (...) {
          // Without the list the cards show no business details and no buy action.
        }
      }(this),
      u"ProfilePostsList.loadVerified"_s);

  const FeedService feed;
  postsSub = feed.watchPostsByAuthor(author).listen(
      this,
      [this](const QList<FeedPost> &list) {
        posts = list;
        failure = nullptr;
        render();
      },
      [this](std::exception_ptr e) {
        failure = e;
        render();
      });
  // Likes and saves are extras to the cards, so an error here is dropped and the last known ids
  // stay in use.
  likedSub = feed.watchMyLikedPostIds().listen(
      this,
      [this](const QSet<QString> &ids) {
        likedIds = ids;
        render();
      },
      [](std::exception_ptr) {});
  savedSub = feed.watchMyBookmarkedPostIds().listen(
      this,
      [this](const QSet<QString> &ids) {
        savedIds = ids;
        render();
      },
      [](std::exception_ptr) {});
  // Puts the loading notice up if no posts have come yet.
  render();
}

// Clears both the cards and the old notice before placing the new view, so the two are not kept
// side by side. A null view with an empty text just clears, which render() uses before it adds
// cards. The view passes to this widget through the layout.
void ProfilePostsList::showNotice(QWidget *view, const QString &text) {
  for (FeedPostCard *card : postCards) card->deleteLater();
  postCards.clear();
  if (noticeWidget) noticeWidget->deleteLater();
  noticeWidget = view;
  noticeText = text;
  if (view) box->addWidget(view);
}

// The order of the checks decides what wins: an error hides posts already received, then comes
// loading, then the empty text, then the cards.
void ProfilePostsList::render() {
  if (failure) {
    // The text doubles as the mark of which notice is up. Without the comparison each change of
    // likes, saves or businesses would build the same notice anew.
    if (noticeText != u"Could not load posts"_s) {
      QWidget *error = AppErrorState::fromError(failure, {.title = u"Could not load posts"_s});
      error->setContentsMargins(24, 24, 24, 24);
      showNotice(error, u"Could not load posts"_s);
    }
    return;
  }
  if (!posts) {
    if (noticeText != u"Loading posts..."_s) {
      auto *loading = new AppLoadingState(u"Loading posts..."_s);
      loading->setContentsMargins(24, 24, 24, 24);
      showNotice(loading, u"Loading posts..."_s);
    }
    return;
  }
  if (posts->isEmpty()) {
    // A signed-out viewer has an empty id and gets the neutral text, even if author were empty
    // too.
    const QString me = AppCloud::currentUid();
    const QString text = !me.isEmpty() && me == author ? u"Nothing posted yet. Your posts on the feed will appear here."_s
                                                       : u"No posts yet."_s;
    if (noticeText != text) {
      auto *label = new QLabel(text);
      label->setWordWrap(true);
      label->setAlignment(Qt::AlignCenter);
      label->setContentsMargins(24, 32, 24, 32);
      kit::setThemedPalette(label, QPalette::WindowText, FeedTones::tone(&FeedTones::muted));
      showNotice(label, text);
    }
    return;
  }
  // Cards can be reused when no notice is up and the ids match one by one. A list of A, B against
  // cards A, B updates inputs only; B, A or A, B, C rebuilds them all.
  bool same = !noticeWidget && posts->size() == postCards.size();
  for (int i = 0; same && i < posts->size(); ++i) same = postCards[i]->inputs().post.id == (*posts)[i].id;
  if (same) {
    // Updating in place keeps the card widgets, and whatever state they hold, through a like or a
    // changed post.
    for (int i = 0; i < posts->size(); ++i) postCards[i]->setInputs(inputsFor((*posts)[i]));
    return;
  }
  showNotice(nullptr, {});
  for (const FeedPost &p : *posts) {
    auto *card = new FeedPostCard(inputsFor(p));
    connectCard(card);
    postCards << card;
    box->addWidget(card);
  }
}

// Gives nothing both for a post without a business and for a business not in the loaded list,
// which includes the time before that list arrives.
std::optional<PayableBusiness> ProfilePostsList::businessOf(const FeedPost &p) const {
  if (p.businessId.isEmpty() || !businesses.contains(p.businessId)) return std::nullopt;
  return businesses.value(p.businessId);
}

QString ProfilePostsList::nameFor(const FeedPost &p) const {
  // A plain repost is tested first, so its original author is named even if the post also counts
  // as a business post. For a business post the loaded name wins over the one stored in the post.
  if (p.isPlainRepost()) return p.repostOfAuthorName;
  if (p.isBusinessPost()) {
    const auto b = businessOf(p);
    return b && !b->businessName.isEmpty() ? b->businessName : p.businessName;
  }
  return p.authorName;
}

FeedPostCardInputs ProfilePostsList::inputsFor(const FeedPost &p) const {
  const QString me = AppCloud::currentUid();
  const auto business = businessOf(p);
  FeedPostCardInputs in;
  in.post = p;
  in.liked = likedIds.contains(p.engagementId());
  // A saved post may be listed under either id, so both are tested; the toggleSave handler in
  // connectCard() uses the same test and must stay in step with it.
  in.saved = savedIds.contains(p.engagementId()) || savedIds.contains(p.id);
  in.isMine = !me.isEmpty() && p.authorId == me;
  in.businessVerified = business.has_value();
  in.businessName = business ? business->businessName : QString();
  for (auto it = businesses.cbegin(); it != businesses.cend(); ++it) in.verifiedBusinessIds.insert(it.key());
  in.detail = false;
  in.repliesOpen = openReplies.contains(p.id);
  in.canViewBusiness = p.isBusinessPost();
  in.canBuy = business.has_value();
  in.wide = FeedLayout::isWide(this);
  return in;
}

void ProfilePostsList::openTheBusiness(const QString &businessId) {
  const auto known = businesses.contains(businessId) ? std::optional<PayableBusiness>(businesses.value(businessId))
                                                     : std::nullopt;
  feedcard::openBusiness(this, businessId, known, false);
}

// The handlers read likedIds, savedIds and businesses when they fire, not when they are connected,
// so a card reused by render() acts on current data.
void ProfilePostsList::connectCard(FeedPostCard *card) {
  FeedCardActions *hooks = card->actions();
  connect(hooks, &FeedCardActions::like, this, [this](const FeedPost &p) {
    feedcard::setLiked(this, p.engagementId(), !likedIds.contains(p.engagementId()));
  });
  connect(hooks, &FeedCardActions::toggleSave, this, [this](const FeedPost &p) {
    feedcard::toggleSaved(this, p, savedIds.contains(p.engagementId()) || savedIds.contains(p.id), u"Could not save it."_s);
  });
  connect(hooks, &FeedCardActions::repost, this, [this](const FeedPost &p) { feedcard::repost(this, p, u"Profile repost"_s); });
  connect(hooks, &FeedCardActions::quote, this, [this](const FeedPost &p) {
    const QString businessId = feedcard::quotedBusinessId(p);
    feedcard::quote(this, p, nameFor(p), !businessId.isEmpty() && businesses.contains(businessId));
  });
  connect(hooks, &FeedCardActions::share, this, [this](const FeedPost &p) {
    kit::detach(showFeedShareSheet(this, nameFor(p), p), u"ProfilePostsList.share"_s);
  });
  connect(hooks, &FeedCardActions::report, this,
          [this](const FeedPost &p) { kit::detach(showFeedReportSheet(this, p), u"ProfilePostsList.report"_s); });
  connect(hooks, &FeedCardActions::remove, this, [this](const FeedPost &p) {
    // The id is copied into the coroutine because the post reference ends with the handler.
    // Success changes nothing here; the card goes when the posts stream delivers a list without
    // it.
    kit::detach(
        [](QPointer<ProfilePostsList> self, QString id) -> kit::Task<void> {
          try {
            FeedService service;
            auto deleting = service.deletePost(id);
            co_await deleting;
          } catch (...) {
            if (self) ErrorHandler::show(self, std::current_exception(), {.message = u"Could not delete the post."_s});
          }
        }(this, p.id),
        u"ProfilePostsList.delete"_s);
  });
  connect(hooks, &FeedCardActions::open, this, [this](const FeedPost &p) { feedcard::openPost(this, p, businessOf(p)); });
  connect(hooks, &FeedCardActions::viewBusiness, this, [this](const FeedPost &p) { openTheBusiness(p.businessId); });
  connect(hooks, &FeedCardActions::authorTap, this,
          [this](const FeedPost &p) { feedcard::openAuthor(this, p, [this, p] { openTheBusiness(p.businessId); }); });
  connect(hooks, &FeedCardActions::reposterTap, this, [this](const FeedPost &p) { feedcard::openProfile(this, p.authorId); });
  connect(hooks, &FeedCardActions::openOriginal, this,
          [this](const FeedPost &p) { feedcard::openPost(this, feedcard::originalOf(p)); });
  connect(hooks, &FeedCardActions::buy, this, [this](const FeedPost &p) {
    if (const auto b = businessOf(p)) kit::detach(buyFromFeedPost(this, b->businessName, p), u"ProfilePostsList.buy"_s);
  });
  connect(hooks, &FeedCardActions::toggleReplies, this, [this](const FeedPost &p) {
    // remove() reports whether the id was there: if so the replies close, otherwise the id is
    // added and they open. The following render() passes this on through repliesOpen.
    if (!openReplies.remove(p.id)) openReplies.insert(p.id);
    render();
  });
}
