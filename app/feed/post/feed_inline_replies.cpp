/*
 * Shows the replies under a feed post card and lets the user like, answer and write them. Two live
 * streams, the comments and the ids of comments the user has liked, store their latest values and
 * call render(), which rebuilds the list from that state. Rows write nothing themselves: they
 * signal a like or an answer, and FeedInlineReplies runs the write or sets the reply target.
 * Writes run as detached tasks that may outlive the widget, and changes to the list come back
 * through the streams.
 */
#include "app/feed/post/feed_inline_replies.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/common/text/text_select_sheet.h"
#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/feed/feed_service.h"
#include "app/feed/feed_markup.h"
#include "app/common/text/text_field_controller.h"
#include "app/common/adlam/adlam_input.h"
#include "app/common/adlam/adlam_keyboard.h"
#include "app/common/adlam/translation_line.h"
#include "app/feed/cards/feed_avatar.h"
#include "app/feed/cards/feed_card_handlers.h"
#include "app/feed/feed_layout.h"
#include "app/feed/cards/feed_post_card.h"
#include "app/feed/post/feed_reply_target.h"
#include "app/feed/cards/feed_text.h"
#include "app/feed/composer/mention_suggestions.h"
#include "app/assistant/kesu_avatar.h"
#include "app/common/paste_assist.h"
#include "app/common/text/talvik_time.h"
#include "app/common/verified_tick.h"
#include "cloud/auth/auth.h"
#include "kit/clock.h"
#include "kit/ui/icons.h"
#include "kit/ui/snack_bars.h"
#include "kit/ui/theme.h"
#include "kit/ui/theme_color.h"

using namespace Qt::StringLiterals;

namespace {

const QColor inlineRepliesRed(0xFFDC2626);

// Plain text is forced because callers pass in names and reply text written by users, which QLabel
// could otherwise take for rich text.
QLabel *inlineMuted(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  kit::setThemedPalette(label, QPalette::WindowText, FeedTones::tone(&FeedTones::muted));
  return label;
}

QPushButton *inlineTextButton(const QString &name, const QString &text, QWidget *parent) {
  auto *b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

}  // namespace

// ---- ReplyRow ----

ReplyRow::ReplyRow(FeedComment comment, bool liked, QWidget *parent) : QWidget(parent), reply(std::move(comment)) {
  setObjectName(u"replyRow"_s);
  const FeedTones tones = FeedTones::current();
  const kit::ThemeData &theme = kit::theme();
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 4, 0, 4);
  row->setSpacing(8);
  assistant = reply.authorId == u"kesu"_s;
  QWidget *avatar = assistant ? static_cast<QWidget *>(new KesuAvatar(30, false, this))
                              : new FeedAvatar(reply.authorName, reply.authorPhotoUrl, 15, false, this);
  avatar->setCursor(Qt::PointingHandCursor);
  // The avatar is handled as a plain QWidget with no click signal, so the event filter does that
  // job. It recognises the avatar by the object name set next, so the two names must stay the
  // same.
  avatar->installEventFilter(this);
  avatar->setObjectName(u"replyAvatar"_s);
  row->addWidget(avatar, 0, Qt::AlignTop);
  auto *column = new QVBoxLayout;
  column->setSpacing(2);
  row->addLayout(column, 1);

