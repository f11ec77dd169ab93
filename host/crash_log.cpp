#include "host/crash_log.h"

#include <QStandardPaths>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <dlfcn.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <typeinfo>
#include <ucontext.h>
#include <unistd.h>

namespace host {
namespace {

// Appends text with CR LF line ends, cutting at the capacity.
struct Writer {
  char *out;
  std::size_t capacity;
  std::size_t length = 0;

  void put(char c) {
    if (length + 1 < capacity) out[length++] = c;
  }
  void text(const char *s, std::size_t max = SIZE_MAX) {
    for (std::size_t i = 0; s && s[i] && i < max; ++i) {
      if (s[i] == '\n') put('\r');
      put(s[i]);
    }
  }
  void newline() { text("\n"); }
  void number(std::uint64_t v, int width, int base) {
    char digits[24];
    int n = 0;
    do {
      const int d = int(v % unsigned(base));
      digits[n++] = char(d < 10 ? '0' + d : 'a' + d - 10);
      v /= unsigned(base);
    } while (v && n < 24);
    for (int i = n; i < width; ++i) put('0');
    while (n) put(digits[--n]);
  }
  void dec(std::uint64_t v, int width = 0) { number(v, width, 10); }
  void hex(std::uint64_t v, int width = 0) { number(v, width, 16); }
  std::size_t finish() {
    if (capacity) out[length < capacity ? length : capacity - 1] = 0;
    return length;
  }
};

void frameLine(Writer &w, const FrameInfo &f) {
  w.text("  ");
  w.text(f.module ? f.module : "?", 260);
  w.text("+0x");
  w.hex(f.offset);
  w.newline();
}

std::atomic<std::uint32_t> recordCounter{0};
std::atomic<bool> installed{false};
std::atomic<bool> crashRecorded{false};
char logDir[4096];
char logPath[4096];
long utcOffsetSeconds = 0;
thread_local const void *lastThrowSite = nullptr;
thread_local bool inThrowHook = false;

void writeAll(int fd, const char *data, std::size_t n) {
  while (n > 0) {
    const ssize_t k = ::write(fd, data, n);
    if (k <= 0) return;
    data += k;
    n -= std::size_t(k);
  }
}

// One record: open for appending, write, close. Async-signal-safe.
void appendRecord(const char *data, std::size_t n) {
  if (!logPath[0]) return;
  ::mkdir(logDir, 0700);
  const int fd = ::open(logPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  writeAll(fd, data, n);
  ::close(fd);
}

LocalTime nowSignalSafe() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return CivilTime(std::int64_t(ts.tv_sec) + utcOffsetSeconds, int(ts.tv_nsec / 1000000));
}

LocalTime nowLocal() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t{};
  const time_t secs = ts.tv_sec;
  localtime_r(&secs, &t);
  return LocalTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, int(ts.tv_nsec / 1000000)};
}

unsigned long threadId() { return static_cast<unsigned long>(::syscall(SYS_gettid)); }

int captureFrames(FrameInfo *frames, int max) {
  void *addresses[kCrashFrames];
  const int n = ::backtrace(addresses, max < kCrashFrames ? max : kCrashFrames);
  for (int i = 0; i < n; ++i) frames[i] = ResolveFrame(addresses[i]);
  return n;
}

bool claimFirstChance() { return recordCounter.fetch_add(1) + 1 <= std::uint32_t(kMaxFirstChanceRecords); }

// The thrown type's readable name, and its message for standard-library exceptions.
void describeThrown(void *object, const std::type_info *type, char *name, std::size_t nameSize, char *message,
                    std::size_t messageSize) {
  name[0] = 0;
  message[0] = 0;
  if (!type) return;
  int status = 0;
  char *demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
  std::strncpy(name, demangled && status == 0 ? demangled : type->name(), nameSize - 1);
  name[nameSize - 1] = 0;
  std::free(demangled);
  if (!object || std::strncmp(name, "std::", 5) != 0) return;
  void *adjusted = object;
  if (!typeid(std::exception).__do_catch(type, &adjusted, 1)) return;
  const char *what = static_cast<const std::exception *>(adjusted)->what();
  if (what) {
    std::strncpy(message, what, messageSize - 1);
    message[messageSize - 1] = 0;
  }
}

