/*
 * Converts between Value trees and JSON text. Encoding walks the tree recursively and appends to
 * one growing byte buffer in Writer; decoding runs a recursive-descent Reader once over the input,
 * either UTF-8 bytes or UTF-16 units. Both sides allow maxDepth nested containers and throw
 * FormatError for what they cannot handle. Integers and doubles stay distinct across a round trip,
 * because a double is written with a decimal point or an exponent and the reader takes either as
 * the sign of a double.
 */
#include "kit/json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace kit::json {

namespace {

// ---------------------------------------------------------------- writing

class Writer {
 public:
  Writer() {
    out.resize(1024);
    p = out.data();
    end = p + out.size();
  }

  // Makes room for n more bytes. It may move the buffer, so a copy of `p` taken before the call is
  // stale after it.
  void reserve(qsizetype n) {
    if (end - p < n) grow(n);
  }
  void put(char c) {
    reserve(1);
    *p++ = c;
  }
  void put(const char *s, qsizetype n) {
    reserve(n);
    std::memcpy(p, s, size_t(n));
    p += n;
  }
  // Cuts the buffer to what was written and moves it out, so the Writer is finished after this
  // call.
  QByteArray finish() {
    out.resize(p - out.data());
    return std::move(out);
  }

  // Open to the write functions below, which reserve once and then store through a local copy of
  // `p`. They must put that copy back before the next reserve and at the end.
  char *p;
  char *end;

 private:
  QByteArray out;

  void grow(qsizetype n) {
    // The offset is taken before resize, which can move the bytes. Doubling keeps repeated growth
    // cheap, and used + n covers one large request: with 100 bytes used of 1024, asking for 5000
    // gives 5100.
    const qsizetype used = p - out.data();
    const qsizetype cap = std::max(out.size() * 2, used + n);
    out.resize(cap);
    p = out.data() + used;
    end = out.data() + cap;
  }
};

// 0: written as is; 1: needs an escape. Covers ASCII only.
constexpr auto asciiEscapes = [] {
  std::array<unsigned char, 128> t{};
  for (int c = 0; c < 0x20; ++c) t[size_t(c)] = 1;
  t['"'] = 1;
  t['\\'] = 1;
  return t;
}();

constexpr char hexDigits[] = "0123456789abcdef";

inline void writeUnitEscape(char *&o, char16_t u) {
  o[0] = '\\';
  o[1] = 'u';
  o[2] = hexDigits[(u >> 12) & 0xF];
  o[3] = hexDigits[(u >> 8) & 0xF];
  o[4] = hexDigits[(u >> 4) & 0xF];
  o[5] = hexDigits[u & 0xF];
  o += 6;
}

void writeString(Writer &w, const QString &s) {
  const char16_t *in = reinterpret_cast<const char16_t *>(s.utf16());
  const char16_t *const inEnd = in + s.size();
  // Every unit needs at most 3 bytes except escapes, which reserve their own room.
  w.reserve(s.size() * 3 + 2);
  char *o = w.p;
  *o++ = '"';
  while (in < inEnd) {
    const char16_t c = *in;
    if (c < 0x80) {
      if (!asciiEscapes[c]) {
        *o++ = char(c);
        ++in;
        continue;
      }
      w.p = o;
      // Room for this escape, three bytes for each unit left and the closing quote. After this the
      // loop can go on without checks until the next escape.
      w.reserve(6 + (inEnd - in) * 3 + 1);
      o = w.p;
      switch (c) {
        case '"': *o++ = '\\'; *o++ = '"'; break;
        case '\\': *o++ = '\\'; *o++ = '\\'; break;
        case '\b': *o++ = '\\'; *o++ = 'b'; break;
        case '\f': *o++ = '\\'; *o++ = 'f'; break;
        case '\n': *o++ = '\\'; *o++ = 'n'; break;
        case '\r': *o++ = '\\'; *o++ = 'r'; break;
        case '\t': *o++ = '\\'; *o++ = 't'; break;
        default: writeUnitEscape(o, c);
      }
      ++in;
    } else if (c < 0x800) {
      *o++ = char(0xC0 | (c >> 6));
      *o++ = char(0x80 | (c & 0x3F));
      ++in;
    } else if (c < 0xD800 || c > 0xDFFF) {
      *o++ = char(0xE0 | (c >> 12));
      *o++ = char(0x80 | ((c >> 6) & 0x3F));
      *o++ = char(0x80 | (c & 0x3F));
      ++in;
    } else if (c < 0xDC00 && in + 1 < inEnd && in[1] >= 0xDC00 && in[1] <= 0xDFFF) {
      // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600, written as F0
      // 9F 98 80. Four bytes for two units stay within the three reserved per unit.
      const char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(in[1]) - 0xDC00);
      *o++ = char(0xF0 | (cp >> 18));
      *o++ = char(0x80 | ((cp >> 12) & 0x3F));
      *o++ = char(0x80 | ((cp >> 6) & 0x3F));
      *o++ = char(0x80 | (cp & 0x3F));
      in += 2;
    } else {
      // A lone surrogate has no UTF-8 form; the escape keeps it.
      w.p = o;
      w.reserve(6 + (inEnd - in) * 3 + 1);
      o = w.p;
      writeUnitEscape(o, c);
      ++in;
    }
  }
  *o++ = '"';
  w.p = o;
}

