/*
 * Checks the binary codec on bytes alone, then method calls carried over a BinaryMessenger inside
 * the process. CodecTest encodes values and decodes them again, and feeds the decoder broken
 * input. ChannelTest puts channels on one messenger, where a shared name is what links caller and
 * handler. Replies land in local variables and are checked straight after the call, so these tests
 * also rely on a handler's answer arriving before invokeMethod or send returns.
 */
#include "engine/method_channel.h"
#include "engine/standard_codec.h"
#include "support/kit_metatypes.h"
#include "support/test_main.h"

#include <QTest>
#include <cstdio>
#include <unistd.h>

using namespace engine;

namespace {
// Captures what is written to standard error while it lives.
class StderrCapture {
 public:
  // Flushing first sends text already buffered to the real standard error. The redirection is made
  // on the descriptor, so output that bypasses stderr's stdio buffer is caught as well.
  StderrCapture() {
    std::fflush(stderr);
    file = std::tmpfile();
    saved = dup(STDERR_FILENO);
    dup2(fileno(file), STDERR_FILENO);
  }
  // Call it once per capture: it puts standard error back and closes the temporary file. The flush
  // must come before dup2, or text still buffered would go to the real standard error and be
  // missing from the result.
  QString finish() {
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    // Writing left the file position at the end, so reading has to start over from the beginning.
    std::rewind(file);
    QByteArray text;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) text.append(buf, qsizetype(n));
    std::fclose(file);
    return QString::fromUtf8(text);
  }

 private:
  FILE *file;
  int saved;
};
}  // namespace

// Qt Test runs a slot once for each row of the matching _data slot; a row's name shows in the
// output when it fails.
class CodecTest : public QObject {
  Q_OBJECT
 private slots:
  void roundTrips_data() {
    QTest::addColumn<kit::Value>("value");
    QTest::newRow("null") << kit::Value();
    QTest::newRow("true") << kit::Value(true);
    QTest::newRow("false") << kit::Value(false);
    QTest::newRow("int32 min") << kit::Value(std::numeric_limits<qint32>::min());
    QTest::newRow("int64 beyond 32 bits") << kit::Value(qint64(1) << 40);
    QTest::newRow("negative int64") << kit::Value(-(qint64(1) << 50));
    // A whole-numbered double could come back as an integer; the type check in roundTrips() is
    // there to notice.
    QTest::newRow("double integral") << kit::Value(100.0);
    QTest::newRow("double fraction") << kit::Value(-0.1);
    QTest::newRow("string non-ASCII") << kit::Value(QString::fromUtf8("ŋga 𞤀 ✓"));
    QTest::newRow("empty string") << kit::Value(QString(""));
    // The explicit length 4 keeps the zero byte and what follows; without it the array would end
    // after "a".
    QTest::newRow("bytes with zeros") << kit::Value::bytes(QByteArray("a\0b\xff", 4));
    // 300 does not fit in one byte and 70000 does not fit in two, so this row and the next reach
    // the longer size forms.
    QTest::newRow("long string (two-byte size)") << kit::Value(QString(300, QLatin1Char('x')));
    QTest::newRow("huge bytes (four-byte size)") << kit::Value::bytes(QByteArray(70000, 'z'));
    // The keys z, a, m are deliberately out of alphabetical order, so a codec that sorted them
    // would fail the key comparison.
    QTest::newRow("nested") << kit::Value(kit::Map{{"z", 1}, {"a", kit::List{1, 2.5, "s", kit::Value()}},
                                                   {"m", kit::Map{{"deep", true}}}});
  }
  void roundTrips() {
    QFETCH(kit::Value, value);
    const auto decoded = StandardMessageCodec::decode(StandardMessageCodec::encode(value));
    QVERIFY(decoded.has_value());
    // Compared separately from the value, so 100.0 returning as the integer 100 fails whatever ==
    // makes of the two.
    QCOMPARE(decoded->type(), value.type());
    QVERIFY2(*decoded == value, qPrintable(decoded->debugString()));
    if (value.isMap()) QCOMPARE(decoded->toMap().keys(), value.toMap().keys());  // order kept
  }

  void intsAndDoublesStayDistinct() {
    QCOMPARE(StandardMessageCodec::decode(StandardMessageCodec::encode(5))->type(), kit::Value::Type::Int);
    QCOMPARE(StandardMessageCodec::decode(StandardMessageCodec::encode(5.0))->type(), kit::Value::Type::Double);
  }

