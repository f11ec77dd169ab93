/*
 * Runs a document store through real commits, reads, queries, triggers and access rules, then
 * through the database file beneath it. A test builds a fixture holding a connection and a store
 * on it, commits writes as a signed-in user or with server rights, and compares data, times,
 * versions or error codes with values worked out by hand. Tests about visibility open two
 * connections to one database, write through one and read through the other. Between beginBatch
 * and endBatch, commits share a transaction, so what the writer sees and what the other connection
 * sees differ until the batch ends.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>
#include <sys/stat.h>

#include "cloud/firestore/firestore_error.h"
#include "cloud/local/store/codec.h"
#include "cloud/local/store/sqlite_store_engine.h"
#include "cloud/local/store/store.h"
#include "kit/json.h"
#include "store_engines.h"
#include "support/error_code.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace cloud::local;
using kit::List;
using kit::Map;
using kit::Sentinel;
using kit::Value;

namespace {
const Caller alice = Caller::user("alice");

// An empty operand becomes a null pointer rather than an empty list, which is the form for kinds
// that carry no argument, such as Delete and ServerTimestamp. Increment takes a one-element list,
// and the array kinds take the elements to add or remove.
Value sentinel(Sentinel::Kind kind, List operand = {}) {
  return Sentinel{kind, operand.empty() ? nullptr : std::make_shared<const List>(std::move(operand))};
}

// The mask keeps only the nine permission bits, so the result compares directly with octal values
// such as 0700. The struct starts zeroed, so a path that cannot be read gives 0 and fails such a
// comparison instead of returning leftover memory.
unsigned storeModeOf(const QString &path) {
  struct stat st {};
  ::stat(QFile::encodeName(path).constData(), &st);
  return unsigned(st.st_mode & 0777);
}

// A fresh in-memory database with one store on it. The store refers to the database, so db must
// stay declared before store: members are built in that order and destroyed in reverse. The
// constructor body runs after both exist, which is why it can already add rules.
struct StoreFixture {
  // The mechanics tests write scratch collections: they are opened to any signed-in caller here, as a
  // feature's rules would open its own. `open` false leaves the store with no rules at all.
  explicit StoreFixture(bool open = true) {
    if (!open) return;
    // The second pattern is for documents one subcollection down, such as c/0/sub/x. The rule asks
    // only for a non-empty uid, so a caller without a user is still refused.
    for (const char *pattern : {"{c}/{id}", "{c}/{id}/{s}/{sid}"})
      store.rules().allow(pattern, [](const AccessRequest &r) { return !r.uid.isEmpty(); });
  }
  std::unique_ptr<Database> db = Database::openInMemory();
  Store store{*db, store_engines::storeEngine(*db)};
  // Reads with server rights, so the result does not depend on the rules under test. A missing
  // document comes back as an empty map, the same as a document without fields; tests that care
  // about existence call store.get instead.
  Map data(const QString &path) {
    auto d = store.get(path, Caller::serverRights());
    return d ? d->data : Map{};
  }
};
// Two connections to one cloud file, each with its store.
struct OneFileTwoStores {
  // Declared first so that it is destroyed last: the folder is removed only after both stores and
  // both connections to the file in it are gone.
  QTemporaryDir tmp;
  std::unique_ptr<Database> db1 = Database::openFolder(tmp.path()), db2 = Database::openFolder(tmp.path());
  // No engine is passed here, unlike in StoreFixture, so these stores use the default one and do
  // not follow the engine rows.
  Store here{*db1}, there{*db2};
};
// Needed by tests that add no rules, since a collection without a rule refuses every client.
const Caller asServer = Caller::serverRights();
}  // namespace

// What a commit does to documents: write kinds, sentinels, preconditions, atomicity, and several
// commits in one batch.
class StoreCommitTest : public QObject {
  Q_OBJECT
 private slots:
  // Rows added in initTestCase_data form Qt Test's global data table, so each test of this class
  // runs once per row. DatabaseTest has no such table and its tests run once.
  void initTestCase_data() { store_engines::rows(); }

  // A commit returns the time it stamps on its documents. The first sets both times, and the
  // update moves only updateTime, so createTime must still equal t1. Versions count the writes to
  // a document: 1 after the set, 2 after the update.
  void setGetAndTimes() {
    StoreFixture f;
    auto t1 = f.store.commit({Write::set("users/u1", {{"name", "Ada"}, {"n", 1}})}, alice);
    auto d = f.store.get("users/u1", alice);
    QVERIFY(d);
    QCOMPARE(d->data["name"].toString(), QStringLiteral("Ada"));
    QCOMPARE(d->createTime, t1);
    QCOMPARE(d->version, qint64(1));
    auto t2 = f.store.commit({Write::update("users/u1", {{"n", 2}})}, alice);
    d = f.store.get("users/u1", alice);
    QVERIFY(t2 > t1);
    QCOMPARE(d->createTime, t1);
    QCOMPARE(d->updateTime, t2);
    QCOMPARE(d->version, qint64(2));
    f.store.commit({Write::remove("users/u1")}, alice);
    QVERIFY(!f.store.get("users/u1", alice));
  }

  // Documents read together for several answers are as stored now: a missing one stays missing, and
  // what another connection writes afterwards is what the next reading sees.
  void documentsReadTogetherAreCurrent() {
    auto db1 = Database::openInMemory();
    auto db2 = Database::openUri(db1->uri());
    // Both storeEngine calls get the same string, so that on PostgreSQL the two stores end up on
    // one database. The URI taken from db1 does the same for the in-memory SQLite connections.
    QString address;
    Store reader(*db1, store_engines::storeEngine(*db1, &address));
    Store writer(*db2, store_engines::storeEngine(*db2, &address));
    writer.commit({Write::set("d/a", {{"n", 1}}), Write::set("d/b", {{"n", 2}})}, asServer);
    // Asks for the paths in one order and reads them in another, so each answer must be matched by
    // path and not by position. Every call starts a new readTogether, and the second must not
    // reuse what the first one loaded.
    const auto seen = [&] {
      QStringList out;
      reader.readTogether({"d/b", "d/none", "d/a"}, [&] {
        for (const char *path : {"d/a", "d/b", "d/none"}) {
          const auto d = reader.get(path, asServer);
          out << (d ? QString::number(d->data.value("n").asInt()) : QStringLiteral("-"));
        }
      });
      return out;
    };
    QCOMPARE(seen(), (QStringList{"1", "2", "-"}));
    writer.commit({Write::update("d/a", {{"n", 10}}), Write::remove("d/b"), Write::set("d/none", {{"n", 3}})}, asServer);
    // d/a went from 1 to 10, d/b was removed, and d/none, which the first reading found missing,
    // now exists. An answer remembered from before, including the remembered absence, would show
    // here.
    QCOMPARE(seen(), (QStringList{"10", "-", "3"}));
  }

  void batchIsAtomic() {
    StoreFixture f;
    f.store.commit({Write::set("a/1", {{"v", 1}})}, alice);
    // The update of a missing document comes last, after two writes that are valid by themselves.
    // Its failure must undo both: a/1 keeps 1 and a/2 does not exist.
    QCOMPARE(talvik::test::errorCodeOf<cloud::FirestoreError>([&] {
               f.store.commit({Write::set("a/1", {{"v", 2}}), Write::set("a/2", {{"v", 2}}),
                               Write::update("a/missing", {{"v", 3}})},
                              alice);
             }),
             QStringLiteral("not-found"));
    QCOMPARE(f.data("a/1")["v"].toInt(), 1);
    QVERIFY(!f.store.get("a/2", alice));
    f.store.commit({}, alice);  // an empty batch commits
    // Later writes in a batch see earlier ones.
    f.store.commit({Write::set("a/3", {{"v", 1}}), Write::update("a/3", {{"w", 2}})}, alice);
    QCOMPARE(f.data("a/3"), (Map{{"v", 1}, {"w", 2}}));
  }

  // Each row gives the stored document, how to write, the data written and the exact document
  // expected afterwards. The kind numbers are turned into Write objects in writeKinds, so the two
  // functions must change together.
  void writeKinds_data() {
    QTest::addColumn<Map>("before");
    QTest::addColumn<int>("kind");  // 0 set, 1 merge, 2 merge fields "a.x" + "c", 3 update
    QTest::addColumn<Map>("data");
    QTest::addColumn<Map>("after");
    const Map start{{"a", Map{{"x", 1}, {"y", 2}}}, {"b", 5}};
    QTest::newRow("set replaces") << start << 0 << Map{{"a", Map{{"x", 9}}}} << Map{{"a", Map{{"x", 9}}}};
    QTest::newRow("merge into nested map")
        << start << 1 << Map{{"a", Map{{"x", 9}}}} << Map{{"a", Map{{"x", 9}, {"y", 2}}}, {"b", 5}};
    // In a merge a dot is an ordinary character of the key, so "a.x" becomes a new top-level field
    // beside the map a. In an update the same key is a path into a, as the "update dotted path"
    // row shows.
    QTest::newRow("merge keeps dotted key literal")
        << start << 1 << Map{{"a.x", 7}} << Map{{"a", Map{{"x", 1}, {"y", 2}}}, {"b", 5}, {"a.x", 7}};
    // Only the listed paths are taken from the data. a.x becomes 9 and c is added, while the zeros
    // given for a.y and b are ignored and the stored 2 and 5 remain.
    QTest::newRow("merge fields only")
        << start << 2 << Map{{"a", Map{{"x", 9}, {"y", 0}}}, {"b", 0}, {"c", 3}}
        << Map{{"a", Map{{"x", 9}, {"y", 2}}}, {"b", 5}, {"c", 3}};
    QTest::newRow("update dotted path")
        << start << 3 << Map{{"a.y", 3}, {"d.e", true}} << Map{{"a", Map{{"x", 1}, {"y", 3}}}, {"b", 5}, {"d", Map{{"e", true}}}};
    // Without a dot the key names the whole field, so a becomes {z: 1} and both x and y are lost.
    // A merge would have kept them.
    QTest::newRow("update replaces a map")
        << start << 3 << Map{{"a", Map{{"z", 1}}}} << Map{{"a", Map{{"z", 1}}}, {"b", 5}};
    // 5 + 2 gives the integer 7. The next row adds 0.5 and gives the double 5.5, so the result
    // turns into a double only when an operand is one.
    QTest::newRow("increment int stays int")
        << start << 3 << Map{{"b", sentinel(Sentinel::Kind::Increment, {2})}} << Map{{"a", start["a"]}, {"b", 7}};
    QTest::newRow("increment by double")
        << start << 3 << Map{{"b", sentinel(Sentinel::Kind::Increment, {0.5})}} << Map{{"a", start["a"]}, {"b", 5.5}};
    // A missing number counts as 0, so -1 is stored as it is, and the rest of the map a stays.
    QTest::newRow("increment missing is operand")
        << start << 3 << Map{{"a.z", sentinel(Sentinel::Kind::Increment, {-1})}}
        << Map{{"a", Map{{"x", 1}, {"y", 2}, {"z", -1}}}, {"b", 5}};
    QTest::newRow("delete field dotted")
        << start << 3 << Map{{"a.x", sentinel(Sentinel::Kind::Delete)}} << Map{{"a", Map{{"y", 2}}}, {"b", 5}};
    QTest::newRow("delete field in merge")
        << start << 1 << Map{{"b", sentinel(Sentinel::Kind::Delete)}} << Map{{"a", start["a"]}};
  }
  void writeKinds() {
    QFETCH(Map, before);
    QFETCH(int, kind);
    QFETCH(Map, data);
    QFETCH(Map, after);
    StoreFixture f;
    f.store.commit({Write::set("d/1", before)}, alice);
    // Kind 2 starts as a plain set and becomes a field-limited merge only through mergeFields on
    // the next line. The third argument of Write::set is the merge flag, true for kind 1 alone.
    Write w = kind == 3 ? Write::update("d/1", data) : Write::set("d/1", data, kind == 1);
    if (kind == 2) w.mergeFields = QStringList{"a.x", "c"};
    f.store.commit({w}, alice);
    Map got = f.data("d/1");
    QVERIFY2(Value(got) == Value(after), qPrintable(Value(got).debugString()));
    QCOMPARE(got["b"].type(), after["b"].type());  // int vs double kept
  }

  // Array union and removal compare numbers by value. The union of [a, b, 1] with b, c and 1.0
  // appends only c, because b is there and 1.0 equals the stored 1. Union on the missing field
  // "fresh" starts from an empty array. Removing a and 1 then leaves [b, c].
  void arraySentinelsAndServerTime() {
    StoreFixture f;
    f.store.commit({Write::set("d/1", {{"tags", List{"a", "b", 1}}})}, alice);
    f.store.commit({Write::update("d/1", {{"tags", sentinel(Sentinel::Kind::ArrayUnion, {"b", "c", 1.0})},
                                          {"fresh", sentinel(Sentinel::Kind::ArrayUnion, {"x"})},
                                          {"at", sentinel(Sentinel::Kind::ServerTimestamp)}})},
                   alice);
    QCOMPARE(f.data("d/1")["tags"], Value(List{"a", "b", 1, "c"}));
    QCOMPARE(f.data("d/1")["fresh"], Value(List{"x"}));
    // The commit time is kept because a ServerTimestamp must resolve to that very value: the field
    // "at", the document's updateTime and the returned time are all equal.
    auto t = f.store.commit({Write::update("d/1", {{"tags", sentinel(Sentinel::Kind::ArrayRemove, {"a", 1})},
                                                   {"at", sentinel(Sentinel::Kind::ServerTimestamp)}})},
                            alice);
    QCOMPARE(f.data("d/1")["tags"], Value(List{"b", "c"}));
    QCOMPARE(f.data("d/1")["at"], Value(t));
    QCOMPARE(f.store.get("d/1", alice)->updateTime, t);
  }

  void preconditions() {
    StoreFixture f;
    auto t = f.store.commit({Write::set("d/1", {{"v", 1}})}, alice);
    Write w = Write::set("d/1", {{"v", 2}});
    w.precondition.updateTime = t;
    // The first commit passes because the document still carries time t. It also moves updateTime,
    // so committing the same Write again fails: an updateTime precondition is good for one change.
    f.store.commit({w}, alice);
    QCOMPARE(talvik::test::errorCodeOf<cloud::FirestoreError>([&] { f.store.commit({w}, alice); }), QStringLiteral("failed-precondition"));
    Write create = Write::set("d/1", {{"v", 3}});
    create.precondition.exists = false;
    QCOMPARE(talvik::test::errorCodeOf<cloud::FirestoreError>([&] { f.store.commit({create}, alice); }), QStringLiteral("already-exists"));
    QCOMPARE(f.data("d/1")["v"].toInt(), 2);
    // A document path needs an even number of segments, none of them empty, "." or "..". Only "d"
    // has an odd count. The others have two or four segments, so counting alone would let them
    // through; "a//b/c", for instance, is four segments with an empty one.
    for (const char *path : {"d", "/d", "d/", "d/..", "./d", "a//b/c"})
      QVERIFY2(talvik::test::errorCodeOf<cloud::FirestoreError>([&] { f.store.commit({Write::set(path, {})}, alice); }) ==
                   QStringLiteral("invalid-argument"),
               path);
  }

  // Several commits of one batch that change one document: each sees the ones before it (data,
  // times, version, preconditions), one that fails leaves no trace, also when a query inside it has
  // made the batch's changes readable, and once the batch is on disk another connection reads the
  // document, its index entries and its deletion as the last commit that stood left them.
  void commitsOfABatchOnOneDocument() {
    auto db1 = Database::openInMemory();
    auto db2 = Database::openUri(db1->uri());
    QString address;
    Store writer(*db1, store_engines::storeEngine(*db1, &address));
    Store reader(*db2, store_engines::storeEngine(*db2, &address));
    // Finds documents through an equality filter on tag, so it checks the index entries as well as
    // the documents. An entry left behind by an undone commit would show up as an extra path.
    const auto tagged = [](Store &s, const char *tag) {
      QuerySpec q;
      q.collectionPath = "d";
      q.filters = {Filter::where("tag", FilterOp::Equal, tag)};
      QStringList paths;
      for (const auto &d : s.query(q, asServer)) paths << d.path;
      return paths;
    };
    // A rule that reads the collection in the middle of a commit, then refuses it.
    QStringList seenByRule;
    // Alice's refused commit below also writes d/chat. Without this rule that write would be
    // refused for its own sake, and the refusal would no longer depend on the rule for q.
    writer.rules().allow("d/{id}", [](const AccessRequest &r) { return !r.uid.isEmpty(); });
    writer.rules().allow("q/{id}", [&](const AccessRequest &) {
      seenByRule = tagged(writer, "b");
      return false;
    });
    const auto created = writer.commit({Write::set("d/chat", {{"n", 1}, {"tag", "a"}}), Write::set("d/gone", {{"tag", "a"}})}, asServer);
    QCOMPARE(tagged(writer, "a"), (QStringList{"d/chat", "d/gone"}));  // the field is indexed from here on
    const Value one = sentinel(Sentinel::Kind::Increment, {qint64(1)});

    writer.beginBatch();
    // n goes from 1 to 2 and the tag from a to b, as version 2. The returned time serves below as
    // a precondition that holds once and later has gone stale.
    const auto first = writer.commit({Write::update("d/chat", {{"n", one}, {"tag", "b"}})}, asServer);
    QCOMPARE(talvik::test::errorCodeOf<cloud::FirestoreError>([&] {
               writer.commit({Write::update("d/chat", {{"n", one}, {"tag", "c"}}), Write::update("d/missing", {{"n", 1}})}, asServer);
             }),
             QStringLiteral("not-found"));
    // This precondition names the time of the first commit although a failed commit ran in
    // between. It holds only if the failure left updateTime alone. n becomes 2 + 10 = 12; had the
    // failed increment stayed, it would be 13.
    Write afterFirst = Write::update("d/chat", {{"n", sentinel(Sentinel::Kind::Increment, {qint64(10)})}});
    afterFirst.precondition.updateTime = first;
    const auto third = writer.commit({afterFirst}, asServer);
    // The third commit has moved updateTime past first, so the same precondition that just held
    // must now fail, although neither commit is on disk yet.
    Write stale = Write::update("d/chat", {{"n", 100}});
    stale.precondition.updateTime = first;
    QCOMPARE(talvik::test::errorCodeOf<cloud::FirestoreError>([&] { writer.commit({stale}, asServer); }),
             QStringLiteral("failed-precondition"));
    QCOMPARE(talvik::test::errorCodeOf<cloud::FirestoreError>([&] {
               writer.commit({Write::update("d/chat", {{"tag", "e"}}), Write::set("q/1", {})}, alice);
             }),
             QStringLiteral("permission-denied"));
    // The batch has not ended, so the tag on disk is still a. Finding d/chat under b shows that
    // the rule's query sees the earlier commits of the batch, while the refused commit's own
    // change to e is not visible to it.
    QCOMPARE(seenByRule, QStringList{"d/chat"});
    writer.commit({Write::update("d/gone", {{"tag", "b"}})}, asServer);
    writer.commit({Write::remove("d/gone")}, asServer);
    const auto last = writer.commit({Write::update("d/chat", {{"m", 1}})}, asServer);
    // Read while the batch is open and compared below with what the other connection reads
    // afterwards, so the answer given from pending changes must match the stored result.
    const auto inside = writer.get("d/chat", asServer);
    writer.endBatch();

    const auto chat = reader.get("d/chat", asServer);
    QVERIFY(chat && inside);
    // n is 1 + 1 + 10. The version is 4 for the creation and the three commits that stood; the
    // three that failed add nothing to it.
    QCOMPARE(chat->data, (Map{{"n", 12}, {"tag", "b"}, {"m", 1}}));
    QCOMPARE(chat->createTime, created);
    QCOMPARE(chat->updateTime, last);
    QVERIFY(third < last);
    QCOMPARE(chat->version, qint64(4));
    QCOMPARE(inside->data, chat->data);
    QCOMPARE(inside->version, chat->version);
    QVERIFY(!reader.get("d/gone", asServer));
    // Tag a was left by both documents, while c and e were written only by commits that failed.
    // None of the three may have an index entry.
    for (const char *tag : {"a", "c", "e"}) QVERIFY2(tagged(reader, tag).isEmpty(), tag);
    QCOMPARE(tagged(reader, "b"), QStringList{"d/chat"});
    QVERIFY(!reader.get("q/1", asServer));

    // Another connection hears of every path a batch changed, and of each again in the next batch.
    QStringList heard;
    // Takes in the changes made so far before the listener is added, so that heard holds only
    // paths from the batches that follow.
    reader.pollNow();
    reader.addChangeListener([&](const QStringList &paths, bool) { heard << paths; });
    writer.beginBatch();
    writer.commit({Write::update("d/chat", {{"m", 2}})}, asServer);
    writer.commit({Write::set("d/new", {{"tag", "f"}}), Write::update("d/chat", {{"m", 3}})}, asServer);
    writer.endBatch();
    reader.pollNow();
    // d/chat is changed by two commits of the batch. The check is about which paths are reported,
    // not how often or in which order.
    heard.removeDuplicates();
    heard.sort();
    QCOMPARE(heard, (QStringList{"d/chat", "d/new"}));
    heard.clear();
    writer.beginBatch();
    // d/chat was already reported for the batch before. It must be reported again, so what a batch
    // remembers as changed has to be cleared when it ends.
    writer.commit({Write::update("d/chat", {{"m", 4}})}, asServer);
    writer.endBatch();
    reader.pollNow();
    QCOMPARE(heard, QStringList{"d/chat"});
    QCOMPARE(reader.get("d/chat", asServer)->data.value("m"), Value(4));
  }

  void queryAndCountThroughStore() {
    StoreFixture f;
    for (int i = 0; i < 5; ++i)
      f.store.commit({Write::set(QStringLiteral("c/%1").arg(i), {{"n", i}, {"even", i % 2 == 0}})}, alice);
    f.store.commit({Write::set("c/0/sub/x", {{"n", 0}})}, alice);
    QuerySpec q;
    q.collectionPath = "c";
    q.filters = {Filter::where("even", FilterOp::Equal, true)};
    // The flag true means descending. Of n = 0 to 4 the even ones are 4, 2 and 0, so the first id
    // is 4, and count must agree with the three documents the query returns.
    q.orderBy = {{"n", true}};
    auto docs = f.store.query(q, alice);
    QCOMPARE(docs.size(), size_t(3));
    QCOMPARE(docs.front().id(), QStringLiteral("4"));
    QCOMPARE(f.store.count(q, alice), qint64(3));
  }
};

// Triggers fired by commits, and rules that decide what a caller may read or write.
class StoreTriggersRulesTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase_data() { store_engines::rows(); }

  void triggersSeeParamsAndData() {
    StoreFixture f;
    QStringList seen;
    // The write to the chat is a merge with an increment, so the first message creates the chat
    // with unread 1 and the second raises it to 2. Its commit fires the onWrite trigger before the
    // outer commit returns, which is why each "create" in the expected list is directly followed
    // by a "write".
    f.store.onCreate("chats/{chatId}/messages/{messageId}", [&](const TriggerEvent &e) {
      seen << "create " + e.params["chatId"] + "/" + e.params["messageId"];
      QVERIFY(!e.before);
      // Server-rights writes from a trigger; they fire the chat's own trigger below.
      e.store->commit({Write::set("chats/" + e.params["chatId"],
                                  {{"unread", kit::Sentinel{Sentinel::Kind::Increment,
                                                            std::make_shared<const List>(List{1})}}},
                                  true)},
                      Caller::serverRights());
    });
    f.store.onWrite("chats/{chatId}", [&](const TriggerEvent &e) {
      seen << "write " + e.params["chatId"] + " " + QString::number(e.after->value("unread").toInt());
    });
    f.store.onUpdate("chats/{chatId}/messages/{messageId}",
                     [&](const TriggerEvent &e) { seen << "update " + e.before->value("t").toString() + ">" + e.after->value("t").toString(); });
    f.store.onDelete("chats/{chatId}/messages/{messageId}", [&](const TriggerEvent &e) {
      seen << "delete " + e.params["messageId"];
      QVERIFY(!e.after);
    });
    f.store.commit({Write::set("chats/c1/messages/m1", {{"t", "hi"}})}, alice);
    f.store.commit({Write::set("chats/c1/messages/m2", {{"t", "yo"}})}, alice);
    f.store.commit({Write::update("chats/c1/messages/m1", {{"t", "hey"}})}, alice);
    // Removing a document that does not exist is no error and fires no trigger, so the expected
    // list has one delete and not two.
    f.store.commit({Write::remove("chats/c1/messages/m2"), Write::remove("chats/c1/messages/none")}, alice);
    QCOMPARE(seen, (QStringList{"create c1/m1", "write c1 1", "create c1/m2", "write c1 2", "update hi>hey",
                                "delete m2"}));
  }

  // The trigger writes the document it listens to, so every run causes the next. The store stops
  // firing at maxTriggerDepth, counting the first run, and the outer commit still succeeds instead
  // of failing.
  void triggerRecursionIsBounded() {
    StoreFixture f;
    int runs = 0;
    f.store.onWrite("loop/{id}", [&](const TriggerEvent &e) {
      ++runs;
      e.store->commit({Write::set(e.path, {{"n", runs}})}, Caller::serverRights());
    });
    f.store.commit({Write::set("loop/a", {})}, alice);
    QCOMPARE(runs, Store::maxTriggerDepth);
  }

  void rulesClosedByDefaultAndPatterns() {
    StoreFixture f(false);
    f.store.commit({Write::set("open/1", {{"v", 1}})}, Caller::serverRights());
    // A collection without a rule is closed to every client, signed in or not; the server still reads it.
    const auto denied = QStringLiteral("permission-denied");
    for (const Caller &caller : {Caller(), alice}) {
      QCOMPARE(talvik::test::errorCodeOf<cloud::FirestoreError>([&] { f.store.get("open/1", caller); }), denied);
      QCOMPARE(talvik::test::errorCodeOf<cloud::FirestoreError>([&] { f.store.commit({Write::set("open/2", {})}, caller); }), denied);
      QuerySpec all;
      all.collectionPath = "open";
      QCOMPARE(talvik::test::errorCodeOf<cloud::FirestoreError>([&] { f.store.query(all, caller); }), denied);
      all.collectionPath = "empty";  // nothing to show is no answer either
      QCOMPARE(talvik::test::errorCodeOf<cloud::FirestoreError>([&] { f.store.query(all, caller); }), denied);
    }
    QVERIFY(f.store.get("open/1", Caller::serverRights()));

    // Owners only write their own profile; anyone signed in reads it. A more specific rule decides.
    std::vector<AccessRequest> seen;
    // Each request is copied into seen, so the checks below can look at what the rule was given
    // for the latest operation. A set on a path with no document arrives as Create with no before;
    // a change arrives as Update with both sides.
    f.store.rules().allow("users/{uid}", [&](const AccessRequest &r) {
      seen.push_back(r);
      return r.operation == Operation::Get || r.operation == Operation::List || r.uid == r.params["uid"];
    });
    // Both patterns match users/admin. The literal segment wins over {uid}, so the read that the
    // wider rule would allow is refused.
    f.store.rules().allow("users/admin", [](const AccessRequest &) { return false; });
    f.store.commit({Write::set("users/alice", {{"n", 1}})}, alice);
    QCOMPARE(seen.back().operation, Operation::Create);
    QVERIFY(!seen.back().before);
    QCOMPARE(seen.back().after->value("n").toInt(), 1);
    f.store.commit({Write::update("users/alice", {{"n", 2}})}, alice);
    QCOMPARE(seen.back().operation, Operation::Update);
    QCOMPARE(seen.back().before->value("n").toInt(), 1);
    QCOMPARE(talvik::test::errorCodeOf<cloud::FirestoreError>([&] { f.store.commit({Write::set("users/bob", {})}, alice); }), QStringLiteral("permission-denied"));
    QCOMPARE(talvik::test::errorCodeOf<cloud::FirestoreError>([&] { f.store.get("users/admin", alice); }), QStringLiteral("permission-denied"));
    QVERIFY(f.store.get("users/alice", Caller::user("bob")));
    QuerySpec q;
    q.collectionPath = "users";
    QCOMPARE(f.store.query(q, Caller::user("bob")).size(), size_t(1));
    // A document the caller may not read is left out of the answer, not a reason to refuse it.
    f.store.commit({Write::set("users/admin", {})}, Caller::serverRights());
    // users/admin now exists, yet the count stays 1. Reading that document directly is an error,
    // while a query drops it and returns the rest.
    QCOMPARE(f.store.query(q, Caller::user("bob")).size(), size_t(1));
  }

  void serverOnlyCollectionsAndHiddenFields() {
    StoreFixture f(false);
    const Caller bob = Caller::user("bob");
    f.store.rules().serverOnly("secrets/{id}");
    f.store.rules().allow("people/{id}", [](const AccessRequest &r) {
      return !r.uid.isEmpty() && (r.operation == Operation::Get || r.operation == Operation::List);
    });
    // The callback returns the fields to hide from this caller: none for the owner or when
    // showPhone is exactly true, otherwise phone. A missing or non-boolean showPhone counts as not
    // shown. It reads r.before, the stored document.
    f.store.rules().hideFields("people/{id}", {"phone"}, [](const AccessRequest &r) {
      if (r.uid == r.params["id"] || (*r.before)["showPhone"].optBool() == std::optional<bool>(true)) return QStringList();
      return QStringList{"phone"};
    });
    f.store.commit({Write::set("people/alice", {{"name", "Alice"}, {"phone", "+111"}}),
                    Write::set("people/carol", {{"name", "Carol"}, {"phone", "+333"}, {"showPhone", true}})},
                   Caller::serverRights());

    QuerySpec secrets;
    secrets.collectionPath = "secrets";  // empty, yet no client may even look
    QCOMPARE(talvik::test::errorCodeOf<cloud::FirestoreError>([&] { f.store.query(secrets, alice); }), QStringLiteral("permission-denied"));

    QCOMPARE(f.store.get("people/alice", bob)->data, (Map{{"name", "Alice"}}));
    QCOMPARE(f.store.get("people/alice", alice)->data["phone"].toString(), QStringLiteral("+111"));
    QCOMPARE(f.store.get("people/carol", bob)->data["phone"].toString(), QStringLiteral("+333"));
    QCOMPARE(f.store.get("people/alice", Caller::serverRights())->data["phone"].toString(), QStringLiteral("+111"));

    // A hidden value cannot be found by searching or ordering by it.
    auto ids = [&](QuerySpec q, const Caller &who) {
      QStringList out;
      for (const auto &d : f.store.query(q, who)) out << d.id();
      return out;
    };
    // Filters run on what the caller may see. Bob gets nothing for Alice's exact number, and
    // "greater than empty" finds only Carol, who shows hers. If filters ran on the stored data,
    // Bob could confirm a number by guessing it.
    QuerySpec byPhone;
    byPhone.collectionPath = "people";
    byPhone.filters.push_back(Filter::where("phone", FilterOp::Equal, "+111"));
    QCOMPARE(ids(byPhone, bob), QStringList());
    QCOMPARE(ids(byPhone, alice), QStringList{"alice"});
    byPhone.filters = {Filter::where("phone", FilterOp::Greater, "")};
    QCOMPARE(ids(byPhone, bob), QStringList{"carol"});
    // Ordering by a field leaves out documents without it. To Bob, Alice has no phone, so she is
    // missing from the result and her position cannot hint at the value.
    QuerySpec ordered;
    ordered.collectionPath = "people";
    ordered.orderBy.push_back({"phone", false});
    QCOMPARE(ids(ordered, bob), QStringList{"carol"});
    QuerySpec all;
    all.collectionPath = "people";
    // With no filter or order on phone both documents come back, Alice first and without the
    // field. Hiding a field does not hide its document.
    const auto everyone = f.store.query(all, bob);
    QCOMPARE(everyone.size(), size_t(2));
    QVERIFY(!everyone[0].data.contains("phone"));
    QCOMPARE(everyone[1].data["phone"].toString(), QStringLiteral("+333"));
  }
};

// The connection, the file and the engine below the rules: groups and savepoints, permissions,
// damage, locks, and what one connection sees of another's commits.
class DatabaseTest : public QObject {
  Q_OBJECT
 private slots:
  // A commit of a group that fails after it wrote leaves the group doomed: it is rolled back whole and
  // never committed in part. One that fails before writing leaves the group as it was. A document read
  // as missing that is there after all is written over, as before.
  void aCommitThatFailsAfterWritingDoomsItsGroup() {
    auto db = Database::openInMemory();
    SqliteStoreEngine engine(*db, true);
    const kit::Timestamp t{1, 0};
    QVERIFY(engine.begin(true));
    engine.savepoint();
    engine.put("d/kept", {{"n", 1}}, t, t, nullptr);
    engine.release();
    // A savepoint with no write in it can be rolled back without harm, so lost() stays false. The
    // next one contains a put, and rolling it back marks the whole group lost: commit then throws,
    // and d/kept goes too although its own savepoint was released.
    engine.savepoint();
    engine.rollbackToSavepoint();
    QVERIFY(!engine.lost());
    engine.savepoint();
    engine.put("d/half", {{"n", 1}}, t, t, nullptr);
    engine.rollbackToSavepoint();
    QVERIFY(engine.lost());
    QCOMPARE(talvik::test::errorCodeOf<cloud::FirestoreError>([&] { engine.commit(); }), QStringLiteral("aborted"));
    // After the refused commit the caller must still roll back. This ends the transaction and
    // clears the lost mark, so the same engine can begin a new group below.
    engine.rollback();
    QVERIFY(!engine.lost());
    QVERIFY(!engine.read("d/kept") && !engine.read("d/half"));

    QVERIFY(engine.begin(true));
    engine.savepoint();
    engine.put("d/x", {{"n", 1}}, t, t, nullptr);
    // The null last argument says that no earlier document is known, although d/x was put just
    // before. The engine must still count on from the stored one and give version 2, not start
    // again at 1.
    QCOMPARE(engine.put("d/x", {{"n", 2}}, t, t, nullptr).version, qint64(2));
    engine.release();
    engine.commit();
    QCOMPARE(engine.read("d/x")->data["n"].toInt(), 2);
    QCOMPARE(engine.read("d/x")->version, qint64(2));
  }

  void fileLocationAndPermissions() {
    QTemporaryDir tmp;
    const QString folder = tmp.filePath("nested/cloud");
    // The variable chooses the folder for openDefault and is unset right after, so later tests in
    // the process do not inherit it. Neither nested nor cloud exists yet, so opening has to create
    // both levels.
    qputenv("TALVIK_CLOUD_DIR", folder.toUtf8());
    auto db = Database::openDefault();
    qunsetenv("TALVIK_CLOUD_DIR");
    QCOMPARE(db->folder(), folder);
    QCOMPARE(storeModeOf(folder), 0700u);
    QCOMPARE(storeModeOf(folder + "/cloud.db"), 0600u);
    auto mem = Database::openInMemory();
    QVERIFY(mem->folder().isEmpty());
    QVERIFY(mem->uri() != Database::openInMemory()->uri());
    // A second connection joins the same in-memory database.
    Store a(*mem);
    a.commit({Write::set("x/1", {{"v", 1}})}, Caller::serverRights());
    auto other = Database::openUri(mem->uri());
    Store b(*other);
    QCOMPARE(b.get("x/1", Caller::serverRights())->data["v"].toInt(), 1);
  }

  // A cloud file's log takes a commit's frames in a few writes: each commit, of one page or of more than
  // is held at once, is whole to another connection when it returns, and to a plain SQLite connection.
  void committedFramesReachOtherConnections() {
    QTemporaryDir tmp;
    auto db = Database::openFolder(tmp.path());
    auto other = Database::openUri(db->uri());
    Store writer(*db);
    Store reader(*other);
    const Caller server = Caller::serverRights();
    std::vector<Write> many;
    const QString text(2000, u'x');
    // 1500 documents of 2000 characters each come to about three million characters in a single
    // commit, the large case. The loop below covers the small one with 300 commits of two writes
    // each, each read back through the other connection at once.
    for (int i = 0; i < 1500; ++i) many.push_back(Write::set(QStringLiteral("big/%1").arg(i), {{"t", text}, {"i", i}}));
    writer.commit(many, server);
    QCOMPARE(reader.get("big/1499", server)->data["i"].toInt(), 1499);
    for (int i = 0; i < 300; ++i) {
      writer.commit({Write::set("small/x", {{"n", i}}), Write::update(QStringLiteral("big/%1").arg(i), {{"i", -i}})}, server);
      QCOMPARE(reader.get("small/x", server)->data["n"].toInt(), i);
      QCOMPARE(reader.get(QStringLiteral("big/%1").arg(i), server)->data["i"].toInt(), -i);
    }
    sqlite3 *plain = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(tmp.filePath("cloud.db")).constData(), &plain, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // Returns the first column of the first row, or an empty array if the statement fails, which
    // then fails the comparison. The text belongs to the statement, so it is copied into out
    // before sqlite3_finalize frees it.
    const auto answer = [&](const char *sql) {
      sqlite3_stmt *st = nullptr;
      QByteArray out;
      if (sqlite3_prepare_v2(plain, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        out = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
      sqlite3_finalize(st);
      return out;
    };
    QCOMPARE(answer("PRAGMA integrity_check"), QByteArray("ok"));
    // 1500 documents under big plus small/x. The loop only rewrote existing documents, so it adds
    // no others.
    QCOMPARE(answer("SELECT count(*) FROM store_documents"), QByteArray("1501"));
    sqlite3_close_v2(plain);
  }

  void corruptFileIsUnavailableAndKept() {
    QTemporaryDir tmp;
    QFile file(tmp.filePath("cloud.db"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray junk(8192, 'x');
    file.write(junk);
    file.close();
    QCOMPARE(talvik::test::errorCodeOf<cloud::FirestoreError>([&] { Database::openFolder(tmp.path()); }), QStringLiteral("unavailable"));
    // The bytes must be the same as before the failed open: a file that cannot be read as a
    // database is reported, not replaced by a new one or overwritten.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), junk);
  }

  void lockedFileIsUnavailable() {
    QTemporaryDir tmp;
    auto holder = Database::openFolder(tmp.path());
    Store keep(*holder);
    // Holds the write lock until the ROLLBACK below. The store on this connection is built
    // beforehand, so its own setup does not fall inside this transaction.
    holder->exec("BEGIN EXCLUSIVE");
    auto second = Database::openFolder(tmp.path());
    // Limits the wait for the lock to 50 milliseconds, so the failure comes quickly. Building the
    // store and committing are both inside the checked call, since either may need the lock.
    sqlite3_busy_timeout(second->handle(), 50);
    QCOMPARE(talvik::test::errorCodeOf<cloud::FirestoreError>([&] { Store s(*second); s.commit({Write::set("a/b", {})}, Caller::serverRights()); }), QStringLiteral("unavailable"));
    holder->exec("ROLLBACK");
  }

  void changesReachAnotherConnection() {
    QTemporaryDir tmp;
    auto db1 = Database::openFolder(tmp.path());
    auto db2 = Database::openFolder(tmp.path());
    Store writer(*db1), reader(*db2);
    QStringList local, remote;
    writer.addChangeListener([&](const QStringList &paths, bool) { local << paths; });
    reader.addChangeListener([&](const QStringList &paths, bool) { remote << paths; });
    writer.commit({Write::set("m/1", {{"v", 1}}), Write::set("m/2", {})}, Caller::serverRights());
    QCOMPARE(local, (QStringList{"m/1", "m/2"}));  // at once in the writing connection
    TRY_COMPARE(remote, (QStringList{"m/1", "m/2"}));  // by polling, no commit of its own
    // The reader's own commit also reports the writer's commits it had not yet seen, once.
    writer.commit({Write::set("m/3", {})}, Caller::serverRights());
    // The writer's m/3 comes before the reader's own m/4, so changes are reported in commit order
    // even when the reader learns of them through its own commit.
    reader.commit({Write::set("m/4", {})}, Caller::serverRights());
    QCOMPARE(remote, (QStringList{"m/1", "m/2", "m/3", "m/4"}));
    reader.pollNow();  // and not again by its poll
    QCOMPARE(remote, (QStringList{"m/1", "m/2", "m/3", "m/4"}));
    TRY_COMPARE(local, (QStringList{"m/1", "m/2", "m/3", "m/4"}));
  }

  // Commits in a batch share one transaction: another connection sees none of them before the batch
  // ends, a refused one undoes only itself, and listeners hear of them once, when they are on disk.
  // A commit's triggers write in its transaction, and are heard of with it.
  void batchedCommitsReachTheDiskTogether() {
    QTemporaryDir tmp;
    auto db1 = Database::openFolder(tmp.path());
    auto db2 = Database::openFolder(tmp.path());
    Store writer(*db1), reader(*db2);
    writer.rules().allow("open/{id}", [](const AccessRequest &r) { return !r.uid.isEmpty(); });
    // Nothing opens cards to clients, so the trigger writes with server rights. Each document
    // created under open gets a partner under cards in the same transaction, which lets the checks
    // follow both together.
    writer.onCreate("open/{id}", [](const TriggerEvent &e) {
      e.store->commit({Write::set("cards/" + e.params["id"], {{"made", true}})}, Caller::serverRights());
    });
    QList<QStringList> heard;
    writer.addChangeListener([&](const QStringList &paths, bool) { heard << paths; });
    const auto exists = [](Store &s, const char *path) { return s.get(path, Caller::serverRights()).has_value(); };

    writer.commit({Write::set("open/a", {{"v", 1}})}, alice);
    QCOMPARE(heard, (QList<QStringList>{{"open/a", "cards/a"}}));
    heard.clear();

    writer.beginBatch();
    writer.commit({Write::set("open/b", {})}, alice);
    QCOMPARE(talvik::test::errorCodeOf<cloud::FirestoreError>([&] {
               writer.commit({Write::set("open/c", {}), Write::set("closed/x", {})}, alice);
             }),
             QStringLiteral("permission-denied"));
    // A document the store refuses fails its commit before the commit's first document is written.
    QCOMPARE(talvik::test::errorCodeOf<cloud::FirestoreError>([&] {
               // The name is one character over the limit. The document open/e before it is valid,
               // so its absence below shows that the whole commit is checked before anything is
               // written.
               writer.commit({Write::set("open/e", {}), Write::set("open/f", {{QString(maxFieldNameBytes + 1, u'k'), 1}})}, alice);
             }),
             QStringLiteral("invalid-argument"));
    QVERIFY(!exists(writer, "open/e"));
    QVERIFY(writer.tryCommit({Write::set("open/d", {})}, alice));
    QVERIFY(exists(writer, "open/b") && exists(writer, "cards/d"));
    QVERIFY(!exists(reader, "open/b") && !exists(reader, "cards/b"));
    QVERIFY(heard.isEmpty());
    writer.endBatch();
    // One call with four paths: each commit that stood followed by what its trigger wrote, and
    // nothing from the refused ones.
    QCOMPARE(heard, (QList<QStringList>{{"open/b", "cards/b", "open/d", "cards/d"}}));
    for (const char *path : {"open/b", "cards/b", "open/d", "cards/d"}) QVERIFY2(exists(reader, path), path);
    for (const char *path : {"open/c", "cards/c", "open/e", "cards/e"}) QVERIFY2(!exists(reader, path), path);
    // The store is out of the batch: a refused commit leaves no transaction behind.
    QCOMPARE(talvik::test::errorCodeOf<cloud::FirestoreError>([&] { writer.commit({Write::set("closed/y", {})}, alice); }),
             QStringLiteral("permission-denied"));
    // Another connection can write only if the writer holds no open transaction, so this commit
    // would fail if the refused one above had left one behind.
    reader.commit({Write::set("from/reader", {})}, Caller::serverRights());
    QVERIFY(exists(writer, "from/reader"));
  }

  // Reads inside a batch answer from what it has read and written: as the file has them once it is on
  // disk (times and versions included), untouched by a commit that failed.
  void readsInsideABatchMatchTheFile() {
    OneFileTwoStores file;
    Store &writer = file.here, &reader = file.there;
    writer.commit({Write::set("d/kept", {{"n", 1}}), Write::set("d/gone", {{"n", 1}})}, asServer);
    writer.beginBatch();
    // Makes the store hold the old n = 1 before the batch changes it. The later reads must show
    // the new value and not this one.
    QVERIFY(writer.get("d/kept", asServer));  // read before the batch writes it
    writer.commit({Write::update("d/kept", {{"n", sentinel(Sentinel::Kind::Increment, {qint64(2)})}})}, asServer);
    // One second after the epoch, a time no document here was written at, so the precondition is
    // certain to fail.
    const kit::Timestamp stale{1, 0};
    QVERIFY(talvik::test::errorCodeOf<cloud::FirestoreError>([&] {
              Write w = Write::update("d/kept", {{"n", 100}});
              w.precondition.updateTime = stale;
              writer.commit({w, Write::set("d/new", {{"n", 5}})}, asServer);
            }) == QStringLiteral("failed-precondition"));
    writer.commit({Write::remove("d/gone"), Write::set("d/new", {{"n", 3}})}, asServer);
    // d/gone is removed and set again within the batch. Its times and version while the batch is
    // open must equal those another connection finds afterwards.
    writer.commit({Write::set("d/gone", {{"back", true}}), Write::update("d/new", {{"m", 1}})}, asServer);
    // Puts path, data, both times in nanoseconds and the version into one line per document, so a
    // single comparison covers them all. d/none checks that a missing document reads as missing on
    // both sides.
    const auto describe = [&](Store &s) {
      QStringList out;
      for (const char *path : {"d/kept", "d/gone", "d/new", "d/none"}) {
        const auto d = s.get(path, asServer);
        const auto ns = [](const kit::Timestamp &t) { return QString::number(t.seconds * 1000000000 + t.nanoseconds); };
        out << (d ? QStringList{d->path, kit::json::encodeToString(d->data), ns(d->createTime), ns(d->updateTime),
                                QString::number(d->version)}.join(u' ')
                  : QStringLiteral("none"));
      }
      return out;
    };
    const QStringList inside = describe(writer);
    writer.endBatch();
    const QStringList onDisk = describe(reader);
    QCOMPARE(inside, onDisk);
    // 1 + 2 = 3. Comparing the two lists alone would also pass if both were wrong in the same way.
    QVERIFY(onDisk[0].contains("{\"n\":3}"));
  }

  // What this connection has read is read again once another connection has committed: by a lone
  // read, and by a batch that then writes on it.
  void readsSeeAnotherConnectionsCommits() {
    OneFileTwoStores file;
    Store &here = file.here, &there = file.there;
    here.commit({Write::set("d/a", {{"n", 1}})}, asServer);
    QCOMPARE(here.get("d/a", asServer)->data["n"].toInt(), 1);
    there.commit({Write::update("d/a", {{"n", 2}})}, asServer);
    QCOMPARE(here.get("d/a", asServer)->data["n"].toInt(), 2);
    there.commit({Write::update("d/a", {{"n", 3}})}, asServer);
    here.beginBatch();
    // The stored n is 3, but this connection last read 2. The batch must read again before adding:
    // 3 + 10 gives 13, where the remembered value would give 12. The version follows the same way,
    // 4 after the three earlier writes.
    here.commit({Write::update("d/a", {{"n", sentinel(Sentinel::Kind::Increment, {qint64(10)})}})}, asServer);
    QCOMPARE(here.get("d/a", asServer)->version, qint64(4));
    here.endBatch();
    QCOMPARE(there.get("d/a", asServer)->data["n"].toInt(), 13);
  }
};

// The classes declare Q_OBJECT in a .cpp file, so the moc output included at the end supplies
// their meta-objects, through which Qt Test finds the slots.
TALVIK_TEST(StoreCommitTest)
TALVIK_TEST(StoreTriggersRulesTest)
TALVIK_TEST(DatabaseTest)
#include "tst_store.moc"
