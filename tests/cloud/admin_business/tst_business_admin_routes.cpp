// Staff over businesses, called as outside clients call the cloud: who may, the list the server
// computes, a plan set by hand, a profile review decided once, and the reads staff need of the
// assistant's workspaces while every verdict stays closed to clients.
#include <QTest>

#include "cloud/api_client.h"
#include "cloud/firestore/firestore_error.h"
#include "kit/clock.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/test_main.h"
#include "support/wait.h"

using kit::test::await;
using namespace Qt::StringLiterals;
using talvik::test::CloudTestbed;

namespace business_admin_tests {

using cloud::local::Caller;
using cloud::local::Write;

// Both strings are compared with what outcome() returns: a refused read or write yields the
// Firestore error code, and a call that completes without throwing yields the other text.
const QString refused = QStringLiteral("permission-denied");
const QString fine = QStringLiteral("no error");

// Awaits the task inside the callback given to errorCodeOf, so a FirestoreError thrown while
// waiting comes back as its code. The task is taken by value and moved into await, so a named task
// has to be handed over with std::move and is spent afterwards.
template <class T>
QString outcome(kit::Task<T> t) {
  return talvik::test::errorCodeOf<cloud::FirestoreError>([&] { await(std::move(t)); });
}

// Ada's shop waits for review, Bola only opened the assistant's workspace, Dayo's shop is verified on
// an ended gold plan and shares Ada's name; Carol is staff.
struct Desk {
  // Each test builds its own Desk, so plans, reviews and audit records start fresh and the audit
  // counts are exact.
  CloudTestbed bed;
  QString ada, bola, carol, dayo;
  // The uids come first because the document paths below are built from them. Carol gets no
  // business documents here, which keeps her out of the list the server computes.
  Desk() {
    ada = bed.client("ada").uid();
    bola = bed.client("bola").uid();
    carol = bed.client("carol").uid();
    dayo = bed.client("dayo").uid();
    put("users/" + carol, {{"isAdmin", true}});
    put("users/" + ada, {{"displayName", "Ada Obi"}, {"email", "ada@test.talvik"}, {"bvnVerified", true}});
    put("businessProfiles/" + ada, {{"ownerId", ada}, {"businessName", "Ada Foods"}, {"category", "Food"}, {"status", "in_review"},
                                    {"kycStatus", "pending"}, {"updatedAt", "2026-12-18T10:00:00.000Z"}});
    put("aiBusinessProfiles/" + bola, {{"businessName", "Bola Prints"}, {"industry", "Printing"}, {"updatedAt", "2026-12-17T10:00:00.000Z"}});
    put("businessProfiles/" + dayo, {{"ownerId", dayo}, {"businessName", " ada foods "}, {"status", "verified"},
                                     {"kycStatus", "approved"}, {"updatedAt", "2026-12-01T10:00:00.000Z"}});
    put("businessPlans/" + dayo, {{"plan", "gold"}, {"seats", 10}, {"expiresAt", "2026-01-01T00:00:00.000Z"}});
  }
  // Commits straight to the store with server rights, so a test can set up documents that clients
  // are refused, such as a wallet balance or a profile status.
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({Write::set(path, data, true)}, Caller::serverRights());
  }
  // A missing document comes back as an empty map, so a test that expects a field fails on the
  // comparison instead of reading through an empty result.
  kit::Map stored(const QString &path) {
    const auto d = bed.cloud().store().get(path, Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  // Counts the whole adminAudit collection whatever the action, so zero after a series of refusals
  // shows that none of them left a record.
  qsizetype audits() {
    const cloud::QuerySnapshot all = await(bed.admin().collection("adminAudit").get());
    return qsizetype(all.docs().size());
  }
  // `who` is a person's uid.
  cloud::ApiReply call(const QString &who, const QByteArray &method, const QString &path, const kit::Map &body = {}) {
    // The testbed finds clients by name while the tests hold uids, so the uid is turned back into
    // its name. A uid other than Ada's, Bola's or Carol's calls as Dayo.
    const QString name = who == ada ? u"ada"_s : who == bola ? u"bola"_s : who == carol ? u"carol"_s : u"dayo"_s;
    // A GET is sent with an empty value in place of the body, which lets table rows for GET and
    // POST share one body argument.
    auto calling = bed.client(name).api().call(method, path, method == "GET" ? kit::Value() : kit::Value(body));
    return await(std::move(calling));
  }
  // A refusal carries its words under "message" and a success its result under "data", both at the
  // top level of the reply.
  static QString message(const cloud::ApiReply &reply) { return reply.body.asMap().value("message").asString(); }
  static kit::Map data(const cloud::ApiReply &reply) { return reply.body.asMap().value("data").asMap(); }
  // Fetches the list again as Carol on each call, so a row read after a change shows what the
  // server computes then. An id that is not listed gives an empty map.
  kit::Map row(const QString &id) {
    for (const kit::Value &r : call(carol, "GET", "/admin/businesses").body.asMap().value("data").asList())
      if (r.asMap().value("businessId").asString() == id) return r.asMap();
    return {};
  }
  cloud::ApiReply reviewProfile(const QString &who, const QString &id, const kit::Map &body) {
    return call(who, "POST", cloud::ApiClient::path({"admin", "business", "profiles", id, "review"}), body);
  }
};

}  // namespace business_admin_tests

using business_admin_tests::Desk;
using business_admin_tests::fine;
using business_admin_tests::outcome;
using business_admin_tests::refused;

class BusinessAdminRoutesTest : public QObject {
  Q_OBJECT

