// The workspace's collections and the logo folder, as outside clients write and read them: who keeps
// the details, who reads them, what a log record must be, and the balance the backend keeps.
#include <QTest>

#include "../business/team_bed.h"
#include "cloud/firestore/field_value.h"
#include "cloud/firestore/firestore.h"
#include "cloud/local/api/common/business_wallet.h"
#include "cloud/storage/storage.h"
#include "cloud/storage/storage_error.h"
#include "kit/clock.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using kit::test::await;
using teamtest::TeamBed;

namespace {

// Ada owns the business; Bola manages it, Carl is staff, Dayo is no member.
struct WorkspaceBed : TeamBed {
  // No roster entry is added here for Ada or Dayo. Ada is known as the owner because the paths
  // carry her uid, and Dayo stands for someone with no tie to the business.
  WorkspaceBed() {
    put("businessMembers/" + ada + "/roster/" + bola, {{"uid", bola}, {"role", "manager"}, {"status", "active"}});
    put("businessMembers/" + ada + "/roster/" + carl, {{"uid", carl}, {"role", "staff"}, {"status", "active"}});
  }
  // Reads and writes made through this client are subject to the access rules, unlike the put and
  // stored helpers, which take no user and are used to seed and inspect.
  cloud::Firestore &as(const QString &name) { return bed.client(name).firestore(); }
  // A set of details that the rules accept as it is, so a test that changes one key knows that key
  // decided the outcome.
  static kit::Map details(const QString &name) {
    return {{"businessName", name}, {"industry", "Catering"}, {"contactPhone", "+234 803 000 0000"},
            {"brandColorHex", "#0F7A46"}, {"documentFont", "lora"}, {"updatedAt", kit::isoLocal(kit::Clock::now())}};
  }
  // The timestamp is a placeholder the server fills in when it writes, which is how a record gets
  // the server's own time.
  kit::Map record(const QString &by) {
    return {{"type", "Invoice"}, {"request", "Rice for Chidi"}, {"result", "INVOICE ..."}, {"createdBy", by},
            {"createdAt", cloud::FieldValue::serverTimestamp()}};
  }
  // Returns the storage error's code, or "no error" when the upload goes through. The bytes are
  // plain filler, so the accepted rows show that the declared type is what counts, not the
  // content.
  QString storeLogo(const QString &name, const QString &path, const QString &type, qsizetype size) {
    return talvik::test::errorCodeOf<cloud::StorageError>([&] {
      await(bed.client(name).storage().ref(path).putData(QByteArray(size, 'x'), cloud::SettableMetadata{type, {}, {}}).result());
    });
  }
};

}  // namespace

// Each test builds a fresh bed, acts as one of the four people and compares the resulting error
// code. An allowed action is expected to give "no error", so permitted and refused cases fit in
// the same table.
class BusinessWorkspaceRulesTest : public QObject {
  Q_OBJECT

 private slots:
  // The owner and managers save; staff and strangers are refused; the whole team reads.
  void theDetailsAreKeptByThoseWhoManage_data() {
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("read");
    QTest::newRow("owner") << "ada" << "no error" << "no error";
    QTest::newRow("manager") << "bola" << "no error" << "no error";
    QTest::newRow("staff") << "carl" << "permission-denied" << "no error";
    QTest::newRow("stranger") << "dayo" << "permission-denied" << "permission-denied";
  }
  void theDetailsAreKeptByThoseWhoManage() {
    QFETCH(QString, who);
    WorkspaceBed w;
    const QString path = "aiBusinessProfiles/" + w.ada;
    // QTEST compares the result with the current row's column of that name.
    QTEST(w.attempt(w.as(who).doc(path).set(WorkspaceBed::details("Ada Foods"), cloud::SetOptions::mergeAll())), "write");
    // Stored again from the server side, so the read below finds a document even when this
    // person's write was refused.
    w.put(path, {{"businessName", "Ada Foods"}});
    QTEST(w.attempt(w.as(who).doc(path).get()), "read");
  }

