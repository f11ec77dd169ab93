/*
 * Checks account verification on a local cloud from three sides: the service that submits,
 * withdraws and watches a request, the access rules on the stored request, and the client for the
 * BVN calls. A test builds its VerifyBed first, signs in where the case needs it, and then uses
 * the service, which acts as whoever is signed in at that moment. The bed's own write and read go
 * through server rights, so they can plant or inspect documents that the client under test may not
 * touch. The BVN tests that need replies point the API at a scripted server and queue one reply
 * before each call.
 */
#include <QSignalSpy>
#include <QTest>

#include "app/people/user_model.h"
#include "app/accounts/verification/bvn_verification_service.h"
#include "app/accounts/verification/verification_request_service.h"
#include "cloud/firestore/firestore_error.h"
#include "kit/errors.h"
#include "support/error_code.h"
#include "support/kit_metatypes.h"
#include "support/test_main.h"
#include "verify_fixture.h"

using verifytest::VerifyBed;

namespace {

// 40 characters, so it sits between the limits of 20 and 600 tested below. Tests about something
// else use it so that the length check never decides their result.
const QString longEnough = QStringLiteral("I present the morning show on the radio.");

// Turns the outcome of a task into text that a data row can state. Only kit::UserError becomes a
// sentence; another kind of exception passes through and fails the test instead of looking like a
// refusal.
QString refusal(kit::Task<void> task) {
  try {
    kit::test::await(std::move(task));
  } catch (const kit::UserError &e) {
    return QString::fromUtf8(e.what());
  }
  return QStringLiteral("accepted");
}

}  // namespace

class VerificationRequestServiceTest : public QObject {
  Q_OBJECT

 private slots:
  // Submitting again after a decision must start a clean request: a new document replaces the
  // declined one instead of being merged into it.
  void submissionCarriesTheProfileAndReplacesADecision() {
    VerifyBed bed;
    const QString uid = bed.cloud.signInAs("ada");
    bed.write("users/" + uid, {{"displayName", "Ada Obi"}, {"username", "ada"}, {"email", "ada@mail.com"}});
    // Written with server rights, because the rules refuse decision fields from the requester.
    bed.write("verificationRequests/" + uid, {{"uid", uid}, {"status", "declined"}, {"decidedBy", "x"},
                                              {"decidedAt", "2024-01-01T10:00:00"}, {"decisionNote", "More please"}});
    VerificationRequestService service;
    // The padding is deliberate: the stored reason and links are expected without it.
    kit::test::await(service.submit("  " + longEnough + "  ", " https://ada.example "));
    const kit::Map doc = *bed.read("verificationRequests/" + uid);
    // The full key list is compared, in order. With a merge, decidedBy, decidedAt and decisionNote
    // would survive and show up here.
    QCOMPARE(doc.keys(), (QStringList{"uid", "displayName", "username", "email", "reason", "links", "status", "createdAt"}));
    QCOMPARE(doc["uid"].asString(), uid);
    QCOMPARE(doc["displayName"].asString(), QStringLiteral("Ada Obi"));
    QCOMPARE(doc["username"].asString(), QStringLiteral("ada"));
    QCOMPARE(doc["email"].asString(), QStringLiteral("ada@mail.com"));
    QCOMPARE(doc["reason"].asString(), longEnough);
    QCOMPARE(doc["links"].asString(), QStringLiteral("https://ada.example"));
    QCOMPARE(doc["status"].asString(), QStringLiteral("pending"));
    // The time depends on the clock, so the test only asks that the text parses as an ISO date.
    QVERIFY(QDateTime::fromString(doc["createdAt"].asString(), Qt::ISODateWithMs).isValid());
  }

