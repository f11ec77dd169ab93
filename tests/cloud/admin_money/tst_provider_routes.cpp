// The money at the payment providers as staff ask the cloud for it: balances that are ledger accounts,
// the card and payout switches, and subaccount sweeps.
#include <QTest>

#include "cloud/local/api/admin/provider_sweeps.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/wallet/wallet_driver.h"
#include "kit/clock.h"
#include "support/cloud_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using talvik::test::CloudTestbed;
using wallettest::Driver;
namespace wallet = cloud::local::wallet;
namespace providers = cloud::local::providers;

using namespace Qt::StringLiterals;

namespace providertest {

kit::Map bodyOf(const cloud::local::Response &r) { return r.json ? r.json->asMap() : kit::Map{}; }
// A time the server wrote: UTC, with its zone.
bool isUtcText(const QString &text) {
  // Both ISO spellings of UTC pass. A time without a zone fails, and so does an empty string, so
  // this also proves that a time was written at all.
  return text.endsWith(u'Z') || text.endsWith(QStringLiteral("+00:00"));
}
// For replies that wrap their result in "data". The Flutterwave balance and destination check
// answer at the top level and are read with bodyOf().
kit::Map dataOf(const cloud::local::Response &r) { return bodyOf(r).value(QStringLiteral("data")).asMap(); }

// Each test, and each row of the data-driven one, starts from a new one. The bed comes first
// because the driver and the people are built from its cloud.
struct Money {
  CloudTestbed bed{true};
  Driver drive{bed.cloud()};
  QString carol = wallettest::newPerson(bed.cloud(), QStringLiteral("Carol"));
  QString ada = wallettest::newPerson(bed.cloud(), QStringLiteral("Ada"));

