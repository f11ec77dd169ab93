#pragma once
// Looks up businesses that can be paid: only verified business profiles count. Keeps nothing between
// calls; every call reads the database again.

#include <QList>
#include <QString>

#include <optional>

#include "app/business/payable_business.h"
#include "kit/task.h"

class BusinessDirectoryService {
 public:
  BusinessDirectoryService() = default;

  // The verified businesses are read in pages of this many.
  static constexpr int pageSize = 200;

  // None for an empty id, a missing profile or one that is not verified.
  kit::Task<std::optional<PayableBusiness>> load(QString businessId) const;
  // Every verified business with a name, by name without regard to case.
  kit::Task<QList<PayableBusiness>> loadVerifiedBusinesses() const;
};
