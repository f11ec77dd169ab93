// Who is shown a status, who may count it, and when it ends: as the app's clients meet the rules.
#include <QTest>

#include "cloud/firestore/field_value.h"
#include "cloud/firestore/firestore_error.h"
#include "cloud/local/triggers/triggers.h"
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
  kit::Map status(const QString &owner) const {
    return {{"ownerId", owner}, {"ownerName", "Ada"}, {"text", "hello"}, {"createdAt", kit::isoUtc(kit::Clock::nowUtc())},
            {"viewCount", 0}, {"repostCount", 0}, {"allowRepost", true}, {"active", true}};
  }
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
    QCOMPARE(s.attempt(s.db("bola").doc("userStories/s1/views/" + s.bola).set({{"viewerId", s.bola}})), shown ? statusAccepted : statusRefused);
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
    QCOMPARE(s.attempt(s.db("ada").doc("userStories/s1/views/" + s.ada).set({{"viewerId", s.ada}})), statusRefused);
    QCOMPARE(s.attempt(s.db("bola").doc("userStories/s1/views/" + s.bola).set({{"viewerId", s.bola}})), statusAccepted);
    QCOMPARE(s.attempt(s.db("bola").doc("userStories/s1/views/" + s.bola).set({{"viewerId", s.bola}})), statusRefused);
    QCOMPARE(s.attempt(s.db("carl").doc("userStories/s1/reactions/" + s.carl).set({{"type", "like"}})), statusAccepted);
    QCOMPARE(s.attempt(s.db("carl").doc("userStories/s1/reactions/" + s.carl).set({{"type", "love"}})), statusAccepted);
    QCOMPARE(s.attempt(s.db("bola").doc("userStories/s1/reactions/" + s.carl).set({{"type", "like"}})), statusRefused);
    kit::Map repost = s.status(s.bola);
    repost.insert("allowRepost", false);
    repost.insert("repostOfStoryId", "s1");
    repost.insert("repostOfOwnerId", s.ada);
    QCOMPARE(s.attempt(s.db("bola").doc("userStories/r1").set(repost)), statusAccepted);
    TRY_COMPARE(s.stored("userStories/s1")["viewCount"].asInt(), 1);
    TRY_COMPARE(s.stored("userStories/s1")["reactionCounts"].asMap(), (kit::Map{{"like", 0}, {"love", 1}}));
    TRY_COMPARE(s.stored("userStories/s1")["repostCount"].asInt(), 1);
    // The owner reads who viewed and reacted; others read only their own.
    QCOMPARE(s.reading("ada", "userStories/s1/reactions/" + s.carl), statusAccepted);
    QCOMPARE(s.reading("bola", "userStories/s1/reactions/" + s.carl), statusRefused);
    // The owner still renames and withdraws it.
    QCOMPARE(s.attempt(s.db("ada").doc("userStories/s1").update({{"ownerName", "Ada L"}, {"active", false}})), statusAccepted);
  }

  void aStatusEndsAfterADayForEveryone() {
    using namespace status_rule_tests;
    Statuses s;
    s.seed("users/" + s.bola + "/following/" + s.ada, {{"followerId", s.bola}, {"followedId", s.ada}});
    // A photo status, and Bola's repost of it that shows the same file.
    const QByteArray photo("\x89PNG\r\n\x1a\n", 8);
    const QString media = "story_media/" + s.ada + "/1.png";
    s.bed.cloud().files().put(media, photo, {QStringLiteral("image/png"), {}, {}});
    kit::Map first = s.status(s.ada);
    first.insert("mediaPath", media);
    QCOMPARE(s.attempt(s.db("ada").doc("userStories/s1").set(first)), statusAccepted);
    TRY_VERIFY(!s.stored("userStories/s1")["expiresAt"].isNull());
    QCOMPARE(s.attempt(s.db("bola").doc("userStories/s1/views/" + s.bola).set({{"viewerId", s.bola}})), statusAccepted);
    s.bed.clock()->advance(std::chrono::hours(12));
    kit::Map repost = s.status(s.bola);
    repost.insert("mediaPath", media);
    repost.insert("allowRepost", false);
    repost.insert("repostOfStoryId", "s1");
    repost.insert("repostOfOwnerId", s.ada);
    QCOMPARE(s.attempt(s.db("bola").doc("userStories/r1").set(repost)), statusAccepted);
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
};

TALVIK_TEST(StatusRulesTest)
#include "tst_status_rules.moc"
