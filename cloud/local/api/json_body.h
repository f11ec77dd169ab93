#pragma once
// JSON text <-> kit::Value for request and reply bodies and token payloads, through kit::json.

#include <QByteArray>
#include <QByteArrayView>

#include "kit/value.h"

namespace cloud::local {

QByteArray encodeJson(const kit::Value &value);
// Both throw kit::FormatError: encode for values JSON cannot carry, decode for text that is not JSON.
kit::Value decodeJson(QByteArrayView text);

}  // namespace cloud::local
