/*
 * Looks up places through the app's own API under `/maps` and turns the JSON replies into
 * `FoundPlace` and `PlaceSuggestion` values. Every request goes through `call`, which checks the
 * sign-in, picks POST or GET and maps the status; `post` adds the reading of a place list for
 * `nearest` and `search`, while `suggest` and `details` read their replies themselves. Entries
 * lacking a position or an id are left out, whereas a text field of the wrong type raises an
 * error. Failures reach the caller as exceptions, except from `nearest`, which answers them with
 * no place.
 */
#include "app/rides/maps_service.h"

#include "app/accounts/account_api.h"
#include "cloud/api_client.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The paths begin with `places.` because these replies hold a list under `places`. `details` gets
// a single place and names the same fields without the prefix.
const QString mapsPlaceFields = u"places.id,places.displayName,places.formattedAddress,places.location"_s;

// A text that is present must be a text.
QString mapsPlaceText(const kit::Value &v, const char *what) {
  // Null gives an empty text and is no error; a number or a map in its place throws. `what` only
  // names the field in that error.
  if (v.isNull()) return {};
  if (!v.isString()) throw kit::FormatError(u"A place's "_s + QString::fromLatin1(what) + u" is not a text."_s);
  return v.toString();
}

// A holder that is not a map counts as no text at all; only a wrong type of the inner `text`
// throws.
QString mapsNestedText(const kit::Value &holder, const char *what) {
  return holder.isMap() ? mapsPlaceText(holder.asMap().value(u"text"_s), what) : QString();
}

// The radius is in metres: `nearest` passes 120, `suggest` and `search` pass 50000.
kit::Map mapsCircleAround(double lat, double lng, double radius) {
  return kit::Map{{"circle", kit::Map{{"center", kit::Map{{"latitude", lat}, {"longitude", lng}}}, {"radius", radius}}}};
}

}  // namespace

// Only the two coordinates are required, and without both as numbers there is no place. The texts
// may be absent and stay empty, but one of the wrong type throws, which in `post` ends the whole
// list and not just this entry.
std::optional<FoundPlace> FoundPlace::fromJson(const kit::Map &place) {
  const kit::Value location = place.value(u"location"_s);
  if (!location.isMap()) return std::nullopt;
  const kit::Value lat = location.asMap().value(u"latitude"_s);
  const kit::Value lng = location.asMap().value(u"longitude"_s);
  if (!lat.isNumber() || !lng.isNumber()) return std::nullopt;
  FoundPlace p;
  p.id = mapsPlaceText(place.value(u"id"_s), "id");
  const kit::Value name = place.value(u"displayName"_s);
  p.displayName = name.isMap() ? mapsPlaceText(name.asMap().value(u"text"_s), "displayName.text") : QString();
  p.formattedAddress = mapsPlaceText(place.value(u"formattedAddress"_s), "formattedAddress");
  p.latitude = lat.toDouble();
  p.longitude = lng.toDouble();
  p.positionNote = mapsPlaceText(place.value(u"positionNote"_s), "positionNote");
  return p;
}

std::optional<PlaceSuggestion> PlaceSuggestion::fromJson(const kit::Map &prediction) {
  PlaceSuggestion s;
  s.placeId = mapsPlaceText(prediction.value(u"placeId"_s), "placeId");
  // The id is what `details` needs to look the place up, so a prediction without one is dropped.
  if (s.placeId.isEmpty()) return std::nullopt;
  const kit::Value structured = prediction.value(u"structuredFormat"_s);
  if (structured.isMap()) {
    s.mainText = mapsNestedText(structured.asMap().value(u"mainText"_s), "mainText.text");
    s.secondaryText = mapsNestedText(structured.asMap().value(u"secondaryText"_s), "secondaryText.text");
  }
  // Falls back to the prediction's full text when the structured form is absent or has an empty
  // main text; `secondaryText` has no such fallback.
  if (s.mainText.isEmpty()) s.mainText = mapsNestedText(prediction.value(u"text"_s), "text.text");
  return s;
}

