// Who is shown a status, who may count it, and when it ends: as the app's clients meet the rules.
#include <QTest>

#include "cloud/firestore/field_value.h"
#include "cloud/firestore/firestore_error.h"
#include "cloud/local/files/files.h"
#include "cloud/local/triggers/triggers.h"
#include "cloud/storage/storage_error.h"
#include "cloud/storage/storage_location.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/test_main.h"
#include "support/wait.h"

using kit::test::await;
using talvik::test::CloudTestbed;
using talvik::test::errorCodeOf;

namespace status_rule_tests {

const QString statusRefused = QStringLiteral("permission-denied");
const QString statusAccepted = QStringLiteral("no error");

struct Statuses {
  Statuses() : bed(true) {
    bed.clock()->setNow(QDateTime(QDate(2026, 12, 17), QTime(9, 0)));
    ada = bed.signInAs("ada");
    bola = bed.client("bola").uid();
    carl = bed.client("carl").uid();
  }
  cloud::Firestore &db(const QString &who) { return who == "ada" ? bed.firestore() : bed.client(who).firestore(); }
  QString attempt(kit::Task<void> t) {
    return errorCodeOf<cloud::FirestoreError>([&] { await(std::move(t)); });
  }
  QString reading(const QString &who, const QString &path) {
    return errorCodeOf<cloud::FirestoreError>([&] { await(db(who).doc(path).get(cloud::Source::server)); });
  }
  // The statuses the person's tray asks for, by id.
  QStringList tray(const QString &who) {
    const auto snap = await(db(who).collection("userStories").whereEqualTo("active", true).orderBy("createdAt", true).limit(200).get(cloud::Source::server));
    QStringList ids;
    for (const auto &d : snap.docs()) ids << d.id();
    return ids;
  }
  kit::Map stored(const QString &path) {
    const auto d = bed.cloud().store().get(path, cloud::local::Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  QString nameOf(const QString &uid) const { return uid == ada ? "Ada" : uid == bola ? "Bola" : "Carl"; }
  kit::Map status(const QString &owner) const {
    return {{"ownerId", owner}, {"ownerName", nameOf(owner)}, {"text", "hello"}, {"createdAt", kit::isoUtc(kit::Clock::nowUtc())},
            {"viewCount", 0}, {"repostCount", 0}, {"allowRepost", true}, {"active", true}};
  }
  // `reposter`'s repost of the status `source` of `owner`, copied as the app copies it.
  kit::Map repostOf(const QString &reposter, const QString &source, const QString &owner) {
    kit::Map repost = status(reposter);
    const kit::Map original = stored("userStories/" + source);
    for (const char *key : {"text", "mediaUrl", "mediaPath"})
      if (original.contains(key)) repost.insert(key, original.value(key));
    repost.insert("allowRepost", false);
    repost.insert("repostOfStoryId", source);
    repost.insert("repostOfOwnerId", owner);
    repost.insert("repostOfOwnerName", nameOf(owner));
    return repost;
  }
  // A status picture of `owner` in the file store, and the address the app stores for it.
  QString photo(const QString &owner, const QString &name = "1.png") {
    const QString path = "story_media/" + owner + "/" + name;
    bed.cloud().files().put(path, QByteArray("\x89PNG\r\n\x1a\n", 8), {QStringLiteral("image/png"), {}, {}});
    return path;
  }
  static QString addressOf(const QString &path) { return cloud::storageLocation(cloud::local::Files::bucket, path, "t0k3n"); }
  kit::Map view(const QString &viewer) const { return {{"viewerId", viewer}, {"viewedAt", kit::isoUtc(kit::Clock::nowUtc())}}; }
  void seed(const QString &path, const kit::Map &data) { await(bed.admin().doc(path).set(data)); }
  CloudTestbed bed;
  QString ada, bola, carl;
};

}  // namespace status_rule_tests

class StatusRulesTest : public QObject {
  Q_OBJECT
 private slots:
  void aStatusIsShownToItsOwnersAudienceOnly_data() {
    QTest::addColumn<QString>("link");
    QTest::newRow("stranger") << "";
    QTest::newRow("follows her") << "follow";
    QTest::newRow("private chat") << "pair";
    QTest::newRow("group chat") << "group";
    QTest::newRow("broadcast account") << "broadcast";
  }
  void aStatusIsShownToItsOwnersAudienceOnly() {
    using namespace status_rule_tests;
    QFETCH(QString, link);
    Statuses s;
    QCOMPARE(s.attempt(s.db("ada").doc("userStories/s1").set(s.status(s.ada))), statusAccepted);
    if (link == "follow") s.seed("users/" + s.bola + "/following/" + s.ada, {{"followerId", s.bola}, {"followedId", s.ada}});
    if (link == "pair") s.seed("chats/" + (s.ada < s.bola ? s.ada + "_" + s.bola : s.bola + "_" + s.ada), {{"participants", kit::List{s.ada, s.bola}}});
    if (link == "group") s.seed("chats/g1", {{"participants", kit::List{s.carl, s.ada, s.bola}}, {"isGroup", true}});
    if (link == "broadcast") s.seed("broadcastAccounts/" + s.ada, {{"name", "Ada"}});
    const bool shown = !link.isEmpty();
    QCOMPARE(s.reading("bola", "userStories/s1"), shown ? statusAccepted : statusRefused);
    // The tray's query answers with what he is shown, and is never statusRefused for what he is not.
    QCOMPARE(s.tray("bola"), shown ? QStringList{"s1"} : QStringList{});
    QCOMPARE(s.tray("ada"), QStringList{"s1"});
    // Only those shown a status count a view or react.
    QCOMPARE(s.attempt(s.db("bola").doc("userStories/s1/views/" + s.bola).set(s.view(s.bola))), shown ? statusAccepted : statusRefused);
    QCOMPARE(s.attempt(s.db("bola").doc("userStories/s1/reactions/" + s.bola).set({{"type", "love"}})), shown ? statusAccepted : statusRefused);
    if (!shown) QCOMPARE(s.reading("bola", "userStories/s1/views/x"), statusRefused);
  }

