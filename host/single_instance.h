#pragma once
// One running instance per user session: an exclusive lock on a file named after the instance mutex,
// in the user's runtime folder, held for the life of the process.

#include <string>

namespace host {

inline constexpr const char *kSingleInstanceName = "Local\\TalvikDesktopSingleInstance";
// What a second launch in the same session says before it hands over and exits.
inline constexpr const char *kAlreadyRunningNotice =
    "Talvik is already running in this session, and one session runs one Talvik: its window is brought to the "
    "front. To use another account, sign out there, or start Talvik in that person's own login session.";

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
