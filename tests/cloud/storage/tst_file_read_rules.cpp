// Who may read stored files, as the app's file client asks: download locations, bytes and metadata
// alike, for each folder the app writes to.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;

using kit::test::await;
using talvik::test::CloudTestbed;

namespace {

// Ada and Bola share a chat and a group; Carl shares nothing with anyone; Dayo follows Bola only.
struct ReadBed {
  // Declared first because the account ids below are made from it as the members are initialised
  // in order.
  CloudTestbed bed;
  QString ada = bed.ensureAccount("ada"), bola = bed.ensureAccount("bola"), carl = bed.ensureAccount("carl"),
          dayo = bed.ensureAccount("dayo");

  // Carl appears in none of these documents, so whatever he can read is open without any tie to
  // the owner. Dayo's follow points at Bola and not at Ada, which lets the tests tell a follower
  // of the owner from a follower of somebody else.
  ReadBed() {
    seed("chats/p1", {{"participants", kit::List{ada, bola}}, {"isGroup", false}});
    seed("chats/g1", {{"participants", kit::List{ada, bola}}, {"isGroup", true}, {"admins", kit::List{ada}}});
    seed("users/" + dayo + "/following/" + bola, {{"followerId", dayo}, {"followedId", bola}});
  }
  // Awaits the write, so the document is in place before the next read is judged. Tests that
  // change one field pass the whole document again.
  void seed(const QString &path, const kit::Map &data) { await(bed.admin().doc(path).set(data)); }
  // Puts the file straight into the cloud's file store and not through a client upload, so read
  // tests do not depend on who may write. The content is built from the path, which lets a test
  // tell which file it received. The type is image/jpeg whatever the name ends in.
  QString put(const QString &path) {
    bed.cloud().files().put(path, "bytes of " + path.toUtf8(), cloud::local::FileMetadata{"image/jpeg", {}, {}});
    return path;
  }

  // What `name` gets asking for `path` three ways: "read" when all three answer, else the one error
  // code they all give.
  QString readBy(const QString &name, const QString &path) {
    const cloud::StorageReference ref = bed.client(name).storage().ref(path);
    const QString url = talvik::test::errorCodeOf<cloud::StorageError>([&] { await(ref.getDownloadURL()); });
    // The limit is 1 MiB, far above the few bytes that put stores, so size plays no part in the
    // outcome.
    const QString bytes = talvik::test::errorCodeOf<cloud::StorageError>([&] { await(ref.getData(1 << 20)); });
    const QString meta = talvik::test::errorCodeOf<cloud::StorageError>([&] { await(ref.getMetadata()); });
    // If the three ways disagree, all three codes are joined, for example "no
    // error/unauthorized/no error". That equals no expected value, so the comparison fails and
    // shows which way differed.
    if (url != bytes || url != meta) return url + "/" + bytes + "/" + meta;
    return url == "no error" ? u"read"_s : url;
  }
};

}  // namespace

