/*
 * Builds the composer's views and keeps them in step with its state. buildBody runs once, from the
 * constructor; after that, edits, focus moves and added or removed parts end in refresh, which
 * recounts the words and restyles everything from the current members. The thread button is given
 * fresh actions on each refresh, and these lead back to addPart or splitOverflow. Part 0 sits
 * directly in the body and stays for the composer's life, while later parts each have a container
 * in laterParts, one index lower than in parts.
 */
#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include "app/common/app_cloud.h"
#include "app/common/adlam/adlam_input.h"
#include "app/common/adlam/adlam_keyboard.h"
#include "app/feed/composer/feed_composer_parts.h"
#include "app/feed/composer/feed_composer_rules.h"
#include "app/feed/feed_layout.h"
#include "app/feed/composer/feed_markup_editor.h"
#include "app/feed/cards/feed_text.h"
#include "app/common/paste_assist.h"
#include "app/people/user_avatar.h"
#include "kit/completer.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

QColor partsMuted() { return kit::theme().isDark() ? QColor(0xFF8B98A5) : QColor(0xFF65717E); }

// The alpha is written on the 0 to 255 scale: 0.18 becomes 46.
QString partsRgba(QColor c, qreal alpha) {
  c.setAlphaF(float(alpha));
  return u"rgba(%1,%2,%3,%4)"_s.arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Grows a plain text field with its lines between its least and most.
class PartHeightFitter : public QObject {
 public:
  // Owned by the field, so it goes away with it. Listening to the layout rather than to the text
  // also catches lines that wrap anew when the width changes.
  PartHeightFitter(QPlainTextEdit *field, int minLines, int maxLines) : QObject(field), field(field) {
    set(minLines, maxLines);
    connect(field->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fit(); });
  }
  void set(int least, int most) {
    minLines = least;
    maxLines = most;
    fit();
  }
  // The line count is raised to the least and then cut to the most; a most of 0 means no upper
  // bound. With 3 and 18, one line gets the height of 3, and 25 lines get the height of 18 and
  // scroll.
  void fit() {
    // A plain text layout measures its height in lines.
    const int lines = std::max(1, int(field->document()->documentLayout()->documentSize().height()));
    int shown = std::max(lines, minLines);
    if (maxLines > 0) shown = std::min(shown, maxLines);
    // Lines alone would clip the text: the document margin counts at top and bottom, then the
    // widget's margins and 4 spare pixels. Three lines of 20 pixels with a document margin of 4
    // and no widget margins give 60 + 8 + 4 = 72.
    const int h = shown * field->fontMetrics().lineSpacing() + int(field->document()->documentMargin() * 2) +
                  field->contentsMargins().top() + field->contentsMargins().bottom() + 4;
    field->setFixedHeight(h);
  }

 private:
  QPlainTextEdit *field;
  int minLines = 1;
  int maxLines = 1;
};

}  // namespace

// ---- the thread button ----

FeedThreadButton::FeedThreadButton(QWidget *parent) : QWidget(parent) {
  setObjectName(u"feedThreadButton"_s);
  // A QWidget subclass does not paint its style sheet background without this attribute.
  setAttribute(Qt::WA_StyledBackground);
  // Focus by Tab alone, so a click on the button does not take the focus from the field being
  // written in.
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(10, 6, 14, 6);
  row->setSpacing(10);
  disc = new QLabel(this);
  disc->setFixedSize(26, 26);
  disc->setAlignment(Qt::AlignCenter);
  row->addWidget(disc);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(0);
  labelText = new QLabel(this);
  labelText->setObjectName(u"threadLabel"_s);
  QFont bold = labelText->font();
  bold.setBold(true);
  labelText->setFont(bold);
  detailText = new QLabel(this);
  detailText->setObjectName(u"threadDetail"_s);
  texts->addWidget(labelText);
  texts->addWidget(detailText);
  row->addLayout(texts, 1);
}

