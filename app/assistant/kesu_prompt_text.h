#pragma once
// The words the send pipeline builds around a prompt: the user's message with its attached files, the
// prompt sent for files alone, the history that goes with a prompt, sizes and attachment types.

#include <QList>
#include <QString>

#include <optional>

#include "app/assistant/ai_message.h"
#include "app/common/files/document_picker.h"
#include "kit/value.h"

namespace kesu_prompt {

inline const QString greeting = QStringLiteral(
    "Ask me anything. I can write, summarize, translate, explain, plan, brainstorm, help with learning, and use "
    "your Talvik location when it matters.");

// "512 B", "2.0 KB", "146 KB", "4.8 MB".
QString formatBytes(qint64 bytes);
// The prompt with its files listed below it (at most four named, the rest counted); files alone end
// with "Analyze and advise.".
QString userMessageText(const QString &prompt, const QList<PickedDocument> &files);
// The prompt that goes with files sent inline without a prompt of the user's.
QString filesOnlyPrompt(int fileCount);
// The prompt a reading job gets when the user wrote none.
inline const QString readingJobPrompt = QStringLiteral(
    "Read these files. Curate, analyse, structure and organise what matters, point out risks and gaps, and tell me "
    "what to do next.");
// The MIME type of a file sent inline, by its extension; PDF for anything unknown.
QString mimeForAttachment(const QString &name);
// {"role", "text"} of each message worth sending back: not the greeting, not failed, not blank.
kit::List historyPayload(const QList<AiMessage> &messages);

// What a prompt like "export that as a PDF" or "make it a Word document" asks of the last answer; none
// for other prompts, and for a request to write something new ("a letter as a PDF to Bola about ...").
enum class AskedExport { pdf, word, slides };
std::optional<AskedExport> exportAskedFor(const QString &prompt);

// Why a picked file is not attached, and the files that are.
struct AttachOutcome {
  QList<PickedDocument> accepted;
  QStringList refused;  // "name (reason)"
};
inline constexpr int maxFiles = 100;
inline constexpr qint64 maxBytes = 524'288'000;  // 500 MiB, one file and all of them
AttachOutcome attach(const QList<PickedDocument> &attached, const QList<PickedDocument> &picked);

}  // namespace kesu_prompt
