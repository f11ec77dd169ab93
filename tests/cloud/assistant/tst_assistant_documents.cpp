// A complete draft comes back as a PDF the person can open: rendered by the branded renderer, kept in
// their own document folder, and only for a draft with nothing left to fill in.
#include <QBuffer>
#include <QImage>
#include <QTest>

#include "cloud/local/files/files.h"
#include "cloud/storage/storage_location.h"
#include "support/cloud_testbed.h"
#include "support/pdf_reading.h"
#include "support/test_main.h"
#include "../wallet/wallet_driver.h"

using talvik::test::CloudTestbed;
using wallettest::Driver;

// Both tests post prompts to the chat endpoint as a signed-in user, then check the reply's
// documents against the PDFs kept under that user's kesu_documents folder. Each test builds its
// own testbed and seeds the profile data before the first prompt.
class AssistantDocumentsTest : public QObject {
  Q_OBJECT
 private slots:
  // The order of prompts matters: the complete letter leaves one file, so a count that is still
  // one after the incomplete invoice shows that the second prompt stored nothing.
  void aCompleteDraftComesAsAPdf() {
    CloudTestbed bed;
    Driver drive{bed.cloud()};
    const QString ada = bed.signInAs("ada");
    bed.cloud().store().commit({cloud::local::Write::set("users/" + ada, {{"displayName", "Ada Obi"}}, true)},
                               cloud::local::Caller::serverRights());
    // A reply without JSON becomes an empty map, so a failed call shows up in the checks on its
    // fields.
    const auto ask = [&](const QString &prompt) {
      const auto r = drive.call(ada, "POST", QStringLiteral("/api/ai/chat"), kit::Map{{"prompt", prompt}, {"location", kit::Map{}}});
      return r.json ? r.json->asMap() : kit::Map{};
    };
    const kit::Map letter = ask("Write a letter to Bola Stores about the late delivery of our chairs");
    const kit::List documents = letter.value("documents").asList();
    // This must come before front(), which is undefined on an empty list; QCOMPARE leaves the test
    // when it fails.
    QCOMPARE(documents.size(), size_t(1));
    const kit::Map doc = documents.front().asMap();
    QCOMPARE(doc.value("title").asString(), QStringLiteral("Letter to Bola Stores"));
    QCOMPARE(doc.value("kind").asString(), QStringLiteral("letter"));
    QVERIFY(doc.value("filename").asString().endsWith(".pdf"));
    QVERIFY(cloud::isStorageLocation(QUrl(doc.value("url").asString())));
    const auto kept = bed.cloud().files().list("kesu_documents/" + ada + "/");
    QCOMPARE(kept.size(), size_t(1));
    QVERIFY(bed.cloud().files().read(kept.front().path)->startsWith("%PDF"));

    // A draft with blanks to fill in is not ready to print.
    const kit::Map blank = ask("Write an invoice");
    // The prompt gives no customer, items or amounts, so the reply is text that asks for them.
    QVERIFY(blank.value("answer").asString().contains("Fill in:"));
    QVERIFY(blank.value("documents").asList().empty());
    QCOMPARE(bed.cloud().files().list("kesu_documents/" + ada + "/").size(), size_t(1));
  }

