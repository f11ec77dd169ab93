#include "app/common/errors/client_error_log.h"
#include "app/common/errors/error_handler.h"
#include "app/common/errors/app_build.h"
#include "kit/clock.h"
#include "kit/errors.h"
#include "kit/task.h"
#include "support/cloud_testbed.h"
#include "support/test_main.h"

#include <QTest>

#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;
using talvik::test::CloudTestbed;

namespace {

std::exception_ptr failure(const QString &text) { return std::make_exception_ptr(std::runtime_error(text.toStdString())); }

kit::Task<void> failingTask() {
  co_await kit::delay(1ms);
  throw kit::UserError(QStringLiteral("The chat could not be opened."));
}

}  // namespace

class ClientErrorLogTest : public QObject {
  Q_OBJECT

  std::unique_ptr<CloudTestbed> bed;

  // Every clientErrors document, once the writes started before this call are committed (they queue in order).
  std::vector<kit::Map> stored() {
    bed->drain();
    const auto snapshot = kit::test::await(bed->admin().collection("clientErrors").get());
    std::vector<kit::Map> out;
    for (const auto &doc : snapshot.docs()) out.push_back(doc.data());
    return out;
  }
  QStringList storedMessages() {
    QStringList messages;
    for (const kit::Map &record : stored()) messages << record["message"].toString();
    messages.sort();
    return messages;
  }

 private slots:
  void init() {
    bed = std::make_unique<CloudTestbed>(true);
    bed->signInAs("ada");
    ClientErrorLog::attach(&bed->firestore(), &bed->auth());
    ErrorHandler::resetReportThrottle();
    ErrorHandler::installErrorHooks();
    AppBuild::setBuildNumber(QString());
  }
  void cleanup() {
    ErrorHandler::setFrameworkErrorHook({});
    kit::setDetachErrorHook({});
    ClientErrorLog::attach(nullptr, nullptr);
    bed.reset();
  }

  void recordWritesTheDocument() {
    AppBuild::setBuildNumber("42");
    const QString createdAt = kit::isoUtc(kit::Clock::nowUtc());
    ClientErrorLog::record(QString(130, 'c'), " Could not\n\tsend   it ",
                           {{"long", QString(500, 'x')}, {"count", 3}, {"ratio", 0.5}, {"ok", true}, {"none", nullptr},
                            {"list", kit::List{1, 2}}});
    const auto records = stored();
    QCOMPARE(records.size(), size_t(1));
    const kit::Map &r = records.front();
    QCOMPARE(r.keys(), (QStringList{"uid", "context", "message", "platform", "build", "extra", "createdAt"}));
    QCOMPARE(r["uid"].toString(), bed->uidOf("ada"));
    QCOMPARE(r["context"].toString(), QString(120, 'c'));
    QCOMPARE(r["message"].toString(), QStringLiteral("Could not send it"));
    QCOMPARE(r["platform"].toString(), QStringLiteral("windows"));
    QCOMPARE(r["build"].toString(), QStringLiteral("42"));
    QCOMPARE(r["createdAt"].toString(), createdAt);
    QVERIFY(createdAt.endsWith('Z'));
    const kit::Map extra = r["extra"].toMap();
    QCOMPARE(extra["long"].toString(), QString(120, 'x'));
    QVERIFY(extra["count"].isInt());
    QCOMPARE(extra["count"].toInt(), qint64(3));
    QVERIFY(extra["ratio"].isDouble());
    QVERIFY(extra["ok"].isBool());
    QCOMPARE(extra["ok"].toBool(), true);
    QCOMPARE(extra["none"].toString(), QStringLiteral("null"));
    QVERIFY(extra["list"].isString());
  }

  void longMessageIsCutAndEmptyBuildLeftOut() {
    QString text;
    for (int i = 0; i < 350; ++i) text += "a \n";  // 700 characters once collapsed
    ClientErrorLog::record("Feed.load", text);
    const auto records = stored();
    QCOMPARE(records.size(), size_t(1));
    QCOMPARE(records.front()["message"].toString().size(), qsizetype(600));
    QVERIFY(records.front()["message"].toString().startsWith("a a "));
    QVERIFY(!records.front().contains("build"));
    QVERIFY(records.front()["extra"].isMap());
    QVERIFY(records.front()["extra"].toMap().isEmpty());
  }

