#pragma once
// JSON text <-> kit::Value for request and reply bodies and token payloads. Kept in one place so the
// conversion can move to kit::json without touching callers.

#include <QByteArray>
#include <QByteArrayView>

#include "kit/value.h"

namespace cloud::local {

QByteArray encodeJson(const kit::Value &value);
// Throws kit::FormatError on text that is not JSON.
kit::Value decodeJson(QByteArrayView text);

}  // namespace cloud::local
