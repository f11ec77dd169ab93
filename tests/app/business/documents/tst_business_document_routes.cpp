// A business's documents on the server as outside clients reach them: what the team may create, who may
// pay or answer a document sent into a chat, the stored total charged once, the states a document
// moves through, the size limit of uploads, and the PDF published at a document's link.
#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "app/business/documents/kesu_business_invoice_service.h"
#include "cloud/firestore/field_value.h"
#include "cloud/local/api/common/business_roster.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/files/files.h"
#include "cloud/local/local_cloud.h"
#include "cloud/local/store/server_transaction.h"
#include "support/app_testbed.h"
#include "support/pdf_reading.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;
using kit::test::await;

namespace document_route_tests {

namespace wallet = cloud::local::wallet;

// Ada runs a business with its wallet on; Bola is her customer in their business chat, and Ada has
// sent a message there that is to carry a document.
struct DocumentDesk {
  // Members initialise in declaration order, and the later ones lean on the earlier: ada signs in
  // through bed, bola is a client that bed hands out, and bolaUid is read from bola. The
  // constructor body then needs all of them, so keep bed first and the ids after it.
  talvik::test::AppTestbed bed;
  QString ada = bed.signInAs(u"ada"_s);
  talvik::test::CloudClient &bola = bed.client(u"bola"_s);
  QString bolaUid = bola.uid();
  QString chatId = u"biz_chat_1"_s;
  QString messageId = u"msg1"_s;

  // Seeds the desk with server rights before a test acts: the business and its profile under Ada's
  // uid, the chat naming Ada as business and Bola as customer, and the message that sentInvoice()
  // links to. Bola's right to pay or answer is tested against this chat.
  DocumentDesk() {
    put(u"businesses/"_s + ada, kit::Map{{"ownerUid", ada}, {"consentedAt", "2026-09-10T08:00:00.000Z"}});
    put(u"businessProfiles/"_s + ada, kit::Map{{"businessName", "Ada Bakes"}, {"ownerId", ada}});
    put(u"chats/"_s + chatId, kit::Map{{"kind", "business"}, {"businessId", ada}, {"customerId", bolaUid},
                                      {"participants", kit::List{kit::Value(ada), kit::Value(bolaUid)}}, {"isGroup", true}});
    put(u"chats/%1/messages/%2"_s.arg(chatId, messageId), kit::Map{{"senderId", ada}, {"text", "Invoice"}});
  }
  cloud::local::Store &store() { return bed.cloud().store(); }
  // Commits with server rights, so a test can store states that the client rules refuse, such as
  // the invoice "forged1" whose total does not match its lines.
  void put(const QString &path, const kit::Map &data) {
    store().commit({cloud::local::Write::set(path, data, true)}, cloud::Caller::serverRights());
  }
  // Reads the store afresh with server rights, whoever is signed in. A document that does not
  // exist comes back as an empty map.
  kit::Map read(const QString &path) {
    const auto d = store().get(path, cloud::Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  // Posts both sides of the entry: the wallet gains kobo and the card clearing account loses the
  // same, so the sum is zero. A one-sided post would upset the auditLedger() checks, which expect
  // an imbalance of 0 after the payments.
  void fund(const QString &uid, qint64 kobo) {
    cloud::local::runServerTransaction(store(), [&](cloud::local::ServerTransaction &tx) {
      wallet::Ledger(tx).post(u"funding"_s, wallet::newReference(),
                              {{wallet::walletAccount(uid), kobo}, {wallet::systemAccount(wallet::cardClearing), -kobo}});
    });
  }
  // Issues the token straight from the server's wallet code, without a PIN being typed. The
  // payment tests take a new one for each attempt that carries a token, so a refusal does not come
  // from a token already used.
  QString pinToken(const QString &uid) {
    return cloud::local::runServerTransaction(store(), [&](cloud::local::ServerTransaction &tx) { return wallet::issuePinToken(tx, uid); });
  }
  QString docPath(const QString &id) { return KesuBusinessInvoiceService::invoicesPath(ada) + u"/"_s + id; }
  // An invoice of 2 × ₦1,500 plus 7.5 % VAT (₦3,225), linked to Ada's message.
  KesuBusinessInvoice sentInvoice(BusinessDocumentKind kind = BusinessDocumentKind::invoice) {
    // The service acts for the signed-in user, which is Ada here. Tax is given in tenths of a
    // percent: 75 means 7.5 %, so 2 × 150000 = 300000 kobo plus 22500 makes 322500.
    KesuBusinessInvoiceService service;
    const KesuBusinessInvoice made = await(service.createDocument(u"Bola"_s, {{u"Bread"_s, 2, 150000}}, kind, 75));
    const cloud::ApiReply linked = adaPost(u"/business/documents/%1/%2/link"_s.arg(ada, made.id),
                                           kit::Map{{"chatId", chatId}, {"messageId", messageId}});
    // A failed link only prints the reply, since QCOMPARE returns without a value and cannot be
    // used in a function that returns one. The invoice returned is the record as created; later
    // states must be read through read() or documentRef().
    if (linked.status != 200) qWarning() << linked.raw;
    return made;
  }
  // Refusals come back as a reply with its status rather than as an exception, so tests can
  // compare 403 or 409 directly. The KesuBusinessInvoiceService calls differ: they throw.
  cloud::ApiReply adaPost(const QString &path, const kit::Map &body) { return await(bed.api().post(path, body)); }
  cloud::ApiReply bolaPost(const QString &path, const kit::Map &body) { return await(bola.api().post(path, body)); }
  // Reads the message again on each call, so it shows what the server routes have last written
  // there, not a copy kept from linking.
  kit::Map documentRef() { return read(u"chats/%1/messages/%2"_s.arg(chatId, messageId)).value(u"documentRef"_s).asMap(); }
};

// Turns the outcome of a client write into text that QCOMPARE can show: the Firestore error code,
// or "ok" when nothing was thrown. Other exception types pass through and fail the test.
QString writeCode(kit::Task<void> task) {
  try {
    await(std::move(task));
  } catch (const cloud::FirestoreError &e) {
    return e.code();
  }
  return u"ok"_s;
}

}  // namespace document_route_tests

using document_route_tests::DocumentDesk;
using document_route_tests::writeCode;

// Every test builds its own DocumentDesk, so balances, documents and message links do not carry
// over from one test to the next.
class BusinessDocumentRoutesTest : public QObject {
  Q_OBJECT

