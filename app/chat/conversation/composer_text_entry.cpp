/*
 * Turns what happens in a plain text field into calls on the hooks that send, edit, report typing
 * and paste pictures. A text change runs through fieldChanged, which updates the can-send flag
 * and, unless the code itself set the text, the typing state. Key presses reach eventFilter before
 * the field and become a send, a line break or a cancelled mode. Sending goes through
 * sendCurrentComposerText to sendText, which hands over to saveEdit while an edit target is set.
 * The reply and edit targets are never both set, and modeChanged follows a change to either.
 */
#include "app/chat/conversation/composer_text_entry.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <stdexcept>

#include "app/common/adlam/adlam_input.h"
#include "app/common/adlam/adlam_keyboard.h"
#include "app/common/errors/error_handler.h"
#include "app/common/text/text_field_controller.h"
#include "app/common/paste_assist.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/text.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

ComposerTextEntry::ComposerTextEntry(Hooks h, QWidget *parent)
    : QWidget(parent), hooks(std::move(h)), typingTimer(std::make_unique<kit::Timer>()) {
  edit = new QPlainTextEdit;
  edit->setObjectName(u"chatComposer"_s);
  edit->setAccessibleName(u"Message"_s);
  // The theme's field padding lands both in the frame and in the margins of a text box: half of it gives
  // the single-line field of the other forms.
  edit->setStyleSheet(u"QPlainTextEdit#chatComposer { padding: 4px 10px; }"_s);
  edit->setTabChangesFocus(true);
  edit->installEventFilter(this);
  textController = new app::TextFieldController(edit, this);
  // Each helper takes the ones built before it, so the controller, the input and the paste assist
  // have to be created in this order.
  adlam = new AdlamInput(textController, edit);
  assist = new PasteAssist(textController, adlam, {}, this);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(assist);
  connect(edit, &QPlainTextEdit::textChanged, this, &ComposerTextEntry::fieldChanged);
  connect(typingTimer.get(), &kit::Timer::timeout, this, [this] { setTyping(false); });
}

// Defined here because kit::Timer is only forward-declared in the header, and its unique_ptr needs
// the full type to destroy it.
ComposerTextEntry::~ComposerTextEntry() {
  typingTimer->stop();
  if (typing) setTyping(false);
}

QString ComposerTextEntry::text() const { return edit->toPlainText(); }

void ComposerTextEntry::fieldChanged() {
  const QString now = text();
  updateCanSendText(now);
  // Only what the user types (or pastes) counts as typing; texts the composer sets itself do not.
  if (!quiet) handleTypingChanged(now);
}

// If the controller's change has already reached fieldChanged, the last call finds the flag up to
// date and emits nothing.
void ComposerTextEntry::setTextQuietly(const QString &value) {
  quiet = true;
  textController->setText(value);
  quiet = false;
  updateCanSendText(value);
}

void ComposerTextEntry::updateCanSendText(const QString &value) {
  const bool next = !value.trimmed().isEmpty();
  if (next == canSend) return;
  canSend = next;
  emit canSendTextChanged(canSend);
}

// Blank text counts as not typing, so deleting the last word ends the state at once. Otherwise
// each change restarts the two seconds.
void ComposerTextEntry::handleTypingChanged(const QString &value) {
  const bool now = !value.trimmed().isEmpty();
  setTyping(now);
  typingTimer->stop();
  if (now) typingTimer->start(2s);
}

void ComposerTextEntry::setTyping(bool value) {
  // Only a change of state is written, so a run of key presses costs one "typing" write, and a
  // repeated timeout costs none.
  if (value == typing) return;
  typing = value;
  if (!hooks.setTyping) return;
  // The lambda captures nothing and its coroutine keeps its own copies of the hook and the flag,
  // so a write begun in the destructor does not depend on this widget. A failed write is recorded,
  // not shown, and typing keeps its new value.
  auto write = [](std::function<kit::Task<void>(bool)> set, bool on) -> kit::Task<void> {
    try {
      auto written = set(on);
      co_await written;
    } catch (...) {
      ErrorHandler::recordError(std::current_exception(), QString(), u"ChatScreen._setTyping"_s);
    }
  };
  kit::detach(write(hooks.setTyping, value), u"ChatScreen._setTyping"_s);
}

