// The clients' store runs on a worker thread: the caller's event loop keeps turning while the store
// works, a backend that goes mid-call fails its callers cleanly, and the worker's store and the one the
// routes use see each other's commits and share rules and triggers.

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

#include <sqlite3.h>

#include "cloud/backend/preparing_backend.h"
#include "cloud/firestore/field_value.h"
#include "cloud/firestore/firestore_error.h"
#include "cloud/local/local_document_backend.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace cloud;
using kit::test::await;
using talvik::test::CloudTestbed;

namespace {

bool signedIn(const local::AccessRequest &r) { return !r.uid.isEmpty(); }

// Holds the store inside an access check until a timer it starts on the caller's thread has run, so a
// caller blocked for the whole check shows however slow the machine is; gives up after `ms`.
struct CheckThatWaitsForATick {
  explicit CheckThatWaitsForATick(QObject *callerSide) : home(callerSide) {}
  QObject *home;
  std::atomic<bool> ticked{false};
  std::atomic<int> checks{0};
  std::atomic<int> ticksSeen{0};
  bool check(int ms) {
    ++checks;
    ticked = false;
    QMetaObject::invokeMethod(home, [this] { QTimer::singleShot(1, home, [this] { ticked = true; }); }, Qt::QueuedConnection);
    QDeadlineTimer patience(ms);
    while (!ticked && !patience.hasExpired()) QThread::msleep(1);
    if (ticked) ++ticksSeen;
    return true;
  }
};

// Counts the statements that threads other than the installing one run on a connection.
struct StatementsFromOtherThreads {
  explicit StatementsFromOtherThreads(sqlite3 *db) : db(db) {
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &StatementsFromOtherThreads::traced, this);
  }
  ~StatementsFromOtherThreads() { sqlite3_trace_v2(db, 0, nullptr, nullptr); }
  static int traced(unsigned, void *self, void *, void *) {
    auto *me = static_cast<StatementsFromOtherThreads *>(self);
    if (QThread::currentThread() != me->home) ++me->count;
    return 0;
  }
  sqlite3 *db;
  QThread *home = QThread::currentThread();
  std::atomic<int> count{0};
};

}  // namespace

class StoreWorkerTest : public QObject {
  Q_OBJECT
 private slots:
  // A store call that takes long (here: an access check that waits) leaves the caller's event loop
  // running, for reads and for writes.
  void callerKeepsRunningWhileTheStoreWorks_data() {
    QTest::addColumn<bool>("write");
    QTest::newRow("read") << false;
    QTest::newRow("write") << true;
  }
  void callerKeepsRunningWhileTheStoreWorks() {
    QFETCH(bool, write);
    CloudTestbed bed;
    bed.signInAs("ada");
    QObject callerSide;
    CheckThatWaitsForATick slow(&callerSide);
    bed.cloud().store().setAccessHook([&](const local::AccessRequest &r) {
      return r.path.startsWith(QLatin1String("slowNotes/")) ? slow.check(30000) : r.storeRules->check(r);
    });
    auto ref = bed.firestore().doc("slowNotes/n1");
    if (write) {
      await(ref.set(kit::Map{{"v", 1}}));
    } else {
      await(ref.get(Source::server));
    }
    QVERIFY(slow.checks > 0);
    QVERIFY2(slow.ticksSeen == slow.checks, "the caller's timer did not run while the store was checking access");
  }

  // A cloud file whose query index must be rebuilt opens without rebuilding it on the caller's thread:
  // the worker rebuilds it before answering the clients' first query.
  void indexRebuildRunsOnTheWorker() {
    QTemporaryDir dir;
    local::LocalCloud::Options options;
    options.serveApi = false;
    {
      auto cloud = local::LocalCloud::openFolder(dir.path(), options);
      std::vector<local::Write> rooms;
      for (int i = 0; i < 20000; ++i)
        rooms.push_back(local::Write::set(QStringLiteral("rooms/r%1").arg(i), kit::Map{{"n", i}, {"topic", "weather"}}));
      cloud->store().commit(rooms, Caller::serverRights());
      // As a build that indexes every field leaves the file.
      cloud->database().exec("INSERT OR REPLACE INTO store_meta(name, value) VALUES('index_version', 2)");
    }
    QElapsedTimer took;
    took.start();
    auto cloud = local::LocalCloud::openFolder(dir.path(), options);
    const qint64 openingMs = took.restart();
    Firestore admin(cloud->documentBackend());
    admin.setServerRights(true);
    const auto found = await(admin.collection("rooms").whereLessThan("n", 2).get(Source::server));
    const qint64 firstQueryMs = took.elapsed();
    QCOMPARE(found.size(), 2);
    QVERIFY2(openingMs < firstQueryMs,
             qPrintable(QString("opening took %1 ms, the first query %2 ms").arg(openingMs).arg(firstQueryMs)));
    QuerySpec small;
    small.collectionPath = QStringLiteral("rooms");
    small.filters.push_back(Filter::where(QStringLiteral("n"), FilterOp::Less, kit::Value(2)));
    QCOMPARE(cloud->store().indexedQuery(small)->size(), size_t(2));  // the routes' store uses it too
  }