  Money() {
    cloud::local::runServerTransaction(bed.cloud().store(), [&](cloud::local::ServerTransaction &tx) {
      tx.set(QStringLiteral("users/") + carol, kit::Map{{"isAdmin", true}}, true);
    });
  }
  cloud::local::Response staff(const QByteArray &method, const QString &path, const kit::Value &body = {}) {
    return drive.call(carol, method, path, body);
  }
  // Reads with server rights, past the routes. A missing document comes back as an empty map,
  // which the tests use to show that nothing was stored.
  kit::Map doc(const QString &path) {
    const auto d = bed.cloud().store().get(path, cloud::local::Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  // In kobo, and 0 for an account that does not exist. Money held at a provider reads negative:
  // ₦2,000 paid in leaves psa_ at -200000. Money paid out counts the other way, so a ₦1,000 payout
  // leaves flutterwave_float at 100000.
  qint64 account(const QString &name) { return doc(QStringLiteral("ledgerAccounts/") + name).value("balanceKobo").asInt(); }
  // Someone pays naira into a person's permanent account number on the local bank page.
  void payIn(const QString &uid, qint64 naira) {
    if (drive.bankSend(drive.accountNumberOf(uid), naira).status != 200) qFatal("the bank did not send");
  }
  // Works in two steps: with confirm false it only reports what would move, and with confirm true
  // it moves the amount that check found. The default destination is the one the tests save with
  // saveConfig().
  cloud::local::Response sweep(const QString &reference, bool confirm, const QString &destination = QStringLiteral("FW-TREASURY")) {
    return staff("POST", QStringLiteral("/api/admin/flutterwave/subaccount/sweep"),
                 kit::Map{{"subaccountReference", reference}, {"destinationBarterId", destination}, {"confirm", confirm}});
  }
  // The default limits are a floor of ₦500 (50000 kobo) and an automatic maximum of ₦50,000
  // (5000000 kobo).
  cloud::local::Response saveConfig(bool enabled, const QString &destination, qint64 floor = 50000, qint64 autoMax = 5000000) {
    return staff("POST", QStringLiteral("/api/admin/flutterwave/sweep/config"),
                 kit::Map{{"enabled", enabled}, {"destinationBarterId", destination}, {"floorKobo", floor}, {"autoMaxKobo", autoMax}});
  }
  // Called last, after all the money has moved: the postings must cancel out to zero and no wallet
  // may be overdrawn. A failed QCOMPARE here returns only from this helper, but still fails the
  // test.
  void expectBooksBalance() {
    const wallet::LedgerAudit audit = wallet::auditLedger(bed.cloud().store());
    QCOMPARE(audit.postingSumKobo, 0);
    QCOMPARE(audit.imbalanceKobo, 0);
    QCOMPARE(audit.negativeWallets, 0);
  }
};

}  // namespace providertest

using providertest::bodyOf;
using providertest::dataOf;
using providertest::isUtcText;
using providertest::Money;

class ProviderRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  void everyRouteIsRefusedToPeopleWhoAreNotStaff() {
    Money m;
    // Gives Ada's subaccount a balance, so that a leaked figure or a sweep that went through would
    // be visible.
    m.payIn(m.ada, 2000);
    const QList<std::pair<QByteArray, QString>> routes{
        {"GET", "/api/admin/flutterwave/balance?detail=true"}, {"GET", "/api/admin/seerbit/pocket-balance"},
        {"GET", "/api/admin/paystack/balance"},                {"GET", "/api/admin/funding/provider"},
        {"POST", "/api/admin/funding/provider"},               {"GET", "/api/admin/payouts/provider"},
        {"POST", "/api/admin/payouts/provider"},               {"GET", "/api/admin/flutterwave/sweep/config"},
        {"POST", "/api/admin/flutterwave/sweep/config"},       {"POST", "/api/admin/flutterwave/sweep/validate-destination"},
        {"POST", "/api/admin/flutterwave/subaccount/sweep"},   {"POST", "/api/admin/flutterwave/sweeps/refresh"}};
    // One body carries the fields of all the POST routes, so that a 403 comes from who is asking
    // and not from a missing field.
    const kit::Map body{{"provider", "flutterwave"}, {"reason", "x"}, {"enabled", false}, {"destinationBarterId", "FW-1"},
                        {"floorKobo", 0}, {"autoMaxKobo", 0}, {"subaccountReference", "psa_" + m.ada}, {"confirm", true}};
    for (const auto &[method, path] : routes) {
      const auto r = m.drive.call(m.ada, method, path, method == "POST" ? kit::Value(body) : kit::Value());
      QVERIFY2(r.status == 403, qPrintable(path));
      // The status alone is not enough: the refusal must not carry the figures either.
      QVERIFY2(!bodyOf(r).contains("data") && !bodyOf(r).contains("balanceKobo"), qPrintable(path));
    }
    // The refused POSTs changed nothing: no provider switch was stored, and the ₦2,000 is still in
    // Ada's subaccount.
    QVERIFY(m.doc("walletSettings/rails").isEmpty());
    QCOMPARE(m.account("psa_" + m.ada), -200000);
  }

