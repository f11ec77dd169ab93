// Saving into the downloads folder, pictures from addresses, received documents, exports and picking.

#include "app/common/files/saved_location.h"
#include "app/common/files/storage_service.h"
#include "app/common/files/document_picker.h"
#include "app/common/files/file_system_error.h"
#include "app/common/files/generated_files.h"
#include "app/common/platform_url.h"
#include "app/common/files/shared_document.h"
#include "app/common/files/talvik_downloads.h"
#include "support/app_testbed.h"
#include "support/error_code.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using talvik::test::AppTestbed;
using talvik::test::ScriptedReply;

namespace {

// A file that cannot be opened reads as empty, so comparing with non-empty content also proves
// that the file exists.
QByteArray readFile(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Has to return void, because QVERIFY leaves the function with a plain return. The file is closed
// on return, so the code under test finds the complete content.
void writeFile(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// True if the owner, the group or others may execute the file; one bit is enough.
bool executable(const QString &path) {
  const auto p = QFileInfo(path).permissions();
  return p & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
}

// Gives the message of the exception that f throws. If nothing is thrown it returns a marker text,
// so a comparison with the expected message fails in that case too.
template <typename F>
QString thrownText(F &&f) {
  try {
    f();
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  }
  return "<nothing thrown>";
}

// Built from QStandardPaths and not from talvikDownloadsFolder(), so that function can be checked
// against an independent value.
QString downloads() {
  return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) + "/Talvik";
}

}  // namespace

// Each test starts and ends without the Talvik folder, because numbered names such as "report
// (1).pdf" depend on what is already there.
class DownloadsFolderTest : public QObject {
  Q_OBJECT
  std::unique_ptr<AppTestbed> bed;

 private slots:
  void init() {
    bed = std::make_unique<AppTestbed>();
    QDir(downloads()).removeRecursively();
    // The reveal action and the recent path are static. Clearing both here means that whatever a
    // test finds in them was put there during that test.
    SavedLocation::setRevealAction({});
    SavedLocation::takeRecent();
  }
  void cleanup() {
    bed.reset();
    QDir(downloads()).removeRecursively();
  }

  void theFolderIsTalvikInTheDownloadsFolder() {
    QCOMPARE(talvikDownloadsFolder(), downloads());
    // init() removed the folder, so its presence here shows that asking for the path also creates
    // it.
    QVERIFY(QFileInfo(downloads()).isDir());
  }

  void namesAreMadeSafe() {
    QFETCH(QString, given);
    QFETCH(QString, written);
    const QString path = saveToTalvikFolder(given, {.bytes = "x"});
    QCOMPARE(path, downloads() + "/" + written);
    QCOMPARE(readFile(path), QByteArray("x"));
  }
  void namesAreMadeSafe_data() {
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("written");
    // Each unsuitable character becomes one underscore, so the length of the name is kept.
    QTest::newRow("slash, colon, question mark") << "a/b:c?.txt" << "a_b_c_.txt";
    QTest::newRow("all nine") << "\\/:*?\"<>|.txt" << "_________.txt";
    QTest::newRow("blank") << "   " << "talvik-download";
    // Neither a blank name nor ".." can name a file, so both get the fixed fallback name.
    QTest::newRow("parent folder") << ".." << "talvik-download";
    // Only the slashes are replaced. The dots may stay, because without separators the result is
    // one plain name inside the folder.
    QTest::newRow("climbing out") << "../../.bashrc" << ".._.._.bashrc";
    QTest::newRow("control character") << "a\nb.txt" << "a_b.txt";
    QTest::newRow("trimmed") << "  notes.md " << "notes.md";
  }

