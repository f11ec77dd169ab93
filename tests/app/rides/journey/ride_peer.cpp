/*
 * Plays one person in a ride test: ridePersonMain builds a platform with recorded toasts and a
 * chosen position source, then hands servePeer the function that answers command lines. A line is
 * split into words and offered in turn to the common steps, set-pin, and the rider, driver and
 * staff steps until one answers. Rider and driver steps work the app's own screens with taps and
 * key presses, wait with until for a state to show, and reply ok or fail with what they found; the
 * staff step calls DriveService directly. Steps share the window and toasts in ridePerson, and
 * several build on an earlier one, as request needs the screen plan left.
 */
#include "ride_peer.h"

#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <ctime>
#include <memory>

#include "app/chat/conversation/chat_message_list.h"
#include "app/chat/conversation/chat_screen.h"
#include "app/common/app_cloud.h"
#include "app/rides/drive_apply_screen.h"
#include "app/rides/drive_service.h"
#include "app/rides/driver_mode_screen.h"
#include "app/rides/ride_geometry.h"
#include "app/rides/ride_screen.h"
#include "app/shell/navigation/navigation_service.h"
#include "engine/plugin_registrar.h"
#include "host/plugins/plugins.h"
#include "kit/geolocation_fake.h"
#include "support/acceptance_steps.h"
#include "support/payment_pin_answer.h"
#include "support/peer_process.h"

using namespace Qt::StringLiterals;
using namespace talvik::test::acceptance;

namespace ride_journey {

// Counts on a clock that wall-time changes don't move and that processes on one machine share, so
// times replied by two peers can be subtracted from each other.
qint64 monotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Writes 683 one-second fixes at 6 m/s: from 500 m north of the target the drive heads south for
// 82 moves (492 m), so it turns about 8 m short, then goes east for 600 moves (3600 m). Returns
// the path, or an empty string when the file can't be opened. The hemisphere letters below are
// fixed at N and E, so the target must lie north of the equator and east of Greenwich.
QString writeRecordedDrive(const QString &path, double toLat, double toLng) {
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly)) return {};
  // Turns decimal degrees into NMEA's degrees and minutes run together, with the degrees padded to
  // the given digits. 9.0579 with 2 digits has 0.0579 * 60 = 3.474 minutes and becomes 0903.4740;
  // a longitude takes 3 digits.
  const auto degrees = [](double value, int digits) {
    const double a = std::abs(value);
    const int whole = int(a);
    return u"%1%2"_s.arg(whole, digits, 10, QChar(u'0')).arg((a - whole) * 60, 7, 'f', 4, QChar(u'0'));
  };
  const QDateTime start = QDateTime::currentDateTimeUtc();
  // A sphere of radius 6371 km gives about 111195 m per degree of latitude, so 500 m is about
  // 0.0045 degrees.
  const double speed = 6.0, metresPerDegree = 6'371'000.0 * M_PI / 180;
  double lat = toLat + 500 / metresPerDegree, lng = toLng;
  for (int s = 0; s < 83 + 600; ++s) {
    const bool south = s < 83;
    // The first fix is the starting point itself, so the moves begin with the second.
    if (s > 0) {
      if (south) lat -= speed / metresPerDegree;
      else lng += speed / (metresPerDegree * std::cos(lat * M_PI / 180));
    }
    // Stamps run on from the moment of writing, one second apart, so a recording is best made just
    // before it is replayed.
    const QDateTime at = start.addSecs(s);
    // Speed goes out in knots: 6 * 3600 / 1852 gives 11.7. The course is 180 on the southward leg
    // and 90 on the eastward one.
    const QString body = u"GPRMC,%1.00,A,%2,N,%3,E,%4,%5,%6,,,A"_s.arg(at.toString(u"hhmmss"_s), degrees(lat, 2), degrees(lng, 3))
                             .arg(speed * 3600 / 1852, 0, 'f', 1)
                             .arg(south ? 180.0 : 90.0, 0, 'f', 1)
                             .arg(at.toString(u"ddMMyy"_s));
    // The NMEA checksum is the XOR of the characters between $ and *, which is why it is taken
    // over the body before those are added. It is written as two hex digits, zero-filled, and
    // toUpper turns its letters into capitals.
    quint8 sum = 0;
    for (const char c : body.toLatin1()) sum ^= quint8(c);
    out.write((u"$%1*%2\r\n"_s.arg(body).arg(sum, 2, 16, QChar(u'0')).toUpper()).toLatin1());
  }
  return path;
}

