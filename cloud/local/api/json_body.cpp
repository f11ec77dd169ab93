#include "cloud/local/api/json_body.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include "kit/errors.h"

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

kit::Value fromVariant(const QVariant &v) {
  switch (v.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
      return {};
    case QMetaType::Bool:
      return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      return v.toLongLong();
    case QMetaType::Double:
      return v.toDouble();
    case QMetaType::QString:
      return v.toString();
    case QMetaType::QVariantList: {
      kit::List l;
      for (const auto &e : v.toList()) l.push_back(fromVariant(e));
      return l;
    }
    case QMetaType::QVariantMap: {
      kit::Map m;
      const auto vm = v.toMap();
      for (auto it = vm.begin(); it != vm.end(); ++it) m.insert(it.key(), fromVariant(it.value()));
      return m;
    }
    default:
      return v.toString();
  }
}

// Objects are walked through QJsonObject (sorted keys); QJsonValue keeps ints apart from doubles.
kit::Value fromJson(const QJsonValue &v) {
  switch (v.type()) {
    case QJsonValue::Object: {
      kit::Map m;
      const auto o = v.toObject();
      for (auto it = o.begin(); it != o.end(); ++it) m.insert(it.key(), fromJson(it.value()));
      return m;
    }
    case QJsonValue::Array: {
      kit::List l;
      for (const auto &e : v.toArray()) l.push_back(fromJson(e));
      return l;
    }
    default:
      return fromVariant(v.toVariant());
  }
}

}  // namespace

QByteArray encodeJson(const kit::Value &value) {
  const QJsonValue j = toJson(value);
  if (j.isObject()) return QJsonDocument(j.toObject()).toJson(QJsonDocument::Compact);
  if (j.isArray()) return QJsonDocument(j.toArray()).toJson(QJsonDocument::Compact);
  // A bare scalar: wrap it in an array and cut the brackets.
  QByteArray text = QJsonDocument(QJsonArray{j}).toJson(QJsonDocument::Compact);
  return text.mid(1, text.size() - 2);
}

kit::Value decodeJson(QByteArrayView text) {
  const QByteArray trimmed = text.toByteArray().trimmed();
  QJsonParseError error{};
  QJsonDocument doc = QJsonDocument::fromJson(trimmed, &error);
  if (error.error != QJsonParseError::NoError) {
    // Scalars at top level: parse them inside an array.
    QJsonParseError inner{};
    QJsonDocument wrapped = QJsonDocument::fromJson("[" + trimmed + "]", &inner);
    if (inner.error != QJsonParseError::NoError || !wrapped.isArray() || wrapped.array().size() != 1 ||
        trimmed.isEmpty())
      throw kit::FormatError(QStringLiteral("Malformed JSON: %1").arg(error.errorString()), error.offset);
    return fromJson(wrapped.array().at(0));
  }
  if (doc.isArray()) return fromJson(doc.array());
  return fromJson(doc.object());
}

}  // namespace cloud::local
