#include "engine/standard_codec.h"

#include <QtEndian>
#include <cstring>
#include <stdexcept>

namespace engine {
namespace {

enum Tag : quint8 {
  Null = 0, True = 1, False = 2, Int32 = 3, Int64 = 4, Float64 = 6, String = 7, Bytes = 8, ListTag = 12,
  MapTag = 13
};

template <typename T>
void writeLE(QByteArray &out, T v) {
  char buf[sizeof(T)];
  qToLittleEndian(v, buf);
  out.append(buf, sizeof(T));
}

template <typename T>
bool readLE(const QByteArray &in, qsizetype &pos, T &v) {
  if (in.size() - pos < qsizetype(sizeof(T))) return false;
  v = qFromLittleEndian<T>(in.constData() + pos);
  pos += sizeof(T);
  return true;
}

void writeSize(QByteArray &out, qsizetype size) {
  if (size < 254) {
    out.append(char(size));
  } else if (size <= 0xffff) {
    out.append(char(254));
    writeLE<quint16>(out, quint16(size));
  } else {
    out.append(char(255));
    writeLE<quint32>(out, quint32(size));
  }
}

bool readSize(const QByteArray &in, qsizetype &pos, qsizetype &size) {
  if (pos >= in.size()) return false;
  const quint8 first = quint8(in[pos++]);
  if (first < 254) {
    size = first;
  } else if (first == 254) {
    quint16 s;
    if (!readLE(in, pos, s)) return false;
    size = s;
  } else {
    quint32 s;
    if (!readLE(in, pos, s)) return false;
    size = s;
  }
  // A size can never exceed the bytes left; this also bounds the allocations below.
  return size <= in.size() - pos;
}

void writeBlob(QByteArray &out, const QByteArray &bytes) {
  writeSize(out, bytes.size());
  out.append(bytes);
}

bool readBlob(const QByteArray &in, qsizetype &pos, QByteArray &bytes) {
  qsizetype size;
  if (!readSize(in, pos, size)) return false;
  bytes = in.mid(pos, size);
  pos += size;
  return true;
}

}  // namespace

void StandardMessageCodec::writeValue(QByteArray &out, const kit::Value &value) {
  using T = kit::Value::Type;
  switch (value.type()) {
    case T::Null: out.append(char(Null)); break;
    case T::Bool: out.append(char(value.toBool() ? True : False)); break;
    case T::Int: {
      const qint64 i = value.toInt();
      if (i >= std::numeric_limits<qint32>::min() && i <= std::numeric_limits<qint32>::max()) {
        out.append(char(Int32));
        writeLE<qint32>(out, qint32(i));
      } else {
        out.append(char(Int64));
        writeLE<qint64>(out, i);
      }
      break;
    }
    case T::Double: {
      out.append(char(Float64));
      quint64 bits;
      const double d = value.toDouble();
      std::memcpy(&bits, &d, sizeof bits);
      writeLE<quint64>(out, bits);
      break;
    }
    case T::String: out.append(char(String)); writeBlob(out, value.toString().toUtf8()); break;
    case T::Bytes: out.append(char(Bytes)); writeBlob(out, value.toBytes()); break;
    case T::List:
      out.append(char(ListTag));
      writeSize(out, qsizetype(value.toList().size()));
      for (const auto &item : value.toList()) writeValue(out, item);
      break;
    case T::Map:
      out.append(char(MapTag));
      writeSize(out, value.toMap().size());
      for (const auto &entry : value.toMap()) {
        out.append(char(String));
        writeBlob(out, entry.key.toUtf8());
        writeValue(out, entry.value);
      }
      break;
    default:
      throw std::invalid_argument("StandardMessageCodec: this kind of value cannot be sent on a channel");
  }
}

bool StandardMessageCodec::readValue(const QByteArray &in, qsizetype &pos, kit::Value &out) {
  if (pos >= in.size()) return false;
  const quint8 tag = quint8(in[pos++]);
  switch (tag) {
    case Null: out = kit::Value(); return true;
    case True: out = true; return true;
    case False: out = false; return true;
    case Int32: {
      qint32 i;
      if (!readLE(in, pos, i)) return false;
      out = i;
      return true;
    }
    case Int64: {
      qint64 i;
      if (!readLE(in, pos, i)) return false;
      out = static_cast<long long>(i);
      return true;
    }
    case Float64: {
      quint64 bits;
      if (!readLE(in, pos, bits)) return false;
      double d;
      std::memcpy(&d, &bits, sizeof d);
      out = d;
      return true;
    }
    case String: {
      QByteArray utf8;
      if (!readBlob(in, pos, utf8)) return false;
      out = QString::fromUtf8(utf8);
      return true;
    }
    case Bytes: {
      QByteArray bytes;
      if (!readBlob(in, pos, bytes)) return false;
      out = kit::Value::bytes(bytes);
      return true;
    }
    case ListTag: {
      qsizetype size;
      if (!readSize(in, pos, size)) return false;
      kit::List list;
      list.reserve(size_t(size));
      for (qsizetype i = 0; i < size; ++i) {
        kit::Value item;
        if (!readValue(in, pos, item)) return false;
        list.push_back(std::move(item));
      }
      out = std::move(list);
      return true;
    }
    case MapTag: {
      qsizetype size;
      if (!readSize(in, pos, size)) return false;
      kit::Map map;
      for (qsizetype i = 0; i < size; ++i) {
        kit::Value key, item;
        if (!readValue(in, pos, key) || !key.isString() || !readValue(in, pos, item)) return false;
        map.insert(key.toString(), std::move(item));
      }
      out = std::move(map);
      return true;
    }
    default: return false;
  }
}

QByteArray StandardMessageCodec::encode(const kit::Value &value) {
  QByteArray out;
  writeValue(out, value);
  return out;
}

std::optional<kit::Value> StandardMessageCodec::decode(const QByteArray &bytes) {
  qsizetype pos = 0;
  kit::Value v;
  if (!readValue(bytes, pos, v) || pos != bytes.size()) return std::nullopt;
  return v;
}

QByteArray StandardMethodCodec::encodeMethodCall(const MethodCall &call) {
  QByteArray out;
  StandardMessageCodec::writeValue(out, call.method);
  StandardMessageCodec::writeValue(out, call.arguments);
  return out;
}

std::optional<MethodCall> StandardMethodCodec::decodeMethodCall(const QByteArray &bytes) {
  qsizetype pos = 0;
  kit::Value method, args;
  if (!StandardMessageCodec::readValue(bytes, pos, method) || !method.isString()) return std::nullopt;
  if (!StandardMessageCodec::readValue(bytes, pos, args) || pos != bytes.size()) return std::nullopt;
  return MethodCall{method.toString(), std::move(args)};
}

QByteArray StandardMethodCodec::encodeSuccessEnvelope(const kit::Value &result) {
  QByteArray out(1, char(0));
  StandardMessageCodec::writeValue(out, result);
  return out;
}

QByteArray StandardMethodCodec::encodeErrorEnvelope(const QString &code, const QString &message,
                                                    const kit::Value &details) {
  QByteArray out(1, char(1));
  StandardMessageCodec::writeValue(out, code);
  StandardMessageCodec::writeValue(out, message.isNull() ? kit::Value() : kit::Value(message));
  StandardMessageCodec::writeValue(out, details);
  return out;
}

MethodResponse StandardMethodCodec::decodeEnvelope(const QByteArray &reply) {
  MethodResponse r;
  if (reply.isEmpty()) return r;
  qsizetype pos = 1;
  const char kind = reply[0];
  if (kind == 0) {
    kit::Value v;
    if (StandardMessageCodec::readValue(reply, pos, v) && pos == reply.size()) {
      r.kind = MethodResponse::Kind::Success;
      r.result = std::move(v);
      return r;
    }
  } else if (kind == 1) {
    kit::Value code, message, details;
    if (StandardMessageCodec::readValue(reply, pos, code) && code.isString() &&
        StandardMessageCodec::readValue(reply, pos, message) &&
        StandardMessageCodec::readValue(reply, pos, details) && pos == reply.size()) {
      r.kind = MethodResponse::Kind::Error;
      r.errorCode = code.toString();
      r.errorMessage = message.asString();
      r.errorDetails = std::move(details);
      return r;
    }
  }
  r.kind = MethodResponse::Kind::Error;
  r.errorCode = QStringLiteral("decode-error");
  r.errorMessage = QStringLiteral("The reply could not be decoded");
  return r;
}

}  // namespace engine
