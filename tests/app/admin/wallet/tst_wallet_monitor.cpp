// The wallet monitor and the deposits screen as staff use them: records read as stored, cards that say
// what waits for a person, the decision dialogs, and the screens over the cloud.
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/admin/admin_service.h"
#include "app/admin/money/admin_deposits_screen.h"
#include "app/admin/money/admin_wallet_cards.h"
#include "app/admin/money/admin_wallet_records.h"
#include "app/admin/money/admin_wallet_resolution.h"
#include "app/admin/money/admin_wallet_screen.h"
#include "app/common/app_loading_states.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/errors.h"
#include "cloud/firestore/firestore_error.h"
#include "cloud/local/api/common/wallet_rails.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/wallet/wallet_driver.h"
#include "support/app_screen.h"
#include "support/error_code.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using kit::test::await;
using talvik::test::waitUntil;

namespace wallet_monitor_tests {

// A console with two people in its cloud: Carol, who is signed in and marked as staff, and Ada,
// whose account exists but who is not signed in. Screens opened from this fixture therefore run
// with Carol's rights until a test signs in someone else or takes her isAdmin away. Tests seed
// their records with put() before open<>(), so the first load of a screen already finds them.
struct Console : talvik::test::AppScreenFixture {
  QString carol = bed.signInAs(u"carol"_s);
  QString ada = bed.ensureAccount(u"ada"_s);

  Console() : AppScreenFixture({}, QSize(1100, 900)) {
    put(u"users/"_s + carol, {{"isAdmin", true}, {"displayName", "Carol Staff"}});
    put(u"users/"_s + ada, {{"displayName", "Ada Obi"}, {"signupCountry", "Nigeria"}});
  }
  // Merges into whatever the document already holds, so a test can change one field of a seeded
  // record and keep the rest. The write goes through admin() and is awaited, so it is stored
  // before the next line runs.
  void put(const QString &path, const kit::Map &data) { await(bed.admin().doc(path).set(data, cloud::SetOptions::mergeAll())); }
  // A withdrawal the payout rail left uncertain: ₦1,000 and its ₦10 fee held on Ada's ₦2,000.
  void heldWithdrawal() {
    // A hold is counted beside the balance and not taken out of it: the refund test expects
    // heldKobo to fall from 101000 to 0 while balanceKobo stays at 200000. The 101000 has to equal
    // totalChargeKobo of w1 below, or releasing the hold would not end at zero.
    put(u"wallets/"_s + ada, {{"balanceKobo", 200000}, {"heldKobo", 101000}});
    // The wallet entry that w1 names in its transactionId; both start under_review, so the two
    // records agree on where the withdrawal stands.
    put(u"walletTransactions/t1"_s, {{"uid", ada}, {"type", "withdrawal"}, {"direction", "debit"}, {"status", "under_review"},
                                     {"amountKobo", 100000}, {"createdAt", "2026-12-19T09:00:00.000Z"}});
    // needsManualReview is what makes the card ask for a decision, and manualReviewReason becomes
    // the card's warning word for word.
    put(u"walletWithdrawals/w1"_s, {{"uid", ada}, {"status", "under_review"}, {"needsManualReview", true},
                                    {"manualReviewReason", "The payout provider did not confirm."}, {"amountKobo", 100000},
                                    {"feeKobo", 1000}, {"totalChargeKobo", 101000}, {"transactionId", "t1"},
                                    {"reference", "WDR-1"}, {"createdAt", "2026-12-19T09:00:00.000Z"}});
  }
};

// Gives null while the tab has no view or its list is not built yet, so callers poll it inside
// waitUntil. They also call it again after a change and don't keep the old pointer where the view
// may have been replaced.
WalletCardList *listIn(AdminWalletScreen *screen) {
  return screen->tabView() ? screen->tabView()->findChild<WalletCardList *>(u"walletRecords"_s) : nullptr;
}

}  // namespace wallet_monitor_tests

