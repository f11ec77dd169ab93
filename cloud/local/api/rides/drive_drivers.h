#pragma once
// Who may drive, and for whom. A person drives under one approved driver row: their own car's
// (business "talvik", approved by staff) or an operator business's (listed by the business, accepted
// by the driver, approved by the business). Rows live at driveOperators/{businessId}/drivers/{uid};
// an operator business at driveOperators/{businessId}, with the shares the fare split pays. Dispatch,
// presence and the split read these through termsOf(); only the routes of drive_operator_routes.cpp
// write them.

#include <QString>

#include <optional>

#include "cloud/local/store/server_transaction.h"
#include "cloud/local/store/store.h"
#include "kit/value.h"

namespace cloud::local::drive_drivers {

// The business id of people who drive their own car for the platform.
inline const QString ownCar = QStringLiteral("talvik");

// The platform's fee on every fare, in percent.
inline constexpr double talvikFeePercent = 15;
// What an own-car driver keeps.
inline constexpr double ownCarDriverSharePercent = 100 - talvikFeePercent;
// What an operator's drivers keep until the owner sets a share, and the bounds of that share: a
// driver keeps at least half of each fare, and the share leaves room for the platform's fee.
inline constexpr double defaultDriverSharePercent = 80;
inline constexpr double minDriverSharePercent = 50;
inline constexpr double maxDriverSharePercent = 100 - talvikFeePercent;

inline QString operatorPath(const QString &businessId) { return QStringLiteral("driveOperators/") + businessId; }
inline QString rowPath(const QString &businessId, const QString &uid) {
  return QStringLiteral("driveOperators/%1/drivers/%2").arg(businessId, uid);
}
inline QString presencePath(const QString &uid) { return QStringLiteral("driveDrivers/") + uid; }

// The terms a driver drives under now.
struct DriverTerms {
  QString operatorId;    // "talvik" for an own car, else the operator business
  QString operatorName;  // "" for an own car
  double driverSharePercent = 0;
  double operatorSharePercent = 0;  // the operator's part of each fare; 0 for an own car
  double talvikFeePercent = 0;
  kit::Map vehicle;  // make, model, colour, plate, year
  QString displayName;
};

// The approved row of `uid` whose operator may run rides (an approved operator, or the own car), with
// the shares; none when the person may not take rides. Server rights.
std::optional<DriverTerms> termsOf(Store &store, const QString &uid);

// The operator's part of each fare for a driver share, never below zero.
double operatorShareFor(double driverSharePercent);

}  // namespace cloud::local::drive_drivers
