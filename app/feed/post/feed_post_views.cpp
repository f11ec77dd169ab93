/*
 * Builds the reply rows, reply bar, thread spine and removal notice, and leaves all service calls
 * to their owner. A CommentRow is fixed once constructed, with no way to change its text, like
 * state or menu, so new data means a new row; its signals carry no arguments and the receiver must
 * know which reply it belongs to. PostReplyComposer keeps the typed text and a busy flag, and
 * refresh() derives the send button from the two. Its owner answers sendRequested by reading
 * text(), calling setSending(true), and later clear() and setSending(false).
 */
#include "app/feed/post/feed_post_views.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/common/text/text_select_sheet.h"
#include "app/common/app_cloud.h"
#include "app/common/text/text_field_controller.h"
#include "app/common/adlam/adlam_input.h"
#include "app/common/adlam/adlam_keyboard.h"
#include "app/common/paste_assist.h"
#include "app/feed/feed_markup.h"
#include "app/common/app_loading_states.h"
#include "app/common/adlam/translation_line.h"
#include "app/feed/cards/feed_avatar.h"
#include "app/feed/feed_layout.h"
#include "app/feed/post/feed_reply_target.h"
#include "app/feed/cards/feed_text.h"
#include "app/feed/composer/mention_suggestions.h"
#include "app/assistant/kesu_avatar.h"
#include "app/common/text/talvik_time.h"
#include "app/common/verified_tick.h"
#include "cloud/auth/auth.h"
#include "kit/clock.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"
#include "kit/ui/theme_color.h"

using namespace Qt::StringLiterals;

namespace {

const QColor postViewsRed(0xFFDC2626);

// A time that cannot be parsed, an empty one included, falls back to the current time, so such a
// reply looks just written.
QDateTime postViewsTimeOf(const QString &iso) {
  const std::optional<QDateTime> t = kit::parseIso(iso);
  return t ? t->toLocalTime() : kit::Clock::now();
}

// The two avatars take different measures: a radius of 17 is passed to KesuAvatar as a size of 34.
QWidget *postViewsAvatar(const QString &authorId, const QString &name, const QString &photo, int radius, QWidget *parent) {
  if (authorId == u"kesu"_s) return new KesuAvatar(radius * 2, false, parent);
  return new FeedAvatar(name, photo, radius, false, parent);
}

QPushButton *postViewsPill(const QString &name, const QString &icon, const QString &text, QWidget *parent) {
  auto *pill = new QPushButton(text, parent);
  pill->setObjectName(name);
  pill->setFlat(true);
  pill->setCursor(Qt::PointingHandCursor);
  pill->setIcon(kit::Icons::icon(icon, FeedTones::current().accent, 16));
  return pill;
}

// The signed-in account's name and photo for the reply bars' avatars.
std::pair<QString, QString> postViewsMe() {
  // With no auth object or no signed-in user this falls through to a pair of empty strings.
  if (cloud::Auth *auth = AppCloud::auth())
    if (const auto user = auth->currentUser()) return {user->displayName, user->photoUrl};
  return {};
}

}  // namespace

// ---- CommentRow ----

