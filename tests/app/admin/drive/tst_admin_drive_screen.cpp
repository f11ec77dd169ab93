// The ride service's staff page and its area editor over the cloud: the figures, drivers, operators and
// areas as the server answers them, a refused load until the refresh button, the decisions with their reasons,
// and a new area saved where the staff member put it on the map.
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "app/admin/drive/admin_drive_areas.h"
#include "app/admin/drive/admin_drive_screen.h"
#include "app/common/app_loading_states.h"
#include "kit/clock.h"
#include "kit/ui/motion.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using kit::test::await;

namespace admin_drive_screen_tests {

// Sent as the vehicle in femiApplies(); the driver card test expects it back as "Blue Toyota
// Corolla · ABC123XY", so a change here must be made there too.
const kit::Map corolla{{"make", "Toyota"}, {"model", "Corolla"}, {"colour", "Blue"}, {"plate", "ABC123XY"}};

// The base fixture is built before these members, so its bed is ready when carol signs in. She is
// the account the screens run under, and femi is the one who applies to drive.
struct Staff : talvik::test::AppScreenFixture {
  QString carol = bed.signInAs(u"carol"_s);
  QString femi = bed.ensureAccount(u"femi"_s);

  Staff() {
    put(u"users/"_s + carol, {{"displayName", "Carol"}, {"isAdmin", true}});
    put(u"users/"_s + femi, {{"displayName", "Femi"}});
  }
  // Writes with the bed's admin client and merges into the record. A test can therefore flip
  // isAdmin or add userVerified and the displayName set in the constructor stays, which the "Femi"
  // card title needs.
  void put(const QString &path, const kit::Map &data) { await(bed.admin().doc(path).set(data, cloud::SetOptions::mergeAll())); }
  // Gives nullopt for a document that does not exist, so a test can use the result as an existence
  // check; the calls that read a field through -> expect the document to be there.
  std::optional<kit::Map> doc(const QString &path) {
    const auto snap = await(bed.admin().doc(path).get());
    return snap.exists() ? std::optional<kit::Map>(snap.data()) : std::nullopt;
  }
  // Counts the whole adminAudit collection. The decision test relies on an application adding no
  // entry: it expects 1 after the approval and 2 after the pause.
  int audits() { return int(await(bed.admin().collection(u"adminAudit"_s).get()).docs().size()); }
  // Applies through the server's own endpoint as femi, so the driver record gets the shape and the
  // first status the server gives it instead of one made up here.
  void femiApplies() {
    const cloud::ApiReply r = await(bed.client(u"femi"_s).api().post(
        u"/drive/driver/apply"_s, kit::Map{{"licenceNumber", "KD1"}, {"licenceExpiry", "2030-01-31"}, {"vehicle", corolla}, {"city", "Kaduna"}}));
    QCOMPARE(r.status, 200);
  }
  // Triggers the menu entry directly, without popping the menu up, so no menu loop has to be
  // served. The text must match exactly, and the return on a match is what keeps the QFAIL below
  // for a missing entry.
  static void choose(QToolButton *menu, const QString &label) {
    QVERIFY(menu);
    for (QAction *a : menu->menu()->actions())
      if (a->text() == label) return a->trigger();
    QFAIL(qPrintable(u"no entry "_s + label));
  }
};

}  // namespace admin_drive_screen_tests

using admin_drive_screen_tests::Staff;

class AdminDriveScreenTest : public QObject {
  Q_OBJECT
 private slots:
  // Runs once before the first test function, so the screens are opened with motion already off
  // and the checks do not depend on how long an animation takes.
  void initTestCase() { kit::Motion::setEnabled(false); }

