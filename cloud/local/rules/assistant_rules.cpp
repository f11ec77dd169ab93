#include "cloud/local/rules/all_rules.h"

namespace cloud::local {

namespace assistant_rules {

// The most messages one kept conversation holds, as the app trims them, with room to spare.
inline constexpr qsizetype maxMessages = 200;

// A conversation as the app writes it: its own id, a text title and time, a list of message maps.
bool conversationShape(const kit::Map &c, const QString &id) {
  if (c.value(QStringLiteral("id")).optString() != id) return false;
  const kit::Value &title = c.value(QStringLiteral("title"));
  if (!title.isNull() && (!title.isString() || title.toString().size() > 500)) return false;
  const kit::Value &updatedAt = c.value(QStringLiteral("updatedAt"));
  if (!updatedAt.isNull() && !updatedAt.isString()) return false;
  const kit::Value &messages = c.value(QStringLiteral("messages"));
  if (messages.isNull()) return true;
  if (!messages.isList() || messages.toList().size() > maxMessages) return false;
  for (const kit::Value &m : messages.toList())
    if (!m.isMap()) return false;
  return true;
}

bool oneOf(const kit::Value &v, std::initializer_list<const char *> allowed) {
  if (!v.isString()) return false;
  for (const char *a : allowed)
    if (v.toString() == QLatin1String(a)) return true;
  return false;
}

// What the planner lets a person set on a task: a title of 1 to 120 units, notes, a due time, the
// vocabularies of its choices.
bool taskChoices(const kit::Map &t) {
  const kit::Value &title = t.value(QStringLiteral("title"));
  if (!title.isString() || title.toString().trimmed().isEmpty() || title.toString().size() > 120) return false;
  const kit::Value &notes = t.value(QStringLiteral("notes"));
  if (!notes.isString() || notes.toString().size() > 1000) return false;
  if (!t.value(QStringLiteral("dueAt")).isTimestamp()) return false;
  const kit::Value &before = t.value(QStringLiteral("remindMinutesBefore"));
  if (!before.isInt() || !QList<qint64>{0, 15, 60, 1440}.contains(before.toInt())) return false;
  return oneOf(t.value(QStringLiteral("repeat")), {"none", "daily", "weekdays", "weekly", "monthly"}) &&
         oneOf(t.value(QStringLiteral("priority")), {"normal", "strategic"}) &&
         oneOf(t.value(QStringLiteral("followUp")), {"light", "normal", "strong"}) &&
         oneOf(t.value(QStringLiteral("state")), {"open", "done"}) && t.value(QStringLiteral("updatedAt")).isString();
}

bool newTaskShape(const kit::Map &t, const QString &id) {
  static const QSet<QString> keys{"taskId", "title", "notes", "planId", "dueAt", "remindAt", "remindMinutesBefore", "allowAtNight",
                                  "repeat", "priority", "followUp", "state", "reminderCount", "needsSchedule", "createdAt",
                                  "updatedAt", "createdVia"};
  if (t.size() != keys.size()) return false;
  for (const auto &field : t)
    if (!keys.contains(field.key)) return false;
  return t.value(QStringLiteral("taskId")).optString() == id && t.value(QStringLiteral("planId")).optString() == QString() &&
         t.value(QStringLiteral("remindAt")).isNull() && t.value(QStringLiteral("allowAtNight")).optBool() == false &&
         t.value(QStringLiteral("state")).optString() == QStringLiteral("open") &&
         t.value(QStringLiteral("reminderCount")).isInt() && t.value(QStringLiteral("reminderCount")).toInt() == 0 &&
         t.value(QStringLiteral("needsSchedule")).optBool() == true && t.value(QStringLiteral("createdAt")).isString() &&
         t.value(QStringLiteral("createdVia")).optString() == QStringLiteral("planner") && taskChoices(t);
}

// An edit, done, reopen or snooze: only the person's own keys change, planning is only ever asked for,
// and the next message time is cleared or set to a time.
bool taskChange(const kit::Map &before, const kit::Map &after) {
  static const QSet<QString> personal{"title", "notes", "dueAt", "remindMinutesBefore", "repeat", "priority", "followUp",
                                      "state", "doneAt", "needsSchedule", "updatedAt", "remindAt", "snoozedUntil"};
  QSet<QString> keys;
  for (const auto &field : before) keys.insert(field.key);
  for (const auto &field : after) keys.insert(field.key);
  for (const QString &key : keys)
    if (!personal.contains(key) && before.value(key) != after.value(key)) return false;
  const kit::Value &schedule = after.value(QStringLiteral("needsSchedule"));
  if (schedule != before.value(QStringLiteral("needsSchedule")) && schedule.optBool() != true) return false;
  const kit::Value &remind = after.value(QStringLiteral("remindAt"));
  if (!remind.isNull() && !remind.isTimestamp()) return false;
  const kit::Value &snoozed = after.value(QStringLiteral("snoozedUntil"));
  if (!snoozed.isNull() && !snoozed.isTimestamp()) return false;
  const kit::Value &done = after.value(QStringLiteral("doneAt"));
  if (!done.isNull() && !done.isString()) return false;
  return taskChoices(after);
}

bool plannerSettingsShape(const kit::Map &s) {
  if (s.size() != 3) return false;
  return s.value(QStringLiteral("morningLine")).optBool().has_value() && s.value(QStringLiteral("weeklyReview")).optBool().has_value() &&
         s.value(QStringLiteral("updatedAt")).isString();
}

}  // namespace assistant_rules

void registerAssistantRules(AccessRules &rules) {
  // Each person's conversations with Kesu are theirs alone; the parent document has no rule, so it is
  // never read or written by a client.
  rules.allow(QStringLiteral("aiConversations/{uid}/threads/{id}"), [](const AccessRequest &r) {
    if (r.uid.isEmpty() || r.uid != r.params.value(QStringLiteral("uid"))) return false;
    if (isRead(r.operation) || r.operation == Operation::Delete) return true;
    return r.after && assistant_rules::conversationShape(*r.after, r.params.value(QStringLiteral("id")));
  });
  // An order is read by its buyer and by the business it is for, so each side shows the server's
  // status; only the backend writes orders (prepared, then paid with the wallet transfer).
  rules.allow(QStringLiteral("orders/{orderId}"), [](const AccessRequest &r) {
    if (r.uid.isEmpty() || !isRead(r.operation) || !r.before) return false;
    return r.before->value(QStringLiteral("buyerId")).optString() == r.uid ||
           r.before->value(QStringLiteral("businessId")).optString() == r.uid;
  });
  // Planner tasks are their owner's; what the backend plans (the next message, its count, the next
  // occurrence) is the backend's alone.
  rules.allow(QStringLiteral("users/{uid}/tasks/{taskId}"), [](const AccessRequest &r) {
    if (r.uid.isEmpty() || r.uid != r.params.value(QStringLiteral("uid"))) return false;
    if (isRead(r.operation) || r.operation == Operation::Delete) return true;
    if (r.operation == Operation::Create) return r.after && assistant_rules::newTaskShape(*r.after, r.params.value(QStringLiteral("taskId")));
    return r.before && r.after && assistant_rules::taskChange(*r.before, *r.after);
  });
  rules.allow(QStringLiteral("users/{uid}/plannerSettings/{doc}"), [](const AccessRequest &r) {
    if (r.uid.isEmpty() || r.uid != r.params.value(QStringLiteral("uid")) || r.params.value(QStringLiteral("doc")) != QLatin1String("prefs"))
      return false;
    if (isRead(r.operation)) return true;
    return r.operation != Operation::Delete && r.after && assistant_rules::plannerSettingsShape(*r.after);
  });
  // The token allowance, the interest profile and the purchase records are the backend's.
  rules.serverOnly(QStringLiteral("aiTokenAccounts/{uid}"));
  rules.serverOnly(QStringLiteral("aiProfiles/{uid}"));
}

}  // namespace cloud::local
