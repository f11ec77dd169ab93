/*
 * Drives the media download and translate routes of the local cloud as signed-in and anonymous
 * callers. A Media fixture fills the store with two chats and a set of messages, most of which
 * point at stored files. Each download test builds a fresh fixture, asks for a message's file, and
 * compares status, headers and bytes, or the refusal sentence. The translate test needs no chats
 * and uses a bare CloudTestbed.
 */
#include <QTest>

#include "cloud/local/files/files.h"
#include "support/cloud_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using talvik::test::CloudTestbed;

namespace media_route_tests {

using cloud::local::Caller;
using cloud::local::Write;

// Ada and Bola share chat p1, Ada and Carl share x1. The accounts have to come first in the
// constructor, since their uids go into the participants lists, the file paths and the senderId of
// the messages.
struct Media {
  Media() {
    ada = bed.ensureAccount("ada");
    bola = bed.client("bola").uid();
    carl = bed.client("carl").uid();
    put("chats/p1", {{"participants", kit::List{ada, bola}}, {"isGroup", false}});
    put("chats/x1", {{"participants", kit::List{carl, ada}}, {"isGroup", false}});
    // Larger than the server's few buffered chunks, so the reply goes out in pieces.
    picture = QByteArray(700'000, 'p');
    // A marker every 97 bytes, with a value taken from its position, breaks up the run of p's:
    // bytes 97 and 194 hold 97 and 194. Pieces sent in the wrong order can then show in a byte
    // comparison, which a uniform picture would hide.
    for (int i = 0; i < picture.size(); i += 97) picture[i] = char(i % 251);
    const QString path = "chat_media/p1/" + ada + "/1700000000000.jpg";
    url = store(path, picture, "image/jpeg");
    media("p1/messages/pic", path, url);
    // The recalled message keeps its path and a working address, so the refusal has to come from
    // deletedAt.
    media("p1/messages/recalled", path, url, {{"deletedAt", "2026-01-15T10:00:00.000"}});
    // One millisecond in the past has already ended by the time a test asks. The next message has
    // an hour left and must still download.
    media("p1/messages/gone", path, url, {{"expiresAt", kit::Timestamp::fromMillis(kit::Clock::nowMs() - 1)}});
    media("p1/messages/lasting", path, url, {{"expiresAt", kit::Timestamp::fromMillis(kit::Clock::nowMs() + 3'600'000)}});
    put("chats/p1/messages/text", {{"senderId", ada}, {"type", "text"}, {"text", "hi"}});
    // A file of Carl's chat, named in a message of Ada's chat with Bola but without its token.
    const QString secret = "chat_media/x1/" + carl + "/1.pdf";
    store(secret, "carl's own", "application/pdf");
    // The path names a file that exists, but the address does not belong to it. Bola would get a
    // file of a chat he is not in if the route went by mediaPath alone.
    media("p1/messages/borrowed", secret, "talvik-storage://talvik-local/o/x?alt=media&token=guess");
  }
  void put(const QString &path, const kit::Map &data) {
    // Written with server rights, so the fixture does not depend on what a signed-in person may
    // write.
    bed.cloud().store().commit({Write::set(path, data, true)}, Caller::serverRights());
  }
  QString store(const QString &path, const QByteArray &bytes, const QString &type) {
    // The file has to be in place before its address is asked for; messages carry that address in
    // mediaUrl beside the path.
    bed.cloud().files().put(path, bytes, cloud::local::FileMetadata{type, {}, {}});
    return bed.cloud().files().downloadUrl(path);
  }
  void media(const QString &at, const QString &path, const QString &address, const kit::Map &extra = {}) {
    kit::Map m{{"senderId", ada}, {"type", "image"}, {"text", "Photo"}, {"mediaPath", path}, {"mediaUrl", address},
               {"mediaContentType", "image/jpeg"}};
    // The extras turn an otherwise complete media message into a recalled or expiring one.
    for (const auto &e : extra) m.insert(e.key, e.value);
    put("chats/" + at, m);
  }
  // `who` is an account name such as bola, not a uid. The ids go out just as given, so a test can
  // pass ones with slashes or dots.
  cloud::ApiReply download(const QString &who, const QString &chat, const QString &message,
                           const QString &name = "photo.jpg") {
    cloud::ApiCallOptions options;
    options.query = {{"chatId", chat}, {"messageId", message}, {"fileName", name}};
    return kit::test::await(bed.client(who).api().get("/media/download", options));
  }

  CloudTestbed bed;
  QString ada, bola, carl, url;
  QByteArray picture;
};

}  // namespace media_route_tests

using media_route_tests::Media;

class MediaDownloadRouteTest : public QObject {
  Q_OBJECT
 private slots:
  void streamsTheStoredFileToAParticipant() {
    Media f;
    // An expiry that is still ahead must change nothing: lasting downloads just like pic.
    for (const QString &message : {QString("pic"), QString("lasting")}) {
      const auto reply = f.download("bola", "p1", message);
      QCOMPARE(reply.status, 200);
      QCOMPARE(reply.raw.size(), f.picture.size());
      QVERIFY(reply.raw == f.picture);
      QCOMPARE(reply.header("content-type"), QByteArray("image/jpeg"));
      QCOMPARE(reply.header("content-disposition"), QByteArray("attachment; filename=\"photo.jpg\""));
    }
    // The connection stays usable after a streamed reply.
    QCOMPARE(f.download("bola", "p1", "pic").status, 200);
  }

