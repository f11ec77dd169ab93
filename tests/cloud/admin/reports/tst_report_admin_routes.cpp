// Staff closing reports and reviewing account deletion requests, called as outside clients call the
// cloud: who may, what the stored record allows, the note limits, one audit record per decision; and the
// rules that keep both collections staff-only to read and closed to every client's verdict.
#include <QCryptographicHash>
#include <QTest>

#include "cloud/api_client.h"
#include "cloud/firestore/firestore_error.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/test_main.h"
#include "support/wait.h"

using kit::test::await;
using talvik::test::CloudTestbed;

namespace report_admin_tests {

using cloud::local::Caller;
using cloud::local::Write;

// Checks two staff decisions, closing a report and reviewing a deletion request, from both sides:
// through the admin routes and through direct client access to the same collections. The fixture
// seeds an open record of each kind with server rights. Route tests post as a named person, then
// compare the reply with the stored document and the audit list. Access tests turn a client's read
// or write into an error code and compare it with the two strings here, so a success and a refusal
// are checked in the same way.
const QString refused = QStringLiteral("permission-denied");
const QString fine = QStringLiteral("no error");

// Takes the task by value and moves it into the wait, so a write can be checked only once. Without
// an error the result equals fine.
QString outcome(kit::Task<void> t) {
  return talvik::test::errorCodeOf<cloud::FirestoreError>([&] { await(std::move(t)); });
}
// Reads from the server so that the rules decide, and drops the documents; tests that need them
// run the query again.
QString listOutcome(const cloud::Query &q) {
  return talvik::test::errorCodeOf<cloud::FirestoreError>([&] { await(q.get(cloud::Source::server)); });
}

// Ada is reported, Bola reports, Carol is staff, Dayo is no one in particular.
struct Moderation {
  CloudTestbed bed;
  QString ada, bola, carol, dayo;
  // Ada is both the reported person and the holder of the deletion request, which is filed under
  // her uid. Only Carol gets the isAdmin flag.
  Moderation() {
    ada = bed.client("ada").uid();
    bola = bed.client("bola").uid();
    carol = bed.client("carol").uid();
    dayo = bed.client("dayo").uid();
    put("users/" + carol, {{"isAdmin", true}});
    put("chats/p1", {{"participants", kit::List{ada, bola}}, {"isGroup", false}});
    put("chats/p1/messages/m1", {{"senderId", ada}, {"text", "send me your PIN"}, {"type", "text"}});
    put("reports/r1", openReport());
    put("accountDeletionRequests/" + ada, {{"uid", ada}, {"email", "ada@test.talvik"}, {"status", "open"},
                                           {"reason", "Moving abroad"}, {"requestedAt", "2026-12-01T09:00:00Z"}});
  }
  // Built anew on each call, so a test can store it under another id or change a field without
  // touching r1.
  kit::Map openReport() const {
    return {{"type", "message"}, {"chatId", "p1"}, {"messageId", "m1"}, {"messageSenderId", ada}, {"reportedUserId", ada},
            {"reason", "scam_or_fraud"}, {"details", ""}, {"messagePreview", "send me your PIN"}, {"messageType", "text"},
            {"reporterId", bola}, {"status", "open"}, {"createdAt", "2026-12-19T10:00:00.000Z"}};
  }
  // Merges into what is stored, so a test can set just the status of r1 and keep the rest of the
  // report.
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({Write::set(path, data, true)}, Caller::serverRights());
  }
  kit::Map stored(const QString &path) {
    const auto d = bed.cloud().store().get(path, Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  // Goes through the testbed's admin client, since ordinary clients are kept from this collection.
  QList<kit::Map> audit() {
    QList<kit::Map> out;
    const cloud::QuerySnapshot all = await(bed.admin().collection("adminAudit").get());
    for (const auto &doc : all.docs()) out << doc.data();
    return out;
  }
  cloud::ApiReply post(const QString &who, const QString &path, const kit::Map &body) {
    return await(bed.client(who).api().post(path, kit::Value(body)));
  }
  static QString message(const cloud::ApiReply &reply) { return reply.body.asMap().value("message").asString(); }
  // The report id is part of the path and the body carries only the outcome and the note.
  cloud::ApiReply resolve(const QString &who, const QString &id, const kit::Map &body) {
    return post(who, cloud::ApiClient::path({"admin", "reports", id, "resolve"}), body);
  }
  // A request is addressed by its holder's uid, which is also the document's id.
  cloud::ApiReply review(const QString &who, const QString &uid, const kit::Map &body) {
    return post(who, cloud::ApiClient::path({"admin", "account-deletion-requests", uid, "review"}), body);
  }
};

}  // namespace report_admin_tests

using report_admin_tests::Moderation;

// Test bodies create their own Moderation, so a report closed in one is open again in the next.
class ReportAdminRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  void onlyStaffDecide() {
    Moderation m;
    // Neither the person who reported nor the one reported may decide. Ada is also refused the
    // review of her own deletion request.
    for (const QString &who : {QStringLiteral("bola"), QStringLiteral("ada")}) {
      const auto closing = m.resolve(who, "r1", {{"outcome", "dismissed"}, {"note", "nothing here"}});
      QCOMPARE(closing.status, 403);
      QCOMPARE(Moderation::message(closing), QStringLiteral("Only Talvik staff can do this."));
      QCOMPARE(m.review(who, m.ada, {{"note", "done"}}).status, 403);
    }
    // The 403 is not enough by itself: both records must still be open and the audit list empty.
    QCOMPARE(m.stored("reports/r1").value("status").asString(), QStringLiteral("open"));
    QCOMPARE(m.stored("accountDeletionRequests/" + m.ada).value("status").asString(), QStringLiteral("open"));
    QVERIFY(m.audit().isEmpty());
  }

