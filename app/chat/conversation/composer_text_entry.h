#pragma once
// The message field of the conversation composer and the text side of sending: Enter inserts a line
// break, Ctrl+Enter (Cmd+Enter) sends, Escape leaves a reply or an edit, the typing state turns off two
// seconds after the last change, and a "Paste" chip offers the clipboard's text. The composer bar lays
// it out with its previews and buttons; the conversation screen wires the hooks to the chat service.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/chat/message_model.h"
#include "kit/task.h"

class AdlamInput;
class PasteAssist;
class QPlainTextEdit;

namespace app {
class TextFieldController;
}
namespace kit {
class Timer;
}

class ComposerTextEntry : public QWidget {
  Q_OBJECT
 public:
  // The longest text message, in user-perceived characters.
  static constexpr int maxMessageGraphemes = 20000;
  // Enter adds a line break only while the text is shorter than this (UTF-16 units).
  static constexpr int newlineLimit = 1000;

  struct Hooks {
    // Sends a new text message (trimmed) replying to `replyTo` when given.
    std::function<kit::Task<void>(const QString &text, const std::optional<MessageModel> &replyTo)> send;
    // Saves the new text (trimmed) of the message being edited.
    std::function<kit::Task<void>(const MessageModel &message, const QString &text)> saveEdit;
    // Writes the viewer's typing state for the chat.
    std::function<kit::Task<void>(bool typing)> setTyping;
    // Ctrl+V: also look for a picture on the clipboard (quietly).
    std::function<void()> pasteImage;
  };

  explicit ComposerTextEntry(Hooks hooks, QWidget *parent = nullptr);
  // Writes "not typing" when "typing" was written last.
  ~ComposerTextEntry() override;

  QPlainTextEdit *field() const { return edit; }
  app::TextFieldController *controller() const { return textController; }
  PasteAssist *pasteAssist() const { return assist; }
  AdlamInput *adlamInput() const { return adlam; }
  QString text() const;

  bool canSendText() const { return canSend; }
  bool isSending() const { return sending; }
  bool typingSent() const { return typing; }
  const std::optional<MessageModel> &replyTo() const { return replyTarget; }
  const std::optional<MessageModel> &editing() const { return editTarget; }

  // Handed to every bubble's actions: entering one mode leaves the other.
  void startReply(const MessageModel &message);
  void startEdit(const MessageModel &message);
  // Escape: leaves the edit (emptying the field), else the reply; nothing otherwise.
  void cancelComposerMode();
  void cancelEdit();
  // Clears a reply or edit aimed at this message (it was recalled).
  void forgetMessage(const QString &messageId);

  // Ctrl+Enter and the send button; completes when the send (or the edit) has.
  kit::Task<void> sendCurrentComposerText();
  kit::Task<void> sendText(const QString &text);
  void insertNewlineAtCursor();
  void restoreComposerFocus();
  // Ends the typing state now (a voice recording began).
  void stopTyping();

 signals:
  void canSendTextChanged(bool canSend);
  // The field's font, frame or padding changed (the theme's style sheet reaches it only once shown).
  void fieldMetricsChanged();
  // The reply or edit target changed (the bar redraws its previews).
  void modeChanged();
  // A send or edit finished (either way).
  void sendingChanged(bool sending);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void fieldChanged();
  void updateCanSendText(const QString &text);
  void handleTypingChanged(const QString &text);
  void setTyping(bool value);
  kit::Task<void> saveEdit(QString text);
  void setTextQuietly(const QString &text);

  Hooks hooks;
  QPlainTextEdit *edit;
  app::TextFieldController *textController;
  AdlamInput *adlam;
  PasteAssist *assist;
  std::unique_ptr<kit::Timer> typingTimer;
  std::optional<MessageModel> replyTarget;
  std::optional<MessageModel> editTarget;
  bool canSend = false;
  bool typing = false;
  bool sending = false;
  bool quiet = false;  // the text is being set by the code, not typed
};
