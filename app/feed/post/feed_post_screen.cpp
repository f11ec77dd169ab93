/*
 * Shows one post, or the thread it belongs to, above its replies and a reply bar, all fed by live
 * streams. Listeners store what arrives in fields such as shown, thread, savedIds and comments,
 * then redraw the cards through renderPosts or the rows through renderReplies, and both read those
 * fields afresh. Thread and like answers go through scheduleRender instead, since they may come
 * while the cards are still being built. Like, save and delete taps start a service call or a
 * feedcard helper and leave those fields alone, so the new state shows once a stream reports it.
 */
#include "app/feed/post/feed_post_screen.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/feed/post/feed_post_views.h"
#include "app/common/app_cloud.h"
#include "app/shell/navigation/destinations.h"
#include "app/common/errors/error_handler.h"
#include "app/shell/navigation/route_actions.h"
#include "app/common/app_loading_states.h"
#include "app/feed/cards/feed_card_handlers.h"
#include "app/feed/feed_layout.h"
#include "app/feed/cards/feed_post_card.h"
#include "app/feed/cards/feed_report_sheet.h"
#include "app/feed/cards/feed_share_sheet.h"
#include "app/common/page_header.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/snack_bars.h"
#include "kit/ui/theme.h"
#include "kit/ui/theme_color.h"

using namespace Qt::StringLiterals;

namespace {

QFrame *postScreenDivider(QWidget *parent) {
  auto *line = new QFrame(parent);
  line->setFixedHeight(1);
  kit::setThemedStyleSheet(line, [](const kit::ThemeData &t) {
    return u"background: %1; border: none;"_s.arg(FeedTones::of(t.isDark()).hairline.name(QColor::HexArgb));
  });
  return line;
}

}  // namespace

// given copies the post before shown moves from it, which holds because the class declares given
// first. The widgets are made before the first render and the first subscription, since the
// listeners reach for pages, bar and both boxes.
FeedPostScreen::FeedPostScreen(FeedPost post, std::optional<PayableBusiness> business, QWidget *parent)
    : QWidget(parent), given(post), shown(std::move(post)), payable(std::move(business)) {
  setObjectName(u"FeedPostScreen"_s);
  FeedService::primeCurrentUser();
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new PageHeader(u"Post"_s, this));

  pages = new QStackedWidget(this);
  auto *scroll = new QScrollArea(pages);
  scroll->setObjectName(u"postScroll"_s);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *content = new QWidget(scroll);
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(8, 8, 8, 8);
  column->setSpacing(8);
  auto *posts = new QWidget(content);
  postsBox = new QVBoxLayout(posts);
  postsBox->setContentsMargins(0, 0, 0, 0);
  postsBox->setSpacing(0);
  column->addWidget(posts);
  auto *replies = new QWidget;
  repliesBox = new QVBoxLayout(replies);
  repliesBox->setContentsMargins(0, 8, 0, 8);
  repliesBox->setSpacing(0);
  column->addWidget(new FeedCardFrame(replies, {}, {}, content));
  // Takes up the spare height, so a short post with few replies stays at the top.
  column->addStretch(1);
  scroll->setWidget(content);
  pages->addWidget(scroll);
  // The order of these two pages matters: onPost picks them by index, 0 for the scrolling content
  // and 1 for the notice.
  pages->addWidget(makePostRemoved(pages));
  layout->addWidget(pages, 1);

  bar = new PostReplyComposer(this);
  layout->addWidget(bar);
  connect(bar, &PostReplyComposer::sendRequested, this, [this] { send(); });
  // The target is held twice: send() reads replyTo while the bar shows its own line, so both are
  // cleared together.
  connect(bar, &PostReplyComposer::cancelReply, this, [this] {
    replyTo.reset();
    bar->setReplyTo(replyTo);
  });

  // First draw from the given post alone. With no comments and no error stored yet, renderReplies
  // shows the loading view, so the later watchReplies() call needs no redraw of its own.
  renderPosts();
  renderReplies();
  // A stream error takes the same path as a missing post: the notice is shown and the bar is
  // switched off until a later value arrives.
  postSub = feed.watchPost(given.id).listen(
      this, [this](const std::optional<FeedPost> &p) { onPost(p); },
      [this](std::exception_ptr) { onPost(std::nullopt); });
  savedSub = feed.watchMyBookmarkedPostIds().listen(
      this,
      [this](const QSet<QString> &ids) {
        savedIds = ids;
        renderPosts();
      },
      [this](std::exception_ptr) {
        // Without the list no post can be shown as saved, so old marks are dropped rather than
        // kept.
        savedIds.clear();
        renderPosts();
      });
  likedCommentsSub = feed.watchMyLikedCommentIds(given.id).listen(
      this,
      [this](const QSet<QString> &ids) {
        likedComments = ids;
        renderReplies();
      },
      [this](std::exception_ptr) {
        likedComments.clear();
        renderReplies();
      });
  watchReplies();
}

