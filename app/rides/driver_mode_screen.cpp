/*
 * Shows a driver's working page: a map filling the page, a top column with the online pill, and a
 * bottom panel for invitations, offers, the ride under way and the day's earnings. The presence
 * document steers it: onPresence starts or stops the position feed and picks the ride to follow,
 * and onRide takes that ride's updates. Buttons send calls through DriveService, and the ride
 * changes shown afterwards come back through the two document streams rather than from the
 * replies. Handlers change the member state and then call render, which redraws the parts from it.
 * Each position fix moves the car and the camera, and some of the fixes are written back to the
 * presence document. Coroutines hold a kit::Alive and test it after waiting, because the page can
 * close in the meantime.
 */
#include "app/rides/shared_location.h"
#include "app/common/platform_url.h"
#include "app/rides/driver_mode_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/common/app_cloud.h"
#include "app/common/app_loading_states.h"
#include "app/common/errors/error_handler.h"
#include "app/common/notifications_off_banner.h"
#include "app/rides/drive_apply_screen.h"
#include "app/rides/location_share_service.h"
#include "app/rides/ride_geometry.h"
#include "app/rides/ride_screen_parts.h"
#include "app/shell/navigation/destinations.h"
#include "app/shell/navigation/navigation_service.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/platform.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QColor driverBlue{0xFF006D9C};
const QColor driverLightBlue{0xFF00A6D6};
const QColor driverNavy{0xFF114271};
const QColor driverGreen{0xFF1F9D55};
// The map is centred here when it is built before any position is known.
constexpr double driverStartLat = 9.0765;
constexpr double driverStartLng = 7.3986;
// The shortest time between two position writes in onPosition; the map itself still follows each
// fix.
constexpr qint64 presenceWriteEveryMs = 5'000;
// The shortest time between two automatic camera moves. Setting lastCameraMs to 0 lets the next
// one through at once.
constexpr qint64 cameraEveryMs = 900;
// The number of seconds that fills the offer bar completely. It only scales the bar; the time left
// comes from the ride's own expiry.
constexpr int offerWindowSeconds = 20;
const QString directionsUnavailable = u"Spoken directions are not available here."_s;

// The brand blue as text: on a dark ground the theme's lighter primary, so the words stay readable.
QColor driverAccent() { return kit::theme().isDark() ? kit::theme().colors.primary : driverBlue; }

// DriveException derives from std::runtime_error, so its handler has to stand before the one for
// std::exception, or its Unicode text would be replaced by the what() string. A thrown value that
// is no std::exception gives an empty text.
QString driverFailureText(const std::exception_ptr &error) {
  try {
    std::rethrow_exception(error);
  } catch (const DriveException &e) {
    return e.message();
  } catch (const kit::UserError &e) {
    return e.sentence();
  } catch (const std::exception &e) {
    QString text = QString::fromUtf8(e.what());
    // Cuts the first "Exception: ", 11 characters, out of the text, so "Exception: no signal"
    // becomes "no signal".
    const qsizetype at = text.indexOf(u"Exception: "_s);
    if (at >= 0) text.remove(at, 11);
    return text;
  } catch (...) {
  }
  return {};
}

// An invalid colour, the default, means the theme's onSurface. The colour is written into the
// style sheet once, so a label does not follow a theme change by itself; the panel is rebuilt for
// that.
QLabel *driverText(const QString &text, int pixels, int weight, QWidget *parent, const QColor &colour = {}) {
  auto *label = new QLabel(text, parent);
  label->setWordWrap(true);
  QFont f = label->font();
  f.setPixelSize(pixels);
  f.setWeight(QFont::Weight(weight));
  label->setFont(f);
  const QColor c = colour.isValid() ? colour : kit::theme().colors.onSurface;
  label->setStyleSheet(u"color: %1; background: transparent;"_s.arg(c.name(QColor::HexArgb)));
  return label;
}

QLabel *driverMuted(const QString &text, QWidget *parent, int pixels = 13) {
  return driverText(text, pixels, 400, parent, kit::theme().colors.onSurfaceVariant);
}

// Full width, at least 54 high, stadium-shaped; filled in the brand blue or tonal.
QPushButton *driverBigButton(const QString &name, const QString &label, const QString &icon, bool tonal, QWidget *parent) {
  const kit::ColorScheme &c = kit::theme().colors;
  const QColor fg = tonal ? c.onSecondaryContainer : Qt::white;
  auto *b = new QPushButton(label, parent);
  b->setObjectName(name);
  if (!icon.isEmpty()) b->setIcon(kit::Icons::icon(icon, fg, 20));
  b->setMinimumHeight(54);
  b->setCursor(Qt::PointingHandCursor);
  QFont f = b->font();
  f.setPixelSize(16);
  f.setWeight(QFont::ExtraBold);
  b->setFont(f);
  // The radius of 27 is half of the minimum height of 54, which makes the ends round.
  b->setStyleSheet(u"QPushButton { background: %1; color: %2; border: 0; border-radius: 27px; padding: 0 18px; min-height: 54px; }"
                   "QPushButton:disabled { background: %3; color: %4; }"_s.arg(tonal ? c.secondaryContainer.name() : driverBlue.name(),
                                                                                   fg.name(), c.surfaceVariant.name(),
                                                                                   c.onSurfaceVariant.name()));
  return b;
}

QPushButton *driverTextButton(const QString &name, const QString &label, QWidget *parent) {
  auto *b = new QPushButton(label, parent);
  b->setObjectName(name);
  b->setCursor(Qt::PointingHandCursor);
  b->setFlat(true);
  b->setStyleSheet(u"QPushButton { color: %1; background: transparent; border: 0; padding: 10px; font-weight: 600; }"
                   "QPushButton:disabled { color: %2; }"_s.arg(driverAccent().name(), kit::theme().colors.outline.name()));
  return b;
}

QPushButton *driverOutlined(const QString &name, const QString &label, const QString &icon, QWidget *parent) {
  auto *b = new QPushButton(kit::Icons::icon(icon, driverAccent(), 18), label, parent);
  b->setObjectName(name);
  b->setMinimumHeight(46);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(u"QPushButton { color: %1; background: transparent; border: 1px solid %2; border-radius: 23px; padding: 0 14px; font-weight: 600; min-height: 44px; }"_s
                       .arg(driverAccent().name(), kit::theme().colors.outline.name()));
  return b;
}

// An 18-point icon and one line of text of weight 600.
QWidget *driverStop(const QString &icon, const QColor &colour, const QString &text, QWidget *parent) {
  auto *row = new QWidget(parent);
  row->setObjectName(u"stop"_s);
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(8);
  auto *glyph = new QLabel(row);
  kit::Icons::show(glyph, icon, colour, 18);
  glyph->setFixedSize(18, 18);
  h->addWidget(glyph);
  auto *line = new ride_parts::ElidedLabel(text, row);
  line->setObjectName(u"stopText"_s);
  QFont f = line->font();
  f.setWeight(QFont::DemiBold);
  line->setFont(f);
  h->addWidget(line, 1);
  return row;
}

// Joins the description and the plate and leaves out an empty one, so a vehicle with only a plate
// shows no stray dot. The result is empty when nothing is known, which callers test before adding
// a line.
QString vehicleLine(const DriveVehicle &v) {
  QStringList parts;
  if (!v.describe().isEmpty()) parts << v.describe();
  if (!v.plate.isEmpty()) parts << v.plate;
  return parts.join(u" · "_s);
}

// The statuses in which this driver is carrying out the ride. An offered ride is not among them,
// so it has no target to steer to and gets no active ride card.
bool hasDriver(const QString &status) {
  return status == u"accepted"_s || status == u"arriving"_s || status == u"started"_s;
}

