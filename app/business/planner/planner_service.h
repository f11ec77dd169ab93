#pragma once
// The signed-in person's planner tasks (users/{uid}/tasks). The backend plans and sends reminders;
// the app only reads and writes the tasks.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "cloud/firestore/firestore.h"
#include "kit/stream.h"
#include "kit/task.h"

struct PlannerTask {
  QString id;  // the document's id
  QString title;
  QString notes;
  QDateTime dueAt;  // local; the time of reading when the stored value is missing
  std::optional<QDateTime> remindAt;
  QString nextStep;
  QString priority = QStringLiteral("normal");
  QString repeat = QStringLiteral("none");
  QString followUp = QStringLiteral("normal");
  int remindMinutesBefore = 0;
  QString state = QStringLiteral("open");

  bool isDone() const { return state == QLatin1String("done"); }
  // Not done and due before the current local time.
  bool isOverdue() const;
  bool repeats() const { return repeat != QLatin1String("none"); }
  bool isStrategic() const { return priority == QLatin1String("strategic"); }

  static PlannerTask fromDoc(const QString &id, const kit::Map &data);
};

// What the task editor hands over for a new or changed task.
struct PlannerTaskDraft {
  QString title;
  QString notes;
  QDateTime dueAt;  // local
  bool strategic = false;
  QString repeat = QStringLiteral("none");
  QString followUp = QStringLiteral("normal");
  int remindMinutesBefore = 0;
};

struct PlannerSettings {
  bool morningLine = true;
  bool weeklyReview = true;
  bool operator==(const PlannerSettings &) const = default;
};

// Reads and writes the tasks and the digest settings of whoever is signed in when a call runs. Failures
// reach the caller; signed out, the streams give one empty (or default) value and writes do nothing.
class PlannerService {
 public:
  static constexpr int openLimit = 100;
  static constexpr int doneLimit = 30;

  // The open tasks by due time, at most 100; one empty list when nobody is signed in. Each listening
  // runs the query anew and first delivers its current result.
  kit::Stream<QList<PlannerTask>> watchOpen() const;
  // The done tasks, the latest due first, at most 30.
  kit::Stream<QList<PlannerTask>> watchRecentlyDone() const;
  // The new task's id; none when nobody is signed in.
  kit::Task<std::optional<QString>> create(PlannerTaskDraft draft) const;
  kit::Task<void> update(QString taskId, PlannerTaskDraft draft) const;
  kit::Task<void> markDone(QString taskId) const;
  kit::Task<void> reopen(QString taskId) const;
  kit::Task<void> snooze(QString taskId, QDateTime remindAt) const;
  kit::Task<void> remove(QString taskId) const;
  kit::Stream<PlannerSettings> watchSettings() const;
  kit::Task<void> setSettings(bool morningLine, bool weeklyReview) const;
};
