/*
 * Adds, lists and deletes the records under a business's path in Firestore. Every call resolves
 * the business through businessIdNow() and then opens the collection with operationRecords();
 * either one throws a UserError when it cannot go on. Reading runs each document through
 * fromDoc(), which turns odd or missing fields into usable values, so one badly shaped record does
 * not break the list.
 */
#include "app/business/documents/kesu_business_operations_service.h"

#include "app/common/app_cloud.h"
#include "cloud/firestore/field_value.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace {

const QString operationsSignedOut = u"Sign in again to use Business Workspace."_s;

// Numbers and booleans become their text, so 12 reads as "12" and true as "true"; null reads as
// empty.
QString operationText(const kit::Value &v) {
  if (v.isNull()) return {};
  if (v.isString()) return v.toString();
  if (v.isInt()) return QString::number(v.toInt());
  if (v.isDouble()) return QString::number(v.toDouble());
  if (v.isBool()) return v.toBool() ? u"true"_s : u"false"_s;
  return v.asString();
}

// Takes a Firestore timestamp or an ISO text, which is turned into local time; anything else, an
// unreadable text included, becomes the present moment.
QDateTime operationTime(const kit::Value &v) {
  if (v.isTimestamp()) return v.toTimestamp().toDateTime();
  if (v.isString()) {
    const std::optional<QDateTime> parsed = kit::parseIso(v.toString());
    if (parsed && parsed->isValid()) return parsed->toLocalTime();
  }
  return kit::Clock::now();
}

cloud::CollectionReference operationRecords(const QString &businessId) {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) throw kit::UserError(operationsSignedOut);
  return db->collection(KesuBusinessOperationsService::recordsPath(businessId));
}

}  // namespace

KesuBusinessOperation KesuBusinessOperation::fromDoc(const QString &id, const kit::Map &data) {
  KesuBusinessOperation op;
  op.id = id;
  // Without this check a missing or null type would overwrite the default "Document" with an empty
  // text.
  if (data.contains(u"type"_s) && !data.value(u"type"_s).isNull()) op.type = operationText(data.value(u"type"_s));
  op.request = operationText(data.value(u"request"_s));
  op.result = operationText(data.value(u"result"_s));
  op.createdAt = operationTime(data.value(u"createdAt"_s));
  return op;
}

KesuBusinessOperationsService::KesuBusinessOperationsService(std::optional<QString> businessId)
    : businessId(std::move(businessId)) {}

QString KesuBusinessOperationsService::recordsPath(const QString &businessId) {
  return u"aiBusinessOperations/%1/records"_s.arg(businessId);
}

// Someone must be signed in even when a business id was given. An empty given id falls back to the
// uid, unlike KesuBusinessInvoiceService::merchantId(), which refuses it.
QString KesuBusinessOperationsService::businessIdNow() const {
  const QString uid = AppCloud::currentUid();
  if (uid.isEmpty()) throw kit::UserError(operationsSignedOut);
  return businessId && !businessId->isEmpty() ? *businessId : uid;
}

kit::Task<void> KesuBusinessOperationsService::addRecord(QString type, QString request, QString result) const {
  const kit::Map data{{u"type"_s, type.trimmed()},
                      {u"request"_s, request.trimmed()},
                      {u"result"_s, result},
                      {u"createdAt"_s, cloud::FieldValue::serverTimestamp()}};
  auto adding = operationRecords(businessIdNow()).add(data);
  co_await adding;
}

kit::Stream<QList<KesuBusinessOperation>> KesuBusinessOperationsService::watchRecords() const {
  // Signed-out errors are thrown here, at the call, and not through the stream.
  return operationRecords(businessIdNow())
      .orderBy(u"createdAt"_s, true)
      .limit(listLimit)
      .snapshots()
      .map([](const cloud::QuerySnapshot &snap) {
        QList<KesuBusinessOperation> list;
        for (const auto &doc : snap.docs()) list << KesuBusinessOperation::fromDoc(doc.id(), doc.data());
        return list;
      });
}

kit::Task<void> KesuBusinessOperationsService::deleteRecord(QString id) const {
  auto removing = operationRecords(businessIdNow()).doc(id).remove();
  co_await removing;
}
