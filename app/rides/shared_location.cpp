/*
 * Converts a chat message's location between its stored map and a typed value, and derives the
 * labels, preview and maps links from that value. Reading is strict about the coordinates and
 * lenient about the rest; writing leaves out empty optional fields, which read back as their
 * defaults. The links share one builder, so their encoding is the same. LocationPickResult nests
 * the same map beside an optional duration. Apart from this, a scan of the installed desktop
 * entries tells whether a geo: handler exists, and its answer is kept for the process.
 */
#include "app/rides/shared_location.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

#include <QUrlQuery>

#include <cmath>

#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace {

// Fixed notation with a dot in every locale; the sixth decimal is about 11 cm of latitude.
QString sixDecimals(double value) { return QString::number(value, 'f', 6); }

std::optional<QDateTime> isoTextOf(const kit::Value &value) {
  if (!value.isString()) return std::nullopt;
  return kit::parseIso(value.asString());
}

QString plainTextOf(const kit::Value &value) { return value.isString() ? value.asString() : QString(); }

const QString mapsHost = u"https://www.google.com"_s;

// Query values form-encoded, as a browser sends a form: the comma goes out as %2C, a blank as "+".
QString formEncoded(const QString &text) {
  // A plus sign in the text is already %2B when blanks become "+", so the two stay apart: "a b+c"
  // gives "a+b%2Bc".
  return QString::fromLatin1(QUrl::toPercentEncoding(text, "*")).replace(u"%20"_s, u"+"_s);
}

QUrl mapsLink(const QString &path, const QList<std::pair<QString, QString>> &items) {
  QString query;
  for (const auto &[key, value] : items) {
    if (!query.isEmpty()) query += u'&';
    query += formEncoded(key) + u'=' + formEncoded(value);
  }
  QUrl url(mapsHost + path);
  // The query is encoded by now, so it is handed over strictly, without the repairs of the
  // tolerant mode.
  url.setQuery(query, QUrl::StrictMode);
  return url;
}

}  // namespace

// Checks nothing: the coordinate ranges are enforced only in fromMap().
SharedLocation::SharedLocation(Kind kind, double lat, double lng, double accuracy, QString name, QString address,
                               QString placeId, QDateTime updatedAt, std::optional<QDateTime> liveUntil, bool stopped)
    : k(kind),
      la(lat),
      ln(lng),
      acc(accuracy),
      placeName(std::move(name)),
      placeAddress(std::move(address)),
      place(std::move(placeId)),
      updated(std::move(updatedAt)),
      until(std::move(liveUntil)),
      isStopped(stopped) {}

// These words are the stored format that fromMap() compares with, so both must change together.
QString SharedLocation::kindName(Kind kind) {
  switch (kind) {
    case Kind::current: return u"current"_s;
    case Kind::live: return u"live"_s;
    case Kind::place: break;
  }
  return u"place"_s;
}

std::optional<SharedLocation> SharedLocation::fromMap(const std::optional<kit::Map> &map) {
  if (!map) return std::nullopt;
  const kit::Value &lat = map->value(u"lat"_s);
  const kit::Value &lng = map->value(u"lng"_s);
  if (!lat.isNumber() || !lng.isNumber()) return std::nullopt;
  const double la = lat.toDouble();
  const double ln = lng.toDouble();
  // NaN needs its own test because its comparisons with 90 and 180 are false and would let it
  // through. The limits themselves pass: latitude 90 is accepted, 90.1 is not.
  if (std::isnan(la) || std::isnan(ln) || std::fabs(la) > 90 || std::fabs(ln) > 180) return std::nullopt;
  const kit::Value &kindValue = map->value(u"kind"_s);
  // A missing or unknown kind reads as a place.
  Kind kind = Kind::place;
  if (kindValue.isString()) {
    if (kindValue.asString() == u"current"_s) kind = Kind::current;
    else if (kindValue.asString() == u"live"_s) kind = Kind::live;
  }
  const kit::Value &accuracy = map->value(u"accuracy"_s);
  const std::optional<QDateTime> updated = isoTextOf(map->value(u"updatedAt"_s));
  const kit::Value &stopped = map->value(u"stopped"_s);
  // A missing update time becomes the epoch, the same time isoSeconds() writes for an invalid one.
  return SharedLocation(kind, la, ln, accuracy.isNumber() ? accuracy.toDouble() : 0, plainTextOf(map->value(u"name"_s)),
                        plainTextOf(map->value(u"address"_s)), plainTextOf(map->value(u"placeId"_s)),
                        updated ? *updated : QDateTime::fromMSecsSinceEpoch(0, Qt::UTC),
                        isoTextOf(map->value(u"liveUntil"_s)), stopped.isBool() && stopped.asBool());
}

kit::Map SharedLocation::toMap() const {
  kit::Map map{{u"kind"_s, kindName(k)}, {u"lat"_s, la}, {u"lng"_s, ln}};
  // Zero stands for no accuracy, and fromMap() gives zero back when the key is absent.
  if (acc > 0) map.insert(u"accuracy"_s, acc);
  if (!placeName.isEmpty()) map.insert(u"name"_s, placeName);
  if (!placeAddress.isEmpty()) map.insert(u"address"_s, placeAddress);
  if (!place.isEmpty()) map.insert(u"placeId"_s, place);
  map.insert(u"updatedAt"_s, isoSeconds(updated));
  if (until) map.insert(u"liveUntil"_s, isoSeconds(*until));
  // Other kinds lose the flag when stored, and read back as not stopped.
  if (k == Kind::live) map.insert(u"stopped"_s, isStopped);
  return map;
}

