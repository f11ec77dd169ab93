// The document database client over a backend other than the embedded cloud: a small one held by the
// test, which answers when the test lets it, as a cloud across a network does.
#include <QTest>

#include <map>

#include "cloud/backend/document_backend.h"
#include "cloud/firestore/firestore.h"
#include "kit/completer.h"
#include "support/error_code.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace cloud;
using kit::Map;
using kit::Value;
using kit::test::await;

namespace {

// Documents in a map. Each answer is what the store held when the call came in; with `holdReads` or
// `holdCommits` it is sent only when the test releases it.
class HeldBackend : public DocumentBackend {
 public:
  QHash<QString, Document> docs;
  // Gets, queries, counts and commits add their caller as they arrive, before any hold, so the
  // size also tells whether a call reached the backend at all.
  std::vector<Caller> callers;
  bool holdReads = false;
  bool holdCommits = false;
  // Gates stand in order of arrival, and a test picks one by index, which lets it answer calls out
  // of order.
  std::vector<std::shared_ptr<kit::Completer<void>>> heldReads, heldCommits;
  std::map<int, std::pair<WatchTarget, std::function<void()>>> watches;

  // The gate leaves the list before it completes, because completing can resume the waiting call
  // at once and that may lead to new calls that add gates to the same list. Gates behind it move
  // down by one index.
  static void release(std::vector<std::shared_ptr<kit::Completer<void>>> &held, size_t i) {
    auto gate = held[i];
    held.erase(held.begin() + qsizetype(i));
    gate->complete();
  }

  // Another client's commit, as the server tells its watchers.
  void otherClientWrites(const Write &w) {
    // This does not pass through commit, so it is neither held by holdCommits nor recorded in
    // callers.
    apply({w});
    notify({w.path});
  }

  // The arguments are taken by value because the coroutine may still be waiting at its gate long
  // after the caller's own are gone.
  kit::Task<std::optional<Document>> get(QString path, Caller caller) override {
    callers.push_back(caller);
    // The copy is made before the wait; looking after it would give the newer state, and a test
    // could not produce a late, outdated answer.
    std::optional<Document> answer;
    if (docs.contains(path)) answer = docs.value(path);
    auto waiting = gate(holdReads, heldReads);
    co_await waiting;
    co_return answer;
  }

  kit::Task<std::vector<Document>> query(QuerySpec spec, Caller caller) override {
    callers.push_back(caller);
    std::vector<Document> answer = runQuery(spec, {docs.begin(), docs.end()});
    auto waiting = gate(holdReads, heldReads);
    co_await waiting;
    co_return answer;
  }

  // Counts are answered straight away, even while holdReads is set.
  kit::Task<qint64> count(QuerySpec spec, Caller caller) override {
    callers.push_back(caller);
    co_return qint64(runQuery(spec, {docs.begin(), docs.end()}).size());
  }

  // The work comes after the gate: a held commit has changed nothing yet, and its checks run
  // against the documents as they are on release. If apply throws, no watcher is told and the
  // error is the commit's answer.
  kit::Task<void> commit(std::vector<Write> writes, Caller caller) override {
    callers.push_back(caller);
    auto waiting = gate(holdCommits, heldCommits);
    co_await waiting;
    apply(writes);
    QStringList paths;
    for (const auto &w : writes) paths << w.path;
    notify(paths);  // the change reaches the watchers before the commit's own reply
  }

  // Registering calls nothing back, so a listener gets its first state from a read of its own. Ids
  // start at 1 and are not reused after unwatch.
  int watch(WatchTarget target, std::function<void()> changed) override {
    watches.emplace(nextWatch, std::make_pair(std::move(target), std::move(changed)));
    return nextWatch++;
  }
  void unwatch(int id) override { watches.erase(id); }

 private:
  // The flag is passed by value when the call arrives, so clearing it later does not let go of
  // calls already waiting; those need release.
  static kit::Task<void> gate(bool hold, std::vector<std::shared_ptr<kit::Completer<void>>> &held) {
    if (!hold) co_return;
    auto completer = std::make_shared<kit::Completer<void>>();
    held.push_back(completer);
    auto released = completer->future();
    co_await released;
  }