  void sameNameNeverOverwrites() {
    QFETCH(QString, name);
    QFETCH(QStringList, written);
    QStringList got;
    // Saves the same name three times with the contents "0", "1" and "2", so each file can be
    // traced to its save.
    for (int i = 0; i < 3; ++i) got << QFileInfo(saveToTalvikFolder(name, {.bytes = QByteArray::number(i)})).fileName();
    QCOMPARE(got, written);
    // The first file still holds "0", so neither later save touched it.
    QCOMPARE(readFile(downloads() + "/" + written[0]), QByteArray("0"));
    QCOMPARE(readFile(downloads() + "/" + written[2]), QByteArray("2"));
  }
  void sameNameNeverOverwrites_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("written");
    QTest::newRow("extension") << "report.pdf" << QStringList{"report.pdf", "report (1).pdf", "report (2).pdf"};
    // The counter goes before the last dot only: "a.tar (1).gz".
    QTest::newRow("two dots") << "a.tar.gz" << QStringList{"a.tar.gz", "a.tar (1).gz", "a.tar (2).gz"};
    // A dot at the very start does not begin an extension, so the counter goes at the end.
    QTest::newRow("leading dot only") << ".env" << QStringList{".env", ".env (1)", ".env (2)"};
    QTest::newRow("no dot") << "README" << QStringList{"README", "README (1)", "README (2)"};
  }

  void aDanglingLinkIsNotWrittenThrough() {
    QTemporaryDir elsewhere;
    // init() removed the folder, and a link can only be made in one that exists.
    QDir().mkpath(downloads());
    const QString target = elsewhere.filePath("planted");
    // The link points to a file that does not exist. A check that follows links would call the
    // name free, and writing to it would create the target in the other folder. The name therefore
    // has to count as taken.
    QVERIFY(QFile::link(target, downloads() + "/x.txt"));
    const QString path = saveToTalvikFolder("x.txt", {.bytes = "mine"});
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("x (1).txt"));
    QVERIFY(!QFileInfo::exists(target));
  }

  void copiesASourceFileWithoutItsExecutableBit() {
    QTemporaryDir source;
    const QString script = source.filePath("tool.sh");
    writeFile(script, "#!/bin/sh\necho hi\n");
    // Gives the source the owner's execute bit, which a copy that carries permissions over would
    // keep.
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString path = saveToTalvikFolder("tool.sh", {.source = script});
    QCOMPARE(readFile(path), QByteArray("#!/bin/sh\necho hi\n"));
    QVERIFY(!executable(path));
    // Only the start of the message is compared, so what follows it may change.
    QVERIFY(thrownText([&] { saveToTalvikFolder("gone.txt", {.source = source.filePath("gone.txt")}); })
                .startsWith("Cannot read file"));
  }

  void aSaveIsRememberedAndCanBeShownInItsFolder() {
    const QString path = saveToTalvikFolder("a.pdf", {.bytes = "%PDF"});
    QCOMPARE(SavedLocation::takeRecent(), std::optional<QString>(path));
    // init() cleared the action, so the one found here was installed after that.
    QVERIFY(SavedLocation::revealAction());
    SavedLocation::revealAction()(path);
    QCOMPARE(bed->urls().shown, QStringList{path});
  }

  // 304 characters exceed the usual limit of 255 bytes for a file name. An existence check without
  // an answer must end the save; taken as "free" or "in use", it would lead to a pointless write
  // or a search for further numbers.
  void aFailingExistenceCheckFailsTheSave() {
    // A name longer than the file system allows cannot even be looked up.
    QCOMPARE(thrownText([] { saveToTalvikFolder(QString(300, 'a') + ".txt", {.bytes = "x"}); }),
             QStringLiteral("Cannot check existence of file"));
    QVERIFY(QDir(downloads()).entryList(QDir::Files).isEmpty());
  }
};

class PicturesFromAddressesTest : public QObject {
  Q_OBJECT
  std::unique_ptr<AppTestbed> bed;

 private slots:
  void init() {
    bed = std::make_unique<AppTestbed>();
    QDir(downloads()).removeRecursively();
  }
  void cleanup() {
    bed.reset();
    QDir(downloads()).removeRecursively();
  }

