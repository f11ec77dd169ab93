/*
 * Exercises StorageService from its static name and error helpers up to real uploads through a
 * ChatBed, reading the stored object back to check its path, pixel size and metadata. The picture
 * tests share one process-wide setting, kit::setImageWork: nullptr selects the real workers, while
 * a FakeImageWork only counts how often it is asked to compress. A test that installs the fake
 * must put nullptr back, because later slots upload without setting it. The last test goes past
 * the service and writes to cloud::Storage directly, so what it sees are the store's own access
 * rules.
 */
#include "chat_test_support.h"
#include "support/test_main.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QTest>

#include "app/common/files/storage_service.h"
#include "cloud/storage/storage.h"
#include "kit/image_work.h"
#include "support/error_code.h"

using namespace Qt::StringLiterals;
using chat_test::ChatBed;

namespace {

// PNG is lossless and one flat colour packs tightly, so even a 4000x1000 source stays small while
// its pixel size is exact. It also makes a re-encode visible: an upload that decodes as JPEG
// cannot be these bytes passed through.
QByteArray storedPngOf(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

// The error code of the upload, or "" when it went through.
QString uploadCode(cloud::Storage &storage, const QString &path, const QByteArray &bytes,
                   const QString &contentType = u"image/jpeg"_s) {
  try {
    // Only the content type is set; the other metadata fields stay empty. The await runs the
    // upload to its end, so a refusal is thrown here and not lost in the task.
    kit::test::await(storage.ref(path).putData(bytes, cloud::SettableMetadata{contentType, {}, {}}).result());
  } catch (const cloud::StorageError &e) {
    // Only a StorageError becomes a code. Another exception type leaves the helper and fails the
    // calling test, so an empty answer does mean the upload was accepted.
    return e.code();
  }
  return {};
}

// Bytes that do not decode give a null image of size 0x0, so a bad upload fails the comparison
// with readable numbers.
QSize jpegSize(const QByteArray &bytes) { return QImage::fromData(bytes, "JPEG").size(); }

// The stored object at `path` of an upload, checked against the folder and name it should have.
QByteArray storedFileAt(ChatBed &f, const QString &path) { return f.tb().cloud().files().read(path).value_or(QByteArray()); }

}  // namespace

class StorageServiceTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this before documentNames and then calls that slot once per row. The column names
  // and types must match its QFETCH lines.
  void documentNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("stored");
    // The ending is compared without regard to case, so "pdf" is not added a second time and the
    // name keeps its capitals.
    QTest::newRow("already ends in the extension") << "Report.PDF" << "pdf" << "Report.PDF";
    // A run of blanks becomes a single underscore: two spaces after "my" give one.
    QTest::newRow("blanks") << "my  big report" << "pdf" << "my_big_report.pdf";
    // Name and extension fall back separately, to "document" and "bin".
    QTest::newRow("blank name, no extension") << "" << "" << "document.bin";
    // The accent and the slash next to it collapse into one underscore and the second slash
    // becomes another. The dots stay, but with no slash left the name is a single path segment.
    QTest::newRow("accent and slash") << "caf\u00e9/../x" << "txt" << "caf_.._x.txt";
    // The dot, hyphen and blank are dropped from ".t-x t", which leaves "txt".
    QTest::newRow("extension cleaned") << "notes" << ".t-x t" << "notes.txt";
  }
  void documentNames() {
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QFETCH(QString, stored);
    QCOMPARE(StorageService::documentStorageName(name, extension), stored);
  }

  void transientErrors_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("transient");
    QTest::newRow("network") << "Network is unreachable" << true;
    QTest::newRow("timeout") << "request timed out" << true;
    QTest::newRow("retry limit") << "retry-limit-exceeded" << true;
    // Holds a word that alone would count as transient, yet the refusal decides: trying again
    // would not change a permission.
    QTest::newRow("permission wins") << "network permission denied" << false;
    QTest::newRow("cancelled") << "connection cancelled" << false;
    // Text that matches no known pattern counts as final, so an unknown failure is not retried.
    QTest::newRow("other") << "object-not-found" << false;
  }
  void transientErrors() {
    QFETCH(QString, text);
    QFETCH(bool, transient);
    QCOMPARE(StorageService::isTransientUploadError(text), transient);
  }

  void extensions() {
    // Nothing is left of "..." after cleaning, so the second argument is used. A usable extension
    // keeps its case, as the next line shows.
    QCOMPARE(StorageService::cleanExtension(u"..."_s, u"m4a"_s), u"m4a"_s);
    QCOMPARE(StorageService::cleanExtension(u"OGG"_s, u"m4a"_s), u"OGG"_s);
  }

  // The real workers, off the UI thread.
  void picturesArePreparedInTheBackground() {
    kit::setImageWork(nullptr);
    const auto prepared = kit::test::await(StorageService::prepareChatImage(storedPngOf(3000, 1000)));
    // The long side is cut to 2048 and the other follows: 1000 * 2048 / 3000 = 682.67, rounded to
    // 683.
    QCOMPARE(QImage::fromData(prepared.bytes).size(), QSize(2048, 683));
    QCOMPARE(prepared.width, 2048);
    // The preview uses the same rule with a long side of 128: 1000 * 128 / 3000 = 42.67, rounded
    // to 43.
    QCOMPARE(QImage::fromData(prepared.previewBytes).size(), QSize(128, 43));

    // A picture already within the limit keeps its size but is still re-encoded: the PNG comes
    // back as a JPEG.
    const QByteArray same = kit::test::await(StorageService::compressImageBytes(storedPngOf(600, 800)));
    QCOMPARE(QImage::fromData(same, "JPEG").size(), QSize(600, 800));
    QCOMPARE(kit::test::await(StorageService::compressImageBytes("plain text")), QByteArray("plain text"));
    const auto notPicture = kit::test::await(StorageService::prepareChatImage("plain text"));
    // Bytes that do not decode raise no error. A width of 0 is what tells the caller, while both
    // the picture and the preview carry the input unchanged.
    QCOMPARE(notPicture.width, 0);
    QCOMPARE(notPicture.bytes, QByteArray("plain text"));
    QCOMPARE(notPicture.previewBytes, QByteArray("plain text"));
  }

  // Walls, feed pictures and status pictures: each in its owner's folder, re-encoded to its own size.
  void picturesOutsideChatsGoToTheirOwnFolders() {
    kit::setImageWork(nullptr);
    ChatBed f;
    StorageService storage(&f.tb().storage());
    const QByteArray wide = storedPngOf(4000, 1000);

    const WallUpload wall = kit::test::await(storage.uploadWallBytes(wide, u"profile_walls"_s, f.ada));
    QVERIFY2(QRegularExpression(u"^profile_walls/%1/\\d+\\.jpg$"_s.arg(f.ada)).match(wall.path).hasMatch(), qPrintable(wall.path));
    // Walls are limited to 1280 on the long side: 4000 shrinks by 0.32, so 1000 becomes 320.
    QCOMPARE(jpegSize(storedFileAt(f, wall.path)), QSize(1280, 320));
    QCOMPARE(f.tb().cloud().files().metadata(wall.path)->contentType, u"image/jpeg"_s);
    // A wall gets no cache header, unlike the status videos further down.
    QCOMPARE(f.tb().cloud().files().metadata(wall.path)->cacheControl, QString());
    QVERIFY(!wall.url.isEmpty());
    // For group_media the folder is named by the chat id in place of a uid. Ada can write there as
    // the group's admin.
    const QString group = f.seedChat({f.ada, f.bola}, {{"isGroup", true}});
    QVERIFY(kit::test::await(storage.uploadWallBytes(wide, u"group_media"_s, group)).path.startsWith(u"group_media/"_s + group + u"/"_s));
    // An owner id of ".." would step out of the folder. It is refused as a bad argument, not as a
    // StorageError from the store.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, kit::test::await(storage.uploadWallBytes(wide, u"profile_walls"_s, u".."_s)));

    // The progress callback writes here by reference, so the list has to outlive the awaited
    // upload.
    QList<double> progress;
    const ChatImageUpload feed =
        kit::test::await(storage.uploadFeedImageBytes(f.ada, wide, 2, false, UploadProgress([&](double p) { progress << p; })));
    // The index argument, 2 here, ends the file name, so pictures of one post stay apart even when
    // the number before it is the same.
    QVERIFY2(QRegularExpression(u"^feed_media/%1/\\d+_2\\.jpg$"_s.arg(f.ada)).match(feed.path).hasMatch(), qPrintable(feed.path));
    // Feed pictures are limited to 1600: a factor of 0.4 turns 4000x1000 into 1600x400.
    QCOMPARE(jpegSize(storedFileAt(f, feed.path)), QSize(1600, 400));
    // The reported size is that of the re-encoded file in the store, not of the PNG handed in.
    QCOMPARE(feed.size, qint64(storedFileAt(f, feed.path).size()));
    QCOMPARE(feed.contentType, u"image/jpeg"_s);
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last(), 1.0);

    const StoryImageUpload story = kit::test::await(storage.uploadStoryImageBytes(f.ada, storedPngOf(4000, 2000)));
    QVERIFY2(QRegularExpression(u"^story_media/%1/\\d+\\.jpg$"_s.arg(f.ada)).match(story.mediaPath).hasMatch(), qPrintable(story.mediaPath));
    // Status pictures are limited to 1920: a factor of 0.48 turns 4000x2000 into 1920x960.
    QCOMPARE(jpegSize(storedFileAt(f, story.mediaPath)), QSize(1920, 960));
    QCOMPARE(story.mediaSize, qint64(storedFileAt(f, story.mediaPath).size()));
    QCOMPARE(story.mediaContentType, u"image/jpeg"_s);
    // The preview travels inside the result as base64 text of a small JPEG, limited to 320 on the
    // long side: 4000x2000 times 0.08 is 320x160.
    QCOMPARE(jpegSize(QByteArray::fromBase64(story.mediaPreviewBase64.toLatin1())), QSize(320, 160));
    // Bytes that are no picture go up as they are, with no preview made of them.
    const StoryImageUpload odd = kit::test::await(storage.uploadStoryImageBytes(f.ada, "not a picture"));
    QCOMPARE(storedFileAt(f, odd.mediaPath), QByteArray("not a picture"));
    QCOMPARE(odd.mediaPreviewBase64, QString());
  }

  // What the feed composer already resized goes up without a second re-encode, up to its size limit.
  void resizedFeedPicturesSkipTheEncoder() {
    // Held as a shared pointer so the test can still read the counter after handing the fake over.
    auto images = std::make_shared<kit::FakeImageWork>();
    kit::setImageWork(images);
    ChatBed f;
    StorageService storage(&f.tb().storage());
    // The limit itself is included: exactly maxUnchangedFeedBytes with the resized flag set skips
    // the encoder, and one byte more does not.
    kit::test::await(storage.uploadFeedImageBytes(f.ada, QByteArray(StorageService::maxUnchangedFeedBytes, 'p'), 0, true));
    QCOMPARE(images->compressCalls, 0);
    kit::test::await(storage.uploadFeedImageBytes(f.ada, QByteArray(StorageService::maxUnchangedFeedBytes + 1, 'p'), 1, true));
    QCOMPARE(images->compressCalls, 1);
    // Size alone is not enough. Five bytes without the resized flag are still compressed, which
    // takes the running count from 1 to 2.
    kit::test::await(storage.uploadFeedImageBytes(f.ada, "small", 2, false));
    QCOMPARE(images->compressCalls, 2);
    // The next slot decodes a real picture and does not choose a worker itself, so the fake must
    // be gone by then.
    kit::setImageWork(nullptr);
  }

  // A phone picture's location tag never leaves the device, even when the composer says it is resized.
  void feedPicturesLoseTheirLocationTags() {
    QByteArray plain;
    {
      QBuffer buffer(&plain);
      buffer.open(QIODevice::WriteOnly);
      QImage image(40, 30, QImage::Format_RGB32);
      image.fill(Qt::darkCyan);
      image.save(&buffer, "JPEG", 90);
    }
    // The control case: a JPEG fresh from Qt's encoder reports no metadata, so the answer further
    // down comes from the inserted segment alone.
    QVERIFY(!StorageService::mayCarryMetadata(plain));
    // Exif with a GPS directory holding a latitude reference, right after the start of the image.
    QByteArray tiff = QByteArray::fromHex("4d4d002a00000008"                  // big-endian, IFD0 at 8
                                          "0002"                              // two entries
                                          "011200030000000100010000"          // orientation 1
                                          "882500040000000100000026"          // GPS IFD at 38
                                          "00000000"                          // no next IFD
                                          "0001"                              // one GPS entry
                                          "000100020000000240000000"          // latitude ref (patched)
                                          "00000000");
    // The GPS directory starts at 38: 8 header bytes, 2 for the count, 24 for two entries and 4
    // for the next offset. Past its own 2-byte count, the entry's value begins after tag, type and
    // count, 8 bytes in. Byte 48 therefore becomes 'N', followed by the zero that ends the string.
    tiff[38 + 2 + 8] = 'N';
    // The length is given because the identifier contains zero bytes; without it the array would
    // stop after "Exif".
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray app1 = QByteArray::fromHex("ffe1");
    // A JPEG segment length is big-endian and counts its own two bytes but not the marker. The
    // payload is 6 + 56 = 62 bytes, so 64 is written as 00 40.
    app1.append(char((payload.size() + 2) >> 8)).append(char((payload.size() + 2) & 0xff)).append(payload);
    // The first two bytes are the start-of-image marker, which must stay in front; the new segment
    // goes directly behind it.
    const QByteArray tagged = plain.left(2) + app1 + plain.mid(2);
    QVERIFY(StorageService::mayCarryMetadata(tagged));
    // The tagged file has to decode. Otherwise it would go up as bytes that are no picture, and
    // the test would say nothing about removing tags.
    QVERIFY(!QImage::fromData(tagged).isNull());

    ChatBed f;
    StorageService storage(&f.tb().storage());
    // The resized flag is set and the file is far below the size limit, so the metadata check is
    // the only reason left to re-encode.
    const ChatImageUpload up = kit::test::await(storage.uploadFeedImageBytes(f.ada, tagged, 0, true));
    const QByteArray stored = storedFileAt(f, up.path);
    QVERIFY(!stored.contains("Exif"));
    QVERIFY(!stored.contains(QByteArray::fromHex("ffe1")));
    // The picture itself survives the cleaning at its full size.
    QCOMPARE(jpegSize(stored), QSize(40, 30));
  }

  // A status video goes up as recorded, up to 55 MiB, with the long cache header of unchanging media.
  void statusVideos() {
    ChatBed f;
    StorageService storage(&f.tb().storage());
    QStringList statuses;
    const auto noting = [&statuses](const QString &label) { statuses << label; };
    const StoryImageUpload clip =
        kit::test::await(storage.uploadStoryVideoBytes(f.ada, "clip", u"video/quicktime"_s, u".M-OV"_s, noting));
    // The hyphen and dot are cleaned out of ".M-OV" and the capitals are kept, as for other
    // extensions.
    QVERIFY2(QRegularExpression(u"^story_media/%1/\\d+\\.MOV$"_s.arg(f.ada)).match(clip.mediaPath).hasMatch(), qPrintable(clip.mediaPath));
    // Both labels are reported, in this order, while the 4 bytes of "clip" are stored at their
    // original length.
    QCOMPARE(statuses, (QStringList{u"Compressing video…"_s, u"Uploading…"_s}));
    QCOMPARE(clip.mediaContentType, u"video/quicktime"_s);
    QCOMPARE(clip.mediaSize, qint64(4));
    QCOMPARE(clip.mediaPreviewBase64, QString());
    // The age is in seconds and equals 365 days. With "immutable", a cache need not ask again
    // during that time.
    QCOMPARE(f.tb().cloud().files().metadata(clip.mediaPath)->cacheControl, u"public, max-age=31536000, immutable"_s);
    // Without an extension the file name ends in mp4.
    QVERIFY(kit::test::await(storage.uploadStoryVideoBytes(f.ada, "clip", u"video/mp4"_s, u""_s)).mediaPath.endsWith(u".mp4"_s));

    QCOMPARE(chat_test::chatRefusalOf(storage.uploadStoryVideoBytes(f.ada, QByteArray(StorageService::maxChatVideoBytes + 1, 'v'),
                                                                u"video/mp4"_s, u"mp4"_s)),
             u"This video is too large to post. Try a shorter recording."_s);
    // Only the two short clips are in the folder, so the oversized one was refused without leaving
    // an object behind.
    QCOMPARE(f.tb().cloud().files().list(u"story_media/"_s).size(), size_t(2));
    // The limit itself is still accepted; the refusal above was for one byte more.
    const StoryImageUpload largest = kit::test::await(
        storage.uploadStoryVideoBytes(f.ada, QByteArray(StorageService::maxChatVideoBytes, 'v'), u"video/mp4"_s, u"mp4"_s));
    QCOMPARE(largest.mediaSize, StorageService::maxChatVideoBytes);
  }

  // Chat media only by that participant in their own folder; group media by the group's admins; other
  // media by its owner.
  void theFileStoreKeepsEachFolderToItsOwner() {
    ChatBed f;
    const QString carol = f.tb().client("carol").uid();
    const QString chat = f.seedChat({f.ada, f.bola});
    const QString group = f.seedChat({f.ada, f.bola}, {{"isGroup", true}});
    cloud::Storage &ada = f.tb().storage();
    cloud::Storage &bola = f.tb().client("bola").storage();
    cloud::Storage &outsider = f.tb().client("carol").storage();

    QCOMPARE(uploadCode(ada, u"chat_media/%1/%2/1.jpg"_s.arg(chat, f.ada), "x"), QString());
    // Bola is in this chat, yet the folder carries Ada's uid, so taking part is not enough.
    QCOMPARE(uploadCode(bola, u"chat_media/%1/%2/1.jpg"_s.arg(chat, f.ada), "x"), u"unauthorized"_s);
    // The reverse case: Carol's own uid in the path, but she does not take part in the chat.
    QCOMPARE(uploadCode(outsider, u"chat_media/%1/%2/1.jpg"_s.arg(chat, carol), "x"), u"unauthorized"_s);
    QCOMPARE(uploadCode(ada, u"chat_media/nochat/%1/1.jpg"_s.arg(f.ada), "x"), u"unauthorized"_s);
    // The path ends at the uid with no file name below it, so it matches no permitted shape even
    // for Ada.
    QCOMPARE(uploadCode(ada, u"chat_media/%1/%2"_s.arg(chat, f.ada), "x"), u"unauthorized"_s);
    // Nobody removes another's file.
    QCOMPARE(talvik::test::errorCodeOf<cloud::StorageError>([&] {
               kit::test::await(bola.ref(u"chat_media/%1/%2/1.jpg"_s.arg(chat, f.ada)).remove());
             }),
             u"unauthorized"_s);
    QVERIFY(f.tb().cloud().files().metadata(u"chat_media/%1/%2/1.jpg"_s.arg(chat, f.ada)));

    // Sizes: a video up to 55 MiB, any other file up to 60 MiB.
    const QString clip = u"chat_media/%1/%2/2.mp4"_s.arg(chat, f.ada);
    // 55 * 1024 * 1024 = 57,671,680. The number is written out instead of using the service's
    // constant, so the store's limit is checked on its own. The refused size goes first, while the
    // path is still empty.
    QCOMPARE(uploadCode(ada, clip, QByteArray(57'671'681, 'v'), u"video/mp4"_s), u"unauthorized"_s);
    QCOMPARE(uploadCode(ada, clip, QByteArray(57'671'680, 'v'), u"video/mp4"_s), QString());

    QCOMPARE(uploadCode(ada, u"group_media/%1/1.jpg"_s.arg(group), "x"), QString());
    QCOMPARE(uploadCode(bola, u"group_media/%1/1.jpg"_s.arg(group), "x"), u"unauthorized"_s);
    // The chat exists and Ada is in it, but it is not a group, so it has no group media folder.
    QCOMPARE(uploadCode(ada, u"group_media/%1/1.jpg"_s.arg(chat), "x"), u"unauthorized"_s);

    // These roots share one rule: the second path segment must be the uploader's own uid.
    for (const char *root : {"avatars", "profile_walls", "feed_media", "story_media", "explore_media"}) {
      QCOMPARE(uploadCode(bola, u"%1/%2/1.jpg"_s.arg(QLatin1String(root), f.bola), "x"), QString());
      QCOMPARE(uploadCode(ada, u"%1/%2/1.jpg"_s.arg(QLatin1String(root), f.bola), "x"), u"unauthorized"_s);
    }
    // A root without a rule is refused, even for a signed-in user.
    QCOMPARE(uploadCode(ada, u"elsewhere/1.jpg"_s, "x"), u"unauthorized"_s);
  }
};

TALVIK_TEST(StorageServiceTest)
#include "tst_storage_service.moc"
