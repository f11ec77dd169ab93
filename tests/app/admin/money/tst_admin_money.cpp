// The console's view of the money at the payment providers, over a cloud whose ledger holds it: the
// dashboard's balance cards and provider switches, and the payments page with its sweep.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include "app/admin/admin_service.h"
#include "app/admin/console/admin_money_section.h"
#include "app/admin/console/funding_provider_panel.h"
#include "app/admin/console/admin_payments_screen.h"
#include "app/admin/console/admin_provider_records.h"
#include "app/admin/pool_withdraw_dialog.h"
#include "app/common/text/format_kobo.h"
#include "cloud/local/api/admin/provider_accounts.h"
#include "cloud/local/api/wallet_ledger.h"
#include "kit/ui/motion.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using kit::test::await;
namespace wallet = cloud::local::wallet;

namespace admin_money_tests {

// Carol, staff, signed in; Ada's payout subaccount holds what someone paid into her account number.
QString seedStaff(talvik::test::CloudTestbed &bed) {
  const QString carol = bed.signInAs(u"carol"_s);
  await(bed.admin().doc(u"users/"_s + carol).set({{"displayName", "Carol"}, {"isAdmin", true}}, cloud::SetOptions::mergeAll()));
  return carol;
}

void payIntoSubaccount(talvik::test::CloudTestbed &bed, const QString &uid, qint64 kobo) {
  cloud::local::runServerTransaction(bed.cloud().store(), [&](cloud::local::ServerTransaction &tx) {
    wallet::Ledger(tx).post(u"bank_transfer"_s, wallet::newReference(u"BNK"_s),
                            {{wallet::systemAccount(cloud::local::providers::subaccountOf(uid)), -kobo}, {wallet::walletAccount(uid), kobo}});
    cloud::local::providers::noteSubaccount(tx, uid);
  });
}

qint64 account(talvik::test::CloudTestbed &bed, const QString &name) {
  const auto d = bed.cloud().store().get(u"ledgerAccounts/"_s + name, cloud::local::Caller::serverRights());
  return d ? d->data.value(u"balanceKobo"_s).asInt() : 0;
}

}  // namespace admin_money_tests

using namespace admin_money_tests;

class AdminMoneyTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { kit::Motion::setEnabled(false); }

  void koboReadsAsNaira_data() {
    QTest::addColumn<qint64>("kobo");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << u"₦0"_s;
    QTest::newRow("five kobo") << qint64(5) << u"₦0.05"_s;
    QTest::newRow("fifty kobo") << qint64(50) << u"₦0.50"_s;
    QTest::newRow("one naira") << qint64(100) << u"₦1"_s;
    QTest::newRow("thousands") << qint64(150000) << u"₦1,500"_s;
    QTest::newRow("with kobo") << qint64(150050) << u"₦1,500.50"_s;
    QTest::newRow("millions") << qint64(123456789) << u"₦1,234,567.89"_s;
    QTest::newRow("a million naira") << qint64(100000000) << u"₦1,000,000"_s;
    QTest::newRow("negative with kobo") << qint64(-150050) << u"₦-1,500.50"_s;
    QTest::newRow("negative whole") << qint64(-200) << u"₦-2"_s;
    QTest::newRow("negative below a naira") << qint64(-50) << u"₦-0.50"_s;
  }
  void koboReadsAsNaira() {
    QFETCH(qint64, kobo);
    QFETCH(QString, text);
    QCOMPARE(formatKobo(kobo), text);
    // The system's regional settings never change it.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(formatKobo(kobo), text);
    QLocale::setDefault(before);
  }

  void recordsReadTheServersReplies() {
    AdminFundingProvider none = AdminFundingProvider::fromMap({});
    QCOMPARE(none.label(), u"SeerBit"_s);
    QVERIFY(!none.isFlutterwave());
    QCOMPARE(AdminFundingProvider::fromMap({{"activeProvider", "Flutterwave"}}).label(), u"SeerBit"_s);
    QVERIFY(AdminFundingProvider::fromMap({{"activeProvider", "flutterwave"}}).isFlutterwave());

    AdminProviderBalanceValue v;
    v.ledgerBalanceKobo = 150000;
    v.balanceKobo = 100000;
    QCOMPARE(v.unsettledKobo(), 50000);
    v.ledgerBalanceKobo = 90000;
    QCOMPARE(v.unsettledKobo(), 0);
    v.ledgerBalanceKobo.reset();
    QCOMPARE(v.unsettledKobo(), 0);

    const AdminPsaPool pool = AdminPsaPool::fromMap(
        {{"psaPoolAsOf", "yesterday"}, {"psaBalances", kit::List{kit::Value(qint64(5)), kit::Map{{"reference", "psa_a"}, {"availableKobo", 7}}}}});
    QVERIFY(!pool.psaPoolAsOf);
    QCOMPARE(pool.psaBalances.size(), 1);
    QVERIFY(!pool.balanceKobo);
    QVERIFY_THROWS_EXCEPTION(kit::FormatError, AdminPsaPool::fromMap({{"balanceKobo", "lots"}}));
    const AdminSweepConfig config = AdminSweepConfig::fromMap({});
    QCOMPARE(config.floorKobo, 50000);
    QCOMPARE(config.autoMaxKobo, 5000000);
    QCOMPARE(AdminSweepProposal::fromMap({}).status, u"awaiting_admin"_s);

    QCOMPARE(AdminService::shortError(u"Exception: Sign in again."_s), u"Sign in again."_s);
    QCOMPARE(AdminService::shortError(u"Connection TimeOut after 70s"_s), u"it timed out."_s);
    QCOMPARE(AdminService::shortError(u"refused"_s), u"refused."_s);
    const QString longText(200, u'x');
    QCOMPARE(AdminService::shortError(longText), QString(117, u'x') + u"..."_s);
  }

  void thePoolSaysWhenItWasCounted_data() {
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<QString>("text");
    QTest::newRow("one minute") << qint64(60) << u"Counted 1 minutes ago."_s;
    QTest::newRow("ninety minutes") << qint64(90 * 60) << u"Counted 1 hour ago."_s;
    QTest::newRow("a day less a minute") << qint64(24 * 3600 - 60) << u"Counted 23 hours ago."_s;
    QTest::newRow("a day") << qint64(24 * 3600) << u"Counted 1 day ago."_s;
    QTest::newRow("three days") << qint64(3 * 24 * 3600) << u"Counted 3 days ago."_s;
    QTest::newRow("in the future") << qint64(-600) << u"Counted moments ago."_s;
  }
  void thePoolSaysWhenItWasCounted() {
    QFETCH(qint64, secondsAgo);
    QFETCH(QString, text);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    AdminPsaPool pool;
    pool.psaPoolAsOf = now.addSecs(-secondsAgo);
    QCOMPARE(poolAsOfLabel(pool, now), text);
    pool.psaPoolLive = true;
    QCOMPARE(poolAsOfLabel(pool, now), u"Counted just now."_s);
    pool.psaPoolAsOf.reset();
    QCOMPARE(poolAsOfLabel(pool, now), u"The pool has not been counted yet."_s);
  }

  // The dashboard reads the providers' balances from the ledger, and switching a rail changes only it.
  void theDashboardShowsProviderBalancesAndSwitchesOneRail() {
    talvik::test::AppScreenFixture f({}, QSize(720, 1200));
    seedStaff(f.bed);
    cloud::local::runServerTransaction(f.bed.cloud().store(), [&](cloud::local::ServerTransaction &tx) {
      wallet::Ledger(tx).post(u"test"_s, u"TST-1"_s, {{wallet::systemAccount(u"seerbit_pocket"_s), -1234550}, {wallet::systemAccount(u"fees"_s), 1234550}});
    });
    auto service = std::make_shared<AdminService>();
    auto *section = f.open<AdminMoneySection>([service] { return new AdminMoneySection(service); });
    TRY_COMPARE(section->seerbitCard()->amountText(), u"₦12,345.50"_s);
    QVERIFY(section->seerbitCard()->captionText().startsWith(u"As of "_s));
    TRY_COMPARE(section->flutterwaveCard()->amountText(), u"₦0.00"_s);
    QCOMPARE(section->flutterwaveCard()->unsettledText(), QString());
    // The assistant pool follows its ledger account live.
    QVERIFY(!section->kesuPoolCard()->withdrawButton()->isEnabled());
    cloud::local::runServerTransaction(f.bed.cloud().store(), [&](cloud::local::ServerTransaction &tx) {
      wallet::Ledger(tx).post(u"test"_s, u"TST-2"_s, {{wallet::systemAccount(u"card_clearing"_s), -2000000}, {wallet::systemAccount(u"kesu_pool"_s), 2000000}});
    });
    TRY_COMPARE(section->kesuPoolCard()->amountText(), u"₦20,000.00"_s);
    QVERIFY(section->kesuPoolCard()->withdrawButton()->isEnabled());
    QCOMPARE(section->feeRevenueCard()->amountText(), u"₦12,345.50"_s);

    AdminService admin;
    auto *cards = f.open<FundingProviderPanel>([&admin] { return new FundingProviderPanel(admin, false); });
    TRY_COMPARE(cards->state(), u"shown"_s);
    // The local cloud's deployed card provider is not one the switch offers: it reads as SeerBit.
    QCOMPARE(cards->sinceText(), u"Never switched - using the deployed default"_s);
    QCOMPARE(cards->switchButton()->text(), u"Switch to Flutterwave"_s);
    auto dialog = [&f] { return f.nav->findChild<QWidget *>(u"switchProviderDialog"_s); };
    // Cancelling sends nothing.
    QTest::mouseClick(cards->switchButton(), Qt::LeftButton);
    TRY_VERIFY(dialog() && dialog()->isVisible());
    for (auto *b : dialog()->findChildren<QPushButton *>())
      if (b->text() == u"Cancel"_s) QTest::mouseClick(b, Qt::LeftButton);
    TRY_VERIFY(!dialog() || !dialog()->isVisible());
    QVERIFY(cards->switchButton()->isEnabled());
    QCOMPARE(cards->sinceText(), u"Never switched - using the deployed default"_s);

    QTest::mouseClick(cards->switchButton(), Qt::LeftButton);
    TRY_VERIFY(dialog() && dialog()->isVisible());
    dialog()->findChild<QLineEdit *>(u"switchReason"_s)->setText(u"  SeerBit outage  "_s);
    QTest::mouseClick(dialog()->findChild<QPushButton *>(u"confirmSwitch"_s), Qt::LeftButton);
    TRY_VERIFY(f.snackText().contains(u"Card payments now go through Flutterwave"_s));
    TRY_COMPARE(cards->state(), u"shown"_s);
    QCOMPARE(cards->liveText(), u"Live: Flutterwave"_s);
    QVERIFY(cards->sinceText().endsWith(u" · SeerBit outage"_s));
    QCOMPARE(cards->switchButton()->text(), u"Switch to SeerBit"_s);
    auto *payouts = f.open<FundingProviderPanel>([&admin] { return new FundingProviderPanel(admin, true); });
    TRY_COMPARE(payouts->state(), u"shown"_s);
    QCOMPARE(payouts->liveText(), u"Live: SeerBit"_s);
    QCOMPARE(payouts->sinceText(), u"Never switched - using the deployed default"_s);
  }

  void aPoolCardOpensTheWithdrawalDialogOnlyWithMoneyInIt() {
    talvik::test::AppScreenFixture f;
    seedStaff(f.bed);
    AdminService admin;
    auto *card = f.open<PoolBalanceCard>([&admin] { return new PoolBalanceCard(u"Kesu Pool balance"_s, u"kesuPool"_s, u"savings"_s, &admin); });
    QCOMPARE(card->amountText(), u"₦0.00"_s);
    QVERIFY(!card->withdrawButton()->isEnabled());
    card->setBalance(2000000);
    QCOMPARE(card->amountText(), u"₦20,000.00"_s);
    QTest::mouseClick(card->withdrawButton(), Qt::LeftButton);
    TRY_VERIFY(f.nav->findChild<PoolWithdrawDialog *>());
  }

  // The page shows what Ada's subaccount holds; a sweep checks, asks with the amount it found, moves it.
  void thePaymentsPageSweepsWhatTheCheckFound() {
    talvik::test::AppScreenFixture f({}, QSize(760, 1400));
    seedStaff(f.bed);
    const QString ada = f.bed.ensureAccount(u"ada"_s);
    payIntoSubaccount(f.bed, ada, 2500000);
    auto *page = f.open<AdminPaymentsScreen>();
    TRY_VERIFY(page->cardText(u"held"_s).contains(u"The pool has not been counted yet."_s));
    TRY_VERIFY(page->cardText(u"others"_s).contains(u"Paystack"_s));
    TRY_VERIFY(page->cardText(u"history"_s).contains(u"No sweep has ever run."_s));
    TRY_VERIFY(page->cardText(u"proposals"_s).contains(u"Nothing waiting."_s));

    QTest::mouseClick(page->buttonOf(u"held"_s, u"Recount"_s), Qt::LeftButton);
    TRY_VERIFY(page->cardText(u"held"_s).contains(u"Counted just now."_s));
    QVERIFY(page->cardText(u"held"_s).contains(u"₦25,000"_s));
    QVERIFY(page->cardText(u"held"_s).contains(u"1 subaccounts"_s));

    // No destination saved: nothing is asked of the server.
    QTest::mouseClick(page->buttonOf(u"subaccounts"_s, u"Load balances"_s), Qt::LeftButton);
    TRY_VERIFY(page->buttonOf(u"subaccounts"_s, u"Sweep"_s));
    QVERIFY(page->cardText(u"subaccounts"_s).contains(u"1 holding money"_s));
    QTest::mouseClick(page->buttonOf(u"subaccounts"_s, u"Sweep"_s), Qt::LeftButton);
    TRY_COMPARE(page->lastSnack(), u"Set a destination in Sweep settings first. It is never guessed."_s);

    AdminSweepSettingsCard *settings = page->settingsCard();
    TRY_VERIFY(settings->saveButton()->isVisible());
    QCOMPARE(settings->floorField()->text(), u"500"_s);
    settings->autoSwitch()->setChecked(true);
    QTest::mouseClick(settings->saveButton(), Qt::LeftButton);
    TRY_COMPARE(settings->errorText(), u"A destination is required before the sweep can be enabled."_s);
    settings->destinationField()->setText(u"FW-TREASURY"_s);
    settings->floorField()->setText(QString());
    settings->autoSwitch()->setChecked(false);
    QTest::mouseClick(settings->saveButton(), Qt::LeftButton);
    TRY_COMPARE(settings->lastSnack(), u"Saved. The sweep stays off."_s);
    QCOMPARE(settings->floorField()->text(), QString());

    QTest::mouseClick(page->buttonOf(u"subaccounts"_s, u"Sweep"_s), Qt::LeftButton);
    auto dialog = [&f] { return f.nav->findChild<QWidget *>(u"sweepDialog"_s); };
    TRY_VERIFY(dialog() && dialog()->isVisible());
    QCOMPARE(dialog()->findChild<QPushButton *>(u"confirmSweep"_s)->text(), u"Move ₦25,000"_s);
    QTest::mouseClick(dialog()->findChild<QPushButton *>(u"confirmSweep"_s), Qt::LeftButton);
    TRY_COMPARE(page->lastSnack(), u"Sent ₦25,000 · SUCCESSFUL"_s);
    QVERIFY(!page->lastSnackWasError());
    QCOMPARE(account(f.bed, u"psa_"_s + ada), 0);
    QCOMPARE(account(f.bed, u"fwwallet_FW-TREASURY"_s), -2500000);
    TRY_VERIFY(page->cardText(u"history"_s).contains(u"Manual"_s));
    QVERIFY(page->buttonOf(u"subaccounts"_s, u"Load balances"_s));
    const wallet::LedgerAudit audit = wallet::auditLedger(f.bed.cloud().store());
    QCOMPARE(audit.imbalanceKobo, 0);
  }
};

TALVIK_TEST(AdminMoneyTest)
#include "tst_admin_money.moc"
