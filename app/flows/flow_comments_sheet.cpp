/*
 * Shows a video's comments as a live threaded list above a composer. Each delivery from the
 * comment stream replaces the stored list, and render rebuilds the rows from it. A row writes
 * nothing itself: it emits signals, and the sheet answers by starting a reply, deleting or opening
 * a profile. The composer is drawn by refreshComposer from two members, the reply target and the
 * sending flag, so a change to either must be followed by a call to it. Posting and deleting run
 * as coroutines that check the sheet still exists after their wait.
 */
#include "app/flows/flow_comments_sheet.h"

#include <QEasingCurve>
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

#include "app/common/adlam/adlam_input.h"
#include "app/common/adlam/script_direction.h"
#include "app/common/adlam/translation_line.h"
#include "app/common/app_cloud.h"
#include "app/common/busy_button.h"
#include "app/common/errors/error_handler.h"
#include "app/common/paste_assist.h"
#include "app/common/text/talvik_time.h"
#include "app/common/text/text_field_controller.h"
#include "app/common/text/text_select_sheet.h"
#include "app/common/verified_tick.h"
#include "app/flows/flow_face.h"
#include "app/shell/navigation/route_actions.h"
#include "kit/ui/dialogs.h"
#include "kit/clock.h"
#include "kit/ui/icons.h"
#include "kit/ui/motion.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

const QString flowCommentFallbackName = u"Talvik user"_s;

QString flowCommentNameOr(const QString &name) { return name.isEmpty() ? flowCommentFallbackName : name; }

QLabel *flowCommentDim(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  QPalette pal = label->palette();
  // Dimming puts alpha on the palette's own text colour, so the label follows the theme it is made
  // under.
  QColor dim = pal.color(QPalette::WindowText);
  dim.setAlphaF(0.7);  // 0.6 falls under 4.5:1 on the light sheet
  pal.setColor(QPalette::WindowText, dim);
  label->setPalette(pal);
  return label;
}

}  // namespace

// ---- FlowCommentRow ----