  void aReportIsClosedOnceWithItsAuditRecord() {
    Moderation m;
    // The spaces around the note are there on purpose. The trimmed text is expected in the report
    // and in the audit summary.
    const auto closing = m.resolve("carol", "r1", {{"outcome", "resolved"}, {"note", "  Warned by phone.  "}});
    QCOMPARE(closing.status, 200);
    const kit::Map report = m.stored("reports/r1");
    QCOMPARE(report.value("status").asString(), QStringLiteral("resolved"));
    QCOMPARE(report.value("reviewedBy").asString(), m.carol);
    QCOMPARE(report.value("resolution").asString(), QStringLiteral("Warned by phone."));
    QVERIFY2(report.value("reviewedAt").asString().endsWith('Z'), qPrintable(report.value("reviewedAt").asString()));
    QCOMPARE(report.value("reporterId").asString(), m.bola);  // the rest of the report stays

    const QList<kit::Map> audit = m.audit();
    QCOMPARE(audit.size(), 1);
    const kit::Map record = audit.first();
    QCOMPARE(record.value("adminId").asString(), m.carol);
    QCOMPARE(record.value("action").asString(), QStringLiteral("report_resolved"));
    QCOMPARE(record.value("targetType").asString(), QStringLiteral("report"));
    QCOMPARE(record.value("targetId").asString(), QStringLiteral("r1"));
    QCOMPARE(record.value("summary").asString(), QStringLiteral("Warned by phone."));
    // One decision has one time, shared by the report and its audit record.
    QCOMPARE(record.value("createdAt").asString(), report.value("reviewedAt").asString());
    // The audit record copies these facts from the report, and the whole map is compared, so an
    // extra key fails as well.
    QCOMPARE(record.value("metadata").asMap(),
             kit::Map({{"reportType", "message"}, {"chatId", "p1"}, {"reportedUserId", m.ada}}));
    QCOMPARE(report.value("auditId").asString().isEmpty(), false);

    // The stored status decides: a closed report is not closed again, whatever the console last showed.
    const auto again = m.resolve("carol", "r1", {{"outcome", "dismissed"}, {"note", ""}});
    QCOMPARE(again.status, 409);
    QCOMPARE(Moderation::message(again), QStringLiteral("This report is already closed."));
    // The second call asked for dismissed, so a status that is still resolved shows that the first
    // verdict was not overwritten.
    QCOMPARE(m.stored("reports/r1").value("status").asString(), QStringLiteral("resolved"));
    QCOMPARE(m.audit().size(), 1);
    QCOMPARE(m.resolve("carol", "nope", {{"outcome", "dismissed"}}).status, 404);
  }

  // An outcome must be a closing one: "open" is a status that a report can have but not a verdict,
  // and leaving the outcome out gets the same sentence.
  void closingRefusals_data() {
    QTest::addColumn<kit::Map>("body");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("open") << kit::Map{{"outcome", "open"}, {"note", "x"}} << "Choose a valid report outcome.";
    QTest::newRow("none") << kit::Map{{"note", "x"}} << "Choose a valid report outcome.";
    QTest::newRow("241") << kit::Map{{"outcome", "dismissed"}, {"note", QString(241, 'n')}}
                         << "Admin note must be 240 characters or less.";
  }
  void closingRefusals() {
    QFETCH(kit::Map, body);
    QFETCH(QString, sentence);
    Moderation m;
    m.put("reports/r1", {{"status", "resolved"}});  // also a closed report is refused for the outcome first
    const auto reply = m.resolve("carol", "r1", body);
    // A closed report would give 409, so a 400 here proves that the body is checked before the
    // stored status.
    QCOMPARE(reply.status, 400);
    QCOMPARE(Moderation::message(reply), sentence);
    QCOMPARE(m.stored("reports/r1").value("status").asString(), QStringLiteral("resolved"));
    QVERIFY(m.audit().isEmpty());
  }

