/*
 * Drives the account data screen on the fixture's embedded cloud and checks its export, its
 * summary rows, the password reset and the deletion of the account. The export is first checked as
 * a plain function of uid, document and user, without a fixture. Where another test needs
 * documents, it writes them with server rights before opening the screen, waits for the screen's
 * state, and then finds labels, rows and buttons by object name. The outcome of a click is read
 * from the snack bar, the scripted server or a server read. Cloud changes reach the screen
 * asynchronously, so they are awaited instead of checked at once.
 */
#include <QLineEdit>

#include "account_fixture.h"
#include "app/accounts/settings/account_data_screen.h"
#include "app/accounts/signin/password_reset_verify_screen.h"
#include "app/common/busy_button.h"
#include "kit/json.h"
#include "kit/ui/dialogs.h"
#include "support/test_main.h"
#include "support/wait.h"

using accounttest::buttonWithText;
using accounttest::AccountFixture;

namespace {

// Gives each row as "label=value", for example "Email=Not set". The value is taken from the tool
// tip, not from the label's text, so the screen has to keep the tool tip filled. Rows hidden
// within root are left out, which lets a test check that a row is gone.
QStringList rowValues(QWidget *root) {
  QStringList out;
  for (QWidget *row : root->findChildren<QWidget *>(QStringLiteral("dataRow")))
    if (row->isVisibleTo(root)) {
      auto *label = row->findChild<QLabel *>(QStringLiteral("label"));
      out << label->text() + QStringLiteral("=") + row->findChild<QLabel *>(QStringLiteral("value"))->toolTip();
    }
  return out;
}

// Answers the open alert with the action labelled `label`.
bool chooseInAlert(kit::Navigator &nav, const QString &label) {
  // False means that no alert with this action is open yet, so callers can wait on the call
  // itself. It returns straight after the click, because the click may close the alert whose
  // buttons are being walked.
  for (auto *alert : nav.findChildren<kit::AlertDialog *>())
    for (QPushButton *b : alert->buttons())
      if (b->text() == label) {
        b->click();
        return true;
      }
  return false;
}

// Looks the dialog up anew on each call and gives null when there is none, so the same call serves
// to wait for its opening and for its closing.
QWidget *confirmDialog(kit::Navigator &nav) { return nav.findChild<QWidget *>(QStringLiteral("confirmDeleteDialog")); }

}  // namespace

class AccountDataScreenTest : public QObject {
  Q_OBJECT

 private slots:
  // Needs no signed-in session: accountExport is static and works from the three arguments alone.
  void exportEntries() {
    cloud::User user;
    user.uid = "u1";
    user.email = "ada@test.talvik";
    user.emailVerified = true;
    // The blank entry has to vanish from signInProviders: three ids go in and two come out.
    user.providerIds = {"password", "  ", "google.com"};
    user.creationTime = QDateTime(QDate(2024, 1, 5), QTime(14, 7), Qt::UTC);
    kit::Map doc{{"email", "ada@test.talvik"},
                 {"displayName", "Ada"},
                 {"privacyShowPresence", false},
                 {"notificationsEnabled", "false"},  // only the boolean turns it off
                 {"twoStepPinEnabled", true},
                 {"userVerified", "true"},
                 {"blockedUserIds", kit::List{"a", "b"}},
                 {"createdAt", "2024-01-05T14:07:00.000Z"}};
    const kit::Map e = AccountDataScreen::accountExport("u1", doc, user);
    // The list comparison is ordered, so this fixes both the set of keys and their sequence in the
    // JSON. Keys the document lacks, such as phoneNumber and about, must still be present.
    QCOMPARE(e.keys(), QStringList({"uid", "email", "emailVerified", "signInProviders", "displayName", "phoneNumber",
                                    "about", "userVerified", "privacyShowPresence", "notificationsEnabled",
                                    "twoStepPinEnabled", "appLockEnabled", "appLockBiometricEnabled", "blockedUserCount",
                                    "createdAt", "lastSignInAt", "authCreatedAt", "authLastSignInAt", "lastSeen"}));
    QCOMPARE(e["signInProviders"].asStringList(), QStringList({"password", "google.com"}));
    QCOMPARE(e["emailVerified"].toBool(), true);
    // The stored value is the string "true", which does not count. A flag that defaults to off
    // needs a real boolean true, just as notificationsEnabled below needs a real false to be
    // turned off.
    QCOMPARE(e["userVerified"].toBool(), false);
    QCOMPARE(e["privacyShowPresence"].toBool(), false);
    QCOMPARE(e["notificationsEnabled"].toBool(), true);
    // The export gives the number of blocked people and leaves out their ids: "a" and "b" become
    // 2.
    QCOMPARE(e["blockedUserCount"].asInt(), 2);
    QCOMPARE(e["authCreatedAt"].asString(), QString("Jan 5, 2024 3:07 PM"));  // Lagos is UTC+1
    // The user has no last sign-in time set, and an invalid QDateTime must come out as an empty
    // string.
    QCOMPARE(e["authLastSignInAt"].asString(), QString());

    // An empty document and no signed-in user.
    const kit::Map bare = AccountDataScreen::accountExport("u1", kit::Map{{"blockedUserIds", "a"}}, std::nullopt);
    // Missing texts and times are empty strings, not nulls, so a reader of the export finds the
    // same type in every case.
    for (const char *text : {"email", "displayName", "phoneNumber", "about", "createdAt", "lastSignInAt", "authCreatedAt",
                             "authLastSignInAt", "lastSeen"})
      QCOMPARE(bare[text], kit::Value(QString()));
    for (const char *on : {"privacyShowPresence", "notificationsEnabled"}) QCOMPARE(bare[on], kit::Value(true));
    for (const char *off : {"emailVerified", "userVerified", "twoStepPinEnabled", "appLockEnabled", "appLockBiometricEnabled"})
      QCOMPARE(bare[off], kit::Value(false));
    // blockedUserIds is the string "a" here, not a list, so it counts as 0 and not as 1.
    QCOMPARE(bare["blockedUserCount"], kit::Value(0));
    QCOMPARE(bare["signInProviders"].asList().size(), size_t(0));

    const QString json = AccountDataScreen::prettyJson(e);
    // Fixes the layout: two spaces for each level, one list item on a line, and keys in the order
    // of the map.
    QVERIFY(json.startsWith("{\n  \"uid\": \"u1\",\n  \"email\": \"ada@test.talvik\",\n  \"emailVerified\": true,\n"
                            "  \"signInProviders\": [\n    \"password\",\n    \"google.com\"\n  ],\n"));
    QVERIFY(json.contains("\n  \"blockedUserCount\": 2,\n"));
    QVERIFY(json.endsWith("\n  \"lastSeen\": \"\"\n}"));
    // Decoding must give back an equal map, so the pretty printing changes neither values nor
    // types.
    QCOMPARE(kit::json::decode(json).asMap(), e);
    // An empty list stays on one line as [].
    QVERIFY(AccountDataScreen::prettyJson(bare).contains("\"signInProviders\": [],"));
  }