  void savesUnderATimedNameByItsType() {
    QFETCH(QString, path);
    QFETCH(QString, extension);
    // All rows send image/png, yet two of them expect ".jpg": the extension comes from the path in
    // the address, not from the content type.
    bed->scripted().reply("GET", path, ScriptedReply::ofBytes("PICTURE", "image/png"));
    kit::test::await(savePhotoFromUrl(bed->scripted().baseUrl() + path));
    const QStringList saved = QDir(downloads()).entryList(QDir::Files);
    QCOMPARE(saved.size(), 1);
    // The extension starts with a dot, and the backslash just before it makes that dot literal in
    // the pattern.
    QVERIFY2(QRegularExpression("^talvik-\\d{13}\\" + extension + "$").match(saved[0]).hasMatch(), qPrintable(saved[0]));
    QCOMPARE(readFile(downloads() + "/" + saved[0]), QByteArray("PICTURE"));
  }
  void savesUnderATimedNameByItsType_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("extension");
    QTest::newRow("upper-case png") << "/media/photo.PNG" << ".png";
    // "jpeg" is shortened to ".jpg", which is also the choice when the address has no extension.
    QTest::newRow("jpeg") << "/media/photo.jpeg" << ".jpg";
    QTest::newRow("no extension") << "/media/photo" << ".jpg";
  }

  void aFailedDownloadSavesNothing() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    bed->scripted().reply("GET", "/p.jpg", ScriptedReply::ofBytes(body, "image/jpeg", status));
    QCOMPARE(thrownText([&] { kit::test::await(savePhotoFromUrl(bed->scripted().baseUrl() + "/p.jpg")); }),
             QStringLiteral("Could not download the picture."));
    QVERIFY(QDir(downloads()).entryList(QDir::Files).isEmpty());
  }
  void aFailedDownloadSavesNothing_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("not found") << 404 << QByteArray("missing");
    // Status 200 is not enough on its own; a picture without bytes counts as failed.
    QTest::newRow("empty") << 200 << QByteArray();
    // Only 200 is accepted: a 201 fails even though it carries a full body.
    QTest::newRow("other success") << 201 << QByteArray("PICTURE");
  }

  void aSlowPictureTimesOutAfterFortySeconds() {
    // Resetting first destroys the old testbed before the new one is built; plain assignment would
    // have both alive for a moment.
    bed.reset();
    bed = std::make_unique<AppTestbed>(true);
    // The reply is held back so that the request is still open while the clock is moved by 39 + 1
    // = 40 seconds.
    bed->scripted().reply("GET", "/slow.jpg", ScriptedReply::ofBytes("PICTURE").after(1500ms));
    auto saving = savePhotoFromUrl(bed->scripted().baseUrl() + "/slow.jpg");
    bed->clock()->advance(39s);
    bed->clock()->advance(1s);
    QVERIFY(thrownText([&] { kit::test::await(std::move(saving)); }).contains("timeout"));
  }

  void sharingOffersACopyToSave() {
    bed->scripted().reply("GET", "/p.png", ScriptedReply::ofBytes("PICTURE", "image/png"));
    QTemporaryDir chosen;
    bed->fileDialogs().nextSave = chosen.filePath("mine.png");
    kit::test::await(sharePhotoFromUrl(bed->scripted().baseUrl() + "/p.png", "Look"));
    QCOMPARE(bed->fileDialogs().saveRequests.size(), 1);
    const QString suggested = bed->fileDialogs().saveRequests[0].suggestedName;
    QVERIFY2(suggested.startsWith("talvik-") && suggested.endsWith(".png"), qPrintable(suggested));
    QCOMPARE(readFile(chosen.filePath("mine.png")), QByteArray("PICTURE"));
    // cleanup() empties only the downloads folder, so a copy left under the suggested name in the
    // temporary folder is removed here.
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::TempLocation) + "/" + suggested);
  }
};

class SharedDocumentTest : public QObject {
  Q_OBJECT
  std::unique_ptr<AppTestbed> bed;
  // Files handed to the launcher by the running test; cleanup() deletes them.
  QStringList written;

  // The user's own folder for opened documents, not the machine's shared temporary one.
  QString tempPath(const QString &name) {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + "/talvik-documents/" + name;
  }
  // Gives the single opened file, or an empty string if there were none or several. It also notes
  // the file for cleanup(), so tests call it even when they do not need the path.
  QString openedFile() {
    if (bed->urls().opened.size() != 1) return {};
    written << bed->urls().opened[0].toLocalFile();
    return written.last();
  }
  // The counterpart for files shown in their folder. These are recorded as plain paths, so no
  // conversion from a URL is needed.
  QString shownFile() {
    if (bed->urls().shown.size() != 1) return {};
    written << bed->urls().shown[0];
    return written.last();
  }
  // The rule comes before the upload and allows every request for this path, so it covers both the
  // write here and the later download.
  void upload(const QString &path, const QByteArray &bytes) {
    bed->cloud().files().rules().allow(path, [](const cloud::local::FileAccessRequest &) { return true; });
    auto put = bed->storage().ref(path).putData(bytes);
    kit::test::await(put.result());
  }

