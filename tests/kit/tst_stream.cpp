/*
 * Drives kit::Stream and kit::StreamController and compares the full list of what a listener saw,
 * so a missing, extra or misplaced event fails a test. The usual path is a controller, a Recorder
 * attached through a Subscription, events pushed with add, addError and close, then a comparison.
 * The comparisons follow the push directly, with no event loop turn between, so they also require
 * synchronous delivery. Subscriptions are kept in named locals because a dropped handle cancels
 * its listening. The later tests cover operators, first() awaited through kit::test::await, and
 * ready-made streams, one of them timed by a FakeClock.
 */
#include "kit/clock.h"
#include "kit/stream.h"
#include "support/test_main.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {
// An exception_ptr gives access to its exception by rethrowing it. The pointer must not be null,
// and an exception that does not derive from std::exception passes on to the caller.
QString messageOf(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception &ex) {
    return QString::fromUtf8(ex.what());
  }
}

// Everything one listener saw, as text: "1", "error:boom", "done".
struct Recorder {
  QStringList seen;
  template <class T>
  kit::Subscription on(const kit::Stream<T> &stream, QObject *context = nullptr) {
    // The callbacks capture this, so a Recorder must stay in place while its subscription is
    // active. The tests declare the Recorder before the Subscription, which makes the handle go
    // first at scope end.
    return stream.listen(
        context, [this](const T &v) { seen << QVariant::fromValue(v).toString(); },
        [this](std::exception_ptr e) { seen << "error:" + messageOf(e); }, [this] { seen << "done"; });
  }
};
}  // namespace

class StreamTest : public QObject {
  Q_OBJECT
 private slots:
  void replayGivesLateListenersTheLastValueAndNewerError() {
    kit::StreamController<int> c({.broadcast = true, .replayLast = true});
    c.add(1);
    c.add(2);
    Recorder a;
    auto sa = a.on(c.stream());
    QCOMPARE(a.seen, QStringList{"2"});
    // An error does not displace the kept value: a listener that joins now gets 2 and then the
    // error, in the order they happened.
    c.addError(std::runtime_error("boom"));
    Recorder b;
    auto sb = b.on(c.stream());
    QCOMPARE(b.seen, (QStringList{"2", "error:boom"}));
    c.add(3);  // a newer value supersedes the error
    Recorder late;
    auto sl = late.on(c.stream());
    QCOMPARE(late.seen, QStringList{"3"});
    QCOMPARE(a.seen, (QStringList{"2", "error:boom", "3"}));
    c.close();
    Recorder afterClose;
    // Closing keeps the replay. A listener that joins afterwards gets the last value, then the
    // end, all within listen(), so its subscription is already inactive when it is returned.
    auto sc = afterClose.on(c.stream());
    QCOMPARE(afterClose.seen, (QStringList{"3", "done"}));
    QVERIFY(!sc.isActive());
  }

  void broadcastReachesEveryListenerUntilClosed() {
    // With default options the controller accepts several listeners and replays nothing.
    kit::StreamController<int> c;
    QVERIFY(!c.hasListener());
    Recorder a, b;
    auto sa = a.on(c.stream());
    auto sb = b.on(c.stream());
    QVERIFY(c.hasListener());
    c.add(1);
    sb.cancel();
    QVERIFY(!sb.isActive());
    c.add(2);
    c.close();
    // An add after close is dropped without an error; neither recorder shows a 3.
    c.add(3);
    QVERIFY(c.isClosed());
    QVERIFY(!c.hasListener());
    QVERIFY(!sa.isActive());
    QCOMPARE(a.seen, (QStringList{"1", "2", "done"}));
    QCOMPARE(b.seen, QStringList{"1"});
    Recorder late;
    auto sl = late.on(c.stream());
    QCOMPARE(late.seen, QStringList{"done"});  // no replay without replayLast
  }

  void singleListenerKeepsEarlyEventsAndRefusesASecond() {
    kit::StreamController<int> c({.broadcast = false});
    // With no listener yet, a single-listener controller queues values and errors together and
    // hands them over in their original order on the first listen.
    c.add(1);
    c.addError(std::runtime_error("early"));
    c.add(2);
    Recorder a;
    auto sa = a.on(c.stream());
    QCOMPARE(a.seen, (QStringList{"1", "error:early", "2"}));
    QVERIFY_THROWS_EXCEPTION(std::logic_error, (void)c.stream().listen(nullptr, [](const int &) {}));
    // Cancelling does not free the place: the one permitted listen is used up, so the next attempt
    // throws too.
    sa.cancel();
    QVERIFY_THROWS_EXCEPTION(std::logic_error, (void)c.stream().listen(nullptr, [](const int &) {}));

    kit::StreamController<int> ended({.broadcast = false});
    ended.add(7);
    // The end is queued behind the value, so the late listener sees 7 and then done.
    ended.close();
    Recorder b;
    auto sb = b.on(ended.stream());
    QCOMPARE(b.seen, (QStringList{"7", "done"}));
  }

