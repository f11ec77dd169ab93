// The invoice PDF as a customer's tools read it: its words and figures by pdftotext, its one A4 page,
// and the payment QR code read back from the rendered page by zxing.
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "app/business/documents/invoice_pdf.h"
#include "support/pdf_reading.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;
using kit::test::await;

namespace invoice_pdf_tests {

// The sample document the page tests start from. `amountKobo` is taken from `totalKobo()`, so it
// must be set after the lines and the tax. The tax is in tenths of a percent: 75 means 7.5 %. A
// test that changes the lines afterwards leaves `amountKobo` at the old total.
KesuBusinessInvoice cakeInvoice(BusinessDocumentKind kind = BusinessDocumentKind::invoice, qint64 tax = 75) {
  KesuBusinessInvoice doc;
  doc.id = u"AbC123xyz"_s;
  doc.number = u"INV-2026-ABC123"_s;
  doc.kind = kind;
  doc.customerName = u"Kemi Daro"_s;
  doc.lineItems = {{u"Chocolate cake"_s, 2, 1250050}, {u"Candles"_s, 10, 5000}};
  doc.taxTenthPercent = tax;
  doc.amountKobo = doc.totalKobo();
  doc.createdAt = QDateTime(QDate(2026, 3, 5), QTime(10, 30));
  return doc;
}

// The text with runs of white space made one space, so line breaks do not matter.
QString flat(const QString &text) { return text.simplified(); }

}  // namespace invoice_pdf_tests

using namespace invoice_pdf_tests;

class InvoicePdfTest : public QObject {
  Q_OBJECT

 private slots:
  // The formatting functions run here, while the rows are being built; the test function only
  // compares the finished strings.
  void formatsOfThePage_data() {
    QTest::addColumn<QString>("got");
    QTest::addColumn<QString>("want");
    // 123456789 kobo is 1,234,567 naira and 89 kobo, which covers two thousands separators and the
    // kobo part.
    QTest::newRow("money groups") << invoice_pdf::money(123456789) << u"NGN 1,234,567.89"_s;
    QTest::newRow("money zero") << invoice_pdf::money(0) << u"NGN 0.00"_s;
    // The sign goes between the currency code and the digits.
    QTest::newRow("money negative") << invoice_pdf::money(-150000) << u"NGN -1,500.00"_s;
    // One minute before midnight still prints as the same day, and the day has no leading zero.
    QTest::newRow("date") << invoice_pdf::date(QDateTime(QDate(2026, 3, 5), QTime(23, 59))) << u"5 Mar 2026"_s;
    QTest::newRow("account of ten") << invoice_pdf::groupedAccount(u"0123456789"_s) << u"012 345 6789"_s;
    // Only ten digits are grouped; eleven are printed as they came.
    QTest::newRow("account of eleven") << invoice_pdf::groupedAccount(u"01234567890"_s) << u"01234567890"_s;
    QTest::newRow("vat 7.5") << invoice_pdf::vatLabel(75) << u"VAT (7.5%)"_s;
    // The decimal is kept even when it is zero: 50 tenths prints as 5.0 and not 5.
    QTest::newRow("vat 5.0") << invoice_pdf::vatLabel(50) << u"VAT (5.0%)"_s;
  }
  void formatsOfThePage() {
    QFETCH(QString, got);
    QFETCH(QString, want);
    QCOMPARE(got, want);
  }

  void thePayloadNamesTheInvoiceAndOnlyAGivenAccount() {
    QCOMPARE(invoiceQrPayload(u"biz1"_s, u"doc1"_s, u"Ada Bakes"_s, u"0123456789"_s),
             uR"({"type":"talvik_business_invoice","merchantUid":"biz1","invoiceId":"doc1","businessName":"Ada Bakes","accountNumber":"0123456789"})"_s);
    // An empty business name keeps its key with an empty value, while an empty account number
    // drops its key altogether. A reader of the payload can therefore expect `businessName` but
    // must allow for no `accountNumber`.
    QCOMPARE(invoiceQrPayload(u"biz1"_s, u"doc1"_s, QString(), QString()),
             uR"({"type":"talvik_business_invoice","merchantUid":"biz1","invoiceId":"doc1","businessName":""})"_s);
    // With nothing to encode there is no image, and callers have to handle the empty optional.
    QVERIFY(!invoice_pdf::qrPng(QString()));
    const std::optional<QByteArray> png = invoice_pdf::qrPng(u"hello"_s);
    QVERIFY(png);
    QCOMPARE(QImage::fromData(*png, "PNG").size(), QSize(600, 600));
  }

