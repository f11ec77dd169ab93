#pragma once
// A call's media key, handed to every device of people added to a running call: the key wrapped for
// each device's published public key and stored in the call document under e2ee.keys.<deviceId>.
// Calls start without a media key here: the media travel under WebRTC's own transport encryption.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include "kit/task.h"

class CallEncryptionService {
 public:
  static CallEncryptionService &instance();

  // The media key of a new call: none.
  kit::Task<std::optional<QByteArray>> setupCallEncryption();
  // Wraps `roomKey` for every device of `uids` and stores the envelopes on calls/{callId}; no write
  // when none of them published a device key. Failures pass on.
  kit::Task<void> extendCallEncryption(QString callId, QStringList uids, QByteArray roomKey);

 private:
  CallEncryptionService() = default;
  // Device id -> public key, merged over the users in order; a device seen again takes its later key.
  kit::Task<QList<std::pair<QString, QByteArray>>> collectDevicePublicKeys(QStringList uids);
};
