// Two people exchange media, each at the app in a process and profile of their own over one cloud
// folder: a captioned picture picked through the attach sheet with its upload progress, a voice note
// from the microphone, a PDF and a poll in a group. The receiver sees each, taps the picture into the
// viewer and saves it, plays the voice note on its row, opens the PDF from its tile, and votes; the
// sender sees the vote live.
#include <QCryptographicHash>
#include <QTest>

#include <optional>

#include "media_peer.h"
#include "media_samples.h"
#include "support/cloud_testbed.h"
#include "support/acceptance_steps.h"
#include "support/peer_process.h"
#include "support/test_main.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;

TALVIK_TEST_CHILD(media_peer, media_acceptance::mediaPeerMain)

namespace {

// What follows the id.
QString chatShownIn(const QString &answer) { return answer.section(QLatin1Char(' '), 3); }

struct MediaPeople {
  CloudTestbed bed{talvik::test::CloudTestbedOptions{false, true, {}}};
  QString ada = signedUpPerson(bed, "ada", "Ada", "ada");
  QString bola = signedUpPerson(bed, "bola", "Bola", "bola");
  PeerProcess adaApp{{bed.folder(), "media_peer", {}, {}, {}}};
  PeerProcess bolaApp{{bed.folder(), "media_peer", {}, {}, {}}};

  bool start() {
    return adaApp.start() && bolaApp.start() && adaApp.waitForLine("ready", answerPatienceMs) == "ready" &&
           bolaApp.waitForLine("ready", answerPatienceMs) == "ready";
  }
  QString signIn(PeerProcess &app, const QString &login) {
    return told(app, "signin " + CloudTestbed::emailOf(login) + " " + CloudTestbed::passwordOf(login));
  }
};

}  // namespace

class MediaChatAcceptanceTest : public QObject {
  Q_OBJECT

 private slots:
  void twoPeopleExchangeMedia() {
    MediaPeople p;
    QVERIFY(p.start());
    QCOMPARE(p.signIn(p.adaApp, "ada"), "ok " + p.ada);
    QCOMPARE(p.signIn(p.bolaApp, "bola"), "ok " + p.bola);

    // Ada opens her chat with Bola; Bola opens the same one.
    const QString opened = told(p.adaApp, "chat-with " + p.bola + " Bola");
    QVERIFY2(opened.startsWith("ok chat "), qPrintable(opened));
    const QString chatId = opened.section(' ', 2, 2);
    QCOMPARE(told(p.bolaApp, "chat-with " + p.ada + " Ada"), "ok chat " + chatId);

    // A picture picked with a caption: its tile shows the upload's progress, then Bola sees the picture.
    const QString picture = told(p.adaApp, "send-picture The market at dawn");
    QVERIFY2(picture.startsWith("ok sent "), qPrintable(picture));
    QCOMPARE(chatShownIn(picture), QStringLiteral("Photo | The market at dawn"));
    const QString seenPicture = told(p.bolaApp, "sees image");
    QCOMPARE(seenPicture, "ok sees " + idIn(picture) + " Photo | The market at dawn | image/jpeg");

    // Bola taps it open in the viewer and saves it from there.
    QCOMPARE(told(p.bolaApp, "view-save " + idIn(picture)), QStringLiteral("ok The market at dawn | Saved to Downloads \u203A Talvik"));

    // Saved again through the downloader: the notice says where, and the file is the stored picture,
    // not made runnable.
    const QString saved = told(p.bolaApp, "download " + idIn(picture) + " dawn.jpg");
    QVERIFY2(saved.startsWith(QStringLiteral("ok Saved to Downloads \u203A Talvik | dawn")), qPrintable(saved));
    QVERIFY2(saved.contains(" 1600x1200 ") && !saved.contains("runnable"), qPrintable(saved));

    // A voice note recorded from the test tone.
    const QString voice = told(p.adaApp, "record-voice");
    QVERIFY2(voice.startsWith("ok sent "), qPrintable(voice));
    QCOMPARE(told(p.bolaApp, "sees audio"), "ok sees " + idIn(voice) + " Voice note | audio/wav");
    const QByteArray toneDigest =
        QCryptographicHash::hash(media_acceptance::sampleToneWav(), QCryptographicHash::Sha256).toHex().left(16);
    QCOMPARE(told(p.bolaApp, "fetch " + idIn(voice)), "ok " + QString::fromLatin1(toneDigest));
    QCOMPARE(told(p.bolaApp, "play " + idIn(voice)), QStringLiteral("ok playing Voice note"));

    // A PDF: Bola opens it from its tile, then saves it, each time with the bytes Ada sent.
    const QString pdf = told(p.adaApp, "send-pdf Trip plan.pdf");
    QVERIFY2(pdf.startsWith("ok sent "), qPrintable(pdf));
    QCOMPARE(told(p.bolaApp, "sees document"), "ok sees " + idIn(pdf) + " Trip plan.pdf | application/pdf");
    const QByteArray pdfDigest =
        QCryptographicHash::hash(media_acceptance::samplePdf(), QCryptographicHash::Sha256).toHex().left(16);
    const QString openedPdf = told(p.bolaApp, "open-document " + idIn(pdf));
    QVERIFY2(openedPdf.startsWith("ok opened ") && openedPdf.endsWith(".pdf " + QString::fromLatin1(pdfDigest)),
             qPrintable(openedPdf));
    QVERIFY2(!openedPdf.contains(" runnable"), qPrintable(openedPdf));
    const QString savedPdf = told(p.bolaApp, "download " + idIn(pdf) + " Trip plan.pdf");
    QVERIFY2(savedPdf.endsWith(" Trip plan.pdf " + QString::fromLatin1(pdfDigest)), qPrintable(savedPdf));

    // A poll, in a group of the two: Bola votes and Ada sees the vote as it lands.
    QCOMPARE(told(p.adaApp, "back"), QStringLiteral("ok home"));
    const QString group = told(p.adaApp, "new-group " + p.bola + " Weekend");
    QVERIFY2(group.startsWith("ok chat "), qPrintable(group));
    const QString groupId = group.section(' ', 2, 2);
    const QString poll = told(p.adaApp, "send-poll Where shall we meet?|Market|Beach|Park");
    QVERIFY2(poll.startsWith("ok sent "), qPrintable(poll));
    QCOMPARE(told(p.bolaApp, "back"), QStringLiteral("ok home"));
    QCOMPARE(told(p.bolaApp, "open-group " + groupId + " Weekend"), "ok chat " + groupId);
    QCOMPARE(told(p.bolaApp, "sees poll"), "ok sees " + idIn(poll) + " Where shall we meet? | Market/Beach/Park");
    QCOMPARE(told(p.bolaApp, "vote " + idIn(poll) + " Beach"), QStringLiteral("ok voted Beach"));
    QCOMPARE(told(p.adaApp, "sees-vote " + idIn(poll) + " Beach"), QStringLiteral("ok vote Beach"));

    QVERIFY(p.adaApp.finish());
    QVERIFY(p.bolaApp.finish());
  }

