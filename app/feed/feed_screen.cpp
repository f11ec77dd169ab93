/*
 * Runs the feed screen: live queries for everyone's posts and for followed authors' posts fill two
 * stored lists, and rebuild() turns the one in view into a page of the stack. Both queries are
 * capped; paging raises the cap and asks again. Cards are painted by a delegate that gets its
 * state from inputsFor(), and what the user does on them comes back through connectActions().
 * Posts with open replies have a real widget in their row instead. Work that waits runs in
 * detached coroutines holding a guarded pointer to the screen, which can be destroyed meanwhile.
 */
#include "app/feed/feed_screen.h"
#include "app/feed/cards/feed_card_handlers.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "app/feed/feed_bookmarks_screen.h"
#include "app/common/app_cloud.h"
#include "app/chat/chat_service.h"
#include "app/business/business_directory_service.h"
#include "app/shell/navigation/destinations.h"
#include "app/shell/notifications/notifications_opener.h"
#include "app/common/errors/error_handler.h"
#include "app/shell/navigation/route_actions.h"
#include "app/accounts/verification/account_next_step_card.h"
#include "app/common/app_loading_states.h"
#include "app/common/brand_lockup.h"
#include "app/chat/inbox/home_actions.h"
#include "app/stories/status_tray.h"
#include "app/feed/cards/feed_card_hooks.h"
#include "app/feed/feed_column.h"
#include "app/feed/composer/feed_composer.h"
#include "app/feed/feed_layout.h"
#include "app/feed/feed_list.h"
#include "app/feed/cards/feed_video_overlays.h"
#include "app/feed/cards/feed_post_card.h"
#include "app/feed/feed_screen_views.h"
#include "app/assistant/kesu_avatar.h"
#include "app/common/page_header.h"
#include "kit/clock.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bars.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// A busy bar without a groove, its chunk in the feed's accent.
void setAccentChunk(QProgressBar *bar) {
  kit::setThemedStyleSheet(bar, [](const kit::ThemeData &t) {
    return u"QProgressBar { border: none; background: transparent; } QProgressBar::chunk { background: %1; }"_s.arg(
        FeedTones::of(t.isDark()).accent.name());
  });
}

// Does nothing when the context is null or has no snack bar host, so a coroutine can pass its
// guarded pointer directly.
void feedSnack(QWidget *context, const QString &text) {
  if (kit::SnackBars *bars = context ? kit::SnackBars::of(context) : nullptr)
    bars->show({.text = text, .duration = std::chrono::milliseconds(4000)});
}

QToolButton *feedBarButton(const QString &name, const QString &tooltip, QWidget *parent) {
  auto *button = new QToolButton(parent);
  button->setObjectName(name);
  button->setToolTip(tooltip);
  button->setAccessibleName(tooltip);
  button->setAutoRaise(true);
  return button;
}

// The push is detached, so the caller does not wait for the page to close. Without a navigator
// around the context nothing happens.
void feedPushPage(QWidget *context, kit::PageRoute::Builder build, const QString &name, const char *where) {
  if (auto *nav = kit::Navigator::of(context))
    kit::detach(nav->push(std::make_unique<kit::PageRoute>(std::move(build), name)), where);
}

QString feedWithoutException(QString text) {
  // Removes the first "Exception: " (11 characters) and keeps the text around it: "Exception: no
  // network" becomes "no network".
  const int at = text.indexOf(u"Exception: "_s);
  if (at >= 0) text.remove(at, 11);
  return text;
}

}  // namespace

