// A newcomer's first minutes, each at the app in a process and profile of their own over one cloud
// folder: signing up with a profile photo, and signing out again from the account settings.
#include <QTest>

#include <optional>

#include "newcomer_peer.h"
#include "cloud/firestore/firestore.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;

// The name registered here is the one passed to PeerProcess below; the two must match for the
// child to run newcomerMain.
TALVIK_TEST_CHILD(newcomer, newcomer_acceptance::newcomerMain)

class NewcomerAcceptanceTest : public QObject {
  Q_OBJECT

 private slots:
  void signUpWithAPhotoReachesTheHomeWithThePhotoStored() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    PeerProcess app({bed.folder(), "newcomer", {}, {}, {}});
    QVERIFY(app.start());
    QCOMPARE(app.waitForLine("ready", answerPatienceMs), std::optional<QString>("ready"));

    // Address, password and user name are one word each; what follows is the display name, spaces
    // included.
    const QString answer = told(app, "signup amara@test.talvik sunrise-42 amara_n Amara Nwosu");
    QVERIFY2(answer.startsWith("ok "), qPrintable(answer));
    // Drops the three characters of "ok ", leaving the uid that signup replied with.
    const QString uid = answer.mid(3);
    const kit::Map user = kit::test::await(bed.admin().doc("users/" + uid).get()).data();
    QCOMPARE(user.value("displayName").asString(), QStringLiteral("Amara Nwosu"));
    // The slash of the storage path is percent-encoded in the URL, so avatars%2F plus the uid
    // shows that the photo went to this person's own place.
    QVERIFY2(user.value("photoURL").asString().contains("avatars%2F" + uid), qPrintable(user.value("photoURL").asString()));
    // A length bound is enough to tell a real embedded preview from an empty or token value,
    // without tying the test to the encoder's exact output.
    QVERIFY(user.value("photoPreviewBase64").asString().size() > 100);
    QVERIFY(app.finish());
  }

  void signOutFromSettingsEndsOnTheSignInForm() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, "ada", "Ada", "ada");
    const QString bola = signedUpPerson(bed, "bola", "Bola", "bola_b");
    PeerProcess adaApp({bed.folder(), "newcomer", {}, {}, {}});
    PeerProcess bolaApp({bed.folder(), "newcomer", {}, {}, {}});
    QVERIFY(adaApp.start());
    QVERIFY(bolaApp.start());
    // Both must be at home with their own uid first, or the later check on the second app would
    // prove nothing about the sign-out.
    QCOMPARE(atHome(adaApp, "ada"), "ok " + ada);
    QCOMPARE(atHome(bolaApp, "bola"), "ok " + bola);

    QCOMPARE(told(adaApp, "signout"), QStringLiteral("ok sign in"));
    // Escape must not bring back a page of the account that has just left.
    QCOMPARE(told(adaApp, "back"), QStringLiteral("ok sign in"));
    // The other person's app keeps its own account.
    QCOMPARE(told(bolaApp, "home"), "ok " + bola);
    QVERIFY(adaApp.finish());
    QVERIFY(bolaApp.finish());
  }
};

TALVIK_TEST(NewcomerAcceptanceTest)
#include "tst_newcomer.moc"