  // The phone account's sign-in address is never put in front of a reviewer.
  void namesFallThroughPastSyntheticAddresses_data() {
    QTest::addColumn<kit::Map>("profile");
    QTest::addColumn<QString>("signInName");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("email");
    // The same number as the account created in the test body, so the address on file equals the
    // sign-in address.
    const QString synthetic = syntheticPhoneEmail("+2348012345678");
    // No usable name or address is left anywhere, so the name ends at the general "Talvik user"
    // and the email stays empty.
    QTest::newRow("phone account, synthetic address on file")
        << kit::Map{{"email", synthetic}} << QString() << QStringLiteral("Talvik user") << QString();
    // A synthetic address is passed over even when it stands in the name field, and the sign-in
    // name "Bola" is taken next.
    QTest::newRow("synthetic name on file, sign-in name next")
        << kit::Map{{"displayName", synthetic}, {"email", synthetic}} << QStringLiteral("Bola")
        << QStringLiteral("Bola") << QString();
    // The name is rejected here without being a whole address. The profile has no email either,
    // and the synthetic sign-in address must not fill that gap.
    QTest::newRow("phone- name on file") << kit::Map{{"displayName", "phone-2348012345678"}} << QString()
                                         << QStringLiteral("Talvik user") << QString();
    // A real address is kept as the email but is not turned into a name.
    QTest::newRow("phone account with a real address on file")
        << kit::Map{{"email", "bola@mail.com"}} << QString() << QStringLiteral("Talvik user")
        << QStringLiteral("bola@mail.com");
  }
  void namesFallThroughPastSyntheticAddresses() {
    QFETCH(kit::Map, profile);
    QFETCH(QString, signInName);
    QFETCH(QString, displayName);
    QFETCH(QString, email);
    VerifyBed bed;
    // The account is created by hand because the test needs a synthetic sign-in address and a
    // display name chosen by the row, which may be empty.
    cloud::local::NewUser u;
    u.email = syntheticPhoneEmail("+2348012345678");
    u.password = "phone-pass-123";
    u.displayName = signInName;
    const QString uid = bed.cloud.cloud().accounts().createUser(cloud::local::Accounts::newUid(), u).uid;
    kit::test::await(bed.cloud.auth().signInWithEmailAndPassword(u.email, u.password));
    bed.write("users/" + uid, profile);
    VerificationRequestService service;
    kit::test::await(service.submit(longEnough, {}));
    const kit::Map doc = *bed.read("verificationRequests/" + uid);
    QCOMPARE(doc["displayName"].asString(), displayName);
    QCOMPARE(doc["email"].asString(), email);
  }

  // No users document is written here, so name and email have to come from the sign-in account.
  // The username has no such second source and stays empty.
  void signInRecordFillsWhatTheProfileLacks() {
    VerifyBed bed;
    const QString uid = bed.cloud.signInAs("ada");  // signs in as "Ada", ada@test.talvik
    VerificationRequestService service;
    kit::test::await(service.submit(longEnough, {}));
    const kit::Map doc = *bed.read("verificationRequests/" + uid);
    QCOMPARE(doc["displayName"].asString(), QStringLiteral("Ada"));
    QCOMPARE(doc["email"].asString(), talvik::test::CloudTestbed::emailOf("ada"));
    // QString equality does not tell null from empty, so this only says that there is no username
    // text.
    QCOMPARE(doc["username"].asString(), QString());
  }

