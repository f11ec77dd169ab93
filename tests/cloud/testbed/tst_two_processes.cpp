// Two real processes on one cloud file: this executable starts itself as the writing child.

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include "cloud/firestore/firestore.h"
#include "cloud/local/local_cloud.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace cloud;

namespace {

// The child: opens the cloud folder named by TALVIK_TEST_CLOUD_DIR and writes one document.
int writerChild() {
  try {
    local::LocalCloud::Options options;
    options.serveApi = false;
    auto cloud = local::LocalCloud::openFolder(qEnvironmentVariable("TALVIK_TEST_CLOUD_DIR"), options);
    Firestore fs(cloud->documentBackend());
    fs.setServerRights(true);
    kit::test::await(fs.doc("rooms/from-child").set(kit::Map{{"pid", qint64(QCoreApplication::applicationPid())}}));
    return 0;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "writer child: %s\n", e.what());
    return 1;
  }
}

}  // namespace

TALVIK_TEST_CHILD(writer, writerChild)

class TwoProcessesTest : public QObject {
  Q_OBJECT
 private slots:
  void childWriteReachesParentLiveQuery() {
    QTemporaryDir dir;
    local::LocalCloud::Options options;
    options.serveApi = false;
    auto cloud = local::LocalCloud::openFolder(dir.path(), options);
    // No poll within the wait: the child's commit has to be heard (the writes to the file's log).
    cloud->store().setPollInterval(10 * 60 * 1000);
    cloud->store().rules().allow(QStringLiteral("rooms/{id}"), [](const local::AccessRequest &r) { return !r.uid.isEmpty(); });
    Firestore fs(cloud->documentBackend(), [] { return QStringLiteral("parent-user"); });

    std::vector<QStringList> seen;
    auto sub = fs.collection("rooms").snapshots().listen(nullptr, [&](const QuerySnapshot &s) {
      QStringList ids;
      for (const auto &d : s.docs()) ids << d.id();
      seen.push_back(ids);
    });
    TRY_COMPARE(seen.size(), size_t(1));
    QVERIFY(seen.front().isEmpty());

    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("TALVIK_TEST_CHILD", "writer");
    env.insert("TALVIK_TEST_CLOUD_DIR", dir.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForStarted(5000));
    // Only delivery is asserted; the bound is generous for a loaded machine.
    TRY_VERIFY(!seen.empty() && seen.back() == QStringList{"from-child"});
    // waitForFinished is false for a child that has already finished.
    if (child.state() != QProcess::NotRunning) QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
  }
};

TALVIK_TEST(TwoProcessesTest)
#include "tst_two_processes.moc"
