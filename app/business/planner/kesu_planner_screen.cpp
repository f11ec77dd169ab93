/*
 * Shows the user's planned tasks as grouped cards and lets them add, edit, finish, reopen and
 * snooze them. Two subscriptions, open tasks and recently done ones, feed the page, and each new
 * list rebuilds the body through present. The editor and the choice sheets never write anything:
 * they close with a value, and the page's coroutine that opened them reads it and calls the
 * service. Since the page can be destroyed while a sheet is open or a call is running, those
 * coroutines hold it through a QPointer and test that after each wait before touching the page.
 */
#include "app/common/wheel_guard.h"
#include "app/business/planner/kesu_planner_screen.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/common/app_loading_states.h"
#include "app/common/errors/error_handler.h"
#include "app/common/page_header.h"
#include "app/common/text/display_text.h"
#include "app/shell/navigation/destinations.h"
#include "kit/clock.h"
#include "kit/errors.h"
#include "kit/ui/controls.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bars.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// One option of a fixed list: value is what a task stores, text is what the user reads. Changing a
// value breaks the match with tasks already stored under it.
struct PlannerChoice {
  const char *value;
  const char *text;
};

const PlannerChoice plannerRepeats[] = {{"none", "Does not repeat"}, {"daily", "Every day"}, {"weekdays", "Weekdays"},
                                        {"weekly", "Every week"},    {"monthly", "Every month"}};
// The order is fixed by the editor: position 0, 1 and 2 are the Light, Normal and Strong segments,
// and code there uses the segment's number as the index into this table.
const PlannerChoice plannerFollowUps[] = {
    {"light", "One reminder at the time."},
    {"normal", "A reminder, then a nudge two hours later if it is still open."},
    {"strong", "A heads-up at 19:00 the evening before, the reminder, a nudge, and a check at 08:00 the next morning."}};
// Minutes before the due time, with their labels. The number is kept as the combo box item's data
// and goes into the draft, so 1440 is a day of 24 times 60 minutes.
const QList<QPair<int, QString>> &plannerRemindTimes() {
  static const QList<QPair<int, QString>> times{
      {0, u"At the time"_s}, {15, u"15 minutes before"_s}, {60, u"1 hour before"_s}, {1440, u"A day before"_s}};
  return times;
}

// Gives the label in lower case for use inside a line, so "weekly" reads "every week". A value
// that is not in the table is shown as it is.
QString plannerRepeatText(const QString &repeat) {
  for (const PlannerChoice &c : plannerRepeats)
    if (repeat == QLatin1String(c.value)) return QString::fromLatin1(c.text).toLower();
  return repeat;
}

// An unknown step gives an empty string, which nextLine takes as a reason to show no line.
QString plannerStepText(const QString &step) {
  static const QHash<QString, QString> texts{{u"headsUp"_s, u"heads-up"_s}, {u"nudge"_s, u"nudge"_s},
                                             {u"morningCheck"_s, u"morning check"_s}, {u"reminder"_s, u"reminder"_s}};
  return texts.value(step);
}

QString plannerWhen(const QDateTime &t) { return QLocale().toString(t, u"ddd d MMM, HH:mm"_s); }

// Does nothing when no snack bar host is found for the widget, so a message can be dropped but the
// caller goes on.
void plannerSnack(QWidget *context, kit::SnackBarData data) {
  if (kit::SnackBars *bars = kit::SnackBars::of(context)) bars->show(std::move(data));
}

// A card that opens its task on a click.
class PlannerTile : public QFrame {
 public:
  // An empty function makes a plain card: no hand cursor and no reaction to clicks. Done tasks use
  // this.
  explicit PlannerTile(std::function<void()> onClick, QWidget *parent) : QFrame(parent), clicked(std::move(onClick)) {
    if (clicked) setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override {
    // The button must be released inside the card, so pressing and then dragging off it cancels
    // the click.
    if (clicked && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) clicked();
    QFrame::mouseReleaseEvent(event);
  }

 private:
  std::function<void()> clicked;
};

QPushButton *plannerActionButton(const QString &text, const QString &icon, const QString &name, QWidget *parent) {
  auto *b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  kit::Icons::showThemed(b, kit::ThemedIcon(icon, &kit::ColorScheme::primary, 18));
  return b;
}

// Wraps by default; a caller that needs one unbroken line, such as the strategic badge, turns that
// off afterwards.
QLabel *plannerText(const QString &text, int pixels, bool bold, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setWordWrap(true);
  QFont f = l->font();
  f.setPixelSize(pixels);
  if (bold) f.setWeight(QFont::Bold);
  l->setFont(f);
  return l;
}

// A sheet of choices, each a title with a line under it; closes with the chosen one's value.
QWidget *plannerChoiceSheet(const QString &heading, const QList<std::tuple<QString, QString, QString>> &choices) {
  auto *sheet = new QWidget;
  auto *column = new QVBoxLayout(sheet);
  column->setContentsMargins(20, 8, 20, 20);
  column->setSpacing(6);
  if (!heading.isEmpty()) column->addWidget(plannerText(heading, 17, true, sheet));
  for (const auto &[value, title, line] : choices) {
    auto *b = new QPushButton(sheet);
    b->setObjectName(u"plannerChoice_"_s + value);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    // The button has no text of its own, only labels laid inside it, so a screen reader needs the
    // name set here.
    b->setAccessibleName(title);
    auto *inside = new QVBoxLayout(b);
    inside->setContentsMargins(8, 8, 8, 8);
    inside->addWidget(plannerText(title, 15, true, b));
    if (!line.isEmpty()) inside->addWidget(plannerText(line, 13, false, b));
    // A push button works out its size from its own text and icon and not from a layout put inside
    // it. Without a minimum height the labels would be squeezed: 44 pixels fit a title, 64 a title
    // with a line.
    b->setMinimumHeight(line.isEmpty() ? 44 : 64);
    // The value is copied into the handler because the list of choices is gone by the time of the
    // click. Popping the navigator both closes the sheet and hands the value to the coroutine
    // waiting for it.
    QObject::connect(b, &QPushButton::clicked, b, [b, value] {
      if (kit::Navigator *nav = kit::Navigator::of(b)) nav->pop(value);
    });
    column->addWidget(b);
  }
  return sheet;
}

}  // namespace

