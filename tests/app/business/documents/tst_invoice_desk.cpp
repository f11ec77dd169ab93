// The invoice desk as a business's team uses it: typed amounts, the list and its search, the tiles'
// actions by status, issuing an invoice whose QR dialog turns paid when the customer pays it from the
// wallet, and the convert and mark-paid dialogs against the server.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include "app/business/documents/invoice_desk.h"
#include "app/wallet/wallet_payment_code.h"
#include "cloud/firestore/field_value.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/local_cloud.h"
#include "cloud/local/store/server_transaction.h"
#include "kit/json.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using kit::test::await;
namespace wallet = cloud::local::wallet;

namespace invoice_desk_tests {

// Signs Ada in while its members are initialised, so `ada` is ready when the constructor and
// `docPath` build paths from it. `desk` stays null until `open()` runs, which lets a test store
// documents before or after the screen exists. `numbers()` and `tileOf()` dereference `desk`, so
// call them only after `open()`.
struct OpenDesk : talvik::test::AppScreenFixture {
  QString ada = bed.signInAs(u"ada"_s);
  KesuBusinessInvoiceService service;
  InvoiceDesk *desk = nullptr;

  // Both documents use Ada's uid as their id, the same key that `docPath` passes to
  // `invoicesPath`, so the invoices written later belong to this business.
  OpenDesk() {
    put(u"businesses/"_s + ada, kit::Map{{"ownerUid", ada}, {"consentedAt", "2026-09-10T08:00:00.000Z"}});
    put(u"businessProfiles/"_s + ada, kit::Map{{"businessName", "Ada Bakes"}, {"ownerId", ada}});
  }
  // Commits straight to the local store with server rights. Tests use it for states that the
  // service's own calls don't produce, such as a cancelled document or an amount of the wrong
  // type.
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({cloud::local::Write::set(path, data, true)}, cloud::Caller::serverRights());
  }
  // A missing document reads as an empty map, so a comparison on one of its fields fails with a
  // readable mismatch, and a polling check can simply try again.
  kit::Map read(const QString &path) {
    const auto d = bed.cloud().store().get(path, cloud::Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  QString docPath(const QString &id) { return KesuBusinessInvoiceService::invoicesPath(ada) + u"/"_s + id; }
  void open() {
    desk = AppScreenFixture::open<InvoiceDesk>([this] { return new InvoiceDesk(service); });
  }
  // Keeps the order of the desk's tiles, and reads them afresh on each call so it can be polled
  // while the list changes.
  QStringList numbers() const {
    QStringList out;
    for (InvoiceTile *t : desk->tiles()) out << t->invoice().number;
    return out;
  }
  // Null when no tile has that id. The tests use the result at once, so they first wait until the
  // expected number of tiles has arrived.
  InvoiceTile *tileOf(const QString &id) const {
    for (InvoiceTile *t : desk->tiles())
      if (t->invoice().id == id) return t;
    return nullptr;
  }
  // Goes through all the children with the name and returns the first visible one, so a hidden
  // dialog that is still in the tree is passed over. Null means that none is on screen, which the
  // tests also use to wait for a dialog to close.
  template <class W = QWidget>
  W *shownNamed(const QString &name) const {
    for (W *w : nav->findChildren<W *>(name))
      if (w->isVisible()) return w;
    return nullptr;
  }
  // A stored document in a state only the server writes.
  QString stored(const QString &id, const QString &kind, const QString &status, const QString &customer, const QString &description = {}) {
    // The number is made from the first six characters of the id: "cancel1" as an invoice becomes
    // INV-2026-CANCEL, and "conver1" as a quotation becomes QUO-2026-CONVER. Ids that share those
    // six characters and the prefix would get the same number. Any kind other than "quotation" is
    // given the INV prefix.
    put(docPath(id), kit::Map{{"number", u"%1-2026-%2"_s.arg(kind == u"quotation"_s ? u"QUO"_s : u"INV"_s, id.left(6).toUpper())},
                              {"kind", kind}, {"customerName", customer}, {"description", description},
                              {"amountKobo", 250000}, {"status", status}, {"paymentReference", ""},
                              {"createdAt", kit::Value(kit::Timestamp::fromDateTime(QDateTime::currentDateTimeUtc()))}});
    return id;
  }
};

}  // namespace invoice_desk_tests

using invoice_desk_tests::OpenDesk;

class InvoiceDeskTest : public QObject {
  Q_OBJECT

