// The money screens against the cloud's own wallet routes, no reply scripted: what the server writes is
// what the screens read.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/common/app_cloud.h"
#include "app/wallet/funding/add_money_bank_transfer.h"
#include "app/wallet/funding/add_money_screen.h"
#include "app/wallet/funding/bank_transfer_funding_screen.h"
#include "app/wallet/open_wallet_entry.h"
#include "app/wallet/payment_service.h"
#include "app/wallet/wallet_payment_code.h"
#include "app/wallet/wallet_screen.h"
#include "app/wallet/send_money.h"
#include "app/chat/conversation/chat_screen.h"
#include "app/chat/payments/payment_sheets.h"
#include "app/wallet/wallet_payment_receipt_screen.h"
#include "app/wallet/payment_confirmation.h"
#include "app/wallet/pin/require_payment_pin.h"
#include "cloud/local/api/common/bill_vendors.h"
#include "money_fixture.h"
#include "support/payment_pin_answer.h"
#include "../../../cloud/wallet/wallet_driver.h"

using namespace Qt::StringLiterals;

namespace {

// Adds to the money fixture a driver that acts from outside the app, for example as a paying bank.
// It is built on the bed's own cloud, so what it does there reaches the screens under test. The
// base class is constructed first, which is why bed can be used in the initializer.
struct ServerFixture : moneytest::Fixture {
  wallettest::Driver drive{bed.cloud()};

  ServerFixture() {
    // PaymentService keeps state shared between instances. Without this reset, one case could see
    // what an earlier one left behind.
    PaymentService::resetSharedStateForTests();
    serverMerge(u"users/"_s + uid, {{"emailVerified", true}, {"email", "ada@mail.com"}});
  }
};

// Gives an empty string when no label has that name, so a missing label shows up as a text
// mismatch and not as a null pointer crash.
QString labelText(QWidget *root, const QString &name) {
  auto *label = root->findChild<QLabel *>(name);
  return label ? label->text() : QString();
}

}  // namespace

// Each case plays both sides: it drives a screen or sheet as the user would, and uses the driver
// or the server helpers to move money and look at balances. Server work arrives asynchronously, so
// most waits carry timeouts of several seconds.
class FundingWithServerTest : public QObject {
  Q_OBJECT

 private slots:
  // The one-off account is paid at the local bank; the screen sees the server's settled state.
  void oneOffTransferCompletes() {
    ServerFixture f;
    // pushPage keeps the page's result together with the screen, so the value the screen closes
    // with can still be read after it has gone.
    auto page = talvik::test::pushPage(*f.nav, [] { return new BankTransferFundingScreen(2500, {}); });
    f.nav->show();
    auto *screen = qobject_cast<BankTransferFundingScreen *>(page->screen.data());
    QVERIFY(screen);
    QTRY_COMPARE_WITH_TIMEOUT(screen->view(), u"shown"_s, 5000);
    QString number;
    // The account number is shown in a row whose rowText property reads "label|value". Taking the
    // part after the bar gives the digits alone, and the check below prints whatever was found if
    // they are not ten.
    for (QWidget *w : screen->findChildren<QWidget *>())
      if (w->property("rowText").toString().startsWith(u"Account number|"_s))
        number = w->property("rowText").toString().section(u'|', 1);
    QVERIFY2(number.size() == 10, qPrintable(number));
    // Pays exactly the 2,500 the screen was opened for, into the account it shows.
    QCOMPARE(f.drive.bankSend(number, 2500).status, 200);
    QTRY_COMPARE_WITH_TIMEOUT(screen->view(), u"credited"_s, 8000);  // the next check
    QCOMPARE(labelText(screen, u"creditedText"_s), u"₦2,500.00 added"_s);
    // The screen closes by itself after showing the credit, and its result of true tells the
    // caller that money came in.
    QTRY_VERIFY_WITH_TIMEOUT(page->result.has_value(), 3000);
    QCOMPARE(page->result->optBool(), std::optional<bool>(true));
  }