  // Each limit is tested on both sides: 19 and 20, 600 and 601 for the reason, 400 and 401 for the
  // links. The outcome is the exact sentence shown, or "accepted" from refusal().
  void lengthsAreCheckedBeforeAnythingIsWritten_data() {
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("links");
    QTest::addColumn<QString>("outcome");
    const QString tooShort = QStringLiteral("Tell us a little more - at least a sentence about who you are and why "
                                            "people should know this account is really you.");
    // 3 + 19 + 2 gives 24 raw characters, which would pass the minimum of 20. The refusal shows
    // that trimming comes before counting.
    QTest::newRow("19 after trimming") << "   " + QString(19, 'a') + "  " << QString() << tooShort;
    QTest::newRow("20") << QString(20, 'a') << QString() << QStringLiteral("accepted");
    QTest::newRow("600") << QString(600, 'a') << QString() << QStringLiteral("accepted");
    QTest::newRow("601") << QString(601, 'a') << QString() << QStringLiteral("Keep it under 600 characters.");
    QTest::newRow("links 400") << longEnough << QString(400, 'l') << QStringLiteral("accepted");
    // The reason is valid here, so only the links can cause the refusal.
    QTest::newRow("links 401") << longEnough << QString(401, 'l')
                               << QStringLiteral("Keep the links under 400 characters.");
  }
  void lengthsAreCheckedBeforeAnythingIsWritten() {
    QFETCH(QString, reason);
    QFETCH(QString, links);
    QFETCH(QString, outcome);
    VerifyBed bed;
    const QString uid = bed.cloud.signInAs("ada");
    VerificationRequestService service;
    QCOMPARE(refusal(service.submit(reason, links)), outcome);
    // Ties the stored state to the outcome: an accepted request exists, and a refused one has left
    // no document behind.
    QCOMPARE(bed.read("verificationRequests/" + uid).has_value(), outcome == QLatin1String("accepted"));
  }

  // With nobody signed in, submit throws a sentence for the user, while withdraw must finish
  // without throwing, since an exception from its await would fail the test.
  void signedOutSubmitIsRefusedAndWithdrawDoesNothing() {
    VerifyBed bed;
    VerificationRequestService service;
    QCOMPARE(refusal(service.submit(longEnough, {})), QStringLiteral("Sign in again to ask for verification."));
    kit::test::await(service.withdraw());
    // Declared before the subscription so that it is destroyed after it; the callback holds this
    // vector by reference.
    std::vector<std::optional<VerificationRequest>> seen;
    auto sub = service.watchMyRequest().listen(nullptr, [&](const auto &r) { seen.push_back(r); });
    // A signed-out watch still delivers a value, an empty optional, rather than staying silent.
    TRY_COMPARE(seen.size(), size_t(1));
    QVERIFY(!seen.front());
  }

  void watchFollowsSubmissionAndWithdrawal() {
    VerifyBed bed;
    const QString uid = bed.cloud.signInAs("ada");
    VerificationRequestService service;
    std::vector<std::optional<VerificationRequest>> seen;
    auto sub = service.watchMyRequest().listen(nullptr, [&](const auto &r) { seen.push_back(r); });
    // Waits for the first, empty value before submitting. That makes the later request a change
    // seen by a running watch, and it keeps seen.back() valid from here on.
    TRY_COMPARE(seen.size(), size_t(1));
    QVERIFY(!seen.back());
    kit::test::await(service.submit(longEnough, {}));
    // Looks at the latest value and not at the number of deliveries, so extra snapshots on the way
    // do no harm.
    TRY_VERIFY(seen.back().has_value());
    QCOMPARE(seen.back()->status, VerificationRequestStatus::pending);
    QCOMPARE(seen.back()->reason, longEnough);
    kit::test::await(service.withdraw());
    TRY_VERIFY(!seen.back().has_value());
    QVERIFY(!bed.read("verificationRequests/" + uid));
  }

  // Parsing is lenient: a status it does not know, such as "escalated", reads as pending, and a
  // missing reason reads as empty text.
  void recordReadsUnknownStatusAsPending() {
    const auto odd = VerificationRequest::fromMap({{"status", "escalated"}, {"decisionNote", "  "}});
    QCOMPARE(odd.status, VerificationRequestStatus::pending);
    QCOMPARE(odd.reason, QString());
    // A note of blanks is kept as it is, whereas a missing note gives an empty optional, as the
    // last check shows.
    QCOMPARE(odd.decisionNote, std::optional<QString>(QStringLiteral("  ")));
    QCOMPARE(VerificationRequest::fromMap({{"status", "declined"}}).status, VerificationRequestStatus::declined);
    QVERIFY(!VerificationRequest::fromMap({}).decisionNote);
  }

