// The console's view of the money at the payment providers, over a cloud whose ledger holds it: the
// dashboard's balance cards and provider switches, and the payments page with its sweep.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include "app/admin/admin_service.h"
#include "app/admin/console/admin_console_views.h"
#include "app/admin/console/admin_money_section.h"
#include "app/admin/console/funding_provider_panel.h"
#include "app/admin/console/admin_payments_screen.h"
#include "app/admin/console/admin_provider_records.h"
#include "app/admin/pool_withdraw_dialog.h"
#include "app/admin/platform/admin_platform_records.h"
#include "app/common/app_loading_states.h"
#include "app/common/text/format_kobo.h"
#include "cloud/local/api/common/provider_accounts.h"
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
  // The sign-in comes first because the document path needs the uid it returns. The merge keeps
  // what the account already has, and the call must come before a screen opens, as the staff reads
  // depend on isAdmin.
  const QString carol = bed.signInAs(u"carol"_s);
  await(bed.admin().doc(u"users/"_s + carol).set({{"displayName", "Carol"}, {"isAdmin", true}}, cloud::SetOptions::mergeAll()));
  return carol;
}

// Books money held at the provider as a minus on the subaccount's system account and the same
// amount as a plus on the wallet, so the two lines add up to zero. The note about the subaccount
// is made in the same transaction, so it is stored together with the posting.
void payIntoSubaccount(talvik::test::CloudTestbed &bed, const QString &uid, qint64 kobo) {
  cloud::local::runServerTransaction(bed.cloud().store(), [&](cloud::local::ServerTransaction &tx) {
    wallet::Ledger(tx).post(u"bank_transfer"_s, wallet::newReference(u"BNK"_s),
                            {{wallet::systemAccount(cloud::local::providers::subaccountOf(uid)), -kobo}, {wallet::walletAccount(uid), kobo}});
    cloud::local::providers::noteSubaccount(tx, uid);
  });
}

// Reads the raw signed balance in kobo with server rights. An account that does not exist gives 0,
// so a result of 0 does not tell an emptied account from one that was never used.
qint64 account(talvik::test::CloudTestbed &bed, const QString &name) {
  const auto d = bed.cloud().store().get(u"ledgerAccounts/"_s + name, cloud::local::Caller::serverRights());
  return d ? d->data.value(u"balanceKobo"_s).asInt() : 0;
}

// Platform figures as the test hands them over.
class ScriptedUsage : public AdminService {
 public:
  // The test pushes figures and errors through this controller. Just the usage stream is replaced;
  // the section's other reads still go to the AdminService underneath and so to the test cloud.
  kit::StreamController<AdminPlatformUsageInsights> usage;
  kit::Stream<AdminPlatformUsageInsights> watchPlatformUsageInsights() override { return usage.stream(); }
};

}  // namespace admin_money_tests

using namespace admin_money_tests;