QString SharedLocation::isoSeconds(const QDateTime &time) {
  // Drops the fraction: 12:00:05.900 is written as 12:00:05.000Z. A location read back can
  // therefore differ from the one in memory under operator==.
  const qint64 seconds = time.isValid() ? time.toSecsSinceEpoch() : 0;
  return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(u"yyyy-MM-ddTHH:mm:ss"_s) + u".000Z"_s;
}

bool SharedLocation::isLiveActive(std::optional<QDateTime> at) const {
  // A live location without an end time counts as inactive, not as endless.
  if (k != Kind::live || isStopped || !until) return false;
  const QDateTime moment = at ? *at : kit::Clock::now();
  return moment < *until;
}

QString SharedLocation::title() const {
  // Comes before the name, so a live location never shows its place name here.
  if (k == Kind::live) return u"Live location"_s;
  if (!placeName.isEmpty()) return placeName;
  if (k == Kind::current) return u"Current location"_s;
  return u"Location"_s;
}

QString SharedLocation::coordinatesLabel() const { return sixDecimals(la) + u", "_s + sixDecimals(ln); }

QString SharedLocation::previewText() const {
  if (k == Kind::live) return u"Live location"_s;
  // Only a place shows its name; a named current position has that name as its title but previews
  // as plain "Location".
  if (k == Kind::place && !placeName.isEmpty()) return u"Location: "_s + placeName;
  return u"Location"_s;
}

QString SharedLocation::fallbackText() const {
  QString text;
  switch (k) {
    case Kind::live: text = u"Live location (open Talvik to follow it)"_s; break;
    case Kind::place: text = placeName.isEmpty() ? u"Location"_s : placeName; break;
    case Kind::current: text = u"My location"_s; break;
  }
  // The text has two or three lines: what it is, the address if there is one, and the link last.
  if (!placeAddress.isEmpty()) text += u'\n' + placeAddress;
  return text + u'\n' + googleMapsUri().toString(QUrl::FullyEncoded);
}

QUrl SharedLocation::googleMapsUri() const {
  // For 6.524379, 3.379206 the query is "api=1&query=6.524379%2C3.379206". The coordinates go out
  // even when a place id is added.
  QList<std::pair<QString, QString>> items{{u"api"_s, u"1"_s}, {u"query"_s, sixDecimals(la) + u','+ sixDecimals(ln)}};
  if (!place.isEmpty()) items.append({u"query_place_id"_s, place});
  return mapsLink(u"/maps/search/"_s, items);
}

QUrl SharedLocation::directionsUri() const {
  QList<std::pair<QString, QString>> items{{u"api"_s, u"1"_s},
                                           {u"destination"_s, sixDecimals(la) + u',' + sixDecimals(ln)}};
  if (!place.isEmpty()) items.append({u"destination_place_id"_s, place});
  return mapsLink(u"/maps/dir/"_s, items);
}

SharedLocation SharedLocation::forwardedCopy() const {
  if (k != Kind::live) return *this;
  // The two arguments left out fall back to no end time and not stopped, so the copy carries
  // nothing of the live share.
  return SharedLocation(Kind::current, la, ln, acc, placeName, placeAddress, place, updated);
}

kit::Value LocationPickResult::toValue() const {
  kit::Map map{{u"location"_s, location.toMap()}};
  // Stored as a 64-bit integer because fromValue() accepts only an integer duration.
  if (duration) map.insert(u"durationSeconds"_s, qint64(duration->count()));
  return map;
}

std::optional<LocationPickResult> LocationPickResult::fromValue(const kit::Value &value) {
  if (!value.isMap()) return std::nullopt;
  const kit::Map map = value.asMap();
  const std::optional<SharedLocation> location =
      SharedLocation::fromMap(map.value(u"location"_s).isMap() ? std::optional(map.value(u"location"_s).asMap()) : std::nullopt);
  if (!location) return std::nullopt;
  LocationPickResult result{*location, std::nullopt};
  // A duration of another type is ignored and the location still stands.
  if (map.value(u"durationSeconds"_s).isInt()) result.duration = std::chrono::seconds(map.value(u"durationSeconds"_s).asInt());
  return result;
}

QUrl drivingDirectionsUri(double lat, double lng) {
  return mapsLink(u"/maps/dir/"_s, {{u"api"_s, u"1"_s},
                                    {u"destination"_s, QString::number(lat, 'g', 10) + u',' + QString::number(lng, 'g', 10)},
                                    {u"travelmode"_s, u"driving"_s}});
}

namespace {

// An empty optional means not looked yet, which a plain bool could not tell from "no".
std::optional<bool> &mapsApplicationAnswer() {
  static std::optional<bool> answer;
  return answer;
}

bool findMapsApplication() {
  for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
    QDirIterator entries(folder, {u"*.desktop"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
      QFile entry(entries.next());
      // An entry that cannot be opened is skipped; the others can still answer.
      if (!entry.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
      while (!entry.atEnd()) {
        const QString line = QString::fromUtf8(entry.readLine()).trimmed();
        // The list is split and compared item by item: "MimeType=text/html;x-scheme-handler/geo;"
        // matches, while a longer type that merely begins the same way does not.
        if (line.startsWith(u"MimeType="_s) && line.split(u'=').value(1).split(u';').contains(u"x-scheme-handler/geo"_s))
          return true;
      }
    }
  }
  return false;
}

}  // namespace

bool mapsApplicationPresent() {
  std::optional<bool> &answer = mapsApplicationAnswer();
  // A "no" is kept too, so an application installed later goes unnoticed while the answer stands.
  if (!answer) answer = findMapsApplication();
  return *answer;
}

// None clears the answer, and the next question scans the folders again.
void setMapsApplicationPresent(std::optional<bool> answer) { mapsApplicationAnswer() = answer; }