  // The console's view of another user's request: an outsider's read is refused, and the refusal is
  // dropped rather than delivered.
  void watchRequestForDropsReadErrors() {
    VerifyBed bed;
    const QString ada = bed.cloud.signInAs("ada");
    bed.write("verificationRequests/" + ada, {{"uid", ada}, {"status", "pending"}, {"reason", longEnough}});
    // This sign-in makes bola the current user, with no admin flag, before either watch starts.
    bed.cloud.signInAs("bola");
    VerificationRequestService service;
    // One counter tells the sources apart: an empty value from the watch without an id adds 1, a
    // request from it adds 100, and anything from the watch on ada's request adds 1000. A total of
    // 1 therefore means exactly one empty value and nothing else.
    int values = 0, errors = 0;
    auto empty = service.watchRequestFor({}).listen(nullptr, [&](const auto &r) { values += r ? 100 : 1; });
    auto other = service.watchRequestFor(ada).listen(
        nullptr, [&](const auto &) { values += 1000; }, [&](std::exception_ptr) { ++errors; });
    TRY_COMPARE(values, 1);
    // Lets work that is still queued run before the second look, so a late value or error from the
    // refused read would be counted.
    talvik::test::runQueuedWork();
    QCOMPARE(values, 1);
    QCOMPARE(errors, 0);
  }
};

// Who may write what in verificationRequests/{uid}: the requester submits and withdraws; only an
// administrator records the decision, and only the decision.
class VerificationRequestRulesTest : public QObject {
  Q_OBJECT

  static QString codeOf(kit::Task<void> task) {
    // Gives the Firestore error code of the task as text; a task that succeeds gives "no error".
    return talvik::test::errorCodeOf<cloud::FirestoreError>([&] { kit::test::await(std::move(task)); });
  }

 private slots:
  // The merge rows patch one field of the pending request, while the others replace the whole
  // document. Both ways of writing must be refused.
  void requesterCannotDecide_data() {
    QTest::addColumn<kit::Map>("fields");
    QTest::addColumn<bool>("merge");
    QTest::newRow("approves itself") << kit::Map{{"status", "approved"}} << true;
    QTest::newRow("adds a reviewer") << kit::Map{{"decidedBy", "me"}} << true;
    QTest::newRow("pending with a note")
        << kit::Map{{"status", "pending"}, {"decisionNote", "fine"}, {"reason", longEnough}} << false;
    QTest::newRow("as someone else") << kit::Map{{"uid", "other"}, {"status", "pending"}} << false;
  }
  void requesterCannotDecide() {
    QFETCH(kit::Map, fields);
    QFETCH(bool, merge);
    VerifyBed bed;
    const QString uid = bed.cloud.signInAs("ada");
    VerificationRequestService service;
    kit::test::await(service.submit(longEnough, {}));
    kit::Map data = fields;
    // Rows that name no uid get the requester's own, so a foreign uid is not what refuses them.
    // The "as someone else" row keeps "other", which is the very thing it tests.
    if (!data.contains("uid")) data.insert("uid", uid);
    auto ref = bed.cloud.firestore().doc("verificationRequests/" + uid);
    QCOMPARE(codeOf(ref.set(data, merge ? cloud::SetOptions::mergeAll() : cloud::SetOptions{})),
             QStringLiteral("permission-denied"));
    // Read with server rights: the refused write has left the submitted status in place.
    QCOMPARE((*bed.read("verificationRequests/" + uid))["status"].asString(), QStringLiteral("pending"));
  }

  void requesterMayReviseAndWithdraw() {
    VerifyBed bed;
    const QString uid = bed.cloud.signInAs("ada");
    VerificationRequestService service;
    kit::test::await(service.submit(longEnough, {}));
    auto ref = bed.cloud.firestore().doc("verificationRequests/" + uid);
    // Merging sends the links alone and leaves the rest of the request as submitted; replacing the
    // document would drop its uid and status.
    QCOMPARE(codeOf(ref.set({{"links", "https://ada.example"}}, cloud::SetOptions::mergeAll())), QStringLiteral("no error"));
    QCOMPARE(codeOf(ref.remove()), QStringLiteral("no error"));
  }