using namespace wallet_monitor_tests;

// The first tests work on plain records, cards and dialogs with no cloud behind them. The later
// ones build a Console each, so every one of those starts from its own data and nothing carries
// over between tests.
class WalletMonitorTest : public QObject {
  Q_OBJECT
 private slots:
  void amountsStatusesAndWords_data() {
    QTest::addColumn<QString>("got");
    QTest::addColumn<QString>("want");
    // Amounts are whole kobo, 100 to the naira: 150000 gives 1,500.00. A negative amount keeps its
    // sign after the currency code, and zero is still written with two decimals.
    QTest::newRow("money") << wallet_monitor::money(150000) << "NGN 1,500.00";
    QTest::newRow("money below zero") << wallet_monitor::money(-150050) << "NGN -1,500.50";
    QTest::newRow("money of nothing") << wallet_monitor::money(0) << "NGN 0.00";
    // The doubled underscore makes an empty word between the two real ones; it is dropped, so the
    // result has one space and not two.
    QTest::newRow("title case") << wallet_monitor::titleCase(u"bank__transfer"_s) << "Bank Transfer";
    QTest::newRow("known status") << wallet_monitor::paymentStateLabel(u"pending_otp"_s) << "Awaiting OTP";
    // Status codes are matched exactly. Lower-case "completed" reads as Successful on a withdrawal
    // card, but with a capital C it is no known code and falls through to plain title case, which
    // happens to give the same word back.
    QTest::newRow("case matters") << wallet_monitor::paymentStateLabel(u"Completed"_s) << "Completed";
    // A code without a label of its own is still readable: the underscore becomes a space and each
    // word gets a capital.
    QTest::newRow("unknown status") << wallet_monitor::paymentStateLabel(u"under_review"_s) << "Under Review";
    // Two spaces count as no time at all, so the fallback depends on the trimmed text and not on
    // its length.
    QTest::newRow("no time") << wallet_monitor::dateOrFallback(u"  "_s) << "No timestamp";
  }
  void amountsStatusesAndWords() {
    QFETCH(QString, got);
    QFETCH(QString, want);
    QCOMPARE(got, want);
    // Colours are as strict about case as labels: the capitalised "Completed" gets amber. These
    // two checks use nothing from the row, so they simply run again with each one.
    QCOMPARE(wallet_monitor::paymentStateColor(u"Completed"_s), wallet_monitor::amber);
    QCOMPARE(wallet_monitor::paymentStateColor(u"refunded"_s), wallet_monitor::blue);
  }

