/*
 * Carries out markup formatting on a plain-text field and supplies the controls for it: a link
 * dialog, a toggle button, a bar floating over the selection, and a fixed row of buttons. The bar
 * scope and the row both listen to the field's signals, ask FeedMarkup which formats are active at
 * the selection, and light their buttons to match. A press only calls the onFormat callback handed
 * in, so the caller decides how it is applied, for instance through the applyFeedFormat coroutine
 * here. That coroutine edits at once, except for a link, where it first waits for the dialog's
 * answer. Formatting buttons refuse focus, because the field must keep its focus and selection
 * while they are pressed.
 */
#include "app/feed/composer/feed_format_bar.h"

#include <QAbstractScrollArea>
#include <QClipboard>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/common/app_cloud.h"
#include "app/common/invite_service.h"
#include "app/feed/composer/feed_markup_editor.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// A clipboard supplied by the platform object takes precedence; Qt's own is the fallback. Reading
// and writing must make the same choice, or a paste would not see what was just copied.
QString feedClipboardText() {
  if (const auto &clip = AppCloud::platform().clipboard) return clip->text();
  return QGuiApplication::clipboard()->text();
}

void feedSetClipboardText(const QString &text) {
  if (const auto &clip = AppCloud::platform().clipboard) return clip->setText(text);
  QGuiApplication::clipboard()->setText(text);
}

// Focus back to the field once the current event is done (a dialog or menu may still hold it).
void feedRefocusSoon(QPlainTextEdit *field) {
  // The guard covers a field destroyed between posting the call and running it.
  QPointer<QPlainTextEdit> guard(field);
  QMetaObject::invokeMethod(
      field,
      [guard] {
        if (guard) guard->setFocus(Qt::OtherFocusReason);
      },
      Qt::QueuedConnection);
}

// Alpha goes out on the 0 to 255 scale, like the colour channels: a colour set with
// setAlphaF(0.25f) is written with 64 as its last number.
QString feedRgba(const QColor &c) {
  return u"rgba(%1,%2,%3,%4)"_s.arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QFrame *feedBarDivider(QWidget *parent) {
  auto *line = new QFrame(parent);
  line->setFixedSize(1, 22);
  kit::setThemedStyleSheet(line, [](const kit::ThemeData &t) {
    QColor c = FeedMarkup::accent(t.isDark());
    c.setAlphaF(0.25f);
    return u"background: %1;"_s.arg(feedRgba(c));
  });
  return line;
}

QSet<FeedFormat> feedActiveOf(const QPlainTextEdit *field) {
  // A null field yields an empty set, so a row without a field shows its buttons as inactive.
  if (!field) return {};
  const FeedEditValue v = feedValueOf(field);
  return FeedMarkup::activeFormats(v.text, v.start, v.end);
}

}  // namespace

// ---- carrying out a format ----

kit::Task<bool> applyFeedFormat(QWidget *context, QPlainTextEdit *field, FeedFormat format,
                                std::function<void()> onChanged) {
  // Returns false when the field is gone or the link dialog was dismissed, and true once the edit
  // is made. The guard matters because the coroutine suspends while the dialog is open, and the
  // field can be destroyed in that time; after the co_await, go through guard rather than the raw
  // pointer.
  QPointer<QPlainTextEdit> guard(field);
  if (!guard) co_return false;
  if (format == FeedFormat::link) {
    const FeedEditValue before = feedValueOf(field);
    // Negative positions count as no selection, as does start equal to end. In those cases the
    // dialog also asks for the words to show, since there is no selected text to carry the link.
    const bool selected = before.start >= 0 && before.end >= 0 && before.start != before.end;
    auto asking = askForFeedLink(context ? context : field, !selected);
    const std::optional<FeedLinkAnswer> answer = co_await asking;
    if (!guard) co_return false;
    if (!answer) {
      // A dismissed dialog still hands focus back to the field, but onChanged is not called
      // because the text was left alone.
      guard->setFocus(Qt::OtherFocusReason);
      co_return false;
    }
    // The dialog may have moved the selection.
    FeedEditValue value = feedValueOf(guard);
    value.start = before.start;
    value.end = before.end;
    setFeedValue(guard, FeedMarkup::insertLink(value, answer->url, answer->label));
  } else {
    // This is the two-argument overload, which edits the field directly and needs no dialog, so
    // this branch does not suspend.
    applyFeedFormat(field, format);
  }
  if (onChanged) onChanged();
  // Checked again because onChanged is the caller's code and may have destroyed the field.
  if (guard) feedRefocusSoon(guard);
  co_return true;
}

