// The page a share from outside goes through: its summary, what it sends in which order, its refusals.

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "app/common/adlam/adlam_fixture.h"
#include "app/chat/share/share_target_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

namespace share_target_tests {

// Drives the share page with senders that only write a line to a log, so a test can compare what
// was sent, to which chat and in which order. Most tests open the page on a fresh bed, call
// sendInto or shareWith and wait for the task to end before reading the log. One test swaps in the
// chat service's own senders and reads the stored messages instead. The senders point back at the
// log's owner, which therefore has to outlive the page.
struct SharedSent {
  QStringList log;
  ShareTargetSenders senders() {
    ShareTargetSenders s;
    s.image = [this](QString chat, QByteArray b) -> kit::Task<void> {
      // An image sender gets no file name, only bytes. The log prints them as text, which works
      // because makeSharedFile writes each file's own name as its content.
      log << "image " + chat + " " + QString::fromUtf8(b);
      co_return;
    };
    s.video = [this](QString chat, QByteArray, QString type, QString ext) -> kit::Task<void> {
      log << "video " + chat + " " + type + " " + ext;
      co_return;
    };
    s.audio = [this](QString chat, QByteArray, QString type, QString ext, QString label) -> kit::Task<void> {
      log << "audio " + chat + " " + type + " " + ext + " " + label;
      co_return;
    };
    s.document = [this](QString chat, QByteArray, QString type, QString ext, QString name) -> kit::Task<void> {
      log << "document " + chat + " " + type + " " + ext + " " + name;
      co_return;
    };
    s.text = [this](QString chat, QString text) -> kit::Task<void> {
      log << "text " + chat + " " + text;
      co_return;
    };
    return s;
  }
};

// The name doubles as the content, so a logged image can be told apart by its bytes. The file
// lives only as long as the caller's temporary folder.
QString makeSharedFile(const QTemporaryDir &dir, const QString &name) {
  QFile f(dir.filePath(name));
  f.open(QIODevice::WriteOnly);
  f.write(name.toUtf8());
  return f.fileName();
}

}  // namespace share_target_tests

using namespace share_target_tests;

class ShareTargetScreenTest : public QObject {
  Q_OBJECT

  std::unique_ptr<adlamtest::Bed> bed;
  // Not owned here: the pointer is set anew by each opening and must not be used after cleanup has
  // dropped the bed.
  ShareTargetScreen *screen = nullptr;
  SharedSent sent;

  ShareTargetScreen *open(const IncomingShare &share) {
    bed->open([&](QWidget *page) {
      screen = new ShareTargetScreen(share, sent.senders(), page);
      screen->resize(420, 700);
    });
    return screen;
  }

 private slots:
  // Qt Test runs all test functions on one object, so the log would carry over from test to test
  // if it were not cleared here.
  void init() {
    bed = std::make_unique<adlamtest::Bed>();
    sent.log.clear();
    bed->signIn("ada", false);
  }
  void cleanup() {
    // A send's detached work (the recipients' notifications) finishes while the bed's clients exist.
    talvik::test::runQueuedWork();
    bed.reset();
  }

  // The second column is how many attachments the other app offered, the first how many of them
  // arrived as paths; the difference is what the dropped line reports. With 2 of 3 the line says
  // "1 of 3", while the headline counts only the 2 that are left.
  void summaries_data() {
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("offered");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("dropped");
    QTest::newRow("one") << 1 << 1 << "1 file ready to send" << "";
    QTest::newRow("three") << 3 << 3 << "3 files ready to send" << "";
    QTest::newRow("none") << 0 << 0 << "Text ready to send" << "";
    QTest::newRow("one unreadable of three") << 2 << 3 << "2 files ready to send" << "1 of 3 attachments could not be read.";
    QTest::newRow("all unreadable") << 0 << 1 << "Text ready to send" << "The attachment could not be read.";
  }
  void summaries() {
    QFETCH(int, files);
    QFETCH(int, offered);
    QFETCH(QString, headline);
    QFETCH(QString, dropped);
    IncomingShare share{.text = "hello", .paths = {}, .offered = offered};
    // Nothing creates these files: the summary is expected from the number of paths alone.
    for (int i = 0; i < files; ++i) share.paths << QString("/f%1.pdf").arg(i);
    open(share);
    QCOMPARE(screen->headline()->text(), headline);
    // isVisibleTo asks whether the line would show if the screen did, so the check does not depend
    // on the window being on display.
    QCOMPARE(screen->droppedLine()->isVisibleTo(screen), !dropped.isEmpty());
    if (!dropped.isEmpty()) QCOMPARE(screen->droppedLine()->text(), dropped);
  }

