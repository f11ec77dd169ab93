#pragma once
// A compact typed binary form of document values: every kit::Value type survives a round trip exactly
// (int vs double, nanosecond timestamps, bytes, geo points, references, map key order).

#include <QByteArray>

#include "kit/value.h"

namespace cloud::local {

// How deep values nest: a document's fields are at depth 1, the entries of a map or list held there at
// depth 2, and so on. The reader refuses anything deeper, so the writer refuses it too.
inline constexpr int maxNesting = 100;

// Sentinels, values nested deeper than maxNesting and timestamps whose nanoseconds are out of range are
// refused with "invalid-argument".
QByteArray encodeValue(const kit::Value &value);
kit::Value decodeValue(const QByteArray &bytes);  // "internal" on malformed input
QByteArray encodeMap(const kit::Map &map);
kit::Map decodeMap(const QByteArray &bytes);

// What one stored document may hold: its encoded fields, and the name of any field at any depth.
inline constexpr qsizetype maxDocumentBytes = 1024 * 1024;
inline constexpr qsizetype maxFieldNameBytes = 1500;
// The stored form of a document's fields, refused with "invalid-argument" beyond the limits above.
QByteArray encodeDocument(const kit::Map &fields);

}  // namespace cloud::local