  void recordsReadAsStored() {
    // Reading is strict about flags and lenient about number types: the text "true" is not a
    // boolean and leaves the flag off, while the double 5.0 is taken as 5 kobo. An absent provider
    // reads as paystack.
    const auto w = AdminWalletWithdrawalRecord::fromDoc(u"w9"_s, {{"needsManualReview", "true"}, {"amountKobo", 5.0}});
    QCOMPARE(w.provider, u"paystack"_s);
    QVERIFY(!w.needsManualReview);
    QCOMPARE(w.amountKobo, 5);
    // With no reference stored, the document's own id stands in, so a funding record can still be
    // named.
    QCOMPARE(AdminWalletFundingRecord::fromDoc(u"CRD-1"_s, {}).reference, u"CRD-1"_s);
    // An amount stored as text is an error and not a silent zero, which would show staff a wrong
    // sum of money.
    QVERIFY_THROWS_EXCEPTION(kit::FormatError, AdminWalletLedgerRecord::fromDoc(u"x"_s, {{"amountKobo", "100"}}));
    // A number among the references is turned into text, so 12 becomes "12" and keeps its place in
    // the list.
    const auto s = AdminSeerbitWebhookEventRecord::fromDoc(u"e"_s, {{"candidateReferences", kit::List{12, "R-2"}}});
    QCOMPARE(s.candidateReferences, (QStringList{u"12"_s, u"R-2"_s}));
    QCOMPARE(s.matchedType, u"unmatched"_s);
    // A reply with neither items nor a held sum is an empty queue with nothing held, not a
    // failure.
    const auto queue = AdminBillReviewQueue::fromReply({{"status", true}});
    QVERIFY(queue.items.isEmpty());
    QCOMPARE(queue.heldKobo, 0);
    // The name is trimmed for the label, and a name of only blanks falls back to the category. The
    // provider's message is recognised here even though "NO RECORD" comes in capitals.
    const auto bill = AdminBillReview::fromMap({{"billerName", "  Ikeja Electric "}, {"providerMessage", "NO RECORD found"}});
    QCOMPARE(bill.label(), u"Ikeja Electric"_s);
    QVERIFY(bill.providerNeverReceived());
    QCOMPARE(AdminBillReview::fromMap({{"billerName", " "}, {"category", "tv"}}).label(), u"tv"_s);
    // Of the three daily entries, "x" is not a map and is dropped, while the empty map is kept as
    // a day of zeros, which leaves 2. The missing overall totals read as zero with an empty
    // period.
    const auto totals = AdminDepositTotals::fromMap({{"daily", kit::List{"x", kit::Map{{"total", 5}}, kit::Map{}}}});
    QCOMPARE(totals.daily.size(), 2);
    QCOMPARE(totals.totals.total, 0);
    QCOMPARE(totals.totals.period, QString());
  }

  void cardsSayWhatWaitsForAPerson() {
    AdminWalletWithdrawalRecord w;
    // The review flag outranks the status: a withdrawal stored as completed still asks for a
    // decision while it is flagged. With no stored reason the card falls back to a general
    // warning.
    w.status = u"completed"_s;
    w.needsManualReview = true;
    wallet_monitor::Card flagged = wallet_monitor::withdrawalCard(w);
    QCOMPARE(flagged.statusLabel, u"Needs review"_s);
    QCOMPARE(flagged.statusColor, wallet_monitor::amber);
    QCOMPARE(flagged.warning, u"Flagged for manual review."_s);
    QVERIFY(flagged.action == wallet_monitor::Action::resolveWithdrawal);
    // The same record with only the flag cleared, so the changed label and the missing action can
    // come from nothing else.
    w.needsManualReview = false;
    const wallet_monitor::Card paid = wallet_monitor::withdrawalCard(w);
    QCOMPARE(paid.statusLabel, u"Successful"_s);
    QVERIFY(paid.action == wallet_monitor::Action::none);

    AdminWalletLedgerRecord entry;
    // No direction is set, yet the entry is shown as money in, with a plus sign and the south_west
    // icon. 1050000 kobo is 10,500.00, and the balance that was never set is printed as zero.
    entry.type = u"bill_refund"_s;
    entry.amountKobo = 1050000;
    const wallet_monitor::Card in = wallet_monitor::ledgerCard(entry);
    QCOMPARE(in.title, u"Bill Refund - +NGN 10,500.00"_s);
    QCOMPARE(in.icon, u"south_west"_s);
    QVERIFY(in.plainText().contains(u"Balance after: NGN 0.00"_s));
    QVERIFY(!in.plainText().contains(u"Direction"_s));  // blank details are left out

    // A count of zero is worth showing, so Attempts stays, but an HTTP status that was never
    // recorded is left out. An absent SeerBit payload is printed as an empty object.
    AdminPaystackWebhookEventRecord hook;
    const wallet_monitor::Card event = wallet_monitor::paystackCard(hook);
    QCOMPARE(event.title, u"Paystack webhook"_s);
    QVERIFY(event.plainText().contains(u"Attempts: 0"_s));
    QVERIFY(!event.plainText().contains(u"HTTP status"_s));
    QVERIFY(wallet_monitor::seerbitCard({}).plainText().contains(u"Raw payload: {}"_s));
  }

