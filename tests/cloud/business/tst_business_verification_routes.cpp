// Verification of a business: the owner's submission checked by the server, identity numbers and the
// submission's private details kept out of the public page, staff decisions with their audit record, the
// fields no owner writes, and a checked identity that stays as it was checked.
#include <QTest>

#include "cloud/local/accounts/staff_grant.h"
#include "cloud/local/files/files.h"
#include "support/test_main.h"
#include "team_bed.h"

using teamtest::TeamBed;

namespace verification_tests {

// The sample passes the server's checks as it stands. Its odd spacing is on purpose: the name has
// blanks around it and is expected back as "Ada Foods", while the spaced identity number is
// expected back just as typed. It names no documents, so a test that needs them inserts
// documentPaths itself. Each call builds a new map, which a test can change freely.
kit::Map goodSubmission() {
  return {{"businessName", " Ada Foods "}, {"address", "12 Marina, Lagos"}, {"phoneNumber", "+234 803 123 4567"},
          {"contactEmail", "hello@adafoods.ng"}, {"rcNumber", "RC-1234567"}, {"taxId", "1234-5678-01"},
          {"nin", "123 4567 8901"}};
}

// Fixture for the review tests: ada owns the business and sends submissions, and carl is the staff
// member. A business is keyed by its owner's id, so t.ada serves both as the person and as the
// businessId in the requests below.
struct Review : TeamBed {
  QString staff = carl;
  // The base part and the staff member are set up before this body runs, so the put here can
  // already rely on them. It gives carl the flag that the staff routes need; a client cannot set
  // that flag for itself, as the last test shows.
  Review() { put("users/" + carl, {{"isAdmin", true}}); }
  cloud::local::Response submit(kit::Map body) { return post(ada, "/api/business/verification/submit", body); }
  // The caller is a parameter so that the same decision can be sent by the owner, a team member or
  // staff, and the answers compared.
  cloud::local::Response review(const QString &who, const kit::Map &body) {
    return post(who, "/api/admin/business/verification/review", body);
  }
  // The page an outsider may read. The document below it, at privatePath, holds what the page must
  // not show, so most checks look at both.
  QString profilePath() const { return "businessProfiles/" + ada; }
  QString privatePath() const { return "businessProfiles/" + ada + "/private/verification"; }
};

}  // namespace verification_tests

