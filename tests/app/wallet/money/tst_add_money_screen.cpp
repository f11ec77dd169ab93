/*
 * Tests adding money by card and by bank transfer, with a scripted HTTP server for the wallet API
 * and ledger records written with server rights. A card payment goes from the form through a price
 * sheet and the browser to a waiting view, and a completed ledger record with the payment's
 * reference turns that into success. A bank transfer is noticed by comparing the ledger with a
 * baseline kept in preferences. Tests set special replies before the step that requests them, and
 * use the TRY_ macros where a change arrives through the event loop.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/wallet/funding/add_money_bank_transfer.h"
#include "app/wallet/funding/add_money_screen.h"
#include "app/wallet/funding/bank_transfer_funding_screen.h"
#include "app/wallet/payment_service.h"
#include "kit/clock.h"
#include "kit/ui/controls.h"
#include "money_fixture.h"

using namespace Qt::StringLiterals;
using talvik::test::ScriptedReply;

namespace {

struct AddMoneyFixture : moneytest::Fixture {
  talvik::test::ScriptedHttpServer &api;

  // The base class is built first, so the bed exists and uid is signed in by the time they are
  // used here.
  AddMoneyFixture() : api(bed.scripted()) {
    // This state is shared across the process, so it is reset for each fixture or one test's
    // payments could show up in the next.
    PaymentService::resetSharedStateForTests();
    bed.api().setBaseUrl(api.baseUrl() + u"/api"_s);
    serverMerge(u"users/"_s + uid, {{"emailVerified", true}, {"email", "ada@mail.com"}});
    api.reply("GET", u"/api/wallet/virtual-account"_s,
              ScriptedReply::ofJson(kit::Map{{"accountNumber", "9900112233"}, {"bankName", "Wema Bank"},
                                             {"accountName", "Talvik / Ada Obi"}}));
    api.reply("POST", u"/api/wallet/psa/refresh"_s, ScriptedReply::ofJson(kit::Map{{"status", true}}));
    // A fixed quote whatever amount is asked for: 500000 + 7500 = 507500 kobo. Tests that go on to
    // pay therefore type 5000 and look for "Pay ₦5,075.00".
    api.reply("GET", u"/api/wallet/fund/quote"_s,
              ScriptedReply::ofJson(kit::Map{{"status", true}, {"amountKobo", 500000}, {"chargeKobo", 507500},
                                             {"feeKobo", 7500}}));
    // Verification stays pending, so a success in these tests has to come from a ledger record.
    api.reply("GET", u"/api/wallet/fund/verify"_s, ScriptedReply::ofJson(kit::Map{{"status", "pending"}}));
  }

  // An empty provider is left out of the reply altogether, while an empty reference or access code
  // is sent as an empty string. The checkout address ends in the reference, which lets tests
  // recognise the page.
  void initializeReply(const QString &provider, const QString &reference, const QString &accessCode) {
    kit::Map data{{"authorization_url", api.baseUrl() + u"/checkout/"_s + reference}, {"reference", reference},
                  {"access_code", accessCode}};
    kit::Map reply{{"status", true}, {"data", data}};
    if (!provider.isEmpty()) reply.insert(u"provider"_s, provider);
    api.reply("POST", u"/api/wallet/fund/initialize"_s, ScriptedReply::ofJson(reply));
  }
  // The given fields replace the defaults, so a test can turn the record into a
  // "payment_received". A second call with the same id writes the whole record anew; that is how
  // tests move one from pending to completed, and why they repeat all its fields.
  void ledger(const QString &id, const kit::Map &fields) {
    kit::Map record{{"uid", uid}, {"direction", "credit"}, {"type", "funding"}};
    for (const QString &k : fields.keys()) record.insert(k, fields.value(k));
    serverSet(u"walletTransactions/"_s + id, record);
  }
  // Passing page hands back the pushed page, needed by tests that check the result the screen
  // closes with.
  AddMoneyScreen *openCard(std::shared_ptr<talvik::test::PushedPage> *page = nullptr) {
    auto made = talvik::test::pushPage(*nav, [] { return new AddMoneyScreen(std::optional<double>(250)); });
    nav->show();
    if (page) *page = made;
    auto *s = qobject_cast<AddMoneyScreen *>(made->screen.data());
    s->selectCard(true);
    return s;
  }
  QLineEdit *amount(AddMoneyScreen *s) { return s->findChild<QLineEdit *>(u"amountField"_s); }
  // Only asks for the price sheet; the payment does not start until the sheet's own button is
  // clicked.
  void pay(AddMoneyScreen *s, const QString &typed) {
    amount(s)->setText(typed);
    QTest::mouseClick(s->findChild<QPushButton *>(u"continueButton"_s), Qt::LeftButton);
  }
  // Waits, since the sheet can appear only after the quote has come back. Gives null when the
  // button never shows, so callers verify it before clicking.
  QPushButton *sheetButton(const QString &text) {
    QPushButton *b = nullptr;
    if (!talvik::test::waitUntil([&] { return (b = talvik::test::buttonWithText(nav.get(), text)) != nullptr; }))
      return nullptr;
    return b;
  }
};

}  // namespace

// Each test that opens a screen builds its own AddMoneyFixture, so its replies and its list of
// opened addresses belong to it alone.
class AddMoneyScreenTest : public QObject {
  Q_OBJECT

 private slots:
  // The minimum is 100 naira, itself included: 99.99 is refused and 100 accepted. A comma makes
  // the amount invalid rather than being stripped, so "1,000" is refused although it is above the
  // minimum.
  void cardAmounts_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("below the minimum") << u"99.99"_s << false;
    QTest::newRow("thousands separator") << u"1,000"_s << false;
    QTest::newRow("minimum") << u"100"_s << true;
  }
  void cardAmounts() {
    QFETCH(QString, typed);
    QFETCH(bool, enabled);
    AddMoneyFixture f;
    AddMoneyScreen *s = f.openCard();
    f.amount(s)->setText(typed);
    QCOMPARE(s->findChild<QPushButton *>(u"continueButton"_s)->isEnabled(), enabled);
    QCOMPARE(s->findChild<QPushButton *>(u"transferButton"_s)->isEnabled(), enabled);
  }

  void quickAmountChips() {
    AddMoneyFixture f;
    AddMoneyScreen *s = f.openCard();
    const auto chips = s->findChildren<kit::Chip *>(u"quickAmount"_s);
    QCOMPARE(chips.size(), 4);
    QCOMPARE(chips[1]->text(), u"₦5,000.00"_s);
    QTest::mouseClick(chips[1], Qt::LeftButton);
    // The chip writes plain digits, not its own "₦5,000.00" label, because the field does not take
    // a thousands separator.
    QCOMPARE(f.amount(s)->text(), u"5000"_s);
    QVERIFY(chips[1]->isSelected());
    // Selection follows the value and not the spelling: "5000.00" still equals the chip's 5000.
    f.amount(s)->setText(u"5000.00"_s);
    QVERIFY(chips[1]->isSelected());
    QVERIFY(!chips[0]->isSelected());
  }

  void cardCreditIsConfirmedByItsReference() {
    AddMoneyFixture f;
    f.initializeReply({}, u"ref_1"_s, u"ac_1"_s);  // no provider: the Paystack way
    std::shared_ptr<talvik::test::PushedPage> page;
    AddMoneyScreen *s = f.openCard(&page);
    f.pay(s, u"5000"_s);
    QPushButton *payButton = f.sheetButton(u"Pay ₦5,075.00"_s);
    QVERIFY(payButton);
    QTest::mouseClick(payButton, Qt::LeftButton);
    TRY_COMPARE(s->view(), u"waiting"_s);
    QCOMPARE(f.bed.urls().opened.size(), 1);
    QVERIFY(f.bed.urls().opened.first().toString().endsWith(u"/checkout/ref_1"_s));
    // Copied now, because api.last() moves on with the next request; the email in it is checked at
    // the end.
    const kit::Map body = f.api.last().json().asMap();

    // Money from elsewhere raises the balance: not this payment.
    f.serverSet(u"wallets/"_s + f.uid, {{"balanceKobo", 900000}});
    f.ledger(u"other"_s, {{"reference", "p2p_9"}, {"type", "payment_received"}, {"amountKobo", 900000},
                          {"status", "completed"}, {"createdAt", "2026-12-16T08:00:00.000Z"}});
    // There is no event to wait for when nothing should change, so queued work is run and a wrong
    // change gets 150 ms to show itself.
    talvik::test::runQueuedWork();
    QTest::qWait(150);
    QCOMPARE(s->view(), u"waiting"_s);

    // The right reference but not yet completed: the screen says the money is clearing and keeps
    // waiting.
    f.ledger(u"card1"_s, {{"reference", "ref_1"}, {"amountKobo", 500000}, {"status", "pending"},
                          {"createdAt", "2026-12-16T08:01:00.000Z"}});
    TRY_VERIFY(s->findChild<QLabel *>(u"waitingClearing"_s)->text().startsWith(u"₦5,000.00 is clearing"_s));
    QCOMPARE(s->view(), u"waiting"_s);
    f.ledger(u"card1"_s, {{"reference", "ref_1"}, {"amountKobo", 500000}, {"status", "completed"},
                          {"createdAt", "2026-12-16T08:01:00.000Z"}});
    TRY_COMPARE(s->view(), u"success"_s);
    QCOMPARE(s->findChild<QLabel *>(u"successText"_s)->text(), u"₦5,000.00 has been added to your Talvik wallet."_s);
    QTest::mouseClick(talvik::test::buttonWithText(s, u"Done"_s), Qt::LeftButton);
    TRY_VERIFY(page->result.has_value());
    // The result is in naira while the ledger is in kobo: 500000 kobo come back as 5000.0.
    QCOMPARE(page->result->asDouble(), 5000.0);
    QCOMPARE(body["email"].asString(), u"ada@test.talvik"_s);
  }

  void startFailures_data() {
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("accessCode");
    QTest::addColumn<QString>("message");
    // The ledger record is matched by its reference, so a payment without one could never be
    // confirmed. It is refused although the reply's status is true.
    QTest::newRow("no reference") << u"flutterwave"_s << QString() << QString()
                                  << u"Talvik could not start wallet funding. Missing wallet funding reference"_s;
    QTest::newRow("paystack without code") << u"paystack"_s << u"ref_2"_s << QString()
                                           << u"Talvik could not start wallet funding. "_s;  // the error's own words are the error handler's
  }
  void startFailures() {
    QFETCH(QString, provider);
    QFETCH(QString, reference);
    QFETCH(QString, accessCode);
    QFETCH(QString, message);
    AddMoneyFixture f;
    f.initializeReply(provider, reference, accessCode);
    AddMoneyScreen *s = f.openCard();
    f.pay(s, u"5000"_s);
    QPushButton *payButton = f.sheetButton(u"Pay ₦5,075.00"_s);
    QVERIFY(payButton);
    QTest::mouseClick(payButton, Qt::LeftButton);
    TRY_VERIFY(f.snackText().contains(message));
    // A failed start leaves nothing behind: the form is back, no page was opened, and the person
    // can submit again.
    QCOMPARE(s->view(), u"form"_s);
    QVERIFY(f.bed.urls().opened.isEmpty());
    TRY_VERIFY(s->canSubmit());
  }

  // No browser takes the page: the payment exists all the same, so the wait goes on with the page's
  // address to open or copy, and no error.
  void aPageNoBrowserTakesIsOfferedByItsAddress_data() {
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("accessCode");
    // The hosted page needs no access code. Paystack gets one here, since without it the start
    // itself would fail.
    QTest::newRow("hosted") << u"seerbit"_s << QString();
    QTest::newRow("paystack") << u"paystack"_s << u"ac_3"_s;
  }
  void aPageNoBrowserTakesIsOfferedByItsAddress() {
    QFETCH(QString, provider);
    QFETCH(QString, accessCode);
    AddMoneyFixture f;
    f.initializeReply(provider, u"ref_3"_s, accessCode);
    // Makes opening an address fail, as if no browser took it.
    f.bed.urls().succeed = false;
    AddMoneyScreen *s = f.openCard();
    f.pay(s, u"5000"_s);
    QPushButton *payButton = f.sheetButton(u"Pay ₦5,075.00"_s);
    QVERIFY(payButton);
    QTest::mouseClick(payButton, Qt::LeftButton);
    const QString page = f.api.baseUrl() + u"/checkout/ref_3"_s;
    TRY_COMPARE(s->checkoutAddress(), page);
    QCOMPARE(s->view(), u"waiting"_s);
    auto *link = s->findChild<QLabel *>(u"checkoutLink"_s);
    // isVisibleTo asks whether the link would show within the screen, whatever the state of the
    // windows above it.
    QVERIFY(link->isVisibleTo(s) && link->text().contains(page));
    QTest::mouseClick(s->findChild<QPushButton *>(u"copyCheckout"_s), Qt::LeftButton);
    QCOMPARE(f.bed.clipboard().text(), page);
    QVERIFY(!f.snackText().contains(u"could not"_s));
    // The wait is still a working one: the credit ends it just as if the browser had opened.
    f.ledger(u"card3"_s, {{"reference", "ref_3"}, {"amountKobo", 500000}, {"status", "completed"},
                          {"createdAt", "2026-12-16T08:01:00.000Z"}});
    TRY_COMPARE(s->view(), u"success"_s);
    // Either is enough once the money is in: the address is cleared or its link is hidden.
    QVERIFY(s->checkoutAddress().isEmpty() || !link->isVisibleTo(s));
  }

  void declinedSheetOrFailedPriceStaysOnTheForm() {
    AddMoneyFixture f;
    AddMoneyScreen *s = f.openCard();
    f.pay(s, u"5000"_s);
    QPushButton *cancel = f.sheetButton(u"Cancel"_s);
    QVERIFY(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    TRY_VERIFY(s->canSubmit());
    QCOMPARE(s->view(), u"form"_s);

    // Takes the place of the fixture's quote from here on. Without a price there is no sheet, only
    // the message, and the typed amount stays for another try.
    f.api.reply("GET", u"/api/wallet/fund/quote"_s, ScriptedReply::ofJson(kit::Map{{"status", false}}));
    f.pay(s, u"5000"_s);
    TRY_VERIFY(f.snackText().contains(u"Could not price this payment. Please try again."_s));
    QCOMPARE(f.amount(s)->text(), u"5000"_s);
  }

  void cancelLeavesTheWait() {
    AddMoneyFixture f;
    f.initializeReply(u"flutterwave"_s, u"ref_4"_s, QString());
    AddMoneyScreen *s = f.openCard();
    f.pay(s, u"5000"_s);
    QPushButton *payButton = f.sheetButton(u"Pay ₦5,075.00"_s);
    QVERIFY(payButton);
    QTest::mouseClick(payButton, Qt::LeftButton);
    TRY_COMPARE(s->view(), u"waiting"_s);
    QTest::mouseClick(talvik::test::buttonWithText(s, u"Cancel"_s), Qt::LeftButton);
    QCOMPARE(s->view(), u"form"_s);
    // The credit arrives after the person has left the wait, and must not pull them from the form
    // to the success view.
    f.ledger(u"card4"_s, {{"reference", "ref_4"}, {"amountKobo", 500000}, {"status", "completed"}});
    talvik::test::runQueuedWork();
    QTest::qWait(150);
    QCOMPARE(s->view(), u"form"_s);
  }

  void bankTransferReportsOnlyNewTransferCredits() {
    AddMoneyFixture f;
    f.ledger(u"old"_s, {{"reference", "bt_old"}, {"amountKobo", 100000}, {"status", "completed"},
                        {"createdAt", "2026-12-16T07:00:00.000Z"}});
    // Opened without openCard, so the screen stays on bank transfer, where the panel is.
    std::shared_ptr<talvik::test::PushedPage> page = talvik::test::pushPage(*f.nav, [] { return new AddMoneyScreen; });
    f.nav->show();
    auto *s = qobject_cast<AddMoneyScreen *>(page->screen.data());
    auto *panel = s->findChild<BankTransferPanel *>();
    QVERIFY(panel);
    TRY_COMPARE(panel->accountState(), u"loaded"_s);
    // The baseline must be stored before new records are written, as it is what separates the old
    // completed transfer from later ones.
    TRY_VERIFY(kit::Preferences::instance().get(BankTransferPanel::baselineKey(f.uid)).isString());

    auto copies = panel->findChildren<QWidget *>(u"copyRow"_s);
    // The rows can be told apart only by position here; the second one copies the bank name.
    QCOMPARE(copies.size(), 3);
    QTest::mouseClick(copies[1]->findChild<QAbstractButton *>(u"copyButton"_s), Qt::LeftButton);
    QCOMPARE(f.bed.clipboard().text(), u"Wema Bank"_s);
    TRY_VERIFY(f.snackText().contains(u"Bank name copied."_s));

    // Another person's payment and the balance rising are not a bank transfer.
    f.ledger(u"p2p"_s, {{"reference", "p2p_1"}, {"type", "payment_received"}, {"amountKobo", 300000},
                        {"status", "completed"}, {"createdAt", "2026-12-16T08:00:00.000Z"}});
    f.serverSet(u"wallets/"_s + f.uid, {{"balanceKobo", 400000}});
    // A pending transfer is announced in the header as on its way, but the view stays on the form
    // until it completes.
    f.ledger(u"bt1"_s, {{"reference", "bt_1"}, {"amountKobo", 200000}, {"status", "pending"},
                        {"createdAt", "2026-12-16T08:05:00.000Z"}});
    auto *header = s->findChild<AddMoneyBalanceHeader *>();
    TRY_COMPARE(header->balanceText(), u"₦4,000.00"_s);
    TRY_VERIFY(header->clearingText().startsWith(u"₦2,000.00 on its way"_s));
    QCOMPARE(s->view(), u"form"_s);

    f.ledger(u"bt1"_s, {{"reference", "bt_1"}, {"amountKobo", 200000}, {"status", "completed"},
                        {"createdAt", "2026-12-16T08:05:00.000Z"}});
    TRY_COMPARE(s->view(), u"success"_s);
    // Only bt_1 counts, 200000 kobo or 2000 naira; neither bt_old nor the 300000 kobo from another
    // person is added in.
    QCOMPARE(s->creditedAmount(), std::optional<double>(2000));
    // The baseline goes away once the transfer has been reported.
    TRY_VERIFY(!kit::Preferences::instance().get(BankTransferPanel::baselineKey(f.uid)).isString());
    QVERIFY(header->clearingText().isEmpty());
  }

  void transferThatLandedWhileClosedIsReportedOnReturn() {
    AddMoneyFixture f;
    std::shared_ptr<talvik::test::PushedPage> first = talvik::test::pushPage(*f.nav, [] { return new AddMoneyScreen; });
    f.nav->show();
    // The stored baseline is what outlives the closed screen, so the test must not leave before it
    // is written.
    TRY_VERIFY(kit::Preferences::instance().get(BankTransferPanel::baselineKey(f.uid)).isString());
    f.nav->pop();
    // The first screen has to be gone before the credit is written, or it could report the
    // transfer itself.
    TRY_VERIFY(!first->screen);
    f.ledger(u"bt2"_s, {{"reference", "bt_2"}, {"amountKobo", 150000}, {"status", "completed"},
                        {"createdAt", "2026-12-16T09:00:00.000Z"}});
    auto *s = f.open<AddMoneyScreen>();
    TRY_COMPARE(s->view(), u"success"_s);
    QCOMPARE(s->creditedAmount(), std::optional<double>(1500));
  }

  void accountThatCannotBeIssued() {
    AddMoneyFixture f;
    // Set before the screen opens, since the account is asked for on opening. The server's message
    // is expected in the panel's error text.
    f.api.reply("GET", u"/api/wallet/virtual-account"_s,
                ScriptedReply::ofJson(kit::Map{{"message", "Add an email address first."}}, 400));
    auto *s = f.open<AddMoneyScreen>();
    auto *panel = s->findChild<BankTransferPanel *>();
    TRY_COMPARE(panel->accountState(), u"failed"_s);
    QVERIFY(s->findChild<QLabel *>(u"accountError"_s)->text().contains(u"Add an email address first."_s));
    QTest::mouseClick(talvik::test::buttonWithText(s, u"Use card instead"_s), Qt::LeftButton);
    QVERIFY(!s->bankTransferSelected());
    // Choosing the card removes the panel altogether; it is not merely hidden.
    QVERIFY(!s->findChild<BankTransferPanel *>());
  }

  void fundingScreenTexts() {
    // Seconds are padded to two digits and minutes never roll into hours: 4500 / 60 gives "75:00".
    // Zero gives an empty text instead of "0:00".
    QCOMPARE(BankTransferFundingScreen::countdownText(65), u"1:05"_s);
    QCOMPARE(BankTransferFundingScreen::countdownText(9), u"0:09"_s);
    QCOMPARE(BankTransferFundingScreen::countdownText(4500), u"75:00"_s);
    QCOMPARE(BankTransferFundingScreen::countdownText(0), QString());
    // The amount is in kobo: 123456789 gives 1,234,567 naira and 89 kobo.
    QCOMPARE(BankTransferFundingScreen::money(123456789), u"₦1,234,567.89"_s);
    QCOMPARE(BankTransferFundingScreen::money(5000), u"₦50.00"_s);
  }

  void oneOffTransferClosesOnceCompleted() {
    AddMoneyFixture f;
    // The expiry is sent with a space where ISO has a "T", so the screen must read that form. It
    // lies 65 seconds ahead, which is the 1:05 looked for below.
    const QString expires = kit::isoLocal(kit::Clock::now().addSecs(65)).replace(u'T', u' ');
    f.api.reply("POST", u"/api/wallet/fund/transfer/start"_s,
                ScriptedReply::ofJson(kit::Map{{"data", kit::Map{{"reference", "tf_1"}, {"amountKobo", 500000},
                                                                 {"payableKobo", 505000}, {"feeKobo", 5000},
                                                                 {"accountNumber", "8012345678"},
                                                                 {"bankName", "Sterling"}, {"accountName", ""},
                                                                 {"expiresAt", expires}}}}));
    f.api.reply("GET", u"/api/wallet/fund/transfer/tf_1"_s,
                ScriptedReply::ofJson(kit::Map{{"data", kit::Map{{"state", "pending"}}}}));
    std::shared_ptr<talvik::test::PushedPage> addPage;
    AddMoneyScreen *add = f.openCard(&addPage);
    f.amount(add)->setText(u"5000"_s);
    QTest::mouseClick(add->findChild<QPushButton *>(u"transferButton"_s), Qt::LeftButton);
    BankTransferFundingScreen *s = nullptr;
    // The condition also stores the screen it finds, so s is set once the wait succeeds.
    QVERIFY(talvik::test::waitUntil([&] { return (s = f.nav->findChild<BankTransferFundingScreen *>()) != nullptr; }));
    TRY_COMPARE(s->view(), u"shown"_s);
    QCOMPARE(f.api.last().path.startsWith(u"/api/wallet/fund/transfer"_s), true);
    // The person transfers 505000 kobo, the 500000 that reach the wallet plus the 5000 charge.
    QCOMPARE(s->findChild<QLabel *>(u"payableAmount"_s)->text(), u"₦5,050.00"_s);
    QCOMPARE(s->findChild<QLabel *>(u"feeLine"_s)->text(), u"₦5,000.00 reaches your wallet · ₦50.00 bank transfer charge"_s);
    QCOMPARE(s->findChild<QLabel *>(u"goesTo"_s)->text(), u"Goes to your Talvik wallet."_s);
    // A second may pass between making the reply and reading the countdown, so 1:04 is accepted as
    // well.
    QVERIFY(s->countdown() == u"1:05"_s || s->countdown() == u"1:04"_s);
    QVERIFY(s->findChild<QLabel *>(u"expiryText"_s)->text().startsWith(u"This account expires in 1:0"_s));
    bool nameRow = false;
    for (QWidget *w : s->findChildren<QWidget *>())
      nameRow |= w->property("rowText").toString().startsWith(u"Account name|"_s);
    QVERIFY(!nameRow);  // an empty account name shows no row

    // From here the status request answers completed, and the screen learns of it by asking again.
    f.api.reply("GET", u"/api/wallet/fund/transfer/tf_1"_s,
                ScriptedReply::ofJson(kit::Map{{"data", kit::Map{{"state", "completed"}}}}));
    TRY_COMPARE(s->view(), u"credited"_s);  // the next 5-second check
    QCOMPARE(s->findChild<QLabel *>(u"creditedText"_s)->text(), u"₦5,000.00 added"_s);
    TRY_VERIFY(addPage->result.has_value());  // closed after the pause, and the add-money screen with it
    // The add-money screen closes with the 5000 naira credited, not with the 5050 that were
    // transferred.
    QCOMPARE(addPage->result->asDouble(), 5000.0);
  }
};

TALVIK_TEST(AddMoneyScreenTest)
#include "tst_add_money_screen.moc"
