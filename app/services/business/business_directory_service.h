#pragma once
// Looks up businesses that can be paid: only verified business profiles count.

#include <QList>
#include <QString>

#include <optional>

#include "app/models/business/payable_business.h"
#include "kit/task.h"

class BusinessDirectoryService {
 public:
  BusinessDirectoryService() = default;
  // None for an empty id, a missing profile or one that is not verified.
  kit::Task<std::optional<PayableBusiness>> load(QString businessId) const;
  // Every verified business with a name (at most 200), by lower-cased name.
  kit::Task<QList<PayableBusiness>> loadVerifiedBusinesses() const;
};
