// Drivers and operators of the ride service: a person applies to drive their own car and staff decide;
// a business applies to run rides and staff decide; an approved operator lists its drivers, who accept,
// and its owner or managers approve, pause and remove them; the owner sets the drivers' share. Every
// row and figure here is written by these routes alone (the documents have no client write rule).
#include <QDate>
#include <QRegularExpression>

#include <cmath>
#include <vector>

#include "cloud/local/accounts/accounts.h"
#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/admin_access.h"
#include "cloud/local/api/common/business_roster.h"
#include "cloud/local/api/rides/drive_drivers.h"
#include "cloud/local/api/rides/drive_life.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/rules/chat_access.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace drive_drivers {

double operatorShareFor(double driverSharePercent) {
  return std::max(0.0, 100 - talvikFeePercent - driverSharePercent);
}

std::optional<DriverTerms> termsOf(Store &store, const QString &uid) {
  if (!business::isWellFormedId(uid)) return std::nullopt;
  QuerySpec spec;
  spec.collectionId = u"drivers"_s;
  spec.allDescendants = true;
  spec.filters.push_back(Filter::where(u"uid"_s, FilterOp::Equal, uid));
  spec.filters.push_back(Filter::where(u"status"_s, FilterOp::Equal, u"approved"_s));
  for (const Document &d : store.query(spec, Caller::serverRights())) {
    if (!d.path.startsWith(u"driveOperators/"_s)) continue;
    const QString businessId = d.data.value(u"businessId"_s).asString();
    DriverTerms t;
    t.operatorId = businessId;
    t.vehicle = d.data.value(u"vehicle"_s).asMap();
    t.displayName = d.data.value(u"displayName"_s).asString();
    t.talvikFeePercent = talvikFeePercent;
    if (businessId == ownCar) {
      t.driverSharePercent = ownCarDriverSharePercent;
      return t;
    }
    const auto op = readDocument(store, operatorPath(businessId));
    if (!op || op->value(u"status"_s).asString() != u"approved"_s) continue;
    t.operatorName = op->value(u"businessName"_s).asString();
    t.driverSharePercent = op->value(u"driverSharePercent"_s).optDouble().value_or(defaultDriverSharePercent);
    t.operatorSharePercent = operatorShareFor(t.driverSharePercent);
    return t;
  }
  return std::nullopt;
}

}  // namespace drive_drivers

