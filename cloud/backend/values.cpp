/*
 * Orders database values across types, reads and edits nested maps through dotted field paths, and
 * checks slash-separated document paths. compareValues ranks both sides with typeOrder first and
 * looks at the contents only when the ranks match, recursing through lists and maps. Strings, map
 * keys and path segments share compareStrings, so they sort alike. The field functions walk the
 * maps they are given and keep no state. The document and collection checks count slashes once
 * wellFormed has accepted the segments.
 */
#include "cloud/backend/values.h"

#include <cmath>

#include "cloud/firestore/firestore_error.h"

namespace cloud {
namespace {

template <typename T>
int cmp(const T &a, const T &b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// NaN equals itself and sorts below other numbers. A plain < is false both ways for NaN, which
// would make it equal to everything and break sorting.
int compareDoubles(double a, double b) {
  bool na = std::isnan(a), nb = std::isnan(b);
  if (na || nb) return na && nb ? 0 : (na ? -1 : 1);
  return cmp(a, b);
}

// Exact comparison of an int with a double, without losing the int's low bits.
int compareIntDouble(qint64 i, double d) {
  if (std::isnan(d)) return 1;
  // The range checks come before the cast, because converting a double outside the qint64 range is
  // undefined. The lower bound itself fits; the upper one is 2^63, already one too large.
  if (d < -9223372036854775808.0) return 1;
  if (d >= 9223372036854775808.0) return -1;
  double floorD = std::floor(d);
  auto di = qint64(floorD);
  // Only the floor is compared as an integer, and a leftover fraction puts the double above. For 2
  // against 2.5 the floor is 2, the integers match, and the result is -1.
  if (i != di) return cmp(i, di);
  return floorD == d ? 0 : -1;
}

// Code point order, which is also UTF-8 byte order: UTF-16 order differs only where a surrogate meets
// a unit of U+E000..U+FFFF.
int compareStrings(const QString &a, const QString &b) {
  const qsizetype n = std::min(a.size(), b.size());
  const QChar *pa = a.constData(), *pb = b.constData();
  for (qsizetype i = 0; i < n; ++i) {
    char16_t x = pa[i].unicode(), y = pb[i].unicode();
    if (x == y) continue;
    // Moves surrogates above the U+E000..U+FFFF units: 0xFFFD becomes 0xF7FD while the surrogate
    // 0xD83D becomes 0xF83D, so U+FFFD sorts before U+1F600.
    auto fix = [](char16_t u) -> int { return u >= 0xE000 ? u - 0x800 : (u >= 0xD800 ? u + 0x2000 : u); };
    return cmp(fix(x), fix(y));
  }
  return cmp(a.size(), b.size());
}

}  // namespace

int typeOrder(const kit::Value &v) {
  using T = kit::Value::Type;
  switch (v.type()) {
    case T::Null: return 0;
    case T::Bool: return 1;
    case T::Int:
    case T::Double: return 2;
    case T::Timestamp: return 3;
    case T::String: return 4;
    case T::Bytes: return 5;
    case T::Reference: return 6;
    case T::GeoPoint: return 7;
    case T::List: return 8;
    case T::Map: return 9;
    case T::Sentinel: return 10;
  }
  return 10;
}

// Comparing whole strings would put "a-b" before "a/b", because '-' is below '/'. By segments "a"
// meets "a-b" first, and the shorter one wins.
int comparePaths(const QString &a, const QString &b) {
  const QStringList sa = a.split(u'/'), sb = b.split(u'/');
  const qsizetype n = std::min(sa.size(), sb.size());
  for (qsizetype i = 0; i < n; ++i)
    if (int c = compareStrings(sa[i], sb[i])) return c;
  return cmp(sa.size(), sb.size());
}

int compareValues(const kit::Value &a, const kit::Value &b) {
  int ta = typeOrder(a), tb = typeOrder(b);
  if (ta != tb) return cmp(ta, tb);
  using T = kit::Value::Type;
  switch (a.type()) {
    case T::Null: return 0;
    case T::Bool: return cmp(a.toBool(), b.toBool());
    case T::Int:
      if (b.isInt()) return cmp(a.toInt(), b.toInt());
      return compareIntDouble(a.toInt(), b.toDouble());
    case T::Double:
      // The helper takes the int first, so the arguments swap and the sign flips.
      if (b.isInt()) return -compareIntDouble(b.toInt(), a.toDouble());
      return compareDoubles(a.toDouble(), b.toDouble());
    case T::Timestamp: return cmp(a.toTimestamp(), b.toTimestamp());
    case T::String: return compareStrings(a.toString(), b.toString());
    case T::Bytes: {
      const QByteArray &x = a.toBytes(), &y = b.toBytes();
      int c = std::memcmp(x.constData(), y.constData(), size_t(std::min(x.size(), y.size())));
      return c ? (c < 0 ? -1 : 1) : cmp(x.size(), y.size());
    }
    case T::Reference: return comparePaths(a.toReference().path, b.toReference().path);
    case T::GeoPoint: {
      if (int c = compareDoubles(a.toGeoPoint().latitude, b.toGeoPoint().latitude)) return c;
      return compareDoubles(a.toGeoPoint().longitude, b.toGeoPoint().longitude);
    }
    case T::List: {
      const kit::List &x = a.toList(), &y = b.toList();
      const size_t n = std::min(x.size(), y.size());
      for (size_t i = 0; i < n; ++i)
        if (int c = compareValues(x[i], y[i])) return c;
      return cmp(x.size(), y.size());
    }
    case T::Map: {
      // Maps compare by their entries in key order.
      const kit::Map &x = a.toMap(), &y = b.toMap();
      // Sorting here frees the result from the order keys() returns. A differing key decides
      // before any value does: {a: 9} comes before {b: 1}, and {a: 1} before {a: 1, b: 0}.
      QStringList kx = x.keys(), ky = y.keys();
      auto byCodePoint = [](const QString &p, const QString &q) { return compareStrings(p, q) < 0; };
      std::sort(kx.begin(), kx.end(), byCodePoint);
      std::sort(ky.begin(), ky.end(), byCodePoint);
      const qsizetype n = std::min(kx.size(), ky.size());
      for (qsizetype i = 0; i < n; ++i) {
        if (int c = compareStrings(kx[i], ky[i])) return c;
        if (int c = compareValues(x[kx[i]], y[ky[i]])) return c;
      }
      return cmp(kx.size(), ky.size());
    }
    case T::Sentinel: return 0;
  }
  return 0;
}

// A missing key and a non-map on the way both give nullptr, while a stored null gives a pointer to
// that null value.
const kit::Value *fieldAt(const kit::Map &data, const QString &fieldPath) {
  const kit::Map *m = &data;
  qsizetype start = 0;
  while (true) {
    qsizetype dot = fieldPath.indexOf(u'.', start);
    const kit::Value *v = m->find(dot < 0 ? fieldPath.mid(start) : fieldPath.mid(start, dot - start));
    if (!v || dot < 0) return v;
    if (!v->isMap()) return nullptr;
    m = &v->toMap();
    start = dot + 1;
  }
}

void setField(kit::Map &data, const QString &fieldPath, kit::Value value) {
  const QStringList parts = fieldPath.split(u'.');
  kit::Map *m = &data;
  for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
    kit::Value &next = (*m)[parts[i]];
    m = &next.mapRef();  // a non-map in the way becomes a map, as a dotted update does
  }
  (*m)[parts.last()] = std::move(value);
}

// Unlike setField it creates nothing on the way. A parent map emptied by the removal stays behind
// as an empty map.
void removeField(kit::Map &data, const QString &fieldPath) {
  const QStringList parts = fieldPath.split(u'.');
  kit::Map *m = &data;
  for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
    kit::Value *next = m->find(parts[i]);
    if (!next || !next->isMap()) return;
    m = &next->mapRef();
  }
  m->remove(parts.last());
}

