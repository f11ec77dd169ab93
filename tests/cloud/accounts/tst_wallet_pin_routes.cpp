/*
 * Exercises the payment PIN routes: setting, verifying and changing a PIN, the refusal of
 * malformed input, the lock after wrong attempts and the closed PIN record. A wrong PIN on the
 * verify route is an ordinary 200 reply with verified false, so the tests read the body as well as
 * the status. Verifying and changing share one count of wrong attempts, which makes the order and
 * number of calls in a test matter.
 */
#include <QTest>

#include "account_fixture.h"
#include "cloud/firestore/firestore_error.h"
#include "support/error_code.h"
#include "support/test_main.h"

using talvik::test::errorCodeOf;

using accounts_test::AccountsFixture;
using accounts_test::message;
using kit::test::await;

namespace {
// The status is checked too, so a locked-out 429 reply never passes for a verified PIN.
bool verified(const cloud::ApiReply &r) { return r.status == 200 && r.body["verified"].asBool(); }
}  // namespace

class WalletPinRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  void setVerifyAndChange() {
    AccountsFixture f;
    const QString ada = f.bed.signInAs("ada");
    auto status = f.get("/wallet/pin/status");
    QCOMPARE(status.status, 200);
    QCOMPARE(status.body["status"].asBool(), true);
    QCOMPARE(status.body["hasPin"].asBool(), false);
    // With no PIN set, verify is no error: hasPin false is what tells this case from a wrong PIN.
    auto none = f.post("/wallet/pin/verify", {{"pin", "1234"}});
    QCOMPARE(none.status, 200);
    QCOMPARE(none.body["verified"].asBool(), false);
    QCOMPARE(none.body["hasPin"].asBool(), false);

    auto set = f.post("/wallet/pin/set", {{"pin", "1234"}});
    QCOMPARE(set.status, 200);
    QCOMPARE(set.body["status"].asBool(), true);
    const QString setToken = set.body["pinToken"].asString();
    QVERIFY(setToken.size() >= 32);
    QCOMPARE(f.get("/wallet/pin/status").body["hasPin"].asBool(), true);

    // Kept as a password hash in the server's record, nothing on the profile.
    const auto record = f.doc("paymentPins/" + ada);
    QVERIFY(record);
    // The prefix of an encoded Argon2 hash, a string that carries its own salt and cost settings,
    // so no separate salt field is needed.
    QVERIFY((*record)["hash"].asString().startsWith("$argon2"));
    QVERIFY(!(*record)["hash"].asString().contains("1234"));
    QVERIFY(!(*record)["tokenHash"].asString().contains(setToken));
    const auto profile = f.doc("users/" + ada);
    QVERIFY(!profile || (!profile->contains("paymentPinHash") && !profile->contains("paymentPinSalt")));

    auto good = f.post("/wallet/pin/verify", {{"pin", "1234"}});
    QVERIFY(verified(good));
    QCOMPARE(good.body["hasPin"].asBool(), true);
    const QString token = good.body["pinToken"].asString();
    // Setting and verifying each hand out a token of their own.
    QVERIFY(!token.isEmpty() && token != setToken);
    auto wrong = f.post("/wallet/pin/verify", {{"pin", "4321"}});
    QCOMPARE(wrong.status, 200);
    QCOMPARE(wrong.body["verified"].asBool(), false);
    QCOMPARE(wrong.body["hasPin"].asBool(), true);
    // The key must be left out altogether, not sent empty.
    QVERIFY(!wrong.body.asMap().contains("pinToken"));

    // A change needs the current PIN.
    auto bare = f.post("/wallet/pin/set", {{"pin", "5555"}});
    QCOMPARE(bare.status, 403);
    QVERIFY(!message(bare).isEmpty());
    auto badCurrent = f.post("/wallet/pin/set", {{"pin", "5555"}, {"currentPin", "0000"}});
    QCOMPARE(badCurrent.status, 403);
    QCOMPARE(message(badCurrent), QString("Current PIN is incorrect."));
    // The old PIN still works after two refused changes. This success also clears the wrong
    // attempts made so far.
    QVERIFY(verified(f.post("/wallet/pin/verify", {{"pin", "1234"}})));
    auto changed = f.post("/wallet/pin/set", {{"pin", "5555"}, {"currentPin", "1234"}});
    QCOMPARE(changed.status, 200);
    QVERIFY(!changed.body["pinToken"].asString().isEmpty());
    QVERIFY(!verified(f.post("/wallet/pin/verify", {{"pin", "1234"}})));
    QVERIFY(verified(f.post("/wallet/pin/verify", {{"pin", "5555"}})));

