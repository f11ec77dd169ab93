/*
 * Sends money out of a business wallet through the server's own routes, then checks the replies,
 * the balances and the books. The fixture sets up the same funded shop for each test, so expected
 * balances are worked out from one starting figure. Payments are built in one place and posted to
 * the spend route, and the tests then look at the stored documents with the server's rights. Tests
 * that move money, or try to, mostly end with an audit of the whole ledger. The last test reads
 * through the members' own clients instead, since the access rules are what it is about.
 */
#include <QTest>

#include "../business/team_bed.h"
#include "cloud/local/api/common/business_wallet.h"
#include "cloud/local/api/wallet_ledger.h"
#include "kit/clock.h"
#include "support/test_main.h"

using teamtest::Caller;
using teamtest::TeamBed;
namespace wallet = cloud::local::wallet;
namespace business_wallet = cloud::local::business_wallet;

namespace {

// Ada's verified business, its wallet on and ₦98,500 in it (₦100,000 paid in less the merchant fee);
// Bola manages, Carl is staff, Dayo is a customer. Kemi runs another verified business.
struct SpendShop : TeamBed {
  // Made while members are initialised, after the `TeamBed` base and before the constructor body,
  // which already needs this uid for the profile.
  QString kemi = bed.ensureAccount("kemi");
  SpendShop() {
    put("businessProfiles/" + ada, {{"businessName", "Ada Foods"}, {"status", "verified"}});
    put("businessProfiles/" + kemi, {{"businessName", "Kemi Stores"}, {"status", "verified"}});
    put("users/" + kemi, {{"displayName", "Kemi A."}});
    put("businessMembers/" + ada + "/roster/" + bola, {{"uid", bola}, {"role", "manager"}, {"status", "active"}});
    put("businessMembers/" + ada + "/roster/" + carl, {{"uid", carl}, {"role", "staff"}, {"status", "active"}});
    // The order matters from here: the account number is refused until the owner has consented,
    // and the deposit needs the number.
    turnOn(ada);
    const QString number =
        TeamBed::body(drive.call(ada, "GET", "/api/wallet/business/" + ada + "/virtual-account")).value("accountNumber").asString();
    // The run stops here because later balances are computed from this deposit, and without it
    // they would fail for a misleading reason.
    if (drive.bankSend(number, 100000).status != 200) qFatal("funding failed");
  }
  void turnOn(const QString &businessId) {
    const QString now = kit::isoUtc(kit::Clock::nowUtc());
    // What marks the wallet as on is the consent record. No balance is written here, as the
    // figures come from payments.
    put("businesses/" + businessId,
        {{"ownerUid", businessId}, {"consentedAt", now}, {"consentVersion", business_wallet::consentVersion},
         {"freezePercent", 0}, {"riskPoolPercent", 10}, {"updatedAt", now}});
  }
  kit::Map spendBody(const QString &who, const QString &recipient, const kit::Value &naira, const QString &key,
                     const QString &recipientBusiness = {}) {
    // The PIN token is asked for anew for each body, also when a test repeats a payment under the
    // same key.
    kit::Map b{{"pinClient", "2"}, {"pinToken", drive.pinToken(who)}, {"businessId", ada}, {"recipientUid", recipient}};
    // With this field the money is for the recipient's business, without it for the person, even
    // where both have the same uid.
    if (!recipientBusiness.isEmpty()) b.insert("recipientBusinessId", recipientBusiness);
    b.insert("amount", naira);
    b.insert("purpose", "supplier");
    b.insert("narration", "Rice for the week");
    b.insert("idempotencyKey", key);
    return b;
  }
  // The default key is made afresh at each call, so two calls with equal arguments are two
  // payments. A test of repeats has to pass its own key.
  cloud::local::Response spend(const QString &who, const QString &recipient, const kit::Value &naira,
                               const QString &key = wallettest::Driver::newKey(), const QString &recipientBusiness = {}) {
    return post(who, "/api/business/spend", spendBody(who, recipient, naira, key, recipientBusiness));
  }
  kit::Map allowance(const QString &who) {
    return TeamBed::body(drive.call(who, "GET", "/api/business/" + ada + "/spend-allowance")).value("data").asMap();
  }
  qint64 businessBalance(const QString &id) { return stored("businesses/" + id).value("balanceKobo").asInt(); }
  QList<kit::Map> books(const QString &collection) {
    cloud::local::QuerySpec q;
    q.collectionPath = collection;
    QList<kit::Map> out;
    for (const auto &d : bed.cloud().store().query(q, Caller::serverRights())) out << d.data;
    return out;
  }
  void expectBooksBalance() {
    // Three separate checks: the postings add up to zero, no imbalance is found, and no wallet is
    // below zero.
    const wallet::LedgerAudit audit = wallet::auditLedger(bed.cloud().store());
    QCOMPARE(audit.postingSumKobo, 0);
    QCOMPARE(audit.imbalanceKobo, 0);
    QCOMPARE(audit.negativeWallets, 0);
  }
};

// In kobo: ₦100,000 paid in less the merchant fee of 1.5%, which is ₦1,500 and under its ₦2,000
// cap. That leaves 9,850,000.
const qint64 fundedKobo = 10000000 - 150000;

}  // namespace

