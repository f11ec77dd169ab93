/*
 * Gives the installation a random id and each account a key pair, and publishes the public half in
 * the account's device document. publishPublicKey() ties the steps together: it needs the pair and
 * the id first, then writes the document, then tells the backend. Id and pairs are held in memory
 * after their first use, so later calls skip preferences and secure store. fetchDevicePublicKeys()
 * is the reading side, for the devices of a given user.
 */
#include "app/accounts/device_identity_service.h"

#include <QSysInfo>

#include <sodium.h>

#include "app/accounts/account_api.h"
#include "app/common/app_cloud.h"
#include "app/common/errors/platform_checker.h"
#include "cloud/firestore/field_value.h"
#include "cloud/firestore/firestore.h"
#include "kit/preferences.h"
#include "kit/secure_store.h"

namespace {

QByteArray randomBytes(int n) {
  // sodium_init() returns 1 when the library is already initialised, so a negative result alone is
  // a failure and repeated calls are fine.
  if (sodium_init() < 0) throw std::runtime_error("The random source cannot be used");
  QByteArray bytes(n, '\0');
  randombytes_buf(bytes.data(), size_t(n));
  return bytes;
}

// Strict: a bad character or a length other than 32 bytes gives none. A damaged private key is
// then replaced by a new pair, and a damaged published key is skipped.
std::optional<QByteArray> decodeKey(const QString &text) {
  const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.size() != crypto_scalarmult_BYTES) return std::nullopt;
  return decoded.decoded;
}

}  // namespace

DeviceIdentityService &DeviceIdentityService::instance() {
  static DeviceIdentityService service;
  return service;
}

void DeviceIdentityService::forgetCachedForTests() {
  cachedId.reset();
  pairs.clear();
}

kit::Task<QString> DeviceIdentityService::deviceId() {
  if (cachedId) {
    QString held = *cachedId;  // co_return moves from an lvalue
    co_return held;
  }
  auto &prefs = kit::Preferences::instance();
  QString id = prefs.getString(deviceIdKey);
  if (id.isEmpty()) {
    // Eight random bytes become an id of 16 hex digits.
    id = QString::fromLatin1(randomBytes(8).toHex());
    auto storing = prefs.setString(deviceIdKey, id);
    co_await storing;
  }
  // Set after the write, so an id whose storing threw is not kept in memory and the next call
  // tries again.
  cachedId = id;
  co_return id;
}

kit::Task<DeviceKeyPair> DeviceIdentityService::getOrCreateKeyPair(QString uid) {
  if (pairs.contains(uid)) co_return pairs.value(uid);
  auto store = AppCloud::platform().secureStore;
  if (!store) throw kit::SecureStoreError(QStringLiteral("No secure credential store"));
  if (sodium_init() < 0) throw std::runtime_error("The key library cannot be used");
  const QString key = privateKeyKey(uid);
  auto reading = store->read(key);
  const std::optional<QString> stored = co_await reading;
  DeviceKeyPair pair;
  std::optional<QByteArray> secret = stored && !stored->isEmpty() ? decodeKey(*stored) : std::nullopt;
  if (secret) {
    // The store holds just the private half. The public half is computed from it and equals the
    // one crypto_box_keypair() made, since both use X25519 with the same base point.
    pair.privateKey = *secret;
    pair.publicKey = QByteArray(crypto_scalarmult_BYTES, '\0');
    crypto_scalarmult_base(reinterpret_cast<unsigned char *>(pair.publicKey.data()),
                           reinterpret_cast<const unsigned char *>(pair.privateKey.constData()));
  } else {
    pair.publicKey = QByteArray(crypto_box_PUBLICKEYBYTES, '\0');
    pair.privateKey = QByteArray(crypto_box_SECRETKEYBYTES, '\0');
    crypto_box_keypair(reinterpret_cast<unsigned char *>(pair.publicKey.data()),
                       reinterpret_cast<unsigned char *>(pair.privateKey.data()));
    auto writing = store->write(key, QString::fromLatin1(pair.privateKey.toBase64()));
    co_await writing;
  }
  // Reached after the new key is stored. A write that throws leaves no pair behind, so
  // publishPublicKey() cannot announce a key that would be lost at the next start.
  pairs.insert(uid, pair);
  co_return pair;
}

kit::Map DeviceIdentityService::describeDevice() {
  kit::Map fields;
  const QString model = QSysInfo::prettyProductName();
  const QString label = QSysInfo::machineHostName();
  const QString type = QSysInfo::productType();
  // All or nothing: one unknown value leaves the map empty, and the device document is then
  // written without a description.
  if (model.isEmpty() || label.isEmpty() || type.isEmpty() || type == QLatin1String("unknown")) return fields;
  fields.insert(QStringLiteral("model"), model);
  fields.insert(QStringLiteral("deviceLabel"), label);
  // Capitalises the type, so "windows" with version "11" gives "Windows 11". Index 0 exists
  // because an empty type has returned above.
  QString system = type;
  system[0] = system[0].toUpper();
  fields.insert(QStringLiteral("osVersion"), system + QLatin1Char(' ') + QSysInfo::productVersion());
  return fields;
}

kit::Task<void> DeviceIdentityService::publishPublicKey() {
  const QString uid = AppCloud::currentUid();
  auto *db = AppCloud::firestore();
  if (uid.isEmpty() || !db) co_return;
  auto pairing = getOrCreateKeyPair(uid);
  const DeviceKeyPair pair = co_await pairing;
  auto identifying = deviceId();
  const QString id = co_await identifying;
  kit::Map doc{{"publicKey", QString::fromLatin1(pair.publicKey.toBase64())},
               {"platform", PlatformChecker::currentPlatformName()}};
  const kit::Map description = describeDevice();
  for (const auto &key : description.keys()) doc.insert(key, description.value(key));
  doc.insert(QStringLiteral("updatedAt"), cloud::FieldValue::serverTimestamp());
  doc.insert(QStringLiteral("createdAt"), cloud::FieldValue::serverTimestamp());
  auto writing = db->doc(QStringLiteral("users/%1/devices/%2").arg(uid, id)).set(doc, cloud::SetOptions::mergeAll());
  co_await writing;
  // Started once the device document is written and not awaited, so publishing ends without the
  // backend's answer.
  kit::detach(AccountApi::postSignedQuietly(QStringLiteral("/devices/seen"), kit::Map{{"deviceId", id}},
                                            std::chrono::seconds(10)),
              QStringLiteral("DeviceIdentityService._recordSeen"));
}

kit::Task<QMap<QString, QByteArray>> DeviceIdentityService::fetchDevicePublicKeys(QString uid) {
  auto *db = AppCloud::firestore();
  if (!db) throw std::runtime_error("No document database");
  auto reading = db->collection(QStringLiteral("users/%1/devices").arg(uid)).get();
  const cloud::QuerySnapshot devices = co_await reading;
  QMap<QString, QByteArray> keys;
  for (const auto &device : devices.docs()) {
    const QString text = device.get(QStringLiteral("publicKey")).asString();
    if (text.isEmpty()) continue;
    if (auto key = decodeKey(text)) keys.insert(device.id(), *key);
  }
  co_return keys;
}
