// A ride after its request: the server offers it, the offered driver answers, the assigned driver takes
// it through its steps, and the server prices the trip from the positions it recorded and pays everyone
// in one journal entry. Clients never write a ride; every check here is against the caller's uid and the
// server's clock.
#include "cloud/local/api/rides/drive_life.h"

#include <QDateTime>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <optional>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/rides/drive_drivers.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/maps/gazetteer.h"
#include "cloud/local/store/server_transaction.h"
#include "cloud/local/triggers/triggers.h"
#include "cloud/wallet_status.h"
#include "kit/clock.h"

namespace cloud::local {

namespace drive_routes {

// Needs the online flag, a server stamp, and a stamp no older than presenceFreshMs. A stamp ahead
// of the clock gives a negative age and counts as not fresh.
bool presenceFresh(const kit::Map &presence) {
  if (presence.value(QStringLiteral("online")).optBool() != std::optional<bool>(true)) return false;
  const auto seen = presence.value(presenceSeenKey).optInt();
  if (!seen) return false;
  const qint64 age = kit::Clock::nowMs() - *seen;
  return age >= 0 && age <= presenceFreshMs;
}

// The business day runs on UTC+1. The time is shifted forward an hour, cut to its date and shifted
// back: 23:30 UTC on 4 March falls on 5 March, whose start is 23:00 UTC on 4 March.
qint64 businessDayStartMs(qint64 nowMs) {
  const QDateTime wat = QDateTime::fromMSecsSinceEpoch(nowMs, Qt::UTC).addSecs(3600);
  return QDateTime(wat.date(), QTime(0, 0), Qt::UTC).addSecs(-3600).toMSecsSinceEpoch();
}

// Uses the same one-hour shift as businessDayStartMs, so the label changes at the very moment the
// day starts, 23:00 UTC.
QString businessDay(qint64 nowMs) {
  return QDateTime::fromMSecsSinceEpoch(nowMs, Qt::UTC).addSecs(3600).date().toString(QStringLiteral("yyyy-MM-dd"));
}

namespace {

// The part of today of the session the presence records, to `endMs`.
qint64 sessionSecondsToday(const kit::Map &presence, qint64 endMs, qint64 nowMs) {
  // Without a readable start time the session adds nothing.
  const auto since = kit::parseIso(presence.value(QStringLiteral("onlineAt")).asString());
  if (!since) return 0;
  const qint64 start = std::max(since->toMSecsSinceEpoch(), businessDayStartMs(nowMs));
  // With a session begun at 22:00 UTC, a day start at 23:00 and now at 23:30, the result is 1800
  // seconds. The outer limit gives zero for a session that ended before today began.
  return std::max<qint64>(0, std::min(endMs, nowMs) - start) / 1000;
}

// The stored total belongs to the day named beside it. Once the day changes it reads as zero, so
// nothing has to reset it at midnight.
qint64 keptSecondsToday(const kit::Map &presence, qint64 nowMs) {
  return presence.value(QStringLiteral("onlineDay")).asString() == businessDay(nowMs)
             ? presence.value(QStringLiteral("onlineDaySeconds")).asInt()
             : 0;
}

// When the session of `presence` ended: now while it is fresh, else the server's last sight.
qint64 sessionEndMs(const kit::Map &presence, qint64 nowMs) {
  // A stale driver is credited up to the last server stamp, not up to now. With no stamp the
  // result is 0, which sessionSecondsToday turns into no time at all.
  return presenceFresh(presence) ? nowMs : presence.value(presenceSeenKey).optInt().value_or(0);
}

}  // namespace

// Adds the running session to the stored total only while the online flag is set. Going offline
// folds the session into that total, so adding it again afterwards would count it twice.
qint64 onlineSecondsToday(const kit::Map &presence, qint64 nowMs) {
  qint64 seconds = keptSecondsToday(presence, nowMs);
  if (presence.value(QStringLiteral("online")).optBool() == std::optional<bool>(true))
    seconds += sessionSecondsToday(presence, sessionEndMs(presence, nowMs), nowMs);
  return seconds;
}

}  // namespace drive_routes

namespace drive_life {

using namespace drive_routes;

// While offers stand, they are swept at least this often, for drivers who went stale.
constexpr qint64 activeSweepMs = 5'000;
// A jump between two recorded positions faster than this (about 200 km/h) is not driven.
constexpr double fastestMetresPerSecond = 55;
// Allows for inexact positions. With ten seconds between two points, a leg may measure 55 × 10 +
// 30 = 580 metres before it counts as a jump.
constexpr double positionSlackMetres = 30;
// A whole trip averages at most this on city roads (about 100 km/h); a longer track for the time taken
// was not driven.
constexpr double fastestTripMetresPerSecond = 28;
// For a trip of 600 seconds the longest believable track is 28 × 600 + 200 = 17,000 metres.
constexpr double tripSlackMetres = 200;

// Also the answer for a ride that does not exist, so a caller cannot tell the two apart.
const QString notYours = QStringLiteral("This ride is not yours.");
const QString wrongStep = QStringLiteral("This ride is not at that step.");
const QString offerEnded = QStringLiteral("This offer has ended.");

// A missing document and a missing field both read as empty text, which lets the checks below
// compare without testing for the document first.
QString textOf(const std::optional<kit::Map> &m, const char *key) {
  return m ? m->value(QString::fromLatin1(key)).asString() : QString();
}
QString textOf(const kit::Map &m, const char *key) { return m.value(QString::fromLatin1(key)).asString(); }
// Zero stands for a missing document, a missing field or a value that is not a number, so a ride
// without holdKobo is handled as one with no hold.
qint64 intOf(const std::optional<kit::Map> &m, const char *key) {
  return m ? m->value(QString::fromLatin1(key)).optInt().value_or(0) : 0;
}

QString nowIso() { return kit::isoUtc(kit::Clock::nowUtc()); }
QString ridePath(const QString &rideId) { return QStringLiteral("rides/") + rideId; }
QString presencePath(const QString &uid) { return QStringLiteral("driveDrivers/") + uid; }
QString riderPath(const QString &uid) { return QStringLiteral("driveRiders/") + uid; }
QString dispatchPath(const QString &rideId) { return QStringLiteral("driveDispatch/") + rideId; }
QString trackPath(const QString &rideId) { return QStringLiteral("driveTracks/") + rideId; }
QString chatPath(const QString &chatId) { return QStringLiteral("chats/") + chatId; }
// These ids are joined into document paths, where a "/" would point at a different document. Empty
// ids are common here, since an empty string marks "no ride".
bool usableId(const QString &id) { return !id.isEmpty() && !id.contains(u'/') && id.size() <= 128; }

// Seconds from an ISO time to now on the server's clock; none when the time does not parse.
std::optional<qint64> secondsSince(const QString &iso) {
  const auto at = kit::parseIso(iso);
  if (!at) return std::nullopt;
  // Positive for a time in the past and negative for one ahead of the clock; complete() raises a
  // negative duration to zero.
  return at->secsTo(kit::Clock::nowUtc());
}

// A driver without a presence document counts as not fresh.
bool presenceFresh(const std::optional<kit::Map> &p) { return p && drive_routes::presenceFresh(*p); }

// The average comes from the running sum and count that rate() keeps: a sum of 14 over 3 ratings
// gives about 4.67. With no ratings there is no value, which also avoids dividing by zero.
std::optional<double> ratingOf(const std::optional<kit::Map> &presence) {
  const qint64 count = intOf(presence, "ratingCount");
  if (count < 1) return std::nullopt;
  return presence->value(QStringLiteral("ratingSum")).optDouble().value_or(0) / double(count);
}

// Gives a point only when both coordinates are present, finite and within range, so callers can
// pass it to the distance calculation unchecked. The key names are parameters because a track
// keeps its last point under other names.
std::optional<std::pair<double, double>> pointOf(const kit::Map &m, const char *latKey = "lat", const char *lngKey = "lng") {
  const auto lat = m.value(QString::fromLatin1(latKey)).optDouble();
  const auto lng = m.value(QString::fromLatin1(lngKey)).optDouble();
  if (!lat || !lng || !std::isfinite(*lat) || !std::isfinite(*lng) || std::abs(*lat) > 90 || std::abs(*lng) > 180)
    return std::nullopt;
  return std::make_pair(*lat, *lng);
}

// Everyone this ride has been offered to or who stepped back from it. An absent dispatch document
// means nobody yet.
QStringList triedDrivers(const std::optional<kit::Map> &dispatch) {
  return dispatch ? dispatch->value(QStringLiteral("tried")).asStringList() : QStringList{};
}

// ---- the clock of offers ----

class DispatchClock : public QObject {
 public:
  // Looks once, soon after start, for rides a stopped process left searching; after that the clock runs
  // only while this process knows of offers (a rider's poll nudges any other ride, see nudge()).
  explicit DispatchClock(Store &store) : QObject(&store), store(store) {
    // dispatchClockOf finds the clock by this name and casts what it finds without a check, so no
    // other direct child of the store may use it.
    setObjectName(QStringLiteral("talvik.rideDispatchClock"));
    QObject::connect(&timer, &kit::Timer::timeout, this, [this] { sweep(); });
    rearm(0);
  }

