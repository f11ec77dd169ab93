/*
 * Keeps live location shares running: it holds a list of chat messages with end times, follows the
 * device position and writes it into those messages in Firestore. start and resume fill the list
 * and open one position stream that serves all shares. A fix from that stream goes through
 * onPosition to writePosition, which drops ended shares, limits how often it writes and then
 * updates the remaining messages. A share leaves the list when its time ends, when stop is called,
 * when its message shows a stop, or when Firestore refuses the write. The list is also saved in
 * preferences, so resume can pick it up after a restart.
 */
#include "app/rides/location_share_service.h"

#include <QCoreApplication>

#include <cmath>
#include <limits>

#include "app/rides/shared_location.h"
#include "app/common/app_cloud.h"
#include "cloud/firestore/firestore.h"
#include "cloud/firestore/firestore_error.h"
#include "kit/clock.h"
#include "kit/geolocation.h"
#include "kit/json.h"
#include "kit/platform.h"
#include "kit/preferences.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr auto positionTimeLimit = 20s;
// A fix is written when either limit is reached. 10 s and 40 m after the last write it is skipped;
// 10 s and 75 m after, it is written.
constexpr qint64 writeEveryMs = 15'000;
constexpr double writeAfterMetres = 60;
constexpr double streamFilterMetres = 15;

// These sentences reach the caller of currentPosition as the message of a LocationShareException.
const QString serviceOffSentence = u"Turn on location on your phone, then try again."_s;
const QString deniedSentence = u"Talvik needs your permission to share your location."_s;
const QString deniedForeverSentence =
    u"Location is turned off for Talvik. Allow it in your phone settings, then try again."_s;
const QString tooLongSentence = u"Finding your location took too long. Move to an open spot and try again."_s;
const QString noDeviceSentence = u"Talvik could not find your location on this device."_s;
const QString otherSentence = u"Talvik could not find your location. Try again in a moment."_s;

// The browser's geolocation hook: a desktop has none.
kit::Task<std::optional<DevicePosition>> browserCoordinates() { co_return std::nullopt; }

// Throws unless a position may be read. The person is asked only from the plain denied state, and
// the answer is checked again because it can itself be deniedForever.
void ensurePermission(kit::GeolocationFacility &geo) {
  if (!geo.isServiceEnabled()) throw LocationShareException(serviceOffSentence);
  kit::GeoPermission permission = geo.checkPermission();
  if (permission == kit::GeoPermission::denied) permission = geo.requestPermission();
  if (permission == kit::GeoPermission::denied) throw LocationShareException(deniedSentence);
  if (permission == kit::GeoPermission::deniedForever) throw LocationShareException(deniedForeverSentence);
}

// Throws when there is no database. In writePosition the code "unavailable" is not one that ends a
// share, so the share survives; in stop the error goes on to the caller.
cloud::DocumentReference sharedMessageRef(const QString &chatId, const QString &messageId) {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) throw cloud::FirestoreError(u"unavailable"_s, u"No database."_s);
  return db->collection(u"chats"_s).doc(chatId).collection(u"messages"_s).doc(messageId);
}

// An end time in its own form: local with fractional seconds and no zone, or UTC with "Z".
QString endTimeText(const QDateTime &time) {
  return time.timeSpec() == Qt::LocalTime ? kit::isoLocal(time) : kit::isoUtc(time.toUTC());
}

}  // namespace

namespace {
// Returns the slot by reference, so instance can fill it and replaceInstance can swap it.
LocationShareService *&sharedLocationService() {
  static LocationShareService *service = nullptr;
  return service;
}
}  // namespace

LocationShareService &LocationShareService::instance() {
  LocationShareService *&service = sharedLocationService();
  if (!service) service = new LocationShareService;
  return *service;
}

// The old service goes through deleteLater, so it outlives the current call. After a null
// argument, the next instance call builds a new service.
void LocationShareService::replaceInstance(LocationShareService *service) {
  if (LocationShareService *old = std::exchange(sharedLocationService(), service)) old->deleteLater();
}

LocationShareService::LocationShareService(kit::Preferences *preferences, QObject *parent)
    : kit::ChangeNotifier(parent), store(preferences) {}

LocationShareService::~LocationShareService() = default;

kit::Preferences &LocationShareService::prefs() const { return store ? *store : kit::Preferences::instance(); }

// The key is later split at its first slash: "c1/m7" gives chat "c1" and message "m7". A chat id
// must therefore contain no slash.
QString LocationShareService::keyOf(const QString &chatId, const QString &messageId) {
  return chatId + u'/' + messageId;
}

QStringList LocationShareService::activeShares() const {
  QStringList keys;
  for (const auto &share : shares) keys << share.first;
  return keys;
}