// Takes the state anew each time and keeps none of the numbers. The caller passes both callbacks,
// and the look decides which one, if either, is kept.
void FeedThreadButton::set(int count, int limit, bool canSplit, bool busy, std::function<void()> onAdd,
                           std::function<void()> onSplit) {
  using Look = feedcomposer::ThreadButtonLook;
  const Look look = feedcomposer::threadButtonLook(count, limit, canSplit);
  labelText->setText(look.label);
  detailText->setText(look.detail);
  detailText->setVisible(!look.detail.isEmpty());
  // Cleared first, so that a busy composer, or a look without an action, leaves nothing to press
  // and actionable() turns false.
  action = nullptr;
  if (!busy && look.action == Look::Action::add) action = std::move(onAdd);
  if (!busy && look.action == Look::Action::split) action = std::move(onSplit);
  const bool dark = kit::theme().isDark();
  const QColor tone = look.warning ? QColor(0xFFF59E0B) : FeedMarkup::accent(dark);
  // The split icon also shows when the count is over the limit but no split is possible; the
  // button then warns without acting.
  kit::Icons::show(disc, look.action == Look::Action::split || (count > limit) ? u"call_split"_s : u"add"_s, tone, 18);
  disc->setStyleSheet(u"background: %1; border-radius: 13px;"_s.arg(partsRgba(tone, 0.18)));
  const qreal tint = look.warning ? 0.16 : (look.near ? 0.2 : 0.1);
  setStyleSheet(u"#feedThreadButton { background: %1; border-radius: 20px; } #threadLabel { color: %2; }"_s.arg(
      partsRgba(tone, tint), tone.name()));
  setAccessibleName(look.accessibleName());
}

QString FeedThreadButton::label() const { return labelText->text(); }
// isHidden reports an explicit hide, not whether the window is on screen, so the text can be read
// before the composer is shown.
QString FeedThreadButton::detail() const { return detailText->isHidden() ? QString() : detailText->text(); }
bool FeedThreadButton::actionable() const { return bool(action); }

void FeedThreadButton::press() {
  if (action) {
    auto run = action;  // the action may rebuild this button
    run();
  }
}

void FeedThreadButton::mouseReleaseEvent(QMouseEvent *event) {
  // A release outside the button is ignored, so a press can be called off by dragging away.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) press();
  QWidget::mouseReleaseEvent(event);
}

void FeedThreadButton::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    press();
    // Returning here keeps the key; the base class would ignore it and let it travel on to the
    // parent.
    return;
  }
  QWidget::keyPressEvent(event);
}

// ---- parts ----

