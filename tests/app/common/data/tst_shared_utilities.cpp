/*
 * Checks small helpers for cutting text, picking initials, retrying network calls, reading a build
 * number and naming the platform. Table-driven tests pair a slot ending in _data, which fills the
 * rows, with the slot of the same name, which QtTest then runs once per row. The retry tests
 * create a kit::FakeClock before the task starts and move it by hand, so the pause is measured in
 * exact milliseconds. The build number sits in static state of AppBuild, so its test is one
 * ordered sequence in which each load replaces the result of the one before.
 */
#include "app/common/errors/app_build.h"
#include "app/common/text/display_text.h"
#include "app/common/network_retry.h"
#include "app/common/errors/platform_checker.h"
#include "kit/clock.h"
#include "support/test_main.h"

#include <QTemporaryDir>
#include <QTest>

class DisplayTextTest : public QObject {
  Q_OBJECT
 private slots:
  void cut_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("ellipsis");
    QTest::addColumn<QString>("expected");
    QTest::newRow("fits exactly") << "0123456789" << 10 << "..." << "0123456789";
    // The limit counts the kept text only and the ellipsis comes on top: limit 4 gives "0123" plus
    // three dots, seven characters in all.
    QTest::newRow("cut with ellipsis") << "0123456789" << 4 << "..." << "0123...";
    QTest::newRow("cut without ellipsis") << "0123456789" << 4 << "" << "0123";
    // With limit 0 nothing of "abc" is kept, yet the ellipsis still marks the cut. Empty text, in
    // the next row, already fits a limit of 0 and gets none.
    QTest::newRow("limit zero") << "abc" << 0 << "…" << "…";
    QTest::newRow("empty text") << "" << 0 << "..." << "";
    // "ab😀c": the emoji is units 2 and 3; a limit of 3 would end between its halves.
    QTest::newRow("before the emoji") << QString::fromUtf8("ab😀c") << 3 << "..." << "ab...";
    // Limit 4 covers both halves of the emoji, so it stays whole; at 3 it is dropped entirely
    // rather than leaving a lone surrogate.
    QTest::newRow("after the emoji") << QString::fromUtf8("ab😀c") << 4 << "..." << QString::fromUtf8("ab😀...");
  }
  void cut() {
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QString, ellipsis);
    QFETCH(QString, expected);
    QCOMPARE(cutText(text, limit, ellipsis), expected);
  }

  void initial_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("expected");
    QTest::newRow("leading blanks, lower case") << "  ada lovelace" << "?" << "A";
    QTest::newRow("empty") << "" << "?" << "?";
    QTest::newRow("blank with fallback") << " \t " << "T" << "T";
    // A flag is two code points of two UTF-16 units each. All four units must come back together,
    // so the initial is a whole grapheme and not the first QChar.
    QTest::newRow("flag emoji") << QString::fromUtf8("🇳🇬 Lagos") << "?" << QString::fromUtf8("🇳🇬");
    // The accent is a separate code point; it has to stay with its letter when that letter is
    // upper-cased.
    QTest::newRow("combining mark") << QString::fromUtf8("e\u0301mile") << "?" << QString::fromUtf8("E\u0301");
    // Each Adlam letter takes two UTF-16 units, and only the first letter of the two is wanted.
    QTest::newRow("adlam pair") << QString::fromUtf8("𞤀𞤣") << "?" << QString::fromUtf8("𞤀");
  }
  void initial() {
    QFETCH(QString, name);
    QFETCH(QString, fallback);
    QFETCH(QString, expected);
    QCOMPARE(initialOf(name, fallback), expected);
  }

  void initialDefaultsToQuestionMark() { QCOMPARE(initialOf(QStringLiteral("   ")), QStringLiteral("?")); }
};

class NetworkRetryTest : public QObject {
  Q_OBJECT
 private slots:
  void timeOutThenSuccessAfterOneSecond() {
    kit::FakeClock clock;
    int calls = 0;
    auto task = withNetworkRetry([&]() -> kit::Task<int> {
      ++calls;
      if (calls == 1) throw kit::TimeoutError();
      co_return 7;
    });
    // The first attempt has run by the time the call returns, before the task is awaited.
    QCOMPARE(calls, 1);
    // 999 ms must not trigger the retry and one more must, which fixes the pause at 1000 ms.
    clock.advance(999);
    QCOMPARE(calls, 1);
    clock.advance(1);
    QCOMPARE(calls, 2);
    QCOMPARE(kit::test::await(std::move(task)), 7);
  }

