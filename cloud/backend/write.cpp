/*
 * Works out what a document holds after one write, without touching storage. The Write factories
 * describe the change, and applyWrite turns it and the previous data into new data, or nullopt for
 * no document. Updates and both merge forms edit a copy field by field through writeField, while a
 * plain set resolves the whole map at once. Either way resolve replaces the sentinels, and in
 * updates and merges it reads the data from before the write. Preconditions are carried along but
 * not checked by applyWrite.
 */
#include "cloud/backend/write.h"

#include "cloud/firestore/firestore_error.h"
#include "cloud/backend/values.h"

namespace cloud {
namespace {

using Segments = QStringList;

const kit::Value *valueAt(const kit::Map &m, const Segments &path) {
  const kit::Map *cur = &m;
  for (qsizetype i = 0; i < path.size(); ++i) {
    const kit::Value *v = cur->find(path[i]);
    if (!v || i + 1 == path.size()) return v;
    if (!v->isMap()) return nullptr;
    cur = &v->toMap();
  }
  return nullptr;
}

// The path needs at least one segment, since last() is invalid on an empty list; writeField checks
// this before calling.
void putAt(kit::Map &m, const Segments &path, kit::Value v) {
  kit::Map *cur = &m;
  for (qsizetype i = 0; i + 1 < path.size(); ++i) cur = &(*cur)[path[i]].mapRef();
  (*cur)[path.last()] = std::move(v);
}

void removeAt(kit::Map &m, const Segments &path) {
  kit::Map *cur = &m;
  for (qsizetype i = 0; i + 1 < path.size(); ++i) {
    kit::Value *v = cur->find(path[i]);
    if (!v || !v->isMap()) return;
    cur = &v->mapRef();
  }
  cur->remove(path.last());
}

bool isDelete(const kit::Value &v) { return v.isSentinel() && v.toSentinel().kind == kit::Sentinel::Kind::Delete; }

kit::Value operandOf(const kit::Sentinel &s) {
  return s.operand && !s.operand->empty() ? s.operand->front() : kit::Value(0);
}

void rejectNestedSentinels(const kit::Value &v) {
  if (v.isSentinel())
    throw FirestoreError(QStringLiteral("invalid-argument"), QStringLiteral("Field value sentinels cannot be in arrays"));
  if (v.isList())
    for (const auto &e : v.toList()) rejectNestedSentinels(e);
  if (v.isMap())
    for (const auto &e : v.toMap()) rejectNestedSentinels(e.value);
}

// The value a field takes: plain values as they are, sentinels resolved against the field's old value.
kit::Value resolve(const kit::Value &v, const kit::Value *old, std::optional<kit::Timestamp> serverTime) {
  if (v.isList()) {
    for (const auto &e : v.toList()) rejectNestedSentinels(e);
    return v;
  }
  if (v.isMap()) {
    kit::Map out;
    for (const auto &e : v.toMap()) {
      // Dropped rather than resolved, or the key would stay in the map with an empty value.
      if (isDelete(e.value)) continue;
      // Each child is paired with the old value under the same key: {n: increment(1)} over {n: 4}
      // gives {n: 5}, and over a non-map gives {n: 1}.
      const kit::Value *o = old && old->isMap() ? old->toMap().find(e.key) : nullptr;
      out.insert(e.key, resolve(e.value, o, serverTime));
    }
    return out;
  }
  if (!v.isSentinel()) return v;
  const kit::Sentinel &s = v.toSentinel();
  switch (s.kind) {
    case kit::Sentinel::Kind::ServerTimestamp: return serverTime ? kit::Value(*serverTime) : kit::Value();
    case kit::Sentinel::Kind::Increment: {
      kit::Value n = operandOf(s);
      if (!n.isNumber())
        throw FirestoreError(QStringLiteral("invalid-argument"), QStringLiteral("increment() needs a number"));
      // An old value that is missing or no number is replaced by the operand. Two ints stay an
      // int, while a double on either side makes the sum a double: 1 and 0.5 give 1.5.
      if (!old || !old->isNumber()) return n;
      if (old->isInt() && n.isInt()) return old->toInt() + n.toInt();
      return old->toDouble() + n.toDouble();
    }
    case kit::Sentinel::Kind::ArrayUnion: {
      kit::List out = old && old->isList() ? old->toList() : kit::List{};
      if (s.operand)
        for (const auto &e : *s.operand) {
          rejectNestedSentinels(e);
          // The check runs against the growing result, so repeats within the operand are added
          // once. sameValue also matches numbers across types: [1] united with [1.0, 2, 2] becomes
          // [1, 2].
          bool present = std::any_of(out.begin(), out.end(), [&](const kit::Value &x) { return sameValue(x, e); });
          if (!present) out.push_back(e);
        }
      return out;
    }
    case kit::Sentinel::Kind::ArrayRemove: {
      // A field that holds no list ends up as an empty list. Below, every equal element goes, not
      // just the first.
      kit::List out = old && old->isList() ? old->toList() : kit::List{};
      if (s.operand)
        for (const auto &e : *s.operand)
          out.erase(std::remove_if(out.begin(), out.end(), [&](const kit::Value &x) { return sameValue(x, e); }),
                    out.end());
      return out;
    }
    case kit::Sentinel::Kind::Delete: return {};
  }
  return {};
}

// The leaf fields of a merge: nested non-empty maps are merged into, everything else replaces.
void leaves(const kit::Map &m, Segments prefix, std::vector<std::pair<Segments, kit::Value>> &out) {
  for (const auto &e : m) {
    Segments p = prefix;
    p << e.key;
    if (e.value.isMap() && !e.value.toMap().isEmpty())
      leaves(e.value.toMap(), p, out);
    else
      out.emplace_back(p, e.value);
  }
}

void writeField(kit::Map &doc, const kit::Map &old, const Segments &path, const kit::Value &v,
                std::optional<kit::Timestamp> serverTime) {
  if (path.isEmpty() || std::any_of(path.begin(), path.end(), [](const QString &s) { return s.isEmpty(); }))
    throw FirestoreError(QStringLiteral("invalid-argument"), QStringLiteral("Empty field path"));
  if (isDelete(v)) {
    removeAt(doc, path);
    return;
  }
  // The old value comes from `old`, not `doc`, so fields already changed by the same write do not
  // influence a sentinel.
  putAt(doc, path, resolve(v, valueAt(old, path), serverTime));
}

}  // namespace

Write Write::set(const QString &path, kit::Map data, bool merge) {
  Write w;
  w.kind = Kind::Set;
  w.path = path;
  w.data = std::move(data);
  w.merge = merge;
  return w;
}
Write Write::update(const QString &path, kit::Map fields) {
  Write w;
  w.kind = Kind::Update;
  w.path = path;
  w.data = std::move(fields);
  w.precondition.exists = true;
  return w;
}
Write Write::remove(const QString &path) {
  Write w;
  w.kind = Kind::Delete;
  w.path = path;
  return w;
}

Write Write::verify(const QString &path, Precondition precondition) {
  Write w;
  w.kind = Kind::Verify;
  w.path = path;
  w.precondition = precondition;
  return w;
}

std::optional<kit::Map> applyWrite(const Write &write, const std::optional<kit::Map> &before,
                                   std::optional<kit::Timestamp> serverTime) {
  static const kit::Map empty;
  const kit::Map &old = before ? *before : empty;
  switch (write.kind) {
    case Write::Kind::Verify: return before;
    case Write::Kind::Delete: return std::nullopt;
    case Write::Kind::Update: {
      if (!before)
        throw FirestoreError(QStringLiteral("not-found"), QStringLiteral("No document to update: %1").arg(write.path));
      // Changes go to a copy, so a throw halfway leaves `before` as it was.
      kit::Map doc = old;
      // A map value replaces the whole field: {a: {x: 1}} drops an existing a.y, whereas the key
      // "a.x" keeps it.
      for (const auto &e : write.data) writeField(doc, old, e.key.split(u'.'), e.value, serverTime);
      return doc;
    }
    case Write::Kind::Set: {
      // Takes precedence over `merge`. Data outside the listed fields is ignored.
      if (write.mergeFields) {
        kit::Map doc = old;
        for (const QString &field : *write.mergeFields) {
          const Segments path = field.split(u'.');
          const kit::Value *v = valueAt(write.data, path);
          if (!v)
            throw FirestoreError(QStringLiteral("invalid-argument"),
                                 QStringLiteral("Merge field %1 is not in the data").arg(field));
          writeField(doc, old, path, *v, serverTime);
        }
        return doc;
      }
      if (write.merge) {
        // Starting from the old data keeps the fields the write does not name. For a missing
        // document the start is an empty map, so a merge creates it.
        kit::Map doc = old;
        std::vector<std::pair<Segments, kit::Value>> fields;
        leaves(write.data, {}, fields);
        for (const auto &[path, v] : fields) writeField(doc, old, path, v, serverTime);
        return doc;
      }
      // A plain set replaces the document; its sentinels see no old values.
      return resolve(kit::Value(write.data), nullptr, serverTime).toMap();
    }
  }
  return std::nullopt;
}

}  // namespace cloud