  void theCountersAndTheEndAreTheBackends() {
    using namespace status_rule_tests;
    using cloud::FieldValue;
    Statuses s;
    s.seed("broadcastAccounts/" + s.ada, {});
    for (const auto &[key, value] : std::initializer_list<std::pair<const char *, kit::Value>>{
             {"viewCount", 9}, {"reactionCounts", kit::Map{{"like", 4}}}, {"lastViewedAt", "x"},
             {"expiresAt", "2027-12-31T00:00:00.000"}, {"createdAt", "2030-01-01T00:00:00.000"}}) {
      kit::Map bad = s.status(s.ada);
      bad.insert(QString::fromLatin1(key), value);
      QCOMPARE(s.attempt(s.db("ada").doc("userStories/bad").set(bad)), statusRefused);
    }
    const kit::Map posted = s.status(s.ada);
    QCOMPARE(s.attempt(s.db("ada").doc("userStories/s1").set(posted)), statusAccepted);
    // The end is a day after the posting, by the backend.
    const QString end = kit::isoUtc(kit::parseIso(posted.value("createdAt").asString())->addSecs(24 * 3600));
    TRY_COMPARE(s.stored("userStories/s1")["expiresAt"].asString(), end);

    // Nobody moves a counter, the end or what the status is: not the owner, not a viewer.
    for (const QString &who : {QString("ada"), QString("bola")})
      for (const kit::Map &fields : std::initializer_list<kit::Map>{{{"viewCount", FieldValue::increment(1)}},
                                                                    {{"repostCount", 5}},
                                                                    {{"reactionCounts.love", FieldValue::increment(1)}},
                                                                    {{"expiresAt", "2030-01-01T00:00:00.000"}},
                                                                    {{"createdAt", kit::isoLocal(kit::Clock::now().addSecs(-60))}},
                                                                    {{"ownerId", s.bola}}})
        QCOMPARE(s.attempt(s.db(who).doc("userStories/s1").update(fields)), statusRefused);
    QCOMPARE(s.attempt(s.db("bola").doc("userStories/s1").update({{"text", "defaced"}})), statusRefused);

    // The records count: a view once and never the owner's; a reaction changed; a repost.
    QCOMPARE(s.attempt(s.db("ada").doc("userStories/s1/views/" + s.ada).set(s.view(s.ada))), statusRefused);
    QCOMPARE(s.attempt(s.db("bola").doc("userStories/s1/views/" + s.bola).set(s.view(s.bola))), statusAccepted);
    QCOMPARE(s.attempt(s.db("bola").doc("userStories/s1/views/" + s.bola).set(s.view(s.bola))), statusRefused);
    QCOMPARE(s.attempt(s.db("carl").doc("userStories/s1/reactions/" + s.carl).set({{"type", "like"}})), statusAccepted);
    QCOMPARE(s.attempt(s.db("carl").doc("userStories/s1/reactions/" + s.carl).set({{"type", "love"}})), statusAccepted);
    QCOMPARE(s.attempt(s.db("bola").doc("userStories/s1/reactions/" + s.carl).set({{"type", "like"}})), statusRefused);
    QCOMPARE(s.attempt(s.db("bola").doc("userStories/r1").set(s.repostOf(s.bola, "s1", s.ada))), statusAccepted);
    TRY_COMPARE(s.stored("userStories/s1")["viewCount"].asInt(), 1);
    TRY_COMPARE(s.stored("userStories/s1")["reactionCounts"].asMap(), (kit::Map{{"like", 0}, {"love", 1}}));
    TRY_COMPARE(s.stored("userStories/s1")["repostCount"].asInt(), 1);
    // The owner reads who viewed and reacted; others read only their own.
    QCOMPARE(s.reading("ada", "userStories/s1/reactions/" + s.carl), statusAccepted);
    QCOMPARE(s.reading("bola", "userStories/s1/reactions/" + s.carl), statusRefused);
    // The owner's name follows her profile, and she withdraws it.
    s.seed("users/" + s.ada, {{"displayName", "Ada L"}});
    QCOMPARE(s.attempt(s.db("ada").doc("userStories/s1").update(
                 {{"ownerName", "Ada L"}, {"active", false}, {"deletedAt", kit::isoLocal(kit::Clock::now())}, {"deletedBy", s.ada}})),
             statusAccepted);
  }

