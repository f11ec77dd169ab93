/*
 * Builds PDFs from Markdown, brand and payment details, then reads them back with poppler's
 * command-line tools, which must be installed. Each document goes through build, which waits for
 * the asynchronous result, and into a Pdf, which stores the bytes in a temporary file and runs one
 * tool per question. The checks look at text, page count, link targets and embedded fonts, not at
 * the drawn picture. Brand colour, tint and theme are checked without a document.
 */
#include "kit/documents/markdown_pdf.h"
#include "kit/errors.h"
#include "support/test_main.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace kit::documents;
using namespace Qt::StringLiterals;

namespace {

// The tests never scan the code, so a plain black square of 40 by 40 pixels, encoded as PNG, is
// enough to switch the payment block on.
QByteArray pngQr() {
  QImage image(40, 40, QImage::Format_RGB32);
  image.fill(Qt::black);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Reads a PDF back with poppler's tools.
class Pdf {
 public:
  // The file object is local, so leaving the constructor closes and flushes it before an outside
  // tool opens the path. The folder is a member and keeps the file until this object goes.
  explicit Pdf(const QByteArray &bytes) {
    path = dir.filePath(u"doc.pdf"_s);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
  }
  QString run(const QString &program, QStringList args) const {
    args << path;
    // pdftotext writes to a file unless its output is named "-", and that must come after the
    // input path. The other tools print to standard output by themselves.
    if (program == u"pdftotext"_s) args << u"-"_s;
    QProcess p;
    p.start(program, args);
    // Also reached when the tool cannot be started. The message takes the place of the output, so
    // a failing check prints the cause.
    if (!p.waitForFinished(120000)) return u"<%1 did not finish>"_s.arg(program);
    return QString::fromUtf8(p.readAllStandardOutput());
  }
  QString text(int page = 0) const {
    // Page 0 means the whole document; page 2, for example, runs with "-f 2 -l 2".
    return page == 0 ? run(u"pdftotext"_s, {}) : run(u"pdftotext"_s, {u"-f"_s, QString::number(page), u"-l"_s, QString::number(page)});
  }
  int pages() const {
    // The label "Pages:" has six characters, so mid(6) leaves the padded number: "Pages:   3"
    // gives 3. Without such a line the result is -1, which no expected count matches.
    const QString info = run(u"pdfinfo"_s, {});
    for (const QString &line : info.split(u'\n'))
      if (line.startsWith(u"Pages:"_s)) return line.mid(6).trimmed().toInt();
    return -1;
  }
  QString urls() const { return run(u"pdfinfo"_s, {u"-url"_s}); }
  QString fonts() const { return run(u"pdffonts"_s, {}); }

 private:
  QTemporaryDir dir;
  QString path;
};

QByteArray build(const BusinessDocumentBrand &brand, const QString &markdown, const QString &type = u"Document"_s,
                 const PdfPaymentDetails &payment = {}) {
  return kit::test::await(buildMarkdownPdf(brand, markdown, type, payment), 120000);
}

BusinessDocumentBrand acme() {
  BusinessDocumentBrand brand;
  brand.businessName = u"  Acme Stores "_s;
  brand.headerLine1 = u"12 Marina Road, Lagos"_s;
  brand.headerLine2 = u"0801 234 5678  |  hello@acme.ng"_s;
  brand.brandColor = u"#1B5E20"_s;
  return brand;
}

// Numbers the paragraphs from 1 and parts them with blank lines, so that each is a paragraph of
// its own and a test can look for the last one by its number.
QString longBody(int paragraphs) {
  QStringList out;
  for (int i = 0; i < paragraphs; ++i)
    out << u"Paragraph %1 holds enough words to wrap over several lines of the page, so that the body runs on "
           "and on and the layout must carry it to the next page without losing a line of it."_s.arg(i + 1);
  return out.join(u"\n\n"_s);
}

}  // namespace

class MarkdownPdfTest : public QObject {
  Q_OBJECT
 private slots:
  // One document with every part at once: title, details, banner-free heading, table, list,
  // closing chat sentence and full payment block.
  void brandedQuotation() {
    PdfPaymentDetails pay;
    pay.walletQr = pngQr();
    pay.accountNumber = u"0123456789"_s;
    pay.bankName = u"Wema Bank"_s;
    pay.accountName = u"Acme Stores"_s;
    pay.backupAccountNumber = u"98765432101"_s;
    pay.cardPaymentLink = u"https://pay.example.com/acme/42"_s;
    const Pdf pdf(build(acme(),
                        u"# Quotation\n**Date:** 17 December 2026\n**Client:** Bola \u2018Ade\u2019\n\n"
                        "## Items\n| Item | Qty | Amount |\n|---|---|---|\n| Rice bag | 2 | \u20A680,000 |\n"
                        "| Grand total | | \u20A680,000 |\n\n- Valid for **7 days**\n\n"
                        "Ask me if you need more information."_s,
                        u"Quotation"_s, pay));
    QCOMPARE(pdf.pages(), 1);
    // pdftotext writes the holder line's double spaces as single ones.
    const QString text = pdf.text();
    // Several of these differ from the input: the naira sign prints as NGN, the curly quotes as
    // straight ones, and the ten-digit account 0123456789 is grouped as 012 345 6789, while the
    // eleven-digit backup stays in one piece.
    for (const QString &expected :
         {u"Acme Stores"_s, u"Powered by Talvik"_s, u"QUOTATION"_s, u"12 Marina Road, Lagos"_s, u"Date"_s,
          u"17 December 2026"_s, u"Bola 'Ade'"_s, u"Rice bag"_s, u"NGN 80,000"_s, u"Grand total"_s, u"Valid for 7 days"_s,
          u"SCAN TO PAY WITH TALVIK WALLET"_s, u"012 345 6789"_s, u"Wema Bank - Acme Stores"_s, u"98765432101"_s,
          u"Flutterwave MFB - Acme Stores"_s, u"pay.example.com/acme/42"_s, u"Page 1 of 1"_s})
      QVERIFY2(text.contains(expected), qPrintable(expected + u" missing from:\n"_s + text));
    QVERIFY(!text.contains(u"Ask me"_s, Qt::CaseInsensitive));
    // The card link is printed without its scheme, but the clickable target must still be the full
    // address.
    QVERIFY(!text.contains(u"https://"_s));
    QVERIFY(!text.contains(u"**"_s));
    QVERIFY2(pdf.urls().contains(u"https://pay.example.com/acme/42"_s), qPrintable(pdf.urls()));
    QVERIFY2(pdf.fonts().contains(u"Quicksand-Bold"_s), qPrintable(pdf.fonts()));
  }