// An empty value means the post is gone. shown keeps its last content then, and a later value
// undoes the removal by bringing back page 0 and the bar.
void FeedPostScreen::onPost(const std::optional<FeedPost> &p) {
  if (!p) {
    isRemoved = true;
    pages->setCurrentIndex(1);
    bar->setEnabled(false);
    return;
  }
  // The id stays the one the screen was opened with.
  shown = *p;
  shown.id = given.id;
  isRemoved = false;
  pages->setCurrentIndex(0);
  bar->setEnabled(true);
  // The right to delete replies depends on the post's author, so rows drawn before the author was
  // known must be redrawn. given never changes, so for a screen opened without an author this
  // holds on every live update that finds rows.
  const bool authorLearnt = given.authorId.isEmpty() && rows.size() > 0;
  renderPosts();
  if (authorLearnt) renderReplies();
}

// Starts the replies stream afresh, also for a retry. Clearing both fields puts renderReplies back
// in its loading state, but the caller has to call it.
void FeedPostScreen::watchReplies() {
  comments.reset();
  commentsError = nullptr;
  commentsSub = feed.watchComments(given.id).listen(
      this,
      [this](const QList<FeedComment> &list) {
        comments = list;
        commentsError = nullptr;
        renderReplies();
      },
      [this](std::exception_ptr e) {
        commentsError = e;
        renderReplies();
      });
}

// Returns the last known like state and, on the first call for an id, opens its stream. Until that
// stream answers the result is false. Rendering calls this for each card, so the map entry is what
// stops a new stream on every draw.
bool FeedPostScreen::likedFor(const QString &postId) {
  if (!likedSubs.count(postId)) {
    likedSubs.emplace(postId, kit::Subscription());
    likedSubs[postId] = feed.watchLiked(postId).listen(
        this,
        [this, postId](const bool &on) {
          // The contains() test lets a first answer of false through: it equals the default but is
          // not stored yet. A second false is then dropped without a redraw.
          if (liked.value(postId, false) == on && liked.contains(postId)) return;
          liked.insert(postId, on);
          scheduleRender();
        },
        [this, postId](std::exception_ptr) {
          liked.insert(postId, false);
          scheduleRender();
        });
  }
  return liked.value(postId, false);
}

// A bookmark may be stored under either id, so a match on one of them is enough.
bool FeedPostScreen::savedFor(const FeedPost &p) const {
  return savedIds.contains(p.engagementId()) || savedIds.contains(p.id);
}

// The name to show when sharing or quoting. A plain repost comes first, so it is credited to the
// original author even when the screen was opened with a business.
QString FeedPostScreen::nameFor(const FeedPost &p) const {
  if (p.isPlainRepost()) return p.repostOfAuthorName;
  if (payable) return payable->businessName;
  return p.isBusinessPost() ? p.businessName : p.authorName;
}

// Gathers all a card needs from the current fields. It is not const because likedFor may open a
// stream.
FeedPostCardInputs FeedPostScreen::inputsFor(const FeedPost &p) {
  const QString me = AppCloud::currentUid();
  FeedPostCardInputs in;
  in.post = p;
  in.liked = likedFor(p.engagementId());
  in.saved = savedFor(p);
  // Without the test on me, a signed-out user's empty id would match a post whose author is not
  // known yet.
  in.isMine = !me.isEmpty() && p.authorId == me;
  in.businessVerified = payable.has_value();
  in.businessName = payable ? payable->businessName : QString();
  if (payable) in.verifiedBusinessIds.insert(payable->id);
  in.detail = true;
  // The post is already open and its replies are listed below, so the card offers neither opening
  // nor a replies toggle.
  in.repliesOpen = false;
  in.canOpen = false;
  in.canToggleReplies = false;
  in.canViewBusiness = p.isBusinessPost();
  in.canBuy = payable.has_value();
  in.wide = FeedLayout::isWide(this);
  return in;
}

