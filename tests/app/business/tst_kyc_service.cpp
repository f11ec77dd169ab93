// Verification from the app: the owner's checks before sending, documents in the business's folder,
// and the outcome as the owner's live status shows it after staff decide.
#include <QTest>

#include "app/business/kyc_service.h"
#include "cloud/local/local_cloud.h"
#include "support/app_testbed.h"
#include "support/test_main.h"

using kit::test::await;
using talvik::test::AppTestbed;

namespace kyc_service_tests {

// A template because the calls checked here return different results, such as the path list of
// addDocument. The result is dropped, and only the failure text or "no error" is kept.
template <typename T>
QString kycFailureOf(kit::Task<T> task) {
  try {
    await(std::move(task));
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  }
  return QStringLiteral("no error");
}

// Uses loose but acceptable spellings, a phone number with dashes and a lower-case "bn 12345", so
// the successful submit below also shows that these are accepted. It starts without documents; a
// test adds the paths it got from addDocument.
KycSubmission kycGood() {
  return {"Ada Foods", "12 Marina, Lagos", "0803-123-4567", "hello@adafoods.ng", "bn 12345", "12345678", "12345678901", {}};
}

}  // namespace kyc_service_tests

using kyc_service_tests::kycFailureOf;
using kyc_service_tests::kycGood;

class KycServiceTest : public QObject {
  Q_OBJECT
 private slots:
  // An empty problem means the value is accepted. Several rows sit just past a limit: a phone
  // number of ten digits, a CAC number of three where LLP1234 passes with four, and a TIN of 15
  // where 14 is the most.
  void rulesOfTheForm_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("problem");
    QTest::newRow("country prefix and blanks") << "phone" << "+234 803 123 4567" << "";
    QTest::newRow("ten digits") << "phone" << "0803123456" << "Enter a Nigerian phone number, like 08031234567.";
    QTest::newRow("060") << "phone" << "06031234567" << "Enter a Nigerian phone number, like 08031234567.";
    QTest::newRow("LLP and four digits") << "rc" << "LLP1234" << "";
    QTest::newRow("three digits") << "rc" << "123" << "Enter your CAC number, like RC1234567 or BN1234567.";
    QTest::newRow("TIN of 15") << "tin" << "123456789012345" << "Enter your TIN, 8 to 14 digits.";
    QTest::newRow("NIN in groups") << "nin" << "123 4567 8901" << "";
    QTest::newRow("blank before the at") << "email" << "ada @x.ng" << "Enter a working email address.";
  }
  void rulesOfTheForm() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, problem);
    // A rule returns nothing for a good value, which value_or turns into the empty string of the
    // table. A field name without a branch here would also leave this empty and pass for a row
    // that expects no problem, so a new field needs its own line.
    std::optional<QString> got;
    if (field == "phone") got = KycRules::phone(value);
    if (field == "rc") got = KycRules::rc(value);
    if (field == "tin") got = KycRules::tin(value);
    if (field == "nin") got = KycRules::nin(value);
    if (field == "email") got = KycRules::email(value);
    QCOMPARE(got.value_or(QString()), problem);
  }

  void theOwnerSendsAndStaffDecide() {
    AppTestbed bed;
    const QString ada = bed.signInAs("ada");
    const QString carl = bed.ensureAccount("carl");
    // The admin flag has to be in the store before Carl reviews below; the server refuses the same
    // call from Ada, who lacks it.
    bed.cloud().store().commit({cloud::local::Write::set("users/" + carl, {{"isAdmin", true}}, true)}, cloud::Caller::serverRights());
    BusinessKycService kyc;
    KycSubmission bad = kycGood();
    // Two fields are wrong at once, and only the sentence about the name is expected: the form
    // reports one problem at a time, and the name comes before the phone. The single blank counts
    // as no name.
    bad.businessName = " ";
    bad.phoneNumber = "1";
    QCOMPARE(kycFailureOf(kyc.submit(ada, bad)), QStringLiteral("Add your business name."));

    // One byte over the limit, the smallest size that must be refused.
    QCOMPARE(kycFailureOf(kyc.addDocument(ada, QByteArray(BusinessKycService::maxDocumentBytes + 1, 'x'), {}, "pdf")),
             QStringLiteral("That file is over 10 MB. Send a smaller photo or PDF."));
    // The extension is given in capitals, yet the stored path ends in ".pdf" and the content type
    // is the PDF one, so its case is normalised on the way.
    const QStringList paths = await(kyc.addDocument(ada, "%PDF-1.4", {}, "PDF"));
    QCOMPARE(paths.size(), 1);
    QVERIFY(paths[0].startsWith("business_kyc/" + ada + "/"));
    QVERIFY(paths[0].endsWith(".pdf"));
    QCOMPARE(bed.cloud().files().metadata(paths[0])->contentType, QStringLiteral("application/pdf"));

    KycSubmission good = kycGood();
    good.documentPaths = paths;
    await(kyc.submit(ada, good));
    auto pending = kyc.watchVerification(ada).first();
    QCOMPARE(await(std::move(pending)).status, KycStatus::pending);
    // The owner cannot decide for themselves; the server's sentence comes back.
    QCOMPARE(kycFailureOf(kyc.review(ada, true, ada, VerificationLevel::platinum, "mine")),
             QStringLiteral("Only Talvik staff can do this."));

    bed.signInAs("carl");
    await(kyc.review(carl, true, ada, VerificationLevel::gold, "Documents match"));
    // Read in Carl's session: the status belongs to the business id passed in, not to the account
    // signed in.
    auto decided = kyc.watchVerification(ada).first();
    const BusinessVerification v = await(std::move(decided));
    QCOMPARE(v.status, KycStatus::approved);
    QCOMPARE(v.level, std::optional(VerificationLevel::gold));
    // An empty business id is no error for the watch; it delivers a draft status.
    auto empty = kyc.watchVerification({}).first();
    QCOMPARE(await(std::move(empty)).status, KycStatus::draft);
  }
};

TALVIK_TEST(KycServiceTest)
#include "tst_kyc_service.moc"
