#pragma once
// The process's application object and event loop. An exception that escapes an event handler, or a
// slot run from the event loop, stops at the dispatcher: it goes to the error callback the application
// module sets, and the loop carries on.

#include <QApplication>

#include <exception>
#include <functional>

namespace engine {

class PlatformDispatcher : public QApplication {
  Q_OBJECT
 public:
  // Returns true when it dealt with the error; otherwise the error is printed on standard error.
  using ErrorCallback = std::function<bool(std::exception_ptr error)>;

  PlatformDispatcher(int &argc, char **argv);
  ~PlatformDispatcher() override;

  // The process's dispatcher, or null when the application object is of another kind.
  static PlatformDispatcher *instance();

  void setOnError(ErrorCallback callback) { onError = std::move(callback); }
  bool notify(QObject *receiver, QEvent *event) override;

 private:
  ErrorCallback onError;
  void uncaught(std::exception_ptr error) noexcept;
};

}  // namespace engine
