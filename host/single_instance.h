#pragma once
// One running instance per user session: an exclusive lock on a file named after the instance mutex,
// in the user's runtime folder, held for the life of the process.

#include <string>

namespace host {

inline constexpr const char *kSingleInstanceName = "Local\\TalvikDesktopSingleInstance";

class SingleInstanceLock {
 public:
  enum class Result { Acquired, HeldElsewhere, Failed };

  SingleInstanceLock() = default;
  ~SingleInstanceLock() { release(); }
  SingleInstanceLock(const SingleInstanceLock &) = delete;
  SingleInstanceLock &operator=(const SingleInstanceLock &) = delete;

  // $XDG_RUNTIME_DIR/TalvikDesktopSingleInstance.lock, or the same name in a folder of the user's own
  // under /tmp (created with mode 0700) when there is no runtime folder. Empty when neither is usable.
  static std::string lockPath();

  Result acquire();
  void release();
  bool held() const { return fd >= 0; }

 private:
  int fd = -1;
};

}  // namespace host
