// Someone holding Ada's signed-in session tries to take over her payment PIN: by writing a contact of
// their own into her profile, by verifying a new contact through its code, and by using a code meant
// for something else. A reset code goes only to a contact proven before, and only a reset code lets a
// PIN be set without the current one.
#include <QTest>

#include "account_fixture.h"
#include "cloud/firestore/firestore_error.h"
#include "cloud/local/accounts/accounts.h"
#include "support/error_code.h"
#include "support/test_main.h"

using accounts_test::AccountsFixture;
using accounts_test::message;
using kit::test::await;
using talvik::test::CloudTestbed;
using talvik::test::errorCodeOf;

namespace {

const QString routesAdaPhone = QStringLiteral("+2348012345678");
const QString routesAdaMail = QStringLiteral("ada@mail.test");
const QString routesIntruder = QStringLiteral("bea@elsewhere.test");
const QString routesPinReset = QStringLiteral("payment_pin_reset");

// A new address through the contact route and the code sent to it.
int routesChangeEmail(AccountsFixture &f, const QString &address) {
  const auto asked = f.post("/onboarding/contact", {{"email", address}});
  if (asked.status != 200) return asked.status;
  const auto sent = f.post("/onboarding/otp/send", {{"channel", "email"}});
  if (sent.status != 200) return sent.status;
  return f.post("/onboarding/otp/verify", {{"code", f.lastCodeFor(address)}}).status;
}

// Ada signs in with her phone number, has added her e-mail address through its code, and set PIN 1234.
QString routesAdaWithPin(AccountsFixture &f) {
  await(f.bed.auth().createUserWithEmailAndPassword(cloud::local::Accounts::phoneSignInEmail(routesAdaPhone), "ada-secret"));
  const QString ada = f.bed.auth().currentUser()->uid;
  f.put("users/" + ada, {{"uid", ada}, {"phoneNumber", routesAdaPhone}, {"email", ""}});
  if (routesChangeEmail(f, routesAdaMail) != 200) return {};
  if (f.post("/wallet/pin/set", {{"pin", "1234"}}).status != 200) return {};
  return ada;
}

QString routesOtherCode(const QString &code) { return code == "000000" ? "111111" : "000000"; }

}  // namespace

class PinResetRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  void aNewContactReceivesNoResetCode_data() {
    QTest::addColumn<QStringList>("changes");  // the addresses put on the profile, in turn
    QTest::newRow("one change") << QStringList{routesIntruder};
    QTest::newRow("two changes") << QStringList{"someone@elsewhere.test", routesIntruder};
  }
  void aNewContactReceivesNoResetCode() {
    QFETCH(QStringList, changes);
    AccountsFixture f;
    const QString ada = routesAdaWithPin(f);
    QVERIFY(!ada.isEmpty());

    // Her session's own client cannot write another contact into the profile.
    auto &db = f.bed.firestore();
    for (const char *field : {"email", "phoneNumber"}) {
      const QString value = QString::fromLatin1(field) == "email" ? routesIntruder : "+2348099990000";
      QCOMPARE(errorCodeOf<cloud::FirestoreError>([&] {
                 await(db.doc("users/" + ada).set({{field, value}}, cloud::SetOptions::mergeAll()));
               }),
               QString("permission-denied"));
    }
    // A new address verified through its own code does reach the profile.
    for (const QString &address : changes) QCOMPARE(routesChangeEmail(f, address), 200);
    const auto profile = *f.doc("users/" + ada);
    QCOMPARE(profile["email"].asString(), routesIntruder);
    QCOMPARE(profile["emailVerifiedAddress"].asString(), routesIntruder);

    QCOMPARE(f.post("/onboarding/contact", {{"phoneNumber", "+2348099990000"}}).status, 200);
    QCOMPARE(f.post("/onboarding/otp/send", {{"channel", "sms"}}).status, 200);
    QCOMPARE(f.post("/onboarding/otp/verify", {{"code", f.lastCodeFor("+2348099990000")}}).status, 200);
    QCOMPARE(f.doc("users/" + ada)->value("phoneVerifiedNumber").asString(), QString("+2348099990000"));

    // The reset code still goes to the address proven before the change.
    const int before = f.outboxLines().size();
    auto sent = f.post("/onboarding/otp/send", {{"channel", "email"}, {"purpose", routesPinReset}});
    QCOMPARE(sent.status, 200);
    QCOMPARE(sent.body["destinationHint"].asString(), QString("a***@mail.test"));
    QCOMPARE(f.outboxLines().size(), before + 1);
    QVERIFY(f.outboxLines().last().contains(routesAdaMail));
    const QString code = f.lastCodeFor(routesAdaMail);
    // Nor does a number put on the profile the same way: no number was proven before it.
    QCOMPARE(f.post("/onboarding/otp/send", {{"channel", "sms"}, {"purpose", routesPinReset}}).status, 400);

    // Without that code there is no way past the current PIN.
    QCOMPARE(f.post("/onboarding/otp/verify", {{"code", f.lastCodeFor(routesIntruder)}}).status, 400);
    QCOMPARE(f.post("/wallet/pin/set", {{"pin", "9999"}}).status, 403);
    QCOMPARE(f.post("/onboarding/otp/verify", {{"code", code}}).status, 200);
    QCOMPARE(f.post("/wallet/pin/set", {{"pin", "9999"}}).status, 200);
    // The reset served one change.
    QCOMPARE(f.post("/wallet/pin/set", {{"pin", "8888"}}).status, 403);
    QVERIFY(f.post("/wallet/pin/verify", {{"pin", "9999"}}).body["verified"].asBool());
    // The reset kept the address it went to; whoever changes the PIN with the current one takes the
    // contacts as they are now.
    QCOMPARE(f.doc("paymentPins/" + ada)->value("resetContacts")["email"].asString(), routesAdaMail);
    QCOMPARE(f.post("/wallet/pin/set", {{"pin", "7777"}, {"currentPin", "9999"}}).status, 200);
    QVERIFY(!f.doc("paymentPins/" + ada)->contains("resetContacts"));
  }

  void onlyAResetCodeOpensTheReset() {
    AccountsFixture f;
    const QString ada = routesAdaWithPin(f);
    QVERIFY(!ada.isEmpty());
    // A verification code of the proven address, accepted: no PIN change without the current one.
    QCOMPARE(f.post("/onboarding/otp/send", {{"channel", "email"}}).status, 200);
    QCOMPARE(f.post("/onboarding/otp/verify", {{"code", f.lastCodeFor(routesAdaMail)}}).status, 200);
    auto refused = f.post("/wallet/pin/set", {{"pin", "9999"}});
    QCOMPARE(refused.status, 403);
    QCOMPARE(message(refused), QString("Enter your current payment PIN to change it."));
    QCOMPARE(f.post("/onboarding/otp/send", {{"channel", "email"}, {"purpose", "anything"}}).status, 400);
    // A reset code answered wrong opens nothing either.
    QCOMPARE(f.post("/onboarding/otp/send", {{"channel", "email"}, {"purpose", routesPinReset}}).status, 200);
    QCOMPARE(f.post("/onboarding/otp/verify", {{"code", routesOtherCode(f.lastCodeFor(routesAdaMail))}}).status, 400);
    QCOMPARE(f.post("/wallet/pin/set", {{"pin", "9999"}}).status, 403);
    // A reset code proves nothing new about the contact.
    QCOMPARE(f.doc("users/" + ada)->value("emailVerifiedAddress").asString(), routesAdaMail);
  }

  void aResetCodeNeedsAProvenContact() {
    AccountsFixture f;
    const QString ada = f.bed.signInAs("ada");
    // An address on the profile that no code ever reached, a number likewise.
    f.put("users/" + ada, {{"email", routesIntruder}, {"phoneNumber", "+2348099990000"}});
    QCOMPARE(f.post("/wallet/pin/set", {{"pin", "1234"}}).status, 200);
    for (const char *channel : {"email", "sms"}) {
      auto sent = f.post("/onboarding/otp/send", {{"channel", channel}, {"purpose", routesPinReset}});
      QCOMPARE(sent.status, 400);
      QVERIFY(message(sent).startsWith("No verified"));
    }
    QVERIFY(f.outboxLines().isEmpty());
  }

  void aNewNumberReachesTheProfileThroughItsCode() {
    AccountsFixture f;
    const QString ada = f.bed.signInAs("ada");
    f.put("users/" + ada, {{"phoneNumber", "+2348011110000"}});
    QCOMPARE(f.post("/onboarding/contact", {{"phoneNumber", "0801 222 3333"}}).status, 400);
    QCOMPARE(f.post("/onboarding/contact", {{"phoneNumber", "+2348012223333"}, {"email", "x@y.test"}}).status, 400);
    QCOMPARE(f.post("/onboarding/contact", {{"phoneNumber", "+2348012223333"}}).status, 200);
    QCOMPARE(f.doc("users/" + ada)->value("phoneNumber").asString(), QString("+2348011110000"));
    auto sent = f.post("/onboarding/otp/send", {{"channel", "sms"}});
    QCOMPARE(sent.status, 200);
    QCOMPARE(sent.body["destinationHint"].asString(), QString("+234******3333"));
    QVERIFY(f.lastCodeFor("+2348011110000").isEmpty());
    const QString code = f.lastCodeFor("+2348012223333");
    QCOMPARE(f.post("/onboarding/otp/verify", {{"code", routesOtherCode(code)}}).status, 400);
    QCOMPARE(f.doc("users/" + ada)->value("phoneNumber").asString(), QString("+2348011110000"));
    QCOMPARE(f.post("/onboarding/otp/verify", {{"code", code}}).status, 200);
    const auto profile = *f.doc("users/" + ada);
    QCOMPARE(profile["phoneNumber"].asString(), QString("+2348012223333"));
    QCOMPARE(profile["phoneVerifiedNumber"].asString(), QString("+2348012223333"));
    // Nothing waits any more.
    QVERIFY(!f.doc("contactChanges/" + ada)->contains("phoneNumber"));

    // An account signing in with a real address keeps it on the profile.
    auto refused = f.post("/onboarding/contact", {{"email", routesIntruder}});
    QCOMPARE(refused.status, 409);
    QCOMPARE(message(refused), QString("Your email address is the one you sign in with."));
    QCOMPARE(f.post("/onboarding/contact", {{"email", "not an address"}}).status, 400);
    // And no client reads or writes the waiting contacts.
    QCOMPARE(errorCodeOf<cloud::FirestoreError>([&] { await(f.bed.firestore().doc("contactChanges/" + ada).get()); }),
             QString("permission-denied"));
  }

  // What the profile may take from the person's own client: the account's own sign-in address or number
  // (what a sign-in writes), or an empty text where there was none; nothing else.
  void contactsAClientMayWrite_data() {
    QTest::addColumn<bool>("phoneAccount");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("before");  // "-": no such field yet
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("allowed");
    const QString ada = CloudTestbed::emailOf("ada");
    QTest::newRow("own sign-in address") << false << "email" << "-" << ada << true;
    QTest::newRow("own address, other case") << false << "email" << "" << ada.toUpper() << true;
    QTest::newRow("another address") << false << "email" << "-" << routesIntruder << false;
    QTest::newRow("another address over one") << false << "email" << ada << routesIntruder << false;
    QTest::newRow("empty where none was") << false << "email" << "-" << "" << true;
    QTest::newRow("emptying an address") << false << "email" << ada << "" << false;
    QTest::newRow("some number") << false << "phoneNumber" << "-" << "+2348099990000" << false;
    QTest::newRow("empty number where none was") << false << "phoneNumber" << "-" << "" << true;
    QTest::newRow("own sign-in number") << true << "phoneNumber" << "-" << "+2348012345678" << true;
    QTest::newRow("own number, other form") << true << "phoneNumber" << "-" << "2348012345678" << false;
    QTest::newRow("other number over it") << true << "phoneNumber" << "+2348012345678" << "+2348099990000" << false;
    QTest::newRow("phone account's synthetic address") << true << "email" << "-"
                                                       << cloud::local::Accounts::phoneSignInEmail("+2348012345678") << false;
  }
  void contactsAClientMayWrite() {
    QFETCH(bool, phoneAccount);
    QFETCH(QString, field);
    QFETCH(QString, before);
    QFETCH(QString, written);
    QFETCH(bool, allowed);
    AccountsFixture f;
    QString uid;
    if (phoneAccount) {
      const QString email = cloud::local::Accounts::phoneSignInEmail("+2348012345678");
      await(f.bed.auth().createUserWithEmailAndPassword(email, "phone-secret"));
      uid = f.bed.auth().currentUser()->uid;
    } else {
      uid = f.bed.signInAs("ada");
    }
    kit::Map seed{{"uid", uid}};
    if (before != "-") seed.insert(field, before);
    f.put("users/" + uid, seed);
    const QString code = errorCodeOf<cloud::FirestoreError>(
        [&] { await(f.bed.firestore().doc("users/" + uid).set({{field, written}}, cloud::SetOptions::mergeAll())); });
    QCOMPARE(code, allowed ? QString("no error") : QString("permission-denied"));
  }
};

TALVIK_TEST(PinResetRoutesTest)
#include "tst_pin_reset_routes.moc"