// Initialising this constant at program start registers the page under its destination. Nothing
// reads the value, hence the attribute.
[[maybe_unused]] const bool kesuPlannerScreenDestination =
    Destinations::add(destination::kesuPlanner, [] { return new KesuPlannerScreen; });

// ---- the task editor ----

QDateTime PlannerTaskEditor::defaultDue(const QDateTime &now) {
  // The start of the current hour plus one hour: 14:25 gives 15:00, and so does 14:00 exactly.
  // Late in the evening addSecs carries the date too, so 23:10 gives 00:00 the next day.
  const QDateTime hour(now.date(), QTime(now.time().hour(), 0));
  return hour.addSecs(3600);
}

// Runs of white space, line breaks included, become one space, then the ends are trimmed and the
// rest is cut to 120: "  Call   the bank " gives "Call the bank". A title of blanks only comes out
// empty, which saveDraft refuses. Collapsing before cutting keeps spare blanks from using up the
// limit.
QString PlannerTaskEditor::tidyTitle(const QString &typed) {
  static const QRegularExpression spaces(u"\\s+"_s);
  QString title = typed;
  title.replace(spaces, u" "_s);
  return cutText(title.trimmed(), 120);
}

// Packs a draft as the map the editor closes with. draftOf reads the same keys back, so a key
// renamed here has to be renamed there as well.
kit::Map PlannerTaskEditor::draftValue(const PlannerTaskDraft &d) {
  return {{u"title"_s, d.title},         {u"notes"_s, d.notes},       {u"dueAt"_s, kit::Timestamp::fromDateTime(d.dueAt)},
          {u"strategic"_s, d.strategic}, {u"repeat"_s, d.repeat},     {u"followUp"_s, d.followUp},
          {u"remindMinutesBefore"_s, qint64(d.remindMinutesBefore)}};
}

// Gives nothing for any value without a "draft" map inside, which covers a sheet that was
// dismissed and one closed with "remove". The caller can therefore take an empty result as nothing
// to save.
std::optional<PlannerTaskDraft> PlannerTaskEditor::draftOf(const kit::Value &value) {
  if (!value.isMap() || !value.toMap().value(u"draft"_s).isMap()) return std::nullopt;
  const kit::Map m = value.toMap().value(u"draft"_s).toMap();
  return PlannerTaskDraft{m.value(u"title"_s).asString(),     m.value(u"notes"_s).asString(),
                          m.value(u"dueAt"_s).asDateTime(),   m.value(u"strategic"_s).asBool(false),
                          m.value(u"repeat"_s).asString(),    m.value(u"followUp"_s).asString(),
                          int(m.value(u"remindMinutesBefore"_s).asInt())};
}

