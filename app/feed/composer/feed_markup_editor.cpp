/*
 * Turns shortcuts and chosen formats into edits of the raw markup, and colours that markup while
 * it is edited. A key press passes the event filter, is matched against a binding table and goes
 * out through a callback. Carrying out a format reads the field as text plus selection, lets
 * FeedMarkup work out the new value and writes that back whole. The write changes the document,
 * which makes the highlighter parse and colour the full text again. The document's revision number
 * ties the colouring together, telling it when its cached pieces are stale.
 */
#include "app/feed/composer/feed_markup_editor.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// A shifted digit of the main row arrives as its symbol on a US layout; the table names the digit.
int feedDigitOfKey(int key) {
  // Only digits used by the bindings below are listed. Control+Shift+8 can arrive as an asterisk,
  // becomes Key_8 with shift still set, and so matches the bulleted list; any other key passes
  // through unchanged.
  switch (key) {
    case Qt::Key_Exclam: return Qt::Key_1;
    case Qt::Key_At: return Qt::Key_2;
    case Qt::Key_Ampersand: return Qt::Key_7;
    case Qt::Key_Asterisk: return Qt::Key_8;
    case Qt::Key_ParenLeft: return Qt::Key_9;
    default: return key;
  }
}

// Sets only what the style really states, so the field's own font size and colours show through
// elsewhere. A size of 0, or one equal to `baseSize`, sets no point size; a size of 16 becomes 12
// points.
QTextCharFormat feedCharFormatOf(const FeedTextStyle &s, qreal baseSize) {
  QTextCharFormat f;
  if (s.size > 0 && s.size != baseSize) f.setFontPointSize(s.size * 0.75);
  f.setFontWeight(s.weight);
  f.setFontItalic(s.italic);
  f.setFontStrikeOut(s.lineThrough);
  f.setFontUnderline(s.underline);
  if (s.underlineColor.isValid()) f.setUnderlineColor(s.underlineColor);
  if (s.color.isValid()) f.setForeground(s.color);
  if (s.background.isValid()) f.setBackground(s.background);
  return f;
}

// Multiplies the alpha the colour already has instead of replacing it: an alpha of 0.5 faded by
// 0.5 ends at 0.25.
QColor feedFaded(QColor c, qreal opacity) {
  c.setAlphaF(float(c.alphaF() * opacity));
  return c;
}

}  // namespace

const QList<FeedFormatSpec> &FeedFormatSpec::inlineFormats() {
  // The shortcut strings here are only text for display. The keys that really trigger a format are
  // in the table in feedFormatForKey, so a changed shortcut has to be changed in both places.
  static const QList<FeedFormatSpec> specs{
      {FeedFormat::bold, u"format_bold"_s, u"Bold"_s, u"Ctrl+B"_s},
      {FeedFormat::italic, u"format_italic"_s, u"Italic"_s, u"Ctrl+I"_s},
      {FeedFormat::strike, u"format_strikethrough"_s, u"Strikethrough"_s, u"Ctrl+Shift+X"_s},
      {FeedFormat::highlight, u"brush"_s, u"Highlight"_s, u"Ctrl+Shift+H"_s},
      {FeedFormat::link, u"link"_s, u"Link"_s, u"Ctrl+K"_s},
  };
  return specs;
}

const QList<FeedFormatSpec> &FeedFormatSpec::lineFormats() {
  static const QList<FeedFormatSpec> specs{
      {FeedFormat::heading, u"title"_s, u"Heading"_s, u"Ctrl+Alt+1"_s},
      {FeedFormat::subheading, u"text_fields"_s, u"Subheading"_s, u"Ctrl+Alt+2"_s},
      {FeedFormat::bullet, u"format_list_bulleted"_s, u"Bulleted list"_s, u"Ctrl+Shift+8"_s},
      {FeedFormat::numbered, u"format_list_numbered"_s, u"Numbered list"_s, u"Ctrl+Shift+7"_s},
      {FeedFormat::quote, u"format_quote"_s, u"Quote"_s, u"Ctrl+Shift+9"_s},
  };
  return specs;
}

