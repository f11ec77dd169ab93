#pragma once
// The full screen on which someone chooses a location: where they are now, a live location (send
// mode only), or, on the map, the place under the pin. Without a title it is in send mode (the rows say
// "Send", the conversation sends the result); with one, in use mode (the rows say "Use", no live row).

#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

#include "app/rides/shared_location.h"
#include "app/rides/location_share_service.h"
#include "app/rides/location_map_view.h"
#include "app/rides/maps_service.h"
#include "kit/task.h"
#include "kit/value.h"

class QFrame;
class PageHeader;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class LocationChoiceRow;
class LiftingPin;
namespace kit {
class Timer;
}

class LocationPickerScreen : public QWidget {
  Q_OBJECT
 public:
  // A named place near a point.
  struct NearbyPlace {
    QString displayName;
    QString formattedAddress;
  };
  // Finds the named place nearest a point; answers none rather than failing. By default the place
  // list of MapsService answers.
  using NearbyLookup = std::function<kit::Task<std::optional<NearbyPlace>>(double lat, double lng)>;

  explicit LocationPickerScreen(std::optional<QString> title = std::nullopt, NearbyLookup nearest = {},
                                QWidget *parent = nullptr);
  ~LocationPickerScreen() override;

  // Pushes the picker as a page and waits for its answer: none when the person leaves without choosing.
  static kit::Task<std::optional<LocationPickResult>> pick(QWidget *context, std::optional<QString> title = std::nullopt,
                                                           NearbyLookup nearest = {});

  static constexpr double defaultLat = 9.0579;
  static constexpr double defaultLng = 7.4951;

  // What the screen shows, for tests and the accessibility tree.
  QString mapState() const;  // "pending", "none" or "map"
  QString noMapText() const;
  // The rows shown, in order, each as "title | subtitle" (the subtitle part only when there is one).
  QStringList rows() const;
  LocationMapView *map() const { return mapView; }
  bool locating() const { return isLocating; }
  std::optional<DevicePosition> position() const { return here; }
  // Taps the row whose title starts with `title`; false when no such row can be tapped.
  bool tapRow(const QString &title);
  // Runs the row's button ("Try again").
  bool pressRowButton(const QString &title);
  bool pinLifted() const { return lifted; }
  // Place search: the field over the map, its suggestions ("main | secondary") and its message.
  QLineEdit *searchField() const { return searchBox; }
  QStringList suggestionTexts() const;
  QString searchMessage() const { return searchNote; }
  bool isSearching() const { return searching; }
  bool chooseSuggestion(int index);
  const std::optional<FoundPlace> &chosenPlace() const { return chosen; }

 private:
  kit::Task<void> checkMap();
  kit::Task<void> locate();
  kit::Task<void> lookUpNearPin(int sequence, MapPoint at);
  void sendCurrent();
  kit::Task<void> sendLive();
  void sendPinnedPlace();
  void onTyping(const QString &text);
  kit::Task<void> suggest(QString text);
  kit::Task<void> choosePlace(PlaceSuggestion suggestion);
  void sendPlace();
  void renderSuggestions();
  static QString newSession();
  void finish(const SharedLocation &location, std::optional<std::chrono::seconds> duration = std::nullopt);
  void showMap();
  void refresh();
  bool pinIsElsewhere() const;
  void onCameraMoveStarted();
  void onCameraIdle();
  QString verb() const { return useMode ? QStringLiteral("Use") : QStringLiteral("Send"); }

  bool useMode;
  NearbyLookup lookup;
  std::optional<bool> mapAvailable;
  bool isLocating = true;
  std::optional<DevicePosition> here;
  std::optional<NearbyPlace> nearHere;
  QString errorMessage;
  std::optional<MapPoint> cameraTarget;
  bool lifted = false;
  std::optional<NearbyPlace> nearPin;
  int lookupSequence = 0;
  // Place search.
  QString sessionToken;
  QList<PlaceSuggestion> found;
  QString searchNote;
  bool searching = false;
  int searchSequence = 0;
  std::optional<FoundPlace> chosen;
  QLineEdit *searchBox = nullptr;
  QWidget *suggestionList = nullptr;
  QLabel *searchNoteLabel = nullptr;
  kit::Timer *typingTimer = nullptr;
  QFrame *choicePanel = nullptr;
  LocationChoiceRow *chosenRow = nullptr;

  PageHeader *header = nullptr;
  QStackedWidget *mapArea = nullptr;
  QLabel *noMapLabel = nullptr;
  LocationMapView *mapView = nullptr;
  LiftingPin *pin = nullptr;
  QToolButton *backToMe = nullptr;
  kit::Timer *idleTimer = nullptr;
  LocationChoiceRow *pinnedRow = nullptr;
  LocationChoiceRow *locatingRow = nullptr;
  LocationChoiceRow *unavailableRow = nullptr;
  LocationChoiceRow *currentRow = nullptr;
  LocationChoiceRow *liveRow = nullptr;
};
