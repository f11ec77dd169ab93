// The driver application and the ride hub against the local cloud: what each shows, what it sends, and
// how it answers the server's refusals.
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>

#include "app/rides/drive_apply_screen.h"
#include "app/rides/drive_hub_screen.h"
#include "cloud/local/api/rides/drive_drivers.h"
#include "cloud/local/local_cloud.h"
#include "support/app_screen.h"
#include "support/kit_metatypes.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using talvik::test::waitUntil;

namespace drive_screen_tests {

namespace dd = cloud::local::drive_drivers;

// The base supplies the test cloud (bed), the navigator (nav) and ways to open screens and read
// snacks; this adds the people, direct access to the store and helpers that work the hub as a user
// would. All four people have the verified mark and there is no platform staff, so approvals are
// written to the store instead of requested.
struct RideScreens : talvik::test::AppScreenFixture {
  QString bola = bed.ensureAccount(u"bola"_s), mary = bed.ensureAccount(u"mary"_s), sam = bed.ensureAccount(u"sam"_s);
  QString dayo = bed.ensureAccount(u"dayo"_s);

  // Bola's uid is also the business id, so he is the owner without a roster entry. Mary and Sam
  // differ only in their role.
  RideScreens() {
    for (const auto &[uid, name] : {std::pair{bola, "bola"}, {mary, "mary"}, {sam, "sam"}, {dayo, "dayo"}}) {
      put(u"users/"_s + uid, {{"displayName", QString::fromLatin1(name).toUpper()}, {"username", name}, {"userVerified", true}});
      put(u"usernames/"_s + QString::fromLatin1(name), {{"uid", uid}});
    }
    put(u"businessProfiles/"_s + bola, {{"businessName", "Bola Cabs"}});
    put(u"businessMembers/%1/roster/%2"_s.arg(bola, mary), {{"uid", mary}, {"role", "manager"}, {"status", "active"}});
    put(u"businessMembers/%1/roster/%2"_s.arg(bola, sam), {{"uid", sam}, {"role", "staff"}, {"status", "active"}});
  }
  cloud::local::Store &store() { return bed.cloud().store(); }
  // Merges into an existing document. Tests use this to change one field, such as a row's status,
  // as if someone else had acted while the hub is open.
  void put(const QString &path, const kit::Map &data) {
    store().commit({cloud::local::Write::set(path, data, true)}, cloud::Caller::serverRights());
  }
  std::optional<kit::Map> doc(const QString &path) {
    const auto d = store().get(path, cloud::Caller::serverRights());
    return d ? std::optional<kit::Map>(d->data) : std::nullopt;
  }
  // Writes the approved state directly. Called again with another share, it changes what the
  // server holds without the open hub knowing, which the reload test relies on.
  void approvedOperator(double share = 80) {
    put(dd::operatorPath(bola), {{"status", "approved"}, {"businessName", "Bola Cabs"}, {"cities", kit::List{"Abuja"}},
                                 {"driverSharePercent", share}});
  }
  void row(const QString &uid, const QString &status) {
    put(dd::rowPath(bola, uid), {{"uid", uid}, {"businessId", bola}, {"displayName", "DAYO"}, {"status", status},
                                 {"licenceNumber", "LIC1"}, {"note", ""}, {"listedAt", "2026-12-01T10:00:00Z"},
                                 {"vehicle", kit::Map{{"make", "Toyota"}, {"model", "Corolla"}, {"colour", "Silver"}, {"plate", "ABJ1"}}}});
  }
  // Returns once the first answer has arrived, so callers can look for widgets at once. It suits
  // only people who may see the business; for an outsider no view would come and the wait would
  // fail.
  DriveHubScreen *openHub() {
    auto *hub = open<DriveHubScreen>([this] { return new DriveHubScreen(bola); });
    // QVERIFY leaves with a bare return, which a function returning a pointer cannot contain, so
    // the check is wrapped in a lambda that returns nothing.
    [&] { QVERIFY(waitUntil([hub] { return hub->view().has_value(); })); }();
    return hub;
  }
  QStringList texts(QWidget *root) {
    QStringList out;
    for (QLabel *l : root->findChildren<QLabel *>())
      if (l->isVisibleTo(root) && !l->text().isEmpty()) out << l->text();
    return out;
  }
  // Looked up afresh on each call because the field comes and goes with its dialog; null means
  // that no dialog is open.
  QLineEdit *askField() { return nav->findChild<QLineEdit *>(u"askField"_s); }
  // Types the answer into the page's one-field dialog and presses OK, or Cancel with none.
  void answer(const std::optional<QString> &text) {
    QVERIFY(waitUntil([this] { return askField() && askField()->isVisible(); }));
    if (text) {
      QTest::keyClicks(askField(), *text);
      talvik::test::visibleButton(nav.get(), u"askOk"_s)->click();
    } else {
      talvik::test::visibleButton(nav.get(), u"askCancel"_s)->click();
    }
    // Waits until the dialog is gone. Otherwise a second answer() straight after could find the
    // old field and type into it.
    QVERIFY(waitUntil([this] { return !askField(); }));
  }
  // Takes the first driver menu it finds, so it suits tests with one driver in the list. It is
  // null while no row has a menu.
  QMenu *menuOf(DriveHubScreen *hub) {
    auto *button = hub->findChild<QToolButton *>(u"driverMenu"_s);
    return button ? button->menu() : nullptr;
  }
  QStringList menuLabels(DriveHubScreen *hub) {
    QStringList out;
    if (QMenu *m = menuOf(hub))
      for (QAction *a : m->actions()) out << a->text();
    return out;
  }
  // Triggers the action without popping the menu up. The hub must have a driver row at this point,
  // as the menu is used unchecked.
  void choose(DriveHubScreen *hub, const QString &label) {
    for (QAction *a : menuOf(hub)->actions())
      if (a->text() == label) a->trigger();
  }
};

}  // namespace drive_screen_tests

