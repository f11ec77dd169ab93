/*
 * Lets a rider set two points, see a price, request the ride and then follow it, on a full-size
 * map with a panel over its foot. Pickup, drop-off, suggestions, estimate and error text are
 * shared members: the coroutines change them and call render(), which redraws the panel, the map
 * and the layout from them. A chosen or pinned destination goes through setDropoff() to
 * estimateNow(), the main button then starts requestRide(), and its ride id goes to follow().
 * After a wait the coroutines check kit::Alive before they touch the screen, which may have been
 * destroyed meanwhile.
 */
#include "app/rides/ride_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

#include <cmath>

#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/rides/location_picker_screen.h"
#include "app/rides/location_share_service.h"
#include "app/rides/drive_service.h"
#include "app/rides/ride_geometry.h"
#include "app/rides/ride_screen_parts.h"
#include "app/rides/ride_tab.h"
#include "app/shell/navigation/destinations.h"
#include "app/wallet/pin/payment_pin_service.h"
#include "app/wallet/pin/payment_pin_step.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Kilometres with one decimal: 12345 metres read "12.3".
QString planKm(qint64 metres) { return QString::number(metres / 1000.0, 'f', 1); }

}  // namespace

// Builds the fixed widgets before the first render(), because render() and layoutLayers() use the
// labels, buttons and boxes without null checks. The map view alone comes later, from showMap(),
// so code that uses mapView tests it first.
RideScreen::RideScreen(Form form, QWidget *parent) : QWidget(parent), shownAs(form), drive(std::make_unique<DriveService>()), session(newSession()) {
  setObjectName(u"RideScreen"_s);
  setAccessibleName(u"Ride"_s);

  mapArea = new QStackedWidget(this);
  auto *pending = new QWidget(mapArea);
  pending->setAutoFillBackground(true);
  kit::setThemedBackground(pending, &kit::ColorScheme::surfaceVariant);
  auto *pendingLayout = new QVBoxLayout(pending);
  auto *spinner = new kit::ProgressRing(pending);
  spinner->setDiameter(28);
  pendingLayout->addWidget(spinner, 0, Qt::AlignCenter);
  auto *noMap = new QWidget(mapArea);
  noMap->setObjectName(u"noMap"_s);
  noMap->setAutoFillBackground(true);
  kit::setThemedBackground(noMap, &kit::ColorScheme::surfaceVariant);
  auto *noMapLayout = new QVBoxLayout(noMap);
  auto *noMapIcon = new QLabel(noMap);
  kit::Icons::showThemed(noMapIcon, u"map"_s, kit::ThemeColor(&kit::ColorScheme::onSurfaceVariant), 48);
  noMapLayout->addWidget(noMapIcon, 0, Qt::AlignHCenter | Qt::AlignTop);
  noMapLayout->setContentsMargins(0, 120, 0, 0);
  // The order sets the page numbers: the page added first is the one shown at the start, and
  // checkMap() turns to index 1 when there is no map.
  mapArea->addWidget(pending);
  mapArea->addWidget(noMap);

  backButton = ride_parts::roundButton(u"arrow_back"_s, u"Back"_s, this);
  connect(backButton, &QToolButton::clicked, this, [this] {
    if (kit::Navigator *nav = kit::Navigator::of(this)) nav->maybePop();
  });
  driveButton = ride_parts::pillButton(u"local_taxi"_s, u"I drive"_s, this);
  connect(driveButton, &QPushButton::clicked, this, [this] { Destinations::open(this, u"RideScreen.driver"_s, destination::driverMode); });
  recentreButton = ride_parts::roundButton(u"my_location"_s, u"Re-centre"_s, this);
  connect(recentreButton, &QToolButton::clicked, this, &RideScreen::recentre);

  // The panel at the foot: a grab bar over the planner or the followed ride.
  panel = new QWidget(this);
  panel->setObjectName(u"ridePanel"_s);
  panel->setAttribute(Qt::WA_StyledBackground);
  kit::setThemedStyleSheet(panel, [](const kit::ThemeData &t) {
    return u"#ridePanel { background: %1; border-top-left-radius: 24px; border-top-right-radius: 24px; }"_s.arg(t.colors.surface.name());
  });
  auto *panelColumn = new QVBoxLayout(panel);
  panelColumn->setContentsMargins(0, 8, 0, 0);
  panelColumn->setSpacing(6);
  auto *grab = new QWidget(panel);
  grab->setFixedSize(40, 4);
  grab->setAttribute(Qt::WA_StyledBackground);
  kit::setThemedStyleSheet(grab, [](const kit::ThemeData &t) {
    return u"background: %1; border-radius: 2px;"_s.arg(t.colors.outlineVariant.name());
  });
  panelColumn->addWidget(grab, 0, Qt::AlignHCenter);
  panelScroll = new QScrollArea(panel);
  // The body takes the scroll area's width, so long texts wrap instead of running off sideways.
  // When layoutLayers() caps the panel's height, the rest of the body is reached by scrolling
  // down.
  panelScroll->setWidgetResizable(true);
  panelScroll->setFrameShape(QFrame::NoFrame);
  panelScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *body = new QWidget(panelScroll);
  body->setObjectName(u"ridePanelBody"_s);
  auto *bodyColumn = new QVBoxLayout(body);
  bodyColumn->setContentsMargins(16, 4, 16, 16);
  bodyColumn->setSpacing(0);
  panelScroll->setWidget(body);
  panelColumn->addWidget(panelScroll, 1);

  // The planner.
  plannerBox = new QWidget(body);
  auto *plan = new QVBoxLayout(plannerBox);
  plan->setContentsMargins(0, 0, 0, 0);
  plan->setSpacing(10);
  pickupRow = new QPushButton(plannerBox);
  pickupRow->setObjectName(u"pickupRow"_s);
  pickupRow->setFlat(true);
  pickupRow->setCursor(Qt::PointingHandCursor);
  pickupRow->setMinimumHeight(44);
  auto *pickupLine = new QHBoxLayout(pickupRow);
  pickupLine->setContentsMargins(4, 4, 4, 4);
  pickupLine->setSpacing(10);
  auto *origin = new QLabel(pickupRow);
  kit::Icons::show(origin, u"trip_origin"_s, ride_parts::green, 20);
  pickupLabel = new ride_parts::ElidedLabel(pickupRow);
  pickupLabel->setObjectName(u"pickupLabel"_s);
  pickupLabel->setMinimumWidth(40);
  auto *change = new QLabel(u"Change"_s, pickupRow);
  change->setProperty("kesuKeepClear", true);
  kit::setThemedColor(change, &kit::ColorScheme::primary, u"font-weight: 600;"_s);
  // The labels cover much of the row, so they let the mouse through and the press lands on the
  // button beneath.
  for (QLabel *l : {origin, pickupLabel, change}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
  pickupLine->addWidget(origin);
  pickupLine->addWidget(pickupLabel, 1);
  pickupLine->addWidget(change);
  connect(pickupRow, &QPushButton::clicked, this, [this] { kit::detach(pickOnMap(true), u"RideScreen._pickOnMap"_s); });
  plan->addWidget(pickupRow);

  noticeLabel = ride_parts::notice(plannerBox);
  plan->addWidget(noticeLabel);

  auto *searchLine = new QHBoxLayout;
  searchLine->setSpacing(6);
  search = new QLineEdit(plannerBox);
  search->setObjectName(u"rideSearch"_s);
  search->setPlaceholderText(u"Where to?"_s);
  search->setMinimumHeight(44);
  search->addAction(kit::Icons::icon(u"place"_s, ride_parts::brandBlue, 20), QLineEdit::LeadingPosition);
  auto *pickButton = new QToolButton(plannerBox);
  pickButton->setObjectName(u"pickOnMap"_s);
  pickButton->setToolTip(u"Pick on the map"_s);
  pickButton->setAccessibleName(u"Pick on the map"_s);
  pickButton->setAutoRaise(true);
  pickButton->setIcon(kit::Icons::icon(u"map"_s, ride_parts::brandBlue, 22));
  pickButton->setIconSize(QSize(22, 22));
  connect(pickButton, &QToolButton::clicked, this, [this] { kit::detach(pickOnMap(false), u"RideScreen._pickOnMap"_s); });
  // textEdited fires for the user's typing and not for setText(), so choose() and pickOnMap() can
  // write the place's name into the field without starting a new search.
  connect(search, &QLineEdit::textEdited, this, &RideScreen::onSearchChanged);
  // The keyboard's search action: the typed text is searched at once.
  connect(search, &QLineEdit::returnPressed, this, [this] {
    // Stopped first, or the delayed search for the same text would run as well.
    searchTimer->stop();
    if (search->text().trimmed().size() >= 2) kit::detach(runSearch(search->text()), u"RideScreen._onSearchChanged"_s);
  });
  searchLine->addWidget(search, 1);
  searchLine->addWidget(pickButton);
  plan->addLayout(searchLine);

  suggestionBox = new QWidget(plannerBox);
  auto *suggestionColumn = new QVBoxLayout(suggestionBox);
  suggestionColumn->setContentsMargins(0, 0, 0, 0);
  suggestionColumn->setSpacing(0);
  plan->addWidget(suggestionBox);

  estimatingBar = new QProgressBar(plannerBox);
  // A range of 0 to 0 makes Qt draw a running busy bar with no percentage, which fits a wait of
  // unknown length.
  estimatingBar->setRange(0, 0);
  estimatingBar->setTextVisible(false);
  estimatingBar->setFixedHeight(3);
  plan->addWidget(estimatingBar);

  estimateBlock = new QWidget(plannerBox);
  estimateBlock->setObjectName(u"estimateBlock"_s);
  auto *estimateColumn = new QVBoxLayout(estimateBlock);
  estimateColumn->setContentsMargins(0, 4, 0, 0);
  estimateColumn->setSpacing(6);
  auto *estimateHead = new QHBoxLayout;
  auto *nameColumn = new QVBoxLayout;
  nameColumn->setSpacing(2);
  auto *product = new QLabel(u"Talvik Ride"_s, estimateBlock);
  QFont bold = product->font();
  bold.setPixelSize(16);
  bold.setBold(true);
  product->setFont(bold);
  summaryLabel = new QLabel(estimateBlock);
  summaryLabel->setObjectName(u"estimateSummary"_s);
  summaryLabel->setForegroundRole(QPalette::PlaceholderText);
  summaryLabel->setWordWrap(true);
  nameColumn->addWidget(product);
  nameColumn->addWidget(summaryLabel);
  estimateHead->addLayout(nameColumn, 1);
  totalLabel = new QLabel(estimateBlock);
  totalLabel->setObjectName(u"estimateTotal"_s);
  totalLabel->setProperty("kesuKeepClear", true);  // the fare: the floating helper never stands on it
  QFont large = totalLabel->font();
  large.setPixelSize(22);
  large.setBold(true);
  totalLabel->setFont(large);
  estimateHead->addWidget(totalLabel, 0, Qt::AlignTop);
  estimateColumn->addLayout(estimateHead);
  linesBox = new QWidget(estimateBlock);
  auto *linesColumn = new QVBoxLayout(linesBox);
  linesColumn->setContentsMargins(0, 0, 0, 0);
  linesColumn->setSpacing(2);
  estimateColumn->addWidget(linesBox);
  noteLabel = new QLabel(estimateBlock);
  noteLabel->setObjectName(u"estimateNote"_s);
  noteLabel->setWordWrap(true);
  noteLabel->setForegroundRole(QPalette::PlaceholderText);
  estimateColumn->addWidget(noteLabel);
  sourceLabel = new QLabel(estimateBlock);
  sourceLabel->setObjectName(u"estimateSource"_s);
  sourceLabel->setWordWrap(true);
  sourceLabel->setForegroundRole(QPalette::PlaceholderText);
  QFont small = sourceLabel->font();
  small.setPixelSize(12);
  small.setItalic(true);
  sourceLabel->setFont(small);
  estimateColumn->addWidget(sourceLabel);
  plan->addWidget(estimateBlock);

  errorLabel = new QLabel(plannerBox);
  errorLabel->setObjectName(u"rideError"_s);
  errorLabel->setWordWrap(true);
  kit::setThemedColor(errorLabel, &kit::ColorScheme::primary);
  plan->addWidget(errorLabel);

  mainButton = new QPushButton(plannerBox);
  mainButton->setObjectName(u"rideMainButton"_s);
  mainButton->setMinimumHeight(48);
  kit::setButtonVariant(mainButton, kit::ButtonVariant::Filled);
  // One button with two tasks, chosen by the server's answer in estimate->enough: request the
  // ride, or open the wallet to add money. renderPlanner() picks the matching text from the same
  // field, so the two must be changed together.
  connect(mainButton, &QPushButton::clicked, this, [this] {
    if (!estimate) return;
    if (estimate->enough) kit::detach(requestRide(), u"RideScreen._request"_s);
    else Destinations::open(this, u"RideScreen.wallet"_s, destination::wallet);
  });
  plan->addWidget(mainButton);
  bodyColumn->addWidget(plannerBox);

  // The followed ride.
  rideBox = new QWidget(body);
  rideColumn = new QVBoxLayout(rideBox);
  rideColumn->setContentsMargins(0, 0, 0, 0);
  rideColumn->setSpacing(10);
  bodyColumn->addWidget(rideBox);
  bodyColumn->addStretch(1);

  // The timers are made and connected here but not started. searchTimer is started by
  // onSearchChanged() and runs the search with pendingSearch, the text of the latest edit.
  searchTimer = new kit::Timer(this);
  connect(searchTimer, &kit::Timer::timeout, this,
          [this] { kit::detach(runSearch(pendingSearch), u"RideScreen._onSearchChanged"_s); });
  pollTimer = new kit::Timer(this);
  // followedId is read at each tick, so the ride polled is the one followed at that moment.
  connect(pollTimer, &kit::Timer::timeout, this, [this] { kit::detach(pollOnce(followedId), u"RideScreen.refresh"_s); });
  carTimer = new kit::Timer(this);
  connect(carTimer, &kit::Timer::timeout, this, &RideScreen::stepCar);
  // Painted once and kept, since renderMap() puts the same picture on the car marker at each
  // redraw.
  carPicture = ride_geometry::carIcon();

  kit::followTheme(this, u"rideMap"_s, [this](const kit::ThemeData &) {
    if (mapView) mapView->update();
  });
  // The first drawing is made with nothing known yet. The map check and the look for a ride in
  // progress then run side by side and may end in either order: showMap() starts from a ride or
  // pickup already found, and moveCamera() does nothing while there is no map.
  render();
  kit::detach(checkMap(), u"RideScreen.checkMap"_s);
  kit::detach(start(), u"RideScreen._start"_s);
  followBalance();
}

// Money added while the trip is priced (from "Add … to ride") changes what the hold needs: the server
// prices the same trip again against the new balance.
void RideScreen::followBalance() {
  cloud::Firestore *db = AppCloud::firestore();
  const QString uid = AppCloud::currentUid();
  // Without a database or a signed-in user there is no wallet to watch, and the planner works on
  // without the automatic repricing.
  if (!db || uid.isEmpty()) return;
  walletWatch = db->collection(u"wallets"_s).doc(uid).snapshots().listen(
      this,
      [this](const cloud::DocumentSnapshot &snap) {
        const kit::Value held = snap.data().value(u"balanceKobo"_s);
        const qint64 balance = held.isNull() ? 0 : held.asInt();
        // The first snapshot only records the balance, since there is nothing to compare it with.
        // After that, 50000 followed by 80000 counts as a change and the same value sent again
        // does not. A missing balance counts as 0.
        const bool changed = seenBalance && *seenBalance != balance;
        seenBalance = balance;
        // Prices again only for an estimate that is on hand and idle: not while another pricing is
        // running, and not once a ride is followed or its id is known.
        if (changed && estimate && !ride && followedId.isEmpty() && !estimating)
          kit::detach(estimateNow(), u"RideScreen._estimateNow"_s);
      },
      [](std::exception_ptr) {});
}

// Defined here, where drive_service.h is included, because deleting the service through a
// unique_ptr needs its complete type.
RideScreen::~RideScreen() = default;

// Makes the token that ties a run of suggestion requests to the details look-up that ends it. The
// clock gives milliseconds, so a random 0 to 999 fills the lower digits and two tokens made in the
// same millisecond will mostly differ. Millisecond 2 with random 5 gives 2005, written "1jp" in
// base 36.
QString RideScreen::newSession() {
  const qint64 micros = kit::Clock::nowMs() * 1000 + QUuid::createUuid().data1 % 1000;
  return QString::number(micros, 36);
}

// mapAvailable has three states: empty until checkMap() has its answer, then true or false.
QString RideScreen::mapState() const {
  if (!mapAvailable) return u"pending"_s;
  return *mapAvailable ? u"map"_s : u"none"_s;
}

kit::Task<void> RideScreen::checkMap() {
  kit::Alive alive(this);
  auto asking = LocationMapView::isAvailable();
  const bool available = co_await asking;
  if (!alive) co_return;
  mapAvailable = available;
  if (available) showMap();
  else mapArea->setCurrentIndex(1);
}

void RideScreen::showMap() {
  // Keeps a second call from building another map over the first.
  if (mapView) return;
  // The two branches differ in kind, so the result is a temporary copy, which this reference keeps
  // alive to the end of the function. A ride's pickup goes before the planner's, and the default
  // position serves when there is neither.
  const std::optional<DrivePoint> &at = ride ? std::optional<DrivePoint>(ride->pickup) : pickup;
  const MapPoint first = at ? MapPoint{at->lat, at->lng} : MapPoint{defaultLat, defaultLng};
  mapView = new LocationMapView(first, 14.5, mapArea);
  mapView->setCompassShown(false);
  connect(mapView, &LocationMapView::tapped, this, [this] { search->clearFocus(); });
  // A touch on the map stops the automatic following, so the camera does not pull away from where
  // the rider is looking. recentre() turns it on again.
  connect(mapView, &LocationMapView::pointerDown, this, [this] { autoFollow = false; });
  mapArea->addWidget(mapView);
  mapArea->setCurrentWidget(mapView);
  if (!ride && pickup) moveCamera({pickup->lat, pickup->lng});
  // Earlier calls returned at once for want of a map, so pins and lines already known are drawn
  // now. The layout after it gives the new map its bottom inset and shows the re-centre button.
  renderMap();
  layoutLayers();
}

// Looks for a ride in progress before anything else. If there is one, it is followed and the
// device's position is not asked for; otherwise the planner starts from the rider's position.
kit::Task<void> RideScreen::start() {
  kit::Alive alive(this);
  std::optional<DriveRide> active;
  try {
    auto asking = drive->myActiveRide();
    active = co_await asking;
  } catch (...) {
    // A failed check counts as no ride in progress.
  }
  if (!alive) co_return;
  if (active) {
    follow(active->id);
    locating = false;
    render();
    co_return;
  }
  // The areas may have changed since the run began; the word on where the service picks up follows
  // them once they are read.
  kit::detach(
      [](QPointer<RideScreen> screen) -> kit::Task<void> {
        // The screen comes in as a parameter, which is kept in the coroutine's frame, and not as a
        // capture, which would die with the temporary lambda. QPointer turns null if the screen is
        // destroyed during the wait.
        auto refreshing = RideTab::refreshAreas();
        co_await refreshing;
        if (screen && !screen->ride) screen->render();
      }(this),
      u"RideScreen.areas"_s);
  auto finding = locate();
  co_await finding;
}

// Sets the pickup from the device in two steps: first the bare coordinates, so the map can move at
// once, then the name of the nearest place. The label goes on saying that the position is being
// found until locating is cleared at the end.
kit::Task<void> RideScreen::locate() {
  kit::Alive alive(this);
  locating = true;
  render();
  std::optional<DevicePosition> here;
  try {
    auto finding = LocationShareService::instance().currentPosition();
    here = co_await finding;
  } catch (...) {
    // No position: the rider sets the pickup on the map.
  }
  if (!alive) co_return;
  if (here) {
    kit::detach(RideTab::remember(here->latitude, here->longitude), u"RideScreen._locate"_s);
    pickup = DrivePoint{here->latitude, here->longitude, u"Where I am"_s};
    pickupPlaceNote.clear();
    devicePosition = MapPoint{here->latitude, here->longitude};
    // The key stands for one request between two given points, so a changed pickup must not reuse
    // it. The other places that change a point clear it too.
    requestKey.clear();
    moveCamera({here->latitude, here->longitude});
    render();
    // Needs no try block: nearest() gives none when the look-up fails, and the pickup then keeps
    // its general wording.
    auto naming = places.nearest(here->latitude, here->longitude);
    std::optional<FoundPlace> place = co_await naming;
    if (!alive) co_return;
    // The rider may have pinned another pickup during the look-up. The latitude was copied
    // unchanged from here, so an exact comparison tells whether this is still the same point.
    if (place && pickup && pickup->lat == here->latitude) {
      pickup->address = place->displayName;
      pickupPlaceNote = place->positionNote;
    }
  }
  locating = false;
  render();
}

// Does nothing before the map exists; showMap() makes up for it by moving to the pickup itself.
void RideScreen::moveCamera(MapPoint point) {
  if (mapView) mapView->animateCamera(point, 15.5);
}

void RideScreen::fit(const QList<MapPoint> &points, int padding) {
  if (!mapView || points.isEmpty()) return;
  // One point spans no box, so it gets a fixed zoom instead.
  if (points.size() == 1) {
    mapView->animateCamera(points.first(), 16);
    return;
  }
  double south = points.first().lat, north = south, west = points.first().lng, east = west;
  for (const MapPoint &p : points) {
    south = std::min(south, p.lat);
    north = std::max(north, p.lat);
    west = std::min(west, p.lng);
    east = std::max(east, p.lng);
  }
  // Two points close together would zoom in too far.
  if (north - south < 0.004) {
    // Widened evenly, so the middle stays where it was: a spread of 0.001 becomes 0.005 degrees,
    // about 550 m from south to north.
    south -= 0.002;
    north += 0.002;
  }
  if (east - west < 0.004) {
    west -= 0.002;
    east += 0.002;
  }
  mapView->animateToBounds({{south, west}, {north, east}}, padding);
}

// Turns following back on, then picks the target in order: the ride's car when its position is
// known, a new look for the device when no pickup is set, else the pickup.
void RideScreen::recentre() {
  autoFollow = true;
  lastFitMs = 0;
  if (ride && car) keepInView();
  else if (!pickup) kit::detach(locate(), u"RideScreen._locate"_s);
  else moveCamera({pickup->lat, pickup->lng});
}

// Waits for a pause in the typing: each edit stops the timer and starts it again, so "ai" and
// "air" typed within 250 ms lead to one search, for "air". With fewer than two characters besides
// outer spaces the old suggestions are removed at once.
void RideScreen::onSearchChanged(const QString &text) {
  searchTimer->stop();
  if (text.trimmed().size() >= 2) {
    // Kept with its spaces, because runSearch() compares it with the field's whole text.
    pendingSearch = text;
    searchTimer->start(250ms);
    return;
  }
  suggestions.clear();
  render();
}

kit::Task<void> RideScreen::runSearch(QString text) {
  kit::Alive alive(this);
  // Left empty when there is no pickup, so the request goes out without a position to search
  // around.
  std::optional<double> lat, lng;
  if (pickup) {
    lat = pickup->lat;
    lng = pickup->lng;
  }
  QList<PlaceSuggestion> found;
  try {
    auto asking = places.suggest(text, lat, lng, session);
    found = co_await asking;
  } catch (...) {
    co_return;  // the suggestions stay as they were
  }
  // Replies can arrive late or out of order. One for "ai" that comes when the field already reads
  // "air" is dropped, so it cannot replace newer suggestions.
  if (!alive || search->text() != text) co_return;
  suggestions = found;
  render();
}

// Takes an index among the six rows that renderPlanner() shows at most, and gives false outside
// them. True means that the choice was started, not that the place was found.
bool RideScreen::chooseSuggestion(int index) {
  if (index < 0 || index >= std::min<qsizetype>(6, suggestions.size())) return false;
  kit::detach(choose(suggestions.at(index)), u"RideScreen._choose"_s);
  return true;
}

// The suggestion is taken by value: the list it came from is cleared and its row rebuilt below,
// while the details look-up still needs its id.
kit::Task<void> RideScreen::choose(PlaceSuggestion suggestion) {
  kit::Alive alive(this);
  search->clearFocus();
  suggestions.clear();
  render();
  std::optional<FoundPlace> place;
  QString failure;
  try {
    // Sends the same token as the suggestions did, so the service can see them as one search.
    auto asking = places.details(suggestion.placeId, session);
    place = co_await asking;
  } catch (...) {
    failure = ride_parts::msg(std::current_exception());
  }
  if (!alive) co_return;
  if (!failure.isEmpty()) {
    errorText = failure;
    render();
    co_return;
  }
  // The look-up has ended this search, so the next typing gets a new token. After a failure the
  // old one is kept, because the function has returned before this.
  session = newSession();
  if (!place) co_return;
  search->setText(place->displayName);
  dropoffPlaceNote = place->positionNote;
  setDropoff(DrivePoint{place->latitude, place->longitude, place->displayName});
}

// Opens the picker for either end of the trip. Leaving it without a pick changes nothing.
kit::Task<void> RideScreen::pickOnMap(bool forPickup) {
  kit::Alive alive(this);
  // Names the pinned point from the place list, as the planner names the rider's position.
  const LocationPickerScreen::NearbyLookup named = [](double lat, double lng) -> kit::Task<std::optional<LocationPickerScreen::NearbyPlace>> {
    // The lambda uses a service of its own, held in the coroutine's frame, and captures nothing of
    // the screen, so a look-up still running does not depend on it.
    MapsService maps;
    auto finding = maps.nearest(lat, lng);
    const std::optional<FoundPlace> place = co_await finding;
    if (!place) co_return std::nullopt;
    co_return LocationPickerScreen::NearbyPlace{place->displayName, place->formattedAddress};
  };
  auto picking = LocationPickerScreen::pick(this, forPickup ? u"Pickup"_s : u"Where to?"_s, named);
  const std::optional<LocationPickResult> picked = co_await picking;
  if (!alive || !picked) co_return;
  const SharedLocation &at = picked->location;
  // A pinned point without a name shows its address instead.
  const DrivePoint point{at.lat(), at.lng(), at.name().isEmpty() ? at.address() : at.name()};
  if (forPickup) {
    pickup = point;
    pickupPlaceNote.clear();
    // The old price belongs to the old pickup. Dropping it also hides the main button, so nothing
    // can be requested until the new trip is priced.
    estimate.reset();
    requestKey.clear();
    render();
    if (dropoff) {
      // This local hides the member flag of the same name inside the block; estimateNow() sets the
      // member itself.
      auto estimating = estimateNow();
      co_await estimating;
    }
    co_return;
  }
  search->setText(point.address);
  dropoffPlaceNote.clear();
  setDropoff(point);
}

// The one way to set a destination: it drops the price, error and request key of the former trip
// before pricing the new one. The callers fill the search field and dropoffPlaceNote beforehand.
// With no pickup yet, estimateNow() returns at once, and a pickup pinned later starts the pricing.
void RideScreen::setDropoff(DrivePoint point) {
  dropoff = point;
  estimate.reset();
  errorText.clear();
  requestKey.clear();
  render();
  kit::detach(estimateNow(), u"RideScreen._estimateNow"_s);
}

kit::Task<void> RideScreen::estimateNow() {
  if (!pickup || !dropoff) co_return;
  kit::Alive alive(this);
  // Copies, because the rider can change either point during the wait; they are compared with the
  // members when the reply comes.
  const DrivePoint from = *pickup, to = *dropoff;
  estimating = true;
  errorText.clear();
  render();
  std::optional<DriveEstimate> priced;
  QString failure;
  try {
    auto asking = drive->estimate(from, to);
    priced = co_await asking;
  } catch (const DriveException &e) {
    failure = e.message();
  } catch (...) {
    failure = ride_parts::msg(std::current_exception());
  }
  if (!alive) co_return;
  estimating = false;
  // A reply for points the rider has since changed prices another trip.
  const bool samePoints = pickup && dropoff && pickup->lat == from.lat && pickup->lng == from.lng &&
                          dropoff->lat == to.lat && dropoff->lng == to.lng;
  if (samePoints) {
    if (priced) {
      estimate = priced;
      fit({{from.lat, from.lng}, {to.lat, to.lng}}, 80);
    } else {
      // An estimate already on show stays when pricing the same trip again fails, and the error
      // appears with it.
      errorText = failure;
    }
  }
  render();
}

// Runs in a fixed order: PIN, request key, request, then follow(). A refused PIN ends it with
// nothing sent and no error shown.
kit::Task<void> RideScreen::requestRide() {
  if (!pickup || !dropoff || busy) co_return;
  kit::Alive alive(this);
  // The hold moves money: the payment PIN first, as every payment asks it.
  auto pinning = payment_pin_step::pass(this);
  const bool pinned = co_await pinning;
  // The points are tested again, since the PIN step is a wait during which the screen's state may
  // change and both are dereferenced below.
  if (!alive || !pinned || !pickup || !dropoff) co_return;
  // Set only once the PIN has passed; it disables the button and makes a further call return at
  // the top.
  busy = true;
  errorText.clear();
  render();
  // Made once per trip and kept when a request fails, so a second try carries the same key and can
  // be told from a new ride. Success or a changed point clears it.
  if (requestKey.isEmpty()) requestKey = u"ride-"_s + QUuid::createUuid().toString(QUuid::Id128);
  const QString pinToken = PaymentPinService::pinTokenEntry().value(u"pinToken"_s).asString();
  QString rideId;
  QString failure;
  try {
    auto asking = drive->request(*pickup, *dropoff, pinToken, requestKey);
    rideId = co_await asking;
  } catch (const DriveException &e) {
    failure = e.message();
  } catch (...) {
    failure = ride_parts::msg(std::current_exception());
  }
  if (!alive) co_return;
  busy = false;
  // An empty id counts as a failure even without an exception, because there would be no ride to
  // follow.
  if (!failure.isEmpty() || rideId.isEmpty()) {
    errorText = failure.isEmpty() ? u"Could not request the ride."_s : failure;
    render();
    co_return;
  }
  requestKey.clear();
  follow(rideId);
}

QString RideScreen::pickupText() const { return pickupLabel->text(); }
// isHidden() tells of the label's own flag, which renderPlanner() sets, so the answer is right
// even while the window is not on screen. The readers below use it in the same way.
QString RideScreen::coverNotice() const { return noticeLabel->isHidden() ? QString() : noticeLabel->text(); }

QStringList RideScreen::suggestionTexts() const {
  QStringList out;
  // mid() stops at the list's end, so fewer than six suggestions need no test. A row with a second
  // text reads "Market | North Road".
  for (const PlaceSuggestion &s : suggestions.mid(0, 6))
    out << (s.secondaryText.isEmpty() ? s.mainText : s.mainText + u" | "_s + s.secondaryText);
  return out;
}

QString RideScreen::estimateSummary() const { return estimateBlock->isHidden() ? QString() : summaryLabel->text(); }
QString RideScreen::estimateTotal() const { return estimateBlock->isHidden() ? QString() : totalLabel->text(); }
QString RideScreen::estimateNote() const { return estimateBlock->isHidden() ? QString() : noteLabel->text(); }
// Asks about both widgets: the block may be shown while this label is hidden for want of any note.
QString RideScreen::estimateSource() const {
  return estimateBlock->isHidden() || sourceLabel->isHidden() ? QString() : sourceLabel->text();
}
QStringList RideScreen::estimateLines() const {
  if (estimateBlock->isHidden()) return {};
  return ride_parts::lineTexts(linesBox);
}
QString RideScreen::mainButtonText() const { return mainButton->isHidden() ? QString() : mainButton->text(); }
bool RideScreen::mainButtonEnabled() const { return !mainButton->isHidden() && mainButton->isEnabled(); }

// Redraws everything from the members, so a caller changes them first and calls this after.
// Whether ride holds a value decides between planner and followed ride. The queued second layout
// has the screen as its receiver, so Qt drops it if the screen is gone by then.
void RideScreen::render() {
  const bool planning = !ride.has_value();
  plannerBox->setVisible(planning);
  rideBox->setVisible(!planning);
  if (planning) renderPlanner();
  else renderRide();
  renderMap();
  layoutLayers();
  // Rows made just now count in the panel's height once they are shown, after this event.
  QMetaObject::invokeMethod(this, [this] { layoutLayers(); }, Qt::QueuedConnection);
}

void RideScreen::renderPlanner() {
  // The order matters: while locating, the label says so even if coordinates are already set, and
  // a pickup without an address still gets words of its own.
  const QString label = locating ? u"Finding where you are…"_s
                        : !pickup ? u"Set your pickup"_s
                        : pickup->address.isEmpty() ? u"Pinned pickup"_s
                                                    : pickup->address;
  pickupLabel->setText(label);
  pickupLabel->setToolTip(label);

  // Held back during the look for a position and while no pickup is set, so the notice speaks only
  // of a known point.
  const bool outside = !locating && pickup && !RideTab::covers(pickup->lat, pickup->lng);
  noticeLabel->setText(u"Talvik Ride picks up in "_s + RideTab::areaNames() + u" for now. Set a pickup there to ride."_s);
  noticeLabel->setVisible(outside);

  ride_parts::clear(suggestionBox);
  for (const PlaceSuggestion &s : suggestions.mid(0, 6)) {
    auto *row = ride_parts::suggestionRow(s, suggestionBox);
    // The suggestion is captured by copy, since choose() clears the list while the row's handler
    // may still need it.
    connect(row, &QPushButton::clicked, this, [this, s] { kit::detach(choose(s), u"RideScreen._choose"_s); });
    suggestionBox->layout()->addWidget(row);
  }
  suggestionBox->setVisible(!suggestions.isEmpty());
  estimatingBar->setVisible(estimating);

  // Open suggestions take the estimate's place in the panel, and it returns once they are cleared.
  const bool showEstimate = estimate && suggestions.isEmpty();
  estimateBlock->setVisible(showEstimate);
  if (showEstimate) {
    const DriveEstimate &e = *estimate;
    // 12345 metres and 1530 seconds read "12.3 km · 26 min", as 25.5 minutes round up.
    QString summary = planKm(e.distanceM) + u" km · "_s + QString::number(std::lround(e.durationS / 60.0)) + u" min"_s;
    if (e.driversNearby != 0) {
      // Rounded up, so 61 seconds read as 2 minutes and the car is not promised too early. With
      // drivers near but no time given, nothing is added.
      if (e.etaS) summary += u" · car "_s + QString::number(qint64(std::ceil(*e.etaS / 60.0))) + u" min away"_s;
    } else {
      summary += u" · no drivers near yet"_s;
    }
    summaryLabel->setText(summary);
    totalLabel->setText(formatKobo(e.totalKobo));
    ride_parts::clear(linesBox);
    linesBox->layout()->addWidget(ride_parts::line(u"Fare"_s, formatKobo(e.fareKobo), false, linesBox));
    // Levy and discount get a row only when they are above zero; the fare row is always there.
    if (e.levyKobo > 0)
      linesBox->layout()->addWidget(ride_parts::line(e.levyName.isEmpty() ? u"Levy"_s : e.levyName, formatKobo(e.levyKobo), false, linesBox));
    if (e.discountKobo > 0)
      linesBox->layout()->addWidget(ride_parts::line(u"First ride on Talvik"_s, u"-"_s + formatKobo(e.discountKobo), true, linesBox));
    QString note = formatKobo(e.holdKobo) + u" is held on your wallet, not taken. You pay the real fare at the end."_s;
    if (e.waitPerMinKobo >= 1)
      note += u" Waiting is free for "_s + QString::number(std::lround(e.waitFreeSeconds / 60.0)) + u" min, then "_s +
              formatKobo(e.waitPerMinKobo) + u"/min."_s;
    noteLabel->setText(note);
    QStringList source;
    // The price and the two places can carry the same note, so a repeated text is shown once and
    // empty ones are skipped.
    for (const QString &n : {e.sourceNote, pickupPlaceNote, dropoffPlaceNote})
      if (!n.isEmpty() && !source.contains(n)) source << n;
    sourceLabel->setText(source.join(u' '));
    sourceLabel->setVisible(!source.isEmpty());
  }
  errorLabel->setText(errorText);
  errorLabel->setVisible(!errorText.isEmpty());

  mainButton->setVisible(estimate.has_value());
  if (estimate) {
    if (estimate->enough) {
      mainButton->setText(busy ? u"Requesting…"_s : u"Request ride · "_s + formatKobo(estimate->totalKobo));
      mainButton->setIcon(kit::Icons::icon(u"local_taxi"_s, Qt::white, 20));
      // Also while a requested ride's first document is on its way.
      mainButton->setEnabled(!busy && pickup.has_value() && followedId.isEmpty());
    } else {
      // The shortfall is measured against the hold, not the fare: a hold of 150000 with 90000
      // available asks for 60000.
      mainButton->setText(u"Add "_s + formatKobo(estimate->holdKobo - estimate->availableKobo) + u" to ride"_s);
      mainButton->setIcon(kit::Icons::icon(u"add"_s, Qt::white, 20));
      // Set outright, because the same button may have been disabled earlier in its other role.
      mainButton->setEnabled(true);
    }
  }
}

// Builds the full set of markers and lines afresh and hands them over, so whatever is left out
// here goes from the map. A ride's own points stand before the planner's.
void RideScreen::renderMap() {
  if (!mapView) return;
  const std::optional<DrivePoint> from = ride ? std::optional<DrivePoint>(ride->pickup) : pickup;
  const std::optional<DrivePoint> to = ride ? std::optional<DrivePoint>(ride->dropoff) : dropoff;
  QList<LocationMapView::Marker> markers;
  if (from) markers << LocationMapView::pinAt(u"pickup"_s, {from->lat, from->lng}, LocationMapView::pinColour(120), u"Pickup"_s, from->address);
  if (to) markers << LocationMapView::pinAt(u"dropoff"_s, {to->lat, to->lng}, LocationMapView::pinColour(210), u"Drop-off"_s, to->address);
  QList<LocationMapView::Line> lines;
  if (from && to) {
    const QString encoded = ride ? ride->polyline : estimate ? estimate->polyline : QString();
    QList<MapPoint> route = encoded.isEmpty() ? QList<MapPoint>() : decodePolyline(encoded);
    // With no encoded route, or one that decodes to nothing, a straight line joins the two ends.
    if (route.isEmpty()) route = {{from->lat, from->lng}, {to->lat, to->lng}};
    lines << LocationMapView::solidLine(u"route"_s, route, ride_parts::brandBlue, 6);
  }
  // The car needs both a driver and a position; either can be missing early in a ride.
  if (ride && ride->hasDriver() && car) {
    LocationMapView::Marker carMarker = LocationMapView::pinAt(u"car"_s, *car, LocationMapView::pinColour(210));
    carMarker.icon = carPicture;
    carMarker.flat = true;
    carMarker.rotation = carTurn;
    carMarker.zIndex = 10;
    markers << carMarker;
    // The dotted line from car to pickup belongs to these two states and goes when the status
    // moves on.
    if (ride->status == u"accepted"_s || ride->status == u"arriving"_s)
      lines << LocationMapView::dottedLine(u"approach"_s, {*car, {ride->pickup.lat, ride->pickup.lng}}, QColor(0xFF00A6D6), 5, 10);
  }
  mapView->setMarkers(markers);
  mapView->setLines(lines);
  // The rider's own dot is shown while planning and removed during a ride.
  mapView->setOwnPosition(ride ? std::nullopt : devicePosition);
}

void RideScreen::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  layoutLayers();
}