kit::Task<kit::Map> MapsService::call(QString method, std::optional<kit::Map> body, QString fieldMask,
                                      QList<std::pair<QString, QString>> query) {
  auto getting = AccountApi::idToken();
  const QString token = co_await getting;
  // Without a token no request is sent, and the user is asked to sign in.
  if (token.isEmpty()) throw MapsException(u"Sign in again to search for places."_s);
  cloud::ApiCallOptions options;
  options.timeout = 20s;
  options.query = query;
  if (!fieldMask.isEmpty()) options.query.append({u"fields"_s, fieldMask});
  // `places/abc` becomes a path of the separate segments `maps`, `places` and `abc`, the 7 being
  // the length of `places/`. A method such as `places:searchText` has a colon there and is simply
  // appended, giving `/maps/places:searchText`.
  const QString path = method.startsWith(u"places/"_s)
                           ? cloud::ApiClient::path({u"maps"_s, u"places"_s, method.mid(7)})
                           : u"/maps/"_s + method;
  cloud::ApiReply reply;
  // The presence of a body selects the request: with one it is a POST, without one a GET.
  if (body) {
    auto posting = AccountApi::api().post(path, *body, options);
    reply = co_await posting;
  } else {
    auto asking = AccountApi::api().get(path, options);
    reply = co_await asking;
  }
  const kit::Map answer = AccountApi::objectOrEmpty(reply.raw);
  if (reply.status == 200) co_return answer;
  // Not found is an ordinary answer here: the empty map becomes an empty list in `post` and
  // `suggest`, and no place in `details`. Any other status besides 200 throws.
  if (reply.status == 404) co_return kit::Map{};
  throw MapsException(u"Searching for places did not work. Try again."_s);
}

kit::Task<QList<FoundPlace>> MapsService::post(QString method, kit::Map body) {
  auto calling = call(method, body, mapsPlaceFields, {});
  const kit::Map reply = co_await calling;
  QList<FoundPlace> out;
  const kit::Value places = reply.value(u"places"_s);
  // A reply without a `places` list means nothing was found and is not treated as an error.
  if (!places.isList()) co_return out;
  for (const kit::Value &item : places.asList())
    if (item.isMap())
      if (auto p = FoundPlace::fromJson(item.asMap())) out << *p;
  co_return out;
}

// Asks for the single closest place within 120 metres. Whatever fails on the way, a missing
// sign-in included, gives the same empty result as a spot with no place nearby.
kit::Task<std::optional<FoundPlace>> MapsService::nearest(double lat, double lng) const {
  try {
    auto posting = post(u"places:searchNearby"_s, kit::Map{{"locationRestriction", mapsCircleAround(lat, lng, 120.0)},
                                                          {"maxResultCount", 1},
                                                          {"rankPreference", "DISTANCE"}});
    const QList<FoundPlace> places = co_await posting;
    if (places.isEmpty()) co_return std::nullopt;
    co_return places.first();
  } catch (...) {
    co_return std::nullopt;
  }
}

kit::Task<QList<PlaceSuggestion>> MapsService::suggest(QString input, std::optional<double> lat, std::optional<double> lng,
                                                       QString sessionToken) const {
  const QString text = input.trimmed();
  // Counted after trimming, so " a " has size 1 and returns an empty list without a request.
  if (text.size() < 2) co_return {};
  kit::Map body{{"input", text}, {"sessionToken", sessionToken}};
  // The position is optional, but one coordinate alone is ignored. It is sent as a bias, not as
  // the restriction `nearest` uses, so it favours places near the point without excluding others.
  if (lat && lng) body.insert(u"locationBias"_s, mapsCircleAround(*lat, *lng, 50000.0));
  auto calling = call(u"places:autocomplete"_s, body, {}, {});
  const kit::Map reply = co_await calling;
  QList<PlaceSuggestion> out;
  const kit::Value suggestions = reply.value(u"suggestions"_s);
  if (!suggestions.isList()) co_return out;
  for (const kit::Value &item : suggestions.asList()) {
    if (!item.isMap()) continue;
    const kit::Value prediction = item.asMap().value(u"placePrediction"_s);
    if (!prediction.isMap()) continue;
    if (auto s = PlaceSuggestion::fromJson(prediction.asMap())) out << *s;
  }
  co_return out;
}

kit::Task<std::optional<FoundPlace>> MapsService::details(QString placeId, QString sessionToken) const {
  // No body, so this goes out as a GET with the session token and the field list in the query.
  auto calling = call(u"places/"_s + placeId, std::nullopt,
                      u"id,displayName,formattedAddress,location"_s, {{u"sessionToken"_s, sessionToken}});
  const kit::Map reply = co_await calling;
  // The empty map of a 404 has no location, so an unknown id comes back as no place.
  co_return FoundPlace::fromJson(reply);
}

kit::Task<QList<FoundPlace>> MapsService::search(QString query, double lat, double lng) const {
  const QString text = query.trimmed();
  // Blank input returns before any request; unlike in `suggest`, a single character is enough.
  if (text.isEmpty()) co_return {};
  auto posting = post(u"places:searchText"_s,
                      kit::Map{{"textQuery", text}, {"maxResultCount", 8}, {"locationBias", mapsCircleAround(lat, lng, 50000.0)}});
  const QList<FoundPlace> places = co_await posting;
  co_return places;
}