namespace drive_operator_routes {

using namespace drive_drivers;
using wallet::refusal;

const QString badBusiness = u"We could not find that business."_s;
const QString notYourTeam = u"Only this business's team sees its Talvik Ride page."_s;
const QString onlyManagers = u"Only the owner or a manager runs Talvik Ride for this business."_s;

QString textIn(const std::optional<kit::Map> &m, const char *key) {
  return m ? m->value(QString::fromLatin1(key)).asString() : QString();
}

// A field of a map the caller sent, trimmed and cut to `longest` characters; a value that is not text
// counts as empty.
QString sentText(const kit::Map &m, const char *key, int longest) {
  const kit::Value v = m.value(QString::fromLatin1(key));
  return v.isString() ? v.asString().trimmed().left(longest) : QString();
}

QString personName(Store &store, const QString &uid) {
  const auto user = readDocument(store, u"users/"_s + uid);
  QString name = textIn(user, "displayName").trimmed();
  if (name.isEmpty()) name = textIn(user, "username").trimmed();
  if (name.isEmpty())
    if (const auto account = store.account(uid)) name = account->displayName.trimmed();
  return name.left(80);
}

bool hasVerifiedMark(Store &store, const QString &uid) {
  const auto user = readDocument(store, u"users/"_s + uid);
  return user && user->value(u"userVerified"_s).optBool() == std::optional<bool>(true);
}

std::optional<QString> businessNameOf(Store &store, const QString &businessId) {
  const auto profile = readDocument(store, u"businessProfiles/"_s + businessId);
  const auto details = readDocument(store, u"aiBusinessProfiles/"_s + businessId);
  if (!profile && !details) return std::nullopt;
  QString name = textIn(profile, "businessName").trimmed();
  if (name.isEmpty()) name = textIn(details, "businessName").trimmed();
  return name.left(120);
}

// A licence expiry as sent: empty, or a real date that has not passed. The refusal otherwise.
std::optional<Response> badExpiry(const QString &expiry) {
  if (expiry.isEmpty()) return std::nullopt;
  const QDate date = QDate::fromString(expiry, u"yyyy-MM-dd"_s);
  if (!date.isValid()) return refusal(400, u"Enter the licence expiry as YYYY-MM-DD."_s);
  if (date < kit::Clock::now().date()) return refusal(400, u"This driving licence has expired."_s);
  return std::nullopt;
}

// The car as sent: the four texts a rider checks before getting in, and an optional year.
struct Car {
  kit::Map map;
  std::optional<Response> refused;
};

Car carOf(const kit::Value &sent, bool colourNeeded) {
  const kit::Map v = sent.isMap() ? sent.asMap() : kit::Map{};
  Car car;
  const QString make = sentText(v, "make", 40), model = sentText(v, "model", 40), colour = sentText(v, "colour", 30);
  const QString plate = sentText(v, "plate", 15).toUpper(), year = sentText(v, "year", 4);
  if (make.isEmpty()) car.refused = refusal(400, u"Enter the make."_s);
  else if (model.isEmpty()) car.refused = refusal(400, u"Enter the model."_s);
  else if (colourNeeded && colour.isEmpty()) car.refused = refusal(400, u"Enter the colour."_s);
  else if (plate.isEmpty()) car.refused = refusal(400, u"Enter the plate number."_s);
  else if (!year.isEmpty()) {
    static const QRegularExpression digits(u"^\\d{4}$"_s);
    const int y = year.toInt();
    if (!digits.match(year).hasMatch() || y < 1980 || y > kit::Clock::now().date().year() + 1)
      car.refused = refusal(400, u"Enter the car's year, for example 2015."_s);
  }
  car.map = kit::Map{{"make", make}, {"model", model}, {"colour", colour}, {"plate", plate}, {"year", year}};
  return car;
}

// The approved rows of `uid` outside `businessId`: a person drives for one business at a time.
bool drivesElsewhere(Store &store, const QString &uid, const QString &businessId) {
  QuerySpec spec;
  spec.collectionId = u"drivers"_s;
  spec.allDescendants = true;
  spec.filters.push_back(Filter::where(u"uid"_s, FilterOp::Equal, uid));
  spec.filters.push_back(Filter::where(u"status"_s, FilterOp::Equal, u"approved"_s));
  for (const Document &d : store.query(spec, Caller::serverRights()))
    if (d.path.startsWith(u"driveOperators/"_s) && d.data.value(u"businessId"_s).asString() != businessId) return true;
  return false;
}

// An approved driver gets the presence document dispatch reads (offline until they go online);
// the ride's figures already there are kept.
void openPresence(ServerTransaction &tx, const QString &uid, const QString &operatorId, const QString &operatorName,
                  const kit::Map &vehicle) {
  const auto presence = tx.get(presencePath(uid));
  kit::Map fields{{"online", false}, {"operatorId", operatorId}, {"operatorName", operatorName}, {"vehicle", vehicle}};
  if (!presence) {
    fields.insert(u"activeRideId"_s, QString());
    fields.insert(u"offerRideId"_s, QString());
    fields.insert(u"ratingSum"_s, qint64(0));
    fields.insert(u"ratingCount"_s, qint64(0));
  }
  tx.set(presencePath(uid), fields, true);
}

// A driver who may no longer drive for `operatorId` goes offline at once.
void closePresence(ServerTransaction &tx, const QString &uid, const QString &operatorId) {
  const auto presence = tx.get(presencePath(uid));
  if (presence && presence->value(u"operatorId"_s).asString() == operatorId)
    tx.set(presencePath(uid), kit::Map{{"online", false}, {"updatedAt", utcIsoNow()}}, true);
}

// A notice to one person, in the ride service's kind, which opens driver mode or the business page
// (by `action`) when tapped; it joins `tx`.
void notifyDrive(ServerTransaction &tx, const QString &to, const QString &action, const QString &title, const QString &body,
                 const QString &businessId) {
  tx.set(u"notifications/drive_"_s + wallet::randomId(), kit::Map{{"from", ownCar},
                                                                  {"to", to},
                                                                  {"title", title},
                                                                  {"body", body},
                                                                  {"type", "drive"},
                                                                  {"action", action},
                                                                  {"businessId", businessId},
                                                                  {"createdAt", kit::isoUtc(kit::Clock::nowUtc())},
                                                                  {"sent", false}});
}

// One step of a driver row's life: the statuses it may leave, the one it reaches, and the sentence
// when the row is elsewhere.
struct Step {
  QStringList from;
  QString to;
  QString success;
  bool noteNeeded = false;
  bool opensPresence = false;
};

std::optional<Step> stepFor(const QString &action, bool staff) {
  if (action == u"approve"_s)
    return Step{{u"accepted"_s}, u"approved"_s, u"Approved to drive."_s, false, true};
  if (action == u"suspend"_s) return Step{{u"approved"_s}, u"suspended"_s, u"Paused."_s, true, false};
  if (action == u"reinstate"_s) return Step{{u"suspended"_s}, u"approved"_s, u"Back on the road."_s, false, true};
  if (action == u"remove"_s)
    return Step{{u"invited"_s, u"accepted"_s, u"approved"_s, u"suspended"_s}, u"removed"_s, u"Removed."_s, true, false};
  if (staff && action == u"decline"_s) return Step{{u"accepted"_s}, u"removed"_s, u"Declined."_s, true, false};
  return std::nullopt;
}

// Moves the row of `uid` in `businessId` by `action`; both the business's managers and staff (for the
// own-car rows) come here once their right is checked. A staff member's decision (`adminId` not empty)
// commits with its audit record.
Response moveDriver(Store &store, const QString &businessId, const QString &uid, const QString &action, const QString &note,
                    bool staff, const QString &operatorName, const QString &adminId = {}) {
  const auto step = stepFor(action, staff);
  if (!step)
    return refusal(400, staff ? u"Choose approve, decline, suspend, reinstate or remove."_s
                              : u"Choose approve, suspend, reinstate or remove."_s);
  if (step->noteNeeded && note.isEmpty()) return refusal(400, u"Say why, so the driver knows."_s);
  if (step->opensPresence) {
    if (!hasVerifiedMark(store, uid))
      return refusal(409, u"This driver needs the Talvik verification mark (BVN) first."_s, u"NOT_VERIFIED"_s);
    if (drivesElsewhere(store, uid, businessId))
      return refusal(409, u"This driver already drives for another business."_s, u"DRIVES_ELSEWHERE"_s);
  }
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const auto row = tx.get(rowPath(businessId, uid));
    if (!row) return refusal(404, u"We could not find that driver."_s);
    const QString status = row->value(u"status"_s).asString();
    if (!step->from.contains(status))
      return refusal(409, u"This driver is %1 now; that change does not apply."_s.arg(status.isEmpty() ? u"unlisted"_s : status),
                     u"WRONG_STATUS"_s);
    const QString now = utcIsoNow();
    kit::Map change{{"status", step->to}, {"note", note}, {"updatedAt", now}};
    if (!adminId.isEmpty()) {
      change.insert(u"decidedBy"_s, adminId);
      change.insert(u"decidedAt"_s, now);
    }
    tx.update(rowPath(businessId, uid), change);
    if (!adminId.isEmpty()) {
      admin::recordDecision(tx, adminId,
                            admin::Decision{u"drive_driver_"_s + action, u"driver"_s, uid, note,
                                            kit::Map{{"from", status}, {"to", step->to}, {"businessId", businessId}}},
                            now);
    }
    if (step->opensPresence) openPresence(tx, uid, businessId, operatorName, row->value(u"vehicle"_s).asMap());
    else closePresence(tx, uid, businessId);
    if (action == u"approve"_s)
      notifyDrive(tx, uid, u"drive_driver_approved"_s, u"You can drive now"_s,
                  businessId == ownCar ? u"Talvik approved you to drive your own car. Go online to take rides."_s
                                       : operatorName + u" approved you to drive. Go online to take rides."_s,
                  businessId);
    return Response::ofJson(kit::Map{{"status", true}, {"message", step->success}, {"driverStatus", step->to}});
  });
}

