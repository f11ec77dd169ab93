#include "cloud/local/api/json_body.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include "kit/errors.h"

#include <cmath>

namespace cloud::local {
namespace {

QJsonValue toJson(const kit::Value &v) {
  using T = kit::Value::Type;
  switch (v.type()) {
    case T::Null:
    case T::Sentinel:
      return QJsonValue(QJsonValue::Null);
    case T::Bool:
      return v.toBool();
    case T::Int:
      return qint64(v.toInt());
    case T::Double:
      return v.toDouble();
    case T::String:
      return v.toString();
    case T::Bytes:
      return QString::fromLatin1(v.toBytes().toBase64());
    case T::Timestamp:
      return v.toTimestamp().toDateTimeUtc().toString(Qt::ISODateWithMs);
    case T::GeoPoint:
      return QJsonObject{{"latitude", v.toGeoPoint().latitude}, {"longitude", v.toGeoPoint().longitude}};
    case T::Reference:
      return v.toReference().path;
    case T::List: {
      QJsonArray a;
      for (const auto &e : v.toList()) a.append(toJson(e));
      return a;
    }
    case T::Map: {
      QJsonObject o;
      for (const auto &e : v.toMap()) o.insert(e.key, toJson(e.value));
      return o;
    }
  }
  return QJsonValue(QJsonValue::Null);
}

void writeString(QByteArray &out, const QString &s) {
  out += '"';
  for (char c : s.toUtf8()) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (uchar(c) < 0x20)
          out += "\\u00" + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
        else
          out += c;
    }
  }
  out += '"';
}

// Keys in insertion order, ints apart from doubles (an integral double keeps its ".0"), non-ASCII as is.
void writeJson(QByteArray &out, const kit::Value &v) {
  using T = kit::Value::Type;
  switch (v.type()) {
    case T::Int:
      out += QByteArray::number(v.toInt());
      return;
    case T::Double: {
      const double d = v.toDouble();
      if (!std::isfinite(d)) {
        out += "null";
        return;
      }
      QByteArray n = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
      if (!n.contains('.') && !n.contains('e') && !n.contains('E')) n += ".0";
      out += n;
      return;
    }
    case T::String:
      writeString(out, v.toString());
      return;
    case T::List: {
      out += '[';
      bool first = true;
      for (const auto &e : v.toList()) {
        if (!first) out += ',';
        first = false;
        writeJson(out, e);
      }
      out += ']';
      return;
    }
    case T::Map: {
      out += '{';
      bool first = true;
      for (const auto &e : v.toMap()) {
        if (!first) out += ',';
        first = false;
        writeString(out, e.key);
        out += ':';
        writeJson(out, e.value);
      }
      out += '}';
      return;
    }
    default: {
      // The rest (null, bools, bytes, times, points, references) as QJsonValue writes them.
      QByteArray text = QJsonDocument(QJsonArray{toJson(v)}).toJson(QJsonDocument::Compact);
      out += text.mid(1, text.size() - 2);
    }
  }
}

// A strict reader that keeps key order and reads "5" as an int and "5.0" as a double.
struct JsonReader {
  QByteArrayView in;
  qsizetype pos = 0;
  static constexpr int kMaxDepth = 200;

  [[noreturn]] void fail(const char *what) const { throw kit::FormatError(QStringLiteral("Malformed JSON: %1").arg(QLatin1String(what)), pos); }
  void skipSpace() {
    while (pos < in.size() && (in[pos] == ' ' || in[pos] == '\t' || in[pos] == '\n' || in[pos] == '\r')) ++pos;
  }
  char peek() const { return pos < in.size() ? in[pos] : '\0'; }
  void expect(const char *word) {
    for (const char *c = word; *c; ++c, ++pos)
      if (pos >= in.size() || in[pos] != *c) fail("Unexpected word");
  }