  // Everything a customer needs to pay: the lines, VAT, totals, the account and a QR that scans to
  // the payload.
  void anInvoiceCarriesItsLinesTotalsAccountAndCode() {
    // Handed to the page and then compared with what the scan returns, so the code must survive
    // drawing and rendering unchanged.
    const QString payload = invoiceQrPayload(u"biz1"_s, u"AbC123xyz"_s, u"Ada Bakes"_s, u"0123456789"_s);
    const QByteArray pdf = await(buildInvoicePdf({cakeInvoice(), u"Ada Bakes"_s, u"0803 000 1111 · ada@bakes.ng"_s,
                                                  u"0123456789"_s, u"Talvik MFB"_s, u"Ada Bakes Ltd"_s, payload}));
    QVERIFY(pdf.startsWith("%PDF-"));
    QCOMPARE(talvik::test::pdfPageCount(pdf), 1);
    const QSizeF page = talvik::test::pdfPageSize(pdf);
    // A4 in PDF points, 1/72 inch each: 210 × 297 mm is 595.28 × 841.89. A difference below one
    // point is allowed for rounding.
    QVERIFY2(qAbs(page.width() - 595.28) < 1 && qAbs(page.height() - 841.89) < 1, qPrintable(u"%1 x %2"_s.arg(page.width()).arg(page.height())));
    const QString text = flat(talvik::test::pdfText(pdf));
    // 2 × ₦12,500.50 + 10 × ₦50 = ₦25,501.00; VAT 7.5 % = ₦1,912.57 (the half kobo cut); total ₦27,413.57.
    for (const QString &want : {u"Ada Bakes"_s, u"0803 000 1111 · ada@bakes.ng"_s, u"BILLED TO"_s, u"Kemi Daro"_s,
                                u"NUMBER"_s, u"INV-2026-ABC123"_s, u"DATE"_s, u"5 Mar 2026"_s, u"DESCRIPTION"_s, u"UNIT PRICE"_s,
                                u"Chocolate cake"_s, u"NGN 12,500.50"_s, u"NGN 25,001.00"_s, u"Candles"_s, u"NGN 500.00"_s,
                                u"Subtotal"_s, u"NGN 25,501.00"_s, u"VAT (7.5%)"_s, u"NGN 1,912.57"_s, u"Total"_s,
                                u"NGN 27,413.57"_s, u"Bank transfer to"_s, u"012 345 6789"_s, u"Talvik MFB · Ada Bakes Ltd"_s,
                                u"Payment due on receipt. Quote INV-2026-ABC123 as the reference."_s, u"Scan to pay"_s})
      QVERIFY2(text.contains(want), qPrintable(want + u" not in: "_s + text));
    // Letter-spaced headings can be extracted with a space between the letters, so either form
    // counts.
    QVERIFY2(text.contains(u"INVOICE"_s) || text.contains(u"I N V O I C E"_s), qPrintable(text));
    const QList<QImage> pages = talvik::test::renderPdfPages(pdf, 200);
    // The count is checked before `front()`, which needs at least one page.
    QCOMPARE(pages.size(), 1);
    QCOMPARE(talvik::test::readQrCode(pages.front()), payload);
  }

