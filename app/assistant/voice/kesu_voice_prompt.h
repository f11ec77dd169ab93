#pragma once
// Speaking a prompt: one press of the microphone starts recording, the next stops it; the server writes
// the recording down in the chosen language and the screen sends the text as a typed prompt. Also the
// round microphone button with its language menu, and the line shown while listening or writing.

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "app/assistant/ai_service.h"
#include "kit/task.h"

class QLabel;
class QToolButton;
class QVariantAnimation;
class VoiceNoteRecorderImpl;

namespace kit {
class AudioRecordingFacility;
}

struct KesuVoiceLanguage {
  QString code;
  QString menuEntry;
  QString name;   // in sentences: "Start Hausa voice prompt"
  QString label;  // beside the button: "HA"
};

class KesuVoicePrompt : public QObject {
  Q_OBJECT
 public:
  // Puts the transcript into the prompt field and sends it, completing when the send has ended.
  using Sender = std::function<kit::Task<void>(QString transcript)>;

  // `screen` shows the failures; `facility` records (none: the app platform's recorder).
  explicit KesuVoicePrompt(QWidget *screen, kit::AudioRecordingFacility *facility = nullptr);
  ~KesuVoicePrompt() override;

  void setSender(Sender sender) { send = std::move(sender); }
  // While an answer is awaited a press does nothing.
  void setSending(bool sending);
  bool sending() const { return awaitingAnswer; }
  bool recording() const { return recordingNow; }
  bool transcribing() const { return transcribingNow; }
  const QString &language() const { return code; }
  // Ignored while recording or transcribing, as the menu is closed then.
  void setLanguage(const QString &languageCode);

  // The microphone button's press.
  kit::Task<void> toggleVoicePrompt();

  static const QList<KesuVoiceLanguage> &languages();
  // The language of a code; any unknown code reads as English.
  static KesuVoiceLanguage languageOf(const QString &code);
  static QString failureSentence(const QString &code);

 signals:
  void changed();

 private:
  QPointer<QWidget> screen;
  VoiceNoteRecorderImpl *recorder;
  AiService ai;
  Sender send;
  bool awaitingAnswer = false;
  bool recordingNow = false;
  bool transcribingNow = false;
  QString code = QStringLiteral("auto");
};

// The 46-pixel round microphone button: the brand gradient with the microphone mark while idle, the
// error colour with a stop mark while recording, the secondary colour with a spinner while writing.
class KesuVoiceButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit KesuVoiceButton(KesuVoicePrompt *prompt, QWidget *parent = nullptr);
  QSize sizeHint() const override { return {46, 46}; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  void refresh();
  KesuVoicePrompt *prompt;
  QVariantAnimation *spin = nullptr;
};

// The button and, beside it, the language menu under the language's short label.
class KesuVoicePromptControl : public QWidget {
  Q_OBJECT
 public:
  explicit KesuVoicePromptControl(KesuVoicePrompt *prompt, QWidget *parent = nullptr);
  KesuVoiceButton *button() const { return mic; }
  QToolButton *languageButton() const { return menuButton; }

 private:
  void refresh();
  KesuVoicePrompt *prompt;
  KesuVoiceButton *mic = nullptr;
  QToolButton *menuButton = nullptr;
};

// "Listening in Hausa" with a running bar while recording; "Kesu is writing your voice prompt" after.
// Hidden otherwise.
class KesuVoicePromptStatus : public QWidget {
  Q_OBJECT
 public:
  explicit KesuVoicePromptStatus(KesuVoicePrompt *prompt, QWidget *parent = nullptr);
  QString text() const;

 private:
  void refresh();
  KesuVoicePrompt *prompt;
  QLabel *icon = nullptr;
  QLabel *words = nullptr;
  QWidget *bar = nullptr;
};

// The microphone mark, drawn on a 34 by 34 grid scaled into `box`.
void paintVoiceMicrophoneMark(QPainter &painter, const QRectF &box);
