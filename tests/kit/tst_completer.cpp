#include "kit/completer.h"
#include "support/test_main.h"

#include <QTest>
#include <QWidget>

#include "kit/errors.h"
#include "kit/urgent.h"

namespace {

kit::Task<int> doubled(const kit::Completer<int> &c) {
  auto value = c.future();
  const int v = co_await value;
  co_return 2 * v;
}

// An object that owns a pending outcome, as a screen or a service does.
class Owner : public QObject {
 public:
  kit::Completer<QString> answer;
};

// Waits on `outcome` inside `widget`'s coroutine and reports whether the widget outlived the wait.
kit::Task<bool> stillShownAfter(QWidget *widget, const kit::Completer<void> &outcome) {
  kit::Alive alive(widget);
  auto done = outcome.future();
  co_await done;
  co_return bool(alive);
}

}  // namespace

class CompleterTest : public QObject {
  Q_OBJECT
 private slots:
  void valueReachesEveryWaiter() {
    kit::Completer<int> c;
    auto first = doubled(c);
    auto second = doubled(c);
    QVERIFY(!first.isReady());
    c.complete(21);
    c.complete(5);  // only the first outcome counts
    c.completeError(std::runtime_error("late"));
    QVERIFY(first.isReady());  // resumed inside complete()
    QCOMPARE(kit::test::await(std::move(first)), 42);
    QCOMPARE(kit::test::await(std::move(second)), 42);
    QCOMPARE(kit::test::await(doubled(c)), 42);  // a waiter arriving later gets it at once
  }

  void errorIsRethrownToWaiters() {
    kit::Completer<void> c;
    auto waiting = c.future();
    c.completeError(kit::UserError(QStringLiteral("That did not work.")));
    try {
      kit::test::await(std::move(waiting));
      QFAIL("no error");
    } catch (const kit::UserError &e) {
      QCOMPARE(e.sentence(), QStringLiteral("That did not work."));
    }
  }

  void eventLoopResumeWaitsForTheLoop() {
    kit::Completer<int> c(kit::ResumeFrom::eventLoop);
    auto waiting = doubled(c);
    c.complete(4);
    QVERIFY(!waiting.isReady());
    QCOMPARE(kit::test::await(std::move(waiting)), 8);
  }

  // Urgent work goes ahead of what waits on the thread, in its own order, and never inside the event
  // that posts it.
  void urgentWorkGoesAheadOfWaitingEvents() {
    kit::UrgentRunner runner;
    QStringList ran;
    QMetaObject::invokeMethod(&runner, [&] {
      kit::postUrgent(&runner, [&] { ran << "posted inside"; });
      ran << "posting";
    }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(&runner, [&] { ran << "waiting"; }, Qt::QueuedConnection);
    kit::postUrgent(&runner, [&] { ran << "urgent"; });
    kit::postUrgent(&runner, [&] { ran << "urgent again"; });
    QTRY_COMPARE(ran.size(), 5);
    QCOMPARE(ran.mid(0, 3), (QStringList{"urgent", "urgent again", "posting"}));
    QVERIFY(ran.indexOf("posted inside") > ran.indexOf("posting"));
  }

  void waiterOfADestroyedOwnerGetsAnError() {
    auto *owner = new Owner;
    auto waiting = owner->answer.future();
    delete owner;
    QVERIFY(!waiting.isReady());  // resumed from the event loop, not inside the owner's destructor
    QVERIFY_THROWS_EXCEPTION(kit::AbandonedError, kit::test::await(std::move(waiting)));

    // A moved-from completer is not an owner: the outcome follows the move.
    kit::Completer<int> moved;
    auto viaMove = doubled(moved);
    kit::Completer<int> target = std::move(moved);
    target.complete(3);
    QCOMPARE(kit::test::await(std::move(viaMove)), 6);
  }

  void aliveTellsWhetherTheWidgetOutlivedTheWait() {
    kit::Completer<void> shown;
    auto *kept = new QWidget;
    auto keptAnswer = stillShownAfter(kept, shown);
    shown.complete();
    QCOMPARE(kit::test::await(std::move(keptAnswer)), true);
    delete kept;

    kit::Completer<void> closed;
    auto *widget = new QWidget;
    auto answer = stillShownAfter(widget, closed);
    delete widget;
    closed.complete();
    QCOMPARE(kit::test::await(std::move(answer)), false);
  }
};

TALVIK_TEST(CompleterTest)
#include "tst_completer.moc"