  void nothingStoredWhileSignedOut() {
    bed->signOut();
    ClientErrorLog::record("AuthGate.loadOnboardingComplete", "boom");
    ErrorHandler::recordError(failure("bang"), {}, "AuthGate.build");
    bed->signInAs("ada");
    QVERIFY(stored().empty());
  }

  void recordErrorCarriesContextAndLibrary() {
    ErrorHandler::recordError(failure("Could not open\nthe chat"), {}, "NavigationService.openChatById");
    const auto records = stored();
    QCOMPARE(records.size(), size_t(1));
    QCOMPARE(records.front()["context"].toString(), QStringLiteral("qt: NavigationService.openChatById"));
    QCOMPARE(records.front()["message"].toString(), QStringLiteral("Could not open the chat"));
    QCOMPARE(records.front()["extra"].toMap()["library"].toString(), QStringLiteral("talvik"));
  }

  void throttleLimitsRepeatsAndBursts() {
    for (int i = 1; i <= 6; ++i) ErrorHandler::recordError(failure(QString("error %1").arg(i)), {}, "Feed.tile");
    QCOMPARE(storedMessages(), (QStringList{"error 1", "error 2", "error 3", "error 4", "error 5"}));

    bed->clock()->advance(61s);  // a new window; "error 1" is still remembered
    ErrorHandler::recordError(failure("error 1"), {}, "Feed.tile");
    ErrorHandler::recordError(failure("error 6"), {}, "Feed.tile");
    QCOMPARE(storedMessages().size(), qsizetype(6));
    QVERIFY(storedMessages().contains("error 6"));

    bed->clock()->advance(10min);  // "error 1" is forgotten
    ErrorHandler::recordError(failure("error 1"), {}, "Feed.tile");
    QCOMPARE(storedMessages().count("error 1"), qsizetype(2));
  }

  void throttleKeyIsTheFirst200Characters() {
    const QString head(200, 'h');
    ErrorHandler::recordError(failure(head + "one"), {}, "A.b");
    ErrorHandler::recordError(failure(head + "two"), {}, "A.b");
    QCOMPARE(stored().size(), size_t(1));
  }

  void directRecordsBypassTheThrottle() {
    for (int i = 0; i < 7; ++i) ClientErrorLog::record("PaymentService.purchaseBill", "same text");
    QCOMPARE(stored().size(), size_t(7));
  }

  void detachedTaskErrorsAreRecorded() {
    kit::detach(failingTask(), "ChatScreen.open");
    bed->clock()->advance(5ms);
    const auto records = stored();
    QCOMPARE(records.size(), size_t(1));
    QCOMPARE(records.front()["context"].toString(), QStringLiteral("qt: ChatScreen.open"));
    QCOMPARE(records.front()["message"].toString(), QStringLiteral("The chat could not be opened."));
  }

  void framesOfTheAppAreAppended() {
    const QString stack =
        "#0 0x1 in kit::detail::runDetached /src/kit/task.h:40\n"
        "#1 0x2 in ChatService::send /home/dev/talvik/app/services/chat_service.cpp:212\n"
        "#2 0x3 in ChatScreen::onSend /home/dev/talvik/app/screens/chat_screen.cpp 88\n"
        "#3 0x4 in QObject::event /usr/include/qobject.h:10\n"
        "#4 0x5 in AuthGate::start /home/dev/talvik/lib/auth_gate.cpp:7\n"
        "#5 0x6 in Main /home/dev/talvik/app/main.cpp:3\n";
    QCOMPARE(ErrorHandler::talvikFrames(stack),
             (QStringList{"chat_service.cpp:212", "chat_screen.cpp:88", "auth_gate.cpp:7"}));
    ErrorHandler::recordError(failure("Send failed"), stack, "ChatService.send");
    ErrorHandler::recordError(failure("Load failed"), "#0 /usr/lib/libQt6Core.so:1\n", "ChatService.load");
    QCOMPARE(storedMessages(), (QStringList{"Load failed",
                                            "Send failed @ chat_service.cpp:212 < chat_screen.cpp:88 < auth_gate.cpp:7"}));
  }