FeedComposer::Part *FeedComposer::makePart(int index, const QString &text) {
  // Builds a part without adding it to parts or to a layout; the caller does both. The first part
  // gets no container, header or remove button, so those pointers need a check wherever all parts
  // are walked.
  auto *part = new Part;
  const bool first = index == 0;
  auto *field = new QPlainTextEdit;
  field->setObjectName(u"composerPart"_s);
  field->setFrameShape(QFrame::NoFrame);
  field->setTabChangesFocus(true);
  QFont f = field->font();
  f.setPixelSize(16);
  field->setFont(f);
  field->setPlaceholderText(first ? (quoting() ? u"Add your own words"_s : u"What's happening?"_s) : u"Add another post"_s);
  // Filled before textChanged is connected below, so no refresh runs for a part that is not yet in
  // the list.
  field->setPlainText(text);
  new FeedMarkupHighlighter(field->document(), kit::theme().isDark());
  part->field = field;
  part->controller = new app::TextFieldController(field, field);
  // Inside out: the Adlam wrapper, the paste chip, the formatting bar, the shortcuts.
  auto *adlam = new AdlamInput(part->controller, field);
  auto *paste = new PasteAssist(part->controller, adlam, PasteAssist::Options{.onChanged = [this](const QString &) {
                                  refresh();
                                }});
  part->scope = new FeedFormatBarScope(
      field, [this](FeedFormat fmt) { format(int(fmt)); }, [this] { refresh(); }, paste);
  new FeedFormatShortcuts(field, [this](FeedFormat fmt) { format(int(fmt)); });
  part->suggestions = new MentionSuggestions(field);
  part->count = new QLabel;
  part->count->setObjectName(u"composerWordCount"_s);
  part->count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  connect(field, &QPlainTextEdit::textChanged, this, &FeedComposer::refresh);
  watchFocus(part);
  if (first) {
    // On a page the first field starts at 6 lines and grows freely. Elsewhere it is a single line
    // while collapsed and 3 to 18 lines once expanded.
    part->minLines = presentation == FeedComposerMode::page ? 6 : (isExpanded ? 3 : 1);
    part->maxLines = presentation == FeedComposerMode::page ? 0 : (isExpanded ? 18 : 1);
  } else {
    part->minLines = 6;
    part->maxLines = presentation == FeedComposerMode::page ? 0 : 18;
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *line = new QFrame(box);
    line->setFixedHeight(1);
    kit::setThemedStyleSheet(line, [](const kit::ThemeData &t) {
      return u"background: %1;"_s.arg(partsRgba(FeedMarkup::accent(t.isDark()), t.isDark() ? 0.26 : 0.16));
    });
    column->addWidget(line);
    auto *header = new QHBoxLayout;
    auto *icon = new QLabel(box);
    kit::Icons::show(icon, u"segment"_s, partsMuted(), 16);
    header->addWidget(icon);
    part->headerLabel = new QLabel(box);
    part->headerLabel->setObjectName(u"composerPartHeader"_s);
    FeedLayout::setToneColor(part->headerLabel, &FeedTones::muted);
    header->addWidget(part->headerLabel, 1);
    part->remove = new QToolButton(box);
    part->remove->setObjectName(u"composerRemovePart"_s);
    part->remove->setToolTip(u"Remove this post"_s);
    part->remove->setAccessibleName(u"Remove this post"_s);
    part->remove->setIcon(kit::Icons::icon(u"close"_s, partsMuted(), 16));
    part->remove->setAutoRaise(true);
    connect(part->remove, &QToolButton::clicked, this, [this, part] {
      // Looked up at the click, since earlier parts may have come or gone since the button was
      // made. The test turns away both -1 for a missing part and 0 for the first.
      const int at = int(parts.indexOf(part));
      if (at > 0) removePart(at);
    });
    header->addWidget(part->remove);
    column->addLayout(header);
    column->addWidget(part->scope);
    column->addWidget(part->suggestions);
    column->addWidget(part->count);
    part->container = box;
  }
  auto *fitter = new PartHeightFitter(field, part->minLines, part->maxLines);
  // Lets reset and onFirstFocus change the range later. The fitter belongs to the field, so this
  // must not be called once the field is gone.
  part->setLines = [fitter](int least, int most) { fitter->set(least, most); };
  return part;
}

namespace {

class PartFocusWatch : public QObject {
 public:
  PartFocusWatch(QObject *parent, std::function<void(Qt::FocusReason)> onFocus)
      : QObject(parent), onFocus(std::move(onFocus)) {}
  // Watches without consuming: false lets the field handle the event as usual.
  bool eventFilter(QObject *, QEvent *e) override {
    if (!onFocus) return false;
    if (e->type() == QEvent::FocusIn) onFocus(static_cast<QFocusEvent *>(e)->reason());
    // A field that had the focus all along gets no focus event when it is clicked or typed into.
    if (e->type() == QEvent::MouseButtonPress) onFocus(Qt::MouseFocusReason);
    if (e->type() == QEvent::KeyPress) onFocus(Qt::OtherFocusReason);
    return false;
  }

 private:
  std::function<void(Qt::FocusReason)> onFocus;
};

}  // namespace

void FeedComposer::watchFocus(Part *part) {
  // The index is looked up when the focus comes, so it stays right after parts come and go.
  auto *watch = new PartFocusWatch(part->field, [this, part](Qt::FocusReason reason) {
    const int at = int(parts.indexOf(part));
    // Each key press comes through here, so refresh runs just when the active part has really
    // changed.
    if (at >= 0 && at != lastActive) {
      lastActive = at;
      refresh();
    }
    // A window coming to the front hands its first field the focus: that is not the person opening it.
    const bool byWindow = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
    // If the window handed over the focus, the composer stays collapsed until a click or a key
    // press arrives with another reason.
    if (at == 0 && !byWindow) onFirstFocus();
  });
  part->field->installEventFilter(watch);
  // Mouse presses reach the viewport while focus and key events reach the field itself, so both
  // are watched.
  part->field->viewport()->installEventFilter(watch);
}

void FeedComposer::onFirstFocus() {
  // Pages and dialogs start expanded and return here; an inline composer passes once after each
  // reset.
  if (isExpanded) return;
  isExpanded = true;
  Part *first = parts.front();
  first->minLines = 3;
  first->maxLines = 18;
  first->setLines(3, 18);
  refresh();
}

