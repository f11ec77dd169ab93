#include "app/business/planner/planner_service.h"

#include "app/common/app_cloud.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

bool PlannerTask::isOverdue() const { return !isDone() && dueAt < kit::Clock::now(); }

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
  t.dueAt = due.isValid() ? due : kit::Clock::now();
  if (const auto remind = data.value(u"remindAt"_s).asTimestamp()) t.remindAt = remind->toDateTime();
  const kit::Value &minutes = data.value(u"remindMinutesBefore"_s);
  t.remindMinutesBefore = minutes.isNumber() ? int(minutes.asDouble()) : 0;
  return t;
}

kit::Stream<QList<PlannerTask>> PlannerService::watchOpen() const {
  const QString uid = AppCloud::currentUid();
  cloud::Firestore *db = AppCloud::firestore();
  if (uid.isEmpty() || !db) return kit::Stream<QList<PlannerTask>>::value({});
  return db->collection(u"users/%1/tasks"_s.arg(uid))
      .whereEqualTo(u"state"_s, u"open"_s)
      .orderBy(u"dueAt"_s)
      .limit(openLimit)
      .snapshots()
      .map([](const cloud::QuerySnapshot &snap) {
        QList<PlannerTask> tasks;
        for (const auto &doc : snap.docs()) tasks << PlannerTask::fromDoc(doc.id(), doc.data());
        return tasks;
      });
}
