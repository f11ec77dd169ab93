/*
 * Keeps the place the assistant uses for its answers, held in one value, current, with the three
 * typed fields beside it. It is set from four sides: the saved copy, a detection the user asks
 * for, tracked position updates and typed text that has settled. Apart from the loaded copy, each
 * new value is also written to storage under the current user. Detected and tracked fixes pass
 * through resolveCoordinates(), which joins them with the typed names, and promptLocation() reads
 * the result.
 */
#include "app/assistant/location/kesu_location.h"

#include <cmath>

#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/common/text/nigerian_states.h"
#include "kit/completer.h"
#include "kit/errors.h"
#include "kit/geolocation.h"
#include "kit/json.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace kesu_location_detail {

std::optional<double> degreesOf(const kit::Value &v) {
  if (v.isNull()) return std::nullopt;
  bool ok = false;
  const double d = kesu_read::text(v).trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(d)) return std::nullopt;
  return d;
}

QString fixed(double v, int decimals) { return QString::number(v, 'f', decimals); }

// Must be called from inside a catch block, as it reports the exception being handled at that
// moment.
void recordLocationFailure(const char *context) {
  ErrorHandler::recordError(std::current_exception(), {}, u"TalvikAiScreen."_s + QString::fromLatin1(context));
}

}  // namespace kesu_location_detail

using namespace kesu_location_detail;

ResolvedAiLocation ResolvedAiLocation::fromJson(const kit::Map &json) {
  ResolvedAiLocation l;
  l.state = kesu_read::text(json.value(u"state"_s));
  l.lga = kesu_read::text(json.value(u"lga"_s));
  l.city = kesu_read::text(json.value(u"city"_s));
  l.address = kesu_read::text(json.value(u"address"_s));
  l.latitude = degreesOf(json.value(u"latitude"_s));
  l.longitude = degreesOf(json.value(u"longitude"_s));
  l.accuracy = degreesOf(json.value(u"accuracy"_s)).value_or(0);
  return l;
}

kit::Map ResolvedAiLocation::toJson() const {
  kit::Map out{{"state", state}, {"lga", lga}, {"city", city}, {"address", address}};
  // Coordinates are written only when known, so loading gives "unknown" back and not 0, which is a
  // real latitude on the equator.
  if (latitude) out.insert(u"latitude"_s, *latitude);
  if (longitude) out.insert(u"longitude"_s, *longitude);
  out.insert(u"accuracy"_s, accuracy);
  return out;
}

bool ResolvedAiLocation::hasPlaceName() const {
  return !state.isEmpty() || !lga.isEmpty() || !city.isEmpty() || !address.isEmpty();
}

// Falls from the most to the least precise name, leaving out blank parts: city "Ikeja", no lga and
// state "Lagos" give "Ikeja, Lagos". Coordinates are used only when there is no name at all.
QString ResolvedAiLocation::shortLabel() const {
  if (!address.isEmpty()) return address;
  QStringList parts;
  for (const QString &p : {city, lga, state})
    if (!p.isEmpty()) parts << p;
  if (!parts.isEmpty()) return parts.join(u", "_s);
  if (hasCoordinates()) return fixed(*latitude, 5) + u", "_s + fixed(*longitude, 5);
  return u"No location saved"_s;
}

QString ResolvedAiLocation::mapsUrl() const {
  if (!hasCoordinates()) return {};
  return u"https://www.google.com/maps/search/?api=1&query="_s + fixed(*latitude, 7) + u","_s + fixed(*longitude, 7);
}

QString ResolvedAiLocation::locationMessage() const {
  QString text = u"Your Talvik location is saved as "_s + shortLabel();
  if (hasCoordinates()) text += u" ("_s + fixed(*latitude, 6) + u", "_s + fixed(*longitude, 6) + u")"_s;
  return text + u". I can use this map point for nearby answers and navigation."_s;
}

// Compares each axis by itself, so the area is a box and not a circle. A latitude difference of
// 0.0006 degrees is about 67 metres: 6.5000 and 6.5005 are near, 6.5000 and 6.5007 are not. A
// place without coordinates is near nothing, so the first tracked fix replaces it.
bool ResolvedAiLocation::isNear(const RawCoordinates &fix) const {
  if (!hasCoordinates()) return false;
  return std::abs(*latitude - fix.latitude) < 0.0006 && std::abs(*longitude - fix.longitude) < 0.0006;
}

TalvikAiLocation ResolvedAiLocation::toAiLocation() const {
  return {state, lga, city, address, latitude, longitude, mapsUrl()};
}