  auto *bubble = new QFrame(this);
  bubble->setObjectName(u"replyBubble"_s);
  // The tint is worked out from the theme passed in: 10% accent when dark, 6% when light. HexArgb
  // is needed because the default colour name drops the alpha. The #replyBubble selector keeps the
  // background off the child widgets.
  kit::setThemedStyleSheet(bubble, [](const kit::ThemeData &t) {
    QColor tint = FeedTones::of(t.isDark()).accent;
    tint.setAlphaF(t.isDark() ? 0.10 : 0.06);
    return u"#replyBubble { background: %1; border-radius: 12px; }"_s.arg(tint.name(QColor::HexArgb));
  });
  auto *inside = new QVBoxLayout(bubble);
  inside->setContentsMargins(10, 6, 10, 6);
  inside->setSpacing(2);
  auto *header = new QHBoxLayout;
  header->setSpacing(4);
  author = new QPushButton(reply.authorName, bubble);
  author->setObjectName(u"replyAuthor"_s);
  author->setFlat(true);
  author->setCursor(Qt::PointingHandCursor);
  QFont bold = theme.font(theme.text.labelLarge);
  bold.setBold(true);
  author->setFont(bold);
  author->setStyleSheet(u"QPushButton { border: none; padding: 0; text-align: left; }"_s);
  header->addWidget(author);
  header->addWidget(new VerifiedTick(reply.authorId, bubble));
  header->addStretch(1);
  inside->addLayout(header);
  if (!reply.replyToAuthorName.isEmpty()) {
    auto *to = inlineMuted(u"replying to "_s + reply.replyToAuthorName, bubble);
    to->setObjectName(u"replyReplyingTo"_s);
    inside->addWidget(to);
  }
  auto *text = new FeedText(reply.text, bubble);
  text->setObjectName(u"replyText"_s);
  text->setContextMenuPolicy(Qt::CustomContextMenu);
  // The custom policy makes Qt send this signal in place of the text's own menu. The sheet gets
  // the text with its markup taken out.
  connect(text, &QWidget::customContextMenuRequested, this, [this] {
    kit::detach(TextSelectSheet::show(this, FeedMarkup::plain(reply.text), u"Copy from this comment"_s), u"ReplyRow.select"_s);
  });
  inside->addWidget(text);
  inside->addWidget(new TranslationLine(FeedMarkup::plain(reply.text), TranslateKind::feedComment, std::nullopt, bubble));
  column->addWidget(bubble);

  auto *under = new QHBoxLayout;
  under->setSpacing(10);
  // A createdAt that cannot be parsed shows as the current time.
  const std::optional<QDateTime> at = kit::parseIso(reply.createdAt);
  under->addWidget(new TalvikTime(at ? at->toLocalTime() : kit::Clock::now(), {}, {}, this));
  // A count of zero leaves the heart without a number.
  heart = new QPushButton(reply.likeCount >= 1 ? QString::number(reply.likeCount) : QString(), this);
  heart->setObjectName(u"replyLike"_s);
  heart->setFlat(true);
  heart->setCursor(Qt::PointingHandCursor);
  heart->setProperty("liked", liked);
  heart->setIcon(kit::Icons::icon(liked ? u"favorite"_s : u"favorite_border"_s, liked ? inlineRepliesRed : tones.muted, 16));
  QFont countFont = heart->font();
  countFont.setBold(true);
  heart->setFont(countFont);
  if (liked) heart->setStyleSheet(u"color: %1;"_s.arg(inlineRepliesRed.name()));
  answer = inlineTextButton(u"replyAnswer"_s, u"Reply"_s, this);
  answer->setFont(countFont);
  FeedLayout::setToneColor(answer, &FeedTones::accent);
  under->addWidget(heart);
  under->addWidget(answer);
  under->addStretch(1);
  column->addLayout(under);

  // The clicks are passed on as signals, because the row knows neither the post's id nor the reply
  // bar.
  connect(heart, &QPushButton::clicked, this, &ReplyRow::like);
  connect(answer, &QPushButton::clicked, this, &ReplyRow::replyTo);
  connect(author, &QPushButton::clicked, this, [this] { feedcard::openProfile(this, reply.authorId); });
}

