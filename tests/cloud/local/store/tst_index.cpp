/*
 * Holds the store's index to the answers of a full scan. Random documents from fixed seeds go into
 * a fresh store, and the same queries are asked of indexedQuery and fullScanQuery, whose paths
 * have to agree in content and order; the scan is the reference, so the query tables need no
 * expected lists. Other tests compare index keys with the value order, plant stale index rows
 * before a store is reopened, and use two connections to see which fields get entries.
 */
#include <QRandomGenerator>
#include <QTest>

#include <cmath>

#include <sqlite3.h>

#include "cloud/local/store/index.h"
#include "cloud/local/store/store.h"
#include "cloud/local/store/values.h"
#include "store_engines.h"
#include "support/test_main.h"

using namespace cloud::local;
using kit::List;
using kit::Map;
using kit::Value;

namespace {

QStringList indexPaths(const std::vector<Document> &docs) {
  QStringList out;
  for (const auto &d : docs) out << d.path;
  return out;
}

// Mixed types on purpose: ints and doubles that compare equal, strings, bools, nulls, and gaps.
Value mixed(QRandomGenerator &rng) {
  // bounded(9) gives 0 to 8, so 7 and 8 fall to the default and make the ints 0 and 1 more
  // frequent. The small ranges make equal values, and so ties, common.
  switch (rng.bounded(9)) {
    case 0: return qint64(rng.bounded(4));
    case 1: return double(rng.bounded(4));
    case 2: return rng.bounded(4) + 0.5;
    case 3: return QStringLiteral("s%1").arg(rng.bounded(3));
    case 4: return rng.bounded(2) == 1;
    case 5: return Value();
    case 6: return List{qint64(rng.bounded(3))};
    default: return qint64(rng.bounded(2));
  }
}

Map randomDocument(QRandomGenerator &rng) {
  // The number of draws depends on earlier draws, and one generator feeds document after document:
  // a draw added or moved here changes the documents that follow, even with the same seed.
  Map m;
  if (rng.bounded(6)) m["a"] = mixed(rng);
  if (rng.bounded(4)) m["b"] = qint64(rng.bounded(5));
  if (rng.bounded(3)) {
    List tags;
    for (int i = 0, n = int(rng.bounded(4)); i < n; ++i)
      tags.push_back(rng.bounded(2) ? Value(qint64(rng.bounded(3))) : Value(QStringLiteral("t%1").arg(rng.bounded(3))));
    if (rng.bounded(5) == 0) tags.push_back(1.0);  // an element equal to the int 1
    m["tags"] = tags;
  }
  switch (rng.bounded(3)) {
    case 0: m["m"] = Map{{"x", qint64(rng.bounded(3))}, {"y", mixed(rng)}}; break;
    case 1: m["m"] = qint64(7); break;  // "m.x" is out of reach here
    default: break;
  }
  if (rng.bounded(10) == 0) m["d.ot"] = qint64(1);  // not reachable through the path "d.ot"
  return m;
}

QuerySpec spec(const QString &collection, std::vector<Filter> filters, std::vector<OrderBy> order = {},
               std::optional<qint64> limit = std::nullopt, bool last = false) {
  QuerySpec q;
  q.collectionPath = collection;
  q.filters = std::move(filters);
  q.orderBy = std::move(order);
  q.limit = limit;
  q.limitToLast = last;
  return q;
}

QuerySpec group(std::vector<Filter> filters, std::vector<OrderBy> order = {}, std::optional<qint64> limit = {}) {
  QuerySpec q = spec(QString(), std::move(filters), std::move(order), limit);
  // Matches the top collection c and the ones nested as c/d3/c, but not the collection named
  // other.
  q.collectionId = "c";
  q.allDescendants = true;
  return q;
}

std::vector<std::pair<const char *, QuerySpec>> queryTable() {
  using F = FilterOp;
  auto w = Filter::where;
  // Some rows probe edges. 9007199254740992.0 is 2^53, which is also what the int 2^53 + 1 rounds
  // to as a double, so a key made from the double alone would mix the two up. No document has zzz,
  // so ordering by it has to give an empty answer from both sides.
  return {
      {"all", spec("c", {})},
      {"all limit", spec("c", {}, {}, 7)},
      {"eq int matches double", spec("c", {w("a", F::Equal, 1)})},
      {"eq double matches int", spec("c", {w("a", F::Equal, 2.0)})},
      {"eq null", spec("c", {w("a", F::Equal, Value())})},
      {"eq double beside an int", spec("c", {w("a", F::Equal, 9007199254740992.0)})},
      {"eq list value", spec("c", {w("a", F::Equal, List{qint64(1)})})},
      {"eq order limit", spec("c", {w("b", F::Equal, 2)}, {{"a", true}}, 10)},
      {"eq order limitToLast", spec("c", {w("b", F::Equal, 3)}, {{"a", false}}, 5, true)},
      {"eq plus other filters", spec("c", {w("b", F::Equal, 1), w("a", F::GreaterOrEqual, 1)}, {}, 8)},
      {"two orders", spec("c", {}, {{"b", false}, {"a", true}}, 20)},
      {"order then name", spec("c", {}, {{"b", true}, {documentIdField(), false}}, 15)},
      {"range int", spec("c", {w("a", F::Greater, 1)})},
      {"range double limit", spec("c", {w("a", F::LessOrEqual, 2.5)}, {}, 6)},
      {"range string", spec("c", {w("a", F::GreaterOrEqual, "s1")})},
      {"two-sided range", spec("c", {w("a", F::Greater, 0), w("a", F::Less, 3)}, {{"a", true}})},
      {"not equal", spec("c", {w("a", F::NotEqual, 1)}, {}, 12)},
      {"not in", spec("c", {w("b", F::NotIn, List{qint64(1), qint64(2)})})},
      {"in mixed", spec("c", {w("a", F::In, List{qint64(1), 2.5, "s2", Value()})}, {{"b", false}})},
      {"array-contains int", spec("c", {w("tags", F::ArrayContains, 1)})},
      {"array-contains any", spec("c", {w("tags", F::ArrayContainsAny, List{qint64(0), "t1", 1.0})}, {}, 9)},
      {"nested field", spec("c", {w("m.x", F::Equal, 1)}, {{"b", true}})},
      {"nested order", spec("c", {}, {{"m.y", false}}, 25)},
      {"dotted key", spec("c", {w("d.ot", F::Equal, 1)})},
      {"order by missing", spec("c", {}, {{"zzz", false}})},
      {"name filter with order", spec("c", {w(documentIdField(), F::GreaterOrEqual, "d100")}, {{"b", false}}, 10)},
      {"sub collection", spec("c/d5/c", {w("b", F::Equal, 1)})},
      {"group eq", group({w("b", F::Equal, 2)})},
      {"group order limit", group({}, {{"a", true}}, 30)},
      {"limit zero", spec("c", {w("b", F::Equal, 1)}, {}, 0)},
  };
}

}  // namespace

