/*
 * Holds one dynamically typed value in a variant and reads it back tolerantly with conversion,
 * strictly as an optional, or directly by reference. Lists and maps sit behind shared pointers:
 * copying a Value shares them, and listRef() and mapRef() clone a shared one before giving write
 * access. A Map is a vector of entries in insertion order, plus a hash from key to position that
 * lookups build for larger maps. Code that shifts entries or lets keys change must clear that
 * hash. The type is the variant's index cast to the enum, so both must list their alternatives in
 * the same order.
 */
#include "kit/value.h"

#include <QDebug>
#include <QTimeZone>

#include <cmath>

namespace kit {

// ---- Timestamp ----

Timestamp Timestamp::fromMillis(qint64 ms) {
  // Division truncates toward zero, so a time before the epoch leaves a negative rest; borrowing a
  // second keeps the nanoseconds in their range. For -1 ms, s = 0 and rest = -1 become s = -1 and
  // rest = 999, stored as 999'000'000 ns.
  qint64 s = ms / 1000;
  qint64 rest = ms % 1000;
  if (rest < 0) {
    rest += 1000;
    --s;
  }
  return {s, qint32(rest * 1'000'000)};
}

Timestamp Timestamp::fromMicros(qint64 us) {
  qint64 s = us / 1'000'000;
  qint64 rest = us % 1'000'000;
  if (rest < 0) {
    rest += 1'000'000;
    --s;
  }
  return {s, qint32(rest * 1000)};
}

Timestamp Timestamp::fromDateTime(const QDateTime &dt) { return fromMillis(dt.toMSecsSinceEpoch()); }

// Because nanoseconds count forward from the second, dropping the remainder rounds down on both
// sides of the epoch: {-1, 999'999'999} gives -1000 + 999 = -1 ms.
qint64 Timestamp::toMillis() const { return seconds * 1000 + nanoseconds / 1'000'000; }
qint64 Timestamp::toMicros() const { return seconds * 1'000'000 + nanoseconds / 1000; }
QDateTime Timestamp::toDateTime() const { return QDateTime::fromMSecsSinceEpoch(toMillis()); }
QDateTime Timestamp::toDateTimeUtc() const { return QDateTime::fromMSecsSinceEpoch(toMillis(), QTimeZone::utc()); }

// ---- Value ----

namespace {
// Fallbacks for the direct readers, which return references: on a type mismatch they need an
// object that outlives the call.
const QString emptyString;
const QByteArray emptyBytes;
const Timestamp zeroTimestamp;
const GeoPoint zeroGeo;
const DocRef emptyRef;
const List emptyList;
const Map emptyMap;
// A sentinel has no empty kind, so toSentinel() on another type yields Delete. Check isSentinel()
// before acting on the result.
const Sentinel deleteSentinel{Sentinel::Kind::Delete, nullptr};

QString numberText(double d) {
  if (std::isnan(d)) return QStringLiteral("NaN");
  if (std::isinf(d)) return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  // Whole doubles keep one decimal, so the double 5 prints as 5.0 while the int prints as 5. From
  // 1e21 on, the shortest form that reads back to the same number is used instead.
  if (d == std::floor(d) && std::fabs(d) < 1e21) return QString::number(d, 'f', 1);
  return QString::number(d, 'g', QLocale::FloatingPointShortest);
}
}  // namespace

const Value &nullValue() {
  // Created on the first call, so it is also ready for code that runs during static initialisation
  // elsewhere.
  static const Value null;
  return null;
}

Value::Value(const QStringList &l) {
  auto list = std::make_shared<List>();
  list->reserve(l.size());
  for (const auto &s : l) list->emplace_back(s);
  v = std::move(list);
}
// Copies the elements into a new list, but lists and maps nested in them stay shared with the
// source until one side is opened for writing.
Value::Value(const List &l) : v(std::make_shared<List>(l)) {}
Value::Value(List &&l) : v(std::make_shared<List>(std::move(l))) {}
Value::Value(const Map &m) : v(std::make_shared<Map>(m)) {}
Value::Value(Map &&m) : v(std::make_shared<Map>(std::move(m))) {}

// Bytes go in through a named function because the text constructors would decode them as UTF-8.
Value Value::bytes(const QByteArray &b) {
  Value out;
  out.v = b;
  return out;
}

// The default stands in only for types without a text form, null included; a stored empty string
// is returned as it is.
QString Value::asString(const QString &def) const {
  switch (type()) {
    case Type::String: return std::get<QString>(v);
    case Type::Int: return QString::number(std::get<qint64>(v));
    case Type::Double: return numberText(std::get<double>(v));
    case Type::Bool: return std::get<bool>(v) ? QStringLiteral("true") : QStringLiteral("false");
    default: return def;
  }
}

qint64 Value::asInt(qint64 def) const {
  switch (type()) {
    case Type::Int: return std::get<qint64>(v);
    case Type::Double: {
      const double d = std::get<double>(v);
      // Converting a double outside the range of qint64 is undefined in C++, so NaN, infinities
      // and magnitudes above 9.2e18, just under the limit of about 9.22e18, give the default.
      if (!std::isfinite(d) || std::fabs(d) > 9.2e18) return def;
      return qint64(d);
    }
    case Type::String: {
      const QString s = std::get<QString>(v).trimmed();
      bool ok = false;
      // Integer parsing comes first to keep every digit: 9007199254740993 read through a double
      // would end in 2. Text such as "3.9" fails here, parses as a double and truncates to 3.
      const qint64 i = s.toLongLong(&ok);
      if (ok) return i;
      const double d = s.toDouble(&ok);
      if (ok && std::isfinite(d) && std::fabs(d) < 9.2e18) return qint64(d);
      return def;
    }
    default: return def;
  }
}

double Value::asDouble(double def) const {
  switch (type()) {
    case Type::Int: return double(std::get<qint64>(v));
    case Type::Double: return std::get<double>(v);
    case Type::String: {
      bool ok = false;
      const double d = std::get<QString>(v).trimmed().toDouble(&ok);
      return ok ? d : def;
    }
    default: return def;
  }
}

bool Value::asBool(bool def) const {
  switch (type()) {
    case Type::Bool: return std::get<bool>(v);
    case Type::Int: return std::get<qint64>(v) != 0;
    case Type::Double: return std::get<double>(v) != 0;
    case Type::String: {
      // Case and surrounding spaces are ignored, but numeric text is not interpreted: " TRUE " is
      // true, while "1" gives the default.
      const QString s = std::get<QString>(v).trimmed().toLower();
      if (s == QLatin1String("true")) return true;
      if (s == QLatin1String("false")) return false;
      return def;
    }
    default: return def;
  }
}

// These two return copies the caller may change freely; toMap() and toList() read the same data
// without copying.
Map Value::asMap() const { return isMap() ? *std::get<std::shared_ptr<Map>>(v) : Map(); }
List Value::asList() const { return isList() ? *std::get<std::shared_ptr<List>>(v) : List(); }

QStringList Value::asStringList() const {
  QStringList out;
  if (!isList()) return out;
  for (const auto &e : toList())
    if (e.isString()) out << e.toString();
  return out;
}

std::optional<Timestamp> Value::asTimestamp() const {
  if (isTimestamp()) return std::get<Timestamp>(v);
  if (isString()) {
    // Text without a UTC offset is read as local time, and digits finer than a millisecond do not
    // survive the trip through QDateTime.
    const QDateTime dt = QDateTime::fromString(std::get<QString>(v).trimmed(), Qt::ISODateWithMs);
    if (dt.isValid()) return Timestamp::fromDateTime(dt);
  }
  return std::nullopt;
}

QDateTime Value::asDateTime() const {
  const auto t = asTimestamp();
  return t ? t->toDateTime() : QDateTime();
}

std::optional<QString> Value::optString() const {
  if (isString()) return std::get<QString>(v);
  return std::nullopt;
}
// A finite double is accepted and truncated toward zero, so 3.9 gives 3; numeric strings are
// refused, unlike in asInt().
std::optional<qint64> Value::optInt() const {
  if (isInt()) return std::get<qint64>(v);
  if (isDouble()) {
    const double d = std::get<double>(v);
    if (std::isfinite(d) && std::fabs(d) < 9.2e18) return qint64(d);
  }
  return std::nullopt;
}
std::optional<double> Value::optDouble() const {
  if (isNumber()) return toDouble();
  return std::nullopt;
}
std::optional<bool> Value::optBool() const {
  if (isBool()) return std::get<bool>(v);
  return std::nullopt;
}

bool Value::toBool() const { return isBool() && std::get<bool>(v); }
qint64 Value::toInt() const { return isInt() ? std::get<qint64>(v) : 0; }
double Value::toDouble() const {
  if (isDouble()) return std::get<double>(v);
  if (isInt()) return double(std::get<qint64>(v));
  return 0;
}
// The reference points into this value or at a shared fallback, so it must not be used after this
// value is changed or destroyed.
const QString &Value::toString() const { return isString() ? std::get<QString>(v) : emptyString; }
const QByteArray &Value::toBytes() const { return isBytes() ? std::get<QByteArray>(v) : emptyBytes; }
const Timestamp &Value::toTimestamp() const { return isTimestamp() ? std::get<Timestamp>(v) : zeroTimestamp; }
const GeoPoint &Value::toGeoPoint() const { return isGeoPoint() ? std::get<GeoPoint>(v) : zeroGeo; }
const DocRef &Value::toReference() const { return isReference() ? std::get<DocRef>(v) : emptyRef; }
const List &Value::toList() const { return isList() ? *std::get<std::shared_ptr<List>>(v) : emptyList; }
const Map &Value::toMap() const { return isMap() ? *std::get<std::shared_ptr<Map>>(v) : emptyMap; }
const Sentinel &Value::toSentinel() const { return isSentinel() ? std::get<Sentinel>(v) : deleteSentinel; }

// Copy on write: after b = a both point at one container with a use count of 2, and b.mapRef()
// clones it first so that a keeps its content. Only this level is cloned; nested containers detach
// when they are opened themselves.
void Value::detach() {
  if (isList()) {
    auto &p = std::get<std::shared_ptr<List>>(v);
    if (p.use_count() > 1) p = std::make_shared<List>(*p);
  } else if (isMap()) {
    auto &p = std::get<std::shared_ptr<Map>>(v);
    if (p.use_count() > 1) p = std::make_shared<Map>(*p);
  }
}

// A value of another type is discarded and replaced by an empty list. Fetch the reference again
// after copying this value, since the copy shares the list and would see writes made through the
// old reference.
List &Value::listRef() {
  if (!isList()) v = std::make_shared<List>();
  detach();
  return *std::get<std::shared_ptr<List>>(v);
}

Map &Value::mapRef() {
  if (!isMap()) v = std::make_shared<Map>();
  detach();
  return *std::get<std::shared_ptr<Map>>(v);
}

// A non-map answers with null instead of failing, so chained lookups such as v["a"]["b"] need no
// check at each step.
const Value &Value::operator[](const QString &key) const {
  if (!isMap()) return nullValue();
  return std::get<std::shared_ptr<Map>>(v)->value(key);
}

const Value &Value::at(qsizetype index) const {
  if (!isList()) return nullValue();
  const auto &l = *std::get<std::shared_ptr<List>>(v);
  // A negative index does not count from the end; it gives null like one past the end.
  if (index < 0 || index >= qsizetype(l.size())) return nullValue();
  return l[size_t(index)];
}

bool Value::operator==(const Value &o) const {
  // Numbers are handled before the type check, because int 1 and double 1.0 differ in type yet
  // must be equal. Two ints are compared as integers, since large neighbours can become the same
  // double.
  if (isNumber() && o.isNumber()) {
    if (isInt() && o.isInt()) return toInt() == o.toInt();
    return toDouble() == o.toDouble();
  }
  if (type() != o.type()) return false;
  switch (type()) {
    case Type::Null: return true;
    case Type::Bool: return toBool() == o.toBool();
    case Type::String: return toString() == o.toString();
    case Type::Bytes: return toBytes() == o.toBytes();
    case Type::Timestamp: return toTimestamp() == o.toTimestamp();
    case Type::GeoPoint: return toGeoPoint() == o.toGeoPoint();
    case Type::Reference: return toReference() == o.toReference();
    case Type::List: return toList() == o.toList();
    case Type::Map: return toMap() == o.toMap();
    case Type::Sentinel: {
      const auto &a = toSentinel();
      const auto &b = o.toSentinel();
      if (a.kind != b.kind) return false;
      // A missing operand counts as an empty list, so two markers of one kind match whether or not
      // an empty operand was given.
      const List none;
      return (a.operand ? *a.operand : none) == (b.operand ? *b.operand : none);
    }
    default: return false;
  }
}

// Nested values are printed recursively. Strings are quoted without escaping, bytes show only
// their length, and a sentinel shows its kind's number, so Increment prints as sentinel(1).
QString Value::debugString() const {
  switch (type()) {
    case Type::Null: return QStringLiteral("null");
    case Type::Bool:
    case Type::Int:
    case Type::Double: return asString();
    case Type::String: return QLatin1Char('"') + toString() + QLatin1Char('"');
    case Type::Bytes: return QStringLiteral("bytes(%1)").arg(toBytes().size());
    case Type::Timestamp: return QStringLiteral("Timestamp(%1, %2)").arg(toTimestamp().seconds).arg(toTimestamp().nanoseconds);
    case Type::GeoPoint: return QStringLiteral("GeoPoint(%1, %2)").arg(toGeoPoint().latitude).arg(toGeoPoint().longitude);
    case Type::Reference: return QStringLiteral("ref(%1)").arg(toReference().path);
    case Type::List: {
      QStringList parts;
      for (const auto &e : toList()) parts << e.debugString();
      return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Type::Map: {
      QStringList parts;
      for (const auto &e : toMap()) parts << e.key + QStringLiteral(": ") + e.value.debugString();
      return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    case Type::Sentinel: return QStringLiteral("sentinel(%1)").arg(int(toSentinel().kind));
  }
  return {};
}

// ---- Map ----

namespace {
// Below this many entries a lookup compares keys one by one; from 12 on it goes through the hash.
constexpr qsizetype indexThreshold = 12;
}

Map::Map(std::initializer_list<std::pair<QString, Value>> init) {
  // A repeated key keeps its first place and takes the last value: a=1, b=2, a=3 ends as a=3, b=2.
  for (const auto &p : init) insert(p.first, p.second);
}
// The key index is shared with the copy (it is implicitly shared): a copied document's fields are
// looked up without indexing it again.
Map::Map(const Map &o) : entries(o.entries), index(o.index) {}
// Both members move together, because the positions in the index are only right for these entries.
Map::Map(Map &&o) noexcept : entries(std::move(o.entries)), index(std::move(o.index)) {}
Map &Map::operator=(const Map &o) {
  if (this != &o) {
    entries = o.entries;
    index = o.index;
  }
  return *this;
}
Map &Map::operator=(Map &&o) noexcept {
  entries = std::move(o.entries);
  index = std::move(o.index);
  return *this;
}
Map::~Map() = default;

qsizetype Map::size() const { return qsizetype(entries.size()); }
bool Map::isEmpty() const { return entries.empty(); }

void Map::reindex() const {
  index.clear();
  index.reserve(qsizetype(entries.size()));
  for (qsizetype i = 0; i < qsizetype(entries.size()); ++i) index.insert(entries[size_t(i)].key, i);
}

qsizetype Map::indexOf(const QString &key) const {
  const qsizetype n = qsizetype(entries.size());
  if (n < indexThreshold) {
    for (qsizetype i = 0; i < n; ++i)
      if (entries[size_t(i)].key == key) return i;
    return -1;
  }
  // A differing size is the only sign of a stale index. Removing one key and adding another would
  // restore the count with wrong positions, which is why removal clears the index instead of
  // leaving it to this test.
  if (index.size() != n) reindex();
  return index.value(key, -1);
}

bool Map::contains(const QString &key) const { return indexOf(key) >= 0; }

const Value &Map::value(const QString &key) const {
  const qsizetype i = indexOf(key);
  return i < 0 ? nullValue() : entries[size_t(i)].value;
}

Value *Map::find(const QString &key) {
  const qsizetype i = indexOf(key);
  return i < 0 ? nullptr : &entries[size_t(i)].value;
}
const Value *Map::find(const QString &key) const {
  const qsizetype i = indexOf(key);
  return i < 0 ? nullptr : &entries[size_t(i)].value;
}

// The returned reference lasts until the next insertion or removal, as the vector may then move
// its entries.
Value &Map::operator[](const QString &key) {
  const qsizetype i = indexOf(key);
  if (i >= 0) return entries[size_t(i)].value;
  entries.push_back({key, Value()});
  // Appending leaves earlier positions valid, so a built index is just extended. An empty one
  // stays empty until a lookup needs it.
  if (!index.isEmpty()) index.insert(key, qsizetype(entries.size()) - 1);
  return entries.back().value;
}

// The value arrives as the function's own object, so passing one that lives in this map works even
// when the vector grows.
void Map::insert(const QString &key, Value value) { (*this)[key] = std::move(value); }

bool Map::remove(const QString &key) {
  const qsizetype i = indexOf(key);
  if (i < 0) return false;
  entries.erase(entries.begin() + i);
  // Erasing shifts later entries down by one, so their indexed positions no longer hold.
  index.clear();
  return true;
}

// Gives null for a missing key, which looks the same as a stored null; use contains() first where
// that matters.
Value Map::take(const QString &key) {
  const qsizetype i = indexOf(key);
  if (i < 0) return {};
  Value out = std::move(entries[size_t(i)].value);
  entries.erase(entries.begin() + i);
  index.clear();
  return out;
}

void Map::clear() {
  entries.clear();
  index.clear();
}

QStringList Map::keys() const {
  QStringList out;
  out.reserve(size());
  for (const auto &e : entries) out << e.key;
  return out;
}

Map::const_iterator Map::begin() const { return entries.begin(); }
Map::const_iterator Map::end() const { return entries.end(); }
// A range-for over a non-const map comes through here and costs a large map its index until the
// next lookup; iterate a const reference when only reading.
Map::iterator Map::begin() {
  index.clear();  // keys may be edited through the iterator
  return entries.begin();
}
Map::iterator Map::end() { return entries.end(); }

// Sizes are equal and keys are unique, so finding each entry of one map in the other is enough,
// whatever the order.
bool Map::operator==(const Map &o) const {
  if (size() != o.size()) return false;
  for (const auto &e : entries) {
    const Value *other = o.find(e.key);
    if (!other || !(*other == e.value)) return false;
  }
  return true;
}

// The returned values share their maps with the source until either is written to; a value that is
// not a list gives an empty result.
List mapsOf(const Value &v) {
  List out;
  for (const auto &e : v.toList())
    if (e.isMap()) out.push_back(e);
  return out;
}

}  // namespace kit

QDebug operator<<(QDebug d, const kit::Value &v) {
  // Restores the stream's quoting afterwards, as noquote() would otherwise stay in force for
  // whatever the caller prints next.
  QDebugStateSaver saver(d);
  d.noquote() << v.debugString();
  return d;
}