 private slots:
  void everyRouteRefusesPeopleWhoAreNotStaff_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::newRow("businesses") << QByteArray("GET") << "/admin/businesses";
    QTest::newRow("plan") << QByteArray("POST") << "/admin/business/plan";
    QTest::newRow("profile review") << QByteArray("POST") << "/admin/business/profiles/{ada}/review";
    // The rows are made before a Desk exists, so the uid is not known yet; {ada} is a placeholder
    // that the test fills in.
    QTest::newRow("verification review") << QByteArray("POST") << "/admin/business/verification/review";
    QTest::newRow("portfolio") << QByteArray("GET") << "/admin/businesses/scores";
  }
  void everyRouteRefusesPeopleWhoAreNotStaff() {
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    Desk d;
    // One body holds the fields of every POST route in the table, so a missing field is not what
    // gets the call refused.
    const kit::Map body{{"businessId", d.bola}, {"plan", "gold"}, {"days", 30}, {"outcome", "verified"}, {"note", "x"},
                        {"approve", true}, {"level", "gold"}};
    // Ada calls, and the placeholder becomes Dayo's uid. With her own profile the 403 could come
    // from the rule against deciding on oneself.
    const auto reply = d.call(d.ada, method, path.replace("{ada}", d.dayo), body);
    QCOMPARE(reply.status, 403);
    // The words are checked as well as the status, because staff acting on their own business also
    // get 403.
    QCOMPARE(Desk::message(reply), QStringLiteral("Only Talvik staff can do this."));
    QVERIFY(!reply.body.asMap().contains("data"));
    QCOMPARE(d.audits(), qsizetype(0));
  }

  // One row per business with what the server knows of it, and counts over the same rows.
  void theListComputesEachBusinessAndTheCounts() {
    Desk d;
    const auto reply = d.call(d.carol, "GET", "/admin/businesses");
    QCOMPARE(reply.status, 200);
    // Ada, Bola and Dayo make three rows; Carol has neither a profile nor a workspace.
    QCOMPARE(qsizetype(reply.body.asMap().value("data").asList().size()), qsizetype(3));
    const kit::Map ada = d.row(d.ada);
    QCOMPARE(ada.value("name").asString(), QStringLiteral("Ada Foods"));
    QCOMPARE(ada.value("ownerName").asString(), QStringLiteral("Ada Obi"));
    QCOMPARE(ada.value("verificationStage").asString(), QStringLiteral("waiting"));
    QCOMPARE(ada.value("ownerBvnVerified").asBool(), true);
    QCOMPARE(ada.value("isBusiness").asBool(), true);
    QCOMPARE(ada.value("plan").asString(), QStringLiteral("free"));
    // "Ada Foods" and " ada foods " count as the same name, so case and outer spaces do not
    // matter. The list names the other business and leaves out the row's own id.
    QCOMPARE(qsizetype(ada.value("sameNameAs").asList().size()), qsizetype(1));
    QCOMPARE(ada.value("sameNameAs").asList()[0].asString(), d.dayo);
    const kit::Map bola = d.row(d.bola);
    // A workspace alone gives a row but not a business, and its category is taken from the
    // workspace's industry.
    QCOMPARE(bola.value("isBusiness").asBool(), false);
    QCOMPARE(bola.value("hasWorkspace").asBool(), true);
    QCOMPARE(bola.value("category").asString(), QStringLiteral("Printing"));
    const kit::Map dayo = d.row(d.dayo);
    QCOMPARE(dayo.value("verified").asBool(), true);
    // The bought plan and the plan in force are separate fields. Dayo's gold has ended, so free
    // applies and the seats fall to 1 although the plan document says 10.
    QCOMPARE(dayo.value("purchasedPlan").asString(), QStringLiteral("gold"));
    QCOMPARE(dayo.value("plan").asString(), QStringLiteral("free"));  // it has ended
    QCOMPARE(dayo.value("planExpired").asBool(), true);
    QCOMPARE(dayo.value("seats").asInt(), qint64(1));
    const kit::Map counts = reply.body.asMap().value("counts").asMap();
    // Ada and Dayo are the 2 businesses and Bola the 1 not set up, which accounts for the three
    // rows. Both sides of a shared name are counted, and an ended plan is not paid.
    const kit::Map expected{{"businesses", 2}, {"waiting", 1}, {"started", 0}, {"verified", 1},
                            {"paid", 0},       {"sameName", 2}, {"notSetUp", 1}};
    for (const auto &e : expected) QCOMPARE(counts.value(e.key).asInt(), e.value.asInt());
  }