void FeedComposer::addPart() {
  if (parts.size() >= FeedService::threadPartLimit) return;
  Part *part = makePart(int(parts.size()), {});
  // Listed before refresh, which numbers the headers and reads the word counts from parts.
  parts.append(part);
  laterParts->addWidget(part->container);
  refresh();
  refocusLast();
}

void FeedComposer::removePart(int i) {
  // Part 0 is refused because posting, resetting and the active part all rely on one part being
  // there.
  if (i <= 0 || i >= parts.size()) return;
  // Taken out of the list first, so refresh no longer sees it. The container is hidden at once
  // because its deletion waits for the event loop.
  Part *part = parts.takeAt(i);
  part->container->hide();
  part->container->deleteLater();  // the remove button may be the sender
  // The struct goes before its widgets do. Handlers that still hold the pointer only compare it
  // through indexOf, get -1 and do nothing.
  delete part;
  refresh();
}

void FeedComposer::splitOverflow(int i) {
  if (i < 0 || i >= parts.size() || parts.size() >= FeedService::threadPartLimit) return;
  // No result means there is nothing to move, and the parts stay untouched.
  const auto split = FeedMarkup::splitAtLimit(parts[i]->field->toPlainText(), limit());
  if (!split) return;
  QPlainTextEdit *field = parts[i]->field;
  {
    const QSignalBlocker quiet(field);  // one refresh below, not one per step
    // Only the field's own signals are blocked. The document layout still reports its new size, so
    // the height follows the shorter text.
    field->setPlainText(split->first);
  }
  Part *tail = makePart(i + 1, split->second);
  // The new part follows the one it was cut from. Splitting part 1 puts the tail at 2 in parts and
  // at 1 in laterParts, right after the container of part 1 at 0.
  parts.insert(i + 1, tail);
  laterParts->insertWidget(i, tail->container);  // laterParts holds parts 1.. in order
  refresh();
  // The focus is set from the event loop, after the current click or key has been dealt with. The
  // field may be deleted before then, hence the QPointer.
  QPointer<QPlainTextEdit> next(tail->field);
  QMetaObject::invokeMethod(
      this,
      [next] {
        if (next) next->setFocus(Qt::OtherFocusReason);
      },
      Qt::QueuedConnection);
}

void FeedComposer::refocusLast() {
  // Queued for the same reason as in splitOverflow; the last field is fixed now, not when the call
  // runs.
  QPointer<QPlainTextEdit> last(parts.back()->field);
  QMetaObject::invokeMethod(
      this,
      [last] {
        if (last) last->setFocus(Qt::OtherFocusReason);
      },
      Qt::QueuedConnection);
}

void FeedComposer::insertMention() {
  QPlainTextEdit *field = parts[activePart()]->field;
  setFeedValue(field, feedcomposer::withMentionStarted(feedValueOf(field)));
  // Brings the focus back from the button to the field, so the name can be typed straight on.
  field->setFocus(Qt::OtherFocusReason);
}

void FeedComposer::format(int formatIndex) {
  // The field is chosen at the press and handed to the coroutine, so moving to another part during
  // the wait does not redirect the format.
  QPlainTextEdit *field = parts[activePart()]->field;
  kit::detach(
      [](FeedComposer *self, QPlainTextEdit *field, FeedFormat f) -> kit::Task<void> {
        kit::Alive alive(self);
        auto applying = applyFeedFormat(self, field, f, {});
        const bool applied = co_await applying;
        // applied belongs to the coroutine, but self may have died during the wait, so alive is
        // checked before the call.
        if (applied && alive) self->refresh();
      }(this, field, FeedFormat(formatIndex)),
      u"FeedComposer.format"_s);
}

// ---- the body ----

