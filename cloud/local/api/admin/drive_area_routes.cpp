// Staff's service areas of the ride service: the list (switched on or off), adding and changing a
// circle, switching an area on or off, and removing one. Every change commits with its audit record.
// The server computes a circle's box and keeps a boundary area's shape: for those, only the name and
// whether it is on change here.
#include <QRegularExpression>

#include <cmath>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/admin_access.h"
#include "cloud/local/api/common/drive_areas.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/store/server_transaction.h"
#include "cloud/local/store/store.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace drive_area_routes {

using drive_areas::ServiceArea;
using wallet::refusal;

// Both limits are themselves allowed. The refusal sentence in saveArea spells out 0.5 and 100 by
// hand, so change it together with these.
constexpr double smallestRadiusKm = 0.5;
constexpr double largestRadiusKm = 100;

kit::List areaList(Store &store) {
  kit::List out;
  for (const ServiceArea &a : drive_areas::serviceAreas(store)) out.push_back(a.map);
  return out;
}

// The result points into `areas`, so the caller must keep that list in a variable that outlives
// the pointer; a list returned straight from a call would leave it dangling. Null means no area
// has the id.
const ServiceArea *findArea(const QList<ServiceArea> &areas, const QString &id) {
  for (const ServiceArea &a : areas)
    if (a.id == id) return &a;
  return nullptr;
}

// "Port Harcourt" is kept as "port-harcourt", as the areas the service starts with name their cities.
QString citySlug(const QString &city) {
  // A whole run of white space becomes one hyphen, so extra blanks inside a city's name give the
  // same slug.
  static const QRegularExpression blanks(u"\\s+"_s);
  return city.trimmed().toLower().replace(blanks, u"-"_s);
}

// Gives nothing for a missing key, a number sent as text, or a value that is not finite. The last
// matters to saveArea: NaN compares false with everything, so it would pass a check such as
// "greater than 90".
std::optional<double> numberIn(const kit::Map &body, const char *key) {
  const kit::Value v = body.value(QString::fromLatin1(key));
  if (!v.isNumber()) return std::nullopt;
  const double d = v.asDouble();
  return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

// A missing key, a value of another type and plain blanks all come back empty, so the callers'
// length checks refuse them alike.
QString textIn(const kit::Map &body, const char *key) {
  const kit::Value v = body.value(QString::fromLatin1(key));
  return v.isString() ? v.asString().trimmed() : QString();
}

Response removeArea(Store &store, const Request &r, const QString &id) {
  const QList<ServiceArea> areas = drive_areas::serviceAreas(store);
  const ServiceArea *area = findArea(areas, id);
  if (!area) return refusal(404, u"We could not find that area."_s);
  const QStringList stored = drive_areas::storedIds(store);
  // The audit record carries the name, since the id alone would say little once the area is gone.
  const QString name = area->name;
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    drive_areas::takeOver(tx, stored);
    tx.remove(drive_areas::collection + u'/' + id);
    admin::recordDecision(tx, r.uid, admin::Decision{u"drive_area_removed"_s, u"driveArea"_s, id, name, kit::Map{}}, utcIsoNow());
    return Response::ofJson(kit::Map{{"status", true}});
  });
}