  void staffReadRequestsButNoClientDecides() {
    VerifyBed bed;
    const QString ada = bed.cloud.signInAs("ada");
    {
      // The submission has to happen while ada is signed in, before the accounts below take over.
      VerificationRequestService service;
      kit::test::await(service.submit(longEnough, {}));
    }
    const QString admin = bed.cloud.signInAs("admin");
    // Signed in last, so bola is the current user for the first group of checks, although the
    // admin account already exists.
    const QString bola = bed.cloud.signInAs("bola");
    bed.write("users/" + admin, {{"uid", admin}, {"isAdmin", true}});
    auto ref = bed.cloud.firestore().doc("verificationRequests/" + ada);
    // Leaves out decidedBy on purpose; each case below copies this map and adds its own signer or
    // change.
    const kit::Map decision{{"status", "approved"}, {"decidedAt", "2024-05-01T10:00:00"}, {"decisionNote", "Checked."}};

    // Bola signs truthfully with the own id, but has no admin flag.
    kit::Map byBola = decision;
    byBola.insert("decidedBy", bola);
    QCOMPARE(codeOf(ref.update(byBola)), QStringLiteral("permission-denied"));
    // codeOf takes a Task<void>, so the read is wrapped in a small coroutine that drops the
    // snapshot. The reference is passed as a parameter, which gives the coroutine its own copy
    // instead of relying on the lambda object.
    QCOMPARE(codeOf([](cloud::DocumentReference r) -> kit::Task<void> {
               auto reading = r.get();
               co_await reading;
             }(ref)),
             QStringLiteral("permission-denied"));

    bed.cloud.signInAs("admin");
    // The same read as above now succeeds, and the reader is the only difference.
    QCOMPARE(codeOf([](cloud::DocumentReference r) -> kit::Task<void> {
               auto reading = r.get();
               co_await reading;
             }(ref)),
             QStringLiteral("no error"));
    // An administrator signing with someone else's id.
    kit::Map signedAsOther = decision;
    signedAsOther.insert("decidedBy", bola);
    QCOMPARE(codeOf(ref.update(signedAsOther)), QStringLiteral("permission-denied"));
    // A decision that also changes the requester's own words.
    kit::Map rewrites = decision;
    rewrites.insert("decidedBy", admin);
    rewrites.insert("reason", "Something else entirely, written by the reviewer.");
    QCOMPARE(codeOf(ref.update(rewrites)), QStringLiteral("permission-denied"));
    // Signed correctly, but the status stays pending, so nothing is decided.
    kit::Map undecided = decision;
    undecided.insert("decidedBy", admin);
    undecided.insert("status", "pending");
    QCOMPARE(codeOf(ref.update(undecided)), QStringLiteral("permission-denied"));

    // Even an administrator's own decision goes through the console's route, which audits it.
    kit::Map byAdmin = decision;
    byAdmin.insert("decidedBy", admin);
    QCOMPARE(codeOf(ref.update(byAdmin)), QStringLiteral("permission-denied"));
    // After all the refused updates the request is still pending, and an administrator's client
    // cannot delete it either.
    QCOMPARE((*bed.read("verificationRequests/" + ada))["status"].asString(), QStringLiteral("pending"));
    QCOMPARE(codeOf(ref.remove()), QStringLiteral("permission-denied"));
  }
};

// Covers start and check of the BVN client, from the request it sends to the way it reads a reply.
// Nearly everything the user would see is compared as text.
class BvnVerificationServiceTest : public QObject {
  Q_OBJECT

  static QString failure(kit::Task<BvnStart> task) {
    // Catches std::exception, wider than refusal() above, because the message is what counts here
    // and not the type of the error.
    try {
      kit::test::await(std::move(task));
    } catch (const std::exception &e) {
      return QString::fromUtf8(e.what());
    }
    return QStringLiteral("started");
  }

 private slots:
  void localCloudSaysNotAvailableYet() {
    VerifyBed bed;
    bed.cloud.signInAs("ada");
    BvnVerificationService bvn;
    // Compares only a part of the message, so the wording around it may change.
    QVERIFY(failure(bvn.start("12345678901", "Ada", "Obi")).contains(QStringLiteral("not available yet")));
  }

