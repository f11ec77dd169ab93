#pragma once
// The rider screen: a map with a panel at its foot. While no ride is followed the panel plans one
// (pickup, destination by search or on the map, the server's estimate and hold, the request with the
// payment PIN); once a ride is followed it shows that ride live: the driver coming, arrived, the trip,
// the summary with the rating, or how it ended. Shown as the home shell's ride tab (no way back) or as
// a page of its own.

#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

#include "app/rides/drive_records.h"
#include "app/rides/location_map_view.h"
#include "app/rides/maps_service.h"
#include "kit/stream.h"
#include "kit/task.h"

class DriveService;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
namespace kit {
class Timer;
}

class RideScreen : public QWidget {
  Q_OBJECT
 public:
  enum class Form { tab, standalone };
  explicit RideScreen(Form form = Form::standalone, QWidget *parent = nullptr);
  ~RideScreen() override;
  Form form() const { return shownAs; }

  // What the screen shows, for tests and the accessibility tree.
  QString mapState() const;  // "pending", "none" or "map"
  LocationMapView *map() const { return mapView; }
  bool isLocating() const { return locating; }
  bool isEstimating() const { return estimating; }
  bool isBusy() const { return busy; }
  const std::optional<DrivePoint> &pickupPoint() const { return pickup; }
  const std::optional<DrivePoint> &dropoffPoint() const { return dropoff; }
  const std::optional<DriveEstimate> &currentEstimate() const { return estimate; }
  const std::optional<DriveRide> &followedRide() const { return ride; }
  QString pickupText() const;
  QString coverNotice() const;  // empty when not shown
  QStringList suggestionTexts() const;  // "main | secondary", the second part only when there is one
  QString estimateSummary() const;  // distance, time and the car; empty without the estimate block
  QString estimateTotal() const;
  QStringList estimateLines() const;  // "label | amount"
  QString estimateNote() const;
  // How the estimate and the places were had (a straight line, positions from a list), as the block says.
  QString estimateSource() const;
  QString errorLine() const { return errorText; }
  QString mainButtonText() const;  // empty when there is no main button
  bool mainButtonEnabled() const;
  QLineEdit *searchField() const { return search; }
  // The ride panel's texts and buttons as drawn, top to bottom; empty while planning.
  QString rideTitle() const;
  QStringList rideTexts() const;
  QStringList rideButtons() const;
  int ratingStars() const;  // star buttons on show
  std::optional<MapPoint> carPosition() const { return car; }
  double carHeading() const { return carTurn; }
  QString watchedDriver() const { return carDriver; }
  bool autoFollows() const { return autoFollow; }
  bool isPolling() const;
  static constexpr double defaultLat = 9.0579;
  static constexpr double defaultLng = 7.4951;

  // The screen's actions as its controls run them.
  bool chooseSuggestion(int index);
  kit::Task<void> pickOnMap(bool forPickup);
  kit::Task<void> requestRide();
  kit::Task<void> cancelRide();
  kit::Task<void> rate(int stars);
  void recentre();
  void bookAnother();

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  // Planning.
  kit::Task<void> checkMap();
  kit::Task<void> start();
  kit::Task<void> locate();
  void moveCamera(MapPoint point);
  void fit(const QList<MapPoint> &points, int padding = 80);
  void onSearchChanged(const QString &text);
  kit::Task<void> runSearch(QString text);
  kit::Task<void> choose(PlaceSuggestion suggestion);
  void setDropoff(DrivePoint point);
  kit::Task<void> estimateNow();
  static QString newSession();
  // Following.
  void follow(const QString &rideId);
  void onRide(const DriveRide &next);
  kit::Task<void> pollOnce(QString rideId);
  void watchCar(const DriveRide &followed);
  void moveCarTo(MapPoint target, double heading);
  void stepCar();
  void keepInView();
  void stopFollowing();
  std::optional<int> minutesToTarget() const;
  QString rideTitleText() const;
  // Drawing.
  void showMap();
  void render();
  void renderPlanner();
  void renderRide();
  void renderMap();
  void followBalance();
  void layoutLayers();

  Form shownAs;
  std::unique_ptr<DriveService> drive;  // its header stays out of the shell's includes
  MapsService places;
  std::optional<DrivePoint> pickup, dropoff;
  // The place list's word on the position of a point it named ("" for a position or a pin).
  QString pickupPlaceNote, dropoffPlaceNote;
  std::optional<DriveEstimate> estimate;
  std::optional<MapPoint> devicePosition;
  bool locating = true;
  bool estimating = false;
  bool busy = false;
  bool rating = false;
  QString errorText;
  QList<PlaceSuggestion> suggestions;
  QString session;
  QString requestKey;  // one per request attempt, kept for a retry of the same trip
  std::optional<bool> mapAvailable;
  // Following.
  std::optional<DriveRide> ride;
  QString followedId;
  std::optional<kit::Subscription> rideSubscription;
  std::optional<kit::Subscription> carSubscription;
  kit::Subscription walletWatch;
  std::optional<qint64> seenBalance;
  QString carDriver;
  std::optional<MapPoint> car;
  double carTurn = 0;
  std::optional<MapPoint> animFrom, animTo;
  double headingFrom = 0, headingTo = 0;
  qint64 animStartMs = 0;
  QImage carPicture;
  bool autoFollow = true;
  qint64 lastFitMs = 0;
  QStringList ratedRides;  // rated from this screen, before the ride document says so

  // Views.
  QStackedWidget *mapArea = nullptr;
  LocationMapView *mapView = nullptr;
  QToolButton *backButton = nullptr;
  QPushButton *driveButton = nullptr;
  QToolButton *recentreButton = nullptr;
  QWidget *panel = nullptr;
  QScrollArea *panelScroll = nullptr;
  QWidget *plannerBox = nullptr;
  QWidget *rideBox = nullptr;
  QVBoxLayout *rideColumn = nullptr;
  QPushButton *pickupRow = nullptr;
  QLabel *pickupLabel = nullptr;
  QLabel *noticeLabel = nullptr;
  QLineEdit *search = nullptr;
  QWidget *suggestionBox = nullptr;
  QProgressBar *estimatingBar = nullptr;
  QWidget *estimateBlock = nullptr;
  QLabel *summaryLabel = nullptr;
  QLabel *totalLabel = nullptr;
  QWidget *linesBox = nullptr;
  QLabel *noteLabel = nullptr;
  QLabel *sourceLabel = nullptr;
  QLabel *errorLabel = nullptr;
  QPushButton *mainButton = nullptr;
  QLabel *titleLabel = nullptr;
  kit::Timer *searchTimer = nullptr;
  kit::Timer *pollTimer = nullptr;
  kit::Timer *carTimer = nullptr;
  QString pendingSearch;
};
