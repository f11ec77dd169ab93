#include "cloud/remote/wire_codec.h"

#include <cmath>

#include "cloud/firestore/firestore_error.h"

namespace cloud::wire {

namespace {

[[noreturn]] void malformed(const QString &what) {
  throw FirestoreError(QStringLiteral("invalid-argument"), QStringLiteral("Malformed %1").arg(what));
}

kit::Value tagged(const char *tag, kit::Value v) { return kit::Map{{QString::fromLatin1(tag), std::move(v)}}; }

kit::Value sentinelOf(kit::Sentinel::Kind kind, kit::List operand) {
  return kit::Sentinel{kind, std::make_shared<const kit::List>(std::move(operand))};
}

kit::List encodeList(const kit::List &list) {
  kit::List out;
  out.reserve(list.size());
  for (const kit::Value &v : list) out.push_back(encodeValue(v));
  return out;
}

kit::List decodeList(const kit::Value &json) {
  if (!json.isList()) malformed(QStringLiteral("list"));
  kit::List out;
  out.reserve(json.toList().size());
  for (const kit::Value &v : json.toList()) out.push_back(decodeValue(v));
  return out;
}

double numberOf(const kit::Value &v, const char *what) {
  if (!v.isNumber()) malformed(QString::fromLatin1(what));
  return v.toDouble();
}

const QString &stringOf(const kit::Value &v, const char *what) {
  if (!v.isString()) malformed(QString::fromLatin1(what));
  return v.toString();
}

kit::Map encodeBound(const Bound &b) { return kit::Map{{"values", encodeList(b.values)}, {"inclusive", b.inclusive}}; }

Bound decodeBound(const kit::Value &json) {
  if (!json.isMap()) malformed(QStringLiteral("cursor"));
  return Bound{decodeList(json["values"]), json["inclusive"].asBool(true)};
}

kit::Map encodeFilter(const Filter &f) {
  if (f.kind == Filter::Kind::Field)
    return kit::Map{{"field", f.field}, {"op", filterOpName(f.op)}, {"value", encodeValue(f.value)}};
  kit::List children;
  for (const Filter &c : f.children) children.push_back(encodeFilter(c));
  return kit::Map{{f.kind == Filter::Kind::And ? "and" : "or", std::move(children)}};
}

Filter decodeFilter(const kit::Value &json, int depth) {
  if (!json.isMap() || depth > 16) malformed(QStringLiteral("filter"));
  for (const char *k : {"and", "or"}) {
    const kit::Value &list = json[k];
    if (list.isNull()) continue;
    if (!list.isList()) malformed(QStringLiteral("filter"));
    std::vector<Filter> children;
    for (const kit::Value &c : list.toList()) children.push_back(decodeFilter(c, depth + 1));
    return *k == 'a' ? Filter::allOf(std::move(children)) : Filter::anyOf(std::move(children));
  }
  return Filter::where(stringOf(json["field"], "filter field"), filterOpFromString(stringOf(json["op"], "filter op")),
                       decodeValue(json["value"]));
}

}  // namespace

QString filterOpName(FilterOp op) {
  switch (op) {
    case FilterOp::Equal: return QStringLiteral("==");
    case FilterOp::NotEqual: return QStringLiteral("!=");
    case FilterOp::Less: return QStringLiteral("<");
    case FilterOp::LessOrEqual: return QStringLiteral("<=");
    case FilterOp::Greater: return QStringLiteral(">");
    case FilterOp::GreaterOrEqual: return QStringLiteral(">=");
    case FilterOp::In: return QStringLiteral("in");
    case FilterOp::NotIn: return QStringLiteral("not-in");
    case FilterOp::ArrayContains: return QStringLiteral("array-contains");
    case FilterOp::ArrayContainsAny: return QStringLiteral("array-contains-any");
  }
  return QStringLiteral("==");
}

kit::Value encodeTimestamp(const kit::Timestamp &t) {
  return tagged("$ts", kit::List{kit::Value(double(t.seconds)), kit::Value(double(t.nanoseconds))});
}

kit::Timestamp decodeTimestamp(const kit::Value &json) {
  const kit::Value &pair = json["$ts"];
  if (!pair.isList() || pair.toList().size() != 2) malformed(QStringLiteral("timestamp"));
  const double s = numberOf(pair.at(0), "timestamp"), n = numberOf(pair.at(1), "timestamp");
  if (s != std::floor(s) || n != std::floor(n) || n < 0 || n > 999'999'999 || std::abs(s) > 9e15)
    malformed(QStringLiteral("timestamp"));
  return kit::Timestamp{qint64(s), qint32(n)};
}

kit::Value encodeValue(const kit::Value &v) {
  using T = kit::Value::Type;
  switch (v.type()) {
    case T::Null:
    case T::Bool:
    case T::String: return v;
    case T::Int: return tagged("$int", QString::number(v.toInt()));
    case T::Double: {
      const double d = v.toDouble();
      if (std::isfinite(d)) return v;
      return tagged("$double", std::isnan(d) ? QStringLiteral("NaN") : d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity"));
    }
    case T::Bytes: return tagged("$bytes", QString::fromLatin1(v.toBytes().toBase64()));
    case T::Timestamp: return encodeTimestamp(v.toTimestamp());
    case T::GeoPoint: return tagged("$geo", kit::List{v.toGeoPoint().latitude, v.toGeoPoint().longitude});
    case T::Reference: return tagged("$ref", v.toReference().path);
    case T::List: return encodeList(v.toList());
    case T::Map: {
      kit::Map fields = encodeFields(v.toMap());
      if (fields.size() == 1 && fields.begin()->key.startsWith(u'$')) return tagged("$map", std::move(fields));
      return fields;
    }
    case T::Sentinel: {
      const kit::Sentinel &s = v.toSentinel();
      const kit::List operand = s.operand ? *s.operand : kit::List{};
      switch (s.kind) {
        case kit::Sentinel::Kind::ServerTimestamp: return tagged("$serverTimestamp", true);
        case kit::Sentinel::Kind::Delete: return tagged("$delete", true);
        case kit::Sentinel::Kind::Increment: return tagged("$increment", encodeValue(operand.empty() ? kit::Value(0) : operand.front()));
        case kit::Sentinel::Kind::ArrayUnion: return tagged("$arrayUnion", encodeList(operand));
        case kit::Sentinel::Kind::ArrayRemove: return tagged("$arrayRemove", encodeList(operand));
      }
    }
  }
  return {};
}

kit::Value decodeValue(const kit::Value &json) {
  using T = kit::Value::Type;
  switch (json.type()) {
    case T::Null:
    case T::Bool:
    case T::String:
    case T::Double: return json;
    case T::Int: return double(json.toInt());  // an untagged number is a double, whatever its digits
    case T::List: return decodeList(json);
    case T::Map: break;
    default: malformed(QStringLiteral("value"));
  }
  const kit::Map &m = json.toMap();
  if (m.size() != 1 || !m.begin()->key.startsWith(u'$')) return decodeFields(json);
  const QString &tag = m.begin()->key;
  const kit::Value &body = m.begin()->value;
  if (tag == u"$int") {
    bool ok = false;
    const qint64 n = stringOf(body, "integer").toLongLong(&ok);
    if (!ok) malformed(QStringLiteral("integer"));
    return n;
  }
  if (tag == u"$double") {
    const QString &s = stringOf(body, "double");
    if (s == u"NaN") return std::nan("");
    if (s == u"Infinity") return HUGE_VAL;
    if (s == u"-Infinity") return -HUGE_VAL;
    malformed(QStringLiteral("double"));
  }
  if (tag == u"$bytes") {
    auto decoded = QByteArray::fromBase64Encoding(stringOf(body, "bytes").toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) malformed(QStringLiteral("bytes"));
    return kit::Value::bytes(*decoded);
  }
  if (tag == u"$ts") return decodeTimestamp(json);
  if (tag == u"$geo") {
    if (!body.isList() || body.toList().size() != 2) malformed(QStringLiteral("geo point"));
    return kit::GeoPoint{numberOf(body.at(0), "geo point"), numberOf(body.at(1), "geo point")};
  }
  if (tag == u"$ref") return kit::DocRef{stringOf(body, "reference")};
  if (tag == u"$map") {
    if (!body.isMap()) malformed(QStringLiteral("map"));
    return decodeFields(body);
  }
  if (tag == u"$serverTimestamp") return kit::Sentinel{kit::Sentinel::Kind::ServerTimestamp, nullptr};
  if (tag == u"$delete") return kit::Sentinel{kit::Sentinel::Kind::Delete, nullptr};
  if (tag == u"$increment") {
    kit::Value n = decodeValue(body);
    if (!n.isNumber()) malformed(QStringLiteral("increment"));
    return sentinelOf(kit::Sentinel::Kind::Increment, {std::move(n)});
  }
  if (tag == u"$arrayUnion") return sentinelOf(kit::Sentinel::Kind::ArrayUnion, decodeList(body));
  if (tag == u"$arrayRemove") return sentinelOf(kit::Sentinel::Kind::ArrayRemove, decodeList(body));
  malformed(QStringLiteral("value tag %1").arg(tag.left(40)));
}

kit::Map encodeFields(const kit::Map &data) {
  kit::Map out;
  for (const auto &e : data) out.insert(e.key, encodeValue(e.value));
  return out;
}

kit::Map decodeFields(const kit::Value &json) {
  if (!json.isMap()) malformed(QStringLiteral("fields"));
  kit::Map out;
  for (const auto &e : json.toMap()) out.insert(e.key, decodeValue(e.value));
  return out;
}

kit::Map encodeDocument(const Document &doc) {
  return kit::Map{{"path", doc.path},
                  {"data", encodeFields(doc.data)},
                  {"createTime", encodeTimestamp(doc.createTime)},
                  {"updateTime", encodeTimestamp(doc.updateTime)},
                  {"version", encodeValue(doc.version)}};
}

Document decodeDocument(const kit::Value &json) {
  if (!json.isMap()) malformed(QStringLiteral("document"));
  Document d;
  d.path = stringOf(json["path"], "document path");
  d.data = decodeFields(json["data"]);
  d.createTime = decodeTimestamp(json["createTime"]);
  d.updateTime = decodeTimestamp(json["updateTime"]);
  d.version = decodeValue(json["version"]).asInt();
  return d;
}

kit::Map encodeQuery(const QuerySpec &spec) {
  kit::Map m;
  if (!spec.collectionPath.isEmpty()) m.insert("collectionPath", spec.collectionPath);
  if (!spec.collectionId.isEmpty()) m.insert("collectionId", spec.collectionId);
  if (spec.allDescendants) m.insert("allDescendants", true);
  kit::List filters;
  for (const Filter &f : spec.filters) filters.push_back(encodeFilter(f));
  if (!filters.empty()) m.insert("filters", std::move(filters));
  kit::List order;
  for (const OrderBy &o : spec.orderBy) order.push_back(kit::Map{{"field", o.field}, {"descending", o.descending}});
  if (!order.empty()) m.insert("orderBy", std::move(order));
  if (spec.limit) m.insert("limit", encodeValue(*spec.limit));
  if (spec.limitToLast) m.insert("limitToLast", true);
  if (spec.startAt) m.insert("startAt", encodeBound(*spec.startAt));
  if (spec.endAt) m.insert("endAt", encodeBound(*spec.endAt));
  return m;
}

QuerySpec decodeQuery(const kit::Value &json) {
  if (!json.isMap()) malformed(QStringLiteral("query"));
  QuerySpec q;
  q.collectionPath = json["collectionPath"].asString();
  q.collectionId = json["collectionId"].asString();
  q.allDescendants = json["allDescendants"].asBool();
  if (!json["filters"].isNull()) {
    if (!json["filters"].isList()) malformed(QStringLiteral("filters"));
    for (const kit::Value &f : json["filters"].toList()) q.filters.push_back(decodeFilter(f, 0));
  }
  if (!json["orderBy"].isNull()) {
    if (!json["orderBy"].isList()) malformed(QStringLiteral("orderBy"));
    for (const kit::Value &o : json["orderBy"].toList())
      q.orderBy.push_back(OrderBy{stringOf(o["field"], "orderBy field"), o["descending"].asBool()});
  }
  if (!json["limit"].isNull()) {
    const kit::Value n = decodeValue(json["limit"]);
    if (!n.isInt() || n.toInt() < 0) malformed(QStringLiteral("limit"));
    q.limit = n.toInt();
  }
  q.limitToLast = json["limitToLast"].asBool();
  if (!json["startAt"].isNull()) q.startAt = decodeBound(json["startAt"]);
  if (!json["endAt"].isNull()) q.endAt = decodeBound(json["endAt"]);
  if (q.collectionPath.isEmpty() == q.collectionId.isEmpty()) malformed(QStringLiteral("query scope"));
  validateQuery(q);
  return q;
}

kit::Map encodeWrite(const Write &w) {
  static const char *kinds[] = {"set", "update", "delete", "verify"};
  kit::Map m{{"kind", kinds[int(w.kind)]}, {"path", w.path}};
  if (w.kind == Write::Kind::Set || w.kind == Write::Kind::Update) m.insert("data", encodeFields(w.data));
  if (w.merge) m.insert("merge", true);
  if (w.mergeFields) m.insert("mergeFields", kit::Value(*w.mergeFields));
  if (w.precondition.exists) m.insert("exists", *w.precondition.exists);
  if (w.precondition.updateTime) m.insert("updateTime", encodeTimestamp(*w.precondition.updateTime));
  return m;
}

Write decodeWrite(const kit::Value &json) {
  if (!json.isMap()) malformed(QStringLiteral("write"));
  Write w;
  const QString &kind = stringOf(json["kind"], "write kind");
  if (kind == u"set") w.kind = Write::Kind::Set;
  else if (kind == u"update") w.kind = Write::Kind::Update;
  else if (kind == u"delete") w.kind = Write::Kind::Delete;
  else if (kind == u"verify") w.kind = Write::Kind::Verify;
  else malformed(QStringLiteral("write kind"));
  w.path = stringOf(json["path"], "write path");
  requireDocumentPath(w.path);
  if (!json["data"].isNull()) w.data = decodeFields(json["data"]);
  w.merge = json["merge"].asBool();
  if (!json["mergeFields"].isNull()) {
    if (!json["mergeFields"].isList()) malformed(QStringLiteral("mergeFields"));
    w.mergeFields = json["mergeFields"].asStringList();
  }
  if (!json["exists"].isNull()) {
    if (!json["exists"].isBool()) malformed(QStringLiteral("precondition"));
    w.precondition.exists = json["exists"].toBool();
  }
  if (!json["updateTime"].isNull()) w.precondition.updateTime = decodeTimestamp(json["updateTime"]);
  return w;
}

kit::Map encodeAccount(const AccountRecord &a) {
  auto time = [](const QDateTime &t) { return t.isValid() ? encodeTimestamp(kit::Timestamp::fromDateTime(t)) : kit::Value(); };
  return kit::Map{{"uid", a.uid},
                  {"email", a.email},
                  {"emailVerified", a.emailVerified},
                  {"displayName", a.displayName},
                  {"photoUrl", a.photoUrl},
                  {"phoneNumber", a.phoneNumber},
                  {"providerIds", kit::Value(a.providerIds)},
                  {"createdAt", time(a.createdAt)},
                  {"lastSignInAt", time(a.lastSignInAt)},
                  {"disabled", a.disabled}};
}

AccountRecord decodeAccount(const kit::Value &json) {
  if (!json.isMap()) malformed(QStringLiteral("account"));
  auto time = [](const kit::Value &v) { return v.isNull() ? QDateTime() : decodeTimestamp(v).toDateTimeUtc(); };
  return AccountRecord{json["uid"].asString(),         json["email"].asString(),
                       json["emailVerified"].asBool(),  json["displayName"].asString(),
                       json["photoUrl"].asString(),     json["phoneNumber"].asString(),
                       json["providerIds"].asStringList(), time(json["createdAt"]),
                       time(json["lastSignInAt"]),      json["disabled"].asBool()};
}

kit::Map encodeFile(const FileInfo &f) {
  auto time = [](const QDateTime &t) { return t.isValid() ? encodeTimestamp(kit::Timestamp::fromDateTime(t)) : kit::Value(); };
  return kit::Map{{"path", f.path},
                  {"name", f.name},
                  {"contentType", f.contentType},
                  {"size", encodeValue(f.size)},
                  {"cacheControl", f.cacheControl},
                  {"customMetadata", encodeFields(f.customMetadata)},
                  {"md5Hash", f.md5Hash},
                  {"createdAt", time(f.createdAt)},
                  {"updatedAt", time(f.updatedAt)}};
}

FileInfo decodeFile(const kit::Value &json) {
  if (!json.isMap()) malformed(QStringLiteral("file"));
  auto time = [](const kit::Value &v) { return v.isNull() ? QDateTime() : decodeTimestamp(v).toDateTimeUtc(); };
  return FileInfo{json["path"].asString(),         json["name"].asString(),
                  json["contentType"].asString(),  decodeValue(json["size"]).asInt(),
                  json["cacheControl"].asString(), decodeFields(json["customMetadata"]),
                  json["md5Hash"].asString(),      time(json["createdAt"]),
                  time(json["updatedAt"])};
}

}  // namespace cloud::wire
