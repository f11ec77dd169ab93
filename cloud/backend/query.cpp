/*
 * Evaluates a structured query in memory over a set of candidate documents. validateQuery refuses
 * malformed specs; runQuery does not call it and takes a valid spec for granted. A run derives the
 * full ordering, drops the candidates that fail scope, filters, ordered fields or cursors, and
 * then sorts what is left or takes it from a heap. The ordering from effectiveOrdering ties these
 * steps together, since cursor values and sort values are matched to it by position.
 */
#include "cloud/backend/query.h"

#include <algorithm>

#include "cloud/firestore/firestore_error.h"
#include "cloud/backend/values.h"

namespace cloud {
namespace {

[[noreturn]] void invalid(const QString &message) { throw FirestoreError(QStringLiteral("invalid-argument"), message); }

bool isInequality(FilterOp op) {
  switch (op) {
    case FilterOp::NotEqual:
    case FilterOp::Less:
    case FilterOp::LessOrEqual:
    case FilterOp::Greater:
    case FilterOp::GreaterOrEqual:
    case FilterOp::NotIn: return true;
    default: return false;
  }
}

// Document id values are ids within the queried collection, or full paths.
kit::Value idValue(const QuerySpec &spec, const kit::Value &v) {
  if (v.isReference()) return v;
  if (v.isString()) {
    const QString &s = v.toString();
    // In collection "users" the id "a1" becomes users/a1. A string with a slash already counts as
    // a full path, and a collection group has no single parent to prepend, so both are used as
    // they stand.
    if (s.contains(u'/') || spec.allDescendants) return kit::DocRef{s};
    return kit::DocRef{spec.collectionPath + u'/' + s};
  }
  invalid(QStringLiteral("A document id filter needs a string id or a reference"));
}

// The result points into doc or into nameHolder, so both must outlive its use. It is null when the
// document lacks the field.
const kit::Value *fieldOf(const Document &doc, const QString &field, kit::Value &nameHolder) {
  if (field == documentIdField()) {
    nameHolder = kit::DocRef{doc.path};
    return &nameHolder;
  }
  return fieldAt(doc.data, field);
}

bool contains(const kit::List &list, const kit::Value &v) {
  return std::any_of(list.begin(), list.end(), [&](const kit::Value &e) { return sameValue(e, v); });
}

bool evalField(const QuerySpec &spec, const Filter &f, const Document &doc) {
  kit::Value holder;
  const kit::Value *v = fieldOf(doc, f.field, holder);
  if (!v) return false;  // every operator, != and not-in included, needs the field
  const bool isName = f.field == documentIdField();
  auto operand = [&](const kit::Value &x) { return isName ? idValue(spec, x) : x; };
  auto listOperand = [&]() {
    kit::List out;
    for (const auto &x : f.value.toList()) out.push_back(operand(x));
    return out;
  };
  switch (f.op) {
    case FilterOp::Equal: return sameValue(*v, operand(f.value));
    // A field holding null never matches here, whatever the operand; NotIn keeps the same rule.
    case FilterOp::NotEqual: return !sameValue(*v, operand(f.value)) && !v->isNull();
    case FilterOp::Less:
    case FilterOp::LessOrEqual:
    case FilterOp::Greater:
    case FilterOp::GreaterOrEqual: {
      kit::Value o = operand(f.value);
      if (typeOrder(*v) != typeOrder(o)) return false;  // ranges never cross types
      int c = compareValues(*v, o);
      if (f.op == FilterOp::Less) return c < 0;
      if (f.op == FilterOp::LessOrEqual) return c <= 0;
      if (f.op == FilterOp::Greater) return c > 0;
      return c >= 0;
    }
    case FilterOp::In: return contains(listOperand(), *v);
    case FilterOp::NotIn: return !v->isNull() && !contains(listOperand(), *v);
    case FilterOp::ArrayContains: return v->isList() && contains(v->toList(), f.value);
    case FilterOp::ArrayContainsAny:
      return v->isList() && std::any_of(v->toList().begin(), v->toList().end(),
                                        [&](const kit::Value &e) { return contains(f.value.toList(), e); });
  }
  return false;
}

// A childless And would hold for every document and a childless Or for none; validateFilter
// refuses both.
bool eval(const QuerySpec &spec, const Filter &f, const Document &doc) {
  switch (f.kind) {
    case Filter::Kind::Field: return evalField(spec, f, doc);
    case Filter::Kind::And:
      return std::all_of(f.children.begin(), f.children.end(), [&](const Filter &c) { return eval(spec, c, doc); });
    case Filter::Kind::Or:
      return std::any_of(f.children.begin(), f.children.end(), [&](const Filter &c) { return eval(spec, c, doc); });
  }
  return false;
}

// Walks Or branches too. The filters a > 1 and a < 5 yield a once, and fields keep the order they
// are first met in, which becomes their sort order.
void collectInequalities(const Filter &f, QStringList &out) {
  if (f.kind == Filter::Kind::Field) {
    if (isInequality(f.op) && !out.contains(f.field)) out << f.field;
    return;
  }
  for (const auto &c : f.children) collectInequalities(c, out);
}

void validateFilter(const Filter &f) {
  if (f.kind != Filter::Kind::Field) {
    if (f.children.empty()) invalid(QStringLiteral("A composite filter needs at least one filter"));
    for (const auto &c : f.children) validateFilter(c);
    return;
  }
  if (f.field.isEmpty()) invalid(QStringLiteral("A filter needs a field"));
  if (f.op == FilterOp::In || f.op == FilterOp::NotIn || f.op == FilterOp::ArrayContainsAny) {
    if (!f.value.isList() || f.value.toList().empty())
      invalid(QStringLiteral("'in', 'not-in' and 'array-contains-any' need a non-empty list"));
    if (f.value.toList().size() > 30) invalid(QStringLiteral("'in' lists hold at most 30 values"));
  }
  if (f.value.isSentinel()) invalid(QStringLiteral("A field value sentinel cannot be a filter value"));
}

// Position of `doc` relative to a cursor over `order`: <0 before, 0 at, >0 after.
int compareToBound(const QuerySpec &spec, const std::vector<OrderBy> &order, const Bound &bound, const Document &doc) {
  // A cursor may give fewer values than the ordering has. Ordered by a and then __name__, a bound
  // of just 5 gives 0 for every document whose a is 5, so an exclusive startAt skips them all.
  const size_t n = std::min(order.size(), bound.values.size());
  for (size_t i = 0; i < n; ++i) {
    kit::Value holder;
    const kit::Value *v = fieldOf(doc, order[i].field, holder);
    kit::Value b = order[i].field == documentIdField() ? idValue(spec, bound.values[i]) : bound.values[i];
    int c = v ? compareValues(*v, b) : -1;
    // With a descending and a bound of 5, a document holding 7 compares as greater and flips to
    // before the bound, so startAt drops it.
    if (order[i].descending) c = -c;
    if (c) return c;
  }
  return 0;
}

}  // namespace

FilterOp filterOpFromString(const QString &op) {
  static const QHash<QString, FilterOp> ops{
      {"==", FilterOp::Equal}, {"!=", FilterOp::NotEqual}, {"<", FilterOp::Less},
      {"<=", FilterOp::LessOrEqual}, {">", FilterOp::Greater}, {">=", FilterOp::GreaterOrEqual},
      {"in", FilterOp::In}, {"not-in", FilterOp::NotIn}, {"array-contains", FilterOp::ArrayContains},
      {"array-contains-any", FilterOp::ArrayContainsAny}};
  auto it = ops.find(op);
  if (it == ops.end()) invalid(QStringLiteral("Unknown filter operator %1").arg(op));
  return *it;
}

Filter Filter::where(const QString &field, FilterOp op, kit::Value value) {
  Filter f;
  f.field = field;
  f.op = op;
  f.value = std::move(value);
  return f;
}
Filter Filter::allOf(std::vector<Filter> children) {
  Filter f;
  f.kind = Kind::And;
  f.children = std::move(children);
  return f;
}
Filter Filter::anyOf(std::vector<Filter> children) {
  Filter f;
  f.kind = Kind::Or;
  f.children = std::move(children);
  return f;
}

void validateQuery(const QuerySpec &spec) {
  if (spec.allDescendants) {
    if (spec.collectionId.isEmpty() || spec.collectionId.contains(u'/'))
      invalid(QStringLiteral("A collection group needs a collection id without '/'"));
  } else {
    requireCollectionPath(spec.collectionPath);
  }
  for (const auto &f : spec.filters) validateFilter(f);
  if (spec.limit && *spec.limit < 0) invalid(QStringLiteral("A limit cannot be negative"));
  // Only explicit orderings count here: one implied by an inequality filter does not satisfy the
  // check.
  if (spec.limitToLast && spec.orderBy.empty())
    invalid(QStringLiteral("limitToLast needs at least one orderBy"));
  for (const auto &o : spec.orderBy)
    if (o.field.isEmpty()) invalid(QStringLiteral("orderBy needs a field"));
}

// Ordering by b descending with a filter a > 1 gives b descending, a ascending, __name__
// ascending. Without the filter it gives b descending, __name__ descending, as the path takes the
// direction of the last ordering.
std::vector<OrderBy> effectiveOrdering(const QuerySpec &spec) {
  std::vector<OrderBy> order = spec.orderBy;
  QStringList inequalities;
  for (const auto &f : spec.filters) collectInequalities(f, inequalities);
  for (const QString &field : inequalities) {
    bool present = std::any_of(order.begin(), order.end(), [&](const OrderBy &o) { return o.field == field; });
    // An inequality on the document id is left to the step below; added here it could land ahead
    // of other inequality fields.
    if (!present && field != documentIdField()) order.push_back({field, false});
  }
  bool hasName = std::any_of(order.begin(), order.end(), [](const OrderBy &o) { return o.field == documentIdField(); });
  if (!hasName) order.push_back({documentIdField(), order.empty() ? false : order.back().descending});
  return order;
}

// A collection query admits only direct children: users/a/posts/p is outside the collection users
// but inside the group posts.
bool inScope(const QuerySpec &spec, const QString &documentPath) {
  const QString parent = parentPath(documentPath);
  if (spec.allDescendants) return lastSegment(parent) == spec.collectionId;
  return parent == spec.collectionPath;
}

bool matchesFilters(const QuerySpec &spec, const Document &doc) {
  return std::all_of(spec.filters.begin(), spec.filters.end(), [&](const Filter &f) { return eval(spec, f, doc); });
}

bool withinCursors(const QuerySpec &spec, const std::vector<OrderBy> &order, const Document &doc) {
  if (spec.startAt) {
    const int c = compareToBound(spec, order, *spec.startAt, doc);
    if (c < 0 || (c == 0 && !spec.startAt->inclusive)) return false;
  }
  if (spec.endAt) {
    const int c = compareToBound(spec, order, *spec.endAt, doc);
    if (c > 0 || (c == 0 && !spec.endAt->inclusive)) return false;
  }
  return true;
}

namespace {
// The pointers may be null for the document id ordering, which reads only the paths; any other
// ordering dereferences both.
int compareOne(const OrderBy &o, const kit::Value *a, const QString &aPath, const kit::Value *b, const QString &bPath) {
  const int c = o.field == documentIdField() ? comparePaths(aPath, bPath) : compareValues(*a, *b);
  return o.descending ? -c : c;
}
}  // namespace

// Documents equal in every ordering give false both ways, as the standard sort and heap algorithms
// require of a comparator.
bool ranksBefore(const std::vector<OrderBy> &order, const Document &a, const Document &b) {
  for (const auto &o : order) {
    const bool id = o.field == documentIdField();
    if (const int c = compareOne(o, id ? nullptr : fieldAt(a.data, o.field), a.path, id ? nullptr : fieldAt(b.data, o.field), b.path))
      return c < 0;
  }
  return false;
}

// The document id ordering gets an empty placeholder so that values[i] still belongs to order[i];
// the path is passed separately when comparing. Every other ordered field must exist in the
// document.
kit::List orderValues(const std::vector<OrderBy> &order, const Document &doc) {
  kit::List values;
  values.reserve(order.size());
  for (const auto &o : order) values.push_back(o.field == documentIdField() ? kit::Value() : *fieldAt(doc.data, o.field));
  return values;
}

bool ranksBefore(const std::vector<OrderBy> &order, const kit::List &a, const QString &aPath, const kit::List &b,
                 const QString &bPath) {
  for (size_t i = 0; i < order.size(); ++i)
    if (const int c = compareOne(order[i], &a[i], aPath, &b[i], bPath)) return c < 0;
  return false;
}

namespace {

// The candidates in the query's scope that its filters, ordering fields and cursors admit, unsorted.
std::vector<Document> filteredForQuery(const QuerySpec &spec, const std::vector<OrderBy> &order, std::vector<Document> candidates) {
  std::vector<Document> out;
  out.reserve(candidates.size());
  for (auto &doc : candidates) {
    if (!inScope(spec, doc.path) || !matchesFilters(spec, doc)) continue;
    // A document without one of the ordered fields is left out altogether, even when no filter
    // names that field. ranksBefore depends on this, since it dereferences each ordered value.
    bool hasAll = std::all_of(order.begin(), order.end(), [&](const OrderBy &o) {
      return o.field == documentIdField() || fieldAt(doc.data, o.field) != nullptr;
    });
    if (!hasAll) continue;
    if (!withinCursors(spec, order, doc)) continue;
    out.push_back(std::move(doc));
  }
  return out;
}

}  // namespace

std::vector<Document> runQuery(const QuerySpec &spec, std::vector<Document> candidates) {
  const std::vector<OrderBy> order = effectiveOrdering(spec);
  std::vector<Document> out = filteredForQuery(spec, order, std::move(candidates));
  auto less = [&](const Document &a, const Document &b) { return ranksBefore(order, a, b); };
  // With a limit at or above the number of matches there is nothing to cut, so the full sort below
  // serves limitToLast as well.
  if (spec.limit && size_t(*spec.limit) < out.size()) {
    const auto n = size_t(*spec.limit);
    if (spec.limitToLast) {
      // The last n in query order: the first n of the reversed order, then put back in query order.
      auto greater = [&](const Document &a, const Document &b) { return less(b, a); };
      // With 1, 2, 3, 4, 5 and a limit of 2 this puts 5, 4 in front, and the reverse returns 4, 5.
      std::partial_sort(out.begin(), out.begin() + qsizetype(n), out.end(), greater);
      out.resize(n);
      std::reverse(out.begin(), out.end());
    } else {
      std::partial_sort(out.begin(), out.begin() + qsizetype(n), out.end(), less);
      out.resize(n);
    }
  } else {
    std::sort(out.begin(), out.end(), less);
  }
  return out;
}

std::vector<Document> runQuery(const QuerySpec &spec, std::vector<Document> candidates,
                               const std::function<bool(Document &)> &admit) {
  const std::vector<OrderBy> order = effectiveOrdering(spec);
  std::vector<Document> pool = filteredForQuery(spec, order, std::move(candidates));
  // Taken one at a time from a heap in query order (from its end for the last n), so that a limited
  // query sorts only as far as its page reaches.
  const bool fromEnd = spec.limitToLast;
  // A standard heap keeps its greatest element in front, so the comparison is turned round to
  // bring the earliest document there. With limitToLast the plain order brings the latest.
  auto later = [&](const Document &a, const Document &b) {
    return fromEnd ? ranksBefore(order, a, b) : ranksBefore(order, b, a);
  };
  std::make_heap(pool.begin(), pool.end(), later);
  std::vector<Document> out;
  // The heap is the range up to end and shrinks by one each round. The limit is compared with the
  // documents admitted so far: with 1, 2, 3, a limit of 2 and 1 refused, the result is 2, 3. A
  // limit of 0 never calls admit.
  for (auto end = pool.end(); end != pool.begin() && !(spec.limit && qint64(out.size()) >= *spec.limit); --end) {
    std::pop_heap(pool.begin(), end, later);
    Document &next = *(end - 1);
    // The document has already left the heap, so a change made by admit cannot disturb the heap
    // order, and the result is not sorted again afterwards. With limitToLast admit sees the
    // documents from the last one backwards.
    if (admit(next)) out.push_back(std::move(next));
  }
  if (fromEnd) std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace cloud
