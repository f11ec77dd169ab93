// The rider screen while it follows a ride: the live ride document with a poll while it is active, the
// driver's car moving smoothly on the map with the camera keeping it in view, and the ride panel.
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "app/common/errors/error_handler.h"
#include "app/rides/drive_service.h"
#include "app/rides/ride_geometry.h"
#include "app/rides/ride_screen.h"
#include "app/rides/ride_screen_parts.h"
#include "app/shell/navigation/navigation_service.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Length of one glide between two reported positions. stepCar divides the elapsed time by it, so
// 300 ms in gives 0.25 before easing.
constexpr qint64 carAnimationMs = 1200;

// The 1000.0 keeps the division in floating point, so 12345 metres reads "12.3" and not "12.0".
QString followKm(qint64 metres) { return QString::number(metres / 1000.0, 'f', 1); }

// Empty parts are dropped before joining, so a missing rating or operator leaves no stray
// separator. When every part is empty the result is empty too, and renderRide then adds no label
// for that line.
QString joinNonEmpty(const QStringList &parts, const QString &separator) {
  QStringList kept;
  for (const QString &p : parts)
    if (!p.isEmpty()) kept << p;
  return kept.join(separator);
}

// With pixels at 0 and bold off the label keeps its inherited font; a size of 0 with bold on
// changes only the weight.
QLabel *followText(const QString &text, QWidget *parent, int pixels = 0, bool bold = false) {
  auto *l = new QLabel(text, parent);
  l->setWordWrap(true);
  if (pixels > 0 || bold) {
    QFont f = l->font();
    if (pixels > 0) f.setPixelSize(pixels);
    f.setBold(bold);
    l->setFont(f);
  }
  return l;
}

}  // namespace

// Switches the live subscription to another ride. The old one is dropped before followedId
// changes, so documents of the previous ride no longer reach onRide. The new ride itself is only
// filled in by the first document; a stream error is swallowed and leaves the last known ride on
// screen.
void RideScreen::follow(const QString &rideId) {
  rideSubscription.reset();
  followedId = rideId;
  rideSubscription = drive->watchRide(rideId).listen(
      this,
      [this](const std::optional<DriveRide> &next) {
        if (next) onRide(*next);
      },
      [](std::exception_ptr) {});
  // Runs until onRide or pollOnce sees a ride that is no longer active, or until stopFollowing.
  pollTimer->start(10s, true);
  render();
}

// Takes in each live document. The ride is stored before watchCar runs, because the drawing and
// camera code reads it from the member and not from an argument.
void RideScreen::onRide(const DriveRide &next) {
  ride = next;
  watchCar(next);
  // Only the poll ends here. The document subscription stays open, so a later change to a finished
  // ride still redraws the panel.
  if (!next.isActive()) pollTimer->stop();
  render();
}

// The id is taken by value because the coroutine is suspended while the request runs and must not
// depend on the caller's string. A failed refresh is ignored and leaves the timer running.
kit::Task<void> RideScreen::pollOnce(QString rideId) {
  kit::Alive alive(this);
  try {
    auto asking = drive->refresh(rideId);
    const DriveRide fresh = co_await asking;
    // During the wait the screen may have been destroyed, or another ride followed. Without the id
    // check, a late answer about a finished ride could stop the poll of the new one.
    if (!alive || rideId != followedId) co_return;
    // The live document is what the screen shows; the poll only tells when to stop.
    if (!fresh.isActive()) pollTimer->stop();
  } catch (...) {
  }
}

bool RideScreen::isPolling() const { return pollTimer->isActive(); }

// Called for every ride document, but does work only when the driver changes; otherwise the early
// return keeps the running subscription and glide. A ride without a driver counts as an empty id,
// so losing the driver also removes the car.
void RideScreen::watchCar(const DriveRide &followed) {
  const QString driver = followed.hasDriver() ? followed.driverId : QString();
  if (driver == carDriver) return;
  carDriver = driver;
  carSubscription.reset();
  // With no car set, the next position is placed directly by moveCarTo. Otherwise the marker would
  // glide across the map from the former driver's position to the new one's.
  car.reset();
  animFrom.reset();
  animTo.reset();
  carTimer->stop();
  if (driver.isEmpty()) return;
  // A new driver turns camera following back on, even if it was off for the previous one.
  autoFollow = true;
  carSubscription = drive->watchPresence(driver).listen(
      this,
      [this](const std::optional<DrivePresence> &presence) {
        // A report lacking either coordinate is skipped and the car stays where it was last seen.
        if (!presence || !presence->lat || !presence->lng) return;
        moveCarTo({*presence->lat, *presence->lng}, presence->heading);
      },
      [](std::exception_ptr) {});
}