// The order matters: the queries start only after the stack, list, model and leading row exist,
// because their handlers use them. setLeadingEntry() likewise needs the leading column and the
// list. The closing rebuild() shows the skeleton when no posts have arrived yet.
FeedScreen::FeedScreen(Form form, QWidget *parent) : QWidget(parent), shownAs(form) {
  setObjectName(u"FeedScreen"_s);
  FeedService::primeCurrentUser();
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  topBar = new QHBoxLayout;
  topBar->setContentsMargins(0, 0, 12, 0);
  buildTopBar();
  layout->addLayout(topBar);

  auto *centre = new QWidget;
  auto *column = new QVBoxLayout(centre);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  switcher = new FeedViewSwitch(false, [this](bool f) { showFollowing(f); }, centre);
  column->addWidget(switcher);
  auto *indicator = new QProgressBar(centre);
  indicator->setObjectName(u"feedRefreshIndicator"_s);
  // A range of 0 to 0 puts the bar in Qt's busy state, as a refresh has no measurable progress.
  indicator->setRange(0, 0);
  indicator->setTextVisible(false);
  indicator->setFixedHeight(3);
  setAccentChunk(indicator);
  indicator->hide();
  refreshIndicator = indicator;
  column->addWidget(indicator);
  stack = new QStackedWidget(centre);
  skeleton = new FeedSkeleton(stack);
  stack->addWidget(skeleton);
  listView = new FeedListView(stack);
  rows = new FeedListModel(listView);
  cards = new FeedCardDelegate([this](const FeedPost &p) { return inputsFor(p); }, listView);
  listView->setItemDelegate(cards);
  listView->setModel(rows);
  videos = new FeedVideoOverlays(listView, cards);
  stack->addWidget(listView);
  notFollowing = new FeedFollowingEmptyState(stack);
  stack->addWidget(notFollowing);
  column->addWidget(stack, 1);
  layout->addWidget(new FeedColumn(centre, new FeedLeftRail, new FeedRightRail, this), 1);

  // Made without a parent: rebuild() places it in the list, which then takes it over. Until that
  // happens the destructor has to delete it.
  leadingRow = new QWidget;
  leadingRow->setObjectName(u"feedLeading"_s);
  leadingColumn = new QVBoxLayout(leadingRow);
  leadingColumn->setContentsMargins(0, 0, 0, 0);
  leadingColumn->setSpacing(8);
  if (shownAs == Form::home) {
    setLeadingEntry(new AccountNextStepCard);
    auto *tray = new FeedCardFrame(new StatusTray, {}, {});
    tray->setObjectName(u"feedStatusTray"_s);
    leadingColumn->addWidget(tray);
  }
  composer = new FeedComposer(FeedComposerMode::inlined, {}, [this] { scrollToTop(); });
  composerFrame = new FeedCardFrame(composer, {}, QMargins(12, 12, 12, 12));
  composerFrame->setObjectName(u"feedInlineComposer"_s);
  leadingColumn->addWidget(composerFrame);
  // The list measures its rows itself: the leading row growing (the composer opening) asks again.
  leadingRow->installEventFilter(this);

  newPost = new QToolButton(this);
  newPost->setObjectName(u"newPostButton"_s);
  newPost->setToolTip(u"New post"_s);
  newPost->setAccessibleName(u"New post"_s);
  newPost->setFixedSize(56, 56);
  newPost->setIconSize(QSize(24, 24));
  newPost->setIcon(kit::Icons::icon(u"edit"_s, Qt::white, 24));
  newPost->setCursor(Qt::PointingHandCursor);
  kit::setThemedStyleSheet(newPost, [](const kit::ThemeData &t) {
    return u"QToolButton { border: none; border-radius: 28px; background: %1; }"_s.arg(
        FeedTones::of(t.isDark()).accent.name(QColor::HexArgb));
  });
  connect(newPost, &QToolButton::clicked, this, [this] { compose(); });

  connect(listView, &FeedListView::scrolled, this, [this] { maybeLoadMore(); });
  // A pull during a running refresh is ignored, so it does not start another round.
  connect(listView, &FeedListView::pulledPastTop, this, [this] {
    if (!refreshing()) refresh();
  });
  connect(cards->actions(), &FeedCardActions::cardChanged, this, [this](const QString &id) {
    // The post may have left the list by the time its card reports a change, hence the check for a
    // missing row. Otherwise just that row is told to redraw.
    const int row = rows->rowOfPost(id);
    if (row < 0) return;
    const QModelIndex i = rows->index(row);
    emit rows->dataChanged(i, i);
  });
  connectActions();
  loadVerified();
  watchEveryone();
  rebuild();
  placeComposeEntries();
}

FeedScreen::~FeedScreen() {
  // The list owns its row widgets; the leading entries are the screen's.
  if (leadingRow && !leadingRow->parent()) delete leadingRow;
}

// The page form gets a back button and the saved posts entry and returns early; the home form gets
// the brand, search, notifications, assistant, wallet and profile entries.
void FeedScreen::buildTopBar() {
  if (shownAs == Form::page) {
    auto *header = new PageHeader(u"Feed"_s, this);
    header->setBackVisible(true);
    topBar->addWidget(header, 1);
    auto *saved = feedBarButton(u"savedPostsButton"_s, u"Saved posts"_s, this);
    kit::Icons::showThemed(saved, {u"bookmark_border"_s, &kit::ColorScheme::onSurface});
    connect(saved, &QToolButton::clicked, this, [this] {
      // The map is copied at the click, so the new page's builder needs nothing from this screen
      // when it runs.
      const QHash<QString, PayableBusiness> known = verified;
      feedPushPage(this, [known] { return new FeedBookmarksScreen(known); }, u"FeedBookmarksScreen"_s,
                   "FeedScreen.openSaved");
    });
    topBar->addWidget(saved);
    return;
  }
  auto *header = new PageHeader(QString(), this);
  header->setBackVisible(false);
  topBar->addWidget(header, 0);
  topBar->addWidget(new BrandLockup(30, this), 1, Qt::AlignLeft | Qt::AlignVCenter);
  auto *search = feedBarButton(u"feedSearchButton"_s, u"Search people and businesses"_s, this);
  kit::Icons::showThemed(search, {u"search"_s, &kit::ColorScheme::onSurface});
  connect(search, &QToolButton::clicked, this, [this] {
    Destinations::open(this, u"FeedScreen.search"_s, destination::discoverPeople, {}, u"DiscoverPeopleScreen"_s);
  });
  topBar->addWidget(search);
  auto *bell = new HomeNotificationsAction(ChatService(), {}, this);
  // The click handler gets a guarded pointer, which turns null if the bell is destroyed before the
  // screen.
  QPointer<HomeNotificationsAction> bellGuard(bell);
  connect(bell->button(), &QToolButton::clicked, this,
          [this, bellGuard] { openNotificationsFromBell(this, bellGuard, u"FeedScreen.openNotifications"_s); });
  topBar->addWidget(bell);
  auto *kesu = feedBarButton(u"kesuButton"_s, u"Kesu"_s, this);
  auto *kesuBox = new QHBoxLayout(kesu);
  kesuBox->setContentsMargins(2, 2, 2, 2);
  auto *kesuFace = new KesuAvatar(26, true, kesu);
  // The face covers the button, so it must let mouse events through or clicks on it would not
  // reach the button.
  kesuFace->setAttribute(Qt::WA_TransparentForMouseEvents);
  kesuBox->addWidget(kesuFace);
  kesu->setMinimumSize(32, 32);
  connect(kesu, &QToolButton::clicked, this, [this] {
    Destinations::open(this, u"FeedScreen.kesu"_s, destination::kesu, destination::KesuPage{}, u"TalvikAiScreen"_s);
  });
  topBar->addWidget(kesu);
  auto *wallet = feedBarButton(u"walletButton"_s, u"Wallet"_s, this);
  wallet->setText(u"₦"_s);
  QFont walletFont = wallet->font();
  walletFont.setBold(true);
  wallet->setFont(walletFont);
  connect(wallet, &QToolButton::clicked, this, [this] {
    Destinations::open(this, u"FeedScreen.wallet"_s, destination::wallet, {}, u"WalletScreen"_s);
  });
  topBar->addWidget(wallet);
  topBar->addWidget(new HomeProfileAction(
      [this] {
        Destinations::open(this, u"FeedScreen.profile"_s, destination::profile, {}, u"ProfileScreen"_s);
      },
      this));
}

