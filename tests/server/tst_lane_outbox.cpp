// What an HTTP answer waits for before it leaves: the pushes already given out to the caller's own live
// connections (and to those nobody has signed in to), not everybody's.
#include <QTest>
#include <QThread>

#include "kit/task.h"
#include "server/io_lane.h"
#include "support/test_main.h"

using cloud::server::IoLane;
using cloud::server::LaneOutbox;

class LaneOutboxTest : public QObject {
  Q_OBJECT

 private slots:
  void anAnswerWaitsOnlyForItsCallersPushes() {
    LaneOutbox box;
    IoLane lane(IoLane::Setup{}, &box);
    // The lane's thread has not started: what is handed to it stays unwritten until it does.
    QThread thread;
    lane.moveToThread(&thread);
    box.own(1, QStringLiteral("alice"));
    box.own(2, QStringLiteral("bob"));

    box.add({2, kit::Map{{"type", "change"}}, false, std::nullopt});
    QVERIFY(box.unwrittenFor(QStringLiteral("bob")));
    QVERIFY(!box.unwrittenFor(QStringLiteral("alice")));
    QVERIFY(box.unwrittenFor(QString()));  // a caller nobody knows waits for everything

    // Waiting hands the push to the lane; it is written once the lane runs.
    auto forBob = box.written(QStringLiteral("bob"));
    QVERIFY(!forBob.isReady());
    QVERIFY(!box.unwrittenFor(QStringLiteral("alice")));
    thread.start();
    kit::test::await(std::move(forBob), 5000);
    QVERIFY(!box.unwrittenFor(QStringLiteral("bob")));
    QVERIFY(!box.unwrittenFor(QString()));

    // A connection nobody has signed in to may be anyone's, and one whose person has gone too.
    box.add({3, kit::Map{{"type", "change"}}, false, std::nullopt});
    QVERIFY(box.unwrittenFor(QStringLiteral("alice")));
    kit::test::await(box.written(QStringLiteral("alice")), 5000);
    box.own(2, std::nullopt);
    box.add({2, kit::Map{{"type", "change"}}, false, std::nullopt});
    QVERIFY(box.unwrittenFor(QStringLiteral("alice")));
    kit::test::await(box.written(QStringLiteral("alice")), 5000);
    QVERIFY(!box.unwrittenFor(QStringLiteral("alice")));

    QMetaObject::invokeMethod(&lane, [&lane] { lane.moveToThread(QCoreApplication::instance()->thread()); },
                              Qt::BlockingQueuedConnection);
    thread.quit();
    QVERIFY(thread.wait(5000));
  }
};

TALVIK_TEST(LaneOutboxTest)
#include "tst_lane_outbox.moc"
