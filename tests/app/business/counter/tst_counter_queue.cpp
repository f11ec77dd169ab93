/*
 * Runs the queue of counter sales against a real preferences file and a scripted sender, with no
 * server. A sale is added under its business, and flush passes the waiting ones to the sender in
 * order; an accepted sale leaves the line, a refusal parks it, and another error stops the run
 * with the rest still waiting. The tests also hold that the queue outlives its object through the
 * preferences, that a sale waits for its own member, and that two flushes of one business do not
 * overlap.
 */
#include <QTemporaryDir>
#include <QTest>

#include "app/business/counter/counter_queue.h"
#include "kit/preferences.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;

namespace counter_queue_tests {

QueuedSale cashSale(const QString &id, const QString &actor = u"amaka"_s) {
  QueuedSale s;
  s.clientSaleId = id;
  s.businessId = u"shop"_s;
  s.lines = {CounterLine{u""_s, u"Bread"_s, 600, 1}};
  s.soldAt = QDateTime::currentDateTime();
  s.actorUid = actor;
  return s;
}

// A queue over its own preferences file, and a server that answers each client sale id as told.
struct QueueBench {
  // The order of these members matters: the file needs the folder and the queue needs the open
  // preferences, and they are torn down in reverse.
  QTemporaryDir dir;
  std::unique_ptr<kit::Preferences> prefs = kit::Preferences::open(dir.filePath(u"p.sqlite"_s));
  CounterQueue queue{*prefs};
  QHash<QString, QString> answers;  // id → "refuse:<words>" or "down"
  QStringList sent;
  CounterQueue::Sender sender() {
    return [this](QueuedSale s) -> kit::Task<void> {
      const QString how = answers.value(s.clientSaleId);
      // Noted before the answer is played out, so sent lists attempts, including those refused or
      // failed. An id with no answer set is accepted.
      sent << s.clientSaleId;
      // The type thrown tells the queue what to do: QueueRefused parks the sale, another exception
      // counts as a network failure. The prefix is 7 characters long, so "refuse:" alone gives
      // empty words.
      if (how.startsWith(u"refuse:"_s)) throw QueueRefused(how.mid(7));
      if (how == u"down"_s) throw std::runtime_error("connection refused");
      co_return;
    };
  }
  QStringList ids(const QList<QueuedSale> &sales) const {
    QStringList out;
    for (const QueuedSale &s : sales) out << s.clientSaleId;
    return out;
  }
};

}  // namespace counter_queue_tests

using counter_queue_tests::cashSale;
using counter_queue_tests::QueueBench;

class CounterQueueTest : public QObject {
  Q_OBJECT
 private slots:
  void aNetworkFailureStopsTheFlushWithTheRestInOrder() {
    QueueBench b;
    b.queue.load(u"shop"_s);
    for (const char *id : {"a", "b", "c"}) b.queue.add(cashSale(QString::fromLatin1(id)));
    b.answers.insert(u"b"_s, u"down"_s);
    // The result counts accepted sales: a goes through, b fails and c is not tried, which gives 1
    // and leaves b ahead of c.
    QCOMPARE(kit::test::await(b.queue.flush(u"shop"_s, b.sender(), u"amaka"_s)), 1);
    QCOMPARE(b.ids(b.queue.pending(u"shop"_s)), (QStringList{u"b"_s, u"c"_s}));
    QVERIFY(!b.queue.lastRefusal);
    QVERIFY(!b.queue.isFlushing(u"shop"_s));
    QCOMPARE(kit::test::await(b.queue.flush(u"none"_s, b.sender(), u"amaka"_s)), 0);
  }