  // The rules and triggers of a client's commit run on the worker and read and write through its
  // connection, never the one the caller's thread uses: a message whose sender name only the account
  // knows is accepted, the others' unread counter rises, and one already ended is swept (by the routes'
  // store, which the worker tells of its end).
  void clientCommitsKeepToTheWorkersConnection() {
    CloudTestbed bed;
    const QString ada = bed.signInAs("ada");
    const QString bola = bed.ensureAccount("bola");
    await(bed.admin().doc("chats/p1").set(kit::Map{{"participants", kit::List{ada, bola}}, {"isGroup", false}}));
    talvik::test::runQueuedWork();
    StatementsFromOtherThreads strays(bed.cloud().database().handle());
    const auto send = [&](std::optional<kit::Timestamp> end) {
      kit::Map m{{"senderId", ada}, {"senderIdentityType", "user"}, {"senderDisplayName", "Ada"}, {"text", "hi"},
                 {"type", "text"}, {"status", "sent"}, {"serverTime", FieldValue::serverTimestamp()}};
      if (end) m.insert("expiresAt", *end);
      auto ref = bed.firestore().collection("chats/p1/messages").doc();
      await(ref.set(m));
      return ref.path();
    };
    const QString kept = send(std::nullopt);
    const QString ended = send(kit::Timestamp::fromMillis(kit::Clock::nowMs() - 1));
    talvik::test::runQueuedWork();
    const auto chat = await(bed.admin().doc("chats/p1").get());
    QCOMPARE(chat.data()["unreadCounts"].asMap(), (kit::Map{{bola, 1}}));
    QVERIFY(await(bed.admin().doc(kept).get()).exists());
    TRY_VERIFY(!await(bed.admin().doc(ended).get()).exists());
    QCOMPARE(strays.count.load(), 0);
  }

  // The copies a client makes of a query's answer (for its cache, for its change list) are made on the
  // worker; the answer, its changes and a later read from the cache agree.
  void queryAnswersArePreparedOnTheWorker() {
    auto cloud = local::LocalCloud::openInMemory({{}, false});
    for (int i = 0; i < 3; ++i)
      cloud->store().commit({local::Write::set(QStringLiteral("notes/n%1").arg(i), kit::Map{{"n", i}, {"text", "x"}})},
                            Caller::serverRights());
    auto *preparing = dynamic_cast<PreparingBackend *>(cloud->documentBackend().get());
    QVERIFY(preparing);
    QuerySpec spec;
    spec.collectionPath = QStringLiteral("notes");
    QThread *preparedOn = nullptr;
    size_t prepared = 0;
    const auto answer = await(preparing->queryPrepared(spec, Caller::serverRights(), [&](const std::vector<Document> &docs) {
      preparedOn = QThread::currentThread();
      prepared = docs.size();
    }));
    QCOMPARE(prepared, answer.size());
    QVERIFY(preparedOn && preparedOn != QThread::currentThread());

    Firestore client(cloud->documentBackend());
    client.setServerRights(true);
    const auto read = await(client.collection("notes").orderBy("n").get(Source::server));
    QCOMPARE(read.size(), 3);
    for (int i = 0; i < 3; ++i) {
      const auto &change = read.docChanges()[size_t(i)];
      QVERIFY(change.type == DocumentChange::Type::added);
      QCOMPARE(change.newIndex, i);
      QCOMPARE(change.doc.id(), read.docs()[size_t(i)].id());
      QCOMPARE(change.doc.data(), (kit::Map{{"n", i}, {"text", "x"}}));
      QCOMPARE(read.docs()[size_t(i)].data(), (kit::Map{{"n", i}, {"text", "x"}}));
    }
    await(client.disableNetwork());
    const auto cached = await(client.collection("notes").orderBy("n").get());
    QVERIFY(cached.metadata().isFromCache);
    QCOMPARE(cached.size(), 3);
    QCOMPARE(cached.docs()[2].data(), (kit::Map{{"n", 2}, {"text", "x"}}));
  }