  // A plan set by hand runs from now for the days given, with its audit record; no money moves.
  void staffSetAPlanWithItsAuditRecord() {
    Desk d;
    // The calls down to the audit count are all refused: an unknown plan, no days, a business that
    // does not exist, a note of 241 characters and staff setting their own plan.
    QCOMPARE(Desk::message(d.call(d.carol, "POST", "/admin/business/plan", {{"businessId", d.ada}, {"plan", "diamond"}, {"days", 30}})),
             QStringLiteral("Choose a plan: free, bronze, silver, gold or platinum."));
    QCOMPARE(d.call(d.carol, "POST", "/admin/business/plan", {{"businessId", d.ada}, {"plan", "gold"}, {"days", 0}}).status, 400);
    QCOMPARE(d.call(d.carol, "POST", "/admin/business/plan", {{"businessId", "nobody"}, {"plan", "gold"}, {"days", 5}}).status, 404);
    QCOMPARE(d.call(d.carol, "POST", "/admin/business/plan", {{"businessId", d.ada}, {"plan", "gold"}, {"days", 5}, {"note", QString(241, 'n')}})
                 .status,
             400);
    // Carol needs a business of her own here; without one the next call could be refused because
    // the business is not found, and the 403 would prove nothing.
    d.put("businessProfiles/" + d.carol, {{"ownerId", d.carol}, {"businessName", "Carol's"}});
    QCOMPARE(d.call(d.carol, "POST", "/admin/business/plan", {{"businessId", d.carol}, {"plan", "gold"}, {"days", 5}}).status, 403);
    QCOMPARE(d.audits(), qsizetype(0));

    // Taken before the call, so the expected end can be worked out without knowing the server's
    // exact moment; the check below allows a minute either way.
    const qint64 before = kit::Clock::nowMs();
    const auto set = d.call(d.carol, "POST", "/admin/business/plan", {{"businessId", d.ada}, {"plan", "gold"}, {"days", 30}, {"note", " trial "}});
    QCOMPARE(set.status, 200);
    const QDateTime end = QDateTime::fromString(Desk::data(set).value("expiresAt").asString(), Qt::ISODateWithMs);
    QVERIFY(Desk::data(set).value("expiresAt").asString().endsWith('Z'));
    // Thirty days are 2,592,000,000 ms, more than a 32-bit int holds, so the product has to be
    // computed as long long.
    QVERIFY(qAbs(end.toMSecsSinceEpoch() - (before + 30LL * 86400000)) < 60000);
    const kit::Map plan = d.stored("businessPlans/" + d.ada);
    // The request named no seats; the server gives gold its 10.
    QCOMPARE(plan.value("seats").asInt(), qint64(10));
    // The plan document holds the id of its audit record, which is how the two are matched here.
    const kit::Map audit = d.stored("adminAudit/" + plan.value("auditId").asString());
    QCOMPARE(audit.value("action").asString(), QStringLiteral("business_plan_set"));
    QCOMPARE(audit.value("adminId").asString(), d.carol);
    // The note was sent as " trial " and is kept without the outer spaces.
    QCOMPARE(audit.value("summary").asString(), QStringLiteral("trial"));
    // Ada had no plan document before this, and that is recorded as free.
    QCOMPARE(audit.value("metadata").asMap().value("previousPlan").asString(), QStringLiteral("free"));
    QCOMPARE(d.row(d.ada).value("plan").asString(), QStringLiteral("gold"));
    QCOMPARE(d.row(d.ada).value("seats").asInt(), qint64(10));

    // Free does not run out: the 30 days sent with it are accepted but give no expiry.
    const auto free = d.call(d.carol, "POST", "/admin/business/plan", {{"businessId", d.ada}, {"plan", "free"}, {"days", 30}});
    QCOMPARE(free.status, 200);
    QVERIFY(!Desk::data(free).contains("expiresAt"));
    QCOMPARE(d.row(d.ada).value("purchasedPlan").asString(), QStringLiteral("free"));
  }

