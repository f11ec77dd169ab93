/*
 * Checks three places that show or move money outside the bills pages: the receipt of a payment
 * message in a chat, the history collected from the chats, and the dialog that withdraws from a
 * pool. Messages are built by one helper and, where a screen reads them back, stored in the test
 * cloud first. Verification runs both against a scripted server, which fixes the reply, and
 * against the local cloud, which compares the message with a real transfer. Amounts in messages
 * are naira, while the pool balances given to the dialog are kobo.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/chat/payments/payment_receipt_screen.h"
#include "app/chat/payments/transaction_history_screen.h"
#include "app/admin/admin_service.h"
#include "app/common/busy_button.h"
#include "app/admin/pool_withdraw_dialog.h"
#include "app/wallet/payment_service.h"
#include "kit/errors.h"
#include "support/scripted_http_server.h"
#include "../money/money_fixture.h"
#include "../../../cloud/wallet/wallet_driver.h"

using kit::test::await;
using talvik::test::ScriptedReply;
using namespace Qt::StringLiterals;

namespace chatpayments {

// Kind, status and amount are optional so that a test can leave one out and see what the screens
// show instead. The time is fixed, so the expected dates can be written out.
MessageModel paymentMessage(const QString &id, const QString &sender, std::optional<PaymentKind> kind,
                            std::optional<PaymentStatus> status, std::optional<double> amount) {
  MessageModel m(id, sender, u"a payment"_s, QDateTime(QDate(2026, 3, 5), QTime(9, 7)));
  m.type = MessageType::payment;
  m.paymentKind = kind;
  m.paymentStatus = status;
  m.amount = amount;
  return m;
}

// A missing row gives "(none)", which cannot be confused with a row whose value is empty. If a
// label occurs twice, the first one wins.
QString rowValue(const PaymentReceiptScreen *s, const QString &label) {
  for (const auto &[l, v] : s->rows())
    if (l == label) return v;
  return u"(none)"_s;
}

// Answers as the test says, remembering what it was asked.
class ScriptedAdmin : public AdminService {
 public:
  // While this is set, every request fails with its text; reset it to let the next one through.
  std::optional<QString> refusal;
  QStringList asked;
  kit::Task<void> requestPoolWithdrawal(QString accountId, QString accountNumber, QString bankCode, double amount) override {
    // Noted before the refusal is thrown, so asked also holds the requests that failed.
    // QString::number keeps six significant digits by default, which is enough for 5000 but would
    // shorten longer amounts.
    asked << QStringList{accountId, accountNumber, bankCode, QString::number(amount)}.join(u'|');
    if (refusal) throw kit::UserError(*refusal);
    // Makes the function a coroutine, so the error above reaches whoever awaits the task, just as
    // a server's refusal would.
    co_return;
  }
};

}  // namespace chatpayments

using chatpayments::paymentMessage;
using chatpayments::rowValue;

// The receipt starts from the message it is given; only a successful verification replaces that
// with what the server has stored.
class ChatPaymentReceiptTest : public QObject {
  Q_OBJECT
 private slots:
  // The header shows the sender's own share, ₦1,500, while the whole bill of ₦4,500 gets its own
  // row. The last constructor argument says that the message is the user's own.
  void splitSentByMe() {
    talvik::test::AppScreenFixture f;
    MessageModel m = paymentMessage(u"m1"_s, u"me"_s, PaymentKind::split, PaymentStatus::completed, 1500);
    m.paymentTotalAmount = 4500;
    m.paymentSplitCount = 3;
    auto *s = f.open<PaymentReceiptScreen>([m] { return new PaymentReceiptScreen(ChatModel{}, m, u"Lunch"_s, true); });
    QCOMPARE(s->headerAmount(), u"₦1,500.00"_s);
    QCOMPARE(s->headerStatus(), u"Successful"_s);
    QCOMPARE(rowValue(s, u"Type"_s), u"Split bill sent"_s);
    QCOMPARE(rowValue(s, u"Total bill"_s), u"₦4,500.00"_s);
    QCOMPARE(rowValue(s, u"Split between"_s), u"3"_s);
    QCOMPARE(rowValue(s, u"Date"_s), u"Mar 5, 2026 • 09:07"_s);
    QCOMPARE(rowValue(s, u"Reference"_s), u"Not available yet"_s);
    QVERIFY(!s->canVerify());
    // The copied text differs from the rows on purpose of the comparison: it adds the message ID
    // and writes the date without the dot between day and time.
    QCOMPARE(s->receiptText(),
             u"Talvik receipt\nAmount: ₦1,500.00\nStatus: Successful\nType: Split bill sent\nTotal bill: ₦4,500.00\n"
             u"Split between: 3\nChat: Lunch\nDate: Mar 5, 2026 09:07\nMessage ID: m1\nReference: Not available yet"_s);
    s->findChild<QToolButton *>(u"copyReceipt"_s)->click();
    QCOMPARE(f.bed.clipboard().text(), s->receiptText());
  }

  // Each row after the first breaks one condition: the status is no longer pending, the reference
  // is only spaces, or the message has no kind.
  void verifyOnlyPendingTransfersWithAReference_data() {
    QTest::addColumn<int>("kind");  // -1: none
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<bool>("verifiable");
    QTest::newRow("pending transfer") << int(PaymentKind::transfer) << int(PaymentStatus::pending) << "TLV-1" << true;
    QTest::newRow("completed transfer") << int(PaymentKind::transfer) << int(PaymentStatus::completed) << "TLV-1" << false;
    QTest::newRow("no reference") << int(PaymentKind::transfer) << int(PaymentStatus::pending) << "  " << false;
    QTest::newRow("no kind") << -1 << int(PaymentStatus::pending) << "TLV-1" << false;
  }
  void verifyOnlyPendingTransfersWithAReference() {
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(QString, reference);
    QFETCH(bool, verifiable);
    MessageModel m = paymentMessage(u"m1"_s, u"other"_s,
                                    kind < 0 ? std::nullopt : std::optional<PaymentKind>(PaymentKind(kind)),
                                    PaymentStatus(status), 100);
    m.paymentReference = reference;
    // Needs neither cloud nor navigator: whether a payment can be verified is decided from the
    // message alone.
    PaymentReceiptScreen s(ChatModel{}, m, u"Bola"_s, false);
    QCOMPARE(s.canVerify(), verifiable);
    // Holds for all four rows, the one without a kind included, because the message is not the
    // user's own.
    QCOMPARE(rowValue(&s, u"Type"_s), u"Received"_s);
  }

  // The scripted reply names no payment status, so a header that turns to Successful can only have
  // come from the message stored on the server.
  void verificationRedrawsFromTheStoredMessage() {
    moneytest::Fixture f;
    talvik::test::ScriptedHttpServer api;
    f.bed.api().setBaseUrl(api.baseUrl() + u"/api"_s);
    api.reply("GET", u"/api/verify"_s, ScriptedReply::ofJson(kit::Map{{"status", true}}));
    f.serverSet(u"chats/c1"_s, {{"participants", kit::List{f.uid, "bola"}}});
    MessageModel m = paymentMessage(u"m1"_s, f.uid, PaymentKind::transfer, PaymentStatus::pending, 2500);
    m.paymentReference = u"TLV-9"_s;
    // The server's copy differs from the one the screen is given only in its status: completed
    // there, still pending on screen.
    kit::Map stored = m.toMap();
    stored.insert(u"paymentStatus"_s, u"completed"_s);
    f.serverSet(u"chats/c1/messages/m1"_s, stored);
    ChatModel chat;
    chat.id = u"c1"_s;
    auto *s = f.open<PaymentReceiptScreen>([chat, m] { return new PaymentReceiptScreen(chat, m, u"Bola"_s, true); });
    QVERIFY(s->canVerify());
    s->findChild<BusyButton *>(u"verifyPayment"_s)->click();
    TRY_COMPARE(s->headerStatus(), u"Successful"_s);
    QVERIFY(!s->canVerify());
    QVERIFY(s->findChild<BusyButton *>(u"verifyPayment"_s)->isHidden());
    QCOMPARE(api.last().queryValue(u"reference"_s), u"TLV-9"_s);
    QCOMPARE(api.last().queryValue(u"chatId"_s), u"c1"_s);
    TRY_VERIFY(f.snackText().contains(u"Payment status updated."_s));

    // From here on the same address answers with an error, for the second half of the test.
    api.reply("GET", u"/api/verify"_s, ScriptedReply::ofJson(kit::Map{{"message", "No such payment"}}, 404));
    MessageModel again = m;
    // A new screen, since the first one is settled and offers no verification any more. It starts
    // from the same pending message.
    auto *t = f.open<PaymentReceiptScreen>([chat, again] { return new PaymentReceiptScreen(chat, again, u"Bola"_s, true); });
    f.clearSnacks();
    t->findChild<BusyButton *>(u"verifyPayment"_s)->click();
    TRY_VERIFY(f.snackText().contains(u"Could not verify payment."_s));
    // The stored message says completed by now, so a header still at Pending shows that a failed
    // check does not read it again.
    QCOMPARE(t->headerStatus(), u"Pending"_s);
    QVERIFY(!t->isVerifying());
  }

  // Against the local cloud's own check: a pending message is settled only by the transfer it cites.
  void verificationAsksTheLedger() {
    moneytest::Fixture f;
    // Acts directly on the local cloud, so the transfer that the messages cite really exists in
    // its books.
    wallettest::Driver drive(f.bed.cloud());
    const QString bola = f.bed.ensureAccount(u"bola"_s);
    // The wallet has to be funded before it can send; ₦5,000 comes in so that ₦2,500 can go out.
    QCOMPARE(drive.bankSend(drive.accountNumberOf(f.uid), 5000).status, 200);
    const auto paid = drive.transfer(f.uid, bola, 2500, wallettest::Driver::newKey(), drive.pinToken(f.uid));
    QCOMPARE(paid.status, 200);
    const QString reference = paid.json->asMap().value(u"reference"_s).asString();
    f.serverSet(u"chats/c1"_s, {{"participants", kit::List{f.uid, bola}}});
    ChatModel chat;
    chat.id = u"c1"_s;
    // Stores the message before opening its receipt, because the cloud checks its own copy. It
    // returns while the check is still running, so callers wait for isVerifying to turn false
    // before reading the header.
    auto verifyOn = [&](const MessageModel &m) {
      f.serverSet(u"chats/c1/messages/"_s + m.id, m.toMap());
      auto *s = f.open<PaymentReceiptScreen>([chat, m] { return new PaymentReceiptScreen(chat, m, u"Bola"_s, true); });
      f.clearSnacks();
      s->findChild<BusyButton *>(u"verifyPayment"_s)->click();
      return s;
    };

    // Claims ₦3,000 on the reference of a ₦2,500 transfer, which must be refused although the
    // reference itself is real.
    MessageModel claimed = paymentMessage(u"m0"_s, f.uid, PaymentKind::transfer, PaymentStatus::pending, 3000);
    claimed.paymentReference = reference;
    PaymentReceiptScreen *refused = verifyOn(claimed);
    TRY_VERIFY(!refused->isVerifying());
    TRY_VERIFY(f.snackText().contains(u"Could not verify payment."_s));
    QCOMPARE(refused->headerStatus(), u"Pending"_s);
    // The refusal must leave the stored message alone as well, not just the screen.
    QCOMPARE(f.serverGet(u"chats/c1/messages/m0"_s).value(u"paymentStatus"_s).asString(), u"pending"_s);
    // Takes the reference off the refused message, so that the next one is the only message citing
    // this transfer when it is checked.
    f.serverMerge(u"chats/c1/messages/m0"_s, {{"paymentReference", ""}});

    MessageModel real = paymentMessage(u"m1"_s, f.uid, PaymentKind::transfer, PaymentStatus::pending, 2500);
    real.paymentReference = reference;
    PaymentReceiptScreen *settled = verifyOn(real);
    TRY_VERIFY(!settled->isVerifying());
    TRY_VERIFY(f.snackText().contains(u"Payment status updated."_s));
    QCOMPARE(settled->headerStatus(), u"Successful"_s);
    QVERIFY(settled->findChild<BusyButton *>(u"verifyPayment"_s)->isHidden());
  }
};

// Tests the wording of a row on its own first, then the list as it is gathered from stored chats.
class TransactionHistoryTest : public QObject {
  Q_OBJECT
 private slots:
  // The same split bill reads differently on each side: its sender sees the whole ₦4,500, the
  // others the ₦1,500 share asked of them.
  void titles_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("title");
    QTest::newRow("split, mine") << int(PaymentKind::split) << true << "Split bill ₦4,500.00";
    QTest::newRow("split, theirs") << int(PaymentKind::split) << false << "Split share ₦1,500.00";
    QTest::newRow("request, mine") << int(PaymentKind::request) << true << "Requested ₦1,500.00";
    QTest::newRow("request, theirs") << int(PaymentKind::request) << false << "Request for ₦1,500.00";
    QTest::newRow("transfer, theirs") << int(PaymentKind::transfer) << false << "Received ₦1,500.00";
  }
  void titles() {
    QFETCH(int, kind);
    QFETCH(bool, sent);
    QFETCH(QString, title);
    MessageModel m = paymentMessage(u"m"_s, u"x"_s, PaymentKind(kind), std::nullopt, 1500);
    // Set for every row, which also shows that requests and transfers ignore the total and use the
    // plain amount.
    m.paymentTotalAmount = 4500;
    QCOMPARE(transaction_history::titleOf(m, sent), title);
  }

  void noAmountShowsTheText() {
    const MessageModel m = paymentMessage(u"m"_s, u"x"_s, std::nullopt, std::nullopt, std::nullopt);
    // With no amount to show, the title falls back to words instead of printing ₦0.00.
    QCOMPARE(transaction_history::titleOf(m, true), u"Sent a payment"_s);
    ChatModel group;
    group.isGroup = true;
    // A name of spaces only counts as no name.
    group.groupName = u"   "_s;
    QCOMPARE(transaction_history::groupTitleOf(group), u"Group"_s);
  }

  void rowsFromTheChats() {
    moneytest::Fixture f;
    const QString bola = f.bed.ensureAccount(u"bola"_s);
    f.serverSet(u"users/"_s + bola, {{"displayName", "Bola Ade"}});
    f.serverSet(u"chats/c1"_s, {{"participants", kit::List{f.uid, bola}}});
    for (int i = 0; i < 3; ++i) {
      // The first message comes from the other person and the rest from the user, with amounts of
      // 100, 200 and 300.
      MessageModel m = paymentMessage(u"m%1"_s.arg(i), i == 0 ? bola : f.uid, PaymentKind::transfer, PaymentStatus::completed,
                                      100 * (i + 1));
      kit::Map data = m.toMap();
      // The server times lie one second apart and the shown times one minute apart, so no two
      // messages tie in either field.
      data.insert(u"serverTime"_s, kit::isoUtc(kit::Clock::nowUtc().addSecs(i)));
      data.insert(u"timestamp"_s, kit::isoLocal(QDateTime(QDate(2026, 3, 5), QTime(9, i))));
      f.serverSet(u"chats/c1/messages/m%1"_s.arg(i), data);
    }
    auto *s = f.open<TransactionHistoryScreen>();
    TRY_COMPARE(s->rowCount(), 3);
    // The list holds more entries than payments: six for these three rows, and one when there are
    // none at all.
    QCOMPARE(s->entryCount(), 6);
    const QList<QPushButton *> tiles = s->findChildren<QPushButton *>(u"transactionTile"_s);
    QCOMPARE(tiles.size(), 3);
    // Waited for, because the other person's name is read from their profile and may arrive after
    // the row itself.
    TRY_VERIFY(tiles[0]->findChild<QLabel *>(u"transactionSubtitle"_s)->text().startsWith(u"Bola Ade • "_s));
    tiles[0]->click();
    TRY_VERIFY(qobject_cast<PaymentReceiptScreen *>(f.nav->routes().last()->widget()));
    QCOMPARE(rowValue(qobject_cast<PaymentReceiptScreen *>(f.nav->routes().last()->widget()), u"Chat"_s), u"Bola Ade"_s);
  }

  // An empty history must remain a list that can be refreshed, and the refresh must end with the
  // same empty text.
  void emptyCanStillBeRefreshed() {
    moneytest::Fixture f;
    auto *s = f.open<TransactionHistoryScreen>();
    TRY_VERIFY(!s->isLoading());
    QVERIFY(s->placeholderText().startsWith(u"No transactions yet"_s));
    QCOMPARE(s->entryCount(), 1);
    await(s->refresh());
    QVERIFY(!s->isRefreshing());
    QVERIFY(s->placeholderText().startsWith(u"No transactions yet"_s));
  }
};

// Covers the rounding of the pool's balance, the checks made before anything is sent, and how the
// dialog handles a refusal.
class PoolWithdrawDialogTest : public QObject {
  Q_OBJECT
 private slots:
  // Kobo are cut off, not rounded: 123456799 reads N 1,234,567 and not 1,234,568. The same cut
  // gives 150 as the amount for a pool of ₦150.50, so the prefilled sum can be paid out.
  void prefillNeverExceedsThePool() {
    QCOMPARE(poolMoneyText(15050), u"N 150"_s);
    QCOMPARE(poolMoneyText(123456799), u"N 1,234,567"_s);
    moneytest::Fixture f;
    PoolWithdrawDialog d(u"Kesu Pool balance"_s, u"kesuPool"_s, 15050, nullptr);
    QCOMPARE(d.amountField()->text(), u"150"_s);
  }

  void checksThenAsksTheServer() {
    // A bank list an earlier test's cloud gave is kept for hours; this dialog must ask this server.
    PaymentService::resetSharedStateForTests();
    moneytest::Fixture f;
    talvik::test::ScriptedHttpServer api;
    f.bed.api().setBaseUrl(api.baseUrl() + u"/api"_s);
    api.reply("GET", u"/api/wallet/banks"_s,
              ScriptedReply::ofJson(kit::Map{{"data", kit::List{kit::Map{{"name", "GTBank"}, {"code", "058"}}}}}));
    chatpayments::ScriptedAdmin admin;
    // Empty as long as the dialog is open, so it tells "still open" apart from both possible
    // results.
    std::optional<bool> closed;
    // The lambda is kept in a variable because its captures live in the lambda object, not in the
    // coroutine; a temporary would be gone when the coroutine resumes after the dialog closes.
    auto opening = [&]() -> kit::Task<void> {
      auto showing = PoolWithdrawDialog::show(f.nav.get(), u"payoutFeeRevenue"_s, &admin, 2000000, u"Withdrawal fee revenue"_s);
      closed = co_await showing;
    };
    f.nav->show();
    // Started without waiting, since the call finishes only when the dialog closes and the test
    // has to work the dialog in the meantime.
    kit::detach(opening(), "test");
    PoolWithdrawDialog *d = nullptr;
    TRY_VERIFY((d = f.nav->findChild<PoolWithdrawDialog *>()) != nullptr);
    TRY_COMPARE(d->bankChooser()->count(), 1);

    // Walks through the checks in their order: amount, then bank, then account number. Each step
    // mends one field, so the next message must be about the next one.
    d->amountField()->setText(u"99"_s);
    d->withdrawButton()->click();
    QCOMPARE(d->errorText(), u"Enter a valid amount (minimum NGN 100)."_s);
    d->amountField()->setText(u"5000"_s);
    d->withdrawButton()->click();
    // The only bank on the list is not chosen for the user.
    QCOMPARE(d->errorText(), u"Select a bank."_s);
    d->bankChooser()->setCurrentIndex(0);
    // Ten characters, but one is a letter, so a check of the length alone would let it through.
    d->accountField()->setText(u"012345678a"_s);
    d->withdrawButton()->click();
    QCOMPARE(d->errorText(), u"Enter a valid 10-digit account number."_s);
    // None of the three refused attempts may have reached the service.
    QVERIFY(admin.asked.isEmpty());

    admin.refusal = u"Only Talvik staff can withdraw from a pool."_s;
    d->accountField()->setText(u"0123456789"_s);
    d->withdrawButton()->click();
    TRY_COMPARE(d->errorText(), u"Only Talvik staff can withdraw from a pool."_s);
    // After a refusal the dialog stays open with its fields filled in, so the next press can send
    // the same request again.
    QVERIFY(!closed);
    admin.refusal.reset();
    d->withdrawButton()->click();
    TRY_VERIFY(closed.has_value());
    QVERIFY(*closed);
    // The pool's id, account number, bank code and amount go out in this order. The amount is in
    // naira, the bank is given by its code rather than its name, and ₦5,000 fits the ₦20,000 pool.
    QCOMPARE(admin.asked.last(), u"payoutFeeRevenue|0123456789|058|5000"_s);
  }
};

// Registers the three classes with the test runner; the moc source has to follow their
// definitions.
TALVIK_TEST(ChatPaymentReceiptTest)
TALVIK_TEST(TransactionHistoryTest)
TALVIK_TEST(PoolWithdrawDialogTest)
#include "tst_chat_payment_screens.moc"
