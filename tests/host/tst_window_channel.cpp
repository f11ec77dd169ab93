/*
 * Drives the host's window, its method channel and its plug-in table in process, on real widgets
 * and registries. The channel tests pair a BinaryMessenger with a Win32Window, while the
 * HostWindow test reaches the same channel through the engine that its window owns. The table
 * tests hold PluginTable against a fixed list and against what registration puts into the platform
 * facilities. The cloud tests register single entries into a registry of their own and steer the
 * folder through TALVIK_CLOUD_DIR, which is unset after each test.
 */
#include "cloud/auth/auth.h"
#include "kit/platform.h"
#include "engine/method_channel.h"
#include "host/host_window.h"
#include "host/plugin_table.h"
#include "host/project_setup.h"
#include "host/window_channel.h"
#include "kit/secure_store.h"
#include "support/test_main.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include "support/wait.h"

using namespace host;

namespace {
// Sends one call over the window channel and hands back its reply. The callback writes to a local
// by reference, so this works only for handlers that reply before invokeMethod returns. With no
// reply the kind stays Error, which is neither the success nor the not-implemented answer the
// tests look for.
engine::MethodResponse callOn(engine::BinaryMessenger &m, const QString &method, const kit::Value &args = {}) {
  engine::MethodResponse out;
  out.kind = engine::MethodResponse::Kind::Error;  // replaced by the reply
  engine::MethodChannel(&m, kWindowChannelName).invokeMethod(method, args, [&](const auto &r) { out = r; });
  return out;
}

// The module is the test_app.so beside the test binary, found by absolute path so that the working
// directory does not matter for it.
engine::Project windowProject() {
  engine::Project p = MakeProjectPaths("data");
  p.appModulePath = QCoreApplication::applicationDirPath() + "/test_app.so";
  return p;
}
}  // namespace

class WindowChannelTest : public QObject {
  Q_OBJECT
 private slots:
  // Names match exactly: a change of case, a trailing space or a prefix such as "foc" makes a name
  // unknown.
  void methodNames_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("known");
    QTest::newRow("focus") << "focus" << true;
    QTest::newRow("flash") << "flash" << true;
    QTest::newRow("Focus") << "Focus" << false;
    QTest::newRow("FLASH") << "FLASH" << false;
    QTest::newRow("focus with a space") << "focus " << false;
    QTest::newRow("prefix") << "foc" << false;
    QTest::newRow("empty") << "" << false;
  }
  void methodNames() {
    QFETCH(QString, method);
    QFETCH(bool, known);
    engine::BinaryMessenger messenger;
    Win32Window noWindow;  // never opened: the known methods still answer true
    auto channel = CreateWindowChannel(&messenger, noWindow);
    // The argument map is there to show that neither known method depends on being called without
    // arguments.
    const auto r = callOn(messenger, method, kit::Map{{"ignored", 1}});
    if (known) {
      QVERIFY(r.isSuccess());
      QCOMPARE(r.result.toBool(), true);
    } else {
      // An unknown name must get the explicit not-implemented reply; the Error that callOn starts
      // with would fail here.
      QVERIFY(r.isNotImplemented());
    }
  }

  void focusRestoresAndShowsTheWindow() {
    Win32Window window;
    QVERIFY(window.OpenWindow("Talvik", {10, 10}, {400, 620}));
    QWidget *w = window.WindowHandle();
    QVERIFY(w && !w->isVisible());  // created hidden
    w->showMinimized();
    engine::BinaryMessenger messenger;
    auto channel = CreateWindowChannel(&messenger, window);
    // The arguments are a list here and a map in methodNames, so their shape must not matter
    // either.
    QVERIFY(callOn(messenger, "focus", kit::List{"args", "ignored"}).result.toBool());
    QVERIFY(w->isVisible());
    QVERIFY(!w->isMinimized());
    QVERIFY(callOn(messenger, "flash").result.toBool());
  }

  // Order matters in the checks: the window must still be hidden right after OpenWindow, with
  // plug-ins and channel already in place, and may become visible only later, while TRY_VERIFY
  // waits.
  void hostWindowRegistersPluginsChannelAndShowsAtFirstFrame() {
    HostWindow window(windowProject());
    QVERIFY(window.OpenWindow("Talvik", {20, 20}, {500, 700}));
    QWidget *w = window.WindowHandle();
    QCOMPARE(w->windowTitle(), QStringLiteral("Talvik"));
    QVERIFY(!w->isVisible());
    auto *engine = window.controller()->engine();
    QCOMPARE(engine->registeredPlugins().size(), qsizetype(PluginTable().size()));
    QVERIFY(engine->messenger().hasHandler(kWindowChannelName));
    TRY_VERIFY(w->isVisible());
    QCOMPARE(w->minimumSize(), QSize(380, 600));
    // The view fills the client area, also after a resize.
    TRY_COMPARE(window.controller()->view()->geometry(), w->rect());
    // The new size lies above the 380 by 600 minimum, so the window's own limit cannot alter it
    // and the view must match it exactly.
    w->resize(800, 900);
    TRY_COMPARE(window.controller()->view()->size(), QSize(800, 900));
    // The app ran and registered its own channel next to the window channel.
    TRY_VERIFY(engine->messenger().hasHandler("test/echo"));
    QVERIFY(callOn(engine->messenger(), "focus").result.toBool());
  }

  void hostWindowFailsWithoutTheModule() {
    // Replaces the good module path with one that has no module, so OpenWindow has to report
    // failure by its result.
    engine::Project p = windowProject();
    p.appModulePath = "data/app.so";
    HostWindow window(p);
    QVERIFY(!window.OpenWindow("Talvik", {20, 20}, {500, 700}));
  }

  void closingDestroysAndQuits() {
    auto window = std::make_unique<Win32Window>();
    // Read after construction but before OpenWindow, and it must drop by one once the object is
    // gone. The object therefore counts from its construction, and closing plus destroying it must
    // count it out once, not twice: with no other window, 1 becomes 0.
    const int count = Win32Window::ActiveWindowCount();
    QVERIFY(window->OpenWindow("Talvik", {0, 0}, {400, 600}));
    window->Reveal();
    QVERIFY(window->WindowHandle()->close());
    TRY_VERIFY(!window->WindowHandle());
    window.reset();
    QCOMPARE(Win32Window::ActiveWindowCount(), count - 1);
  }
};