std::optional<FeedFormat> feedFormatForKey(const QKeyEvent &event) {
  // Dropping the keypad flag lets a digit typed on the keypad match like one from the main row.
  const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
  const bool control = mods.testFlag(Qt::ControlModifier), meta = mods.testFlag(Qt::MetaModifier);
  if (control == meta) return std::nullopt;  // exactly one of the two
  const bool shift = mods.testFlag(Qt::ShiftModifier), alt = mods.testFlag(Qt::AltModifier);
  const int key = feedDigitOfKey(event.key());
  struct Binding {
    int key;
    bool shift;
    bool alt;
    FeedFormat format;
  };
  // Shift and alt must match exactly, not just be present: Control+B is bold, while
  // Control+Shift+B matches no entry and is left to the field.
  static const Binding bindings[] = {
      {Qt::Key_B, false, false, FeedFormat::bold},       {Qt::Key_I, false, false, FeedFormat::italic},
      {Qt::Key_X, true, false, FeedFormat::strike},      {Qt::Key_H, true, false, FeedFormat::highlight},
      {Qt::Key_K, false, false, FeedFormat::link},       {Qt::Key_1, false, true, FeedFormat::heading},
      {Qt::Key_2, false, true, FeedFormat::subheading},  {Qt::Key_8, true, false, FeedFormat::bullet},
      {Qt::Key_7, true, false, FeedFormat::numbered},    {Qt::Key_9, true, false, FeedFormat::quote},
  };
  for (const Binding &b : bindings)
    if (b.key == key && b.shift == shift && b.alt == alt) return b.format;
  return std::nullopt;
}

FeedEditValue feedValueOf(const QPlainTextEdit *field) {
  const QTextCursor c = field->textCursor();
  return {field->toPlainText(), c.selectionStart(), c.selectionEnd()};
}

void setFeedValue(QPlainTextEdit *field, const FeedEditValue &value) {
  // Editing through a cursor keeps the field's undo history, which setPlainText would erase, and
  // the edit block makes the whole replacement a single undo step.
  QTextCursor c(field->document());
  c.beginEditBlock();
  c.select(QTextCursor::Document);
  c.insertText(value.text);
  c.endEditBlock();
  // A negative position means the end of the text and a too large one is cut back to it, since the
  // cursor can't be placed outside the document. With 5 characters, a start of -1 and an end of 9
  // both become 5.
  const int len = int(value.text.size());
  const int start = value.start < 0 ? len : std::min(value.start, len);
  const int end = value.end < 0 ? len : std::min(value.end, len);
  c.setPosition(start);
  c.setPosition(end, QTextCursor::KeepAnchor);
  field->setTextCursor(c);
}

bool applyFeedFormat(QPlainTextEdit *field, FeedFormat format) {
  const FeedEditValue value = feedValueOf(field);
  std::optional<FeedEditValue> next;
  // Each case either fills `next` or returns, and the unchecked `*next` below relies on that, so a
  // new format needs its own case here. Link returns before the field is touched.
  switch (format) {
    case FeedFormat::bold: next = FeedMarkup::toggle(value, u"**"_s); break;
    case FeedFormat::italic: next = FeedMarkup::toggle(value, u"_"_s); break;
    case FeedFormat::strike: next = FeedMarkup::toggle(value, u"~~"_s); break;
    case FeedFormat::highlight: next = FeedMarkup::toggle(value, u"=="_s); break;
    case FeedFormat::heading: next = FeedMarkup::toggleBlock(value, FeedBlock::heading); break;
    case FeedFormat::subheading: next = FeedMarkup::toggleBlock(value, FeedBlock::subheading); break;
    case FeedFormat::bullet: next = FeedMarkup::toggleBlock(value, FeedBlock::bullet); break;
    case FeedFormat::numbered: next = FeedMarkup::toggleBlock(value, FeedBlock::numbered); break;
    case FeedFormat::quote: next = FeedMarkup::toggleBlock(value, FeedBlock::quote); break;
    case FeedFormat::link: return false;
  }
  setFeedValue(field, *next);
  field->setFocus();
  return true;
}