  void theWithdrawalDialogHoldsBackARefundThatCouldPayTwice_data() {
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("providerStatus");
    QTest::addColumn<bool>("held");
    // The padding and lower case are deliberate: the status is trimmed and raised to capitals
    // before it is judged, which is also why the explanation below says PENDING.
    QTest::newRow("flutterwave pending") << "flutterwave" << " pending " << true;
    QTest::newRow("flutterwave failed") << "flutterwave" << "failed" << false;
    // Silence from the provider does not hold the refund back; only the pending row of this table
    // does.
    QTest::newRow("flutterwave silent") << "flutterwave" << "" << false;
    // The same word from paystack leaves the refund open, so the hold depends on the provider as
    // well as on the status.
    QTest::newRow("paystack pending") << "paystack" << "PENDING" << false;
    QTest::newRow("no provider") << "" << "" << false;
  }
  void theWithdrawalDialogHoldsBackARefundThatCouldPayTwice() {
    QFETCH(QString, provider);
    QFETCH(QString, providerStatus);
    QFETCH(bool, held);
    AdminWalletWithdrawalRecord w;
    w.provider = provider;
    w.providerStatus = providerStatus;
    ResolveWithdrawalDialog dialog(w);
    // The explanation and the disabled refund go together: staff see a reason exactly when the
    // choice is closed to them.
    QCOMPARE(dialog.refundChoice()->isEnabled(), !held);
    QCOMPARE(dialog.explanation().isEmpty(), !held);
    if (held) QVERIFY(dialog.explanation().startsWith(u"flutterwave reports this transfer as PENDING, not FAILED."_s));
    const QString named = provider.isEmpty() ? u"the payout provider"_s : provider;
    QCOMPARE(ResolveWithdrawalDialog::providerName(w), named);
    // Confirm waits for an outcome and a reason.
    QVERIFY(!dialog.confirmButton()->isEnabled());
    // Only the refund is ever closed, so marking as paid can be chosen in each row, the held one
    // included. The outcome by itself is not enough; the typed reason is what enables Confirm.
    dialog.paidChoice()->click();
    QVERIFY(!dialog.confirmButton()->isEnabled());
    dialog.reasonEdit()->setPlainText(u"Bank says it landed"_s);
    QVERIFY(dialog.confirmButton()->isEnabled());
    QCOMPARE(dialog.outcome(), u"confirmed_paid"_s);
  }

  void theBillDialogSaysWhatTheProviderSaid() {
    AdminBillReview bill;
    bill.billerName = u"DStv"_s;
    bill.customerId = u"1234567890"_s;
    bill.totalChargeKobo = 1050000;
    // Neither a provider nor a message is set, so the dialog says that no status came. The reason
    // box is not touched here.
    ResolveBillDialog silent(bill);
    QVERIFY(silent.texts().startsWith(u"Resolve NGN 10,500.00?\nDStv for 1234567890.\nThe provider gave no status."_s));
    bill.provider = u"local_billers"_s;
    bill.providerMessage = u"Transaction is being processed"_s;
    ResolveBillDialog told(bill);
    QVERIFY(told.texts().contains(u"Local Billers says: \"Transaction is being processed\""_s));
    // Here each outcome has a button of its own, so there is no choice to make first: the reason
    // alone unlocks both at once. Until then neither decision should be sent.
    QVERIFY(!told.refundButton()->isEnabled());
    told.reasonEdit()->setPlainText(u"Vendor confirmed nothing landed"_s);
    QVERIFY(told.refundButton()->isEnabled() && told.paidButton()->isEnabled());
  }