  // A refused sale is parked with the server's words and the line moves on; the member fixes or drops it.
  void aRefusedSaleIsParkedAndNeverBlocksTheQueue() {
    QueueBench b;
    b.queue.load(u"shop"_s);
    b.queue.add(cashSale(u"a"_s));
    b.queue.add(cashSale(u"b"_s));
    b.answers.insert(u"a"_s, u"refuse:That product is gone."_s);
    int notified = 0;
    QObject::connect(&b.queue, &kit::ChangeNotifier::changed, [&] { ++notified; });
    // The refused a does not count, so the result is 1 for b although two sales were tried.
    QCOMPARE(kit::test::await(b.queue.flush(u"shop"_s, b.sender(), u"amaka"_s)), 1);
    QVERIFY(notified > 0);
    QCOMPARE(b.queue.lastRefusal, std::optional<QString>(u"That product is gone."_s));
    QVERIFY(b.queue.pending(u"shop"_s).isEmpty());
    QCOMPARE(b.queue.parked(u"shop"_s).size(), 1);
    QCOMPARE(b.queue.parked(u"shop"_s).first().reason, u"That product is gone."_s);

    // Parked sales survive a restart; a fixed one goes back in line and through.
    CounterQueue again(*b.prefs);
    again.load(u"shop"_s);
    QCOMPARE(again.parked(u"shop"_s).size(), 1);
    QueuedSale fixed = again.parked(u"shop"_s).first().sale;
    fixed.lines = {CounterLine{u""_s, u"Bread"_s, 700, 1}};
    again.requeue(fixed);
    // The fixed sale keeps its id a, so the old refusal would meet it again if the answers stayed.
    b.answers.clear();
    QCOMPARE(kit::test::await(again.flush(u"shop"_s, b.sender(), u"amaka"_s)), 1);
    QVERIFY(again.parked(u"shop"_s).isEmpty());
    again.add(cashSale(u"c"_s));
    b.answers.insert(u"c"_s, u"refuse:"_s);
    kit::test::await(again.flush(u"shop"_s, b.sender(), u"amaka"_s));
    // A refusal without words still has to tell the member something, so the queue puts in its own
    // sentence.
    QCOMPARE(again.lastRefusal, std::optional<QString>(u"The server would not take this sale."_s));
    again.discard(u"shop"_s, u"c"_s);
    QVERIFY(again.parked(u"shop"_s).isEmpty());
  }

  // On a shared device each sale goes only under the sign-in of the member who took it.
  void salesWaitForTheMemberWhoMadeThem() {
    QueueBench b;
    b.queue.load(u"shop"_s);
    b.queue.add(cashSale(u"a1"_s, u"amaka"_s));
    b.queue.add(cashSale(u"t1"_s, u"tunde"_s));
    b.queue.add(cashSale(u"a2"_s, u"amaka"_s));
    // Tunde's sale goes although a1 stands before it: another member's sale is passed over, not a
    // barrier. With an empty uid nothing is sent, and Amaka's two keep their order.
    QCOMPARE(kit::test::await(b.queue.flush(u"shop"_s, b.sender(), u"tunde"_s)), 1);
    QCOMPARE(b.sent, (QStringList{u"t1"_s}));
    QCOMPARE(kit::test::await(b.queue.flush(u"shop"_s, b.sender(), u""_s)), 0);
    QCOMPARE(b.ids(b.queue.pending(u"shop"_s)), (QStringList{u"a1"_s, u"a2"_s}));
  }

  void aSecondFlushWhileOneRunsSendsNothing() {
    QueueBench b;
    b.queue.load(u"shop"_s);
    b.queue.add(cashSale(u"a"_s));
    bool release = false;
    int calls = 0;
    CounterQueue::Sender slow = [&](QueuedSale) -> kit::Task<void> {
      ++calls;
      // The sender holds the first flush open until release is set, and the delay hands control
      // back so the test can go on meanwhile.
      while (!release) {
        auto waiting = kit::delay(std::chrono::milliseconds(5));
        co_await waiting;
      }
    };
    kit::Task<int> first = b.queue.flush(u"shop"_s, slow, u"amaka"_s);
    // Seeing one call shows that the first flush is inside the sender before the second one
    // starts; the second returns 0 at once instead of waiting.
    QTRY_COMPARE(calls, 1);
    QCOMPARE(kit::test::await(b.queue.flush(u"shop"_s, slow, u"amaka"_s)), 0);
    release = true;
    QCOMPARE(kit::test::await(std::move(first)), 1);
    QCOMPARE(calls, 1);
  }

  void storedQueuesLoadBackAndJunkLoadsEmpty() {
    QueueBench b;
    // An add before any load keeps what an earlier run stored.
    {
      CounterQueue earlier(*b.prefs);
      earlier.add(cashSale(u"old"_s));
    }
    // This queue has not loaded the shop yet, so add has to read the stored sales first, or
    // writing new would wipe out old.
    b.queue.add(cashSale(u"new"_s));
    QCOMPARE(b.ids(b.queue.pending(u"shop"_s)), (QStringList{u"old"_s, u"new"_s}));
    b.queue.add(cashSale(u"new"_s));
    b.queue.remove(u"shop"_s, u"new"_s);
    QCOMPARE(b.ids(b.queue.pending(u"shop"_s)), (QStringList{u"old"_s}));
    // Written straight under the queue's own key, the broken text must load as an empty queue and
    // not throw.
    kit::test::await(b.prefs->setString(CounterQueue::keyOf(u"junk"_s), u"{not json"_s));
    b.queue.load(u"junk"_s);
    QVERIFY(b.queue.pending(u"junk"_s).isEmpty());
  }
};

TALVIK_TEST(CounterQueueTest)
#include "tst_counter_queue.moc"
