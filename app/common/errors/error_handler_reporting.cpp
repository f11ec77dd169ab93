// The recording side of ErrorHandler: the toolkit's error hook and the throttled report path.

#include <QDebug>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

#include "app/common/errors/client_error_log.h"
#include "app/common/errors/error_handler.h"
#include "engine/platform_dispatcher.h"
#include "kit/clock.h"
#include "kit/task.h"
#include "kit/ui/route_errors.h"

namespace {

// Reports carry this before their context, so they can be told apart from features' own records.
const QString frameworkPrefix = QStringLiteral("qt: ");
// Used by recordError as the library of its reports, and by dumpToConsole when the details name no
// library.
const QString appLibrary = QStringLiteral("talvik");
const QString toolkitLibrary = QStringLiteral("kit");
// An error text is remembered until more than this many seconds have passed, so at exactly 600 it
// still counts as a repeat.
constexpr qint64 rememberSecs = 10 * 60;
constexpr qint64 windowSecs = 60;
constexpr int maxReportsPerWindow = 5;
// Texts that agree in their first 200 characters, after whitespace is collapsed, count as the same
// error.
constexpr int reportKeyLength = 200;

// What shouldReport remembers between calls: when each key was last accepted, and how many reports
// the current window has let through. No window exists until the first report is accepted.
struct Throttle {
  QHash<QString, QDateTime> recentlyReported;
  std::optional<QDateTime> windowStart;
  int windowCount = 0;
};
Throttle &throttle() {
  static Throttle state;
  return state;
}

ErrorHandler::FrameworkErrorHook &frameworkHook() {
  static ErrorHandler::FrameworkErrorHook hook;
  return hook;
}

// Turns each run of whitespace, line breaks included, into one space and trims the ends: "a\n  b "
// becomes "a b". Works on a copy. Throttle keys therefore don't differ by layout alone.
QString collapsed(const QString &text) {
  static const QRegularExpression runs(QStringLiteral("\\s+"));
  return QString(text).replace(runs, QStringLiteral(" ")).trimmed();
}

void dumpToConsole(const FrameworkErrorDetails &details) {
  QString dump = QStringLiteral("== Error caught by %1 ==\n").arg(details.library.isEmpty() ? appLibrary : details.library);
  if (!details.context.isEmpty()) dump += QStringLiteral("While: %1\n").arg(details.context);
  dump += details.error;
  if (!details.stack.isEmpty()) dump += QStringLiteral("\n") + details.stack;
  // The collector runs here and may run again in brokenTextShape for the same details, so it has
  // to bear being called twice.
  if (details.informationCollector) {
    const QStringList lines = details.informationCollector();
    if (!lines.isEmpty()) dump += QStringLiteral("\n") + lines.join(QLatin1Char('\n'));
  }
  qWarning().noquote() << dump;
}

}  // namespace

// Replaces the previous hook. Passing an empty function brings back plain printing.
void ErrorHandler::setFrameworkErrorHook(FrameworkErrorHook hook) { frameworkHook() = std::move(hook); }

void ErrorHandler::reportFrameworkError(const FrameworkErrorDetails &details) {
  if (frameworkHook())
    frameworkHook()(details);
  else
    dumpToConsole(details);
}

// After this, recordError goes through reportFrameworkError into recordFrameworkError, which
// prints and then reports. Before it, recordError ends at the console.
void ErrorHandler::installErrorHooks() {
  setFrameworkErrorHook(&ErrorHandler::recordFrameworkError);
  kit::setDetachErrorHook(
      [](std::exception_ptr error, const QString &context) { recordError(error, QString(), context); });
  // This path bypasses the hook: buildErrorWidget calls recordFrameworkError itself and returns
  // the panel to stand in for the route. The panel is created without a parent.
  kit::setRouteBuildErrorHook([](std::exception_ptr error, const QString &routeName) {
    const QString what = routeName.isEmpty() ? QStringLiteral("building a route") : QStringLiteral("building ") + routeName;
    return buildErrorWidget({.error = errorText(error), .stack = {}, .library = toolkitLibrary, .context = what,
                             .informationCollector = {}});
  });
  // Without a dispatcher instance this step is skipped and the hooks above still stand.
  if (auto *dispatcher = engine::PlatformDispatcher::instance()) {
    dispatcher->setOnError([](std::exception_ptr error) {
      recordError(error, QString(), QStringLiteral("Uncaught platform error"));
      return true;
    });
  }
}

// The catch covers both errorText and whatever hook is installed, which keeps the promise never to
// throw. What they throw is dropped.
void ErrorHandler::recordError(const std::exception_ptr &error, const QString &stack, const QString &context) {
  try {
    reportFrameworkError({.error = errorText(error), .stack = stack, .library = appLibrary, .context = context,
                          .informationCollector = {}});
  } catch (...) {
  }
}

// Printing has its own try because the collector it calls may throw. The report must still go out
// after a failed print.
void ErrorHandler::recordFrameworkError(const FrameworkErrorDetails &details) {
  try {
    dumpToConsole(details);
  } catch (...) {
  }
  reportToServer(details);
}

