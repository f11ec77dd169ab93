// Failures nothing caught, in the app as start-up leaves it: they are recorded, the failed page shows the
// error panel, and the program carries on. Also the build's own package information, read by the app.
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>
#include <stdexcept>

#include "app/main.h"
#include "app/shell/gates/account_status_gate.h"
#include "app/shell/app_update_service.h"
#include "app/common/errors/error_handler.h"
#include "app/talvik_app.h"
#include "app/common/errors/app_build.h"
#include "engine/platform_dispatcher.h"
#include "kit/errors.h"
#include "kit/json.h"
#include "kit/preferences.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route_errors.h"
#include "support/app_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;

namespace {

// Throws from two event handlers with two different exception types, so the test covers both a
// standard exception and kit's own error class.
class BrokenHandlers : public QWidget {
 protected:
  void mousePressEvent(QMouseEvent *) override { throw std::runtime_error("press handler broke"); }
  void keyPressEvent(QKeyEvent *) override { throw kit::UserError(QStringLiteral("key handler broke")); }
};

// Includes hidden and empty labels at any depth, which is enough to look for an exact text.
QStringList errorLabelTexts(QWidget *root) {
  QStringList texts;
  for (auto *label : root->findChildren<QLabel *>()) texts << label->text();
  return texts;
}

// The build number the build wrote into data/version.json.
QString builtBuildNumber() {
  // An unopened file gives an empty string, which the caller must reject before comparing anything
  // with it.
  QFile file(QStringLiteral(TALVIK_BUILD_DIR "/data/version.json"));
  if (!file.open(QIODevice::ReadOnly)) return QString();
  return kit::json::decode(file.readAll()).toMap().value(QStringLiteral("build_number")).toString();
}

}  // namespace

