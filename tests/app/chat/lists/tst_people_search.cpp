/*
 * Runs ChatService's searchUsers() and discoverUsers() against cards that card() writes to the
 * bed's userSearch collection. A test signs in with actAs(), calls the service, then compares the
 * uids it got back and, in some cases, the queries the signed-in person's probe recorded. Most of
 * the care goes into what is already loaded: the directory is kept between calls, so cards written
 * after a load stay unseen until the bed's clock passes the refresh limit.
 */
#include <QTest>

#include "chats_fixture.h"
#include "kit/clock.h"
#include "kit/search_tokens.h"
#include "support/test_main.h"

using chatstest::ChatsBed;

namespace {

// Keeps the order of the people, so comparing the result checks ranking as well as membership.
QStringList uidsOf(const QList<UserModel> &people) {
  QStringList out;
  for (const UserModel &p : people) out << p.uid;
  return out;
}

}  // namespace

class PeopleSearchTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ChatsBed> bed;
  // One service lives through the whole class, while init() makes a new bed for each test.
  ChatService service;

  // A search card as the backend keeps it.
  void card(const QString &id, const QString &name, const QString &lastActiveDay = "2026-12-01", kit::Map extra = {}) {
    kit::Map fields{{"displayName", name},
                    {"nameSearchPrefixes", kit::Value(kit::SearchTokens::indexPrefixes({name}))},
                    {"lastActiveDay", lastActiveDay}};
    // Extras go in after the three base fields; the hidden card gets its redacted flag this way.
    for (const auto &e : extra) fields.insert(e.key, e.value);
    // No uid field is written: the uid that the tests compare comes from the document id.
    bed->write("userSearch/" + id, fields);
  }
  // The directory as the server has it (a first load answers from the device's copy, then refreshes).
  void warmDirectory() {
    (void)kit::test::await(service.discoverUsers());
    // The await above ends with the first answer. The refresh is queued work, so without this step
    // the server's cards might not be in the directory yet.
    talvik::test::runQueuedWork();
  }
  QList<UserModel> search(const QString &query, QList<UserModel> *local = nullptr) {
    // The callback hands over the directory matches ahead of the indexed ones. Capturing the
    // pointer is fine because await() does not return before the search is done.
    return kit::test::await(service.searchUsers(query, [local](const QList<UserModel> &people) {
      if (local) *local = people;
    }));
  }

 private slots:
  void init() { bed = std::make_unique<ChatsBed>(true); }
  void cleanup() { bed.reset(); }

  void aOneLetterQueryAsksNothing() {
    card("u1", "Ada Obi");
    auto &probe = *bed->actAs("ada").probe;
    // Length is judged after trimming: three characters here, but one letter. Two letters are
    // enough to search.
    QVERIFY(search(" a ").isEmpty());
    QVERIFY(probe.queries.empty());
    QCOMPARE(probe.gets, 0);
    QVERIFY(!search("ad").isEmpty());
  }

  void directoryMatchesComeFirstAndRankByName() {
    // The days run against the expected ranking: sorted by activity, the result would be kada,
    // mary, adaeze, ada2, the exact reverse.
    card("kada", "Kada", "2026-12-05");
    card("mary", "Mary Ada", "2026-12-04");
    card("adaeze", "Adaeze", "2026-12-03");
    card("ada2", "Ada", "2026-12-02");
    card("hidden", "Ada Hidden", "2026-12-06", {{"redacted", true}});
    const QString me = bed->uid("ada");  // the signed-in user has a card too
    card(me, "Ada Me", "2026-12-07");
    bed->actAs("ada");
    warmDirectory();
    QList<UserModel> local;
    const auto found = search("ada", &local);

    // The whole name comes first, then a name that starts with the query, then a later word that
    // does, then a match inside a word. The redacted card and Ada's own are missing although both
    // match.
    QCOMPARE(uidsOf(local), (QStringList{"ada2", "adaeze", "mary", "kada"}));
    // The index finds prefixes of words only: Kada stays a directory match.
    QCOMPARE(uidsOf(found), (QStringList{"ada2", "adaeze", "mary", "kada"}));
    QCOMPARE(found.first().lastSeen.date(), QDate(2026, 12, 2));
  }

  void theLongestPrefixDecidesWhenItsPageIsComplete_data() {
    QTest::addColumn<int>("matches");
    QTest::addColumn<int>("queries");
    QTest::newRow("59: one query") << 59 << 1;
    // A page of 60 is full and may have left people out, so a shorter prefix is asked as well.
    // With 59 the page ended by itself.
    QTest::newRow("60: the next prefix too") << 60 << 2;
  }
  void theLongestPrefixDecidesWhenItsPageIsComplete() {
    QFETCH(int, matches);
    QFETCH(int, queries);
    for (int i = 0; i < matches; ++i) card(QStringLiteral("p%1").arg(i), QStringLiteral("Oluwatobiloba Ade %1").arg(i));
    auto &probe = *bed->actAs("ada").probe;
    warmDirectory();  // so that only the indexed queries are counted
    probe.queries.clear();
    const auto found = search("Oluwatobiloba Ade");
    int prefixQueries = 0;
    for (const auto &q : probe.queries)
      if (q.collectionPath == "userSearch" && !q.filters.empty()) ++prefixQueries;
    QCOMPARE(prefixQueries, queries);
    QCOMPARE(found.size(), 20);
  }

  // The server's cards are the only source: it keeps one for every person who may be found, and the
  // users collection is never listed.
  void peopleAreFoundOnlyThroughTheServersCards() {
    bed->write("users/x1", {{"displayName", "Chiamaka Obi"}, {"lastSeen", "2026-12-01T10:00:00.000"}});
    bed->write("users/x2", {{"displayName", "Chiamaka Obinna"}, {"privacyDiscoverable", false}});
    // card() is not used here. The cards come from the two users documents once the queued work
    // has run.
    talvik::test::runQueuedWork();
    auto &probe = *bed->actAs("ada").probe;
    // "Chiamaka Obinna" starts with this query too, so x2 is absent because of its privacy flag
    // and not its spelling.
    QCOMPARE(uidsOf(search("chiamaka obi")), QStringList{"x1"});
    QCOMPARE(uidsOf(kit::test::await(service.discoverUsers())).contains("x2"), false);
    QVERIFY(!probe.queries.empty());
    for (const cloud::QuerySpec &q : probe.queries) QVERIFY2(q.collectionPath != "users", qPrintable(q.collectionPath));
  }

  void serverFailuresGiveFewerResultsNeverAnError() {
    card("u1", "Ada Obi");
    auto &probe = *bed->actAs("ada").probe;
    probe.failQueries = true;
    QVERIFY(search("ada").isEmpty());
    // The caller sees an empty list, but both failures are still recorded under their own labels.
    QVERIFY(bed->recorded.contains("Indexed user search"));
    QVERIFY(bed->recorded.contains("User directory refresh"));
  }

  void theDirectoryRefreshesAtMostEveryTenMinutesAndOnce() {
    card("u1", "Ada Obi", "2026-12-01");
    auto &probe = *bed->actAs("ada").probe;
    QCOMPARE(uidsOf(kit::test::await(service.discoverUsers())), QStringList{"u1"});
    talvik::test::runQueuedWork();  // the server load that follows the device's copy
    card("u2", "Bola Ade", "2026-12-02");
    // A directory read is told apart from the indexed queries by its limit of 500.
    auto directoryReads = [&] {
      int n = 0;
      for (const auto &q : probe.queries)
        if (q.limit == 500) ++n;
      return n;
    };
    const int before = directoryReads();
    QCOMPARE(uidsOf(kit::test::await(service.discoverUsers())), QStringList{"u1"});  // still fresh
    QCOMPARE(directoryReads(), before);

    // 601'000 ms is one second more than ten minutes, so the loaded directory has just gone stale.
    bed->cloud.clock()->advance(601'000);
    // Two requests while stale share one server load.
    probe.holdQueries();
    auto one = service.discoverUsers();
    auto two = service.discoverUsers();
    // Both requests are made while the first load is held. The release must come before the
    // awaits, which would otherwise wait for a held query.
    probe.release();
    QCOMPARE(uidsOf(kit::test::await(std::move(one))), (QStringList{"u2", "u1"}));
    QCOMPARE(uidsOf(kit::test::await(std::move(two))), (QStringList{"u2", "u1"}));
    QCOMPARE(directoryReads(), before + 1);
  }

  void theFirstSuggestionsOfAProcessAreTheWholeDirectory() {
    card("u1", "Ada Obi", "2026-12-01");
    card("u2", "Bola Ade", "2026-12-02");
    card("u3", "Chike Eze", "2026-12-03");
    bed->actAs("ada");
    // Nothing read yet: the device's copy holds no card, so the server answers.
    QCOMPARE(uidsOf(kit::test::await(service.discoverUsers())), (QStringList{"u3", "u2", "u1"}));
  }

  void suggestionsLeaveOutTheUserAndStopAtTwelve() {
    // i = 3 gives s03 active on 2026-11-13, and i = 14 gives s14 on 2026-11-24, the latest of the
    // fifteen.
    for (int i = 0; i < 15; ++i) card(QStringLiteral("s%1").arg(i, 2, 10, QChar('0')), "Person", QStringLiteral("2026-11-%1").arg(i + 10));
    // The user's own card has the latest day, so it would lead the list if it were not left out.
    card(bed->uid("ada"), "Ada", "2026-12-30");
    bed->actAs("ada");
    warmDirectory();
    const QStringList ids = uidsOf(kit::test::await(service.discoverUsers()));

    QCOMPARE(ids.size(), 12);
    QCOMPARE(ids.first(), QStringLiteral("s14"));
    QVERIFY(!ids.contains(bed->uid("ada")));
  }
};

// The moc output is included below because a Q_OBJECT class defined in a .cpp needs its
// meta-object code compiled in the same file.
TALVIK_TEST(PeopleSearchTest)
#include "tst_people_search.moc"