  // Pages after the first repeat a header with the brand and the label; every page counts in its footer;
  // a table that runs over a page break repeats its header row.
  void pagesHeadersAndFooters() {
    // Forty rows after twelve long paragraphs push the table over a page break.
    QStringList rows{u"| Code | Description |"_s, u"|---|---|"_s};
    for (int i = 1; i <= 40; ++i) rows << u"| C%1 | Line %1 of the schedule |"_s.arg(i);
    const Pdf pdf(build(BusinessDocumentBrand{}, longBody(12) + u"\n\n"_s + rows.join(u'\n'), u"Letter"_s));
    QCOMPARE(pdf.pages(), 3);
    const QString first = pdf.text(1);
    QVERIFY(first.contains(u"Page 1 of 3"_s));
    QVERIFY(first.contains(u"Prepared with Kesu on Talvik"_s));
    // The label belongs to the header of later pages; neither the paragraphs nor the rows contain
    // the word, so finding it on page 1 would mean that header was printed there.
    QVERIFY2(!first.contains(u"Letter"_s), qPrintable(first));
    for (int page : {2, 3}) {
      const QString text = pdf.text(page);
      QVERIFY2(text.contains(u"TALVIK"_s) && text.contains(u"Letter"_s), qPrintable(text));
      QVERIFY(text.contains(u"Page %1 of 3"_s.arg(page)));
      // The word stands only in the table's header row, so its presence on both pages 2 and 3
      // shows the row was printed again.
      QVERIFY2(text.contains(u"Description"_s), qPrintable(text));
    }
    const QString all = pdf.text();
    // The last paragraph and the last row must both be there, so nothing was lost at the end of
    // either part.
    QVERIFY(all.contains(u"Paragraph 12 holds"_s));
    QVERIFY(all.contains(u"Line 40 of the schedule"_s));
  }

  void paymentLines_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("backup");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    // The backup account depends on the main one: it is given here, yet neither its digits nor its
    // bank may appear. The QR part stands without them.
    QTest::newRow("no account leaves out both accounts")
        << QString() << u"0123456789"_s << QString() << QStringList{u"SCAN TO PAY"_s}
        << QStringList{u"OR TRANSFER FROM ANY BANK"_s, u"012 345 6789"_s, u"Flutterwave"_s, u"OR PAY BY CARD"_s};
    // Only the grouping for ten digits is skipped; the card part appears because a link is given.
    QTest::newRow("11 digits unchanged")
        << u"01234567890"_s << QString() << u"https://x.ng/p"_s
        << QStringList{u"01234567890"_s, u"OR PAY BY CARD ONLINE"_s, u"x.ng/p"_s} << QStringList{u"Flutterwave"_s};
  }
  void paymentLines() {
    QFETCH(QString, account);
    QFETCH(QString, backup);
    QFETCH(QString, link);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    PdfPaymentDetails pay;
    pay.walletQr = pngQr();
    pay.accountNumber = account;
    pay.backupAccountNumber = backup;
    pay.cardPaymentLink = link;
    const QString text = Pdf(build(acme(), u"Body"_s, u"Invoice"_s, pay)).text();
    for (const QString &s : present) QVERIFY2(text.contains(s), qPrintable(s + u" missing:\n"_s + text));
    for (const QString &s : absent) QVERIFY2(!text.contains(s), qPrintable(s + u" present:\n"_s + text));
  }

