/*
 * Drives the bills payment and bills history screens as a user would, by clicks and typed keys,
 * and checks the result both on screen and in the documents of the embedded cloud. Each payment
 * test builds a fixture with a funded wallet, a payment PIN and a fake clock, then opens the page,
 * chooses a biller, fills the form and pays. Vendors answer only after the clock has been moved
 * on, so a test can look at the wallet between the debit and the answer. Amounts typed into the
 * form are naira, while stored balances, records and receipts hold kobo.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/wallet/bills/bills_history_screen.h"
#include "app/wallet/bills/bills_payment_screen.h"
#include "app/wallet/wallet_payment_receipt_screen.h"
#include "app/wallet/pin/payment_pin_service.h"
#include "app/wallet/payment_service.h"
#include "app/wallet/pin/payment_pin_step.h"
#include "app/common/busy_button.h"
#include "kit/clock.h"
#include "../money/money_fixture.h"

using kit::test::await;
using talvik::test::buttonWithText;
using namespace Qt::StringLiterals;

namespace billscreens {

// A free function because its result is an argument to the base class constructor, which runs
// before any member of the fixture exists.
talvik::test::CloudTestbedOptions onTheFakeClock() {
  talvik::test::CloudTestbedOptions options;
  options.fakeClock = true;
  return options;
}

// Ada with ₦5,000, a payment PIN, and the embedded cloud's bill vendors behind the routes; the gate
// proves the PIN as a typed one would.
struct BillsFixture : moneytest::Fixture {
  // Counts every call of the gate, the dismissed ones included, since it goes up before pinAnswer
  // is read.
  int pinAsks = 0;
  // Set to false before paying to act out a dismissed PIN prompt: the gate then returns without
  // verifying anything.
  bool pinAnswer = true;

  // The order matters: the state PaymentService shares between instances is dropped first, then
  // the wallet is seeded, and the PIN is stored before the gate that verifies it can be called.
  BillsFixture() : moneytest::Fixture(onTheFakeClock()) {
    PaymentService::resetSharedStateForTests();
    serverSet(u"wallets/"_s + uid, {{"balanceKobo", 500000}, {"heldKobo", 0}});
    await(PaymentPinService().setPin(u"1234"_s));
    // The gate lives outside the fixture and captures this, so it must be taken away again before
    // the fixture is gone.
    payment_pin_step::setGate([this](QWidget *) -> kit::Task<bool> {
      ++pinAsks;
      if (!pinAnswer) co_return false;
      PaymentPinService pins;
      // The service and its task are locals of the coroutine, so both stay alive until the
      // verification has finished.
      auto verifying = pins.verifyPin(u"1234"_s);
      co_return co_await verifying;
    });
  }
  // Runs before the base fixture is torn down, so no gate pointing at this object and no shared
  // payment state reaches the next test.
  ~BillsFixture() override {
    payment_pin_step::setGate({});
    PaymentService::resetSharedStateForTests();
  }

  BillsPaymentScreen *openBills(const QString &category = {}) {
    return open<BillsPaymentScreen>([category] { return new BillsPaymentScreen({}, {}, category); });
  }
  // Category, biller and (when several) plan, as taps.
  void choose(BillsPaymentScreen *s, const QString &billerCode, const QString &itemCode = {}) {
    // The biller's button is waited for, since the list need not be there as soon as the page
    // opens.
    TRY_VERIFY(s->findChild<QPushButton *>(u"biller_"_s + billerCode));
    s->findChild<QPushButton *>(u"biller_"_s + billerCode)->click();
    // What to wait for depends on the biller: without an item code its single plan must become
    // chosen by itself, as for ELEC-EKO; with one, as for TV-DSTV and TV-DSTV-PADI, the plan's
    // radio button must appear before it can be clicked.
    TRY_VERIFY(itemCode.isEmpty() ? s->chosenPlan().has_value() : s->findChild<QRadioButton *>(u"plan_"_s + itemCode) != nullptr);
    if (!itemCode.isEmpty()) s->findChild<QRadioButton *>(u"plan_"_s + itemCode)->click();
  }
  // Selecting everything first makes the keys replace the old text instead of adding to it. Real
  // key events are sent because QLineEdit reports typing through signals that setText does not
  // emit.
  void type(QLineEdit *field, const QString &text) {
    field->selectAll();
    QTest::keyClicks(field, text);
  }
  // Read from the server's wallet document, not from the screen, so it shows what was really
  // taken. In kobo: 400000 is ₦4,000.
  qint64 balance() { return serverGet(u"wallets/"_s + uid).value("balanceKobo").asInt(); }
  // Moves the clock two seconds, enough for a vendor with the default delay, then runs the work
  // this made due. A test that sets a longer billDelayMs has to advance the clock itself.
  void vendorsAnswer() {
    bed.clock()->advance(2000);
    talvik::test::runQueuedWork();
  }
  // Gives null both when no page is open and when the top page is something else, so it can be
  // polled while the bills page is still showing.
  WalletPaymentReceiptScreen *receipt() {
    return nav->routes().isEmpty() ? nullptr : qobject_cast<WalletPaymentReceiptScreen *>(nav->routes().last()->widget());
  }
  // Joins the labels of whatever is on top, a dialog or a plain page. The separator lets a test
  // check that two labels follow each other, as in "Your token|1234".
  QString dialogText() {
    QStringList texts;
    if (!nav->routes().isEmpty())
      for (QLabel *l : nav->routes().last()->widget()->findChildren<QLabel *>()) texts << l->text();
    return texts.join(u'|');
  }
};

}  // namespace billscreens

using billscreens::BillsFixture;

class BillsPaymentScreenTest : public QObject {
  Q_OBJECT
 private slots:
  // A category the page does not offer, here gas, falls back to the category list; a known one
  // skips straight to its billers.
  void opensOnAGivenCategory() {
    BillsFixture f;
    QCOMPARE(f.openBills(u"gas"_s)->step(), int(BillsPaymentScreen::categoryStep));
    BillsPaymentScreen *tv = f.openBills(u"tv"_s);
    QCOMPARE(tv->step(), int(BillsPaymentScreen::billerStep));
    TRY_VERIFY(tv->findChild<QPushButton *>(u"biller_TV-GOTV"_s));
    QCOMPARE(tv->title(), u"Talvik Bills"_s);
    // The page's back control steps back through the steps before it closes the page.
    await(f.nav->maybePop());
    QCOMPARE(tv->step(), int(BillsPaymentScreen::categoryStep));
    // Still the top page: the pop was used up by the step back and did not close it.
    QCOMPARE(f.nav->routes().last()->widget(), tv);
  }

  // Covers the three ways a plan sets the amount field: one fixed price, a list of prices, and no
  // price at all.
  void plansFillTheForm() {
    BillsFixture f;
    BillsPaymentScreen *s = f.openBills(u"tv"_s);
    // One fixed-price plan: chosen, its price in the field, not editable.
    f.choose(s, u"TV-STARTIMES"_s);
    QCOMPARE(s->amountField()->text(), u"3700"_s);
    QVERIFY(!s->amountField()->isEnabled());
    // With a single plan there is nothing to choose, so no plan list is built.
    QVERIFY(!s->findChild<QRadioButton *>());
    s->goBack();
    // Several plans: a list; a price in kobo shows as it is, not rounded.
    BillsPaymentScreen *d = f.openBills(u"data"_s);
    f.choose(d, u"DATA-MTN"_s, u"DATA-MTN-10GB"_s);
    // The field is in naira, so a price of 150050 kobo has to read 1500.50; rounding it would
    // offer a price the plan does not have.
    QCOMPARE(d->amountField()->text(), u"1500.50"_s);
    // One plan of no fixed price: the field is the user's.
    BillsPaymentScreen *e = f.openBills(u"electricity"_s);
    f.choose(e, u"ELEC-EKO"_s);
    QVERIFY(e->amountField()->text().isEmpty());
    QVERIFY(e->amountField()->isEnabled());
  }

  // The first two rows sit on either side of the limit, which is itself allowed. The comma row
  // shows that a thousands separator is not accepted: 1,000 leaves the pay button disabled rather
  // than being read as some other amount.
  void payNeedsAReadableAmountOfTenNaira_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("9.99") << "9.99" << false;
    QTest::newRow("10") << "10" << true;
    QTest::newRow("with a comma") << "1,000" << false;
    QTest::newRow("letters") << "abc" << false;
  }
  // The biller and phone number are filled in first, so the amount alone decides whether the pay
  // button is enabled.
  void payNeedsAReadableAmountOfTenNaira() {
    QFETCH(QString, typed);
    QFETCH(bool, enabled);
    BillsFixture f;
    BillsPaymentScreen *s = f.openBills(u"airtime"_s);
    f.choose(s, u"AIRTIME-MTN"_s);
    // Airtime numbers are not looked up: no check button, no check needed.
    QVERIFY(s->findChild<QPushButton *>(u"verifyCustomer"_s)->isHidden());
    f.type(s->customerField(), u"08031234567"_s);
    f.type(s->amountField(), typed);
    QCOMPARE(s->payButton()->isEnabled(), enabled);
  }

  // A check belongs to the exact number it was started for. The test changes the number once while
  // an answer is under way and once after it has arrived, and neither may leave the pay button
  // enabled.
  void aCustomerCheckUnlocksPayOnlyForTheNumberItWasAskedFor() {
    BillsFixture f;
    BillsPaymentScreen *s = f.openBills(u"electricity"_s);
    f.choose(s, u"ELEC-IKEJA"_s);
    f.type(s->customerField(), u"45012345678"_s);
    f.type(s->amountField(), u"1000"_s);
    // The form is complete here; only the missing meter check keeps the button disabled.
    QVERIFY(!s->payButton()->isEnabled());
    auto *verify = s->findChild<QPushButton *>(u"verifyCustomer"_s);
    QCOMPARE(verify->text(), u"Verify Meter number"_s);
    verify->click();
    // The number changes while the check runs: its answer is about another meter. A later request
    // through the same server is answered after it.
    f.type(s->customerField(), u"45012349999"_s);
    await(PaymentService().validateBillCustomer(u"45012345678"_s, u"ELEC-IKEJA-PREPAID"_s));
    // Delivers anything still queued, so a late answer would already have been applied when the
    // next two checks look for it.
    talvik::test::runQueuedWork();
    QVERIFY(!s->validationResult());
    QVERIFY(!s->payButton()->isEnabled());

    verify->click();
    TRY_VERIFY(s->validationResult().has_value());
    // The embedded vendor's name ends in the last four digits of the number, so 9999 proves the
    // answer is for 45012349999 and not for the first number, which would give 5678.
    QCOMPARE(*s->validationResult(), u"METER HOLDER 9999"_s);
    QVERIFY(s->payButton()->isEnabled());
    f.type(s->customerField(), u"00000000000"_s);
    // Checked without waiting: editing the number must drop the old name at once, not when the
    // next answer comes.
    QVERIFY(!s->validationResult());
    // The vendor does not know a number of zeros, so this check ends in an error, and a failed
    // check must not unlock paying.
    verify->click();
    TRY_VERIFY(s->validationError().has_value());
    QCOMPARE(*s->validationError(), u"We could not find that customer. Check the number and try again."_s);
    QVERIFY(!s->payButton()->isEnabled());
  }

  // The same for the plan: a check asked for one bouquet does not unlock paying for another.
  void aCustomerCheckUnlocksPayOnlyForThePlanItWasAskedFor() {
    BillsFixture f;
    BillsPaymentScreen *s = f.openBills(u"tv"_s);
    f.choose(s, u"TV-DSTV"_s, u"TV-DSTV-PADI"_s);
    f.type(s->customerField(), u"7012345678"_s);
    auto *verify = s->findChild<QPushButton *>(u"verifyCustomer"_s);
    verify->click();
    // The plan changes while the check for the first one is still running; the number stays the
    // same, so only the plan can make that answer stale.
    s->findChild<QRadioButton *>(u"plan_TV-DSTV-YANGA"_s)->click();
    await(PaymentService().validateBillCustomer(u"7012345678"_s, u"TV-DSTV-PADI"_s));
    talvik::test::runQueuedWork();
    QVERIFY(!s->validationResult());
    QVERIFY(!s->payButton()->isEnabled());
    // The same number has to be checked again for the new plan before the button is enabled.
    verify->click();
    TRY_VERIFY(s->validationResult().has_value());
    QVERIFY(s->payButton()->isEnabled());
    // The amount followed the switch of plan, so the price shown is the one of the plan that was
    // checked.
    QCOMPARE(s->amountField()->text(), u"5100"_s);
  }

  // The whole path of a purchase: meter check, PIN, debit, vendor's answer, receipt and saved
  // number.
  void electricityEndsOnItsReceiptWithTheToken() {
    BillsFixture f;
    BillsPaymentScreen *s = f.openBills(u"electricity"_s);
    f.choose(s, u"ELEC-IKEJA"_s);
    f.type(s->customerField(), u"45012345678"_s);
    s->findChild<QPushButton *>(u"verifyCustomer"_s)->click();
    TRY_VERIFY(s->validationResult().has_value());
    f.type(s->amountField(), u"1000"_s);
    s->payButton()->click();
    TRY_COMPARE(s->step(), int(BillsPaymentScreen::statusStep));
    // The ₦1,000 leaves the wallet before the vendor has answered: 500000 - 100000 = 400000 kobo.
    // The clock has not been moved yet, so this state holds still for the check.
    TRY_COMPARE(f.balance(), 400000);
    QCOMPARE(f.pinAsks, 1);
    // Without this step the fake clock stands still and the receipt never opens.
    f.vendorsAnswer();
    TRY_VERIFY(f.receipt());
    const kit::Map receipt = f.receipt()->receipt();
    QCOMPARE(receipt.value("recipientName").asString(), u"Ikeja Electric - 45012345678"_s);
    QCOMPARE(receipt.value("paymentType").asString(), u"Electricity payment"_s);
    QCOMPARE(receipt.value("amountKobo").asInt(), 100000);
    QCOMPARE(receipt.value("rechargeToken").asString().size(), 20);
    QCOMPARE(f.nav->routes().size(), 1);  // the receipt replaced the bills page
    // The number is remembered with the vendor's name for it.
    TRY_COMPARE(f.serverIds(u"users/"_s + f.uid + u"/beneficiaries"_s).size(), 1);
    // The saved number has an id of the server's choosing, so the id is looked up before the entry
    // can be read.
    const QString saved = f.serverIds(u"users/"_s + f.uid + u"/beneficiaries"_s).first();
    const kit::Map entry = f.serverGet(u"users/"_s + f.uid + u"/beneficiaries/"_s + saved);
    QCOMPARE(entry.value("resolvedName").asString(), u"METER HOLDER 5678"_s);
    QCOMPARE(entry.value("categoryKey").asString(), u"electricity"_s);
  }

  // ₦1,500.50 must be charged to the kobo, leaving 349950; a price rounded to whole naira would
  // leave another balance. Nothing is typed into the amount field, and no customer check is needed
  // for data.
  void aFixedPlanIsPaidAtItsExactPrice() {
    BillsFixture f;
    BillsPaymentScreen *s = f.openBills(u"data"_s);
    f.choose(s, u"DATA-GLO"_s, u"DATA-GLO-10GB"_s);
    f.type(s->customerField(), u"08051234567"_s);
    s->payButton()->click();
    TRY_COMPARE(f.balance(), 500000 - 150050);
  }

  // The question must come before any money moves, and looking at the earlier receipt must not
  // count as agreeing to buy again.
  void anIdenticalRecentPurchaseAsksFirst() {
    BillsFixture f;
    // The earlier purchase matches the coming one in user, biller, number and amount: 50000 kobo
    // is the ₦500 typed below. Its time is set sixty seconds back on the app's clock, which the
    // dialog words as 1 minute.
    f.serverSet(u"billPayments/earlier"_s,
                {{"uid", f.uid}, {"createdAt", kit::isoUtc(kit::Clock::nowUtc().addSecs(-60))}, {"billerCode", "AIRTIME-MTN"},
                 {"customerId", "08031234567"}, {"amountKobo", 50000}, {"status", "completed"}, {"rechargeToken", "1234"}});
    BillsPaymentScreen *s = f.openBills(u"airtime"_s);
    f.choose(s, u"AIRTIME-MTN"_s);
    f.type(s->customerField(), u"08031234567"_s);
    f.type(s->amountField(), u"500"_s);
    s->payButton()->click();
    TRY_VERIFY(f.dialogText().contains(u"You already bought this"_s));
    QVERIFY(f.dialogText().contains(u"bought 1 minute ago and it succeeded."_s));
    QVERIFY(f.dialogText().contains(u"Your token|1234"_s));
    // "See receipt": the history over the untouched form, nothing bought.
    buttonWithText(f.nav->routes().last()->widget(), u"See receipt"_s)->click();
    TRY_VERIFY(qobject_cast<BillsHistoryScreen *>(f.nav->routes().last()->widget()));
    QCOMPARE(f.balance(), 500000);
    QCOMPARE(s->step(), int(BillsPaymentScreen::detailsStep));
    QCOMPARE(s->customerField()->text(), u"08031234567"_s);

    // Closes the history so that the form is on top again; the next press asks once more, because
    // the first question was never answered with a purchase.
    await(f.nav->maybePop());
    s->payButton()->click();
    TRY_VERIFY(f.dialogText().contains(u"You already bought this"_s));
    buttonWithText(f.nav->routes().last()->widget(), u"Buy again"_s)->click();
    // Only now is the ₦500 taken: 500000 - 50000 = 450000 kobo.
    TRY_COMPARE(f.balance(), 450000);
  }

  // Minutes are whole and rounded down, so 61 seconds reads as 1 and 20 seconds as 0. A value of
  // -1 stands for a record without a time; its sentence then leaves out the outcome too, although
  // the status is completed.
  void duplicateLines_data() {
    QTest::addColumn<int>("secondsAgo");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("line");
    QTest::newRow("a minute, done") << 61 << "completed"
                                    << "The same amount for this account was bought 1 minute ago and it succeeded.";
    QTest::newRow("just now, running") << 20 << "processing"
                                       << "The same amount for this account was bought 0 minutes ago and is still being processed.";
    QTest::newRow("no time") << -1 << "completed" << "The same amount for this account was bought recently.";
  }
  void duplicateLines() {
    QFETCH(int, secondsAgo);
    QFETCH(QString, status);
    QFETCH(QString, line);
    kit::Map record{{"status", status}};
    // The key is left out entirely for -1, rather than stored with an empty value.
    if (secondsAgo >= 0) record.insert(u"createdAt"_s, kit::isoUtc(kit::Clock::nowUtc().addSecs(-secondsAgo)));
    QCOMPARE(duplicateBillLine(record), line);
  }

  // ₦6,000 is 600000 kobo against a balance of 500000. The form must survive the refusal so that
  // the user can top up and pay without typing it all again.
  void tooLittleMoneyGoesBackToTheFormWithAnOffer() {
    BillsFixture f;
    BillsPaymentScreen *s = f.openBills(u"airtime"_s);
    f.choose(s, u"AIRTIME-GLO"_s);
    f.type(s->customerField(), u"08051234567"_s);
    f.type(s->amountField(), u"6000"_s);
    s->payButton()->click();
    TRY_VERIFY(f.dialogText().contains(u"Wallet balance too low"_s));
    QVERIFY(f.dialogText().contains(u"Your wallet balance is not enough for this payment."_s));
    QCOMPARE(s->step(), int(BillsPaymentScreen::detailsStep));
    QCOMPARE(s->amountField()->text(), u"6000"_s);
    QVERIFY(buttonWithText(f.nav->routes().last()->widget(), u"Top Up Wallet"_s));
  }

  // A PIN prompt closed without an answer must end the attempt with the form still open and the
  // wallet untouched.
  void aDismissedPinSendsNothing() {
    BillsFixture f;
    f.pinAnswer = false;
    BillsPaymentScreen *s = f.openBills(u"airtime"_s);
    f.choose(s, u"AIRTIME-GLO"_s);
    f.type(s->customerField(), u"08051234567"_s);
    f.type(s->amountField(), u"100"_s);
    s->payButton()->click();
    TRY_COMPARE(f.pinAsks, 1);
    // Waiting for the gate alone would prove little, as a request sent after it would not show
    // yet; the queued work is run before the balance is read.
    talvik::test::runQueuedWork();
    QCOMPARE(s->step(), int(BillsPaymentScreen::detailsStep));
    QCOMPARE(f.balance(), 500000);
  }

  // The embedded vendor fails this phone number. The money leaves the wallet first and must be
  // back by the time the failure is shown.
  void aFailedVendorShowsNotChargedAndTryAgainKeepsTheForm() {
    BillsFixture f;
    BillsPaymentScreen *s = f.openBills(u"airtime"_s);
    f.choose(s, u"AIRTIME-MTN"_s);
    // Unticked so that the last check can expect an empty list of saved numbers.
    s->findChild<QCheckBox *>(u"rememberNumber"_s)->setChecked(false);
    f.type(s->customerField(), u"09099999999"_s);
    f.type(s->amountField(), u"100"_s);
    s->payButton()->click();
    TRY_COMPARE(f.balance(), 490000);
    f.vendorsAnswer();
    TRY_COMPARE(s->paymentStatus(), u"failed"_s);
    QCOMPARE(s->findChild<QLabel *>(u"statusText"_s)->text(),
             u"This bill payment could not be completed. Your wallet was not charged."_s);
    // Read without waiting: once the page says the wallet was not charged, the 10000 kobo taken
    // above must already have been returned.
    QCOMPARE(f.balance(), 500000);
    // The one status button changes its meaning with the outcome: after a failure it leads back to
    // the form, while a slow payment uses it to offer the history.
    s->findChild<QPushButton *>(u"statusAction"_s)->click();
    QCOMPARE(s->step(), int(BillsPaymentScreen::detailsStep));
    QCOMPARE(s->customerField()->text(), u"09099999999"_s);
    QVERIFY(f.serverIds(u"users/"_s + f.uid + u"/beneficiaries"_s).isEmpty());
  }

  // A slow payment is not a failed one: the page stops promising a quick answer but keeps
  // listening for it.
  void aSlowVendorSendsToTheHistoryThenStillOpensTheReceipt() {
    BillsFixture f;
    // Must be stored before paying, so that this payment's vendor takes 60 seconds instead of the
    // default delay.
    f.serverSet(u"walletSettings/rails"_s, {{"billDelayMs", 60000}});
    BillsPaymentScreen *s = f.openBills(u"airtime"_s);
    f.choose(s, u"AIRTIME-MTN"_s);
    f.type(s->customerField(), u"08031234567"_s);
    f.type(s->amountField(), u"100"_s);
    s->payButton()->click();
    TRY_COMPARE(f.balance(), 490000);
    TRY_COMPARE(s->paymentStatus(), u"processing"_s);
    // 46 seconds is late enough for the slow notice but short of the vendor's 60, so the payment
    // is still open when the text is checked.
    f.bed.clock()->advance(46000);
    talvik::test::runQueuedWork();
    QVERIFY(s->isSlow());
    QCOMPARE(s->findChild<QLabel *>(u"statusHeadline"_s)->text(), u"This is taking longer than usual"_s);
    QCOMPARE(s->findChild<QPushButton *>(u"statusAction"_s)->text(), u"Check Bill payments"_s);
    // Brings the total to 61 seconds, just past the vendor's delay, and the page must still move
    // on to the receipt by itself.
    f.bed.clock()->advance(15000);
    talvik::test::runQueuedWork();
    TRY_VERIFY(f.receipt());
  }
};

// Checks first the functions that turn a stored record into text, then the screen that lists the
// records live.
class BillsHistoryScreenTest : public QObject {
  Q_OBJECT
 private slots:
  // A refund is recognised by how the status begins, so refund_pending counts as refunded. A
  // missing status is pending, and completed has an empty label because a finished bill shows no
  // status in its row.
  void statusClasses_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("label");
    QTest::newRow("refund and more") << "refund_pending" << int(BillStatusClass::refunded) << "Refunded";
    QTest::newRow("reversed") << "reversed" << int(BillStatusClass::refunded) << "Refunded";
    QTest::newRow("failed") << "failed" << int(BillStatusClass::failed) << "Failed";
    QTest::newRow("none") << "" << int(BillStatusClass::pending) << "Pending";
    QTest::newRow("completed") << "completed" << int(BillStatusClass::completed) << "";
  }
  void statusClasses() {
    QFETCH(QString, status);
    QFETCH(int, kind);
    QFETCH(QString, label);
    // The empty string in the table stands for a record without a status, so it is turned into an
    // empty value here.
    const BillStatusClass c = BillStatusClass::of(status.isEmpty() ? kit::Value() : kit::Value(status));
    QCOMPARE(int(c.kind), kind);
    QCOMPARE(c.label, label);
  }

  // Each call leaves out or spoils some fields to show which one is used instead.
  void recordsReadAsRows() {
    // Without a biller name the category stands in, with a capital letter, and the customer number
    // loses its surrounding spaces.
    QCOMPARE(bill_history::titleOf({{"category", "tv"}, {"customerId", " 4501234567 "}}), u"Tv · 4501234567"_s);
    QCOMPARE(bill_history::titleOf({{"billerName", " DStv "}}), u"DStv"_s);
    QCOMPARE(bill_history::titleOf({}), u"Bill"_s);
    QCOMPARE(bill_history::moneyOf(123456789), u"₦1,234,567.89"_s);
    // Kobo are always padded to two digits, so 5 must not read as ₦0.5.
    QCOMPARE(bill_history::moneyOf(5), u"₦0.05"_s);
    const kit::Map record{{"completedAt", "soon"}, {"createdAt", "2026-03-05T13:30:00.000Z"}, {"category", "electricity"},
                          {"amountKobo", 150000}, {"rechargeToken", "  "}};
    // The completion time "soon" cannot be read, so the creation time is used. It is shown in
    // local time: 13:30 UTC becomes 14:30, which holds only where the tests run one hour ahead of
    // UTC.
    QCOMPARE(bill_history::dateOf(record), std::optional<QDateTime>(QDateTime(QDate(2026, 3, 5), QTime(14, 30))));
    const kit::Map receipt = bill_history::receiptOf(record);
    // The receipt keeps the stored UTC text of that same fallback time, not the local one shown in
    // the row.
    QCOMPARE(receipt.value("paidAt").asString(), u"2026-03-05T13:30:00.000Z"_s);
    QCOMPARE(receipt.value("paymentType").asString(), u"electricity payment"_s);
    QCOMPARE(receipt.value("recipientName").asString(), u"Electricity"_s);
  }

  // With nobody signed in there are no records to ask for, and the screen must settle on its empty
  // text instead of loading on.
  void signedOutIsEmpty() {
    talvik::test::AppScreenFixture f;
    BillsHistoryScreen *s = f.open<BillsHistoryScreen>();
    TRY_VERIFY(s->placeholderText().startsWith(u"No bill payments yet"_s));
  }

  void liveRowsOpenTheirReceipts() {
    moneytest::Fixture f;
    BillsHistoryScreen *s = f.open<BillsHistoryScreen>();
    // Waiting for the empty text first means the rows below can only come from the live updates
    // that follow.
    TRY_VERIFY(s->placeholderText().startsWith(u"No bill payments yet"_s));
    f.serverSet(u"billPayments/p1"_s, {{"uid", f.uid}, {"createdAt", "2026-03-05T10:00:00.000Z"}, {"billerName", "Eko Electricity"},
                                      {"customerId", "45012345678"}, {"amountKobo", 100000}, {"status", "completed"},
                                      {"reference", "BIL-1"}, {"rechargeToken", "12345678901234567890"}});
    f.serverSet(u"billPayments/p2"_s, {{"uid", f.uid}, {"createdAt", "2026-03-05T11:00:00.000Z"}, {"category", "airtime"},
                                      {"amountKobo", 5000}, {"status", "failed"}});
    TRY_COMPARE(s->rowCount(), 2);
    // The newest bill comes first, so tile 0 is p2 from 11:00 and tile 1 is p1 from 10:00, the
    // reverse of the order in which they were stored.
    QList<QPushButton *> tiles = s->findChildren<QPushButton *>(u"billTile"_s);
    QCOMPARE(tiles.size(), 2);
    QCOMPARE(tiles[0]->findChild<QLabel *>(u"billTitle"_s)->text(), u"Airtime"_s);
    QCOMPARE(tiles[0]->findChild<QLabel *>(u"billStatus"_s)->text(), u"Failed"_s);
    // A completed bill gets no status label at all; p1 has the token mark instead, since it
    // carries a recharge token.
    QVERIFY(!tiles[1]->findChild<QLabel *>(u"billStatus"_s));
    QVERIFY(tiles[1]->findChild<QLabel *>(u"billTokenMark"_s));
    QCOMPARE(tiles[1]->findChild<QLabel *>(u"billDate"_s)->text(), u"Mar 5 11:00 AM"_s);
    tiles[1]->click();
    TRY_VERIFY(qobject_cast<WalletPaymentReceiptScreen *>(f.nav->routes().last()->widget()));
    const kit::Map receipt = qobject_cast<WalletPaymentReceiptScreen *>(f.nav->routes().last()->widget())->receipt();
    QCOMPARE(receipt.value("recipientName").asString(), u"Eko Electricity · 45012345678"_s);
    QCOMPARE(receipt.value("rechargeToken").asString(), u"12345678901234567890"_s);
    QCOMPARE(receipt.value("reference").asString(), u"BIL-1"_s);
  }
};

// Registers both classes with the test runner. The generated moc source is included after them
// because Q_OBJECT classes defined in a .cpp file need their definitions in view there.
TALVIK_TEST(BillsPaymentScreenTest)
TALVIK_TEST(BillsHistoryScreenTest)
#include "tst_bills_screens.moc"
