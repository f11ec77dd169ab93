#pragma once
// Structured queries and the engine that evaluates them over a set of documents.

#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "kit/value.h"

namespace cloud {

// A stored document: its full path, data and times.
struct Document {
  QString path;
  kit::Map data;
  kit::Timestamp createTime;
  kit::Timestamp updateTime;
  qint64 version = 0;

  QString id() const { return path.mid(path.lastIndexOf(u'/') + 1); }
};

// The pseudo field of the document's own path ("__name__"); filter values are ids or full paths.
inline QString documentIdField() { return QStringLiteral("__name__"); }

enum class FilterOp {
  Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual, In, NotIn, ArrayContains, ArrayContainsAny
};
FilterOp filterOpFromString(const QString &op);  // "==", "!=", "<", ..., "array-contains-any"

struct Filter {
  enum class Kind { Field, And, Or };
  Kind kind = Kind::Field;
  QString field;  // dotted path, or documentIdField()
  FilterOp op = FilterOp::Equal;
  kit::Value value;
  std::vector<Filter> children;  // And / Or

  static Filter where(const QString &field, FilterOp op, kit::Value value);
  static Filter allOf(std::vector<Filter> children);
  static Filter anyOf(std::vector<Filter> children);
};

struct OrderBy {
  QString field;
  bool descending = false;
};

struct Bound {
  kit::List values;  // in the order of the query's orderings (document id last)
  bool inclusive = true;
};

struct QuerySpec {
  QString collectionPath;  // a collection query: its full path
  QString collectionId;    // a collection group query: the id of the collections at any depth
  bool allDescendants = false;
  std::vector<Filter> filters;  // all must hold
  std::vector<OrderBy> orderBy;
  std::optional<qint64> limit;
  bool limitToLast = false;
  std::optional<Bound> startAt;
  std::optional<Bound> endAt;
};

// "invalid-argument" for malformed queries (in lists of more than 30 values, limitToLast without order...).
void validateQuery(const QuerySpec &spec);
// The orderings the engine sorts by: explicit ones, inequality fields, and the document path last.
std::vector<OrderBy> effectiveOrdering(const QuerySpec &spec);
bool inScope(const QuerySpec &spec, const QString &documentPath);
bool matchesFilters(const QuerySpec &spec, const Document &doc);
// Whether a document that has every ordered field lies between the query's cursors; `order` is
// effectiveOrdering(spec).
bool withinCursors(const QuerySpec &spec, const std::vector<OrderBy> &order, const Document &doc);
// Whether `a` comes before `b` in the query order `order` (effectiveOrdering of the query); both have
// every ordered field.
bool ranksBefore(const std::vector<OrderBy> &order, const Document &a, const Document &b);
// The same with each document's orderValues taken beforehand, for comparing one document many times.
kit::List orderValues(const std::vector<OrderBy> &order, const Document &doc);
bool ranksBefore(const std::vector<OrderBy> &order, const kit::List &a, const QString &aPath, const kit::List &b,
                 const QString &bPath);
// Filters, sorts, applies cursors and limits. Candidates outside the query's scope are dropped.
std::vector<Document> runQuery(const QuerySpec &spec, std::vector<Document> candidates);
// The same, with `admit` (which may change the document) deciding last on each document in query order:
// the limit counts only the documents it lets through.
std::vector<Document> runQuery(const QuerySpec &spec, std::vector<Document> candidates,
                               const std::function<bool(Document &)> &admit);

}  // namespace cloud