class TestBusinessSpendRoutes : public QObject {
  Q_OBJECT

 private slots:
  // What each member may send today, as the server works it out.
  void theAllowanceFollowsTheRole() {
    SpendShop s;
    const kit::Map owner = s.allowance(s.ada);
    QCOMPARE(owner.value("role").asString(), QString("owner"));
    QCOMPARE(owner.value("canSpend").asBool(), true);
    // For the owner the field is absent, not zero, since zero would read as a limit already used
    // up.
    QVERIFY(!owner.contains("remainingTodayKobo"));
    QCOMPARE(owner.value("balanceKobo").asInt(), fundedKobo);
    const kit::Map manager = s.allowance(s.bola);
    QCOMPARE(manager.value("canSpend").asBool(), true);
    // The roster entry names no limit, so the default applies, and with nothing spent yet the
    // whole of it remains.
    QCOMPARE(manager.value("dailyLimitKobo").asInt(), business_wallet::defaultManagerDailyLimitKobo);
    QCOMPARE(manager.value("remainingTodayKobo").asInt(), business_wallet::defaultManagerDailyLimitKobo);
    // Staff get an answer that says they cannot spend, where someone outside the team gets a 403
    // and a call without an account a 401.
    const kit::Map staff = s.allowance(s.carl);
    QCOMPARE(staff.value("role").asString(), QString("staff"));
    QCOMPARE(staff.value("canSpend").asBool(), false);
    // Who may not spend the wallet does not read its balance either; who may, does.
    QCOMPARE(staff.value("balanceKobo").asInt(), 0);
    QCOMPARE(staff.value("heldKobo").asInt(), 0);
    QCOMPARE(manager.value("balanceKobo").asInt(), fundedKobo);
    QCOMPARE(s.drive.call(s.dayo, "GET", "/api/business/" + s.ada + "/spend-allowance").status, 403);
    QCOMPARE(s.drive.call({}, "GET", "/api/business/" + s.ada + "/spend-allowance").status, 401);
  }

