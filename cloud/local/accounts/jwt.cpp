#include "cloud/local/accounts/jwt.h"

#include <sodium.h>

#include "cloud/local/api/json_body.h"

namespace cloud::local::jwt {
namespace {

constexpr auto kB64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray mac(const QByteArray &input, const QByteArray &key) {
  QByteArray out(crypto_auth_hmacsha256_BYTES, Qt::Uninitialized);
  crypto_auth_hmacsha256_state st;
  crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char *>(key.constData()), size_t(key.size()));
  crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char *>(input.constData()),
                                (unsigned long long)input.size());
  crypto_auth_hmacsha256_final(&st, reinterpret_cast<unsigned char *>(out.data()));
  return out;
}

std::optional<QByteArray> fromB64(const QByteArray &part) {
  auto r = QByteArray::fromBase64Encoding(part, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!r) return std::nullopt;
  return *r;
}

}  // namespace

QString sign(const kit::Map &payload, const QByteArray &key) {
  const kit::Map header{{"alg", "HS256"}, {"typ", "JWT"}};
  const QByteArray input = encodeJson(header).toBase64(kB64) + '.' + encodeJson(payload).toBase64(kB64);
  return QString::fromLatin1(input + '.' + mac(input, key).toBase64(kB64));
}

std::optional<kit::Map> verify(const QString &token, const QByteArray &key) {
  const QByteArray t = token.toLatin1();
  const QList<QByteArray> parts = t.split('.');
  if (parts.size() != 3 || token.size() > 16384) return std::nullopt;
  const auto header = fromB64(parts[0]);
  const auto payload = fromB64(parts[1]);
  const auto signature = fromB64(parts[2]);
  if (!header || !payload || !signature || signature->size() != crypto_auth_hmacsha256_BYTES) return std::nullopt;
  const QByteArray expected = mac(parts[0] + '.' + parts[1], key);
  if (sodium_memcmp(expected.constData(), signature->constData(), size_t(expected.size())) != 0) return std::nullopt;
  try {
    const kit::Value h = decodeJson(*header);
    if (h["alg"].asString() != QLatin1String("HS256")) return std::nullopt;
    const kit::Value p = decodeJson(*payload);
    if (!p.isMap()) return std::nullopt;
    return p.toMap();
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

}  // namespace cloud::local::jwt
