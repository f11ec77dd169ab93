/*
 * Tests and folds Adlam text by code point, and keeps a text field's writing direction in step
 * with its content. The text functions share one walker and stop early once the answer is known.
 * The widget asks for the direction of the controller's text at construction, after each value
 * change and when its own inherited direction changes, and falls back to that inherited direction
 * when the text decides nothing.
 */
#include "app/common/adlam/script_direction.h"

#include <QEvent>
#include <QVBoxLayout>

#include "app/common/text/text_field_controller.h"

namespace app {
namespace {

constexpr char32_t firstCapital = 0x1E900;
constexpr char32_t lastCapital = 0x1E921;
constexpr char32_t caseOffset = 0x22;

bool isCapital(char32_t cp) { return cp >= firstCapital && cp <= lastCapital; }

bool isRightToLeft(char32_t cp) {
  return (cp >= 0x1E900 && cp <= 0x1E95F) || (cp >= 0x0590 && cp <= 0x07FF) || (cp >= 0x08A0 && cp <= 0x08FF) ||
         (cp >= 0xFB1D && cp <= 0xFDFF) || (cp >= 0xFE70 && cp <= 0xFEFF);
}

// Digits, spaces and ASCII punctuation are in neither this set nor the right-to-left one, so "12
// abc" is decided by the "a".
bool isLeftToRight(char32_t cp) {
  return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') ||
         (cp >= 0x00C0 && cp <= 0x024F && cp != 0x00D7 && cp != 0x00F7) || (cp >= 0x0370 && cp <= 0x052F) ||
         (cp >= 0x0900 && cp <= 0x1FFF) || (cp >= 0x3040 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF);
}

}  // namespace

QString foldAdlamCase(const QString &text) {
  bool any = false;
  forEachCodePoint(text, [&](char32_t cp, qsizetype, qsizetype) {
    any = isCapital(cp);
    return !any;
  });
  // Nothing to fold: the shared string goes back without a copy.
  if (!any) return text;
  QString out = text;
  forEachCodePoint(text, [&](char32_t cp, qsizetype at, qsizetype units) {
    if (units == 2 && isCapital(cp)) {
      const char32_t small = cp + caseOffset;  // stays in the same high surrogate's range
      // U+1E900 becomes U+1E922: v is 0xE922, which splits into the units 0xD83A and 0xDD22. Both
      // forms take two units, so positions found in `text` stay valid in `out`.
      const char32_t v = small - 0x10000;
      out[at] = QChar(char16_t(0xD800 + (v >> 10)));
      out[at + 1] = QChar(char16_t(0xDC00 + (v & 0x3FF)));
    }
  });
  return out;
}

bool isAdlamCodePoint(char32_t codePoint) { return codePoint >= 0x1E900 && codePoint <= 0x1E95F; }

bool containsAdlam(const QString &text) {
  bool found = false;
  forEachCodePoint(text, [&](char32_t cp, qsizetype, qsizetype) {
    found = isAdlamCodePoint(cp);
    return !found;
  });
  return found;
}

std::optional<Qt::LayoutDirection> textDirectionOf(QStringView text) {
  std::optional<Qt::LayoutDirection> result;
  forEachCodePoint(text, [&](char32_t cp, qsizetype, qsizetype) {
    if (isRightToLeft(cp)) result = Qt::RightToLeft;
    else if (isLeftToRight(cp)) result = Qt::LeftToRight;
    return !result;
  });
  return result;
}

AutoDirection::AutoDirection(TextFieldController *controller, QWidget *field, QWidget *parent)
    : QWidget(parent), controller(controller), child(field) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(field);
  setFocusProxy(field);
  if (controller) connect(controller, &TextFieldController::valueChanged, this, &AutoDirection::apply);
  apply();
}

// apply() sets the direction on the child, not on this widget, so it does not cause this event
// again.
void AutoDirection::changeEvent(QEvent *event) {
  // The ambient direction reaches this view as an inherited layout direction.
  if (event->type() == QEvent::LayoutDirectionChange) apply();
  QWidget::changeEvent(event);
}

void AutoDirection::apply() {
  // The field may have been deleted elsewhere; the QPointer is null then.
  if (!child) return;
  const auto own = controller ? textDirectionOf(controller->text()) : std::nullopt;
  shown = own.value_or(layoutDirection());
  // An equal direction is still set once explicitly; otherwise the field would go on inheriting
  // and could change without apply().
  if (child->layoutDirection() != shown || !child->testAttribute(Qt::WA_SetLayoutDirection))
    child->setLayoutDirection(shown);
  // A plain text document has a text direction of its own. It is compared first, because setting
  // the option lays the whole document out again.
  if (auto *plain = qobject_cast<QPlainTextEdit *>(child.data())) {
    QTextOption option = plain->document()->defaultTextOption();
    if (option.textDirection() != shown) {
      option.setTextDirection(shown);
      plain->document()->setDefaultTextOption(option);
    }
  }
}

}  // namespace app
