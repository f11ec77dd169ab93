/*
 * Follows picked and pasted media from the composer through the preview and the upload queue to
 * the stored messages, then checks the composer's smaller widgets on their own. PickedFixture
 * signs a user in, seeds a chat and opens its screen; tests choose files through the bed's file
 * dialogs and read the outcome back from the database. GatedUploads stands in for the uploader
 * where a test must decide when an upload ends. The queue is shared by the whole process and
 * outlives a screen, so the fixture clears it before and after use. Screen and database updates
 * arrive asynchronously, which is why many checks wait with TRY_ macros or run the queued work
 * first.
 */
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "app/chat/conversation/chat_screen.h"
#include "app/chat/conversation/chat_screen_voice.h"
#include "app/chat/conversation/composer_previews.h"
#include "app/chat/media/media_preview_sheet.h"
#include "app/chat/media/pending_media_tile.h"
#include "app/chat/media/pending_media_queue.h"
#include "cloud/firestore/firestore.h"
#include "kit/completer.h"
#include "kit/ui/dialogs.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using talvik::test::AppScreenFixture;
using Item = PendingMediaQueue::Item;

namespace {

// Encodes a real PNG in memory, so code that decodes the picture has something valid to read. The
// buffer writes straight into `out`.
QByteArray pngOf(int w, int h, QColor colour = Qt::darkCyan) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

// The position ends up as the suffix of the client id, so position 0 gives an id ending in "_0".
// The chat id is set by hand because the queue finds its items by chat.
std::shared_ptr<PendingMedia> pictureItem(const QString &chatId, int position) {
  auto item = PendingMedia::fromFile(PickedMediaFile::fromBytes(pngOf(8, 8), u"p.png"_s, u"image/png"_s), position);
  item->chatId = chatId;
  return item;
}

// Uploads that wait until the test settles them, one completer per attempt in the order they started.
struct GatedUploads {
  QStringList started;  // client ids
  // Held by pointer, so that growing the vector never moves a completer an upload is waiting on.
  std::vector<std::unique_ptr<kit::Completer<void>>> gates;
  // The progress callback of each attempt, at the same index as its gate, so a test can report
  // progress for an upload that is still waiting.
  QList<UploadProgress> progress;
  int running = 0;
  int mostAtOnce = 0;

  // The returned function keeps `this`, so the object has to live as long as any upload started
  // through it. Each call records itself, adds a gate and then suspends until succeed() or fail()
  // opens that gate.
  PendingMediaQueue::Uploader uploader() {
    return [this](Item item, UploadProgress onProgress) -> kit::Task<void> {
      started << item->clientId;
      progress << onProgress;
      gates.push_back(std::make_unique<kit::Completer<void>>(kit::ResumeFrom::eventLoop));
      // Taken before suspending, while this attempt's gate is still the last in the list.
      auto wait = gates.back()->future();
      mostAtOnce = std::max(mostAtOnce, ++running);
      try {
        co_await wait;
      } catch (...) {
        // A failed attempt also frees its place in the count, and the error goes on to the queue,
        // which marks the item as failed.
        --running;
        throw;
      }
      --running;
    };
  }
  // `attempt` counts starts, not items, so a retry has a number of its own. The completer resumes
  // its upload from the event loop; running the queued work here means the caller already sees the
  // result and any upload that started because of it.
  void succeed(int attempt) {
    gates.at(attempt)->complete();
    talvik::test::runQueuedWork();
  }
  void fail(int attempt) {
    gates.at(attempt)->completeError(std::make_exception_ptr(std::runtime_error("upload failed")));
    talvik::test::runQueuedWork();
  }
};

// Ada signed in, Bola, and a chat between them (or a group of the two).
struct PickedFixture : AppScreenFixture {
  QString ada;
  QString bola;
  QString chatId = u"c1"_s;
  bool groupChat;
  QTemporaryDir files;

  // State left by an earlier test is dropped before anyone signs in. For a group, Ada becomes the
  // only admin.
  explicit PickedFixture(bool group = false) : groupChat(group) {
    ChatService::resetSharedState();
    PendingMediaQueue::instance().clearForTests();
    ada = bed.signInAs("ada");
    bola = bed.ensureAccount("bola");
    scope();
    put("users/" + ada, {{"displayName", "Ada"}});
    put("users/" + bola, {{"displayName", "Bola Ade"}});
    kit::Map chat{{"participants", kit::List{ada, bola}}, {"isGroup", group}};
    if (group) {
      chat.insert("groupName", "Family");
      chat.insert("admins", kit::List{ada});
    }
    put("chats/" + chatId, chat);
  }
  // The screen goes first, so that none is still showing the queue's items when the queue is
  // emptied.
  ~PickedFixture() override {
    if (screen) close();
    PendingMediaQueue::instance().clearForTests();
    ChatService::resetSharedState();
  }

