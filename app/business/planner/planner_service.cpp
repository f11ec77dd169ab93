/*
 * Maps Firestore documents to PlannerTask lists for reading, and editor drafts or state changes to
 * field maps for writing. Each call looks up the uid and the database when it runs, so a stream
 * keeps the path of the person it was made for. Writes hand back no changed task: the change shows
 * up when a watching stream delivers its next snapshot. Create, update and reopen set
 * needsSchedule, while markDone and snooze write remindAt themselves.
 */
#include "app/business/planner/planner_service.h"

#include "app/common/app_cloud.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

// The comparison is strict, so a task due exactly now is not yet overdue. The clock is read on
// each call, so the answer can change without a new snapshot.
bool PlannerTask::isOverdue() const { return !isDone() && dueAt < kit::Clock::now(); }

// The defaults for absent fields match the struct's own, so a sparse document still reads as an
// open, unrepeated, normal task. The id comes from the document, not from its taskId field.
PlannerTask PlannerTask::fromDoc(const QString &id, const kit::Map &data) {
  PlannerTask t;
  t.id = id;
  t.title = data.value(u"title"_s).asString();
  t.notes = data.value(u"notes"_s).asString();
  t.nextStep = data.value(u"nextStep"_s).asString();
  t.priority = data.value(u"priority"_s).asString(u"normal"_s);
  t.repeat = data.value(u"repeat"_s).asString(u"none"_s);
  t.followUp = data.value(u"followUp"_s).asString(u"normal"_s);
  t.state = data.value(u"state"_s).asString(u"open"_s);
  const QDateTime due = data.value(u"dueAt"_s).asDateTime();
  // Keeps dueAt valid, since isOverdue compares it with the clock.
  t.dueAt = due.isValid() ? due : kit::Clock::now();
  // A stored null, which create and markDone write, leaves remindAt unset.
  if (const auto remind = data.value(u"remindAt"_s).asTimestamp()) t.remindAt = remind->toDateTime();
  const kit::Value &minutes = data.value(u"remindMinutesBefore"_s);
  // The cast drops any fraction: a stored 15.9 gives 15.
  t.remindMinutesBefore = minutes.isNumber() ? int(minutes.asDouble()) : 0;
  return t;
}

namespace {

// The limit applies after the ordering, so latestFirst decides which tasks are cut: of 130 open
// tasks, ascending order keeps the 100 due soonest. Firestore leaves documents without the
// ordering field out of the result, so a task must be written with a dueAt to be listed.
kit::Stream<QList<PlannerTask>> plannerTasks(const QString &state, bool latestFirst, int limit) {
  const QString uid = AppCloud::currentUid();
  cloud::Firestore *db = AppCloud::firestore();
  if (uid.isEmpty() || !db) return kit::Stream<QList<PlannerTask>>::value({});
  return db->collection(u"users/%1/tasks"_s.arg(uid))
      .whereEqualTo(u"state"_s, state)
      .orderBy(u"dueAt"_s, latestFirst)
      .limit(limit)
      .snapshots()
      .map([](const cloud::QuerySnapshot &snap) {
        // A snapshot holds the whole current result, so the list is built afresh instead of
        // patched.
        QList<PlannerTask> tasks;
        for (const auto &doc : snap.docs()) tasks << PlannerTask::fromDoc(doc.id(), doc.data());
        return tasks;
      });
}

// The signed-in person's task, or none when nobody is signed in.
std::optional<cloud::DocumentReference> plannerTaskRef(const QString &taskId) {
  // Only builds the reference and reads nothing, so the task may turn out not to exist when the
  // write runs.
  const QString uid = AppCloud::currentUid();
  cloud::Firestore *db = AppCloud::firestore();
  if (uid.isEmpty() || !db) return std::nullopt;
  return db->doc(u"users/%1/tasks/%2"_s.arg(uid, taskId));
}

// UTC text for createdAt, updatedAt and doneAt; dueAt and remindAt are stored as timestamps
// instead.
QString plannerNow() { return kit::isoUtc(kit::Clock::nowUtc()); }

}  // namespace

kit::Stream<QList<PlannerTask>> PlannerService::watchOpen() const { return plannerTasks(u"open"_s, false, openLimit); }

kit::Stream<QList<PlannerTask>> PlannerService::watchRecentlyDone() const { return plannerTasks(u"done"_s, true, doneLimit); }

