/*
 * Checks the payment sheets of a chat: how a typed amount becomes kobo, what each sheet offers and
 * what it refuses. Amounts are whole kobo, 100 to the naira, and -1 in the tables stands for a
 * refused amount or an unknown balance. PaymentSheet and PayRequestSheet are built directly from
 * plain values, while GroupPaySheet loads its members from the test cloud, so the chat and user
 * documents have to be stored before it opens or retries.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/chat/payments/payment_sheets.h"
#include "app/chat/payments/chat_money.h"
#include "cloud/firestore/firestore.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using talvik::test::AppScreenFixture;

class ChatPaymentsSheetsTest : public QObject {
  Q_OBJECT
 private slots:
  void typedAmountsAreWholeKobo_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("kobo");  // -1: refused
    // 250.5 naira is 250 times 100 plus 50, so 25050 kobo. Blanks at the ends are dropped, but one
    // inside the number refuses it, as the last row shows.
    QTest::newRow("blanks around") << " 250.5 " << qint64(25050);
    QTest::newRow("whole naira") << "1000" << qint64(100000);
    QTest::newRow("a trailing point") << "12." << qint64(1200);
    QTest::newRow("thousands comma") << "1,000" << qint64(-1);
    QTest::newRow("naira sign") << "₦500" << qint64(-1);
    QTest::newRow("zero") << "0" << qint64(-1);
    QTest::newRow("negative") << "-5" << qint64(-1);
    QTest::newRow("a fraction of a kobo") << "1.234" << qint64(-1);
    QTest::newRow("a blank inside") << "1 000" << qint64(-1);
  }
  void typedAmountsAreWholeKobo() {
    QFETCH(QString, typed);
    QFETCH(qint64, kobo);
    // Refused text gives an empty optional, which value_or() turns into the table's -1.
    QCOMPARE(chat_money::koboOfTyped(typed).value_or(-1), kobo);
    AppScreenFixture f;
    PaymentSheet sheet(nullptr, false, 0);
    sheet.amountField()->setText(typed);
    // The sheet has to agree with koboOfTyped() on every row: either both accept the amount, or
    // the field shows the error.
    QCOMPARE(sheet.validateAmount(u"Enter a valid amount."_s), kobo > 0);
    QCOMPARE(sheet.errorText(), kobo > 0 ? QString() : u"Enter a valid amount."_s);
  }

  void theSheetOffersWhatTheChatAllows() {
    AppScreenFixture f;
    // The second argument says whether the chat is a group and the third is the fee in kobo, so
    // 5000 reads as ₦50.00.
    PaymentSheet direct(nullptr, false, 5000);
    QCOMPARE(direct.buttonLabels(), (QStringList{"Send Payment", "Request Money"}));
    QCOMPARE(direct.feeLine(), u"Sending adds a ₦50.00 Talvik fee. They receive the full amount."_s);
    QVERIFY(direct.narrationField());
    PaymentSheet free(nullptr, false, 0);
    QCOMPARE(free.feeLine(), QString());
    PaymentSheet group(nullptr, true, 5000);
    QCOMPARE(group.buttonLabels(), (QStringList{"Request Money", "Split Bill", "Send to Many"}));
    QVERIFY(!group.narrationField());
    // A group shows no fee line even though a fee was passed in, just as a private chat shows none
    // when the fee is 0.
    QCOMPARE(group.feeLine(), QString());
    // Typing clears a shown error.
    group.amountField()->setText(u"abc"_s);
    QVERIFY(!group.validateAmount(u"Enter a valid bill amount."_s));
    // A key press goes through the field's own input handling, as a person's typing does.
    QTest::keyClick(group.amountField(), Qt::Key_1);
    QCOMPARE(group.errorText(), QString());
  }

  void theConfirmationWeighsTheBalance_data() {
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<qint64>("balance");
    QTest::addColumn<bool>("split");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("shortfall");
    QTest::addColumn<QString>("payee");
    QTest::addColumn<QString>("note");
    // A balance equal to the amount is enough: no shortfall, and the button pays.
    QTest::newRow("balance equals the amount") << qint64(50000) << qint64(50000) << false << "Approve this request"
        << QStringList{"To: Bola Ade", "Amount: ₦500.00", "Wallet balance: ₦500.00"} << "Pay ₦500.00" << "" << "Bola Ade" << "";
    // With the balance unknown there is neither a balance row nor a shortfall, and an empty payee
    // leaves out the "To:" row.
    QTest::newRow("balance unknown") << qint64(3333) << qint64(-1) << true << "Pay your share"
        << QStringList{"Amount: ₦33.33"} << "Pay ₦33.33" << "" << "" << "";
    // 150000 kobo against 0 is short by the full ₦1,500.00, so the button offers to add money
    // instead of paying. The note is shown without the blanks around it.
    QTest::newRow("no wallet yet") << qint64(150000) << qint64(0) << false << "Approve this request"
        << QStringList{"To: Bola Ade", "Amount: ₦1,500.00", "Note: Rent for October", "Wallet balance: ₦0.00"}
        << "Add money to wallet"
        << "Your wallet is short by ₦1,500.00. Add money to your wallet, then come back and pay this." << "Bola Ade"
        << " Rent for October ";
  }
  void theConfirmationWeighsTheBalance() {
    QFETCH(qint64, amount);
    QFETCH(qint64, balance);
    QFETCH(bool, split);
    QFETCH(QString, title);
    QFETCH(QStringList, rows);
    QFETCH(QString, button);
    QFETCH(QString, shortfall);
    QFETCH(QString, payee);
    QFETCH(QString, note);
    AppScreenFixture f;
    PayRequestSheet sheet(amount, balance, split, payee, note);
    QCOMPARE(sheet.title(), title);
    QCOMPARE(sheet.rows(), rows);
    QCOMPARE(sheet.mainButton()->text(), button);
    QCOMPARE(sheet.shortfall(), shortfall);
  }

  // Everybody with a user record starts ticked; the share line follows the ticks; fewer than two are
  // refused before any gate.
  void theGroupPaySheetSharesTheTotal() {
    AppScreenFixture f;
    const QString ada = f.bed.signInAs("ada");
    // The list has to drop three of these six entries: Ada herself, "ghost", who has no user
    // record, and the second mention of u-bola.
    kit::test::await(f.bed.admin().doc("chats/g1").set(
        {{"participants", kit::List{ada, "u-bola", "u-carl", "u-dayo", "ghost", "u-bola"}}, {"isGroup", true}}));
    for (const auto &[uid, name] : {std::pair{"u-bola", "Bola"}, {"u-carl", "Carl"}, {"u-dayo", "Dayo"}})
      kit::test::await(f.bed.admin().doc(u"users/"_s + QString::fromLatin1(uid)).set({{"displayName", QString::fromLatin1(name)}}));
    auto *sheet = f.open<GroupPaySheet>([] { return new GroupPaySheet(u"g1"_s, ChatService(), PaymentService(), std::nullopt); });
    TRY_COMPARE(sheet->listState(), u"list"_s);
    QCOMPARE(sheet->memberNames(), (QStringList{"Bola", "Carl", "Dayo"}));
    sheet->amountField()->setText(u"1000"_s);
    // 100000 kobo among three is 33333 each with 1 kobo left over, shown as about ₦333.33; between
    // two it comes out even at 50000.
    QCOMPARE(sheet->shareLine(), u"≈ ₦333.33 each to 3 people"_s);
    sheet->setChecked(u"u-dayo"_s, false);
    QCOMPARE(sheet->shareLine(), u"≈ ₦500.00 each to 2 people"_s);
    // The share line reads the amount as the transfer will: what it would refuse shows no share.
    for (const QString &refused : {u"1,000"_s, u"10.005"_s, u"1e3"_s}) {
      sheet->amountField()->setText(refused);
      QCOMPARE(sheet->shareLine(), QString());
      kit::test::await(sheet->sendPayment());
      QCOMPARE(sheet->amountError(), u"Enter a valid amount."_s);
    }
    sheet->amountField()->setText(u"1000"_s);
    // Only Bola stays ticked now, so there is no share to show and sending is refused with a
    // message.
    sheet->setChecked(u"u-carl"_s, false);
    QCOMPARE(sheet->shareLine(), QString());
    kit::test::await(sheet->sendPayment());
    TRY_VERIFY(f.snackText().contains(u"Select at least 2 people to send to."_s));
    sheet->amountField()->setText(u"0"_s);
    // Still only one person is ticked, yet the amount error appears, so a bad amount is reported
    // even when there are too few people.
    kit::test::await(sheet->sendPayment());
    QCOMPARE(sheet->amountError(), u"Enter a valid amount."_s);
  }

  void aFailedMemberLoadOffersARetry() {
    AppScreenFixture f;  // nobody signed in: the load fails
    auto *sheet = f.open<GroupPaySheet>([] { return new GroupPaySheet(u"g1"_s, ChatService(), PaymentService(), std::nullopt); });
    TRY_COMPARE(sheet->listState(), u"error"_s);
    QCOMPARE(sheet->loadError(), u"No authenticated user"_s);
    QVERIFY(sheet->retryButton()->isVisible());
    const QString ada = f.bed.signInAs("ada");
    // Ada is the only participant, so after the retry the list has nobody to pay and ends as
    // "empty" and not as "list".
    kit::test::await(f.bed.admin().doc("chats/g1").set({{"participants", kit::List{ada}}, {"isGroup", true}}));
    sheet->retryButton()->click();
    TRY_COMPARE(sheet->listState(), u"empty"_s);
  }
};

TALVIK_TEST(ChatPaymentsSheetsTest)
#include "tst_chat_payments.moc"
