// The ride back end's first routes: the service areas, the fare estimate (always computed here, from
// the two points alone), the request that holds the fare on the rider's wallet, and the rider's reads.
// Distances are straight lines at a stated speed: there is no road map on this cloud, and the estimate
// says so in its `source`.
#include <QRandomGenerator>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <variant>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/account_status.h"
#include "cloud/local/api/common/drive_areas.h"
#include "cloud/local/api/rides/drive_life.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/maps/gazetteer.h"
#include "cloud/local/store/store.h"
#include "kit/clock.h"

namespace cloud::local {

namespace drive_routes {

// A trip stays inside a city.
constexpr double longestTripMetres = 80'000;

// The list is built on the first call and shared after that, so the returned reference stays
// valid. In this file it decides whether the ride named in a rider's record still blocks a new
// one. A status that is not listed here does not block, so a new status for a ride under way must
// be added or the rider could open a second ride beside it.
const QStringList &activeStatuses() {
  static const QStringList s{QStringLiteral("requested"), QStringLiteral("offered"), QStringLiteral("accepted"),
                             QStringLiteral("arriving"), QStringLiteral("started")};
  return s;
}

using drive_areas::ServiceArea;
using drive_areas::areaCovering;
using drive_areas::serviceAreas;

// Whether the person's profile places them in the city of an enabled area ("FCT" counts as Abuja).
bool profileNearAnArea(Store &store, const QString &uid, const QList<ServiceArea> &areas) {
  // A person without a user document counts as near no area, which is an answer and not an error.
  const auto user = readDocument(store, QStringLiteral("users/") + uid);
  if (!user) return false;
  QStringList places;
  // City and state are both collected, and a match on either is enough, so a profile with only the
  // state filled in can still match.
  for (const char *key : {"city", "state"}) {
    QString p = user->value(QString::fromLatin1(key)).asString().trimmed().toLower();
    if (p == QLatin1String("fct") || p.startsWith(QLatin1String("federal capital"))) p = QStringLiteral("abuja");
    // The text is already trimmed and lowercased here, so "Lagos State" arrives as "lagos state"
    // and loses its last six characters to become "lagos". Spaces left inside a name then turn
    // into hyphens, so "Port Harcourt" is compared as "port-harcourt".
    if (p.endsWith(QLatin1String(" state"))) p.chop(6);
    p.replace(u' ', u'-');
    if (!p.isEmpty()) places << p;
  }
  // The area's city is only lowercased, not hyphenated, so it has to be stored in the hyphenated
  // form to match a name of several words.
  for (const ServiceArea &a : areas)
    if (a.enabled && !a.city.isEmpty() && places.contains(a.city.toLower())) return true;
  return false;
}

struct Point {
  double lat = 0, lng = 0;
  QString address;
};

// Gives a point only when both coordinates are numbers within range. The finite test is needed
// because a NaN compares false with any limit and would slip past the range checks. The address is
// optional text, trimmed and cut to 200 characters; it plays no part in the price.
std::optional<Point> pointIn(const kit::Map &body, const char *key) {
  const kit::Map m = body.value(QString::fromLatin1(key)).asMap();
  const auto lat = m.value(QStringLiteral("lat")).optDouble();
  const auto lng = m.value(QStringLiteral("lng")).optDouble();
  if (!lat || !lng || !std::isfinite(*lat) || !std::isfinite(*lng) || std::abs(*lat) > 90 || std::abs(*lng) > 180)
    return std::nullopt;
  return Point{*lat, *lng, m.value(QStringLiteral("address")).asString().trimmed().left(200)};
}

struct Fare {
  maps::StraightRoute route;
  qint64 fareKobo = 0;
  qint64 holdKobo = 0;
  QString areaName;
};

// The estimate and the request both reach this through tripOf, so a rider is shown and charged by
// one calculation, and no amount is read from the body.
Fare fareBetween(const Point &a, const Point &b, const QString &areaName) {
  Fare f;
  f.route = maps::straightRoute(a.lat, a.lng, b.lat, b.lng);
  f.fareKobo = tripFareKobo(f.route.distanceM, f.route.durationS);
  // The hold is the fare plus a margin, rounded to steps of 10,000 kobo (100 naira). The
  // multiplication comes before the division so that whole-number division does not drop the
  // percentage. With a margin of 20, for example, a fare of 123,400 gives 148,080, which rounds up
  // to 150,000.
  f.holdKobo = roundUpTo(f.fareKobo * (100 + holdMarginPercent) / 100, 10'000);
  f.areaName = areaName;
  return f;
}

// Drivers whose presence is online and fresh, with their distance from the point.
QList<std::pair<QString, double>> freeDriversNear(Store &store, double lat, double lng) {
  QuerySpec spec;
  spec.collectionPath = QStringLiteral("driveDrivers");
  // The query narrows by the online flag alone; freshness, a ride in progress, a known position
  // and the distance are all tested below on each document.
  spec.filters.push_back(Filter::where(QStringLiteral("online"), FilterOp::Equal, true));
  QList<std::pair<QString, double>> out;
  for (const Document &d : store.query(spec, Caller::serverRights())) {
    if (!presenceFresh(d.data)) continue;
    // A driver whose record names an active ride is not free, even when online and close by.
    if (!d.data.value(QStringLiteral("activeRideId")).asString().isEmpty()) continue;
    const auto dLat = d.data.value(QStringLiteral("lat")).optDouble();
    const auto dLng = d.data.value(QStringLiteral("lng")).optDouble();
    if (!dLat || !dLng) continue;
    const double metres = maps::distanceMetres(lat, lng, *dLat, *dLng);
    if (metres <= nearbyDriverMetres) out.append({d.id(), metres});
  }
  // Nearest first is a promise to estimateObject, which takes the first entry for the arrival
  // time.
  std::sort(out.begin(), out.end(), [](const auto &x, const auto &y) { return x.second < y.second; });
  return out;
}

// The trip between the body's points as this server prices it, or the refusal to give.
std::variant<Fare, Response> tripOf(Store &store, const kit::Map &body) {
  const auto pickup = pointIn(body, "pickup");
  const auto dropoff = pointIn(body, "dropoff");
  // Refusals come in a fixed order: unreadable points, then a pickup outside the areas, then the
  // length of the trip. A caller that gets a Fare back therefore knows that both points in the
  // body can be read.
  if (!pickup || !dropoff) return wallet::refusal(400, QStringLiteral("Choose a pickup and a destination."));
  const QList<ServiceArea> areas = serviceAreas(store);
  // Only the pickup is matched to an area. The destination is limited by distance alone, so a trip
  // may end outside the area where it began.
  const ServiceArea *area = areaCovering(areas, pickup->lat, pickup->lng);
  if (!area) return wallet::refusal(400, QStringLiteral("Talvik Ride does not pick up there yet."), QStringLiteral("OUTSIDE_AREA"));
  const double metres = maps::distanceMetres(pickup->lat, pickup->lng, dropoff->lat, dropoff->lng);
  // Both limits are inclusive for the rider: exactly 100 metres and exactly 80,000 metres are
  // accepted.
  if (metres < 100) return wallet::refusal(400, QStringLiteral("Choose a destination farther from the pickup."));
  if (metres > longestTripMetres) return wallet::refusal(400, QStringLiteral("That destination is too far for one ride."));
  return fareBetween(*pickup, *dropoff, area->name);
}

// No levy or discount is applied, so the total equals the fare. `enough` is measured against the
// hold, not the fare: with a fare of 100,000, a hold of 120,000 and 110,000 available it is false,
// as requestRide would refuse. `etaS` needs the drivers sorted nearest first and is null when
// there are none. Dividing km/h by 3.6 gives metres per second, so at 36 km/h a driver 1,500
// metres away would take 150 seconds.
kit::Map estimateObject(const Fare &f, qint64 availableKobo, const QList<std::pair<QString, double>> &drivers) {
  kit::Map e{{"distanceM", f.route.distanceM},
             {"durationS", f.route.durationS},
             {"fareKobo", f.fareKobo},
             {"levyKobo", qint64(0)},
             {"levyName", QString()},
             {"discountKobo", qint64(0)},
             {"totalKobo", f.fareKobo},
             {"holdKobo", f.holdKobo},
             {"availableKobo", availableKobo},
             {"enough", availableKobo >= f.holdKobo},
             {"driversNearby", qint64(drivers.size())}};
  // How long the nearest free driver takes to come, on the same straight line.
  e.insert(QStringLiteral("etaS"), drivers.isEmpty() ? kit::Value()
                                                     : kit::Value(qint64(std::llround(drivers.first().second /
                                                                                      (maps::straightLineSpeedKmh / 3.6)))));
  e.insert(QStringLiteral("waitFreeSeconds"), waitFreeSeconds);
  e.insert(QStringLiteral("waitPerMinKobo"), waitPerMinKobo);
  e.insert(QStringLiteral("polyline"), f.route.polyline);
  e.insert(QStringLiteral("source"), QStringLiteral("straight_line"));
  e.insert(QStringLiteral("sourceNote"), maps::straightLineNote);
  e.insert(QStringLiteral("areaName"), f.areaName);
  return e;
}

// Tries the user document, then the account, then falls back to "Rider", so a ride never carries
// an empty passenger name. A name of only spaces counts as empty at both steps.
QString displayNameOf(Store &store, const QString &uid) {
  const auto user = readDocument(store, QStringLiteral("users/") + uid);
  QString name = user ? user->value(QStringLiteral("displayName")).asString().trimmed() : QString();
  if (name.isEmpty())
    if (const auto account = store.account(uid)) name = account->displayName.trimmed();
  return name.isEmpty() ? QStringLiteral("Rider") : name.left(80);
}

// The point is dereferenced without a test, so this may only be called on a body that tripOf has
// already accepted. requestRide keeps that order.
kit::Map pointMap(const kit::Map &body, const char *key) {
  const auto p = pointIn(body, key);
  return kit::Map{{"lat", p->lat}, {"lng", p->lng}, {"address", p->address}};
}

// The ride as its rider or driver may read it; none for anyone else.
std::optional<kit::Map> rideFor(Store &store, const QString &rideId, const QString &uid) {
  // The id becomes part of a document path, and a slash in it would address something other than a
  // document directly under rides.
  if (rideId.isEmpty() || rideId.contains(u'/')) return std::nullopt;
  const auto ride = readDocument(store, QStringLiteral("rides/") + rideId);
  if (!ride) return std::nullopt;
  // A stranger gets the same empty result as for a ride that does not exist, so the caller's 404
  // does not reveal which it was.
  if (ride->value(QStringLiteral("passengerId")).asString() != uid && ride->value(QStringLiteral("driverId")).asString() != uid)
    return std::nullopt;
  return ride;
}

Response requestRide(Store &store, const Request &r) {
  const kit::Map body = r.json.asMap();
  // The trip is priced again from the points, and the body's own figures, if it has any, are
  // ignored. A refused trip ends here, before the key, the PIN token or the wallet is touched.
  const auto trip = tripOf(store, body);
  if (const Response *refused = std::get_if<Response>(&trip)) return *refused;
  const Fare fare = std::get<Fare>(trip);
  const QString key = body.value(QStringLiteral("idempotencyKey")).asString();
  const QString pinToken = body.value(QStringLiteral("pinToken")).asString();
  // The fingerprint is of what the rider asked for; the amount is the server's own.
  const wallet::Idempotency once(r.uid, key, QStringLiteral("ride_request"),
                                 kit::Map{{"pickup", pointMap(body, "pickup")}, {"dropoff", pointMap(body, "dropoff")}});
  if (!once.usable()) return wallet::refusal(400, QStringLiteral("Try the request again."), QStringLiteral("IDEMPOTENCY_KEY"));
  const QString passengerName = displayNameOf(store, r.uid);
  // The checks, the hold, the ride, the rider's record and the kept reply share one transaction,
  // because each write depends on what was read just before it.
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    // This must come before the other checks. A repeat of a request that succeeded would otherwise
    // find its own ride active and get a 409, or be asked for a PIN token that it has already
    // spent.
    if (auto earlier = once.earlier(tx)) return *earlier;
    // One active ride per rider: the rider's own record names it while it runs.
    const QString riderPath = QStringLiteral("driveRiders/") + r.uid;
    const auto rider = tx.get(riderPath);
    const QString activeId = rider ? rider->value(QStringLiteral("activeRideId")).asString() : QString();
    if (!activeId.isEmpty()) {
      // The id in the rider's record is not enough to refuse: the ride itself must exist and have
      // an active status. A leftover id of a finished ride therefore does not lock the rider out.
      const auto active = tx.get(QStringLiteral("rides/") + activeId);
      if (active && activeStatuses().contains(active->value(QStringLiteral("status")).asString()))
        return wallet::refusal(409, QStringLiteral("You already have a ride on the way."), QStringLiteral("ACTIVE_RIDE"));
    }
    // The token is spent only after the active ride check, so a rider who is refused with a 409
    // does not use it up.
    const wallet::PinTokenCheck pin = wallet::spendPinToken(tx, r.uid, pinToken);
    if (pin == wallet::PinTokenCheck::Missing) return wallet::refusal(403, wallet::pinNeeded, QStringLiteral("PIN_REQUIRED"));
    if (pin == wallet::PinTokenCheck::Stale) return wallet::refusal(403, wallet::pinStale, QStringLiteral("PIN_STALE"));
    wallet::Ledger ledger(tx);
    // The balance is read in the same transaction that places the hold. The refusal carries
    // `holdKobo` as a number beside the sentence, so the app need not parse the text.
    if (ledger.available(r.uid) < fare.holdKobo)
      return Response::ofJson(kit::Map{{"status", false},
                                       {"message", QStringLiteral("Add money to your wallet to ride: this trip holds ") +
                                                       wallet::nairaText(fare.holdKobo) + QStringLiteral(".")},
                                       {"code", "INSUFFICIENT_FUNDS"},
                                       {"holdKobo", fare.holdKobo}},
                              402);
    ledger.hold(r.uid, fare.holdKobo);
    const QString rideId = wallet::randomId();
    const QString now = kit::isoUtc(kit::Clock::nowUtc());
    // The new ride has no driverId, so until one is set rideFor matches only the passenger.
    // `holdKobo` is the same figure that was just held on the wallet, and the two must stay equal.
    tx.set(QStringLiteral("rides/") + rideId,
           kit::Map{{"status", "requested"},
                    {"passengerId", r.uid},
                    {"passengerName", passengerName},
                    {"pickup", pointMap(body, "pickup")},
                    {"dropoff", pointMap(body, "dropoff")},
                    {"holdKobo", fare.holdKobo},
                    {"areaName", fare.areaName},
                    {"requestedAt", now},
                    {"estimate", kit::Map{{"fareKobo", fare.fareKobo},
                                          {"distanceM", fare.route.distanceM},
                                          {"durationS", fare.route.durationS},
                                          {"polyline", fare.route.polyline},
                                          {"source", "straight_line"}}}});
    // This is the record the active ride check reads on the rider's next request, so it has to
    // name the new ride in the same transaction.
    tx.set(riderPath, kit::Map{{"activeRideId", rideId}, {"updatedAt", now}}, true);
    const kit::Map reply{{"status", true}, {"rideId", rideId}, {"holdKobo", fare.holdKobo}};
    // Only a successful reply is kept. After a refusal, such as too little money, nothing is
    // stored under the key here.
    once.keep(tx, reply);
    return Response::ofJson(reply);
  });
}

}  // namespace drive_routes