 private slots:
  // The stored total is what the lines come to, the status "open"; nothing changes afterwards.
  void clientsCreateOnlyHonestOpenDocuments() {
    DocumentDesk d;
    const KesuBusinessInvoice made = d.sentInvoice();
    QCOMPARE(d.read(d.docPath(made.id)).value(u"amountKobo"_s).asInt(), qint64(322500));
    cloud::Firestore &db = d.bed.firestore();
    const auto ref = db.collection(KesuBusinessInvoiceService::invoicesPath(d.ada)).doc();
    // The number is tied to the document's own id: its first six characters in upper case, so an
    // id beginning "ab12cd" gives "INV-2026-AB12CD". The "INV-2026-ZZZZZZ" case below breaks that
    // tie.
    const QString number = u"INV-2026-"_s + ref.id().left(6).toUpper();
    const kit::Map honest{{"number", number}, {"customerName", "Bola"}, {"description", "Cake"}, {"amountKobo", 5000},
                          {"status", "open"}, {"paymentReference", ""}, {"createdAt", cloud::FieldValue::serverTimestamp()}};
    // Copies the honest map and sets one field, so each refusal below can be put down to that
    // field alone.
    const auto with = [&](const char *key, kit::Value v) {
      kit::Map m = honest;
      m.insert(QString::fromLatin1(key), v);
      return m;
    };
    const kit::List line{kit::Value(kit::Map{{"description", "Cake"}, {"quantity", 2}, {"unitPriceKobo", 1000}})};
    // An itemised invoice whose lines come to 2 × 1000 = 2000 kobo with no tax, while amountKobo
    // claims 1. It tests that the total is checked against the lines and not merely for being
    // above zero.
    kit::Map forgedTotal = with("lineItems", line);
    forgedTotal.insert(u"kind"_s, u"invoice"_s);
    forgedTotal.insert(u"taxTenthPercent"_s, 0);
    forgedTotal.insert(u"description"_s, QString());
    forgedTotal.insert(u"amountKobo"_s, 1);
    for (const kit::Map &bad : {with("status", "paid"), with("amountKobo", 0), with("number", "INV-2026-ZZZZZZ"),
                                with("paidAt", "2026-01-01"), forgedTotal})
      QCOMPARE(writeCode(ref.set(bad)), u"permission-denied"_s);
    // The unchanged map is accepted at the same reference. This shows that the refusals above came
    // from the altered fields, and it leaves a stored document for the updates below to try to
    // change.
    QCOMPARE(writeCode(ref.set(honest)), u"ok"_s);
    QCOMPARE(writeCode(ref.update(kit::Map{{"status", "paid"}})), u"permission-denied"_s);
    QCOMPARE(writeCode(ref.update(kit::Map{{"amountKobo", 1}})), u"permission-denied"_s);
    // Someone off the team neither reads nor writes the business's documents.
    const auto stranger = d.bola.firestore().collection(KesuBusinessInvoiceService::invoicesPath(d.ada)).doc(ref.id());
    QCOMPARE(writeCode(stranger.set(honest)), u"permission-denied"_s);
    // Nor does a client write a document reference on a message.
    const auto msg = d.bed.firestore().doc(u"chats/%1/messages/%2"_s.arg(d.chatId, d.messageId));
    // Ada is the sender of this message and is still refused. In these tests the reference changes
    // through the server's link, pay and respond routes.
    QCOMPARE(writeCode(msg.update(kit::Map{{"documentRef", kit::Map{{"status", "paid"}}}})), u"permission-denied"_s);
  }