  // One commit moves the money: the business pays amount and fee, the person gets the amount, and the
  // books carry the payment, its fee and the wallet's record, all under one base.
  void theOwnerPaysAPersonInOneCommit() {
    SpendShop s;
    const QString key = wallettest::Driver::newKey();
    const cloud::local::Response paid = s.spend(s.ada, s.dayo, 2500.5, key);
    QCOMPARE(paid.status, 200);
    const kit::Map reply = TeamBed::body(paid);
    // ₦2,500.50 is 250,050 kobo. The fee is pinned to 1,000 kobo on the next line, so the sums
    // below rest on a known number and not just on the server's own function.
    const qint64 fee = business_wallet::spendFeeKobo(250050);
    QCOMPARE(fee, qint64(1000));
    QCOMPARE(reply.value("feeKobo").asInt(), fee);
    const kit::Map receipt = reply.value("receipt").asMap();
    QCOMPARE(receipt.value("amountKobo").asInt(), 250050);
    QCOMPARE(receipt.value("totalChargeKobo").asInt(), 250050 + fee);
    QCOMPARE(receipt.value("recipientName").asString(), QString("Dayo O."));
    QCOMPARE(receipt.value("purposeLabel").asString(), QString("Paying a supplier"));
    // The fee comes on top of the amount: the wallet loses 251,050 kobo while Dayo receives the
    // full 250,050.
    QCOMPARE(s.businessBalance(s.ada), fundedKobo - 250050 - fee);
    QCOMPARE(s.drive.balanceOf(s.dayo), 250050);

    const QString reference = reply.value("reference").asString();
    QVERIFY(reference.startsWith("business_spend_") && reference.endsWith("_out"));
    // Dropping the four characters of "_out" gives the base. The wallet's record is found under it
    // with "_debit", and the fee's entry ends in "_fee".
    const QString base = reference.chopped(4);
    const kit::Map record = s.stored("businessWalletTransactions/" + base + "_debit");
    QCOMPARE(record.value("actorUid").asString(), s.ada);
    QCOMPARE(record.value("actorRole").asString(), QString("owner"));
    QCOMPARE(record.value("counterpartyName").asString(), QString("Dayo O."));
    // The balance noted in the record must be the one after both amount and fee, as no other
    // payment has happened since.
    QCOMPARE(record.value("balanceAfterKobo").asInt(), s.businessBalance(s.ada));
    QCOMPARE(record.value("narration").asString(), QString("Rice for the week"));
    QStringList references;
    // Funding the shop has already booked a merchant fee as a debit, so the direction alone would
    // let in one entry too many. The reference prefix keeps just this payment's entries.
    for (const kit::Map &e : s.books("businessTransactions"))
      if (e.value("direction").asString() == "debit" && e.value("reference").asString().startsWith("business_spend_"))
        references << e.value("reference").asString() + ":" + QString::number(e.value("amountKobo").asInt());
    // Sorting puts "_fee" before "_out", whatever order the store returned them in.
    references.sort();
    QCOMPARE(references, QStringList({base + "_fee:1000", base + "_out:250050"}));

    // The same request under the same key is answered again without paying twice.
    const cloud::local::Response again = s.spend(s.ada, s.dayo, 2500.5, key);
    QCOMPARE(again.status, 200);
    QCOMPARE(TeamBed::body(again).value("reference").asString(), reference);
    QCOMPARE(s.drive.balanceOf(s.dayo), 250050);
    // The key is bound to the request: another amount or recipient under it is refused.
    QCOMPARE(s.spend(s.ada, s.dayo, 2600.0, key).status, 409);
    QCOMPARE(s.spend(s.ada, s.bola, 2500.5, key).status, 409);
    // A balance of zero shows that the refused request for Bola paid him nothing under the reused
    // key.
    QCOMPARE(s.drive.balanceOf(s.bola), 0);
    s.expectBooksBalance();
  }