// A read is judged by the code readBy returns, and tests that change the audience write a document
// between two such reads. Each test has its own ReadBed, so a follow or an admin flag set in one
// does not reach another.
class FileReadRulesTest : public QObject {
  Q_OBJECT
 private slots:
  void eachFolderHasItsReaders_data() {
    QTest::addColumn<QString>("path");  // "{ada}" stands for Ada's uid
    QTest::addColumn<QString>("reader");
    QTest::addColumn<bool>("readable");
    const auto row = [](const char *name, const char *path, const char *reader, bool readable) {
      QTest::newRow(name) << QString(path) << QString(reader) << readable;
    };
    // Ada uploaded the file and Bola is the other participant of p1, so these rows cover both
    // sides of the chat, and Carl's row the outside.
    row("chat file, its uploader", "chat_media/p1/{ada}/1.jpg", "ada", true);
    row("chat file, the other person", "chat_media/p1/{ada}/1.jpg", "bola", true);
    row("chat file, an outsider", "chat_media/p1/{ada}/1.jpg", "carl", false);
    row("group wall, a member", "group_media/g1/1.jpg", "bola", true);
    row("group wall, an outsider", "group_media/g1/1.jpg", "carl", false);
    // Carl stands for anyone in these rows: he has no chat with Ada and does not follow her.
    row("avatar, anyone", "avatars/{ada}/1.jpg", "carl", true);
    row("profile wall, anyone", "profile_walls/{ada}/1.jpg", "carl", true);
    row("feed picture, anyone", "feed_media/{ada}/1_0.jpg", "carl", true);
    row("short video, anyone", "explore_media/{ada}/1.mp4", "carl", true);
    row("Flow title picture, anyone", "flowTitles/{ada}/v1_1.png", "carl", true);
    row("status, its owner", "story_media/{ada}/1.jpg", "ada", true);
    // Sharing a chat is enough to see a status. Bola does not follow Ada here.
    row("status, a chat partner", "story_media/{ada}/1.jpg", "bola", true);
    row("status, an outsider", "story_media/{ada}/1.jpg", "carl", false);
    row("status, a follower of someone else", "story_media/{ada}/1.jpg", "dayo", false);
    row("assistant upload, its owner", "kesu_uploads/{ada}/1-0-notes.pdf", "ada", true);
    // The chat that opens a status to Bola opens neither this folder nor the verification
    // documents.
    row("assistant upload, a chat partner", "kesu_uploads/{ada}/1-0-notes.pdf", "bola", false);
    row("verification document, the business", "business_kyc/{ada}/1.pdf", "ada", true);
    row("verification document, a chat partner", "business_kyc/{ada}/1.pdf", "bola", false);
    // Even the person whose uid is in the path is refused, so a new folder stays closed until a
    // rule names it.
    row("a folder no feature has", "misc/{ada}/1.jpg", "ada", false);
  }
  void eachFolderHasItsReaders() {
    QFETCH(QString, path);
    QFETCH(QString, reader);
    QFETCH(bool, readable);
    ReadBed f;
    // The uid is known only once the bed is built, so the placeholder is filled in here and not in
    // the rows.
    const QString stored = f.put(QString(path).replace("{ada}", f.ada));
    // A status file is shown by a status that stands.
    if (stored.startsWith(u"story_media/"_s)) f.seed("userStories/s1", {{"ownerId", f.ada}, {"mediaPath", stored}, {"active", true}});
    QCOMPARE(f.readBy(reader, stored), readable ? u"read"_s : u"unauthorized"_s);
    // Where nothing is stored, a reader learns that; anyone else learns nothing more than before.
    // (No status shows a missing status file: it is its owner's alone.)
    const bool readsMissing = readable && (!stored.startsWith(u"story_media/"_s) || reader == u"ada"_s);
    // Carl gets "unauthorized" for the chat file and for the missing one, so he cannot tell
    // whether it exists. Bola reads the first and gets "object-not-found" for the second. For a
    // status Bola reads the file but is refused the missing one, as no status names that path.
    QCOMPARE(f.readBy(reader, stored + ".missing"), readsMissing ? u"object-not-found"_s : u"unauthorized"_s);
  }

