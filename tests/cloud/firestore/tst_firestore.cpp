/*
 * Exercises the Firestore client against an in-process store, with no remote service involved.
 * Most tests build a Client, which joins a store, its access rules, a user id and a Firestore
 * object, then act through references and check the snapshots or error codes that come back.
 * Writes committed straight to the store with server rights play the part of someone else changing
 * the data behind the client's back. The first test class covers operations awaited one at a time,
 * the second covers listeners, whose callbacks arrive only while queued work is being run. The
 * last test opens one folder through two databases instead.
 */
#include <QTemporaryDir>
#include <QTest>

#include "cloud/firestore/firestore.h"
#include "cloud/local/local_cloud.h"
#include "support/error_code.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace cloud;
using namespace Qt::StringLiterals;
using kit::List;
using kit::Map;
using kit::Value;
using kit::test::await;

namespace {

// Member order matters: the store reference points into `cloud`, and `fs` is built from the store,
// so both must be declared after what they use. The access hook and the uid callback capture
// `this`, so a Client has to stay at one address.
struct Client {
  // The client's mechanics over scratch collections: any signed-in caller may use them, unless a test
  // adds a rule of its own to `rules`, which then replace the cloud's.
  Client() {
    // The two patterns match documents at depth one and two, such as people/a and
    // teams/t/people/z. An empty uid counts as signed out and is refused.
    for (const char *pattern : {"{c}/{id}", "{c}/{id}/{s}/{sid}"})
      rules.allow(pattern, [](const local::AccessRequest &r) { return !r.uid.isEmpty(); });
    // The hook consults `rules` at each check, so a rule that a test adds halfway through applies
    // to the operations after it.
    store.setAccessHook([this](const local::AccessRequest &r) { return rules.check(r); });
  }
  std::unique_ptr<local::LocalCloud> cloud = local::LocalCloud::openInMemory();
  local::Store &store = cloud->store();
  local::AccessRules rules;
  // Read afresh through the callback given to `fs`, so `c.uid.clear()` signs the user out in the
  // middle of a test.
  QString uid = QStringLiteral("alice");
  Firestore fs{std::make_shared<local::LocalDocumentBackend>(store), [this] { return uid; }};
};

// The store answers on its worker: a test looks at the views once the answers have arrived.
template <class T>
T firestoreSettled(kit::Task<T> task) {
  // A void result cannot be held in a variable, hence the two branches. In both, the queued work
  // runs after the task has finished, so listener callbacks caused by the write have been called
  // before the test goes on.
  if constexpr (std::is_void_v<T>) {
    await(std::move(task));
    talvik::test::runQueuedWork();
  } else {
    T value = await(std::move(task));
    talvik::test::runQueuedWork();
    return value;
  }
}

// Keeps the order of the result, so comparing with a list checks the sorting as well as the
// membership.
QStringList ids(const QuerySnapshot &s) {
  QStringList out;
  for (const auto &d : s.docs()) out << d.id();
  return out;
}

// "added c -1>0" etc., to compare change lists at a glance.
QStringList changes(const QuerySnapshot &s) {
  // Indexed by the numeric value of the change type, so the order here must follow the
  // enumerators.
  static const char *names[] = {"added", "modified", "removed"};
  QStringList out;
  // An index of -1 means the document has no place on that side: "added c -1>2" was not in the old
  // list, "removed d 2>-1" is not in the new one.
  for (const auto &c : s.docChanges())
    out << QStringLiteral("%1 %2 %3>%4").arg(names[int(c.type)], c.doc.id()).arg(c.oldIndex).arg(c.newIndex);
  return out;
}

// Counts live copies; a second destruction of one copy is counted instead of corrupting the count.
struct CopyTracker {
  // Static, so the counts cover all copies in the process and carry over from one test to the
  // next.
  static inline int live = 0;
  static inline int destroyedTwice = 0;
  static constexpr int aliveMark = 0x7a11;
  int mark = aliveMark;
  CopyTracker() { ++live; }
  CopyTracker(const CopyTracker &) { ++live; }
  // A move counts as one more live object, because the moved-from object is still destroyed on its
  // own.
  CopyTracker(CopyTracker &&) noexcept { ++live; }
  ~CopyTracker() {
    if (mark != aliveMark)
      ++destroyedTwice;
    else
      --live;
    // Clearing the mark is what tells a second destructor run on the same object from the first.
    mark = 0;
  }
};

// `ref` is taken by value so the coroutine owns its copy, while `done` must outlive the task. The
// flag is set only once the update has completed; if the update throws, it stays false.
kit::Task<void> updateThenFlag(DocumentReference ref, bool &done) {
  const Map fields{{"v", 2}};  // a braced list inside co_await trips GCC 12
  auto updating = ref.update(fields);
  co_await updating;
  done = true;
}

}  // namespace

