// Child-process helper of the host tests: holds the single-instance lock or crashes in a chosen way
// after installing the crash log's handlers.
#include "host/crash_log.h"
#include "host/single_instance.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {
// Not derived from std::exception, so a handler for that type does not match it.
struct NotAStandardType {
  int value = 1;
};

volatile int sink = 0;
// The volatile array and the addition after the call keep each frame alive, so the recursion
// cannot become a loop. A frame takes at least 512 bytes: an 8 MiB stack is used up within 16384
// calls.
int recurse(int depth) {
  volatile char pad[512];
  pad[0] = char(depth);
  if (depth < 0) return 0;  // never: keeps the compiler from seeing the endless recursion
  return recurse(depth + 1) + pad[0];
}

void throwCaught(int count) {
  for (int i = 0; i < count; ++i) {
    try {
      throw std::runtime_error("boom " + std::to_string(i));
    } catch (const std::exception &) {
    }
  }
}
}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  if (mode == "--hold-lock") {
    host::SingleInstanceLock lock;
    const auto result = lock.acquire();
    std::printf("%s\n", result == host::SingleInstanceLock::Result::Acquired ? "locked" : "not-locked");
    // Output to a pipe is buffered in full, and the loop below would block with the line unsent.
    std::fflush(stdout);
    char c;
    // Waits until the other end closes standard input; the lock object lives until then, whichever
    // answer was printed.
    while (read(0, &c, 1) > 0) {
    }
    return 0;
  }
  host::InstallCrashHandlers();
  if (mode == "--throw") {
    throwCaught(argc > 2 ? std::atoi(argv[2]) : 1);
    return 0;
  }
  if (mode == "--throw-other") {
    try {
      throw NotAStandardType{};
    } catch (const NotAStandardType &) {
    }
    return 0;
  }
  if (mode == "--throw-then-segv") {
    throwCaught(argc > 2 ? std::atoi(argv[2]) : 0);
    // Volatile keeps the compiler from dropping the store.
    volatile int *null = nullptr;
    *null = 1;
    return 0;
  }
  if (mode == "--segv") {
    volatile int *null = nullptr;
    *null = 1;
  }
  if (mode == "--stack-overflow") sink = recurse(0);
  if (mode == "--uncaught") throw std::logic_error("nobody catches this");
  if (mode == "--abort") std::abort();
  // An unknown mode ends with 3, a missing one with 2.
  return 3;
}
