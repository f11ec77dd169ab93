// The location picker, the location view and the location card, on screen with the scripted position
// source, the fake clock and the test cloud.
#include <QAbstractAnimation>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/rides/shared_location.h"
#include "app/chat/conversation/chat_message_list.h"
#include "app/chat/conversation/chat_screen.h"
#include "app/chat/bubbles/location_message_card.h"
#include "app/rides/location_picker_screen.h"
#include "app/rides/location_view_screen.h"
#include "app/rides/location_share_service.h"
#include "cloud/firestore/field_value.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/json.h"
#include "kit/preferences.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using talvik::test::AppScreenFixture;
using talvik::test::CloudTestbedOptions;

namespace {

// Each test builds its own bed as its first local, so account, chat, clock and position start the
// same every time. Ada is signed in on the device under test. Bola exists only as an account, and
// what Bola does is written straight to the store through `bed.admin()`.
struct ScreensBed : AppScreenFixture {
  QString ada;
  QString bola;
  ScreensBed() : AppScreenFixture(CloudTestbedOptions{true, false, {}}) {
    // Map availability and the share service are static, so they outlive a bed. Both are set here,
    // before anyone signs in, so that a test does not begin with shares or a missing map left by
    // the one before.
    LocationMapView::setAvailable(true);
    LocationShareService::replaceInstance(new LocationShareService);
    ada = bed.signInAs("ada");
    bola = bed.ensureAccount("bola");
    kit::test::await(bed.admin().doc("chats/c1").set(kit::Map{{"participants", kit::List{ada, bola}}, {"isGroup", false}}));
    // The 12.5 is the accuracy in metres. Rows show it rounded, as "accurate to 13 m", while the
    // picked result keeps 12.5. A test that wants another position has to set it before opening
    // the picker, which starts locating at once.
    bed.geolocation().nextFix = kit::GeoFix{6.5244, 3.3792, 12.5, 0, 0, {}};
  }
  // Puts the map back for whatever runs next, since two tests switch it off and may return early
  // on a failed check.
  ~ScreensBed() override { LocationMapView::setAvailable(true); }

  // Without a title the picker speaks of sending; with one it speaks of using, and has no live
  // row. The returned page outlives the screen's closing, so the result can still be read from it
  // afterwards.
  std::shared_ptr<talvik::test::PushedPage> picker(std::optional<QString> title = std::nullopt,
                                                   LocationPickerScreen::NearbyLookup nearest = {}) {
    auto page = talvik::test::pushPage(*nav, [title, nearest] { return new LocationPickerScreen(title, nearest); });
    talvik::test::runQueuedWork();
    return page;
  }
  // Gives null when the page's screen is gone or is of another type, so take the pointer while the
  // picker is still open.
  LocationPickerScreen *pickerOf(const std::shared_ptr<talvik::test::PushedPage> &page) {
    return qobject_cast<LocationPickerScreen *>(page->screen.data());
  }
  std::optional<LocationPickResult> resultOf(const std::shared_ptr<talvik::test::PushedPage> &page) {
    // Closing the screen may deliver its result through queued work, so that runs first. Empty
    // means that the picker has not returned anything yet.
    talvik::test::runQueuedWork();
    if (!page->result) return std::nullopt;
    return LocationPickResult::fromValue(*page->result);
  }
  // A live location message in c1 from `sender`, until `length` from now.
  SharedLocation liveMessage(const QString &id, const QString &sender, std::chrono::seconds length = 1h,
                             const QString &name = {}) {
    // The times come from the fake clock, so `advance` can carry the share past its end: with a
    // length of 10min it ends 600 s from now. The write goes through the admin side, which lets a
    // message come from Bola while Ada is signed in. The same location is returned for opening the
    // view, so screen and stored message start out equal.
    const QDateTime now = kit::Clock::now();
    const SharedLocation l(SharedLocation::Kind::live, 6.5, 3.3, 30, name, {}, {}, now, now.addSecs(length.count()));
    kit::test::await(bed.admin().doc("chats/c1/messages/" + id).set(kit::Map{{"senderId", sender}, {"type", "location"}, {"location", l.toMap()}}));
    return l;
  }
  LocationViewScreen *view(const SharedLocation &l, const QString &id, bool mine, const QString &sender = u"Bola"_s) {
    LocationViewScreen::open(nav.get(), u"c1"_s, id, l, mine, sender);
    talvik::test::runQueuedWork();
    // `findChild` gives one match with no say in which, so a test that opens a second view has to
    // pop the first one beforehand.
    return nav->findChild<LocationViewScreen *>();
  }
  // Moves the fake clock and then runs the work this made due, so a check on the next line sees
  // the effect of timers that fired.
  void advance(std::chrono::milliseconds by) {
    bed.clock()->advance(by);
    talvik::test::runQueuedWork();
  }
};

QImage drawnMap(int seed, bool dark = false) {
  QImage image(240, 128, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels. Without this fill, two drawings of the same seed could
  // differ wherever the painter leaves a pixel untouched or blends with it.
  image.fill(Qt::transparent);
  QPainter p(&image);
  LocationMessageCard::paintMap(p, QRectF(0, 0, 240, 128), dark, seed, std::nullopt);
  return image;
}

}  // namespace

// Qt Test runs each private slot as a test of its own, except a slot ending in `_data`, which
// supplies the rows for the slot of that name.
class LocationScreensTest : public QObject {
  Q_OBJECT

