// The business receipt: its number, method and words from a ledger entry, the business's name and seal,
// and the PDF on a page and on a POS roll read back with pdftotext.
#include <QBuffer>
#include <QPainter>
#include <QTest>

#include "app/business/counter/business_receipt.h"
#include "cloud/local/store/store.h"
#include "support/app_screen.h"
#include "support/pdf_reading.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using talvik::test::pdfPageCount;
using talvik::test::pdfPageSize;
using talvik::test::pdfText;
using talvik::test::pdfImageCount;
using talvik::test::renderPdfPages;

namespace business_receipt_tests {

// The base entry of these tests. Its amount, date and reference fix the words expected below:
// 1250000 kobo is N12,500.00, and 5 March 2025 with 7f3a-91bc42d0 gives RC-250305-91BC42D0. A test
// that changes one of them must change its expected words too.
ReceiptLedgerEntry receiptEntry(const QString &source, const QString &paidBy, const QString &description, const QString &narration = {}) {
  ReceiptLedgerEntry e;
  e.id = u"bt_1"_s;
  e.isInflow = true;
  e.amountKobo = 1250000;
  e.source = source;
  e.paidBy = paidBy;
  e.description = description;
  e.narration = narration;
  e.reference = u"7f3a-91bc42d0"_s;
  e.createdAt = QDateTime(QDate(2025, 3, 5), QTime(14, 7));
  return e;
}

// A logo no receipt draws by itself: a solid square of one colour.
QImage squareLogo(const QColor &colour) {
  QImage logo(120, 120, QImage::Format_RGB32);
  logo.fill(colour);
  return logo;
}

// Encodes in memory; PNG is lossless, so the uploaded picture keeps its size and colour.
QByteArray pngOf(const QImage &image) {
  QByteArray bytes;
  QBuffer out(&bytes);
  out.open(QIODevice::WriteOnly);
  image.save(&out, "PNG");
  return bytes;
}

// Pixels near `colour` inside `area` of a page.
int inkOf(const QImage &page, const QRect &area, const QColor &colour) {
  int n = 0;
  // QRect's bottom and right are the last pixels inside it, hence <=: a 70 by 70 area counts at
  // most 4900 pixels.
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = page.pixelColor(x, y);
      // The three channel differences are added up, so slight shifts from rendering still count.
      // Against orange (255, 111, 0), the pixel (250, 120, 10) differs by 24 and counts, while
      // white differs by 399 and does not.
      n += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) < 60;
    }
  return n;
}

}  // namespace business_receipt_tests

using business_receipt_tests::receiptEntry;
using business_receipt_tests::squareLogo;