// The caller's role in the business, or the refusal for an id that names none.
std::optional<business::TeamRole> roleOfCaller(Store &store, const QString &businessId, const QString &uid) {
  return runServerTransaction(store, [&](ServerTransaction &tx) { return business::roleIn(tx, businessId, uid); });
}

kit::Map rowForView(const Document &d) {
  kit::Map m = d.data;
  if (m.value(u"uid"_s).asString().isEmpty()) m.insert(u"uid"_s, d.id());
  return m;
}

kit::List rowsOf(Store &store, const QString &businessId) {
  QuerySpec spec;
  spec.collectionPath = operatorPath(businessId) + u"/drivers"_s;
  spec.orderBy.push_back({u"listedAt"_s, false});
  kit::List out;
  for (const Document &d : store.query(spec, Caller::serverRights())) out.push_back(rowForView(d));
  return out;
}

kit::Map configMap() {
  return kit::Map{{"talvikFeePercent", qint64(talvikFeePercent)},
                  {"defaultDriverSharePercent", defaultDriverSharePercent},
                  {"minDriverSharePercent", minDriverSharePercent},
                  {"maxDriverSharePercent", maxDriverSharePercent}};
}

Response operatorView(Store &store, const Request &r) {
  const QString businessId = r.param(u"businessId"_s);
  if (!business::isWellFormedId(businessId) || businessId == ownCar) return refusal(404, badBusiness);
  const auto role = roleOfCaller(store, businessId, r.uid);
  const auto ownRow = readDocument(store, rowPath(businessId, r.uid));
  const bool isDriver = ownRow && textIn(ownRow, "status") != u"removed"_s;
  if (!role && !isDriver) return refusal(403, notYourTeam, u"FORBIDDEN"_s);
  const auto op = readDocument(store, operatorPath(businessId));
  kit::Map operatorMap;
  if (op) {
    for (const char *key : {"status", "businessName", "cities", "driverSharePercent", "decisionNote"})
      operatorMap.insert(QString::fromLatin1(key), op->value(QString::fromLatin1(key)));
  } else {
    operatorMap.insert(u"status"_s, QString());
    operatorMap.insert(u"businessName"_s, businessNameOf(store, businessId).value_or(QString()));
  }
  kit::List drivers;
  if (business::manages(role)) {
    // A removed driver has left the business's list; listing them again starts a new row.
    for (const kit::Value &row : rowsOf(store, businessId))
      if (row.asMap().value(u"status"_s).asString() != u"removed"_s) drivers.push_back(row);
  } else if (isDriver) {
    kit::Map own = *ownRow;
    own.insert(u"uid"_s, r.uid);
    drivers.push_back(own);
  }
  return Response::ofJson(kit::Map{{"status", true},
                                   {"operator", operatorMap},
                                   {"config", configMap()},
                                   {"drivers", drivers},
                                   {"role", role ? business::roleName(*role) : QString()},
                                   {"isDriver", isDriver}});
}

