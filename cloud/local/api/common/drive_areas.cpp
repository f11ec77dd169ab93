/*
 * Answers whether a point can be picked up, from the stored areas or, while neither a stored area
 * nor the managed mark exists, from two built-in ones. serviceAreas() turns each map into a
 * ServiceArea through areaOf() and orders the list, which areaCovering() then walks from the top.
 * takeOver() runs inside a transaction and relies on ids its caller read with storedIds(): it
 * copies the built-ins into the collection together with the mark that stops them being served
 * from code.
 */
#include "cloud/local/api/common/drive_areas.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

#include "cloud/local/api/account_support.h"
#include "cloud/local/maps/gazetteer.h"

namespace cloud::local::drive_areas {

namespace {

constexpr double kmPerDegree = 111.32;

// A degree of longitude shrinks with the cosine of the latitude: at 12 degrees the factor is about
// 0.978, so a degree is some 108.9 km. The floor of 0.2 keeps the divisions below from blowing up
// near the poles.
double lngScale(double lat) { return std::clamp(std::abs(std::cos(qDegreesToRadians(lat))), 0.2, 1.0); }

kit::Map builtIn(const char *id, const char *name, const char *city, const char *kind, double lat, double lng,
                 kit::Value radiusKm, double s, double w, double n, double e) {
  return kit::Map{{"id", id},     {"name", name}, {"city", city}, {"enabled", true},
                  {"kind", kind}, {"lat", lat},   {"lng", lng},   {"radiusKm", radiusKm},
                  {"bbox", kit::Map{{"south", s}, {"west", w}, {"north", n}, {"east", e}}}};
}

// The Kano box is what circleBox() gives for its centre and 15 km: 15 / 111.32 = 0.134747, so
// south is 11.995 - 0.134747 = 11.860253. Change centre, radius and box together. The boundary
// area has no radius, which areaOf() reads as 0.
kit::List builtInAreas() {
  return kit::List{builtIn("abuja-amac", "Abuja (AMAC)", "abuja", "boundary", 8.899, 7.35, {}, 8.63039, 7.09719, 9.16784, 7.60332),
                   builtIn("kano-metro", "Kano metropolis", "kano", "circle", 11.995, 8.525, 15.0, 11.860253, 8.387246,
                           12.129747, 8.662754)};
}

}  // namespace

bool ServiceArea::boxNear(double latitude, double longitude, double marginKm) const {
  // The margin becomes degrees at the point's own latitude, not the box's; 0.5 km is about 0.0045
  // degrees of latitude. The edges count as inside.
  const double dLat = marginKm / kmPerDegree, dLng = marginKm / (lngScale(latitude) * kmPerDegree);
  return south - dLat <= latitude && latitude <= north + dLat && west - dLng <= longitude && longitude <= east + dLng;
}

bool ServiceArea::covers(double latitude, double longitude, double marginKm) const {
  if (!isCircle()) return boxNear(latitude, longitude, marginKm);
  // The distance is in metres, the radius and margin in kilometres: a 15 km circle with a 0.5 km
  // margin reaches 15,500 m.
  return maps::distanceMetres(lat, lng, latitude, longitude) <= (radiusKm + marginKm) * 1000;
}

ServiceArea areaOf(const kit::Map &m) {
  const kit::Map box = m.value(QStringLiteral("bbox")).asMap();
  ServiceArea a;
  a.map = m;
  a.id = m.value(QStringLiteral("id")).asString();
  a.name = m.value(QStringLiteral("name")).asString();
  a.city = m.value(QStringLiteral("city")).asString();
  a.kind = m.value(QStringLiteral("kind")).asString();
  // An area stored without the flag counts as switched on.
  a.enabled = m.value(QStringLiteral("enabled")).optBool().value_or(true);
  a.lat = m.value(QStringLiteral("lat")).optDouble().value_or(0);
  a.lng = m.value(QStringLiteral("lng")).optDouble().value_or(0);
  a.radiusKm = m.value(QStringLiteral("radiusKm")).optDouble().value_or(0);
  a.south = box.value(QStringLiteral("south")).optDouble().value_or(0);
  a.west = box.value(QStringLiteral("west")).optDouble().value_or(0);
  a.north = box.value(QStringLiteral("north")).optDouble().value_or(0);
  a.east = box.value(QStringLiteral("east")).optDouble().value_or(0);
  return a;
}

QList<ServiceArea> serviceAreas(Store &store) {
  QuerySpec spec;
  spec.collectionPath = collection;
  std::vector<Document> docs = store.query(spec, Caller::serverRights());
  kit::List maps;
  // The mark is looked up only when the collection is empty; a single stored area is enough to
  // leave the built-ins out.
  if (docs.empty() && !readDocument(store, managedPath)) {
    maps = builtInAreas();
  } else {
    for (Document &d : docs) {
      kit::Map m = d.data;
      // takeOver() stores areas without their id, which lives in the document's path, so it is put
      // back before areaOf() reads it.
      m.insert(QStringLiteral("id"), d.id());
      maps.push_back(m);
    }
  }
  QList<ServiceArea> out;
  for (const kit::Value &v : maps) out << areaOf(v.asMap());
  // The order decides which area wins where two overlap, since areaCovering() stops at the first
  // match; areas with equal names keep the order they were read in.
  std::stable_sort(out.begin(), out.end(), [](const ServiceArea &x, const ServiceArea &y) {
    return x.name.compare(y.name, Qt::CaseInsensitive) < 0;
  });
  return out;
}

// The result points into `areas`, so the list must outlive it and stay unchanged meanwhile.
const ServiceArea *areaCovering(const QList<ServiceArea> &areas, double lat, double lng) {
  for (const ServiceArea &a : areas)
    if (a.enabled && a.covers(lat, lng, 0.5)) return &a;
  return nullptr;
}

kit::Map circleBox(double lat, double lng, double radiusKm) {
  const double dLat = radiusKm / kmPerDegree, dLng = radiusKm / (lngScale(lat) * kmPerDegree);
  return kit::Map{{"south", std::max(-90.0, lat - dLat)},
                  {"west", lng - dLng},
                  {"north", std::min(90.0, lat + dLat)},
                  {"east", lng + dLng}};
}

QStringList storedIds(Store &store) {
  QuerySpec spec;
  spec.collectionPath = collection;
  QStringList ids;
  for (const Document &d : store.query(spec, Caller::serverRights())) ids << d.id();
  return ids;
}

// `ids` matters only for being empty or not: with areas already stored, just the mark is written.
// Once the mark exists the call does nothing, so it can precede each change.
void takeOver(ServerTransaction &tx, const QStringList &ids) {
  if (tx.get(managedPath)) return;
  if (ids.isEmpty())
    for (const kit::Value &v : builtInAreas()) {
      kit::Map m = v.asMap();
      const QString id = m.take(QStringLiteral("id")).asString();
      tx.set(collection + u'/' + id, m);
    }
  tx.set(managedPath, kit::Map{{"managedSince", utcIsoNow()}});
}

}  // namespace cloud::local::drive_areas