// Takes ownership of the widget and deletes the one before, so the current action must not be
// passed in again. Null just removes the action.
void FeedScreen::setTopBarAction(QWidget *widget) {
  delete action;
  action = widget;
  if (action) topBar->addWidget(action);
}

// The entry goes to the top of the leading row, above the tray and the composer, under the same
// ownership rule as the top bar action. The row's height changes with it, so the list is laid out
// again.
void FeedScreen::setLeadingEntry(QWidget *entry) {
  delete leading;
  leading = entry;
  if (leading) leadingColumn->insertWidget(0, leading);
  listView->relayout();
}

// ---- data ----

void FeedScreen::watchEveryone() {
  // Called again to retry or to apply a new cap: assigning the new subscription replaces the old
  // one. The posts already received stay until the new answer comes, so the list does not fall
  // back to the skeleton while loading more.
  everyoneError = nullptr;
  everyoneLive = feed.watchFeed(everyoneCap).listen(
      this,
      [this](const QList<FeedPost> &posts) {
        everyoneError = nullptr;
        everyonePosts = posts;
        // While the other view is showing, the answer is only stored; showFollowing() rebuilds
        // when the user switches.
        if (!following) rebuild();
        // A short list may not fill the view and so never scroll, which leaves this check as the
        // way to ask for more.
        scheduleCheck();
        // The callback is emptied before it is called, so a refresh counts one answer, although
        // this handler runs again on later updates.
        if (auto done = std::exchange(onEveryoneList, {})) done();
      },
      [this](std::exception_ptr e) {
        everyoneError = e;
        if (!following) rebuild();
        if (auto done = std::exchange(onEveryoneList, {})) done();
      });
  // Liked and saved ids do not depend on the cap, so while the liked subscription is active a new
  // feed query leaves both alone.
  if (likedLive.isActive()) return;
  likedLive = feed.watchMyLikedPostIds().listen(
      this,
      [this](const QSet<QString> &ids) {
        likedIds = ids;
        // A repaint is enough, since the painted cards ask inputsFor() for their liked and saved
        // state.
        listView->viewport()->update();
      },
      [this](std::exception_ptr) { likedIds.clear(); });
  savedLive = feed.watchMyBookmarkedPostIds().listen(
      this,
      [this](const QSet<QString> &ids) {
        savedIds = ids;
        listView->viewport()->update();
      },
      [this](std::exception_ptr) { savedIds.clear(); });
}

void FeedScreen::watchFollowingIds() {
  if (followedLive.isActive()) return;
  followedLive = FollowService().watchFollowingIds().listen(
      this,
      [this](const QSet<QString> &ids) {
        followedIds = ids;
        // Asked before the rebuild, so that an earlier error of the feed query is cleared when the
        // new set leads to a new query.
        watchFollowingFeed();
        if (following) rebuild();
      },
      [this](std::exception_ptr) {
        // After an error the set counts as known and empty, so rebuild() leaves the skeleton for
        // the page shown to someone who follows nobody.
        followedIds = QSet<QString>();
        if (following) rebuild();
      });
}

// Asks for the posts of the followed authors and of the user, who comes first in the list. Nothing
// is asked until the followed ids are known and there is at least one.
void FeedScreen::watchFollowingFeed() {
  if (!followedIds || followedIds->isEmpty()) return;
  QStringList authors;
  const QString me = AppCloud::currentUid();
  if (!me.isEmpty()) authors << me;
  QStringList others = followedIds->values();
  // A QSet has no fixed order, so the ids are sorted to give the same set the same author list.
  std::sort(others.begin(), others.end());
  for (const QString &id : others)
    if (!authors.contains(id)) authors << id;
  QStringList sorted = authors;
  std::sort(sorted.begin(), sorted.end());
  // The key stands for the whole query. For user "m" following "b" and "a" with a cap of 20, the
  // authors are m, a, b and the key is "a,b,m|20".
  const QString key = sorted.join(u',') + u'|' + QString::number(followingCap);
  // An active query for the same authors and cap is kept. To force a new one, the retry in
  // rebuild() clears the subscription first.
  if (followingLive.isActive() && key == followingQueryKey) return;
  followingQueryKey = key;
  followingError = nullptr;
  followingLive = feed.watchFeedFromAuthors(authors, followingCap)
                      .listen(
                          this,
                          [this](const QList<FeedPost> &posts) {
                            followingError = nullptr;
                            followingPosts = posts;
                            if (following) rebuild();
                            scheduleCheck();
                          },
                          [this](std::exception_ptr e) {
                            followingError = e;
                            if (following) rebuild();
                          });
}

