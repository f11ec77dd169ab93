// Card terminal requests as an outside client sends them: the server checks who asks and what, keeps one
// open request per business, writes the request itself, and lets only the business's managers and
// Talvik's staff read it.
#include <QTest>

#include "support/test_main.h"
#include "team_bed.h"

using teamtest::TeamBed;

namespace pos_application_tests {

// A body every check accepts, so a test can spoil one field and know which one caused the refusal.
// The spaces round the address are deliberate: the stored copy must come back trimmed.
kit::Map goodPosRequest(const QString &businessId) {
  return {{"businessId", businessId}, {"monthlyVolumeNaira", 250000}, {"address", " 4 Broad St, Lagos "},
          {"holderName", " Bola O. "}, {"holderPhone", "0803 000 0000"}, {"plan", "rent"}, {"note", ""}};
}

// Ada's uid doubles as the business id. Bola is an active manager on her roster, Dayo active
// staff, and Carl an admin with no roster entry, which is why he may read requests yet not make
// one.
struct PosDesk : TeamBed {
  PosDesk() {
    put("businessMembers/" + ada + "/roster/" + bola, {{"uid", bola}, {"role", "manager"}, {"status", "active"}});
    put("businessMembers/" + ada + "/roster/" + dayo, {{"uid", dayo}, {"role", "staff"}, {"status", "active"}});
    put("users/" + carl, {{"isAdmin", true}});
  }
  cloud::local::Response apply(const QString &who, const kit::Map &body) { return post(who, "/api/pos/apply", body); }
};

}  // namespace pos_application_tests

using pos_application_tests::PosDesk;
using pos_application_tests::goodPosRequest;

class PosApplicationRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  void aManagerAsksOnceUntilTheRequestIsDecided() {
    PosDesk t;
    kit::Map body = goodPosRequest(t.ada);
    // These two extra fields travel in an otherwise good request, which must still succeed: they
    // are dropped, not answered with an error.
    body.insert("status", "issued");  // a client's word on the outcome is not taken
    body.insert("terminalSerial", "FAKE-1");
    const auto first = t.apply(t.bola, body);
    QCOMPARE(first.status, 200);
    const QString id = TeamBed::body(first).value("data").asMap().value("id").asString();
    const kit::Map stored = t.stored("posApplications/" + id);
    QCOMPARE(stored.value("businessId").asString(), t.ada);
    QCOMPARE(stored.value("businessName").asString(), QStringLiteral("Ada Foods"));
    QCOMPARE(stored.value("status").asString(), QStringLiteral("applied"));
    // An absent field reads as an empty string, so this shows that the client's serial was not
    // stored.
    QCOMPARE(stored.value("terminalSerial").asString(), QString());
    QCOMPARE(stored.value("plan").asString(), QStringLiteral("rent"));
    // The request speaks naira and the record kobo: 250000 × 100 = 25000000.
    QCOMPARE(stored.value("monthlyVolumeKobo").asInt(), 25000000);
    QCOMPARE(stored.value("address").asString(), QStringLiteral("4 Broad St, Lagos"));
    QCOMPARE(stored.value("appliedBy").asString(), t.bola);
    QVERIFY(kit::parseIso(stored.value("appliedAt").asString()).has_value());

