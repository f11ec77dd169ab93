#pragma once
// The reading job a conversation is waiting on, kept on the device so that the next opening of the
// assistant follows it again. It belongs to the account that started it and names the conversation
// that asked, so its answer never lands in another person's chats or in whichever chat is open.

#include <QString>

#include <optional>

#include "kit/task.h"

struct KesuPendingJob {
  QString uid;
  QString jobId;
  QString conversationId;

  static inline const QString key = QStringLiteral("kesu_pending_reading_job");

  // The job that `uid` left pending on this device (each account keeps its own); none when there is
  // none or the stored value cannot be read (an older bare id names no account and is not followed).
  static std::optional<KesuPendingJob> readFor(const QString &uid);
  // Failures are ignored: the job is followed anyway.
  kit::Task<void> store() const;
  // Removes the stored job when it is this one; a newer job stored since stays.
  kit::Task<void> clear() const;
};
