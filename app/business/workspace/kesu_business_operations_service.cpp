/*
 * Keeps the log of written documents for one business: adding, watching and deleting records. Each
 * operation goes through operationRecords, which checks the sign-in and builds the collection
 * path, so they all fail with the same message. The add and delete tasks pass that error on by
 * throwing, while the watch delivers it through its stream. Snapshots are turned into plain
 * records by fromMap.
 */
#include "app/business/workspace/kesu_business_operations_service.h"

#include <QLocale>

#include "app/common/app_cloud.h"
#include "cloud/firestore/field_value.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace {

const QString operationsSignedOut = u"Sign in again to use Business Workspace."_s;

// Gives a text for a value of another type, so an odd record still shows: null is empty, 12 gives
// "12" and true gives "true".
QString operationText(const kit::Value &v) {
  if (v.isNull()) return {};
  if (v.isInt()) return QString::number(v.toInt());
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
  if (v.isBool()) return v.toBool() ? u"true"_s : u"false"_s;
  return v.asString();
}

// Falls back to the current time when there is no usable value. A record just added has no server
// time in its first local snapshot, and this gives it a sensible one until the real time arrives.
QDateTime operationTimeOf(const kit::Value &v) {
  if (v.isTimestamp()) return v.toTimestamp().toDateTime().toLocalTime();
  if (v.isString()) {
    const std::optional<QDateTime> parsed = kit::parseIso(v.toString());
    if (parsed && parsed->isValid()) return parsed->toLocalTime();
  }
  return kit::Clock::now();
}

}  // namespace

KesuBusinessOperation KesuBusinessOperation::fromMap(const QString &id, const kit::Map &m) {
  KesuBusinessOperation op;
  op.id = id;
  // The default covers an absent or null type only; a stored empty text stays empty.
  op.type = m.contains(u"type"_s) && !m.value(u"type"_s).isNull() ? operationText(m.value(u"type"_s)) : u"Document"_s;
  op.request = operationText(m.value(u"request"_s));
  op.result = operationText(m.value(u"result"_s));
  op.createdBy = operationText(m.value(u"createdBy"_s));
  op.createdAt = operationTimeOf(m.value(u"createdAt"_s));
  return op;
}

KesuBusinessOperationsService::KesuBusinessOperationsService(std::optional<QString> businessId)
    : given(std::move(businessId)) {}

// An empty given id is treated like none, so the uid is looked up again on each call.
QString KesuBusinessOperationsService::businessId() const {
  return given && !given->isEmpty() ? *given : AppCloud::currentUid();
}

namespace {

// Throws instead of returning an empty reference, so callers can use the result without a check.
// The uid is required even with a given business id, because addRecord stores it as the author.
cloud::CollectionReference operationRecords(const QString &businessId) {
  cloud::Firestore *db = AppCloud::firestore();
  if (AppCloud::currentUid().isEmpty() || businessId.isEmpty() || !db) throw kit::UserError(operationsSignedOut);
  return db->collection(u"aiBusinessOperations/%1/records"_s.arg(businessId));
}

}  // namespace

kit::Task<void> KesuBusinessOperationsService::addRecord(QString type, QString request, QString result) const {
  const cloud::CollectionReference records = operationRecords(businessId());
  kit::Map record{{u"type"_s, type.trimmed()},
                  {u"request"_s, request.trimmed()},
                  {u"result"_s, result},
                  {u"createdBy"_s, AppCloud::currentUid()},
                  {u"createdAt"_s, cloud::FieldValue::serverTimestamp()}};
  auto adding = records.add(record);
  co_await adding;
}

kit::Stream<QList<KesuBusinessOperation>> KesuBusinessOperationsService::watchRecords() const {
  try {
    return operationRecords(businessId())
        .orderBy(u"createdAt"_s, true)
        .limit(recordLimit)
        .snapshots()
        .map([](const cloud::QuerySnapshot &snap) {
          QList<KesuBusinessOperation> list;
          for (const auto &doc : snap.docs()) list << KesuBusinessOperation::fromMap(doc.id(), doc.data());
          return list;
        });
  } catch (...) {
    // operationRecords throws before there is a stream, so the error is wrapped in one and
    // listeners need a single error path.
    return kit::Stream<QList<KesuBusinessOperation>>::error(std::current_exception());
  }
}

kit::Task<void> KesuBusinessOperationsService::deleteRecord(QString id) const {
  const cloud::CollectionReference records = operationRecords(businessId());
  auto removing = records.doc(id).remove();
  co_await removing;
}

// The locale is fixed so that month names and AM/PM do not change with the device's language. The
// time is shown in the local zone without a year: five past midnight on 5 March gives "Mar 5 12:05
// AM".
QString operationTimeLabel(const QDateTime &at) {
  return QLocale(QLocale::English, QLocale::UnitedStates).toString(at.toLocalTime(), u"MMM d h:mm AP"_s);
}
