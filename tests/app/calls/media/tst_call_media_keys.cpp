/*
 * Checks how a call's media key is sealed for each device and how those envelopes reach the call
 * document. The first test class works on E2eeEnvelopeService alone, with key pairs made on the
 * spot. The second runs CallEncryptionService against a test cloud, publishes device keys there,
 * and opens what lands on the call with the matching private keys. Both read stored envelopes
 * through fromMap(), so the stored form is tested along with the cryptography.
 */
#include <sodium.h>

#include <QTest>

#include "app/calls/call_encryption_service.h"
#include "app/chat/e2ee_envelope_service.h"
#include "support/app_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;

namespace {

// An X25519 pair as raw bytes, 32 for each half.
struct DeviceKeys {
  QByteArray publicKey, privateKey;
};

// Any 32 random bytes serve as the private key, since libsodium clamps them during the
// multiplication. Both buffers start uninitialized and are filled completely before the pair is
// returned.
DeviceKeys newDevice() {
  DeviceKeys k{QByteArray(32, Qt::Uninitialized), QByteArray(32, Qt::Uninitialized)};
  randombytes_buf(k.privateKey.data(), 32);
  crypto_scalarmult_base(reinterpret_cast<unsigned char *>(k.publicKey.data()), reinterpret_cast<const unsigned char *>(k.privateKey.constData()));
  return k;
}

// Rebuilds an envelope from its base64 map. The values are passed by position, so their order here
// must follow the field order of WrappedKey.
WrappedKey fromMap(const kit::Map &m) {
  const auto bytes = [&](const char *key) { return QByteArray::fromBase64(m.value(QString::fromLatin1(key)).asString().toLatin1()); };
  return WrappedKey{bytes("e"), bytes("c"), bytes("n"), bytes("m")};
}

}  // namespace

class EnvelopeTest : public QObject {
  Q_OBJECT
 private slots:
  // sodium_init() returns 1 when the library is already initialized, so only a negative result is
  // a failure.
  void initTestCase() { QVERIFY(sodium_init() >= 0); }

  void eachDeviceOpensItsOwnEnvelope() {
    QCOMPARE(E2eeEnvelopeService::envelopeLabel.size(), 23);
    const DeviceKeys a = newDevice(), b = newDevice();
    const QByteArray key = QByteArray("a media key of 29 bytes......");
    // dev-b goes in ahead of dev-a so that a result sorted by id would be noticed.
    const auto out = E2eeEnvelopeService::instance().wrapForDevices(key, {{u"dev-b"_s, b.publicKey}, {u"dev-a"_s, a.publicKey}});
    QCOMPARE(out.size(), 2);
    QCOMPARE(out.at(0).first, u"dev-b"_s);  // the order given
    const WrappedKey &wb = out.at(0).second, &wa = out.at(1).second;
    // One wrap call shares a single ephemeral key among its devices; the nonce is what must differ
    // for each of them.
    QCOMPARE(wa.ephemeralPublicKey, wb.ephemeralPublicKey);
    QVERIFY(wa.nonce != wb.nonce);
    QVERIFY(wa.ciphertext != wb.ciphertext);
    QVERIFY(wa.mac != wb.mac);
    // The ciphertext is as long as the key, 29 bytes here, because the 16-byte mac is kept in a
    // field of its own.
    QCOMPARE(wa.ciphertext.size(), key.size());
    QCOMPARE(wa.nonce.size(), 24);
    QCOMPARE(wa.mac.size(), 16);

    // The stored form decodes back to the same envelope, which opens only for its device and label.
    const WrappedKey stored = fromMap(wa.toMap());
    QCOMPARE(stored.ciphertext, wa.ciphertext);
    QCOMPARE(E2eeEnvelopeService::unwrap(stored, a.privateKey), key);
    QCOMPARE(E2eeEnvelopeService::unwrap(wb, b.privateKey), key);
    // A wrong private key yields an empty result, not an exception, so callers have to check for
    // empty.
    QVERIFY(E2eeEnvelopeService::unwrap(wa, b.privateKey).isEmpty());
    // This label also has 23 characters, so the refusal comes from its content and not its length.
    QVERIFY(E2eeEnvelopeService::unwrap(wa, a.privateKey, "talvik-e2ee-envelope-v2").isEmpty());

    // Wrapping the same key for the same device again must use a fresh ephemeral key and nonce.
    const auto again = E2eeEnvelopeService::instance().wrapForDevices(key, {{u"dev-a"_s, a.publicKey}});
    QVERIFY(again.at(0).second.ephemeralPublicKey != wa.ephemeralPublicKey);
    QVERIFY(again.at(0).second.nonce != wa.nonce);
  }

