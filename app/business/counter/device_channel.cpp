/*
 * Keeps one table of device channels for the whole process; the table shares ownership, so a
 * pointer from named() is certain to hold only while its channel stays installed.
 */
#include "app/business/counter/device_channel.h"

namespace {
QHash<QString, std::shared_ptr<DeviceChannel>> &installedDeviceChannels() {
  static QHash<QString, std::shared_ptr<DeviceChannel>> channels;
  return channels;
}
}  // namespace

DeviceChannel *DeviceChannel::named(const QString &name) { return installedDeviceChannels().value(name).get(); }

void DeviceChannel::install(const QString &name, std::shared_ptr<DeviceChannel> channel) {
  if (channel)
    installedDeviceChannels().insert(name, std::move(channel));
  else
    installedDeviceChannels().remove(name);
}
