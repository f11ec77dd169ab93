/*
 * Awaits a coroutine suspended on a real 5 ms timer to check that its value or exception reaches
 * the awaiting side, and that a detached task's exception reaches the hook with its context.
 */
#include "kit/task.h"
#include "support/test_main.h"

#include <QTest>
#include <QTimer>
#include <qcoro/qcorotimer.h>
#include "support/wait.h"

using namespace std::chrono_literals;

namespace {
kit::Task<int> later(int value, bool fail) {
  QTimer t;
  t.start(5);
  co_await t;
  if (fail) throw std::runtime_error("boom");
  co_return value;
}
}  // namespace

class TaskTest : public QObject {
  Q_OBJECT
 private slots:
  void awaitReturnsAndRethrows() {
    QCOMPARE(kit::test::await(later(7, false)), 7);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, kit::test::await(later(7, true)));
  }

  void detachedErrorsReachTheHook() {
    QString seenContext, seenText;
    kit::setDetachErrorHook([&](std::exception_ptr e, const QString &context) {
      seenContext = context;
      try {
        std::rethrow_exception(e);
      } catch (const std::exception &ex) {
        seenText = QString::fromUtf8(ex.what());
      }
    });
    kit::detach(later(1, true), "TaskTest.detached");
    // One hook call sets both strings, so waiting for the context is enough.
    TRY_COMPARE(seenContext, QStringLiteral("TaskTest.detached"));
    QCOMPARE(seenText, QStringLiteral("boom"));
    // Cleared because the hook refers to locals of this test.
    kit::setDetachErrorHook({});
  }
};

TALVIK_TEST(TaskTest)
#include "tst_task.moc"