// The page going away takes the driver offline: a closed page writes no positions, so it must not be
// offered rides. The call outlives the page, so it holds its own copy of the client.
kit::Task<void> driverOfflineOnClose(DriveService service) {
  try {
    auto going = service.setOnline(false);
    co_await going;
  } catch (...) {
    // The server's freshness check takes the driver off the offers soon anyway.
  }
}

// The update names only the position fields, so the online flag and the ride ids in the same
// document stay as they are. The path and the map are taken by value because onPosition detaches
// this task and does not wait for it.
kit::Task<void> driverPresenceWrite(QString path, kit::Map fields) {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) co_return;
  try {
    auto writing = db->doc(path).update(std::move(fields));
    co_await writing;
  } catch (...) {
    // A refused or failed position write is let go; the next fix writes again.
  }
}

// A fix can carry NaN for a value the device does not know; the document gets 0 instead.
double finiteOr0(double v) { return std::isfinite(v) ? v : 0; }

}  // namespace

// Builds the fixed frame once: the map stack, the top column, the round button and the panel. What
// stands inside them is filled in by the render methods. The uid is read once, so the page stays
// with the user who opened it.
DriverModeScreen::DriverModeScreen(QWidget *parent) : QWidget(parent), uid(AppCloud::currentUid()) {
  setObjectName(u"DriverModeScreen"_s);

  mapArea = new QStackedWidget(this);
  mapArea->setObjectName(u"driverMap"_s);
  auto *pending = new QWidget(mapArea);
  pending->setObjectName(u"mapPending"_s);
  auto *pendingColumn = new QVBoxLayout(pending);
  pendingColumn->addWidget(new AppLoadingState(QString(), pending), 0, Qt::AlignCenter);
  // The order of the two pages matters: this one has index 0 and is shown first, and checkMap
  // switches to the placeholder by index 1.
  mapArea->addWidget(pending);
  auto *none = new QWidget(mapArea);
  none->setObjectName(u"mapPlaceholder"_s);
  auto *noneColumn = new QVBoxLayout(none);
  auto *mapIcon = new QLabel(none);
  kit::Icons::showThemed(mapIcon, u"map"_s, kit::ThemeColor(&kit::ColorScheme::outline), 48);
  noneColumn->addWidget(mapIcon, 0, Qt::AlignCenter);
  mapArea->addWidget(none);
  kit::setThemedStyleSheet(mapArea, [](const kit::ThemeData &t) {
    return u"QWidget#mapPending, QWidget#mapPlaceholder { background: %1; }"_s.arg(t.colors.surfaceVariant.name());
  });

  topColumn = new QWidget(this);
  topColumn->setObjectName(u"driverTop"_s);
  auto *topLayout = new QVBoxLayout(topColumn);
  topLayout->setContentsMargins(12, 8, 12, 0);
  topLayout->setSpacing(8);
  topBar = new QWidget(topColumn);
  topBar->setObjectName(u"driverTopBar"_s);
  // renderTopBar casts this layout to QHBoxLayout without a check, as renderBanner does with the
  // banner's, so the type has to stay the same.
  topBar->setLayout(new QHBoxLayout);
  topBar->layout()->setContentsMargins(0, 0, 0, 0);
  topLayout->addWidget(topBar);
  notificationsOff = new NotificationsOffBanner(u"You will miss ride offers and messages from riders."_s, topColumn);
  topLayout->addWidget(notificationsOff);
  banner = new QFrame(topColumn);
  banner->setObjectName(u"navBanner"_s);
  banner->setLayout(new QHBoxLayout);
  banner->hide();
  topLayout->addWidget(banner);

  recentreButton = ride_parts::roundButton(u"my_location"_s, u"Re-centre"_s, this);
  recentreButton->setObjectName(u"recentre"_s);
  connect(recentreButton, &QToolButton::clicked, this, [this] { recentre(); });

  panel = new QFrame(this);
  panel->setObjectName(u"driverPanel"_s);
  kit::setThemedStyleSheet(panel, [](const kit::ThemeData &t) {
    return u"QFrame#driverPanel { background: %1; border-top-left-radius: 24px; border-top-right-radius: 24px; border: 1px solid %2; }"_s.arg(
        t.colors.surface.name(), t.colors.outlineVariant.name());
  });
  auto *panelLayout = new QVBoxLayout(panel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelScroll = new QScrollArea(panel);
  panelScroll->setWidgetResizable(true);
  panelScroll->setFrameShape(QFrame::NoFrame);
  panelScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The scroll area is transparent so that the panel's own background and rounded top corners show
  // through it.
  panelScroll->setStyleSheet(u"QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"_s);
  panelLayout->addWidget(panelScroll);

  countdown = new kit::Timer(this);
  // A tick goes through renderPanel, which moves the countdown in place while seconds remain and
  // rebuilds the panel once the offer has run out.
  connect(countdown, &kit::Timer::timeout, this, [this] { renderPanel(); });
  carPicture = ride_geometry::carIcon();
  kit::followTheme(this, u"driverMode"_s, [this](const kit::ThemeData &) {
    // The theme is not part of the panel key, so the stored key is cleared; otherwise renderPanel
    // would see no change and keep the old colours.
    panelShown.clear();
    render();
  });

  // The first render fills the frame before any answer is there; the tasks started below draw
  // again as their results come in.
  render();
  // Start-up: today's trips, the map check, the car icon (above), one position.
  kit::detach(loadToday(), u"DriverModeScreen._loadToday"_s);
  kit::detach(checkMap(), u"DriverModeScreen.checkMap"_s);
  kit::detach(locateOnce(), u"DriverModeScreen._locateOnce"_s);
  reloadRows();
  listenPresence();
}

DriverModeScreen::~DriverModeScreen() {
  // The feed ends first, so no further fix is handled while the page is being taken down.
  feed.reset();
  // A driver with a ride under way stays online when the page closes; only an online driver
  // without one is taken offline. The service is passed by value, since the member goes away with
  // the page.
  if (presence && presence->online && presence->activeRideId.isEmpty())
    kit::detach(driverOfflineOnClose(drive), u"DriverModeScreen.dispose"_s);
}

// ---- presence, ride and rows ----

void DriverModeScreen::listenPresence() {
  // A stream error is ignored and the page keeps the last presence it had.
  presenceSub = drive.watchPresence(uid).listen(
      this, [this](const std::optional<DrivePresence> &value) { onPresence(value); }, [](const std::exception_ptr &) {});
}

// The document also changes through this page's own position writes, so this runs often and each
// step has to do nothing when nothing relevant changed. The feed is settled first, then the
// followed ride, then the page is drawn.
void DriverModeScreen::onPresence(std::optional<DrivePresence> value) {
  presence = std::move(value);
  presenceSeen = true;
  const bool online = presence && presence->online;
  // The feed follows the document and not just the buttons: a page opened while the driver is
  // already online starts it here, and a driver set offline elsewhere stops it.
  if (online && !feed) startFeed();
  if (!online && feed) stopFeed();
  QString id;
  // The active ride goes before an offer, so an offer arriving during a trip does not take the
  // trip off the page.
  if (presence) id = !presence->activeRideId.isEmpty() ? presence->activeRideId : presence->offerRideId;
  followRide(id);
  render();
}

void DriverModeScreen::followRide(const QString &id) {
  // The same id with a running subscription changes nothing. Without this test each position write
  // would come back through onPresence, drop the ride and make its card vanish until the stream
  // answered again.
  if (id == rideId && (rideSub || id.isEmpty())) return;
  rideId = id;
  rideSub.reset();
  // The old ride is cleared before the new stream answers, so the page never shows the previous
  // ride under the new id.
  ride.reset();
  if (id.isEmpty()) return;
  rideSub = drive.watchRide(id).listen(
      this, [this](const std::optional<DriveRide> &value) { onRide(value); }, [](const std::exception_ptr &) {});
}

void DriverModeScreen::onRide(std::optional<DriveRide> value) {
  // True only for the first value after followRide cleared the ride, or after the document was
  // missing. Only then is the camera taken back to following; later updates leave a map the driver
  // has moved by hand alone.
  const bool first = !ride && value;
  ride = std::move(value);
  if (first) {
    follow = true;
    lastCameraMs = 0;
    keepInView();
  }
  render();
}

void DriverModeScreen::reloadRows() {
  // Only the state changes here. The loading view appears with the next render, such as the one
  // act makes at its end, and a finished read draws the result itself.
  rowsState = RowsState::loading;
  kit::detach(readRows(), u"DriverModeScreen.myDriverRows"_s);
}

kit::Task<void> DriverModeScreen::readRows() {
  kit::Alive alive(this);
  // Numbers the reads so that only the newest one counts. If read 1 is still waiting when read 2
  // starts, rowsRead is 2, and a late answer or failure of read 1 is dropped instead of
  // overwriting the newer rows.
  const int reading = ++rowsRead;
  try {
    auto asking = drive.myDriverRows();
    QList<DriveDriver> read = co_await asking;
    if (!alive || reading != rowsRead) co_return;
    rows = std::move(read);
    rowsState = RowsState::loaded;
  } catch (...) {
    if (!alive || reading != rowsRead) co_return;
    // The error is kept because renderPanel builds the error view from it later.
    rowsError = std::current_exception();
    rowsState = RowsState::failed;
  }
  render();
}

// Adds up the day's completed trips from the driver's whole ride list. The sums are made in local
// variables and set together at the end, so a failed read leaves the old figures standing.
kit::Task<void> DriverModeScreen::loadToday() {
  kit::Alive alive(this);
  QList<DriveRide> rides;
  try {
    auto asking = drive.myRides(true);
    rides = co_await asking;
  } catch (...) {
    co_return;  // the strip keeps what it shows
  }
  if (!alive) co_return;
  const QDate today = kit::Clock::now().date();
  int trips = 0;
  qint64 kobo = 0;
  for (const DriveRide &r : rides) {
    // The day is the local calendar day on which the ride was requested. A ride requested at 23:50
    // and completed at 00:20 therefore does not count towards the new day, and one without a
    // request time is skipped.
    if (r.status != u"completed"_s || !r.requestedAt || r.requestedAt->toLocalTime().date() != today) continue;
    ++trips;
    kobo += r.driverKobo;
  }
  todayTrips = trips;
  todayKobo = kobo;
  render();
}

// ---- the position feed ----

void DriverModeScreen::startFeed() {
  // Both goOnline and onPresence call this, in either order, so a feed that already runs is kept
  // instead of being opened twice.
  if (feed) return;
  const auto geo = AppCloud::platform().geolocation;
  // Without a geolocation service the feed stays empty, the driver can still be online, and the
  // next online presence tries again.
  if (!geo) return;
  feed = geo->positionStream(true, 10).listen(
      this, [this](const kit::GeoFix &fix) { onPosition(fix); }, [](const std::exception_ptr &) {});
}

void DriverModeScreen::stopFeed() { feed.reset(); }

// Each fix updates the page, but only some are written to the server. The drawing comes before the
// early return, so the car keeps moving between writes.
void DriverModeScreen::onPosition(const kit::GeoFix &fix) {
  lastFix = fix;
  own = MapPoint{fix.latitude, fix.longitude};
  // The heading is taken over only when it is finite and the speed is above 1; at a standstill the
  // last good one is kept, so the car picture does not turn about. With a speed of 0.4 the car
  // keeps pointing the way it last drove.
  if (std::isfinite(fix.heading) && std::isfinite(fix.speed) && fix.speed > 1) heading = fix.heading;
  keepInView();
  render();
  const qint64 now = kit::Clock::nowMs();
  // After a write at 10,000 ms a fix at 14,000 ms is only drawn, and one at 15,000 ms is written
  // again.
  if (lastWriteMs && now - *lastWriteMs < presenceWriteEveryMs) return;
  // The time is set before the write has finished, so a failed write also waits out the interval.
  lastWriteMs = now;
  kit::detach(driverPresenceWrite(u"driveDrivers/"_s + uid,
                                  kit::Map{{"lat", fix.latitude},
                                           {"lng", fix.longitude},
                                           {"heading", finiteOr0(fix.heading)},
                                           {"speed", finiteOr0(fix.speed)},
                                           {"updatedAt", kit::isoUtc(kit::Clock::nowUtc())}}),
              u"DriverModeScreen._onPosition"_s);
}

// ---- actions ----

void DriverModeScreen::showFailure(const std::exception_ptr &error) {
  ErrorHandler::show(this, error, {.trustedMessage = driverFailureText(error)});
}

// The position is asked for before the server call, so a driver whose position cannot be read is
// not put online. A failure of either step ends in the same message, and `busy` is reset in both
// cases.
kit::Task<void> DriverModeScreen::goOnline() {
  kit::Alive alive(this);
  busy = true;
  render();
  std::exception_ptr failure;
  try {
    auto locating = LocationShareService::instance().currentPosition();
    const DevicePosition at = co_await locating;
    if (!alive) co_return;
    auto going = drive.setOnline(true, at.latitude, at.longitude);
    co_await going;
    if (!alive) co_return;
    // The feed starts at once instead of waiting for the presence document; when onPresence
    // reports the change later, it finds the feed running.
    startFeed();
    own = MapPoint{at.latitude, at.longitude};
    ErrorHandler::success(this, u"You are online. Keep Talvik open or in the background."_s);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  // The failure is shown outside the catch block, so one test of `alive` covers the message and
  // the redraw after both outcomes.
  if (failure) showFailure(failure);
  busy = false;
  render();
}

// The feed and the navigation view end only after the server has agreed. If the call fails, the
// driver is still online there and the page goes on sending positions.
kit::Task<void> DriverModeScreen::goOffline() {
  kit::Alive alive(this);
  busy = true;
  render();
  std::exception_ptr failure;
  try {
    auto going = drive.setOnline(false);
    co_await going;
    if (!alive) co_return;
    stopFeed();
    navigationMode = false;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  if (failure) showFailure(failure);
  busy = false;
  render();
}

// Runs one button's operation with the buttons disabled and reports the outcome. The operation is
// taken by value so that the function object, and with it the lambda's captures, lives in this
// coroutine's frame until its task is done; a reference could dangle as soon as the click handler
// returned.
kit::Task<void> DriverModeScreen::act(std::function<kit::Task<void>()> operation, QString success) {
  kit::Alive alive(this);
  busy = true;
  render();
  std::exception_ptr failure;
  try {
    auto running = operation();
    co_await running;
  } catch (...) {
    failure = std::current_exception();
  }
  // When the page has closed, neither the outcome nor `busy` matters any more, and the members
  // must not be touched.
  if (!alive) co_return;
  if (failure) showFailure(failure);
  else if (!success.isEmpty()) ErrorHandler::success(this, success);
  // Reset after a failure too, otherwise the buttons would stay disabled.
  busy = false;
  render();
}

// Asks first, because ending the trip takes the payment. The success sentence needs the share from
// the reply, so it is shown inside the operation and act gets an empty one.
kit::Task<void> DriverModeScreen::endTrip(QString id) {
  kit::Alive alive(this);
  auto asking = kit::showConfirm(this, u"End the trip here?"_s,
                                 u"The fare is taken from the rider's wallet and your share reaches yours at once. You both get a receipt."_s,
                                 u"End trip"_s, u"Not yet"_s);
  const bool yes = co_await asking;
  if (!alive || !yes) co_return;
  std::optional<double> lat, lng;
  // The last fix is taken after the confirmation, so it is the position at the moment of agreeing
  // and not at the press of the button. Without a fix both coordinates are left out of the call.
  if (lastFix) {
    lat = lastFix->latitude;
    lng = lastFix->longitude;
  }
  auto running = act(
      [this, id, lat, lng, alive]() -> kit::Task<void> {
        auto completing = drive.complete(id, lat, lng);
        const kit::Map reply = co_await completing;
        // The operation continues after its own wait and touches members, so it needs this test
        // itself; the one in act comes too late for it.
        if (!alive) co_return;
        const qint64 share = reply.value(u"split"_s).asMap().value(u"driverKobo"_s).optInt().value_or(0);
        navigationMode = false;
        ErrorHandler::success(this, u"Trip complete. "_s + formatKobo(share) + u" is in your wallet."_s);
        // The trip just ended has to enter the day's figures, which do not come with the document
        // streams.
        kit::detach(loadToday(), u"DriverModeScreen._loadToday"_s);
      },
      {});
  co_await running;
}

kit::Task<void> DriverModeScreen::applyToDrive() {
  kit::Alive alive(this);
  kit::Navigator *nav = kit::Navigator::of(this);
  if (!nav) co_return;
  auto pushing = nav->push(std::make_unique<kit::PageRoute>([] { return new DriveApplyScreen(); }, u"DriveApplyScreen"_s));
  const kit::Value result = co_await pushing;
  if (!alive) co_return;
  // The rows are read again only when the form closes with true; going back without sending leaves
  // everything as it is.
  if (result.asBool(false)) {
    reloadRows();
    render();
  }
}

// ---- map and camera ----

std::optional<DrivePoint> DriverModeScreen::targetOf(const std::optional<DriveRide> &r) {
  // A started ride leads to the drop-off, an accepted or arriving one to the pickup. An offer or a
  // finished ride has no target, which also takes the menu off the top bar and leaves the camera
  // on the driver alone.
  if (!r || !hasDriver(r->status)) return std::nullopt;
  return r->status == u"started"_s ? r->dropoff : r->pickup;
}

double DriverModeScreen::metresTo(const DrivePoint &target) const {
  // As long as the own position is unknown the distance is 0.
  if (!own) return 0;
  return ride_geometry::metres(*own, {target.lat, target.lng});
}

std::pair<QString, QString> DriverModeScreen::bannerTexts(double d) {
  // From 1000 metres the distance is given in kilometres with one decimal, below that in whole
  // metres: 1540 gives "1.5 km" and 640.4 gives "640 m".
  const QString distance = d >= 1000 ? QString::number(d / 1000, 'f', 1) + u" km"_s : QString::number(std::lround(d)) + u" m"_s;
  return {distance, u"about %1 min"_s.arg(ride_geometry::arrivalMinutes(d))};
}

kit::Task<void> DriverModeScreen::checkMap() {
  kit::Alive alive(this);
  auto asking = LocationMapView::isAvailable();
  const bool available = co_await asking;
  if (!alive) co_return;
  mapAvailable = available;
  // The map is built at most once. It opens on the own position if locateOnce or the feed was
  // quicker, and on the fixed point otherwise.
  if (available && !mapView) {
    mapView = new LocationMapView(own.value_or(MapPoint{driverStartLat, driverStartLng}), 14.5, mapArea);
    mapView->setObjectName(u"driverMapView"_s);
    mapView->setCompassShown(false);
    // A press on the map stops the following, so the camera does not pull away from what the
    // driver is looking at. The round button, the navigation toggle or a new ride turns it on
    // again.
    connect(mapView, &LocationMapView::pointerDown, this, [this] { follow = false; });
    mapArea->addWidget(mapView);
    mapArea->setCurrentWidget(mapView);
    // Earlier renders had no map to draw on, so the markers and the camera have to be caught up
    // now.
    renderMap();
    keepInView();
  } else if (!available) {
    mapArea->setCurrentIndex(1);
  }
}

kit::Task<void> DriverModeScreen::locateOnce() {
  kit::Alive alive(this);
  try {
    auto locating = LocationShareService::instance().currentPosition();
    const DevicePosition at = co_await locating;
    // If the feed has delivered a fix during the wait, that one is kept; the single reading must
    // not replace it.
    if (!alive || own) co_return;
    own = MapPoint{at.latitude, at.longitude};
    if (mapView) mapView->animateCamera(*own, 15.5);
    render();
  } catch (...) {
    // The map starts at the fixed point until a fix comes.
  }
}

// Does nothing without a map or a position, or while the driver looks around by hand. Otherwise it
// shows the driver closely in navigation, the driver and the target together when there is one,
// and just the driver when there is none.
void DriverModeScreen::keepInView() {
  if (!mapView || !own || !follow) return;
  const qint64 now = kit::Clock::nowMs();
  // A camera move at 5,000 ms blocks the next until 5,900 ms. The value 0 means no wait, which is
  // how recentre, toggleNavigation and onRide force a move.
  if (lastCameraMs != 0 && now - lastCameraMs < cameraEveryMs) return;
  lastCameraMs = now;
  if (navigationMode) {
    // The drawn map has no tilt or bearing: it looks closely at the driver instead.
    mapView->animateCamera(*own, 17.2);
    return;
  }
  const std::optional<DrivePoint> target = targetOf(ride);
  if (!target) {
    mapView->animateCamera(*own);
    return;
  }
  // The margin of 0.002 degrees, roughly 220 metres in latitude, keeps the box from shrinking to a
  // point when the driver stands at the stop. Latitudes 9.070 and 9.080 give a box from 9.068 to
  // 9.082.
  const double south = std::min(own->lat, target->lat) - 0.002, north = std::max(own->lat, target->lat) + 0.002;
  const double west = std::min(own->lng, target->lng) - 0.002, east = std::max(own->lng, target->lng) + 0.002;
  mapView->animateToBounds({{south, west}, {north, east}}, 80);
}

void DriverModeScreen::recentre() {
  follow = true;
  // Without this reset a press within 900 ms of the last camera move would set `follow` and yet
  // move nothing.
  lastCameraMs = 0;
  keepInView();
  render();
}

void DriverModeScreen::toggleNavigation() {
  navigationMode = !navigationMode;
  // Switching the view also takes up following again, since both views are centred on the driver
  // or on the way to the stop.
  follow = true;
  lastCameraMs = 0;
  keepInView();
  render();
}

// With a maps application on this desktop the directions go to it. Without one, a browser handed the
// link opens nothing that speaks: the item says so, once a page, and turns the navigation banner on.
void DriverModeScreen::openDirections(DrivePoint target) {
  if (mapsApplicationPresent()) {
    // A failed start of the maps application is reported and ends here; the banner is the way out
    // only when there is no such application.
    if (!openPlatformUrl(drivingDirectionsUri(target.lat, target.lng).toString(QUrl::FullyEncoded))) {
      const QString sentence = u"Could not open the map."_s;
      ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(sentence)), {.message = sentence});
    }
    return;
  }
  // Only ever turns the view on: a second choice of the menu item must not switch it off.
  if (!navigationMode) toggleNavigation();
  if (directionsExplained) return;
  directionsExplained = true;
  ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(directionsUnavailable)),
                     {.message = directionsUnavailable,
                      .trustedMessage = u"There is no maps app on this computer. The banner shows how far the stop is and how long it takes."_s});
}

