/*
 * Turns each ride operation into one HTTP call or one Firestore read and parses the answer into
 * the ride records. The HTTP methods build a route, a fallback sentence and, for a POST, a body,
 * then go through call, which checks that there is a sign-in token, sends the request and decides
 * whether the reply counts as a success. Some methods hand the reply map straight on; others take
 * a named object or list out of it with the helpers below and parse that. The two watch methods
 * and myDriverRows skip the HTTP routes and read documents directly. The service holds no state,
 * so a copy of it works as well as the first one and no method has to run before another.
 */
#include "app/rides/drive_service.h"

#include "app/accounts/account_api.h"
#include "app/common/app_cloud.h"
#include "cloud/api_client.h"
#include "cloud/auth/auth.h"
#include "cloud/firestore/firestore.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The list items that are objects, in reply order; a missing or null list is empty, another kind fails.
kit::List driveObjects(const kit::Map &reply, const char *key) {
  const kit::Value list = reply.value(QString::fromLatin1(key));
  if (list.isNull()) return {};
  if (!list.isList()) throw kit::FormatError(u"The reply's "_s + QString::fromLatin1(key) + u" is not a list."_s);
  kit::List out;
  // An item that is not an object is skipped without an error, so the result can be shorter than
  // the list in the reply.
  for (const kit::Value &item : list.asList())
    if (item.isMap()) out.push_back(item);
  return out;
}

// An object is returned as it is. A missing or null value gives an empty map when `required` is
// false and a FormatError when it is true; a value of another kind, such as a list, fails in both
// cases.
kit::Map driveObjectOf(const kit::Map &reply, const char *key, bool required) {
  const kit::Value v = reply.value(QString::fromLatin1(key));
  if (v.isMap()) return v.asMap();
  if (v.isNull() && !required) return {};
  throw kit::FormatError(u"The reply's "_s + QString::fromLatin1(key) + u" is not an object."_s);
}

// Without a step this is the path of the ride itself, as refresh uses it; with one, such as
// cancel, the step becomes a fourth segment after drive, rides and the id.
QString ridePath(const QString &rideId, const QString &step = {}) {
  QStringList segments{u"drive"_s, u"rides"_s, rideId};
  if (!step.isEmpty()) segments << step;
  return cloud::ApiClient::path(segments);
}

// The areas keep their reply order. One area that fails to parse fails the whole list, because the
// FormatError is not caught here.
QList<DriveArea> driveAreasOf(const kit::Map &reply) {
  QList<DriveArea> out;
  for (const kit::Value &item : driveObjects(reply, "areas")) out << DriveArea::fromMap(item.asMap());
  return out;
}

}  // namespace

// The parameters are taken by value because this is a coroutine: its frame keeps its own copies
// across each co_await, while the strings a caller built for the call may be gone by then.
kit::Task<kit::Map> DriveService::call(QByteArray method, QString path, QString fallback, kit::Value body) {
  auto getting = AccountApi::idToken();
  const QString token = co_await getting;
  // An empty token ends the call before anything is sent, and with a UserError, so callers have to
  // expect that type besides DriveException.
  if (token.isEmpty()) throw kit::UserError(u"Sign in again to continue."_s);
  cloud::ApiClient &api = AccountApi::api();
  cloud::ApiCallOptions options;
  // A query written into the path is moved to the call options. For "/drive/rides?role=driver" the
  // question mark is at index 12, the pair becomes role and driver, and the route is cut to
  // "/drive/rides". A pair without an equals sign gets an empty value.
  QString route = path;
  const qsizetype question = route.indexOf(u'?');
  if (question >= 0) {
    for (const QString &pair : route.mid(question + 1).split(u'&', Qt::SkipEmptyParts)) {
      const qsizetype eq = pair.indexOf(u'=');
      options.query.append({pair.left(eq), eq < 0 ? QString() : pair.mid(eq + 1)});
    }
    // The cut comes after the loop because the loop still reads the query out of `route`.
    route = route.left(question);
  }
  cloud::ApiReply reply;
  if (method == "GET") {
    options.timeout = 25s;
    auto getting2 = api.get(route, options);
    reply = co_await getting2;
  } else {
    options.timeout = 30s;
    // A POST without a body sends an empty object rather than null.
    const kit::Value sent = body.isNull() ? kit::Value(kit::Map{}) : body;
    auto posting = api.post(route, sent, options);
    reply = co_await posting;
  }
  const kit::Map answer = AccountApi::objectOrEmpty(reply.raw);
  const kit::Value status = answer.value(u"status"_s);
  // Both signals have to agree: HTTP 200 and a boolean true in `status`. A 200 whose `status` is
  // missing, false or the text "true" is a refusal.
  if (reply.status == 200 && status.isBool() && status.toBool()) co_return answer;
  const kit::Value message = answer.value(u"message"_s);
  // The fallback stands in only for a missing or null message.
  throw DriveException(message.isNull() ? fallback : message.asString());
}