// Without a task this is an editor for a new one, with the next full hour as its due time. With a
// task the fields start from its values, and the remove controls are built as well. The due time
// lives in a field of its own, not in a widget; the two buttons only display it.
PlannerTaskEditor::PlannerTaskEditor(std::optional<PlannerTask> task, QWidget *parent)
    : QWidget(parent), isNew(!task), due(task ? task->dueAt : defaultDue(kit::Clock::now())) {
  WheelGuard::apply(this);
  setObjectName(u"PlannerTaskEditor"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(20, 8, 20, 20);
  column->setSpacing(10);
  column->addWidget(plannerText(isNew ? u"New task"_s : u"Edit task"_s, 18, true, this));

  title = new QLineEdit(this);
  title->setObjectName(u"plannerTitle"_s);
  title->setPlaceholderText(u"What has to be done"_s);
  title->setAccessibleName(u"What has to be done"_s);
  title->setMaxLength(120);
  if (task) title->setText(task->title);
  column->addWidget(title);

  auto *when = new QHBoxLayout;
  dateButton = new QPushButton(this);
  dateButton->setObjectName(u"plannerDate"_s);
  dateButton->setFlat(true);
  kit::Icons::showThemed(dateButton, kit::ThemedIcon(u"calendar_today"_s, &kit::ColorScheme::primary, 18));
  timeButton = new QPushButton(this);
  timeButton->setObjectName(u"plannerTime"_s);
  timeButton->setFlat(true);
  kit::Icons::showThemed(timeButton, kit::ThemedIcon(u"schedule"_s, &kit::ColorScheme::primary, 18));
  when->addWidget(dateButton, 1);
  when->addWidget(timeButton, 1);
  column->addLayout(when);
  connect(dateButton, &QPushButton::clicked, this, [this] { kit::detach(pickDate(), u"PlannerTaskEditor.pickDate"_s); });
  connect(timeButton, &QPushButton::clicked, this, [this] { kit::detach(pickTime(), u"PlannerTaskEditor.pickTime"_s); });

  quiet = plannerText(u"Between 22:00 and 07:00 Kesu stays quiet; a reminder in that window moves to 07:00."_s, 12, false, this);
  quiet->setObjectName(u"plannerQuietNote"_s);
  column->addWidget(quiet);

  column->addWidget(plannerText(u"Remind me"_s, 13, true, this));
  remind = new QComboBox(this);
  remind->setObjectName(u"plannerRemind"_s);
  remind->setAccessibleName(u"Remind me"_s);
  for (const auto &[minutes, text] : plannerRemindTimes()) remind->addItem(text, minutes);
  // The item data is the number of minutes, so a stored 60 finds "1 hour before". findData answers
  // -1 for a number that is not listed, and the max below then selects the first entry, "At the
  // time".
  const int remindAt = task ? remind->findData(task->remindMinutesBefore) : 0;
  remind->setCurrentIndex(std::max(0, remindAt));
  column->addWidget(remind);

  column->addWidget(plannerText(u"Repeat"_s, 13, true, this));
  repeat = new QComboBox(this);
  repeat->setObjectName(u"plannerRepeat"_s);
  repeat->setAccessibleName(u"Repeat"_s);
  for (const PlannerChoice &c : plannerRepeats) repeat->addItem(QString::fromLatin1(c.text), QString::fromLatin1(c.value));
  // The same lookup by stored value: a new task, or a repeat that is not in the table, selects
  // "Does not repeat".
  repeat->setCurrentIndex(std::max(0, task ? repeat->findData(task->repeat) : 0));
  column->addWidget(repeat);

  strategic = new QCheckBox(u"Strategic"_s, this);
  strategic->setObjectName(u"plannerStrategic"_s);
  // Set before the toggled handler further down is connected. Otherwise opening a strategic task
  // would run that handler and replace the follow-up level it was stored with.
  strategic->setChecked(task && task->isStrategic());
  column->addWidget(strategic);
  auto *strategicLine = plannerText(u"Stands out in the Planner and gets the strong follow-up."_s, 12, false, this);
  column->addWidget(strategicLine);

  column->addWidget(plannerText(u"Follow-up"_s, 13, true, this));
  followUp = new kit::SegmentedButton({u"Light"_s, u"Normal"_s, u"Strong"_s}, this);
  followUp->setObjectName(u"plannerFollowUp"_s);
  // Starts at Normal, which also stands when the stored level matches none of the three.
  int level = 1;
  if (task)
    for (int i = 0; i < 3; ++i)
      if (task->followUp == QLatin1String(plannerFollowUps[i].value)) level = i;
  followUp->setSelected(level);
  column->addWidget(followUp);
  followUpText = plannerText({}, 12, false, this);
  followUpText->setObjectName(u"plannerFollowUpLine"_s);
  column->addWidget(followUpText);
  connect(followUp, &kit::SegmentedButton::selectionChanged, this, [this] { showFollowUp(); });
  // Ticking Strategic picks Strong, but the user can still choose another level afterwards, and
  // clearing the tick leaves the level where it is. The explanation under the segments is
  // refreshed in either case.
  connect(strategic, &QCheckBox::toggled, this, [this](bool on) {
    if (on) followUp->setSelected(2);
    showFollowUp();
  });

  notes = new QPlainTextEdit(this);
  notes->setObjectName(u"plannerNotes"_s);
  notes->setPlaceholderText(u"Notes (optional)"_s);
  notes->setAccessibleName(u"Notes (optional)"_s);
  notes->setFixedHeight(notes->fontMetrics().lineSpacing() * 2 + 16);
  if (task) notes->setPlainText(task->notes);
  // setPlainText emits textChanged again, so the handler runs once more inside itself and stops
  // there if the cut text is within 1000. It is connected after the stored notes are filled in, so
  // those are only measured once the user changes them.
  connect(notes, &QPlainTextEdit::textChanged, this, [this] {
    const QString text = notes->toPlainText();
    if (text.size() > 1000) notes->setPlainText(cutText(text, 1000));
  });
  column->addWidget(notes);

  save = new QPushButton(isNew ? u"Add task"_s : u"Save"_s, this);
  save->setObjectName(u"plannerSave"_s);
  save->setDefault(true);
  connect(save, &QPushButton::clicked, this, [this] { saveDraft(); });
  column->addWidget(save);

  // Only a stored task can be removed. The first button merely swaps itself for a row that asks
  // again, and Keep swaps them back, so at any moment just one of the two is shown.
  if (!isNew) {
    const QString red = u"color: #DC2626;"_s;
    removeStart = new QPushButton(u"Remove this task"_s, this);
    removeStart->setObjectName(u"plannerRemove"_s);
    removeStart->setFlat(true);
    removeStart->setStyleSheet(red);
    column->addWidget(removeStart);
    removeRow = new QWidget(this);
    auto *row = new QHBoxLayout(removeRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(plannerText(u"Remove it for good?"_s, 13, true, removeRow), 1);
    auto *keep = new QPushButton(u"Keep"_s, removeRow);
    keep->setObjectName(u"plannerKeep"_s);
    keep->setFlat(true);
    removeConfirm = new QPushButton(u"Remove"_s, removeRow);
    removeConfirm->setObjectName(u"plannerRemoveConfirm"_s);
    removeConfirm->setFlat(true);
    removeConfirm->setStyleSheet(red);
    row->addWidget(keep);
    row->addWidget(removeConfirm);
    removeRow->hide();
    column->addWidget(removeRow);
    connect(removeStart, &QPushButton::clicked, this, [this] {
      removeStart->hide();
      removeRow->show();
    });
    connect(keep, &QPushButton::clicked, this, [this] {
      removeRow->hide();
      removeStart->show();
    });
    // Nothing is deleted here: the sheet closes with {"remove": true}, and the page's edit
    // coroutine does the removal.
    connect(removeConfirm, &QPushButton::clicked, this, [this] {
      if (kit::Navigator *nav = kit::Navigator::of(this)) nav->pop(kit::Map{{u"remove"_s, true}});
    });
  }
  // Must come after all the widgets exist. The date and time buttons and the follow-up line have
  // no text until these two calls fill them in.
  showDue();
  showFollowUp();
}

void PlannerTaskEditor::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Only a new task puts the cursor in the title at once; when editing, the focus is left alone.
  if (isNew) title->setFocus();
}

// Changes the due time and the buttons together; assigning the field alone would leave the old
// date on the screen.
void PlannerTaskEditor::setDueAt(const QDateTime &at) {
  due = at;
  showDue();
}

void PlannerTaskEditor::showDue() {
  dateButton->setText(QLocale().toString(due, u"ddd d MMM yyyy"_s));
  timeButton->setText(QLocale().toString(due, u"HH:mm"_s));
  const int hour = due.time().hour();
  // The window spans midnight, so the two tests are joined with "or": 22:00 and 06:59 show the
  // note, 21:59 and 07:00 do not.
  quiet->setVisible(hour >= 22 || hour < 7);
}

void PlannerTaskEditor::showFollowUp() {
  // The result indexes a table of three, so it is forced into 0 to 2 whatever the control reports.
  const int level = std::clamp(followUp->selected(), 0, 2);
  followUpText->setText(QString::fromLatin1(plannerFollowUps[level].text));
}

// Lets the user pick a day and keeps the time of day. The dialog can outlive the editor, so the
// editor is tested after the wait, and closing the dialog without a choice changes nothing.
kit::Task<void> PlannerTaskEditor::pickDate() {
  QPointer<PlannerTaskEditor> alive(this);
  const QDate today = kit::Clock::now().date();
  // The calendar runs from 1 January of last year to 1 January five years ahead, both included.
  const QDate first(today.year() - 1, 1, 1);
  const QDate last(today.year() + 5, 1, 1);
  // A due time already past opens the calendar on today, so an overdue task can be moved forward
  // without paging.
  const QDate start = due < kit::Clock::now() ? today : due.date();
  auto picking = kit::showDialog(this, [first, last, start]() -> QWidget * {
    auto *calendar = new QCalendarWidget;
    calendar->setObjectName(u"plannerCalendar"_s);
    calendar->setDateRange(first, last);
    calendar->setSelectedDate(start);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // One click on a day closes the dialog. The day travels as ISO text and is parsed back after
    // the wait below.
    QObject::connect(calendar, &QCalendarWidget::clicked, calendar, [calendar](const QDate &day) {
      if (kit::Navigator *nav = kit::Navigator::of(calendar)) nav->pop(day.toString(Qt::ISODate));
    });
    return calendar;
  });
  const kit::Value picked = co_await picking;
  if (!alive || !picked.isString()) co_return;
  const QDate day = QDate::fromString(picked.toString(), Qt::ISODate);
  if (day.isValid()) setDueAt(QDateTime(day, due.time()));
}

kit::Task<void> PlannerTaskEditor::pickTime() {
  QPointer<PlannerTaskEditor> alive(this);
  // Seconds are dropped, and the value comes back as "HH:mm", so a time picked here always falls
  // on the full minute.
  const QTime start(due.time().hour(), due.time().minute());
  auto picking = kit::showDialog(this, [start]() -> QWidget * {
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    auto *edit = new QTimeEdit(start, box);
    edit->setObjectName(u"plannerTimeEdit"_s);
    edit->setDisplayFormat(u"HH:mm"_s);
    auto *ok = new QPushButton(u"OK"_s, box);
    ok->setObjectName(u"plannerTimeOk"_s);
    column->addWidget(edit);
    column->addWidget(ok);
    QObject::connect(ok, &QPushButton::clicked, box, [box, edit] {
      if (kit::Navigator *nav = kit::Navigator::of(box)) nav->pop(edit->time().toString(u"HH:mm"_s));
    });
    return box;
  });
  // Resumes when OK closes the dialog with a text. Any other result, such as a dismissed dialog,
  // ends here and keeps the old time.
  const kit::Value picked = co_await picking;
  if (!alive || !picked.isString()) co_return;
  const QTime time = QTime::fromString(picked.toString(), u"HH:mm"_s);
  if (time.isValid()) setDueAt(QDateTime(due.date(), time));
}

// Checks the title and closes the sheet with the draft; the page does the storing. With an empty
// title the sheet stays open and keeps everything typed.
void PlannerTaskEditor::saveDraft() {
  const QString tidy = tidyTitle(title->text());
  if (tidy.isEmpty()) {
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(u"Give the task a title."_s)));
    return;
  }
  const int level = std::clamp(followUp->selected(), 0, 2);
  const PlannerTaskDraft draft{tidy,
                               notes->toPlainText().trimmed(),
                               due,
                               strategic->isChecked(),
                               repeat->currentData().toString(),
                               QString::fromLatin1(plannerFollowUps[level].value),
                               remind->currentData().toInt()};
  if (kit::Navigator *nav = kit::Navigator::of(this)) nav->pop(kit::Map{{u"draft"_s, draftValue(draft)}});
}