  // Works in two passes, first the checks and then the writes on a copy, so an exception from
  // either leaves docs as it was. All writes of one commit share a single time.
  void apply(const std::vector<Write> &writes) {
    const kit::Timestamp now{++clock, 0};
    for (const auto &w : writes) {
      if (w.kind != Write::Kind::Verify) continue;  // an update of a missing document fails in applyWrite
      const bool exists = docs.contains(w.path);
      if (w.precondition.exists && *w.precondition.exists != exists)
        throw FirestoreError(QStringLiteral("failed-precondition"), QStringLiteral("exists"));
      // A document that has gone counts as changed. Testing exists first also keeps docs[...] from
      // inserting an empty entry for a missing path.
      if (w.precondition.updateTime && (!exists || docs[w.path].updateTime.seconds != w.precondition.updateTime->seconds))
        throw FirestoreError(QStringLiteral("failed-precondition"), QStringLiteral("changed"));
    }
    QHash<QString, Document> next = docs;  // all writes or none
    for (const auto &w : writes) {
      if (w.kind == Write::Kind::Verify) continue;
      // Taken from the copy and not from docs, so a second write to the same document in one
      // commit builds on the first. No value tells applyWrite that the document is missing.
      std::optional<kit::Map> before;
      if (next.contains(w.path)) before = next[w.path].data;
      const auto after = applyWrite(w, before, now);
      // No resulting data means that the write deletes the document.
      if (!after) {
        next.remove(w.path);
        continue;
      }
      Document &d = next[w.path];
      // A new document starts at version 0, which the increment below turns into 1; an existing
      // one keeps what it has apart from data, updateTime and version.
      if (!before) d = Document{w.path, {}, now, now, 0};
      d.data = *after;
      d.updateTime = now;
      ++d.version;
    }
    docs = std::move(next);
  }

  // The callbacks are collected first and called afterwards, because a callback may add or remove
  // a watch and that would disturb the loop over the map. The break makes a watch fire once per
  // commit, however many of its paths match.
  void notify(const QStringList &paths) {
    std::vector<std::function<void()>> due;
    for (const auto &[id, w] : watches)
      for (const QString &p : paths)
        if (w.first.isQuery() ? inScope(*w.first.query, p) : w.first.documentPath == p) {
          due.push_back(w.second);
          break;
        }
    for (auto &f : due) f();
  }

  int nextWatch = 1;
  // Counts commits instead of real seconds, so each gets its own updateTime and comparing the
  // seconds is enough to notice a change.
  qint64 clock = 0;
};

// Keeps the snapshot's order, so comparing the ids checks the sorting as well.
QStringList backendIds(const QuerySnapshot &s) {
  QStringList out;
  for (const auto &d : s.docs()) out << d.id();
  return out;
}

}  // namespace

