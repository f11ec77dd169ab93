/*
 * Turns loosely typed kit maps into typed ride, estimate, presence, area, driver and operator
 * records, and writes points and areas back to maps. The fromMap functions pull each key through
 * the small readers in the anonymous namespace, which settle in one place what a null becomes and
 * which kinds are refused. A refused kind throws kit::FormatError out of the whole fromMap call,
 * so a caller gets a complete record or none. Nested records are read by their own fromMap, and no
 * state is shared between calls. The remaining methods are plain questions about fields already
 * filled.
 */
#include "app/rides/drive_records.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

#include "kit/clock.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace {

// Marked noreturn so that the readers below can end with this call and need no return value after
// it.
[[noreturn]] void rideWrongKind(const char *what) {
  throw kit::FormatError(u"A ride record holds a value of the wrong kind for "_s + QString::fromLatin1(what) + u"."_s);
}

// Null reads as 0 and fractions are cut toward zero, so 12.9 gives 12 and -3.7 gives -3. Text and
// booleans throw.
qint64 rideInt(const kit::Value &v, const char *what) {
  if (v.isNull()) return 0;
  if (v.isInt()) return v.toInt();
  if (v.isDouble()) {
    const double d = std::trunc(v.toDouble());
    // Must stay ahead of the cast, because converting NaN or infinity to an integer is undefined
    // behaviour.
    if (!std::isfinite(d)) rideWrongKind(what);
    return static_cast<qint64>(d);
  }
  rideWrongKind(what);
}

double rideDouble(const kit::Value &v, const char *what) {
  if (v.isNull()) return 0;
  if (v.isNumber()) return v.toDouble();
  rideWrongKind(what);
}

// Keeps null apart from a real 0, for fields such as a rating or a position where 0 would be a
// false answer.
std::optional<double> rideOptDouble(const kit::Value &v, const char *what) {
  if (v.isNull()) return std::nullopt;
  if (v.isNumber()) return v.toDouble();
  rideWrongKind(what);
}

QString rideText(const kit::Value &v) { return v.isNull() ? QString() : v.asString(); }

// Null becomes an empty map, so a caller can look up nested keys without first checking that the
// parent was sent.
kit::Map rideObject(const kit::Value &v, const char *what) {
  if (v.isNull()) return {};
  if (v.isMap()) return v.asMap();
  rideWrongKind(what);
}

// Null, numbers and text count as false here and do not throw, so a flag is set only by a real
// boolean true.
bool rideExactlyTrue(const kit::Value &v) { return v.isBool() && v.toBool(); }

// Unlike the number readers this never rejects a record for its kind: a value that is not text, or
// text that does not parse, gives no time. The result is in the device's local time zone, ready
// for display.
std::optional<QDateTime> rideTime(const kit::Value &v) {
  if (!v.isString()) return std::nullopt;
  const auto t = kit::parseIso(v.toString());
  if (!t || !t->isValid()) return std::nullopt;
  return t->toLocalTime();
}

kit::Value rideAt(const kit::Map &m, const char *key) { return m.value(QString::fromLatin1(key)); }

bool rideStatusIn(const QString &s, std::initializer_list<const char *> words) {
  for (const char *w : words)
    if (s == QLatin1String(w)) return true;
  return false;
}

}  // namespace

DriveVehicle DriveVehicle::fromMap(const kit::Value &value) {
  const kit::Map m = rideObject(value, "vehicle");
  // Filled by position, so the order here has to match the order in which the struct declares its
  // fields.
  return {rideText(rideAt(m, "make")), rideText(rideAt(m, "model")), rideText(rideAt(m, "colour")), rideText(rideAt(m, "plate"))};
}

// Empty parts are left out before joining, so no doubled or leading spaces appear: colour "blue",
// no make and model "van" give "blue van". The plate is not included.
QString DriveVehicle::describe() const {
  QStringList parts;
  for (const QString &p : {colour, make, model})
    if (!p.isEmpty()) parts << p;
  return parts.join(u' ');
}

// A null point becomes latitude 0, longitude 0 with an empty address, which the numbers alone
// cannot tell from a real position there.
DrivePoint DrivePoint::fromMap(const kit::Value &value) {
  const kit::Map m = rideObject(value, "point");
  return {rideDouble(rideAt(m, "lat"), "lat"), rideDouble(rideAt(m, "lng"), "lng"), rideText(rideAt(m, "address"))};
}