  void aBadDeviceKeyFailsTheWholeCall() {
    const DeviceKeys a = newDevice();
    // One 31-byte key makes the call throw although the other device's key is good, so no partial
    // list comes back.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, E2eeEnvelopeService::instance().wrapForDevices(
                                                         "k", {{u"a"_s, a.publicKey}, {u"short"_s, QByteArray(31, 'x')}}));
    // The all-zero point gives no shared secret.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, E2eeEnvelopeService::instance().wrapForDevices("k", {{u"zero"_s, QByteArray(32, 0)}}));
    // No devices is not an error: the result is simply empty.
    QVERIFY(E2eeEnvelopeService::instance().wrapForDevices("k", {}).isEmpty());
  }
};

class CallKeysTest : public QObject {
  Q_OBJECT
  std::unique_ptr<talvik::test::AppTestbed> bed;

  // Stores the public key as base64 in the user's device document, where extendCallEncryption()
  // finds it.
  void publish(const QString &uid, const QString &deviceId, const QByteArray &publicKey) {
    kit::test::await(bed->admin().doc(QString("users/%1/devices/%2").arg(uid, deviceId)).set(kit::Map{{"publicKey", QString::fromLatin1(publicKey.toBase64())}}));
  }
  kit::Map keysOnCall(const QString &callId) {
    return kit::test::await(bed->admin().doc("calls/" + callId).get()).get(u"e2ee"_s)["keys"].asMap();
  }

 private slots:
  // Each test gets a new cloud, with rules that open just the call and device documents to the
  // signed-in app.
  void init() {
    bed = std::make_unique<talvik::test::AppTestbed>();
    bed->cloud().store().rules().allow(u"calls/{id}"_s, [](const auto &) { return true; });
    bed->cloud().store().rules().allow(u"users/{uid}/devices/{id}"_s, [](const auto &) { return true; });
  }
  void cleanup() { bed.reset(); }

  void callsStartWithoutAKey() { QVERIFY(!kit::test::await(CallEncryptionService::instance().setupCallEncryption())); }

  void invitationsAddEnvelopesForEveryDevice() {
    const QString ada = bed->signInAs(u"ada"_s);
    const QString bola = bed->ensureAccount(u"bola"_s), cara = bed->ensureAccount(u"cara"_s), dan = bed->ensureAccount(u"dan"_s);
    kit::test::await(bed->admin().doc(u"calls/c1"_s).set(kit::Map{{"status", "answered"}, {"callerId", ada}}));
    // A recognizable key of 32 equal bytes, compared after each unwrap below.
    const QByteArray key(32, 'K');

    // Nobody with a device key: nothing is written, not even to a call that does not exist.
    kit::test::await(CallEncryptionService::instance().extendCallEncryption(u"c1"_s, {dan}, key));
    kit::test::await(CallEncryptionService::instance().extendCallEncryption(u"missing"_s, {dan}, key));
    QVERIFY(keysOnCall(u"c1"_s).isEmpty());

    const DeviceKeys b1 = newDevice(), b2 = newDevice(), c1 = newDevice();
    publish(bola, u"b-laptop"_s, b1.publicKey);
    publish(bola, u"b-desk"_s, b2.publicKey);
    publish(cara, u"c-laptop"_s, c1.publicKey);
    // Dan has no device and is passed over without failing the call, while both of Bola's devices
    // get an envelope.
    kit::test::await(CallEncryptionService::instance().extendCallEncryption(u"c1"_s, {bola, dan}, key));
    // The second invitation must add to the map, not replace it: Bola's two envelopes plus Cara's
    // one make the three counted below.
    kit::test::await(CallEncryptionService::instance().extendCallEncryption(u"c1"_s, {cara}, key));
    const kit::Map keys = keysOnCall(u"c1"_s);
    QCOMPARE(keys.size(), 3);
    QCOMPARE(E2eeEnvelopeService::unwrap(fromMap(keys.value(u"b-laptop"_s).asMap()), b1.privateKey), key);
    QCOMPARE(E2eeEnvelopeService::unwrap(fromMap(keys.value(u"b-desk"_s).asMap()), b2.privateKey), key);
    QCOMPARE(E2eeEnvelopeService::unwrap(fromMap(keys.value(u"c-laptop"_s).asMap()), c1.privateKey), key);

    // With device keys, a call that is gone fails.
    QVERIFY_THROWS_EXCEPTION(std::exception, kit::test::await(CallEncryptionService::instance().extendCallEncryption(u"missing"_s, {cara}, key)));
  }
};

TALVIK_TEST(EnvelopeTest)
TALVIK_TEST(CallKeysTest)
#include "tst_call_media_keys.moc"
