#include "support/test_main.h"

#include "engine/platform_dispatcher.h"

#include <QFileInfo>
#include <QTest>
#include <cstdio>

// Usage: tst_<folder> [ClassName ...] [-qtest options]: the folder's test classes, or with class names only
// those of them.
int main(int argc, char **argv) {
  // The program's own application object, so that errors escaping handlers are treated as they are there.
  engine::PlatformDispatcher app(argc, argv);
  if (qEnvironmentVariableIsSet("TALVIK_TEST_CHILD")) {
    const QString name = qEnvironmentVariable("TALVIK_TEST_CHILD");
    if (auto child = talvik::test::findChild(name)) return child();
    std::fprintf(stderr, "no test child named %s\n", qPrintable(name));
    return 2;
  }
  QStringList only;
  QStringList qtestArgs{QString::fromLocal8Bit(argv[0])};
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    if (arg.startsWith(QLatin1Char('-')))
      qtestArgs << arg;
    else if (qtestArgs.size() > 1)
      qtestArgs << arg;  // the value of an option such as -maxwarnings
    else
      only << arg;
  }
  const QString folderTest = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
  int failed = 0;
  int ran = 0;
  for (auto &entry : talvik::test::registeredTests()) {
    if (entry.folderTest != folderTest) continue;
    if (!only.isEmpty() && !only.contains(QString::fromLatin1(entry.name))) continue;
    auto object = entry.factory();
    ++ran;
    if (QTest::qExec(object.get(), qtestArgs) != 0) {
      ++failed;
      std::fprintf(stderr, "FAILED: %s\n", entry.name);
    }
  }
  if (ran == 0) std::fprintf(stderr, "no test class of %s matched\n", qPrintable(folderTest));
  return failed == 0 && ran > 0 ? 0 : 1;
}
