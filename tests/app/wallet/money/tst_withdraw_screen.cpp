/*
 * Drives the withdrawal form against a scripted HTTP server, from choosing a bank to the request
 * that is sent. The fixture scripts replies for the bank list, the account name and the fee quote;
 * a case overrides a reply when it needs a different answer and adds one for the withdrawal
 * itself. The form fills in steps: bank and account number lead to a confirmed name, the amount
 * leads to a quote, and then the form can be submitted through the PIN gate. Saved accounts and
 * the payout notice go through Firestore instead, so those cases write documents on the server
 * side and wait for the screen to follow.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "app/wallet/withdraw/withdraw_screen.h"
#include "app/wallet/withdraw/withdraw_screen_panels.h"
#include "app/wallet/payment_service.h"
#include "app/wallet/pin/payment_pin_step.h"
#include "app/common/busy_button.h"
#include "kit/errors.h"
#include "money_fixture.h"

using namespace Qt::StringLiterals;
using talvik::test::ScriptedReply;

namespace {

// Sends the app's wallet calls to the scripted server and answers the PIN step by itself. pinAsks
// counts how often a PIN was wanted, and pinAnswer is what the gate replies; set it to false
// before submitting to play a user who gives up.
struct WithdrawFixture : moneytest::Fixture {
  talvik::test::ScriptedHttpServer &api;
  int pinAsks = 0;
  bool pinAnswer = true;

  WithdrawFixture() : api(bed.scripted()) {
    // The service shares state between instances, so without this a case could start from an
    // earlier one's answers and not send the requests it counts.
    PaymentService::resetSharedStateForTests();
    bed.api().setBaseUrl(api.baseUrl() + u"/api"_s);
    serverMerge(u"users/"_s + uid, {{"emailVerified", true}});
    // The gate is global and captures this fixture, so the destructor has to take it down again.
    // Left in place, it would write to a destroyed object the next time a PIN is asked for.
    payment_pin_step::setGate([this](QWidget *) -> kit::Task<bool> {
      ++pinAsks;
      co_return pinAnswer;
    });
    // The banks come unsorted, Zenith first; the order the picker shows is therefore its own work.
    api.reply("GET", u"/api/wallet/banks"_s,
              ScriptedReply::ofJson(kit::Map{{"data", kit::List{kit::Map{{"name", "Zenith Bank"}, {"code", "057"}},
                                                                kit::Map{{"name", "Access Bank"}, {"code", "044"}},
                                                                kit::Map{{"name", "GTBank"}, {"code", "058"}}}}}));
    api.reply("POST", u"/api/wallet/resolve-account"_s,
              ScriptedReply::ofJson(kit::Map{{"data", kit::Map{{"accountName", "ADA OBI"}}}}));
    // This quote fits the default amount of fillIn: 1500 naira is 150000 kobo, with a platform fee
    // of 5000 kobo. It is sent whatever amount was asked about.
    api.reply("GET", u"/api/wallet/withdraw/quote"_s, ScriptedReply::ofJson(quote(150000, 0, 5000, true)));
  }
  ~WithdrawFixture() override { payment_pin_step::setGate({}); }

  // Builds a quote in kobo whose totals agree with its parts: 150000 with fees of 0 and 5000 gives
  // a total fee of 5000 and a charge of 155000. The sufficient flag is set by the caller and not
  // worked out from a balance.
  static kit::Map quote(qint64 amount, qint64 provider, qint64 platform, bool sufficient) {
    return {{"amountKobo", amount},
            {"providerFeeKobo", provider},
            {"platformFeeKobo", platform},
            {"totalFeeKobo", provider + platform},
            {"totalChargeKobo", amount + provider + platform},
            {"sufficient", sufficient}};
  }

  // Returns once the bank field shows its prompt, the sign that the list has loaded. A timeout
  // gives just a warning, because QVERIFY contains a plain return and cannot be used in a function
  // that returns a value.
  WithdrawScreen *openScreen(double available = 5000) {
    auto *s = open<WithdrawScreen>([available] { return new WithdrawScreen(available); });
    if (!talvik::test::waitUntil([s] { return s->bankFieldText() == u"Select your bank"_s; }))
      qWarning("the bank list did not load");
    return s;
  }
  QLineEdit *field(WithdrawScreen *s, const QString &name) { return s->findChild<QLineEdit *>(name); }
  // Opens the picker and chooses by exact name. A failed check here leaves this helper but not the
  // test that called it, so the caller runs on with no bank chosen.
  void pickBank(WithdrawScreen *s, const QString &name) {
    QTest::mouseClick(s->findChild<QPushButton *>(u"bankField"_s), Qt::LeftButton);
    BankPickerSheet *sheet = nullptr;
    QVERIFY(talvik::test::waitUntil([&] { return (sheet = nav->findChild<BankPickerSheet *>()) != nullptr; }));
    auto *list = sheet->findChild<QListWidget *>(u"bankList"_s);
    const auto items = list->findItems(name, Qt::MatchExactly);
    QCOMPARE(items.size(), 1);
    // Emits the list's signal directly, which spares the test from scrolling to the row and
    // working out where to click.
    emit list->itemClicked(items.first());
    TRY_COMPARE(s->bankFieldText(), name);
  }
  // Brings the form to the point where it can be submitted. The waits follow the order of the
  // answers: the name needs both bank and full number, and the quote has to be there before the
  // button is checked. The result relies on the scripted name "ADA OBI", so cases with another
  // account reply fill the form by hand.
  void fillIn(WithdrawScreen *s, const QString &amount = u"1500"_s) {
    pickBank(s, u"GTBank"_s);
    field(s, u"accountField"_s)->setText(u"0123456789"_s);
    TRY_COMPARE(s->accountName().value_or(QString()), u"ADA OBI"_s);
    field(s, u"amountField"_s)->setText(amount);
    TRY_VERIFY(!s->findChild<WithdrawFeeBreakdown *>()->rows().isEmpty());  // the quote came
    TRY_VERIFY(s->canSubmit());
  }
  int requestsTo(const QString &path) {
    int n = 0;
    // Adds the comparison itself, 1 for a match and 0 otherwise. The HTTP method is not looked at,
    // just the path.
    for (const auto &r : api.requests()) n += r.path == path;
    return n;
  }
};

}  // namespace

class WithdrawScreenTest : public QObject {
  Q_OBJECT

 private slots:
  void withdrawsWithPinAndOpensTheReceipt() {
    WithdrawFixture f;
    f.api.reply("POST", u"/api/wallet/withdraw/request"_s,
                ScriptedReply::ofJson(kit::Map{{"status", true},
                                               {"receipt", kit::Map{{"reference", "wd_1"}, {"amountKobo", 150000},
                                                                    {"status", "processing"}}}}));
    WithdrawScreen *s = f.openScreen();
    QTest::mouseClick(s->findChild<QPushButton *>(u"bankField"_s), Qt::LeftButton);
    TRY_VERIFY(f.nav->findChild<BankPickerSheet *>());
    auto *sheet = f.nav->findChild<BankPickerSheet *>();
    // The picker sorts by name, although the server sent Zenith first.
    QCOMPARE(sheet->shownNames(), (QStringList{u"Access Bank"_s, u"GTBank"_s, u"Zenith Bank"_s}));
    // The search ignores case and outer spaces. The next keys are added to the same text, and
    // since no bank then matches, the list is empty.
    QTest::keyClicks(sheet->searchField(), u"  ZEN "_s);
    QCOMPARE(sheet->shownNames(), QStringList{u"Zenith Bank"_s});
    QTest::keyClicks(sheet->searchField(), u"xx"_s);
    QCOMPARE(sheet->shownNames(), QStringList());
    // Closes the picker without a choice, so that fillIn starts with a fresh one.
    f.nav->pop();
    TRY_VERIFY(!f.nav->findChild<BankPickerSheet *>());

    f.fillIn(s);
    auto *fees = s->findChild<WithdrawFeeBreakdown *>();
    // A fee of zero gets no row: the provider's share is 0 here, so just the platform's 5000 kobo
    // appears, as ₦50.00. The total is 1,500 plus 50.
    TRY_COMPARE(fees->rows(), (QStringList{u"Recipient gets|₦1,500.00"_s, u"Talvik fee|₦50.00"_s,
                                            u"Total from wallet|₦1,550.00"_s}));
    TRY_COMPARE(s->findChild<WithdrawReviewCard *>()->rows(),
                (QStringList{u"Amount|₦1,500.00"_s, u"Bank|GTBank"_s, u"Account|ADA OBI (0123456789)"_s}));
    f.field(s, u"narrationField"_s)->setText(u"  Rent  "_s);
    QTest::mouseClick(s->findChild<BusyButton *>(u"withdrawButton"_s), Qt::LeftButton);

    // The success path ends on a new page, known by its object name. The pointers are tested first
    // because the page may not be there yet while this is retried.
    TRY_VERIFY(f.nav->current() && f.nav->current()->widget() &&
               f.nav->current()->widget()->objectName() == u"WalletPaymentReceiptScreen"_s);
    QCOMPARE(f.pinAsks, 1);
    const kit::Map body = f.api.last().json().asMap();
    // The amount is sent in naira as typed, while quotes and receipts count in kobo.
    QCOMPARE(body["amount"].asDouble(), 1500.0);
    QCOMPARE(body["bankCode"].asString(), u"058"_s);
    QCOMPARE(body["accountNumber"].asString(), u"0123456789"_s);
    QCOMPARE(body["accountName"].asString(), u"ADA OBI"_s);
    // False, because the name came from the bank and was not typed by the user.
    QCOMPARE(body["accountNameManuallyConfirmed"].optBool(), std::optional<bool>(false));
    QCOMPARE(body["narration"].asString(), u"Rent"_s);
    QVERIFY(body.contains(u"pinClient"_s));
    // The account is remembered without the box being touched, so remembering is the default. The
    // save is waited for because it may end after the receipt has opened.
    TRY_COMPARE(f.serverGet(u"users/"_s + f.uid + u"/beneficiaries/transfer_058_0123456789"_s)["resolvedName"].asString(),
                u"ADA OBI"_s);
  }

  void withoutReceiptClosesWithTrueAndForgetsWhenAsked() {
    WithdrawFixture f;
    // A success without a receipt has no page to open, so the screen closes with true instead.
    f.api.reply("POST", u"/api/wallet/withdraw/request"_s, ScriptedReply::ofJson(kit::Map{{"status", true}}));
    std::shared_ptr<talvik::test::PushedPage> page =
        talvik::test::pushPage(*f.nav, [] { return new WithdrawScreen(5000); });
    auto *s = qobject_cast<WithdrawScreen *>(page->screen.data());
    TRY_COMPARE(s->bankFieldText(), u"Select your bank"_s);
    f.fillIn(s);
    s->findChild<QCheckBox *>(u"rememberBox"_s)->setChecked(false);
    QTest::mouseClick(s->findChild<BusyButton *>(u"withdrawButton"_s), Qt::LeftButton);
    TRY_VERIFY(page->result.has_value());
    QCOMPARE(page->result->optBool(), std::optional<bool>(true));
    // Gives an unwanted save time to reach the server; checking at once could pass just because it
    // had not arrived yet.
    talvik::test::runQueuedWork();
    QCOMPARE(f.serverIds(u"users/"_s + f.uid + u"/beneficiaries"_s), QStringList());
  }

  void refusedPinSendsNothing() {
    WithdrawFixture f;
    f.pinAnswer = false;
    WithdrawScreen *s = f.openScreen();
    f.fillIn(s);
    QTest::mouseClick(s->findChild<BusyButton *>(u"withdrawButton"_s), Qt::LeftButton);
    // The PIN must have been asked for before the missing request means anything. Otherwise the
    // count of 0 could simply be too early.
    TRY_COMPARE(f.pinAsks, 1);
    talvik::test::runQueuedWork();
    QCOMPARE(f.requestsTo(u"/api/wallet/withdraw/request"_s), 0);
    // After a refused PIN the form is ready again with its values, so the user can retry without
    // typing them anew.
    QVERIFY(s->canSubmit());
  }

  void amountRules_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("quoted");
    // Empty in each row: an amount that is too small or not a plain number is left without a
    // quote, and no error is shown for it.
    QTest::addColumn<QString>("error");
    QTest::newRow("below the minimum") << u"99.99"_s << false << QString();
    QTest::newRow("thousands separator") << u"1,000"_s << false << QString();
    QTest::newRow("naira sign") << u"₦1000"_s << false << QString();
    QTest::newRow("minimum") << u"100"_s << true << QString();
  }
  void amountRules() {
    QFETCH(QString, typed);
    QFETCH(bool, quoted);
    QFETCH(QString, error);
    WithdrawFixture f;
    WithdrawScreen *s = f.openScreen();
    f.field(s, u"amountField"_s)->setText(typed);
    // Past the quote's 400 ms pause; the request itself goes over a socket, so a quoted amount is
    // waited for rather than expected within the window.
    QTest::qWait(600);
    // Wait for the request first, then compare the count after the queue has run, so a second
    // request would be noticed too.
    if (quoted) TRY_COMPARE(f.requestsTo(u"/api/wallet/withdraw/quote"_s), 1);
    talvik::test::runQueuedWork();
    QCOMPARE(f.requestsTo(u"/api/wallet/withdraw/quote"_s), quoted ? 1 : 0);
    QCOMPARE(s->amountError(), error);
    // Even the quoted amount cannot be submitted here, as neither bank nor account was given.
    QVERIFY(!s->canSubmit());
  }

  void coverageOfTheAmount() {
    WithdrawFixture f;
    // Takes the place of the fixture's quote. The error follows the server's sufficient flag and
    // not a sum done on the screen: the charge of 460000 kobo is ₦4,600, less than the 5000 the
    // screen was given, and the false still decides.
    f.api.reply("GET", u"/api/wallet/withdraw/quote"_s, ScriptedReply::ofJson(WithdrawFixture::quote(450000, 10000, 0, false)));
    WithdrawScreen *s = f.openScreen(5000);
    f.field(s, u"amountField"_s)->setText(u"4500"_s);  // within the balance, but not with the fee
    TRY_COMPARE(s->amountError(), u"Amount plus fee exceeds your available balance"_s);
    // New rows show on the next turn of the event loop.
    TRY_COMPARE(s->findChild<WithdrawFeeBreakdown *>()->rows(),
                (QStringList{u"Recipient gets|₦4,500.00"_s, u"Transfer fee|₦100.00"_s, u"Total from wallet|₦4,600.00"_s}));

    f.api.reply("GET", u"/api/wallet/withdraw/quote"_s, ScriptedReply::ofJson(kit::Map{{"message", "down"}}, 500));
    // 6000 is above the 5000 given to the screen, which can be told without the server. The
    // wording differs from the one above because no fee is known.
    f.field(s, u"amountField"_s)->setText(u"6000"_s);
    TRY_COMPARE(s->amountError(), u"Amount exceeds your available balance"_s);  // no quote: the balance decides
    // The rows of the earlier quote must go, or they would show fees for an amount that is no
    // longer in the field.
    TRY_VERIFY(s->findChild<WithdrawFeeBreakdown *>()->rows().isEmpty());
  }

  void nameTypedByHandWhenTheBankCannotSay() {
    WithdrawFixture f;
    // The server answers normally but says that it cannot verify the account. This is not a failed
    // request, and it opens the way to a typed name.
    f.api.reply("POST", u"/api/wallet/resolve-account"_s,
                ScriptedReply::ofJson(kit::Map{{"data", kit::Map{{"verificationUnavailable", true}}}}));
    f.api.reply("POST", u"/api/wallet/withdraw/request"_s, ScriptedReply::ofJson(kit::Map{{"status", true}}));
    WithdrawScreen *s = f.openScreen();
    f.field(s, u"accountField"_s)->setText(u"0123456789"_s);  // no bank yet: nothing asked
    talvik::test::runQueuedWork();
    QCOMPARE(f.requestsTo(u"/api/wallet/resolve-account"_s), 0);
    f.pickBank(s, u"Access Bank"_s);  // resolves at once
    auto *status = s->findChild<AccountVerificationStatus *>();
    TRY_COMPARE(status->state(), u"error"_s);
    QCOMPARE(s->findChild<QLabel *>(u"resolveError"_s)->text(),
             u"We could not confirm the account name automatically. Enter it manually to continue."_s);
    f.field(s, u"accountField"_s)->setText(u"012345678"_s);  // a digit less forgets the error at once
    // Compared without waiting: the status has to clear while the text changes, so an error about
    // one number does not stand beside another.
    QCOMPARE(status->state(), u"none"_s);
    f.field(s, u"accountField"_s)->setText(u"0123456789"_s);
    TRY_COMPARE(status->state(), u"error"_s);
    // Two requests: one when the bank was picked, one when the tenth digit came back. The
    // nine-digit number in between asks nothing.
    QCOMPARE(f.requestsTo(u"/api/wallet/resolve-account"_s), 2);
    QTest::mouseClick(s->findChild<QPushButton *>(u"enterManuallyButton"_s), Qt::LeftButton);
    QCOMPARE(status->state(), u"manual"_s);
    status->nameField()->setText(u"Ada Obi"_s);
    f.field(s, u"amountField"_s)->setText(u"1500"_s);
    TRY_VERIFY(s->canSubmit());
    QTest::mouseClick(s->findChild<BusyButton *>(u"withdrawButton"_s), Qt::LeftButton);
    TRY_COMPARE(f.requestsTo(u"/api/wallet/withdraw/request"_s), 1);
    const kit::Map body = f.api.last().json().asMap();
    QCOMPARE(body["accountName"].asString(), u"Ada Obi"_s);
    // Tells the server that the user typed this name and the bank did not confirm it.
    QCOMPARE(body["accountNameManuallyConfirmed"].optBool(), std::optional<bool>(true));
  }

  // A business wallet pays only a name the bank confirms: no hand-typed name is offered for it.
  void aBusinessWithdrawalOffersNoTypedName() {
    WithdrawFixture f;
    f.api.reply("POST", u"/api/wallet/resolve-account"_s,
                ScriptedReply::ofJson(kit::Map{{"data", kit::Map{{"verificationUnavailable", true}}}}));
    // The two extra arguments, an id and a name, make this a business withdrawal. Everything else
    // matches the personal case above, so the difference in behaviour comes from them.
    auto *s = f.open<WithdrawScreen>([] { return new WithdrawScreen(5000, u"biz1"_s, u"Ada Foods"_s); });
    QVERIFY(talvik::test::waitUntil([s] { return s->bankFieldText() == u"Select your bank"_s; }));
    f.pickBank(s, u"Access Bank"_s);
    f.field(s, u"accountField"_s)->setText(u"0123456789"_s);
    auto *status = s->findChild<AccountVerificationStatus *>();
    TRY_COMPARE(status->state(), u"error"_s);
    QCOMPARE(s->findChild<QLabel *>(u"resolveError"_s)->text(),
             u"Business money goes only to an account whose name the bank confirms. Check the account number."_s);
    // isVisibleTo asks whether the button would show if the screen did, so the answer does not
    // depend on the window being on display.
    QVERIFY(!s->findChild<QPushButton *>(u"enterManuallyButton"_s)->isVisibleTo(s));
    f.field(s, u"amountField"_s)->setText(u"1500"_s);
    talvik::test::runQueuedWork();
    // Bank, number and amount are filled in, yet without a confirmed name the form must stay
    // closed.
    QVERIFY(!s->canSubmit());
  }

  void failuresOfTheRequest_data() {
    // The first message is replaced by advice on what to do, the second is passed on word for
    // word.
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("profile") << u"Complete your profile first"_s << u"Add your phone number to your profile to withdraw."_s;
    QTest::newRow("refusal") << u"Insufficient balance"_s << u"Insufficient balance"_s;
  }
  void failuresOfTheRequest() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    WithdrawFixture f;
    f.api.reply("POST", u"/api/wallet/withdraw/request"_s, ScriptedReply::ofJson(kit::Map{{"message", message}}, 400));
    WithdrawScreen *s = f.openScreen();
    f.fillIn(s);
    QTest::mouseClick(s->findChild<BusyButton *>(u"withdrawButton"_s), Qt::LeftButton);
    TRY_VERIFY(f.snackText().contains(shown));
    // The screen stays open after a failure, and the button comes back once the busy state has
    // ended, so the user can correct the form and send it again.
    QCOMPARE(f.nav->current()->widget(), s);
    TRY_VERIFY(s->canSubmit());  // the form keeps its values
  }

  void errorTexts() {
    // A timeout does not tell whether the money moved, so the text sends the user to the history
    // before a second attempt. With false as second argument the same error concerns the account
    // check, where nothing was paid, and the text says so more simply.
    QCOMPARE(withdrawErrorText(std::make_exception_ptr(kit::TimeoutError())),
             u"This is taking longer than usual to confirm with our payment partner. Check your wallet history before "
             "submitting another withdrawal - it may already have gone through."_s);
    QVERIFY(withdrawErrorText(std::make_exception_ptr(kit::TimeoutError()), false).startsWith(u"Could not verify that account in time."_s));
    // The "Exception:" prefix and the spaces are stripped. Nothing is left of this message, so the
    // general text takes its place.
    QCOMPARE(withdrawErrorText(std::make_exception_ptr(std::runtime_error("Exception:   "))),
             u"Could not request withdrawal. Check the bank details and try again."_s);
  }

  void bankListFailureRetriesOnTap() {
    WithdrawFixture f;
    f.api.reply("GET", u"/api/wallet/banks"_s, ScriptedReply::ofJson(kit::Map{{"data", kit::List{}}}));
    auto *empty = f.open<WithdrawScreen>([] { return new WithdrawScreen(5000); });
    TRY_COMPARE(empty->bankFieldText(), u"Tap to retry"_s);  // an empty list is no list
    f.nav->pop();
    // Drops the shared state left by the first screen, so that the second one asks the server for
    // the banks again.
    PaymentService::resetSharedStateForTests();

    f.api.reply("GET", u"/api/wallet/banks"_s, ScriptedReply::ofJson(kit::Map{{"message", "down"}}, 503));
    auto *s = f.open<WithdrawScreen>([] { return new WithdrawScreen(5000); });
    TRY_COMPARE(s->bankFieldText(), u"Tap to retry"_s);
    QCOMPARE(s->findChild<QLabel *>(u"bankError"_s)->text(), u"Could not load banks - tap to retry"_s);
    // Without a bank list the account number cannot be checked, so its field stays locked.
    QVERIFY(!s->findChild<QLineEdit *>(u"accountField"_s)->isEnabled());
    // The good reply has to be in place before the tap, because the tap sends the new request.
    f.api.reply("GET", u"/api/wallet/banks"_s,
                ScriptedReply::ofJson(kit::Map{{"data", kit::List{kit::Map{{"name", "GTBank"}, {"code", "058"}}}}}));
    QTest::mouseClick(s->findChild<QPushButton *>(u"bankField"_s), Qt::LeftButton);
    TRY_COMPARE(s->bankFieldText(), u"Select your bank"_s);
  }

  void savedAccountFillsTheForm() {
    WithdrawFixture f;
    // Stored before the screen opens, under the id that a transfer to bank 058 with this number
    // gets. A different id would make the update at the end go to another document.
    f.serverSet(u"users/"_s + f.uid + u"/beneficiaries/transfer_058_0123456789"_s,
                {{"kind", "transfer"}, {"value", "0123456789"}, {"bankCode", "058"}, {"bankName", "GTBank"},
                 {"resolvedName", "ADA OBI"}, {"useCount", 1}, {"lastUsedAt", "2026-01-01T10:00:00.000"}});
    WithdrawScreen *s = f.openScreen();
    QAbstractButton *chip = nullptr;
    QVERIFY(talvik::test::waitUntil([&] { return (chip = s->findChild<QAbstractButton *>(u"beneficiaryChip"_s)) != nullptr; }));
    QTest::mouseClick(chip, Qt::LeftButton);
    TRY_COMPARE(s->accountName().value_or(QString()), u"ADA OBI"_s);
    QCOMPARE(s->bank()->code, u"058"_s);
    QCOMPARE(s->accountDigits(), u"0123456789"_s);
    // Using the saved account counts as a use, so the stored 1 becomes 2. The write goes on in the
    // background and is waited for.
    TRY_COMPARE(f.serverGet(u"users/"_s + f.uid + u"/beneficiaries/transfer_058_0123456789"_s)["useCount"].asInt(), 2);
  }

  void payoutNoticeFollowsTheDocument() {
    WithdrawFixture f;
    f.serverSet(u"serviceNotices/payouts"_s, {{"active", "true"}, {"message", "Slow payouts today"}});
    WithdrawScreen *s = f.openScreen();
    auto *notice = s->findChild<PayoutDelayNotice *>();
    // Lets the document reach the widget first; otherwise the notice would be hidden just because
    // nothing had arrived.
    talvik::test::runQueuedWork();
    QVERIFY(!notice->isShowingNotice());  // only the boolean true shows it
    f.serverSet(u"serviceNotices/payouts"_s, {{"active", true}, {"message", "  Slow payouts today  "}});
    TRY_COMPARE(notice->message(), u"Slow payouts today"_s);
    // Still active, but a message of spaces leaves nothing to show, so the notice hides.
    f.serverSet(u"serviceNotices/payouts"_s, {{"active", true}, {"message", "   "}});
    TRY_VERIFY(!notice->isShowingNotice());
    // Shown again first, so that the last step proves that active set to false hides a notice
    // whose message is still there.
    f.serverSet(u"serviceNotices/payouts"_s, {{"active", true}, {"message", "Back"}});
    TRY_VERIFY(notice->isShowingNotice());
    f.serverSet(u"serviceNotices/payouts"_s, {{"active", false}, {"message", "Back"}});
    TRY_VERIFY(!notice->isShowingNotice());
  }
};

TALVIK_TEST(WithdrawScreenTest)
#include "tst_withdraw_screen.moc"