  // A save keeps to the details' keys, a colour and a font the documents know; the brand kit's
  // letterhead survives a save.
  void aSaveKeepsToTheDetails_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<kit::Value>("value");
    QTest::addColumn<QString>("code");
    // Each row puts one key over otherwise valid details, either replacing a value or adding a
    // key.
    QTest::newRow("a known font") << "documentFont" << kit::Value("playfairDisplay") << "no error";
    QTest::newRow("an unknown font") << "documentFont" << kit::Value("comicSans") << "permission-denied";
    QTest::newRow("five hex digits") << "brandColorHex" << kit::Value("#12345") << "permission-denied";
    // An empty colour is accepted as none chosen, while a colour that is present must be complete:
    // "#12345" above is one digit short.
    QTest::newRow("no colour") << "brandColorHex" << kit::Value("") << "no error";
    QTest::newRow("a number for a text") << "contactPhone" << kit::Value(qint64(803)) << "permission-denied";
    // Keys outside the details are refused even for a manager, so a client cannot mark its own
    // business as verified.
    QTest::newRow("a key of its own") << "verified" << kit::Value(true) << "permission-denied";
    QTest::newRow("a very long address") << "address" << kit::Value(QString(2001, u'a')) << "permission-denied";
  }
  void aSaveKeepsToTheDetails() {
    QFETCH(QString, key);
    QFETCH(kit::Value, value);
    WorkspaceBed w;
    // The design is seeded before the save and is not among the keys being sent. The accepted rows
    // show that a merge keeps it and that its presence does not block the save; the refused rows
    // show that nothing was touched.
    w.put("aiBusinessProfiles/" + w.ada, {{"letterheadDesign", "classic"}});
    kit::Map d = WorkspaceBed::details("Ada Foods");
    d.insert(key, value);
    QTEST(w.attempt(w.as("bola").doc("aiBusinessProfiles/" + w.ada).set(d, cloud::SetOptions::mergeAll())), "code");
    QCOMPARE(w.stored("aiBusinessProfiles/" + w.ada).value("letterheadDesign").asString(), u"classic"_s);
  }

  // The log: the team adds what it wrote under its own name at the server's time; nobody changes a
  // record; staff remove only their own.
  void theLogIsAddedToAndNeverChanged() {
    // The steps build on each other: r1 and r2 have to exist before the attempts to change or
    // remove them, and r3 to r6 are never stored.
    WorkspaceBed w;
    const QString records = "aiBusinessOperations/" + w.ada + "/records/";
    QCOMPARE(w.attempt(w.as("carl").doc(records + "r1").set(w.record(w.carl))), u"no error"_s);
    QCOMPARE(w.attempt(w.as("bola").doc(records + "r2").set(w.record(w.bola))), u"no error"_s);
    QCOMPARE(w.attempt(w.as("carl").doc(records + "r3").set(w.record(w.bola))), u"permission-denied"_s);  // another's name
    // A valid record apart from its time, three days back, so a client cannot backdate what it
    // adds.
    kit::Map early = w.record(w.carl);
    early.insert("createdAt", kit::Timestamp::fromDateTime(QDateTime::currentDateTimeUtc().addDays(-3)));
    QCOMPARE(w.attempt(w.as("carl").doc(records + "r4").set(early)), u"permission-denied"_s);
    kit::Map extra = w.record(w.carl);
    // One key beyond the known ones is enough to refuse the record.
    extra.insert("approved", true);
    QCOMPARE(w.attempt(w.as("carl").doc(records + "r5").set(extra)), u"permission-denied"_s);
    QCOMPARE(w.attempt(w.as("dayo").doc(records + "r6").set(w.record(w.dayo))), u"permission-denied"_s);
    // Not even the owner may edit a record.
    QCOMPARE(w.attempt(w.as("ada").doc(records + "r1").update({{"result", "changed"}})), u"permission-denied"_s);
    // This must come before Bola removes r2, so that the refusal concerns a record that is really
    // there.
    QCOMPARE(w.attempt(w.as("carl").doc(records + "r2").remove()), u"permission-denied"_s);
    QCOMPARE(w.attempt(w.as("carl").doc(records + "r1").remove()), u"no error"_s);
    QCOMPARE(w.attempt(w.as("bola").doc(records + "r2").remove()), u"no error"_s);
    // No records are left by now, so these two reads test the right to list the collection and not
    // the right to see a particular record.
    QCOMPARE(w.attempt(w.as("dayo").collection("aiBusinessOperations/" + w.ada + "/records").get()), u"permission-denied"_s);
    QCOMPARE(w.attempt(w.as("carl").collection("aiBusinessOperations/" + w.ada + "/records").get()), u"no error"_s);
  }

  // The logo goes into the business's own folder, from its owner or managers, a picture of at most 5 MiB.
  void theLogoLivesInTheBusinessFolder_data() {
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("size");
    // Storage reports a refusal as "unauthorized", where the document store says
    // "permission-denied".
    QTest::addColumn<QString>("code");
    QTest::newRow("owner png") << "ada" << "logo.png" << "image/png" << 100 << "no error";
    QTest::newRow("manager jpeg") << "bola" << "logo.jpeg" << "image/jpeg" << 100 << "no error";
    // 5 * 1024 * 1024 is 5,242,880 bytes and is still accepted; the next row adds a single byte
    // and is refused.
    QTest::newRow("exactly 5 MiB") << "ada" << "logo.jpg" << "image/jpeg" << 5 * 1024 * 1024 << "no error";
    QTest::newRow("over 5 MiB") << "ada" << "logo.jpg" << "image/jpeg" << 5 * 1024 * 1024 + 1 << "unauthorized";
    QTest::newRow("staff") << "carl" << "logo.png" << "image/png" << 100 << "unauthorized";
    QTest::newRow("stranger") << "dayo" << "logo.png" << "image/png" << 100 << "unauthorized";
    QTest::newRow("not a picture") << "ada" << "logo.png" << "text/html" << 100 << "unauthorized";
    // The file name is checked as well as the type: a real picture type under a name other than
    // logo is refused.
    QTest::newRow("another name") << "ada" << "page.png" << "image/png" << 100 << "unauthorized";
    // The file must sit directly in the business's folder, so a correct name one level down is
    // refused.
    QTest::newRow("deeper") << "ada" << "x/logo.png" << "image/png" << 100 << "unauthorized";
  }
  void theLogoLivesInTheBusinessFolder() {
    QFETCH(QString, who);
    QFETCH(QString, file);
    QFETCH(QString, type);
    QFETCH(int, size);
    WorkspaceBed w;
    QTEST(w.storeLogo(who, "ai-business-logos/" + w.ada + "/" + file, type, size), "code");
  }

  // The balance follows the wallet while it is on; clients only read it, and staff not at all.
  void theBusinessBalanceIsTheBackends() {
    WorkspaceBed w;
    const QString now = kit::isoUtc(kit::Clock::nowUtc());
    // Storing the business with the owner's consent is what turns the wallet on; the balance
    // document is then made by the backend and not by this test.
    w.put("businesses/" + w.ada, {{"ownerUid", w.ada}, {"consentedAt", now}, {"consentVersion", cloud::local::business_wallet::consentVersion},
                                 {"freezePercent", 0}, {"riskPoolPercent", 10}, {"updatedAt", now}});
    // The balance document follows the business in the background, so the test waits for it
    // instead of reading at once.
    QVERIFY(talvik::test::waitUntil([&] { return w.exists("businessWallets/" + w.ada); }));
    QCOMPARE(w.stored("businessWallets/" + w.ada).value("balanceKobo").asInt(), 0);
    const QString number = TeamBed::body(w.drive.call(w.ada, "GET", "/api/wallet/business/" + w.ada + "/virtual-account"))
                               .value("accountNumber")
                               .asString();
    QCOMPARE(w.drive.bankSend(number, 1000).status, 200);
    // Taken from the business itself, because fees can make the credit smaller than the ₦1,000
    // sent.
    const qint64 credited = w.stored("businesses/" + w.ada).value("balanceKobo").asInt();
    // Without this check the wait below could pass on the starting zero, with nothing credited at
    // all.
    QVERIFY(credited > 0);
    QVERIFY(talvik::test::waitUntil([&] { return w.stored("businessWallets/" + w.ada).value("balanceKobo").asInt() == credited; }));
    QCOMPARE(w.attempt(w.as("bola").doc("businessWallets/" + w.ada).get()), u"no error"_s);
    QCOMPARE(w.attempt(w.as("carl").doc("businessWallets/" + w.ada).get()), u"permission-denied"_s);
    // The owner may read the balance but not write it, or she could give herself money.
    QCOMPARE(w.attempt(w.as("ada").doc("businessWallets/" + w.ada).set({{"balanceKobo", 99999999}})), u"permission-denied"_s);
    // Carl has no business of his own, so no balance document may appear under his uid.
    QVERIFY(!w.exists("businessWallets/" + w.carl));
  }
};

// As the test class with Q_OBJECT lives in this source file, its moc output must be included
// below.
TALVIK_TEST(BusinessWorkspaceRulesTest)
#include "tst_business_workspace_rules.moc"