void ErrorHandler::reportToServer(const FrameworkErrorDetails &details) {
  try {
    const QString fullText = collapsed(details.error);
    // The throttle comes first, so a refused error costs no stack parsing or text scan. The key
    // holds only the error text: the same error from two places is reported once, with the context
    // that came first.
    if (!shouldReport(fullText.left(reportKeyLength), kit::Clock::nowUtc())) return;

    const QString where = details.context.isEmpty() ? details.library : details.context;
    // The cut applies before the prefix is added, so the whole context is at most 114 characters.
    const QString context = frameworkPrefix + collapsed(where).left(110);

    const QStringList frames = talvikFrames(details.stack);
    // With frames the message reads like "Bad state @ a.cpp:12 < b.cpp:40". The frames stay out of
    // the throttle key, so one error reached by different paths is still one error.
    const QString message =
        frames.isEmpty() ? fullText : fullText + QStringLiteral(" @ ") + frames.join(QStringLiteral(" < "));

    kit::Map extra{{QStringLiteral("library"), details.library}};
    // Only errors that mention UTF-16 pay for the scan of the collected text. Its keys don't
    // include "library", so that entry is kept.
    if (fullText.contains(QLatin1String("UTF-16"))) {
      const kit::Map shape = brokenTextShape(details);
      for (const auto &entry : shape) extra.insert(entry.key, entry.value);
    }
    ClientErrorLog::record(context, message, extra);
  } catch (...) {
  }
}

// Decides and records in one step: a true answer has already used a place in the window and stored
// the key, so call it once per report. Repeats are refused before the window is touched and use up
// no place.
bool ErrorHandler::shouldReport(const QString &key, const QDateTime &now) {
  Throttle &state = throttle();
  for (auto it = state.recentlyReported.begin(); it != state.recentlyReported.end();) {
    if (it.value().secsTo(now) > rememberSecs)
      it = state.recentlyReported.erase(it);
    else
      ++it;
  }
  if (state.recentlyReported.contains(key)) return false;
  // Windows start with an accepted report, not on the clock minute. If five pass from 12:00:00 on,
  // a sixth new error at 12:00:59 is refused, while one at 12:01:00 opens a new window.
  if (!state.windowStart || state.windowStart->secsTo(now) >= windowSecs) {
    state.windowStart = now;
    state.windowCount = 0;
  }
  // An error refused here is not remembered, so it can be reported when it recurs in a later
  // window.
  if (state.windowCount >= maxReportsPerWindow) return false;
  ++state.windowCount;
  state.recentlyReported.insert(key, now);
  return true;
}

void ErrorHandler::resetReportThrottle() { throttle() = Throttle(); }

// Picks the first three lines of the stack that name one of the app's own sources, in stack order,
// and shortens them: "talvik/app/common/errors/foo.cpp:42" gives "foo.cpp:42". Lines that don't
// match are skipped.
QStringList ErrorHandler::talvikFrames(const QString &stack) {
  QStringList frames;
  if (stack.isEmpty()) return frames;
  // The app's own sources; "app/" is where the application module lives in this tree.
  static const QRegularExpression ownFrame(QStringLiteral("talvik/(?:lib/|app/)?([\\w/]*\\w+\\.\\w+)[: ](\\d+)"));
  for (const QString &line : stack.split(QLatin1Char('\n'))) {
    const auto m = ownFrame.match(line);
    if (!m.hasMatch()) continue;
    const QString file = m.captured(1).section(QLatin1Char('/'), -1);
    frames << file + QLatin1Char(':') + m.captured(2);
    if (frames.size() == 3) break;
  }
  return frames;
}

// Finds the first surrogate without its partner in the collected lines and describes its
// surroundings. brokenAt is an index into the joined text, -1 when no lone half is found (also
// when there is no collector), and -2 when the collecting or scanning threw.
kit::Map ErrorHandler::brokenTextShape(const FrameworkErrorDetails &details) {
  try {
    const QStringList lines = details.informationCollector ? details.informationCollector() : QStringList();
    const QString s = lines.join(QLatin1Char('\n'));
    const qsizetype length = s.size();
    for (qsizetype i = 0; i < length; ++i) {
      const char16_t unit = s.at(i).unicode();
      const bool high = unit >= 0xD800 && unit <= 0xDBFF;
      const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
      // The bounds checks come before at(), so a half at either end of the text counts as broken
      // without reading past it. An intact pair such as D83D DE00 passes both tests.
      const bool brokenHigh = high && !(i + 1 < length && QChar::isLowSurrogate(s.at(i + 1).unicode()));
      const bool brokenLow = low && !(i > 0 && QChar::isHighSurrogate(s.at(i - 1).unicode()));
      if (!brokenHigh && !brokenLow) continue;

      QStringList around;
      // Up to three units on each side, in hex, clipped to the text: for i = 1 in a text of 10
      // units this lists indexes 0 to 4.
      for (qsizetype j = std::max<qsizetype>(0, i - 3); j < std::min<qsizetype>(length, i + 4); ++j)
        around << QString::number(s.at(j).unicode(), 16);
      // Up to three units after the broken one. When that is the last unit the length comes to 0,
      // after is empty and endsRightAfter is true.
      const QString after = s.mid(i + 1, std::min<qsizetype>(length, i + 4) - (i + 1));
      const bool endsRightAfter = after.isEmpty() || after.startsWith(QLatin1Char('"')) ||
                                  after.startsWith(QLatin1Char(')'));
      return kit::Map{
          {QStringLiteral("brokenAt"), qint64(i)},
          {QStringLiteral("textLength"), qint64(length)},
          {QStringLiteral("unitsAround"), around.join(QLatin1Char(' '))},
          {QStringLiteral("endsRightAfter"), endsRightAfter},
          {QStringLiteral("ellipsisAfter"), after.contains(QChar(0x2026))},
          {QStringLiteral("loneHalf"), brokenHigh ? QStringLiteral("high") : QStringLiteral("low")},
      };
    }
    return kit::Map{{QStringLiteral("brokenAt"), -1}};
  } catch (...) {
    return kit::Map{{QStringLiteral("brokenAt"), -2}};
  }
}
