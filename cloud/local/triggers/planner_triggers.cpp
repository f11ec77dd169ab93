// Kesu's planner on the backend: each task's next message (reminder, nudge, heads-up, morning check)
// planned from its due time and follow-up, sent into the person's chat with Kesu when it falls due, the
// morning line and the weekly review, and the next occurrence of a repeating task once one is done.
// Nothing goes out between 22:00 and 07:00 (local time of this cloud): a message planned in that window
// moves to 07:00.

#include "cloud/local/triggers/planner.h"

#include <QLocale>

#include <algorithm>

#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/store/server_transaction.h"
#include "cloud/local/triggers/triggers.h"
#include "kit/clock.h"

namespace cloud::local::planner {

namespace {

QString textOf(const kit::Map &m, const char *key) { return m.value(QLatin1String(key)).asString(); }

// Nothing unless the field holds a real timestamp: null, a missing field and a date kept as text
// all count as no time.
std::optional<QDateTime> timeOf(const kit::Map &m, const char *key) {
  const kit::Value &v = m.value(QLatin1String(key));
  if (!v.isTimestamp()) return std::nullopt;
  return v.toTimestamp().toDateTime();
}

// The locale is fixed to English so that the day and month names fit the English messages whatever
// the machine's language, as in "Mon 3 Jun, 09:05".
QString shownTime(const QDateTime &t) { return QLocale(QLocale::English).toString(t, QStringLiteral("ddd d MMM, HH:mm")); }

QString chatPathOf(const QString &uid) { return QStringLiteral("chats/") + chatIdOf(uid); }

// Has to be asked before nextOccurrence, which takes any word it does not know for "weekdays".
bool repeatsAs(const QString &repeat) {
  return repeat == QLatin1String("daily") || repeat == QLatin1String("weekdays") || repeat == QLatin1String("weekly") ||
         repeat == QLatin1String("monthly");
}

// The owner of users/{uid}/tasks/{id}; empty for a tasks collection anywhere else.
QString ownerOfTask(const QString &path) {
  // users/u1/tasks/t9 splits into exactly four parts and gives u1; deeper or differently rooted
  // paths fail the test.
  const QStringList parts = path.split(u'/');
  if (parts.size() != 4 || parts[0] != QLatin1String("users") || parts[2] != QLatin1String("tasks")) return {};
  return parts[1];
}

// Digests are on by default: without a prefs document or without the key the answer is yes, and
// only a stored false turns one off.
bool digestOn(ServerTransaction &tx, const QString &uid, const char *key) {
  const auto prefs = tx.get(QStringLiteral("users/%1/plannerSettings/prefs").arg(uid));
  return !prefs || prefs->value(QLatin1String(key)).optBool() != false;
}

// Kesu's words for one planned message of a task.
QString messageFor(const QString &step, const kit::Map &task) {
  // A step with no wording of its own gets the plain reminder text.
  const QString title = textOf(task, "title").trimmed();
  const std::optional<QDateTime> due = timeOf(task, "dueAt");
  const QString when = due ? shownTime(*due) : QString();
  if (step == QLatin1String("headsUp"))
    return QStringLiteral("Heads-up for tomorrow: %1, due %2.").arg(title, when);
  if (step == QLatin1String("nudge"))
    return QStringLiteral("Still open: %1 (due %2). Mark it done in your Planner once it is finished.").arg(title, when);
  if (step == QLatin1String("morningCheck"))
    return QStringLiteral("Good morning. Did you finish %1? It was due %2.").arg(title, when);
  return QStringLiteral("Reminder: %1 is due %2.").arg(title, when);
}

// One message from Kesu in the person's chat with Kesu, which is made on its first message.
void postMessage(ServerTransaction &tx, const QString &uid, const QString &text, const QDateTime &now) {
  // Works within the caller's transaction, so the message, the chat's last line and the caller's
  // own note that it was sent are stored together or not at all.
  const QString chat = chatPathOf(uid);
  const QString at = kit::isoUtc(now);
  if (!tx.get(chat))
    tx.set(chat, kit::Map{{"participants", kit::List{uid}},
                          {"kind", "assistant"},
                          {"isGroup", true},
                          {"groupName", kesuName},
                          {"admins", kit::List{}},
                          {"createdBy", kesuSender},
                          {"createdAt", at},
                          {"lastMessage", text},
                          {"lastMessageTime", at},
                          {"lastMessageSenderId", kesuSender}});
  else
    tx.update(chat, kit::Map{{"lastMessage", text}, {"lastMessageTime", at}, {"lastMessageSenderId", kesuSender}});
  // The random id keeps two messages of the same run apart, although both carry the same time.
  tx.set(chat + QStringLiteral("/messages/") + wallet::randomId(), kit::Map{{"senderId", kesuSender},
                                                                    {"senderDisplayName", kesuName},
                                                                    {"text", text},
                                                                    {"timestamp", at},
                                                                    {"serverTime", kit::Timestamp::fromDateTime(now)},
                                                                    {"type", "text"},
                                                                    {"status", "sent"}});
}

// Searches the tasks collections of all people at once. The query matches by collection name
// alone, so results from outside users/{uid}/tasks are dropped here, and callers can count on
// ownerOfTask being non-empty.
std::vector<Document> taskQuery(Store &store, std::vector<Filter> filters) {
  QuerySpec spec;
  spec.collectionId = QStringLiteral("tasks");
  spec.allDescendants = true;
  spec.filters = std::move(filters);
  std::vector<Document> found;
  for (Document &d : store.query(spec, Caller::serverRights()))
    if (!ownerOfTask(d.path).isEmpty()) found.push_back(std::move(d));
  return found;
}

// Used wherever a plan is stored, so needsSchedule is cleared each time and planMarked does not
// pick the task up again. With no step left remindAt becomes null, which sendDue takes as nothing
// to send.
kit::Map planFields(const std::optional<PlannedStep> &next) {
  if (!next) return kit::Map{{"remindAt", kit::Value()}, {"nextStep", ""}, {"needsSchedule", false}};
  return kit::Map{{"remindAt", kit::Timestamp::fromDateTime(next->at)}, {"nextStep", next->step}, {"needsSchedule", false}};
}

// Plans the tasks marked for planning (new, edited, reopened).
int planMarked(Store &store, const QDateTime &now) {
  int planned = 0;
  for (const Document &d : taskQuery(store, {Filter::where(QStringLiteral("needsSchedule"), FilterOp::Equal, true)})) {
    planned += runServerTransaction(store, [&](ServerTransaction &tx) {
      const auto task = tx.get(d.path);
      // The query ran before the transaction, so the task is read again: it may have been removed
      // or planned since. The 0 or 1 returned is added to the total.
      if (!task || task->value(QStringLiteral("needsSchedule")).optBool() != true) return 0;
      // A message that fell due a moment ago still goes out at this tick.
      tx.update(d.path, textOf(*task, "state") == QLatin1String("open") ? planFields(nextStep(*task, now.addSecs(-60)))
                                                                          : planFields(std::nullopt));
      return 1;
    });
  }
  return planned;
}

// Sends the planned messages that have fallen due and plans each task's next one.
int sendDue(Store &store, const QDateTime &now) {
  int sent = 0;
  // These are only candidates. State and time are checked again in each task's transaction, since
  // the person may finish or snooze the task in between.
  const std::vector<Document> due = taskQuery(
      store, {Filter::where(QStringLiteral("state"), FilterOp::Equal, QStringLiteral("open")),
              Filter::where(QStringLiteral("remindAt"), FilterOp::LessOrEqual, kit::Timestamp::fromDateTime(now))});
  for (const Document &d : due) {
    sent += runServerTransaction(store, [&](ServerTransaction &tx) {
      const auto task = tx.get(d.path);
      if (!task || textOf(*task, "state") != QLatin1String("open")) return 0;
      const std::optional<QDateTime> at = timeOf(*task, "remindAt");
      if (!at || *at > now) return 0;
      const bool atNight = task->value(QStringLiteral("allowAtNight")).optBool() == true;
      // Checked again at sending time, because remindAt can hold a time that did not come from
      // plannedSteps. At 23:30 the message moves to 07:00 the next day; nextStep and reminderCount
      // stay as they are, so the same message goes out then.
      if (!atNight && inQuietHours(now)) {
        // A snooze into the night waits for the morning.
        tx.update(d.path, kit::Map{{"remindAt", kit::Timestamp::fromDateTime(afterQuietHours(now))}});
        return 0;
      }
      // A due time without a named step is sent as an ordinary reminder.
      QString step = textOf(*task, "nextStep");
      if (step.isEmpty()) step = QStringLiteral("reminder");
      postMessage(tx, ownerOfTask(d.path), messageFor(step, *task), now);
      // Looks on from now, not from the time just served, so a backlog does not pour out at once.
      // With a reminder at 10:00, a nudge at 12:00 and the first tick at 12:30, the reminder is
      // sent and the nudge is passed over.
      kit::Map fields = planFields(nextStep(*task, now));
      // More than a statistic: registerRepeats removes an occurrence on undo only while this count
      // is zero.
      fields.insert(QStringLiteral("reminderCount"), task->value(QStringLiteral("reminderCount")).asInt() + 1);
      fields.insert(QStringLiteral("lastSentAt"), kit::Timestamp::fromDateTime(now));
      tx.update(d.path, fields);
      return 1;
    });
  }
  return sent;
}

// Takes the first five in the order given, so callers sort beforehand. Seven tasks give five
// titles and "- and 2 more".
QString titleList(const std::vector<kit::Map> &tasks) {
  QStringList titles;
  for (size_t i = 0; i < tasks.size() && i < 5; ++i) titles << QStringLiteral("- ") + textOf(tasks[i], "title").trimmed();
  if (tasks.size() > 5) titles << QStringLiteral("- and %1 more").arg(tasks.size() - 5);
  return titles.join(u'\n');
}

QString plural(qsizetype n, const char *one, const char *many) {
  return QString::number(n) + u' ' + QString::fromLatin1(n == 1 ? one : many);
}

// Sends `text` once per person and day under `key` of plannerDigests/{uid} (the backend's own record).
int sendDigest(Store &store, const QString &uid, const char *setting, const char *key, const QDateTime &now,
               const QString &text) {
  return runServerTransaction(store, [&](ServerTransaction &tx) {
    const QString record = QStringLiteral("plannerDigests/") + uid;
    const QString today = now.date().toString(Qt::ISODate);
    const auto sentOn = tx.get(record);
    // The job runs every minute and the digest windows last hours, so this date check is what
    // keeps it to one message. It sits in the same transaction as the message and the new date.
    if (sentOn && sentOn->value(QLatin1String(key)).asString() == today) return 0;
    // Nothing is recorded when the digest is switched off, so turning it on while the window is
    // still open brings that day's message.
    if (!digestOn(tx, uid, setting)) return 0;
    postMessage(tx, uid, text, now);
    // The morning line and the weekly review keep their dates under separate keys of this one
    // record, so sending one does not count as having sent the other.
    tx.set(record, kit::Map{{QString::fromLatin1(key), today}}, true);
    return 1;
  });
}

// 07:00 to noon: the day's tasks and what is overdue, for people who have any.
int sendMorningLines(Store &store, const QDateTime &now) {
  // The window is wide so that a cloud started at 09:00 still sends the line. Noon itself is
  // outside.
  if (now.time() < QTime(7, 0) || now.time() >= QTime(12, 0)) return 0;
  const QDateTime tomorrow(now.date().addDays(1), QTime(0, 0));
  std::map<QString, std::vector<kit::Map>> dueBy;
  for (const Document &d : taskQuery(store, {Filter::where(QStringLiteral("state"), FilterOp::Equal, QStringLiteral("open"))})) {
    const std::optional<QDateTime> due = timeOf(d.data, "dueAt");
    // Overdue tasks are kept along with today's; tasks without a due time are left out, so the
    // sort and the count below have a time for each entry.
    if (due && *due < tomorrow) dueBy[ownerOfTask(d.path)].push_back(d.data);
  }
  int sent = 0;
  for (auto &[uid, tasks] : dueBy) {
    // Oldest due time first, which puts overdue tasks at the head of the five titles shown.
    std::stable_sort(tasks.begin(), tasks.end(), [](const kit::Map &a, const kit::Map &b) { return timeOf(a, "dueAt") < timeOf(b, "dueAt"); });
    const QDateTime dayStart(now.date(), QTime(0, 0));
    // Overdue means due before today began. A task due at 06:00 today still counts as today's at
    // 09:00, and with one task from yesterday and two from today the line says "2 tasks due and 1
    // overdue".
    const auto overdue = std::count_if(tasks.begin(), tasks.end(), [&](const kit::Map &t) { return timeOf(t, "dueAt") < dayStart; });
    QString text = QStringLiteral("Good morning. Today you have %1").arg(plural(qsizetype(tasks.size()) - overdue, "task due", "tasks due"));
    if (overdue > 0) text += QStringLiteral(" and %1").arg(plural(overdue, "overdue", "overdue"));
    text += QStringLiteral(":\n") + titleList(tasks);
    sent += sendDigest(store, uid, "morningLine", "morningLineOn", now, text);
  }
  return sent;
}

// Sundays, 18:00 to 22:00: done this week, still open, and what next week holds.
int sendWeeklyReviews(Store &store, const QDateTime &now) {
  if (now.date().dayOfWeek() != Qt::Sunday || now.time() < QTime(18, 0) || now.time() >= QTime(22, 0)) return 0;
  struct Week {
    int done = 0;
    std::vector<kit::Map> open;
    std::vector<kit::Map> next;
  };
  std::map<QString, Week> weeks;
  const QDateTime weekAgo = now.addDays(-7);
  // Midnight after next Sunday, as an exclusive end: from Sunday 2 June this is Monday 10 June
  // 00:00, so the whole of Sunday 9 June is included.
  const QDateTime nextWeekEnd(now.date().addDays(8), QTime(0, 0));
  for (const Document &d : taskQuery(store, {})) {
    const QString uid = ownerOfTask(d.path);
    if (textOf(d.data, "state") == QLatin1String("done")) {
      const QDateTime doneAt = QDateTime::fromString(textOf(d.data, "doneAt"), Qt::ISODateWithMs);
      // The entry in weeks is made only when a task counts, so someone whose tasks were all
      // finished long ago gets no review. A doneAt that cannot be parsed is not counted.
      if (doneAt.isValid() && doneAt >= weekAgo) ++weeks[uid].done;
      continue;
    }
    Week &w = weeks[uid];
    w.open.push_back(d.data);
    const std::optional<QDateTime> due = timeOf(d.data, "dueAt");
    // A task that is overdue or has no due time adds to the open total but is not listed under
    // next week.
    if (due && *due >= now && *due < nextWeekEnd) w.next.push_back(d.data);
  }
  int sent = 0;
  for (auto &[uid, w] : weeks) {
    std::stable_sort(w.next.begin(), w.next.end(), [](const kit::Map &a, const kit::Map &b) { return timeOf(a, "dueAt") < timeOf(b, "dueAt"); });
    QString text = QStringLiteral("Your week: %1 done, %2 still open.")
                       .arg(plural(w.done, "task", "tasks"), QString::number(w.open.size()));
    text += w.next.empty() ? QStringLiteral(" Nothing is due next week yet.")
                           : QStringLiteral(" Next week holds %1:\n").arg(plural(qsizetype(w.next.size()), "task", "tasks")) + titleList(w.next);
    sent += sendDigest(store, uid, "weeklyReview", "weeklyReviewOn", now, text);
  }
  return sent;
}

// Steps from the due time, not from the moment of completion, so the time of day is kept.
// addMonths falls back to the last day of a shorter month: 31 January gives 28 February, or 29 in
// a leap year.
QDateTime nextOccurrence(const QString &repeat, const QDateTime &due) {
  if (repeat == QLatin1String("daily")) return due.addDays(1);
  if (repeat == QLatin1String("weekly")) return due.addDays(7);
  if (repeat == QLatin1String("monthly")) return due.addMonths(1);
  // The case left is "weekdays": a day is added and the weekend skipped, so a task due on Friday
  // moves over Saturday and Sunday to Monday.
  QDateTime next = due.addDays(1);
  while (next.date().dayOfWeek() > Qt::Friday) next = next.addDays(1);
  return next;
}

}  // namespace

// The window crosses midnight, so its two halves are joined by "or". 22:00 is already quiet and
// 07:00 no longer is.
bool inQuietHours(const QDateTime &t) { return t.time() >= QTime(22, 0) || t.time() < QTime(7, 0); }

// The date moves on only for the evening half: 23:30 on the 3rd and 02:00 on the 4th both give
// 07:00 on the 4th.
QDateTime afterQuietHours(const QDateTime &t) {
  if (!inQuietHours(t)) return t;
  return QDateTime(t.time() >= QTime(22, 0) ? t.date().addDays(1) : t.date(), QTime(7, 0));
}

// Worked out afresh from the task on each call and never stored as a list; the task itself keeps
// only the one step chosen by nextStep. Without a due time there are no steps.
std::vector<PlannedStep> plannedSteps(const kit::Map &task) {
  const std::optional<QDateTime> due = timeOf(task, "dueAt");
  if (!due) return {};
  // A negative lead time is raised to zero, so the reminder can never come after the due time
  // through this field.
  const qint64 before = std::max<qint64>(0, task.value(QStringLiteral("remindMinutesBefore")).asInt());
  const QString followUp = textOf(task, "followUp");
  std::vector<PlannedStep> steps;
  if (followUp == QLatin1String("strong"))
    steps.push_back({QStringLiteral("headsUp"), QDateTime(due->date().addDays(-1), QTime(19, 0))});
  steps.push_back({QStringLiteral("reminder"), due->addSecs(-before * 60)});
  // Only "light" goes without the nudge; a missing or unknown follow-up is treated like "normal".
  if (followUp != QLatin1String("light")) steps.push_back({QStringLiteral("nudge"), due->addSecs(2 * 3600)});
  if (followUp == QLatin1String("strong"))
    steps.push_back({QStringLiteral("morningCheck"), QDateTime(due->date().addDays(1), QTime(8, 0))});
  // The move has to come before the sort, as it can make times coincide. A strong task due Monday
  // 23:00 has its reminder at 23:00 and its nudge at 01:00, and both land on Tuesday 07:00, ahead
  // of the check at 08:00.
  if (task.value(QStringLiteral("allowAtNight")).optBool() != true)
    for (PlannedStep &s : steps) s.at = afterQuietHours(s.at);
  // Stable, so steps at the same time keep the order they were added in and the reminder stays
  // ahead of the nudge. Sorting is needed in any case, since a reminder set two days ahead comes
  // before the heads-up.
  std::stable_sort(steps.begin(), steps.end(), [](const PlannedStep &a, const PlannedStep &b) { return a.at < b.at; });
  return steps;
}

// Strictly later, so the step sent at this very moment is not chosen again. Of two steps at the
// same time only the first is ever sent, because the search then goes on from that time.
std::optional<PlannedStep> nextStep(const kit::Map &task, const QDateTime &after) {
  for (const PlannedStep &s : plannedSteps(task))
    if (s.at > after) return s;
  return std::nullopt;
}

// Derived from the uid alone, so each person has one such chat and postMessage can find it or make
// it without a lookup.
QString chatIdOf(const QString &uid) { return QStringLiteral("sys_kesu_") + uid; }

Tick runTick(Store &store, const QDateTime &nowUtc) {
  // Quiet hours, digest windows and day limits are all wall-clock times, so everything below works
  // in local time.
  const QDateTime now = nowUtc.toLocalTime();
  Tick t;
  // Planning comes before sending: a task marked since the last run gets its remindAt here, and
  // sendDue can already find it in this run.
  t.planned = planMarked(store, now);
  t.sent = sendDue(store, now);
  t.digests = sendMorningLines(store, now) + sendWeeklyReviews(store, now);
  return t;
}

// Acts only on the change from open to done or back. The handler's own updates to the task set it
// off again, but with the state unchanged on both sides, so it does not loop.
void registerRepeats(Store &store) {
  // Done: the next occurrence of a repeating task. Reopened (the "Undo"): that occurrence goes again
  // while Kesu has sent nothing for it, so an undo leaves one task, not two.
  triggers::react(store, triggers::On::Update, QStringLiteral("users/{uid}/tasks/{taskId}"), QStringLiteral("plannerRepeats"),
                  [](const TriggerEvent &e) {
                    if (!e.before || !e.after) return;
                    const QString was = textOf(*e.before, "state");
                    const QString is = textOf(*e.after, "state");
                    const QString uid = e.params.value(QStringLiteral("uid"));
                    if (was == QLatin1String("open") && is == QLatin1String("done") && repeatsAs(textOf(*e.after, "repeat")))
                      runServerTransaction(*e.store, [&](ServerTransaction &tx) {
                        const auto task = tx.get(e.path);
                        // The stored task decides, not the event: it may have been reopened
                        // meanwhile, and a nextOccurrenceId already present means the follower
                        // exists, so handling the event twice does not make a second one.
                        if (!task || textOf(*task, "state") != QLatin1String("done") || !textOf(*task, "nextOccurrenceId").isEmpty()) return;
                        const std::optional<QDateTime> due = timeOf(*task, "dueAt");
                        if (!due) return;
                        const QString repeat = textOf(*task, "repeat");
                        const QDateTime now = kit::Clock::now();
                        // Occurrences already missed are skipped, so the new task is always due in
                        // the future. A daily task due 1 June 09:00 and finished on 4 June at noon
                        // steps over the 2nd, 3rd and 4th to 5 June 09:00.
                        QDateTime next = nextOccurrence(repeat, *due);
                        while (next <= now) next = nextOccurrence(repeat, next);
                        const QString id = wallet::randomId();
                        const QString at = kit::isoUtc(now);
                        // What the person chose is carried over, while the progress starts afresh:
                        // no remindAt, a count of zero, and needsSchedule true so that planMarked
                        // plans it on a coming tick.
                        kit::Map copy{{"taskId", id},
                                      {"title", task->value(QStringLiteral("title"))},
                                      {"notes", task->value(QStringLiteral("notes"))},
                                      {"planId", task->value(QStringLiteral("planId"))},
                                      {"dueAt", kit::Timestamp::fromDateTime(next)},
                                      {"remindAt", kit::Value()},
                                      {"remindMinutesBefore", task->value(QStringLiteral("remindMinutesBefore"))},
                                      {"allowAtNight", task->value(QStringLiteral("allowAtNight")).optBool() == true},
                                      {"repeat", repeat},
                                      {"priority", task->value(QStringLiteral("priority"))},
                                      {"followUp", task->value(QStringLiteral("followUp"))},
                                      {"state", "open"},
                                      {"reminderCount", 0},
                                      {"needsSchedule", true},
                                      {"createdAt", at},
                                      {"updatedAt", at},
                                      {"createdVia", "repeat"},
                                      {"repeatOf", e.params.value(QStringLiteral("taskId"))}};
                        tx.set(QStringLiteral("users/%1/tasks/%2").arg(uid, id), copy);
                        // Stored in the same transaction as the copy. This link is what blocks a
                        // second copy and what the undo below follows to find the task to remove.
                        tx.update(e.path, kit::Map{{"nextOccurrenceId", id}});
                      });
                    if (was == QLatin1String("done") && is == QLatin1String("open") && !textOf(*e.after, "nextOccurrenceId").isEmpty())
                      runServerTransaction(*e.store, [&](ServerTransaction &tx) {
                        const auto task = tx.get(e.path);
                        if (!task || textOf(*task, "state") != QLatin1String("open")) return;
                        const QString occurrence = QStringLiteral("users/%1/tasks/%2").arg(uid, textOf(*task, "nextOccurrenceId"));
                        const auto next = tx.get(occurrence);
                        // An occurrence that has been finished, or that has already had a message,
                        // is left in place; only an open one with a count of zero goes.
                        if (next && textOf(*next, "state") == QLatin1String("open") &&
                            next->value(QStringLiteral("reminderCount")).asInt() == 0)
                          tx.remove(occurrence);
                        // Cleared whether or not the occurrence was removed, since a link left
                        // here would keep the task from getting a new occurrence when it is done
                        // again.
                        tx.update(e.path, kit::Map{{"nextOccurrenceId", kit::Value()}});
                      });
                  });
}

}  // namespace cloud::local::planner