  // The steps depend on what came before: Carl's follow stays in force throughout, and s1 is
  // rewritten several times.
  void statusAudienceFollowsTheOwnerAndReposts() {
    ReadBed f;
    const QString photo = f.put("story_media/" + f.ada + "/1.jpg");
    f.seed("userStories/s1", {{"ownerId", f.ada}, {"mediaPath", photo}, {"active", true}});
    QCOMPARE(f.readBy("carl", photo), u"unauthorized"_s);
    f.seed("users/" + f.carl + "/following/" + f.ada, {{"followerId", f.carl}, {"followedId", f.ada}});
    QCOMPARE(f.readBy("carl", photo), u"read"_s);
    // Withdrawn or ended, her status opens the file to nobody but her; a file no status shows is hers alone.
    for (const kit::Map &gone : std::initializer_list<kit::Map>{{{"active", false}}, {{"expiresAt", "2020-01-01T00:00:00.000"}}}) {
      // Starts from a standing status each time and changes one thing. The first pass sets active
      // to false; the second keeps it true and adds an end in the past, so each condition has to
      // close the file by itself.
      kit::Map s1{{"ownerId", f.ada}, {"mediaPath", photo}, {"active", true}};
      for (const auto &e : gone) s1.insert(e.key, e.value);
      f.seed("userStories/s1", s1);
      QCOMPARE(f.readBy("carl", photo), u"unauthorized"_s);
      QCOMPARE(f.readBy("ada", photo), u"read"_s);
    }
    // Carl follows Ada by now, so he is refused because no status names this file and not for want
    // of a tie to her.
    QCOMPARE(f.readBy("carl", f.put("story_media/" + f.ada + "/draft.jpg")), u"unauthorized"_s);
    // The loop left s1 expired. It is made to stand again so that Dayo's refusal next is due to
    // his not following Ada.
    f.seed("userStories/s1", {{"ownerId", f.ada}, {"mediaPath", photo}, {"active", true}});
    // Dayo follows Bola, whose repost shows Ada's file, while it stands.
    QCOMPARE(f.readBy("dayo", photo), u"unauthorized"_s);
    // The repost names the same file but belongs to Bola, so it is Bola's audience that gains
    // access through it.
    f.seed("userStories/r1", {{"ownerId", f.bola}, {"mediaPath", photo}, {"active", true}, {"repostOfStoryId", "s1"}});
    QCOMPARE(f.readBy("dayo", photo), u"read"_s);
    // Ada's own status still stands, so Dayo's loss of access comes from the repost alone.
    f.seed("userStories/r1", {{"ownerId", f.bola}, {"mediaPath", photo}, {"active", false}, {"repostOfStoryId", "s1"}});
    QCOMPARE(f.readBy("dayo", photo), u"unauthorized"_s);
    // Everyone sees the broadcast accounts' statuses.
    f.seed("broadcastAccounts/" + f.ada, {{"name", "Talvik"}});
    // Dayo still does not follow Ada and the repost is withdrawn, so her entry among the broadcast
    // accounts is what lets him in.
    QCOMPARE(f.readBy("dayo", photo), u"read"_s);
  }

  // A Flow title picture is its poster's PNG.
  void flowTitlesAreTheirPostersPictures() {
    ReadBed f;
    // Uploads as the named account and returns the error code, "no error" on success. The path is
    // separate from the account so that a test can aim at somebody else's folder.
    const auto write = [&](const QString &name, const QString &path, const QString &type) {
      auto ref = f.bed.client(name).storage().ref(path);
      return talvik::test::errorCodeOf<cloud::StorageError>(
          [&] { await(ref.putData("picture", cloud::SettableMetadata{type, "public, max-age=31536000", {}}).result()); });
    };
    const QString mine = "flowTitles/" + f.ada + "/v1_1.png";
    QCOMPARE(write("ada", mine, "image/png"), u"no error"_s);
    // The type is right and the name is new, so the refusal comes from the uid in the path not
    // being Bola's.
    QCOMPARE(write("bola", "flowTitles/" + f.ada + "/v1_2.png", "image/png"), u"unauthorized"_s);
    // The name ends in .png but the declared type is text/html: the type sent with the upload
    // counts, not the ending.
    QCOMPARE(write("ada", "flowTitles/" + f.ada + "/v1_3.png", "text/html"), u"unauthorized"_s);
    QCOMPARE(f.readBy("bola", mine), u"read"_s);
  }

  // Carl's refusal is checked first, so that the flag on his user document is the one thing that
  // changes between the two reads.
  void staffReadVerificationDocuments() {
    ReadBed f;
    const QString document = f.put("business_kyc/" + f.ada + "/1.pdf");
    QCOMPARE(f.readBy("carl", document), u"unauthorized"_s);
    f.seed("users/" + f.carl, {{"isAdmin", true}});
    QCOMPARE(f.readBy("carl", document), u"read"_s);
  }