void writeInt(Writer &w, qint64 i) {
  // The longest qint64, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
  // room.
  w.reserve(21);
  w.p = std::to_chars(w.p, w.end, i).ptr;
}

// The number text of the original runtime: an integral value below 1e21 as "100.0", otherwise the
// shortest round-trip digits, in exponent form when the decimal exponent is below -6 or at least 21.
void writeDouble(Writer &w, double d) {
  if (!std::isfinite(d)) throw FormatError(QStringLiteral("NaN and infinity cannot be written as JSON"));
  // Enough for every form below: the longest has a sign, up to 21 digits or padding zeros, a point
  // and a short tail.
  w.reserve(40);
  char buf[32];
  const char *const bufEnd = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific).ptr;
  // buf is "[-]d[.ddd]e(+|-)xx": collect the digits and the exponent.
  const char *q = buf;
  char *o = w.p;
  if (*q == '-') {
    *o++ = '-';
    ++q;
  }
  // The shortest form that reads back to the same double has at most 17 digits.
  char digits[20];
  int k = 0;
  while (*q != 'e') {
    if (*q != '.') digits[k++] = *q;
    ++q;
  }
  ++q;  // 'e'
  int exp = 0;
  // from_chars accepts a minus sign but not a plus, so the plus is stepped over.
  std::from_chars(*q == '+' ? q + 1 : q, bufEnd, exp);
  // For 123.45 the text is 1.2345e+02, so exp is 2 and the point goes after n = 3 digits.
  const int n = exp + 1;  // position of the decimal point relative to the digits
  if (d == std::trunc(d) && std::fabs(d) < 1e21) {
    // The shortest digits of an integral value never reach below the units place.
    std::memcpy(o, digits, size_t(k));
    o += k;
    // Fills up to the units place: 100 has the single digit 1 and n = 3, so two zeros follow, then
    // ".0". Zero has k = 1 and n = 1 and comes out as 0.0.
    for (int i = k; i < n; ++i) *o++ = '0';
    *o++ = '.';
    *o++ = '0';
  } else if (n > 0 && n <= 21) {
    // The value has a fraction here, so k is greater than n and at least one digit follows the
    // point.
    std::memcpy(o, digits, size_t(n));
    o += n;
    *o++ = '.';
    std::memcpy(o, digits + n, size_t(k - n));
    o += k - n;
  } else if (n > -6 && n <= 0) {
    *o++ = '0';
    *o++ = '.';
    // 0.00123 is 1.23e-03, so n is -2 and two zeros stand between the point and the digits.
    for (int i = 0; i < -n; ++i) *o++ = '0';
    std::memcpy(o, digits, size_t(k));
    o += k;
  } else {
    *o++ = digits[0];
    // A single digit gets no point: 1e21 is written as 1e+21, and 1.5e-7 keeps its point. exp is
    // never 0 in this branch, so the sign chosen below is right.
    if (k > 1) {
      *o++ = '.';
      std::memcpy(o, digits + 1, size_t(k - 1));
      o += k - 1;
    }
    *o++ = 'e';
    *o++ = exp > 0 ? '+' : '-';
    o = std::to_chars(o, w.end, exp < 0 ? -exp : exp).ptr;
  }
  w.p = o;
}

const char *unencodableName(Value::Type t) {
  switch (t) {
    case Value::Type::Bytes: return "bytes";
    case Value::Type::Timestamp: return "a timestamp";
    case Value::Type::GeoPoint: return "a geo point";
    case Value::Type::Reference: return "a document reference";
    case Value::Type::Sentinel: return "a field-value sentinel";
    default: return "this value";
  }
}

