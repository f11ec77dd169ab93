/*
 * Shows one post and follows it through two subscriptions: one for the post itself, which leads to
 * showPost() or showRemoved(), and one for the reader's like, which sets liked. The constructor
 * first draws the post it was given, so the page is filled before the stream answers. Likes and
 * replies are written by detached coroutines that hold a guarded pointer to the screen, as it may
 * close while they wait. The like button's state comes back through the subscription, not from the
 * click.
 */
#include "app/screens/feed_post_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/services/app_cloud.h"
#include "app/services/destinations.h"
#include "app/services/error_handler.h"
#include "app/widgets/feed/feed_text.h"
#include "app/widgets/page_header.h"
#include "kit/completer.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

QWidget *feedPostRemovedNotice(QWidget *parent) {
  const kit::ThemeData &theme = kit::theme();
  auto *box = new QWidget(parent);
  box->setObjectName(u"postRemoved"_s);
  auto *column = new QVBoxLayout(box);
  column->setContentsMargins(24, 48, 24, 24);
  column->setSpacing(8);
  auto *title = new QLabel(u"This post is no longer available"_s, box);
  title->setObjectName(u"postRemovedTitle"_s);
  title->setFont(theme.font(theme.text.titleMedium));
  title->setAlignment(Qt::AlignCenter);
  auto *body = new QLabel(u"The person who wrote it has taken it down."_s, box);
  body->setFont(theme.font(theme.text.bodyMedium));
  body->setAlignment(Qt::AlignCenter);
  body->setWordWrap(true);
  column->addWidget(title);
  column->addWidget(body);
  column->addStretch(1);
  return box;
}

// A count of exactly 1 takes the singular: counts of 1, 0 and 2 give "1 like · 0 replies · 2
// reposts".
QString feedCountsText(const FeedPost &p) {
  auto part = [](qint64 n, const QString &one, const QString &many) {
    return QString::number(n) + u' ' + (n == 1 ? one : many);
  };
  return part(p.likeCount, u"like"_s, u"likes"_s) + u" · "_s + part(p.commentCount, u"reply"_s, u"replies"_s) +
         u" · "_s + part(p.repostCount, u"repost"_s, u"reposts"_s);
}

}  // namespace

FeedPostScreen::FeedPostScreen(FeedPost post, std::optional<PayableBusiness> business, QWidget *parent)
    : QWidget(parent), feedPost(std::move(post)), payable(std::move(business)) {
  setObjectName(u"FeedPostScreen"_s);
  FeedService::primeCurrentUser();
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new PageHeader(u"Post"_s, this));

  pages = new QStackedWidget(this);
  auto *scroll = new QScrollArea(pages);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *content = new QWidget(scroll);
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(16, 12, 16, 12);
  column->setSpacing(10);
  const kit::ThemeData &theme = kit::theme();
  author = new QLabel(content);
  author->setObjectName(u"postAuthor"_s);
  author->setFont(theme.font(theme.text.titleSmall));
  text = new FeedText({}, content);
  text->setObjectName(u"postText"_s);
  counts = new QLabel(content);
  counts->setObjectName(u"postCounts"_s);
  likeButton = new QPushButton(u"Like"_s, content);
  likeButton->setObjectName(u"postLike"_s);
  kit::setButtonVariant(likeButton, kit::ButtonVariant::Text);
  column->addWidget(author);
  column->addWidget(text);
  column->addWidget(counts);
  column->addWidget(likeButton, 0, Qt::AlignLeft);
  column->addStretch(1);
  scroll->setWidget(content);
  // The order of adding fixes the page numbers: index 0 is the post and index 1 the removed
  // notice, as showPost() and showRemoved() select them.
  pages->addWidget(scroll);
  pages->addWidget(feedPostRemovedNotice(pages));
  layout->addWidget(pages, 1);

  auto *composer = new QWidget(this);
  composer->setObjectName(u"replyComposer"_s);
  auto *row = new QHBoxLayout(composer);
  row->setContentsMargins(12, 8, 12, 8);
  replyField = new QPlainTextEdit(composer);
  replyField->setObjectName(u"replyField"_s);
  replyField->setPlaceholderText(u"Post your reply"_s);
  replyField->setFixedHeight(64);
  sendButton = new QPushButton(u"Send"_s, composer);
  sendButton->setObjectName(u"replySend"_s);
  sendButton->setToolTip(u"Send"_s);
  sendButton->setEnabled(false);
  row->addWidget(replyField, 1);
  row->addWidget(sendButton);
  layout->addWidget(composer);

  connect(replyField, &QPlainTextEdit::textChanged, this, [this] {
    // While a reply is being sent the button stays off whatever is typed; send() works its state
    // out again at the end.
    sendButton->setEnabled(!sending && !replyField->toPlainText().trimmed().isEmpty());
  });
  connect(sendButton, &QPushButton::clicked, this, [this] { send(); });
  connect(likeButton, &QPushButton::clicked, this, [this] {
    // The lambda captures nothing and gets its values as parameters, which are kept in the
    // coroutine's frame; captures would go with the closure at the end of this statement. liked is
    // not changed here, so two clicks before likedLive answers ask for the same value.
    kit::detach(
        [](QPointer<FeedPostScreen> self, QString id, bool to) -> kit::Task<void> {
          try {
            auto liking = FeedService().setLiked(id, to);
            co_await liking;
          } catch (...) {
            if (self) ErrorHandler::show(self, std::current_exception(), {.message = u"Could not save your like."_s});
          }
        }(this, feedPost.engagementId(), !liked),
        u"FeedPostScreen.like"_s);
  });

  showPost(feedPost);
  // A missing post and a failed stream both lead to the removed notice.
  live = feed.watchPost(feedPost.id).listen(
      this,
      [this](const std::optional<FeedPost> &p) {
        if (p) showPost(*p);
        else showRemoved();
      },
      [this](std::exception_ptr) { showRemoved(); });
  likedLive = feed.watchLiked(feedPost.engagementId()).listen(this, [this](const bool &on) {
    liked = on;
    refreshCounts();
  });
}

