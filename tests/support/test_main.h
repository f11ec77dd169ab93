#pragma once
// Several Qt Test classes in one executable: each registers itself with TALVIK_TEST and the shared main
// runs them all in order, failing when any of them fails.
#include <QObject>
#include <functional>
#include <memory>
#include <vector>

namespace talvik::test {
using Factory = std::function<std::unique_ptr<QObject>()>;
struct Registered {
  const char *name;
  Factory factory;
};
int registerTest(const char *name, Factory factory);
std::vector<Registered> &registeredTests();
}  // namespace talvik::test

#define TALVIK_TEST(Class)                                                                       \
  static const int talvikTestRegistered_##Class =                                                \
      ::talvik::test::registerTest(#Class, [] { return std::unique_ptr<QObject>(new Class); });