bool ComposerTextEntry::eventFilter(QObject *watched, QEvent *event) {
  // These events are only observed: they still go on to the base class and the field.
  if (watched == edit && (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange ||
                          event->type() == QEvent::FontChange))
    emit fieldMetricsChanged();
  if (watched != edit || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  auto *key = static_cast<QKeyEvent *>(event);
  const bool command = key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
  const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  // Repeats are handled before the switch, so holding Ctrl+V looks for a picture once while the
  // field still gets every repeat.
  if (key->isAutoRepeat()) {
    // A held Enter keeps to the same line-break limit, and a held Ctrl+Enter sends once.
    if (!enter) return false;
    if (!command) insertNewlineAtCursor();
    return true;
  }
  switch (key->key()) {
    case Qt::Key_V:
      // The field still pastes the clipboard's text as usual.
      if (command && hooks.pasteImage) hooks.pasteImage();
      return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (command)
        kit::detach(sendCurrentComposerText(), u"ChatScreen._sendText"_s);
      else
        insertNewlineAtCursor();
      return true;
    case Qt::Key_Escape:
      // With no mode to leave, Escape is passed on to the field.
      if (!replyTarget && !editTarget) return false;
      cancelComposerMode();
      return true;
    default:
      return false;
  }
}

void ComposerTextEntry::insertNewlineAtCursor() {
  const QString value = text();
  // At 999 units a break still goes in, at 1000 it does not. Selected text counts too, although
  // the break would replace it.
  if (value.size() >= newlineLimit) return;
  QTextCursor cursor = edit->textCursor();
  cursor.insertText(u"\n"_s);  // replaces the selection; the caret follows the break
  edit->setTextCursor(cursor);
}

kit::Task<void> ComposerTextEntry::sendCurrentComposerText() {
  const QString value = text();
  if (value.trimmed().isEmpty()) co_return;
  // Counts the text before trimming, so surrounding spaces use up the limit: 20000 passes, 20001
  // is refused and stays in the field.
  if (kit::text::graphemeCount(value) > maxMessageGraphemes) {
    ErrorHandler::show(this, std::make_exception_ptr(std::runtime_error("Message too long")),
                       {.message = u"This message is too long to send. Try splitting it into two."_s});
    co_return;
  }
  auto send = sendText(value);
  co_await send;
}

kit::Task<void> ComposerTextEntry::sendText(const QString &raw) {
  const QString trimmed = raw.trimmed();
  if (trimmed.isEmpty()) co_return;
  if (editTarget) {
    auto saved = saveEdit(trimmed);
    co_await saved;
    co_return;
  }
  if (sending) co_return;  // a second send while one is in flight is dropped
  sending = true;
  emit sendingChanged(true);
  // Copied because replyTarget is cleared below, before the hook runs.
  const std::optional<MessageModel> replying = replyTarget;
  // The field is emptied before the send starts. Doing it quietly keeps this from counting as
  // typing, and the typing state is then ended explicitly.
  setTextQuietly(QString());
  typingTimer->stop();
  setTyping(false);
  if (replyTarget) {
    replyTarget.reset();
    emit modeChanged();
  }
  // The widget can be destroyed while the send is awaited, so the failure is only stored in the
  // handler and no member is touched until alive has been checked.
  kit::Alive alive(this);
  std::exception_ptr failure;
  try {
    if (!hooks.send) throw std::runtime_error("No sender");
    auto sent = hooks.send(trimmed, replying);
    co_await sent;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  if (!failure) {
    restoreComposerFocus();
  } else {
    ErrorHandler::show(this, failure, {.message = u"Could not send message."_s});
    // The text comes back; the reply target does not.
    setTextQuietly(trimmed);
  }
  sending = false;
  emit sendingChanged(false);
}

kit::Task<void> ComposerTextEntry::saveEdit(QString trimmed) {
  if (!editTarget) co_return;
  // A copy, since editTarget can be reset or replaced while the hook is awaited. The id comparison
  // further down relies on it.
  const MessageModel message = *editTarget;
  kit::Alive alive(this);
  std::exception_ptr failure;
  try {
    if (!hooks.saveEdit) throw std::runtime_error("No editor");
    auto saved = hooks.saveEdit(message, trimmed);
    co_await saved;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  if (failure) {
    ErrorHandler::show(this, failure, {.message = u"Could not edit message."_s});
    co_return;
  }
  setTextQuietly(QString());
  if (editTarget && editTarget->id == message.id) {
    editTarget.reset();
    emit modeChanged();
  }
  restoreComposerFocus();
}

void ComposerTextEntry::stopTyping() {
  typingTimer->stop();
  setTyping(false);
}

void ComposerTextEntry::restoreComposerFocus() {
  // The focus is set on a later pass of the event loop, by which time the field may be gone,
  // disabled or hidden. With this as context, the call is dropped if the entry itself has gone.
  const QPointer<QPlainTextEdit> field(edit);
  QTimer::singleShot(0, this, [field] {
    if (field && field->isEnabled() && field->isVisible()) field->setFocus(Qt::OtherFocusReason);
  });
}

void ComposerTextEntry::startReply(const MessageModel &message) {
  editTarget.reset();
  replyTarget = message;
  emit modeChanged();
}

// Target and text are both in place before modeChanged, so a listener reads a matching pair.
void ComposerTextEntry::startEdit(const MessageModel &message) {
  replyTarget.reset();
  editTarget = message;
  setTextQuietly(message.text);  // the caret goes to the end
  emit modeChanged();
}

void ComposerTextEntry::cancelEdit() {
  editTarget.reset();
  setTextQuietly(QString());
  emit modeChanged();
}

void ComposerTextEntry::cancelComposerMode() {
  if (editTarget) {
    cancelEdit();
  } else if (replyTarget) {
    replyTarget.reset();
    emit modeChanged();
  }
}

// A draft reply keeps its text and loses only its target, while the text of an edit goes with its
// message.
void ComposerTextEntry::forgetMessage(const QString &messageId) {
  bool changed = false;
  if (replyTarget && replyTarget->id == messageId) {
    replyTarget.reset();
    changed = true;
  }
  if (editTarget && editTarget->id == messageId) {
    editTarget.reset();
    setTextQuietly(QString());
    changed = true;
  }
  if (changed) emit modeChanged();
}
