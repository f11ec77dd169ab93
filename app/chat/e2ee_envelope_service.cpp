/*
 * Seals one payload key separately for each device in a list and opens such an envelope again.
 * Both directions meet in the same wrapping key: X25519 gives sender and receiver one shared
 * secret, deriveWrappingKey turns it and a label into 32 bytes, and XChaCha20-Poly1305 seals or
 * opens the payload with them. Wrapping reports bad input by throwing, while unwrapping answers a
 * failure with an empty array. The methods share no state, so calls do not depend on each other.
 */
#include "app/chat/e2ee_envelope_service.h"

#include <sodium.h>

#include <stdexcept>

kit::Map WrappedKey::toMap() const {
  return kit::Map{{"e", QString::fromLatin1(ephemeralPublicKey.toBase64())},
                  {"c", QString::fromLatin1(ciphertext.toBase64())},
                  {"n", QString::fromLatin1(nonce.toBase64())},
                  {"m", QString::fromLatin1(mac.toBase64())}};
}

E2eeEnvelopeService &E2eeEnvelopeService::instance() {
  static E2eeEnvelopeService service;
  return service;
}

QByteArray E2eeEnvelopeService::deriveWrappingKey(const QByteArray &sharedSecret, const QByteArray &label) {
  // Extract with the salt of HashLen zero bytes that an empty salt stands for, then one expand block.
  unsigned char salt[crypto_auth_hmacsha256_BYTES] = {};
  unsigned char prk[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state st;
  crypto_auth_hmacsha256_init(&st, salt, sizeof salt);
  crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char *>(sharedSecret.constData()), size_t(sharedSecret.size()));
  crypto_auth_hmacsha256_final(&st, prk);
  QByteArray okm(crypto_auth_hmacsha256_BYTES, Qt::Uninitialized);
  // HMAC over the label and then the byte 1 is the first HKDF expand block. It yields 32 bytes,
  // the whole length wanted, so no further block is chained. With the 23-byte envelope label this
  // second HMAC runs over 24 bytes. Both ends need the same label, or their keys differ and the
  // envelope does not open.
  const unsigned char counter = 1;
  crypto_auth_hmacsha256_init(&st, prk, sizeof prk);
  crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char *>(label.constData()), size_t(label.size()));
  crypto_auth_hmacsha256_update(&st, &counter, 1);
  crypto_auth_hmacsha256_final(&st, reinterpret_cast<unsigned char *>(okm.data()));
  sodium_memzero(prk, sizeof prk);
  return okm;
}