  // A business's drafts are its own papers: the letter on its letterhead, in the design it saved, with
  // its logo (a 16-bit PNG here) and the letter's words; an invoice under its name; nowhere "TALVIK".
  void aBusinessDraftIsOnItsOwnPaper() {
    CloudTestbed bed;
    Driver drive{bed.cloud()};
    const QString ada = bed.signInAs("ada");
    const auto set = [&](const QString &path, const kit::Map &data) {
      bed.cloud().store().commit({cloud::local::Write::set(path, data, true)}, cloud::local::Caller::serverRights());
    };
    set("users/" + ada, {{"displayName", "Ada Obi"}});
    set("businessProfiles/" + ada, {{"businessName", "Ada Bakes"}, {"address", "12 Aminu Kano Crescent"}, {"status", "verified"}});
    set("aiBusinessProfiles/" + ada, {{"letterheadDesign", "meridian"}, {"brandColorHex", "#0B6E4F"}});
    // RGBA64 holds 16 bits per channel, which is what makes Qt write a 16-bit PNG; an 8-bit format
    // would fail the depth check below.
    QImage logo(48, 48, QImage::Format_RGBA64);
    logo.fill(QColor(0xF4, 0xB4, 0x00));
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    QVERIFY(logo.save(&out, "PNG"));
    // Offset 24 follows the 8-byte signature, the chunk's 4-byte length and 4-byte type, then 4
    // bytes each of width and height.
    QCOMPARE(int(uchar(png[24])), 16);  // the PNG's bit depth
    bed.cloud().files().put("business_brand/" + ada + "/logo", png, cloud::local::FileMetadata{"image/png", {}, {}});

    // Returns the bytes of the PDF a prompt produced, or an empty array on any failure, which the
    // callers' "%PDF" checks then catch. QVERIFY can't be used in here, since its bare return
    // doesn't fit a lambda that returns a value.
    const auto pdfOf = [&](const QString &prompt) {
      const auto r = drive.call(ada, "POST", QStringLiteral("/api/ai/chat"), kit::Map{{"prompt", prompt}, {"location", kit::Map{}}});
      const kit::List made = r.json ? r.json->asMap().value("documents").asList() : kit::List{};
      if (made.size() != 1) return QByteArray();
      const QString url = made.front().asMap().value("url").asString();
      // By the second call the folder also holds the letter, so the file is matched by the reply's
      // URL. The path may appear there encoded, with "/" as "%2F", or plain.
      for (const auto &f : bed.cloud().files().list("kesu_documents/" + ada + "/"))
        if (url.contains(QUrl::toPercentEncoding(f.path)) || url.contains(f.path)) return bed.cloud().files().read(f.path).value_or(QByteArray());
      return QByteArray();
    };
    const QByteArray letter = pdfOf("Write a letter to Bola Stores about the late delivery of our chairs");
    QVERIFY(letter.startsWith("%PDF"));
    const QString text = talvik::test::pdfText(letter);
    for (const char *shown : {"Ada Bakes", "12 Aminu Kano Crescent", "Dear Bola Stores,", "the late delivery of our chairs", "Ada Bakes"})
      QVERIFY2(text.contains(QString::fromUtf8(shown)), qPrintable(text));
    // "# Letter" in the text would mean a Markdown heading was printed raw.
    QVERIFY2(!text.contains("TALVIK") && !text.contains("# Letter"), qPrintable(text));
    const QImage page = talvik::test::renderPdfPages(letter, 72, true).value(0);
    QVERIFY(!page.isNull());
    // The tolerance absorbs rendering differences: for 0B6E4F (11, 110, 79) it accepts red up to
    // 50, green 71 to 149 and blue 40 to 118, so white paper fails.
    const auto near = [](const QColor &a, const QColor &b) {
      return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 && qAbs(a.blue() - b.blue()) < 40;
    };
    QVERIFY(near(page.pixelColor(8, page.height() / 2), QColor(0x0B, 0x6E, 0x4F)));  // Meridian's bar down the left
    QVERIFY2(talvik::test::pdfImageCount(letter) >= 1, "the logo is on the letterhead");

    // Customer, quantity, price and due date are all given, so this invoice has no blanks and
    // yields a PDF.
    const QByteArray invoice = pdfOf("Make an invoice for Bola Stores for 2 cakes at 15000 due Friday");
    QVERIFY(invoice.startsWith("%PDF"));
    const QString invoiceText = talvik::test::pdfText(invoice);
    QVERIFY2(invoiceText.contains("Ada Bakes") && !invoiceText.contains("TALVIK"), qPrintable(invoiceText));
    QVERIFY2(talvik::test::pdfImageCount(invoice) >= 1, "the logo is on the invoice");
  }
};

// The .moc include after this is needed because the Q_OBJECT class is declared in a .cpp file.
TALVIK_TEST(AssistantDocumentsTest)
#include "tst_assistant_documents.moc"