  void aStatusEndsAfterADayForEveryone() {
    using namespace status_rule_tests;
    Statuses s;
    s.seed("users/" + s.bola + "/following/" + s.ada, {{"followerId", s.bola}, {"followedId", s.ada}});
    // A photo status, and Bola's repost of it that shows the same file.
    const QString media = s.photo(s.ada);
    kit::Map first = s.status(s.ada);
    first.insert("mediaPath", media);
    first.insert("mediaUrl", s.addressOf(media));
    QCOMPARE(s.attempt(s.db("ada").doc("userStories/s1").set(first)), statusAccepted);
    TRY_VERIFY(!s.stored("userStories/s1")["expiresAt"].isNull());
    QCOMPARE(s.attempt(s.db("bola").doc("userStories/s1/views/" + s.bola).set(s.view(s.bola))), statusAccepted);
    s.bed.clock()->advance(std::chrono::hours(12));
    QCOMPARE(s.attempt(s.db("bola").doc("userStories/r1").set(s.repostOf(s.bola, "s1", s.ada))), statusAccepted);
    TRY_VERIFY(!s.stored("userStories/r1")["expiresAt"].isNull());

    // At its end it leaves every answer, before any sweep.
    kit::Map ended = s.status(s.ada);
    ended.insert("expiresAt", kit::isoLocal(kit::Clock::now().addSecs(-1)));
    s.seed("userStories/ended", ended);
    QCOMPARE(s.reading("ada", "userStories/ended"), statusRefused);
    QCOMPARE(s.tray("ada"), QStringList{"s1"});
    QCOMPARE(s.tray("bola"), (QStringList{"r1", "s1"}));

    // Swept away with its records a day on; the file stays for the repost.
    s.bed.clock()->advance(std::chrono::hours(12) + std::chrono::minutes(1));
    TRY_VERIFY(s.stored("userStories/s1").isEmpty());
    QVERIFY(s.stored("userStories/s1/views/" + s.bola).isEmpty());
    QVERIFY(s.stored("userStories/ended").isEmpty());
    QCOMPARE(s.tray("bola"), QStringList{"r1"});
    QVERIFY(s.bed.cloud().files().metadata(media).has_value());

    s.bed.clock()->advance(std::chrono::hours(12));
    QCOMPARE(s.tray("bola"), QStringList{});
    s.bed.clock()->advance(std::chrono::minutes(1));
    TRY_VERIFY(s.stored("userStories/r1").isEmpty());
    TRY_VERIFY(!s.bed.cloud().files().metadata(media).has_value());
  }

