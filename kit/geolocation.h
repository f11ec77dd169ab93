#pragma once
// The device's position as the app sees it: whether location is on, the app's permission, the last
// known fix, one fix within a time limit, and a stream of fixes. The host's plug-in makes it with Qt
// Positioning; tests use kit/geolocation_fake.h.

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>
#include <stdexcept>

#include "kit/stream.h"
#include "kit/task.h"

namespace kit {

struct GeoFix {
  double latitude = 0;
  double longitude = 0;
  double accuracy = 0;  // metres, the horizontal estimate; 0 when not known
  double heading = 0;   // degrees
  double speed = 0;     // metres per second
  QDateTime timestamp;
};

enum class GeoPermission { denied, deniedForever, whileInUse, always, unableToDetermine };

// A failure of the position source. Codes: "unsupported" (no position source on this device),
// "timeout" (no fix within the limit), "service-disabled", "permission-denied", "failed".
class GeolocationError : public std::runtime_error {
 public:
  GeolocationError(const QString &code, const QString &message)
      : std::runtime_error(message.toStdString()), errorCode(code) {}
  const QString &code() const { return errorCode; }

 private:
  QString errorCode;
};

class GeolocationFacility {
 public:
  virtual ~GeolocationFacility() = default;
  virtual bool isServiceEnabled() = 0;
  virtual GeoPermission checkPermission() = 0;
  virtual GeoPermission requestPermission() = 0;
  virtual std::optional<GeoFix> lastKnownPosition() = 0;
  // Throws GeolocationError.
  virtual Task<GeoFix> currentPosition(bool highAccuracy, std::chrono::milliseconds timeLimit) = 0;
  // A broadcast stream: the source runs while it has listeners. A fix is reported only once the device
  // has moved at least `distanceFilterMetres` from the last one reported (0: every fix).
  virtual Stream<GeoFix> positionStream(bool highAccuracy, double distanceFilterMetres) = 0;
};

// The haversine distance in metres on a sphere of that radius (by default the equatorial one).
double geoDistanceMetres(double lat1, double lng1, double lat2, double lng2, double radius = 6'378'137.0);

// Passes a fix on only once it lies at least `metres` from the last one passed.
class GeoDistanceFilter {
 public:
  explicit GeoDistanceFilter(double metres) : minimum(metres) {}
  bool accept(const GeoFix &fix);

 private:
  double minimum;
  std::optional<GeoFix> last;
};

}  // namespace kit