kit::Task<std::optional<QString>> PlannerService::create(PlannerTaskDraft draft) const {
  const QString uid = AppCloud::currentUid();
  cloud::Firestore *db = AppCloud::firestore();
  if (uid.isEmpty() || !db) co_return std::nullopt;
  // doc() without a path picks a new id locally, so the id can be stored inside the document in
  // the same write.
  const cloud::DocumentReference ref = db->collection(u"users/%1/tasks"_s.arg(uid)).doc();
  const QString now = plannerNow();
  auto writing = ref.set(kit::Map{{"taskId", ref.id()},
                                  {"title", draft.title},
                                  {"notes", draft.notes},
                                  {"planId", ""},
                                  {"dueAt", kit::Timestamp::fromDateTime(draft.dueAt)},
                                  {"remindAt", kit::Value()},
                                  {"remindMinutesBefore", qint64(draft.remindMinutesBefore)},
                                  {"allowAtNight", false},
                                  {"repeat", draft.repeat},
                                  {"priority", draft.strategic ? u"strategic"_s : u"normal"_s},
                                  {"followUp", draft.followUp},
                                  {"state", "open"},
                                  {"reminderCount", 0},
                                  {"needsSchedule", true},
                                  {"createdAt", now},
                                  {"updatedAt", now},
                                  {"createdVia", "planner"}});
  // A failed write throws here, so an id is returned only after the write has succeeded.
  co_await writing;
  co_return ref.id();
}

kit::Task<void> PlannerService::update(QString taskId, PlannerTaskDraft draft) const {
  const auto ref = plannerTaskRef(taskId);
  if (!ref) co_return;
  // Fields not named here, such as createdAt, keep their values. Saving also reopens a done task,
  // because state and doneAt are reset. Firestore fails an update of a missing document, so a
  // removed task is not recreated with only these fields.
  auto writing = ref->update(kit::Map{{"title", draft.title},
                                      {"notes", draft.notes},
                                      {"dueAt", kit::Timestamp::fromDateTime(draft.dueAt)},
                                      {"remindMinutesBefore", qint64(draft.remindMinutesBefore)},
                                      {"repeat", draft.repeat},
                                      {"priority", draft.strategic ? u"strategic"_s : u"normal"_s},
                                      {"followUp", draft.followUp},
                                      {"state", "open"},
                                      {"doneAt", kit::Value()},
                                      {"needsSchedule", true},
                                      {"updatedAt", plannerNow()}});
  co_await writing;
}

kit::Task<void> PlannerService::markDone(QString taskId) const {
  const auto ref = plannerTaskRef(taskId);
  if (!ref) co_return;
  const QString now = plannerNow();
  // The new state moves the task from the watchOpen query to the watchRecentlyDone one.
  auto writing = ref->update(kit::Map{{"state", "done"}, {"doneAt", now}, {"remindAt", kit::Value()}, {"updatedAt", now}});
  co_await writing;
}

kit::Task<void> PlannerService::reopen(QString taskId) const {
  const auto ref = plannerTaskRef(taskId);
  if (!ref) co_return;
  // markDone erased remindAt, so the old reminder time cannot be restored here; needsSchedule is
  // set instead.
  auto writing = ref->update(kit::Map{{"state", "open"}, {"doneAt", kit::Value()}, {"needsSchedule", true}, {"updatedAt", plannerNow()}});
  co_await writing;
}

kit::Task<void> PlannerService::snooze(QString taskId, QDateTime remindAt) const {
  const auto ref = plannerTaskRef(taskId);
  if (!ref) co_return;
  // dueAt stays as it is: a task due at 09:00 and snoozed at 10:00 until 11:00 still counts as
  // overdue.
  const kit::Timestamp at = kit::Timestamp::fromDateTime(remindAt);
  auto writing = ref->update(kit::Map{{"state", "open"}, {"remindAt", at}, {"snoozedUntil", at}, {"updatedAt", plannerNow()}});
  co_await writing;
}

kit::Task<void> PlannerService::remove(QString taskId) const {
  const auto ref = plannerTaskRef(taskId);
  if (!ref) co_return;
  auto removing = ref->remove();
  co_await removing;
}

kit::Stream<PlannerSettings> PlannerService::watchSettings() const {
  const QString uid = AppCloud::currentUid();
  cloud::Firestore *db = AppCloud::firestore();
  if (uid.isEmpty() || !db) return kit::Stream<PlannerSettings>::value({});
  return db->doc(u"users/%1/plannerSettings/prefs"_s.arg(uid)).snapshots().map([](const cloud::DocumentSnapshot &snap) {
    // With no document, the empty map yields no value for either key, and an empty optional
    // differs from false, so both digests read as on.
    const kit::Map data = snap.exists() ? snap.data() : kit::Map{};
    // Only a stored false turns a digest off.
    return PlannerSettings{data.value(u"morningLine"_s).optBool() != false, data.value(u"weeklyReview"_s).optBool() != false};
  });
}

kit::Task<void> PlannerService::setSettings(bool morningLine, bool weeklyReview) const {
  const QString uid = AppCloud::currentUid();
  cloud::Firestore *db = AppCloud::firestore();
  if (uid.isEmpty() || !db) co_return;
  // A plain set creates the document if needed and replaces all its fields, so both switches must
  // be passed even when one changed.
  auto writing = db->doc(u"users/%1/plannerSettings/prefs"_s.arg(uid))
                     .set(kit::Map{{"morningLine", morningLine}, {"weeklyReview", weeklyReview}, {"updatedAt", plannerNow()}});
  co_await writing;
}