 private slots:
  void typedAmounts_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("kobo");  // -1: "Enter a valid amount."
    QTest::newRow("whole") << u"1500"_s << qint64(150000);
    // Outer spaces are dropped and one decimal is enough: 1500.5 naira × 100 = 150050 kobo.
    QTest::newRow("trimmed") << u"  1500.5 "_s << qint64(150050);
    // 0.004 naira is 0.4 kobo, which rounds to 0 and still counts as a parsed amount. That differs
    // from the "zero" row, where a typed 0.00 gives no amount at all.
    QTest::newRow("under a kobo reaches the service") << u"0.004"_s << qint64(0);
    // 0.005 naira is exactly half a kobo and becomes 1, so rounding happens on the kobo value and
    // not by cutting digits off.
    QTest::newRow("a half kobo rounds away from zero") << u"0.005"_s << qint64(1);
    QTest::newRow("no separators") << u"1,500"_s << qint64(-1);
    QTest::newRow("no naira sign") << u"₦1500"_s << qint64(-1);
    QTest::newRow("negative") << u"-5"_s << qint64(-1);
    QTest::newRow("zero") << u"0.00"_s << qint64(-1);
    QTest::newRow("letters") << u"abc"_s << qint64(-1);
    QTest::newRow("empty") << QString() << qint64(-1);
  }
  void typedAmounts() {
    QFETCH(QString, typed);
    QFETCH(qint64, kobo);
    // An empty optional becomes -1. No accepted amount in the table is negative, so a refusal
    // can't be confused with a value, not even with the accepted 0.
    QCOMPARE(invoice_desk::amountKoboOf(typed).value_or(-1), kobo);
  }

  void accountNumbersAndThePayload() {
    // Ten digits are grouped 3-3-4. The nine-digit number on the next line comes back unchanged,
    // so other lengths are not forced into groups.
    QCOMPARE(invoice_desk::groupedAccountNumber(u"0123456789"_s), u"012 345 6789"_s);
    QCOMPARE(invoice_desk::groupedAccountNumber(u"123456789"_s), u"123456789"_s);
    // Compared as exact text, so the order of the keys and the absence of spaces are part of what
    // is checked.
    QCOMPARE(invoice_desk::invoiceQrPayload(u"m1"_s, u"d1"_s), u"{\"type\":\"talvik_business_invoice\",\"merchantUid\":\"m1\",\"invoiceId\":\"d1\"}"_s);
  }