  // An offer that ends at `end` brings the next sweep forward.
  void expect(const QDateTime &end) {
    // The extra millisecond puts the sweep just after the end, when nudge() sees the offer as
    // over. An end already past gives 0, and one 30 seconds away is cut to 5000 so that a driver
    // who goes stale is noticed sooner.
    const qint64 ms = std::clamp<qint64>(kit::Clock::nowUtc().msecsTo(end) + 1, 0, activeSweepMs);
    // Only an earlier time replaces the one already set; a later offer must not delay the sweep an
    // earlier one is waiting for.
    if (!timer.isActive() || kit::Clock::nowMs() + ms < dueMs) rearm(ms);
  }

  // Every offer that has run out, or whose driver has gone offline or stale, goes to the next driver; a
  // ride left searching without an offer (its process stopped between request and offer) is offered.
  void sweep() {
    // Stopped first, so that the clock runs on only if an offer met during this pass arms it
    // again. With no offers it stays idle.
    timer.stop();
    try {
      QuerySpec spec;
      spec.collectionPath = QStringLiteral("rides");
      // Both statuses are still searching: "offered" waits for an answer, and "requested" may have
      // been left without an offer.
      spec.filters.push_back(Filter::where(QStringLiteral("status"), FilterOp::In,
                                           kit::List{QStringLiteral("offered"), QStringLiteral("requested")}));
      for (const Document &d : store.query(spec, Caller::serverRights())) {
        const kit::Map offer = d.data.value(QStringLiteral("offer")).asMap();
        // Arms the clock for a standing offer, because nudge() does nothing for one that is still
        // good. If nudge() makes a new offer, offerToNext arms the clock for that.
        if (const auto ends = kit::parseIso(textOf(offer, "expiresAt"))) expect(*ends);
        nudge(store, d.id(), d.data, this);
      }
    } catch (const std::exception &e) {
      // The error is caught here so it does not leave through the timer's signal. The rides not
      // yet reached wait for the retry in five seconds.
      qWarning("ride dispatch sweep: %s", e.what());
      rearm(activeSweepMs);
    }
  }

 private:
  // The due time is kept beside the timer because expect() compares against it.
  void rearm(qint64 ms) {
    dueMs = kit::Clock::nowMs() + ms;
    timer.start(std::chrono::milliseconds(ms));
  }

