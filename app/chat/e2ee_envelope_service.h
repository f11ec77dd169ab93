#pragma once
// Wraps one secret key (a call's media key) for each device of the people who may read it: an
// ephemeral X25519 key pair per call, a wrapping key per device from HKDF-SHA-256 over the shared
// secret, and the key sealed with XChaCha20-Poly1305. Only wrapping happens here; each device unwraps
// with its own private key.

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

#include "kit/value.h"

struct WrappedKey {
  QByteArray ephemeralPublicKey;  // 32 bytes
  QByteArray ciphertext;          // as long as the key
  QByteArray nonce;               // 24 bytes
  QByteArray mac;                 // 16 bytes
  // {e, c, n, m}, each in standard base64 with padding.
  kit::Map toMap() const;
};

class E2eeEnvelopeService {
 public:
  // The HKDF info of every envelope; every device that unwraps uses the same 23 bytes.
  static inline const QByteArray envelopeLabel = QByteArrayLiteral("talvik-e2ee-envelope-v1");

  static E2eeEnvelopeService &instance();

  // One envelope per device, in the order given. Throws std::invalid_argument for a public key that is
  // not 32 bytes or that X25519 rejects; no partial result.
  QList<std::pair<QString, WrappedKey>> wrapForDevices(const QByteArray &payloadKey,
                                                       const QList<std::pair<QString, QByteArray>> &devicePublicKeys) const;

  // The inverse, for the receiving device (and tests): the key, or empty when the envelope does not
  // open with that private key and label.
  static QByteArray unwrap(const WrappedKey &envelope, const QByteArray &devicePrivateKey,
                           const QByteArray &label = envelopeLabel);
  // HKDF-SHA-256 with an empty salt, 32 bytes out.
  static QByteArray deriveWrappingKey(const QByteArray &sharedSecret, const QByteArray &label);
};
