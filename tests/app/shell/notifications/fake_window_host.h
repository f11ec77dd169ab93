#pragma once
// The host's side of the window channel for app tests: records the methods the app invokes and answers
// them as the host does (success true), or holds the replies for the test to send.

#include <QStringList>

#include <memory>
#include <vector>

#include "app/shell/desktop_shell.h"
#include "engine/method_channel.h"

namespace talvik::test {

class FakeWindowHost {
 public:
  explicit FakeWindowHost(QStringList *log = nullptr) : log(log ? log : &own) {
    channel.setMethodCallHandler([this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> r) {
      this->log->append(call.method);
      if (holdReplies)
        held.push_back(std::move(r));
      else
        r->success(true);
    });
    DesktopShell::attach(&messenger);
  }
  ~FakeWindowHost() { DesktopShell::attach(nullptr); }

  QStringList &calls() { return *log; }
  void releaseReplies() {
    auto replies = std::move(held);
    for (auto &r : replies) r->success(true);
  }

  bool holdReplies = false;
  engine::BinaryMessenger messenger;

 private:
  QStringList own;
  QStringList *log;
  engine::MethodChannel channel{&messenger, DesktopShell::windowChannel};
  std::vector<std::unique_ptr<engine::MethodResult>> held;
};

}  // namespace talvik::test