  // What staff see at each provider is the ledger: a transfer to Ada's account number sits in her
  // subaccount, a card payment where the card provider took it, a payout leaves the payout provider.
  void balancesAreTheLedgerAndTheSwitchesTakeEffectAtOnce() {
    Money m;
    // Empty until somebody first switches the provider.
    QCOMPARE(dataOf(m.staff("GET", "/api/admin/payouts/provider")).value("changedAt").asString(), QString());
    m.payIn(m.ada, 3000);
    const kit::Map before = bodyOf(m.staff("GET", "/api/admin/flutterwave/balance?pool=true"));
    // Flutterwave's own balance stays at 0 because the ₦3,000 sits in Ada's subaccount, which is
    // reported separately as the pool.
    QCOMPARE(before.value("balanceKobo").asInt(), 0);
    QVERIFY(!before.contains("psaPoolAsOf"));  // never counted yet
    // Asking for fresh figures counts the subaccounts now. The total held is the 300000 in the
    // pool plus the main balance of 0.
    const kit::Map counted = bodyOf(m.staff("GET", "/api/admin/flutterwave/balance?detail=true&fresh=true"));
    QCOMPARE(counted.value("psaPoolKobo").asInt(), 300000);
    QCOMPARE(counted.value("psaSubaccounts").asInt(), 1);
    QCOMPARE(counted.value("totalHeldKobo").asInt(), 300000);
    QVERIFY(counted.value("psaPoolLive").asBool());
    QVERIFY(isUtcText(counted.value("psaPoolAsOf").asString()));
    QCOMPARE(counted.value("psaBalances").asList().at(0)["reference"].asString(), "psa_" + m.ada);
    QCOMPARE(counted.value("psaBalances").asList().at(0)["availableKobo"].asInt(), 300000);
    // Without fresh, the route repeats the last count, and psaPoolLive turns false to tell staff
    // that it is not a new one.
    const kit::Map last = bodyOf(m.staff("GET", "/api/admin/flutterwave/balance?pool=true"));
    QCOMPARE(last.value("psaPoolKobo").asInt(), 300000);
    QVERIFY(!last.value("psaPoolLive").asBool());

    // The payout switch: the next withdrawal goes out through Flutterwave, with no restart.
    const auto refused = m.staff("POST", "/api/admin/payouts/provider", kit::Map{{"provider", "paystack"}, {"reason", ""}});
    // Changing the payout provider needs a reason. The refused attempt also leaves no audit entry,
    // as the count of two further down shows.
    QCOMPARE(refused.status, 400);
    const auto switched = m.staff("POST", "/api/admin/payouts/provider", kit::Map{{"provider", "flutterwave"}, {"reason", "SeerBit outage"}});
    QCOMPARE(switched.status, 200);
    QCOMPARE(dataOf(switched).value("activeProvider").asString(), QString("flutterwave"));
    QCOMPARE(dataOf(switched).value("reason").asString(), QString("SeerBit outage"));
    QVERIFY(isUtcText(dataOf(switched).value("changedAt").asString()));
    // The card switch is separate, so changing the payout provider must not mark it as changed.
    QCOMPARE(dataOf(m.staff("GET", "/api/admin/funding/provider")).value("changedAt").asString(), QString());
    const kit::Map withdraw{{"pinClient", "2"}, {"pinToken", m.drive.pinToken(m.ada)}, {"amount", 1000.0}, {"bankCode", "058"},
                            {"accountNumber", "0123456789"}, {"accountName", "ADA OBI"},
                            {"accountNameManuallyConfirmed", false}, {"idempotencyKey", Driver::newKey()}};
    QCOMPARE(m.drive.call(m.ada, "POST", "/api/wallet/withdraw/request", withdraw).status, 200);
    // The payout is carried out by queued work, so the clock is moved on before that work is run.
    m.bed.clock()->advance(3500);
    talvik::test::runQueuedWork();
    // The whole ₦1,000 left through Flutterwave, without the fee, and SeerBit's account was not
    // touched. This is what proves that the switch took effect.
    QCOMPARE(m.account("flutterwave_float"), 100000);
    QCOMPARE(m.account("seerbit_pocket"), 0);

    // The card switch: the next card payment lands in SeerBit's collections.
    QCOMPARE(m.staff("POST", "/api/admin/funding/provider", kit::Map{{"provider", "seerbit"}, {"reason", ""}}).status, 200);
    // Starting the payment is enough, because the provider is already named in this reply; the
    // card is never charged here.
    const auto started = m.drive.call(m.ada, "POST", "/api/wallet/fund/initialize", kit::Map{{"email", "ada@test.talvik"}, {"amount", 100.0}});
    QCOMPARE(bodyOf(started).value("provider").asString(), QString("seerbit"));
    const auto audit = m.bed.cloud().store().query([] {
      cloud::local::QuerySpec q;
      q.collectionPath = QStringLiteral("adminAudit");
      return q;
    }(), cloud::local::Caller::serverRights());
    // One entry for the payout switch and one for the card switch.
    QCOMPARE(int(audit.size()), 2);
    QCOMPARE(audit[0].data.value("adminId").asString(), m.carol);
    m.expectBooksBalance();
  }