FlowCommentRow::FlowCommentRow(FlowComment comment, bool mine, QWidget *parent) : QWidget(parent), shown(std::move(comment)) {
  setObjectName(u"flowCommentRow"_s);
  const bool isReply = shown.isReply();
  auto *row = new QHBoxLayout(this);
  // A reply is indented by 44 pixels and gets a smaller face, 28 against 36, which is what makes
  // the thread visible.
  row->setContentsMargins(isReply ? 44 : 0, 6, 0, 6);
  row->setSpacing(10);
  face = new FlowFace(shown.authorName, shown.authorPhotoUrl, isReply ? 28 : 36, false, this);
  face->setObjectName(u"flowCommentAvatar"_s);
  face->setCursor(Qt::PointingHandCursor);
  // The face is watched from outside: eventFilter turns a release on it into authorRequested, the
  // same signal the name button sends.
  face->installEventFilter(this);
  row->addWidget(face, 0, Qt::AlignTop);

  auto *column = new QVBoxLayout;
  column->setSpacing(2);
  row->addLayout(column, 1);
  if (isReply) {
    auto *line = new QHBoxLayout;
    line->setSpacing(4);
    auto *arrow = new QLabel(this);
    kit::Icons::show(arrow, u"subdirectory_arrow_right"_s, palette().color(QPalette::WindowText), 14);
    line->addWidget(arrow);
    replyingTo = flowCommentDim(u"Replying to "_s + flowCommentNameOr(shown.replyToAuthorName), this);
    replyingTo->setObjectName(u"flowCommentReplyingTo"_s);
    line->addWidget(replyingTo, 1);
    column->addLayout(line);
  }
  auto *header = new QHBoxLayout;
  header->setSpacing(6);
  name = new QPushButton(shownName(), this);
  name->setObjectName(u"flowCommentAuthor"_s);
  name->setFlat(true);
  name->setCursor(Qt::PointingHandCursor);
  QFont bold = name->font();
  bold.setBold(true);
  name->setFont(bold);
  name->setStyleSheet(u"QPushButton { border: none; padding: 0; text-align: left; }"_s);
  header->addWidget(name);
  header->addWidget(new VerifiedTick(shown.authorId, this));
  header->addWidget(new TalvikTime(shown.createdDate(), {}, {}, this));
  header->addStretch(1);
  // The caller decides ownership; the row does not know who is signed in.
  if (mine) {
    remove = new QToolButton(this);
    remove->setObjectName(u"flowCommentDelete"_s);
    remove->setAutoRaise(true);
    remove->setToolTip(u"Delete comment"_s);
    remove->setAccessibleName(u"Delete comment"_s);
    remove->setIcon(kit::Icons::icon(u"close"_s, palette().color(QPalette::WindowText), 16));
    connect(remove, &QToolButton::clicked, this, [this] { emit deleteRequested(shown); });
    header->addWidget(remove);
  }
  column->addLayout(header);

  text = new QLabel(shown.text, this);
  text->setObjectName(u"flowCommentText"_s);
  // Comment text comes from users, so markup in it has to show as typed and not be rendered by
  // QLabel.
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  if (const auto direction = app::textDirectionOf(shown.text)) {
    text->setLayoutDirection(*direction);
    text->setAlignment(*direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
  }
  text->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(text, &QWidget::customContextMenuRequested, this, [this] {
    kit::detach(TextSelectSheet::show(this, shown.text, u"Copy from this comment"_s), u"FlowCommentRow.select"_s);
  });
  column->addWidget(text);
  column->addWidget(new TranslationLine(shown.text, TranslateKind::flowComment, std::nullopt, this));

  reply = new QPushButton(u"Reply"_s, this);
  reply->setObjectName(u"flowCommentReply"_s);
  reply->setFlat(true);
  reply->setCursor(Qt::PointingHandCursor);
  reply->setIcon(kit::Icons::icon(u"reply"_s, palette().color(QPalette::WindowText), 14));
  reply->setAccessibleName(u"Reply to "_s + shownName());
  connect(reply, &QPushButton::clicked, this, [this] { emit replyRequested(shown); });
  column->addWidget(reply, 0, Qt::AlignLeft);

  connect(name, &QPushButton::clicked, this, [this] { emit authorRequested(shown.authorId); });
}

QString FlowCommentRow::shownName() const { return flowCommentNameOr(shown.authorName); }

bool FlowCommentRow::eventFilter(QObject *watched, QEvent *event) {
  if (watched == face && event->type() == QEvent::MouseButtonRelease) {
    emit authorRequested(shown.authorId);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// ---- FlowCommentsSheet ----

FlowCommentsSheet::FlowCommentsSheet(ExploreService givenService, ExploreVideoRecord givenRecord, QWidget *parent)
    : QWidget(parent), service(std::move(givenService)), record(std::move(givenRecord)), uid(AppCloud::currentUid()) {
  setObjectName(u"FlowCommentsSheet"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(16, 4, 16, 12);
  column->setSpacing(8);

  auto *top = new QHBoxLayout;
  top->setSpacing(8);
  heading = new QLabel(u"Comments"_s, this);
  heading->setObjectName(u"flowCommentsHeading"_s);
  QFont headingFont = heading->font();
  headingFont.setBold(true);
  headingFont.setPixelSize(17);
  heading->setFont(headingFont);
  top->addWidget(heading);
  // The count as the sheet opened; the list below is what is live.
  if (record.commentCount > 0) {
    count = flowCommentDim(QString::number(record.commentCount), this);
    count->setObjectName(u"flowCommentsCount"_s);
    top->addWidget(count);
  }
  top->addStretch(1);
  column->addLayout(top);

  scroller = new QScrollArea(this);
  scroller->setObjectName(u"flowCommentsList"_s);
  scroller->setWidgetResizable(true);
  scroller->setFrameShape(QFrame::NoFrame);
  listHolder = new QWidget(scroller);
  listBox = new QVBoxLayout(listHolder);
  listBox->setContentsMargins(0, 0, 0, 0);
  listBox->setSpacing(0);
  scroller->setWidget(listHolder);
  column->addWidget(scroller, 1);

  banner = new QFrame(this);
  banner->setObjectName(u"flowReplyBanner"_s);
  banner->setStyleSheet(u"#flowReplyBanner { border-left: 3px solid %1; padding-left: 8px; }"_s.arg(FlowFace::brandBlue().name()));
  auto *bannerRow = new QHBoxLayout(banner);
  bannerRow->setContentsMargins(8, 4, 0, 4);
  auto *bannerColumn = new QVBoxLayout;
  bannerColumn->setSpacing(0);
  bannerTitle = new QLabel(banner);
  bannerTitle->setObjectName(u"flowReplyBannerTitle"_s);
  bannerTitle->setTextFormat(Qt::PlainText);
  QFont bannerFont = bannerTitle->font();
  bannerFont.setBold(true);
  bannerTitle->setFont(bannerFont);
  bannerText = flowCommentDim(QString(), banner);
  bannerText->setObjectName(u"flowReplyBannerText"_s);
  bannerText->setWordWrap(true);
  // Caps the quoted comment at two lines; with a line spacing of 18 that is 38 pixels, and the
  // rest is cut off.
  bannerText->setMaximumHeight(bannerText->fontMetrics().lineSpacing() * 2 + 2);
  bannerColumn->addWidget(bannerTitle);
  bannerColumn->addWidget(bannerText);
  bannerRow->addLayout(bannerColumn, 1);
  stopReplying = new QToolButton(banner);
  stopReplying->setObjectName(u"flowStopReplying"_s);
  stopReplying->setAutoRaise(true);
  stopReplying->setToolTip(u"Stop replying"_s);
  stopReplying->setAccessibleName(u"Stop replying"_s);
  stopReplying->setIcon(kit::Icons::icon(u"close"_s, palette().color(QPalette::WindowText), 18));
  connect(stopReplying, &QToolButton::clicked, this, [this] { cancelReply(); });
  bannerRow->addWidget(stopReplying, 0, Qt::AlignTop);
  banner->hide();
  column->addWidget(banner);

  auto *inputRow = new QHBoxLayout;
  inputRow->setSpacing(8);
  field = new QPlainTextEdit(this);
  field->setObjectName(u"flowCommentField"_s);
  field->setTabChangesFocus(true);
  const int line = field->fontMetrics().lineSpacing();
  field->setMinimumHeight(line + 14);
  // The field may grow from one line to four: at a line spacing of 18 it is held between 32 and 86
  // pixels.
  field->setMaximumHeight(line * 4 + 14);
  field->installEventFilter(this);
  // Inside out: the Adlam wrapper, then the paste chip, both held to the comment's length.
  auto *controller = new app::TextFieldController(field, field);
  auto *adlam = new AdlamInput(controller, field);
  auto *paste = new PasteAssist(controller, adlam, PasteAssistOptions{.maxLength = maxLength}, this);
  inputRow->addWidget(paste, 1);
  connect(field, &QPlainTextEdit::textChanged, this, [this] {
    const QString now = field->toPlainText();
    // The limit counts UTF-16 units, so an Adlam letter, which lies beyond the basic plane, takes
    // two.
    if (now.size() <= maxLength) return;
    // Typing past the limit is refused without a word.
    QTextCursor cursor = field->textCursor();
    // Read before the rewrite, because setPlainText puts the cursor back at the start. The text is
    // cut at its end, so the position is capped to stay inside what remains.
    const int at = std::min(cursor.position(), maxLength);
    // Otherwise setPlainText would emit textChanged and enter this handler again.
    QSignalBlocker hold(field);
    field->setPlainText(now.left(maxLength));
    cursor = field->textCursor();
    cursor.setPosition(at);
    field->setTextCursor(cursor);
  });
  sendControl = new BusyButton(QString(), this);
  sendControl->setObjectName(u"flowCommentSend"_s);
  sendControl->setIcon(kit::Icons::icon(u"send"_s, Qt::white, 18));
  sendControl->setFixedSize(40, 40);
  sendControl->setStyleSheet(u"QPushButton { background: %1; border-radius: 20px; }"_s.arg(FlowFace::brandBlue().name()));
  connect(sendControl, &QPushButton::clicked, this, [this] { kit::detach(send(), u"FlowCommentsSheet.send"_s); });
  inputRow->addWidget(sendControl, 0, Qt::AlignBottom);
  column->addLayout(inputRow);

  // One label serves both the loading and the empty message. It has to exist before the stream is
  // listened to, since render uses it.
  state = new QLabel(listHolder);
  state->setAlignment(Qt::AlignCenter);
  state->setWordWrap(true);
  comments = service.watchComments(record.videoId)
                 .listen(
                     this,
                     [this](const QList<FlowComment> &list) {
                       // Replaces the whole list instead of merging: a posted or deleted comment
                       // changes the view when the stream delivers again.
                       delivered = list;
                       render();
                     },
                     // A list that fails keeps its spinner.
                     [](std::exception_ptr) {});
  // Nothing may have been delivered yet, so this first pass puts up the loading line.
  render();
  refreshComposer();
  field->setFocus(Qt::OtherFocusReason);
}

FlowCommentsSheet::~FlowCommentsSheet() = default;

kit::Task<void> FlowCommentsSheet::show(QWidget *context, ExploreService service, ExploreVideoRecord record) {
  kit::SheetOptions options;
  options.heightFraction = 0.72;
  options.name = u"FlowCommentsSheet"_s;
  auto showing = kit::showSheet(
      context, [service, record] { return new FlowCommentsSheet(service, record); }, options);
  co_await showing;
}

// Puts each reply under its comment. Top comments keep the order delivered, replies run oldest
// first. Delivered as R1 (to A), B, A, R2 (to B), X (to a comment not in the list), the result is
// B, R2, A, R1, X.
QList<FlowComment> FlowCommentsSheet::threaded(const QList<FlowComment> &delivered) {
  QSet<QString> topIds;
  // The top ids are collected in a pass of their own, because a reply may be delivered ahead of
  // the comment it answers.
  for (const FlowComment &c : delivered)
    if (c.replyToCommentId.isEmpty()) topIds.insert(c.id);
  QHash<QString, QList<FlowComment>> replies;
  QList<FlowComment> top;
  for (const FlowComment &c : delivered) {
    // A reply whose comment is absent, or is itself a reply, joins the top list; otherwise it
    // would vanish from view.
    if (!c.replyToCommentId.isEmpty() && topIds.contains(c.replyToCommentId)) replies[c.replyToCommentId] << c;
    else top << c;
  }
  QList<FlowComment> out;
  for (const FlowComment &c : top) {
    out << c;
    QList<FlowComment> under = replies.value(c.id);
    // createdAt comes in two forms, UTC and zoneless local, so times are compared by isoEarlier
    // and not as strings. Equal times keep the delivered order.
    std::stable_sort(under.begin(), under.end(), [](const FlowComment &a, const FlowComment &b) { return kit::isoEarlier(a.createdAt, b.createdAt); });
    out << under;
  }
  return out;
}

// Rebuilds the list from scratch out of delivered. deleteLater leaves a row alive until control is
// back in the event loop, in case one of its own signals is still running; hiding it first keeps
// it from showing meanwhile.
void FlowCommentsSheet::render() {
  for (FlowCommentRow *row : commentRows) {
    listBox->removeWidget(row);
    row->hide();
    row->deleteLater();
  }
  // Taking out the remaining items deletes only layout bookkeeping: a QWidgetItem does not own its
  // widget, so the state label survives and can be added again.
  commentRows.clear();
  // What is left are the state line and the closing stretch: layout items only.
  while (QLayoutItem *item = listBox->takeAt(0)) delete item;
  // No list at all means still loading; an empty list means the stream answered and there are no
  // comments.
  if (!delivered) {
    state->setObjectName(u"flowCommentsLoading"_s);
    state->setText(u"…"_s);
    state->setAccessibleName(u"Loading comments"_s);
    listBox->addWidget(state, 1);
    state->show();
    return;
  }
  if (delivered->isEmpty()) {
    state->setObjectName(u"flowCommentsEmpty"_s);
    state->setText(u"No comments yet. Be the first to say something."_s);
    state->setAccessibleName(state->text());
    listBox->addWidget(state, 1);
    state->show();
    return;
  }
  state->hide();
  for (const FlowComment &c : threaded(*delivered)) {
    // The check for an empty uid matters: without a uid, a comment whose author id is missing
    // would otherwise match and be offered a delete button.
    auto *row = new FlowCommentRow(c, !uid.isEmpty() && c.authorId == uid, listHolder);
    connect(row, &FlowCommentRow::replyRequested, this, [this](const FlowComment &comment) { startReply(comment); });
    connect(row, &FlowCommentRow::deleteRequested, this, [this](const FlowComment &comment) {
      kit::detach(deleteComment(comment), u"FlowCommentsSheet.delete"_s);
    });
    connect(row, &FlowCommentRow::authorRequested, this,
            [this](const QString &authorId) { kit::detach(openUserProfile(this, authorId), u"FlowCommentsSheet.profile"_s); });
    listBox->addWidget(row);
    commentRows << row;
  }
  listBox->addStretch(1);
}

QString FlowCommentsSheet::headingText() const { return heading->text(); }

// The label is made only when the record's count was above zero as the sheet opened.
QString FlowCommentsSheet::countText() const { return count ? count->text() : QString(); }

QString FlowCommentsSheet::emptyText() const {
  // The label keeps its last text while hidden, so the list itself is asked first.
  return delivered && delivered->isEmpty() ? state->text() : QString();
}

bool FlowCommentsSheet::isLoading() const { return !delivered; }

void FlowCommentsSheet::startReply(const FlowComment &comment) {
  // A copy, so the reply target outlives the row it came from when render replaces the rows.
  target = comment;
  refreshComposer();
  field->setFocus(Qt::OtherFocusReason);
}

void FlowCommentsSheet::cancelReply() {
  target.reset();
  refreshComposer();
}

void FlowCommentsSheet::refreshComposer() {
  if (target) {
    const QString who = flowCommentNameOr(target->authorName);
    bannerTitle->setText(u"Replying to "_s + who);
    bannerText->setText(target->text);
    banner->show();
    field->setPlaceholderText(u"Reply to "_s + who + u"..."_s);
  } else {
    banner->hide();
    field->setPlaceholderText(u"Add a comment..."_s);
  }
  const QString tip = target ? u"Post reply"_s : u"Post comment"_s;
  sendControl->setToolTip(tip);
  sendControl->setBusy(sending, tip);
  if (!sending) sendControl->setAccessibleName(tip);
  sendControl->setIcon(sending ? QIcon() : kit::Icons::icon(u"send"_s, Qt::white, 18));
  sendControl->setEnabled(!sending);
}

void FlowCommentsSheet::scrollToTop() {
  QScrollBar *bar = scroller->verticalScrollBar();
  if (!kit::Motion::enabled() || bar->value() == 0) {
    bar->setValue(0);
    return;
  }
  auto *slide = new QVariantAnimation(this);
  slide->setStartValue(bar->value());
  slide->setEndValue(0);
  slide->setDuration(280);
  slide->setEasingCurve(QEasingCurve::OutCubic);
  connect(slide, &QVariantAnimation::valueChanged, bar, [bar](const QVariant &v) { bar->setValue(v.toInt()); });
  slide->start(QAbstractAnimation::DeleteWhenStopped);
}

kit::Task<void> FlowCommentsSheet::send() {
  const QString text = field->toPlainText().trimmed();
  // Enter reaches this even while the button is disabled, so the flag is what stops a second post
  // of the same text.
  if (text.isEmpty() || sending) co_return;
  const std::optional<FlowComment> to = target;
  sending = true;
  refreshComposer();
  QPointer<FlowCommentsSheet> self(this);
  // The coroutine keeps its own service, so closing the sheet does not take it away in mid-write.
  const ExploreService writer = service;
  bool failed = false;
  std::exception_ptr error;
  try {
    auto adding = writer.addComment(record, text, to ? to->authorName : QString(), to ? to->id : QString());
    co_await adding;
  } catch (...) {
    failed = true;
    error = std::current_exception();
  }
  // The members are used from here on, so a sheet closed during the post must leave now; no error
  // is shown then.
  if (!self) co_return;
  if (failed) {
    ErrorHandler::show(this, error, {.message = u"Could not post your comment."_s});
  } else {
    // Cleared only on success: after a failure the text and the reply target stay for another try.
    field->clear();
    target.reset();
    scrollToTop();
  }
  // Reached after success and failure alike; otherwise the composer would stay locked.
  sending = false;
  refreshComposer();
}

kit::Task<void> FlowCommentsSheet::deleteComment(FlowComment comment) {
  // A second tap while the delete runs is dropped. After success the id stays in the set, because
  // the row remains until the stream delivers a list without it.
  if (deleting.contains(comment.id)) co_return;
  deleting.insert(comment.id);
  QPointer<FlowCommentsSheet> self(this);
  const ExploreService writer = service;
  const QString videoId = record.videoId;
  std::exception_ptr error;
  try {
    auto removing = writer.deleteComment(videoId, comment.id);
    co_await removing;
  } catch (...) {
    error = std::current_exception();
  }
  if (!self) co_return;
  if (error) {
    // Only a failed delete gives the id back, so the user can try again.
    deleting.remove(comment.id);
    ErrorHandler::show(this, error, {.message = u"Could not delete this comment."_s});
  }
}

bool FlowCommentsSheet::eventFilter(QObject *watched, QEvent *event) {
  if (watched == field && event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    // Enter on the main keys or the keypad sends; with Shift it falls through and the editor adds
    // a line. Returning true keeps the plain Enter from adding one too.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
      kit::detach(send(), u"FlowCommentsSheet.submit"_s);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