  void aLiveLocationIsFollowedAndStopped() {
    MediaPeople p;
    QVERIFY(p.start());
    QCOMPARE(p.signIn(p.adaApp, "ada"), "ok " + p.ada);
    QCOMPARE(p.signIn(p.bolaApp, "bola"), "ok " + p.bola);
    const QString opened = told(p.adaApp, "chat-with " + p.bola + " Bola");
    QVERIFY2(opened.startsWith("ok chat "), qPrintable(opened));
    QCOMPARE(told(p.bolaApp, "chat-with " + p.ada + " Ada"), opened);

    // Ada shares her live location from the attach sheet; Bola sees its card and opens the view.
    const QString shared = told(p.adaApp, "share-location live");
    QVERIFY2(shared.startsWith("ok sent ") && shared.endsWith(" Live location | live"), qPrintable(shared));
    const QString id = shared.section(' ', 2, 2);
    const QString card = told(p.bolaApp, "sees-location");
    QVERIFY2(card.startsWith("ok sees " + id + " Live location | Live until "), qPrintable(card));
    QVERIFY2(!card.contains("Stop sharing"), qPrintable(card));
    const QString view = told(p.bolaApp, "open-location " + id);
    QVERIFY2(view.startsWith("ok ") && view.contains(" · Live location | Live until "), qPrintable(view));

    // Ada stops it from her card: Bola's open view reads it as ended.
    QCOMPARE(told(p.adaApp, "stop-location " + id), QStringLiteral("ok stopped"));
    const QString ended = told(p.bolaApp, "view-status Sharing stopped");
    QVERIFY2(ended.endsWith(" · Live location | Sharing stopped"), qPrintable(ended));

    QVERIFY(p.adaApp.finish());
    QVERIFY(p.bolaApp.finish());
  }
};

TALVIK_TEST(MediaChatAcceptanceTest)
#include "tst_media_chat.moc"