  // Every refusal leaves the wallet, the recipient and the books as they were.
  void refusalsMoveNothing_data() {
    QTest::addColumn<QString>("who");
    // Names the one thing to change before the payment, and is empty where the caller or the
    // amount is reason enough for the refusal.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<double>("naira");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("staff") << "carl" << "" << 100.0 << 403 << "Only the owner and managers can send money from the business wallet.";
    QTest::newRow("a customer") << "dayo" << "" << 100.0 << 403 << "You are not part of this business.";
    QTest::newRow("no PIN") << "ada" << "nopin" << 100.0 << 403 << QString(wallet::pinNeeded);
    // ₦100.005 would be 10,000.5 kobo. Money is kept in whole kobo, so the amount is refused and
    // not rounded.
    QTest::newRow("three decimals") << "ada" << "" << 100.005 << 400 << QString(wallet::badAmount);
    QTest::newRow("nothing") << "ada" << "" << 0.0 << 400 << QString(wallet::badAmount);
    // The amount equals the whole balance, yet it is refused because the fee has to fit as well.
    // The message states what is available, not what is lacking.
    QTest::newRow("over the wallet") << "ada" << "" << 98500.0 << 402 << "The business wallet has ₦98,500.00 available.";
    // The limit set for this row is 50,000 kobo, which is the ₦500.00 in the message. The wallet
    // itself could pay the ₦1,000.
    QTest::newRow("over the manager's limit") << "bola" << "limit" << 1000.0
                                              << 403 << "That is over your remaining daily limit of ₦500.00.";
    QTest::newRow("wallet off") << "ada" << "off" << 100.0 << 409 << "Turn on your Business Wallet first.";
    QTest::newRow("unknown person") << "ada" << "ghost" << 100.0 << 404 << "We could not find that person.";
    QTest::newRow("no key") << "ada" << "nokey" << 100.0 << 400 << "This payment needs an idempotency key.";
  }
  void refusalsMoveNothing() {
    QFETCH(QString, who);
    QFETCH(QString, setup);
    QFETCH(double, naira);
    QFETCH(int, status);
    QFETCH(QString, message);
    SpendShop s;
    // The table is filled before any shop exists, so it holds short names that are turned into
    // this shop's uids here.
    const QHash<QString, QString> uids{{"ada", s.ada}, {"bola", s.bola}, {"carl", s.carl}, {"dayo", s.dayo}};
    const QString caller = uids.value(who);
    if (setup == "limit")
      s.put("businessMembers/" + s.ada + "/roster/" + s.bola, {{"dailyLimitKobo", 50000}});
    // Clearing the consent time is enough to turn the wallet off. The money stays in it, so the
    // refusal is not about the balance.
    if (setup == "off") s.put("businesses/" + s.ada, {{"consentedAt", ""}});
    const qint64 before = s.businessBalance(s.ada);
    const int booksBefore = s.books("businessTransactions").size();
    // A missing key is sent as an empty string, while the PIN token is taken out of the body
    // altogether further down.
    kit::Map body = s.spendBody(caller, setup == "ghost" ? QString("nobody_here") : s.dayo, naira,
                                setup == "nokey" ? QString() : wallettest::Driver::newKey());
    if (setup == "nopin") body.remove("pinToken");
    const cloud::local::Response refused = s.post(caller, "/api/business/spend", body);
    QCOMPARE(refused.status, status);
    // The text is compared as well as the status, since several rows share a status: 403 alone
    // would not tell a wrong role from a missing PIN or a spent limit.
    QCOMPARE(TeamBed::body(refused).value("message").asString(), message);
    QCOMPARE(s.businessBalance(s.ada), before);
    QCOMPARE(s.drive.balanceOf(s.dayo), 0);
    QCOMPARE(s.books("businessTransactions").size(), booksBefore);
    s.expectBooksBalance();
  }

  // A manager's payments add up over the business day; the next one past the limit is refused, and the
  // fee counts against it.
  void theManagersDayAddsUp() {
    SpendShop s;
    // ₦3,000 for the day. The role and status given by the fixture still hold, as the payments
    // below are accepted from a manager.
    s.put("businessMembers/" + s.ada + "/roster/" + s.bola, {{"dailyLimitKobo", 300000}});
    // ₦1,990 and a ₦10 fee use exactly ₦2,000 of the limit, which leaves ₦1,000.
    QCOMPARE(s.spend(s.bola, s.dayo, 1990.0).status, 200);
    const kit::Map left = s.allowance(s.bola);
    QCOMPARE(left.value("spentTodayKobo").asInt(), 200000);
    QCOMPARE(left.value("remainingTodayKobo").asInt(), 100000);
    // ₦995 alone would fit in the ₦1,000 left, but with its ₦10 fee it comes to ₦1,005.
    const cloud::local::Response over = s.spend(s.bola, s.dayo, 995.0);
    QCOMPARE(over.status, 403);
    QCOMPARE(TeamBed::body(over).value("message").asString(), QString("That is over your remaining daily limit of ₦1,000.00."));
    // ₦990 and the fee come to exactly ₦1,000: reaching the limit is allowed, passing it is not.
    // It also shows that the refused payment used up nothing.
    QCOMPARE(s.spend(s.bola, s.dayo, 990.0).status, 200);
    QCOMPARE(s.allowance(s.bola).value("remainingTodayKobo").asInt(), 0);
    // The owner has no daily limit.
    QCOMPARE(s.spend(s.ada, s.dayo, 60000.0).status, 200);
    s.expectBooksBalance();
  }