  // Such an account signs in with a made-up e-mail address. The test puts that address and a name
  // derived from the number into the document, then looks for them in each place the user could
  // meet them: export, rows, labels and clipboard.
  void phoneAccountAddressIsNeverShown() {
    AccountFixture f(true);
    const QString address = AccountFixture::syntheticPhoneAddress();
    f.serverSet("users/" + f.uid, kit::Map{{"uid", f.uid}, {"email", address}, {"displayName", "phone-2348012345678"},
                                           {"phoneNumber", "+2348012345678"}});
    auto *screen = f.open<AccountDataScreen>();
    TRY_COMPARE(screen->shownState(), QString("ready"));
    // "ready" does not prove that the document's fields have arrived. Waiting for the number first
    // matters because e, taken next, is a copy that does not follow later updates.
    TRY_COMPARE(screen->currentExport()["phoneNumber"].asString(), QString("+2348012345678"));
    const kit::Map e = screen->currentExport();
    QCOMPARE(e["email"].asString(), QString());
    QCOMPARE(e["displayName"].asString(), QString());
    QVERIFY(!screen->exportJson().contains(phoneAccountDomain()));
    QVERIFY(rowValues(screen).contains("Email=Not set"));
    QCOMPARE(screen->findChild<QLabel *>("name")->text(), QString("Talvik account"));
    // Walks all labels, hidden ones too, so a label that becomes visible later is covered as well.
    for (QLabel *l : screen->findChildren<QLabel *>()) QVERIFY2(!l->text().contains(phoneAccountDomain()), qPrintable(l->text()));

    buttonWithText(screen, "Copy data")->click();
    QVERIFY(!f.bed.clipboard().textValue.contains(phoneAccountDomain()));
    QCOMPARE(f.bed.clipboard().textValue, screen->exportJson());
    TRY_COMPARE(f.snackText(), QString("Account data copied."));

    // The reset code goes to the number, not to the sign-in address.
    auto &server = f.bed.scripted();
    // Has to come before the click, so that the reset request goes to the scripted server, which
    // then records what was sent.
    f.bed.api().setBaseUrl(server.baseUrl() + "/api");
    server.reply("POST", "/api/auth/password-reset/send",
                 talvik::test::ScriptedReply::ofJson(kit::Map{{"channel", "sms"}, {"destinationHint", "+234***678"}}));
    screen->findChild<QPushButton *>("resetPassword")->click();
    TRY_VERIFY(qobject_cast<PasswordResetVerifyScreen *>(f.nav->current()->widget()));
    // The reset identifies the account by its number, since nobody could read mail sent to the
    // synthetic address.
    QCOMPARE(server.last().json().asMap()["identifier"].asString(), QString("+2348012345678"));
  }