  // Writes with admin access and merges, so a second put to the same path adds to the document
  // instead of replacing it.
  void put(const QString &path, kit::Map data) { kit::test::await(bed.admin().doc(path).set(data, cloud::SetOptions::mergeAll())); }

  ChatScreen *openChat() {
    // In a group the other side is the chat itself: its uid is the chat id and the email field
    // carries the member count.
    UserModel other = groupChat ? UserModel::fromMap({{"uid", chatId}, {"displayName", "Family"}, {"email", "2 members"}})
                                : UserModel::fromMap({{"uid", bola}, {"displayName", "Bola Ade"}});
    // The builder below captures local copies, so it does not depend on the fixture's members.
    const QString id = chatId;
    const bool group = groupChat;
    screen = open<ChatScreen>([id, other, group] { return new ChatScreen(id, other, group); });
    return screen;
  }
  // Popping only starts the closing. The wait ends when the QPointer turns null, which means the
  // screen has really been destroyed. The top page must be the chat screen, since just one page is
  // popped.
  void close() {
    nav->pop();
    QVERIFY(talvik::test::waitUntil([this] { return screen.isNull(); }));
  }

  // The file is closed and flushed as `f` goes out of scope, so its contents are complete by the
  // time the caller has the path.
  QString writeFile(const QString &name, const QByteArray &bytes) {
    const QString path = files.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
  }
  // For tests where only the size and the name matter; the bytes are filler and tell nothing about
  // the type.
  QString writeSized(const QString &name, qint64 size) { return writeFile(name, QByteArray(size, 'x')); }

  std::vector<cloud::DocumentSnapshot> messages() {
    return kit::test::await(bed.admin().collection("chats/" + chatId + "/messages").orderBy("timestamp").get()).docs();
  }
  // Null while no preview is open, which is what the tests wait on to see it come and go.
  MediaPreviewSheet *sheet() const { return nav->findChild<MediaPreviewSheet *>(); }
  QToolButton *button(const QString &name) const { return screen->findChild<QToolButton *>(name); }
  QList<PendingMediaTile *> tiles() const { return screen->pendingMediaStrip()->tiles(); }

  // Picks the files through the composer's photo button and confirms the preview with `caption`.
  void pickAndSend(const QStringList &paths, const QString &caption = {}) {
    // The answer is set before the click, because the click is what opens the file dialog.
    bed.fileDialogs().nextOpen = paths;
    button(u"photosAndVideos"_s)->click();
    QVERIFY(talvik::test::waitUntil([this] { return sheet() != nullptr; }));
    sheet()->captionField()->setPlainText(caption);
    sheet()->sendButton()->click();
    // Returns once the preview has gone; the uploads may still be waiting or running.
    QVERIFY(talvik::test::waitUntil([this] { return sheet() == nullptr; }));
  }
  // The times lie a minute back, so a seeded message sorts before anything the test sends
  // afterwards. Entries in `extra` go in last and so win over the defaults.
  MessageModel seedMessage(const QString &id, const QString &sender, kit::Map extra = {}) {
    kit::Map doc{{"senderId", sender}, {"text", "hello"}, {"type", "text"}, {"status", "sent"},
                 {"timestamp", kit::isoLocal(kit::Clock::now().addSecs(-60))},
                 {"serverTime", kit::Timestamp::fromDateTime(kit::Clock::now().addSecs(-60))}};
    for (const auto &e : extra) doc.insert(e.key, e.value);
    put("chats/" + chatId + "/messages/" + id, doc);
    return MessageModel::fromMap(id, doc);
  }

  // Turns null by itself when the screen is destroyed; close() and the destructor both rely on
  // that.
  QPointer<ChatScreen> screen;
};

}  // namespace

// Tests that need a chat build their own PickedFixture, so each can choose a private chat or a
// group and seed messages before the screen opens. The tests of file kinds and of single widgets
// work without one.
class PickedMediaTest : public QObject {
  Q_OBJECT

 private slots:
  // ---- picked files ----

