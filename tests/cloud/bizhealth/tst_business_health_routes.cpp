// A business's health as the server computes it from the ledger, called as the app calls it: the
// owner's and managers' figures and reports, the alerts written on new entries and who may read and
// mark them, and the staff's graded portfolio, where cash recorded by hand raises no grade.
#include <QTest>

#include "../business/team_bed.h"
#include "cloud/business/business_health.h"
#include "cloud/local/api/common/business_health.h"
#include "kit/clock.h"
#include "support/pdf_reading.h"
#include "support/test_main.h"

using teamtest::Caller;
using teamtest::TeamBed;
namespace business_health = cloud::local::business_health;

namespace {

// Ada's business, Bola its manager and Carl on staff; Dayo is nobody there.
struct HealthShop : TeamBed {
  // Numbers the entries h1, h2 and so on, so that each gets a document of its own instead of
  // writing over the one before.
  int made = 0;
  // Puts Bola and Carl on the roster as active members. Dayo gets no roster entry, which is what
  // makes him an outsider in the refusals below.
  HealthShop() {
    put("businessMembers/" + ada + "/roster/" + bola, {{"uid", bola}, {"role", "manager"}, {"status", "active"}});
    put("businessMembers/" + ada + "/roster/" + carl, {{"uid", carl}, {"role", "staff"}, {"status", "active"}});
  }
  // An entry as the wallet's own routes write it, `daysAgo` back.
  void entry(bool in, qint64 kobo, double daysAgo, const QString &purpose = {}, const QString &source = "wallet") {
    // Fractions of a day place entries within it: 0.1 is 8,640 seconds back. The cast drops any
    // part of a second.
    kit::Map e{{"businessId", ada}, {"direction", in ? "credit" : "debit"}, {"isInflow", in}, {"amountKobo", kobo},
               {"createdAt", kit::isoUtc(kit::Clock::nowUtc().addSecs(-qint64(daysAgo * 86400)))}, {"source", source}};
    // With no purpose given the field is left out altogether, rather than stored as an empty
    // string.
    if (!purpose.isEmpty()) e.insert("purpose", purpose);
    put(QStringLiteral("businessTransactions/h%1").arg(++made), e);
  }
  cloud::local::Response get(const QString &who, const QString &path) { return drive.call(who, "GET", path); }
  QList<kit::Map> alerts() {
    cloud::local::QuerySpec q;
    q.collectionPath = "businessAlerts";
    QList<kit::Map> out;
    // Read with the server's rights, so the result does not depend on which member the access
    // rules would let see an alert.
    for (const auto &d : bed.cloud().store().query(q, Caller::serverRights())) out << d.data;
    return out;
  }
  QStringList alertCodes() {
    QStringList codes;
    for (const auto &a : alerts()) codes << a.value("code").asString();
    // Sorted so that comparisons do not depend on the order the query returns. Repeated codes are
    // kept, which lets a test notice an alert written twice.
    codes.sort();
    return codes;
  }
};

}  // namespace

class TestBusinessHealthRoutes : public QObject {
  Q_OBJECT

 private slots:
  void theFiguresAreTheTeamsAndMatchTheApps() {
    HealthShop s;
    // Twenty days, two apart, each with ₦200 in and ₦60 out. Days divisible by four spend on an
    // emergency and the others on a supplier, so both purposes occur ten times.
    for (int d = 0; d < 40; d += 2) {
      s.entry(true, 20000, d + 0.1);
      s.entry(false, 6000, d + 0.2, d % 4 ? "supplier" : "emergency");
    }
    // Carl is on the roster and still refused: being on the team is not enough, the role has to be
    // manager or owner.
    for (const QString &who : {s.carl, s.dayo}) QCOMPARE(s.get(who, "/api/business/" + s.ada + "/health").status, 403);
    const auto reply = s.get(s.bola, "/api/business/" + s.ada + "/health");
    QCOMPARE(reply.status, 200);
    const QDateTime now = kit::Clock::now();
    // The expected score is worked out from the same stored entries over 92 days, so the test
    // follows the scoring rules instead of fixing a number that would change with them.
    const BusinessScore expected =
        BusinessCreditScoreService::evaluate(business_health::figuresOf(s.bed.cloud().store(), s.ada, now, 92), now);
    const kit::Map score = TeamBed::body(reply).value("score").asMap();
    // The score is optional and is dereferenced on the next line, so its presence has to be
    // checked first.
    QVERIFY(expected.score);
    QCOMPARE(score.value("score").asInt(), qint64(*expected.score));
    QCOMPARE(score.value("grade").asString(), businessGradeCode(expected.grade()));
    // Twenty sales are stored but fifteen are counted: those from 0.1 to 28.1 days back. The sale
    // 30.1 days back and the older ones fall outside the profit figures, leaving 15 × 20,000 =
    // 300,000 kobo.
    QCOMPARE(TeamBed::body(reply).value("profitability").asMap().value("moneyInKobo").asInt(), qint64(15 * 20000));
  }