// The first position is shown at once with a full render, since there is nothing to glide from.
// Later ones only set up the start and end of a glide, which stepCar then carries out.
void RideScreen::moveCarTo(MapPoint target, double heading) {
  if (!car) {
    car = target;
    carTurn = heading;
    render();
    keepInView();
    return;
  }
  // The start is where the car is drawn now, not the last reported target. A report that arrives
  // halfway through a glide therefore bends the path without a jump.
  animFrom = car;
  headingFrom = carTurn;
  animTo = target;
  // A heading of 0 counts as not given, and the direction is then worked out from the movement
  // between the two points.
  headingTo = heading == 0 ? ride_geometry::bearing(*car, target, carTurn) : heading;
  animStartMs = kit::Clock::nowMs();
  carTimer->start(16ms, true);
}

// Progress comes from the clock and not from counting ticks, so late or missed ticks make the car
// skip ahead and it still arrives on time.
void RideScreen::stepCar() {
  if (!animFrom || !animTo) {
    carTimer->stop();
    return;
  }
  // 600 ms after the start gives 0.5. The clamp holds a late tick at 1, so the car can't run past
  // its target, and a clock set back at 0.
  const double raw = std::clamp(double(kit::Clock::nowMs() - animStartMs) / carAnimationMs, 0.0, 1.0);
  const double t = ride_geometry::easeInOut(raw);
  const double turn = ride_geometry::shortTurn(headingFrom, headingTo);
  car = MapPoint{animFrom->lat + (animTo->lat - animFrom->lat) * t, animFrom->lng + (animTo->lng - animFrom->lng) * t};
  // The turn may be negative and fmod keeps the sign, so 360 is added first: from 10 with a turn
  // of -20 the end is fmod(350, 360) = 350, not -10.
  carTurn = std::fmod(headingFrom + turn * t + 360, 360);
  if (raw >= 1) carTimer->stop();
  // The map and the title's time to arrival follow the car; the rest of the panel stays as it is.
  renderMap();
  // The label is null whenever renderRide has last run without a ride.
  if (titleLabel) titleLabel->setText(rideTitleText());
  // The camera is refitted once the glide is over, not on each 16 ms step.
  if (raw >= 1) keepInView();
}

// Fits the map to the car and the point it is heading for. It does nothing while following is off
// or either of them is unknown.
void RideScreen::keepInView() {
  if (!autoFollow || !ride || !car) return;
  const qint64 now = kit::Clock::nowMs();
  // At most one fit per 900 ms: after a fit at 10000, a call at 10500 is dropped and one at 10900
  // goes through. Zero means no fit has been made yet, so the first call is let through.
  if (lastFitMs != 0 && now - lastFitMs < 900) return;
  lastFitMs = now;
  const DrivePoint &target = ride->status == u"started"_s ? ride->dropoff : ride->pickup;
  fit({*car, {target.lat, target.lng}}, 90);
}

// Gives no value until the car's position is known, and rideTitleText then falls back to wording
// without a time. The target is the drop-off once the trip has started and the pickup before that.
std::optional<int> RideScreen::minutesToTarget() const {
  if (!ride || !car || !ride->hasDriver()) return std::nullopt;
  const DrivePoint &target = ride->status == u"started"_s ? ride->dropoff : ride->pickup;
  return ride_geometry::arrivalMinutes(ride_geometry::metres(*car, {target.lat, target.lng}));
}

