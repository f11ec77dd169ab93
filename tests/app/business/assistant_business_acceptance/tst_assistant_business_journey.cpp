// Three people at the app in processes of their own over one cloud folder, through the business side of
// the assistant in the order a business meets it. Ada fills in her business's details and logo in her
// workspace and, from its Operations tab, exports a branded invoice PDF and a Word letter that Kesu
// writes, and bills Chidi ₦1,500 from her wallet card; Chidi pays its QR from his wallet, and her QR,
// desk and wallet card show it paid. A task she adds in the assistant's planner comes back as Kesu's
// reminder in her chat with Kesu once the cloud's clock reaches it. Bola works through the selling track
// to its certificate, which Ada sees on his profile until staff withdraw it.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "../../learning/journey/learn_peer.h"
#include "../desk_acceptance/desk_peer.h"
#include "assistant_business_peer.h"
#include "cloud/api_client.h"
#include "cloud/local/accounts/staff_grant.h"
#include "cloud/local/local_cloud.h"
#include "cloud/local/triggers/planner.h"
#include "kit/clock.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/pdf_reading.h"
#include "support/peer_process.h"
#include "support/test_main.h"

using kit::test::await;
using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;
using namespace Qt::StringLiterals;

TALVIK_TEST_CHILD(assistantBusinessPerson, assistant_business_acceptance::personMain)

namespace business_journey {

QString programOutput(const QString &program, const QStringList &arguments) {
  QProcess p;
  p.start(program, arguments);
  if (!p.waitForFinished(30000)) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

QByteArray bytesOf(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The pictures pdfimages finds in the file, as "<width>x<height>".
QStringList picturesIn(const QString &pdf) {
  QStringList sizes;
  const QStringList lines = programOutput(u"pdfimages"_s, {u"-list"_s, pdf}).split(u'\n');
  for (const QString &line : lines.mid(2)) {
    const QStringList columns = line.simplified().split(u' ');
    if (columns.size() > 4) sizes << columns[3] + u"x"_s + columns[4];
  }
  return sizes;
}

// How many pixels of the first page, drawn in colour, are the logo's magenta.
int magentaPixels(const QByteArray &pdf) {
  const QList<QImage> pages = talvik::test::renderPdfPages(pdf, 72, true);
  if (pages.isEmpty()) return -1;
  const QImage page = pages.first().convertToFormat(QImage::Format_RGB32);
  int n = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) {
      const QColor c = page.pixelColor(x, y);
      if (c.red() > 225 && c.green() < 30 && c.blue() > 225) ++n;
    }
  return n;
}

}  // namespace business_journey

class AssistantBusinessJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  void adaRunsHerBusinessWithKesuAndBolaEarnsHisCertificate() {
    for (const char *tool : {"pdftotext", "pdfimages", "pdftoppm", "unzip"})
      if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) QSKIP("poppler-utils or unzip is not installed");
    // This process's cloud keeps its timed jobs on a test clock, which starts at the apps' time and
    // moves only when the test moves it.
    CloudTestbed bed(talvik::test::CloudTestbedOptions{true, true, {}});
    bed.clock()->setNow(QDateTime::currentDateTimeUtc());
    const QString ada = signedUpPerson(bed, u"ada"_s, u"Ada"_s, u"ada_obi"_s);
    const QString chidi = signedUpPerson(bed, u"chidi"_s, u"Chidi"_s, u"chidi_o"_s);
    const QString bola = signedUpPerson(bed, u"bola"_s, u"Bola"_s, u"bola_ade"_s);
    signedUpPerson(bed, u"staff"_s, u"Sam"_s, u"sam_ops"_s);
    cloud::local::grantStaff(bed.cloud().store(), bed.cloud().accounts(), CloudTestbed::emailOf(u"staff"_s), u"ops"_s);
    await(bed.admin().doc(u"users/"_s + chidi).set(kit::Map{{"emailVerified", true}}, cloud::SetOptions::mergeAll()));
    // Ada's business is registered (its public page), which the business wallet's consent asks for.
    await(bed.admin().doc(u"businessProfiles/"_s + ada).set({{u"businessName"_s, u"Ada Bakes"_s}}));
    desk_acceptance::fundWallet(bed, chidi, 500000);
    learn_acceptance::seedSellingShop(bed, bola, chidi);
    QTemporaryDir files;
    QImage logo(64, 64, QImage::Format_RGB32);
    logo.fill(QColor(255, 0, 255));
    QVERIFY(logo.save(files.filePath(u"Logo.PNG"_s), "PNG"));

