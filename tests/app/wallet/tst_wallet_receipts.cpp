/*
 * Checks wallet receipts from the plain status and failure texts up to the screens, the share
 * sheet, the PDF and the chat messages. The screen tests build a receipt map, open it through a
 * WalletFixture and compare what the widgets show. Tests of a withdrawal write its
 * walletWithdrawals document through the fixture and wait for the open screen to react, so the
 * order of writes and waits matters. Printing is caught by swapping the share sheet's static print
 * service for a fake one. The second test class starts one step earlier, from a ledger entry, and
 * checks which view it opens and what that view says.
 */
#include <QListWidget>
#include <QTest>

#include "app/wallet/wallet_payment_receipt_screen.h"
#include "app/chat/chat_service.h"
#include "app/wallet/open_wallet_entry.h"
#include "app/chat/share/chat_picker_sheet.h"
#include "app/wallet/receipt_share_sheet.h"
#include "kit/completer.h"
#include "support/test_main.h"
#include "wallet_fixture.h"

using kit::test::await;
using wallettest::WalletFixture;
using wallettest::shownButton;
using wallettest::shownTexts;

namespace {

QString receiptRowValue(const ReceiptRows &rows, const QString &label) {
  for (const auto &[l, v] : rows)
    if (l == label) return v;
  return QStringLiteral("<none>");
}
// Keeps row order and duplicates, so comparing the result with a list also checks the order of the
// rows and that no extra row slipped in.
QStringList labelsOf(const ReceiptRows &rows) {
  QStringList labels;
  for (const auto &[l, v] : rows) labels << l;
  return labels;
}

// A print service that holds each job until the test lets it go.
struct HeldPrinter {
  // The jobs wait on this gate, so a test can look at the sheet while printing is still under way
  // and then end the wait with complete().
  std::shared_ptr<kit::Completer<void>> gate = std::make_shared<kit::Completer<void>>();
  QList<ReceiptPageFormat> formats;
  QList<QByteArray> documents;
  // Member initialisers run before the constructor body, so this saves the service that was
  // installed before the body below replaces it.
  ReceiptShareSheet::PrintService previous = ReceiptShareSheet::printService();
  HeldPrinter() {
    // Format and document are recorded before the wait, so a test can read them while the job
    // still hangs. The lambda holds a bare pointer to this object, so it must not be called once
    // the printer is gone; nothing after the wait uses that pointer.
    ReceiptShareSheet::printService() = [this](QString, ReceiptPageFormat format, QByteArray pdf) -> kit::Task<void> {
      formats << format;
      documents << pdf;
      auto waiting = gate->future();
      co_await waiting;
    };
  }
  // The service is shared static state. Without putting the old one back, later tests would print
  // through a destroyed HeldPrinter.
  ~HeldPrinter() { ReceiptShareSheet::printService() = previous; }
};

}  // namespace

// Receipt tests, run by Qt Test as private slots. A slot ending in _data fills the rows for the
// slot of the same name without the suffix. Tests that need screens make their own WalletFixture,
// so documents and windows are not shared between them.
class WalletReceiptTest : public QObject {
  Q_OBJECT
 private slots:
  // Success and failure need a word that is recognised. Missing, empty and unknown statuses all
  // land on processing, so a receipt does not claim an outcome it was not told.
  void statusDecidesTheStartingState_data() {
    QTest::addColumn<kit::Value>("status");
    QTest::addColumn<int>("state");
    // The states travel as int, a type QTest columns already know, so the enum needs no metatype
    // registration; the test casts the result the same way.
    const int processing = int(ReceiptState::processing), successful = int(ReceiptState::successful),
              failed = int(ReceiptState::failed);
    QTest::newRow("missing") << kit::Value() << processing;
    QTest::newRow("unknown word") << kit::Value("awaiting_bank") << processing;
    QTest::newRow("empty") << kit::Value("") << processing;
    QTest::newRow("pending in capitals") << kit::Value("PENDING") << processing;
    QTest::newRow("completed") << kit::Value("completed") << successful;
    QTest::newRow("Success") << kit::Value("Success") << successful;
    QTest::newRow("failed") << kit::Value("failed") << failed;
    QTest::newRow("refunded") << kit::Value("refunded") << failed;
    // This word also contains "complete", yet it must give failed: a refund outranks the look of a
    // completed payment.
    QTest::newRow("refund prefix") << kit::Value("refund_complete") << failed;
    QTest::newRow("reversed") << kit::Value("reversed") << failed;
  }
  void statusDecidesTheStartingState() {
    QFETCH(kit::Value, status);
    QFETCH(int, state);
    QCOMPARE(int(receiptStateFrom(status)), state);
  }