  // The backend goes while one call runs and another waits behind it: both callers fail with
  // "unavailable", the waiting call never runs, and nothing touches the backend afterwards.
  void backendGoneMidCallFailsItsCallers() {
    auto cloud = local::LocalCloud::openInMemory({{}, false});
    std::atomic<int> checks{0};
    std::atomic<bool> started{false};
    cloud->store().setAccessHook([&](const local::AccessRequest &) {
      ++checks;
      started = true;
      QThread::msleep(150);
      return true;
    });
    auto backend = std::make_shared<local::LocalDocumentBackend>(cloud->store());
    auto running = backend->get(QStringLiteral("notes/a"), Caller::user(QStringLiteral("u")));
    auto waiting = backend->get(QStringLiteral("notes/b"), Caller::user(QStringLiteral("u")));
    QVERIFY(talvik::test::waitUntil([&] { return started.load(); }));
    backend.reset();
    for (auto *task : {&running, &waiting})
      QCOMPARE(talvik::test::errorCodeOf<FirestoreError>([&] { await(std::move(*task)); }), QStringLiteral("unavailable"));
    QCOMPARE(checks.load(), 1);
  }

  // Writes through the routes' store reach the clients' live queries at once, not at the next poll,
  // and client writes reach listeners of the routes' store; rules and triggers added to the routes'
  // store hold for client writes too, each trigger running once per write.
  // Commits queued together are answered each on its own: a refused one fails alone, the others are
  // written, and a caller that hears its answer finds its write on another connection.
  void queuedCommitsAreAnsweredEachOnItsOwn() {
    CloudTestbed bed;
    bed.cloud().store().rules().allow(QStringLiteral("notes/{id}"), [](const local::AccessRequest &r) {
      return !r.uid.isEmpty() && r.path != QLatin1String("notes/n7");
    });
    bed.signInAs("ada");
    std::vector<kit::Task<void>> writes;
    for (int i = 0; i < 12; ++i)
      writes.push_back(bed.firestore().doc(QStringLiteral("notes/n%1").arg(i)).set(kit::Map{{"n", i}}));
    for (int i = 0; i < 12; ++i) {
      const QString code = talvik::test::errorCodeOf<FirestoreError>([&] { await(std::move(writes[size_t(i)])); });
      QCOMPARE(code, i == 7 ? QStringLiteral("permission-denied") : QStringLiteral("no error"));
      const bool written = bed.cloud().store().get(QStringLiteral("notes/n%1").arg(i), Caller::serverRights()).has_value();
      QCOMPARE(written, i != 7);
    }
  }

  // What the worker's rules read of an account is what the account holds now: a name changed on
  // another connection between two batches is the one the next commit is judged by.
  void rulesReadAccountsAsTheyAreNow() {
    auto cloud = local::LocalCloud::openInMemory({{}, false});
    const QString ada = cloud->accounts().signInWithCustomToken(cloud->accounts().mintCustomToken(QStringLiteral("ada"))).user.uid;
    const auto name = [&](const char *n) {
      local::ProfileUpdate update;
      update.displayName = QString::fromUtf8(n);
      cloud->accounts().updateProfile(ada, update);
    };
    name("Ada");
    auto backend = std::make_shared<local::LocalDocumentBackend>(cloud->store(), [](local::Store &s) {
      s.rules().allow(QStringLiteral("notes/{id}"), [&s](const local::AccessRequest &r) {
        const auto account = s.account(r.uid);
        return account && r.after && account->displayName == r.after->value(QStringLiteral("by")).asString();
      });
    });
    const auto note = [&](int n, const char *by) {
      return talvik::test::errorCodeOf<FirestoreError>([&] {
        await(backend->commit({local::Write::set(QStringLiteral("notes/n%1").arg(n), kit::Map{{"by", by}})}, Caller::user(ada)));
      });
    };
    QCOMPARE(note(1, "Ada"), QStringLiteral("no error"));
    QCOMPARE(note(2, "Ada"), QStringLiteral("no error"));
    name("Eve");
    QCOMPARE(note(3, "Ada"), QStringLiteral("permission-denied"));
    QCOMPARE(note(4, "Eve"), QStringLiteral("no error"));
    name("Ada");
    QCOMPARE(note(5, "Eve"), QStringLiteral("permission-denied"));
    QCOMPARE(note(6, "Ada"), QStringLiteral("no error"));
  }