  // The store is also this object's QObject parent and deletes it, so the reference stays valid
  // for the clock's lifetime.
  Store &store;
  kit::Timer timer;
  qint64 dueMs = 0;
};

// Decides whether a ride needs to move on, from a copy of it that may be out of date. That is
// enough, because offerToNext reads the ride again in its transaction and leaves it alone if it
// has changed.
void nudge(Store &store, const QString &rideId, const kit::Map &ride, DispatchClock *clock) {
  const QString status = textOf(ride, "status");
  if (status == QLatin1String("requested")) {
    const auto age = secondsSince(textOf(ride, "requestedAt"));
    // A request younger than five seconds is left for the offer that follows it. After a driver
    // steps back, requestedAt is old already, so the ride qualifies at once. An unreadable time
    // does not hold it back either.
    if (!age || *age >= 5) offerToNext(store, rideId, {}, clock);
  } else if (status == QLatin1String("offered")) {
    const kit::Map offer = ride.value(QStringLiteral("offer")).asMap();
    const QString driver = textOf(offer, "driverId");
    const auto ends = kit::parseIso(textOf(offer, "expiresAt"));
    // The driver is passed along as the one whose offer ends. If the ride has meanwhile been
    // offered to someone else, that newer offer stands.
    if (!ends || *ends <= kit::Clock::nowUtc() || !presenceFresh(readDocument(store, presencePath(driver))))
      offerToNext(store, rideId, driver, clock);
  }
}

// Keeps one clock per store: the first call creates it, later calls find it among the store's
// direct children. Its constructor arms the first sweep.
DispatchClock *dispatchClockOf(Store &store) {
  QObject *found = store.findChild<QObject *>(QStringLiteral("talvik.rideDispatchClock"), Qt::FindDirectChildrenOnly);
  return found ? static_cast<DispatchClock *>(found) : new DispatchClock(store);
}

// ---- dispatch ----

QString offerToNext(Store &store, const QString &rideId, const QString &endingDriver, DispatchClock *clock) {
  // The result is the ride's status after the call, or empty text when the id is unusable or the
  // ride does not exist.
  if (!usableId(rideId)) return {};
  const auto seen = readDocument(store, ridePath(rideId));
  if (!seen) return {};
  const auto pickup = pointOf(seen->value(QStringLiteral("pickup")).asMap());
  // The nearby drivers are looked up before the transaction, so the list may be stale by the time
  // it is used; each candidate's presence is read again inside. A ride without a usable pickup
  // gets an empty list and ends as "no_drivers".
  const QList<std::pair<QString, double>> near =
      pickup ? freeDriversNear(store, pickup->first, pickup->second) : QList<std::pair<QString, double>>{};
  std::optional<QDateTime> offeredUntil;
  const QString status = runServerTransaction(store, [&](ServerTransaction &tx) -> QString {
    // Cleared at the start of the body, so if the body runs more than once, only the last run
    // decides whether the clock is armed.
    offeredUntil.reset();
    const auto ride = tx.get(ridePath(rideId));
    if (!ride) return {};
    const QString now = textOf(ride, "status");
    const QString offeredTo = ride->value(QStringLiteral("offer")).asMap().value(QStringLiteral("driverId")).asString();
    // Only a ride still searching moves on, and an offer only when it is the one that ends.
    const bool searching = now == QLatin1String("requested") ||
                           (now == QLatin1String("offered") && !endingDriver.isEmpty() && offeredTo == endingDriver);
    // The ride was accepted, ended or offered to someone else in the meantime. Its status is
    // returned and nothing is written.
    if (!searching) return now;
    const QString passenger = textOf(ride, "passengerId");
    QStringList tried = triedDrivers(tx.get(dispatchPath(rideId)));
    // Added before the search below, so the driver whose offer ends is not asked again for this
    // ride.
    if (!offeredTo.isEmpty() && !tried.contains(offeredTo)) tried << offeredTo;
    if (!offeredTo.isEmpty()) {
      const auto was = tx.get(presencePath(offeredTo));
      // Cleared only while it still names this ride; the driver may hold another ride's offer by
      // now.
      if (was && textOf(was, "offerRideId") == rideId) tx.update(presencePath(offeredTo), kit::Map{{"offerRideId", QString()}});
    }
    const QString at = nowIso();
    for (const auto &candidate : near) {
      const QString driver = candidate.first;
      // The passenger may also be an online driver and must not be offered their own ride.
      if (tried.contains(driver) || driver == passenger) continue;
      const auto p = tx.get(presencePath(driver));
      // A driver on a ride or already holding an offer is passed over, so a driver has one offer
      // at a time. The driver is not added to the tried list and can still be asked in a later
      // round.
      if (!presenceFresh(p) || !textOf(p, "activeRideId").isEmpty() || !textOf(p, "offerRideId").isEmpty()) continue;
      tried << driver;
      const QDateTime until = kit::Clock::nowUtc().addSecs(offerSeconds);
      // The ride, the driver's presence and the tried list change in one transaction, so an offer
      // cannot exist on the ride without also occupying the driver.
      tx.update(ridePath(rideId), kit::Map{{"status", "offered"},
                                           {"offer", kit::Map{{"driverId", driver}, {"expiresAt", kit::isoUtc(until)}, {"offeredAt", at}}}});
      tx.update(presencePath(driver), kit::Map{{"offerRideId", rideId}});
      tx.set(dispatchPath(rideId), kit::Map{{"tried", kit::Value(tried)}, {"updatedAt", at}});
      offeredUntil = until;
      return QStringLiteral("offered");
    }
    // Nobody is left to ask: the ride ends and the whole hold goes back.
    const qint64 hold = intOf(ride, "holdKobo");
    // hold() takes a signed amount, and a negative one gives the money back. Amounts of zero are
    // skipped.
    if (hold > 0) wallet::Ledger(tx).hold(passenger, -hold);
    tx.update(ridePath(rideId), kit::Map{{"status", "no_drivers"}, {"offer", kit::Map{}}, {"endedAt", at}, {"holdReleasedKobo", hold}});
    const auto rider = tx.get(riderPath(passenger));
    // The rider's pointer is cleared only if it still names this ride, so a newer ride is not
    // lost.
    if (textOf(rider, "activeRideId") == rideId)
      tx.set(riderPath(passenger), kit::Map{{"activeRideId", QString()}, {"updatedAt", at}}, true);
    tx.set(dispatchPath(rideId), kit::Map{{"tried", kit::Value(tried)}, {"updatedAt", at}});
    return QStringLiteral("no_drivers");
  });
  // Armed after the transaction has returned; one that throws leaves the clock alone. The clock
  // may be null, in which case a later nudge() has to notice the end of the offer.
  if (offeredUntil && clock) clock->expect(*offeredUntil);
  return status;
}

// ---- the driver's approval and presence ----

Response setPresence(Store &store, const Request &r, DispatchClock *clock) {
  const kit::Map body = r.json.asMap();
  // A missing value is refused and not read as false, since that would take the driver offline by
  // accident.
  const auto online = body.value(QStringLiteral("online")).optBool();
  if (!online) return wallet::refusal(400, QStringLiteral("Say whether you are going online."));
  const QString path = presencePath(r.uid);
  if (*online) {
    const auto at = pointOf(body);
    if (!at) return wallet::refusal(400, QStringLiteral("Turn on your location to go online."));
    // Only a driver of an approved row, under its operator's terms ("talvik" for an own car).
    const auto terms = drive_drivers::termsOf(store, r.uid);
    if (!terms) return wallet::refusal(403, QStringLiteral("You are not approved to drive yet."), QStringLiteral("NOT_APPROVED"));
    const auto heading = body.value(QStringLiteral("heading")).optDouble();
    return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
      const auto p = tx.get(path);
      const QString now = nowIso();
      const qint64 nowMs = kit::Clock::nowMs();
      // A repeated "online" call from a fresh driver continues the same session and keeps its
      // start time. Otherwise a new session starts now.
      const bool sessionGoesOn = p && presenceFresh(*p) && !textOf(p, "onlineAt").isEmpty();
      // Closes a session that went stale without an "offline" call. Online at 09:00, last seen at
      // 10:00 and back at 12:00 gives 3600 seconds to keep and a new session from 12:00; the two
      // silent hours are not counted.
      qint64 kept = p ? keptSecondsToday(*p, nowMs) : 0;
      if (p && !sessionGoesOn && p->value(QStringLiteral("online")).optBool() == std::optional<bool>(true))
        kept += sessionSecondsToday(*p, sessionEndMs(*p, nowMs), nowMs);
      // Merged into the document, so fields not listed here, such as the rating sum and count,
      // survive. The ride and offer pointers are written back as they were, so coming online again
      // does not drop a ride in progress.
      tx.set(path,
             kit::Map{{"online", true},
                      {"lat", at->first},
                      {"lng", at->second},
                      {"heading", heading && std::isfinite(*heading) ? std::fmod(std::abs(*heading), 360.0) : 0.0},
                      {"speed", 0.0},
                      {"updatedAt", now},
                      {presenceSeenKey, kit::Clock::nowMs()},
                      {"onlineAt", sessionGoesOn ? textOf(p, "onlineAt") : now},
                      {"onlineDay", businessDay(nowMs)},
                      {"onlineDaySeconds", kept},
                      {"activeRideId", textOf(p, "activeRideId")},
                      {"offerRideId", textOf(p, "offerRideId")},
                      {"vehicle", terms->vehicle},
                      {"operatorId", terms->operatorId},
                      {"operatorName", terms->operatorName}},
             true);
      return Response::ofJson(kit::Map{{"status", true}, {"online", true}});
    });
  }
  // Carries the ride of a pending offer out of the transaction, because offerToNext opens one of
  // its own and has to run afterwards.
  QString offered;
  const Response reply = runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    offered.clear();
    const auto p = tx.get(path);
    // Someone with no presence document is offline already, so this succeeds without writing.
    if (!p) return Response::ofJson(kit::Map{{"status", true}, {"online", false}});
    const QString active = textOf(p, "activeRideId");
    // The pointer alone does not block. If it names a ride that has ended or is gone, going
    // offline is allowed and the update below clears it.
    if (usableId(active)) {
      const auto ride = tx.get(ridePath(active));
      if (ride && activeStatuses().contains(textOf(ride, "status")))
        return wallet::refusal(409, QStringLiteral("Finish or cancel your ride before going offline."), QStringLiteral("ACTIVE_RIDE"));
    }
    offered = textOf(p, "offerRideId");
    const qint64 nowMs = kit::Clock::nowMs();
    // The day's total is worked out from the document as it was read, still marked online, so the
    // running session is included before the flag is turned off.
    tx.update(path, kit::Map{{"online", false},
                             {"offerRideId", QString()},
                             {"activeRideId", QString()},
                             {"offlineAt", nowIso()},
                             {"onlineDay", businessDay(nowMs)},
                             {"onlineDaySeconds", onlineSecondsToday(*p, nowMs)}});
    return Response::ofJson(kit::Map{{"status", true}, {"online", false}});
  });
  // A driver who goes offline lets go of the offer at once.
  if (reply.status == 200 && usableId(offered)) offerToNext(store, offered, r.uid, clock);
  return reply;
}

// ---- the offered driver's answer ----