  // Qt Test runs the test of the same name once for each row. The columns must match the QFETCH
  // names and types, hence the qint64 casts.
  void sweepLimitsOutOfRangeAreRefused_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<qint64>("floor");
    QTest::addColumn<qint64>("autoMax");
    QTest::addColumn<QString>("message");  // empty: saved
    // The ceiling is 100000000000 kobo, so this is one kobo past it. Both limits are equal so that
    // the rule about a maximum below the floor cannot be what refuses the row.
    QTest::newRow("past the ceiling") << false << qint64(100000000001) << qint64(100000000001) << u"Enter limits between ₦0 and ₦1,000,000,000."_s;
    QTest::newRow("negative") << false << qint64(-1) << qint64(5000000) << u"Enter limits between ₦0 and ₦1,000,000,000."_s;
    QTest::newRow("no floor with the sweep on") << true << qint64(0) << qint64(5000000) << u"With the sweep on, keep a floor of at least ₦1."_s;
    // Refused with the sweep off as well, unlike the floor of zero, which is refused only when the
    // sweep is on.
    QTest::newRow("maximum below the floor") << false << qint64(50000) << qint64(40000) << u"The automatic maximum cannot be below the floor."_s;
    QTest::newRow("no floor with the sweep off") << false << qint64(0) << qint64(5000000) << QString();
    // The smallest floor accepted with the sweep on: 100 kobo is exactly ₦1.
    QTest::newRow("a floor of a naira") << true << qint64(100) << qint64(5000000) << QString();
  }
  void sweepLimitsOutOfRangeAreRefused() {
    QFETCH(bool, enabled);
    QFETCH(qint64, floor);
    QFETCH(qint64, autoMax);
    QFETCH(QString, message);
    Money m;
    const auto r = m.saveConfig(enabled, "FW-TREASURY", floor, autoMax);
    QCOMPARE(r.status, message.isEmpty() ? 200 : 400);
    if (!message.isEmpty()) QCOMPARE(bodyOf(r).value("message").asString(), message);
  }

  void aSweepMovesExactlyWhatItsCheckFoundAndOnlyOnce() {
    Money m;
    m.payIn(m.ada, 4000);
    const QString psa = "psa_" + m.ada;
    // The destination named in the request does not stand in for a saved one.
    QCOMPARE(m.sweep(psa, false).status, 400);  // no destination saved
    QCOMPARE(m.saveConfig(true, "").status, 400);
    // A malformed destination is refused even while the scheduled sweep is off.
    QCOMPARE(m.saveConfig(false, "not a wallet").status, 400);
    // The scheduled sweep stays off for this whole test. Sweeps by hand need only the saved
    // destination.
    const auto saved = m.saveConfig(false, "FW-TREASURY");
    QCOMPARE(saved.status, 200);
    QCOMPARE(dataOf(saved).value("floorKobo").asInt(), 50000);
    QCOMPARE(dataOf(m.staff("GET", "/api/admin/flutterwave/sweep/config")).value("destinationBarterId").asString(), QString("FW-TREASURY"));
    QCOMPARE(bodyOf(m.staff("POST", "/api/admin/flutterwave/sweep/validate-destination", kit::Map{{"accountNumber", "FW-TREASURY"}}))
                 .value("resolved").asBool(), true);
    QCOMPARE(bodyOf(m.staff("POST", "/api/admin/flutterwave/sweep/validate-destination", kit::Map{{"accountNumber", "a b"}}))
                 .value("resolved").asBool(), false);

    QCOMPARE(m.sweep(psa, true).status, 409);  // never checked
    // Naming any destination but the saved one is a conflict, even for a check that moves nothing.
    QCOMPARE(m.sweep(psa, false, "FW-ELSEWHERE").status, 409);  // a destination the request names
    QCOMPARE(m.sweep("psa_nobody", false).status, 404);
    // The check finds the full ₦4,000. The saved floor of ₦500 is not held back from a sweep by
    // hand.
    QCOMPARE(dataOf(m.sweep(psa, false)).value("wouldMoveKobo").asInt(), 400000);
    // Money that arrives after the check stays for the next sweep.
    m.payIn(m.ada, 500);
    const auto moved = m.sweep(psa, true);
    QCOMPARE(moved.status, 200);
    QCOMPARE(dataOf(moved).value("moved").asBool(), true);
    QCOMPARE(dataOf(moved).value("movedKobo").asInt(), 400000);
    // 4,000 + 500 - 4,000 naira leaves ₦500 in the subaccount, negative because it is money held.
    QCOMPARE(m.account(psa), -50000);
    QCOMPARE(m.account("fwwallet_FW-TREASURY"), -400000);
    // Counted before the retry, so that the comparison after it shows the repeat wrote nothing to
    // the ledger.
    const qint64 entries = wallet::auditLedger(m.bed.cloud().store()).entries;
    QCOMPARE(dataOf(m.sweep(psa, true)), dataOf(moved));  // the retry is answered as the first
    QCOMPARE(wallet::auditLedger(m.bed.cloud().store()).entries, entries);
    const auto sweeps = m.bed.cloud().store().query([] {
      cloud::local::QuerySpec q;
      q.collectionPath = QStringLiteral("flutterwaveSweeps");
      return q;
    }(), cloud::local::Caller::serverRights());
    QCOMPARE(int(sweeps.size()), 1);
    QCOMPARE(sweeps[0].data.value("requestedBy").asString(), m.carol);
    // A sweep moves money between two places that both count as held: 400000 in the main wallet
    // plus 50000 in the subaccount.
    QCOMPARE(bodyOf(m.staff("GET", "/api/admin/flutterwave/balance?pool=true&fresh=true")).value("totalHeldKobo").asInt(), 450000);
    m.expectBooksBalance();
  }