  // A server's live queries ask for a few changed documents each, many at once: asked in one turn,
  // each ask still gets its own answer, for its own caller and query.
  void documentsAskedTogetherAreAnsweredEachOnItsOwn() {
    CloudTestbed bed;
    bed.cloud().store().rules().allow(QStringLiteral("notes/{id}"), [](const local::AccessRequest &r) {
      return r.uid == QLatin1String("ada") || (!r.uid.isEmpty() && r.path != QLatin1String("notes/n2"));
    });
    std::vector<local::Write> writes;
    for (int i = 0; i < 4; ++i) writes.push_back(local::Write::set(QStringLiteral("notes/n%1").arg(i), {{"n", i}}));
    bed.cloud().store().commit(writes, Caller::serverRights());
    auto backend = std::dynamic_pointer_cast<local::LocalDocumentBackend>(bed.cloud().documentBackend());
    QVERIFY(backend);
    QuerySpec all;
    all.collectionPath = QStringLiteral("notes");
    QuerySpec one = all;
    one.filters.push_back(Filter::where(QStringLiteral("n"), FilterOp::Equal, 1));
    const QStringList firstTwo{QStringLiteral("notes/n0"), QStringLiteral("notes/n1")};
    auto a = backend->queryAmong(all, firstTwo, Caller::user("ada"));
    auto b = backend->queryAmong(one, firstTwo, Caller::user("ada"));
    auto c = backend->queryAmong(all, {QStringLiteral("notes/n2"), QStringLiteral("notes/n3")}, Caller::user("eve"));
    auto d = backend->queryAmong(all, {QStringLiteral("notes/n2"), QStringLiteral("notes/n3")}, Caller::user("ada"));
    const auto paths = [](const std::vector<Document> &docs) {
      QStringList out;
      for (const Document &doc : docs) out << doc.path;
      return out;
    };
    QCOMPARE(paths(await(std::move(a))), firstTwo);
    QCOMPARE(paths(await(std::move(b))), QStringList{QStringLiteral("notes/n1")});
    QCOMPARE(paths(await(std::move(c))), QStringList{QStringLiteral("notes/n3")});  // n2 is not Eve's to read
    QCOMPARE(paths(await(std::move(d))), (QStringList{QStringLiteral("notes/n2"), QStringLiteral("notes/n3")}));
  }

