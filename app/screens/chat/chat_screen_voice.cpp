// Voice notes in the composer: the recording state, the hold gesture with its cancel distance and
// minimum length, the elapsed-time ticker and the failure sentences.

#include "app/screens/chat/chat_screen_voice.h"

#include "app/screens/chat/chat_screen.h"
#include "app/screens/chat/composer_text_entry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QVBoxLayout>

#include "app/services/error_handler.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// Seconds are padded to two digits and minutes are not carried into hours: 65 s gives "1:05" and
// 3600 s gives "60:00". A negative duration is clamped and gives "0:00".
QString voiceClock(std::chrono::seconds s) {
  const qint64 total = std::max<qint64>(0, s.count());
  return u"%1:%2"_s.arg(total / 60).arg(total % 60, 2, 10, QChar(u'0'));
}

// The recorder is taken by value so that the coroutine's shared pointer keeps it alive after the
// composer is gone. A failed cancel is swallowed, so dispose() still runs after it.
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
  micButton = new QToolButton(buttonParent);
  micButton->setObjectName(u"voiceNote"_s);
  micButton->setAutoRaise(true);
  micButton->setFixedSize(44, 44);
  micButton->installEventFilter(this);
  // The keyboard's press of the button is a tap; the mouse's presses are read by the event filter.
  connect(micButton, &QToolButton::clicked, this, [this] {
    // While recording, the press is let through even if tapEnabled() is false, so a recording can
    // still be stopped when an edit has begun.
    if (tapEnabled() || recording) toggleVoiceRecording();
  });

  bannerPanel = new QWidget(bannerParent);
  bannerPanel->setObjectName(u"voiceRecordingBanner"_s);
  bannerPanel->setAttribute(Qt::WA_StyledBackground);
  kit::setThemedStyleSheet(bannerPanel, [](const kit::ThemeData &t) {
    return u"#voiceRecordingBanner { background: %1; border-radius: 12px; }"_s.arg(t.colors.surfaceVariant.name());
  });
  auto *column = new QVBoxLayout(bannerPanel);
  column->setContentsMargins(12, 6, 12, 6);
  column->setSpacing(4);
  auto *top = new QHBoxLayout;
  auto *dot = new QLabel(u"●"_s, bannerPanel);
  dot->setStyleSheet(u"color: #E53935;"_s);
  top->addWidget(dot);
  bannerText = new QLabel(bannerPanel);
  bannerText->setObjectName(u"voiceBannerText"_s);
  top->addWidget(bannerText, 1);
  bannerTime = new QLabel(bannerPanel);
  bannerTime->setObjectName(u"voiceBannerTime"_s);
  top->addWidget(bannerTime);
  column->addLayout(top);
  bannerBar = new QProgressBar(bannerPanel);
  // The bar starts again after a minute, as refresh() sets the elapsed seconds modulo 60: at 75 s
  // it stands at 15.
  bannerBar->setRange(0, 60);
  bannerBar->setTextVisible(false);
  bannerBar->setFixedHeight(4);
  column->addWidget(bannerBar);
  auto *hint = new QLabel(u"Tap Stop to send"_s, bannerPanel);
  hint->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(hint);
  bannerPanel->hide();

  connect(ticker.get(), &kit::Timer::timeout, this, &VoiceNoteComposer::tick);
  connect(holdTimer.get(), &kit::Timer::timeout, this, [this] {
    if (pressed) onVoiceHoldStart();
  });
  refresh();
}

// The recorder's end depends on who still uses it: a running or starting recording is cancelled
// and then disposed by a detached task, an idle recorder is disposed at once, and during a send
// stopAndSendVoiceRecording() disposes it when it finds the composer gone.
VoiceNoteComposer::~VoiceNoteComposer() {
  ticker->stop();
  holdTimer->stop();
  // A recording left unfinished is discarded; a send already under way keeps the recorder it holds.
  if ((recording || starting) && !sending) kit::detach(discardRecording(recorder), u"ChatScreen.dispose"_s);
  else if (!sending) recorder->dispose();
}

bool VoiceNoteComposer::tapEnabled() const {
  return !(hooks.editing && hooks.editing()) && !(hooks.preparingMedia && hooks.preparingMedia()) && !sending;
}

QString VoiceNoteComposer::bannerTitle() const {
  if (!recording) return {};
  if (!voiceHolding) return u"Recording voice note"_s;
  return voiceCancelArmed ? u"Release to cancel"_s : u"Recording · release to send, slide up to cancel"_s;
}

