#include "engine/platform_dispatcher.h"

#include <cstdio>

namespace engine {

PlatformDispatcher::PlatformDispatcher(int &argc, char **argv) : QApplication(argc, argv) {}

PlatformDispatcher::~PlatformDispatcher() = default;

PlatformDispatcher *PlatformDispatcher::instance() {
  // The host program and the application module each carry their own copy of this library, so the
  // class is recognised by its name rather than by qobject_cast's metaobject identity.
  QCoreApplication *app = QCoreApplication::instance();
  if (!app || !app->inherits("engine::PlatformDispatcher")) return nullptr;
  return static_cast<PlatformDispatcher *>(app);
}

bool PlatformDispatcher::notify(QObject *receiver, QEvent *event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    uncaught(std::current_exception());
  }
  return false;
}

void PlatformDispatcher::uncaught(std::exception_ptr error) noexcept {
  try {
    if (onError && onError(error)) return;
  } catch (...) {
  }
  const char *what = "an object that is not an exception";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "Uncaught error in the event loop: %s\n", e.what());
    return;
  } catch (...) {
  }
  std::fprintf(stderr, "Uncaught error in the event loop: %s\n", what);
}

}  // namespace engine
