// People at the app in processes of their own over one cloud folder, with Kesu: Ada asks and sees her
// answer's usage line and the meter go down; attaches a scanned page, a PDF, a Word file and a table
// in a new chat, watches the reading job's lines, closes the app while it reads and opens it again to
// find the answer in the chat that asked; exports it to PDF, Word and slides; buys tokens with her PIN
// and is charged once; pays an order Kesu prepared at Bola's bakery while Bola's own app shows the
// money come in; speaks a prompt; and a second app of hers shows the conversation.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "../../../cloud/local/assistant/reading_fixtures.h"
#include "../../../cloud/wallet/wallet_driver.h"
#include "cloud/firestore/firestore.h"
#include "cloud/local/local_cloud.h"
#include "kesu_peer.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/pdf_reading.h"
#include "support/peer_process.h"
#include "support/test_main.h"
#include "support/wait.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;
using namespace Qt::StringLiterals;

TALVIK_TEST_CHILD(kesuPerson, kesu_acceptance::kesuMain)

namespace kesu_journey_tests {

void write(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(path));
}

// What a file in the zip holds ("" when the entry is not there).
QString zipEntry(const QString &zip, const QString &entry) {
  QProcess unzip;
  unzip.start(u"unzip"_s, {u"-p"_s, zip, entry});
  unzip.waitForFinished(30000);
  return unzip.exitCode() == 0 ? QString::fromUtf8(unzip.readAllStandardOutput()) : QString();
}

