// The status service over the test bed's cloud: what it writes, what the backend makes of it, and the
// live list of what each person is shown.
#include <QTest>

#include <chrono>

#include "app/chat/chat_service.h"
#include "app/stories/story_service.h"
#include "cloud/auth/auth.h"
#include "cloud/firestore/firestore.h"
#include "kit/errors.h"
#include "support/app_testbed.h"
#include "support/test_main.h"
#include "support/tiny_image.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using kit::test::await;
using talvik::test::AppTestbed;

namespace story_service_tests {

// Ada is signed in; Bola and Chidi have accounts of their own.
struct People {
  // The bed is built first and the service after it, before this body signs Ada in. The shared
  // chat state and the memory of seen statuses outlive a single bed, so they are cleared here
  // before any account is used. Only a bed with a fake clock has a clock() to set; it starts at
  // 09:00 on the day that today() writes.
  explicit People(bool fakeClock = false) : bed(fakeClock) {
    ChatService::resetSharedState();
    StoryService::forgetSeen();
    if (bed.clock()) bed.clock()->setNow(QDateTime(QDate(2026, 12, 17), QTime(9, 0)));
    bola = bed.ensureAccount("bola");
    chidi = bed.ensureAccount("chidi");
    ada = bed.signInAs("ada");
    profile(ada, "Ada");
    profile(bola, "Bola");
  }
  // The body of a destructor runs before the members go, so the shared chat state is dropped while
  // the bed still exists.
  ~People() { ChatService::resetSharedState(); }
  // Merging lets a test call this again to change the name without losing the other fields of the
  // profile.
  void profile(const QString &uid, const QString &name) {
    await(bed.admin().doc("users/" + uid).set({{"uid", uid}, {"displayName", name}}, cloud::SetOptions::mergeAll()));
  }
  // The record lies under the follower, so follow(ada, bola) makes Bola's statuses ones that Ada
  // is shown.
  void follow(const QString &who, const QString &whom) {
    await(bed.admin().doc("users/" + who + "/following/" + whom).set({{"followerId", who}, {"followedId", whom}}));
  }
  // A status as posted a while ago by `owner`, seeded with the backend's rights.
  QString seed(const QString &id, const QString &owner, const QString &at, kit::Map extra = {}) {
    kit::Map doc{{"ownerId", owner},   {"ownerName", "Someone"}, {"text", "hello " + id}, {"createdAt", at},
                 {"allowRepost", true}, {"active", true}};
    // The extras go in after the defaults and replace those with the same key: {"active", false}
    // gives a withdrawn status, and a null value stands in place of the default.
    for (const auto &e : extra) doc.insert(e.key, e.value);
    await(bed.admin().doc("userStories/" + id).set(doc));
    return id;
  }
  // Gives local text without a zone: "08:00" becomes 2026-12-17T08:00:00.000. The fixed width
  // makes the order of the texts the order of the times.
  QString today(const QString &hhmm) const { return "2026-12-17T" + hhmm + ":00.000"; }
  kit::Map stored(const QString &path) { return await(bed.admin().doc(path).get()).data(); }
  bool exists(const QString &path) { return await(bed.admin().doc(path).get()).exists(); }
  // The record is built as not viewed, whatever view records are stored.
  StoryRecord record(const QString &id) { return StoryRecord::fromMap(id, stored("userStories/" + id), false); }
  // Runs the task to its end and returns the message of what it threw, or an empty string if it
  // succeeded. Tests that only need some failure check that the result is not empty.
  QString failure(kit::Task<void> t) {
    try {
      await(std::move(t));
    } catch (const std::exception &e) {
      return QString::fromUtf8(e.what());
    }
    return {};
  }
  // The statuses Ada's service posted, newest last.
  QList<kit::Map> postedBy(const QString &uid) {
    QList<kit::Map> out;
    // Read with the backend's rights and without a filter on active, so withdrawn statuses are
    // returned too.
    const auto snap = await(bed.admin().collection("userStories").whereEqualTo("ownerId", uid).orderBy("createdAt").get());
    for (const auto &d : snap.docs()) out << d.data();
    return out;
  }
  // Members are destroyed in reverse order, so the service goes before the bed it works on. Keep
  // the bed declared first.
  AppTestbed bed;
  QString ada, bola, chidi;
  StoryService stories;
};

// Follows a live list and keeps its latest value.
struct Watched {
  // The callbacks hold this object's address, so it must not be copied or moved while it listens.
  // The first list can arrive inside listen(), before sub is assigned, so the callbacks touch only
  // the other fields.
  explicit Watched(kit::Stream<QList<StoryRecord>> stream) {
    sub = stream.listen(nullptr, [this](const QList<StoryRecord> &l) {
      latest = l;
      ++lists;
    }, [this](std::exception_ptr) { ++errors; });
  }
  QStringList ids() const {
    QStringList out;
    for (const StoryRecord &s : latest) out << s.id;
    return out;
  }
  QList<StoryRecord> latest;
  // The number of lists lets a test wait for a later delivery when the contents alone cannot show
  // that one has come.
  int lists = 0, errors = 0;
  kit::Subscription sub;
};

}  // namespace story_service_tests