  void brokenTextShape_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<qint64>("brokenAt");
    QTest::addColumn<QString>("unitsAround");
    QTest::addColumn<bool>("endsRightAfter");
    QTest::addColumn<bool>("ellipsisAfter");
    QTest::addColumn<QString>("loneHalf");
    QTest::newRow("lone high at the end") << QStringList{QString("abc") + QChar(0xD800)} << qint64(3) << "61 62 63 d800"
                                          << true << false << "high";
    QTest::newRow("lone low before a quote, across lines")
        << QStringList{"ab", QString(QChar(0xDC01)) + "\"x" + QChar(0x2026) + "yz"} << qint64(3) << "61 62 a dc01 22 78 2026"
        << true << true << "low";
    QTest::newRow("high followed by a letter") << QStringList{QString("x") + QChar(0xDBFF) + "abcd"} << qint64(1)
                                               << "78 dbff 61 62 63" << false << false << "high";
  }
  void brokenTextShape() {
    QFETCH(QStringList, lines);
    QFETCH(qint64, brokenAt);
    QFETCH(QString, unitsAround);
    QFETCH(bool, endsRightAfter);
    QFETCH(bool, ellipsisAfter);
    QFETCH(QString, loneHalf);
    FrameworkErrorDetails details{.error = "", .stack = "", .library = "", .context = "",
                                  .informationCollector = [lines] { return lines; }};
    const kit::Map shape = ErrorHandler::brokenTextShape(details);
    QCOMPARE(shape["brokenAt"].toInt(), brokenAt);
    QCOMPARE(shape["textLength"].toInt(), qint64(lines.join('\n').size()));
    QCOMPARE(shape["unitsAround"].toString(), unitsAround);
    QCOMPARE(shape["endsRightAfter"].toBool(), endsRightAfter);
    QCOMPARE(shape["ellipsisAfter"].toBool(), ellipsisAfter);
    QCOMPARE(shape["loneHalf"].toString(), loneHalf);
  }

  void brokenTextShapeWithoutAFault() {
    const QString pair = QString("ok ") + QChar(0xD83D) + QChar(0xDE00);
    QCOMPARE(ErrorHandler::brokenTextShape({.error = "", .stack = "", .library = "", .context = "",
                                            .informationCollector = [pair] { return QStringList{pair}; }}),
             (kit::Map{{"brokenAt", -1}}));
    QCOMPARE(ErrorHandler::brokenTextShape({}), (kit::Map{{"brokenAt", -1}}));
    QCOMPARE(ErrorHandler::brokenTextShape({.error = "", .stack = "", .library = "", .context = "",
                                            .informationCollector = []() -> QStringList {
                                              throw std::runtime_error("collector failed");
                                            }}),
             (kit::Map{{"brokenAt", -2}}));
  }

  void utf16ReportsCarryTheShape() {
    ErrorHandler::recordFrameworkError({.error = "string is not well-formed UTF-16", .stack = "", .library = "painting",
                                        .context = "", .informationCollector = [] {
                                          return QStringList{QString("Hi") + QChar(0xD800)};
                                        }});
    const auto records = stored();
    QCOMPARE(records.size(), size_t(1));
    QCOMPARE(records.front()["context"].toString(), QStringLiteral("qt: painting"));
    const kit::Map extra = records.front()["extra"].toMap();
    QCOMPARE(extra["library"].toString(), QStringLiteral("painting"));
    QCOMPARE(extra["brokenAt"].toInt(), qint64(2));
    QCOMPARE(extra["loneHalf"].toString(), QStringLiteral("high"));
  }

  void reason_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("exception") << "  Exception: Card declined " << "Card declined";
    QTest::newRow("error without blank") << "Error:boom" << "boom";
    QTest::newRow("state error") << "StateError: No element" << "No element";
    QTest::newRow("only one marker") << "Exception: Error: twice" << "Error: twice";
    QTest::newRow("plain") << "Plain words" << "Plain words";
  }
  void reason() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ClientErrorLog::reason(text), expected);
  }
};

TALVIK_TEST(ClientErrorLogTest)
#include "tst_client_error_log.moc"
