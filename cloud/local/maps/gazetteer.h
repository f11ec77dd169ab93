#pragma once
// The places the local cloud can name: GeoNames' populated places of Nigeria (CC BY 4.0, compiled in
// from the package scripts/setup installs), with their population, and districts of Abuja, Kano and
// Lagos that list lacks, written from public geography. Every coordinate is approximate. There is no
// map or place service on this machine; this list is what place search and the nearest-place look-up read.
// Routes between two points are straight lines at a stated city speed, labelled as such.

#include <QList>
#include <QString>

#include <optional>

namespace cloud::local::maps {

struct GazetteerPlace {
  QString id;        // "gz-" and the name in lower case with dashes
  QString name;
  QString locality;  // "Wuse II, Abuja"
  double lat = 0;
  double lng = 0;
  qint64 population = 0;  // 0 where unknown
  bool fromGeonames = false;
};

// Every coordinate in the list is approximate; replies say so, and credit GeoNames for its places.
inline const QString approximateNote = QStringLiteral("Approximate position from Talvik's bundled list of places.");
inline const QString geonamesNote =
    QStringLiteral("Approximate position from GeoNames (geonames.org), CC BY 4.0.");
inline const QString &positionNoteOf(const GazetteerPlace &p) { return p.fromGeonames ? geonamesNote : approximateNote; }

const QList<GazetteerPlace> &gazetteer();
std::optional<GazetteerPlace> placeById(const QString &id);
// The nearest place within `radiusMetres` of the point.
std::optional<GazetteerPlace> nearestPlace(double lat, double lng, double radiusMetres);
// Places whose name or locality holds every word of `text` as the start of one of its words, without
// regard to case or accents: names that start with the text first, then by distance from the bias
// point when one is given (places beyond `biasRadiusMetres` of it after the rest), then the more
// populous, then by name.
QList<GazetteerPlace> searchPlaces(const QString &text, std::optional<double> biasLat, std::optional<double> biasLng,
                                   double biasRadiusMetres, int limit);

// Haversine distance on the mean Earth radius.
double distanceMetres(double lat1, double lng1, double lat2, double lng2);

// A straight line between two points driven at `straightLineSpeedKmh`: no road network is known here.
inline constexpr double straightLineSpeedKmh = 25.0;
inline const QString straightLineNote =
    QStringLiteral("Straight-line distance at 25 km/h; no road map is available on this cloud.");
struct StraightRoute {
  qint64 distanceM = 0;
  qint64 durationS = 0;
  QString polyline;  // the two points in the Encoded Polyline Algorithm Format
};
StraightRoute straightRoute(double fromLat, double fromLng, double toLat, double toLng);
QString encodePolyline(const QList<std::pair<double, double>> &points);

}  // namespace cloud::local::maps