class StoreIndexTest : public QObject {
  Q_OBJECT

  std::unique_ptr<Database> db;
  // Declared after db, and so destroyed before it, because the store is built on a reference to
  // that database.
  std::unique_ptr<Store> store;

  void fill(QRandomGenerator &rng) {
    std::vector<Write> writes;
    for (int i = 0; i < 400; ++i) writes.push_back(Write::set(QStringLiteral("c/d%1").arg(i), randomDocument(rng)));
    // Spreads e0 to e59 over seven nested collections: i = 10 gives c/d3/c/e10. They share the
    // name c with the top collection, so a query on the path c must leave them out.
    for (int i = 0; i < 60; ++i)
      writes.push_back(Write::set(QStringLiteral("c/d%1/c/e%2").arg(i % 7).arg(i), randomDocument(rng)));
    for (int i = 0; i < 30; ++i) writes.push_back(Write::set(QStringLiteral("other/o%1").arg(i), randomDocument(rng)));
    store->commit(writes, Caller::serverRights());
  }

  // A failed check returns from this helper alone: the test is marked as failed, yet its caller
  // goes on to the next step.
  void compareAll(const char *stage) {
    for (const auto &[name, q] : queryTable()) {
      auto indexed = store->indexedQuery(q);
      // An empty optional means that the index gave no answer. That fails here, so a query the
      // index declines cannot pass unnoticed.
      QVERIFY2(indexed, name);
      QCOMPARE(indexPaths(*indexed), indexPaths(store->fullScanQuery(q)));
    }
    Q_UNUSED(stage);
  }