// Sharing the same message again only moves its end time, so a key appears once in the list and
// its existing stop watch stays.
void LocationShareService::setShare(const QString &key, const QDateTime &until) {
  for (auto &share : shares)
    if (share.first == key) {
      share.second = until;
      notifyListeners();
      return;
    }
  shares.emplace_back(key, until);
  watchForStop(key);
  notifyListeners();
}

// Listens to the message itself, so a stop written there from another device ends the share here
// too.
void LocationShareService::watchForStop(const QString &key) {
  const qsizetype slash = key.indexOf(u'/');
  if (slash < 0 || !AppCloud::firestore()) return;
  try {
    const QString k = key;
    stopWatches[key] = sharedMessageRef(key.left(slash), key.mid(slash + 1))
                           .snapshots()
                           .listen(
                               this,
                               [this, k](const cloud::DocumentSnapshot &doc) {
                                 if (doc.exists() && doc.data().value(u"location"_s).asMap().value(u"stopped"_s).asBool(false))
                                   stoppedElsewhere(k);
                               },
                               [](std::exception_ptr) {});
  } catch (...) {
    // No database here: the share ends by its time or its own stop.
  }
}

// A share already removed here, for example by stop, makes this return early, so nothing is saved
// twice.
void LocationShareService::stoppedElsewhere(const QString &key) {
  if (!removeShare(key)) return;
  kit::detach(save(), u"LocationShareService._save"_s);
  stopWatchingIfIdle();
}

// Returns whether a share was really removed; listeners are told only in that case. The stop watch
// is released either way.
bool LocationShareService::removeShare(const QString &key) {
  const auto before = shares.size();
  std::erase_if(shares, [&key](const auto &share) { return share.first == key; });
  // Not erased here: this may run inside that watch's own delivery; it goes once the loop runs.
  if (auto watch = stopWatches.find(key); watch != stopWatches.end()) {
    auto *holder = new kit::Subscription(std::move(watch->second));
    stopWatches.erase(watch);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [holder] { delete holder; }, Qt::QueuedConnection);
  }
  if (shares.size() == before) return false;
  notifyListeners();
  return true;
}

// Tries the platform's geolocation first and turns each kind of failure into a sentence. Only a
// missing or "unsupported" facility leads on to the browser hook.
kit::Task<DevicePosition> LocationShareService::currentPosition() {
  const std::shared_ptr<kit::GeolocationFacility> geo = AppCloud::platform().geolocation;
  bool noImplementation = !geo;
  QString sentence;
  if (geo) {
    try {
      ensurePermission(*geo);
      // The limit is given both to the facility and to the wrapper, so the wait ends even if the
      // facility does not keep to it. Both kinds of timeout give the same sentence.
      auto asking = kit::withTimeout(geo->currentPosition(true, positionTimeLimit), positionTimeLimit);
      const kit::GeoFix fix = co_await asking;
      co_return DevicePosition{fix.latitude, fix.longitude, fix.accuracy};
    } catch (const LocationShareException &e) {
      sentence = e.message();
    } catch (const kit::GeolocationError &e) {
      if (e.code() == u"unsupported"_s) noImplementation = true;
      else sentence = e.code() == u"timeout"_s ? tooLongSentence : otherSentence;
    } catch (const kit::TimeoutError &) {
      sentence = tooLongSentence;
    } catch (...) {
      sentence = otherSentence;
    }
  }
  // This stands after the try block because C++ does not allow co_await inside a catch handler.
  if (noImplementation) {
    auto asking = browserCoordinates();
    const std::optional<DevicePosition> browser = co_await asking;
    if (browser) co_return *browser;
    sentence = noDeviceSentence;
  }
  throw LocationShareException(sentence);
}

kit::Task<void> LocationShareService::start(QString chatId, QString messageId, QDateTime until) {
  setShare(keyOf(chatId, messageId), until);
  auto saving = save();
  co_await saving;
  ensureWatching();
}

// The share ends on this device before the message is updated, so a failed Firestore write still
// leaves it stopped here; that error reaches the caller.
kit::Task<void> LocationShareService::stop(QString chatId, QString messageId) {
  removeShare(keyOf(chatId, messageId));
  auto saving = save();
  co_await saving;
  stopWatchingIfIdle();
  const QString now = SharedLocation::isoSeconds(kit::Clock::now());
  auto updating = sharedMessageRef(chatId, messageId)
                      .update({{u"location.stopped"_s, true}, {u"location.liveUntil"_s, now}, {u"location.updatedAt"_s, now}});
  co_await updating;
}

