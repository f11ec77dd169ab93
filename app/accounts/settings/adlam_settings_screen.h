#pragma once
// The page where the user turns Adlam and automatic translation on or off, learns how to get an Adlam
// keyboard and tries writing Adlam on a letter pad.

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

#include "kit/stream.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QAbstractButton;

namespace app {
class TextFieldController;
}
namespace kit {
class Chip;
}

class AdlamSettingsScreen : public QWidget {
  Q_OBJECT
 public:
  explicit AdlamSettingsScreen(QWidget *parent = nullptr);
  ~AdlamSettingsScreen() override;

  bool saving() const { return isSaving; }
  bool capitals() const { return capitalsOn; }
  // adlamEnabled as the user's document last said; off while it loads.
  bool adlamOn() const { return enabledInDocument; }

  QCheckBox *adlamSwitch() const { return enabledSwitch; }
  QCheckBox *autoTranslateSwitch() const { return translateSwitch; }
  QPlainTextEdit *tryItField() const { return tryIt; }
  QWidget *guideAndTryIt() const { return onPart; }
  QLabel *turnItOnLine() const { return offPart; }
  // The phase of the header's waves, 0..1.
  double wavePhase() const;

  void insertText(const QString &s);
  void backspace();
  void copy();

 private:
  void setAdlamEnabled(bool value);
  void showDocumentValue(bool on);
  void rebuildPad();

  QCheckBox *enabledSwitch = nullptr;
  QCheckBox *translateSwitch = nullptr;
  QLabel *translateLine = nullptr;
  QWidget *onPart = nullptr;
  QLabel *offPart = nullptr;
  QPlainTextEdit *tryIt = nullptr;
  app::TextFieldController *tryItController = nullptr;
  QWidget *pad = nullptr;
  kit::Chip *capitalsChip = nullptr;
  QWidget *header = nullptr;
  kit::Subscription me;
  bool enabledInDocument = false;
  bool isSaving = false;
  bool capitalsOn = false;
};