void FeedComposer::buildBody() {
  const kit::ThemeData &theme = kit::theme();
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  // The inline composer has no header, so titleLabel, closeButton and pagePost stay null there. A
  // dialog gets the title alone.
  if (presentation != FeedComposerMode::inlined) {
    auto *top = new QHBoxLayout;
    top->setContentsMargins(12, 8, 12, 8);
    if (presentation == FeedComposerMode::page) {
      closeButton = new QToolButton(this);
      closeButton->setObjectName(u"composerClose"_s);
      closeButton->setToolTip(u"Close"_s);
      closeButton->setAccessibleName(u"Close"_s);
      kit::Icons::showThemed(closeButton, {u"close"_s, &kit::ColorScheme::onSurface, 22});
      closeButton->setAutoRaise(true);
      connect(closeButton, &QToolButton::clicked, this, [this] { kit::detach(closePage(), u"FeedComposer.close"_s); });
      top->addWidget(closeButton);
    }
    titleLabel = new QLabel(title(), this);
    titleLabel->setObjectName(u"composerTitle"_s);
    titleLabel->setFont(theme.font(theme.text.titleLarge));
    top->addWidget(titleLabel, 1);
    if (presentation == FeedComposerMode::page) {
      pagePost = new QPushButton(this);
      pagePost->setObjectName(u"composerPagePost"_s);
      connect(pagePost, &QPushButton::clicked, this, [this] { kit::detach(post(), u"FeedComposer.post"_s); });
      top->addWidget(pagePost);
    }
    outer->addLayout(top);
  }

  auto *content = new QWidget;
  auto *row = new QHBoxLayout(content);
  row->setContentsMargins(presentation == FeedComposerMode::inlined ? 0 : 12, 0, 12, 0);
  row->setSpacing(12);
  auto *avatarColumn = new QVBoxLayout;
  avatarColumn->setContentsMargins(0, isExpanded ? 4 : 2, 0, 0);
  avatar = new UserAvatar(feedComposerSelf(), 20, u"?"_s, content);
  avatar->setObjectName(u"composerAvatar"_s);
  avatarColumn->addWidget(avatar);
  avatarColumn->addStretch(1);
  row->addLayout(avatarColumn);

  bodyFrame = new QWidget(content);
  bodyFrame->setObjectName(u"composerBody"_s);
  bodyFrame->setAttribute(Qt::WA_StyledBackground);
  body = new QVBoxLayout(bodyFrame);
  body->setSpacing(6);
  row->addWidget(bodyFrame, 1);

  businessLine = new QWidget(bodyFrame);
  auto *bl = new QHBoxLayout(businessLine);
  bl->setContentsMargins(0, 0, 0, 0);
  businessName = new QLabel(businessLine);
  businessName->setObjectName(u"composerBusinessName"_s);
  QFont bold = businessName->font();
  bold.setBold(true);
  businessName->setFont(bold);
  bl->addWidget(businessName);
  auto *tick = new QLabel(businessLine);
  kit::Icons::showThemed(tick, u"verified"_s, feedComposerAccent, 16);
  bl->addWidget(tick);
  bl->addStretch(1);
  body->addWidget(businessLine);

  // Made while thread is still null, so a refresh set off by this part returns at once instead of
  // touching views not yet built.
  Part *first = makePart(0, {});
  parts.append(first);
  body->addWidget(first->scope);
  body->addWidget(first->suggestions);

  more = new QWidget(bodyFrame);
  moreColumn = new QVBoxLayout(more);
  moreColumn->setContentsMargins(0, 0, 0, 0);
  moreColumn->setSpacing(8);
  // The first part's count sits in the expandable column, so it is hidden while the composer is a
  // single line; later parts keep theirs in their own container.
  moreColumn->addWidget(first->count);
  if (quoting()) {
    // The quoted post, named as its shown author.
    const FeedPost &q = *opts.quoting;
    // A repost shows the author of the original, a business post the business, and any other post
    // its author. A name passed in the options wins over all three.
    QString name = q.isRepost() ? q.repostOfAuthorName : (q.isBusinessPost() ? q.businessName : q.authorName);
    if (!opts.quotingAuthorName.isEmpty()) name = opts.quotingAuthorName;
    auto *box = new QWidget(more);
    box->setObjectName(u"composerQuoted"_s);
    box->setAttribute(Qt::WA_StyledBackground);
    kit::setThemedStyleSheet(box, [](const kit::ThemeData &t) {
      return u"#composerQuoted { border: 1px solid %1; border-radius: 14px; }"_s.arg(partsRgba(FeedMarkup::accent(t.isDark()), 0.26));
    });
    auto *qc = new QVBoxLayout(box);
    auto *who = new QHBoxLayout;
    auto *author = new QLabel(name, box);
    author->setObjectName(u"composerQuotedAuthor"_s);
    author->setFont(bold);
    who->addWidget(author);
    if (opts.quotingVerified) {
      auto *mark = new QLabel(box);
      mark->setObjectName(u"composerQuotedVerified"_s);
      kit::Icons::showThemed(mark, u"verified"_s, feedComposerAccent, 14);
      who->addWidget(mark);
    }
    who->addStretch(1);
    qc->addLayout(who);
    auto *text = new FeedText(q.text, box);
    qc->addWidget(text);
    quoteView = box;
    moreColumn->addWidget(box);
  }
  buildTools();  // the price field, the bar, the refusal box, later parts, the thread button, the tools
  body->addWidget(more);

  if (presentation == FeedComposerMode::page) {
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    // keyboardBar starts out null and is not set in this function itself, so buildTools has to run
    // before this point.
    outer->addWidget(keyboardBar);
  } else {
    outer->addWidget(content);
  }
}

