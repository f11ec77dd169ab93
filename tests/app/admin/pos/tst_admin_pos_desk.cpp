// The card-terminal desk over a cloud whose server computes and decides everything: who sees the tool
// menu, the overview's tiles and the terminals that need a look, the terminal sheet's actions, the
// terminals tab's filter and search, the stock import's check and import, and a device issued to an
// application.
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include "app/admin/admin_service.h"
#include "app/admin/pos/admin_pos_applications_tab.h"
#include "app/admin/pos/admin_pos_import_sheet.h"
#include "app/admin/pos/admin_pos_screen.h"
#include "app/admin/pos/admin_pos_terminal_sheet.h"
#include "app/admin/pos/admin_pos_terminals_tab.h"
#include "app/admin/pos/admin_pos_views.h"
#include "cloud/local/api/common/pos_terminals.h"
#include "kit/clock.h"
#include "kit/ui/motion.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using kit::test::await;
using talvik::test::AppScreenFixture;

namespace pos_desk_screen_tests {

// A signed-in staff member over a small seeded cloud: one verified business, one stock device
// (BOX1), one pending shop terminal (SHOP1) and one card event. The tests' expected numbers rest
// on these seeds, so one more terminal here shifts tile counts, row counts and the "Issue from
// stock (1)" label.
struct DeskBed : AppScreenFixture {
  QString me, bola;
  // The flag picks the person and the right they hold: true signs in carol and gives her isAdmin,
  // false signs in dan and gives him posOperator. The role and the seeds are written before a test
  // opens the desk, so the first load already finds them.
  explicit DeskBed(bool fullAdmin) : AppScreenFixture({}, QSize(900, 1000)) {
    bola = bed.ensureAccount("bola");
    me = bed.signInAs(fullAdmin ? "carol" : "dan");
    put("users/" + me, fullAdmin ? kit::Map{{"isAdmin", true}} : kit::Map{{"posOperator", true}});
    put("businessProfiles/" + bola, {{"ownerId", bola}, {"businessName", "Bola Stores"}, {"status", "verified"}});
    const QDateTime now = kit::Clock::nowUtc();
    // The two updatedAt times differ by ten seconds, so the terminals never tie on them.
    terminal("BOX1", {{"status", "stock"}, {"deviceModel", "OlivePay i9100"}, {"updatedAt", kit::isoUtc(now.addSecs(-30))}});
    terminal("SHOP1", {{"status", "pending"}, {"businessId", bola}, {"terminalId", "2035BT56"}, {"updatedAt", kit::isoUtc(now.addSecs(-20))}});
    // STRANGER matches neither seeded terminal, and a receipt one minute ago falls inside the
    // seven-day window. That gives the "Unassigned, 7 d" tile something to count, while code 00
    // leaves "Refused, 7 d" without a warning colour.
    put("posCardEvents/e1", {{"type", "PURCHASE"}, {"code", "00"}, {"state", "unassigned_terminal"}, {"serial", "STRANGER"},
                             {"receivedAt", kit::isoUtc(now.addSecs(-60))}});
  }
  // Writes straight into the cloud's store with server rights instead of going through the
  // signed-in person's session, so a test can seed roles and other people's documents whoever is
  // signed in.
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({cloud::local::Write::set(path, data, true)}, cloud::local::Caller::serverRights());
  }
  // The document's key comes from terminalKey, the same function the assertions use to read a
  // device back, so seeding and checking cannot drift apart. The fields are taken by value, so
  // adding the serial leaves the caller's map alone.
  void terminal(const QString &serial, kit::Map fields) {
    fields.insert("serial", serial);
    put("posTerminals/" + cloud::local::pos_terminals::terminalKey(serial), fields);
  }
  // Reads what the server really holds, past anything the desk shows. A missing document comes
  // back as an empty map, so a check that a field is empty proves little unless another check
  // finds a filled field on the same document.
  kit::Map stored(const QString &path) {
    const auto d = bed.cloud().store().get(path, cloud::local::Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  // Returns once the desk has reached its list state, so callers can use its tabs straight away. A
  // desk that never loads ends the run here, because the tests use the returned screen without a
  // null check.
  AdminPosScreen *openDesk() {
    auto *screen = open<AdminPosScreen>();
    if (!talvik::test::waitUntil([screen] { return screen->shownState() == u"list"_s; })) qFatal("the desk never loaded");
    return screen;
  }
  // Waits for a visible widget of type W under the navigator and gives null when none appears in
  // time. Without a name the type alone decides; if several match, the last one found wins. Hidden
  // widgets are passed over, so a field that is expected to be hidden has to be looked up with
  // findChild instead.
  template <class W>
  W *shown(const QString &name = {}) {
    W *found = nullptr;
    const bool ok = talvik::test::waitUntil([&] {
      for (W *w : nav->findChildren<W *>(name))
        if (w->isVisible()) found = w;
      return found != nullptr;
    });
    return ok ? found : nullptr;
  }
  // Presses the button through click(), not through a mouse event, so it need not be scrolled into
  // view. Qt ignores click() on a disabled button, so callers wait for the effect and do not take
  // the press as proof.
  void click(QWidget *root, const QString &text) {
    QPushButton *b = talvik::test::buttonWithText(root, text);
    if (!b) qFatal("no button %s", qPrintable(text));
    b->click();
  }
};

}  // namespace pos_desk_screen_tests

using pos_desk_screen_tests::DeskBed;

// The slots that need a desk each build their own DeskBed, so nothing one test stores or changes
// reaches the next, and they can run alone or in any order.
class AdminPosDeskTest : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test runs this once before the other slots. With motion off, a sheet does not have to
  // finish an animation before the tests look at it or press its buttons.
  void initTestCase() { kit::Motion::setEnabled(false); }