  void theCustomerPaysTheStoredTotalOnce() {
    DocumentDesk d;
    const KesuBusinessInvoice made = d.sentInvoice();
    QCOMPARE(d.documentRef().value(u"status"_s).asString(), u"open"_s);
    QCOMPARE(d.documentRef().value(u"totalKobo"_s).asInt(), qint64(322500));
    // Funded well above the total, so the refusals that follow are not about money: 1000000 −
    // 322500 leaves 677500 after the one payment.
    d.fund(d.bolaUid, 1000000);
    // Ada's attempt carries a valid token of her own, so its 403 is about which side she is on.
    // Bola's first attempt is from the right side but has no token.
    const QString path = u"/business/invoices/%1/pay"_s.arg(made.id);
    // The business's own side may not pay it, nor may the customer without a PIN confirmation.
    QCOMPARE(d.adaPost(path, kit::Map{{"merchantUid", d.ada}, {"pinToken", d.pinToken(d.ada)}}).status, 403);
    QCOMPARE(d.bolaPost(path, kit::Map{{"merchantUid", d.ada}}).status, 403);
    // The body also says amount 1. The receipt and the balance below show that the server charges
    // the stored 322500 and pays no heed to a figure sent by the client.
    const cloud::ApiReply paid = d.bolaPost(path, kit::Map{{"merchantUid", d.ada}, {"pinToken", d.pinToken(d.bolaUid)}, {"amount", 1}});
    QCOMPARE(paid.status, 200);
    QCOMPARE(paid.body[u"receipt"_s][u"amountKobo"_s].asInt(), qint64(322500));
    // The receipt and the ledger speak the wallet's own words: the type its history and receipt know.
    QCOMPARE(paid.body[u"receipt"_s][u"paymentType"_s].asString(), u"Invoice payment"_s);
    const QString entry = paid.body[u"receipt"_s][u"transactionId"_s].asString();
    QCOMPARE(d.read(u"walletTransactions/"_s + entry).value(u"type"_s).asString(), u"invoice_payment"_s);
    QCOMPARE(d.read(u"wallets/"_s + d.bolaUid).value(u"balanceKobo"_s).asInt(), qint64(1000000 - 322500));
    QCOMPARE(d.read(d.docPath(made.id)).value(u"status"_s).asString(), u"paid"_s);
    QCOMPARE(d.documentRef().value(u"status"_s).asString(), u"paid"_s);
    // A new token is used, so the 409 can only be about the invoice's state. The balance is then
    // read again to show that the refused attempt took nothing.
    const cloud::ApiReply again = d.bolaPost(path, kit::Map{{"merchantUid", d.ada}, {"pinToken", d.pinToken(d.bolaUid)}});
    QCOMPARE(again.status, 409);
    QCOMPARE(again.body[u"message"_s].asString(), u"This invoice is already paid."_s);
    QCOMPARE(d.read(u"wallets/"_s + d.bolaUid).value(u"balanceKobo"_s).asInt(), qint64(1000000 - 322500));
    QCOMPARE(cloud::local::wallet::auditLedger(d.store()).imbalanceKobo, qint64(0));
  }

