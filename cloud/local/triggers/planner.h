#pragma once
// Kesu's planner on the backend: the messages each task gets and when, sent into the person's chat with
// Kesu by a job that runs every minute, the morning line and the weekly review, and the next occurrence
// of a repeating task once one is done.

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

#include "cloud/local/store/store.h"

namespace cloud::local::planner {

inline const QString kesuSender = QStringLiteral("kesu");
inline const QString kesuName = QStringLiteral("Kesu");

struct PlannedStep {
  QString step;  // "headsUp", "reminder", "nudge" or "morningCheck"
  QDateTime at;  // local time
};

// 22:00 to 07:00, when Kesu sends nothing.
bool inQuietHours(const QDateTime &t);
// `t`, or 07:00 after the quiet hours it falls in.
QDateTime afterQuietHours(const QDateTime &t);
// A task's messages in time order: a heads-up at 19:00 the evening before ("strong"), the reminder the
// chosen minutes before the due time, a nudge two hours after it ("normal" and "strong"), a check at
// 08:00 the next morning ("strong"); each moved out of the quiet hours unless the task allows the night.
std::vector<PlannedStep> plannedSteps(const kit::Map &task);
// The first of those strictly after `after`.
std::optional<PlannedStep> nextStep(const kit::Map &task, const QDateTime &after);

// The person's chat with Kesu.
QString chatIdOf(const QString &uid);

struct Tick {
  int planned = 0;  // tasks planned again
  int sent = 0;     // task messages sent
  int digests = 0;  // morning lines and weekly reviews sent
};
// One run of the job at `nowUtc`.
Tick runTick(Store &store, const QDateTime &nowUtc);

// The next occurrence of a repeating task made when one is done (and taken back when it is reopened).
void registerRepeats(Store &store);

}  // namespace cloud::local::planner
