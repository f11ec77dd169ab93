#pragma once
// Counts that triggers keep on a document, taken from the records stored under it.

#include <vector>

#include "cloud/local/store/query.h"
#include "cloud/local/store/store.h"

namespace cloud::local::triggers {

// How many documents of `collectionPath` match `filters`.
qint64 countRecords(Store &store, const QString &collectionPath, std::vector<Filter> filters = {});
// The reactions stored in `parentPath`/reactions, counted by their `type`: each type of `stored` keeps
// a total, at zero when nobody holds it any more.
kit::Map reactionTotals(Store &store, const QString &parentPath, const kit::Map &stored);

}  // namespace cloud::local::triggers