// ---- the link dialog ----

FeedLinkDialog::FeedLinkDialog(bool askWords, QWidget *parent) : QWidget(parent) {
  // The dialog reports its outcome through the route it is shown in: a map with label and url on
  // success, an empty value on cancel. askForFeedLink tells the two apart by whether a map came
  // back. The words field exists only when askWords is set, so words must be tested for null
  // before use.
  setObjectName(u"feedLinkDialog"_s);
  const kit::ThemeData &theme = kit::theme();
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 14);
  column->setSpacing(12);
  auto *title = new QLabel(u"Add a link"_s, this);
  title->setObjectName(u"feedLinkTitle"_s);
  title->setFont(theme.font(theme.text.titleLarge));
  column->addWidget(title);
  if (askWords) {
    words = new QLineEdit(this);
    words->setObjectName(u"feedLinkWords"_s);
    words->setPlaceholderText(u"Words to show (optional)"_s);
    words->setAccessibleName(u"Words to show (optional)"_s);
    column->addWidget(words);
  }
  link = new QLineEdit(this);
  link->setObjectName(u"feedLinkAddress"_s);
  link->setAccessibleName(u"Link"_s);
  link->setPlaceholderText(InviteService::webSite() + u"/..."_s);
  link->setInputMethodHints(Qt::ImhUrlCharactersOnly);
  column->addWidget(link);
  problem = new QLabel(this);
  problem->setObjectName(u"feedLinkProblem"_s);
  kit::setThemedColor(problem, &kit::ColorScheme::error);
  // Hidden until submit finds something to complain about, so it takes no room in the column
  // before then.
  problem->hide();
  column->addWidget(problem);
  connect(link, &QLineEdit::returnPressed, this, &FeedLinkDialog::submit);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto *cancel = new QPushButton(u"Cancel"_s, this);
  cancel->setObjectName(u"feedLinkCancel"_s);
  cancel->setFlat(true);
  auto *add = new QPushButton(u"Add link"_s, this);
  add->setObjectName(u"feedLinkAdd"_s);
  add->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(add);
  column->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, [this] {
    if (kit::Route *route = kit::Route::of(this)) route->close(kit::Value());
  });
  connect(add, &QPushButton::clicked, this, &FeedLinkDialog::submit);
  QLineEdit *first = words ? words : link;
  // Focus is requested from the event loop because the dialog is not on screen yet while its
  // constructor runs. With the line edit as context object, Qt drops the call if the edit is
  // destroyed first.
  QMetaObject::invokeMethod(first, [first] { first->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
}

// Returns the message to show, or an empty string when the text is acceptable. It is a rough shape
// check on the trimmed text: "example.com" passes without a scheme, "localhost" fails for lack of
// a dot, and "my site.com" fails for the inner space.
QString FeedLinkDialog::problemWith(const QString &text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return u"Paste or type the address."_s;
  static const QRegularExpression blank(u"\\s"_s);
  if (t.contains(blank) || !t.contains(u'.')) return u"That does not look like a web address."_s;
  return {};
}

// Reached from both the Add button and Return in the address field. A rejected address leaves the
// dialog open with the message showing; a later accepted one clears the message before closing.
void FeedLinkDialog::submit() {
  const QString why = problemWith(link->text());
  problem->setText(why);
  problem->setVisible(!why.isEmpty());
  if (!why.isEmpty()) return;
  // The address is trimmed again here because problemWith trims only its own copy. The label is
  // empty when no words were asked for or none were typed. Both keys must match the ones
  // askForFeedLink reads.
  kit::Map answer{{u"label"_s, words ? words->text().trimmed() : QString()}, {u"url"_s, link->text().trimmed()}};
  if (kit::Route *route = kit::Route::of(this)) route->close(kit::Value(answer));
}

kit::Task<std::optional<FeedLinkAnswer>> askForFeedLink(QWidget *context, bool askWords) {
  auto showing = kit::showDialog(context, [askWords]() -> QWidget * { return new FeedLinkDialog(askWords); });
  const kit::Value result = co_await showing;
  // Anything but a map counts as dismissal, which includes the empty value sent by Cancel.
  if (!result.isMap()) co_return std::nullopt;
  const kit::Map m = result.asMap();
  co_return FeedLinkAnswer{m.value(u"label"_s).asString(), m.value(u"url"_s).asString()};
}

// ---- the button ----

FeedFormatButton::FeedFormatButton(const QString &icon, const QString &tooltip, int size, QWidget *parent)
    : QToolButton(parent), iconName(icon), side(size) {
  // The icon is drawn at half the button's side, so a 36 pixel button gets an 18 pixel icon. Keep
  // restyle after the setup, as it builds the first icon and style sheet; it then runs again on
  // theme changes because both have colours baked in.
  setFixedSize(size, size);
  setFocusPolicy(Qt::NoFocus);
  setCheckable(true);  // announced as a toggle, on while active
  setToolTip(tooltip);
  setAccessibleName(tooltip);
  setAutoRaise(true);
  setIconSize(QSize(size / 2, size / 2));
  restyle();
  connect(kit::ThemeHost::instance(), &kit::ThemeHost::themeChanged, this, &FeedFormatButton::restyle);
}

void FeedFormatButton::setActive(bool on) {
  // Both flags are compared because a click on a checkable button flips its checked state without
  // touching active. If only active were compared, a click that leaves the format unchanged would
  // leave the button announced with the wrong state.
  if (active == on && isChecked() == on) return;
  active = on;
  setChecked(on);
  restyle();
}

void FeedFormatButton::setTapEnabled(bool enabled) { setEnabled(enabled); }

void FeedFormatButton::changeEvent(QEvent *event) {
  QToolButton::changeEvent(event);
  // Catches enabling that comes from a parent as well as from setTapEnabled. The restyle sets a
  // style sheet, which can send further change events here; reacting to EnabledChange alone keeps
  // that from looping.
  if (event->type() == QEvent::EnabledChange) restyle();
}

void FeedFormatButton::restyle() {
  const bool dark = kit::theme().isDark();
  QColor accent = FeedMarkup::accent(dark);
  // Qt would not fade the custom accent by itself here, so the disabled look is painted into the
  // icon.
  if (!isEnabled()) accent.setAlphaF(0.32f);
  setIcon(kit::Icons::icon(iconName, accent, side / 2));
  QColor tint = FeedMarkup::accent(dark);
  tint.setAlphaF(dark ? 0.26f : 0.16f);
  setStyleSheet(active ? u"QToolButton { background: %1; border: none; border-radius: 12px; }"_s.arg(feedRgba(tint))
                       : u"QToolButton { background: transparent; border: none; border-radius: 12px; }"_s);
}

// ---- placing the bar ----

std::optional<QRect> placeFeedFormatBar(const FeedFormatBarGeometry &g) {
  // Pure geometry in overlay coordinates: first and last are the bottom-left points of the carets
  // at the two selection ends. Returns nothing when the overlay is empty or the selection lies
  // outside the field. Example: first (100,300), last (200,300), line height 20, no insets,
  // overlay 800 by 600. The top is 300-20-10-48 = 222, the anchor 150, the width 620 and the left
  // edge 38.75, giving a rectangle at (39,222).
  const QPointF p1 = g.first;
  const QPointF p2 = g.last.value_or(g.first);
  const qreal L = g.lineHeight, T = g.fieldTop, H = g.fieldHeight;
  if (g.overlay.isEmpty()) return std::nullopt;
  // Scrolled out of the field.
  if (p2.y() < T - 4 || p1.y() - L > T + H + 4) return std::nullopt;
  constexpr qreal barHeight = 48;
  qreal top = p1.y() - L - 10 - barHeight;
  // No room above the selection, so the bar goes under its last line: with first and last at y 60
  // and line height 20, the upper position would be -18, and the bar lands at 60+28 = 88 instead.
  if (top < g.topInset + 8) {
    top = p2.y() + 18 + 10;
    const qreal lowest = g.overlay.height() - g.bottomInset - barHeight - 8;
    // The inner max keeps the upper bound from dropping below the lower one in a short overlay,
    // since std::clamp is undefined when its bounds are reversed.
    top = std::clamp(top, g.topInset + 8, std::max(g.topInset + 8, lowest));
  }
  qreal anchor = p1.x();
  // Centring on the selection makes sense only when both ends sit on one line, with 2 pixels of
  // tolerance. Over several lines the x of the end says little, so the start is used.
  if (g.last && std::abs(p1.y() - p2.y()) <= 2) anchor = (p1.x() + p2.x()) / 2;
  const qreal span = g.overlay.width() - 16;
  const qreal width = std::min(std::max(span, 200.0), 620.0);
  // Maps the anchor to -1 at the left edge and 1 at the right, then spreads the spare room in that
  // proportion. When the bar fills the span, as in a 400 pixel overlay where both are 384, there
  // is no spare room and the left edge stays at 8.
  const qreal align = std::clamp(anchor / g.overlay.width() * 2 - 1, -1.0, 1.0);
  const qreal left = 8 + (align + 1) / 2 * (span - width);
  return QRect(qRound(left), qRound(top), qRound(width), 42);
}

// ---- the floating bar ----

class FeedFloatingBar : public QFrame {
 public:
  // Built as a child of the window rather than of the scope, so that it can float above the
  // field's surroundings. It reaches the scope through a guarded pointer and the formats through a
  // copy of onFormat.
  FeedFloatingBar(FeedFormatBarScope *scope, std::function<void(FeedFormat)> onFormat, QWidget *parent)
      : QFrame(parent) {
    setObjectName(u"feedFloatingBar"_s);
    // Taking focus would make the scope's wanted() false and hide the bar before the click
    // arrived.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_StyledBackground);
    kit::setThemedStyleSheet(this, [](const kit::ThemeData &t) {
      QColor frost = t.isDark() ? QColor(0xFF0B141A) : QColor(Qt::white);
      frost.setAlphaF(0.94f);
      QColor ring = FeedMarkup::accent(t.isDark());
      ring.setAlphaF(0.2f);
      return u"#feedFloatingBar { background: %1; border: 1px solid %2; border-radius: 21px; }"_s.arg(feedRgba(frost),
                                                                                                    feedRgba(ring));
    });
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(6, 0, 6, 0);
    // The buttons sit in a scroll area with hidden scroll bars, so a bar narrower than its content
    // clips it instead of forcing the window wider.
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    outer->addWidget(scroll);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(2);
    const QColor accent = FeedMarkup::accent(kit::theme().isDark());
    auto textAction = [&](const QString &icon, const QString &label, std::function<void()> tap) {
      auto *b = new QToolButton(content);
      b->setObjectName(u"feedBar"_s + label);
      b->setText(label);
      b->setIcon(kit::Icons::icon(icon, accent, 16));
      b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
      b->setAutoRaise(true);
      b->setFocusPolicy(Qt::NoFocus);
      QObject::connect(b, &QToolButton::clicked, b, std::move(tap));
      row->addWidget(b);
    };
    QPointer<FeedFormatBarScope> owner(scope);
    textAction(u"content_copy"_s, u"Copy"_s, [owner] {
      if (owner) owner->copySelection(false);
    });
    textAction(u"content_cut"_s, u"Cut"_s, [owner] {
      if (owner) owner->copySelection(true);
    });
    textAction(u"content_paste"_s, u"Paste"_s, [owner] {
      if (owner) owner->paste();
    });
    auto group = [&](const QList<FeedFormatSpec> &specs) {
      row->addWidget(feedBarDivider(content));
      for (const FeedFormatSpec &spec : specs) {
        auto *b = new FeedFormatButton(spec.icon, spec.tooltip(), 34, content);
        b->setObjectName(u"feedBarFormat"_s + spec.label);
        const FeedFormat f = spec.format;
        QObject::connect(b, &QToolButton::clicked, b, [onFormat, f] {
          if (onFormat) onFormat(f);
        });
        // Remembered next to its format so that setActive can relight the buttons without
        // rebuilding the bar.
        buttons.append({f, b});
        row->addWidget(b);
      }
    };
    group(FeedFormatSpec::inlineFormats());
    group(FeedFormatSpec::lineFormats());
    row->addStretch(1);
    scroll->setWidget(content);
  }

  void setActive(const QSet<FeedFormat> &active) {
    for (const auto &[f, b] : buttons) b->setActive(active.contains(f));
  }

 private:
  QList<std::pair<FeedFormat, FeedFormatButton *>> buttons;
};

// ---- the scope ----

FeedFormatBarScope::FeedFormatBarScope(QPlainTextEdit *field, std::function<void(FeedFormat)> onFormat,
                                       std::function<void()> onChanged, QWidget *child, QWidget *parent)
    : QWidget(parent), edit(field), onFormat(std::move(onFormat)), onChanged(std::move(onChanged)) {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // With a child given, only the child is laid out here and placing the field is left to the
  // caller; without one, the field itself fills the scope.
  column->addWidget(child ? child : field);
  // Two filters are needed because mouse events arrive at the viewport, while focus, resize and
  // hide events are taken from the field.
  field->installEventFilter(this);
  field->viewport()->installEventFilter(this);
  field->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(field, &QWidget::customContextMenuRequested, this, &FeedFormatBarScope::showContextMenu);
  connect(field, &QPlainTextEdit::selectionChanged, this, &FeedFormatBarScope::sync);
  connect(field, &QPlainTextEdit::cursorPositionChanged, this, &FeedFormatBarScope::sync);
  connect(field, &QPlainTextEdit::textChanged, this, &FeedFormatBarScope::sync);
  connect(field->verticalScrollBar(), &QScrollBar::valueChanged, this, &FeedFormatBarScope::sync);
  syncSoon();  // the enclosing scroll areas are known once the scope is placed
}

// The bar belongs to the window, so destroying the scope would otherwise leave it on screen.
// Deleting a null pointer is harmless when no bar was made.
FeedFormatBarScope::~FeedFormatBarScope() { delete floating.data(); }

bool FeedFormatBarScope::barShown() const { return floating && floating->isVisible(); }

QWidget *FeedFormatBarScope::bar() const { return floating.data(); }

// The bar is wanted only for a non-empty selection in a focused field with no mouse button held.
// The last condition keeps it away while a selection is still being dragged out.
bool FeedFormatBarScope::wanted() const {
  if (!edit || !edit->hasFocus() || pointerDown) return false;
  const QTextCursor c = edit->textCursor();
  return c.selectionStart() != c.selectionEnd();
}

// Walks up the parents and follows each scroll area's bars, because scrolling an ancestor moves
// the field without any event on the field itself. It runs on every sync, since the scope may be
// placed in a scroll area later; the list of known ones prevents duplicate connections.
void FeedFormatBarScope::attachScrollers() {
  for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
    auto *area = qobject_cast<QAbstractScrollArea *>(w);
    if (!area) continue;
    const bool known = std::any_of(scrollers.begin(), scrollers.end(), [&](const auto &p) { return p == area; });
    if (known) continue;
    scrollers.append(area);
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &FeedFormatBarScope::sync);
    connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this, &FeedFormatBarScope::sync);
  }
}

