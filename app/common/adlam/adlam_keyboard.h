#pragma once
// The app's own on-screen keyboard for the Adlam script. It never takes focus: it edits the field's
// text through its controller, so the field keeps its text, selection and caret.

#include <QPointer>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QVBoxLayout;

namespace kit {
class Timer;
}

namespace app {

class TextFieldController;

class AdlamKeyboard : public QWidget {
  Q_OBJECT
 public:
  static constexpr int longPressMs = 500;
  static constexpr int deleteRepeatMs = 90;

  // `onClose` runs on "ABC"; `onChanged` gets the new text after every edit made by a key.
  AdlamKeyboard(TextFieldController *controller, std::function<void()> onClose,
                std::function<void(const QString &)> onChanged, QWidget *parent = nullptr);
  ~AdlamKeyboard() override;

  bool capitals() const { return capitalsOn; }
  bool symbols() const { return symbolsOn; }

 private:
  void rebuild();
  void addKeyRow(QVBoxLayout *rows, const QStringList &keys);
  void type(const QString &s);
  void deleteBackward();
  void deletePressed();
  void deleteReleased();

  QPointer<TextFieldController> controller;
  std::function<void()> onClose;
  std::function<void(const QString &)> onChanged;
  bool capitalsOn = false;
  bool symbolsOn = false;
  kit::Timer *longPress = nullptr;
  kit::Timer *repeat = nullptr;
  bool deleteHeld = false;
  QWidget *content = nullptr;
};

}  // namespace app