  // An invoice issued at the desk carries no customer: whoever scans its QR pays it, but not the team,
  // and only the total its lines come to. The business wallet is credited in the same commit.
  void aDeskInvoiceIsPaidFromItsQrAtTheTotalOfItsLines() {
    DocumentDesk d;
    // Chidi has no place in the chat or on the team, so he stands for whoever scans the QR. Tolu
    // differs from him by the active roster entry, which is what makes her part of the business's
    // side.
    talvik::test::CloudClient &chidi = d.bed.client(u"chidi"_s);
    talvik::test::CloudClient &tolu = d.bed.client(u"tolu"_s);
    d.put(cloud::local::business::rosterPath(d.ada, tolu.uid()), kit::Map{{"uid", tolu.uid()}, {"role", "staff"}, {"status", "active"}});
    KesuBusinessInvoiceService service;
    // Made without line items and never linked to a message, so the payment must work from the
    // invoice alone, with no chat to name a customer.
    const KesuBusinessInvoice made = await(service.createInvoice(150000, u"Chidi"_s, u"Two cakes"_s));
    d.fund(chidi.uid(), 500000);
    // Tolu gets the same money as Chidi, so her refusal cannot be for lack of funds.
    d.fund(tolu.uid(), 500000);
    const QString path = u"/business/invoices/%1/pay"_s.arg(made.id);
    // Each call brings a fresh token for the payer and an amountKobo of 1, which must not affect
    // the charge of 150000.
    const auto payAs = [&](talvik::test::CloudClient &who) {
      return await(who.api().post(path, kit::Map{{"merchantUid", d.ada}, {"pinToken", d.pinToken(who.uid())}, {"amountKobo", 1}}));
    };
    // Tried before Chidi pays, while the invoice is still open, so the 403 is about her being on
    // the team and not about a paid invoice.
    QCOMPARE(payAs(tolu).status, 403);
    const cloud::ApiReply paid = payAs(chidi);
    QCOMPARE(paid.status, 200);
    QCOMPARE(paid.body[u"receipt"_s][u"amountKobo"_s].asInt(), qint64(150000));
    QCOMPARE(d.read(u"wallets/"_s + chidi.uid()).value(u"balanceKobo"_s).asInt(), qint64(500000 - 150000));
    // The fee is taken from the reply rather than written here. The business had no earlier
    // payments at this desk, so its whole ledger balance is this credit: 150000 less the fee.
    const qint64 fee = paid.body[u"merchantFeeKobo"_s].asInt();
    const qint64 credited = cloud::local::runServerTransaction(d.store(), [&](cloud::local::ServerTransaction &tx) {
      return cloud::local::wallet::Ledger(tx).businessBalance(d.ada);
    });
    QCOMPARE(credited, qint64(150000) - fee);
    QCOMPARE(d.read(d.docPath(made.id)).value(u"status"_s).asString(), u"paid"_s);
    QCOMPARE(d.read(d.docPath(made.id)).value(u"paidBy"_s).asString(), chidi.uid());
    QCOMPARE(payAs(chidi).status, 409);

    // A stored total that is not what its lines and VAT come to is not charged.
    d.put(d.docPath(u"forged1"_s), kit::Map{{"number", "INV-2026-FORGED"}, {"kind", "invoice"}, {"customerName", "Chidi"},
                                            {"lineItems", kit::List{kit::Value(kit::Map{{"description", "Bread"}, {"quantity", 2}, {"unitPriceKobo", 1000}})}},
                                            {"taxTenthPercent", 75}, {"amountKobo", 100}, {"status", "open"}});
    const cloud::ApiReply forged = await(chidi.api().post(u"/business/invoices/forged1/pay"_s,
                                                          kit::Map{{"merchantUid", d.ada}, {"pinToken", d.pinToken(chidi.uid())}}));
    // The lines come to 2 × 1000 = 2000 kobo, plus 7.5 % (150) makes 2150, but 100 is stored. The
    // server refuses instead of picking either figure: Chidi keeps his 350000 and the invoice
    // stays open.
    QCOMPARE(forged.status, 409);
    QCOMPARE(d.read(u"wallets/"_s + chidi.uid()).value(u"balanceKobo"_s).asInt(), qint64(500000 - 150000));
    QCOMPARE(d.read(d.docPath(u"forged1"_s)).value(u"status"_s).asString(), u"open"_s);
    QCOMPARE(cloud::local::wallet::auditLedger(d.store()).imbalanceKobo, qint64(0));
  }

