#pragma once
// The person's planner: the open tasks grouped by when they are due (overdue, today, this week,
// later), each with its due time, repeat, strategic mark, the next message Kesu has planned and its
// notes; the recently done ones on request; adding, editing, snoozing, marking done and removing tasks,
// and the two digest settings. Opened through the kesuPlanner destination. Kesu's messages themselves
// come from the backend: the page schedules nothing.

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "app/business/planner/planner_service.h"
#include "kit/stream.h"
#include "kit/task.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
namespace kit {
class SegmentedButton;
}

// The sheet that makes or changes a task. It closes with {"draft": …} when saved, {"remove": true} when
// removal is confirmed, and nothing when dismissed.
class PlannerTaskEditor : public QWidget {
  Q_OBJECT
 public:
  explicit PlannerTaskEditor(std::optional<PlannerTask> task, QWidget *parent = nullptr);

  // The next whole hour after `now` (14:35 gives 15:00; 23:20 gives 00:00 the next day).
  static QDateTime defaultDue(const QDateTime &now);
  // Runs of white space made one space, trimmed, cut to 120 UTF-16 units without splitting a pair.
  static QString tidyTitle(const QString &typed);
  static kit::Map draftValue(const PlannerTaskDraft &draft);
  static std::optional<PlannerTaskDraft> draftOf(const kit::Value &value);

  QLineEdit *titleField() const { return title; }
  QPlainTextEdit *notesField() const { return notes; }
  QComboBox *remindChoice() const { return remind; }
  QComboBox *repeatChoice() const { return repeat; }
  QCheckBox *strategicSwitch() const { return strategic; }
  kit::SegmentedButton *followUpChoice() const { return followUp; }
  QLabel *followUpLine() const { return followUpText; }
  QLabel *quietNote() const { return quiet; }
  QPushButton *saveButton() const { return save; }
  QPushButton *removeButton() const { return removeStart; }
  QPushButton *confirmRemoveButton() const { return removeConfirm; }
  QDateTime dueAt() const { return due; }
  void setDueAt(const QDateTime &at);

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  void saveDraft();
  kit::Task<void> pickDate();
  kit::Task<void> pickTime();
  void showDue();
  void showFollowUp();

  bool isNew;
  QDateTime due;
  QLineEdit *title;
  QPlainTextEdit *notes;
  QPushButton *dateButton;
  QPushButton *timeButton;
  QLabel *quiet;
  QComboBox *remind;
  QComboBox *repeat;
  QCheckBox *strategic;
  kit::SegmentedButton *followUp;
  QLabel *followUpText;
  QPushButton *save;
  QPushButton *removeStart = nullptr;
  QPushButton *removeConfirm = nullptr;
  QWidget *removeRow = nullptr;
};

class KesuPlannerScreen : public QWidget {
  Q_OBJECT
 public:
  explicit KesuPlannerScreen(QWidget *parent = nullptr);

  // The group headings shown, in order ("OVERDUE", "TODAY", ..., "DONE"), and the tasks' titles under them.
  QStringList shownGroups() const;
  QStringList shownTitles() const;

  // "Overdue", "Today", "This week" or "Later" for a task due at `due`, seen at `now`.
  static QString groupOf(const QDateTime &due, const QDateTime &now);
  // The line under a task's title: due time, its repeat, "overdue".
  static QString detailLine(const PlannerTask &task, const QDateTime &now);
  // "Next from Kesu: reminder, Thu 09:00", or empty when the backend has planned nothing it names.
  static QString nextLine(const PlannerTask &task);

  bool showingDone() const { return showDone; }
  void setShowDone(bool on);
  QToolButton *doneToggle() const { return doneAction; }
  QToolButton *settingsButton() const { return settingsAction; }
  QPushButton *addButton() const { return add; }

  // The flows behind the page's controls, awaitable for tests.
  kit::Task<void> addTask();
  kit::Task<void> edit(std::optional<PlannerTask> task);
  kit::Task<void> markDone(PlannerTask task);
  kit::Task<void> snooze(PlannerTask task);
  kit::Task<void> openSettings();

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  void present();
  void failed(std::exception_ptr error);
  void replaceBody(QWidget *content);
  QWidget *taskTile(const PlannerTask &task, const QDateTime &now, QWidget *parent);

  PlannerService service;
  kit::Subscription open;
  kit::Subscription done;
  std::optional<QList<PlannerTask>> openTasks;
  std::optional<QList<PlannerTask>> doneTasks;
  bool showDone = false;
  QVBoxLayout *body;
  QWidget *current = nullptr;
  QToolButton *doneAction;
  QToolButton *settingsAction;
  QPushButton *add;
};
