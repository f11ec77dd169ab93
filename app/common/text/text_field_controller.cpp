/*
 * Gives one interface to either a one-line or a multi-line editor. Each constructor sets just one
 * of the two guarded pointers, and every method picks its branch by which is non-null. Once the
 * field is destroyed both are null, so reads return empty values and writes do nothing.
 */
#include "app/common/text/text_field_controller.h"

#include <QTextCursor>

#include <algorithm>

namespace app {

TextFieldController::TextFieldController(QLineEdit *field, QObject *parent) : QObject(parent), line(field) {
  connect(field, &QLineEdit::textChanged, this, &TextFieldController::valueChanged);
}

TextFieldController::TextFieldController(QPlainTextEdit *field, QObject *parent)
    : QObject(parent), plain(field) {
  // QPlainTextEdit's signal carries no text, so it is read back here.
  connect(field, &QPlainTextEdit::textChanged, this, [this] { emit valueChanged(text()); });
}

QWidget *TextFieldController::field() const {
  if (line) return line;
  return plain;
}

QString TextFieldController::text() const {
  if (line) return line->text();
  if (plain) return plain->toPlainText();
  return {};
}

int TextFieldController::selectionStart() const {
  // QLineEdit reports -1 without a selection; the caret stands in as a collapsed one.
  if (line) return line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
  if (plain) return plain->textCursor().selectionStart();
  return -1;
}

int TextFieldController::selectionEnd() const {
  if (line) return line->hasSelectedText() ? line->selectionEnd() : line->cursorPosition();
  if (plain) return plain->textCursor().selectionEnd();
  return -1;
}

void TextFieldController::setValue(const QString &text, int caret) {
  caret = std::clamp(caret, 0, int(text.size()));
  if (line) {
    line->setText(text);
    // Must follow setText(), which moves the caret to the end.
    line->setCursorPosition(caret);
  } else if (plain) {
    plain->setPlainText(text);
    QTextCursor c = plain->textCursor();
    c.setPosition(caret);
    plain->setTextCursor(c);
  }
}

}  // namespace app