  void changesRunOnlyFromOpenAndOnlyForTheRightSide() {
    DocumentDesk d;
    const KesuBusinessInvoice quote = d.sentInvoice(BusinessDocumentKind::quotation);
    // Ends with a slash so that the action name can be added directly.
    const QString base = u"/business/documents/%1/%2/"_s.arg(d.ada, quote.id);
    // Both wrong-side attempts run while the quotation is open, so their 403 is about the side:
    // converting belongs to the business, answering to the customer. Once Bola has answered, a
    // refusal could be a 409 for the state instead.
    QCOMPARE(d.bolaPost(base + u"convert"_s, {}).status, 403);
    QCOMPARE(d.adaPost(base + u"respond"_s, kit::Map{{"action", "accept"}}).status, 403);
    QCOMPARE(d.bolaPost(base + u"respond"_s, kit::Map{{"action", "review"}, {"note", "Cheaper bread"}}).status, 200);
    QCOMPARE(d.documentRef().value(u"status"_s).asString(), u"review_requested"_s);
    QCOMPARE(d.documentRef().value(u"note"_s).asString(), u"Cheaper bread"_s);
    // Conversion runs only from "open".
    QCOMPARE(d.adaPost(base + u"convert"_s, {}).status, 409);
    KesuBusinessInvoiceService service;
    const KesuBusinessInvoice second = await(service.createDocument(u"Bola"_s, {{u"Rolls"_s, 1, 5000}}, BusinessDocumentKind::quotation, 0));
    // A message carries one document: linking another to it is refused.
    QCOMPARE(d.adaPost(u"/business/documents/%1/%2/link"_s.arg(d.ada, second.id),
                       kit::Map{{"chatId", d.chatId}, {"messageId", d.messageId}}).status, 409);
    QCOMPARE(d.documentRef().value(u"docId"_s).asString(), quote.id);
    // The call returns the number of the new invoice, hence the "INV-" start, while the quotation
    // keeps its own document and moves to "converted". It was never linked, so conversion does not
    // depend on a chat.
    const QString number = await(service.convertQuotation(second.id));
    QVERIFY(number.startsWith(u"INV-"_s));
    QCOMPARE(d.read(d.docPath(second.id)).value(u"status"_s).asString(), u"converted"_s);
    // The service throws on a refused reply, carrying the server's message, so the second
    // conversion is caught and its text compared.
    QString failure;
    try {
      await(service.convertQuotation(second.id));
    } catch (const std::exception &e) {
      failure = QString::fromUtf8(e.what());
    }
    QCOMPARE(failure, u"This document is no longer open."_s);

    const KesuBusinessInvoice invoice = await(service.createInvoice(90000, u"Bola"_s, u"Cake"_s));
    await(service.markPaid(invoice.id, u"cash"_s, u"till 4"_s));
    QCOMPARE(d.read(d.docPath(invoice.id)).value(u"status"_s).asString(), u"paid"_s);
    QCOMPARE(d.read(d.docPath(invoice.id)).value(u"markedPaidBy"_s).asString(), d.ada);  // who marked it by hand
    // Being marked paid by hand ends the open state just as a wallet payment does, so cancelling
    // is refused.
    QCOMPARE(d.adaPost(u"/business/documents/%1/%2/cancel"_s.arg(d.ada, invoice.id), {}).status, 409);
  }

