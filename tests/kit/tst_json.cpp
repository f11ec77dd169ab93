/*
 * Holds the JSON codec to exact text when encoding, and to exact types, key order and error
 * offsets when decoding. Most tests are tables: a _data slot supplies rows and the slot of the
 * same name runs once per row. Decoded values are compared through typed() as well as with ==, and
 * bad input goes through expectFailure(), which demands a FormatError at a given offset. Offsets
 * count bytes for a QByteArray and UTF-16 units for a QString. The remaining tests cover the
 * nesting limit, round trips, damaged documents and values that JSON cannot hold.
 */
#include "kit/json.h"
#include "support/test_main.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace kit;

namespace {
// Builds a string of one UTF-16 unit, which is how a surrogate without its partner gets into a
// test; UTF-8 literals cannot express one.
QString lone(char16_t unit) { return QString(QChar(unit)); }

// The typed form of a value: tells ints from doubles, -0.0 from 0.0 and one key order from another.
QString typed(const Value &v) {
  switch (v.type()) {
    case Value::Type::Double:
      // The sign is read with signbit because -0.0 == 0.0 holds, so an ordinary comparison would
      // miss it. Seventeen significant digits are enough to tell any two doubles apart.
      return QStringLiteral("double(%1%2)").arg(std::signbit(v.toDouble()) ? "-" : "+").arg(std::fabs(v.toDouble()), 0, 'g', 17);
    case Value::Type::List: {
      QStringList parts;
      for (const Value &e : v.toList()) parts << typed(e);
      return "[" + parts.join(",") + "]";
    }
    // Entries are joined in the map's own iteration order and not sorted, so {b,a} and {a,b} give
    // different texts.
    case Value::Type::Map: {
      QStringList parts;
      for (const auto &e : v.toMap()) parts << e.key + ":" + typed(e.value);
      return "{" + parts.join(",") + "}";
    }
    default: return v.debugString();
  }
}

// Expects decoding to fail at the given offset.
void expectFailure(const std::function<Value()> &decode, qint64 offset) {
  try {
    const Value v = decode();
    QFAIL(qPrintable(QStringLiteral("decoded to %1").arg(v.debugString())));
  } catch (const FormatError &e) {
    QCOMPARE(e.offset(), offset);
  }
}

// For example, two levels of "[" and "]" give "[[]]". The result is balanced, so a failure comes
// from the depth and not from a missing bracket.
QByteArray deep(int levels, const QByteArray &open, const QByteArray &close) {
  return open.repeated(levels) + close.repeated(levels);
}
}  // namespace

