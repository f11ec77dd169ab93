#pragma once
// A compact typed binary form of document values: every kit::Value type survives a round trip exactly
// (int vs double, nanosecond timestamps, bytes, geo points, references, map key order).

#include <QByteArray>

#include "kit/value.h"

namespace cloud::local {

QByteArray encodeValue(const kit::Value &value);  // sentinels are refused with "invalid-argument"
kit::Value decodeValue(const QByteArray &bytes);  // "internal" on malformed input
QByteArray encodeMap(const kit::Map &map);
kit::Map decodeMap(const QByteArray &bytes);

}  // namespace cloud::local