  // A payer whose name holds "card" sends to the permanent account: still money by transfer.
  void transferFromSenderNamedCardIsCredited() {
    ServerFixture f;
    auto page = talvik::test::pushPage(*f.nav, [] { return new AddMoneyScreen(std::optional<double>(0)); });
    f.nav->show();
    auto *screen = qobject_cast<AddMoneyScreen *>(page->screen.data());
    QVERIFY(screen);
    const QString key = BankTransferPanel::baselineKey(f.uid);
    // Waits until the panel has stored its baseline. A transfer sent earlier would race with it,
    // and the credit could go unnoticed as something that was there from the start.
    QTRY_VERIFY_WITH_TIMEOUT(kit::Preferences::instance().get(key).isString(), 5000);
    // Both parts of this name contain "card". Matching that word anywhere in the sender's details
    // would take the transfer for a card payment.
    QCOMPARE(f.drive.bankSend(f.drive.accountNumberOf(f.uid), 3000, u"Ricardo Mcardle"_s).status, 200);
    QTRY_COMPARE_WITH_TIMEOUT(screen->view(), u"success"_s, 5000);
    QCOMPARE(screen->creditedAmount(), std::optional<double>(3000));
  }

  // A bill bought through the server: its ledger row names the biller and the meter, and the entry's
  // receipt shows them.
  void billEntryNamesBillerAndCustomer() {
    ServerFixture f;
    // Funds the wallet first, since the purchase of 1,000 below is paid from it.
    QCOMPARE(f.drive.bankSend(f.drive.accountNumberOf(f.uid), 5000).status, 200);
    // The plan is a pair: its first half holds the category and the biller, its second the item to
    // buy. The request needs codes from both.
    const auto plan = cloud::local::wallet::billPlanOf(u"ELEC-IKEJA-PREPAID"_s);
    QVERIFY(plan);
    // The purchase carries a PIN token issued for this user and a fresh idempotency key, so it
    // counts as a new payment and not as a repeat of an earlier one.
    const kit::Map body{{"pinToken", f.drive.pinToken(f.uid)}, {"category", plan->first.category},
                        {"billerCode", plan->first.billerCode}, {"itemCode", plan->second.itemCode},
                        {"customerId", "45012345678"},         {"amount", 1000},
                        {"idempotencyKey", wallettest::Driver::newKey()}};
    QCOMPARE(f.drive.call(f.uid, "POST", u"/api/wallet/bills/purchase"_s, body).status, 200);

    // Reads the ledger through the app's own Firestore client. Filtering by type keeps the deposit
    // made above out of the result, so exactly one row must remain.
    const auto rows = kit::test::await(AppCloud::firestore()
                                           ->collection(u"walletTransactions"_s)
                                           .whereEqualTo(u"uid"_s, f.uid)
                                           .whereEqualTo(u"type"_s, u"bill_payment"_s)
                                           .get());
    QCOMPARE(rows.docs().size(), 1);
    const kit::Map row = rows.docs().front().data();
    QCOMPARE(row.value(u"billerName"_s).asString(), u"Ikeja Electric"_s);
    QCOMPARE(row.value(u"customerId"_s).asString(), u"45012345678"_s);
    // The receipt is built from the ledger row alone. Its recipient joins biller and meter number,
    // "Ikeja Electric · 45012345678", so losing either field in the row would show here.
    const kit::Map receipt = kit::test::await(walletEntryReceipt(rows.docs().front().id(), row));
    QCOMPARE(receipt.value(u"recipientName"_s).asString(), u"Ikeja Electric · 45012345678"_s);
    QCOMPARE(receipt.value(u"paymentType"_s).asString(), u"Electricity payment"_s);
  }