  void notesAtTheLimit() {
    Moderation m;
    // 240 characters after trimming are accepted; an empty note closes a report with an empty summary.
    QCOMPARE(m.resolve("carol", "r1", {{"outcome", "dismissed"}, {"note", "  " + QString(240, 'n') + "  "}}).status, 200);
    // A second report is needed because r1 is closed by now and would answer 409.
    m.put("reports/r2", m.openReport());
    // Unlike a deletion review, closing a report needs no note: spaces alone are accepted and
    // stored as an empty resolution.
    QCOMPARE(m.resolve("carol", "r2", {{"outcome", "dismissed"}, {"note", "   "}}).status, 200);
    QCOMPARE(m.stored("reports/r2").value("resolution").asString(), QString());
    QCOMPARE(m.stored("reports/r2").value("status").asString(), QStringLiteral("dismissed"));
    QCOMPARE(m.audit().size(), 2);
  }

  void aDeletionRequestIsReviewedOnce() {
    Moderation m;
    const QString path = "accountDeletionRequests/" + m.ada;
    // The refused notes are tried while the request is still open, so their 400 is for the note
    // and not for the status.
    const auto blank = m.review("carol", m.ada, {{"note", "   "}});
    QCOMPARE(blank.status, 400);
    QCOMPARE(Moderation::message(blank), QStringLiteral("Add an admin note for the deletion request review."));
    QCOMPARE(Moderation::message(m.review("carol", m.ada, {{"note", QString(241, 'n')}})),
             QStringLiteral("Admin note must be 240 characters or less."));
    // Checked before the accepted review, which adds the first record.
    QVERIFY(m.audit().isEmpty());

    const auto done = m.review("carol", m.ada, {{"note", " Called her; she confirmed. "}});
    QCOMPARE(done.status, 200);
    const kit::Map request = m.stored(path);
    QCOMPARE(request.value("status").asString(), QStringLiteral("reviewed"));
    QCOMPARE(request.value("reviewedBy").asString(), m.carol);
    QCOMPARE(request.value("reviewNote").asString(), QStringLiteral("Called her; she confirmed."));
    QVERIFY(request.value("reviewedAt").asString().endsWith('Z'));
    // The review also moves updatedAt, to the very same time as reviewedAt.
    QCOMPARE(request.value("updatedAt").asString(), request.value("reviewedAt").asString());
    const QList<kit::Map> audit = m.audit();
    QCOMPARE(audit.size(), 1);
    QCOMPARE(audit.first().value("action").asString(), QStringLiteral("account_deletion_reviewed"));
    QCOMPARE(audit.first().value("targetType").asString(), QStringLiteral("accountDeletionRequest"));
    QCOMPARE(audit.first().value("targetId").asString(), m.ada);
    // The audit record keeps the status, email and time of the request as they were before the
    // review.
    QCOMPARE(audit.first().value("metadata").asMap(),
             kit::Map({{"previousStatus", "open"}, {"requestEmail", "ada@test.talvik"}, {"requestedAt", "2026-12-01T09:00:00Z"}}));
    QCOMPARE(request.value("auditId").asString().isEmpty(), false);

    const auto again = m.review("carol", m.ada, {{"note", "once more"}});
    QCOMPARE(again.status, 409);
    QCOMPARE(Moderation::message(again), QStringLiteral("Only open deletion requests can be reviewed."));
    // A request its holder canceled meanwhile is not reviewed either.
    m.put("accountDeletionRequests/" + m.bola, {{"uid", m.bola}, {"status", "canceled"}});
    QCOMPARE(m.review("carol", m.bola, {{"note", "late"}}).status, 409);
    // Dayo never asked for deletion, so there is no document to review: 404, unlike the 409 for
    // one that is no longer open.
    QCOMPARE(m.review("carol", m.dayo, {{"note", "none"}}).status, 404);
    // Three refusals later there is still just the record of the one review.
    QCOMPARE(m.audit().size(), 1);
  }