CommentRow::CommentRow(FeedComment comment, bool canDelete, bool liked, QWidget *parent)
    : QWidget(parent), entry(std::move(comment)) {
  setObjectName(u"commentRow"_s);
  setAttribute(Qt::WA_Hover);
  const kit::ThemeData &theme = kit::theme();
  const FeedTones tones = FeedTones::current();
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(10);
  // The constructor reads entry from here on, because its comment argument has already been moved
  // into it.
  row->addWidget(postViewsAvatar(entry.authorId, entry.authorName, entry.authorPhotoUrl, 17, this), 0, Qt::AlignTop);
  auto *column = new QVBoxLayout;
  column->setSpacing(4);
  row->addLayout(column, 1);

  auto *header = new QHBoxLayout;
  header->setSpacing(4);
  auto *name = new QLabel(entry.authorName, this);
  name->setObjectName(u"commentAuthor"_s);
  QFont bold = theme.font(theme.text.titleSmall);
  bold.setBold(true);
  name->setFont(bold);
  // Names are typed by users. Without this QLabel would guess the format and could render a name
  // holding tags as rich text.
  name->setTextFormat(Qt::PlainText);
  name->setMinimumWidth(0);
  name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  header->addWidget(name);
  header->addWidget(new VerifiedTick(entry.authorId, this));
  auto *time = new TalvikTime(postViewsTimeOf(entry.createdAt), u"· "_s, {}, this);
  kit::setThemedPalette(time->label(), QPalette::WindowText, FeedTones::tone(&FeedTones::muted));
  header->addWidget(time);
  header->addStretch(1);
  // Without the right to delete, no button or menu is made and both pointers stay null.
  if (canDelete) {
    more = new QToolButton(this);
    more->setObjectName(u"commentMore"_s);
    more->setToolTip(u"More"_s);
    more->setAutoRaise(true);
    more->setIcon(kit::Icons::icon(u"more_horiz"_s, tones.muted, 18));
    auto *menu = new QMenu(more);
    deleteEntry = menu->addAction(kit::Icons::icon(u"delete_outline"_s, tones.text, 18), u"Delete reply"_s);
    connect(deleteEntry, &QAction::triggered, this, &CommentRow::remove);
    more->setMenu(menu);
    // The button has no action of its own, so one press opens the menu at once.
    more->setPopupMode(QToolButton::InstantPopup);
    header->addWidget(more);
  }
  column->addLayout(header);

  // Both tests are needed: an answer whose target has no name gets no line rather than a "Replying
  // to" with nothing after it.
  if (entry.isReply() && !entry.replyToAuthorName.isEmpty()) {
    target = new QLabel(u"Replying to "_s + entry.replyToAuthorName, this);
    target->setObjectName(u"commentReplyingTo"_s);
    target->setTextFormat(Qt::PlainText);
    kit::setThemedPalette(target, QPalette::WindowText, FeedTones::tone(&FeedTones::accent));
    column->addWidget(target);
  }
  auto *text = new FeedText(entry.text, this);
  text->setObjectName(u"commentText"_s);
  // Qt emits customContextMenuRequested just under this policy, so without it the copy sheet would
  // not open.
  text->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(text, &QWidget::customContextMenuRequested, this, [this] {
    kit::detach(TextSelectSheet::show(this, FeedMarkup::plain(entry.text), u"Copy from this comment"_s),
                u"CommentRow.select"_s);
  });
  column->addWidget(text);
  // Translation, like the copy sheet, works on the plain form of the text, while FeedText above
  // gets it with its markup.
  column->addWidget(new TranslationLine(FeedMarkup::plain(entry.text), TranslateKind::feedComment, std::nullopt, this));

  auto *pills = new QHBoxLayout;
  pills->setSpacing(6);
  likePill = postViewsPill(u"commentLike"_s, liked ? u"favorite"_s : u"favorite_border"_s, likeLabel(entry.likeCount), this);
  // postViewsPill draws its icon in the accent colour, so a liked pill has its icon set again in
  // red. The style sheet does the same for the count, as "color: #dc2626;".
  if (liked) {
    likePill->setIcon(kit::Icons::icon(u"favorite"_s, postViewsRed, 16));
    likePill->setStyleSheet(u"color: %1;"_s.arg(postViewsRed.name()));
  }
  likePill->setProperty("liked", liked);
  replyPill = postViewsPill(u"commentReply"_s, u"reply"_s, u"Reply"_s, this);
  pills->addWidget(likePill);
  pills->addWidget(replyPill);
  pills->addStretch(1);
  column->addLayout(pills);
  connect(likePill, &QPushButton::clicked, this, &CommentRow::like);
  connect(replyPill, &QPushButton::clicked, this, &CommentRow::reply);
}

// Counts of 0 and below read "Like", while 1 reads "1".
QString CommentRow::likeLabel(qint64 count) { return count < 1 ? u"Like"_s : QString::number(count); }

// The pills and the menu button handle their own clicks, so those do not count as a tap on the
// row. The widget that took the press also gets the release, even outside its bounds, so the rect
// test lets the user drag away to call the tap off.
void CommentRow::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit reply();
  QWidget::mouseReleaseEvent(event);
}

void CommentRow::enterEvent(QEnterEvent *event) {
  hovered = true;
  update();
  QWidget::enterEvent(event);
}

void CommentRow::leaveEvent(QEvent *event) {
  hovered = false;
  update();
  QWidget::leaveEvent(event);
}

// Paints just the hover tint. Child widgets are drawn after their parent, so text and pills stay
// on top of it.
void CommentRow::paintEvent(QPaintEvent *) {
  if (!hovered) return;
  QPainter p(this);
  p.fillRect(rect(), FeedTones::current().hover);
}

// ---- PostReplyComposer ----