  void pickedFileKind_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mime");
    QTest::addColumn<bool>("video");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("contentType");
    // With neither a type nor an extension to go by, the file counts as a video and is given mp4.
    QTest::newRow("no type, no extension") << u"clip"_s << QString() << true << u"mp4"_s << u"video/mp4"_s;
    QTest::newRow("upper-case MOV") << u"Holiday.MOV"_s << QString() << true << u"mov"_s << u"video/quicktime"_s;
    QTest::newRow("webm") << u"a.webm"_s << QString() << true << u"webm"_s << u"video/webm"_s;
    QTest::newRow("m4v") << u"a.m4v"_s << QString() << true << u"m4v"_s << u"video/x-m4v"_s;
    // The type decides the kind even though "bin" says nothing of video, while the extension still
    // comes from the name. The trailing space of the type is trimmed but its capitals are kept.
    QTest::newRow("video type wins") << u"a.bin"_s << u"Video/MP4 "_s << true << u"bin"_s << u"Video/MP4"_s;
    QTest::newRow("picture") << u"IMG_1.JPG"_s << u"image/jpeg"_s << false << u"jpg"_s << u"image/jpeg"_s;
    // A dot with nothing after it counts as no extension.
    QTest::newRow("trailing dot") << u"odd."_s << QString() << true << u"mp4"_s << u"video/mp4"_s;
  }
  void pickedFileKind() {
    QFETCH(QString, name);
    QFETCH(QString, mime);
    // The contents are empty, so the answers can come only from the name and the type.
    const PickedMediaFile file = PickedMediaFile::fromBytes({}, name, mime);
    QTEST(PendingMedia::isVideoFile(file), "video");
    QTEST(PendingMedia::mediaExtension(file), "extension");
    QTEST(PendingMedia::mediaContentType(file), "contentType");
    // Backslashes separate folders here whatever system the test runs on.
    QCOMPARE(PickedMediaFile::fromPath(u"C:\\Users\\ada\\"_s + name).name, name);
  }

  // ---- the queue ----

  void atMostThreeUploadsRunAtOnce() {
    PickedFixture f;
    GatedUploads gated;
    PendingMediaQueue &queue = PendingMediaQueue::instance();
    // Set before the batch is queued, so that the very first upload already goes through the
    // gates.
    queue.setUploader(gated.uploader());
    QList<Item> batch;
    for (int i = 0; i < 5; ++i) batch << pictureItem(f.chatId, i);
    QVERIFY(batch[0]->clientId.startsWith(u"c"_s) && batch[0]->clientId.endsWith(u"_0"_s));
    bool done = false;
    // The task and the flag are passed as parameters because a coroutine keeps its parameters in
    // its own frame; captures would stay in the lambda object instead. The flag is set only if the
    // batch ends without throwing.
    auto run = [](kit::Task<void> t, bool *flag) -> kit::Task<void> {
      co_await t;
      *flag = true;
    };
    kit::detach(run(queue.queueBatch(batch), &done), u"test"_s);
    talvik::test::runQueuedWork();
    // The first three start together, in picking order.
    QCOMPARE(gated.started, (QStringList{batch[0]->clientId, batch[1]->clientId, batch[2]->clientId}));
    QCOMPARE(queue.pendingForChat(f.chatId).size(), 5);
    // The fourth starts as soon as any of them ends, failed or not.
    gated.fail(1);
    QCOMPARE(gated.started.size(), 4);
    QCOMPARE(gated.started.last(), batch[3]->clientId);
    QVERIFY(batch[1]->failed.value());
    // A retry runs beside the workers, outside the limit.
    queue.retryPending(batch[1]->clientId);
    talvik::test::runQueuedWork();
    // Items 0, 2 and 3 hold the three workers, and the retry of item 1 is the fourth upload
    // running. It is attempt 4, so item 4 will be attempt 5.
    QCOMPARE(gated.running, 4);
    QVERIFY(!batch[1]->failed.value());
    gated.succeed(0);
    QCOMPARE(gated.started.last(), batch[4]->clientId);
    // Attempts 0 and 1 are already settled, which leaves 2 to 5. The size is read again on each
    // round, so an upload started inside the loop would be settled too.
    for (int i = 2; i < int(gated.gates.size()); ++i) gated.succeed(i);
    // The batch finishes normally although one of its uploads failed on the first try.
    QVERIFY(done);
    QCOMPARE(gated.mostAtOnce, 4);  // three workers and the retry
    // Succeeded items stay, uploaded, until their messages arrive.
    QCOMPARE(batch[4]->progress.value(), 1.0);
    QCOMPARE(queue.pendingForChat(f.chatId).size(), 5);
  }

  // ---- the screen ----

  void picturesGoOutWithTheCaptionOnTheFirst() {
    PickedFixture f;
    const MessageModel original = f.seedMessage(u"m1"_s, f.bola);
    ChatScreen *screen = f.openChat();
    // Waits until the seeded message has loaded and the list is showing before replying to it.
    TRY_COMPARE(screen->listState(), u"list"_s);
    screen->startReply(original);
    const QString one = f.writeFile(u"one.png"_s, pngOf(40, 30, Qt::red));
    const QString two = f.writeFile(u"two.png"_s, pngOf(30, 40, Qt::blue));
    f.bed.fileDialogs().nextOpen = {one, two};
    f.button(u"photosAndVideos"_s)->click();
    TRY_VERIFY(f.sheet());
    // With two files the preview says that the caption belongs to the first and puts the count on
    // the send button.
    QCOMPARE(f.sheet()->captionField()->placeholderText(), u"Caption for the first one (optional)"_s);
    QCOMPARE(f.sheet()->sendButton()->accessibleName(), u"Send 2"_s);
    // The spaces at both ends are there to be trimmed; the stored caption is "Our garden".
    f.sheet()->captionField()->setPlainText(u"  Our garden  "_s);
    f.sheet()->sendButton()->click();
    // Both show at once as unsent, and the reply target went with the batch.
    TRY_COMPARE(f.tiles().size(), 2);
    QVERIFY(!screen->replyTo());
    // The seeded message and the two pictures.
    TRY_COMPARE(int(f.messages().size()), 3);
    // The tiles go once the stored messages arrive.
    TRY_VERIFY(f.tiles().isEmpty());
    QVERIFY(!screen->pendingMediaStrip()->isVisible());
    QCOMPARE(PendingMediaQueue::instance().size(), 0);
    QList<kit::Map> sent;
    for (const auto &doc : f.messages())
      if (doc.id() != u"m1"_s) sent << doc.data();
    // The uploads run side by side, so either picture may be stored first. Sorting by client id
    // brings back the picking order, as the ids end in "_0" and "_1".
    std::sort(sent.begin(), sent.end(), [](const kit::Map &a, const kit::Map &b) { return a["clientId"].toString() < b["clientId"].toString(); });
    QVERIFY(sent[0]["clientId"].toString().endsWith(u"_0"_s));
    QCOMPARE(sent[0]["caption"].toString(), u"Our garden"_s);
    QCOMPARE(sent[0]["replyToMessageId"].toString(), u"m1"_s);
    QCOMPARE(sent[0]["type"].toString(), u"image"_s);
    QVERIFY(sent[1]["caption"].toString().isEmpty());
    // A missing field and an empty one both count as no reply.
    QVERIFY(!sent[1].contains(u"replyToMessageId"_s) || sent[1]["replyToMessageId"].toString().isEmpty());
    // The viewer's list of the chat's media follows what the list shows.
    TRY_COMPARE(PendingMediaQueue::instance().viewerMediaByChat(f.chatId).size(), 2);
  }

  void dismissingThePreviewSendsNothing() {
    PickedFixture f;
    const MessageModel original = f.seedMessage(u"m1"_s, f.bola);
    ChatScreen *screen = f.openChat();
    screen->startReply(original);
    f.bed.fileDialogs().nextOpen = {f.writeFile(u"a.png"_s, pngOf(10, 10))};
    f.button(u"photosAndVideos"_s)->click();
    TRY_VERIFY(f.sheet());
    QCOMPARE(f.sheet()->sendButton()->accessibleName(), u"Send"_s);
    QCOMPARE(f.sheet()->captionField()->placeholderText(), u"Add a caption (optional)"_s);
    QVERIFY(f.sheet()->findChild<QWidget *>(u"previewPicture"_s));
    f.nav->pop();
    TRY_VERIFY(!f.sheet());
    // Gives anything the closed preview might have queued a chance to run, so that the empty queue
    // below means something.
    talvik::test::runQueuedWork();
    QCOMPARE(PendingMediaQueue::instance().size(), 0);
    QVERIFY(f.tiles().isEmpty());
    // Nothing was sent, so the reply is still waiting for its message.
    QCOMPARE(screen->replyTo()->id, u"m1"_s);
  }

  void aFailedUploadIsRetriedOrRemoved() {
    PickedFixture f;
    ChatScreen *screen = f.openChat();
    // The first attempts fail; the retry goes through the chat service for real.
    PendingMediaQueue::instance().setUploader([](Item, UploadProgress) -> kit::Task<void> {
      // The co_return is never reached, but it makes the lambda a coroutine. The error therefore
      // travels inside the task and surfaces when the queue awaits it, as a real upload error
      // would, not at the call itself.
      throw std::runtime_error("network down");
      co_return;
    });
    f.pickAndSend({f.writeFile(u"a.png"_s, pngOf(20, 20)), f.writeFile(u"b.png"_s, pngOf(20, 20))});
    TRY_COMPARE(f.tiles().size(), 2);
    PendingMediaTile *first = f.tiles()[0];
    PendingMediaTile *second = f.tiles()[1];
    TRY_COMPARE(first->state(), u"failed"_s);
    TRY_COMPARE(second->state(), u"failed"_s);
    QVERIFY(first->retryButton()->isVisible() && first->removeButton()->isVisible());
    QVERIFY(f.snackText().isEmpty());  // a failed upload shows no message

    // Remove takes the second out at once; nothing of it is stored.
    const QString removed = second->item()->clientId;
    second->removeButton()->click();
    TRY_COMPARE(f.tiles().size(), 1);
    QVERIFY(!PendingMediaQueue::instance().isPending(removed));

    // An empty uploader hands uploads back to the chat service. It has to be set before the retry,
    // or the retry would fail like the first attempt.
    PendingMediaQueue::instance().setUploader({});
    const QString kept = first->item()->clientId;
    first->retryButton()->click();
    QVERIFY(!first->retryButton()->isVisible());
    TRY_COMPARE(int(f.messages().size()), 1);
    TRY_VERIFY(f.tiles().isEmpty());
    // The retry keeps the client id of the first attempt, and by that id the stored message takes
    // the place of its tile.
    QCOMPARE(f.messages()[0].data()["clientId"].toString(), kept);
    QVERIFY(screen->pendingMediaStrip()->isHidden());
  }

  void uploadsOutliveTheScreen() {
    PickedFixture f;
    GatedUploads gated;
    PendingMediaQueue::instance().setUploader(gated.uploader());
    f.openChat();
    f.pickAndSend({f.writeFile(u"a.png"_s, pngOf(20, 20))}, u"hi"_s);
    TRY_COMPARE(gated.started.size(), 1);
    const QString clientId = gated.started[0];
    // Progress goes through the callback kept from the first attempt. It is called again below
    // while no screen is open, and the value lands on the item in the queue.
    gated.progress[0](0.4);
    TRY_COMPARE(f.tiles().value(0)->state(), u"progress"_s);

    // Closing mid-upload stops nothing; the item shows again, with its progress, on reopening.
    f.close();
    gated.progress[0](0.6);
    ChatScreen *again = f.openChat();
    TRY_COMPARE(f.tiles().size(), 1);
    QCOMPARE(f.tiles()[0]->item()->clientId, clientId);
    QCOMPARE(f.tiles()[0]->item()->progress.value(), 0.6);
    QCOMPARE(f.tiles()[0]->item()->caption, u"hi"_s);

    // The upload fails after this screen has closed too: nothing calls into a closed screen.
    f.close();
    gated.fail(0);
    // With no screen there are no tiles to ask, so the item is looked up in the queue by its
    // client id.
    QVERIFY(PendingMediaQueue::instance().pendingMediaByClientId(clientId)->failed.value());
    again = f.openChat();
    TRY_COMPARE(f.tiles().value(0)->state(), u"failed"_s);
    f.tiles()[0]->retryButton()->click();
    TRY_COMPARE(gated.started.size(), 2);
    f.close();
    // A finished upload stays in the queue until a message with its client id turns up. The
    // message seeded next carries that id, which is how the new screen knows to drop the item.
    gated.succeed(1);
    // Its message arrives while no screen is open; the next screen shows it in place of the tile.
    f.seedMessage(u"stored"_s, f.ada, {{"type", "image"}, {"text", "Photo"}, {"clientId", clientId}});
    again = f.openChat();
    TRY_COMPARE(again->listState(), u"list"_s);
    QVERIFY(f.tiles().isEmpty());
    QVERIFY(!PendingMediaQueue::instance().isPending(clientId));
  }

  void documentsOverTheLimitAreSkipped() {
    PickedFixture f;
    const MessageModel original = f.seedMessage(u"m1"_s, f.bola);
    ChatScreen *screen = f.openChat();
    screen->startReply(original);
    // One small file, one a single byte over the limit and one exactly at it. The limit is
    // inclusive, so the first and the last are sent.
    f.bed.fileDialogs().nextOpen = {f.writeSized(u"small.pdf"_s, 1000),
                                    f.writeSized(u"big.pdf"_s, ChatScreen::maxAttachmentBytes + 1),
                                    f.writeSized(u"exact.DOCX"_s, ChatScreen::maxAttachmentBytes)};
    // The work begins with the call, before anything awaits it, so the busy state can be checked
    // while the task is still under way.
    auto sending = screen->sendDocument();
    QVERIFY(screen->preparingMedia());
    QVERIFY(!f.button(u"attach"_s)->isEnabled());
    kit::test::await(std::move(sending));
    QVERIFY(!screen->preparingMedia());
    TRY_VERIFY(f.snackText().contains(u"Documents over 25 MB were skipped."_s));
    QList<kit::Map> docs;
    for (const auto &d : f.messages())
      if (d.id() != u"m1"_s) docs << d.data();
    // The skipped file leaves no message behind, and the other two keep their picking order.
    QCOMPARE(docs.size(), 2);
    QCOMPARE(docs[0]["text"].toString(), u"small.pdf"_s);
    QCOMPARE(docs[0]["replyToMessageId"].toString(), u"m1"_s);
    QCOMPARE(docs[1]["text"].toString(), u"exact.DOCX"_s);
    QCOMPARE(docs[1]["mediaSize"].toInt(), ChatScreen::maxAttachmentBytes);
    // The reply goes with the first document only, as it does with pictures.
    QVERIFY(docs[1]["replyToMessageId"].toString().isEmpty());
    QCOMPARE(docs[1]["mediaContentType"].toString(),
             u"application/vnd.openxmlformats-officedocument.wordprocessingml.document"_s);
    QVERIFY(!screen->replyTo());
    QCOMPARE(f.bed.fileDialogs().openRequests.last().filters.value(0).extensions,
             (QStringList{u"pdf"_s, u"doc"_s, u"docx"_s, u"ppt"_s, u"pptx"_s, u"xls"_s, u"xlsx"_s}));
  }

  void audioFilesTakeTheirTypeFromTheName() {
    PickedFixture f;
    ChatScreen *screen = f.openChat();
    // The bytes are filler, so the type can come only from the name. "memo" has no extension and
    // falls back to audio/mpeg with an .mp3 path; "Song.OPUS" becomes audio/ogg and its extension
    // is stored in lower case.
    f.bed.fileDialogs().nextOpen = {f.writeSized(u"memo"_s, 200), f.writeSized(u"Song.OPUS"_s, 300),
                                    f.writeSized(u"long.mp3"_s, ChatScreen::maxAttachmentBytes + 1)};
    kit::test::await(screen->sendAudioFiles());
    TRY_VERIFY(f.snackText().contains(u"Some files were over the size limit and were skipped."_s));
    const auto docs = f.messages();
    QCOMPARE(int(docs.size()), 2);
    QCOMPARE(docs[0].data()["text"].toString(), u"memo"_s);
    QCOMPARE(docs[0].data()["mediaContentType"].toString(), u"audio/mpeg"_s);
    QVERIFY(docs[0].data()["mediaPath"].toString().endsWith(u".mp3"_s));
    QCOMPARE(docs[1].data()["mediaContentType"].toString(), u"audio/ogg"_s);
    QVERIFY(docs[1].data()["mediaPath"].toString().endsWith(u".opus"_s));
  }

  void theSheetOffersThePollOnlyInGroups_data() {
    QTest::addColumn<bool>("group");
    QTest::newRow("private") << false;
    QTest::newRow("group") << true;
  }
  void theSheetOffersThePollOnlyInGroups() {
    QFETCH(bool, group);
    PickedFixture f(group);
    ChatScreen *screen = f.openChat();
    f.button(u"attach"_s)->click();
    TRY_VERIFY(f.nav->findChild<AttachmentGrid *>());
    QStringList labels;
    // The grid hands its options out as plain widgets. The cast is unchecked, so each of them has
    // to be an AttachmentOption.
    for (QWidget *w : f.nav->findChild<AttachmentGrid *>()->options()) labels << static_cast<AttachmentOption *>(w)->label();
    QStringList expected{u"Photo & video"_s, u"Paste picture"_s, u"Music"_s, u"Document"_s, u"Location"_s, u"Payment"_s};
    if (group) expected << u"Poll"_s;
    QCOMPARE(labels, expected);
    QCOMPARE(screen->attachmentOptions(), expected);
    if (!group) {
      // The fixture's close() pops one page and waits for the chat screen to go, so the sheet on
      // top of it has to be popped first.
      f.nav->pop();  // the sheet
      return;
    }

    // Poll: one option is refused by the service and the dialog stays; two go out.
    f.nav->findChild<AttachmentOption *>(u"attach:Poll"_s)->click();
    TRY_VERIFY(f.nav->findChild<QLineEdit *>(u"Question"_s));
    // The dialog stands on its card: the theme draws the card by the surface's own name.
    QWidget *card = f.nav->findChild<QLineEdit *>(u"Question"_s);
    while (card && !qobject_cast<kit::DialogSurface *>(card)) card = card->parentWidget();
    // The walk up the parents ends at null if the field does not stand on a dialog surface.
    QVERIFY(card);
    QCOMPARE(card->objectName(), u"kitDialogSurface"_s);
    f.nav->findChild<QLineEdit *>(u"Question"_s)->setText(u"Lunch?"_s);
    f.nav->findChild<QLineEdit *>(u"Option 1"_s)->setText(u"Rice"_s);
    f.nav->findChild<QPushButton *>(u"sendPoll"_s)->click();
    // Either wording is accepted; what matters is that the refusal is shown and the dialog stays
    // open with its fields.
    TRY_VERIFY(f.snackText().contains(u"Add at least two poll options."_s) || f.snackText().contains(u"Could not send poll."_s));
    QVERIFY(f.nav->findChild<QLineEdit *>(u"Question"_s));
    // The refusal is cleared away, so the next check reads only what the second attempt says.
    f.clearSnacks();
    f.nav->findChild<QLineEdit *>(u"Option 2"_s)->setText(u"Beans"_s);
    f.nav->findChild<QPushButton *>(u"sendPoll"_s)->click();
    TRY_VERIFY(!f.nav->findChild<QLineEdit *>(u"Question"_s));
    TRY_VERIFY(f.snackText().contains(u"Poll sent"_s));
    QCOMPARE(f.messages().at(0).data()["type"].toString(), u"poll"_s);
  }

  // The flag passed to pasteImage() tells a keyboard paste from the menu choice. With no picture
  // on the clipboard the first stays silent, since the text may be what was meant, and the second
  // explains what to do.
  void pastingAPicture() {
    PickedFixture f;
    ChatScreen *screen = f.openChat();
    // Ctrl+V with only text pastes the text and says nothing.
    f.bed.clipboard().setText(u"words"_s);
    kit::test::await(screen->pasteImage(true));
    QVERIFY(f.snackText().isEmpty());
    QVERIFY(!f.sheet());
    // "Paste picture" with none says so.
    kit::test::await(screen->pasteImage(false));
    TRY_VERIFY(f.snackText().contains(u"Copy a picture first, then paste it here."_s));
    f.clearSnacks();
    // While editing, paste is ignored.
    const MessageModel mine = f.seedMessage(u"m1"_s, f.ada);
    // A picture is on the clipboard from here on, so when no preview opens below, editing is the
    // reason.
    f.bed.clipboard().setImage(QImage::fromData(pngOf(12, 12)));
    screen->startEdit(mine);
    kit::test::await(screen->pasteImage(false));
    QVERIFY(!f.sheet());
    screen->cancelEdit();
    // A picture shows as one picture in the preview.
    kit::detach(screen->pasteImage(false), u"test"_s);
    // Pasting was started detached, so the test is free to work the preview while it is open.
    TRY_VERIFY(f.sheet());
    QVERIFY(f.sheet()->findChild<QWidget *>(u"previewPicture"_s));
    f.sheet()->sendButton()->click();
    // Ada's seeded message and the pasted picture.
    TRY_COMPARE(int(f.messages().size()), 2);
    TRY_VERIFY(f.tiles().isEmpty());
  }

  void composerButtonsFollowTheMode() {
    PickedFixture f;
    const MessageModel mine = f.seedMessage(u"m1"_s, f.ada);
    ChatScreen *screen = f.openChat();
    // The same buttons are checked in each mode: editing disables attach and hides photos, and
    // cancelling brings both back.
    QToolButton *attach = f.button(u"attach"_s);
    QToolButton *photos = f.button(u"photosAndVideos"_s);
    QVERIFY(attach->isEnabled() && photos->isVisible());
    QCOMPARE(attach->toolTip(), u"Attach"_s);
    QVERIFY(!f.button(u"takePhoto"_s));  // no camera capture on the desktop
    screen->startEdit(mine);
    QVERIFY(!attach->isEnabled() && !photos->isVisible());
    QVERIFY(!screen->voiceComposer()->button()->isEnabled());
    screen->cancelEdit();
    QVERIFY(attach->isEnabled() && photos->isVisible());
    // The reply strip says whose message it answers.
    screen->startReply(mine);
    // The seeded message was sent by Ada, who is the one signed in.
    QCOMPARE(screen->replyComposerPreview()->title(), u"Replying to yourself"_s);
    QCOMPARE(screen->replyComposerPreview()->previewText(), u"hello"_s);
  }

  // ---- the composer's pieces ----

  void replyStripPreviewsTheMessage_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("preview");
    QTest::newRow("text") << u"text"_s << u"  see you  "_s << u"see you"_s;
    // The text holds a label and a link. Neither is shown; without a named place the preview is
    // just the word for the type.
    QTest::newRow("location without a place") << u"location"_s << u"My location\nhttps://maps"_s << u"Location"_s;
    QTest::newRow("empty picture") << u"image"_s << QString() << u"Photo"_s;
  }
  void replyStripPreviewsTheMessage() {
    QFETCH(QString, type);
    QFETCH(QString, text);
    MessageModel m = MessageModel::fromMap(u"x"_s, {{"senderId", "b"}, {"type", type}, {"text", text}});
    QTEST(ReplyComposerPreview::previewOf(m), "preview");
    // The place is set for each row, but its name is expected only when the type is location.
    m.location = kit::Map{{"kind", "place"}, {"lat", 6.4}, {"lng", 3.3}, {"name", "Yaba Market"}};
    if (type == u"location"_s) QCOMPARE(ReplyComposerPreview::previewOf(m), u"Location: Yaba Market"_s);
    ReplyComposerPreview strip([] {});
    strip.setMessage(m, false);
    // With false as the second argument the title does not say "to yourself".
    QCOMPARE(strip.title(), u"Replying"_s);
  }

  void attachmentGridWrapsThreeToARow_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("perRow");
    QTest::newRow("8") << 8 << QList<int>{3, 3, 2};
    QTest::newRow("9") << 9 << QList<int>{3, 3, 3};
  }
  void attachmentGridWrapsThreeToARow() {
    QFETCH(int, count);
    QFETCH(QList<int>, perRow);
    QList<QWidget *> options;
    int tapped = -1;
    for (int i = 0; i < count; ++i) options << new AttachmentOption(u"*"_s, u"Option %1"_s.arg(i), Qt::blue, [&tapped, i] { tapped = i; });
    AttachmentGrid grid(options);
    // Three columns with two gaps of 12 pixels: (324 - 24) / 3 = 100 for each option.
    grid.resize(324, grid.heightForWidth(324));
    grid.show();
    QMap<int, int> rows;
    for (QWidget *w : options) {
      QCOMPARE(w->width(), (324 - 24) / 3);
      // Options that share a y form one row. QMap keeps its keys sorted, so values() gives the
      // counts from top to bottom: 3, 3, 2 for eight options.
      ++rows[w->y()];
    }
    QCOMPARE(rows.values(), perRow);
    // Option 4 is the second in the second row, one width and one gap from the left, at 112.
    // Option 3 begins that row, one height and one gap down.
    QCOMPARE(options[4]->x(), 100 + 12);
    QCOMPARE(options[3]->y(), options[0]->height() + 12);
    // The last option is clicked because with eight of them it stands in the row that is not full.
    QTest::mouseClick(options[count - 1], Qt::LeftButton);
    QCOMPARE(tapped, count - 1);
  }

  void voiceButtonAndBanner() {
    VoiceRecordButton button;
    // The first argument makes the button compact, 38 pixels wide instead of 42. The second marks
    // a recording under way, which turns it red and changes its tip.
    button.setState(true, false, false, true);
    QCOMPARE(button.width(), 38);
    button.setState(false, false, false, true);
    QCOMPARE(button.width(), 42);
    QCOMPARE(button.toolTip(), u"Hold to record a voice note"_s);
    button.setState(false, true, false, true);
    QCOMPARE(button.background(), QColor(0xFFDC2626));
    QCOMPARE(button.toolTip(), u"Stop and send voice note"_s);
    button.setState(false, false, false, false);  // editing: disabled and see-through
    QVERIFY(!button.isEnabled());
    QCOMPARE(button.background().alpha(), 0);

    // The bar shows the second under way out of sixty and starts over each minute. At 59.9 s that
    // is the sixtieth, so the bar is full; at 60 s it is the first again, 1/60, the same as at the
    // start.
    QCOMPARE(VoiceRecordingBanner::barValue(59900ms), 1.0);
    QCOMPARE(VoiceRecordingBanner::barValue(60000ms), 1.0 / 60);
    QCOMPARE(VoiceRecordingBanner::barValue(0ms), 1.0 / 60);
    QCOMPARE(VoiceRecordingBanner::clockText(65s), u"1:05"_s);
    VoiceRecordingBanner banner;
    // The second argument says the button is being held, the third that letting go now would
    // cancel. Without a hold the status gives no hint about releasing.
    banner.setState(7s, true, false);
    QCOMPARE(banner.status(), u"Recording · release to send, slide up to cancel"_s);
    banner.setState(7s, true, true);
    QCOMPARE(banner.status(), u"Release to cancel"_s);
    banner.setState(7s, false, false);
    QCOMPARE(banner.status(), u"Recording voice note"_s);
  }

  void composerMicrophoneIsCompactWhenNarrow() {
    PickedFixture f;
    ChatScreen *screen = f.openChat();
    // The window is resized, not the button, and the new width reaches the composer later, so the
    // checks wait. They pin down only that the change happens somewhere between 360 and 520.
    f.nav->resize(360, 800);
    TRY_COMPARE(screen->voiceComposer()->button()->width(), 38);
    f.nav->resize(520, 800);
    TRY_COMPARE(screen->voiceComposer()->button()->width(), 42);
  }
};

TALVIK_TEST(PickedMediaTest)
#include "tst_picked_media.moc"