 private slots:
  void init() {
    bed = std::make_unique<AppTestbed>();
    bed->signInAs("ada");
  }
  void cleanup() {
    bed.reset();
    // std::exchange empties the list while the loop works on the old content, so the next test
    // starts with none.
    for (const QString &path : std::exchange(written, {})) QFile::remove(path);
  }

  void aStoredDocumentOpensInItsApplication() {
    upload("chats/c1/files/report.pdf", "%PDF-1.7 body");
    // The address is empty, so the store is the only source, and the blanks around the stored path
    // must be trimmed for the object to be found.
    kit::test::await(openSharedDocument("", "Q3 report.pdf", " chats/c1/files/report.pdf "));
    const QString file = openedFile();
    QCOMPARE(QFileInfo(file).dir().absolutePath(), QDir(tempPath("")).absolutePath());
    QVERIFY(!QFileInfo(file).absoluteFilePath().startsWith(QDir::tempPath() + "/"));
    const QFileDevice::Permissions folder = QFileInfo(QFileInfo(file).absolutePath()).permissions();
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Neither the group nor others may have any right on the folder, so received documents stay
    // private to the user.
    QVERIFY(!(folder & others));
    // Only the beginning is compared, which leaves room for an addition to the name.
    QVERIFY(QFileInfo(file).fileName().startsWith("Q3 report"));
    QCOMPARE(readFile(file), QByteArray("%PDF-1.7 body"));
    QVERIFY(!executable(file));
    QVERIFY(bed->urls().shown.isEmpty());
  }