  void contextDestructionCancels() {
    kit::StreamController<int> c;
    int cancels = 0;
    c.setOnCancel([&] { ++cancels; });
    auto *context = new QObject;
    Recorder r;
    kit::Subscription s = r.on(c.stream(), context);
    c.add(1);
    // Deleting the context must do all that cancel() does: deactivate the handle, detach the
    // listener and run the cancel hook once. The later cancel() must not run the hook again.
    delete context;
    QVERIFY(!s.isActive());
    QVERIFY(!c.hasListener());
    QCOMPARE(cancels, 1);
    c.add(2);
    QCOMPARE(r.seen, QStringList{"1"});
    s.cancel();  // harmless after the context did it
    QCOMPARE(cancels, 1);

    // The handle going away cancels too.
    { auto gone = r.on(c.stream()); }
    QVERIFY(!c.hasListener());
  }

  void cancellingDuringDeliveryIsSafe() {
    kit::StreamController<int> c;
    QStringList log;
    // The handles exist before any listen call because the callbacks reach them by reference,
    // including the handle of the very listener that is running.
    kit::Subscription first, second, third, added;
    first = c.stream().listen(nullptr, [&](const int &v) {
      log << QStringLiteral("first %1").arg(v);
      first.cancel();   // itself
      second.cancel();  // a listener not yet reached
    });
    second = c.stream().listen(nullptr, [&](const int &v) { log << QStringLiteral("second %1").arg(v); });
    third = c.stream().listen(nullptr, [&](const int &v) {
      log << QStringLiteral("third %1").arg(v);
      // A listener added during delivery waits for the next event.
      if (!added.isActive())
        added = c.stream().listen(nullptr, [&](const int &w) { log << QStringLiteral("added %1").arg(w); });
    });
    // Event 1 runs first, which cancels itself and second, so second is skipped although delivery
    // has begun; third logs and adds a listener that does not get 1. Event 2 then reaches third
    // and added.
    c.add(1);
    c.add(2);
    QCOMPARE(log, (QStringList{"first 1", "third 1", "third 2", "added 2"}));
  }

  void destroyingTheControllerDuringDeliveryIsSafe() {
    // Held by pointer so that a listener can destroy the controller from inside its own add().
    auto c = std::make_unique<kit::StreamController<int>>();
    int hooks = 0;
    c->setOnCancel([&] { ++hooks; });
    QStringList log;
    auto s1 = c->stream().listen(nullptr, [&](const int &v) {
      log << QStringLiteral("a %1").arg(v);
      c.reset();
    });
    auto s2 = c->stream().listen(nullptr, [&](const int &v) { log << QStringLiteral("b %1").arg(v); });
    c->add(1);
    QVERIFY(!c);
    // The delivery under way outlives the controller: b still receives 1 after a has reset the
    // pointer.
    QCOMPARE(log, (QStringList{"a 1", "b 1"}));
    s1.cancel();
    s2.cancel();
    QCOMPARE(hooks, 0);  // the hooks went with the controller
  }

  void operatorsListenUpstreamOnlyWhileListened() {
    kit::StreamController<int> c;
    int listens = 0, cancels = 0;
    c.setOnListen([&] { ++listens; });
    c.setOnCancel([&] { ++cancels; });
    // The map runs before the filter, so the filter sees multiplied values: 1 gives 10, 2 gives 20
    // and is dropped, 3 gives 30.
    const auto derived = c.stream().map([](int v) { return v * 10; }).where([](int v) { return v != 20; });
    QCOMPARE(listens, 0);  // lazy
    Recorder a, b;
    auto sa = a.on(derived);
    auto sb = b.on(derived);
    // Both listeners share one upstream subscription, so the listen hook ran once. The cancel hook
    // must wait until the second of them leaves.
    QCOMPARE(listens, 1);
    c.add(1);
    c.add(2);
    c.add(3);
    sa.cancel();
    QCOMPARE(cancels, 0);
    sb.cancel();
    QCOMPARE(cancels, 1);
    QVERIFY(!c.hasListener());
    // Listening again after the chain went idle subscribes upstream anew. Recorder a is reused, so
    // 40 lands behind its earlier 10 and 30.
    auto again = a.on(derived);
    QCOMPARE(listens, 2);
    c.add(4);
    QCOMPARE(a.seen, (QStringList{"10", "30", "40"}));
    QCOMPARE(b.seen, (QStringList{"10", "30"}));
    // The chain lives as long as a subscription does, without a handle on the derived stream.
    Recorder c2;
    auto held = c2.on(c.stream().map([](int v) { return QString::number(v) + "!"; }));
    c.add(5);
    QCOMPARE(c2.seen, QStringList{"5!"});
  }

