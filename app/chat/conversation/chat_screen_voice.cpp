// Voice notes in the composer: the recording state, the hold gesture with its cancel distance and
// minimum length, the elapsed-time ticker and the failure sentences.

#include "app/chat/conversation/chat_screen_voice.h"

#include "app/chat/conversation/chat_screen.h"
#include "app/chat/conversation/composer_previews.h"
#include "app/chat/conversation/composer_text_entry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/common/errors/error_handler.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// The recorder is taken by value, so the coroutine's frame keeps it alive after the composer that
// started it is gone. A failed cancel is swallowed, so dispose() still runs after it.
kit::Task<void> discardRecording(std::shared_ptr<VoiceNoteRecorderImpl> recorder) {
  try {
    auto cancelling = recorder->cancel();
    co_await cancelling;
  } catch (...) {
  }
  recorder->dispose();
}
}  // namespace

VoiceNoteComposer::VoiceNoteComposer(Hooks h, QWidget *buttonParent, QWidget *bannerParent,
                                     kit::AudioRecordingFacility *facility)
    : QObject(buttonParent),
      hooks(std::move(h)),
      recorder(std::make_shared<VoiceNoteRecorderImpl>(facility)),
      ticker(std::make_unique<kit::Timer>()),
      holdTimer(std::make_unique<kit::Timer>()) {
  micButton = new VoiceRecordButton(buttonParent);
  micButton->installEventFilter(this);
  // The keyboard's press of the button is a tap; the mouse's presses are read by the event filter.
  connect(micButton, &QToolButton::clicked, this, [this] {
    // A recording in progress can still be stopped from the keyboard after editing or media
    // preparation has begun, when tapEnabled() alone would refuse the click.
    if (tapEnabled() || recording) toggleVoiceRecording();
  });

  bannerPanel = new VoiceRecordingBanner(bannerParent);
  bannerPanel->hide();

  connect(ticker.get(), &kit::Timer::timeout, this, &VoiceNoteComposer::tick);
  connect(holdTimer.get(), &kit::Timer::timeout, this, [this] {
    if (pressed) onVoiceHoldStart();
  });
  refresh();
}

// The recorder is disposed of on one path only. During a send, stopAndSendVoiceRecording sees that
// the composer is gone and disposes of it itself. A start still in flight counts as a recording,
// because startVoiceRecording returns without touching the recorder once the composer is gone,
// which leaves the cancelling to this destructor.
VoiceNoteComposer::~VoiceNoteComposer() {
  ticker->stop();
  holdTimer->stop();
  // A recording left unfinished is discarded; a send already under way keeps the recorder it holds.
  if ((recording || starting) && !sending) kit::detach(discardRecording(recorder), u"ChatScreen.dispose"_s);
  else if (!sending) recorder->dispose();
}

// A hook that was not set counts as false, so a composer without hooks is blocked only by its own
// send.
bool VoiceNoteComposer::tapEnabled() const {
  return !(hooks.editing && hooks.editing()) && !(hooks.preparingMedia && hooks.preparingMedia()) && !sending;
}

QString VoiceNoteComposer::bannerTitle() const {
  if (!recording) return {};
  return VoiceRecordingBanner::statusText(voiceHolding, voiceCancelArmed);
}

QString VoiceNoteComposer::elapsedText() const { return VoiceRecordingBanner::clockText(voiceElapsed); }

QToolButton *VoiceNoteComposer::button() const { return micButton; }
QWidget *VoiceNoteComposer::banner() const { return bannerPanel; }

void VoiceNoteComposer::setCompact(bool value) {
  if (compact == value) return;
  compact = value;
  refresh();
}

// Copies the flags into the button and the banner. Neither widget watches the composer, so a
// method that changes a flag they show has to call this afterwards. It emits nothing; stateChanged
// is sent separately.
void VoiceNoteComposer::refresh() {
  micButton->setState(compact, recording, sending, tapEnabled());
  bannerPanel->setVisible(recording);
  bannerPanel->setState(voiceElapsed, voiceHolding, voiceCancelArmed);
}

// Turns raw mouse events into a tap or a hold. The press starts a 500 ms timer: a release after
// 300 ms finds it still active and toggles the recording, while a release after 700 ms finds it
// expired and ends the hold.
bool VoiceNoteComposer::eventFilter(QObject *watched, QEvent *event) {
  if (watched != micButton) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto *e = static_cast<QMouseEvent *>(event);
      if (e->button() != Qt::LeftButton) return false;
      if (!tapEnabled()) return true;
      pressed = true;
      pressAt = e->position().toPoint();
      holdTimer->start(holdDelay);
      // Returning true hides the press from QToolButton, so the mouse produces no clicked signal.
      // Otherwise one tap would toggle twice, once on release here and once through the clicked
      // connection.
      return true;
    }
    case QEvent::MouseMove: {
      if (!pressed) return false;
      // Widget coordinates grow downwards, so a slide up gives a negative distance.
      onVoiceHoldUpdate(static_cast<QMouseEvent *>(event)->position().y() - pressAt.y());
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton) return false;
      if (!pressed) return true;
      pressed = false;
      if (holdTimer->isActive()) {
        holdTimer->stop();
        toggleVoiceRecording();
      } else {
        onVoiceHoldEnd();
      }
      return true;
    }
    case QEvent::Hide:
    case QEvent::UngrabMouse:
      // A press that ends without a release ends the hold as a release would.
      if (pressed) {
        pressed = false;
        holdTimer->stop();
        // If the timer had not yet fired, voiceHolding is still false and this call does nothing,
        // so an interrupted short press neither starts nor sends a recording.
        onVoiceHoldEnd();
      }
      return false;
    default:
      return false;
  }
}