kit::Map DrivePoint::toMap() const { return kit::Map{{"lat", lat}, {"lng", lng}, {"address", address}}; }

DriveRide DriveRide::fromMap(const QString &id, const kit::Map &m) {
  DriveRide r;
  r.id = id;
  r.status = rideText(rideAt(m, "status"));
  r.passengerName = rideText(rideAt(m, "passengerName"));
  r.driverId = rideText(rideAt(m, "driverId"));
  r.pickup = DrivePoint::fromMap(rideAt(m, "pickup"));
  r.dropoff = DrivePoint::fromMap(rideAt(m, "dropoff"));
  // Kept for later use as well: the distance fallback and the polyline below also come from this
  // map.
  const kit::Map estimate = rideObject(rideAt(m, "estimate"), "estimate");
  r.estimateFareKobo = rideInt(rideAt(estimate, "fareKobo"), "estimate.fareKobo");
  r.holdKobo = rideInt(rideAt(m, "holdKobo"), "holdKobo");
  r.fareKobo = rideInt(rideAt(m, "fareKobo"), "fareKobo");
  const kit::Map driven = rideObject(rideAt(m, "driven"), "driven");
  const kit::Value drivenDistance = rideAt(driven, "distanceM");
  // The driven distance wins once it is present, even if it is 0; until then the estimated one
  // stands in. With an estimate of 5200 and no driven value the result is 5200.
  r.distanceM = drivenDistance.isNull() ? rideInt(rideAt(estimate, "distanceM"), "estimate.distanceM")
                                        : rideInt(drivenDistance, "driven.distanceM");
  r.chatId = rideText(rideAt(m, "chatId"));
  const kit::Map offer = rideObject(rideAt(m, "offer"), "offer");
  r.offerDriverId = rideText(rideAt(offer, "driverId"));
  r.offerExpiresAt = rideTime(rideAt(offer, "expiresAt"));
  const kit::Map driver = rideObject(rideAt(m, "driver"), "driver");
  r.driverName = rideText(rideAt(driver, "displayName"));
  r.operatorName = rideText(rideAt(driver, "operatorName"));
  r.driverRating = rideOptDouble(rideAt(driver, "rating"), "driver.rating");
  r.vehicle = DriveVehicle::fromMap(rideAt(driver, "vehicle"));
  const kit::Map ratings = rideObject(rideAt(m, "ratings"), "ratings");
  // Only presence matters: any value that is not null, even 0, marks the ride as rated.
  r.ratedByPassenger = !rideAt(ratings, "byPassenger").isNull();
  r.cancelFeeKobo = rideInt(rideAt(m, "cancelFeeKobo"), "cancelFeeKobo");
  r.driverKobo = rideInt(rideAt(rideObject(rideAt(m, "split"), "split"), "driverKobo"), "split.driverKobo");
  r.requestedAt = rideTime(rideAt(m, "requestedAt"));
  r.waitKobo = rideInt(rideAt(m, "waitKobo"), "waitKobo");
  r.levyKobo = rideInt(rideAt(m, "levyKobo"), "levyKobo");
  r.levyName = rideText(rideAt(m, "levyName"));
  r.discountKobo = rideInt(rideAt(m, "discountKobo"), "discountKobo");
  r.polyline = rideText(rideAt(estimate, "polyline"));
  const kit::Value paid = rideAt(m, "riderPaidKobo");
  // Falls back to the full fare, so fareKobo has to be read before this line. A sent 0 is kept as
  // 0.
  r.riderPaidKobo = paid.isNull() ? r.fareKobo : rideInt(paid, "riderPaidKobo");
  return r;
}

// The list is the union of those in searching() and hasDriver(), and a new status in either
// belongs here too. For example, "offered" is active and searching but has no driver yet. An empty
// or unknown status answers false to all three.
bool DriveRide::isActive() const { return rideStatusIn(status, {"requested", "offered", "accepted", "arriving", "started"}); }
bool DriveRide::searching() const { return rideStatusIn(status, {"requested", "offered"}); }
bool DriveRide::hasDriver() const { return rideStatusIn(status, {"accepted", "arriving", "started"}); }