  // Maps provider messages to the sentence a customer reads. Several wordings may share one
  // sentence, as the first two rows do.
  void failureSentences_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("sentence");
    const QString limit =
        "The amount is above the NGN 500,000 limit for a single bank transfer. Send it as smaller withdrawals.";
    QTest::newRow("payout rule") << "Violates payout rule 4" << limit;
    QTest::newRow("must be below") << "Amount must be below 500000" << limit;
    QTest::newRow("insufficient") << "Insufficient balance" << "The payout could not be funded right now. Try again shortly.";
    QTest::newRow("invalid nuban") << "Invalid NUBAN" << "The bank account details could not be verified.";
    // "Invalid" alone does not select the bank account sentence. Compare the row above, where
    // NUBAN is named too.
    QTest::newRow("invalid without account") << "Invalid name mismatch" << "The account name did not match the details on file.";
    // A message that merely mentions a limit gets the general sentence, not the one quoting NGN
    // 500,000.
    QTest::newRow("limit") << "Daily limit hit" << "A transaction limit was reached.";
    QTest::newRow("other") << "Bank down" << "The bank did not accept the transfer.";
  }
  void failureSentences() {
    QFETCH(QString, message);
    QFETCH(QString, sentence);
    // The provider text may sit under either key, and both must lead to the same sentence. Each
    // map holds just one of them, so this says nothing about which key wins when both are present.
    QCOMPARE(withdrawalFailureText(kit::Map{{"message", message}}), sentence);
    QCOMPARE(withdrawalFailureText(kit::Map{{"complete_message", message}}), sentence);
  }

  void aReceiptWithoutStatusIsNoProofOfPayment() {
    WalletFixture f;
    auto *screen = f.open<WalletPaymentReceiptScreen>(
        [] { return new WalletPaymentReceiptScreen(kit::Map{{"amountKobo", 150000}, {"recipientName", ""}}); });
    QCOMPARE(screen->state(), ReceiptState::processing);
    QVERIFY(!shownTexts(screen).contains("Payment successful"));
    QVERIFY(shownTexts(screen).contains("Transfer in progress"));
    QVERIFY(!screen->followsWithdrawal());  // nothing to follow: it stays in progress
    const ReceiptRows rows = screen->rows();
    // Rows without data, such as fee, narration and token, are left out, while Date and Reference
    // stay. The label is "Amount", not "Amount paid", as long as the payment is not successful.
    QCOMPARE(labelsOf(rows), (QStringList{"Status", "Amount", "Paid to", "Payment type", "Date", "Reference"}));
    // Amounts are stored in kobo, a hundred to the naira: 150000 / 100 gives ₦1,500.00.
    QCOMPARE(receiptRowValue(rows, "Amount"), QString("₦1,500.00"));
    QCOMPARE(receiptRowValue(rows, "Paid to"), QString(""));
    QCOMPARE(receiptRowValue(rows, "Payment type"), QString("Wallet payment"));
    QCOMPARE(receiptRowValue(rows, "Reference"), QString("Not available"));
    // With no reference, the file name falls back to the ending "payment", and the summary below
    // drops both the recipient and the reference line.
    QCOMPARE(screen->fileName(), QString("talvik-payment-receipt-payment.pdf"));
    QCOMPARE(screen->summary(), QString("Talvik receipt: ₦1,500.00 - processing."));
  }

  // The counterpart with nearly every field filled. The purposeLabel holds just spaces and so
  // yields no row, and the narration " Light " is shown trimmed.
  void aSettledReceiptShowsEveryRowItHas() {
    WalletFixture f;
    auto *screen = f.open<WalletPaymentReceiptScreen>([] {
      return new WalletPaymentReceiptScreen(kit::Map{{"amountKobo", 250000}, {"feeKobo", 1000}, {"totalChargeKobo", 251000},
                                                     {"paidAt", "2026-03-05T14:07:00"}, {"recipientName", "IKEDC · 4501"},
                                                     {"paymentType", "Electricity payment"}, {"purposeLabel", "  "},
                                                     {"narration", " Light "}, {"reference", "AB/12 3"},
                                                     {"rechargeToken", "1234-5678"}, {"status", "completed"}});
    });
    QCOMPARE(screen->state(), ReceiptState::successful);
    QVERIFY(shownTexts(screen).contains("Payment successful"));
    QVERIFY(shownTexts(screen).contains("Your meter token"));
    const ReceiptRows rows = screen->rows();
    QCOMPARE(labelsOf(rows), (QStringList{"Status", "Amount paid", "Fee", "Total charged", "Paid to", "Payment type",
                                          "Narration", "Date", "Reference", "Token"}));
    QCOMPARE(receiptRowValue(rows, "Date"), QString("Mar 5, 2026 - 14:07"));
    QCOMPARE(receiptRowValue(rows, "Narration"), QString("Light"));
    // The slash and the space in "AB/12 3" become underscores in the file name, AB_12_3, while the
    // summary keeps the reference as written.
    QCOMPARE(screen->fileName(), QString("talvik-payment-receipt-AB_12_3.pdf"));
    QCOMPARE(screen->summary(), QString("Talvik receipt: ₦2,500.00 to IKEDC · 4501 - successful.\nReference AB/12 3"));
    shownButton(screen, "Copy token")->click();
    QCOMPARE(f.bed.clipboard().text(), QString("1234-5678"));
  }

  void aWithdrawalInProgressFollowsItsRecord() {
    WalletFixture f;
    // The review flag is only in the record, not in the receipt map, so seeing it on screen proves
    // that the record was read. Each write repeats uid and status because put passes the map to
    // set without merging.
    f.put("walletWithdrawals/w1", {{"uid", f.uid}, {"status", "processing"}, {"needsManualReview", true}});
    auto *screen = f.open<WalletPaymentReceiptScreen>([] {
      return new WalletPaymentReceiptScreen(
          kit::Map{{"amountKobo", 100000}, {"status", "PENDING"}, {"withdrawalId", "w1"}, {"reference", "WD-1"}});
    });
    QCOMPARE(screen->state(), ReceiptState::processing);
    QVERIFY(screen->followsWithdrawal());
    // Record changes reach the screen asynchronously, hence the TRY_ form. Once the flag has
    // arrived, the label texts can be checked directly.
    TRY_VERIFY(screen->receiptTexts().manualReview);
    QVERIFY(shownTexts(screen).contains(
        "The bank has not confirmed yet and Talvik is checking it. Your balance stays on hold until it is settled."));
    f.put("walletWithdrawals/w1", {{"uid", f.uid}, {"status", "processing"}, {"needsManualReview", false}});
    TRY_VERIFY(!screen->receiptTexts().manualReview);
    QVERIFY(shownTexts(screen).contains("We will tell you when the bank confirms. Your balance is on hold until then."));

    // A refunded record ends the wait as failed. Its provider message goes through the same
    // wording as the "must be below" row of failureSentences, followed by the note that no charge
    // was made.
    f.put("walletWithdrawals/w1", {{"uid", f.uid}, {"status", "refunded"},
                                   {"lastProviderPayload", kit::Map{{"message", "Amount must be below 500000"}}}});
    TRY_COMPARE(screen->state(), ReceiptState::failed);
    QVERIFY(!screen->followsWithdrawal());
    QVERIFY(shownTexts(screen).contains(
        "The amount is above the NGN 500,000 limit for a single bank transfer. Send it as smaller withdrawals. "
        "No charge was made. The money stays in your wallet."));
    QVERIFY(shownButton(screen, "Back to wallet"));
    // A failed receipt offers no way to send or print it, so it cannot be passed on as proof of
    // payment.
    QVERIFY(!shownButton(screen, "Send to chat") && !shownButton(screen, "Print"));

    // A final state never moves again.
    f.put("walletWithdrawals/w1", {{"uid", f.uid}, {"status", "completed"}});
    // A plain compare is enough here: put awaits the write and runs the queued work before it
    // returns, and the screen stopped following when it reached failed.
    QCOMPARE(screen->state(), ReceiptState::failed);
  }

  void aCompletedWithdrawalTurnsSuccessful() {
    WalletFixture f;
    f.put("walletWithdrawals/w2", {{"uid", f.uid}, {"status", "submitted"}});
    auto *screen = f.open<WalletPaymentReceiptScreen>([] {
      return new WalletPaymentReceiptScreen(kit::Map{{"amountKobo", 100000}, {"status", "submitted"}, {"withdrawalId", "w2"}});
    });
    QVERIFY(screen->followsWithdrawal());
    f.put("walletWithdrawals/w2", {{"uid", f.uid}, {"status", "completed"}});
    TRY_COMPARE(screen->state(), ReceiptState::successful);
    QVERIFY(!screen->followsWithdrawal());
    QVERIFY(screen->receiptTexts().detail().isEmpty());
    // Row 0 is the status, so index 1 is the amount. Its label changes with the state, which shows
    // that the rows are built from the current state and not fixed when the screen opens.
    QCOMPARE(screen->rows().value(1).first, QString("Amount paid"));
  }

  // The same rows are laid out on a roll of fixed width, whose height depends on the content, and
  // on a fixed A4 page.
  void pdfLayouts() {
    ReceiptTexts texts;
    texts.state = ReceiptState::successful;
    ReceiptRows rows;
    for (int i = 0; i < 12; ++i) rows << qMakePair(QString("Label %1").arg(i), QString("Value %1").arg(i));
    const ReceiptPdfLayout slip = layoutReceiptPdf(texts, "N1.00", rows, ReceiptPageFormat::posRoll());
    QCOMPARE(slip.page.width(), 226.77);
    int rules = 0, between = 0;
    for (const ReceiptPdfItem &item : slip.items) {
      if (item.kind == ReceiptPdfItem::Kind::rule) ++rules;
      else if (rules == 1 && item.kind == ReceiptPdfItem::Kind::text) ++between;
    }
    QCOMPARE(rules, 2);
    QCOMPARE(between, 24);  // twelve labels and twelve values
    // The slip must end below its content instead of taking the full A4 height of 841.89.
    QVERIFY(slip.page.height() > 100 && slip.page.height() < 841.89);
    const ReceiptPdfLayout page = layoutReceiptPdf(texts, "N1.00", rows, ReceiptPageFormat::a4());
    QCOMPARE(page.page, QSizeF(595.28, 841.89));
    const QByteArray bytes = renderReceiptPdf(page, texts);
    QVERIFY(bytes.startsWith("%PDF"));
  }

  void theSheetRunsOneActionAtATime() {
    WalletFixture f;
    // Declared after the fixture and therefore destroyed before it, so the real print service is
    // back before the screens are torn down.
    HeldPrinter printer;
    auto *screen = f.open<WalletPaymentReceiptScreen>(
        [] { return new WalletPaymentReceiptScreen(kit::Map{{"amountKobo", 5000}, {"status", "completed"}}); });
    shownButton(screen, "Print")->click();
    TRY_VERIFY(f.nav->findChild<ReceiptShareSheet *>());
    auto *sheet = f.nav->findChild<ReceiptShareSheet *>();
    const auto tiles = sheet->tiles();
    QCOMPARE(tiles.size(), 4);
    tiles[2]->click();  // the POS slip
    // The job shows up here only after the PDF has been built, so this waits. The gate is still
    // closed, which keeps the sheet in its running state for the checks below.
    TRY_COMPARE(printer.formats.size(), 1);
    QCOMPARE(sheet->runningKey(), QString("print"));
    QVERIFY(printer.formats[0].unbounded());
    QVERIFY(printer.documents[0].startsWith("%PDF"));
    // Both print tiles show the ring, and no tile reacts.
    QVERIFY(tiles[1]->findChild<QWidget *>("tileRing")->isVisibleTo(tiles[1]));
    QVERIFY(tiles[2]->findChild<QWidget *>("tileRing")->isVisibleTo(tiles[2]));
    QVERIFY(!tiles[0]->findChild<QWidget *>("tileRing")->isVisibleTo(tiles[0]));
    for (auto *tile : tiles) QVERIFY(!tile->isEnabled());
    // A second click during the running job must not start another one, so the count of recorded
    // formats stays at 1.
    tiles[1]->click();
    QCOMPARE(printer.formats.size(), 1);
    printer.gate->complete();
    // Opening the gate lets the held job finish. The sheet clears its key some time after that,
    // and only then are the tiles enabled again.
    TRY_VERIFY(sheet->runningKey().isEmpty());
    for (auto *tile : tiles) QVERIFY(tile->isEnabled());
  }

  void aFailingBuilderFailsEveryActionAlike() {
    WalletFixture f;
    HeldPrinter printer;
    // Opened in advance, so a job that did reach the printer would not hang the test.
    printer.gate->complete();
    ReceiptPdfBuilder broken = [](ReceiptPageFormat) -> kit::Task<QByteArray> {
      throw std::runtime_error("Exception: Paper tray is empty");
      // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
      // the call itself instead of being raised inside the task.
      co_return QByteArray();
    };
    auto showing = ReceiptShareSheet::show(f.nav.get(), broken, "talvik-payment-receipt-x.pdf", "Talvik receipt");
    f.nav->show();
    TRY_VERIFY(f.nav->findChild<ReceiptShareSheet *>());
    auto *sheet = f.nav->findChild<ReceiptShareSheet *>();
    for (int tile : {1, 3}) {
      // Both tiles produce the same message, so the one from the first round must go or it would
      // satisfy the second round's wait at once.
      f.clearSnacks();
      sheet->tiles()[tile]->click();
      // The "Exception: " prefix of the thrown text is dropped before it is shown to the user.
      TRY_VERIFY(f.snackText().contains("Could not finish that (Paper tray is empty)."));
      TRY_VERIFY(sheet->runningKey().isEmpty());
      QVERIFY(sheet->tiles()[tile]->isEnabled());
    }
    // The builder fails before any document exists, so the print service is not called for either
    // tile.
    QVERIFY(printer.formats.isEmpty());
  }

  void sendingIntoAChatLeavesTheSummaryThenThePdf() {
    WalletFixture f;
    const QString bola = f.bed.ensureAccount("bola");
    // The picker lists the chat under this display name, and the later "Receipt sent to Bola."
    // uses the name as well.
    f.put("users/" + bola, {{"displayName", "Bola"}});
    ChatService chats;
    const QString chatId = await(chats.getOrCreateChat(bola));
    auto *screen = f.open<WalletPaymentReceiptScreen>([] {
      return new WalletPaymentReceiptScreen(
          kit::Map{{"amountKobo", 5000}, {"status", "completed"}, {"recipientName", "Bola"}, {"reference", "R-9"}});
    });
    shownButton(screen, "Send to chat")->click();
    TRY_VERIFY(f.nav->findChild<ReceiptShareSheet *>());
    auto *sheet = f.nav->findChild<ReceiptShareSheet *>();

    // Closing the picker without a choice sends nothing.
    sheet->tiles()[0]->click();
    TRY_VERIFY(f.nav->findChild<ChatPickerSheet *>());
    QTest::keyClick(f.nav->findChild<ChatPickerSheet *>(), Qt::Key_Escape);
    TRY_VERIFY(!f.nav->findChild<ChatPickerSheet *>());
    QVERIFY(sheet->runningKey().isEmpty());

    sheet->tiles()[0]->click();
    // The picker can appear before its rows have loaded, so the wait covers both. The first
    // operand guards the second against a null picker.
    TRY_VERIFY(f.nav->findChild<ChatPickerSheet *>() &&
               f.nav->findChild<ChatPickerSheet *>()->rowTitles() == QStringList{"Bola"});
    auto *picker = f.nav->findChild<ChatPickerSheet *>();
    picker->choose(chatId);
    picker->sendButton()->click();
    TRY_VERIFY(f.snackText().contains("Receipt sent to Bola."));
    // The sheet may already be deleted or just hidden at this moment; either counts as closed.
    QVERIFY(!f.nav->findChild<ReceiptShareSheet *>() || !f.nav->findChild<ReceiptShareSheet *>()->isVisible());
    auto reading = f.bed.admin().collection("chats/" + chatId + "/messages").get();
    const cloud::QuerySnapshot messages = await(std::move(reading));
    // Exactly two messages, summary and PDF, also proves that the cancelled first attempt left
    // nothing in the chat.
    QCOMPARE(messages.size(), 2);
    QStringList texts;
    for (const auto &doc : messages.docs()) texts << doc.data().value("text").asString();
    // Membership is tested, not position, because the query asks for no order. The joined texts
    // are printed if the check fails.
    QVERIFY2(texts.contains("Talvik receipt: ₦50.00 to Bola - successful.\nReference R-9"), qPrintable(texts.join("|")));
    QVERIFY2(texts.contains("talvik-payment-receipt-R-9.pdf"), qPrintable(texts.join("|")));
  }
};

