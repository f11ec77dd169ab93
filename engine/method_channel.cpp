/*
 * Carries method calls over a messenger channel as encoded bytes. An incoming message is decoded
 * and handed to the handler with a MethodResult that sends the answer back; an outgoing call has
 * its reply decoded for the callback.
 */
#include "engine/method_channel.h"

#include <cstdio>

namespace engine {

void MethodResult::send(const QByteArray &bytes) {
  if (done) return;
  // Set before the reply runs, so an answer made from inside the reply is dropped as well.
  done = true;
  if (reply) reply(bytes);
}

void MethodResult::success(const kit::Value &result) {
  send(StandardMethodCodec::encodeSuccessEnvelope(result));
}

void MethodResult::error(const QString &code, const QString &message, const kit::Value &details) {
  send(StandardMethodCodec::encodeErrorEnvelope(code, message, details));
}

void MethodResult::notImplemented() { send(QByteArray()); }

MethodChannel::MethodChannel(BinaryMessenger *messenger, QString name)
    : messenger(messenger), channelName(std::move(name)) {}

MethodChannel::~MethodChannel() {
  // A channel used only for invoking leaves alone a handler that another object set under the same
  // name.
  if (ownsHandler && messenger) messenger->setMessageHandler(channelName, {});
}

void MethodChannel::setMethodCallHandler(Handler handler) {
  if (!handler) {
    messenger->setMessageHandler(channelName, {});
    ownsHandler = false;
    return;
  }
  ownsHandler = true;
  messenger->setMessageHandler(
      channelName, [name = channelName, handler = std::move(handler)](const QByteArray &message,
                                                                      BinaryMessenger::Reply reply) {
        auto call = StandardMethodCodec::decodeMethodCall(message);
        if (!call) {
          std::fprintf(stderr, "MethodChannel: could not decode a method call on channel %s\n",
                       name.toUtf8().constData());
          std::fflush(stderr);
          reply(QByteArray());
          return;
        }
        // The handler owns the result and may keep it to answer later.
        handler(*call, std::make_unique<MethodResult>(std::move(reply)));
      });
}

void MethodChannel::invokeMethod(const QString &method, const kit::Value &arguments,
                                 ResponseCallback onResponse) {
  // When the reply comes at once, onResponse runs before invokeMethod returns.
  messenger->send(channelName, StandardMethodCodec::encodeMethodCall({method, arguments}),
                  [onResponse = std::move(onResponse)](const QByteArray &reply) {
                    if (onResponse) onResponse(StandardMethodCodec::decodeEnvelope(reply));
                  });
}

}  // namespace engine