void registerDriveRoutes(Router &router, ApiContext &context) {
  using namespace drive_routes;
  // The handlers copy this pointer and run long after this function returns, so the store must
  // outlive the router.
  Store *store = context.store;

  router.add("GET", QStringLiteral("/api/drive/areas"), Access::SignedIn, [store](const Request &r) {
    // The full list is needed for `nearYou`, but only enabled areas are sent; profileNearAnArea
    // skips the disabled ones itself.
    const QList<ServiceArea> areas = serviceAreas(*store);
    kit::List list;
    for (const ServiceArea &a : areas)
      if (a.enabled) list.push_back(a.map);
    return Response::ofJson(kit::Map{{"status", true}, {"areas", list}, {"nearYou", profileNearAnArea(*store, r.uid, areas)}});
  });

  router.add("POST", QStringLiteral("/api/drive/estimate"), Access::SignedIn, [store](const Request &r) {
    const auto trip = tripOf(*store, r.json.asMap());
    if (const Response *refused = std::get_if<Response>(&trip)) return *refused;
    const Fare fare = std::get<Fare>(trip);
    const auto pickup = pointIn(r.json.asMap(), "pickup");
    // The ledger works on a transaction even for a plain read. Nothing is held for an estimate, so
    // the balance may have changed by the time the ride is requested.
    const qint64 available = runServerTransaction(*store, [&](ServerTransaction &tx) {
      return wallet::Ledger(tx).available(r.uid);
    });
    return Response::ofJson(
        kit::Map{{"status", true}, {"estimate", estimateObject(fare, available, freeDriversNear(*store, pickup->lat, pickup->lng))}});
  });

  // The request holds the fare; the ride then goes straight to the nearest free driver.
  router.add("POST", QStringLiteral("/api/drive/rides"), Access::SignedIn, admin::unlessRestricted(store, [store](const Request &r) {
    const Response reply = requestRide(*store, r);
    // A refusal has no rideId and so starts no dispatch. The offer is made after the transaction
    // has ended, and its outcome does not alter the reply: the rider learns of a driver by reading
    // the ride.
    const QString rideId = reply.status == 200 && reply.json ? reply.json->asMap().value(QStringLiteral("rideId")).asString() : QString();
    if (!rideId.isEmpty()) drive_life::offerToNext(*store, rideId, {}, drive_life::dispatchClockOf(*store));
    return reply;
  }));

  drive_life::registerRideLifeRoutes(router, store);

  router.add("GET", QStringLiteral("/api/drive/rides/{rideId}"), Access::SignedIn, [store](const Request &r) {
    // Ownership is settled before the nudge, so someone outside the ride cannot move its offers
    // on.
    auto ride = rideFor(*store, r.param(QStringLiteral("rideId")), r.uid);
    if (!ride) return wallet::refusal(404, QStringLiteral("This ride is not yours to see."));
    // The rider's poll moves on an offer that has run out, whichever process made it.
    const QString rideId = r.param(QStringLiteral("rideId"));
    const QString was = ride->value(QStringLiteral("status")).asString();
    drive_life::nudge(*store, rideId, *ride, drive_life::dispatchClockOf(*store));
    // The nudge may have changed a ride that was still waiting for a driver, so it is read again
    // to answer with its present state. That second read can also come back empty, hence the
    // repeated test.
    if (was == QLatin1String("requested") || was == QLatin1String("offered")) ride = rideFor(*store, rideId, r.uid);
    if (!ride) return wallet::refusal(404, QStringLiteral("This ride is not yours to see."));
    return Response::ofJson(kit::Map{{"status", true}, {"ride", *ride}});
  });

  router.add("GET", QStringLiteral("/api/drive/rides"), Access::SignedIn, [store](const Request &r) {
    // Any other role, or none, lists the rides the caller took as a passenger.
    const bool asDriver = r.queryValue(QStringLiteral("role")) == QLatin1String("driver");
    QuerySpec spec;
    spec.collectionPath = QStringLiteral("rides");
    spec.filters.push_back(Filter::where(asDriver ? QStringLiteral("driverId") : QStringLiteral("passengerId"), FilterOp::Equal, r.uid));
    spec.orderBy.push_back({QStringLiteral("requestedAt"), true});
    // There is no paging, so a caller sees at most 50 rides.
    spec.limit = 50;
    kit::List rides;
    for (const Document &d : store->query(spec, Caller::serverRights())) {
      kit::Map m = d.data;
      // The document's id is held apart from its data, so it is added to a copy for the app to
      // open the ride with.
      m.insert(QStringLiteral("id"), d.id());
      rides.push_back(m);
    }
    return Response::ofJson(kit::Map{{"status", true}, {"rides", rides}});
  });
}

}  // namespace cloud::local