Response applyAsOperator(Store &store, const Request &r) {
  const kit::Map body = bodyObject(r);
  const QString businessId = sentText(body, "businessId", 128);
  if (!business::isWellFormedId(businessId) || businessId == ownCar) return refusal(404, badBusiness);
  if (!business::manages(roleOfCaller(store, businessId, r.uid))) return refusal(403, onlyManagers, u"FORBIDDEN"_s);
  const auto businessName = businessNameOf(store, businessId);
  if (!businessName) return refusal(409, u"Set up your business before you run rides."_s, u"NO_BUSINESS"_s);
  QStringList cities;
  const kit::Value sent = body.value(u"cities"_s);
  if (sent.isList())
    for (const kit::Value &c : sent.asList()) {
      const QString city = c.isString() ? c.asString().trimmed().left(40) : QString();
      if (!city.isEmpty() && !cities.contains(city, Qt::CaseInsensitive)) cities << city;
    }
  if (cities.isEmpty()) return refusal(400, u"Name the cities you will run in."_s);
  if (cities.size() > 10) return refusal(400, u"Name at most 10 cities."_s);
  const QString note = sentText(body, "note", 500);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const auto op = tx.get(operatorPath(businessId));
    const QString status = textIn(op, "status");
    if (status == u"applied"_s) return refusal(409, u"Your application is with Talvik already."_s, u"OPEN_APPLICATION"_s);
    if (status == u"approved"_s) return refusal(409, u"This business already runs Talvik Ride."_s, u"OPERATOR"_s);
    if (status == u"suspended"_s) return refusal(409, u"Talvik has paused this business's rides."_s, u"SUSPENDED"_s);
    const double share = op ? op->value(u"driverSharePercent"_s).optDouble().value_or(defaultDriverSharePercent)
                            : defaultDriverSharePercent;
    kit::List cityList;
    for (const QString &c : cities) cityList.push_back(c);
    const QString now = utcIsoNow();
    tx.set(operatorPath(businessId), kit::Map{{"businessId", businessId},
                                              {"businessName", *businessName},
                                              {"status", "applied"},
                                              {"cities", cityList},
                                              {"note", note},
                                              {"driverSharePercent", share},
                                              {"operatorSharePercent", operatorShareFor(share)},
                                              {"talvikFeePercent", talvikFeePercent},
                                              {"decisionNote", QString()},
                                              {"appliedBy", r.uid},
                                              {"appliedAt", now},
                                              {"updatedAt", now}});
    return Response::ofJson(kit::Map{{"status", true}, {"operatorStatus", "applied"}});
  });
}

// The account an e-mail address, a phone number or a user name names; empty when none.
QString personNamed(Store &store, Accounts *accounts, QString identifier) {
  identifier = identifier.trimmed();
  if (identifier.isEmpty() || !accounts) return {};
  if (identifier.contains(u'@') && !identifier.startsWith(u'@')) {
    const QString email = Accounts::normaliseEmail(identifier);
    if (Accounts::isPhoneSignInEmail(email)) return {};
    const auto user = accounts->findByEmail(email);
    return user ? user->uid : QString();
  }
  QString number = identifier;
  number.remove(QRegularExpression(u"[\\s().-]"_s));
  static const QRegularExpression phone(u"^\\+?\\d{7,15}$"_s);
  if (phone.match(number).hasMatch()) {
    if (number.startsWith(u'0')) number = u"+234"_s + number.mid(1);
    if (!number.startsWith(u'+')) number.prepend(u'+');
    const auto user = accounts->findByPhoneSignIn(number);
    return user ? user->uid : QString();
  }
  QString name = identifier.startsWith(u'@') ? identifier.mid(1) : identifier;
  name = name.trimmed().toLower();
  if (!business::isWellFormedId(name)) return {};
  const auto claim = readDocument(store, u"usernames/"_s + name);
  return claim ? claim->value(u"uid"_s).asString() : QString();
}