// Operations awaited one by one. Each test makes its own Client, so it starts with an empty
// in-memory store.
class FirestoreClientTest : public QObject {
  Q_OBJECT
 private slots:
  void references() {
    Client c;
    auto msgs = c.fs.collection("chats").doc("c1").collection("messages");
    QCOMPARE(msgs.path(), QStringLiteral("chats/c1/messages"));
    QCOMPARE(msgs.id(), QStringLiteral("messages"));
    QCOMPARE(msgs.parent()->path(), QStringLiteral("chats/c1"));
    QVERIFY(!c.fs.collection("chats").parent());
    auto fresh = msgs.doc();
    QCOMPARE(fresh.id().size(), 20);
    // Each call of `doc()` without an id draws a new one, which is why `fresh` is kept in a
    // variable instead of being asked for again.
    QVERIFY(fresh.id() != msgs.doc().id());
    QCOMPARE(fresh.parent().path(), msgs.path());
    // A document path needs an even number of segments, collection then id. "chats" has one, and
    // the error comes from building the reference, before anything is awaited.
    QCOMPARE(talvik::test::errorCodeOf<FirestoreError>([&] { c.fs.doc("chats"); }), QStringLiteral("invalid-argument"));
    auto added = await(msgs.add({{"text", "hi"}}));
    QCOMPARE(added.id().size(), 20);
    QCOMPARE(await(added.get()).get("text").toString(), QStringLiteral("hi"));
  }

  // A coroutine may hold a reference after the cloud it came from has closed.
  void referenceOutlivesItsCloud() {
    std::optional<DocumentReference> kept;
    {
      Client c;
      kept = c.fs.doc("chats/c1");
    }
    // The Client is already gone here, so this runs the reference's destructor after that of its
    // Firestore. Getting through it is the whole check.
    kept.reset();
  }

  void writesAndReads() {
    Client c;
    auto ref = c.fs.doc("notes/alice");
    // Reading a missing document is not an error and gives a snapshot that does not exist;
    // updating one fails with not-found.
    QVERIFY(!await(ref.get()).exists());
    QCOMPARE(talvik::test::errorCodeOf<FirestoreError>([&] { await(ref.update({{"a", 1}})); }), QStringLiteral("not-found"));
    await(ref.set({{"name", "Ada"}, {"stats", Map{{"posts", 1}}}}));
    // A dotted key in an update reaches into the nested map: posts goes from 1 to 1 + 2 = 3, and
    // must stay an integer.
    await(ref.update({{"stats.posts", FieldValue::increment(2)}, {"seen", FieldValue::serverTimestamp()}}));
    // With mergeAll the fields not named here survive, so stats and seen can still be checked
    // below, while the delete marker removes name alone.
    await(ref.set({{"bio", "x"}, {"name", FieldValue::deleteField()}}, SetOptions::mergeAll()));
    auto snap = await(ref.get(Source::server));
    QVERIFY(snap.exists());
    QCOMPARE(snap.get("stats.posts"), Value(3));
    QVERIFY(snap.get("stats.posts").isInt());
    QVERIFY(snap.get("seen").isTimestamp());
    QVERIFY(!snap.data().contains("name"));
    QCOMPARE(snap.get("bio").toString(), QStringLiteral("x"));
    QVERIFY(!snap.metadata().hasPendingWrites);
    await(ref.remove());
    QVERIFY(!await(ref.get()).exists());
    c.uid.clear();
    QCOMPARE(talvik::test::errorCodeOf<FirestoreError>([&] { await(ref.get()); }), QStringLiteral("permission-denied"));
    QCOMPARE(talvik::test::errorCodeOf<FirestoreError>([&] { await(ref.set({})); }), QStringLiteral("permission-denied"));
  }

