// The invoice creator as the owner uses it: rows read as lines, totals with VAT, refusals kept in the
// form, and the PDF step: uploaded with the saved document's id, and after an upload failure tried
// again without saving a second document.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/business/documents/business_documents_service.h"
#include "app/business/documents/invoice_creator_screen.h"
#include "app/business/documents/invoice_pdf.h"
#include "app/business/documents/kesu_business_invoice_service.h"
#include "app/business/wallet/business_wallet_consent_screen.h"
#include "app/chat/conversation/chat_screen.h"
#include "app/wallet/send_money.h"
#include <QTemporaryDir>
#include "cloud/local/local_cloud.h"
#include "support/app_screen.h"
#include "support/pdf_reading.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;

namespace invoice_creator_tests {

struct CreatorDesk : talvik::test::AppScreenFixture {
  // Set before the constructor body, which needs the id to write the business profile.
  QString ada = bed.signInAs(u"ada"_s);
  int uploads = 0;
  // How many of the next uploads fail; it goes down by one with each failure, and at 0 uploads
  // reach the server.
  int failuresLeft = 0;
  QByteArray lastPdf;
  QString lastDocumentId;

  CreatorDesk() {
    bed.cloud().store().commit({cloud::local::Write::set(u"businessProfiles/"_s + ada, kit::Map{{"businessName", "Ada Bakes"}, {"ownerId", ada}}, true)},
                               cloud::local::Caller::serverRights());
  }

  // The real upload to the server, failing first as many times as asked.
  InvoiceCreatorScreen::PdfUpload uploader() {
    // The arguments are taken by value because this is a coroutine: it goes on after a wait, when
    // the caller's own variables may be gone. It also holds a pointer to the desk, which must
    // outlive the screen.
    return [this](QByteArray bytes, QString documentId, QString businessId) -> kit::Task<QString> {
      // Counted and recorded before the failure is decided, so a failed attempt also shows in
      // `uploads` and leaves its PDF and document id to compare with the next one.
      ++uploads;
      lastPdf = bytes;
      lastDocumentId = documentId;
      if (failuresLeft > 0) {
        --failuresLeft;
        // The screen meets this where it awaits the upload, the same place a real failure would
        // reach it.
        throw kit::UserError(u"The connection dropped."_s);
      }
      auto sending = BusinessDocumentsService().uploadPdf(bytes, documentId, businessId);
      const QString publicId = co_await sending;
      co_return publicId;
    };
  }

  InvoiceCreatorScreen *openCreator(BusinessDocumentKind kind = BusinessDocumentKind::invoice) {
    return open<InvoiceCreatorScreen>([this, kind] {
      return new InvoiceCreatorScreen({kind, u"Ada Bakes"_s, u"0803 000 1111"_s, u"0123456789"_s, u"Talvik MFB"_s, u"Ada Bakes Ltd"_s, ada, true},
                                      uploader());
    });
  }

  // Reads the store directly with server rights, past the app's own screens and services. Invoices
  // and quotations are kept under the same path, so both kinds are counted.
  int storedDocuments() {
    cloud::local::QuerySpec spec;
    spec.collectionPath = KesuBusinessInvoiceService::invoicesPath(ada);
    return int(bed.cloud().store().query(spec, cloud::local::Caller::serverRights()).size());
  }
};

// Every row uses the same object names, so a field is found by its place in this list: index 0 is
// the first row.
QList<QLineEdit *> fields(QWidget *screen, const QString &name) { return screen->findChildren<QLineEdit *>(name); }

// The row must already be in the form, since nothing here adds one. Setting the text makes each
// field report a change, which the totals follow as if it had been typed.
void fillRow(QWidget *screen, int row, const QString &item, const QString &qty, const QString &price) {
  fields(screen, u"invoiceItem"_s)[row]->setText(item);
  fields(screen, u"invoiceQty"_s)[row]->setText(qty);
  fields(screen, u"invoicePrice"_s)[row]->setText(price);
}

QString labelText(QWidget *screen, const QString &name) {
  auto *label = screen->findChild<QLabel *>(name);
  return label ? label->text() : QString();
}

// Counts what would show if the screen were shown, so it also works inside a window that isn't up.
// Posted shows are delivered first, or the button of a row just added would be missed.
int visibleRemoveButtons(QWidget *screen) {
  talvik::test::deliverPostedShows();
  int n = 0;
  for (auto *b : screen->findChildren<QToolButton *>(u"invoiceRemoveItem"_s))
    if (b->isVisibleTo(screen)) ++n;
  return n;
}

}  // namespace invoice_creator_tests