    // While it is open, neither the owner nor a manager can stack another behind it.
    const auto second = t.apply(t.ada, goodPosRequest(t.ada));
    QCOMPARE(second.status, 409);
    QCOMPARE(TeamBed::message(second), QStringLiteral("Your business already has a request waiting. Talvik will answer it first."));
    // Written as the server would write a decision. An approved request still blocks the next one
    // with 409; the declined one below frees the business to ask again.
    t.put("posApplications/" + id, {{"status", "approved"}});
    QCOMPARE(t.apply(t.ada, goodPosRequest(t.ada)).status, 409);
    t.put("posApplications/" + id, {{"status", "declined"}, {"decisionNote", "Address unclear"}});
    QCOMPARE(t.apply(t.ada, goodPosRequest(t.ada)).status, 200);
  }

  // Who asks is refused with 403, what they ask with 400. Rows that name no field send the good
  // body as it is, so the person alone is the cause; the others replace one field.
  void requestsTheServerRefuses_data() {
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("key");
    QTest::addColumn<kit::Value>("value");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("staff") << "dayo" << "" << kit::Value() << 403 << "Only the owner or a manager can ask for a terminal.";
    QTest::newRow("a stranger") << "carl" << "" << kit::Value() << 403 << "Only the owner or a manager can ask for a terminal.";
    // Two spaces count as no address, and the null holder in the next row gets the same answer.
    QTest::newRow("no address") << "ada" << "address" << kit::Value("  ") << 400 << "Say where the terminal will sit and who will hold it.";
    QTest::newRow("no holder") << "ada" << "holderName" << kit::Value() << 400 << "Say where the terminal will sit and who will hold it.";
    QTest::newRow("unknown plan") << "ada" << "plan" << kit::Value("lease") << 400 << "Choose deposit, rent or buy.";
    QTest::newRow("negative volume") << "ada" << "monthlyVolumeNaira" << kit::Value(-5) << 400 << "Give the monthly card sales in whole naira.";
    QTest::newRow("fractional volume") << "ada" << "monthlyVolumeNaira" << kit::Value(2.5) << 400 << "Give the monthly card sales in whole naira.";
    QTest::newRow("a path for an id") << "ada" << "businessId" << kit::Value("../users") << 400 << "We could not find that business.";
    QTest::newRow("a very long address") << "ada" << "address" << kit::Value(QString(301, u'a')) << 400 << "One of the answers is too long.";
  }
  void requestsTheServerRefuses() {
    QFETCH(QString, who);
    QFETCH(QString, key);
    QFETCH(kit::Value, value);
    QFETCH(int, status);
    QFETCH(QString, message);
    PosDesk t;
    // The rows are built before any bed exists, so they name people, and the names become uids
    // here.
    const QHash<QString, QString> uids{{"ada", t.ada}, {"carl", t.carl}, {"dayo", t.dayo}};
    kit::Map body = goodPosRequest(t.ada);
    if (!key.isEmpty()) body.insert(key, value);
    const auto reply = t.apply(uids.value(who), body);
    QCOMPARE(reply.status, status);
    QCOMPARE(TeamBed::message(reply), message);
    // A refusal must also leave nothing behind. The query runs with the server's rights, so that
    // read rules cannot hide a stray document, and each row has a fresh desk, so none can be left
    // from another row.
    cloud::local::QuerySpec all;
    all.collectionPath = QStringLiteral("posApplications");
    QCOMPARE(t.bed.cloud().store().query(all, cloud::local::Caller::serverRights()).size(), size_t(0));
  }

  void onlyTheBusinessManagersAndStaffDeskReadRequests() {
    PosDesk t;
    const auto reply = t.apply(t.ada, goodPosRequest(t.ada));
    const QString path = "posApplications/" + TeamBed::body(reply).value("data").asMap().value("id").asString();
    QCOMPARE(t.attempt(t.bed.firestore().doc(path).get()), QStringLiteral("no error"));
    QCOMPARE(t.attempt(t.bed.client("bola").firestore().doc(path).get()), QStringLiteral("no error"));
    QCOMPARE(t.attempt(t.bed.client("carl").firestore().doc(path).get()), QStringLiteral("no error"));  // the desk
    // Being on the roster is not enough: Dayo is active there, but as staff.
    QCOMPARE(t.attempt(t.bed.client("dayo").firestore().doc(path).get()), QStringLiteral("permission-denied"));
    // The business's own query reads its requests; nobody else's filter gets them.
    QCOMPARE(t.attempt(t.bed.firestore().collection("posApplications").whereEqualTo("businessId", t.ada).get()),
             QStringLiteral("no error"));
    // The filter is the very one that works for the owner. For staff the whole query is refused;
    // it does not come back as an empty list.
    QCOMPARE(t.attempt(t.bed.client("dayo").firestore().collection("posApplications").whereEqualTo("businessId", t.ada).get()),
             QStringLiteral("permission-denied"));
    // Every write is the server's.
    QCOMPARE(t.attempt(t.bed.firestore().doc(path).update({{"status", "issued"}})), QStringLiteral("permission-denied"));
    QCOMPARE(t.attempt(t.bed.firestore().collection("posApplications").add({{"businessId", t.ada}})),
             QStringLiteral("permission-denied"));
    // Even the owner cannot read this document, though it is kept under her own business id.
    QCOMPARE(t.attempt(t.bed.firestore().doc("posApplicationIndex/" + t.ada).get()), QStringLiteral("permission-denied"));
  }
};

// The test class is declared in a .cpp, so its moc output has to be included after it, as the next
// line does.
TALVIK_TEST(PosApplicationRoutesTest)
#include "tst_pos_application_routes.moc"
