/*
 * Looks up a business profile by id and returns its payable details if its status is verified;
 * otherwise the result is empty.
 */
#include "app/services/business/business_directory_service.h"

#include "app/services/app_cloud.h"
#include "cloud/firestore/firestore.h"

kit::Task<std::optional<PayableBusiness>> BusinessDirectoryService::load(QString businessId) const {
  businessId = businessId.trimmed();
  auto *db = AppCloud::firestore();
  // Tested after trimming, so an id of blanks never reaches the database.
  if (businessId.isEmpty() || !db) co_return std::nullopt;
  auto read = db->collection(QStringLiteral("businessProfiles")).doc(businessId).get();
  cloud::DocumentSnapshot snap = co_await read;
  if (!snap.exists()) co_return std::nullopt;
  const kit::Map data = snap.data();
  if (data[QStringLiteral("status")].asString() != QLatin1String("verified")) co_return std::nullopt;
  // A null field becomes an empty string, so missing details don't reject the business.
  auto text = [&](const char *key) { return data[key].isNull() ? QString() : data[key].asString().trimmed(); };
  PayableBusiness b{snap.id(), text("businessName"), text("address"), text("phoneNumber"), text("logoUrl")};
  co_return b;
}