 private slots:
  void thePickerOffersWhereYouAreAndALiveLocation() {
    ScreensBed f;
    auto page = f.picker();
    LocationPickerScreen *picker = f.pickerOf(page);
    QCOMPARE(picker->mapState(), u"map"_s);
    // The position arrives asynchronously, so the test has to wait for locating to end before it
    // compares rows.
    TRY_VERIFY(!picker->locating());
    // `rows()` joins a row's title and its detail with " | "; a row without detail is the title
    // alone. Comparing the whole list also proves that no further row is shown.
    QCOMPARE(picker->rows(), (QStringList{u"Send your current location | accurate to 13 m"_s,
                                          u"Share live location | Updates while Talvik is open on this phone"_s}));
    // The camera glides to the position: no pinned place so close to it.
    f.advance(1s);
    QCOMPARE(picker->map()->target(), (MapPoint{6.5244, 3.3792}));
    QCOMPARE(picker->map()->zoom(), 16.0);
    // A row is found by how its text begins, so the changing detail after the bar need not be
    // given.
    QVERIFY(picker->tapRow(u"Send your current location"_s));
    const auto result = f.resultOf(page);
    QVERIFY(result);
    QCOMPARE(result->location.kind(), SharedLocation::Kind::current);
    QCOMPARE(result->location.accuracy(), 12.5);
    // A duration is set only when a live location was chosen, which is how the caller tells the
    // two apart besides the kind.
    QVERIFY(!result->duration);
  }

  void useModeHasNoLiveRowAndNoAccuracyWithoutOne() {
    ScreensBed f;
    // An accuracy of 0 means none is known: the row then has no detail at all, rather than
    // "accurate to 0 m".
    f.bed.geolocation().nextFix = kit::GeoFix{6.5, 3.3, 0, 0, 0, {}};
    auto page = f.picker(u"Pickup"_s);
    LocationPickerScreen *picker = f.pickerOf(page);
    TRY_VERIFY(!picker->locating());
    QCOMPARE(picker->rows(), QStringList{u"Use where I am"_s});
  }

  // Place search from the bundled list: the nearest place names where you are, a typed name gives
  // suggestions (or a sentence when nothing matches), and a chosen one is sent as a place.
  void thePickerSearchesPlaces() {
    ScreensBed f;
    f.bed.geolocation().nextFix = kit::GeoFix{9.0722, 7.4241, 8, 0, 0, {}};
    auto page = f.picker(u"Where to?"_s);
    LocationPickerScreen *picker = f.pickerOf(page);
    // `value(0)` gives an empty string while there are no rows yet, so the retry goes on;
    // `first()` on an empty list would not be allowed.
    TRY_VERIFY(picker->rows().value(0).startsWith(u"Use where I am | Near Jabi Lake Mall"_s));

    picker->searchField()->setFocus();
    QTest::keyClicks(picker->searchField(), u"zzq"_s);
    // Typing starts a search only after a pause. At 200 ms nothing has happened yet; 150 ms later,
    // at 350 ms in all, the search has run, so the pause ends between the two.
    f.advance(200ms);
    QVERIFY(!picker->isSearching() && picker->searchMessage().isEmpty());
    f.advance(150ms);
    TRY_COMPARE(picker->searchMessage(), u"No places match \"zzq\"."_s);
    // Under two characters clears at once.
    picker->searchField()->clear();
    // No clock step follows this key: the old message must be gone immediately, not after the
    // typing pause.
    QTest::keyClicks(picker->searchField(), u"W"_s);
    QVERIFY(picker->searchMessage().isEmpty());
    // Added to the "W" already there, this makes "Wuse M", which is long enough to search for.
    QTest::keyClicks(picker->searchField(), u"use M"_s);
    f.advance(350ms);
    TRY_VERIFY(!picker->suggestionTexts().isEmpty());
    QVERIFY(picker->suggestionTexts().size() <= 5);
    QVERIFY(picker->suggestionTexts().first().startsWith(u"Wuse Market"_s));
    QVERIFY(picker->chooseSuggestion(0));
    // Choosing a suggestion fetches the place's details asynchronously. Until they arrive there is
    // no chosen place, and the row built from its address cannot be compared.
    TRY_VERIFY(picker->chosenPlace().has_value());
    QVERIFY(picker->suggestionTexts().isEmpty());
    QCOMPARE(picker->rows().first(), u"Use Wuse Market | "_s + picker->chosenPlace()->formattedAddress);
    QVERIFY(picker->tapRow(u"Use Wuse Market"_s));
    const auto result = f.resultOf(page);
    QVERIFY(result);
    QCOMPARE(result->location.kind(), SharedLocation::Kind::place);
    QCOMPARE(result->location.name(), u"Wuse Market"_s);
    QVERIFY(!result->location.placeId().isEmpty());
    // A tolerance rather than an exact match, so small corrections to the place list do not break
    // the test: 0.02 degrees of latitude is about 2.2 km.
    QVERIFY(std::abs(result->location.lat() - 9.068) < 0.02);
  }

