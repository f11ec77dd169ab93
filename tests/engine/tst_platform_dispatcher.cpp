// The dispatcher is the event loop's last line: whatever escapes a handler goes to its callback, and a
// callback that fails or declines leaves the error on standard error; in every case the loop goes on.
#include "engine/platform_dispatcher.h"
#include "support/test_main.h"

#include <QTest>

#include <stdexcept>
#include "support/wait.h"

class PlatformDispatcherTest : public QObject {
  Q_OBJECT

  static bool queuedRuns() {
    bool ran = false;
    QMetaObject::invokeMethod(qApp, [&ran] { ran = true; }, Qt::QueuedConnection);
    return talvik::test::waitUntil([&ran] { return ran; });
  }

 private slots:
  void cleanup() { engine::PlatformDispatcher::instance()->setOnError({}); }

  void theProgramsApplicationIsTheDispatcher() { QVERIFY(engine::PlatformDispatcher::instance()); }

  void escapingErrorReachesTheCallback() {
    QString seen;
    engine::PlatformDispatcher::instance()->setOnError([&seen](std::exception_ptr error) {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception &e) {
        seen = QString::fromUtf8(e.what());
      }
      return true;
    });
    QMetaObject::invokeMethod(qApp, [] { throw std::runtime_error("slot broke"); }, Qt::QueuedConnection);
    TRY_COMPARE(seen, QStringLiteral("slot broke"));
    QVERIFY(queuedRuns());
  }

  void failingOrDecliningCallbackStillKeepsTheLoop_data() {
    QTest::addColumn<int>("callback");  // 0 none, 1 declines, 2 throws
    QTest::newRow("no callback") << 0;
    QTest::newRow("declines") << 1;
    QTest::newRow("throws") << 2;
  }
  void failingOrDecliningCallbackStillKeepsTheLoop() {
    QFETCH(int, callback);
    int calls = 0;
    if (callback != 0)
      engine::PlatformDispatcher::instance()->setOnError([&calls, callback](std::exception_ptr) -> bool {
        ++calls;
        if (callback == 2) throw std::logic_error("callback broke");
        return false;
      });
    QMetaObject::invokeMethod(qApp, [] { throw 42; }, Qt::QueuedConnection);
    QVERIFY(queuedRuns());
    QCOMPARE(calls, callback == 0 ? 0 : 1);
  }
};

TALVIK_TEST(PlatformDispatcherTest)
#include "tst_platform_dispatcher.moc"