// The callback runs after a failed load too, as long as the screen exists; refresh() counts on
// that to end its round.
void FeedScreen::loadVerified(std::function<void()> done) {
  // The guarded pointer and the callback are coroutine parameters, not lambda captures: parameters
  // are kept in the coroutine's frame, while captures would vanish with the temporary lambda at
  // the first suspension.
  kit::detach(
      [](QPointer<FeedScreen> self, std::function<void()> done) -> kit::Task<void> {
        try {
          auto loading = BusinessDirectoryService().loadVerifiedBusinesses();
          const QList<PayableBusiness> list = co_await loading;
          if (!self) co_return;
          QHash<QString, PayableBusiness> byId;
          for (const PayableBusiness &b : list) byId.insert(b.id, b);
          // The map is replaced as a whole, so a business no longer in the directory's answer
          // stops counting as verified.
          self->verified = std::move(byId);
          self->listView->relayout();
        } catch (...) {
          // The map keeps what it had.
        }
        if (self && done) done();
      }(this, std::move(done)),
      u"FeedScreen.loadVerified"_s);
}

void FeedScreen::showFollowing(bool on) {
  // Set before the early return, so the switch agrees with the screen even when the view does not
  // change.
  switcher->setFollowing(on);
  if (following == on) return;
  following = on;
  // The followed ids are first asked for when this view is opened, so a user who stays with
  // everyone's posts does not cause that query.
  if (following) watchFollowingIds();
  rebuild();
}

// Later parts of a thread are left out: index 0 is shown, 1 and up are not. A post without a
// thread id is shown whatever its index. The result can therefore be shorter than the stored list,
// or empty when that list has not arrived.
QList<FeedPost> FeedScreen::shownPosts() const {
  QList<FeedPost> shown;
  const auto &source = following ? followingPosts : everyonePosts;
  if (!source) return shown;
  for (const FeedPost &p : *source)
    if (p.threadId.isEmpty() || p.threadIndex < 1) shown << p;
  return shown;
}

// Picks the page of the stack in a fixed order: in the following view first unknown ids
// (skeleton), then no followed authors; in both views then an error, a list still awaited
// (skeleton), and last the posts. An error therefore hides posts received earlier.
void FeedScreen::rebuild() {
  const auto showError = [this](std::exception_ptr e, const QString &title) {
    if (errorPage) {
      stack->removeWidget(errorPage);
      // Deleted later rather than at once, because a rebuild can be started by this page's own
      // retry button, which is then still handling its click.
      errorPage->deleteLater();
    }
    QPointer<FeedScreen> self(this);
    errorPage = AppErrorState::fromError(e, {.title = title, .onRetry = [self] {
                                               if (!self) return;
                                               if (self->following) {
                                                 // Without this, watchFollowingFeed() could find an
                                                 // active subscription with an unchanged key and
                                                 // return without asking again.
                                                 self->followingLive = {};
                                                 self->watchFollowingFeed();
                                               } else {
                                                 self->watchEveryone();
                                               }
                                               self->rebuild();
                                             }},
                                         stack);
    errorPage->setObjectName(u"feedError"_s);
    stack->addWidget(errorPage);
    stack->setCurrentWidget(errorPage);
  };
  std::optional<QList<FeedPost>> source;
  int cap = everyoneCap;
  std::optional<QString> emptyMessage;
  if (following) {
    if (!followedIds) {
      stack->setCurrentWidget(skeleton);
      return;
    }
    if (followedIds->isEmpty()) {
      stack->setCurrentWidget(notFollowing);
      return;
    }
    if (followingError) return showError(followingError, u"Could not load these posts"_s);
    source = followingPosts;
    cap = followingCap;
    emptyMessage = u"Nobody you follow has posted yet."_s;
  } else {
    if (everyoneError) return showError(everyoneError, u"Could not load the feed"_s);
    source = everyonePosts;
  }
  if (!source) {
    stack->setCurrentWidget(skeleton);
    return;
  }
  const QList<FeedPost> shown = shownPosts();
  // Compares the unfiltered list with the cap. With a cap of 20, 20 posts received and 3 of them
  // later thread parts, 17 are shown and there may still be more; counting the shown ones would
  // wrongly end the feed.
  const bool more = source->size() >= cap;
  rows->setPosts(shown, true, more, true);
  // Row widgets: the list deletes them with their rows, so they are made again when missing.
  const auto place = [this](const QString &key, QWidget *widget) {
    const int row = rows->rowOf(key);
    if (row < 0) return;
    const QModelIndex i = rows->index(row);
    // Setting an index widget deletes the one the row had, so handing over the same widget again
    // would destroy it while in use.
    if (listView->indexWidget(i) == widget && widget) return;
    listView->setIndexWidget(i, widget);
  };
  // The leading row keeps its widget between rebuilds, and with it whatever is typed in the
  // composer; it is placed only when it is not in the list's viewport.
  if (leadingRow->parent() != listView->viewport()) place(FeedListModel::leadingKey, leadingRow);
  if (rows->rowOf(FeedListModel::emptyKey) >= 0) {
    // Made anew on each rebuild that has an empty row, because the message differs between the two
    // views; the frame before it is deleted when replaced.
    auto *frame = new FeedCardFrame(new FeedEmptyState(emptyMessage), {}, {});
    frame->setObjectName(u"feedEmpty"_s);
    place(FeedListModel::emptyKey, frame);
  }
  const int older = rows->rowOf(FeedListModel::olderKey);
  // The row is built only when its widget is missing, so rebuilds do not restart the spinner or
  // replace the button under the pointer.
  if (older >= 0 && !listView->indexWidget(rows->index(older))) {
    auto *row = new QWidget;
    row->setObjectName(u"olderPosts"_s);
    auto *line = new QHBoxLayout(row);
    // More posts load as the list nears its end; the button asks for them at once.
    auto *spinner = new QProgressBar(row);
    spinner->setObjectName(u"olderPostsSpinner"_s);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(16, 16);
    setAccentChunk(spinner);
    line->addStretch(1);
    line->addWidget(spinner);
    auto *button = new QPushButton(u"Show older posts"_s, row);
    button->setObjectName(u"showOlderPosts"_s);
    kit::setButtonVariant(button, kit::ButtonVariant::Text);
    connect(button, &QPushButton::clicked, this, [this] { loadMoreNow(); });
    line->addWidget(button);
    line->addStretch(1);
    place(FeedListModel::olderKey, row);
  }
  // Comes after setPosts(), because open reply cards are placed by the rows as they now stand.
  placeReplies();
  stack->setCurrentWidget(listView);
  listView->relayout();
  // Sent only when the list page is up, even with no posts in it, and not for the skeleton, error
  // or not-following pages.
  emit postsShown();
}

