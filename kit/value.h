#pragma once
// The dynamic value of documents, JSON bodies and preferences.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <compare>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace kit {

class Value;
class Map;
using List = std::vector<Value>;

// A point in time as the document database stores it: seconds since the Unix epoch and nanoseconds.
struct Timestamp {
  qint64 seconds = 0;
  qint32 nanoseconds = 0;  // 0 .. 999'999'999

  static Timestamp fromMillis(qint64 ms);
  static Timestamp fromMicros(qint64 us);
  static Timestamp fromDateTime(const QDateTime &dt);
  qint64 toMillis() const;
  qint64 toMicros() const;
  QDateTime toDateTime() const;     // local time
  QDateTime toDateTimeUtc() const;  // UTC

  auto operator<=>(const Timestamp &) const = default;
  bool operator==(const Timestamp &) const = default;
};

struct GeoPoint {
  double latitude = 0;
  double longitude = 0;
  auto operator<=>(const GeoPoint &) const = default;
  bool operator==(const GeoPoint &) const = default;
};

// A document reference, by its full path ("users/abc").
struct DocRef {
  QString path;
  bool operator==(const DocRef &) const = default;
};

// A write-only marker that the cloud layer resolves when it commits a write.
struct Sentinel {
  enum class Kind { ServerTimestamp, Increment, ArrayUnion, ArrayRemove, Delete };
  Kind kind;
  std::shared_ptr<const List> operand;  // the number of Increment, the elements of the array kinds
};

class Value {
 public:
  enum class Type { Null, Bool, Int, Double, String, Bytes, Timestamp, GeoPoint, Reference, List, Map, Sentinel };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v(b) {}
  Value(int i) : v(qint64(i)) {}
  Value(unsigned i) : v(qint64(i)) {}
  Value(long i) : v(qint64(i)) {}
  Value(long long i) : v(qint64(i)) {}
  Value(unsigned long i) : v(qint64(i)) {}
  Value(unsigned long long i) : v(qint64(i)) {}
  Value(float d) : v(double(d)) {}
  Value(double d) : v(d) {}
  Value(const char *s) : v(QString::fromUtf8(s)) {}
  Value(const QString &s) : v(s) {}
  Value(QString &&s) : v(std::move(s)) {}
  Value(QLatin1String s) : v(QString(s)) {}
  Value(const QStringList &l);
  Value(const Timestamp &t) : v(t) {}
  Value(const GeoPoint &g) : v(g) {}
  Value(const DocRef &r) : v(r) {}
  Value(const List &l);
  Value(List &&l);
  Value(const Map &m);
  Value(Map &&m);
  Value(const Sentinel &s) : v(s) {}
  static Value bytes(const QByteArray &b);

  Type type() const { return Type(v.index()); }
  bool isNull() const { return type() == Type::Null; }
  bool isBool() const { return type() == Type::Bool; }
  bool isInt() const { return type() == Type::Int; }
  bool isDouble() const { return type() == Type::Double; }
  bool isNumber() const { return isInt() || isDouble(); }
  bool isString() const { return type() == Type::String; }
  bool isBytes() const { return type() == Type::Bytes; }
  bool isTimestamp() const { return type() == Type::Timestamp; }
  bool isGeoPoint() const { return type() == Type::GeoPoint; }
  bool isReference() const { return type() == Type::Reference; }
  bool isList() const { return type() == Type::List; }
  bool isMap() const { return type() == Type::Map; }
  bool isSentinel() const { return type() == Type::Sentinel; }

  // Tolerant readers: they convert what a stored document plausibly holds and otherwise give the default.
  // asString: strings as they are, numbers and bools in their text form. asInt/asDouble: numbers, and
  // strings that parse as numbers. asBool: bools, the strings "true"/"false", numbers (non-zero).
  QString asString(const QString &def = {}) const;
  qint64 asInt(qint64 def = 0) const;
  double asDouble(double def = 0) const;
  bool asBool(bool def = false) const;
  Map asMap() const;    // an empty map unless this is a map
  List asList() const;  // an empty list unless this is a list
  QStringList asStringList() const;  // the string elements of a list, others skipped
  std::optional<Timestamp> asTimestamp() const;  // timestamps, and ISO-8601 strings
  QDateTime asDateTime() const;                  // local time; invalid when not a time

  // Strict readers: a value only when the stored type is exactly right (numbers accept int and double).
  std::optional<QString> optString() const;
  std::optional<qint64> optInt() const;
  std::optional<double> optDouble() const;
  std::optional<bool> optBool() const;

  // Direct access; the type must match (checked: a mismatch gives an empty value of the asked type).
  bool toBool() const;
  qint64 toInt() const;
  double toDouble() const;  // an int converts
  const QString &toString() const;
  const QByteArray &toBytes() const;
  const Timestamp &toTimestamp() const;
  const GeoPoint &toGeoPoint() const;
  const DocRef &toReference() const;
  const List &toList() const;
  const Map &toMap() const;
  const Sentinel &toSentinel() const;
  List &listRef();  // makes this a list when it is not one
  Map &mapRef();    // makes this a map when it is not one

  // Map and list lookups on the value itself: a missing key or index gives a null value.
  const Value &operator[](const QString &key) const;
  const Value &operator[](const char *key) const { return (*this)[QString::fromUtf8(key)]; }
  const Value &at(qsizetype index) const;

  // Deep equality; an int and a double are equal when their numbers are.
  bool operator==(const Value &other) const;

  // A readable form for test messages and logs.
  QString debugString() const;

 private:
  std::variant<std::monostate, bool, qint64, double, QString, QByteArray, Timestamp, GeoPoint, DocRef,
               std::shared_ptr<List>, std::shared_ptr<Map>, Sentinel>
      v;
  void detach();
};

// A map of string keys that keeps insertion order. Replacing a key's value keeps its place.
class Map {
 public:
  struct Entry;
  using const_iterator = std::vector<Entry>::const_iterator;
  using iterator = std::vector<Entry>::iterator;

  Map() = default;
  Map(std::initializer_list<std::pair<QString, Value>> init);
  Map(const Map &);
  Map(Map &&) noexcept;
  Map &operator=(const Map &);
  Map &operator=(Map &&) noexcept;
  ~Map();

  qsizetype size() const;
  bool isEmpty() const;
  bool contains(const QString &key) const;
  const Value &value(const QString &key) const;  // null when missing
  const Value &operator[](const QString &key) const { return value(key); }
  const Value &operator[](const char *key) const { return value(QString::fromUtf8(key)); }
  Value &operator[](const QString &key);  // inserts null at the end when missing
  Value &operator[](const char *key) { return (*this)[QString::fromUtf8(key)]; }
  Value *find(const QString &key);
  const Value *find(const QString &key) const;
  void insert(const QString &key, Value value);
  bool remove(const QString &key);
  Value take(const QString &key);
  void clear();
  QStringList keys() const;

  const_iterator begin() const;
  const_iterator end() const;
  iterator begin();
  iterator end();

  bool operator==(const Map &other) const;  // same keys with equal values, in any order

 private:
  std::vector<Entry> entries;
  mutable QHash<QString, qsizetype> index;  // built lazily for larger maps
  qsizetype indexOf(const QString &key) const;
  void reindex() const;
};

struct Map::Entry {
  QString key;
  Value value;
};

const Value &nullValue();

// Tolerant list readers.
List mapsOf(const Value &v);  // the map elements of a list, others skipped

}  // namespace kit

QDebug operator<<(QDebug d, const kit::Value &v);