// ---- the page ----

QString KesuPlannerScreen::groupOf(const QDateTime &due, const QDateTime &now) {
  // The tests run from the earliest limit to the latest, and each relies on the ones before it. At
  // 14:00 a task due at 13:00 today is "Overdue", one at 18:00 is "Today". "This week" means up to
  // midnight at the end of the sixth day after today, not the calendar week. The names returned
  // must equal those listed in present, or a task would land under no heading.
  const QDateTime today(now.date(), QTime(0, 0));
  if (due < now) return u"Overdue"_s;
  if (due < today.addDays(1)) return u"Today"_s;
  if (due < today.addDays(7)) return u"This week"_s;
  return u"Later"_s;
}

QString KesuPlannerScreen::detailLine(const PlannerTask &task, const QDateTime &now) {
  QStringList parts{plannerWhen(task.dueAt)};
  if (task.repeats()) parts << plannerRepeatText(task.repeat);
  // The same condition as the red colouring in taskTile, so the word and the colour appear
  // together.
  if (!task.isDone() && task.dueAt < now) parts << u"overdue"_s;
  return parts.join(u" · "_s);
}

QString KesuPlannerScreen::nextLine(const PlannerTask &task) {
  const QString step = plannerStepText(task.nextStep);
  // The reminder time is optional and is read in the next line, so it has to be tested first.
  if (task.isDone() || !task.remindAt || step.isEmpty()) return {};
  return u"Next from Kesu: "_s + step + u", "_s + QLocale().toString(*task.remindAt, u"ddd HH:mm"_s);
}

