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
#include "cloud/local/api/bill_vendors.h"
#include "money_fixture.h"
#include "support/payment_pin_answer.h"
#include "../../../cloud/wallet/wallet_driver.h"

using namespace Qt::StringLiterals;

namespace {

struct ServerFixture : moneytest::Fixture {
  wallettest::Driver drive{bed.cloud()};

  ServerFixture() {
    PaymentService::resetSharedStateForTests();
    serverMerge(u"users/"_s + uid, {{"emailVerified", true}, {"email", "ada@mail.com"}});
  }
};

QString labelText(QWidget *root, const QString &name) {
  auto *label = root->findChild<QLabel *>(name);
  return label ? label->text() : QString();
}

}  // namespace

class FundingWithServerTest : public QObject {
  Q_OBJECT

 private slots:
  // The one-off account is paid at the local bank; the screen sees the server's settled state.
  void oneOffTransferCompletes() {
    ServerFixture f;
    auto page = talvik::test::pushPage(*f.nav, [] { return new BankTransferFundingScreen(2500, {}); });
    f.nav->show();
    auto *screen = qobject_cast<BankTransferFundingScreen *>(page->screen.data());
    QVERIFY(screen);
    QTRY_COMPARE_WITH_TIMEOUT(screen->view(), u"shown"_s, 5000);
    QString number;
    for (QWidget *w : screen->findChildren<QWidget *>())
      if (w->property("rowText").toString().startsWith(u"Account number|"_s))
        number = w->property("rowText").toString().section(u'|', 1);
    QVERIFY2(number.size() == 10, qPrintable(number));
    QCOMPARE(f.drive.bankSend(number, 2500).status, 200);
    QTRY_COMPARE_WITH_TIMEOUT(screen->view(), u"credited"_s, 8000);  // the next check
    QCOMPARE(labelText(screen, u"creditedText"_s), u"₦2,500.00 added"_s);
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
    QTRY_VERIFY_WITH_TIMEOUT(kit::Preferences::instance().get(key).isString(), 5000);
    QCOMPARE(f.drive.bankSend(f.drive.accountNumberOf(f.uid), 3000, u"Ricardo Mcardle"_s).status, 200);
    QTRY_COMPARE_WITH_TIMEOUT(screen->view(), u"success"_s, 5000);
    QCOMPARE(screen->creditedAmount(), std::optional<double>(3000));
  }

  // A bill bought through the server: its ledger row names the biller and the meter, and the entry's
  // receipt shows them.
  void billEntryNamesBillerAndCustomer() {
    ServerFixture f;
    QCOMPARE(f.drive.bankSend(f.drive.accountNumberOf(f.uid), 5000).status, 200);
    const auto plan = cloud::local::wallet::billPlanOf(u"ELEC-IKEJA-PREPAID"_s);
    QVERIFY(plan);
    const kit::Map body{{"pinToken", f.drive.pinToken(f.uid)}, {"category", plan->first.category},
                        {"billerCode", plan->first.billerCode}, {"itemCode", plan->second.itemCode},
                        {"customerId", "45012345678"},         {"amount", 1000},
                        {"idempotencyKey", wallettest::Driver::newKey()}};
    QCOMPARE(f.drive.call(f.uid, "POST", u"/api/wallet/bills/purchase"_s, body).status, 200);

    const auto rows = kit::test::await(AppCloud::firestore()
                                           ->collection(u"walletTransactions"_s)
                                           .whereEqualTo(u"uid"_s, f.uid)
                                           .whereEqualTo(u"type"_s, u"bill_payment"_s)
                                           .get());
    QCOMPARE(rows.docs().size(), 1);
    const kit::Map row = rows.docs().front().data();
    QCOMPARE(row.value(u"billerName"_s).asString(), u"Ikeja Electric"_s);
    QCOMPARE(row.value(u"customerId"_s).asString(), u"45012345678"_s);
    const kit::Map receipt = kit::test::await(walletEntryReceipt(rows.docs().front().id(), row));
    QCOMPARE(receipt.value(u"recipientName"_s).asString(), u"Ikeja Electric · 45012345678"_s);
    QCOMPARE(receipt.value(u"paymentType"_s).asString(), u"Electricity payment"_s);
  }

  // Paying from a pasted wallet code: the wallet it names is paid the amount it carries, behind the PIN;
  // a code naming the payer or nobody is refused by the server and nothing moves.
  void payingFromAPastedCode_data() {
    QTest::addColumn<QString>("payee");  // "bola", "self" or an unknown id
    QTest::addColumn<QString>("told");
    QTest::addColumn<qint64>("bolaKobo");
    QTest::newRow("bola") << "bola" << "₦1,500.00 sent." << qint64(150000);
    QTest::newRow("self") << "self" << "You cannot send money to yourself." << qint64(0);
    QTest::newRow("nobody") << "nobody_at_all" << "We could not find that person." << qint64(0);
  }
  void payingFromAPastedCode() {
    QFETCH(QString, payee);
    QFETCH(QString, told);
    QFETCH(qint64, bolaKobo);
    ServerFixture f;
    const QString bola = f.bed.ensureAccount(u"bola"_s);
    f.serverMerge(u"users/"_s + bola, {{"displayName", "Bola"}});
    QCOMPARE(f.drive.bankSend(f.drive.accountNumberOf(f.uid), 5000).status, 200);
    auto *wallet = f.open<WalletScreen>([] { return new WalletScreen; });
    QCOMPARE(kit::test::await(talvik::test::acceptance::setFirstPin(wallet, u"2580"_s)), u"ok pin set"_s);

    const QString to = payee == u"bola"_s ? bola : payee == u"self"_s ? f.uid : payee;
    f.bed.clipboard().setText(wallet_code::payloadOf(to, 1500));
    QPushButton *scan = nullptr;
    for (auto *tile : wallet->findChildren<QPushButton *>(u"walletAction"_s))
      if (tile->property("title").toString() == u"Scan to pay"_s) scan = tile;
    QVERIFY(scan && scan->isEnabled());
    QTest::mouseClick(scan, Qt::LeftButton);
    QWidget *dialog = nullptr;
    QTRY_VERIFY((dialog = f.nav->findChild<QWidget *>(u"payWalletCode"_s)) != nullptr);
    auto *field = dialog->findChild<QLineEdit *>(u"codeField"_s);
    QCOMPARE(field->text(), wallet_code::payloadOf(to, 1500));  // taken from the clipboard

    const kit::Value before = f.serverGet(u"wallets/"_s + f.uid).value(u"balanceKobo"_s);
    QTest::mouseClick(dialog->findChild<QPushButton *>(u"codeContinue"_s), Qt::LeftButton);
    QCOMPARE(kit::test::await(talvik::test::acceptance::answerPin(u"2580"_s)), u"ok pin"_s);
    QTRY_VERIFY_WITH_TIMEOUT(f.snackText().contains(told), 5000);
    QCOMPARE(f.serverGet(u"wallets/"_s + bola).value(u"balanceKobo"_s).asInt(0), bolaKobo);
    QCOMPARE(f.serverGet(u"wallets/"_s + f.uid).value(u"balanceKobo"_s).asInt(), before.asInt() - bolaKobo);  // no fee set
  }
};

TALVIK_TEST(FundingWithServerTest)
#include "tst_funding_with_server.moc"