QString nameOf(Store &store, const QString &uid, QString *photo = nullptr) {
  // The name in the user document comes first and the account's name is the fallback; both may be
  // empty. The photo comes from the user document only.
  const auto user = readDocument(store, QStringLiteral("users/") + uid);
  QString name = textOf(user, "displayName").trimmed();
  if (name.isEmpty())
    if (const auto account = store.account(uid)) name = account->displayName.trimmed();
  if (photo) *photo = textOf(user, "photoURL");
  return name.left(80);
}

// The chat of one rider with one driver on one ride: made by the server, open while the ride runs.
QString rideChatId(const QString &rideId, const QString &driver) { return QStringLiteral("ride-") + rideId + u'-' + driver; }

// Runs in the transaction of the acceptance, so the chat and the ride's chatId appear together.
// The id contains the driver, so a ride that passes to a second driver gets a second chat and the
// first conversation stays apart.
void openRideChat(ServerTransaction &tx, const QString &chatId, const QString &rideId, const QString &passenger,
                  const QString &driver, const QString &now) {
  tx.set(chatPath(chatId), kit::Map{{"participants", kit::List{passenger, driver}},
                                    {"kind", "ride"},
                                    {"rideId", rideId},
                                    {"rideOpen", true},
                                    {"isGroup", false},
                                    {"admins", kit::List{}},
                                    {"createdBy", driver},
                                    {"createdAt", now},
                                    {"lastMessage", ""},
                                    {"lastMessageTime", now},
                                    {"lastMessageSenderId", ""},
                                    {"unreadCount", 0}});
}

// Leaves the chat in place and only marks it closed. An empty id, a chat of another kind and one
// already closed are left alone, so rideClosedAt keeps the first closing time.
void closeRideChat(ServerTransaction &tx, const QString &chatId, const QString &now) {
  if (!usableId(chatId)) return;
  const auto chat = tx.get(chatPath(chatId));
  if (chat && textOf(chat, "kind") == QLatin1String("ride") && chat->value(QStringLiteral("rideOpen")).optBool() == true)
    tx.update(chatPath(chatId), kit::Map{{"rideOpen", false}, {"rideClosedAt", now}});
}

// The offered driver accepts or passes. Acceptance is written entirely in the transaction; a pass
// or a late answer writes nothing there and only sets moveOn, and offerToNext does the rest.
Response respond(Store &store, const Request &r, DispatchClock *clock) {
  const QString rideId = r.param(QStringLiteral("rideId"));
  const auto accept = r.json.asMap().value(QStringLiteral("accept")).optBool();
  if (!usableId(rideId)) return wallet::refusal(404, QStringLiteral("This ride is not offered to you."));
  if (!accept) return wallet::refusal(400, QStringLiteral("Accept or pass on the ride."));
  QString photo;
  const QString driverName = nameOf(store, r.uid, &photo);
  bool moveOn = false;
  const Response reply = runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    // Reset with each run of the body, so a decision from an abandoned run does not carry over.
    moveOn = false;
    const auto ride = tx.get(ridePath(rideId));
    const kit::Map offer = ride ? ride->value(QStringLiteral("offer")).asMap() : kit::Map{};
    // A retried acceptance gets the ride it already took.
    if (ride && *accept && textOf(ride, "driverId") == r.uid && textOf(ride, "status") == QLatin1String("accepted"))
      return Response::ofJson(kit::Map{{"status", true}, {"ride", *ride}});
    if (!ride || textOf(ride, "status") != QLatin1String("offered") || textOf(offer, "driverId") != r.uid) {
      // A driver who was asked earlier learns that the offer has ended; someone who was never
      // asked gets the same 404 as for an unknown ride.
      if (ride && triedDrivers(tx.get(dispatchPath(rideId))).contains(r.uid))
        return wallet::refusal(409, offerEnded, QStringLiteral("OFFER_ENDED"));
      return wallet::refusal(404, QStringLiteral("This ride is not offered to you."));
    }
    const auto until = kit::parseIso(textOf(offer, "expiresAt"));
    // An end time that cannot be read counts as past. This comes before the pass below, so a late
    // pass also gets the "ended" reply.
    if (!until || *until <= kit::Clock::nowUtc()) {
      moveOn = true;
      return wallet::refusal(409, offerEnded, QStringLiteral("OFFER_ENDED"));
    }
    // Nothing is written here: offerToNext adds the driver to the tried list, frees their presence
    // and replaces the offer.
    if (!*accept) {
      moveOn = true;
      return Response::ofJson(kit::Map{{"status", true}});
    }
    const auto p = tx.get(presencePath(r.uid));
    // Also guarantees that the presence exists, which the lines below rely on when they read the
    // vehicle from it.
    if (!presenceFresh(p)) return wallet::refusal(409, QStringLiteral("Go online to take rides."), QStringLiteral("OFFLINE"));
    if (!textOf(p, "activeRideId").isEmpty())
      return wallet::refusal(409, QStringLiteral("Finish your ride before you take another."), QStringLiteral("ACTIVE_RIDE"));
    const QString now = nowIso();
    const QString chatId = rideChatId(rideId, r.uid);
    const auto rating = ratingOf(p);
    // A copy of how the driver looked at acceptance is kept on the ride, so the rider's app can
    // show it without reading the driver's documents. An unrated driver gets a null rating, not
    // zero.
    const kit::Map driver{{"displayName", driverName},
                          {"photoURL", photo},
                          {"operatorName", textOf(p, "operatorName")},
                          {"rating", rating ? kit::Value(*rating) : kit::Value()},
                          {"vehicle", p->value(QStringLiteral("vehicle")).asMap()}};
    const kit::Map changes{{"status", "accepted"}, {"driverId", r.uid},     {"operatorId", textOf(p, "operatorId")},
                           {"driver", driver},      {"acceptedAt", now},      {"chatId", chatId}};
    tx.update(ridePath(rideId), changes);
    // The offer turns into the active ride in a single update, so the driver does not look free in
    // between.
    tx.update(presencePath(r.uid), kit::Map{{"activeRideId", rideId}, {"offerRideId", QString()}});
    // The fare is split on the terms the driver took the ride under.
    const auto terms = drive_drivers::termsOf(store, r.uid);
    // Read back before it is written whole, so that the tried list stays next to the terms. If
    // there are no terms, an empty map is stored and splitOf falls back to its defaults.
    kit::Map dispatch = tx.get(dispatchPath(rideId)).value_or(kit::Map{});
    dispatch.insert(QStringLiteral("terms"),
                    terms ? kit::Map{{"operatorId", terms->operatorId},
                                     {"driverSharePercent", terms->driverSharePercent},
                                     {"talvikFeePercent", terms->talvikFeePercent}}
                          : kit::Map{});
    tx.set(dispatchPath(rideId), dispatch);
    openRideChat(tx, chatId, rideId, textOf(ride, "passengerId"), r.uid, now);
    // The reply is the ride as read, with the changes laid over it, so the app has the accepted
    // ride without another request.
    kit::Map seen = *ride;
    for (const auto &c : changes) seen.insert(c.key, c.value);
    return Response::ofJson(kit::Map{{"status", true}, {"ride", seen}});
  });
  // A pass, or an answer after the time ran out, sends the ride on to the next driver now.
  if (moveOn) offerToNext(store, rideId, r.uid, clock);
  return reply;
}

// ---- the assigned driver's steps ----

