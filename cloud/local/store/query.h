#pragma once
// The store answers the client's queries with the client's own engine.

#include "cloud/backend/query.h"

namespace cloud::local {
using cloud::Bound;
using cloud::Document;
using cloud::documentIdField;
using cloud::effectiveOrdering;
using cloud::Filter;
using cloud::FilterOp;
using cloud::filterOpFromString;
using cloud::inScope;
using cloud::matchesFilters;
using cloud::withinCursors;
using cloud::OrderBy;
using cloud::QuerySpec;
using cloud::runQuery;
using cloud::validateQuery;
}  // namespace cloud::local