  void queriesCursorsAndCount() {
    Client c;
    auto people = c.fs.collection("people");
    // Given to a, b, c, d and e in turn. The integer 30 of a and the double 30.0 of d compare as
    // equal, so their order falls back to the document id.
    const List ages{30, 25, 41, 30.0, 19};
    for (int i = 0; i < 5; ++i) await(people.doc(QString(QChar('a' + i))).set({{"age", ages[size_t(i)]}}));
    // A collection of the same name under another document: the queries on `people` must not see
    // it, the collection group query must.
    await(c.fs.doc("teams/t/people/z").set({{"age", 99}}));
    auto byAge = people.orderBy("age");
    QCOMPARE(ids(await(byAge.get())), (QStringList{"e", "b", "a", "d", "c"}));
    auto a = await(people.doc("a").get());
    // A document cursor marks an exact position, so d, with the same age as a, still follows. The
    // value cursor `startAt({30})` below begins at the first of the two and returns both.
    QCOMPARE(ids(await(byAge.startAfterDocument(a).get())), (QStringList{"d", "c"}));
    QCOMPARE(ids(await(byAge.endBeforeDocument(a).get())), (QStringList{"e", "b"}));
    QCOMPARE(ids(await(byAge.startAt({30}).limit(2).get())), (QStringList{"a", "d"}));
    // Takes the last two, yet returns them in ascending order.
    QCOMPARE(ids(await(byAge.limitToLast(2).get())), (QStringList{"d", "c"}));
    QCOMPARE(ids(await(people.whereEqualTo("age", 30).get())), (QStringList{"a", "d"}));
    QCOMPARE(ids(await(people.whereIn(FieldPath::documentId(), {"b", "c"}).get())), (QStringList{"b", "c"}));
    // Counts 30, 25, 41 and 30.0; only e, at 19, is left out.
    QCOMPARE(await(people.whereGreaterThan("age", 20).count()), qint64(4));
    QCOMPARE(ids(await(c.fs.collectionGroup("people").whereGreaterThan("age", 40).get())), (QStringList{"c", "z"}));
  }

  void batches() {
    Client c;
    await(c.fs.doc("a/1").set({{"v", 1}}));
    auto b = c.fs.batch();
    // The third write targets a missing document and fails the whole batch, so a/1 keeps 1 and a/2
    // is not created, although their own writes were valid.
    b.set(c.fs.doc("a/2"), {{"v", 2}}).update(c.fs.doc("a/1"), {{"v", 5}}).update(c.fs.doc("a/none"), {{"v", 1}});
    QCOMPARE(talvik::test::errorCodeOf<FirestoreError>([&] { await(b.commit()); }), QStringLiteral("not-found"));
    QCOMPARE(await(c.fs.doc("a/1").get()).get("v"), Value(1));
    QVERIFY(!await(c.fs.doc("a/2").get()).exists());
    // Committing an empty batch must succeed.
    await(c.fs.batch().commit());
    auto ok = c.fs.batch();
    ok.set(c.fs.doc("a/2"), {{"v", 2}}).remove(c.fs.doc("a/1"));
    await(ok.commit());
    QCOMPARE(ids(await(c.fs.collection("a").get())), (QStringList{"2"}));
  }