  void aFailedLocationCanBeTriedAgain() {
    ScreensBed f;
    // Set before the picker opens, because opening it already asks for the position.
    f.bed.geolocation().failWith = u"timeout"_s;
    auto page = f.picker();
    LocationPickerScreen *picker = f.pickerOf(page);
    TRY_VERIFY(!picker->locating());
    // The failure row stands alone: without a position there is nothing to send, and nothing to
    // start a live share from.
    QCOMPARE(picker->rows(), QStringList{u"Your location is not available | Finding your location took too long. Move to "
                                         u"an open spot and try again."_s});
    QVERIFY(!picker->tapRow(u"Send your current location"_s));
    // The source has to work again before the button is pressed, since the press itself starts the
    // next attempt.
    f.bed.geolocation().failWith.clear();
    QVERIFY(picker->pressRowButton(u"Your location is not available"_s));
    TRY_VERIFY(picker->position().has_value());
    QCOMPARE(picker->rows().first(), u"Send your current location | accurate to 13 m"_s);
  }

  void aLiveLocationRunsFromTheSendingMoment() {
    ScreensBed f;
    auto page = f.picker();
    LocationPickerScreen *picker = f.pickerOf(page);
    TRY_VERIFY(!picker->locating());
    // Puts ten minutes between the position fix and the sending. Were the share timed from the
    // fix, both `updatedAt` and `liveUntil` would come out 600 s too early below.
    f.advance(10min);
    // Dismissing the lengths leaves the picker open.
    QVERIFY(picker->tapRow(u"Share live location"_s));
    talvik::test::runQueuedWork();
    QWidget *sheet = f.nav->findChild<QWidget *>(u"liveDurationSheet"_s);
    QVERIFY(sheet);
    // Closes the sheet's own route without a choice. The page must have no result afterwards, and
    // the same row must work a second time.
    kit::Route::of(sheet)->close();
    talvik::test::runQueuedWork();
    QVERIFY(!page->result);
    QVERIFY(picker->tapRow(u"Share live location"_s));
    talvik::test::runQueuedWork();
    QPushButton *hour = f.nav->findChild<QPushButton *>(u"1 hour"_s);
    QVERIFY(hour);
    hour->click();
    const auto result = f.resultOf(page);
    QVERIFY(result);
    QCOMPARE(result->duration, std::optional(std::chrono::seconds(3600)));
    // Read after the choice, with the clock not advanced since, so this is the sending moment.
    // Times are compared as whole-second text, the form in which they are stored, so milliseconds
    // do not matter.
    const QDateTime now = kit::Clock::now();
    QCOMPARE(result->location.kind(), SharedLocation::Kind::live);
    QCOMPARE(result->location.lat(), 6.5244);
    QCOMPARE(SharedLocation::isoSeconds(result->location.updatedAt()), SharedLocation::isoSeconds(now));
    QCOMPARE(SharedLocation::isoSeconds(*result->location.liveUntil()), SharedLocation::isoSeconds(now.addSecs(3600)));
    QVERIFY(result->location.isLiveActive());
  }