  // Paying a business: its business wallet takes the money (less its merchant fee) when it is on, its
  // owner's wallet when not; unverified businesses and the payer itself cannot be paid.
  void aBusinessIsPaidInItsOwnWallet() {
    SpendShop s;
    // Kemi's business wallet is still off, so her personal wallet receives the ₦1,000 in full,
    // with no merchant fee taken.
    QCOMPARE(s.spend(s.ada, s.kemi, 1000.0, wallettest::Driver::newKey(), s.kemi).status, 200);
    QCOMPARE(s.drive.balanceOf(s.kemi), 100000);
    s.turnOn(s.kemi);
    const cloud::local::Response paid = s.spend(s.ada, s.kemi, 2000.0, wallettest::Driver::newKey(), s.kemi);
    QCOMPARE(paid.status, 200);
    QCOMPARE(TeamBed::body(paid).value("receipt").asMap().value("recipientName").asString(), QString("Kemi Stores"));
    // Of ₦2,000 the merchant fee takes 1.5%, 3,000 kobo, so 197,000 arrive. The personal balance
    // checked next must still be the 100,000 from the first payment.
    QCOMPARE(s.businessBalance(s.kemi), 200000 - business_wallet::merchantFeeKobo(200000));
    QCOMPARE(s.drive.balanceOf(s.kemi), 100000);
    // The payer's record names the business that was paid, not just its owner, found by swapping
    // "_out" for "_debit" in the reference.
    QCOMPARE(s.stored("businessWalletTransactions/" + TeamBed::body(paid).value("reference").asString().chopped(4) + "_debit")
                 .value("counterpartyBusinessId").asString(),
             s.kemi);
    QCOMPARE(s.spend(s.ada, s.ada, 10.0, wallettest::Driver::newKey(), s.ada).status, 400);
    // A business that is no longer verified answers 404, like a recipient who does not exist, even
    // though its wallet is on and has been paid before.
    s.put("businessProfiles/" + s.kemi, {{"status", "pending"}});
    QCOMPARE(s.spend(s.ada, s.kemi, 10.0, wallettest::Driver::newKey(), s.kemi).status, 404);
    s.expectBooksBalance();
  }

  // The fee the app is told about is the fee the server charges.
  void theScheduleStatesTheSpendFee() {
    SpendShop s;
    const kit::Map rule = TeamBed::body(s.drive.call(s.ada, "GET", "/api/wallet/fees"))
                              .value("schedule").asMap().value("businessSpend").asMap();
    // Compared with the server's constants rather than with numbers, so the published schedule has
    // to follow when a rate, floor or cap changes.
    QCOMPARE(rule.value("rateBps").asInt(), business_wallet::spendRateBps);
    QCOMPARE(rule.value("floorKobo").asInt(), business_wallet::spendFloorKobo);
    QCOMPARE(rule.value("capKobo").asInt(), business_wallet::spendCapKobo);
  }

  // Nobody reads or writes a member's day tally; the wallet's records are the owner's and managers'.
  void theRecordsAreTheServers() {
    SpendShop s;
    // A payment is made first, so that there is a wallet record for the queries below to be
    // granted or refused.
    QCOMPARE(s.spend(s.ada, s.dayo, 100.0).status, 200);
    // The query is narrowed to this business, so a refusal comes from the caller's role and not
    // from asking for other businesses' records.
    const auto q = [&](cloud::Firestore &db, const char *c) {
      return db.collection(c).where("businessId", "==", s.ada).get();
    };
    auto &bola = s.bed.client("bola").firestore();
    auto &carl = s.bed.client("carl").firestore();
    auto &dayo = s.bed.client("dayo").firestore();
    QCOMPARE(s.attempt(q(bola, "businessWalletTransactions")), QString("no error"));
    QCOMPARE(s.attempt(q(carl, "businessWalletTransactions")), QString("permission-denied"));
    QCOMPARE(s.attempt(q(dayo, "businessWalletTransactions")), QString("permission-denied"));
    // This is the owner's own client: even the owner is refused the day tallies, although the same
    // person may spend from the wallet without a limit.
    QCOMPARE(s.attempt(q(s.bed.firestore(), "businessSpendDays")), QString("permission-denied"));
  }
};

TALVIK_TEST(TestBusinessSpendRoutes)
#include "tst_business_spend_routes.moc"
