// The owner of Ada Bakes and a customer, each at the app in a process of their own over one cloud folder:
// she gives the business its colour and logo, makes Meridian her letterhead, and from the customer's
// chat writes a letter in the composer. The customer's chat shows its card; the letter opens as a PDF at
// its public link, read from outside both apps: set on the letterhead in her colour, with her logo, the
// letter's text and its signature line.
#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "brand_peer.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/pdf_reading.h"
#include "support/peer_process.h"
#include "support/test_main.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;
using namespace Qt::StringLiterals;

TALVIK_TEST_CHILD(brandOwner, brand_acceptance::brandMain)

namespace {

bool brandNear(QColor a, QColor b) {
  return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24;
}

}  // namespace

class BrandJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  void theOwnersLetterOpensOnHerLetterhead() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, u"ada"_s, u"Ada"_s, u"ada"_s);
    const QString bola = signedUpPerson(bed, u"bola"_s, u"Bola"_s, u"bola_b"_s);
    for (const QString &uid : {ada, bola})
      kit::test::await(bed.admin().doc(u"users/"_s + uid).set(kit::Map{{"emailVerified", true}}, cloud::SetOptions::mergeAll()));
    kit::test::await(bed.admin().doc(u"businessProfiles/"_s + ada).set(
        {{u"businessName"_s, u"Ada Bakes"_s}, {u"status"_s, u"verified"_s}, {u"address"_s, u"12 Aminu Kano Crescent, Wuse 2, Abuja"_s}, {u"phoneNumber"_s, u"+2348031234567"_s}}));
    kit::test::await(bed.admin().doc(u"aiBusinessProfiles/"_s + ada).set({{u"businessName"_s, u"Ada Bakes"_s}}));
    QTemporaryDir dir;
    QImage mark(64, 64, QImage::Format_RGB32);
    mark.fill(QColor(0xF4, 0xB4, 0x00));
    const QString logo = dir.filePath(u"logo.png"_s);
    QVERIFY(mark.save(logo, "PNG"));

    PeerProcess adaApp({bed.folder(), u"brandOwner"_s, {}, {}, {}});
    PeerProcess bolaApp({bed.folder(), u"documentsPerson"_s, {}, {}, {}});
    QVERIFY(adaApp.start());
    QVERIFY(bolaApp.start());
    QCOMPARE(atHome(adaApp, u"ada"_s), u"ok "_s + ada);
    QCOMPARE(atHome(bolaApp, u"bola"_s), u"ok "_s + bola);
    QCOMPARE(told(adaApp, u"workspace"_s), u"ok workspace"_s);
    QCOMPARE(told(adaApp, u"colour #0B6E4F"_s), u"ok colour saved"_s);
    QCOMPARE(told(adaApp, u"logo "_s + logo), u"ok logo saved"_s);
    QCOMPARE(told(adaApp, u"default meridian"_s), u"ok Meridian is your default"_s);
    QCOMPARE(told(adaApp, u"top"_s), u"ok home"_s);

    // Bola writes to the bakery; Ada answers in the business chat with a letter.
    QCOMPARE(told(bolaApp, u"chat business-page "_s + ada), u"ok page Ada Bakes"_s);
    QVERIFY(told(bolaApp, u"chat message-business"_s).startsWith(u"ok "_s));
    QVERIFY(told(bolaApp, u"chat send Do your prices change in December?"_s).startsWith(u"ok sent "_s));
    QCOMPARE(told(adaApp, u"chat inbox"_s), u"ok list"_s);
    QCOMPARE(told(adaApp, u"chat open-row Bola · Ada Bakes"_s), u"ok chat Bola · Ada Bakes"_s);
    QVERIFY(told(adaApp, u"chat sees Do your prices change in December?"_s).startsWith(u"ok sees "_s));
    const QString made = told(adaApp, u"send-letter Price list for December | Dear customer,\\n\\nOur prices stay the same until January."_s);
    QVERIFY2(made.startsWith(u"ok LET-"_s), qPrintable(made));
    const QString publicId = made.section(u' ', 2, 2);
    const QString seen = told(bolaApp, u"card "_s + made.section(u' ', 1, 1) + u" Sent"_s);
    QVERIFY2(seen.startsWith(u"ok "_s) && seen.contains(u"Price list for December"_s), qPrintable(seen));

    // Someone else opens the link: the cloud's public page, without signing in.
    QString site = bed.api().baseUrl();
    site.chop(4);  // "/api"
    const cloud::ApiReply page = kit::test::await(bed.api().getBytes(site + u"/d/"_s + publicId));
    QCOMPARE(page.status, 200);
    const cloud::ApiReply pdf = kit::test::await(bed.api().getBytes(site + u"/d/"_s + publicId + u"/pdf"_s));
    QCOMPARE(pdf.status, 200);
    QVERIFY(pdf.raw.startsWith("%PDF-"));
    const QString text = talvik::test::pdfText(pdf.raw);
    for (const QString &shown : {u"Ada Bakes"_s, u"Wuse 2, Abuja"_s, u"Price list for December"_s, u"Our prices stay the same until January."_s,
                                 u"Ada Obi"_s, u"Director"_s, made.section(u' ', 1, 1)})
      QVERIFY2(text.contains(shown), qPrintable(shown + u" in "_s + text));
    QVERIFY2(!text.contains(u"template"_s, Qt::CaseInsensitive), qPrintable(text));
    const QImage first = talvik::test::renderPdfPages(pdf.raw, 72, true).value(0);
    QVERIFY(brandNear(first.pixelColor(8, first.height() / 2), QColor(0x0B, 0x6E, 0x4F)));  // Meridian's bar down the left
    QVERIFY(brandNear(first.pixelColor(101, 59), QColor(0xF4, 0xB4, 0x00)));                 // the logo in its dot
  }
};

TALVIK_TEST(BrandJourneyTest)
#include "tst_brand_journey.moc"
