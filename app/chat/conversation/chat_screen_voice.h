#pragma once
// The composer's voice notes: the microphone button (press and hold to record, release to send, slide
// up to cancel; or tap to start and tap again to stop and send), the recording banner with its
// elapsed time, and the sentences of the failures. The conversation screen hands it what it needs.

#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "app/chat/message_model.h"
#include "app/chat/media/voice_note_recorder.h"
#include "kit/task.h"

class VoiceRecordButton;
class VoiceRecordingBanner;
namespace kit {
class AudioRecordingFacility;
class Timer;
}  // namespace kit

class VoiceNoteComposer : public QObject {
  Q_OBJECT
 public:
  static constexpr int cancelDistance = 70;  // logical pixels upwards
  static constexpr std::chrono::milliseconds holdDelay{500};  // a press held this long is a hold

  struct Hooks {
    // Uploads the note and writes its message.
    std::function<kit::Task<void>(VoiceNoteRecording recording, std::optional<MessageModel> replyTo)> send;
    std::function<std::optional<MessageModel>()> replyTo;
    std::function<void()> clearReply;
    std::function<bool()> editing;
    std::function<bool()> preparingMedia;
    std::function<void()> stopTyping;
    std::function<void()> restoreFocus;
  };

  // The button and the banner are made as children of `buttonParent` and `bannerParent`.
  VoiceNoteComposer(Hooks hooks, QWidget *buttonParent, QWidget *bannerParent,
                    kit::AudioRecordingFacility *facility = nullptr);
  ~VoiceNoteComposer() override;

  QToolButton *button() const;
  QWidget *banner() const;
  // Narrower composers get the smaller button.
  void setCompact(bool compact);

  bool recordingVoice() const { return recording; }
  bool sendingVoice() const { return sending; }
  bool holding() const { return voiceHolding; }
  bool cancelArmed() const { return voiceCancelArmed; }
  std::chrono::seconds elapsed() const { return voiceElapsed; }
  QString bannerTitle() const;
  QString elapsedText() const;
  // Taps and holds reach the button only when this holds.
  bool tapEnabled() const;

  // The button's actions; tests call them as the button does.
  void toggleVoiceRecording();
  void onVoiceHoldStart();
  void onVoiceHoldUpdate(double dy);
  void onVoiceHoldEnd();

  static QString voiceRecordingErrorMessage(const QString &errorText);
  static QString voiceSendErrorMessage(const QString &errorText);

  // Brings the button and banner up to date (the screen calls it when editing or media change).
  void refresh();

 signals:
  // Recording or sending began or ended: the composer's other controls follow.
  void stateChanged();
  // A selection-click haptic: the hold started or crossed the cancel line.
  void haptic();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  kit::Task<void> startVoiceRecording();
  kit::Task<void> stopAndSendVoiceRecording();
  kit::Task<void> cancelVoiceRecording();
  bool starting = false;
  void tick();

  Hooks hooks;
  std::shared_ptr<VoiceNoteRecorderImpl> recorder;  // shared with a send or cancel that outlives the screen
  bool recording = false;
  bool sending = false;
  bool voiceHolding = false;
  bool voiceCancelArmed = false;
  std::chrono::seconds voiceElapsed{0};
  std::unique_ptr<kit::Timer> ticker;
  std::unique_ptr<kit::Timer> holdTimer;
  QPoint pressAt;
  bool pressed = false;

  bool compact = false;
  VoiceRecordButton *micButton;
  VoiceRecordingBanner *bannerPanel;
};