  // A status shows only its owner's own status files, at the address the file store gave them: never
  // someone's Flow video, a chat file or a verification document.
  void aStatusShowsOnlyItsOwnersFiles_data() {
    QTest::addColumn<QString>("path");  // "{me}" and "{other}" stand for Ada's and Bola's uids
    QTest::addColumn<QString>("url");   // "{at}" is the address of `path`
    QTest::addColumn<bool>("accepted");
    QTest::newRow("her own photo") << "story_media/{me}/2.jpg" << "{at}" << true;
    QTest::newRow("a text status") << "" << "" << true;
    QTest::newRow("someone's Flow video") << "explore_media/{other}/v.mp4" << "{at}" << false;
    QTest::newRow("a chat file") << "chat_media/c1/{other}/f.pdf" << "{at}" << false;
    QTest::newRow("a verification document") << "business_kyc/{other}/id.pdf" << "{at}" << false;
    QTest::newRow("another person's status photo") << "story_media/{other}/1.jpg" << "{at}" << false;
    QTest::newRow("climbing out of her folder") << "story_media/{me}/../{other}/1.jpg" << "{at}" << false;
    QTest::newRow("the address of another file") << "story_media/{me}/2.jpg" << "story_media/{other}/1.jpg" << false;
    QTest::newRow("an outside address") << "story_media/{me}/2.jpg" << "https://elsewhere.test/p.jpg" << false;
    QTest::newRow("an address and no file") << "" << "https://elsewhere.test/p.jpg" << false;
  }
  void aStatusShowsOnlyItsOwnersFiles() {
    using namespace status_rule_tests;
    QFETCH(QString, path);
    QFETCH(QString, url);
    QFETCH(bool, accepted);
    Statuses s;
    const auto fill = [&](QString t) { return t.replace("{me}", s.ada).replace("{other}", s.bola); };
    path = fill(path);
    url = url == "{at}" ? s.addressOf(path) : url.startsWith("story_media/") ? s.addressOf(fill(url)) : url;
    kit::Map doc = s.status(s.ada);
    doc.insert("mediaPath", path);
    doc.insert("mediaUrl", url);
    doc.insert("mediaContentType", path.isEmpty() ? "" : "image/jpeg");
    QCOMPARE(s.attempt(s.db("ada").doc("userStories/s1").set(doc)), accepted ? statusAccepted : statusRefused);
    // Nor does a status take another file later.
    if (accepted) {
      const QString theirs = "explore_media/" + s.bola + "/v.mp4";
      QCOMPARE(s.attempt(s.db("ada").doc("userStories/s1").update({{"mediaPath", theirs}, {"mediaUrl", s.addressOf(theirs)}})),
               statusRefused);
    }
  }