using story_service_tests::People;
using story_service_tests::Watched;

// Each slot but thePageOrder builds its own People, acts through the service as the signed-in
// account and reads the result with the backend's rights. What the service writes is there once
// its task has been awaited, so QCOMPARE is enough. Counts, end times and live lists come later
// from the backend and are polled with the TRY_ macros.
class StoryServiceTest : public QObject {
  Q_OBJECT
 private slots:
  void postingNeedsSomethingToShow() {
    People p;
    // Spaces alone count as no text, and the refusal comes before anything is stored.
    QCOMPARE(p.failure(p.stories.createStory({.text = u"   "_s})), u"Add text, a photo, or a video to post your status."_s);
    QVERIFY(p.postedBy(p.ada).isEmpty());
    p.bed.signOut();
    QCOMPARE(p.failure(p.stories.createStory({.text = u"hi"_s})), u"Sign in again to post a status."_s);
  }

  void aTextStatusIsStoredAndTheBackendEndsItADayOn() {
    People p;
    // Designated initializers must follow the order in which the struct declares its fields, so a
    // new one has to go in its proper place. Fields left out keep their defaults.
    await(p.stories.createStory({.allowRepost = true, .backgroundColor = u"#0b3c6b"_s, .backgroundColor2 = u""_s,
                                 .fontStyle = u"mono"_s, .text = u"  good morning  "_s, .textAlign = u"left"_s}));
    const QList<kit::Map> posted = p.postedBy(p.ada);
    QCOMPARE(posted.size(), 1);
    const kit::Map s = posted[0];
    QCOMPARE(s["ownerName"].asString(), u"Ada"_s);
    QCOMPARE(s["text"].asString(), u"good morning"_s);
    QCOMPARE(s["mediaContentType"].asString(), QString());
    // The fallback of -1 makes a missing size fail here, where a plain read might pass for 0.
    QCOMPARE(s["mediaSize"].asInt(-1), 0);
    QCOMPARE(s["backgroundColor"].asString(), u"#0b3c6b"_s);
    QCOMPARE(s["fontStyle"].asString(), u"mono"_s);
    QCOMPARE(s["textAlign"].asString(), u"left"_s);
    QVERIFY(s["allowRepost"].asBool());
    QVERIFY(s["active"].asBool());
    // An ordinary status lacks the key altogether; it is not stored as null or empty.
    QVERIFY(!s.contains("repostOfStoryId"));
    // The end is the backend's: exactly a day after the posting.
    const QString created = s["createdAt"].asString();
    const QString path = "userStories/" + await(p.bed.admin().collection("userStories").get()).docs().front().id();
    // The end is not part of what the service writes, so it may be missing for a moment after
    // createStory has finished. It is the only status in this bed, which is why front() finds it.
    TRY_VERIFY(!p.stored(path)["expiresAt"].isNull());
    QCOMPARE(p.stored(path)["expiresAt"].asString(), kit::isoUtc(kit::parseIso(created)->addSecs(86400)));
  }