  void theReportIsBuiltFromTheLedger() {
    HealthShop s;
    // About 14 and 29 minutes back. The amounts are in kobo, so 250,000 and 50,000 appear in the
    // report as 2,500.00 and 500.00 naira.
    s.entry(true, 250000, 0.01);
    s.entry(false, 50000, 0.02, "supplier");
    QCOMPARE(s.post(s.dayo, "/api/business/" + s.ada + "/report", {{"period", "week"}}).status, 403);
    // The owner may ask for reports, so this 400 is about the period: "year" is not one the route
    // accepts.
    QCOMPARE(s.post(s.ada, "/api/business/" + s.ada + "/report", {{"period", "year"}}).status, 400);
    const auto reply = s.post(s.ada, "/api/business/" + s.ada + "/report", {{"period", "month"}});
    QCOMPARE(reply.status, 200);
    const kit::Map b = TeamBed::body(reply);
    QVERIFY(b.value("markdown").asString().startsWith("# Monthly business report\n"));
    QVERIFY(b.value("markdown").asString().contains("| Money in | 2,500.00 |"));
    QVERIFY(b.value("speech").asString().startsWith("Here is your month. You took in 2,500.00 naira, and spent 500.00 naira."));
    const kit::Map pdf = b.value("pdf").asMap();
    QCOMPARE(pdf.value("filename").asString(), QStringLiteral("talvik-monthly-report.pdf"));
    // The PDF travels as base64 text inside the JSON reply and has to be decoded before its header
    // or its text can be read.
    const QByteArray bytes = QByteArray::fromBase64(pdf.value("base64").asString().toLatin1());
    QVERIFY(bytes.startsWith("%PDF"));
    // Headed by the business itself, its closing line printed as words.
    const QString text = talvik::test::pdfText(bytes);
    QVERIFY2(text.contains("Ada Foods") && !text.contains("TALVIK"), qPrintable(text));
    // The second half looks for the underscore that marks emphasis in markdown: it must not reach
    // the printed page.
    QVERIFY2(text.contains("Prepared by Kesu, from your own records.") && !text.contains("_Prepared"), qPrintable(text));
  }

  // Alerts come from the server on each new entry, once a day per kind.
  void newEntriesWriteAlerts() {
    HealthShop s;
    // ₦50 in the wallet before any entry is made. The low cash alert is still not expected after
    // the sale, but is once money has gone out.
    s.put("businesses/" + s.ada, {{"balanceKobo", 5000}});
    const QString entryPath = "/api/wallet/business/" + s.ada + "/ledger-entry";
    QCOMPARE(s.post(s.ada, entryPath, {{"direction", "credit"}, {"amount", 100.0}, {"paidBy", "cash"}}).status, 200);
    // Polled for up to five seconds, because the alert may be written after the route has already
    // answered.
    QTRY_COMPARE_WITH_TIMEOUT(s.alertCodes(), QStringList{"first_sale"}, 5000);
    const kit::Map first = s.alerts().first();
    QCOMPARE(first.value("severity").asString(), QStringLiteral("good"));
    QCOMPARE(first.value("read").asBool(), false);
    // Two equal debits, while the list below holds each code once: the second one must not repeat
    // an alert of the same day. Together they take out ₦600 against ₦100 in, which is the case for
    // `spending_more`.
    for (int i = 0; i < 2; ++i)
      QCOMPARE(s.post(s.ada, entryPath, {{"direction", "debit"}, {"amount", 300.0}, {"purpose", "emergency"}}).status, 200);
    QTRY_COMPARE_WITH_TIMEOUT(s.alertCodes(), QStringList({"cash_low", "emergency_spend", "first_sale", "spending_more"}),
                              5000);
  }

