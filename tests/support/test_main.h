#pragma once
// Every test folder's Qt Test classes are in one executable: each class registers itself with TALVIK_TEST,
// which notes the file it is in. The executable is started through a link named after a test folder
// (tst_app_chat for tests/app/chat), and main runs that folder's classes in order, failing when any of
// them fails.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace talvik::test {
using Factory = std::function<std::unique_ptr<QObject>()>;
struct Registered {
  const char *name;
  QString folderTest;  // tst_<folder path with underscores>, as CTest names the folder's test
  Factory factory;
};
int registerTest(const char *name, const char *file, Factory factory);
std::vector<Registered> &registeredTests();

// A test that needs a second process starts its own executable with TALVIK_TEST_CHILD=<name>; main then
// runs the child registered under that name instead of the tests and exits with its result.
using ChildMain = std::function<int()>;
int registerChild(const char *name, ChildMain fn);
ChildMain findChild(const QString &name);
}  // namespace talvik::test

#define TALVIK_TEST(Class)                                                                       \
  static const int talvikTestRegistered_##Class = ::talvik::test::registerTest(                  \
      #Class, __FILE__, [] { return std::unique_ptr<QObject>(new Class); });

#define TALVIK_TEST_CHILD(Name, fn) \
  static const int talvikTestChild_##Name = ::talvik::test::registerChild(#Name, fn);