// Places the layers by hand, since they overlap and no layout holds them. It runs on each resize
// and render, so its steps must bear repeating.
void RideScreen::layoutLayers() {
  const int w = width(), h = height();
  mapArea->setGeometry(0, 0, w, h);
  const int margin = 12;
  kit::Navigator *nav = kit::Navigator::of(this);
  // Shown only on a standalone screen that has something to go back to; otherwise the button would
  // do nothing.
  backButton->setVisible(shownAs == Form::standalone && nav && nav->canPop());
  backButton->move(margin, margin);
  // Sized first, because the next line uses its width to keep it at the right edge.
  driveButton->adjustSize();
  driveButton->move(w - margin - driveButton->width(), margin);
  QWidget *body = panelScroll->widget();
  // Wrapped lines grow with the width: ask the body's height for this one (grab bar and margins added).
  const int bodyHeight = body->hasHeightForWidth() ? body->heightForWidth(w) : body->sizeHint().height();
  const int wanted = bodyHeight + 26;
  // At most 62% of the height: in 1000 pixels a panel that wants 700 gets 620 and scrolls, while
  // one that wants 326 gets just that.
  const int ph = std::min(wanted, int(h * 0.62));
  panel->setGeometry(0, h - ph, w, ph);
  // Re-centring moves a map: without one the button has nothing to do. It stands on the map just
  // above the panel, never over the panel's rows ("Change" sits at the same right edge).
  recentreButton->setVisible(mapView != nullptr);
  // In a low window the top margin wins, so the button does not slide off the upper edge.
  recentreButton->move(w - margin - recentreButton->width(), std::max(margin, h - ph - margin - recentreButton->height()));
  // The camera centres and fits in the part of the map the panel leaves open; when the panel grows or
  // shrinks, what the camera was fitting is fitted again.
  if (mapView && mapView->bottomInsetPixels() != ph) {
    // Set before the fitting below, which depends on it. As this runs only when the height has
    // changed, an ordinary render does not move the camera away from where the rider has dragged
    // the map.
    mapView->setBottomInset(ph);
    if (ride && car && autoFollow) {
      lastFitMs = 0;
      keepInView();
    } else if (ride && !car) {
      fit({{ride->pickup.lat, ride->pickup.lng}, {ride->dropoff.lat, ride->dropoff.lng}}, 80);
    } else if (!ride && estimate && pickup && dropoff) {
      fit({{pickup->lat, pickup->lng}, {dropoff->lat, dropoff->lng}}, 80);
    }
  }
  // Raised from the bottom up: the panel over the map, then the buttons over both.
  panel->raise();
  backButton->raise();
  driveButton->raise();
  recentreButton->raise();
}

namespace {
// Registers the screen during static initialisation, so destination::ride can be opened without
// other code naming this class. The constant is there to run the call, hence maybe_unused, and
// each opening makes a new standalone screen.
[[maybe_unused]] const bool rideScreenDestination = Destinations::add(
    destination::ride, [] { return new RideScreen(RideScreen::Form::standalone); });
}  // namespace