  // No documents, no desk; then the list, what each tile offers by status, and the search.
  void theDeskListsSearchesAndOffersWhatEachStatusAllows() {
    OpenDesk d;
    d.open();
    // Lets queued work run before the desk is found hidden; otherwise the check could pass only
    // because nothing had happened yet.
    talvik::test::runQueuedWork();
    QVERIFY(!d.desk->isVisible());
    // Stored after the desk has opened, so these tiles can only appear if the open list follows
    // changes in the store.
    d.stored(u"cancel1"_s, u"invoice"_s, u"cancelled"_s, u"Bola"_s);
    d.stored(u"conver1"_s, u"quotation"_s, u"converted"_s, u"Chidi"_s);
    const KesuBusinessInvoice proposal =
        await(d.service.createDocument(u"Tolu"_s, {{u"Wedding cake design"_s, 1, 90000}}, BusinessDocumentKind::proposal, 0));
    const KesuBusinessInvoice open = await(d.service.createInvoice(150000, u"Emeka Stores"_s, u"Birthday cupcakes"_s));
    // Four tiles are the two stored documents, the proposal and the open invoice. Waiting for all
    // of them makes the `tileOf` calls below find their tiles.
    QTRY_COMPARE_WITH_TIMEOUT(d.desk->tiles().size(), 4, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(d.desk->isVisible(), 15000);

    // Looks for the buttons in a fixed order, so the result can be compared as an exact list
    // whatever the tile's layout. An unexpected button fails the comparison just as a missing one
    // does.
    const auto actions = [&](const QString &id) {
      QStringList out;
      InvoiceTile *t = d.tileOf(id);
      for (const char *name : {"markPaid", "convert", "showQr"})
        if (t->findChild<QWidget *>(QString::fromLatin1(name))) out << QString::fromLatin1(name);
      return out;
    };
    QCOMPARE(actions(u"cancel1"_s), QStringList());
    // The pill reads "Open" on a cancelled document that offers no action, so the pill's text
    // can't be used to tell which actions a tile has.
    QCOMPARE(d.tileOf(u"cancel1"_s)->findChild<InvoiceStatusPill *>()->text(), u"Open"_s);
    QCOMPARE(actions(u"conver1"_s), QStringList());
    QVERIFY(d.tileOf(u"conver1"_s)->findChild<QLabel *>(u"convertedLine"_s));
    // A proposal can be paid by QR but is neither convertible nor markable as paid, although it
    // was created with an amount just as the open invoice was.
    QCOMPARE(actions(proposal.id), QStringList{u"showQr"_s});
    QCOMPARE(actions(open.id), (QStringList{u"markPaid"_s, u"showQr"_s}));
    QCOMPARE(d.tileOf(open.id)->findChild<QLabel *>(u"invoiceAmount"_s)->text(), u"₦1,500.00"_s);

    QTest::keyClicks(d.desk->searchField(), open.number.left(8).toLower());  // "inv-2026" in another case
    QTRY_COMPARE_WITH_TIMEOUT(d.numbers().contains(open.number), true, 10000);
    QVERIFY(!d.numbers().contains(proposal.number));
    // Matches the description "Birthday cupcakes" despite the capitals, and the exact list shows
    // that the other three documents are filtered out.
    d.desk->searchField()->setText(u"CUPCAKES"_s);
    QTRY_COMPARE_WITH_TIMEOUT(d.numbers(), QStringList{open.number}, 10000);
    // No document contains this word. The label is awaited first, so the tiles are counted only
    // once the search has taken effect.
    d.desk->searchField()->setText(u"nobody"_s);
    QTRY_VERIFY_WITH_TIMEOUT(d.desk->findChild<QLabel *>(u"noMatch"_s) != nullptr, 10000);
    QVERIFY(d.desk->tiles().isEmpty());
  }

  // A document of the wrong type makes the whole list fail in words.
  void aMalformedDocumentFailsTheList() {
    OpenDesk d;
    // The amount is text where a number belongs; the other fields are well formed, so the amount
    // is what the list stumbles over.
    d.put(d.docPath(u"broken"_s), kit::Map{{"number", "INV-2026-BROKEN"}, {"amountKobo", "lots"}, {"status", "open"},
                                         {"createdAt", kit::Value(kit::Timestamp::fromDateTime(QDateTime::currentDateTimeUtc()))}});
    d.open();
    QTRY_COMPARE_WITH_TIMEOUT(d.desk->problemText(), u"Could not load invoices."_s, 15000);
  }

  // Issued at the desk, shown as a QR with the wallet's accounts; the customer's wallet payment turns
  // the open dialog to its paid view by itself.
  void anIssuedInvoiceTurnsPaidWhenTheCustomerPaysItsQr() {
    OpenDesk d;
    d.open();
    const InvoiceAccountDetails account{u"0123456789"_s, u"Wema Bank"_s, u"Ada Bakes"_s, u"9876543210"_s, QString()};
    // The call runs on while the test fills in the dialog it opens. Awaiting it here would wait
    // for a dialog that nobody answers.
    kit::detach(InvoiceDesk::issueInvoice(d.desk, d.service, account), "test.issueInvoice");
    QTRY_VERIFY_WITH_TIMEOUT(d.shownNamed(u"issueInvoiceDialog"_s) != nullptr, 15000);
    QWidget *dialog = d.shownNamed(u"issueInvoiceDialog"_s);
    QTest::keyClicks(dialog->findChild<QLineEdit *>(u"customerField"_s), u"Chidi"_s);
    dialog->findChild<QTextEdit *>(u"purposeField"_s)->setPlainText(u"Two cakes"_s);
    // The field keeps digits and points only, so a grouped amount is never refused for its comma.
    auto *amount = dialog->findChild<QLineEdit *>(u"amountField"_s);
    QTest::keyClicks(amount, u"1,500"_s);
    QCOMPARE(amount->text(), u"1500"_s);
    // A lone point gets past the field's filter but is no amount, so the check on confirming has
    // to catch it. The dialog must stay open with the customer and purpose intact, because the
    // second confirm relies on them.
    amount->setText(u"."_s);
    dialog->findChild<QPushButton *>(u"confirmIssue"_s)->click();
    QTRY_VERIFY_WITH_TIMEOUT(d.snackText().contains(u"Enter a valid amount."_s), 10000);
    QVERIFY(dialog->isVisible());
    amount->clear();
    amount->insert(u"₦ 1,500"_s);  // as a paste
    QCOMPARE(amount->text(), u"1500"_s);
    dialog->findChild<QPushButton *>(u"confirmIssue"_s)->click();

    QTRY_VERIFY_WITH_TIMEOUT(d.shownNamed<InvoiceQrPanel>(u"invoiceQrDialog"_s) != nullptr, 15000);
    InvoiceQrPanel *qr = d.shownNamed<InvoiceQrPanel>(u"invoiceQrDialog"_s);
    // The copy gives the test the id and number chosen at issue, which it needs for the stored
    // document, the payload and the paid line.
    const KesuBusinessInvoice issued = qr->shown();
    QCOMPARE(issued.amountKobo, qint64(150000));
    QCOMPARE(d.read(d.docPath(issued.id)).value(u"customerName"_s).asString(), u"Chidi"_s);
    // Returns an empty string while a label doesn't exist, so the polling checks can start before
    // the panel has filled in its parts.
    const auto label = [qr](const QString &name) {
      auto *l = qr->findChild<QLabel *>(name);
      return l ? l->text() : QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(label(u"qrAmount"_s), u"₦1,500.00"_s, 10000);
    QCOMPARE(label(u"qrAsk"_s), u"Ask Chidi to scan this with Talvik Wallet. On a computer they paste the payment code in "
                                 "Wallet > Scan to pay instead."_s);
    // The fee is the server's schedule applied to this invoice.
    QTRY_COMPARE_WITH_TIMEOUT(label(u"qrFee"_s), u"Talvik's fee is ₦22.50, so you receive ₦1,477.50."_s, 10000);
    QCOMPARE(label(u"accountNumber"_s), u"012 345 6789"_s);
    QCOMPARE(label(u"accountNames"_s), u"Wema Bank  ·  Ada Bakes"_s);
    QCOMPARE(label(u"backupBankName"_s), u"Flutterwave MFB"_s);
    // Decoded from the text of the displayed code, and used below as the customer's only source
    // for the invoice id and merchant, so the payment proves that the code carries enough to pay
    // with.
    const kit::Map payload = kit::json::decode(qr->findChild<QrCodeView *>(u"invoiceQr"_s)->text()).toMap();
    QCOMPARE(payload.keys(), (QStringList{u"type"_s, u"merchantUid"_s, u"invoiceId"_s}));
    QCOMPARE(payload.value(u"invoiceId"_s).asString(), issued.id);
    qr->findChild<QPushButton *>(u"copyPaymentCode"_s)->click();  // for a payer on a computer
    QCOMPARE(d.bed.clipboard().text(), qr->findChild<QrCodeView *>(u"invoiceQr"_s)->text());

    // Chidi scans it and pays from his wallet, outside this app.
    talvik::test::CloudClient &chidi = d.bed.client(u"chidi"_s);
    // Puts ₦3,000.00 in Chidi's wallet, enough for the ₦1,500.00 invoice. The posting balances:
    // +300000 on his account and -300000 on card clearing add up to zero.
    cloud::local::runServerTransaction(d.bed.cloud().store(), [&](cloud::local::ServerTransaction &tx) {
      cloud::local::wallet::Ledger(tx).post(u"funding"_s, cloud::local::wallet::newReference(),
                              {{cloud::local::wallet::walletAccount(chidi.uid()), 300000}, {cloud::local::wallet::systemAccount(cloud::local::wallet::cardClearing), -300000}});
    });
    // The token is issued directly on the server side, so the payment needs no PIN dialog. It
    // belongs to Chidi's uid, the same client that sends the payment.
    const QString pin = cloud::local::runServerTransaction(d.bed.cloud().store(), [&](cloud::local::ServerTransaction &tx) {
      return cloud::local::wallet::issuePinToken(tx, chidi.uid());
    });
    const cloud::ApiReply paid = await(chidi.api().post(u"/business/invoices/%1/pay"_s.arg(payload.value(u"invoiceId"_s).asString()),
                                                        kit::Map{{"merchantUid", payload.value(u"merchantUid"_s)}, {"pinToken", pin}}));
    QCOMPARE(paid.status, 200);
    // Nothing touches the panel after the payment, so it can only turn paid by noticing the change
    // in the invoice itself.
    QTRY_VERIFY_WITH_TIMEOUT(qr->showsPaid(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(label(u"paidLine"_s), issued.number + u" · paid into your business wallet"_s, 10000);
    QCOMPARE(label(u"paidAmount"_s), u"₦1,500.00"_s);
  }

  // Both actions ask first; the server records them; the mark-paid dialog opens on Cash every time.
  void convertingAndMarkingPaidAskFirst() {
    OpenDesk d;
    const KesuBusinessInvoice quote =
        await(d.service.createDocument(u"Bola"_s, {{u"Bread"_s, 2, 150000}}, BusinessDocumentKind::quotation, 75));
    const KesuBusinessInvoice first = await(d.service.createInvoice(90000, u"Kemi"_s, u"Cake"_s));
    const KesuBusinessInvoice second = await(d.service.createInvoice(40000, u"Sola"_s, u"Rolls"_s));
    d.open();
    QTRY_COMPARE_WITH_TIMEOUT(d.desk->tiles().size(), 3, 15000);

    // Started without being awaited, because the conversion waits for the "Make the invoice"
    // button that the test presses next.
    kit::detach(d.tileOf(quote.id)->convert(), "test.convert");
    QTRY_VERIFY_WITH_TIMEOUT(talvik::test::buttonWithText(d.nav.get(), u"Make the invoice"_s) != nullptr, 15000);
    talvik::test::buttonWithText(d.nav.get(), u"Make the invoice"_s)->click();
    // Reads the store and not the tile, so it proves the server's record changed and not just the
    // display.
    QTRY_COMPARE_WITH_TIMEOUT(d.read(d.docPath(quote.id)).value(u"status"_s).asString(), u"converted"_s, 20000);
    QTRY_VERIFY2_WITH_TIMEOUT(d.snackText().contains(u" made."_s), qPrintable(d.snackText()), 20000);
    QVERIFY2(d.snackText().contains(u"Invoice INV-"_s), qPrintable(d.snackText()));
    // From three tiles to four: the converted quotation stays in the list and the new invoice
    // joins it.
    QTRY_COMPARE_WITH_TIMEOUT(d.desk->tiles().size(), 4, 15000);

    // Opens the dialog for one invoice and returns it, or null when it doesn't appear in time. The
    // caller checks for null, because QVERIFY returns without a value and so can't be used in a
    // lambda that returns a widget.
    const auto markDialog = [&](const QString &id) -> QWidget * {
      kit::detach(d.tileOf(id)->markPaid(), "test.markPaid");
      if (!talvik::test::waitUntil([&] { return d.shownNamed(u"markPaidDialog"_s) != nullptr; })) return nullptr;
      return d.shownNamed(u"markPaidDialog"_s);
    };
    QWidget *dialog = markDialog(first.id);
    QVERIFY(dialog);
    QVERIFY(dialog->findChild<QPushButton *>(u"method_cash"_s)->isChecked());
    QCOMPARE(dialog->findChild<QLabel *>(u"markPaidQuestion"_s)->text(), u"How did Kemi pay ₦900.00?"_s);
    dialog->findChild<QPushButton *>(u"method_talvik_account"_s)->click();
    QCOMPARE(dialog->findChild<QLabel *>(u"markPaidNote"_s)->text(),
             u"The money is already in your business wallet; this only closes the invoice."_s);
    // Typed with spaces around it; the stored reference below is "TRF-0091", so it is trimmed on
    // the way.
    QTest::keyClicks(dialog->findChild<QLineEdit *>(u"referenceField"_s), u"  TRF-0091 "_s);
    dialog->findChild<QPushButton *>(u"confirmMarkPaid"_s)->click();
    QTRY_VERIFY_WITH_TIMEOUT(d.snackText().contains(first.number + u" marked paid. Receipts sent."_s), 20000);
    const kit::Map marked = d.read(d.docPath(first.id));
    QCOMPARE(marked.value(u"status"_s).asString(), u"paid"_s);
    QCOMPARE(marked.value(u"paymentMethod"_s).asString(), u"talvik_account"_s);
    QCOMPARE(marked.value(u"paymentReference"_s).asString(), u"TRF-0091"_s);

    // The first dialog must be gone before the next is opened, or `markDialog` would find the old
    // one by its name and return that.
    QTRY_VERIFY_WITH_TIMEOUT(d.shownNamed(u"markPaidDialog"_s) == nullptr, 10000);
    // Another invoice is needed because the first is now paid. The previous choice was the Talvik
    // account, so Cash being checked again shows that the choice isn't carried over.
    QWidget *again = markDialog(second.id);
    QVERIFY(again);
    QVERIFY(again->findChild<QPushButton *>(u"method_cash"_s)->isChecked());
    QVERIFY(!again->findChild<QPushButton *>(u"method_talvik_account"_s)->isChecked());
    again->findChild<QPushButton *>(u"cancel"_s)->click();
    QTRY_VERIFY_WITH_TIMEOUT(d.shownNamed(u"markPaidDialog"_s) == nullptr, 10000);
    // Cancelling leaves the stored status alone.
    QCOMPARE(d.read(d.docPath(second.id)).value(u"status"_s).asString(), u"open"_s);
  }
};

TALVIK_TEST(InvoiceDeskTest)
#include "tst_invoice_desk.moc"