// Builds the frame of the page and starts listening to the open tasks. The order matters:
// setShowDone needs the done button, and replaceBody needs both the body layout and the add
// button, which it raises.
KesuPlannerScreen::KesuPlannerScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(u"KesuPlannerScreen"_s);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto *header = new PageHeader(u"Planner"_s, this);
  doneAction = new QToolButton(header);
  doneAction->setObjectName(u"plannerShowDone"_s);
  doneAction->setAutoRaise(true);
  connect(doneAction, &QToolButton::clicked, this, [this] { setShowDone(!showDone); });
  settingsAction = new QToolButton(header);
  settingsAction->setObjectName(u"plannerSettings"_s);
  settingsAction->setAutoRaise(true);
  settingsAction->setToolTip(u"Morning line and weekly review"_s);
  settingsAction->setAccessibleName(u"Morning line and weekly review"_s);
  kit::Icons::showThemed(settingsAction, kit::ThemedIcon(u"tune"_s, &kit::ColorScheme::onSurface, 22));
  connect(settingsAction, &QToolButton::clicked, this, [this] { kit::detach(openSettings(), u"KesuPlannerScreen.openSettings"_s); });
  header->addAction(doneAction);
  header->addAction(settingsAction);
  layout->addWidget(header);
  body = new QVBoxLayout;
  layout->addLayout(body, 1);
  // Given to no layout, because it floats above the list; resizeEvent places it.
  add = new QPushButton(u"Add"_s, this);
  add->setObjectName(u"plannerAdd"_s);
  add->setCursor(Qt::PointingHandCursor);
  kit::Icons::showThemed(add, kit::ThemedIcon(u"add"_s, &kit::ColorScheme::onPrimary, 20));
  const kit::ColorScheme &c = kit::theme().colors;
  add->setStyleSheet(u"QPushButton#plannerAdd { background: %1; color: %2; border: none; border-radius: 16px; padding: 12px 20px;"
                     " font-weight: 600; }"_s.arg(c.primary.name(), c.onPrimary.name()));
  // Called for the tooltip and icon of the button. No tasks have arrived yet, so it draws no list.
  setShowDone(false);
  replaceBody(new AppLoadingState(u"Loading your plan..."_s));
  // Every new list replaces the stored one and redraws the page, so the actions below never edit
  // the list themselves. They write through the service and leave the display to this
  // subscription.
  open = service.watchOpen().listen(
      this,
      [this](const QList<PlannerTask> &tasks) {
        openTasks = tasks;
        present();
      },
      [this](std::exception_ptr e) { failed(e); });
  add->raise();
  connect(add, &QPushButton::clicked, this, [this] { kit::detach(addTask(), u"KesuPlannerScreen._add"_s); });
}

void KesuPlannerScreen::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  add->adjustSize();
  // Keeps the button 20 pixels from the right and bottom edges: on a page of 400 by 700, a button
  // of 100 by 44 goes to (280, 636). Its size is settled first because the position depends on it.
  add->move(width() - add->width() - 20, height() - add->height() - 20);
  add->raise();
}

void KesuPlannerScreen::setShowDone(bool on) {
  showDone = on;
  doneAction->setToolTip(on ? u"Hide done"_s : u"Show done"_s);
  doneAction->setAccessibleName(doneAction->toolTip());
  kit::Icons::showThemed(doneAction, kit::ThemedIcon(on ? u"check_circle"_s : u"check_circle_outline"_s, &kit::ColorScheme::onSurface, 22));
  // The done tasks are first asked for when the user wants to see them. Hiding them does not end
  // the subscription: new lists are still stored, just not drawn, so showing them again is
  // immediate. A failure is ignored, which leaves the section as it was.
  if (on && !done.isActive())
    done = service.watchRecentlyDone().listen(
        this,
        [this](const QList<PlannerTask> &tasks) {
          doneTasks = tasks;
          if (showDone) present();
        },
        [](std::exception_ptr) {});
  // Before the first list of open tasks the page shows the loading or the error state, and
  // switching done tasks on must not replace that.
  if (openTasks) present();
}

// Takes ownership of the content and deletes the previous one at once, so pointers to earlier
// tiles or labels are dead after this call.
void KesuPlannerScreen::replaceBody(QWidget *content) {
  delete current;
  current = content;
  content->setParent(this);
  body->addWidget(content);
  // Setting a parent hides a widget, so it has to be shown again. The newcomer also lies on top of
  // its siblings and would cover the add button, hence the raise.
  content->show();
  add->raise();
}

void KesuPlannerScreen::failed(std::exception_ptr error) {
  replaceBody(AppErrorState::fromError(error, {.title = u"Could not load your tasks"_s}));
}