using namespace invoice_creator_tests;

class InvoiceCreatorTest : public QObject {
  Q_OBJECT

 private slots:
  void rowsReadAsLines_data() {
    QTest::addColumn<QString>("qty");
    QTest::addColumn<QString>("price");
    QTest::addColumn<qint64>("quantity");
    QTest::addColumn<qint64>("unitKobo");
    // The comma is dropped and naira become kobo: 1,500 × 100 = 150000.
    QTest::newRow("commas in the price") << u"2"_s << u"1,500"_s << qint64(2) << qint64(150000);
    QTest::newRow("half naira") << u" 3 "_s << u"12.5"_s << qint64(3) << qint64(1250);
    // A quantity that can't be read as a whole number counts as 1, so the price of the row is
    // still charged once. "2.5" in the next row is treated the same way and is not rounded to 2 or
    // 3.
    QTest::newRow("a quantity of words counts one") << u"abc"_s << u"10"_s << qint64(1) << qint64(1000);
    QTest::newRow("a fractional quantity counts one") << u"2.5"_s << u"10"_s << qint64(1) << qint64(1000);
    // Zero can be read, so it does not fall back to 1 as unreadable text does.
    QTest::newRow("zero stays zero") << u"0"_s << u"10"_s << qint64(0) << qint64(1000);
    QTest::newRow("a price of words is nothing") << u"1"_s << u"ten"_s << qint64(1) << qint64(0);
    // 0.125 × 100 is 12.5 kobo, which becomes 13.
    QTest::newRow("half a kobo rounds away from zero") << u"1"_s << u"0.125"_s << qint64(1) << qint64(13);
  }
  void rowsReadAsLines() {
    QFETCH(QString, qty);
    QFETCH(QString, price);
    QFETCH(qint64, quantity);
    QFETCH(qint64, unitKobo);
    const InvoiceLineItem line = InvoiceCreatorScreen::lineItemOf(u"Cake"_s, qty, price);
    QCOMPARE(line.quantity, quantity);
    QCOMPARE(line.unitPriceKobo, unitKobo);
  }

  // One row has no remove button, two have one each; VAT shows once it comes to a kobo.
  void rowsAndTotalsFollowTheForm() {
    CreatorDesk d;
    InvoiceCreatorScreen *screen = d.openCreator();
    auto *save = screen->findChild<QPushButton *>(u"invoiceSaveSend"_s);
    QCOMPARE(save->accessibleName(), u"Save & send invoice"_s);
    QCOMPARE(save->text(), u"Save && send invoice"_s);  // the ampersand shown, not taken for a shortcut
    // Nothing has a price yet, so there is no total to save; the button comes alive once a row is
    // priced.
    QVERIFY(!save->isEnabled());
    QCOMPARE(visibleRemoveButtons(screen), 0);
    QTest::mouseClick(screen->findChild<QPushButton *>(u"invoiceAddItem"_s), Qt::LeftButton);
    QCOMPARE(visibleRemoveButtons(screen), 2);
    QCOMPARE(fields(screen, u"invoiceQty"_s)[1]->text(), u"1"_s);
    QTest::mouseClick(screen->findChildren<QToolButton *>(u"invoiceRemoveItem"_s)[1], Qt::LeftButton);
    // Waited for, as a removed row's widgets may be deleted a little later than the click.
    QTRY_COMPARE(fields(screen, u"invoiceItem"_s).size(), 1);
    QCOMPARE(visibleRemoveButtons(screen), 0);

    screen->findChild<QCheckBox *>(u"invoiceVat"_s)->setChecked(true);
    // The whole row is looked at, not just the amount, because its caption has to disappear along
    // with it.
    auto *vatRow = screen->findChild<QLabel *>(u"invoiceVatAmount"_s)->parentWidget();
    fillRow(screen, 0, QString(), u"1"_s, u"0.13"_s);
    talvik::test::deliverPostedShows();
    QVERIFY(!vatRow->isVisibleTo(screen));  // 13 × 75 / 1000 is under a kobo
    // 1001 kobo × 75 / 1000 is 75.075, cut to 75, so VAT is ₦0.75 and the total 1001 + 75 = 1076
    // kobo.
    fillRow(screen, 0, QString(), u"1"_s, u"10.01"_s);
    talvik::test::deliverPostedShows();
    QVERIFY(vatRow->isVisibleTo(screen));
    QCOMPARE(labelText(screen, u"invoiceSubtotal"_s), u"₦10.01"_s);
    QCOMPARE(labelText(screen, u"invoiceVatAmount"_s), u"₦0.75"_s);
    QCOMPARE(labelText(screen, u"invoiceTotal"_s), u"₦10.76"_s);
    // Enabled by the price alone, although the row has no description. That is only checked when
    // the button is pressed, as the next test shows.
    QVERIFY(save->isEnabled());
  }

