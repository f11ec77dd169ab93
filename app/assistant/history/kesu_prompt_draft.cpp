/*
 * Saves the prompt as it is typed, once typing pauses, and gives it back later. Each change
 * restarts a timer whose timeout starts persistDraft(). Storage errors are recorded here and never
 * reach the caller.
 */
#include "app/assistant/history/kesu_prompt_draft.h"

#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"

using namespace Qt::StringLiterals;

KesuPromptDraft::KesuPromptDraft(QObject *parent) : QObject(parent) {
  // The text is passed by value, so typing during the write does not alter what is being stored.
  connect(&timer, &kit::Timer::timeout, this, [this] { kit::detach(persistDraft(latest), "KesuPromptDraft.persist"); });
}

void KesuPromptDraft::promptChanged(const QString &text) {
  latest = text;
  timer.start(delay);
}

kit::Task<void> KesuPromptDraft::persistDraft(QString text) {
  try {
    if (text.trimmed().isEmpty()) {
      auto removing = stored.remove();
      co_await removing;
    } else {
      // The owner is whoever is signed in when the timer fires.
      auto writing = stored.write(AppCloud::currentUid(), text);
      co_await writing;
    }
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, u"TalvikAiScreen.persistDraft"_s);
  }
}

kit::Task<std::optional<QString>> KesuPromptDraft::restoreDraft() {
  try {
    auto reading = stored.read(AppCloud::currentUid());
    std::optional<QString> text = co_await reading;
    if (text && text->isEmpty()) text.reset();
    co_return text;
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, u"TalvikAiScreen.restoreDraft"_s);
    co_return std::nullopt;
  }
}

kit::Task<void> KesuPromptDraft::clearDraft() {
  // Stopped before the removal, or a pending timeout could store the sent text again.
  timer.stop();
  try {
    auto removing = stored.remove();
    co_await removing;
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, u"TalvikAiScreen.clearDraft"_s);
  }
}