  void transactionsRetryOnConflict() {
    Client c;
    auto counter = c.fs.doc("counters/x");
    await(counter.set({{"n", 1}}));
    int attempts = 0;
    qint64 result = await(c.fs.runTransaction([&](Transaction &t) -> kit::Task<qint64> {
      ++attempts;
      auto reading = t.get(counter);
      auto snap = co_await reading;
      // Changes the document after the transaction has read it, on the first attempt only. That
      // attempt read 1 and cannot commit; the second reads 10 and returns 11.
      if (attempts == 1) c.store.commit({local::Write::update("counters/x", {{"n", 10}})}, local::Caller::serverRights());
      qint64 next = snap.get("n").toInt() + 1;
      t.update(counter, {{"n", next}});
      co_return next;
    }));
    QCOMPARE(attempts, 2);
    QCOMPARE(result, qint64(11));
    QCOMPARE(await(counter.get()).get("n"), Value(11));

    // A document read as missing that appears meanwhile is a conflict too; endless conflicts abort.
    attempts = 0;
    // The function runs to its end once: the document was missing when read and is missing again
    // at commit, so the write to the counter goes through.
    QCOMPARE(talvik::test::errorCodeOf<FirestoreError>([&] {
               await(c.fs.runTransaction([&](Transaction &t) -> kit::Task<void> {
                 ++attempts;
                 auto reading = t.get(c.fs.doc("counters/new"));
                 co_await reading;
                 c.store.commit({local::Write::set("counters/new", {{"n", attempts}})}, local::Caller::serverRights());
                 c.store.commit({local::Write::remove("counters/new")}, local::Caller::serverRights());
                 t.set(counter, {{"n", 0}});
               }));
             }),
             QStringLiteral("no error"));  // deleted again before the commit: still missing, no conflict
    QCOMPARE(attempts, 1);
    QCOMPARE(talvik::test::errorCodeOf<FirestoreError>([&] {
               await(c.fs.runTransaction([&](Transaction &t) -> kit::Task<void> {
                 ++attempts;
                 auto reading = t.get(counter);
                 auto s = co_await reading;
                 // Every attempt spoils its own read, so no retry can succeed and the transaction
                 // gives up with aborted.
                 c.store.commit({local::Write::update("counters/x", {{"n", attempts}})}, local::Caller::serverRights());
                 t.update(counter, {{"n", -1}});
               }));
             }),
             QStringLiteral("aborted"));
    // `attempts` was not reset and still holds 1 from the transaction before, hence the added one.
    QCOMPARE(attempts, 1 + Firestore::maxTransactionAttempts);
    // The value left is that of the last outside write; the transaction's -1 must not have been
    // stored.
    QVERIFY(await(counter.get()).get("n").toInt() != -1);
  }

  void transactionCapturesAreDestroyedOnce() {
    Client c;
    auto doc = c.fs.doc("people/ada");
    {
      const QString name = QStringLiteral("Ada Lovelace, whose name is longer than a short string");
      const CopyTracker tracker;
      int attempts = 0;
      // The function object is called again after the conflict, so its captures must survive the
      // first attempt. The conflicting write also creates the document, so the second attempt
      // stores seen as true, which the last line checks.
      await(c.fs.runTransaction([name, tracker, doc, &attempts, &c](Transaction &t) -> kit::Task<void> {
        ++attempts;
        auto reading = t.get(doc);
        auto before = co_await reading;
        if (attempts == 1) c.store.commit({local::Write::set("people/ada", {{"n", 1}})}, local::Caller::serverRights());
        t.set(doc, {{"name", name}, {"seen", before.exists()}});
      }));
      QCOMPARE(attempts, 2);
      const qint64 size = await(c.fs.runTransaction([name, tracker, doc](Transaction &t) -> kit::Task<qint64> {
        auto reading = t.get(doc);
        auto snap = co_await reading;
        // Joins the stored name with the captured one, so the size is twice the name's length only
        // if the capture is still intact after the suspension.
        co_return snap.get("name").asString().size() + name.size();
      }));
      QCOMPARE(size, qint64(2 * name.size()));
      // Only the local `tracker` may be left: the copies held by both transactions must be gone by
      // now.
      QCOMPARE(CopyTracker::live, 1);
    }
    QCOMPARE(CopyTracker::destroyedTwice, 0);
    QCOMPARE(CopyTracker::live, 0);
    QCOMPARE(await(doc.get()).get("seen"), Value(true));
  }
};

