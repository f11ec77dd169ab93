#pragma once
// Where the person is, for answers with local context: the saved location of the signed-in account,
// one-press detection from the device's position, tracking of later moves, and a place typed by hand
// in the State, LGA and City fields.
//
// The screen shows the panel (KesuLocationPanel) over this context, sends promptLocation() with each
// prompt, and adds the assistant message of detected() to the open conversation.

#include <QObject>
#include <QString>

#include <optional>

#include "app/assistant/ai_message.h"
#include "app/assistant/ai_service.h"
#include "app/assistant/kesu_account_preference.h"
#include "kit/clock.h"
#include "kit/stream.h"
#include "kit/task.h"

namespace kit {
class GeolocationFacility;
}

struct RawCoordinates {
  double latitude = 0;
  double longitude = 0;
  double accuracy = 0;  // metres
};

struct ResolvedAiLocation {
  QString state;
  QString lga;
  QString city;
  QString address;
  std::optional<double> latitude;
  std::optional<double> longitude;
  double accuracy = 0;

  static ResolvedAiLocation fromJson(const kit::Map &json);
  kit::Map toJson() const;

  bool hasCoordinates() const { return latitude && longitude; }
  bool hasPlaceName() const;
  QString shortLabel() const;
  QString mapsUrl() const;
  QString locationMessage() const;
  bool isNear(const RawCoordinates &fix) const;
  TalvikAiLocation toAiLocation() const;
};

class KesuLocationContext : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds typingDelay{600};
  static constexpr double trackingMetres = 75;

  // `geolocation`: the device's position source; none means the app's platform's (which may have none).
  explicit KesuLocationContext(kit::GeolocationFacility *geolocation = nullptr, QObject *parent = nullptr);
  ~KesuLocationContext() override;

  const std::optional<ResolvedAiLocation> &location() const { return current; }
  const QString &status() const { return statusText; }
  bool detecting() const { return detectingNow; }
  bool tracking() const { return trackingSubscription.isActive(); }
  // The three fields' texts.
  const QString &stateField() const { return stateText; }
  const QString &lgaField() const { return lgaText; }
  const QString &cityField() const { return cityText; }

  kit::Task<void> loadSavedLocation();
  // "Use my location": one fix, resolved, saved, then tracked. A second press while one runs is ignored.
  kit::Task<void> detectLocation();
  // The person typed in one of the fields: saved 600 ms after the last change when it names a place.
  void setTypedFields(const QString &state, const QString &lga, const QString &city);
  // What goes with a prompt: the location, else the typed fields.
  TalvikAiLocation promptLocation() const;

  // The words a failed detection shows.
  static QString friendlyLocationError(const std::exception_ptr &error);
  static inline const QString savedKey = QStringLiteral("talvik_ai_saved_location");

 signals:
  // The location, the status, the detecting flag or the fields changed.
  void changed();
  // The fields were filled from a loaded, detected or tracked location (not typed).
  void fieldsFilled();
  // A detection succeeded: the assistant message that says so, for the open conversation.
  void detected(const AiMessage &message);

 private:
  kit::Task<RawCoordinates> currentCoordinates();
  ResolvedAiLocation resolveCoordinates(const RawCoordinates &fix) const;
  void startLocationTracking();
  kit::Task<void> handleTrackedCoordinates(RawCoordinates fix);
  kit::Task<void> saveLocation(ResolvedAiLocation location);
  void syncFieldsFromLocation(const ResolvedAiLocation &location);
  void typedPlaceSettled();
  kit::GeolocationFacility *source() const;

  kit::GeolocationFacility *geolocation;
  std::optional<ResolvedAiLocation> current;
  QString statusText;
  bool detectingNow = false;
  QString stateText, lgaText, cityText;
  kit::Timer typingTimer;
  kit::Subscription trackingSubscription;
  KesuAccountPreference saved{savedKey};
};
