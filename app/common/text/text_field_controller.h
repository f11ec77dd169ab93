#pragma once
// The text, selection and caret of one editable field, read and written the same way whether the field
// is a one-line or a multi-line editor. Views that type into a field without owning it (the Adlam
// keyboard, the translate pill) go through this.

#include <QLineEdit>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>

namespace app {

class TextFieldController : public QObject {
  Q_OBJECT
 public:
  explicit TextFieldController(QLineEdit *field, QObject *parent = nullptr);
  explicit TextFieldController(QPlainTextEdit *field, QObject *parent = nullptr);

  QWidget *field() const;
  QString text() const;
  // UTF-16 offsets; both -1 once the field is gone.
  int selectionStart() const;
  int selectionEnd() const;
  // Replaces the whole text and leaves a collapsed selection at `caret` (clamped to the text).
  void setValue(const QString &text, int caret);
  // The text with the caret at its end.
  void setText(const QString &text) { setValue(text, int(text.size())); }

 signals:
  // Any change of the text, typed or set.
  void valueChanged(const QString &text);

 private:
  QPointer<QLineEdit> line;
  QPointer<QPlainTextEdit> plain;
};

}  // namespace app