// Runs `step` on the caller's ride when its status is one of `from`; refusals for anyone else.
template <class Step>
Response driverStep(Store &store, const Request &r, const QStringList &from, Step step) {
  // Arrive, start and complete all go through here. The status is checked in the same transaction
  // that runs the step, so of two competing calls the later one sees the result of the first.
  const QString rideId = r.param(QStringLiteral("rideId"));
  if (!usableId(rideId)) return wallet::refusal(404, notYours);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const auto ride = tx.get(ridePath(rideId));
    // A ride that does not exist and one driven by someone else give the same reply.
    if (!ride || textOf(ride, "driverId") != r.uid) return wallet::refusal(404, notYours);
    if (!from.contains(textOf(ride, "status"))) return wallet::refusal(409, wrongStep, QStringLiteral("WRONG_STEP"));
    return step(tx, rideId, *ride);
  });
}

// Adds the leg to (lat, lng) at `atMs` to a track, unless it is a jump no car could drive.
void addLeg(kit::Map &track, double lat, double lng, qint64 atMs) {
  // The first point of a track has no leg; it only sets the place from which the next one is
  // measured.
  const auto last = pointOf(track, "lastLat", "lastLng");
  if (last) {
    const double metres = maps::distanceMetres(last->first, last->second, lat, lng);
    // At least one second is assumed, so two points with the same time may lie up to 55 + 30 = 85
    // metres apart.
    const double seconds = std::max<double>(1.0, double(atMs - track.value(QStringLiteral("lastAtMs")).asInt()) / 1000.0);
    if (metres <= fastestMetresPerSecond * seconds + positionSlackMetres)
      track.insert(QStringLiteral("distanceM"), track.value(QStringLiteral("distanceM")).asDouble() + metres);
    else
      track.insert(QStringLiteral("jumps"), track.value(QStringLiteral("jumps")).asInt() + 1);
  }
  // The last point moves on even after a jump, so later legs are measured from the new place. A
  // single stray position can therefore count as two jumps, one out and one back.
  track.insert(QStringLiteral("lastLat"), lat);
  track.insert(QStringLiteral("lastLng"), lng);
  track.insert(QStringLiteral("lastAtMs"), atMs);
  track.insert(QStringLiteral("points"), track.value(QStringLiteral("points")).asInt() + 1);
}

// "I have arrived" counts only at the pickup, by the position the driver last wrote to this server;
// waiting is charged from the moment it is accepted.
Response arrive(Store &store, const Request &r) {
  return driverStep(store, r, {QStringLiteral("accepted")}, [&r](ServerTransaction &tx, const QString &rideId, const kit::Map &ride) {
    const auto pickup = pointOf(ride.value(QStringLiteral("pickup")).asMap());
    const auto presence = tx.get(presencePath(r.uid));
    const auto at = presence ? pointOf(*presence) : std::nullopt;
    const std::optional<double> away =
        pickup && at ? std::optional<double>(maps::distanceMetres(at->first, at->second, pickup->first, pickup->second)) : std::nullopt;
    // A missing pickup or a driver without a usable position is refused in the same way as one who
    // is too far off.
    if (!away || *away > arrivalMetres)
      return wallet::refusal(409,
                             QStringLiteral("You are not at the pickup yet. Tap this when you are within %1 metres of it.")
                                 .arg(qint64(arrivalMetres)),
                             QStringLiteral("NOT_AT_PICKUP"));
    // arrivedAt is the time from which start() counts the waiting.
    tx.update(ridePath(rideId), kit::Map{{"status", "arriving"}, {"arrivedAt", nowIso()}});
    return Response::ofJson(kit::Map{{"status", true}});
  });
}

// The arrival step may be skipped: from "accepted" there is no arrivedAt, so no waiting is
// charged.
Response start(Store &store, const Request &r) {
  return driverStep(store, r, {QStringLiteral("accepted"), QStringLiteral("arriving")},
                    [&r](ServerTransaction &tx, const QString &rideId, const kit::Map &ride) {
                      const QString now = nowIso();
                      // Waiting runs from the driver's arrival at the pickup to the start.
                      const auto waited = secondsSince(textOf(ride, "arrivedAt"));
                      // The waiting charge is fixed here and stored on the ride; complete() adds
                      // it to the fare without working it out again.
                      const qint64 wait = waited ? waitingKobo(*waited) : 0;
                      tx.update(ridePath(rideId), kit::Map{{"status", "started"}, {"startedAt", now}, {"waitKobo", wait}});
                      // The track is written afresh and marked open. registerRideTracks adds
                      // points only to an open track that names the same driver.
                      kit::Map track{{"driverId", r.uid}, {"open", true}, {"distanceM", 0.0}, {"points", 0}, {"startedAt", now}};
                      // Seeds the track with the driver's current position, so the distance from
                      // here to the first write after the start is counted.
                      if (const auto p = tx.get(presencePath(r.uid)))
                        if (const auto at = pointOf(*p)) addLeg(track, at->first, at->second, kit::Clock::nowMs());
                      tx.set(trackPath(rideId), track);
                      return Response::ofJson(kit::Map{{"status", true}, {"waitKobo", wait}});
                    });
}

// The three parts of one payment, in kobo. splitOf makes them add up to exactly the amount paid.
struct Split {
  qint64 driverKobo = 0, operatorKobo = 0, platformKobo = 0;
};

// The platform's fee first, then the driver's share of the whole fare; an operator gets what is left,
// an own-car driver keeps it. Terms missing (a ride accepted before they were kept) are an own car's.
Split splitOf(ServerTransaction &tx, const QString &rideId, qint64 paid, const QString &operatorId) {
  // Worked example: 100,000 kobo paid, a 15 percent fee and an 80 percent share give the platform
  // 15,000, the driver 80,000 and the operator 5,000. An own-car driver would get 85,000.
  Split s;
  const kit::Map terms = tx.get(dispatchPath(rideId)).value_or(kit::Map{}).value(QStringLiteral("terms")).asMap();
  double fee = terms.value(QStringLiteral("talvikFeePercent")).optDouble().value_or(drive_drivers::talvikFeePercent);
  if (!std::isfinite(fee)) fee = drive_drivers::talvikFeePercent;
  // Rounded down, with the remainder left to the others, so no kobo is lost: of 999 at 15 percent
  // the platform takes 149 and 850 remain.
  s.platformKobo = qint64(std::floor(double(paid) * std::clamp(fee, 0.0, 100.0) / 100.0));
  const qint64 rest = paid - s.platformKobo;
  // A ride with no operator recorded is split as an own car's.
  if (operatorId.isEmpty() || operatorId == drive_drivers::ownCar) {
    s.driverKobo = rest;
    return s;
  }
  double share = terms.value(QStringLiteral("driverSharePercent")).optDouble().value_or(drive_drivers::defaultDriverSharePercent);
  if (!std::isfinite(share)) share = drive_drivers::defaultDriverSharePercent;
  // The driver cannot get more than the fee leaves. With a 90 percent share and a 15 percent fee,
  // the driver receives 85 percent and the operator nothing, so the operator's part does not go
  // below zero.
  s.driverKobo = std::min(rest, qint64(std::floor(double(paid) * std::clamp(share, 0.0, 100.0) / 100.0)));
  s.operatorKobo = rest - s.driverKobo;
  return s;
}

// Writes one line of a person's wallet history. The money itself moves through ledger.post; the
// shared reference ties the two together.
void recordRow(wallet::Ledger &ledger, const QString &uid, const char *direction, const char *type, qint64 amount,
               const QString &reference, const QString &rideId, const QString &counterparty, const QString &description) {
  const QString now = nowIso();
  ledger.record(uid, kit::Map{{"direction", direction},
                              {"type", type},
                              {"status", cloud::wallet_status::completed},
                              {"amountKobo", amount},
                              {"feeKobo", 0},
                              {"totalChargeKobo", amount},
                              {"reference", reference},
                              {"rideId", rideId},
                              {"counterpartyName", counterparty},
                              {"description", description},
                              {"createdAt", now}});
}

