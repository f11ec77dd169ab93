#pragma once
// The way into a sales terminal's own programs (its card payment app, its printer service): a named
// channel that takes a method with a map of arguments and answers a value. A terminal build installs
// one per name; the desktop has none, and asking for one gives nothing.

#include <QHash>
#include <QString>

#include <memory>
#include <stdexcept>

#include "kit/task.h"
#include "kit/value.h"

// The other side refused or failed a call; `code` names the failure, `message` may be empty.
class DeviceChannelError : public std::runtime_error {
 public:
  DeviceChannelError(QString code, QString message)
      : std::runtime_error((message.isEmpty() ? code : message).toStdString()), code(std::move(code)),
        message(std::move(message)) {}
  QString code;
  QString message;
};

// Nothing answers on the channel: the program behind it is not on this device.
class DeviceChannelMissing : public std::runtime_error {
 public:
  explicit DeviceChannelMissing(const QString &name) : std::runtime_error(("No handler on " + name).toStdString()) {}
};

class DeviceChannel {
 public:
  virtual ~DeviceChannel() = default;
  // Fails with DeviceChannelError or DeviceChannelMissing.
  virtual kit::Task<kit::Value> invoke(QString method, kit::Map arguments) = 0;

  // The channel installed under `name`, or null when this device has none.
  static DeviceChannel *named(const QString &name);
  // Installs (or, with null, removes) the channel under `name`; the terminal build's start-up does this.
  static void install(const QString &name, std::shared_ptr<DeviceChannel> channel);
};
