#pragma once
// The unsent prompt, kept for the signed-in person: stored half a second after the last change,
// removed when it is blank or sent, offered back when the assistant opens again.

#include <QObject>
#include <QString>

#include <optional>

#include "app/assistant/kesu_account_preference.h"
#include "kit/clock.h"
#include "kit/task.h"

class KesuPromptDraft : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds delay{500};

  explicit KesuPromptDraft(QObject *parent = nullptr);

  // Every change of the prompt text, as typed.
  void promptChanged(const QString &text);
  // The stored draft, to put into the prompt field when it is still empty; none without one.
  kit::Task<std::optional<QString>> restoreDraft();
  // After a send: nothing pending, nothing stored.
  kit::Task<void> clearDraft();

  static inline const QString key = QStringLiteral("talvik_ai_draft_prompt");

 private:
  kit::Task<void> persistDraft(QString text);

  kit::Timer timer;
  QString latest;
  KesuAccountPreference stored{key};
};
