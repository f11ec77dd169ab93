// Three people at the app in processes of their own over one cloud folder. Bola asks for a card
// terminal from his business workspace; Carol, made an administrator with the cloud's own program,
// gives Dan the POS desk; Dan checks a pasted device list, imports it, approves Bola's request and
// issues him a device from stock. The processor's page sends a purchase on that terminal and Bola's
// wallet card shows it less the card fee; a purchase on a terminal nobody holds is held until Dan
// attaches it, and neither a second attach nor the same notification again credits it twice. The
// month's report and its CSV add up to the ledger's entries; Dan has the desk and nothing else of the
// console, in his app and as an outside client alike.
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include "cloud/local/api/common/pos_terminals.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/local_cloud.h"
#include "pos_desk_peer.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"
#include "support/wait.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;
using namespace Qt::StringLiterals;
namespace wallet = cloud::local::wallet;

TALVIK_TEST_CHILD(posDeskPerson, pos_desk_acceptance::posDeskMain)

namespace pos_desk_journey {

// The processor's stand-in page, as a browser posts its form: the status and what the page says.
std::pair<int, QString> processorSends(CloudTestbed &bed, const QUrlQuery &form) {
  QNetworkAccessManager network;
  QNetworkRequest request{QUrl(u"http://127.0.0.1:%1/rails/pos/send"_s.arg(bed.cloud().port()))};
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
  QNetworkReply *reply = network.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
  if (!talvik::test::waitUntil([reply] { return reply->isFinished(); }, answerPatienceMs)) return {0, {}};
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QString page = QString::fromUtf8(reply->readAll());
  reply->deleteLater();
  const qsizetype at = page.indexOf(u"<p>"_s);
  return {status, at < 0 ? page : page.mid(at + 3, page.indexOf(u"</p>"_s, at) - at - 3)};
}

QUrlQuery purchase(const QString &serial, const QString &naira, const QString &rrn, const QString &stan) {
  return QUrlQuery{{u"serial"_s, serial}, {u"type"_s, u"PURCHASE"_s}, {u"code"_s, u"00"_s},
                   {u"amount"_s, naira},  {u"rrn"_s, rrn},           {u"stan"_s, stan}};
}

std::vector<cloud::local::Document> all(CloudTestbed &bed, const QString &collection) {
  cloud::local::QuerySpec spec;
  spec.collectionPath = collection;
  return bed.cloud().store().query(spec, cloud::local::Caller::serverRights());
}

// What the ledger's card-terminal credits moved: from the processor, to the business, to fees.
struct CardCredits {
  int entries = 0;
  qint64 grossKobo = 0, businessKobo = 0, feeKobo = 0;
};

CardCredits cardCredits(CloudTestbed &bed, const QString &businessId) {
  CardCredits out;
  for (const auto &entry : all(bed, u"ledgerEntries"_s)) {
    if (entry.data.value(u"kind"_s).asString() != "pos_card"_L1) continue;
    ++out.entries;
    for (const kit::Value &p : entry.data.value(u"postings"_s).asList()) {
      const QString account = p.asMap().value(u"account"_s).asString();
      const qint64 kobo = p.asMap().value(u"amountKobo"_s).asInt();
      if (kobo < 0) out.grossKobo += -kobo;
      if (account == wallet::businessAccount(businessId)) out.businessKobo += kobo;
      if (account == wallet::systemAccount(wallet::fees)) out.feeKobo += kobo;
    }
  }
  return out;
}

QString nairaCell(qint64 kobo) { return u"%1.%2"_s.arg(kobo / 100).arg(kobo % 100, 2, 10, QLatin1Char('0')); }

int statusOf(CloudTestbed &bed, const QString &login, const QByteArray &method, const QString &path, const kit::Map &body = {}) {
  cloud::ApiCallOptions options;
  const QUrlQuery query(path.section(u'?', 1));
  for (const auto &[key, value] : query.queryItems()) options.query.push_back({key, value});
  auto asking = bed.client(login).api().call(method, path.section(u'?', 0, 0), method == "GET" ? kit::Value() : kit::Value(body), options);
  return kit::test::await(std::move(asking)).status;
}

}  // namespace pos_desk_journey

