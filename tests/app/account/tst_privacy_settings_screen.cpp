/*
 * Drives the privacy settings screen through a Fixture: a test seeds the user documents with
 * serverSet, opens the screen, waits for shownState to reach its expected value, then works the
 * widgets and reads the result back with serverGet and snackText. The seeding has to come before
 * open, because the first checks are about what the screen makes of an existing document. Writes
 * and snacks arrive later than the click that causes them, so checks on them poll with QTRY
 * macros, while plain checks cover what must already hold at that moment.
 */
#include <QCheckBox>

#include "account_fixture.h"
#include "app/screens/privacy_settings_screen.h"
#include "app/widgets/app_loading_states.h"
#include "support/test_main.h"

Q_DECLARE_METATYPE(kit::Map)

using accounttest::buttonWithText;
using accounttest::Fixture;

namespace {

// The order matters: storedValuesAndDefaults pairs entry i here with entry i of a row's "shown"
// list. A switch added or moved here needs the same change in the three rows of that table, or the
// wrong values are compared or the list is read past its end.
const QStringList allSwitches{"privacyShowPresence", "privacyShowPhone",      "privacyShowEmail",     "privacyDiscoverable",
                              "notificationsEnabled", "talvikUpdatesEnabled", "hideMoneyAlertAmounts"};

// Gives an empty string for a row without a title label, so a polled comparison fails normally
// instead of crashing on a null pointer.
QString titleOf(QWidget *row) {
  auto *t = row->findChild<QLabel *>("title");
  return t ? t->text() : QString();
}

}  // namespace

class PrivacySettingsScreenTest : public QObject {
  Q_OBJECT

 private slots:
  void storedValuesAndDefaults_data() {
    QTest::addColumn<kit::Map>("doc");
    QTest::addColumn<QList<bool>>("shown");  // in the order of allSwitches
    // The defaults: presence, discoverability and both notification switches start on, while
    // phone, email and hidden amounts start off.
    QTest::newRow("no fields") << kit::Map{} << QList<bool>{true, false, false, true, true, true, false};
    // Values of another type count as missing and are not converted. The string "true" leaves the
    // phone switch off, "no" leaves presence on and the number 1 leaves amounts shown, so the
    // expected list equals that of the row above.
    QTest::newRow("not booleans") << kit::Map{{"privacyShowPhone", "true"}, {"privacyShowPresence", "no"}, {"hideMoneyAlertAmounts", 1}}
                                  << QList<bool>{true, false, false, true, true, true, false};
    // Holds the opposite of the default in all seven fields, so a switch that ignores its field or
    // is bound to a neighbour's default shows up.
    QTest::newRow("all flipped") << kit::Map{{"privacyShowPresence", false}, {"privacyShowPhone", true},
                                             {"privacyShowEmail", true},     {"privacyDiscoverable", false},
                                             {"notificationsEnabled", false}, {"talvikUpdatesEnabled", false},
                                             {"hideMoneyAlertAmounts", true}}
                                 << QList<bool>{false, true, true, false, false, false, true};
  }
  void storedValuesAndDefaults() {
    QFETCH(kit::Map, doc);
    QFETCH(QList<bool>, shown);
    Fixture f;
    // Added here so that the table rows hold nothing but the fields under test; the "no fields"
    // row therefore still has a document, with just its owner in it.
    doc.insert("uid", f.uid);
    f.serverSet("users/" + f.uid, doc);
    auto *screen = f.open<PrivacySettingsScreen>();
    QTRY_COMPARE(screen->shownState(), QString("ready"));
    // The switch checks below do not retry, so updates that trail the ready state get a moment to
    // land first.
    QTest::qWait(30);
    for (int i = 0; i < allSwitches.size(); ++i) QVERIFY2(screen->switchFor(allSwitches[i])->isChecked() == shown[i], qPrintable(allSwitches[i]));
    QCOMPARE(screen->findChild<QLabel *>("blockedSubtitle")->text(), QString("No one is blocked."));
    bool emptyShown = false;
    // isVisibleTo asks whether the widget would show if the screen did, so the check does not
    // depend on the test window being visible. Comparing titles alone would also accept an empty
    // state that exists but is hidden.
    for (auto *e : screen->findChildren<AppEmptyState *>())
      if (e->title() == "No blocked users" && e->isVisibleTo(screen)) emptyShown = true;
    QVERIFY(emptyShown);
  }

