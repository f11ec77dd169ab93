// Shares from outside the app on the desktop: files from the command line and dropped on the window.

#include <QFile>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include "app/chat/share/incoming_share_service.h"
#include "support/test_main.h"
#include "support/wait.h"

namespace incoming_share_tests {

// Writes a real one-byte file, since a path that does not exist on disk is dropped from a share.
// The file is closed when f goes out of scope, and it lives only as long as dir does.
QString makeOfferedFile(const QTemporaryDir &dir, const QString &name) {
  QFile f(dir.filePath(name));
  f.open(QIODevice::WriteOnly);
  f.write("x");
  return f.fileName();
}

// Waits for the pending share and takes it out of the service; the result is empty when nothing is
// pending.
std::optional<IncomingShare> consume() { return kit::test::await(IncomingShareService::consumePending()); }

}  // namespace incoming_share_tests

using namespace incoming_share_tests;

class IncomingShareTest : public QObject {
  Q_OBJECT
 private slots:
  // The service is one instance for the whole process, so a share left over from one test would
  // show up in the next. QTest runs this before each test and each data row.
  void init() { consume(); }

  void fileKinds_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QString>("fileName");
    // The extension is compared and returned in lower case, while the file name keeps its own:
    // "Report.PDF" gives "pdf" and "Report.PDF".
    QTest::newRow("pdf") << "/home/a/Report.PDF" << int(SharedFileKind::document) << "pdf" << "application/octet-stream" << "Report.PDF";
    QTest::newRow("mp3") << "/m/song.mp3" << int(SharedFileKind::audio) << "mp3" << "audio/mpeg" << "song.mp3";
    QTest::newRow("ogg") << "voice.OGG" << int(SharedFileKind::audio) << "ogg" << "audio/ogg" << "voice.OGG";
    // A backslash splits folders too, on every platform, so a Windows path still yields the bare
    // "Trip.MOV".
    QTest::newRow("mov") << "C:\\clips\\Trip.MOV" << int(SharedFileKind::video) << "mov" << "video/mov" << "Trip.MOV";
    // The last dot alone starts the extension. An image gets an empty content type, unlike the
    // other kinds.
    QTest::newRow("jpeg") << "/p/a.b.JPEG" << int(SharedFileKind::image) << "jpeg" << "" << "a.b.JPEG";
    QTest::newRow("no extension") << "/bin/tool" << int(SharedFileKind::document) << "" << "application/octet-stream" << "tool";
  }
  // The kind is judged from the path's text alone: none of the paths in the rows is created here.
  void fileKinds() {
    QFETCH(QString, path);
    QFETCH(int, kind);
    QFETCH(QString, extension);
    QFETCH(QString, contentType);
    QFETCH(QString, fileName);
    const SharedFileKind k = SharedFileKind::of(path);
    QCOMPARE(int(k.kind), kind);
    QCOMPARE(k.extension, extension);
    QCOMPARE(k.contentType, contentType);
    QCOMPARE(k.fileName, fileName);
  }

  void commandLineFilesBecomeOneShareTakenOnce() {
    QTemporaryDir dir;
    const QString a = makeOfferedFile(dir, "a.pdf");
    const QString b = makeOfferedFile(dir, "b.jpg");
    // Of the eight arguments four count as offered files: a, the file URL of b, the missing file
    // and the folder. Options, the bare word "offscreen" and the web address are passed over.
    IncomingShareService::instance().offerArguments({"--flag", a, "-platform", "offscreen", QUrl::fromLocalFile(b).toString(),
                                                     "https://talvik.app/x", dir.filePath("missing.txt"), dir.path()});
    const auto share = consume();
    QVERIFY(share);
    // The file URL comes back as a local path, and the order of the arguments is kept.
    QCOMPARE(share->paths, (QStringList{a, b}));
    QCOMPARE(share->offered, 4);  // two files, a missing one and a folder
    QCOMPARE(share->droppedCount(), 2);
    QVERIFY(share->hasDroppedFiles());
    QVERIFY(!consume());
    // Arguments that offer no file leave nothing pending, rather than a share with no paths.
    IncomingShareService::instance().offerArguments({"--verbose", "-style", "fusion"});
    QVERIFY(!consume());
  }

  void filesDroppedOnTheWindowArrive() {
    QTemporaryDir dir;
    const QString a = makeOfferedFile(dir, "c.mp4");
    QWidget window;
    IncomingShareService::instance().acceptDropsOn(&window);
    QVERIFY(window.acceptDrops());
    int arrived = 0;
    // The window is the context object, so the connection to the longer-lived service ends with it
    // and a later test cannot reach this counter.
    connect(&IncomingShareService::instance(), &IncomingShareService::arrived, &window, [&] { ++arrived; });
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(a)});
    // A drop goes to the widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers before it returns, so the counter can be read straight away.
    QCoreApplication::sendEvent(&window, &drop);
    QCOMPARE(arrived, 1);
    const auto share = consume();
    QVERIFY(share);
    QCOMPARE(share->paths, QStringList{a});
    QCOMPARE(share->droppedCount(), 0);
  }

  // The dropped count is offered less kept and never goes below zero: 3 - 1 gives 2, while 0 - 1
  // gives 0. Having files depends on the paths, not on the offered number.
  void counts() {
    IncomingShare s{.text = {}, .paths = {"/a"}, .offered = 3};
    QCOMPARE(s.droppedCount(), 2);
    s.offered = 0;
    QCOMPARE(s.droppedCount(), 0);
    QVERIFY(s.hasFiles());
  }
};

TALVIK_TEST(IncomingShareTest)
#include "tst_incoming_share.moc"