void FeedFormatBarScope::syncSoon() {
  QPointer<FeedFormatBarScope> guard(this);
  QMetaObject::invokeMethod(
      this,
      [guard] {
        if (guard) guard->sync();
      },
      Qt::QueuedConnection);
}

// The one place that decides whether the bar shows and where; signals and events lead here. It is
// written to be called repeatedly, reusing the bar and only moving and relighting it when it
// already exists.
void FeedFormatBarScope::sync() {
  if (!edit) return;
  attachScrollers();
  QWidget *overlay = window();
  // A scope that is its own window has no surrounding widget to float the bar in, so none is
  // shown.
  if (!wanted() || !overlay || overlay == this) {
    if (floating) floating->hide();
    return;
  }
  const QTextCursor c = edit->textCursor();
  // Fresh cursors are used to measure the two ends, so the field's own cursor and selection stay
  // untouched.
  QTextCursor a(edit->document()), b(edit->document());
  a.setPosition(c.selectionStart());
  b.setPosition(c.selectionEnd());
  const QRect ra = edit->cursorRect(a), rb = edit->cursorRect(b);
  QWidget *vp = edit->viewport();
  FeedFormatBarGeometry g;
  // cursorRect answers in viewport coordinates, hence the mapping through the viewport rather than
  // through the field.
  g.first = QPointF(vp->mapTo(overlay, ra.bottomLeft()));
  g.last = QPointF(vp->mapTo(overlay, rb.bottomLeft()));
  g.lineHeight = edit->fontMetrics().lineSpacing();
  const QPoint fieldTop = edit->mapTo(overlay, QPoint(0, 0));
  g.fieldTop = fieldTop.y();
  g.fieldHeight = edit->height();
  g.overlay = overlay->size();
  const std::optional<QRect> place = placeFeedFormatBar(g);
  if (!place) {
    if (floating) floating->hide();
    return;
  }
  // The scope may have moved to another window since the bar was made; the old bar is then dropped
  // and a new one built in the current window.
  if (!floating || floating->parentWidget() != overlay) {
    delete floating.data();
    floating = new FeedFloatingBar(this, onFormat, overlay);
  }
  floating->setActive(feedActiveOf(edit));
  floating->setGeometry(*place);
  floating->show();
  // Siblings added to the window after the bar would otherwise be stacked over it.
  floating->raise();
}