  // Paying from a pasted wallet code: the payee as the server names them and the amount are shown before
  // the PIN, and the receipt after it; a code naming the payer or nobody is refused before any PIN, and
  // nothing moves.
  void payingFromAPastedCode_data() {
    QTest::addColumn<QString>("payee");  // "bola", "self" or an unknown id
    QTest::addColumn<QString>("told");   // the refusal; empty when it is paid
    // The balance Bola ends with, in kobo: the code asks for ₦1,500.00, which is 150000, and a
    // refused payment leaves 0.
    QTest::addColumn<qint64>("bolaKobo");
    QTest::newRow("bola") << "bola" << "" << qint64(150000);
    QTest::newRow("self") << "self" << "You cannot send money to yourself." << qint64(0);
    QTest::newRow("nobody") << "nobody_at_all" << "We could not find that person." << qint64(0);
  }
  void payingFromAPastedCode() {
    QFETCH(QString, payee);
    QFETCH(QString, told);
    QFETCH(qint64, bolaKobo);
    ServerFixture f;
    const QString bola = f.bed.ensureAccount(u"bola"_s);
    f.serverMerge(u"users/"_s + bola, {{"displayName", "Bola Ade"}, {"username", "bola"}});
    QCOMPARE(f.drive.bankSend(f.drive.accountNumberOf(f.uid), 5000).status, 200);
    auto *wallet = f.open<WalletScreen>([] { return new WalletScreen; });
    // The payer needs a PIN before paying. The same digits are given again at the PIN dialog
    // further down.
    QCOMPARE(kit::test::await(talvik::test::acceptance::setFirstPin(wallet, u"2580"_s)), u"ok pin set"_s);

    // Turns the row's word into a user id. An unknown word is passed on as it is, which makes a
    // code that is well formed but names nobody.
    const QString to = payee == u"bola"_s ? bola : payee == u"self"_s ? f.uid : payee;
    // The clipboard has to be filled before the tile is clicked, because the dialog takes its text
    // from there when it opens.
    f.bed.clipboard().setText(wallet_code::payloadOf(to, 1500));
    // Several tiles share the object name walletAction, so the right one is found by its title
    // property.
    QPushButton *scan = nullptr;
    for (auto *tile : wallet->findChildren<QPushButton *>(u"walletAction"_s))
      if (tile->property("title").toString() == u"Scan to pay"_s) scan = tile;
    QVERIFY(scan && scan->isEnabled());
    QTest::mouseClick(scan, Qt::LeftButton);
    QWidget *dialog = nullptr;
    QTRY_VERIFY((dialog = f.nav->findChild<QWidget *>(u"payWalletCode"_s)) != nullptr);
    auto *field = dialog->findChild<QLineEdit *>(u"codeField"_s);
    QCOMPARE(field->text(), wallet_code::payloadOf(to, 1500));  // taken from the clipboard
    QCOMPARE(labelText(dialog, u"codeReading"_s), u"A wallet payment code for ₦1,500.00."_s);

    // Read just before the payment is started, so the difference measured at the end comes from
    // this payment alone.
    const kit::Value before = f.serverGet(u"wallets/"_s + f.uid).value(u"balanceKobo"_s);
    QTest::mouseClick(dialog->findChild<QPushButton *>(u"codeContinue"_s), Qt::LeftButton);
    if (!told.isEmpty()) {
      QTRY_VERIFY_WITH_TIMEOUT(f.snackText().contains(told), 5000);
      // By the time the refusal is shown, neither the confirmation sheet nor the PIN dialog may be
      // open: the payee is checked before the user is asked for anything.
      QVERIFY(!f.nav->findChild<PaymentConfirmationSheet *>());
      QVERIFY(!f.nav->findChild<PaymentPinDialog *>());
    } else {
      // The answer lists the rows of the sheet as label and value. The second row has an empty
      // label and carries the username, and no fee row may appear.
      QCOMPARE(kit::test::await(talvik::test::acceptance::confirmPayment()),
               u"ok To|Bola Ade; |@bola; Amount|₦1,500.00"_s);  // no fee set
      QCOMPARE(kit::test::await(talvik::test::acceptance::answerPin(u"2580"_s)), u"ok pin"_s);
      WalletPaymentReceiptScreen *receipt = nullptr;
      QTRY_VERIFY_WITH_TIMEOUT((receipt = f.nav->findChild<WalletPaymentReceiptScreen *>()) != nullptr, 5000);
      QCOMPARE(receipt->receipt().value(u"recipientName"_s).asString(), u"Bola Ade"_s);
      QCOMPARE(receipt->amountText(), u"₦1,500.00"_s);
    }
    // A payee who got nothing may have no wallet document, so the missing balance is read as 0.
    QCOMPARE(f.serverGet(u"wallets/"_s + bola).value(u"balanceKobo"_s).asInt(0), bolaKobo);
    // What the payer loses must equal what Bola gains: 150000 kobo when paid, 0 when refused.
    QCOMPARE(f.serverGet(u"wallets/"_s + f.uid).value(u"balanceKobo"_s).asInt(), before.asInt() - bolaKobo);
  }

