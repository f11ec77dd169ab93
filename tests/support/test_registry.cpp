/*
 * Keeps two process-wide lists, test classes and child mains, which the macros' static
 * initialisers fill and main then reads.
 */
#include "support/test_main.h"

namespace talvik::test {

std::vector<Registered> &registeredTests() {
  // Built on first call, so registering works in whatever order the source files' statics are
  // initialised.
  static std::vector<Registered> entries;
  return entries;
}

namespace {
// The folder test that a source file under tests/ belongs to: "tst_app_chat" for .../tests/app/chat/x.cpp.
QString folderTestOf(const char *file) {
  // The added slash lets a relative "tests/app/x.cpp" match "/tests/" too.
  QString path = QLatin1Char('/') + QString::fromUtf8(file);
  path.truncate(path.lastIndexOf(QLatin1Char('/')));
  const qsizetype tests = path.lastIndexOf(QLatin1String("/tests/"));
  // A file directly in tests/ also ends here: cutting its name leaves "/tests", without the
  // closing slash.
  if (tests < 0) return {};
  return QLatin1String("tst_") + path.mid(tests + 7).replace(QLatin1Char('/'), QLatin1Char('_'));
}
}  // namespace

int registerTest(const char *name, const char *file, Factory factory) {
  registeredTests().push_back({name, folderTestOf(file), std::move(factory)});
  // The count gives the macro's static a value to be initialised with, which is what makes the
  // call run.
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

// The first of two equal names wins; an unknown name gives an empty function, which main tests as
// false.
ChildMain findChild(const QString &name) {
  for (const auto &[n, fn] : children())
    if (n == name) return fn;
  return {};
}

}  // namespace talvik::test