  void refusesWhatThePersonMayNotHave_data() {
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("chat");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("not in the chat") << "carl" << "p1" << "pic" << 403 << "Only people in this chat can download its files.";
    // A chat that does not exist gets the same status and sentence as one the caller is not in, so
    // the reply does not tell which chats exist.
    QTest::newRow("no such chat") << "bola" << "nope" << "pic" << 403 << "Only people in this chat can download its files.";
    QTest::newRow("no such message") << "bola" << "p1" << "nope" << 404 << "That message is no longer available.";
    QTest::newRow("recalled") << "bola" << "p1" << "recalled" << 410 << "This message was deleted.";
    // The cloud sweeps an ended disappearing message away; until it does, the route refuses it itself.
    QTest::newRow("disappeared") << "bola" << "p1" << "gone" << 404 << "That message is no longer available.";
    QTest::newRow("no media") << "bola" << "p1" << "text" << 404 << "This message has no file to download.";
    QTest::newRow("another chat's file") << "bola" << "p1" << "borrowed" << 404 << "This message has no file to download.";
    // Pasted into a document path, this id would reach deeper into the tree than a chat. The route
    // answers 400 for it, not the 404 of an unknown message.
    QTest::newRow("id walking the tree") << "bola" << "p1/messages/pic" << "x" << 400 << "That file could not be found.";
    QTest::newRow("dot dot") << "bola" << "p1" << ".." << 400 << "That file could not be found.";
  }
  void refusesWhatThePersonMayNotHave() {
    QFETCH(QString, who);
    QFETCH(QString, chat);
    QFETCH(QString, message);
    QFETCH(int, status);
    QFETCH(QString, sentence);
    Media f;
    const auto reply = f.download(who, chat, message);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.body["message"].asString(), sentence);
    // The picture is mostly runs of p, so four in a row would betray file bytes in a refusal.
    QVERIFY(!reply.raw.contains("pppp"));
  }

  void aHostileFileNameOnlyLabelsTheReply_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("disposition");
    // Slashes become underscores, so the name holds no folders any more.
    QTest::newRow("parent folders") << "../../cloud/cloud.db" << QByteArray("attachment; filename=\".._.._cloud_cloud.db\"");
    // CR, LF and the colon each become an underscore. Left as they were, the line break would end
    // the header and start a Set-Cookie of its own.
    QTest::newRow("header break") << "a\r\nSet-Cookie: x=1" << QByteArray("attachment; filename=\"a__Set-Cookie_ x=1\"");
    // The quote would close the filename value and the semicolon would begin a second parameter;
    // both are replaced.
    QTest::newRow("quotes") << "x\"; filename=evil.sh" << QByteArray("attachment; filename=\"x__ filename=evil.sh\"");
    // A name with nothing usable in it falls back to talvik-file.
    QTest::newRow("blank") << "   " << QByteArray("attachment; filename=\"talvik-file\"");
    QTest::newRow("dots") << ".." << QByteArray("attachment; filename=\"talvik-file\"");
  }
  void aHostileFileNameOnlyLabelsTheReply() {
    QFETCH(QString, name);
    QFETCH(QByteArray, disposition);
    Media f;
    const auto reply = f.download("bola", "p1", "pic", name);
    QCOMPARE(reply.status, 200);
    // Whatever the name says, the bytes come from the file the message points at.
    QVERIFY(reply.raw == f.picture);
    QCOMPARE(reply.header("content-disposition"), disposition);
    QVERIFY(reply.header("set-cookie").isEmpty());
  }

  void needsASignedInCaller() {
    Media f;
    cloud::ApiCallOptions anonymous;
    anonymous.withToken = false;
    anonymous.query = {{"chatId", "p1"}, {"messageId", "pic"}, {"fileName", "a.jpg"}};
    QCOMPARE(kit::test::await(f.bed.api().get("/media/download", anonymous)).status, 401);
  }
};

class TranslateRouteTest : public QObject {
  Q_OBJECT
 private slots:
  // Nothing translates on this machine: a good request is refused in the form the app reads.
  void refusesWithTheFailureReply() {
    CloudTestbed bed;
    bed.signInAs("ada");
    cloud::ApiCallOptions options;
    // This call carries Ada's token and a well-formed body, so the 503 speaks of the missing
    // service and not of the request.
    const auto reply = kit::test::await(
        bed.api().post("/translate", kit::Map{{"text", "Hello there"}, {"to", "adlam"}, {"kind", "chat"}}, options));
    QCOMPARE(reply.status, 503);
    QCOMPARE(reply.body["status"].optBool(), std::optional<bool>(false));
    QCOMPARE(reply.body["message"].asString(), QString("Translation needs a translation service, and this cloud has none."));

    options.withToken = false;  // the app asks without a user too
    // With no token and a blank text the reply is 400 and not 401: the body is judged even for a
    // caller who is not signed in.
    const auto bad = kit::test::await(bed.api().post("/translate", kit::Map{{"text", " "}, {"to", "fr"}, {"kind", "x"}}, options));
    QCOMPARE(bad.status, 400);
    QCOMPARE(bad.body["status"].optBool(), std::optional<bool>(false));
  }
};

TALVIK_TEST(MediaDownloadRouteTest)
TALVIK_TEST(TranslateRouteTest)
#include "tst_media_routes.moc"