  void thePinSendsThePlaceUnderIt() {
    ScreensBed f;
    // The lookup ignores the coordinates and gives the same place everywhere, so the names below
    // do not depend on the bundled list or on where exactly the drag ends.
    auto page = f.picker(std::nullopt, [](double, double) -> kit::Task<std::optional<LocationPickerScreen::NearbyPlace>> {
      co_return LocationPickerScreen::NearbyPlace{u"Yaba Market"_s, u"Herbert Macaulay Way"_s};
    });
    LocationPickerScreen *picker = f.pickerOf(page);
    TRY_VERIFY(!picker->locating());
    f.advance(1s);
    QCOMPARE(picker->rows().first(), u"Send your current location | Near Yaba Market · accurate to 13 m"_s);
    // Within 40 m of the position: no pinned place.
    picker->map()->moveCamera(MapPoint{6.5246, 3.3792});
    QVERIFY(!picker->rows().first().startsWith(u"Send "_s + u"pin"_s) && !picker->rows().first().contains(u"pinned"_s));
    // Dragged away: first the pin without a name, then, once the camera rests 500 ms, the place near it.
    QWidget *map = picker->map();
    // The drag is done in two moves so that the lifted pin can be checked halfway, while the
    // button is still down. Moving the map to the right brings what lies further west under the
    // centre, hence the smaller longitude afterwards.
    QTest::mousePress(map, Qt::LeftButton, {}, map->rect().center());
    QTest::mouseMove(map, map->rect().center() + QPoint(60, 0));
    QVERIFY(picker->pinLifted());
    QTest::mouseMove(map, map->rect().center() + QPoint(120, 0));
    QTest::mouseRelease(map, Qt::LeftButton, {}, map->rect().center() + QPoint(120, 0));
    QVERIFY(!picker->pinLifted());
    const MapPoint pin = picker->map()->target();
    QVERIFY(pin.lng < 3.3792);
    // The row shows five decimals, while the result at the end must carry the pin's full latitude.
    const QString coords = QString::number(pin.lat, 'f', 5) + u", "_s + QString::number(pin.lng, 'f', 5);
    QCOMPARE(picker->rows().first(), u"Send this pinned place | "_s + coords);
    f.advance(500ms);
    QCOMPARE(picker->rows().first(), u"Send pin near Yaba Market | "_s + coords);
    QVERIFY(picker->tapRow(u"Send pin near"_s));
    const auto result = f.resultOf(page);
    QCOMPARE(result->location.kind(), SharedLocation::Kind::place);
    QCOMPARE(result->location.name(), u"Near Yaba Market"_s);
    QCOMPARE(result->location.address(), u"Herbert Macaulay Way"_s);
    // A pin is placed by hand, not measured, so it carries no accuracy, although the device's own
    // position had 12.5.
    QCOMPARE(result->location.accuracy(), 0.0);
    QCOMPARE(result->location.lat(), pin.lat);
  }

  void withoutAMapOnlyTheLocationRowsShow() {
    ScreensBed f;
    // This must come after the bed, whose constructor turns the map on, and before the screens
    // open.
    LocationMapView::setAvailable(false);
    auto page = f.picker();
    LocationPickerScreen *picker = f.pickerOf(page);
    QCOMPARE(picker->mapState(), u"none"_s);
    QCOMPARE(picker->noMapText(), u"The map could not load here. You can still send where you are, or type a place above."_s);
    TRY_VERIFY(!picker->locating());
    QCOMPARE(picker->rows().size(), 2);
    // The picker is still open underneath. That does no harm, as the view is looked up by its own
    // type.
    LocationViewScreen *view = f.view(f.liveMessage(u"m1"_s, f.bola), u"m1"_s, false);
    QCOMPARE(view->mapState(), u"none"_s);
    QCOMPARE(view->noMapText(), u"The map could not load here. Use Directions or Google Maps below."_s);
    view->directionsButton()->click();
    QCOMPARE(f.bed.urls().opened.size(), 1);
  }

  // A row that stops being a choice fades and shrinks away before it goes: it takes no tap on its way
  // out, the panel settles on the rows that stay, and nothing is left running once it has.
  void aLeavingRowFadesAndShrinksAway() {
    ScreensBed f;
    LocationMapView::setAvailable(false);
    f.bed.geolocation().failWith = u"timeout"_s;
    // `isVisible()` is true only when every parent is shown too, so the window has to be on screen
    // for the checks of the leaving row to mean anything.
    f.nav->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.nav.get()));
    auto page = f.picker();
    LocationPickerScreen *picker = f.pickerOf(page);
    TRY_VERIFY(!picker->locating());
    auto *leaving = picker->findChild<QWidget *>(u"unavailableChoice"_s);
    auto *panel = picker->findChild<QWidget *>(u"locationChoices"_s);
    QVERIFY(leaving && panel);
    TRY_VERIFY(leaving->isVisible() && leaving->height() > 0);
    // Taken at rest, before anything moves; the shrinking is judged against it later.
    const int fullHeight = leaving->height();

