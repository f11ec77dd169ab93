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

}  // namespace talvik::test