namespace {

// What the steps share. The toasts object is the same one the platform gets, so steps read what
// the app has shown; the window must be set before a driver step or set-pin runs, since both go
// through it.
struct RidePerson {
  std::shared_ptr<kit::fakes::FakeToasts> toasts;
  QWidget *window = nullptr;
};

// A function-local static, so its address holds for the life of the process: servePeer is given a
// pointer to window, and steps keep references across their waits.
RidePerson &ridePerson() {
  static RidePerson p;
  return p;
}

// The desktop's position source over the recorded drive, or a device that stays where it is.
std::shared_ptr<kit::GeolocationFacility> ridePersonPosition() {
  if (!qEnvironmentVariable("TALVIK_NMEA_REPLAY").isEmpty()) {
    // Static so that the registry outlives this call, as the registrar works on its address and
    // the facility comes out of it.
    static engine::FacilityRegistry registry;
    engine::PluginRegistrar registrar(u"position"_s, nullptr, &registry, nullptr);
    host::plugins::RegisterGeolocation(registrar);
    return registry.platform().geolocation;
  }
  auto still = std::make_shared<kit::fakes::FakeGeolocation>();
  const QStringList at = qEnvironmentVariable("TALVIK_TEST_POSITION").split(u',');
  // Expects "lat,lng", such as "9.05,7.49". With the variable unset or not in exactly two parts,
  // nextFix is left as the fake made it; a part that is no number reads as 0.
  if (at.size() == 2) still->nextFix = kit::GeoFix{at[0].toDouble(), at[1].toDouble(), 8, 0, 0, QDateTime::currentDateTimeUtc()};
  return still;
}

// A missing label and an empty one both give an empty string, so a wait for non-empty text covers
// the label's arrival too.
QString ridePersonLabel(QWidget *in, const QString &name) {
  auto *label = named<QLabel>(in, name);
  return label ? label->text() : QString();
}

QString ridePeerNs(qint64 ns) { return QString::number(ns); }

// The driver screen on show; the newest when several are.
DriverModeScreen *ridePeerDriverScreen() {
  // Stays null when no driver screen is visible; the approved step relies on that to see that the
  // old one has closed.
  DriverModeScreen *last = nullptr;
  for (DriverModeScreen *s : ridePerson().window->findChildren<DriverModeScreen *>())
    if (s->isVisible()) last = s;
  return last;
}

RideScreen *ridePeerRiderScreen() { return onScreen<RideScreen>(); }

// True only with a screen up and a ride followed, so code that has waited on this can go on to
// read followedRide.
bool ridePeerTitleIs(const QString &prefix) {
  RideScreen *screen = ridePeerRiderScreen();
  return screen && screen->followedRide() && screen->rideTitle().startsWith(prefix);
}

// Gives an empty string for a verb it doesn't know, which tells ridePersonAnswer to try the next
// group, so a handled verb must reply with some text. The words are taken by value because the
// coroutine still reads them after it has been suspended.
kit::Task<QString> riderStep(QStringList words) {
  const QString verb = words.value(0);
  if (verb == u"plan"_s) {  // plan <place>: the ride screen from the device's position, the place searched
    // openRide is detached, not awaited; the wait below is what tells that the screen is up and
    // has finished locating.
    kit::detach(NavigationService::openRide(), "ridePeer.openRide");
    auto located = until([] { return ridePeerRiderScreen() && !ridePeerRiderScreen()->isLocating(); });
    const bool locatedDone = co_await located;
    if (!locatedDone) co_return fail(u"no ride screen"_s);
    RideScreen *screen = ridePeerRiderScreen();
    // The line was split at spaces, so a place of several words is joined again: "plan Wuse
    // Market" searches "Wuse Market". It must equal a suggestion's accessible name exactly.
    const QString place = words.mid(1).join(u' ');
    screen->searchField()->setFocus();
    QTest::keyClicks(screen->searchField(), place);
    QPushButton *row = nullptr;
    // The predicate leaves the matching button in row, which is why row is captured by reference
    // while the screen and place are copied.
    auto suggested = until([&row, screen, place] {
      for (QPushButton *b : screen->findChildren<QPushButton *>(u"suggestion"_s))
        if (b->isVisible() && b->accessibleName() == place) row = b;
      return row != nullptr;
    });
    const bool suggestedDone = co_await suggested;
    if (!suggestedDone) co_return fail(u"no suggestion; shown: "_s + screen->suggestionTexts().join(u", "_s));
    // The tap's own result isn't looked at; a tap that did nothing shows up as the estimate wait
    // below failing.
    auto choosing = tap(row);
    co_await choosing;
    // An estimate alone is not enough, as a new one may be under way and the button not yet
    // usable. Once this holds, currentEstimate can be dereferenced.
    auto priced = until([screen] { return screen->currentEstimate() && !screen->isEstimating() && screen->mainButtonEnabled(); });
    const bool pricedDone = co_await priced;
    if (!pricedDone) co_return fail(u"no estimate: "_s + screen->errorLine());
    const DriveEstimate &e = *screen->currentEstimate();
    // The raw kobo amounts stand beside the texts on screen, so a caller can check the shown price
    // against the figures behind it.
    co_return ok(QStringList{screen->pickupText(), screen->dropoffPoint()->address, QString::number(e.totalKobo),
                             QString::number(e.holdKobo), screen->estimateTotal(), screen->estimateNote(), screen->mainButtonText()}
                     .join(u" | "_s));
  }
  if (verb == u"request"_s) {  // request <pin>: the main button, then the payment PIN
    RideScreen *screen = ridePeerRiderScreen();
    if (!screen) co_return fail(u"no ride screen"_s);
    auto pressing = tapNamed<QPushButton>(screen, u"rideMainButton"_s);
    co_await pressing;
    auto answering = answerPin(words.value(1));
    // A reply that doesn't start with ok is passed on unchanged, so the caller reads the PIN
    // step's own reason.
    const QString answered = co_await answering;
    if (!answered.startsWith(u"ok"_s)) co_return answered;
    auto followed = until([screen] { return screen->followedRide().has_value(); });
    const bool followedDone = co_await followed;
    if (!followedDone) co_return fail(u"not requested: "_s + screen->errorLine() + u" "_s + snacks());
    co_return ok(screen->followedRide()->id + u" "_s + screen->rideTitle());
  }
  if (verb == u"follow"_s) {  // follow: the ride screen, which finds the rider's ride under way
    // Nothing is chosen here: the ride must already exist, and the step only waits for the screen
    // to take it up by itself.
    kit::detach(NavigationService::openRide(), "ridePeer.openRide");
    auto followed = until([] { return ridePeerRiderScreen() && ridePeerRiderScreen()->followedRide().has_value(); });
    const bool followedDone = co_await followed;
    co_return followedDone ? ok(ridePeerRiderScreen()->followedRide()->id) : fail(u"no ride followed"_s);
  }
  if (verb == u"car-comes"_s) {  // car-comes: the car on the map, then nearer the pickup; metres away both times
    auto drawn = until([] { return ridePeerTitleIs(u"Arriving in about "_s) && ridePeerRiderScreen()->carPosition().has_value(); });
    const bool drawnDone = co_await drawn;
    if (!drawnDone) co_return fail(u"no car: "_s + (ridePeerRiderScreen() ? ridePeerRiderScreen()->rideTitle() : QString()));
    RideScreen *screen = ridePeerRiderScreen();
    const MapPoint pickup{screen->followedRide()->pickup.lat, screen->followedRide()->pickup.lng};
    const MapPoint first = *screen->carPosition();
    // One presence write later the car is about 30 m on.
    const double away = ride_geometry::metres(first, pickup);
    auto moved = until([screen, pickup, away] {
      // The status must still be accepted at that moment, so a car that gets nearer only after the
      // ride has moved on doesn't count.
      return screen->carPosition() && ride_geometry::metres(*screen->carPosition(), pickup) < away - 20 &&
             screen->followedRide()->status == u"accepted"_s;
    }, 40000);
    const bool movedDone = co_await moved;
    if (!movedDone) co_return fail(u"the car stood still"_s);
    const MapPoint later = *screen->carPosition();
    // Both distances are rounded to whole metres, first sight before later: "320 290 | " and then
    // the title.
    co_return ok(u"%1 %2 | %3"_s.arg(std::lround(ride_geometry::metres(first, pickup)))
                     .arg(std::lround(ride_geometry::metres(later, pickup)))
                     .arg(screen->rideTitle()));
  }
  if (verb == u"title"_s) {  // title <prefix>: the panel's title once it starts so; the time it was seen
    const QString prefix = words.mid(1).join(u' ');
    auto seen = until([prefix] { return ridePeerTitleIs(prefix); });
    const bool seenDone = co_await seen;
    // Taken straight after the wait, before the reply is put together, so the time stays close to
    // when the title was seen.
    const qint64 at = monotonicNs();
    if (!seenDone) co_return fail(ridePeerRiderScreen() ? ridePeerRiderScreen()->rideTitle() : u"no ride screen"_s);
    co_return ok(ridePeerNs(at) + u" "_s + ridePeerRiderScreen()->rideTitle());
  }
  if (verb == u"status"_s) {  // status <status>: the followed ride in that status; the time it was seen
    const QString status = words.value(1);
    // Looks at the ride's own status, not the title; the reply then carries the title, so the
    // caller can see what the rider is shown in that status.
    auto seen = until([status] { return ridePeerRiderScreen() && ridePeerRiderScreen()->followedRide() && ridePeerRiderScreen()->followedRide()->status == status; });
    const bool seenDone = co_await seen;
    const qint64 at = monotonicNs();
    if (!seenDone) co_return fail(ridePeerRiderScreen() && ridePeerRiderScreen()->followedRide() ? ridePeerRiderScreen()->followedRide()->status : u"no ride"_s);
    co_return ok(ridePeerNs(at) + u" "_s + ridePeerRiderScreen()->rideTitle());
  }
  if (verb == u"summary"_s) {  // summary: the completed ride's texts and buttons
    // The title can be there before the rating row, so ratingStars must have reached 5 as well;
    // rate later waits for it to fall to 0.
    auto ended = until([] { return ridePeerTitleIs(u"You have arrived"_s) && ridePeerRiderScreen()->ratingStars() == 5; });
    const bool endedDone = co_await ended;
    if (!endedDone) co_return fail(ridePeerRiderScreen() ? ridePeerRiderScreen()->rideTitle() : u"no ride screen"_s);
    RideScreen *screen = ridePeerRiderScreen();
    co_return ok(screen->rideTexts().join(u" / "_s) + u" | "_s + screen->rideButtons().join(u" / "_s));
  }
  if (verb == u"rate"_s) {  // rate <stars>
    RideScreen *screen = ridePeerRiderScreen();
    if (!screen) co_return fail(u"no ride screen"_s);
    // Stars are found by tooltip, so the wording has to match: 1 gives "1 star", 4 gives "4
    // stars".
    const QString tip = words.value(1) == u"1"_s ? u"1 star"_s : words.value(1) + u" stars"_s;
    QToolButton *star = nullptr;
    for (QToolButton *b : screen->findChildren<QToolButton *>(u"star"_s))
      if (b->isVisible() && b->toolTip() == tip) star = b;
    auto rating = tap(star);
    const bool tapped = co_await rating;
    if (!tapped) co_return fail(u"no star "_s + tip);
    // Wants both signs: the thanks in the snacks and the stars gone from the panel.
    auto thanked = until([screen] { return snacks().contains(u"Thank you for rating your driver."_s) && screen->ratingStars() == 0; });
    const bool thankedDone = co_await thanked;
    co_return thankedDone ? ok(u"Thank you for rating your driver."_s) : fail(snacks());
  }
  if (verb == u"message-driver"_s) {  // message-driver <text>: the closed ride chat hands over to the private one
    RideScreen *screen = ridePeerRiderScreen();
    if (!screen || !screen->followedRide()) co_return fail(u"no ride"_s);
    // Kept as a copy, since the step leaves the ride screen and compares this id with the open
    // chat twice more.
    const QString rideChat = screen->followedRide()->chatId;
    kit::detach(NavigationService::openChatById(rideChat), "ridePeer.openChat");
    ChatScreen *chat = nullptr;
    // Sets chat anew each time it runs, so after success it points to the screen that passed. A
    // non-empty blocked notice is what marks the ride chat as closed.
    auto closed = until([&chat, rideChat] {
      chat = onScreen<ChatScreen>();
      return chat && ChatScreen::openChatId() == rideChat && !chat->blockedNotice().isEmpty();
    });
    const bool closedDone = co_await closed;
    if (!closedDone) co_return fail(u"the ride chat is not closed: "_s + rideChat);
    const QString notice = chat->blockedNotice();
    QPushButton *message = nullptr;
    for (QPushButton *b : chat->findChildren<QPushButton *>())
      if (b->isVisible() && b->text().startsWith(u"Message "_s)) message = b;
    if (!message) co_return fail(u"no way to the private chat"_s);
    // Read before the click, which leads away from this chat.
    const QString offered = message->text();
    QTest::mouseClick(message, Qt::LeftButton);
    // The handover is done when another chat id is open and its screen has no blocked notice; the
    // id alone could change before the screen is ready to write in.
    auto handed = until([rideChat] {
      return ChatScreen::openChatId() && *ChatScreen::openChatId() != rideChat && onScreen<ChatScreen>() &&
             onScreen<ChatScreen>()->blockedNotice().isEmpty();
    });
    const bool handedDone = co_await handed;
    if (!handedDone) co_return fail(u"the private chat did not open"_s);
    // Looked up again, because the earlier pointer belongs to the closed ride chat and the private
    // one may have a screen of its own.
    chat = onScreen<ChatScreen>();
    const QString direct = *ChatScreen::openChatId();
    const QString text = words.mid(1).join(u' ');
    chat->composerField()->setFocus();
    QTest::keyClicks(chat->composerField(), text);
    QTest::mouseClick(chat->findChild<QToolButton *>(u"sendMessage"_s), Qt::LeftButton);
    const QString me = AppCloud::currentUid();
    // A message still pending its write doesn't count, so ok means the write has gone through. An
    // older message of the same text from this user would match too, so give each call a text of
    // its own.
    auto stored = until([chat, text, me] {
      ChatMessageListModel *model = chat->messageModel();
      for (int row = 0; row < model->rowCount(); ++row)
        if (const MessageModel *m = model->messageAt(row); m && m->text == text && m->senderId == me && !m->isPendingWrite) return true;
      return false;
    });
    const bool storedDone = co_await stored;
    if (!storedDone) co_return fail(u"not sent"_s);
    co_return ok(notice + u" | "_s + offered + u" | "_s + direct);
  }
  co_return QString();
}

// Follows riderStep's contract: an empty string means the verb belongs to another group.
kit::Task<QString> driverStep(QStringList words) {
  const QString verb = words.value(0);
  if (verb == u"apply"_s) {  // apply: driver mode's "Apply to drive", the form filled and sent
    kit::detach(NavigationService::openDriverMode(), "ridePeer.openDriverMode");
    auto noted = until([] { return ridePeerDriverScreen() && !ridePersonLabel(ridePeerDriverScreen(), u"driverNote"_s).isEmpty(); });
    const bool notedDone = co_await noted;
    if (!notedDone) co_return fail(u"no driver note"_s);
    DriverModeScreen *screen = ridePeerDriverScreen();
    // Kept now because sending the application changes this same label; the reply shows the note
    // before and after.
    const QString before = ridePersonLabel(screen, u"driverNote"_s);
    auto opening = tapNamed<QPushButton>(screen, u"applyToDrive"_s);
    const bool opened = co_await opening;
    if (!opened) co_return fail(u"no Apply to drive"_s);
    auto form = until([] { return onScreen<DriveApplyScreen>() != nullptr; });
    const bool formDone = co_await form;
    if (!formDone) co_return fail(u"no application form"_s);
    DriveApplyScreen *apply = onScreen<DriveApplyScreen>();
    // Pairs of a field's object name and the text typed into it. A name the form lacks ends the
    // step before anything is sent.
    const QList<std::pair<QString, QString>> fields{{u"licenceNumber"_s, u"ABJ-DL-20931"_s}, {u"licenceExpiry"_s, u"2029-06-30"_s},
                                                    {u"make"_s, u"Toyota"_s},              {u"model"_s, u"Corolla"_s},
                                                    {u"colour"_s, u"Silver"_s},            {u"plate"_s, u"ABJ-123-XY"_s},
                                                    {u"year"_s, u"2016"_s},                {u"city"_s, u"Abuja"_s}};
    for (const auto &[name, text] : fields) {
      auto *field = apply->findChild<QLineEdit *>(name);
      if (!field) co_return fail(u"no field "_s + name);
      field->setFocus();
      QTest::keyClicks(field, text);
    }
    auto sending = tapNamed<QPushButton>(apply, u"sendApplication"_s);
    co_await sending;
    // The form has to be gone and the note on the driver screen beneath it changed; a closed form
    // alone wouldn't show that the application was taken.
    auto back = until([screen] {
      return !onScreen<DriveApplyScreen>() && ridePersonLabel(screen, u"driverNote"_s).startsWith(u"Your application is with Talvik."_s);
    });
    const bool backDone = co_await back;
    if (!backDone) co_return fail(u"still: "_s + ridePersonLabel(screen, u"driverNote"_s) + u" "_s + snacks());
    co_return ok(before + u" | "_s + ridePersonLabel(screen, u"driverNote"_s));
  }
  if (verb == u"approved"_s) {  // approved: the approval's desktop notice, clicked, opens driver mode ready to go
    RidePerson &p = ridePerson();
    std::optional<kit::Toast> notice;
    // Runs through the whole list without stopping, so the last matching toast is kept. Toasts
    // shown before this command count as well.
    auto told = until([&p, &notice] {
      for (const kit::Toast &t : p.toasts->shown)
        if (t.title == u"You can drive now"_s) notice = t;
      return notice.has_value();
    });
    const bool toldDone = co_await told;
    if (!toldDone) co_return fail(u"no notice; toasts: "_s + QString::number(p.toasts->shown.size()));
    // From the home, where the person is when the notice comes.
    if (kit::Navigator *nav = kit::Navigator::root()) nav->popToFirst();
    // Lets the old driver screen go first, or the ready check further down could be met by it and
    // not by the one the notice opens. The outcome isn't checked, so the step carries on either
    // way.
    auto closed = until([] { return ridePeerDriverScreen() == nullptr; });
    co_await closed;
    // Stands in for the click on the desktop notice, handing back the payload that came with it.
    p.toasts->activate(notice->payload);
    auto ready = until([] {
      DriverModeScreen *s = ridePeerDriverScreen();
      return s && named<QPushButton>(s, u"goOnline"_s) && !ridePersonLabel(s, u"statusLine"_s).isEmpty();
    });
    const bool readyDone = co_await ready;
    if (!readyDone) co_return fail(u"driver mode did not open ready"_s);
    DriverModeScreen *screen = ridePeerDriverScreen();
    co_return ok(notice->body + u" | "_s + ridePersonLabel(screen, u"statusTitle"_s) + u" | "_s + ridePersonLabel(screen, u"statusLine"_s));
  }
  if (verb == u"drive"_s) {  // drive: driver mode for an approved driver, ready to go online
    kit::detach(NavigationService::openDriverMode(), "ridePeer.openDriverMode");
    auto ready = until([] { return ridePeerDriverScreen() && named<QPushButton>(ridePeerDriverScreen(), u"goOnline"_s); });
    const bool readyDone = co_await ready;
    co_return readyDone ? ok(ridePersonLabel(ridePeerDriverScreen(), u"statusTitle"_s)) : fail(u"driver mode is not ready"_s);
  }
  if (verb == u"online"_s) {  // online: "Go online", and the feed writing the replayed positions
    DriverModeScreen *screen = ridePeerDriverScreen();
    if (!screen) co_return fail(u"no driver screen"_s);
    auto going = tapNamed<QPushButton>(screen, u"goOnline"_s);
    const bool tapped = co_await going;
    if (!tapped) co_return fail(u"no Go online"_s);
    // Three signs together: the title, the running position feed and the snack. The title alone
    // wouldn't show that positions are being written.
    auto online = until([screen] {
      return ridePersonLabel(screen, u"statusTitle"_s) == u"Looking for riders near you"_s && screen->feedRunning() &&
             snacks().contains(u"You are online."_s);
    });
    const bool onlineDone = co_await online;
    if (!onlineDone) co_return fail(ridePersonLabel(screen, u"statusTitle"_s) + u" "_s + snacks());
    co_return ok(ridePersonLabel(screen, u"statusTitle"_s));
  }
  if (verb == u"offer"_s) {  // offer: the moment an offer shows; its ride and the time
    auto shown = until([] { return ridePeerDriverScreen() && named<QPushButton>(ridePeerDriverScreen(), u"acceptRide"_s); }, 30000);
    const bool shownDone = co_await shown;
    // Noted before the ride is read, so the time is that of the offer's appearance and can be set
    // against a time from the rider's peer.
    const qint64 at = monotonicNs();
    if (!shownDone) co_return fail(u"no offer"_s);
    co_return ok(ridePeerDriverScreen()->rideShown()->id + u" "_s + ridePeerNs(at));
  }
  if (verb == u"accept"_s || verb == u"pass"_s) {  // the offer on show: seconds left, then what the card became
    auto shown = until([] { return ridePeerDriverScreen() && named<QPushButton>(ridePeerDriverScreen(), u"acceptRide"_s); }, 30000);
    const bool shownDone = co_await shown;
    if (!shownDone) co_return fail(u"no offer"_s);
    DriverModeScreen *screen = ridePeerDriverScreen();
    // Seconds left and the offer's line are read before the click, because answering replaces the
    // card they are on.
    const int left = screen->offerSecondsLeft();
    const QString line = ridePersonLabel(screen, u"offerLine"_s);
    const qint64 at = monotonicNs();
    QTest::mouseClick(named<QPushButton>(screen, verb == u"accept"_s ? u"acceptRide"_s : u"passRide"_s), Qt::LeftButton);
    auto answered = until([screen, verb] {
      // While the screen is busy neither outcome is judged. After that, accept must lead to a
      // "Picking up " title and pass back to the search for riders.
      if (screen->isBusy()) return false;
      return verb == u"accept"_s ? ridePersonLabel(screen, u"rideTitle"_s).startsWith(u"Picking up "_s)
                                 : ridePersonLabel(screen, u"statusTitle"_s) == u"Looking for riders near you"_s;
    });
    const bool answeredDone = co_await answered;
    if (!answeredDone) co_return fail(u"the offer stayed; "_s + snacks());
    co_return ok(ridePeerNs(at) + u" "_s + QString::number(left) + u" | "_s + line + u" | "_s +
                 ridePersonLabel(screen, verb == u"accept"_s ? u"rideTitle"_s : u"statusTitle"_s));
  }
  if (verb == u"step"_s) {  // step <button>: one of the ride's steps; the time of the tap, then the card's title
    DriverModeScreen *screen = ridePeerDriverScreen();
    const QString button = words.value(1);
    // A missing driver screen simply never meets this, so it ends in the same failure as a missing
    // button and needs no check of its own.
    auto ready = until([screen, button] { return screen && !screen->isBusy() && named<QPushButton>(screen, button); });
    const bool readyDone = co_await ready;
    if (!readyDone) co_return fail(u"no "_s + button);
    const QString before = ridePersonLabel(screen, u"rideTitle"_s);
    const qint64 at = monotonicNs();
    QTest::mouseClick(named<QPushButton>(screen, button), Qt::LeftButton);
    // Progress is any change of the title, so this fits only buttons whose step gives the card a
    // new one; ending the trip has its own verb.
    auto moved = until([screen, before] { return !screen->isBusy() && ridePersonLabel(screen, u"rideTitle"_s) != before; });
    const bool movedDone = co_await moved;
    if (!movedDone) co_return fail(u"still "_s + before + u"; "_s + snacks());
    co_return ok(ridePeerNs(at) + u" "_s + ridePersonLabel(screen, u"rideTitle"_s));
  }
  if (verb == u"end"_s) {  // end: "End trip and get paid", confirmed; the notice and the day's strip
    DriverModeScreen *screen = ridePeerDriverScreen();
    if (!screen) co_return fail(u"no driver screen"_s);
    // Baseline for the day's count: with 3 trips before, the wait below needs exactly 4. The snack
    // and title could be left from an earlier trip, the count could not.
    const int tripsBefore = screen->tripsToday();
    auto asking = tapNamed<QPushButton>(screen, u"endTrip"_s);
    const bool asked = co_await asking;
    if (!asked) co_return fail(u"no End trip"_s);
    auto confirm = until([] { return buttonOnScreen(u"End trip"_s) != nullptr; });
    const bool confirmDone = co_await confirm;
    if (!confirmDone) co_return fail(u"no confirmation"_s);
    // The time is that of the confirming click, not of the first tap that brought up the question.
    const qint64 at = monotonicNs();
    QTest::mouseClick(buttonOnScreen(u"End trip"_s), Qt::LeftButton);
    auto paid = until([screen, tripsBefore] {
      return snacks().contains(u"Trip complete. "_s) && screen->tripsToday() == tripsBefore + 1 &&
             ridePersonLabel(screen, u"statusTitle"_s) == u"Looking for riders near you"_s;
    });
    const bool paidDone = co_await paid;
    if (!paidDone) co_return fail(u"not paid; "_s + snacks());
    QString notice;
    // snacks() gives several notices in one string parted by |. The last one with the trip text is
    // kept and trimmed of the spaces around it.
    for (const QString &s : snacks().split(u'|'))
      if (s.contains(u"Trip complete. "_s)) notice = s.trimmed();
    co_return ok(ridePeerNs(at) + u" "_s + notice + u" | "_s + ridePersonLabel(screen, u"todayTrips"_s) + u" | "_s +
                 ridePersonLabel(screen, u"todayEarnings"_s));
  }
  if (verb == u"toast"_s) {  // toast <body>: a desktop notice with that text
    const QString body = words.mid(1).join(u' ');
    RidePerson &p = ridePerson();
    // Searches the toasts kept since the start, so a notice that came before this command is found
    // at once.
    auto told = until([&p, body] {
      for (const kit::Toast &t : p.toasts->shown)
        if (t.body == body) return true;
      return false;
    });
    const bool toldDone = co_await told;
    if (!toldDone) co_return fail(u"no notice "_s + body);
    QString title;
    for (const kit::Toast &t : p.toasts->shown)
      if (t.body == body) title = t.title;
    co_return ok(title + u" | "_s + body);
  }
  co_return QString();
}

// Uses no screen, unlike the rider and driver steps. The list is asked for once, without waiting
// for an entry to appear, so the application must already have been sent.
kit::Task<QString> staffStep(QStringList words) {
  if (words.value(0) == u"approve-driver"_s) {  // approve-driver <uid>: the application listed, then approved
    const QString uid = words.value(1);
    DriveService drive;
    auto listing = drive.adminDrivers();
    const kit::List applications = co_await listing;
    QString listed;
    for (const kit::Value &a : applications)
      if (a.asMap().value(u"uid"_s).asString() == uid)
        listed = a.asMap().value(u"status"_s).asString() + u" "_s + a.asMap().value(u"licenceNumber"_s).asString();
    // A found entry always leaves at least the space between its two fields, so empty means the
    // uid isn't in the list; the approval is then not sent.
    if (listed.isEmpty()) co_return fail(u"not listed"_s);
    auto approving = drive.adminDriverAction(uid, u"approve"_s, QString());
    const kit::Map reply = co_await approving;
    co_return ok(listed + u" | "_s + reply.value(u"message"_s).asString());
  }
  co_return QString();
}

// The order decides: a verb known to two groups goes to the first. The common steps signal "not
// mine" with an empty optional, the others with an empty string. A blank line has no words, but
// value(0) then gives an empty string rather than reading out of range.
kit::Task<QString> ridePersonAnswer(QString line) {
  const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
  auto common = commonStep(words);
  if (const std::optional<QString> said = co_await common) co_return *said;
  if (words.value(0) == u"set-pin"_s) {
    auto setting = setFirstPin(ridePerson().window, words.value(1));
    co_return co_await setting;
  }
  auto asRider = riderStep(words);
  const QString byRider = co_await asRider;
  if (!byRider.isEmpty()) co_return byRider;
  auto asDriver = driverStep(words);
  const QString byDriver = co_await asDriver;
  if (!byDriver.isEmpty()) co_return byDriver;
  auto asStaff = staffStep(words);
  const QString byStaff = co_await asStaff;
  if (!byStaff.isEmpty()) co_return byStaff;
  co_return fail(u"unknown command "_s + words.value(0));
}

}  // namespace

int ridePersonMain() {
  kit::Platform platform = peerPlatform();
  // The same toasts object goes into the shared state and the platform, and both it and the
  // position source are set before servePeer starts; with separate objects the approved and toast
  // steps would never see a notice.
  ridePerson().toasts = std::make_shared<kit::fakes::FakeToasts>();
  platform.toasts = ridePerson().toasts;
  platform.geolocation = ridePersonPosition();
  return servePeer(platform, ridePersonAnswer, &ridePerson().window);
}

}  // namespace ride_journey