  void uploadsAreCheckedAndLettersPublishedAsPdf() {
    DocumentDesk d;
    const KesuBusinessInvoice made = d.sentInvoice();
    const QString upload = u"/business/documents/%1/%2/pdf"_s.arg(d.ada, made.id);
    QCOMPARE(d.adaPost(upload, kit::Map{{"pdfBase64", QString::fromLatin1(QByteArray("not a pdf").toBase64())}}).status, 400);
    // Begins with the PDF signature so that it gets past the check that stopped "not a pdf" and is
    // refused for size: 3 MiB plus 9 bytes, before base64 adds a third.
    const QByteArray huge = "%PDF-1.4\n" + QByteArray(3 * 1024 * 1024, 'x');
    QCOMPARE(d.adaPost(upload, kit::Map{{"pdfBase64", QString::fromLatin1(huge.toBase64())}}).status, 413);
    // Short and with the right signature, so the refusal is about Bola not being on the team.
    QCOMPARE(d.bolaPost(upload, kit::Map{{"pdfBase64", QString::fromLatin1(QByteArray("%PDF-1.4\n").toBase64())}}).status, 403);

    const cloud::ApiReply letter = d.adaPost(u"/business/documents/%1/letter"_s.arg(d.ada),
                                             kit::Map{{"kind", "letter"}, {"title", "Price list for December"},
                                                      {"markdown", "Dear customer,\n\nOur bread is now sold in packs."},
                                                      {"customerName", ""}, {"signatories", kit::List{}}});
    QCOMPARE(letter.status, 200);
    QVERIFY(letter.body[u"card"_s][u"number"_s].asString().startsWith(u"LET-"_s));
    const QString url = letter.body[u"url"_s].asString() + u"/pdf"_s;
    const cloud::ApiReply pdf = await(d.bed.api().getBytes(url));
    QCOMPARE(pdf.status, 200);
    QVERIFY(pdf.raw.startsWith("%PDF-"));
    // The text is checked where pdftotext is installed; elsewhere the test settles for the status
    // and the "%PDF-" start.
    if (!QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty()) {
      QTemporaryDir dir;
      QFile f(dir.filePath(u"letter.pdf"_s));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(pdf.raw);
      // Closing writes out what is still buffered, so the other process reads the whole file. The
      // "-" argument below sends the text to standard output.
      f.close();
      QProcess p;
      p.start(u"pdftotext"_s, {f.fileName(), u"-"_s});
      QVERIFY(p.waitForFinished(10000));
      const QString text = QString::fromUtf8(p.readAllStandardOutput());
      QVERIFY2(text.contains(u"Price list for December"_s) && text.contains(u"Ada Bakes"_s), qPrintable(text));
    }
    // Putting an x in front of the public id gives an address that was never published, which must
    // answer 404.
    QCOMPARE(await(d.bed.api().getBytes(letter.body[u"url"_s].asString().replace(u"/d/"_s, u"/d/x"_s) + u"/pdf"_s)).status, 404);
  }

  // An invoice's published PDF is on the business's letterhead, logo and all, with its own figures.
  void anInvoiceIsPublishedOnTheLetterhead() {
    DocumentDesk d;
    QImage logo(40, 40, QImage::Format_ARGB32);
    logo.fill(QColor(0xF4, 0xB4, 0x00));
    QByteArray png;
    QBuffer out(&png);
    // The buffer must be open for writing before save(), which then fills png with the encoded
    // image.
    out.open(QIODevice::WriteOnly);
    QVERIFY(logo.save(&out, "PNG"));
    // Stored before the invoice is created and linked, so the logo is already there whenever the
    // server draws the PDF.
    d.bed.cloud().files().put(u"business_brand/"_s + d.ada + u"/logo"_s, png, cloud::local::FileMetadata{u"image/png"_s, {}, {}});
    KesuBusinessInvoiceService service;
    const KesuBusinessInvoice made = await(service.createDocument(u"Bola"_s, {{u"Bread"_s, 2, 150000}}, BusinessDocumentKind::invoice, 75));
    const cloud::ApiReply linked =
        d.adaPost(u"/business/documents/%1/%2/link"_s.arg(d.ada, made.id), kit::Map{{"chatId", d.chatId}, {"messageId", d.messageId}});
    QCOMPARE(linked.status, 200);
    const cloud::ApiReply pdf = await(d.bed.api().getBytes(linked.body[u"url"_s].asString() + u"/pdf"_s));
    QCOMPARE(pdf.status, 200);
    const QString text = talvik::test::pdfText(pdf.raw);
    for (const QString &shown : {u"Ada Bakes"_s, u"INVOICE"_s, u"Bill to Bola"_s, u"Total"_s})
      QVERIFY2(text.contains(shown), qPrintable(shown + u" in "_s + text));
    QCOMPARE(text.count(u"Ada Bakes"_s), 1);  // the letterhead names it; the body does not again
    QVERIFY2(talvik::test::pdfImageCount(pdf.raw) >= 1, "the logo is on the invoice");
  }
};

TALVIK_TEST(BusinessDocumentRoutesTest)
#include "tst_business_document_routes.moc"
