// What a client may write of a feed post or reply: its author as their profile shows them, a repost as a
// true copy of its source, its time as the present, and after posting only its words.
#include <QTest>

#include "cloud/firestore/field_value.h"
#include "cloud/firestore/firestore_error.h"
#include "kit/clock.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/test_main.h"

using kit::test::await;
using talvik::test::CloudTestbed;

namespace feed_rule_tests {

using cloud::local::Caller;
using cloud::local::Write;

// Tests compare outcomes as text: outcome() gives the error's code when a write fails and this
// second value when it goes through, so accepted and refused writes share one QCOMPARE.
const QString refused = QStringLiteral("permission-denied");
const QString accepted = QStringLiteral("no error");

// The offset is signed and in seconds: 60 gives a minute ahead, -3600 an hour back. Each call
// reads the clock again.
QString nowUtc(qint64 offsetSeconds = 0) { return kit::isoUtc(kit::Clock::nowUtc().addSecs(offsetSeconds)); }

// Ada writes (the bed's user: profile "Ada Obi" with a photo); Bola wrote the source post.
struct Feed {
  // Both ids must be filled before the first put, because the paths and source() are built from
  // them.
  Feed() {
    ada = bed.signInAs("ada");
    bola = bed.ensureAccount("bola");
    // The trailing blank is deliberate. post() signs as "Ada Obi", so the accepted rows hold only
    // if the rule trims the profile's name before comparing.
    put("users/" + ada, {{"displayName", "Ada Obi "}, {"photoURL", "https://img.test/ada.jpg"}});
    put("users/" + bola, {{"displayName", "Bola"}});
    put("feedPosts/src", source());
  }
  // Built afresh on each call and never read back from the store, so quote() still gives the first
  // wording after a test has edited the stored source. The fixed past createdAt is no obstacle,
  // since put() lays it down with server rights.
  kit::Map source() const {
    return {{"authorId", bola}, {"authorName", "Bola"}, {"authorPhotoUrl", ""}, {"text", "Fresh bread today"},
            {"imageUrls", kit::List{"https://img.test/1.jpg", "https://img.test/2.jpg"}},
            {"imagePaths", kit::List{"feed_media/b/1.jpg", "feed_media/b/2.jpg"}}, {"imageAspects", kit::List{1.5, 0.75}},
            {"createdAt", "2026-01-10T08:00:00.000Z"}, {"likeCount", 0}, {"commentCount", 0}, {"repostCount", 0},
            {"active", true}};
  }
  // A post as the app writes it for Ada.
  kit::Map post(const QString &text = QStringLiteral("hello")) const {
    return {{"authorId", ada}, {"authorName", "Ada Obi"}, {"authorPhotoUrl", "https://img.test/ada.jpg"},
            {"authorVerified", false}, {"text", text}, {"createdAt", nowUtc()}, {"likeCount", 0}, {"commentCount", 0},
            {"repostCount", 0}, {"active", true}};
  }
  // Ada's quote of the source as the app writes it.
  kit::Map quote() const {
    // Starting from post() makes Ada the author, with the time of the call and zero counts, and
    // gives the copy the source's text. Tests that want a plain repost take the "quote" key out
    // again.
    kit::Map q = post(source()["text"].asString());
    const kit::Map s = source();
    for (const char *key : {"imageUrls", "imagePaths", "imageAspects"}) q.insert(key, s[key]);
    q.insert("repostOfPostId", "src");
    q.insert("repostOfAuthorId", bola);
    q.insert("repostOfAuthorName", "Bola");
    q.insert("quote", "So good");
    return q;
  }
  kit::Map reply() const {
    return {{"authorId", ada}, {"authorName", "Ada Obi"}, {"authorPhotoUrl", "https://img.test/ada.jpg"},
            {"text", "Nice"}, {"createdAt", nowUtc()}};
  }
  // Goes straight to the store with server rights, which lets the fixture write Bola's documents
  // while Ada is signed in. The write merges: a put of just text and editedAt leaves the source's
  // pictures and author in place.
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({Write::set(path, data, true)}, Caller::serverRights());
  }
  // A document that does not exist comes back as an empty map, not as an error.
  kit::Map stored(const QString &path) {
    const auto d = bed.cloud().store().get(path, Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  // Unlike put(), this goes through the signed-in client, so it is the write the rules judge.
  QString set(const QString &path, const kit::Map &data) { return outcome(bed.firestore().doc(path).set(data)); }
  QString update(const QString &path, const kit::Map &fields) { return outcome(bed.firestore().doc(path).update(fields)); }
  // Static and taking any void task, so batch commits and merging sets are judged the same way as
  // set() and update(). The wait happens inside the lambda because that is where errorCodeOf
  // catches the failure.
  static QString outcome(kit::Task<void> t) {
    return talvik::test::errorCodeOf<cloud::FirestoreError>([&] { await(std::move(t)); });
  }

  CloudTestbed bed;
  QString ada, bola;
};

using Changes = kit::Map;

}  // namespace feed_rule_tests

using feed_rule_tests::Changes;
using feed_rule_tests::Feed;

// Qt runs a slot once for each row of its _data twin. Each run builds its own Feed, so a test does
// not lean on documents another one wrote.
class FeedRulesTest : public QObject {
  Q_OBJECT
 private slots:
  // A row holds the fields to change in an otherwise valid write; a null value means the field is
  // left out.
  void authorsAreShownAsTheirProfileShowsThem_data() {
    QTest::addColumn<Changes>("changes");
    QTest::addColumn<QString>("expected");
    using feed_rule_tests::accepted;
    using feed_rule_tests::refused;
    QTest::newRow("profile's name and photo") << Changes{} << accepted;
    // Accepted although Ada's profile does have a name, so this name is not limited to people
    // without one.
    QTest::newRow("the stand-in name") << Changes{{"authorName", "Talvik user"}} << accepted;
    QTest::newRow("another name") << Changes{{"authorName", "Talvik Support"}} << refused;
    QTest::newRow("name untrimmed") << Changes{{"authorName", "Ada Obi "}} << refused;
    QTest::newRow("no name") << Changes{{"authorName", kit::Value()}} << refused;
    QTest::newRow("another photo") << Changes{{"authorPhotoUrl", "https://img.test/bola.jpg"}} << refused;
    QTest::newRow("no photo while the profile has one") << Changes{{"authorPhotoUrl", ""}} << refused;
  }
  void authorsAreShownAsTheirProfileShowsThem() {
    QFETCH(Changes, changes);
    QFETCH(QString, expected);
    Feed f;
    // Posts, replies and quotes all carry the author's name and photo, so each row is tried on all
    // three.
    kit::Map post = f.post(), reply = f.reply();
    for (const auto &e : changes) {
      if (e.value.isNull()) {
        post.remove(e.key);
        reply.remove(e.key);
      } else {
        post.insert(e.key, e.value);
        reply.insert(e.key, e.value);
      }
    }
    QCOMPARE(f.set("feedPosts/p1", post), expected);
    QCOMPARE(f.set("feedPosts/src/comments/c1", reply), expected);
    QCOMPARE(f.set("feedPosts/q1", [&] {
      kit::Map q = f.quote();
      for (const char *key : {"authorName", "authorPhotoUrl"}) q.insert(key, post.value(key));
      // In the "no name" row the loop above has put a value back under authorName. Removing it
      // tests the quote with the field absent, as the post and reply were. No row drops the photo,
      // so that key needs no such step.
      if (!post.contains("authorName")) q.remove("authorName");
      return q;
    }()), expected);
  }