// Brings the row widgets in line with the set of open replies: a post in the set gets a real card,
// one that left it loses its widget and is painted by the delegate again. Safe to call repeatedly,
// since rows already in the right state are only updated.
void FeedScreen::placeReplies() {
  if (!FeedPostCard::repliesFactory()) return;
  for (const FeedPost &p : rows->posts()) {
    const int row = rows->rowOfPost(p.id);
    if (row < 0) continue;
    const QModelIndex i = rows->index(row);
    auto *card = qobject_cast<FeedPostCard *>(listView->indexWidget(i));
    if (!replies.contains(p.id)) {
      if (card) listView->setIndexWidget(i, nullptr);
      continue;
    }
    if (card) {
      // An open card is updated in place, so the widget and what it holds survive new data.
      card->setInputs(inputsFor(p));
      continue;
    }
    card = new FeedPostCard(inputsFor(p));
    card->setHostsVideo(false);  // the list's own player lies over it
    // The open card acts through the same hooks as the painted ones.
    for (auto [from, to] : std::initializer_list<std::pair<void (FeedCardActions::*)(const FeedPost &), void (FeedCardActions::*)(const FeedPost &)>>{
             {&FeedCardActions::like, &FeedCardActions::like}, {&FeedCardActions::toggleSave, &FeedCardActions::toggleSave},
             {&FeedCardActions::repost, &FeedCardActions::repost}, {&FeedCardActions::quote, &FeedCardActions::quote},
             {&FeedCardActions::share, &FeedCardActions::share}, {&FeedCardActions::report, &FeedCardActions::report},
             {&FeedCardActions::remove, &FeedCardActions::remove}, {&FeedCardActions::open, &FeedCardActions::open},
             {&FeedCardActions::viewBusiness, &FeedCardActions::viewBusiness},
             {&FeedCardActions::authorTap, &FeedCardActions::authorTap},
             {&FeedCardActions::reposterTap, &FeedCardActions::reposterTap},
             {&FeedCardActions::openOriginal, &FeedCardActions::openOriginal}, {&FeedCardActions::buy, &FeedCardActions::buy},
             {&FeedCardActions::toggleReplies, &FeedCardActions::toggleReplies}})
      connect(card->actions(), from, cards->actions(), to);
    listView->setIndexWidget(i, card);
  }
}

// Several calls before the next turn of the event loop end in one check. Queuing it also lets the
// current handler finish first, so the check sees the rebuilt list.
void FeedScreen::scheduleCheck() {
  if (checkScheduled) return;
  checkScheduled = true;
  QPointer<FeedScreen> self(this);
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (!self) return;
        // Cleared before the check, so that answers set off by it can schedule the next one.
        self->checkScheduled = false;
        self->maybeLoadMore();
      },
      Qt::QueuedConnection);
}

// Raises the cap only when the list is showing, its end is near and the last answer filled the
// cap: 40 posts for a cap of 40 ask for more, 33 mean the end was reached. Once the cap is raised,
// the 40 posts held fall below it, so further scrolling does not raise it again before the new
// answer.
void FeedScreen::maybeLoadMore() {
  if (stack->currentWidget() != listView) return;
  if (listView->distanceFromEnd() > loadMoreDistance) return;
  if (following) {
    if (followingPosts && followingPosts->size() >= followingCap) {
      followingCap += pageSize;
      watchFollowingFeed();
    }
  } else if (everyonePosts && everyonePosts->size() >= everyoneCap) {
    everyoneCap += pageSize;
    watchEveryone();
  }
}

// Raises the cap at once, whatever the scroll position and however many posts the last answer
// held.
void FeedScreen::loadMoreNow() {
  if (following) {
    followingCap += pageSize;
    watchFollowingFeed();
  } else {
    everyoneCap += pageSize;
    watchEveryone();
  }
}

// Goes back to one page in both views and waits for two things: everyone's posts and the verified
// businesses. The following query is restarted too when its key changes, but the indicator does
// not wait for it.
void FeedScreen::refresh() {
  // The number marks this refresh. Steps and timers of an earlier one carry the old number and are
  // ignored.
  const int round = ++refreshRound;
  refreshWaits = 2;
  refreshIndicator->show();
  everyoneCap = pageSize;
  followingCap = pageSize;
  // Set before watchEveryone(), so that even an immediate answer is counted.
  onEveryoneList = [this, round] { refreshStepDone(round); };
  // A query that never answers ends the refresh all the same.
  kit::Timer::singleShot(std::chrono::seconds(8), this, [this, round] {
    // An empty callback means the list or its error has already been counted, so the timer has
    // nothing left to do.
    if (round != refreshRound || !onEveryoneList) return;
    // Cleared first, so a late answer cannot count the same step a second time.
    onEveryoneList = {};
    refreshStepDone(round);
  });
  watchEveryone();
  watchFollowingFeed();
  loadVerified([this, round] { refreshStepDone(round); });
}