    PeerProcess adaApp({bed.folder(), u"assistantBusinessPerson"_s, {}, {}, {}});
    PeerProcess chidiApp({bed.folder(), u"assistantBusinessPerson"_s, {}, {}, {}});
    PeerProcess bolaApp({bed.folder(), u"assistantBusinessPerson"_s, {}, {}, {}});
    QVERIFY(adaApp.start());
    QVERIFY(chidiApp.start());
    QVERIFY(bolaApp.start());
    QCOMPARE(atHome(adaApp, u"ada"_s), u"ok "_s + ada);
    QCOMPARE(atHome(chidiApp, u"chidi"_s), u"ok "_s + chidi);
    QCOMPARE(atHome(bolaApp, u"bola"_s), u"ok "_s + bola);

    // Her details and logo, through the workspace's form and the file dialog.
    QCOMPARE(told(adaApp, u"workspace workspace"_s), u"ok Business"_s);
    QCOMPARE(told(adaApp, u"workspace details Ada Bakes|Bakery|0803 000 1111|hello@adabakes.ng|12 Allen Avenue, Ikeja"_s),
             u"ok Ada Bakes"_s);
    QCOMPARE(told(adaApp, u"workspace logo "_s + files.filePath(u"Logo.PNG"_s)), u"ok logo"_s);

    // On the Operations tab of the same workspace, the invoice Kesu writes, downloaded as her branded
    // PDF: her name and trade, her contacts, her logo.
    const QString invoice = told(adaApp, u"desk write Invoice pdf "_s + files.path() +
                                             u" An invoice for Chidi Okafor: one birthday cake at 1,500 naira, due on delivery"_s);
    QVERIFY2(invoice.startsWith(u"ok ada-bakes-invoice-"_s) && invoice.endsWith(u".pdf"_s), qPrintable(invoice));
    const QString invoicePdf = files.filePath(invoice.mid(3));
    const QString invoiceText = talvik::test::pdfText(business_journey::bytesOf(invoicePdf));
    QVERIFY2(invoiceText.contains(u"Ada Bakes"_s) && invoiceText.contains(u"Bakery"_s) && invoiceText.contains(u"12 Allen Avenue, Ikeja"_s) &&
                 invoiceText.contains(u"Chidi"_s),
             qPrintable(invoiceText));
    QVERIFY2(business_journey::picturesIn(invoicePdf).contains(u"64x64"_s), qPrintable(business_journey::picturesIn(invoicePdf).join(u' ')));
    QVERIFY(business_journey::magentaPixels(business_journey::bytesOf(invoicePdf)) > 1000);
    // The letter, as a Word file.
    const QString letter = told(adaApp, u"desk write Letter word "_s + files.path() + u" A letter to Chidi Okafor thanking him for his order"_s);
    QVERIFY2(letter.startsWith(u"ok ada-bakes-formal-letter-"_s) && letter.endsWith(u".docx"_s), qPrintable(letter));
    const QString body = business_journey::programOutput(u"unzip"_s, {u"-p"_s, files.filePath(letter.mid(3)), u"word/document.xml"_s});
    QVERIFY2(body.contains(u"<w:body>"_s) && body.contains(u"Chidi"_s), qPrintable(body.left(300)));

    // A bill from her business wallet card, paid from Chidi's wallet.
    const QString walletOn = told(adaApp, u"desk wallet-on"_s);
    QVERIFY2(walletOn.startsWith(u"ok "_s), qPrintable(walletOn));
    QCOMPARE(told(adaApp, u"top"_s), u"ok home"_s);
    QCOMPARE(told(adaApp, u"workspace workspace"_s), u"ok Ada Bakes"_s);
    QCOMPARE(told(adaApp, u"workspace wallet-card ₦0.00"_s), u"ok Business wallet | ₦0.00"_s);
    const QString issued = told(adaApp, u"send-bill 1500 Chidi Okafor"_s);
    QVERIFY2(issued.startsWith(u"ok ₦1,500.00 {"_s), qPrintable(issued));
    QCOMPARE(told(chidiApp, u"desk set-pin 2580"_s), u"ok pin set"_s);
    const QString paid = told(chidiApp, u"desk pay 2580 "_s + issued.section(u' ', 2));
    QVERIFY2(paid.startsWith(u"ok INV-"_s) && paid.contains(u" paid: ₦1,500.00."_s), qPrintable(paid));
    const QString number = paid.section(u' ', 1, 1);
    QCOMPARE(told(adaApp, u"desk qr-paid"_s), u"ok Paid | ₦1,500.00 | "_s + number + u" · paid into your business wallet"_s);
    // The card under the dialog rose by what came in less the 1.5 % merchant fee.
    QCOMPARE(told(adaApp, u"workspace wallet-card ₦1,477.50"_s), u"ok Business wallet | ₦1,477.50"_s);
    QCOMPARE(told(adaApp, u"top"_s), u"ok home"_s);
    QCOMPARE(told(adaApp, u"desk desk"_s), u"ok "_s + number + u" Paid"_s);