// Puts renderPosts off to the next turn of the event loop and merges requests: three like answers
// in one turn give one redraw. With this as the context object, the call is dropped if the screen
// is destroyed first.
void FeedPostScreen::scheduleRender() {
  if (renderPending) return;
  renderPending = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        renderPending = false;
        renderPosts();
      },
      Qt::QueuedConnection);
}

// Works out which posts to show, then either updates the existing cards or rebuilds them all.
// Until the thread's list arrives, the post stands alone.
void FeedPostScreen::renderPosts() {
  QList<FeedPost> parts{shown};
  if (!shown.threadId.isEmpty()) {
    if (!thread || threadId != shown.threadId) {
      threadId = shown.threadId;
      // Drops the parts of an earlier thread, so they cannot be drawn under the new id.
      thread.reset();
      threadSub = feed.watchThread(threadId).listen(
          this,
          [this](const QList<FeedPost> &list) {
            thread = list;
            scheduleRender();
          },
          [this](std::exception_ptr) {
            // An empty list counts as an answer where nullopt would not: the next render keeps
            // this subscription and falls back to the single post.
            thread = QList<FeedPost>{};
            scheduleRender();
          });
    }
    // A list of one part adds nothing to the post itself, so the thread takes over from two parts
    // on.
    if (thread && thread->size() >= 2) parts = *thread;
  }
  // Same ids in the same order means the cards can stay and just take new inputs, as after an edit
  // or a like. When a thread of three replaces the single post, 3 differs from 1 and all cards are
  // rebuilt.
  bool same = parts.size() == postCards.size();
  for (int i = 0; same && i < parts.size(); ++i) same = postCards[i]->inputs().post.id == parts[i].id;
  if (same) {
    for (int i = 0; i < parts.size(); ++i) postCards[i]->setInputs(inputsFor(parts[i]));
    return;
  }
  // deleteLater lets a card whose signal is still being handled finish before it goes.
  for (FeedPostCard *card : postCards) card->deleteLater();
  for (QWidget *spine : spines) spine->deleteLater();
  postCards.clear();
  spines.clear();
  for (int i = 0; i < parts.size(); ++i) {
    // Spines go between parts, so three cards get two.
    if (i > 0) {
      auto *spine = new ThreadSpine;
      spines << spine;
      postsBox->addWidget(spine);
    }
    auto *card = new FeedPostCard(inputsFor(parts[i]));
    connectCard(card);
    postCards << card;
    postsBox->addWidget(card);
  }
}

// Runs once for a new card. The slots take the post from the signal instead of capturing it, so
// they stay right after setInputs gives the card newer data.
void FeedPostScreen::connectCard(FeedPostCard *card) {
  FeedCardActions *hooks = card->actions();
  connect(hooks, &FeedCardActions::like, this, [this](const FeedPost &p) {
    // The state is read at the tap, not when the card was connected, so the request is the
    // opposite of what is known now.
    feedcard::setLiked(this, p.engagementId(), !likedFor(p.engagementId()));
  });
  connect(hooks, &FeedCardActions::toggleSave, this, [this](const FeedPost &p) {
    feedcard::toggleSaved(this, p, savedFor(p), u"Could not save the post."_s);
  });
  connect(hooks, &FeedCardActions::repost, this, [this](const FeedPost &p) { feedcard::repost(this, p, u"Feed repost"_s); });
  connect(hooks, &FeedCardActions::quote, this, [this](const FeedPost &p) {
    const QString name = nameFor(p);
    // The last argument is true just when the quoted name is the payable business's own. For a
    // plain repost the name is the original author's, so it is normally false.
    feedcard::quote(this, p, name, payable && payable->businessName == name);
  });
  connect(hooks, &FeedCardActions::share, this, [this](const FeedPost &p) {
    kit::detach(showFeedShareSheet(this, nameFor(p), p), u"FeedPostScreen.share"_s);
  });
  connect(hooks, &FeedCardActions::report, this,
          [this](const FeedPost &p) { kit::detach(showFeedReportSheet(this, p), u"FeedPostScreen.report"_s); });
  connect(hooks, &FeedCardActions::remove, this, [this](const FeedPost &p) { confirmDelete(p); });
  connect(hooks, &FeedCardActions::authorTap, this,
          [this](const FeedPost &p) { feedcard::openAuthor(this, p, [this] { openTheBusiness(); }); });
  connect(hooks, &FeedCardActions::reposterTap, this, [this](const FeedPost &p) { feedcard::openProfile(this, p.authorId); });
  connect(hooks, &FeedCardActions::openOriginal, this,
          [this](const FeedPost &p) { feedcard::openPost(this, feedcard::originalOf(p)); });
  connect(hooks, &FeedCardActions::viewBusiness, this, [this](const FeedPost &) { openTheBusiness(); });
  connect(hooks, &FeedCardActions::buy, this, [this](const FeedPost &p) {
    if (payable) kit::detach(buyFromFeedPost(this, payable->businessName, p), u"FeedPostScreen.buy"_s);
  });
}