class PluginTableTest : public QObject {
  Q_OBJECT
 private slots:
  // Pins the table's order by kind, then checks the names apart from it. A new plug-in needs its
  // place in this list and a new total, and its name must sort into the same place.
  void fixedOrder() {
    using K = PluginKind;
    const std::vector<K> expected{K::CloudFirestore, K::Connectivity, K::FileDialogs, K::CloudAuth, K::CloudCore,
                                  K::CloudStorage, K::SecureStorage, K::TextToSpeech, K::WebRtc, K::Gallery, K::Geolocation, K::AudioPlayback, K::CallClient,
                                  K::LocalAuthentication, K::Toasts, K::ScreenshotBlocking, K::Clipboard,
                                  K::Permissions, K::Printing, K::AudioRecording, K::Share, K::UrlLauncher,
                                  K::VideoPlayback};
    std::vector<K> kinds;
    QStringList names;
    for (const auto &e : PluginTable()) {
      kinds.push_back(e.kind);
      names << QString::fromLatin1(e.name);
    }
    QCOMPARE(kinds.size(), std::size_t(23));
    QVERIFY(kinds == expected);
    // QString sorts by code unit, so an upper-case letter comes before every lower-case one; names
    // in the table must follow that order.
    QStringList sorted = names;
    sorted.sort();
    QCOMPARE(names, sorted);
    // A repeated name would survive the sort check, but the set would drop it and come out smaller
    // than the list.
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
  }

  void registrationFillsTheFacilities() {
    engine::ViewController controller(10, 10, windowProject());
    RegisterAllPlugins(*controller.engine());
    QStringList expected;
    for (const auto &e : PluginTable()) expected << QString::fromLatin1(e.name);
    // The engine must list the plug-ins in table order, not just hold the same set.
    QCOMPARE(controller.engine()->registeredPlugins(), expected);
    const kit::Platform &p = controller.engine()->facilities().platform();
    QVERIFY(p.connectivity && p.fileDialogs && p.deviceUnlock && p.toasts && p.screenshotBlocking && p.clipboard &&
            p.permissions && p.urlLauncher && p.secureStore);
    // This default path is expected only while TALVIK_CLOUD_DIR is unset.
    const QString cloudFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Talvik/cloud";
    QCOMPARE(p.cloudFolder, cloudFolder);
    QVERIFY(QFileInfo(cloudFolder).isDir());
    QVERIFY(!p.deviceUnlock->isAvailable());
    QVERIFY(!p.deviceUnlock->authenticate("unlock"));
    p.screenshotBlocking->setBlocked(true);
    QVERIFY(p.screenshotBlocking->isBlocked());
    QCOMPARE(p.permissions->request(kit::Permission::Camera), kit::PermissionStatus::Granted);
    // No notification service in the test session: the toast is skipped, not an error.
    QVERIFY(!p.toasts->show({"Title", "Body", "payload", {}}));
    p.clipboard->setText("copied");
    QCOMPARE(p.clipboard->text(), QStringLiteral("copied"));
    // The space in the first name must come back as it went in, and the order of the files must be
    // kept.
    p.clipboard->setFiles({"/tmp/a b.txt", "/tmp/c.pdf"});
    QCOMPARE(p.clipboard->files(), (QStringList{"/tmp/a b.txt", "/tmp/c.pdf"}));
  }
};