  // Send money: the person is picked by name, and the chat with them opens on its payment sheet; oneself
  // and an unpicked name are refused in words.
  void sendMoneyPicksAPersonAndOpensTheirChat() {
    ServerFixture f;
    const QString bola = f.bed.ensureAccount(u"bola"_s);
    f.serverMerge(u"users/"_s + bola, {{"displayName", "Bola Ade"}, {"username", "bolaade"}});
    auto *home = f.open<QWidget>([] { return new QWidget; });
    // The call finishes only after the person has been picked, so awaiting it here would block the
    // test. It runs detached while the lines below play the user.
    kit::detach(sendMoneyToPerson(home), "test.sendMoney");
    SendMoneyPicker *picker = nullptr;
    QTRY_VERIFY((picker = f.nav->findChild<SendMoneyPicker *>()) != nullptr);
    // Pressed before anybody is picked, so the picker must stay open and say why.
    QTest::mouseClick(picker->continueButton(), Qt::LeftButton);
    QCOMPARE(picker->problemText(), u"Pick the person from the list first."_s);
    QTest::keyClicks(picker->queryField(), u"bola"_s);
    // Suggestions come from a search on the server, so they are waited for. The account made above
    // must come first before row 0 is picked.
    QTRY_VERIFY_WITH_TIMEOUT(!picker->personField()->suggestions().isEmpty(), 5000);
    QCOMPARE(picker->personField()->suggestions().front().uid, bola);
    picker->personField()->pick(0);
    QTest::mouseClick(picker->continueButton(), Qt::LeftButton);
    ChatScreen *chat = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((chat = f.nav->findChild<ChatScreen *>()) != nullptr, 5000);
    QCOMPARE(chat->otherUser().uid, bola);
    // The chat screen appears first and its payment sheet afterwards, so the two are awaited one
    // after the other.
    QTRY_VERIFY_WITH_TIMEOUT(f.nav->findChild<PaymentSheet *>() != nullptr, 5000);
    QVERIFY(f.nav->findChild<PaymentSheet *>()->button(u"Send Payment"_s));
  }

  // Text that is no code is answered in words under the field, and the dialog grows to hold them.
  void aPastedTextThatIsNoCodeIsExplained_data() {
    QTest::addColumn<QString>("pasted");
    // The opening words of the message, not the whole of it; the check uses startsWith.
    QTest::addColumn<QString>("problem");
    QTest::newRow("invoice number") << "INV-2026-ABC123" << "That is an invoice number, not its payment code.";
    QTest::newRow("other text") << "hello" << "That is not a Talvik payment code.";
  }
  void aPastedTextThatIsNoCodeIsExplained() {
    QFETCH(QString, pasted);
    QFETCH(QString, problem);
    ServerFixture f;
    auto *wallet = f.open<WalletScreen>([] { return new WalletScreen; });
    // Emptied first, because the dialog would otherwise fill its field from whatever the clipboard
    // holds.
    f.bed.clipboard().setText(QString());
    // Runs detached, as it stays open until the dialog is answered. The service is passed as a
    // shared pointer, so it can outlive this statement.
    kit::detach(payFromWalletCode(wallet, std::make_shared<PaymentService>()), "test.payFromWalletCode");
    QWidget *dialog = nullptr;
    QTRY_VERIFY((dialog = f.nav->findChild<QWidget *>(u"payWalletCode"_s)) != nullptr);
    QTRY_VERIFY(dialog->isVisible());
    auto *field = dialog->findChild<QLineEdit *>(u"codeField"_s);
    QVERIFY(field->text().isEmpty());
    field->setText(pasted);
    auto *go = dialog->findChild<QPushButton *>(u"codeContinue"_s);
    QTest::mouseClick(go, Qt::LeftButton);
    auto *told = dialog->findChild<QLabel *>(u"codeProblem"_s);
    QVERIFY(told->isVisible());
    QVERIFY2(told->text().startsWith(problem), qPrintable(told->text()));
    // Nothing overlaps: the words sit between the field and the buttons, inside the dialog.
    QTRY_VERIFY(told->mapTo(dialog, QPoint(0, told->height())).y() <= go->mapTo(dialog, QPoint(0, 0)).y());
    // The dialog takes its new height in a later layout pass, after the label has become visible.
    // That is why the positions are retried and not compared once.
    QTRY_VERIFY(go->mapTo(dialog, QPoint(0, go->height())).y() <= dialog->height());
  }
};

TALVIK_TEST(FundingWithServerTest)
#include "tst_funding_with_server.moc"