// Tests that start from a ledger entry. Entries with a receipt open the receipt screen, the others
// open WalletEntrySheet.
class WalletEntryTest : public QObject {
  Q_OBJECT
 private slots:
  // The expected recipient and payment type are worked out from the entry alone, including
  // fallbacks such as "Your bank account" for a withdrawal that names no record.
  void receiptsOfDebitEntries_data() {
    QTest::addColumn<kit::Map>("entry");
    QTest::addColumn<QString>("recipient");
    QTest::addColumn<QString>("paymentType");
    QTest::newRow("withdrawal without record") << kit::Map{{"type", "withdrawal"}, {"direction", "debit"}}
                                               << "Your bank account" << "Bank withdrawal";
    QTest::newRow("electricity bill") << kit::Map{{"type", "bill_payment"}, {"direction", "debit"},
                                                  {"category", "electricity"}, {"customerId", "AB12"}}
                                      << "Electricity · AB12" << "Electricity payment";
    // A count of 0 is treated as unknown and gives "Several people"; the next row, with 3, gives
    // "3 people".
    QTest::newRow("many, no count") << kit::Map{{"type", "wallet_transfer_many"}, {"direction", "debit"}, {"recipientCount", 0}}
                                    << "Several people" << "Transfer to several people";
    QTest::newRow("three people") << kit::Map{{"type", "wallet_group_transfer"}, {"direction", "debit"}, {"recipientCount", 3}}
                                  << "3 people" << "Transfer to several people";
    QTest::newRow("plan") << kit::Map{{"type", "business_plan"}, {"direction", "debit"}, {"plan", "growth"}}
                          << "Talvik" << "Growth business plan";
    QTest::newRow("invoice") << kit::Map{{"type", "invoice_payment"}, {"direction", "debit"}} << "Invoice"
                             << "Invoice payment";
    QTest::newRow("transfer") << kit::Map{{"type", "wallet_transfer"}, {"direction", "debit"}} << "Talvik user"
                              << "Wallet transfer";
  }
  void receiptsOfDebitEntries() {
    QFETCH(kit::Map, entry);
    QFETCH(QString, recipient);
    QFETCH(QString, paymentType);
    WalletFixture f;
    QVERIFY(walletEntryHasReceipt(entry));
    const kit::Map receipt = await(walletEntryReceipt("doc1", entry));
    QCOMPARE(receipt.value("recipientName").asString(), recipient);
    QCOMPARE(receipt.value("paymentType").asString(), paymentType);
    // None of these entries has a reference, so the ledger document's id takes its place.
    QCOMPARE(receipt.value("reference").asString(), QString("doc1"));
  }

