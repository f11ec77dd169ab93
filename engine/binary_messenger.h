#pragma once
// Named channels between the host and the application module. Both live in one process and on the UI
// thread, so a message goes straight to the handler registered for its channel; a reply is an opaque
// byte string, an empty one meaning "not implemented".

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>

namespace engine {

class BinaryMessenger {
 public:
  using Reply = std::function<void(const QByteArray &reply)>;
  using Handler = std::function<void(const QByteArray &message, Reply reply)>;

  BinaryMessenger() = default;
  BinaryMessenger(const BinaryMessenger &) = delete;
  BinaryMessenger &operator=(const BinaryMessenger &) = delete;

  // Delivers the message to the channel's handler. Without a handler the reply is empty at once. The
  // reply callback may be empty when the sender does not care.
  void send(const QString &channel, const QByteArray &message, Reply reply = {}) const;

  // Installs (or with an empty handler removes) the handler of a channel; the last one set wins.
  void setMessageHandler(const QString &channel, Handler handler);
  bool hasHandler(const QString &channel) const { return handlers.contains(channel); }

 private:
  QHash<QString, Handler> handlers;
};

}  // namespace engine