  void alertsAreReadAndMarkedByTheTeamOnly() {
    HealthShop s;
    // Written straight to the store under a known id, so the access checks do not depend on which
    // alerts the server would produce.
    s.put("businessAlerts/a1", {{"businessId", s.ada}, {"createdAt", "2026-12-01T10:00:00.000Z"}, {"code", "x"},
                                {"severity", "warning"}, {"title", "T"}, {"body", "B"}, {"read", false}});
    auto &ada = s.bed.client("ada").firestore();
    auto &carl = s.bed.client("carl").firestore();
    auto &dayo = s.bed.client("dayo").firestore();
    QCOMPARE(s.attempt(ada.collection("businessAlerts").where("businessId", "==", s.ada).get()), QStringLiteral("no error"));
    QCOMPARE(s.attempt(dayo.doc("businessAlerts/a1").get()), QStringLiteral("permission-denied"));
    // Staff are refused the very change the owner is allowed further down, so it is the role that
    // decides here.
    QCOMPARE(s.attempt(carl.doc("businessAlerts/a1").update({{"read", true}})), QStringLiteral("permission-denied"));
    // The owner may not alter what an alert says, and the next line shows that the one field open
    // to change must stay a boolean: the string "yes" is refused.
    QCOMPARE(s.attempt(ada.doc("businessAlerts/a1").update({{"title", "All is well"}})), QStringLiteral("permission-denied"));
    QCOMPARE(s.attempt(ada.doc("businessAlerts/a1").update({{"read", "yes"}})), QStringLiteral("permission-denied"));
    // Clients cannot create alerts either, not even the owner for their own business.
    QCOMPARE(s.attempt(ada.doc("businessAlerts/a2").set({{"businessId", s.ada}, {"title", "Fake"}})),
             QStringLiteral("permission-denied"));
    QCOMPARE(s.attempt(ada.doc("businessAlerts/a1").update({{"read", true}})), QStringLiteral("no error"));
    // Checked in the store itself, as "no error" alone would not show that the mark was kept.
    QCOMPARE(s.stored("businessAlerts/a1").value("read").asBool(), true);
    QCOMPARE(s.attempt(ada.doc("businessAlerts/a1").remove()), QStringLiteral("permission-denied"));
  }

  // Staff see every business graded; cash recorded by hand does not lift a grade.
  void thePortfolioIsForStaffAndIgnoresHandRecordedTakings() {
    HealthShop s;
    // ₦2,000 of spending, one entry a day. The next loop steps by three, from day 0 to day 39, and
    // gives 14 wallet sales worth ₦420 in total.
    for (int d = 0; d < 40; ++d) s.entry(false, 5000, d + 0.2, "supplier");
    for (int d = 0; d < 40; d += 3) s.entry(true, 3000, d + 0.1);
    // ₦20,000 of takings marked "manual", ten times the spending. If they counted, the business
    // would look profitable and the low grade expected below would not hold.
    for (int d = 0; d < 40; ++d) s.entry(true, 50000, d + 0.3, {}, "manual");
    // Owning a business gives no access here: the staff meant are the platform's, not a roster's.
    // Dayo, who belongs to no team, is let in once his user document says `isAdmin`.
    QCOMPARE(s.get(s.ada, "/api/admin/businesses/scores?limit=100").status, 403);
    s.put("users/" + s.dayo, {{"isAdmin", true}});
    const auto reply = s.get(s.dayo, "/api/admin/businesses/scores?limit=100");
    QCOMPARE(reply.status, 200);
    const kit::Map portfolio = TeamBed::body(reply).value("portfolio").asMap();
    const kit::List businesses = portfolio.value("businesses").asList();
    QCOMPARE(businesses.size(), 1);
    const kit::Map ada = businesses.front().asMap();
    QCOMPARE(ada.value("businessName").asString(), QStringLiteral("Ada Foods"));
    // The 40 debits and 14 wallet sales. The 40 manual entries are left out of the count as well
    // as of the score.
    QCOMPARE(ada.value("entries").asInt(), 40 + 14);
    QVERIFY(ada.value("score").asInt() <= 39);  // the wallet's own takings are under its spending
    QCOMPARE(ada.value("grade").asString(), QStringLiteral("D"));
    QCOMPARE(portfolio.value("scored").asInt(), 1);
  }
};

TALVIK_TEST(TestBusinessHealthRoutes)
#include "tst_business_health_routes.moc"