  void aPendingWithdrawalOpensAReceiptThatFollowsTheBank() {
    WalletFixture f;
    f.put("walletWithdrawals/w7", {{"uid", f.uid}, {"status", "processing"}, {"bankName", "Demo Bank"},
                                   {"accountNumberLast4", "1234"}, {"accountName", "A SAMPLE"}});
    const kit::Map entry{{"type", "withdrawal"}, {"direction", "debit"}, {"status", "pending"}, {"withdrawalId", "w7"},
                         {"amountKobo", 100000}, {"reference", "WD-7"}, {"createdAt", "2026-03-05T14:07:00"}};
    // The task is kept rather than awaited, since it does not finish until the receipt is popped;
    // awaiting it here would block the test.
    auto opening = openWalletEntry(f.nav.get(), "t1", entry);
    f.nav->show();
    TRY_VERIFY(f.top<WalletPaymentReceiptScreen>());
    auto *receipt = f.top<WalletPaymentReceiptScreen>();
    // The entry has no bank fields, so this text must come from the withdrawal record. The status
    // checked next is the entry's own "pending", not the record's "processing".
    QCOMPARE(receipt->receipt().value("recipientName").asString(), QString("Demo Bank · ••••1234 · A SAMPLE"));
    QCOMPARE(receipt->receipt().value("status").asString(), QString("pending"));
    QCOMPARE(receipt->state(), ReceiptState::processing);
    QVERIFY(receipt->followsWithdrawal());
    f.put("walletWithdrawals/w7", {{"uid", f.uid}, {"status", "completed"}});
    TRY_COMPARE(receipt->state(), ReceiptState::successful);
    f.nav->pop();
    TRY_VERIFY(opening.isReady());
  }