  // A status stored before its file was checked takes nothing of anyone else's with it when it ends:
  // the sweep removes only its owner's own status files that no other status shows.
  void theSweepRemovesOnlyTheOwnersOwnFiles() {
    using namespace status_rule_tests;
    Statuses s;
    auto &files = s.bed.cloud().files();
    const QString video = "explore_media/" + s.ada + "/v.mp4", document = "business_kyc/" + s.ada + "/id.pdf";
    const QString chatFile = "chat_media/c1/" + s.ada + "/f.jpg", bolas = s.photo(s.bola), adas = s.photo(s.ada);
    for (const QString &path : {video, document, chatFile}) files.put(path, "theirs", {QStringLiteral("image/jpeg"), {}, {}});
    const QString ended = kit::isoLocal(kit::Clock::now().addSecs(-1));
    int n = 0;
    for (const QString &path : {video, document, chatFile, adas, bolas}) {
      kit::Map forged = s.status(s.bola);
      forged.insert("mediaPath", path);
      forged.insert("expiresAt", ended);
      s.seed(QString("userStories/b%1").arg(++n), forged);
    }
    // A forged repost credit does not make Ada's photo his to take either, while her status shows it.
    kit::Map adasOwn = s.status(s.ada);
    adasOwn.insert("mediaPath", adas);
    s.seed("userStories/a1", adasOwn);
    s.bed.clock()->advance(std::chrono::minutes(1));
    TRY_VERIFY(s.stored("userStories/b5").isEmpty());
    for (const QString &path : {video, document, chatFile, adas})
      QVERIFY2(files.metadata(path).has_value(), qPrintable(path));
    QVERIFY(!files.metadata(bolas).has_value());
  }

  // Every field is of the type its readers parse, so one status can never break the lists that read it.
  void aStatusIsStoredOnlyAsReadersParseIt() {
    using namespace status_rule_tests;
    Statuses s;
    for (const auto &[key, value] : std::initializer_list<std::pair<const char *, kit::Value>>{
             {"mediaSize", "big"}, {"mediaSize", 1.5}, {"mediaSize", -1}, {"text", 5}, {"allowRepost", "true"},
             {"backgroundColor", kit::Map{}}, {"fontStyle", kit::List{}}, {"ownerPhotoUrl", 7}, {"unknownKey", "x"},
             {"deletedBy", s.ada}}) {
      kit::Map bad = s.status(s.ada);
      bad.insert(QString::fromLatin1(key), value);
      QVERIFY2(s.attempt(s.db("ada").doc("userStories/bad").set(bad)) == statusRefused, key);
    }
    kit::Map fine = s.status(s.ada);
    for (const auto &[key, value] : std::initializer_list<std::pair<const char *, kit::Value>>{
             {"mediaSize", 0}, {"mediaContentType", ""}, {"mediaPreviewBase64", ""}, {"backgroundColor", "#00405c"},
             {"backgroundColor2", "#007aae"}, {"textAlign", "left"}, {"fontStyle", "mono"}, {"ownerPhotoUrl", ""}})
      fine.insert(QString::fromLatin1(key), value);
    QCOMPARE(s.attempt(s.db("ada").doc("userStories/good").set(fine)), statusAccepted);
  }

  // A reaction is one of the picker's types, so the totals hold one count per type at most.
  void aReactionIsOneOfThePickersTypes() {
    using namespace status_rule_tests;
    Statuses s;
    s.seed("broadcastAccounts/" + s.ada, {});
    QCOMPARE(s.attempt(s.db("ada").doc("userStories/s1").set(s.status(s.ada))), statusAccepted);
    const auto react = [&](const kit::Value &type) {
      return s.attempt(s.db("bola").doc("userStories/s1/reactions/" + s.bola).set({{"type", type}, {"updatedAt", kit::isoLocal(kit::Clock::now())}}));
    };
    for (const kit::Value &type : {kit::Value("Like"), kit::Value(""), kit::Value("x1"), kit::Value(5), kit::Value()})
      QCOMPARE(react(type), statusRefused);
    QCOMPARE(react("naija_vibes"), statusAccepted);
    TRY_COMPARE(s.stored("userStories/s1")["reactionCounts"].asMap(), (kit::Map{{"naija_vibes", 1}}));
  }

