#pragma once
// The small computations of the rider's map: the encoded route of a ride, the car's heading and easing,
// distances and the time to arrival, and the car marker's picture.

#include <QImage>
#include <QList>
#include <QString>

#include "app/rides/location_map_view.h"

// The Encoded Polyline Algorithm Format: latitude and longitude differences in 5-bit chunks. A value cut
// short at the end of the text ends with the chunks read.
QList<MapPoint> decodePolyline(const QString &text);

namespace ride_geometry {

// The initial great-circle bearing from a to b in degrees [0, 360); `fallback` when the points are the same.
double bearing(MapPoint a, MapPoint b, double fallback);
// Haversine metres on a sphere of diameter 12,742,000 m.
double metres(MapPoint a, MapPoint b);
// Minutes at 22 km/h, rounded, never under 1.
int arrivalMinutes(double metres);
// The standard ease-in-out curve (cubic 0.42, 0, 0.58, 1) at progress t in [0, 1].
double easeInOut(double t);
// The turn from one heading to another the short way, in (-180, 180].
double shortTurn(double from, double to);
// The car marker: a blue disc with a navy arrowhead at the top and a white car, 112 pixels square at
// device ratio 2 (56 logical pixels).
QImage carIcon();

}  // namespace ride_geometry
