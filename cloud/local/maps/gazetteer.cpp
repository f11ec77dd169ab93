/*
 * Turns two compiled-in tables into one list of places and answers look-ups over it by id, by
 * nearness and by typed words. The list is parsed on the first call of gazetteer() and shared from
 * then on; the look-ups walk it in order and hand back copies. Names and search text go through
 * the same folding, which is what makes ids and matches agree across accents and punctuation. One
 * distance function serves the nearest-place look-up, the search order and the straight-line
 * route.
 */
#include "cloud/local/maps/gazetteer.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace cloud::local::maps {

namespace {

// Talvik's own districts, written from public geography.
const char *const districtTable =
#include "cloud/local/maps/gazetteer_places.inc"
    ;

// GeoNames' populated places of Nigeria, made at build time by scripts/gazetteer_places.py.
const char *const geonamesTable =
#include "cloud/local/maps/gazetteer_geonames.inc"
    ;

// Lower case, accents and apostrophes dropped, every other run of non-alphanumerics one blank.
QString gazetteerFold(const QString &text) {
  // Decomposition splits an accented letter into its base and a combining mark, so dropping the
  // marks leaves the plain letter: "Ilé-Ifè" becomes "ile ife", while "Mai'adua" becomes
  // "maiadua".
  QString out;
  for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
    if (c.category() == QChar::Mark_NonSpacing || c == QLatin1Char('\'')) continue;
    out += c.isLetterOrNumber() ? c.toLower() : QLatin1Char(' ');
  }
  return out.simplified();
}

QString gazetteerIdFor(const QString &name) {
  return QStringLiteral("gz-") + gazetteerFold(name).replace(QLatin1Char(' '), QLatin1Char('-'));
}

// Lines of "name|locality|latitude|longitude" with an optional "|population".
QList<GazetteerPlace> tableRows(const char *table, bool geonames) {
  QList<GazetteerPlace> out;
  for (const QString &line : QString::fromUtf8(table).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QStringList f = line.split(QLatin1Char('|'));
    // Splitting keeps empty fields, so a row without a locality still has four; a row with any
    // other count is skipped whole.
    if (f.size() != 4 && f.size() != 5) continue;
    GazetteerPlace p{gazetteerIdFor(f[0]), f[0].trimmed(), f[1].trimmed(), f[2].toDouble(), f[3].toDouble()};
    if (f.size() == 5) p.population = f[4].toLongLong();
    p.fromGeonames = geonames;
    out.append(p);
  }
  return out;
}

// The GeoNames places first, a name that two states share told apart by its state; then each district
// whose name the list does not already hold.
QList<GazetteerPlace> gazetteerParsed() {
  QList<GazetteerPlace> out = tableRows(geonamesTable, true);
  QHash<QString, int> uses;
  // Uses are counted before any id changes, so the first holder of a shared name gets its state
  // added just like the later ones.
  for (const GazetteerPlace &p : out) ++uses[p.id];
  QSet<QString> ids;
  for (GazetteerPlace &p : out) {
    if (uses.value(p.id) > 1) p.id = gazetteerIdFor(p.name + QLatin1Char(' ') + p.locality);
    // Rows with the same name and the same locality still collide; a counter from 2 parts them, as
    // in "gz-abaji-kano" and "gz-abaji-kano2".
    for (int n = 2; ids.contains(p.id); ++n) p.id = gazetteerIdFor(p.name + QLatin1Char(' ') + p.locality) + QString::number(n);
    ids.insert(p.id);
  }
  for (const GazetteerPlace &p : tableRows(districtTable, false)) {
    if (ids.contains(p.id)) continue;
    ids.insert(p.id);
    out.append(p);
  }
  return out;
}

}  // namespace

const QList<GazetteerPlace> &gazetteer() {
  // A local static is built once, even when threads race to the first call, and the reference
  // stays good while the program runs.
  static const QList<GazetteerPlace> places = gazetteerParsed();
  return places;
}

double distanceMetres(double lat1, double lng1, double lat2, double lng2) {
  constexpr double radius = 6'371'008.8;
  const double p1 = qDegreesToRadians(lat1), p2 = qDegreesToRadians(lat2);
  const double dp = p2 - p1, dl = qDegreesToRadians(lng2 - lng1);
  const double h = std::sin(dp / 2) * std::sin(dp / 2) + std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
  // Rounding can push the root just above 1 for opposite points, where asin would give NaN. One
  // degree of latitude comes out at about 111,195 m.
  return 2 * radius * std::asin(std::min(1.0, std::sqrt(h)));
}