// A status not listed here is shown as its raw text, so a new server status gives a title instead
// of a blank.
QString RideScreen::rideTitleText() const {
  if (!ride) return {};
  const DriveRide &r = *ride;
  const QString &s = r.status;
  const std::optional<int> minutes = minutesToTarget();
  if (r.searching()) return u"Finding you a driver…"_s;
  if (s == u"accepted"_s) return minutes ? u"Arriving in about %1 min"_s.arg(*minutes) : u"Your driver is on the way"_s;
  if (s == u"arriving"_s) return u"Your driver has arrived"_s;
  if (s == u"started"_s) return minutes ? u"About %1 min to your drop-off"_s.arg(*minutes) : u"On the way"_s;
  if (s == u"completed"_s) return u"You have arrived"_s;
  if (s == u"cancelled"_s) return u"Ride cancelled"_s;
  if (s == u"no_drivers"_s) return u"No driver was free"_s;
  return s;
}

// Throws the panel's widgets away and builds them again from the ride. That is too much for each
// animation step, which is why stepCar touches only the title.
void RideScreen::renderRide() {
  ride_parts::clear(rideBox);
  // clear has just released the old label, so the pointer must not outlive it; a return without a
  // ride leaves it null.
  titleLabel = nullptr;
  if (!ride) return;
  const DriveRide &r = *ride;
  const QString &s = r.status;
  titleLabel = followText(rideTitleText(), rideBox, 19, true);
  titleLabel->setObjectName(u"rideTitle"_s);
  rideColumn->addWidget(titleLabel);

  if (r.searching()) {
    auto *bar = new QProgressBar(rideBox);
    // Equal limits of 0 make Qt draw a moving busy bar instead of a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(3);
    bar->setStyleSheet(u"QProgressBar::chunk { background: %1; }"_s.arg(ride_parts::brandBlue.name()));
    rideColumn->addWidget(bar);
    rideColumn->addWidget(followText(formatKobo(r.holdKobo) + u" held on your wallet. Nothing is taken until the trip ends."_s, rideBox));
  }

  if (r.hasDriver()) {
    auto *card = new QWidget(rideBox);
    card->setObjectName(u"driverCard"_s);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    auto *avatar = new QLabel(r.driverName.isEmpty() ? u"D"_s : r.driverName.left(1).toUpper(), card);
    avatar->setFixedSize(44, 44);
    avatar->setAlignment(Qt::AlignCenter);
    // The radius is half the fixed 44 pixel side, which makes the square a circle.
    avatar->setStyleSheet(u"QLabel { background: %1; color: white; border-radius: 22px; font-weight: 700; font-size: 18px; }"_s.arg(
        ride_parts::brandBlue.name()));
    row->addWidget(avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    const QString rating = r.driverRating ? u"★ "_s + QString::number(*r.driverRating, 'f', 1) : QString();
    const QString nameLine = joinNonEmpty({r.driverName, rating}, u"  "_s);
    if (!nameLine.isEmpty()) texts->addWidget(followText(nameLine, card, 15, true));
    const QString carLine = joinNonEmpty({r.vehicle.describe(), r.operatorName}, u" · "_s);
    if (!carLine.isEmpty()) {
      auto *l = followText(carLine, card);
      l->setForegroundRole(QPalette::PlaceholderText);
      texts->addWidget(l);
    }
    row->addLayout(texts, 1);
    if (!r.vehicle.plate.isEmpty()) {
      auto *plate = new QLabel(r.vehicle.plate, card);
      plate->setObjectName(u"plate"_s);
      QFont f = plate->font();
      f.setBold(true);
      f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
      plate->setFont(f);
      kit::setThemedStyleSheet(plate, [](const kit::ThemeData &t) {
        return u"QLabel { background: %1; border-radius: 8px; padding: 6px 10px; }"_s.arg(t.colors.surfaceVariant.name());
      });
      row->addWidget(plate);
    }
    rideColumn->addWidget(card);
    if (!r.chatId.isEmpty()) {
      auto *chat = new QPushButton(kit::Icons::icon(u"chat_bubble_outline"_s, ride_parts::brandBlue, 18), u"Chat or call your driver"_s, rideBox);
      kit::setButtonVariant(chat, kit::ButtonVariant::Outlined);
      // Copied because r refers to the ride member, which a new document can replace before the
      // button is clicked.
      const QString chatId = r.chatId;
      connect(chat, &QPushButton::clicked, this, [chatId] { kit::detach(NavigationService::openChatById(chatId), u"RideScreen.openChat"_s); });
      rideColumn->addWidget(chat);
    }
  }

  if (s == u"completed"_s) {
    rideColumn->addWidget(followText(formatKobo(r.riderPaidKobo) + u" paid from your wallet · "_s + followKm(r.distanceM) + u" km"_s, rideBox, 15, true));
    auto *lines = new QWidget(rideBox);
    auto *linesColumn = new QVBoxLayout(lines);
    linesColumn->setContentsMargins(0, 0, 0, 0);
    linesColumn->setSpacing(2);
    // fareKobo includes the waiting charge, so it is taken out here and listed on its own line:
    // 150000 with 20000 of waiting shows as 130000 and 20000.
    linesColumn->addWidget(ride_parts::line(u"Fare"_s, formatKobo(r.fareKobo - r.waitKobo), false, lines));
    if (r.waitKobo > 0) linesColumn->addWidget(ride_parts::line(u"Waiting"_s, formatKobo(r.waitKobo), false, lines));
    if (r.levyKobo > 0)
      linesColumn->addWidget(ride_parts::line(r.levyName.isEmpty() ? u"Levy"_s : r.levyName, formatKobo(r.levyKobo), false, lines));
    // The amount is stored as a positive number, so the minus sign is added for display.
    if (r.discountKobo > 0)
      linesColumn->addWidget(ride_parts::line(u"First ride on Talvik"_s, u"-"_s + formatKobo(r.discountKobo), true, lines));
    lines->setObjectName(u"rideLines"_s);
    rideColumn->addWidget(lines);
    // One rating a ride: the stars go once this screen has sent one, before the document says so.
    if (!r.ratedByPassenger && !ratedRides.contains(r.id)) {
      rideColumn->addWidget(followText(u"How was your driver?"_s, rideBox, 0, true));
      auto *stars = new QWidget(rideBox);
      stars->setObjectName(u"ratingStars"_s);
      auto *starRow = new QHBoxLayout(stars);
      starRow->setContentsMargins(0, 0, 0, 0);
      for (int n = 1; n <= 5; ++n) {
        auto *star = new QToolButton(stars);
        star->setObjectName(u"star"_s);
        star->setToolTip(QString::number(n) + u" star"_s + (n > 1 ? u"s"_s : QString()));
        star->setAccessibleName(star->toolTip());
        star->setIcon(kit::Icons::icon(u"star_border"_s, QColor(0xFFF5A524), 30));
        star->setIconSize(QSize(30, 30));
        star->setAutoRaise(true);
        star->setEnabled(!rating);
        // n is captured by value, so each star sends its own number and not the loop's last.
        connect(star, &QToolButton::clicked, this, [this, n] { kit::detach(rate(n), u"RideScreen._rate"_s); });
        starRow->addWidget(star);
      }
      starRow->addStretch(1);
      rideColumn->addWidget(stars);
    }
  }
  if (s == u"cancelled"_s && r.cancelFeeKobo > 0)
    rideColumn->addWidget(followText(formatKobo(r.cancelFeeKobo) + u" cancellation fee went to the driver."_s, rideBox));
  if (s == u"no_drivers"_s) rideColumn->addWidget(followText(u"Nothing was charged. Try again in a few minutes."_s, rideBox));
  // Cancelling is offered only until the trip starts; after that an active ride has no such
  // button.
  if (r.isActive() && s != u"started"_s) {
    auto *cancel = new QPushButton(u"Cancel ride"_s, rideBox);
    cancel->setObjectName(u"cancelRide"_s);
    kit::setButtonVariant(cancel, kit::ButtonVariant::Text);
    kit::setThemedColor(cancel, &kit::ColorScheme::error);
    cancel->setEnabled(!busy);
    connect(cancel, &QPushButton::clicked, this, [this] { kit::detach(cancelRide(), u"RideScreen._cancel"_s); });
    rideColumn->addWidget(cancel, 0, Qt::AlignLeft);
  }
  if (!r.isActive()) {
    auto *again = new QPushButton(u"Book another ride"_s, rideBox);
    again->setObjectName(u"bookAnother"_s);
    again->setMinimumHeight(48);
    kit::setButtonVariant(again, kit::ButtonVariant::Filled);
    connect(again, &QPushButton::clicked, this, &RideScreen::bookAnother);
    rideColumn->addWidget(again);
  }
}

QString RideScreen::rideTitle() const { return titleLabel ? titleLabel->text() : QString(); }

// Fare lines are left out of the first pass, since their two labels would appear as separate
// texts. They are added afterwards as "label | amount", so they follow the other texts.
QStringList RideScreen::rideTexts() const {
  QStringList out;
  if (!ride) return out;
  for (const QLabel *l : rideBox->findChildren<QLabel *>())
    if (!l->text().isEmpty() && l->parent() && l->parentWidget()->objectName() != u"fareLine"_s) out << l->text();
  for (const QWidget *w : rideBox->findChildren<QWidget *>(u"fareLine"_s)) out << w->property("lineText").toString();
  return out;
}

QStringList RideScreen::rideButtons() const {
  QStringList out;
  if (!ride) return out;
  for (const QPushButton *b : rideBox->findChildren<QPushButton *>()) out << b->text();
  return out;
}

int RideScreen::ratingStars() const { return ride ? int(rideBox->findChildren<QToolButton *>(u"star"_s).size()) : 0; }

// Asks first, then cancels. busy is set only after a yes, so declining changes nothing; the redraw
// that follows disables the button while the request runs.
kit::Task<void> RideScreen::cancelRide() {
  if (!ride || busy) co_return;
  kit::Alive alive(this);
  // A copy, because live documents can replace the ride while the dialog is open. The wording and
  // the cancelled id then belong to the same ride.
  const DriveRide shown = *ride;
  const QString content = shown.hasDriver()
                              ? u"Your driver is on the way. Cancelling more than two minutes after they accepted pays them a small fee from the amount held."_s
                              : u"Nothing is charged. The amount held on your wallet is let go."_s;
  auto asking = kit::showConfirm(this, u"Cancel this ride?"_s, content, u"Cancel ride"_s, u"Keep the ride"_s, true);
  const bool yes = co_await asking;
  if (!alive || !yes) co_return;
  busy = true;
  render();
  try {
    auto cancelling = drive->cancel(shown.id, u"Rider cancelled"_s);
    const qint64 fee = co_await cancelling;
    if (alive)
      ErrorHandler::success(this, fee < 1 ? u"Cancelled. Nothing was charged."_s
                                          : u"Cancelled. "_s + formatKobo(fee) + u" was paid to the driver."_s);
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (alive) ErrorHandler::show(this, failure, ShowOptions{.trustedMessage = ride_parts::msg(failure)});
  }
  if (!alive) co_return;
  // Reached after success and failure alike, so an error leaves the button usable again.
  busy = false;
  render();
}

// Refuses a second rating while one is being sent or once one is known. On failure the id is not
// added to ratedRides, so the final render brings the stars back enabled for another try.
kit::Task<void> RideScreen::rate(int stars) {
  if (!ride || rating || ride->ratedByPassenger || ratedRides.contains(ride->id)) co_return;
  kit::Alive alive(this);
  const QString rideId = ride->id;
  rating = true;
  render();
  try {
    auto sending = drive->rate(rideId, stars);
    co_await sending;
    if (alive) {
      ratedRides << rideId;
      ErrorHandler::success(this, u"Thank you for rating your driver."_s);
    }
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (alive) ErrorHandler::show(this, failure, ShowOptions{.trustedMessage = ride_parts::msg(failure)});
  }
  if (!alive) co_return;
  rating = false;
  render();
}

// Ends the subscriptions and timers before clearing the state they feed. An empty followedId makes
// pollOnce discard an answer still on its way, and an empty carDriver lets watchCar subscribe
// again if the same driver takes the next ride. It doesn't redraw; the caller has to.
void RideScreen::stopFollowing() {
  pollTimer->stop();
  rideSubscription.reset();
  carSubscription.reset();
  carTimer->stop();
  ride.reset();
  followedId.clear();
  car.reset();
  carDriver.clear();
  animFrom.reset();
  animTo.reset();
}

// Returns to planning with the destination cleared but the pickup left in place, and then asks for
// the position again.
void RideScreen::bookAnother() {
  stopFollowing();
  dropoff.reset();
  dropoffPlaceNote.clear();
  estimate.reset();
  search->clear();
  suggestions.clear();
  errorText.clear();
  // The key belongs to one trip's request, so it must not carry over to the next trip.
  requestKey.clear();
  render();
  kit::detach(locate(), u"RideScreen._locate"_s);
}
