#include "host/single_instance.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {
namespace {

std::string fileName() {
  std::string name = kSingleInstanceName;
  // The session scope is the runtime folder itself; the name keeps the part after the scope prefix.
  const auto slash = name.rfind('\\');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  return name + ".lock";
}

// A folder that only this user can write to; a folder someone else planted there is refused.
bool privateFolder(const std::string &dir) {
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

}  // namespace

std::string SingleInstanceLock::lockPath() {
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    struct stat st;
    if (stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid()) return std::string(runtime) + "/" + fileName();
  }
  const std::string dir = "/tmp/talvik-" + std::to_string(getuid());
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  if (!privateFolder(dir)) return {};
  return dir + "/" + fileName();
}

SingleInstanceLock::Result SingleInstanceLock::acquire() {
  if (fd >= 0) return Result::Acquired;
  const std::string path = lockPath();
  if (path.empty()) return Result::Failed;
  const int f = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (f < 0) return Result::Failed;
  if (flock(f, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    close(f);
    return err == EWOULDBLOCK ? Result::HeldElsewhere : Result::Failed;
  }
  fd = f;
  return Result::Acquired;
}

void SingleInstanceLock::release() {
  if (fd < 0) return;
  flock(fd, LOCK_UN);
  close(fd);
  fd = -1;
}

}  // namespace host
