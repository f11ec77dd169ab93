#pragma once
// The wrapper of every field where people write to others. Every user gets the writing direction of
// the text; a user who turned Adlam on also gets, while the field has focus, a pill that opens the app's
// Adlam keyboard and, for English of more than one word, a pill that translates the text into Adlam.

#include <QPointer>
#include <QWidget>

class QPushButton;
class QHBoxLayout;

namespace app {
class AdlamKeyboard;
class AutoDirection;
class TextFieldController;
}  // namespace app

class AdlamInput : public QWidget {
  Q_OBJECT
 public:
  // `field` edits the text of `controller`; the host builds it with its own change handler (textEdited or
  // textChanged), which sees the keyboard's and the translation's edits as typing.
  AdlamInput(app::TextFieldController *controller, QWidget *field, QWidget *parent = nullptr);
  ~AdlamInput() override;

  bool focused() const { return hasFocusInside; }
  bool ownKeyboard() const { return keyboardShown; }
  bool translating() const { return isTranslating; }
  QWidget *field() const;
  app::AutoDirection *autoDirection() const { return direction; }
  // Null until the keyboard was first opened.
  app::AdlamKeyboard *keyboard() const;
  QPushButton *adlamPill() const { return adlamButton; }
  QPushButton *translatePill() const { return translateButton; }

 private:
  void rebuild();
  void updateTranslatePill();
  void onFocusChanged(QWidget *now);
  void showOwnKeyboard();
  void backToPhoneKeyboard();
  void edited(const QString &text);
  void translateToAdlam();

  QPointer<app::TextFieldController> controller;
  app::AutoDirection *direction = nullptr;
  QWidget *strip = nullptr;
  QPushButton *adlamButton = nullptr;
  QPushButton *translateButton = nullptr;
  QPointer<app::AdlamKeyboard> adlamKeyboard;
  bool hasFocusInside = false;
  bool keyboardShown = false;
  bool isTranslating = false;
};