void FeedPostScreen::showPost(const FeedPost &p) {
  // The id, author and business stay those the screen was opened with.
  const QString id = feedPost.id;
  // The incoming copy replaces the whole post, so the opened id is put back afterwards: send()
  // files replies under feedPost.id.
  feedPost = p;
  feedPost.id = id;
  isRemoved = false;
  pages->setCurrentIndex(0);
  // The business given at opening wins over the names in the post, and a business post shows its
  // businessName rather than authorName. If the result is empty the label is hidden, so it leaves
  // no gap.
  author->setText(payable ? payable->businessName : (p.isBusinessPost() ? p.businessName : p.authorName));
  author->setVisible(!author->text().isEmpty());
  text->setMarkup(p.isQuote() ? p.quote : p.text);
  refreshCounts();
}

void FeedPostScreen::showRemoved() {
  isRemoved = true;
  pages->setCurrentIndex(1);
  replyField->setEnabled(false);
  sendButton->setEnabled(false);
}

void FeedPostScreen::refreshCounts() {
  counts->setText(feedCountsText(feedPost));
  likeButton->setText(liked ? u"Liked"_s : u"Like"_s);
}

// Blank text and a second call during a running send are turned away.
void FeedPostScreen::send() {
  const QString reply = replyField->toPlainText().trimmed();
  if (reply.isEmpty() || sending) return;
  sending = true;
  sendButton->setEnabled(false);
  kit::detach(
      [](QPointer<FeedPostScreen> self, QString postId, QString reply) -> kit::Task<void> {
        try {
          auto adding = self->feed.addComment(postId, reply);
          FeedWrite write = co_await adding;
          // The field is cleared once addComment() has returned, before the write is finished; if
          // addComment() throws, the text stays for another try. sending is still true here, so
          // the textChanged this sets off keeps the button disabled.
          if (self) self->replyField->clear();
          auto done = write.done();
          co_await done;
        } catch (...) {
          if (self) ErrorHandler::show(self, std::current_exception(), {.message = u"Could not post the reply."_s});
        }
        if (!self) co_return;
        self->sending = false;
        // The field is read again because a new reply may have been typed during the write, while
        // the textChanged handler held the button off.
        self->sendButton->setEnabled(!self->replyField->toPlainText().trimmed().isEmpty());
      }(this, feedPost.id, reply),
      u"FeedPostScreen.send"_s);
}

namespace {
[[maybe_unused]] const bool feedPostScreenDestination = Destinations::add<destination::FeedPostPage>(
    destination::feedPost, [](const destination::FeedPostPage &p) { return new FeedPostScreen(p.post, p.business); });
}  // namespace