// Builds one card. Its handlers copy the task instead of pointing at it, because a new list can
// delete the card and replace the stored tasks while an action is still under way.
QWidget *KesuPlannerScreen::taskTile(const PlannerTask &task, const QDateTime &now, QWidget *parent) {
  const kit::ColorScheme &c = kit::theme().colors;
  QPointer<KesuPlannerScreen> page(this);
  // A plain function, not a signal connection, so nothing cuts it off when the page goes; the
  // QPointer does that job.
  auto *tile = new PlannerTile(task.isDone() ? std::function<void()>() : [page, task] {
    if (page) kit::detach(page->edit(task), u"KesuPlannerScreen._edit"_s);
  }, parent);
  tile->setObjectName(u"plannerTask"_s);
  QColor strategicColour = c.primary;
  strategicColour.setAlphaF(0.6f);
  // A strategic task gets a thicker border in the primary colour at 60 percent opacity; others get
  // the thin outline. HexArgb is needed to carry that opacity into the style sheet.
  tile->setStyleSheet(u"QFrame#plannerTask { background: %1; border: %2px solid %3; border-radius: 14px; }"
                      " QFrame#plannerTask QLabel { border: none; background: transparent; }"_s.arg(
                          c.surface.name(), task.isStrategic() ? u"1.5"_s : u"1"_s,
                          task.isStrategic() ? strategicColour.name(QColor::HexArgb) : c.outlineVariant.name()));
  auto *column = new QVBoxLayout(tile);
  column->setContentsMargins(14, 10, 14, 10);
  column->setSpacing(4);
  auto *titleRow = new QHBoxLayout;
  auto *title = plannerText(task.title, 15, true, tile);
  title->setObjectName(u"plannerTaskTitle"_s);
  QFont titleFont = title->font();
  titleFont.setStrikeOut(task.isDone());
  title->setFont(titleFont);
  title->setStyleSheet(u"color: "_s + (task.isDone() ? c.onSurfaceVariant : c.onSurface).name());
  titleRow->addWidget(title, 1);
  if (task.isStrategic()) {
    auto *badge = plannerText(u"STRATEGIC"_s, 10, true, tile);
    badge->setObjectName(u"plannerStrategicBadge"_s);
    badge->setWordWrap(false);
    badge->setStyleSheet(u"color: %1; background: %2; border-radius: 6px; padding: 2px 6px;"_s.arg(
        c.onPrimaryContainer.name(), c.primaryContainer.name()));
    titleRow->addWidget(badge, 0, Qt::AlignTop);
  }
  column->addLayout(titleRow);
  auto *detail = plannerText(detailLine(task, now), 12, false, tile);
  detail->setObjectName(u"plannerTaskDetail"_s);
  // A finished task is never late, however long ago it was due.
  const bool late = !task.isDone() && task.dueAt < now;
  if (late) {
    QFont f = detail->font();
    f.setWeight(QFont::DemiBold);
    detail->setFont(f);
  }
  detail->setStyleSheet(u"color: "_s + (late ? c.error : c.onSurfaceVariant).name());
  column->addWidget(detail);
  if (const QString next = nextLine(task); !next.isEmpty()) {
    auto *line = plannerText(next, 12, false, tile);
    line->setObjectName(u"plannerTaskNext"_s);
    line->setStyleSheet(u"color: "_s + c.primary.name());
    column->addWidget(line);
  }
  if (!task.notes.trimmed().isEmpty()) {
    auto *notes = plannerText(task.notes.trimmed(), 13, false, tile);
    notes->setStyleSheet(u"color: "_s + c.onSurfaceVariant.name());
    column->addWidget(notes);
  }
  auto *actions = new QHBoxLayout;
  actions->addStretch(1);
  if (task.isDone()) {
    auto *reopen = plannerActionButton(u"Reopen"_s, u"undo"_s, u"plannerReopen"_s, tile);
    connect(reopen, &QPushButton::clicked, this, [this, task] {
      // The coroutine is a lambda without captures and takes the service and the id as parameters.
      // Parameters are copied into the coroutine's own frame, while captures would die with the
      // temporary lambda at its first suspension.
      kit::detach(
          [](PlannerService svc, QString id) -> kit::Task<void> {
            try {
              auto reopening = svc.reopen(id);
              co_await reopening;
            } catch (...) {
              // Reopening from the done list fails quietly: the list follows the stored tasks.
            }
          }(service, task.id),
          u"KesuPlannerScreen.reopen"_s);
    });
    actions->addWidget(reopen);
  } else {
    auto *doneButton = plannerActionButton(u"Done"_s, u"check"_s, u"plannerDone"_s, tile);
    connect(doneButton, &QPushButton::clicked, this, [this, task] { kit::detach(markDone(task), u"KesuPlannerScreen._markDone"_s); });
    auto *snoozeButton = plannerActionButton(u"Snooze"_s, u"snooze"_s, u"plannerSnooze"_s, tile);
    connect(snoozeButton, &QPushButton::clicked, this, [this, task] { kit::detach(snooze(task), u"KesuPlannerScreen._snooze"_s); });
    actions->addWidget(doneButton);
    actions->addWidget(snoozeButton);
  }
  column->addLayout(actions);
  return tile;
}

