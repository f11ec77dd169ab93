#pragma once
// How every console record reads a stored map or a reply: texts as stored (numbers as their decimal
// text), absent values as their defaults, and a value of the wrong kind fails the whole parse, so a
// live list shows its error rather than a half-read row.

#include <QString>

#include "kit/errors.h"
#include "kit/value.h"

namespace admin_records {

inline QString text(const kit::Map &m, const QString &key, const QString &def = {}) {
  const kit::Value &v = m.value(key);
  if (v.isNull()) return def;
  if (v.isString()) return v.toString();
  if (v.isInt()) return QString::number(v.toInt());
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (v.isTimestamp()) return v.asString();
  throw kit::FormatError(QStringLiteral("%1 is not a text").arg(key));
}

// True only for the boolean true; with `def` true, false only for the boolean false.
inline bool flag(const kit::Map &m, const QString &key, bool def = false) {
  const kit::Value &v = m.value(key);
  return def ? !(v.isBool() && !v.toBool()) : (v.isBool() && v.toBool());
}

inline qint64 whole(const kit::Map &m, const QString &key, qint64 def = 0) {
  const kit::Value &v = m.value(key);
  if (v.isNull()) return def;
  if (v.isInt()) return v.toInt();
  if (v.isDouble()) return qint64(v.toDouble());
  throw kit::FormatError(QStringLiteral("%1 is not a number").arg(key));
}

inline double real(const kit::Map &m, const QString &key, double def = 0.0) {
  const kit::Value &v = m.value(key);
  if (v.isNull()) return def;
  if (v.isNumber()) return v.toDouble();
  throw kit::FormatError(QStringLiteral("%1 is not a number").arg(key));
}

// The size of a stored list or map, 0 for anything else.
inline qint64 sizeOf(const kit::Map &m, const QString &key) {
  const kit::Value &v = m.value(key);
  if (v.isList()) return v.toList().size();
  if (v.isMap()) return v.toMap().size();
  return 0;
}

// The maps of a list; items that are not maps are dropped; a value that is not a list fails.
inline QList<kit::Map> maps(const kit::Map &m, const QString &key) {
  const kit::Value &v = m.value(key);
  QList<kit::Map> out;
  if (v.isNull()) return out;
  if (!v.isList()) throw kit::FormatError(QStringLiteral("%1 is not a list").arg(key));
  for (const kit::Value &item : v.toList())
    if (item.isMap()) out << item.toMap();
  return out;
}

inline kit::Map mapOf(const kit::Map &m, const QString &key) {
  const kit::Value &v = m.value(key);
  return v.isMap() ? v.toMap() : kit::Map{};
}

// A record's id: the stored `key` when its trimmed text is not empty, else the document's id.
inline QString idOf(const kit::Map &m, const QString &key, const QString &documentId) {
  const QString stored = text(m, key).trimmed();
  return stored.isEmpty() ? documentId : stored;
}

}  // namespace admin_records
