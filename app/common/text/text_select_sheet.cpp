/*
 * Builds a sheet that shows a read-only text, tracks what is selected in it and copies or shares
 * that part, or everything when nothing is selected. Selection changes in the text area store
 * their offsets and call refresh(), which updates the counter, the copy button and the text
 * direction. Switching script replaces the shown text and clears the stored offsets, because they
 * count positions in the shown text and not in the original. Copying closes the sheet through its
 * navigator, while sharing leaves it open.
 */
#include "app/common/text/text_select_sheet.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/common/text/scaled_font.h"
#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/common/adlam/adlam_transliteration.h"
#include "app/common/adlam/script_direction.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"

using namespace Qt::StringLiterals;

// hasAdlam is computed from the member `text`, not from `given`, which has been moved from by
// then. This relies on `text` being declared before hasAdlam in the class.
TextSelectSheet::TextSelectSheet(QString given, QString title, QWidget *parent)
    : QWidget(parent), text(std::move(given)), hasAdlam(app::containsAdlam(text)) {
  setObjectName(u"textSelectSheet"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(20, 8, 20, 16);
  column->setSpacing(12);

  auto *header = new QHBoxLayout;
  auto *heading = new QLabel(title, this);
  QFont bold = heading->font();
  bold.setBold(true);
  bold = scaledFont(bold, 1.15);
  heading->setFont(bold);
  counter = new QLabel(this);
  counter->setObjectName(u"textSelectCounter"_s);
  counter->setForegroundRole(QPalette::PlaceholderText);
  QFont small = counter->font();
  small = scaledFont(small, 0.85);
  counter->setFont(small);
  header->addWidget(heading, 1);
  header->addWidget(counter);
  column->addLayout(header);

  if (hasAdlam) {
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    // A button group is exclusive by default, so checking one segment unchecks the other.
    auto *group = new QButtonGroup(this);
    adlamChoice = new QPushButton(u"\U0001E900\U0001E923\U0001E924\U0001E922\U0001E925"_s, this);
    latinChoice = new QPushButton(u"Latin letters"_s, this);
    latinChoice->setIcon(kit::Icons::icon(u"translate"_s, palette().color(QPalette::ButtonText), 18));
    for (QPushButton *b : {adlamChoice, latinChoice}) {
      b->setCheckable(true);
      group->addButton(b);
      segments->addWidget(b);
    }
    adlamChoice->setChecked(true);
    connect(adlamChoice, &QPushButton::clicked, this, [this] { setLatin(false); });
    connect(latinChoice, &QPushButton::clicked, this, [this] { setLatin(true); });
    segments->addStretch();
    column->addLayout(segments);
  }

  area = new QTextEdit(this);
  area->setObjectName(u"textSelectArea"_s);
  area->setReadOnly(true);
  area->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  QFont reading = area->font();
  reading = scaledFont(reading, 1.25);
  area->setFont(reading);
  area->setAutoFillBackground(true);
  area->setPlainText(text);
  connect(area, &QTextEdit::selectionChanged, this, [this] {
    const QTextCursor cursor = area->textCursor();
    // The cursor orders these two itself, so start never exceeds end even when the drag runs
    // backwards.
    selStart = cursor.selectionStart();
    selEnd = cursor.selectionEnd();
    refresh();
  });
  column->addWidget(area, 1);

  auto *buttons = new QHBoxLayout;
  copier = new QPushButton(this);
  copier->setObjectName(u"textSelectCopy"_s);
  copier->setDefault(true);
  copier->setIcon(kit::Icons::icon(u"content_copy"_s, palette().color(QPalette::HighlightedText), 18));
  connect(copier, &QPushButton::clicked, this, &TextSelectSheet::copyChosen);
  sharer = new QToolButton(this);
  sharer->setObjectName(u"textSelectShare"_s);
  sharer->setToolTip(u"Share"_s);
  sharer->setIcon(kit::Icons::icon(u"share"_s, palette().color(QPalette::ButtonText), 20));
  connect(sharer, &QToolButton::clicked, this, &TextSelectSheet::shareChosen);
  buttons->addWidget(copier, 1);
  buttons->addWidget(sharer);
  column->addLayout(buttons);
  // No selection signal has arrived yet, so this sets the first counter and button texts.
  refresh();
}

// Transliterated afresh on each call from the untouched original, so switching back and forth
// loses nothing.
QString TextSelectSheet::shownText() const { return latin ? app::adlamToLatin(text) : text; }

// An empty result also means "nothing selected", which the callers turn into the whole text. With
// "Hello world" shown, offsets 0 and 5 give "Hello"; equal offsets, or an end beyond the shown
// text, give an empty string.
QString TextSelectSheet::picked() const {
  const QString shown = shownText();
  if (selStart < 0 || selEnd < 0 || selStart == selEnd || shown.size() < selEnd) return {};
  return shown.mid(selStart, selEnd - selStart);
}

void TextSelectSheet::select(int start, int end) {
  QTextCursor cursor(area->document());
  // The first setPosition() moves anchor and caret together; the second moves only the caret,
  // which spans the selection. Setting the cursor on the area then reports back through
  // selectionChanged.
  cursor.setPosition(start);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  area->setTextCursor(cursor);
}

void TextSelectSheet::setLatin(bool on) {
  if (latin != on) {
    latin = on;
    selStart = selEnd = 0;
    // Keeps selectionChanged from running refresh() while the text is being swapped; the call at
    // the end does it once.
    const QSignalBlocker quiet(area);
    area->setPlainText(shownText());
  }
  // Both segments are created together or not at all, so one null check covers the two. A click
  // has already moved the checked state; this matters when setLatin() is called from code.
  if (adlamChoice) {
    adlamChoice->setChecked(!latin);
    latinChoice->setChecked(latin);
  }
  refresh();
}

void TextSelectSheet::refresh() {
  const QString part = picked();
  counter->setText(part.isEmpty() ? u"Drag over the words you want"_s : u"%1 characters picked"_s.arg(part.size()));
  copier->setText(part.isEmpty() ? u"Copy all"_s : u"Copy selection"_s);
  QTextOption option = area->document()->defaultTextOption();
  // The direction follows the script on show, so it can change with the switch; text that yields
  // no direction is laid out left to right.
  option.setTextDirection(app::textDirectionOf(shownText()).value_or(Qt::LeftToRight));
  area->document()->setDefaultTextOption(option);
}

void TextSelectSheet::copyChosen() {
  const QString part = picked();
  // copy() runs code outside this class, so the sheet is checked for still existing before it is
  // used again.
  QPointer<TextSelectSheet> alive(this);
  copy(this, part.isEmpty() ? shownText() : part, part.isEmpty() ? u"Copied all"_s : u"Copied"_s);
  if (!alive) return;
  if (kit::Navigator *nav = kit::Navigator::of(this)) nav->pop();
}

void TextSelectSheet::shareChosen() {
  const QString part = picked();
  const QString chosen = part.isEmpty() ? shownText() : part;
  try {
    const auto &sheet = AppCloud::platform().share;
    // A platform without a share sheet takes the same route as a share call that throws: the text
    // goes to the clipboard and the notice says so.
    if (!sheet) throw std::runtime_error("no share sheet");
    // The button's rectangle in global coordinates tells the share sheet where it was opened from.
    sheet->share({.files = {}, .text = chosen, .anchor = QRect(sharer->mapToGlobal(QPoint(0, 0)), sharer->size())});
  } catch (const std::exception &) {
    copy(this, chosen, u"Copied - paste it where you want to share"_s);
  }
}

void TextSelectSheet::copy(QWidget *context, const QString &given, const QString &message) {
  const QString t = given.trimmed();
  if (t.isEmpty()) return;
  if (const auto &clipboard = AppCloud::platform().clipboard) clipboard->setText(t);
  // The notice needs a visible widget to attach to; the clipboard step above does not.
  if (context && context->isVisible()) ErrorHandler::success(context, message);
}

// The strings are taken by value, so the coroutine owns them while suspended. `context` is not
// touched after the wait, so it may be gone by the time the sheet closes.
kit::Task<void> TextSelectSheet::show(QWidget *context, QString given, QString title) {
  const QString t = given.trimmed();
  if (t.isEmpty() || !context) co_return;
  kit::SheetOptions options;
  options.showDragHandle = true;
  options.heightFraction = 0;
  // The builder captures its own copies of the strings and does not depend on when it is run.
  auto shown = kit::showSheet(context, [t, title]() -> QWidget * { return new TextSelectSheet(t, title); }, options);
  co_await shown;
}