PostReplyComposer::PostReplyComposer(QWidget *parent) : QWidget(parent) {
  setObjectName(u"replyComposer"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(12, 8, 12, 8);
  column->setSpacing(6);

  target = new FeedReplyTarget(this);
  column->addWidget(target);

  auto *row = new QHBoxLayout;
  row->setSpacing(8);
  // Read once when the bar is built; a later change of name or photo does not reach this avatar.
  const auto [myName, myPhoto] = postViewsMe();
  row->addWidget(new FeedAvatar(myName, myPhoto, 17, false, this), 0, Qt::AlignBottom);
  input = new QPlainTextEdit(this);
  input->setObjectName(u"replyField"_s);
  input->setPlaceholderText(u"Post your reply"_s);
  // Tab moves on to the next control instead of being typed into the reply.
  input->setTabChangesFocus(true);
  const int line1 = input->fontMetrics().lineSpacing();
  input->setMinimumHeight(line1 + 16);
  input->setMaximumHeight(line1 * 6 + 16);
  input->setFixedHeight(line1 * 2 + 16);
  // Inside out: the Adlam wrapper, then the paste chip.
  auto *controller = new app::TextFieldController(input, input);
  adlam = new AdlamInput(controller, input);
  paste = new PasteAssist(controller, adlam, {}, this);
  // Just the outermost wrapper goes into the row, as the field and the Adlam wrapper sit inside
  // it.
  row->addWidget(paste, 1);
  send = new QPushButton(this);
  send->setObjectName(u"replySend"_s);
  send->setToolTip(u"Send"_s);
  send->setFixedSize(36, 36);
  send->setIcon(kit::Icons::icon(u"arrow_upward"_s, Qt::white, 20));
  row->addWidget(send, 0, Qt::AlignBottom);
  // Made after the field because it needs it, yet added to the column before the row, so
  // suggestions appear above the field.
  suggestions = new MentionSuggestions(input, this);
  column->addWidget(suggestions);
  column->addLayout(row);

  connect(input, &QPlainTextEdit::textChanged, this, [this] { refresh(); });
  connect(send, &QPushButton::clicked, this, [this] {
    if (send->isEnabled()) emit sendRequested();
  });
  connect(target, &FeedReplyTarget::cancelled, this, &PostReplyComposer::cancelReply);
  // Gives the button its first state, off for the empty field. It has to come after input and send
  // are set, since refresh() uses both and neither pointer has a default.
  refresh();
}

// Changes the target line and the hint but not the typed text. An empty value returns the bar to
// answering the post itself.
void PostReplyComposer::setReplyTo(const std::optional<FeedComment> &to) {
  target->setTarget(to);
  input->setPlaceholderText(to ? u"Reply"_s : u"Post your reply"_s);
}

void PostReplyComposer::setSending(bool on) {
  busy = on;
  refresh();
}

QToolButton *PostReplyComposer::cancelButton() const { return target->cancelButton(); }

// Returned as typed, with outer spaces and line breaks, so the caller has to trim it.
QString PostReplyComposer::text() const { return input->toPlainText(); }

// Emptying the field fires textChanged, which runs refresh() and switches the send button off.
void PostReplyComposer::clear() { input->clear(); }

void PostReplyComposer::focusField() { input->setFocus(Qt::OtherFocusReason); }

// The one place that decides whether sending is possible. A text of spaces and line breaks trims
// to nothing and keeps the button off. When a send ends, a field still holding text after a
// failure turns it back on, while a cleared field leaves it off.
void PostReplyComposer::refresh() {
  const bool on = !busy && !input->toPlainText().trimmed().isEmpty();
  send->setEnabled(on);
  FeedLayout::styleSendButton(send, on, busy ? u"hourglass_empty"_s : u"arrow_upward"_s, 18, 20);
  send->setProperty("busy", busy);
}

// ---- ThreadSpine, the removed notice ----

ThreadSpine::ThreadSpine(QWidget *parent) : QWidget(parent) {
  setObjectName(u"threadSpine"_s);
  setFixedHeight(18);
}

void ThreadSpine::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor c = FeedTones::current().accent;
  // Fades a local copy of the accent colour to 35 percent.
  c.setAlphaF(0.35);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  // A bar from x 32 to 35 over the full height. The corner radius of 1.5 is half its width of 3,
  // which makes the ends fully round.
  p.drawRoundedRect(QRectF(32, 0, 3, height()), 1.5, 1.5);
}

AppEmptyState *makePostRemoved(QWidget *parent) {
  AppEmptyStateOptions o;
  // The icon gets its colour once, from the tones in force when the notice is built.
  o.icon = kit::Icons::icon(u"visibility_off"_s, FeedTones::current().muted, 40);
  o.title = u"This post is no longer available"_s;
  o.message = u"The person who wrote it has taken it down."_s;
  auto *notice = new AppEmptyState(std::move(o), parent);
  notice->setObjectName(u"postRemoved"_s);
  return notice;
}
