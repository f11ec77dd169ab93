/*
 * Checks the privacy settings screen against the stored user document: seven switches, the list of
 * blocked people, the colours after a theme change and the signed-out state. The switch tests run
 * from data tables, and each table row builds a fresh fixture, so no stored value carries over. A
 * clicked switch is followed from its disabled state through the snack bar to the server's copy.
 * The list tests change documents and watch the model through persistent indexes, which show
 * whether a row keeps its identity when others come and go. The theme belongs to the whole
 * application and outlives a fixture.
 */
#include <QApplication>
#include <QCheckBox>
#include <QListView>
#include <QPersistentModelIndex>
#include <QScrollArea>
#include <QSignalSpy>

#include "account_fixture.h"
#include "app/accounts/settings/privacy_settings_screen.h"
#include "app/common/app_loading_states.h"
#include "app/theme/talvik_theme.h"
#include "kit/ui/live_list_model.h"
#include "kit/ui/theme.h"
#include "support/kit_metatypes.h"
#include "support/test_main.h"
#include "support/wait.h"

using accounttest::buttonWithText;
using accounttest::AccountFixture;

namespace {

// The order matters: the "shown" column of storedValuesAndDefaults is matched to these names by
// position.
const QStringList allSwitches{"privacyShowPresence", "privacyShowPhone",      "privacyShowEmail",     "privacyDiscoverable",
                              "notificationsEnabled", "talvikUpdatesEnabled", "hideMoneyAlertAmounts"};

// For a row that does not exist the index is invalid and its data() is empty, so the helpers below
// can be polled before the list has filled.
QModelIndex rowAt(PrivacySettingsScreen *screen, int row) { return screen->blockedRows()->index(row, 0); }
QString titleOf(PrivacySettingsScreen *screen, int row) { return rowAt(screen, row).data().toString(); }
QString faceOf(PrivacySettingsScreen *screen, int row) {
  return rowAt(screen, row).data(PrivacySettingsScreen::blockedFaceRole).toString();
}
QString idOf(PrivacySettingsScreen *screen, int row) {
  // Takes everything after the first slash of the row's key, so a key ending in "/cy" gives "cy".
  return rowAt(screen, row).data(kit::ui::LiveListModel::KeyRole).toString().section('/', 1);
}
// Clicks the row's button (Unblock, Retry) where the list paints it.
void clickAction(PrivacySettingsScreen *screen, int row) {
  // A click has to land inside the visible viewport, so the list is scrolled into view first. The
  // events are processed before the button's rectangle is read, because scrolling can move it.
  if (auto *scroll = screen->findChild<QScrollArea *>()) scroll->ensureWidgetVisible(screen->blockedListView(), 0, 200);
  QCoreApplication::processEvents();
  const QRect button = screen->blockedActionRect(row);
  // A failed check here leaves this helper but not the calling test; the caller's next wait then
  // runs without the click having happened.
  QVERIFY(!button.isEmpty());
  QTest::mouseClick(screen->blockedListView()->viewport(), Qt::LeftButton, {}, button.center());
}

}  // namespace

class PrivacySettingsScreenTest : public QObject {
  Q_OBJECT

 private slots:
  void storedValuesAndDefaults_data() {
    QTest::addColumn<kit::Map>("doc");
    QTest::addColumn<QList<bool>>("shown");  // in the order of allSwitches
    // Presence, discoverability and both kinds of notifications are on by default; phone, e-mail
    // and the hiding of amounts are off.
    QTest::newRow("no fields") << kit::Map{} << QList<bool>{true, false, false, true, true, true, false};
    // Values that are not booleans are ignored and the defaults stay: "no" does not hide presence,
    // and 1 does not hide amounts.
    QTest::newRow("not booleans") << kit::Map{{"privacyShowPhone", "true"}, {"privacyShowPresence", "no"}, {"hideMoneyAlertAmounts", 1}}
                                  << QList<bool>{true, false, false, true, true, true, false};
    // Each value is the opposite of its default, so a switch that ignored its stored field would
    // show up.
    QTest::newRow("all flipped") << kit::Map{{"privacyShowPresence", false}, {"privacyShowPhone", true},
                                             {"privacyShowEmail", true},     {"privacyDiscoverable", false},
                                             {"notificationsEnabled", false}, {"talvikUpdatesEnabled", false},
                                             {"hideMoneyAlertAmounts", true}}
                                 << QList<bool>{false, true, true, false, false, false, true};
  }
  void storedValuesAndDefaults() {
    QFETCH(kit::Map, doc);
    QFETCH(QList<bool>, shown);
    AccountFixture f;
    // The owner's id is known only once the fixture exists, so it is added here to this run's own
    // copy of the table's map.
    doc.insert("uid", f.uid);
    f.serverSet("users/" + f.uid, doc);
    auto *screen = f.open<PrivacySettingsScreen>();
    TRY_COMPARE(screen->shownState(), QString("ready"));
    talvik::test::runQueuedWork();
    for (int i = 0; i < allSwitches.size(); ++i) QVERIFY2(screen->switchFor(allSwitches[i])->isChecked() == shown[i], qPrintable(allSwitches[i]));
    QCOMPARE(screen->findChild<QLabel *>("blockedSubtitle")->text(), QString("No one is blocked."));
    // The screen can hold several empty states at once, so one with the right title counts only if
    // it is visible.
    bool emptyShown = false;
    for (auto *e : screen->findChildren<AppEmptyState *>())
      if (e->title() == "No blocked users" && e->isVisibleTo(screen)) emptyShown = true;
    QVERIFY(emptyShown);
  }

