/*
 * Turns document values into compact bytes and back. Writing recurses between put() and putMap(),
 * each value a one-byte tag followed by its payload; Reader walks the same layout with a moving
 * pointer and checks what is left before it takes anything. The bytes carry no version, so both
 * halves have to change together. Failures leave as FirestoreError: "invalid-argument" when
 * writing, "internal" when reading.
 */
#include "cloud/local/store/codec.h"

#include <cstring>

#include "cloud/firestore/firestore_error.h"

namespace cloud::local {
namespace {

// These numbers are in the stored bytes: a new tag goes at the end, since reordering would make
// existing data decode as other types.
enum Tag : quint8 {
  TNull = 0, TFalse, TTrue, TInt, TDouble, TString, TBytes, TTimestamp, TGeo, TRef, TList, TMap
};

// Seven bits a byte, lowest first, the high bit set while more follow: 300 becomes 0xAC 0x02.
void putVarint(QByteArray &out, quint64 v) {
  while (v >= 0x80) {
    out.append(char((v & 0x7f) | 0x80));
    v >>= 7;
  }
  out.append(char(v));
}
// Folds the sign into the lowest bit so that small negatives stay short: 0, -1, 1, -2 become 0, 1,
// 2, 3. Written as a plain quint64, -1 would take ten bytes.
quint64 zigzag(qint64 v) { return (quint64(v) << 1) ^ quint64(v >> 63); }
qint64 unzigzag(quint64 v) { return qint64(v >> 1) ^ -qint64(v & 1); }

// Copies the bit pattern, low byte first whatever the machine's own order, so -0.0 and NaN come
// back unchanged.
void putDouble(QByteArray &out, double d) {
  quint64 bits;
  std::memcpy(&bits, &d, 8);
  for (int i = 0; i < 8; ++i) out.append(char((bits >> (8 * i)) & 0xff));
}
void putText(QByteArray &out, const QByteArray &utf8) {
  putVarint(out, quint64(utf8.size()));
  out.append(utf8);
}

[[noreturn]] void refuse(const QString &why) { throw FirestoreError(QStringLiteral("invalid-argument"), why); }

// `depth`: where the map's entries sit. `document`: the names are a document's fields, held to the
// store's limit.
void put(QByteArray &out, const kit::Value &v, int depth, bool document);
void putMap(QByteArray &out, const kit::Map &m, int depth, bool document) {
  putVarint(out, quint64(m.size()));
  for (const auto &e : m) {
    const QByteArray key = e.key.toUtf8();
    if (document && key.size() > maxFieldNameBytes)
      refuse(QStringLiteral("A field name may hold at most %1 bytes").arg(maxFieldNameBytes));
    putText(out, key);
    put(out, e.value, depth, document);
  }
}

void put(QByteArray &out, const kit::Value &v, int depth, bool document) {
  using T = kit::Value::Type;
  // Checked for scalars as well: a document's field starts at depth 1, so a number inside 99
  // nested lists sits at 100 and passes, and one list more is refused.
  if (depth > maxNesting) refuse(QStringLiteral("A value may nest at most %1 levels deep").arg(maxNesting));
  switch (v.type()) {
    case T::Null: out.append(char(TNull)); break;
    case T::Bool: out.append(char(v.toBool() ? TTrue : TFalse)); break;
    case T::Int: out.append(char(TInt)); putVarint(out, zigzag(v.toInt())); break;
    case T::Double: out.append(char(TDouble)); putDouble(out, v.toDouble()); break;
    case T::String: out.append(char(TString)); putText(out, v.toString().toUtf8()); break;
    case T::Bytes: out.append(char(TBytes)); putText(out, v.toBytes()); break;
    case T::Timestamp:
      if (v.toTimestamp().nanoseconds < 0 || v.toTimestamp().nanoseconds > 999'999'999)
        refuse(QStringLiteral("A timestamp's nanoseconds lie between 0 and 999,999,999"));
      out.append(char(TTimestamp));
      putVarint(out, zigzag(v.toTimestamp().seconds));
      putVarint(out, quint64(v.toTimestamp().nanoseconds));
      break;
    case T::GeoPoint:
      out.append(char(TGeo));
      putDouble(out, v.toGeoPoint().latitude);
      putDouble(out, v.toGeoPoint().longitude);
      break;
    case T::Reference: out.append(char(TRef)); putText(out, v.toReference().path.toUtf8()); break;
    case T::List:
      out.append(char(TList));
      putVarint(out, quint64(v.toList().size()));
      // `document` is handed down so that maps inside lists have their field names measured too.
      for (const auto &e : v.toList()) put(out, e, depth + 1, document);
      break;
    case T::Map: out.append(char(TMap)); putMap(out, v.toMap(), depth + 1, document); break;
    case T::Sentinel: refuse(QStringLiteral("A field value sentinel can only be used at the top of a write"));
  }
}

struct Reader {
  const char *p;
  const char *end;