  // One fixed "now" is passed to every call, so the results do not depend on how long the test
  // takes. The values sit on the edges: 59 s is still "just now", as is a time two minutes ahead;
  // 23 h 59 min is cut down to 23 h, not rounded up; and at seven days the relative wording gives
  // way to a date.
  void timesAndAmountsReadAsTheDeskWritesThem() {
    const QDateTime now = QDateTime::currentDateTime();
    QCOMPARE(admin_pos::when(std::nullopt, now), u"never"_s);
    QCOMPARE(admin_pos::when(now.addSecs(-59), now), u"just now"_s);
    QCOMPARE(admin_pos::when(now.addSecs(120), now), u"just now"_s);
    QCOMPARE(admin_pos::when(now.addSecs(-5 * 60), now), u"5 min ago"_s);
    QCOMPARE(admin_pos::when(now.addSecs(-60 * 60), now), u"1 h ago"_s);
    QCOMPARE(admin_pos::when(now.addSecs(-(23 * 3600 + 59 * 60)), now), u"23 h ago"_s);
    QCOMPARE(admin_pos::when(now.addDays(-6), now), u"6 d ago"_s);
    QCOMPARE(admin_pos::when(now.addDays(-7), now), now.addDays(-7).toString(u"d MMM, HH:mm"_s));
    // Amounts are held in kobo, 100 to the naira: 150000 / 100 is ₦1,500.00, and 5 keeps its
    // leading zeros as ₦0.05.
    QCOMPARE(admin_pos::naira(150000), u"₦1,500.00"_s);
    QCOMPARE(admin_pos::naira(5), u"₦0.05"_s);
    // The way back drops the currency sign and the thousands comma, then multiplies: 150,000 × 100
    // = 15,000,000 kobo. An empty field counts as 0, not as an error.
    QCOMPARE(admin_pos::typedNairaAsKobo(u"₦150,000"_s), qint64(15000000));
    QCOMPARE(admin_pos::typedNairaAsKobo(u""_s), qint64(0));
  }