  // A priced row without a description counts on screen but is not a line; with no line left the
  // save is refused and nothing is stored.
  void aSaveWithoutAPricedItemIsRefused() {
    CreatorDesk d;
    InvoiceCreatorScreen *screen = d.openCreator();
    // The description is only spaces, which counts as none. The row still adds 2 × 50000 = 100000
    // kobo to the total on screen.
    fillRow(screen, 0, u"  "_s, u"2"_s, u"500"_s);
    QCOMPARE(screen->totalKobo(), qint64(100000));
    QTest::mouseClick(screen->findChild<QPushButton *>(u"invoiceSaveSend"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(d.snackText().contains(u"Add at least one item with a price."_s), 15000);
    // The counts below mean something only once the save has ended, so the screen is given time to
    // stop working.
    QTRY_VERIFY_WITH_TIMEOUT(!screen->working(), 15000);
    QCOMPARE(d.storedDocuments(), 0);
    QCOMPARE(d.uploads, 0);
    QCOMPARE(fields(screen, u"invoiceQty"_s)[0]->text(), u"2"_s);
  }

  // The upload fails: the document stays saved once, the form keeps it, and pressing again uploads
  // the PDF of that same document and closes with its card.
  void aRetryAfterAFailedUploadSavesNoSecondInvoice() {
    CreatorDesk d;
    // Only the first upload fails; the second press goes through to the server.
    d.failuresLeft = 1;
    // Pushed as a page and not through openCreator(), because the test needs the result the screen
    // closes with.
    auto page = talvik::test::pushPage(*d.nav, [&d] {
      return new InvoiceCreatorScreen({BusinessDocumentKind::invoice, u"Ada Bakes"_s, {}, u"0123456789"_s, u"Talvik MFB"_s, u"Ada Bakes Ltd"_s, d.ada, true},
                                      d.uploader());
    });
    d.nav->show();
    auto *screen = qobject_cast<InvoiceCreatorScreen *>(page->screen.data());
    QVERIFY(screen);
    screen->findChild<QLineEdit *>(u"invoiceCustomer"_s)->setText(u"Kemi Daro"_s);
    fillRow(screen, 0, u"Chocolate cake"_s, u"2"_s, u"12,500.50"_s);
    screen->findChild<QCheckBox *>(u"invoiceVat"_s)->setChecked(true);
    auto *save = screen->findChild<QPushButton *>(u"invoiceSaveSend"_s);
    QTest::mouseClick(save, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(d.snackText().contains(u"Saved, but the PDF could not be created. Open it from your invoices to try again."_s), 15000);
    // The button must come back after the failure, or the owner couldn't try again.
    QTRY_VERIFY_WITH_TIMEOUT(!screen->working() && save->isEnabled(), 15000);
    QCOMPARE(d.uploads, 1);
    QCOMPARE(d.storedDocuments(), 1);
    QVERIFY(screen->savedDocument());
    const QString firstId = screen->savedDocument()->id;
    // The upload was given the id of the document already saved, so the save comes before the PDF
    // step.
    QCOMPARE(d.lastDocumentId, firstId);
    // No result yet means the screen is still open, with the saved document kept for the next
    // press.
    QVERIFY(!page->result);
    // What was saved can no longer be edited here.
    QVERIFY(fields(screen, u"invoiceItem"_s)[0]->isReadOnly());

    // Clears the failure message so that the check for "ready" below reads only what the second
    // press said.
    d.clearSnacks();
    QTest::mouseClick(save, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(page->result.has_value(), 20000);
    QCOMPARE(d.uploads, 2);
    // Two uploads but still one stored document: the second press skipped saving and went straight
    // to the PDF.
    QCOMPARE(d.storedDocuments(), 1);
    QCOMPARE(d.lastDocumentId, firstId);
    const kit::Map card = page->result->asMap();
    QCOMPARE(card.value(u"docId"_s).asString(), firstId);
    QCOMPARE(card.value(u"merchantUid"_s).asString(), d.ada);
    QCOMPARE(card.value(u"kind"_s).asString(), u"invoice"_s);
    // Worked in kobo: 2 × 1250050 = 2500100, VAT 2500100 × 75 / 1000 = 187507.5, cut to 187507,
    // and the sum is 2687607.
    QCOMPARE(card.value(u"totalKobo"_s).asInt(), qint64(2687607));  // 2 × ₦12,500.50 + 7.5 % (₦1,875.07)
    QVERIFY(card.value(u"number"_s).asString().startsWith(u"INV-"_s));
    QVERIFY(d.snackText().contains(u"Invoice "_s + card.value(u"number"_s).asString() + u" ready"_s));
    // The uploaded PDF is the saved invoice with its payment code.
    const QString text = talvik::test::pdfText(d.lastPdf).simplified();
    QVERIFY2(text.contains(card.value(u"number"_s).asString()) && text.contains(u"NGN 26,876.07"_s), qPrintable(text));
    // Drawn at 200 dots per inch so that the small squares of the code are sharp enough to read.
    const QList<QImage> pages = talvik::test::renderPdfPages(d.lastPdf, 200);
    QVERIFY(!pages.isEmpty());
    // The expected payload is built from the stored document's id, so the printed code has to
    // point at that invoice and not merely be readable.
    QCOMPARE(talvik::test::readQrCode(pages.front()), invoiceQrPayload(d.ada, firstId, u"Ada Bakes"_s, u"0123456789"_s));
    // The server keeps it at the document's link.
    const auto stored = d.bed.cloud().store().get(KesuBusinessInvoiceService::invoicesPath(d.ada) + u"/"_s + firstId,
                                                  cloud::local::Caller::serverRights());
    QVERIFY(stored && !stored->data.value(u"publicId"_s).asString().isEmpty());
  }

  // The wallet home's "Quotation" opens the creator for the business; its PDF goes to the share sheet,
  // here saved where the person picks, under the quotation's number.
  // Made from the wallet home, a quotation goes to the customer picked as the chat's document card (the
  // server links it to the message); a pick left open keeps it saved and sends nothing.
  void theWalletHomeSendsAQuotationIntoTheCustomersChat_data() {
    QTest::addColumn<bool>("picked");
    QTest::newRow("customer picked") << true;
    QTest::newRow("pick cancelled") << false;
  }
  void theWalletHomeSendsAQuotationIntoTheCustomersChat() {
    QFETCH(bool, picked);
    CreatorDesk d;
    const QString bola = d.bed.ensureAccount(u"bola"_s);
    // The picker searches people by name, so Bola needs a display name and username before the
    // search below can find her account.
    d.bed.cloud().store().commit({cloud::local::Write::set(u"users/"_s + bola, kit::Map{{"displayName", "Bola Ade"}, {"username", "bolaade"}}, true)},
                                 cloud::local::Caller::serverRights());
    auto *home = d.open<BusinessWalletConsentScreen>([&d] { return new BusinessWalletConsentScreen(u"Ada Bakes"_s, d.ada); });
    QTRY_VERIFY_WITH_TIMEOUT(!home->isLoading() && talvik::test::visibleButton(home, u"consentQuotation"_s), 15000);
    QVERIFY(talvik::test::visibleButton(home, u"consentInvoice"_s));
    QTest::mouseClick(talvik::test::visibleButton(home, u"consentQuotation"_s), Qt::LeftButton);
    InvoiceCreatorScreen *screen = nullptr;
    // The assignment sits inside the condition, so each try looks again and `screen` is set by the
    // time the wait succeeds. The picker and the chat are waited for in the same way.
    QTRY_VERIFY_WITH_TIMEOUT((screen = d.nav->findChild<InvoiceCreatorScreen *>()) != nullptr, 15000);
    QCOMPARE(screen->findChild<QPushButton *>(u"invoiceSaveSend"_s)->accessibleName(), u"Save & send quotation"_s);
    fillRow(screen, 0, u"Wedding cake"_s, u"1"_s, u"80,000"_s);
    QTest::mouseClick(screen->findChild<QPushButton *>(u"invoiceSaveSend"_s), Qt::LeftButton);
    SendMoneyPicker *picker = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((picker = d.nav->findChild<SendMoneyPicker *>()) != nullptr, 20000);
    // The creator has closed by the time the picker opens, and the quotation is stored already, so
    // cancelling the pick can't lose it.
    QVERIFY(d.nav->findChild<InvoiceCreatorScreen *>() == nullptr);
    QCOMPARE(d.storedDocuments(), 1);
    QCOMPARE(d.bed.fileDialogs().saveRequests.size(), 0);  // no PDF handed to the share sheet
    if (!picked) {
      QTest::mouseClick(picker->findChild<QPushButton *>(u"pickCancel"_s), Qt::LeftButton);
      QTRY_VERIFY_WITH_TIMEOUT(d.snackText().contains(u"is kept in your invoices."_s), 5000);
      // The cancelled case ends here: the message says the document is kept, and no chat was
      // opened.
      QVERIFY(d.nav->findChild<ChatScreen *>() == nullptr);
      return;
    }
    // Typed as real key presses, so the field's own search runs and fills the suggestions that are
    // waited for next.
    QTest::keyClicks(picker->queryField(), u"bola"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!picker->personField()->suggestions().isEmpty(), 5000);
    picker->personField()->pick(0);
    QTest::mouseClick(picker->continueButton(), Qt::LeftButton);
    ChatScreen *chat = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((chat = d.nav->findChild<ChatScreen *>()) != nullptr, 10000);
    QCOMPARE(chat->otherUser().uid, bola);
    cloud::local::QuerySpec messages;
    messages.collectionPath = u"chats/"_s + chat->chatId() + u"/messages"_s;
    const auto sent = d.bed.cloud().store().query(messages, cloud::local::Caller::serverRights());
    // Exactly one message in the chat, so the document went out once and without a separate text.
    QCOMPARE(int(sent.size()), 1);
    const kit::Map ref = sent.front().data.value(u"documentRef"_s).asMap();
    QCOMPARE(ref.value(u"kind"_s).asString(), u"quotation"_s);
    // ₦80,000 × 100 = 8000000 kobo, with no VAT since the box was never ticked.
    QCOMPARE(ref.value(u"totalKobo"_s).asInt(), qint64(8000000));
    // The PDF went up with it, for the card's "View".
    QVERIFY(d.bed.cloud().store().get(u"businessDocumentPdfs/%1_%2"_s.arg(d.ada, ref.value(u"docId"_s).asString()),
                                      cloud::local::Caller::serverRights()));
  }

  void aQuotationIsSavedAndNamedAsOne() {
    CreatorDesk d;
    auto page = talvik::test::pushPage(*d.nav, [&d] {
      // Phone and bank details are left empty: a quotation can be saved and sent without an
      // account to pay into.
      return new InvoiceCreatorScreen({BusinessDocumentKind::quotation, u"Ada Bakes"_s, {}, {}, {}, {}, d.ada, true}, d.uploader());
    });
    d.nav->show();
    auto *screen = qobject_cast<InvoiceCreatorScreen *>(page->screen.data());
    QCOMPARE(screen->findChild<QPushButton *>(u"invoiceSaveSend"_s)->accessibleName(), u"Save & send quotation"_s);
    fillRow(screen, 0, u"Wedding cake"_s, u"1"_s, u"80000"_s);
    QTest::mouseClick(screen->findChild<QPushButton *>(u"invoiceSaveSend"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(page->result.has_value(), 20000);
    const QString number = page->result->asMap().value(u"number"_s).asString();
    // The kind chosen when opening the screen carries through to the number's prefix, the message
    // and the PDF's wording; an invoice gets "INV-" in the same place.
    QVERIFY(number.startsWith(u"QUO-"_s));
    QVERIFY(d.snackText().contains(u"Quotation "_s + number + u" ready"_s));
    QVERIFY(talvik::test::pdfText(d.lastPdf).contains(u"Valid for 30 days from the date above."_s));
  }
};

TALVIK_TEST(InvoiceCreatorTest)
#include "tst_invoice_creator.moc"
