#include "app/business/business_directory_service.h"

#include "app/common/app_cloud.h"
#include "cloud/firestore/firestore.h"
#include "kit/errors.h"

#include <algorithm>

namespace {

PayableBusiness payableOf(const QString &id, const kit::Map &data) {
  auto text = [&](const char *key) { return data[key].isNull() ? QString() : data[key].asString().trimmed(); };
  return PayableBusiness{id, text("businessName"), text("address"), text("phoneNumber"), text("logoUrl")};
}

}  // namespace

kit::Task<QList<PayableBusiness>> BusinessDirectoryService::loadVerifiedBusinesses() const {
  auto *db = AppCloud::firestore();
  if (!db) throw kit::UserError("Talvik is still connecting. Give it a moment and try again.");
  auto read = db->collection(QStringLiteral("businessProfiles"))
                  .whereEqualTo(QStringLiteral("status"), kit::Value(QStringLiteral("verified")))
                  .limit(200)
                  .get();
  const cloud::QuerySnapshot snap = co_await read;
  QList<PayableBusiness> list;
  for (const auto &doc : snap.docs()) {
    PayableBusiness b = payableOf(doc.id(), doc.data());
    if (!b.businessName.isEmpty()) list.append(std::move(b));
  }
  std::stable_sort(list.begin(), list.end(), [](const PayableBusiness &a, const PayableBusiness &b) {
    return a.businessName.toLower() < b.businessName.toLower();
  });
  co_return list;
}

kit::Task<std::optional<PayableBusiness>> BusinessDirectoryService::load(QString businessId) const {
  businessId = businessId.trimmed();
  auto *db = AppCloud::firestore();
  if (businessId.isEmpty() || !db) co_return std::nullopt;
  auto read = db->collection(QStringLiteral("businessProfiles")).doc(businessId).get();
  cloud::DocumentSnapshot snap = co_await read;
  if (!snap.exists()) co_return std::nullopt;
  const kit::Map data = snap.data();
  if (data[QStringLiteral("status")].asString() != QLatin1String("verified")) co_return std::nullopt;
  co_return payableOf(snap.id(), data);
}