// The business passed to the screen wins over the id on the post. With neither there is nothing to
// open.
void FeedPostScreen::openTheBusiness() {
  if (given.businessId.isEmpty() && !payable) return;
  feedcard::openBusiness(this, payable ? payable->id : given.businessId, payable, true);
}

// Asks, deletes, then closes the screen if its own post went. The screen and post are parameters,
// not captures, because parameters are kept in the coroutine's frame while a temporary lambda's
// captures die with it. The other coroutines here follow the same rule.
void FeedPostScreen::confirmDelete(const FeedPost &p) {
  kit::detach(
      [](QPointer<FeedPostScreen> self, FeedPost post) -> kit::Task<void> {
        const bool root = post.isThreadRoot();
        auto asking = kit::showConfirm(
            self, root ? u"Delete this thread?"_s : u"Delete this post?"_s,
            root ? u"Every post in the thread will be removed from the feed, with the replies and likes on them."_s
                 : u"It will be removed from the feed. Replies and likes on it go too."_s,
            u"Delete"_s, u"Cancel"_s, true);
        const bool yes = co_await asking;
        // The screen may have been closed while the dialog was open, so self is tested again after
        // the wait.
        if (!yes || !self) co_return;
        try {
          const QString id = post.id;
          auto deleting = self->feed.deletePost(id);
          co_await deleting;
        } catch (...) {
          if (self) ErrorHandler::show(self, std::current_exception(), {.message = u"Could not delete the post."_s});
          co_return;
        }
        // Deleting another part of the thread leaves the screen open, and the thread stream brings
        // the shorter list.
        if (self && post.id == self->given.id) closeRouteOf(self);
      }(this, p),
      u"FeedPostScreen.delete"_s);
}