// Derives every view from the members and keeps no record of what changed, so it can be called
// after any change. Code that alters parts must finish that first, since the counts, numbers and
// split target are read from the list here.
void FeedComposer::refresh() {
  if (!thread) return;  // still being built
  const kit::ThemeData &theme = kit::theme();
  const bool dark = theme.isDark();
  const std::optional<FeedPostableBusiness> business = chosenBusiness();
  const int l = limit();
  // The identity the post goes out under.
  UserModel shown = feedComposerSelf();
  if (business) {
    // Starts from an empty user, so nothing of the person's own profile shows beside the
    // business's name.
    shown = UserModel{};
    shown.uid = business->id;
    shown.displayName = business->name;
  }
  // The cast relies on buildBody having made the avatar a UserAvatar.
  static_cast<UserAvatar *>(avatar)->setUser(shown);
  businessLine->setVisible(business && isExpanded);
  if (business) businessName->setText(business->name);
  if (titleLabel) titleLabel->setText(title());

  // The frame: a quiet card when expanded, a pill while collapsed, none on a page.
  if (presentation == FeedComposerMode::page) {
    body->setContentsMargins(0, 0, 0, 0);
    bodyFrame->setStyleSheet({});
  } else {
    const QColor quiet = dark ? QColor(255, 255, 255, 12) : QColor(0, 0, 0, 8);
    body->setContentsMargins(isExpanded ? 14 : 16, isExpanded ? 8 : 2, isExpanded ? 14 : 16, isExpanded ? 10 : 2);
    bodyFrame->setStyleSheet(u"#composerBody { background: %1; border-radius: %2px; }"_s.arg(
        partsRgba(quiet, quiet.alphaF()), isExpanded ? u"16"_s : u"20"_s));
  }
  more->setVisible(isExpanded);

  for (int i = 0; i < parts.size(); ++i) {
    Part *p = parts[i];
    const int n = FeedService::wordCount(p->field->toPlainText());
    const auto look = feedcomposer::wordCountLook(n, l);
    p->count->setText(look.text);
    // An unneeded count shrinks to 2 pixels instead of being hidden, and the text is set first
    // because the size hint depends on it.
    p->count->setFixedHeight(look.shown ? p->count->sizeHint().height() : 2);
    p->count->setStyleSheet(u"color: %1; font-size: 12px; font-weight: %2;"_s.arg(
        look.color.isValid() ? look.color.name() : partsMuted().name(), QString::number(look.weight)));
    // Numbered from the position each time, so after the second of three parts is removed the
    // third becomes "Post 2".
    if (p->headerLabel) p->headerLabel->setText(u"Post %1"_s.arg(i + 1));
    if (p->remove) p->remove->setEnabled(!isPosting);
  }

  const int over = overflowIndex();
  // overflowIndex falls back to the last part, so the count is compared with the limit again
  // below.
  const int overCount = FeedService::wordCount(parts[over]->field->toPlainText());
  // Also shown when no part can be added but the words are over the limit: a quote of 120 words
  // under a limit of 100 still gets the warning.
  const bool showThread = canAddPart() || overCount > l;
  thread->setVisible(showThread && isExpanded);
  // The split action holds the index found just now, so it is replaced on each refresh;
  // splitOverflow checks the range once more.
  thread->set(overCount, l, canAddPart(), isPosting, [this] { addPart(); }, [this, over] { splitOverflow(over); });

  refreshTools();
  emit changed();
}