  void otherEntriesOpenTheDetailsSheet() {
    WalletFixture f;
    // Deliberately uneven input: the amount is a string, read as 150000 kobo, and the empty
    // balance still gets a row, shown as ₦0.00.
    const kit::Map tokens{{"type", "ai_token_purchase"}, {"direction", "debit"}, {"tokens", 12500},
                          {"amountKobo", "150000"}, {"narration", "Top up"}, {"description", "TOP UP"},
                          {"balanceAfterKobo", ""}, {"status", "completed"}, {"createdAt", "2026-03-05T14:07:00"}};
    QVERIFY(!walletEntryHasReceipt(tokens));
    auto opening = openWalletEntry(f.nav.get(), "t2", tokens);
    f.nav->show();
    TRY_VERIFY(f.nav->findChild<WalletEntrySheet *>());
    auto *sheet = f.nav->findChild<WalletEntrySheet *>();
    // The description becomes the headline, and the narration keeps its own row although the two
    // differ only in case.
    QCOMPARE(sheet->headline(), QString("TOP UP"));
    QCOMPARE(sheet->amountText(), QString("-₦1,500.00"));
    QCOMPARE(sheet->rows(), (QList<QPair<QString, QString>>{{"What it was for", "Top up"},
                                                           {"Type", "Kesu tokens"},
                                                           {"Tokens", "12,500"},
                                                           {"Wallet balance after", "₦0.00"},
                                                           {"Status", "Completed"},
                                                           {"Date", "Thu 5 Mar 2026, 14:07"},
                                                           {"Reference", "t2"}}));
    shownButton(sheet, "Copy reference")->click();
    QCOMPARE(f.bed.clipboard().text(), QString("t2"));
    TRY_VERIFY(f.snackText().contains("Reference copied."));
    QVERIFY(sheet->shareText().startsWith("TOP UP\nAmount: -₦1,500.00\nWhat it was for: Top up\n"));
    QVERIFY(sheet->shareText().endsWith("Reference: t2\nTalvik wallet\n"));
  }

  void aCreditCorrectionNamesItsPayerOnlyWhenKnown() {
    // Built directly, without fixture or navigator, because headline, amount and rows depend on
    // the id and map alone. A credit gets a plus sign: 500 kobo reads +₦5.00.
    WalletEntrySheet bare("c1", {{"type", "withdrawal_correction"}, {"direction", "credit"}, {"amountKobo", 500}});
    QCOMPARE(bare.headline(), QString("Withdrawal correction"));
    QCOMPARE(bare.amountText(), QString("+₦5.00"));
    for (const auto &[label, value] : bare.rows()) QVERIFY(label != "From");
    WalletEntrySheet named("c1", {{"type", "withdrawal_correction"}, {"senderName", "Talvik"}});
    // When the sender is known, "From" comes first. Without one the row is missing altogether, not
    // left blank.
    QCOMPARE(named.rows().first(), qMakePair(QString("From"), QString("Talvik")));
  }
};

// The moc include has to stay below both classes, because their Q_OBJECT definitions live in this
// .cpp and must be visible to it.
TALVIK_TEST(WalletReceiptTest)
TALVIK_TEST(WalletEntryTest)
#include "tst_wallet_receipts.moc"