bool FeedFormatBarScope::eventFilter(QObject *watched, QEvent *event) {
  if (edit && watched == edit->viewport()) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        pointerDown = true;
        if (floating) floating->hide();
        break;
      case QEvent::MouseButtonRelease:
        pointerDown = false;
        // The filter sees the release before the viewport does, so the selection may still change
        // while it is handled. Queuing the sync measures the final one.
        syncSoon();
        break;
      case QEvent::TouchCancel: pointerDown = false; break;
      default: break;
    }
  } else if (edit && watched == edit) {
    switch (event->type()) {
      case QEvent::FocusIn:
      case QEvent::FocusOut:
      case QEvent::Resize:
      case QEvent::Move: sync(); break;
      case QEvent::Hide:
        if (floating) floating->hide();
        break;
      default: break;
    }
  }
  // The base class lets the event through, so the field still handles everything observed here.
  return QWidget::eventFilter(watched, event);
}

void FeedFormatBarScope::copySelection(bool cut) {
  if (!edit) return;
  QTextCursor c = edit->textCursor();
  if (c.selectionStart() == c.selectionEnd()) return;
  const int start = c.selectionStart(), end = c.selectionEnd();
  // Cut out of the plain text rather than taken from the cursor's selectedText, which separates
  // blocks with U+2029 instead of a newline. Cursor positions count one per block break, so they
  // index the plain text directly: 1 to 4 in "ab\ncd" gives "b\nc".
  feedSetClipboardText(edit->toPlainText().mid(start, end - start));
  if (cut) {
    c.removeSelectedText();
    c.setPosition(start);
  } else {
    // Collapsing the selection after a copy is what makes the bar go away, through the cursor
    // signals and sync.
    c.setPosition(end);
  }
  edit->setTextCursor(c);
  if (cut && onChanged) onChanged();
  edit->setFocus(Qt::OtherFocusReason);
}