  void anOperatorGetsTheDeskWithoutTheToolMenuAndSeesWhatNeedsALook() {
    DeskBed f(false);
    AdminPosScreen *desk = f.openDesk();
    QVERIFY(!desk->toolMenuShown());
    QVERIFY(!desk->accessShown());
    QVERIFY(!desk->reportButton()->isHidden());
    QStringList tabs;
    for (int i = 0; i < desk->tabs()->count(); ++i) tabs << desk->tabs()->tabText(i);
    // The order matters as much as the names: other tests call showTab(1) for Terminals and
    // showTab(2) for Applications.
    QCOMPARE(tabs, (QStringList{u"Overview"_s, u"Terminals"_s, u"Applications"_s, u"Notifications"_s, u"Checks"_s}));
    QVERIFY(desk->eventsTab() && desk->checksTab());
    AdminPosOverviewTab *o = desk->overviewTab();
    // Two devices are seeded but this tile reads 1, because the stock device is counted under "In
    // stock" and not among the terminals.
    QCOMPARE(o->tileNumber(u"Terminals"_s)->text(), u"1"_s);
    QCOMPARE(o->tileNumber(u"In stock"_s)->text(), u"1"_s);
    QCOMPARE(o->tileNumber(u"Pending"_s)->property("inkColour").toString(), admin_pos::amber.name());
    QCOMPARE(o->tileNumber(u"Unassigned, 7 d"_s)->property("inkColour").toString(), admin_pos::red.name());
    // A tile with nothing to warn about carries no ink colour at all, hence the empty string.
    QCOMPARE(o->tileNumber(u"Refused, 7 d"_s)->property("inkColour").toString(), QString());
    QVERIFY(o->asOfText().startsWith(u"As of "_s));
    // The pending shop terminal needs a look; the stock device does not.
    const QList<AdminPosTerminalRow *> rows = o->rows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0]->titleText(), u"Bola Stores"_s);
    QCOMPARE(rows[0]->identityText(), u"Serial SHOP1 · TID 2035BT56"_s);
    QCOMPARE(rows[0]->chipTexts(), QStringList{u"Awaiting approval"_s});
    QVERIFY(rows[0]->weekText().startsWith(u"Last seen never · 0 approved, 0 declined this week"_s));

    // Approving from the sheet: the server approves, the desk reads the overview again.
    rows[0]->open();
    auto *sheet = f.shown<AdminPosTerminalSheet>();
    QVERIFY(sheet);
    // The sheet's buttons follow the terminal's status. A pending one can be approved or given
    // another TID, but there is nothing yet to suspend or reinstate, and button() gives null for
    // those two.
    QVERIFY(sheet->button(u"Approve"_s));
    QVERIFY(!sheet->button(u"Suspend"_s));
    QVERIFY(!sheet->button(u"Reinstate"_s));
    QVERIFY(sheet->button(u"Change TID"_s));
    // The sales lines arrive after the sheet has opened, so they are waited for and not read at
    // once.
    QVERIFY(talvik::test::waitUntil([sheet] { return sheet->lineTexts().contains(u"No card sales yet."_s); }));
    sheet->button(u"Approve"_s)->click();
    QVERIFY(talvik::test::waitUntil([&] { return f.snackText().contains(u"Done."_s); }));
    QCOMPARE(f.stored("posTerminals/" + cloud::local::pos_terminals::terminalKey("SHOP1")).value("status").asString(), u"approved"_s);
    // The tile is looked up again on each try and checked for null, because the overview is read
    // anew after the approval and may not have its tiles at that moment.
    QVERIFY(talvik::test::waitUntil([o] { return o->tileNumber(u"Approved"_s) && o->tileNumber(u"Approved"_s)->text() == u"1"_s; }));
    QVERIFY(talvik::test::waitUntil([o] { return o->rows().isEmpty(); }));
  }

  void aRefusedTerminalActionKeepsTheSheetOpenWithTheServersSentence() {
    DeskBed f(true);
    AdminPosScreen *desk = f.openDesk();
    // The list can be up before the desk knows that this person is an administrator, so the tool
    // menu is waited for. The access button is checked only after that.
    QVERIFY(talvik::test::waitUntil([desk] { return desk->toolMenuShown(); }));
    QVERIFY(desk->accessShown());
    desk->showTab(1);
    AdminPosTerminalsTab *tab = desk->terminalsTab();
    tab->setFilter(u"stock"_s);
    QCOMPARE(tab->rows().size(), 1);
    // The search trims its text and ignores case, so "  box1 " still finds BOX1.
    tab->searchField()->setText(u"  box1 "_s);
    QCOMPARE(tab->rows().size(), 1);
    tab->searchField()->setText(u"i9100"_s);  // the model is not searched
    QVERIFY(tab->rows().isEmpty());
    QVERIFY(tab->findChild<QAbstractButton *>(u"posFilter_all"_s));
    tab->setFilter(u"all"_s);
    // Part of a terminal ID is enough, in either case: "2035bt" finds SHOP1 by its 2035BT56. The
    // filter has to be back on "all" first, since SHOP1 is pending and the stock filter would hide
    // it.
    tab->searchField()->setText(u"2035bt"_s);
    QCOMPARE(tab->rows().size(), 1);
    // A stock device has no business: approving it is refused by the server.
    tab->searchField()->clear();
    tab->setFilter(u"stock"_s);
    tab->rows()[0]->open();
    auto *sheet = f.shown<AdminPosTerminalSheet>();
    QVERIFY(sheet);
    sheet->button(u"Approve"_s)->click();
    QVERIFY(talvik::test::waitUntil([&] { return f.snackText().contains(u"Say which business holds this terminal."_s); }));
    // After a refusal the sheet must be usable again: still open, no longer busy, and with the tab
    // behind it on the filter the person had chosen.
    QVERIFY(sheet->isVisible());
    QVERIFY(!sheet->busy());
    QCOMPARE(tab->filter(), u"stock"_s);
  }

  void aDeviceAddedToStockKeepsToItsProvider() {
    DeskBed f(false);
    AdminPosScreen *desk = f.openDesk();
    desk->showTab(1);
    desk->terminalsTab()->actionChip(u"Add to stock"_s)->click();
    auto *serial = f.shown<QLineEdit>(u"posStockSerial"_s);
    QVERIFY(serial);
    // The serial is typed with spaces around it and read back below under the key of plain K11NEW,
    // which shows that they are trimmed on the way.
    serial->setText(u" K11NEW "_s);
    // The TID is typed before the provider is changed on purpose. Choosing Flutterwave hides this
    // field, and the stored terminalId must then be empty, so text left behind in the hidden field
    // is not sent.
    f.shown<QLineEdit>(u"posStockTid"_s)->setText(u"2035BT90"_s);
    f.shown<QLineEdit>(u"posStockCost"_s)->setText(u"₦150,000"_s);
    f.shown<QPushButton>(u"posStockFlutterwave"_s)->click();
    // findChild is used here because shown() returns visible widgets only and would wait in vain
    // for this one.
    QVERIFY(!serial->window()->findChild<QLineEdit *>(u"posStockTid"_s)->isVisible());
    QCOMPARE(serial->window()->findChild<QLineEdit *>(u"posStockModel"_s)->text(), u"HorizonPay K11"_s);
    f.click(serial->window(), u"Add to stock"_s);
    QVERIFY(talvik::test::waitUntil([&] { return f.snackText().contains(u"In stock."_s); }));
    const kit::Map device = f.stored("posTerminals/" + cloud::local::pos_terminals::terminalKey("K11NEW"));
    QCOMPARE(device.value("provider").asString(), u"flutterwave"_s);
    QCOMPARE(device.value("costKobo").asInt(), 15000000);
    QCOMPARE(device.value("terminalId").asString(), QString());
    // BOX1 and the new device make two, which also shows that the overview was read again without
    // a reload by hand.
    QVERIFY(talvik::test::waitUntil([desk] { return desk->overviewTab()->tileNumber(u"In stock"_s)->text() == u"2"_s; }));
  }

  void aPastedListIsCheckedThenImportedAndTheDeskReloads() {
    DeskBed f(false);
    AdminPosScreen *desk = f.openDesk();
    desk->showTab(1);
    desk->terminalsTab()->actionChip(u"Import a list"_s)->click();
    auto *sheet = f.shown<AdminPosImportSheet>();
    QVERIFY(sheet);
    // A model typed by hand does not survive a choice of provider: each choice puts that
    // provider's own device name in the field.
    sheet->modelField()->setText(u"My model"_s);
    sheet->chooseProvider(u"flutterwave"_s);
    QCOMPARE(sheet->modelField()->text(), u"HorizonPay K11"_s);
    sheet->chooseProvider(u"olive"_s);
    QCOMPARE(sheet->modelField()->text(), u"OlivePay i9100"_s);
    QCOMPARE(sheet->mainButton()->text(), u"Check the list"_s);
    // One line for each outcome: NEW1 is new with a TID after the tab, NEW2 is new with a serial
    // alone, BOX1 is already in stock and gets updated, and SHOP1 is refused because a business
    // holds it. The button counts what will be written, 2 new + 1 updated = 3.
    sheet->pasteBox()->setPlainText(u"NEW1\t2035BT70\nNEW2\nBOX1\nSHOP1\n"_s);
    sheet->mainButton()->click();
    QVERIFY(talvik::test::waitUntil([sheet] { return !sheet->headingText().isEmpty(); }));
    QCOMPARE(sheet->headingText(), u"Ready to add 2 new and update 1. 1 will be left out."_s);
    QCOMPARE(sheet->mainButton()->text(), u"Add 3 to stock"_s);
    QCOMPARE(sheet->resultLines(), (QStringList{u"NEW1: new"_s, u"NEW2: new"_s, u"BOX1: already listed, updated"_s,
                                                u"SHOP1: Already with a business."_s}));
    // Any edit forgets the check.
    sheet->pasteBox()->appendPlainText(u"NEW3"_s);
    QCOMPARE(sheet->mainButton()->text(), u"Check the list"_s);
    QVERIFY(sheet->headingText().isEmpty());
    sheet->mainButton()->click();
    QVERIFY(talvik::test::waitUntil([sheet] { return sheet->mainButton()->text() == u"Add 4 to stock"_s; }));
    sheet->mainButton()->click();
    QVERIFY(talvik::test::waitUntil([sheet] { return sheet->mainButton()->text() == u"Done"_s; }));
    QCOMPARE(sheet->headingText(), u"Added 3, updated 1. 1 left out."_s);
    QCOMPARE(f.stored("posTerminals/" + cloud::local::pos_terminals::terminalKey("NEW1")).value("terminalId").asString(), u"2035BT70"_s);
    sheet->mainButton()->click();
    // BOX1 was in stock before, so the update adds nothing: 1 + 3 new devices = 4.
    QVERIFY(talvik::test::waitUntil([desk] { return desk->overviewTab()->tileNumber(u"In stock"_s)->text() == u"4"_s; }));
  }

  // Approve and Decline are told apart at a glance: filled and outlined, in different inks; and the
  // overview's tiles show their whole labels at the desk's narrowest.
  void theDecisionsLookApartAndTheTilesAreWhole() {
    // The application is seeded as "applied", where both decisions are open to the operator.
    DeskBed f(false);
    f.put("posApplications/a1", {{"businessId", f.bola}, {"businessName", "Bola Stores"}, {"status", "applied"}, {"plan", "rent"},
                                 {"monthlyVolumeKobo", 50000000}, {"address", "12 Broad St"}, {"holderName", "Bola"},
                                 {"appliedAt", kit::isoUtc(kit::Clock::nowUtc().addSecs(-3600))}});
    AdminPosScreen *desk = f.openDesk();
    // A label narrower than its text's advance would be cut off or shortened, and a comparison of
    // the text alone would not notice it.
    for (QLabel *label : desk->overviewTab()->findChildren<QLabel *>(u"posTileLabel"_s))
      QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()), qPrintable(label->text()));
    desk->showTab(2);
    AdminPosApplicationsTab *tab = desk->applicationsTab();
    QVERIFY(talvik::test::waitUntil([tab] { return tab->rowTitles().size() == 1; }));
    tab->openRow(0);
    auto *sheet = f.shown<AdminPosApplicationSheet>();
    QVERIFY(sheet);
    QPushButton *approve = talvik::test::buttonWithText(sheet, u"Approve"_s);
    QPushButton *decline = talvik::test::buttonWithText(sheet, u"Decline"_s);
    QVERIFY(approve && decline);
    QCOMPARE(approve->property("decision").toString(), u"approve"_s);
    QCOMPARE(decline->property("decision").toString(), u"refuse"_s);
    // Both buttons are painted to images and sampled in the middle column, three pixels down,
    // which reads the button's ground near its top edge and not the lettering.
    const QImage a = approve->grab().toImage(), d = decline->grab().toImage();
    const QColor aGround = a.pixelColor(a.width() / 2, 3), dGround = d.pixelColor(d.width() / 2, 3);
    QVERIFY2(aGround != dGround, qPrintable(aGround.name() + u" "_s + dGround.name()));
  }

  void anApprovedApplicationGetsADeviceFromStock() {
    DeskBed f(false);
    // The empty business name is there for the row title, which then falls back to the business
    // id. The second application is declined, so the tab's first view must leave it out and show
    // one row.
    f.put("posApplications/a1", {{"businessId", f.bola}, {"businessName", ""}, {"status", "approved"}, {"plan", "rent"},
                                 {"monthlyVolumeKobo", 50000000}, {"address", "12 Broad St"}, {"holderName", "Bola"},
                                 {"appliedAt", kit::isoUtc(kit::Clock::nowUtc().addSecs(-3600))}});
    f.put("posApplications/a2", {{"businessId", "someone"}, {"businessName", "Old Shop"}, {"status", "declined"}});
    AdminPosScreen *desk = f.openDesk();
    desk->showTab(2);
    AdminPosApplicationsTab *tab = desk->applicationsTab();
    QVERIFY(talvik::test::waitUntil([tab] { return tab->rowTitles().size() == 1; }));
    tab->setFilter(u"all"_s);
    QCOMPARE(tab->rowTitles().size(), 2);
    tab->setFilter(u"issued"_s);
    QVERIFY(tab->rowTitles().isEmpty());
    tab->setFilter(u"open"_s);
    QCOMPARE(tab->rowTitles(), QStringList{f.bola});  // no name: the business id
    tab->openRow(0);
    auto *sheet = f.shown<AdminPosApplicationSheet>();
    QVERIFY(sheet);
    // The number in the label is the count of devices in stock, here BOX1 alone. Decline is still
    // offered after approval, as long as no device has been issued.
    QVERIFY(talvik::test::buttonWithText(sheet, u"Issue from stock (1)"_s));
    QVERIFY(talvik::test::buttonWithText(sheet, u"Decline"_s));
    // The seeded 50,000,000 kobo / 100 = ₦500,000.00.
    QVERIFY(sheet->lineTexts().contains(u"₦500,000.00 a month"_s));
    f.click(sheet, u"Issue from stock (1)"_s);
    auto *serial = f.shown<QLineEdit>(u"posIssueSerial"_s);
    QVERIFY(serial);
    // The dialog proposes the stock device by itself. Only the deposit is typed, so the monthly
    // fee stays blank and must be stored as nothing or as 0.
    QCOMPARE(serial->text(), u"BOX1"_s);
    f.shown<QLineEdit>(u"posIssueDeposit"_s)->setText(u"1,500"_s);
    f.click(serial->window(), u"Issue"_s);
    QVERIFY(talvik::test::waitUntil([&] { return f.snackText().contains(u"Done."_s); }));
    // One Issue changes two documents: the device becomes approved and belongs to the applicant,
    // and the application becomes issued. The row then leaves the "open" filter and the stock tile
    // falls from 1 to 0.
    const kit::Map device = f.stored("posTerminals/" + cloud::local::pos_terminals::terminalKey("BOX1"));
    QCOMPARE(device.value("status").asString(), u"approved"_s);
    QCOMPARE(device.value("businessId").asString(), f.bola);
    QCOMPARE(device.value("depositKobo").asInt(), 150000);
    QVERIFY(!device.contains("monthlyFeeKobo") || device.value("monthlyFeeKobo").asInt() == 0);
    QCOMPARE(f.stored("posApplications/a1").value("status").asString(), u"issued"_s);
    QVERIFY(talvik::test::waitUntil([tab] { return tab->rowTitles().isEmpty(); }));
    QVERIFY(talvik::test::waitUntil([desk] { return desk->overviewTab()->tileNumber(u"In stock"_s)->text() == u"0"_s; }));
  }
};

// The class has Q_OBJECT inside a .cpp file, so its moc output has to be included below the class,
// or the slots could not be found and linked.
TALVIK_TEST(AdminPosDeskTest)
#include "tst_admin_pos_desk.moc"
