#pragma once
// The person's planner: the open tasks grouped by when they are due (overdue, today, this week,
// later), each with its due time, repeat, strategic mark, the next message Kesu has planned and its
// notes. Opened through the kesuPlanner destination.

#include <QList>
#include <QWidget>

#include "app/business/planner/planner_service.h"
#include "kit/stream.h"

class QVBoxLayout;

class KesuPlannerScreen : public QWidget {
  Q_OBJECT
 public:
  explicit KesuPlannerScreen(QWidget *parent = nullptr);

  // The group headings shown, in order ("OVERDUE", "TODAY", ...), and the tasks' titles under them.
  QStringList shownGroups() const;
  QStringList shownTitles() const;

  // "Overdue", "Today", "This week" or "Later" for a task due at `due`, seen at `now`.
  static QString groupOf(const QDateTime &due, const QDateTime &now);
  // The line under a task's title: due time, its repeat, "overdue".
  static QString detailLine(const PlannerTask &task, const QDateTime &now);
  // "Next from Kesu: reminder, Thu 09:00", or empty when the backend has planned nothing it names.
  static QString nextLine(const PlannerTask &task);

 private:
  void present(const QList<PlannerTask> &tasks);
  void failed(std::exception_ptr error);
  void replaceBody(QWidget *content);

  kit::Subscription open;
  QVBoxLayout *body;
  QWidget *current = nullptr;
};