  // Direct access from clients, without the routes. Bola stands for an ordinary user and Carol for
  // staff.
  void staffReadBothListsAndNoClientWritesAVerdict() {
    Moderation m;
    cloud::Firestore &bolaDb = m.bed.client("bola").firestore();
    cloud::Firestore &carolDb = m.bed.client("carol").firestore();
    // The reports list is built in one place so that both people send the same query and only
    // their rights differ.
    const auto reports = [](cloud::Firestore &db) { return db.collection("reports").orderBy("createdAt", true).limit(200); };
    const auto requests = [](cloud::Firestore &db) {
      return db.collection("accountDeletionRequests").orderBy("requestedAt", true).limit(200);
    };
    QCOMPARE(report_admin_tests::listOutcome(reports(carolDb)), report_admin_tests::fine);
    QCOMPARE(report_admin_tests::listOutcome(requests(carolDb)), report_admin_tests::fine);
    // Having filed r1 does not let Bola list the collection.
    QCOMPARE(report_admin_tests::listOutcome(reports(bolaDb)), report_admin_tests::refused);
    // Anyone else's list holds at most their own request.
    const cloud::QuerySnapshot bolas = await(requests(bolaDb).get(cloud::Source::server));
    // The query is not refused for Bola but comes back empty, as the only request stored is Ada's.
    QCOMPARE(int(bolas.docs().size()), 0);
    const cloud::QuerySnapshot carols = await(requests(carolDb).get(cloud::Source::server));
    // Carol, asking the same, gets Ada's request.
    QCOMPARE(int(carols.docs().size()), 1);

    // Bola still files a report of Ada's message from the chat.
    kit::Map filed = m.openReport();
    filed.insert("createdAt", "2026-12-19T11:00:00.000Z");
    // The id is made from the reporter and the message: msg_, Bola's uid, an underscore, and the
    // first 32 of the 64 hex digits of the SHA-256 of "p1/m1". The same person reporting the same
    // message always lands on the same document, which is how a repeat can be told from a first
    // report.
    const QString filedId = QStringLiteral("msg_") + m.bola + u'_' +
                            QString::fromLatin1(QCryptographicHash::hash("p1/m1", QCryptographicHash::Sha256).toHex().left(32));
    QCOMPARE(report_admin_tests::outcome(bolaDb.collection("reports").doc(filedId).set(filed)), report_admin_tests::fine);
    // Once: the same message again is refused.
    QCOMPARE(report_admin_tests::outcome(bolaDb.collection("reports").doc(filedId).set(filed)), report_admin_tests::refused);

    // Neither staff nor anyone else writes a verdict, a review or an audit record from a client.
    const kit::Map verdict{{"status", "resolved"}, {"reviewedBy", m.carol}, {"reviewedAt", "2026-12-19T12:00:00Z"},
                           {"resolution", "ok"}, {"auditId", "a1"}};
    // A merge, so only the verdict fields are sent. Carol is refused although she is staff,
    // because a verdict written this way would have no audit record behind it.
    QCOMPARE(report_admin_tests::outcome(carolDb.doc("reports/r1").set(verdict, cloud::SetOptions::mergeAll())),
             report_admin_tests::refused);
    const kit::Map reviewed{{"status", "reviewed"}, {"reviewedBy", m.carol}, {"reviewNote", "ok"}};
    QCOMPARE(report_admin_tests::outcome(
                 carolDb.doc("accountDeletionRequests/" + m.ada).set(reviewed, cloud::SetOptions::mergeAll())),
             report_admin_tests::refused);
    // An audit record cannot be made by hand either, even by staff and in her own name.
    QCOMPARE(report_admin_tests::outcome(carolDb.collection("adminAudit").doc("a1").set(
                 {{"adminId", m.carol}, {"action", "report_resolved"}, {"targetId", "r1"}})),
             report_admin_tests::refused);
    // The report is unchanged after the refused writes. It is read with server rights, so the
    // rules cannot hide a change.
    QCOMPARE(m.stored("reports/r1").value("status").asString(), QStringLiteral("open"));

    // The holder still reads and cancels her own request.
    cloud::Firestore &adaDb = m.bed.client("ada").firestore();
    // Ada's request is still open here because the staff write above was refused. She may set the
    // canceled status and its time, but the review fields are not hers to write in this test.
    QCOMPARE(report_admin_tests::outcome(adaDb.doc("accountDeletionRequests/" + m.ada)
                                             .set({{"status", "canceled"}, {"canceledAt", "2026-12-19T12:00:00Z"}},
                                                  cloud::SetOptions::mergeAll())),
             report_admin_tests::fine);
  }
};

// The moc include below must stay after the class, as its Q_OBJECT code is generated from this
// .cpp file.
TALVIK_TEST(ReportAdminRoutesTest)
#include "tst_report_admin_routes.moc"