  // The QR picture decides on the whole block: an account number alone prints nothing of it.
  void noPaymentBlockWithoutQr() {
    PdfPaymentDetails pay;
    pay.accountNumber = u"0123456789"_s;
    QVERIFY(!Pdf(build(acme(), u"Body"_s, u"Invoice"_s, pay)).text().contains(u"SCAN TO PAY"_s));
  }

  // Every font the brand kit offers is embedded as itself, a TrueType font, in both weights.
  void fontKeys_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("font");
    // An empty or unknown key falls back to Quicksand and is no error.
    QTest::newRow("empty") << QString() << u"Quicksand"_s;
    QTest::newRow("unknown") << u"comicSans"_s << u"Quicksand"_s;
    QTest::newRow("inter") << u"inter"_s << u"Inter"_s;
    QTest::newRow("roboto") << u"roboto"_s << u"Roboto"_s;
    QTest::newRow("openSans") << u"openSans"_s << u"OpenSans"_s;
    QTest::newRow("montserrat") << u"montserrat"_s << u"Montserrat"_s;
    QTest::newRow("lora") << u"lora"_s << u"Lora"_s;
    QTest::newRow("merriweather") << u"merriweather"_s << u"Merriweather"_s;
    QTest::newRow("playfairDisplay") << u"playfairDisplay"_s << u"PlayfairDisplay"_s;
    // This key is served by a font of another name, so the file must show NotoSans.
    QTest::newRow("verdana") << u"verdana"_s << u"NotoSans"_s;
  }
  void fontKeys() {
    QFETCH(QString, key);
    QFETCH(QString, font);
    BusinessDocumentBrand brand = acme();
    brand.documentFontKey = key;
    // The heading, plain text and bold words make the document use both weights.
    const QString fonts = Pdf(build(brand, u"# Heading\n\nBody text with **bold** words."_s)).fonts();
    QStringList embedded;
    // pdffonts prints two heading lines first, which mid(2) skips. From each TrueType row the
    // first column is taken, and a subset prefix is cut off, so "ABCDEF+Lora-Bold" gives
    // "Lora-Bold".
    for (const QString &line : fonts.split(u'\n').mid(2))
      if (line.contains(u"TrueType"_s) && line.contains(u" yes "_s)) embedded << line.section(u' ', 0, 0).section(u'+', -1);
    QVERIFY2(!embedded.isEmpty(), qPrintable(fonts));
    for (const QString &name : embedded) QVERIFY2(name.startsWith(font), qPrintable(fonts));
    QVERIFY2(embedded.join(u' ').contains(u"Bold"_s), qPrintable(fonts));
  }

  void brandColours_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("colour");
    QTest::newRow("with hash") << u"#1b5e20"_s << u"#1b5e20"_s;
    QTest::newRow("without hash, upper case") << u" 1B5E20 "_s << u"#1b5e20"_s;
    // Anything but six digits falls back to the default colour, as empty text does; blanks around
    // a good value are ignored.
    QTest::newRow("five digits") << u"#1B5E2"_s << u"#006d9c"_s;
    QTest::newRow("empty") << QString() << u"#006d9c"_s;
  }
  void brandColours() {
    QFETCH(QString, text);
    QFETCH(QString, colour);
    QCOMPARE(resolveBrandColor(text).name(), colour);
  }

  // The result fits 12 percent of the colour laid over white: red is 255 - 0.12 * 255 = 224.4, or
  // e0, and green is 255 - 0.12 * 146 = 237.5, cut to ed.
  void tint() { QCOMPARE(tintOf(QColor(0x00, 0x6D, 0x9C)).name(), u"#e0edf3"_s); }

  void theme() {
    const PdfTheme theme = talvikPdfTheme();
    QVERIFY(!theme.regular.isEmpty());
    QVERIFY(!theme.bold.isEmpty());
    // Guards against one font being loaded for both weights, which would make bold text look
    // plain.
    QVERIFY(theme.regular != theme.bold);
  }
};

TALVIK_TEST(MarkdownPdfTest)
#include "tst_markdown_pdf.moc"