  // Both texts are trimmed before they are joined by a blank line into a single message. The
  // second send goes through the same screen, so a finished send must leave it usable.
  void textAloneOrWithAMessage() {
    open({.text = "  shared words ", .paths = {}, .offered = 0});
    kit::test::await(screen->sendInto("c1"));
    QCOMPARE(sent.log, QStringList{"text c1 shared words"});
    sent.log.clear();
    screen->messageField()->setText(" mine ");
    kit::test::await(screen->sendInto("c1"));
    QCOMPARE(sent.log, QStringList{"text c1 shared words\n\nmine"});
  }

  void filesInOrderThenOnlyTheTypedMessage() {
    QTemporaryDir dir;
    // The mixed case endings check that the kind is picked, and the extension passed on, in lower
    // case, while the document keeps its name as written. The missing gone.jpg is passed over and
    // the files after it still go out.
    const QStringList paths{makeSharedFile(dir, "Report.PDF"), makeSharedFile(dir, "song.mp3"), makeSharedFile(dir, "Trip.MOV"), dir.filePath("gone.jpg"),
                            makeSharedFile(dir, "pic.png")};
    open({.text = "shared text is not sent", .paths = paths, .offered = 5});
    screen->messageField()->setText("see these");
    kit::test::await(screen->sendInto("c1"));
    QCOMPARE(sent.log, (QStringList{"document c1 application/octet-stream pdf Report.PDF", "audio c1 audio/mpeg mp3 song.mp3",
                                    "video c1 video/mov mov", "image c1 pic.png", "text c1 see these"}));
  }

  // Two attachments were offered and none arrived. The accompanying text is then held back too, so
  // the person is not left thinking that the share went through.
  void nothingReadableSendsNothing() {
    const QString bola = bed->cloud->ensureAccount("bola");
    open({.text = "words", .paths = {}, .offered = 2});
    UserModel person = UserModel::fromMap(kit::Map{{"uid", bola}, {"displayName", "Bola"}});
    kit::test::await(screen->shareWith(person));
    QVERIFY(sent.log.isEmpty());
    QVERIFY(bed->snackText().endsWith(
        "Talvik could not read that file. Try sharing it again, or send it from inside Talvik instead."));
    QVERIFY(!screen->sending());
  }

  // Through the chat service: the file and the message land in the one-to-one chat, which then opens.
  void sharingWithAPersonSendsIntoTheirChat() {
    const QString bola = bed->cloud->ensureAccount("bola");
    QTemporaryDir dir;
    // Opened by hand, because open() would pass in the recording senders.
    bed->open([&](QWidget *page) {
      screen = new ShareTargetScreen({.text = {}, .paths = {makeSharedFile(dir, "Plan.pdf")}, .offered = 1},
                                     ShareTargetSenders::ofChatService(), page);
    });
    screen->messageField()->setText("the plan");
    kit::test::await(screen->shareWith(UserModel::fromMap(kit::Map{{"uid", bola}, {"displayName", "Bola"}})));
    const auto chats = kit::test::await(bed->cloud->admin().collection("chats").get()).docs();
    QCOMPARE(chats.size(), size_t(1));
    auto messages = kit::test::await(bed->cloud->admin().collection("chats/" + chats[0].id() + "/messages").get()).docs();
    QCOMPARE(messages.size(), size_t(2));
    QStringList got;
    for (const auto &m : messages) got << m.data().value("type").asString() + " " + m.data().value("text").asString();
    // The query asks for no order, so the lines are sorted before they are compared; this test
    // says nothing about which message was written first.
    got.sort();
    QCOMPARE(got, (QStringList{"document Plan.pdf", "text the plan"}));
    // The chat opens through navigation that may still be under way when the send ends, hence the
    // wait. The class is checked by name, which needs no header of that screen.
    TRY_VERIFY(bed->nav->current() && bed->nav->current()->widget() && bed->nav->current()->widget()->inherits("ChatScreen"));
  }

  void aOneLetterQueryKeepsTheRecentChats() {
    open({.text = "x", .paths = {}, .offered = 0});
    // Waits out the first load, so that the texts checked below come from typing and not from
    // loading.
    TRY_VERIFY(screen->listState()->text() != "Loading chats...");
    screen->searchField()->setText("b");
    QVERIFY(screen->listState()->text() != "Searching...");
    // Two letters are enough to search, and the state changes at once, before any result is in.
    screen->searchField()->setText("bo");
    QCOMPARE(screen->listState()->text(), QString("Searching..."));
  }
};

TALVIK_TEST(ShareTargetScreenTest)
#include "tst_share_target_screen.moc"