// Listener behaviour. A callback appends to a local vector, so the tests can check how many
// snapshots came as well as what each one holds.
class FirestoreLiveTest : public QObject {
  Q_OBJECT
 private slots:
  void queryChangesWithIndexes() {
    Client c;
    auto col = c.fs.collection("items");
    firestoreSettled(col.doc("b").set({{"rank", 2}}));
    firestoreSettled(col.doc("d").set({{"rank", 4}}));
    std::vector<QuerySnapshot> seen;
    auto reg = col.orderBy("rank").limit(3).addSnapshotListener([&](const QuerySnapshot &s) { seen.push_back(s); });
    talvik::test::runQueuedWork();
    QCOMPARE(seen.size(), size_t(1));
    // Indexes assume the changes are applied one after another: b goes into an empty list at 0,
    // then d after it at 1.
    QCOMPARE(changes(seen[0]), (QStringList{"added b -1>0", "added d -1>1"}));
    firestoreSettled(col.doc("a").set({{"rank", 1}}));
    QCOMPARE(changes(seen.back()), (QStringList{"added a -1>0"}));
    firestoreSettled(col.doc("c").set({{"rank", 3}}));  // d falls out of the limit
    // The list was a, b, d. Removing d at 2 leaves two entries, so c is then inserted at 2.
    QCOMPARE(changes(seen.back()), (QStringList{"removed d 2>-1", "added c -1>2"}));
    firestoreSettled(col.doc("a").update({{"rank", 5}}));  // a leaves; d comes back
    QCOMPARE(ids(seen.back()), (QStringList{"b", "c", "d"}));
    // With rank 5, a falls behind d, at 4, and out of the first three. Its removal at 0 leaves b
    // and c, so d enters at 2.
    QCOMPARE(changes(seen.back()), (QStringList{"removed a 0>-1", "added d -1>2"}));
    firestoreSettled(col.doc("c").update({{"rank", 1.5}}));
    // Rank 1.5 puts c ahead of b, at 2. A move is one modified change with both indexes, and b,
    // which merely shifts, is not reported.
    QCOMPARE(changes(seen.back()), (QStringList{"modified c 1>0"}));
    const size_t before = seen.size();
    firestoreSettled(c.fs.doc("other/x").set({}));
    QCOMPARE(seen.size(), before);  // nothing in scope changed
    reg.remove();
    // Rank 0 would put e first in the result, so an unchanged count shows that the listener has
    // really stopped.
    firestoreSettled(col.doc("e").set({{"rank", 0}}));
    QCOMPARE(seen.size(), before);
  }