// ---- views ----

int DriverModeScreen::offerSecondsLeft() const {
  if (!ride || !ride->offerExpiresAt) return 0;
  const qint64 ms = kit::Clock::nowUtc().msecsTo(*ride->offerExpiresAt);
  // Whole seconds, rounded down: 1999 ms gives 1 and 999 ms already gives 0. So 0 stands for an
  // offer that has run out, one in its last second, and a ride without an expiry.
  return ms <= 0 ? 0 : int(ms / 1000);
}

// Draws everything from the current state and may be called at any time. The top bar and the panel
// compare a key and keep their widgets when nothing changed; the banner and the map contents are
// renewed each time, since they move with the position.
void DriverModeScreen::render() {
  renderTopBar();
  renderBanner();
  renderPanel();
  renderMap();
  recentreButton->setIcon(kit::Icons::icon(navigationMode ? u"navigation"_s : u"my_location"_s, driverBlue, 22));
  layoutLayers();
  // What was just put into a shown layout appears on the loop's next turn, and only then has its size.
  QMetaObject::invokeMethod(this, [this] { layoutLayers(); }, Qt::QueuedConnection);
}

void DriverModeScreen::renderTopBar() {
  kit::Navigator *nav = kit::Navigator::of(this);
  const bool online = presence && presence->online;
  const std::optional<DrivePoint> target = targetOf(ride);
  // Rebuilt only when what it shows changes, so an open menu survives the fixes.
  const QString key = u"%1|%2|%3|%4,%5"_s.arg(nav && nav->canPop()).arg(online).arg(target.has_value())
                          .arg(target ? target->lat : 0, 0, 'g', 15).arg(target ? target->lng : 0, 0, 'g', 15);
  // The key holds the target's coordinates with 15 digits because the menu action keeps its own
  // copy of the target. When the stop changes from pickup to drop-off, the menu has to be built
  // anew, or it would lead to the old stop.
  if (key == topBarKey) return;
  topBarKey = key;
  ride_parts::clear(topBar);
  auto *row = static_cast<QHBoxLayout *>(topBar->layout());
  if (nav && nav->canPop()) {
    QToolButton *back = ride_parts::roundButton(u"arrow_back"_s, u"Back"_s, topBar);
    back->setObjectName(u"back"_s);
    connect(back, &QToolButton::clicked, this, [this] {
      // The navigator is looked up again at the click instead of keeping the pointer from the time
      // of drawing.
      if (kit::Navigator *n = kit::Navigator::of(this)) n->pop();
    });
    row->addWidget(back);
  } else {
    // Empty space stands in for the absent button, here and for the menu at the other end, so that
    // the pill stays near the middle between the two stretches.
    row->addSpacing(44);
  }
  row->addStretch(1);
  auto *pill = new QLabel(online ? u"●  Online"_s : u"○  Offline"_s, topBar);
  pill->setObjectName(u"statusPill"_s);
  QFont f = pill->font();
  f.setWeight(online ? QFont::ExtraBold : QFont::DemiBold);
  pill->setFont(f);
  pill->setStyleSheet(online ? u"QLabel { color: white; border-radius: 17px; padding: 8px 16px; background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2); }"_s
                                   .arg(driverNavy.name(), driverBlue.name())
                             : u"QLabel { color: white; border-radius: 17px; padding: 8px 16px; background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #455A64, stop:1 #607D8B); }"_s);
  row->addWidget(pill);
  row->addStretch(1);
  if (target) {
    auto *more = new QToolButton(topBar);
    more->setObjectName(u"moreMenu"_s);
    more->setToolTip(u"More"_s);
    more->setAccessibleName(u"More"_s);
    more->setFixedSize(44, 44);
    more->setIcon(kit::Icons::icon(u"more_vert"_s, kit::theme().colors.onSurface, 22));
    more->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(more);
    QAction *item = menu->addAction(u"Spoken directions in Google Maps"_s);
    item->setData(u"google"_s);
    connect(item, &QAction::triggered, this, [this, to = *target] { openDirections(to); });
    more->setMenu(menu);
    kit::setThemedStyleSheet(more, [](const kit::ThemeData &t) {
      return u"QToolButton { background: %1; border-radius: 22px; border: 1px solid %2; } QToolButton::menu-indicator { image: none; }"_s.arg(
          t.colors.surface.name(), t.colors.outlineVariant.name());
    });
    row->addWidget(more);
  } else {
    row->addSpacing(48);
  }
}

