/*
 * Runs AuthService's account settings calls for a signed-in user and judges them mostly by the
 * documents they leave in the local cloud. The init step builds a new bed, signs in and keeps the
 * uid through which me() later finds the user's document. Most refusals are compared as text, with
 * an empty string standing for a call that completed. The account deletion rows instead script the
 * HTTP server's replies, since the outcome there depends on the status and body that come back.
 */
#include "auth_fixture.h"

#include "cloud/firestore/field_value.h"
#include "cloud/storage/storage_location.h"
#include "kit/errors.h"
#include "support/test_main.h"

using authtest::AuthBed;
using talvik::test::ScriptedReply;

namespace {

// Awaits the task and folds its outcome into one string: the exception's what() text, or empty
// when nothing was thrown. The type of the exception is lost, so a test that depends on it has to
// catch for itself, as deletion() does.
QString settingsErrorOf(kit::Task<void> task) {
  try {
    kit::test::await(std::move(task));
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}

}  // namespace

class AccountSettingsTest : public QObject {
  Q_OBJECT
  std::unique_ptr<AuthBed> bed;
  QString uid;
  // Reads the document anew on every call and returns it by value, so a Map taken before a write
  // keeps the old contents for comparison. It needs the uid set in init().
  kit::Map me() { return bed->doc("users/" + uid); }

 private slots:
  void init() {
    bed = std::make_unique<AuthBed>();
    uid = bed->cloud.signInAs("ada");
    talvik::test::runQueuedWork();
    // The sign-in's last write comes through an API call (a socket the queued-work run does not see).
    TRY_VERIFY(me().contains("signupGeoRecordedAt"));
  }
  // Dropping the bed here means the next init() builds its bed with no earlier one alive; the
  // assignment alone would construct the new bed before destroying the old.
  void cleanup() { bed.reset(); }

  void everyWriteNeedsAUser() {
    // Signs out at the cloud rather than through AuthService, then expects the same sentence from
    // four different calls.
    bed->cloud.signOut();
    QCOMPARE(settingsErrorOf(bed->auth->setAppLockEnabled(true)), QString("Not signed in"));
    QCOMPARE(settingsErrorOf(bed->auth->updatePrivacy({})), QString("Not signed in"));
    QCOMPARE(settingsErrorOf(bed->auth->cancelAccountDeletionRequest()), QString("Not signed in"));
    QCOMPARE(settingsErrorOf(bed->auth->deleteAccount()), QString("Not signed in"));
  }

  void appLockSwitches() {
    kit::test::await(bed->auth->setAppLockEnabled(true));
    kit::test::await(bed->auth->setAppLockBiometricEnabled(true));
    kit::test::await(bed->auth->setAppLockEnabled(true));
    QCOMPARE(me()["appLockBiometricEnabled"].asBool(), true);  // turning the lock on leaves it
    // Switching the lock off also clears the biometric switch, whereas switching it on a second
    // time left that alone.
    kit::test::await(bed->auth->setAppLockEnabled(false));
    // With true as the fallback, a missing key could not pass for the stored false.
    QCOMPARE(me()["appLockEnabled"].asBool(true), false);
    QCOMPARE(me()["appLockBiometricEnabled"].asBool(true), false);
    QVERIFY(kit::parseIso(me()["appLockUpdatedAt"].asString()));
    QVERIFY(me()["appLockUpdatedAt"].asString().endsWith('Z'));  // an instant, read alike in every zone
    kit::test::await(bed->auth->setHideMoneyAlertAmounts(true));
    QCOMPARE(me()["hideMoneyAlertAmounts"].asBool(), true);
    QVERIFY(me().contains("notificationPreferenceUpdatedAt"));
  }