QList<std::pair<QString, WrappedKey>> E2eeEnvelopeService::wrapForDevices(
    const QByteArray &payloadKey, const QList<std::pair<QString, QByteArray>> &devicePublicKeys) const {
  QList<std::pair<QString, WrappedKey>> out;
  // No devices means no envelopes: this returns before the library is started or a key pair is
  // made.
  if (devicePublicKeys.isEmpty()) return out;
  if (sodium_init() < 0) throw std::runtime_error("The cryptography library cannot start");
  unsigned char ephemeralSecret[crypto_scalarmult_SCALARBYTES];
  QByteArray ephemeralPublic(crypto_scalarmult_BYTES, Qt::Uninitialized);
  randombytes_buf(ephemeralSecret, sizeof ephemeralSecret);
  crypto_scalarmult_base(reinterpret_cast<unsigned char *>(ephemeralPublic.data()), ephemeralSecret);
  try {
    for (const auto &[deviceId, publicKey] : devicePublicKeys) {
      // crypto_scalarmult reads 32 bytes whatever the array holds, so the length has to be checked
      // first.
      if (publicKey.size() != crypto_scalarmult_BYTES) throw std::invalid_argument("A device public key is not 32 bytes");
      unsigned char shared[crypto_scalarmult_BYTES];
      if (crypto_scalarmult(shared, ephemeralSecret, reinterpret_cast<const unsigned char *>(publicKey.constData())) != 0)
        throw std::invalid_argument("A device public key is not usable");
      QByteArray wrapping = deriveWrappingKey(QByteArray(reinterpret_cast<const char *>(shared), sizeof shared), envelopeLabel);
      sodium_memzero(shared, sizeof shared);
      WrappedKey w;
      w.ephemeralPublicKey = ephemeralPublic;
      // A fresh random nonce per envelope: a public key listed twice gives the same wrapping key
      // both times, and only the nonce keeps the two sealings apart.
      w.nonce = QByteArray(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, Qt::Uninitialized);
      randombytes_buf(w.nonce.data(), size_t(w.nonce.size()));
      // The detached form keeps the tag out of the ciphertext: a 32-byte payload gives 32 bytes
      // here and 16 in mac.
      w.ciphertext = QByteArray(payloadKey.size(), Qt::Uninitialized);
      w.mac = QByteArray(crypto_aead_xchacha20poly1305_ietf_ABYTES, Qt::Uninitialized);
      unsigned long long macLength = 0;
      crypto_aead_xchacha20poly1305_ietf_encrypt_detached(
          reinterpret_cast<unsigned char *>(w.ciphertext.data()), reinterpret_cast<unsigned char *>(w.mac.data()), &macLength,
          reinterpret_cast<const unsigned char *>(payloadKey.constData()), size_t(payloadKey.size()), nullptr, 0, nullptr,
          reinterpret_cast<const unsigned char *>(w.nonce.constData()), reinterpret_cast<const unsigned char *>(wrapping.constData()));
      sodium_memzero(wrapping.data(), size_t(wrapping.size()));
      out.append({deviceId, w});
    }
  } catch (...) {
    // A throw for the third device, say, drops the two envelopes already made and still wipes the
    // secret on its way out.
    sodium_memzero(ephemeralSecret, sizeof ephemeralSecret);
    throw;
  }
  sodium_memzero(ephemeralSecret, sizeof ephemeralSecret);
  return out;
}

QByteArray E2eeEnvelopeService::unwrap(const WrappedKey &envelope, const QByteArray &devicePrivateKey, const QByteArray &label) {
  if (sodium_init() < 0 || devicePrivateKey.size() != crypto_scalarmult_SCALARBYTES ||
      envelope.ephemeralPublicKey.size() != crypto_scalarmult_BYTES ||
      envelope.nonce.size() != crypto_aead_xchacha20poly1305_ietf_NPUBBYTES ||
      envelope.mac.size() != crypto_aead_xchacha20poly1305_ietf_ABYTES)
    return {};
  unsigned char shared[crypto_scalarmult_BYTES];
  // The private key times the ephemeral public key gives the same secret the sender got from the
  // ephemeral secret and this device's public key.
  if (crypto_scalarmult(shared, reinterpret_cast<const unsigned char *>(devicePrivateKey.constData()),
                        reinterpret_cast<const unsigned char *>(envelope.ephemeralPublicKey.constData())) != 0)
    return {};
  QByteArray wrapping = deriveWrappingKey(QByteArray(reinterpret_cast<const char *>(shared), sizeof shared), label);
  sodium_memzero(shared, sizeof shared);
  QByteArray key(envelope.ciphertext.size(), Qt::Uninitialized);
  const int rc = crypto_aead_xchacha20poly1305_ietf_decrypt_detached(
      reinterpret_cast<unsigned char *>(key.data()), nullptr, reinterpret_cast<const unsigned char *>(envelope.ciphertext.constData()),
      size_t(envelope.ciphertext.size()), reinterpret_cast<const unsigned char *>(envelope.mac.constData()), nullptr, 0,
      reinterpret_cast<const unsigned char *>(envelope.nonce.constData()), reinterpret_cast<const unsigned char *>(wrapping.constData()));
  sodium_memzero(wrapping.data(), size_t(wrapping.size()));
  return rc == 0 ? key : QByteArray();
}
