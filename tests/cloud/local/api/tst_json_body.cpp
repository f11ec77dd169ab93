/*
 * Checks the JSON decoder and encoder for API bodies: one text goes through decodeJson and back
 * through encodeJson, and a table of malformed texts must each raise kit::FormatError.
 */
#include "cloud/local/api/json_body.h"
#include "kit/errors.h"
#include "support/test_main.h"

#include <QTest>

using namespace cloud::local;

class JsonBodyTest : public QObject {
  Q_OBJECT
 private slots:
  void roundTripKeepsOrderAndNumberKinds() {
    const QByteArray text = "{\"z\":1,\"a\":[5,5.0,-0.5,1e3,\"h\\u00e9\\n\\\"q\\\"\",true,null],\"m\":{\"\\ud83d\\ude00\":{}}}";
    const kit::Value v = decodeJson(text);
    QCOMPARE(v.toMap().keys(), (QStringList{"z", "a", "m"}));
    QCOMPARE(v["a"].at(0).type(), kit::Value::Type::Int);
    // 5 and 5.0 are equal in value but differ in kind, and the kind has to survive: the encoder
    // writes them back as 5 and 5.0. 1e3 comes back as 1000.0.
    QCOMPARE(v["a"].at(1).type(), kit::Value::Type::Double);
    QCOMPARE(v["a"].at(3).toDouble(), 1000.0);
    QCOMPARE(v["a"].at(4).asString(), QStringLiteral("hé\n\"q\""));
    QVERIFY(v["m"].toMap().contains(QStringLiteral("😀")));
    QCOMPARE(encodeJson(v), QByteArray("{\"z\":1,\"a\":[5,5.0,-0.5,1000.0,\"hé\\n\\\"q\\\"\",true,null],\"m\":{\"😀\":{}}}"));
  }

  void malformedTextIsAFormatError_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("cut") << QByteArray("{\"a\": ");
    QTest::newRow("trailing comma") << QByteArray("[1,]");
    QTest::newRow("trailing text") << QByteArray("{} x");
    QTest::newRow("single quotes") << QByteArray("{'a':1}");
    QTest::newRow("raw newline in string") << QByteArray("\"a\nb\"");
    QTest::newRow("leading zero") << QByteArray("01");
    QTest::newRow("bad escape") << QByteArray("\"\\x\"");
    // A decoder that went one call deeper per bracket with no bound could run out of stack here
    // before it could throw.
    QTest::newRow("deep nesting") << QByteArray(100000, '[');
  }
  void malformedTextIsAFormatError() {
    QFETCH(QByteArray, text);
    QVERIFY_THROWS_EXCEPTION(kit::FormatError, decodeJson(text));
  }
};

TALVIK_TEST(JsonBodyTest)
#include "tst_json_body.moc"