FeedFormatShortcuts::FeedFormatShortcuts(QPlainTextEdit *field, std::function<void(FeedFormat)> onFormat)
    : QObject(field), onFormat(std::move(onFormat)) {
  // The field is also the parent, so this filter is deleted along with the field it watches.
  field->installEventFilter(this);
}

bool FeedFormatShortcuts::eventFilter(QObject *watched, QEvent *event) {
  // Taken before the field binds the same keys (Control+B, Control+I) for itself.
  if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
    const auto format = feedFormatForKey(*static_cast<QKeyEvent *>(event));
    if (format) {
      // Accepting the ShortcutOverride makes Qt deliver the key as a normal KeyPress instead of
      // firing a shortcut bound to it. The format is reported only on that KeyPress, so once per
      // press, and returning true there keeps the key from the field.
      event->accept();
      if (event->type() == QEvent::KeyPress && onFormat) onFormat(*format);
      return event->type() == QEvent::KeyPress;
    }
  }
  return QObject::eventFilter(watched, event);
}

// ---- colouring ----

FeedMarkupHighlighter::FeedMarkupHighlighter(QTextDocument *document, bool dark)
    : QSyntaxHighlighter(document), dark(dark) {
  // A marker typed on one line can open or close a span on another: colour the whole text again, once
  // per edit (colouring itself marks the text dirty without a new revision).
  connect(
      document, &QTextDocument::contentsChange, this,
      [this] {
        // The queued call runs after the edit has finished. If two edits are waiting, the first
        // call records the newest revision and the second one returns here.
        if (!this->document() || rehighlightedRevision == this->document()->revision()) return;
        rehighlightedRevision = this->document()->revision();
        rehighlight();
      },
      Qt::QueuedConnection);
}

QList<FeedMarkupHighlighter::Piece> FeedMarkupHighlighter::piecesOf(const QString &text, const QColor &base, bool dark) {
  QList<Piece> out;
  const QColor accent = FeedMarkup::accent(dark);
  const FeedTextStyle baseStyle{.size = 0, .color = base};
  // Positions are found by adding up run lengths, so they hold only while the runs cover the text
  // in order, markers included. Runs of 2, 1 and 2 characters start at 0, 2 and 3.
  int at = 0;
  for (const FeedRun &run : FeedMarkup::parse(text)) {
    FeedTextStyle s = FeedMarkup::styleFor(run, baseStyle, dark);
    // The order of the tests decides the look: a prefix wins over a marker, and a marker inside a
    // link is dimmed like other markers instead of taking the link colour.
    if (run.isPrefix) {
      s.color = feedFaded(accent, 0.75);
      s.weight = 700;
      s.italic = false;
      s.lineThrough = s.underline = false;
      s.background = {};
    } else if (run.isMarker) {
      s.color = feedFaded(base, 0.38);
      s.weight = 400;
      s.italic = false;
      s.lineThrough = s.underline = false;
      s.background = {};
    } else if (!run.link.isEmpty()) {
      s.color = accent;
      s.underline = true;
      s.underlineColor = feedFaded(accent, 0.5);
    }
    out.append({at, int(run.text.size()), feedCharFormatOf(s, 0)});
    at += int(run.text.size());
  }
  return out;
}

void FeedMarkupHighlighter::highlightBlock(const QString &) {
  QTextDocument *doc = document();
  if (!doc) return;
  // Called once per block, but the text is parsed only for the first block of a new revision; the
  // other blocks reuse `pieces`.
  if (parsedRevision != doc->revision()) {
    parsedRevision = doc->revision();
    pieces = piecesOf(doc->toPlainText(), kit::theme().colors.onSurface, dark);
  }
  const QTextBlock block = currentBlock();
  const int from = block.position(), to = from + block.length();
  for (const Piece &p : pieces) {
    // Pieces are placed in the document while setFormat counts from the start of the block, so
    // each is cut to the block and shifted. For a block covering 10 to 16, a piece from 8 to 13
    // colours 3 characters from 0.
    const int s = std::max(p.start, from), e = std::min(p.start + p.length, to);
    if (s < e) setFormat(s - from, e - s, p.format);
  }
}