  // A profile in review is decided once, with its audit record in the same commit.
  void aProfileReviewIsDecidedOnce() {
    Desk d;
    QCOMPARE(Desk::message(d.reviewProfile(d.carol, d.ada, {{"outcome", "maybe"}, {"note", "x"}})),
             QStringLiteral("Choose a valid business profile outcome."));
    QCOMPARE(Desk::message(d.reviewProfile(d.carol, d.ada, {{"outcome", "verified"}, {"note", "  "}})),
             QStringLiteral("Add an admin note for the business profile review."));
    // Dayo's profile is already verified, so it is not waiting for a decision and a valid outcome
    // with a note is still turned down.
    QCOMPARE(Desk::message(d.reviewProfile(d.carol, d.dayo, {{"outcome", "rejected"}, {"note", "x"}})),
             QStringLiteral("Only submitted business profiles can be reviewed."));
    // Ada becomes staff first, so the 403 comes from deciding on her own profile and not from
    // lacking the staff role.
    d.put("users/" + d.ada, {{"isAdmin", true}});
    QCOMPARE(d.reviewProfile(d.ada, d.ada, {{"outcome", "verified"}, {"note", "mine"}}).status, 403);

    // This succeeds only if the refusals above left the profile in review. The note is 240
    // characters long, which is still accepted.
    const auto done = d.reviewProfile(d.carol, d.ada, {{"outcome", "verified"}, {"note", QString(240, 'n')}});
    QCOMPARE(done.status, 200);
    const kit::Map profile = d.stored("businessProfiles/" + d.ada);
    QCOMPARE(profile.value("status").asString(), QStringLiteral("verified"));
    QCOMPARE(profile.value("reviewedBy").asString(), d.carol);
    QVERIFY(profile.value("reviewedAt").asString().endsWith('Z'));
    const kit::Map audit = d.stored("adminAudit/" + profile.value("auditId").asString());
    QCOMPARE(audit.value("action").asString(), QStringLiteral("business_profile_verified"));
    QCOMPARE(audit.value("targetType").asString(), QStringLiteral("businessProfile"));
    QCOMPARE(audit.value("metadata").asMap().value("previousStatus").asString(), QStringLiteral("in_review"));
    // The decision and its audit record carry the same server time, so they can be matched to the
    // millisecond.
    QCOMPARE(audit.value("createdAt"), profile.value("reviewedAt"));
    // A second review, from a retry or another console, is refused and leaves one record.
    QCOMPARE(d.reviewProfile(d.carol, d.ada, {{"outcome", "rejected"}, {"note", "late"}}).status, 409);
    // The one record belongs to the accepted decision; the refused attempts before and after it
    // added none.
    QCOMPARE(d.audits(), qsizetype(1));
  }

  // Staff read the workspaces and a wallet balance; nobody else does, and no owner writes a verdict.
  void staffReadTheWorkspacesAndNoClientWritesAVerdict() {
    Desk d;
    d.put("wallets/" + d.bola, {{"balanceKobo", 5000}});
    d.put("aiBusinessBooks/" + d.bola + "/entries/e1", {{"type", "income"}, {"amountKobo", 100}});
    // Source::server makes each read go to the server, so its access rules decide and not a local
    // cache.
    auto staffList = d.bed.client("carol").firestore().collection("aiBusinessProfiles").get(cloud::Source::server);
    QCOMPARE(outcome(std::move(staffList)), fine);
    QCOMPARE(outcome(d.bed.client("carol").firestore().doc("wallets/" + d.bola).get(cloud::Source::server)), fine);
    QCOMPARE(outcome(d.bed.client("carol").firestore().collection("aiBusinessBooks/" + d.bola + "/entries").get(cloud::Source::server)), fine);
    // Dayo owns a business too but is not staff, so the refusal shows that owning one does not
    // open another person's workspace or wallet.
    QCOMPARE(outcome(d.bed.client("dayo").firestore().doc("aiBusinessProfiles/" + d.bola).get(cloud::Source::server)), refused);
    QCOMPARE(outcome(d.bed.client("dayo").firestore().doc("wallets/" + d.bola).get(cloud::Source::server)), refused);
    // Staff rights over a wallet stop at reading; even Carol cannot set a balance as a client.
    QCOMPARE(outcome(d.bed.client("carol").firestore().doc("wallets/" + d.bola).set({{"balanceKobo", 1}})), refused);
    // Ada owns this profile, and each field is sent alone in a merge. In a joint write one
    // protected field would get the whole write refused and hide another that was left open.
    for (const char *field : {"reviewedBy", "reviewNote", "auditId", "status", "kycStatus", "verificationLevel"}) {
      auto writing = d.bed.client("ada").firestore().doc("businessProfiles/" + d.ada).set({{field, "verified"}}, cloud::SetOptions::mergeAll());
      QCOMPARE(outcome(std::move(writing)), refused);
    }
  }
};

TALVIK_TEST(BusinessAdminRoutesTest)
#include "tst_business_admin_routes.moc"