    // Animation is switched on only now that the picker has settled, so the one change recorded
    // below is the row leaving.
    kit::Motion::setEnabled(true);
    // Records every height the row passes through. Returning false lets the events go on to the
    // row; returning true would swallow them and disturb the layout being watched. It is also the
    // context of the opacity connection, which ends with it.
    struct Seen : QObject {
      QList<int> heights;
      bool eventFilter(QObject *w, QEvent *e) override {
        if (e->type() == QEvent::Resize) heights << static_cast<QWidget *>(w)->height();
        return false;
      }
    } seen;
    leaving->installEventFilter(&seen);
    QList<double> opacities;
    f.bed.geolocation().failWith.clear();
    QVERIFY(picker->pressRowButton(u"Your location is not available"_s));
    // The row leaves the list of choices at once, while its widget is still visible and fading. A
    // second press must therefore find nothing, or one tap too many would start locating twice.
    QVERIFY(!picker->rows().join(u'\n').contains(u"not available"_s));
    QVERIFY(leaving->isVisible());
    QVERIFY(!picker->pressRowButton(u"Your location is not available"_s));
    // The effect exists only during the fade, so it has to be fetched right after the press. Once
    // the row is hidden it is gone, as checked below.
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(leaving->graphicsEffect());
    QVERIFY(fade);
    connect(fade, &QGraphicsOpacityEffect::opacityChanged, &seen, [&](qreal o) { opacities << o; });

