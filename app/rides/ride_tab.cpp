/*
 * Decides the value of HomeTabs::lastIsRide() and holds the process-wide list of service areas
 * that the decision rests on. start() restores both from the preferences, then takes the back
 * end's areas, and last judges the device's position against that list. Without a position, the
 * back end's own verdict can only turn the switch on. The queries by position and by name read the
 * same list, so their answers change when a cached or fetched list replaces the built-in one.
 */
#include "app/rides/ride_tab.h"

#include "app/common/app_cloud.h"
#include "app/rides/drive_service.h"
#include "app/shell/home/home_tabs.h"
#include "kit/geolocation.h"
#include "kit/json.h"
#include "kit/platform.h"
#include "kit/preferences.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString rideTabNearKey = u"rideTab.near.v1"_s;
const QString rideTabAreasKey = u"rideTab.areas.v1"_s;

bool tabStarted = false;

QList<DriveArea> &rideTabAreas() {
  static QList<DriveArea> list = RideTab::builtInAreas();
  return list;
}

// A disabled area never counts, however close it is; with an empty list the answer is false
// everywhere.
bool rideTabAnyNear(double lat, double lng, double marginKm) {
  for (const DriveArea &a : rideTabAreas())
    if (a.enabled && a.near(lat, lng, marginKm)) return true;
  return false;
}

// The value in memory changes first and the write is not waited for, so the tab follows at once
// even if storing is slow.
void rideTabSetAndStore(bool value) {
  HomeTabs::lastIsRide().setValue(value);
  try {
    kit::detach(kit::Preferences::instance().setBool(rideTabNearKey, value), u"RideTab.store"_s);
  } catch (...) {
    // The decision holds for this run only.
  }
}

// The areas as the back end serves them now, kept for the process and for the next run; whether the
// person's profile places them near one. None when they could not be read.
kit::Task<std::optional<bool>> rideTabReadAreas() {
  // With nobody signed in the back end is not asked, and the areas stay as they are.
  if (AppCloud::currentUid().isEmpty()) co_return std::nullopt;
  try {
    DriveService drive;
    auto asking = drive.areasNearMe();
    const DriveAreasNearMe answer = co_await asking;
    // Replaces the whole list, also with an empty one, after which no position is near or covered.
    rideTabAreas() = answer.areas;
    // Storing has its own try: a failed write must not turn a good answer into none.
    try {
      kit::List maps;
      for (const DriveArea &a : answer.areas) maps.push_back(a.toMap());
      auto storing = kit::Preferences::instance().setString(rideTabAreasKey, QString::fromUtf8(kit::json::encode(maps)));
      co_await storing;
    } catch (...) {
    }
    co_return answer.nearYou;
  } catch (...) {
    // The cached or built-in areas stay in use.
  }
  co_return std::nullopt;
}

}  // namespace

QList<DriveArea> RideTab::builtInAreas() {
  DriveArea abuja;
  abuja.id = u"abuja-amac"_s;
  abuja.name = u"Abuja (AMAC)"_s;
  abuja.city = u"abuja"_s;
  abuja.kind = u"boundary"_s;
  abuja.lat = 8.899;
  abuja.lng = 7.35;
  abuja.south = 8.63039;
  abuja.west = 7.09719;
  abuja.north = 9.16784;
  abuja.east = 7.60332;
  DriveArea kano;
  kano.id = u"kano-metro"_s;
  kano.name = u"Kano metropolis"_s;
  kano.city = u"kano"_s;
  kano.kind = u"circle"_s;
  kano.lat = 11.995;
  // The box encloses the circle: 15 km is about 0.134747 degrees of latitude, so south is 11.995 -
  // 0.134747 = 11.860253. A change of centre or radius needs new bounds.
  kano.lng = 8.525;
  kano.radiusKm = 15.0;
  kano.south = 11.860253;
  kano.west = 8.387246;
  kano.north = 12.129747;
  kano.east = 8.662754;
  return {abuja, kano};
}

