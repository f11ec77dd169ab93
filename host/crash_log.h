#pragma once
// The crash log: a first-chance record for each of the first 60 serious exceptions of a run (C++ throws,
// also caught ones, and fatal signals) and a crash record for everything that ends the process. Fatal
// signals are logged under the exception codes the log has always used. Records are appended to
// <XDG_DATA_HOME>/Talvik/crash.log, the file opened and closed for each one, with CR LF line ends.
//
// The record text is built by the Format* functions into a caller's buffer without allocating, so the
// signal handler can use them.

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

inline constexpr std::uint32_t kCppExceptionCode = 0xE06D7363;
inline constexpr std::uint32_t kAccessViolation = 0xC0000005;
inline constexpr std::uint32_t kHeapCorruption = 0xC0000374;
inline constexpr std::uint32_t kStackBufferOverrun = 0xC0000409;
inline constexpr std::uint32_t kStackOverflow = 0xC00000FD;
inline constexpr std::uint32_t kIllegalInstruction = 0xC000001D;
inline constexpr std::uint32_t kInPageError = 0xC0000006;
inline constexpr std::uint32_t kIntegerDivideByZero = 0xC0000094;

inline constexpr int kMaxFirstChanceRecords = 60;
inline constexpr int kFirstChanceFrames = 24;
inline constexpr int kCrashFrames = 48;

struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// A code address as module file name (no folder) and offset from the module's base. Without a module
// the name is "?" and the offset is the address itself.
struct FrameInfo {
  const char *module = nullptr;
  std::uintptr_t offset = 0;
};

bool IsWatchedCode(std::uint32_t code);

// The calendar time of seconds since the epoch (already shifted into local time).
LocalTime CivilTime(std::int64_t localSeconds, int millisecond);

FrameInfo ResolveFrame(const void *address);

// Each returns the length written (the text is cut at the capacity, and always terminated).
std::size_t FormatFrameLine(char *out, std::size_t capacity, const FrameInfo &frame);
// `cxxType` is given (possibly empty) for C++ throws only; `message` is written when not empty.
std::size_t FormatFirstChanceRecord(char *out, std::size_t capacity, const LocalTime &time, unsigned long threadId,
                                    std::uint32_t code, const FrameInfo &at, const char *cxxType,
                                    const char *message, const FrameInfo *frames, int frameCount);
std::size_t FormatCrashRecord(char *out, std::size_t capacity, const LocalTime &time, std::uint32_t code,
                              const FrameInfo &at, const char *cxxType, const FrameInfo *frames, int frameCount);

// The log file's path, "" when there is no data folder. Computed once, when the handlers are installed.
std::string GetCrashLogPath();

// The first thing the process does: the fatal-signal handlers (on an alternate stack), the terminate
// handler and the throw hook.
void InstallCrashHandlers();

}  // namespace host