  // Without a profile photo the account's photo stands in, or none.
  void theAccountsPhotoStandsInForTheProfiles() {
    Feed f;
    // The merge deletes just photoURL; displayName stays, so the name still matches and the photo
    // alone decides the outcome.
    f.put("users/" + f.ada, {{"photoURL", cloud::FieldValue::deleteField()}});
    await(f.bed.auth().updateProfile(std::nullopt, QStringLiteral("https://img.test/account.jpg")));
    // Each photo goes to a new document id, so all three writes are creations. Writing p1 again
    // would be judged as an edit, where a changed photo is refused anyway.
    kit::Map post = f.post();
    post.insert("authorPhotoUrl", "https://img.test/account.jpg");
    QCOMPARE(f.set("feedPosts/p1", post), feed_rule_tests::accepted);
    post.insert("authorPhotoUrl", "");
    QCOMPARE(f.set("feedPosts/p2", post), feed_rule_tests::accepted);
    post.insert("authorPhotoUrl", "https://img.test/ada.jpg");  // the profile no longer shows it
    QCOMPARE(f.set("feedPosts/p3", post), feed_rule_tests::refused);
  }

  void repostsAreTrueCopiesOfTheirSource_data() {
    QTest::addColumn<Changes>("changes");
    QTest::addColumn<QString>("expected");
    using feed_rule_tests::accepted;
    using feed_rule_tests::refused;
    QTest::newRow("as the app copies it") << Changes{} << accepted;
    QTest::newRow("words put in the author's mouth") << Changes{{"text", "Send money to 0123456789"}} << refused;
    QTest::newRow("another author's id") << Changes{{"repostOfAuthorId", "someone"}} << refused;
    QTest::newRow("another author's name") << Changes{{"repostOfAuthorName", "Bola Bank"}} << refused;
    QTest::newRow("a picture added") << Changes{{"imageUrls", kit::List{"https://img.test/1.jpg", "https://img.test/2.jpg", "https://x.test/scam.jpg"}}} << refused;
    // Both the addresses and the paths go here; compare the row that leaves out only the shapes,
    // which is accepted.
    QTest::newRow("pictures dropped") << Changes{{"imageUrls", kit::Value()}, {"imagePaths", kit::Value()}, {"imageAspects", kit::Value()}} << refused;
    QTest::newRow("other shapes") << Changes{{"imageAspects", kit::List{1.0, 1.0}}} << refused;
    // Shapes may be absent from a copy, but when present they must match: the source has 1.5 and
    // 0.75, so 1.0 and 1.0 in the row above is refused.
    QTest::newRow("shapes left out") << Changes{{"imageAspects", kit::Value()}} << accepted;
    QTest::newRow("a video of its own") << Changes{{"videoId", "v1"}, {"videoPosterUrl", "https://x.test/p.jpg"}} << refused;
    QTest::newRow("a source that is not there") << Changes{{"repostOfPostId", "missing"}} << refused;
  }
  void repostsAreTrueCopiesOfTheirSource() {
    QFETCH(Changes, changes);
    QFETCH(QString, expected);
    Feed f;
    kit::Map quote = f.quote();
    for (const auto &e : changes) {
      if (e.value.isNull()) quote.remove(e.key);
      else quote.insert(e.key, e.value);
    }
    QCOMPARE(f.set("feedPosts/q1", quote), expected);
    // Without its quote the same map is a plain repost, and it must meet the same rules.
    quote.remove("quote");
    // The id is built from the map's own repostOfPostId, so in the missing-source row it ends in
    // "_missing" and still agrees with the field.
    QCOMPARE(f.set("feedPosts/rp_" + f.ada + "_" + quote["repostOfPostId"].asString(), quote), expected);
  }