using namespace pos_desk_journey;

class PosDeskJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  void aTerminalIsAskedForIssuedPaidAndReported() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString bola = signedUpPerson(bed, u"bola"_s, u"Bola"_s, u"bola_ade"_s);
    const QString carol = signedUpPerson(bed, u"carol"_s, u"Carol"_s, u"carol_eze"_s);
    const QString dan = signedUpPerson(bed, u"dan"_s, u"Dan"_s, u"dan_okon"_s);
    // Bola's shop is on Talvik with its business wallet turned on.
    const QString now = kit::isoUtc(kit::Clock::nowUtc());
    kit::test::await(bed.admin().doc(u"businessProfiles/"_s + bola).set({{"businessName", "Bola Prints"}, {"status", "verified"}}));
    kit::test::await(bed.admin().doc(u"aiBusinessProfiles/"_s + bola).set(
        {{"businessName", "Bola Prints"}, {"industry", "Printing"}, {"contactPhone", "+234 803 123 4567"},
         {"contactEmail", "hello@bolaprints.ng"}, {"address", "4 Allen Avenue, Ikeja"}}));
    kit::test::await(bed.admin().doc(u"businesses/"_s + bola).set(
        {{"ownerUid", bola}, {"consentedAt", now}, {"consentVersion", "2026-09-10.1"}, {"freezePercent", 0},
         {"riskPoolPercent", 10}, {"balanceKobo", 0}, {"updatedAt", now}}));
    // Dan's token, held by a client of his own outside the app, from before he has any right.
    QCOMPARE(bed.client(u"dan"_s).uid(), dan);

    // No built-in staff: the operator names Carol's account to the program, on the folder the apps use.
    QProcess grant;
    grant.start(QStringLiteral(TALVIK_CLOUD_PROGRAM), {u"admin"_s, u"grant"_s, CloudTestbed::emailOf(u"carol"_s), u"--folder"_s, bed.folder()});
    QVERIFY(grant.waitForFinished(60000));
    QVERIFY2(grant.exitCode() == 0, grant.readAllStandardError().constData());
    // The processor's webhook secret, set in the platform's settings as an administrator does.
    QCOMPARE(statusOf(bed, u"carol"_s, "POST", u"/admin/config/posProcessor"_s,
                      {{"updates", kit::Map{{"webhookSecret", "whsec-7Q2-journey"}}}, {"note", "Processor onboarding"}}),
             200);

    PeerProcess bolaApp({bed.folder(), u"posDeskPerson"_s, {}, {}, {}});
    PeerProcess carolApp({bed.folder(), u"posDeskPerson"_s, {}, {}, {}});
    PeerProcess danApp({bed.folder(), u"posDeskPerson"_s, {}, {}, {}});
    QVERIFY(bolaApp.start());
    QVERIFY(carolApp.start());
    QVERIFY(danApp.start());
    QCOMPARE(atHome(bolaApp, u"bola"_s), u"ok "_s + bola);
    QCOMPARE(atHome(carolApp, u"carol"_s), u"ok "_s + carol);
    QCOMPARE(atHome(danApp, u"dan"_s), u"ok "_s + dan);
    QCOMPARE(told(carolApp, u"wide"_s), u"ok wide"_s);
    QCOMPARE(told(danApp, u"wide"_s), u"ok wide"_s);

    // Bola asks for a terminal from his workspace.
    QCOMPARE(told(bolaApp, u"workspace"_s), u"ok ₦0.00"_s);
    QCOMPARE(told(bolaApp, u"get-pos"_s), u"ok A card terminal for Bola Prints"_s);
    QCOMPARE(told(bolaApp, u"ask 4 Allen Avenue, Ikeja|Bola Ade|08031234567|400000|deposit"_s), u"ok Talvik is looking at your request"_s);

    // Carol gives Dan the desk, with a reason for the audit log.
    QCOMPARE(told(carolApp, u"desk"_s), u"ok POS desk | admin yes | tool menu yes | access yes"_s);
    const QString granted = told(carolApp, u"grant "_s + CloudTestbed::emailOf(u"dan"_s) + u"|Runs the card terminal desk"_s);
    QVERIFY2(granted.startsWith(u"ok Dan / "_s + CloudTestbed::emailOf(u"dan"_s) + u" / "_s + dan + u" || Dan / "_s) &&
                 granted.endsWith(u" by Carol / \"Runs the card terminal desk\""_s),
             qPrintable(granted));
    int grants = 0;
    for (const auto &a : all(bed, u"adminAudit"_s))
      if (a.data.value(u"action"_s).asString() == "pos_operator_granted"_L1) {
        ++grants;
        QCOMPARE(a.data.value(u"adminId"_s).asString(), carol);
        QCOMPARE(a.data.value(u"targetId"_s).asString(), dan);
        QCOMPARE(a.data.value(u"summary"_s).asString(), u"Runs the card terminal desk"_s);
      }
    QCOMPARE(grants, 1);

    // Dan finds the desk on his profile, and only the desk.
    QCOMPARE(told(danApp, u"profile"_s), u"ok POS desk"_s);
    QCOMPARE(told(danApp, u"desk-from-profile"_s), u"ok POS desk | admin no | tool menu no | access no"_s);

    // A pasted list, checked first: nothing is added until the import.
    QCOMPARE(told(danApp, u"check-list FW2001\\nFW2002\\nFW2002"_s),
             u"ok Check the list | Ready to add 2 new and update 0. 1 will be left out. | FW2001: new / FW2002: new / "
             "FW2002: Listed twice; the first line counts. | Add 2 to stock"_s);
    QVERIFY(all(bed, u"posTerminals"_s).empty());
    QCOMPARE(told(danApp, u"import"_s), u"ok Added 2, updated 0. 1 left out."_s);
    const auto stocked = all(bed, u"posTerminals"_s);
    QCOMPARE(stocked.size(), size_t(2));
    for (const auto &t : stocked) {
      QCOMPARE(t.data.value(u"status"_s).asString(), u"stock"_s);
      QCOMPARE(t.data.value(u"provider"_s).asString(), u"flutterwave"_s);
    }

    // Bola's request: approved, then given FW2002 from stock.
    const QString applied = told(danApp, u"application Bola Prints|Applied"_s);
    QVERIFY2(applied.startsWith(u"ok Bola Prints | Applied | Deposit · expects ₦400,000.00/month · Bola Ade | 4 Allen Avenue, Ikeja"_s) &&
                 applied.endsWith(u" || Approve, Decline"_s),
             qPrintable(applied));
    QCOMPARE(told(danApp, u"decide Approve"_s), u"ok Approve"_s);
    QCOMPARE(told(danApp, u"application Bola Prints|Approved"_s).section(u" || "_s, 1), u"Issue from stock (2), Decline"_s);
    QCOMPARE(told(danApp, u"issue FW2002|10000|1500"_s), u"ok Issue from stock (2) | FW2002"_s);
    QCOMPARE(told(bolaApp, u"sees Terminal FW2002 is yours"_s).section(u" / "_s, 0, 0), u"ok Terminal FW2002 is yours"_s);
    const auto issued = bed.cloud().store().get(u"posTerminals/"_s + cloud::local::pos_terminals::terminalKey(u"FW2002"_s),
                                                cloud::local::Caller::serverRights());
    QVERIFY(issued);
    QCOMPARE(issued->data.value(u"status"_s).asString(), u"approved"_s);
    QCOMPARE(issued->data.value(u"businessId"_s).asString(), bola);
    QCOMPARE(issued->data.value(u"depositKobo"_s).asInt(), 1000000);
    QCOMPARE(issued->data.value(u"monthlyFeeKobo"_s).asInt(), 150000);

    // A ₦5,000 purchase on Bola's terminal: his wallet card shows it less the 1.5% card fee.
    QCOMPARE(told(bolaApp, u"balance ₦0.00"_s), u"ok ₦0.00"_s);
    const auto sold = processorSends(bed, purchase(u"FW2002"_s, u"5000"_s, u"261220000101"_s, u"000101"_s));
    QCOMPARE(sold, (std::pair<int, QString>{200, u"Sent. RRN 261220000101: credited."_s}));
    QCOMPARE(told(bolaApp, u"balance ₦4,925.00"_s), u"ok ₦4,925.00"_s);

    // ₦2,000 from a terminal nobody holds is held, not credited, until Dan attaches it to Bola's shop.
    const QUrlQuery stray = purchase(u"FW9999"_s, u"2000"_s, u"261220000102"_s, u"000102"_s);
    QCOMPARE(processorSends(bed, stray), (std::pair<int, QString>{200, u"Sent. RRN 261220000102: unassigned_terminal."_s}));
    QCOMPARE(cardCredits(bed, bola).entries, 1);
    QCOMPARE(told(danApp, u"notifications Unassigned|FW9999"_s), u"ok ₦2,000.00 · PURCHASE 00 | Unassigned terminal"_s);
    QCOMPARE(told(danApp, u"attach FW9999|"_s + bola), u"ok attached"_s);
    QCOMPARE(told(bolaApp, u"balance ₦6,895.00"_s), u"ok ₦6,895.00"_s);
    QCOMPARE(told(danApp, u"notifications All|FW9999"_s), u"ok ₦2,000.00 · PURCHASE 00 | Attached by admin"_s);
    // A second attach, straight to the route with Dan's token, and the processor sending the same
    // notification again.
    const QString strayKey = [&] {
      auto listing = bed.client(u"dan"_s).api().get(u"/admin/pos/events"_s);
      for (const kit::Value &e : kit::test::await(std::move(listing)).body[u"events"_s].asList())
        if (e.asMap().value(u"serial"_s).asString() == "FW9999"_L1) return e.asMap().value(u"key"_s).asString();
      return QString();
    }();
    QVERIFY(!strayKey.isEmpty());
    QCOMPARE(statusOf(bed, u"dan"_s, "POST", u"/admin/pos/events/"_s + strayKey + u"/attach"_s, {{"businessId", bola}}), 409);
    QCOMPARE(processorSends(bed, stray), (std::pair<int, QString>{200, u"Sent. RRN 261220000102: attached."_s}));
    QCOMPARE(all(bed, u"posCardEvents"_s).size(), size_t(2));
    const CardCredits credits = cardCredits(bed, bola);
    QCOMPARE(credits.entries, 2);
    QCOMPARE(credits.grossKobo, 700000);
    QCOMPARE(credits.feeKobo, 7500 + 3000);
    QCOMPARE(credits.businessKobo, 700000 - 10500);
    const auto businessWallet = bed.cloud().store().get(u"businesses/"_s + bola, cloud::local::Caller::serverRights());
    QCOMPARE(businessWallet->data.value(u"balanceKobo"_s).asInt(), credits.businessKobo);
    const wallet::LedgerAudit audit = wallet::auditLedger(bed.cloud().store());
    QCOMPARE(audit.imbalanceKobo, 0);

    // The month's report and its CSV list both purchases and add up to the ledger's entries.
    const QString month = kit::Clock::nowUtc().addSecs(3600).date().toString(u"yyyy-MM"_s);
    const QString report = told(danApp, u"report"_s);
    const QStringList shown = report.mid(3).split(u" || "_s);
    QCOMPARE(shown.mid(1, 4), (QStringList{u"Card sales 2"_s, u"Value "_s + wallet::nairaText(credits.grossKobo),
                                           u"Card fees (MSC) "_s + wallet::nairaText(credits.feeKobo),
                                           u"Settled "_s + wallet::nairaText(credits.grossKobo)}));
    QCOMPARE(shown.mid(5), (QStringList{u"Bola Prints / FW2002 / 1 sale(s) · fee ₦75.00 · Orvane ₦9.37 / ₦5,000.00"_s,
                                        u"Bola Prints / FW9999 / 1 sale(s) · fee ₦30.00 · Orvane ₦3.75 / ₦2,000.00"_s}));
    QTemporaryDir out;
    const QString csvPath = out.filePath(u"report.csv"_s);
    QCOMPARE(told(danApp, u"export "_s + csvPath), u"ok saved"_s);
    QFile csv(csvPath);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QHash<QString, QStringList> rows;
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.value(0).section(u',', 0, 11), u"month,serial,terminalId,businessId,businessName,status,approvedCount,approvedNaira,"
                                                  "declinedCount,uncertainCount,settledNaira,mscNaira"_s);
    for (const QString &line : lines.mid(1)) rows.insert(line.section(u',', 1, 1), line.split(u','));
    QCOMPARE(rows.keys().size(), 4);  // both stocked devices, the stray terminal and the total
    for (const QStringList &row : rows) QCOMPARE(row.value(0), month);
    QCOMPARE(rows.value(u"FW2002"_s).mid(3, 9),
             (QStringList{bola, u"Bola Prints"_s, u"approved"_s, u"1"_s, u"5000.00"_s, u"0"_s, u"0"_s, u"5000.00"_s, u"75.00"_s}));
    QCOMPARE(rows.value(u"FW9999"_s).mid(3, 2), (QStringList{bola, u"Bola Prints"_s}));  // where its sale was attached
    QCOMPARE(rows.value(u"FW9999"_s).mid(6, 6), (QStringList{u"1"_s, u"2000.00"_s, u"0"_s, u"0"_s, u"2000.00"_s, u"30.00"_s}));
    QCOMPARE(rows.value(u"FW2001"_s).value(6), u"0"_s);
    QCOMPARE(rows.value(u"Total"_s).mid(6, 6), (QStringList{u"2"_s, nairaCell(credits.grossKobo), u"0"_s, u"0"_s,
                                                            nairaCell(credits.grossKobo), nairaCell(credits.feeKobo)}));

    // Dan has the desk and nothing else: the server refuses the console's other routes to his token.
    QCOMPARE(statusOf(bed, u"dan"_s, "GET", u"/admin/pos/overview"_s), 200);
    for (const auto &[method, path] : {std::pair<QByteArray, QString>{"GET", u"/admin/pos/operators"_s},
                                       {"POST", u"/admin/pos/operators"_s},
                                       {"GET", u"/admin/config/posProcessor"_s},
                                       {"GET", u"/admin/funding/deposits?days=7"_s},
                                       {"POST", u"/admin/users/"_s + bola + u"/details"_s},
                                       {"POST", u"/admin/users/"_s + dan + u"/admin"_s}})
      QVERIFY2(statusOf(bed, u"dan"_s, method, path,
                        {{"identifier", CloudTestbed::emailOf(u"bola"_s)}, {"reason", "Helps at the desk"}, {"isAdmin", true}}) == 403,
               qPrintable(method + ' ' + path));
    const auto danUser = bed.cloud().store().get(u"users/"_s + dan, cloud::local::Caller::serverRights());
    QCOMPARE(danUser->data.value(u"isAdmin"_s).optBool().value_or(false), false);
    QCOMPARE(bed.cloud().store().get(u"users/"_s + bola, cloud::local::Caller::serverRights())
                 ->data.value(u"posOperator"_s).optBool().value_or(false),
             false);

    QVERIFY(bolaApp.finish());
    QVERIFY(carolApp.finish());
    QVERIFY(danApp.finish());
  }
};

TALVIK_TEST(PosDeskJourneyTest)
#include "tst_pos_desk_journey.moc"
