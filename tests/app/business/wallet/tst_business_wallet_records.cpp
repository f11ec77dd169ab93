// The business wallet's records and the pure rules of its views: tolerant figures, ledger entries,
// day groups, the card's and the get-paid sheet's texts, payment links, the pay-a-business fee note.
#include <QTest>

#include "app/wallet/payment_confirmation.h"
#include "app/wallet/wallet_payment_code.h"
#include "app/business/wallet/business_ledger_service.h"
#include "app/business/wallet/business_payments_screen.h"
#include "app/business/wallet/business_wallet_card.h"
#include "app/business/wallet/business_wallet_records.h"
#include "app/business/wallet/money_in_sheet.h"
#include "app/business/wallet/pay_business_screen.h"
#include "app/business/wallet/payment_link_screen.h"
#include "app/business/wallet/transfer_name_notice.h"
#include "kit/json.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;

namespace {

// Names no zone: the time is the device's local time, so the expectations hold where that is West
// Africa time.
QDateTime bizWalletLagos(int y, int mo, int d, int h, int mi, int s = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

// Goes through fromMap with the time written as UTC text, so the tests use entries read the way
// stored ones are, not ones filled in by hand.
BusinessLedgerEntry bizWalletEntryAt(const QString &id, const QDateTime &at, bool in, qint64 kobo, const QString &source = u"wallet"_s) {
  return BusinessLedgerEntry::fromMap(id, {{"direction", in ? "credit" : "debit"},
                                           {"amountKobo", kobo},
                                           {"createdAt", kit::isoUtc(at.toUTC())},
                                           {"source", source}});
}

}  // namespace

// Nothing here signs in or opens a store; literal maps, texts and times go straight into the
// functions under test.
class BusinessWalletRecordsTest : public QObject {
  Q_OBJECT

 private slots:
  // Reals lose their fraction toward zero, so -7.9 gives -7 and not -8. Text counts only when it
  // is a whole number: "12.5" gives 0 although the real 12.5 would give 12. A bool is no figure,
  // so true is 0 and not 1.
  void figuresAreReadTolerantly_data() {
    QTest::addColumn<kit::Value>("stored");
    QTest::addColumn<qint64>("read");
    QTest::newRow("integer") << kit::Value(qint64(1500)) << qint64(1500);
    QTest::newRow("real truncated") << kit::Value(1500.9) << qint64(1500);
    QTest::newRow("negative real toward zero") << kit::Value(-7.9) << qint64(-7);
    QTest::newRow("numeric text") << kit::Value("2500") << qint64(2500);
    QTest::newRow("decimal text") << kit::Value("12.5") << qint64(0);
    QTest::newRow("null") << kit::Value() << qint64(0);
    QTest::newRow("bool") << kit::Value(true) << qint64(0);
  }
  void figuresAreReadTolerantly() {
    QFETCH(kit::Value, stored);
    QFETCH(qint64, read);
    QCOMPARE(businessNumber(stored), read);
  }

  // A wallet is on only when its consent time can be read. The time may be ISO text or a
  // timestamp, and both forms here are the same instant, 1789027200 seconds after the epoch.
  void theWalletDocument() {
    const BusinessWallet none = BusinessWallet::fromMap({});
    QVERIFY(!none.isOn());
    QCOMPARE(none.balanceKobo, 0);
    QVERIFY(!none.creditScore);
    const BusinessWallet text = BusinessWallet::fromMap(
        {{"consentedAt", "2026-09-10T08:00:00.000Z"}, {"hasCreditFacility", "true"}, {"balanceKobo", "2500"}});
    const BusinessWallet stamp = BusinessWallet::fromMap({{"consentedAt", kit::Timestamp{1789027200, 0}}});
    QVERIFY(text.isOn());
    QCOMPARE(text.consentedAt->toMSecsSinceEpoch(), qint64(1789027200000));
    QCOMPARE(stamp.consentedAt->toMSecsSinceEpoch(), qint64(1789027200000));
    // The text "true" does not grant credit, while the text "2500" is still read as a balance:
    // flags are strict where figures are tolerant.
    QVERIFY(!text.hasCreditFacility);
    QCOMPARE(text.balanceKobo, 2500);
    QVERIFY(!BusinessWallet::fromMap({{"consentedAt", "not a date"}}).isOn());
  }