void VoiceNoteComposer::toggleVoiceRecording() {
  if (recording)
    kit::detach(stopAndSendVoiceRecording(), u"ChatScreen._stopAndSendVoiceRecording"_s);
  else
    kit::detach(startVoiceRecording(), u"ChatScreen._startVoiceRecording"_s);
}

void VoiceNoteComposer::onVoiceHoldStart() {
  // A long press during a recording started by a tap is ignored here. Since voiceHolding stays
  // false, onVoiceHoldEnd ignores its release as well.
  if (recording || sending || (hooks.editing && hooks.editing())) return;
  voiceHolding = true;
  voiceCancelArmed = false;
  emit haptic();
  refresh();
  kit::detach(startVoiceRecording(), u"ChatScreen._startVoiceRecording"_s);
}

void VoiceNoteComposer::onVoiceHoldUpdate(double dy) {
  if (!voiceHolding) return;
  // At 70 pixels up the cancel is not yet armed, at 71 it is, and sliding back to 60 disarms it.
  // The check below lets the haptic and the refresh happen only on a crossing, not on every mouse
  // move.
  const bool armed = dy < -cancelDistance;
  if (armed == voiceCancelArmed) return;
  voiceCancelArmed = armed;
  emit haptic();
  refresh();
}

void VoiceNoteComposer::onVoiceHoldEnd() {
  if (!voiceHolding) return;
  // Saved first, because the flag is cleared for the banner before the outcome is chosen.
  const bool wasArmed = voiceCancelArmed;
  voiceHolding = false;
  voiceCancelArmed = false;
  refresh();
  if (!recording) return;
  if (wasArmed) {
    kit::detach(cancelVoiceRecording(), u"ChatScreen._cancelVoiceRecording"_s);
  } else if (voiceElapsed >= 1s) {
    // voiceElapsed grows only in tick(), so one second here means the ticker has fired at least
    // once since the recorder started. The time spent holding before that does not count.
    kit::detach(stopAndSendVoiceRecording(), u"ChatScreen._stopAndSendVoiceRecording"_s);
  } else {
    kit::detach(cancelVoiceRecording(), u"ChatScreen._cancelVoiceRecording"_s);
    ErrorHandler::success(micButton, u"Hold the microphone to record."_s);
  }
}

kit::Task<void> VoiceNoteComposer::startVoiceRecording() {
  // `starting` covers the wait for the recorder to open, when `recording` is still false; without
  // it a second call in that time would start the recorder again.
  if (starting || recording || sending) co_return;
  kit::Alive alive(this);
  std::shared_ptr<VoiceNoteRecorderImpl> rec = recorder;
  starting = true;
  try {
    auto started = rec->start();
    co_await started;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    // Recorded before the liveness check, so the failure is logged even when the composer has gone
    // and there is no button left to show it on.
    ErrorHandler::recordError(error, QString(), u"ChatScreen.startVoiceRecording"_s);
    if (!alive) co_return;
    starting = false;
    ErrorHandler::show(micButton, error, {.message = voiceRecordingErrorMessage(ErrorHandler::errorText(error))});
    refresh();
    co_return;
  }
  // The composer can be destroyed while the coroutine is suspended, so no member may be touched
  // before this check. The destructor has then already seen `starting` and discarded the
  // recording.
  if (!alive) co_return;
  starting = false;
  voiceElapsed = 0s;
  recording = true;
  ticker->start(1s, true);
  refresh();
  emit stateChanged();
  if (hooks.stopTyping) hooks.stopTyping();
}

void VoiceNoteComposer::tick() {
  if (!recording) return;
  voiceElapsed += 1s;
  refresh();
}