  void switchWrites_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("value");
    QTest::addColumn<QString>("success");
    // The three contact and discovery switches hold one another while one of them is being
    // written; the rows for the other four fields expect no such hold.
    QTest::addColumn<QStringList>("heldWith");  // the other switches disabled while it is written
    QTest::newRow("presence off") << "privacyShowPresence" << false << "Presence hidden" << QStringList{};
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
    Fixture f;
    f.serverSet("users/" + f.uid, kit::Map{{"uid", f.uid}});
    auto *screen = f.open<PrivacySettingsScreen>();
    QTRY_COMPARE(screen->shownState(), QString("ready"));
    QCheckBox *toggle = screen->switchFor(field);
    // The document holds just the uid, so the switch stands at its default. The table's value is
    // the opposite of that default, which makes a single click produce exactly the write the row
    // describes.
    QCOMPARE(toggle->isChecked(), !value);
    toggle->click();
    // Checked straight after the click, before the event loop runs again: the switch has to be
    // disabled synchronously, or a second click could start another write over the first.
    QVERIFY(!toggle->isEnabled());
    // Enabled must be the reverse of listed. For "phone on", privacyShowEmail is listed and must
    // be disabled, while notificationsEnabled is not listed and must stay enabled.
    for (const QString &other : allSwitches)
      if (other != field) QVERIFY2(screen->switchFor(other)->isEnabled() != heldWith.contains(other), qPrintable(other));
    QTRY_COMPARE(f.snackText(), success);
    // A single read is enough, because the success snack is expected to appear after the value has
    // been stored.
    const kit::Map doc = f.serverGet("users/" + f.uid);
    QCOMPARE(doc[field], kit::Value(value));
    // The timestamp goes with the fields whose names do not start with "privacy", which includes
    // hideMoneyAlertAmounts.
    QCOMPARE(doc.contains("notificationPreferenceUpdatedAt"), !field.startsWith("privacy"));
    QTRY_COMPARE(toggle->isChecked(), value);
    for (const QString &s : allSwitches) QVERIFY(screen->switchFor(s)->isEnabled());