using drive_screen_tests::RideScreens;
namespace dd = drive_screen_tests::dd;

// The screens run against the same kind of local cloud as the routes, so what a test sees has made
// the full trip: press, request, stored document, reply and redrawn screen. Since the replies
// arrive later, results are awaited with waitUntil and not checked straight after a click.
class DriveOperatorScreensTest : public QObject {
  Q_OBJECT
 private slots:
  void theApplicationNamesEachMissingFieldAndSendsNothing() {
    RideScreens f;
    f.bed.signInAs(u"dayo"_s);
    auto *screen = f.open<DriveApplyScreen>();
    // Three spaces must count as an empty field. Make is filled in properly, to show that a good
    // field gets no error beside the bad ones.
    QTest::keyClicks(screen->findChild<QLineEdit *>(u"licenceNumber"_s), u"   "_s);
    QTest::keyClicks(screen->findChild<QLineEdit *>(u"make"_s), u"Toyota"_s);
    talvik::test::visibleButton(screen, u"sendApplication"_s)->click();
    // Each field has a label named after it with "Error" added. A hidden label gives an empty
    // string, so comparing with QString() means "no error shown".
    const auto shownError = [screen](const char *key) {
      auto *label = screen->findChild<QLabel *>(QString::fromLatin1(key) + u"Error"_s);
      return label->isVisibleTo(screen) ? label->text() : QString();
    };
    QCOMPARE(shownError("licenceNumber"), u"Enter your licence number."_s);
    QCOMPARE(shownError("make"), QString());
    QCOMPARE(shownError("model"), u"Enter the model."_s);
    QCOMPARE(shownError("colour"), u"Enter the colour."_s);
    QCOMPARE(shownError("plate"), u"Enter the plate number."_s);
    for (const char *optional : {"licenceExpiry", "year", "city"}) QCOMPARE(shownError(optional), QString());
    // Lets any request that was sent by mistake run to its end first; without this the missing row
    // would prove nothing.
    talvik::test::runQueuedWork();
    QVERIFY(!f.doc(dd::rowPath(dd::ownCar, f.dayo)));
  }

