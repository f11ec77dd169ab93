// A Flow video's counts as the cloud keeps them from its views, reactions, comments and reposts, written
// by clients as the app writes them.
#include <QTest>

#include "cloud/firestore/firestore_error.h"
#include "kit/clock.h"
#include "cloud/local/triggers/triggers.h"
#include "support/cloud_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using kit::test::await;
using talvik::test::CloudTestbed;
using talvik::test::runQueuedWork;

namespace explore_counter_tests {

using cloud::local::Caller;
using cloud::local::Write;

// The time a client writes as the present moment.
QString nowText() { return kit::isoUtc(kit::Clock::nowUtc()); }

// The bed the tests in ExploreCountersTest start from: Ada's ready video at exploreVideos/v with
// three counts at zero, and three other people who can act on it. Each test builds its own, so no
// count carries over from one test to the next.
struct Flow {
  Flow() {
    ada = bed.signInAs("ada");
    // The order here must match the one in as(): index 0 is bola, 1 is carl, 2 is dayo. view()
    // takes the client from as() and the uid from this list, so a different order would have one
    // person writing under another's uid.
    for (const char *name : {"bola", "carl", "dayo"}) people << bed.client(QString::fromLatin1(name)).uid();
    put("exploreVideos/v", {{"ownerId", ada}, {"ownerName", "Ada"}, {"mediaUrl", "https://m/v.mp4"},
                            {"processingStatus", "ready"}, {"createdAt", "2026-01-15T10:00:00.000"},
                            {"viewCount", 0}, {"commentCount", 0}, {"repostCount", 0},
                            {"allowRepost", true}, {"active", true}});
    // Lets whatever the new video set off finish first, so a test begins with nothing pending.
    runQueuedWork();
  }
  cloud::local::Store &store() { return bed.cloud().store(); }
  // With merge false the document is replaced whole. With merge true the fields left out of data
  // stay, which aDriftedCountIsPutBack needs to change two counts and keep the rest of the video.
  void put(const QString &path, const kit::Map &data, bool merge = false) {
    store().commit({Write::set(path, data, merge)}, Caller::serverRights());
  }
  // The types someone holds now (a type nobody holds may stay at zero).
  kit::Map reactions() {
    kit::Map held;
    // Zero entries are dropped so that a comparison holds whether a type nobody holds is missing
    // or stored as 0.
    for (const auto &e : video()["reactionCounts"].asMap())
      if (e.value.asInt() != 0) held.insert(e.key, e.value);
    return held;
  }
  kit::Map video() {
    const auto d = store().get("exploreVideos/v", Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  cloud::Firestore &as(int person) { return bed.client(person == 0 ? "bola" : person == 1 ? "carl" : "dayo").firestore(); }
  // The record's id is the viewer's uid, so a second view by the same person lands on the same
  // path as the first.
  void view(int person, const QString &at) {
    await(as(person).doc("exploreVideos/v/views/" + people[person]).set({{"viewerId", people[person]}, {"viewedAt", at}}));
  }
  CloudTestbed bed;
  QString ada;
  QStringList people;
};

}  // namespace explore_counter_tests

using explore_counter_tests::Flow;

class ExploreCountersTest : public QObject {
  Q_OBJECT
 private slots:
  void viewsCountEachViewerOnce() {
    Flow f;
    // Five minutes apart, so the two views cannot share a time and lastViewedAt shows which one it
    // was taken from.
    const QString earlier = kit::isoUtc(kit::Clock::nowUtc().addSecs(-300)), later = explore_counter_tests::nowText();
    f.view(0, earlier);
    f.view(1, later);
    QVERIFY_THROWS_EXCEPTION(cloud::FirestoreError, f.view(0, explore_counter_tests::nowText()));  // seen already
    runQueuedWork();
    TRY_COMPARE(f.video()["viewCount"].asInt(), qint64(2));
    QCOMPARE(f.video()["lastViewedAt"].asString(), later);
  }

  void reactionTotalsFollowEachPersonsReaction() {
    Flow f;
    // An empty type removes the person's reaction document, any other type overwrites it. One
    // document per person means a change of mind replaces the old reaction and does not add to it.
    const auto react = [&](int person, const QString &type) {
      auto mine = f.as(person).doc("exploreVideos/v/reactions/" + f.people[person]);
      await(type.isEmpty() ? mine.remove() : mine.set({{"type", type}, {"updatedAt", explore_counter_tests::nowText()}}));
    };
    react(0, "love");
    react(1, "love");
    react(2, "like");
    react(0, "sad");  // a change of mind moves one from love to sad
    react(2, "");     // and a reaction taken back is taken off its type
    runQueuedWork();
    // The first three calls give love 2, like 1. Bola's change makes it love 1, sad 1, like 1, and
    // Dayo's removal takes like to 0, which reactions() leaves out.
    TRY_COMPARE(f.reactions(), (kit::Map{{"love", 1}, {"sad", 1}}));
    react(1, "");
    runQueuedWork();
    TRY_COMPARE(f.reactions(), (kit::Map{{"sad", 1}}));
    // Read past the filter in reactions(), so a stale or negative love count would show here.
    QCOMPARE(f.video()["reactionCounts"].asMap().value("love").asInt(), qint64(0));
  }

  void commentsAndRepostsAreCounted() {
    Flow f;
    QStringList ids;
    const QStringList names{"Bola", "Carl", "Dayo"};
    for (int person = 0; person < 3; ++person) {
      auto comment = f.as(person).collection("exploreVideos/v/comments").doc();
      await(comment.set({{"authorId", f.people[person]}, {"authorName", names[person]}, {"text", "Nice"}, {"createdAt", explore_counter_tests::nowText()}}));
      ids << comment.id();
    }
    // Three comments written and Carl's removed again leaves 3 - 1 = 2.
    await(f.as(1).doc("exploreVideos/v/comments/" + ids[1]).remove());
    // A repost is a video document of its own, with the reposter's uid in its id. It is tied to
    // the first video by repostOfVideoId, and the count expected to rise is the one on v, not on
    // this document.
    await(f.as(0).doc("exploreVideos/v_" + f.people[0]).set({{"ownerId", f.people[0]}, {"ownerName", "Bola"}, {"mediaUrl", "https://m/v.mp4"},
                                              {"processingStatus", "ready"}, {"createdAt", explore_counter_tests::nowText()},
                                              {"viewCount", 0}, {"commentCount", 0}, {"repostCount", 0},
                                              {"allowRepost", false}, {"active", true},
                                              {"repostOfVideoId", "v"}, {"repostOfOwnerId", f.ada},
                                              {"repostOfOwnerName", "Ada"}}));
    runQueuedWork();
    TRY_COMPARE(f.video()["commentCount"].asInt(), qint64(2));
    TRY_COMPARE(f.video()["repostCount"].asInt(), qint64(1));
  }

  // A count set by hand (a backend write) goes back to what the records say.
  void aDriftedCountIsPutBack() {
    Flow f;
    f.view(0, explore_counter_tests::nowText());
    runQueuedWork();
    TRY_COMPARE(f.video()["viewCount"].asInt(), qint64(1));
    // One view record and no comments exist, so 99 must return to 1 and 7 to 0. An adjustment by
    // steps from the stored number would not get there.
    f.put("exploreVideos/v", {{"viewCount", 99}, {"commentCount", 7}}, true);
    runQueuedWork();
    TRY_COMPARE(f.video()["viewCount"].asInt(), qint64(1));
    QCOMPARE(f.video()["commentCount"].asInt(), qint64(0));
  }
};

TALVIK_TEST(ExploreCountersTest)
#include "tst_explore_counters.moc"