void recordThrow(void *object, std::type_info *type, const void *site) {
  lastThrowSite = site;
  if (!installed.load() || !claimFirstChance()) return;
  char name[512], message[1024];
  describeThrown(object, type, name, sizeof name, message, sizeof message);
  FrameInfo frames[kFirstChanceFrames];
  const int n = captureFrames(frames, kFirstChanceFrames);
  char record[16384];
  const std::size_t len = FormatFirstChanceRecord(record, sizeof record, nowLocal(), threadId(), kCppExceptionCode,
                                                  ResolveFrame(site), name, message, frames, n);
  appendRecord(record, len);
}

// An exception nothing caught: its crash record, then the usual termination.
std::terminate_handler previousTerminate = nullptr;
void onTerminate() {
  if (auto *type = abi::__cxa_current_exception_type(); type && !crashRecorded.exchange(true)) {
    char name[512];
    int status = 0;
    char *demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    std::strncpy(name, demangled && status == 0 ? demangled : type->name(), sizeof name - 1);
    name[sizeof name - 1] = 0;
    std::free(demangled);
    FrameInfo frames[kCrashFrames];
    const int n = captureFrames(frames, kCrashFrames);
    char record[16384];
    const std::size_t len = FormatCrashRecord(record, sizeof record, nowLocal(), kCppExceptionCode,
                                              ResolveFrame(lastThrowSite), name, frames, n);
    appendRecord(record, len);
  }
  if (previousTerminate) previousTerminate();
  std::abort();
}

const void *instructionPointer(void *context, siginfo_t *info) {
  auto *uc = static_cast<ucontext_t *>(context);
#if defined(__x86_64__)
  if (uc) return reinterpret_cast<const void *>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  if (uc) return reinterpret_cast<const void *>(uc->uc_mcontext.pc);
#endif
  return info ? info->si_addr : nullptr;
}

std::uintptr_t stackPointer(void *context) {
  auto *uc = static_cast<ucontext_t *>(context);
#if defined(__x86_64__)
  if (uc) return std::uintptr_t(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
  if (uc) return std::uintptr_t(uc->uc_mcontext.sp);
#endif
  return 0;
}

bool endsWith(const char *s, const char *suffix) {
  const std::size_t a = std::strlen(s), b = std::strlen(suffix);
  return a >= b && std::strcmp(s + a - b, suffix) == 0;
}

// An abort from inside the allocator is its heap-corruption check; any other abort is a fail-fast.
std::uint32_t abortCode(const FrameInfo *, int) {
  void *addresses[16];
  const int n = ::backtrace(addresses, 16);
  for (int i = 0; i < n; ++i) {
    Dl_info dl{};
    if (!dladdr(addresses[i], &dl) || !dl.dli_sname || !dl.dli_fname || !std::strstr(dl.dli_fname, "libc.so")) continue;
    if (endsWith(dl.dli_sname, "free") || endsWith(dl.dli_sname, "malloc") || endsWith(dl.dli_sname, "realloc") ||
        endsWith(dl.dli_sname, "calloc") || endsWith(dl.dli_sname, "memalign"))
      return kHeapCorruption;
  }
  return kStackBufferOverrun;
}

void onFatalSignal(int signo, siginfo_t *info, void *context) {
  const int savedErrno = errno;
  const void *pc = instructionPointer(context, info);
  std::uint32_t code = kAccessViolation;
  switch (signo) {
    case SIGSEGV: {
      const std::uintptr_t sp = stackPointer(context);
      const std::uintptr_t fault = info ? std::uintptr_t(info->si_addr) : 0;
      const bool nearStack = sp && fault + 65536 > sp && fault < sp + 65536;
      code = nearStack ? kStackOverflow : kAccessViolation;
      break;
    }
    case SIGILL: code = kIllegalInstruction; break;
    case SIGBUS: code = kInPageError; break;
    case SIGFPE: code = kIntegerDivideByZero; break;
    case SIGABRT: code = abortCode(nullptr, 0); break;
    default: break;
  }
  // An uncaught C++ exception already has its crash record (the terminate handler aborts).
  if (!(signo == SIGABRT && crashRecorded.load())) {
    FrameInfo frames[kCrashFrames];
    const int n = captureFrames(frames, kCrashFrames);
    const LocalTime time = nowSignalSafe();
    const FrameInfo at = ResolveFrame(pc);
    char record[16384];
    if (IsWatchedCode(code) && claimFirstChance()) {
      const std::size_t len = FormatFirstChanceRecord(record, sizeof record, time, threadId(), code, at, nullptr,
                                                      nullptr, frames, n < kFirstChanceFrames ? n : kFirstChanceFrames);
      appendRecord(record, len);
    }
    crashRecorded.store(true);
    const std::size_t len = FormatCrashRecord(record, sizeof record, time, code, at, nullptr, frames, n);
    appendRecord(record, len);
  }
  // The default action ends the process once this handler returns (the signal is blocked until then).
  ::signal(signo, SIG_DFL);
  ::raise(signo);
  errno = savedErrno;
}

}  // namespace