// The bed, the view and the app are shared by all cases, so error records pile up from one case to
// the next. Each case therefore throws a message of its own and looks its record up by that text.
class UncaughtErrorsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<talvik::test::AppTestbed> bed;
  std::unique_ptr<QWidget> view;
  TalvikApp *app = nullptr;

  // Drains the bed before reading, so that reports still under way have a chance to land, then
  // fetches the whole clientErrors collection with the admin client.
  std::vector<kit::Map> records() {
    bed->drain();
    const auto snapshot = kit::test::await(bed->admin().collection("clientErrors").get());
    std::vector<kit::Map> out;
    for (const auto &doc : snapshot.docs()) out.push_back(doc.data());
    return out;
  }
  // Returns the first match. A message reused by two cases would let the later one pass on the
  // earlier one's record.
  std::optional<kit::Map> recordWithMessage(const QString &message) {
    for (const kit::Map &r : records())
      if (r["message"].toString() == message) return r;
    return std::nullopt;
  }

 private slots:
  // One signed-in app for the whole class, as start-up leaves it.
  void initTestCase() {
    kit::Motion::setEnabled(false);
    kit::test::await(kit::Preferences::instance().setBool(QStringLiteral("onboardingComplete"), true));
    bed = std::make_unique<talvik::test::AppTestbed>();
    bed->signInAs(QStringLiteral("ada"));
    view = std::make_unique<QWidget>();
    view->resize(600, 800);
    view->show();
    // The steps stay at their plain defaults except for the release check, which is taken from the
    // program's own list because the build number case relies on it.
    StartupSteps steps;
    steps.startReleaseCheck = AppMain::defaultSteps({}).startReleaseCheck;  // the shipped program's check
    app = qobject_cast<TalvikApp *>(kit::test::await(AppMain::run(view.get(), steps)));
    QVERIFY(app);
  }

  // Runs before each data row as well as each function, so no report is held back by the throttle
  // state an earlier row left.
  void init() { ErrorHandler::resetReportThrottle(); }

  void cleanupTestCase() {
    // The release check's read finishes before its cloud goes away.
    TRY_VERIFY(AppUpdateService::lastCheck());
    // The result is dropped on purpose: the call is made for its drain and its finished read while
    // the bed still exists.
    records();
    // The view goes first, then the hooks are emptied, and the bed goes last, so widgets are torn
    // down while the cloud they talk to is still there.
    view.reset();
    ErrorHandler::setFrameworkErrorHook({});
    kit::setDetachErrorHook({});
    kit::setRouteBuildErrorHook({});
    if (auto *dispatcher = engine::PlatformDispatcher::instance()) dispatcher->setOnError({});
    bed.reset();
  }

  void escapingErrorsAreRecordedAndTheLoopGoesOn_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("message");
    QTest::newRow("queued slot") << u"queued"_s << u"queued slot broke"_s;
    QTest::newRow("timer's slot") << u"timer"_s << u"timer slot broke"_s;
    QTest::newRow("mouse handler") << u"mouse"_s << u"press handler broke"_s;
    QTest::newRow("key handler") << u"key"_s << u"key handler broke"_s;
    QTest::newRow("button's clicked slot") << u"button"_s << u"clicked slot broke"_s;
  }
  // Each row throws from one kind of event delivery, then checks both the record and that the
  // event loop still delivers.
  void escapingErrorsAreRecordedAndTheLoopGoesOn() {
    QFETCH(QString, where);
    QFETCH(QString, message);
    auto *broken = new BrokenHandlers;
    auto *button = new QPushButton(QStringLiteral("Go"), broken);
    // Owns the widget even though it gets a parent below: deleting a child widget takes it off its
    // parent, so it is not deleted twice.
    std::unique_ptr<BrokenHandlers> owner(broken);
    broken->setParent(app);
    broken->setGeometry(0, 0, 200, 200);
    button->setGeometry(100, 100, 80, 30);
    broken->show();
    broken->raise();
    int clicks = 0;
    // Throws on the first click only. The second click at the end must reach the same connection
    // and bring the count to 2.
    connect(button, &QPushButton::clicked, button, [&clicks, message] {
      if (++clicks == 1) throw std::runtime_error(message.toStdString());
    });
    const auto fail = [message] { throw std::runtime_error(message.toStdString()); };

    if (where == "queued") QMetaObject::invokeMethod(app, fail, Qt::QueuedConnection);
    if (where == "timer") QTimer::singleShot(1, app, fail);
    // The point (10, 10) lies outside the button, which starts at (100, 100), so the press reaches
    // the throwing handler of the widget itself.
    if (where == "mouse") QTest::mouseClick(broken, Qt::LeftButton, {}, QPoint(10, 10));
    if (where == "key") QTest::keyClick(broken, Qt::Key_A);
    if (where == "button") QTest::mouseClick(button, Qt::LeftButton);

    // The report is written asynchronously, so the record is waited for before its context is
    // read.
    TRY_VERIFY(recordWithMessage(message));
    QCOMPARE((*recordWithMessage(message))["context"].toString(), QStringLiteral("qt: Uncaught platform error"));

    // Later events are delivered as before.
    bool ran = false;
    QMetaObject::invokeMethod(app, [&ran] { ran = true; }, Qt::QueuedConnection);
    TRY_VERIFY(ran);
    if (where == "button") {
      QTest::mouseClick(button, Qt::LeftButton);
      QCOMPARE(clicks, 2);
    }
  }

  void pageThatFailsToBuildShowsTheErrorPanel() {
    kit::Navigator *nav = app->navigator();
    const int before = nav->routes().size();
    // The push is detached because its result would come only when the page closes, and the checks
    // below need the page open.
    kit::detach(nav->push(std::make_unique<kit::PageRoute>(
                    []() -> QWidget * { throw std::runtime_error("page constructor broke"); },
                    QStringLiteral("BrokenScreen"))),
                "test");
    // Checked without waiting: a builder that throws still leaves its route on the stack, with the
    // error panel as its widget.
    QCOMPARE(nav->routes().size(), before + 1);
    QWidget *shown = nav->routes().last()->widget();
    QVERIFY(shown);
    QVERIFY(shown->isVisible());
    const QStringList texts = errorLabelTexts(shown);
    QVERIFY2(texts.contains(QStringLiteral("Something did not load correctly")), qPrintable(texts.join('|')));
    QVERIFY(texts.contains(QStringLiteral("Please go back and try again.")));

    const auto record = recordWithMessage(QStringLiteral("page constructor broke"));
    QVERIFY(record);
    // The end of the context is the route name given to PageRoute above.
    QCOMPARE((*record)["context"].toString(), QStringLiteral("qt: building BrokenScreen"));
    QCOMPARE((*record)["extra"].toMap()["library"].toString(), QStringLiteral("kit"));

    nav->pop();
    QCOMPARE(nav->routes().size(), before);
  }

  void gateWhoseViewFailsToBuildShowsTheErrorPanel() {
    AccountStatusGate gate(bed->uidOf(QStringLiteral("ada")),
                           [](const QString &) -> QWidget * { throw std::runtime_error("guarded view broke"); });
    gate.resize(600, 800);
    gate.show();
    // The kind is "child" although the builder threw: the panel takes the place of the guarded
    // view, and the gate's own decision stands.
    TRY_COMPARE(gate.shownKind(), QStringLiteral("child"));
    QVERIFY(gate.child());
    const QStringList texts = errorLabelTexts(gate.child());
    QVERIFY2(texts.contains(QStringLiteral("Something did not load correctly")), qPrintable(texts.join('|')));
    const auto record = recordWithMessage(QStringLiteral("guarded view broke"));
    QVERIFY(record);
    QCOMPARE((*record)["context"].toString(), QStringLiteral("qt: building AccountStatusGate"));
  }

  // The build's data/version.json reaches the release check and the error records without anything set
  // by the test.
  void builtBuildNumberReachesTheReleaseCheckAndRecords() {
    const QString built = builtBuildNumber();
    // Without this check two empty strings would compare equal below and the case would prove
    // nothing.
    QVERIFY2(!built.isEmpty(), "the build wrote no build number into data/version.json");
    // Canonical paths resolve links and relative parts, so two spellings of one file match. A
    // missing file would give an empty path, but the file was opened just above.
    QCOMPARE(QFileInfo(AppBuild::packageInfoPath()).canonicalFilePath(),
             QFileInfo(QStringLiteral(TALVIK_BUILD_DIR "/data/version.json")).canonicalFilePath());
    TRY_COMPARE(AppBuild::buildNumber(), built);
    // The release check holds the build as a number while the records hold it as text, hence the
    // conversion here and the plain string at the end.
    TRY_COMPARE(AppUpdateService::installedBuild(), built.toLongLong());

    QMetaObject::invokeMethod(
        app, [] { throw std::runtime_error("failure with a build"); }, Qt::QueuedConnection);
    TRY_VERIFY(recordWithMessage(QStringLiteral("failure with a build")));
    QCOMPARE((*recordWithMessage(QStringLiteral("failure with a build")))["build"].toString(), built);
  }
};

TALVIK_TEST(UncaughtErrorsTest)
#include "tst_uncaught_errors.moc"