// The operator's managers act on its drivers once Talvik has approved it.
std::optional<Response> notManagingAnApprovedOperator(Store &store, const QString &businessId, const QString &uid,
                                                      QString *operatorName = nullptr) {
  if (!business::isWellFormedId(businessId) || businessId == ownCar) return refusal(404, badBusiness);
  if (!business::manages(roleOfCaller(store, businessId, uid))) return refusal(403, onlyManagers, u"FORBIDDEN"_s);
  const auto op = readDocument(store, operatorPath(businessId));
  if (textIn(op, "status") != u"approved"_s)
    return refusal(409, u"Talvik has to approve this business as an operator first."_s, u"NOT_OPERATOR"_s);
  if (operatorName) *operatorName = textIn(op, "businessName");
  return std::nullopt;
}

Response listDriver(Store &store, Accounts *accounts, const Request &r) {
  const QString businessId = r.param(u"businessId"_s);
  QString operatorName;
  if (auto refused = notManagingAnApprovedOperator(store, businessId, r.uid, &operatorName)) return *refused;
  const kit::Map body = bodyObject(r);
  const QString identifier = sentText(body, "identifier", 120);
  if (identifier.isEmpty()) return refusal(400, u"Enter the driver's email, phone number or @username."_s);
  const QString licence = sentText(body, "licenceNumber", 30).toUpper();
  if (licence.isEmpty()) return refusal(400, u"Enter the driving licence number."_s);
  const QString expiry = sentText(body, "licenceExpiry", 10);
  if (auto refused = badExpiry(expiry)) return *refused;
  const Car car = carOf(body.value(u"vehicle"_s), false);
  if (car.refused) return *car.refused;
  const QString uid = personNamed(store, accounts, identifier);
  // One answer for nobody and for someone not yet verified, so the form tells nobody who has an account.
  if (uid.isEmpty() || !readDocument(store, u"users/"_s + uid) || !hasVerifiedMark(store, uid))
    return refusal(404, u"We could not find a verified Talvik account for that. Drivers need the Talvik verification mark."_s,
                   u"NO_PERSON"_s);
  const QString name = personName(store, uid);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const auto row = tx.get(rowPath(businessId, uid));
    if (row && textIn(row, "status") != u"removed"_s)
      return refusal(409, u"This driver is already on your list."_s, u"LISTED"_s);
    const QString now = utcIsoNow();
    tx.set(rowPath(businessId, uid), kit::Map{{"uid", uid},
                                              {"businessId", businessId},
                                              {"displayName", name},
                                              {"status", "invited"},
                                              {"licenceNumber", licence},
                                              {"licenceExpiry", expiry},
                                              {"vehicle", car.map},
                                              {"note", QString()},
                                              {"listedBy", r.uid},
                                              {"listedAt", now},
                                              {"updatedAt", now}});
    notifyDrive(tx, uid, u"drive_invite"_s, u"You were listed as a driver"_s,
                operatorName + u" listed you as a driver on Talvik Ride. Accept to start."_s, businessId);
    return Response::ofJson(kit::Map{{"status", true}, {"uid", uid}, {"driverStatus", "invited"}});
  });
}

Response driverAction(Store &store, const Request &r) {
  const QString businessId = r.param(u"businessId"_s);
  QString operatorName;
  if (auto refused = notManagingAnApprovedOperator(store, businessId, r.uid, &operatorName)) return *refused;
  const QString uid = r.param(u"uid"_s);
  if (!business::isWellFormedId(uid)) return refusal(404, u"We could not find that driver."_s);
  const kit::Map body = bodyObject(r);
  return moveDriver(store, businessId, uid, sentText(body, "action", 20), sentText(body, "note", 300), false, operatorName);
}

Response setDriverShare(Store &store, const Request &r) {
  const QString businessId = r.param(u"businessId"_s);
  if (!business::isWellFormedId(businessId) || businessId == ownCar) return refusal(404, badBusiness);
  const auto role = roleOfCaller(store, businessId, r.uid);
  if (!role || *role != business::TeamRole::Owner)
    return refusal(403, u"Only the owner can change the driver share."_s, u"FORBIDDEN"_s);
  const auto sent = bodyObject(r).value(u"driverSharePercent"_s).optDouble();
  const QString bounds = u"Set a share between %1% and %2%."_s.arg(minDriverSharePercent).arg(maxDriverSharePercent);
  if (!sent || !std::isfinite(*sent)) return refusal(400, bounds);
  const double share = std::round(*sent * 10) / 10;
  if (share < minDriverSharePercent || share > maxDriverSharePercent) return refusal(400, bounds);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const auto op = tx.get(operatorPath(businessId));
    const QString status = textIn(op, "status");
    if (status.isEmpty() || status == u"declined"_s) return refusal(409, u"Apply to run rides first."_s, u"NOT_OPERATOR"_s);
    tx.update(operatorPath(businessId), kit::Map{{"driverSharePercent", share},
                                                 {"operatorSharePercent", operatorShareFor(share)},
                                                 {"talvikFeePercent", talvikFeePercent},
                                                 {"updatedAt", utcIsoNow()}});
    return Response::ofJson(kit::Map{{"status", true}, {"driverSharePercent", share}});
  });
}

