#pragma once
// The incoming-call prompt over the root navigator's overlay: who calls, and Accept / Decline.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "kit/completer.h"
#include "kit/task.h"

class IncomingCallPromptHandle {
 public:
  IncomingCallPromptHandle() = default;
  ~IncomingCallPromptHandle();

  // True for accept, false for decline or closed, none when the prompt could not be shown.
  kit::Task<std::optional<bool>> result();
  // Completes the result once and removes the prompt; later closes do nothing.
  void close(std::optional<bool> result);
  bool isClosed() const { return done; }
  QWidget *widget() const { return view; }

 private:
  friend std::shared_ptr<IncomingCallPromptHandle> showIncomingCallPrompt(
      const QString &, const QString &, const QString &, QWidget *, const QString &, bool, bool);
  bool done = false;
  // Resumed from the event loop: close() is called from timers and listeners that the waiter cancels.
  kit::Completer<std::optional<bool>> answer{kit::ResumeFrom::eventLoop};
  QPointer<QWidget> view;
};

// Shown over the overlay of the navigator holding `context` (its outermost one); without one the handle
// is closed at once with none.
std::shared_ptr<IncomingCallPromptHandle> showIncomingCallPrompt(const QString &callerName,
                                                                 const QString &photoPreview,
                                                                 const QString &photoUrl, QWidget *context,
                                                                 const QString &title, bool isGroup, bool isVideo);