// Writes two rows for the operator business under one reference. The balance is read from the
// ledger at this point, so this must be called after the posting.
void recordBusinessCredit(wallet::Ledger &ledger, ServerTransaction &tx, const QString &businessId, qint64 amount,
                          const QString &reference, const QString &driverName) {
  const QString now = nowIso();
  tx.set(QStringLiteral("businessTransactions/") + wallet::randomId(),
         kit::Map{{"businessId", businessId}, {"direction", "credit"}, {"isInflow", true}, {"amountKobo", amount},
                  {"frozenKobo", 0}, {"description", QStringLiteral("Ride share")}, {"counterparty", driverName},
                  {"createdAt", now}, {"source", "ride"}, {"reference", reference}, {"paidBy", "wallet"}});
  tx.set(QStringLiteral("businessWalletTransactions/") + wallet::randomId(),
         kit::Map{{"businessId", businessId}, {"direction", "credit"}, {"amountKobo", amount}, {"feeKobo", 0},
                  {"netKobo", amount}, {"reference", reference}, {"channel", "ride"}, {"counterparty", driverName},
                  {"balanceAfterKobo", ledger.businessBalance(businessId)}, {"createdAt", now}});
}

// Releases both people and closes the chat when a ride completes or its passenger cancels. Each
// pointer is compared with this ride first, so someone who has moved on to another ride keeps it.
void endForPeople(ServerTransaction &tx, const QString &rideId, const kit::Map &ride, const QString &now) {
  const QString passenger = textOf(ride, "passengerId");
  if (textOf(tx.get(riderPath(passenger)), "activeRideId") == rideId)
    tx.set(riderPath(passenger), kit::Map{{"activeRideId", QString()}, {"updatedAt", now}}, true);
  const QString driver = textOf(ride, "driverId");
  if (!driver.isEmpty() && textOf(tx.get(presencePath(driver)), "activeRideId") == rideId)
    tx.update(presencePath(driver), kit::Map{{"activeRideId", QString()}});
  closeRideChat(tx, textOf(ride, "chatId"), now);
}

Response complete(Store &store, const Request &r) {
  // The app may send the driver's last position along; a missing or unusable one is simply left
  // out of the track.
  const auto lastFix = pointOf(r.json.asMap());
  // "completed" is accepted as a starting status so that a repeated call reaches the stored answer
  // below instead of a "wrong step" refusal.
  return driverStep(store, r, {QStringLiteral("started"), QStringLiteral("completed")},
                    [&](ServerTransaction &tx, const QString &rideId, const kit::Map &ride) {
    // A retried completion gets the first answer back and moves no money.
    if (textOf(ride, "status") == QLatin1String("completed"))
      return Response::ofJson(kit::Map{{"status", true},
                                       {"fareKobo", ride.value(QStringLiteral("fareKobo"))},
                                       {"riderPaidKobo", ride.value(QStringLiteral("riderPaidKobo"))},
                                       {"split", ride.value(QStringLiteral("split"))},
                                       {"driven", ride.value(QStringLiteral("driven"))}});
    const QString now = nowIso();
    // The distance is the track this server recorded from the driver's position writes, up to where
    // the driver is now; a jump no car could make adds nothing.
    kit::Map track = tx.get(trackPath(rideId)).value_or(kit::Map{});
    // Both closing legs use this one time. If the presence position is added, the position sent in
    // the request may lie at most 85 metres from it, or it counts as a jump and makes the track
    // doubtful.
    const qint64 nowMs = kit::Clock::nowMs();
    if (const auto p = tx.get(presencePath(r.uid)))
      if (const auto at = pointOf(*p)) addLeg(track, at->first, at->second, nowMs);
    if (lastFix) addLeg(track, lastFix->first, lastFix->second, nowMs);
    const qint64 tracked = std::llround(track.value(QStringLiteral("distanceM")).asDouble());
    // A missing or future start time gives zero seconds. The track is then believed only up to the
    // 200 metres of slack.
    const qint64 seconds = std::max<qint64>(0, secondsSince(textOf(ride, "startedAt")).value_or(0));
    // A track with a jump in it, or longer than roads allow for the time the trip took, is not billed
    // past the estimate's distance.
    const qint64 estimated = ride.value(QStringLiteral("estimate")).asMap().value(QStringLiteral("distanceM")).optInt().value_or(0);
    const bool doubtful = track.value(QStringLiteral("jumps")).asInt() > 0 ||
                          double(tracked) > fastestTripMetresPerSecond * double(seconds) + tripSlackMetres;
    // A doubtful track can lower the billed distance but not raise it. A 600-second trip tracked
    // at 20,000 metres with an estimate of 8,000 is billed 8,000; one with a jump, tracked at
    // 5,000, is billed 5,000.
    const qint64 metres = doubtful ? std::min(tracked, std::max<qint64>(0, estimated)) : tracked;
    const qint64 wait = ride.value(QStringLiteral("waitKobo")).optInt().value_or(0);
    const qint64 fare = tripFareKobo(metres, seconds) + wait;
    // The rider agreed to the hold and no more: a fare above it is charged at the hold.
    const qint64 hold = ride.value(QStringLiteral("holdKobo")).optInt().value_or(0);
    // With a hold of 150,000 kobo, a fare of 180,000 is charged at 150,000, and a fare of 120,000
    // gives 30,000 back. Without a hold nothing is charged.
    const qint64 paid = std::min(fare, hold);
    const QString passenger = textOf(ride, "passengerId");
    const QString operatorId = textOf(ride, "operatorId");
    const Split split = splitOf(tx, rideId, paid, operatorId);
    const QString key = QStringLiteral("ride-fare:") + rideId;
    const QString settlement = QStringLiteral("driveSettlements/") + rideId;
    // A second guard against paying twice, besides the status: the settlement document is keyed by
    // the ride, and if it exists the call stops before any money moves.
    if (tx.get(settlement)) return wallet::refusal(409, wrongStep, QStringLiteral("WRONG_STEP"));

    wallet::Ledger ledger(tx);
    // The whole hold is lifted before the fare is posted, because the fare comes out of the same
    // wallet money.
    if (hold > 0) ledger.hold(passenger, -hold);
    const QString reference = wallet::newReference(QStringLiteral("RID"));
    QString entryId;
    if (paid > 0) {
      // The debit and the credits must cancel out: -100,000 + 80,000 + 5,000 + 15,000 = 0. They do
      // because the parts of the split add up to the amount paid; parts of zero are left out.
      QList<wallet::Posting> postings{{wallet::walletAccount(passenger), -paid}};
      if (split.driverKobo > 0) postings.append({wallet::walletAccount(r.uid), split.driverKobo});
      if (split.operatorKobo > 0) postings.append({wallet::businessAccount(operatorId), split.operatorKobo});
      if (split.platformKobo > 0) postings.append({wallet::systemAccount(wallet::fees), split.platformKobo});
      entryId = ledger.post(QStringLiteral("ride_fare"), reference, postings,
                            kit::Map{{"rideId", rideId}, {"idempotencyKey", key}, {"driverId", r.uid}, {"operatorId", operatorId}});
      const QString driverName = ride.value(QStringLiteral("driver")).asMap().value(QStringLiteral("displayName")).asString();
      recordRow(ledger, passenger, "debit", "ride_fare", paid, reference, rideId, driverName, QStringLiteral("Talvik Ride"));
      if (split.driverKobo > 0)
        recordRow(ledger, r.uid, "credit", "ride_earning", split.driverKobo, reference, rideId, textOf(ride, "passengerName"),
                  QStringLiteral("Your share of a Talvik Ride trip"));
      if (split.operatorKobo > 0) recordBusinessCredit(ledger, tx, operatorId, split.operatorKobo, reference, driverName);
    }
    // Written even when nothing was paid, with an empty entryId. It shares the transaction with
    // the posting, so the two are stored together or not at all.
    tx.set(settlement, kit::Map{{"idempotencyKey", key}, {"entryId", entryId}, {"reference", reference}, {"createdAt", now}});
    const kit::Map splitMap{{"driverKobo", split.driverKobo}, {"operatorKobo", split.operatorKobo}, {"platformKobo", split.platformKobo}};
    const kit::Map driven{{"distanceM", metres}, {"durationS", seconds}};
    // fareKobo is what the rider was charged, while pricedFareKobo keeps the calculated fare even
    // when it lies above the hold.
    tx.update(ridePath(rideId), kit::Map{{"status", "completed"},
                                         {"completedAt", now},
                                         {"fareKobo", paid},
                                         {"pricedFareKobo", fare},
                                         // Within what was paid, so the receipt's lines add up.
                                         {"waitKobo", std::min(wait, paid)},
                                         {"riderPaidKobo", paid},
                                         {"holdReleasedKobo", hold - paid},
                                         {"driven", driven},
                                         {"split", splitMap},
                                         {"paymentReference", reference}});
    // Closing the track stops later position writes from adding to it. distanceM stays beside
    // billedM, so a capped distance can still be compared with the one recorded.
    track.insert(QStringLiteral("open"), false);
    track.insert(QStringLiteral("closedAt"), now);
    track.insert(QStringLiteral("billedM"), metres);
    track.insert(QStringLiteral("doubtful"), doubtful);
    tx.set(trackPath(rideId), track);
    endForPeople(tx, rideId, ride, now);
    return Response::ofJson(kit::Map{{"status", true}, {"fareKobo", paid}, {"riderPaidKobo", paid}, {"split", splitMap}, {"driven", driven}});
  });
}