 private slots:
  // Rows added here are global data in Qt Test: the test functions, with their init and cleanup,
  // run once for each row.
  void initTestCase_data() { store_engines::rows(); }
  void init() {
    db = Database::openInMemory();
    store = std::make_unique<Store>(*db, store_engines::storeEngine(*db));
  }
  void cleanup() {
    store.reset();
    db.reset();
  }

  void keysFollowTheValueOrder() {
    if (store_engines::onPostgres()) QSKIP("the keys are the same for every engine");
    QRandomGenerator rng(7);
    // Some values differ in form but need equal keys, such as 0.0, -0.0 and the int 0. The double
    // written 9223372036854775807.0 is really 2^63, one above the largest int, and
    // 9007199254740993.0 is really 2^53, one below the int spelled the same. The string with a NUL
    // after the a shows whether a key marks the end of a text properly.
    List values{Value(), false, true, std::nan(""), -INFINITY, qint64(-3), -2.5, 0.0, -0.0, qint64(0), qint64(1),
                1.0, 1.5, std::numeric_limits<qint64>::max(), 9223372036854775807.0,
                std::numeric_limits<qint64>::min(), 9007199254740993.0, qint64(9007199254740993),
                kit::Timestamp{-1, 5}, kit::Timestamp{0, 0}, "", "a", QStringLiteral("a\u0000"), "ab", "b",
                QStringLiteral("\uffff"), QStringLiteral("😀"), Value::bytes(QByteArray("\x00", 1)),
                Value::bytes("a"), kit::DocRef{"a/b"}, kit::DocRef{"a/b/c/d"}, kit::DocRef{"a-/b"},
                kit::GeoPoint{1, 2}, List{}, List{qint64(1)}, List{qint64(1), "x"}, List{"a"}, Map{},
                Map{{"a", 1}}, Map{{"a", 1}, {"b", 2}}, Map{{"b", 0}}};
    for (const auto &x : values)
      for (const auto &y : values) {
        // The pairs include each value with itself and both orders of two values. compareValues
        // has to return exactly -1, 0 or 1, as its result is compared with those numbers.
        const int expected = compareValues(x, y);
        const QByteArray kx = indexKey(x), ky = indexKey(y);
        const int actual = kx < ky ? -1 : (ky < kx ? 1 : 0);
        if (actual != expected)
          QFAIL(qPrintable(QStringLiteral("%1 vs %2").arg(QString::fromLatin1(kx.toHex()), QString::fromLatin1(ky.toHex()))));
      }
  }

  // The index answers exactly as the reference engine, through fills, updates and deletes.
  void indexedMatchesFullScan() {
    QRandomGenerator rng(20240611);
    fill(rng);
    compareAll("filled");
    std::vector<Write> changes;
    // The three loops overlap, so one commit holds several writes to the same document: c/d51 is
    // replaced, then updated, then removed. The index has to reflect the last of them and keep
    // nothing for a removed document.
    for (int i = 0; i < 400; i += 3) changes.push_back(Write::set(QStringLiteral("c/d%1").arg(i), randomDocument(rng)));
    for (int i = 1; i < 400; i += 5) changes.push_back(Write::update(QStringLiteral("c/d%1").arg(i), {{"m.x", qint64(1)}, {"b", qint64(2)}}));
    for (int i = 2; i < 400; i += 7) changes.push_back(Write::remove(QStringLiteral("c/d%1").arg(i)));
    store->commit(changes, Caller::serverRights());
    compareAll("changed");
    // Updates that leave the indexed fields as they were, then a number for one that it equals as a
    // double but whose entry differs.
    const auto updateEach = [&](int first, int step, const Map &fields) {
      std::vector<Write> writes;
      // Documents with i % 7 == 2 were removed above, and an update needs a stored document, so
      // they are passed over.
      for (int i = first; i < 400; i += step)
        if (i % 7 != 2) writes.push_back(Write::update(QStringLiteral("c/d%1").arg(i), fields));
      store->commit(writes, Caller::serverRights());
    };
    updateEach(0, 4, {{"note", qint64(1)}});
    compareAll("unindexed");
    // The int 2^53 + 1 goes in first, then the double 2^53 on the same documents. Were the two
    // taken for the same number, the old entry would stay and the equality row for
    // 9007199254740992.0 would differ from the scan.
    updateEach(1, 9, {{"a", qint64(9007199254740993)}});
    updateEach(1, 9, {{"a", 9007199254740992.0}, {"note", qint64(2)}});
    compareAll("int to double");
  }

