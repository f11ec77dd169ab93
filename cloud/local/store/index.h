#pragma once
// The store's field index: order-preserving byte keys of values, the entries a document contributes,
// and the plan that lets SQLite pick a query's candidates in query order.

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "cloud/local/store/query.h"

namespace cloud::local {

// Keys whose byte order (memcmp, shorter first) is compareValues' order, equal exactly when the values
// compare equal (1 and 1.0, NaN and NaN, -0.0 and 0.0 share a key).
QByteArray indexKey(const kit::Value &value);
// A document path as a key in comparePaths' order.
QByteArray pathKey(const QString &path);

enum class IndexKind { Value = 0, Element = 1 };  // Element: one entry per distinct array element
using IndexSink = std::function<void(const QString &field, IndexKind kind, const QByteArray &key)>;
// Every field a dotted path reaches (nested maps included), and the elements of its arrays; with
// `only`, just the entries of those fields.
void forEachIndexEntry(const kit::Map &data, const IndexSink &sink, const QSet<QString> *only = nullptr);

// SQL over store_index that yields candidate document rowids (column 0) in the query's order (reversed
// for limitToLast); every document that matches is among them. nullopt: only the full scan answers.
struct IndexPlan {
  QByteArray sql;
  std::vector<std::variant<QString, QByteArray, qint64>> binds;
};
std::optional<IndexPlan> planIndexedQuery(const QuerySpec &spec);
// The fields whose entries that plan (or a learnt pair behind it) reads.
QStringList indexedFieldsOf(const QuerySpec &spec);

// Key bounds on the query's first ordered field that every document between its cursors lies within
// (inclusive: documents tied on that value are settled by withinCursors). Empty for the path ordering.
struct CursorKeyRange {
  std::optional<QByteArray> low, high;
};
CursorKeyRange cursorKeyRange(const QuerySpec &spec, const std::vector<OrderBy> &order);

}  // namespace cloud::local
