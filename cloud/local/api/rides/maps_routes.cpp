// Place search on the local cloud, in the request and reply forms of the place service the app speaks:
// answered from the bundled list of places (cloud/local/maps/gazetteer.h), never from an outside
// service. Every place carries a note that its position is approximate.
#include <algorithm>
#include <cmath>
#include <variant>

#include "cloud/local/api/routes.h"
#include "cloud/local/maps/gazetteer.h"

namespace cloud::local {

namespace maps_routes {

using maps::GazetteerPlace;

// Shared by both searches and the single place read, so a place looks the same in each. The
// address is the name and locality joined: "Central Market" in "Kaduna" becomes "Central Market,
// Kaduna".
kit::Map placeObject(const GazetteerPlace &p) {
  return kit::Map{{"id", p.id},
                  {"displayName", kit::Map{{"text", p.name}, {"languageCode", "en"}}},
                  {"formattedAddress", p.name + QStringLiteral(", ") + p.locality},
                  {"location", kit::Map{{"latitude", p.lat}, {"longitude", p.lng}}},
                  {"positionNote", maps::positionNoteOf(p)}};
}

// After circleIn, `lat` and `lng` are either both set or both empty, so callers test only `lat`.
struct CircleOf {
  std::optional<double> lat, lng;
  double radius = 0;
};

// `key` {circle {center {latitude, longitude}, radius}}; nothing when a part is missing or not a number.
CircleOf circleIn(const kit::Map &body, const char *key) {
  const kit::Map circle = body.value(QString::fromLatin1(key)).asMap().value(QStringLiteral("circle")).asMap();
  const kit::Map centre = circle.value(QStringLiteral("center")).asMap();
  CircleOf c;
  c.lat = centre.value(QStringLiteral("latitude")).optDouble();
  c.lng = centre.value(QStringLiteral("longitude")).optDouble();
  c.radius = circle.value(QStringLiteral("radius")).optDouble().value_or(0);
  // A latitude or longitude out of range clears both, just like a missing one. The radius is left
  // as it came, and is 0 when absent.
  if (!c.lat || !c.lng || std::abs(*c.lat) > 90 || std::abs(*c.lng) > 180) c.lat = c.lng = std::nullopt;
  return c;
}

// The fallback applies only when no whole number was sent. The result is held between 1 and 20, so
// 0 gives 1 and 50 gives 20.
int resultCount(const kit::Map &body, int fallback) {
  const qint64 n = body.value(QStringLiteral("maxResultCount")).optInt().value_or(fallback);
  return int(std::clamp<qint64>(n, 1, 20));
}

// The code appears both in the body and as the HTTP status, and the two must agree.
Response badRequest(const QString &message) {
  return Response::ofJson(kit::Map{{"error", kit::Map{{"code", 400}, {"message", message}, {"status", "INVALID_ARGUMENT"}}}}, 400);
}

}  // namespace maps_routes

void registerMapsRoutes(Router &router, ApiContext &) {
  using namespace maps_routes;
  router.add("POST", QStringLiteral("/api/maps/places:searchNearby"), Access::SignedIn, [](const Request &r) {
    const kit::Map body = r.json.asMap();
    const CircleOf c = circleIn(body, "locationRestriction");
    // A centre is required here because the circle decides the results. In the other two searches
    // it is only a bias and may be absent.
    if (!c.lat) return badRequest(QStringLiteral("locationRestriction.circle needs a center."));
    // A missing radius arrives as 0 and becomes one metre, which finds next to nothing; 80,000 is
    // cut to 50,000.
    const double radius = std::clamp(c.radius, 1.0, 50000.0);
    kit::List places;
    // A request for one place uses the gazetteer's nearest lookup and skips the sorting. Finding
    // none gives an empty list, not an error.
    if (resultCount(body, 20) == 1) {
      if (const auto p = maps::nearestPlace(*c.lat, *c.lng, radius)) places.push_back(placeObject(*p));
    } else {
      QList<std::pair<double, GazetteerPlace>> within;
      for (const GazetteerPlace &p : maps::gazetteer()) {
        const double d = maps::distanceMetres(*c.lat, *c.lng, p.lat, p.lng);
        if (d <= radius) within.append({d, p});
      }
      // Places at equal distance keep their gazetteer order, so repeated searches answer alike.
      std::stable_sort(within.begin(), within.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
      // The cut comes after the sort; done earlier, it would keep the first listed places instead
      // of the nearest.
      for (const auto &[d, p] : within.mid(0, resultCount(body, 20))) places.push_back(placeObject(p));
    }
    return Response::ofJson(kit::Map{{"places", places}});
  });

  router.add("POST", QStringLiteral("/api/maps/places:searchText"), Access::SignedIn, [](const Request &r) {
    const kit::Map body = r.json.asMap();
    const QString text = body.value(QStringLiteral("textQuery")).asString().left(200);
    // Text made only of spaces is refused too, though the search itself receives the text
    // untrimmed.
    if (text.trimmed().isEmpty()) return badRequest(QStringLiteral("textQuery is empty."));
    const CircleOf c = circleIn(body, "locationBias");
    kit::List places;
    for (const GazetteerPlace &p : maps::searchPlaces(text, c.lat, c.lng, c.radius, resultCount(body, 20)))
      places.push_back(placeObject(p));
    return Response::ofJson(kit::Map{{"places", places}});
  });

  router.add("POST", QStringLiteral("/api/maps/places:autocomplete"), Access::SignedIn, [](const Request &r) {
    const kit::Map body = r.json.asMap();
    // Empty input is not refused here, unlike in the text search, so a cleared search box does not
    // produce an error.
    const QString input = body.value(QStringLiteral("input")).asString().left(200);
    const CircleOf c = circleIn(body, "locationBias");
    kit::List suggestions;
    // The number of suggestions is fixed at five; `maxResultCount` is not read.
    for (const GazetteerPlace &p : maps::searchPlaces(input, c.lat, c.lng, c.radius, 5)) {
      // `placeId` is the same id that placeObject sends as `id`, and the single place route below
      // accepts it.
      const kit::Map prediction{
          {"placeId", p.id},
          {"text", kit::Map{{"text", p.name + QStringLiteral(", ") + p.locality}}},
          {"structuredFormat", kit::Map{{"mainText", kit::Map{{"text", p.name}}}, {"secondaryText", kit::Map{{"text", p.locality}}}}}};
      suggestions.push_back(kit::Map{{"placePrediction", prediction}});
    }
    return Response::ofJson(kit::Map{{"suggestions", suggestions}});
  });

  router.add("GET", QStringLiteral("/api/maps/places/{placeId}"), Access::SignedIn, [](const Request &r) {
    const auto place = maps::placeById(r.param(QStringLiteral("placeId")));
    if (!place)
      return Response::ofJson(kit::Map{{"error", kit::Map{{"code", 404}, {"message", "No such place."}, {"status", "NOT_FOUND"}}}}, 404);
    return Response::ofJson(placeObject(*place));
  });
}

}  // namespace cloud::local