  void malformedInputIsRejected_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("unknown tag") << QByteArray("\x63", 1);
    QTest::newRow("truncated int") << QByteArray("\x03\x01\x02", 3);
    // The string claims 5 bytes but only 2 follow. The literal is in two pieces because "\x05ab"
    // would be read as one long hex escape.
    QTest::newRow("string longer than input") << QByteArray("\x07\x05" "ab", 4);
    // The claimed count is far more than six bytes of input could hold, so it must be refused, not
    // believed.
    QTest::newRow("list size beyond input") << QByteArray("\x0c\xff\xff\xff\xff\x7f", 6);
    QTest::newRow("map with int key") << QByteArray("\x0d\x01\x03\x01\x00\x00\x00\x00", 8);
    // Decoding has to use up the whole input: a complete value with something after it is an
    // error.
    QTest::newRow("trailing bytes") << QByteArray("\x00\x00", 2);
  }
  void malformedInputIsRejected() {
    QFETCH(QByteArray, bytes);
    QVERIFY(!StandardMessageCodec::decode(bytes).has_value());
  }

  // A kit::Value can hold a timestamp, but the codec has no encoding for it and throws instead of
  // writing something else.
  void unsupportedValuesThrow() {
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, StandardMessageCodec::encode(kit::Timestamp{1, 2}));
  }

  void envelopes() {
    const auto call = StandardMethodCodec::decodeMethodCall(
        StandardMethodCodec::encodeMethodCall({"focus", kit::Map{{"a", 1}}}));
    QVERIFY(call);
    QCOMPARE(call->method, QStringLiteral("focus"));
    QCOMPARE(call->arguments["a"].toInt(), 1);

    auto ok = StandardMethodCodec::decodeEnvelope(StandardMethodCodec::encodeSuccessEnvelope(true));
    QVERIFY(ok.isSuccess());
    QCOMPARE(ok.result.toBool(), true);

    auto err = StandardMethodCodec::decodeEnvelope(
        StandardMethodCodec::encodeErrorEnvelope("bad", "Went wrong", kit::List{1}));
    QVERIFY(err.isError());
    QCOMPARE(err.errorCode, QStringLiteral("bad"));
    QCOMPARE(err.errorMessage, QStringLiteral("Went wrong"));
    QCOMPARE(err.errorDetails.toList().size(), size_t(1));

    // Empty bytes are the "not implemented" reply, while bytes that cannot be decoded become an
    // error with its own code, so a caller can tell the two apart.
    QVERIFY(StandardMethodCodec::decodeEnvelope(QByteArray()).isNotImplemented());
    QCOMPARE(StandardMethodCodec::decodeEnvelope(QByteArray("\x05", 1)).errorCode, QStringLiteral("decode-error"));
    // A method call needs a string name.
    QVERIFY(!StandardMethodCodec::decodeMethodCall(StandardMessageCodec::encode(1) + StandardMessageCodec::encode(2)));
  }
};

class ChannelTest : public QObject {
  Q_OBJECT
 private slots:
  void callAndReply() {
    BinaryMessenger messenger;
    MethodChannel host(&messenger, "test/calc");
    host.setMethodCallHandler([](const MethodCall &call, std::unique_ptr<MethodResult> result) {
      if (call.method == "add")
        result->success(call.arguments.at(0).toInt() + call.arguments.at(1).toInt());
      else if (call.method == "fail")
        result->error("nope", "No way");
      else
        result->notImplemented();
    });
    // A second channel object with the same name: its calls reach the handler set on host through
    // the messenger.
    MethodChannel app(&messenger, "test/calc");
    QList<MethodResponse> responses;
    auto collect = [&](const MethodResponse &r) { responses << r; };
    app.invokeMethod("add", kit::List{2, 3}, collect);
    app.invokeMethod("fail", {}, collect);
    app.invokeMethod("other", {}, collect);
    // With no handler under this name the caller gets the same "not implemented" answer as from a
    // handler that declines.
    MethodChannel nobody(&messenger, "test/none");
    nobody.invokeMethod("add", {}, collect);
    // Four calls, four replies in call order, with no event loop turn in between; the first is 2 +
    // 3 = 5.
    QCOMPARE(responses.size(), 4);
    QCOMPARE(responses[0].result.toInt(), 5);
    QCOMPARE(responses[1].errorCode, QStringLiteral("nope"));
    QVERIFY(responses[2].isNotImplemented());
    QVERIFY(responses[3].isNotImplemented());
  }

  // The inner block ends the channel while the messenger lives on, so a handler left behind would
  // still be found.
  void handlerGoesWithTheChannel() {
    BinaryMessenger messenger;
    {
      MethodChannel host(&messenger, "test/scoped");
      host.setMethodCallHandler([](const MethodCall &, std::unique_ptr<MethodResult> r) { r->success(1); });
      QVERIFY(messenger.hasHandler("test/scoped"));
    }
    QVERIFY(!messenger.hasHandler("test/scoped"));
  }

  // Uses the messenger without a MethodChannel, since a handler here holds the raw reply function
  // and can call it twice. The second call is dropped.
  void onlyTheFirstReplyCounts() {
    BinaryMessenger messenger;
    messenger.setMessageHandler("raw", [](const QByteArray &, BinaryMessenger::Reply reply) {
      reply("one");
      reply("two");
    });
    QList<QByteArray> replies;
    messenger.send("raw", "x", [&](const QByteArray &r) { replies << r; });
    QCOMPARE(replies, QList<QByteArray>{"one"});
  }

  void undecodableMessageGetsNotImplementedAndAStderrLine() {
    BinaryMessenger messenger;
    MethodChannel host(&messenger, "talvik/probe");
    bool called = false;
    host.setMethodCallHandler([&](const MethodCall &, std::unique_ptr<MethodResult> r) {
      called = true;
      r->success(true);
    });
    // Optional, to tell an empty reply, which is expected here, from no reply at all.
    std::optional<QByteArray> reply;
    StderrCapture capture;
    messenger.send("talvik/probe", QByteArray("\x63garbage"), [&](const QByteArray &r) { reply = r; });
    // Ends the capture before the checks: a failing check returns from the test at once and would
    // leave standard error redirected.
    const QString err = capture.finish();
    QVERIFY(!called);
    QVERIFY(reply.has_value());
    QVERIFY(reply->isEmpty());
    QCOMPARE(err.count(QLatin1Char('\n')), 1);
    QVERIFY2(err.contains(QLatin1String("talvik/probe")), qPrintable(err));
  }
};

TALVIK_TEST(CodecTest)
TALVIK_TEST(ChannelTest)
#include "tst_codec.moc"
