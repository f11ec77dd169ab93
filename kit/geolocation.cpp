/*
 * Measures great-circle distances and uses them to thin out position fixes.
 */
#include "kit/geolocation.h"

#include <cmath>
#include <numbers>

namespace kit {

double geoDistanceMetres(double lat1, double lng1, double lat2, double lng2, double radius) {
  constexpr double toRad = std::numbers::pi / 180.0;
  const double dLat = (lat2 - lat1) * toRad;
  const double dLng = (lng2 - lng1) * toRad;
  const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                   std::cos(lat1 * toRad) * std::cos(lat2 * toRad) * std::sin(dLng / 2) * std::sin(dLng / 2);
  return 2 * radius * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

// The first fix passes, and so does every fix when `minimum` is 0. A rejected fix leaves `last`
// alone, so small steps add up until they pass.
bool GeoDistanceFilter::accept(const GeoFix &fix) {
  if (last && minimum > 0 &&
      geoDistanceMetres(last->latitude, last->longitude, fix.latitude, fix.longitude) < minimum)
    return false;
  last = fix;
  return true;
}

}  // namespace kit