// ---- cancelling ----

Response cancel(Store &store, const Request &r, DispatchClock *clock) {
  const QString rideId = r.param(QStringLiteral("rideId"));
  const QString notToCancel = QStringLiteral("This ride is not yours to cancel.");
  if (!usableId(rideId)) return wallet::refusal(404, notToCancel);
  // Free text from the caller, cut to 200 characters before it is stored on the ride.
  const QString reason = r.json.asMap().value(QStringLiteral("reason")).asString().trimmed().left(200);
  QString offeredTo;
  bool searchAgain = false;
  const Response reply = runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    // Both variables are set inside the transaction body and must start clean in each run of it.
    offeredTo.clear();
    searchAgain = false;
    const auto ride = tx.get(ridePath(rideId));
    if (!ride) return wallet::refusal(404, notToCancel);
    const QString status = textOf(ride, "status");
    const QString passenger = textOf(ride, "passengerId");
    const QString driver = textOf(ride, "driverId");
    const bool withDriver = status == QLatin1String("accepted") || status == QLatin1String("arriving");
    const QString now = nowIso();

    // The driver's way out. Someone who is both driver and passenger of the ride is handled as the
    // passenger below.
    if (!driver.isEmpty() && driver == r.uid && passenger != r.uid) {
      if (!withDriver) return wallet::refusal(409, QStringLiteral("This ride can no longer be cancelled here."), QStringLiteral("WRONG_STEP"));
      // The driver steps back: the ride looks for another driver, never this one again.
      QStringList tried = triedDrivers(tx.get(dispatchPath(rideId)));
      if (!tried.contains(r.uid)) tried << r.uid;
      // The document is replaced with only the tried list and the time, so this driver's terms go
      // with it. The next acceptance stores its own.
      tx.set(dispatchPath(rideId), kit::Map{{"tried", kit::Value(tried)}, {"updatedAt", now}});
      if (textOf(tx.get(presencePath(r.uid)), "activeRideId") == rideId)
        tx.update(presencePath(r.uid), kit::Map{{"activeRideId", QString()}});
      closeRideChat(tx, textOf(ride, "chatId"), now);
      // The ride returns to the search with its hold untouched. Clearing arrivedAt matters:
      // start() would otherwise charge the rider for waiting counted from this driver's arrival.
      tx.update(ridePath(rideId), kit::Map{{"status", "requested"}, {"driverId", QString()}, {"operatorId", QString()},
                                           {"driver", kit::Map{}}, {"chatId", QString()}, {"offer", kit::Map{}},
                                           {"acceptedAt", kit::Value()}, {"arrivedAt", kit::Value()},
                                           {"driverCancelledAt", now}, {"driverCancelReason", reason}});
      searchAgain = true;
      return Response::ofJson(kit::Map{{"status", true}, {"cancelFeeKobo", qint64(0)}});
    }
    // Anyone who is neither the driver nor the passenger gets the reply of an unknown ride.
    if (passenger != r.uid) return wallet::refusal(404, notToCancel);
    if (status == QLatin1String("started"))
      return wallet::refusal(409, QStringLiteral("The trip has started. It ends when your driver ends it."), QStringLiteral("STARTED"));
    const bool searching = status == QLatin1String("requested") || status == QLatin1String("offered");
    if (!searching && !withDriver)
      return wallet::refusal(409, QStringLiteral("This ride can no longer be cancelled here."), QStringLiteral("NOT_ACTIVE"));

    const qint64 hold = intOf(ride, "holdKobo");
    // Cancelling well after a driver accepted pays that driver a fee out of the hold.
    qint64 fee = 0;
    if (withDriver) {
      const auto since = secondsSince(textOf(ride, "acceptedAt"));
      // Cancelling at exactly cancelFreeSeconds is still free, as is a ride whose acceptance time
      // cannot be read. The fee stops at the hold, so a ride without a hold costs nothing.
      if (since && *since > cancelFreeSeconds) fee = std::min(cancelFeeKobo, hold);
    }
    wallet::Ledger ledger(tx);
    // As in complete(), the whole hold is lifted first and the fee is then posted from the wallet.
    if (hold > 0) ledger.hold(passenger, -hold);
    if (fee > 0) {
      const QString reference = wallet::newReference(QStringLiteral("RID"));
      ledger.post(QStringLiteral("ride_cancel_fee"), reference, {{wallet::walletAccount(passenger), -fee}, {wallet::walletAccount(driver), fee}},
                  kit::Map{{"rideId", rideId}, {"idempotencyKey", QStringLiteral("ride-cancel:") + rideId}, {"driverId", driver}});
      const QString driverName = ride->value(QStringLiteral("driver")).asMap().value(QStringLiteral("displayName")).asString();
      recordRow(ledger, passenger, "debit", "ride_cancel_fee", fee, reference, rideId, driverName, QStringLiteral("Ride cancellation fee"));
      recordRow(ledger, driver, "credit", "ride_cancel_fee", fee, reference, rideId, textOf(ride, "passengerName"),
                QStringLiteral("Cancellation fee for a Talvik Ride trip"));
    }
    // Frees the driver who was being asked, provided their presence still names this ride. Left in
    // place, the pointer would keep them from getting other offers.
    if (status == QLatin1String("offered")) {
      offeredTo = ride->value(QStringLiteral("offer")).asMap().value(QStringLiteral("driverId")).asString();
      const auto p = offeredTo.isEmpty() ? std::nullopt : tx.get(presencePath(offeredTo));
      if (p && textOf(p, "offerRideId") == rideId) tx.update(presencePath(offeredTo), kit::Map{{"offerRideId", QString()}});
    }
    endForPeople(tx, rideId, *ride, now);
    // The released amount and the fee add up to the hold: from 150,000 kobo with a fee of 50,000,
    // for example, 100,000 is released and 50,000 is recorded as paid.
    tx.update(ridePath(rideId), kit::Map{{"status", "cancelled"}, {"cancelFeeKobo", fee}, {"cancelledBy", "passenger"},
                                         {"cancelReason", reason}, {"cancelledAt", now}, {"offer", kit::Map{}},
                                         {"holdReleasedKobo", hold - fee}, {"riderPaidKobo", fee}});
    return Response::ofJson(kit::Map{{"status", true}, {"cancelFeeKobo", fee}});
  });
  // Run after the transaction, since offerToNext opens its own. No ending driver is named, because
  // the ride is back at "requested" and holds no offer.
  if (searchAgain) offerToNext(store, rideId, {}, clock);
  return reply;
}