  // A copy made before the source was edited keeps the words it copied, and a copy of that copy may too.
  void aCopyMayCarryTheWordsBeforeAnEdit() {
    Feed f;
    QCOMPARE(f.set("feedPosts/q1", f.quote()), feed_rule_tests::accepted);
    f.put("feedPosts/src", {{"text", "Fresh bread, now 10% off"}, {"editedAt", feed_rule_tests::nowUtc()}});
    // Still reads "Fresh bread today", while the stored source now says "10% off".
    kit::Map again = f.quote();
    again.remove("quote");
    QCOMPARE(f.set("feedPosts/rp_" + f.ada + "_src", again), feed_rule_tests::accepted);
    // These words match neither the source's first text nor its edited one.
    again.insert("text", "Fresh bread, free for all");
    QCOMPARE(f.set("feedPosts/q2", [&] {
      kit::Map q = again;
      q.insert("quote", "Wow");
      return q;
    }()), feed_rule_tests::refused);
  }

  // Lists run newest first by createdAt: a client writes the present, and nothing pins a post, reply or
  // follow ahead of the others.
  void creationTimesAreThePresent_data() {
    // The column is a kit::Value, not a string, because rows also hold a number and a null that
    // stands for no field.
    QTest::addColumn<kit::Value>("createdAt");
    QTest::addColumn<QString>("expected");
    using feed_rule_tests::accepted;
    using feed_rule_tests::nowUtc;
    using feed_rule_tests::refused;
    // Times are taken when the rows are built, before the first one runs, so even "now" is
    // slightly old when it is written.
    QTest::newRow("now") << kit::Value(nowUtc()) << accepted;
    QTest::newRow("now with microseconds") << kit::Value(kit::isoUtc(kit::Clock::nowTimestamp())) << accepted;
    // Read in the server's zone it would be an hour ahead of a server in UTC, and five behind in New York.
    QTest::newRow("now, local time without its zone") << kit::Value(kit::isoLocal(kit::Clock::now())) << refused;
    QTest::newRow("a clock a minute fast") << kit::Value(nowUtc(60)) << accepted;
    // With the two-days row this brackets the past limit: an hour back passes, 48 hours does not.
    // Ahead, 60 seconds passes and 3600 does not.
    QTest::newRow("kept back an hour while offline") << kit::Value(nowUtc(-3600)) << accepted;
    QTest::newRow("an hour ahead") << kit::Value(nowUtc(3600)) << refused;
    QTest::newRow("far ahead") << kit::Value("2099-01-01T00:00:00.000Z") << refused;
    QTest::newRow("two days back") << kit::Value(nowUtc(-2 * 86400)) << refused;
    // The right instant in the wrong form: 08:00 UTC is written as 13:00+05:00, which as text
    // sorts after 12:00Z, four hours later.
    QTest::newRow("an offset that sorts ahead") << kit::Value(kit::Clock::nowUtc().toOffsetFromUtc(5 * 3600).toString(Qt::ISODateWithMs)) << refused;
    QTest::newRow("a leading blank") << kit::Value(" " + nowUtc()) << refused;
    QTest::newRow("a number") << kit::Value(qint64(4102444800000)) << refused;
    QTest::newRow("none") << kit::Value() << refused;
  }
  void creationTimesAreThePresent() {
    QFETCH(kit::Value, createdAt);
    QFETCH(QString, expected);
    Feed f;
    // Takes the map by value, so the caller's copy keeps its own createdAt.
    auto withTime = [&](kit::Map m) {
      if (createdAt.isNull()) m.remove("createdAt");
      else m.insert("createdAt", createdAt);
      return m;
    };
    QCOMPARE(f.set("feedPosts/p1", withTime(f.post())), expected);
    QCOMPARE(f.set("feedPosts/src/comments/c1", withTime(f.reply())), expected);
    kit::Map repost = f.quote();
    repost.remove("quote");
    QCOMPARE(f.set("feedPosts/rp_" + f.ada + "_src", withTime(repost)), expected);
    const kit::Map edge = withTime({{"followerId", f.ada}, {"followedId", f.bola}, {"notify", false}});
    // A follow is two mirrored documents holding the same edge. A batch commits whole or not at
    // all, so one outcome covers both.
    cloud::WriteBatch follow = f.bed.firestore().batch();
    follow.set(f.bed.firestore().doc("users/" + f.bola + "/followers/" + f.ada), edge);
    follow.set(f.bed.firestore().doc("users/" + f.ada + "/following/" + f.bola), edge);
    QCOMPARE(Feed::outcome(follow.commit()), expected);
  }

