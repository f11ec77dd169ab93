/*
 * Tests toasts and window calls of DesktopShell against fakes. Toasts go to the testbed's
 * platform, with one setup before the first is shown, and a click comes back through the toast's
 * payload. Focus and flash travel over the window channel, where FakeWindowHost records and
 * answers them. DesktopShell keeps the attached messenger between calls, so whoever attaches one
 * has to detach it before it is destroyed.
 */
#include "app/shell/desktop_shell.h"
#include "fake_window_host.h"
#include "kit/platform_fakes.h"
#include "support/app_testbed.h"
#include "support/test_main.h"

#include <QRegularExpression>
#include <QTest>

#include <stdexcept>

using talvik::test::AppTestbed;
using talvik::test::FakeWindowHost;

namespace {

// Counts set-ups and can refuse them, as a desktop without a notification service does.
class CountingToasts : public kit::fakes::FakeToasts {
 public:
  int setups = 0;
  bool refuse = false;
  void setup(const QString &name) override {
    // Counted before the refusal, so a failed attempt shows in the number as well.
    ++setups;
    if (refuse) throw std::runtime_error("no notification service");
    FakeToasts::setup(name);
  }
};

}  // namespace

class DesktopShellTest : public QObject {
  Q_OBJECT
 private slots:
  void concurrentFirstToastsShareOneSetup() {
    AppTestbed tb;
    auto toasts = std::make_shared<CountingToasts>();
    tb.platform().toasts = toasts;
    // Both toasts are started before either is awaited, so the second request must join the first
    // one's setup instead of starting another.
    auto a = DesktopShell::toast("First body", {}, "First");
    auto b = DesktopShell::toast("Second body", {}, "Second");
    kit::test::await(std::move(a));
    kit::test::await(std::move(b));
    QCOMPARE(toasts->setups, 1);
    QCOMPARE(toasts->appName, QString("Talvik"));
    QCOMPARE(toasts->shown.size(), 2);
    QCOMPARE(toasts->shown[0].title, QString("First"));
    QCOMPARE(toasts->shown[0].body, QString("First body"));
    QCOMPARE(toasts->shown[1].title, QString("Second"));
    // A click is matched to its action by payload, so two toasts must not share one.
    QVERIFY(toasts->shown[0].payload != toasts->shown[1].payload);
  }

  void failedSetupIsFinal() {
    AppTestbed tb;
    auto toasts = std::make_shared<CountingToasts>();
    toasts->refuse = true;
    tb.platform().toasts = toasts;
    // Qt Test fails the test if this message never comes, so the line also checks that the failure
    // is logged with its reason.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^DesktopShell: toast setup failed: no notification service$"));
    kit::test::await(DesktopShell::toast("Body", {}, "Title"));
    // The service would accept a setup from here on, yet the count stays at 1: the first failure
    // is remembered and later toasts are dropped without a new attempt.
    toasts->refuse = false;
    kit::test::await(DesktopShell::toast("Later", {}, "Title"));
    QCOMPARE(toasts->setups, 1);
    QVERIFY(toasts->shown.isEmpty());
    QVERIFY(!DesktopShell::toastsReady());
  }

  void withoutToastFacilityNothingIsShown() {
    AppTestbed tb;
    tb.platform().toasts.reset();
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^DesktopShell: toast setup failed: "));
    kit::test::await(DesktopShell::toast("Body", [] { QFAIL("no toast to click"); }, "Title"));
  }

  void clickFocusesTheWindowBeforeTheAction() {
    AppTestbed tb;
    QStringList events;
    // The host logs into the same list as the action, which is what makes the order of "focus" and
    // "action" visible.
    FakeWindowHost host(&events);
    int clicks = 0;
    kit::test::await(DesktopShell::toast("Body", [&] { events << "action"; ++clicks; }, "Title"));
    QCOMPARE(tb.toasts().shown.size(), 1);
    tb.toasts().activate(tb.toasts().shown[0].payload);
    QCOMPARE(events, QStringList({"focus", "action"}));
    // A toast is clicked once; an unknown or repeated click only brings the window forward.
    tb.toasts().activate(tb.toasts().shown[0].payload);
    QCOMPARE(clicks, 1);
    QCOMPARE(events, QStringList({"focus", "action", "focus"}));
  }

  void unavailableToastDropsItsAction() {
    AppTestbed tb;
    FakeWindowHost host;
    // Setup succeeds and only the showing fails, so toastsReady stays true, unlike after a refused
    // setup.
    tb.toasts().available = false;
    kit::test::await(DesktopShell::toast("Body", {}, "Title"));
    QVERIFY(tb.toasts().shown.isEmpty());
    QVERIFY(DesktopShell::toastsReady());
  }

  void focusAndFlashUseTheWindowChannel() {
    FakeWindowHost host;
    kit::test::await(DesktopShell::focus());
    kit::test::await(DesktopShell::flash());
    QCOMPARE(host.calls(), QStringList({"focus", "flash"}));
  }

  void focusWaitsForTheHostsReply() {
    FakeWindowHost host;
    // The host keeps its reply, so the task stays suspended in focus() until releaseReplies sends
    // it.
    host.holdReplies = true;
    bool done = false;
    auto run = [&]() -> kit::Task<void> {
      auto f = DesktopShell::focus();
      co_await f;
      done = true;
    };
    auto task = run();
    QVERIFY(!done);
    host.releaseReplies();
    kit::test::await(std::move(task));
    QVERIFY(done);
  }

  void focusCompletesWithoutAWindowChannel_data() {
    QTest::addColumn<QString>("host");
    QTest::newRow("no messenger") << "none";
    // "silent" matches neither branch below, so the messenger is attached but nobody handles the
    // call. In all four rows focus and flash must still complete without throwing.
    QTest::newRow("no handler on the channel") << "silent";
    QTest::newRow("host answers not implemented") << "unknown";
    QTest::newRow("host answers an error") << "error";
  }
  void focusCompletesWithoutAWindowChannel() {
    QFETCH(QString, host);
    engine::BinaryMessenger messenger;
    engine::MethodChannel channel(&messenger, DesktopShell::windowChannel);
    if (host == "unknown")
      channel.setMethodCallHandler([](const auto &, auto r) { r->notImplemented(); });
    else if (host == "error")
      channel.setMethodCallHandler([](const auto &, auto r) { r->error("boom", "the window is gone"); });
    DesktopShell::attach(host == "none" ? nullptr : &messenger);
    kit::test::await(DesktopShell::focus());
    kit::test::await(DesktopShell::flash());
    // Detach before the local messenger goes out of scope, or DesktopShell would be left pointing
    // at it.
    DesktopShell::attach(nullptr);
  }
};

TALVIK_TEST(DesktopShellTest)
#include "tst_desktop_shell.moc"
