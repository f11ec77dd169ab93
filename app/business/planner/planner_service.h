#pragma once
// The signed-in person's planner tasks (users/{uid}/tasks). The backend plans and sends reminders;
// the app only reads and writes the tasks.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "cloud/firestore/firestore.h"
#include "kit/stream.h"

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

class PlannerService {
 public:
  static constexpr int openLimit = 100;

  // The open tasks by due time, at most 100; one empty list when nobody is signed in. Each listening
  // runs the query anew and first delivers its current result.
  kit::Stream<QList<PlannerTask>> watchOpen() const;
};