  // The hourly job: floor and auto-max decide, once a subaccount a day, and a second run moves nothing.
  void theScheduledSweepMovesBetweenTheLimitsAndProposesTheRest() {
    Money m;
    const QString bola = wallettest::newPerson(m.bed.cloud(), QStringLiteral("Bola"));
    const QString cy = wallettest::newPerson(m.bed.cloud(), QStringLiteral("Cy"));
    m.payIn(m.ada, 300);       // below the floor of ₦500
    m.payIn(bola, 20000);      // between the limits
    m.payIn(cy, 80000);        // above the auto-max of ₦50,000
    // Taken once and given to each run, so that they all fall on the same day, which the limit of
    // one sweep a day depends on.
    const QDateTime now = kit::Clock::nowUtc();
    QCOMPARE(providers::runScheduledSweep(m.bed.cloud().store(), now).swept, 0);  // off
    QCOMPARE(m.saveConfig(true, "FW-TREASURY").status, 200);
    // Ada's 30000 kobo is under the floor and stays, Bola's 2000000 is between the limits and
    // moves, and Cy's 8000000 is over the maximum and becomes a proposal for staff.
    const providers::SweepRun run = providers::runScheduledSweep(m.bed.cloud().store(), now);
    QCOMPARE(run.swept, 1);
    QCOMPARE(run.movedKobo, 2000000);
    QCOMPARE(run.proposed, 1);
    QCOMPARE(m.account("psa_" + bola), 0);
    QCOMPARE(m.account("psa_" + m.ada), -30000);
    QCOMPARE(m.account("psa_" + cy), -8000000);
    // 100000 kobo is again between the limits, so only the sweep already made that day keeps it in
    // place. Cy's proposal is not made a second time either.
    m.payIn(bola, 1000);
    const providers::SweepRun again = providers::runScheduledSweep(m.bed.cloud().store(), now);
    QCOMPARE(again.swept, 0);
    QCOMPARE(again.proposed, 0);
    QCOMPARE(m.account("psa_" + bola), -100000);
    // The proposal's id ends in the date one hour ahead of UTC, so from 23:00 UTC it already
    // carries the next day. Using the plain UTC date would miss the document in that last hour.
    const kit::Map proposal = m.doc("flutterwaveSweepProposals/psa_" + cy + "_" + now.addSecs(3600).toString("yyyy-MM-dd"));
    QCOMPARE(proposal.value("availableKobo").asInt(), 8000000);
    QCOMPARE(proposal.value("status").asString(), QString("awaiting_admin"));

    // A manual sweep of the proposed subaccount closes its proposal.
    QCOMPARE(dataOf(m.sweep("psa_" + cy, false)).value("wouldMoveKobo").asInt(), 8000000);
    // Moves ₦80,000 although the automatic maximum is ₦50,000, because the limits bind the
    // scheduled job and not a sweep that staff confirm. The check just above is needed first.
    const auto moved = m.sweep("psa_" + cy, true);
    QCOMPARE(dataOf(moved).value("chunks").asInt(), 1);
    QCOMPARE(m.doc("flutterwaveSweepProposals/psa_" + cy + "_" + now.addSecs(3600).toString("yyyy-MM-dd")).value("status").asString(),
             QString("swept"));
    m.expectBooksBalance();
  }
};

TALVIK_TEST(ProviderRoutesTest)
#include "tst_provider_routes.moc"
