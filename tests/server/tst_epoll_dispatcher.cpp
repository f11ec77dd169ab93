// The I/O threads' event dispatcher: what Qt's own does for sockets, timers and posts from other
// threads, on a thread of its own.
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <vector>

#include "server/epoll_dispatcher.h"
#include "support/test_main.h"

class EpollDispatcherTest : public QObject {
  Q_OBJECT

 private slots:
  void socketsTimersAndPostsReachTheirThread() {
    QThread thread;
    thread.setEventDispatcher(new cloud::server::EpollDispatcher);
    thread.start();
    QObject context;
    context.moveToThread(&thread);
    int pair[2];
    QVERIFY(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0);
    std::atomic<int> reads = 0, ticks = 0, stoppedFired = 0, posts = 0;
    std::atomic<bool> readyToRead = false;
    QSocketNotifier *notifier = nullptr;
    QTimer *ticking = nullptr, *stopped = nullptr;
    QMetaObject::invokeMethod(&context, [&] {
      // Level-triggered: each byte left unread is reported again; a disabled notifier is quiet.
      notifier = new QSocketNotifier(pair[0], QSocketNotifier::Read, &context);
      QObject::connect(notifier, &QSocketNotifier::activated, &context, [&] {
        char c;
        if (::read(pair[0], &c, 1) == 1) ++reads;
      });
      ticking = new QTimer(&context);
      ticking->setInterval(10);
      QObject::connect(ticking, &QTimer::timeout, &context, [&] {
        // A timer stopped by another's handler in the same turn does not fire.
        if (++ticks == 3) stopped->stop();
      });
      stopped = new QTimer(&context);
      stopped->setInterval(30);
      QObject::connect(stopped, &QTimer::timeout, &context, [&] { ++stoppedFired; });
      ticking->start();
      stopped->start();
      readyToRead = true;
    }, Qt::BlockingQueuedConnection);
    QVERIFY(readyToRead);
    QCOMPARE(::write(pair[1], "abc", 3), ssize_t(3));
    QTRY_COMPARE(reads.load(), 3);
    QTRY_VERIFY(ticks >= 10);
    QVERIFY(stoppedFired <= 1);
    // A post from another thread wakes a thread that waits with nothing due.
    QMetaObject::invokeMethod(&context, [&] {
      ticking->stop();
      notifier->setEnabled(false);
    }, Qt::BlockingQueuedConnection);
    QCOMPARE(::write(pair[1], "d", 1), ssize_t(1));
    QTest::qWait(50);
    QCOMPARE(reads.load(), 3);
    for (int i = 0; i < 100; ++i) QMetaObject::invokeMethod(&context, [&] { ++posts; }, Qt::QueuedConnection);
    QTRY_COMPARE(posts.load(), 100);
    // Posts from several threads at once, each batch's last while the thread is between turns or
    // asleep: none waits for a later wake-up (the thread has nothing else to wake it).
    posts = 0;
    std::vector<std::unique_ptr<QThread>> posters;
    constexpr int posterCount = 4, rounds = 300, perRound = 5;
    for (int t = 0; t < posterCount; ++t) {
      posters.push_back(std::unique_ptr<QThread>(QThread::create([&] {
        for (int r = 0; r < rounds; ++r) {
          const int before = posts;
          for (int i = 0; i < perRound; ++i) QMetaObject::invokeMethod(&context, [&] { ++posts; }, Qt::QueuedConnection);
          // Until this round's posts have run: a lost wake-up stops the count for good.
          QElapsedTimer waited;
          waited.start();
          while (posts < before + perRound && waited.elapsed() < 2000) QThread::yieldCurrentThread();
        }
      })));
      posters.back()->start();
    }
    for (auto &poster : posters) QVERIFY(poster->wait(60000));
    QTRY_COMPARE(posts.load(), posterCount * rounds * perRound);
    // A turn that leaves the sockets out neither reports the byte waiting nor ends its wait for it.
    qint64 waitedMs = -1;
    int readsMeanwhile = -1;
    QMetaObject::invokeMethod(&context, [&] {
      notifier->setEnabled(true);
      QTimer::singleShot(40, &context, [] {});
      QElapsedTimer waited;
      waited.start();
      QThread::currentThread()->eventDispatcher()->processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::WaitForMoreEvents);
      waitedMs = waited.elapsed();
      readsMeanwhile = reads;
    }, Qt::BlockingQueuedConnection);
    QVERIFY2(waitedMs >= 30, qPrintable(QString::number(waitedMs)));
    QCOMPARE(readsMeanwhile, 3);
    QTRY_COMPARE(reads.load(), 4);
    QThread *home = QThread::currentThread();
    QMetaObject::invokeMethod(&context, [&] {
      qDeleteAll(context.children());
      context.moveToThread(home);
    }, Qt::BlockingQueuedConnection);
    thread.quit();
    QVERIFY(thread.wait(5000));
    ::close(pair[0]);
    ::close(pair[1]);
  }
};

TALVIK_TEST(EpollDispatcherTest)
#include "tst_epoll_dispatcher.moc"
