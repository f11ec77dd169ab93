#pragma once
// The main window: the engine's view as its content, the plug-ins and the window channel registered
// when it opens, shown with the engine's first frame.

#include "engine/method_channel.h"
#include "engine/project.h"
#include "engine/view_controller.h"
#include "host/win32_window.h"

#include <memory>

namespace host {

class HostWindow : public Win32Window {
  Q_OBJECT
 public:
  explicit HostWindow(const engine::Project &project);
  ~HostWindow() override;

  engine::ViewController *controller() const { return viewController.get(); }

 protected:
  bool HandleMessage(QWidget *window, QEvent *event) override;
  bool OnCreate() override;
  void OnWindowDestroyed() override;
  void OnDpiChanged() override;

 private:
  std::unique_ptr<engine::MethodChannel> windowChannel;
  engine::Project project;
  std::unique_ptr<engine::ViewController> viewController;

  void applyMinimumSize();
};

}  // namespace host
