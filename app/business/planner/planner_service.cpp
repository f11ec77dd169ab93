#include "app/business/planner/planner_service.h"

#include "app/common/app_cloud.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace {

std::optional<QDateTime> plannerTimeOf(const kit::Value &v) {
  if (v.isTimestamp()) return v.asTimestamp()->toDateTime();
  if (v.isString()) {
    const QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    if (t.isValid()) return t.toLocalTime();
  }
  return std::nullopt;
}

QString plannerTextOr(const kit::Map &data, const char *key, const QString &fallback) {
  const kit::Value &v = data.value(QString::fromLatin1(key));
  return v.isNull() ? fallback : v.asString();
}

}  // namespace

bool PlannerTask::isOverdue() const { return !isDone() && dueAt < kit::Clock::now(); }

PlannerTask PlannerTask::fromDoc(const QString &id, const kit::Map &data) {
  PlannerTask t;
  t.id = id;
  t.title = plannerTextOr(data, "title", {});
  t.notes = plannerTextOr(data, "notes", {});
  t.nextStep = plannerTextOr(data, "nextStep", {});
  t.priority = plannerTextOr(data, "priority", u"normal"_s);
  t.repeat = plannerTextOr(data, "repeat", u"none"_s);
  t.followUp = plannerTextOr(data, "followUp", u"normal"_s);
  t.state = plannerTextOr(data, "state", u"open"_s);
  t.dueAt = plannerTimeOf(data.value(u"dueAt"_s)).value_or(kit::Clock::now());
  t.remindAt = plannerTimeOf(data.value(u"remindAt"_s));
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