// `depth` counts the containers already open around `v`. The limit is tested for lists and maps
// alone, so a scalar inside the deepest allowed container is still written. A throw leaves partial
// text in the Writer, which encode then discards.
void writeValue(Writer &w, const Value &v, int depth) {
  switch (v.type()) {
    case Value::Type::Null: w.put("null", 4); return;
    case Value::Type::Bool:
      if (v.toBool())
        w.put("true", 4);
      else
        w.put("false", 5);
      return;
    case Value::Type::Int: writeInt(w, v.toInt()); return;
    case Value::Type::Double: writeDouble(w, v.toDouble()); return;
    case Value::Type::String: writeString(w, v.toString()); return;
    case Value::Type::List: {
      if (depth >= maxDepth) throw FormatError(QStringLiteral("Value nested too deeply for JSON"));
      w.put('[');
      bool first = true;
      for (const Value &e : v.toList()) {
        if (!first) w.put(',');
        first = false;
        writeValue(w, e, depth + 1);
      }
      w.put(']');
      return;
    }
    case Value::Type::Map: {
      if (depth >= maxDepth) throw FormatError(QStringLiteral("Value nested too deeply for JSON"));
      w.put('{');
      bool first = true;
      for (const auto &e : v.toMap()) {
        if (!first) w.put(',');
        first = false;
        writeString(w, e.key);
        w.put(':');
        writeValue(w, e.value, depth + 1);
      }
      w.put('}');
      return;
    }
    default:
      throw FormatError(QStringLiteral("%1 cannot be written as JSON").arg(QLatin1String(unencodableName(v.type()))));
  }
}

// ---------------------------------------------------------------- reading

inline bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }

inline int hexValue(char32_t c) {
  if (c >= '0' && c <= '9') return int(c - '0');
  if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
  return -1;
}

// ASCII characters that a string copies as they are: printable, neither '"' nor '\'.
constexpr auto plainAscii = [] {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x80; ++c) t[size_t(c)] = true;
  t['"'] = false;
  t['\\'] = false;
  return t;
}();

// Value of a validated JSON number text that std::from_chars reported out of range: infinity when the
// number is too large, zero when too small.
double outOfRange(const char *s, const char *e) {
  const bool neg = *s == '-';
  if (neg) ++s;
  long long magnitude = 0;  // decimal exponent of the first significant digit, roughly
  const char *q = s;
  while (q < e && isDigit(char32_t(*q))) ++q;
  const long long intDigits = q - s;
  // The number has been validated, so an integer part that starts with 0 is exactly that one
  // digit.
  bool intZero = intDigits == 1 && *s == '0';
  if (!intZero) {
    magnitude = intDigits;
  } else if (q < e && *q == '.') {
    ++q;
    long long zeros = 0;
    while (q < e && *q == '0') {
      ++zeros;
      ++q;
    }
    // Zeros after the point lower the magnitude: 0.001 gives -2.
    magnitude = -zeros;
  }
  const char *x = std::find_if(s, e, [](char c) { return c == 'e' || c == 'E'; });
  if (x < e) {
    ++x;
    const bool expNeg = *x == '-';
    if (*x == '+' || *x == '-') ++x;
    long long exp = 0;
    // The cap stops a very long exponent from overflowing while leaving it far outside the range
    // of a double.
    for (; x < e; ++x) exp = std::min<long long>(exp * 10 + (*x - '0'), 1'000'000'000'000LL);
    magnitude += expNeg ? -exp : exp;
  }
  // The sign of the magnitude is enough, since a text that from_chars rejects lies hundreds of
  // powers of ten from 1: 1e400 gives 401 and infinity, 0.001e-400 gives -402 and zero.
  const double r = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return neg ? -r : r;
}

double parseDoubleText(const char *s, const char *e) {
  double d = 0;
  const auto res = std::from_chars(s, e, d);
  // from_chars leaves `d` unchanged when the value is out of range, so the result has to be worked
  // out from the text.
  if (res.ec == std::errc::result_out_of_range) return outOfRange(s, e);
  return d;
}

// A small cache of decoded keys: documents repeat the same keys, and sharing one QString avoids an
// allocation per key.
class KeyCache {
 public:
  static constexpr qsizetype maxLen = 24;