// Each coordinate is put in only when it is known, so an unknown position is absent from the body
// instead of reading as 0, 0. Going offline passes neither. The task of call is returned directly,
// so its errors reach the caller as they are.
kit::Task<kit::Map> DriveService::setOnline(bool online, std::optional<double> lat, std::optional<double> lng) const {
  kit::Map body{{"online", online}};
  if (lat) body.insert(u"lat"_s, *lat);
  if (lng) body.insert(u"lng"_s, *lng);
  body.insert(u"heading"_s, 0.0);
  return call("POST", u"/drive/driver/presence"_s, online ? u"Could not go online."_s : u"Could not go offline."_s, body);
}

kit::Task<DriveEstimate> DriveService::estimate(DrivePoint pickup, DrivePoint dropoff) const {
  auto calling = call("POST", u"/drive/estimate"_s, u"Could not estimate the fare."_s,
                      kit::Map{{"pickup", pickup.toMap()}, {"dropoff", dropoff.toMap()}});
  const kit::Map reply = co_await calling;
  // The estimate is required: without it the parse would yield a fare of 0 that looks like a real
  // one, so a reply lacking it fails instead.
  co_return DriveEstimate::fromMap(driveObjectOf(reply, "estimate", true));
}

// The result is an empty string when the server accepts the request but names no ride, so a caller
// has to test the id before following it with watchRide or refresh.
kit::Task<QString> DriveService::request(DrivePoint pickup, DrivePoint dropoff, QString pinToken,
                                         QString idempotencyKey) const {
  auto calling = call("POST", u"/drive/rides"_s, u"Could not request the ride."_s,
                      kit::Map{{"pickup", pickup.toMap()},
                               {"dropoff", dropoff.toMap()},
                               {"pinToken", pinToken},
                               {"idempotencyKey", idempotencyKey}});
  const kit::Map reply = co_await calling;
  const kit::Value id = reply.value(u"rideId"_s);
  co_return id.isNull() ? QString() : id.asString();
}

kit::Task<DriveRide> DriveService::refresh(QString rideId) const {
  auto calling = call("GET", ridePath(rideId), u"Could not read the ride."_s);
  const kit::Map reply = co_await calling;
  // The ride object is optional here. When the reply has none, the result is a ride with the given
  // id and default values elsewhere, so its status is empty.
  co_return DriveRide::fromMap(rideId, driveObjectOf(reply, "ride", false));
}

kit::Task<QList<DriveRide>> DriveService::myRides(bool asDriver) const {
  auto calling = call("GET", u"/drive/rides?role="_s + (asDriver ? u"driver"_s : u"passenger"_s),
                      u"Could not read your rides."_s);
  const kit::Map reply = co_await calling;
  QList<DriveRide> out;
  for (const kit::Value &item : driveObjects(reply, "rides")) {
    const kit::Map m = item.asMap();
    const kit::Value id = m.value(u"id"_s);
    // The id is read from the item itself and handed over separately, since fromMap takes it as
    // its own argument. An item without an id stays in the list with an empty one.
    out << DriveRide::fromMap(id.isNull() ? QString() : id.asString(), m);
  }
  co_return out;
}

// Reads the rides taken as a passenger and returns the first active one in reply order. A ride the
// user is driving is not looked at.
kit::Task<std::optional<DriveRide>> DriveService::myActiveRide() const {
  auto reading = myRides(false);
  const QList<DriveRide> rides = co_await reading;
  for (const DriveRide &r : rides)
    if (r.isActive()) co_return r;
  co_return std::nullopt;
}

kit::Task<qint64> DriveService::cancel(QString rideId, QString reason) const {
  auto calling = call("POST", ridePath(rideId, u"cancel"_s), u"Could not cancel the ride."_s, kit::Map{{"reason", reason}});
  const kit::Map reply = co_await calling;
  const kit::Value fee = reply.value(u"cancelFeeKobo"_s);
  // A fee that is absent means no fee. A fractional number is cut towards zero, so 1500.75 gives
  // 1500 kobo.
  if (fee.isNull()) co_return 0;
  if (fee.isInt()) co_return fee.toInt();
  if (fee.isDouble()) co_return static_cast<qint64>(fee.toDouble());
  throw kit::FormatError(u"The reply's cancelFeeKobo is not a number."_s);
}

kit::Task<DriveRide> DriveService::respond(QString rideId, bool accept) const {
  auto calling = call("POST", ridePath(rideId, u"respond"_s), u"Could not answer the ride."_s, kit::Map{{"accept", accept}});
  const kit::Map reply = co_await calling;
  // As in refresh, a reply without a ride gives default values, so an empty status here does not
  // mean that the answer was refused; a refusal throws.
  co_return DriveRide::fromMap(rideId, driveObjectOf(reply, "ride", false));
}