  // The owner adds verification documents to their own business's folder: a PDF or a picture, 10 MiB
  // at most, one level deep.
  void theOwnerAddsVerificationDocuments() {
    ReadBed f;
    // The default of 8 bytes keeps size out of the cases that are about type, depth or account.
    const auto write = [&](const QString &name, const QString &path, const QString &type, qsizetype size = 8) {
      auto ref = f.bed.client(name).storage().ref(path);
      return talvik::test::errorCodeOf<cloud::StorageError>(
          [&] { await(ref.putData(QByteArray(size, 'x'), cloud::SettableMetadata{type, {}, {}}).result()); });
    };
    const QString folder = "business_kyc/" + f.ada + "/";
    // Exactly 10485760 bytes is still accepted and one byte more is refused, so the pair pins the
    // limit as inclusive. The second has an allowed type, leaving size as its one fault.
    QCOMPARE(write("ada", folder + "1.pdf", "application/pdf", 10 * 1024 * 1024), u"no error"_s);
    QCOMPARE(write("ada", folder + "2.jpg", "image/jpeg", 10 * 1024 * 1024 + 1), u"unauthorized"_s);
    QCOMPARE(write("ada", folder + "3.html", "text/html"), u"unauthorized"_s);
    QCOMPARE(write("ada", folder + "a/4.png", "image/png"), u"unauthorized"_s);
    QCOMPARE(write("bola", folder + "5.png", "image/png"), u"unauthorized"_s);
    // The file exists by now, so Bola is turned away from a real document. His attempt to remove
    // it has to come before Ada's, which takes it away.
    QCOMPARE(f.readBy("bola", folder + "1.pdf"), u"unauthorized"_s);
    QCOMPARE(talvik::test::errorCodeOf<cloud::StorageError>(
                 [&] { await(f.bed.client("bola").storage().ref(folder + "1.pdf").remove()); }),
             u"unauthorized"_s);
    QCOMPARE(talvik::test::errorCodeOf<cloud::StorageError>(
                 [&] { await(f.bed.client("ada").storage().ref(folder + "1.pdf").remove()); }),
             u"no error"_s);
  }

  // The uploader's uid is part of the path, so someone who is no longer a participant can still be
  // matched to their own file.
  void aLeaverKeepsOnlyTheirOwnUploads() {
    ReadBed f;
    const QString hers = f.put("chat_media/g1/" + f.ada + "/1.jpg");
    const QString his = f.put("chat_media/g1/" + f.bola + "/2.jpg");
    // Writes the group again without Bola. Both files were stored while he was a member, and the
    // reads below are judged by the membership as it is now.
    f.seed("chats/g1", {{"participants", kit::List{f.ada}}, {"isGroup", true}, {"admins", kit::List{f.ada}}});
    QCOMPARE(f.readBy("bola", hers), u"unauthorized"_s);
    QCOMPARE(f.readBy("bola", his), u"read"_s);
  }

  void aDownloadLocationLoadsForItsReader() {
    ReadBed f;
    const QString path = f.put("chat_media/p1/" + f.ada + "/1.jpg");
    const QString location = await(f.bed.client("bola").storage().ref(path).getDownloadURL());
    QNetworkAccessManager nam;
    // The request is built from the address alone and adds no header naming Bola. resolveUrl turns
    // the stored form of the location into one the network manager can load.
    QNetworkReply *reply = nam.get(QNetworkRequest(f.bed.cloud().files().resolveUrl(QUrl(location))));
    // The reply finishes later, through the event loop, so its status and content are read after
    // this wait.
    QVERIFY(talvik::test::waitUntil([reply] { return reply->isFinished(); }));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    // readBy looks at error codes alone; this compares the content with what put wrote for this
    // very path.
    QCOMPARE(reply->readAll(), QByteArray("bytes of ") + path.toUtf8());
    reply->deleteLater();
  }
};

// The moc include has to follow the class, since Q_OBJECT is used in a .cpp file.
TALVIK_TEST(FileReadRulesTest)
#include "tst_file_read_rules.moc"