  void switchWrites_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("value");
    QTest::addColumn<QString>("success");
    QTest::addColumn<QStringList>("heldWith");  // the other switches disabled while it is written
    QTest::newRow("presence off") << "privacyShowPresence" << false << "Presence hidden" << QStringList{};
    // Phone, e-mail and discoverability share one lock: writing any of them disables the other
    // two. The remaining switches lock only themselves.
    QTest::newRow("phone on") << "privacyShowPhone" << true << "Phone number visible"
                              << QStringList{"privacyShowEmail", "privacyDiscoverable"};
    QTest::newRow("email on") << "privacyShowEmail" << true << "Email visible" << QStringList{"privacyShowPhone", "privacyDiscoverable"};
    QTest::newRow("suggestions off") << "privacyDiscoverable" << false << "You will not be suggested to new people"
                                     << QStringList{"privacyShowPhone", "privacyShowEmail"};
    QTest::newRow("notifications off") << "notificationsEnabled" << false << "Notifications disabled" << QStringList{};
    QTest::newRow("updates off") << "talvikUpdatesEnabled" << false << "Updates from Talvik turned off" << QStringList{};
    QTest::newRow("amounts hidden") << "hideMoneyAlertAmounts" << true << "Money alerts will hide amounts" << QStringList{};
  }
  void switchWrites() {
    QFETCH(QString, field);
    QFETCH(bool, value);
    QFETCH(QString, success);
    QFETCH(QStringList, heldWith);
    AccountFixture f;
    f.serverSet("users/" + f.uid, kit::Map{{"uid", f.uid}});
    auto *screen = f.open<PrivacySettingsScreen>();
    TRY_COMPARE(screen->shownState(), QString("ready"));
    QCheckBox *toggle = screen->switchFor(field);
    // The document holds nothing but the uid, so the switch starts at its default, and "value" is
    // chosen as the opposite that one click reaches.
    QCOMPARE(toggle->isChecked(), !value);
    toggle->click();
    // Looked at before any waiting, while the write is still under way; afterwards the switches
    // are enabled again.
    QVERIFY(!toggle->isEnabled());
    // Each other switch must be enabled exactly when it is not in heldWith, so both a missing lock
    // and a needless one fail.
    for (const QString &other : allSwitches)
      if (other != field) QVERIFY2(screen->switchFor(other)->isEnabled() != heldWith.contains(other), qPrintable(other));
    TRY_COMPARE(f.snackText(), success);
    const kit::Map doc = f.serverGet("users/" + f.uid);
    QCOMPARE(doc[field], kit::Value(value));
    // Switches outside the "privacy" names also stamp the time of the change: notificationsEnabled
    // and hideMoneyAlertAmounts do, privacyShowPhone does not.
    QCOMPARE(doc.contains("notificationPreferenceUpdatedAt"), !field.startsWith("privacy"));
    TRY_COMPARE(toggle->isChecked(), value);
    for (const QString &s : allSwitches) QVERIFY(screen->switchFor(s)->isEnabled());

    // And back: the other sentence.
    f.clearSnacks();
    toggle->click();
    TRY_COMPARE(f.serverGet("users/" + f.uid)[field], kit::Value(!value));
    // The snack bars were cleared before the second click, so any text found now belongs to the
    // second write.
    TRY_VERIFY(!f.snackText().isEmpty());
    QVERIFY(f.snackText() != success);
    TRY_COMPARE(toggle->isChecked(), !value);
  }

  void refusedWriteLeavesTheStoredValue_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("failure");
    QTest::newRow("privacy") << "privacyShowPhone" << "Could not update privacy.";
    QTest::newRow("notifications") << "notificationsEnabled" << "Could not update notifications.";
    QTest::newRow("amounts") << "hideMoneyAlertAmounts" << "Could not update this setting.";
  }
  // The failure text depends on the group the switch belongs to, hence one table row for each
  // group.
  void refusedWriteLeavesTheStoredValue() {
    QFETCH(QString, field);
    QFETCH(QString, failure);
    AccountFixture f;
    // A document naming another owner: the access rules refuse every write of the user's.
    f.serverSet("users/" + f.uid, kit::Map{{"uid", "someone-else"}, {"notificationsEnabled", true}});
    auto *screen = f.open<PrivacySettingsScreen>();
    TRY_COMPARE(screen->shownState(), QString("ready"));
    QCheckBox *toggle = screen->switchFor(field);
    const bool before = toggle->isChecked();
    toggle->click();
    TRY_VERIFY(f.snackText().contains(failure));
    TRY_VERIFY(toggle->isEnabled());
    // Lets late updates arrive, so that the comparison sees the settled value and not a passing
    // one.
    talvik::test::runQueuedWork();
    QCOMPARE(toggle->isChecked(), before);
    // notificationsEnabled was stored from the start, so it may be present. The other fields must
    // not have been created by the refused write.
    QVERIFY(!f.serverGet("users/" + f.uid).contains(field) || field == "notificationsEnabled");
    QCOMPARE(f.serverGet("users/" + f.uid)["notificationsEnabled"], kit::Value(true));
  }

  void unblocking() {
    AccountFixture f;
    f.serverSet("users/bo", kit::Map{{"uid", "bo"}, {"displayName", "Bo"}});
    f.serverSet("users/cy", kit::Map{{"uid", "cy"}, {"displayName", "phone-2348011111111"}});
    // Covers three kinds of blocked people: one with a real name, one with a synthetic name, and
    // an id without a user document.
    f.serverSet("users/" + f.uid, kit::Map{{"uid", f.uid}, {"blockedUserIds", kit::List{"bo", "cy", "gone"}}});
    auto *screen = f.open<PrivacySettingsScreen>();
    TRY_COMPARE(screen->shownState(), QString("ready"));
    // The rows come from the ids alone, so all three exist even if no name has been loaded yet.
    TRY_COMPARE(screen->blockedRows()->rowCount(), 3);
    QCOMPARE(screen->findChild<QLabel *>("blockedSubtitle")->text(), QString("3 blocked"));
    TRY_COMPARE(titleOf(screen, 2), QString("Talvik user"));
    TRY_COMPARE(titleOf(screen, 0), QString("Bo"));
    QCOMPARE(titleOf(screen, 1), QString("Talvik user"));  // a synthetic name is never shown
    // Rows 1 and 2 have the same title; the placeholder face is what marks the person without a
    // document.
    QCOMPARE(faceOf(screen, 2), QString("placeholderAvatar"));
    QCOMPARE(faceOf(screen, 0), QString("avatar"));
    QCOMPARE(rowAt(screen, 0).data(Qt::AccessibleTextRole).toString(), QString("Blocked user Bo. Unblock."));

    // A persistent index follows its row through removals and turns invalid on a model reset.
    // Removing Bo must therefore move it from row 1 to row 0.
    const QPersistentModelIndex cyRow(rowAt(screen, 1));
    clickAction(screen, 0);
    TRY_COMPARE(f.snackText(), QString("User unblocked."));
    TRY_COMPARE(screen->blockedRows()->rowCount(), 2);
    QCOMPARE(cyRow.row(), 0);  // rows stay bound to their ids
    QCOMPARE(idOf(screen, 0), QString("cy"));
    QCOMPARE(idOf(screen, 1), QString("gone"));
    QCOMPARE(screen->findChild<QLabel *>("blockedSubtitle")->text(), QString("2 blocked"));

    clickAction(screen, 1);  // a user whose document is gone
    TRY_COMPARE(screen->blockedRows()->rowCount(), 1);
    // The server's list is awaited on its own, as the row may leave the screen before the write
    // has arrived.
    TRY_COMPARE(f.serverGet("users/" + f.uid)["blockedUserIds"].asStringList(), QStringList{"cy"});
    QCOMPARE(screen->findChild<QLabel *>("blockedSubtitle")->text(), QString("1 blocked"));
  }

  // While the screen shows: someone blocked elsewhere joins the list, and a blocked person's new name
  // reaches their row.
  void blockedListFollowsChanges() {
    AccountFixture f;
    f.serverSet("users/bo", kit::Map{{"uid", "bo"}, {"displayName", "Bo"}});
    f.serverSet("users/di", kit::Map{{"uid", "di"}, {"displayName", "Di"}});
    f.serverSet("users/" + f.uid, kit::Map{{"uid", f.uid}, {"blockedUserIds", kit::List{"bo"}}});
    auto *screen = f.open<PrivacySettingsScreen>();
    TRY_COMPARE(screen->shownState(), QString("ready"));
    TRY_COMPARE(titleOf(screen, 0), QString("Bo"));
    const QPersistentModelIndex boRow(rowAt(screen, 0));
    // Counts full resets. Inserts and changes have to be reported row by row, or the list would
    // lose its place and boRow would become invalid.
    QSignalSpy resets(screen->blockedRows(), &QAbstractItemModel::modelReset);

    // "di" is put in front of "bo", so the new row is inserted at 0 and Bo moves from 0 to 1.
    f.serverSet("users/" + f.uid, kit::Map{{"uid", f.uid}, {"blockedUserIds", kit::List{"di", "bo"}}});
    TRY_COMPARE(screen->blockedRows()->rowCount(), 2);
    TRY_COMPARE(titleOf(screen, 0), QString("Di"));
    QCOMPARE(boRow.row(), 1);
    QCOMPARE(screen->findChild<QLabel *>("blockedSubtitle")->text(), QString("2 blocked"));
    // The list must grow with its rows, so that both fit without scrolling inside it.
    QVERIFY(screen->blockedListView()->height() >= 2 * screen->blockedListView()->sizeHintForRow(0));

    // Only Bo's own document changes here; the list of blocked ids stays as it is.
    f.serverSet("users/bo", kit::Map{{"uid", "bo"}, {"displayName", "Bola"}});
    TRY_COMPARE(boRow.data().toString(), QString("Bola"));
    QCOMPARE(resets.size(), 0);
  }

  // The screen's discs and dividers take the colours of a theme switched to after it was built.
  void themeSwitchReachesBuiltScreen() {
    auto &app = *qobject_cast<QApplication *>(QCoreApplication::instance());
    // Sets a known starting theme before the screen is built, whatever an earlier test applied.
    kit::applyTheme(app, TalvikTheme::light());
    AccountFixture f;
    f.serverSet("users/" + f.uid, kit::Map{{"uid", f.uid}});
    auto *screen = f.open<PrivacySettingsScreen>();
    TRY_COMPARE(screen->shownState(), QString("ready"));
    auto *disc = screen->findChild<QWidget *>("blockedDisc");
    QVERIFY(disc);
    // Renders the disc anew on each call and samples a point near its left edge at half height,
    // away from the centre.
    const auto fill = [disc] { return disc->grab().toImage().pixel(6, disc->height() / 2); };
    QCOMPARE(fill(), TalvikTheme::light().colors.primaryContainer.rgba());
    auto *divider = screen->findChild<QFrame *>("divider");
    kit::applyTheme(app, TalvikTheme::dark());
    QCOMPARE(fill(), TalvikTheme::dark().colors.primaryContainer.rgba());
    QVERIFY(divider->styleSheet().contains(TalvikTheme::dark().colors.outlineVariant.name()));
    // The theme is shared by the whole application, so the light one is put back for the tests
    // that follow.
    kit::applyTheme(app, TalvikTheme::light());
  }

  void signedOut() {
    AccountFixture f;
    f.bed.signOut();
    auto *screen = f.open<PrivacySettingsScreen>();
    TRY_COMPARE(screen->shownState(), QString("signedOut"));
    QStringList shown;
    for (auto *e : screen->findChildren<AppEmptyState *>())
      if (e->isVisibleTo(screen)) shown << e->title() + "|" + e->message();
    // Comparing the whole list also proves that no second empty state, such as the one for blocked
    // users, is visible.
    QCOMPARE(shown, QStringList{"Not signed in|Sign in again to review and update privacy settings."});
  }
};

TALVIK_TEST(PrivacySettingsScreenTest)
#include "tst_privacy_settings_screen.moc"
