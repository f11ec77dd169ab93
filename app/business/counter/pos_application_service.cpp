/*
 * Turns stored request documents into PosApplication values, streams a business's requests and
 * posts new ones. Reads come from Firestore through watch(), which passes each snapshot through
 * fromMap() and sorted(); writes go through apply() to the server's API instead. apply() returns
 * no record, so callers learn of the stored request from watch().
 */
#include "app/business/counter/pos_application_service.h"

#include <chrono>

#include "app/accounts/account_api.h"
#include "app/common/app_cloud.h"
#include "cloud/api_client.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace {

// Only a null value takes `def`. An empty string is still a string and is returned as it is, so a
// stored empty status does not become "applied".
QString posApplicationText(const kit::Map &m, const QString &key, const QString &def = {}) {
  const kit::Value &v = m.value(key);
  if (v.isNull()) return def;
  if (!v.isString()) throw kit::FormatError(u"Expected a text for "_s + key);
  return v.asString();
}

}  // namespace

PosApplication PosApplication::fromMap(const QString &id, const kit::Map &m) {
  PosApplication a;
  a.id = id;
  a.businessId = posApplicationText(m, u"businessId"_s);
  a.businessName = posApplicationText(m, u"businessName"_s);
  a.status = posApplicationText(m, u"status"_s, u"applied"_s);
  a.plan = posApplicationText(m, u"plan"_s, u"deposit"_s);
  const kit::Value &volume = m.value(u"monthlyVolumeKobo"_s);
  // Strict on purpose of type: a number stored as a double throws just as a text does, while null
  // leaves the amount at 0.
  if (volume.isInt())
    a.monthlyVolumeKobo = volume.asInt();
  else if (!volume.isNull())
    throw kit::FormatError(u"Expected an integer for monthlyVolumeKobo"_s);
  a.address = posApplicationText(m, u"address"_s);
  a.holderName = posApplicationText(m, u"holderName"_s);
  a.holderPhone = posApplicationText(m, u"holderPhone"_s);
  a.note = posApplicationText(m, u"note"_s);
  a.decisionNote = posApplicationText(m, u"decisionNote"_s);
  a.terminalSerial = posApplicationText(m, u"terminalSerial"_s);
  const QString applied = posApplicationText(m, u"appliedAt"_s);
  // Unlike a wrong type, a text that is not a valid time does not throw; appliedAt stays unset and
  // sorted() puts the request last.
  if (const std::optional<QDateTime> at = kit::parseIso(applied); at && at->isValid()) a.appliedAt = at->toLocalTime();
  return a;
}

// An undated request counts as the start of 1970: 3 May, undated, 5 May becomes 5 May, 3 May,
// undated. Requests with equal times keep their incoming order because the sort is stable, and the
// comparison must stay a strict `>` for the sort to be valid.
QList<PosApplication> PosApplicationService::sorted(QList<PosApplication> requests) {
  const QDateTime epoch(QDate(1970, 1, 1), QTime(0, 0));
  std::stable_sort(requests.begin(), requests.end(), [&epoch](const PosApplication &a, const PosApplication &b) {
    return a.appliedAt.value_or(epoch) > b.appliedAt.value_or(epoch);
  });
  return requests;
}

// Takes the request by value so that the coroutine holds its own copy while suspended.
kit::Task<void> PosApplicationService::apply(Request request) const {
  const QString fallback = u"Could not send the application. Please try again."_s;
  cloud::ApiClient *api = AppCloud::api();
  if (!api) throw kit::UserError(fallback);
  cloud::ApiCallOptions options;
  options.timeout = std::chrono::seconds(30);
  options.withToken = !AppCloud::currentUid().isEmpty();
  // The amount goes out in naira, as typed, whereas the stored record's field is in kobo, 100 to
  // the naira.
  const kit::Map body{{u"businessId"_s, request.businessId}, {u"monthlyVolumeNaira"_s, request.monthlyVolumeNaira},
                      {u"address"_s, request.address},       {u"holderName"_s, request.holderName},
                      {u"holderPhone"_s, request.holderPhone}, {u"plan"_s, request.plan},
                      {u"note"_s, u""_s}};
  auto posting = api->post(u"/pos/apply"_s, body, options);
  const cloud::ApiReply reply = co_await posting;
  const kit::Map answer = AccountApi::objectOrEmpty(reply.raw);
  // Both are needed: a 200 reply whose body does not say status true is still a refusal and ends
  // in the throw below.
  if (reply.status == 200 && answer.value(u"status"_s).optBool() == true) co_return;
  const QString message = answer.value(u"message"_s).asString();
  throw kit::UserError(message.isEmpty() ? fallback : message);
}

// With no business id or no database there is nothing to query, so the stream carries an empty
// list rather than an error.
kit::Stream<QList<PosApplication>> PosApplicationService::watch(const QString &businessId) const {
  cloud::Firestore *db = AppCloud::firestore();
  if (businessId.isEmpty() || !db) return kit::Stream<QList<PosApplication>>::value({});
  // Sorting is left to sorted() because a Firestore orderBy on appliedAt would drop documents that
  // lack the field.
  return db->collection(u"posApplications"_s)
      .whereEqualTo(u"businessId"_s, businessId)
      .snapshots()
      .map([](const cloud::QuerySnapshot &snap) {
        QList<PosApplication> requests;
        for (const cloud::DocumentSnapshot &d : snap.docs()) requests << PosApplication::fromMap(d.id(), d.data());
        return sorted(std::move(requests));
      });
}