  void otherTypesAreShownInTheirFolderInstead() {
    QFETCH(QString, name);
    // Path and content are the same for every row, so the outcome depends on the given name alone.
    // aReceivedNameCannotLeaveTheTemporaryFolder() uses the same path with a .pdf name, and there
    // the file is opened.
    upload("chats/c1/files/x", "#!/bin/sh\nrm -rf ~\n");
    kit::test::await(openSharedDocument("", name, "chats/c1/files/x"));
    QVERIFY(bed->urls().opened.isEmpty());
    const QString file = shownFile();
    QVERIFY(!file.isEmpty());
    QVERIFY(!executable(file));
  }
  void otherTypesAreShownInTheirFolderInstead_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("shell script") << "setup.sh";
    QTest::newRow("launcher") << "Photos.desktop";
    // The last extension decides, so a ".pdf" in the middle does not make a program look like a
    // document.
    QTest::newRow("program") << "invoice.pdf.exe";
    QTest::newRow("no extension") << "run";
    QTest::newRow("web page") << "login.html";
  }

  void theAllowListCoversDocumentsAndMedia() {
    // Upper-case extensions count as well: "a.TXT" and "a.JPG" must be accepted.
    for (const char *name : {"a.pdf", "a.TXT", "a.csv", "a.docx", "a.xlsx", "a.pptx", "a.odt", "a.ods", "a.odp",
                             "a.png", "a.JPG", "a.webp", "a.mp3", "a.mp4", "a.ogg"})
      QVERIFY2(opensWithDefaultApplication(name), name);
    // The list names what is allowed, so anything else is refused. "pdf" has no dot and "a." has
    // nothing after it, so neither has an extension that could match.
    for (const char *name : {"a.sh", "a.desktop", "a.exe", "a.jar", "a.py", "a.AppImage", "a.svg", "a.docm", "pdf", "a."})
      QVERIFY2(!opensWithDefaultApplication(name), name);
  }

  void aReceivedNameCannotLeaveTheTemporaryFolder() {
    upload("chats/c1/files/x", "%PDF");
    kit::test::await(openSharedDocument("", "../../../home/ada/.profile.pdf", "chats/c1/files/x"));
    const QString file = openedFile();
    QCOMPARE(QFileInfo(file).absolutePath(), QDir(tempPath("")).absolutePath());
    // The slashes become underscores, which turns the climbing path into one file name inside the
    // folder.
    QVERIFY(QFileInfo(file).fileName().startsWith(".._.._.._home_ada_.profile"));
  }

  void aBlankNameBecomesTalvikDocument() {
    upload("chats/c1/files/x", "text");
    kit::test::await(openSharedDocument("", "  ", "chats/c1/files/x"));
    // The fallback name has no extension, so the document is shown in its folder and not opened;
    // hence shownFile().
    QVERIFY(QFileInfo(shownFile()).fileName().startsWith("talvik-document"));
  }

  void aFailedStoreDownloadWithoutAnAddressPassesTheStoreError() {
    // Reading is allowed, so the download fails because the object is missing and not because
    // access is refused.
    bed->cloud().files().rules().allow("chats/c1/files/missing.pdf", [](const cloud::local::FileAccessRequest &) { return true; });
    // A blank address offers no second source, so the store's own error must reach the caller
    // unchanged.
    QCOMPARE(talvik::test::errorCodeOf<cloud::StorageError>(
                 [] { kit::test::await(openSharedDocument(" ", "a.pdf", "chats/c1/files/missing.pdf")); }),
             QStringLiteral("object-not-found"));
  }

  void aFailedStoreDownloadFallsBackToTheAddress() {
    bed->scripted().reply("GET", "/doc.pdf", ScriptedReply::ofBytes("%PDF from the address"));
    // Nothing was uploaded under the stored path, so the bytes can only have come from the
    // address.
    kit::test::await(openSharedDocument(bed->scripted().baseUrl() + "/doc.pdf", "a.pdf", "chats/c1/files/missing.pdf"));
    QCOMPARE(readFile(openedFile()), QByteArray("%PDF from the address"));
  }

  void anEmptyStoredObjectFallsBackToTheAddress() {
    // The download of an empty object succeeds, yet zero bytes are treated like a failure and the
    // address is tried.
    upload("chats/c1/files/empty.pdf", "");
    bed->scripted().reply("GET", "/doc.pdf", ScriptedReply::ofBytes("%PDF"));
    kit::test::await(openSharedDocument(bed->scripted().baseUrl() + "/doc.pdf", "a.pdf", "chats/c1/files/empty.pdf"));
    QCOMPARE(readFile(openedFile()), QByteArray("%PDF"));
  }

  void addressFailures() {
    QFETCH(QString, address);
    QFETCH(QString, message);
    bed->scripted().reply("GET", "/broken.pdf", ScriptedReply::ofBytes("nope", "text/plain", 500));
    // QtTest runs the _data slot before init(), when there is no testbed yet. The rows therefore
    // carry the placeholder BASE, which is filled in here.
    address.replace("BASE", bed->scripted().baseUrl());
    QCOMPARE(thrownText([&] { kit::test::await(openSharedDocument(address, "a.pdf", "")); }), message);
    QVERIFY(bed->urls().opened.isEmpty());
  }
  void addressFailures_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("message");
    // An address without a scheme is treated like an empty one, with the same message.
    QTest::newRow("no scheme") << "files.example/doc.pdf" << "Missing document.";
    QTest::newRow("empty") << "" << "Missing document.";
    QTest::newRow("server error") << "BASE/broken.pdf" << "Could not download document.";
  }

  void aLauncherThatCannotOpenFails() {
    upload("chats/c1/files/x", "%PDF");
    bed->urls().succeed = false;
    QCOMPARE(thrownText([&] { kit::test::await(openSharedDocument("", "a.pdf", "chats/c1/files/x")); }),
             QStringLiteral("Could not open document."));
    // Called only to note the file for cleanup(); it was written before the launcher refused it.
    openedFile();
  }

  void theStoreLimitIsPassedOn() {
    upload("big.bin", QByteArray(2048, 'x'));
    StorageService storage(&bed->storage());
    // 2048 bytes against a limit of 1024 give an error and not a shortened result; with 4096 the
    // whole object arrives.
    QCOMPARE(talvik::test::errorCodeOf<cloud::StorageError>([&] { kit::test::await(storage.downloadBytes("big.bin", 1024)); }),
             QStringLiteral("download-size-exceeded"));
    QCOMPARE(kit::test::await(storage.downloadBytes("big.bin", 4096)), std::optional<QByteArray>(QByteArray(2048, 'x')));
  }
};

class GeneratedFilesTest : public QObject {
  Q_OBJECT
  std::unique_ptr<AppTestbed> bed;

 private slots:
  void init() {
    bed = std::make_unique<AppTestbed>();
    QDir(talvikExportFolder()).removeRecursively();
    QDir(downloads()).removeRecursively();
  }
  void cleanup() {
    bed.reset();
    QDir(talvikExportFolder()).removeRecursively();
    QDir(downloads()).removeRecursively();
  }