DriveEstimate DriveEstimate::fromMap(const kit::Map &m) {
  DriveEstimate e;
  e.distanceM = rideInt(rideAt(m, "distanceM"), "distanceM");
  e.durationS = rideInt(rideAt(m, "durationS"), "durationS");
  e.fareKobo = rideInt(rideAt(m, "fareKobo"), "fareKobo");
  e.levyKobo = rideInt(rideAt(m, "levyKobo"), "levyKobo");
  e.levyName = rideText(rideAt(m, "levyName"));
  e.discountKobo = rideInt(rideAt(m, "discountKobo"), "discountKobo");
  const kit::Value total = rideAt(m, "totalKobo");
  // Without a total the fare is used, so fareKobo must already be set.
  e.totalKobo = total.isNull() ? e.fareKobo : rideInt(total, "totalKobo");
  e.holdKobo = rideInt(rideAt(m, "holdKobo"), "holdKobo");
  e.availableKobo = rideInt(rideAt(m, "availableKobo"), "availableKobo");
  e.enough = rideExactlyTrue(rideAt(m, "enough"));
  e.driversNearby = rideInt(rideAt(m, "driversNearby"), "driversNearby");
  const kit::Value eta = rideAt(m, "etaS");
  // Assigned only when sent, since rideInt would turn a missing time into 0 seconds, which reads
  // as an immediate arrival.
  if (!eta.isNull()) e.etaS = rideInt(eta, "etaS");
  e.waitFreeSeconds = rideInt(rideAt(m, "waitFreeSeconds"), "waitFreeSeconds");
  e.waitPerMinKobo = rideInt(rideAt(m, "waitPerMinKobo"), "waitPerMinKobo");
  e.polyline = rideText(rideAt(m, "polyline"));
  e.sourceNote = rideText(rideAt(m, "sourceNote"));
  return e;
}

DrivePresence DrivePresence::fromMap(const kit::Map &m) {
  DrivePresence p;
  p.operatorName = rideText(rideAt(m, "operatorName"));
  p.online = rideExactlyTrue(rideAt(m, "online"));
  p.lat = rideOptDouble(rideAt(m, "lat"), "lat");
  p.lng = rideOptDouble(rideAt(m, "lng"), "lng");
  p.heading = rideDouble(rideAt(m, "heading"), "heading");
  p.activeRideId = rideText(rideAt(m, "activeRideId"));
  p.offerRideId = rideText(rideAt(m, "offerRideId"));
  p.vehicle = DriveVehicle::fromMap(rideAt(m, "vehicle"));
  const qint64 count = rideInt(rideAt(m, "ratingCount"), "ratingCount");
  const double sum = rideDouble(rideAt(m, "ratingSum"), "ratingSum");
  // The average is formed only from at least one rating, which avoids dividing by zero; a sum of 9
  // over 2 ratings gives 4.5.
  if (count >= 1) p.rating = sum / static_cast<double>(count);
  return p;
}

DriveArea DriveArea::fromMap(const kit::Map &m) {
  DriveArea a;
  a.id = rideText(rideAt(m, "id"));
  a.name = rideText(rideAt(m, "name"));
  a.city = rideText(rideAt(m, "city"));
  const kit::Value enabled = rideAt(m, "enabled");
  // The opposite default to rideExactlyTrue: an area is enabled unless an actual boolean false
  // says otherwise, so a missing flag leaves it on.
  a.enabled = !(enabled.isBool() && !enabled.toBool());
  a.kind = rideText(rideAt(m, "kind"));
  a.lat = rideDouble(rideAt(m, "lat"), "lat");
  a.lng = rideDouble(rideAt(m, "lng"), "lng");
  a.radiusKm = rideOptDouble(rideAt(m, "radiusKm"), "radiusKm");
  const kit::Map box = rideObject(rideAt(m, "bbox"), "bbox");
  a.south = rideDouble(rideAt(box, "south"), "bbox.south");
  a.west = rideDouble(rideAt(box, "west"), "bbox.west");
  a.north = rideDouble(rideAt(box, "north"), "bbox.north");
  a.east = rideDouble(rideAt(box, "east"), "bbox.east");
  return a;
}