// Counts down from 2 and hides the indicator at 0. If a second refresh starts while the first
// waits, the first one's steps no longer match and only the second one's two steps hide it.
void FeedScreen::refreshStepDone(int round) {
  if (round != refreshRound || refreshWaits <= 0) return;
  if (--refreshWaits == 0) refreshIndicator->hide();
}

void FeedScreen::toggleReplies(const QString &postId) {
  if (replies.contains(postId)) replies.remove(postId);
  else replies.insert(postId);
  // The card is placed or removed before the layout, as an open card and a painted one can differ
  // in height.
  placeReplies();
  listView->relayout();
}

// Answers whether there was anything to close, which tells keyPressEvent() whether to use up the
// key.
bool FeedScreen::closeReplies() {
  if (replies.isEmpty()) return false;
  // Done while the focused widget still exists, because placeReplies() removes the open cards and
  // any field inside them.
  if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
  replies.clear();
  placeReplies();
  listView->relayout();
  return true;
}

// A wide window has the composer inside the list, a narrow one the floating button; exactly one is
// enabled at a time. The composer's own visibility is compared first, so the list is laid out
// again only when the width crosses the limit.
void FeedScreen::placeComposeEntries() {
  const bool wide = FeedLayout::isWide(this);
  // Hidden, not dropped: what was typed inline stays while the window is narrow.
  if (composerFrame->isVisibleTo(leadingRow) != wide) {
    composerFrame->setVisible(wide);
    listView->relayout();
  }
  newPost->setVisible(!wide);
  // In the home form the button sits 84 pixels higher. In a screen 700 high its top is at 700 - 56
  // - 16 - 84 = 544, against 628 in the page form.
  const int lift = shownAs == Form::home ? 84 : 0;
  newPost->move(width() - newPost->width() - 16, height() - newPost->height() - 16 - lift);
  newPost->raise();
}

// The new width can change which compose entry applies and how tall the rows are, so the entries
// are placed before the list measures again.
void FeedScreen::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  placeComposeEntries();
  listView->relayout();
}

bool FeedScreen::eventFilter(QObject *watched, QEvent *event) {
  // Qt posts a layout request to the row when something inside it changes size. The event is only
  // observed here and goes on to the row as usual.
  if (watched == leadingRow && event->type() == QEvent::LayoutRequest) listView->relayout();
  return QWidget::eventFilter(watched, event);
}

// Jumps when motion is turned off or the list is already at the top, and otherwise glides there in
// 240 ms. The animation deletes itself when it ends.
void FeedScreen::scrollToTop() {
  QScrollBar *bar = listView->verticalScrollBar();
  if (!kit::Motion::enabled() || bar->value() == bar->minimum()) {
    listView->scrollToTop();
    return;
  }
  auto *glide = new QVariantAnimation(this);
  glide->setDuration(240);
  glide->setEasingCurve(QEasingCurve::OutCubic);
  glide->setStartValue(bar->value());
  glide->setEndValue(bar->minimum());
  QPointer<QScrollBar> guard(bar);
  connect(glide, &QVariantAnimation::valueChanged, this, [guard](const QVariant &v) {
    if (guard) guard->setValue(v.toInt());
  });
  glide->start(QAbstractAnimation::DeleteWhenStopped);
}

// Without a registered compose hook the button does nothing. The list scrolls up only if something
// was posted, not when the composer was cancelled.
void FeedScreen::compose() {
  if (!FeedCardHooks::compose()) return;
  kit::detach(
      [](QPointer<FeedScreen> self) -> kit::Task<void> {
        auto composing = FeedCardHooks::compose()(self, FeedComposeRequest{});
        const bool posted = co_await composing;
        if (self && posted) self->scrollToTop();
      }(this),
      u"FeedScreen.compose"_s);
}