  void summaryAndLiveUpdates() {
    AccountFixture f;
    // An empty displayName counts as no name, so the heading falls back to "Talvik account".
    f.serverSet("users/" + f.uid, kit::Map{{"uid", f.uid}, {"email", "ada@test.talvik"}, {"displayName", ""}});
    auto *screen = f.open<AccountDataScreen>();
    TRY_COMPARE(screen->shownState(), QString("ready"));
    TRY_VERIFY(rowValues(screen).contains("Email=ada@test.talvik"));
    const QStringList rows = rowValues(screen);
    QVERIFY(rows.contains("Email status=Not verified"));
    QVERIFY(rows.contains("Phone=Not set"));
    QVERIFY(rows.contains("Sign-in=password"));
    // The document written above has no createdAt, so the expected time is the creation time of
    // the signed-in user.
    QVERIFY(rows.contains("Created=" + AccountDataScreen::formatDateTime(f.bed.auth().currentUser()->creationTime)));
    QCOMPARE(screen->findChild<QLabel *>("name")->text(), QString("Talvik account"));
    QVERIFY(!screen->findChild<QLabel *>("verified")->isVisibleTo(screen));
    // The JSON on the screen must be the very text that the copy button hands out.
    QCOMPARE(screen->findChild<QLabel *>("json")->text(), screen->exportJson());

    // Changes the document while the screen is open. Heading, badge and JSON must follow without
    // the screen being opened again.
    f.serverSet("users/" + f.uid, kit::Map{{"uid", f.uid}, {"displayName", "Ada Obi"}, {"userVerified", true}});
    TRY_COMPARE(screen->findChild<QLabel *>("name")->text(), QString("Ada Obi"));
    QVERIFY(screen->findChild<QLabel *>("verified")->isVisibleTo(screen));
    QVERIFY(screen->findChild<QLabel *>("json")->text().contains("\"displayName\": \"Ada Obi\""));

    f.bed.signOut();
    TRY_COMPARE(screen->shownState(), QString("signedOut"));
  }

  void resetWithoutAnyAddressSendsNothing() {
    AccountFixture f;
    cloud::local::NewUser u;  // an account with neither e-mail nor number
    u.provider = "custom";
    // Signing in with this token replaces Ada as the current user, while f.uid still holds Ada's
    // id. The checks below therefore do not use f.uid.
    const QString bare = f.bed.cloud().accounts().createUser(cloud::local::Accounts::newUid(), u).uid;
    const QString token = f.bed.cloud().accounts().mintCustomToken(bare);
    kit::test::await(f.bed.auth().signInWithCustomToken(token));
    auto &server = f.bed.scripted();
    f.bed.api().setBaseUrl(server.baseUrl() + "/api");
    auto *screen = f.open<AccountDataScreen>();
    TRY_COMPARE(screen->shownState(), QString("ready"));
    auto *reset = screen->findChild<QPushButton *>("resetPassword");
    reset->click();
    TRY_VERIFY(f.snackText().contains("Could not send a reset code."));
    // Looks at the paths instead of expecting an empty list, as other requests may reach the
    // server during the test.
    for (const auto &r : server.requests()) QVERIFY(!r.path.contains("password-reset"));
    // The failed attempt must release the button, so that the user can try again.
    QVERIFY(reset->isEnabled());
  }

  // Deletion passes two dialogs: an alert with "Continue", then a dialog where a word has to be
  // typed. Both are first dismissed, then the full path is taken with the same button.
  void deleteNow() {
    AccountFixture f;
    auto *screen = f.open<AccountDataScreen>();
    TRY_COMPARE(screen->shownState(), QString("ready"));
    auto *del = screen->findChild<QPushButton *>("deleteAccount");

    // Either dialog dismissed deletes nothing.
    del->click();
    TRY_VERIFY(chooseInAlert(*f.nav, "Keep my account"));
    // An absence cannot be waited for. Running the queued work gives a wrongly opened second
    // dialog the chance to appear before the check.
    talvik::test::runQueuedWork();
    QVERIFY(!confirmDialog(*f.nav));
    del->click();
    TRY_VERIFY(chooseInAlert(*f.nav, "Continue"));
    TRY_VERIFY(confirmDialog(*f.nav));
    buttonWithText(confirmDialog(*f.nav), "Cancel")->click();
    TRY_VERIFY(!confirmDialog(*f.nav));
    QVERIFY(del->isEnabled());
    QVERIFY(f.serverExists("users/" + f.uid));

    del->click();
    TRY_VERIFY(chooseInAlert(*f.nav, "Continue"));
    TRY_VERIFY(confirmDialog(*f.nav));
    auto *field = confirmDialog(*f.nav)->findChild<QLineEdit *>("confirmField");
    auto *foreverButton = confirmDialog(*f.nav)->findChild<QPushButton *>("deleteForever");
    // The text is compared with "delete" after trimming and without regard to case: "  deLete "
    // passes, while "delet" and "DELETE IT" do not. The last entry has to be an accepted one,
    // because the button is clicked right after the loop.
    const QList<QPair<QString, bool>> typed{{"DELETE IT", false}, {"delet", false}, {"  deLete ", true}, {"delete", true}};
    for (const auto &[text, enabled] : typed) {
      field->setText(text);
      QVERIFY2(foreverButton->isEnabled() == enabled, qPrintable(text));
    }
    foreverButton->click();
    TRY_COMPARE(screen->shownState(), QString("signedOut"));
    QVERIFY(!f.auth().user());
    // Read with server rights, since the user who owned the document is signed out by now.
    QVERIFY(!f.serverExists("users/" + f.uid));
  }