  void aPhotoWithOnlySpacesIsAPhotoStatus() {
    People p;
    // The bytes are a real picture of 40 by 30, since a preview has to be made from them. No
    // content type is passed in, yet one is stored.
    QByteArray bytes = QByteArray::fromBase64(talvik::test::tinyImageBase64(QSize(40, 30)).toLatin1());
    await(p.stories.createStory({.imageBytes = bytes, .text = u"   "_s}));
    const kit::Map s = p.postedBy(p.ada).value(0);
    QCOMPARE(s["text"].asString(), QString());
    QCOMPARE(s["mediaContentType"].asString(), u"image/jpeg"_s);
    QVERIFY(s["mediaPath"].asString().startsWith("story_media/" + p.ada + "/"));
    QVERIFY(!s["mediaUrl"].asString().isEmpty());
    QVERIFY(!s["mediaPreviewBase64"].asString().isEmpty());
  }

  void theOwnersNameIsNeverAnAddress_data() {
    QTest::addColumn<QString>("profileName");
    QTest::addColumn<QString>("accountName");
    QTest::addColumn<QString>("shown");
    // The profile's name is tried first, then the account's, then the general one. A name that is
    // blank, a phone account's or an e-mail address is passed over at each step, as the last row
    // shows with the same address in both places.
    QTest::newRow("profile") << "Ada L." << "Ada" << "Ada L.";
    QTest::newRow("blank profile") << "  " << "Ada" << "Ada";
    QTest::newRow("phone account") << "phone-2348012345678" << "" << "Talvik user";
    QTest::newRow("an e-mail, no name") << "" << "" << "Talvik user";
    QTest::newRow("a name that is an address") << "ada@test.talvik" << "ada@test.talvik" << "Talvik user";
  }
  void theOwnersNameIsNeverAnAddress() {
    QFETCH(QString, profileName);
    QFETCH(QString, accountName);
    QFETCH(QString, shown);
    People p;
    // Replaces the name "Ada" that People stored, and must come before the posting because the
    // name is copied into the status.
    p.profile(p.ada, profileName);
    await(p.bed.auth().updateProfile(accountName));
    await(p.stories.createStory({.text = u"hi"_s}));
    // value(0) gives an empty map if nothing was posted, so the comparison fails instead of
    // reading past the end of the list.
    QCOMPARE(p.postedBy(p.ada).value(0)["ownerName"].asString(), shown);
  }

  void aViewCountsOnceAndNeverTheOwners() {
    People p;
    p.follow(p.ada, p.bola);
    p.seed("b1", p.bola, p.today("08:00"));
    const StoryRecord b1 = p.record("b1");
    await(p.stories.markViewed(b1));
    // The view is stored under the viewer's uid, so a second look finds the same record and cannot
    // add another.
    await(p.stories.markViewed(b1));
    TRY_COMPARE(p.stored("userStories/b1")["viewCount"].asInt(), 1);
    QCOMPARE(p.stored("userStories/b1/views/" + p.ada)["viewerId"].asString(), p.ada);
    // The service also remembers the view on the device, by account and status. That memory is
    // static, which is why People clears it.
    QVERIFY(StoryService::knownSeen(p.ada, "b1"));
    // The owner's own look writes nothing.
    p.seed("a1", p.ada, p.today("08:00"));
    // This must succeed quietly: a throw would come out of await and fail the test.
    await(p.stories.markViewed(p.record("a1")));
    QVERIFY(!p.exists("userStories/a1/views/" + p.ada));
    // A status gone away fails, for the viewer to note and pass over.
    StoryRecord gone = b1;
    // Only the id changes, to one that has no document, as when a status disappears while it is on
    // the screen.
    gone.id = "gone";
    QVERIFY(!p.failure(p.stories.markViewed(gone)).isEmpty());
  }