  // A cloud file's live answers are read on a connection of their own: they are answered while the
  // committing worker is held up, each sees every commit answered before it was asked, and the reading
  // store keeps the rules.
  void liveAnswersAreReadBesideTheCommits() {
    QTemporaryDir dir;
    auto cloud = local::LocalCloud::openFolder(dir.path(), {{}, false, false});
    const auto notesRule = [](const local::AccessRequest &r) { return !r.uid.isEmpty() && r.path != QLatin1String("notes/hidden"); };
    cloud->store().rules().allow(QStringLiteral("notes/{id}"), notesRule);
    cloud->store().rules().allow(QStringLiteral("slow/{id}"), signedIn);
    std::atomic<bool> release{false}, holding{false};
    cloud->store().setAccessHook([&](const local::AccessRequest &r) {
      if (r.path == QLatin1String("slow/s1") && r.operation == local::Operation::Create) {
        holding = true;
        QDeadlineTimer patience(20000);
        while (!release && !patience.hasExpired()) QThread::msleep(1);
        holding = false;
      }
      return r.storeRules->check(r);
    });
    auto backend = std::make_shared<local::LocalDocumentBackend>(cloud->store(), local::StoreWorker::Setup{}, [notesRule](local::Store &s) {
      s.rules().allow(QStringLiteral("notes/{id}"), notesRule);
      s.rules().allow(QStringLiteral("slow/{id}"), signedIn);
    });
    cloud->store().commit({local::Write::set(QStringLiteral("notes/hidden"), kit::Map{{"v", 0}})}, Caller::serverRights());
    QuerySpec notes;
    notes.collectionPath = QStringLiteral("notes");
    const QStringList asked{QStringLiteral("notes/n1"), QStringLiteral("notes/hidden")};
    const Caller ada = Caller::user(QStringLiteral("ada"));
    for (int v = 1; v <= 30; ++v) {
      await(backend->commit({local::Write::set(QStringLiteral("notes/n1"), kit::Map{{"v", v}})}, ada));
      const std::vector<Document> seen = await(backend->queryAmong(notes, asked, ada));
      QCOMPARE(int(seen.size()), 1);
      QCOMPARE(seen.front().path, QStringLiteral("notes/n1"));
      QCOMPARE(seen.front().data.value(QStringLiteral("v")).asInt(), qint64(v));
    }
    auto held = backend->commit({local::Write::set(QStringLiteral("slow/s1"), kit::Map{{"v", 1}})}, ada);
    QTRY_VERIFY_WITH_TIMEOUT(holding.load(), 10000);
    const std::vector<Document> meanwhile = await(backend->queryAmong(notes, asked, ada));
    const bool answeredWhileHeld = holding.load();
    release = true;
    await(std::move(held));
    QVERIFY2(answeredWhileHeld, "the live answer waited for the commit ahead of it");
    QCOMPARE(int(meanwhile.size()), 1);
    QCOMPARE(meanwhile.front().data.value(QStringLiteral("v")).asInt(), qint64(30));
    QVERIFY(cloud->store().get(QStringLiteral("slow/s1"), Caller::serverRights()).has_value());
    // A document another connection removes is gone from what the reading store knew of it.
    await(backend->commit({local::Write::remove(QStringLiteral("notes/n1"))}, ada));
    QVERIFY(await(backend->queryAmong(notes, asked, ada)).empty());
  }

  // What a batch's commits defer (their triggers) commits in the batch's own transaction: a caller that
  // hears its commit's answer finds the trigger's write on another connection, each trigger has run
  // exactly once, and a trigger that fails takes nothing from the commit that fired it.
  void deferredTriggersCommitWithTheirBatch() {
    auto cloud = local::LocalCloud::openInMemory({{}, false});
    cloud->store().rules().allow(QStringLiteral("notes/{id}"), signedIn);
    std::atomic<int> runs{0};
    cloud->store().onCommitted(local::Store::TriggerKind::Create, QStringLiteral("notes/{id}"), [&](const local::TriggerEvent &e) {
      ++runs;
      if (e.params.value(QStringLiteral("id")) == QLatin1String("bad")) throw std::runtime_error("this trigger fails");
      // Slow enough that a trigger left for a later batch would still be running when the answer came.
      QThread::msleep(30);
      e.store->commit({local::Write::set(QStringLiteral("tallies/all"), kit::Map{{"n", FieldValue::increment(1)}}, true)},
                      Caller::serverRights());
    });
    auto backend = std::make_shared<local::LocalDocumentBackend>(cloud->store());
    const Caller ada = Caller::user(QStringLiteral("ada"));
    const auto tally = [&] {
      const auto doc = cloud->store().get(QStringLiteral("tallies/all"), Caller::serverRights());
      return doc ? doc->data.value(QStringLiteral("n")).asInt() : 0;
    };
    await(backend->commit({local::Write::set(QStringLiteral("notes/first"), kit::Map{{"n", 1}})}, ada));
    QCOMPARE(tally(), 1);
    std::vector<kit::Task<void>> writes;
    for (const char *id : {"a", "b", "bad", "c"})
      writes.push_back(backend->commit({local::Write::set(QStringLiteral("notes/") + QLatin1String(id), kit::Map{{"n", 1}})}, ada));
    for (auto &w : writes) await(std::move(w));
    QCOMPARE(tally(), 4);
    QVERIFY(cloud->store().get(QStringLiteral("notes/bad"), Caller::serverRights()).has_value());
    QVERIFY(talvik::test::waitUntil([] { return local::StoreWorker::callsInFlight() == 0; }));
    QCOMPARE(runs.load(), 5);
    QCOMPARE(tally(), 4);
  }

