#pragma once
// Counts that triggers keep on a document, taken from the records stored under it.

#include <functional>
#include <initializer_list>
#include <vector>

#include "cloud/local/store/query.h"
#include "cloud/local/store/store.h"

namespace cloud::local::triggers {

// How many documents of `collectionPath` match `filters`.
qint64 countRecords(Store &store, const QString &collectionPath, std::vector<Filter> filters = {});
// The reactions stored in `parentPath`/reactions, counted by their `type`: each type of `stored` keeps
// a total, at zero when nobody holds it any more.
kit::Map reactionTotals(Store &store, const QString &parentPath, const kit::Map &stored);
// Writes the fields `make` wants of the stored data on `path`, in a server transaction, where they
// differ from what is stored (a null value removes its field); nothing when the document is gone.
void writeCounts(Store &store, const QString &path, const std::function<kit::Map(const kit::Map &stored)> &make);
// Whether an update moved any of `keys`.
bool countsMoved(const TriggerEvent &e, std::initializer_list<const char *> keys);

}  // namespace cloud::local::triggers
