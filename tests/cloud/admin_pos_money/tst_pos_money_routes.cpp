// The money side of the card-terminal desk as outside callers meet it: the card processor's webhook,
// the crediting of terminal sales, the checks and settlements staff apply, the month's report against
// the ledger, and who may run the desk.
#include <QTest>

#include "../wallet/wallet_driver.h"
#include "cloud/local/api/common/business_wallet.h"
#include "cloud/local/api/common/pos_terminals.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/store/server_transaction.h"
#include "kit/clock.h"
#include "kit/json.h"
#include "support/cloud_testbed.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;
using talvik::test::CloudTestbed;
using wallettest::Driver;

namespace posmoneytest {

using cloud::local::Caller;
using cloud::local::Response;
using cloud::local::Write;

// The constructor stores this value as the webhook secret and notify() sends it by default, so
// both ends must keep using the one constant or every notification here would be answered 401.
const QString secret = QStringLiteral("shared-processor-secret-0123456789");

// Carol is an administrator, Dan runs the desk, Eve is neither; Bola owns a shop with an approved
// Flutterwave terminal (FW100) and an OlivePay one (OL200).
struct Desk {
  // Members are initialised in the order they are declared. The bed has to come first, because the
  // driver takes its cloud and the account ids below are made through it.
  CloudTestbed bed;
  Driver drive{bed.cloud()};
  QString carol = bed.ensureAccount("carol");
  QString dan = bed.ensureAccount("dan");
  QString eve = bed.ensureAccount("eve");
  QString bola = bed.ensureAccount("bola");

  // Runs after the four accounts exist, since their ids are part of the document paths. Documents
  // are written straight to the store, so a test starts from this state without passing through
  // the routes it checks.
  Desk() {
    put("users/" + carol, {{"isAdmin", true}, {"displayName", "Carol Admin"}});
    put("users/" + dan, {{"posOperator", true}, {"displayName", "Dan Desk"}});
    put("users/" + eve, {{"displayName", "Eve"}, {"email", "eve@example.com"}});
    put("businessProfiles/" + bola, {{"businessName", "Bola Stores"}});
    // notify() is accepted because its header matches this stored value. Two tests remove the
    // document to see what happens without it.
    put("platformSecrets/posProcessor", {{"values", kit::Map{{"webhookSecret", secret}}}});
    // The provider decides when money moves. An approved purchase on the flutterwave terminal is
    // credited at its notification, while one on the olive terminal is recorded as received and
    // credited at settlement.
    terminal("FW100", bola, "approved", "flutterwave");
    terminal("OL200", bola, "approved", "olive");
    // The price is 250000 kobo, which is ₦2,500, and ofSale() repeats that number. With ten in
    // stock, one paid sale must leave nine.
    put("businessProfiles/" + bola + "/menu/rice", {{"name", "Rice"}, {"priceKobo", qint64(250000)}, {"available", true},
                                                    {"stockQty", qint64(10)}, {"stockUpdatedAt", kit::isoUtc(kit::Clock::nowUtc())}});
  }
  // Writes with server rights, so a test can set up any document whichever account it belongs to.
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({Write::set(path, data, true)}, Caller::serverRights());
  }
  // The document id comes from terminalKey(), the same function the server code offers for it, and
  // not from the raw serial. The terminal id is the serial with a T in front, so FW100 gets
  // TFW100.
  void terminal(const QString &serial, const QString &business, const QString &status, const QString &provider) {
    put("posTerminals/" + cloud::local::pos_terminals::terminalKey(serial),
        {{"serial", serial}, {"terminalId", "T" + serial}, {"businessId", business}, {"status", status}, {"provider", provider}});
  }
  // A missing document reads as an empty map. A check that a field is false or empty therefore
  // also passes when the document does not exist, so pair it with a positive check where that
  // matters.
  kit::Map stored(const QString &path) {
    const auto d = bed.cloud().store().get(path, Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  // Sets no filter on the query, so helpers built on it count over all businesses in the bed and
  // not just Bola's.
  QList<kit::Map> all(const QString &collection) {
    cloud::QuerySpec q;
    q.collectionPath = collection;
    QList<kit::Map> out;
    for (const auto &d : bed.cloud().store().query(q, Caller::serverRights())) out.append(d.data);
    return out;
  }
  // Gives an empty map when the answer carries no JSON, so a failed call shows up as a wrong value
  // in the comparison and not as a crash.
  static kit::Map body(const Response &r) { return r.json ? r.json->asMap() : kit::Map{}; }
  // Reads Bola's balance from the businesses document. Her name and menu live under
  // businessProfiles, and a test for another shop has to read that shop's own document.
  qint64 balance() { return stored("businesses/" + bola).value("balanceKobo").asInt(); }
  // Adds each comparison as 0 or 1. Counting entries catches a double credit that a later
  // correction of the balance could hide.
  int entriesOfKind(const QString &kind) {
    int n = 0;
    for (const kit::Map &e : all("ledgerEntries")) n += e.value("kind").asString() == kind;
    return n;
  }
  int audits(const QString &action) {
    int n = 0;
    for (const kit::Map &a : all("adminAudit")) n += a.value("action").asString() == action;
    return n;
  }

  // Builds the request by hand, where the other helpers go through the driver, so that the secret
  // header can be right, wrong or absent. It dispatches through the real router and waits for the
  // answer.
  Response notify(const kit::Map &event, const QByteArray &withSecret = secret.toUtf8()) {
    cloud::local::Request r;
    r.method = "POST";
    r.path = QStringLiteral("/api/pos/processor/notifications");
    r.rawPath = r.path.toUtf8();
    r.headers.append(std::pair<QByteArray, QByteArray>("content-type", "application/json"));
    // An empty secret sends no header at all. A test that passes {} or "" is therefore checking a
    // missing header, not an empty one.
    if (!withSecret.isEmpty()) r.headers.append(std::pair<QByteArray, QByteArray>("x-processor-secret", withSecret));
    r.body = kit::json::encode(event);
    r.peer = QStringLiteral("127.0.0.1");
    return kit::test::await(bed.cloud().router().dispatch(r));
  }
  // The defaults describe an approved purchase. Any code but 00 also turns the message into
  // Declined. The STAN is the same for all of them, so tests tell purchases apart by RRN, and the
  // full card number is there to check that it is masked.
  static kit::Map purchase(const QString &serial, qint64 kobo, const QString &rrn, const QString &code = "00",
                           const QString &type = "PURCHASE") {
    return kit::Map{{"type", type}, {"code", code}, {"amountKobo", kobo}, {"serial", serial}, {"terminalId", "T" + serial},
                    {"rrn", rrn}, {"stan", "000123"}, {"cardScheme", "VERVE"}, {"pan", "5060990580000001234"},
                    {"responseMessage", code == "00" ? "Approved" : "Declined"}};
  }
  // Follows the key in the webhook's answer to the stored event, so tests judge what was recorded
  // and not just what was replied. A repeated notification also answers with a key, which lets a
  // test find the earlier event again.
  kit::Map event(const Response &r) { return stored("posCardEvents/" + body(r).value("key").asString()); }

  // A card sale of one bag of rice (₦2,500) at Bola's counter, waiting on `serial`.
  QString cardSale(const QString &serial = "FW100") {
    // Bola starts the sale as herself, through the counter's own route, so the RRN and STAN of the
    // attempt are chosen by the server. Tests must read them back from the sale, as ofSale() does.
    const Response started = drive.call(bola, "POST", "/api/counter/card-sales",
                                        kit::Map{{"businessId", bola}, {"terminalSerial", serial},
                                                 {"lines", kit::List{kit::Map{{"itemId", "rice"}, {"quantity", qint64(1)}}}}});
    return body(started).value("saleId").asString();
  }
  kit::Map sale(const QString &id) { return stored("counterSales/" + id); }
  // The processor's notification of the sale's current attempt.
  kit::Map ofSale(const QString &id, const QString &code = "00", const QString &type = "PURCHASE") {
    // The card details are read at the time of the call. A map built before a card retry therefore
    // keeps the earlier attempt's numbers, which one test relies on.
    const kit::Map card = sale(id).value("card").asMap();
    // The amount is fixed at 250000, so this fits only sales of that total. The sale's
    // card.terminalId goes in as the serial, and purchase() puts its T in front for the
    // notification's own terminal id.
    kit::Map n = purchase(card.value("terminalId").asString(), 250000, card.value("rrn").asString(), code, type);
    // purchase() fills in a fixed STAN, which would not match the sale's attempt, so it is
    // replaced here.
    n.insert("stan", card.value("stan").asString());
    return n;
  }
  // Matches on the sale id whatever the entry's kind, so a credit booked under a different kind by
  // another path would still be counted as a second one.
  int creditsOfSale(const QString &id) {
    int n = 0;
    for (const kit::Map &e : all("ledgerEntries")) n += e.value("saleId").asString() == id;
    return n;
  }
  // Called with no account, since the caller is the processor's page and not a signed-in user. The
  // verdicts used here are approve, decline and timeout, and a timeout leaves the sale uncertain.
  Response page(const QString &id, const QString &verdict) { return drive.call({}, "POST", "/rails/card/" + id + "/" + verdict, kit::Map{}); }
  // Acts as Dan, the operator, which also shows that the desk right is enough for this. The note
  // must not be blank or the route answers 400.
  Response check(const QString &id, const QString &action) {
    return staff(dan, "POST", "/api/admin/pos/reconciliation/" + id, kit::Map{{"action", action}, {"note", "Portal: approved 00"}});
  }
  Response staff(const QString &who, const QByteArray &method, const QString &path, const kit::Value &b = {}) {
    return drive.call(who, method, path, b);
  }
};

}  // namespace posmoneytest

using cloud::local::Caller;
using cloud::local::Response;
using cloud::local::Write;
using posmoneytest::Desk;
using posmoneytest::secret;
namespace bw = cloud::local::business_wallet;
namespace wallet = cloud::local::wallet;

// Each test builds its own Desk, and so its own cloud, accounts and ledger. Exact counts, balances
// and receipt numbers hold because nothing carries over from one test, or one data row, to the
// next.
class PosMoneyRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  void deskRoutesAdmitStaffAndOperatorsAndAccessRoutesOnlyAdmins() {
    Desk d;
    // The ids x and k belong to no document. Eve must still get 403 for them, so the right to the
    // desk has to be checked before anything is looked up or the body is read.
    const QList<std::pair<QByteArray, QString>> desk{
        {"GET", "/api/admin/pos/report?month=2026-12"}, {"GET", "/api/admin/pos/reconciliation"},
        {"GET", "/api/admin/pos/events?state=&serial="}, {"GET", "/api/admin/pos/events.csv?state="},
        {"POST", "/api/admin/pos/reconciliation/x"},      {"POST", "/api/admin/pos/olive/settle"},
        {"POST", "/api/admin/pos/events/k/retry"},        {"POST", "/api/admin/pos/events/k/attach"}};
    const QList<std::pair<QByteArray, QString>> access{
        {"GET", "/api/admin/pos/operators"}, {"POST", "/api/admin/pos/operators"}, {"POST", "/api/admin/pos/operators/x/remove"}};
    for (const auto &[method, path] : desk + access)
      QCOMPARE(d.staff(d.eve, method, path, kit::Map{}).status, 403);
    // Dan may work the desk but not decide who else may, otherwise an operator could hand on his
    // own right.
    for (const auto &[method, path] : access) QCOMPARE(d.staff(d.dan, method, path, kit::Map{}).status, 403);
    // Only reading routes are tried for success here, as the posting ones need real sales or
    // events. The tests below cover those.
    for (const QString path : {"/api/admin/pos/report?month=2026-12", "/api/admin/pos/events?state=&serial=",
                               "/api/admin/pos/reconciliation"}) {
      QCOMPARE(d.staff(d.dan, "GET", path).status, 200);
      QCOMPARE(d.staff(d.carol, "GET", path).status, 200);
    }
    QCOMPARE(d.staff(d.carol, "GET", "/api/admin/pos/operators").status, 200);
    // The operator holds the desk and nothing else of the console.
    QCOMPARE(d.staff(d.dan, "GET", "/api/admin/businesses").status, 403);
  }