class DocumentBackendTest : public QObject {
  Q_OBJECT
 private slots:
  void readsWritesAndCallersGoThroughTheBackend() {
    auto backend = std::make_shared<HeldBackend>();
    QString uid = QStringLiteral("ada");
    Firestore fs(backend, [&] { return uid; });
    await(fs.doc("rooms/r1").set({{"title", "one"}, {"n", 1}}));
    await(fs.collection("rooms").doc("r2").set({{"title", "two"}, {"n", 5}}));
    // The increment turns 1 into 3, and the server timestamp has to be stored as a real time, not
    // as its placeholder.
    await(fs.doc("rooms/r1").update({{"n", FieldValue::increment(2)}, {"at", FieldValue::serverTimestamp()}}));
    QCOMPARE(backend->docs.value("rooms/r1").data.value("n"), Value(3));
    QVERIFY(backend->docs.value("rooms/r1").data.value("at").isTimestamp());

    const auto snap = await(fs.doc("rooms/r1").get(Source::server));
    QCOMPARE(snap.get("title"), Value("one"));
    QVERIFY(!snap.metadata().isFromCache);
    // Both match, with n at 5 and 3, and the descending order puts r2 first.
    const auto q = await(fs.collection("rooms").where("n", ">", 2).orderBy("n", true).get());
    QCOMPARE(backendIds(q), (QStringList{"r2", "r1"}));
    QCOMPARE(await(fs.collection("rooms").whereEqualTo("n", 5).count()), qint64(1));

    // A transaction's read is checked in its commit: a change between them makes it run again.
    int attempts = 0;
    await(fs.runTransaction([&](Transaction &t) -> kit::Task<void> {
      auto reading = t.get(fs.doc("rooms/r2"));
      const DocumentSnapshot d = co_await reading;
      // Only the first attempt is disturbed, or every rerun would fail too. It reads 5, the other
      // client writes 6, and its commit is refused; the second attempt reads 6 and writes 7.
      if (++attempts == 1) backend->otherClientWrites(Write::update("rooms/r2", {{"n", 6}}));
      t.update(fs.doc("rooms/r2"), {{"n", d.get("n").toInt() + 1}});
    }));
    QCOMPARE(attempts, 2);
    QCOMPARE(backend->docs.value("rooms/r2").data.value("n"), Value(7));

    // Every call names its caller; server rights are a caller of their own.
    for (const auto &c : backend->callers) QCOMPARE(c, Caller::user("ada"));
    fs.setServerRights(true);
    await(fs.doc("rooms/r3").set({{"n", 0}}));
    QCOMPARE(backend->callers.back(), Caller::serverRights());

    // Offline: the cache answers, server reads fail, and nothing reaches the backend.
    const size_t calls = backend->callers.size();
    await(fs.disableNetwork());
    QCOMPARE(await(fs.doc("rooms/r1").get()).get("title"), Value("one"));
    QVERIFY(await(fs.doc("rooms/r1").get()).metadata().isFromCache);
    QCOMPARE(talvik::test::errorCodeOf<FirestoreError>([&] { await(fs.doc("rooms/r1").get(Source::server)); }),
             QStringLiteral("unavailable"));
    QCOMPARE(backend->callers.size(), calls);
  }

  void aWriteShowsAtOnceAndOnceUntilTheBackendAnswers() {
    auto backend = std::make_shared<HeldBackend>();
    // Put straight into the map, so the document is there before the client exists and no caller
    // or watch is involved.
    backend->docs.insert("rooms/r1", Document{"rooms/r1", {{"n", 1}}, {1, 0}, {1, 0}, 1});
    Firestore fs(backend, [] { return QStringLiteral("ada"); });
    std::vector<QuerySnapshot> seen;
    auto reg = fs.collection("rooms").addSnapshotListener([&](const QuerySnapshot &s) { seen.push_back(s); }, {}, true);
    QCOMPARE(seen.size(), size_t(1));

    backend->holdCommits = true;
    auto writing = fs.doc("rooms/r1").update({{"n", FieldValue::increment(1)}});
    // The client adds the increment to the value it knows, 1 + 1, and shows the result while the
    // backend still holds 1.
    QCOMPARE(seen.back().docs()[0].get("n"), Value(2));
    QVERIFY(seen.back().metadata().hasPendingWrites);
    // The commit may reach the backend after update has returned; releasing index 0 before it is
    // there would go past the end of the list.
    TRY_COMPARE(backend->heldCommits.size(), size_t(1));
    // Another client's write while ours is on its way shows once ours has been answered.
    backend->otherClientWrites(Write::set("rooms/r2", {{"n", 9}}));
    QVERIFY(seen.back().metadata().hasPendingWrites);
    // The backend already holds r2, but the listener shows only r1 while the commit is open.
    QCOMPARE(backendIds(seen.back()), (QStringList{"r1"}));

    // The commit tells its watchers before it replies, so the stored 2 can be read while the local
    // increment still counts as pending; adding it again would show 3.
    HeldBackend::release(backend->heldCommits, 0);
    await(std::move(writing));
    QCOMPARE(backendIds(seen.back()), (QStringList{"r1", "r2"}));
    QVERIFY(!seen.back().metadata().hasPendingWrites);
    // The increment is counted once: never applied over the committed value as well.
    for (const auto &s : seen) QVERIFY(s.docs()[0].get("n").toInt() <= 2);
    QCOMPARE(seen.back().docs()[0].get("n"), Value(2));
  }

