/*
 * Passes an existing room key on to the devices of further users. The public keys are gathered
 * user by user, the room key is wrapped for the collected devices, and the envelopes go into the
 * call document in a single update. An exception at any step leaves the coroutine, so a failed key
 * fetch means nothing is written.
 */
#include "app/calls/call_encryption_service.h"

#include <algorithm>

#include "app/common/app_cloud.h"
#include "app/chat/e2ee_envelope_service.h"
#include "app/accounts/device_identity_service.h"
#include "cloud/firestore/firestore.h"

CallEncryptionService &CallEncryptionService::instance() {
  static CallEncryptionService service;
  return service;
}

kit::Task<std::optional<QByteArray>> CallEncryptionService::setupCallEncryption() { co_return std::nullopt; }

kit::Task<QList<std::pair<QString, QByteArray>>> CallEncryptionService::collectDevicePublicKeys(QStringList uids) {
  QList<std::pair<QString, QByteArray>> keys;
  for (const QString &uid : uids) {
    auto fetching = DeviceIdentityService::instance().fetchDevicePublicKeys(uid);
    const QMap<QString, QByteArray> devices = co_await fetching;
    for (auto it = devices.cbegin(); it != devices.cend(); ++it) {
      // Replacing in place keeps one entry per device id, at the position where it was first seen.
      auto same = std::find_if(keys.begin(), keys.end(), [&](const auto &k) { return k.first == it.key(); });
      if (same != keys.end())
        same->second = it.value();
      else
        keys.append({it.key(), it.value()});
    }
  }
  co_return keys;
}

kit::Task<void> CallEncryptionService::extendCallEncryption(QString callId, QStringList uids, QByteArray roomKey) {
  auto collecting = collectDevicePublicKeys(uids);
  const QList<std::pair<QString, QByteArray>> devices = co_await collecting;
  if (devices.isEmpty()) co_return;
  const auto wrapped = E2eeEnvelopeService::instance().wrapForDevices(roomKey, devices);
  kit::Map fields;
  // Firestore's update reads the dots as a nested path, so envelopes already stored for other
  // devices stay untouched.
  for (const auto &[deviceId, envelope] : wrapped) fields.insert(QStringLiteral("e2ee.keys.") + deviceId, envelope.toMap());
  auto *db = AppCloud::firestore();
  if (!db) throw std::runtime_error("No document database");
  auto write = db->collection(QStringLiteral("calls")).doc(callId).update(fields);
  co_await write;
}
