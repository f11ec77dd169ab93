#pragma once
// The one place where a failure becomes words for the user (describe, show) and where caught failures
// are recorded (recordError and the toolkit's error hook).

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

#include "app/common/errors/talvik_error_message.h"
#include "kit/value.h"

class QWidget;

struct DescribeOptions {
  QString message{};  // a sentence the caller already has; may be empty
  TalvikErrorContext errorContext = TalvikErrorContext::general;
  bool identifierIsPhone = false;  // the user typed a phone number rather than an e-mail address
};

struct ShowOptions {
  QString message{};
  TalvikErrorContext errorContext = TalvikErrorContext::general;
  bool identifierIsPhone = false;
  QString actionLabel{};  // "Try again" when empty
  std::function<void()> onAction{};  // the snack bar has an action only with this
  QString trustedMessage{};  // shown as it stands, for longer
};

// What the toolkit knows of a failure it caught.
struct FrameworkErrorDetails {
  QString error{};  // the error's text
  QString stack{};
  QString library{};
  QString context{};  // optional description of where it happened
  std::function<QStringList()> informationCollector{};  // optional extra diagnostic lines
};

class ErrorHandler {
 public:
  ErrorHandler() = delete;

  // ---- describing ----
  static TalvikErrorMessage describe(const std::exception_ptr &error, const DescribeOptions &options = {});
  static TalvikErrorMessage describe(const std::exception &error, const DescribeOptions &options = {});
  static QString getMessage(const std::exception_ptr &error);
  static QString moneyOperationMessage(const std::exception_ptr &error);
  static QString talvikWords(const QString &text);
  // The text of any thrown object ("" for one that is not an exception).
  static QString errorText(const std::exception_ptr &error);

  // ---- showing ----
  // Nothing is shown once `context` is gone or has no navigator.
  static void show(QWidget *context, const std::exception_ptr &error, const ShowOptions &options = {});
  static void success(QWidget *context, const QString &text);
  // After a save into the downloads folder: where the file went, with "Show in folder"; otherwise as
  // success(context, text).
  static void saved(QWidget *context, const QString &text);

  // ---- recording ----
  // Never throws.
  static void recordError(const std::exception_ptr &error, const QString &stack, const QString &context);
  static void recordFrameworkError(const FrameworkErrorDetails &details);
  static void reportToServer(const FrameworkErrorDetails &details);
  static bool shouldReport(const QString &key, const QDateTime &now);
  static QStringList talvikFrames(const QString &stack);
  static kit::Map brokenTextShape(const FrameworkErrorDetails &details);
  // Records the failure, then gives the panel shown in place of a view that failed to build.
  static QWidget *buildErrorWidget(const FrameworkErrorDetails &details, QWidget *parent = nullptr);

  // The toolkit's error reporting: recordError hands its details here. Until hooks are installed it only
  // prints them.
  using FrameworkErrorHook = std::function<void(const FrameworkErrorDetails &)>;
  static void setFrameworkErrorHook(FrameworkErrorHook hook);
  static void reportFrameworkError(const FrameworkErrorDetails &details);

  // Routes the toolkit's errors and errors escaping detached tasks to recordFrameworkError / recordError.
  static void installErrorHooks();

  // Forgets what was reported (the throttle lives for the process otherwise).
  static void resetReportThrottle();
};
