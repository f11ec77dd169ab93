#include "cloud/local/store/index.h"

#include <cmath>
#include <cstring>
#include <set>

#include "cloud/local/store/values.h"

namespace cloud::local {
namespace {

void putBigEndian(QByteArray &out, quint64 v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.append(char((v >> (8 * i)) & 0xff));
}
void putSigned(QByteArray &out, qint64 v) { putBigEndian(out, quint64(v) ^ (quint64(1) << 63), 8); }

// NaN below every number; -0.0 as 0.0; otherwise the IEEE bits made unsigned-sortable.
void putIndexDouble(QByteArray &out, double d) {
  if (std::isnan(d)) {
    putBigEndian(out, 0, 8);
    return;
  }
  if (d == 0) d = 0;
  quint64 bits;
  std::memcpy(&bits, &d, 8);
  bits = (bits & (quint64(1) << 63)) ? ~bits : bits | (quint64(1) << 63);
  putBigEndian(out, bits, 8);
}

// Ints and doubles share one order: the nearest double, then the int's exact distance from it (only
// ints beyond 2^53 have one).
void putNumber(QByteArray &out, const kit::Value &v) {
  if (v.isDouble()) {
    putIndexDouble(out, v.toDouble());
    putSigned(out, 0);
    return;
  }
  const qint64 i = v.toInt();
  const double d = double(i);
  putIndexDouble(out, d);
  putSigned(out, qint64(__int128(i) - __int128(d)));
}

// Escaped so that a terminator sorts below every continuation: 00 -> 00 FF, end -> 00 01.
void putIndexText(QByteArray &out, const QByteArray &bytes) {
  for (char c : bytes) {
    out.append(c);
    if (c == 0) out.append(char(0xff));
  }
  out.append(char(0));
  out.append(char(1));
}

void putPath(QByteArray &out, const QString &path) {
  for (const QString &segment : path.split(u'/')) putIndexText(out, segment.toUtf8());
  out.append(char(0));
  out.append(char(0));
}

void putIndexKey(QByteArray &out, const kit::Value &v) {
  using T = kit::Value::Type;
  // Type bytes start at 1 so that the end of a list (0) sorts before any further element.
  out.append(char(typeOrder(v) + 1));
  switch (v.type()) {
    case T::Null:
    case T::Sentinel: break;
    case T::Bool: out.append(char(v.toBool() ? 1 : 0)); break;
    case T::Int:
    case T::Double: putNumber(out, v); break;
    case T::Timestamp:
      putSigned(out, v.toTimestamp().seconds);
      putBigEndian(out, quint64(v.toTimestamp().nanoseconds), 4);
      break;
    case T::String: putIndexText(out, v.toString().toUtf8()); break;
    case T::Bytes: putIndexText(out, v.toBytes()); break;
    case T::Reference: putPath(out, v.toReference().path); break;
    case T::GeoPoint:
      putIndexDouble(out, v.toGeoPoint().latitude);
      putIndexDouble(out, v.toGeoPoint().longitude);
      break;
    case T::List:
      for (const auto &e : v.toList()) putIndexKey(out, e);
      out.append(char(0));
      break;
    case T::Map: {
      // Entries in key order; a key's text starts with a byte pair above the 00 00 end.
      const kit::Map &m = v.toMap();
      std::vector<std::pair<QByteArray, const kit::Value *>> entries;
      for (const auto &e : m) entries.emplace_back(e.key.toUtf8(), &e.value);
      std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
      for (const auto &[key, value] : entries) {
        putIndexText(out, key);
        putIndexKey(out, *value);
      }
      out.append(char(0));
      out.append(char(0));
      break;
    }
  }
}

bool reachesBelow(const QSet<QString> &fields, const QString &field) {
  for (const QString &f : fields)
    if (f.size() > field.size() && f.startsWith(field) && f.at(field.size()) == u'.') return true;
  return false;
}

void collect(const kit::Map &data, const QString *prefix, const QSet<QString> *only, const IndexSink &sink) {
  for (const auto &e : data) {
    // A key holding a dot is out of reach of dotted field paths.
    if (e.key.contains(u'.')) continue;
    const QString field = prefix ? *prefix + u'.' + e.key : e.key;
    if (!only || only->contains(field)) {
      sink(field, IndexKind::Value, indexKey(e.value));
      if (e.value.isList()) {
        std::set<QByteArray> seen;
        for (const auto &element : e.value.toList()) {
          QByteArray key = indexKey(element);
          if (seen.insert(key).second) sink(field, IndexKind::Element, key);
        }
      }
    }
    if (e.value.isMap() && (!only || reachesBelow(*only, field))) collect(e.value.toMap(), &field, only, sink);
  }
}

bool isRange(FilterOp op) {
  return op == FilterOp::Less || op == FilterOp::LessOrEqual || op == FilterOp::Greater ||
         op == FilterOp::GreaterOrEqual;
}

}  // namespace

QByteArray indexKey(const kit::Value &value) {
  QByteArray out;
  putIndexKey(out, value);
  return out;
}

QByteArray pathKey(const QString &path) {
  QByteArray out;
  putPath(out, path);
  return out;
}

void forEachIndexEntry(const kit::Map &data, const IndexSink &sink, const QSet<QString> *only) {
  collect(data, nullptr, only, sink);
}

CursorKeyRange cursorKeyRange(const QuerySpec &spec, const std::vector<OrderBy> &order) {
  CursorKeyRange range;
  if (order.empty() || order.front().field == documentIdField()) return range;
  const bool descending = order.front().descending;
  if (spec.startAt && !spec.startAt->values.empty())
    (descending ? range.high : range.low) = indexKey(spec.startAt->values.front());
  if (spec.endAt && !spec.endAt->values.empty())
    (descending ? range.low : range.high) = indexKey(spec.endAt->values.front());
  return range;
}

namespace {

// The filter that picks the fewest candidates through the index, by operator.
const Filter *drivingFilter(const QuerySpec &spec) {
  const Filter *drive = nullptr;
  auto rank = [](FilterOp op) {
    switch (op) {
      case FilterOp::Equal: return 0;
      case FilterOp::ArrayContains: return 1;
      case FilterOp::In: return 2;
      case FilterOp::ArrayContainsAny: return 3;
      default: return 99;
    }
  };
  for (const Filter &f : spec.filters) {
    if (f.kind != Filter::Kind::Field || f.field == documentIdField() || rank(f.op) == 99) continue;
    if (!drive || rank(f.op) < rank(drive->op)) drive = &f;
  }
  return drive;
}

}  // namespace

QStringList indexedFieldsOf(const QuerySpec &spec) {
  QStringList fields;
  const std::vector<OrderBy> order = effectiveOrdering(spec);
  const bool orderedByField = std::any_of(order.begin(), order.end(), [](const OrderBy &o) {
    return o.field != documentIdField();
  });
  const Filter *drive = drivingFilter(spec);
  // Without either, the plan walks the documents by path and reads no entries.
  if (!drive && !orderedByField) return fields;
  if (drive) fields << drive->field;
  for (const OrderBy &o : order)
    if (o.field != documentIdField() && !fields.contains(o.field)) fields << o.field;
  return fields;
}

std::optional<IndexPlan> planIndexedQuery(const QuerySpec &spec) {
  const std::vector<OrderBy> order = effectiveOrdering(spec);
  const bool reversed = spec.limitToLast;
  IndexPlan plan;
  auto bind = [&](auto v) { plan.binds.emplace_back(std::move(v)); };
  const QString scope = spec.allDescendants ? spec.collectionId : spec.collectionPath;
  const char *scopeColumn = spec.allDescendants ? "collection_id" : "parent";

  const Filter *drive = drivingFilter(spec);
  const bool orderedByField = std::any_of(order.begin(), order.end(), [](const OrderBy &o) {
    return o.field != documentIdField();
  });

  if (!drive && !orderedByField) {
    // Only the document path orders: within one collection that is the text order of the path.
    if (spec.allDescendants) return std::nullopt;
    plan.sql = QByteArrayLiteral("SELECT rowid FROM store_documents WHERE parent = ? ORDER BY path");
    if (order.front().descending != reversed) plan.sql += " DESC";
    bind(scope);
    return plan;
  }

  QByteArray from, where, orderSql;
  from = "FROM store_index d";
  where = QByteArray(" WHERE d.") + scopeColumn + " = ? AND d.field = ? AND d.kind = ?";
  bind(scope);
  int nextAlias = 0;
  std::vector<QByteArray> aliasOf(order.size());
  if (drive) {
    bind(drive->field);
    const bool elements = drive->op == FilterOp::ArrayContains || drive->op == FilterOp::ArrayContainsAny;
    bind(qint64(elements ? IndexKind::Element : IndexKind::Value));
    if (drive->op == FilterOp::Equal || drive->op == FilterOp::ArrayContains) {
      where += " AND d.key = ?";
      bind(indexKey(drive->value));
    } else {
      where += " AND d.key IN (";
      const kit::List &values = drive->value.toList();
      for (size_t i = 0; i < values.size(); ++i) {
        where += i ? ",?" : "?";
        bind(indexKey(values[i]));
      }
      where += ")";
    }
  } else {
    // Walk the first ordered field's entries in order, within the range its filters allow.
    const OrderBy &first = order.front();
    bind(first.field);
    bind(qint64(IndexKind::Value));
    aliasOf[0] = "d";
    for (const Filter &f : spec.filters) {
      if (f.kind != Filter::Kind::Field || f.field != first.field || !isRange(f.op)) continue;
      const QByteArray key = indexKey(f.value);
      // Ranges never cross types: keys of the value's type lie in [type byte, type byte + 1).
      where += " AND d.key >= ? AND d.key < ?";
      bind(key.left(1));
      bind(QByteArray(1, char(key.at(0) + 1)));
      const char *cmp = f.op == FilterOp::Less ? " < ?" : f.op == FilterOp::LessOrEqual ? " <= ?"
                        : f.op == FilterOp::Greater ? " > ?" : " >= ?";
      where += QByteArray(" AND d.key") + cmp;
      bind(key);
    }
  }
  for (size_t i = 0; i < order.size(); ++i) {
    const OrderBy &o = order[i];
    QByteArray column;
    if (o.field == documentIdField()) {
      column = "d.path_key";
    } else {
      if (aliasOf[i].isEmpty()) {
        aliasOf[i] = "o" + QByteArray::number(nextAlias++);
        from += " JOIN store_index " + aliasOf[i] + " ON " + aliasOf[i] + ".doc = d.doc AND " + aliasOf[i] +
                ".field = ? AND " + aliasOf[i] + ".kind = 0";
        // Join binds come before the WHERE binds in the text: keep them in text order.
      }
      column = aliasOf[i] + ".key";
    }
    orderSql += orderSql.isEmpty() ? " ORDER BY " : ", ";
    orderSql += column;
    if (o.descending != reversed) orderSql += " DESC";
  }
  // A cursor page seeks to its place in the first ordered field instead of walking up to it.
  if (order.front().field != documentIdField()) {
    const CursorKeyRange range = cursorKeyRange(spec, order);
    const QByteArray column = aliasOf[0] + ".key";
    if (range.low) {
      where += " AND " + column + " >= ?";
      bind(*range.low);
    }
    if (range.high) {
      where += " AND " + column + " <= ?";
      bind(*range.high);
    }
  }
  // Binds in text order: the joins' fields first, then the WHERE clause's.
  std::vector<std::variant<QString, QByteArray, qint64>> joinBinds;
  for (size_t i = 0; i < order.size(); ++i)
    if (order[i].field != documentIdField() && aliasOf[i] != "d") joinBinds.emplace_back(order[i].field);
  joinBinds.insert(joinBinds.end(), plan.binds.begin(), plan.binds.end());
  plan.binds = std::move(joinBinds);
  plan.sql = "SELECT d.doc " + from + where + orderSql;
  return plan;
}

}  // namespace cloud::local