  void aHeldWithdrawalIsRefundedFromItsCard() {
    Console c;
    c.heldWithdrawal();
    auto *screen = c.open<AdminWalletScreen>();
    QCOMPARE(screen->title(), u"Wallet Monitor"_s);
    QCOMPARE(screen->currentTab(), 0);
    // The screen opens on tab 0, and the withdrawals are on tab 2. Their list fills from the cloud
    // later, hence the wait for one card.
    screen->showTab(2);
    QVERIFY(waitUntil([&] { return listIn(screen) && listIn(screen)->cards().size() == 1; }));
    WalletCardList *list = listIn(screen);
    QCOMPARE(list->cards().first().statusLabel, u"Needs review"_s);
    QCOMPARE(list->cards().first().warning, u"The payout provider did not confirm."_s);
    QVERIFY(!list->actionRect(0).isEmpty());
    // The button is reached through the list's viewport at the centre of actionRect(0), so that
    // rectangle has to be in viewport coordinates. The check above for an empty one keeps the
    // click from landing on nothing.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->actionRect(0).center());
    ResolveWithdrawalDialog *dialog = nullptr;
    // The dialog is looked for under the navigator and not under the screen. The assignment inside
    // the condition keeps the pointer that the last poll found.
    QVERIFY(waitUntil([&] { return (dialog = c.nav->findChild<ResolveWithdrawalDialog *>()) != nullptr; }));
    dialog->refundChoice()->click();
    dialog->reasonEdit()->setPlainText(u"Bank confirmed nothing went out"_s);
    dialog->confirmButton()->click();
    QVERIFY(waitUntil([&] { return c.snackText().contains(u"Wallet refunded."_s); }));
    // The list follows the stored record: refunded, and nothing left to decide.
    QVERIFY(waitUntil([&] {
      return listIn(screen) && listIn(screen)->cards().size() == 1 && listIn(screen)->cards().first().statusLabel == u"Refunded"_s &&
             listIn(screen)->cards().first().action == wallet_monitor::Action::none;
    }));
    // Read past the screen, from the stored wallet: the hold of 101000 is gone, and nothing was
    // added to the balance because nothing had been taken from it.
    const auto wallet = await(c.bed.admin().doc(u"wallets/"_s + c.ada).get());
    QCOMPARE(wallet.data().value(u"heldKobo"_s).asInt(), 0);
    QCOMPARE(wallet.data().value(u"balanceKobo"_s).asInt(), 200000);
  }

  void aRefusedWithdrawalShowsTheServersWords() {
    Console c;
    c.heldWithdrawal();
    // Merged into the seeded w1, which stays under review and flagged but now carries a provider
    // and a status that is not final.
    c.put(u"walletWithdrawals/w1"_s, {{"provider", "flutterwave"}, {"providerStatus", "NEW"}});
    auto *screen = c.open<AdminWalletScreen>();
    screen->showTab(2);
    QVERIFY(waitUntil([&] { return listIn(screen) && listIn(screen)->cards().size() == 1; }));
    // Another console marked it paid meanwhile: this one's refund is the server's to refuse.
    auto service = std::make_shared<AdminService>();
    // Calling the service directly leaves the dialog and its disabled choice out of it, so the
    // refusal has to come from the server's own check.
    auto sending = service->resolveWalletWithdrawal(u"refund"_s, u"w1"_s, u"Customer asked"_s);
    try {
      await(std::move(sending));
      QFAIL("a refund the provider may still pay was accepted");
    } catch (const AdminServerMessage &e) {
      QVERIFY(QString::fromUtf8(e.what()).startsWith(u"flutterwave reports this transfer as NEW"_s));
    }
    // Both the id and the reason are bad here. The answer is about the reason, so that is checked
    // before the withdrawal is looked up.
    auto blank = service->resolveWalletWithdrawal(u"refund"_s, u"missing"_s, u""_s);
    try {
      await(std::move(blank));
      QFAIL("a reasonless decision was accepted");
    } catch (const AdminServerMessage &e) {
      QCOMPARE(QString::fromUtf8(e.what()), u"Say why, in a few words."_s);
    }
  }