bool RideTab::started() { return tabStarted; }
QList<DriveArea> RideTab::areas() { return rideTabAreas(); }
// The two margins differ on purpose of use: a point 10 km outside an enabled area is near but not
// covered.
bool RideTab::near(double lat, double lng) { return rideTabAnyNear(lat, lng, 15.0); }
bool RideTab::covers(double lat, double lng) { return rideTabAnyNear(lat, lng, 0.5); }

QString RideTab::areaNames() {
  QStringList names;
  for (const DriveArea &a : rideTabAreas())
    if (a.enabled) names << a.name;
  // value(0) gives an empty string when no area is enabled, where indexing would be out of range.
  if (names.size() < 2) return names.value(0);
  const QString last = names.takeLast();
  // Three names A, B and C give "A, B and C"; two give "A and B".
  return names.join(u", "_s) + u" and "_s + last;
}

kit::Task<void> RideTab::refreshAreas() {
  auto reading = rideTabReadAreas();
  co_await reading;
}

kit::Task<void> RideTab::remember(double lat, double lng) {
  // Can turn the switch off as well as on, judged by the 15 km margin.
  rideTabSetAndStore(near(lat, lng));
  co_return;
}

// The stored preferences and the home tabs' switch keep their values.
void RideTab::reset() {
  tabStarted = false;
  rideTabAreas() = builtInAreas();
}

kit::Task<void> RideTab::start() {
  if (tabStarted) co_return;
  // Set before the first wait, so a second call made meanwhile returns at once.
  tabStarted = true;

  // Restore what the last run decided and learned.
  kit::Preferences &prefs = kit::Preferences::instance();
  try {
    // Restored before the areas, so a broken area cache cannot lose it. With nothing stored, the
    // switch keeps its present value.
    if (prefs.containsKey(rideTabNearKey)) HomeTabs::lastIsRide().setValue(prefs.getBool(rideTabNearKey, false));
    if (const auto cached = prefs.string(rideTabAreasKey)) {
      const kit::Value decoded = kit::json::decode(cached->toUtf8());
      if (decoded.isList()) {
        QList<DriveArea> list;
        bool whole = true;
        for (const kit::Value &item : decoded.asList()) {
          if (!item.isMap()) {
            whole = false;
            break;
          }
          list << DriveArea::fromMap(item.asMap());
        }
        // One entry that is not a map rejects the whole cached list, rather than leaving some
        // areas out.
        if (whole) rideTabAreas() = list;
      }
    }
  } catch (...) {
    // A bad cache leaves what was set before it.
  }

  // Must finish before remember() below, which measures the position against the areas read here.
  auto reading = rideTabReadAreas();
  const std::optional<bool> near = co_await reading;
  const bool nearYou = near.value_or(false);

  std::optional<kit::GeoFix> position;
  try {
    const std::shared_ptr<kit::GeolocationFacility> geo = AppCloud::platform().geolocation;
    if (geo) {
      // A desktop keeps no permission of the app's own ("unable to determine"): its location service
      // decides when the source starts, so the source is asked, still without a prompt.
      const kit::GeoPermission permission = geo->checkPermission();
      if (permission == kit::GeoPermission::always || permission == kit::GeoPermission::whileInUse ||
          permission == kit::GeoPermission::unableToDetermine) {
        // A known position is taken as it is; only without one does the start wait for a fix.
        position = geo->lastKnownPosition();
        if (!position) {
          auto locating = geo->currentPosition(false, 8s);
          position = co_await locating;
        }
      }
    }
  } catch (...) {
    // Falls through to the back end's verdict, as with no permission or no geolocation facility.
    position.reset();
  }
  // A position outranks the back end: even if that said near, a position far from every enabled
  // area turns the switch off.
  if (position) {
    auto remembering = remember(position->latitude, position->longitude);
    co_await remembering;
    co_return;
  }
  // Never turns the switch off, since a false here may only mean that the back end did not answer.
  if (nearYou && !HomeTabs::lastIsRide().value()) rideTabSetAndStore(true);
}
