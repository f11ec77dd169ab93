// The device's position through Qt Positioning. A desktop without a position source (no plug-in, or a
// location service that is neither running nor startable on the system bus) answers "unsupported" at
// once, which the app words as a device without location.
// With TALVIK_NMEA_REPLAY naming a recorded NMEA log, the log is played back at its own pace in place of
// the device (a drive to try driver mode on a desktop, and the journey tests).
#include "host/plugins/plugins.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QGeoPositionInfoSource>
#include <QNmeaPositionInfoSource>

#include <memory>
#include <vector>

#include "kit/completer.h"
#include "kit/geolocation.h"

namespace host::plugins {
namespace {

kit::GeoFix geoFixOf(const QGeoPositionInfo &info) {
  kit::GeoFix fix;
  fix.latitude = info.coordinate().latitude();
  fix.longitude = info.coordinate().longitude();
  if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy))
    fix.accuracy = info.attribute(QGeoPositionInfo::HorizontalAccuracy);
  if (info.hasAttribute(QGeoPositionInfo::Direction)) fix.heading = info.attribute(QGeoPositionInfo::Direction);
  if (info.hasAttribute(QGeoPositionInfo::GroundSpeed)) fix.speed = info.attribute(QGeoPositionInfo::GroundSpeed);
  fix.timestamp = info.timestamp();
  return fix;
}

kit::GeolocationError errorOf(QGeoPositionInfoSource::Error error) {
  switch (error) {
    case QGeoPositionInfoSource::AccessError:
      return kit::GeolocationError(QStringLiteral("permission-denied"), QStringLiteral("Location access was refused."));
    case QGeoPositionInfoSource::ClosedError:
      return kit::GeolocationError(QStringLiteral("service-disabled"), QStringLiteral("The location service is off."));
    case QGeoPositionInfoSource::UpdateTimeoutError:
      return kit::GeolocationError(QStringLiteral("timeout"), QStringLiteral("No position in time."));
    default:
      return kit::GeolocationError(QStringLiteral("failed"), QStringLiteral("The position source failed."));
  }
}

// A source's own code goes on after the signals it sends (the location service's source stops its
// client after reporting a timeout from its request timer), so a source is never deleted inside one of
// them: it goes once control is back in the event loop.
struct DeleteLater {
  void operator()(QObject *object) const {
    if (!object) return;
    object->disconnect();
    object->deleteLater();
  }
};
using SourcePtr = std::unique_ptr<QGeoPositionInfoSource, DeleteLater>;

SourcePtr nmeaReplaySource(const QString &path) {
  auto log = std::make_unique<QFile>(path);
  if (!log->open(QIODevice::ReadOnly)) return nullptr;
  SourcePtr source(new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode));
  log->setParent(source.get());
  static_cast<QNmeaPositionInfoSource *>(source.get())->setDevice(log.release());
  return source;
}

// The desktop's location service answers on the system bus, started there on demand. Without it a
// source would only time out, so it counts as no source at all.
bool locationServiceReachable() {
  const QString service = QStringLiteral("org.freedesktop.GeoClue2");
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  const QDBusReply<bool> running = bus.interface()->isServiceRegistered(service);
  if (running.isValid() && running.value()) return true;
  const QDBusReply<QStringList> startable = bus.interface()->activatableServiceNames();
  return startable.isValid() && startable.value().contains(service);
}

SourcePtr makeSource(bool highAccuracy) {
  const QString replay = qEnvironmentVariable("TALVIK_NMEA_REPLAY");
  if (!replay.isEmpty()) return nmeaReplaySource(replay);
  SourcePtr source(QGeoPositionInfoSource::createDefaultSource(nullptr));
  if (source && source->sourceName() == QLatin1String("geoclue2") && !locationServiceReachable()) source.reset();
  if (source)
    source->setPreferredPositioningMethods(highAccuracy ? QGeoPositionInfoSource::AllPositioningMethods
                                                        : QGeoPositionInfoSource::NonSatellitePositioningMethods);
  return source;
}

// One watch of the stream: its source runs while the stream has listeners.
struct PositionWatch {
  kit::StreamController<kit::GeoFix> controller{kit::StreamOptions{true, false}};
  SourcePtr source;
  std::unique_ptr<kit::GeoDistanceFilter> filter;
};