using verification_tests::goodSubmission;
using verification_tests::Review;

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data, where there is one. Each test, and each row, builds its own bed on the stack, so no
// stored business carries over from one to the next.
class BusinessVerificationRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  // A newcomer's business comes into being at the first save of its details, owner in its team; until
  // then the steps that need it say so in words.
  void theFirstSaveOfTheDetailsMakesTheBusiness() {
    Review t;
    const QString dayo = t.dayo;
    // Called once before the business exists and once after. A new idempotency key each time makes
    // the second call a request of its own, not a repeat of the one that was answered 404.
    const auto addProduct = [&] {
      return t.post(dayo, "/api/business/" + dayo + "/menu",
                    {{"name", "Rice"}, {"priceKobo", qint64(150000)}, {"idempotencyKey", wallettest::Driver::newKey()}});
    };
    const auto before = addProduct();
    QCOMPARE(before.status, 404);
    QVERIFY2(TeamBed::message(before).contains("Save business details"), qPrintable(TeamBed::message(before)));
    // Someone else asking about a business that does not exist learns nothing more.
    QCOMPARE(TeamBed::message(t.post(t.ada, "/api/business/" + dayo + "/menu",
                                     {{"name", "Rice"}, {"priceKobo", qint64(100)}, {"idempotencyKey", wallettest::Driver::newKey()}})),
             QStringLiteral("We could not find that business."));

    const QString path = "businessProfiles/" + dayo;
    // A name of blanks counts as no name. Neither this refusal nor the next may leave a half-made
    // business behind, which the exists check after them proves.
    QCOMPARE(TeamBed::message(t.post(dayo, "/api/business/profile", {{"businessName", "  "}})), QStringLiteral("Add your business name."));
    // A caller cannot create or edit a business for someone else by naming that person's id in the
    // body.
    QCOMPARE(t.post(t.ada, "/api/business/profile", {{"businessId", dayo}, {"businessName", "Not mine"}}).status, 403);
    QVERIFY(!t.exists(path));

    // The request also carries two fields that belong to verification. The save is still accepted
    // with 200, but those fields are dropped, so a caller cannot take the status code as a sign
    // that everything sent was stored.
    const auto first = t.post(dayo, "/api/business/profile",
                              {{"businessName", " Dayo Prints "}, {"address", "4 Allen, Ikeja"}, {"industry", "Printing"},
                               {"status", "verified"}, {"kycStatus", "approved"}});
    QCOMPARE(first.status, 200);
    QCOMPARE(TeamBed::body(first).value("data").asMap().value("created").asBool(), true);
    const kit::Map made = t.stored(path);
    QCOMPARE(made.value("businessName").asString(), QStringLiteral("Dayo Prints"));
    // The request calls this field industry; the page keeps it as category.
    QCOMPARE(made.value("category").asString(), QStringLiteral("Printing"));
    QCOMPARE(made.value("ownerId").asString(), dayo);
    QVERIFY(!made.contains("status") && !made.contains("kycStatus"));
    // The owner is entered in two places by the same save: the public team list here and the
    // roster entry below. Both must be there for the newcomer to count as a team.
    const kit::List team = t.stored(path + "/public/team").value("members").asList();
    QCOMPARE(team.size(), 1);
    QCOMPARE(team[0].asMap().value("role").asString(), QStringLiteral("owner"));
    // The path is business id, then member id. For an owner the two are the same.
    const kit::Map self = t.stored("businessMembers/" + dayo + "/roster/" + dayo);
    QCOMPARE(self.value("role").asString(), QStringLiteral("owner"));
    QCOMPARE(self.value("status").asString(), QStringLiteral("active"));
    QCOMPARE(self.value("displayName").asString(), QStringLiteral("Dayo O."));
    QCOMPARE(addProduct().status, 200);

    // This save sends the name alone. The address and the creation time must survive it, so a
    // later save has to merge into the page and not replace it.
    const auto again = t.post(dayo, "/api/business/profile", {{"businessName", "Dayo Print House"}});
    QCOMPARE(TeamBed::body(again).value("data").asMap().value("created").asBool(), false);
    QCOMPARE(t.stored(path).value("businessName").asString(), QStringLiteral("Dayo Print House"));
    QCOMPARE(t.stored(path).value("address").asString(), QStringLiteral("4 Allen, Ikeja"));
    // Compared with the copy read before the second save, so a creation time that is stamped again
    // would show up here.
    QCOMPARE(t.stored(path).value("createdAt"), made.value("createdAt"));

    // While staff check the business, its name stays as it was sent.
    t.put(path, {{"kycStatus", "pending"}});
    // The save is answered with 200 although the new name is not taken. The stored name has to be
    // read back to see that it was held.
    QCOMPARE(t.post(dayo, "/api/business/profile", {{"businessName", "Other name"}}).status, 200);
    QCOMPARE(t.stored(path).value("businessName").asString(), QStringLiteral("Dayo Print House"));
  }

  // Follows one submission into its three places: the public page, the private part beneath it and
  // the businessKyc document, then tries reading each as different people.
  void aSubmissionKeepsIdentityNumbersPrivate() {
    Review t;
    // With an old number already on the page, the loop below proves that a submission removes it,
    // not merely that it avoids writing one.
    t.put(t.profilePath(), {{"nin", "old"}});  // left by an older client
    const QString document = "business_kyc/" + t.ada + "/1700000000000.pdf";
    // The file must be in storage before the submission names it; a path with no upload behind it
    // is refused, as a row of the next test shows.
    t.bed.cloud().files().put(document, "%PDF-1.4", cloud::local::FileMetadata{"application/pdf", {}, {}});
    kit::Map body = goodSubmission();
    body.insert("documentPaths", kit::List{document});
    QCOMPARE(t.submit(body).status, 200);
    const kit::Map profile = t.stored(t.profilePath());
    QCOMPARE(profile.value("businessName").asString(), QStringLiteral("Ada Foods"));
    QCOMPARE(profile.value("kycStatus").asString(), QStringLiteral("pending"));
    // The body sends no terms version, so the server supplies it. The exact text is pinned here
    // and has to change together with the server's.
    QCOMPARE(profile.value("termsVersion").asString(), QStringLiteral("2026-11-04.1"));
    QCOMPARE(profile.value("termsAcceptedAt"), profile.value("kycSubmittedAt"));
    // Each of these keys must be absent from the page, not just empty. The key doubles as the
    // failure message, so a failing run names the field that leaked.
    for (const char *key : {"nin", "taxId", "rcNumber", "phoneNumber", "contactEmail", "documentPaths"})
      QVERIFY2(!profile.contains(key), key);
    // The number is kept with its spaces: the check counts eleven digits in "123 4567 8901" but
    // the stored text is what the owner typed.
    QCOMPARE(t.stored("businessKyc/" + t.ada).value("nin").asString(), QStringLiteral("123 4567 8901"));
    const kit::Map hidden = t.stored(t.privatePath());
    QCOMPARE(hidden.value("rcNumber").asString(), QStringLiteral("RC-1234567"));
    QCOMPARE(hidden.value("phoneNumber").asString(), QStringLiteral("+234 803 123 4567"));
    QCOMPARE(hidden.value("contactEmail").asString(), QStringLiteral("hello@adafoods.ng"));
    QCOMPARE(hidden.value("documentPaths").asStringList(), QStringList{document});

    // The owner and staff read the numbers; nobody else does, not even the team.
    t.put("businessMembers/" + t.ada + "/roster/" + t.bola, {{"uid", t.bola}, {"role", "manager"}, {"status", "active"}});
    const QString kyc = "businessKyc/" + t.ada;
    QCOMPARE(t.attempt(t.bed.firestore().doc(kyc).get()), QStringLiteral("no error"));
    QCOMPARE(t.attempt(t.bed.client("carl").firestore().doc(kyc).get()), QStringLiteral("no error"));
    // bola is an active manager of this business here, so the refusal shows that team membership
    // does not open the identity numbers, though it does open the private part read further down.
    QCOMPARE(t.attempt(t.bed.client("bola").firestore().doc(kyc).get()), QStringLiteral("permission-denied"));
    // The owner may read this document but not write it, since a direct write would go round the
    // server's checks.
    QCOMPARE(t.attempt(t.bed.firestore().doc(kyc).set({{"nin", "x"}})), QStringLiteral("permission-denied"));
    // The private part: the owner, the team and staff read it; an outsider does not.
    const QString hiddenPath = t.privatePath();
    QCOMPARE(t.attempt(t.bed.client("bola").firestore().doc(hiddenPath).get()), QStringLiteral("no error"));
    QCOMPARE(t.attempt(t.bed.client("carl").firestore().doc(hiddenPath).get()), QStringLiteral("no error"));
    QCOMPARE(t.attempt(t.bed.client("dayo").firestore().doc(hiddenPath).get()), QStringLiteral("permission-denied"));
    // The same outsider can read the page itself, so the refusal just above comes from the private
    // path and not from dayo being shut out altogether.
    QCOMPARE(t.attempt(t.bed.client("dayo").firestore().doc(t.profilePath()).get()), QStringLiteral("no error"));
  }

  void submissionsTheServerRefuses_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<kit::Value>("value");
    QTest::addColumn<QString>("message");
    // The test function spoils the phone number too for this row. Expecting the message about the
    // name fixes the order of the checks: the name is looked at before the phone.
    QTest::newRow("no name (and a bad phone)") << "businessName" << kit::Value("  ") << "Add your business name.";
    QTest::newRow("no address") << "address" << kit::Value("") << "Add your business address.";
    // The length is right, eleven digits, so it is the 082 prefix that gets this number refused.
    QTest::newRow("phone 082") << "phoneNumber" << kit::Value("08231234567") << "Enter a Nigerian phone number, like 08031234567.";
    QTest::newRow("e-mail one-letter ending") << "contactEmail" << kit::Value("a@b.c") << "Enter a working email address.";
    QTest::newRow("CAC nine digits") << "rcNumber" << kit::Value("RC123456789") << "Enter your CAC number, like RC1234567 or BN1234567.";
    // One digit below the minimum of 8. The good sample, 1234-5678-01, has 10 digits once its
    // dashes are left out.
    QTest::newRow("TIN 7 digits") << "taxId" << kit::Value("1234567") << "Enter your TIN, 8 to 14 digits.";
    QTest::newRow("NIN 10 digits") << "nin" << kit::Value("1234567890") << "A NIN is 11 digits.";
    QTest::newRow("another business's document") << "documentPaths" << kit::Value(kit::List{"business_kyc/other/1.pdf"})
                                                 << "One of your documents could not be found. Add it again.";
    // The rows are made before any bed exists, so ada's id is not known yet; {ada} marks where the
    // test function puts it. The path lies in the right folder, which leaves the missing upload as
    // the reason for refusal. The message is the same as for another business's path.
    QTest::newRow("a document never uploaded") << "documentPaths" << kit::Value(kit::List{"business_kyc/{ada}/2.pdf"})
                                               << "One of your documents could not be found. Add it again.";
  }
  void submissionsTheServerRefuses() {
    QFETCH(QString, key);
    QFETCH(kit::Value, value);
    Review t;
    kit::Map body = goodSubmission();
    // Rebuilds the list from its first entry alone, so a row may carry just one path.
    if (value.isList()) value = kit::List{value.asList()[0].asString().replace("{ada}", t.ada)};
    // The rest of the body stays valid, so the message can be traced to the field under test.
    body.insert(key, value);
    if (key == "businessName") body.insert("phoneNumber", "123");
    const auto r = t.submit(body);
    QCOMPARE(r.status, 400);
    QTEST(TeamBed::message(r), "message");
    // A refused submission must leave nothing behind: no stored identity numbers, and no pending
    // state on the page that staff would then find.
    QVERIFY(!t.exists("businessKyc/" + t.ada));
    QVERIFY(!t.stored(t.profilePath()).contains("kycStatus"));
  }

  void staffReviewWithTheAuditRecordInTheSameCommit() {
    Review t;
    QCOMPARE(t.submit(goodSubmission()).status, 200);
    // The note has blanks around it, and the stored note is checked further down as "Documents
    // match.", so the server trims it.
    const kit::Map gold{{"businessId", t.ada}, {"approve", true}, {"level", "gold"}, {"note", " Documents match. "}};
    // Neither the owner nor anyone else but staff reviews.
    QCOMPARE(t.review(t.ada, gold).status, 403);
    QCOMPARE(t.review(t.bola, gold).status, 403);
    QVERIFY(!t.stored(t.profilePath()).contains("kycReviewedAt"));
    // An approval must name a level, and the next call shows that the level is matched by exact
    // case: "Gold" is refused where "gold" is accepted.
    QCOMPARE(TeamBed::message(t.review(t.staff, {{"businessId", t.ada}, {"approve", true}, {"note", "ok"}})),
             QStringLiteral("Choose a verification level."));
    QCOMPARE(TeamBed::message(t.review(t.staff, {{"businessId", t.ada}, {"approve", true}, {"level", "Gold"}, {"note", "ok"}})),
             QStringLiteral("Choose a verification level."));
    QCOMPARE(TeamBed::message(t.review(t.staff, {{"businessId", t.ada}, {"approve", false}, {"note", " "}})),
             QStringLiteral("Add a short note explaining the decision."));
    // An id with a slash in it is a malformed request, 400. A well-formed id with no business
    // behind it is 404, as the next line shows.
    QCOMPARE(t.review(t.staff, {{"businessId", "no/such"}, {"approve", false}, {"note", "x"}}).status, 400);
    QCOMPARE(t.review(t.staff, {{"businessId", "noSuchBusiness"}, {"approve", false}, {"note", "x"}}).status, 404);

    // That this is answered with 200 also shows that none of the refused calls above recorded a
    // decision, because a differing later decision would get 409.
    const auto approved = t.review(t.staff, gold);
    QCOMPARE(approved.status, 200);
    kit::Map profile = t.stored(t.profilePath());
    QCOMPARE(profile.value("kycStatus").asString(), QStringLiteral("approved"));
    QCOMPARE(profile.value("status").asString(), QStringLiteral("verified"));
    QCOMPARE(profile.value("verificationLevel").asString(), QStringLiteral("gold"));
    // Who decided and why go to the private part. The page gets the outcome, the level and the
    // audit id.
    QCOMPARE(t.stored(t.privatePath()).value("kycReviewedBy").asString(), t.staff);
    QCOMPARE(t.stored(t.privatePath()).value("kycReviewNote").asString(), QStringLiteral("Documents match."));
    QVERIFY(!profile.contains("kycReviewNote"));
    // The public page shows the contacts staff have checked.
    QCOMPARE(profile.value("phoneNumber").asString(), QStringLiteral("+234 803 123 4567"));
    QCOMPARE(profile.value("contactEmail").asString(), QStringLiteral("hello@adafoods.ng"));
    // Approval moves the checked contacts to the page but not the registration number, which stays
    // in the private part.
    QVERIFY(!profile.contains("rcNumber"));
    // One id ties the decision together: it is on the page, in the reply and is the name of the
    // audit document.
    const QString auditId = profile.value("kycAuditId").asString();
    QCOMPARE(TeamBed::body(approved).value("data").asMap().value("auditId").asString(), auditId);
    const kit::Map audit = t.stored("adminAudit/" + auditId);
    QCOMPARE(audit.value("action").asString(), QStringLiteral("business_kyc_approved"));
    QCOMPARE(audit.value("adminId").asString(), t.staff);
    QCOMPARE(audit.value("targetType").asString(), QStringLiteral("businessKyc"));
    QCOMPARE(audit.value("targetId").asString(), t.ada);
    QCOMPARE(audit.value("createdAt"), profile.value("kycReviewedAt"));
    QCOMPARE(audit.value("metadata").asMap().value("verificationLevel").asString(), QStringLiteral("gold"));
    // Both documents carry the one commit's version.
    QCOMPARE(t.bed.cloud().store().get(t.profilePath(), cloud::local::Caller::serverRights())->updateTime,
             t.bed.cloud().store().get("adminAudit/" + auditId, cloud::local::Caller::serverRights())->updateTime);
    // Once verified, the owner cannot send it again (and so cannot set it back to pending).
    QCOMPARE(t.submit(goodSubmission()).status, 409);

    // A second decision: the same one is answered as the first, without a second record; any other
    // is refused, so a retry or another console never turns the outcome over.
    const auto again = t.review(t.staff, gold);
    QCOMPARE(again.status, 200);
    QCOMPARE(TeamBed::body(again).value("data").asMap().value("auditId").asString(), auditId);
    QCOMPARE(t.review(t.staff, {{"businessId", t.ada}, {"approve", false}, {"note", "Licence expired"}}).status, 409);
    // Approving again at another level counts as a different decision, even though the verdict is
    // the same.
    QCOMPARE(t.review(t.staff, {{"businessId", t.ada}, {"approve", true}, {"level", "silver"}, {"note", "x"}}).status, 409);
    QCOMPARE(t.stored(t.profilePath()).value("verificationLevel").asString(), QStringLiteral("gold"));
    // Counts the audit records about this business. After the first approval came a repeat and two
    // differing decisions, and one record must still be the total.
    cloud::local::QuerySpec audits;
    audits.collectionPath = "adminAudit";
    audits.filters.push_back(cloud::Filter::where("targetId", cloud::FilterOp::Equal, t.ada));
    QCOMPARE(qsizetype(t.bed.cloud().store().query(audits, cloud::local::Caller::serverRights()).size()), qsizetype(1));
  }

  // A rejection takes a seal that a profile review gave; the level goes into the record only. Staff
  // never decide their own business, whatever they send.
  void aRejectionAndTheOwnBusinessRefusal() {
    Review t;
    QCOMPARE(t.submit(goodSubmission()).status, 200);
    // ada now has the staff flag as well, so the 403 below comes from managing this team and not
    // from lacking staff rights.
    t.put("users/" + t.ada, {{"isAdmin", true}});
    const auto own = t.review(t.ada, {{"businessId", t.ada}, {"approve", true}, {"level", "gold"}, {"note", "mine"}});
    QCOMPARE(own.status, 403);
    QCOMPARE(TeamBed::message(own), QStringLiteral("You cannot decide the verification of a business whose team you manage."));
    QCOMPARE(t.review(t.ada, {{"businessId", t.ada}, {"approve", false}, {"note", "mine"}}).status, 403);
    // 241 characters is one over the limit of 240.
    QCOMPARE(TeamBed::message(t.review(t.staff, {{"businessId", t.ada}, {"approve", false}, {"note", QString(241, 'n')}})),
             QStringLiteral("Admin note must be 240 characters or less."));
    // Sets the seal while kycStatus is still pending, so the business is sealed and yet open to a
    // decision. The rejection must then turn status from verified to rejected.
    t.put(t.profilePath(), {{"status", "verified"}});
    QCOMPARE(t.review(t.staff, {{"businessId", t.ada}, {"approve", false}, {"level", "silver"}, {"note", "Licence expired"}}).status, 200);
    kit::Map profile = t.stored(t.profilePath());
    QCOMPARE(profile.value("kycStatus").asString(), QStringLiteral("rejected"));
    QCOMPARE(profile.value("status").asString(), QStringLiteral("rejected"));
    QVERIFY(!profile.contains("verificationLevel"));
    // The contacts reach the page by approval, so after a rejection they must still be missing
    // from it.
    QVERIFY(!profile.contains("phoneNumber"));
    QCOMPARE(t.stored(t.privatePath()).value("kycReviewNote").asString(), QStringLiteral("Licence expired"));
    const QString auditId = profile.value("kycAuditId").asString();
    const kit::Map second = t.stored("adminAudit/" + auditId);
    QCOMPARE(second.value("action").asString(), QStringLiteral("business_kyc_rejected"));
    QCOMPARE(second.value("metadata").asMap().value("verificationLevel").asString(), QStringLiteral("silver"));
    QVERIFY(second.value("createdAt").asString().endsWith('Z'));
    // Rejecting again is answered as the first.
    const auto again = t.review(t.staff, {{"businessId", t.ada}, {"approve", false}, {"note", "still"}});
    QCOMPARE(TeamBed::body(again).value("data").asMap().value("auditId").asString(), auditId);
    QCOMPARE(t.submit(goodSubmission()).status, 200);  // a rejected business sends again
  }

  // The owner keeps the page but never writes what verification decides.
  void forgedVerificationFieldsAreRefused_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<kit::Value>("value");
    QTest::newRow("approved") << "kycStatus" << kit::Value("approved");
    // Even pending is closed to the owner. Writing it directly would put a business in review
    // without the server having checked the submission.
    QTest::newRow("pending without the checks") << "kycStatus" << kit::Value("pending");
    QTest::newRow("level") << "verificationLevel" << kit::Value("platinum");
    QTest::newRow("verified") << "status" << kit::Value("verified");
    QTest::newRow("reviewer") << "kycReviewedBy" << kit::Value("me");
    QTest::newRow("review time") << "kycReviewedAt" << kit::Value("2026-01-01T00:00:00.000Z");
    QTest::newRow("review note") << "kycReviewNote" << kit::Value("fine");
    QTest::newRow("audit id") << "kycAuditId" << kit::Value("a1");
    QTest::newRow("terms") << "termsAcceptedAt" << kit::Value("2026-01-01T00:00:00.000Z");
    QTest::newRow("identity number") << "nin" << kit::Value("12345678901");
    QTest::newRow("registration number") << "rcNumber" << kit::Value("RC1234567");
    QTest::newRow("contact unchecked") << "phoneNumber" << kit::Value("08031234567");
    QTest::newRow("documents on the public page") << "documentPaths" << kit::Value(kit::List{"business_kyc/{ada}/1.pdf"});
  }
  void forgedVerificationFieldsAreRefused() {
    QFETCH(QString, field);
    QFETCH(kit::Value, value);
    Review t;
    if (value.isList()) value = kit::List{value.asList()[0].asString().replace("{ada}", t.ada)};
    auto page = t.bed.firestore().doc(t.profilePath());
    // This harmless write has to succeed first. It shows that the owner may write the page, so the
    // refusal on the next line is due to the one added field.
    QCOMPARE(t.attempt(page.set({{"businessName", "Ada's Foods"}}, cloud::SetOptions::mergeAll())), QStringLiteral("no error"));
    QCOMPARE(t.attempt(page.set({{field, value}}, cloud::SetOptions::mergeAll())), QStringLiteral("permission-denied"));
  }

  // The owner lists their own uploads in the private part, and only there, until staff take it up.
  void theOwnerKeepsTheDocumentListPrivately() {
    Review t;
    auto hidden = t.bed.firestore().doc(t.privatePath());
    // The path is fixed to ada's private part while the client varies, so the same document can be
    // tried as its owner and as someone else.
    const auto write = [&](cloud::Firestore &db, const kit::Map &data) {
      return t.attempt(db.doc(t.privatePath()).set(data, cloud::SetOptions::mergeAll()));
    };
    const kit::List own{"business_kyc/" + t.ada + "/1.pdf"};
    const QString refused = QStringLiteral("permission-denied");
    QCOMPARE(write(t.bed.firestore(), {{"documentPaths", kit::List{"business_kyc/other/1.pdf"}}}), refused);
    // The folder is the owner's, but the file sits one level deeper. A listed path must be a file
    // directly under the owner's id.
    QCOMPARE(write(t.bed.firestore(), {{"documentPaths", kit::List{"business_kyc/" + t.ada + "/a/1.pdf"}}}), refused);
    // The document list alone would be accepted. One review field beside it gets the whole write
    // refused.
    QCOMPARE(write(t.bed.firestore(), {{"documentPaths", own}, {"kycReviewNote", "fine"}}), refused);
    QCOMPARE(write(t.bed.firestore(), {{"rcNumber", "RC1"}}), refused);
    // The path lies in bola's own upload folder, yet the document written to is ada's, and that
    // decides.
    QCOMPARE(write(t.bed.client("bola").firestore(), {{"documentPaths", kit::List{"business_kyc/" + t.bola + "/1.pdf"}}}), refused);
    QCOMPARE(write(t.bed.firestore(), {{"documentPaths", own}, {"updatedAt", "2026-12-19T10:00:00.000Z"}}), QStringLiteral("no error"));
    QCOMPARE(t.submit(goodSubmission()).status, 200);
    // The very list that was accepted before the submission is refused now, so it is the pending
    // state that closes the document.
    QCOMPARE(write(t.bed.firestore(), {{"documentPaths", own}}), refused);  // in review
    // Removal is refused as well; otherwise the owner could clear away the private part of a
    // submission under review.
    QCOMPARE(t.attempt(hidden.remove()), refused);
  }

  // What staff checked stays as they checked it while the business is in review and once verified; a
  // rejected business may correct it and send it again.
  void aCheckedIdentityStaysAsChecked_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::newRow("name") << "businessName" << "Ada's Finest";
    QTest::newRow("address") << "address" << "1 Elsewhere";
    QTest::newRow("category") << "category" << "Pharmacy";
    QTest::newRow("logo") << "logoUrl" << "http://127.0.0.1/other.png";
    QTest::newRow("website") << "website" << "adafoods.example";
  }
  // Takes one field through the whole cycle: open before review, closed while pending, open after
  // a rejection, closed again once verified.
  void aCheckedIdentityStaysAsChecked() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    Review t;
    auto page = t.bed.firestore().doc(t.profilePath());
    const auto change = [&](const QString &key, const QString &v) {
      return t.attempt(page.set({{key, v}}, cloud::SetOptions::mergeAll()));
    };
    const QString refused = QStringLiteral("permission-denied"), accepted = QStringLiteral("no error");
    // Shows that the field is writable to begin with. Without this, the refusal after the
    // submission could have some other cause.
    QCOMPARE(change(field, "before review"), accepted);
    QCOMPARE(t.submit(goodSubmission()).status, 200);
    QCOMPARE(change(field, value), refused);
    QCOMPARE(t.review(t.staff, {{"businessId", t.ada}, {"approve", false}, {"note", "Address unclear"}}).status, 200);
    QCOMPARE(change(field, value), accepted);
    QCOMPARE(t.submit(goodSubmission()).status, 200);
    QCOMPARE(t.review(t.staff, {{"businessId", t.ada}, {"approve", true}, {"level", "gold"}, {"note", "ok"}}).status, 200);
    // Uses a new text because the row's value may already be stored from the accepted change
    // above, and writing it again might not count as a change.
    QCOMPARE(change(field, "after the seal"), refused);
    QCOMPARE(change("description", "Fresh food daily"), accepted);  // not part of what staff check
  }

  // Staff read a submission's documents through the server, only those its own submission names.
  void staffReadTheSubmittedDocumentsThroughTheServer() {
    Review t;
    const QString own = "business_kyc/" + t.ada + "/certificate.pdf";
    t.bed.cloud().files().put(own, "%PDF-1.4 certificate", cloud::local::FileMetadata{QStringLiteral("application/pdf"), {}, {}});
    // The other file really exists, so when it is not served further down, the reason cannot be a
    // missing upload.
    t.bed.cloud().files().put("business_kyc/" + t.bola + "/other.pdf", "%PDF-1.4 not hers", {});
    kit::Map submission = goodSubmission();
    submission.insert("documentPaths", kit::List{own});
    QCOMPARE(t.submit(submission).status, 200);
    // The last part of the path is a position in the submission's documentPaths, counted from 0.
    const QString first = "/api/admin/business/" + t.ada + "/verification/documents/0";
    const auto read = t.drive.call(t.staff, "GET", first);
    QCOMPARE(read.status, 200);
    QCOMPARE(read.body, QByteArray("%PDF-1.4 certificate"));
    QCOMPARE(read.contentType, QByteArray("application/pdf"));
    QCOMPARE(t.drive.call(t.bola, "GET", first).status, 403);
    // The route is for staff. The owner is refused too, although the document is the owner's own
    // upload.
    QCOMPARE(t.drive.call(t.ada, "GET", first).status, 403);
    // The list has one entry, so position 1 is just past its end and -1 is before its start. The
    // third path asks about bola, who has sent no submission. Each must end in a plain 404.
    for (const QString &path : {QString("/api/admin/business/" + t.ada + "/verification/documents/1"),
                                QString("/api/admin/business/" + t.ada + "/verification/documents/-1"),
                                QString("/api/admin/business/" + t.bola + "/verification/documents/0")})
      QCOMPARE(t.drive.call(t.staff, "GET", path).status, 404);
    // A list that names another business's upload serves nothing of it.
    t.put(t.privatePath(), {{"documentPaths", kit::List{"business_kyc/" + t.bola + "/other.pdf"}}});
    // The position is valid and the file exists, yet it is not served: the path is held against
    // the business's own folder when it is read, not just when it is submitted.
    QCOMPARE(t.drive.call(t.staff, "GET", first).status, 404);
  }

  // The owner is told of each verdict by a notification written with it, naming the audit record.
  void theOwnerIsToldOfEachVerdict() {
    Review t;
    QCOMPARE(t.submit(goodSubmission()).status, 200);
    // A rejection followed by a new submission and an approval gives two verdicts on one business,
    // each with its own audit record and notification.
    const auto rejected = t.review(t.staff, {{"businessId", t.ada}, {"approve", false}, {"note", "Address unclear"}});
    QCOMPARE(rejected.status, 200);
    QCOMPARE(t.submit(goodSubmission()).status, 200);
    const auto approved = t.review(t.staff, {{"businessId", t.ada}, {"approve", true}, {"level", "gold"}, {"note", "ok"}});
    QCOMPARE(approved.status, 200);
    const QList<std::pair<const cloud::local::Response *, QString>> verdicts{
        {&rejected, QStringLiteral("Your business verification needs attention")}, {&approved, QStringLiteral("Your business is verified")}};
    for (const auto &[reply, title] : verdicts) {
      const QString auditId = TeamBed::body(*reply).value("data").asMap().value("auditId").asString();
      // The notification's name is built from the audit id in the reply, so the second verdict
      // cannot overwrite the first one's message.
      const kit::Map told = t.stored("notifications/business_kyc_" + auditId);
      QCOMPARE(told.value("to").asString(), t.ada);
      QCOMPARE(told.value("title").asString(), title);
      QCOMPARE(told.value("type").asString(), QStringLiteral("business_verification"));
      QVERIFY(told.value("createdAt").asString().endsWith('Z'));
    }
    // The staff note closes the text of a rejection, so the owner learns what to correct. The
    // approval's text names the level in capitals: gold is looked for as GOLD.
    QVERIFY(t.stored("notifications/business_kyc_" + TeamBed::body(rejected).value("data").asMap().value("auditId").asString())
                .value("body").asString().endsWith("Address unclear"));
    QVERIFY(t.stored("notifications/business_kyc_" + TeamBed::body(approved).value("data").asMap().value("auditId").asString())
                .value("body").asString().contains("GOLD"));
  }

  // Staff come from the cloud's operator, not from a password: the grant is audited with it.
  void aGrantMakesStaffWithItsAuditRecord() {
    TeamBed t;
    auto &cloud = t.bed.cloud();
    // The address is given with a leading blank and in capitals, and bola's account must still be
    // found.
    const auto grant = cloud::local::grantStaff(cloud.store(), cloud.accounts(), " " + talvik::test::CloudTestbed::emailOf("bola").toUpper(), "ops");
    QCOMPARE(grant.uid, t.bola);
    QVERIFY(!grant.alreadyStaff);
    QCOMPARE(t.stored("users/" + t.bola).value("isAdmin").asBool(), true);
    const kit::Map audit = t.stored("adminAudit/" + grant.auditId);
    QCOMPARE(audit.value("action").asString(), QStringLiteral("staff_granted"));
    QCOMPARE(audit.value("targetId").asString(), t.bola);
    // The record names the operator by the text passed to the grant, here "ops", and not by an
    // account id.
    QCOMPARE(audit.value("adminId").asString(), QStringLiteral("ops"));
    // Granting a second time is not an error; the result says that the person already was staff.
    QVERIFY(cloud::local::grantStaff(cloud.store(), cloud.accounts(), talvik::test::CloudTestbed::emailOf("bola"), "ops").alreadyStaff);
    // An address without an account throws, so a mistyped one cannot pass for a successful grant.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, cloud::local::grantStaff(cloud.store(), cloud.accounts(), "nobody@example.com", "ops"));
    // The flag is never the person's own to set.
    QCOMPARE(t.attempt(t.bed.firestore().doc("users/" + t.ada).set({{"isAdmin", true}}, cloud::SetOptions::mergeAll())),
             QStringLiteral("permission-denied"));
  }
};

// The class with Q_OBJECT lives in a source file, not a header, so the moc output has to be
// included after it, as the next line does; without that, its meta-object code would be missing at
// link time.
TALVIK_TEST(BusinessVerificationRoutesTest)
#include "tst_business_verification_routes.moc"