  void privacyWritesOnlyWhatIsGiven() {
    // The whole map is compared, so an empty update that touched even a timestamp would fail.
    const kit::Map before = me();
    kit::test::await(bed->auth->updatePrivacy({}));
    QCOMPARE(me(), before);
    AuthService::PrivacyUpdate update;
    update.discoverable = false;
    kit::test::await(bed->auth->updatePrivacy(update));
    QCOMPARE(me()["privacyDiscoverable"].asBool(true), false);
    // Fields left unset in the update must stay absent from the document, not be written with a
    // default.
    QVERIFY(!me().contains("privacyShowPhone"));
  }

  void blockList() {
    QCOMPARE(settingsErrorOf(bed->auth->blockUser(uid)), QString("You cannot block yourself."));
    kit::test::await(bed->auth->blockUser("bo"));
    // Blocking the same id twice leaves one entry, and unblocking "cy", who was never on the list,
    // completes without an error.
    kit::test::await(bed->auth->blockUser("bo"));
    QCOMPARE(me()["blockedUserIds"].asStringList(), QStringList{"bo"});
    kit::test::await(bed->auth->unblockUser("cy"));
    kit::test::await(bed->auth->unblockUser("bo"));
    QCOMPARE(me()["blockedUserIds"].asStringList(), QStringList());
  }

  void profileUpdate() {
    // The number is on the profile already: a new one gets there only through the code sent to it.
    bed->write("users/" + uid, kit::Map{{"uid", uid}, {"photoURL", "old.png"}, {"country", "Ghana"}, {"phoneNumber", "+2348012345678"}});
    // Two stories of the same owner, differing in their active flag: the new name has to reach the
    // live one and leave the ended one at "A".
    bed->write("userStories/live", kit::Map{{"ownerId", uid}, {"active", true}, {"ownerName", "A"}, {"ownerPhotoUrl", "old.png"}});
    bed->write("userStories/gone", kit::Map{{"ownerId", uid}, {"active", false}, {"ownerName", "A"}});
    AuthService::ProfileExtras extras;
    extras.phoneNumber = "+2348012345678";
    extras.state = "Lagos";
    // The photo is the fourth argument; nullopt there keeps old.png on the profile and in the live
    // story.
    kit::test::await(bed->auth->updateProfile("Ada Obi", std::nullopt, std::nullopt, std::nullopt, extras));
    kit::Map doc = me();
    QCOMPARE(doc["displayNameLower"].asString(), QString("ada obi"));
    // The country follows the number, not the stored text: +234 gives NG and Nigeria, which
    // replaces the "Ghana" written above.
    QCOMPARE(doc["countryCode"].asString(), QString("NG"));
    QCOMPARE(doc["country"].asString(), QString("Nigeria"));
    QCOMPARE(doc["photoURL"].asString(), QString("old.png"));
    QVERIFY(doc.contains("stateUpdatedAt"));
    QCOMPARE(bed->auth->user()->displayName, QString("Ada Obi"));
    QCOMPARE(bed->doc("userStories/live")["ownerName"].asString(), QString("Ada Obi"));
    QCOMPARE(bed->doc("userStories/live")["ownerPhotoUrl"].asString(), QString("old.png"));
    QCOMPARE(bed->doc("userStories/gone")["ownerName"].asString(), QString("A"));

    // Another number straight from the app is refused, and nothing of the update is written.
    extras = {};
    extras.phoneNumber = "+2348099990000";
    // The refused call also carries a new photo, so the unchanged photoURL below shows that the
    // number is checked before anything is stored.
    QVERIFY(!settingsErrorOf(bed->auth->updateProfile("Ada", std::nullopt, std::nullopt, QString("new.png"), extras)).isEmpty());
    QCOMPARE(me()["phoneNumber"].asString(), QString("+2348012345678"));
    QCOMPARE(me()["photoURL"].asString(), QString("old.png"));

    // Puts the number on the profile through the admin side, past the service's check. The merge
    // matters: a plain set would replace the document and lose the countryCode that is compared
    // below.
    kit::test::await(bed->cloud.admin().doc("users/" + uid).set(kit::Map{{"phoneNumber", "+3312345678"}}, cloud::SetOptions::mergeAll()));
    extras.phoneNumber = "+3312345678";
    kit::test::await(bed->auth->updateProfile("Ada", std::nullopt, std::nullopt, QString("new.png"), extras));
    doc = me();
    QCOMPARE(doc["phoneNumber"].asString(), QString("+3312345678"));
    QCOMPARE(doc["countryCode"].asString(), QString("NG"));  // an unknown prefix writes no country
    QCOMPARE(doc["photoURL"].asString(), QString("new.png"));
    // A status shows only a picture of the cloud's own files.
    QCOMPARE(bed->doc("userStories/live")["ownerPhotoUrl"].asString(), QString());
    // The plain "new.png" reached the profile but left the story's picture empty; a storage
    // location under the user's avatars path is copied to the story unchanged.
    const QString stored = cloud::storageLocation("talvik-local", "avatars/" + uid + "/new.jpg", "t");
    kit::test::await(bed->auth->updateProfile("Ada", std::nullopt, std::nullopt, stored, extras));
    QCOMPARE(bed->doc("userStories/live")["ownerPhotoUrl"].asString(), stored);
  }