  // Cursor pages seek through the index and answer exactly as the scan does: inside a tie of equal
  // order values (placed by the document path), in both directions, from either end.
  void cursorPagesMatchFullScan() {
    QRandomGenerator rng(31337);
    fill(rng);
    using F = FilterOp;
    const QString name = documentIdField();
    auto at = [](List values, bool inclusive) { return std::optional<Bound>(Bound{std::move(values), inclusive}); };
    auto cursor = [](QuerySpec q, std::optional<Bound> start, std::optional<Bound> end) {
      q.startAt = std::move(start);
      q.endAt = std::move(end);
      return q;
    };
    // A bound with the order value alone covers a whole tie; one with an id added falls inside it.
    // The cursor is a position, not a document: d170 need not hold b = 2. Ids compare as text, so
    // d90 comes after d100. The group row gives a full path, since it spans several collections.
    const std::vector<std::pair<const char *, QuerySpec>> table{
        {"asc after a whole tie", cursor(spec("c", {}, {{"b", false}}, 10), at({qint64(2)}, false), {})},
        {"asc at a whole tie", cursor(spec("c", {}, {{"b", false}}, 10), at({qint64(2)}, true), {})},
        {"desc after inside a tie", cursor(spec("c", {}, {{"b", true}}, 10), at({qint64(2), "d170"}, false), {})},
        {"asc at inside a tie", cursor(spec("c", {}, {{"b", false}}, 15), at({qint64(2), "d150"}, true), {})},
        {"desc at inside a tie", cursor(spec("c", {}, {{"b", true}}, 15), at({qint64(3), "d150"}, true), {})},
        {"asc before, last page", cursor(spec("c", {}, {{"b", false}}, 12, true), {}, at({qint64(3), "d200"}, false))},
        {"desc end at", cursor(spec("c", {}, {{"b", true}}, 30), {}, at({qint64(1), "d50"}, true))},
        {"desc end at, last page", cursor(spec("c", {}, {{"b", true}}, 30, true), {}, at({qint64(1), "d50"}, true))},
        {"between two cursors", cursor(spec("c", {}, {{"b", false}}), at({qint64(1), "d300"}, false), at({qint64(3), "d30"}, false))},
        {"desc between, last page", cursor(spec("c", {}, {{"b", true}}, 7, true), at({qint64(4)}, false), at({qint64(1)}, true))},
        {"past the end", cursor(spec("c", {}, {{"b", false}}, 5), at({qint64(9)}, true), {})},
        {"mixed types across", cursor(spec("c", {}, {{"a", false}}, 40), at({1.0, "d90"}, false), {})},
        {"mixed types desc", cursor(spec("c", {}, {{"a", true}}, 40), at({"s1"}, true), at({false}, true))},
        {"two orders partial cursor", cursor(spec("c", {}, {{"b", false}, {"a", true}}, 20), at({qint64(2), 1}, false), {})},
        {"eq then order", cursor(spec("c", {Filter::where("b", F::Equal, 1)}, {{"a", true}}, 8), at({1, "d100"}, false), {})},
        {"eq then order, last page", cursor(spec("c", {Filter::where("b", F::Equal, 1)}, {{"a", false}}, 8, true), {}, at({2.5}, true))},
        {"contains then order", cursor(spec("c", {Filter::where("tags", F::ArrayContains, 1)}, {{"b", true}}, 9), at({qint64(3), "d222"}, false), {})},
        {"range then order", cursor(spec("c", {Filter::where("a", F::Greater, 0)}, {{"a", false}}, 11), at({1}, false), {})},
        {"by name", cursor(spec("c", {}, {{name, false}}, 5), at({"d250"}, false), {})},
        {"by name desc", cursor(spec("c", {}, {{name, true}}, 5), at({kit::DocRef{"c/d250"}}, true), {})},
        {"group", [&] { QuerySpec q = group({}, {{"b", true}}, 6); q.startAt = Bound{{qint64(2), "c/d3/c/e10"}, false}; return q; }()},
    };
    for (const auto &[label, q] : table) {
      auto indexed = store->indexedQuery(q);
      QVERIFY2(indexed, label);
      const QStringList expected = indexPaths(store->fullScanQuery(q));
      if (indexPaths(*indexed) != expected) QFAIL(qPrintable(QStringLiteral("%1: %2 vs %3").arg(label, indexPaths(*indexed).join(u','), expected.join(u','))));
    }
  }

