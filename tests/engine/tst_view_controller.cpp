/*
 * Loads the test module through a ViewController and checks its start, its frames, its plugin
 * registrars and its window events. The constructor loads the module and looks up the entry, so a
 * failure shows at once as a null engine. The entry itself runs later from the event loop, which
 * leaves time to set facilities; tests that need its result wait for entryFinished. What the
 * module saw is then read back over its "test/echo" channel.
 */
#include "engine/method_channel.h"
#include "engine/view_controller.h"
#include "kit/platform_fakes.h"
#include "support/test_main.h"

#include <QCoreApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include "support/wait.h"

using namespace engine;

namespace {
// The module is found beside the test program, whatever the working directory. The arguments hold
// a space and a non-ASCII letter, to show that they are neither split nor garbled on the way.
Project testProject() {
  Project p;
  p.assetsPath = "data/assets";
  p.icuDataPath = "data/icudtl.dat";
  p.appModulePath = QCoreApplication::applicationDirPath() + "/test_app.so";
  p.entrypointArguments = {"--one", "two words", "ŋ"};
  return p;
}

// The reply must arrive before invokeMethod returns, as the callback writes to a local variable.
// If none came, the result would be a default MethodResponse.
MethodResponse call(BinaryMessenger &m, const QString &method, const kit::Value &args = {}) {
  MethodResponse out;
  MethodChannel(&m, "test/echo").invokeMethod(method, args, [&](const MethodResponse &r) { out = r; });
  return out;
}
}  // namespace

class ViewControllerTest : public QObject {
  Q_OBJECT
 private slots:
  void loadsTheModuleAndRunsItsEntryWithTheArguments() {
    ViewController controller(300, 200, testProject());
    QVERIFY(controller.engine());
    QVERIFY(controller.view());
    QCOMPARE(controller.view()->size(), QSize(300, 200));
    // Facilities provided before the entry runs are what the app sees.
    controller.engine()->facilities().platform().clipboard = std::make_shared<kit::fakes::FakeClipboard>();
    QVERIFY(!controller.entryRan());  // the entry waits for the event loop
    // Created before the event loop turns, so the signal cannot be missed.
    QSignalSpy finished(&controller, &ViewController::entryFinished);
    QVERIFY(finished.wait(talvik::test::patienceMs));
    QCOMPARE(controller.entryResult(), 0);
    QVERIFY(controller.view()->findChild<QLabel *>("testAppLabel"));
    auto &messenger = controller.engine()->messenger();
    QCOMPARE(call(messenger, "arguments").result.asStringList(),
             (QStringList{"--one", "two words", QString::fromUtf8("ŋ")}));
    // The module looks at the clipboard once, when its entry runs, so true proves the fake was in
    // place by then.
    QCOMPARE(call(messenger, "hasClipboard").result.toBool(), true);
    QCOMPARE(call(messenger, "echo", kit::Map{{"k", 1.5}}).result["k"].toDouble(), 1.5);
  }

  // other_entry returns 7 where the default entry returns 0, so the result shows which one ran.
  void namedEntrypoint() {
    Project p = testProject();
    p.entrypoint = "other_entry";
    ViewController controller(10, 10, p);
    QSignalSpy finished(&controller, &ViewController::entryFinished);
    QVERIFY(finished.wait(talvik::test::patienceMs));
    QCOMPARE(controller.entryResult(), 7);
  }

  void missingModuleOrEntryGivesNoEngine() {
    Project missing = testProject();
    missing.appModulePath = "data/app.so";  // nothing there beside the test program
    ViewController a(10, 10, missing);
    QVERIFY(!a.engine());
    QVERIFY(!a.view());
    Project noEntry = testProject();
    noEntry.entrypoint = "no_such_entry";
    ViewController b(10, 10, noEntry);
    QVERIFY(!b.engine());
  }

  // The view is never shown, so the frame has to come from forceRedraw(). The callback is used up
  // by the first frame: after the second redraw the queued work is run, and the count must still
  // be 1.
  void nextFrameCallbackFiresOnceAfterAPaintWhileHidden() {
    ViewController controller(100, 80, testProject());
    int frames = 0;
    controller.setNextFrameCallback([&] { ++frames; });
    QCOMPARE(frames, 0);
    controller.forceRedraw();
    TRY_COMPARE(frames, 1);
    controller.forceRedraw();
    talvik::test::runQueuedWork();
    QCOMPARE(frames, 1);
  }

  // B is asked for first, then A, then B again. The repeat returns the same object, and the list
  // follows the first request, not the alphabet.
  void registrarsKeepTheirOrder() {
    ViewController controller(10, 10, testProject());
    auto *engine = controller.engine();
    auto &b = engine->registrarForPlugin("B");
    engine->registrarForPlugin("A");
    QCOMPARE(&engine->registrarForPlugin("B"), &b);
    QCOMPARE(engine->registeredPlugins(), (QStringList{"B", "A"}));
    QCOMPARE(b.messenger(), &engine->messenger());
    QCOMPARE(b.view(), controller.view());
  }

  void windowEventsGoToDelegatesInOrderUntilOneHandlesThem() {
    ViewController controller(10, 10, testProject());
    auto *engine = controller.engine();
    QStringList seen;
    auto &first = engine->registrarForPlugin("first");
    auto &second = engine->registrarForPlugin("second");
    // Claims only WindowActivate; the returned id is what unregisters the delegate later.
    const int a = first.registerTopLevelEventDelegate([&](QWidget *, QEvent *e) {
      seen << "first";
      return e->type() == QEvent::WindowActivate;
    });
    second.registerTopLevelEventDelegate([&](QWidget *, QEvent *) {
      seen << "second";
      return false;
    });
    QWidget window;
    QEvent activate(QEvent::WindowActivate);
    QEvent resize(QEvent::Resize);
    QVERIFY(controller.engine()->handleTopLevelWindowEvent(&window, &activate));
    QVERIFY(!controller.engine()->handleTopLevelWindowEvent(&window, &resize));
    // The activation stops at first, giving one entry; the resize is declined by first and passed
    // on to second, giving two more.
    QCOMPARE(seen, (QStringList{"first", "first", "second"}));
    first.unregisterTopLevelEventDelegate(a);
    seen.clear();
    // With first gone the same activation reaches second, which declines it, so the event counts
    // as unhandled.
    QVERIFY(!controller.engine()->handleTopLevelWindowEvent(&window, &activate));
    QCOMPARE(seen, (QStringList{"second"}));
  }
};

TALVIK_TEST(ViewControllerTest)
#include "tst_view_controller.moc"