QStringList pathSegments(const QString &path) { return path.split(u'/'); }

namespace {
// Every commit and read asks this of its paths: a scan, without the segments' copies of a split.
bool wellFormed(const QString &path) {
  if (path.isEmpty()) return false;
  const QStringView all(path);
  qsizetype start = 0;
  for (;;) {
    const qsizetype slash = all.indexOf(u'/', start);
    const QStringView segment = all.mid(start, (slash < 0 ? all.size() : slash) - start);
    // Leading, trailing and doubled slashes each leave an empty segment, so "/a", "a/" and "a//b"
    // fail here.
    if (segment.isEmpty() || segment == u"." || segment == u"..") return false;
    if (slash < 0) return true;
    start = slash + 1;
  }
}
}  // namespace

// An odd number of slashes means an even number of segments: "users/u1" has one slash and two
// segments.
bool isDocumentPath(const QString &path) { return wellFormed(path) && path.count(u'/') % 2 == 1; }
bool isCollectionPath(const QString &path) { return wellFormed(path) && path.count(u'/') % 2 == 0; }

// A top-level collection such as "users" has no slash and gets a null string.
QString parentPath(const QString &path) {
  qsizetype i = path.lastIndexOf(u'/');
  return i < 0 ? QString() : path.left(i);
}

QString lastSegment(const QString &path) { return path.mid(path.lastIndexOf(u'/') + 1); }

void requireDocumentPath(const QString &path) {
  if (!isDocumentPath(path))
    throw FirestoreError(QStringLiteral("invalid-argument"), QStringLiteral("Not a document path: %1").arg(path));
}
void requireCollectionPath(const QString &path) {
  if (!isCollectionPath(path))
    throw FirestoreError(QStringLiteral("invalid-argument"),
                         QStringLiteral("Not a collection path: %1").arg(path));
}

}  // namespace cloud