// ---- the rating ----

Response rate(Store &store, const Request &r) {
  const QString rideId = r.param(QStringLiteral("rideId"));
  const kit::Value starsValue = r.json.asMap().value(QStringLiteral("stars"));
  // Only an integer value counts; one that is not stored as an integer is refused like a missing
  // one.
  const auto stars = starsValue.isInt() ? starsValue.optInt() : std::nullopt;
  if (!usableId(rideId)) return wallet::refusal(404, QStringLiteral("This ride is not yours to rate."));
  if (!stars || *stars < 1 || *stars > 5) return wallet::refusal(400, QStringLiteral("Choose from one to five stars."));
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const auto ride = tx.get(ridePath(rideId));
    if (!ride || textOf(ride, "passengerId") != r.uid) return wallet::refusal(404, QStringLiteral("This ride is not yours to rate."));
    if (textOf(ride, "status") != QLatin1String("completed"))
      return wallet::refusal(409, QStringLiteral("You can rate a ride once it is completed."), QStringLiteral("NOT_COMPLETED"));
    kit::Map ratings = ride->value(QStringLiteral("ratings")).asMap();
    // A passenger rates a ride once. The check shares a transaction with the writes, so a repeated
    // call cannot add to the driver's total again.
    if (!ratings.value(QStringLiteral("byPassenger")).isNull())
      return wallet::refusal(409, QStringLiteral("You have already rated this ride."), QStringLiteral("ALREADY_RATED"));
    // Added to the map as it was read, so any other rating in it is kept.
    ratings.insert(QStringLiteral("byPassenger"), *stars);
    tx.update(ridePath(rideId), kit::Map{{"ratings", ratings}, {"ratedAt", nowIso()}});
    const QString driver = textOf(ride, "driverId");
    if (!driver.isEmpty()) {
      const auto p = tx.get(presencePath(driver));
      // Keeps a sum and a count, from which ratingOf takes the average, so a new rating needs no
      // look at earlier rides. The merge leaves the rest of the presence alone and also works when
      // the document does not exist yet.
      tx.set(presencePath(driver),
             kit::Map{{"ratingSum", p ? p->value(QStringLiteral("ratingSum")).asDouble() + double(*stars) : double(*stars)},
                      {"ratingCount", intOf(p, "ratingCount") + 1}},
             true);
    }
    return Response::ofJson(kit::Map{{"status", true}, {"stars", *stars}});
  });
}

void registerRideLifeRoutes(Router &router, Store *store) {
  // Getting the clock here also creates it, which starts the look for rides left searching. The
  // QPointer turns null when the store deletes the clock; the handlers then pass null, which
  // offerToNext accepts.
  QPointer<DispatchClock> clock = dispatchClockOf(*store);
  router.add("POST", QStringLiteral("/api/drive/driver/presence"), Access::SignedIn,
             [store, clock](const Request &r) { return setPresence(*store, r, clock.data()); });
  router.add("POST", QStringLiteral("/api/drive/rides/{rideId}/respond"), Access::SignedIn,
             [store, clock](const Request &r) { return respond(*store, r, clock.data()); });
  router.add("POST", QStringLiteral("/api/drive/rides/{rideId}/cancel"), Access::SignedIn,
             [store, clock](const Request &r) { return cancel(*store, r, clock.data()); });
  router.add("POST", QStringLiteral("/api/drive/rides/{rideId}/arrive"), Access::SignedIn,
             [store](const Request &r) { return arrive(*store, r); });
  router.add("POST", QStringLiteral("/api/drive/rides/{rideId}/start"), Access::SignedIn,
             [store](const Request &r) { return start(*store, r); });
  router.add("POST", QStringLiteral("/api/drive/rides/{rideId}/complete"), Access::SignedIn,
             [store](const Request &r) { return complete(*store, r); });
  router.add("POST", QStringLiteral("/api/drive/rides/{rideId}/rate"), Access::SignedIn,
             [store](const Request &r) { return rate(*store, r); });
}

}  // namespace drive_life

namespace triggers {

// Off a trip a position write costs this reaction nothing but a look at the written document; on one it
// is one small transaction on the trip's track.
void registerRideTracks(Store &store) {
  react(store, On::Update, QStringLiteral("driveDrivers/{uid}"), QStringLiteral("ride track"), [](const TriggerEvent &e) {
    // Both versions of the document are needed to see what moved.
    if (!e.before || !e.after) return;
    // A driver's own position write (its `updatedAt` moved, the server's stamp did not) is stamped with
    // the server's time, which decides whether the driver still counts as online.
    const QString path = drive_life::presencePath(e.params.value(QStringLiteral("uid")));
    if (e.after->value(QStringLiteral("updatedAt")) != e.before->value(QStringLiteral("updatedAt")) &&
        e.after->value(drive_routes::presenceSeenKey) == e.before->value(drive_routes::presenceSeenKey)) {
      runServerTransaction(*e.store, [&](ServerTransaction &tx) {
        // The document is looked up again because it may be gone by the time this reaction runs.
        // This write leaves updatedAt as it is, so it does not itself meet the condition above.
        if (tx.get(path)) tx.update(path, kit::Map{{drive_routes::presenceSeenKey, kit::Clock::nowMs()}});
      });
    }
    const QString rideId = e.after->value(QStringLiteral("activeRideId")).asString();
    if (!drive_life::usableId(rideId)) return;
    const auto at = drive_life::pointOf(*e.after);
    const auto was = drive_life::pointOf(*e.before);
    // A write that does not move the driver adds no point, which spares the transaction below.
    if (!at || (was && *was == *at)) return;
    const QString uid = e.params.value(QStringLiteral("uid"));
    runServerTransaction(*e.store, [&](ServerTransaction &tx) {
      auto track = tx.get(drive_life::trackPath(rideId));
      // Leaves out rides that have not started or are already settled, and a driver the track does
      // not belong to. A late position write therefore cannot change a closed track.
      if (!track || track->value(QStringLiteral("open")).optBool() != true || drive_life::textOf(track, "driverId") != uid) return;
      // The write's own time, held between the track's last point and the server's now, so a forged
      // time cannot make a jump look driven.
      const auto written = kit::parseIso(e.after->value(QStringLiteral("updatedAt")).asString());
      const qint64 now = kit::Clock::nowMs();
      // Capped at now because std::clamp requires its lower bound not to exceed the upper one.
      const qint64 last = std::min(track->value(QStringLiteral("lastAtMs")).asInt(), now);
      // With the last point at 10:00:00 and the server at 10:00:10, a write that claims 10:05:00
      // is taken as 10:00:10 and one that claims 09:50:00 as 10:00:00. An unreadable time counts
      // as now.
      drive_life::addLeg(*track, at->first, at->second, std::clamp(written ? written->toMSecsSinceEpoch() : now, last, now));
      tx.set(drive_life::trackPath(rideId), *track);
    });
  });
}

}  // namespace triggers

}  // namespace cloud::local