  // A file last written by a build that indexes every field (it marks 'index_version') is indexed
  // again at open: its entries, stale for the fields this layout had not learnt, go.
  void olderLayoutIsRebuiltAtOpen() {
    if (store_engines::onPostgres()) QSKIP("SQLite's index layout");
    QRandomGenerator rng(99);
    fill(rng);
    store.reset();
    // Plants an entry for b with a value that b does not have: 1000 for c/d0 down to 601 for
    // c/d399, where real ones are 0 to 4. If these survived the reopening, range and order queries
    // on b could go wrong. A path that is not stored adds no row, as the SELECT finds none.
    for (int i = 0; i < 400; ++i)
      db->exec(QStringLiteral("INSERT OR IGNORE INTO store_index(doc, field, kind, key, parent, collection_id, path_key)"
                              " SELECT rowid, 'b', 0, x'%1', parent, collection_id, x'%2' FROM store_documents WHERE path = 'c/d%3'")
                   .arg(QString::fromLatin1(indexKey(qint64(1000 - i)).toHex()), QString::fromLatin1(pathKey(QStringLiteral("c/d%1").arg(i)).toHex()))
                   .arg(i)
                   .toUtf8()
                   .constData());
    db->exec("INSERT OR REPLACE INTO store_meta(name, value) VALUES('index_version', 2)");
    store = std::make_unique<Store>(*db);
    compareAll("reopened");
    auto q = spec("c", {Filter::where("b", FilterOp::Equal, 1)});
    QVERIFY(!store->indexedQuery(q)->empty());
  }

  // Only the fields queries ask for get entries; a field another connection learns reaches this
  // one's next commit, whose document the learnt field then finds, and one this connection learns
  // inside a group reaches the group's later commits.
  void fieldsLearntElsewhereAreWrittenHere() {
    if (store_engines::onPostgres()) QSKIP("SQLite learns its indexed fields; PostgreSQL indexes every field");
    // Opens a second connection on the same database, with a store of its own, so that one side
    // can learn a field while the other has not been asked.
    auto other = Database::openUri(db->uri());
    Store there(*other);
    store->commit({Write::set("c/first", Map{{"b", qint64(1)}, {"a", "x"}, {"tags", List{qint64(1), qint64(2)}}})}, Caller::serverRights());
    const auto entries = [&] {
      QStringList out;
      auto *st = db->acquire("SELECT DISTINCT field FROM store_index ORDER BY field");
      while (sqlite3_step(st) == SQLITE_ROW) out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
      db->release("SELECT DISTINCT field FROM store_index ORDER BY field", st);
      return out;
    };
    // The commit held three fields, but no query has asked for any of them yet, so there are no
    // entries.
    QCOMPARE(entries(), QStringList());
    const auto q = spec("c", {Filter::where("b", FilterOp::Equal, 1)});
    // This first query makes b an indexed field and must already find the document committed
    // before that, so learning has to cover stored documents too.
    QCOMPARE(indexPaths(*there.indexedQuery(q)), QStringList{"c/first"});
    store->commit({Write::set("c/second", Map{{"b", qint64(1)}, {"a", "y"}})}, Caller::serverRights());
    QCOMPARE(indexPaths(*there.indexedQuery(q)), (QStringList{"c/first", "c/second"}));
    QCOMPARE(indexPaths(*store->indexedQuery(q)), (QStringList{"c/first", "c/second"}));
    QCOMPARE(entries(), QStringList{"b"});

    // A field learnt by a query in the middle of a group is written by the group's later commits.
    const auto byA = spec("c", {Filter::where("a", FilterOp::Equal, "w")});
    store->beginGroup();
    store->commit({Write::set("c/third", Map{{"a", "w"}})}, Caller::serverRights());
    // Runs inside the open group: the answer has to include the group's own c/third, although no
    // query had asked for the field a when that was written.
    QCOMPARE(indexPaths(*store->indexedQuery(byA)), QStringList{"c/third"});
    store->commit({Write::set("c/fourth", Map{{"a", "w"}})}, Caller::serverRights());
    store->endGroup();
    // Asked through the other connection once the group has ended; fourth comes before third
    // because ties fall to the path.
    QCOMPARE(indexPaths(*there.indexedQuery(byA)), (QStringList{"c/fourth", "c/third"}));
  }
};

TALVIK_TEST(StoreIndexTest)
#include "tst_index.moc"