void FeedFormatBarScope::paste() {
  if (!edit) return;
  const QString text = feedClipboardText();
  // An empty clipboard text leaves the selection in place instead of deleting it.
  if (text.isEmpty()) return;
  QTextCursor c = edit->textCursor();
  c.insertText(text);  // over the selection, or at the caret
  edit->setTextCursor(c);
  if (onChanged) onChanged();
  edit->setFocus(Qt::OtherFocusReason);
}

void FeedFormatBarScope::showContextMenu(const QPoint &at) {
  if (!edit) return;
  const QTextCursor c = edit->textCursor();
  if (c.selectionStart() != c.selectionEnd()) return;  // the floating bar stands in for it
  QMenu *menu = edit->createStandardContextMenu(at);
  menu->setObjectName(u"feedFieldContextMenu"_s);
  // createStandardContextMenu hands ownership to the caller, and popup returns at once, so the
  // menu has to delete itself when closed.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(edit->viewport()->mapToGlobal(at));
}

// ---- the row ----

FeedFormatRow::FeedFormatRow(QPlainTextEdit *field, std::function<void(FeedFormat)> onFormat, bool compact,
                             bool enabled, QWidget *parent)
    : QWidget(parent), onFormat(std::move(onFormat)), isCompact(compact), enabledTaps(enabled) {
  setObjectName(u"feedFormatRow"_s);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  // Comes after the layout is installed, because the first call finds no buttons and goes into
  // rebuild, which casts layout() to a QHBoxLayout.
  setField(field);
}

