#include "cloud/local/api/common/business_roster.h"
#include "cloud/local/rules/all_rules.h"

#include <QDateTime>

#include <cstdlib>

namespace cloud::local {

namespace cashbook_rules {

// Far above any small business's single record, and far below what a month's totals could overflow.
inline constexpr qint64 maxAmountKobo = 1'000'000'000'000;  // ten billion naira
inline constexpr qsizetype maxTextLength = 500;
// How far a server time may sit from this node's clock when the rule sees it. The store stamps commits
// with the system clock, whatever clock a test runs the app on.
inline constexpr qint64 serverTimeSkewMs = 2 * 60 * 1000;

bool shortText(const kit::Value &v) { return v.isString() && v.toString().size() <= maxTextLength; }

// A record as the cash book writes it: these keys only, an income or expense of a positive whole number
// of kobo, texts, when the money moved, who wrote it (the signed-in writer) and the time the server wrote it.
bool entryShape(const kit::Map &e, const QString &uid) {
  static const QSet<QString> keys{"type", "amountKobo", "category", "note", "occurredAt", "createdBy", "createdAt"};
  if (e.size() != keys.size()) return false;
  for (const auto &field : e)
    if (!keys.contains(field.key)) return false;
  const QString type = e.value(QStringLiteral("type")).optString().value_or(QString());
  if (type != QLatin1String("income") && type != QLatin1String("expense")) return false;
  const kit::Value &amount = e.value(QStringLiteral("amountKobo"));
  if (!amount.isInt() || amount.toInt() <= 0 || amount.toInt() > maxAmountKobo) return false;
  if (!shortText(e.value(QStringLiteral("category"))) || !shortText(e.value(QStringLiteral("note")))) return false;
  if (e.value(QStringLiteral("createdBy")).optString() != uid) return false;
  if (!e.value(QStringLiteral("occurredAt")).isTimestamp()) return false;
  const kit::Value &created = e.value(QStringLiteral("createdAt"));
  if (!created.isTimestamp()) return false;
  const qint64 ms = created.toTimestamp().toDateTimeUtc().toMSecsSinceEpoch();
  return std::abs(ms - QDateTime::currentMSecsSinceEpoch()) <= serverTimeSkewMs;
}

}  // namespace cashbook_rules

void registerCashbookRules(AccessRules &rules, Store &store) {
  // A business's cash book (the book id is the business's, its owner's user id) is kept by its owner and
  // its active members together. Records are added and removed, never changed; the parent document has no
  // rule, so no client reads or writes it.
  rules.allow(QStringLiteral("aiBusinessBooks/{businessId}/entries/{entryId}"), [&store](const AccessRequest &r) {
    if (r.uid.isEmpty() || !business::roleOf(store, r.params.value(QStringLiteral("businessId")), r.uid)) return false;
    if (isRead(r.operation) || r.operation == Operation::Delete) return true;
    return r.operation == Operation::Create && r.after && cashbook_rules::entryShape(*r.after, r.uid);
  });
}

void registerLearningRules(AccessRules &rules) {
  // The catalogue is read by everyone signed in and kept by the backend; progress is the backend's, and
  // reaches the learner through the learning API.
  for (const char *pattern : {"learnTracks/{id}", "learnModules/{id}", "learnLessons/{id}"})
    rules.allow(QString::fromLatin1(pattern), [](const AccessRequest &r) { return !r.uid.isEmpty() && isRead(r.operation); });
  rules.serverOnly(QStringLiteral("learnProgress/{uid}"));
  rules.serverOnly(QStringLiteral("learnCatalog/{doc}"));
  // Attempts hold the drawn questions and the deadline; certificates reach people through the profile
  // and the public page.
  rules.serverOnly(QStringLiteral("learnAttempts/{attemptId}"));
  rules.serverOnly(QStringLiteral("certificates/{number}"));
  // How often each lesson's check was tried and passed, per learner: for the staff figures.
  rules.serverOnly(QStringLiteral("learnChecks/{uid}"));
}

}  // namespace cloud::local