  QString get(const char *s, qsizetype n) {
    // Longer keys skip the cache, which keeps the slots small and the length within a qint8.
    // Latin-1 decoding is right because keyString passes ASCII alone.
    if (n > maxLen) return QString::fromLatin1(s, n);
    quint32 h = 2166136261u;
    for (qsizetype i = 0; i < n; ++i) h = (h ^ quint8(s[i])) * 16777619u;
    // Each key has one possible slot. Different keys can fall into the same one, so the bytes are
    // compared below, and on a mismatch the newer key replaces the older.
    Slot &slot = table[h & (tableSize - 1)];
    if (slot.len == n && std::memcmp(slot.raw, s, size_t(n)) == 0 && !slot.text.isNull()) return slot.text;
    slot.len = qint8(n);
    std::memcpy(slot.raw, s, size_t(n));
    slot.text = QString::fromLatin1(s, n);
    return slot.text;
  }

 private:
  // Must stay a power of two, because get picks the slot with a mask of tableSize - 1.
  static constexpr size_t tableSize = 512;
  struct Slot {
    // -1 matches no length, so an unused slot fails the first comparison before `raw`, which is
    // not initialised, is read.
    qint8 len = -1;
    char raw[maxLen];
    QString text;
  };
  std::array<Slot, tableSize> table;
};

// A parser over UTF-8 bytes (Char = unsigned char) or UTF-16 code units (Char = char16_t).
template <typename Char>
class Reader {
 public:
  // Keeps pointers into the caller's data, which must stay alive and unchanged until document()
  // returns.
  Reader(const Char *data, qsizetype size) : begin(data), p(data), end(data + size) {}

  Value document() {
    skipWhitespace();
    Value v = value(0);
    skipWhitespace();
    // Catches what a finished value leaves behind, such as the x in "truex".
    if (p != end) fail(p, "Unexpected data after the value");
    return v;
  }

 private:
  const Char *const begin;
  const Char *p;
  const Char *const end;
  std::vector<char16_t> scratch;
  std::unique_ptr<KeyCache> keys;  // only worth its set-up on larger inputs

  [[noreturn]] void fail(const Char *at, const char *message) {
    // The offset counts Char units: bytes for UTF-8 input, UTF-16 units for a QString.
    throw FormatError(QString::fromLatin1(message), qint64(at - begin));
  }
  [[noreturn]] void failEnd() { fail(end, "Unexpected end of input"); }

  void skipWhitespace() {
    while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
  }

  // Picks the parser from the first character. The caller has already skipped whitespace, and `p`
  // ends just after the value, with any whitespace behind it left to the caller.
  Value value(int depth) {
    if (p == end) failEnd();
    switch (*p) {
      case '{': return map(depth + 1);
      case '[': return list(depth + 1);
      case '"': return Value(string());
      case 't': literal("true"); return Value(true);
      case 'f': literal("false"); return Value(false);
      case 'n': literal("null"); return Value();
      default:
        if (*p == '-' || isDigit(*p)) return number();
        fail(p, "Unexpected character");
    }
  }

  void literal(const char *word) {
    for (const char *w = word; *w; ++w, ++p) {
      if (p == end) failEnd();
      if (*p != Char(*w)) fail(p, "Invalid literal");
    }
  }

  Value map(int depth) {
    // Tested on entry, before any recursion, so hostile or broken nesting ends in a FormatError
    // and not in an exhausted stack.
    if (depth > maxDepth) fail(p, "Nesting too deep");
    ++p;
    skipWhitespace();
    Map m;
    // The empty map is handled apart so that the loop can insist on a key. That is also why
    // {"a":1,} fails: after the comma the loop meets '}' where a key must start.
    if (p < end && *p == '}') {
      ++p;
      return Value(std::move(m));
    }
    for (;;) {
      if (p == end) failEnd();
      if (*p != '"') fail(p, "Expected a string key");
      QString key = keyString();
      skipWhitespace();
      if (p == end) failEnd();
      if (*p != ':') fail(p, "Expected ':'");
      ++p;
      skipWhitespace();
      m.insert(key, value(depth));
      skipWhitespace();
      if (p == end) failEnd();
      if (*p == ',') {
        ++p;
        skipWhitespace();
        continue;
      }
      if (*p == '}') {
        ++p;
        return Value(std::move(m));
      }
      fail(p, "Expected ',' or '}'");
    }
  }

  Value list(int depth) {
    if (depth > maxDepth) fail(p, "Nesting too deep");
    ++p;
    skipWhitespace();
    List l;
    if (p < end && *p == ']') {
      ++p;
      return Value(std::move(l));
    }
    for (;;) {
      // A trailing comma as in [1,] fails inside value(), which does not accept ']'.
      l.push_back(value(depth));
      skipWhitespace();
      if (p == end) failEnd();
      if (*p == ',') {
        ++p;
        skipWhitespace();
        continue;
      }
      if (*p == ']') {
        ++p;
        return Value(std::move(l));
      }
      fail(p, "Expected ',' or ']'");
    }
  }

