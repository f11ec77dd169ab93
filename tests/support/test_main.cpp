#include "support/test_main.h"

#include <QApplication>
#include <QTest>
#include <cstdio>

namespace talvik::test {
namespace {
struct Entry {
  const char *name;
  Factory factory;
};
std::vector<Entry> &registry() {
  static std::vector<Entry> entries;
  return entries;
}
}  // namespace

int registerTest(const char *name, Factory factory) {
  registry().push_back({name, std::move(factory)});
  return int(registry().size());
}
}  // namespace talvik::test

// Usage: exe [ClassName ...] [-- qtest options]. With class names only those run.
int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QStringList only;
  QStringList qtestArgs{QString::fromLocal8Bit(argv[0])};
  bool passThrough = false;
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    if (arg == QLatin1String("--")) {
      passThrough = true;
    } else if (passThrough || arg.startsWith(QLatin1Char('-'))) {
      qtestArgs << arg;
    } else {
      only << arg;
    }
  }
  int failedClasses = 0;
  int ran = 0;
  for (auto &entry : talvik::test::registry()) {
    if (!only.isEmpty() && !only.contains(QString::fromLatin1(entry.name))) continue;
    auto object = entry.factory();
    ++ran;
    if (QTest::qExec(object.get(), qtestArgs) != 0) {
      ++failedClasses;
      std::fprintf(stderr, "FAILED: %s\n", entry.name);
    }
  }
  if (ran == 0) std::fprintf(stderr, "no test class matched\n");
  return failedClasses == 0 && ran > 0 ? 0 : 1;
}