  void operatorsForwardErrorsAndEnd() {
    kit::StreamController<int> c;
    Recorder r;
    // A throw inside map becomes an error event and the stream goes on. distinct compares with the
    // previous value alone: the repeated 1 and 2 are dropped, but the 1 after 2 passes.
    auto s = r.on(c.stream()
                      .map([](int v) {
                        if (v < 0) throw std::runtime_error("negative");
                        return v;
                      })
                      .distinct());
    c.add(1);
    c.add(1);
    c.add(-1);
    c.add(2);
    c.add(2);
    c.add(1);
    c.addError(std::runtime_error("upstream"));
    c.close();
    QCOMPARE(r.seen, (QStringList{"1", "error:negative", "2", "1", "error:upstream", "done"}));
    QVERIFY(!s.isActive());
  }

  void switchMapFollowsTheLatestInner() {
    kit::StreamController<QString> outer;
    std::map<QString, std::unique_ptr<kit::StreamController<int>>> inners;
    for (const char *k : {"a", "b"}) inners[k] = std::make_unique<kit::StreamController<int>>();
    Recorder r;
    // The lambda looks the key up when the outer event arrives. Its inner controller must exist by
    // then, because operator[] would insert a null pointer for an unknown key.
    auto s = r.on(outer.stream().switchMap([&](const QString &key) { return inners[key]->stream(); }));
    outer.add("a");
    inners["a"]->add(1);
    outer.add("b");
    QVERIFY(!inners["a"]->hasListener());  // the previous inner is cancelled
    QVERIFY(inners["b"]->hasListener());
    inners["a"]->add(2);
    inners["b"]->add(3);
    inners["b"]->addError(std::runtime_error("inner"));
    // The result ends when both the outer stream and the current inner have ended. An inner error,
    // as just before, ends nothing.
    outer.close();
    QVERIFY(s.isActive());  // the current inner still runs
    inners["b"]->add(4);
    inners["b"]->close();
    QCOMPARE(r.seen, (QStringList{"1", "3", "error:inner", "4", "done"}));
    QVERIFY(!s.isActive());

    // Cancelling the result cancels the inner as well.
    kit::StreamController<QString> outer2;
    auto s2 = r.on(outer2.stream().switchMap([&](const QString &key) { return inners[key]->stream(); }));
    inners["a"] = std::make_unique<kit::StreamController<int>>();
    outer2.add("a");
    QVERIFY(inners["a"]->hasListener());
    s2.cancel();
    QVERIFY(!inners["a"]->hasListener());
    QVERIFY(!outer2.hasListener());
  }

  void firstValueErrorAndNoElement() {
    kit::StreamController<int> c;
    // first() starts listening at once, before anything awaits the task, so values added from here
    // on count.
    auto pending = c.stream().map([](int v) { return v + 1; }).first();
    QVERIFY(c.hasListener());
    c.add(41);
    QVERIFY(!c.hasListener());  // it stops listening after the first value
    c.add(99);
    // The value arrived before this await, so the task has kept it: 41 + 1 = 42.
    QCOMPARE(kit::test::await(std::move(pending)), 42);

    auto failing = c.stream().first();
    c.addError(std::runtime_error("first failed"));
    try {
      kit::test::await(std::move(failing));
      QFAIL("expected the error");
    } catch (const std::runtime_error &e) {
      QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("first failed"));
    }

    // A stream that closes without a value must fail the task, since otherwise the awaiting side
    // would never finish.
    auto empty = c.stream().first();
    c.close();
    try {
      kit::test::await(std::move(empty));
      QFAIL("expected no element");
    } catch (const std::runtime_error &e) {
      QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("No element"));
    }
    // A default-constructed stream has no controller behind it, and first() on it throws as well.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, kit::test::await(kit::Stream<int>().first()));
  }

  void readyMadeStreams() {
    Recorder a, b;
    const auto one = kit::Stream<int>::value(5);
    auto sa = a.on(one);
    // The same stream object serves a second listener in full, so listening does not consume it.
    auto sb = b.on(one);
    QCOMPARE(a.seen, (QStringList{"5", "done"}));
    QCOMPARE(b.seen, a.seen);

    Recorder e;
    auto se = e.on(kit::Stream<int>::error(std::runtime_error("bad")));
    QCOMPARE(e.seen, (QStringList{"error:bad", "done"}));

    kit::FakeClock clock;
    // The lambda is a temporary that is gone after this statement while its coroutine may still be
    // suspended. It therefore captures nothing, as captures would dangle.
    const auto fromTask = kit::Stream<int>::fromTask([]() -> kit::Task<int> {
      co_await kit::delay(10ms);
      co_return 8;
    }());
    Recorder early;
    auto st = early.on(fromTask);
    clock.advance(10ms);
    Recorder late;
    // The task has finished by now and ran once; its stored result is replayed to this listener
    // and to the first() call below.
    auto sl = late.on(fromTask);
    QCOMPARE(early.seen, (QStringList{"8", "done"}));
    QCOMPARE(late.seen, (QStringList{"8", "done"}));
    QCOMPARE(kit::test::await(fromTask.map([](int v) { return v * 2; }).first()), 16);
  }
};

TALVIK_TEST(StreamTest)
#include "tst_stream.moc"