void FeedFormatRow::setField(QPlainTextEdit *field) {
  // The same field again keeps the buttons: one of them may be the one being clicked.
  if (field == edit && !shown.isEmpty()) return refresh();
  // Only the connections kept in links are cut, so the old field stops driving this row while its
  // other listeners stay connected. A null field is allowed and leaves the row with nothing lit.
  for (const auto &c : links) disconnect(c);
  links.clear();
  edit = field;
  if (field) {
    links << connect(field, &QPlainTextEdit::textChanged, this, &FeedFormatRow::refresh);
    links << connect(field, &QPlainTextEdit::cursorPositionChanged, this, &FeedFormatRow::refresh);
    links << connect(field, &QPlainTextEdit::selectionChanged, this, &FeedFormatRow::refresh);
  }
  // The buttons do not depend on the field, so changing fields keeps them and just updates their
  // state.
  if (shown.isEmpty()) {
    rebuild();
  } else {
    refresh();
  }
}

void FeedFormatRow::setCompact(bool compact) {
  if (compact == isCompact) return;
  isCompact = compact;
  rebuild();
}

void FeedFormatRow::setTapsEnabled(bool enabled) {
  enabledTaps = enabled;
  for (FeedFormatButton *b : shown) b->setTapEnabled(enabled);
  if (styleMenu) styleMenu->setTapEnabled(enabled);
}

