/*
 * Builds the full-screen page of one shared location and keeps it current. The constructor lays
 * out a header, a map area and a panel of texts and buttons, then for a live location subscribes
 * to the chat message and starts a repeating timer. Snapshots replace `shown`, and `rebuild`
 * derives the texts, the stop button and the map marker from it, so a change of state goes into
 * the fields first and then through `rebuild`. The map itself comes later, once `checkMap` has its
 * answer, which is why the code that touches `mapView` tests it for null. Stopping a share goes
 * through `LocationShareService`, and the result reaches the page as another snapshot of the
 * message.
 */
#include "app/rides/location_view_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/chat/bubbles/location_message_card.h"
#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/rides/location_share_service.h"
#include "app/common/page_header.h"
#include "app/shell/navigation/destinations.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/platform.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/snack_bars.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Upper limit for drawing the accuracy circle, exclusive: `rebuild` draws a radius of 1999 and
// clears the circle at 2000.
constexpr double maxAccuracyCircle = 2000;

QColor viewTint() {
  QColor c = LocationMessageCard::brandBlue;
  c.setAlphaF(0.08);
  return c;
}

QColor viewAlpha(QColor c, qreal a) {
  c.setAlphaF(a);
  return c;
}

}  // namespace

// The order in the body matters: `rebuild` writes to the header, the labels and the stop button
// without null checks, so it may run only after they are all created. The subscription and the
// timer lead to `rebuild` too, so they are set up after the layout.
LocationViewScreen::LocationViewScreen(QString chatId, QString messageId, SharedLocation location, bool viewerSent,
                                       QString senderName, QWidget *parent)
    : QWidget(parent),
      chat(std::move(chatId)),
      message(std::move(messageId)),
      shown(std::move(location)),
      mine(viewerSent),
      sender(std::move(senderName)) {
  setObjectName(u"LocationViewScreen"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  header = new PageHeader(QString(), this);
  column->addWidget(header);

  mapArea = new QStackedWidget(this);
  auto *pending = new QWidget(mapArea);
  auto *pendingLayout = new QVBoxLayout(pending);
  auto *spinner = new kit::ProgressRing(pending);
  spinner->setDiameter(28);
  pendingLayout->addWidget(spinner, 0, Qt::AlignCenter);
  auto *noMap = new QWidget(mapArea);
  noMap->setObjectName(u"noMap"_s);
  // A plain child widget does not paint its palette's Window colour by itself; without this the
  // tint set below would not show.
  noMap->setAutoFillBackground(true);
  QPalette tint = noMap->palette();
  tint.setColor(QPalette::Window, viewTint());
  noMap->setPalette(tint);
  auto *noMapLayout = new QVBoxLayout(noMap);
  noMapLayout->addStretch();
  auto *noMapPin = new QLabel(kit::Icons::glyph(u"place"_s), noMap);
  noMapPin->setFont(kit::Icons::font(56));
  noMapPin->setStyleSheet(u"color: %1;"_s.arg(LocationMessageCard::brandBlue.name()));
  noMapPin->setAlignment(Qt::AlignCenter);
  noMapLayout->addWidget(noMapPin);
  noMapLayout->addSpacing(10);
  noMapLabel = new QLabel(u"The map could not load here. Use Directions or Google Maps below."_s, noMap);
  noMapLabel->setWordWrap(true);
  noMapLabel->setAlignment(Qt::AlignCenter);
  noMapLayout->addWidget(noMapLabel);
  noMapLayout->addStretch();
  // The order of these two calls fixes the page indexes: the spinner is 0 and so the first page
  // shown, the "no map" page is 1, the index `checkMap` switches to. A map view is added after
  // them.
  mapArea->addWidget(pending);
  mapArea->addWidget(noMap);
  column->addWidget(mapArea, 1);

  auto *panel = new QWidget(this);
  auto *panelColumn = new QVBoxLayout(panel);
  panelColumn->setContentsMargins(16, 14, 16, 16);
  panelColumn->setSpacing(6);
  headlineLabel = new QLabel(panel);
  QFont bold = headlineLabel->font();
  bold.setPixelSize(17);
  bold.setBold(true);
  headlineLabel->setFont(bold);
  headlineLabel->setWordWrap(true);
  detailLabel = new QLabel(panel);
  detailLabel->setWordWrap(true);
  detailLabel->setForegroundRole(QPalette::PlaceholderText);
  detailLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  statusLabel = new QLabel(panel);
  QFont semi = statusLabel->font();
  semi.setWeight(QFont::DemiBold);
  statusLabel->setFont(semi);
  panelColumn->addWidget(headlineLabel);
  panelColumn->addWidget(detailLabel);
  panelColumn->addWidget(statusLabel);
  auto *buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  directions = new QPushButton(kit::Icons::glyph(u"directions"_s) + u"  Directions"_s, panel);
  directions->setObjectName(u"directions"_s);
  directions->setAccessibleName(u"Directions"_s);
  directions->setStyleSheet(u"QPushButton { background: %1; color: white; border-radius: 18px; padding: 9px; font-weight: 600; }"_s
                                .arg(LocationMessageCard::brandBlue.name()));
  maps = new QPushButton(kit::Icons::glyph(u"map"_s) + u"  Google Maps"_s, panel);
  maps->setObjectName(u"googleMaps"_s);
  maps->setAccessibleName(u"Google Maps"_s);
  maps->setStyleSheet(u"QPushButton { border: 1px solid %1; color: %1; border-radius: 18px; padding: 9px; font-weight: 600; background: transparent; }"_s
                          .arg(LocationMessageCard::brandBlue.name()));
  buttons->addWidget(directions, 1);
  buttons->addWidget(maps, 1);
  panelColumn->addLayout(buttons);
  stopSharing = new QPushButton(kit::Icons::glyph(u"stop_circle"_s) + u"  Stop sharing my location"_s, panel);
  stopSharing->setObjectName(u"stopSharing"_s);
  stopSharing->setAccessibleName(u"Stop sharing my location"_s);
  stopSharing->setFlat(true);
  stopSharing->setStyleSheet(u"QPushButton { color: %1; font-weight: 600; padding: 8px; } QPushButton:disabled { color: rgba(220,38,38,0.4); }"_s
                                 .arg(LocationMessageCard::stopRed.name()));
  panelColumn->addWidget(stopSharing);
  column->addWidget(panel);

  // The link is made from `shown` at the moment of the click, so for a live location it leads to
  // the latest position received, not the one the screen was opened with.
  connect(directions, &QPushButton::clicked, this, [this] { openLink(shown.directionsUri()); });
  connect(maps, &QPushButton::clicked, this, [this] { openLink(shown.googleMapsUri()); });
  connect(stopSharing, &QPushButton::clicked, this, [this] { kit::detach(stop(), u"LocationViewScreen._stop"_s); });

  // Decided once, from the location the screen was opened with. A location that is not live gets
  // no subscription and no timer, so its page stays as it was built apart from the map check.
  if (shown.isLive()) {
    if (cloud::Firestore *db = AppCloud::firestore())
      messageSubscription = db->collection(u"chats"_s).doc(chat).collection(u"messages"_s).doc(message).snapshots().listen(
          this, [this](const cloud::DocumentSnapshot &snap) { onMessage(snap); }, [](std::exception_ptr) {}, nullptr);
    refreshTimer = new kit::Timer(this);
    // Rebuilds without waiting for a snapshot, so the active state and the status text are read
    // again even while the message itself does not change.
    connect(refreshTimer, &kit::Timer::timeout, this, &LocationViewScreen::rebuild);
    refreshTimer->start(30s, true);
  }
  rebuild();
  // Runs detached, after the first `rebuild`, so the texts and buttons are in place while the
  // spinner still turns.
  kit::detach(checkMap(), u"LocationViewScreen.mapAvailable"_s);
}

LocationViewScreen::~LocationViewScreen() {
  // Ends the delivery of snapshots, whose callback uses `this`. The timer exists only for a
  // location that was live on opening, hence the null check.
  messageSubscription.cancel();
  if (refreshTimer) refreshTimer->stop();
}

namespace {
// The variable exists for its initializer: `add` runs during static initialization and registers
// how to build the page, so that `open` can push it by destination alone.
[[maybe_unused]] const bool locationViewScreenDestination = Destinations::add<destination::LocationViewPage>(
    destination::locationView, [](const destination::LocationViewPage &p) {
      // The constructor takes the name as it is, so trimming and the fallback happen here: "  Sam
      // " becomes "Sam", and "   " becomes "Shared".
      const QString name = p.senderName.trimmed().isEmpty() ? u"Shared"_s : p.senderName.trimmed();
      return new LocationViewScreen(p.chatId, p.messageId, p.location, p.mine, name);
    });
}  // namespace

// Hands over page data rather than a widget; the function registered above turns that data into
// the screen. The push runs detached, so nothing is reported back to the caller.
void LocationViewScreen::open(QWidget *context, const QString &chatId, const QString &messageId,
                              const SharedLocation &location, bool mine, const QString &senderName) {
  kit::detach(Destinations::push(context, u"LocationViewScreen.open"_s, destination::locationView,
                                 destination::LocationViewPage{chatId, messageId, location, mine, senderName},
                                 u"LocationViewScreen"_s),
              u"LocationViewScreen.open"_s);
}

kit::Task<void> LocationViewScreen::checkMap() {
  kit::Alive alive(this);
  auto asking = LocationMapView::isAvailable();
  const bool available = co_await asking;
  // The screen can be closed while the answer is awaited; no member may be touched after the await
  // before this check.
  if (!alive) co_return;
  mapAvailable = available;
  if (available) {
    // Centred on `shown` as it is now, which a snapshot may have moved since the screen opened.
    mapView = new LocationMapView(MapPoint{shown.lat(), shown.lng()}, viewZoom, mapArea);
    mapView->setCompassShown(true);
    mapArea->addWidget(mapView);
    mapArea->setCurrentWidget(mapView);
  } else {
    mapArea->setCurrentIndex(1);
  }
  // Earlier rebuilds found `mapView` null and skipped the marker and the circle, so a new map gets
  // them from this call.
  rebuild();
}

QString LocationViewScreen::who() const { return mine ? u"You"_s : sender; }

QString LocationViewScreen::titleText() const {
  return shown.isLive() ? who() + u" · Live location"_s : shown.title();
}

// With the name "City Park" a live location reads "Near City Park"; without a name it reads "You ·
// live location" for the sender's own share, or the sender's name in place of "You".
QString LocationViewScreen::headline() const {
  if (!shown.isLive()) return shown.title();
  return shown.name().isEmpty() ? who() + u" · live location"_s : u"Near "_s + shown.name();
}

QString LocationViewScreen::detailLine() const {
  return shown.address().isEmpty() ? shown.coordinatesLabel() : shown.address();
}

QString LocationViewScreen::statusLine() const {
  return shown.isLive() ? LocationMessageCard::liveStatusText(shown) : QString();
}

// An empty `mapAvailable` means that the check has not finished, which is different from a
// finished check that said no.
QString LocationViewScreen::mapState() const {
  if (!mapAvailable) return u"pending"_s;
  return *mapAvailable ? u"map"_s : u"none"_s;
}

QString LocationViewScreen::noMapText() const { return noMapLabel->text(); }
// `isHidden` reads the button's own hidden flag. `isVisible` would also be false while the window
// around it is not on screen, which would make the answer depend on more than `rebuild`.
bool LocationViewScreen::stopShown() const { return !stopSharing->isHidden(); }
bool LocationViewScreen::stopEnabled() const { return stopSharing->isEnabled(); }

// Brings the widgets in line with `shown`, `stopping` and `mapView`. It can be repeated at any
// time: it changes none of these fields, starts no request, and leaves the camera and the page of
// `mapArea` alone.
void LocationViewScreen::rebuild() {
  const bool active = shown.isLiveActive();
  header->setTitle(titleText());
  headlineLabel->setText(headline());
  detailLabel->setText(detailLine());
  statusLabel->setVisible(shown.isLive());
  statusLabel->setText(statusLine());
  // Muted text is the palette's placeholder colour, the scheme's on-surface variant.
  kit::setThemedStyleSheet(statusLabel, [active](const kit::ThemeData &t) {
    return u"color: %1;"_s.arg((active ? LocationMessageCard::liveGreen : t.colors.onSurfaceVariant).name());
  });
  // Offered only for the viewer's own share, and only while it is active; a snapshot that marks
  // the share as ended therefore removes the button.
  stopSharing->setVisible(mine && active);
  stopSharing->setEnabled(!stopping);
  if (mapView) {
    // Green while the share is active, azure otherwise.
    mapView->setMarker(LocationMapView::pinAt(u"shared"_s, MapPoint{shown.lat(), shown.lng()},
                                              active ? QColor::fromHsv(120, 200, 190) : QColor::fromHsv(210, 200, 230),
                                              shown.title()));
    // An accuracy of 35 draws a circle of radius 35 around the pin. With 0 or 2500 the else branch
    // clears the circle, so one from an earlier position does not linger.
    if (shown.accuracy() > 0 && shown.accuracy() < maxAccuracyCircle)
      mapView->setCircle(LocationMapView::Circle{u"accuracy"_s, MapPoint{shown.lat(), shown.lng()}, shown.accuracy(),
                                                 viewAlpha(LocationMessageCard::brandBlue, 0.10),
                                                 viewAlpha(LocationMessageCard::brandBlue, 0.40)});
    else
      mapView->setCircle(std::nullopt);
  }
}

// A snapshot without a message, without a location map or with one that does not parse is ignored,
// and the page keeps the last good location.
void LocationViewScreen::onMessage(const cloud::DocumentSnapshot &snapshot) {
  if (!snapshot.exists()) return;
  const kit::Value &value = snapshot.data().value(u"location"_s);
  if (!value.isMap()) return;
  const std::optional<SharedLocation> parsed = SharedLocation::fromMap(value.asMap());
  if (!parsed) return;
  // Has to be compared before `shown` is overwritten. The camera then follows real movement only,
  // so a snapshot that changes other fields does not pull the map away from where the user has
  // dragged it.
  const bool moved = parsed->lat() != shown.lat() || parsed->lng() != shown.lng();
  shown = *parsed;
  rebuild();
  if (moved && mapView) mapView->animateCamera(MapPoint{shown.lat(), shown.lng()});
}

void LocationViewScreen::openLink(const QUrl &link) {
  // A missing launcher, a launcher that returns false and one that throws all end the same way,
  // with the message at the bottom.
  bool opened = false;
  try {
    if (const auto &launcher = AppCloud::platform().urlLauncher) opened = launcher->openUrl(link);
  } catch (...) {
    opened = false;
  }
  if (opened) return;
  if (auto *snacks = kit::SnackBars::of(this))
    snacks->show({.text = u"Talvik could not open Google Maps on this device."_s, .duration = 4s});
}

kit::Task<void> LocationViewScreen::stop() {
  kit::Alive alive(this);
  // Set before the rebuild, which disables the button, so a second click cannot start another stop
  // while this one is running.
  stopping = true;
  rebuild();
  std::exception_ptr error;
  try {
    auto ending = LocationShareService::instance().stop(chat, message);
    co_await ending;
  } catch (...) {
    // Kept instead of shown here, because the error display needs the screen and the check that it
    // still exists comes after the try block.
    error = std::current_exception();
  }
  if (!alive) co_return;
  if (error) ErrorHandler::show(this, error, {.message = u"Talvik could not stop sharing just now. Try again."_s});
  // Runs after success and failure alike, so a failed stop can be tried again. `shown` is not
  // changed here; the button disappears once the location read from the message is no longer
  // active.
  stopping = false;
  rebuild();
}