QString VoiceNoteComposer::elapsedText() const { return voiceClock(voiceElapsed); }

// Redraws the button and the banner from the state flags alone, so a method that changes
// recording, sending, the hold flags or voiceElapsed calls it afterwards.
void VoiceNoteComposer::refresh() {
  if (sending)
    micButton->setText(u"…"_s);
  else
    micButton->setText(recording ? u"■"_s : u"🎤"_s);
  micButton->setStyleSheet(recording ? u"QToolButton { background: #E53935; color: white; border-radius: 22px; }"_s
                                     : QString());
  micButton->setToolTip(recording ? u"Stop and send voice note"_s : u"Hold to record a voice note"_s);
  micButton->setAccessibleName(micButton->toolTip());
  micButton->setEnabled(tapEnabled() || recording);
  bannerPanel->setVisible(recording);
  bannerText->setText(bannerTitle());
  bannerTime->setText(elapsedText());
  bannerBar->setValue(int(voiceElapsed.count() % 60));
}

// Reads left-button presses, moves and releases as a tap or a hold. Returning true keeps them from
// QToolButton, which would otherwise emit clicked and toggle the recording a second time.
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
      return true;
    }
    case QEvent::MouseMove: {
      if (!pressed) return false;
      onVoiceHoldUpdate(static_cast<QMouseEvent *>(event)->position().y() - pressAt.y());
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton) return false;
      if (!pressed) return true;
      pressed = false;
      // A timer still running means the release came before holdDelay had passed, which makes the
      // press a tap; later than that, the release ends a hold.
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
        // Cleared first so that a release arriving later is ignored. A press cut off before
        // holdDelay starts nothing, as the timer is stopped and onVoiceHoldEnd() finds no hold.
        pressed = false;
        holdTimer->stop();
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
  if (recording || sending || (hooks.editing && hooks.editing())) return;
  // Set before the start so that the banner, once recording is true, opens with the hold's wording
  // rather than the tap's.
  voiceHolding = true;
  voiceCancelArmed = false;
  emit haptic();
  refresh();
  kit::detach(startVoiceRecording(), u"ChatScreen._startVoiceRecording"_s);
}

// Arms the cancel once the pointer is more than cancelDistance above the press point and disarms
// it when it comes back; exactly at that distance it is not armed. The haptic signal and the
// redraw come with a change, not with every move.
void VoiceNoteComposer::onVoiceHoldUpdate(double dy) {
  if (!voiceHolding) return;
  const bool armed = dy < -cancelDistance;
  if (armed == voiceCancelArmed) return;
  voiceCancelArmed = armed;
  emit haptic();
  refresh();
}

void VoiceNoteComposer::onVoiceHoldEnd() {
  if (!voiceHolding) return;
  const bool wasArmed = voiceCancelArmed;
  voiceHolding = false;
  voiceCancelArmed = false;
  refresh();
  if (!recording) return;
  // voiceElapsed grows by whole ticks from the moment the recorder started, so a release 0.9 s in
  // finds 0 s and discards the note, while one at 1.3 s finds 1 s and sends it.
  if (wasArmed) {
    kit::detach(cancelVoiceRecording(), u"ChatScreen._cancelVoiceRecording"_s);
  } else if (voiceElapsed >= 1s) {
    kit::detach(stopAndSendVoiceRecording(), u"ChatScreen._stopAndSendVoiceRecording"_s);
  } else {
    kit::detach(cancelVoiceRecording(), u"ChatScreen._cancelVoiceRecording"_s);
    ErrorHandler::success(micButton, u"Hold the microphone to record."_s);
  }
}

