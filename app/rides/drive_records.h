#pragma once
// The ride records every ride component reads: a ride with its vehicle and points, a fare estimate, a
// driver's presence, a service area, a driver row of an operator business and the operator view. Each
// parser reads absent values as defaults and fails the whole parse (kit::FormatError) on a value of the
// wrong kind.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "kit/value.h"

struct DriveVehicle {
  QString make, model, colour, plate;
  static DriveVehicle fromMap(const kit::Value &map);
  // Colour, make and model, the non-empty ones joined by one space.
  QString describe() const;
};

struct DrivePoint {
  double lat = 0;
  double lng = 0;
  QString address;
  static DrivePoint fromMap(const kit::Value &map);
  kit::Map toMap() const;
};

struct DriveRide {
  QString id;
  QString status;
  QString passengerName;
  QString driverId;
  DrivePoint pickup, dropoff;
  qint64 estimateFareKobo = 0;
  qint64 holdKobo = 0;
  qint64 fareKobo = 0;
  qint64 distanceM = 0;
  QString chatId;
  QString offerDriverId;
  std::optional<QDateTime> offerExpiresAt;
  QString driverName;
  QString operatorName;
  std::optional<double> driverRating;
  DriveVehicle vehicle;
  bool ratedByPassenger = false;
  qint64 cancelFeeKobo = 0;
  qint64 driverKobo = 0;
  std::optional<QDateTime> requestedAt;
  qint64 waitKobo = 0;
  qint64 levyKobo = 0;
  QString levyName;
  qint64 discountKobo = 0;
  QString polyline;
  qint64 riderPaidKobo = 0;

  static DriveRide fromMap(const QString &id, const kit::Map &map);
  bool isActive() const;
  bool searching() const;
  bool hasDriver() const;
};

struct DriveEstimate {
  qint64 distanceM = 0;
  qint64 durationS = 0;
  qint64 fareKobo = 0;
  qint64 levyKobo = 0;
  QString levyName;
  qint64 discountKobo = 0;
  qint64 totalKobo = 0;
  qint64 holdKobo = 0;
  qint64 availableKobo = 0;
  bool enough = false;
  qint64 driversNearby = 0;
  std::optional<qint64> etaS;
  qint64 waitFreeSeconds = 0;
  qint64 waitPerMinKobo = 0;
  QString polyline;
  QString sourceNote;  // how the distance and time were had, when the server says ("" otherwise)

  static DriveEstimate fromMap(const kit::Map &map);
};

struct DrivePresence {
  QString operatorName;
  bool online = false;
  std::optional<double> lat, lng;
  double heading = 0;
  QString activeRideId;
  QString offerRideId;
  DriveVehicle vehicle;
  std::optional<double> rating;

  static DrivePresence fromMap(const kit::Map &map);
};

struct DriveArea {
  QString id, name, city;
  bool enabled = true;
  QString kind;
  double lat = 0, lng = 0;
  std::optional<double> radiusKm;
  double south = 0, west = 0, north = 0, east = 0;

  static DriveArea fromMap(const kit::Map &map);
  kit::Map toMap() const;
  // Inside the area's box widened by `marginKm` on every side, whatever the area's kind.
  bool near(double latitude, double longitude, double marginKm) const;
};

struct DriveDriver {
  QString uid, businessId, displayName, status, licenceNumber;
  DriveVehicle vehicle;
  QString note;
  static DriveDriver fromMap(const QString &id, const kit::Map &map);
};

struct DriveOperatorView {
  QString status, businessName;
  QStringList cities;
  double driverSharePercent = 80;
  QString decisionNote;
  QList<DriveDriver> drivers;
  qint64 talvikFeePercent = 0;
  QString role;
  bool isDriver = false;

  static DriveOperatorView fromMap(const kit::Map &map);
  bool canManage() const;
};