class JsonTest : public QObject {
  Q_OBJECT
 private slots:
  void encodesExactText_data() {
    QTest::addColumn<Value>("value");
    QTest::addColumn<QByteArray>("text");
    const qint64 maxInt = std::numeric_limits<qint64>::max();
    const qint64 minInt = std::numeric_limits<qint64>::min();
    QTest::newRow("insertion order") << Value(Map{{"b", 1}, {"a", 2}, {"c", Map{}}}) << QByteArray("{\"b\":1,\"a\":2,\"c\":{}}");
    QTest::newRow("nested, no whitespace")
        << Value(Map{{"a", List{1, Map{{"b", nullptr}}, List{}}}, {"t", true}, {"f", false}})
        << QByteArray("{\"a\":[1,{\"b\":null},[]],\"t\":true,\"f\":false}");
    QTest::newRow("ints") << Value(List{0, -5, maxInt, minInt}) << QByteArray("[0,-5,9223372036854775807,-9223372036854775808]");
    // A double without a fraction keeps ".0", so that it decodes as a double again and not as an
    // int.
    QTest::newRow("integral doubles") << Value(List{100.0, 0.0, -0.0, -3.0}) << QByteArray("[100.0,0.0,-0.0,-3.0]");
    QTest::newRow("large integral double") << Value(1e20) << QByteArray("100000000000000000000.0");
    // The shortest digits that identify the double are written first, 17 of them here, and zeros
    // fill the places up to the decimal point.
    QTest::newRow("integral double, shortest digits") << Value(123456789012345678901.0) << QByteArray("123456789012345680000.0");
    // From 1e21 upwards the exponent form is used, with a plus sign and no ".0"; the exponent
    // alone marks it as a double.
    QTest::newRow("1e21") << Value(1e21) << QByteArray("1e+21");
    QTest::newRow("2.5e21") << Value(2.5e21) << QByteArray("2.5e+21");
    QTest::newRow("max double") << Value(std::numeric_limits<double>::max()) << QByteArray("1.7976931348623157e+308");
    QTest::newRow("fractions") << Value(List{123.456, 0.1, -1.5, 0.1 + 0.2, 1.0 / 3})
                               << QByteArray("[123.456,0.1,-1.5,0.30000000000000004,0.3333333333333333]");
    // The lower switch lies just under 1e-6: 0.000001 is written out, while 1.5e-7 in the next row
    // takes an exponent.
    QTest::newRow("1e-6 stays decimal") << Value(List{0.000001, 0.0000015, 0.00000123})
                                        << QByteArray("[0.000001,0.0000015,0.00000123]");
    QTest::newRow("below 1e-6 takes an exponent") << Value(List{1.5e-7, 1e-7, -2.25e-10})
                                                  << QByteArray("[1.5e-7,1e-7,-2.25e-10]");
    QTest::newRow("smallest denormal") << Value(5e-324) << QByteArray("5e-324");
    // Quotes, backslashes and control characters below 0x20 are escaped, the short forms being
    // used where they exist. DEL (0x7f) and the slash go out as they are.
    QTest::newRow("escapes") << Value(QString::fromUtf8("q\" b\\ \b\f\n\r\t \x01\x1f\x7f /"))
                             << QByteArray("\"q\\\" b\\\\ \\b\\f\\n\\r\\t \\u0001\\u001f" "\x7f" " /\"");
    QTest::newRow("non-ASCII and emoji unescaped") << Value(QString::fromUtf8("héllo Ẹ̀ 😀 𞤀"))
                                                   << QByteArray("\"h\xc3\xa9llo \xe1\xba\xb8\xcc\x80 \xf0\x9f\x98\x80 \xf0\x9e\xa4\x80\"");
    QTest::newRow("lone high surrogate") << Value(lone(0xD800) + "x") << QByteArray("\"\\ud800x\"");
    QTest::newRow("lone low surrogate") << Value("x" + lone(0xDFFF)) << QByteArray("\"x\\udfff\"");
    // Low before high is not a pair, so both units are escaped separately.
    QTest::newRow("reversed pair") << Value(lone(0xDC00) + lone(0xD83D)) << QByteArray("\"\\udc00\\ud83d\"");
    QTest::newRow("escaped key") << Value(Map{{"a\"b\n", 1}}) << QByteArray("{\"a\\\"b\\n\":1}");
    QTest::newRow("empty string") << Value("") << QByteArray("\"\"");
  }
  void encodesExactText() {
    QFETCH(Value, value);
    QFETCH(QByteArray, text);
    QCOMPARE(json::encode(value), text);
    QCOMPARE(json::encodeToString(value), QString::fromUtf8(text));
  }