    TRY_VERIFY(leaving->isHidden());
    kit::Motion::setEnabled(false);
    // One height strictly between 0 and the full one proves that the row shrank in steps; a plain
    // hide would record none. The opacity check that follows works in the same way.
    QVERIFY2(std::any_of(seen.heights.begin(), seen.heights.end(), [&](int h) { return h > 0 && h < fullHeight; }),
             qPrintable(QString::number(fullHeight)));
    QVERIFY(std::any_of(opacities.begin(), opacities.end(), [](double o) { return o > 0 && o < 1; }));
    // The shrinking works through a height limit. QWIDGETSIZE_MAX is Qt's value for no limit; if a
    // smaller one stayed behind, the row would come back squashed.
    QCOMPARE(leaving->maximumHeight(), QWIDGETSIZE_MAX);  // its layout decides when it comes back
    QVERIFY(!leaving->graphicsEffect());
    QCOMPARE(picker->rows().value(0), u"Send your current location | accurate to 13 m"_s);
    // Searches the whole tree below the picker, so an animation owned by the panel or by a row
    // counts as well. It is a lambda so that each retry counts afresh.
    const auto running = [picker] {
      const QList<QAbstractAnimation *> all = picker->findChildren<QAbstractAnimation *>();
      return std::count_if(all.begin(), all.end(), [](QAbstractAnimation *a) { return a->state() == QAbstractAnimation::Running; });
    };
    TRY_COMPARE(running(), 0);
    QCOMPARE(panel->maximumHeight(), QWIDGETSIZE_MAX);  // the panel's height is its layout's again
    QCOMPARE(panel->minimumHeight(), 0);
  }

  void theViewFollowsSomeoneElsesLiveLocation() {
    ScreensBed f;
    const SharedLocation l = f.liveMessage(u"m1"_s, f.bola, 10min);
    LocationViewScreen *view = f.view(l, u"m1"_s, false, u"Bola"_s);
    QCOMPARE(view->titleText(), u"Bola · Live location"_s);
    QCOMPARE(view->headline(), u"Bola · live location"_s);
    QCOMPARE(view->detailLine(), u"6.500000, 3.300000"_s);
    // Only the two ends are compared; the time of day between them depends on when the test runs.
    // On failure the actual line is printed.
    QVERIFY2(view->statusLine().startsWith(u"Live until "_s) && view->statusLine().endsWith(u" · updated just now"_s),
             qPrintable(view->statusLine()));
    QVERIFY(!view->stopShown());
    // The marker's hue is 120 while the share is live and turns to 210 once it has ended.
    QCOMPARE(view->map()->marker()->colour.hue(), 120);
    QCOMPARE(view->map()->circle()->radiusMetres, 30.0);
    // Bola's device moves: the view follows the message.
    kit::test::await(f.bed.admin().doc("chats/c1/messages/m1").update({{"location.lat", 6.51}, {"location.updatedAt",
                                                                          SharedLocation::isoSeconds(kit::Clock::now())}}));
    TRY_COMPARE(view->location().lat(), 6.51);
    // Time for the camera to glide to the new position; the marker's location is known before the
    // map has moved.
    f.advance(1s);
    QCOMPARE(view->map()->target().lat, 6.51);
    // The end passes while the screen is open: within 30 seconds it reads as ended.
    f.advance(10min);
    f.advance(30s);
    QCOMPARE(view->statusLine(), u"Live location ended"_s);
    QCOMPARE(view->map()->marker()->colour.hue(), 210);
    // A recalled message leaves the last location shown.
    kit::test::await(f.bed.admin().doc("chats/c1/messages/m1").update({{"location", cloud::FieldValue::deleteField()}}));
    talvik::test::runQueuedWork();
    QCOMPARE(view->location().lat(), 6.51);
  }

  void theSenderStopsFromTheView() {
    ScreensBed f;
    LocationViewScreen *view = f.view(f.liveMessage(u"m1"_s, f.ada), u"m1"_s, true);
    QCOMPARE(view->titleText(), u"You · Live location"_s);
    QVERIFY(view->stopShown());
    view->stopButton()->click();
    TRY_VERIFY(!view->stopShown());
    QCOMPARE(view->statusLine(), u"Sharing stopped"_s);
    // Reads the stored message back, because a changed status line alone would not show that the
    // others in the chat learn of the stop.
    const auto doc = kit::test::await(f.bed.admin().doc("chats/c1/messages/m1").get());
    QCOMPARE(doc.data()["location"]["stopped"], kit::Value(true));
  }

  void placesShowTheirAddressAndTheLinksOpen() {
    ScreensBed f;
    // An accuracy of 2000 m is too coarse to draw, so no circle appears, whereas the live share
    // with 30 m gets one. With no address, the detail line falls back to the coordinates.
    const SharedLocation named(SharedLocation::Kind::current, 6.5, 3.3, 2000, u"Yaba"_s, {}, {}, kit::Clock::now());
    LocationViewScreen *view = f.view(named, u"m1"_s, false);
    QCOMPARE(view->titleText(), u"Yaba"_s);
    QCOMPARE(view->detailLine(), u"6.500000, 3.300000"_s);
    QVERIFY(!view->map()->circle());
    QVERIFY(view->statusLine().isEmpty());
    view->mapsButton()->click();
    QCOMPARE(f.bed.urls().opened.value(0), named.googleMapsUri());
    // A link that fails to open is still recorded in `opened`, so the second entry can be checked
    // together with the message shown to the user.
    f.bed.urls().succeed = false;
    view->directionsButton()->click();
    QCOMPARE(f.bed.urls().opened.value(1), named.directionsUri());
    TRY_COMPARE(f.snackText(), u"Talvik could not open Google Maps on this device."_s);
    f.nav->pop();
    talvik::test::runQueuedWork();
    const SharedLocation place(SharedLocation::Kind::place, 6.5, 3.3, 0, u"Yaba Market"_s, u"Herbert Macaulay Way"_s, {},
                               kit::Clock::now());
    // With an address the coordinates give way to it, and an accuracy of 0 draws no circle.
    view = f.view(place, u"m2"_s, false);
    QCOMPARE(view->detailLine(), u"Herbert Macaulay Way"_s);
    QVERIFY(!view->map()->circle());
  }

  void theCardsStatusLine_data() {
    // The rows sit on both sides of each change of unit: 59 s is still "just now" and 60 s is 1
    // min; 59 min stays in minutes and 60 min becomes 1 h. The negative age is an update stamped
    // 30 s in the future, as from a phone whose clock runs ahead, and must not give a negative
    // number.
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<QString>("age");
    QTest::newRow("59 s") << 59 << "updated just now";
    QTest::newRow("60 s") << 60 << "updated 1 min ago";
    QTest::newRow("59 min") << 59 * 60 << "updated 59 min ago";
    QTest::newRow("60 min") << 3600 << "updated 1 h ago";
    QTest::newRow("ahead of the clock") << -30 << "updated just now";
  }
  void theCardsStatusLine() {
    QFETCH(int, ageSeconds);
    QFETCH(QString, age);
    ScreensBed f;
    const QDateTime now = kit::Clock::now();
    // Tomorrow afternoon is ahead whatever the hour of the run, so the share always counts as live
    // here.
    const QDateTime until = QDateTime(now.date().addDays(1), QTime(15, 45), Qt::LocalTime);
    const SharedLocation l(SharedLocation::Kind::live, 1, 2, 0, {}, {}, {}, now.addSecs(-ageSeconds), until);
    const QString time = QLocale(QLocale::English, QLocale::UnitedStates).toString(QTime(15, 45), QLocale::ShortFormat);
    // The ends are checked separately because the space between time and "PM" varies with the
    // locale data: it may be a narrow no-break space.
    QVERIFY(time.startsWith(u"3:45"_s) && time.endsWith(u"PM"_s));
    QCOMPARE(LocationMessageCard::liveStatusText(l), u"Live until "_s + time + u" · "_s + age);
  }

  void theCardShowsWhatTheLocationIs() {
    ScreensBed f;
    const QDateTime now = kit::Clock::now();
    const QColor text(Qt::black), meta(Qt::gray);
    const SharedLocation bare(SharedLocation::Kind::place, 6.5, 3.3, 0, {}, {}, {}, now);
    // Without a name or an address the card falls back to a general title and the coordinates with
    // six decimals.
    BubbleCard card = LocationMessageCard::card(bare, text, meta, false, 240);
    QCOMPARE(card.texts, (QStringList{u"Location"_s, u"6.500000, 3.300000"_s}));
    QCOMPARE(LocationMessageCard::accessibleLabel(bare), u"Location. 6.500000, 3.300000. Opens the map."_s);
    const SharedLocation near(SharedLocation::Kind::current, 6.5, 3.3, 0, u"Yaba"_s, {}, {}, now);
    QCOMPARE(LocationMessageCard::card(near, text, meta, false, 240).texts, (QStringList{u"Yaba"_s, u"Near Yaba"_s}));
    // Only the sender's active share offers to stop; a stopped or ended one reads so, without the pulse.
    const SharedLocation live(SharedLocation::Kind::live, 6.5, 3.3, 0, u"Yaba"_s, {}, {}, now, now.addSecs(600));
    // The fourth argument says whether the card is the sender's own; the same live share with
    // false has no "Stop sharing".
    card = LocationMessageCard::card(live, text, meta, true, 240);
    QCOMPARE(card.texts.last(), u"Stop sharing"_s);
    QVERIFY(card.items.front().pulse);
    QCOMPARE(card.taps.front().kind, MessageBubbleHit::Kind::locationStop);
    QVERIFY(!LocationMessageCard::card(live, text, meta, false, 240).texts.contains(u"Stop sharing"_s));
    // The end is still 600 s away, so it is the trailing stopped flag alone that silences this
    // card.
    const SharedLocation stopped(SharedLocation::Kind::live, 6.5, 3.3, 0, {}, {}, {}, now, now.addSecs(600), true);
    card = LocationMessageCard::card(stopped, text, meta, true, 240);
    QCOMPARE(card.texts, (QStringList{u"Live location"_s, u"Sharing stopped"_s}));
    QVERIFY(!card.items.front().pulse);
    // Last updated 15 minutes ago and over for one second; even the sender's own card then ends
    // with the status, not with the stop button.
    const SharedLocation ended(SharedLocation::Kind::live, 6.5, 3.3, 0, {}, {}, {}, now.addSecs(-900), now.addSecs(-1));
    QCOMPARE(LocationMessageCard::card(ended, text, meta, true, 240).texts.last(), u"Live location ended"_s);
    // This map has no `updatedAt`. The share is still live for 60 s, so an age is shown, and a
    // missing time must read as long ago rather than as "just now".
    const auto unread = SharedLocation::fromMap(kit::Map{{"kind", "live"}, {"lat", 1.0}, {"lng", 2.0},
                                                         {"liveUntil", kit::isoLocal(now.addSecs(60))}});
    QVERIFY(LocationMessageCard::liveStatusText(*unread).contains(u" h ago"_s));
    // The same coordinates draw the same picture.
    QCOMPARE(LocationMessageCard::mapSeed(live), LocationMessageCard::mapSeed(stopped));
    QCOMPARE(drawnMap(9800), drawnMap(9800));
    QVERIFY(drawnMap(9800) != drawnMap(9801));
  }

  void theConversationSendsALiveLocationAndItsCardStopsIt() {
    ScreensBed f;
    // A share of an earlier run comes back as soon as a conversation opens.
    const QString key = QString::fromLatin1(LocationShareService::preferenceKey);
    // The stored form is a JSON map from "chat/message" to the local end time. It must be written
    // before the conversation opens, since that is when it is read.
    kit::test::await(kit::Preferences::instance().setString(
        key, kit::json::encodeToString(kit::Map{{"c9/m9", kit::isoLocal(kit::Clock::now().addSecs(600))}})));
    UserModel other = UserModel::fromMap({{"uid", f.bola}, {"displayName", "Bola"}});
    ChatScreen *screen = f.open<ChatScreen>([other] { return new ChatScreen(u"c1"_s, other, false); });
    TRY_COMPARE(LocationShareService::instance().activeShares(), QStringList{u"c9/m9"_s});
    QCOMPARE(screen->attachmentOptions(),
             (QStringList{u"Photo & video"_s, u"Paste picture"_s, u"Music"_s, u"Document"_s, u"Location"_s, u"Payment"_s}));

    // `sendLocation` does not finish until the picker returns. Awaiting it here would block the
    // test before it could tap anything, so it runs detached.
    kit::detach(screen->sendLocation(), "test.sendLocation");
    TRY_VERIFY(f.nav->findChild<LocationPickerScreen *>());
    LocationPickerScreen *picker = f.nav->findChild<LocationPickerScreen *>();
    TRY_VERIFY(!picker->locating());
    QVERIFY(picker->tapRow(u"Share live location"_s));
    talvik::test::runQueuedWork();
    f.nav->findChild<QPushButton *>(u"15 minutes"_s)->click();
    // The restored share and the new one. The new one is last in the list, which the check of its
    // chat prefix confirms.
    TRY_COMPARE(LocationShareService::instance().activeShares().size(), 2);
    const QString shareKey = LocationShareService::instance().activeShares().last();
    QVERIFY(shareKey.startsWith(u"c1/"_s));
    // Drops the three characters of "c1/", leaving the message id.
    const QString id = shareKey.mid(3);
    const auto stored = kit::test::await(f.bed.admin().doc("chats/c1/messages/" + id).get());
    QCOMPARE(stored.data()["type"].toString(), u"location"_s);
    QCOMPARE(stored.data()["location"]["kind"].toString(), u"live"_s);
    QCOMPARE(kit::test::await(f.bed.admin().doc("chats/c1").get()).data()["lastMessage"].toString(), u"Live location"_s);
    QVERIFY(!screen->preparingMedia());

    // The device moves: the message follows.
    f.bed.geolocation().moveTo(6.6, 3.4);
    // The document is fetched again on each retry, because the move reaches it only after the
    // service has written it.
    TRY_COMPARE(kit::test::await(f.bed.admin().doc("chats/c1/messages/" + id).get()).data()["location"]["lat"].toDouble(), 6.6);

    // The sender's own card offers "Stop sharing".
    auto tapOf = [&](MessageBubbleHit::Kind wanted) {
      const QModelIndex row = screen->messageModel()->index(screen->messageModel()->rowOfMessage(id), 0);
      const MessageBubbleParts parts = screen->messageDelegate()->parts(row, screen->messageList()->visualRect(row));
      for (const auto &[kind, rect] : parts.cardTaps)
        if (kind == wanted) return rect;
      return QRect();
    };
    TRY_VERIFY(!tapOf(MessageBubbleHit::Kind::locationStop).isEmpty());
    // Item rectangles are in viewport coordinates, so the click goes to the viewport and not to
    // the list itself.
    QTest::mouseClick(screen->messageList()->viewport(), Qt::LeftButton, {}, tapOf(MessageBubbleHit::Kind::locationStop).center());
    TRY_COMPARE(kit::test::await(f.bed.admin().doc("chats/c1/messages/" + id).get()).data()["location"]["stopped"],
                kit::Value(true));
    TRY_VERIFY(tapOf(MessageBubbleHit::Kind::locationStop).isEmpty());
    // The restored share's chat refused the first fix: only the stopped one was left, and it is gone too.
    QVERIFY(LocationShareService::instance().activeShares().isEmpty());
    // The card opens the view.
    QTest::mouseClick(screen->messageList()->viewport(), Qt::LeftButton, {}, tapOf(MessageBubbleHit::Kind::location).center());
    TRY_VERIFY(f.nav->findChild<LocationViewScreen *>());
    QCOMPARE(f.nav->findChild<LocationViewScreen *>()->statusLine(), u"Sharing stopped"_s);
    kit::test::await(kit::Preferences::instance().setString(key, QString()));
  }
};

// The test class has Q_OBJECT inside a .cpp file, so its generated meta-object code has to be
// included after the class; without it the test would not link.
TALVIK_TEST(LocationScreensTest)
#include "tst_location_screens.moc"
