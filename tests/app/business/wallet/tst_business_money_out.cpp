// Money out of the business wallet as the app sees it: the allowance read tolerantly, the request body,
// the money-out page's amount, fee and allowance checks and its idempotency key, the purpose sheet, the
// outflow details and the history's rows.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/business/wallet/business_money_out_screen.h"
#include "app/business/wallet/business_outflow_details_sheet.h"
#include "app/business/wallet/business_spend_service.h"
#include "app/business/wallet/business_transaction_history_screen.h"
#include "app/business/wallet/money_out_sheet.h"
#include "kit/clock.h"
#include "kit/json.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;

namespace {

// Amounts are in kobo. A remaining of nullopt means the wallet has no daily limit, which is
// different from a limit of 0. The amount spent today isn't set here, so a test that needs it
// assigns it afterwards.
BusinessSpendAllowance moneyOutAllowance(qint64 balance, qint64 held, std::optional<qint64> remaining) {
  BusinessSpendAllowance a;
  a.role = u"manager"_s;
  a.canSpend = true;
  a.balanceKobo = balance;
  a.heldKobo = held;
  a.remainingTodayKobo = remaining;
  return a;
}

// Starts from a complete ₦1,500.00 debit and lays the given fields over it, so a test names only
// what matters to it. A field with the same key must replace the default: the credit entry in the
// history test depends on that.
BusinessLedgerEntry moneyOutEntry(const kit::Map &fields) {
  kit::Map m{{"direction", "debit"}, {"amountKobo", 150000}, {"createdAt", "2026-12-18T09:30:00Z"}};
  for (const auto &f : fields) m.insert(f.key, f.value);
  return BusinessLedgerEntry::fromMap(u"e1"_s, m);
}

QString moneyOutRowValue(const QList<OutflowDetailRow> &rows, const QString &label) {
  for (const OutflowDetailRow &r : rows)
    if (r.label == label) return r.value;
  return u"<none>"_s;
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for the
// slot of the same name. Tests build their own objects, so none depends on another having run
// first.
class BusinessMoneyOutTest : public QObject {
  Q_OBJECT

 private slots:
  void theAllowanceIsReadTolerantly() {
    // Each field arrives in a different awkward form: a boolean as text, a number as text, a
    // fraction and a null. None of them may make the whole read fail.
    const auto a = BusinessSpendAllowance::fromData(kit::json::decode(
        R"({"role":"manager","canSpend":"true","spentTodayKobo":"2500","remainingTodayKobo":1200.9,"balanceKobo":9000,"heldKobo":null})"));
    QCOMPARE(a.role, u"manager"_s);
    QCOMPARE(a.canSpend, false);  // only the boolean true
    QCOMPARE(a.spentTodayKobo, 2500);
    // The fraction is cut off, not rounded: 1200.9 becomes 1200, where rounding would allow 1201.
    QCOMPARE(a.remainingTodayKobo, std::optional<qint64>(1200));
    QCOMPARE(a.heldKobo, 0);
    // No daily limit is none, never zero.
    QVERIFY(!BusinessSpendAllowance::fromData(kit::Map{{"canSpend", true}}).remainingTodayKobo);
    // A null value, and below it a bare string instead of a map, both give an allowance that
    // permits nothing.
    const auto none = BusinessSpendAllowance::fromData(kit::Value());
    QVERIFY(none.role.isEmpty() && !none.canSpend && none.balanceKobo == 0);
    QVERIFY(!BusinessSpendAllowance::fromData(kit::Value(u"oops"_s)).canSpend);
  }

  void theBodyKeepsItsOrderAndLeavesOutTheEmpty() {
    const kit::Map pin{{"pinClient", "2"}, {"pinToken", "tok"}};
    // Comparing the encoded bytes checks the order of the keys as well as their values. The PIN
    // fields come first, the empty business recipient leaves no key behind, and the narration is
    // trimmed.
    const kit::Map person = BusinessSpendService::spendBody(pin, u"biz"_s, u"bola"_s, {}, 1000.5, u"supplier"_s, u"  rice  "_s, u"123"_s);
    QCOMPARE(kit::json::encode(person),
             QByteArray(R"({"pinClient":"2","pinToken":"tok","businessId":"biz","recipientUid":"bola","amount":1000.5,"purpose":"supplier","narration":"rice","idempotencyKey":"123"})"));
    // A narration of spaces alone trims to nothing and is dropped like an empty one. The PIN map
    // has no token here, so the body must not invent one.
    const kit::Map shop = BusinessSpendService::spendBody({{"pinClient", "2"}}, u"biz"_s, u"kemi"_s, u"kemi"_s, 10, {}, u"   "_s, u"k"_s);
    QCOMPARE(shop.value("recipientBusinessId").asString(), u"kemi"_s);
    QVERIFY(!shop.contains("narration") && !shop.contains("purpose") && !shop.contains("pinToken"));
  }

  void theTypedAmountIsWholeKobo_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("kobo");  // -1: no amount
    // Half a naira is a readable 50 kobo, yet it is refused while one naira passes, so there is a
    // minimum as well as a format check.
    QTest::newRow("half a naira") << "0.5" << qint64(-1);
    QTest::newRow("one naira") << "1" << qint64(100);
    QTest::newRow("thousands") << " 1,000 " << qint64(100000);
    QTest::newRow("kobo") << "8000.01" << qint64(800001);
    // This would be 1000.5 kobo. It is refused rather than rounded, so the user never pays a
    // figure they didn't type.
    QTest::newRow("a third decimal") << "10.005" << qint64(-1);
    QTest::newRow("words") << "ten" << qint64(-1);
    QTest::newRow("empty") << "" << qint64(-1);
  }
  void theTypedAmountIsWholeKobo() {
    QFETCH(QString, typed);
    QFETCH(qint64, kobo);
    const auto read = BusinessMoneyOutScreen::typedKobo(typed);
    QCOMPARE(read.value_or(-1), kobo);
  }

  void theFeeFollowsTheRule() {
    // The rule holds a rate in hundredths of a percent, then the floor and the cap in kobo. For
    // 10000 kobo the rate gives 150, raised to 1000; for 200000000 it gives 3000000, lowered to
    // 200000.
    const FeeRule rule{150, 1000, 200000};
    QCOMPARE(BusinessMoneyOutScreen::feeFor(rule, 10000), 1000);       // ₦100: the floor
    QCOMPARE(BusinessMoneyOutScreen::feeFor(rule, 1000000), 15000);    // ₦10,000: 1.5%
    QCOMPARE(BusinessMoneyOutScreen::feeFor(rule, 200000000), 200000);  // ₦2,000,000: the cap
    // The floor does not apply to a zero amount, so an empty form shows no charge.
    QCOMPARE(BusinessMoneyOutScreen::feeFor(rule, 0), 0);
    QCOMPARE(BusinessMoneyOutScreen::feeLine(100000, 0), u"No fee on this payment"_s);
    QCOMPARE(BusinessMoneyOutScreen::feeLine(100000, 1000), u"Fee ₦10.00 · Total ₦1,010.00 from the business wallet"_s);
  }

  void theAllowanceStopsWhatItCannotPay_data() {
    QTest::addColumn<qint64>("balance");
    QTest::addColumn<qint64>("held");
    QTest::addColumn<qint64>("remaining");  // -1: no limit
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<qint64>("fee");
    QTest::addColumn<QString>("message");
    // Held money is not available: 1000000 less 200000 leaves 800000, and the amount is one kobo
    // over that.
    QTest::newRow("the wallet, no limit") << qint64(1000000) << qint64(200000) << qint64(-1) << qint64(800001) << qint64(0)
                                          << "The business wallet has ₦8,000.00 available.";
    QTest::newRow("the daily limit") << qint64(800000) << qint64(0) << qint64(500000) << qint64(600000) << qint64(0)
                                     << "That is over your remaining daily limit of ₦5,000.00.";
    // The amount is within the daily limit of 900000 but over the 800000 available, so the message
    // must name the wallet and not the limit.
    QTest::newRow("the wallet is smaller") << qint64(1000000) << qint64(200000) << qint64(900000) << qint64(850000)
                                           << qint64(0) << "The business wallet has ₦8,000.00 available.";
    // The amount alone would fit, but 99500 plus the 1000 fee is 100500 against a balance of
    // 100000.
    QTest::newRow("the fee counts") << qint64(100000) << qint64(0) << qint64(-1) << qint64(99500) << qint64(1000)
                                    << "The business wallet has ₦1,000.00 available.";
    // Amount and fee come to exactly 50000, the remaining limit, so this row passes whether or not
    // the fee counts towards it.
    QTest::newRow("within both") << qint64(100000) << qint64(0) << qint64(50000) << qint64(49000) << qint64(1000) << "";
  }
  void theAllowanceStopsWhatItCannotPay() {
    QFETCH(qint64, balance);
    QFETCH(qint64, held);
    QFETCH(qint64, remaining);
    QFETCH(qint64, amount);
    QFETCH(qint64, fee);
    QFETCH(QString, message);
    // The table's -1 becomes nullopt here. Passed on as a number, it would be a limit below zero
    // instead of no limit.
    const auto a = moneyOutAllowance(balance, held, remaining < 0 ? std::nullopt : std::optional<qint64>(remaining));
    QCOMPARE(BusinessMoneyOutScreen::overAllowance(a, amount, fee).value_or(QString()), message);
  }

  void theLimitLineSaysWhatIsLeft() {
    // The balance is zero and the line still says any amount, because it speaks of the daily limit
    // alone.
    auto a = moneyOutAllowance(0, 0, std::nullopt);
    QCOMPARE(BusinessMoneyOutScreen::limitLine(a), u"You can send any amount in this wallet."_s);
    a.remainingTodayKobo = 300000;
    a.spentTodayKobo = 200000;
    QCOMPARE(BusinessMoneyOutScreen::limitLine(a), u"₦3,000.00 left of your daily limit · ₦2,000.00 sent today"_s);
  }

  // Retries of one request keep the key, so a payment that went through is not paid twice; another
  // recipient or amount makes a new key, so the server does not refuse it as a mismatch.
  void theKeyIsBoundToTheRecipientAndAmount() {
    BusinessMoneyOutScreen page(u"biz"_s);
    const QString first = page.keyFor(u"bola"_s, 100000);
    QCOMPARE(first.size(), 16);
    QCOMPARE(page.keyFor(u"bola"_s, 100000), first);
    const QString otherAmount = page.keyFor(u"bola"_s, 120000);
    QVERIFY(otherAmount != first);
    // The amount stays at 120000 so that the recipient is the only change, which proves that each
    // half of the pair renews the key by itself.
    const QString otherPerson = page.keyFor(u"kemi"_s, 120000);
    QVERIFY(otherPerson != otherAmount);
    QCOMPARE(page.keyFor(u"kemi"_s, 120000), otherPerson);
  }

  void thePurposeSheetAsksBeforeContinuing() {
    MoneyOutSheet sheet(500000, 1000);
    // The widgets are found by object name, and findChild returns null for a name that doesn't
    // exist. Renaming one in the sheet therefore breaks this test.
    auto *next = sheet.findChild<QPushButton *>(u"moneyOutContinue"_s);
    auto *note = sheet.findChild<QLineEdit *>(u"moneyOutNote"_s);
    auto *label = sheet.findChild<QLabel *>(u"moneyOutNoteLabel"_s);
    QVERIFY(!next->isEnabled());
    QCOMPARE(sheet.findChild<QLabel *>(u"moneyOutAvailable"_s)->text(), u"₦5,000.00"_s);
    // The charge stated is the fee the page computed.
    QCOMPARE(sheet.findChild<QLabel *>(u"moneyOutTravel"_s)->text(), u"Sent Talvik to Talvik, instantly, with a ₦10.00 charge."_s);
    QCOMPARE(MoneyOutSheet::travelLine(0), u"Sent Talvik to Talvik, instantly, with no charge."_s);
    sheet.findChild<QPushButton *>(u"purpose:other"_s)->click();
    QCOMPARE(label->text(), u"What is it for?"_s);
    // setText emits textChanged but not textEdited, so a sheet listening only for the latter would
    // leave the button stale here.
    note->setText(u"   "_s);
    QVERIFY(!next->isEnabled());
    note->setText(u" x"_s);
    QVERIFY(next->isEnabled());
    // Changing the purpose makes the note optional again but keeps what was typed, leading space
    // included.
    sheet.findChild<QPushButton *>(u"purpose:supplier"_s)->click();
    QCOMPARE(label->text(), u"Narration (optional)"_s);
    QCOMPARE(note->text(), u" x"_s);
    QCOMPARE(sheet.chosen(), std::optional(OutflowPurpose::supplier));
    QCOMPARE(note->maxLength(), 140);
    // Runs of spaces, tabs and line breaks each become one space, and the ends are trimmed.
    QCOMPARE(MoneyOutRequest::narrationOf(u"  Rent\t for\n\nKano  "_s), u"Rent for Kano"_s);
  }

  void theWalletRecordIsFoundFromTheReference() {
    // The payment and its fee are separate ledger entries that share one wallet record, so both
    // endings lead to the same _debit id.
    QCOMPARE(BusinessOutflowDetails::walletDocId(u"business_spend_ab12_out"_s).value_or(QString()), u"business_spend_ab12_debit"_s);
    QCOMPARE(BusinessOutflowDetails::walletDocId(u"business_spend_ab12_fee"_s).value_or(QString()), u"business_spend_ab12_debit"_s);
    QVERIFY(!BusinessOutflowDetails::walletDocId(u"MAN-12AB"_s));
    QVERIFY(!BusinessOutflowDetails::walletDocId({}));
  }

  void theDetailsJoinTheEntryAndItsRecord() {
    const BusinessLedgerEntry paid = moneyOutEntry({{"purpose", "supplier"}, {"description", "Payment to Bola"},
                                                    {"method", "wallet_transfer"}, {"reference", "business_spend_x_out"}});
    const kit::Map record{{"actorRole", "manager"}, {"narration", "Rice"}, {"counterpartyName", "Bola O."},
                          {"feeKobo", 1000}, {"totalChargeKobo", 151000}, {"balanceAfterKobo", 0}, {"status", "reversed"}};
    const auto rows = BusinessOutflowDetails::rows(paid, record, u"Bola O."_s);
    // The record's narration wins over the entry's own description, "Payment to Bola".
    QCOMPARE(moneyOutRowValue(rows, u"What it was for"_s), u"Rice"_s);
    QCOMPARE(moneyOutRowValue(rows, u"Purpose"_s), u"Paying a supplier"_s);
    QCOMPARE(moneyOutRowValue(rows, u"Sent by"_s), u"Bola O. · Manager"_s);
    QCOMPARE(moneyOutRowValue(rows, u"Sent through"_s), u"Talvik wallet"_s);
    QCOMPARE(moneyOutRowValue(rows, u"Total taken from wallet"_s), u"₦1,510.00"_s);
    // A balance of zero is a real figure and keeps its row.
    QCOMPARE(moneyOutRowValue(rows, u"Wallet balance after"_s), u"₦0.00"_s);
    QCOMPARE(moneyOutRowValue(rows, u"Status"_s), u"reversed"_s);
    // The entry is stamped 09:30 UTC and shown one hour ahead.
    QCOMPARE(moneyOutRowValue(rows, u"Date"_s), u"Fri 18 Dec 2026, 10:30"_s);
    const QString share = BusinessOutflowDetails::shareText(paid, rows);
    QVERIFY(share.startsWith(u"Business payment sent\nAmount: ₦1,500.00\nWhat it was for: Rice\n"_s));
    QVERIFY(share.endsWith(u"From the Talvik business wallet.\n"_s));

    // Its fee: charged by Talvik, with none of the payment's figures.
    const BusinessLedgerEntry fee = moneyOutEntry({{"counterparty", "Talvik"}, {"reference", "business_spend_x_fee"},
                                                   {"purpose", "business_expense"}});
    // The payment's record is passed in on purpose, to show that its balance does not leak into
    // the fee's rows.
    const auto feeRows = BusinessOutflowDetails::rows(fee, record, {});
    QCOMPARE(BusinessOutflowDetails::title(fee), u"Talvik fee"_s);
    QCOMPARE(moneyOutRowValue(feeRows, u"Charged by"_s), u"Talvik"_s);
    QCOMPARE(moneyOutRowValue(feeRows, u"Wallet balance after"_s), u"<none>"_s);
    QVERIFY(BusinessOutflowDetails::shareText(fee, feeRows).startsWith(u"Talvik fee\n"_s));

    // By hand, no note: the purpose stands in, and the business recorded it.
    const BusinessLedgerEntry hand = moneyOutEntry({{"source", "manual"}, {"purpose", "emergency"}});
    const auto handRows = BusinessOutflowDetails::rows(hand, std::nullopt, {});
    QCOMPARE(moneyOutRowValue(handRows, u"What it was for"_s), u"Emergency (no note was written)"_s);
    // The purpose already fills the row above, so it is not repeated under its own label.
    QCOMPARE(moneyOutRowValue(handRows, u"Purpose"_s), u"<none>"_s);
    QCOMPARE(moneyOutRowValue(handRows, u"Recorded by"_s), u"The business, by hand"_s);
    QCOMPARE(moneyOutRowValue(handRows, u"Reference"_s), u"<none>"_s);
    QCOMPARE(BusinessOutflowDetails::title(hand), u"Money out"_s);
  }

  void theHistoryReadsAmountsAndTitles() {
    // This reads naira as a double, not kobo. Unreadable text gives 0.0, the same as a typed zero.
    QCOMPARE(BusinessTransactionHistoryScreen::typedNaira(u"1,500.50"_s), 1500.5);
    QCOMPARE(BusinessTransactionHistoryScreen::typedNaira(u"abc"_s), 0.0);
    QCOMPARE(BusinessTransactionHistoryScreen::rowTitle(moneyOutEntry({})), u"Money out"_s);
    QCOMPARE(BusinessTransactionHistoryScreen::rowTitle(moneyOutEntry({{"direction", "credit"}})), u"Money in"_s);
    QCOMPARE(BusinessTransactionHistoryScreen::rowTitle(moneyOutEntry({{"counterparty", "Kemi"}})), u"Kemi"_s);
    const auto answer = ManualEntryAnswer::fromValue(kit::Map{{"answer", "save"}, {"amount", "10"}, {"purpose", "owner_salary"}});
    QVERIFY(answer && answer->purpose == OutflowPurpose::ownerSalary);
    QVERIFY(!ManualEntryAnswer::fromValue(kit::Value()));
  }

  void moneyOutCannotBeSavedByHandBeforeAKindIsChosen() {
    // The flag is true for money in and false for money out. Money in starts with cash already
    // checked, so it can be saved at once.
    ManualEntrySheet out(false);
    auto *save = out.findChild<QPushButton *>(u"manualSave"_s);
    QVERIFY(!save->isEnabled());
    out.findChild<QPushButton *>(u"chip:supplier"_s)->click();
    QVERIFY(save->isEnabled());
    ManualEntrySheet in(true);
    QVERIFY(in.findChild<QPushButton *>(u"manualSave"_s)->isEnabled());
    QVERIFY(in.findChild<QPushButton *>(u"chip:cash"_s)->isChecked());
  }
};

// The class is declared in a .cpp file, so the moc output has to be included below it; without
// that its meta-object would be missing at link time.
TALVIK_TEST(BusinessMoneyOutTest)
#include "tst_business_money_out.moc"