// The four cloud plug-ins, each registered alone: what it sets up, and how the shared facilities are
// made once.
class CloudPluginsTest : public QObject {
  Q_OBJECT
  QTemporaryDir tmp;

  // Registers a single table entry with a registrar that carries nothing but its name and the
  // registry, so whatever a test then finds in the platform came from that one plug-in.
  static void registerOne(PluginKind kind, engine::FacilityRegistry &registry) {
    for (const auto &e : PluginTable())
      if (e.kind == kind) {
        engine::PluginRegistrar registrar(QString::fromLatin1(e.name), nullptr, &registry, nullptr);
        e.registerWith(registrar);
        return;
      }
    // QFAIL marks the test as failed and returns from this helper only; the caller's next lines
    // still run.
    QFAIL("kind not in the table");
  }

 private slots:
  // Qt Test runs this after each test function and each data row, so a folder set by one case
  // cannot leak into the next.
  void cleanup() { qunsetenv("TALVIK_CLOUD_DIR"); }

  void eachSetsUpTheCloudFolder_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("keepsSignIn");
    QTest::newRow("firestore") << int(PluginKind::CloudFirestore) << false;
    QTest::newRow("auth") << int(PluginKind::CloudAuth) << true;
    QTest::newRow("core") << int(PluginKind::CloudCore) << false;
    QTest::newRow("storage") << int(PluginKind::CloudStorage) << false;
  }
  void eachSetsUpTheCloudFolder() {
    QFETCH(int, kind);
    QFETCH(bool, keepsSignIn);
    // The temporary folder is shared by the whole class, so the row's tag keeps the cases apart.
    // Neither "nested" nor "cloud" exists yet, which makes the plug-in create the whole path.
    const QString folder = tmp.path() + "/" + QTest::currentDataTag() + "/nested/cloud";
    qputenv("TALVIK_CLOUD_DIR", folder.toUtf8());
    engine::FacilityRegistry registry;
    registerOne(PluginKind(kind), registry);
    const kit::Platform &p = registry.platform();
    QCOMPARE(p.cloudFolder, folder);
    QFileInfo info(folder);
    QVERIFY(info.isDir());
    QVERIFY(!(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)));
    // Only the sign-in plug-in may bring a secure store; the other three must leave it null.
    QCOMPARE(bool(p.secureStore), keepsSignIn);
    // The folder is the one the local cloud opens by default.
    QCOMPARE(QDir(kit::defaultCloudFolder()).absolutePath(), folder);
  }

  void signInAndCredentialsShareOneStore() {
    engine::FacilityRegistry registry;
    registerOne(PluginKind::CloudAuth, registry);
    const auto store = registry.platform().secureStore;
    QVERIFY(store);
    // The second plug-in must find the store already set and keep it; a store of its own would
    // fail the comparison below.
    registerOne(PluginKind::SecureStorage, registry);
    QCOMPARE(registry.platform().secureStore, store);
    // What the app writes through the facility is what a session restore reads back.
    kit::test::await(store->write(cloud::Auth::sessionKey, "kept"));
    QCOMPARE(kit::test::await(registry.platform().secureStore->read(cloud::Auth::sessionKey)), std::optional<QString>("kept"));
  }

  void unusableFolderLeavesTheFacilityEmpty() {
    // A plain file stands where the parent folder should be, so creating the folder fails whatever
    // rights the test runs with.
    QFile blocker(tmp.path() + "/a-file");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("TALVIK_CLOUD_DIR", (blocker.fileName() + "/cloud").toUtf8());
    engine::FacilityRegistry registry;
    registerOne(PluginKind::CloudCore, registry);
    QVERIFY(registry.platform().cloudFolder.isEmpty());
  }
};

TALVIK_TEST(WindowChannelTest)
TALVIK_TEST(PluginTableTest)
TALVIK_TEST(CloudPluginsTest)
#include "tst_window_channel.moc"