  // The worker's commits leave copying the write-ahead log back into the file to a thread of their own,
  // and that copy keeps up: the log is reused from its start instead of growing with every commit.
  void writeAheadLogStaysBoundedUnderTheWorkersCommits() {
    QTemporaryDir dir;
    auto cloud = local::LocalCloud::openFolder(dir.path(), {{}, false, false});
    cloud->store().rules().allow(QStringLiteral("notes/{id}"), signedIn);
    auto backend = std::make_shared<local::LocalDocumentBackend>(cloud->store());
    const QString filler(40 * 1024, u'x');
    const qint64 markBytes = qint64(local::StoreWorker::logFramesMark) * 4096;
    // Five marks of pages through the log: one that is never reused from its start holds them all.
    const int commits = int(markBytes * 5 / (40 * 1024));
    for (int i = 0; i < commits; ++i)
      await(backend->commit({local::Write::set(QStringLiteral("notes/n%1").arg(i), kit::Map{{"text", filler}})}, Caller::user("ada")));
    const qint64 logBytes = QFileInfo(dir.filePath(QStringLiteral("cloud.db-wal"))).size();
    QVERIFY2(logBytes < markBytes * 7 / 2, qPrintable(QStringLiteral("the log holds %1 bytes").arg(logBytes)));
    QVERIFY(cloud->store().get(QStringLiteral("notes/n%1").arg(commits - 1), Caller::serverRights()).has_value());
  }

  void storesHearOfEachOther() {
    CloudTestbed bed;
    bed.cloud().store().setPollInterval(60 * 60 * 1000);
    bed.cloud().store().rules().allow(QStringLiteral("rooms/{id}"), signedIn);
    std::atomic<int> created{0};
    bed.cloud().store().onCreate(QStringLiteral("rooms/{id}"), [&](const local::TriggerEvent &e) {
      ++created;
      e.store->commit({local::Write::set(QStringLiteral("roomCards/") + e.params.value("id"), kit::Map{{"made", true}})},
                      Caller::serverRights());
    });
    QStringList heardOnRoutesStore;
    bed.cloud().store().addChangeListener([&](const QStringList &paths, bool) { heardOnRoutesStore << paths; });
    bed.signInAs("ada");
    QStringList seen;
    auto sub = bed.firestore().collection("rooms").snapshots().listen(nullptr, [&](const QuerySnapshot &s) {
      seen.clear();
      for (const auto &d : s.docs()) seen << d.id();
    });
    // A route's write.
    bed.cloud().store().commit({local::Write::set(QStringLiteral("rooms/r1"), kit::Map{{"n", 1}})}, Caller::serverRights());
    TRY_COMPARE(seen, QStringList{"r1"});
    // A client's write.
    await(bed.firestore().doc("rooms/r2").set(kit::Map{{"n", 2}}));
    TRY_VERIFY(heardOnRoutesStore.contains("rooms/r2"));
    // Many writes in a row: each asks the worker to look, and the words that come while a look waits
    // share it, yet the last write is heard as promptly as the first (the poll here is an hour).
    for (int i = 3; i <= 300; ++i)
      bed.cloud().store().commit({local::Write::set(QStringLiteral("rooms/r%1").arg(i), kit::Map{{"n", i}})}, Caller::serverRights());
    TRY_COMPARE(int(seen.size()), 300);
    QVERIFY(seen.contains(QStringLiteral("r300")));
    talvik::test::runQueuedWork();
    QCOMPARE(created.load(), 300);
    QVERIFY(await(bed.admin().doc("roomCards/r1").get()).exists());
    QVERIFY(await(bed.admin().doc("roomCards/r2").get()).exists());
    QVERIFY(await(bed.admin().doc("roomCards/r300").get()).exists());
    // roomCards has no rule: closed to clients on the worker's store as on the routes' one.
    QCOMPARE(talvik::test::errorCodeOf<FirestoreError>([&] { await(bed.firestore().doc("roomCards/r9").set(kit::Map{})); }),
             QStringLiteral("permission-denied"));
  }
};

TALVIK_TEST(StoreWorkerTest)
#include "tst_store_worker.moc"
