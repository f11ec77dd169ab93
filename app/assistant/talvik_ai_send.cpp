// The assistant screen's send pipeline: the attachments waiting for the next prompt, the prompt sent
// inline or through a reading job, and a reading job followed until its answer lands in the
// conversation that asked, also after the screen was closed and opened again.
#include <QPlainTextEdit>
#include <QPointer>

#include <chrono>

#include "app/assistant/ai_bubble.h"
#include "app/assistant/history/kesu_conversation_store.h"
#include "app/assistant/history/kesu_prompt_draft.h"
#include "app/assistant/kesu_composer.h"
#include "app/assistant/location/kesu_location.h"
#include "app/assistant/voice/kesu_voice_prompt.h"
#include "app/assistant/kesu_files_service.h"
#include "app/assistant/kesu_prompt_text.h"
#include "app/assistant/talvik_ai_screen.h"
#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/common/text/text_field_controller.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/stream.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace talvik_ai_send_parts {

// needsTopUp stays false except when a caller reports an insufficient balance, so an ordinary
// failure is not shown as one that buying tokens would solve.
AiMessage failedMessage(const QString &text, bool needsTopUp = false) {
  AiMessage m;
  m.text = text;
  m.failed = true;
  m.needsTopUp = needsTopUp;
  return m;
}

// The map link comes from the location sent with the prompt, not from the response, so the caller
// has to pass it in.
AiMessage answerMessage(const TalvikAiResponse &r, const QString &mapUrl) {
  AiMessage m;
  m.text = r.answer;
  m.source = r.source;
  m.mapUrl = mapUrl;
  m.totalTokens = r.totalTokens;
  m.outputTokens = r.outputTokens;
  m.research = r.research;
  m.sources = r.sources;
  m.orders = r.orders;
  m.documents = r.documents;
  return m;
}

}  // namespace talvik_ai_send_parts

namespace send_parts = talvik_ai_send_parts;