QStringList zipNames(const QString &zip) {
  QProcess unzip;
  unzip.start(u"unzip"_s, {u"-Z1"_s, zip});
  unzip.waitForFinished(30000);
  return QString::fromUtf8(unzip.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// The words of a document's XML, its tags taken out.
QString xmlWords(const QString &xml) {
  QString text = xml;
  text.replace(QRegularExpression(u"<[^>]*>"_s), u" "_s);
  return text.simplified();
}

// A reply's nth field ("ok a|b|c").
QString field(const QString &reply, int n) { return reply.mid(3).section(u'|', n, n); }

}  // namespace kesu_journey_tests

using namespace kesu_journey_tests;

class KesuJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  void adaWorksWithKesuAcrossHerApps() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, u"ada"_s, u"Ada"_s, u"ada"_s);
    const QString bola = signedUpPerson(bed, u"bola"_s, u"Bola"_s, u"bola_b"_s);
    kit::test::await(bed.admin().doc(u"users/"_s + ada).set({{u"phoneVerified"_s, true}}, cloud::SetOptions::mergeAll()));
    kit::test::await(bed.admin().doc(u"businessProfiles/"_s + bola).set(
        {{u"status"_s, u"verified"_s}, {u"businessName"_s, u"Bola Bakes"_s}, {u"ownerId"_s, bola}}));
    kit::test::await(bed.admin().doc(u"businessProfiles/%1/menu/bread"_s.arg(bola)).set(
        {{u"name"_s, u"Bread"_s}, {u"priceKobo"_s, qint64(150000)}, {u"available"_s, true}}));
    wallettest::Driver drive(bed.cloud());
    QCOMPARE(drive.bankSend(drive.accountNumberOf(ada), 20000).status, 200);
    (void)drive.accountNumberOf(bola);
    // A month's free tokens mostly used, so that the meters move in what they show.
    kit::test::await(bed.admin().doc(u"aiTokenAccounts/"_s + ada).set(
        {{u"period"_s, kit::Clock::nowUtc().toString(u"yyyy-MM"_s)}, {u"freeInputRemaining"_s, 4000}, {u"freeOutputRemaining"_s, 900},
         {u"purchasedTokensRemaining"_s, 0}, {u"hasPurchasedTokens"_s, false}}));

    QTemporaryDir dir;
    const QString scan = dir.filePath(u"delivery-notes.png"_s), lease = dir.filePath(u"lease.pdf"_s),
                  memo = dir.filePath(u"memo.docx"_s), sales = dir.filePath(u"sales.csv"_s);
    QStringList notes;
    for (int i = 1; i <= 36; ++i) notes << u"DELIVERY %1 FLOUR BAGS TO SURULERE MARKET"_s.arg(i);
    write(scan, reading_fixtures::pictureOf(notes));
    write(lease, reading_fixtures::pdfOf({u"The bakery lease renews on the first of March at a higher rent."_s,
                                          u"The landlord asks for the warehouse deposit before the lease renews."_s}));
    const QByteArray docx = reading_fixtures::docxOf(u"# Staff memo\n\nEvery driver must log each delivery in the delivery book.\n"_s);
    QVERIFY(!docx.isEmpty());
    write(memo, docx);
    write(sales, "region,amount\nLagos,1200\nAbuja,800\nLagos,1000\n");

    const auto serverUsage = [&] {
      return kit::test::await(bed.client(u"ada"_s).api().get(u"/ai/usage"_s)).body["usage"].asMap();
    };
    const auto meterCount = [](const QString &meter) { return meter.section(u' ', 0, 0).toLongLong(); };

    // 1. A question through the screen: its answer, its usage line, the output meter going down by
    // what the answer wrote, as the server counted it.
    auto adaApp = std::make_unique<PeerProcess>(PeerProcess::Options{bed.folder(), u"kesuPerson"_s, {}, {}, {}});  // her phone
    QVERIFY(adaApp->start());
    QCOMPARE(atHome(*adaApp, u"ada"_s), u"ok "_s + ada);
    const QString opened = told(*adaApp, u"kesu"_s);
    QVERIFY2(opened.startsWith(u"ok "_s), qPrintable(opened));
    const QString asked = told(*adaApp, u"ask How do I send money?"_s);
    QVERIFY2(asked.startsWith(u"ok "_s) && field(asked, 0).endsWith(u" tokens used · Exports are free"_s), qPrintable(asked));
    QVERIFY2(field(asked, 5).contains(u"Sending money"_s), qPrintable(asked));
    QCOMPARE(meterCount(field(asked, 2)), qint64(900));
    const qint64 outputLeft = serverUsage().value(u"freeOutputRemaining"_s).asInt();
    QVERIFY(outputLeft < 900);
    QCOMPARE(meterCount(field(asked, 4)), outputLeft);

    // 2. Four files in a new chat through a reading job; the app is closed while the job reads, and the
    // answer lands in that chat once the app is open again.
    const QString fresh = told(*adaApp, u"newchat"_s);
    QVERIFY2(fresh.startsWith(u"ok "_s), qPrintable(fresh));
    const QString asking = fresh.mid(3);
    const QString reading = told(*adaApp, u"read What do these files say?|"_s + QStringList{scan, lease, memo, sales}.join(u'|'));
    QVERIFY2(reading.startsWith(u"ok "_s + asking + u"|"_s), qPrintable(reading));
    QVERIFY2(field(reading, 1).startsWith(u"Uploading 4 files ("_s) && field(reading, 1).contains(u"Kesu is reading delivery-notes.png (1 of 4)"_s),
             qPrintable(reading));
    QVERIFY(adaApp->finish());
    cloud::QuerySnapshot jobs = kit::test::await(bed.admin().collection(u"aiFileJobs"_s).whereEqualTo(u"ownerId"_s, ada).get());
    QCOMPARE(jobs.docs().size(), size_t(1));
    QVERIFY2(jobs.docs().front().data().value(u"state"_s).asString() == u"running"_s, "the job ended before the app was closed");

    // The same app on the same device, started again.
    QVERIFY(adaApp->start());
    QCOMPARE(atHome(*adaApp, u"ada"_s), u"ok "_s + ada);
    QVERIFY(told(*adaApp, u"kesu"_s).startsWith(u"ok "_s));
    // While the job is still reading, she goes back to her first chat.
    jobs = kit::test::await(bed.admin().collection(u"aiFileJobs"_s).whereEqualTo(u"ownerId"_s, ada).get(cloud::Source::server));
    QVERIFY(jobs.docs().front().data().value(u"state"_s).asString() == u"running"_s);
    const QString chats = told(*adaApp, u"history"_s);
    QVERIFY2(chats.startsWith(u"ok What do these files say?"_s) && chats.endsWith(u"|How do I send money?"_s), qPrintable(chats));
    const QString first = told(*adaApp, u"open How do I send money?"_s);
    QVERIFY2(first.startsWith(u"ok "_s) && !first.contains(asking), qPrintable(first));
    const QString read = adaApp->ask(u"landed "_s + asking, {}, 150000).value_or(u"no answer to landed"_s);
    QVERIFY2(read.startsWith(u"ok "_s + field(first, 0) + u"|"_s), qPrintable(read));
    // Opened again, the screen follows the job's own lines until its answer.
    QVERIFY2(field(read, 1).contains(u"Kesu is "_s), qPrintable(read));
    const QString answer = field(read, 2);
    for (const QString &name : {u"delivery-notes.png"_s, u"lease.pdf"_s, u"memo.docx"_s, u"sales.csv"_s})
      QVERIFY2(answer.contains(name), qPrintable(answer));
    QVERIFY2(answer.contains(u"SURULERE"_s, Qt::CaseInsensitive) && answer.contains(u"rent"_s) && answer.contains(u"delivery book"_s),
             qPrintable(answer));
    jobs = kit::test::await(bed.admin().collection(u"aiFileJobs"_s).whereEqualTo(u"ownerId"_s, ada).get());
    QCOMPARE(jobs.docs().front().data().value(u"state"_s).asString(), u"done"_s);
    // Her first chat kept only its own question and answer; the files' chat is opened for what follows.
    QVERIFY(told(*adaApp, u"history"_s).startsWith(u"ok "_s));
    const QString again = told(*adaApp, u"open How do I send money?"_s);
    QVERIFY2(again.startsWith(u"ok "_s) && !again.contains(u"lease.pdf"_s), qPrintable(again));
    QVERIFY(told(*adaApp, u"history"_s).startsWith(u"ok "_s));
    const QString files = told(*adaApp, u"open What do these files say?"_s);
    QVERIFY2(files.startsWith(u"ok "_s + asking + u"|"_s) && files.contains(u"lease.pdf"_s), qPrintable(files));

    // 3. That answer exported: a PDF that renders, and Word and slide files that hold its words.
    const QString pdf = dir.filePath(u"answer.pdf"_s), word = dir.filePath(u"answer.docx"_s), slides = dir.filePath(u"answer.pptx"_s);
    const QString pdfDone = told(*adaApp, u"export pdf|"_s + pdf);
    QVERIFY2(pdfDone.startsWith(u"ok PDF ready - "_s), qPrintable(pdfDone));
    QFile made(pdf);
    QVERIFY(made.open(QIODevice::ReadOnly));
    const QByteArray pdfBytes = made.readAll();
    QVERIFY(!talvik::test::renderPdfPages(pdfBytes, 40).isEmpty());
    const QString printed = talvik::test::pdfText(pdfBytes).simplified();
    QVERIFY2(printed.contains(u"lease.pdf"_s) && printed.contains(u"delivery book"_s), qPrintable(printed.left(400)));
    const QString wordDone = told(*adaApp, u"export word|"_s + word);
    QVERIFY2(wordDone.startsWith(u"ok "_s), qPrintable(wordDone));
    const QString document = xmlWords(zipEntry(word, u"word/document.xml"_s));
    QVERIFY2(document.contains(u"lease.pdf"_s) && document.contains(u"delivery book"_s), qPrintable(document.left(400)));
    const QString slidesDone = told(*adaApp, u"export slides|"_s + slides);
    QVERIFY2(slidesDone.startsWith(u"ok "_s), qPrintable(slidesDone));
    QString deck;
    for (const QString &name : zipNames(slides))
      if (name.startsWith(u"ppt/slides/slide"_s) && name.endsWith(u".xml"_s)) deck += xmlWords(zipEntry(slides, name)) + u' ';
    QVERIFY2(deck.contains(u"sales.csv"_s) && deck.contains(u"rent"_s), qPrintable(deck.left(400)));

    // 4. Tokens bought with the PIN: the wallet is charged once, as its holder's own client reads it.
    QVERIFY(told(*adaApp, u"set-pin 2580"_s).startsWith(u"ok "_s));
    const auto walletOf = [&](const QString &login, const QString &uid) {
      return kit::test::await(bed.client(login).firestore().doc(u"wallets/"_s + uid).get(cloud::Source::server)).data().value(u"balanceKobo"_s).asInt();
    };
    const auto recordsOf = [&](const QString &login, const QString &uid, const QString &type) {
      const cloud::QuerySnapshot found = kit::test::await(
          bed.client(login).firestore().collection(u"walletTransactions"_s).whereEqualTo(u"uid"_s, uid).get(cloud::Source::server));
      QList<kit::Map> out;
      for (const auto &d : found.docs())
        if (d.data().value(u"type"_s).asString() == type) out << d.data();
      return out;
    };
    const qint64 beforeTokens = walletOf(u"ada"_s, ada);
    QCOMPARE(beforeTokens, qint64(2'000'000));
    const QString bought = told(*adaApp, u"buy 10000|2580"_s);
    QVERIFY2(bought.startsWith(u"ok "_s), qPrintable(bought));
    QVERIFY2(field(bought, 1).contains(u"Added 10k tokens."_s) && field(bought, 2) == u"10k purchased tokens left"_s, qPrintable(bought));
    const QList<kit::Map> charges = recordsOf(u"ada"_s, ada, u"kesu_tokens"_s);
    QCOMPARE(charges.size(), 1);
    const qint64 cost = charges.front().value(u"amountKobo"_s).asInt();
    QVERIFY(cost > 0);
    QCOMPARE(walletOf(u"ada"_s, ada), beforeTokens - cost);
    QVERIFY2(field(bought, 0) == u"Charge Wallet - NGN "_s + QString::number(cost / 100), qPrintable(bought));
    QCOMPARE(serverUsage().value(u"purchasedTokensRemaining"_s).asInt(), qint64(10000));

    // 5. An order Kesu prepares at Bola's bakery, paid with the PIN; Bola's own app shows the money.
    PeerProcess bolaApp({bed.folder(), u"kesuPerson"_s, {}, {}, {}});
    QVERIFY(bolaApp.start());
    QCOMPARE(atHome(bolaApp, u"bola"_s), u"ok "_s + bola);
    QCOMPARE(told(bolaApp, u"wallet"_s), u"ok ₦0.00"_s);
    const qint64 beforeOrder = walletOf(u"ada"_s, ada);
    const QString paid = told(*adaApp, u"pay Order 2 bread from Bola Bakes|2580"_s);
    QVERIFY2(paid.startsWith(u"ok 2 x Bread|Pay ₦ 3,000.00 with Talvik Wallet|Paid"_s), qPrintable(paid));
    const QString received = told(bolaApp, u"credited +₦3,000.00"_s);
    QVERIFY2(received.startsWith(u"ok Money received | Successful"_s) && received.endsWith(u"|₦3,000.00"_s), qPrintable(received));
    QCOMPARE(walletOf(u"bola"_s, bola), qint64(300000));
    QCOMPARE(walletOf(u"ada"_s, ada), beforeOrder - 300000);
    QVERIFY(bolaApp.finish());

    // 6. A spoken prompt, written down by the cloud and sent through the screen.
    const QString spoken = adaApp->ask(u"say how do i send money"_s, {}, 120000).value_or(u"no answer to say"_s);
    QVERIFY2(spoken.startsWith(u"ok how do"_s), qPrintable(spoken));
    QVERIFY2(!field(spoken, 1).isEmpty(), qPrintable(spoken));

    // 7. A second app of Ada's lists the chat and opens it with its answer.
    PeerProcess second({bed.folder(), u"kesuPerson"_s, {}, {}, {}});
    QVERIFY(second.start());
    QCOMPARE(atHome(second, u"ada"_s), u"ok "_s + ada);
    QVERIFY(told(second, u"kesu"_s).startsWith(u"ok "_s));
    const QString listed = told(second, u"history"_s);
    QVERIFY2(listed.startsWith(u"ok "_s) && listed.contains(u"What do these files say?"_s), qPrintable(listed));
    const QString shown = told(second, u"open What do these files say?"_s);
    QVERIFY2(shown.startsWith(u"ok "_s + asking + u"|"_s) && shown.contains(u"lease.pdf"_s) && shown.contains(u"delivery book"_s), qPrintable(shown));

    QVERIFY(second.finish());
    QVERIFY(adaApp->finish());
  }
};

TALVIK_TEST(KesuJourneyTest)
#include "tst_kesu_journey.moc"