  void sharingClearsOldExportsAndOffersTheFile() {
    QDir().mkpath(talvikExportFolder());
    const QString stale = talvikExportFolder() + "/old.pdf";
    const QString fresh = talvikExportFolder() + "/recent.pdf";
    writeFile(stale, "old");
    writeFile(fresh, "recent");
    QFile staleFile(stale);
    // ReadWrite keeps the existing content, and setFileTime() needs an open file.
    QVERIFY(staleFile.open(QIODevice::ReadWrite));
    // 601 seconds is just over ten minutes and must be cleared; the other file, at 540 seconds,
    // must survive. Recent exports are kept because another program may still be reading them.
    QVERIFY(staleFile.setFileTime(QDateTime::currentDateTime().addSecs(-601), QFileDevice::FileModificationTime));
    staleFile.close();
    QFile nineMinutes(fresh);
    QVERIFY(nineMinutes.open(QIODevice::ReadWrite));
    QVERIFY(nineMinutes.setFileTime(QDateTime::currentDateTime().addSecs(-540), QFileDevice::FileModificationTime));
    nineMinutes.close();

    QTemporaryDir chosen;
    bed->fileDialogs().nextSave = chosen.filePath("Invoice.pdf");
    shareGeneratedFileBytes("%PDF invoice", "Invoice 7/2024.pdf");
    QVERIFY(!QFileInfo::exists(stale));
    QVERIFY(QFileInfo::exists(fresh));
    // The export copy stays after the user has saved elsewhere, and the slash in its name has
    // become an underscore.
    QVERIFY(QFileInfo::exists(talvikExportFolder() + "/Invoice 7_2024.pdf"));
    QCOMPARE(bed->fileDialogs().saveRequests.size(), 1);
    QCOMPARE(bed->fileDialogs().saveRequests[0].suggestedName, QStringLiteral("Invoice 7_2024.pdf"));
    QCOMPARE(readFile(chosen.filePath("Invoice.pdf")), QByteArray("%PDF invoice"));
  }

  void cancellingTheShareWritesNothingElsewhere() {
    // nextSave is left unset, which stands for a cancelled dialog. The empty name falls back to
    // "talvik-file".
    shareGeneratedFileBytes("x", "");
    QCOMPARE(bed->fileDialogs().saveRequests[0].suggestedName, QStringLiteral("talvik-file"));
    // Cancelling is a decision by the user, so it must not lead to the clipboard route that is
    // taken when there is no dialog.
    QVERIFY(bed->clipboard().fileList.isEmpty());
  }

  void withoutADialogTheFileGoesOnTheClipboard() {
    // Removes the dialogs from the platform altogether, so the exported file's path is offered
    // through the clipboard.
    bed->platform().fileDialogs.reset();
    shareGeneratedFileBytes("x", "slides.pptx");
    QCOMPARE(bed->clipboard().fileList, QStringList{talvikExportFolder() + "/slides.pptx"});
  }

  void savingUsesTheDownloadsFolder() {
    saveGeneratedFileBytes("doc", " ");
    QCOMPARE(readFile(downloads() + "/talvik-file"), QByteArray("doc"));
  }

  void thereIsNoPdfPreview() { QVERIFY(!openPdfPreview("%PDF", "a.pdf")); }

  void onlyWebAddressesOpen() {
    QFETCH(QString, address);
    QFETCH(bool, opens);
    QCOMPARE(openPlatformUrl(address), opens);
    // A refused address must not even reach the launcher; a false result alone would not show
    // that.
    QCOMPARE(bed->urls().opened.size(), opens ? 1 : 0);
  }
  void onlyWebAddressesOpen_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opens");
    QTest::newRow("https") << "https://talvik.example/privacy-policy" << true;
    // Mail addresses pass too, so the rule is a list of schemes and not just http and https.
    QTest::newRow("mail") << "mailto:help@talvik.example" << true;
    QTest::newRow("local file") << "file:///etc/passwd" << false;
    QTest::newRow("no scheme") << "talvik.example" << false;
  }

  void aLauncherRefusalIsFalse() {
    // Here a refusal by the launcher is a false result, while openSharedDocument() reports it with
    // an exception.
    bed->urls().succeed = false;
    QVERIFY(!openPlatformUrl("https://talvik.example"));
  }
};