  // Pushes the screen as a page, not just opens it, because the value it closes with is part of
  // what is tested.
  void theApplicationIsSentOnceAndClosesWithTrue() {
    RideScreens f;
    f.bed.signInAs(u"dayo"_s);
    std::shared_ptr<talvik::test::PushedPage> pushed = talvik::test::pushPage(*f.nav, [] { return new DriveApplyScreen; });
    f.nav->show();
    QCoreApplication::processEvents();
    QWidget *screen = pushed->screen;
    const auto type = [screen](const char *key, const QString &text) {
      QTest::keyClicks(screen->findChild<QLineEdit *>(QString::fromLatin1(key)), text);
    };
    type("licenceNumber", u"abc123 "_s);
    type("make", u"Toyota"_s);
    type("model", u"Corolla"_s);
    type("colour", u"Silver"_s);
    type("plate", u"ABJ-123-XY"_s);
    QPushButton *send = talvik::test::visibleButton(screen, u"sendApplication"_s);
    send->click();
    // Checked before the event loop runs again, so the button has to be disabled in the click
    // itself and not when the reply comes.
    QVERIFY(!send->isEnabled());  // a second press while sending does nothing
    QVERIFY(waitUntil([&] { return pushed->result.has_value(); }));
    // The page closes with true, which tells whoever opened it that an application was sent.
    QCOMPARE(*pushed->result, kit::Value(true));
    QVERIFY(f.snackText().contains(u"Application sent. Talvik will tell you once you are approved."_s));
    const auto row = f.doc(dd::rowPath(dd::ownCar, f.dayo));
    QVERIFY(row);
    QCOMPARE(row->value("status").asString(), u"accepted"_s);
    // Expiry, city and year were never typed. They read back as empty text, and the application is
    // accepted without them.
    QCOMPARE(row->value("licenceExpiry").asString(), QString());
    QCOMPARE(row->value("city").asString(), QString());
    QCOMPARE(row->value("vehicle").asMap().value("year").asString(), QString());

    // A second application is refused in the server's words; the form keeps its text.
    auto *again = f.open<DriveApplyScreen>();
    QTest::keyClicks(again->findChild<QLineEdit *>(u"licenceNumber"_s), u"X9"_s);
    // Any text will do here: the fields only have to pass the form's own checks so that the
    // request reaches the server and is refused there.
    for (const char *key : {"make", "model", "colour", "plate"})
      QTest::keyClicks(again->findChild<QLineEdit *>(QString::fromLatin1(key)), u"A"_s);
    // The message from the first application is cleared so that the wait below can only be met by
    // a new one.
    f.clearSnacks();
    talvik::test::visibleButton(again, u"sendApplication"_s)->click();
    QVERIFY(waitUntil([&] { return f.snackText().contains(u"Your application is with Talvik already."_s); }));
    // After a refusal the button works again and the text is still there, so the person can
    // correct it and resend without typing everything anew.
    QVERIFY(talvik::test::visibleButton(again, u"sendApplication"_s)->isEnabled());
    QCOMPARE(again->findChild<QLineEdit *>(u"licenceNumber"_s)->text(), u"X9"_s);
  }

  // One row per kind of caller, with the parts of the hub each should see. The second column is
  // the status of Dayo's row; empty means that no row is made.
  void theHubShowsWhatTheCallerMayDo_data() {
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("dayoRow");
    QTest::addColumn<bool>("driverCard");
    QTest::addColumn<bool>("operatorSection");
    QTest::addColumn<bool>("changeShare");
    QTest::addColumn<bool>("onlyManagers");
    QTest::newRow("owner") << u"bola"_s << QString() << false << true << true << false;
    // Differs from the owner in one place: a manager runs the drivers but gets no button to change
    // the share.
    QTest::newRow("manager") << u"mary"_s << QString() << false << true << false << false;
    // Sam belongs to the team but may not manage, so he gets a notice in place of the operator
    // section.
    QTest::newRow("team staff") << u"sam"_s << QString() << false << false << false << true;
    QTest::newRow("driver") << u"dayo"_s << u"approved"_s << true << false << false << false;
  }
  void theHubShowsWhatTheCallerMayDo() {
    QFETCH(QString, who);
    QFETCH(QString, dayoRow);
    QFETCH(bool, driverCard);
    QFETCH(bool, operatorSection);
    QFETCH(bool, changeShare);
    QFETCH(bool, onlyManagers);
    RideScreens f;
    f.approvedOperator();
    if (!dayoRow.isEmpty()) f.row(f.dayo, dayoRow);
    f.bed.signInAs(who);
    DriveHubScreen *hub = f.openHub();
    // Tests whether the widget exists at all, not whether it is visible: parts the caller may not
    // use are not built.
    QCOMPARE(hub->findChild<QWidget *>(u"driverModeCard"_s) != nullptr, driverCard);
    QCOMPARE(hub->findChild<QWidget *>(u"operatorSection"_s) != nullptr, operatorSection);
    QCOMPARE(hub->findChild<QWidget *>(u"changeShare"_s) != nullptr, changeShare);
    QCOMPARE(hub->findChild<QWidget *>(u"onlyManagers"_s) != nullptr, onlyManagers);
    if (driverCard) QCOMPARE(hub->findChild<QLabel *>(u"driverModeLine"_s)->text(), u"Approved. Go online to take rides."_s);
    if (operatorSection) {
      QVERIFY(f.texts(hub).contains(u"Drivers keep 80% of each fare"_s));
      QVERIFY(f.texts(hub).contains(u"Approved. Your drivers can take rides in Abuja."_s));
    }
  }