  void aReactionIsOneRecordThatMovesBetweenTypes() {
    People p;
    p.follow(p.ada, p.bola);
    p.seed("b1", p.bola, p.today("08:00"));
    const StoryRecord b1 = p.record("b1");
    // The reactor's uid is the document's name, so a person can have one reaction to a status at
    // most.
    const QString mine = "userStories/b1/reactions/" + p.ada;
    // Taking back what was never given writes nothing.
    await(p.stories.setReaction(b1, std::nullopt));
    QVERIFY(!p.exists(mine));
    QCOMPARE(await(p.stories.myReaction(b1)), std::nullopt);

    await(p.stories.setReaction(b1, u"like"_s));
    QCOMPARE(await(p.stories.myReaction(b1)), std::optional<QString>(u"like"_s));
    TRY_COMPARE(p.stored("userStories/b1")["reactionCounts"].asMap()["like"].asInt(), 1);
    await(p.stories.setReaction(b1, u"love"_s));
    // Moving from like to love takes one away and adds one. The old type stays in the map with 0,
    // so code that reads the counts must expect zeros.
    TRY_COMPARE(p.stored("userStories/b1")["reactionCounts"].asMap(), (kit::Map{{"like", 0}, {"love", 1}}));
    QCOMPARE(p.stored(mine)["type"].asString(), u"love"_s);
    await(p.stories.setReaction(b1, u"love"_s));  // the same again takes it back
    QVERIFY(!p.exists(mine));
    TRY_COMPARE(p.stored("userStories/b1")["reactionCounts"].asMap()["love"].asInt(), 0);
    p.bed.signOut();
    QCOMPARE(p.failure(p.stories.setReaction(b1, u"like"_s)), u"Sign in again to react to this status."_s);
    // Signed out, setting a reaction fails with a message, but asking for one's own just finds
    // none.
    QCOMPARE(await(p.stories.myReaction(b1)), std::nullopt);
  }

  void repostsCopyTheStoredStatusWhereItIsAllowed() {
    People p;
    p.follow(p.ada, p.bola);
    p.seed("open", p.bola, p.today("08:00"), {{"backgroundColor", "#14532d"}, {"fontStyle", "bold"}});
    // Each of these three is refused for one reason alone. This one is active and Bola's, but its
    // null permission counts as no. The deleted one still allows reposting, and Ada's own is both
    // active and open.
    p.seed("closed", p.bola, p.today("08:05"), {{"allowRepost", kit::Value()}});
    p.seed("deleted", p.bola, p.today("08:10"), {{"active", false}});
    p.seed("mine", p.ada, p.today("08:15"));
    QCOMPARE(p.failure(p.stories.repostStory(p.record("closed"))), u"This person has not allowed reposting."_s);
    QCOMPARE(p.failure(p.stories.repostStory(p.record("deleted"))), u"This status is no longer available."_s);
    QCOMPARE(p.failure(p.stories.repostStory(p.record("mine"))), u"This is already your status."_s);

    // What the screen held may be stale: the copy, and its credit, are of what is stored.
    StoryRecord held = p.record("open");
    held.text = u"edited on the device"_s;
    held.ownerName = u"Bola B."_s;
    await(p.stories.repostStory(held));
    const kit::Map r = p.postedBy(p.ada).last();
    // The expected text and credit are those seed() wrote, not the ones changed in held above.
    QCOMPARE(r["text"].asString(), u"hello open"_s);
    QCOMPARE(r["backgroundColor"].asString(), u"#14532d"_s);
    QCOMPARE(r["fontStyle"].asString(), u"bold"_s);
    QCOMPARE(r["repostOfStoryId"].asString(), u"open"_s);
    QCOMPARE(r["repostOfOwnerId"].asString(), p.bola);
    QCOMPARE(r["repostOfOwnerName"].asString(), u"Someone"_s);
    QCOMPARE(r["ownerName"].asString(), u"Ada"_s);
    // The fallback of true makes a missing field fail: a repost has to store the refusal itself,
    // so it cannot be passed on in turn.
    QVERIFY(!r["allowRepost"].asBool(true));
    TRY_COMPARE(p.stored("userStories/open")["repostCount"].asInt(), 1);
    p.bed.signOut();
    QCOMPARE(p.failure(p.stories.repostStory(held)), u"Sign in to repost."_s);
  }