  void decodes_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Value>("expected");
    const qint64 maxInt = std::numeric_limits<qint64>::max();
    const qint64 minInt = std::numeric_limits<qint64>::min();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("int") << QByteArray("5") << Value(5);
    QTest::newRow("5.0 is a double") << QByteArray("5.0") << Value(5.0);
    QTest::newRow("5e0 is a double") << QByteArray("5e0") << Value(5.0);
    QTest::newRow("1E2") << QByteArray("1E2") << Value(100.0);
    QTest::newRow("exponent signs") << QByteArray("[1e+2,25E-1]") << Value(List{100.0, 2.5});
    // Ints have no negative zero, so the sign is lost here; with a fraction, as in the next row,
    // the value is a double and keeps it.
    QTest::newRow("-0 is int 0") << QByteArray("-0") << Value(0);
    QTest::newRow("-0.0 is a negative zero") << QByteArray("-0.0") << Value(-0.0);
    QTest::newRow("int64 bounds") << QByteArray("[9223372036854775807,-9223372036854775808]") << Value(List{maxInt, minInt});
    // One step past either int64 bound moves to double instead of failing. The digits may then be
    // rounded: -9223372036854775809 becomes -9223372036854775808.0.
    QTest::newRow("beyond int64 is a double") << QByteArray("[9223372036854775808,-9223372036854775809,12345678901234567890123]")
                                             << Value(List{9223372036854775808.0, -9223372036854775808.0, 1.2345678901234568e22});
    // Accepted on reading although encode() refuses infinities, so such a value cannot be written
    // back.
    QTest::newRow("overflow to infinity") << QByteArray("[1e400,-1e400]") << Value(List{inf, -inf});
    // Underflow keeps the sign: -0.000001e-330 is too small for a double and becomes -0.0.
    QTest::newRow("underflow to zero") << QByteArray("[1e-400,-0.000001e-330]") << Value(List{0.0, -0.0});
    QTest::newRow("shortest doubles") << QByteArray("[0.1,1.7976931348623157e308,5e-324]")
                                      << Value(List{0.1, std::numeric_limits<double>::max(), 5e-324});
    QTest::newRow("whitespace around") << QByteArray(" \t\r\n[ 1 , { \"a\" : 2 } ]\n ") << Value(List{1, Map{{"a", 2}}});
    QTest::newRow("key order") << QByteArray("{\"b\":1,\"a\":2,\"c\":3}") << Value(Map{{"b", 1}, {"a", 2}, {"c", 3}});
    // The repeated key overwrites the value in place, so "a" stays ahead of "b" but holds 3.
    QTest::newRow("duplicate keeps first place, last value") << QByteArray("{\"a\":1,\"b\":2,\"a\":3}")
                                                            << Value(Map{{"a", 3}, {"b", 2}});
    QTest::newRow("literals") << QByteArray("[true,false,null]") << Value(List{true, false, nullptr});
    QTest::newRow("empty containers") << QByteArray("[{},[],\"\"]") << Value(List{Map{}, List{}, ""});
    QTest::newRow("simple escapes") << QByteArray("\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"") << Value("\"\\/\b\f\n\r\t");
    // The NUL is appended as a QChar because fromUtf8 on a C string would stop at it.
    QTest::newRow("unicode escapes and pair") << QByteArray("\"\\u00e9\\u00C9\\ud83d\\ude00\\u0000\"")
                                              << Value(QString::fromUtf8("éÉ😀") + QChar(0));
    QTest::newRow("lone surrogate escapes") << QByteArray("[\"\\ud800x\",\"\\udc00\",\"\\ude00\\ud83d\"]")
                                            << Value(List{lone(0xD800) + "x", lone(0xDC00), lone(0xDE00) + lone(0xD83D)});
    QTest::newRow("raw UTF-8") << QByteArray("\"h\xc3\xa9llo \xe2\x82\xac \xf0\x9f\x98\x80\"") << Value(QString::fromUtf8("héllo € 😀"));
    QTest::newRow("non-ASCII key") << QByteArray("{\"\xc3\xa9\":1}") << Value(Map{{QString::fromUtf8("é"), 1}});
  }
  void decodes() {
    QFETCH(QByteArray, text);
    QFETCH(Value, expected);
    const Value v = json::decode(text);
    // Compared as typed text first, which shows both forms on a failure and catches a wrong number
    // type, zero sign or key order.
    QCOMPARE(typed(v), typed(expected));
    QVERIFY(v == expected);
  }

  void acceptsNestingUpTo512() {
    // The innermost "[]" is the only place where that pair occurs, so the replacement puts one map
    // inside 511 lists and makes 512 levels of mixed kinds.
    Value v = json::decode(deep(511, "[", "]").replace("[]", "[{}]"));
    int depth = 0;
    // Walks down the first elements until it meets the map, so the count covers the lists alone.
    for (const Value *level = &v; level->isList(); level = &level->toList().front()) ++depth;
    QCOMPARE(depth, 511);
    QCOMPARE(json::encode(v), deep(511, "[", "]").replace("[]", "[{}]"));
  }

  void roundTrips() {
    Map big;
    // Keys run from key39 down to key0, so insertion order differs from sorted order. Multiples of
    // three become doubles and the rest ints: key39 holds 0.5 and key38 holds 1.
    for (int i = 0; i < 40; ++i) big.insert(QStringLiteral("key%1").arg(39 - i), i % 3 ? Value(i) : Value(i + 0.5));
    const Value v = Map{{"text", QString::fromUtf8("Ẹ kú àárọ̀ 👩🏽‍💻 \"q\" \\ \n") + lone(0xD800)},
                        {"n", List{0, -1, 100.0, -0.0, 1.5e-7, 1e21, 123.456, std::numeric_limits<qint64>::min()}},
                        {"nested", Map{{"z", Map{{"y", List{List{Map{}}}}}}, {"a", nullptr}}},
                        {"big", big},
                        {"flags", List{true, false}}};
    const QByteArray text = json::encode(v);
    const Value back = json::decode(text);
    QCOMPARE(typed(back), typed(v));
    // Encoding the decoded value must give the same bytes, so stored text does not change by being
    // read and written again.
    QCOMPARE(json::encode(back), text);
    QCOMPARE(back["big"].toMap().keys(), big.keys());
    // Decoding from UTF-16 gives the same value.
    QCOMPARE(typed(json::decode(json::encodeToString(v))), typed(v));
  }

  void decodesUtf16Input() {
    // A QString may hold a raw lone surrogate: it is kept, and offsets count UTF-16 units.
    const QString text = "[\"" + lone(0xD83D) + QString::fromUtf8("😀é\"]");
    // The first unit is a high surrogate followed by another high one, so it must stay alone and
    // leave the emoji's own pair intact.
    QCOMPARE(json::decode(text).at(0).toString(), lone(0xD83D) + QString::fromUtf8("😀é"));
    // The emoji takes two UTF-16 units, which puts the closing bracket at 6; counted in UTF-8
    // bytes it would be at 8.
    expectFailure([] { return json::decode(QString::fromUtf8("[\"😀\",]")); }, 6);
    expectFailure([] { return json::decode(QString::fromUtf8("\"é\n\"")); }, 2);
    QCOMPARE(typed(json::decode(QStringLiteral(" {\"a\":[1.0,2,\"\\u00e9\"]} "))), typed(Value(Map{{"a", List{1.0, 2, "é"}}})));
  }

  void rejectsInvalidInput_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("offset");
    // The offset names the first position at which the text can no longer be valid; for input that
    // merely stops too early, that is its length.
    auto row = [](const char *name, const QByteArray &text, qint64 offset) { QTest::newRow(name) << text << offset; };
    // truncated
    row("empty", "", 0);
    row("only whitespace", "   ", 3);
    row("open list", "[1,2", 4);
    row("open map after colon", "{\"a\":", 5);
    row("open map after key", "{\"a\"", 4);
    row("open string", "\"abc", 4);
    row("string ends in backslash", "\"\\", 2);
    row("truncated \\u", "\"\\u12", 5);
    // literals
    row("short true", "tru", 3);
    row("bad true", "trux", 3);
    row("bad false", "fals e", 4);
    row("bad null", "nul1", 3);
    row("capitalised", "True", 0);
    row("NaN", "NaN", 0);
    row("Infinity", "Infinity", 0);
    // The minus is accepted as the start of a number, so the error falls on the letter after it,
    // unlike in the row above.
    row("-Infinity", "-Infinity", 1);
    // numbers
    row("leading zero", "01", 1);
    row("negative leading zero", "-01", 2);
    row("bare minus", "-", 1);
    row("minus letter", "-a", 1);
    row("plus sign", "+1", 0);
    row("leading dot", ".5", 0);
    row("trailing dot", "1.", 2);
    row("dot before exponent", "1.e5", 2);
    row("empty exponent", "1e", 2);
    row("signed empty exponent", "1e+", 3);
    row("hex", "0x10", 1);
    row("number in list then junk", "[1.5x]", 4);
    // strings
    row("unknown escape", "\"\\x\"", 2);
    row("bad hex digit", "\"\\u12G4\"", 5);
    row("short \\u escape", "\"\\u12\"", 5);
    row("tab inside string", "\"a\tb\"", 2);
    row("newline inside string", "\"a\nb\"", 2);
    // The length is passed explicitly, since the text would otherwise end at the NUL.
    row("NUL inside string", QByteArray("\"a\0\"", 4), 2);
    row("single quotes", "['a']", 1);
    // UTF-8
    row("invalid byte", "\"\xff\"", 1);
    row("stray continuation", "\"a\x80\"", 2);
    // For broken UTF-8 the offset is that of the sequence's first byte, even where the fault shows
    // later: here the "(" at 2 breaks the sequence begun at 1.
    row("missing continuation", "\"\xc3(\"", 1);
    row("overlong 2-byte", "\"\xc0\xaf\"", 1);
    row("overlong 3-byte", "\"\xe0\x80\xaf\"", 1);
    row("encoded surrogate", "\"\xed\xa0\x80\"", 1);
    row("above U+10FFFF", "\"\xf4\x90\x80\x80\"", 1);
    row("truncated sequence at end", "\"ab\xe2\x82", 3);
    // A byte order mark is not skipped. The literal is split because "\xbf1" would be read as one
    // longer hex escape.
    row("byte order mark", "\xef\xbb\xbf" "1", 0);
    row("invalid byte outside string", "[\xc3\xa9]", 1);
    // structure
    row("trailing data", "1 2", 2);
    row("second value", "{} x", 3);
    row("extra bracket", "[1]]", 3);
    row("trailing comma in list", "[1,]", 3);
    row("trailing comma in map", "{\"a\":1,}", 7);
    row("leading comma", "[,1]", 1);
    row("missing comma", "[1 2]", 3);
    row("unquoted key", "{a:1}", 1);
    row("number key", "{1:1}", 1);
    row("missing colon", "{\"a\" 1}", 5);
    row("missing map comma", "{\"a\":1 \"b\":2}", 7);
    row("mismatched close", "[1}", 2);
    row("comment", "/*c*/1", 0);
    row("line comment after value", "1 // c", 2);
    // depth
    row("513 lists", deep(513, "[", "]"), 512);
    // Each opening {"a": takes five bytes, so the 513th brace stands at 5 * 512 = 2560.
    row("513 maps", QByteArray("{\"a\":").repeated(513) + "1" + QByteArray("}").repeated(513), 5 * 512);
    // The limit has to stop the descent early; a decoder that recursed through all of these levels
    // could exhaust the stack.
    row("100000 lists", deep(100000, "[", "]"), 512);
  }
  void rejectsInvalidInput() {
    QFETCH(QByteArray, text);
    QFETCH(qint64, offset);
    expectFailure([&] { return json::decode(text); }, offset);
  }

  void neverCrashesOnDamagedInput() {
    // Every cut and every single-byte damage of a valid document either decodes or fails cleanly at an
    // offset inside the input.
    const QByteArray doc = json::encode(Map{{"a", List{1, 2.5e-9, "x\"é😀", true, nullptr}}, {"b", Map{{"c", -0.0}}}});
    // The length is given because the first byte is NUL. The set mixes invalid UTF-8 bytes with
    // JSON punctuation and parts of numbers, to upset both text and structure.
    const QByteArray junk("\x00\x80\xff\"\\{}[],:-.e0", 15);
    auto check = [](const QByteArray &text) {
      try {
        json::decode(text);
      } catch (const FormatError &e) {
        // An offset equal to the size is allowed, as it marks input that ended too soon.
        QVERIFY2(e.offset() >= 0 && e.offset() <= text.size(), text.constData());
      }
    };
    for (qsizetype n = 0; n < doc.size(); ++n) {
      // A cut map is never complete.
      QVERIFY_THROWS_EXCEPTION(FormatError, json::decode(doc.left(n)));
      for (char c : junk) {
        // A fresh copy for each byte keeps the damage to one place. Where the byte equals the one
        // it replaces, the text is unchanged and simply decodes.
        QByteArray damaged = doc;
        damaged[n] = c;
        check(damaged);
      }
    }
  }

  void refusesUnencodableValues_data() {
    QTest::addColumn<Value>("value");
    QTest::newRow("bytes") << Value::bytes("ab");
    QTest::newRow("timestamp") << Value(Timestamp{1, 2});
    QTest::newRow("geo point") << Value(GeoPoint{6.5, 3.4});
    QTest::newRow("reference") << Value(DocRef{"users/a"});
    QTest::newRow("sentinel") << Value(Sentinel{Sentinel::Kind::ServerTimestamp, nullptr});
    // JSON has no notation for NaN or the infinities, so encoding must fail and not write a word
    // that decode() would reject.
    QTest::newRow("NaN") << Value(std::nan(""));
    QTest::newRow("infinity") << Value(std::numeric_limits<double>::infinity());
    QTest::newRow("-infinity") << Value(-std::numeric_limits<double>::infinity());
    // The first entry can be encoded, so the failure comes midway and must still reach the caller
    // as an exception, not as partial text.
    QTest::newRow("nested in a map") << Value(Map{{"ok", 1}, {"at", Value(Timestamp{1, 0})}});
    QTest::newRow("nested in a list") << Value(List{1, List{std::nan("")}});
  }
  void refusesUnencodableValues() {
    QFETCH(Value, value);
    QVERIFY_THROWS_EXCEPTION(FormatError, json::encode(value));
    QVERIFY_THROWS_EXCEPTION(FormatError, json::encodeToString(value));
  }
};

TALVIK_TEST(JsonTest)
#include "tst_json.moc"