    // And back: the other sentence.
    f.clearSnacks();
    // Works because the loop above has shown the switch enabled again; a click on a disabled box
    // does nothing.
    toggle->click();
    QTRY_COMPARE(f.serverGet("users/" + f.uid)[field], kit::Value(!value));
    // The snack can trail the stored value. Without this wait an empty text would satisfy the
    // inequality below and prove nothing.
    QTRY_VERIFY(!f.snackText().isEmpty());
    QVERIFY(f.snackText() != success);
    QTRY_COMPARE(toggle->isChecked(), !value);
  }

  void refusedWriteLeavesTheStoredValue_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("failure");
    QTest::newRow("privacy") << "privacyShowPhone" << "Could not update privacy.";
    QTest::newRow("notifications") << "notificationsEnabled" << "Could not update notifications.";
    QTest::newRow("amounts") << "hideMoneyAlertAmounts" << "Could not update this setting.";
  }
  void refusedWriteLeavesTheStoredValue() {
    QFETCH(QString, field);
    QFETCH(QString, failure);
    Fixture f;
    // A document naming another owner: the access rules refuse every write of the user's.
    f.serverSet("users/" + f.uid, kit::Map{{"uid", "someone-else"}, {"notificationsEnabled", true}});
    auto *screen = f.open<PrivacySettingsScreen>();
    QTRY_COMPARE(screen->shownState(), QString("ready"));
    QCheckBox *toggle = screen->switchFor(field);
    // Taken from the screen and not from the table, since the three fields start from different
    // states: the phone and amounts switches off, notifications on.
    const bool before = toggle->isChecked();
    toggle->click();
    QTRY_VERIFY(f.snackText().contains(failure));
    QTRY_VERIFY(toggle->isEnabled());
    // Leaves time for a late update to move the switch, so the comparison below sees its settled
    // state.
    QTest::qWait(50);
    QCOMPARE(toggle->isChecked(), before);
    // The refused field must not have appeared in the document. notificationsEnabled is exempt
    // because it was seeded, and the next line checks that its value is unchanged.
    QVERIFY(!f.serverGet("users/" + f.uid).contains(field) || field == "notificationsEnabled");
    QCOMPARE(f.serverGet("users/" + f.uid)["notificationsEnabled"], kit::Value(true));
  }

  void unblocking() {
    Fixture f;
    f.serverSet("users/bo", kit::Map{{"uid", "bo"}, {"displayName", "Bo"}});
    f.serverSet("users/cy", kit::Map{{"uid", "cy"}, {"displayName", "phone-2348011111111"}});
    // "gone" has no user document on purpose, so its row has to work from the id alone.
    f.serverSet("users/" + f.uid, kit::Map{{"uid", f.uid}, {"blockedUserIds", kit::List{"bo", "cy", "gone"}}});
    auto *screen = f.open<PrivacySettingsScreen>();
    QTRY_COMPARE(screen->shownState(), QString("ready"));
    QTRY_COMPARE(screen->blockedRows().size(), 3);
    QCOMPARE(screen->findChild<QLabel *>("blockedSubtitle")->text(), QString("3 blocked"));
    // Names are loaded after the rows exist, hence the polling. The rows keep the order of
    // blockedUserIds: Bo, then cy, then gone.
    QTRY_COMPARE(titleOf(screen->blockedRows()[2]), QString("Talvik user"));
    QTRY_COMPARE(titleOf(screen->blockedRows()[0]), QString("Bo"));
    QCOMPARE(titleOf(screen->blockedRows()[1]), QString("Talvik user"));  // a synthetic name is never shown
    QVERIFY(screen->blockedRows()[2]->findChild<QLabel *>("placeholderAvatar"));
    QVERIFY(screen->blockedRows()[0]->findChild<QWidget *>("avatar"));
    QCOMPARE(screen->blockedRows()[0]->accessibleName(), QString("Blocked user Bo. Unblock."));

    // A QPointer turns null when its widget is destroyed, so the comparison after the unblock
    // fails if the list rebuilds its rows instead of removing one.
    QPointer<QWidget> cyRow = screen->blockedRows()[1];
    buttonWithText(screen->blockedRows()[0], "Unblock")->click();
    QTRY_COMPARE(f.snackText(), QString("User unblocked."));
    QTRY_COMPARE(screen->blockedRows().size(), 2);
    QCOMPARE(screen->blockedRows()[0], cyRow.data());  // rows stay bound to their ids
    QCOMPARE(screen->blockedRows()[0]->objectName(), QString("cy"));
    QCOMPARE(screen->blockedRows()[1]->objectName(), QString("gone"));
    QCOMPARE(screen->findChild<QLabel *>("blockedSubtitle")->text(), QString("2 blocked"));

    buttonWithText(screen->blockedRows()[1], "Unblock")->click();  // a user whose document is gone
    QTRY_COMPARE(screen->blockedRows().size(), 1);
    // The remaining list proves both removals were stored, since the first unblock was checked on
    // the screen alone.
    QTRY_COMPARE(f.serverGet("users/" + f.uid)["blockedUserIds"].asStringList(), QStringList{"cy"});
    QCOMPARE(screen->findChild<QLabel *>("blockedSubtitle")->text(), QString("1 blocked"));
  }

  void signedOut() {
    Fixture f;
    // Signing out comes before open, so the screen meets the signed-out state from its very start.
    f.bed.signOut();
    auto *screen = f.open<PrivacySettingsScreen>();
    QTRY_COMPARE(screen->shownState(), QString("signedOut"));
    QStringList shown;
    for (auto *e : screen->findChildren<AppEmptyState *>())
      if (e->isVisibleTo(screen)) shown << e->title() + "|" + e->message();
    // Comparing the whole list also rules out a second visible empty state, such as the one for no
    // blocked users.
    QCOMPARE(shown, QStringList{"Not signed in|Sign in again to review and update privacy settings."});
  }
};

TALVIK_TEST(PrivacySettingsScreenTest)
#include "tst_privacy_settings_screen.moc"