KesuLocationContext::KesuLocationContext(kit::GeolocationFacility *geolocation, QObject *parent)
    : QObject(parent), geolocation(geolocation) {
  connect(&typingTimer, &kit::Timer::timeout, this, &KesuLocationContext::typedPlaceSettled);
}

KesuLocationContext::~KesuLocationContext() = default;

// A facility given to the constructor wins over the platform's. The result can be null, and both
// callers check for that.
kit::GeolocationFacility *KesuLocationContext::source() const {
  return geolocation ? geolocation : AppCloud::platform().geolocation.get();
}

kit::Task<void> KesuLocationContext::loadSavedLocation() {
  kit::Alive alive(this);
  try {
    auto reading = saved.read(AppCloud::currentUid());
    const std::optional<QString> stored = co_await reading;
    // This object may have been destroyed during the wait, so alive is checked before any member
    // is touched.
    if (!stored || stored->isEmpty() || !alive) co_return;
    const kit::Value decoded = kit::json::decode(stored->toUtf8());
    // Thrown to reach the catch below, which records it and leaves the current place as it was.
    if (!decoded.isMap()) throw kit::FormatError(u"the saved location is not an object"_s);
    const ResolvedAiLocation loaded = ResolvedAiLocation::fromJson(decoded.toMap());
    current = loaded;
    statusText = loaded.hasCoordinates() ? u"Saved location ready."_s : u"Saved area ready."_s;
    syncFieldsFromLocation(loaded);
    emit changed();
    // A saved area without coordinates does not start tracking, so loading it does not lead to
    // position updates replacing it.
    if (loaded.hasCoordinates()) startLocationTracking();
  } catch (...) {
    recordLocationFailure("loadSavedLocation");
  }
}

kit::Task<RawCoordinates> KesuLocationContext::currentCoordinates() {
  kit::GeolocationFacility *geo = source();
  // Without any position source the build simply has no geolocation; the browser's stand-in gives none
  // on the desktop either, so this is the failure that stands.
  if (!geo) throw kit::GeolocationError(u"unsupported"_s, u"MissingPluginException: no geolocation on this platform"_s);
  if (!geo->isServiceEnabled()) throw kit::UserError(u"Turn on location services to auto-detect your area."_s);
  // The user is asked only when permission is denied but can still be requested. The state is then
  // checked again, because the answer may be another refusal or a permanent one, and each has its
  // own message.
  kit::GeoPermission permission = geo->checkPermission();
  if (permission == kit::GeoPermission::denied) permission = geo->requestPermission();
  if (permission == kit::GeoPermission::denied) throw kit::UserError(u"Talvik needs location permission to detect your area."_s);
  if (permission == kit::GeoPermission::deniedForever)
    throw kit::UserError(u"Location permission is blocked. Enable it in settings or enter your location manually."_s);
  auto locating = geo->currentPosition(true, 15s);
  const kit::GeoFix fix = co_await locating;
  co_return RawCoordinates{fix.latitude, fix.longitude, fix.accuracy};
}

ResolvedAiLocation KesuLocationContext::resolveCoordinates(const RawCoordinates &fix) const {
  // The desktop has no reverse geocoding: a place name is never derived from a position, so the typed
  // fields and the nearest state stand in for it.
  try {
    // Thrown and caught on the spot because recordLocationFailure() needs an exception in flight;
    // the method then carries on with the fallback.
    throw kit::UserError(u"Reverse geocoding is not available on this device."_s);
  } catch (...) {
    recordLocationFailure("resolveCoordinates");
  }
  // The address stays empty, so the label of the result comes from the names or the coordinates. A
  // typed state wins over the nearest one.
  ResolvedAiLocation l;
  l.state = stateText.trimmed();
  if (l.state.isEmpty()) l.state = nearestNigerianState(fix.latitude, fix.longitude).value_or(QString());
  l.lga = lgaText.trimmed();
  l.city = cityText.trimmed();
  l.latitude = fix.latitude;
  l.longitude = fix.longitude;
  l.accuracy = fix.accuracy;
  return l;
}