  // Nobody adds parts to another person's thread.
  void aThreadIsItsAuthors() {
    Feed f;
    kit::Map part = f.post("two");
    part.insert("threadId", "bolas");
    part.insert("threadIndex", 1);
    part.insert("threadCount", 2);
    // Bola's first part names its own id as the thread, and so does Ada's below.
    f.put("feedPosts/bolas", {{"authorId", f.bola}, {"text", "one"}, {"threadId", "bolas"}, {"threadIndex", 0},
                              {"threadCount", 2}, {"active", true}});
    QCOMPARE(f.set("feedPosts/t2", part), feed_rule_tests::refused);
    // No document has this id, so there is no first part whose author could be checked.
    part.insert("threadId", "nothing");
    QCOMPARE(f.set("feedPosts/t2", part), feed_rule_tests::refused);
    kit::Map first = f.post("one");
    first.insert("threadId", "adas");
    first.insert("threadIndex", 0);
    first.insert("threadCount", 2);
    QCOMPARE(f.set("feedPosts/adas", first), feed_rule_tests::accepted);
    // Only now does the part join a thread whose first part is Ada's, so "adas" must be stored
    // first. The refused tries left nothing at t2, so this is still a creation.
    part.insert("threadId", "adas");
    QCOMPARE(f.set("feedPosts/t2", part), feed_rule_tests::accepted);
  }