std::optional<GazetteerPlace> placeById(const QString &id) {
  for (const GazetteerPlace &p : gazetteer())
    if (p.id == id) return p;
  return std::nullopt;
}

std::optional<GazetteerPlace> nearestPlace(double lat, double lng, double radiusMetres) {
  std::optional<GazetteerPlace> best;
  // Starting from the radius lets one variable be both the limit and the best so far. A place
  // exactly on the limit counts, and of two equally near the later in the list wins.
  double bestDistance = radiusMetres;
  for (const GazetteerPlace &p : gazetteer()) {
    const double d = distanceMetres(lat, lng, p.lat, p.lng);
    if (d <= bestDistance) {
      bestDistance = d;
      best = p;
    }
  }
  return best;
}

QList<GazetteerPlace> searchPlaces(const QString &text, std::optional<double> biasLat, std::optional<double> biasLng,
                                   double biasRadiusMetres, int limit) {
  const QStringList words = gazetteerFold(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (words.isEmpty() || limit <= 0) return {};
  // Word order matters here but not in the match below: "ii wuse" finds Wuse II without counting
  // as the start of its name.
  const QString whole = words.join(QLatin1Char(' '));
  struct Hit {
    GazetteerPlace place;
    bool startsName;
    bool far;
    double distance;
  };
  QList<Hit> hits;
  for (const GazetteerPlace &p : gazetteer()) {
    const QString name = gazetteerFold(p.name);
    const QStringList own = (name + QLatin1Char(' ') + gazetteerFold(p.locality)).split(QLatin1Char(' '));
    const bool all = std::all_of(words.begin(), words.end(), [&](const QString &w) {
      return std::any_of(own.begin(), own.end(), [&](const QString &o) { return o.startsWith(w); });
    });
    if (!all) continue;
    const bool biased = biasLat && biasLng;
    // Unless both bias coordinates are given, every distance is 0 and no place is far, so the
    // order falls through to population.
    const double d = biased ? distanceMetres(*biasLat, *biasLng, p.lat, p.lng) : 0;
    hits.append({p, name.startsWith(whole), biased && d > biasRadiusMetres, d});
  }
  std::stable_sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) {
    if (a.startsName != b.startsName) return a.startsName;
    if (a.far != b.far) return !a.far;
    if (a.distance != b.distance) return a.distance < b.distance;
    if (a.place.population != b.place.population) return a.place.population > b.place.population;
    return a.place.name < b.place.name;
  });
  QList<GazetteerPlace> out;
  for (const Hit &h : hits) {
    if (out.size() >= limit) break;
    out.append(h.place);
  }
  return out;
}

QString encodePolyline(const QList<std::pair<double, double>> &points) {
  QString out;
  qint64 lastLat = 0, lastLng = 0;
  auto put = [&out](qint64 delta) {
    // The sign moves to the lowest bit, so small negatives stay short: 1 becomes 2 and -1 becomes
    // 1. Shifting as unsigned avoids shifting a negative number. A delta of 20 becomes 40, written
    // as two characters, "g@".
    quint64 v = delta < 0 ? ~(static_cast<quint64>(delta) << 1) : static_cast<quint64>(delta) << 1;
    while (v >= 0x20) {
      out += QChar(static_cast<char16_t>((0x20 | (v & 0x1f)) + 63));
      v >>= 5;
    }
    out += QChar(static_cast<char16_t>(v + 63));
  };
  for (const auto &[lat, lng] : points) {
    // Rounding comes before the difference is taken, so errors do not add up along the line.
    const qint64 la = std::llround(lat * 1e5), ln = std::llround(lng * 1e5);
    put(la - lastLat);
    put(ln - lastLng);
    lastLat = la;
    lastLng = ln;
  }
  return out;
}

StraightRoute straightRoute(double fromLat, double fromLng, double toLat, double toLng) {
  StraightRoute r;
  const double d = distanceMetres(fromLat, fromLng, toLat, toLng);
  r.distanceM = std::llround(d);
  // Kilometres per hour become metres per second: 2500 m at 25 km/h takes 360 s.
  r.durationS = std::llround(d / (straightLineSpeedKmh * 1000.0 / 3600.0));
  r.polyline = encodePolyline({{fromLat, fromLng}, {toLat, toLng}});
  return r;
}

}  // namespace cloud::local::maps