  void aForgedNotificationIsRefusedAndRecordsNothing() {
    Desk d;
    const kit::Map sale = Desk::purchase("FW100", 500000, "111111111111");
    // The three attempts are no header, a wrong value, and the right value less its last
    // character. The last one fails only if the whole secret is compared, length included.
    QCOMPARE(d.notify(sale, {}).status, 401);
    QCOMPARE(d.notify(sale, "not-the-secret").status, 401);
    QCOMPARE(d.notify(sale, secret.left(secret.size() - 1).toUtf8()).status, 401);
    // The status alone is not enough. A refused call must also leave no event behind, because a
    // stored event could later be attached or retried into a credit.
    QVERIFY(d.all("posCardEvents").isEmpty());
    QCOMPARE(d.balance(), 0);
    // Without a secret set nobody can call it.
    d.bed.cloud().store().commit({Write::remove("platformSecrets/posProcessor")}, Caller::serverRights());
    // With no secret stored and none sent, both sides are empty. They must not count as equal, or
    // an unconfigured platform would accept anyone's notification.
    QCOMPARE(d.notify(sale, "").status, 401);
    QVERIFY(d.all("posCardEvents").isEmpty());
  }

  void anApprovedPurchaseIsCreditedOnceLessTheFee() {
    Desk d;
    const qint64 gross = 1'234'567;
    const qint64 fee = bw::merchantFeeKobo(gross);
    // Without a fee above zero, the balance checks below could not tell a net credit from a gross
    // one.
    QVERIFY(fee > 0);
    // The serial is sent in lower case while the terminal was registered as FW100. The purchase
    // must still find its terminal and business.
    const Response first = d.notify(Desk::purchase("fw100", gross, "222222222222"));
    QCOMPARE(first.status, 200);
    const kit::Map ev = d.event(first);
    QCOMPARE(ev.value("state").asString(), QString("credited"));
    QCOMPARE(ev.value("businessId").asString(), d.bola);
    // Keeps the first six and last four digits of the 19-digit number and puts nine asterisks
    // between them, so the length stays the same.
    QCOMPARE(ev.value("pan").asString(), QString("506099*********1234"));
    QVERIFY(ev.value("receivedAt").asString().endsWith('Z'));
    QVERIFY(!ev.value("fundingReference").asString().isEmpty());
    QCOMPARE(d.balance(), gross - fee);
    // The processor repeats itself: the same event, no second credit.
    const Response again = d.notify(Desk::purchase("fw100", gross, "222222222222"));
    // A repeat is answered 200 like the first, with a duplicate flag in the body. The processor
    // learns that its message arrived, while the balance, the ledger and the number of events stay
    // as they were.
    QCOMPARE(again.status, 200);
    QVERIFY(Desk::body(again).value("duplicate").asBool());
    QCOMPARE(d.balance(), gross - fee);
    QCOMPARE(d.entriesOfKind("pos_card"), 1);
    QCOMPARE(d.all("posCardEvents").size(), 1);

    // Declines and reversals credit nothing.
    QCOMPARE(d.event(d.notify(Desk::purchase("FW100", 9000, "333333333333", "51"))).value("state").asString(), QString("not_credited"));
    // The reversal has the RRN and amount of the credited purchase. It must not be taken for
    // another repeat of it, but get the state that puts it before staff, and the credit stays in
    // place meanwhile.
    QCOMPARE(d.event(d.notify(Desk::purchase("FW100", gross, "222222222222", "00", "REVERSAL"))).value("state").asString(),
             QString("reversal_review"));
    QCOMPARE(d.balance(), gross - fee);
    // Audits the whole ledger and not just Bola's balance. An imbalance of zero means the net
    // credit and the fee together account for the gross.
    const wallet::LedgerAudit audit = wallet::auditLedger(d.bed.cloud().store());
    QCOMPARE(audit.imbalanceKobo, 0);
  }

