// The follow graph and the discovery sources, over the test bed's cloud and its rules.
#include <QTest>

#include "app/people/discover_service.h"
#include "app/people/follow_service.h"
#include "kit/errors.h"
#include "support/app_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using kit::test::await;
using talvik::test::AppTestbed;
using talvik::test::runQueuedWork;

namespace follow_service_tests {

// Gives each test two people with profiles, Ada signed in and Bola to be followed, and the service
// under test. The helpers read and write with admin rights, so they see what is stored, whoever is
// signed in, and still work after a sign-out.
struct FollowPeople {
  FollowPeople() {
    bola = bed.ensureAccount("bola");
    ada = bed.signInAs("ada");
    profile(ada, "Ada");
    profile(bola, "Bola");
  }
  void profile(const QString &uid, const QString &name) {
    await(bed.admin().doc("users/" + uid).set({{"uid", uid}, {"displayName", name}}, cloud::SetOptions::mergeAll()));
  }
  kit::List notices() {
    kit::List out;
    const cloud::QuerySnapshot snap = await(bed.admin().collection("notifications").whereEqualTo("type", "new_follower").get());
    for (const auto &d : snap.docs()) out.push_back(d.data());
    return out;
  }
  bool edge(const QString &path) { return await(bed.admin().doc(path).get()).exists(); }
  // Turns a task's outcome into text: the exception's message when it fails, an empty string when
  // it succeeds. An expected sentence can then be compared directly, and "must fail" is simply a
  // text that is not empty.
  QString failure(kit::Task<void> t) {
    try {
      await(std::move(t));
    } catch (const std::exception &e) {
      return QString::fromUtf8(e.what());
    }
    return {};
  }
  // Members are built in this order and destroyed in reverse, so the bed is there before the
  // FollowService is made and outlasts it.
  AppTestbed bed;
  QString ada, bola;
  FollowService follows;
};

}  // namespace follow_service_tests

using follow_service_tests::FollowPeople;

class FollowServiceTest : public QObject {
  Q_OBJECT
 private slots:
  // A follow is stored twice, under the follower's following and the followed person's followers.
  // Both copies must appear and vanish together, since the lists and counts of the two people read
  // from different sides.
  void aFollowIsTwoEdgesAndOneNotice() {
    FollowPeople p;
    await(p.follows.setFollowing(p.bola, true));
    QVERIFY(p.edge("users/" + p.ada + "/following/" + p.bola));
    QVERIFY(p.edge("users/" + p.bola + "/followers/" + p.ada));
    const kit::Map edge = await(p.bed.admin().doc("users/" + p.bola + "/followers/" + p.ada).get()).data();
    // A new follow starts with notices off; setNotify turns them on later.
    QCOMPARE(edge["notify"].asBool(true), false);
    QVERIFY(kit::parseIso(edge["createdAt"].asString()).has_value());
    QCOMPARE(p.notices().size(), 1);
    const kit::Map notice = p.notices()[0].asMap();
    QCOMPARE(notice["to"].asString(), p.bola);
    QCOMPARE(notice["from"].asString(), p.ada);
    QCOMPARE(notice["title"].asString(), QString("New follower"));
    QCOMPARE(notice["body"].asString(), QString("Ada started following you."));

    // Following again changes nothing and tells nobody again.
    await(p.follows.setFollowing(p.bola, true));
    QCOMPARE(p.notices().size(), 1);
    // FollowCounts holds followers first, then following: Bola has one follower, and Ada follows
    // one person.
    QCOMPARE(await(p.follows.counts(p.bola)), (FollowCounts{1, 0}));
    QCOMPARE(await(p.follows.counts(p.ada)), (FollowCounts{0, 1}));

    await(p.follows.setFollowing(p.bola, false));
    QVERIFY(!p.edge("users/" + p.ada + "/following/" + p.bola));
    QVERIFY(!p.edge("users/" + p.bola + "/followers/" + p.ada));
    // Unfollowing removes the edges but leaves the notice that was already sent.
    QCOMPARE(p.notices().size(), 1);
    QCOMPARE(await(p.follows.counts(p.bola)), (FollowCounts{0, 0}));
    // Unfollowing what is not followed is no failure.
    await(p.follows.setFollowing(p.bola, false));
  }

  void aNamelessFollowerFollowsSilently() {
    FollowPeople p;
    // Overwrites the name with blanks only. The notice's text starts with the follower's name, so
    // without one the edges are written but no notice is.
    p.profile(p.ada, "   ");
    await(p.follows.setFollowing(p.bola, true));
    QVERIFY(p.edge("users/" + p.bola + "/followers/" + p.ada));
    QVERIFY(p.notices().empty());
  }

