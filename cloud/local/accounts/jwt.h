#pragma once
// Compact JWTs signed with HMAC-SHA256 (HS256).

#include <QByteArray>
#include <QString>

#include <optional>

#include "kit/value.h"

namespace cloud::local::jwt {

QString sign(const kit::Map &payload, const QByteArray &key);
// The payload when the token is well formed, says HS256 and its signature matches; otherwise nothing.
std::optional<kit::Map> verify(const QString &token, const QByteArray &key);

}  // namespace cloud::local::jwt