  void anUnassignedTerminalsPurchaseIsHeldUntilAttachedOnce() {
    Desk d;
    // This terminal already names Bola as its business but is still pending. The loop shows that
    // approval counts too: an unknown serial and an unapproved terminal are both held.
    d.terminal("PEND1", d.bola, "pending", "flutterwave");
    for (const QString serial : {"NOBODY9", "PEND1"}) {
      // The last character of the serial ends the RRN, giving 444444444449 for NOBODY9 and
      // 444444444441 for PEND1, so the two are separate events.
      const Response r = d.notify(Desk::purchase(serial, 800000, "44444444444" + serial.right(1)));
      QCOMPARE(d.event(r).value("state").asString(), QString("unassigned_terminal"));
    }
    QCOMPARE(d.balance(), 0);
    QCOMPARE(d.entriesOfKind("pos_card"), 0);
    // Sends the NOBODY9 purchase again just to learn its key. It has the same RRN as in the loop,
    // so this finds the held event and does not make a new one.
    const QString key = d.event(d.notify(Desk::purchase("NOBODY9", 800000, "444444444449"))).value("key").asString();
    const QString path = "/api/admin/pos/events/" + key + "/attach";
    // A missing business is a bad request, 400. A business that does not exist is a conflict, 409.
    // Neither uses up the event, since the proper attach that follows succeeds.
    QCOMPARE(d.staff(d.dan, "POST", path, kit::Map{{"businessId", ""}}).status, 400);
    QCOMPARE(d.staff(d.dan, "POST", path, kit::Map{{"businessId", "noSuchBusiness"}}).status, 409);
    const Response attached = d.staff(d.dan, "POST", path, kit::Map{{"businessId", d.bola}});
    QCOMPARE(attached.status, 200);
    QCOMPARE(d.balance(), 800000 - bw::merchantFeeKobo(800000));
    QCOMPARE(d.stored("posCardEvents/" + key).value("state").asString(), QString("attached"));
    // A second attach is refused even when it comes from an administrator and names the same
    // business. The balance and the single audit record show that refused attempts leave no trace
    // there.
    QCOMPARE(d.staff(d.carol, "POST", path, kit::Map{{"businessId", d.bola}}).status, 409);
    QCOMPARE(d.balance(), 800000 - bw::merchantFeeKobo(800000));
    QCOMPARE(d.audits("pos_payment_attached"), 1);
    // A declined purchase is never attached.
    const QString declined = d.event(d.notify(Desk::purchase("NOBODY9", 5000, "555555555555", "05"))).value("key").asString();
    // Attaching would credit the business, so an event without an approved charge must not be open
    // to it.
    QCOMPARE(d.staff(d.dan, "POST", "/api/admin/pos/events/" + declined + "/attach", kit::Map{{"businessId", d.bola}}).status, 409);
  }

  void aRefusedCreditIsRetriedOnce() {
    Desk d;
    // A business can have an account and an approved terminal and still be unable to take a
    // credit. The purchase is then kept as credit_refused, so the money is not lost from sight.
    const QString ghost = d.bed.ensureAccount("ghost");
    d.terminal("GH1", ghost, "approved", "flutterwave");  // its business has no profile
    const kit::Map ev = d.event(d.notify(Desk::purchase("GH1", 300000, "666666666666")));
    QCOMPARE(ev.value("state").asString(), QString("credit_refused"));
    const QString path = "/api/admin/pos/events/" + ev.value("key").asString() + "/retry";
    // The cause is still there, so the retry is refused too. It must leave the event open for
    // another try, which succeeds once the profile exists.
    QCOMPARE(d.staff(d.dan, "POST", path, kit::Map{}).status, 409);
    d.put("businessProfiles/" + ghost, {{"businessName", "Ghost Shop"}});
    QCOMPARE(d.staff(d.dan, "POST", path, kit::Map{}).status, 200);
    QCOMPARE(d.stored("businesses/" + ghost).value("balanceKobo").asInt(), 300000 - bw::merchantFeeKobo(300000));
    // After a credit the event can no longer be retried. Together with the entry count below, this
    // shows that three retries made one credit.
    QCOMPARE(d.staff(d.dan, "POST", path, kit::Map{}).status, 409);
    QCOMPARE(d.entriesOfKind("pos_card"), 1);
  }