void DriverModeScreen::renderBanner() {
  ride_parts::clear(banner);
  const bool shown = navigationMode && ride;
  banner->setVisible(shown);
  if (!shown) return;
  const std::optional<DrivePoint> target = targetOf(ride);
  if (!target) return;
  banner->setStyleSheet(u"QFrame#navBanner { border-radius: 20px; background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2); }"_s.arg(
      driverNavy.name(), driverBlue.name()));
  auto *row = static_cast<QHBoxLayout *>(banner->layout());
  row->setContentsMargins(16, 16, 16, 16);
  row->setSpacing(12);
  auto *icon = new QLabel(banner);
  kit::Icons::show(icon, u"navigation"_s, Qt::white, 30);
  icon->setFixedSize(30, 30);
  row->addWidget(icon);
  auto *middle = new QVBoxLayout;
  QColor soft(Qt::white);
  soft.setAlphaF(0.85);  // readable on the lighter end of the gradient
  middle->addWidget(driverText(ride->status == u"started"_s ? u"To the drop-off"_s : u"To the pickup"_s, 12, 400, banner, soft));
  auto *address = new ride_parts::ElidedLabel(target->address.isEmpty() ? u"The pin on the map"_s : target->address, banner);
  address->setObjectName(u"bannerAddress"_s);
  QFont af = address->font();
  af.setPixelSize(16);
  af.setWeight(QFont::ExtraBold);
  address->setFont(af);
  address->setStyleSheet(u"color: white; background: transparent;"_s);
  middle->addWidget(address);
  row->addLayout(middle, 1);
  const auto [distance, time] = bannerTexts(metresTo(*target));
  auto *right = new QVBoxLayout;
  QLabel *d = driverText(distance, 18, 800, banner, Qt::white);
  d->setObjectName(u"bannerDistance"_s);
  QLabel *t = driverText(time, 12, 400, banner, soft);
  t->setObjectName(u"bannerTime"_s);
  right->addWidget(d, 0, Qt::AlignRight);
  right->addWidget(t, 0, Qt::AlignRight);
  row->addLayout(right);
}

