// Ada signed up with her phone number. On the one-time code page she adds her e-mail address and proves
// it with the code sent there, sets a payment PIN, forgets it, and resets it through a code sent to that
// address. Then someone else at the same computer, in Ada's session in an app of their own, writes their
// own address into her profile (refused), changes it through the code sent to their own address (done),
// and asks for a PIN reset: the code still goes to Ada's address, and without it the PIN stays hers.
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include "cloud/local/accounts/accounts.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"
#include "pin_reset_peer.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;

TALVIK_TEST_CHILD(pinResetPerson, pin_reset_acceptance::pinResetMain)

namespace {

const QString journeyAdaPhone = QStringLiteral("+2348012345678");
const QString journeyAdaPassword = QStringLiteral("ada-phone-secret");
const QString journeyAdaMail = QStringLiteral("ada@mail.test");
const QString journeyOtherMail = QStringLiteral("bea@elsewhere.test");

// The codes the cloud's outbox sent to `destination`, oldest first.
QStringList journeyCodesSentTo(CloudTestbed &bed, const QString &destination) {
  QFile f(bed.cloud().outboxPath());
  QStringList codes;
  if (!f.open(QIODevice::ReadOnly)) return codes;
  for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QStringList cols = line.split(QLatin1Char('\t'));
    const auto m = QRegularExpression(QStringLiteral("\\b(\\d{6})\\b")).match(cols.value(3));
    if (cols.size() == 4 && cols[2] == destination && m.hasMatch()) codes << m.captured(1);
  }
  return codes;
}

kit::Map journeyProfileOf(CloudTestbed &bed, const QString &uid) {
  return kit::test::await(bed.admin().doc("users/" + uid).get()).data();
}

// Whether the server takes `pin` as the account's PIN, asked as an app of the account asks.
bool journeyPinHolds(CloudTestbed &bed, const QString &pin) {
  const cloud::ApiReply r = kit::test::await(bed.api().post(QStringLiteral("/wallet/pin/verify"), kit::Map{{"pin", pin}}));
  return r.status == 200 && r.body["verified"].asBool();
}

QString journeySignedIn(PeerProcess &peer) {
  if (peer.waitForLine(QStringLiteral("ready"), answerPatienceMs) != std::optional<QString>(QStringLiteral("ready")))
    return QStringLiteral("not ready");
  const QString in = told(peer, "signin " + cloud::local::Accounts::phoneSignInEmail(journeyAdaPhone) + " " + journeyAdaPassword);
  if (!in.startsWith(QStringLiteral("ok "))) return in;
  return told(peer, QStringLiteral("home"));
}

}  // namespace

class PinResetJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  void adaResetsHerPinOnlyThroughHerVerifiedEmail() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    cloud::local::NewUser account;
    account.email = cloud::local::Accounts::phoneSignInEmail(journeyAdaPhone);
    account.password = journeyAdaPassword;
    account.displayName = QStringLiteral("Ada");
    const QString ada = bed.cloud().accounts().createUser(cloud::local::Accounts::newUid(), account).uid;
    kit::test::await(bed.admin().doc("users/" + ada).set(kit::Map{{"uid", ada},
                                                                  {"displayName", "Ada"},
                                                                  {"username", "ada"},
                                                                  {"usernameLower", "ada"},
                                                                  {"email", ""},
                                                                  {"signupCompletedAt", "2026-01-05T10:00:00.000"},
                                                                  {"welcomePackSeenAt", "2026-01-05T10:00:00.000"}}));
    kit::test::await(bed.auth().signInWithEmailAndPassword(account.email, journeyAdaPassword));

    PeerProcess adaApp({bed.folder(), "pinResetPerson", {}, {}, {}});
    PeerProcess otherApp({bed.folder(), "pinResetPerson", {}, {}, {}});
    QVERIFY(adaApp.start());
    QVERIFY(otherApp.start());
    QCOMPARE(journeySignedIn(adaApp), "ok " + ada);
    QCOMPARE(journeySignedIn(otherApp), "ok " + ada);

    // Her address reaches the profile once the code sent to it comes back.
    QCOMPARE(told(adaApp, "add-email " + journeyAdaMail), QStringLiteral("ok Enter the 6-digit code we sent via email to a***@mail.test"));
    QCOMPARE(journeyProfileOf(bed, ada).value("email").asString(), QString());
    QCOMPARE(journeyCodesSentTo(bed, journeyAdaMail).size(), 1);
    QCOMPARE(told(adaApp, "page-code " + journeyCodesSentTo(bed, journeyAdaMail).last()), QStringLiteral("ok verified"));
    QCOMPARE(journeyProfileOf(bed, ada).value("email").asString(), journeyAdaMail);
    QCOMPARE(journeyProfileOf(bed, ada).value("emailVerifiedAddress").asString(), journeyAdaMail);
    QCOMPARE(told(adaApp, "set-pin 2580"), QStringLiteral("ok pin set"));

    // Forgotten: a code to her verified address, then a new PIN without the old one.
    QCOMPARE(told(adaApp, "pin-page"), QStringLiteral("ok change"));
    QCOMPARE(told(adaApp, "forgot"), QStringLiteral("ok We sent a 6-digit code to a***@mail.test."));
    QCOMPARE(journeyCodesSentTo(bed, journeyAdaMail).size(), 2);
    QCOMPARE(told(adaApp, "reset-code " + journeyCodesSentTo(bed, journeyAdaMail).last()), QStringLiteral("ok identity confirmed"));
    QCOMPARE(told(adaApp, "new-pin 1357"), QStringLiteral("ok Payment PIN changed."));
    QVERIFY(journeyPinHolds(bed, "1357"));

    // Someone else in her session: their own address cannot be written into the profile...
    QCOMPARE(told(otherApp, "write-email " + journeyOtherMail), QStringLiteral("fail permission-denied"));
    QCOMPARE(journeyProfileOf(bed, ada).value("email").asString(), journeyAdaMail);
    // ...but goes on it through the code sent there.
    QCOMPARE(told(otherApp, "change-email " + journeyOtherMail), QStringLiteral("ok sent b***@elsewhere.test"));
    const QStringList theirs = journeyCodesSentTo(bed, journeyOtherMail);
    QCOMPARE(theirs.size(), 1);
    QCOMPARE(told(otherApp, "verify-code " + theirs.last()), QStringLiteral("ok verified"));
    QCOMPARE(journeyProfileOf(bed, ada).value("email").asString(), journeyOtherMail);

    // The reset code goes to the address proven before the PIN was set, not to theirs.
    QCOMPARE(told(otherApp, "pin-page"), QStringLiteral("ok change"));
    QCOMPARE(told(otherApp, "forgot"), QStringLiteral("ok We sent a 6-digit code to a***@mail.test."));
    QCOMPARE(journeyCodesSentTo(bed, journeyAdaMail).size(), 3);
    QCOMPARE(journeyCodesSentTo(bed, journeyOtherMail).size(), 1);
    QCOMPARE(told(otherApp, "reset-code " + theirs.last()), QStringLiteral("fail That code is not right. Try again."));
    QVERIFY(journeyPinHolds(bed, "1357"));

    QVERIFY(adaApp.finish());
    QVERIFY(otherApp.finish());
  }
};

TALVIK_TEST(PinResetJourneyTest)
#include "tst_pin_reset_journey.moc"
