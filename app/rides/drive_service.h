#pragma once
// The one client of the ride back end: the /api/drive/... and /api/admin/drive/... routes, and the ride
// and presence documents that the ride screens follow. Every refusal is a DriveException whose message
// is the sentence to show; a time-out or a failed connection reaches the caller unchanged.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

#include "app/common/text/format_kobo.h"
#include "app/rides/drive_records.h"
#include "kit/stream.h"
#include "kit/task.h"
#include "kit/value.h"

class DriveException : public std::runtime_error {
 public:
  explicit DriveException(const QString &message) : std::runtime_error(message.toStdString()), text(message) {}
  const QString &message() const { return text; }

 private:
  QString text;
};


struct DriveAreasNearMe {
  QList<DriveArea> areas;
  bool nearYou = false;
};

class DriveService {
 public:
  DriveService() = default;

  // Rider and driver.
  kit::Task<kit::Map> setOnline(bool online, std::optional<double> lat = {}, std::optional<double> lng = {}) const;
  kit::Task<DriveEstimate> estimate(DrivePoint pickup, DrivePoint dropoff) const;
  // The server holds the fare it computes on the rider's wallet: the rider's payment PIN token and one
  // key per request attempt (the same key on a retry, so a retry never holds twice).
  kit::Task<QString> request(DrivePoint pickup, DrivePoint dropoff, QString pinToken, QString idempotencyKey) const;
  kit::Task<DriveRide> refresh(QString rideId) const;
  kit::Task<QList<DriveRide>> myRides(bool asDriver = false) const;
  kit::Task<std::optional<DriveRide>> myActiveRide() const;
  kit::Task<qint64> cancel(QString rideId, QString reason) const;
  kit::Task<DriveRide> respond(QString rideId, bool accept) const;
  kit::Task<kit::Map> arrive(QString rideId) const;
  kit::Task<kit::Map> start(QString rideId) const;
  kit::Task<kit::Map> complete(QString rideId, std::optional<double> lat = {}, std::optional<double> lng = {}) const;
  kit::Task<kit::Map> rate(QString rideId, int stars) const;
  kit::Task<kit::Map> applyToDrive(QString licenceNumber, QString licenceExpiry, kit::Map vehicle, QString city) const;
  kit::Task<kit::Map> respondToInvite(QString businessId, bool accept) const;
  kit::Task<DriveAreasNearMe> areasNearMe() const;

  // An operator business.
  kit::Task<DriveOperatorView> operatorView(QString businessId) const;
  kit::Task<kit::Map> applyAsOperator(QString businessId, QStringList cities) const;
  kit::Task<kit::Map> listDriver(QString businessId, QString identifier, QString licenceNumber, QString licenceExpiry,
                                 kit::Map vehicle) const;
  kit::Task<kit::Map> driverAction(QString businessId, QString uid, QString action, QString note) const;
  kit::Task<kit::Map> setDriverShare(QString businessId, double percent) const;

  // Staff.
  kit::Task<kit::Map> adminOverview() const;
  kit::Task<kit::List> adminDrivers() const;
  kit::Task<kit::Map> adminOperatorAction(QString businessId, QString action, QString note) const;
  kit::Task<kit::Map> adminDriverAction(QString uid, QString action, QString note) const;
  kit::Task<QList<DriveArea>> adminAreas() const;
  kit::Task<QList<DriveArea>> adminSaveArea(std::optional<QString> id, QString name, QString city, double lat, double lng,
                                            double radiusKm, bool enabled) const;
  kit::Task<kit::Map> adminRemoveArea(QString id) const;

  // Documents.
  kit::Stream<std::optional<DriveRide>> watchRide(const QString &rideId) const;
  kit::Stream<std::optional<DrivePresence>> watchPresence(const QString &uid) const;
  kit::Task<QList<DriveDriver>> myDriverRows() const;

 private:
  // One HTTP call: the reply object when the status is 200 and `status` is exactly true, else a
  // DriveException with the reply's message or `fallback`. `path` is below the API base's /api.
  static kit::Task<kit::Map> call(QByteArray method, QString path, QString fallback, kit::Value body = {});
};