// Replaces all markers and lines with those for the current state, so something that no longer
// applies disappears by not being added. Before checkMap has built the map there is nothing to do.
void DriverModeScreen::renderMap() {
  if (!mapView) return;
  QList<LocationMapView::Marker> markers;
  QList<LocationMapView::Line> lines;
  if (ride) {
    // The pickup pin goes once the rider is in the car; the drop-off pin stays throughout.
    if (ride->status != u"started"_s)
      markers << LocationMapView::pinAt(u"pickup"_s, {ride->pickup.lat, ride->pickup.lng}, LocationMapView::pinColour(120), u"Pickup"_s,
                                        ride->pickup.address);
    markers << LocationMapView::pinAt(u"dropoff"_s, {ride->dropoff.lat, ride->dropoff.lng}, LocationMapView::pinColour(210),
                                      u"Drop-off"_s, ride->dropoff.address);
    QList<MapPoint> route = ride->polyline.isEmpty() ? QList<MapPoint>{} : decodePolyline(ride->polyline);
    // Without a usable route line, a straight one from pickup to drop-off is drawn instead.
    if (route.isEmpty()) route = {{ride->pickup.lat, ride->pickup.lng}, {ride->dropoff.lat, ride->dropoff.lng}};
    lines << LocationMapView::solidLine(u"route"_s, route, driverBlue, 6);
    // The dotted line shows the way to the pickup, so it is drawn only before the trip starts and
    // with a known position.
    if (own && (ride->status == u"accepted"_s || ride->status == u"arriving"_s))
      lines << LocationMapView::dottedLine(u"approach"_s, {*own, {ride->pickup.lat, ride->pickup.lng}}, driverLightBlue, 5, 10);
  }
  if (own) {
    LocationMapView::Marker me = LocationMapView::pinAt(u"me"_s, *own, LocationMapView::pinColour(210));
    // The car picture replaces the pin, turns with the heading and, through its zIndex of 10, is
    // meant to lie over the other markers.
    me.icon = carPicture;
    me.flat = true;
    me.rotation = heading;
    me.zIndex = 10;
    markers << me;
  }
  mapView->setMarkers(markers);
  mapView->setLines(lines);
}