  void connectionFailureIsRetried() {
    kit::FakeClock clock;
    int calls = 0;
    auto task = withNetworkRetry([&]() -> kit::Task<QString> {
      // The code decides here, not the type: an ApiError with "network" is tried again, while
      // otherFailuresPassAtOnce() throws one with "unauthenticated" and expects a single call.
      if (++calls == 1) throw cloud::ApiError(QStringLiteral("network"), QStringLiteral("Connection refused"));
      co_return QStringLiteral("ok");
    });
    clock.advance(1000);
    QCOMPARE(kit::test::await(std::move(task)), QStringLiteral("ok"));
    QCOMPARE(calls, 2);
  }

  void otherFailuresPassAtOnce() {
    kit::FakeClock clock;
    int calls = 0;
    auto task = withNetworkRetry([&]() -> kit::Task<int> {
      ++calls;
      throw cloud::ApiError(QStringLiteral("unauthenticated"), QStringLiteral("Sign in first"));
      // Not reached, but the co_return makes the lambda a coroutine, so the exception travels
      // through the task instead of leaving the call directly.
      co_return 0;
    });
    QVERIFY_THROWS_EXCEPTION(cloud::ApiError, kit::test::await(std::move(task)));
    // Five seconds is well past the one-second pause, so a delayed second attempt would show up in
    // the count.
    clock.advance(5000);
    QCOMPARE(calls, 1);
    auto user = withNetworkRetry([&]() -> kit::Task<void> {
      ++calls;
      throw kit::UserError(QStringLiteral("No."));
      co_return;
    });
    QVERIFY_THROWS_EXCEPTION(kit::UserError, kit::test::await(std::move(user)));
    // Both tasks share the counter: one call each makes 2.
    QCOMPARE(calls, 2);
  }

  void twoTimeOutsGiveTheSecond() {
    kit::FakeClock clock;
    int calls = 0;
    auto task = withNetworkRetry([&]() -> kit::Task<int> {
      ++calls;
      throw kit::TimeoutError(QStringLiteral("timeout %1").arg(calls));
      co_return 0;
    });
    clock.advance(1000);
    // Another ten seconds give a third attempt time to appear; the count must stay at 2.
    clock.advance(10000);
    QCOMPARE(calls, 2);
    try {
      kit::test::await(std::move(task));
      QFAIL("expected a time-out");
    } catch (const kit::TimeoutError &e) {
      // The message carries the attempt number, so "timeout 2" proves that the last error is
      // passed on and not the first.
      QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("timeout 2"));
    }
  }
};

class AppBuildTest : public QObject {
  Q_OBJECT
 private slots:
  void buildNumberFromPackageInfo() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("version.json"));
    // The file is flushed and closed when f goes out of scope, so a load() after the call sees the
    // whole content.
    auto write = [&](const QByteArray &content) {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(content);
    };
    AppBuild::setPackageInfoPath(path);
    QCOMPARE(AppBuild::buildNumber(), QString());  // before any load

    kit::test::await(AppBuild::load());  // no file yet
    QCOMPARE(AppBuild::buildNumber(), QString());

    write(R"({"app_name":"talvik","version":"1.4.0","build_number":"0042"})");
    kit::test::await(AppBuild::load());
    QCOMPARE(AppBuild::buildNumber(), QStringLiteral("0042"));  // text, not parsed

    write(R"({"build_number":57})");
    kit::test::await(AppBuild::load());
    // A JSON number is accepted as well and turned into text.
    QCOMPARE(AppBuild::buildNumber(), QStringLiteral("57"));

    // A file that cannot be parsed clears the "57" of the previous load instead of keeping it.
    write("not json");
    kit::test::await(AppBuild::load());
    QCOMPARE(AppBuild::buildNumber(), QString());
    // The path is static and the temporary folder disappears with dir, so it must not stay set for
    // later tests.
    AppBuild::setPackageInfoPath(QString());
  }

  void platformName() { QCOMPARE(PlatformChecker::currentPlatformName(), QStringLiteral("windows")); }
};

TALVIK_TEST(DisplayTextTest)
TALVIK_TEST(NetworkRetryTest)
TALVIK_TEST(AppBuildTest)
#include "tst_shared_utilities.moc"