// Checks the receipt from the inside out: first the plain functions for method, number, rows and
// identity, then the PDFs built from them, then the logo from its URL to the page. QTest runs a
// slot ending in _data first and feeds its rows to the slot of the same name.
class BusinessReceiptTest : public QObject {
  Q_OBJECT
 private slots:
  // The rows fix an order of precedence: a wallet source wins over paidBy, paidBy wins over the
  // description, the description's words count only when paidBy is empty, and Cash is what
  // remains.
  void theMethodComesFromPaidByOrTheWords_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("paidBy");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("method");
    QTest::newRow("hand, pos_card") << "manual" << "pos_card" << "Sale" << "Card (POS)";
    // The description speaks of a card, yet the recorded cash wins.
    QTest::newRow("hand, cash") << "manual" << "cash" << "Card payment" << "Cash";
    QTest::newRow("hand, bank_transfer") << "manual" << "bank_transfer" << "" << "Bank transfer";
    QTest::newRow("no paid-by, transfer words") << "manual" << "" << "Transfer from a customer" << "Bank transfer";
    QTest::newRow("no paid-by, sale") << "manual" << "" << "Sale" << "Cash";
    // The match is on any part of the text, so "pos" inside "Deposit" is enough; matching whole
    // words would change this row.
    QTest::newRow("pieces of words: dePOSit") << "manual" << "" << "Deposit from a customer" << "Card (POS)";
    // Money that came through the wallet is named so even though paidBy says cash.
    QTest::newRow("through the wallet") << "wallet" << "cash" << "Sale" << "Talvik wallet";
  }
  void theMethodComesFromPaidByOrTheWords() {
    QFETCH(QString, source);
    QFETCH(QString, paidBy);
    QFETCH(QString, description);
    QFETCH(QString, method);
    QCOMPARE(businessReceiptMethod(receiptEntry(source, paidBy, description)), method);
  }

  // The number is RC, the entry's date as yymmdd, and up to eight characters in capitals taken
  // from the end of the reference once all but letters and digits are dropped.
  void theNumberKeepsTheLastEightLettersAndDigits_data() {
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("number");
    // Without the hyphen the reference has twelve characters, 7f3a91bc42d0, and the last eight are
    // kept.
    QTest::newRow("long reference") << "7f3a-91bc42d0" << "bt_1" << "RC-250305-91BC42D0";
    // The id steps in only for an empty reference; one made of punctuation alone leaves nothing
    // after the last hyphen.
    QTest::newRow("only punctuation") << "-/-." << "bt_1" << "RC-250305-";
    // The underscore of the id is dropped like any other punctuation.
    QTest::newRow("empty reference uses the id") << "" << "bt_xyz" << "RC-250305-BTXYZ";
    // Six characters are neither padded nor filled up from the id.
    QTest::newRow("short code stays whole") << "ab12cd" << "bt_1" << "RC-250305-AB12CD";
  }
  void theNumberKeepsTheLastEightLettersAndDigits() {
    QFETCH(QString, reference);
    QFETCH(QString, id);
    QFETCH(QString, number);
    ReceiptLedgerEntry e = receiptEntry(u"manual"_s, {}, {});
    // Both are set because the base entry brings its own, which would hide the fallback from one
    // to the other.
    e.reference = reference;
    e.id = id;
    QCOMPARE(businessReceiptNumber(e), number);
  }

  void theWordsAndRowsOfAReceipt() {
    // A generic description gives no "For" row; a narration always wins.
    ReceiptLedgerEntry moneyIn = receiptEntry(u"manual"_s, u"cash"_s, u"MONEY IN"_s);
    // Without a counterparty there is no "Received from" row, as the labels below show.
    moneyIn.counterparty = {};
    BusinessReceiptData d = businessReceiptOf(moneyIn, {u"Ada Foods"_s, false, {}});
    QStringList labels;
    for (const BusinessReceiptRow &r : d.rows()) labels << r.label;
    // "MONEY IN" counts as generic in capitals too, so "For" is absent.
    QCOMPARE(labels, (QStringList{u"Receipt no."_s, u"Date"_s, u"Paid by"_s, u"Amount"_s}));
    QCOMPARE(d.rows().at(1).value, u"Mar 5, 2025 - 14:07"_s);
    QCOMPARE(d.summary(), u"Receipt from Ada Foods: N12,500.00.\nReceipt no. RC-250305-91BC42D0"_s);
    // A manual entry was only written down, so the footnote says the money did not pass through
    // Talvik; the counter sale further down gets the wallet wording.
    QCOMPARE(d.footnote(), u"Received by Ada Foods and recorded on Talvik. This payment did not pass through Talvik."_s);
    // The generic "Money in" gives way to the narration.
    QCOMPARE(businessReceiptDescription(receiptEntry(u"manual"_s, {}, u"Money in"_s, u"Two bags of rice"_s)), u"Two bags of rice"_s);

    // Sale lines give the items table and no "For" row, even with a description.
    ReceiptLedgerEntry sale = receiptEntry(u"counter"_s, {}, u"Bread and milk"_s);
    sale.counterparty = u"Chidi"_s;
    // Name, quantity, unit price and line total, in kobo. The total need not match the entry: the
    // summary below still takes N12,500.00 from amountKobo.
    sale.lines = {{u"Bread"_s, 2, 50000, 100000}};
    // An empty identity, so the fallback name "Talvik business" has to appear in the footnote and
    // the summary too.
    d = businessReceiptOf(sale, {});
    QCOMPARE(d.businessName, u"Talvik business"_s);
    labels.clear();
    for (const BusinessReceiptRow &r : d.rows()) labels << r.label;
    QCOMPARE(labels, (QStringList{u"Receipt no."_s, u"Date"_s, u"Received from"_s, u"Paid by"_s, u"Amount"_s}));
    QCOMPARE(d.itemRows().at(0).quantityAndPrice, u"2 x N500.00"_s);
    QCOMPARE(d.footnote(), u"Received into the Talvik wallet of Talvik business."_s);
    QVERIFY(d.summary().startsWith(u"Receipt from Talvik business: N12,500.00 received from Chidi."_s));

    // The number is replaced to bring in a space and a slash, which must each become an underscore
    // in the file name.
    d.receiptNumber = u"RC 25/03"_s;
    QCOMPARE(d.fileName(), u"receipt-RC_25_03.pdf"_s);
  }

  // Either field is enough: kycStatus "approved" or status "verified" makes the business verified,
  // whatever the other one says.
  void theBusinessIsVerifiedByItsStatus_data() {
    QTest::addColumn<kit::Map>("profile");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("verified");
    // The spaces around the name are trimmed as well.
    QTest::newRow("under review but status verified") << kit::Map{{"businessName", " Ada "}, {"kycStatus", "under_review"}, {"status", "verified"}} << "Ada" << true;
    QTest::newRow("approved whatever status says") << kit::Map{{"businessName", "Ada"}, {"kycStatus", "approved"}, {"status", "rejected"}} << "Ada" << true;
    QTest::newRow("status alone, pending") << kit::Map{{"businessName", "Ada"}, {"status", "pending"}} << "Ada" << false;
    // The fallback replaces only the name; the approval still counts.
    QTest::newRow("no name: the fallback") << kit::Map{{"kycStatus", "approved"}} << "Shop" << true;
    // One field of the wrong type discards the whole profile, so even the readable name "Ada"
    // gives way to the fallback.
    QTest::newRow("a status that is no text") << kit::Map{{"businessName", "Ada"}, {"status", 3}} << "Shop" << false;
  }
  void theBusinessIsVerifiedByItsStatus() {
    QFETCH(kit::Map, profile);
    QFETCH(QString, name);
    QFETCH(bool, verified);
    const BusinessIdentity id = businessIdentityOf(profile, u"Shop"_s);
    QCOMPARE(id.name, name);
    QCOMPARE(id.verified, verified);
    // A business without a profile is never verified.
    QCOMPARE(businessIdentityOf(std::nullopt, u"Shop"_s).verified, false);
  }

  void thePdfOnAPageAndOnARoll() {
    ReceiptLedgerEntry sale = receiptEntry(u"counter"_s, {}, u"Sale"_s);
    sale.counterparty = u"Chidi Okafor"_s;
    // The lines add up to the entry's amount: 2 x 50000 + 1150000 = 1250000 kobo.
    sale.lines = {{u"Bread"_s, 2, 50000, 100000}, {u"Malt"_s, 1, 1150000, 1150000}};
    const BusinessReceiptData d = businessReceiptOf(sale, {u"Ada Foods"_s, true, {}});

    const QByteArray page = kit::test::await(buildBusinessReceiptPdf(d, ReceiptPageFormat::a4()));
    QCOMPARE(pdfPageCount(page), 1);
    // Page sizes are fractions of points, so both sides are rounded before they are compared.
    QCOMPARE(qRound(pdfPageSize(page).height()), qRound(ReceiptPageFormat::a4().heightPt));
    // The font draws "fi" as one ligature glyph.
    const QString text = pdfText(page).simplified().replace(u"\uFB01"_s, u"fi"_s);
    for (const QString &part : {u"Ada Foods"_s, u"Talvik verified business"_s, u"RECEIPT"_s, u"RC-250305-91BC42D0"_s,
                                u"Amount received"_s, u"N12,500.00"_s, u"Qty x price"_s, u"2 x N500.00"_s, u"N1,000.00"_s,
                                u"Received from"_s, u"Chidi Okafor"_s, u"Talvik wallet"_s, u"For Ada Foods"_s,
                                u"Received into the Talvik wallet of Ada Foods."_s, u"Issued with Talvik - Connect. Chat. Pay."_s})
      QVERIFY2(text.contains(part), qPrintable(part + u" in "_s + text));

    const QByteArray roll = kit::test::await(buildBusinessReceiptPdf(d, ReceiptPageFormat::posRoll()));
    QCOMPARE(pdfPageCount(roll), 1);
    const QSizeF size = pdfPageSize(roll);
    QCOMPARE(qRound(size.width()), qRound(ReceiptPageFormat::posRoll().widthPt));
    // A roll has no fixed height: it follows the content, so only a plausible range in points is
    // checked, next to the exact width.
    QVERIFY2(size.height() > 200 && size.height() < 700, qPrintable(QString::number(size.height())));
    const QString rollText = pdfText(roll).simplified();
    for (const QString &part : {u"RECEIPT"_s, u"N12,500.00"_s, u"Bread"_s, u"2 x N500.00"_s, u"Paid by"_s, u"Thank you."_s,
                                u"Issued with Talvik"_s})
      QVERIFY2(rollText.contains(part), qPrintable(part + u" in "_s + rollText));
    // The roll carries the short closing line without the slogan that the page prints.
    QVERIFY(!rollText.contains(u"Connect. Chat. Pay."_s));

    // A receipt without items is shorter by exactly its item rows, and has no items header anywhere.
    BusinessReceiptData plain = d;
    // All else stays equal, so the difference in height can come only from the items.
    plain.lines.clear();
    const QByteArray plainRoll = kit::test::await(buildBusinessReceiptPdf(plain, ReceiptPageFormat::posRoll()));
    QVERIFY(pdfPageSize(plainRoll).height() < size.height());
    QVERIFY(!pdfText(plainRoll).contains(u"Bread"_s));
  }

  // The logo of the business's documents heads its receipts, on a page beside the name and on a roll
  // above it; a business without one gets the receipt as before.
  void theLogoHeadsTheReceipt() {
    ReceiptLedgerEntry sale = receiptEntry(u"counter"_s, {}, u"Sale"_s);
    BusinessReceiptData plain = businessReceiptOf(sale, {u"Ada Foods"_s, true, {}});
    const QColor orange(0xFF, 0x6F, 0x00);
    BusinessReceiptData branded = businessReceiptOf(sale, {u"Ada Foods"_s, true, squareLogo(orange)});
    QVERIFY(!branded.logo.isNull());
    const QByteArray without = kit::test::await(buildBusinessReceiptPdf(plain, ReceiptPageFormat::a4()));
    const QByteArray with = kit::test::await(buildBusinessReceiptPdf(branded, ReceiptPageFormat::a4()));
    // Compared with the plain receipt, not with a fixed number, so other pictures on the receipt
    // do not matter.
    QCOMPARE(pdfImageCount(with), pdfImageCount(without) + 1);
    QVERIFY(pdfText(with).contains(u"Ada Foods"_s));
    // Drawn in the head, at the left, in its own colour (100 dpi: a point is 1.39 pixels).
    const QImage page = renderPdfPages(with, 100, true).value(0);
    // value(0) gives a null image when no page was rendered, which has to fail here before pixels
    // are counted.
    QVERIFY(!page.isNull());
    // At 100 dpi the area starts about 40 points from the left and 36 from the top and is about 50
    // points wide. More than 2000 of its 4900 pixels must be orange.
    QVERIFY2(business_receipt_tests::inkOf(page, QRect(55, 50, 70, 70), orange) > 2000, "no logo in the head");
    // The same area without a logo has no orange at all, so the colour counted above can come only
    // from the logo.
    QCOMPARE(business_receipt_tests::inkOf(renderPdfPages(without, 100, true).value(0), QRect(55, 50, 70, 70), orange), 0);
    const QByteArray roll = kit::test::await(buildBusinessReceiptPdf(branded, ReceiptPageFormat::posRoll()));
    const QByteArray plainRoll = kit::test::await(buildBusinessReceiptPdf(plain, ReceiptPageFormat::posRoll()));
    QCOMPARE(pdfImageCount(roll), pdfImageCount(plainRoll) + 1);
    // On a roll the logo takes a band of its own above the name, so the paper gets longer.
    QVERIFY(pdfPageSize(roll).height() > pdfPageSize(plainRoll).height());
  }

  // Only a logo in the business's own logo folder is read, by its storage name.
  void theLogoComesOnlyFromTheBusinessesOwnFolder_data() {
    // An accepted URL gives the bare file name and a refused one an empty string; the business
    // asked for is biz1 in all rows.
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    // The folder's slashes are written as %2F and a query follows the name; both have to be dealt
    // with before the name is read.
    QTest::newRow("its own, with a version")
        << u"http://127.0.0.1:9/v0/b/x/o/ai-business-logos%2Fbiz1%2Flogo.png?alt=media&token=t&v=12"_s << u"logo.png"_s;
    QTest::newRow("its own, a jpeg") << u"http://127.0.0.1:9/files/ai-business-logos/biz1/logo.jpeg"_s << u"logo.jpeg"_s;
    QTest::newRow("another business's") << u"http://127.0.0.1:9/files/ai-business-logos/biz2/logo.png"_s << QString();
    // The right folder is not enough: the file itself must be the logo.
    QTest::newRow("another file of its folder") << u"http://127.0.0.1:9/files/ai-business-logos/biz1/secret.pdf"_s << QString();
    // The path begins in biz1 but its ".." leads to biz2, so comparing only its beginning would
    // not do.
    QTest::newRow("a climb out of the folder")
        << u"http://127.0.0.1:9/files/ai-business-logos/biz1/../biz2/logo.png"_s << QString();
    QTest::newRow("somewhere else") << u"https://example.com/logo.png"_s << QString();
    QTest::newRow("nothing") << QString() << QString();
  }
  void theLogoComesOnlyFromTheBusinessesOwnFolder() {
    QFETCH(QString, url);
    QFETCH(QString, name);
    QCOMPARE(businessLogoFileName(url, u"biz1"_s), name);
  }

  // A member of the team making a receipt gets the logo the owner uploaded for the documents.
  void theIdentityCarriesTheUploadedLogo() {
    talvik::test::AppScreenFixture f;
    const QString ada = f.bed.signInAs(u"ada"_s);
    const QImage logo = squareLogo(QColor(0x12, 0x80, 0x40));
    const QByteArray png = business_receipt_tests::pngOf(logo);
    // The folder carries the uid, the same id that loadBusinessIdentity is asked for below; under
    // another id the logo would be refused.
    auto ref = f.bed.storage().ref(u"ai-business-logos/%1/logo.png"_s.arg(ada));
    kit::test::await(ref.putData(png, cloud::SettableMetadata{u"image/png"_s, {}, {}}).result());
    const QString url = kit::test::await(ref.getDownloadURL());
    // The name and the logo's URL live in two documents, and the identity is put together from
    // both. The "&v=1" added to the URL must not keep the file from being found.
    f.bed.cloud().store().commit({cloud::local::Write::set(u"businessProfiles/"_s + ada, kit::Map{{"businessName", "Ada Foods"}}, true),
                                  cloud::local::Write::set(u"aiBusinessProfiles/"_s + ada, kit::Map{{"logoUrl", url + u"&v=1"_s}}, true)},
                                 cloud::local::Caller::serverRights());
    const BusinessIdentity identity = kit::test::await(loadBusinessIdentity(ada, u"Shop"_s));
    QCOMPARE(identity.name, u"Ada Foods"_s);
    // A logo of the uploaded size shows that the picture was fetched and decoded, not just that
    // its URL was found.
    QCOMPARE(identity.logo.size(), logo.size());
    // No logo kept: none, and the name as before.
    f.bed.cloud().store().commit({cloud::local::Write::set(u"aiBusinessProfiles/"_s + ada, kit::Map{{"logoUrl", ""}}, true)},
                                 cloud::local::Caller::serverRights());
    // An empty URL means no logo and is no error: the call still returns an identity.
    QVERIFY(kit::test::await(loadBusinessIdentity(ada, u"Shop"_s)).logo.isNull());
  }
};

TALVIK_TEST(BusinessReceiptTest)
#include "tst_business_receipt.moc"