kit::Task<void> VoiceNoteComposer::stopAndSendVoiceRecording() {
  kit::Alive alive(this);
  std::shared_ptr<VoiceNoteRecorderImpl> rec = recorder;
  // The send hook and the reply are copied before the first await, because the hooks die with the
  // composer and the user may change the reply while the note uploads.
  auto send = hooks.send;
  const std::optional<MessageModel> reply = hooks.replyTo ? hooks.replyTo() : std::nullopt;
  ticker->stop();
  // Both flags change before the refresh and the signal, so listeners see recording pass straight
  // to sending, with no idle moment between them.
  recording = false;
  sending = true;
  refresh();
  emit stateChanged();
  QPointer<QToolButton> context = micButton;
  try {
    auto stopping = rec->stop();
    VoiceNoteRecording note = co_await stopping;
    // Thrown inside the try, so a missing hook ends in the same logging, message and reset as a
    // failed upload.
    if (!send) throw std::runtime_error("Voice notes cannot be sent here.");
    auto sent = send(std::move(note), reply);
    co_await sent;
    // The reply is cleared only after a successful send; a failure leaves it in place for another
    // attempt.
    if (alive) {
      if (hooks.clearReply) hooks.clearReply();
      if (hooks.restoreFocus) hooks.restoreFocus();
    }
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    ErrorHandler::recordError(error, QString(), u"ChatScreen.stopAndSendVoiceRecording"_s);
    if (alive) ErrorHandler::show(context, error, {.message = voiceSendErrorMessage(ErrorHandler::errorText(error))});
  }
  if (!alive) {
    rec->dispose();
    co_return;
  }
  // Reached after success and failure alike, so the button never stays busy.
  voiceElapsed = 0s;
  sending = false;
  refresh();
  emit stateChanged();
}

// All members are reset before the await and none is touched after it, so no liveness check is
// needed; the local pointer keeps the recorder for the cancel.
kit::Task<void> VoiceNoteComposer::cancelVoiceRecording() {
  std::shared_ptr<VoiceNoteRecorderImpl> rec = recorder;
  ticker->stop();
  recording = false;
  voiceElapsed = 0s;
  refresh();
  emit stateChanged();
  try {
    auto cancelling = rec->cancel();
    co_await cancelling;
  } catch (...) {
  }
}

QString VoiceNoteComposer::voiceRecordingErrorMessage(const QString &errorText) {
  // Lower-casing makes the match independent of case. The permission test comes first, so
  // "Permission denied for device" reports blocked access although it also contains "device".
  const QString t = errorText.toLower();
  if (t.contains(u"permission"_s) || t.contains(u"notallowed"_s) || t.contains(u"denied"_s))
    return u"Microphone access is blocked. Allow microphone access in the browser and try again."_s;
  if (t.contains(u"notfound"_s) || t.contains(u"device"_s)) return u"No microphone was found on this device."_s;
  return u"Could not start recording. Check microphone permission and try again."_s;
}

QString VoiceNoteComposer::voiceSendErrorMessage(const QString &errorText) {
  // Stopping the recorder and uploading share one catch block, so this text may come from either
  // step.
  const QString t = errorText.toLower();
  if (t.contains(u"empty"_s) || t.contains(u"no voice note"_s))
    return u"No audio was captured. Record for at least one second, then tap Stop."_s;
  if (t.contains(u"permission"_s)) return u"Talvik could not upload the voice note. Check your connection and try again."_s;
  return u"Could not send voice note. Check your connection and try again."_s;
}

// ---------------------------------------------------------------------------------------------------
// The conversation screen's side

namespace {
// Its own service: a send under way finishes after the screen has closed.
kit::Task<void> sendVoiceNote(QString chatId, VoiceNoteRecording note, std::optional<MessageModel> replyTo,
                              bool asBusiness) {
  const ChatService service;
  auto sent = service.sendAudioMessage(chatId, note.bytes, note.contentType, note.extension, QString(), replyTo,
                                       asBusiness);
  co_await sent;
}
}  // namespace

void ChatScreen::buildVoice(QHBoxLayout *inputRow) {
  VoiceNoteComposer::Hooks hooks;
  // The send hook holds a copy of the chat id and a guarded pointer, since it may run after the
  // screen has closed; the note then goes out with asBusiness false. The hooks that capture `this`
  // directly are called only while the composer is alive.
  const QString chatId = chat;
  const QPointer<ChatScreen> self(this);
  hooks.send = [self, chatId](VoiceNoteRecording note, std::optional<MessageModel> replyTo) {
    const bool asBusiness = self && self->sendAsBusiness;
    return sendVoiceNote(chatId, std::move(note), std::move(replyTo), asBusiness);
  };
  hooks.replyTo = [this] { return entry->replyTo(); };
  hooks.clearReply = [this] {
    // An edit begun while the note was uploading is left alone.
    if (entry->replyTo() && !entry->editing()) entry->cancelComposerMode();
  };
  hooks.editing = [this] { return entry->editing().has_value(); };
  hooks.preparingMedia = [this] { return preparing; };
  hooks.stopTyping = [this] { entry->stopTyping(); };
  hooks.restoreFocus = [this] { restoreComposerFocus(); };
  voice = new VoiceNoteComposer(std::move(hooks), composerPanel, composerPanel);
  // Left of the text field, as the composer row reads: attach, photos, microphone, field, send.
  inputRow->insertWidget(inputRow->indexOf(entry), voice->button());
  composerColumn->addWidget(voice->banner());
  connect(voice, &VoiceNoteComposer::stateChanged, this, &ChatScreen::refreshComposer);
}

bool ChatScreen::recordingVoice() const { return voice && voice->recordingVoice(); }