Response applyToDrive(Store &store, const Request &r) {
  const kit::Map body = bodyObject(r);
  const QString licence = sentText(body, "licenceNumber", 30).toUpper();
  if (licence.isEmpty()) return refusal(400, u"Enter your licence number."_s);
  const QString expiry = sentText(body, "licenceExpiry", 10);
  if (auto refused = badExpiry(expiry)) return *refused;
  const Car car = carOf(body.value(u"vehicle"_s), true);
  if (car.refused) return *car.refused;
  const QString city = sentText(body, "city", 40);
  const QString name = personName(store, r.uid);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const auto row = tx.get(rowPath(ownCar, r.uid));
    const QString status = textIn(row, "status");
    if (status == u"accepted"_s) return refusal(409, u"Your application is with Talvik already."_s, u"OPEN_APPLICATION"_s);
    if (status == u"approved"_s) return refusal(409, u"You already drive with Talvik Ride."_s, u"DRIVER"_s);
    if (status == u"suspended"_s)
      return refusal(409, u"Talvik has paused your driving. Write to support to talk about it."_s, u"SUSPENDED"_s);
    const QString now = utcIsoNow();
    tx.set(rowPath(ownCar, r.uid), kit::Map{{"uid", r.uid},
                                            {"businessId", ownCar},
                                            {"displayName", name},
                                            {"status", "accepted"},
                                            {"licenceNumber", licence},
                                            {"licenceExpiry", expiry},
                                            {"vehicle", car.map},
                                            {"city", city},
                                            {"note", QString()},
                                            {"listedAt", now},
                                            {"appliedAt", now},
                                            {"updatedAt", now}});
    return Response::ofJson(kit::Map{{"status", true}, {"driverStatus", "accepted"}});
  });
}

Response respondToInvite(Store &store, const Request &r) {
  const kit::Map body = bodyObject(r);
  const QString businessId = sentText(body, "businessId", 128);
  const kit::Value accept = body.value(u"accept"_s);
  if (!business::isWellFormedId(businessId) || businessId == ownCar) return refusal(404, badBusiness);
  if (!accept.isBool()) return refusal(400, u"Accept or decline the invitation."_s);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const auto row = tx.get(rowPath(businessId, r.uid));
    if (textIn(row, "status") != u"invited"_s)
      return refusal(404, u"There is no invitation from this business."_s, u"NO_INVITATION"_s);
    const QString to = accept.asBool() ? u"accepted"_s : u"removed"_s;
    tx.update(rowPath(businessId, r.uid),
              kit::Map{{"status", to}, {"respondedAt", utcIsoNow()}, {"updatedAt", utcIsoNow()}});
    if (accept.asBool())
      notifyDrive(tx, businessId, u"drive_driver_accepted"_s, u"A driver accepted"_s,
                  textIn(row, "displayName") + u" accepted your listing. Approve them in Talvik Ride."_s, businessId);
    return Response::ofJson(kit::Map{{"status", true}, {"driverStatus", to}});
  });
}


Response adminDrivers(Store &store) {
  QuerySpec spec;
  spec.collectionPath = operatorPath(ownCar) + u"/drivers"_s;
  spec.orderBy.push_back({u"appliedAt"_s, true});
  kit::List out;
  for (const Document &d : store.query(spec, Caller::serverRights())) {
    kit::Map m = rowForView(d);
    m.insert(u"verified"_s, hasVerifiedMark(store, m.value(u"uid"_s).asString()));
    out.push_back(m);
  }
  return Response::ofJson(kit::Map{{"status", true}, {"drivers", out}});
}