    // A task for tomorrow afternoon in her planner.
    const QDateTime due(QDate::currentDate().addDays(1), QTime(14, 20));
    const QString when = QLocale().toString(due, u"ddd d MMM, HH:mm"_s);
    const QString added = told(adaApp, u"planner "_s + due.toString(Qt::ISODate) + u" Order flour for the weekend"_s);
    QVERIFY2(added.contains(u"Added. Kesu will remind you at "_s + when + u"."_s), qPrintable(added));
    QCOMPARE(told(adaApp, u"top"_s), u"ok home"_s);
    QVERIFY(told(adaApp, u"chat inbox"_s).startsWith(u"ok "_s));
    // Every process on the folder runs the planner's job each minute of its own clock; the apps' clocks
    // are the machine's, this one's is set to ten minutes before the task falls due and run on through
    // it, so that the reminder goes out from this cloud's job.
    bed.clock()->setNow(due.addSecs(-10 * 60).toUTC());
    bed.clock()->advance(std::chrono::minutes(11));
    QCOMPARE(told(adaApp, u"chat open-row Kesu"_s), u"ok chat Kesu"_s);
    const QString reminder = u"Reminder: Order flour for the weekend is due "_s +
                             QLocale(QLocale::English).toString(due, u"ddd d MMM, HH:mm"_s) + u"."_s;
    const QString seen = told(adaApp, u"chat sees "_s + reminder);
    QVERIFY2(seen.startsWith(u"ok sees "_s) && seen.endsWith(reminder), qPrintable(seen));
    // Sent at the task's due minute of this cloud's clock.
    const auto sent = bed.cloud().store().get(u"chats/%1/messages/%2"_s.arg(cloud::local::planner::chatIdOf(ada), idIn(seen)),
                                              cloud::local::Caller::serverRights());
    QVERIFY(sent);
    QCOMPARE(sent->data.value(u"serverTime"_s).asDateTime(), due);

    // Bola's track to its certificate, which Ada sees on his profile until staff withdraw it.
    QCOMPARE(told(bolaApp, u"learn module selling|selling-shelf"_s), u"ok passed module"_s);
    QCOMPARE(told(bolaApp, u"learn module selling|selling-team"_s), u"ok passed module"_s);
    QCOMPARE(told(bolaApp, u"learn module selling|selling-money"_s), u"ok passed module"_s);
    const QString exam = told(bolaApp, u"learn exam selling|bola adeyemi"_s);
    QVERIFY2(exam.startsWith(u"ok passed TLV-S-"_s), qPrintable(exam));
    const QString certificate = exam.section(u' ', 2, 2);
    QCOMPARE(told(adaApp, u"top"_s), u"ok home"_s);
    QCOMPARE(told(adaApp, u"learn certificates "_s + bola + u"|"_s + certificate), u"ok "_s + certificate);
    bed.signInAs(u"staff"_s);
    QCOMPARE(await(bed.api().post(u"/admin/learn/certificates/"_s + certificate, kit::Map{{"action", "revoke"}, {"reason", "Sat by someone else"}})).status, 200);
    QCOMPARE(told(adaApp, u"learn certificates "_s + bola + u"|"_s), u"ok none"_s);

    QVERIFY(adaApp.finish());
    QVERIFY(chidiApp.finish());
    QVERIFY(bolaApp.finish());
  }
};

TALVIK_TEST(AssistantBusinessJourneyTest)
#include "tst_assistant_business_journey.moc"