class QtGeolocation : public kit::GeolocationFacility {
 public:
  bool isServiceEnabled() override { return !lastError || *lastError != QGeoPositionInfoSource::ClosedError; }

  kit::GeoPermission checkPermission() override {
    if (lastError && *lastError == QGeoPositionInfoSource::AccessError) return kit::GeoPermission::deniedForever;
    return kit::GeoPermission::unableToDetermine;
  }
  // The desktop has no prompt of its own: the location service decides when a source starts.
  kit::GeoPermission requestPermission() override { return checkPermission(); }

  std::optional<kit::GeoFix> lastKnownPosition() override {
    const auto source = makeSource(false);
    if (!source) return std::nullopt;
    const QGeoPositionInfo info = source->lastKnownPosition();
    if (!info.isValid()) return std::nullopt;
    return geoFixOf(info);
  }

  kit::Task<kit::GeoFix> currentPosition(bool highAccuracy, std::chrono::milliseconds timeLimit) override {
    std::shared_ptr<QGeoPositionInfoSource> source(makeSource(highAccuracy).release(), DeleteLater());
    if (!source) throw kit::GeolocationError(QStringLiteral("unsupported"), QStringLiteral("No position source."));
    // The waiter resumes from the event loop, not inside the source's signal.
    auto answer = std::make_shared<kit::Completer<kit::GeoFix>>(kit::ResumeFrom::eventLoop);
    QObject::connect(source.get(), &QGeoPositionInfoSource::positionUpdated, source.get(),
                     [answer](const QGeoPositionInfo &info) { answer->complete(geoFixOf(info)); });
    QObject::connect(source.get(), &QGeoPositionInfoSource::errorOccurred, source.get(),
                     [this, answer](QGeoPositionInfoSource::Error error) {
                       lastError = error;
                       answer->completeError(errorOf(error));
                     });
    source->requestUpdate(int(timeLimit.count()));
    // A source that cannot start reports it at once rather than through the signal.
    if (source->error() != QGeoPositionInfoSource::NoError && !answer->isCompleted()) {
      lastError = source->error();
      answer->completeError(errorOf(source->error()));
    }
    auto waiting = answer->future();
    const kit::GeoFix fix = co_await waiting;
    co_return fix;
  }

  kit::Stream<kit::GeoFix> positionStream(bool highAccuracy, double distanceFilterMetres) override {
    // Watches nobody listens to any more are let go.
    std::erase_if(watches, [](const std::shared_ptr<PositionWatch> &w) { return !w->controller.hasListener(); });
    auto watch = std::make_shared<PositionWatch>();
    std::weak_ptr<PositionWatch> weak = watch;
    watch->controller.setOnListen([this, weak, highAccuracy, distanceFilterMetres] {
      const auto w = weak.lock();
      if (!w || w->source) return;
      w->filter = std::make_unique<kit::GeoDistanceFilter>(distanceFilterMetres);
      w->source = makeSource(highAccuracy);
      if (!w->source) {
        w->controller.addError(kit::GeolocationError(QStringLiteral("unsupported"), QStringLiteral("No position source.")));
        return;
      }
      QObject::connect(w->source.get(), &QGeoPositionInfoSource::positionUpdated, w->source.get(),
                       [weak](const QGeoPositionInfo &info) {
                         const auto w = weak.lock();
                         if (!w) return;
                         const kit::GeoFix fix = geoFixOf(info);
                         if (w->filter->accept(fix)) w->controller.add(fix);
                       });
      QObject::connect(w->source.get(), &QGeoPositionInfoSource::errorOccurred, w->source.get(),
                       [this, weak](QGeoPositionInfoSource::Error error) {
                         lastError = error;
                         if (const auto w = weak.lock()) w->controller.addError(errorOf(error));
                       });
      w->source->startUpdates();
    });
    watch->controller.setOnCancel([weak] {
      const auto w = weak.lock();
      if (!w || !w->source) return;
      w->source->stopUpdates();
      w->source.reset();
    });
    watches.push_back(watch);
    return watch->controller.stream();
  }

 private:
  std::optional<QGeoPositionInfoSource::Error> lastError;
  std::vector<std::shared_ptr<PositionWatch>> watches;
};

}  // namespace

void RegisterGeolocation(engine::PluginRegistrar &registrar) {
  registrar.facilities().platform().geolocation = std::make_shared<QtGeolocation>();
}

}  // namespace host::plugins