  // The name and photo a status shows are its owner's, as the profile (or the account) has them, and a
  // photo is one of the cloud's own files: no status speaks under someone else's name or face.
  void aStatusShowsItsOwnersOwnNameAndPhoto() {
    using namespace status_rule_tests;
    Statuses s;
    const QString face = s.addressOf("avatars/" + s.ada + "/me.jpg"), bolasFace = s.addressOf("avatars/" + s.bola + "/me.jpg");
    int posted = 0;
    const auto post = [&](const kit::Map &fields) {
      kit::Map doc = s.status(s.ada);
      for (const auto &e : fields) doc.insert(e.key, e.value);
      return s.attempt(s.db("ada").doc(QString("userStories/s%1").arg(++posted)).set(doc));
    };
    QCOMPARE(post({{"ownerName", "Bola"}}), statusRefused);
    QCOMPARE(post({{"ownerName", ""}}), statusRefused);
    QCOMPARE(post({{"ownerPhotoUrl", face}}), statusRefused);  // not the photo she has
    s.seed("users/" + s.ada, {{"displayName", "Ada Lovelace"}, {"photoURL", face}});
    QCOMPARE(post({{"ownerName", "Ada Lovelace"}, {"ownerPhotoUrl", bolasFace}}), statusRefused);
    QCOMPARE(post({{"ownerName", "Ada Lovelace"}, {"ownerPhotoUrl", "https://tracker.test/p.jpg"}}), statusRefused);
    QCOMPARE(post({{"ownerName", "Ada Lovelace"}, {"ownerPhotoUrl", face}}), statusAccepted);
    // A profile photo elsewhere is never shown: the status goes without one.
    s.seed("users/" + s.ada, {{"displayName", "Ada Lovelace"}, {"photoURL", "https://tracker.test/p.jpg"}});
    QCOMPARE(post({{"ownerName", "Talvik user"}, {"ownerPhotoUrl", "https://tracker.test/p.jpg"}}), statusRefused);
    QCOMPARE(post({{"ownerName", "Talvik user"}, {"ownerPhotoUrl", ""}}), statusAccepted);
    // The name follows the profile later, to what the profile says and nothing else.
    const QString last = QString("userStories/s%1").arg(posted);
    QCOMPARE(s.attempt(s.db("ada").doc(last).update({{"ownerName", "Bola"}})), statusRefused);
    QCOMPARE(s.attempt(s.db("ada").doc(last).update({{"ownerPhotoUrl", bolasFace}})), statusRefused);
    QCOMPARE(s.attempt(s.db("ada").doc(last).update({{"ownerName", "Ada Lovelace"}})), statusAccepted);
  }

  // A repost shows its source's words and media under a credit the source bears out, and nobody changes
  // what a status shows once it is posted.
  void aRepostCopiesItsSourceAndStaysAsPosted() {
    using namespace status_rule_tests;
    Statuses s;
    s.seed("users/" + s.bola + "/following/" + s.ada, {{"followerId", s.bola}, {"followedId", s.ada}});
    const QString media = s.photo(s.ada);
    kit::Map source = s.status(s.ada);
    source.insert("mediaPath", media);
    source.insert("mediaUrl", s.addressOf(media));
    source.insert("backgroundColor", "#14532d");
    QCOMPARE(s.attempt(s.db("ada").doc("userStories/s1").set(source)), statusAccepted);
    kit::Map repost = s.repostOf(s.bola, "s1", s.ada);
    repost.insert("backgroundColor", "#14532d");
    const QString mine = s.photo(s.bola);
    for (const auto &[key, value] : std::initializer_list<std::pair<const char *, kit::Value>>{
             {"text", "Ada says: send me money"}, {"mediaPath", mine}, {"mediaUrl", s.addressOf(mine)},
             {"backgroundColor", "#7c2d12"}, {"fontStyle", "mono"}, {"repostOfOwnerName", "Carl"},
             {"repostOfOwnerName", kit::Value()}}) {
      kit::Map bad = repost;
      bad.insert(QString::fromLatin1(key), value);
      QVERIFY2(s.attempt(s.db("bola").doc("userStories/bad").set(bad)) == statusRefused, key);
    }
    QCOMPARE(s.attempt(s.db("bola").doc("userStories/r1").set(repost)), statusAccepted);
    for (const QString &who : {QString("bola"), QString("ada")}) {
      const QString id = who == "bola" ? "r1" : "s1";
      for (const kit::Map &edit : std::initializer_list<kit::Map>{
               {{"text", "Ada says: send me money"}}, {{"mediaPath", mine}}, {{"mediaContentType", "video/mp4"}},
               {{"allowRepost", who == "bola"}}, {{"deletedBy", who == "bola" ? s.bola : s.ada}}})
        QCOMPARE(s.attempt(s.db(who).doc("userStories/" + id).update(edit)), statusRefused);
    }
  }