bool ReplyRow::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::MouseButtonRelease && watched->objectName() == u"replyAvatar"_s) {
    feedcard::openProfile(this, reply.authorId);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// ---- FeedInlineReplies ----

FeedInlineReplies::FeedInlineReplies(FeedPost given, std::function<void()> viewAllAction, std::function<void()> hideAction,
                                     QWidget *parent)
    : QWidget(parent), post(std::move(given)), onViewAll(std::move(viewAllAction)), onHide(std::move(hideAction)) {
  setObjectName(u"FeedInlineReplies"_s);
  const FeedTones tones = FeedTones::current();
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(12, 4, 12, 8);
  column->setSpacing(6);
  // Without a hide action there is no button, and hideButton() returns null.
  if (onHide) {
    hide = inlineTextButton(u"hideReplies"_s, u"Hide replies"_s, this);
    hide->setIcon(kit::Icons::icon(u"expand_less"_s, tones.muted, 16));
    connect(hide, &QPushButton::clicked, this, [this] { onHide(); });
    column->addWidget(hide, 0, Qt::AlignRight);
  }
  auto *list = new QWidget(this);
  // The list has a layout of its own so that render() can empty it without touching the hide
  // button, the target line or the reply bar.
  listBox = new QVBoxLayout(list);
  listBox->setContentsMargins(0, 0, 0, 0);
  listBox->setSpacing(2);
  column->addWidget(list);

  targetRow = new FeedReplyTarget(this);
  column->addWidget(targetRow);
  // Cancelling drops the comment being answered but leaves the typed text, which is then sent as a
  // reply to the post itself.
  connect(targetRow, &FeedReplyTarget::cancelled, this, [this] {
    target.reset();
    refreshBar();
  });

  auto *bar = new QHBoxLayout;
  bar->setSpacing(8);
  QString myName, myPhoto;
  // With no auth or nobody signed in, the name and photo stay empty and the avatar is built from
  // those.
  if (cloud::Auth *auth = AppCloud::auth())
    if (const auto me = auth->currentUser()) {
      myName = me->displayName;
      myPhoto = me->photoUrl;
    }
  bar->addWidget(new FeedAvatar(myName, myPhoto, 15, false, this), 0, Qt::AlignBottom);
  input = new QPlainTextEdit(this);
  input->setObjectName(u"inlineReplyField"_s);
  input->setPlaceholderText(u"Write a reply…"_s);
  const int lineHeight = input->fontMetrics().lineSpacing();
  input->setFixedHeight(lineHeight * 2 + 12);
  input->installEventFilter(this);
  // Inside out: the Adlam wrapper, then the paste chip.
  auto *controller = new app::TextFieldController(input, input);
  adlam = new AdlamInput(controller, input);
  paste = new PasteAssist(controller, adlam, {}, this);
  // Only the outer wrapper goes into the bar, since it holds the Adlam wrapper and the field
  // inside it.
  bar->addWidget(paste, 1);
  send = new QPushButton(this);
  send->setObjectName(u"inlineReplySend"_s);
  send->setFixedSize(32, 32);
  bar->addWidget(send, 0, Qt::AlignBottom);
  suggestions = new MentionSuggestions(input, this);
  column->addWidget(suggestions);
  column->addLayout(bar);
  // The card around these replies is measured by its list: a list of people opening or closing asks
  // for a new height.
  connect(suggestions, &MentionSuggestions::resultsChanged, this, [this] {
    updateGeometry();
    if (QWidget *host = parentWidget()) host->updateGeometry();
  });
  connect(input, &QPlainTextEdit::textChanged, this, [this] { refreshBar(); });
  connect(send, &QPushButton::clicked, this, [this] { sendReply(); });

  const FeedService feed;
  // Fresh data clears an earlier failure. An error keeps the last comments stored, but render()
  // looks at failure first, so the notice replaces the list until data arrives again.
  commentsSub = feed.watchComments(post.id).listen(
      this,
      [this](const QList<FeedComment> &list) {
        comments = list;
        failure = nullptr;
        render();
      },
      [this](std::exception_ptr e) {
        failure = e;
        render();
      });
  // An error here is dropped on purpose: the replies stay readable, and the hearts keep the last
  // known set of likes.
  likedSub = feed.watchMyLikedCommentIds(post.id).listen(
      this,
      [this](const QSet<QString> &ids) {
        likedIds = ids;
        render();
      },
      [](std::exception_ptr) {});
  // The first draw does not wait for the cloud; it can use the replies that came with the post.
  render();
  refreshBar();
}

QToolButton *FeedInlineReplies::cancelButton() const { return targetRow->cancelButton(); }

QString FeedInlineReplies::notice() const { return noticeLabel ? noticeLabel->text() : QString(); }

// Text made only of spaces or line breaks counts as empty, the same test that sendReply() makes
// before it sends.
bool FeedInlineReplies::sendEnabled() const { return !input->toPlainText().trimmed().isEmpty(); }

// Call this after each change to target or to the text: it is what brings the send button and the
// target line in step with them.
void FeedInlineReplies::refreshBar() {
  const bool on = sendEnabled();
  send->setProperty("active", on);
  FeedLayout::styleSendButton(send, on, u"arrow_upward"_s, 16, 18);
  targetRow->setTarget(target);
}

// Rebuilds the list from the stored state. A failure wins, then the live comments, then the
// replies carried by the post, and last a waiting line with the latest reply or a loading text.
void FeedInlineReplies::render() {
  // Deletion is deferred because a rebuild may come while a signal from one of these rows is still
  // being handled. Rows also sit in the layout, so the loop below reaches them again; a second
  // deleteLater has no further effect.
  for (ReplyRow *row : replyRows) row->deleteLater();
  replyRows.clear();
  while (QLayoutItem *item = listBox->takeAt(0)) {
    if (QWidget *w = item->widget(); w) w->deleteLater();
    // takeAt() hands the layout item over to the caller, and deleting it does not delete its
    // widget.
    delete item;
  }
  // Both widgets were just scheduled for deletion. Unless the pointers are cleared,
  // viewAllButton() and notice() would reach into freed objects.
  viewAll = nullptr;
  noticeLabel = nullptr;
  QList<FeedComment> list;
  if (failure) {
    noticeLabel = inlineMuted(u"Could not load replies."_s, this);
  } else if (comments) {
    list = *comments;
    if (list.isEmpty()) noticeLabel = inlineMuted(u"No replies yet. Be the first."_s, this);
  } else if (!post.recentReplies.isEmpty()) {
    // list runs newest first, as watchComments() delivers it. The post's own replies are stored
    // the other way round, so they are walked backwards.
    for (auto it = post.recentReplies.crbegin(); it != post.recentReplies.crend(); ++it) list << *it;
  } else {
    auto *waiting = new QWidget(this);
    auto *line = new QHBoxLayout(waiting);
    line->setContentsMargins(0, 0, 0, 0);
    auto *spin = new QLabel(waiting);
    kit::Icons::show(spin, u"hourglass_empty"_s, FeedTones::current().muted, 14);
    line->addWidget(spin);
    noticeLabel = inlineMuted(post.latestReply ? post.latestReply->authorName + u": "_s + post.latestReply->text
                                               : u"Loading replies…"_s,
                              waiting);
    line->addWidget(noticeLabel, 1);
    noticeLabel->setObjectName(u"repliesNotice"_s);
    listBox->addWidget(waiting);
  }
  // The waiting line's label has the waiting widget as its parent and is already placed. Only a
  // notice made directly on this widget still has to be added.
  if (noticeLabel && noticeLabel->parentWidget() == this) {
    noticeLabel->setObjectName(u"repliesNotice"_s);
    listBox->addWidget(noticeLabel);
  }
  if (!list.isEmpty()) {
    // With 9 live comments and a commentCount of 9, six rows show and the button reads "View all 9
    // replies". The count comes from the post given to the constructor, not from the live list.
    const QList<FeedComment> newest = list.mid(0, 6);
    if (newest.size() < post.commentCount && onViewAll) {
      viewAll = inlineTextButton(u"viewAllReplies"_s, u"View all %1 replies"_s.arg(post.commentCount), this);
      QFont bold = viewAll->font();
      bold.setBold(true);
      viewAll->setFont(bold);
      viewAll->setStyleSheet(u"text-align: left;"_s);
      connect(viewAll, &QPushButton::clicked, this, [this] { onViewAll(); });
      listBox->addWidget(viewAll, 0, Qt::AlignLeft);
    }
    // Walking backwards puts the oldest of the six on top and the newest next to the reply bar.
    for (auto it = newest.crbegin(); it != newest.crend(); ++it) {
      const FeedComment c = *it;
      const bool liked = likedIds.contains(c.commentId);
      auto *row = new ReplyRow(c, liked, this);
      // The row's liked state is copied into the handler, so a click asks for the opposite of what
      // the row shows. The heart itself changes only when the stream of liked ids or comments
      // causes a new render.
      connect(row, &ReplyRow::like, this, [this, c, liked] {
        // The coroutine lambda captures nothing and takes its data as parameters. Parameters are
        // copied into the coroutine's frame, while captures would be gone with the temporary
        // lambda after the first suspension. The QPointer turns null if the widget goes away
        // before the write ends.
        kit::detach(
            [](QPointer<FeedInlineReplies> self, QString postId, QString id, bool to) -> kit::Task<void> {
              try {
                const FeedService feed;
                auto liking = feed.setCommentLiked(postId, id, to);
                co_await liking;
              } catch (...) {
                if (self) ErrorHandler::show(self, std::current_exception(), {.message = u"Could not save your like."_s});
              }
            }(this, post.id, c.commentId, !liked),
            u"FeedInlineReplies.like"_s);
      });
      connect(row, &ReplyRow::replyTo, this, [this, c] {
        // The comment is copied, so the target survives the row, which the next render deletes.
        target = c;
        refreshBar();
        input->setFocus(Qt::OtherFocusReason);
      });
      replyRows << row;
      listBox->addWidget(row);
    }
  }
  updateGeometry();
  if (QWidget *host = parentWidget()) host->updateGeometry();
}

void FeedInlineReplies::sendReply() {
  const QString text = input->toPlainText().trimmed();
  if (text.isEmpty()) return;
  // The target is copied before the reset below, which would otherwise lose who is being answered.
  // The field is cleared before the write starts, so the next reply can be typed at once.
  const std::optional<FeedComment> to = target;
  input->clear();
  target.reset();
  refreshBar();
  kit::detach(
      [](QPointer<FeedInlineReplies> self, QString postId, QString text, std::optional<FeedComment> to) -> kit::Task<void> {
        // The snack bars are looked up before the first await, while the widget is sure to exist.
        // A failed reply can then still be reported after these replies have been closed.
        QPointer<kit::SnackBars> bars = self ? kit::SnackBars::of(self) : nullptr;
        try {
          FeedService feed;
          auto adding = feed.addComment(postId, text, to ? to->authorName : QString(), to ? to->commentId : QString());
          FeedWrite write = co_await adding;
          // Posting has two stages to wait for, the call itself and the write it returns. A
          // failure in either ends up in the same catch.
          auto done = write.done();
          co_await done;
        } catch (...) {
          const std::exception_ptr e = std::current_exception();
          ErrorHandler::recordError(e, {}, u"Inline reply"_s);
          if (bars) {
            kit::SnackBarData data;
            data.text = u"Your reply could not be posted. "_s + ErrorHandler::getMessage(e);
            bars->show(std::move(data));
          }
        }
      }(this, post.id, text, to),
      u"FeedInlineReplies.send"_s);
}

bool FeedInlineReplies::eventFilter(QObject *watched, QEvent *event) {
  if (watched == input && event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    // With people suggested, Enter belongs to the list: it picks the highlighted one.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier) &&
        !suggestions->isOpen()) {
      // Returning true keeps the Enter from also adding a line break. With Shift held, the key
      // goes on to the field and makes a new line.
      sendReply();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

bool FeedInlineReplies::event(QEvent *event) {
  // The base class goes first so that the layout has dealt with the request before the host is
  // asked to measure again.
  const bool handled = QWidget::event(event);
  // A pill, the paste chip or the Adlam keyboard coming or going changes the height the card must keep.
  if (event->type() == QEvent::LayoutRequest)
    if (QWidget *host = parentWidget()) host->updateGeometry();
  return handled;
}

void FeedInlineReplies::install() {
  FeedPostCard::setRepliesFactory([](const FeedPost &post, FeedCardActions *actions, QWidget *parent) -> QWidget * {
    // The replies may outlive the card's actions, so both callbacks check this guarded pointer
    // before they emit.
    QPointer<FeedCardActions> hooks(actions);
    return new FeedInlineReplies(
        post, [hooks, post] { if (hooks) emit hooks->open(post); },
        [hooks, post] { if (hooks) emit hooks->toggleReplies(post); }, parent);
  });
}

namespace {
// The constant exists for its side effect: its initializer registers the factory at program start,
// before main() runs. No QApplication made in main() exists yet, so install() must not create
// widgets itself; the factory does that later, when a card calls it. If this object file is not
// linked in, nothing is registered from here.
[[maybe_unused]] const bool feedInlineRepliesInstalled = [] {
  FeedInlineReplies::install();
  return true;
}();
}  // namespace