  void onlyTheOwnerWithdrawsAStatus() {
    People p;
    p.follow(p.ada, p.bola);
    p.seed("a1", p.ada, p.today("08:00"));
    p.seed("b1", p.bola, p.today("08:00"));
    await(p.stories.deleteStory("a1"));
    // Withdrawing keeps the document. It is marked inactive with the name of who did it, so
    // anything that reads statuses has to check active.
    const kit::Map a1 = p.stored("userStories/a1");
    QVERIFY(!a1["active"].asBool(true));
    QCOMPARE(a1["deletedBy"].asString(), p.ada);
    QVERIFY(!p.failure(p.stories.deleteStory("b1")).isEmpty());
    // The refused call must also leave Bola's status as it was.
    QVERIFY(p.stored("userStories/b1")["active"].asBool());
  }

  void aReplyGoesIntoTheChatWithTheOwnerQuotingTheStatus() {
    People p;
    p.follow(p.ada, p.bola);
    // With no text to quote, the reply quotes the kind of media instead, and the type is
    // recognised in capitals.
    p.seed("b1", p.bola, p.today("08:00"), {{"text", ""}, {"mediaContentType", "VIDEO/MP4"}});
    p.seed("a1", p.ada, p.today("08:00"));
    await(p.stories.replyToStory(p.record("a1"), u"   "_s));  // blank: nothing, even on one's own
    QCOMPARE(p.failure(p.stories.replyToStory(p.record("a1"), u"hi me"_s)), u"This is your own status."_s);

    await(p.stories.replyToStory(p.record("b1"), u"  lovely  "_s));
    // Returns the chat the reply has already opened, so the messages read next are those of that
    // chat.
    const QString chat = await(ChatService().getOrCreateChat(p.bola));
    const auto messages = await(p.bed.admin().collection("chats/" + chat + "/messages").get());
    QCOMPARE(messages.size(), 1);
    const kit::Map m = messages.docs().front().data();
    QCOMPARE(m["text"].asString(), u"lovely"_s);
    // The prefix tells a quoted status from a quoted message, since both use the same field.
    QCOMPARE(m["replyToMessageId"].asString(), u"story:b1"_s);
    QCOMPARE(m["replyToSenderId"].asString(), p.bola);
    QCOMPARE(m["replyToText"].asString(), u"Video status"_s);
  }

  void aReplyThatIsNotStoredIsNotReportedSent() {
    // The fake clock lets the test pass through the service's waiting time without really waiting.
    People p(true);
    p.follow(p.ada, p.bola);
    p.seed("b1", p.bola, p.today("08:00"));
    const StoryRecord b1 = p.record("b1");
    const ChatService chats;
    // The chat, the right to send and Ada's profile are all looked up while the network is on.
    // With it off, such a lookup could fail first, and the test would no longer be about storing
    // the message.
    const QString chat = await(chats.getOrCreateChat(p.bola));
    await(chats.ensureCanSendToChat(chat));
    await(chats.getUser(p.ada));
    await(p.bed.firestore().disableNetwork());
    // Holds three states: no value while the reply is running, an empty string if it succeeded,
    // and the message if it failed. It is shared because the coroutine may still write to it after
    // this function has moved on.
    auto outcome = std::make_shared<std::optional<QString>>();
    // The task and the result are parameters, not captures. A coroutine keeps its parameters in
    // its own frame, while captures would die with this temporary lambda at the end of the
    // statement.
    [](kit::Task<void> t, std::shared_ptr<std::optional<QString>> out) -> kit::Task<void> {
      try {
        co_await std::move(t);
        *out = QString();
      } catch (const std::exception &e) {
        *out = QString::fromUtf8(e.what());
      }
    }(p.stories.replyToStory(b1, u"are you there?"_s), outcome);
    // At most four rounds of 12 seconds. Queued work runs before each step, so that a wait the
    // reply is about to begin is already set when the clock moves.
    for (int i = 0; i < 4 && !*outcome; ++i) {
      talvik::test::runQueuedWork();
      p.bed.clock()->advance(12s);
    }
    TRY_VERIFY(outcome->has_value());
    QCOMPARE(**outcome, u"Your reply has not been sent yet. It will go once you are back online."_s);
    await(p.bed.firestore().enableNetwork());
    // The failure only says that the message is not stored yet. It stays queued and arrives once,
    // so sending it again would make two.
    TRY_COMPARE(await(p.bed.admin().collection("chats/" + chat + "/messages").get()).size(), 1);
  }

