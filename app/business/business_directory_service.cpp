/*
 * Turns profile documents into PayableBusiness values and lets through only those whose status is
 * "verified". One path pages through the collection for the directory, the other looks up a single
 * id; searching with matches() then works on values already loaded. Without a database the listing
 * throws, while the lookup returns none.
 */
#include "app/business/business_directory_service.h"

#include "app/common/app_cloud.h"
#include "cloud/firestore/field_value.h"
#include "cloud/firestore/firestore.h"
#include "cloud/firestore/firestore_error.h"

#include <algorithm>

using namespace Qt::StringLiterals;

// A missing or null field becomes an empty string. The braces fill the members by position.
PayableBusiness PayableBusiness::fromDoc(const QString &id, const kit::Map &data) {
  auto text = [&](const char *key) {
    const kit::Value &v = data.value(QString::fromLatin1(key));
    return v.isNull() ? QString() : v.asString().trimmed();
  };
  return PayableBusiness{id, text("businessName"), text("address"), text("phoneNumber"), text("logoUrl")};
}

// Finds the query anywhere in a word, so "ell" finds "Bell"; a blank query matches everything.
bool PayableBusiness::matches(const QString &query) const {
  const QString q = query.trimmed().toLower();
  if (q.isEmpty()) return true;
  return businessName.toLower().contains(q) || address.toLower().contains(q);
}

namespace {

// Throws so that a missing database is not mistaken for an empty directory.
cloud::Firestore &directoryDb() {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) throw cloud::FirestoreError(u"unavailable"_s, u"The document database is not available."_s);
  return *db;
}

}  // namespace

kit::Task<QList<PayableBusiness>> BusinessDirectoryService::loadVerifiedBusinesses() const {
  cloud::Firestore &db = directoryDb();
  const cloud::Query verified = db.collection(u"businessProfiles"_s)
                                    .whereEqualTo(u"status"_s, kit::Value(u"verified"_s))
                                    .orderBy(cloud::FieldPath::documentId())
                                    .limit(pageSize);
  QList<PayableBusiness> list;
  // Page by id until a short page: a directory that stopped at one page would hide every business
  // beyond it, whatever its name.
  std::optional<cloud::DocumentSnapshot> after;
  for (;;) {
    const cloud::Query page = after ? verified.startAfterDocument(*after) : verified;
    auto reading = page.get();
    const cloud::QuerySnapshot snap = co_await reading;
    for (const auto &doc : snap.docs()) {
      PayableBusiness b = PayableBusiness::fromDoc(doc.id(), doc.data());
      if (!b.businessName.isEmpty()) list.append(std::move(b));
    }
    // Counts documents read, not businesses kept, since nameless ones are dropped. 450 profiles
    // arrive as 200, 200 and 50; exactly 400 need a third, empty read, which ends here before
    // back() is called.
    if (snap.size() < pageSize) break;
    after = snap.docs().back();
  }
  // Equal names keep their id order, so repeated loads agree.
  std::stable_sort(list.begin(), list.end(), [](const PayableBusiness &a, const PayableBusiness &b) {
    return a.businessName.toLower() < b.businessName.toLower();
  });
  co_return list;
}

kit::Task<std::optional<PayableBusiness>> BusinessDirectoryService::load(QString businessId) const {
  businessId = businessId.trimmed();
  if (businessId.isEmpty()) co_return std::nullopt;
  // An id that is not one document's id is a failed lookup, never a read of some other document.
  if (businessId.contains(u'/'))
    throw cloud::FirestoreError(u"invalid-argument"_s, u"That is not a business on Talvik."_s);
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) co_return std::nullopt;
  auto read = db->collection(u"businessProfiles"_s).doc(businessId).get();
  const cloud::DocumentSnapshot snap = co_await read;
  if (!snap.exists()) co_return std::nullopt;
  const kit::Map data = snap.data();
  // A read by id passes no status filter, so it is checked here.
  const kit::Value &status = data.value(u"status"_s);
  if (!status.isString() || status.toString() != QLatin1String("verified")) co_return std::nullopt;
  co_return PayableBusiness::fromDoc(snap.id(), data);
}