  // The amber column holds the test's own short names for the tiles expected to warn; the values
  // column goes by position: pickup, driver, trips.
  void figureTilesFollowTheirRules_data() {
    QTest::addColumn<kit::Map>("measures");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("amber");
    // A measure that is absent reads "-" and does not warn, so a service without data is not shown
    // as one missing its aims.
    QTest::newRow("nothing measured") << kit::Map{} << QStringList{u"-"_s, u"-"_s, u"-"_s} << QStringList{};
    // A value exactly on its aim does not warn: 300 s is 5.0 min, 0.15 is 15% and 1.0 is 1.00
    // trips.
    QTest::newRow("at the aims") << kit::Map{{"avgPickupS", 300}, {"noDriverRate", 0.15}, {"tripsPerOnlineHour", 1.0}}
                                 << QStringList{u"5.0 min"_s, u"15%"_s, u"1.00"_s} << QStringList{};
    // The warning goes by the raw measure, not by the text. 301 s still reads 5.0 min and 0.151
    // still reads 15%, yet both are amber; trips warn below their aim, the other two above.
    QTest::newRow("past the aims") << kit::Map{{"avgPickupS", 301}, {"noDriverRate", 0.151}, {"tripsPerOnlineHour", 0.99}}
                                   << QStringList{u"5.0 min"_s, u"15%"_s, u"0.99"_s} << QStringList{u"pickup"_s, u"driver"_s, u"trips"_s};
    // 252 s / 60 gives 4.2 min, and 12.5% goes up to 13%. The trips measure is left out here, to
    // show that one missing figure does not affect the others.
    QTest::newRow("rounding") << kit::Map{{"avgPickupS", 252}, {"noDriverRate", 0.125}} << QStringList{u"4.2 min"_s, u"13%"_s, u"-"_s}
                              << QStringList{};
  }
  void figureTilesFollowTheirRules() {
    QFETCH(kit::Map, measures);
    QFETCH(QStringList, values);
    QFETCH(QStringList, amber);
    // The order must stay that of names and of the values column, since the loop pairs the three
    // by index.
    const admin_drive::Figure figures[] = {admin_drive::pickupFigure(measures), admin_drive::noDriverFigure(measures),
                                           admin_drive::tripsFigure(measures)};
    const QStringList names{u"pickup"_s, u"driver"_s, u"trips"_s};
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(figures[i].value, values.at(i));
      // Compares in both directions: a tile that warns without being listed fails just as one that
      // should warn and does not.
      QCOMPARE(figures[i].warn, amber.contains(names.at(i)));
    }
  }

  void cardLinesAndMenusFollowTheRecord() {
    // An accepted driver with just a model on record: the absent licence becomes "-", and the
    // absent verification adds the line saying that approval will be refused.
    QCOMPARE(admin_drive::driverLines({{"status", "accepted"}, {"vehicle", kit::Map{{"model", "Corolla"}}}}),
             u"Status: waiting for approval\nCorolla\nLicence: -\nNot verified yet - approval will be refused"_s);
    // The share is missing from this record, so a dash takes the place of the number and the
    // percent sign stays.
    QCOMPARE(admin_drive::operatorLines({{"status", "applied"}, {"cities", kit::List{"Abuja", "Kano"}}, {"note", "Ten cars"}}),
             u"Status: applied\nCities: Abuja, Kano\nDriver share: -%\n\"Ten cars\""_s);
    // The same status leads to different choices: a declined driver has no entries at all, while a
    // declined operator can be reinstated. value(0) on an empty list gives an empty pair, so a
    // lost entry fails the comparison instead of reading out of range.
    QVERIFY(admin_drive::driverMenu(u"declined"_s).isEmpty());
    QCOMPARE(admin_drive::operatorMenu(u"declined"_s).value(0).second, u"reinstate"_s);
    // Half kilometres keep one decimal, whole ones lose it; the area cards and the editor's radius
    // text are expected in this form.
    QCOMPARE(admin_drive::km(7.5), u"7.5"_s);
    QCOMPARE(admin_drive::km(15.0), u"15"_s);
    QCOMPARE(admin_drive::cityName(u"port-harcourt"_s), u"Port Harcourt"_s);
  }

  void showsTheServiceAsTheServerCountsIt() {
    Staff f;
    f.femiApplies();
    f.put(u"users/"_s + f.femi, {{"userVerified", true}});
    // Both rides are stamped with the present moment so that they fall inside the 24 hours the
    // tiles count.
    const QString now = kit::isoUtc(kit::Clock::nowUtc());
    // Fares are held in kobo, a hundredth of a naira: 150050 becomes ₦1,500.50 on the tile.
    f.put(u"rides/r1"_s, {{"status", "completed"}, {"fareKobo", 150050}, {"requestedAt", now}});
    // One ride of the two found no driver, which gives the 50% tile; that is past the 15% aim, so
    // the tile is also expected among the amber ones.
    f.put(u"rides/r2"_s, {{"status", "no_drivers"}, {"requestedAt", now}});
    f.put(u"driveOperators/biz1"_s, {{"status", "applied"}, {"businessName", "Sky Cabs"}, {"cities", kit::List{"Kaduna"}},
                                     {"driverSharePercent", 80}, {"note", "Ten cars"}});
    auto *screen = f.open<AdminDriveScreen>();
    // Read before the event loop has run again, so the server's answer cannot have arrived yet.
    QCOMPARE(screen->shownState(), u"loading"_s);
    TRY_COMPARE(screen->shownState(), u"list"_s);
    QCOMPARE(screen->title(), u"Talvik Ride"_s);
    const QStringList tiles = screen->tileTexts();
    for (const QString &t : {u"Time to pickup: -"_s, u"No driver found: 50%"_s, u"Trips per online hour: -"_s, u"Drivers waiting: 1"_s,
                             u"Operators waiting: 1"_s, u"Rides, 24 h: 2"_s, u"Completed: 1"_s, u"No driver: 1"_s,
                             u"Fares, 24 h: ₦1,500.50"_s})
      QVERIFY2(tiles.contains(t), qPrintable(tiles.join(u", "_s)));
    // The lists are compared in order, so this also fixes the sequence of the tiles. A waiting
    // count of 1 is already enough for amber, while the unmeasured pickup time stays plain.
    QCOMPARE(screen->amberTiles(), (QStringList{u"No driver found"_s, u"Operators waiting"_s, u"Drivers waiting"_s, u"No driver"_s}));
    QVERIFY(screen->captionText().startsWith(u"Drivers online in the zone today: 0.0 hours."_s));
    // Waited for separately, as the cards may come after the figures. The card text is the title,
    // " | ", then its lines joined with " / ".
    TRY_COMPARE(screen->driverCards(),
                (QStringList{u"Femi | Status: waiting for approval / Blue Toyota Corolla · ABC123XY / Licence: KD1 (to 2030-01-31) / "
                             "Verified (BVN) / City: Kaduna"_s}));
    QCOMPARE(screen->operatorCards(), (QStringList{u"Sky Cabs | Status: applied / Cities: Kaduna / Driver share: 80% / \"Ten cars\""_s}));
    // The areas the service starts with, from the server.
    QVERIFY(screen->areasSection());
    TRY_COMPARE(screen->areasSection()->areaCards(),
                (QStringList{u"Abuja (AMAC) | Abuja · Official boundary · On"_s, u"Kano metropolis | Kano · 15 km around the centre · On"_s}));
  }

  void aRefusedLoadShowsItsErrorUntilRefreshed() {
    Staff f;
    // Taken away before the screen opens, so the very first load is the one refused.
    f.put(u"users/"_s + f.carol, {{"isAdmin", false}});
    auto *screen = f.open<AdminDriveScreen>();
    TRY_COMPARE(screen->shownState(), u"error"_s);
    auto *error = screen->findChild<AppErrorState *>();
    QCOMPARE(error->title(), u"Could not load Talvik Ride"_s);
    QCOMPARE(error->message(), u"Only Talvik staff can do this."_s);
    // With the load refused the section is not there at all, so code that uses areasSection() has
    // to allow for null.
    QVERIFY(!screen->areasSection());
    // Giving the right back changes nothing on the screen by itself; the error stays until the
    // click below asks the server again. The error state has no retry button of its own.
    f.put(u"users/"_s + f.carol, {{"isAdmin", true}});
    QVERIFY(!error->retryButton());
    QTest::mouseClick(screen->refreshButton(), Qt::LeftButton);
    TRY_COMPARE(screen->shownState(), u"list"_s);
    TRY_VERIFY(screen->areasSection() && screen->areasSection()->areaCards().size() == 2);
  }

  // A pause asks for a reason and sends nothing without one; each decision reloads the cards.
  void decisionsGoToTheServerWithTheirReasons() {
    Staff f;
    f.femiApplies();
    f.put(u"users/"_s + f.femi, {{"userVerified", true}});
    auto *screen = f.open<AdminDriveScreen>();
    TRY_COMPARE(screen->driverCards().size(), 1);
    // The menu is looked up again for each decision, because the cards are reloaded after it and
    // their entries depend on the new status.
    Staff::choose(screen->menuOf(f.femi), u"Approve"_s);
    TRY_VERIFY(f.snackText().contains(u"Done."_s));
    TRY_VERIFY(screen->driverCards().value(0).contains(u"Status: approved"_s));
    QCOMPARE(f.audits(), 1);

    Staff::choose(screen->menuOf(f.femi), u"Pause"_s);
    QLineEdit *reason = nullptr;
    TRY_VERIFY((reason = f.nav->findChild<QLineEdit *>(u"driveReason"_s)) && reason->isVisible());
    // Spaces alone count as no reason.
    reason->setText(u"   "_s);
    QTest::mouseClick(talvik::test::buttonWithText(f.nav.get(), u"Confirm"_s), Qt::LeftButton);
    // Gives a request that had been sent after all the time to arrive; without this the two checks
    // below could pass too early.
    talvik::test::runQueuedWork();
    QCOMPARE(f.audits(), 1);
    QCOMPARE(f.doc(u"driveOperators/talvik/drivers/"_s + f.femi)->value(u"status"_s).asString(), u"approved"_s);

    // Starts the accepted pause with no earlier snack showing.
    f.clearSnacks();
    Staff::choose(screen->menuOf(f.femi), u"Pause"_s);
    TRY_VERIFY((reason = f.nav->findChild<QLineEdit *>(u"driveReason"_s)) && reason->isVisible());
    reason->setText(u"Papers expired"_s);
    QTest::mouseClick(talvik::test::buttonWithText(f.nav.get(), u"Confirm"_s), Qt::LeftButton);
    // The menu says Pause, but the stored and shown status is "suspended".
    TRY_VERIFY(screen->driverCards().value(0).contains(u"Status: suspended"_s));
    // The typed reason ends up in the driver's note. Femi applied without naming an operator, and
    // the record is kept under the operator "talvik".
    QCOMPARE(f.doc(u"driveOperators/talvik/drivers/"_s + f.femi)->value(u"note"_s).asString(), u"Papers expired"_s);
    QCOMPARE(f.audits(), 2);
  }

  // A new area has no centre until the staff member puts one on the map; it is saved where it was put.
  void aNewAreaIsSavedWhereItWasPut() {
    Staff f;
    auto *screen = f.open<AdminDriveScreen>();
    TRY_VERIFY(screen->areasSection() && screen->areasSection()->areaCards().size() == 2);
    QTest::mouseClick(screen->areasSection()->addButton(), Qt::LeftButton);
    DriveAreaEditorScreen *editor = nullptr;
    TRY_VERIFY((editor = f.nav->findChild<DriveAreaEditorScreen *>()) && editor->isVisible());
    QCOMPARE(editor->title(), u"Add a ride area"_s);
    QCOMPARE(editor->saveButton()->text(), u"Add area"_s);
    // The centre is optional and starts empty, which is what lets the editor refuse a save until
    // the map has been tapped.
    QVERIFY(!editor->centre());
    QCOMPARE(editor->radiusText()->text(), u"10 km"_s);
    QVERIFY(editor->openSwitch()->isChecked());

    // One letter of city is refused before anything is sent.
    QTest::keyClicks(editor->nameField(), u"kaduna city"_s);
    // The field capitalises while typing; the later snack, card and query all use the capitalised
    // name.
    QCOMPARE(editor->nameField()->text(), u"Kaduna City"_s);
    QTest::keyClicks(editor->cityField(), u"K"_s);
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    TRY_VERIFY(f.snackText().contains(u"Give the area a name and say which city it is in."_s));
    f.clearSnacks();
    // Completes the "K" already in the field to "Kaduna". With name and city accepted, the same
    // button now reaches the next check, the missing centre.
    QTest::keyClicks(editor->cityField(), u"aduna"_s);
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    TRY_VERIFY(f.snackText().contains(u"Tap the map where the area's centre is."_s));
    f.clearSnacks();

    // The map looks at the first area; a tap a little off its middle puts the centre there.
    LocationMapView *map = editor->map();
    // Off the middle on purpose: a tap at the middle could not be told from an editor that simply
    // takes the point the map looks at.
    const QPoint tap = map->rect().center() + QPoint(60, -40);
    // Worked out before the click, on the same view the tap will land on.
    const MapPoint put = map->pointAt(tap);
    QTest::mouseClick(map, Qt::LeftButton, {}, tap);
    QVERIFY(editor->centre());
    QCOMPARE(*editor->centre(), put);
    QVERIFY(map->circle() && map->circle()->centre == put);
    // The slider counts half kilometres, so 15 stands for 7.5 km.
    editor->radiusSlider()->setValue(15);  // 7.5 km
    QCOMPARE(editor->radiusText()->text(), u"7.5 km"_s);
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    TRY_VERIFY(f.snackText().contains(u"Kaduna City added. Riders there can book now."_s));
    // The editor has to be gone from the navigator, not just hidden, for findChild to return null.
    TRY_VERIFY(!f.nav->findChild<DriveAreaEditorScreen *>());
    TRY_COMPARE(screen->areasSection()->areaCards().size(), 3);
    QVERIFY(screen->areasSection()->areaCards().contains(u"Kaduna City | Kaduna · 7.5 km around the centre · On"_s));

    // Looked up by name because the test does not know the id the new area was given.
    const auto saved = await(f.bed.admin().collection(u"driveAreas"_s).whereEqualTo(u"name"_s, u"Kaduna City"_s).get());
    QCOMPARE(saved.docs().size(), size_t(1));
    const kit::Map stored = saved.docs().front().data();
    // QCOMPARE on doubles allows a tiny relative difference, so this holds even if the last digits
    // shift on the way through the store.
    QCOMPARE(stored.value(u"lat"_s).asDouble(), put.lat);
    QCOMPARE(stored.value(u"lng"_s).asDouble(), put.lng);
    QCOMPARE(stored.value(u"radiusKm"_s).asDouble(), 7.5);
  }

  // A refused read is a failure line, never the "no areas" warning.
  void aFailedAreaReadIsNotShownAsNoAreas() {
    Staff f;
    f.put(u"users/"_s + f.carol, {{"isAdmin", false}});
    // Opened on its own, without the staff page around it, since that page shows no section when
    // its own load is refused.
    auto *section = f.open<AdminDriveAreasSection>();
    TRY_VERIFY(!section->loading());
    QCOMPARE(section->noteText(), u"Could not read the areas. Only Talvik staff can do this."_s);
    QVERIFY(section->areaCards().isEmpty());
  }

  // A found place puts the centre there and fills the fields that are still empty.
  void aFoundPlaceBecomesTheCentre() {
    Staff f;
    auto *editor = f.open<DriveAreaEditorScreen>([] { return new DriveAreaEditorScreen(std::nullopt, {9.08, 8.68}, 5.5); });
    QTest::keyClicks(editor->searchField(), u"Wuse Zone 2"_s);
    QPushButton *row = nullptr;
    TRY_VERIFY((row = talvik::test::visibleButton(editor, u"driveAreaFound"_s)));
    QVERIFY(!editor->foundPlaces().isEmpty() && editor->foundPlaces().size() <= 8);
    // Copied before the click: choosing a row empties foundPlaces(), and a reference into it would
    // be left dangling.
    const FoundPlace first = editor->foundPlaces().front();
    QTest::mouseClick(row, Qt::LeftButton);
    QCOMPARE(*editor->centre(), (MapPoint{first.latitude, first.longitude}));
    QCOMPARE(editor->nameField()->text(), first.displayName);
    // The city takes the part of the name before the first comma; a place called "A, B" would fill
    // in "A".
    QCOMPARE(editor->cityField()->text(), first.displayName.section(u',', 0, 0));
    QVERIFY(editor->foundPlaces().isEmpty());
    // One letter clears what was found and asks for nothing.
    editor->cityField()->setText(u"Abuja"_s);
    editor->searchField()->setText(u"W"_s);
    // Long enough for a delayed search, had one been started, to fire before the list is checked.
    QTest::qWait(400);
    talvik::test::runQueuedWork();
    QVERIFY(editor->foundPlaces().isEmpty());
    QCOMPARE(editor->cityField()->text(), u"Abuja"_s);
  }

  // The switch shows the stored state until the server has it; removing asks first.
  void areasAreSwitchedAndRemoved() {
    Staff f;
    auto *screen = f.open<AdminDriveScreen>();
    AdminDriveAreasSection *areas = nullptr;
    TRY_VERIFY((areas = screen->areasSection()) && areas->areaCards().size() == 2);
    // Switches and menus are reached by the area's document id, not by the name on its card.
    QCheckBox *kano = areas->switchOf(u"kano-metro"_s);
    QTest::mouseClick(kano, Qt::LeftButton);
    TRY_VERIFY(f.snackText().contains(u"Kano metropolis is switched off."_s));
    TRY_VERIFY(areas->areaCards().contains(u"Kano metropolis | Kano · 15 km around the centre · Off"_s));
    QCOMPARE(f.doc(u"driveAreas/kano-metro"_s)->value(u"enabled"_s).asBool(), false);

    Staff::choose(areas->menuOf(u"abuja-amac"_s), u"Remove"_s);
    QPushButton *keep = nullptr;
    TRY_VERIFY((keep = talvik::test::buttonWithText(f.nav.get(), u"Keep it"_s)));
    QTest::mouseClick(keep, Qt::LeftButton);
    // Lets a removal that had been sent anyway reach the server before the document is looked for.
    talvik::test::runQueuedWork();
    QVERIFY(f.doc(u"driveAreas/abuja-amac"_s));
    Staff::choose(areas->menuOf(u"abuja-amac"_s), u"Remove"_s);
    QPushButton *remove = nullptr;
    TRY_VERIFY((remove = talvik::test::buttonWithText(f.nav.get(), u"Remove"_s)));
    QTest::mouseClick(remove, Qt::LeftButton);
    TRY_COMPARE(areas->areaCards(), (QStringList{u"Kano metropolis | Kano · 15 km around the centre · Off"_s}));
    QVERIFY(!f.doc(u"driveAreas/abuja-amac"_s));

    Staff::choose(areas->menuOf(u"kano-metro"_s), u"Remove"_s);
    TRY_VERIFY((remove = talvik::test::buttonWithText(f.nav.get(), u"Remove"_s)));
    QTest::mouseClick(remove, Qt::LeftButton);
    // With the last area removed and the read successful, the note warns that nobody can be picked
    // up; a refused read gives a different note.
    TRY_COMPARE(areas->noteText(), u"No areas. Nobody can be picked up until one is added."_s);
  }

  // A boundary area keeps its shape: only its name and whether it is on change.
  void aBoundaryAreaChangesOnlyItsNameAndState() {
    Staff f;
    auto *screen = f.open<AdminDriveScreen>();
    TRY_VERIFY(screen->areasSection() && screen->areasSection()->areaCards().size() == 2);
    Staff::choose(screen->areasSection()->menuOf(u"abuja-amac"_s), u"Change"_s);
    DriveAreaEditorScreen *editor = nullptr;
    TRY_VERIFY((editor = f.nav->findChild<DriveAreaEditorScreen *>()) && editor->isVisible());
    QVERIFY(editor->isBoundary());
    // For a boundary area these accessors return null, so callers must test them before use.
    QVERIFY(!editor->cityField() && !editor->radiusSlider());
    // The stored outline is drawn as the map's first line. value(0) gives an empty line when there
    // is none, which then fails on the size.
    QCOMPARE(editor->map()->lines().value(0).points.size(), 5);
    editor->nameField()->setText(u"Abuja"_s);
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    TRY_VERIFY(f.snackText().contains(u"Abuja saved."_s));
    TRY_VERIFY(screen->areasSection()->areaCards().contains(u"Abuja | Abuja · Official boundary · On"_s));
    // The save must not turn the area into a circle: its kind is still "boundary" after the
    // rename.
    QCOMPARE(f.doc(u"driveAreas/abuja-amac"_s)->value(u"kind"_s).asString(), u"boundary"_s);
  }
};

TALVIK_TEST(AdminDriveScreenTest)
#include "tst_admin_drive_screen.moc"