void FeedScreen::keyPressEvent(QKeyEvent *event) {
  // closeReplies() runs only for Escape, and the key is used up only if it closed something;
  // otherwise it goes on to the base class.
  if (event->key() == Qt::Key_Escape && closeReplies()) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// ---- what a card is given ----

FeedPostCardInputs FeedScreen::inputsFor(const FeedPost &post) const {
  const QString uid = AppCloud::currentUid();
  FeedPostCardInputs in;
  in.post = post;
  // Likes of a plain repost belong to its source: a repost "r1" of "s1" is looked up as "s1",
  // while a quote is looked up under its own id.
  in.liked = likedIds.contains(post.engagementId());
  // A save may also be stored under the repost's own id, so both are checked; toggleBookmark()
  // clears both for the same reason.
  in.saved = savedIds.contains(post.engagementId()) || savedIds.contains(post.id);
  // Without the test for an empty id, a signed-out user would own any post that has no author id.
  in.isMine = !uid.isEmpty() && uid == post.authorId;
  const auto business = verified.constFind(post.businessId);
  in.businessVerified = !post.businessId.isEmpty() && business != verified.cend();
  // The directory's name goes to the card only for a verified business; otherwise this input keeps
  // its default.
  if (in.businessVerified) in.businessName = business->businessName;
  for (auto it = verified.cbegin(); it != verified.cend(); ++it) in.verifiedBusinessIds.insert(it.key());
  in.repliesOpen = replies.contains(post.id);
  in.canOpen = true;
  in.canToggleReplies = bool(FeedPostCard::repliesFactory());
  in.canViewBusiness = !post.businessId.isEmpty();
  in.canBuy = in.businessVerified;
  in.wide = FeedLayout::isWide(this);
  return in;
}

// The name to show when sharing or quoting. A plain repost names the source's author; a business
// post takes the directory's name if there is one and else the name stored in the post; any other
// post names its author.
QString FeedScreen::nameFor(const FeedPost &post) const {
  if (post.isPlainRepost()) return post.repostOfAuthorName;
  if (post.isBusinessPost()) {
    const auto it = verified.constFind(post.businessId);
    if (it != verified.cend() && !it->businessName.isEmpty()) return it->businessName;
    return post.businessName;
  }
  return post.authorName;
}

// ---- actions ----

void FeedScreen::connectActions() {
  // Open reply cards forward their signals to this same object, so wiring it once serves both them
  // and the painted cards.
  FeedCardActions *a = cards->actions();
  connect(a, &FeedCardActions::like, this, [this](const FeedPost &p) { like(p); });
  // The saved state is worked out at the click, with the same rule the card is drawn by.
  connect(a, &FeedCardActions::toggleSave, this,
          [this](const FeedPost &p) { toggleBookmark(p, inputsFor(p).saved); });
  connect(a, &FeedCardActions::repost, this, [this](const FeedPost &p) { repost(p); });
  connect(a, &FeedCardActions::quote, this, [this](const FeedPost &p) { quote(p); });
  connect(a, &FeedCardActions::share, this, [this](const FeedPost &p) {
    if (FeedCardHooks::share()) FeedCardHooks::share()(this, nameFor(p), p);
  });
  connect(a, &FeedCardActions::report, this, [this](const FeedPost &p) {
    if (FeedCardHooks::report()) FeedCardHooks::report()(this, p);
  });
  connect(a, &FeedCardActions::remove, this, [this](const FeedPost &p) { confirmDelete(p); });
  connect(a, &FeedCardActions::open, this, [this](const FeedPost &p) {
    // A plain repost leads to the source post, while a quote has words of its own and opens as
    // itself.
    if (p.isPlainRepost()) openOriginal(p);
    else openPost(p);
  });
  connect(a, &FeedCardActions::authorTap, this, [this](const FeedPost &p) {
    if (p.isPlainRepost()) kit::detach(openUserProfile(this, p.repostOfAuthorId), u"FeedScreen.openAuthor"_s);
    else if (p.isBusinessPost()) openBusiness(p.businessId);
    else kit::detach(openUserProfile(this, p.authorId), u"FeedScreen.openAuthor"_s);
  });
  connect(a, &FeedCardActions::reposterTap, this,
          [this](const FeedPost &p) { kit::detach(openUserProfile(this, p.authorId), u"FeedScreen.openReposter"_s); });
  connect(a, &FeedCardActions::openOriginal, this, [this](const FeedPost &p) { openOriginal(p); });
  connect(a, &FeedCardActions::viewBusiness, this, [this](const FeedPost &p) { openBusiness(p.businessId); });
  connect(a, &FeedCardActions::buy, this, [this](const FeedPost &p) {
    // Looked up again at the click, since the directory may have been reloaded after the card was
    // drawn. A business no longer in it cannot be bought from.
    const auto it = verified.constFind(p.businessId);
    if (it != verified.cend() && FeedCardHooks::buy()) FeedCardHooks::buy()(this, it->businessName, p);
  });
  connect(a, &FeedCardActions::toggleReplies, this, [this](const FeedPost &p) { toggleReplies(p.id); });
}

void FeedScreen::showFailure(const QString &message, std::exception_ptr error) {
  ErrorHandler::show(this, error, {.message = message});
}

// Asks for the opposite of the state known now. The set of liked ids is not touched here; it
// changes when the live query reports the new state.
void FeedScreen::like(const FeedPost &post) {
  const bool liked = likedIds.contains(post.engagementId());
  kit::detach(
      [](QPointer<FeedScreen> self, QString id, bool to) -> kit::Task<void> {
        try {
          auto liking = self->feed.setLiked(id, to);
          co_await liking;
        } catch (...) {
          if (self) self->showFailure(u"Could not update the like."_s, std::current_exception());
        }
      }(this, post.engagementId(), !liked),
      u"FeedScreen.like"_s);
}

// The flag is the state before the click, so its opposite is what gets stored. Only saving shows a
// message.
void FeedScreen::toggleBookmark(const FeedPost &post, bool saved) {
  kit::detach(
      [](QPointer<FeedScreen> self, FeedPost post, bool saved) -> kit::Task<void> {
        try {
          auto saving = self->feed.setBookmarked(post.engagementId(), !saved);
          co_await saving;
          // An old save of the repost itself goes too.
          if (saved && post.isPlainRepost()) {
            // If this entry stayed, inputsFor() would still find the repost's own id and show the
            // post as saved.
            auto clearing = self->feed.setBookmarked(post.id, false);
            co_await clearing;
          }
          if (self && !saved) feedSnack(self, u"Saved. Find it under Saved posts."_s);
        } catch (...) {
          if (self) self->showFailure(u"Could not save the post."_s, std::current_exception());
        }
      }(this, post, saved),
      u"FeedScreen.bookmark"_s);
}

// Works in two stages: starting the repost yields a write, and the write's done() tells how it
// ended. The user is told of the repost after the first stage, so a failure in the second needs a
// message of its own and is recorded too.
void FeedScreen::repost(const FeedPost &post) {
  kit::detach(
      [](QPointer<FeedScreen> self, FeedPost post) -> kit::Task<void> {
        FeedWrite write;
        try {
          auto reposting = self->feed.repost(post);
          write = co_await reposting;
        } catch (...) {
          if (self) self->showFailure(u"Could not repost."_s, std::current_exception());
          // There is no write to wait for when the first stage fails.
          co_return;
        }
        if (self) feedSnack(self, u"Reposted to your followers."_s);
        try {
          auto done = write.done();
          co_await done;
        } catch (...) {
          const std::exception_ptr e = std::current_exception();
          ErrorHandler::recordError(e, {}, u"Feed repost"_s);
          if (self) feedSnack(self, u"Could not repost: "_s + feedWithoutException(ErrorHandler::errorText(e)));
        }
      }(this, post),
      u"FeedScreen.repost"_s);
}

// The request is filled in before the coroutine starts and passed by value, so nothing depends on
// the post reference once the click is over.
void FeedScreen::quote(const FeedPost &post) {
  if (!FeedCardHooks::compose()) return;
  FeedComposeRequest request;
  request.quoting = post;
  request.quotingAuthorName = nameFor(post);
  const QString businessId = feedcard::quotedBusinessId(post);
  request.quotingVerified = !businessId.isEmpty() && verified.contains(businessId);
  kit::detach(
      [](QPointer<FeedScreen> self, FeedComposeRequest request) -> kit::Task<void> {
        auto composing = FeedCardHooks::compose()(self, request);
        const bool posted = co_await composing;
        if (self && posted) self->scrollToTop();
      }(this, request),
      u"FeedScreen.quote"_s);
}

// The post is deleted only after a yes. Nothing is taken out of the stored lists here; they change
// when a query answers again.
void FeedScreen::confirmDelete(const FeedPost &post) {
  kit::detach(
      [](QPointer<FeedScreen> self, QString id) -> kit::Task<void> {
        auto asking = kit::showConfirm(self, u"Delete this post?"_s,
                                       u"It will be removed from the feed. Replies and likes on it go too."_s,
                                       u"Delete"_s, u"Cancel"_s, true);
        const bool yes = co_await asking;
        // The screen may have been destroyed while the question was open, and the service belongs
        // to it.
        if (!yes || !self) co_return;
        try {
          auto deleting = self->feed.deletePost(id);
          co_await deleting;
        } catch (...) {
          if (self) self->showFailure(u"Could not delete the post."_s, std::current_exception());
        }
      }(this, post.id),
      u"FeedScreen.delete"_s);
}

// Passes the directory's record along when the post's business is verified; otherwise the page
// gets none. Without a navigator or a route nothing opens.
void FeedScreen::openPost(const FeedPost &post) {
  kit::Navigator *nav = kit::Navigator::of(this);
  if (!nav) return;
  destination::FeedPostPage page{post, std::nullopt};
  if (post.isBusinessPost()) {
    const auto it = verified.constFind(post.businessId);
    if (it != verified.cend()) page.business = *it;
  }
  auto route = Destinations::routeOrRecord(u"FeedScreen.openPost"_s, destination::feedPost, page, u"FeedPostScreen"_s);
  if (route) kit::detach(nav->push(std::move(route)), u"FeedScreen.openPost"_s);
}

// Builds a partial source post from what the repost carries, so the page can open without loading
// first. Counts stay at their defaults, and as no repost id is set, the result does not count as a
// repost itself.
void FeedScreen::openOriginal(const FeedPost &post) {
  FeedPost source;
  source.id = post.repostOfPostId;
  source.authorId = post.repostOfAuthorId;
  source.authorName = post.repostOfAuthorName;
  source.text = post.text;
  source.imageUrls = post.imageUrls;
  source.imagePaths = post.imagePaths;
  source.createdAt = post.createdAt;
  openPost(source);
}

// Uses the record already held for a verified business and asks the directory only for others, so
// a known one opens without waiting.
void FeedScreen::openBusiness(const QString &businessId) {
  kit::detach(
      [](QPointer<FeedScreen> self, QString id) -> kit::Task<void> {
        std::optional<PayableBusiness> business;
        if (self && self->verified.contains(id)) {
          business = self->verified.value(id);
        } else {
          try {
            auto loading = BusinessDirectoryService().load(id);
            business = co_await loading;
          } catch (...) {
            if (self) self->showFailure(u"Could not open this business."_s, std::current_exception());
            co_return;
          }
        }
        // Checked after the load, during which the screen can go away; from here on it is needed
        // for messages and navigation.
        if (!self) co_return;
        // The load can succeed and still find no business, which gets a message of its own instead
        // of the failure one.
        if (!business) {
          feedSnack(self, u"This business is no longer available on Talvik."_s);
          co_return;
        }
        const QString page = destination::businessPage;
        kit::Navigator *nav = kit::Navigator::of(self);
        // A destination that is not registered ends the call quietly, before a route is asked for.
        if (!nav || !Destinations::has(page)) co_return;
        auto route = Destinations::routeOrRecord(u"FeedScreen.openBusiness"_s, page, *business);
        if (!route) co_return;
        auto pushed = nav->push(std::move(route));
        co_await pushed;
      }(this, businessId),
      u"FeedScreen.openBusiness"_s);
}