class DocumentPickerTest : public QObject {
  Q_OBJECT
  std::unique_ptr<AppTestbed> bed;
  // Lives as long as the test object, so files stay from one test to the next. The names
  // "ghost.pdf" and "gone" must therefore never be written by a test.
  QTemporaryDir folder;

 private slots:
  void init() { bed = std::make_unique<AppTestbed>(); }
  void cleanup() { bed.reset(); }

  void picksWithBytesAndExtensions() {
    writeFile(folder.filePath("Scan.PDF"), "%PDF");
    writeFile(folder.filePath("notes."), "n");
    writeFile(folder.filePath("README"), "readme");
    // README does not match the requested types but is still returned: the extensions only set the
    // dialog's filter, and the result is not sifted again.
    bed->fileDialogs().nextOpen = {folder.filePath("Scan.PDF"), folder.filePath("notes."), folder.filePath("README")};
    const QList<PickedDocument> picked = pickDocuments({"pdf", "txt"});
    QCOMPARE(picked.size(), 3);
    // The name keeps its case while the extension is lower-cased. The size is the 4 bytes of
    // "%PDF", and the path stays empty because the bytes are already loaded.
    QCOMPARE(picked[0], (PickedDocument{"Scan.PDF", "pdf", "%PDF", 4, {}}));
    // A trailing dot leaves the extension empty, which gives "bin", just as a name without a dot
    // does.
    QCOMPARE(picked[1].extension, QStringLiteral("bin"));
    QCOMPARE(picked[2].extension, QStringLiteral("bin"));
    QCOMPARE(picked[2].bytes, QByteArray("readme"));
    const kit::OpenFileOptions asked = bed->fileDialogs().openRequests.value(0);
    QVERIFY(asked.multiple);
    QCOMPARE(asked.filters.value(0).extensions, (QStringList{"pdf", "txt"}));
  }

  void anUnreadableFileFailsThePick() {
    // This file was never written. The whole pick fails and names it, rather than leaving it out
    // silently.
    bed->fileDialogs().nextOpen = {folder.filePath("ghost.pdf")};
    QCOMPARE(thrownText([] { pickDocuments({"pdf"}); }), QStringLiteral("Could not read ghost.pdf."));
  }

  // No answer was prepared, so the dialog counts as cancelled; that is an empty list and not an
  // error.
  void cancellingPicksNothing() { QVERIFY(pickDocuments({"pdf"}).isEmpty()); }

  void lazyPicksReadTheirBytesLater() {
    writeFile(folder.filePath("photo.HEIC"), "heic-bytes");
    // The empty entry is dropped: two go in and one document comes out.
    bed->fileDialogs().nextOpen = {"", folder.filePath("photo.HEIC")};
    const QList<PickedDocument> picked = pickDocumentsLazy();
    QCOMPARE(picked.size(), 1);
    // The bytes are empty, but the size (10 for "heic-bytes") and the path are filled in, so the
    // content can be read later.
    QCOMPARE(picked[0], (PickedDocument{"photo.HEIC", "heic", {}, 10, folder.filePath("photo.HEIC")}));
    QCOMPARE(bed->fileDialogs().openRequests.value(0).filters.value(0).extensions,
             (QStringList{"pdf", "doc", "docx", "txt", "md", "csv", "png", "jpg", "jpeg", "webp", "heic", "heif"}));
    QCOMPARE(readPickedBytes(picked[0]), QByteArray("heic-bytes"));
    // Bytes that are already present win: the path points to the photo, yet "kept" is returned.
    QCOMPARE(readPickedBytes(PickedDocument{"a.txt", "txt", "kept", 4, folder.filePath("photo.HEIC")}), QByteArray("kept"));
    QVERIFY(thrownText([&] { readPickedBytes(PickedDocument{"g", "bin", {}, 0, folder.filePath("gone")}); })
                .startsWith("Cannot read file"));
  }
};

TALVIK_TEST(DownloadsFolderTest)
TALVIK_TEST(PicturesFromAddressesTest)
TALVIK_TEST(SharedDocumentTest)
TALVIK_TEST(GeneratedFilesTest)
TALVIK_TEST(DocumentPickerTest)
#include "tst_desktop_files.moc"