  void signedOutFailsAtOnce() {
    VerifyBed bed;
    // The scripted server is set up although no call is expected: a request sent by mistake would
    // be recorded there, and the last check would find it.
    auto &server = bed.cloud.scripted();
    bed.cloud.api().setBaseUrl(server.baseUrl() + "/api");
    BvnVerificationService bvn;
    QCOMPARE(failure(bvn.start("12345678901", "Ada", "Obi")), QStringLiteral("Sign in again to verify."));
    try {
      kit::test::await(bvn.check("s1"));
      // Reached only if check() returns normally. QFAIL records the failure and leaves the
      // function without throwing, so the handler below does not swallow it.
      QFAIL("checked while signed out");
    } catch (const std::exception &e) {
      QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Sign in again to verify."));
    }
    QVERIFY(server.requests().empty());
  }

  void repliesAreReadAsTheScreenNeeds() {
    VerifyBed bed;
    bed.cloud.signInAs("ada");
    auto &server = bed.cloud.scripted();
    bed.cloud.api().setBaseUrl(server.baseUrl() + "/api");
    BvnVerificationService bvn;

    server.replyOnce("POST", "/api/kyc/bvn/start",
                     talvik::test::ScriptedReply::ofJson(kit::Map{{"status", true}, {"sessionId", "s1"}, {"url", "https://nibss.example/s1"}}));
    const BvnStart started = kit::test::await(bvn.start("12345678901", "Ada", "Obi"));
    QCOMPARE(started.sessionId, QStringLiteral("s1"));
    QCOMPARE(started.url, QStringLiteral("https://nibss.example/s1"));
    QVERIFY(!started.alreadyVerified);
    const kit::Map sent = server.last().json().asMap();
    // The exact key list shows that the three arguments are sent and nothing more.
    QCOMPARE(sent.keys(), (QStringList{"bvn", "firstName", "lastName"}));
    QVERIFY(server.last().header("authorization").startsWith("Bearer "));

    // HTTP 200 is not enough: `status` is false and there is no message, so the general sentence
    // is used.
    server.replyOnce("POST", "/api/kyc/bvn/start", talvik::test::ScriptedReply::ofJson(kit::Map{{"status", false}}, 200));
    QCOMPARE(failure(bvn.start("12345678901", "Ada", "Obi")), QStringLiteral("Could not start BVN verification."));
    // The reverse case: `status` is true but the HTTP code is 422, and that alone makes the call
    // fail. The server's message is shown as it came.
    server.replyOnce("POST", "/api/kyc/bvn/start",
                     talvik::test::ScriptedReply::ofJson(kit::Map{{"status", true}, {"message", "Name mismatch"}}, 422));
    QCOMPARE(failure(bvn.start("12345678901", "Ada", "Obi")), QStringLiteral("Name mismatch"));

    server.replyOnce("POST", "/api/kyc/bvn/check",
                     talvik::test::ScriptedReply::ofJson(kit::Map{{"status", true}, {"state", "review"}, {"message", "A person checks it."}}));
    const BvnCheck review = kit::test::await(bvn.check("s1"));
    QCOMPARE(review.state, BvnVerificationState::review);
    QCOMPARE(review.message, QStringLiteral("A person checks it."));
    QCOMPARE(server.last().json().asMap()["sessionId"].asString(), QStringLiteral("s1"));
    // An unknown state reads as pending and does not raise an error.
    server.replyOnce("POST", "/api/kyc/bvn/check",
                     talvik::test::ScriptedReply::ofJson(kit::Map{{"status", true}, {"state", "waiting"}}));
    QCOMPARE(kit::test::await(bvn.check("s1")).state, BvnVerificationState::pending);
    // Upper-case "VERIFIED" is not accepted as a verified state; it falls back to pending like an
    // unknown word.
    server.replyOnce("POST", "/api/kyc/bvn/check",
                     talvik::test::ScriptedReply::ofJson(kit::Map{{"status", true}, {"state", "VERIFIED"}}));
    QCOMPARE(kit::test::await(bvn.check("s1")).state, BvnVerificationState::pending);
    // A failed check throws kit::UserError and is not reported as a state.
    server.replyOnce("POST", "/api/kyc/bvn/check", talvik::test::ScriptedReply::ofJson(kit::Map{}, 500));
    QVERIFY_THROWS_EXCEPTION(kit::UserError, kit::test::await(bvn.check("s1")));
  }