    // Each person has their own PIN.
    auto bob = f.clientFor("bob");
    QCOMPARE(await(bob->get("/wallet/pin/status")).body["hasPin"].asBool(), false);
    // The same digits that Ada just verified with fail for Bob, so the record is looked up by
    // caller.
    QCOMPARE(await(bob->post("/wallet/pin/verify", kit::Map{{"pin", "5555"}})).body["verified"].asBool(), false);
  }

  void malformedPinsAndSignedOutCallersAreRefused_data() {
    QTest::addColumn<QString>("pin");
    QTest::newRow("three") << "123";
    QTest::newRow("five") << "12345";
    QTest::newRow("letter") << "12a4";
    // Four characters long, so a length test alone would pass it; the blank is not trimmed away
    // either.
    QTest::newRow("blank") << " 123";
    // These are digits in Unicode, but only ASCII 0 to 9 make a PIN.
    QTest::newRow("arabic-indic") << QString::fromUtf8("١٢٣٤");
  }
  void malformedPinsAndSignedOutCallersAreRefused() {
    QFETCH(QString, pin);
    AccountsFixture f;
    f.bed.signInAs("ada");
    for (const char *path : {"/wallet/pin/set", "/wallet/pin/verify"}) {
      auto r = f.post(path, {{"pin", pin}});
      QCOMPARE(r.status, 400);
      QCOMPARE(message(r), QString("Payment PIN must be exactly 4 digits."));
    }
    // Neither route left a record behind for the refused PIN.
    QCOMPARE(f.get("/wallet/pin/status").body["hasPin"].asBool(), false);
    QCOMPARE(f.post("/wallet/pin/verify", {{"pin", "1234"}}, false).status, 401);
    QCOMPARE(f.post("/wallet/pin/set", {{"pin", "1234"}}, false).status, 401);
  }

  void wrongAttemptsLockForFifteenMinutes() {
    AccountsFixture f(true);
    f.bed.signInAs("ada");
    QCOMPARE(f.post("/wallet/pin/set", {{"pin", "2468"}}).status, 200);
    // Four wrong, one short of the five that lock.
    for (int i = 0; i < 4; ++i) QCOMPARE(f.post("/wallet/pin/verify", {{"pin", "1111"}}).body["verified"].asBool(), false);
    // A good PIN ends the run of wrong ones.
    QVERIFY(verified(f.post("/wallet/pin/verify", {{"pin", "2468"}})));
    // The fifth wrong PIN is still answered 200; the lock shows from the next call, even for the
    // right PIN. Had the earlier four still counted, the first of these would have been the fifth
    // and the second would get 429.
    for (int i = 0; i < 5; ++i) QCOMPARE(f.post("/wallet/pin/verify", {{"pin", "1111"}}).status, 200);
    auto locked = f.post("/wallet/pin/verify", {{"pin", "2468"}});
    QCOMPARE(locked.status, 429);
    QCOMPARE(message(locked), QString("Too many wrong PIN attempts. Try again shortly."));
    // A change cannot be used to go on guessing.
    QCOMPARE(f.post("/wallet/pin/set", {{"pin", "9999"}, {"currentPin", "2468"}}).status, 429);

    f.bed.clock()->advance(std::chrono::minutes(14));
    // An attempt during the lock does not prolong it: the next step brings the total to 15 minutes
    // and 1 second, and the right PIN passes.
    QCOMPARE(f.post("/wallet/pin/verify", {{"pin", "2468"}}).status, 429);
    f.bed.clock()->advance(std::chrono::minutes(1) + std::chrono::seconds(1));
    QVERIFY(verified(f.post("/wallet/pin/verify", {{"pin", "2468"}})));

    // Wrong current PINs of a change count as well.
    for (int i = 0; i < 5; ++i)
      QCOMPARE(f.post("/wallet/pin/set", {{"pin", "9999"}, {"currentPin", "0000"}}).status, 403);
    // The good PIN above started the count at zero, so the five 403 replies of the set route alone
    // close the verify route.
    QCOMPARE(f.post("/wallet/pin/verify", {{"pin", "2468"}}).status, 429);
  }

  void noClientReadsOrWritesThePinRecord() {
    AccountsFixture f;
    const QString ada = f.bed.signInAs("ada");
    QCOMPARE(f.post("/wallet/pin/set", {{"pin", "2468"}}).status, 200);
    auto &db = f.bed.firestore();
    const QString denied = "permission-denied";
    // Even the owner is denied. The record holds the hash and the wrong-attempt count, so a client
    // able to write or remove it could replace the PIN or start the count afresh.
    QCOMPARE(errorCodeOf<cloud::FirestoreError>([&] { await(db.doc("paymentPins/" + ada).get()); }), denied);
    // Listing the collection is a separate kind of read from fetching one document, so it is tried
    // on its own.
    QCOMPARE(errorCodeOf<cloud::FirestoreError>([&] { await(db.collection("paymentPins").get()); }), denied);
    QCOMPARE(errorCodeOf<cloud::FirestoreError>([&] { await(db.doc("paymentPins/" + ada).set({{"hash", "x"}})); }), denied);
    QCOMPARE(errorCodeOf<cloud::FirestoreError>([&] { await(db.doc("paymentPins/" + ada).remove()); }), denied);
    f.bed.signInAs("bob");
    QCOMPARE(errorCodeOf<cloud::FirestoreError>([&] { await(db.doc("paymentPins/" + ada).get()); }), denied);
  }
};

TALVIK_TEST(WalletPinRoutesTest)
#include "tst_wallet_pin_routes.moc"