// Rebuilds the whole list: one state view when there is an error, no answer yet or no replies,
// otherwise a row per reply with dividers between.
void FeedPostScreen::renderReplies() {
  for (CommentRow *row : rows) row->deleteLater();
  rows.clear();
  // takeAt hands over the layout item but not its widget, so each is disposed of separately. Rows
  // get deleteLater a second time here, which Qt allows; dividers and the state view get it just
  // here.
  while (QLayoutItem *item = repliesBox->takeAt(0)) {
    if (QWidget *w = item->widget(); w) w->deleteLater();
    delete item;
  }
  repliesNote = nullptr;
  // An error is tested first, so it hides replies loaded earlier. The next list that arrives
  // clears it.
  if (commentsError) {
    repliesNote = AppErrorState::fromError(commentsError, {.title = u"Could not load replies"_s, .onRetry = [this] {
                                                             watchReplies();
                                                             renderReplies();
                                                           }});
  } else if (!comments) {
    repliesNote = new AppLoadingState(u"Loading replies..."_s);
  } else if (comments->isEmpty()) {
    auto *empty = new QLabel(u"No replies yet. Be the first."_s);
    empty->setAlignment(Qt::AlignCenter);
    QFont f = empty->font();
    f.setPointSizeF(13.5 * 0.75);
    empty->setFont(f);
    kit::setThemedPalette(empty, QPalette::WindowText, FeedTones::tone(&FeedTones::muted));
    repliesNote = empty;
  }
  if (repliesNote) {
    repliesNote->setObjectName(u"repliesState"_s);
    repliesNote->setContentsMargins(24, 24, 24, 24);
    repliesBox->addWidget(repliesNote);
    return;
  }
  const QString me = AppCloud::currentUid();
  for (int i = 0; i < comments->size(); ++i) {
    const FeedComment &c = (*comments)[i];
    if (i > 0) repliesBox->addWidget(postScreenDivider(nullptr));
    // A post opened from its id alone learns its author from the live document.
    const QString postAuthor = given.authorId.isEmpty() ? shown.authorId : given.authorId;
    // A reply can be deleted by its writer or by the post's author. The test on me keeps an empty
    // user id from matching an author id that is still empty.
    const bool mayDelete = !me.isEmpty() && (c.authorId == me || postAuthor == me);
    const bool isLiked = likedComments.contains(c.commentId);
    auto *row = new CommentRow(c, mayDelete, isLiked);
    // The row keeps the like state it was drawn with. Two quick taps before the redraw therefore
    // both ask for the same state instead of cancelling out.
    connect(row, &CommentRow::like, this, [this, c, isLiked] {
      kit::detach(
          [](QPointer<FeedPostScreen> self, QString postId, QString id, bool to) -> kit::Task<void> {
            try {
              const FeedService service;
              auto liking = service.setCommentLiked(postId, id, to);
              co_await liking;
            } catch (...) {
              if (self) ErrorHandler::show(self, std::current_exception(), {.message = u"Could not save your like."_s});
            }
          }(this, given.id, c.commentId, !isLiked),
          u"FeedPostScreen.likeReply"_s);
    });
    // Answering another reply replaces the earlier target. Text already typed stays in the field.
    connect(row, &CommentRow::reply, this, [this, c] {
      replyTo = c;
      bar->setReplyTo(replyTo);
      bar->focusField();
    });
    connect(row, &CommentRow::remove, this, [this, c] {
      kit::detach(
          [](QPointer<FeedPostScreen> self, QString postId, QString id) -> kit::Task<void> {
            try {
              FeedService service;
              auto removing = service.deleteComment(postId, id);
              co_await removing;
            } catch (...) {
              if (self) ErrorHandler::show(self, std::current_exception(), {.message = u"Could not delete the reply."_s});
            }
          }(this, given.id, c.commentId),
          u"FeedPostScreen.deleteReply"_s);
    });
    rows << row;
    repliesBox->addWidget(row);
  }
}

// Posts the trimmed text in two stages: addComment returns a write, then done() reports how that
// write ended. The bar is freed after the first stage, so the user need not wait for the second.
void FeedPostScreen::send() {
  const QString text = bar->text().trimmed();
  if (text.isEmpty() || sending) return;
  sending = true;
  bar->setSending(true);
  kit::detach(
      [](QPointer<FeedPostScreen> self, QString postId, QString text, std::optional<FeedComment> target) -> kit::Task<void> {
        // Found before the first wait, while the screen can still lead to it. The second stage may
        // fail after the screen has closed, and the message then needs a host of its own.
        QPointer<kit::SnackBars> host = kit::SnackBars::of(self);
        std::optional<FeedWrite> write;
        try {
          FeedService service;
          auto adding = service.addComment(postId, text, target ? target->authorName : QString(),
                                           target ? target->commentId : QString());
          write = co_await adding;
        } catch (...) {
          if (self) ErrorHandler::show(self, std::current_exception(), {.message = u"Could not post the reply."_s});
        }
        if (self) {
          // Text and target are cleared just on success. After a failure they stay for another
          // try, while sending is reset in both cases.
          if (write) {
            self->bar->clear();
            self->replyTo.reset();
            self->bar->setReplyTo(std::nullopt);
          }
          self->sending = false;
          self->bar->setSending(false);
        }
        if (!write) co_return;
        try {
          auto done = write->done();
          co_await done;
        } catch (...) {
          const std::exception_ptr e = std::current_exception();
          // The field is already empty by now, so a late failure is recorded and told in a snack
          // bar.
          ErrorHandler::recordError(e, {}, u"Feed reply"_s);
          if (host) {
            kit::SnackBarData data;
            data.text = u"Your reply could not be posted. "_s + ErrorHandler::getMessage(e);
            host->show(std::move(data));
          }
        }
      }(this, given.id, text, replyTo),
      u"FeedPostScreen.send"_s);
}

namespace {
// Registers the screen for its destination while static objects are initialised. The value is not
// read anywhere, hence maybe_unused.
[[maybe_unused]] const bool feedPostScreenDestination = Destinations::add<destination::FeedPostPage>(
    destination::feedPost, [](const destination::FeedPostPage &p) { return new FeedPostScreen(p.post, p.business); });
}  // namespace
