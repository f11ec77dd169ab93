#include <cmath>

#include "cloud/local/rules/all_rules.h"
#include "cloud/local/rules/chat_access.h"
#include "cloud/local/store/store.h"

namespace cloud::local {

namespace drive_rules {

QString field(const std::optional<kit::Map> &m, const char *key) {
  return m ? m->value(QString::fromLatin1(key)).asString() : QString();
}

bool inRange(const kit::Value &v, double limit) {
  const auto d = v.optDouble();
  return d && std::isfinite(*d) && std::abs(*d) <= limit;
}

// Whether `reader` rides with `driver` now: the reader's active ride has that driver.
bool ridesWith(Store &store, const QString &reader, const QString &driver) {
  const auto rider = chat_access::serverRead(store, QStringLiteral("driveRiders/") + reader);
  const QString rideId = field(rider, "activeRideId");
  if (rideId.isEmpty() || rideId.contains(u'/')) return false;
  const auto ride = chat_access::serverRead(store, QStringLiteral("rides/") + rideId);
  return ride && field(ride, "driverId") == driver;
}

// A driver's own position update: those fields only, sane values, while the presence is online.
bool positionUpdate(const AccessRequest &r) {
  if (!r.before || !r.after) return false;
  if (r.before->value(QStringLiteral("online")).optBool() != std::optional<bool>(true)) return false;
  if (!changesOnly(r, {QStringLiteral("lat"), QStringLiteral("lng"), QStringLiteral("heading"), QStringLiteral("speed"),
                       QStringLiteral("updatedAt")}))
    return false;
  const kit::Map &a = *r.after;
  if (!inRange(a.value(QStringLiteral("lat")), 90) || !inRange(a.value(QStringLiteral("lng")), 180)) return false;
  for (const char *key : {"heading", "speed"}) {
    const kit::Value v = a.value(QString::fromLatin1(key));
    if (!v.isNull() && !inRange(v, 1000)) return false;
  }
  return writtenAsNow(a.value(QStringLiteral("updatedAt")));
}

}  // namespace drive_rules

void registerDriveRules(AccessRules &rules, Store &store) {
  using drive_rules::field;
  // A ride is its rider's and its driver's to read, and the offered driver's while it is offered;
  // every write is the backend's.
  rules.allow(QStringLiteral("rides/{rideId}"), [](const AccessRequest &r) {
    if (r.uid.isEmpty() || !isRead(r.operation) || !r.before) return false;
    if (field(r.before, "passengerId") == r.uid || field(r.before, "driverId") == r.uid) return true;
    return r.before->value(QStringLiteral("offer")).asMap().value(QStringLiteral("driverId")).asString() == r.uid;
  });
  // A driver's presence: read by the driver and by the rider the driver is carrying; the driver writes
  // only the position fields, everything else is the backend's.
  rules.allow(QStringLiteral("driveDrivers/{uid}"), [&store](const AccessRequest &r) {
    const QString owner = r.params.value(QStringLiteral("uid"));
    if (r.uid.isEmpty()) return false;
    if (r.operation == Operation::Get) return r.uid == owner || drive_rules::ridesWith(store, r.uid, owner);
    if (r.operation == Operation::Update) return r.uid == owner && drive_rules::positionUpdate(r);
    return false;
  });
  rules.allow(QStringLiteral("driveRiders/{uid}"), [](const AccessRequest &r) {
    return !r.uid.isEmpty() && r.operation == Operation::Get && r.uid == r.params.value(QStringLiteral("uid"));
  });
  rules.allow(QStringLiteral("driveAreas/{areaId}"), [](const AccessRequest &r) { return !r.uid.isEmpty() && isRead(r.operation); });
  // A driver row of an operator business: the driver reads their own.
  rules.allow(QStringLiteral("driveOperators/{businessId}/drivers/{uid}"), [](const AccessRequest &r) {
    if (r.uid.isEmpty() || !isRead(r.operation) || !r.before) return false;
    const QString uid = field(r.before, "uid");
    return (uid.isEmpty() ? r.params.value(QStringLiteral("uid")) : uid) == r.uid;
  });
}

}  // namespace cloud::local
