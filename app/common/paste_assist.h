#pragma once
// A "Paste" chip above a text field: shown while the field is focused and empty and the clipboard holds
// text, until the user hides it. The field, its controller and the row holding it stay the owner's.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QPushButton;
class QToolButton;

namespace app {
class TextFieldController;
}

struct PasteAssistOptions {
  std::function<void(const QString &text)> onChanged{};  // after a paste, with the new text
  std::optional<int> maxLength{};                        // UTF-16 units the text may hold after a paste
};

class PasteAssist : public QWidget {
  Q_OBJECT
 public:
  using Options = PasteAssistOptions;

  // `child` is shown under the chip: the field or the row holding it. The field is the controller's.
  PasteAssist(app::TextFieldController *controller, QWidget *child, Options options = {}, QWidget *parent = nullptr);
  ~PasteAssist() override;

  // A different field (its controller); the listeners move to it.
  void setController(app::TextFieldController *controller);

  bool chipShown() const;
  QPushButton *pasteButton() const { return paste; }
  QToolButton *hideButton() const { return hide; }

  // Inserts the clipboard's text at the caret (or over the selection).
  void pasteFromClipboard();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void check();
  void refresh();
  bool focused() const;

  QPointer<app::TextFieldController> controller;
  QPointer<QWidget> field;
  Options options;
  QWidget *chipRow;
  QPushButton *paste;
  QToolButton *hide;
  bool hasText = false;
  bool dismissed = false;
  QMetaObject::Connection changes;
  QMetaObject::Connection fieldGone;
};