kit::Task<kit::Map> DriveService::arrive(QString rideId) const {
  return call("POST", ridePath(rideId, u"arrive"_s), u"Could not update the ride."_s, kit::Map{});
}

kit::Task<kit::Map> DriveService::start(QString rideId) const {
  return call("POST", ridePath(rideId, u"start"_s), u"Could not start the trip."_s, kit::Map{});
}

// The position where the trip ended is optional, and each coordinate is left out when unknown. The
// reply map is returned whole because the driver screen reads the driver's share out of it.
kit::Task<kit::Map> DriveService::complete(QString rideId, std::optional<double> lat, std::optional<double> lng) const {
  kit::Map body;
  if (lat) body.insert(u"lat"_s, *lat);
  if (lng) body.insert(u"lng"_s, *lng);
  return call("POST", ridePath(rideId, u"complete"_s), u"Could not complete the trip."_s, body);
}

kit::Task<kit::Map> DriveService::rate(QString rideId, int stars) const {
  return call("POST", ridePath(rideId, u"rate"_s), u"Could not save the rating."_s,
              kit::Map{{"stars", stars}, {"comment", u""_s}});
}

kit::Task<kit::Map> DriveService::applyToDrive(QString licenceNumber, QString licenceExpiry, kit::Map vehicle, QString city) const {
  return call("POST", u"/drive/driver/apply"_s, u"Could not send your application."_s,
              kit::Map{{"licenceNumber", licenceNumber}, {"licenceExpiry", licenceExpiry}, {"vehicle", vehicle}, {"city", city}});
}

kit::Task<kit::Map> DriveService::respondToInvite(QString businessId, bool accept) const {
  return call("POST", u"/drive/driver/respond"_s, u"Could not answer the invitation."_s,
              kit::Map{{"businessId", businessId}, {"accept", accept}});
}

kit::Task<DriveAreasNearMe> DriveService::areasNearMe() const {
  auto calling = call("GET", u"/drive/areas"_s, u"Could not read where Talvik Ride runs."_s);
  const kit::Map reply = co_await calling;
  const kit::Value near = reply.value(u"nearYou"_s);
  // The flag counts as true only for a boolean true; a missing value or another kind reads as not
  // near.
  co_return DriveAreasNearMe{driveAreasOf(reply), near.isBool() && near.toBool()};
}

kit::Task<DriveOperatorView> DriveService::operatorView(QString businessId) const {
  auto calling = call("GET", cloud::ApiClient::path({u"drive"_s, u"operators"_s, businessId}), u"Could not read Talvik Ride."_s);
  const kit::Map reply = co_await calling;
  // The view is parsed from the top level of the reply, unlike the ride and the estimate, which
  // sit under a key of their own.
  co_return DriveOperatorView::fromMap(reply);
}

kit::Task<kit::Map> DriveService::applyAsOperator(QString businessId, QStringList cities) const {
  return call("POST", u"/drive/operators/apply"_s, u"Could not send the application."_s,
              kit::Map{{"businessId", businessId}, {"cities", cities}, {"note", u""_s}});
}

kit::Task<kit::Map> DriveService::listDriver(QString businessId, QString identifier, QString licenceNumber,
                                             QString licenceExpiry, kit::Map vehicle) const {
  return call("POST", cloud::ApiClient::path({u"drive"_s, u"operators"_s, businessId, u"drivers"_s}),
              u"Could not list this driver."_s,
              kit::Map{{"identifier", identifier}, {"licenceNumber", licenceNumber}, {"licenceExpiry", licenceExpiry},
                       {"vehicle", vehicle}});
}

kit::Task<kit::Map> DriveService::driverAction(QString businessId, QString uid, QString action, QString note) const {
  kit::Map body{{"action", action}};
  // An empty note is left out of the body here and in adminDriverAction, while adminOperatorAction
  // sends it even when empty.
  if (!note.isEmpty()) body.insert(u"note"_s, note);
  return call("POST", cloud::ApiClient::path({u"drive"_s, u"operators"_s, businessId, u"drivers"_s, uid}),
              u"Could not change this driver."_s, body);
}

kit::Task<kit::Map> DriveService::setDriverShare(QString businessId, double percent) const {
  return call("POST", cloud::ApiClient::path({u"drive"_s, u"operators"_s, businessId, u"share"_s}),
              u"Could not set the driver share."_s, kit::Map{{"driverSharePercent", percent}});
}

kit::Task<kit::Map> DriveService::adminOverview() const {
  return call("GET", u"/admin/drive/overview"_s, u"Could not read Talvik Ride."_s);
}

kit::Task<kit::List> DriveService::adminDrivers() const {
  auto calling = call("GET", u"/admin/drive/drivers"_s, u"Could not read the driver applications."_s);
  const kit::Map reply = co_await calling;
  co_return driveObjects(reply, "drivers");
}