Response adminOperatorAction(Store &store, const Request &r) {
  const QString businessId = r.param(u"businessId"_s);
  if (!business::isWellFormedId(businessId) || businessId == ownCar) return refusal(404, badBusiness);
  if (auto own = admin::refuseOwnBusiness(store, businessId, r.uid, u"You cannot decide on a business whose team you manage."_s))
    return *own;
  const kit::Map body = bodyObject(r);
  const QString action = sentText(body, "action", 20);
  const admin::Note sentNote = admin::noteOf(r, "note");
  if (sentNote.refused) return *sentNote.refused;
  const QString note = sentNote.text;
  struct OperatorStep {
    const char *action, *from, *to;
    bool noteNeeded;
  };
  // A declined business may be approved again, as a paused one may.
  static const OperatorStep steps[] = {{"approve", "applied", "approved", false},
                                       {"decline", "applied", "declined", true},
                                       {"suspend", "approved", "suspended", true},
                                       {"reinstate", "suspended", "approved", false},
                                       {"reinstate", "declined", "approved", false}};
  std::vector<const OperatorStep *> matching;
  for (const OperatorStep &s : steps)
    if (action == QLatin1String(s.action)) matching.push_back(&s);
  if (matching.empty()) return refusal(400, u"Choose approve, decline, suspend or reinstate."_s);
  const OperatorStep *step = matching.front();
  if (step->noteNeeded && note.isEmpty()) return refusal(400, u"Add a short note explaining the decision."_s);
  const QList<QString> approvedDrivers = [&] {
    QList<QString> out;
    for (const kit::Value &v : rowsOf(store, businessId))
      if (v.asMap().value(u"status"_s).asString() == u"approved"_s) out << v.asMap().value(u"uid"_s).asString();
    return out;
  }();
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const auto op = tx.get(operatorPath(businessId));
    if (!op) return refusal(404, u"This business has not applied to run rides."_s);
    for (const OperatorStep *s : matching)
      if (textIn(op, "status") == QLatin1String(s->from)) step = s;
    if (textIn(op, "status") != QLatin1String(step->from))
      return refusal(409, u"This operator is %1 now; that decision does not apply."_s.arg(textIn(op, "status")), u"WRONG_STATUS"_s);
    const QString now = utcIsoNow();
    const QString to = QString::fromLatin1(step->to);
    tx.update(operatorPath(businessId),
              kit::Map{{"status", to}, {"decisionNote", note}, {"decidedBy", r.uid}, {"decidedAt", now}, {"updatedAt", now}});
    admin::recordDecision(tx, r.uid,
                          admin::Decision{u"drive_operator_"_s + action, u"business"_s, businessId, note,
                                          kit::Map{{"from", textIn(op, "status")}, {"to", to}}},
                          now);
    const QString body = to == u"approved"_s ? u"Talvik approved your business to run rides. List your drivers in Talvik Ride."_s
                         : to == u"declined"_s ? u"Talvik declined your application to run rides: "_s + note
                                               : u"Talvik paused your business's rides: "_s + note;
    notifyDrive(tx, businessId, u"drive_operator"_s, u"Talvik Ride"_s, body, businessId);
    // A paused operator's drivers stop taking rides with it.
    if (QLatin1String(step->to) == u"suspended"_s)
      for (const QString &uid : approvedDrivers) closePresence(tx, uid, businessId);
    return Response::ofJson(kit::Map{{"status", true}, {"operatorStatus", QString::fromLatin1(step->to)}});
  });
}

