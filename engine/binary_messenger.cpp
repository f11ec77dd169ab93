#include "engine/binary_messenger.h"

namespace engine {

void BinaryMessenger::send(const QString &channel, const QByteArray &message, Reply reply) const {
  // A reply that is given more than once would confuse the sender; only the first one counts.
  auto once = [reply = std::move(reply), done = std::make_shared<bool>(false)](const QByteArray &bytes) {
    if (*done) return;
    *done = true;
    if (reply) reply(bytes);
  };
  const auto it = handlers.constFind(channel);
  if (it == handlers.constEnd()) {
    once(QByteArray());
    return;
  }
  const Handler handler = it.value();  // the handler may replace itself while it runs
  handler(message, once);
}

void BinaryMessenger::setMessageHandler(const QString &channel, Handler handler) {
  if (handler)
    handlers.insert(channel, std::move(handler));
  else
    handlers.remove(channel);
}

}  // namespace engine