  void theAudienceIsOneEntryAPersonNewestFirst() {
    People p;
    const QString dayo = p.bed.ensureAccount("dayo");
    p.profile(p.chidi, "phone-2348012345678");
    p.seed("a1", p.ada, p.today("08:00"));
    QCOMPARE(await(p.stories.loadAudience("a1")).size(), 0);
    const QString views = "userStories/a1/views/", reactions = "userStories/a1/reactions/";
    // Bola both viewed and reacted but gets one entry, dated by the view at 08:10 and not by the
    // reaction at 08:30. Chidi only reacted, so the reaction's time of 08:20 is used. That puts
    // Bola last; by reaction time Bola would come before Chidi.
    await(p.bed.admin().doc(views + p.bola).set({{"viewerId", p.bola}, {"viewedAt", p.today("08:10")}}));
    await(p.bed.admin().doc(reactions + p.bola).set({{"type", "love"}, {"updatedAt", p.today("08:30")}}));
    await(p.bed.admin().doc(reactions + p.chidi).set({{"type", "nonsense"}, {"updatedAt", p.today("08:20")}}));
    await(p.bed.admin().doc(views + dayo).set({{"viewerId", dayo}, {"viewedAt", p.today("08:40")}}));
    const QList<StoryAudienceEntry> audience = await(p.stories.loadAudience("a1"));
    QCOMPARE(audience.size(), 3);
    // Dayo has no profile, Chidi only a phone account's name.
    QCOMPARE(audience[0], (StoryAudienceEntry{dayo, u"Talvik user"_s, {}, std::nullopt, p.today("08:40")}));
    // An unknown type of reaction is handed on as stored, and the person still counts as having
    // reacted.
    QCOMPARE(audience[1], (StoryAudienceEntry{p.chidi, u"Talvik user"_s, {}, u"nonsense"_s, p.today("08:20")}));
    QCOMPARE(audience[2], (StoryAudienceEntry{p.bola, u"Bola"_s, {}, u"love"_s, p.today("08:10")}));
    QVERIFY(audience[1].reacted() && !audience[0].reacted());
  }

