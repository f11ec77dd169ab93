#pragma once
// The installation's device id and, per signed-in account, an X25519 key pair whose public half is
// published under users/{uid}/devices/{deviceId} so that others can wrap end-to-end keys for it. Each
// account on the installation has its own pair: one account never holds another's private key.

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>

#include <optional>

#include "kit/task.h"
#include "kit/value.h"

struct DeviceKeyPair {
  QByteArray publicKey;   // 32 bytes
  QByteArray privateKey;  // 32 bytes
};

class DeviceIdentityService {
 public:
  static DeviceIdentityService &instance();

  kit::Task<QString> deviceId();
  // The pair of the account `uid`, loaded from the secure store or made and stored there.
  kit::Task<DeviceKeyPair> getOrCreateKeyPair(QString uid);
  // Publishes the signed-in account's public key; nothing without a signed-in user.
  kit::Task<void> publishPublicKey();
  // Device id -> 32-byte public key of every published device of `uid`; unreadable keys are skipped.
  kit::Task<QMap<QString, QByteArray>> fetchDevicePublicKeys(QString uid);

  // model, deviceLabel and osVersion; empty when the system cannot tell.
  static kit::Map describeDevice();
  static QString privateKeyKey(const QString &uid) { return QStringLiteral("talvik_device_x25519_private_key_") + uid; }
  static inline const QString deviceIdKey = QStringLiteral("talvik_device_id");

  void forgetCachedForTests();

 private:
  DeviceIdentityService() = default;
  std::optional<QString> cachedId;
  QHash<QString, DeviceKeyPair> pairs;  // by uid
};