// Draws the whole list anew from the stored open and done tasks and swaps it in for the current
// body. Calling it before any open tasks have arrived has no effect.
void KesuPlannerScreen::present() {
  if (!openTasks) return;
  const QList<PlannerTask> &tasks = *openTasks;
  auto *scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *list = new QWidget(scroll);
  auto *column = new QVBoxLayout(list);
  // Room under the last card for the add button.
  column->setContentsMargins(16, 12, 16, 88);
  column->setSpacing(8);
  const auto heading = [&](const QString &text) {
    auto *label = plannerText(text.toUpper(), 12, true, list);
    label->setObjectName(u"plannerGroup"_s);
    label->setStyleSheet(u"color: "_s + kit::theme().colors.primary.name());
    column->addWidget(label);
  };
  // Looks at the open tasks alone, so the hint can stand above a filled Done section.
  if (tasks.isEmpty()) {
    auto *empty = new AppEmptyState(
        {.icon = kit::ThemedIcon(u"event_note"_s, &kit::ColorScheme::primary, 32),
         .title = u"Nothing planned yet"_s,
         .message = u"Tell Kesu what to remember, for example \"Remind me to call the bank on Thursday at 9, it is "
                    "important\", or add a task yourself. Kesu reminds you in time and follows up until it is done."_s},
        list);
    column->addWidget(empty);
  }
  // Read once for the whole pass. With a fresh reading for each card, a task falling due in
  // between could sit under "Today" and be marked overdue.
  const QDateTime now = kit::Clock::now();
  for (const QString &group : {u"Overdue"_s, u"Today"_s, u"This week"_s, u"Later"_s}) {
    QList<PlannerTask> inGroup;
    // Tasks keep the order of the service's list inside their group; nothing is sorted here.
    // Groups without tasks get no heading.
    for (const PlannerTask &t : tasks)
      if (groupOf(t.dueAt, now) == group) inGroup << t;
    if (inGroup.isEmpty()) continue;
    heading(group);
    for (const PlannerTask &t : inGroup) column->addWidget(taskTile(t, now, list));
  }
  if (showDone && doneTasks && !doneTasks->isEmpty()) {
    heading(u"Done"_s);
    for (const PlannerTask &t : *doneTasks) column->addWidget(taskTile(t, now, list));
  }
  // Takes up the spare height so that a short list stays at the top instead of spreading out.
  column->addStretch(1);
  scroll->setWidget(list);
  replaceBody(scroll);
}

// Asks first how to add: "kesu" opens the Kesu page and ends here, the other choice opens an empty
// editor. Dismissing the sheet gives no text and stops.
kit::Task<void> KesuPlannerScreen::addTask() {
  QPointer<KesuPlannerScreen> alive(this);
  auto choosing = kit::showSheet(this, [] {
    return plannerChoiceSheet({}, {{u"kesu"_s, u"Ask Kesu"_s, u"Say it in words: \"remind me to call the bank Thursday at 9\"."_s},
                                   {u"self"_s, u"Add a task myself"_s, u"Title, date and time, how firmly to follow up."_s}});
  });
  const kit::Value chosen = co_await choosing;
  if (!alive || !chosen.isString()) co_return;
  if (chosen.toString() == u"kesu"_s) {
    Destinations::open(this, u"KesuPlannerScreen._add"_s, destination::kesu, destination::KesuPage{});
    co_return;
  }
  auto editing = edit(std::nullopt);
  co_await editing;
}

// Serves both new and stored tasks: without a task it creates, with one it updates or removes.
// What happens depends on the value the sheet closes with, namely a "remove" map, a "draft" map,
// or anything else, which counts as cancelled.
kit::Task<void> KesuPlannerScreen::edit(std::optional<PlannerTask> task) {
  QPointer<KesuPlannerScreen> alive(this);
  auto editing = kit::showSheet(this, [task]() -> QWidget * { return new PlannerTaskEditor(task); },
                                kit::SheetOptions{.name = u"plannerEditor"_s});
  const kit::Value closed = co_await editing;
  if (!alive) co_return;
  // A local copy, so that a write already started does not depend on the page. If the user leaves
  // meanwhile, the call carries on and only the message is skipped.
  const PlannerService svc = service;
  try {
    // The task is tested first because a new one has no id to remove.
    if (task && closed.isMap() && closed.toMap().value(u"remove"_s).asBool(false)) {
      auto removing = svc.remove(task->id);
      co_await removing;
      if (alive) plannerSnack(alive, {.text = u"Removed: "_s + task->title});
      co_return;
    }
    const std::optional<PlannerTaskDraft> draft = PlannerTaskEditor::draftOf(closed);
    if (!draft) co_return;
    if (task) {
      auto saving = svc.update(task->id, *draft);
      co_await saving;
      if (alive) plannerSnack(alive, {.text = u"Saved. Kesu has re-planned the reminders."_s});
    } else {
      auto creating = svc.create(*draft);
      co_await creating;
      if (alive) plannerSnack(alive, {.text = u"Added. Kesu will remind you at "_s + plannerWhen(draft->dueAt) + u"."_s});
    }
  } catch (...) {
    // Reached by a failed removal, update or creation alike. The sheet is already closed by then,
    // so the error appears on the page.
    if (alive) ErrorHandler::show(alive, std::current_exception(), {.message = u"Could not save the task."_s});
  }
}

// Takes the task by value: the coroutine outlives the click that started it, and a reference could
// point into a deleted card.
kit::Task<void> KesuPlannerScreen::markDone(PlannerTask task) {
  QPointer<KesuPlannerScreen> alive(this);
  const PlannerService svc = service;
  try {
    auto marking = svc.markDone(task.id);
    co_await marking;
  } catch (...) {
    if (alive) ErrorHandler::show(alive, std::current_exception(), {.message = u"Could not mark it done."_s});
    co_return;
  }
  if (!alive) co_return;
  const QString text = task.repeats() ? u"Done: "_s + task.title + u". The next one is on its way."_s : u"Done: "_s + task.title;
  // The message comes only after the service has accepted the change. Undo holds its own copy of
  // the service and the id, so it needs neither the card nor the page, and it puts the task back
  // through reopen.
  plannerSnack(alive, {.text = text,
                       .actionLabel = u"Undo"_s,
                       .onAction = [svc, id = task.id] { kit::detach(svc.reopen(id), u"KesuPlannerScreen.undo"_s); },
                       .duration = std::chrono::seconds(5),
                       .showCloseIcon = true});
}

