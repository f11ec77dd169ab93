#pragma once
// A ride's life on the server after its request: presence, dispatch to the nearest free driver with
// 20-second offers, the driver's steps, waiting and the cancellation fee, the fare from the track this
// server recorded, the split of the fare in one ledger entry, the rating, and the ride's chat.
// The fare rules live here too, so the estimate and the final fare agree.

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

#include "cloud/local/api/router.h"
#include "cloud/local/store/store.h"
#include "kit/value.h"

namespace cloud::local {

namespace drive_routes {

// What a trip costs, in kobo: a base fare, a rate per kilometre and per minute, and a minimum. The
// hold covers the estimate with a margin for the real route and waiting.
inline constexpr qint64 baseFareKobo = 50'000;
inline constexpr qint64 perKmKobo = 12'000;
inline constexpr qint64 perMinuteKobo = 2'000;
inline constexpr qint64 minimumFareKobo = 80'000;
inline constexpr qint64 holdMarginPercent = 25;
inline constexpr qint64 waitFreeSeconds = 180;
inline constexpr qint64 waitPerMinKobo = 3'000;
// A driver's presence older than this is offline.
inline constexpr qint64 presenceFreshMs = 30'000;
// The server's own time (ms since the epoch) of the presence's last position write. The device's
// `updatedAt` may run ahead of the server, so freshness is judged by this field alone, which only the
// server writes.
inline const QString presenceSeenKey = QStringLiteral("seenAtMs");
// Online, and its position written to the server within the last presenceFreshMs.
bool presenceFresh(const kit::Map &presence);
// The start of today's business day (West Africa Time), in ms since the epoch, and its "yyyy-MM-dd".
qint64 businessDayStartMs(qint64 nowMs);
QString businessDay(qint64 nowMs);
// How long the driver of `presence` has been online today: the sessions that ended today (kept when
// the driver went offline or online again) and the one under way, which lasts to the server's last
// sight of the driver when the presence has gone stale.
qint64 onlineSecondsToday(const kit::Map &presence, qint64 nowMs);
inline constexpr double nearbyDriverMetres = 5'000;
// How near the pickup the driver's last position must be for "I have arrived".
inline constexpr double arrivalMetres = 150;
// How long a driver has to answer an offer.
inline constexpr qint64 offerSeconds = 20;
// A rider who cancels more than this long after a driver accepted pays the driver the fee, out of the hold.
inline constexpr qint64 cancelFreeSeconds = 120;
inline constexpr qint64 cancelFeeKobo = 50'000;
inline qint64 roundUpTo(qint64 kobo, qint64 step) { return (kobo + step - 1) / step * step; }
// The fare of a trip of `metres` that took `seconds`, before waiting.
inline qint64 tripFareKobo(qint64 metres, qint64 seconds) {
  const qint64 byDistance = metres * perKmKobo / 1000;
  const qint64 byTime = seconds * perMinuteKobo / 60;
  return roundUpTo(std::max(minimumFareKobo, baseFareKobo + byDistance + byTime), 5'000);
}
// Waiting at the pickup: free at first, then each whole minute after that.
inline qint64 waitingKobo(qint64 waitedSeconds) {
  return waitedSeconds <= waitFreeSeconds ? 0 : (waitedSeconds - waitFreeSeconds) / 60 * waitPerMinKobo;
}

const QStringList &activeStatuses();
// Drivers whose presence is online and fresh and who carry no ride, nearest first, with their distance.
QList<std::pair<QString, double>> freeDriversNear(Store &store, double lat, double lng);

}  // namespace drive_routes

namespace drive_life {

class DispatchClock;

// Offers a searching ride to the nearest free driver who has not had it yet, taking it back from
// `endingDriver` (the driver whose offer ends, when there is one); with no such driver the ride ends as
// "no_drivers" and its hold is released. Returns the status it leaves the ride in.
QString offerToNext(Store &store, const QString &rideId, const QString &endingDriver, DispatchClock *clock);

// Moves a searching ride on when its offer has run out or its driver has gone stale (the rider's poll
// calls it, so a ride moves on even when the process that offered it has stopped).
void nudge(Store &store, const QString &rideId, const kit::Map &ride, DispatchClock *clock);

// The clock of offers: moves each ride on when its offer runs out or its driver goes stale. Owned by the
// store; made once per store by registerRideLifeRoutes.
DispatchClock *dispatchClockOf(Store &store);

// POST /api/drive/driver/presence, /api/drive/rides/{rideId}/{cancel,respond,arrive,start,complete,rate}.
void registerRideLifeRoutes(Router &router, Store *store);

}  // namespace drive_life

namespace triggers {
// Adds the driver's position writes to the track of the trip under way, which prices the trip.
void registerRideTracks(Store &store);
}  // namespace triggers

}  // namespace cloud::local