  void theListIsWhatTheBackendShowsEachPerson() {
    People p(true);
    const QString dayo = p.bed.ensureAccount("dayo");
    const QString news = p.bed.ensureAccount("news");
    // Ada is shown four kinds of status: her own, those of people she follows, those of people in
    // a group with her, and those of broadcast accounts. Eve is none of these.
    p.follow(p.ada, p.bola);
    await(p.bed.admin().doc("chats/g1").set({{"participants", kit::List{p.chidi, p.ada, dayo}}, {"isGroup", true}}));
    await(p.bed.admin().doc("broadcastAccounts/" + news).set({{"name", "News"}}));
    const QString stranger = p.bed.ensureAccount("eve");
    p.seed("a1", p.ada, p.today("08:00"));
    p.seed("b1", p.bola, p.today("07:00"));
    p.seed("c1", p.chidi, p.today("08:30"));  // in a group with Ada, not followed
    p.seed("n1", news, p.today("06:00"));
    p.seed("s1", stranger, p.today("08:45"));
    // The clock stands at 09:00, so this one ended a minute ago although it is still marked
    // active. The next has a null end and never runs out.
    p.seed("b-ended", p.bola, p.today("08:50"), {{"expiresAt", p.today("08:59")}});
    p.seed("b-forever", p.bola, p.today("05:00"), {{"expiresAt", kit::Value()}});
    // Many newer statuses of people Ada is not shown do not push hers out of the first 200.
    cloud::WriteBatch many = p.bed.admin().batch();
    // All 210 are dated 08:55, later than any status Ada should see, so simply taking the newest
    // 200 would return nothing but these.
    for (int i = 0; i < 210; ++i)
      many.set(p.bed.admin().doc(u"userStories/x%1"_s.arg(i)),
               {{"ownerId", stranger}, {"createdAt", p.today("08:55")}, {"active", true}});
    await(many.commit());

    Watched list(p.stories.watchActiveStories());
    // Newest first by time of posting, from c1 at 08:30 down to b-forever at 05:00, whatever the
    // reason each is shown.
    TRY_COMPARE(list.ids(), (QStringList{"c1", "a1", "b1", "n1", "b-forever"}));
    QCOMPARE(list.errors, 0);

    // A status reaching its end leaves at the next change; one without an end stays.
    p.seed("b2", p.bola, p.today("09:00"), {{"expiresAt", u"2026-12-17T09:00:30.000"_s}});
    TRY_VERIFY(list.ids().contains("b2"));
    // Takes the clock to 09:01, past the end of b2 at 09:00:30. The time alone need not send a new
    // list; the seeding of a2 is the change that does.
    p.bed.clock()->advance(60s);
    p.seed("a2", p.ada, p.today("09:01"));
    TRY_COMPARE(list.ids(), (QStringList{"a2", "c1", "a1", "b1", "n1", "b-forever"}));
  }

  void theViewedFlagFollowsTheRecordsOfTheSignedInAccount() {
    People p;
    p.follow(p.ada, p.bola);
    p.follow(p.chidi, p.bola);
    p.seed("b1", p.bola, p.today("08:00"));
    p.seed("b2", p.bola, p.today("08:10"));
    // Written straight to the store and not through markViewed, so the flag can only come from the
    // record and not from what the device remembers.
    await(p.bed.admin().doc("userStories/b1/views/" + p.ada).set({{"viewerId", p.ada}, {"viewedAt", p.today("08:20")}}));
    {
      // The block ends Ada's list before the account changes.
      Watched list(p.stories.watchActiveStories());
      TRY_COMPARE(list.latest.size(), 2);
      // The newer b2 comes first, so b1 is at index 1. The statuses can arrive before the view
      // records, so the flag is waited for.
      TRY_VERIFY(list.latest[1].viewedByMe);
      QCOMPARE(list.latest[0].id, u"b2"_s);
      QVERIFY(!list.latest[0].viewedByMe);
    }
    // Chidi on the same app has seen nothing.
    p.bed.signInAs("chidi");
    Watched theirs(p.stories.watchActiveStories());
    // In the first list a false flag could just mean that the view records are not in yet. The
    // second makes the check below mean something.
    TRY_VERIFY(theirs.lists >= 2);
    QCOMPARE(theirs.latest.size(), 2);
    QVERIFY(!theirs.latest[0].viewedByMe && !theirs.latest[1].viewedByMe);
    p.bed.signOut();
    Watched nobody(p.stories.watchActiveStories());
    // Checked without waiting: with nobody signed in, the one empty list comes at once, while the
    // stream is being listened to.
    QCOMPARE(nobody.lists, 1);
    QVERIFY(nobody.latest.isEmpty());
  }