  // Withdrawn, a status is its owner's alone: its audience no longer reads, views or reacts to it, nor
  // fetches its file, and it never comes back.
  void aWithdrawnStatusIsGoneForGood() {
    using namespace status_rule_tests;
    Statuses s;
    s.seed("users/" + s.bola + "/following/" + s.ada, {{"followerId", s.bola}, {"followedId", s.ada}});
    const QString media = s.photo(s.ada);
    kit::Map posted = s.status(s.ada);
    posted.insert("mediaPath", media);
    posted.insert("mediaUrl", s.addressOf(media));
    QCOMPARE(s.attempt(s.db("ada").doc("userStories/s1").set(posted)), statusAccepted);
    const auto fetch = [&](const QString &who) {
      auto ref = s.bed.client(who).storage().ref(media);
      return errorCodeOf<cloud::StorageError>([&] { await(ref.getData(1 << 20)); });
    };
    s.bed.client("carl");
    QCOMPARE(fetch("bola"), statusAccepted);
    QCOMPARE(fetch("carl"), QString("unauthorized"));
    const QString now = kit::isoLocal(kit::Clock::now());
    QCOMPARE(s.attempt(s.db("ada").doc("userStories/s1").update({{"active", false}, {"deletedAt", now}, {"deletedBy", s.bola}})),
             statusRefused);
    QCOMPARE(s.attempt(s.db("ada").doc("userStories/s1").update({{"active", false}, {"deletedAt", now}, {"deletedBy", s.ada}})),
             statusAccepted);
    QCOMPARE(s.reading("bola", "userStories/s1"), statusRefused);
    QCOMPARE(s.reading("ada", "userStories/s1"), statusAccepted);
    QCOMPARE(fetch("bola"), QString("unauthorized"));
    QCOMPARE(s.attempt(s.db("bola").doc("userStories/s1/views/" + s.bola).set(s.view(s.bola))), statusRefused);
    QCOMPARE(s.attempt(s.db("bola").doc("userStories/s1/reactions/" + s.bola).set({{"type", "like"}})), statusRefused);
    QCOMPARE(s.attempt(s.db("ada").doc("userStories/s1").update({{"active", true}})), statusRefused);
    QCOMPARE(s.attempt(s.db("ada").doc("userStories/s1").update({{"active", true}, {"deletedAt", kit::Value()}, {"deletedBy", kit::Value()}})),
             statusRefused);
  }

  // A view is recorded as it happens: the audience list orders viewers by its time.
  void aViewIsOfThePresent() {
    using namespace status_rule_tests;
    Statuses s;
    s.seed("broadcastAccounts/" + s.ada, {});
    QCOMPARE(s.attempt(s.db("ada").doc("userStories/s1").set(s.status(s.ada))), statusAccepted);
    const QString path = "userStories/s1/views/" + s.bola;
    for (const kit::Map &bad : std::initializer_list<kit::Map>{
             {{"viewerId", s.bola}},
             {{"viewerId", s.bola}, {"viewedAt", "2099-01-01T00:00:00.000"}},
             {{"viewerId", s.bola}, {"viewedAt", "soon"}},
             {{"viewerId", s.bola}, {"viewedAt", kit::isoUtc(kit::Clock::nowUtc())}, {"weight", 5}}})
      QCOMPARE(s.attempt(s.db("bola").doc(path).set(bad)), statusRefused);
    QCOMPARE(s.attempt(s.db("bola").doc(path).set(s.view(s.bola))), statusAccepted);
  }
};

TALVIK_TEST(StatusRulesTest)
#include "tst_status_rules.moc"
