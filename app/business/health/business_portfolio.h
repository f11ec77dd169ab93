#pragma once
// The health ratings of all businesses as the backend grades them for staff: the `portfolio` object of
// GET /api/admin/businesses/scores.

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

#include "cloud/business/business_health.h"
#include "kit/value.h"

struct PortfolioBusiness {
  QString businessId;
  QString businessName;
  std::optional<qint64> score;
  BusinessGrade grade = BusinessGrade::unrated;
  qint64 entries = 0;
  qint64 days = 0;
  bool hasCreditFacility = false;

  // Throws kit::UserError when a value has the wrong type.
  static PortfolioBusiness fromMap(const kit::Map &data);
  QString displayName() const;
};

struct BusinessPortfolio {
  QList<PortfolioBusiness> businesses;
  QMap<BusinessGrade, qint64> distribution;
  std::optional<qint64> averageScore;
  qint64 scored = 0;

  static BusinessPortfolio fromMap(const kit::Map &data);
  qsizetype total() const { return businesses.size(); }
};
