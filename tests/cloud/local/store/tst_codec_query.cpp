/*
 * Checks how field values survive being written to bytes and read back, how values of different
 * types sort, and what a query returns. No database is opened: the query tests hand runQuery a
 * vector of documents and compare the ids it gives back, in order. The three test classes share no
 * state, but their rules meet in one point: the codec keeps 1 and 1.0 apart, while the value order
 * and the equality filters hold them equal.
 */
#include <QTest>

#include <cmath>

#include "cloud/firestore/firestore_error.h"
#include "cloud/local/store/codec.h"
#include "cloud/local/store/query.h"
#include "cloud/local/store/values.h"
#include "support/test_main.h"

using namespace cloud::local;
using kit::List;
using kit::Map;
using kit::Value;

namespace {

// Deep identity: equal values of the same types at every level, maps in the same key order.
bool identical(const Value &a, const Value &b) {
  // Types come first because a codec that turned 100.0 into the int 100 has to fail here, even
  // though the two count as equal in the value order.
  if (a.type() != b.type()) return false;
  // NaN is unequal to itself under ==, so two NaNs are matched by hand.
  if (a.isDouble()) return std::isnan(a.toDouble()) ? std::isnan(b.toDouble()) : a.toDouble() == b.toDouble();
  if (a.isList()) {
    if (a.toList().size() != b.toList().size()) return false;
    for (size_t i = 0; i < a.toList().size(); ++i)
      if (!identical(a.toList()[i], b.toList()[i])) return false;
    return true;
  }
  if (a.isMap()) {
    if (a.toMap().keys() != b.toMap().keys()) return false;
    for (const auto &e : a.toMap())
      if (!identical(e.value, b.toMap()[e.key])) return false;
    return true;
  }
  return a == b;
}

Document doc(const QString &path, Map data) { return Document{path, std::move(data), {}, {}, 1}; }

// Keeps the order of the result, so comparing with a list of ids checks sorting as well as
// membership.
QStringList queryIds(const std::vector<Document> &docs) {
  QStringList out;
  for (const auto &d : docs) out << d.id();
  return out;
}
}  // namespace

class CodecQueryTest : public QObject {
  Q_OBJECT
 private slots:
  void roundTrip_data() {
    QTest::addColumn<Value>("value");
    QTest::newRow("null") << Value();
    QTest::newRow("bools") << Value(List{true, false});
    QTest::newRow("int extremes") << Value(List{qint64(0), qint64(-1), std::numeric_limits<qint64>::max(),
                                                std::numeric_limits<qint64>::min()});
    QTest::newRow("integral double stays double") << Value(100.0);
    QTest::newRow("doubles") << Value(List{-0.5, 1e308, std::nan(""), -INFINITY});
    // The text goes on after a NUL character; a reader that took NUL for the end would lose the
    // last word.
    QTest::newRow("unicode string") << Value(QStringLiteral("Ẹ ṣé 😀 \u0000 end"));
    // The length is passed explicitly because the first byte is zero: taken as a C string, the
    // array would be empty.
    QTest::newRow("bytes") << Value::bytes(QByteArray("\x00\xff\x10", 3));
    QTest::newRow("timestamp ns") << Value(kit::Timestamp{-5, 999'999'999});
    QTest::newRow("geo") << Value(kit::GeoPoint{6.5244, 3.3792});
    QTest::newRow("reference") << Value(kit::DocRef{"users/abc"});
    QTest::newRow("nested map order") << Value(Map{{"z", 1}, {"a", Map{{"y", List{1, 2.0, "x"}}, {"b", Map{}}}}});
    QTest::newRow("empty list") << Value(List{});
  }
  void roundTrip() {
    QFETCH(Value, value);
    Value back = decodeValue(encodeValue(value));
    QVERIFY2(identical(value, back), qPrintable(value.debugString() + " -> " + back.debugString()));
  }