// Collects what the panel shows, so that renderPanel can tell whether it has to rebuild. A value
// newly shown on a card has to be added here too, otherwise its change would stay invisible until
// something else in the key changed.
QString DriverModeScreen::panelKey() const {
  QStringList key{QString::number(int(rowsState)), QString::number(busy), QString::number(navigationMode),
                  QString::number(todayTrips), QString::number(todayKobo)};
  for (const DriveDriver &row : rows) key << row.status << row.businessId << vehicleLine(row.vehicle);
  if (presence)
    key << u"presence"_s << QString::number(presence->online) << presence->operatorName << vehicleLine(presence->vehicle)
        << (presence->rating ? QString::number(*presence->rating, 'f', 1) : QString()) << presence->activeRideId;
  if (ride)
    key << u"ride"_s << ride->id << ride->status << ride->offerDriverId << ride->pickup.address << ride->dropoff.address
        << QString::number(ride->estimateFareKobo) << QString::number(ride->distanceM) << ride->passengerName << ride->chatId
        << QString::number(offerSecondsLeft() > 0);
  // The separator is a control character not expected in the texts, so neighbouring fields cannot
  // run together: "ab" and "c" give another key than "a" and "bc". The last ride field says only
  // whether seconds remain, so a tick rebuilds nothing and the running out does.
  return key.join(QChar(0x1f));
}

// The offer's line and bar follow the clock in place, so a press on its buttons is never lost to a rebuild.
void DriverModeScreen::showCountdown() {
  const int left = offerSecondsLeft();
  if (!ride) return;
  // The widgets are found by the object names that offerCard gives them; when no offer is on show,
  // neither is found and nothing happens.
  if (auto *line = panelScroll->findChild<QLabel *>(u"offerLine"_s)) {
    QString small = QString::number(double(ride->distanceM) / 1000, 'f', 1) + u" km trip"_s;
    if (left >= 1) small += u" · answer within %1s"_s.arg(left);
    line->setText(small);
  }
  // With 5 seconds left the bar stands at 5 / 20 * 1000 = 250. The clamp keeps it full at 1000
  // while more than 20 seconds remain.
  if (auto *bar = panelScroll->findChild<QProgressBar *>(u"offerBar"_s))
    bar->setValue(int(std::lround(std::clamp(double(left) / offerWindowSeconds, 0.0, 1.0) * 1000)));
}

void DriverModeScreen::renderPanel() {
  const QString key = panelKey();
  // Nothing shown has changed, so the widgets stay and keep their press and scroll state; only the
  // countdown is moved on. The test for a widget makes sure that the first call builds one.
  if (key == panelShown && panelScroll->widget()) {
    showCountdown();
    return;
  }
  panelShown = key;
  auto *content = new QWidget;
  content->setObjectName(u"driverPanelContent"_s);
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(20, 10, 20, 20);
  column->setSpacing(12);
  bool offerOnShow = false;
  if (rowsState == RowsState::failed) {
    column->addWidget(AppErrorState::fromError(rowsError, {u"Could not load your driver details"_s}, content));
  } else if (rowsState == RowsState::loading) {
    column->addWidget(new AppLoadingState(u"Reading your driver details..."_s, content));
  } else {
    auto *handle = new QFrame(content);
    handle->setObjectName(u"grabHandle"_s);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(u"background: %1; border-radius: 2px;"_s.arg(kit::theme().colors.outlineVariant.name()));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    bool approved = false, invited = false;
    // The invitations come first, one card for each business. A driver who is approved at one
    // business and invited by another sees the card and the work view below it.
    for (const DriveDriver &row : rows) {
      if (row.status == u"invited"_s) {
        invited = true;
        column->addWidget(inviteCard(row));
      }
      if (row.status == u"approved"_s) approved = true;
    }
    if (!approved && !invited) {
      // An accepted row at the business "talvik" means the user's own application is waiting.
      // Other rows mean a company has yet to approve, and no rows at all brings the invitation to
      // apply, the one case with an apply button.
      const bool withTalvik = std::any_of(rows.begin(), rows.end(), [](const DriveDriver &r) {
        return r.businessId == u"talvik"_s && r.status == u"accepted"_s;
      });
      QString note = withTalvik ? u"Your application is with Talvik. You will get a notification the moment you are approved."_s
                     : !rows.isEmpty()
                         ? u"Your company has not approved you yet. They approve you once your licence and verification check out."_s
                         : u"Drive your own car and keep 85% of every fare, or drive for a company that lists you from its workspace."_s;
      QLabel *noteLabel = driverMuted(note, content, 14);
      noteLabel->setObjectName(u"driverNote"_s);
      noteLabel->setAlignment(Qt::AlignCenter);
      column->addWidget(noteLabel);
      if (rows.isEmpty()) {
        QPushButton *apply = driverBigButton(u"applyToDrive"_s, u"Apply to drive"_s, u"local_taxi"_s, false, content);
        apply->setEnabled(!busy);
        connect(apply, &QPushButton::clicked, this, [this] { kit::detach(applyToDrive(), u"DriverModeScreen.apply"_s); });
        column->addWidget(apply);
      }
    } else if (approved && presence) {
      // The offer has to be addressed to this driver: the same ride can pass to another one while
      // this page still follows it, and then the status card is shown. The two buttons of the
      // offer must not appear for somebody else's offer.
      if (ride && ride->status == u"offered"_s && ride->offerDriverId == uid) {
        column->addWidget(offerCard(*ride));
        offerOnShow = true;
      } else if (!ride || !hasDriver(ride->status)) {
        column->addWidget(statusCard());
      } else {
        column->addWidget(activeRideCard(*ride));
      }
      column->addWidget(todayStrip());
    }
  }
  column->addStretch(1);
  // The old content goes after this turn of the loop: a button of it may be the one being pressed.
  if (QWidget *old = panelScroll->takeWidget()) {
    // takeWidget gives the ownership back, so setWidget below does not delete the old content on
    // the spot, and the old widget has to be deleted here.
    old->hide();
    old->deleteLater();
  }
  panelScroll->setWidget(content);
  // The countdown moves with the clock while an offer is on show.
  if (offerOnShow && offerSecondsLeft() > 0) {
    // A running timer is left alone; starting it again at each rebuild would keep pushing the next
    // tick back.
    if (!countdown->isActive()) countdown->start(1s, true);
  } else {
    // The key changes when the seconds run out, so that tick rebuilds the panel and comes through
    // here, which ends the timer.
    countdown->stop();
  }
}

