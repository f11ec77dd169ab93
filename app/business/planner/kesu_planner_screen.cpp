#include "app/business/planner/kesu_planner_screen.h"

#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/common/app_loading_states.h"
#include "app/common/page_header.h"
#include "app/shell/navigation/destinations.h"
#include "kit/clock.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

QString plannerRepeatText(const QString &repeat) {
  static const QHash<QString, QString> texts{{u"daily"_s, u"every day"_s}, {u"weekdays"_s, u"weekdays"_s},
                                             {u"weekly"_s, u"every week"_s}, {u"monthly"_s, u"every month"_s}};
  return texts.value(repeat, repeat);
}

QString plannerStepText(const QString &step) {
  static const QHash<QString, QString> texts{{u"headsUp"_s, u"heads-up"_s}, {u"nudge"_s, u"nudge"_s},
                                             {u"morningCheck"_s, u"morning check"_s}, {u"reminder"_s, u"reminder"_s}};
  return texts.value(step);
}

QWidget *plannerTaskTile(const PlannerTask &task, const QDateTime &now, QWidget *parent) {
  const kit::ColorScheme &c = kit::theme().colors;
  auto *tile = new QFrame(parent);
  tile->setObjectName(u"plannerTask"_s);
  QColor strategic = c.primary;
  strategic.setAlphaF(0.6f);
  tile->setStyleSheet(u"QFrame#plannerTask { background: %1; border: %2px solid %3; border-radius: 14px; }"
                      " QFrame#plannerTask QLabel { border: none; background: transparent; }"_s.arg(
                          c.surface.name(), task.isStrategic() ? u"1.5"_s : u"1"_s,
                          task.isStrategic() ? strategic.name(QColor::HexArgb) : c.outlineVariant.name()));
  auto *column = new QVBoxLayout(tile);
  column->setContentsMargins(14, 10, 14, 10);
  column->setSpacing(4);
  auto *title = new QLabel(task.title + (task.isStrategic() ? u"  · STRATEGIC"_s : QString()), tile);
  title->setObjectName(u"plannerTaskTitle"_s);
  title->setWordWrap(true);
  QFont bold = title->font();
  bold.setWeight(QFont::Bold);
  title->setFont(bold);
  title->setStyleSheet(u"color: "_s + c.onSurface.name());
  column->addWidget(title);
  auto *detail = new QLabel(KesuPlannerScreen::detailLine(task, now), tile);
  QFont small = detail->font();
  small.setPixelSize(12);
  if (task.isOverdue()) small.setWeight(QFont::DemiBold);
  detail->setFont(small);
  detail->setStyleSheet(u"color: "_s + (task.isOverdue() ? QColor(0xFFDC2626) : c.onSurfaceVariant).name());
  column->addWidget(detail);
  if (const QString next = KesuPlannerScreen::nextLine(task); !next.isEmpty()) {
    auto *line = new QLabel(next, tile);
    line->setFont(small);
    line->setStyleSheet(u"color: "_s + c.primary.name());
    column->addWidget(line);
  }
  if (!task.notes.trimmed().isEmpty()) {
    auto *notes = new QLabel(task.notes.trimmed(), tile);
    notes->setWordWrap(true);
    notes->setStyleSheet(u"color: "_s + c.onSurfaceVariant.name());
    column->addWidget(notes);
  }
  return tile;
}

}  // namespace

[[maybe_unused]] const bool kesuPlannerScreenDestination =
    Destinations::add(destination::kesuPlanner, [] { return new KesuPlannerScreen; });

QString KesuPlannerScreen::groupOf(const QDateTime &due, const QDateTime &now) {
  const QDateTime today(now.date(), QTime(0, 0));
  if (due < now) return u"Overdue"_s;
  if (due < today.addDays(1)) return u"Today"_s;
  if (due < today.addDays(7)) return u"This week"_s;
  return u"Later"_s;
}

QString KesuPlannerScreen::detailLine(const PlannerTask &task, const QDateTime &now) {
  QStringList parts{QLocale().toString(task.dueAt, u"ddd d MMM, HH:mm"_s)};
  if (task.repeats()) parts << plannerRepeatText(task.repeat);
  if (!task.isDone() && task.dueAt < now) parts << u"overdue"_s;
  return parts.join(u" · "_s);
}

QString KesuPlannerScreen::nextLine(const PlannerTask &task) {
  const QString step = plannerStepText(task.nextStep);
  if (task.isDone() || !task.remindAt || step.isEmpty()) return {};
  return u"Next from Kesu: "_s + step + u", "_s + QLocale().toString(*task.remindAt, u"ddd HH:mm"_s);
}

KesuPlannerScreen::KesuPlannerScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(u"KesuPlannerScreen"_s);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new PageHeader(u"Planner"_s, this));
  body = new QVBoxLayout;
  layout->addLayout(body, 1);
  replaceBody(new AppLoadingState(u"Loading your plan..."_s));
  open = PlannerService().watchOpen().listen(
      this, [this](const QList<PlannerTask> &tasks) { present(tasks); }, [this](std::exception_ptr e) { failed(e); });
}

void KesuPlannerScreen::replaceBody(QWidget *content) {
  delete current;
  current = content;
  content->setParent(this);
  body->addWidget(content);
}

void KesuPlannerScreen::failed(std::exception_ptr error) {
  replaceBody(AppErrorState::fromError(error, {.title = u"Could not load your tasks"_s}));
}

void KesuPlannerScreen::present(const QList<PlannerTask> &tasks) {
  if (tasks.isEmpty()) {
    replaceBody(new AppEmptyState(
        {.icon = kit::ThemedIcon(u"event_note"_s, &kit::ColorScheme::primary, 32),
         .title = u"Nothing planned yet"_s,
         .message = u"Tell Kesu what to remember, for example \"Remind me to call the bank on Thursday at 9, it is "
                    "important\", or add a task yourself. Kesu reminds you in time and follows up until it is done."_s}));
    return;
  }
  auto *scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *list = new QWidget(scroll);
  auto *column = new QVBoxLayout(list);
  column->setContentsMargins(16, 12, 16, 24);
  column->setSpacing(8);
  const QDateTime now = kit::Clock::now();
  for (const QString &group : {u"Overdue"_s, u"Today"_s, u"This week"_s, u"Later"_s}) {
    QList<PlannerTask> inGroup;
    for (const PlannerTask &t : tasks)
      if (groupOf(t.dueAt, now) == group) inGroup << t;
    if (inGroup.isEmpty()) continue;
    auto *heading = new QLabel(group.toUpper(), list);
    heading->setObjectName(u"plannerGroup"_s);
    QFont f = heading->font();
    f.setPixelSize(12);
    f.setWeight(QFont::Bold);
    heading->setFont(f);
    heading->setStyleSheet(u"color: "_s + kit::theme().colors.primary.name());
    column->addWidget(heading);
    for (const PlannerTask &t : inGroup) column->addWidget(plannerTaskTile(t, now, list));
  }
  column->addStretch(1);
  scroll->setWidget(list);
  replaceBody(scroll);
}

QStringList KesuPlannerScreen::shownGroups() const {
  QStringList out;
  for (const QLabel *l : findChildren<QLabel *>(u"plannerGroup"_s)) out << l->text();
  return out;
}

QStringList KesuPlannerScreen::shownTitles() const {
  QStringList out;
  for (const QLabel *l : findChildren<QLabel *>(u"plannerTaskTitle"_s)) out << l->text();
  return out;
}