  // The list pulled down from its top asks again and shows the new answer; a short pull does nothing.
  void pullingTheListDownReloads() {
    RideScreens f;
    f.approvedOperator();
    f.bed.signInAs(u"bola"_s);
    DriveHubScreen *hub = f.openHub();
    QVERIFY(f.texts(hub).contains(u"Drivers keep 80% of each fare"_s));
    // Changes the stored share under the open hub. Its text stays at 80% until it asks again, so
    // seeing 70% later proves a reload.
    f.approvedOperator(70);
    QWidget *list = hub->findChild<QScrollArea *>(u"hubList"_s)->viewport();
    const int asked = hub->loadsAsked();
    // Presses at y = 20, drags down by the given distance and lets go.
    const auto pull = [&](int by) {
      QTest::mousePress(list, Qt::LeftButton, {}, QPoint(100, 20));
      // Built by hand so that the left button is in the held buttons and the list sees a drag. The
      // button before it is NoButton because a move is not caused by pressing one.
      QMouseEvent move(QEvent::MouseMove, QPointF(100, 20 + by), list->mapToGlobal(QPointF(100, 20 + by)), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(list, &move);
      QTest::mouseRelease(list, Qt::LeftButton, {}, QPoint(100, 20 + by));
    };
    // Half the threshold must not count as a pull: the number of loads asked for stays the same.
    pull(DriveHubScreen::pullToReload / 2);
    QCOMPARE(hub->loadsAsked(), asked);
    pull(DriveHubScreen::pullToReload + 10);
    // The request is counted as soon as the pull ends, and exactly once; the new text needs the
    // reply and is awaited below.
    QCOMPARE(hub->loadsAsked(), asked + 1);
    QVERIFY(waitUntil([&] { return f.texts(hub).contains(u"Drivers keep 70% of each fare"_s); }));
  }

  // Bola is owner and driver at once, so both parts of the hub must appear, with his own card on
  // top.
  void anOwnerWhoDrivesSeesTheirOwnLineAboveTheOperatorSection() {
    RideScreens f;
    f.approvedOperator();
    // Dayo's approved row is there as a decoy. If the card took the wrong row it would say
    // "Approved", not the sentence for Bola's invitation.
    f.row(f.dayo, u"approved"_s);
    f.put(dd::rowPath(f.bola, f.bola), {{"uid", f.bola}, {"businessId", f.bola}, {"displayName", "BOLA"}, {"status", "invited"},
                                        {"listedAt", "2026-12-02T10:00:00Z"}});
    f.bed.signInAs(u"bola"_s);
    DriveHubScreen *hub = f.openHub();
    QWidget *card = hub->findChild<QWidget *>(u"driverModeCard"_s);
    QWidget *section = hub->findChild<QWidget *>(u"operatorSection"_s);
    QVERIFY(card && section);
    QVERIFY(card->geometry().top() < section->geometry().top());
    QCOMPARE(hub->findChild<QLabel *>(u"driverModeLine"_s)->text(), u"You were listed. Accept to start."_s);
  }

  void anOutsiderGetsTheErrorPlaceholder() {
    RideScreens f;
    f.bed.signInAs(u"outsider"_s);
    // Opened directly and not with openHub, which waits for a view that an outsider never
    // receives.
    auto *hub = f.open<DriveHubScreen>([&f] { return new DriveHubScreen(f.bola); });
    QVERIFY(waitUntil([hub] { return hub->findChild<QWidget *>(u"hubError"_s) != nullptr; }));
    QVERIFY(f.texts(hub).contains(u"Could not load Talvik Ride"_s));
  }

  void theOwnerAppliesWithTheCitiesTyped() {
    RideScreens f;
    // Sets up a declined operator whose note the hub has to show above the offer to apply again.
    f.put(dd::operatorPath(f.bola), {{"status", "declined"}, {"businessName", "Bola Cabs"}, {"decisionNote", "Add your CAC number"}});
    f.bed.signInAs(u"bola"_s);
    DriveHubScreen *hub = f.openHub();
    QCOMPARE(hub->findChild<QLabel *>(u"lastApplication"_s)->text(), u"Last application: Add your CAC number"_s);
    talvik::test::visibleButton(hub, u"applyToRun"_s)->click();
    f.answer(u" Abuja, Kano ,"_s);
    QVERIFY(waitUntil([&] { return f.snackText().contains(u"Application sent. Talvik will review it."_s); }));
    // The answer " Abuja, Kano ," becomes two cities: the spaces are trimmed and the comma at the
    // end adds no blank one.
    QCOMPARE(f.doc(dd::operatorPath(f.bola))->value("cities").asList(), (kit::List{"Abuja", "Kano"}));
    // Nobody pressed refresh, so the hub has to reload by itself after sending. The label is
    // looked up on every try because it does not exist until the new view is drawn.
    QVERIFY(waitUntil([hub] {
      auto *line = hub->findChild<QLabel *>(u"operatorLine"_s);
      return line && line->text() == u"Application sent. Talvik is reviewing it."_s;
    }));
  }

  // Tests the parsing alone. An empty answer falls back to Abuja, while ",," gives an empty list:
  // something was typed, but it names no city.
  void theCitiesOfAnAnswer() {
    QCOMPARE(DriveHubScreen::citiesOf(QString()), QStringList{u"Abuja"_s});
    QCOMPARE(DriveHubScreen::citiesOf(u" Abuja, Kano ,"_s.trimmed()), (QStringList{u"Abuja"_s, u"Kano"_s}));
    QCOMPARE(DriveHubScreen::citiesOf(u",,"_s), QStringList{});
  }

  void aListedDriverAppearsAndTheMenuFollowsTheStatus() {
    RideScreens f;
    f.approvedOperator();
    f.bed.signInAs(u"mary"_s);
    DriveHubScreen *hub = f.openHub();
    QVERIFY(hub->findChild<QLabel *>(u"noDrivers"_s));
    // An unknown person: the sheet stays with the server's sentence.
    talvik::test::visibleButton(hub, u"listADriver"_s)->click();
    QVERIFY(waitUntil([&] { return f.nav->findChild<QLineEdit *>(u"driver"_s) != nullptr; }));
    // Searches from the navigator, because the sheet is opened over the hub.
    const auto sheetField = [&](const char *key) { return f.nav->findChild<QLineEdit *>(QString::fromLatin1(key)); };
    QTest::keyClicks(sheetField("driver"), u"@nobody"_s);
    QTest::keyClicks(sheetField("licenceNumber"), u"LIC9"_s);
    QTest::keyClicks(sheetField("make"), u"Toyota"_s);
    QTest::keyClicks(sheetField("model"), u"Corolla"_s);
    QTest::keyClicks(sheetField("plate"), u"ABJ1"_s);
    talvik::test::visibleButton(f.nav.get(), u"listDriver"_s)->click();
    QVERIFY(waitUntil([&] {
      auto *error = f.nav->findChild<QLabel *>(u"listDriverError"_s);
      return error && error->text() == u"We could not find a verified Talvik account for that. Drivers need the Talvik verification mark."_s;
    }));
    // Only the name is replaced. The second press succeeds with the licence and car typed before,
    // so the sheet must have kept them after the refusal.
    sheetField("driver")->setText(u"@dayo"_s);
    talvik::test::visibleButton(f.nav.get(), u"listDriver"_s)->click();
    QVERIFY(waitUntil([&] {
      return f.snackText().contains(u"Driver listed. They accept on their phone, then you approve them here."_s);
    }));
    QVERIFY(waitUntil([&] { return f.texts(hub).contains(u"Invited - waiting for them to accept"_s); }));
    QCOMPARE(hub->findChild<QLabel *>(u"driversHeading"_s)->text(), u"Drivers · 1"_s);
    // While the driver has not answered, removing them is all the manager can do; "Approve to
    // drive" appears once the row is "accepted".
    QCOMPARE(f.menuLabels(hub), QStringList{u"Remove"_s});

    // Dayo accepts on his side; after a refresh the manager approves, then a cancelled pause sends nothing.
    f.put(dd::rowPath(f.bola, f.dayo), {{"status", "accepted"}});
    // The acceptance was written straight to the store, so the hub has to be asked to load it.
    hub->findChild<QToolButton *>(u"refresh"_s)->click();
    QVERIFY(waitUntil([&] { return f.menuLabels(hub) == QStringList{u"Approve to drive"_s, u"Remove"_s}; }));
    f.choose(hub, u"Approve to drive"_s);
    QVERIFY(waitUntil([&] { return f.texts(hub).contains(u"Approved to drive"_s); }));
    QCOMPARE(f.doc(dd::rowPath(f.bola, f.dayo))->value("status").asString(), u"approved"_s);
    QCOMPARE(f.menuLabels(hub), (QStringList{u"Pause"_s, u"Remove"_s}));
    // Tries two ways of not giving a reason, Cancel and then a note of spaces. Neither may pause
    // the driver, since a pause needs a note.
    f.choose(hub, u"Pause"_s);
    f.answer(std::nullopt);
    f.choose(hub, u"Pause"_s);
    f.answer(u"   "_s);
    // Gives a request sent by mistake the chance to arrive, so that "approved" below really means
    // nothing was sent.
    talvik::test::runQueuedWork();
    QCOMPARE(f.doc(dd::rowPath(f.bola, f.dayo))->value("status").asString(), u"approved"_s);
    f.choose(hub, u"Pause"_s);
    f.answer(u"Late twice"_s);
    // A paused driver can be put back or removed, and the choice to pause is gone, so the menu has
    // followed the new status.
    QVERIFY(waitUntil([&] { return f.menuLabels(hub) == QStringList{u"Put back on the road"_s, u"Remove"_s}; }));
    QCOMPARE(f.doc(dd::rowPath(f.bola, f.dayo))->value("note").asString(), u"Late twice"_s);
  }

  // Covers three answers: a share within bounds, text that is no number, and a number the server
  // refuses.
  void theOwnerSetsTheShareAndTheServerBoundsIt() {
    RideScreens f;
    f.approvedOperator();
    f.bed.signInAs(u"bola"_s);
    DriveHubScreen *hub = f.openHub();
    talvik::test::visibleButton(hub, u"changeShare"_s)->click();
    f.answer(u"75.5"_s);
    // The screen rounds to a whole percent, so 75.5 is shown as 76, while the exact 75.5 is what
    // gets stored.
    QVERIFY(waitUntil([&] { return f.snackText().contains(u"Driver share set to 76%."_s); }));
    QCOMPARE(f.doc(dd::operatorPath(f.bola))->value("driverSharePercent").asDouble(), 75.5);
    QVERIFY(waitUntil([&] { return f.texts(hub).contains(u"Drivers keep 76% of each fare"_s); }));
    // Words do nothing; a share out of bounds is the server's refusal.
    f.clearSnacks();
    talvik::test::visibleButton(hub, u"changeShare"_s)->click();
    f.answer(u"abc"_s);
    talvik::test::runQueuedWork();
    // The snacks were cleared beforehand, so an empty text shows that "abc" led to neither a
    // success message nor an error.
    QCOMPARE(f.snackText(), QString());
    talvik::test::visibleButton(hub, u"changeShare"_s)->click();
    // The form sends 95 as it is and leaves the limits to the server, whose sentence is shown. The
    // stored share stays at 75.5.
    f.answer(u"95"_s);
    QVERIFY(waitUntil([&] { return f.snackText().contains(u"Set a share between 50% and 85%."_s); }));
    QCOMPARE(f.doc(dd::operatorPath(f.bola))->value("driverSharePercent").asDouble(), 75.5);
  }
};

TALVIK_TEST(DriveOperatorScreensTest)
#include "tst_drive_operator_screens.moc"