// Reads the presence without a test, so it may only be called when there is one, as renderPanel
// makes sure.
QWidget *DriverModeScreen::statusCard() {
  auto *card = new QWidget;
  card->setObjectName(u"statusCard"_s);
  auto *column = new QVBoxLayout(card);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  const bool online = presence->online;
  QLabel *title = driverText(online ? u"Looking for riders near you"_s : u"You are offline"_s, 22, 800, card);
  title->setObjectName(u"statusTitle"_s);
  column->addWidget(title);
  QStringList parts;
  if (!presence->operatorName.isEmpty()) parts << u"For "_s + presence->operatorName;
  if (const QString v = vehicleLine(presence->vehicle); !v.isEmpty()) parts << v;
  if (presence->rating) parts << u"★ "_s + QString::number(*presence->rating, 'f', 1);
  if (!parts.isEmpty()) {
    QLabel *line = driverMuted(parts.join(u"  ·  "_s), card);
    line->setObjectName(u"statusLine"_s);
    column->addWidget(line);
  }
  QPushButton *button = online ? driverBigButton(u"goOffline"_s, u"Go offline"_s, u"power_settings_new"_s, true, card)
                               : driverBigButton(u"goOnline"_s, u"Go online"_s, u"local_taxi"_s, false, card);
  // With a ride under way the button is disabled, so the driver cannot go offline in the middle of
  // it.
  button->setEnabled(!busy && presence->activeRideId.isEmpty());
  // The state at the time of drawing decides what the click does. That agrees with the label,
  // because a change of the online flag rebuilds the card.
  connect(button, &QPushButton::clicked, this, [this, online] {
    kit::detach(online ? goOffline() : goOnline(), online ? u"DriverModeScreen._goOffline"_s : u"DriverModeScreen._goOnline"_s);
  });
  column->addWidget(button);
  return card;
}

QWidget *DriverModeScreen::offerCard(const DriveRide &offered) {
  auto *card = new QWidget;
  card->setObjectName(u"offerCard"_s);
  auto *column = new QVBoxLayout(card);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  const int left = offerSecondsLeft();
  auto *head = new QHBoxLayout;
  head->addWidget(driverText(u"New ride"_s, 22, 800, card), 1);
  QLabel *fare = driverText(u"about "_s + formatKobo(offered.estimateFareKobo), 16, 800, card, driverAccent());
  fare->setObjectName(u"offerFare"_s);
  fare->setWordWrap(false);
  head->addWidget(fare);
  column->addLayout(head);
  column->addWidget(driverStop(u"trip_origin"_s, driverGreen, offered.pickup.address.isEmpty() ? u"The pickup pin"_s : offered.pickup.address, card));
  column->addWidget(driverStop(u"place"_s, driverBlue, offered.dropoff.address.isEmpty() ? u"The drop-off pin"_s : offered.dropoff.address, card));
  QString small = QString::number(double(offered.distanceM) / 1000, 'f', 1) + u" km trip"_s;
  if (left >= 1) small += u" · answer within %1s"_s.arg(left);
  QLabel *line = driverMuted(small, card);
  line->setObjectName(u"offerLine"_s);
  column->addWidget(line);
  // Without time left there is no bar, but the two buttons stay and the server decides whether an
  // answer still counts.
  if (left > 0) {
    auto *bar = new QProgressBar(card);
    bar->setObjectName(u"offerBar"_s);
    bar->setRange(0, 1000);
    bar->setValue(int(std::lround(std::clamp(double(left) / offerWindowSeconds, 0.0, 1.0) * 1000)));
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    bar->setStyleSheet(u"QProgressBar { background: %1; border: 0; border-radius: 2px; } QProgressBar::chunk { background: %2; border-radius: 2px; }"_s.arg(
        kit::theme().colors.surfaceVariant.name(), driverBlue.name()));
    column->addWidget(bar);
  }
  // The id is copied because `offered` refers into the member ride, which the next document update
  // replaces while the click handlers still live.
  const QString id = offered.id;
  QPushButton *accept = driverBigButton(u"acceptRide"_s, u"Accept ride"_s, u"check"_s, false, card);
  accept->setEnabled(!busy);
  // The click only sends the answer. The card changes when the ride and presence documents report
  // the new state.
  connect(accept, &QPushButton::clicked, this, [this, id] {
    kit::detach(act([this, id]() -> kit::Task<void> { auto r = drive.respond(id, true); co_await r; }, u"Ride accepted. Head to the pickup."_s),
                u"DriverModeScreen.respond"_s);
  });
  column->addWidget(accept);
  QPushButton *pass = driverTextButton(u"passRide"_s, u"Pass"_s, card);
  pass->setEnabled(!busy);
  connect(pass, &QPushButton::clicked, this, [this, id] {
    kit::detach(act([this, id]() -> kit::Task<void> { auto r = drive.respond(id, false); co_await r; }, {}), u"DriverModeScreen.respond"_s);
  });
  column->addWidget(pass, 0, Qt::AlignHCenter);
  return card;
}

// Called only for a ride that hasDriver accepts, so whatever is neither accepted nor arriving is a
// started trip in the choices below.
QWidget *DriverModeScreen::activeRideCard(const DriveRide &active) {
  auto *card = new QWidget;
  card->setObjectName(u"activeRideCard"_s);
  auto *column = new QVBoxLayout(card);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  const QString &status = active.status;
  const int current = status == u"accepted"_s ? 0 : status == u"arriving"_s ? 1 : 2;
  auto *stages = new QHBoxLayout;
  stages->setSpacing(6);
  const QStringList labels{u"To pickup"_s, u"Waiting"_s, u"On trip"_s};
  // The bars up to and including the current stage are filled. For an arriving ride `current` is
  // 1: two bars are blue, and only the label "Waiting" is emphasised.
  for (int i = 0; i < 3; ++i) {
    auto *part = new QVBoxLayout;
    part->setSpacing(4);
    auto *bar = new QFrame(card);
    bar->setFixedHeight(4);
    bar->setStyleSheet(u"background: %1; border-radius: 2px;"_s.arg(i <= current ? driverBlue.name() : kit::theme().colors.outline.name()));
    part->addWidget(bar);
    QLabel *label = i == current ? driverText(labels[i], 11, 800, card, driverAccent()) : driverText(labels[i], 11, 500, card, kit::theme().colors.onSurfaceVariant);
    label->setObjectName(i == current ? u"stageCurrent"_s : u"stage"_s);
    part->addWidget(label);
    stages->addLayout(part, 1);
  }
  column->addLayout(stages);
  const QString name = active.passengerName.isEmpty() ? u"your rider"_s : active.passengerName;
  const QString title = status == u"accepted"_s ? u"Picking up "_s + name
                        : status == u"arriving"_s ? u"Waiting for "_s + name
                                                  : u"On the trip with "_s + name;
  QLabel *titleLabel = driverText(title, 22, 800, card);
  titleLabel->setObjectName(u"rideTitle"_s);
  column->addWidget(titleLabel);
  const bool started = status == u"started"_s;
  // The same choice of stop as in targetOf, so the card, the banner and the map agree on where the
  // driver is heading.
  const DrivePoint &stop = started ? active.dropoff : active.pickup;
  column->addWidget(driverStop(started ? u"place"_s : u"trip_origin"_s, started ? driverBlue : driverGreen,
                               stop.address.isEmpty() ? u"The pin on the map"_s : stop.address, card));
  if (status == u"arriving"_s) {
    QLabel *waiting = driverMuted(u"Waiting is free for 3 minutes, then ₦30 a minute until the trip starts. It is added to your fare."_s, card);
    waiting->setObjectName(u"waitingNote"_s);
    column->addWidget(waiting);
  }
  auto *tools = new QHBoxLayout;
  tools->setSpacing(10);
  QPushButton *navigate = navigationMode ? driverOutlined(u"navigate"_s, u"Overview"_s, u"map"_s, card)
                                         : driverOutlined(u"navigate"_s, u"Navigate"_s, u"navigation"_s, card);
  connect(navigate, &QPushButton::clicked, this, [this] { toggleNavigation(); });
  tools->addWidget(navigate, 1);
  // A ride without a chat gets no button, and the navigation button then takes the full width.
  if (!active.chatId.isEmpty()) {
    QPushButton *chat = driverOutlined(u"chatOrCall"_s, u"Chat or call"_s, u"chat_bubble"_s, card);
    const QString chatId = active.chatId;
    connect(chat, &QPushButton::clicked, this, [chatId] { kit::detach(NavigationService::openChatById(chatId), u"DriverModeScreen.chat"_s); });
    tools->addWidget(chat, 1);
  }
  column->addLayout(tools);
  const QString id = active.id;
  // Adds one button whose operation runs through act without a success sentence, since the changed
  // card is the answer. The click handler keeps its own copy of the operation, because this helper
  // and the lambdas passed to it end with the building of the card.
  const auto step = [this, card, column](const QString &objectName, const QString &label, const QString &icon, bool tonal,
                                         std::function<kit::Task<void>()> op) {
    QPushButton *b = driverBigButton(objectName, label, icon, tonal, card);
    b->setEnabled(!busy);
    connect(b, &QPushButton::clicked, this, [this, op] { kit::detach(act(op, {}), u"DriverModeScreen.step"_s); });
    column->addWidget(b);
  };
  const auto arrive = [this, id]() -> kit::Task<void> { auto r = drive.arrive(id); co_await r; };
  const auto begin = [this, id]() -> kit::Task<void> { auto r = drive.start(id); co_await r; };
  // An accepted ride offers both steps, so a driver whose rider gets in at once can start without
  // reporting the arrival. After the arrival only the start remains, now as the filled button.
  if (status == u"accepted"_s) {
    step(u"arrived"_s, u"I have arrived"_s, u"flag"_s, false, arrive);
    step(u"startTrip"_s, u"Rider is in - start trip"_s, {}, true, begin);
  } else if (status == u"arriving"_s) {
    step(u"startTrip"_s, u"Rider is in - start trip"_s, u"play_arrow"_s, false, begin);
  } else {
    QPushButton *end = driverBigButton(u"endTrip"_s, u"End trip and get paid"_s, u"check_circle"_s, false, card);
    end->setEnabled(!busy);
    // endTrip runs act itself after its question, so this button does not go through `step`.
    connect(end, &QPushButton::clicked, this, [this, id] { kit::detach(endTrip(id), u"DriverModeScreen._complete"_s); });
    column->addWidget(end);
  }
  // Once the trip has started there is no cancel button, and the ride can only be ended.
  if (status == u"accepted"_s || status == u"arriving"_s) {
    QPushButton *cancel = driverTextButton(u"cancelRide"_s, u"Cancel this ride"_s, card);
    cancel->setEnabled(!busy);
    connect(cancel, &QPushButton::clicked, this, [this, id] {
      kit::detach(act([this, id]() -> kit::Task<void> { auto r = drive.cancel(id, u"Driver cancelled"_s); co_await r; },
                      u"Cancelled. The ride goes to another driver."_s),
                  u"DriverModeScreen.cancel"_s);
    });
    column->addWidget(cancel, 0, Qt::AlignHCenter);
  }
  return card;
}