  kit::Value value(int depth) {
    if (depth > kMaxDepth) fail("Nested too deeply");
    skipSpace();
    switch (peek()) {
      case '{': {
        ++pos;
        kit::Map m;
        skipSpace();
        if (peek() == '}') {
          ++pos;
          return m;
        }
        for (;;) {
          skipSpace();
          if (peek() != '"') fail("Expected a key");
          QString key = string();
          skipSpace();
          if (peek() != ':') fail("Expected ':'");
          ++pos;
          m.insert(key, value(depth + 1));
          skipSpace();
          if (peek() == ',') {
            ++pos;
            continue;
          }
          if (peek() == '}') {
            ++pos;
            return m;
          }
          fail("Expected ',' or '}'");
        }
      }
      case '[': {
        ++pos;
        kit::List l;
        skipSpace();
        if (peek() == ']') {
          ++pos;
          return l;
        }
        for (;;) {
          l.push_back(value(depth + 1));
          skipSpace();
          if (peek() == ',') {
            ++pos;
            continue;
          }
          if (peek() == ']') {
            ++pos;
            return l;
          }
          fail("Expected ',' or ']'");
        }
      }
      case '"':
        return string();
      case 't':
        expect("true");
        return true;
      case 'f':
        expect("false");
        return false;
      case 'n':
        expect("null");
        return {};
      default:
        return number();
    }
  }

  kit::Value number() {
    const qsizetype start = pos;
    bool isDouble = false;
    if (peek() == '-') ++pos;
    if (peek() == '0') {
      ++pos;
    } else if (peek() >= '1' && peek() <= '9') {
      while (peek() >= '0' && peek() <= '9') ++pos;
    } else {
      fail("Unexpected character");
    }
    if (peek() == '.') {
      isDouble = true;
      ++pos;
      if (!(peek() >= '0' && peek() <= '9')) fail("Bad number");
      while (peek() >= '0' && peek() <= '9') ++pos;
    }
    if (peek() == 'e' || peek() == 'E') {
      isDouble = true;
      ++pos;
      if (peek() == '+' || peek() == '-') ++pos;
      if (!(peek() >= '0' && peek() <= '9')) fail("Bad number");
      while (peek() >= '0' && peek() <= '9') ++pos;
    }
    const QByteArray text = in.sliced(start, pos - start).toByteArray();
    bool ok = false;
    if (!isDouble) {
      const qint64 i = text.toLongLong(&ok);
      if (ok) return i;
    }
    const double d = text.toDouble(&ok);
    if (!ok) fail("Bad number");
    return d;
  }

  int hex4() {
    if (pos + 4 > in.size()) fail("Bad escape");
    bool ok = false;
    const int v = in.sliced(pos, 4).toByteArray().toInt(&ok, 16);
    if (!ok) fail("Bad escape");
    pos += 4;
    return v;
  }

  QString string() {
    ++pos;  // the opening quote
    QByteArray utf8;
    for (;;) {
      if (pos >= in.size()) fail("Unterminated string");
      const char c = in[pos++];
      if (c == '"') break;
      if (uchar(c) < 0x20) fail("Control character in string");
      if (c != '\\') {
        utf8 += c;
        continue;
      }
      if (pos >= in.size()) fail("Bad escape");
      const char e = in[pos++];
      switch (e) {
        case '"': utf8 += '"'; break;
        case '\\': utf8 += '\\'; break;
        case '/': utf8 += '/'; break;
        case 'b': utf8 += '\b'; break;
        case 'f': utf8 += '\f'; break;
        case 'n': utf8 += '\n'; break;
        case 'r': utf8 += '\r'; break;
        case 't': utf8 += '\t'; break;
        case 'u': {
          char32_t cp = char32_t(hex4());
          if (cp >= 0xD800 && cp <= 0xDBFF && pos + 6 <= in.size() && in[pos] == '\\' && in[pos + 1] == 'u') {
            pos += 2;
            const char32_t low = char32_t(hex4());
            if (low >= 0xDC00 && low <= 0xDFFF)
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            else
              fail("Bad surrogate pair");
          }
          utf8 += QString::fromUcs4(&cp, 1).toUtf8();
          break;
        }
        default:
          fail("Bad escape");
      }
    }
    return QString::fromUtf8(utf8);
  }
};

}  // namespace

QByteArray encodeJson(const kit::Value &value) {
  QByteArray out;
  writeJson(out, value);
  return out;
}

kit::Value decodeJson(QByteArrayView text) {
  JsonReader reader{text};
  reader.skipSpace();
  kit::Value v = reader.value(0);
  reader.skipSpace();
  if (reader.pos != text.size()) reader.fail("Trailing characters");
  return v;
}

}  // namespace cloud::local