  void aRejectedWriteIsTakenBack() {
    auto backend = std::make_shared<HeldBackend>();
    Firestore fs(backend, [] { return QStringLiteral("ada"); });
    std::vector<DocumentSnapshot> seen;
    auto reg = fs.doc("rooms/r1").addSnapshotListener([&](const DocumentSnapshot &s) { seen.push_back(s); });
    auto writing = fs.doc("rooms/r1").update({{"n", 1}});  // the document does not exist
    // The failing write throws before the backend notifies anyone, so no watch fires, and the
    // snapshot without the write has to come from the client itself.
    QCOMPARE(talvik::test::errorCodeOf<FirestoreError>([&] { await(std::move(writing)); }), QStringLiteral("not-found"));
    QVERIFY(!seen.back().exists());
    QVERIFY(!seen.back().metadata().hasPendingWrites);
  }

  void listenersFollowTheBackendsWatches() {
    auto backend = std::make_shared<HeldBackend>();
    Firestore fs(backend, [] { return QStringLiteral("ada"); });
    std::vector<QuerySnapshot> rooms;
    std::vector<DocumentSnapshot> first;
    auto roomsReg = fs.collection("rooms").addSnapshotListener([&](const QuerySnapshot &s) { rooms.push_back(s); });
    auto firstReg = fs.doc("rooms/r1").addSnapshotListener([&](const DocumentSnapshot &s) { first.push_back(s); });
    QCOMPARE(backend->watches.size(), size_t(2));
    // The map is sorted by id and ids rise, so its first entry is the listener added first, the
    // one on the collection.
    QVERIFY(backend->watches.begin()->second.first.isQuery());

    backend->otherClientWrites(Write::set("rooms/r9", {{"n", 9}}));
    QCOMPARE(backendIds(rooms.back()), (QStringList{"r9"}));
    QCOMPARE(rooms.back().docChanges().size(), size_t(1));
    // The document's watch has only its own path in scope, so the write to r9 leaves it at the
    // first snapshot, of a missing document.
    QCOMPARE(first.size(), size_t(1));  // another document: no new snapshot
    backend->otherClientWrites(Write::set("rooms/r1", {{"n", 1}}));
    QCOMPARE(first.size(), size_t(2));
    QVERIFY(first.back().exists());

    roomsReg.remove();
    firstReg.remove();
    // Removing a listener must close its watch too, or the backend would go on calling it.
    QVERIFY(backend->watches.empty());
  }

  void onlyTheLatestReadOfAListenerIsShown() {
    auto backend = std::make_shared<HeldBackend>();
    // Set before the listener is added, so that its very first read is already held.
    backend->holdReads = true;
    Firestore fs(backend, [] { return QStringLiteral("ada"); });
    std::vector<QuerySnapshot> seen;
    auto reg = fs.collection("rooms").addSnapshotListener([&](const QuerySnapshot &s) { seen.push_back(s); });
    QVERIFY(seen.empty());  // the first answer has not come
    backend->otherClientWrites(Write::set("rooms/r1", {{"n", 1}}));
    // The write made the listener read again without waiting for the first answer: gate 0 holds
    // the empty result from before the write, gate 1 the one with r1.
    QCOMPARE(backend->heldReads.size(), size_t(2));
    HeldBackend::release(backend->heldReads, 1);  // the newer answer comes first
    QCOMPARE(seen.size(), size_t(1));
    QCOMPARE(backendIds(seen.back()), (QStringList{"r1"}));
    HeldBackend::release(backend->heldReads, 0);  // the older one, without r1, is not shown
    // Showing the late answer would make r1 vanish again, and with no further change nothing would
    // bring it back.
    QCOMPARE(seen.size(), size_t(1));
  }
};

TALVIK_TEST(DocumentBackendTest)
#include "tst_document_backend.moc"