kit::Task<void> KesuPlannerScreen::snooze(PlannerTask task) {
  QPointer<KesuPlannerScreen> alive(this);
  // Read before the sheet opens, so "In 1 hour" counts from the press on Snooze and not from the
  // choice: pressed at 14:00 and chosen at 14:02, it gives 15:00.
  const QDateTime now = kit::Clock::now();
  auto choosing = kit::showSheet(this, [title = task.title] {
    return plannerChoiceSheet(u"Snooze: "_s + title,
                              {{u"1h"_s, u"In 1 hour"_s, {}}, {u"3h"_s, u"In 3 hours"_s, {}}, {u"tomorrow"_s, u"Tomorrow at 09:00"_s, {}}});
  });
  const kit::Value chosen = co_await choosing;
  if (!alive || !chosen.isString()) co_return;
  const QString c = chosen.toString();
  // Anything other than the two hour values means tomorrow at 09:00, so a choice added to the
  // sheet needs its own case here. The hours carry over midnight: 23:30 plus one hour is 00:30 the
  // next day.
  const QDateTime at = c == u"1h"_s ? now.addSecs(3600) : c == u"3h"_s ? now.addSecs(3 * 3600) : QDateTime(now.date().addDays(1), QTime(9, 0));
  const PlannerService svc = service;
  try {
    auto snoozing = svc.snooze(task.id, at);
    co_await snoozing;
  } catch (...) {
    if (alive) ErrorHandler::show(alive, std::current_exception(), {.message = u"Could not snooze it."_s});
    co_return;
  }
  if (alive) plannerSnack(alive, {.text = u"Kesu will remind you at "_s + plannerWhen(at) + u"."_s});
}

// Opens the sheet with the two switches. It follows the stored settings while open, and each
// change is written at once, so there is no save button and the closing value is ignored.
kit::Task<void> KesuPlannerScreen::openSettings() {
  const PlannerService svc = service;
  auto showing = kit::showSheet(this, [svc]() -> QWidget * {
    auto *sheet = new QWidget;
    sheet->setObjectName(u"plannerSettingsSheet"_s);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(8);
    column->addWidget(plannerText(u"What Kesu sends"_s, 17, true, sheet));
    column->addWidget(plannerText(u"Reminders and follow-ups always come. Nothing between 22:00 and 07:00."_s, 13, false, sheet));
    auto *morning = new QCheckBox(u"Morning line at 07:00"_s, sheet);
    morning->setObjectName(u"plannerMorningLine"_s);
    column->addWidget(morning);
    column->addWidget(plannerText(u"The day's tasks and anything overdue, on days you have something."_s, 12, false, sheet));
    auto *weekly = new QCheckBox(u"Weekly review on Sunday at 18:00"_s, sheet);
    weekly->setObjectName(u"plannerWeeklyReview"_s);
    column->addWidget(weekly);
    column->addWidget(plannerText(u"Done, still open, and what next week holds."_s, 12, false, sheet));
    // What the switches show until the stored settings arrive. Set before the toggled handlers are
    // connected, so it writes nothing.
    morning->setChecked(true);
    weekly->setChecked(true);
    // The settings last received, shared by the listener that fills them in and the two handlers
    // that read them.
    auto shown = std::make_shared<PlannerSettings>();
    const auto apply = [morning, weekly, shown](const PlannerSettings &s) {
      *shown = s;
      // Without the blockers, setting a switch from the stored value would fire toggled and write
      // back what has just been read.
      const QSignalBlocker a(morning), b(weekly);
      morning->setChecked(s.morningLine);
      weekly->setChecked(s.weeklyReview);
    };
    // The sheet's connection holds the subscription for as long as the sheet lives.
    auto subscription = std::make_shared<kit::Subscription>(svc.watchSettings().listen(sheet, apply, [](std::exception_ptr) {}));
    QObject::connect(sheet, &QObject::destroyed, [subscription] {});
    // The service stores both switches in one call, so both values are always passed. As with
    // reopening, the inner coroutine gets its data as parameters because captures would not last.
    const auto write = [svc](bool m, bool w) {
      kit::detach(
          [](PlannerService s, bool m, bool w) -> kit::Task<void> {
            try {
              auto writing = s.setSettings(m, w);
              co_await writing;
            } catch (...) {
              // The switches follow the stored settings; a failed write simply leaves them as they were.
            }
          }(svc, m, w),
          u"KesuPlannerScreen.setSettings"_s);
    };
    // The switch just moved gives its new state, and the other value comes from the last stored
    // settings. Turning the morning line off while the weekly one is stored as on writes (false,
    // true).
    QObject::connect(morning, &QCheckBox::toggled, sheet, [write, shown](bool on) { write(on, shown->weeklyReview); });
    QObject::connect(weekly, &QCheckBox::toggled, sheet, [write, shown](bool on) { write(shown->morningLine, on); });
    return sheet;
  });
  co_await showing;
}

// Reads the headings back from the labels on the page, so they come in capitals, "TODAY" for
// "Today". While loading or after an error there are none, and the list is empty. The object name
// must match the one set in present.
QStringList KesuPlannerScreen::shownGroups() const {
  QStringList out;
  for (const QLabel *l : findChildren<QLabel *>(u"plannerGroup"_s)) out << l->text();
  return out;
}

// Titles of all cards on the page, finished ones included when they are shown. It relies on the
// object name given in taskTile.
QStringList KesuPlannerScreen::shownTitles() const {
  QStringList out;
  for (const QLabel *l : findChildren<QLabel *>(u"plannerTaskTitle"_s)) out << l->text();
  return out;
}
