#pragma once
// The driver's screen of ride hailing: going online and offline, the position written into the driver's
// presence, ride offers with their countdown, the steps of an accepted ride, the trips of the day, and,
// for a driver not yet approved, where the application stands and the invitations of operators. Behind
// it the map with the driver, the ride's stops and route (a placeholder where there is no map view),
// and the navigation banner.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <utility>
#include <optional>

#include "app/rides/drive_records.h"
#include "app/rides/drive_service.h"
#include "app/rides/location_map_view.h"
#include "kit/geolocation.h"
#include "kit/stream.h"
#include "kit/task.h"

class QFrame;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class NotificationsOffBanner;
namespace kit {
class Timer;
}

class DriverModeScreen : public QWidget {
  Q_OBJECT
 public:
  explicit DriverModeScreen(QWidget *parent = nullptr);
  ~DriverModeScreen() override;
  QString title() const { return QStringLiteral("Driver mode"); }

  // What the page works from, for its tests.
  bool feedRunning() const { return feed.has_value(); }
  bool isBusy() const { return busy; }
  bool navigating() const { return navigationMode; }
  bool following() const { return follow; }
  const std::optional<DrivePresence> &presenceShown() const { return presence; }
  const std::optional<DriveRide> &rideShown() const { return ride; }
  std::optional<MapPoint> ownPoint() const { return own; }
  double headingShown() const { return heading; }
  int tripsToday() const { return todayTrips; }
  qint64 earningsToday() const { return todayKobo; }
  LocationMapView *map() const { return mapView; }
  // Whole seconds left to answer the offer on show (0 when none or run out).
  int offerSecondsLeft() const;
  // The banner's distance and time for a distance in metres: ("950 m", "about 3 min").
  static std::pair<QString, QString> bannerTexts(double metres);
  // The stop the ride heads to next: the drop-off once started, else the pickup; none without a driver.
  static std::optional<DrivePoint> targetOf(const std::optional<DriveRide> &ride);

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  enum class RowsState { loading, failed, loaded };

  void listenPresence();
  void onPresence(std::optional<DrivePresence> value);
  void followRide(const QString &rideId);
  void onRide(std::optional<DriveRide> value);
  void reloadRows();
  kit::Task<void> readRows();
  kit::Task<void> loadToday();
  kit::Task<void> checkMap();
  kit::Task<void> locateOnce();

  void startFeed();
  void stopFeed();
  void onPosition(const kit::GeoFix &fix);

  kit::Task<void> goOnline();
  kit::Task<void> goOffline();
  kit::Task<void> act(std::function<kit::Task<void>()> operation, QString success);
  kit::Task<void> endTrip(QString rideId);
  kit::Task<void> applyToDrive();
  void showFailure(const std::exception_ptr &error);

  void keepInView();
  void recentre();
  void toggleNavigation();
  void openDirections(DrivePoint target);
  double metresTo(const DrivePoint &target) const;

  void render();
  void renderTopBar();
  void renderPanel();
  // What the panel shows, less the offer's countdown: the panel is built again only when it changes.
  QString panelKey() const;
  void showCountdown();
  void renderMap();
  void renderBanner();
  void layoutLayers();
  QWidget *statusCard();
  QWidget *offerCard(const DriveRide &offered);
  QWidget *activeRideCard(const DriveRide &active);
  QWidget *inviteCard(const DriveDriver &row);
  QWidget *todayStrip();

  DriveService drive;
  QString uid;
  std::optional<DrivePresence> presence;
  bool presenceSeen = false;
  std::optional<kit::Subscription> presenceSub;
  QString rideId;
  std::optional<kit::Subscription> rideSub;
  std::optional<DriveRide> ride;
  RowsState rowsState = RowsState::loading;
  QList<DriveDriver> rows;
  std::exception_ptr rowsError;
  int rowsRead = 0;

  bool busy = false;
  std::optional<kit::GeoFix> lastFix;
  std::optional<MapPoint> own;
  double heading = 0;
  std::optional<kit::Subscription> feed;
  std::optional<qint64> lastWriteMs;
  int todayTrips = 0;
  qint64 todayKobo = 0;
  std::optional<bool> mapAvailable;
  bool navigationMode = false;
  bool directionsExplained = false;
  bool follow = true;
  qint64 lastCameraMs = 0;

  QStackedWidget *mapArea = nullptr;
  LocationMapView *mapView = nullptr;
  QImage carPicture;
  QWidget *topColumn = nullptr;
  QWidget *topBar = nullptr;
  QString topBarKey;
  NotificationsOffBanner *notificationsOff = nullptr;
  QFrame *banner = nullptr;
  QToolButton *recentreButton = nullptr;
  QFrame *panel = nullptr;
  QScrollArea *panelScroll = nullptr;
  QString panelShown;
  // The countdown of an offer follows the server's expiry on the clock, also while nothing else moves.
  kit::Timer *countdown = nullptr;
};