  void deletionBlockedByWalletBalance() {
    AccountFixture f;
    // The amount is in kobo, so 250000 stands for 2,500 naira. It is stored before the screen
    // opens and must stop the deletion.
    f.serverSet("wallets/" + f.uid, kit::Map{{"balanceKobo", 250000}});
    auto *screen = f.open<AccountDataScreen>();
    TRY_COMPARE(screen->shownState(), QString("ready"));
    auto *del = screen->findChild<QPushButton *>("deleteAccount");
    del->click();
    TRY_VERIFY(chooseInAlert(*f.nav, "Continue"));
    TRY_VERIFY(confirmDialog(*f.nav));
    confirmDialog(*f.nav)->findChild<QLineEdit *>("confirmField")->setText("DELETE");
    confirmDialog(*f.nav)->findChild<QPushButton *>("deleteForever")->click();
    TRY_VERIFY(f.snackText().contains("Withdraw your wallet balance before deleting your account."));
    // After the refusal the button has to come back from its busy state with its normal label, and
    // the user stays signed in.
    TRY_VERIFY(del->isEnabled());
    QCOMPARE(del->text(), QString("Delete my account"));
    QVERIFY(f.auth().user());
    QCOMPARE(screen->shownState(), QString("ready"));
  }

  void cancelAnOlderRequest() {
    AccountFixture f;
    // The request document is keyed by the user's id, and its status "open" is what brings up the
    // chip, the cancel button and the other wording.
    f.serverSet("accountDeletionRequests/" + f.uid,
                kit::Map{{"uid", f.uid}, {"status", "open"}, {"requestedAt", "2024-03-01T09:00:00.000Z"}, {"reason", "x"}});
    auto *screen = f.open<AccountDataScreen>();
    TRY_COMPARE(screen->shownState(), QString("ready"));
    TRY_VERIFY(screen->findChild<QLabel *>("statusChip")->isVisibleTo(screen));
    QCOMPARE(screen->findChild<QLabel *>("statusChip")->text(), QString("open"));
    QVERIFY(rowValues(screen).contains("Requested=2024-03-01T09:00:00.000Z"));
    QVERIFY(screen->findChild<QLabel *>("deletionText")->text().startsWith("You have an older deletion request"));

    screen->findChild<QPushButton *>("cancelRequest")->click();
    // Checked directly after the click, with no wait between, because the busy state ends as soon
    // as the cancellation is done.
    QVERIFY(!screen->findChild<QPushButton *>("deleteAccount")->isEnabled());  // one busy flag for both
    QCOMPARE(screen->findChild<BusyButton *>("deleteAccount")->label(), QString("Deleting..."));
    TRY_VERIFY(f.snackText().contains("Account deletion request canceled."));
    // Cancelling keeps the request document and changes its status.
    QCOMPARE(f.serverGet("accountDeletionRequests/" + f.uid)["status"].asString(), QString("canceled"));
    TRY_VERIFY(!screen->findChild<QPushButton *>("cancelRequest")->isVisibleTo(screen));
    QVERIFY(!screen->findChild<QLabel *>("statusChip")->isVisibleTo(screen));
    // The rows are joined so that "Requested=" is found with whatever value follows; contains() on
    // the list itself would need the whole entry.
    QVERIFY(!rowValues(screen).join(',').contains("Requested="));
    QVERIFY(screen->findChild<QLabel *>("deletionText")->text().startsWith("Permanently delete"));
    QVERIFY(screen->findChild<QPushButton *>("deleteAccount")->isEnabled());
  }
};

// The test class has Q_OBJECT inside a .cpp file, so the generated .moc has to be included after
// the class.
TALVIK_TEST(AccountDataScreenTest)
#include "tst_account_data_screen.moc"