  // A card payment through each card provider's stand-in leaves the one notification it delivered, which
  // that provider's webhook tab shows.
  void aCardFundingLeavesOneWebhookEvent_data() {
    QTest::addColumn<QString>("provider");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("status");
    QTest::newRow("paystack") << u"paystack"_s << 4 << u"charge.success"_s << u"Successful"_s;
    QTest::newRow("seerbit") << u"seerbit"_s << 5 << u"SeerBit funding webhook"_s << u"Matched"_s;
  }
  void aCardFundingLeavesOneWebhookEvent() {
    QFETCH(QString, provider);
    QFETCH(int, tab);
    QFETCH(QString, title);
    QFETCH(QString, status);
    Console c;
    // Stored before the funding starts, because the payment is opened with the provider set at
    // that moment.
    c.put(u"walletSettings/rails"_s, {{"cardProvider", provider}});
    wallettest::Driver drive(c.bed.cloud());
    // The amount is sent in naira, 1500.0, while records and cards count kobo, so the same money
    // is 150000 further down.
    const auto started = drive.call(c.ada, "POST", u"/api/wallet/fund/initialize"_s, kit::Map{{"email", "ada@test.talvik"}, {"amount", 1500.0}});
    const QString reference = started.json->asMap().value(u"data"_s).asMap().value(u"reference"_s).asString();
    // The checkout page is called with no user: the reference in the path is what ties the payment
    // to Ada.
    const auto paid = drive.call({}, "POST", u"/rails/checkout/%1/pay"_s.arg(reference), kit::Map{{"card", cloud::local::wallet::cardSucceeds}});
    QCOMPARE(paid.status, 200);
    // A second try at the same payment is refused and delivers nothing more.
    QCOMPARE(drive.call({}, "POST", u"/rails/checkout/%1/pay"_s.arg(reference), kit::Map{{"card", cloud::local::wallet::cardSucceeds}}).status, 409);
    auto *screen = c.open<AdminWalletScreen>();
    screen->showTab(tab);
    QVERIFY(waitUntil([&] { return listIn(screen) && listIn(screen)->cards().size() == 1; }));
    const wallet_monitor::Card card = listIn(screen)->cards().first();
    QCOMPARE(card.title, title);
    QCOMPARE(card.statusLabel, status);
    QVERIFY2(card.plainText().contains(reference), qPrintable(card.plainText()));
    QVERIFY(card.time.endsWith(u'Z'));
    if (provider == u"paystack"_s) {
      QVERIFY(card.plainText().contains(u"Attempts: 1"_s));
      // The notification carries what the card was charged, the 150000 kobo plus the card fee, and
      // not just what reaches the wallet.
      QVERIFY(card.plainText().contains(u"Amount: "_s + wallet_monitor::money(150000 + cloud::local::wallet::cardFeeKobo(150000))));
    }
    // Staff read the events; the person who paid does not.
    c.bed.signInAs(u"ada"_s);
    const QString collection = provider == u"paystack"_s ? u"paystackWebhookEvents"_s : u"seerbitWebhookEvents"_s;
    QCOMPARE(talvik::test::errorCodeOf<cloud::FirestoreError>(
                 [&] { await(c.bed.firestore().collection(collection).get(cloud::Source::server)); }),
             u"permission-denied"_s);
  }