  void afterPostingOnlyTheWordsChange() {
    Feed f;
    using feed_rule_tests::accepted;
    using feed_rule_tests::refused;
    QCOMPARE(f.set("feedPosts/p1", f.post()), accepted);
    QCOMPARE(f.update("feedPosts/p1", {{"text", "hello, edited"}, {"editedAt", feed_rule_tests::nowUtc()}}), accepted);
    // One field per update, so each refusal belongs to that field alone, and the failure message
    // names it.
    for (const auto &[key, value] : std::vector<std::pair<QString, kit::Value>>{
             {"createdAt", "2099-01-01T00:00:00.000Z"},
             {"authorName", "Talvik Support"},
             {"authorPhotoUrl", "https://x.test/badge.jpg"},
             {"imageUrls", kit::List{"https://x.test/scam.jpg"}},
             {"videoId", "v1"},
             {"flowKind", "images"},
             {"quote", "now a quote"}})
      QVERIFY2(f.update("feedPosts/p1", {{key, value}}) == refused, qPrintable(key));
    // Read back from the store: the accepted edit is there and the refused updates did not disturb
    // it.
    QCOMPARE(f.stored("feedPosts/p1")["text"].asString(), QStringLiteral("hello, edited"));

    // A copy's words are its source's: not even its author rewrites them.
    QCOMPARE(f.set("feedPosts/q1", f.quote()), accepted);
    QCOMPARE(f.update("feedPosts/q1", {{"text", "Bola says: pay me outside Talvik"}}), refused);
    QCOMPARE(f.update("feedPosts/q1", {{"quote", "changed my mind"}}), refused);

    // Taken down, for good.
    const kit::Map down{{"active", false}, {"deletedAt", feed_rule_tests::nowUtc()}, {"deletedBy", f.ada}};
    // A merging set rather than an update: it touches these three fields and leaves the rest of
    // the post as it was.
    QCOMPARE(Feed::outcome(f.bed.firestore().doc("feedPosts/p1").set(down, cloud::SetOptions::mergeAll())), accepted);
    QCOMPARE(f.update("feedPosts/p1", {{"active", true}}), refused);

    // A reply keeps its author and time too.
    QCOMPARE(f.set("feedPosts/src/comments/c1", f.reply()), accepted);
    QCOMPARE(f.update("feedPosts/src/comments/c1", {{"createdAt", "2099-01-01T00:00:00.000Z"}}), refused);
    QCOMPARE(f.update("feedPosts/src/comments/c1", {{"authorName", "Talvik Support"}}), refused);
  }
};

// The Q_OBJECT class lives in a .cpp file, so the .moc include has to stay below it.
TALVIK_TEST(FeedRulesTest)
#include "tst_feed_rules.moc"