  void deletion_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");  // empty: deleted and signed out
    QTest::newRow("deleted") << 200 << QByteArray("{\"status\":true}") << "";
    QTest::newRow("wallet") << 409 << QByteArray("{\"code\":\"wallet_not_empty\"}")
                            << "Withdraw your wallet balance before deleting your account.";
    QTest::newRow("other conflict") << 409 << QByteArray("{\"code\":\"x\",\"message\":\"Busy\"}") << "Busy";
    // Status 200 alone does not count as deleted: without a true status in the body, the server's
    // message is reported as an error. An empty body falls back to the fixed sentence in the next
    // row.
    QTest::newRow("200 without status") << 200 << QByteArray("{\"message\":\"Later\"}") << "Later";
    QTest::newRow("empty 500") << 500 << QByteArray() << "Could not delete your account. Please try again.";
  }
  void deletion() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    auto &server = bed->scripted();
    server.reply("POST", "/api/account/delete", ScriptedReply::ofBytes(body, "application/json", status));
    bool blocked = false;
    QString got;
    try {
      kit::test::await(bed->auth->deleteAccount());
    } catch (const AccountDeletionBlocked &e) {
      // Set just for the dedicated exception type, which separates a refusal over the wallet from
      // an ordinary failure. The "other conflict" row is also a 409 but must not set it.
      blocked = true;
      got = e.message();
    } catch (const std::exception &e) {
      got = QString::fromUtf8(e.what());
    }
    QCOMPARE(got, error);
    QCOMPARE(blocked, QTest::currentDataTag() == QByteArray("wallet"));
    QVERIFY(server.last().header("authorization").startsWith("Bearer "));
    // The user is gone exactly when no error was expected; after any failed deletion the session
    // stays.
    QCOMPARE(bool(bed->auth->user()), !error.isEmpty());
  }

  void cancelDeletionRequest() {
    // Only a request the backend made can be cancelled; the app never creates one.
    bed->write("accountDeletionRequests/" + uid, kit::Map{{"uid", uid}, {"status", "open"}, {"requestedAt", "2024-03-01T09:00:00Z"}});
    kit::test::await(bed->auth->cancelAccountDeletionRequest());
    const kit::Map doc = bed->doc("accountDeletionRequests/" + uid);
    QCOMPARE(doc["status"].asString(), QString("canceled"));
    // Both fields must hold the same text, so one instant has to serve for the two of them.
    QCOMPARE(doc["canceledAt"].asString(), doc["updatedAt"].asString());
  }
};

// The test class is declared in a .cpp file, so the moc output included below is needed for its
// Q_OBJECT code.
TALVIK_TEST(AccountSettingsTest)
#include "tst_account_settings.moc"
