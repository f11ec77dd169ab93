/*
 * Follows pictures, documents, audio, polls, locations and videos from the send call to the stored
 * message, the uploaded file, the chat list line and the notification. Pictures are made in memory
 * and prepared by a FakeImageWork that is installed before the bed and taken out after it. Uploads
 * reach the embedded cloud's files directly or, for failures, through FlakyFiles placed in front
 * of them. The retry test runs the upload detached and moves the fake clock by hand, since the
 * waits between attempts follow that clock.
 */
#include "chat_test_support.h"
#include "support/test_main.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>
#include <QTest>

#include "cloud/backend/files_backend.h"
#include "cloud/storage/storage.h"
#include "kit/image_work.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using chat_test::ChatBed;
using chat_test::chatRefusalOf;

namespace {

// Encodes a w by h picture as PNG. A flat colour compresses to very little; noise hardly
// compresses, which makes a file and a preview that stay large.
QByteArray pictureBytes(int w, int h, bool noise = false) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  if (noise) {
    // The fixed seed gives the same picture, and so the same sizes, on every run.
    QRandomGenerator gen(7);
    // The mask sets the top byte of each random value, so the pixels are opaque and only their
    // colour is random.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) image.setPixel(x, y, gen.generate() | 0xff000000u);
  }
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

// The embedded cloud's files, refusing the first `failures` uploads with `error`.
class FlakyFiles : public cloud::FilesBackend {
 public:
  // In the initialisers the bare names inside the parentheses are the parameters, not the members.
  FlakyFiles(std::shared_ptr<cloud::FilesBackend> inner, int failures, QString error)
      : inner(std::move(inner)), failures(failures), error(std::move(error)) {}
  QString bucket() const override { return inner->bucket(); }
  // Counts the attempt before it decides, so refused uploads are included. This is not a
  // coroutine: the error is thrown by the call itself, not when a returned task is awaited.
  kit::Task<cloud::FileInfo> put(QString path, QByteArray data, cloud::FileUpload upload) override {
    ++attempts;
    if (failures > 0) {
      --failures;
      // The code is the same for every refusal, so a caller can tell a lost connection from a
      // denied one only by the text the test chose.
      throw cloud::StorageError(u"unknown"_s, error);
    }
    return inner->put(path, data, upload);
  }
  kit::Task<std::optional<cloud::FileInfo>> metadata(QString path, cloud::Caller caller) override {
    return inner->metadata(path, caller);
  }
  kit::Task<std::optional<QByteArray>> read(QString path, cloud::Caller caller) override {
    return inner->read(path, caller);
  }
  kit::Task<bool> remove(QString path, cloud::Caller caller) override { return inner->remove(path, caller); }
  kit::Task<QString> downloadUrl(QString path, cloud::Caller caller) override {
    return inner->downloadUrl(path, caller);
  }
  // An upload in pieces starts here instead of in put. Both draw on the same counters, so a test
  // need not know which way its upload takes; later pieces pass straight through.
  kit::Task<QString> beginUpload(QString path, qint64 total, cloud::FileUpload upload) override {
    ++attempts;
    if (failures > 0) {
      --failures;
      throw cloud::StorageError(u"unknown"_s, error);
    }
    return inner->beginUpload(path, total, upload);
  }
  kit::Task<qint64> appendUpload(QString session, qint64 offset, QByteArray piece, cloud::Caller caller) override {
    return inner->appendUpload(session, offset, piece, caller);
  }
  kit::Task<cloud::FileInfo> finishUpload(QString session, cloud::Caller caller) override {
    return inner->finishUpload(session, caller);
  }
  kit::Task<void> abortUpload(QString session, cloud::Caller caller) override { return inner->abortUpload(session, caller); }

  std::shared_ptr<cloud::FilesBackend> inner;
  // Refusals still to come; each refused start lowers it, and at zero uploads reach the inner
  // backend.
  int failures;
  QString error;
  int attempts = 0;
};

}  // namespace

class ChatMediaTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ChatBed> f;
  // The test keeps its own pointer to the object handed to setImageWork, so that it can read
  // prepareCalls.
  std::shared_ptr<kit::FakeImageWork> images;

  std::vector<cloud::DocumentSnapshot> messages(const QString &chat) { return f->all("chats/" + chat + "/messages"); }
  // Answers an empty map unless the chat holds exactly one message, so comparisons of expected
  // values fail instead of reading some other message.
  kit::Map onlyMessage(const QString &chat) {
    const auto all = messages(chat);
    if (all.size() != 1) return {};
    return all.front().data();
  }

 private slots:
  void init() {
    images = std::make_shared<kit::FakeImageWork>();
    kit::setImageWork(images);
    f = std::make_unique<ChatBed>();
  }
  void cleanup() {
    f.reset();
    // Comes after the bed is gone, because the bed's destructor still runs queued work that may
    // need the image work.
    kit::setImageWork(nullptr);
  }

  void captionedPictureIsPreparedUploadedAndSummarised() {
    const QString chat = f->seedChat({f->ada, f->bola});
    QList<double> progress;
    SendMediaOptions options;
    options.caption = u"  hi  "_s;
    options.clientId = u"pick-1"_s;
    // The callback writes to a local list by reference, which holds because the send is awaited
    // within this test.
    options.onProgress = UploadProgress([&](double p) { progress << p; });
    kit::test::await(f->service.sendImageMessage(chat, pictureBytes(3000, 1000), options));
    f->settle();

    QCOMPARE(images->prepareCalls, 1);
    const kit::Map m = onlyMessage(chat);
    QCOMPARE(m["type"].toString(), u"image"_s);
    // The text stays the generic "Photo"; the caption has its own key and is trimmed from "  hi
    // ".
    QCOMPARE(m["text"].toString(), u"Photo"_s);
    QCOMPARE(m["caption"].toString(), u"hi"_s);
    QCOMPARE(m["clientId"].toString(), u"pick-1"_s);
    // The longer side is reduced to 2048 and the other follows: 1000 * 2048 / 3000 = 682.7,
    // rounded to 683.
    QCOMPARE(m["mediaWidth"].toInt(), 2048);
    QCOMPARE(m["mediaHeight"].toInt(), 683);
    // The input was a PNG, but the prepared picture is stored as JPEG, in both the content type
    // and the file ending.
    QCOMPARE(m["mediaContentType"].toString(), u"image/jpeg"_s);
    const QString path = m["mediaPath"].toString();
    QVERIFY2(path.startsWith(u"chat_media/%1/%2/"_s.arg(chat, f->ada)) && path.endsWith(u".jpg"_s), qPrintable(path));
    // Asks the file store directly, so the recorded size is compared with the file that really
    // arrived.
    const auto stored = f->tb().cloud().files().metadata(path);
    QVERIFY(stored);
    QCOMPARE(stored->size, m["mediaSize"].toInt());
    QCOMPARE(stored->cacheControl, u"public, max-age=31536000, immutable"_s);
    QVERIFY(!m["mediaUrl"].toString().isEmpty());
    const QImage preview = QImage::fromData(QByteArray::fromBase64(m["mediaPreviewBase64"].toString().toLatin1()));
    // The inline preview is 128 wide with the same proportions: 128 / 3 = 42.7, rounded to 43.
    QCOMPARE(preview.size(), QSize(128, 43));

    // Checked first, because last() needs a list that is not empty. The values must then end at
    // 1.0 and never go down.
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last(), 1.0);
    QVERIFY(std::is_sorted(progress.begin(), progress.end()));

    // The chat list puts a camera symbol before the caption, while the notification carries the
    // caption alone.
    QCOMPARE(f->read("chats/" + chat)["lastMessage"].toString(), u"\U0001F4F7 hi"_s);
    const auto toBola = f->notificationsTo(f->bola);
    QCOMPARE(toBola.size(), size_t(1));
    QCOMPARE(toBola.front()["body"].toString(), u"hi"_s);
  }

  void smallPictureKeepsItsSizeAndABigPreviewIsDropped() {
    const QString chat = f->seedChat({f->ada, f->bola});
    kit::test::await(f->service.sendImageMessage(chat, pictureBytes(100, 50)));
    kit::test::await(f->service.sendImageMessage(chat, pictureBytes(128, 128, true)));
    f->settle();
    auto all = messages(chat);
    QCOMPARE(all.size(), size_t(2));
    // Sorted by width, 100 before 128, so the checks do not depend on the order in which the
    // messages are read.
    std::sort(all.begin(), all.end(), [](const auto &a, const auto &b) {
      return a.data()["mediaWidth"].toInt() < b.data()["mediaWidth"].toInt();
    });
    const kit::Map small = all[0].data();
    QCOMPARE(small["mediaWidth"].toInt(), 100);
    QCOMPARE(small["mediaHeight"].toInt(), 50);
    // The picture itself is not enlarged, but its preview is: 100 by 50 becomes 128 by 64.
    QCOMPARE(QImage::fromData(QByteArray::fromBase64(small["mediaPreviewBase64"].toString().toLatin1())).size(),
             QSize(128, 64));
    // Without a caption the key is left out, not stored empty.
    QVERIFY(!small.contains("caption"));
    QCOMPARE(f->read("chats/" + chat)["lastMessage"].toString(), u"Photo"_s);
    // Noise does not compress: its preview is too large to keep inline.
    QCOMPARE(all[1].data()["mediaPreviewBase64"].toString(), QString());
  }

  void bytesThatAreNoPictureGoUpAsTheyAre() {
    const QString chat = f->seedChat({f->ada, f->bola});
    // Bytes that cannot be read as a picture are still sent: the size keys are missing and the
    // file holds exactly the bytes given.
    kit::test::await(f->service.sendImageMessage(chat, "not a picture"));
    const kit::Map m = onlyMessage(chat);
    QVERIFY(!m.contains("mediaWidth"));
    QCOMPARE(*f->tb().cloud().files().read(m["mediaPath"].toString()), QByteArray("not a picture"));
  }

  void documentsAndAudioAreNamed() {
    const QString chat = f->seedChat({f->ada, f->bola});
    // A blank name falls back to "Document", with the ending taken from the given extension.
    kit::test::await(f->service.sendDocumentMessage(chat, "%PDF-1.7", u"application/pdf"_s, u"pdf"_s, u"   "_s));
    f->settle();
    kit::Map m = onlyMessage(chat);
    QCOMPARE(m["type"].toString(), u"document"_s);
    QCOMPARE(m["text"].toString(), u"Document.pdf"_s);
    // The stored file name keeps the document's name after a prefix that ends in an underscore.
    QVERIFY2(m["mediaPath"].toString().endsWith(u"_Document.pdf"_s), qPrintable(m["mediaPath"].toString()));
    QCOMPARE(m["mediaContentType"].toString(), u"application/pdf"_s);
    QCOMPARE(f->read("chats/" + chat)["lastMessage"].toString(), u"Document: Document.pdf"_s);

    // Each kind is sent to a new chat, because onlyMessage expects a single message.
    const QString voice = f->seedChat({f->ada, f->bola});
    // An extension of dots leaves nothing to use, so the file ends in .m4a, and without a name the
    // text is "Voice note".
    kit::test::await(f->service.sendAudioMessage(voice, "ogg bytes", u"audio/ogg"_s, u"..."_s));
    m = onlyMessage(voice);
    QCOMPARE(m["text"].toString(), u"Voice note"_s);
    QVERIFY(m["mediaPath"].toString().endsWith(u".m4a"_s));
    QCOMPARE(f->read("chats/" + voice)["lastMessage"].toString(), u"Voice note"_s);

    const QString song = f->seedChat({f->ada, f->bola});
    // A name replaces "Voice note" in both the text and the chat list, and the extension keeps its
    // upper case.
    kit::test::await(f->service.sendAudioMessage(song, "mp3 bytes", u"audio/mpeg"_s, u"MP3"_s, u"Song.MP3"_s));
    m = onlyMessage(song);
    QCOMPARE(m["text"].toString(), u"Song.MP3"_s);
    QVERIFY(m["mediaPath"].toString().endsWith(u".MP3"_s));
    QCOMPARE(f->read("chats/" + song)["lastMessage"].toString(), u"Song.MP3"_s);
  }

  void pollsAreCheckedAndTidied() {
    const QString group = f->seedChat({f->ada, f->bola}, {{"isGroup", true}});
    // Options are trimmed, then blanks and exact repeats are dropped. " yes" becomes "yes", which
    // differs from "Yes" in case and stays; "Yes " repeats the first and goes.
    kit::test::await(f->service.sendPollMessage(group, {u"Yes"_s, u" yes"_s, u"Yes "_s, u""_s, u"No"_s}, u" Lunch? "_s));
    f->settle();
    const kit::Map m = onlyMessage(group);
    QCOMPARE(m["type"].toString(), u"poll"_s);
    QCOMPARE(m["text"].toString(), u"Lunch?"_s);
    QCOMPARE(m["pollOptions"].asStringList(), (QStringList{u"Yes"_s, u"yes"_s, u"No"_s}));
    QCOMPARE(f->read("chats/" + group)["lastMessage"].toString(), u"Poll: Lunch?"_s);

    const QString privateChat = f->seedChat({f->ada, f->bola});
    const QStringList seven{"a", "b", "c", "d", "e", "f", "g"};
    // The chat is private too, yet the sentence is about the number of options, so that limit is
    // checked before the kind of chat.
    QCOMPARE(chatRefusalOf(f->service.sendPollMessage(privateChat, seven, u"Q"_s)), u"Polls can have up to six options."_s);
    QCOMPARE(chatRefusalOf(f->service.sendPollMessage(privateChat, {"a", "b"}, u"Q"_s)),
             u"Polls are available in group chats."_s);
    // Counted after tidying: "a" and " a " are one option, which is too few.
    QCOMPARE(chatRefusalOf(f->service.sendPollMessage(group, {"a", " a "}, u"Q"_s)), u"Add at least two poll options."_s);
    QCOMPARE(chatRefusalOf(f->service.sendPollMessage(group, {"a", "b"}, u"  "_s)), u"Poll question cannot be empty."_s);
    QCOMPARE(messages(privateChat).size(), size_t(0));
  }

  void locationsCarryAFallbackText() {
    const QString chat = f->seedChat({f->ada, f->bola});
    const QDateTime at = QDateTime::fromString(u"2026-01-15T09:00:00Z"_s, Qt::ISODate);
    // Shared live for 3600 s from 09:00, which gives the liveUntil of 10:00 below.
    const QString id = kit::test::await(f->service.sendLocationMessage(
        chat, SharedLocation(SharedLocation::Kind::live, 6.5244, 3.3792, 8, {}, {}, {}, at, at.addSecs(3600))));
    kit::Map m = f->read(u"chats/%1/messages/%2"_s.arg(chat, id));
    QCOMPARE(m["type"].toString(), u"location"_s);
    // The text lets a reader without location support open the place on a map; the coordinates are
    // written with six decimals, 6.5244 as 6.524400.
    QCOMPARE(m["text"].toString(), u"Live location (open Talvik to follow it)\n"
                                   u"https://www.google.com/maps/search/?api=1&query=6.524400%2C3.379200"_s);
    // The whole map is compared, so the name and address that were left empty must not appear as
    // keys.
    QCOMPARE(m["location"].toMap(), (kit::Map{{"kind", "live"}, {"lat", 6.5244}, {"lng", 3.3792}, {"accuracy", 8.0},
                                             {"updatedAt", "2026-01-15T09:00:00.000Z"},
                                             {"liveUntil", "2026-01-15T10:00:00.000Z"}, {"stopped", false}}));
    QCOMPARE(f->read("chats/" + chat)["lastMessage"].toString(), u"Live location"_s);

    // A named place puts its name and address on the first two lines of the text, ahead of the
    // rest.
    const QString place = kit::test::await(f->service.sendLocationMessage(
        chat, SharedLocation(SharedLocation::Kind::place, 6.45, 3.39, 0, u"Tafawa Balewa Square"_s, u"Lagos Island"_s, {}, at)));
    m = f->read(u"chats/%1/messages/%2"_s.arg(chat, place));
    QCOMPARE(m["text"].toString().split('\n').mid(0, 2), (QStringList{u"Tafawa Balewa Square"_s, u"Lagos Island"_s}));
    QCOMPARE(f->read("chats/" + chat)["lastMessage"].toString(), u"Location: Tafawa Balewa Square"_s);
    // A latitude of 91 lies outside the range of -90 to 90, so nothing is sent.
    QCOMPARE(chatRefusalOf(f->service.sendLocationMessage(chat, SharedLocation(SharedLocation::Kind::place, 91, 0, 0, {}, {}, {}, at))),
             u"Location is unavailable."_s);
  }

  void aVideoOverTheLimitIsRefusedBeforeUploading() {
    const QString chat = f->seedChat({f->ada, f->bola});
    // One byte over the limit, the smallest size that must be refused.
    const QByteArray big(StorageService::maxChatVideoBytes + 1, 'v');
    QCOMPARE(chatRefusalOf(f->service.sendVideoMessage(chat, big, u"video/mp4"_s, u"mp4"_s)),
             u"This video is too large to send. Try a shorter clip."_s);
    QCOMPARE(messages(chat).size(), size_t(0));
    // The refusal comes before the upload, so there is neither a message nor a file left without
    // one.
    QVERIFY(f->tb().cloud().files().list(u"chat_media/"_s).empty());

    QList<double> progress;
    SendMediaOptions options;
    options.caption = u"clip"_s;
    options.onProgress = UploadProgress([&](double p) { progress << p; });
    // The extension is given with its dot here and without it above; both forms are accepted.
    kit::test::await(f->service.sendVideoMessage(chat, QByteArray(1000, 'v'), u"video/quicktime"_s, u".mov"_s, options));
    const kit::Map m = onlyMessage(chat);
    QCOMPARE(m["type"].toString(), u"video"_s);
    QCOMPARE(m["mediaContentType"].toString(), u"video/quicktime"_s);
    QVERIFY(m["mediaPath"].toString().endsWith(u".mov"_s));
    QVERIFY(!m.contains("mediaWidth"));
    QCOMPARE(f->read("chats/" + chat)["lastMessage"].toString(), u"\U0001F3AC clip"_s);
    // For a video the first value reported is already at least 0.5, so the upload fills only the
    // upper half of the progress.
    QVERIFY(!progress.isEmpty() && progress.first() >= 0.5);
    QCOMPARE(progress.last(), 1.0);
  }

  // A dropped connection is tried again after 2 and 5 seconds; a refusal is not tried again.
  void aVideoUploadThatFailsIsRetried() {
    const QString chat = f->seedChat({f->ada, f->bola});
    // Two refusals, so the third attempt is the one that succeeds.
    auto flaky = std::make_shared<FlakyFiles>(f->tb().cloud().filesBackend(), 2, u"network connection lost"_s);
    cloud::Storage storage(flaky, f->tb().auth().uidProvider());
    // Built on a local storage instead of the one in AppCloud. It gets only a pointer, so storage
    // is declared first and outlives it.
    StorageService service(&storage);
    auto out = std::make_shared<std::optional<ChatImageUpload>>();
    // Awaiting the upload here would stall, since its waits end only when this test advances the
    // clock. The shared out keeps the result alive for both the task and the test.
    kit::detach(chat_test::storeInto(service.uploadChatVideoBytes(chat, f->ada, "clip", u"video/mp4"_s, u"mp4"_s), out),
                u"test"_s);
    TRY_COMPARE(flaky->attempts, 1);
    // One millisecond short of the 2 s wait: no second attempt may have started. The next
    // millisecond completes it.
    kit::FakeClock::current()->advance(1999ms);
    QCOMPARE(flaky->attempts, 1);
    kit::FakeClock::current()->advance(1ms);
    TRY_COMPARE(flaky->attempts, 2);
    // The second wait is counted from the second failure, so a further 5 s brings the third
    // attempt.
    kit::FakeClock::current()->advance(5s);
    TRY_VERIFY(out->has_value());
    QCOMPARE(flaky->attempts, 3);
    QCOMPARE(*f->tb().cloud().files().read((*out)->path), QByteArray("clip"));

    // The text contains "network" as well as "permission", which shows that a denial is not
    // retried even when it reads like a connection problem.
    auto refusing = std::make_shared<FlakyFiles>(f->tb().cloud().filesBackend(), 1, u"network permission denied"_s);
    cloud::Storage refused(refusing, f->tb().auth().uidProvider());
    StorageService second(&refused);
    QVERIFY(chatRefusalOf(second.uploadChatVideoBytes(chat, f->ada, "clip", u"video/mp4"_s, u"mp4"_s)).contains("permission"));
    QCOMPARE(refusing->attempts, 1);
  }

  void aFailedPictureUploadWritesNoMessage() {
    const QString chat = f->seedChat({f->ada, f->bola});
    auto flaky = std::make_shared<FlakyFiles>(f->tb().cloud().filesBackend(), 1, u"network connection lost"_s);
    cloud::Storage storage(flaky, f->tb().auth().uidProvider());
    // Remembers the bed's own storage, which is put back at the end.
    cloud::Storage *own = &f->tb().storage();
    AppCloud::use({&f->tb().firestore(), &f->tb().auth(), &storage, &f->tb().api()});
    QVERIFY(chatRefusalOf(f->service.sendImageMessage(chat, pictureBytes(10, 10))).contains("network connection lost"));
    // The text is the one that makes a video upload try again, but a picture upload is attempted
    // once and the failure goes to the caller.
    QCOMPARE(flaky->attempts, 1);
    // The message is written only after its file is stored, so a failed upload leaves nothing in
    // the chat.
    QCOMPARE(messages(chat).size(), size_t(0));
    // Sent again, the same picture goes through.
    kit::test::await(f->service.sendImageMessage(chat, pictureBytes(10, 10)));
    QCOMPARE(messages(chat).size(), size_t(1));
    // Puts the bed's storage back before the local one, whose address AppCloud was given, goes out
    // of scope.
    AppCloud::use({&f->tb().firestore(), &f->tb().auth(), own, &f->tb().api()});
  }

  void progressStopsOnceItsWatcherIsGone() {
    const QString chat = f->seedChat({f->ada, f->bola});
    auto watcher = std::make_unique<QObject>();
    int calls = 0;
    SendMediaOptions options;
    // Ties the callback to the watcher's lifetime, as a screen would that can close during an
    // upload.
    options.onProgress = UploadProgress(watcher.get(), [&](double) { ++calls; });
    // The task is held and not awaited yet, so the watcher can be destroyed between the start of
    // the send and its end.
    auto sending = f->service.sendImageMessage(chat, pictureBytes(1200, 1200, true), options);
    // Reports made while the send was starting are allowed; only later ones would change the
    // count.
    const int before = calls;
    watcher.reset();
    kit::test::await(std::move(sending));
    QCOMPARE(calls, before);
    // Losing the watcher silences the progress but does not cancel the send.
    QCOMPARE(messages(chat).size(), size_t(1));
  }
};

TALVIK_TEST(ChatMediaTest)
#include "tst_chat_media.moc"
