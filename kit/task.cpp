/*
 * Keeps one process-wide error hook in a function-local static, built on first use, and falls back
 * to printing.
 */
#include "kit/task.h"

#include <cstdio>

namespace kit {

namespace {
DetachErrorHook &hook() {
  static DetachErrorHook h;
  return h;
}
}  // namespace

void setDetachErrorHook(DetachErrorHook h) { hook() = std::move(h); }

void reportDetachedError(std::exception_ptr error, const QString &context) {
  if (hook()) {
    hook()(error, context);
    return;
  }
  QString text = QStringLiteral("unknown error");
  try {
    // An exception_ptr can't be inspected directly, so it is rethrown here to reach its message.
    std::rethrow_exception(error);
  } catch (const std::exception &e) {
    text = QString::fromUtf8(e.what());
  } catch (...) {
  }
  std::fprintf(stderr, "%s: %s\n", qPrintable(context), qPrintable(text));
}

}  // namespace kit