  void aQuotationIsWordedAsOne() {
    // No account is given, so the payload has no account number, yet the page must still offer
    // "Scan to pay".
    const QString payload = invoiceQrPayload(u"biz1"_s, u"AbC123xyz"_s, u"Ada Bakes"_s, QString());
    KesuBusinessInvoice doc = cakeInvoice(BusinessDocumentKind::quotation, 0);
    doc.number = u"QUO-2026-ABC123"_s;
    const QString text = flat(talvik::test::pdfText(await(buildInvoicePdf({doc, u"Ada Bakes"_s, {}, {}, {}, {}, payload}))));
    for (const QString &want : {u"QUOTATION FOR"_s, u"Valid for 30 days from the date above."_s, u"Scan to pay"_s})
      QVERIFY2(text.contains(want), qPrintable(want + u" not in: "_s + text));
    // Spaced letters again; `flat` makes the wider gap between words a single space, so the words
    // run together as single letters.
    QVERIFY2(text.contains(u"TO ACCEPT AND PAY"_s) || text.contains(u"T O A C C E P T"_s), qPrintable(text));
    // No VAT row at 0 and no transfer details without an account.
    QVERIFY(!text.contains(u"VAT"_s));
    QVERIFY(!text.contains(u"Bank transfer to"_s));
  }

  // No account and no code: one closing line, no box; the page's defaults for missing names and lines.
  void withoutAccountOrCodeThePageEndsWithOneLine() {
    // Has no customer, lines or kind set, so the page must fill in for them.
    KesuBusinessInvoice doc;
    doc.id = u"x1"_s;
    doc.number = u"INV-2026-X1"_s;
    doc.amountKobo = 150000;
    doc.createdAt = QDateTime(QDate(2026, 12, 1), QTime(9, 0));
    // Without lines the subtotal falls back to `amountKobo`; otherwise it would be 0 and the page
    // would ask for nothing.
    QCOMPARE(doc.subtotalKobo(), qint64(150000));
    const QString text = flat(talvik::test::pdfText(await(buildInvoicePdf({doc, {}, {}, {}, {}, {}, {}}))));
    // The dash stands where the customer's name would be, and "Amount due 1 NGN 1,500.00" is one
    // row made up for the missing lines: quantity 1 at the full amount.
    for (const QString &want : {u"Talvik Business"_s, u"DATE - INV-2026-X1"_s, u"Amount due 1 NGN 1,500.00"_s, u"NGN 1,500.00"_s, u"Payment is due on receipt."_s})
      QVERIFY2(text.contains(want), qPrintable(want + u" not in: "_s + text));
    QVERIFY(!text.contains(u"Scan to pay"_s));
    QVERIFY(!text.contains(u"Quote INV"_s));
    KesuBusinessInvoice quote = doc;
    quote.kind = BusinessDocumentKind::quotation;
    QVERIFY(flat(talvik::test::pdfText(await(buildInvoicePdf({quote, {}, {}, {}, {}, {}, {}})))).contains(u"This quotation is valid for 30 days."_s));
    // A letter gets the same closing line as an invoice; only the quotation has its own wording
    // here.
    KesuBusinessInvoice letter = doc;
    letter.kind = BusinessDocumentKind::letter;
    QVERIFY(flat(talvik::test::pdfText(await(buildInvoicePdf({letter, {}, {}, {}, {}, {}, {}})))).contains(u"Payment is due on receipt."_s));
  }

  // A long invoice runs onto further pages rather than losing lines.
  void manyLinesContinueOnAnotherPage() {
    KesuBusinessInvoice doc = cakeInvoice();
    doc.lineItems.clear();
    // 40 lines of 10000 kobo make 400000, the NGN 4,000.00 looked for below. `amountKobo` still
    // holds the cake total, so that figure has to come from the lines.
    for (int i = 1; i <= 40; ++i) doc.lineItems << InvoiceLineItem{u"Tray %1"_s.arg(i), 1, 10000};
    const QByteArray pdf = await(buildInvoicePdf({doc, u"Ada Bakes"_s, {}, u"0123456789"_s, {}, {}, {}}));
    QVERIFY(talvik::test::pdfPageCount(pdf) >= 2);
    const QString text = flat(talvik::test::pdfText(pdf));
    // The space after the number matters: without it "Tray 1" would also match "Tray 10" and a
    // lost first line would go unnoticed.
    QVERIFY(text.contains(u"Tray 1 "_s));
    QVERIFY(text.contains(u"Tray 40 "_s));
    QVERIFY(text.contains(u"NGN 4,000.00"_s));
  }
};

TALVIK_TEST(InvoicePdfTest)
#include "tst_invoice_pdf.moc"