  void anUncertainSaleIsResolvedOnceWithItsAudit() {
    Desk d;
    // The sales are written straight to the store as already uncertain, so the test does not
    // depend on the terminal or the counter. Their RRNs end in A and B to keep them apart.
    for (const QString id : {"saleA", "saleB"})
      d.put("counterSales/" + id, {{"businessId", d.bola}, {"businessName", "Bola Stores"}, {"paymentMethod", "card"},
                                   {"status", "uncertain"}, {"kind", "sale"}, {"amountKobo", qint64(250000)},
                                   {"payableKobo", qint64(250000)}, {"createdAt", "2026-12-01T10:00:00.000Z"},
                                   {"card", kit::Map{{"terminalId", "FW100"}, {"rrn", "77777777777" + id.right(1)}, {"stan", "000777"}}},
                                   {"cardResult", kit::Map{{"status", "timeout"}, {"message", "No answer"}}}});
    const kit::List items = Desk::body(d.staff(d.dan, "GET", "/api/admin/pos/reconciliation")).value("items").asList();
    QCOMPARE(items.size(), 2);
    // Both sales carry the same terminal, so this holds in whichever order the list comes.
    QCOMPARE(items.front().asMap().value("terminalId").asString(), QString("FW100"));
    // A note of blanks counts as no note, and refund is not an action the route knows. Both are
    // refused before the sale changes, as the valid check that follows still finds it open.
    QCOMPARE(d.staff(d.dan, "POST", "/api/admin/pos/reconciliation/saleA", kit::Map{{"action", "paid"}, {"note", "  "}}).status, 400);
    QCOMPARE(d.staff(d.dan, "POST", "/api/admin/pos/reconciliation/saleA", kit::Map{{"action", "refund"}, {"note", "x"}}).status, 400);
    QCOMPARE(d.staff(d.dan, "POST", "/api/admin/pos/reconciliation/saleA",
                     kit::Map{{"action", "paid"}, {"note", "Portal: approved 00"}}).status, 200);
    QCOMPARE(d.balance(), 250000 - bw::merchantFeeKobo(250000));
    QCOMPARE(d.stored("counterSales/saleA").value("status").asString(), QString("paid"));
    // The sale is paid by now, so a second member of staff gets 409 and the credit is not made
    // again.
    QCOMPARE(d.staff(d.carol, "POST", "/api/admin/pos/reconciliation/saleA",
                     kit::Map{{"action", "paid"}, {"note", "again"}}).status, 409);
    // The other outcome of a check: nothing was charged, so the sale is cancelled and the balance
    // stays at saleA's credit. Each outcome writes its own audit action.
    QCOMPARE(d.staff(d.dan, "POST", "/api/admin/pos/reconciliation/saleB",
                     kit::Map{{"action", "not_charged"}, {"note", "Portal: no such RRN"}}).status, 200);
    QCOMPARE(d.stored("counterSales/saleB").value("status").asString(), QString("cancelled"));
    QCOMPARE(d.balance(), 250000 - bw::merchantFeeKobo(250000));
    QCOMPARE(d.audits("pos_check_paid"), 1);
    QCOMPARE(d.audits("pos_check_not_charged"), 1);
    QVERIFY(Desk::body(d.staff(d.dan, "GET", "/api/admin/pos/reconciliation")).value("items").asList().empty());
  }

  void anOliveSettlementCreditsEachSaleOnce() {
    Desk d;
    const kit::Map ev = d.event(d.notify(Desk::purchase("OL200", 1'000'000, "261026000012")));
    // Approved, yet nothing is credited. For this provider the money counts as the shop's only
    // when staff apply a settlement.
    QCOMPARE(ev.value("state").asString(), QString("received"));
    QCOMPARE(d.balance(), 0);
    // Stored for a serial that belongs to nobody. Its RRN will be found at settlement, but there
    // is no business to credit, so it must be reported as refused.
    d.notify(Desk::purchase("NOBODY1", 5000, "261026000014"));
    // The three RRNs mix both kinds of line ending and end with a blank line, as pasted text may.
    // One is credited, one matches no event and one has no business, and a problem with one does
    // not stop the others.
    const kit::Map first = Desk::body(d.staff(d.dan, "POST", "/api/admin/pos/olive/settle",
                                              kit::Map{{"rrns", "261026000012\n261026000013\r\n261026000014\n"}, {"note", "settlement 1 Dec"}}));
    QCOMPARE(first.value("settled").asList().size(), 1);
    // Compares the exact text, so a carriage return left on the RRN would fail here.
    QCOMPARE(first.value("unmatched").asList(), kit::List{kit::Value("261026000013")});
    QCOMPARE(first.value("refused").asList().size(), 1);
    QCOMPARE(d.balance(), 1'000'000 - bw::merchantFeeKobo(1'000'000));
    // Applying an RRN again is not an error. It is listed as already settled and credits nothing,
    // so staff can paste overlapping lists. The note is left out here, and the request is accepted
    // without it.
    const kit::Map second = Desk::body(d.staff(d.dan, "POST", "/api/admin/pos/olive/settle", kit::Map{{"rrns", "261026000012"}}));
    QCOMPARE(second.value("already").asList().size(), 1);
    QCOMPARE(second.value("settled").asList().size(), 0);
    QCOMPARE(d.balance(), 1'000'000 - bw::merchantFeeKobo(1'000'000));
    // A paste with nothing but blanks holds no RRN and is a bad request, not an empty success.
    QCOMPARE(d.staff(d.dan, "POST", "/api/admin/pos/olive/settle", kit::Map{{"rrns", " \n "}}).status, 400);
  }

  void anOversizedSettlementPasteIsRefusedWithoutEchoingIt_data() {
    QTest::addColumn<QString>("rrns");
    QTest::addColumn<QString>("message");
    // This is a single line, yet the answer is about the number of RRNs. The size of the whole
    // paste must therefore be judged before any one RRN is measured.
    QTest::newRow("one 5 MB line") << QString(5 * 1024 * 1024, u'9') << u"Apply at most 500 RRNs at a time."_s;
    // The second RRN has 25 characters, one over the limit. One bad line refuses the whole paste,
    // though the first line is fine.
    QTest::newRow("one RRN too long") << u"261026000012\n"_s + QString(25, u'9') << u"An RRN is at most 24 characters."_s;
  }
  void anOversizedSettlementPasteIsRefusedWithoutEchoingIt() {
    QFETCH(QString, rrns);
    QFETCH(QString, message);
    Desk d;
    const auto r = d.staff(d.dan, "POST", "/api/admin/pos/olive/settle", kit::Map{{"rrns", rrns}});
    QCOMPARE(r.status, 400);
    QCOMPARE(Desk::body(r).value("message").asString(), message);
    // The answer must stay small whatever was sent. Repeating the bad RRN in the message would
    // return megabytes for the first row.
    QVERIFY(kit::json::encode(*r.json).size() < 1000);
  }

