/*
 * Tests the caches behind ChatService::watchChat and watchUser, and the batched reads of getUsers
 * and getGroupMembers. Watchers of one document share a database listener, and the cache replays
 * its latest value to newcomers. The tests seed documents through the bed and use the probe that
 * comes with actAs to count listeners and queries or to make reads fail. A failed listener, a full
 * cache and a change of database client are the cases in which an entry must not be reused.
 */
#include <QTest>

#include "app/people/user_presence.h"
#include "chats_fixture.h"
#include "support/test_main.h"

using chatstest::ChatsBed;

class LiveCachesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ChatsBed> bed;
  // The service outlives each bed, so its caches carry over from one test to the next. The check
  // in anotherDatabaseClientStartsAfresh is what keeps the tests independent.
  ChatService service;

  void seedChat(const QString &id, const QString &lastMessage) {
    // Calling this again with the same id and another lastMessage is how tests make a running
    // listener fire.
    bed->write("chats/" + id, {{"participants", kit::List{kit::Value(bed->uid("ada"))}}, {"lastMessage", lastMessage}});
  }

 private slots:
  void init() { bed = std::make_unique<ChatsBed>(); }
  void cleanup() { bed.reset(); }

  void oneListenerServesEveryRequestAndALateConsumerGetsTheLatest() {
    seedChat("c", "first");
    auto &probe = *bed->actAs("ada").probe;
    QStringList early, late;
    auto a = service.watchChat("c").listen(nullptr, [&](const cloud::DocumentSnapshot &s) {
      early << s.data()["lastMessage"].asString();
    });
    TRY_COMPARE(early, QStringList{"first"});
    auto b = service.watchChat("c").listen(nullptr, [&](const cloud::DocumentSnapshot &s) {
      late << s.data()["lastMessage"].asString();
    });
    QCOMPARE(late, QStringList{"first"});  // at once, not at the next change
    // Two consumers but one listener on the document: the second request was served from the cache
    // entry.
    QCOMPARE(probe.listenersOn("chats/c"), 1);

    bed->write("chats/c", {{"participants", kit::List{kit::Value(bed->uid("ada"))}}, {"lastMessage", "second"}});
    TRY_COMPARE(late, (QStringList{"first", "second"}));
    // No second wait is needed: once the later consumer has the new value, the earlier one must
    // have it too.
    QCOMPARE(early, (QStringList{"first", "second"}));

    // Nobody listening: the entry keeps its listener and its latest value.
    a.cancel();
    b.cancel();
    QCOMPARE(probe.listenersOn("chats/c"), 1);
    QCOMPARE(kit::test::await(service.watchChat("c").first()).data()["lastMessage"].asString(), QStringLiteral("second"));
  }

  void aLateConsumerGetsTheLastValueThenTheError() {
    seedChat("c", "first");
    auto &probe = *bed->actAs("ada").probe;
    QStringList events;
    auto keep = service.watchChat("c").listen(
        nullptr, [&](const cloud::DocumentSnapshot &s) { events << s.data()["lastMessage"].asString(); },
        [&](std::exception_ptr) { events << "error"; });
    TRY_COMPARE(events, QStringList{"first"});
    // Set before the write below, so that the read caused by that write fails and the consumer
    // gets "error" in place of "second".
    probe.failGets = true;
    seedChat("c", "second");
    TRY_COMPARE(events, (QStringList{"first", "error"}));

    // The failed listener has stopped: a later consumer gets a listener of its own, not the moment
    // before the failure.
    QStringList later;
    auto again = service.watchChat("c").listen(
        nullptr, [&](const cloud::DocumentSnapshot &s) { later << s.data()["lastMessage"].asString(); },
        [&](std::exception_ptr) { later << "error"; });
    // Reads still fail, so the new listener delivers just an error. If the dead entry were reused,
    // "first" would be replayed ahead of it.
    TRY_COMPARE(later, QStringList{"error"});
    probe.failGets = false;
    QStringList recovered;
    auto afterwards = service.watchChat("c").listen(
        nullptr, [&](const cloud::DocumentSnapshot &s) { recovered << s.data()["lastMessage"].asString(); },
        [&](std::exception_ptr) { recovered << "error"; });
    // With reads working again the next consumer sees "second" alone: neither the old value nor
    // the old error is left in the cache.
    TRY_COMPARE(recovered, QStringList{"second"});
  }

  // The conversation's header follows the other person through this cache. A listener that failed once
  // (the database busy with another app process) stopped; reopening the chat used to replay the
  // presence from before the failure for as long as the process ran, while the inbox, reading afresh,
  // showed the person's presence of now.
  void aReopenedHeaderFollowsPresenceAfterAFailedListener() {
    auto &probe = *bed->actAs("ada").probe;
    const QString bola = bed->uid("bola");
    // Collects the online flag per delivery, skips a missing user and ignores errors. The list is
    // captured by reference and must outlive the returned handle.
    const auto presenceOf = [&](QList<bool> &seen) {
      return service.watchUser(bola).listen(
          nullptr, [&seen](const std::optional<UserModel> &u) { if (u) seen << UserPresence::of(*u).isOnline(); },
          [](std::exception_ptr) {});
    };
    bed->write("users/" + bola, {{"displayName", "Bola"}, {"isOnline", false}, {"lastSeen", "2026-12-01T18:54:00Z"}});
    QList<bool> first;
    {
      // This handle goes out of scope with the block, so the first consumer is gone before reads
      // recover and the presence changes.
      auto header = presenceOf(first);
      TRY_COMPARE(first, QList<bool>{false});
      probe.failGets = true;
      bed->write("users/" + bola, {{"displayName", "Bola"}, {"isOnline", false}, {"lastSeen", "2026-12-01T18:55:00Z"}});
      // The first read succeeded and the second is the failing one caused by the write. Waiting
      // for both, then running queued work, makes sure the failure has arrived before failGets is
      // cleared.
      TRY_VERIFY(probe.gets >= 2);
      talvik::test::runQueuedWork();
    }
    probe.failGets = false;
    bed->write("users/" + bola, {{"displayName", "Bola"}, {"isOnline", true}, {"lastSeen", "2026-12-01T19:10:00Z"}});
    QList<bool> reopened;
    auto header = presenceOf(reopened);
    TRY_VERIFY(!reopened.isEmpty());
    // The last value alone would not do: a replayed false followed by true would pass here, so the
    // next check looks through the whole list.
    QCOMPARE(reopened.last(), true);
    QVERIFY2(!reopened.contains(false), "the header replayed the presence from before the failure");
  }

  void theLeastRecentlyRequestedChatIsEvicted() {
    auto &probe = *bed->actAs("ada").probe;
    // Asking is enough to start a listener, even though nobody listens to the result. The 64 ids
    // fill the cache exactly.
    for (int i = 0; i < 64; ++i) (void)service.watchChat(QString::number(i));
    QCOMPARE(probe.listeners(), 64);
    (void)service.watchChat("0");  // asked again: now the newest
    (void)service.watchChat("64");
    QCOMPARE(probe.listeners(), 64);
    QCOMPARE(probe.listenersOn("chats/0"), 1);
    // Chat 0 was asked for again, which left 1 as the oldest entry, so 64 pushed out 1.
    QCOMPARE(probe.listenersOn("chats/1"), 0);

    // A consumer of an evicted entry keeps hearing it until it leaves.
    seedChat("65", "kept");
    QStringList heard;
    auto held = service.watchChat("65").listen(nullptr, [&](const cloud::DocumentSnapshot &s) {
      heard << s.data()["lastMessage"].asString();
    });
    // The ids 100 to 163 are 64 new chats, enough to push 65 out of the cache while it still has a
    // consumer.
    for (int i = 100; i < 164; ++i) (void)service.watchChat(QString::number(i));
    QCOMPARE(probe.listenersOn("chats/65"), 1);
    seedChat("65", "still");
    TRY_COMPARE(heard.last(), QStringLiteral("still"));
    held.cancel();
    // The entry is no longer cached, so its listener ends with the last consumer. A cached entry
    // would have kept it, as the first test shows.
    QCOMPARE(probe.listenersOn("chats/65"), 0);
  }

  // Another cloud (a test's fresh one) must never be answered from the caches of the last.
  void anotherDatabaseClientStartsAfresh() {
    bed->write("chats/c", {{"participants", kit::Value(QStringList{bed->uid("ada"), bed->uid("bola")})}});
    auto &adaProbe = *bed->actAs("ada").probe;
    (void)service.watchChat("c");
    QCOMPARE(adaProbe.listenersOn("chats/c"), 1);
    auto &bolaProbe = *bed->actAs("bola").probe;
    (void)service.watchChat("c");
    QCOMPARE(bolaProbe.listenersOn("chats/c"), 1);
    // The first request through Bola's client also drops the listener left on Ada's, so nothing of
    // hers stays behind in the cache.
    QCOMPARE(adaProbe.listenersOn("chats/c"), 0);
  }

  void watchUserMapsTheDocument() {
    auto &probe = *bed->actAs("ada").probe;
    QList<std::optional<UserModel>> none;
    bool ended = false;
    // An empty id gives one empty value and then the end, all during listen(), without any
    // listener on the database.
    auto empty = service.watchUser("").listen(
        nullptr, [&](const std::optional<UserModel> &u) { none << u; }, {}, [&] { ended = true; });
    QCOMPARE(none.size(), 1);
    QVERIFY(!none.first());
    QVERIFY(ended);
    QCOMPARE(probe.listeners(), 0);

    const QString bola = bed->uid("bola");
    QList<std::optional<UserModel>> seen;
    auto sub = service.watchUser(bola).listen(nullptr, [&](const std::optional<UserModel> &u) { seen << u; });
    TRY_VERIFY(!seen.isEmpty() && seen.last());
    QCOMPARE(seen.last()->uid, bola);
    QCOMPARE(seen.last()->displayName, QStringLiteral("Bola"));
    kit::test::await(bed->cloud.admin().doc("users/" + bola).remove());
    // A removed document arrives as an empty value on the same subscription, so a consumer must be
    // ready for a user to vanish.
    TRY_VERIFY(!seen.last());
  }

  void getUsersReadsDistinctIdsInRunsOf30() {
    auto &probe = *bed->actAs("ada").probe;
    QStringList ids;
    for (int i = 0; i < 57; ++i) {
      const QString id = QStringLiteral("u%1").arg(i, 2, 10, QChar('0'));
      ids << id;
      if (i != 7) bed->write("users/" + id, {{"displayName", id}});
    }
    // The 60 entries are 57 distinct ids, two empty ones and a repeated u03. Cleaned first and
    // then split, they give queries of 30 and 27; splitting the raw list would give 30 and 30.
    // User u07 was not written, so 56 users come back.
    QStringList asked = ids;
    asked.insert(10, QString());
    asked.insert(40, QString());
    asked << "u03";
    QCOMPARE(asked.size(), 60);
    probe.queries.clear();
    const auto users = kit::test::await(service.getUsers(asked));
    QCOMPARE(probe.queries.size(), size_t(2));
    QCOMPARE(probe.queries[0].filters.front().value.toList().size(), size_t(30));
    QCOMPARE(probe.queries[1].filters.front().value.toList().size(), size_t(27));
    QCOMPARE(users.size(), 56);
    QVERIFY(!users.contains("u07"));
    QCOMPARE(users.value("u03").uid, QStringLiteral("u03"));

    probe.queries.clear();
    QVERIFY(kit::test::await(service.getUsers({"", ""})).isEmpty());
    // With nothing but empty ids left out of the list, no query may be sent at all.
    QVERIFY(probe.queries.empty());
  }

  void groupMembersFollowParticipantOrder() {
    bed->write("users/m1", {{"displayName", "One"}});
    bed->write("users/m3", {{"displayName", "Three"}});
    const QString ada = bed->uid("ada");
    bed->write("chats/g", {{"participants", kit::List{kit::Value("m3"), kit::Value("gone"), kit::Value(ada), kit::Value("m1")}},
                           {"isGroup", true}});
    bed->actAs("ada");
    QStringList names;
    for (const UserModel &u : kit::test::await(service.getGroupMembers("g"))) names << u.uid;
    // "gone" has no user document and is skipped. The others keep the order of participants, which
    // differs from the order of their ids: m3 comes before m1.
    QCOMPARE(names, (QStringList{"m3", ada, "m1"}));
    QVERIFY(kit::test::await(service.getGroupMembers("missing")).isEmpty());
  }
};

TALVIK_TEST(LiveCachesTest)
#include "tst_live_caches.moc"
