#include "cloud/local/triggers/record_counts.h"

using namespace Qt::StringLiterals;

namespace cloud::local::triggers {

qint64 countRecords(Store &store, const QString &collectionPath, std::vector<Filter> filters) {
  QuerySpec spec;
  spec.collectionPath = collectionPath;
  spec.filters = std::move(filters);
  return store.count(spec, Caller::serverRights());
}

kit::Map reactionTotals(Store &store, const QString &parentPath, const kit::Map &stored) {
  kit::Map totals;
  for (const auto &e : stored) totals.insert(e.key, qint64(0));
  QuerySpec spec;
  spec.collectionPath = parentPath + u"/reactions"_s;
  for (const Document &d : store.query(spec, Caller::serverRights())) {
    const kit::Value &type = d.data.value(u"type"_s);
    if (!type.isString() || type.asString().isEmpty()) continue;
    totals.insert(type.asString(), totals.value(type.asString()).asInt() + 1);
  }
  return totals;
}

}  // namespace cloud::local::triggers
