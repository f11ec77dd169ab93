#pragma once
// Where the ride service picks people up: staff's areas in driveAreas, or, until staff have managed
// any, the two areas the service starts with. A circle covers what lies within its radius of its
// centre; an area that follows an official boundary is described here by its box. Staff's routes write
// the areas; the ride routes read them.

#include <QList>
#include <QString>

#include "cloud/local/store/server_transaction.h"
#include "cloud/local/store/store.h"
#include "kit/value.h"

namespace cloud::local::drive_areas {

inline const QString collection = QStringLiteral("driveAreas");
// Written once staff first change the areas: from then on the stored areas alone are served, so the
// areas the service starts with do not come back when staff remove every area.
inline const QString managedPath = QStringLiteral("driveConfig/areas");

struct ServiceArea {
  kit::Map map;  // as stored, with its id
  QString id, name, city, kind;
  bool enabled = true;
  double lat = 0, lng = 0;
  double radiusKm = 0;  // circles
  double south = 0, west = 0, north = 0, east = 0;

  bool isCircle() const { return kind != QLatin1String("boundary"); }
  // Inside the area widened by `marginKm`: within the radius of a circle's centre, inside the box of
  // a boundary area.
  bool covers(double latitude, double longitude, double marginKm) const;
  // Inside the box widened by `marginKm`, whatever the kind (who is near the service).
  bool boxNear(double latitude, double longitude, double marginKm) const;
};

ServiceArea areaOf(const kit::Map &map);
// Every area, switched on or off, ordered by name.
QList<ServiceArea> serviceAreas(Store &store);
// The first switched-on area that takes a pickup at the point; nullptr when none does.
const ServiceArea *areaCovering(const QList<ServiceArea> &areas, double lat, double lng);

// The box of a circle: its centre plus and minus the radius.
kit::Map circleBox(double lat, double lng, double radiusKm);

// Before staff's first change: writes the areas the service starts with into the collection (when it
// is empty) and the managed mark, so what staff saw is what stays served. `storedIds` are the ids the
// collection holds now.
void takeOver(ServerTransaction &tx, const QStringList &storedIds);
QStringList storedIds(Store &store);

}  // namespace cloud::local::drive_areas