  // Any status below 400 with `status` true succeeds; a body is an object only when it begins with "{".
  void bodiesAreReadByTheirFirstCharacter_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("outcome");
    const QByteArray json = "application/json";
    const QString fallback = QStringLiteral("Could not start BVN verification.");
    // A missing url does not fail the start: it is read as empty text, hence the empty quotes in
    // the outcome.
    QTest::newRow("201, no url") << 201 << json << QByteArray("{\"status\":true,\"sessionId\":\"s2\"}") << "session s2 at ''";
    QTest::newRow("200, status false") << 200 << json << QByteArray("{\"status\":false,\"message\":\"BVN not found\"}")
                                       << "BVN not found";
    // The text "true" is not the boolean true, so this counts as a failure, and without a message
    // it gets the fallback.
    QTest::newRow("status as text") << 200 << json << QByteArray("{\"status\":\"true\",\"sessionId\":\"s2\"}") << fallback;
    // A message of blanks counts as no message.
    QTest::newRow("blank message") << 400 << json << QByteArray("{\"message\":\"  \"}") << fallback;
    QTest::newRow("empty body") << 200 << json << QByteArray() << fallback;
    // The body starts with "<", so it is not parsed as an object, and none of the page reaches the
    // user.
    QTest::newRow("HTML error page") << 502 << QByteArray("text/html") << QByteArray("<html><body>Bad gateway</body></html>")
                                     << fallback;
    // The content type does not decide: after the two leading blanks the first character is "{",
    // so the body is read as an object.
    QTest::newRow("object sent as text") << 200 << QByteArray("text/plain")
                                         << QByteArray("  {\"status\":true,\"sessionId\":\"s3\",\"url\":\"https://x/s3\"}")
                                         << "session s3 at 'https://x/s3'";
    // Starts with "{" and is therefore parsed, but it breaks off. The parse error comes through
    // and is not replaced by the fallback sentence.
    QTest::newRow("broken object") << 200 << json << QByteArray("{\"status\":tru") << "the decoder's error";
  }
  void bodiesAreReadByTheirFirstCharacter() {
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, outcome);
    VerifyBed bed;
    bed.cloud.signInAs("ada");
    auto &server = bed.cloud.scripted();
    bed.cloud.api().setBaseUrl(server.baseUrl() + "/api");
    server.replyOnce("POST", "/api/kyc/bvn/start", talvik::test::ScriptedReply::ofBytes(body, contentType, status));
    QString got;
    try {
      // The temporary service lives until the end of the full expression, so it outlasts the
      // await.
      const BvnStart started = kit::test::await(BvnVerificationService().start("12345678901", "Ada", "Obi"));
      got = QStringLiteral("session %1 at '%2'").arg(started.sessionId, started.url);
    } catch (const kit::UserError &e) {
      // This handler has to stand before the std::exception one, which would otherwise catch user
      // errors too and hide their sentence.
      got = e.sentence();
    } catch (const std::exception &) {
      // A fixed marker stands in for the parser's own wording, so the row does not depend on that
      // text.
      got = QStringLiteral("the decoder's error");
    }
    QCOMPARE(got, outcome);
  }
};

// Each test class needs its own entry here. The .moc include stays below the classes because their
// Q_OBJECT code is generated from this .cpp and needs the full definitions.
TALVIK_TEST(VerificationRequestServiceTest)
TALVIK_TEST(VerificationRequestRulesTest)
TALVIK_TEST(BvnVerificationServiceTest)
#include "tst_verification_requests.moc"