// Runs once per service: the flag is set before any reading, so a failed attempt is not repeated.
kit::Task<void> LocationShareService::resume() {
  if (restored) co_return;
  restored = true;
  try {
    const QString text = prefs().getString(QString::fromLatin1(preferenceKey));
    if (text.isEmpty()) co_return;
    const kit::Value decoded = kit::json::decode(text);
    if (!decoded.isMap()) co_return;
    const QDateTime now = kit::Clock::now();
    const kit::Map entries = decoded.asMap();
    for (const kit::Map::Entry &entry : entries) {
      if (entry.value.isNull()) continue;
      if (!entry.value.isString()) co_return;
      const std::optional<QDateTime> until = kit::parseIso(entry.value.asString());
      // Shares that ended while the app was closed are not taken back, and the save below then
      // removes them from preferences.
      if (until && now < *until) setShare(entry.key, *until);
    }
  } catch (...) {
    co_return;
  }
  auto saving = save();
  co_await saving;
  if (!shares.empty()) ensureWatching();
}

// Writes the whole list each time, so a removed share disappears from preferences simply by being
// absent.
kit::Task<void> LocationShareService::save() {
  kit::Map entries;
  for (const auto &[key, until] : shares) entries.insert(key, endTimeText(until));
  try {
    auto writing = prefs().setString(QString::fromLatin1(preferenceKey), kit::json::encodeToString(kit::Value(entries)));
    co_await writing;
  } catch (...) {
    // The shares run on in memory.
  }
}

void LocationShareService::ensureWatching() {
  if (watching) return;
  const std::shared_ptr<kit::GeolocationFacility> geo = AppCloud::platform().geolocation;
  if (!geo) return;
  // With no last write time, the first fix of a new stream counts as due and is written at once.
  lastWriteAt.reset();
  watching = geo->positionStream(true, streamFilterMetres)
                 .listen(this, [this](const kit::GeoFix &fix) { onPosition(fix); }, [](std::exception_ptr) {}, nullptr);
}

void LocationShareService::onPosition(const kit::GeoFix &fix) {
  // Each position runs on its own: a slow write does not hold back the next fix.
  kit::detach(writePosition(DevicePosition{fix.latitude, fix.longitude, fix.accuracy}),
              u"LocationShareService._onPosition"_s);
}

kit::Task<void> LocationShareService::writePosition(DevicePosition position) {
  dropEnded();
  if (shares.empty()) {
    stopWatchingIfIdle();
    co_return;
  }
  const QDateTime now = kit::Clock::now();
  double distance = std::numeric_limits<double>::infinity();
  if (lastWritten)
    distance = kit::geoDistanceMetres(lastWritten->latitude, lastWritten->longitude, position.latitude,
                                      position.longitude);
  const bool due = !lastWriteAt || lastWriteAt->msecsTo(now) >= writeEveryMs;
  // A distance that is not a number counts as far, so an odd coordinate cannot hold back a write.
  // Before the first write the distance is infinite, which has the same effect.
  const bool far = std::isnan(distance) || distance >= writeAfterMetres;
  if (!due && !far) co_return;
  // Both are set before the first co_await, because another fix can arrive while the updates are
  // still running and must be measured against this one.
  lastWriteAt = now;
  lastWritten = position;
  // Works on a copy of the keys, since the list can change during each wait below.
  const QStringList keys = activeShares();
  for (const QString &key : keys) {
    const qsizetype slash = key.indexOf(u'/');
    if (slash < 0) continue;
    bool refused = false;
    try {
      // The dotted names change only these fields and leave the rest of the location map, such as
      // its end time, as it was.
      auto updating = sharedMessageRef(key.left(slash), key.mid(slash + 1))
                          .update({{u"location.lat"_s, position.latitude},
                                   {u"location.lng"_s, position.longitude},
                                   {u"location.accuracy"_s, position.accuracy},
                                   {u"location.updatedAt"_s, SharedLocation::isoSeconds(kit::Clock::now())}});
      co_await updating;
    } catch (const cloud::FirestoreError &e) {
      // Deleted, or no longer writable: that share is over. Anything else is tried again next time.
      refused = e.code() == u"permission-denied"_s || e.code() == u"not-found"_s;
    } catch (...) {
    }
    // removeShare is false if the share went away during the wait, and then there is nothing new
    // to save.
    if (refused && removeShare(key)) {
      auto saving = save();
      co_await saving;
    }
  }
  stopWatchingIfIdle();
}

// A share whose end equals the current time counts as ended. Its stop watch is released along with
// it, but the message is not written to.
void LocationShareService::dropEnded() {
  const QDateTime now = kit::Clock::now();
  const auto before = shares.size();
  QStringList ended;
  for (const auto &share : shares)
    if (!(share.second > now)) ended << share.first;
  for (const QString &key : ended) stopWatches.erase(key);
  std::erase_if(shares, [&now](const auto &share) { return !(share.second > now); });
  if (shares.size() == before) return;
  notifyListeners();
  kit::detach(save(), u"LocationShareService._save"_s);
}

// Ended shares are dropped first, so they cannot keep the position stream open. Once the stream is
// reset, ensureWatching can open a new one.
void LocationShareService::stopWatchingIfIdle() {
  dropEnded();
  if (!shares.empty()) return;
  watching.reset();
}