  [[noreturn]] void bad() const {
    throw FirestoreError(QStringLiteral("internal"), QStringLiteral("Malformed stored document"));
  }
  quint8 byte() {
    if (p >= end) bad();
    return quint8(*p++);
  }
  quint64 varint() {
    quint64 v = 0;
    // Ten bytes at most, the last at shift 63; if that one still asks for more, the input is
    // malformed.
    for (int shift = 0; shift < 64; shift += 7) {
      quint8 b = byte();
      v |= quint64(b & 0x7f) << shift;
      if (!(b & 0x80)) return v;
    }
    bad();
  }
  double dbl() {
    if (end - p < 8) bad();
    quint64 bits = 0;
    for (int i = 0; i < 8; ++i) bits |= quint64(quint8(p[i])) << (8 * i);
    p += 8;
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  }
  QByteArray raw() {
    quint64 n = varint();
    // Compared unsigned and before the cast, so a huge length can neither turn negative nor move p
    // past the end.
    if (quint64(end - p) < n) bad();
    QByteArray b(p, qsizetype(n));
    p += n;
    return b;
  }
  QString text() {
    quint64 n = varint();
    if (quint64(end - p) < n) bad();
    QString s = QString::fromUtf8(p, qsizetype(n));
    p += n;
    return s;
  }
  // `depth` is the map's own here, its entries sitting one deeper, whereas putMap() is given the
  // entries' depth. Hence decodeMap() starts at 0 where encodeMap() starts at 1.
  kit::Map map(int depth) {
    kit::Map m;
    quint64 n = varint();
    if (n > quint64(end - p)) bad();
    for (quint64 i = 0; i < n; ++i) {
      // Read in a statement of its own: C++ leaves the order of a call's arguments open, and the
      // key comes first in the bytes.
      QString key = text();
      m.insert(key, value(depth + 1));
    }
    return m;
  }
  kit::Value value(int depth) {
    if (depth > maxNesting) bad();
    switch (byte()) {
      case TNull: return {};
      case TFalse: return false;
      case TTrue: return true;
      case TInt: return unzigzag(varint());
      case TDouble: return dbl();
      case TString: return text();
      case TBytes: return kit::Value::bytes(raw());
      case TTimestamp: {
        qint64 s = unzigzag(varint());
        quint64 ns = varint();
        if (ns > 999'999'999) bad();
        return kit::Timestamp{s, qint32(ns)};
      }
      case TGeo: {
        double lat = dbl();
        return kit::GeoPoint{lat, dbl()};
      }
      case TRef: return kit::DocRef{text()};
      case TList: {
        quint64 n = varint();
        // An element takes at least its tag byte, so a larger count is malformed; caught here, it
        // never reaches reserve().
        if (n > quint64(end - p)) bad();
        kit::List l;
        l.reserve(n);
        for (quint64 i = 0; i < n; ++i) l.push_back(value(depth + 1));
        return l;
      }
      case TMap: return map(depth);
      default: bad();
    }
  }
};

}  // namespace

QByteArray encodeValue(const kit::Value &value) {
  QByteArray out;
  put(out, value, 0, false);
  return out;
}

kit::Value decodeValue(const QByteArray &bytes) {
  Reader r{bytes.constData(), bytes.constData() + bytes.size()};
  kit::Value v = r.value(0);
  // Bytes left over after a complete value count as malformed as well.
  if (r.p != r.end) r.bad();
  return v;
}

QByteArray encodeMap(const kit::Map &map) {
  QByteArray out;
  putMap(out, map, 1, false);
  return out;
}

QByteArray encodeDocument(const kit::Map &fields) {
  QByteArray out;
  putMap(out, fields, 1, true);
  // Measured on the encoded form, tags and lengths included; a document of exactly the limit
  // passes.
  if (out.size() > maxDocumentBytes)
    refuse(QStringLiteral("A document may hold at most %1 bytes; this one would hold %2").arg(maxDocumentBytes).arg(out.size()));
  return out;
}

kit::Map decodeMap(const QByteArray &bytes) {
  Reader r{bytes.constData(), bytes.constData() + bytes.size()};
  kit::Map m = r.map(0);
  if (r.p != r.end) r.bad();
  return m;
}

}  // namespace cloud::local
