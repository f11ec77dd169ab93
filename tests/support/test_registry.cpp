#include "support/test_main.h"

namespace talvik::test {

std::vector<Registered> &registeredTests() {
  static std::vector<Registered> entries;
  return entries;
}

int registerTest(const char *name, Factory factory) {
  registeredTests().push_back({name, std::move(factory)});
  return int(registeredTests().size());
}

namespace {
std::vector<std::pair<QString, ChildMain>> &children() {
  static std::vector<std::pair<QString, ChildMain>> entries;
  return entries;
}
}  // namespace

int registerChild(const char *name, ChildMain fn) {
  children().emplace_back(QString::fromLatin1(name), std::move(fn));
  return int(children().size());
}

ChildMain findChild(const QString &name) {
  for (const auto &[n, fn] : children())
    if (n == name) return fn;
  return {};
}

}  // namespace talvik::test