  // Either sign of money in is enough, "credit" or a true isInflow, even when the other field
  // contradicts it.
  void ledgerEntries() {
    const auto debitMarkedIn = BusinessLedgerEntry::fromMap(u"a"_s, {{"direction", "debit"}, {"isInflow", true}, {"purpose", "supplier"}});
    QVERIFY(debitMarkedIn.isInflow);
    QVERIFY(!debitMarkedIn.purpose);  // money in has no purpose
    QVERIFY(BusinessLedgerEntry::fromMap(u"b"_s, {{"direction", "credit"}, {"isInflow", false}}).isInflow);
    QCOMPARE(*BusinessLedgerEntry::fromMap(u"c"_s, {{"purpose", "ownerSalary"}}).purpose, OutflowPurpose::ownerSalary);
    // An unknown purpose falls back to a business expense, but an unknown method is left empty, so
    // callers must check the method before using it.
    QCOMPARE(*BusinessLedgerEntry::fromMap(u"d"_s, {{"purpose", "stock"}}).purpose, OutflowPurpose::businessExpense);
    QCOMPARE(*BusinessLedgerEntry::fromMap(u"e"_s, {{"method", "wallet_transfer"}}).method, OutflowMethod::walletTransfer);
    QVERIFY(!BusinessLedgerEntry::fromMap(u"f"_s, {{"method", "cheque"}}).method);
    const auto at = BusinessLedgerEntry::fromMap(u"g"_s, {{"createdAt", "2026-03-05T13:07:00.000Z"}});
    QCOMPARE(at.createdAt.timeSpec(), Qt::LocalTime);
    QCOMPARE(at.createdAt.time(), QTime(14, 7));  // West Africa time

    // Four items give three lines, since the bare "x" is no map and is dropped. A quantity of 0
    // reads as 1 while its total stays 0. The second line takes priceKobo for the missing unit
    // price, 3 x 250 = 750. In the third a blank name becomes "Item", 2.7 becomes 2, and the
    // stored total 99 wins over 2 x 10.
    const QList<SaleLine> lines = SaleLine::listFrom(kit::json::decode(
        R"([{"quantity":0,"unitKobo":500},{"quantity":3,"priceKobo":250},{"name":"   ","quantity":2.7,"unitKobo":10,"lineKobo":99},"x"])"));
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0].quantity, 1);
    QCOMPARE(lines[0].lineKobo, 0);
    QCOMPARE(lines[1].unitKobo, 250);
    QCOMPARE(lines[1].lineKobo, 750);
    QCOMPARE(lines[2].name, u"Item"_s);
    QCOMPARE(lines[2].quantity, 2);
    QCOMPARE(lines[2].lineKobo, 99);
    const SaleLine bread{u"Bread"_s, 2, 0, 0};
    QCOMPARE(bread.label(), u"2 x Bread"_s);
  }

  // Groups go by calendar day, not by hours passed: at 00:01 an entry from 23:59 is already
  // yesterday's. 25 November, six days back, is still "This week"; the 24th, seven days back, is
  // "Older". Today's entry comes last in the input yet its group comes first.
  void dayGroupsAndTheMonthSoFar() {
    const QDateTime now = bizWalletLagos(2026, 12, 1, 0, 1);
    const QList<BusinessLedgerEntry> entries{
        bizWalletEntryAt(u"y"_s, bizWalletLagos(2026, 11, 30, 23, 59), true, 100),
        bizWalletEntryAt(u"w"_s, bizWalletLagos(2026, 11, 25, 12, 0), false, 30),
        bizWalletEntryAt(u"o"_s, bizWalletLagos(2026, 11, 24, 12, 0), true, 7),
        bizWalletEntryAt(u"t"_s, bizWalletLagos(2026, 12, 1, 0, 0, 30), true, 5),
    };
    const QList<LedgerDayGroup> groups = BusinessLedgerService::group(entries, now);
    QStringList titles;
    for (const auto &g : groups) titles << g.title + u":"_s + QString::number(g.entries.size());
    QCOMPARE(titles, QStringList({u"Today:1"_s, u"Yesterday:1"_s, u"This week:1"_s, u"Older:1"_s}));
    QCOMPARE(groups[2].outflowKobo(), 30);
    QVERIFY(BusinessLedgerService::group({}, now).isEmpty());
    const LedgerSummary month = BusinessLedgerService::summarize(entries, now);
    QCOMPARE(month.inKobo, 5);  // the 23:59 of the month before is left out
    // The 30 kobo paid out fell in November, so December has no outflow yet.
    QCOMPARE(month.outKobo, 0);
  }

  void theManualEntryBody() {
    // The amount is in naira here, not kobo. The encoded text is compared whole, which also fixes
    // the order of the keys and shows that a sale carries no purpose.
    const kit::Map sale = BusinessLedgerService::manualEntryBody(u"Walk-in"_s, u"Rice"_s, true, u"cash"_s, 2500.0, std::nullopt);
    QCOMPARE(QString::fromUtf8(kit::json::encode(sale)),
             uR"({"amount":2500.0,"direction":"credit","description":"Rice","counterparty":"Walk-in","paidBy":"cash"})"_s);
    // With no payment method given, the paidBy key is left out rather than sent empty.
    const kit::Map out = BusinessLedgerService::manualEntryBody({}, u"Fuel"_s, false, {}, 10.5, OutflowPurpose::emergency);
    QCOMPARE(out.value("purpose").asString(), u"emergency"_s);
    QVERIFY(!out.contains("paidBy"));
    QCOMPARE(out.value("direction").asString(), u"debit"_s);
  }

  void cardTexts() {
    // Only a ten-digit number is split 3-3-4; the eleven-digit one comes back unchanged.
    QCOMPARE(groupedAccountNumber(u"0123456789"_s), u"012 345 6789"_s);
    QCOMPARE(groupedAccountNumber(u"01234567891"_s), u"01234567891"_s);
    QCOMPARE(BusinessWalletCard::money(5), u"₦0.05"_s);
    QCOMPARE(BusinessWalletCard::money(123456789), u"₦1,234,567.89"_s);
    QCOMPARE(BusinessWalletCard::money(150000), u"₦1,500.00"_s);
    const QDateTime now = bizWalletLagos(2026, 12, 2, 12, 0);
    // The pairs sit on the edges of each wording. A time 30 seconds ahead, as when clocks differ,
    // still reads "just now", and so does 89 seconds; 90 seconds is the first to read as a minute.
    // Units are cut down, not rounded: 23 hours 59 minutes is "23 hr ago".
    const QList<std::pair<qint64, QString>> ago{{-30, u"just now"_s},     {89, u"just now"_s},     {90, u"1 min ago"_s},
                                                {59 * 60, u"59 min ago"_s}, {3600, u"1 hr ago"_s}, {23 * 3600 + 59 * 60, u"23 hr ago"_s},
                                                {25 * 3600, u"1 days ago"_s}};
    for (const auto &[seconds, text] : ago) QCOMPARE(BusinessWalletCard::whenLabel(now.addSecs(-seconds), now), text);
    QCOMPARE(BusinessWalletCard::whenLabel(std::nullopt, now), QString());
    // No account number was passed, so the code has no key for one.
    QCOMPARE(BusinessWalletCard::qrPayload(u"b1"_s, {}, u"Ada Foods"_s),
             uR"({"type":"talvik_wallet_payment","recipientUid":"b1","businessName":"Ada Foods"})"_s);

    // The card's code is printed small: it carries the highest error correction, so more modules.
    BusinessWalletCard card({u"Ada Foods"_s, u"b1"_s, u"0123456789"_s, u"Wema"_s, {}, {}, {}, false});
    auto *qr = card.findChild<QrCodeView *>(u"walletQr"_s);
    QVERIFY(qr);
    // The comparison view encodes the same text, so a longer payload cannot be what adds the
    // modules.
    QVERIFY(qr->moduleCount() > QrCodeView(qr->text(), 92).moduleCount());
  }

  void theTransferNameNotice() {
    QVERIFY(!TransferNameNotice::explains({}));
    QVERIFY(!TransferNameNotice::explains(u"Talvik / Ada"_s));
    // The name is matched whatever its case and the spaces around it.
    QVERIFY(TransferNameNotice::explains(u"  TLB PAYMENTS LIMITED / Ada Foods "_s));
    const TransferNameNoticeBlock hidden(u"Ada Foods"_s, false, u"Talvik / Ada"_s);
    QVERIFY(!hidden.shows());
    // Without a business name the notice speaks to the wallet's own holder, "your"; with one, it
    // names the business, trimmed.
    const TransferNameNoticeBlock personal({}, false, u"TLB Payments Limited / Ada"_s);
    QVERIFY(personal.text().endsWith(u"The money reaches your Talvik wallet."_s));
    const TransferNameNoticeBlock onCard(u" Ada Foods "_s, true, u"TLB Payments Limited / Ada Foods"_s);
    QVERIFY(onCard.text().endsWith(u"The money reaches Ada Foods."_s));
    QCOMPARE(shareableAccountDetails(u"5012345678"_s, {}, {}),
             u"Account number: 5012345678\n\n"_s + transferNameNoticeText({}));
    // The shared wording says "the" wallet where the block above says "your", since it is read by
    // whoever receives the details.
    QVERIFY(transferNameNoticeText({}).endsWith(u"the Talvik wallet."_s));
  }

  // The sheet shows a payment written after it opened, by the server's times, and nothing else.
  void theGetPaidSheetMatchesThePaymentByTheServersTimes() {
    // Times are fixed from t0, so the result depends only on the stamps in the entries and not on
    // when the test runs.
    const QDateTime t0 = bizWalletLagos(2026, 12, 2, 12, 0);
    // The first take() only sets the starting point and returns nothing; later calls return a
    // payment newer than that. The order of calls therefore matters, and each case below needs a
    // watch of its own.
    LandedPaymentWatch watch;
    // Already there when the sheet opened, whatever the device clock says.
    QVERIFY(!watch.take({bizWalletEntryAt(u"old"_s, t0, true, 100)}));
    // A hand-recorded sale and a fee are no payment; a later payment under them is still found.
    const auto landed = watch.take({bizWalletEntryAt(u"fee"_s, t0.addSecs(2), false, 15, u"fee"_s),
                                    bizWalletEntryAt(u"cash"_s, t0.addSecs(2), true, 900, u"manual"_s),
                                    bizWalletEntryAt(u"pay"_s, t0.addSecs(1), true, 500000),
                                    bizWalletEntryAt(u"old"_s, t0, true, 100)});
    QVERIFY(landed);
    // The payment at t0+1 is found although the fee and the cash sale at t0+2 stand above it, so
    // the search cannot stop at the newest entry.
    QCOMPARE(landed->id, u"pay"_s);
    // Lists are handed over again on later reads, so a payment already returned must not be
    // announced twice.
    QVERIFY(!watch.take({bizWalletEntryAt(u"pay"_s, t0.addSecs(1), true, 500000)}));  // the same again
    const auto next = watch.take({bizWalletEntryAt(u"pay2"_s, t0.addSecs(5), true, 700), bizWalletEntryAt(u"pay"_s, t0.addSecs(1), true, 500000)});
    QCOMPARE(next->id, u"pay2"_s);
    // An entry stamped no later than the newest one at opening never counts.
    LandedPaymentWatch second;
    QVERIFY(!second.take({bizWalletEntryAt(u"a"_s, t0, true, 1)}));
    // "b" has a new id but the same stamp as "a", so a new id alone is not enough.
    QVERIFY(!second.take({bizWalletEntryAt(u"b"_s, t0, true, 1), bizWalletEntryAt(u"a"_s, t0, true, 1)}));
    // An empty ledger at opening: the first payment counts.
    LandedPaymentWatch empty;
    QVERIFY(!empty.take({}));
    // The same stamp t0 does count here, because the empty first list left no earlier entry to
    // compare with.
    QCOMPARE(empty.take({bizWalletEntryAt(u"first"_s, t0, true, 1)})->id, u"first"_s);
  }

  void theGetPaidQr() {
    MoneyInSheet::Inputs in{u"5012345678"_s, {}, {}, u"Talvik Local Bank"_s, u"b1"_s, u"Ada Foods"_s, u"b1"_s, {}};
    QCOMPARE(MoneyInSheet::qrPayload(in),
             uR"({"type":"talvik_wallet_payment","recipientUid":"b1","businessId":"b1","accountNumber":"5012345678","businessName":"Ada Foods"})"_s);
    // An empty account number or business id drops its key, while the business name stays as an
    // empty text.
    in.accountNumber.clear();
    in.businessId.clear();
    in.businessName.clear();
    QCOMPARE(MoneyInSheet::qrPayload(in), uR"({"type":"talvik_wallet_payment","recipientUid":"b1","businessName":""})"_s);
  }

  void paymentLinks() {
    const QString site = u"https://talvik.app"_s;
    // A blank purpose and a zero amount add nothing to the link, which leaves the payer to fill
    // them in.
    QCOMPARE(BusinessPaymentLink::build(site, u"b1"_s, u"  "_s, 0), u"https://talvik.app/pay/b1"_s);
    QCOMPARE(BusinessPaymentLink::build(site, u"b1"_s, u" 2 bags of rice "_s, 150000),
             u"https://talvik.app/pay/b1?amount=1500&for=2+bags+of+rice"_s);
    // Kobo appear only when there are some: 150000 gives 1500, but 100050 gives 1000.50 with both
    // decimals.
    QCOMPARE(BusinessPaymentLink::build(site, u"b1"_s, {}, 100050), u"https://talvik.app/pay/b1?amount=1000.50"_s);
    QCOMPARE(BusinessPaymentLink::build(site, u"b1"_s, {}, 5), u"https://talvik.app/pay/b1?amount=0.05"_s);
    // The id is part of the path, so its space becomes %20 and its slash %2F; a bare slash would
    // start another path segment. The purpose sits in the query, where spaces become plus signs.
    QCOMPARE(BusinessPaymentLink::build(site, u"a b/c-_.!~*'()"_s, {}, 0), u"https://talvik.app/pay/a%20b%2Fc-_.!~*'()"_s);
    // Typed naira become kobo, with the sign, spaces and commas ignored. Zero stands for no usable
    // amount: more than two decimals, or no digit before the point, gives 0 rather than a rounded
    // guess.
    const QList<std::pair<QString, qint64>> typed{{u"1,000,000"_s, 100000000}, {u"1000.555"_s, 0}, {u"₦ 50"_s, 5000},
                                                  {u""_s, 0}, {u".5"_s, 0}, {u"₦ 2,000.5"_s, 200050}, {u"abc"_s, 0}};
    for (const auto &[text, kobo] : typed) QCOMPARE(BusinessPaymentLink::parseAmount(text), kobo);
    QCOMPARE(BusinessPaymentLink::message(150000, u"Corner Shop"_s, u"L"_s, u"2 bags of rice"_s),
             u"Pay Corner Shop ₦1,500.00 for 2 bags of rice by card or bank transfer:\nL"_s);
    QCOMPARE(BusinessPaymentLink::message(0, u"Corner Shop"_s, u"L"_s, u" "_s), u"Pay Corner Shop by card or bank transfer:\nL"_s);
  }

  void payingABusiness() {
    // The rate is in hundredths of a percent, followed by the least and the most fee in kobo:
    // 1.5%, at least ₦10.00, at most ₦2,000.00.
    const FeeRule rule{150, 1000, 200000};
    // What the business is told before it is paid, with and without an amount.
    QCOMPARE(merchantFeeLine(rule), u"Talvik keeps 1.5% of each payment (at most ₦2,000.00), taken from what you receive."_s);
    // 1.5% of 150000 kobo is 2250, above the minimum, which leaves 147750 for the business.
    QCOMPARE(merchantFeeLine(rule, 150000), u"Talvik's fee is ₦22.50, so you receive ₦1,477.50."_s);
    // The minimum of 1000 kobo is more than the 500 paid, so the fee stops at the payment itself
    // and the business receives nothing, never less than nothing.
    QCOMPARE(merchantFeeLine(rule, 500), u"Talvik's fee is ₦5.00, so you receive ₦0.00."_s);
    QCOMPARE(merchantFeeLine(FeeRule{}, 150000), QString());
    // The typed text is in naira: 1.5% of ₦500 is ₦7.50, which the minimum raises to ₦10.00.
    QCOMPARE(PayBusinessScreen::feeNote(u"500"_s, u"Ada Foods"_s, rule),
             u"No fee is added for you. Ada Foods pays a ₦10.00 payment fee out of what it receives."_s);
    QVERIFY(PayBusinessScreen::feeNote(u"10000"_s, u"A"_s, rule).contains(u"₦150.00"_s));
    // 1.5% would be ₦15,000, so the cap of ₦2,000 applies. In the next line a cap of 0 means no
    // cap, and the full amount stands.
    QVERIFY(PayBusinessScreen::feeNote(u"1000000"_s, u"A"_s, rule).contains(u"₦2000.00"_s));
    QVERIFY(PayBusinessScreen::feeNote(u"1000000"_s, u"A"_s, FeeRule{150, 0, 0}).contains(u"₦15000.00"_s));
    QCOMPARE(PayBusinessScreen::feeNote(u"1.2.3"_s, u"A"_s, rule),
             u"No fee is added for you. A pays Talvik's payment fee out of what it receives."_s);
    // Zero and unreadable amounts share one label, so the button never names a sum that cannot be
    // paid. "10.005" is refused for its third decimal.
    for (const QString &none : {u"0"_s, u"0.00"_s, u"."_s, u""_s, u"1.2.3"_s, u"10.005"_s}) QCOMPARE(PayBusinessScreen::payLabel(none), u"Enter an amount"_s);
    QCOMPARE(PayBusinessScreen::payLabel(u"0.5"_s), u"Pay ₦0.50"_s);
    QCOMPARE(PayBusinessScreen::payLabel(u"1,500"_s), u"Pay ₦1500.00"_s);
  }

  void receivedPayments() {
    // A document without a reference takes its own id as one, and the fraction of a kobo is cut
    // off.
    const BusinessPayment p = BusinessPayment::fromDoc(u"doc1"_s, {{"amountKobo", 150050.7}, {"createdAt", "2026-03-05T13:07:00.000Z"}});
    QCOMPARE(p.reference, u"doc1"_s);
    QCOMPARE(p.amountKobo, 150050);
    // Shown on the device's clock (West Africa time here), not as the UTC text reads.
    QCOMPARE(BusinessPaymentsScreen::whenText(p.paidAt()), u"5 Mar 2026, 14:07"_s);
    // A time without a zone is taken as local and keeps its 13:07, unlike the UTC one above, which
    // moves on an hour.
    const BusinessPayment local = BusinessPayment::fromDoc(u"d"_s, {{"createdAt", "2026-03-05T13:07:00"}, {"reference", "R1"}});
    QCOMPARE(BusinessPaymentsScreen::whenText(local.paidAt()), u"5 Mar 2026, 13:07"_s);
    const kit::Map receipt = local.toReceipt(u"Ada Foods"_s);
    // The amount key is present even though this document had none, and the list fixes the order
    // of the keys.
    QCOMPARE(receipt.keys(), QStringList({u"reference"_s, u"amountKobo"_s, u"recipientName"_s, u"paymentType"_s, u"paidAt"_s}));
    QCOMPARE(receipt.value("paymentType").asString(), u"Business payment"_s);
    QCOMPARE(receipt.value("paidAt").asString(), u"2026-03-05T13:07:00"_s);
  }
};

TALVIK_TEST(BusinessWalletRecordsTest)
#include "tst_business_wallet_records.moc"