// Covers the money pages from the bottom up: formatting and record parsing as data tables, then
// single cards and rows, then whole screens over a seeded ledger. Amounts are kobo throughout and
// turn into naira text at the edge. In the ledger, money held at a provider is a negative system
// account, while the cards show it as a positive amount. Screens load in the background, so their
// first check waits with TRY_ and the figures that arrive together are compared directly after it.
class AdminMoneyTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { kit::Motion::setEnabled(false); }

  void koboReadsAsNaira_data() {
    // The kobo part appears just when it is not zero, with two digits: 150000 is ₦1,500 and 150050
    // is ₦1,500.50. The minus follows the naira sign. -50 is the case to watch, since whole
    // division by 100 gives 0 and would lose the sign.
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
    // German formatting groups thousands with a dot and uses a comma for decimals, so an amount
    // formatted through the default locale would come out as 1.500,50. The former default is put
    // back afterwards, because it applies to the whole process.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(formatKobo(kobo), text);
    QLocale::setDefault(before);
  }

  void recordsReadTheServersReplies() {
    AdminFundingProvider none = AdminFundingProvider::fromMap({});
    QCOMPARE(none.label(), u"SeerBit"_s);
    QVERIFY(!none.isFlutterwave());
    // The live provider is named as the server names it, never as another one.
    QCOMPARE(AdminFundingProvider::fromMap({{"activeProvider", "Flutterwave"}}).label(), u"Flutterwave"_s);
    QCOMPARE(AdminFundingProvider::fromMap({{"activeProvider", "paystack"}}).label(), u"Paystack"_s);
    // The label accepts either spelling, but isFlutterwave() matches the lower-case identifier
    // exactly, so the capitalised name is shown as Flutterwave without counting as it.
    QVERIFY(!AdminFundingProvider::fromMap({{"activeProvider", "Flutterwave"}}).isFlutterwave());
    QVERIFY(AdminFundingProvider::fromMap({{"activeProvider", "flutterwave"}}).isFlutterwave());

    AdminProviderBalanceValue v;
    v.ledgerBalanceKobo = 150000;
    v.balanceKobo = 100000;
    // Unsettled money is the ledger balance less the available one: 150000 - 100000 = 50000. When
    // the ledger is the lower of the two, 90000 against 100000, the result stops at 0, and a
    // missing ledger balance also gives 0.
    QCOMPARE(v.unsettledKobo(), 50000);
    v.ledgerBalanceKobo = 90000;
    QCOMPARE(v.unsettledKobo(), 0);
    v.ledgerBalanceKobo.reset();
    QCOMPARE(v.unsettledKobo(), 0);

    // Parsing is lenient about some fields and strict about others. An unreadable date becomes
    // "not counted", a list entry that is no map is dropped, and an absent balance stays empty. A
    // balance that is present but is not a number throws, so a broken amount is not passed on as
    // 0.
    const AdminPsaPool pool = AdminPsaPool::fromMap(
        {{"psaPoolAsOf", "yesterday"}, {"psaBalances", kit::List{kit::Value(qint64(5)), kit::Map{{"reference", "psa_a"}, {"availableKobo", 7}}}}});
    QVERIFY(!pool.psaPoolAsOf);
    QCOMPARE(pool.psaBalances.size(), 1);
    QVERIFY(!pool.balanceKobo);
    QVERIFY_THROWS_EXCEPTION(kit::FormatError, AdminPsaPool::fromMap({{"balanceKobo", "lots"}}));
    const AdminSweepConfig config = AdminSweepConfig::fromMap({});
    // An empty configuration falls back to a floor of ₦500 and an automatic maximum of ₦50,000,
    // both held in kobo.
    QCOMPARE(config.floorKobo, 50000);
    QCOMPARE(config.autoMaxKobo, 5000000);
    QCOMPARE(AdminSweepProposal::fromMap({}).status, u"awaiting_admin"_s);

    // The "Exception: " prefix is cut off, and a timeout is recognised whatever its letter case
    // and replaced by fixed words. Long text is cut to 117 characters plus three dots, 120 in all.
    QCOMPARE(AdminService::shortError(u"Exception: Sign in again."_s), u"Sign in again."_s);
    QCOMPARE(AdminService::shortError(u"Connection TimeOut after 70s"_s), u"it timed out."_s);
    QCOMPARE(AdminService::shortError(u"refused"_s), u"refused."_s);
    const QString longText(200, u'x');
    QCOMPARE(AdminService::shortError(longText), QString(117, u'x') + u"..."_s);
  }

  void thePoolSaysWhenItWasCounted_data() {
    // Ages are rounded down to the largest unit that fits: 90 minutes is 1 hour, and a day less a
    // minute is still 23 hours. A date in the future, as when two clocks differ, reads as moments
    // ago and not as a negative age.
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
    // One fixed moment is used both to build the date and to work out the age, so time passing
    // during the test cannot push a row over a boundary.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    AdminPsaPool pool;
    pool.psaPoolAsOf = now.addSecs(-secondsAgo);
    QCOMPARE(poolAsOfLabel(pool, now), text);
    pool.psaPoolLive = true;
    QCOMPARE(poolAsOfLabel(pool, now), u"Counted just now."_s);
    // The order of the checks shows here: a live count overrides the age, but a missing date
    // overrides even the live mark.
    pool.psaPoolAsOf.reset();
    QCOMPARE(poolAsOfLabel(pool, now), u"The pool has not been counted yet."_s);
  }

  // The dashboard reads the providers' balances from the ledger, and switching a rail changes only it.
  void theDashboardShowsProviderBalancesAndSwitchesOneRail() {
    talvik::test::AppScreenFixture f({}, QSize(720, 1200));
    seedStaff(f.bed);
    cloud::local::runServerTransaction(f.bed.cloud().store(), [&](cloud::local::ServerTransaction &tx) {
      // 1234550 kobo leave the provider's pocket account and land in fees, so one posting feeds
      // two cards: the SeerBit balance and the fee revenue both read ₦12,345.50.
      wallet::Ledger(tx).post(u"test"_s, u"TST-1"_s, {{wallet::systemAccount(u"seerbit_pocket"_s), -1234550}, {wallet::systemAccount(u"fees"_s), 1234550}});
    });
    cloud::local::runServerTransaction(f.bed.cloud().store(), [&](cloud::local::ServerTransaction &tx) {
      // The second posting has a reference of its own and puts ₦20,000 into the savings pool,
      // which is what enables that card's withdraw button.
      wallet::Ledger(tx).post(u"test"_s, u"TST-2"_s, {{wallet::systemAccount(u"card_clearing"_s), -2000000}, {wallet::systemAccount(u"kesu_pool"_s), 2000000}});
    });
    auto service = std::make_shared<AdminService>();
    auto *section = f.open<AdminMoneySection>([service] { return new AdminMoneySection(service); });
    TRY_COMPARE(section->seerbitCard()->amountText(), u"₦12,345.50"_s);
    QVERIFY(section->seerbitCard()->captionText().startsWith(u"As of "_s));
    TRY_COMPARE(section->flutterwaveCard()->amountText(), u"₦0.00"_s);
    QCOMPARE(section->flutterwaveCard()->unsettledText(), QString());
    // The pools are the ledger's accounts as the server counts them.
    TRY_COMPARE(section->usageState(), u"shown"_s);
    QCOMPARE(section->kesuPoolCard()->amountText(), u"₦20,000.00"_s);
    QVERIFY(section->kesuPoolCard()->withdrawButton()->isEnabled());
    QCOMPARE(section->feeRevenueCard()->amountText(), u"₦12,345.50"_s);

    AdminService admin;
    // The flag chooses the rail: false is the panel for card payments and true the one for
    // payouts. Both read the same service, so the second panel can show that a switch on one
    // leaves the other alone.
    auto *cards = f.open<FundingProviderPanel>([&admin] { return new FundingProviderPanel(admin, false); });
    TRY_COMPARE(cards->state(), u"shown"_s);
    // The local cloud's deployed card provider is not one the switch offers: it is named as it is.
    QCOMPARE(cards->liveText(), u"Live: Paystack"_s);
    QCOMPARE(cards->sinceText(), u"Never switched - using the deployed default"_s);
    QCOMPARE(cards->switchButton()->text(), u"Switch to Flutterwave"_s);
    // Looks the dialog up afresh at each call, because a closed one may be hidden or already
    // deleted. That is why the wait for closing accepts a null result as well as an invisible
    // dialog.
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
    // The reason is typed with blanks around it and has to come back trimmed at the end of the
    // "since" line.
    dialog()->findChild<QLineEdit *>(u"switchReason"_s)->setText(u"  SeerBit outage  "_s);
    QTest::mouseClick(dialog()->findChild<QPushButton *>(u"confirmSwitch"_s), Qt::LeftButton);
    TRY_VERIFY(f.snackText().contains(u"Card payments now go through Flutterwave"_s));
    // The panel reads its state again after a switch, so the test waits for "shown" before it
    // compares the new labels.
    TRY_COMPARE(cards->state(), u"shown"_s);
    QCOMPARE(cards->liveText(), u"Live: Flutterwave"_s);
    QVERIFY(cards->sinceText().endsWith(u" · SeerBit outage"_s));
    QCOMPARE(cards->switchButton()->text(), u"Switch to SeerBit"_s);
    // Opened after the card switch was made, so SeerBit and "Never switched" here prove that the
    // change was stored for one rail alone.
    auto *payouts = f.open<FundingProviderPanel>([&admin] { return new FundingProviderPanel(admin, true); });
    TRY_COMPARE(payouts->state(), u"shown"_s);
    QCOMPARE(payouts->liveText(), u"Live: SeerBit"_s);
    QCOMPARE(payouts->sinceText(), u"Never switched - using the deployed default"_s);
  }

  void formatsOfTheUsageRows_data() {
    // Seconds are dropped, not rounded, and hours are not turned into days: 90061 is 25 × 3600 +
    // 61, so it reads 25h 1m. Hours are grouped by thousands.
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("duration");
    QTest::newRow("nothing") << qint64(0) << u"0m"_s;
    QTest::newRow("below a minute") << qint64(59) << u"0m"_s;
    QTest::newRow("a minute short of an hour") << qint64(3599) << u"59m"_s;
    QTest::newRow("an hour") << qint64(3600) << u"1h 0m"_s;
    QTest::newRow("a day and a bit") << qint64(90061) << u"25h 1m"_s;
    QTest::newRow("thousands of hours") << qint64(3600LL * 1234 + 120) << u"1,234h 2m"_s;
  }
  void formatsOfTheUsageRows() {
    QFETCH(qint64, seconds);
    QFETCH(QString, duration);
    QCOMPARE(admin_money_section::durationHms(seconds), duration);
    QCOMPARE(admin_money_section::usd(1234.5), u"$1,234.50"_s);
    QCOMPARE(admin_money_section::usd(std::nullopt), u"—"_s);
    QCOMPARE(admin_money_section::naira(125000000), u"₦1,250,000.00"_s);
  }

  // The spend rows as their estimate documents read; a field of another kind counts as absent.
  void theSpendRowsReadTheirEstimates_data() {
    // Each row gives a document and the expected title, value and colour. A doc that is not a map
    // stands for a document that does not exist.
    QTest::addColumn<bool>("assistant");
    QTest::addColumn<kit::Value>("doc");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("amber");
    const kit::Value none;
    QTest::newRow("no assistant document") << true << none << u"Kesu AI spend this month (estimate)"_s << u"Not measured yet"_s << false;
    // A cap outside lastEstimate is not used, so the title shows none here.
    QTest::newRow("no assistant estimate") << true << kit::Value(kit::Map{{"monthlyCapUsd", 40}}) << u"Kesu AI spend this month (estimate)"_s
                                           << u"Not measured yet"_s << false;
    // The colour follows the exact fraction and not the rounded text. 0.795 is shown as 80% but
    // stays below 0.8 and is not amber, while the next row, at 0.8, shows the same 80% in amber.
    QTest::newRow("below four fifths")
        << true << kit::Value(kit::Map{{"lastEstimate", kit::Map{{"estimatedUsd", 31.8}, {"monthlyCapUsd", 40}, {"fraction", 0.795}}}})
        << u"Kesu AI spend this month (estimate, cap $40.00)"_s << u"$31.80 · 80%"_s << false;
    QTest::newRow("four fifths")
        << true << kit::Value(kit::Map{{"lastEstimate", kit::Map{{"estimatedUsd", 32}, {"monthlyCapUsd", 40}, {"fraction", 0.8}}}})
        << u"Kesu AI spend this month (estimate, cap $40.00)"_s << u"$32.00 · 80%"_s << true;
    // The amount is text and so counts as absent, leaving a dash. The fraction stands on its own
    // and still sets both the percentage and the colour.
    QTest::newRow("a share but no amount")
        << true << kit::Value(kit::Map{{"lastEstimate", kit::Map{{"estimatedUsd", "lots"}, {"fraction", 1.25}}}})
        << u"Kesu AI spend this month (estimate)"_s << u"— · 125%"_s << true;
    QTest::newRow("no cloud document") << false << none << u"Google Cloud & Firebase this month"_s << u"Billing export not connected"_s << false;
    QTest::newRow("credits of 0")
        << false << kit::Value(kit::Map{{"lastEstimate", kit::Map{{"monthToDateUsd", 1250.5}, {"creditsUsd", 0}, {"monthlyBudgetUsd", 2000}}}})
        << u"Google Cloud & Firebase this month (budget $2,000.00)"_s << u"$1,250.50"_s << false;
    // No fraction is sent for the cloud row, so the share comes from the amounts: 1600 of 2000 is
    // 0.8, which is amber. Credits appear just when they are above 0, as the row before shows.
    QTest::newRow("credits, near the budget")
        << false << kit::Value(kit::Map{{"lastEstimate", kit::Map{{"monthToDateUsd", 1600}, {"creditsUsd", 12.25}, {"monthlyBudgetUsd", 2000}}}})
        << u"Google Cloud & Firebase this month (budget $2,000.00)"_s << u"$1,600.00 (credits $12.25)"_s << true;
    // A budget of 0 is still named in the title, but no share can be worked out from it, so the
    // row stays in the normal colour.
    QTest::newRow("a budget of 0")
        << false << kit::Value(kit::Map{{"lastEstimate", kit::Map{{"monthToDateUsd", 5}, {"monthlyBudgetUsd", 0}}}})
        << u"Google Cloud & Firebase this month (budget $0.00)"_s << u"$5.00"_s << false;
  }
  void theSpendRowsReadTheirEstimates() {
    QFETCH(bool, assistant);
    QFETCH(kit::Value, doc);
    QFETCH(QString, title);
    QFETCH(QString, value);
    QFETCH(bool, amber);
    const std::optional<kit::Map> data = doc.isMap() ? std::optional<kit::Map>(doc.toMap()) : std::nullopt;
    // The row is made without a parent widget, so the test owns it and the unique_ptr deletes it.
    std::unique_ptr<InsightRow> row(assistant ? CloudCostRows::assistantRowOf(data) : CloudCostRows::cloudRowOf(data));
    QCOMPARE(row->label(), title);
    QCOMPARE(row->value(), value);
    QCOMPARE(row->colour(), amber ? admin_console::amber : admin_console::themeColor("tertiary"));
  }

  void aTypedSweepLimitIsWholeNairaInRange_data() {
    // Typed naira are rounded to whole naira and then multiplied by 100: 2.5 becomes 3 and is held
    // as 300 kobo. Nineteen nines do not fit a 64-bit integer, and 400 nines are too large even
    // for a double, so both must be refused before any conversion can wrap or turn them into 0.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("kobo");  // -1: refused
    QTest::newRow("blank takes the default") << u""_s << qint64(50000);
    QTest::newRow("thousands with a comma") << u"1,500"_s << qint64(150000);
    QTest::newRow("a half rounds up") << u"2.5"_s << qint64(300);
    QTest::newRow("the ceiling") << u"1000000000"_s << qint64(100000000000);
    QTest::newRow("past the ceiling") << u"1000000001"_s << qint64(-1);
    QTest::newRow("nineteen digits") << u"9999999999999999999"_s << qint64(-1);
    QTest::newRow("overflowing digits") << QString(400, u'9') << qint64(-1);
    QTest::newRow("negative") << u"-5"_s << qint64(-1);
    QTest::newRow("not a number") << u"five"_s << qint64(-1);
  }
  void aTypedSweepLimitIsWholeNairaInRange() {
    QFETCH(QString, typed);
    QFETCH(qint64, kobo);
    // The 500 is the default in naira that a blank field takes, hence 50000 kobo. A refusal comes
    // back as an empty optional, which value_or turns into the -1 of the table.
    QCOMPARE(AdminSweepSettingsCard::koboOfTyped(typed, 500).value_or(-1), kobo);
  }

  // The usage block: loading, then an error only while nothing has arrived, then the figures, which a
  // later failure leaves in place; the awaiting row only with money awaiting; the note when capped.
  void theUsageBlockFollowsItsStream() {
    talvik::test::AppScreenFixture f({}, QSize(720, 1600));
    seedStaff(f.bed);
    auto service = std::make_shared<ScriptedUsage>();
    auto *section = f.open<AdminMoneySection>([service] { return new AdminMoneySection(service); });
    QCOMPARE(section->usageState(), u"loading"_s);
    QVERIFY(section->findChild<AppLoadingState *>());
    QVERIFY(!section->kesuPoolCard());
    // The state is compared straight after this call, without waiting, so the section has to react
    // while the controller is delivering. The error has no retry button; the figures appear when
    // the stream next sends some.
    service->usage.addError(kit::UserError(u"Platform figures unavailable."_s));
    QCOMPARE(section->usageState(), u"error"_s);
    auto *error = section->findChild<AppErrorState *>();
    QVERIFY(error);
    QCOMPARE(error->title(), u"Could not load platform spend insights"_s);
    QVERIFY(!error->retryButton());

    AdminPlatformUsageInsights v;
    // The pool is deliberately left unset in this first set of figures, so its card shows ₦0.00
    // and its button stays disabled. The other amounts are in kobo, the call times in seconds.
    v.walletBalanceKobo = 125000000;
    v.pendingWithdrawalKobo = 50000;
    v.audioCallSeconds = 3599;
    v.videoCallSeconds = 90061;
    v.kesuTokens = 12500;
    v.kesuTokensMeasured = true;
    v.kesuSpendKobo = 70;
    v.withdrawalFeeKobo = 5000;
    v.cardFeeKobo = 7500;
    service->usage.add(v);
    QCOMPARE(section->usageState(), u"shown"_s);
    QCOMPARE(section->kesuPoolCard()->amountText(), u"₦0.00"_s);
    QVERIFY(!section->kesuPoolCard()->withdrawButton()->isEnabled());
    // The chat total does not come with the usage figures, so its row shows dots until setChats()
    // is called. Payment fees were not set and still have a row, at ₦0.00.
    const QList<std::pair<QString, QString>> shown{{u"Total wallet balance"_s, u"₦1,250,000.00"_s},
                                                   {u"Withdrawals awaiting confirmation"_s, u"₦500.00"_s},
                                                   {u"Total chats"_s, u"..."_s},
                                                   {u"Audio call spend"_s, u"59m"_s},
                                                   {u"Video call spend"_s, u"25h 1m"_s},
                                                   {u"Kesu SI token consumption"_s, u"12,500"_s},
                                                   {u"Kesu SI wallet spend"_s, u"₦0.70"_s},
                                                   {u"Withdrawal fees"_s, u"₦50.00"_s},
                                                   {u"Card funding fees"_s, u"₦75.00"_s},
                                                   {u"Payment fees"_s, u"₦0.00"_s}};
    for (const auto &[label, value] : shown) {
      QVERIFY2(section->insightRow(label), qPrintable(label));
      QCOMPARE(section->insightRow(label)->value(), value);
    }
    QCOMPARE(section->insightRow(u"Withdrawals awaiting confirmation"_s)->colour(), admin_console::red);
    QCOMPARE(section->costRows()->assistantRow()->value(), u"Not measured yet"_s);
    QCOMPARE(section->truncatedNote(), QString());
    section->setChats(12500);
    QCOMPARE(section->insightRow(u"Total chats"_s)->value(), u"12,500"_s);

    // The same error as before now changes nothing, because figures have already been shown.
    // Falling back to the error state here would take away valid totals.
    service->usage.addError(kit::UserError(u"Platform figures unavailable."_s));
    QCOMPARE(section->usageState(), u"shown"_s);
    QCOMPARE(section->insightRow(u"Total wallet balance"_s)->value(), u"₦1,250,000.00"_s);

    v.pendingWithdrawalKobo = 0;
    // One kobo is the smallest amount that must enable the withdraw button.
    v.kesuPoolKobo = 1;
    v.capped = true;
    v.kesuTokensMeasured = false;  // no token counts recorded: words, never a 0 that looks counted
    service->usage.add(v);
    QVERIFY(!section->insightRow(u"Withdrawals awaiting confirmation"_s));
    QVERIFY(!section->insightRow(u"Other fees"_s));
    QCOMPARE(section->insightRow(u"Kesu SI token consumption"_s)->value(), u"Not measured yet"_s);
    QVERIFY(section->kesuPoolCard()->withdrawButton()->isEnabled());
    QCOMPARE(section->truncatedNote(), u"Large dataset detected. Totals reflect the most recent 5,000 records per source."_s);
    // Fifteen rows (the awaiting one gone, three fee rows and the two spend rows in), a divider between each pair.
    talvik::test::runQueuedWork();
    // findChildren counts a widget for as long as it exists, so the queued work is run first; rows
    // replaced by the second set of figures could otherwise still be counted.
    auto *rows = section->findChild<QWidget *>(u"insightRows"_s);
    QCOMPARE(rows->findChildren<InsightRow *>().size(), 15);
    qsizetype dividers = 0;
    // QLabel is a QFrame too, so the search also returns labels. The HLine shape picks out the
    // dividers, and 15 rows leave 14 gaps between them.
    for (const QFrame *frame : rows->findChildren<QFrame *>()) dividers += frame->frameShape() == QFrame::HLine;
    QCOMPARE(dividers, 14);
  }

  // Everything the block shows is the server's count; the spend rows follow their documents live.
  void theUsageBlockShowsTheServersCount() {
    talvik::test::AppScreenFixture f({}, QSize(720, 1600));
    seedStaff(f.bed);
    const auto put = [&f](const QString &path, const kit::Map &data) { await(f.bed.admin().doc(path).set(data)); };
    // The amounts are chosen so that each can be recognised in its row: 150000 kobo is ₦1,500.00,
    // the processing withdrawal ₦400.00, and the call from 09:00 to 10:00 gives 1h 0m. The call
    // names no kind and is counted as audio.
    put(u"wallets/ada"_s, {{"balanceKobo", 150000}, {"updatedAt", "2026-12-01T09:00:00Z"}});
    put(u"walletWithdrawals/w1"_s, {{"uid", "ada"}, {"status", "processing"}, {"amountKobo", 40000}, {"createdAt", "2026-12-01T09:00:00Z"}});
    put(u"calls/c1"_s, {{"answeredAt", "2026-12-01T09:00:00Z"}, {"endedAt", "2026-12-01T10:00:00Z"}, {"createdAt", "2026-12-01T09:00:00Z"}});
    auto service = std::make_shared<AdminService>();
    auto *section = f.open<AdminMoneySection>([service] { return new AdminMoneySection(service); });
    // The row does not exist until the first figures arrive, so it is checked for null before its
    // value is read. Once it shows the hour, the other figures are there too and need no further
    // wait.
    TRY_VERIFY(section->insightRow(u"Audio call spend"_s) && section->insightRow(u"Audio call spend"_s)->value() == u"1h 0m"_s);
    QCOMPARE(section->insightRow(u"Total wallet balance"_s)->value(), u"₦1,500.00"_s);
    QVERIFY(section->insightRow(u"Withdrawals awaiting confirmation"_s));
    QCOMPARE(section->insightRow(u"Withdrawals awaiting confirmation"_s)->value(), u"₦400.00"_s);
    TRY_COMPARE(section->costRows()->cloudRow()->value(), u"Billing export not connected"_s);
    // Written while the section is open, so the row can change just by following its document. 36
    // of 40 is 0.9, past the 0.8 mark, hence the amber.
    put(u"platformConfig/kesuBudget"_s, {{"monthlyCapUsd", 40}, {"lastEstimate", kit::Map{{"estimatedUsd", 36}, {"monthlyCapUsd", 40}, {"fraction", 0.9}}}});
    TRY_COMPARE(section->costRows()->assistantRow()->value(), u"$36.00 · 90%"_s);
    QCOMPARE(section->costRows()->assistantRow()->colour(), admin_console::amber);
  }

  void aPoolCardOpensTheWithdrawalDialogOnlyWithMoneyInIt() {
    talvik::test::AppScreenFixture f;
    seedStaff(f.bed);
    AdminService admin;
    auto *card = f.open<PoolBalanceCard>([&admin] { return new PoolBalanceCard(u"Kesu Pool balance"_s, u"kesuPool"_s, u"savings"_s, &admin); });
    QCOMPARE(card->amountText(), u"₦0.00"_s);
    QVERIFY(!card->withdrawButton()->isEnabled());
    // Takes kobo, so 2000000 is ₦20,000.00. Raising the balance above 0 is what enables the button
    // that the next click needs.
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
    // Ada's money is in the ledger before the page opens, yet the page must say that nothing has
    // been counted: the figure appears after Recount, not on loading. 2500000 kobo is the ₦25,000
    // seen in the later steps.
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
    // The Sweep button comes with the loaded balances, so the lookup finds nothing until they
    // arrive.
    TRY_VERIFY(page->buttonOf(u"subaccounts"_s, u"Sweep"_s));
    QVERIFY(page->cardText(u"subaccounts"_s).contains(u"1 holding money"_s));
    QTest::mouseClick(page->buttonOf(u"subaccounts"_s, u"Sweep"_s), Qt::LeftButton);
    TRY_COMPARE(page->lastSnack(), u"Set a destination in Sweep settings first. It is never guessed."_s);

    AdminSweepSettingsCard *settings = page->settingsCard();
    TRY_VERIFY(settings->saveButton()->isVisible());
    QCOMPARE(settings->floorField()->text(), u"500"_s);
    // From here the settings are refused one after another: no destination, then a floor out of
    // range, then a floor of 0. The fields keep what was typed between attempts, so each step
    // corrects just the point that was refused.
    settings->autoSwitch()->setChecked(true);
    QTest::mouseClick(settings->saveButton(), Qt::LeftButton);
    TRY_COMPARE(settings->errorText(), u"A destination is required before the sweep can be enabled."_s);
    settings->destinationField()->setText(u"FW-TREASURY"_s);
    // Nineteen digits are refused in words, never sent as 0.
    settings->floorField()->setText(u"9999999999999999999"_s);
    QTest::mouseClick(settings->saveButton(), Qt::LeftButton);
    TRY_COMPARE(settings->errorText(), u"Enter limits between ₦0 and ₦1,000,000,000."_s);
    // 0 lies inside the allowed range but is refused while the automatic sweep is on, as a
    // separate rule that applies after the range check.
    settings->floorField()->setText(u"0"_s);
    QTest::mouseClick(settings->saveButton(), Qt::LeftButton);
    TRY_COMPARE(settings->errorText(), u"With the sweep on, keep a floor of at least ₦1."_s);
    // With the switch off, a blank floor is accepted. The field stays blank after saving and is
    // not filled with the default.
    settings->floorField()->setText(QString());
    settings->autoSwitch()->setChecked(false);
    QTest::mouseClick(settings->saveButton(), Qt::LeftButton);
    TRY_COMPARE(settings->lastSnack(), u"Saved. The sweep stays off."_s);
    QCOMPARE(settings->floorField()->text(), QString());

    // The same button as before, but a destination is now saved, so the check runs and its dialog
    // opens. The amount on the confirm button is what that check found.
    QTest::mouseClick(page->buttonOf(u"subaccounts"_s, u"Sweep"_s), Qt::LeftButton);
    auto dialog = [&f] { return f.nav->findChild<QWidget *>(u"sweepDialog"_s); };
    TRY_VERIFY(dialog() && dialog()->isVisible());
    QCOMPARE(dialog()->findChild<QPushButton *>(u"confirmSweep"_s)->text(), u"Move ₦25,000"_s);
    QTest::mouseClick(dialog()->findChild<QPushButton *>(u"confirmSweep"_s), Qt::LeftButton);
    TRY_COMPARE(page->lastSnack(), u"Sent ₦25,000 · SUCCESSFUL"_s);
    QVERIFY(!page->lastSnackWasError());
    // The subaccount goes from -2500000 back to 0 and the destination wallet takes over the same
    // minus: the money is still at the provider but in another account. Ada's wallet is not part
    // of this move.
    QCOMPARE(account(f.bed, u"psa_"_s + ada), 0);
    QCOMPARE(account(f.bed, u"fwwallet_FW-TREASURY"_s), -2500000);
    TRY_VERIFY(page->cardText(u"history"_s).contains(u"Manual"_s));
    // After a sweep the loaded list is dropped and the card offers "Load balances" again, so old
    // amounts cannot be swept a second time from it.
    QVERIFY(page->buttonOf(u"subaccounts"_s, u"Load balances"_s));
    const wallet::LedgerAudit audit = wallet::auditLedger(f.bed.cloud().store());
    // An imbalance of 0 means that the payment in and the sweep each booked equal amounts on both
    // sides.
    QCOMPARE(audit.imbalanceKobo, 0);
  }
};

TALVIK_TEST(AdminMoneyTest)
#include "tst_admin_money.moc"