// Without an id this adds a circle, with a known id it changes that area, and with `remove` it
// hands over to removeArea. Switching an area on or off goes the same way, so the name, and for a
// circle the city, centre and radius, must be sent again. Every check comes before the
// transaction, so a refused request writes nothing.
Response saveArea(Store &store, const Request &r) {
  const kit::Map body = bodyObject(r);
  const kit::Value sentId = body.value(u"id"_s);
  // A missing or null id means a new area. An id of another type is refused, since reading it as
  // missing would add an area where a change was meant.
  if (!sentId.isNull() && !sentId.isString()) return refusal(400, u"We could not find that area."_s);
  const QString id = sentId.isString() ? sentId.asString().trimmed() : QString();
  // The id becomes the last part of a document path, where a slash would point to a different
  // document.
  if (!id.isEmpty() && (id.contains(u'/') || id.size() > 128)) return refusal(404, u"We could not find that area."_s);
  if (body.value(u"remove"_s).optBool() == std::optional<bool>(true)) {
    if (id.isEmpty()) return refusal(400, u"Say which area to remove."_s);
    return removeArea(store, r, id);
  }

  const QList<ServiceArea> areas = drive_areas::serviceAreas(store);
  // Points into `areas`, which therefore has to stay unchanged until the end of the function.
  const ServiceArea *existing = id.isEmpty() ? nullptr : findArea(areas, id);
  if (!id.isEmpty() && !existing) return refusal(404, u"We could not find that area."_s);
  const bool boundary = existing && !existing->isCircle();

  const QString name = textIn(body, "name");
  if (name.size() < 2 || name.size() > 60) return refusal(400, u"Give the area a name of 2 to 60 characters."_s);
  const kit::Value sentEnabled = body.value(u"enabled"_s);
  if (!sentEnabled.isNull() && !sentEnabled.isBool()) return refusal(400, u"Say whether the area is open for rides."_s);
  // A missing `enabled` counts as on, for a stored area too: to keep one switched off, the request
  // must send false.
  const bool enabled = sentEnabled.isBool() ? sentEnabled.asBool() : true;

  // Starts from the stored map because the whole map is written back below; the fields not set
  // here, such as a boundary's shape, are carried over that way. The id is dropped because the
  // document's path holds it.
  kit::Map stored = existing ? existing->map : kit::Map{};
  stored.remove(u"id"_s);
  stored.insert(u"name"_s, name);
  stored.insert(u"enabled"_s, enabled);
  if (!boundary) {
    const QString city = textIn(body, "city");
    if (city.size() < 2 || city.size() > 40) return refusal(400, u"Say which city the area is in."_s);
    const auto lat = numberIn(body, "lat"), lng = numberIn(body, "lng");
    if (!lat || !lng || std::abs(*lat) > 90 || std::abs(*lng) > 180)
      return refusal(400, u"Put the area's centre on the map."_s);
    const auto radius = numberIn(body, "radiusKm");
    if (!radius || *radius < smallestRadiusKm || *radius > largestRadiusKm)
      return refusal(400, u"Choose a radius between 0.5 and 100 km."_s);
    stored.insert(u"city"_s, citySlug(city));
    stored.insert(u"kind"_s, u"circle"_s);
    stored.insert(u"lat"_s, *lat);
    stored.insert(u"lng"_s, *lng);
    stored.insert(u"radiusKm"_s, *radius);
    // Worked out again on each save from the very numbers stored beside it, so the box matches the
    // circle. A box sent in the request is not read.
    stored.insert(u"bbox"_s, drive_areas::circleBox(*lat, *lng, *radius));
  }
  // Drawn before the transaction, so a second run of the transaction writes the same document and
  // not another new area.
  const QString areaId = existing ? existing->id : wallet::randomId();
  const bool switched = existing && existing->enabled != enabled;
  // A switch takes precedence in the action's name: an area that was on, sent with false and a new
  // name, is recorded as switched off, while one whose state stays the same is recorded as saved.
  const QString action = !existing ? u"drive_area_added"_s
                         : switched ? (enabled ? u"drive_area_switched_on"_s : u"drive_area_switched_off"_s)
                                    : u"drive_area_saved"_s;
  const QStringList storedNow = drive_areas::storedIds(store);
  const QString at = utcIsoNow();
  stored.insert(u"updatedAt"_s, at);
  if (!existing) stored.insert(u"createdAt"_s, at);
  runServerTransaction(store, [&](ServerTransaction &tx) {
    drive_areas::takeOver(tx, storedNow);
    // Read so that a change made meanwhile by another node runs this again.
    tx.get(drive_areas::collection + u'/' + areaId);
    tx.set(drive_areas::collection + u'/' + areaId, stored);
    admin::recordDecision(tx, r.uid,
                          admin::Decision{action, u"driveArea"_s, areaId, name,
                                          kit::Map{{"enabled", enabled},
                                                   {"kind", stored.value(u"kind"_s)},
                                                   {"lat", stored.value(u"lat"_s)},
                                                   {"lng", stored.value(u"lng"_s)},
                                                   {"radiusKm", stored.value(u"radiusKm"_s)}}},
                          at);
  });
  // The list is read after the commit, so the reply shows the change just made.
  return Response::ofJson(kit::Map{{"status", true}, {"id", areaId}, {"areas", areaList(store)}});
}

}  // namespace drive_area_routes

void registerDriveAreaAdminRoutes(Router &router, ApiContext &context) {
  using namespace drive_area_routes;
  // The handlers keep this pointer, so the store must live as long as the router can call them.
  Store *store = context.store;
  router.add("GET", u"/api/admin/drive/areas"_s, Access::Staff,
             [store](const Request &) { return Response::ofJson(kit::Map{{"status", true}, {"areas", areaList(*store)}}); });
  router.add("POST", u"/api/admin/drive/areas"_s, Access::Staff, [store](const Request &r) { return saveArea(*store, r); });
}

}  // namespace cloud::local
