#pragma once
// Method calls over a named channel with the standard method codec.

#include "engine/binary_messenger.h"
#include "engine/standard_codec.h"

#include <functional>
#include <memory>

namespace engine {

// The answer to one incoming call; exactly one of the three should be called (later calls are ignored).
class MethodResult {
 public:
  explicit MethodResult(BinaryMessenger::Reply reply) : reply(std::move(reply)) {}
  void success(const kit::Value &result = {});
  void error(const QString &code, const QString &message = {}, const kit::Value &details = {});
  void notImplemented();
  bool answered() const { return done; }

 private:
  BinaryMessenger::Reply reply;
  bool done = false;
  void send(const QByteArray &bytes);
};

class MethodChannel {
 public:
  using Handler = std::function<void(const MethodCall &call, std::unique_ptr<MethodResult> result)>;
  using ResponseCallback = std::function<void(const MethodResponse &response)>;

  // The messenger must outlive the channel.
  MethodChannel(BinaryMessenger *messenger, QString name);
  ~MethodChannel();
  MethodChannel(const MethodChannel &) = delete;
  MethodChannel &operator=(const MethodChannel &) = delete;

  const QString &name() const { return channelName; }

  // A message that is not a method call gets the not-implemented reply and a line naming the channel on
  // standard error; the handler is not called for it.
  void setMethodCallHandler(Handler handler);

  void invokeMethod(const QString &method, const kit::Value &arguments = {}, ResponseCallback onResponse = {});

 private:
  BinaryMessenger *messenger;
  QString channelName;
  bool ownsHandler = false;
};

}  // namespace engine