// Replaces the buttons outright: inline formats first, then either one button opening a menu of
// line formats (compact) or a button for each of them. Deletion is immediate, so do not call this
// from a click on one of these buttons.
void FeedFormatRow::rebuild() {
  auto *row = static_cast<QHBoxLayout *>(layout());
  qDeleteAll(shown);
  shown.clear();
  shownFormats.clear();
  delete styleMenu;
  styleMenu = nullptr;
  auto add = [&](const FeedFormatSpec &spec) {
    auto *b = new FeedFormatButton(spec.icon, spec.tooltip(), 36, this);
    b->setObjectName(u"feedRowFormat"_s + spec.label);
    const FeedFormat f = spec.format;
    connect(b, &QToolButton::clicked, this, [this, f] {
      if (enabledTaps && onFormat) onFormat(f);
    });
    // The current count is the index just after the last format button. shown and shownFormats
    // must grow together, as refresh pairs them by index.
    row->insertWidget(int(shown.size()), b);
    shown.append(b);
    shownFormats.append(f);
  };
  for (const FeedFormatSpec &spec : FeedFormatSpec::inlineFormats()) add(spec);
  if (isCompact) {
    styleMenu = new FeedFormatButton(u"title"_s, u"Headings, lists and quotes"_s, 36, this);
    styleMenu->setObjectName(u"feedStyleMenu"_s);
    styleMenu->setCheckable(true);
    row->insertWidget(int(shown.size()), styleMenu);
    connect(styleMenu, &QToolButton::clicked, this, [this] {
      if (!enabledTaps || !styleMenu) return;
      // Read at click time, so the menu's check marks reflect the selection as it is when the menu
      // opens.
      const QSet<FeedFormat> active = feedActiveOf(edit);
      auto *menu = new QMenu(this);
      menu->setObjectName(u"feedStyleMenuList"_s);
      menu->setAttribute(Qt::WA_DeleteOnClose);
      const QColor accent = FeedMarkup::accent(kit::theme().isDark());
      for (const FeedFormatSpec &spec : FeedFormatSpec::lineFormats()) {
        QAction *a = menu->addAction(kit::Icons::icon(spec.icon, accent, 20), spec.label);
        a->setCheckable(true);
        a->setChecked(active.contains(spec.format));
        const FeedFormat f = spec.format;
        connect(a, &QAction::triggered, this, [this, f] {
          if (onFormat) onFormat(f);
        });
      }
      menu->popup(styleMenu->mapToGlobal(QPoint(0, styleMenu->height())));
    });
  } else {
    for (const FeedFormatSpec &spec : FeedFormatSpec::lineFormats()) add(spec);
  }
  // New buttons start out enabled, so the stored setting has to be applied to them again.
  setTapsEnabled(enabledTaps);
  refresh();
}

void FeedFormatRow::refresh() {
  const QSet<FeedFormat> active = feedActiveOf(edit);
  for (int i = 0; i < shown.size(); ++i) shown[i]->setActive(active.contains(shownFormats[i]));
  if (styleMenu) {
    // The menu button stands for the whole group and lights up when at least one line format is
    // active.
    bool any = false;
    for (const FeedFormatSpec &spec : FeedFormatSpec::lineFormats()) any = any || active.contains(spec.format);
    styleMenu->setActive(any);
  }
}