  void depositsShowTheServersFigures() {
    Console c;
    // One time for both deposits, and it is now, so they share a day and fall inside the 90-day
    // and the 365-day window alike.
    const QString now = kit::Clock::nowUtc().toString(Qt::ISODateWithMs);
    c.put(u"walletTransactions/f1"_s, {{"uid", c.ada}, {"type", "funding"}, {"direction", "credit"}, {"status", "completed"},
                                       {"amountKobo", 150050}, {"channel", "card"}, {"provider", "paystack"}, {"createdAt", now}});
    // No provider is stored on this transfer, and the chips below count it under Flutterwave.
    // Together the two make 150050 + 500000 = 650050 kobo, the ₦6,500.50 of the total.
    c.put(u"walletTransactions/f2"_s, {{"uid", c.ada}, {"type", "funding"}, {"direction", "credit"}, {"status", "completed"},
                                       {"amountKobo", 500000}, {"channel", "bank_transfer"}, {"createdAt", now}});
    auto *screen = c.open<AdminDepositsScreen>();
    QCOMPARE(screen->window(), 90);
    QCOMPARE(screen->windowLabel(), u"90 days"_s);
    QVERIFY(waitUntil([&] { return screen->bodyView() && screen->bodyView()->objectName() == u"depositsFigures"_s; }));
    QWidget *figures = screen->bodyView();
    QCOMPARE(figures->findChild<QLabel *>(u"depositsTotal"_s)->text(), u"₦6,500.50"_s);
    QCOMPARE(figures->findChild<QLabel *>(u"depositsWindowLine"_s)->text(), u"Total in, last 90 days"_s);
    QCOMPARE(figures->findChild<QLabel *>(u"depositsCount"_s)->text(), u"2 deposits · 2 records read"_s);
    QStringList chips;
    for (QLabel *chip : figures->findChildren<QLabel *>(u"depositChip"_s)) chips << chip->accessibleName();
    // The same money is split twice, and each split adds up to the total: by provider 5,000 + 0 +
    // 1,500.50, by channel 5,000 + 1,500.50 + 0. Whole naira are written without decimals.
    QCOMPARE(chips, (QStringList{u"Flutterwave ₦5,000"_s, u"SeerBit ₦0"_s, u"Paystack ₦1,500.50"_s, u"Account transfer ₦5,000"_s,
                                 u"Card ₦1,500.50"_s, u"Other checkout ₦0"_s}));
    auto *days = figures->findChild<QListWidget *>(u"depositPeriods"_s);
    QVERIFY(days && days->count() == 1);
    // Skips the first two lines of the row and compares the rest. SeerBit has nothing that day and
    // is left out of the provider line, while an empty "other" is still printed; the (2) is the
    // number of deposits.
    QCOMPARE(days->item(0)->text().section(u'\n', 2),
             u"FW ₦5,000 · PS ₦1,500.50\ntransfer ₦5,000 · card ₦1,500.50 · other ₦0  (2)"_s);

    screen->chooseWindow(365);
    QCOMPARE(screen->windowLabel(), u"365 days"_s);
    // Checked without waiting: choosing a window has to replace the old figures at once, so that
    // 90-day sums never stand under a 365-day label.
    QCOMPARE(screen->bodyView()->objectName(), u"depositsLoading"_s);
    QVERIFY(waitUntil([&] { return screen->bodyView()->objectName() == u"depositsFigures"_s; }));
    QCOMPARE(screen->bodyView()->findChild<QLabel *>(u"depositsWindowLine"_s)->text(), u"Total in, last 365 days"_s);
  }

  void depositsRefusedToSomeoneNotStaff() {
    Console c;
    // Overwrites the right given by the constructor, before the screen asks for anything. Carol
    // stays signed in, so this is a refusal for lack of rights and not for lack of a session.
    c.put(u"users/"_s + c.carol, {{"isAdmin", false}});
    auto *screen = c.open<AdminDepositsScreen>();
    QVERIFY(waitUntil([&] { return qobject_cast<AppEmptyState *>(screen->bodyView()) != nullptr; }));
    auto *failed = qobject_cast<AppEmptyState *>(screen->bodyView());
    QCOMPARE(failed->title(), u"Could not load deposits"_s);
    QVERIFY(talvik::test::buttonWithText(failed, u"Try again"_s));
  }
};

TALVIK_TEST(WalletMonitorTest)
#include "tst_wallet_monitor.moc"