  void pendingWritesShowAtOnce() {
    Client c;
    auto ref = c.fs.doc("chats/c1/messages/m1");
    std::vector<QuerySnapshot> seen;
    auto reg = c.fs.collection("chats/c1/messages").addSnapshotListener(
        [&](const QuerySnapshot &s) { seen.push_back(s); }, {}, true);
    std::vector<DocumentSnapshot> docSeen;
    auto docReg = ref.addSnapshotListener([&](const DocumentSnapshot &s) { docSeen.push_back(s); });
    talvik::test::runQueuedWork();
    QCOMPARE(seen.size(), size_t(1));
    QVERIFY(seen[0].empty());
    QVERIFY(!docSeen[0].exists());
    // Not awaited yet, so that the view of the pending write can be checked before the write is
    // confirmed.
    auto task = ref.set({{"text", "hi"}, {"sentAt", FieldValue::serverTimestamp()}});
    // Before the store has committed it: the local write is visible, marked pending, its server time null.
    TRY_VERIFY(seen.size() >= 2);  // the commit's snapshot may follow at once
    QVERIFY(seen[1].metadata().hasPendingWrites);
    QVERIFY(seen[1].docs()[0].metadata().hasPendingWrites);
    QVERIFY(seen[1].docs()[0].get("sentAt").isNull());
    // A null value alone could also mean a missing field; this makes sure the key is there.
    QVERIFY(seen[1].docs()[0].data().contains("sentAt"));
    TRY_VERIFY(docSeen.size() >= 2);
    QVERIFY(docSeen[1].metadata().hasPendingWrites);
    firestoreSettled(std::move(task));
    // Three in all: the empty start, the pending write and the committed one. The last counts as
    // modified because sentAt went from null to a timestamp.
    QCOMPARE(seen.size(), size_t(3));
    QVERIFY(!seen[2].metadata().hasPendingWrites);
    QVERIFY(seen[2].docs()[0].get("sentAt").isTimestamp());
    QCOMPARE(changes(seen[2]), (QStringList{"modified m1 0>0"}));
    QCOMPARE(docSeen.size(), size_t(3));
    QVERIFY(!docSeen[2].metadata().hasPendingWrites);

    // A rejected write is taken back from the views.
    c.rules.allow("chats/{chatId}/messages/{messageId}",
                          [](const local::AccessRequest &r) { return r.operation != local::Operation::Delete; });
    // Doubles as the index of the next snapshot, the one in which the message is already gone
    // although the store has not yet refused the removal.
    const size_t beforeRemoval = seen.size();
    auto removal = ref.remove();
    TRY_VERIFY(seen.size() > beforeRemoval);
    QVERIFY(seen[beforeRemoval].empty());
    QCOMPARE(talvik::test::errorCodeOf<FirestoreError>([&] { await(std::move(removal)); }), QStringLiteral("permission-denied"));
    TRY_COMPARE(ids(seen.back()), (QStringList{"m1"}));
  }

  void listenerErrorsStopTheListener() {
    Client c;
    // Written with server rights, so the document exists and the signed-out user is the only
    // reason for the refusal.
    c.store.commit({local::Write::set(QStringLiteral("a/b"), {{"v", 1}})}, local::Caller::serverRights());
    c.uid.clear();
    QString error;
    int data = 0;
    auto reg = c.fs.doc("a/b").addSnapshotListener([&](const DocumentSnapshot &) { ++data; },
                                                   [&](const FirestoreError &e) { error = e.code(); });
    TRY_COMPARE(error, QStringLiteral("permission-denied"));
    QCOMPARE(data, 0);

    // Without an error callback the error is reported, not dropped.
    QStringList reported;
    // The hook receives an exception pointer, and rethrowing it is the way to get back to the
    // typed error and its code.
    kit::setDetachErrorHook([&](std::exception_ptr e, const QString &context) {
      try {
        std::rethrow_exception(e);
      } catch (const FirestoreError &f) {
        reported << context + u": "_s + f.code();
      }
    });
    auto docReg = c.fs.doc("a/b").addSnapshotListener([&](const DocumentSnapshot &) { ++data; });
    auto queryReg = c.fs.collection("a").addSnapshotListener([&](const QuerySnapshot &) { ++data; });
    talvik::test::runQueuedWork();
    // Reset before the comparisons, since a failing QCOMPARE returns at once and would leave a
    // hook that refers to the local `reported`.
    kit::setDetachErrorHook({});
    QCOMPARE(reported, (QStringList{u"DocumentReference.addSnapshotListener: permission-denied"_s,
                                    u"Query.addSnapshotListener: permission-denied"_s}));
    QCOMPARE(data, 0);
  }