// The day's and the moment's figures of the ride service for staff, and every operator.
Response adminOverview(Store &store) {
  const auto countOf = [&store](QuerySpec spec) { return qint64(store.query(spec, Caller::serverRights()).size()); };
  const QDateTime now = kit::Clock::nowUtc();
  const qint64 nowMs = now.toMSecsSinceEpoch();
  qint64 online = 0, onlineSeconds = 0;
  {
    QuerySpec spec;
    spec.collectionPath = u"driveDrivers"_s;
    for (const Document &d : store.query(spec, Caller::serverRights())) {
      if (drive_routes::presenceFresh(d.data)) ++online;
      onlineSeconds += drive_routes::onlineSecondsToday(d.data, nowMs);
    }
  }
  QuerySpec active;
  active.collectionPath = u"rides"_s;
  active.filters.push_back(Filter::where(
      u"status"_s, FilterOp::In, kit::List{u"requested"_s, u"offered"_s, u"accepted"_s, u"arriving"_s, u"started"_s}));
  QuerySpec applied;
  applied.collectionPath = u"driveOperators"_s;
  applied.filters.push_back(Filter::where(u"status"_s, FilterOp::Equal, u"applied"_s));
  QuerySpec drivers;
  drivers.collectionPath = operatorPath(ownCar) + u"/drivers"_s;
  drivers.filters.push_back(Filter::where(u"status"_s, FilterOp::Equal, u"accepted"_s));
  // The last 24 hours of requests.
  QuerySpec today;
  today.collectionPath = u"rides"_s;
  today.filters.push_back(Filter::where(u"requestedAt"_s, FilterOp::GreaterOrEqual, kit::isoUtc(now.addSecs(-24 * 3600))));
  qint64 ridesDay = 0, completedDay = 0, noDriversDay = 0, fareDayKobo = 0;
  qint64 pickups = 0, pickupSeconds = 0;
  for (const Document &d : store.query(today, Caller::serverRights())) {
    ++ridesDay;
    // From the request to the driver at the pickup, both written by this server.
    const auto asked = kit::parseIso(d.data.value(u"requestedAt"_s).asString());
    const auto arrived = kit::parseIso(d.data.value(u"arrivedAt"_s).asString());
    if (asked && arrived && *arrived >= *asked) {
      ++pickups;
      pickupSeconds += asked->secsTo(*arrived);
    }
    const QString status = d.data.value(u"status"_s).asString();
    if (status == u"completed"_s) {
      ++completedDay;
      fareDayKobo += d.data.value(u"fareKobo"_s).asInt();
    } else if (status == u"no_drivers"_s) {
      ++noDriversDay;
    }
  }
  QuerySpec all;
  all.collectionPath = u"driveOperators"_s;
  kit::List operators;
  for (const Document &d : store.query(all, Caller::serverRights()))
    operators.push_back(kit::Map{{"id", d.id()},
                                 {"businessName", d.data.value(u"businessName"_s)},
                                 {"status", d.data.value(u"status"_s)},
                                 {"cities", d.data.value(u"cities"_s)},
                                 {"driverSharePercent", d.data.value(u"driverSharePercent"_s)},
                                 {"note", d.data.value(u"note"_s)},
                                 {"decisionNote", d.data.value(u"decisionNote"_s)}});
  const kit::Map counts{{"driversOnline", online},
                        {"ridesActive", countOf(active)},
                        {"operatorsApplied", countOf(applied)},
                        {"driversApplied", countOf(drivers)},
                        {"ridesDay", ridesDay},
                        {"completedDay", completedDay},
                        {"noDriversDay", noDriversDay},
                        {"fareDayKobo", fareDayKobo}};
  // A measure with nothing to measure yet is left out, and the page shows it as unknown.
  const double onlineHours = double(onlineSeconds) / 3600.0;
  kit::Map measures{{"onlineHoursToday", std::round(onlineHours * 100) / 100}};
  if (ridesDay) measures.insert(u"noDriverRate"_s, double(noDriversDay) / double(ridesDay));
  if (pickups) measures.insert(u"avgPickupS"_s, qint64(std::llround(double(pickupSeconds) / double(pickups))));
  if (onlineSeconds >= 60) measures.insert(u"tripsPerOnlineHour"_s, double(completedDay) / onlineHours);
  return Response::ofJson(kit::Map{{"status", true}, {"counts", counts}, {"measures", measures}, {"operators", operators}});
}

}  // namespace drive_operator_routes

void registerDriveOperatorRoutes(Router &router, ApiContext &context) {
  using namespace drive_operator_routes;
  Store *store = context.store;
  Accounts *accounts = context.accounts;

  router.add("POST", u"/api/drive/driver/apply"_s, Access::SignedIn, [store](const Request &r) { return applyToDrive(*store, r); });
  router.add("POST", u"/api/drive/driver/respond"_s, Access::SignedIn,
             [store](const Request &r) { return respondToInvite(*store, r); });
  router.add("POST", u"/api/drive/operators/apply"_s, Access::SignedIn,
             [store](const Request &r) { return applyAsOperator(*store, r); });
  router.add("GET", u"/api/drive/operators/{businessId}"_s, Access::SignedIn,
             [store](const Request &r) { return operatorView(*store, r); });
  router.add("POST", u"/api/drive/operators/{businessId}/drivers"_s, Access::SignedIn,
             [store, accounts](const Request &r) { return listDriver(*store, accounts, r); });
  router.add("POST", u"/api/drive/operators/{businessId}/drivers/{uid}"_s, Access::SignedIn,
             [store](const Request &r) { return driverAction(*store, r); });
  router.add("POST", u"/api/drive/operators/{businessId}/share"_s, Access::SignedIn,
             [store](const Request &r) { return setDriverShare(*store, r); });

  router.add("GET", u"/api/admin/drive/overview"_s, Access::Staff, [store](const Request &) { return adminOverview(*store); });
  router.add("GET", u"/api/admin/drive/drivers"_s, Access::Staff, [store](const Request &) { return adminDrivers(*store); });
  router.add("POST", u"/api/admin/drive/drivers/{uid}"_s, Access::Staff, [store](const Request &r) {
    const QString uid = r.param(u"uid"_s);
    if (!business::isWellFormedId(uid)) return refusal(404, u"We could not find that driver."_s);
    const admin::Note note = admin::noteOf(r, "note");
    if (note.refused) return *note.refused;
    return moveDriver(*store, ownCar, uid, sentText(bodyObject(r), "action", 20), note.text, true, QString(), r.uid);
  });
  router.add("POST", u"/api/admin/drive/operators/{businessId}"_s, Access::Staff, [store](const Request &r) {
    return adminOperatorAction(*store, r);
  });
}

}  // namespace cloud::local