QWidget *DriverModeScreen::inviteCard(const DriveDriver &row) {
  auto *card = new QFrame;
  card->setObjectName(u"inviteCard"_s);
  auto *column = new QVBoxLayout(card);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(driverText(u"You were listed as a driver"_s, 18, 800, card));
  if (const QString v = vehicleLine(row.vehicle); !v.isEmpty()) column->addWidget(driverMuted(v, card));
  // Copied for the same reason as the ride id in offerCard: `row` refers into `rows`, which
  // reloadRows replaces.
  const QString business = row.businessId;
  QPushButton *accept = driverBigButton(u"acceptInvite"_s, u"Accept"_s, {}, false, card);
  accept->setEnabled(!busy);
  connect(accept, &QPushButton::clicked, this, [this, business] {
    kit::detach(act([this, business]() -> kit::Task<void> {
                  auto r = drive.respondToInvite(business, true);
                  co_await r;
                  // Reached only when the server has taken the answer, since a refusal throws
                  // before it. The new read removes the answered card; the rows have no document
                  // stream that would do so.
                  reloadRows();
                },
                    u"Accepted."_s),
                u"DriverModeScreen.invite"_s);
  });
  column->addWidget(accept);
  QPushButton *decline = driverTextButton(u"declineInvite"_s, u"Decline"_s, card);
  decline->setEnabled(!busy);
  connect(decline, &QPushButton::clicked, this, [this, business] {
    kit::detach(act([this, business]() -> kit::Task<void> {
                  auto r = drive.respondToInvite(business, false);
                  co_await r;
                  reloadRows();
                },
                    {}),
                u"DriverModeScreen.invite"_s);
  });
  column->addWidget(decline, 0, Qt::AlignHCenter);
  return card;
}

QWidget *DriverModeScreen::todayStrip() {
  auto *strip = new QFrame;
  strip->setObjectName(u"todayStrip"_s);
  QColor tint = driverBlue;
  tint.setAlphaF(0.08);
  strip->setStyleSheet(u"QFrame#todayStrip { background: rgba(%1,%2,%3,0.08); border-radius: 14px; }"_s.arg(tint.red()).arg(tint.green()).arg(tint.blue()));
  auto *row = new QHBoxLayout(strip);
  row->setContentsMargins(14, 12, 14, 12);
  auto *icon = new QLabel(strip);
  kit::Icons::show(icon, u"account_balance_wallet"_s, driverBlue, 20);
  icon->setFixedSize(20, 20);
  row->addWidget(icon);
  // Only exactly one trip is singular: 0 gives "Today: 0 trips" and 1 gives "Today: 1 trip".
  QLabel *trips = driverText(u"Today: %1 trip%2"_s.arg(todayTrips).arg(todayTrips == 1 ? u""_s : u"s"_s), 14, 500, strip);
  trips->setObjectName(u"todayTrips"_s);
  row->addWidget(trips, 1);
  QLabel *earned = driverText(formatKobo(todayKobo), 14, 800, strip);
  earned->setObjectName(u"todayEarnings"_s);
  earned->setWordWrap(false);
  row->addWidget(earned);
  return strip;
}

// Places the layers by hand, because they overlap: the map fills the page and the other parts lie
// on it. It runs after each render and each resize.
void DriverModeScreen::layoutLayers() {
  const QRect all = rect();
  mapArea->setGeometry(all);
  const int panelWidth = std::min(640, all.width());
  const int maxHeight = int(all.height() * 0.55);
  QWidget *content = panelScroll->widget();
  // The content's wish plus 4 is kept between 60 and 55% of the page. On a page 800 high a content
  // of 300 gives 304, one of 700 gives 440 and scrolls, and one of 20 gives 60.
  const int wanted = content ? content->sizeHint().height() + 4 : 120;
  const int panelHeight = std::min(maxHeight, std::max(60, wanted));
  // The panel is centred and at most 640 wide: on a page 1000 wide it starts at 180.
  panel->setGeometry((all.width() - panelWidth) / 2, all.height() - panelHeight, panelWidth, panelHeight);
  const int topHeight = topColumn->sizeHint().height();
  topColumn->setGeometry(0, 0, all.width(), topHeight);
  // The placeholder's icon stands in the middle of what the bars and the panel leave of the page.
  if (QWidget *none = mapArea->findChild<QWidget *>(u"mapPlaceholder"_s)) none->layout()->setContentsMargins(0, topHeight, 0, panelHeight);
  // The camera's button stands just above the panel, never over its rows.
  recentreButton->move(all.width() - 16 - recentreButton->width(),
                       std::max(topHeight + 8, all.height() - panelHeight - 12 - recentreButton->height()));
  // The panel is raised last, so on a very low window it covers the button and the top column and
  // its own buttons stay within reach.
  topColumn->raise();
  recentreButton->raise();
  panel->raise();
}

void DriverModeScreen::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  layoutLayers();
}

namespace {
// Registers the page while the program starts, through the initialiser of a constant that nothing
// reads; hence the attribute against the unused warning.
[[maybe_unused]] const bool driverModeScreenDestination = Destinations::add(
    destination::driverMode, [] { return new DriverModeScreen(); });
}  // namespace