  void offlineQueuesWrites() {
    Client c;
    auto ref = c.fs.doc("notes/n1");
    await(ref.set({{"v", 1}}));
    await(ref.get());  // known to the cache
    std::vector<DocumentSnapshot> seen;
    auto reg = ref.addSnapshotListener([&](const DocumentSnapshot &s) { seen.push_back(s); }, {}, true);
    await(c.fs.disableNetwork());
    QVERIFY(seen.back().metadata().isFromCache);
    // Offline, a read that insists on the server fails, and so does a plain read of a document the
    // cache has never seen. The plain read of n1 further down is answered from the cache.
    QCOMPARE(talvik::test::errorCodeOf<FirestoreError>([&] { await(ref.get(Source::server)); }), QStringLiteral("unavailable"));
    QCOMPARE(talvik::test::errorCodeOf<FirestoreError>([&] { await(c.fs.doc("notes/unknown").get()); }), QStringLiteral("unavailable"));
    bool done = false;
    // Both updates stay unfinished while offline, yet the local view already combines them: v is 2
    // from the first and w is 3 from the second.
    auto first = updateThenFlag(ref, done);
    auto second = ref.update({{"w", 3}});
    talvik::test::runQueuedWork();
    QVERIFY(!done);
    auto cached = await(ref.get());
    QVERIFY(cached.metadata().isFromCache);
    QVERIFY(cached.metadata().hasPendingWrites);
    QCOMPARE(cached.data(), (Map{{"v", 2}, {"w", 3}}));
    QCOMPARE(seen.back().get("w"), Value(3));
    // The store itself still holds the old data, so the values above came from the client's queue
    // and cache.
    QCOMPARE(c.store.get("notes/n1", local::Caller::serverRights())->data, (Map{{"v", 1}}));
    QCOMPARE(ids(await(c.fs.collection("notes").get())), (QStringList{"n1"}));
    await(c.fs.enableNetwork());
    await(std::move(first));
    // Settled rather than just awaited, so the listener has received its last snapshot before
    // `seen.back()` is checked.
    firestoreSettled(std::move(second));
    QVERIFY(done);
    QCOMPARE(c.store.get("notes/n1", local::Caller::serverRights())->data, (Map{{"v", 2}, {"w", 3}}));
    QVERIFY(!seen.back().metadata().isFromCache);
    QVERIFY(!seen.back().metadata().hasPendingWrites);
  }

  void writesReachAnotherProcess() {
    QTemporaryDir tmp;
    // Two databases over one folder stand in for two processes. Stores and clients are declared
    // after what they refer to, so they are destroyed before it.
    auto db1 = local::Database::openFolder(tmp.path());
    auto db2 = local::Database::openFolder(tmp.path());
    local::Store s1(*db1), s2(*db2);
    for (local::Store *s : {&s1, &s2})  // a scratch collection open to the two people
      s->rules().allow("chats/{id}", [](const local::AccessRequest &r) { return !r.uid.isEmpty(); });
    Firestore writer(std::make_shared<local::LocalDocumentBackend>(s1), [] { return QStringLiteral("alice"); });
    Firestore reader(std::make_shared<local::LocalDocumentBackend>(s2), [] { return QStringLiteral("bob"); });
    std::vector<QuerySnapshot> seen;
    auto reg = reader.collection("chats").addSnapshotListener([&](const QuerySnapshot &s) { seen.push_back(s); });
    // Waits for the first, empty snapshot before writing; otherwise c1 could already be in it and
    // no second snapshot would be due.
    TRY_COMPARE(seen.size(), size_t(1));
    await(writer.doc("chats/c1").set({{"title", "hello"}}));
    // Polls, because awaiting the writer's task says nothing about when the other store notices
    // the change.
    TRY_COMPARE(seen.size(), size_t(2));
    QCOMPARE(changes(seen[1]), (QStringList{"added c1 -1>0"}));
  }
};

TALVIK_TEST(FirestoreClientTest)
TALVIK_TEST(FirestoreLiveTest)
#include "tst_firestore.moc"