  Value number() {
    const Char *start = p;
    const bool negative = *p == '-';
    if (negative) ++p;
    if (p == end) failEnd();
    quint64 magnitude = 0;
    int digits = 0;
    if (*p == '0') {
      ++p;
      if (p < end && isDigit(*p)) fail(p, "Leading zeros are not allowed");
    } else if (isDigit(*p)) {
      while (p < end && isDigit(*p)) {
        // Nineteen digits fit a quint64 whatever they are. Later digits are just counted, and
        // `digits` then sends the number to the double path.
        if (digits < 19) magnitude = magnitude * 10 + quint64(*p - '0');
        ++digits;
        ++p;
      }
    } else {
      fail(p, "Expected a digit");
    }
    bool isDouble = false;
    if (p < end && *p == '.') {
      ++p;
      if (p == end) failEnd();
      if (!isDigit(*p)) fail(p, "Expected a digit");
      while (p < end && isDigit(*p)) ++p;
      isDouble = true;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
      ++p;
      if (p < end && (*p == '+' || *p == '-')) ++p;
      if (p == end) failEnd();
      if (!isDigit(*p)) fail(p, "Expected a digit");
      while (p < end && isDigit(*p)) ++p;
      isDouble = true;
    }
    if (!isDouble && digits <= 19) {
      constexpr quint64 maxPositive = quint64(std::numeric_limits<qint64>::max());
      // 9223372036854775807 stays an integer, while 9223372036854775808 falls through and becomes
      // a double.
      if (magnitude <= maxPositive) return Value(negative ? -qint64(magnitude) : qint64(magnitude));
      // The lowest qint64 has a magnitude one above the highest, so it cannot be made by negating
      // a qint64 and is returned directly.
      if (negative && magnitude == maxPositive + 1) return Value(std::numeric_limits<qint64>::min());
    }
    return Value(toDouble(start, p));
  }

  double toDouble(const Char *s, const Char *e) {
    if constexpr (sizeof(Char) == 1) {
      return parseDoubleText(reinterpret_cast<const char *>(s), reinterpret_cast<const char *>(e));
    } else {
      // Number texts are ASCII: narrow them for from_chars.
      std::string narrow(size_t(e - s), '\0');
      for (qsizetype i = 0; i < e - s; ++i) narrow[size_t(i)] = char(s[i]);
      return parseDoubleText(narrow.data(), narrow.data() + narrow.size());
    }
  }

  // Takes the short way for a key of plain ASCII that closes without an escape. `p` moves only
  // once the closing quote is found, so otherwise string() starts again at the opening quote.
  QString keyString() {
    if constexpr (sizeof(Char) == 1) {
      const Char *s = p + 1;
      const Char *q = s;
      while (q < end && plainAscii[*q]) ++q;
      if (q < end && *q == '"') {
        p = q + 1;
        if (!keys) {
          // Below 4096 bytes of input a key is decoded directly; the cache is built at the first
          // such key of a larger input.
          if (end - begin < 4096) return QString::fromLatin1(reinterpret_cast<const char *>(s), q - s);
          keys = std::make_unique<KeyCache>();
        }
        return keys->get(reinterpret_cast<const char *>(s), q - s);
      }
    }
    return string();
  }

