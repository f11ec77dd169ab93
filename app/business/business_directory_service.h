#pragma once
// Looks up businesses that can be paid: only verified business profiles count.

#include <QList>
#include <QString>

#include <optional>

#include "app/business/payable_business.h"
#include "kit/task.h"

class BusinessDirectoryService {
 public:
  BusinessDirectoryService() = default;
  // None for an empty id, a missing profile or one that is not verified.
  kit::Task<std::optional<PayableBusiness>> load(QString businessId) const;
  // At most 200 verified businesses with a name, by name without regard to case.
  kit::Task<QList<PayableBusiness>> loadVerifiedBusinesses() const;
};