kit::Task<void> KesuLocationContext::detectLocation() {
  // A second call during a running detection returns at once. The flag is cleared at the end after
  // success and failure alike, so a failed attempt can be repeated.
  if (detectingNow) co_return;
  kit::Alive alive(this);
  detectingNow = true;
  statusText = u"Detecting your exact location..."_s;
  emit changed();
  try {
    auto locating = currentCoordinates();
    const RawCoordinates fix = co_await locating;
    if (!alive) co_return;
    const ResolvedAiLocation resolved = resolveCoordinates(fix);
    current = resolved;
    statusText = resolved.address.isEmpty() ? u"Coordinates saved."_s : u"Exact location saved."_s;
    AiMessage message;
    message.text = resolved.locationMessage();
    message.source = u"location"_s;
    message.mapUrl = resolved.mapsUrl();
    emit detected(message);
    syncFieldsFromLocation(resolved);
    emit changed();
    // The message and the new place go out before the write. If the write fails, they stand, the
    // status shows the error and tracking is not started.
    auto saving = saveLocation(resolved);
    co_await saving;
    if (!alive) co_return;
    startLocationTracking();
  } catch (...) {
    if (!alive) co_return;
    recordLocationFailure("detectLocation");
    statusText = friendlyLocationError(std::current_exception());
  }
  detectingNow = false;
  emit changed();
}

QString KesuLocationContext::friendlyLocationError(const std::exception_ptr &error) {
  try {
    // Rethrown to sort the error by type. A GeolocationError with another code leaves its handler
    // without a return and gets the general message at the end; the later handlers are not tried
    // for it.
    std::rethrow_exception(error);
  } catch (const kit::GeolocationError &e) {
    if (e.code() == u"unsupported"_s)
      return u"Location is not available in this build. Your saved or typed location will still be used."_s;
  } catch (const std::exception &e) {
    if (QString::fromUtf8(e.what()).contains(u"MissingPluginException"_s))
      return u"Location is not available in this build. Your saved or typed location will still be used."_s;
  } catch (...) {
  }
  return ErrorHandler::getMessage(error);
}

void KesuLocationContext::startLocationTracking() {
  // Cancelling first keeps one stream at a time, as both loading and detecting can start tracking.
  trackingSubscription.cancel();
  kit::GeolocationFacility *geo = source();
  if (!geo) return;
  trackingSubscription = geo->positionStream(true, trackingMetres)
                             .listen(
                                 this,
                                 [this](const kit::GeoFix &fix) {
                                   kit::detach(handleTrackedCoordinates({fix.latitude, fix.longitude, fix.accuracy}),
                                               "KesuLocationContext.track");
                                 },
                                 [](std::exception_ptr error) {
                                   ErrorHandler::recordError(error, {}, u"TalvikAiScreen.watchLocation"_s);
                                 });
}

// The fix is taken by value because the coroutine outlives the listener call that passes it.
kit::Task<void> KesuLocationContext::handleTrackedCoordinates(RawCoordinates fix) {
  // Small movements are dropped here, which saves a write and a refill of the fields for each
  // jitter of the position.
  if (current && current->isNear(fix)) co_return;
  const ResolvedAiLocation resolved = resolveCoordinates(fix);
  current = resolved;
  statusText = u"Location updated."_s;
  syncFieldsFromLocation(resolved);
  emit changed();
  auto saving = saveLocation(resolved);
  co_await saving;
}

kit::Task<void> KesuLocationContext::saveLocation(ResolvedAiLocation location) {
  auto writing = saved.write(AppCloud::currentUid(), QString::fromUtf8(kit::json::encode(location.toJson())));
  co_await writing;
}

// Sets the texts directly and not through setTypedFields(), which would start the timer and let
// typedPlaceSettled() replace the place with one that has no coordinates.
void KesuLocationContext::syncFieldsFromLocation(const ResolvedAiLocation &location) {
  stateText = location.state;
  lgaText = location.lga;
  cityText = location.city;
  emit fieldsFilled();
}

// The texts are kept at once, but current changes only when the timer fires, so promptLocation()
// still returns the earlier place until then.
void KesuLocationContext::setTypedFields(const QString &state, const QString &lga, const QString &city) {
  stateText = state;
  lgaText = lga;
  cityText = city;
  typingTimer.start(typingDelay);
}

void KesuLocationContext::typedPlaceSettled() {
  ResolvedAiLocation typed;
  typed.state = stateText.trimmed();
  typed.lga = lgaText.trimmed();
  typed.city = cityText.trimmed();
  // Clearing all three fields is not a new place: the earlier one stays current and saved. Text in
  // just one field is enough to replace it, and its coordinates go with it.
  if (!typed.hasPlaceName()) return;
  current = typed;
  statusText = u"Location saved."_s;
  emit changed();
  kit::detach(saveLocation(typed), "KesuLocationContext.save");
}

// Before any place is known, the typed texts are used as they stand, even if all are blank.
TalvikAiLocation KesuLocationContext::promptLocation() const {
  if (current) return current->toAiLocation();
  ResolvedAiLocation typed;
  typed.state = stateText.trimmed();
  typed.lga = lgaText.trimmed();
  typed.city = cityText.trimmed();
  return typed.toAiLocation();
}
