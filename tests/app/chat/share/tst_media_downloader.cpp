/*
 * Downloads chat files through the app's media downloader against a local cloud and checks where
 * the bytes end up and what the user is told on refusal. Tests that need a server build a fixture
 * that seeds chats, messages and one stored file and signs in the receiver; they then await the
 * downloader's task and look at the saved file, the fake share sheet or the temporary folder. One
 * group swaps in a scripted server to control the exact reply. The folders on disk outlive each
 * fixture, so leftovers are cleared before they could be counted.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "app/chat/media/media_downloader.h"
#include "app/common/invite_service.h"
#include "app/common/files/talvik_downloads.h"
#include "cloud/local/files/files.h"
#include "kit/errors.h"
#include "support/app_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using talvik::test::AppTestbed;
using talvik::test::ScriptedReply;

namespace media_downloader_tests {

using cloud::local::Caller;
using cloud::local::Write;

// A cloud in which ada has sent a file to bola, with bola signed in. Each test builds its own, so
// signing out or switching servers in one does not touch another.
struct DownloadReceived {
  DownloadReceived() {
    ada = bed.ensureAccount("ada");
    bola = bed.signInAs("bola");
    put("chats/p1", {{"participants", kit::List{ada, bola}}});
    // Bola is left out of this chat, which makes it the one he must be refused in.
    put("chats/x1", {{"participants", kit::List{ada, bed.ensureAccount("carl")}}});
    // A shell script, so that checking the saved copy for execute permission means something.
    document = "#!/bin/sh\necho owned\n";
    const QString path = "chat_media/p1/" + ada + "/1700000000000_report.sh";
    bed.cloud().files().put(path, document, cloud::local::FileMetadata{"application/octet-stream", {}, {}});
    const QString url = bed.cloud().files().downloadUrl(path);
    message("p1/messages/doc", {{"mediaPath", path}, {"mediaUrl", url}});
    // Differs from "doc" only in deletedAt, so a refusal here can come from nothing but the
    // deletion.
    message("p1/messages/recalled", {{"mediaPath", path}, {"mediaUrl", url}, {"deletedAt", "2026-01-15T10:00:00.000"}});
    // Points at the same stored file that bola may fetch through p1. The refusal therefore rests
    // on the chat that is asked about, not on a missing file.
    message("x1/messages/doc", {{"mediaPath", path}, {"mediaUrl", url}});
    bed.platform().share = share;
    // Removed so that files from an earlier test or run cannot change the names or counts seen in
    // this one.
    QDir(QDir::tempPath() + "/talvik_downloads").removeRecursively();
  }
  // Writes with the server's rights rather than as bola, so chats he is not part of can be seeded
  // as well.
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({Write::set(path, data, true)}, Caller::serverRights());
  }
  // Takes the place below "chats/", such as "p1/messages/doc", and adds the given media fields to
  // a plain document message from ada.
  void message(const QString &at, const kit::Map &media) {
    kit::Map m{{"senderId", ada}, {"type", "document"}, {"text", "report.sh"}};
    for (const auto &e : media) m.insert(e.key, e.value);
    put("chats/" + at, m);
  }
  // Turns a failed task into its message text. Success gives "no error", so a download that should
  // have been refused shows up as a readable mismatch.
  static QString errorOf(kit::Task<QString> task) {
    try {
      kit::test::await(std::move(task));
    } catch (const std::exception &e) {
      return QString::fromUtf8(e.what());
    }
    return "no error";
  }
  QStringList temporaries() const { return QDir(MediaDownloader::temporaryFolder()).entryList(QDir::Files); }

  AppTestbed bed;
  std::shared_ptr<kit::fakes::FakeShare> share = std::make_shared<kit::fakes::FakeShare>();
  QString ada, bola;
  QByteArray document;
};

}  // namespace media_downloader_tests

using media_downloader_tests::DownloadReceived;

class MediaDownloaderTest : public QObject {
  Q_OBJECT
 private slots:
  void safeNames_data() {
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("safe");
    QTest::newRow("blank") << "   " << "talvik-file";
    // Outer spaces are trimmed and each forbidden character becomes one underscore, so the colon
    // and the question mark give "a_b_.pdf".
    QTest::newRow("colon and question mark") << " a:b?.pdf " << "a_b_.pdf";
    // Only the slashes are replaced and the dots stay. Without separators the result is a single
    // file name that cannot climb out of the folder.
    QTest::newRow("parent folders") << "../../.bashrc" << ".._.._.bashrc";
    // A name of dots alone would still mean a folder, so it falls back to the same default as a
    // blank one.
    QTest::newRow("only dots") << ".." << "talvik-file";
    QTest::newRow("all the forbidden") << "\\/:*?\"<>|" << "_________";
  }
  void safeNames() {
    QFETCH(QString, given);
    QFETCH(QString, safe);
    QCOMPARE(MediaDownloader::safeName(given), safe);
  }

  // Another person's file lands in the downloads folder under a cleaned name, as data: not executable,
  // never opened, no temporary copy left behind.
  void savesAReceivedFileAsDataUnderACleanedName() {
    DownloadReceived f;
    const QString saved = kit::test::await(MediaDownloader::downloadSharedMedia("p1", "../../bin/run.sh", "doc"));
    const QFileInfo info(saved);
    QCOMPARE(info.absolutePath(), QFileInfo(talvikDownloadsFolder()).absoluteFilePath());
    QCOMPARE(info.fileName(), QString(".._.._bin_run.sh"));
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), f.document);
    // The mask keeps just the execute bits; read and write bits may differ between systems without
    // failing the test.
    QCOMPARE(info.permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther | QFile::ExeUser), QFileDevice::Permissions());
    QVERIFY(f.bed.urls().opened.isEmpty());
    QCOMPARE(f.temporaries(), QStringList());
    // A second download of the same name keeps the first.
    const QString again = kit::test::await(MediaDownloader::downloadSharedMedia("p1", "../../bin/run.sh", "doc"));
    // The number goes before the extension, so the second copy keeps its file type.
    QCOMPARE(QFileInfo(again).fileName(), QString(".._.._bin_run (1).sh"));
    QVERIFY(QFile::exists(saved));
  }

  void refusalsReadAsTheServersSentence() {
    DownloadReceived f;
    QCOMPARE(DownloadReceived::errorOf(MediaDownloader::downloadSharedMedia("x1", "a.sh", "doc")),
             QString("Only people in this chat can download its files."));
    QCOMPARE(DownloadReceived::errorOf(MediaDownloader::downloadSharedMedia("p1", "a.sh", "recalled")), QString("This message was deleted."));
    QCOMPARE(f.temporaries(), QStringList());
    // Signing out comes last because the two refusals above need bola signed in to be about the
    // chat and the message.
    f.bed.signOut();
    QCOMPARE(DownloadReceived::errorOf(MediaDownloader::downloadSharedMedia("p1", "a.sh", "doc")), QString("Sign in again to download this file."));
  }

  void refusalBodies_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("sentence");
    // The message is found despite the uneven spaces around the colon, and although the reply is
    // labelled as plain text.
    QTest::newRow("json message") << 403 << QByteArray("{\"status\":false, \"message\" :  \"Not yours.\"}") << "Not yours.";
    // With no message to show, the user gets a general sentence carrying the status code, not the
    // raw body.
    QTest::newRow("not json") << 500 << QByteArray("<html>oops</html>") << "Talvik could not download this file (the server answered 500).";
    QTest::newRow("escaped quote") << 400 << QByteArray("{\"message\":\"Say \\\"hi\\\" first\"}") << "Say \\";
  }
  void refusalBodies() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, sentence);
    DownloadReceived f;
    auto &server = f.bed.scripted();
    // Sends the app's calls to the scripted server from here on. The base ends in "/api", so the
    // request arrives as "/api/media/download".
    f.bed.api().setBaseUrl(server.baseUrl() + "/api");
    server.reply("GET", "/api/media/download", ScriptedReply::ofBytes(body, "text/plain", status));
    QCOMPARE(DownloadReceived::errorOf(MediaDownloader::downloadSharedMedia("p1", "a b.pdf", "doc")), sentence);
    const auto asked = server.last();
    QCOMPARE(asked.rawPath, QByteArray("/api/media/download"));
    // The chat and message ids go to the server, not the storage path, and the space in the name
    // survives the trip through the query.
    QCOMPARE(asked.query, (cloud::local::QueryItems{{"chatId", "p1"}, {"messageId", "doc"}, {"fileName", "a b.pdf"}}));
    QVERIFY(asked.header("authorization").startsWith("Bearer "));
    QCOMPARE(f.temporaries(), QStringList());
  }

  void sharesTheFileWithTheCaption() {
    DownloadReceived f;
    kit::test::await(MediaDownloader::shareMediaExternally("p1", "report?.sh", "doc"));
    QCOMPARE(f.share->shared.size(), 1);
    const auto &sent = f.share->shared.first();
    QCOMPARE(sent.request.text, InviteService::mediaShareCaption());
    QCOMPARE(sent.request.files.size(), 1);
    // The shared copy carries the cleaned name too: "report?.sh" goes out as "report_.sh".
    QCOMPARE(QFileInfo(sent.request.files.first()).fileName(), QString("report_.sh"));
    QCOMPARE(sent.contents.first(), f.document);
    // The receiving program may still read it: it stays until a later clean-up.
    QCOMPARE(f.temporaries(), QStringList{"report_.sh"});

    // The download itself still works here; only the share sheet fails, and its own words must
    // reach the caller.
    f.share->failWith = "The sheet would not open.";
    auto failing = MediaDownloader::shareMediaExternally("p1", "x.sh", "doc");
    try {
      kit::test::await(std::move(failing));
      QFAIL("no error");
    } catch (const std::exception &e) {
      QCOMPARE(QString::fromUtf8(e.what()), QString("The sheet would not open."));
    }
  }

  void cleanupRemovesOnlyOldPlainFiles() {
    const QString folder = MediaDownloader::temporaryFolder();
    // Starts from an empty folder because the list of remaining files is compared exactly.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    auto make = [&](const QString &name, int minutesAgo) {
      QFile file(folder + "/" + name);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("x");
      // Buffered bytes written after the time is set would move the modification time back to now,
      // so they go out first.
      file.flush();
      QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-60 * minutesAgo), QFileDevice::FileModificationTime));
    };
    // Nine minutes old stays and eleven goes, which puts the age limit between the two.
    make("recent", 9);
    make("old", 11);
    QDir().mkpath(folder + "/sub");
    MediaDownloader::cleanupStaleTempFiles();
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"recent"});
    QVERIFY(QFileInfo(folder + "/sub").isDir());
  }

  // Both texts must end with the very string that stores() returns, so a changed store link
  // reaches the invitation and the share caption alike.
  void inviteTextsEndWithTheStoreLinks() {
    QVERIFY(InviteService::message().startsWith("Join me on Talvik - chat, call, and pay securely in one app. Get it: Android "));
    QVERIFY(InviteService::mediaShareCaption().startsWith("Shared via Talvik - chat, call, and pay securely in one app. Android "));
    QVERIFY(InviteService::message().endsWith(InviteService::stores()));
    QVERIFY(InviteService::mediaShareCaption().endsWith(InviteService::stores()));
    QVERIFY(InviteService::stores().contains(" · iPhone "));
  }
};

TALVIK_TEST(MediaDownloaderTest)
#include "tst_media_downloader.moc"