  QString string() {
    const Char *s = ++p;
    const Char *q = s;
    if constexpr (sizeof(Char) == 1) {
      while (q < end && plainAscii[*q]) ++q;
      if (q < end && *q == '"') {
        p = q + 1;
        return QString::fromLatin1(reinterpret_cast<const char *>(s), q - s);
      }
    } else {
      while (q < end && *q >= 0x20 && *q != '"' && *q != '\\') ++q;
      if (q < end && *q == '"') {
        p = q + 1;
        return QString(reinterpret_cast<const QChar *>(s), q - s);
      }
    }
    // Slow path: escapes, non-ASCII bytes or an error. Output units never outnumber input units.
    scratch.resize(size_t(q - s) + 64);
    char16_t *o = scratch.data();
    // Keeps the plain characters already scanned, so the loop continues at `q` and does not start
    // over.
    for (const Char *r = s; r < q; ++r) *o++ = char16_t(*r);
    for (;;) {
      // One pass of the loop writes at most two units, a surrogate pair, so room for two is made
      // first. resize can move the storage, so `o` is set again from its offset.
      if (size_t(o - scratch.data()) + 2 > scratch.size()) {
        const size_t used = size_t(o - scratch.data());
        scratch.resize(scratch.size() * 2);
        o = scratch.data() + used;
      }
      if (q == end) failEnd();
      const char32_t c = *q;
      if (c == '"') break;
      if (c == '\\') {
        ++q;
        if (q == end) failEnd();
        switch (*q) {
          case '"': *o++ = '"'; break;
          case '\\': *o++ = '\\'; break;
          case '/': *o++ = '/'; break;
          case 'b': *o++ = '\b'; break;
          case 'f': *o++ = '\f'; break;
          case 'n': *o++ = '\n'; break;
          case 'r': *o++ = '\r'; break;
          case 't': *o++ = '\t'; break;
          case 'u': {
            // Each escape is one UTF-16 unit: a pair of escapes forms a pair, a lone one stays lone.
            char16_t unit = 0;
            for (int i = 1; i <= 4; ++i) {
              if (q + i == end) failEnd();
              const int h = hexValue(q[i]);
              if (h < 0) fail(q + i, "Invalid \\u escape");
              unit = char16_t((unit << 4) | h);
            }
            // Leaves `q` on the last hex digit; the common ++q after the switch steps past it, as
            // for the one-letter escapes.
            q += 4;
            *o++ = unit;
            break;
          }
          default: fail(q, "Invalid escape");
        }
        ++q;
        continue;
      }
      if (c < 0x20) fail(q, "Control character in string");
      if constexpr (sizeof(Char) == 1) {
        if (c < 0x80) {
          *o++ = char16_t(c);
          ++q;
          continue;
        }
        q = utf8Sequence(q, o);
      } else {
        *o++ = char16_t(c);
        ++q;
      }
    }
    p = q + 1;
    return QString(reinterpret_cast<const QChar *>(scratch.data()), o - scratch.data());
  }

  // One multi-byte UTF-8 sequence at q, strictly validated (no overlong forms, no surrogates, nothing
  // above U+10FFFF); returns the position after it.
  const Char *utf8Sequence(const Char *q, char16_t *&o) {
    const unsigned lead = *q;
    int extra;
    char32_t cp;
    unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // Bytes 80 to BF cannot start a sequence, C0 and C1 would give overlong forms, and F5 upwards
    // lies above U+10FFFF, so all of these reach the final else.
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
      cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      cp = lead & 0x0F;
      // After E0 a second byte below A0 would be overlong, as the smallest three-byte character is
      // E0 A0 80, U+0800. After ED a second byte from A0 would give a surrogate.
      if (lead == 0xE0) lo = 0xA0;
      if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      cp = lead & 0x07;
      // F0 90 80 80 is U+10000, the first character that needs four bytes, and F4 8F BF BF is
      // U+10FFFF, the last one.
      if (lead == 0xF0) lo = 0x90;
      if (lead == 0xF4) hi = 0x8F;
    } else {
      fail(q, "Invalid UTF-8");
    }
    // The whole sequence must lie inside the input before its bytes are read: with extra = 2, at
    // least three bytes must remain.
    if (end - q <= extra) fail(q, "Invalid UTF-8");
    for (int i = 1; i <= extra; ++i) {
      const unsigned b = q[i];
      if (i == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) fail(q, "Invalid UTF-8");
      // Each further byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to U+20AC.
      cp = (cp << 6) | (b & 0x3F);
    }
    if (cp >= 0x10000) {
      *o++ = char16_t(0xD800 + ((cp - 0x10000) >> 10));
      *o++ = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      *o++ = char16_t(cp);
    }
    return q + extra + 1;
  }
};

}  // namespace

QByteArray encode(const Value &value) {
  Writer w;
  writeValue(w, value, 0);
  return w.finish();
}

// Going through UTF-8 loses nothing, since writeString has turned lone surrogates into ASCII
// escapes.
QString encodeToString(const Value &value) { return QString::fromUtf8(encode(value)); }

Value decode(QByteArrayView utf8) {
  Reader<unsigned char> r(reinterpret_cast<const unsigned char *>(utf8.data()), utf8.size());
  return r.document();
}

// Reads the UTF-16 units directly, with no conversion to UTF-8, so error offsets index into
// `text`.
Value decode(const QString &text) {
  Reader<char16_t> r(reinterpret_cast<const char16_t *>(text.utf16()), text.size());
  return r.document();
}

}  // namespace kit::json