  void malformedAndSentinelsAreErrors() {
    QByteArray good = encodeValue(Map{{"a", "text"}});
    try {
      decodeValue(good.left(good.size() - 2));
      QFAIL("truncated input decoded");
    } catch (const cloud::FirestoreError &e) {
      QCOMPARE(e.code(), QStringLiteral("internal"));
    }
    try {
      // The sentinel sits inside a map, so the refusal has to come from the walk through nested
      // values.
      encodeValue(Map{{"a", kit::Sentinel{kit::Sentinel::Kind::ServerTimestamp, nullptr}}});
      QFAIL("a sentinel was stored");
    } catch (const cloud::FirestoreError &e) {
      QCOMPARE(e.code(), QStringLiteral("invalid-argument"));
    }
  }

  // The writer refuses exactly what the reader would refuse, and a document beyond the store's limits.
  void writerKeepsToWhatCanBeReadBack() {
    // Turns the outcome into a string that QCOMPARE can show: the error's code, or "stored" when
    // nothing was thrown, also for a decode. Other exception types pass through.
    const auto refused = [](const std::function<void()> &write) {
      try {
        write();
      } catch (const cloud::FirestoreError &e) {
        return e.code();
      }
      return QStringLiteral("stored");
    };
    Value deepest = "bottom";  // as a document's field, it sits at the deepest level the reader takes
    // Wraps the text maxNesting - 1 times, in a list for odd i and a map for even i, so both kinds
    // count towards the depth. Were maxNesting 4, this would give a list in a map in a list.
    for (int i = 1; i < maxNesting; ++i) deepest = i % 2 ? Value(List{deepest}) : Value(Map{{"m", deepest}});
    const Map fields{{"f", deepest}};
    QVERIFY(identical(decodeMap(encodeDocument(fields)), fields));
    // One level more: the reader's refusal of hand-made bytes, and the writer's.
    const QByteArray deeper = QByteArray("\x01\x01" "g\x0b", 4) + encodeMap(fields);
    QCOMPARE(refused([&] { decodeMap(deeper); }), QStringLiteral("internal"));
    // This value and the next both hold maxNesting + 1 containers: here the document's map, the
    // map under g and the wraps, there a list, a map and the wraps.
    QCOMPARE(refused([&] { encodeDocument({{"g", fields}}); }), QStringLiteral("invalid-argument"));
    QCOMPARE(refused([&] { encodeValue(List{Map{{"f", deepest}}}); }), QStringLiteral("invalid-argument"));
    // Nanoseconds run from 0 to 999,999,999; these are the nearest values outside on either side.
    for (qint32 ns : {-1, 1'000'000'000})
      QCOMPARE(refused([&] { encodeValue(kit::Timestamp{5, ns}); }), QStringLiteral("invalid-argument"));

    const qsizetype half = maxDocumentBytes / 2;
    // Encoding a text of half the limit shows how many bytes go to everything but the text; what
    // remains is room for it. With a limit of 1000 and 510 bytes for a text of 500, room would be
    // 990. The extra bytes must be as many for the longer text, which the next check confirms.
    const qsizetype room = maxDocumentBytes - (encodeDocument({{"t", QString(half, u'x')}}).size() - half);
    QCOMPARE(encodeDocument({{"t", QString(room, u'x')}}).size(), maxDocumentBytes);
    QCOMPARE(refused([&] { encodeDocument({{"t", QString(room + 1, u'x')}}); }), QStringLiteral("invalid-argument"));
    // The limit is in bytes, and k takes one byte in UTF-8. Using the name in a nested map shows
    // that the limit reaches below the top level.
    const QString longest(maxFieldNameBytes, u'k');
    QCOMPARE(refused([&] { encodeDocument({{"m", Map{{longest, 1}}}}); }), QStringLiteral("stored"));
    QCOMPARE(refused([&] { encodeDocument({{"m", Map{{longest + u'k', 1}}}}); }), QStringLiteral("invalid-argument"));
  }
};

class ValueOrderTest : public QObject {
  Q_OBJECT
 private slots:
  // The order of types is null, booleans, numbers, timestamps, strings, bytes, references, geo
  // points, lists, maps. Ints and doubles share one number line with NaN below minus infinity, and
  // maps are judged by key before value: {a: 2} comes before {b: 0}.
  void crossTypeOrder() {
    // Each value sorts strictly before the next.
    const List ascending{Value(),
                         false,
                         true,
                         std::nan(""),
                         -INFINITY,
                         qint64(-3),
                         2.5,
                         qint64(3),
                         std::numeric_limits<qint64>::max(),
                         kit::Timestamp{1, 0},
                         kit::Timestamp{1, 1},
                         "",
                         "a",
                         "b",
                         QStringLiteral("\uffff"),
                         QStringLiteral("😀"),  // a surrogate pair is above U+FFFF in UTF-8 order
                         Value::bytes("a"),
                         Value::bytes("ab"),
                         kit::DocRef{"a/b"},
                         kit::DocRef{"a/b/c/d"},
                         kit::DocRef{"a0/b"},
                         kit::GeoPoint{1, 2},
                         kit::GeoPoint{1, 3},
                         List{},
                         List{1, 2},
                         List{2},
                         Map{},
                         Map{{"a", 1}},
                         Map{{"a", 2}},
                         Map{{"b", 0}}};
    for (size_t i = 0; i + 1 < ascending.size(); ++i) {
      QVERIFY2(compareValues(ascending[i], ascending[i + 1]) < 0,
               qPrintable(ascending[i].debugString() + " < " + ascending[i + 1].debugString()));
      QVERIFY(compareValues(ascending[i + 1], ascending[i]) > 0);
    }
    QCOMPARE(compareValues(1, 1.0), 0);
    // NaN has to equal itself here, unlike under IEEE rules, or a sort by this comparison would
    // have no consistent order.
    QCOMPARE(compareValues(std::nan(""), std::nan("")), 0);
    QCOMPARE(compareValues(Map{{"a", 1}, {"b", 2}}, Map{{"b", 2}, {"a", 1}}), 0);
    // Exact at the edge of double precision: 2^53 + 1 is above the double 2^53.
    QVERIFY(compareValues(qint64(9007199254740993), 9007199254740992.0) > 0);
  }
};

class QueryEngineTest : public QObject {
  Q_OBJECT
  std::vector<Document> people() {
    // The age field takes the forms a filter must tell apart: int, double, string, null (e) and
    // missing (f). Document g has a matching age but lies in another collection, so it must not
    // turn up.
    return {
        doc("people/a", {{"age", 30}, {"name", "Ada"}, {"tags", List{"x", "y"}}, {"address", Map{{"city", "Lagos"}}}}),
        doc("people/b", {{"age", 30.0}, {"name", "Bola"}, {"tags", List{"y"}}}),
        doc("people/c", {{"age", 25}, {"name", "Chi"}, {"address", Map{{"city", "Abuja"}}}}),
        doc("people/d", {{"age", "thirty"}, {"name", "Dayo"}, {"tags", List{}}}),
        doc("people/e", {{"name", "Emeka"}, {"age", Value()}}),
        doc("people/f", {{"name", "Femi"}}),
        doc("other/g", {{"age", 30}}),
    };
  }
  QuerySpec on(std::vector<Filter> filters) {
    QuerySpec q;
    q.collectionPath = "people";
    q.filters = std::move(filters);
    return q;
  }

 private slots:
  void filters_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("op");
    QTest::addColumn<Value>("value");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("== int matches double") << "age" << "==" << Value(30) << QStringList{"a", "b"};
    QTest::newRow("== double matches int") << "age" << "==" << Value(30.0) << QStringList{"a", "b"};
    QTest::newRow("== null") << "age" << "==" << Value() << QStringList{"e"};
    // The string in d counts as different from 30, so d stays; e has null and f has no age, and
    // neither is returned.
    QTest::newRow("!= skips missing and null") << "age" << "!=" << Value(30) << QStringList{"c", "d"};
    QTest::newRow("< numbers only") << "age" << "<" << Value(30) << QStringList{"c"};
    // Results come sorted by the field of the range, 25 before 30, and the tie between 30 and 30.0
    // falls to the id.
    QTest::newRow("<=") << "age" << "<=" << Value(30) << QStringList{"c", "a", "b"};
    QTest::newRow(">= strings only") << "age" << ">=" << Value("a") << QStringList{"d"};
    QTest::newRow("> nothing above") << "age" << ">" << Value(30) << QStringList{};
    QTest::newRow("in") << "age" << "in" << Value(List{25, "thirty"}) << QStringList{"c", "d"};
    QTest::newRow("not-in skips missing") << "age" << "not-in" << Value(List{30}) << QStringList{"c", "d"};
    QTest::newRow("array-contains") << "tags" << "array-contains" << Value("y") << QStringList{"a", "b"};
    QTest::newRow("array-contains-any")
        << "tags" << "array-contains-any" << Value(List{"x", "z"}) << QStringList{"a"};
    QTest::newRow("dotted path") << "address.city" << "==" << Value("Abuja") << QStringList{"c"};
    QTest::newRow("document id ==") << documentIdField() << "==" << Value("c") << QStringList{"c"};
    QTest::newRow("document id in")
        << documentIdField() << "in" << Value(List{"a", kit::DocRef{"people/f"}}) << QStringList{"a", "f"};
    QTest::newRow("document id >") << documentIdField() << ">" << Value("d") << QStringList{"e", "f"};
  }
  void filters() {
    QFETCH(QString, field);
    QFETCH(QString, op);
    QFETCH(Value, value);
    QFETCH(QStringList, expected);
    auto out = runQuery(on({Filter::where(field, filterOpFromString(op), value)}), people());
    QCOMPARE(queryIds(out), expected);
  }

  void compositeFilters() {
    // c passes by age, and e because Emeka lies between E and F. Femi sorts after F, so f passes
    // neither branch.
    auto q = on({Filter::anyOf({Filter::where("age", FilterOp::Equal, 25),
                                Filter::allOf({Filter::where("name", FilterOp::GreaterOrEqual, "E"),
                                               Filter::where("name", FilterOp::Less, "F")})})});
    QCOMPARE(queryIds(runQuery(q, people())), (QStringList{"c", "e"}));
  }

  void orderingAndLimits() {
    QuerySpec q = on({});
    q.orderBy = {{"age", true}, {"name", false}};
    // Missing ordered fields exclude f; cross-type order puts the string first when descending.
    QCOMPARE(queryIds(runQuery(q, people())), (QStringList{"d", "a", "b", "c", "e"}));
    q.limit = 2;
    QCOMPARE(queryIds(runQuery(q, people())), (QStringList{"d", "a"}));
    // The last two are picked from the end but returned in the query's own order.
    q.limitToLast = true;
    QCOMPARE(queryIds(runQuery(q, people())), (QStringList{"c", "e"}));
    // With a reader's rights deciding last: what it may not read takes no place in the page, and the
    // rights are asked only as far as the page reaches, from the end for the last n.
    QStringList asked;
    const auto notAOrE = [&](Document &d) {
      asked << d.id();
      return d.id() != "a" && d.id() != "e";
    };
    q.limitToLast = false;
    // d is taken, a refused, b taken, and the page of two is full, so c and e are never asked
    // about.
    QCOMPARE(queryIds(runQuery(q, people(), notAOrE)), (QStringList{"d", "b"}));
    QCOMPARE(asked, (QStringList{"d", "a", "b"}));
    asked.clear();
    q.limitToLast = true;
    // From the end, e is refused, then c and b fill the page, which comes back in query order.
    QCOMPARE(queryIds(runQuery(q, people(), notAOrE)), (QStringList{"b", "c"}));
    QCOMPARE(asked, (QStringList{"e", "c", "b"}));
    q.limit.reset();
    q.limitToLast = false;
    QCOMPARE(queryIds(runQuery(q, people(), notAOrE)), (QStringList{"d", "b", "c"}));
    // A limit of zero means no results, unlike the unset limit just before.
    q.limit = 0;
    QCOMPARE(queryIds(runQuery(q, people(), notAOrE)), QStringList{});
    // Ties are broken by document id in the direction of the last ordering.
    QuerySpec tie = on({Filter::where("age", FilterOp::Equal, 30)});
    tie.orderBy = {{"age", true}};
    QCOMPARE(queryIds(runQuery(tie, people())), (QStringList{"b", "a"}));
  }

  void cursors() {
    QuerySpec q = on({Filter::where("age", FilterOp::GreaterOrEqual, 0)});
    q.orderBy = {{"age", false}};
    // Order: c(25) a(30) b(30.0).
    q.startAt = Bound{{30}, true};
    // The flag says whether the position itself belongs to the range. A cursor with the age alone
    // stands for the whole tie, so both documents at 30 are in, and with false below both are out.
    QCOMPARE(queryIds(runQuery(q, people())), (QStringList{"a", "b"}));
    q.startAt = Bound{{30}, false};
    QCOMPARE(queryIds(runQuery(q, people())), (QStringList{}));
    // A document cursor: its ordered values plus its id.
    q.startAt = Bound{{30, "a"}, false};
    QCOMPARE(queryIds(runQuery(q, people())), (QStringList{"b"}));
    q.startAt.reset();
    // With the id added, the cursor can part a from b although their ages are equal.
    q.endAt = Bound{{30, "a"}, true};
    QCOMPARE(queryIds(runQuery(q, people())), (QStringList{"c", "a"}));
    q.endAt = Bound{{30}, false};
    QCOMPARE(queryIds(runQuery(q, people())), (QStringList{"c"}));
  }

  void collectionGroup() {
    std::vector<Document> docs{doc("chats/1/messages/m1", {{"n", 1}}), doc("chats/2/messages/m2", {{"n", 2}}),
                               doc("messages/m0", {{"n", 0}}), doc("chats/1/other/m3", {{"n", 3}}),
                               doc("a/b/c/d/messages/m4", {{"n", 4}})};
    // Leaves collectionPath empty: the match is on the name of the collection that holds the
    // document, at any depth, so m0 and the deep m4 are in and m3 is out.
    QuerySpec q;
    q.collectionId = "messages";
    q.allDescendants = true;
    q.orderBy = {{"n", false}};
    QCOMPARE(queryIds(runQuery(q, docs)), (QStringList{"m0", "m1", "m2", "m4"}));
  }

  void invalidQueries() {
    // Gives false both when the query is accepted and when the error has another code.
    auto expectInvalid = [](const QuerySpec &q) {
      try {
        validateQuery(q);
        return false;
      } catch (const cloud::FirestoreError &e) {
        return e.code() == QLatin1String("invalid-argument");
      }
    };
    List many;
    for (int i = 0; i < 31; ++i) many.push_back(i);
    QVERIFY(expectInvalid(on({Filter::where("age", FilterOp::In, many)})));
    QVERIFY(expectInvalid(on({Filter::where("age", FilterOp::NotIn, List{})})));
    QuerySpec last = on({});
    last.limit = 1;
    last.limitToLast = true;
    QVERIFY(expectInvalid(last));
    QuerySpec badPath;
    badPath.collectionPath = "people/a";
    QVERIFY(expectInvalid(badPath));
    // Takes the list from 31 values to 30, the most that passes. The call below stands outside
    // expectInvalid, so an exception from it would fail the test.
    many.pop_back();
    validateQuery(on({Filter::where("age", FilterOp::In, many)}));  // 30 is fine
  }
};

TALVIK_TEST(CodecQueryTest)
TALVIK_TEST(ValueOrderTest)
TALVIK_TEST(QueryEngineTest)
#include "tst_codec_query.moc"