// Runs detached and can outlive the composer, so after the await members are touched only once
// alive has been checked, and a local shared pointer holds the recorder. starting covers the wait
// for the recorder, when recording is still false, and turns away a second start.
kit::Task<void> VoiceNoteComposer::startVoiceRecording() {
  if (starting || recording || sending) co_return;
  kit::Alive alive(this);
  std::shared_ptr<VoiceNoteRecorderImpl> rec = recorder;
  starting = true;
  try {
    auto started = rec->start();
    co_await started;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    ErrorHandler::recordError(error, QString(), u"ChatScreen.startVoiceRecording"_s);
    if (!alive) co_return;
    starting = false;
    ErrorHandler::show(micButton, error, {.message = voiceRecordingErrorMessage(ErrorHandler::errorText(error))});
    refresh();
    co_return;
  }
  // The destructor saw starting and has already handed the recorder to discardRecording(), so
  // nothing is left to do here.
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

// The send hook and the reply are copied out before the first await, because the composer may be
// destroyed while the note is stopped and sent. The reply is thus the one chosen when recording
// ended.
kit::Task<void> VoiceNoteComposer::stopAndSendVoiceRecording() {
  kit::Alive alive(this);
  std::shared_ptr<VoiceNoteRecorderImpl> rec = recorder;
  auto send = hooks.send;
  const std::optional<MessageModel> reply = hooks.replyTo ? hooks.replyTo() : std::nullopt;
  ticker->stop();
  // Both flags change before the first await: the button goes to its disabled sending state, and a
  // destructor running from now on leaves the recorder to this task.
  recording = false;
  sending = true;
  refresh();
  emit stateChanged();
  QPointer<QToolButton> context = micButton;
  try {
    auto stopping = rec->stop();
    VoiceNoteRecording note = co_await stopping;
    // Checked after stop(), so the recorder is stopped even when no send hook is set, and the
    // catch below shows the failure.
    if (!send) throw std::runtime_error("Voice notes cannot be sent here.");
    auto sent = send(std::move(note), reply);
    co_await sent;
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
  voiceElapsed = 0s;
  sending = false;
  refresh();
  emit stateChanged();
}

// The state goes back to idle before the recorder answers, so the banner closes at once. No member
// is touched after the await, so no alive check is needed, and a failed cancel is ignored because
// the recording was being dropped anyway.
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

// Matching is done on lower-cased text and the permission words are tried first: "NotAllowedError"
// gives the blocked message, "NotFoundError" the missing microphone one, and a text with both
// "denied" and "device" counts as blocked.
QString VoiceNoteComposer::voiceRecordingErrorMessage(const QString &errorText) {
  const QString t = errorText.toLower();
  if (t.contains(u"permission"_s) || t.contains(u"notallowed"_s) || t.contains(u"denied"_s))
    return u"Microphone access is blocked. Allow microphone access in the browser and try again."_s;
  if (t.contains(u"notfound"_s) || t.contains(u"device"_s)) return u"No microphone was found on this device."_s;
  return u"Could not start recording. Check microphone permission and try again."_s;
}

QString VoiceNoteComposer::voiceSendErrorMessage(const QString &errorText) {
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
  // The service and the by-value arguments live in the coroutine's frame, so they last until the
  // await is done.
  const ChatService service;
  auto sent = service.sendAudioMessage(chatId, note.bytes, note.contentType, note.extension, QString(), replyTo,
                                       asBusiness);
  co_await sent;
}
}  // namespace

void ChatScreen::buildVoice(QHBoxLayout *inputRow) {
  VoiceNoteComposer::Hooks hooks;
  const QString chatId = chat;
  const QPointer<ChatScreen> self(this);
  // stopAndSendVoiceRecording() copies this hook and may call it after the screen has closed,
  // hence the copied chat id and the guarded pointer. The hooks below are called while the
  // composer still exists, so they capture this directly.
  hooks.send = [self, chatId](VoiceNoteRecording note, std::optional<MessageModel> replyTo) {
    const bool asBusiness = self && self->sendAsBusiness;
    return sendVoiceNote(chatId, std::move(note), std::move(replyTo), asBusiness);
  };
  hooks.replyTo = [this] { return entry->replyTo(); };
  hooks.clearReply = [this] {
    // Skipped during an edit, so that an edit begun while the note was being sent is not cancelled
    // with the reply.
    if (entry->replyTo() && !entry->editing()) entry->cancelComposerMode();
  };
  hooks.editing = [this] { return entry->editing().has_value(); };
  hooks.preparingMedia = [] { return false; };
  hooks.stopTyping = [this] { entry->stopTyping(); };
  hooks.restoreFocus = [this] { restoreComposerFocus(); };
  voice = new VoiceNoteComposer(std::move(hooks), composerPanel, composerPanel);
  inputRow->insertWidget(inputRow->indexOf(sendButton), voice->button());
  composerColumn->addWidget(voice->banner());
  connect(voice, &VoiceNoteComposer::stateChanged, this, &ChatScreen::refreshComposer);
}

bool ChatScreen::recordingVoice() const { return voice && voice->recordingVoice(); }
