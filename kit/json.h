#pragma once
// JSON text of kit::Value, written and read exactly as the original runtime's JSON codec does, because
// request bodies, QR payloads and stored texts are compared byte for byte.

#include "kit/errors.h"
#include "kit/value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace kit::json {

// Compact UTF-8 text: keys in insertion order, ints as integers, doubles in the shortest form that reads
// back ("100.0", "1.5e-7", "1e+21"), non-ASCII unescaped. Throws FormatError for NaN, infinities and
// values JSON cannot carry (bytes, timestamps, geo points, references, sentinels).
QByteArray encode(const Value &value);
QString encodeToString(const Value &value);

// Strict RFC 8259 reading. Map key order is kept (a repeated key keeps its first place and takes the last
// value); "5" is an int, "5.0" and "5e0" are doubles; integers beyond 64 bits become doubles. Any invalid
// input throws FormatError whose offset() is where reading failed: a byte offset for UTF-8 input, a
// UTF-16 code unit offset for a QString.
Value decode(QByteArrayView utf8);
Value decode(const QString &text);
// Plain byte texts are UTF-8 (without these, QByteArray and string literals would also match QString).
inline Value decode(const QByteArray &utf8) { return decode(QByteArrayView(utf8)); }
inline Value decode(const char *utf8) { return decode(QByteArrayView(utf8)); }

// Nesting deeper than this is refused rather than risking the stack.
inline constexpr int maxDepth = 512;

}  // namespace kit::json