  void theServicesOwnSentences() {
    FollowPeople p;
    QCOMPARE(p.failure(p.follows.setFollowing(p.ada, true)), QString("You cannot follow yourself."));
    // The edges must exist for the flag to change.
    QVERIFY(!p.failure(p.follows.setNotify(p.bola, true)).isEmpty());
    await(p.follows.setFollowing(p.bola, true));
    await(p.follows.setNotify(p.bola, true));
    // The pair is whether Ada follows and whether she wants notices. first() takes the stream's
    // current state, so every check sees the writes made before it.
    QCOMPARE(await(p.follows.watchFollowState(p.bola).first()), (FollowState{true, true}));
    QCOMPARE(await(p.follows.watchFollowState(p.ada).first()), FollowState::notFollowing);
    QCOMPARE(await(p.follows.watchFollowingIds().first()), QSet<QString>{p.bola});
    // Only a stored true counts as wanting notices.
    await(p.bed.admin().doc("users/" + p.ada + "/following/" + p.bola).update({{"notify", "true"}}));
    QCOMPARE(await(p.follows.watchFollowState(p.bola).first()), (FollowState{true, false}));
    // A blank uid gives zero counts instead of an error.
    QCOMPARE(await(p.follows.counts("   ")), FollowCounts{});

    // The same service object is used on, so it has to notice the sign-out at each call. Changing
    // something then fails with a sentence of its own for each action, while watching quietly
    // reports that nobody is followed.
    p.bed.signOut();
    QCOMPARE(p.failure(p.follows.setFollowing(p.bola, true)), QString("Sign in again to follow people."));
    QCOMPARE(p.failure(p.follows.setNotify(p.bola, true)), QString("Sign in again to change this."));
    QCOMPARE(await(p.follows.watchFollowState(p.bola).first()), FollowState::notFollowing);
    QVERIFY(await(p.follows.watchFollowingIds().first()).isEmpty());
  }

  void pagesNewestFirstWithTheirPeople() {
    FollowPeople p;
    // 31 followers of Bola: 29 with profiles, one whose account is gone, one named only by its id.
    for (int i = 0; i < 31; ++i) {
      const QString id = QStringLiteral("f%1").arg(i, 2, 10, QChar('0'));
      // Only the followerId field of number 29 is blank; its document is still stored as f29, and
      // that id has to stand in for it.
      kit::Map edge{{"followerId", i == 29 ? QString("  ") : id}, {"followedId", p.bola}, {"notify", false},
                    {"createdAt", QStringLiteral("2026-01-15T10:%1:00.5").arg(i, 2, 10, QChar('0'))}};
      await(p.bed.admin().doc("users/" + p.bola + "/followers/" + id).set(edge));
      // Number 28 gets an edge but no profile. The other names are padded with spaces, so the
      // expected "Person 30" also shows that names are trimmed.
      if (i != 28) p.profile(id, QStringLiteral(" Person %1 ").arg(i));
    }
    const FollowPage first = await(p.follows.followers(p.bola));
    QCOMPARE(first.hasMore, true);
    // The first page reads the edges f30 down to f01. f28 is dropped for want of a profile, which
    // leaves 29 people.
    QCOMPARE(first.entries.size(), 29);  // 30 edges, one of them without a person
    QCOMPARE(first.entries[0].uid, QString("f30"));
    QCOMPARE(first.entries[0].displayName, QString("Person 30"));
    QCOMPARE(first.entries[1].uid, QString("f29"));  // blank followerId: the edge's own id
    QCOMPARE(first.entries[2].uid, QString("f27"));
    QCOMPARE(first.entries[0].createdAt, std::optional<QString>("2026-01-15T10:30:00.5"));
    QVERIFY(first.last.has_value());
    // The cursor is the last edge read, not a person's document, so the next page goes on at f00
    // even where people were dropped.
    QCOMPARE(first.last->id(), QString("f01"));
    const FollowPage second = await(p.follows.followers(p.bola, first.last));
    QCOMPARE(second.entries.size(), 1);
    QCOMPARE(second.entries[0].uid, QString("f00"));
    QCOMPARE(second.hasMore, false);
    // Reading on from the last edge of all is allowed and gives an empty page without a cursor.
    const FollowPage beyond = await(p.follows.followers(p.bola, second.last));
    QVERIFY(beyond.entries.isEmpty());
    QVERIFY(!beyond.last);
    QCOMPARE(beyond.hasMore, false);
    // A short page counts its edges, not its people: f28 has no account.
    const FollowPage ten = await(p.follows.followers(p.bola, std::nullopt, 10));
    // The ten edges are f30 to f21, less f28. hasMore must come from the number of edges read:
    // judged by the 9 people, the list would seem to have ended.
    QCOMPARE(ten.entries.size(), 9);
    QCOMPARE(ten.hasMore, true);
  }