kit::Task<kit::Map> DriveService::adminOperatorAction(QString businessId, QString action, QString note) const {
  return call("POST", cloud::ApiClient::path({u"admin"_s, u"drive"_s, u"operators"_s, businessId}),
              u"Could not change this operator."_s, kit::Map{{"action", action}, {"note", note}});
}

kit::Task<kit::Map> DriveService::adminDriverAction(QString uid, QString action, QString note) const {
  kit::Map body{{"action", action}};
  if (!note.isEmpty()) body.insert(u"note"_s, note);
  return call("POST", cloud::ApiClient::path({u"admin"_s, u"drive"_s, u"drivers"_s, uid}), u"Could not change this driver."_s, body);
}

kit::Task<QList<DriveArea>> DriveService::adminAreas() const {
  auto calling = call("GET", u"/admin/drive/areas"_s, u"Could not read the service areas."_s);
  const kit::Map reply = co_await calling;
  co_return driveAreasOf(reply);
}

kit::Task<QList<DriveArea>> DriveService::adminSaveArea(std::optional<QString> id, QString name, QString city, double lat,
                                                        double lng, double radiusKm, bool enabled) const {
  kit::Map body;
  // The id is sent only when the caller has one; without it the body carries no id at all. The
  // returned list is read from the reply to the save, so no second adminAreas call is needed to
  // show the result.
  if (id) body.insert(u"id"_s, *id);
  body.insert(u"name"_s, name);
  body.insert(u"city"_s, city);
  body.insert(u"lat"_s, lat);
  body.insert(u"lng"_s, lng);
  body.insert(u"radiusKm"_s, radiusKm);
  body.insert(u"enabled"_s, enabled);
  auto calling = call("POST", u"/admin/drive/areas"_s, u"Could not save the area."_s, body);
  const kit::Map reply = co_await calling;
  co_return driveAreasOf(reply);
}

// Removal goes to the same route as saving; the `remove` flag in the body tells the two apart.
kit::Task<kit::Map> DriveService::adminRemoveArea(QString id) const {
  return call("POST", u"/admin/drive/areas"_s, u"Could not remove the area."_s, kit::Map{{"id", id}, {"remove", true}});
}

kit::Stream<std::optional<DriveRide>> DriveService::watchRide(const QString &rideId) const {
  cloud::Firestore *db = AppCloud::firestore();
  // A slash in the id would add segments to the path and so name another place than a document
  // directly under rides. Such an id, an empty one or an absent Firestore gives a stream holding
  // just nullopt.
  if (!db || rideId.isEmpty() || rideId.contains(u'/')) return kit::Stream<std::optional<DriveRide>>::value(std::nullopt);
  return db->doc(u"rides/"_s + rideId).snapshots().map([](const cloud::DocumentSnapshot &doc) -> std::optional<DriveRide> {
    // A document that does not exist becomes nullopt, so a follower can tell a missing ride from
    // one with default values.
    if (!doc.exists()) return std::nullopt;
    return DriveRide::fromMap(doc.id(), doc.data());
  });
}

kit::Stream<std::optional<DrivePresence>> DriveService::watchPresence(const QString &uid) const {
  cloud::Firestore *db = AppCloud::firestore();
  // The same guard as in watchRide, needed because the uid becomes a path segment here too.
  if (!db || uid.isEmpty() || uid.contains(u'/')) return kit::Stream<std::optional<DrivePresence>>::value(std::nullopt);
  return db->doc(u"driveDrivers/"_s + uid).snapshots().map([](const cloud::DocumentSnapshot &doc) -> std::optional<DrivePresence> {
    if (!doc.exists()) return std::nullopt;
    return DrivePresence::fromMap(doc.data());
  });
}

kit::Task<QList<DriveDriver>> DriveService::myDriverRows() const {
  cloud::Firestore *db = AppCloud::firestore();
  const QString uid = AppCloud::currentUid();
  if (!db || uid.isEmpty()) co_return {};
  // A collection group query looks through the collections named drivers under every parent
  // document, so one read finds the user's rows at several businesses. The uid filter keeps out
  // the rows of other drivers.
  auto query = db->collectionGroup(u"drivers"_s).whereEqualTo(u"uid"_s, uid);
  auto reading = query.get();
  const cloud::QuerySnapshot snap = co_await reading;
  QList<DriveDriver> out;
  for (const cloud::DocumentSnapshot &doc : snap.docs()) {
    DriveDriver row = DriveDriver::fromMap(doc.id(), doc.data());
    // Removed rows are dropped after the read, so callers such as the driver screen can take an
    // empty list to mean that the user is listed nowhere.
    if (row.status != u"removed"_s) out << row;
  }
  co_return out;
}