  void theMonthsReportAndItsCsvAddUpToTheLedger() {
    Desk d;
    // A terminal in stock has no business and no sales. It must still get a row and count in the
    // fleet, but not as deployed.
    d.terminal("STOCK1", "", "stock", "olive");
    // Amounts that are not round make rounding errors in the fee show, and the sums below have to
    // match to the kobo.
    for (const auto &[serial, kobo, rrn] : std::initializer_list<std::tuple<QString, qint64, QString>>{
             {"FW100", 1'234'567, "900000000001"}, {"FW100", 99'999, "900000000002"}, {"FW100", 50'000'000, "900000000003"}})
      d.notify(Desk::purchase(serial, kobo, rrn));
    d.notify(Desk::purchase("FW100", 7000, "900000000004", "05"));
    // This purchase is held first and credited by staff afterwards, so the report must also count
    // credits that did not come straight from a notification.
    const QString held = d.event(d.notify(Desk::purchase("LOOSE1", 45'678, "900000000005"))).value("key").asString();
    QCOMPARE(d.staff(d.dan, "POST", "/api/admin/pos/events/" + held + "/attach", kit::Map{{"businessId", d.bola}}).status, 200);

    qint64 ledgerGross = 0, ledgerFees = 0;
    for (const kit::Map &e : d.all("ledgerEntries")) {
      if (e.value("kind").asString() != "pos_card") continue;
      for (const kit::Value &p : e.value("postings").asList()) {
        const qint64 amount = p.asMap().value("amountKobo").asInt();
        // The negative postings of an entry add up to what the card was charged, and the positive
        // ones split it into fee and net. Summing the negatives gives the gross without relying on
        // the report's own figures.
        if (amount < 0) ledgerGross -= amount;
        if (p.asMap().value("account").asString() == "system:fees") ledgerFees += amount;
      }
    }
    QCOMPARE(ledgerGross, 1'234'567 + 99'999 + 50'000'000 + 45'678);
    // The report's month runs an hour ahead of UTC. At 23:30 UTC on 30 November this gives
    // December, where plain UTC would ask for the month before.
    const QString month = QDateTime::currentDateTimeUtc().addSecs(3600).toString("yyyy-MM");
    const kit::Map rep = Desk::body(d.staff(d.dan, "GET", "/api/admin/pos/report?month=" + month));
    const kit::Map totals = rep.value("totals").asMap();
    QCOMPARE(totals.value("settledKobo").asInt(), ledgerGross);
    QCOMPARE(totals.value("mscKobo").asInt(), ledgerFees);
    // The four approved are the three on FW100 and the attached one. The decline is counted
    // separately and adds nothing to the settled sum.
    QCOMPARE(totals.value("approvedCount").asInt(), 4);
    QCOMPARE(totals.value("declinedCount").asInt(), 1);
    // The fleet is FW100, OL200 and STOCK1, of which the first two are deployed. OL200 took no
    // payment, so it is not active.
    QCOMPARE(totals.value("terminals").asInt(), 3);
    QCOMPARE(totals.value("deployed").asInt(), 2);
    QCOMPARE(totals.value("active").asInt(), 1);  // LOOSE1 is no terminal of the fleet
    qint64 rowsSettled = 0, rowsFees = 0, rowsShares = 0;
    // Adds up the rows to compare them with the totals. A share rounded row by row can differ from
    // one rounded on the grand total, so the total must be the sum of the rows.
    for (const kit::Value &row : rep.value("terminals").asList()) {
      rowsSettled += row.asMap().value("settledKobo").asInt();
      rowsFees += row.asMap().value("mscKobo").asInt();
      rowsShares += row.asMap().value("orvaneKobo").asInt();
    }
    QCOMPARE(rowsSettled, ledgerGross);
    QCOMPARE(rowsFees, ledgerFees);
    QCOMPARE(totals.value("orvaneKobo").asInt(), rowsShares);
    // The loose serial's row names the business its purchase was attached to.
    QString looseBusiness;
    for (const kit::Value &row : rep.value("terminals").asList())
      if (row.asMap().value("serial").asString() == "LOOSE1") looseBusiness = row.asMap().value("businessId").asString();
    QCOMPARE(looseBusiness, d.bola);

    const Response csv = d.staff(d.dan, "GET", "/api/admin/pos/report?format=csv&month=" + month);
    QCOMPARE(csv.status, 200);
    // Skipping empty parts drops the piece after the last line break, so the count is of real
    // lines.
    const QStringList lines = QString::fromUtf8(csv.body).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1 + 4 + 1);  // header, FW100, OL200, STOCK1, LOOSE1, total
    // A plain split on commas works as long as no field in the total row contains one. The checks
    // go by position, so adding or moving a column in the export means changing the indexes here.
    const QStringList total = lines.last().split(',');
    QCOMPARE(total.at(1), QString("Total"));
    // The export is in naira and the ledger in kobo. The gross of 51,380,244 kobo reads 513802.44,
    // and rounding after multiplying by 100 matters because a fraction like that is not exact in a
    // double.
    const auto kobo = [](const QString &naira) { return qint64(std::llround(naira.toDouble() * 100)); };
    QCOMPARE(kobo(total.at(10)), ledgerGross);
    QCOMPARE(kobo(total.at(11)), ledgerFees);
    QVERIFY(csv.body.contains("STOCK1"));

    // A month that cannot exist is refused, while a real month without sales gives a settled total
    // of zero.
    QCOMPARE(d.staff(d.dan, "GET", "/api/admin/pos/report?month=2026-13").status, 400);
    const kit::Map empty = Desk::body(d.staff(d.dan, "GET", "/api/admin/pos/report?month=2001-01"));
    QCOMPARE(empty.value("totals").asMap().value("settledKobo").asInt(), 0);
  }

  // However the sale's payment is reported (the processor's notification, repeated; the counter's
  // processor page; a staff check), the business is credited once for it and the notification names it.
  void aCounterCardSaleIsCreditedOnceWhoeverReportsItPaid() {
    Desk d;
    const qint64 net = 250000 - bw::merchantFeeKobo(250000);
    const QString first = d.cardSale();
    QVERIFY(!first.isEmpty());
    const Response told = d.notify(d.ofSale(first));
    QCOMPARE(told.status, 200);
    const kit::Map ev = d.event(told);
    QCOMPARE(ev.value("state").asString(), QString("credited"));
    QCOMPARE(ev.value("counterSaleId").asString(), first);
    QVERIFY(!ev.value("fundingReference").asString().isEmpty());
    const kit::Map paid = d.sale(first);
    QCOMPARE(paid.value("status").asString(), QString("paid"));
    // The first receipt number of a new bed, so it also shows that no number was used up before
    // this sale was paid.
    QCOMPARE(paid.value("receiptNumber").asString(), QString("CS-000001"));
    QCOMPARE(paid.value("cardResult").asMap().value("statusCode").asString(), QString("00"));
    // The link goes both ways: the event names the sale and the sale keeps the key of the event
    // that paid it.
    QCOMPARE(paid.value("cardEventKey").asString(), ev.value("key").asString());
    QCOMPARE(paid.value("netKobo").asInt(), net);
    QCOMPARE(d.stored("businessProfiles/" + d.bola + "/menu/rice").value("stockQty").asInt(), 9);
    // After payment, all three ways of reporting it are tried again. The repeated notification is
    // marked as a duplicate, and the page and the staff check get 409. One credit remains.
    QVERIFY(Desk::body(d.notify(d.ofSale(first))).value("duplicate").asBool());
    QCOMPARE(d.page(first, "approve").status, 409);
    QCOMPARE(d.check(first, "paid").status, 409);
    QCOMPARE(d.creditsOfSale(first), 1);
    QCOMPARE(d.balance(), net);

    // The terminal left the second sale uncertain and staff found it paid before the notification came.
    const QString second = d.cardSale();
    QCOMPARE(d.page(second, "timeout").status, 200);
    QCOMPARE(d.check(second, "paid").status, 200);
    // The staff check has already credited this sale. The late notification still ends as
    // credited, but by taking over that credit.
    const kit::Map late = d.event(d.notify(d.ofSale(second)));
    QCOMPARE(late.value("counterSaleId").asString(), second);
    QCOMPARE(late.value("state").asString(), QString("credited"));
    // The credit record is named after the sale, not the event. The event must carry the reference
    // from that record, which shows that it points at the existing credit and has not made its
    // own.
    QCOMPARE(late.value("fundingReference").asString(), d.stored("posCardCredits/sale_" + second).value("reference").asString());
    QCOMPARE(d.creditsOfSale(second), 1);

    // The counter's processor page approves through the same notification.
    const QString third = d.cardSale();
    QCOMPARE(d.page(third, "approve").status, 200);
    QCOMPARE(d.sale(third).value("status").asString(), QString("paid"));
    QCOMPARE(d.creditsOfSale(third), 1);
    QCOMPARE(d.stored("posCardEvents/" + d.sale(third).value("cardEventKey").asString()).value("counterSaleId").asString(), third);
    QCOMPARE(d.balance(), 3 * net);
    // All three sales are booked as pos_card, also the one credited through a staff check.
    QCOMPARE(d.entriesOfKind("pos_card"), 3);
    QCOMPARE(wallet::auditLedger(d.bed.cloud().store()).imbalanceKobo, 0);

    // The desk's list and export name the sale of each notification.
    int named = 0;
    // Counts how many listed events name one of the three sales. An event missing from the list or
    // without its sale lowers the count below three.
    for (const kit::Value &e : Desk::body(d.staff(d.dan, "GET", "/api/admin/pos/events?state=credited&serial=")).value("events").asList())
      named += QStringList{first, second, third}.contains(e.asMap().value("counterSaleId").asString());
    QCOMPARE(named, 3);
    const QByteArray csv = d.staff(d.dan, "GET", "/api/admin/pos/events.csv?state=").body;
    for (const QString &id : {first, second, third}) QVERIFY(csv.contains(id.toUtf8()));
  }

  void aNotificationOfAnotherAttemptLeavesTheSaleWaiting_data() {
    QTest::addColumn<QString>("differs");
    // Each row changes one thing that identifies the attempt, so together they show that RRN,
    // STAN, amount and terminal must all match before a sale is paid.
    for (const char *what : {"rrn", "stan", "amount", "terminal", "earlier attempt"}) QTest::newRow(what) << QString(what);
  }
  // Not the sale's current attempt: the purchase is credited as any terminal sale, and the sale waits.
  void aNotificationOfAnotherAttemptLeavesTheSaleWaiting() {
    QFETCH(QString, differs);
    Desk d;
    // The second terminal is Bola's too, so in the terminal row the money still reaches her and
    // the same balance check serves all rows.
    d.terminal("FW101", d.bola, "approved", "flutterwave");
    const QString id = d.cardSale();
    // Taken before the retry below, so in the last row it describes an attempt the sale has since
    // replaced.
    kit::Map n = d.ofSale(id);
    if (differs == "rrn") n.insert("rrn", "999999999999");
    if (differs == "stan") n.insert("stan", "999999");
    // One kobo more than the sale. A near match must not pay it.
    if (differs == "amount") n.insert("amountKobo", qint64(250001));
    // Only the serial changes and the terminal id stays as it was, so the serial alone has to show
    // that this is another terminal.
    if (differs == "terminal") n.insert("serial", "FW101");
    if (differs == "earlier attempt") QCOMPARE(d.drive.call(d.bola, "POST", "/api/counter/sales/" + id + "/card-retry", kit::Map{}).status, 200);
    const kit::Map ev = d.event(d.notify(n));
    QCOMPARE(ev.value("state").asString(), QString("credited"));
    QCOMPARE(ev.value("counterSaleId").asString(), QString());
    // The fee is worked out from the notification's own amount, because in the amount row it
    // differs from the sale's.
    QCOMPARE(d.balance(), n.value("amountKobo").asInt() - bw::merchantFeeKobo(n.value("amountKobo").asInt()));
    QCOMPARE(d.sale(id).value("status").asString(), QString("awaiting_payment"));
    QCOMPARE(d.creditsOfSale(id), 0);
  }

  // The card was charged, so the sale is paid even when its credit is refused; staff retry the credit
  // once, for the sale. A charge that comes after the cashier cancelled still pays the sale, as the
  // counter promises when it cancels.
  void aChargedCounterSaleIsPaidAndItsRefusedCreditRetriedOnce() {
    Desk d;
    const QString ghost = d.bed.ensureAccount("ghost");  // a team without a business profile yet
    d.terminal("GH1", ghost, "approved", "flutterwave");
    // This business has no menu, so the line gives a name and a price and no item id. The total is
    // again 250000, which ofSale() needs.
    const Response started = d.drive.call(ghost, "POST", "/api/counter/card-sales",
                                          kit::Map{{"businessId", ghost}, {"terminalSerial", "GH1"},
                                                   {"lines", kit::List{kit::Map{{"name", "Bag"}, {"priceKobo", qint64(250000)},
                                                                                {"quantity", qint64(1)}}}}});
    const QString id = Desk::body(started).value("saleId").asString();
    const kit::Map ev = d.event(d.notify(d.ofSale(id)));
    QCOMPARE(ev.value("state").asString(), QString("credit_refused"));
    QCOMPARE(ev.value("counterSaleId").asString(), id);
    // The customer's payment and the shop's credit are separate steps. Holding the sale back
    // because the credit failed could lead the cashier to charge the card again.
    QCOMPARE(d.sale(id).value("status").asString(), QString("paid"));
    d.put("businessProfiles/" + ghost, {{"businessName", "Ghost Shop"}});
    const QString retry = "/api/admin/pos/events/" + ev.value("key").asString() + "/retry";
    QCOMPARE(d.staff(d.dan, "POST", retry, kit::Map{}).status, 200);
    QCOMPARE(d.staff(d.dan, "POST", retry, kit::Map{}).status, 409);
    QCOMPARE(d.creditsOfSale(id), 1);
    // The retry must book the credit under the sale's own record, as the other ways do, and fill
    // in the sale's net amount. A credit tied to the event alone would leave the sale open to a
    // second one.
    QVERIFY(d.stored("posCardCredits/sale_" + id).contains("reference"));
    QCOMPARE(d.sale(id).value("netKobo").asInt(), 250000 - bw::merchantFeeKobo(250000));
    QCOMPARE(d.stored("businesses/" + ghost).value("balanceKobo").asInt(), 250000 - bw::merchantFeeKobo(250000));

    const QString cancelled = d.cardSale();
    QCOMPARE(d.drive.call(d.bola, "POST", "/api/counter/sales/" + cancelled + "/cancel", kit::Map{}).status, 200);
    // The sale is cancelled but its card details are still there, so the notification matches it.
    // The charge wins over the cancellation, and the sale ends as paid with one credit.
    QCOMPARE(d.event(d.notify(d.ofSale(cancelled))).value("state").asString(), QString("credited"));
    QCOMPARE(d.sale(cancelled).value("status").asString(), QString("paid"));
    QCOMPARE(d.creditsOfSale(cancelled), 1);
  }

  // A decline or a reversal of an unpaid sale sends it back to waiting with the card's result, so the
  // card can be tried again; a reversal of a paid sale is held for staff and moves no money.
  void declinesAndReversalsReachTheCounterSale() {
    Desk d;
    const QString id = d.cardSale();
    const kit::Map declined = d.event(d.notify(d.ofSale(id, "51")));
    QCOMPARE(declined.value("state").asString(), QString("not_credited"));
    QCOMPARE(declined.value("counterSaleId").asString(), id);
    QCOMPARE(d.sale(id).value("status").asString(), QString("awaiting_payment"));
    QCOMPARE(d.sale(id).value("cardResult").asMap().value("statusCode").asString(), QString("51"));
    QCOMPARE(d.sale(id).value("cardResult").asMap().value("status").asString(), QString("declined"));
    // Tried again on the same attempt, the card goes through.
    QCOMPARE(d.event(d.notify(d.ofSale(id))).value("state").asString(), QString("credited"));
    QCOMPARE(d.sale(id).value("status").asString(), QString("paid"));
    const kit::Map reversal = d.event(d.notify(d.ofSale(id, "00", "REVERSAL")));
    QCOMPARE(reversal.value("state").asString(), QString("reversal_review"));
    QCOMPARE(reversal.value("counterSaleId").asString(), id);
    QCOMPARE(d.sale(id).value("status").asString(), QString("paid"));
    // One net credit: the decline added nothing and the reversal took nothing away.
    QCOMPARE(d.balance(), 250000 - bw::merchantFeeKobo(250000));

    const QString uncertain = d.cardSale();
    QCOMPARE(d.page(uncertain, "timeout").status, 200);
    // A decline settles the doubt left by the timeout. The sale goes back to waiting and leaves
    // the staff's list, so nobody can mark it paid by hand from there.
    d.notify(d.ofSale(uncertain, "05"));
    QCOMPARE(d.sale(uncertain).value("status").asString(), QString("awaiting_payment"));
    QVERIFY(Desk::body(d.staff(d.dan, "GET", "/api/admin/pos/reconciliation")).value("items").asList().empty());
    d.notify(d.ofSale(uncertain, "00", "REVERSAL"));
    const kit::Map result = d.sale(uncertain).value("cardResult").asMap();
    // It is the card's result that becomes cancelled. The sale itself stays open for another try.
    QCOMPARE(result.value("status").asString(), QString("cancelled"));
    QCOMPARE(result.value("statusCode").asString(), QString());  // the reversal's 00 is no approval
    QCOMPARE(d.sale(uncertain).value("status").asString(), QString("awaiting_payment"));
    QCOMPARE(d.balance(), 250000 - bw::merchantFeeKobo(250000));
  }

  // Counter card sales count once in the month's report, however they were paid, and what the report
  // says was settled is what the ledger credited; an OlivePay sale is paid at once and settled later.
  void theReportCountsCounterCardSalesOnceAndEqualsTheLedger() {
    Desk d;
    // Four sales are open at once, three of them on the same terminal, so each notification has to
    // find its own by the card details.
    const QString byNotice = d.cardSale(), byCheck = d.cardSale(), byPage = d.cardSale(), olive = d.cardSale("OL200");
    d.notify(d.ofSale(byNotice));
    d.notify(d.ofSale(byNotice));
    // Timeout, staff check and notification all concern one sale. In the report it must be one
    // approval, with nothing left under uncertain.
    d.page(byCheck, "timeout");
    QCOMPARE(d.check(byCheck, "paid").status, 200);
    d.notify(d.ofSale(byCheck));
    // The decline before the approval is the single decline expected in the totals below.
    QCOMPARE(d.page(byPage, "decline").status, 200);
    QCOMPARE(d.page(byPage, "approve").status, 200);
    QCOMPARE(d.event(d.notify(d.ofSale(olive))).value("state").asString(), QString("received"));
    // The customer has paid, so the sale is closed at once, while the ledger has no credit for it
    // until the settlement is applied.
    QCOMPARE(d.sale(olive).value("status").asString(), QString("paid"));
    QCOMPARE(d.creditsOfSale(olive), 0);
    const kit::Map settled = Desk::body(d.staff(d.dan, "POST", "/api/admin/pos/olive/settle",
                                                kit::Map{{"rrns", d.sale(olive).value("card").asMap().value("rrn").asString()}}));
    QCOMPARE(settled.value("settled").asList().size(), 1);
    // The same RRN is applied twice. The second call succeeds as well, and the count below stays
    // at one credit.
    QCOMPARE(d.staff(d.dan, "POST", "/api/admin/pos/olive/settle",
                     kit::Map{{"rrns", d.sale(olive).value("card").asMap().value("rrn").asString()}}).status, 200);
    QCOMPARE(d.creditsOfSale(olive), 1);
    d.notify(Desk::purchase("FW100", 77'777, "910000000001"));  // a sale of the terminal alone

    qint64 ledgerGross = 0, ledgerFees = 0;
    for (const kit::Map &e : d.all("ledgerEntries")) {
      // Takes both kinds of card entry, so a counter sale booked under either one is part of the
      // comparison.
      if (e.value("kind").asString() != "pos_card" && e.value("kind").asString() != "counter_card") continue;
      for (const kit::Value &p : e.value("postings").asList()) {
        const qint64 amount = p.asMap().value("amountKobo").asInt();
        if (amount < 0) ledgerGross -= amount;
        if (p.asMap().value("account").asString() == "system:fees") ledgerFees += amount;
      }
    }
    // Four sales of 250000 and one of 77,777 come to 1,077,777 kobo. Any payment credited twice
    // would raise this.
    QCOMPARE(ledgerGross, 4 * 250000 + 77'777);
    QCOMPARE(d.balance(), ledgerGross - ledgerFees);
    const QString month = QDateTime::currentDateTimeUtc().addSecs(3600).toString("yyyy-MM");
    const kit::Map totals = Desk::body(d.staff(d.dan, "GET", "/api/admin/pos/report?month=" + month)).value("totals").asMap();
    // Five payments from more than five messages: the four counter sales and the purchase made on
    // the terminal alone.
    QCOMPARE(totals.value("approvedCount").asInt(), 5);
    QCOMPARE(totals.value("approvedKobo").asInt(), 4 * 250000 + 77'777);
    QCOMPARE(totals.value("declinedCount").asInt(), 1);
    QCOMPARE(totals.value("uncertainCount").asInt(), 0);
    QCOMPARE(totals.value("settledKobo").asInt(), ledgerGross);
    QCOMPARE(totals.value("mscKobo").asInt(), ledgerFees);
    const QStringList lines = QString::fromUtf8(d.staff(d.dan, "GET", "/api/admin/pos/report?format=csv&month=" + month).body)
                                  .split('\n', Qt::SkipEmptyParts);
    const QStringList total = lines.last().split(',');
    QCOMPARE(total.at(6), QString("5"));
    QCOMPARE(qint64(std::llround(total.at(10).toDouble() * 100)), ledgerGross);
  }

  void theEventsListFiltersAndItsCsvHoldsEveryEvent() {
    Desk d;
    d.notify(Desk::purchase("FW100", 1000, "100000000001"));
    d.notify(Desk::purchase("NOBODY2", 2000, "100000000002"));
    d.notify(Desk::purchase("FW100", 3000, "100000000003", "05"));
    // Returns the number of events the list gives for a query. An empty state or serial means no
    // filter, as the first check shows.
    const auto count = [&](const QString &query) {
      return Desk::body(d.staff(d.dan, "GET", "/api/admin/pos/events?" + query)).value("events").asList().size();
    };
    QCOMPARE(count("state=&serial="), 3);
    QCOMPARE(count("state=unassigned_terminal&serial="), 1);
    // Both the approved and the declined purchase on FW100 are listed, as the serial filter does
    // not look at the outcome.
    QCOMPARE(count("state=&serial=FW100"), 2);
    const Response csv = d.staff(d.dan, "GET", "/api/admin/pos/events.csv?state=");
    QCOMPARE(csv.status, 200);
    // One header line and three events.
    QCOMPARE(QString::fromUtf8(csv.body).split('\n', Qt::SkipEmptyParts).size(), 4);
    QVERIFY(csv.body.contains("unassigned_terminal"));
    // The export leaves the platform as a plain file, so the full card number must not be in it.
    QVERIFY(!csv.body.contains("5060990580000001234"));
  }

  void grantingAndRemovingTheDeskNeedAReasonAndWriteTheAudit() {
    Desk d;
    const QString ops = "/api/admin/pos/operators";
    // A dry run looks the person up by e-mail and returns the account, so the administrator can
    // confirm who it is. The next check makes sure it granted nothing.
    const kit::Map found = Desk::body(d.staff(d.carol, "POST", ops, kit::Map{{"identifier", "eve@example.com"}, {"dryRun", true}}));
    QCOMPARE(found.value("account").asMap().value("uid").asString(), d.eve);
    QVERIFY(!d.stored("users/" + d.eve).value("posOperator").asBool());
    QCOMPARE(d.staff(d.carol, "POST", ops, kit::Map{{"identifier", "nobody@example.com"}, {"dryRun", true}}).status, 404);
    // An empty reason, blanks and a two-letter word are all refused, so the reason has to have
    // some substance. The one of 241 characters below is too long.
    for (const QString reason : {"", "  ", "ok"}) QCOMPARE(d.staff(d.carol, "POST", ops, kit::Map{{"identifier", d.eve}, {"reason", reason}}).status, 400);
    QCOMPARE(d.staff(d.carol, "POST", ops, kit::Map{{"identifier", d.eve}, {"reason", QString(241, 'x')}}).status, 400);
    QCOMPARE(d.staff(d.carol, "POST", ops, kit::Map{{"identifier", d.eve}, {"reason", "Runs OlivePay terminals"}}).status, 200);
    const kit::Map eve = d.stored("users/" + d.eve);
    QVERIFY(eve.value("posOperator").asBool());
    // The name of the administrator who granted the right is stored with it, next to the reason
    // and the time.
    QCOMPARE(eve.value("posOperatorGrantedByName").asString(), QString("Carol Admin"));
    QCOMPARE(eve.value("posOperatorReason").asString(), QString("Runs OlivePay terminals"));
    QVERIFY(eve.value("posOperatorGrantedAt").asString().endsWith('Z'));
    QCOMPARE(d.audits("pos_operator_granted"), 1);
    // The right works from the next request on, with no further step by Eve.
    QCOMPARE(d.staff(d.eve, "GET", "/api/admin/pos/events?state=&serial=").status, 200);
    // Granting twice is a conflict, and so is granting to an administrator, who can already run
    // the desk. The audit count above would otherwise grow without any change of rights.
    QCOMPARE(d.staff(d.carol, "POST", ops, kit::Map{{"identifier", d.eve}, {"reason", "again please"}}).status, 409);
    QCOMPARE(d.staff(d.carol, "POST", ops, kit::Map{{"identifier", d.carol}, {"reason", "an admin"}}).status, 409);

    const kit::Map list = Desk::body(d.staff(d.carol, "GET", ops));
    // The operators are Dan, from the setup, and Eve. Carol is listed apart as the administrator.
    QCOMPARE(list.value("operators").asList().size(), 2);
    QCOMPARE(list.value("admins").asList().size(), 1);

    const QString remove = ops + "/" + d.eve + "/remove";
    // Taking the right away needs a reason as well. Without one the request fails and Eve keeps
    // it, as the next line checks.
    QCOMPARE(d.staff(d.carol, "POST", remove, kit::Map{{"reason", ""}}).status, 400);
    QVERIFY(d.stored("users/" + d.eve).value("posOperator").asBool());
    QCOMPARE(d.staff(d.carol, "POST", remove, kit::Map{{"reason", "Moved to support"}}).status, 200);
    QVERIFY(!d.stored("users/" + d.eve).value("posOperator").asBool());
    QCOMPARE(d.audits("pos_operator_removed"), 1);
    // Removal also takes effect at once.
    QCOMPARE(d.staff(d.eve, "GET", "/api/admin/pos/events?state=&serial=").status, 403);
  }

  void theStandInPageSendsThroughTheWebhook() {
    Desk d;
    // Starts without a stored secret, so the page has to create one before the webhook will accept
    // what it sends.
    d.bed.cloud().store().commit({Write::remove("platformSecrets/posProcessor")}, Caller::serverRights());
    // The page takes the amount in naira as text, so 2500 must arrive as 250000 kobo.
    const Response sent = d.drive.call({}, "POST", "/rails/pos/send",
                                       kit::Map{{"serial", "FW100"}, {"type", "PURCHASE"}, {"code", "00"}, {"amount", "2500"}});
    QCOMPARE(sent.status, 200);
    QCOMPARE(d.balance(), 250000 - bw::merchantFeeKobo(250000));
    // It made itself a secret; a caller without it is still refused.
    QVERIFY(!d.stored("platformSecrets/posProcessor").value("values").asMap().value("webhookSecret").asString().isEmpty());
    QCOMPARE(d.notify(Desk::purchase("FW100", 100, "123412341234"), "").status, 401);
    // Uses the secret the page created, as the one from the setup is gone. The payment is on the
    // olive terminal, so it waits for settlement.
    d.notify(Desk::purchase("OL200", 100, "123412341235"), d.stored("platformSecrets/posProcessor").value("values").asMap().value("webhookSecret").asString().toUtf8());
    const kit::Map settled = Desk::body(d.drive.call({}, "POST", "/rails/pos/settle", kit::Map{{"date", ""}}));
    // Lists just the OL200 payment. The FW100 purchase was credited when it was sent and does not
    // belong in a settlement.
    QCOMPARE(settled.value("rrns").asString(), QString("123412341235"));
  }
};

// The test class is declared in a source file and uses Q_OBJECT, so the moc output has to be
// included in this same file, after the class.
TALVIK_TEST(PosMoneyRoutesTest)
#include "tst_pos_money_routes.moc"