// Uses the same keys that fromMap reads. An absent radius is written as an empty value and not as
// 0, because fromMap would take 0 for a real radius.
kit::Map DriveArea::toMap() const {
  return kit::Map{{"id", id},
                  {"name", name},
                  {"city", city},
                  {"enabled", enabled},
                  {"kind", kind},
                  {"lat", lat},
                  {"lng", lng},
                  {"radiusKm", radiusKm ? kit::Value(*radiusKm) : kit::Value()},
                  {"bbox", kit::Map{{"south", south}, {"west", west}, {"north", north}, {"east", east}}}};
}

// Tests the bounding box widened by marginKm on each side, edges included; kind, centre and
// radiusKm play no part.
bool DriveArea::near(double latitude, double longitude, double marginKm) const {
  // A degree of longitude shrinks with the cosine of the latitude, so the same distance spans more
  // degrees away from the equator. At latitude 60 the cosine is 0.5, and a 10 km margin is about
  // 0.09 degrees north and south but 0.18 east and west. The floor of 0.2 keeps the division below
  // from blowing up near the poles.
  const double c = std::clamp(std::abs(std::cos(qDegreesToRadians(latitude))), 0.2, 1.0);
  const double latMargin = marginKm / 111.32;
  const double lngMargin = marginKm / (c * 111.32);
  // Written so that a NaN anywhere fails every comparison.
  return south - latMargin <= latitude && latitude <= north + latMargin && west - lngMargin <= longitude &&
         longitude <= east + lngMargin;
}

DriveDriver DriveDriver::fromMap(const QString &id, const kit::Map &m) {
  DriveDriver d;
  const QString uid = rideText(rideAt(m, "uid"));
  // The uid inside the map takes precedence; the id passed in is used only when that one is empty.
  d.uid = uid.isEmpty() ? id : uid;
  d.businessId = rideText(rideAt(m, "businessId"));
  d.displayName = rideText(rideAt(m, "displayName"));
  d.status = rideText(rideAt(m, "status"));
  d.licenceNumber = rideText(rideAt(m, "licenceNumber"));
  d.vehicle = DriveVehicle::fromMap(rideAt(m, "vehicle"));
  d.note = rideText(rideAt(m, "note"));
  return d;
}

DriveOperatorView DriveOperatorView::fromMap(const kit::Map &m) {
  DriveOperatorView v;
  const kit::Map op = rideObject(rideAt(m, "operator"), "operator");
  const kit::Map config = rideObject(rideAt(m, "config"), "config");
  v.status = rideText(rideAt(op, "status"));
  v.businessName = rideText(rideAt(op, "businessName"));
  const kit::Value cities = rideAt(op, "cities");
  if (!cities.isNull()) {
    // A value that is not a list rejects the whole view, whereas a null one just leaves the cities
    // empty.
    if (!cities.isList()) rideWrongKind("operator.cities");
    for (const kit::Value &c : cities.asList()) v.cities << rideText(c);
  }
  const kit::Value share = rideAt(op, "driverSharePercent");
  const kit::Value defaultShare = rideAt(config, "defaultDriverSharePercent");
  // The operator's own share comes first, then the configured default, then 80. Only null moves on
  // to the next, so an operator share of 0 stays 0; with no operator share and a default of 75 the
  // result is 75.
  v.driverSharePercent = !share.isNull()          ? rideDouble(share, "operator.driverSharePercent")
                         : !defaultShare.isNull() ? rideDouble(defaultShare, "config.defaultDriverSharePercent")
                                                  : 80.0;
  v.decisionNote = rideText(rideAt(op, "decisionNote"));
  const kit::Value drivers = rideAt(m, "drivers");
  if (!drivers.isNull()) {
    if (!drivers.isList()) rideWrongKind("drivers");
    // Entries that are not maps are skipped, but a map with a field of the wrong kind still throws
    // and loses the whole view.
    for (const kit::Value &d : drivers.asList())
      if (d.isMap()) v.drivers << DriveDriver::fromMap(rideText(d.asMap().value(u"uid"_s)), d.asMap());
  }
  v.talvikFeePercent = rideInt(rideAt(config, "talvikFeePercent"), "config.talvikFeePercent");
  v.role = rideText(rideAt(m, "role"));
  v.isDriver = rideExactlyTrue(rideAt(m, "isDriver"));
  return v;
}

// Compares exactly, including case, so an empty or unknown role cannot manage.
bool DriveOperatorView::canManage() const { return role == u"owner"_s || role == u"manager"_s; }