  void suggestionsAsTheBackendListsThem_data() {
    QTest::addColumn<kit::Value>("users");
    QTest::addColumn<QStringList>("expected");  // uid:posts:reasonText
    // Builds one entry as the document holds it. Posts, pinned and reason are left out unless
    // given, so a row without them also covers the defaults: no posts, not pinned, and a text made
    // from the post count.
    const auto m = [](const char *uid, const char *name, kit::Value posts = {}, bool pinned = false, const char *reason = nullptr) {
      kit::Map e{{"uid", uid}, {"displayName", name}};
      if (!posts.isNull()) e.insert("posts", posts);
      if (pinned) e.insert("pinned", true);
      if (reason) e.insert("reason", reason);
      return kit::Value(e);
    };
    QTest::newRow("not a list") << kit::Value("x") << QStringList{};
    // Skipped are an entry that is not a map, one with an empty uid and one with a blank name.
    // Only u2 is left, and its single post takes the singular "1 post".
    QTest::newRow("malformed entries skipped")
        << kit::Value(kit::List{kit::Value(3), m("", "No id"), m("u1", "  "), m("u2", "Bola", 1)}) << QStringList{"u2:1:1 post this week"};
    // Pinning moves c and g to the front but keeps them in their own order, and the other five
    // follow in the order of the document.
    QTest::newRow("pinned first, in document order")
        << kit::Value(kit::List{m("a", "A"), m("b", "B"), m("c", "C", {}, true), m("d", "D"), m("e", "E"), m("f", "F"), m("g", "G", {}, true)})
        << QStringList{"c:0:0 posts this week", "g:0:0 posts this week", "a:0:0 posts this week", "b:0:0 posts this week",
                       "d:0:0 posts this week", "e:0:0 posts this week", "f:0:0 posts this week"};
    // 2.9 posts become 2, not 3. A blank reason falls back to the post count, while a real one is
    // trimmed and replaces it.
    QTest::newRow("posts truncated, blank reason")
        << kit::Value(kit::List{m("a", "A", 2.9, false, "   "), m("b", "B", 5, false, " Top poster ")}) << QStringList{"a:2:2 posts this week", "b:5:Top poster"};
    QTest::newRow("oneself left out") << kit::Value(kit::List{m("me", "Me"), m("a", "A")}) << QStringList{"a:0:0 posts this week"};
  }
  void suggestionsAsTheBackendListsThem() {
    QFETCH(kit::Value, users);
    QFETCH(QStringList, expected);
    QStringList got;
    // The second argument is the reader's own uid, which matters only to the row that has an entry
    // for "me".
    for (const SuggestedUser &u : DiscoverService::parseSuggestions(kit::Map{{"users", users}}, "me"))
      got << QStringLiteral("%1:%2:%3").arg(u.uid).arg(u.posts).arg(u.reasonText());
    QCOMPARE(got, expected);
    // A document that does not exist gives no suggestions, just like one whose users field is not
    // a list.
    QVERIFY(DiscoverService::parseSuggestions(std::nullopt, "me").isEmpty());
    // Signed out, nobody is oneself.
    QCOMPARE(DiscoverService::parseSuggestions(kit::Map{{"users", kit::List{kit::Map{{"uid", "me"}, {"displayName", "Me"}}}}}, {}).size(), 1);
  }

  void theDirectoryPagesThroughEveryone() {
    FollowPeople p;
    for (int i = 0; i < 40; ++i) {
      const QString id = QStringLiteral("d%1").arg(i, 2, 10, QChar('0'));
      // Numbers 0 to 29 have an empty name and must be left out. Of the ten named ones, 31 is
      // hidden by its flag, 32 is openly discoverable, and the other eight lack the field, which
      // has to count as discoverable.
      kit::Map u{{"displayName", i < 30 ? QString() : QStringLiteral("Dir %1").arg(i)}};
      if (i == 31) u.insert("privacyDiscoverable", false);
      if (i == 32) u.insert("privacyDiscoverable", true);
      await(p.bed.admin().doc("users/" + id).set(u));
    }
    const DirectoryPage first = await(DiscoverService().fetchDirectoryPage());
    // Holds for the page itself: nameless people and the reader are already gone from what the
    // service returns.
    for (const SuggestedUser &u : first.users) QVERIFY(!u.displayName.isEmpty() && u.uid != p.ada);
    QCOMPARE(first.hasMore, true);
    QStringList all;
    for (const auto &u : first.users) all << u.uid;
    std::optional<cloud::DocumentSnapshot> cursor = first.last;
    bool more = first.hasMore;
    // The loop goes by hasMore and not by whether a page brought people, since filtering can leave
    // a page with few or none while more documents follow.
    while (more) {
      const DirectoryPage next = await(DiscoverService().fetchDirectoryPage(cursor));
      for (const auto &u : next.users) all << u.uid;
      cursor = next.last;
      more = next.hasMore;
    }
    QVERIFY(all.contains("d32"));
    QVERIFY(!all.contains("d31"));
    QVERIFY(!all.contains("d05"));
    QVERIFY(all.contains(p.bola));
    QVERIFY(!all.contains(p.ada));
    // The exact total also shows that nobody is listed twice across pages, which the contains
    // checks above cannot tell.
    QCOMPARE(all.size(), 10 - 1 + 1);  // d30..d39 less the hidden one, and Bola
  }
};

TALVIK_TEST(FollowServiceTest)
#include "tst_follow_service.moc"