// A call ends in one of four ways: nothing to do, a local export of the last answer, a reading job
// for files that need one, or an inline request. The last two hold isSending until their outcome
// is delivered, so a second call meanwhile returns at the first check.
kit::Task<void> TalvikAiScreen::send() {
  const QString prompt = inputCard->prompt()->text().trimmed();
  // A copy, because the attached list is emptied before the files are read or uploaded.
  const QList<PickedDocument> files = attached;
  if ((prompt.isEmpty() && files.isEmpty()) || isSending) co_return;
  // Said before anything is sent or uploaded; the prompt and the files stay for the person to trim.
  if (const QString tooMany = KesuFileLimits::tooManyFiles(files); !tooMany.isEmpty()) {
    ShowOptions options;
    options.message = tooMany;
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(tooMany)), options);
    co_return;
  }
  // With files attached, or with no answer to export yet, the same words go to Kesu as a normal
  // prompt.
  inputCard->promptField()->clearFocus();
  // Asked in words for an export of the last answer: the answer's own export runs, nothing is asked.
  if (const auto asked = files.isEmpty() ? kesu_prompt::exportAskedFor(prompt) : std::nullopt; asked && lastAnswer()) {
    AiMessage mine;
    mine.text = prompt;
    mine.fromUser = true;
    addMessage(mine);
    inputCard->prompt()->setText({});
    kit::detach(draft->clearDraft(), u"TalvikAiScreen.clearDraft"_s);
    refresh();
    scrollToBottom();
    // Looked up again instead of reusing the pointer from the condition, since adding the message
    // and refreshing can change the bubbles in between.
    if (QPointer<AiBubble> answer = lastAnswer()) {
      const AiBubble::Export kind = *asked == kesu_prompt::AskedExport::pdf    ? AiBubble::Export::pdf
                                    : *asked == kesu_prompt::AskedExport::word ? AiBubble::Export::word
                                                                               : AiBubble::Export::slides;
      auto exporting = answer->exportAs(kind);
      co_await exporting;
    }
    co_return;
  }
  const TalvikAiLocation location = place->promptLocation();
  // Taken before the new message is added: the prompt travels separately and would otherwise
  // appear twice in the request.
  const kit::List history = kesu_prompt::historyPayload(store->messages());
  // Fixed now because another conversation may be open when the answer arrives; deliver() uses
  // this id to find the one that asked.
  const QString askingId = store->conversationId();

  // Set before the first co_await on this path, so no other send can slip in while this one waits.
  isSending = true;
  store->setSending(true);
  voice->setSending(true);
  quickPromptsDismissed = true;
  AiMessage mine;
  mine.text = kesu_prompt::userMessageText(prompt, files);
  mine.fromUser = true;
  addMessage(mine);
  inputCard->prompt()->setText({});
  attached.clear();
  setThinking(std::nullopt);
  refresh();
  scrollToBottom();
  kit::detach(draft->clearDraft(), u"TalvikAiScreen.clearDraft"_s);

  // After each co_await the screen may be gone. Members may be touched only while this still
  // holds.
  kit::Alive alive(this);
  // The reading job receives the files, history and prompt, but not the location, research flag or
  // screen context. It also ends the sending state itself, hence the plain return below.
  if (KesuFileLimits::needsJob(files)) {
    auto reading = sendThroughReadingJob(prompt, files, history, askingId);
    co_await reading;
    co_return;
  }

  stillWorking->start(30s);
  std::exception_ptr failure;
  try {
    QList<TalvikAiDocument> documents;
    // Every file is read whole and kept in memory as base64, which is a third larger: 3 MB of file
    // becomes about 4 MB of text.
    for (const PickedDocument &f : files)
      documents << TalvikAiDocument{f.name, kesu_prompt::mimeForAttachment(f.name),
                                    QString::fromLatin1(readPickedBytes(f).toBase64()), f.size};
    TalvikAiAskOptions options;
    options.documents = documents;
    options.history = history;
    options.location = location;
    options.research = research;
    options.screenContextId = cameFrom.id;
    auto asking = ai.ask(prompt.isEmpty() ? kesu_prompt::filesOnlyPrompt(int(files.size())) : prompt, options);
    const TalvikAiResponse answer = co_await asking;
    if (alive) {
      deliver(askingId, send_parts::answerMessage(answer, location.mapsUrl));
      // When both totals are zero the response carries no free allowance, and the figures already
      // shown are kept.
      if (answer.freeInputTotal > 0 || answer.freeOutputTotal > 0) {
        allowance = allowance ? allowance->copyWithFreeTokens(answer.freeInputRemaining, answer.freeInputTotal,
                                                              answer.freeOutputRemaining, answer.freeOutputTotal)
                              : KesuUsage{}.copyWithFreeTokens(answer.freeInputRemaining, answer.freeInputTotal,
                                                               answer.freeOutputRemaining, answer.freeOutputTotal);
      }
      scrollToBottom();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Rethrown to sort it by type. A missing balance becomes a message offering a top-up, without
  // the error handler; everything else is shown by the handler and also recorded in the
  // conversation.
  if (failure && alive) {
    try {
      std::rethrow_exception(failure);
    } catch (const KesuInsufficientBalanceException &e) {
      deliver(askingId, send_parts::failedMessage(e.message, true));
    } catch (...) {
      ShowOptions options;
      options.message = u"Kesu could not respond."_s;
      ErrorHandler::show(this, failure, options);
      deliver(askingId, send_parts::failedMessage(ErrorHandler::getMessage(failure)));
    }
    scrollToBottom();
  }
  if (!alive) co_return;
  stillWorking->stop();
  setSending(false);
}

// Expects send() to have set the sending state and clears it at the end. The parameters are taken
// by value because the coroutine uses them after it has been suspended.
kit::Task<void> TalvikAiScreen::sendThroughReadingJob(QString prompt, QList<PickedDocument> files, kit::List history,
                                                      QString askingId) {
  kit::Alive alive(this);
  std::exception_ptr failure;
  try {
    auto service = std::make_shared<KesuFilesService>(AppCloud::storage());
    qint64 total = 0;
    for (const PickedDocument &f : files) total += f.size;
    const int n = int(files.size());
    setThinking(n == 1 ? u"Uploading your file (%1)"_s.arg(KesuFileLimits::sizeLabel(total))
                       : u"Uploading %1 files (%2)"_s.arg(n).arg(KesuFileLimits::sizeLabel(total)));
    QPointer<TalvikAiScreen> self(this);
    // Progress may still arrive after the screen has closed, so the callback checks its own
    // guarded pointer. With index 1, n 3 and fraction 0.426 the line reads "Uploading 2 of 3 ·
    // 43%".
    auto uploading = service->upload(files, [self, n](int index, double fraction) {
      if (!self) return;
      const int percent = int(std::lround(std::clamp(fraction * 100, 0.0, 100.0)));
      self->setThinking(u"Uploading %1 of %2 · %3%"_s.arg(index + 1).arg(n).arg(percent));
    });
    const QStringList paths = co_await uploading;
    // Closed during the upload: no job has been started, so there is nothing to remember.
    if (!alive) co_return;
    setThinking(u"Kesu is opening your files"_s);
    auto starting = service->start(files, history, paths, prompt.isEmpty() ? kesu_prompt::readingJobPrompt : prompt);
    const QString jobId = co_await starting;
    // Stored before the next alive check. Once the job runs it must be on record even if the
    // screen has closed, or resumeReadingJob() could not find it.
    const KesuPendingJob job{AppCloud::currentUid(), jobId, askingId};
    auto storing = job.store();
    co_await storing;
    if (!alive) co_return;
    auto following = followReadingJob(service, job);
    co_await following;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  // Also reached when listening breaks off after the job was stored. The record is not cleared
  // here, so the job can still be resumed.
  if (failure) {
    deliver(askingId, send_parts::failedMessage(ErrorHandler::getMessage(failure)));
    scrollToBottom();
  }
  setSending(false);
}

// Turns the stream of job states into something awaitable: a final state, an error, the end of the
// stream or the closing of the screen completes `done`. Both shared pointers are captured by the
// callbacks, so they do not depend on this coroutine's frame.
kit::Task<void> TalvikAiScreen::followReadingJob(std::shared_ptr<KesuFilesService> service, KesuPendingJob job) {
  kit::Alive alive(this);
  auto done = std::make_shared<kit::Completer<void>>();
  auto error = std::make_shared<std::exception_ptr>();
  // A closed screen stops listening; the job stays stored and is followed at the next opening.
  const QMetaObject::Connection closing = connect(this, &QObject::destroyed, [done] { done->complete(); });
  kit::Subscription listening = service->follow(job.jobId).listen(
      this,
      [this, job, done](const KesuFileJob &state) {
        // An empty progress text leaves the previous line standing.
        if (state.state == u"running"_s) {
          if (!state.progress.isEmpty()) setThinking(state.progress);
          return;
        }
        // Any state other than "running" is final, so the record goes and the job is not followed
        // again. Only "done" counts as an answer; an unknown state is delivered as a failure.
        kit::detach(job.clear(), u"TalvikAiScreen.clearPendingJob"_s);
        AiMessage outcome;
        if (state.state == u"done"_s) {
          outcome.text = state.answer;
          outcome.source = u"ai"_s;
          outcome.documents = state.documents;
        } else {
          outcome = send_parts::failedMessage(state.error.isEmpty() ? u"Kesu could not finish reading these files. Please try again."_s
                                                        : state.error,
                                  state.insufficientBalance());
        }
        deliver(job.conversationId, outcome);
        refresh();
        scrollToBottom();
        // A job state brings no allowance figures here, unlike an inline answer, so they are
        // requested afresh.
        kit::detach(loadUsage(), u"TalvikAiScreen.loadUsage"_s);
        done->complete();
      },
      [done, error](std::exception_ptr e) {
        *error = e;
        done->complete();
      },
      [done] { done->complete(); });
  auto finished = done->future();
  co_await finished;
  if (alive) disconnect(closing);
  // Thrown from the coroutine rather than the callback, so the awaiting caller receives it.
  if (*error) std::rethrow_exception(*error);
}

// Follows the job stored for the current user, unless a send is under way. Unlike
// sendThroughReadingJob(), it adds no failed message when following breaks off but passes the
// error to its caller.
kit::Task<void> TalvikAiScreen::resumeReadingJob() {
  const std::optional<KesuPendingJob> job = KesuPendingJob::readFor(AppCloud::currentUid());
  if (!job || isSending) co_return;
  kit::Alive alive(this);
  setSending(true, u"Kesu is still reading your files"_s);
  std::exception_ptr failure;
  try {
    auto following = followReadingJob(std::make_shared<KesuFilesService>(AppCloud::storage()), *job);
    co_await following;
  } catch (...) {
    failure = std::current_exception();
  }
  if (alive) setSending(false);
  if (failure) std::rethrow_exception(failure);
}

kit::Task<void> TalvikAiScreen::pickAttachment() {
  if (isSending) co_return;
  // Checked before the picker opens, so nobody chooses files that cannot be added.
  if (attached.size() >= kesu_prompt::maxFiles) {
    ShowOptions options;
    options.message = u"Kesu reads up to 100 files at once. Send these first, then attach more."_s;
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(options.message)), options);
    co_return;
  }
  QList<PickedDocument> picked;
  try {
    picked = pickDocumentsLazy();
  } catch (...) {
    ShowOptions options;
    options.message = u"Could not attach that file."_s;
    ErrorHandler::show(this, std::current_exception(), options);
    co_return;
  }
  if (picked.isEmpty()) co_return;
  // One pick can be split: of three files with one refused, two are attached and the message names
  // the third.
  const kesu_prompt::AttachOutcome outcome = kesu_prompt::attach(attached, picked);
  if (!outcome.accepted.isEmpty()) {
    attached << outcome.accepted;
    refresh();
  }
  if (!outcome.refused.isEmpty()) {
    ShowOptions options;
    options.message = u"Not attached: "_s + outcome.refused.join(u", "_s) + u"."_s;
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(options.message)), options);
  }
}

void TalvikAiScreen::removeAttachment(const PickedDocument &file) {
  // Removes one matching entry; a file no longer in the list is ignored. A send already under way
  // works on its own copy and is unaffected.
  const qsizetype at = attached.indexOf(file);
  if (at < 0) return;
  attached.removeAt(at);
  refresh();
}

void TalvikAiScreen::clearAttachments() {
  if (attached.isEmpty()) return;
  attached.clear();
  refresh();
}