  // One status no reader can parse (stored before the cloud checked its fields) is left out; the rest
  // of the list stands.
  void aBrokenStatusIsLeftOut() {
    People p;
    p.follow(p.ada, p.bola);
    // The two broken records lie on either side of the good one and fail in different fields. Both
    // are shapes that StoryRecord::fromMap refuses with a FormatError.
    p.seed("b1", p.bola, p.today("08:00"), {{"mediaSize", "big"}});
    p.seed("b2", p.bola, p.today("08:10"));
    p.seed("b3", p.bola, p.today("08:20"), {{"reactionCounts", kit::Map{{"like", "many"}}}});
    Watched list(p.stories.watchActiveStories());
    TRY_VERIFY(list.lists >= 2);
    QCOMPARE(list.ids(), QStringList{"b2"});
    // A record that cannot be read must not reach the listener as an error of the whole stream.
    QCOMPARE(list.errors, 0);
  }

  void thePageOrder() {
    const auto s = [](const QString &id, const QString &owner, const QString &at) {
      return StoryRecord{.id = id, .ownerId = owner, .createdAt = at};
    };
    const QList<StoryRecord> mixed{s("A1", "A", "1"), s("B1", "B", "3"), s("A2", "A", "2")};
    const auto ids = [](const QList<StoryRecord> &l) {
      QStringList out;
      for (const StoryRecord &r : l) out << r.id;
      return out;
    };
    // Owners are ordered by their newest status, and each owner's own run from oldest to newest.
    // B's newest is 3 and A's is 2, so B leads, and A1 comes before A2.
    QCOMPARE(ids(storiesGroupedByOwner(mixed)), (QStringList{"B1", "A1", "A2"}));
    // A named owner is moved to the front, with the order inside the groups unchanged. An owner
    // who has no status changes nothing.
    QCOMPARE(ids(storiesGroupedByOwner(mixed, u"A"_s)), (QStringList{"A1", "A2", "B1"}));
    QCOMPARE(ids(storiesGroupedByOwner(mixed, u"Z"_s)), (QStringList{"B1", "A1", "A2"}));
    QVERIFY(storiesGroupedByOwner({}).isEmpty());
    // An older status's zone-less local text among UTC ones orders by its instant (UTC+1 here): A1 is
    // 09:30Z, after A2 and before B1.
    const QList<StoryRecord> forms{s("A1", "A", "2026-01-15T10:30:00.000"), s("B1", "B", "2026-01-15T09:45:00.000Z"),
                                   s("A2", "A", "2026-01-15T09:20:00.000Z")};
    QCOMPARE(ids(storiesGroupedByOwner(forms)), (QStringList{"B1", "A2", "A1"}));

    const QList<StoryRecord> runs{s("1", "A", ""), s("2", "B", ""), s("3", "B", ""), s("4", "B", ""), s("5", "C", "")};
    // The result is the length of the run and the index where it starts. Index 2 falls among B's
    // three statuses, which start at 1; index 5 is past the end and gives an empty run.
    QCOMPARE(ownerRunAt(runs, 2), (OwnerRun{3, 1}));
    QCOMPARE(ownerRunAt(runs, 4), (OwnerRun{1, 4}));
    QCOMPARE(ownerRunAt(runs, 5), (OwnerRun{0, 0}));
    QCOMPARE(firstIndexForOwner(runs, u"C"_s), 4);
    // An unknown owner gives 0, just as the first owner does, so the result does not tell whether
    // the owner was found.
    QCOMPARE(firstIndexForOwner(runs, u"Z"_s), 0);
    QCOMPARE(firstIndexForOwner(runs, std::nullopt), 0);

    const QList<StoryRecord> without3{runs[0], runs[1], runs[3], runs[4]};
    // Index 3 held the status "4", which moves to 2 once "3" is gone. If the status on show is
    // itself the one removed, or the index lies outside the old list on either side, there is no
    // place to keep.
    QCOMPARE(indexKeepingStory(runs, without3, 3), std::optional<int>(2));
    QCOMPARE(indexKeepingStory(runs, without3, 2), std::nullopt);
    QCOMPARE(indexKeepingStory(runs, without3, -1), std::nullopt);
    QCOMPARE(indexKeepingStory(runs, without3, 5), std::nullopt);
  }
};

TALVIK_TEST(StoryServiceTest)
#include "tst_story_service.moc"