bool IsWatchedCode(std::uint32_t code) {
  switch (code) {
    case kCppExceptionCode: case kAccessViolation: case kHeapCorruption: case kStackBufferOverrun:
    case kStackOverflow: case kIllegalInstruction:
      return true;
    default:
      return false;
  }
}

LocalTime CivilTime(std::int64_t s, int millisecond) {
  std::int64_t days = s / 86400;
  std::int64_t rem = s % 86400;
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  // Days to a proleptic Gregorian date (Howard Hinnant's civil_from_days).
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  LocalTime t;
  t.day = int(doy - (153 * mp + 2) / 5 + 1);
  t.month = int(mp < 10 ? mp + 3 : mp - 9);
  t.year = int(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
  t.hour = int(rem / 3600);
  t.minute = int(rem / 60 % 60);
  t.second = int(rem % 60);
  t.millisecond = millisecond;
  return t;
}

FrameInfo ResolveFrame(const void *address) {
  Dl_info info{};
  if (address && dladdr(address, &info) && info.dli_fname && info.dli_fbase) {
    const char *name = info.dli_fname;
    if (const char *slash = std::strrchr(name, '/')) name = slash + 1;
    return FrameInfo{name, std::uintptr_t(address) - std::uintptr_t(info.dli_fbase)};
  }
  return FrameInfo{nullptr, std::uintptr_t(address)};
}

std::size_t FormatFrameLine(char *out, std::size_t capacity, const FrameInfo &frame) {
  Writer w{out, capacity};
  frameLine(w, frame);
  return w.finish();
}

std::size_t FormatFirstChanceRecord(char *out, std::size_t capacity, const LocalTime &t, unsigned long tid,
                                    std::uint32_t code, const FrameInfo &at, const char *cxxType,
                                    const char *message, const FrameInfo *frames, int frameCount) {
  Writer w{out, capacity};
  w.text("[first-chance ");
  w.dec(std::uint64_t(t.hour), 2);
  w.put(':');
  w.dec(std::uint64_t(t.minute), 2);
  w.put(':');
  w.dec(std::uint64_t(t.second), 2);
  w.put('.');
  w.dec(std::uint64_t(t.millisecond), 3);
  w.text(" thread ");
  w.dec(tid);
  w.text("] code 0x");
  w.hex(code, 8);
  w.text(" at ");
  frameLine(w, at);
  if (code == kCppExceptionCode) {
    w.text("  c++ type ");
    w.text(cxxType ? cxxType : "");
    w.newline();
    if (message && message[0]) {
      w.text("  message: ");
      w.text(message, 1023);
      w.newline();
    }
  }
  for (int i = 0; i < frameCount && i < kFirstChanceFrames; ++i) frameLine(w, frames[i]);
  return w.finish();
}

std::size_t FormatCrashRecord(char *out, std::size_t capacity, const LocalTime &t, std::uint32_t code,
                              const FrameInfo &at, const char *cxxType, const FrameInfo *frames, int frameCount) {
  Writer w{out, capacity};
  w.text("--- Talvik crash ");
  w.dec(std::uint64_t(t.year), 4);
  w.put('-');
  w.dec(std::uint64_t(t.month), 2);
  w.put('-');
  w.dec(std::uint64_t(t.day), 2);
  w.put(' ');
  w.dec(std::uint64_t(t.hour), 2);
  w.put(':');
  w.dec(std::uint64_t(t.minute), 2);
  w.put(':');
  w.dec(std::uint64_t(t.second), 2);
  w.newline();
  w.text("code 0x");
  w.hex(code, 8);
  w.text(" at ");
  frameLine(w, at);
  if (code == kCppExceptionCode) {
    w.text("c++ type ");
    w.text(cxxType ? cxxType : "");
    w.newline();
  }
  w.text("stack:\n");
  for (int i = 0; i < frameCount && i < kCrashFrames; ++i) frameLine(w, frames[i]);
  return w.finish();
}

std::string GetCrashLogPath() {
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (data.isEmpty()) return {};
  return (data + QStringLiteral("/Talvik/crash.log")).toStdString();
}

void InstallCrashHandlers() {
  if (installed.load()) return;
  const std::string path = GetCrashLogPath();
  if (!path.empty() && path.size() < sizeof logPath) {
    std::memcpy(logPath, path.c_str(), path.size() + 1);
    const std::string dir = path.substr(0, path.rfind('/'));
    std::memcpy(logDir, dir.c_str(), dir.size() + 1);
  }
  tm t{};
  const time_t now = std::time(nullptr);
  localtime_r(&now, &t);
  utcOffsetSeconds = t.tm_gmtoff;
  // The first backtrace loads the unwinder; a signal handler must not be the one to do that.
  void *warm[2];
  ::backtrace(warm, 2);

  // Stack overflows need a stack of their own to be reported from.
  static constexpr std::size_t kAltStackSize = 256 * 1024;
  stack_t alt{};
  alt.ss_sp = std::malloc(kAltStackSize);
  alt.ss_size = kAltStackSize;
  if (alt.ss_sp) sigaltstack(&alt, nullptr);

  struct sigaction sa{};
  sa.sa_sigaction = onFatalSignal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int signo : {SIGSEGV, SIGILL, SIGBUS, SIGFPE, SIGABRT}) sigaction(signo, &sa, nullptr);
  previousTerminate = std::set_terminate(onTerminate);
  installed.store(true);
}

}  // namespace host

// Every C++ throw of the process passes through here (the program exports the symbol, so throws from
// libraries come here too) and then continues to the runtime's own.
namespace __cxxabiv1 {
extern "C" void __cxa_throw(void *object, std::type_info *type, void (*destructor)(void *)) {
  using Throw = void (*)(void *, std::type_info *, void (*)(void *));
  static const Throw real = reinterpret_cast<Throw>(dlsym(RTLD_NEXT, "__cxa_throw"));
  if (!host::inThrowHook) {
    host::inThrowHook = true;
    host::recordThrow(object, type, __builtin_return_address(0));
    host::inThrowHook = false;
  }
  real(object, type, destructor);
  __builtin_unreachable();
}
}  // namespace __cxxabiv1
